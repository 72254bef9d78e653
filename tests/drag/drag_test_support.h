#pragma once
// Shared pieces of the drag tests: readable rectangles in failure messages, row
// names for tables, and the layout the tests drag over.

#include "config/model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessadex {

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace testing_support {

template <typename Row> std::string rowName(const ::testing::TestParamInfo<Row>& row) { return row.param.name; }

inline ZoneLayout thirds() {
    ZoneLayout layout;
    layout.name = "Thirds";
    for (int i = 0; i < 3; ++i) layout.zones.push_back(Zone{Uuid::random(), Rect{i / 3.0, 0, 1 / 3.0, 1}});
    return layout;
}

} // namespace testing_support
} // namespace tessadex
