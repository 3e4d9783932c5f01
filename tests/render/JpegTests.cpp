/*
 * Encodes small generated frames to JPEG and decodes them again with TurboJPEG, an independent
 * path that shows which colour ended up in which channel. The second test covers refusals: a frame
 * without pixels, a frame with too few bytes and a target folder that doesn't exist. It then saves
 * one frame successfully and looks at the first bytes of the file.
 */
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/render/Jpeg.h"

using platform::render::EncodeJpeg;
using platform::render::FrameBuffer;
using platform::render::SaveJpeg;

namespace {

// Left half red, right half blue, with an alpha the encoder must ignore.
FrameBuffer TwoColours(int width, int height) {
    FrameBuffer frame{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four bytes per pixel, row by row. The cast comes first so that the product is
            // computed in size_t. Green isn't written, as the vector starts out zeroed.
            std::uint8_t* p = &frame.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = x < width / 2 ? 255 : 0;
            p[2] = x < width / 2 ? 0 : 255;
            p[3] = 7;
        }
    return frame;
}

// Decodes to RGB so the test sees the channel order the file really has.
std::vector<std::uint8_t> DecodeRgb(const std::string& jpeg, int& width, int& height) {
    tjhandle decoder = tjInitDecompress();
    int subsampling = 0, colours = 0;
    auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    EXPECT_EQ(tjDecompressHeader3(decoder, bytes, jpeg.size(), &width, &height, &subsampling, &colours), 0);
    // The header has to be read first, because it supplies the size for this buffer. The row pitch
    // of 0 passed below means tightly packed rows of width * 3 bytes.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    EXPECT_EQ(tjDecompress2(decoder, bytes, jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0), 0);
    tjDestroy(decoder);
    return rgb;
}

}  // namespace

TEST(Jpeg, EncodesTheColoursInTheirOrder) {
    auto jpeg = EncodeJpeg(TwoColours(32, 16), 95);
    ASSERT_TRUE(jpeg) << jpeg.error().message;
    int width = 0, height = 0;
    const auto rgb = DecodeRgb(*jpeg, width, height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 16);
    // Samples row 8 at columns 4 and 28. Both lie well away from the colour change at column 16,
    // where lossy compression mixes the two sides, and the bounds leave room for small losses.
    const std::uint8_t* left = &rgb[(8 * 32 + 4) * 3];
    const std::uint8_t* right = &rgb[(8 * 32 + 28) * 3];
    EXPECT_GT(left[0], 230);
    EXPECT_LT(left[2], 25);
    EXPECT_LT(right[0], 25);
    EXPECT_GT(right[2], 230);
}

TEST(Jpeg, RefusesEmptyFramesAndUnwritablePlaces) {
    EXPECT_FALSE(EncodeJpeg(FrameBuffer{}));
    FrameBuffer truncated = TwoColours(4, 4);
    // A 4 by 4 frame needs 4 * 4 * 4 = 64 bytes, so 10 no longer match its stated size.
    truncated.rgba.resize(10);
    EXPECT_FALSE(EncodeJpeg(truncated));

    // The process id keeps test runs in parallel from sharing a folder.
    const auto folder = std::filesystem::temp_directory_path() / ("rz-jpeg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto missing = folder / "no-such-folder" / "a.jpg";
    auto refused = SaveJpeg(TwoColours(4, 4), missing);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find(missing.string()), std::string::npos);

    ASSERT_TRUE(SaveJpeg(TwoColours(4, 4), folder / "a.jpg"));
    std::ifstream in(folder / "a.jpg", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(bytes.size(), 2u);
    // A JPEG stream begins with the start-of-image marker FF D8. The casts are needed because char
    // may be signed, and then 0xFF would compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
    std::filesystem::remove_all(folder);
}
