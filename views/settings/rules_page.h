#pragma once
// The App Rules tab's page: the rules, each with its switch, icon, name, display,
// zone and delete button (or the empty state when there are none); the buttons
// that add rules and arrange; the two switches of the rule engine. It draws what
// the tab computes and hands every action to it.

#include "settings/rules_tab.h"
#include "views/settings/page_controls.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tessadex::views {

class RulesPage : public QWidget {
public:
    explicit RulesPage(RulesTab& tab, QWidget* parent = nullptr);
    ~RulesPage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct RowControls {
        QCheckBox* enabled;
        QLabel* icon;
        QLabel* name;
        QComboBox* display;
        QComboBox* zone;
        QToolButton* remove;
    };
    void redraw();
    // Rows are made again only when the rules they show change identity, so that a
    // control keeps the keyboard focus across the edits it makes.
    void buildRows();
    void showRow(std::size_t index);
    void chooseApp();

    RulesTab& tab_;
    RedrawScheduler scheduler_;
    std::vector<RuleRow> rows_;
    std::vector<Uuid> shownRuleIDs_;
    std::vector<RowControls> controls_;
    QStackedWidget* listOrEmpty_;
    QWidget* list_ = nullptr;
    QMenu* runningMenu_;
    QPushButton* addRunning_;
    QCheckBox* applySwitch_;
    QCheckBox* arrangeSwitch_;
};

} // namespace tessadex::views
