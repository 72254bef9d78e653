#pragma once
// Opening a location (a URL or a file path) with the desktop's own handler.

#include "platform/main_queue.h"

#include <string>

namespace tessadex::platform {

// Runs xdg-open with the location as its one argument (no shell). True when it exits
// successfully within a moment, or is still busy handing the location on; such a
// child's exit is collected later on the queue.
bool openLocation(const std::string& location, MainQueue& queue);

} // namespace tessadex::platform
