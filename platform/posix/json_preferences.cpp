/*
 * Loads a suite's JSON file once and serves its values as typed settings. open() checks the name,
 * reads and parses the file and moves the object into a JsonDomain, so later changes to the file
 * are not seen. Each typed getter looks its key up through find() and converts by the JSON type it
 * meets, with none, zero or false for what it cannot convert.
 */
#include "platform/posix/json_preferences.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tessadex::platform {

namespace {

using nlohmann::json;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

class JsonDomain : public PreferencesDomain {
public:
    // Parentheses matter here: braces could make the JSON library wrap the object in a one-element
    // array.
    explicit JsonDomain(json values) : values_(std::move(values)) {}

    bool hasValue(const std::string& key) const override { return find(key) != nullptr; }

    double doubleFor(const std::string& key) const override {
        const json* v = find(key);
        if (!v) return 0;
        if (v->is_number()) return v->get<double>();
        if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
        if (v->is_string()) {
            // "nan" and "inf" parse, but are no setting anyone meant.
            const double d = std::strtod(v->get_ref<const std::string&>().c_str(), nullptr);
            return std::isfinite(d) ? d : 0;
        }
        return 0;
    }

    bool boolFor(const std::string& key) const override {
        const json* v = find(key);
        if (!v) return false;
        if (v->is_boolean()) return v->get<bool>();
        if (v->is_number()) return v->get<double>() != 0;
        if (v->is_string()) {
            const std::string s = lower(v->get<std::string>());
            // The text is lower case by now, so "YES" is true; other text counts by its leading
            // integer, making "2" true and "off" false.
            return s == "yes" || s == "true" || std::strtoll(s.c_str(), nullptr, 10) != 0;
        }
        return false;
    }

    long long integerFor(const std::string& key) const override {
        const json* v = find(key);
        if (!v) return 0;
        if (v->is_number_integer()) return v->get<long long>();
        if (v->is_number()) {
            const double d = v->get<double>();
            if (!std::isfinite(d)) return 0;
            // Out-of-range values saturate instead of overflowing.
            if (d >= 9.2e18) return std::numeric_limits<long long>::max();
            if (d <= -9.2e18) return std::numeric_limits<long long>::min();
            // Both bounds lie just inside the 64-bit range of about 9.223e18, so this cast cannot
            // overflow; it drops the fraction, 3.9 becoming 3.
            return static_cast<long long>(d);
        }
        if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
        if (v->is_string()) return std::strtoll(v->get_ref<const std::string&>().c_str(), nullptr, 10);
        return 0;
    }

    std::optional<std::string> stringFor(const std::string& key) const override {
        const json* v = find(key);
        if (!v) return std::nullopt;
        if (v->is_string()) return v->get<std::string>();
        if (v->is_number()) return v->dump();
        return std::nullopt;
    }

private:
    // A JSON null counts as missing. The pointer refers into values_, so it must not outlive the
    // domain.
    const json* find(const std::string& key) const {
        auto it = values_.find(key);
        if (it == values_.end() || it->is_null()) return nullptr;
        return &*it;
    }

    json values_;
};

} // namespace

std::unique_ptr<PreferencesDomain> JsonPreferencesService::open(const std::string& suite) const {
    // Reject names that could leave the configuration folder.
    if (suite.empty() || suite.find('/') != std::string::npos || suite.front() == '.') return nullptr;
    auto folder = files_.applicationSupportFolder().value_or(files_.homeFolder() / ".config");
    const ReadResult file = files_.read(folder / (suite + ".json"), settingsFileBytes);
    if (!file.data) return nullptr;
    // Malformed text gives a discarded value instead of an exception; the object check then
    // refuses it, as it does arrays and plain values.
    json values = json::parse(*file.data, nullptr, /*allow_exceptions=*/false);
    if (!values.is_object()) return nullptr;
    return std::make_unique<JsonDomain>(std::move(values));
}

} // namespace tessadex::platform
