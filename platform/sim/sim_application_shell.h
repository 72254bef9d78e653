#pragma once
// Simulated application shell: records, in one list, each step taken on its
// settings windows, together with how often the program had
// been activated by then, so a test can check the order of the steps. A test can
// choose a tab or close a window as the user would.

#include "platform/application_shell.h"
#include "platform/sim/sim_workspace.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::sim {

class SimApplicationShell : public platform::ApplicationShell {
public:
    struct Step {
        // What was done to a settings window: "create", "center", "front".
        std::string name;
        int activationsBefore = 0;
        bool operator==(const Step&) const = default;
    };

    class Window : public platform::SettingsWindow {
    public:
        Window(SimApplicationShell& shell, platform::SettingsWindowLook madeFrom)
            : look(std::move(madeFrom)), shell_(shell) {}

        void center() override { shell_.record("center"); }
        void makeKeyAndOrderFront() override {
            shell_.record("front");
            visible = true;
        }
        void selectTab(std::size_t index) override { selectedTab = index; }
        void setTabChosen(std::function<void(std::size_t)> handler) override { tabChosen_ = std::move(handler); }
        void setWillClose(std::function<void()> handler) override { willClose_ = std::move(handler); }

        // The user clicks a tab-bar item.
        void choose(std::size_t index) {
            selectedTab = index;
            if (tabChosen_) tabChosen_(index);
        }
        // The user closes the window: it is told, then hidden.
        void close() {
            if (willClose_) willClose_();
            visible = false;
        }

        const platform::SettingsWindowLook look;
        bool visible = false;
        std::optional<std::size_t> selectedTab;

    private:
        SimApplicationShell& shell_;
        std::function<void(std::size_t)> tabChosen_;
        std::function<void()> willClose_;
    };

    explicit SimApplicationShell(const SimWorkspace& workspace) : workspace_(workspace) {}

    std::unique_ptr<platform::SettingsWindow> createSettingsWindow(const platform::SettingsWindowLook& look) override {
        record("create");
        auto window = std::make_unique<Window>(*this, look);
        windows.push_back(window.get());
        return window;
    }

    std::vector<Step> steps;
    // Every window made, in order; a window's owner keeps it for the whole test.
    std::vector<Window*> windows;

private:
    void record(std::string name) { steps.push_back({std::move(name), workspace_.activations}); }

    const SimWorkspace& workspace_;
};

} // namespace tessadex::sim
