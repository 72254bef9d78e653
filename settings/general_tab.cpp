/*
 * Backs the general settings with two kinds of state. Drag, gap and shortcut options are read live
 * from the store, and their setters leave the announcement to the configuration subscription.
 * Trust, the login item and the update switches live outside the configuration, so they are cached
 * in members and announced by the code that changes them. Polling runs between appear and
 * disappear and refreshes only trust and the login item.
 */
#include "settings/general_tab.h"

#include "config/model.h"
#include "windows/windows.h"

#include <algorithm>
#include <cmath>

namespace tessadex {

namespace {
// An index into this list is what gapIndex returns and chooseGap accepts, so gapEntries must list
// the same values in the same order.
constexpr std::array<double, 6> gapPoints{0, 4, 8, 12, 16, 24};
} // namespace

std::vector<GeneralTab::GapEntry> GeneralTab::gapEntries() {
    std::vector<GapEntry> entries;
    for (const double points : gapPoints)
        entries.push_back({points, points == 0 ? "None" : std::to_string(std::lround(points)) + " pt"});
    return entries;
}

// Trust and the login state are read here so the first poll has something to compare with; the
// update switches stay false until appear reads them.
GeneralTab::GeneralTab(ConfigStore& store, Services services, std::optional<std::string> version)
    : store_(store), services_(services), version_(std::move(version)), trusted_(services.windows.isTrusted(false)),
      loginEnabled_(services.loginItem.enabled()) {
    configSubscription_ = services_.notifications.observe(tessadexConfigChanged, [this] { announce(); });
}

// The repeating task captures this, so it must be cancelled before the members go.
GeneralTab::~GeneralTab() { disappear(); }

void GeneralTab::announce() const {
    if (changed_) changed_();
}

void GeneralTab::appear() {
    autoCheck_ = services_.updates.automaticChecks();
    autoInstall_ = services_.updates.automaticDownloads();
    // A second appear without a disappear keeps the running task instead of starting another and
    // losing the first handle.
    if (!poll_) poll_ = services_.mainQueue.repeatEvery(pollInterval, [this] { poll(); });
    announce();
}

void GeneralTab::disappear() {
    if (poll_) poll_->cancel();
    // Clearing the handle makes polling() false and lets appear start again; it also makes
    // repeated calls harmless.
    poll_ = nullptr;
}

void GeneralTab::poll() {
    const bool trusted = services_.windows.isTrusted(false);
    const bool loginEnabled = services_.loginItem.enabled();
    // Without a difference nothing is announced, so an idle tab isn't redrawn at every poll.
    if (trusted == trusted_ && loginEnabled == loginEnabled_) return;
    trusted_ = trusted;
    loginEnabled_ = loginEnabled;
    announce();
}

std::string GeneralTab::permissionDetail() const {
    const std::string detail = services_.permission.paneName();
    return trusted_ ? detail : detail + ". " + std::string(Label::untrustedHint);
}

void GeneralTab::setDragEnabled(bool on) { store_.binding(&TessadexConfig::dragEnabled).set(on); }

std::vector<std::string> GeneralTab::dragModifierTitles() {
    std::vector<std::string> titles;
    for (const auto modifier : DragModifiers::allCases) titles.emplace_back(DragModifiers::title(modifier));
    return titles;
}

std::vector<std::string> GeneralTab::shortcutKeysTitles() {
    std::vector<std::string> titles;
    for (const auto keys : ShortcutKeysChoice::allCases) titles.emplace_back(ShortcutKeysChoice::title(keys));
    return titles;
}

std::size_t GeneralTab::shortcutKeysIndex() const {
    const auto& cases = ShortcutKeysChoice::allCases;
    // A value missing from the list gives the list's size, an index that chooseShortcutKeys
    // ignores.
    return static_cast<std::size_t>(std::find(cases.begin(), cases.end(), store_.config().shortcutKeys) -
                                    cases.begin());
}

void GeneralTab::chooseShortcutKeys(std::size_t index) {
    if (index < ShortcutKeysChoice::allCases.size())
        store_.binding(&TessadexConfig::shortcutKeys).set(ShortcutKeysChoice::allCases[index]);
}

std::string GeneralTab::shortcutKeysText(const Shortcut& shortcut) const {
    return std::string(ShortcutKeysChoice::title(store_.config().shortcutKeys)) + "+" + std::string(shortcut.keys);
}

std::size_t GeneralTab::dragModifierIndex() const {
    const auto& cases = DragModifiers::allCases;
    return static_cast<std::size_t>(std::find(cases.begin(), cases.end(), store_.config().dragModifier) -
                                    cases.begin());
}

void GeneralTab::chooseDragModifier(std::size_t index) {
    if (index < DragModifiers::allCases.size())
        store_.binding(&TessadexConfig::dragModifier).set(DragModifiers::allCases[index]);
}

std::optional<std::size_t> GeneralTab::gapIndex() const {
    // Compared exactly: a stored 12 gives index 3, while a stored 10 gives none.
    const auto found = std::find(gapPoints.begin(), gapPoints.end(), store_.config().gap);
    if (found == gapPoints.end()) return std::nullopt;
    return static_cast<std::size_t>(found - gapPoints.begin());
}

void GeneralTab::chooseGap(std::size_t index) {
    if (index < gapPoints.size()) store_.binding(&TessadexConfig::gap).set(gapPoints[index]);
}

void GeneralTab::setAutoCheck(bool on) {
    // autoInstallEnabled follows this member, so the announcement also refreshes whether the
    // install switch can be used.
    autoCheck_ = on;
    services_.updates.setAutomaticChecks(on);
    announce();
}

void GeneralTab::setAutoInstall(bool on) {
    autoInstall_ = on;
    services_.updates.setAutomaticDownloads(on);
    announce();
}

void GeneralTab::checkNow() { services_.updates.checkNow(); }

void GeneralTab::setLoginEnabled(bool on) {
    auto& loginItem = services_.loginItem;
    // Either direction returns an error text on failure. The message stays until the next attempt,
    // since the poll doesn't touch it.
    const auto error = on ? loginItem.registerItem() : loginItem.unregisterItem();
    // Said for this desktop: the entry is a file in the user's autostart folder.
    if (error)
        loginError_ = "Couldn't change: " + *error + ". Check that " + loginItem.location().parent_path().string() +
                      " can be written and try again.";
    else
        loginError_ = std::nullopt;
    // Storing the fresh answer also keeps the next poll from announcing the same change again.
    loginEnabled_ = loginItem.enabled();
    announce();
}

void GeneralTab::showConfigFile() {
    // The file shown holds an edit whose delayed save is still pending.
    store_.saveNow();
    // The folder is opened only when the file manager reports that it couldn't show the file.
    if (!services_.fileManager.showItems({store_.fileURL()})) services_.workspace.open(store_.folderURL().string());
}

std::string GeneralTab::versionText() const {
    // A missing version and an empty one both read "Tessadex dev".
    return "Tessadex " + (version_ && !version_->empty() ? *version_ : std::string("dev"));
}

void GeneralTab::answerReset(bool confirmed) {
    // Closed before the reset, so a redraw caused by the reset no longer finds the question open.
    // The announcement at the end is needed for a cancelled question, which changes no
    // configuration.
    confirmReset_ = false;
    if (confirmed) store_.resetToDefaults();
    announce();
}

} // namespace tessadex
