#include "platform/wayland/kwin_displays.h"

#include "platform/workspace.h"

#include <charconv>
#include <variant>

namespace tessadex::wayland {

namespace {

// A text identity in the facade's numbers: the same text gives the same number in
// every run (FNV-1a).
std::uint32_t numberOf(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// A serial that is a number is kept as that number.
std::uint32_t serialOf(const std::string& text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : numberOf(text);
}

} // namespace

std::vector<platform::Screen> screensOf(const std::vector<AgentScreen>& reported,
                                        const std::vector<OutputIdentity>& outputs) {
    std::vector<OutputIdentity> identities;
    std::vector<bool> named, taken(outputs.size(), false);
    for (const auto& screen : reported) {
        identities.push_back({screen.frame, screen.name, screen.manufacturer, screen.model, screen.serial});
        named.push_back(!screen.name.empty());
        for (std::size_t n = 0; n < outputs.size(); ++n)
            if (named.back() && outputs[n].name == screen.name) taken[n] = true;
    }
    // Qt's outputs by frame first, then, in order, those Qt has not seen changed yet
    // for the displays left: Qt hears of a display resized on its own connection,
    // before or after the agent.
    for (const bool byFrame : {true, false}) {
        for (std::size_t index = 0; index < identities.size(); ++index) {
            for (std::size_t n = 0; n < outputs.size() && !named[index]; ++n) {
                if (taken[n] || (byFrame && outputs[n].frame != identities[index].frame)) continue;
                taken[n] = named[index] = true;
                identities[index] = {identities[index].frame, outputs[n].name, outputs[n].manufacturer,
                                     outputs[n].model, outputs[n].serial};
            }
        }
    }
    std::vector<platform::Screen> screens;
    for (std::size_t index = 0; index < reported.size(); ++index) {
        const OutputIdentity& identity = identities[index];
        platform::Screen screen;
        screen.frame = reported[index].frame;
        screen.visibleFrame = reported[index].workArea;
        screen.localizedName = identity.name.empty() ? "Display " + std::to_string(index + 1) : identity.name;
        screen.identified = !identity.manufacturer.empty() && !identity.model.empty() && !identity.serial.empty();
        if (screen.identified) {
            // The facade keys identified displays by number; capture is not offered here.
            screen.displayNumber = static_cast<std::uint32_t>(index);
            screen.vendor = numberOf(identity.manufacturer);
            screen.model = numberOf(identity.model);
            screen.serial = serialOf(identity.serial);
        }
        screens.push_back(std::move(screen));
    }
    return screens;
}

KWinDisplays::KWinDisplays(platform::NotificationCenter& notifications,
                           std::function<std::vector<OutputIdentity>()> outputs)
    : notifications_(notifications), outputs_(std::move(outputs)) {}

void KWinDisplays::handle(const AgentMessage& message) {
    if (const auto* hello = std::get_if<Hello>(&message))
        replace(hello->screens);
    else if (const auto* changed = std::get_if<ScreensChanged>(&message))
        replace(changed->screens);
}

void KWinDisplays::replace(const std::vector<AgentScreen>& reported) {
    if (reported == reported_) return;
    reported_ = reported;
    screens_ = screensOf(reported, outputs_());
    notifications_.post(platform::screenParametersChanged);
}

void KWinDisplays::outputsChanged() {
    auto screens = screensOf(reported_, outputs_());
    if (screens == screens_) return;
    screens_ = std::move(screens);
    notifications_.post(platform::screenParametersChanged);
}

} // namespace tessadex::wayland
