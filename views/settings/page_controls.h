#pragma once
// What the settings pages share: pickers filled from the tabs' values, the icons
// that stand for the tabs' symbols and for applications, the question asked before
// a change that cannot be undone, the keyboard's order through controls, and
// redrawing once per burst of changes.

#include "settings/confirmation.h"
#include "settings/picker.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QMessageBox;
class QWidget;

namespace tessadex::views {

// Items, dividers, width and selection of the picker; emits no signal. A picker
// without a selected value shows no item.
void showPicker(QComboBox& box, const Picker& picker);
// The value of the item at `index` of a box filled by showPicker.
std::string pickedValue(const QComboBox& box, int index);

// The theme's icon for one of the tabs' symbols ("display", "laptopcomputer",
// "trash", …), or one drawn when the theme has none.
QIcon symbolIcon(std::string_view symbol);
// An application's icon: a theme name or an absolute path; the generic application
// icon when empty or when neither the theme nor the file has it.
QIcon applicationIcon(const std::string& icon);

// Opens the question as a window-modal box over `parent`, Cancel the default, and
// calls `answered` with whether the change was confirmed once the box closes; the
// box deletes itself after that.
QMessageBox* askToConfirm(QWidget& parent, const Confirmation& question, std::function<void(bool)> answered);

// The keyboard's Tab goes through the controls in this order.
void setFocusOrder(const std::vector<QWidget*>& controls);

// Runs `redraw` once, after the current event, however often it is asked for: a
// change made from one of the page's own controls is drawn after that control's
// signal has returned.
class RedrawScheduler {
public:
    RedrawScheduler(QObject& owner, std::function<void()> redraw) : owner_(owner), redraw_(std::move(redraw)) {}
    void request();

private:
    QObject& owner_;
    std::function<void()> redraw_;
    bool pending_ = false;
};

} // namespace tessadex::views
