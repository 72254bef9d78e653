#include "config/model.h"
#include "platform/keys.h"

namespace tessadex::DragModifiers {

std::optional<DragModifier> fromRawValue(std::string_view raw) {
    for (DragModifier m : allCases)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

std::string_view rawValue(DragModifier m) {
    switch (m) {
    case DragModifier::shift:
        return "shift";
    case DragModifier::option:
        return "option";
    case DragModifier::control:
        return "control";
    case DragModifier::command:
        return "command";
    }
    return "shift";
}

namespace {
platform::keys::ModifierKey keyOf(DragModifier m) {
    switch (m) {
    case DragModifier::shift:
        return platform::keys::ModifierKey::shift;
    case DragModifier::option:
        return platform::keys::ModifierKey::option;
    case DragModifier::control:
        return platform::keys::ModifierKey::control;
    case DragModifier::command:
        return platform::keys::ModifierKey::command;
    }
    return platform::keys::ModifierKey::shift;
}
} // namespace

std::uint64_t flag(DragModifier m) { return platform::keys::modifier(keyOf(m)).flag; }

// The names Linux desktops give these keys: option is Alt, command is Super.
std::string_view title(DragModifier m) { return platform::keys::modifier(keyOf(m)).name; }

} // namespace tessadex::DragModifiers
