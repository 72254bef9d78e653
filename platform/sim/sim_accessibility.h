#pragma once
// Simulated accessibility: applications with element trees (windows, and elements
// inside them for hit-testing), attributes by name, trust, applications that refuse
// a frame or answer nothing, "AXWindowCreated" observers, and a log of every request
// in order so tests can check what was asked and in which order.
//
// Elements: an application is known once a test gives it a window, a child, a focus
// or an attribute; its "AXWindows" lists its windows in creation order (removed ones
// dropped) unless a test sets that attribute itself. Requests about removed elements
// or unknown applications, and every request of an `unresponsive` process, answer
// none. Copying, setting and hit-tests are logged in `requests`.

#include "platform/accessibility.h"
#include "platform/main_queue.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tessadex::sim {

class SimAccessibility : public platform::AccessibilityService {
public:
    explicit SimAccessibility(platform::MainQueue& queue) : queue_(queue) {}

    // --- what the system calls ---
    bool isProcessTrusted(bool prompt) override;
    platform::Element applicationElement(platform::Pid pid) override;
    platform::Element systemWideElement() override;
    std::optional<platform::AttributeValue> copyAttribute(const platform::Element& element,
                                                          const std::string& name) override;
    // One attribute written by name: the steps of setFrame, and tests' own changes.
    void setAttribute(const platform::Element& element, const std::string& name, const platform::AttributeValue& value);
    // Four logged writes: "AXPosition", "AXSize", "AXPosition", "AXSize"; true when the
    // window has the frame afterwards.
    bool setFrame(const platform::Element& window, const Rect& frame) override;
    std::optional<platform::Element> elementAtPosition(const platform::Element& systemWide, float x, float y) override;
    std::optional<platform::Pid> pid(const platform::Element& element) override;
    std::uint64_t hash(const platform::Element& element) override;
    platform::ObserverResult createObserver(platform::Pid pid,
                                            std::function<void(const platform::Element&)> callback) override;

    // --- what a test sets up ---
    bool trusted = true;
    int prompts = 0; // calls with prompt true

    // A standard window ("AXRole" "AXWindow", "AXSubrole" "AXStandardWindow",
    // position and size) of the process, frame in accessibility space, listed last in
    // its application's "AXWindows" and topmost for hit-tests. Observers of the
    // process are told about it.
    platform::Element addWindow(platform::Pid pid, Rect frame, std::string subrole = "AXStandardWindow");
    // An element inside `parent` ("AXRole" and "AXParent" set, no "AXWindow"), found
    // by hit-tests inside `area` (accessibility space). A child of an application
    // element (a menu bar, say) is hit-tested above the windows created before it.
    platform::Element addChild(const platform::Element& parent, std::string role, Rect area);
    // Tells the process's observers about an existing window once more, as some
    // applications do for a window they re-show.
    void announceWindowCreated(const platform::Element& window);
    // The element and everything inside it disappear: every later request about them fails.
    void removeElement(const platform::Element& element);
    // The application's "AXFocusedWindow"; none erases it.
    void focus(platform::Pid pid, std::optional<platform::Element> window);

    // Attributes directly, without logging a request.
    void set(const platform::Element& element, const std::string& name, platform::AttributeValue value);
    void erase(const platform::Element& element, const std::string& name);
    std::optional<platform::AttributeValue> get(const platform::Element& element, const std::string& name) const;
    std::optional<Rect> frameOf(const platform::Element& window) const;

    // Applications that ignore frame writes, or that answer no request at all.
    std::set<platform::Pid> refusesFrames;
    // Applications whose windows take a frame too late for the write to be told so.
    std::set<platform::Pid> confirmsLate;
    std::set<platform::Pid> unresponsive;
    // Failures of observer creation and notification registration, by process.
    std::map<platform::Pid, int> observerCreateErrors;
    std::map<platform::Pid, int> notificationErrors;

    struct Request {
        enum class Kind { read, write, hitTest };
        Kind kind;
        platform::Element element;
        std::string attribute;                         // empty for a hit-test
        std::optional<platform::AttributeValue> value; // written value
    };
    std::vector<Request> requests;
    // The attribute names of the writes, in order, made to one element.
    std::vector<std::string> writesTo(const platform::Element& element) const;
    // Observers currently scheduled, by process.
    size_t scheduledObservers(platform::Pid pid) const;

private:
    using Attributes = std::map<std::string, platform::AttributeValue>;
    struct Node {
        platform::Pid pid = 0;
        Attributes attributes;
        bool window = false;
        std::optional<Rect> hitArea; // children: explicit; windows: their frame
        bool removed = false;
    };
    struct ObserverState;
    class Observer;

    const Node* liveNode(const platform::Element& element) const;
    bool answers(const platform::Element& element) const;
    std::optional<platform::AttributeValue> lookup(const platform::Element& element, const std::string& name) const;
    Attributes* attributesFor(const platform::Element& element);
    std::optional<Rect> areaOf(std::int64_t id) const;
    std::int64_t deepestAt(std::int64_t id, Point point) const;
    void notifyWindowCreated(platform::Pid pid, const platform::Element& window);

    platform::MainQueue& queue_;
    std::map<std::int64_t, Node> nodes_;
    std::map<platform::Pid, Attributes> applications_;
    std::vector<std::int64_t> stacking_; // top-level hit-test targets, bottom to top
    std::int64_t nextNode_ = 1;
    std::vector<std::weak_ptr<ObserverState>> observers_;
};

} // namespace tessadex::sim
