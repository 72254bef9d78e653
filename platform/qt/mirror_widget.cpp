#include "platform/qt/mirror_widget.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tessadex::qt {

namespace {
// A picture within this many pixels of the view's size is drawn unscaled.
constexpr int nearFitPixels = 2;
} // namespace

FrameWidget::FrameWidget() { setAttribute(Qt::WA_OpaquePaintEvent); }

void FrameWidget::setSurface(std::shared_ptr<const platform::FrameSurface> surface) {
    surface_ = std::move(surface);
    update();
}

void FrameWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto picture = surface_ ? surface_->pixels() : std::nullopt;
    if (!picture || !picture->data || picture->width <= 0 || picture->height <= 0) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Wraps the capture's buffer: nothing is copied.
    const QImage image(picture->data, picture->width, picture->height, picture->bytesPerLine, QImage::Format_RGB32);
    // A picture within a few pixels of the view's size (the capture's output is
    // made for it) is drawn as it is, on whole pixels: scaling it by a hair would
    // blur it and resample every pixel at every frame.
    const bool nearFit =
        std::abs(width() - image.width()) <= nearFitPixels && std::abs(height() - image.height()) <= nearFitPixels;
    const double scale = nearFit ? 1 : std::min(width() / double(image.width()), height() / double(image.height()));
    const QSizeF fitted(image.width() * scale, image.height() * scale);
    const QRectF target(nearFit ? QPointF((width() - image.width()) / 2, (height() - image.height()) / 2)
                                : QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                        fitted);
    // Black only where the picture leaves bars: each frame paints the view once.
    const QRegion bars = QRegion(rect()) - QRegion(target.toAlignedRect().adjusted(1, 1, -1, -1));
    for (const QRect& bar : bars) painter.fillRect(bar, Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

MirrorWidget::MirrorWidget() : QWidget(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Brought to the front for the share, it leaves the keyboard focus where it is,
    // and it takes no keys: on X11, _NET_WM_USER_TIME 0 keeps window managers that
    // read it from focusing the window, WM_HINTS' input false (the flag above) those
    // that focus every new window that takes keys.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

MirrorWidget::~MirrorWidget() { releaseView(); }

void MirrorWidget::setView(platform::FrameView& view) {
    auto* frameView = dynamic_cast<QtFrameView*>(&view);
    if (!frameView) return;
    releaseView();
    view_ = frameView->widget();
    layout()->addWidget(view_);
    view_->show();
}

void MirrorWidget::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        if (auto handler = std::exchange(willClose_, nullptr)) handler();
        releaseView();
    }
    QWidget::closeEvent(event);
}

void MirrorWidget::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

void MirrorWidget::releaseView() {
    if (!view_) return;
    view_->hide();
    view_->setParent(nullptr);
    view_ = nullptr;
}

} // namespace tessadex::qt
