#pragma once
// The program's registration to start when the user logs in.

#include "platform/files.h"

#include <filesystem>

namespace tessadex::platform {

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // Registered, and what is registered starts this program.
    virtual bool enabled() const = 0;
    // Each answers none on success, otherwise the system's description of the failure.
    virtual FileError registerItem() = 0;
    virtual FileError unregisterItem() = 0;
    // Where the registration is kept: what the user checks when a change fails.
    virtual std::filesystem::path location() const = 0;
};

} // namespace tessadex::platform
