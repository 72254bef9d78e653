#include "platform/qt/status_icon.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>

namespace tessadex::qt {

namespace {

// A display split into three columns, drawn rather than shipped as a file.
QIcon zonesIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal line = size / 11.0;
        const QRectF frame(line, size * 0.2, size - 2 * line, size * 0.6);
        painter.setPen(QPen(QColor(0xE8, 0xE8, 0xE8), line));
        painter.setBrush(QColor(0x30, 0x30, 0x30));
        painter.drawRoundedRect(frame, line, line);
        for (int column = 1; column < 3; ++column) {
            const qreal x = frame.left() + frame.width() * column / 3.0;
            painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

StatusIcon::StatusIcon(std::function<void(QMenu &)> buildMenu) : buildMenu_(std::move(buildMenu)) {
    QObject::connect(&menu_, &QMenu::aboutToShow, [this] {
        menu_.clear();
        buildMenu_(menu_);
    });
    // A menu that is empty until it opens would not open: give it its content now too.
    buildMenu_(menu_);
    icon_.setIcon(zonesIcon());
    icon_.setToolTip(QStringLiteral("Tessadex"));
    icon_.setContextMenu(&menu_);
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menu_.popup(QCursor::pos());
    });
    icon_.show();
}

} // namespace tessadex::qt
