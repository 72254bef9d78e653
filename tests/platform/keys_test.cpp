/*
 * Checks the text a shortcut is shown as and the set operations on held modifiers. The key can be
 * given as text or as a number, and both forms must lead to the same kind of result. The modifier
 * order belongs to the written form, so the order in the braces has no effect.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace tessadex::platform {
namespace {

struct NameRow {
    const char* name;
    Modifiers held;
    std::string key;
    const char* shown;
};

TEST(KeysShortcutName, ReadsAsThisDesktopWritesShortcuts) {
    // The third row lists shift, alt, ctrl and still expects Ctrl+Alt+Shift+0. The last row has no
    // modifier, so no plus sign may precede the key.
    const NameRow rows[] = {
        {"zone digit", {Modifier::ctrl, Modifier::alt}, "1", "Ctrl+Alt+1"},
        {"fill display", {Modifier::ctrl, Modifier::alt}, "Return", "Ctrl+Alt+Return"},
        {"stop sharing", {Modifier::shift, Modifier::alt, Modifier::ctrl}, "0", "Ctrl+Alt+Shift+0"},
        {"with Super", {Modifier::super, Modifier::ctrl}, "Z", "Ctrl+Super+Z"},
        {"quit", {Modifier::ctrl}, "Q", "Ctrl+Q"},
        {"a sign", {Modifier::ctrl}, ",", "Ctrl+,"},
        {"no modifier", {}, "]", "]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keys::shortcutName(row.held, row.key), row.shown);
    }
}

TEST(KeysShortcutName, NamesATableKeyBySymbol) {
    // 0xFF0D is the X11 key symbol for Return. The lower-case 'z' below is shown as a capital.
    EXPECT_EQ(keys::shortcutName({Modifier::ctrl, Modifier::alt}, 0xFF0D), "Ctrl+Alt+Return");
    EXPECT_EQ(keys::shortcutName({Modifier::ctrl, Modifier::alt}, 'z'), "Ctrl+Alt+Z");
}

TEST(KeysModifierNames, InTheOrderAShortcutIsWritten) {
    EXPECT_EQ(keys::modifierNames({Modifier::super, Modifier::shift}), "Shift+Super");
    EXPECT_EQ(keys::modifierNames({}), "");
}

TEST(KeysModifiers, ContainsEveryOneOfAnotherSetAndNoMore) {
    const Modifiers ctrlShift{Modifier::ctrl, Modifier::shift};
    EXPECT_TRUE(ctrlShift.contains({Modifier::shift}));
    // The empty set is contained in a set of two, while one missing member, alt in the next line,
    // is enough for false.
    EXPECT_TRUE(ctrlShift.contains({}));
    EXPECT_FALSE(ctrlShift.contains({Modifier::shift, Modifier::alt}));
    EXPECT_EQ(ctrlShift, (Modifiers{Modifier::ctrl} | Modifiers{Modifier::shift}));
    EXPECT_NE(ctrlShift, (Modifiers{Modifier::ctrl}));
}

} // namespace
} // namespace tessadex::platform
