#pragma once
// The zone canvas on screen: a dark rounded panel with a faint grid and the layout's
// numbered zones, the selected one in the accent colour with its round resize
// handle, and a ring round the panel while it has the keyboard focus. The pointer
// and the arrow keys go to the canvas's logic, which snaps and writes the layout;
// the widget repaints only when what it shows has changed, and keeps its
// accessible description, which screen readers announce, at the logic's.

#include "settings/zone_canvas.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace tessadex::views {

class ZoneCanvasWidget : public QWidget {
public:
    explicit ZoneCanvasWidget(QWidget* parent = nullptr);

    // The canvas shown; none shows the empty panel.
    void setCanvas(ZoneCanvas* canvas);
    // Repaints if a zone, its number or the selection has changed since the last
    // paint, and describes the selected zone afresh.
    void refresh();
    // Runs after each press, move, release and arrow key: the selection may have changed.
    void onInteraction(std::function<void()> handler) { interacted_ = std::move(handler); }

    // The paints so far, for telling what a change cost.
    int paintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    Size canvasSize() const;
    std::vector<ZoneCanvas::ZoneView> currentViews() const;
    void interacted();
    // The accessible description at the canvas's: screen readers announce its changes.
    void describe();

    ZoneCanvas* canvas_ = nullptr;
    std::vector<ZoneCanvas::ZoneView> shown_; // what the last paint drew
    std::function<void()> interacted_;
    int paints_ = 0;
};

} // namespace tessadex::views
