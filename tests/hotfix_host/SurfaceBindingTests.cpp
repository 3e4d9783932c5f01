// Edge cases of the members bound for the module with the surface made complete: the configuration
// record stays read-only, texts the shell keeps are bounded, days that do not exist are refused, an
// event field the module assigns replaces only the module's own listener, and a module mesh is checked
// vertex by vertex, falls back to the base mesh when it fails and cannot be reached after its call.
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/PreferenceStore.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiTypes.h"
#include "shell/boot/AppConfig.h"
#include "shell/hotfix_host/DevelopEnterpoint.h"
#include "shell/hotfix_host/MaskableGraphicAdapter.h"
#include "shell/ui/buttons/PressButtons.h"
#include "shell/update/VersionUpdater.h"
#include "tests/hotfix_host/HostFixture.h"

namespace {

using namespace platform;

class SurfaceBindings : public rztest::HostTest {
protected:
    void TearDown() override {
        AppConfig::ResetForTests();
        Redizad::VersionUpdater::ResetForTests();
        HostTest::TearDown();
    }
    void RunModule(const std::string& body, const std::string& more = "") {
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n"},
                 {"Hotfix/AppEnterPoint.lua",
                  "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json)\n" + body + "\nend\n" + more}});
        StartHost();
    }
    Redizad::ModuleRuntime& Runtime() { return *Redizad::HotfixEnterpoint::appdomain; }
    // Calls the module's static method Hotfix.Later.<name>(); its error message, "" when it succeeded.
    std::string CallLater(const std::string& name) {
        auto method = Runtime().Domain().FindStaticMethod("Hotfix.Later", name, 0);
        if (!method) return "no method " + name;
        auto r = Runtime().Domain().Invoke(*method, {});
        return r ? "" : r.error().message;
    }
};

TEST_F(SurfaceBindings, TheConfigurationRecordIsReadNeverWritten) {
    auto config = std::make_shared<AppConfig>();
    config->TestDeviceUID = "424242";
    config->UseTestDeviceUID = true;
    config->GuideAB = AppConfigAB::A;
    config->TestCardLists = {{"first", "1,2"}, {"second", "3"}};
    config->UIIDFix = AppConfig::UIIds{};
    config->UIIDFix->ChargeBuyIds = {7, 8};
    config->UIIDFix->VoteId = 9;
    AppConfig::inst = config;
    RunModule(R"lua(
        local c = Redizad.AppConfig.inst
        Log.Info("uid=" .. c.TestDeviceUID .. " use=" .. tostring(c.UseTestDeviceUID) .. " guide=" .. c.GuideAB ..
            " email=" .. tostring(c.UseTestAccountEmail))
        Log.Info("cards=" .. #c.TestCardLists .. " " .. c.TestCardLists[2].name .. "=" .. c.TestCardLists[2].list)
        Log.Info("ids=" .. c.UIIDFix.ChargeBuyIds[2] .. " vote=" .. c.UIIDFix.VoteId)
        local ok, err = pcall(function() c.TestDeviceUID = "1" end)
        Log.Info("write refused=" .. tostring(not ok) .. " " .. tostring(err))
        Log.Info("still=" .. c.TestDeviceUID)
    )lua");
    EXPECT_TRUE(capture->Contains("uid=424242 use=true guide=1 email=nil"));
    EXPECT_TRUE(capture->Contains("cards=2 second=3"));
    EXPECT_TRUE(capture->Contains("ids=8 vote=9"));
    EXPECT_TRUE(capture->Contains("write refused=true"));
    EXPECT_TRUE(capture->Contains("still=424242"));
    EXPECT_EQ(config->TestDeviceUID, "424242");
}

TEST_F(SurfaceBindings, TextsTheShellKeepsAreBounded) {
    RunModule(R"lua(
        local function try(f) local ok, err = pcall(f); return ok and "ok" or ("refused: " .. tostring(err)) end
        Log.Info("mail 254: " .. try(function() Redizad.VersionUpdater.SupportEmail = string.rep("m", 254) end))
        Log.Info("mail 255: " .. try(function() Redizad.VersionUpdater.SupportEmail = string.rep("m", 255) end))
        Log.Info("mail kept=" .. #Redizad.VersionUpdater.SupportEmail)
        Log.Info("login 1024: " .. try(function() Redizad.DevelopEnterpoint.UserEmail = string.rep("e", 1024) end))
        Log.Info("psw 1025: " .. try(function() Redizad.DevelopEnterpoint.UserPSW = string.rep("p", 1025) end))
        Log.Info("write-only=" .. tostring(Redizad.DevelopEnterpoint.UserEmail))
    )lua");
    EXPECT_TRUE(capture->Contains("mail 254: ok"));
    EXPECT_TRUE(capture->Contains("mail 255: refused: VersionUpdater.SupportEmail: an address of 255 bytes is longer "
                                  "than the limit of 254"));
    EXPECT_TRUE(capture->Contains("mail kept=254"));
    EXPECT_TRUE(capture->Contains("login 1024: ok"));
    EXPECT_TRUE(capture->Contains("psw 1025: refused: DevelopEnterpoint.UserPSW: a text of 1025 bytes is longer than "
                                  "the limit of 1024"));
    EXPECT_TRUE(capture->Contains("write-only=nil"));
    EXPECT_EQ(engine->Preferences().GetString(Redizad::DevelopEnterpoint::USEREMAIL_KEY, ""), std::string(1024, 'e'));
}

TEST_F(SurfaceBindings, OnlyDaysThatExistBecomeDates) {
    struct Day {
        int y, m, d;
        bool exists;
    };
    const Day kDays[] = {{2024, 2, 29, true}, {2023, 2, 29, false}, {2024, 12, 31, true}, {2024, 13, 1, false},
                         {2024, 4, 31, false}, {2024, 1, 0, false},  {0, 1, 1, false},     {9999, 12, 31, true},
                         {10000, 1, 1, false}};
    std::string body;
    for (const auto& day : kDays) {
        const std::string args = std::to_string(day.y) + ", " + std::to_string(day.m) + ", " + std::to_string(day.d);
        body += "do local d = Redizad.Date.New(" + args + ") Log.Info('date " + args +
                "=' .. (d and (d.year .. '/' .. d.month .. '/' .. d.day) or 'nil')) end\n";
    }
    RunModule(body);
    for (const auto& day : kDays) {
        const std::string args = std::to_string(day.y) + ", " + std::to_string(day.m) + ", " + std::to_string(day.d);
        SCOPED_TRACE(args);
        const std::string shown = day.exists ? std::to_string(day.y) + "/" + std::to_string(day.m) + "/" + std::to_string(day.d) : "nil";
        EXPECT_TRUE(capture->Contains("date " + args + "=" + shown));
    }
}

TEST_F(SurfaceBindings, AnAssignedEventFieldReplacesOnlyTheModulesListener) {
    Redizad::RegisterPressButtonTypes();
    auto* object = engine->CreateObject("Hold");
    auto* button = static_cast<Redizad::LongClickButton*>(
        object->AddComponent(ComponentRegistry::Find("Redizad.LongClickButton")->Create(), "Redizad.LongClickButton"));
    int scene = 0;
    const auto sceneListener = button->onLongClick.AddListener([&] { ++scene; });
    RunModule(R"lua(
        local b = SceneObject.Find("Hold"):GetComponent("Redizad.LongClickButton")
        Hotfix.heard = {}
        b.onLongClick = function() Hotfix.heard[#Hotfix.heard + 1] = "first" end
        b.onLongClick = function() Hotfix.heard[#Hotfix.heard + 1] = "second" end
        b.onShortClick:AddListener(function() Hotfix.heard[#Hotfix.heard + 1] = "short" end)
        Hotfix.button = b
    )lua",
              R"lua(
        Hotfix.Later = {}
        function Hotfix.Later.Report() Log.Info("heard=" .. table.concat(Hotfix.heard, ",")) end
        function Hotfix.Later.Clear() Hotfix.button.onLongClick = nil end
    )lua");
    button->onLongClick.Invoke();
    button->onShortClick.Invoke();
    EXPECT_EQ(CallLater("Report"), "");
    EXPECT_TRUE(capture->Contains("heard=second,short"));
    EXPECT_EQ(CallLater("Clear"), "");
    button->onLongClick.Invoke();
    EXPECT_EQ(CallLater("Report"), "");
    EXPECT_FALSE(capture->Contains("heard=second,short,second"));
    EXPECT_EQ(scene, 2) << "the scene's own listener stays";
}

TEST_F(SurfaceBindings, AModuleMeshIsCheckedAndFallsBackToTheBaseMesh) {
    ui::RegisterUiTypes();
    auto* object = engine->CreateObject("Graphic");
    auto* rect = object->AddComponent<ui::UiRect>();
    rect->sizeDelta = {100, 50};
    auto* graphic = object->AddComponent<Redizad::MaskableGraphicAdapter::Adaptor>();
    RunModule("", R"lua(
        Hotfix.Shape = { mode = "triangle" }
        Hotfix.Shape.__index = Hotfix.Shape
        function Hotfix.Shape:PopulateMesh(mesh)
            Hotfix.kept = mesh
            mesh:Clear()
            local a = mesh:AddVert(Vector2(0, 0), Color(1, 0, 0, 1), Vector2(0, 0))
            local b = mesh:AddVert(Vector2(10, 0), Color(1, 0, 0, 1), Vector2(1, 0))
            local c = mesh:AddVert(Vector2(0, 10), Color(1, 0, 0, 1), Vector2(0, 1))
            mesh:AddTriangle(a, b, self.mode == "triangle" and c or 7)
        end
        Hotfix.shape = setmetatable({}, Hotfix.Shape)
        Hotfix.Later = {}
        function Hotfix.Later.Break() Hotfix.shape.mode = "broken" end
        function Hotfix.Later.UseKept() return Hotfix.kept.currentVertCount end
    )lua");
    auto shape = Runtime().Domain().GetValue("Hotfix.shape").AsRef();
    ASSERT_TRUE(shape);
    graphic->Attach(Redizad::HotfixEnterpoint::appdomain, *shape);

    ui::UiMesh mesh;
    graphic->PopulateMesh(mesh);
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.indices, (std::vector<int>{0, 1, 2}));
    EXPECT_FLOAT_EQ(mesh.vertices[1].position.x, 10);

    EXPECT_NE(CallLater("UseKept").find("UI.Mesh is used outside its PopulateMesh call"), std::string::npos);

    EXPECT_EQ(CallLater("Break"), "");
    graphic->PopulateMesh(mesh);
    EXPECT_EQ(mesh.vertices.size(), 4u) << "the base mesh: the rectangle";
    EXPECT_TRUE(capture->Contains("MaskableGraphicAdapter: PopulateMesh failed"));
    EXPECT_TRUE(capture->Contains("UI.Mesh.AddTriangle: vertex 7 does not exist (the mesh has 3)"));
}

}  // namespace
