// The pointer components and the hollow-out mask driven from module code through the real host and
// the real pointer path: the module sets the listeners, the test clicks and reads the log.
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/buttons/PressButtons.h"
#include "shell/ui/masks/HollowOutMask.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using namespace platform;

// Builds the scene in C++ and lets a Lua module attach the listeners, so calls go from the pointer
// path into the script, and the script answers through the log that the test counts.
class PointerBindings : public rztest::HostTest {
protected:
    // Types are registered before the first Box, because Add looks them up by name. The layout
    // keeps targets apart: Cell spans 10 to 90 in x and Press 200 to 280, both below y = 50, and
    // Mask covers everything from y = 100 up. Hole lies inside the mask's area, from (100, 150) to
    // (150, 200).
    void SetUp() override {
        HostTest::SetUp();
        ui::RegisterUiTypes();
        Redizad::RegisterPressButtonTypes();
        Redizad::RegisterHollowOutMaskType();
        engine->Screen().width = 400;
        engine->Screen().height = 300;
        ui::PointerEvents::Ensure();
        root = engine->CreateObject("Canvas");
        root->AddComponent<ui::UiRect>();
        root->AddComponent<ui::Canvas>();
        Box("Cell", 10, 10, 80, 40)->AddComponent<ui::Image>();
        Add(Box("Press", 200, 10, 80, 40), "Redizad.PointerButton")->Owner().AddComponent<ui::Image>();
        Add(Box("Mask", 0, 100, 400, 200), "Redizad.HollowOutMask");
        Box("Hole", 100, 150, 50, 50);
    }
    // Anchors and pivot all at zero make the position the box's lower corner, measured from the
    // canvas corner. The numbers given here can then be used directly as pointer coordinates in
    // Click.
    SceneObject* Box(const std::string& name, float x, float y, float w, float h) {
        auto* o = engine->CreateObject(name, root);
        auto* r = static_cast<ui::UiRect*>(Add(o, "UI.Rect"));
        r->anchorMin = r->anchorMax = r->pivot = {0, 0};
        r->sizeDelta = {w, h};
        r->SetAnchoredPosition({x, y});
        return o;
    }
    // Creates the component through the registry and attaches it under its type name, the name by
    // which the script asks for it in GetComponent. The lookup result is used unchecked, so the
    // type must be registered first.
    Component* Add(SceneObject* o, const std::string& type) {
        return o->AddComponent(ComponentRegistry::Find(type)->Create(), type);
    }
    // The body becomes the inside of the module's Run function. Its locals live on only in the
    // closures it creates, so anything the test calls later has to be stored under Hotfix. The
    // files are installed before the host starts and loads them.
    void Run(const std::string& body) {
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n"},
                 {"Hotfix/AppEnterPoint.lua",
                  "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json)\n" + body + "\nend\n"}});
        StartHost();
    }
    // Press and release each get a frame of their own, so the pointer path sees two separate
    // changes of the button.
    void Click(Vec2 p) {
        engine->GetInput().InjectMouseMove(p);
        engine->GetInput().InjectMouseButton(0, true);
        engine->RunFrames(1);
        engine->GetInput().InjectMouseButton(0, false);
        engine->RunFrames(1);
    }
    SceneObject* root = nullptr;
};

TEST_F(PointerBindings, ModuleListensToPointerComponentsAndSpotlightsWithTheMask) {
    // Cell starts without a click component: the first Get adds it, and the second must return the
    // same one. Later.Clear and Later.Move are kept for the second half of the test, where C++
    // invokes them by name.
    Run(R"lua(
local cell = SceneObject.Find("Canvas/Cell")
local c = Redizad.CustomPointerClick.Get(cell)
Log.Info("same " .. tostring(Redizad.CustomPointerClick.Get(cell) == c))
Log.Info("found " .. tostring(cell:GetComponent("Redizad.CustomPointerClick") == c))
c.onDown = function(go, e) Log.Info(string.format("down %s %d,%d", go.name, e.position.x, e.position.y)) end
c.onClick = function(go, e) Log.Info("click " .. go.name .. " " .. e.clickCount) end
c.onDrag = function(go, e) Log.Info("drag " .. go.name) end
local b = SceneObject.Find("Canvas/Press"):GetComponent("Redizad.PointerButton")
b.onPointerDown:AddListener(function() Log.Info("pointer down") end)
b.onPointerUp:AddListener(function() Log.Info("pointer up") end)
local m = SceneObject.Find("Canvas/Mask"):GetComponent("Redizad.HollowOutMask")
m.onClick = function() Log.Info("mask click") end
m:SetTarget(SceneObject.Find("Canvas/Hole"):GetComponent("UI.Rect"))
Hotfix.Later = {}
function Hotfix.Later.Clear() c:ClearAllLister(); b.onPointerDown:RemoveAllListeners() end
function Hotfix.Later.Move() m:SetTarget(Vector2(300, 150), Vector2(40, 40)) end
)lua");
    EXPECT_EQ(capture->Count("same true"), 1);
    EXPECT_EQ(capture->Count("found true"), 1);
    Click({50, 30});
    EXPECT_EQ(capture->Count("down Cell 50,30"), 1);
    EXPECT_EQ(capture->Count("click Cell 1"), 1);
    Click({240, 30});
    EXPECT_EQ(capture->Count("pointer down"), 1);
    EXPECT_EQ(capture->Count("pointer up"), 1);
    // (120, 170) lies within the hole, so the mask lets the click through, while (20, 280) is on
    // the mask itself. Two clicks therefore give one report.
    Click({120, 170});  // in the hole: nothing below there
    Click({20, 280});
    EXPECT_EQ(capture->Count("mask click"), 1);

    ASSERT_TRUE(Redizad::HotfixEnterpoint::appdomain);
    EXPECT_TRUE(Redizad::HotfixEnterpoint::appdomain->InvokeStatic("Hotfix.Later", "Clear", {}));
    auto* click = root->FindChild("Cell")->GetComponent<Redizad::CustomPointerClick>();
    ASSERT_NE(click, nullptr);
    // Clearing removes the down and click listeners but leaves the drag listener, so a cleared
    // component still takes part in drags.
    EXPECT_FALSE(click->onDown || click->onClick);
    EXPECT_TRUE(click->onDrag);
    Click({50, 30});
    Click({240, 30});
    // Count matches part of a line, so this covers "click Cell" with any click count.
    EXPECT_EQ(capture->Count("click Cell"), 1);
    EXPECT_EQ(capture->Count("pointer down"), 1);
    EXPECT_EQ(capture->Count("pointer up"), 2);  // only the down listeners were removed

    EXPECT_TRUE(Redizad::HotfixEnterpoint::appdomain->InvokeStatic("Hotfix.Later", "Move", {}));
    engine->RunFrames(1);
    auto* mask = root->FindChild("Mask")->GetComponent<Redizad::HollowOutMask>();
    // The two vectors are the lower corner and the size: (300, 150) plus (40, 40) gives an upper
    // corner of (340, 190). The stored values are relative to the mask's own rectangle.
    EXPECT_FLOAT_EQ(mask->_targetMin.x, 300);
    EXPECT_FLOAT_EQ(mask->_targetMax.y, 190 - 100);  // the mask's rectangle starts at y = 100
    // The old hole has closed, so the same point that let the click through before now reports a
    // mask click.
    Click({120, 170});
    EXPECT_EQ(capture->Count("mask click"), 2);
}

}  // namespace
