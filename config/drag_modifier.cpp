/*
 * Converts a drag modifier to and from its text form and maps it to the platform's modifier, from
 * which its title is taken.
 */
#include "config/model.h"

namespace tessadex::DragModifiers {

// Searches with rawValue, so both directions share one spelling table. The match is exact: "Shift"
// gives none.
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
    // Reached only by a value outside the four enumerators; modifier falls back to shift too, so
    // the two agree.
    return "shift";
}

platform::Modifier modifier(DragModifier m) {
    switch (m) {
    case DragModifier::shift:
        return platform::Modifier::shift;
    case DragModifier::option:
        return platform::Modifier::alt;
    case DragModifier::control:
        return platform::Modifier::ctrl;
    case DragModifier::command:
        return platform::Modifier::super;
    }
    return platform::Modifier::shift;
}

// The names Linux desktops give these keys: option is Alt, command is Super.
std::string_view title(DragModifier m) { return platform::keys::name(modifier(m)); }

} // namespace tessadex::DragModifiers
