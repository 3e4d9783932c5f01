/*
 * Publishes the UI components to ComponentRegistry: a type name such as "UI.Image" stands for a
 * component class, and JSON keys are tied to setters that fill it. A key binds straight to a
 * member, or to a lambda where the JSON needs parsing or the component must be changed through a
 * method. The lambdas return false on JSON of the wrong kind and then leave the component
 * unchanged. Type names and keys are the data format, so renaming one stops existing data from
 * matching.
 */
#include "platform/ui/UiTypes.h"

#include <initializer_list>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Tag.h"

namespace platform::ui {

// Accepts a "sprite" name with an optional "atlas", or an "image" name; when both are there,
// "sprite" wins. True means the JSON had a usable form, not that the lookup found something: out
// takes whatever the library returned. On false, out keeps its old value.
bool ReadSpriteField(const Json& v, std::optional<Sprite>& out) {
    if (!v.is_object()) return false;
    if (v.contains("sprite") && v["sprite"].is_string()) {
        std::string atlas;
        if (v.contains("atlas") && !detail::ReadField(v["atlas"], atlas)) return false;
        out = SpriteLibrary::FindSprite(atlas, v["sprite"].get<std::string>());
        return true;
    }
    if (v.contains("image") && v["image"].is_string()) {
        out = SpriteLibrary::FindImage(v["image"].get<std::string>());
        return true;
    }
    return false;
}

namespace {

// A sprite or image name of an image. The image is resolved as soon as its names are complete, while
// the bundle it was instantiated from is still open: the image then holds its texture for good,
// even once that bundle is released. A name that cannot be resolved yet is tried again at drawing.
ComponentType::FieldSetter ImageNameField(std::string Image::*member) {
    return [member](Component& c, const Json& v) {
        if (!v.is_string()) return false;
        // The cast is unchecked, so this setter may be attached only to a type that creates an
        // Image.
        auto& image = static_cast<Image&>(c);
        image.*member = v.get<std::string>();
        // A sprite name needs its atlas, whichever key comes first: "atlas" alone leaves the other
        // two names empty and resolves nothing, then "sprite" completes the pair. An image name
        // counts only while there is no sprite name.
        const bool complete = image.spriteName.empty() ? !image.imageName.empty() : !image.atlasName.empty();
        if (complete) image.MainSprite();
        return true;
    };
}

// Adds the keys shared by Image and Text. The type comes in by reference, so the caller can go on
// chaining its own fields to it.
template <class T>
void GraphicFields(ComponentType& type) {
    type.Field("color", &T::color).Field("raycastTarget", &T::raycastTarget).Field("maskable", &T::maskable);
}

// Registers the same LayoutGroup class under one name per axis. The axis is captured by value
// because the factory can run after this call has returned. It has no key of its own, so data
// picks it through the type name.
void RegisterLayout(const std::string& name, LayoutAxis axis) {
    auto& t = ComponentRegistry::Add(ComponentType(name, [axis] {
        auto g = std::make_unique<LayoutGroup>();
        g->axis = axis;
        return std::unique_ptr<Component>(std::move(g));
    }));
    t.Field("padding", [](Component& c, const Json& v) {
        Rect r;
        if (!detail::ReadField(v, r)) return false;
        // Rect serves here just as a carrier of four numbers in Padding's member order: x 8, y 6,
        // width 4, height 12 become left 8, right 6, top 4, bottom 12.
        static_cast<LayoutGroup&>(c).padding = {r.x, r.y, r.width, r.height};
        return true;
    });
    t.Field("spacing", &LayoutGroup::spacing)
        .Field("childAlignment", [](Component& c, const Json& v) {
            if (!v.is_string()) return false;
            auto a = ParseTextAnchor(v.get<std::string>());
            if (!a) return false;
            static_cast<LayoutGroup&>(c).childAlignment = *a;
            return true;
        })
        .Field("controlChildWidth", &LayoutGroup::controlChildWidth)
        .Field("controlChildHeight", &LayoutGroup::controlChildHeight)
        .Field("forceExpandWidth", &LayoutGroup::forceExpandWidth)
        .Field("forceExpandHeight", &LayoutGroup::forceExpandHeight)
        .Field("reverseArrangement", &LayoutGroup::reverseArrangement)
        .Field("fitContent", &LayoutGroup::fitContent);
}

}  // namespace

void RegisterUiTypes() {
    // Serves both "offset" and "anchoredPosition". SetAnchoredPosition also writes localPosition,
    // for which the component must already have its owner. Anchors and pivot may be read later:
    // the next Sync recomputes the reference point and keeps the anchored position.
    auto anchored = [](Component& c, const Json& v) {
        Vec2 p;
        if (!detail::ReadField(v, p)) return false;
        static_cast<UiRect&>(c).SetAnchoredPosition(p);
        return true;
    };
    // "size" and "sizeDelta" set the same member, so the last one applied wins. It is the full
    // size only while anchorMin equals anchorMax.
    ComponentRegistry::Register<UiRect>("UI.Rect")
        .Field("anchorMin", &UiRect::anchorMin)
        .Field("anchorMax", &UiRect::anchorMax)
        .Field("pivot", &UiRect::pivot)
        .Field("offset", anchored)
        .Field("anchoredPosition", anchored)
        .Field("size", &UiRect::sizeDelta)
        .Field("sizeDelta", &UiRect::sizeDelta);

    ComponentRegistry::Register<Canvas>("UI.Canvas")
        .Field("renderMode", EnumField(&Canvas::renderMode, {"overlay", "camera"}))
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("referenceSize", &Canvas::referenceSize)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("raycastEnabled", &Canvas::raycastEnabled);
    ComponentRegistry::Register<CanvasGroup>("UI.CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    ComponentRegistry::Register<RectClip>("UI.RectClip").Field("padding", &RectClip::padding);
    ComponentRegistry::Register<Mask>("UI.Mask").Field("showMaskGraphic", &Mask::showMaskGraphic);

    // Held by reference, since GraphicFields and the chain below must add to the registered type
    // itself and not to a copy.
    auto& image = ComponentRegistry::Register<Image>("UI.Image");
    GraphicFields<Image>(image);
    image.Field("image", ImageNameField(&Image::imageName))
        .Field("atlas", ImageNameField(&Image::atlasName))
        .Field("sprite", ImageNameField(&Image::spriteName))
        .Field("type", EnumField(&Image::type, {"simple", "filled"}))
        .Field("fillMethod", EnumField(&Image::fillMethod, {"horizontal", "vertical"}))
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount)
        .Field("preserveAspect", &Image::preserveAspect);

    auto& text = ComponentRegistry::Register<Text>("UI.Text");
    GraphicFields<Text>(text);
    text.Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", [](Component& c, const Json& v) {
            if (!v.is_string()) return false;
            auto a = ParseTextAnchor(v.get<std::string>());
            if (!a) return false;
            static_cast<Text&>(c).alignment = *a;
            return true;
        })
        .Field("bold", &Text::bold)
        .Field("wrap", &Text::wrap)
        .Field("lineSpacing", &Text::lineSpacing);

    auto& button = ComponentRegistry::Register<Button>("UI.Button");
    SelectableFields<Button>(button);

    // Shared by Slider and Scrollbar. An initializer_list does not own its elements; making it
    // static keeps the array behind it alive after this function returns.
    static const std::initializer_list<const char*> kDirections = {"leftToRight", "rightToLeft", "bottomToTop", "topToBottom"};
    auto& slider = ComponentRegistry::Register<Slider>("UI.Slider");
    SelectableFields<Slider>(slider);
    slider.Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("direction", EnumField(&Slider::direction, kDirections))
        .Field("fillRect", PathField(&Slider::fillRect))
        .Field("handleRect", PathField(&Slider::handleRect))
        .Field("value", [](Component& c, const Json& v) {
            float f = 0;
            if (!detail::ReadField(v, f)) return false;
            static_cast<Slider&>(c).SetValueWithoutNotify(f);
            return true;
        });

    auto& scrollbar = ComponentRegistry::Register<Scrollbar>("UI.Scrollbar");
    SelectableFields<Scrollbar>(scrollbar);
    scrollbar.Field("direction", EnumField(&Scrollbar::direction, kDirections))
        .Field("handleRect", PathField(&Scrollbar::handleRect))
        .Field("value", [](Component& c, const Json& v) {
            float f = 0;
            if (!detail::ReadField(v, f)) return false;
            static_cast<Scrollbar&>(c).SetValueWithoutNotify(f);
            return true;
        })
        .Field("size", [](Component& c, const Json& v) {
            // Read into a local first, so that a value ReadField refuses never reaches the
            // scrollbar and its size stays as it was.
            float f = 0;
            if (!detail::ReadField(v, f)) return false;
            static_cast<Scrollbar&>(c).SetSize(f);
            return true;
        });

    ScrollViewFields<ScrollView>(ComponentRegistry::Register<ScrollView>("UI.ScrollView"));

    auto& input = ComponentRegistry::Register<InputField>("UI.InputField");
    SelectableFields<InputField>(input);
    input.Field("textComponent", PathField(&InputField::textComponent))
        .Field("placeholder", PathField(&InputField::placeholder))
        .Field("contentType",
               EnumField(&InputField::contentType, {"standard", "integerNumber", "decimalNumber", "alphanumeric", "email", "password"}))
        .Field("characterLimit", &InputField::characterLimit)
        .Field("readOnly", &InputField::readOnly)
        .Field("text", [](Component& c, const Json& v) {
            // A JSON number is refused even when contentType is a numeric one: "42" is accepted,
            // 42 is not.
            if (!v.is_string()) return false;
            static_cast<InputField&>(c).SetText(v.get<std::string>());
            return true;
        });

    RegisterLayout("UI.VerticalLayout", LayoutAxis::Vertical);
    RegisterLayout("UI.HorizontalLayout", LayoutAxis::Horizontal);

    ComponentRegistry::Register<Tag>("UI.Tag").Field("tag", &Tag::tag);

    ComponentRegistry::Register<PointerEvents>("UI.PointerEvents").Field("dragThresholdPixels", &PointerEvents::dragThresholdPixels);
}

}  // namespace platform::ui
