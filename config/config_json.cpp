#include "config/config_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tessadex::ConfigJSON {

namespace {

using nlohmann::json;

// Thrown inside the decoder only; decode() turns it into a DecodeError.
struct Failure {
    std::string description;
};

[[noreturn]] void fail(const std::string& path, const std::string& what) { throw Failure{path + ": " + what}; }

// A key counts as present unless missing or null.
const json* find(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const json& require(const json& object, const char* key, const std::string& path) {
    const json* v = find(object, key);
    if (!v) fail(path, std::string("missing \"") + key + "\"");
    return *v;
}

const json& asObject(const json& v, const std::string& path) {
    if (!v.is_object()) fail(path, "expected an object");
    return v;
}

const json& asArray(const json& v, const std::string& path) {
    if (!v.is_array()) fail(path, "expected an array");
    return v;
}

std::string asString(const json& v, const std::string& path) {
    if (!v.is_string()) fail(path, "expected a string");
    return v.get<std::string>();
}

bool asBool(const json& v, const std::string& path) {
    if (!v.is_boolean()) fail(path, "expected true or false");
    return v.get<bool>();
}

double asDouble(const json& v, const std::string& path) {
    if (!v.is_number()) fail(path, "expected a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(path, "number out of range");
    return d;
}

std::int64_t asInteger(const json& v, const std::string& path) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(path, "integer out of range");
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 is the first double past the int64 range.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        fail(path, "expected an integer");
    }
    fail(path, "expected an integer");
}

Uuid asUuid(const json& v, const std::string& path) {
    auto uuid = Uuid::parse(asString(v, path));
    if (!uuid) fail(path, "not a valid identifier");
    return *uuid;
}

Rect asRect(const json& v, const std::string& path) {
    auto pair = [&](const json& p, const std::string& where) {
        asArray(p, where);
        if (p.size() != 2) fail(where, "expected two numbers");
        return std::pair{asDouble(p[0], where + "[0]"), asDouble(p[1], where + "[1]")};
    };
    asArray(v, path);
    if (v.size() != 2) fail(path, "expected [[x, y], [width, height]]");
    auto [x, y] = pair(v[0], path + "[0]");
    auto [w, h] = pair(v[1], path + "[1]");
    return {x, y, w, h};
}

std::map<std::string, std::string> asStringMap(const json& v, const std::string& path) {
    asObject(v, path);
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : v.items()) map[key] = asString(value, path + "." + key);
    return map;
}

Zone decodeZone(const json& v, const std::string& path) {
    asObject(v, path);
    Zone z;
    z.id = asUuid(require(v, "id", path), path + ".id");
    z.rect = asRect(require(v, "rect", path), path + ".rect");
    return z;
}

ZoneLayout decodeLayout(const json& v, const std::string& path) {
    asObject(v, path);
    ZoneLayout l;
    l.id = asUuid(require(v, "id", path), path + ".id");
    l.name = asString(require(v, "name", path), path + ".name");
    const json& zones = asArray(require(v, "zones", path), path + ".zones");
    for (size_t i = 0; i < zones.size(); ++i) l.zones.push_back(decodeZone(zones[i], path + ".zones[" + std::to_string(i) + "]"));
    return l;
}

AppRule decodeRule(const json& v, const std::string& path) {
    asObject(v, path);
    AppRule r;
    r.id = asUuid(require(v, "id", path), path + ".id");
    r.bundleID = asString(require(v, "bundleID", path), path + ".bundleID");
    r.appName = asString(require(v, "appName", path), path + ".appName");
    r.zoneNumber = asInteger(require(v, "zoneNumber", path), path + ".zoneNumber");
    if (const json* key = find(v, "displayKey")) r.displayKey = asString(*key, path + ".displayKey");
    r.enabled = asBool(require(v, "enabled", path), path + ".enabled");
    return r;
}

TessadexConfig decodeConfig(const json& root) {
    asObject(root, "configuration");
    TessadexConfig c;
    if (const json* v = find(root, "version")) c.version = asInteger(*v, "version");
    if (const json* v = find(root, "layouts")) {
        asArray(*v, "layouts");
        for (size_t i = 0; i < v->size(); ++i) c.layouts.push_back(decodeLayout((*v)[i], "layouts[" + std::to_string(i) + "]"));
    }
    if (const json* v = find(root, "displayAssignments")) c.displayAssignments = asStringMap(*v, "displayAssignments");
    if (const json* v = find(root, "knownDisplays")) c.knownDisplays = asStringMap(*v, "knownDisplays");
    if (const json* v = find(root, "defaultUltrawideLayoutID"))
        c.defaultUltrawideLayoutID = asUuid(*v, "defaultUltrawideLayoutID");
    if (const json* v = find(root, "defaultOtherLayoutID")) c.defaultOtherLayoutID = asUuid(*v, "defaultOtherLayoutID");
    if (const json* v = find(root, "rules")) {
        asArray(*v, "rules");
        for (size_t i = 0; i < v->size(); ++i) c.rules.push_back(decodeRule((*v)[i], "rules[" + std::to_string(i) + "]"));
    }
    if (const json* v = find(root, "gap")) c.gap = asDouble(*v, "gap");
    if (const json* v = find(root, "dragEnabled")) c.dragEnabled = asBool(*v, "dragEnabled");
    // An unknown or mistyped drag modifier is not worth losing the file over.
    if (const json* v = find(root, "dragModifier"); v && v->is_string())
        c.dragModifier = DragModifiers::fromRawValue(v->get<std::string>()).value_or(DragModifier::shift);
    if (const json* v = find(root, "applyRulesToNewWindows")) c.applyRulesToNewWindows = asBool(*v, "applyRulesToNewWindows");
    if (const json* v = find(root, "arrangeOnDisplayChange")) c.arrangeOnDisplayChange = asBool(*v, "arrangeOnDisplayChange");
    return c;
}

json encodeRect(const Rect& r) { return json::array({json::array({r.x, r.y}), json::array({r.width, r.height})}); }

} // namespace

std::variant<TessadexConfig, DecodeError> decode(const std::string& text) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        return DecodeError{std::string("not valid JSON: ") + e.what()};
    }
    try {
        return decodeConfig(root);
    } catch (const Failure& f) {
        return DecodeError{f.description};
    } catch (const json::exception& e) {
        return DecodeError{e.what()};
    }
}

std::string encode(const TessadexConfig& c) {
    json layouts = json::array();
    for (const auto& l : c.layouts) {
        json zones = json::array();
        for (const auto& z : l.zones) zones.push_back({{"id", z.id.string()}, {"rect", encodeRect(z.rect)}});
        layouts.push_back({{"id", l.id.string()}, {"name", l.name}, {"zones", std::move(zones)}});
    }
    json rules = json::array();
    for (const auto& r : c.rules) {
        json rule = {{"id", r.id.string()},       {"bundleID", r.bundleID}, {"appName", r.appName},
                     {"zoneNumber", r.zoneNumber}, {"enabled", r.enabled}};
        if (r.displayKey) rule["displayKey"] = *r.displayKey;
        rules.push_back(std::move(rule));
    }
    // json objects keep their keys sorted, which is the file's key order.
    json root = {{"version", TessadexConfig::currentVersion},
                 {"layouts", std::move(layouts)},
                 {"displayAssignments", c.displayAssignments},
                 {"knownDisplays", c.knownDisplays},
                 {"rules", std::move(rules)},
                 {"gap", c.gap},
                 {"dragEnabled", c.dragEnabled},
                 {"dragModifier", std::string(DragModifiers::rawValue(c.dragModifier))},
                 {"applyRulesToNewWindows", c.applyRulesToNewWindows},
                 {"arrangeOnDisplayChange", c.arrangeOnDisplayChange}};
    if (c.defaultUltrawideLayoutID) root["defaultUltrawideLayoutID"] = c.defaultUltrawideLayoutID->string();
    if (c.defaultOtherLayoutID) root["defaultOtherLayoutID"] = c.defaultOtherLayoutID->string();
    // Names come from other programs and may hold invalid UTF-8: replace, never throw.
    return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace tessadex::ConfigJSON
