/*
 * Checks ConfigJSON in both directions, along with the enum tables and identifier text it relies
 * on. Most decoding tests take a valid sample, alter one part, write it out as text and look at
 * which side of the result variant comes back: a configuration or a DecodeError. An absent setting
 * takes its default, while a value of the wrong kind refuses the whole document; the two modifier
 * settings are the exception and fall back instead. Error texts are compared exactly, including
 * the path to the bad value, so rewording a message means changing it here as well.
 */
#include "config/config_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace tessadex;
using nlohmann::json;

namespace {

// Written in upper case because Uuid::string() gives upper case, and the tests compare the text
// itself.
constexpr const char* layoutId = "0B6F5A3C-3E0B-4C57-9F65-1D2A4C1E7A10";
constexpr const char* zoneId = "7E2C7D1A-5D5E-4B8F-A2C3-6B9F0E1D2C3B";
constexpr const char* ruleId = "C0FFEE00-1234-4ABC-8DEF-0123456789AB";

// A rectangle is stored as two pairs, position then size: {{0.25, 0}, {0.5, 1}} is read as x 0.25,
// y 0, width 0.5, height 1. In these braces the JSON library turns a list of pairs that each start
// with a string into an object, and other lists into arrays, which is why the rectangle stays an
// array.
json validLayout() {
    return {{"id", layoutId}, {"name", "Mine"}, {"zones", {{{"id", zoneId}, {"rect", {{0.25, 0}, {0.5, 1}}}}}}};
}

// Leaves out displayKey, which is optional. Tests that need a broken rule change one member of
// this one.
json validRule() {
    return {{"id", ruleId}, {"bundleID", "org.xterm"}, {"appName", "XTerm"}, {"zoneNumber", 2}, {"enabled", false}};
}

// Decodes a document that is expected to be valid. ADD_FAILURE marks the test as failed without
// leaving it, which a fatal assertion could not do in a function that returns a value; the caller
// then goes on with a default configuration.
TessadexConfig decodeOk(const json& j) {
    auto result = ConfigJSON::decode(j.dump());
    if (auto* error = std::get_if<ConfigJSON::DecodeError>(&result)) ADD_FAILURE() << error->description;
    return std::get_if<TessadexConfig>(&result) ? std::get<TessadexConfig>(result) : TessadexConfig{};
}

} // namespace

TEST(ConfigJsonDecode, EmptyObjectGivesAFreshRecord) {
    TessadexConfig c = decodeOk(json::object());
    TessadexConfig fresh;
    EXPECT_EQ(c, fresh);
    // The literal values pin the defaults themselves. The comparison above would still hold if a
    // default changed, as both sides would change together.
    EXPECT_EQ(c.version, 3);
    EXPECT_EQ(c.gap, 8.0);
    EXPECT_TRUE(c.dragEnabled && c.applyRulesToNewWindows && c.arrangeOnDisplayChange);
    EXPECT_EQ(c.dragModifier, DragModifier::shift);
}

TEST(ConfigJsonDecode, ReadsEveryField) {
    // Each scalar setting differs from its default, for example version 1 against 3 and gap 12.5
    // against 8, so a field the decoder skipped would show up.
    json j = {{"version", 1},
              {"layouts", {validLayout()}},
              {"displayAssignments", {{"builtin", "off"}, {"16-25-0", layoutId}}},
              {"knownDisplays", {{"builtin", "Built-in Display"}}},
              {"defaultUltrawideLayoutID", std::string(layoutId)},
              {"defaultOtherLayoutID", "0b6f5a3c-3e0b-4c57-9f65-1d2a4c1e7a10"},
              {"rules", {validRule()}},
              {"gap", 12.5},
              {"dragEnabled", false},
              {"dragModifier", "command"},
              {"applyRulesToNewWindows", false},
              {"arrangeOnDisplayChange", false},
              {"shortcutKeys", "controlCommand"}};
    TessadexConfig c = decodeOk(j);
    // The version is kept as it was read; decoding does not raise it to the current 3.
    EXPECT_EQ(c.version, 1);
    ASSERT_EQ(c.layouts.size(), 1u);
    EXPECT_EQ(c.layouts[0].name, "Mine");
    EXPECT_EQ(c.layouts[0].id.string(), layoutId);
    ASSERT_EQ(c.layouts[0].zones.size(), 1u);
    EXPECT_EQ(c.layouts[0].zones[0].rect, (Rect{0.25, 0, 0.5, 1}));
    EXPECT_EQ(c.displayAssignments.at("builtin"), "off");
    EXPECT_EQ(c.knownDisplays.at("builtin"), "Built-in Display");
    // Lower-case identifiers are read; both defaults name the same layout.
    EXPECT_EQ(c.defaultOtherLayoutID, c.defaultUltrawideLayoutID);
    ASSERT_EQ(c.rules.size(), 1u);
    EXPECT_EQ(c.rules[0].zoneNumber, 2);
    EXPECT_FALSE(c.rules[0].enabled);
    EXPECT_FALSE(c.rules[0].displayKey.has_value());
    EXPECT_EQ(c.gap, 12.5);
    EXPECT_FALSE(c.dragEnabled);
    EXPECT_EQ(c.dragModifier, DragModifier::command);
    EXPECT_FALSE(c.applyRulesToNewWindows);
    EXPECT_FALSE(c.arrangeOnDisplayChange);
    EXPECT_EQ(c.shortcutKeys, ShortcutKeys::controlCommand);
}

// The value is a json rather than a string so that rows can also hold a number or an object.
struct DragModifierRow {
    const char* name;
    json value;
    DragModifier expected;
};

// An unusable modifier costs only this setting, not the whole configuration. Names are matched
// with their case, so "Option" is as unknown as "hyper".
TEST(ConfigJsonDecode, DragModifierFailuresFallBackToShift) {
    const DragModifierRow rows[] = {
        {"option", "option", DragModifier::option},
        {"control", "control", DragModifier::control},
        {"unknown word", "hyper", DragModifier::shift},
        {"wrong case", "Option", DragModifier::shift},
        {"number", 5, DragModifier::shift},
        {"object", json::object(), DragModifier::shift},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decodeOk({{"dragModifier", row.value}, {"gap", 3}}).dragModifier, row.expected);
    }
}

// The stored names say option and command, while the program works with Alt and Super and shows
// those to the user.
TEST(ShortcutKeysCases, RawValuesModifiersAndTitles) {
    using platform::Modifier;
    struct Row {
        const char* raw;
        platform::Modifiers modifiers;
        const char* title;
    };
    const Row rows[] = {{"controlOption", {Modifier::ctrl, Modifier::alt}, "Ctrl+Alt"},
                        {"controlCommand", {Modifier::ctrl, Modifier::super}, "Ctrl+Super"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        const auto keys = ShortcutKeysChoice::fromRawValue(row.raw);
        // Must be fatal: the lines below dereference the optional.
        ASSERT_TRUE(keys);
        EXPECT_EQ(ShortcutKeysChoice::rawValue(*keys), row.raw);
        EXPECT_EQ(ShortcutKeysChoice::modifiers(*keys), row.modifiers);
        EXPECT_EQ(ShortcutKeysChoice::title(*keys), row.title);
    }
}

TEST(ConfigJsonDecode, UnknownShortcutKeysFallBackToCtrlAlt) {
    // "controlAlt" describes the right keys but is not a stored name, which is "controlOption".
    // Wrong case, a number and an array end in the same fallback.
    for (const json& value : {json("controlAlt"), json("ControlCommand"), json(2), json::array()}) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(decodeOk({{"shortcutKeys", value}}).shortcutKeys, ShortcutKeys::controlOption);
    }
}

struct InvalidRow {
    const char* name;
    json document;
};

// Each row breaks a single thing in an otherwise valid document, so a failure points to one check.
// Success would mean that a damaged file is read in part, with the rest lost at the next save.
TEST(ConfigJsonDecode, InvalidDocumentsFailWhole) {
    auto with = [](const char* key, json value) { return json{{key, std::move(value)}}; };
    // A null value stands for taking the member out, which gives the rows for missing members. A
    // row can therefore not use this helper to write an actual null.
    auto layoutWith = [](const char* key, json value) {
        json l = validLayout();
        if (value.is_null())
            l.erase(key);
        else
            l[key] = std::move(value);
        return json{{"layouts", {l}}};
    };
    // Works as layoutWith does, null included, but for the only rule of a document.
    auto ruleWith = [](const char* key, json value) {
        json r = validRule();
        if (value.is_null())
            r.erase(key);
        else
            r[key] = std::move(value);
        return json{{"rules", {r}}};
    };
    // Replaces the zone list with the given zone alone, so the layout around it stays valid.
    auto zoneWith = [](json zone) {
        json l = validLayout();
        l["zones"] = {std::move(zone)};
        return json{{"layouts", {l}}};
    };
    // Some rows lie close to accepted input: version 3.5 fails where 4.0 passes as an integer, a
    // numeric displayKey fails where null passes, and the identifier in braces is correct apart
    // from the braces.
    const InvalidRow rows[] = {
        {"top level is an array", json::array()},
        {"gap as a string", with("gap", "8")},
        {"gap as a Boolean", with("gap", true)},
        {"version as a fraction", with("version", 3.5)},
        {"version as a string", with("version", "3")},
        {"dragEnabled as a number", with("dragEnabled", 1)},
        {"layouts as an object", with("layouts", json::object())},
        {"assignment value not a string", with("displayAssignments", {{"builtin", 4}})},
        {"bad default identifier", with("defaultOtherLayoutID", "not-a-uuid")},
        {"identifier with braces", with("defaultUltrawideLayoutID", "{0B6F5A3C-3E0B-4C57-9F65-1D2A4C1E7A10}")},
        {"layout without name", layoutWith("name", nullptr)},
        {"layout with bad id", layoutWith("id", "0B6F5A3C-3E0B-4C57-9F65-1D2A4C1E7A1G")},
        {"zones not an array", layoutWith("zones", "none")},
        {"zone without rect", zoneWith({{"id", zoneId}})},
        {"rect with three numbers", zoneWith({{"id", zoneId}, {"rect", {{0, 0, 0}, {1, 1}}}})},
        {"rect with a string", zoneWith({{"id", zoneId}, {"rect", {{0, "0"}, {1, 1}}}})},
        {"rect as an object", zoneWith({{"id", zoneId}, {"rect", {{"x", 0}}}})},
        {"rule without enabled", ruleWith("enabled", nullptr)},
        {"rule zone number fractional", ruleWith("zoneNumber", 1.5)},
        {"rule display key a number", ruleWith("displayKey", 3)},
        {"rule bundle id missing", ruleWith("bundleID", nullptr)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = ConfigJSON::decode(row.document.dump());
        // Fatal because std::get on the next line would throw if the document had been decoded
        // after all.
        ASSERT_TRUE(std::holds_alternative<ConfigJSON::DecodeError>(result));
        EXPECT_FALSE(std::get<ConfigJSON::DecodeError>(result).description.empty());
    }
    // Texts that never become a document: empty, not JSON, and cut off. The last is well formed,
    // but 1e400 is beyond the largest double, about 1.8e308, so the number itself has to be
    // refused.
    for (const char* text : {"", "not json", "{\"gap\": 8", "{\"gap\": 1e400}"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(std::holds_alternative<ConfigJSON::DecodeError>(ConfigJSON::decode(text)));
    }
}

TEST(ConfigJsonDecode, IntegralNumbersAndNullsAreAccepted) {
    json r = validRule();
    // Written out as 4.0, which the parser reads as a floating-point number. It counts as an
    // integer because it has no fractional part.
    r["zoneNumber"] = 4.0;
    r["displayKey"] = nullptr; // null means absent
    // Version 7 is newer than the current 3 and is still accepted and kept. A null gap is treated
    // like an absent one and gives the default of 8.
    TessadexConfig c = decodeOk({{"rules", {r}}, {"version", 7}, {"gap", nullptr}});
    EXPECT_EQ(c.rules.at(0).zoneNumber, 4);
    EXPECT_FALSE(c.rules.at(0).displayKey);
    EXPECT_EQ(c.version, 7);
    EXPECT_EQ(c.gap, 8.0);
}

TEST(ConfigJsonEncode, WritesSortedPrettyUpperCaseAndRoundTripsExactly) {
    TessadexConfig c;
    ZoneLayout l;
    l.name = "Thirds ⅓ — «test»";
    // Values that lose their exact bits when too few digits are written: 1/3 has no finite decimal
    // form, and 0.1 + 0.2 is the double 0.30000000000000004. The equality at the end needs every
    // one of them back unchanged.
    l.zones.push_back({Uuid::random(), Rect{1.0 / 3, 0.1 + 0.2, 0.30000000000000004, 1e-17}});
    c.layouts.push_back(l);
    AppRule withKey;
    withKey.displayKey = "name:DP-1";
    withKey.bundleID = "org.gnome.Terminal";
    // One rule with a display key and one without, so that both the written and the omitted form
    // are checked.
    c.rules = {withKey, AppRule{}};
    c.gap = 0.1;
    c.knownDisplays["name:DP-1"] = "Dell U2720Q";

    const std::string text = ConfigJSON::encode(c);
    const json j = json::parse(text);

    // Absent defaults and an absent display key are not written.
    EXPECT_FALSE(j.contains("defaultUltrawideLayoutID"));
    EXPECT_FALSE(j.contains("defaultOtherLayoutID"));
    EXPECT_TRUE(j["rules"][0].contains("displayKey"));
    EXPECT_FALSE(j["rules"][1].contains("displayKey"));
    // The full set is the 13 keys of ReadsEveryField; without the two absent default layouts 11
    // remain. Empty maps count too: displayAssignments is written although nothing was assigned.
    EXPECT_EQ(j.size(), 11u);

    // Identifiers upper-case; keys sorted; one key per line.
    const std::string id = j["layouts"][0]["id"];
    EXPECT_EQ(id, l.id.string());
    // Any hexadecimal letter in lower case would be found here; digits look the same in either
    // case.
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
    // find() gives positions in the text, so a smaller one means the key is written earlier. The
    // parsed object could not show this, as it sorts its keys itself.
    EXPECT_LT(text.find("\"applyRulesToNewWindows\""), text.find("\"arrangeOnDisplayChange\""));
    EXPECT_LT(text.find("\"arrangeOnDisplayChange\""), text.find("\"displayAssignments\""));
    EXPECT_LT(text.find("\"gap\""), text.find("\"knownDisplays\""));
    // The line break and two spaces before the key show the indented form with one setting per
    // line.
    EXPECT_NE(text.find("\n  \"version\": 3"), std::string::npos);
    EXPECT_NE(text.find("Thirds ⅓ — «test»"), std::string::npos); // UTF-8, not escaped

    auto back = ConfigJSON::decode(text);
    ASSERT_TRUE(std::holds_alternative<TessadexConfig>(back));
    EXPECT_EQ(std::get<TessadexConfig>(back), c);
}

TEST(ConfigJsonEncode, InvalidUtf8InNamesIsReplacedNotFatal) {
    TessadexConfig c;
    AppRule r;
    // The byte 0xFF never occurs in valid UTF-8. By default the JSON library throws when it writes
    // such a string, which would keep the entire configuration from being saved over one odd app
    // name.
    r.appName = std::string("bad \xff name");
    c.rules.push_back(r);
    const std::string text = ConfigJSON::encode(c);
    auto back = ConfigJSON::decode(text);
    ASSERT_TRUE(std::holds_alternative<TessadexConfig>(back));
    // The bytes EF BF BD are U+FFFD, the replacement character. Such a name does not survive a
    // round trip unchanged, but the rest of it does.
    EXPECT_EQ(std::get<TessadexConfig>(back).rules.at(0).appName, "bad \xEF\xBF\xBD name");
}

TEST(DragModifierCases, RawValuesModifiersAndTitles) {
    using platform::Modifier;
    struct Row {
        DragModifier m;
        const char* raw;
        Modifier modifier;
        const char* title;
    };
    // The rows must stand in the order of allCases, since the loop compares the two by index.
    const Row rows[] = {{DragModifier::shift, "shift", Modifier::shift, "Shift"},
                        {DragModifier::option, "option", Modifier::alt, "Alt"},
                        {DragModifier::control, "control", Modifier::ctrl, "Ctrl"},
                        {DragModifier::command, "command", Modifier::super, "Super"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(DragModifiers::allCases[i], rows[i].m);
        EXPECT_EQ(DragModifiers::rawValue(rows[i].m), rows[i].raw);
        // The identifier of a case is its stored name, not its title.
        EXPECT_EQ(DragModifiers::id(rows[i].m), rows[i].raw);
        EXPECT_EQ(DragModifiers::modifier(rows[i].m), rows[i].modifier);
        EXPECT_EQ(DragModifiers::title(rows[i].m), rows[i].title);
        EXPECT_EQ(DragModifiers::fromRawValue(rows[i].raw), rows[i].m);
    }
    // Titles are not accepted as stored names, and neither is an empty string. Here the result is
    // empty; the fallback to shift belongs to the decoder.
    EXPECT_FALSE(DragModifiers::fromRawValue("Shift"));
    EXPECT_FALSE(DragModifiers::fromRawValue(""));
}

TEST(UuidText, ParsesEitherCaseAndWritesUpperCase) {
    auto lower = Uuid::parse("0b6f5a3c-3e0b-4c57-9f65-1d2a4c1e7a10");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->string(), "0B6F5A3C-3E0B-4C57-9F65-1D2A4C1E7A10");
    EXPECT_EQ(Uuid::parse(lower->string()), lower);
    // In order: no hyphens, one digit short, an underscore in place of the last hyphen, and a
    // final character that is not hexadecimal.
    for (const char* bad : {"", "0B6F5A3C3E0B4C579F651D2A4C1E7A10", "0B6F5A3C-3E0B-4C57-9F65-1D2A4C1E7A1",
                            "0B6F5A3C-3E0B-4C57-9F65_1D2A4C1E7A10", "0B6F5A3C-3E0B-4C57-9F65-1D2A4C1E7A1Z"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    EXPECT_NE(Uuid::random(), Uuid::random());
}

namespace {

// Turns both outcomes into text, so that a table can expect "(decoded)" just as it expects a
// message. The description is copied into the returned string before the local result goes away.
std::string decodeError(const std::string& text) {
    auto result = ConfigJSON::decode(text);
    const auto* error = std::get_if<ConfigJSON::DecodeError>(&result);
    return error ? error->description : "(decoded)";
}

} // namespace

TEST(ConfigJsonDecode, IntegersBeyondTheSignedRangeFailWhole) {
    const std::string rule = validRule().dump();
    // Puts the number into the text by hand, because a json value could not hold the larger ones
    // exactly. The 14 replaced characters are "zoneNumber":2 with its quotes; dump() writes no
    // space after the colon, so the search finds it.
    const auto withZoneNumber = [&](const std::string& number) {
        std::string r = rule;
        r.replace(r.find("\"zoneNumber\":2"), 14, "\"zoneNumber\":" + number);
        return "{\"rules\":[" + r + "]}";
    };
    // The second number is 2^63, which still fits an unsigned 64-bit integer but not a signed one.
    // The third is one below the smallest signed value; as a double it rounds to exactly -2^63, so
    // a range check on the double alone would let it pass. The last two are written with an
    // exponent and reach the decoder as floating point.
    for (const char* number : {"18446744073709551615", "9223372036854775808", "-9223372036854775809",
                               "100000000000000000000", "-100000000000000000000", "9.3e18", "-1e19"}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(decodeError(withZoneNumber(number)), "rules[0].zoneNumber: integer out of range");
        EXPECT_EQ(decodeError(std::string("{\"version\":") + number + "}"), "version: integer out of range");
    }
    // Both ends of the signed range are still read exactly. 1e3 is a whole number despite its
    // exponent and gives 1000.
    for (const auto& [text, value] : {std::pair{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                                      std::pair{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                                      std::pair{"-4", std::int64_t{-4}}, std::pair{"1e3", std::int64_t{1000}}}) {
        SCOPED_TRACE(text);
        auto result = ConfigJSON::decode(withZoneNumber(text));
        ASSERT_TRUE(std::holds_alternative<TessadexConfig>(result));
        EXPECT_EQ(std::get<TessadexConfig>(result).rules.at(0).zoneNumber, value);
    }
}

TEST(ConfigJsonDecode, ErrorsNameWhereTheValueLiesAsWritten) {
    json layouts = {validLayout(), validLayout(), validLayout()};
    // Puts the wrong value in the third layout, at the second number of the first pair. Counted
    // from 0, that is layouts[2].zones[0].rect[0][1].
    layouts[2]["zones"][0]["rect"] = {{0, "left"}, {1, 1}};
    json rules = {validRule()};
    rules[0]["enabled"] = "yes";
    // A plain key follows a dot, as in knownDisplays.builtin, while "name:DP-1" is put in brackets
    // and quotes because of its punctuation. An error in the top level itself is reported under
    // the name "configuration".
    const std::pair<json, const char*> rows[] = {
        {{{"gap", "8"}}, "gap: expected a number"},
        {{{"layouts", layouts}}, "layouts[2].zones[0].rect[0][1]: expected a number"},
        {{{"rules", rules}}, "rules[0].enabled: expected true or false"},
        {{{"knownDisplays", {{"builtin", 3}}}}, "knownDisplays.builtin: expected a string"},
        {{{"displayAssignments", {{"name:DP-1", false}}}}, "displayAssignments[\"name:DP-1\"]: expected a string"},
        {json::array(), "configuration: expected an object"},
    };
    for (const auto& [document, expected] : rows) EXPECT_EQ(decodeError(document.dump()), expected);
    // The text has 9 characters, so its missing end is reported at column 10. All after the prefix
    // "not valid JSON: " is the JSON library's own wording and may change with that library.
    EXPECT_EQ(decodeError("{\"gap\": 8"),
              "not valid JSON: parse error at line 1, column 10: syntax error while parsing object - unexpected end of "
              "input; expected '}'");
}

TEST(ConfigJsonDecode, FilesBeyondTheLimitsFailWhole) {
    namespace Limits = ConfigJSON::Limits;
    // Repeats one value n times. The copies share an identifier, and the rows at the limit still
    // decode, so duplicate identifiers are no error here.
    const auto many = [](std::size_t n, const json& one) { return json(std::vector<json>(n, one)); };
    // The keys have to differ, since equal keys would fall together into one entry and the map
    // would stay below n.
    const auto names = [](std::size_t n) {
        json map = json::object();
        for (std::size_t i = 0; i < n; ++i) map["display-" + std::to_string(i)] = "Monitor";
        return map;
    };
    // Plain ASCII, so the number of characters equals the number of bytes, which is what the limit
    // counts.
    const std::string longest(Limits::stringBytes, 'n');
    const auto layoutWithZones = [](std::size_t n) {
        json l = validLayout();
        l["zones"] = std::vector<json>(n, l["zones"][0]);
        return l;
    };
    const auto layoutNamed = [](const std::string& name) {
        json l = validLayout();
        l["name"] = name;
        return l;
    };
    const auto ruleFor = [](const std::string& app) {
        json r = validRule();
        r["appName"] = app;
        return r;
    };
    // Ten layouts of 1000 zones reach the total of 10000 exactly. The eleventh adds a single zone,
    // so no layout breaks the limit of its own and the total alone is exceeded; the error names
    // index 10.
    json tenFullAndOneMore = many(10, layoutWithZones(Limits::zonesPerLayout));
    tenFullAndOneMore.push_back(validLayout());
    struct Row {
        const char* name;
        json atLimit;
        json beyond;
        const char* error;
    };
    // Each row pairs a document exactly at a limit with one that is a single step beyond it, which
    // catches a comparison that is off by one. The messages spell out the numbers, so raising a
    // limit also means changing its row.
    const Row rows[] = {
        {"layouts",
         {{"layouts", many(Limits::layouts, validLayout())}},
         {{"layouts", many(Limits::layouts + 1, validLayout())}},
         "layouts: more than 1000 entries"},
        {"zones",
         {{"layouts", {layoutWithZones(Limits::zonesPerLayout)}}},
         {{"layouts", {validLayout(), layoutWithZones(Limits::zonesPerLayout + 1)}}},
         "layouts[1].zones: more than 1000 entries"},
        {"zones in all layouts",
         {{"layouts", many(10, layoutWithZones(Limits::zonesPerLayout))}},
         {{"layouts", tenFullAndOneMore}},
         "layouts[10].zones: more than 10000 zones in all layouts"},
        {"rules",
         {{"rules", many(Limits::rules, validRule())}},
         {{"rules", many(Limits::rules + 1, validRule())}},
         "rules: more than 1000 entries"},
        {"known displays",
         {{"knownDisplays", names(Limits::mapEntries)}},
         {{"knownDisplays", names(Limits::mapEntries + 1)}},
         "knownDisplays: more than 1000 entries"},
        {"layout name",
         {{"layouts", {layoutNamed(longest)}}},
         {{"layouts", {layoutNamed(longest + "n")}}},
         "layouts[0].name: longer than 8192 bytes"},
        {"app name",
         {{"rules", {ruleFor(longest)}}},
         {{"rules", {ruleFor(longest + "n")}}},
         "rules[0].appName: longer than 8192 bytes"},
        {"display key",
         {{"knownDisplays", {{longest, "Monitor"}}}},
         {{"knownDisplays", {{longest + "n", "Monitor"}}}},
         "knownDisplays: a key longer than 8192 bytes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decodeError(row.atLimit.dump()), "(decoded)");
        EXPECT_EQ(decodeError(row.beyond.dump()), row.error);
    }
    // The outer object is the first level and the arrays make up the rest: 64 levels are the
    // object and 63 arrays. The key "junk" is unknown and otherwise ignored, but its depth still
    // counts.
    const auto nested = [](int levels) {
        return "{\"junk\":" + std::string(static_cast<std::size_t>(levels - 1), '[') +
               std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
    };
    EXPECT_EQ(decodeError(nested(Limits::nesting)), "(decoded)");
    EXPECT_EQ(decodeError(nested(Limits::nesting + 1)), "configuration: nested deeper than 64 levels");
    // A million levels could exhaust the stack of a parser that calls itself for each one, so the
    // depth has to be refused before that happens.
    EXPECT_EQ(decodeError(nested(1'000'000)), "configuration: nested deeper than 64 levels");
    // The two braces plus the spaces fill the limit to the byte: 16 MiB is 16777216 bytes, of
    // which 16777214 are spaces. One more space fails, so the size is that of the text, whatever
    // it contains.
    const std::string padded = "{}" + std::string(Limits::fileBytes - 2, ' ');
    EXPECT_EQ(decodeError(padded), "(decoded)");
    EXPECT_EQ(decodeError(padded + " "), "configuration: larger than 16 MiB");
}
