#pragma once
// The modifiers as the X core protocol masks them: Ctrl is Control, Alt is Mod1,
// Super is Mod4, as every common keyboard mapping has them.

#include "platform/keys.h"

#include <xcb/xproto.h>

#include <array>
#include <cstdint>
#include <utility>

namespace tessadex::x11 {

inline constexpr std::array<std::pair<platform::Modifier, std::uint16_t>, 4> modifierMasks{{
    {platform::Modifier::ctrl, XCB_MOD_MASK_CONTROL},
    {platform::Modifier::alt, XCB_MOD_MASK_1},
    {platform::Modifier::shift, XCB_MOD_MASK_SHIFT},
    {platform::Modifier::super, XCB_MOD_MASK_4},
}};

// The modifiers a combination is told apart by; locks and mouse buttons are not.
inline constexpr std::uint16_t significantModifiers =
    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;

constexpr std::uint16_t maskOf(platform::Modifiers held) {
    std::uint16_t mask = 0;
    for (const auto& [modifier, bit] : modifierMasks)
        if (held.has(modifier)) mask |= bit;
    return mask;
}

// The modifiers of an X state mask; locks, buttons and the other modifiers are left out.
constexpr platform::Modifiers modifiersOf(std::uint16_t mask) {
    platform::Modifiers held;
    for (const auto& [modifier, bit] : modifierMasks)
        if (mask & bit) held = held | platform::Modifiers{modifier};
    return held;
}

} // namespace tessadex::x11
