/*
 * Shows one picture, unscaled from the top left corner, in a frameless window that passes input
 * through. The window manager is bypassed, so whoever owns the widget must place and stack it.
 */
#include "platform/qt/panel_widget.h"

#include <QPainter>

#include <utility>

namespace tessadex::qt {

PanelWidget::PanelWidget(bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint) {
    setAttribute(translucent ? Qt::WA_TranslucentBackground : Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelWidget::setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

void PanelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source replaces pixels instead of blending, so transparent parts of a new picture clear what
    // was there before.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture_);
}

} // namespace tessadex::qt
