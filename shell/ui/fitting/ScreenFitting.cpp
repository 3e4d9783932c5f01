/*
 * Changes UI rectangles once, from values bound by the registration function at the end. The notch
 * part runs at wake and adds relative offsets to the UiRect on its own object, so it needs the app
 * configuration to exist by then. The picture part runs at start: it works out a covering size
 * from the sprite's proportions and the area to fill, and only after sizing may it move itself
 * under a new mask object.
 */
#include "shell/ui/fitting/ScreenFitting.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"
#include "shell/boot/AppConfig.h"

namespace Redizad {

using platform::Vec2;
using platform::ui::UiRect;

void AutoFitNotchScreen::DoFit() {
    const auto config = AppConfig::inst;
    // A missing configuration returns before isFitted is set, so a later DoFit can still apply the
    // rows. Once set, the flag stops a second pass, which would add the same amounts again.
    if (!config || !config->targetAutoFitNotchScreen() || isFitted) return;
    isFitted = true;
    if (auto* rect = Owner().GetComponent<UiRect>()) {
        for (const auto& d : fitDatas) {
            switch (d.type) {
                case FitNotchScreenType::Height: rect->sizeDelta.y += d.value; break;
                // The value is added with its sign and y points up: -80 lowers the top edge by 80,
                // while +80 on a Bottom row raises the bottom edge by 80.
                case FitNotchScreenType::Top: rect->SetOffsetMax(rect->OffsetMax() + Vec2{0, d.value}); break;
                case FitNotchScreenType::Bottom: rect->SetOffsetMin(rect->OffsetMin() + Vec2{0, d.value}); break;
            }
        }
    }
    // Reached even with no UiRect or an empty list, but not when the check at the top returned
    // early.
    if (autoDestroy) platform::Engine::Get().Destroy(this);
}

void ImageAutofitScreen::OnStart() {
    auto& object = Owner();
    platform::ui::Canvas* scaler = nullptr;
    // The search starts at the parent and stops at the nearest canvas, so one on this object
    // itself is not considered.
    for (auto* p = object.Parent(); p && !scaler; p = p->Parent()) scaler = p->GetComponent<platform::ui::Canvas>();
    auto* image = object.GetComponent<platform::ui::Image>();
    auto* rect = object.GetComponent<UiRect>();
    if (image) image->maskable = true;
    auto& engine = platform::Engine::Get();
    Vec2 target{static_cast<float>(engine.Screen().width), static_cast<float>(engine.Screen().height)};
    if (useParentRect) {
        auto* parentRect = object.Parent() ? object.Parent()->GetComponent<UiRect>() : nullptr;
        target = parentRect ? parentRect->Size() : Vec2{0, 0};
    }
    const platform::Sprite* sprite = image ? image->MainSprite() : nullptr;
    // Guards the divisions below. A missing parent rectangle arrives here as a zero target and
    // ends in the same log entry.
    if (!sprite || !rect || sprite->rect.width <= 0 || sprite->rect.height <= 0 || target.x <= 0 || target.y <= 0) {
        platform::Log::Error("ImageAutofitScreen Fail => " + object.Path());
        return;
    }
    const float r = sprite->rect.width / sprite->rect.height;
    // Without a reference width the canvas keeps pixel size: one unit per pixel.
    const float k = scaler && scaler->referenceSize.x > 0 ? scaler->referenceSize.x / target.x : 1.f;
    // Covers the target by matching one side and letting the other overflow. A 200x100 sprite has
    // r = 2: on a 1000x1000 screen 1 < 2, so the height is matched, giving 2000x1000. On 3000x1000
    // the width is matched, giving 3000x1500. A reference width of 1500 on that second screen
    // makes k 0.5 and the result 1500x750.
    const Vec2 size = target.x / target.y < r ? Vec2{r * target.y * k, target.y * k} : Vec2{target.x * k, target.x / r * k};
    rect->SetSize(size);
    if (!UseMaskCut || !object.Parent()) return;
    auto* parent = object.Parent();
    // Read before the masker joins the same parent, so that it can take over the picture's place
    // in the sibling order.
    const int index = object.SiblingIndex();
    auto* masker = platform::Engine::Get().CreateObject(object.Name() + "_masker", parent);
    auto* maskRect = masker->AddComponent<UiRect>();
    masker->AddComponent<platform::ui::Image>()->raycastTarget = false;
    masker->AddComponent<platform::ui::Mask>()->showMaskGraphic = false;
    masker->SetSiblingIndex(index);
    masker->localScale = {1, 1, 1};
    masker->localPosition = {0, 0, 0};
    maskRect->Stretch();
    // Changing the parent changes what the local position refers to, so the world position is
    // saved first and put back afterwards.
    const auto world = rect->WorldPosition();
    object.SetParent(masker);
    rect->SetWorldPosition(world);
    object.localScale = {1, 1, 1};
}

void RegisterScreenFittingTypes() {
    using platform::Component;
    using platform::ComponentRegistry;
    using platform::Json;
    ComponentRegistry::Register<AutoFitNotchScreen>("Redizad.AutoFitNotchScreen")
        .Field("fitDatas", [](Component& c, const Json& v) {
            // [{"type": 0 height | 1 top | 2 bottom, "value": units}, ...]
            if (!v.is_array() || v.size() > kMaxFitDatas) return false;
            // Rows are collected aside and moved in only when all are valid; one bad row leaves
            // fitDatas as it was.
            std::vector<FitNotchScreenData> rows;
            for (const auto& r : v) {
                FitNotchScreenData d;
                int type = 0;
                // The range check protects the cast to the enum below. Absent keys keep the
                // defaults, so {} becomes a Height row of 80.
                if (!r.is_object() || (r.contains("type") && !platform::detail::ReadField(r["type"], type)) || type < 0 ||
                    type > 2 || (r.contains("value") && !platform::detail::ReadField(r["value"], d.value))) {
                    return false;
                }
                d.type = static_cast<FitNotchScreenType>(type);
                rows.push_back(d);
            }
            static_cast<AutoFitNotchScreen&>(c).fitDatas = std::move(rows);
            return true;
        })
        .Field("autoDestroy", &AutoFitNotchScreen::autoDestroy);
    ComponentRegistry::Register<ImageAutofitScreen>("Redizad.ImageAutofitScreen")
        .Field("useParentRect", &ImageAutofitScreen::useParentRect)
        .Field("UseMaskCut", &ImageAutofitScreen::UseMaskCut);
}

}  // namespace Redizad
