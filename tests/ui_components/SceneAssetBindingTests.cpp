// Templates of installed bundles built from module code, and the texts and buttons the module drives.
#include <string>

#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/UiTypes.h"
#include "shell/boot/BundleOffset.h"
#include "shell/hotfix_host/ComponentAdapter.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using namespace platform;

// Copies the characters alone, so the asset payload has no terminating zero.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class SceneAssetBindings : public rztest::HostTest {
protected:
    // The bundle file has to exist before a test starts the host. The UI types are registered
    // first because the template names its components by strings such as UI.Text.
    void SetUp() override {
        HostTest::SetUp();
        ui::RegisterUiTypes();
        const std::string tree = R"({"name": "Lobby", "components": [{"type": "UI.Rect"}], "children": [
            {"name": "Title", "components": [{"type": "UI.Rect"}, {"type": "UI.Text", "fields": {"text": "Brivo"}}]},
            {"name": "Play", "components": [{"type": "UI.Rect"}, {"type": "UI.Image"}, {"type": "UI.Button"}]}]})";
        // The offset is computed from the lower-case file stem, while the script asks for
        // GameLobby, so each successful lookup also covers the change of case. The text asset
        // gives the test something that is in the bundle but is not a template.
        const auto bytes = WriteBundle({{"Lobby", AssetKind::Template, Bytes(tree)}, {"note", AssetKind::Text, Bytes("x")}},
                                       Redizad::BundleContentOffset("gamelobby"));
        WriteFile("gamelobby.ab", std::string(bytes.begin(), bytes.end()));
    }
    // Pastes the script into the body of the module's entry function and then starts the host, so
    // the script has already run when this returns and a test can inspect what it left behind. The
    // line breaks around the body keep it apart from the function's own first and last lines.
    void Run(const std::string& body) {
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n"},
                 {"Hotfix/AppEnterPoint.lua",
                  "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json)\n" + body + "\nend\n"}});
        StartHost();
    }
};

TEST_F(SceneAssetBindings, TheModuleBuildsTemplatesAndDrivesTextsAndButtons) {
    // The two click handlers add different amounts so that the total tells which of them ran: the
    // second alone gives 10, while both in turn would give 1 and then 11.
    Run(R"lua(
local lobby = Redizad.SceneAssets.Instantiate("GameLobby", "Lobby")
local title = lobby:FindChild("Title"):GetComponent("UI.Text")
Log.Info("title " .. title.text)
title.text = "Brivo - Spring Update"
local clicks = 0
local button = lobby:FindChild("Play"):GetComponent("UI.Button")
button.onClick = function() clicks = clicks + 1; Log.Info("clicked " .. clicks) end
button.onClick = function() clicks = clicks + 10; Log.Info("clicked " .. clicks) end
Log.Info("listener " .. tostring(button.onClick))
for _, bad in ipairs({"../gamelobby", "gamelobby/x", "", "Missing"}) do
  Log.Info("bad " .. bad .. " " .. tostring(Redizad.SceneAssets.Instantiate(bad, "Lobby")))
end
Log.Info("no template " .. tostring(Redizad.SceneAssets.Instantiate("GameLobby", "note")))
)lua");
    // The line break in the expected text ties the match to the original title, read before the
    // script replaced it.
    EXPECT_TRUE(capture->Contains("title Brivo\n"));
    SceneObject* lobby = engine->Find("Lobby");
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->FindChild("Title")->GetComponent<ui::Text>()->text, "Brivo - Spring Update");
    // The script had set a handler by then, so onClick can be assigned from a script but reads
    // back as nil.
    EXPECT_TRUE(capture->Contains("listener nil"));
    // Only the last listener set is called.
    lobby->FindChild("Play")->GetComponent<ui::Button>()->onClick.Invoke();
    EXPECT_TRUE(capture->Contains("clicked 10"));
    // The line break is needed because "clicked 1" is also the beginning of "clicked 10".
    EXPECT_FALSE(capture->Contains("clicked 1\n"));
    // Missing is left out of this list because it is well formed: it gets as far as the lookup and
    // yields nil, while these names are turned down for their form.
    for (const char* bad : {"../gamelobby", "gamelobby/x", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(capture->Contains(std::string("SceneAssets.Instantiate: \"") + bad + "\" is not a bundle name"));
    }
    EXPECT_TRUE(capture->Contains("bad Missing nil"));
    EXPECT_TRUE(capture->Contains("SceneAssets.Instantiate: bundle GameLobby has no template note"));
    EXPECT_TRUE(capture->Contains("no template nil"));
}

// 20,000 scene objects and components live at most: every way the module makes them is refused past
// the limit with a clear error, and destroyed objects give their places back.
TEST_F(SceneAssetBindings, TheNativeObjectsTheModuleMakesAreBoundedByACount) {
    Install({{"Hotfix.lua", R"lua(
Hotfix = Hotfix or {}
Hotfix.Thing = {}
Hotfix.Spawner = {}
function Hotfix.Spawner:OnFrame()
    for i = 1, 5000 do SceneObject.Create("spawn") end
end
local function try(what, f)
    local ok, err = pcall(f)
    Log.Info(what .. " ok=" .. tostring(ok) .. " " .. tostring(err))
end
function Hotfix.Fill()
    local made = 0
    try("fill", function() for i = 1, 30000 do SceneObject.Create("o" .. i) made = i end end)
    Log.Info("made " .. made)
end
function Hotfix.Refusals()
    try("create", function() SceneObject.Create("late") end)
    try("module component", function() Hotfix.keep:AddComponent(Hotfix.Thing) end)
    try("native component", function() Hotfix.keep:AddComponent("UI.Rect") end)
    Log.Info("lobby " .. tostring(Redizad.SceneAssets.Instantiate("GameLobby", "Lobby")))
end
function Hotfix.Lobby()
    Log.Info("lobby " .. tostring(Redizad.SceneAssets.Instantiate("GameLobby", "Lobby")))
end
)lua"},
             {"Hotfix/AppEnterPoint.lua", R"lua(
Hotfix.AppEnterPoint = {}
function Hotfix.AppEnterPoint.Run(host, json)
    Hotfix.keep = SceneObject.Create("keep")
    Hotfix.keep:AddComponent(Hotfix.Thing)
    Hotfix.keep:AddComponent("UI.Rect")
end
)lua"}});
    StartHost();
    auto& rt = *Redizad::HotfixEnterpoint::appdomain;
    auto call = [&rt](const char* name) {
        auto m = rt.Domain().FindStaticMethod("Hotfix", name, 0);
        ASSERT_TRUE(m);
        ASSERT_TRUE(rt.Domain().Invoke(*m, {}));
    };
    EXPECT_EQ(rt.Objects().Live(), 3u) << "an object, a module component and a native one";
    call("Fill");
    EXPECT_TRUE(capture->Contains("made 19997\n"));
    const std::string limit = "the module's live scene objects and components are at their limit of 20000";
    EXPECT_TRUE(capture->Contains("fill ok=false ") && capture->Contains("SceneObject.Create: " + limit));
    call("Refusals");
    EXPECT_TRUE(capture->Contains("create ok=false "));
    EXPECT_TRUE(capture->Contains("module component ok=false ") && capture->Contains("AddComponent: " + limit));
    EXPECT_TRUE(capture->Contains("native component ok=false "));
    EXPECT_TRUE(capture->Contains("SceneAssets.Instantiate(GameLobby, Lobby): " + limit));
    EXPECT_TRUE(capture->Contains("lobby nil"));
    EXPECT_EQ(rt.Objects().Live(), 20000u);
    EXPECT_EQ(engine->Find("late"), nullptr);

    // Ten objects destroyed (by anyone) make room, at the end of the frame, for a lobby of 3 objects and 6 components.
    for (int i = 1; i <= 10; ++i) engine->Destroy(engine->Find("o" + std::to_string(i)));
    EXPECT_EQ(rt.Objects().Live(), 20000u) << "until the sweep";
    Frames(1);
    EXPECT_EQ(rt.Objects().Live(), 19990u);
    call("Lobby");
    EXPECT_NE(engine->Find("Lobby"), nullptr);
    EXPECT_EQ(rt.Objects().Live(), 19999u);

    // A component that makes 5000 objects a frame is refused every frame; the frames go on.
    capture->Clear();
    for (int i = 11; i <= 15010; ++i) engine->Destroy(engine->Find("o" + std::to_string(i)));
    Frames(1);
    ASSERT_EQ(rt.Objects().Live(), 4999u);
    auto spawner = rt.Domain().GetValue("Hotfix.Spawner").AsRef();
    ASSERT_TRUE(spawner);
    Redizad::ComponentAdapter::AddModuleComponent(rt, *engine->CreateObject("Spawner"), *spawner);
    const long long frame = engine->FrameCount();
    Frames(10);
    EXPECT_EQ(engine->FrameCount(), frame + 10);
    EXPECT_EQ(rt.Objects().Live(), 20000u);
    EXPECT_GE(capture->Count("Hotfix.Spawner.OnFrame failed: SceneObject.Create: " + limit), 6);
}

}  // namespace
