/*
 * Runs a table of key equivalents and modifier masks through keyText and compares each result with
 * the expected shortcut text.
 */
#include "platform/qt/status_icon.h"

#include <gtest/gtest.h>

#include <string>

namespace tessadex::qt {
namespace {

struct KeyRow {
    const char* name;
    std::string key;
    std::uint64_t mask;
    const char* shown;
};

TEST(StatusIconKeys, KeyEquivalentsReadAsThisDesktopWritesShortcuts) {
    // Command and control both read as Ctrl: "q" with commandMask gives "Ctrl+Q", its letter
    // capitalised.
    const KeyRow rows[] = {
        {"zone digit", "1", platform::controlOptionMask, "Ctrl+Alt+1"},
        {"fill display", "\r", platform::controlOptionMask, "Ctrl+Alt+Return"},
        {"stop sharing", "0", platform::controlOptionShiftMask, "Ctrl+Alt+Shift+0"},
        {"quit, a command-key letter", "q", platform::commandMask, "Ctrl+Q"},
        {"settings, a command-key sign", ",", platform::commandMask, "Ctrl+,"},
    };
    for (const auto& row : rows) {
        // Names the failing row, as EXPECT_EQ lets the loop carry on.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keyText(row.key, row.mask).toStdString(), row.shown);
    }
}

} // namespace
} // namespace tessadex::qt
