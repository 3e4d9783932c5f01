#include "shell/boot/FirstScene.h"

#include <initializer_list>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "shell/diagnostics/DebugOverlay.h"
#include "shell/sdk/android/GooglePlayUtil.h"

namespace Redizad {
namespace {

struct PlacedObject {
    const char* name;
    bool survivesSceneChange;
    std::initializer_list<const char*> components;
    bool componentsEnabled = true;
    // Builds the object with its children in place of an empty object with `components`.
    platform::SceneObject* (*build)(platform::Engine&) = nullptr;
};

// Object order is creation order: the Starter comes last so that everything it reaches exists.
const PlacedObject kFirstScene[] = {
    {"MainHostObject", true,
     {"Redizad.NetWork.WebRequestAnalyzer", "Redizad.NetWork.ActionStepAnalyzer"}},
    {GooglePlayUtil::kObjectName, true, {GooglePlayUtil::kTypeName}},
    // Diagnostics: the log viewer and its switch, the fading log, the on-screen log (where module load
    // errors show), the frame-rate label that boot enables (it removes itself in builds that are not
    // test apps), and the debug overlay, which the update screen finds when it starts.
    {"ReporterManager", true, {"Redizad.ReporterManager", "Redizad.LogViewer"}},
    {"VersionScreenLogPrinter", true, {"DEVPLOPING.VersionScreenLogPrinter"}},
    {"ScreenLogPrinter", true, {}, true, &PlaceScreenLog},
    {"FPSTool", true, {"Redizad.FPSTool"}, false},
    {"DebugTool", true, {}, true, &PlaceDebugOverlay},
    {"Starter", false, {"Redizad.Starter"}},
};

}  // namespace

bool BuildFirstScene(platform::Engine& engine) {
    bool complete = true;
    for (const PlacedObject& placed : kFirstScene) {
        platform::SceneObject* object = placed.build ? placed.build(engine) : engine.CreateObject(placed.name);
        if (!object) {
            platform::Log::Error(std::string("FirstScene: ") + placed.name + " could not be built; the scene goes without it");
            complete = false;
            continue;
        }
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
