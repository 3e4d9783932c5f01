#pragma once
// Screen fitting for UI elements, each acting once:
//   AutoFitNotchScreen   moves the element's top or bottom edge or changes its height by amounts set in
//                        the scene, when the selected server entry of the app configuration asks for
//                        notch fitting; removes itself afterwards unless told not to.
//   ImageAutofitScreen   sizes a picture to cover the screen (or its parent) without distortion, at
//                        start; optionally wraps it in a mask ("<name>_masker") that cuts the overflow.
#include <vector>

#include "platform/engine/Component.h"

namespace Redizad {

enum class FitNotchScreenType { Height = 0, Top = 1, Bottom = 2 };

struct FitNotchScreenData {
    FitNotchScreenType type = FitNotchScreenType::Height;
    float value = 80;
};

inline constexpr std::size_t kMaxFitDatas = 64;

class AutoFitNotchScreen final : public platform::Component {
public:
    std::vector<FitNotchScreenData> fitDatas;
    bool autoDestroy = true;
    bool isFitted = false;

    void DoFit();
    void OnWake() override { DoFit(); }
};

class ImageAutofitScreen final : public platform::Component {
public:
    bool useParentRect = false;
    bool UseMaskCut = false;
    void OnStart() override;
};

void RegisterScreenFittingTypes();

}  // namespace Redizad
