#pragma once
// Read-only preferences of another program (a defaults domain), as typed look-ups
// that answer none, 0 or false for a missing key.

#include <memory>
#include <optional>
#include <string>

namespace tessadex::platform {

class PreferencesDomain {
public:
    virtual ~PreferencesDomain() = default;
    virtual bool hasValue(const std::string& key) const = 0;
    virtual double doubleFor(const std::string& key) const = 0;
    virtual bool boolFor(const std::string& key) const = 0;
    virtual long long integerFor(const std::string& key) const = 0;
    virtual std::optional<std::string> stringFor(const std::string& key) const = 0;
};

class PreferencesService {
public:
    virtual ~PreferencesService() = default;
    // None when the domain cannot be opened.
    virtual std::unique_ptr<PreferencesDomain> open(const std::string& suite) const = 0;
};

} // namespace tessadex::platform
