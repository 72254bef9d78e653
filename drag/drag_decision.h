#pragma once
// The drag snapper's phases and decisions as plain values: from the phase and what
// the desktop showed at one mouse or modifier event, the next phase and what to do
// with the overlay; from the phase at the release, whether and where to snap.
// Nothing here reads or changes the desktop; the snapper reads, applies and logs.

#include "config/model.h"
#include "geometry/geometry.h"
#include "platform/displays.h"
#include "platform/windows.h"

#include <optional>
#include <variant>
#include <vector>

namespace tessadex::drag {

// Width and height each changing by less than this count as unchanged.
inline constexpr double sizeTolerance = 1;
// The window moves once its top-left corner has travelled more than this
// (horizontal plus vertical distance).
inline constexpr double moveThreshold = 2;

// No button down.
struct Idle {};
// The button is down; the window is looked for at the first event with the modifier held.
struct Pressed {};
// Looked for without success (or without the permission): nothing more in this drag.
struct GivenUp {};
// The window is known and not yet seen moving (it may be resizing).
struct Watching {
    platform::WindowId window;
    Rect origin; // where the move is measured from
    Rect last;   // the latest reading
};
// Where the window goes if dropped now.
struct Target {
    platform::Screen screen;
    ZoneTarget zones;
};
// The window is moving: the overlay follows the pointer.
struct Moving {
    platform::WindowId window;
    std::optional<Target> target;
};
using Phase = std::variant<Idle, Pressed, GivenUp, Watching, Moving>;

// The window found when the drag had none yet.
struct Lookup {
    bool trusted = true;
    std::optional<platform::Window> window; // under the pointer, else the focused one
    bool byHitTest = false;                 // found under the pointer
};

// What the desktop showed at one event. The window is read only where the phase
// needs it: the lookup while pressed, the frame while watching.
struct Observation {
    bool enabled = true;       // drag to snap switched on
    bool modifierHeld = false; // every bit of the drag modifier down
    std::optional<Lookup> lookup;
    std::optional<Rect> frame; // the watched window's frame now
    Point pointer;
    std::optional<platform::Screen> screen; // under the pointer
    std::optional<ZoneLayout> layout;       // of that display
};

// Why the decision came out as it did, for the diagnostics.
enum class Note {
    disabled,
    noModifier,
    untrusted,
    noWindow,
    foundByHitTest,
    foundFocused,
    newSize, // the move now counts from the window with its new size
    notMoving,
    moving,
    noScreen,
    noZones,
    newTarget,
};

struct ShowOverlay {
    Target target;
    ZoneLayout layout;
};
struct HideOverlay {};
// Nothing to do with the overlay.
struct LeaveOverlay {};
using OverlayAction = std::variant<LeaveOverlay, HideOverlay, ShowOverlay>;

struct Decision {
    Phase phase;
    OverlayAction overlay;
    std::vector<Note> notes;
};

// A drag or modifier event.
Decision onEvent(const Phase& phase, const Observation& seen);

struct Snap {
    platform::WindowId window;
    ZoneTarget zones;
    Rect frame; // with the gap
};

// The button's release: a moving window with a target snaps there when drag to
// snap is on and the modifier is still held.
std::optional<Snap> onRelease(const Phase& phase, bool enabled, bool modifierHeld, double gap);

} // namespace tessadex::drag
