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
    std::vector<platform::Screen> screens;
    for (std::size_t index = 0; index < reported.size(); ++index) {
        OutputIdentity identity{reported[index].frame, reported[index].name, reported[index].manufacturer,
                                reported[index].model, reported[index].serial};
        if (identity.name.empty()) {
            for (const auto& output : outputs)
                if (output.frame == identity.frame) identity = output;
        }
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

} // namespace tessadex::wayland
