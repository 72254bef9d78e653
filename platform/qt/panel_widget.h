#pragma once
// The window a panel (the drag overlay, the share's border) is painted in: frameless,
// above other windows, letting every click through, never taking focus, showing one
// picture as it is, transparency included.

#include <QImage>
#include <QWidget>

namespace tessadex::qt {

class PanelWidget : public QWidget {
public:
    // Translucent: with an alpha channel, for a compositor to blend; else of the
    // screen's own depth, to be cut to shape.
    explicit PanelWidget(bool translucent);
    void setPicture(QImage picture);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
};

} // namespace tessadex::qt
