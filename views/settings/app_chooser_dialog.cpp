/*
 * Shows the given applications in a list and hands back those selected when the dialog is
 * confirmed. The constructor moves them into applications_ and gives each item its index there;
 * chosen() follows these indices back to the full entries.
 */
#include "views/settings/app_chooser_dialog.h"

#include "views/settings/page_controls.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessadex::views {

AppChooserDialog::AppChooserDialog(std::vector<platform::DesktopEntry> applications, QWidget* parent)
    : QDialog(parent), applications_(std::move(applications)), list_(new QListWidget) {
    setWindowTitle(QString::fromUtf8(title));
    list_->setAccessibleName(QString::fromUtf8(listName));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(24, 24));
    for (std::size_t i = 0; i < applications_.size(); ++i) {
        auto* item = new QListWidgetItem(applicationIcon(applications_[i].icon),
                                         QString::fromStdString(applications_[i].name), list_);
        // The item itself shows only a name and an icon. The index tells entries apart even where
        // two names are equal.
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
    }
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QDialogButtonBox::Cancel);
    add_ = buttons->addButton(QString::fromUtf8(addTitle), QDialogButtonBox::AcceptRole);
    add_->setDefault(true);
    // Nothing is selected at first, so Add starts disabled; the connection below enables it with
    // the first selection and disables it when the last one goes.
    add_->setEnabled(false);
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { add_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(420, 480);
}

// Walks the rows instead of the selection, so the order of clicks does not matter: clicking row 2,
// then row 0 still gives row 0 first.
std::vector<platform::DesktopEntry> AppChooserDialog::chosen() const {
    std::vector<platform::DesktopEntry> result;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        if (item->isSelected()) result.push_back(applications_[item->data(Qt::UserRole).toULongLong()]);
    }
    return result;
}

} // namespace tessadex::views
