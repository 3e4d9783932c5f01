#pragma once
// The graphics-quality settings of the process: a named quality level, the per-pixel light count, the
// anti-aliasing sample count and the texture limit (each step halves texture resolution). The
// renderer reads them every frame and honours what it can (render/Renderer.h says which).
#include <string>
#include <vector>

namespace platform {

struct GraphicsQuality {
    int qualityLevel = 3;     // index into Names()
    int pixelLightCount = 2;
    int antiAliasing = 2;     // samples: 0, 2, 4 or 8
    int textureLimit = 0;     // 0 full resolution .. 3 an eighth

    // The quality levels, lowest first.
    static const std::vector<std::string>& Names();
    // The name of `qualityLevel` ("" when out of range).
    std::string LevelName() const;
};

}  // namespace platform
