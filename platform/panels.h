#pragma once
// Panels and windows of this program. What a panel shows is a drawing computed by
// the system as plain values; the backend paints exactly that. A window's content
// is a frame view, which shows one captured picture.

#include "platform/capture.h"
#include "platform/displays.h"
#include "platform/types.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tessadex::platform {

// --- drawings ---

// Colours the desktop decides (the accent colour, its red) stay named; the
// backend resolves them.
enum class ColourName { black, white, systemRed, accent };

struct Colour {
    ColourName name = ColourName::black;
    double alpha = 1;
    bool operator==(const Colour&) const = default;
};

enum class FontWeight { regular, semibold };

// The desktop's system font.
struct Font {
    double size = 12;
    FontWeight weight = FontWeight::regular;
    bool operator==(const Font&) const = default;
};

// Rectangles and points are in the drawing's own pixels: origin at its top left,
// y down. A radius of 0 gives square corners; a radius is the same in x and y.
struct Fill {
    Rect rect;
    double cornerRadius = 0;
    Colour colour;
    bool operator==(const Fill&) const = default;
};

// The line is centred on the rectangle's outline.
struct Stroke {
    Rect rect;
    double cornerRadius = 0;
    Colour colour;
    double lineWidth = 1;
    bool operator==(const Stroke&) const = default;
};

// One line of text whose measured box has its top-left corner at `origin`.
struct Text {
    std::string text;
    Point origin;
    Font font;
    Colour colour;
    bool operator==(const Text&) const = default;
};

using Shape = std::variant<Fill, Stroke, Text>;

// Painted in order, each shape over the ones before (source-over); what no shape
// covers stays transparent.
struct Drawing {
    std::vector<Shape> shapes;
    bool operator==(const Drawing&) const = default;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size of the text's box when drawn in the font.
    virtual Size measure(const std::string& text, const Font& font) const = 0;
};

// --- our own windows, by what they are for ---

// The overlay and the border are drawings over everything: above normal and floating
// windows, on every workspace and over full-screen windows, left out of window
// cycling, never activating this program or taking focus, letting every click through
// to the windows beneath, with a clear background and no shadow. They stay shown
// while this program is inactive. Where they go is the desktop's to do: a Wayland
// compositor places them, not this program.

// A drawing over the whole of one display (the drag overlay), in the display's own
// coordinates.
class Overlay {
public:
    virtual ~Overlay() = default;
    // Shows the drawing over the display, in place of whatever it showed before.
    virtual void show(const Screen& display, Drawing drawing) = 0;
    virtual void hide() = 0;
};

// A drawing round a rectangle (the shared zone's border), in the coordinates of the
// rectangle grown by `outset` on every side.
class Border {
public:
    virtual ~Border() = default;
    virtual void show(const Rect& around, double outset, Drawing drawing) = 0;
    virtual void hide() = 0;
};

// A view that shows one picture, scaled to fit with its aspect ratio kept, on
// black. The picture itself is shown, never a copy.
class FrameView {
public:
    virtual ~FrameView() = default;
    // None leaves the view plain black.
    virtual void setContents(std::shared_ptr<const FrameSurface> surface) = 0;
};

// The mirror of a shared zone: an ordinary titled, closable, minimisable and resizable
// window on every workspace, showing the zone's pictures in a frame view. Other
// applications (a video call) can capture it like any window.
class MirrorWindow {
public:
    virtual ~MirrorWindow() = default;
    virtual void setTitle(const std::string& title) = 0;
    // The user's resizing keeps the content at this width : height.
    virtual void setContentAspectRatio(const Size& ratio) = 0;
    // The window frame that holds a content rectangle of this size (title bar added).
    virtual Rect frameRectForContentRect(const Rect& contentRect) const = 0;
    // The whole window, title bar included.
    virtual void setFrame(const Rect& frame) = 0;
    // The view stays its creator's: the window lets go of it when it closes or is
    // destroyed, so one view can serve one window after another.
    virtual void setContentView(FrameView& view) = 0;
    virtual void orderFrontRegardless() = 0;
    // Runs when the window is about to close, whoever closes it; none removes it.
    virtual void setWillClose(std::function<void()> handler) = 0;
    // Closes the window for good.
    virtual void close() = 0;
};

class PanelService : public TextMeasurer {
public:
    // Created hidden.
    virtual std::unique_ptr<Overlay> createOverlay() = 0;
    virtual std::unique_ptr<Border> createBorder() = 0;
    // Created with that content rectangle, not shown.
    virtual std::unique_ptr<MirrorWindow> createMirrorWindow(const Rect& contentRect) = 0;
    virtual std::unique_ptr<FrameView> createFrameView() = 0;
};

} // namespace tessadex::platform
