#pragma once
// The former version's preferences on Linux: a read-only JSON object in the file
// "<suite>.json" of the configuration folder, for example
//   ~/.config/au.morvek.velto.json  →  {"gap": 12, "dragEnabled": false, "presetIndex": 3}
// Typed reads follow the usual defaults semantics: a missing key gives none, 0 or
// false; numbers, Booleans and numeric strings convert into one another.

#include "platform/files.h"
#include "platform/preferences.h"

namespace tessadex::platform {

class JsonPreferencesService : public PreferencesService {
public:
    explicit JsonPreferencesService(const FileService& files) : files_(files) {}
    std::unique_ptr<PreferencesDomain> open(const std::string& suite) const override;

private:
    const FileService& files_;
};

} // namespace tessadex::platform
