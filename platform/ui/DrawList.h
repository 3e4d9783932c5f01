#pragma once
// The flattened view of every canvas: graphics in draw order with their world matrix, combined group
// alpha and clip. The renderer draws it in order (back to front); raycasts walk it from the end.
#include <vector>

#include "platform/engine/Math.h"
#include "platform/ui/Affine.h"
#include "platform/ui/Graphic.h"

namespace platform::ui {

class Canvas;

struct DrawItem {
    Graphic* graphic = nullptr;
    const Canvas* canvas = nullptr;  // the batch root canvas
    Affine world;
    float alpha = 1;                 // canvas groups' alpha product
    bool visible = true;             // false for a mask's hidden graphic
    bool blocksRaycasts = true;
    bool hasClip = false;
    Rect clip;                       // screen pixels, bottom-left origin
};

// Builds the draw list of the current scene (clippers deliver their clips to the graphics as it goes).
std::vector<DrawItem> CollectDrawList();

}  // namespace platform::ui
