/*
 * Raises each visible top-level Qt widget and asks for its activation, leaving hidden ones alone.
 */
#include "desktop/desktop.h"

#include <QApplication>
#include <QWidget>

namespace tessadex::desktop {

void activateOwnWindows() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        widget->raise();
        widget->activateWindow();
    }
}

} // namespace tessadex::desktop
