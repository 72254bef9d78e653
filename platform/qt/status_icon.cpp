/*
 * Draws the tray icon, fills the tray menu and sends notices. setMenu keeps the provider; rebuild
 * then empties menu_, asks the provider's build for items and lets fillMenu turn them into
 * actions, both at once and before each opening. A chosen item travels back from its action to the
 * provider's perform. Notices take a separate path: first to the notification service on the
 * session bus, then to the tray's own balloon if that fails.
 */
#include "platform/qt/status_icon.h"

#include "platform/keys.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPainter>
#include <QPixmap>

namespace tessadex::qt {

namespace {

constexpr const char* sharingSymbol = "rectangle.inset.filled.and.person.filled";

// Drawn rather than shipped as files: a display split into three columns, or, while
// a zone is shared, a filled display with a person in front, in red.
QIcon symbolIcon(const std::string& name, bool redTint) {
    const bool sharing = name == sharingSymbol;
    const QColor ink = redTint ? QColor(0xE5, 0x39, 0x35) : QColor(0xE8, 0xE8, 0xE8);
    QIcon icon;
    // One drawing per size, so that a tray of a common height need not scale another one.
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke is also the unit for margins and corner radius. At size 22 it is 2 pixels:
        // the frame starts at x 2 and y 4.4 and is 18 wide and 13.2 high.
        const qreal line = size / 11.0;
        const QRectF frame(line, size * 0.2, size - 2 * line, size * 0.6);
        painter.setPen(QPen(ink, line));
        painter.setBrush(QColor(0x30, 0x30, 0x30));
        painter.drawRoundedRect(frame, line, line);
        if (sharing) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawRect(frame.adjusted(2 * line, 2 * line, -2 * line, -2 * line));
            // The person: a head and shoulders cut out of the filled inset.
            painter.setBrush(QColor(0x30, 0x30, 0x30));
            const QPointF centre = frame.center();
            // A radius. At size 22 it is 2.2, and the head is centred 2.2 above the middle, so its
            // lower edge touches the middle of the frame.
            const qreal head = frame.height() / 6;
            painter.drawEllipse(QPointF(centre.x(), centre.y() - head), head, head);
            // Qt counts angles in sixteenths of a degree, so this sweeps 180 degrees from the
            // right and keeps the upper half of the ellipse: shoulders with the flat side down.
            painter.drawChord(QRectF(centre.x() - 2.2 * head, centre.y() + 0.6 * head, 4.4 * head, 4 * head), 0,
                              180 * 16);
        } else {
            for (int column = 1; column < 3; ++column) {
                // At size 22 the two dividers fall at x 8 and 14.
                const qreal x = frame.left() + frame.width() * column / 3.0;
                painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
            }
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString menuTitle(const platform::MenuItem& item) {
    // A lone "&" would mark a mnemonic.
    QString title = QString::fromStdString(item.title).replace(QLatin1Char('&'), QLatin1String("&&"));
    // QMenu shows what follows a tab in its shortcut column. It is added after the doubling above,
    // which therefore leaves the shortcut's name alone.
    if (!item.key.empty())
        title += QLatin1Char('\t') + QString::fromStdString(platform::keys::shortcutName(item.modifiers, item.key));
    return title;
}

} // namespace

void fillMenu(QMenu& menu, const std::vector<platform::MenuItem>& items,
              const std::function<void(const platform::MenuItem&)>& choose) {
    for (const auto& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        // An item with a submenu only opens it and is not itself reported to `choose`; the same
        // callback goes down with the recursion, so items at any depth reach it.
        if (!item.submenu.empty()) {
            QMenu* submenu = menu.addMenu(menuTitle(item));
            submenu->setEnabled(item.enabled);
            fillMenu(*submenu, item.submenu, choose);
            continue;
        }
        QAction* action = menu.addAction(menuTitle(item));
        action->setEnabled(item.enabled);
        // Checkable only while on, so an item that is off shows no empty check box.
        action->setCheckable(item.on);
        action->setChecked(item.on);
        // Both are captured by value: the list may be a temporary, as in rebuild, and is gone by
        // the time the user clicks.
        QObject::connect(action, &QAction::triggered, [choose, item] { choose(item); });
    }
}

StatusIcon::StatusIcon() {
    QObject::connect(&menu_, &QMenu::aboutToShow, [this] { rebuild(); });
    // The icon only borrows the menu. menu_ is declared before icon_, so it is destroyed after it.
    icon_.setContextMenu(&menu_);
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click opens the same menu as the context click; popup returns at once, and
        // aboutToShow still triggers the rebuild.
        if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
    });
}

void StatusIcon::setSymbol(const std::string& name, const std::string& accessibilityDescription, bool redTint) {
    icon_.setIcon(symbolIcon(name, redTint));
    icon_.setToolTip(QString::fromStdString(accessibilityDescription));
    // Comes after setIcon, because a tray icon should not be shown before it has an image; until
    // the first call here it stays hidden.
    icon_.show();
}

void StatusIcon::setMenu(platform::MenuProvider provider) {
    provider_ = std::move(provider);
    // A menu that is empty until it opens would not open: give it its content now too.
    rebuild();
}

void StatusIcon::showNotice(const std::string& title, const std::string& text) {
    const QString summary = QString::fromStdString(title);
    const QString body = QString::fromStdString(text);
    auto balloon = [this, summary, body] {
        if (icon_.isVisible()) icon_.showMessage(summary, body, QSystemTrayIcon::Warning);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return balloon();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    constexpr int serverDefaultTimeout = -1;
    // The argument types must match Notify's signature, hence the unsigned 0u: the id of a notice
    // to replace, where 0 means a new one.
    call << QStringLiteral("Tessadex") << 0u << QString() << summary << body << QStringList() << QVariantMap()
         << serverDefaultTimeout;
    // Asynchronous: a notification service that is slow to answer must not stall the program.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &icon_);
    // The watcher is a child of icon_ and is destroyed with it, so a late answer cannot run
    // `balloon` on a StatusIcon that is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, balloon] {
        if (watcher->isError()) balloon();
        watcher->deleteLater();
    });
}

void StatusIcon::rebuild() {
    // Nothing is kept between openings: the actions go, and so do the submenus,
    // which the menu owns as children.
    menu_.clear();
    // Direct children only: deeper submenus are deleted by their parents, and deleting them here
    // too would free them twice.
    for (QMenu* submenu : menu_.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete submenu;
    if (!provider_.build) return;
    fillMenu(menu_, provider_.build(), [this](const platform::MenuItem& item) {
        if (provider_.perform) provider_.perform(item);
    });
}

} // namespace tessadex::qt
