/*
 * Holds the one current configuration, loads it at construction and keeps its file up to date.
 * Edits work on a copy that passes through commit, which drops unchanged copies, refuses those the
 * decoder would reject, then tells the will-change observers, replaces the record, schedules a
 * save and posts the change notification. Saves are delayed so that a burst of edits becomes one
 * write. A file that cannot be read is moved aside, and when that fails a flag makes write() try
 * again first, so the user's file is never replaced by defaults. Bindings lead back into update()
 * and so follow the same path.
 */
#include "config/config_store.h"

#include "config/config_json.h"
#include "config/displays.h"
#include "config/layout_templates.h"
#include "config/unit_rect.h"
#include "diagnostics/debug.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tessadex {

namespace {

// In seconds, counted from the latest edit: each edit restarts the delay, so a drag that keeps
// changing the configuration is saved once it has paused for half a second.
constexpr double saveDelay = 0.5;
constexpr const char* formerSuite = "au.morvek.velto";
// Further backup names tried when "config.unreadable-<seconds>.json" is taken.
constexpr int backupAttempts = 100;

} // namespace

ConfigStore::ConfigStore(platform::Platform& platform) : platform_(platform) {
    // Without an application support folder the configuration goes below .config in the home
    // folder.
    const auto support = platform_.files.applicationSupportFolder().value_or(platform_.files.homeFolder() / ".config");
    folderURL_ = support / "Tessadex";
    fileURL_ = folderURL_ / "config.json";
    config_ = TessadexConfig();
    if (const int removed = platform_.files.removeLeftoverTemporaryFiles(fileURL_))
        Debug::log([&] { return "removed " + std::to_string(removed) + " temporary files of an interrupted save"; });
    // The loaded record may come from a file edited by hand or from older settings, so it is
    // brought within the model's rules before use. The save that follows puts defaults or imported
    // settings on disk at the first start, and rewrites an existing file in the current form.
    config_ = loadOrCreate();
    ensureValid();
    saveNow();
}

ConfigStore::~ConfigStore() {
    // The delayed save refers to this store: it must not run once the store is gone.
    if (pendingSave_) pendingSave_->cancel();
}

// Returns the token the observer was just stored under; the counter then moves on, so a removed
// observer's token is not handed out again. Observers run before the record is replaced and still
// read the old values through the store.
platform::ObserverToken ConfigStore::observeWillChange(std::function<void()> observer) {
    willChange_.emplace_back(nextObserver_, std::move(observer));
    return nextObserver_++;
}

// A token that is not in the list removes nothing, so removing twice does no harm.
void ConfigStore::removeWillChangeObserver(platform::ObserverToken token) {
    std::erase_if(willChange_, [token](const auto& entry) { return entry.first == token; });
}

// --- Loading ---------------------------------------------------------------------

TessadexConfig ConfigStore::loadOrCreate() {
    // Sources are tried in order: the program's own file, the configuration in the neighbouring
    // Velto folder, then the older preferences on top of the defaults. A broken file of its own
    // does not end the search; it is set aside and the next source is tried.
    const platform::ReadResult file = platform_.files.read(fileURL_, ConfigJSON::Limits::fileBytes);
    if (file.data) {
        auto decoded = ConfigJSON::decode(*file.data);
        if (auto* config = std::get_if<TessadexConfig>(&decoded)) return *config;
        // quarantine() returns an error when the file could not be moved, so true here means that
        // the unreadable file is still in its place and must be protected.
        protectUnmovedFile_ = quarantine(std::get<ConfigJSON::DecodeError>(decoded).description).has_value();
    } else if (platform_.files.exists(fileURL_)) {
        // There but unreadable: replacing it with defaults would lose the user's settings.
        protectUnmovedFile_ = quarantine(file.error).has_value();
    }

    // This file is only read, never moved or changed. If it is missing or does not decode, it is
    // passed over without a message to the user.
    const platform::ReadResult former =
        platform_.files.read(folderURL_.parent_path() / "Velto" / "config.json", ConfigJSON::Limits::fileBytes);
    if (former.data) {
        auto decoded = ConfigJSON::decode(*former.data);
        if (auto* config = std::get_if<TessadexConfig>(&decoded)) {
            Debug::log([] { return std::string("imported settings from Velto"); });
            return *config;
        }
    }
    return migrateFromV2();
}

// Moves an unreadable configuration file aside under a free backup name. When that is
// impossible the file stays where it is; the caller then protects it.
platform::FileError ConfigStore::quarantine(const std::string& reason) {
    // Whole seconds, so two backups within one second would share a name; the loop below then adds
    // a number. With a stamp of 1000 it tries config.unreadable-1000.json, then
    // config.unreadable-1000-1.json, and so on up to -99.
    const auto stamp = std::to_string(static_cast<long long>(std::floor(platform_.clock.now())));
    platform::FileError error;
    for (int attempt = 0; attempt < backupAttempts; ++attempt) {
        std::string name = "config.unreadable-" + stamp;
        if (attempt > 0) name.append("-").append(std::to_string(attempt));
        const auto backup = folderURL_ / name.append(".json");
        if (platform_.files.exists(backup)) continue;
        error = platform_.files.move(fileURL_, backup);
        // An empty FileError means success, here and for the function's own result.
        if (!error) {
            Debug::log([&] { return "config unreadable (" + reason + "); moved to " + backup.filename().string(); });
            return std::nullopt;
        }
        if (platform_.files.exists(backup)) continue; // taken meanwhile: try the next name
        // The name is still free, so the move failed for a reason that another name would hardly
        // cure. The error is kept for the message below.
        break;
    }
    // The error is empty here only when each name was already taken and no move was tried.
    if (!error) error = "no free backup name";
    Debug::log([&] {
        return "config unreadable (" + reason + "); could not move it aside (" + *error +
               "); it is kept and will not be written over";
    });
    return error;
}

// Starts from the defaults and overrides only what the older preferences hold. The values are
// taken as they are; the constructor's ensureValid() brings a gap outside the range back into it.
TessadexConfig ConfigStore::migrateFromV2() {
    TessadexConfig c = defaultConfig();
    const auto prefs = platform_.preferences.open(formerSuite);
    if (!prefs) return c;
    if (prefs->hasValue("gap")) c.gap = prefs->doubleFor("gap");
    if (prefs->hasValue("dragEnabled")) c.dragEnabled = prefs->boolFor("dragEnabled");
    if (auto raw = prefs->stringFor("dragModifier"))
        if (auto modifier = DragModifiers::fromRawValue(*raw)) c.dragModifier = *modifier;
    if (prefs->hasValue("presetIndex")) {
        static const char* presets[] = {"Wide Centre 25/50/25", "Wide Centre 20/60/20", "Columns 30/40/30", "Thirds"};
        // Keeps a stored index inside the table: 7 selects "Thirds" and -1 the first entry. The
        // names must match those in defaultConfig(), since the layout is looked up by name;
        // without a match the default stays.
        const long long index = std::clamp(prefs->integerFor("presetIndex"), 0LL, 3LL);
        auto found = std::find_if(c.layouts.begin(), c.layouts.end(),
                                  [&](const ZoneLayout& l) { return l.name == presets[index]; });
        if (found != c.layouts.end()) c.defaultUltrawideLayoutID = found->id;
    }
    // Has to follow the preset step, because it copies the ultrawide layout chosen there.
    if (prefs->stringFor("scope") == "allScreens") c.defaultOtherLayoutID = c.defaultUltrawideLayoutID;
    return c;
}

// --- Model rules -------------------------------------------------------------------

TessadexConfig ConfigStore::defaultConfig() {
    // A template name that is not found is skipped, and the first layout that was found becomes
    // the ultrawide default. The order of the names therefore matters.
    TessadexConfig c;
    for (const char* name : {"Wide Centre 25/50/25", "Wide Centre 20/60/20", "Columns 30/40/30", "Thirds", "Halves",
                             "Centre + Stacked Sides"})
        if (auto t = LayoutTemplates::named(name)) c.layouts.push_back(LayoutTemplates::layout(*t));
    if (!c.layouts.empty()) c.defaultUltrawideLayoutID = c.layouts.front().id;
    return c;
}

// Goes through assign() alone, so it neither schedules a save nor posts a change; the constructor
// saves right after it.
void ConfigStore::ensureValid() { assign(normalized(config_)); }

TessadexConfig ConfigStore::normalized(TessadexConfig c) {
    // Must come before the identifiers are collected, so that the references below are checked
    // against the layouts that will really be there.
    if (c.layouts.empty()) c.layouts = defaultConfig().layouts;

    std::set<Uuid> ids;
    for (const auto& l : c.layouts) ids.insert(l.id);
    const auto known = [&](const Uuid& id) { return ids.contains(id); };

    // The two defaults are repaired differently: an ultrawide default that points nowhere moves to
    // the first layout, while the other one becomes unset. One that is already unset stays so in
    // both cases.
    if (c.defaultUltrawideLayoutID && !known(*c.defaultUltrawideLayoutID))
        c.defaultUltrawideLayoutID = c.layouts.empty() ? std::nullopt : std::optional(c.layouts.front().id);
    if (c.defaultOtherLayoutID && !known(*c.defaultOtherLayoutID)) c.defaultOtherLayoutID.reset();

    // The marker for a switched-off display is recognised before the value is parsed; otherwise it
    // would have to pass as a layout identifier to be kept. Entries that name no existing layout
    // are removed, and their displays fall back to the defaults.
    std::erase_if(c.displayAssignments, [&](const auto& entry) {
        if (entry.second == TessadexConfig::off) return false;
        auto id = Uuid::parse(entry.second);
        return !id || !known(*id);
    });

    for (auto& l : c.layouts)
        for (auto& z : l.zones) z.rect = Geometry::clampNormalized(z.rect);

    // Limits the gap to 0 to 64: -3 becomes 0 and 80 becomes 64. Testing with <= also turns a
    // negative zero into a plain 0.
    if (c.gap <= 0) c.gap = 0;
    if (c.gap > 64) c.gap = 64;
    c.version = TessadexConfig::currentVersion;
    return c;
}

// --- Saving ------------------------------------------------------------------------

void ConfigStore::saveNow() {
    // This write carries the current record and so covers whatever the delayed save was waiting to
    // store.
    if (pendingSave_) pendingSave_->cancel();
    pendingSave_.reset();
    setSaveProblem(write());
}

// Writes the file; answers why not when that fails.
platform::FileError ConfigStore::write() {
    // While the flag is set, each save first tries again to move the file aside. If the user has
    // removed it meanwhile there is nothing left to protect, and the save goes ahead.
    if (protectUnmovedFile_ && platform_.files.exists(fileURL_)) {
        if (auto error = quarantine("found unreadable")) {
            Debug::log([] { return std::string("save skipped: the unreadable configuration file is kept as it is"); });
            return "the file is unreadable and could not be moved aside (" + *error +
                   "); saving is suspended so that it is not written over until it is moved, repaired or removed";
        }
    }
    // Reached only when no protected file is in the way any more, so later saves write directly.
    protectUnmovedFile_ = false;

    // Done before each write, as the folder may have been deleted while the program runs. If it
    // cannot be created, the write is not attempted and this error is the one reported.
    platform::FileError error = platform_.files.createFolder(folderURL_);
    if (!error) error = platform_.files.writeAtomically(fileURL_, ConfigJSON::encode(config_));
    if (error) Debug::log([&] { return "save failed: " + *error; });
    return error;
}

void ConfigStore::setSaveProblem(platform::FileError problem) {
    // A save that fails again for the same reason posts nothing; only a new problem, a different
    // one or a recovery does. The state is stored before the post so that observers read the new
    // one.
    if (problem == saveProblem_) return;
    saveProblem_ = std::move(problem);
    platform_.notifications.post(tessadexSaveStateChanged);
}

void ConfigStore::scheduleSave() {
    if (pendingSave_) pendingSave_->cancel();
    pendingSave_ = platform_.mainQueue.postAfter(saveDelay, [this] { saveNow(); });
}

// --- Editing -----------------------------------------------------------------------

void ConfigStore::assign(TessadexConfig c) {
    // Observers may add or remove observers: call a snapshot.
    auto observers = willChange_;
    for (auto& [token, observer] : observers) observer();
    config_ = std::move(c);
}

// Returns the reason for a refusal, or nothing when the edit was kept or changed nothing. The
// record is replaced before the notification is posted, so observers of the change read the new
// values.
std::optional<std::string> ConfigStore::commit(TessadexConfig c) {
    // An equal copy stops here: no observers, no save and no notification.
    if (c == config_) return std::nullopt;
    // Whatever path an edit came by, a configuration the decoder would refuse must
    // never be kept: the next start would set the whole file aside.
    if (auto refused = ConfigJSON::refusal(c)) {
        Debug::log([&] { return "edit refused: " + *refused; });
        platform_.workspace.beep();
        return refused;
    }
    assign(std::move(c));
    scheduleSave();
    platform_.notifications.post(tessadexConfigChanged);
    return std::nullopt;
}

std::optional<std::string> ConfigStore::update(const std::function<void(TessadexConfig&)>& edit) {
    // The edit works on a copy, so if it throws or is refused the current record stays as it was.
    TessadexConfig c = config_;
    edit(c);
    return commit(std::move(c));
}

namespace {

// A binding to the element with an identifier in one of the configuration's lists;
// once the element is gone it reads the copy taken at creation and writes nothing.
template <typename T>
std::optional<Binding<T>> elementBinding(ConfigStore& store, std::vector<T> TessadexConfig::*list, const Uuid& id) {
    const auto& items = store.config().*list;
    auto found = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
    if (found == items.end()) return std::nullopt;
    T snapshot = *found;
    // Searches by identifier on each read instead of keeping a pointer, because every accepted
    // edit replaces the lists. The store is held by reference and must outlive the binding.
    return Binding<T>{[&store, list, id, snapshot] {
                          const auto& now = store.config().*list;
                          auto it = std::find_if(now.begin(), now.end(), [&](const T& item) { return item.id == id; });
                          return it == now.end() ? snapshot : *it;
                      },
                      [&store, list, id](const T& value) {
                          // If no element has the identifier any more, the copy comes back
                          // unchanged and commit() drops it; that is how a binding to a deleted
                          // element writes nothing.
                          store.update([&](TessadexConfig& c) {
                              for (auto& item : c.*list)
                                  if (item.id == id) {
                                      item = value;
                                      break;
                                  }
                          });
                      }};
}

} // namespace

std::optional<Binding<ZoneLayout>> ConfigStore::layoutBinding(const Uuid& id) {
    return elementBinding(*this, &TessadexConfig::layouts, id);
}

std::optional<Binding<AppRule>> ConfigStore::ruleBinding(const Uuid& id) {
    return elementBinding(*this, &TessadexConfig::rules, id);
}

// --- Look-ups ----------------------------------------------------------------------

std::optional<ZoneLayout> ConfigStore::layout(const std::optional<Uuid>& id) const {
    if (!id) return std::nullopt;
    for (const auto& l : config_.layouts)
        if (l.id == *id) return l;
    return std::nullopt;
}

std::optional<ZoneLayout> ConfigStore::layout(const std::string& displayKey, bool isUltrawide) const {
    // An explicit assignment comes first: off means no layout, without falling back. If the
    // assigned identifier does not parse or names no layout, the search goes on to the default for
    // the kind of display, which may be unset as well.
    if (auto it = config_.displayAssignments.find(displayKey); it != config_.displayAssignments.end()) {
        if (it->second == TessadexConfig::off) return std::nullopt;
        if (auto found = layout(Uuid::parse(it->second))) return found;
    }
    return layout(isUltrawide ? config_.defaultUltrawideLayoutID : config_.defaultOtherLayoutID);
}

std::optional<ZoneLayout> ConfigStore::layout(const platform::Screen& screen) const {
    return layout(Displays::key(screen), Displays::isUltrawide(screen));
}

std::optional<std::string> ConfigStore::reload() {
    const platform::ReadResult file = platform_.files.read(fileURL_, ConfigJSON::Limits::fileBytes);
    if (!file.data) {
        // There but unreadable (a FIFO, a device, too large): kept, as a broken file is.
        protectUnmovedFile_ = platform_.files.exists(fileURL_);
        return file.error;
    }
    auto decoded = ConfigJSON::decode(*file.data);
    if (auto* error = std::get_if<ConfigJSON::DecodeError>(&decoded)) {
        // The file is left where it is so that it can be corrected and reloaded. The running
        // configuration stays in use, and the flag makes the next save move the file aside before
        // writing.
        protectUnmovedFile_ = true;
        return fileURL_.string() + ": " + error->description;
    }
    protectUnmovedFile_ = false;
    // Normalised before it is compared, so a file that differs only in ways the rules even out
    // causes no change. Otherwise it follows the path of any edit, including the delayed save.
    return commit(normalized(std::get<TessadexConfig>(std::move(decoded))));
}

void ConfigStore::rememberConnectedDisplays() {
    // Adds the connected displays and refreshes their names, while displays that are no longer
    // connected stay listed. When nothing is new, commit() sees an equal record and writes
    // nothing.
    TessadexConfig c = config_;
    for (const auto& screen : platform_.displays.screens())
        c.knownDisplays[Displays::key(screen)] = screen.localizedName;
    commit(std::move(c));
}

void ConfigStore::resetToDefaults() {
    TessadexConfig n = defaultConfig();
    // The remembered displays survive a reset; assignments, rules and the other settings return to
    // their defaults.
    n.knownDisplays = config_.knownDisplays;
    commit(std::move(n));
}

} // namespace tessadex
