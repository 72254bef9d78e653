#include "drag/drag_decision.h"

#include <cmath>

namespace tessadex::drag {

namespace {

bool sameSize(const Rect& a, const Rect& b) {
    return std::abs(a.width - b.width) < sizeTolerance && std::abs(a.height - b.height) < sizeTolerance;
}

// The window looked for at this event: watched from where it is.
void takeWindow(Decision& decision, const Lookup& lookup) {
    if (!lookup.trusted) {
        decision.phase = GivenUp{};
        decision.notes.push_back(Note::untrusted);
        return;
    }
    if (!lookup.window) {
        decision.phase = GivenUp{};
        decision.notes.push_back(Note::noWindow);
        return;
    }
    decision.notes.push_back(lookup.byHitTest ? Note::foundByHitTest : Note::foundFocused);
    decision.phase = Watching{lookup.window->id, lookup.window->frame, lookup.window->frame};
}

// A resize changes the size at every step; a move keeps it. Only a move goes on to targeting.
void watch(Decision& decision, Watching watching, const Rect& now) {
    const Rect previous = watching.last;
    watching.last = now;
    // A window manager may change the size as the drag begins (un-maximising the
    // window): the move is then measured from the window with its new size. Only a
    // size that a second reading confirms counts, as a reading taken between a
    // resize step's new position and its new size must not pass for a move.
    if (!sameSize(now, watching.origin) && sameSize(now, previous)) {
        watching.origin = now;
        decision.notes.push_back(Note::newSize);
    }
    const double travelled = std::abs(now.x - watching.origin.x) + std::abs(now.y - watching.origin.y);
    if (sameSize(now, watching.origin) && travelled > moveThreshold) {
        decision.phase = Moving{watching.window, std::nullopt};
        decision.notes.push_back(Note::moving);
    } else {
        decision.phase = watching;
        decision.notes.push_back(Note::notMoving);
    }
}

// The display, layout and zones under the pointer.
void aim(Decision& decision, Moving moving, const Observation& seen) {
    std::optional<ZoneTarget> zones;
    if (!seen.screen) {
        decision.notes.push_back(Note::noScreen);
    } else if (!seen.layout || seen.layout->zones.empty()) {
        decision.notes.push_back(Note::noZones);
    } else {
        zones = Geometry::target(seen.pointer, *seen.screen, *seen.layout);
    }
    if (!zones) {
        moving.target.reset();
        decision.overlay = HideOverlay{};
    } else {
        if (!moving.target || moving.target->zones != *zones) decision.notes.push_back(Note::newTarget);
        moving.target = Target{*seen.screen, *zones};
        decision.overlay = ShowOverlay{*moving.target, *seen.layout};
    }
    decision.phase = std::move(moving);
}

} // namespace

Decision onEvent(const Phase& phase, const Observation& seen) {
    Decision decision{phase, LeaveOverlay{}, {}};
    if (std::holds_alternative<Idle>(phase)) return decision;
    // Switched off or without the modifier, the overlay goes; the window and its
    // moving stay, so the modifier pressed again resumes targeting in the same drag.
    if (!seen.enabled || !seen.modifierHeld) {
        if (auto* moving = std::get_if<Moving>(&decision.phase)) moving->target.reset();
        decision.overlay = HideOverlay{};
        decision.notes.push_back(seen.enabled ? Note::noModifier : Note::disabled);
        return decision;
    }

    // The window is looked for once per drag, at the first event with the modifier
    // held: the pointer and the frame of that moment count.
    std::optional<Rect> now = seen.frame;
    if (std::holds_alternative<Pressed>(phase)) {
        const Lookup lookup = seen.lookup.value_or(Lookup{});
        takeWindow(decision, lookup);
        if (lookup.window) now = lookup.window->frame;
    }
    if (const auto* watching = std::get_if<Watching>(&decision.phase)) {
        // An unreadable frame tells nothing: the event is ignored.
        if (!now) return decision;
        watch(decision, *watching, *now);
    }
    if (const auto* moving = std::get_if<Moving>(&decision.phase)) aim(decision, *moving, seen);
    return decision;
}

std::optional<Snap> onRelease(const Phase& phase, bool enabled, bool modifierHeld, double gap) {
    const auto* moving = std::get_if<Moving>(&phase);
    if (!moving || !moving->target || !enabled || !modifierHeld) return std::nullopt;
    const Target& target = *moving->target;
    return Snap{moving->window, target.zones, Geometry::frame(target.zones.rect, target.screen, gap)};
}

} // namespace tessadex::drag
