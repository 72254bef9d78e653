/*
 * Converts each shortcut-modifier choice to its raw text, its set of keys and its title, and reads
 * the raw text back by matching it against rawValue.
 */
#include "config/model.h"

namespace tessadex::ShortcutKeysChoice {

std::optional<ShortcutKeys> fromRawValue(std::string_view raw) {
    // The match is exact: "ControlOption" finds nothing.
    for (ShortcutKeys keys : allCases)
        if (rawValue(keys) == raw) return keys;
    return std::nullopt;
}

std::string_view rawValue(ShortcutKeys keys) {
    return keys == ShortcutKeys::controlCommand ? "controlCommand" : "controlOption";
}

platform::Modifiers modifiers(ShortcutKeys keys) {
    using platform::Modifier;
    return {Modifier::ctrl, keys == ShortcutKeys::controlCommand ? Modifier::super : Modifier::alt};
}

std::string_view title(ShortcutKeys keys) { return keys == ShortcutKeys::controlCommand ? "Ctrl+Super" : "Ctrl+Alt"; }

} // namespace tessadex::ShortcutKeysChoice
