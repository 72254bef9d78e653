#include "platform/x11/hotkeys.h"

#include "diagnostics/debug.h"
#include "platform/keys.h"
#include "platform/x11/modifiers.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tessadex::x11 {

namespace {

constexpr xcb_keysym_t keysymNumLock = 0xFF7F;

struct KeysymDeleter {
    void operator()(xcb_keycode_t* p) const { std::free(p); }
};

} // namespace

HotKeys::HotKeys(Connection& connection, platform::MainQueue& queue)
    : connection_(connection), queue_(queue), symbols_(xcb_key_symbols_alloc(connection.get())),
      numLock_(numLockMask()) {
    connection_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
}

HotKeys::~HotKeys() { xcb_key_symbols_free(symbols_); }

platform::Subscription HotKeys::installHandler(std::function<void(std::uint32_t)> handler) {
    return handlers_.add(std::move(handler));
}

void HotKeys::registerHotKeys(const std::vector<platform::HotKeyRegistration>& wanted,
                              std::function<void(std::vector<std::uint32_t>)> answered) {
    const std::size_t first = grabs_.size();
    for (const auto& w : wanted) grabs_.push_back({w.key, maskOf(w.key.modifiers), w.id, keycodeOf(w.key.keysym)});
    std::vector<Grab*> batch;
    for (std::size_t i = first; i < grabs_.size(); ++i) batch.push_back(&grabs_[i]);
    grabAll(batch);
    // A key no key of the keyboard gives counts as taken as well: it cannot be had.
    std::vector<std::uint32_t> taken;
    for (std::size_t i = first; i < grabs_.size(); ++i)
        if (!grabs_[i].keycode) taken.push_back(grabs_[i].id);
    std::erase_if(grabs_, [](const Grab& g) { return !g.keycode; });
    queue_.post([answered = std::move(answered), taken = std::move(taken)] { answered(taken); });
}

void HotKeys::unregisterHotKey(std::uint32_t id) {
    const auto found = std::find_if(grabs_.begin(), grabs_.end(), [id](const Grab& g) { return g.id == id; });
    if (found == grabs_.end()) return;
    if (found->keycode) ungrab(*found->keycode, found->modifiers, lockVariants());
    grabs_.erase(found);
    connection_.flush();
}

std::optional<xcb_keycode_t> HotKeys::keycodeOf(xcb_keysym_t keysym) const {
    if (!symbols_) return std::nullopt;
    std::unique_ptr<xcb_keycode_t, KeysymDeleter> keycodes(xcb_key_symbols_get_keycode(symbols_, keysym));
    if (!keycodes) return std::nullopt;
    // Only a key that gives the symbol by itself or with Shift: where a layout has it
    // behind AltGr (German [ and ] on 8 and 9), that key is another shortcut's.
    for (const xcb_keycode_t* keycode = keycodes.get(); *keycode != XCB_NO_SYMBOL; ++keycode)
        for (int column : {0, 1})
            if (xcb_key_symbols_get_keysym(symbols_, *keycode, column) == keysym) return *keycode;
    return std::nullopt;
}

std::vector<std::uint16_t> HotKeys::lockVariants() const {
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock_ != 0) variants.insert(variants.end(), {numLock_, std::uint16_t(numLock_ | XCB_MOD_MASK_LOCK)});
    return variants;
}

void HotKeys::grabAll(const std::vector<Grab*>& grabs) {
    const std::vector<std::uint16_t> variants = lockVariants();
    xcb_connection_t* c = connection_.get();
    std::vector<std::vector<xcb_void_cookie_t>> cookies;
    for (const Grab* g : grabs) {
        auto& sent = cookies.emplace_back();
        if (!g->keycode) continue;
        for (std::uint16_t lock : variants)
            sent.push_back(xcb_grab_key_checked(c, 1, connection_.root(), g->modifiers | lock, *g->keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // The first check waits for the server, which by then has answered every grab.
    // Another client holding any one variant (BadAccess) means the combination is
    // taken: the variants that did succeed are given back.
    bool anyTaken = false;
    for (std::size_t i = 0; i < grabs.size(); ++i) {
        std::vector<std::uint16_t> granted;
        for (std::size_t v = 0; v < cookies[i].size(); ++v)
            if (!Reply<xcb_generic_error_t>{xcb_request_check(c, cookies[i][v])}) granted.push_back(variants[v]);
        if (granted.size() == cookies[i].size()) continue;
        ungrab(*grabs[i]->keycode, grabs[i]->modifiers, granted);
        grabs[i]->keycode.reset();
        anyTaken = true;
    }
    // Given back before anyone hears the answer: whoever asks next finds the
    // combination free.
    if (anyTaken) connection_.roundTrip();
}

void HotKeys::ungrab(xcb_keycode_t keycode, std::uint16_t modifiers, const std::vector<std::uint16_t>& variants) {
    for (std::uint16_t lock : variants)
        xcb_ungrab_key(connection_.get(), keycode, connection_.root(), modifiers | lock);
}

void HotKeys::regrab() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    symbols_ = xcb_key_symbols_alloc(connection_.get());
    const std::vector<std::uint16_t> oldVariants = lockVariants();
    const std::uint16_t numLock = numLockMask();
    const bool locksMoved = numLock != numLock_;
    // Only grabs whose key or lock bits moved are redone. Tools such as xdotool remap
    // a spare key for a moment around every key they type: letting go of the
    // shortcuts then would let those very key presses slip past.
    std::vector<Grab*> moved;
    for (Grab& g : grabs_)
        if (locksMoved || keycodeOf(g.key.keysym) != g.keycode) moved.push_back(&g);
    for (Grab* g : moved) {
        if (g->keycode) ungrab(*g->keycode, g->modifiers, oldVariants);
        g->keycode = keycodeOf(g->key.keysym);
    }
    numLock_ = numLock;
    grabAll(moved);
    connection_.flush();
    std::vector<std::string> lost;
    for (const Grab* g : moved)
        if (!g->keycode) lost.push_back(platform::keys::shortcutName(g->key.modifiers, g->key.keysym));
    if (!lost.empty())
        Debug::log([&] { return "shortcuts in use elsewhere after a keyboard change: " + Debug::quotedList(lost); });
}

void HotKeys::handle(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) != XCB_KEY_PRESS) return;
    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
    const std::uint16_t modifiers = press.state & significantModifiers;
    auto grab = std::find_if(grabs_.begin(), grabs_.end(),
                             [&](const Grab& g) { return g.keycode == press.detail && g.modifiers == modifiers; });
    if (grab == grabs_.end()) return;
    // The command runs as its own task, after the events that came before it.
    handlers_.post(queue_, grab->id);
}

std::uint16_t HotKeys::numLockMask() {
    if (!symbols_) return 0;
    std::unique_ptr<xcb_keycode_t, KeysymDeleter> numLock(xcb_key_symbols_get_keycode(symbols_, keysymNumLock));
    if (!numLock) return 0;
    xcb_connection_t* c = connection_.get();
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            for (const xcb_keycode_t* n = numLock.get(); code != 0 && *n != XCB_NO_SYMBOL; ++n)
                if (*n == code) return static_cast<std::uint16_t>(1u << modifier);
        }
    return 0;
}

} // namespace tessadex::x11
