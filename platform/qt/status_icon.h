#pragma once
// The program's icon in the system tray, with a menu built afresh each time it opens.
// Without a tray the icon waits: it appears when a tray starts.

#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>

namespace tessadex::qt {

class StatusIcon {
  public:
    // `buildMenu` fills the emptied menu just before it opens.
    explicit StatusIcon(std::function<void(QMenu &)> buildMenu);

    static bool trayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

  private:
    std::function<void(QMenu &)> buildMenu_;
    QMenu menu_;
    QSystemTrayIcon icon_;
};

} // namespace tessadex::qt
