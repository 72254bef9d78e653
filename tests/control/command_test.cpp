/*
 * Checks how the words of a command become a Command or a refusal, and how those words travel as
 * one line of text. parse() gives a variant: a Command when the words make sense, otherwise the
 * reason as a string, and one table of rows covers each outcome. requestLine() and requestWords()
 * undo each other for valid UTF-8; requestWords() yields nothing for a line that is not a small
 * array of strings.
 */
#include "control/command.h"

#include "support/printing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessadex::control {
namespace {

using Words = std::vector<std::string>;
using testing_support::rowName;

// A row names only the fields its words should set; the others keep their defaults in the expected
// Command. The row's name becomes part of the test's name, where gtest takes only letters, digits
// and underscores and no duplicates.
struct Accepted {
    std::string name;
    Words words;
    Command expected;
};

class AcceptedRequests : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedRequests, ParseToTheirRequest) {
    const auto parsed = parse(GetParam().words);
    // The reason is read only when the assertion fails, as gtest evaluates the streamed part then
    // alone. On success the variant holds no string and std::get would throw.
    ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<Command>(parsed), GetParam().expected);
}

// A layout name with spaces is one word here, as a shell passes a quoted argument. off stays plain
// text in the layout field; the executor gives it its meaning. 1000 is the highest zone the parser
// takes.
INSTANTIATE_TEST_SUITE_P(
    Commands, AcceptedRequests,
    ::testing::Values(
        Accepted{"move", {"move", "2"}, {.kind = Command::Kind::move, .zone = 2}},
        Accepted{"move_highest", {"move", "1000"}, {.kind = Command::Kind::move, .zone = 1000}},
        Accepted{"share", {"share", "9"}, {.kind = Command::Kind::share, .zone = 9}},
        Accepted{"fill", {"fill"}, {.kind = Command::Kind::fill}},
        Accepted{"stop_share", {"stop-share"}, {.kind = Command::Kind::stopShare}},
        Accepted{"next", {"next-zone"}, {.kind = Command::Kind::nextZone}},
        Accepted{"previous", {"previous-zone"}, {.kind = Command::Kind::previousZone}},
        Accepted{"snap_all", {"snap-all"}, {.kind = Command::Kind::snapAll}},
        Accepted{"layout_name_with_spaces",
                 {"layout", "Two Columns"},
                 {.kind = Command::Kind::layout, .layout = "Two Columns"}},
        Accepted{"layout_of_a_display",
                 {"layout", "--display", "name:DP-1", "off"},
                 {.kind = Command::Kind::layout, .displayKey = "name:DP-1", .layout = "off"}},
        Accepted{"layout_from_windows",
                 {"layout", "--from-windows", "Mine"},
                 {.kind = Command::Kind::layoutFromWindows, .layout = "Mine"}},
        Accepted{"drag_off", {"drag", "off"}, {.kind = Command::Kind::drag, .on = false}},
        Accepted{"drag_on", {"drag", "on"}, {.kind = Command::Kind::drag, .on = true}},
        Accepted{"settings", {"settings"}, {.kind = Command::Kind::settings}},
        Accepted{"settings_rules", {"settings", "rules"}, {.kind = Command::Kind::settings, .tab = SettingsTab::rules}},
        Accepted{"status", {"status"}, {.kind = Command::Kind::status}},
        Accepted{"status_json", {"status", "--json"}, {.kind = Command::Kind::status, .json = true}}),
    rowName<Accepted>);

struct Refused {
    std::string name;
    Words words;
    std::string reason;
};

class RefusedRequests : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedRequests, SayWhatIsWrong) {
    const auto parsed = parse(GetParam().words);
    // Asserted, so that an accepted command ends the test here instead of throwing from std::get.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), GetParam().reason);
}

// The zone rows surround the accepted range of 1 to 1000: 0 and 1001 lie just outside it, and the
// long row of nines exceeds 64 bits, which must be refused, not wrapped. A sign or a trailing
// letter is refused as well, though the digit alone would do. These messages quote the word as
// typed.
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedRequests,
    ::testing::Values(
        Refused{"nothing", {}, "no command given"}, Refused{"unknown", {"quit"}, "unknown command quit"},
        Refused{"move_without_zone", {"move"}, "move takes one zone number"},
        Refused{"move_zero", {"move", "0"}, "move: 0 is not a zone number from 1 to 1000"},
        Refused{"move_signed", {"share", "+2"}, "share: +2 is not a zone number from 1 to 1000"},
        Refused{"move_huge",
                {"move", "99999999999999999999"},
                "move: 99999999999999999999 is not a zone number from 1 to 1000"},
        Refused{"move_beyond", {"move", "1001"}, "move: 1001 is not a zone number from 1 to 1000"},
        Refused{"move_trailing", {"move", "2x"}, "move: 2x is not a zone number from 1 to 1000"},
        Refused{"fill_with_argument", {"fill", "now"}, "fill takes no arguments"},
        Refused{"layout_unquoted",
                {"layout", "Two", "Columns"},
                "layout takes one layout name, default or off (quote a name that holds spaces)"},
        Refused{"layout_empty", {"layout", ""}, "a layout name cannot be empty"},
        Refused{"layout_unknown_option", {"layout", "--all"}, "layout has no option --all"},
        Refused{"layout_display_without_key", {"layout", "--display"}, "layout --display takes a display key"},
        Refused{"from_windows_without_name",
                {"layout", "--from-windows"},
                "layout --from-windows takes the new layout's name"},
        Refused{"drag_maybe", {"drag", "maybe"}, "drag takes on or off"},
        Refused{"settings_unknown_tab",
                {"settings", "../../etc"},
                "settings has no tab ../../etc (layouts, displays, rules, general)"},
        Refused{"status_option", {"status", "--xml"}, "status takes only --json"}),
    rowName<Refused>);

TEST(RequestLine, CarriesEveryWordThroughTheSocketUnchanged) {
    // Holds a space, quotes and a character beyond ASCII, which a plain joining of the words would
    // not bring back intact.
    const Words words{"layout", "--display", "name:DP-1", "Zwei Spalten \"neu\" ✓"};
    const std::string line = requestLine(words);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.front(), requestLineStart);
    EXPECT_EQ(requestWords(line), words);
}

TEST(RequestLine, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(requestWords(requestLine({"layout", "a\xff"})), (Words{"layout", "a\xEF\xBF\xBD"}));
}

TEST(RequestLine, AnythingButASmallArrayOfStringsIsMalformed) {
    // The row from a to i has nine strings, which is over the limit.
    for (const std::string line : {"", "move 2", "{\"move\": 2}", "[\"move\", 2]", "[\"move\"", "[[\"move\"]]",
                                   "[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\"]", "[\"a\"] trailing"})
        EXPECT_EQ(requestWords(line), std::nullopt) << line;
    // An empty array is well formed and gives no words; it is parse() that then says no command
    // was given.
    EXPECT_EQ(requestWords("[]"), Words{});
}

TEST(CommandNames, AreTheCommandsAndNothingElse) {
    EXPECT_TRUE(isCommand("move"));
    EXPECT_TRUE(isCommand("stop-share"));
    EXPECT_FALSE(isCommand("--help"));
    EXPECT_FALSE(isCommand("Move"));
}

} // namespace
} // namespace tessadex::control
