/*
 * Checks how starting at login is kept as a desktop entry in the user's autostart folder. The
 * lower part turns a program path into the value of an Exec line and reads such lines and whole
 * entries back. The upper part, the autostart object, writes, judges and removes one entry file
 * for one program, with that quoting inside. The tests work on real files below the simulated
 * desktop's own folder, so failures are made by putting something in the way or by telling the
 * file service to fail.
 */
#include "platform/posix/xdg_autostart.h"

#include "platform/sim/sim_desktop.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tessadex::platform {
namespace {

using testing_support::rowName;

struct QuotingRow {
    std::string name;
    std::string argument;
    std::string written; // as it stands after "Exec=" in the file
};

class ExecQuoting : public ::testing::TestWithParam<QuotingRow> {};

// Each row is checked both ways: the argument must be written exactly as given, and the written
// form must split back into that single argument.
TEST_P(ExecQuoting, WritesTheArgumentAsTheDesktopEntrySpecificationAsksAndReadsItBack) {
    const auto& row = GetParam();
    EXPECT_EQ(execValueArgument(row.argument), row.written);
    EXPECT_EQ(execArguments(row.written), std::vector<std::string>{row.argument});
}

// The C++ literals add a layer of escapes of their own. In the file, a double quote becomes two
// backslashes and the quote: quoting puts one backslash before it, and the string value doubles
// that backslash. One backslash in the path becomes four by the same two steps. A tab or newline
// takes a single backslash and a letter. A percent sign is doubled but needs no quotes, while a
// single quote needs the quotes but no backslash.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExecQuoting,
    ::testing::Values(QuotingRow{"plain", "/usr/bin/tessadex", "/usr/bin/tessadex"},
                      QuotingRow{"space", "/opt/my apps/tessadex", "\"/opt/my apps/tessadex\""},
                      QuotingRow{"double_quote", "/opt/a\"b/tessadex", "\"/opt/a\\\\\"b/tessadex\""},
                      QuotingRow{"dollar_and_backtick", "/opt/$x`y`/t", "\"/opt/\\\\$x\\\\`y\\\\`/t\""},
                      QuotingRow{"backslash_takes_four", "/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
                      QuotingRow{"single_quote", "/home/o'neil/t", "\"/home/o'neil/t\""},
                      QuotingRow{"percent", "/opt/100%/t", "/opt/100%%/t"},
                      QuotingRow{"percent_quoted", "/opt/50% off/t", "\"/opt/50%% off/t\""},
                      QuotingRow{"tab_and_newline", "/opt/a\tb\nc", "\"/opt/a\\tb\\nc\""}),
    rowName<QuotingRow>);

TEST(ExecArguments, SplitsArgumentsAndRefusesAnOpenQuote) {
    // Two spaces in a row separate like one and give no empty argument. The field code %U is
    // passed through unchanged.
    EXPECT_EQ(execArguments("tessadex --flag  \"two words\" %U"),
              (std::vector<std::string>{"tessadex", "--flag", "two words", "%U"}));
    // An open quote gives no list at all, which differs from the empty list that an empty value
    // gives.
    EXPECT_EQ(execArguments("\"/opt/unterminated"), std::nullopt);
    EXPECT_EQ(execArguments(""), std::vector<std::string>{});
}

TEST(DesktopEntryKeys, ReadsOnlyTheDesktopEntryGroup) {
    // Exec stands in three groups and only the middle one counts. The spaces around the name and
    // its value are dropped, while the escape \s inside the value becomes a real space.
    const auto keys = desktopEntryKeys("# comment\n[Other]\nExec=other\n[Desktop Entry]\n Name = Tessadex\\sZones \n"
                                       "Exec=/usr/bin/tessadex\nHidden=true\n[Desktop Action x]\nExec=action\n");
    EXPECT_EQ(keys.at("Exec"), "/usr/bin/tessadex");
    EXPECT_EQ(keys.at("Name"), "Tessadex Zones");
    EXPECT_EQ(keys.at("Hidden"), "true");
}

class XdgAutostartTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return desktop.root / "config" / "autostart"; }
    std::filesystem::path entry() const { return folder() / "tessadex.desktop"; }
    void writeEntry(const std::string& text) {
        // The stream below creates the file but not its folder, so the folder must exist first.
        std::filesystem::create_directories(folder());
        // The temporary stream closes at the end of this statement, so the text is on disk when
        // the caller goes on.
        std::ofstream(entry()) << text;
    }

    sim::SimDesktop desktop; // a private temporary folder as $XDG_CONFIG_HOME
    // The space in the folder name makes the Exec value need quotes. The declaration order
    // matters: this path uses the desktop, and the autostart object uses both.
    std::filesystem::path program = desktop.root / "bin dir" / "tessadex";
    XdgAutostart autostart{desktop.files, program};
};

TEST_F(XdgAutostartTest, RegisteringWritesAnEntryThatStartsThisProgramAndUnregisteringRemovesIt) {
    EXPECT_EQ(autostart.location(), entry());
    EXPECT_FALSE(autostart.enabled());
    EXPECT_EQ(autostart.registerItem(), std::nullopt);
    const auto text = *desktop.files.read(entry(), platform::settingsFileBytes).data;
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Tessadex\n"), std::string::npos) << text;
    // The quotes are expected because of the space in the program's path. The newlines on both
    // sides make sure that the whole line matches.
    EXPECT_NE(text.find("\nExec=\"" + program.string() + "\"\n"), std::string::npos) << text;
    EXPECT_TRUE(autostart.enabled());
    EXPECT_EQ(desktop.files.writes, 1) << "written atomically through the file service";

    EXPECT_EQ(autostart.unregisterItem(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_FALSE(autostart.enabled());
    EXPECT_EQ(autostart.unregisterItem(), std::nullopt) << "nothing to remove is no failure";
}

struct StatusRow {
    std::string name;
    std::string entry; // %s stands for this program's Exec argument
    bool enabled;
};

// The shared fixture is already a test class, so the parameter comes in through the interface
// alone.
class AutostartStatus : public XdgAutostartTest, public ::testing::WithParamInterface<StatusRow> {};

TEST_P(AutostartStatus, IsEnabledOnlyWhenTheEntryStartsThisProgramAndIsNotHidden) {
    std::string text = GetParam().entry;
    // The program is put in as quoted by the code under test. Rows without the placeholder are
    // written as they stand.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, execValueArgument(program));
    writeEntry(text);
    EXPECT_EQ(autostart.enabled(), GetParam().enabled) << text;
}

// Extra arguments after the program do not matter, and Hidden counts only when it is true. An
// entry for another program, a missing Exec, an Exec in another group or an unclosed quote all
// answer false and do not fail.
INSTANTIATE_TEST_SUITE_P(Rows, AutostartStatus,
                         ::testing::Values(StatusRow{"ours", "[Desktop Entry]\nType=Application\nExec=%s\n", true},
                                           StatusRow{"ours_with_arguments", "[Desktop Entry]\nExec=%s --quiet\n", true},
                                           StatusRow{"hidden", "[Desktop Entry]\nExec=%s\nHidden=true\n", false},
                                           StatusRow{"hidden_false", "[Desktop Entry]\nExec=%s\nHidden=false\n", true},
                                           StatusRow{"another_program", "[Desktop Entry]\nExec=/usr/bin/xterm\n",
                                                     false},
                                           StatusRow{"no_exec", "[Desktop Entry]\nType=Application\n", false},
                                           StatusRow{"exec_in_another_group", "[Desktop Action x]\nExec=%s\n", false},
                                           StatusRow{"broken_quote", "[Desktop Entry]\nExec=\"/opt/x\n", false},
                                           StatusRow{"not_an_entry", "\x01\x02 binary", false}),
                         rowName<StatusRow>);

TEST_F(XdgAutostartTest, AnAutostartFolderThatCannotBeMadeFailsWithTheSystemsReason) {
    // A file where the folder should be: refused even to the superuser.
    std::filesystem::create_directories(folder().parent_path());
    std::ofstream(folder()) << "in the way";
    const auto error = autostart.registerItem();
    ASSERT_TRUE(error.has_value());
    // The message has to name the folder, so that a user can tell what is in the way.
    EXPECT_NE(error->find(folder().string()), std::string::npos) << *error;
    EXPECT_FALSE(autostart.enabled());
}

TEST_F(XdgAutostartTest, AFailedWriteLeavesAnOlderEntryWhole) {
    writeEntry("[Desktop Entry]\nExec=/usr/bin/xterm\n");
    // The older entry belongs to another program, which makes any change to it visible. It must be
    // the same text after the failed write.
    desktop.files.failWrites = true;
    EXPECT_TRUE(autostart.registerItem().has_value());
    EXPECT_EQ(*desktop.files.read(entry(), platform::settingsFileBytes).data, "[Desktop Entry]\nExec=/usr/bin/xterm\n");
}

TEST_F(XdgAutostartTest, AnEntryThatCannotBeRemovedFailsWithTheSystemsReason) {
    // A non-empty folder in place of the entry cannot be removed as a file.
    std::filesystem::create_directories(entry() / "inside");
    const auto error = autostart.unregisterItem();
    // Unlike an entry that is simply missing, which counts as success, one that is there and
    // cannot be removed has to be reported.
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("cannot remove " + entry().string()), std::string::npos) << *error;
}

} // namespace
} // namespace tessadex::platform
