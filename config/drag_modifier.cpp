#include "config/model.h"

namespace tessadex::DragModifiers {

std::optional<DragModifier> fromRawValue(std::string_view raw) {
    for (DragModifier m : allCases)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

std::string_view rawValue(DragModifier m) {
    switch (m) {
    case DragModifier::shift: return "shift";
    case DragModifier::option: return "option";
    case DragModifier::control: return "control";
    case DragModifier::command: return "command";
    }
    return "shift";
}

std::uint64_t flag(DragModifier m) {
    switch (m) {
    case DragModifier::shift: return 0x20000;
    case DragModifier::option: return 0x80000;
    case DragModifier::control: return 0x40000;
    case DragModifier::command: return 0x100000;
    }
    return 0x20000;
}

// The names Linux desktops give these keys: option is Alt, command is Super.
std::string_view title(DragModifier m) {
    switch (m) {
    case DragModifier::shift: return "Shift";
    case DragModifier::option: return "Alt";
    case DragModifier::control: return "Ctrl";
    case DragModifier::command: return "Super";
    }
    return "Shift";
}

} // namespace tessadex::DragModifiers
