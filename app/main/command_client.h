#pragma once
// `tessadex COMMAND …`: sends one command to the program running on this X display
// and prints its one-line answer. Needs neither Qt nor the X server.

#include <string>
#include <vector>

namespace tessadex {

// Exit statuses of a command.
inline constexpr int commandDone = 0;
inline constexpr int commandFailed = 1; // the program refused it, or no program answers
inline constexpr int commandMisused = 2;

// `words` are the command and its arguments; `usage` is shown when they are wrong.
int sendCommand(const std::vector<std::string>& words, const char* usage);

} // namespace tessadex
