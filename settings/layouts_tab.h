#pragma once
// The Layouts tab, as logic: the list of layouts with its selection, the commands
// that add a layout from a template, duplicate and delete the selected one (after a
// confirmation), and the editor of the selected layout. Every change is one edit
// through the store; the tab keeps only the selection and whether the delete
// confirmation is showing.

#include "config/config_store.h"
#include "config/layout_templates.h"
#include "config/model.h"
#include "settings/confirmation.h"
#include "settings/layout_editor.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex {

class LayoutsTab {
public:
    struct Control {
        std::string_view image;
        std::string_view tooltip;
    };
    static constexpr Control newLayoutControl{"plus", "New layout from a template"};
    static constexpr Control duplicateControl{"plus.square.on.square", "Duplicate layout"};
    static constexpr Control deleteControl{"minus", "Delete layout"};
    // What screen readers call the list and the new layout control's menu.
    static constexpr std::string_view listName = "Layouts";
    static constexpr std::string_view templatesMenuName = "Layout templates";
    static constexpr std::string_view noSelectionText = "Select a layout";
    static constexpr std::string_view copySuffix = " Copy";

    static constexpr Confirmation deleteConfirmation{
        "Delete this layout?",
        "Displays using it go back to their default layout. App rules keep their zone numbers.",
        "Delete",
        "Cancel",
    };

    // One row of the list: the layout's name and the number of its zones.
    struct Row {
        Uuid id;
        std::string name;
        std::string zoneCount;
        bool operator==(const Row&) const = default;
    };

    explicit LayoutsTab(ConfigStore& store);
    // The editor's bindings point into the tab.
    LayoutsTab(const LayoutsTab&) = delete;
    LayoutsTab& operator=(const LayoutsTab&) = delete;

    std::vector<Row> rows() const;

    // The tab comes on screen: with nothing selected, the first layout is.
    void appear();

    const std::optional<Uuid>& selectedLayoutID() const { return selectedLayoutID_; }
    // Selecting another layout clears the zone selection.
    void selectLayout(const std::optional<Uuid>& id);
    const std::optional<Uuid>& selectedZoneID() const { return selectedZoneID_; }

    // The editor of the selected layout; none ("Select a layout") when nothing is
    // selected or the selection names no layout. Valid until the next call.
    LayoutEditor* editor();

    void addLayout(const LayoutTemplates::Template& t);
    void duplicateSelected();
    bool canDuplicate() const { return selectedLayoutID_.has_value(); }

    // The delete button only asks; the answer deletes or not, and closes the question.
    bool canDelete() const;
    void askToDelete() { confirmDelete_ = true; }
    bool confirmDelete() const { return confirmDelete_; }
    void answerDelete(bool confirmed);
    // Removes the selected layout, unless it is the last, and repairs what named it:
    // display assignments go, the ultrawide default moves to the first layout left,
    // the default for other displays becomes none. Then the first layout is selected.
    void deleteSelected();

private:
    ConfigStore& store_;
    std::optional<Uuid> selectedLayoutID_;
    std::optional<Uuid> selectedZoneID_;
    bool confirmDelete_ = false;
    std::unique_ptr<LayoutEditor> editor_;
    Uuid editorLayoutID_; // the layout editor_ was made for
};

} // namespace tessadex
