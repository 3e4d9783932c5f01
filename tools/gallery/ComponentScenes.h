#pragma once
// The gallery's table: one row per picture (docs/gallery/<name>.png). A scene builds its components
// on the stage and brings them into their typical state through the frame loop and the pointer.
// To add a component: write its builder in ComponentScenes.cpp and add a row to kScenes.
#include <span>

#include "tools/gallery/GalleryStage.h"

namespace gallery {

struct Scene {
    const char* name;
    int width;
    int height;
    void (*build)(Stage& stage);
    // A filmstrip: this many pictures side by side, `framesBetween` frames apart, the first one where
    // the builder left the scene.
    int shots = 1;
    int framesBetween = 0;
};

// Registers the component types the scenes use.
void RegisterComponentTypes();

void ScratchCardScene(Stage& stage);
void PullToRefreshScene(Stage& stage);
void DateWheelsScene(Stage& stage);
void DrumWheelScene(Stage& stage);
void CalendarScene(Stage& stage);
void AvatarCropperScene(Stage& stage);
void CellDragScene(Stage& stage);
// WidgetScenes.cpp
void PressButtonsScene(Stage& stage);
void SoundButtonsScene(Stage& stage);
void ScreenFittingScene(Stage& stage);
void NotchFittingScene(Stage& stage);
void NumberLabelsScene(Stage& stage);
void HollowOutMaskScene(Stage& stage);
void SpriteAnimationScene(Stage& stage);
void DecorScene(Stage& stage);  // DecorScene.cpp
// Strips of the animated components (MotionScenes.cpp).
void FlyToTargetScene(Stage& stage);
void SlideShowScene(Stage& stage);
void PopInScene(Stage& stage);
void UiSkeletonScene(Stage& stage);
void MeshSkeletonScene(Stage& stage);

inline constexpr Scene kScenes[] = {
    {"scratchcard", 360, 300, ScratchCardScene},
    {"pull-to-refresh", 300, 360, PullToRefreshScene},
    {"date-wheels", 360, 280, DateWheelsScene},
    {"drum-wheel", 200, 280, DrumWheelScene},
    {"calendar", 340, 380, CalendarScene},
    {"avatar-cropper", 360, 360, AvatarCropperScene},
    {"cell-drag", 420, 220, CellDragScene},
    {"press-buttons", 420, 220, PressButtonsScene},
    {"sound-buttons", 360, 160, SoundButtonsScene},
    {"screen-fitting", 360, 240, ScreenFittingScene},
    {"notch-fitting", 300, 220, NotchFittingScene},
    {"number-labels", 300, 230, NumberLabelsScene},
    {"hollow-out-mask", 300, 360, HollowOutMaskScene},
    {"sprite-animation", 420, 130, SpriteAnimationScene},
    {"decor-filmstrip", 216, 384, DecorScene, 4, 60},
    {"fly-to-target", 170, 150, FlyToTargetScene},
    {"slide-show", 160, 130, SlideShowScene},
    {"pop-in", 170, 120, PopInScene},
    {"ui-skeleton", 160, 130, UiSkeletonScene},
    {"mesh-skeleton", 150, 170, MeshSkeletonScene},
};

}  // namespace gallery
