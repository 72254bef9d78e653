#pragma once
// The keys and modifiers of the program's shortcuts and drags: each in the codes the
// system speaks (virtual key codes, hotkey modifier masks, modifier-flag bits) beside
// its X keysym or X modifier bit and the name Linux desktops give it. The one table
// both sides of the facade read, so a code is translated in one place only.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessadex::platform::keys {

struct Key {
    std::uint32_t keyCode; // virtual key code: the key's place on an ANSI keyboard
    std::uint32_t keysym;  // X keysym
    std::string_view name;
};

inline constexpr std::array<Key, 14> all{{
    {18, '1', "1"},
    {19, '2', "2"},
    {20, '3', "3"},
    {21, '4', "4"},
    {23, '5', "5"},
    {22, '6', "6"},
    {26, '7', "7"},
    {28, '8', "8"},
    {25, '9', "9"},
    {29, '0', "0"},
    {36, 0xFF0D, "Return"},
    {6, 'z', "Z"},
    {30, ']', "]"},
    {33, '[', "["},
}};

enum class ModifierKey { control, option, shift, command };

struct Modifier {
    ModifierKey key;
    std::uint32_t hotKeyMask; // hotkey registration
    std::uint64_t flag;       // modifier flags: mouse monitors, menus, the drag key
    std::uint16_t xMask;      // X core modifier: Control, Mod1 (Alt), Shift, Mod4 (Super)
    std::string_view name;
};

// In the order a shortcut is written: Ctrl+Alt+Shift+Super+key.
inline constexpr std::array<Modifier, 4> modifiers{{
    {ModifierKey::control, 4096, 0x40000, 1 << 2, "Ctrl"},
    {ModifierKey::option, 2048, 0x80000, 1 << 3, "Alt"},
    {ModifierKey::shift, 512, 0x20000, 1 << 0, "Shift"},
    {ModifierKey::command, 256, 0x100000, 1 << 6, "Super"},
}};

// The key with this virtual key code, or none.
constexpr const Key* key(std::uint32_t keyCode) {
    for (const Key& k : all)
        if (k.keyCode == keyCode) return &k;
    return nullptr;
}

// The key named so ("1", "Return"); every name the program uses is in the table.
constexpr const Key& key(std::string_view name) {
    for (const Key& k : all)
        if (k.name == name) return k;
    throw "no such key"; // only ever reached at compile time, as an error
}

constexpr const Modifier& modifier(ModifierKey key) {
    for (const Modifier& m : modifiers)
        if (m.key == key) return m;
    throw "no such modifier";
}

constexpr std::uint32_t hotKeyMask(std::initializer_list<ModifierKey> held) {
    std::uint32_t mask = 0;
    for (ModifierKey k : held) mask |= modifier(k).hotKeyMask;
    return mask;
}

constexpr std::uint64_t flags(std::initializer_list<ModifierKey> held) {
    std::uint64_t mask = 0;
    for (ModifierKey k : held) mask |= modifier(k).flag;
    return mask;
}

// "Ctrl+Alt+1", as menus and diagnostics write a shortcut.
inline std::string shortcutName(std::uint32_t keyCode, std::uint32_t hotKeyMask) {
    std::string name;
    for (const Modifier& m : modifiers)
        if (hotKeyMask & m.hotKeyMask) name += std::string(m.name) + "+";
    if (const Key* k = key(keyCode)) name += k->name;
    return name;
}

} // namespace tessadex::platform::keys
