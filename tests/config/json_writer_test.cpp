/*
 * Runs a JsonWriter, directly or through ConfigJSON::encode, and compares its text with literals
 * or with what the nlohmann library makes of it. The direct tests go through one helper that gives
 * each piece of output a fresh writer and finishes it. Since finishing adds a line break, the
 * expected texts end in one.
 */
#include "config/config_json.h"
#include "config/json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

using namespace tessadex;

namespace {

std::string written(const std::function<void(JsonWriter&)>& write) {
    JsonWriter w;
    write(w);
    return w.finish();
}

} // namespace

TEST(JsonWriter, LaysOutLikeATwoSpacePrettyPrinter) {
    TessadexConfig c;
    ZoneLayout l;
    l.name = "Halves";
    l.zones = {{Uuid::random(), {0, 0, 0.5, 1}}, {Uuid::random(), {0.5, 0, 0.5, 1}}};
    ZoneLayout empty;
    empty.name = "Empty";
    c.layouts = {l, empty};
    AppRule r;
    r.displayKey = "builtin";
    c.rules = {r};
    // The keys go in as b then a; the library's objects sort theirs, so the comparison fails
    // unless the output has a before b.
    c.knownDisplays = {{"b", "B"}, {"a", "A"}};
    c.defaultOtherLayoutID = l.id;
    const std::string text = ConfigJSON::encode(c);
    // The same document printed by the JSON library: sorted keys, same layout.
    EXPECT_EQ(text, nlohmann::json::parse(text).dump(2) + "\n");
}

TEST(JsonWriter, EscapesAndRepairsStrings) {
    // The explicit length 9 keeps the zero byte and what follows it; a plain literal would end at
    // nul. Each byte of a broken sequence becomes its own replacement character: the two-byte
    // overlong form gives two, the three-byte surrogate three.
    const std::pair<std::string, std::string> rows[] = {
        {"plain", "\"plain\""},
        {"quote \" and \\ slash", R"("quote \" and \\ slash")"},
        {"tab\tline\nfeed\r\b\f", R"("tab\tline\nfeed\r\b\f")"},
        {std::string("nul\0bell\x07", 9), R"("nul\u0000bell\u0007")"},
        {"ünïcødé ⇧ 🙂", "\"ünïcødé ⇧ 🙂\""},
        {"lone \xff byte", "\"lone \xEF\xBF\xBD byte\""},
        {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"cut \xE2\x87", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [given, expected] : rows) {
        SCOPED_TRACE(given);
        const std::string text = written([&](JsonWriter& w) { w.string(given); });
        EXPECT_EQ(text, expected + "\n");
        EXPECT_TRUE(nlohmann::json::accept(text));
    }
}

TEST(JsonWriter, NumbersAreShortestAndReadBackExactly) {
    const std::pair<double, const char*> rows[] = {
        {8, "8.0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {0.30000000000000004, "0.30000000000000004"},
        {-957.5, "-957.5"},
        {1e-17, "1e-17"},
        {-0.0, "-0.0"},
    };
    for (const auto& [value, expected] : rows)
        EXPECT_EQ(written([&](JsonWriter& w) { w.number(value); }), std::string(expected) + "\n");

    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-2, 2);
    for (int i = 0; i < 1000; ++i) {
        // Exponents run from -20 to 19. The cast comes before the subtraction because random() is
        // unsigned and would wrap below zero.
        const double value = unit(random) * std::pow(10, static_cast<int>(random() % 40) - 20);
        const std::string text = written([&](JsonWriter& w) { w.number(value); });
        // Exact equality, no tolerance: the digits must lead back to the same double.
        EXPECT_EQ(nlohmann::json::parse(text).get<double>(), value) << text;
    }
}

TEST(JsonWriter, EmptyContainersStayOnOneLine) {
    EXPECT_EQ(written([](JsonWriter& w) {
                  w.beginObject();
                  w.key("a");
                  w.beginArray();
                  w.endArray();
                  w.key("b");
                  w.beginObject();
                  w.endObject();
                  w.endObject();
              }),
              "{\n  \"a\": [],\n  \"b\": {}\n}\n");
}
