#pragma once
// What the agent inside the compositor tells Tessadex, and what Tessadex asks of it,
// as JSON text. The agent runs another program's code in another process: each
// message is checked whole (its size, every field's type and range) and one that
// fails any check is dropped, never half used.

#include "platform/types.h"
#include "platform/windows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessadex::wayland {

// Bounds on what one message may hold.
inline constexpr std::size_t messageLimit = 4 * 1024 * 1024;
inline constexpr std::size_t reportLimit = 4096; // messages in one report
inline constexpr std::size_t windowLimit = 4096;
inline constexpr std::size_t screenLimit = 64;
inline constexpr std::size_t idLimit = 64;
inline constexpr std::size_t textLimit = 256;

struct AgentWindow {
    std::string id; // the compositor's own id of the window
    platform::Pid pid = 0;
    platform::WindowType type = platform::WindowType::normal;
    bool transient = false;
    Rect frame;
    bool minimized = false;
    bool fullScreen = false;
    std::string application; // desktop-entry name or window class; may be empty
    std::int64_t stack = 0;  // its place in the compositor's stacking order: higher is above
    bool operator==(const AgentWindow&) const = default;
};

struct AgentScreen {
    std::string name; // the output's connector name; empty where the agent has none
    std::string manufacturer;
    std::string model;
    std::string serial;
    Rect frame;
    Rect workArea;
    bool operator==(const AgentScreen&) const = default;
};

// The state when the agent starts.
struct Hello {
    std::vector<AgentWindow> windows;
    std::string active; // empty: no window of an application has the focus
    std::vector<AgentScreen> screens;
};
// A window has opened or changed.
struct WindowChanged {
    AgentWindow window;
};
struct WindowClosed {
    std::string id;
};
struct ActiveChanged {
    std::string id;
};
struct ScreensChanged {
    std::vector<AgentScreen> screens;
};
// The frame write numbered `seq` is done with: the window's frame has changed since
// it was written, or it was there already, or the window is gone.
struct FrameApplied {
    std::uint64_t seq = 0;
};
// The agent has handled every command sent before the ping numbered `seq`.
struct Pong {
    std::uint64_t seq = 0;
};

// The agent has the global shortcut of that name (a shortcut command's), or KWin
// would not register it.
struct ShortcutReady {
    std::string name;
    bool registered = false;
};
// The global shortcut of that name was pressed.
struct ShortcutPressed {
    std::string name;
};
// The user moves a window with the pointer (not a resize), which KWin has taken over:
// where the pointer is as the move starts, at each step and as it ends.
struct UserMove {
    enum class Stage { started, stepped, finished };
    Stage stage = Stage::started;
    Point pointer;
};

using AgentMessage = std::variant<Hello, WindowChanged, WindowClosed, ActiveChanged, ScreensChanged, FrameApplied, Pong,
                                  ShortcutReady, ShortcutPressed, UserMove>;

// None for anything that is not one whole, valid message.
std::optional<AgentMessage> parseAgentMessage(std::string_view text);
// The messages of one report, a JSON array of messages, in their order: each is
// checked on its own and one that fails is dropped. None for anything but such an
// array within the limits.
std::vector<AgentMessage> parseAgentReport(std::string_view text);

// Commands, each one JSON object; a poll is answered with a JSON array of them.
std::string frameCommand(std::uint64_t seq, const std::string& window, const Rect& frame);
std::string pingCommand(std::uint64_t seq);
// Our own window titled so is a panel: the agent keeps it at the frame, above every
// other window, without decorations, out of the task bar and the window switcher,
// whenever it shows.
std::string panelCommand(const std::string& title, platform::Pid pid, const Rect& frame);
// Our own window titled so is an ordinary window (the share's mirror): the agent puts
// it at the frame when it opens and whenever this is sent again, and leaves it to the
// user between.
std::string windowCommand(const std::string& title, platform::Pid pid, const Rect& frame);
// Register a global shortcut named `name` for `keys`, KDE's text form of a key
// sequence ("Ctrl+Alt+1"): the agent answers with ShortcutReady.
std::string shortcutCommand(const std::string& name, const std::string& keys);
std::string commandList(const std::vector<std::string>& commands);

} // namespace tessadex::wayland
