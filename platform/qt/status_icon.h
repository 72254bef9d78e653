#pragma once
// The program's item in the system tray: an icon we draw for each symbol, and a
// menu rebuilt from the system's menu each time it opens. Without a tray the icon
// waits: it appears when a tray starts.

#include "platform/status_item.h"

#include <QMenu>
#include <QString>
#include <QSystemTrayIcon>

#include <cstdint>
#include <string>
#include <vector>

namespace tessadex::qt {

// Fills a menu with the items (submenus included); choosing one hands it to `choose`.
void fillMenu(QMenu& menu, const std::vector<platform::MenuItem>& items,
              const std::function<void(const platform::MenuItem&)>& choose);

class StatusIcon : public platform::StatusItem {
public:
    StatusIcon();

    void setSymbol(const std::string& name, const std::string& accessibilityDescription, bool redTint) override;
    void setMenu(platform::MenuProvider provider) override;
    // A desktop notification, which shows without a tray too; the tray's balloon when
    // no notification service answers.
    void showNotice(const std::string& title, const std::string& text) override;

    static bool trayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    void rebuild();

    platform::MenuProvider provider_;
    QMenu menu_;
    QSystemTrayIcon icon_;
};

} // namespace tessadex::qt
