#pragma once
// Scene components that follow the festival theme numbers.
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace Redizad {

// Keeps or removes one decorated object: when created, with IsHide the object is shown exactly when
// FestivalId equals the slot's number; without IsHide the whole object is destroyed when they differ.
class FestivalAutoDestroy : public platform::Component {
public:
    void OnWake() override;

    std::string FestivalKey;
    int FestivalId = 0;
    bool IsHide = false;
};

}  // namespace Redizad

// Shows one set of objects out of several: element i is shown when the theme number is i.
class FestivalElementController : public platform::Component {
public:
    struct Element {
        std::vector<platform::Handle<platform::SceneObject>> gobs;
        std::vector<std::string> paths;  // stored form: paths below the controller's object
    };

    // Shows every object of element `FestivalId`, hides all others; an id outside the array hides all.
    void SetFestival(int FestivalId);

    std::vector<Element> elements;
};

namespace Redizad {
// Registers "Redizad.FestivalAutoDestroy" and "FestivalElementController" with the type registry.
void RegisterFestivalComponentTypes();
}  // namespace Redizad
