#pragma once
// An RGBA picture, 8 bits per channel, not premultiplied, rows from the top of the screen.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/engine/Math.h"

namespace platform::render {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(Rgba p, Rgba q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; }
};

struct FrameBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4

    // The pixel at column x, row y counted from the top; transparent black outside.
    Rgba At(int x, int y) const;
    // The pixel at a screen point (bottom-left origin, as the UI sees the screen).
    Rgba AtScreen(float x, float y) const { return At(static_cast<int>(x), height - 1 - static_cast<int>(y)); }
    // Writes a PNG; fails when the frame is empty or the file cannot be written.
    Status<> SavePng(const std::filesystem::path& file) const;
};

}  // namespace platform::render
