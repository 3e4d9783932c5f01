/*
 * Shows, hides or destroys scene objects by festival number. FestivalAutoDestroy looks its number
 * up in OnWake, so the number has to be known by then, while FestivalElementController acts
 * whenever SetFestival is called. The registration binds their fields by name and fills only the
 * paths of an element, not its handles.
 */
#include "shell/sdk/FestivalComponents.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "shell/sdk/FestivalIdDictionary.h"

namespace Redizad {

void FestivalAutoDestroy::OnWake() {
    // A key without a number yields 0, so a FestivalId of 0 matches then.
    const bool same = FestivalId == FestivalIdDictionary::GetFestival(FestivalKey);
    if (IsHide) {
        Owner().SetActive(same);
    } else if (!same) {
        platform::Engine::Get().Destroy(&Owner());
    }
}

void RegisterFestivalComponentTypes() {
    platform::ComponentRegistry::Register<FestivalAutoDestroy>("Redizad.FestivalAutoDestroy")
        .Field("FestivalKey", &FestivalAutoDestroy::FestivalKey)
        .Field("FestivalId", &FestivalAutoDestroy::FestivalId)
        .Field("IsHide", &FestivalAutoDestroy::IsHide);
    platform::ComponentRegistry::Register<FestivalElementController>("FestivalElementController")
        .Field("elements", [](platform::Component& c, const platform::Json& v) {
            if (!v.is_array()) return false;
            // Collected aside and moved in at the end, so one bad entry leaves the component's
            // elements as they were.
            std::vector<FestivalElementController::Element> elements;
            for (const auto& element : v) {
                FestivalElementController::Element e;
                if (!platform::detail::ReadField(element, e.paths)) return false;
                elements.push_back(std::move(e));
            }
            static_cast<FestivalElementController&>(c).elements = std::move(elements);
            return true;
        });
}

}  // namespace Redizad

void FestivalElementController::SetFestival(int FestivalId) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Elements are handled in order: an object listed under both 0 and 1 ends up hidden for
        // theme 0.
        const bool show = static_cast<int>(i) == FestivalId;
        for (auto& gob : elements[i].gobs) {
            if (auto* object = gob.Get()) object->SetActive(show);
        }
        for (const auto& path : elements[i].paths) {
            if (auto* object = Owner().FindChild(path)) object->SetActive(show);
        }
    }
}
