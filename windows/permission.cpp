#include "windows/permission.h"

#include "windows/windows.h"

namespace tessadex {

void Permission::request() const {
    // A running window manager is the permission here: no settings page grants it,
    // so nothing is opened. Asked for its effect only: it notes that none runs.
    windows_.isTrusted(true);
}

std::string Permission::paneName() const {
    // Here no setting grants the permission: a running window manager does.
    if (!windows_.isTrusted(false)) return "No window manager is running";
    const auto name = workspace_.windowManagerName();
    if (!name || name->empty()) return "Window manager: running, without a name";
    return "Window manager: " + *name;
}

} // namespace tessadex
