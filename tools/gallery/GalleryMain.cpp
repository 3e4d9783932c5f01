// redizad-gallery --out DIR [--only NAME]: renders every scene of the gallery table into DIR/NAME.png.
// Each scene runs in a fresh engine on the virtual clock, so the pictures are the same on every run.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/engine/Log.h"
#include "platform/render/Renderer.h"
#include "tools/gallery/ComponentScenes.h"

namespace {

// `left` and `right` in one picture, a thin gap between them.
platform::render::FrameBuffer SideBySide(const platform::render::FrameBuffer& left, const platform::render::FrameBuffer& right) {
    // The canvas is sized first, then filled, then both pictures are copied in. Two 216-pixel
    // pictures give 216 + 4 + 216 = 436 pixels across, and the taller one sets the height.
    constexpr int kGap = 4;
    platform::render::FrameBuffer out;
    out.width = left.width + kGap + right.width;
    out.height = std::max(left.height, right.height);
    // Filling every byte with 255 makes the gap, and the rows a shorter picture does not reach,
    // opaque white.
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 255);
    auto blit = [&out](const platform::render::FrameBuffer& from, int x0) {
        for (int y = 0; y < from.height; ++y) {
            std::copy_n(&from.rgba[static_cast<std::size_t>(y) * from.width * 4], static_cast<std::size_t>(from.width) * 4,
                        &out.rgba[(static_cast<std::size_t>(y) * out.width + x0) * 4]);
        }
    };
    blit(left, 0);
    blit(right, left.width + kGap);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out = "docs/gallery";
    std::string only;
    for (int i = 1; i < argc; ++i) {
        // An option given last, with no value after it, fails the bounds test and ends in the
        // usage message with exit code 2.
        if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
        else {
            std::fprintf(stderr, "usage: redizad-gallery [--out DIR] [--only NAME]\n");
            return 2;
        }
    }
    platform::Log::SetConsole(false);
    gallery::RegisterComponentTypes();
    std::filesystem::create_directories(out);
    // The process id in the directory name keeps two runs at the same time out of each other's
    // scratch files.
    const auto scratch = std::filesystem::temp_directory_path() / ("redizad-gallery-" + std::to_string(::getpid()));
    int written = 0;
    for (const gallery::Scene& scene : gallery::kScenes) {
        if (!only.empty() && only != scene.name) continue;
        {
            // The stage lives only inside this block, so its engine is destroyed before the next
            // scene builds its own and before the scratch directory is removed.
            gallery::Stage stage(scratch / scene.name, scene.width, scene.height);
            scene.build(stage);
            platform::render::Renderer renderer;
            renderer.clearColor = {0.93f, 0.94f, 0.96f, 1};
            std::string error;
            const auto file = out / (std::string(scene.name) + ".png");
            platform::render::FrameBuffer picture = renderer.Render();
            // Counting starts at 1 because the first picture is already taken, so a scene with the
            // default single shot runs no further frames here. The decor scene adds three
            // pictures, each 60 frames (one second) after the last, and ends 4 × 216 + 3 × 4 = 876
            // pixels wide.
            for (int shot = 1; shot < scene.shots; ++shot) {
                stage.Frames(scene.framesBetween);
                picture = SideBySide(picture, renderer.Render());
            }
            if (!picture.SavePng(file, &error)) {
                std::fprintf(stderr, "redizad-gallery: %s: %s\n", file.c_str(), error.c_str());
                return 1;
            }
            std::printf("%s\n", file.c_str());
            ++written;
        }
    }
    std::filesystem::remove_all(scratch);
    // A name given to --only that matches no scene writes nothing and so exits with 1.
    return written > 0 ? 0 : 1;
}
