#pragma once
// Shared pieces of the share tests: readable rectangles in failure messages and row
// names for tables.

#include "platform/types.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessadex {

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace testing_support {

template <typename Row> std::string rowName(const ::testing::TestParamInfo<Row>& row) { return row.param.name; }

inline void expectRectNear(const Rect& expected, const Rect& actual) {
    EXPECT_NEAR(expected.x, actual.x, 1e-9);
    EXPECT_NEAR(expected.y, actual.y, 1e-9);
    EXPECT_NEAR(expected.width, actual.width, 1e-9);
    EXPECT_NEAR(expected.height, actual.height, 1e-9);
}

} // namespace testing_support
} // namespace tessadex
