#pragma once
// Shared pieces of the geometry tests: a simulated desktop per test and the zone
// rectangles of the layouts the tests aim at.

#include "config/layout_templates.h"
#include "config/model.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace tessadex::testing_support {

inline std::string describe(const Rect& r) {
    std::ostringstream os;
    os.precision(17);
    os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
    return os.str();
}

inline ZoneLayout layoutOf(std::initializer_list<Rect> rects) {
    ZoneLayout layout;
    layout.name = "test";
    for (const auto& r : rects) layout.zones.push_back(Zone{Uuid::random(), r});
    return layout;
}

// Columns as the shipped templates build them: the last one ends at 1.
inline ZoneLayout columnsOf(std::initializer_list<double> fractions) {
    ZoneLayout layout;
    layout.name = "test";
    for (const Rect& r : LayoutTemplates::columns(fractions)) layout.zones.push_back(Zone{Uuid::random(), r});
    return layout;
}

inline ZoneLayout thirds() { return columnsOf({1.0 / 3, 1.0 / 3, 1.0 / 3}); }
inline ZoneLayout halves() { return columnsOf({0.5, 0.5}); }
inline ZoneLayout grid2x2() {
    return layoutOf({{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}});
}
inline ZoneLayout centreStackedSides() {
    return layoutOf(
        {{0, 0, 0.25, 0.5}, {0, 0.5, 0.25, 0.5}, {0.25, 0, 0.5, 1}, {0.75, 0, 0.25, 0.5}, {0.75, 0.5, 0.25, 0.5}});
}
inline ZoneLayout mainStack() { return layoutOf({{0, 0, 0.6, 1}, {0.6, 0, 0.4, 0.5}, {0.6, 0.5, 0.4, 0.5}}); }

// A display whose frame and visible frame are the same rectangle.
inline platform::Screen plainScreen(Rect frame, std::string name = "Display") {
    return sim::makeScreen(frame, frame, std::move(name), 1);
}

inline void expectRectNear(const Rect& expected, const Rect& actual, double tolerance = 1e-12) {
    const std::string message = "expected " + describe(expected) + ", got " + describe(actual);
    EXPECT_NEAR(expected.x, actual.x, tolerance) << message;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << message;
    EXPECT_NEAR(expected.width, actual.width, tolerance) << message;
    EXPECT_NEAR(expected.height, actual.height, tolerance) << message;
}

// Row names for parameterised tests.
template <typename Row> std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

} // namespace tessadex::testing_support
