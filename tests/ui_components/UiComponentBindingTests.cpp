// The UI components driven from module code through the real host: the module finds each component
// by its type name, calls it and sets its listeners; the test reads the results and the log.
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/media/ScratchCard.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/cropper/ImageDrager.h"
#include "shell/ui/datepicker/DatePikcerMain.h"
#include "shell/ui/lists/LoopScrollRect.h"
#include "shell/ui/scratchcard/ScratchCardController.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using namespace platform;

// Builds the native scene before a module starts, because the module code looks objects up by name
// as soon as it runs. The pointers kept here let a test compare the native state with what the
// module logged.
class UiBindings : public rztest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ui::RegisterUiTypes();
        auto* scratch = engine->CreateObject("Scratch");
        // The rect goes on first, and Owner() leads back to the same object, so the card ends up
        // beside it.
        card = scratch->AddComponent<ui::UiRect>()->Owner().AddComponent<media::ScratchCard>();
        auto* mgr = scratch->AddComponent<media::ScratchCardManager>();
        mgr->card.Set(card);
        controller = scratch->AddComponent<Redizad::ScratchCardController>();
        controller->scratchCardMgr.Set(mgr);

        auto* listObject = engine->CreateObject("List");
        listObject->AddComponent<ui::UiRect>();
        auto* content = engine->CreateObject("Content", listObject)->AddComponent<ui::UiRect>();
        list = listObject->AddComponent<Redizad::LoopScrollRect>();
        // Set binds the reference directly to a component, where a template would give a path.
        list->content.Set(content);
        auto* item = engine->CreateObject("Item", &content->Owner());
        // Created through the registry under "UI.Rect", the same name that the script passes to
        // GetComponent for List/Content/Item.
        item->AddComponent(ComponentRegistry::Find("UI.Rect")->Create(), "UI.Rect");

        // No wheel is assigned to this picker, which the date check in the first test relies on.
        engine->CreateObject("Picker")->AddComponent<LoopDatePikcer::DatePikcerMain>();
        cell = engine->CreateObject("Cell")->AddComponent<Redizad::ImageDrager>();
    }
    // Wraps the body in Hotfix.AppEnterPoint.Run, installs it with the root module and starts the
    // host, which calls that function. Locals of the body live on only in the closures that it
    // stores, such as listeners, so a test can still fire those after Run returns.
    void Run(const std::string& body) {
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n"},
                 {"Hotfix/AppEnterPoint.lua",
                  "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json)\n" + body + "\nend\n"}});
        StartHost();
    }
    // Borrowed pointers: the components belong to the engine's objects, and these stay null until
    // SetUp has filled them.
    media::ScratchCard* card = nullptr;
    Redizad::ScratchCardController* controller = nullptr;
    Redizad::LoopScrollRect* list = nullptr;
    Redizad::ImageDrager* cell = nullptr;
};

// The script performs its calls during Run. The checks below then read the log for what Lua saw
// and the components for what really changed, and fire the stored listeners from the native side.
TEST_F(UiBindings, ModuleDrivesTheComponentsByTheirMembers) {
    Run(R"lua(
local sc = SceneObject.Find("Scratch"):GetComponent("Redizad.ScratchCardController")
sc.scratchAnimatorAction = function(word) Log.Info("action " .. word) end
sc:ClearScratchCard()
Log.Info("progress " .. sc.ScratchCardProgress)
sc.ScratchCardInputEnabled = false
Log.Info("input " .. tostring(sc.ScratchCardInputEnabled))
sc:FillScratchCard()
sc:ClearInputPositions()
sc:OnPlay()

local list = SceneObject.Find("List"):GetComponent("Redizad.LoopScrollRect")
list.requestTopPanel.requestDelegate = function(status) Log.Info("top " .. status) end
list.controlPanels = { SceneObject.Find("List/Content/Item"):GetComponent("UI.Rect") }
list:UpdateControledContentSize()
Log.Info("panels " .. #list.controlPanels .. " status " .. list.requestBottomPanel.requestOffsetStatus)
list:ClearTopStatus()
list:ClearBottomStatus()
list:UpdateAutoContentSize()

local picker = SceneObject.Find("Picker"):GetComponent("LoopDatePikcer.DatePikcerMain")
picker:SetDate(2001, 2, 3)
Log.Info("date " .. picker:GetDateMMDDYYYY())

local c = SceneObject.Find("Cell"):GetComponent("Redizad.ImageDrager")
c.cellId = 7
c.OnRecoveryCall = function(cell) Log.Info("recovered " .. cell.cellId) end
c.OnExchangeCellCall = function(cell, target) Log.Info("exchange " .. cell.cellId .. " " .. tostring(target)) end
)lua");
    // Clearing the card counts as full progress, and Lua prints the float as 1.0. The later
    // FillScratchCard takes it back to 0, which is why the native value read below differs from
    // the logged one.
    EXPECT_EQ(capture->Count("progress 1.0"), 1);
    EXPECT_EQ(capture->Count("input false"), 1);
    EXPECT_FALSE(controller->ScratchCardInputEnabled());
    EXPECT_EQ(controller->ScratchCardProgress(), 0);
    EXPECT_EQ(capture->Count("action Play"), 0);  // no animator on this card
    // OnPlay raised no action here, so the listener is called directly to prove that the Lua
    // function was stored in the native field.
    controller->scratchAnimatorAction("Completed");
    EXPECT_EQ(capture->Count("action Completed"), 1);

    // The Lua table with one rect became a list of length 1 when read back, and the untouched
    // bottom panel reports status 0.
    EXPECT_EQ(capture->Count("panels 1 status 0"), 1);
    ASSERT_TRUE(list->requestTopPanel.requestDelegate);
    list->requestTopPanel.requestDelegate(2);
    EXPECT_EQ(capture->Count("top 2"), 1);

    EXPECT_EQ(capture->Count("date 01/01/1980"), 1);  // a picker without wheels keeps its defaults

    EXPECT_EQ(cell->cellId, 7);
    ASSERT_TRUE(cell->OnRecoveryCall);
    // The native pointer reaches Lua as a component handle, so cell.cellId reads the 7 that the
    // script had written.
    cell->OnRecoveryCall(cell);
    EXPECT_EQ(capture->Count("recovered 7"), 1);
    // A null target must arrive as nil; tostring then gives "nil" and the log line reads "exchange
    // 7 nil".
    cell->OnExchangeCellCall(cell, nullptr);
    EXPECT_EQ(capture->Count("exchange 7 nil"), 1);
}

// The closure keeps a handle to the controller beyond the life of the component. Using it must
// raise a Lua error that names the type, which pcall turns into a logged message.
TEST_F(UiBindings, AHandleToAGoneComponentRaisesInTheModule) {
    Run(R"lua(
Hotfix.Later = {}
local sc = SceneObject.Find("Scratch"):GetComponent("Redizad.ScratchCardController")
function Hotfix.Later.Go()
    local ok, err = pcall(function() sc:FillScratchCard() end)
    Log.Info("ok " .. tostring(ok) .. " " .. tostring(err))
end
)lua");
    // A frame runs between the destroy request and the module call, so the handle is used after
    // the component has gone.
    engine->Destroy(controller);
    engine->RunFrames(1);
    ASSERT_TRUE(Redizad::HotfixEnterpoint::appdomain);
    // The call itself succeeds, because pcall inside Go catches the error. The failure shows only
    // in the log, where both counts below match the same line.
    EXPECT_TRUE(Redizad::HotfixEnterpoint::appdomain->InvokeStatic("Hotfix.Later", "Go", {}));
    EXPECT_EQ(capture->Count("ok false"), 1);
    EXPECT_EQ(capture->Count("Redizad.ScratchCardController is destroyed"), 1);
}

}  // namespace
