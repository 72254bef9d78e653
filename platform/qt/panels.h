#pragma once
// Panels, the titled mirror window and its frame view on an X11 desktop, drawn with
// QPainter. A panel is an override-redirect window that lets every click through
// and that we keep above the managed windows ourselves, putting it back there a few
// times a second while it is shown; menus and notifications stay above it. Under a
// compositor it is a translucent window with an alpha channel; without one it is a
// window of the screen's own depth, cut to the shape of what is drawn (outlines,
// labels, solid fills), the faint tints left out: the X server would put a window
// with an alpha channel on the screen itself, transparent pixels black, and into the
// root window's pixels, which a share shows. A compositor that starts or ends while
// a panel shows has the panel made again for the new state.

#include "platform/panels.h"
#include "platform/x11/connection.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace tessadex::qt {

QFont systemFont(const platform::Font& font);
QColor colour(const platform::Colour& colour);

// The drawing painted over transparency, in an image of the panel's size.
QImage renderDrawing(const platform::Drawing& drawing, const QSize& size);

// What a panel shows without a compositor: the drawing without fills fainter than
// half opacity, every remaining pixel opaque, and the region those pixels cover.
struct ShapedPicture {
    QImage image;
    QRegion region;
};
ShapedPicture renderShaped(const platform::Drawing& drawing, const QSize& size);

class QtPanel;
class QtMirrorWindow;

class QtPanels : public platform::PanelService {
public:
    // Without a connection (Qt's offscreen platform) panels are always translucent and
    // where they land on screen means nothing.
    explicit QtPanels(x11::Connection* connection = nullptr);
    QtPanels(const QtPanels&) = delete;
    QtPanels& operator=(const QtPanels&) = delete;

    Size measure(const std::string& text, const platform::Font& font) const override;
    std::unique_ptr<platform::Overlay> createOverlay() override;
    std::unique_ptr<platform::Border> createBorder() override;
    std::unique_ptr<platform::MirrorWindow> createMirrorWindow(const Rect& contentRect) override;
    std::unique_ptr<platform::FrameView> createFrameView() override;

private:
    friend class QtPanel;
    friend class QtMirrorWindow;
    static QRect toRoot(const Rect& rect);
    // Whether a compositing manager owns the _NET_WM_CM_S<screen> selection, as last heard.
    bool compositing() const { return compositing_; }
    bool askCompositing() const;
    // Follows the selection's owner (XFixes), so that shown panels change with it.
    void watchCompositor();
    // Runs the restacking exactly while a panel is shown.
    void keepShownPanelsOnTop();
    // Puts the shown panels above the managed windows, below the popups, asking on
    // the connection given: Qt's right after it mapped a panel, so its requests go first.
    void stackShownPanels(xcb_connection_t* c) const;
    // What the window manager says it will put around the window, not shown yet.
    std::optional<QMargins> frameExtentsBeforeShowing(xcb_window_t window) const;

    x11::Connection* connection_;
    xcb_atom_t compositorSelection_ = XCB_ATOM_NONE;
    bool compositing_ = true;
    // Lets the connection's event handler know whether this service is still there.
    const std::shared_ptr<QtPanels*> self_ = std::make_shared<QtPanels*>(this);
    std::vector<QtPanel*> panels_;
    // The title bar and borders the window manager last put, or said it would put,
    // around a window of ours; none until it has said.
    std::optional<QMargins> windowMargins_;
    QTimer raising_; // last: it stops before the rest goes
};

} // namespace tessadex::qt
