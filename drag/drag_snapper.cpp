#include "drag/drag_snapper.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "diagnostics/debug.h"
#include "geometry/coords.h"
#include "windows/ax.h"

#include <charconv>
#include <initializer_list>
#include <cmath>

namespace tessadex {

namespace {

// Numbers as the diagnostics have always written them: shortest exact form, and a
// whole number with ".0".
std::string describe(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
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
    std::string text = "[";
    for (std::size_t i = 0; i < indices.size(); ++i) text += (i ? ", " : "") + std::to_string(indices[i] + base);
    return text + "]";
}

bool sameSize(const Rect& a, const Rect& b) {
    return std::abs(a.width - b.width) < DragSnapper::sizeTolerance &&
           std::abs(a.height - b.height) < DragSnapper::sizeTolerance;
}

std::string frontmostName(const platform::Workspace& workspace) {
    const auto app = workspace.frontmostApplication();
    return app && !app->localizedName.empty() ? app->localizedName : "?";
}

} // namespace

DragSnapper::DragSnapper(platform::Platform& platform, ConfigStore& store, const AX& ax, const Displays& displays,
                         const Coords& coords)
    : platform_(platform), store_(store), ax_(ax), displays_(displays), coords_(coords), overlay_(platform.panels) {}

void DragSnapper::start() {
    if (!monitors_.empty()) return;
    const auto install = [this](platform::MouseEvent event, void (DragSnapper::*handler)()) {
        monitors_.push_back(
            platform_.input.addGlobalMonitor(event, [this, alive = std::weak_ptr<bool>(alive_), handler] {
                if (!alive.expired()) (this->*handler)();
            }));
    };
    install(platform::MouseEvent::leftMouseDown, &DragSnapper::down);
    install(platform::MouseEvent::leftMouseDragged, &DragSnapper::update);
    install(platform::MouseEvent::leftMouseUp, &DragSnapper::up);
    // Modifier changes as well, so pressing or releasing the modifier mid-drag
    // shows or hides the overlay without the mouse moving.
    install(platform::MouseEvent::flagsChanged, &DragSnapper::update);
}

void DragSnapper::down() {
    reset();
    loggedThisDrag_.clear();
    mouseIsDown_ = true;
    Debug::log([&] { return "mouse down at " + describe(platform_.input.mouseLocation()); });
}

void DragSnapper::update() {
    if (!mouseIsDown_) return;
    const TessadexConfig& config = store_.config();
    if (!config.dragEnabled) {
        logOnce("disabled", [] { return std::string("drag to snap is switched off in the menu"); });
        clearTarget();
        return;
    }
    if (!modifierHeld(config)) {
        logOnce("nomod", [&] {
            return "dragging without " + std::string(DragModifiers::title(config.dragModifier)) +
                   " held (flags: " + std::to_string(platform_.input.modifierFlags()) + ")";
        });
        clearTarget();
        return;
    }

    // The window is looked for once per drag, at the first event with the modifier
    // held: the pointer and the frame of that moment count.
    if (!window_) {
        if (resolveTried_) return;
        resolveTried_ = true;
        if (!ax_.isTrusted(false)) {
            Debug::log([] { return std::string("NOT TRUSTED: Accessibility permission missing or stale"); });
            return;
        }
        auto window = ax_.window(platform_.input.mouseLocation());
        const bool hit = window.has_value();
        if (!hit) window = ax_.focusedWindow();
        if (!window) {
            Debug::log([] { return std::string("could not find a window to snap"); });
            return;
        }
        window_ = window;
        Debug::log([&] {
            return hit ? std::string("resolved window by hit-test")
                       : "hit-test failed; using focused window of " + frontmostName(platform_.workspace);
        });
        originFrame_ = ax_.frame(*window_);
        lastFrame_ = originFrame_;
        Debug::log([&] {
            return "window frame at start: " + (originFrame_ ? "Optional(" + describe(*originFrame_) + ")" : "nil");
        });
    }

    if (!moving_) {
        if (!originFrame_) {
            // Nothing to compare with: an application without readable frames.
            moving_ = true;
            Debug::log([] { return std::string("no frame readable; assuming the window is moving"); });
            update();
            return;
        }
        const auto now = ax_.frame(*window_);
        if (!now) return;
        const Rect previous = lastFrame_.value_or(*now);
        lastFrame_ = now;
        // A window manager may change the size as the drag begins (un-maximising the
        // window): the move is then measured from the window with its new size. Only
        // a size that a second reading confirms counts, as a reading taken between a
        // resize step's new position and its new size must not pass for a move.
        if (!sameSize(*now, *originFrame_) && sameSize(*now, previous)) {
            originFrame_ = now;
            logOnce("newsize", [&] { return "the window changed its size; its move counts from " + describe(*now); });
        }
        const double travelled = std::abs(now->x - originFrame_->x) + std::abs(now->y - originFrame_->y);
        // A resize changes the size at every step; a move keeps it. Only a move shows the overlay.
        if (!(sameSize(*now, *originFrame_) && travelled > moveThreshold)) {
            logOnce("notmoving", [&] { return "waiting for the window to move (now " + describe(*now) + ")"; });
            return;
        }
        moving_ = true;
        Debug::log([] { return std::string("window is moving"); });
    }

    const Point pointer = platform_.input.mouseLocation();
    const auto screen = displays_.screen(pointer);
    if (!screen) {
        logOnce("noscreen", [&] { return "pointer " + describe(pointer) + " not on any screen"; });
        clearTarget();
        return;
    }
    const auto layout = store_.layout(*screen);
    if (!layout || layout->zones.empty()) {
        logOnce("nozones-" + Displays::key(*screen), [&] {
            return "display " + screen->localizedName + " has no zones (set a layout for it in Settings → Displays)";
        });
        clearTarget();
        return;
    }
    const auto target = Geometry::target(pointer, *screen, *layout);
    if (!target) {
        clearTarget();
        return;
    }
    if (target != target_) Debug::log([&] { return "target zones " + describe(target->indices, 1); });
    targetScreen_ = screen;
    targetLayout_ = layout;
    target_ = target;
    overlay_.show(*screen, *layout, *target, config.gap);
}

void DragSnapper::up() {
    const TessadexConfig& config = store_.config();
    const bool held = modifierHeld(config);
    if (moving_ && held && config.dragEnabled && window_ && targetScreen_ && target_) {
        const Rect frame = coords_.flip(Geometry::frame(target_->rect, *targetScreen_, config.gap));
        Debug::log([&] { return "snapping to zones " + describe(target_->indices, 1) + " → " + describe(frame); });
        // Holds the window, not the snapper: the write happens whatever becomes of it.
        platform_.mainQueue.postAfter(snapDelay, [&ax = ax_, window = *window_, frame] { ax.setFrame(window, frame); });
    } else if (mouseIsDown_ && resolveTried_) {
        Debug::log([&] {
            return std::string("mouse up without snapping (moving: ") + (moving_ ? "true" : "false") +
                   ", modifier: " + (held ? "true" : "false") +
                   ", target: " + (target_ ? "Optional(" + describe(target_->indices, 0) + ")" : "nil") + ")";
        });
    }
    overlay_.hide();
    reset();
}

void DragSnapper::reset() {
    mouseIsDown_ = false;
    window_.reset();
    resolveTried_ = false;
    originFrame_.reset();
    lastFrame_.reset();
    moving_ = false;
    targetScreen_.reset();
    targetLayout_.reset();
    target_.reset();
}

void DragSnapper::clearTarget() {
    overlay_.hide();
    targetScreen_.reset();
    targetLayout_.reset();
    target_.reset();
}

bool DragSnapper::modifierHeld(const TessadexConfig& config) const {
    // Every bit of the chosen key; other modifiers held as well do not matter.
    const std::uint64_t flag = DragModifiers::flag(config.dragModifier);
    return (platform_.input.modifierFlags() & flag) == flag;
}

void DragSnapper::logOnce(const std::string& key, const std::function<std::string()>& message) {
    if (!Debug::enabled() || loggedThisDrag_.contains(key)) return;
    loggedThisDrag_.insert(key);
    Debug::write(message());
}

} // namespace tessadex
