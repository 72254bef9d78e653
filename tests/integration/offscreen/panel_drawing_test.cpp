// Panels' drawings painted with QPainter on Qt's offscreen platform: colours, rounded
// corners, line widths, text where it was measured, the shape a panel takes without
// a compositor, and the mirror window's picture fitted on black.

#include "platform/qt/panels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace tessadex::qt {
namespace {

using platform::ColourName;

// Renders short lists of fills, strokes and texts into images and reads single pixels back. Most
// checks go through renderDrawing, which keeps translucency, or renderShaped, which gives an image
// and a region whose pixels are either opaque or absent. The text checks first ask QtPanels for a
// size, so that measuring and drawing can be held against each other. The mirror window test shows
// a real widget instead: pictures are set on a view, the window holds that view as its content,
// and the widget is grabbed to see the result.
constexpr QSize canvas(120, 100);

QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Colours that went through premultiplied alpha differ from the original by rounding.
void expectNear(const QColor& actual, const QColor& expected, int tolerance) {
    // Alpha is not compared here, so callers check it themselves.
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

// Painted pixels (any alpha) inside and outside a rectangle of the image.
std::pair<int, int> paintedInsideOutside(const QImage& image, const QRect& box) {
    int inside = 0, outside = 0;
    // QRect::contains counts the edge pixels as inside: a box 10 wide at x = 10 holds columns 10
    // to 19.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++(box.contains(x, y) ? inside : outside);
    return {inside, outside};
}

TEST(PanelDrawing, AFilledRoundedRectangleHasItsColourInsideAndNothingOutside) {
    // Rows 30 to 89 of the image.
    const platform::Drawing drawing{{platform::Fill{Rect{20, 30, 80, 60}, 10, {ColourName::white, 1}}}};
    const QImage image = renderDrawing(drawing, canvas);
    ASSERT_EQ(image.size(), canvas);

    struct Row {
        const char* name;
        QPoint pixel;
        int alpha;
    };
    // The rectangle covers columns 20 to 99 and rows 30 to 89, with y growing downwards. The
    // corner's arc has its centre at (30, 40); the middle of pixel (21, 31) is about 12 away from
    // it, more than the radius of 10, so it stays empty. Pixel (60, 31) is in the same row but
    // clear of the corner, so it is painted.
    const std::vector<Row> rows{
        {"centre", {60, 60}, 255},
        {"just inside the bottom edge", {60, 88}, 255},
        {"above", {60, 25}, 0},
        {"below", {60, 95}, 0},
        {"left of it", {15, 60}, 0},
        {"in the rounded-off corner", {21, 31}, 0},
        {"along the top edge", {60, 31}, 255},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(at(image, row.pixel.x(), row.pixel.y()).alpha(), row.alpha);
    }
    EXPECT_EQ(at(image, 60, 60), QColor(Qt::white));
}

TEST(PanelDrawing, TranslucentFillsComposeSourceOverInOrder) {
    const platform::Drawing drawing{{platform::Fill{Rect{0, 0, 120, 100}, 0, {ColourName::black, 0.12}},
                                     platform::Fill{Rect{0, 0, 60, 100}, 0, {ColourName::accent, 0.3}}}};
    // Converted to a format with straight alpha, so that the colour channels read back are not
    // scaled down by the alpha.
    const QImage image = renderDrawing(drawing, canvas).convertToFormat(QImage::Format_ARGB32);
    // x = 100 lies right of the accent fill, which ends at 60, so black alone counts here: 0.12 *
    // 255 = 30.6, which is stored as a whole number.
    EXPECT_NEAR(at(image, 100, 50).alpha(), 0.12 * 255, 1);
    EXPECT_EQ(at(image, 100, 50).rgb(), QColor(Qt::black).rgb());
    // Accent at 0.3 over black at 0.12.
    const QColor accent = colour({ColourName::accent, 1});
    const QColor mixed = at(image, 30, 50);
    // The upper fill covers 0.3 and lets 0.7 of the lower one through: 0.3 + 0.12 * 0.7 = 0.384,
    // or about 98 of 255.
    EXPECT_NEAR(mixed.alpha(), (0.3 + 0.12 * 0.7) * 255, 1.5);
    // Black adds nothing to the colour channels, so the accent is weighed by its part of the total
    // alpha, 0.3 / 0.384 = 0.78. An accent channel of 200 would come out near 156.
    const double share = 0.3 / (0.3 + 0.12 * 0.7);
    expectNear(mixed,
               QColor(static_cast<int>(accent.red() * share), static_cast<int>(accent.green() * share),
                      static_cast<int>(accent.blue() * share)),
               4);
}

TEST(PanelDrawing, AStrokeIsCentredOnTheOutlineWithItsWidth) {
    const platform::Drawing drawing{{platform::Stroke{Rect{10, 10, 100, 80}, 0, {ColourName::systemRed, 1}, 4}}};
    const QImage image = renderDrawing(drawing, canvas);
    // The left edge is at x = 10: the line covers 8 to 12.
    for (int x : {8, 9, 10, 11}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(image, x, 50), colour({ColourName::systemRed, 1}));
    }
    EXPECT_EQ(at(image, 7, 50).alpha(), 0);
    EXPECT_EQ(at(image, 12, 50).alpha(), 0);
    EXPECT_EQ(at(image, 60, 50).alpha(), 0) << "a stroke leaves the inside unpainted";
}

TEST(PanelDrawing, TextIsDrawnInsideTheBoxItWasMeasuredWith) {
    QtPanels panels;
    const platform::Font font{30, platform::FontWeight::semibold};
    const Size box = panels.measure("2 + 3", font);
    // Lower bounds come first, because a box measured as nearly nothing would make the placement
    // check below meaningless.
    ASSERT_GT(box.width, 30);
    ASSERT_GT(box.height, 30);
    const platform::Drawing drawing{{platform::Text{"2 + 3", {10, 20}, font, {ColourName::white, 1}}}};
    const QImage image = renderDrawing(drawing, canvas);

    // The box's top-left corner is at (10, 20).
    const QRect measured(10, 20, static_cast<int>(box.width + 1), static_cast<int>(box.height + 1));
    const auto [inside, outside] = paintedInsideOutside(image, measured);
    // Without this an image with no text at all would pass, since it has nothing outside the box
    // either.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST(PanelDrawing, TheMeasurerGrowsWithTheTextTheSizeAndTheWeight) {
    QtPanels panels;
    const platform::Font regular{18, platform::FontWeight::regular};
    const platform::Font semibold{18, platform::FontWeight::semibold};
    const platform::Font large{64, platform::FontWeight::semibold};
    EXPECT_GT(panels.measure("1 + 2", regular).width, panels.measure("1", regular).width);
    // Not strictly wider, since a font may have no separate semibold face and then both weights
    // can measure the same.
    EXPECT_GE(panels.measure("Sharing zone 1", semibold).width, panels.measure("Sharing zone 1", regular).width);
    // The sizes are 64 and 18, a ratio of about 3.6, so a factor of 2 leaves room for how a font
    // rounds its line height.
    EXPECT_GT(panels.measure("1", large).height, 2 * panels.measure("1", regular).height);
    EXPECT_EQ(panels.measure("", regular).width, 0);
}

TEST(PanelDrawing, WithoutACompositorOnlyOutlinesLabelsAndSolidFillsShowAndOpaquely) {
    const platform::Drawing drawing{{
        platform::Fill{Rect{0, 0, 120, 100}, 0, {ColourName::black, 0.12}},  // dimming: left out
        platform::Fill{Rect{20, 20, 80, 60}, 10, {ColourName::white, 0.06}}, // tint: left out
        platform::Stroke{Rect{20, 20, 80, 60}, 10, {ColourName::white, 0.45}, 2},
        platform::Fill{Rect{40, 50, 20, 10}, 5, {ColourName::systemRed, 0.9}}, // a pill: kept
    }};
    // The fills at 0.12 and 0.06 are dropped and the one at 0.9 stays, while the stroke stays
    // although its alpha is just 0.45. What stays is painted at full alpha.
    const ShapedPicture shaped = renderShaped(drawing, canvas);
    struct Row {
        const char* name;
        QPoint pixel;
        bool shown;
    };
    // (35, 35) lies within the tinted fill but away from the outline. The outline is 2 wide on x =
    // 20, so it covers columns 19 and 20, and (50, 55) is the middle of the pill.
    const std::vector<Row> rows{
        {"dimmed background", {5, 5}, false},
        {"zone inside", {35, 35}, false},
        {"zone outline, left edge", {20, 50}, true},
        {"pill", {50, 55}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shaped.region.contains(row.pixel), row.shown);
        EXPECT_EQ(at(shaped.image, row.pixel.x(), row.pixel.y()).alpha(), row.shown ? 255 : 0);
    }
    EXPECT_EQ(at(shaped.image, 20, 50).rgb(), QColor(Qt::white).rgb()) << "the outline in its own colour";
    // Compared with systemRed at alpha 1 although the fill asked for 0.9, because the shaped image
    // has no translucent pixels.
    expectNear(at(shaped.image, 50, 55), colour({ColourName::systemRed, 1}), 2);
}

// A picture held the way the capture holds one.
class SolidPicture : public platform::FrameSurface {
public:
    SolidPicture(int width, int height, QRgb colour)
        : width_(width), height_(height), pixels_(std::size_t(width * height), colour) {}
    // Hands out a pointer into pixels_ and not a copy, so the result is valid just as long as this
    // object lives. A row takes width_ * 4 bytes because a QRgb has 4 bytes and the rows have no
    // padding: 160 for a picture 40 wide.
    std::optional<platform::Pixels> pixels() const override {
        return platform::Pixels{reinterpret_cast<const std::uint8_t*>(pixels_.data()), width_, height_, width_ * 4};
    }

private:
    int width_, height_;
    std::vector<QRgb> pixels_;
};

// Skips hidden windows, so one that was closed but not destroyed is not found. Gives null when
// nothing matches.
QWidget* topLevelTitled(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == title && widget->isVisible()) return widget;
    return nullptr;
}

TEST(MirrorWindow, ShowsThePictureFittedOnBlackAndClosesOnce) {
    QtPanels panels;
    auto view = panels.createFrameView();
    auto window = panels.createMirrorWindow(Rect{0, 0, 200, 100});
    window->setContentView(*view);
    window->setTitle("Tessadex Share — Zone 1");
    // The frame is worked out from the wanted content, so the content ends up at 200 by 100
    // whatever the frame adds around it.
    window->setFrame(window->frameRectForContentRect(Rect{0, 0, 200, 100}));
    window->orderFrontRegardless();
    QWidget* widget = topLevelTitled(QString::fromUtf8("Tessadex Share — Zone 1"));
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->size(), QSize(200, 100));

    // A square picture in a 2:1 window: pillarboxed, never stretched.
    view->setContents(std::make_shared<SolidPicture>(40, 40, qRgb(0, 200, 0)));
    // grab() paints the widget into a picture right away, so the event loop need not run between
    // setting the contents and looking.
    QImage shown = widget->grab().toImage();
    // The 40 by 40 picture grows by the smaller of 200 / 40 and 100 / 40, which is 2.5, to 100 by
    // 100. Centred, it covers columns 50 to 149, so 100 is in the picture while 20 and 180 are in
    // the side bars.
    EXPECT_EQ(shown.pixelColor(100, 50), QColor(0, 200, 0));
    EXPECT_EQ(shown.pixelColor(20, 50), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(180, 50), QColor(Qt::black));

    view->setContents(nullptr);
    shown = widget->grab().toImage();
    EXPECT_EQ(shown.pixelColor(100, 50), QColor(Qt::black)) << "no picture: plain black";

    int closings = 0;
    window->setWillClose([&] { ++closings; });
    // The first close comes from the widget and the second from the window's own interface. The
    // handler may run for just one of them.
    widget->close(); // the close button
    window->close();
    EXPECT_EQ(closings, 1);
    window.reset();
    // The view outlives its window and serves the next one.
    auto next = panels.createMirrorWindow(Rect{0, 0, 100, 100});
    next->setContentView(*view);
    // The view's first window is destroyed by now, so the view must not refer to it when it takes
    // a new picture.
    view->setContents(std::make_shared<SolidPicture>(10, 10, qRgb(255, 0, 0)));
}

} // namespace
} // namespace tessadex::qt
