#pragma once
// The Displays tab's page: the connected displays, each with its layout picker;
// the two defaults; the displays not connected now, with their pickers and Forget.
// It draws what the tab computes and hands every choice to it.

#include "settings/displays_tab.h"
#include "views/settings/page_controls.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QGroupBox;
class QVBoxLayout;

namespace tessadex::views {

class DisplaysPage : public QWidget {
public:
    explicit DisplaysPage(DisplaysTab& tab, QWidget* parent = nullptr);
    ~DisplaysPage() override;

private:
    struct AssignmentBox {
        QComboBox* box;
        std::string key;
        bool ultrawide;
        QWidget* forget = nullptr; // a remembered display's Forget button
    };
    void redraw();
    // Rows are made again only when the displays they show change, so that a
    // control keeps the keyboard focus across the edits it makes.
    void buildConnected(const std::vector<DisplaysTab::DisplayRow>& rows);
    void buildRemembered(const std::vector<DisplaysTab::RememberedDisplay>& rows);
    QComboBox* assignmentBox(const std::string& key, bool ultrawide, std::vector<AssignmentBox>& into);
    QComboBox* defaultBox(DisplaysTab::DefaultKind kind);
    // The keyboard goes through the controls in the order they show.
    void orderFocus();

    DisplaysTab& tab_;
    RedrawScheduler scheduler_;
    QGroupBox* connectedGroup_;
    QGroupBox* rememberedGroup_;
    QWidget* connectedRows_ = nullptr;
    QWidget* rememberedRows_ = nullptr;
    QComboBox* ultrawideDefault_;
    QComboBox* otherDefault_;
    std::vector<DisplaysTab::DisplayRow> shownConnected_;
    std::vector<DisplaysTab::RememberedDisplay> shownRemembered_;
    std::vector<AssignmentBox> connectedBoxes_;
    std::vector<AssignmentBox> rememberedBoxes_;
};

} // namespace tessadex::views
