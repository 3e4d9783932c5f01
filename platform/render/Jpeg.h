#pragma once
// JPEG encoding of frame buffers (libjpeg-turbo). JPEG has no alpha: the colour channels are encoded
// as they are and the alpha byte is ignored.
#include <filesystem>
#include <string>

#include "platform/core/Result.h"
#include "platform/render/FrameBuffer.h"

namespace platform::render {

// Quality 1..100 (out of range is clamped). Fails on an empty frame or when the encoder refuses.
[[nodiscard]] Result<std::string> EncodeJpeg(const FrameBuffer& frame, int quality = 90);
// Encodes and writes the file atomically (the folder must exist); the reason names the path.
[[nodiscard]] Status<> SaveJpeg(const FrameBuffer& frame, const std::filesystem::path& file, int quality = 90);

}  // namespace platform::render
