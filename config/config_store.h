#pragma once
// The single owner of the configuration: loads (or imports, or builds) it at start,
// normalises and rewrites it, applies every edit, saves half a second after the
// last edit and announces each real change with tessadexConfigChanged.

#include "config/model.h"
#include "platform/platform.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessadex {

inline constexpr const char* tessadexConfigChanged = "au.morvek.tessadex.configChanged";
// Posted when saving starts failing, fails for another reason, or works again.
inline constexpr const char* tessadexSaveStateChanged = "au.morvek.tessadex.saveStateChanged";

// A two-way binding: get reads the current value, set writes through the store.
template <typename T> struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

class ConfigStore {
public:
    // Runs the start sequence: load or import, normalise, write the file.
    explicit ConfigStore(platform::Platform& platform);
    ~ConfigStore();
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // The current configuration. The reference stays valid, but the value changes
    // with every edit: copy what must be kept.
    const TessadexConfig& config() const { return config_; }
    const std::filesystem::path& folderURL() const { return folderURL_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    bool hasPendingSave() const { return pendingSave_ != nullptr; }
    // Why the last save did not reach the file; none when it did. The edits stay in
    // force meanwhile, and every later save tries again.
    const std::optional<std::string>& saveProblem() const { return saveProblem_; }

    // Observers told just before every assignment to the configuration.
    platform::ObserverToken observeWillChange(std::function<void()> observer);
    void removeWillChangeObserver(platform::ObserverToken token);

    // Applies an edit, unless the result is one the decoder would refuse to read back
    // (a limit passed): then nothing changes, the desktop beeps, and the answer says why.
    std::optional<std::string> update(const std::function<void(TessadexConfig&)>& edit);

    template <typename T> Binding<T> binding(T TessadexConfig::*path) {
        return {[this, path] { return config_.*path; },
                [this, path](const T& value) { update([&](TessadexConfig& c) { c.*path = value; }); }};
    }
    std::optional<Binding<ZoneLayout>> layoutBinding(const Uuid& id);
    std::optional<Binding<AppRule>> ruleBinding(const Uuid& id);

    std::optional<ZoneLayout> layout(const std::optional<Uuid>& id) const;
    std::optional<ZoneLayout> layout(const std::string& displayKey, bool isUltrawide) const;
    std::optional<ZoneLayout> layout(const platform::Screen& screen) const;

    // Reads the file again after a hand edit: its configuration, normalised, replaces
    // the running one. A file that cannot be read or decoded changes nothing and is
    // not written over: the next save moves it aside first. None when it worked,
    // otherwise why not.
    std::optional<std::string> reload();

    void rememberConnectedDisplays();
    void resetToDefaults();
    void saveNow();
    void scheduleSave();

    // The default configuration: six template layouts, the first the default for
    // ultrawide displays.
    static TessadexConfig defaultConfig();
    // What normalisation makes of a configuration: layouts present, dangling
    // defaults and assignments dropped, zones clamped, gap within 0 to 64.
    static TessadexConfig normalized(TessadexConfig c);

private:
    TessadexConfig loadOrCreate();
    TessadexConfig migrateFromV2();
    void ensureValid();
    void assign(TessadexConfig c);
    // Compare, check against the decoder's limits, then assign, save and notify; the
    // answer is why the configuration was refused.
    std::optional<std::string> commit(TessadexConfig c);
    // Moves an unreadable file aside; none when it did, otherwise why not.
    platform::FileError quarantine(const std::string& reason);
    platform::FileError write(); // none when the file holds the configuration now
    void setSaveProblem(platform::FileError problem);

    platform::Platform& platform_;
    TessadexConfig config_;
    std::filesystem::path folderURL_;
    std::filesystem::path fileURL_;
    platform::TaskHandle pendingSave_;
    // An unreadable file that is still in place (it could not be moved aside, or a
    // reload found it): moved aside before the next save, never written over.
    bool protectUnmovedFile_ = false;
    std::optional<std::string> saveProblem_;
    std::vector<std::pair<platform::ObserverToken, std::function<void()>>> willChange_;
    platform::ObserverToken nextObserver_ = 1;
};

} // namespace tessadex
