// The tessadex command: the options, the commands that scripts send to the program
// running on this display, and otherwise the program itself, started in this
// process's place. It links neither Qt nor xcb, so that a command costs a
// millisecond to start, not the tens of milliseconds loading Qt takes.

#include "app/main/command_client.h"
#include "control/command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* usage = R"(Usage: tessadex [--help | --version]
       tessadex COMMAND [ARGUMENT…]

Tessadex divides each display into zones and moves windows into them.
  Ctrl+Alt+1 … 9          move the focused window into zone 1 to 9 of its display
  Ctrl+Alt+Return         make the focused window fill its display
  Ctrl+Alt+0              place the windows of every application that has a rule
  Ctrl+Alt+Shift+1 … 9    share a zone; Ctrl+Alt+Shift+0 stops sharing
  Ctrl+Alt+Z              put the focused window back where it was before Tessadex moved it
  Ctrl+Alt+] / Ctrl+Alt+[ move the focused window to the next / previous zone

Commands, sent to the Tessadex running on this display; each prints one line:
  move N                  move the focused window into zone N
  fill                    make the focused window fill its display
  arrange                 place the windows of every application that has a rule
  share N                 share zone N; stop-share stops sharing
  restore                 put the focused window back where it was before Tessadex moved it
  next-zone, previous-zone  move the focused window to the next or previous zone,
                          on to the next or previous display after the last or first
  snap-all                move every window of the active display into the zone it overlaps most
  layout [--display KEY] NAME|default|off
                          choose the layout of the active display, or of the display KEY
  layout --from-windows NAME
                          make a layout of the active display's windows and use it there
  drag on|off             switch snapping by dragging with the drag key on or off
  reload                  read the configuration file again after a hand edit
  settings [layouts|displays|rules|general]   open the settings window
  status [--json]         the displays, their layouts and zones, the rules, drag and share
A command exits 0 when it was done, 1 when it failed or no Tessadex runs, 2 on a usage error.

It works on the X display named by DISPLAY, with an EWMH window manager, or in a
Wayland session of KDE Plasma (KWin) on the display named by WAYLAND_DISPLAY, and keeps
its configuration in $XDG_CONFIG_HOME/Tessadex/config.json (~/.config by default).
Starting it again while it runs on the same display opens its settings window.
Set TESSADEX_DEBUG to any value to write diagnostics to standard error.
)";

// The program, found from this command's own place: the same relative path in the
// build tree as where it is installed.
std::filesystem::path programBeside(const std::filesystem::path& command) {
    return (command.parent_path() / TESSADEX_PROGRAM_FROM_COMMAND).lexically_normal();
}

} // namespace

int main(int argc, char** argv) {
    using namespace tessadex;
    if (argc > 1 && control::isCommand(argv[1])) return sendCommand({argv + 1, argv + argc}, usage);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Tessadex " TESSADEX_VERSION);
            return 0;
        }
        std::fprintf(stderr, "tessadex: unknown argument %s\n\n%s", argv[i], usage);
        return 2;
    }

    std::error_code error;
    const auto command = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "tessadex: cannot find where this command lies (%s)\n", error.message().c_str());
        return 1;
    }
    // The program learns this command's path, for the autostart entry and a restart.
    const std::string program = programBeside(command).string();
    std::string self = command.string();
    char* arguments[] = {self.data(), nullptr};
    ::execv(program.c_str(), arguments);
    std::fprintf(stderr, "tessadex: cannot start %s (%s)\n", program.c_str(), std::strerror(errno));
    return 1;
}
