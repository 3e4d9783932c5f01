#pragma once
// Small builders for UI tests: a root canvas on a small screen, rectangles and images placed by their
// bottom-left corner, and pointer injection through platform::Input.
#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"
#include "tests/support/EngineFixture.h"

namespace rztest {

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine->Screen().width = 400;
        engine->Screen().height = 300;
        platform::ui::PointerEvents::Ensure();
        root = engine->CreateObject("Canvas");
        root->AddComponent<platform::ui::UiRect>();
        canvas = root->AddComponent<platform::ui::Canvas>();
    }
    // A rectangle under `parent` anchored at the parent's bottom-left, its bottom-left corner at (x, y).
    platform::SceneObject* Box(const std::string& name, platform::SceneObject* parent, float x, float y, float w, float h) {
        auto* o = engine->CreateObject(name, parent);
        auto* r = o->AddComponent<platform::ui::UiRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        r->pivot = {0, 0};
        r->sizeDelta = {w, h};
        r->SetAnchoredPosition({x, y});
        return o;
    }
    platform::SceneObject* ImageBox(const std::string& name, platform::SceneObject* parent, float x, float y, float w, float h) {
        auto* o = Box(name, parent, x, y, w, h);
        o->AddComponent<platform::ui::Image>();
        return o;
    }
    void MoveTo(platform::Vec2 p) {
        engine->GetInput().InjectMouseMove(p);
        Frames(1);
    }
    void Press(platform::Vec2 p) {
        engine->GetInput().InjectMouseMove(p);
        engine->GetInput().InjectMouseButton(0, true);
        Frames(1);
    }
    void Release(platform::Vec2 p) {
        engine->GetInput().InjectMouseMove(p);
        engine->GetInput().InjectMouseButton(0, false);
        Frames(1);
    }
    void Click(platform::Vec2 p) {
        Press(p);
        Release(p);
    }

    platform::SceneObject* root = nullptr;
    platform::ui::Canvas* canvas = nullptr;
};

}  // namespace rztest
