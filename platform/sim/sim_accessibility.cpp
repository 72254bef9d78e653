/*
 * Answers accessibility requests from an in-memory model of applications, windows and child
 * elements. Attribute requests are logged first, then answers() decides whether the target replies
 * at all, and only then is the stored attribute read or changed; the test-side accessors skip the
 * log and that check. Elements are plain handles of a kind and a number, resolved anew on each
 * use, and removed nodes stay in the map with a mark so that old handles find nothing. Hit-tests
 * walk the top-level stacking order and then descend through parent links. New windows are
 * announced to observers through the main queue.
 */
#include "platform/sim/sim_accessibility.h"

#include <algorithm>
#include <stdexcept>

namespace tessadex::sim {

using platform::AttributeValue;
using platform::Element;
using platform::Pid;

namespace {
// The error the real interface gives for an argument it cannot use.
constexpr int illegalArgument = -25201;

// The right and bottom edges are outside, so a point on the border shared by two adjacent areas
// belongs to just one. An area from 0 to 100 contains 0 but not 100.
bool contains(const Rect& area, Point p) {
    return p.x >= area.minX() && p.x < area.maxX() && p.y >= area.minY() && p.y < area.maxY();
}

Element nodeElement(std::int64_t id) { return Element{Element::Kind::node, id}; }
} // namespace

// Kept apart from the observer object so that the service and queued notifications can hold weak
// references and notice when the observer is gone. A window is announced only while both flags are
// true.
struct SimAccessibility::ObserverState {
    Pid pid = 0;
    std::function<void(const Element&)> callback;
    bool registered = false; // for "AXWindowCreated"
    bool scheduled = false;
};

class SimAccessibility::Observer : public platform::WindowObserver {
public:
    Observer(SimAccessibility& owner, std::shared_ptr<ObserverState> state) : owner_(owner), state_(std::move(state)) {}

    // A configured error wins over the check of the element. Names other than "AXWindowCreated"
    // are accepted with 0 but register nothing.
    int addNotification(const Element& application, const std::string& name) override {
        if (auto error = owner_.notificationErrors.find(state_->pid); error != owner_.notificationErrors.end())
            return error->second;
        if (application != owner_.applicationElement(state_->pid)) return illegalArgument;
        if (name == "AXWindowCreated") state_->registered = true;
        return 0;
    }
    void schedule() override { state_->scheduled = true; }
    void unschedule() override { state_->scheduled = false; }

private:
    // A plain reference: the service must outlive the observers it hands out.
    SimAccessibility& owner_;
    std::shared_ptr<ObserverState> state_; // the only strong reference: gone with the observer
};

// Prompting is only counted; it does not change the answer.
bool SimAccessibility::isProcessTrusted(bool prompt) {
    if (prompt) ++prompts;
    return trusted;
}

// Makes a handle without making the process known. Requests on it are answered only once
// applications_ has an entry for the pid.
Element SimAccessibility::applicationElement(Pid pid) { return Element{Element::Kind::application, pid}; }

Element SimAccessibility::systemWideElement() { return Element{Element::Kind::systemWide, 0}; }

std::optional<AttributeValue> SimAccessibility::copyAttribute(const Element& element, const std::string& name) {
    // Logged before the check, so requests that get no answer show up in the log too.
    requests.push_back({Request::Kind::read, element, name, std::nullopt});
    if (!answers(element)) return std::nullopt;
    return lookup(element, name);
}

void SimAccessibility::setAttribute(const Element& element, const std::string& name, const AttributeValue& value) {
    requests.push_back({Request::Kind::write, element, name, value});
    if (!answers(element)) return;
    // A refused frame write is logged and then dropped without a sign to the caller. Other
    // attributes of the same window can still be written.
    if (const Node* node = liveNode(element);
        node && refusesFrames.contains(node->pid) && (name == "AXPosition" || name == "AXSize"))
        return;
    if (Attributes* attributes = attributesFor(element)) (*attributes)[name] = value;
}

bool SimAccessibility::setFrame(const Element& window, const Rect& frame) {
    // Applications with the enhanced interface on animate or ignore geometry writes; it
    // is switched off for the writes and restored afterwards (the read and the writes
    // are logged like any other).
    const Element application = applicationElement(pid(window).value_or(0));
    // An absent attribute, or one that is not a boolean, compares unequal to true and counts as
    // switched off, so nothing is written to the application then.
    const bool enhanced = copyAttribute(application, "AXEnhancedUserInterface") == AttributeValue(true);
    if (enhanced) setAttribute(application, "AXEnhancedUserInterface", false);
    // An interface that sets position and size one at a time needs both twice: a window
    // moved onto another display may be constrained in size by the one it left, and
    // resized by the one it reaches.
    for (int pass = 0; pass < 2; ++pass) {
        setAttribute(window, "AXPosition", frame.origin());
        setAttribute(window, "AXSize", frame.size());
    }
    if (enhanced) setAttribute(application, "AXEnhancedUserInterface", true);
    // Success is judged by the stored frame, not by the writes: a window that refuses frames still
    // gives true if it already had this one. For a process in confirmsLate the frame is stored,
    // yet the result is false. Reading through frameOf adds nothing to the log.
    return answers(window) && frameOf(window) == frame && !confirmsLate.contains(pid(window).value_or(0));
}

std::optional<Element> SimAccessibility::elementAtPosition(const Element& systemWide, float x, float y) {
    requests.push_back({Request::Kind::hitTest, systemWide, "", std::nullopt});
    if (systemWide.kind != Element::Kind::systemWide) return std::nullopt;
    const Point point{x, y};
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        // A window without a usable position and size has no area, and hit-tests pass through it.
        const auto area = areaOf(*it);
        if (!area || !contains(*area, point)) continue;
        // The topmost application under the point is the one asked; if it does not
        // answer, the hit-test fails rather than reaching through to what lies below.
        if (unresponsive.contains(nodes_.at(*it).pid)) return std::nullopt;
        return nodeElement(deepestAt(*it, point));
    }
    return std::nullopt;
}

std::optional<Pid> SimAccessibility::pid(const Element& element) {
    // An application's pid comes straight from the handle, known or not, whereas a node must still
    // be live.
    if (element.kind == Element::Kind::application) return static_cast<Pid>(element.id);
    if (const Node* node = liveNode(element)) return node->pid;
    return std::nullopt;
}

std::uint64_t SimAccessibility::hash(const Element& element) {
    // The kind sits in the top byte, so application 7 and node 7 hash differently.
    return (static_cast<std::uint64_t>(element.kind) << 56) ^ static_cast<std::uint64_t>(element.id);
}

platform::ObserverResult SimAccessibility::createObserver(Pid pid, std::function<void(const Element&)> callback) {
    if (auto error = observerCreateErrors.find(pid); error != observerCreateErrors.end())
        return {error->second, nullptr};
    // Entries of destroyed observers are cleared out here, so the list does not grow with each one
    // ever made.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    auto state = std::make_shared<ObserverState>();
    state->pid = pid;
    state->callback = std::move(callback);
    // The weak reference must be stored before the next line moves the state away; afterwards the
    // local pointer is null.
    observers_.push_back(state);
    return {0, std::make_unique<Observer>(*this, std::move(state))};
}

// The node's attributes, the application entry and the stacking position are all in place before
// observers are notified. The node gets no hit area of its own: hit-tests use the current frame,
// so they follow later moves.
Element SimAccessibility::addWindow(Pid pid, Rect frame, std::string subrole) {
    const std::int64_t id = nextNode_++;
    Node& node = nodes_[id];
    node.pid = pid;
    node.window = true;
    node.attributes = {{"AXRole", std::string("AXWindow")},
                       {"AXSubrole", std::move(subrole)},
                       {"AXPosition", frame.origin()},
                       {"AXSize", frame.size()}};
    // Indexing creates the entry if needed, which is what makes the process known.
    applications_[pid];
    stacking_.push_back(id);
    const Element window = nodeElement(id);
    notifyWindowCreated(pid, window);
    return window;
}

// Throws when the parent is the system-wide element or has been removed. Only a child of an
// application joins the stacking order; a deeper one is reached through its parent, so it cannot
// be hit where the parent is not.
Element SimAccessibility::addChild(const Element& parent, std::string role, Rect area) {
    Pid pid = 0;
    if (parent.kind == Element::Kind::application) {
        pid = static_cast<Pid>(parent.id);
        applications_[pid];
    } else if (const Node* parentNode = liveNode(parent)) {
        pid = parentNode->pid;
    } else {
        throw std::invalid_argument("a child needs an application or a live element as its parent");
    }
    const std::int64_t id = nextNode_++;
    Node& node = nodes_[id];
    node.pid = pid;
    node.attributes = {{"AXRole", std::move(role)}, {"AXParent", parent}};
    node.hitArea = area;
    if (parent.kind == Element::Kind::application) stacking_.push_back(id);
    return nodeElement(id);
}

void SimAccessibility::removeElement(const Element& element) {
    if (element.kind != Element::Kind::node) throw std::invalid_argument("only elements inside applications vanish");
    auto found = nodes_.find(element.id);
    if (found == nodes_.end()) return;
    // Marked rather than erased, because stacking_ still holds the id and areaOf() looks it up
    // with at(), which throws for a missing key.
    found->second.removed = true;
    // Children are created after their parents, so one pass in id order reaches
    // every descendant.
    for (auto& [id, node] : nodes_) {
        auto parent = node.attributes.find("AXParent");
        if (parent == node.attributes.end()) continue;
        const auto* parentElement = std::get_if<Element>(&parent->second);
        if (parentElement && parentElement->kind == Element::Kind::node) {
            auto parentNode = nodes_.find(parentElement->id);
            if (parentNode != nodes_.end() && parentNode->second.removed) node.removed = true;
        }
    }
}

// Makes the process known even when no window is given.
void SimAccessibility::focus(Pid pid, std::optional<Element> window) {
    Attributes& attributes = applications_[pid];
    if (window)
        attributes["AXFocusedWindow"] = *window;
    else
        attributes.erase("AXFocusedWindow");
}

void SimAccessibility::set(const Element& element, const std::string& name, AttributeValue value) {
    if (Attributes* attributes = attributesFor(element)) (*attributes)[name] = std::move(value);
}

void SimAccessibility::erase(const Element& element, const std::string& name) {
    if (Attributes* attributes = attributesFor(element)) attributes->erase(name);
}

std::optional<AttributeValue> SimAccessibility::get(const Element& element, const std::string& name) const {
    return lookup(element, name);
}

// None if either attribute is missing or holds a value of another type, which a test can bring
// about with set() or erase().
std::optional<Rect> SimAccessibility::frameOf(const Element& window) const {
    const auto position = lookup(window, "AXPosition");
    const auto size = lookup(window, "AXSize");
    if (!position || !size) return std::nullopt;
    const auto* p = std::get_if<Point>(&*position);
    const auto* s = std::get_if<Size>(&*size);
    if (!p || !s) return std::nullopt;
    return Rect{p->x, p->y, s->width, s->height};
}

// Counts attempts, including writes that were refused or went unanswered.
std::vector<std::string> SimAccessibility::writesTo(const Element& element) const {
    std::vector<std::string> names;
    for (const auto& r : requests)
        if (r.kind == Request::Kind::write && r.element == element) names.push_back(r.attribute);
    return names;
}

size_t SimAccessibility::scheduledObservers(Pid pid) const {
    return static_cast<size_t>(std::count_if(observers_.begin(), observers_.end(), [pid](const auto& weak) {
        const auto state = weak.lock();
        return state && state->pid == pid && state->scheduled;
    }));
}

// The check that makes removed elements unreachable. The pointer stays valid while other nodes are
// added, since map entries do not move.
const SimAccessibility::Node* SimAccessibility::liveNode(const Element& element) const {
    if (element.kind != Element::Kind::node) return nullptr;
    auto found = nodes_.find(element.id);
    return found == nodes_.end() || found->second.removed ? nullptr : &found->second;
}

bool SimAccessibility::answers(const Element& element) const {
    switch (element.kind) {
    case Element::Kind::systemWide:
        return true;
    case Element::Kind::application: {
        const auto pid = static_cast<Pid>(element.id);
        // Both are required: a process no test has introduced is as silent as an unresponsive one.
        return applications_.contains(pid) && !unresponsive.contains(pid);
    }
    case Element::Kind::node: {
        const Node* node = liveNode(element);
        return node && !unresponsive.contains(node->pid);
    }
    }
    return false;
}

std::optional<AttributeValue> SimAccessibility::lookup(const Element& element, const std::string& name) const {
    const Attributes* attributes = nullptr;
    if (element.kind == Element::Kind::application) {
        auto app = applications_.find(static_cast<Pid>(element.id));
        if (app == applications_.end()) return std::nullopt;
        attributes = &app->second;
        // Computed on each read unless a test has set the attribute. Ids rise with creation, so
        // map order is creation order. A known application without windows gives an empty list,
        // not none.
        if (name == "AXWindows" && !attributes->contains(name)) {
            std::vector<Element> windows;
            for (const auto& [id, node] : nodes_)
                if (node.window && !node.removed && node.pid == app->first) windows.push_back(nodeElement(id));
            return windows;
        }
    } else if (const Node* node = liveNode(element)) {
        attributes = &node->attributes;
    }
    if (!attributes) return std::nullopt;
    auto found = attributes->find(name);
    if (found == attributes->end()) return std::nullopt;
    return found->second;
}

// Unlike lookup(), this creates the entry of an unknown application, so even erase() makes a
// process known. setAttribute() cannot do so, as it has already turned unknown processes away.
SimAccessibility::Attributes* SimAccessibility::attributesFor(const Element& element) {
    if (element.kind == Element::Kind::application) return &applications_[static_cast<Pid>(element.id)];
    if (element.kind != Element::Kind::node) return nullptr;
    auto found = nodes_.find(element.id);
    return found == nodes_.end() || found->second.removed ? nullptr : &found->second.attributes;
}

std::optional<Rect> SimAccessibility::areaOf(std::int64_t id) const {
    const Node& node = nodes_.at(id);
    if (node.removed) return std::nullopt;
    return node.window ? frameOf(nodeElement(id)) : node.hitArea;
}

// Descends one level per call and returns the id itself when no child is hit. With window 1, group
// 2 inside it and button 3 inside the group, a point on the button goes from 1 to 2 to 3. The
// first matching child is final: its siblings are not tried, even if nothing deeper matches.
std::int64_t SimAccessibility::deepestAt(std::int64_t id, Point point) const {
    const AttributeValue parent = nodeElement(id);
    // The child created last lies on top.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
        const Node& node = it->second;
        if (node.removed || !node.hitArea || !contains(*node.hitArea, point)) continue;
        auto nodeParent = node.attributes.find("AXParent");
        if (nodeParent != node.attributes.end() && nodeParent->second == parent) return deepestAt(it->first, point);
    }
    return id;
}

void SimAccessibility::announceWindowCreated(const Element& window) {
    if (const Node* node = liveNode(window)) notifyWindowCreated(node->pid, window);
}

// Observers are chosen at the time of posting, so one that is registered or scheduled later hears
// nothing of this window.
void SimAccessibility::notifyWindowCreated(Pid pid, const Element& window) {
    for (const auto& weak : observers_) {
        const auto state = weak.lock();
        if (!state || state->pid != pid || !state->registered || !state->scheduled) continue;
        // Capturing the weak pointer keeps the queue from extending the observer's life. The lock
        // taken on delivery keeps the state alive while its callback runs, even if that callback
        // destroys the observer.
        queue_.post([weak, window] {
            // Unscheduled or destroyed meanwhile: the notification is dropped.
            if (auto live = weak.lock(); live && live->scheduled) live->callback(window);
        });
    }
}

} // namespace tessadex::sim
