/*
 * Gives the settings pages shared helpers for pickers, icons, confirmations, tab order and merged
 * redraws. A picker's values travel as item data, written by showPicker() and read back by
 * pickedValue(). askToConfirm() and RedrawScheduler::request() both return at once and call back
 * later from the event loop.
 */
#include "views/settings/page_controls.h"

#include "platform/qt/settings_window.h"
#include "views/settings/view_style.h"

#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <array>

namespace tessadex::views {

namespace {

struct ThemedSymbol {
    std::string_view symbol;
    const char* themeName;
};
constexpr std::array<ThemedSymbol, 4> themedSymbols{{
    {"display", "video-display"},
    {"laptopcomputer", "computer-laptop"},
    {"trash", "user-trash"},
    {"app.badge.checkmark", "application-x-executable"},
}};

constexpr const char* genericApplication = "application-x-executable";

} // namespace

void showPicker(QComboBox& box, const Picker& picker) {
    // Refilling the box would otherwise announce index changes that look like the user's choice.
    const QSignalBlocker quiet(&box);
    box.clear();
    int selected = -1;
    for (const auto& item : picker.items) {
        if (item.divider) {
            box.insertSeparator(box.count());
            continue;
        }
        // The count before adding is the new item's index, and separators count too: after one
        // item and a divider, the next item is 2. With no match the index stays -1 and the box
        // shows no choice.
        if (picker.selected == item.value) selected = box.count();
        box.addItem(QString::fromStdString(item.title), QString::fromStdString(item.value));
    }
    box.setCurrentIndex(selected);
    if (picker.width > 0) box.setFixedWidth(qRound(picker.width));
    box.setAccessibleName(QString::fromStdString(picker.label));
}

std::string pickedValue(const QComboBox& box, int index) { return box.itemData(index).toString().toStdString(); }

QIcon symbolIcon(std::string_view symbol) {
    for (const auto& themed : themedSymbols) {
        if (themed.symbol == symbol)
            return QIcon::fromTheme(QString::fromLatin1(themed.themeName), qt::tabIcon(std::string(symbol)));
    }
    return qt::tabIcon(std::string(symbol));
}

// An absolute path is tried only as a file, another name in the theme and then in the pixmaps
// folder. Empty names and failed lookups end at the generic icon.
QIcon applicationIcon(const std::string& icon) {
    const QString name = QString::fromStdString(icon);
    if (QFileInfo(name).isAbsolute()) {
        if (QFileInfo(name).isFile()) {
            const QIcon fromFile(name);
            // An icon made from an unreadable file is not null by itself, so it is asked for sizes
            // and then for a rendered pixmap.
            if (!fromFile.availableSizes().isEmpty() || !fromFile.pixmap(32).isNull()) return fromFile;
        }
    } else if (!name.isEmpty()) {
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
        // Where the icon-theme lookup ends: the legacy pixmaps folder (xterm's
        // "mini.xterm" is there).
        for (const char* suffix : {".png", ".svg", ".xpm"}) {
            const QString file = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(suffix);
            if (QFileInfo(file).isFile()) return QIcon(file);
        }
    }
    return QIcon::fromTheme(QString::fromLatin1(genericApplication), qt::tabIcon("app.badge.checkmark"));
}

QMessageBox* askToConfirm(QWidget& parent, const Confirmation& question, std::function<void(bool)> answered) {
    auto* box = new QMessageBox(QMessageBox::Warning, qtext(question.title), qtext(question.title),
                                QMessageBox::NoButton, &parent);
    box->setWindowModality(Qt::WindowModal);
    box->setInformativeText(qtext(question.message));
    QPushButton* confirm = box->addButton(qtext(question.destructiveButton), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(qtext(question.cancelButton), QMessageBox::RejectRole);
    // Enter and Escape both lead to cancel, so confirming takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, answered = std::move(answered)] {
        // Deletion waits for the event loop, so clickedButton() can still be read on the next
        // line.
        box->deleteLater();
        answered(box->clickedButton() == confirm);
    });
    box->open();
    return box;
}

void setFocusOrder(const std::vector<QWidget*>& controls) {
    // Links neighbours pairwise; an empty list or a single control changes nothing.
    for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

void RedrawScheduler::request() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, &owner_, [this] {
        // Cleared before the redraw, so a request made while drawing schedules another one.
        pending_ = false;
        redraw_();
    });
}

} // namespace tessadex::views
