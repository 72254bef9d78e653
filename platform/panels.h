#pragma once
// Panels and windows of this program. What a panel shows is a drawing computed by
// the system as plain values; the backend paints exactly that. A window's content
// is a frame view, which shows one captured picture.

#include "platform/capture.h"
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

// Rectangles and points are in the panel's own coordinates: origin at its bottom
// left, y up. A radius of 0 gives square corners; a radius is the same in x and y.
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

// One line of text whose measured box has its bottom-left corner at `origin`.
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

// --- panels and windows ---

// A borderless panel over everything: above normal and floating windows (the
// status level), on every space and over full-screen windows, kept in place when
// spaces switch, left out of window cycling, never activating this program or
// taking focus, letting every click through to the windows beneath, with a clear
// background and no shadow. It stays shown while this program is inactive.
class Panel {
public:
    virtual ~Panel() = default;
    // Screen space.
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;
    virtual void setDrawing(Drawing drawing) = 0;
    virtual bool isVisible() const = 0;
    // Brings the panel to the front without activating this program.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
};

// A view that shows one picture, scaled to fit with its aspect ratio kept, on
// black. The picture itself is shown, never a copy.
class FrameView {
public:
    virtual ~FrameView() = default;
    // None leaves the view plain black.
    virtual void setContents(std::shared_ptr<const FrameSurface> surface) = 0;
};

// An ordinary titled, closable, minimisable and resizable window that joins every
// space. Other applications (a video call) can capture it like any window.
class TitledWindow {
public:
    virtual ~TitledWindow() = default;
    virtual void setTitle(const std::string& title) = 0;
    // The user's resizing keeps the content at this width : height.
    virtual void setContentAspectRatio(const Size& ratio) = 0;
    // The window frame that holds a content rectangle of this size (title bar added).
    virtual Rect frameRectForContentRect(const Rect& contentRect) const = 0;
    // Screen space, the whole window.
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
    // Created with an empty frame, not shown.
    virtual std::unique_ptr<Panel> createPanel() = 0;
    // Created with that content rectangle, not shown.
    virtual std::unique_ptr<TitledWindow> createWindow(const Rect& contentRect) = 0;
    virtual std::unique_ptr<FrameView> createFrameView() = 0;
};

} // namespace tessadex::platform
