#pragma once
// A captured picture held in memory as 32-bit BGRA rows (little-endian ARGB words, the
// alpha byte unused). The capture keeps the buffer; a frame view paints straight from
// it, so a picture is never copied on its way to the screen.

#include "platform/capture.h"

#include <cstdint>

namespace tessadex::qt {

class PixelSurface : public platform::FrameSurface {
  public:
    virtual const std::uint8_t *pixels() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int bytesPerLine() const = 0;
};

} // namespace tessadex::qt
