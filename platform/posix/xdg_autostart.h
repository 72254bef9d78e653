#pragma once
// The login item as the freedesktop.org desktops keep it: a desktop entry in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart without it) that starts this
// program. It counts as registered when it exists, is not Hidden=true and its Exec
// starts this program; unregistering removes it.

#include "platform/files.h"
#include "platform/login_item.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::platform {

// One argument of an Exec value, quoted where the Desktop Entry Specification asks
// for it and escaped as a string value of a desktop entry.
std::string execValueArgument(const std::string& argument);
// The arguments an Exec value starts; none when its quoting is broken.
std::optional<std::vector<std::string>> execArguments(const std::string& value);
// The keys of the [Desktop Entry] group, string escapes undone.
std::map<std::string, std::string> desktopEntryKeys(const std::string& text);

class XdgAutostart : public LoginItemService {
public:
    static constexpr const char* fileName = "tessadex.desktop";

    // `program` is this program's absolute path.
    XdgAutostart(FileService& files, std::filesystem::path program);

    bool enabled() const override;
    FileError registerItem() override;
    FileError unregisterItem() override;
    std::filesystem::path location() const override { return entry_; }

    // What registering writes.
    std::string entryText() const;

private:
    FileService& files_;
    std::filesystem::path program_;
    std::filesystem::path entry_;
};

} // namespace tessadex::platform
