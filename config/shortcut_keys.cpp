#include "config/model.h"
#include "platform/keys.h"

namespace tessadex::ShortcutKeysChoice {

namespace {
using platform::keys::ModifierKey;
ModifierKey secondOf(ShortcutKeys keys) {
    return keys == ShortcutKeys::controlCommand ? ModifierKey::command : ModifierKey::option;
}
} // namespace

std::optional<ShortcutKeys> fromRawValue(std::string_view raw) {
    for (ShortcutKeys keys : allCases)
        if (rawValue(keys) == raw) return keys;
    return std::nullopt;
}

std::string_view rawValue(ShortcutKeys keys) {
    return keys == ShortcutKeys::controlCommand ? "controlCommand" : "controlOption";
}

std::uint32_t hotKeyMask(ShortcutKeys keys) {
    return platform::keys::modifier(ModifierKey::control).hotKeyMask |
           platform::keys::modifier(secondOf(keys)).hotKeyMask;
}

std::string_view title(ShortcutKeys keys) { return keys == ShortcutKeys::controlCommand ? "Ctrl+Super" : "Ctrl+Alt"; }

} // namespace tessadex::ShortcutKeysChoice
