#pragma once
// Readable failure messages and table-row test names, shared by the unit tests.

#include "platform/types.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessadex {

// Found by GoogleTest through argument-dependent lookup: rectangles print as
// (x, y, width, height) instead of their bytes.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace testing_support {

// Names parameterised tests after their rows' `name` fields.
template <typename Row> std::string rowName(const ::testing::TestParamInfo<Row>& row) { return row.param.name; }

} // namespace testing_support
} // namespace tessadex
