#include "platform/qt/panels.h"

#include "platform/qt/mirror_widget.h"
#include "platform/qt/panel_widget.h"
#include "platform/qt/window_stacking.h"

#include <QApplication>
#include <QBitmap>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tessadex::qt {

namespace {

// Fills at least this opaque stay in the shaped picture; fainter ones are tints
// that only a compositor can show.
constexpr double solidFillAlpha = 0.5;
// Pixels at least this opaque belong to the shape (edges of lines and glyphs
// fainter than this are cut off).
constexpr int shapeAlphaThreshold = 96;
// How often the shown panels are put back above the managed windows. A look at the
// stacking costs one round trip and sends nothing when they are in place; watching
// the stacking instead would wake us at every step of a window being dragged.
constexpr std::chrono::milliseconds raiseInterval(200);

QPainterPath roundedPath(const Rect& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.minX(), rect.minY(), rect.w(), rect.h()), radius, radius);
    return path;
}

void paint(QPainter& painter, const platform::Drawing& drawing) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const auto& shape : drawing.shapes) {
        if (const auto* fill = std::get_if<platform::Fill>(&shape)) {
            painter.fillPath(roundedPath(fill->rect, fill->cornerRadius), colour(fill->colour));
        } else if (const auto* stroke = std::get_if<platform::Stroke>(&shape)) {
            QPen pen(colour(stroke->colour), stroke->lineWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.strokePath(roundedPath(stroke->rect, stroke->cornerRadius), pen);
        } else if (const auto* text = std::get_if<platform::Text>(&shape)) {
            const QFont font = systemFont(text->font);
            painter.setFont(font);
            painter.setPen(colour(text->colour));
            // The measured box's top edge lies at the origin; the baseline sits the
            // font's ascent below it.
            const double baseline = text->origin.y + QFontMetricsF(font).ascent();
            painter.drawText(QPointF(text->origin.x, baseline), QString::fromStdString(text->text));
        }
    }
}

bool faint(const platform::Shape& shape) {
    const auto* fill = std::get_if<platform::Fill>(&shape);
    return fill && fill->colour.alpha < solidFillAlpha;
}

// Qt's own connection to the X server, where its writes to our windows are queued;
// none on other platforms.
xcb_connection_t* qtConnection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

QFont systemFont(const platform::Font& font) {
    QFont qfont = QApplication::font();
    // Points of this system are pixels of the screen.
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size))));
    qfont.setWeight(font.weight == platform::FontWeight::semibold ? QFont::DemiBold : QFont::Normal);
    return qfont;
}

QColor colour(const platform::Colour& c) {
    QColor base;
    switch (c.name) {
    case platform::ColourName::black:
        base = Qt::black;
        break;
    case platform::ColourName::white:
        base = Qt::white;
        break;
    case platform::ColourName::systemRed:
        base = QColor(255, 59, 48);
        break;
    case platform::ColourName::accent:
        base = QGuiApplication::palette().color(QPalette::Highlight);
        break;
    }
    base.setAlphaF(static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
    return base;
}

QImage renderDrawing(const platform::Drawing& drawing, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, drawing);
    return image;
}

ShapedPicture renderShaped(const platform::Drawing& drawing, const QSize& size) {
    platform::Drawing solid = drawing;
    std::erase_if(solid.shapes, faint);
    QImage image = renderDrawing(solid, size).convertToFormat(QImage::Format_ARGB32);
    QImage mask(size, QImage::Format_MonoLSB);
    mask.setColor(0, qRgb(255, 255, 255)); // outside the shape
    mask.setColor(1, qRgb(0, 0, 0));       // inside
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        uchar* bits = mask.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) >= shapeAlphaThreshold) {
                line[x] |= 0xFF000000u;
                bits[x >> 3] = static_cast<uchar>(bits[x >> 3] | (1u << (x & 7)));
            } else {
                line[x] = 0;
            }
        }
    }
    return {image, QRegion(QBitmap::fromImage(mask))};
}

// --- panels ---

// The overlay and the border are each one click-through override-redirect window,
// placed by this program (X11 lets a client place its own windows).
class QtPanel : public platform::Overlay, public platform::Border {
public:
    explicit QtPanel(QtPanels& owner) : owner_(owner) { owner_.panels_.push_back(this); }
    ~QtPanel() override {
        std::erase(owner_.panels_, this);
        owner_.keepShownPanelsOnTop();
    }
    QtPanel(const QtPanel&) = delete;
    QtPanel& operator=(const QtPanel&) = delete;

    void show(const platform::Screen& display, platform::Drawing drawing) override {
        place(display.frame, std::move(drawing));
    }
    void show(const Rect& around, double outset, platform::Drawing drawing) override {
        place(tessadex::outset(around, outset), std::move(drawing));
    }
    void hide() override {
        visible_ = false;
        if (widget_) widget_->hide();
        owner_.keepShownPanelsOnTop();
    }

    bool isVisible() const { return visible_; }
    xcb_window_t window() const { return widget_ ? static_cast<xcb_window_t>(widget_->internalWinId()) : 0; }

    // Shows the drawing at the frame.
    void place(const Rect& frame, platform::Drawing drawing) {
        setFrame(frame);
        setDrawing(std::move(drawing));
        if (!visible_) orderFront();
    }
    void setFrame(const Rect& frame) {
        if (frame == frame_) return;
        const bool resized = frame.size() != frame_.size();
        frame_ = frame;
        if (widget_) widget_->setGeometry(owner_.toRoot(frame_));
        if (resized) stale_ = true;
        if (visible_) refresh();
    }
    void setDrawing(platform::Drawing drawing) {
        if (drawing == drawing_) return;
        drawing_ = std::move(drawing);
        stale_ = true;
        if (visible_) refresh();
    }
    // Brings it to the front without activating this program.
    void orderFront() {
        visible_ = true;
        owner_.keepShownPanelsOnTop();
        refresh();
        widget_->show();
        owner_.stackShownPanels(qtConnection());
    }

    // Paints again only when the drawing, the size or the compositor has changed.
    void refresh() {
        const bool translucent = owner_.compositing();
        if (widget_ && !stale_ && translucent == translucent_) return;
        stale_ = false;
        if (!widget_ || translucent != translucent_) {
            // A window's depth is fixed when it is made.
            translucent_ = translucent;
            widget_ = std::make_unique<PanelWidget>(translucent_);
            widget_->setGeometry(owner_.toRoot(frame_));
        }
        const QSize size = owner_.toRoot(frame_).size();
        if (translucent_) {
            widget_->setPicture(renderDrawing(drawing_, size));
        } else {
            ShapedPicture shaped = renderShaped(drawing_, size);
            widget_->setMask(shaped.region);
            widget_->setPicture(std::move(shaped.image));
        }
        if (visible_ && !widget_->isVisible()) {
            widget_->show();
            owner_.stackShownPanels(qtConnection());
        }
    }

private:
    QtPanels& owner_;
    std::unique_ptr<PanelWidget> widget_; // none until first shown
    Rect frame_;
    platform::Drawing drawing_;
    bool visible_ = false;
    bool stale_ = true;
    bool translucent_ = true;
};

// --- the titled window ---

class QtMirrorWindow : public platform::MirrorWindow {
public:
    QtMirrorWindow(QtPanels& owner, const Rect& contentRect) : owner_(owner) {
        widget_.setGeometry(owner_.toRoot(contentRect));
        // Its native window now, unmapped, so that the window manager can be asked
        // about its frame before it shows.
        widget_.winId();
    }
    QtMirrorWindow(const QtMirrorWindow&) = delete;
    QtMirrorWindow& operator=(const QtMirrorWindow&) = delete;

    void setTitle(const std::string& title) override { widget_.setWindowTitle(QString::fromStdString(title)); }
    void setContentAspectRatio(const Size& ratio) override {
        aspect_ = ratio;
        applyAspectHint();
    }
    Rect frameRectForContentRect(const Rect& contentRect) const override {
        const QMargins m = margins();
        return Rect{contentRect.x - m.left(), contentRect.y - m.bottom(), contentRect.width + m.left() + m.right(),
                    contentRect.height + m.top() + m.bottom()};
    }
    void setFrame(const Rect& frame) override {
        // The content's own geometry: the window manager puts its frame around it
        // (static gravity), so the frame lands where asked once its size is known.
        widget_.setGeometry(owner_.toRoot(frame).marginsRemoved(margins()));
        applyAspectHint();
    }
    void setContentView(platform::FrameView& view) override { widget_.setView(view); }
    void orderFrontRegardless() override {
        if (widget_.closed()) return;
        widget_.show();
        widget_.raise();
        applyAspectHint();
    }
    void setWillClose(std::function<void()> handler) override { widget_.setWillClose(std::move(handler)); }
    void close() override { widget_.close(); }

private:
    QMargins margins() const {
        if (widget_.isVisible() && widget_.frameGeometry() != widget_.geometry()) {
            const QRect outer = widget_.frameGeometry();
            const QRect inner = widget_.geometry();
            owner_.windowMargins_ = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        } else if (!owner_.windowMargins_ && owner_.connection_) {
            // Before the first window is shown its frame is unknown, and the window
            // would be placed by its content instead: the window manager is asked.
            owner_.windowMargins_ =
                owner_.frameExtentsBeforeShowing(static_cast<xcb_window_t>(widget_.internalWinId()));
        }
        return owner_.windowMargins_.value_or(QMargins());
    }
    // Asks the window manager to keep the content's width : height when the user
    // resizes (the aspect fields of WM_NORMAL_HINTS). Written on Qt's connection, after
    // Qt's own size hints, which it rewrites whenever it moves or resizes the window.
    void applyAspectHint() {
        xcb_connection_t* c = qtConnection();
        if (!c || !aspect_ || aspect_->width <= 0 || aspect_->height <= 0) return;
        const auto window = static_cast<xcb_window_t>(widget_.winId());
        constexpr std::uint32_t hintCount = 18;
        std::uint32_t hints[hintCount] = {};
        x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, hintCount),
            nullptr));
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_WM_SIZE_HINTS) {
            const auto count = std::min<std::uint32_t>(hintCount, reply->value_len);
            std::copy_n(static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())), count, hints);
        }
        constexpr std::uint32_t programAspect = 1u << 7;
        constexpr double scale = 10000;
        const auto numerator = static_cast<std::uint32_t>(std::lround(aspect_->width / aspect_->height * scale));
        hints[0] |= programAspect;
        hints[11] = hints[13] = numerator;
        hints[12] = hints[14] = static_cast<std::uint32_t>(scale);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            hintCount, hints);
        xcb_flush(c);
    }

    QtPanels& owner_;
    MirrorWidget widget_;
    std::optional<Size> aspect_;
};

// --- the service ---

QtPanels::QtPanels(x11::Connection* connection) : connection_(connection) {
    if (!connection_) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_->get()));
    int screenNumber = 0;
    for (; it.rem > 0 && it.data->root != connection_->root(); xcb_screen_next(&it)) ++screenNumber;
    compositorSelection_ = connection_->atom("_NET_WM_CM_S" + std::to_string(screenNumber));
    watchCompositor();
    // A managed window raised over the shown panels goes back below them at the next tick.
    raising_.setInterval(raiseInterval);
    // On our own connection: an answer on Qt's would wake its reader thread as well.
    QObject::connect(&raising_, &QTimer::timeout, &raising_, [this] { stackShownPanels(connection_->get()); });
}

Size QtPanels::measure(const std::string& text, const platform::Font& font) const {
    const QSizeF size = QFontMetricsF(systemFont(font)).size(Qt::TextSingleLine, QString::fromStdString(text));
    return {size.width(), size.height()};
}

std::unique_ptr<platform::Overlay> QtPanels::createOverlay() { return std::make_unique<QtPanel>(*this); }

std::unique_ptr<platform::Border> QtPanels::createBorder() { return std::make_unique<QtPanel>(*this); }

std::unique_ptr<platform::MirrorWindow> QtPanels::createMirrorWindow(const Rect& contentRect) {
    return std::make_unique<QtMirrorWindow>(*this, contentRect);
}

std::unique_ptr<platform::FrameView> QtPanels::createFrameView() { return std::make_unique<QtFrameView>(); }

QRect QtPanels::toRoot(const Rect& rect) {
    // Qt's global coordinates on X are the root window's.
    return QRect(static_cast<int>(std::lround(rect.minX())), static_cast<int>(std::lround(rect.minY())),
                 static_cast<int>(std::lround(rect.w())), static_cast<int>(std::lround(rect.h())));
}

void QtPanels::watchCompositor() {
    xcb_connection_t* c = connection_->get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // Told once before the first use.
        x11::Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        xcb_xfixes_select_selection_input(c, connection_->root(), compositorSelection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        const std::uint8_t notify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        connection_->addEventHandler(
            [notify, weak = std::weak_ptr<QtPanels*>(self_)](const xcb_generic_event_t& event) {
                const auto self = weak.lock();
                if (!self || (event.response_type & 0x7F) != notify) return;
                const auto& changed = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
                QtPanels& panels = **self;
                if (changed.selection != panels.compositorSelection_) return;
                panels.compositing_ = panels.askCompositing();

                for (QtPanel* panel : panels.panels_)
                    if (panel->isVisible()) panel->refresh();
            });
    }
    // Asked after the watch starts, so that no change falls between the two.
    compositing_ = askCompositing();
}

bool QtPanels::askCompositing() const {
    xcb_connection_t* c = connection_->get();
    x11::Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, compositorSelection_), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

void QtPanels::stackShownPanels(xcb_connection_t* c) const {
    if (!connection_ || !c) return;
    std::vector<xcb_window_t> shown;
    for (const QtPanel* panel : panels_)
        if (panel->isVisible()) shown.push_back(panel->window());
    stackAboveManagedWindows(c, connection_->root(), shown);
}

std::optional<QMargins> QtPanels::frameExtentsBeforeShowing(xcb_window_t window) const {
    xcb_connection_t* c = qtConnection();
    if (!connection_ || !c) return std::nullopt;
    // The window manager looks at the window: it must exist on the server first.
    x11::Reply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return requestFrameExtents(*connection_, window);
}

void QtPanels::keepShownPanelsOnTop() {
    const bool shown = std::any_of(panels_.begin(), panels_.end(), [](const QtPanel* p) { return p->isVisible(); });
    if (!connection_ || shown == raising_.isActive()) return;
    if (shown)
        raising_.start();
    else
        raising_.stop();
}

} // namespace tessadex::qt
