/*
 * Paints the zones a ZoneCanvas computes for the widget's current size and passes pointer and
 * arrow input on to it. After input the canvas has taken, interacted() calls refresh(), which
 * compares fresh zone views with shown_, the views of the last paint, and asks for a repaint if
 * they differ; then the registered handler runs. The canvas is held by plain pointer and never
 * deleted here, so it must stay alive until setCanvas() replaces it. Without one, the panel and
 * grid are still drawn and input goes to QWidget.
 */
#include "views/settings/zone_canvas_widget.h"

#include "views/settings/view_style.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <optional>

namespace tessadex::views {

namespace {

constexpr qreal panelRadius = 10;
constexpr qreal zoneRadius = 7;

QRectF toQt(const Rect& r) { return {r.minX(), r.minY(), r.w(), r.h()}; }

Point toPoint(const QPointF& p) { return {p.x(), p.y()}; }

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }

std::optional<ZoneCanvas::Arrow> arrowOf(int key) {
    switch (key) {
    case Qt::Key_Left:
        return ZoneCanvas::Arrow::left;
    case Qt::Key_Right:
        return ZoneCanvas::Arrow::right;
    case Qt::Key_Up:
        return ZoneCanvas::Arrow::up;
    case Qt::Key_Down:
        return ZoneCanvas::Arrow::down;
    default:
        return std::nullopt;
    }
}

} // namespace

ZoneCanvasWidget::ZoneCanvasWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(qtext(ZoneCanvas::accessibleName));
}

void ZoneCanvasWidget::setCanvas(ZoneCanvas* canvas) {
    if (canvas == canvas_) return;
    canvas_ = canvas;
    // Forgets the previous canvas's zones, so that refresh() does not compare the new ones with
    // them before the next paint.
    shown_.clear();
    update();
    describe();
}

Size ZoneCanvasWidget::canvasSize() const { return {static_cast<double>(width()), static_cast<double>(height())}; }

std::vector<ZoneCanvas::ZoneView> ZoneCanvasWidget::currentViews() const {
    return canvas_ ? canvas_->zoneViews(canvasSize()) : std::vector<ZoneCanvas::ZoneView>{};
}

void ZoneCanvasWidget::refresh() {
    if (currentViews() != shown_) update();
    describe();
}

void ZoneCanvasWidget::describe() {
    const QString description = canvas_ ? QString::fromStdString(canvas_->description()) : QString();
    // Setting the same text again could make a screen reader repeat it.
    if (accessibleDescription() != description) setAccessibleDescription(description);
}

void ZoneCanvasWidget::paintEvent(QPaintEvent*) {
    ++paints_;
    // Recorded here and not in refresh(), so that paints Qt starts itself, after a resize for
    // instance, update it too.
    shown_ = currentViews();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF panel = rect();
    QPainterPath background;
    background.addRoundedRect(panel, panelRadius, panelRadius);
    painter.fillPath(background, QColor::fromRgbF(0.12f, 0.12f, 0.12f));

    QPen gridPen(white(0.05), 1);
    gridPen.setMiterLimit(10);
    painter.setPen(gridPen);
    for (const auto& line : ZoneCanvas::gridLines(canvasSize()))
        painter.drawLine(QPointF(line.from.x, line.from.y), QPointF(line.to.x, line.to.y));

    const QColor accent = palette().color(QPalette::Highlight);
    QColor accentFill = accent;
    accentFill.setAlphaF(0.45f);
    QFont numberFont = font();
    numberFont.setWeight(QFont::DemiBold);
    if (hasFocus()) {
        QPainterPath ring;
        // A 2 px pen reaches 1 px to each side of its path. Inset by 1, the ring covers the
        // outermost 2 px and is not clipped, and radius 9 keeps it parallel to the panel's corner
        // of 10.
        ring.addRoundedRect(panel.adjusted(1, 1, -1, -1), panelRadius - 1, panelRadius - 1);
        painter.strokePath(ring, QPen(accent, 2));
    }
    for (const auto& zone : shown_) {
        const QRectF body = toQt(zone.body);
        QPainterPath shape;
        shape.addRoundedRect(body, zoneRadius, zoneRadius);
        painter.fillPath(shape, zone.selected ? accentFill : white(0.12));
        QPen outline = zone.selected ? QPen(accent, 2) : QPen(white(0.5), 1);
        outline.setMiterLimit(10);
        painter.strokePath(shape, outline);

        numberFont.setPixelSize(qRound(zone.numberSize));
        painter.setFont(numberFont);
        painter.setPen(white(0.9));
        painter.drawText(body, Qt::AlignCenter, QString::fromStdString(zone.number));

        if (zone.handle) {
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::white);
            painter.drawEllipse(toQt(*zone.handle));
            painter.setBrush(Qt::NoBrush);
        }
    }
}

void ZoneCanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (!canvas_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    canvas_->pointerDown(toPoint(event->position()), canvasSize());
    interacted();
}

void ZoneCanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    // In a move event button() is always NoButton, so the held buttons are tested; on release
    // button() names the one let go.
    if (!canvas_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    canvas_->pointerMoved(toPoint(event->position()), canvasSize());
    interacted();
}

void ZoneCanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!canvas_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    canvas_->pointerUp(toPoint(event->position()), canvasSize());
    interacted();
}

void ZoneCanvasWidget::keyPressEvent(QKeyEvent* event) {
    const auto arrow = arrowOf(event->key());
    // Arrows on the keypad carry KeypadModifier, which is dropped so that they work like the
    // others. Ctrl+Shift+Left is passed on with both flags set, while Alt+Left goes to QWidget.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const bool control = held & Qt::ControlModifier;
    const bool shift = held & Qt::ShiftModifier;
    // arrowKey() comes last because it acts on the canvas and needs the earlier tests to hold;
    // when it returns false, the key is left to QWidget.
    if (!canvas_ || !arrow || (held & ~(Qt::ControlModifier | Qt::ShiftModifier)) ||
        !canvas_->arrowKey(*arrow, control, shift))
        return QWidget::keyPressEvent(event);
    interacted();
}

void ZoneCanvasWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus ring is not part of the zone views, so refresh() would not notice this change.
    update();
}

void ZoneCanvasWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ZoneCanvasWidget::interacted() {
    refresh();
    if (interacted_) interacted_();
}

bool ZoneCanvasWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const bool overHandle =
            canvas_ && canvas_->hitTest(toPoint(help->pos()), canvasSize()).kind == ZoneCanvas::Hit::Kind::handle;
        if (overHandle)
            QToolTip::showText(help->globalPos(),
                               QString::fromUtf8(ZoneCanvas::handleTooltip.data(), ZoneCanvas::handleTooltip.size()),
                               this);
        else
            QToolTip::hideText();
        // Handled even away from the handle, where any tip still showing is hidden.
        return true;
    }
    return QWidget::event(event);
}

} // namespace tessadex::views
