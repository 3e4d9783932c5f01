/*
 * Compresses a FrameBuffer to JPEG in memory with TurboJPEG and can save the result through the
 * atomic file writer. Encoder and output buffer are held by smart pointers, so early returns
 * release them.
 */
#include "platform/render/Jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

#include "platform/files/AtomicFile.h"

namespace platform::render {
namespace {

struct EncoderDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct BufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

Result<std::string> EncodeJpeg(const FrameBuffer& frame, int quality) {
    // Negative sizes become 0 before the unsigned multiplication, which would otherwise wrap. A
    // 640 x 480 frame needs 1,228,800 bytes.
    const std::size_t needed = static_cast<std::size_t>(std::max(frame.width, 0)) * std::max(frame.height, 0) * 4;
    if (frame.width <= 0 || frame.height <= 0 || frame.rgba.size() < needed) return Error{"jpeg: empty frame"};
    std::unique_ptr<void, EncoderDeleter> encoder(tjInitCompress());
    if (!encoder) return Error{"jpeg: the encoder could not start"};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The 0 after the width means rows without padding. RGBX skips the alpha byte, so transparent
    // pixels keep their stored colour.
    const int status = tjCompress2(encoder.get(), frame.rgba.data(), frame.width, 0, frame.height, TJPF_RGBX, &out,
                                   &size, TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
    // Takes ownership before the status test, so a buffer allocated by a failed call is freed too.
    std::unique_ptr<unsigned char, BufferDeleter> owned(out);
    if (status != 0) return Error{std::string("jpeg: ") + tjGetErrorStr2(encoder.get())};
    return std::string(reinterpret_cast<const char*>(owned.get()), size);
}

Status<> SaveJpeg(const FrameBuffer& frame, const std::filesystem::path& file, int quality) {
    Result<std::string> bytes = EncodeJpeg(frame, quality);
    if (!bytes) return bytes.error();
    Status<> written = TryWriteFileAtomically(file, *bytes);
    if (!written) return Error{"jpeg: " + file.string() + ": " + written.error().message};
    return {};
}

}  // namespace platform::render
