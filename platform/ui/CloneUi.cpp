/*
 * Rebuilds a UI subtree by creating a fresh object for each source object, copying its transform
 * and its UiRect, Image and Text settings, then recursing into the children.
 */
#include "platform/ui/CloneUi.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"

namespace platform::ui {
namespace {

// The settings Image and Text share. The tint that Selectable writes is not among them, so a copy
// made from a highlighted element does not take over its highlight.
void CopyGraphic(const Graphic& from, Graphic& to) {
    to.color = from.color;
    to.raycastTarget = from.raycastTarget;
    to.maskable = from.maskable;
}

}  // namespace

// The copy is attached to `parent` before the source's children are walked, so `parent` must lie
// outside the source subtree; otherwise the walk would reach the copy itself.
SceneObject* CloneUiTree(const SceneObject& source, SceneObject* parent) {
    SceneObject* copy = Engine::Get().CreateObject(source.Name(), parent);
    copy->localScale = source.localScale;
    copy->localRotation = source.localRotation;
    copy->localPosition = source.localPosition;
    if (const auto* r = source.GetComponent<UiRect>()) {
        auto* c = copy->AddComponent<UiRect>();
        c->anchorMin = r->anchorMin;
        c->anchorMax = r->anchorMax;
        c->pivot = r->pivot;
        c->sizeDelta = r->sizeDelta;
        c->SetAnchoredPosition(r->AnchoredPosition());
    }
    if (const auto* i = source.GetComponent<Image>()) {
        auto* c = copy->AddComponent<Image>();
        CopyGraphic(*i, *c);
        c->type = i->type;
        c->fillMethod = i->fillMethod;
        c->fillOrigin = i->fillOrigin;
        c->fillAmount = i->fillAmount;
        c->preserveAspect = i->preserveAspect;
        c->atlasName = i->atlasName;
        c->spriteName = i->spriteName;
        c->imageName = i->imageName;
        if (const Sprite* s = i->MainSprite()) c->SetSprite(*s);
    }
    if (const auto* t = source.GetComponent<Text>()) {
        auto* c = copy->AddComponent<Text>();
        CopyGraphic(*t, *c);
        c->text = t->text;
        c->fontSize = t->fontSize;
        c->alignment = t->alignment;
        c->bold = t->bold;
        c->wrap = t->wrap;
        c->lineSpacing = t->lineSpacing;
    }
    for (const auto& child : source.Children()) {
        if (!child->IsDestroyed()) CloneUiTree(*child, copy);
    }
    // Set last, once components and children are in place. ActiveSelf is the object's own flag, so
    // a source hidden only by an ancestor gives a copy that is itself active.
    copy->SetActive(source.ActiveSelf());
    return copy;
}

}  // namespace platform::ui
