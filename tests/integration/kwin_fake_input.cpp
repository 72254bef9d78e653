// Real input for end-to-end tests on a headless KWin, through KWin's fake-input
// protocol (org_kde_kwin_fake_input), a restricted one that the test KWin offers to
// every client (kwin_desktop.py turns KWin's permission checks off).
//
//   kwin_fake_input ACTION...
//     key CODE down|up   a key by its evdev code (linux/input-event-codes.h)
//     move X Y           the pointer to X, Y in the desktop's global space
//     button down|up     the left button
//     hold               once KWin has handled the actions before, writes "held" and
//                        reads lines on its input: a line of actions is sent, and
//                        "held" written again once KWin has handled it; an empty line
//                        (or the input's end) goes on to the actions after (KWin 6
//                        releases what a client holds when the client goes)
//
// The actions go out in order; the program exits 0 once KWin has handled them all
// (a round trip), 1 if KWin does not offer the protocol or an action is malformed.

#include "fake-input-client-protocol.h"

#include "wayland_tool.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Globals {
    org_kde_kwin_fake_input* fakeInput = nullptr;
};

void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    // Version 4 brings keys.
    if (std::string_view(interface) == org_kde_kwin_fake_input_interface.name && version >= 4)
        static_cast<Globals*>(data)->fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void removed(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{announced, removed};

bool number(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

// 1 for down, 0 for up, -1 for anything else.
int state(const char* text) {
    if (std::strcmp(text, "down") == 0) return 1;
    if (std::strcmp(text, "up") == 0) return 0;
    return -1;
}

// Sends the actions; false at the first malformed one.
bool send(wl_display* display, org_kde_kwin_fake_input* input, const std::vector<std::string>& words) {
    const auto count = words.size();
    for (std::size_t i = 0; i < count;) {
        const std::string_view action = words[i];
        long a = 0, b = 0;
        if (action == "hold") {
            // KWin lets go of what a client holds when it goes: the caller looks, or
            // sends more, while this waits, once KWin has handled what came before.
            if (wl_display_roundtrip(display) < 0) return false;
            for (std::string line;;) {
                std::puts("held");
                std::fflush(stdout);
                if (!std::getline(std::cin, line) || line.empty()) break;
                std::istringstream stream(line);
                std::vector<std::string> more;
                for (std::string word; stream >> word;) more.push_back(word);
                if (!send(display, input, more) || wl_display_roundtrip(display) < 0) return false;
            }
            i += 1;
        } else if (action == "key" && i + 2 < count && number(words[i + 1].c_str(), a) && a >= 0 &&
                   state(words[i + 2].c_str()) >= 0) {
            org_kde_kwin_fake_input_keyboard_key(input, static_cast<std::uint32_t>(a),
                                                 static_cast<std::uint32_t>(state(words[i + 2].c_str())));
            i += 3;
        } else if (action == "move" && i + 2 < count && number(words[i + 1].c_str(), a) &&
                   number(words[i + 2].c_str(), b)) {
            org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_int(static_cast<int>(a)),
                                                            wl_fixed_from_int(static_cast<int>(b)));
            i += 3;
        } else if (action == "button" && i + 1 < count && state(words[i + 1].c_str()) >= 0) {
            org_kde_kwin_fake_input_button(input, BTN_LEFT, static_cast<std::uint32_t>(state(words[i + 1].c_str())));
            i += 2;
        } else {
            std::fprintf(stderr, "kwin_fake_input: cannot read the action at \"%s\"\n", words[i].c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Globals globals;
    wl_registry* registry = nullptr;
    wl_display* display = connectTool("kwin_fake_input", registryListener, &globals, registry);
    if (!display) return 1;
    int status = 1;
    if (!globals.fakeInput) {
        std::fprintf(stderr, "kwin_fake_input: the compositor does not offer org_kde_kwin_fake_input version 4 "
                             "to this program\n");
    } else {
        // KWin handles a client's fake input only once it has asked.
        org_kde_kwin_fake_input_authenticate(globals.fakeInput, "Tessadex tests", "end-to-end tests");
        if (send(display, globals.fakeInput, std::vector<std::string>(argv + 1, argv + argc)) &&
            wl_display_roundtrip(display) >= 0)
            status = 0;
        if (wl_display_get_error(display) != 0) {
            std::fprintf(stderr, "kwin_fake_input: the compositor broke the connection\n");
            status = 1;
        }
        org_kde_kwin_fake_input_destroy(globals.fakeInput);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
