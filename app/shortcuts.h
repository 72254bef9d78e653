#pragma once
// The twenty-four global shortcuts: each key with the configuration's shortcut keys
// makes its command, which the one executor runs.

#include "config/model.h"
#include "control/command.h"
#include "platform/platform.h"
#include "platform/subscription.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessadex {

class ConfigStore;
class HotKeyCenter;

class Shortcuts {
public:
    using Run = std::function<void(const control::Command&)>;

    Shortcuts(platform::Platform& platform, const ConfigStore& store, HotKeyCenter& hotKeys, Run run)
        : platform_(platform), store_(store), hotKeys_(hotKeys), run_(std::move(run)) {}
    Shortcuts(const Shortcuts&) = delete;
    Shortcuts& operator=(const Shortcuts&) = delete;

    // Registers the shortcuts with the configuration's shortcut keys, for as long as
    // this lives, or again after those keys change. Once the desktop has answered,
    // those held elsewhere are in taken(), and when most are, a notice says what to do.
    void registerHotKeys();
    const std::vector<std::string>& taken() const { return taken_; }

private:
    // The shortcuts in `names` at the positions given are held elsewhere.
    void answered(const std::vector<std::string>& names, const std::vector<std::size_t>& taken);
    void noticeMostTaken(std::size_t tried) const;

    platform::Platform& platform_;
    const ConfigStore& store_;
    HotKeyCenter& hotKeys_;
    Run run_;
    std::vector<std::string> taken_;
    platform::Subscription registered_;
    std::optional<ShortcutKeys> registeredKeys_;
};

} // namespace tessadex
