#pragma once
// Registers the UI toolkit's component types with the component type registry ("UI.Rect",
// "UI.Image", ...), so stored templates can build screens. Call once before instantiating templates;
// calling again is harmless. docs/ui-components.md lists the names and fields.
// Also the field readers that component families outside the toolkit share when they register theirs.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/json/Json.h"

namespace platform::ui {

void RegisterUiTypes();

// A sprite field given as {"atlas": a, "sprite": s} or {"image": name}, looked up in the sprite
// library (an unknown name gives nullopt); false when the value has neither form.
bool ReadSpriteField(const Json& v, std::optional<Sprite>& out);

// An enum field given as a number or as one of `words` (case-sensitive, in enum order).
template <class T, class E>
ComponentType::FieldSetter EnumField(E T::*member, std::initializer_list<const char*> words) {
    std::vector<std::string> list(words.begin(), words.end());
    return [member, list](Component& c, const Json& v) {
        if (v.is_number_integer()) {
            int i = 0;
            if (!detail::ReadField(v, i) || i < 0 || i >= static_cast<int>(list.size())) return false;
            static_cast<T&>(c).*member = static_cast<E>(i);
            return true;
        }
        if (!v.is_string()) return false;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == v.get<std::string>()) {
                static_cast<T&>(c).*member = static_cast<E>(i);
                return true;
            }
        }
        return false;
    };
}

// A reference field (ObjectRef, SceneObjectRef) given as a path relative to the component's object.
template <class T, class R>
ComponentType::FieldSetter PathField(R T::*member) {
    return [member](Component& c, const Json& v) {
        if (!v.is_string()) return false;
        (static_cast<T&>(c).*member).SetPath(v.get<std::string>());
        return true;
    };
}

// The fields every selectable control reads ("interactable", "transition", the colours and sprites).
template <class T>
void SelectableFields(ComponentType& type) {
    type.Field("interactable", [](Component& c, const Json& v) {
        bool b = true;
        if (!detail::ReadField(v, b)) return false;
        static_cast<T&>(c).SetInteractable(b);
        return true;
    });
    type.Field("transition", EnumField(&T::transition, {"none", "colorTint", "spriteSwap"}));
    type.Field("targetGraphic", PathField(&T::targetGraphic));
    type.Field("normalColor", [](Component& c, const Json& v) { return detail::ReadField(v, static_cast<T&>(c).colors.normal); });
    type.Field("highlightedColor", [](Component& c, const Json& v) { return detail::ReadField(v, static_cast<T&>(c).colors.highlighted); });
    type.Field("pressedColor", [](Component& c, const Json& v) { return detail::ReadField(v, static_cast<T&>(c).colors.pressed); });
    type.Field("disabledColor", [](Component& c, const Json& v) { return detail::ReadField(v, static_cast<T&>(c).colors.disabled); });
    type.Field("highlightedSprite", [](Component& c, const Json& v) { return ReadSpriteField(v, static_cast<T&>(c).spriteState.highlighted); });
    type.Field("pressedSprite", [](Component& c, const Json& v) { return ReadSpriteField(v, static_cast<T&>(c).spriteState.pressed); });
    type.Field("disabledSprite", [](Component& c, const Json& v) { return ReadSpriteField(v, static_cast<T&>(c).spriteState.disabled); });
}

// The fields of a scroll view ("content", "viewport", "movementType", ...; docs/ui-components.md), for
// scroll views of every kind.
template <class T>
void ScrollViewFields(ComponentType& type) {
    type.Field("content", PathField(&T::content))
        .Field("viewport", PathField(&T::viewport))
        .Field("horizontalScrollbar", PathField(&T::horizontalScrollbar))
        .Field("verticalScrollbar", PathField(&T::verticalScrollbar))
        .Field("horizontal", &T::horizontal)
        .Field("vertical", &T::vertical)
        .Field("movementType", EnumField(&T::movementType, {"unrestricted", "elastic", "clamped"}))
        .Field("elasticity", &T::elasticity)
        .Field("inertia", &T::inertia)
        .Field("decelerationRate", &T::decelerationRate)
        .Field("scrollSensitivity", &T::scrollSensitivity);
}

}  // namespace platform::ui
