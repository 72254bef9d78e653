/*
 * Keeps each wanted hotkey as a shortcut named after the key sequence the active layout gives it.
 * Registration goes through add, which sends the agent one command per shortcut; the agent's
 * report comes back through handle to ready, which sets the keys over D-Bus, and settle takes the
 * outcome. Shortcuts asked for together share a Batch, which finish answers once, when the last of
 * them is settled or refused at the deadline. A switch of layouts sends the combinations that need
 * it through add again. wanted_ keeps refused combinations too, so a key refused on one layout is
 * tried again after a switch.
 */
#include "platform/wayland/kwin_hotkeys.h"

#include "platform/qt/diagnostics.h"

#include <QChar>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QKeySequence>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <utility>

namespace tessadex::wayland {

// A key sequence as KDE's shortcut service passes it on the bus: (ai), four keys,
// each a Qt key with its modifiers, 0 for none.
struct BusKeySequence {
    QList<int> keys;
};

} // namespace tessadex::wayland

// The macro specializes a template of Qt's, so it must stand at global scope: the namespace is
// closed before it and opened again after.
Q_DECLARE_METATYPE(tessadex::wayland::BusKeySequence)

namespace tessadex::wayland {

// The begin and end of the structure make the parentheses of (ai). Without them the list would go
// out as a bare ai, another type on the bus.
QDBusArgument& operator<<(QDBusArgument& argument, const BusKeySequence& sequence) {
    argument.beginStructure();
    argument << sequence.keys;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusKeySequence& sequence) {
    argument.beginStructure();
    argument >> sequence.keys;
    argument.endStructure();
    return argument;
}

namespace {

const QString shortcutService = QStringLiteral("org.kde.kglobalaccel");
const QString keyboardService = QStringLiteral("org.kde.keyboard");
// KWin's component in KDE's shortcut service, which holds its scripts' shortcuts.
const QString kwinComponent = QStringLiteral("kwin");
// Shortcuts of Tessadex are named so, then their keys.
constexpr const char* namePrefix = "Tessadex ";
// KDE's shortcut service: set these keys even where its settings hold others
// (NoAutoloading), and the shortcut is in use (SetPresent).
constexpr uint setPresent = 2, noAutoloading = 4;
// The agent answers at once; this bounds a lost answer.
constexpr double readyWait = 5.0;
// Bounds the blocking getLayout call, during which the calling thread can do nothing else.
constexpr int layoutCallTimeoutMs = 2000;

// A Qt key for a key symbol, as KWin makes it: a character's upper case, or Return.
std::optional<int> qtKey(xkb_keysym_t keysym) {
    // Return converts to the control character 0x0D, which the range below refuses, so it is
    // picked out first.
    if (keysym == XKB_KEY_Return) return Qt::Key_Return;
    const std::uint32_t character = xkb_keysym_to_utf32(keysym);
    // Symbols with no character, such as the arrow keys, convert to 0 and are refused with the
    // control characters. Above 0xFFFF a character does not fit in one QChar.
    if (character < 0x20 || character > 0xFFFF) return std::nullopt;
    // Qt's letter keys have the code of the capital: w (0x77) becomes W (0x57), while ! (0x21)
    // stays as it is.
    return QChar(static_cast<char16_t>(character)).toUpper().unicode();
}

// Looks through every key at level 0 before any at level 1, so a key that gives the symbol
// unshifted wins over one that needs Shift. A key with several symbols at a level does not match.
std::optional<xkb_keycode_t> keycodeOf(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_keysym_t keysym) {
    for (xkb_level_index_t level : {0u, 1u})
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
            const xkb_keysym_t* symbols = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &symbols) == 1 && symbols[0] == keysym)
                return key;
        }
    return std::nullopt;
}

// One modifier as the platform, xkbcommon and Qt each name it, so a single loop can translate
// between them.
struct ModifierMapping {
    platform::Modifier modifier;
    const char* xkbName;
    Qt::KeyboardModifier qt;
};
constexpr std::array<ModifierMapping, 4> modifierMappings{{
    {platform::Modifier::ctrl, XKB_MOD_NAME_CTRL, Qt::ControlModifier},
    {platform::Modifier::alt, XKB_MOD_NAME_ALT, Qt::AltModifier},
    {platform::Modifier::shift, XKB_MOD_NAME_SHIFT, Qt::ShiftModifier},
    {platform::Modifier::super, XKB_MOD_NAME_LOGO, Qt::MetaModifier},
}};

// The service takes an action as four strings: the unique names of component and action, then the
// texts shown for them. The shortcut's name serves as both of its own.
QStringList actionId(const std::string& name) {
    const QString text = QString::fromStdString(name);
    return {kwinComponent, text, QStringLiteral("KWin"), text};
}

// Pads the sequence with zeros to the four entries used on the bus, so setKeys can compare whole
// lists. "Ctrl+Alt+!" becomes 0x0C000021, 0, 0, 0: Ctrl 0x04000000, Alt 0x08000000 and the
// character 0x21.
QList<int> combined(const std::string& keys) {
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText);
    QList<int> four{0, 0, 0, 0};
    for (int i = 0; i < sequence.count() && i < 4; ++i) four[i] = sequence[static_cast<uint>(i)].toCombined();
    return four;
}

} // namespace

// Finds the key that gives the symbol, then plays a press of it with the wanted modifiers held and
// reads what comes out. On a US layout Ctrl+Alt+Shift+1 finds the 1 key, which with Shift gives !;
// Shift is consumed and the result is "Ctrl+Alt+!".
std::optional<std::string> kwinKeySequence(xkb_keymap* keymap, xkb_layout_index_t layout, const platform::HotKey& key) {
    const auto keycode = keycodeOf(keymap, layout, key.keysym);
    if (!keycode) return std::nullopt;
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap), xkb_state_unref);
    if (!state) return std::nullopt;
    xkb_mod_mask_t held = 0;
    for (const auto& m : modifierMappings) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, m.xkbName);
        // A modifier the keymap lacks cannot be held in the state, but the loop further down still
        // writes it into the sequence.
        if (key.modifiers.has(m.modifier) && index != XKB_MOD_INVALID) held |= 1u << index;
    }
    // The mask goes in as modifiers pressed down and the layout as the locked one. Without this
    // the state would read the first layout with nothing held.
    xkb_state_update_mask(state.get(), held, 0, 0, 0, 0, layout);
    // A key that gives no symbol or several under these modifiers yields NoSymbol, which qtKey
    // refuses.
    const auto qt = qtKey(xkb_state_key_get_one_sym(state.get(), *keycode));
    if (!qt) return std::nullopt;
    // The modifiers the key used up in giving its symbol are not part of the
    // shortcut, except a Shift that gave a letter (Shift+W stays Shift+W).
    Qt::KeyboardModifiers modifiers, consumed;
    for (const auto& m : modifierMappings) {
        if (!key.modifiers.has(m.modifier)) continue;
        modifiers |= m.qt;
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, m.xkbName);
        if (index != XKB_MOD_INVALID &&
            xkb_state_mod_index_is_consumed2(state.get(), *keycode, index, XKB_CONSUMED_MODE_GTK) == 1)
            consumed |= m.qt;
    }
    // Holds only when Shift alone was consumed. If another modifier was consumed with it, both are
    // left out, even for a letter.
    if (consumed == Qt::ShiftModifier && QChar(static_cast<char16_t>(*qt)).isLetter()) consumed = {};
    const QKeySequence sequence(QKeyCombination(modifiers & ~consumed, static_cast<Qt::Key>(*qt)));
    return sequence.toString(QKeySequence::PortableText).toStdString();
}

struct KWinHotKeys::Layout {
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap;
    xkb_layout_index_t index;
};

// One call of add, shared by the shortcuts it is still waiting for; each lets go of it in settle.
// waiting is the number of entries in shortcuts_ that point here once add has sent its commands,
// and reaching zero is what brings on finish.
struct KWinHotKeys::Batch {
    std::vector<std::uint32_t> ids; // in the order given
    std::vector<std::uint32_t> taken;
    std::size_t waiting = 0;
    std::function<void(std::vector<std::uint32_t>)> answered;
    platform::TaskHandle late;
};

KWinHotKeys::KWinHotKeys(QDBusConnection bus, platform::MainQueue& queue, Deadline deadline,
                         std::function<void(std::string)> send)
    : bus_(std::move(bus)), queue_(queue), deadline_(std::move(deadline)), send_(std::move(send)),
      xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // Qt can put these types on the bus and read them back only once they are registered, so this
    // comes before any call of setKeys.
    qDBusRegisterMetaType<BusKeySequence>();
    qDBusRegisterMetaType<QList<BusKeySequence>>();
    // KWin signals a switch of layouts, and a new list of them, from org.kde.keyboard;
    // the bus calls the timer's start(), and its timeout re-registers.
    layoutSwitched_.setSingleShot(true);
    // A signal that comes while the timer is pending restarts it, so a burst leads to one
    // followLayout, run from the event loop.
    layoutSwitched_.setInterval(0);
    QObject::connect(&layoutSwitched_, &QTimer::timeout, [this] { followLayout(); });
    for (const char* signal : {"layoutChanged", "layoutListChanged"})
        bus_.connect(keyboardService, QStringLiteral("/Layouts"), QStringLiteral("org.kde.KeyboardLayouts"),
                     QString::fromLatin1(signal), &layoutSwitched_, SLOT(start()));
}

KWinHotKeys::~KWinHotKeys() {
    // KDE keeps shortcuts by name after the program ends, so the keys held are given back here. No
    // reply is awaited.
    for (auto& [name, shortcut] : shortcuts_)
        if (shortcut.active) setKeys(name, {}, nullptr);
    xkb_context_unref(xkb_);
}

platform::Subscription KWinHotKeys::installHandler(std::function<void(std::uint32_t)> handler) {
    return handlers_.add(std::move(handler));
}

// Reads the settings afresh at each call, so no layout is kept that could go stale. Without a
// context or a keymap there is no result, and callers then treat each combination as one the
// layout cannot give.
std::optional<KWinHotKeys::Layout> KWinHotKeys::activeLayout() const {
    if (!xkb_) return std::nullopt;
    // KWin's keyboard settings: the layouts in use when "Use" is on, else xkbcommon's
    // defaults, as KWin takes them.
    const QSettings settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/kxkbrc"),
                             QSettings::IniFormat);
    std::string layouts, variants, model, options;
    if (settings.value(QStringLiteral("Layout/Use")).toString() == QLatin1String("true")) {
        // QSettings splits a value at its commas into a list, while xkbcommon wants one string
        // such as "us,de", so the parts are joined again.
        layouts = settings.value(QStringLiteral("Layout/LayoutList")).toStringList().join(u',').toStdString();
        variants = settings.value(QStringLiteral("Layout/VariantList")).toStringList().join(u',').toStdString();
        model = settings.value(QStringLiteral("Layout/Model")).toString().toStdString();
        options = settings.value(QStringLiteral("Layout/Options")).toStringList().join(u',').toStdString();
    }
    // Null lets xkbcommon put in its own default. The pointers lead into the strings above, which
    // must live until the keymap is made.
    const auto given = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    const xkb_rule_names names{nullptr, given(model), given(layouts), given(variants), given(options)};
    Layout layout{{xkb_keymap_new_from_names(xkb_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref}, 0};
    if (!layout.keymap) return std::nullopt;
    // KWin serves the layout in use only where there is a choice of several.
    if (bus_.interface()->isServiceRegistered(keyboardService).value()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(keyboardService, QStringLiteral("/Layouts"),
                                           QStringLiteral("org.kde.KeyboardLayouts"), QStringLiteral("getLayout"));
        const QDBusReply<uint> index = bus_.call(call, QDBus::Block, layoutCallTimeoutMs);
        // A failed call, a timeout or an index outside the keymap leaves the first layout chosen:
        // with two layouts 0 and 1 are taken, 2 is not.
        if (index.isValid() && index.value() < xkb_keymap_num_layouts(layout.keymap.get()))
            layout.index = index.value();
    }
    return layout;
}

void KWinHotKeys::registerHotKeys(const std::vector<platform::HotKeyRegistration>& wanted,
                                  std::function<void(std::vector<std::uint32_t>)> answered) {
    // Must come before add: settle gives back a granted key whose id is not in wanted_. An id
    // registered again takes its new combination.
    for (const auto& registration : wanted) wanted_[registration.id] = registration.key;
    add(wanted, std::move(answered));
}

void KWinHotKeys::followLayout() {
    const auto layout = activeLayout();
    std::vector<platform::HotKeyRegistration> rewritten;
    for (const auto& [id, key] : wanted_) {
        // No writing on this layout counts as a change: the old key is given up and add answers
        // the combination as taken, but it stays in wanted_ for the next switch.
        const auto keys = layout ? kwinKeySequence(layout->keymap.get(), layout->index, key) : std::nullopt;
        const auto held = std::find_if(shortcuts_.begin(), shortcuts_.end(),
                                       [id](const auto& entry) { return entry.second.id == id; });
        // One being registered is left to its answer.
        if (held != shortcuts_.end() && (held->second.batch || (keys && held->second.keys == *keys))) continue;
        // All old writings are given up in this loop, before add runs, so a name one combination
        // frees can go to another in the same switch.
        if (held != shortcuts_.end()) {
            if (held->second.active) setKeys(held->first, {}, nullptr);
            shortcuts_.erase(held);
        }
        rewritten.push_back({key, id});
    }
    if (rewritten.empty()) return;
    add(rewritten, [](std::vector<std::uint32_t> taken) {
        if (!taken.empty())
            qCDebug(tessadexDiagnostics, "%zu shortcuts are in use elsewhere after a switch of keyboard layouts",
                    taken.size());
    });
}

void KWinHotKeys::add(const std::vector<platform::HotKeyRegistration>& wanted,
                      std::function<void(std::vector<std::uint32_t>)> answered) {
    auto batch = std::make_shared<Batch>();
    batch->answered = std::move(answered);
    // Counted down in finish, which must run once for every batch, or whenAnswered would wait for
    // good.
    ++unanswered_;
    const auto layout = activeLayout();
    for (const auto& registration : wanted) {
        batch->ids.push_back(registration.id);
        const auto keys =
            layout ? kwinKeySequence(layout->keymap.get(), layout->index, registration.key) : std::nullopt;
        // A key the layout does not give counts as taken: it cannot be had.
        if (!keys) {
            batch->taken.push_back(registration.id);
            continue;
        }
        const std::string name = namePrefix + *keys;
        if (const auto found = shortcuts_.find(name); found != shortcuts_.end() && found->second.batch) {
            // Asked for twice before KWin answered: the second ask is answered as taken.
            batch->taken.push_back(registration.id);
            continue;
        }
        // The entry must exist before the command goes out, since ready ignores a name that has no
        // batch. A settled entry under the same name is replaced.
        shortcuts_[name] = Shortcut{registration.id, *keys, false, batch};
        ++batch->waiting;
        send_(shortcutCommand(name, *keys));
    }
    // Nothing was sent, because the list was empty or each combination was refused, so no settle
    // will come to finish the batch.
    if (batch->waiting == 0) return finish(batch);
    // The batch holds this task's handle, so the task holds the batch weakly; a strong pointer
    // would keep both alive in a circle.
    batch->late = deadline_(readyWait, [this, weak = std::weak_ptr<Batch>(batch)] {
        const auto late = weak.lock();
        if (!late) return;
        qCDebug(tessadexDiagnostics, "the KWin agent did not answer every shortcut registration in time");
        // The names are copied out first because settle erases entries from the map being walked.
        std::vector<std::string> unanswered;
        for (const auto& [name, shortcut] : shortcuts_)
            if (shortcut.batch == late) unanswered.push_back(name);
        for (const auto& name : unanswered) settle(name, false);
    });
}

void KWinHotKeys::unregisterHotKey(std::uint32_t id) {
    // If the shortcut is still being registered, this is all that happens here: settle finds the
    // id gone and gives back a key that is granted.
    wanted_.erase(id);
    const auto found = std::find_if(shortcuts_.begin(), shortcuts_.end(),
                                    [id](const auto& entry) { return entry.second.id == id && !entry.second.batch; });
    if (found == shortcuts_.end()) return;
    // Its key goes back to KDE's shortcut service for whoever wants it; the agent
    // keeps the name, whose presses no longer count.
    if (found->second.active) setKeys(found->first, {}, nullptr);
    shortcuts_.erase(found);
}

void KWinHotKeys::handle(const AgentMessage& message) {
    if (const auto* ready = std::get_if<ShortcutReady>(&message)) return this->ready(*ready);
    if (const auto* pressed = std::get_if<ShortcutPressed>(&message)) {
        const auto found = shortcuts_.find(pressed->name);
        // Posted, so handlers run from the main queue and not inside the agent's report. A name
        // given up or not yet granted has no active entry, and its press is dropped.
        if (found != shortcuts_.end() && found->second.active) handlers_.post(queue_, found->second.id);
    }
}

void KWinHotKeys::ready(const ShortcutReady& ready) {
    const auto found = shortcuts_.find(ready.name);
    // Only a registration still waiting goes on; a repeated report for a settled name changes
    // nothing.
    if (found == shortcuts_.end() || !found->second.batch) return;
    if (!ready.registered) return settle(ready.name, false);
    // Whatever KDE's settings held for the name, the key wanted now; what it grants
    // is the answer.
    setKeys(ready.name, found->second.keys, [this, name = ready.name](bool granted) { settle(name, granted); });
}

// Empty keys send an empty list, which releases the key. A caller that passes granted must also
// pass keys, because the reply is compared with the first sequence sent.
void KWinHotKeys::setKeys(const std::string& name, const std::string& keys, std::function<void(bool)> granted) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(shortcutService, QStringLiteral("/kglobalaccel"),
                                       QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("setShortcutKeys"));
    QList<BusKeySequence> wanted;
    if (!keys.empty()) wanted.push_back({combined(keys)});
    call << actionId(name) << QVariant::fromValue(wanted) << (setPresent | noAutoloading);
    if (!granted) {
        bus_.send(call);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished,
        [watcher, want = wanted.front().keys, granted = std::move(granted)] {
            // The watcher has no parent and is inside its own signal, so it is deleted later from
            // the event loop.
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            bool holds = false;
            // An error, or a reply of another shape, counts as not granted.
            if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("a(ai)")) {
                const auto given = qdbus_cast<QList<BusKeySequence>>(reply.arguments().front());
                holds =
                    std::any_of(given.begin(), given.end(), [&](const BusKeySequence& s) { return s.keys == want; });
            }
            granted(holds);
        });
}

// Each registration ends here, granted or not. Granted and still wanted makes it active; refused
// and still wanted reports it as taken; one given up meanwhile is dropped without being reported.
void KWinHotKeys::settle(const std::string& name, bool granted) {
    const auto found = shortcuts_.find(name);
    if (found == shortcuts_.end() || !found->second.batch) return;
    // Taking the batch out of the entry marks it as settled, so a second call for the name returns
    // above and waiting is not lowered twice.
    const auto batch = std::exchange(found->second.batch, nullptr);
    const bool wanted = wanted_.contains(found->second.id);
    if (granted && wanted) {
        found->second.active = true;
    } else {
        // Given up while KWin was asked: its key goes straight back.
        if (granted) setKeys(name, {}, nullptr);
        if (!granted && wanted) batch->taken.push_back(found->second.id);
        shortcuts_.erase(found);
    }
    if (--batch->waiting == 0) finish(batch);
}

void KWinHotKeys::finish(const std::shared_ptr<Batch>& batch) {
    if (batch->late) batch->late->cancel();
    // In the order given.
    std::vector<std::uint32_t> taken;
    // Refusals gather in the order they happen: for ids 7, 3, 9 with 9 refused before 7, the
    // answer is 7, 9.
    for (const std::uint32_t id : batch->ids)
        if (std::find(batch->taken.begin(), batch->taken.end(), id) != batch->taken.end()) taken.push_back(id);
    // Posted even when everything was refused at once, so the caller's function does not run
    // inside registerHotKeys.
    queue_.post([answered = std::move(batch->answered), taken = std::move(taken)] { answered(taken); });
    // Reached with no batch left open, after this batch's own answer was posted. The list is
    // emptied as it is taken, so each function is posted once.
    if (--unanswered_ == 0)
        for (auto& done : std::exchange(whenAnswered_, {})) queue_.post(std::move(done));
}

// The count includes batches made by a layout switch, so those are waited for too. With none open
// the function is still posted, not called here.
void KWinHotKeys::whenAnswered(std::function<void()> done) {
    if (unanswered_ == 0)
        queue_.post(std::move(done));
    else
        whenAnswered_.push_back(std::move(done));
}

} // namespace tessadex::wayland
