#pragma once
// "Choose App…": the installed applications, by name with their icons; several
// may be selected, and "Add" confirms them.

#include "platform/desktop_entries.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;

namespace tessadex::views {

class AppChooserDialog : public QDialog {
public:
    static constexpr const char* title = "Choose Apps";
    static constexpr const char* addTitle = "Add";
    static constexpr const char* listName = "Installed apps";

    explicit AppChooserDialog(std::vector<platform::DesktopEntry> applications, QWidget* parent = nullptr);

    // The selected applications, in list order.
    std::vector<platform::DesktopEntry> chosen() const;
    QListWidget& list() { return *list_; }
    QPushButton& addButton() { return *add_; }

private:
    std::vector<platform::DesktopEntry> applications_;
    QListWidget* list_;
    QPushButton* add_;
};

} // namespace tessadex::views
