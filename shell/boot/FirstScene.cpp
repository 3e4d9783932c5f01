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
    bool componentsEnabled = true;
};

// Object order is creation order: the Starter comes last so that everything it reaches exists.
const PlacedObject kFirstScene[] = {
    {"MainHostObject", true,
     {"Redizad.NetWork.WebRequestAnalyzer", "Redizad.NetWork.ActionStepAnalyzer"}},
    {GooglePlayUtil::kObjectName, true, {GooglePlayUtil::kTypeName}},
    // Diagnostics: the log viewer switch, the fading log, and the frame-rate label that boot enables
    // (it removes itself in builds that are not test apps).
    {"ReporterManager", true, {"Redizad.ReporterManager"}},
    {"VersionScreenLogPrinter", true, {"DEVPLOPING.VersionScreenLogPrinter"}},
    {"FPSTool", true, {"Redizad.FPSTool"}, false},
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
            platform::Component* component = object->AddComponent(type->Create(), typeName);
            if (!placed.componentsEnabled) component->SetEnabled(false);
        }
    }
    return complete;
}

}  // namespace Redizad
