#pragma once
// The Displays tab, as logic: the connected displays with the layout each uses,
// the defaults for displays without an assignment, and the displays seen before
// that are not connected now, which can be forgotten. Every choice is one edit
// through the store. The tab announces when it must be drawn again: after every
// configuration change and every change of displays.

#include "config/config_store.h"
#include "platform/displays.h"
#include "platform/notification_center.h"
#include "settings/picker.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex {

class DisplaysTab {
public:
    static constexpr std::string_view connectedHeader = "Connected displays";
    static constexpr std::string_view defaultsHeader = "Displays you haven't set";
    static constexpr std::string_view notConnectedHeader = "Not connected";
    static constexpr std::string_view ultrawideDefaultTitle = "Ultrawide displays";
    static constexpr std::string_view otherDefaultTitle = "Other displays";
    static constexpr std::string_view forgetTitle = "Forget";
    static constexpr std::string_view ultrawideSuffix = " · ultrawide";
    static constexpr std::string_view builtinImage = "laptopcomputer";
    static constexpr std::string_view displayImage = "display";
    static constexpr std::string_view followDefault = "default";
    static constexpr double assignmentPickerWidth = 260;
    static constexpr double rowSpacing = 12;
    static constexpr double iconBoxWidth = 30;
    static constexpr double lineSpacing = 2;

    struct DisplayRow {
        std::string key;
        std::string name;
        std::string detail;
        bool builtin = false;
        bool ultrawide = false;
        bool operator==(const DisplayRow&) const = default;
    };
    struct RememberedDisplay {
        std::string key;
        std::string name;
        bool operator==(const RememberedDisplay&) const = default;
    };
    enum class DefaultKind { ultrawide, other };

    DisplaysTab(ConfigStore& store, const platform::DisplayService& displays,
                platform::NotificationCenter& notifications);
    DisplaysTab(const DisplaysTab&) = delete;
    DisplaysTab& operator=(const DisplaysTab&) = delete;

    // Called after every configuration change and every change of displays.
    void onChange(std::function<void()> handler) { changed_ = std::move(handler); }

    // "3440 × 1440 pt · 2.39:1": whole points, and the width-to-height ratio.
    static std::string detail(const Rect& frame);

    std::vector<DisplayRow> connected() const;
    // Displays remembered but not connected, by name in code-point order.
    std::vector<RememberedDisplay> remembered() const;

    // "Default (…)", "Off", a divider, then every layout. `ultrawide` chooses which
    // default the first item names.
    Picker assignmentPicker(const std::string& key, bool ultrawide) const;
    // "default" removes the display's assignment; "off" or a layout's identifier sets it.
    void chooseAssignment(const std::string& key, const std::string& value);

    // "Off", a divider, then every layout.
    Picker defaultPicker(DefaultKind kind) const;
    // A layout's identifier sets the default; "off" (or anything else that is not
    // an identifier) makes it absent.
    void chooseDefault(DefaultKind kind, const std::string& value);

    // What screen readers call a remembered display's Forget button: "Forget DELL U2720Q".
    static std::string forgetName(const std::string& displayName) {
        return std::string(forgetTitle) + " " + displayName;
    }

    // Removes the display from the remembered ones and its assignment.
    void forget(const std::string& key);

private:
    void announce() const;

    ConfigStore& store_;
    const platform::DisplayService& displays_;
    platform::NotificationCenter& notifications_;
    std::vector<platform::Subscription> subscriptions_;
    std::function<void()> changed_;
};

} // namespace tessadex
