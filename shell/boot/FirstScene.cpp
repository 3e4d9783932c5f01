#include "shell/boot/FirstScene.h"

#include <initializer_list>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "shell/sdk/android/GooglePlayUtil.h"

namespace Redizad {
namespace {

struct PlacedObject {
    const char* name;
    bool survivesSceneChange;
    std::initializer_list<const char*> components;
};

// Object order is creation order: the Starter comes last so that everything it reaches exists.
const PlacedObject kFirstScene[] = {
    {"MainHostObject", true,
     {"Redizad.NetWork.WebRequestAnalyzer", "Redizad.NetWork.ActionStepAnalyzer"}},
    {GooglePlayUtil::kObjectName, true, {GooglePlayUtil::kTypeName}},
    {"Starter", false, {"Redizad.Starter"}},
};

}  // namespace

bool BuildFirstScene(platform::Engine& engine) {
    bool complete = true;
    for (const PlacedObject& placed : kFirstScene) {
        platform::SceneObject* object = engine.CreateObject(placed.name);
        if (placed.survivesSceneChange) object->MarkSurviveSceneChange();
        for (const char* typeName : placed.components) {
            const platform::ComponentType* type = platform::ComponentRegistry::Find(typeName);
            if (!type) {
                platform::Log::Error(std::string("FirstScene: component type ") + typeName + " is not registered; " +
                                     placed.name + " goes without it");
                complete = false;
                continue;
            }
            object->AddComponent(type->Create(), typeName);
        }
    }
    return complete;
}

}  // namespace Redizad
