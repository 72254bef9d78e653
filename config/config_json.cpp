/*
 * Turns the text of a configuration into a TessadexConfig and back. Decoding first parses the text
 * into a JSON tree, then walks it with small typed readers, each handed a Path that says where its
 * value lies. A reader that meets a bad value throws a Failure, which decode catches and returns
 * as a DecodeError, so callers see neither exceptions from these checks nor a half-filled record.
 * Encoding does not build a tree but streams the fields to a JsonWriter in sorted order. The
 * refusal check joins both directions by encoding a configuration and decoding the result.
 */
#include "config/config_json.h"

#include "config/json_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace tessadex::ConfigJSON {

namespace {

using nlohmann::json;

// Thrown inside the decoder only; decode() turns it into a DecodeError.
struct Failure {
    // The finished message, with the place in the document already at its front when it comes from
    // fail().
    std::string description;
};

// Where a value lies in the document, as a reader would write it: gap,
// layouts[2].zones[0].rect, displayAssignments["name:DP-1"]. Built on the stack and
// rendered only when decoding fails, so valid files cost no strings.
struct Path {
    // Points at the caller's Path, which must outlive this one. That holds while paths are only
    // passed down the call chain, even as temporaries, but a Path must not be stored or returned
    // past its parent's life. The key is a view under the same condition.
    const Path* parent = nullptr; // none for the whole document
    std::string_view key;         // a field name, unless this is an array element
    std::optional<size_t> index;

    Path field(std::string_view name) const { return {this, name, std::nullopt}; }
    Path element(size_t i) const { return {this, {}, i}; }
    // Renders the parents first and then appends its own step. The root gives an empty string, the
    // field "layouts" gives layouts, element 2 gives layouts[2], and the field "zones" below it
    // gives layouts[2].zones.
    std::string string() const {
        if (!parent) return {};
        std::string head = parent->string();
        if (index) return head + "[" + std::to_string(*index) + "]";
        // Other keys are quoted and escaped as JSON strings inside brackets. With the library's
        // default handler, dump would throw on invalid UTF-8; the replacing handler keeps the
        // error report itself from failing.
        if (!isIdentifier(key))
            return head + "[" + json(std::string(key)).dump(-1, ' ', false, json::error_handler_t::replace) + "]";
        return head.empty() ? std::string(key) : head + "." + std::string(key);
    }

private:
    // Accepts ASCII letters, digits and underscores, with no digit in front. An empty key is no
    // identifier either, so it is shown as [""] instead of vanishing from the path.
    static bool isIdentifier(std::string_view s) {
        const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
        return !s.empty() && letter(s[0]) &&
               std::all_of(s.begin(), s.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
    }
};

// Never returns, which lets the readers use it as their last statement without a value to return.
// An empty path stands for the whole document and is named "configuration".
[[noreturn]] void fail(const Path& path, const std::string& what) {
    const std::string where = path.string();
    throw Failure{(where.empty() ? std::string("configuration") : where) + ": " + what};
}

// A key counts as present unless missing or null.
const json* find(const json& object, const char* key) {
    // The returned pointer leads into the parsed tree and is valid only as long as that tree
    // lives. Optional fields test it for null; mandatory ones go through require().
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Reports the enclosing object as the place and the key as what is missing. Because of find(),
// {"id": null} is reported as a missing "id", not as a wrong type.
const json& require(const json& object, const char* key, const Path& path) {
    const json* v = find(object, key);
    if (!v) fail(path, std::string("missing \"") + key + "\"");
    return *v;
}

const json& asObject(const json& v, const Path& path) {
    if (!v.is_object()) fail(path, "expected an object");
    return v;
}

const json& asArray(const json& v, const Path& path) {
    if (!v.is_array()) fail(path, "expected an array");
    return v;
}

// Returns a reference into the tree, so checking a string copies nothing. The limit counts bytes
// rather than characters: 8192 bytes pass and 8193 fail.
const std::string& asString(const json& v, const Path& path) {
    if (!v.is_string()) fail(path, "expected a string");
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() > Limits::stringBytes) fail(path, "longer than " + std::to_string(Limits::stringBytes) + " bytes");
    return s;
}

bool asBool(const json& v, const Path& path) {
    if (!v.is_boolean()) fail(path, "expected true or false");
    return v.get<bool>();
}

// Whole numbers are accepted as well: a gap written as 8 is read as 8.0.
double asDouble(const json& v, const Path& path) {
    if (!v.is_number()) fail(path, "expected a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(path, "number out of range");
    return d;
}

// nlohmann's integer test also matches unsigned numbers, so the unsigned case comes
// first; numbers beyond 64 bits arrive as doubles and fail the range test there.
std::int64_t asInteger(const json& v, const Path& path) {
    if (v.is_number_unsigned()) {
        // Without this test, a value above 2^63 - 1 would turn negative in the cast below.
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(path, "integer out of range");
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        // A number with a fraction or exponent part still counts when its value is whole: 3.0
        // gives 3, while 3.5 is refused. Converting a double outside the target's range is
        // undefined behaviour, so the range test has to come before the cast.
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d)) fail(path, "expected an integer");
        // Both bounds exclusive: -2^63 as a double is also where every smaller
        // integer rounds to, and 2^63 is the first double past the range.
        if (d <= -9223372036854775808.0 || d >= 9223372036854775808.0) fail(path, "integer out of range");
        return static_cast<std::int64_t>(d);
    }
    // Strings, booleans, arrays and objects end up here.
    fail(path, "expected an integer");
}

// The string check runs first, so a number in this place is reported as "expected a string" and
// only a malformed string as an invalid identifier.
Uuid asUuid(const json& v, const Path& path) {
    auto uuid = Uuid::parse(asString(v, path));
    if (!uuid) fail(path, "not a valid identifier");
    return *uuid;
}

// Reads the nested form [[x, y], [width, height]]: [[0.25, 0], [0.5, 1]] is a zone half the width
// and the full height, a quarter in from the left. Only the shape and finite numbers are checked
// here; ConfigStore::normalized clamps the values afterwards.
Rect asRect(const json& v, const Path& path) {
    auto pair = [](const json& p, const Path& where) {
        asArray(p, where);
        if (p.size() != 2) fail(where, "expected two numbers");
        return std::pair{asDouble(p[0], where.element(0)), asDouble(p[1], where.element(1))};
    };
    asArray(v, path);
    if (v.size() != 2) fail(path, "expected [[x, y], [width, height]]");
    auto [x, y] = pair(v[0], path.element(0));
    auto [w, h] = pair(v[1], path.element(1));
    return {x, y, w, h};
}

// Works for arrays and objects alike. The limit itself is allowed: with a limit of 1000, 1000
// entries pass and 1001 fail.
void checkCount(const json& v, std::size_t limit, const Path& path) {
    if (v.size() > limit) fail(path, "more than " + std::to_string(limit) + " entries");
}

std::map<std::string, std::string> asStringMap(const json& v, const Path& path) {
    asObject(v, path);
    checkCount(v, Limits::mapEntries, path);
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : v.items()) {
        // Keys come from the file just as values do, so they get the same byte limit. The error
        // names the map and not the key, which keeps an oversized key out of the message.
        if (key.size() > Limits::stringBytes)
            fail(path, "a key longer than " + std::to_string(Limits::stringBytes) + " bytes");
        map[key] = asString(value, path.field(key));
    }
    return map;
}

template <typename T, typename DecodeOne>
std::vector<T> asList(const json& v, std::size_t limit, const Path& path, DecodeOne decodeOne) {
    // Type and count are settled before the reserve below, so an oversized array is refused before
    // memory is set aside for its decoded elements.
    asArray(v, path);
    checkCount(v, limit, path);
    std::vector<T> list;
    list.reserve(v.size());
    // Each element gets its own indexed path, and the first bad element ends the whole list by
    // throwing.
    for (size_t i = 0; i < v.size(); ++i) list.push_back(decodeOne(v[i], path.element(i)));
    return list;
}

// The id and the rectangle are both mandatory. Fields with other names are ignored, here and in
// the other record decoders.
Zone decodeZone(const json& v, const Path& path) {
    asObject(v, path);
    return Zone{asUuid(require(v, "id", path), path.field("id")), asRect(require(v, "rect", path), path.field("rect"))};
}

ZoneLayout decodeLayout(const json& v, const Path& path) {
    asObject(v, path);
    ZoneLayout l;
    l.id = asUuid(require(v, "id", path), path.field("id"));
    l.name = asString(require(v, "name", path), path.field("name"));
    l.zones = asList<Zone>(require(v, "zones", path), Limits::zonesPerLayout, path.field("zones"), decodeZone);
    return l;
}

AppRule decodeRule(const json& v, const Path& path) {
    asObject(v, path);
    AppRule r;
    r.id = asUuid(require(v, "id", path), path.field("id"));
    r.bundleID = asString(require(v, "bundleID", path), path.field("bundleID"));
    r.appName = asString(require(v, "appName", path), path.field("appName"));
    r.zoneNumber = asInteger(require(v, "zoneNumber", path), path.field("zoneNumber"));
    // The one optional field of a rule: missing or null leaves the rule without a display key, but
    // a value of the wrong type still fails.
    if (const json* key = find(v, "displayKey")) r.displayKey = asString(*key, path.field("displayKey"));
    r.enabled = asBool(require(v, "enabled", path), path.field("enabled"));
    return r;
}

// Every top-level field may be missing and then keeps the default of TessadexConfig, so {} decodes
// to a default record. This differs from layouts, zones and rules, whose fields are mandatory
// apart from a rule's displayKey. A failure anywhere throws, and the partly filled record is
// dropped with it.
TessadexConfig decodeConfig(const json& root) {
    const Path top;
    asObject(root, top);
    TessadexConfig c;
    if (const json* v = find(root, "version")) c.version = asInteger(*v, top.field("version"));
    if (const json* v = find(root, "layouts")) {
        // Counts zones across all layouts. The limit per layout alone would admit 1000 layouts of
        // 1000 zones, a million in all. The sum is tested after each layout, so with 1000 zones in
        // each, the eleventh layout is the one refused, reported as layouts[10].zones.
        std::size_t zones = 0;
        c.layouts = asList<ZoneLayout>(*v, Limits::layouts, top.field("layouts"), [&](const json& l, const Path& path) {
            ZoneLayout layout = decodeLayout(l, path);
            zones += layout.zones.size();
            if (zones > Limits::zones)
                fail(path.field("zones"), "more than " + std::to_string(Limits::zones) + " zones in all layouts");
            return layout;
        });
    }
    if (const json* v = find(root, "displayAssignments"))
        c.displayAssignments = asStringMap(*v, top.field("displayAssignments"));
    if (const json* v = find(root, "knownDisplays")) c.knownDisplays = asStringMap(*v, top.field("knownDisplays"));
    if (const json* v = find(root, "defaultUltrawideLayoutID"))
        c.defaultUltrawideLayoutID = asUuid(*v, top.field("defaultUltrawideLayoutID"));
    if (const json* v = find(root, "defaultOtherLayoutID"))
        c.defaultOtherLayoutID = asUuid(*v, top.field("defaultOtherLayoutID"));
    if (const json* v = find(root, "rules"))
        c.rules = asList<AppRule>(*v, Limits::rules, top.field("rules"), decodeRule);
    if (const json* v = find(root, "gap")) c.gap = asDouble(*v, top.field("gap"));
    if (const json* v = find(root, "dragEnabled")) c.dragEnabled = asBool(*v, top.field("dragEnabled"));
    // An unknown or mistyped drag modifier is not worth losing the file over.
    if (const json* v = find(root, "dragModifier"); v && v->is_string())
        c.dragModifier = DragModifiers::fromRawValue(v->get_ref<const std::string&>()).value_or(DragModifier::shift);
    // Likewise an unknown set of shortcut keys.
    if (const json* v = find(root, "shortcutKeys"); v && v->is_string())
        c.shortcutKeys =
            ShortcutKeysChoice::fromRawValue(v->get_ref<const std::string&>()).value_or(ShortcutKeys::controlOption);
    if (const json* v = find(root, "applyRulesToNewWindows"))
        c.applyRulesToNewWindows = asBool(*v, top.field("applyRulesToNewWindows"));
    if (const json* v = find(root, "arrangeOnDisplayChange"))
        c.arrangeOnDisplayChange = asBool(*v, top.field("arrangeOnDisplayChange"));
    return c;
}

// The library's message without its "[json.exception.parse_error.101] " prefix.
std::string readable(const json::exception& e) {
    // A view into the exception's own message, so the result is copied into a string before the
    // exception goes away. A message without the bracketed prefix is passed on whole.
    const std::string_view what = e.what();
    const auto end = what.find("] ");
    return std::string(what.starts_with('[') && end != std::string_view::npos ? what.substr(end + 2) : what);
}

// Must stay the mirror image of asRect: the position pair first, then the size pair.
void writeRect(JsonWriter& w, const Rect& r) {
    w.beginArray();
    w.beginArray();
    w.number(r.x);
    w.number(r.y);
    w.endArray();
    w.beginArray();
    w.number(r.width);
    w.number(r.height);
    w.endArray();
    w.endArray();
}

void writeStringMap(JsonWriter& w, const std::map<std::string, std::string>& map) {
    w.beginObject();
    for (const auto& [key, value] : map) { // std::map iterates in sorted key order
        w.key(key);
        w.string(value);
    }
    w.endObject();
}

// The decoder requires all of these fields, so they are written even when the name or the list of
// zones is empty.
void writeLayout(JsonWriter& w, const ZoneLayout& l) {
    w.beginObject();
    w.key("id");
    w.string(l.id.string());
    w.key("name");
    w.string(l.name);
    w.key("zones");
    w.beginArray();
    for (const auto& z : l.zones) {
        w.beginObject();
        w.key("id");
        w.string(z.id.string());
        w.key("rect");
        writeRect(w, z.rect);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

// A rule without a display key leaves the field out, which decodeRule reads back as none. The
// remaining fields are mandatory there and are written unconditionally.
void writeRule(JsonWriter& w, const AppRule& r) {
    w.beginObject();
    w.key("appName");
    w.string(r.appName);
    w.key("bundleID");
    w.string(r.bundleID);
    if (r.displayKey) {
        w.key("displayKey");
        w.string(*r.displayKey);
    }
    w.key("enabled");
    w.boolean(r.enabled);
    w.key("id");
    w.string(r.id.string());
    w.key("zoneNumber");
    w.integer(r.zoneNumber);
    w.endObject();
}

} // namespace

// The size is tested before anything is parsed. Parsing and reading the tree have separate try
// blocks because only errors of the parser deserve the words "not valid JSON"; a well-formed file
// with wrong contents gets the reason and its place instead.
std::variant<TessadexConfig, DecodeError> decode(const std::string& text) {
    if (text.size() > Limits::fileBytes)
        return DecodeError{"configuration: larger than " + std::to_string(Limits::fileBytes / (1024 * 1024)) + " MiB"};
    // Nesting past the limit is refused while parsing, before it costs memory.
    const json::parser_callback_t shallow = [](int depth, json::parse_event_t event, json&) {
        // An opening bracket's depth counts the levels around it.
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        // The outermost bracket has depth 0, so 64 nested levels have depths 0 to 63 and pass; the
        // 65th arrives with depth 64 and is refused. The Failure thrown here leaves json::parse
        // and is caught below apart from the library's own exceptions.
        if (opens && depth >= Limits::nesting)
            throw Failure{"configuration: nested deeper than " + std::to_string(Limits::nesting) + " levels"};
        return true;
    };
    json root;
    try {
        root = json::parse(text, shallow);
    } catch (const Failure& f) { return DecodeError{f.description}; } catch (const json::exception& e) {
        return DecodeError{"not valid JSON: " + readable(e)};
    }
    try {
        return decodeConfig(root);
    } catch (const Failure& f) { return DecodeError{f.description}; } catch (const json::exception& e) {
        return DecodeError{readable(e)};
    }
}

// Keys are written in ascending order, the file's order.
std::string encode(const TessadexConfig& c) {
    JsonWriter w;
    w.beginObject();
    w.key("applyRulesToNewWindows");
    w.boolean(c.applyRulesToNewWindows);
    w.key("arrangeOnDisplayChange");
    w.boolean(c.arrangeOnDisplayChange);
    // An unset default is left out rather than written as null; find() would treat the two alike.
    if (c.defaultOtherLayoutID) {
        w.key("defaultOtherLayoutID");
        w.string(c.defaultOtherLayoutID->string());
    }
    if (c.defaultUltrawideLayoutID) {
        w.key("defaultUltrawideLayoutID");
        w.string(c.defaultUltrawideLayoutID->string());
    }
    w.key("displayAssignments");
    writeStringMap(w, c.displayAssignments);
    w.key("dragEnabled");
    w.boolean(c.dragEnabled);
    w.key("dragModifier");
    w.string(DragModifiers::rawValue(c.dragModifier));
    w.key("gap");
    w.number(c.gap);
    w.key("knownDisplays");
    writeStringMap(w, c.knownDisplays);
    w.key("layouts");
    w.beginArray();
    for (const auto& l : c.layouts) writeLayout(w, l);
    w.endArray();
    w.key("rules");
    w.beginArray();
    for (const auto& r : c.rules) writeRule(w, r);
    w.endArray();
    w.key("shortcutKeys");
    w.string(ShortcutKeysChoice::rawValue(c.shortcutKeys));
    w.key("version");
    // Writes the version of the format produced here, not the one held in the record, so the
    // number in the file matches the fields around it.
    w.integer(TessadexConfig::currentVersion);
    w.endObject();
    return w.finish();
}

// Costs a full encode and parse for each call. It tests only that the text is accepted, not that
// the decoded record equals the one given.
std::optional<std::string> refusal(const TessadexConfig& config) {
    // Reading back is the one test that cannot drift from the decoder's limits.
    auto decoded = decode(encode(config));
    if (auto* error = std::get_if<DecodeError>(&decoded)) return std::move(error->description);
    return std::nullopt;
}

} // namespace tessadex::ConfigJSON
