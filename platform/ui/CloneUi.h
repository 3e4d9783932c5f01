#pragma once
// Copies a subtree of UI elements (rows made from a template row): the objects with their names,
// active flags and transforms, and their rectangles, images and texts with every public setting.
// Other components are not copied. The copy is made under `parent` as its last child and wakes there.
#include "platform/engine/SceneObject.h"

namespace platform::ui {

SceneObject* CloneUiTree(const SceneObject& source, SceneObject* parent);

}  // namespace platform::ui
