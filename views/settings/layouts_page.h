#pragma once
// The Layouts tab on screen: the list of layouts with the new, duplicate and
// delete controls on the left, the editor of the selected layout (or "Select a
// layout") on the right, and the question before a layout is deleted. It shows the
// tab's state, hands it what the user does, and shows every change of the
// configuration, wherever it was made, as soon as the store announces it.

#include "config/config_store.h"
#include "platform/notification_center.h"
#include "settings/layouts_tab.h"

#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QMessageBox;
class QStackedWidget;
class QToolButton;

namespace tessadex::views {

class LayoutEditorView;

class LayoutsPage : public QWidget {
public:
    LayoutsPage(ConfigStore& store, platform::NotificationCenter& notifications, QWidget* parent = nullptr);
    LayoutsPage(const LayoutsPage&) = delete;
    LayoutsPage& operator=(const LayoutsPage&) = delete;

    // Shows the tab's state as it is now.
    void refresh();

    LayoutsTab& tab() { return tab_; }
    QListWidget& list() { return *list_; }
    QToolButton& newLayoutButton() { return *newLayout_; }
    QToolButton& duplicateButton() { return *duplicate_; }
    QToolButton& deleteButton() { return *delete_; }
    LayoutEditorView& editorView() { return *editorView_; }
    QLabel& noSelection() { return *noSelection_; }
    // The delete question while it shows, else none.
    QMessageBox* deleteQuestion() { return question_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshSoon();
    void askToDelete();
    void showRows();

    LayoutsTab tab_;
    platform::NotificationCenter& notifications_;
    platform::Subscription configSubscription_;
    bool refreshQueued_ = false;
    std::vector<LayoutsTab::Row> rows_; // as the list shows them
    QListWidget* list_;
    QToolButton* newLayout_;
    QToolButton* duplicate_;
    QToolButton* delete_;
    QStackedWidget* editorArea_;
    QLabel* noSelection_;
    LayoutEditorView* editorView_;
    QMessageBox* question_ = nullptr;
};

} // namespace tessadex::views
