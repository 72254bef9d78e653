#pragma once
// Global shortcuts on KWin. A Wayland client cannot grab keys; KWin's scripts can
// register global shortcuts, so the agent registers each one and reports its
// presses. Which key a shortcut holds is then settled with KDE's shortcut service
// (org.kde.kglobalaccel, which KWin hosts): Tessadex sets the key itself and reads
// back what it was granted, so a key another shortcut holds (KWin's own included)
// is answered as taken, as on X11.
//
// KWin matches a key press by the symbol the key gives and leaves out a Shift the key
// consumed: with a US layout Ctrl+Alt+Shift+1 arrives as "Ctrl+Alt+!". So each
// combination is written the way KWin will see it on the active keyboard layout,
// worked out with xkbcommon from KDE's keyboard settings, and written anew when the
// user switches layouts.
//
// A script cannot take a shortcut back. A shortcut given up keeps its name in the
// agent, its key is given back to KDE's shortcut service and its presses are ignored;
// wanted again, it takes its key again. A shortcut's name is its key sequence, so
// the same name always means the same keys, across runs of Tessadex as well (KDE
// keeps shortcuts by name).

#include "platform/hotkeys.h"
#include "platform/main_queue.h"
#include "platform/wayland/agent_messages.h"
#include "platform/wayland/deadline.h"

#include <QDBusConnection>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::wayland {

// KDE's text form of the key press KWin sees for `key` on layout `layout` of
// `keymap` ("Ctrl+Alt+!"), or none when no key of the layout gives the key's symbol
// by itself or with Shift (the key behind AltGr belongs to another shortcut).
std::optional<std::string> kwinKeySequence(xkb_keymap* keymap, xkb_layout_index_t layout, const platform::HotKey& key);

class KWinHotKeys : public platform::HotKeyService {
public:
    // `send` hands a command to the agent.
    KWinHotKeys(QDBusConnection bus, platform::MainQueue& queue, Deadline deadline,
                std::function<void(std::string)> send);
    ~KWinHotKeys() override;
    KWinHotKeys(const KWinHotKeys&) = delete;
    KWinHotKeys& operator=(const KWinHotKeys&) = delete;

    // The agent's reports about shortcuts; others are ignored.
    void handle(const AgentMessage& message);

    platform::Subscription installHandler(std::function<void(std::uint32_t id)> handler) override;
    void registerHotKeys(const std::vector<platform::HotKeyRegistration>& wanted,
                         std::function<void(std::vector<std::uint32_t> taken)> answered) override;
    void unregisterHotKey(std::uint32_t id) override;
    // Runs `done` on the main queue once every registration has been answered.
    void whenAnswered(std::function<void()> done);

private:
    struct Batch;
    struct Shortcut {
        std::uint32_t id;
        std::string keys;             // KDE's text form
        bool active = false;          // granted its key; presses count
        std::shared_ptr<Batch> batch; // while being registered
    };
    // The layout KWin uses now, with its keymap.
    struct Layout;
    std::optional<Layout> activeLayout() const;
    // Registers `wanted` as the layout in use writes them.
    void add(const std::vector<platform::HotKeyRegistration>& wanted,
             std::function<void(std::vector<std::uint32_t>)> answered);
    // After a switch of layouts: each combination whose writing changed gives up the
    // old one and is registered as now written.
    void followLayout();
    void ready(const ShortcutReady& ready);
    // Sets the shortcut's keys in KDE's shortcut service (none: gives its key back)
    // and runs `granted` with whether it holds them.
    void setKeys(const std::string& name, const std::string& keys, std::function<void(bool)> granted);
    void settle(const std::string& name, bool granted);
    void finish(const std::shared_ptr<Batch>& batch);

    QDBusConnection bus_;
    platform::MainQueue& queue_;
    Deadline deadline_;
    std::function<void(std::string)> send_;
    xkb_context* xkb_;
    // Every combination wanted, taken or not, by id: written anew after a layout switch.
    std::map<std::uint32_t, platform::HotKey> wanted_;
    std::map<std::string, Shortcut> shortcuts_; // by name
    // Started by KWin's signal that the layout changed; re-registers when it fires.
    QTimer layoutSwitched_;
    std::size_t unanswered_ = 0; // batches
    std::vector<std::function<void()>> whenAnswered_;
    platform::Subscribers<std::uint32_t> handlers_;
};

} // namespace tessadex::wayland
