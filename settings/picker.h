#pragma once
// A pop-up picker as the tabs describe it: a label, a width, items with a value
// each (dividers between groups) and the value that is selected, if any item has it.

#include <optional>
#include <string>
#include <vector>

namespace tessadex {

struct PickerItem {
    std::string title;
    std::string value;
    bool divider = false;

    static PickerItem separator() { return {"", "", true}; }
    bool operator==(const PickerItem&) const = default;
};

struct Picker {
    std::string label; // empty: the picker shows no label
    double width = 0;  // points; 0 for the natural width
    std::vector<PickerItem> items;
    // None when the current value matches no item.
    std::optional<std::string> selected;

    bool operator==(const Picker&) const = default;
};

// Selects `value` when an item carries it.
inline Picker withSelection(Picker picker, const std::string& value) {
    for (const auto& item : picker.items) {
        if (!item.divider && item.value == value) picker.selected = value;
    }
    return picker;
}

} // namespace tessadex
