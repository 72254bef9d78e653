/*
 * Checks a command locally, sends it over a local socket to the Tessadex on the same display and
 * turns the answer into output and an exit status. Misuse is caught before any connection is
 * tried; later failures go to standard error with commandFailed.
 */
#include "app/main/command_client.h"

#include "control/command.h"
#include "platform/posix/local_socket.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

namespace tessadex {

namespace {

// Long enough for a command that waits on a slow window manager; a program that does
// not answer by then is stuck.
constexpr int answerDeadlineMs = 10000;
// A status of every display and zone the configuration may hold.
constexpr std::size_t answerLimit = 16 * 1024 * 1024;

} // namespace

int sendCommand(const std::vector<std::string>& words, const char* usage) {
    // Parsing serves only as a check here: the words themselves are sent, not the parsed command.
    if (const auto parsed = control::parse(words); const auto* problem = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tessadex: %s\n\n%s", problem->c_str(), usage);
        return commandMisused;
    }
    const std::string line = control::requestLine(words);
    if (line.size() > platform::requestLimit) {
        std::fprintf(stderr, "tessadex: the command is longer than %zu bytes\n", platform::requestLimit);
        return commandMisused;
    }
    const auto session = platform::sessionDisplay();
    if (!session) {
        std::fputs("tessadex: DISPLAY is not set, so there is no X display to send the command to\n", stderr);
        return commandFailed;
    }
    const char* display = session->c_str();
    std::string error;
    const auto folder = platform::privateRuntimeFolder(error);
    if (!folder) {
        std::fprintf(stderr, "tessadex: %s\n", error.c_str());
        return commandFailed;
    }
    // The socket's name is derived from the display, so the command reaches the program serving
    // that display.
    const std::string path = *folder + "/" + platform::socketFileName(display);
    const auto answer = platform::ask(path, line + "\n", answerDeadlineMs, error, answerLimit);
    if (!answer) {
        std::fprintf(stderr, "tessadex: Tessadex does not answer on display %s: is it running? (%s)\n", display,
                     error.c_str());
        return commandFailed;
    }
    // The prefix marks a refusal and is cut off before printing: "error: no zones" is shown as
    // "tessadex: no zones", with exit status 1.
    constexpr std::string_view failed = "error: ";
    if (answer->starts_with(failed)) {
        std::fprintf(stderr, "tessadex: %s\n", answer->c_str() + failed.size());
        return commandFailed;
    }
    std::puts(answer->c_str());
    return commandDone;
}

} // namespace tessadex
