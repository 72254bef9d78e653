#pragma once
// Shared pieces of the drag tests: the layout the tests drag over.

#include "config/model.h"

#include "support/printing.h"

#include <gtest/gtest.h>

#include <string>

namespace tessadex {

namespace testing_support {

inline ZoneLayout thirds() {
    ZoneLayout layout;
    layout.name = "Thirds";
    for (int i = 0; i < 3; ++i) layout.zones.push_back(Zone{Uuid::random(), Rect{i / 3.0, 0, 1 / 3.0, 1}});
    return layout;
}

} // namespace testing_support
} // namespace tessadex
