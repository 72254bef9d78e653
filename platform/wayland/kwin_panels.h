#pragma once
// Our own windows on KDE Plasma on Wayland, Qt windows that cannot place themselves
// there: the agent inside KWin keeps the drag overlay and the share's border at their
// frames and above every other window, and puts the share's mirror window where it
// goes when it opens. The agent knows each by its title, unique to it, and by our
// process id; a window opens only once the agent knows it, so it is never taken for
// an application's window, nor given the focus. Text is measured and pictures are viewed as Qt draws them.

#include "platform/panels.h"
#include "platform/qt/panels.h"
#include "platform/windows.h"

#include <functional>
#include <memory>
#include <string>

namespace tessadex::wayland {

class KWinPanels : public platform::PanelService {
public:
    // `send` hands a command to the agent and runs `handled` once the agent has
    // handled it (or given up on); `ownProcess` is this program's.
    using Send = std::function<void(std::string command, std::function<void()> handled)>;
    KWinPanels(Send send, platform::Pid ownProcess);

    Size measure(const std::string& text, const platform::Font& font) const override { return qt_.measure(text, font); }
    std::unique_ptr<platform::Overlay> createOverlay() override;
    std::unique_ptr<platform::Border> createBorder() override;
    std::unique_ptr<platform::MirrorWindow> createMirrorWindow(const Rect& contentRect) override;
    std::unique_ptr<platform::FrameView> createFrameView() override { return qt_.createFrameView(); }

private:
    class Panel;
    class Mirror;
    // A panel with a title of its own.
    std::unique_ptr<Panel> panel();

    Send send_;
    platform::Pid ownProcess_;
    int made_ = 0;
    qt::QtPanels qt_;
};

} // namespace tessadex::wayland
