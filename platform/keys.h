#pragma once
// The keys and modifiers of the program's shortcuts, menus and drags, in the terms
// Linux desktops use: keys by their key symbols (X keysyms, which Wayland
// compositors use as well) and names, modifiers as a set of Ctrl, Alt, Shift and
// Super.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessadex::platform {

enum class Modifier : std::uint8_t { ctrl = 1, alt = 2, shift = 4, super = 8 };

// The modifier keys held, or wanted with a key.
class Modifiers {
public:
    constexpr Modifiers() = default;
    constexpr Modifiers(std::initializer_list<Modifier> held) {
        for (Modifier m : held) bits_ |= static_cast<std::uint8_t>(m);
    }
    constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
    // Whether every one of `other` is among these.
    constexpr bool contains(Modifiers other) const { return (bits_ & other.bits_) == other.bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr Modifiers operator|(Modifiers other) const { return fromBits(bits_ | other.bits_); }
    constexpr bool operator==(const Modifiers&) const = default;

private:
    static constexpr Modifiers fromBits(unsigned bits) {
        Modifiers m;
        m.bits_ = static_cast<std::uint8_t>(bits);
        return m;
    }
    std::uint8_t bits_ = 0;
};

namespace keys {

struct Key {
    std::uint32_t keysym;
    std::string_view name;
};

// Every key a shortcut of the program uses.
inline constexpr std::array<Key, 14> all{{
    {'1', "1"},
    {'2', "2"},
    {'3', "3"},
    {'4', "4"},
    {'5', "5"},
    {'6', "6"},
    {'7', "7"},
    {'8', "8"},
    {'9', "9"},
    {'0', "0"},
    {0xFF0D, "Return"},
    {'z', "Z"},
    {']', "]"},
    {'[', "["},
}};

struct ModifierName {
    Modifier modifier;
    std::string_view name;
};

// In the order a shortcut is written: Ctrl+Alt+Shift+Super+key.
inline constexpr std::array<ModifierName, 4> modifiers{{
    {Modifier::ctrl, "Ctrl"},
    {Modifier::alt, "Alt"},
    {Modifier::shift, "Shift"},
    {Modifier::super, "Super"},
}};

// The key with this symbol, or none.
constexpr const Key* key(std::uint32_t keysym) {
    for (const Key& k : all)
        if (k.keysym == keysym) return &k;
    return nullptr;
}

// The key named so ("1", "Return"); every name the program uses is in the table.
constexpr const Key& key(std::string_view name) {
    for (const Key& k : all)
        if (k.name == name) return k;
    throw "no such key"; // only ever reached at compile time, as an error
}

constexpr std::uint32_t keysym(std::string_view name) { return key(name).keysym; }

constexpr std::string_view name(Modifier modifier) {
    for (const ModifierName& m : modifiers)
        if (m.modifier == modifier) return m.name;
    throw "no such modifier";
}

// "Ctrl+Alt"; empty for none.
inline std::string modifierNames(Modifiers held) {
    std::string text;
    for (const ModifierName& m : modifiers) {
        if (!held.has(m.modifier)) continue;
        if (!text.empty()) text += '+';
        text += m.name;
    }
    return text;
}

// "Ctrl+Alt+1", as menus and diagnostics write a shortcut; the key is a key name.
inline std::string shortcutName(Modifiers held, std::string_view keyName) {
    std::string text = modifierNames(held);
    if (!text.empty()) text += "+";
    return text + std::string(keyName);
}

// The same for a key of the table, by its symbol.
inline std::string shortcutName(Modifiers held, std::uint32_t keysym) {
    const Key* k = key(keysym);
    return shortcutName(held, k ? k->name : std::string_view());
}

} // namespace keys
} // namespace tessadex::platform
