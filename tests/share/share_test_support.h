#pragma once
// Shared pieces of the share tests: rectangles compared with a tolerance.

#include "platform/types.h"

#include "support/printing.h"

#include <gtest/gtest.h>

#include <string>

namespace tessadex {

namespace testing_support {

inline void expectRectNear(const Rect& expected, const Rect& actual) {
    EXPECT_NEAR(expected.x, actual.x, 1e-9);
    EXPECT_NEAR(expected.y, actual.y, 1e-9);
    EXPECT_NEAR(expected.width, actual.width, 1e-9);
    EXPECT_NEAR(expected.height, actual.height, 1e-9);
}

} // namespace testing_support
} // namespace tessadex
