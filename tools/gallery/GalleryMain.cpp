// redizad-gallery --out DIR [--only NAME]: renders every scene of the gallery table into DIR/NAME.png.
// Each scene runs in a fresh engine on the virtual clock, so the pictures are the same on every run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/engine/Log.h"
#include "platform/render/Renderer.h"
#include "tools/gallery/ComponentScenes.h"

int main(int argc, char** argv) {
    std::filesystem::path out = "docs/gallery";
    std::string only;
    for (int i = 1; i < argc; ++i) {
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
    const auto scratch = std::filesystem::temp_directory_path() / ("redizad-gallery-" + std::to_string(::getpid()));
    int written = 0;
    for (const gallery::Scene& scene : gallery::kScenes) {
        if (!only.empty() && only != scene.name) continue;
        {
            gallery::Stage stage(scratch / scene.name, scene.width, scene.height);
            scene.build(stage);
            platform::render::Renderer renderer;
            renderer.clearColor = gallery::kBackdrop;
            const auto file = out / (std::string(scene.name) + ".png");
            // A scene that took its own snaps is saved as their strip; otherwise its end state (and
            // further shots, framesBetween frames apart).
            std::vector<platform::render::FrameBuffer> pictures = stage.Snaps();
            if (pictures.empty()) {
                pictures.push_back(renderer.Render());
                for (int shot = 1; shot < scene.shots; ++shot) {
                    stage.Frames(scene.framesBetween);
                    pictures.push_back(renderer.Render());
                }
            }
            if (const auto saved = gallery::Strip(pictures, 4).SavePng(file); !saved) {
                std::fprintf(stderr, "redizad-gallery: %s: %s\n", file.c_str(), saved.error().message.c_str());
                return 1;
            }
            std::printf("%s\n", file.c_str());
            ++written;
        }
    }
    std::filesystem::remove_all(scratch);
    return written > 0 ? 0 : 1;
}
