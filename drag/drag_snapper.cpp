/*
 * Drives one drag from button down to release. A press resets the phase; a motion or modifier
 * event reads the desktop into an observation, hands it with the phase to drag::onEvent, and takes
 * over the returned phase, notes and overlay action. The release asks drag::onRelease for a snap,
 * posts the frame write to the main queue and goes back to Idle. phase_ ties these steps together:
 * it decides what the next event reads, and the diagnostics take window and target data out of it.
 */
#include "drag/drag_snapper.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "diagnostics/debug.h"
#include "windows/windows.h"

#include <charconv>
#include <initializer_list>
#include <variant>

namespace tessadex {

namespace {

// Numbers as the diagnostics have always written them: shortest exact form, and a
// whole number with ".0".
std::string describe(double value) {
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // the conversion cannot run out of room.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    // A point, an exponent or the n of inf and nan leaves the text alone: 12 becomes 12.0, while
    // 0.5 and 1e+30 stay as they are.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

// "(a, b, …)" of the numbers. (Appending, rather than "(" + text, also keeps
// GCC 12 from a false -Wrestrict warning at -O2.)
std::string describe(std::initializer_list<double> values) {
    std::string text = "(";
    for (double v : values) {
        if (text.size() > 1) text += ", ";
        text += describe(v);
    }
    text += ")";
    return text;
}

std::string describe(const Point& p) { return describe({p.x, p.y}); }

std::string describe(const Rect& r) { return describe({r.x, r.y, r.width, r.height}); }

// "[a, b]" of the indices, each plus `base`.
std::string describe(const std::vector<std::int64_t>& indices, std::int64_t base) {
    // With base 1 the indices 0 and 1 read [1, 2], the numbers the overlay draws; base 0 keeps the
    // stored indices.
    std::string text = "[";
    for (std::size_t i = 0; i < indices.size(); ++i) text += (i ? ", " : "") + std::to_string(indices[i] + base);
    return text + "]";
}

std::string frontmostName(const platform::Workspace& workspace) {
    const auto app = workspace.frontmostApplication();
    return app && !app->localizedName.empty() ? app->localizedName : "?";
}

} // namespace

DragSnapper::DragSnapper(platform::Platform& platform, ConfigStore& store, const Windows& windows,
                         const Displays& displays)
    : platform_(platform), store_(store), windows_(windows), displays_(displays), overlay_(platform.panels) {}

void DragSnapper::start() {
    if (watch_) return;
    // Modifier changes as well, so pressing or releasing the modifier mid-drag shows
    // or hides the overlay without the mouse moving.
    watch_ = platform_.input.watch([this](const platform::PointerEvent& event) { handle(event); });
}

void DragSnapper::handle(const platform::PointerEvent& event) {
    using Kind = platform::PointerEvent::Kind;
    switch (event.kind) {
    case Kind::buttonDown:
        return down(event.position);
    case Kind::motion:
    case Kind::modifiersChanged:
        return update(event);
    case Kind::buttonUp:
        return up(event);
    }
}

void DragSnapper::down(Point pointer) {
    // Whatever phase an earlier drag left is dropped here, and clearing the keys lets the
    // once-per-drag messages appear again.
    phase_ = drag::Pressed{};
    loggedThisDrag_.clear();
    Debug::log([&] { return "mouse down at " + describe(pointer); });
}

void DragSnapper::update(const platform::PointerEvent& event) {
    const TessadexConfig& config = store_.config();
    const drag::Observation seen = observe(config, event);
    drag::Decision decision = drag::onEvent(phase_, seen);
    // Stored before the notes are logged: log() takes the window's last frame and the target out
    // of phase_, and std::get would throw if the old phase, say Pressed, were still there.
    phase_ = std::move(decision.phase);
    for (const drag::Note note : decision.notes) log(note, seen, config, event);
    applyOverlay(decision.overlay, config.gap);
}

void DragSnapper::up(const platform::PointerEvent& event) {
    const TessadexConfig& config = store_.config();
    const bool held = modifierHeld(config, event);
    // No pointer position goes in: the target is the one the last motion or modifier event left in
    // phase_, while the switch, the modifier and the gap are taken as they are at the release.
    if (const auto snap = drag::onRelease(phase_, config.dragEnabled, held, config.gap)) {
        Debug::log(
            [&] { return "snapping to zones " + describe(snap->zones.indices, 1) + " → " + describe(snap->frame); });
        // Holds the windows, not the snapper: the write happens whatever becomes of it.
        platform_.mainQueue.postAfter(snapDelay, [&windows = windows_, id = snap->window, frame = snap->frame] {
            // Looked up afresh by id, because the window may have closed during the delay; then no
            // frame is written and kept() logs it.
            const auto window = windows.window(id);
            const auto kept = [] {
                Debug::log([] { return std::string("the snap did not take: the window manager kept the window"); });
            };
            if (!window) return kept();
            windows.setFrame(*window, frame, [kept](bool placed) {
                if (!placed) kept();
            });
        });
    } else if (!std::holds_alternative<drag::Idle>(phase_) && !std::holds_alternative<drag::Pressed>(phase_)) {
        // A release from Idle or Pressed, such as a plain click, passes without a message. Indices
        // are printed from 0 here but from 1 in the snapping message: the same two zones read [0,
        // 1] here and [1, 2] there.
        Debug::log([&] {
            const auto* moving = std::get_if<drag::Moving>(&phase_);
            const bool targeted = moving && moving->target;
            return std::string("mouse up without snapping (moving: ") + (moving ? "true" : "false") +
                   ", modifier: " + (held ? "true" : "false") +
                   ", target: " + (targeted ? "Optional(" + describe(moving->target->zones.indices, 0) + ")" : "nil") +
                   ")";
        });
    }
    // Runs with or without a snap, and last, because the code above still reads phase_. The posted
    // write has its own copies of the id and the frame.
    overlay_.hide();
    phase_ = drag::Idle{};
}

drag::Observation DragSnapper::observe(const TessadexConfig& config, const platform::PointerEvent& event) const {
    drag::Observation seen;
    seen.enabled = config.dragEnabled;
    seen.modifierHeld = modifierHeld(config, event);
    const bool nothingToRead =
        std::holds_alternative<drag::Idle>(phase_) || std::holds_alternative<drag::GivenUp>(phase_);
    // Returning here leaves the pointer at its default and the optionals empty, so dragging
    // without the modifier costs no window or display look-ups.
    if (nothingToRead || !seen.enabled || !seen.modifierHeld) return seen;
    const bool looking = std::holds_alternative<drag::Pressed>(phase_);
    const auto* watching = std::get_if<drag::Watching>(&phase_);
    seen.pointer = event.position;
    // The lookup already carries the window's frame, so the event that finds the window needs no
    // separate frame read.
    if (looking) seen.lookup = lookUpWindow(seen.pointer);
    // Until the window is seen moving, one frame read per event; afterwards none.
    if (watching) {
        if (const auto window = windows_.window(watching->window)) seen.frame = window->frame;
    }
    seen.screen = displays_.screen(seen.pointer);
    if (seen.screen) seen.layout = store_.layout(*seen.screen);
    return seen;
}

drag::Lookup DragSnapper::lookUpWindow(const Point& pointer) const {
    drag::Lookup lookup;
    lookup.trusted = windows_.isTrusted(false);
    // Leaves trusted false and the window empty, which lets the decision tell a missing permission
    // from a search that found nothing.
    if (!lookup.trusted) return lookup;
    lookup.window = windows_.at(pointer);
    // Set before the fallback, or a focused window would be reported as found under the pointer.
    lookup.byHitTest = lookup.window.has_value();
    if (!lookup.window) lookup.window = windows_.focused();
    return lookup;
}

void DragSnapper::applyOverlay(const drag::OverlayAction& action, double gap) {
    if (std::holds_alternative<drag::HideOverlay>(action)) overlay_.hide();
    if (const auto* show = std::get_if<drag::ShowOverlay>(&action))
        overlay_.show(show->target.screen, show->layout, show->target.zones, gap);
}

void DragSnapper::log(drag::Note note, const drag::Observation& seen, const TessadexConfig& config,
                      const platform::PointerEvent& event) {
    using drag::Note;
    // Only while watching: the frame just read, which the phase now holds.
    const auto now = [&] { return std::get<drag::Watching>(phase_).last; };
    switch (note) {
    case Note::disabled:
        return logOnce("disabled", [] { return std::string("drag to snap is switched off in the menu"); });
    case Note::noModifier:
        return logOnce("nomod", [&] {
            const std::string held = platform::keys::modifierNames(event.modifiers);
            return "dragging without " + std::string(DragModifiers::title(config.dragModifier)) +
                   " held (modifiers: " + (held.empty() ? "none" : held) + ")";
        });
    case Note::untrusted:
        return Debug::log([] { return std::string("NOT TRUSTED: Accessibility permission missing or stale"); });
    case Note::noWindow:
        return Debug::log([] { return std::string("could not find a window to snap"); });
    case Note::foundByHitTest:
    case Note::foundFocused:
        Debug::log([&] {
            return note == Note::foundByHitTest
                       ? std::string("resolved window by hit-test")
                       : "hit-test failed; using focused window of " + frontmostName(platform_.workspace);
        });
        return Debug::log(
            [&] { return "window frame at start: Optional(" + describe(seen.lookup->window->frame) + ")"; });
    case Note::newSize:
        return logOnce("newsize",
                       [&] { return "the window changed its size; its move counts from " + describe(now()); });
    case Note::notMoving:
        return logOnce("notmoving", [&] { return "waiting for the window to move (now " + describe(now()) + ")"; });
    case Note::moving:
        return Debug::log([] { return std::string("window is moving"); });
    case Note::noScreen:
        return logOnce("noscreen", [&] { return "pointer " + describe(seen.pointer) + " not on any screen"; });
    case Note::noZones:
        // The display's key is part of the log key, so each display without zones gets its own
        // message once per drag.
        return logOnce("nozones-" + Displays::key(*seen.screen), [&] {
            return "display " + seen.screen->localizedName +
                   " has no zones (set a layout for it in Settings → Displays)";
        });
    case Note::newTarget:
        return Debug::log(
            [&] { return "target zones " + describe(std::get<drag::Moving>(phase_).target->zones.indices, 1); });
    }
}

bool DragSnapper::modifierHeld(const TessadexConfig& config, const platform::PointerEvent& event) {
    // Other modifiers held as well do not matter.
    return event.modifiers.has(DragModifiers::modifier(config.dragModifier));
}

void DragSnapper::logOnce(const std::string& key, const std::function<std::string()>& message) {
    // The key is not recorded while diagnostics are off, so a message skipped then can still
    // appear later in the same drag. The text is built only when it is about to be written.
    if (!Debug::enabled() || loggedThisDrag_.contains(key)) return;
    loggedThisDrag_.insert(key);
    Debug::write(message());
}

} // namespace tessadex
