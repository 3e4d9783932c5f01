// The module's surface as a live host registers it: the generated reference, editor annotations and
// static-check configuration must be what the registry gives, and every name the module is promised
// must be bound. REDIZAD_WRITE_SURFACE=1 rewrites the generated files instead of comparing them (the
// module-surface build target).
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/hotfix_host/HostFixture.h"
#include "tools/surface/SurfaceFiles.h"

namespace {

// What the module is promised by name: configuration, host, services, networking, UI components.
const char* const kPromisedNames[] = {
    // the configuration record
    "Redizad.AppConfig.inst", "Redizad.AppConfig.ABOffsetEncypt", "Redizad.AppConfig.targetAUTHKEY",
    "Redizad.AppConfig.targetSignIdentifier", "Redizad.AppConfig.MerchantId", "Redizad.AppConfig.LogD",
    "Redizad.AppConfig.LogW", "Redizad.AppConfig.GSIdentifiers", "Redizad.AppConfig.TestDeviceUID",
    "Redizad.AppConfig.UseTestDeviceUID", "Redizad.AppConfig.UseTestAccountEmail", "Redizad.AppConfig.UseTestAccountPsw",
    "Redizad.AppConfig.TestCardListIdx", "Redizad.AppConfig.TestCardLists", "Redizad.AppConfig.ForceAFOrganic",
    "Redizad.AppConfig.GuideAB", "Redizad.AppConfig.SkipAutoPopUI", "Redizad.AppConfig.SkipGameGuide",
    "Redizad.AppConfig.SkipChargeGuide", "Redizad.AppConfig.ForceRecordGameVideo", "Redizad.AppConfig.UIIDFix",
    "Redizad.AppConfig.SKILLZ_URL", "Redizad.AppConfig.SKILLZ_APP_KEY", "Redizad.AppConfig.SKILLZ_SECRET_KEY",
    "Redizad.AppConfig.SKILLZ_STRING_FOR_IV", "Redizad.AppConfig.IS_TEST_APP", "Redizad.AppConfig.target_GSURL",
    "Redizad.AppConfig.InitClear", "Redizad.AppConfig.TestCardList.name", "Redizad.AppConfig.UIIds.VoteId",
    // the module host
    "Log.Info", "Log.Warning", "Log.Error", "SceneObject.Find", "SceneObject.Create", "Json.Decode", "Json.Encode",
    "Async.Await", "Async.Start", "Wait.Seconds", "Wait.NextFrame", "Vector3", "Color",
    "Redizad.HotfixStatusType.UserReady", "Redizad.RediZadEventDispatcher.Instance",
    "Redizad.RediZadEventDispatcher.AddEventListener", "Redizad.RediZadBaseEvent.New",
    // services and networking
    "Redizad.SDKInstance.SetHotfixStatus", "Redizad.SDKInstance.CurrentRegionName",
    "Redizad.NetWork.WebRequestAnalyzer.Add", "Redizad.NetWork.ActionStepAnalyzer.New", "Redizad.ClientIPs.IPv4v6",
    "Redizad.NetWork.HttpRequest.New", "Redizad.NetWork.HttpRequest.GenSignature", "Hotfix.NetWork.AppWebSocket.Initialize",
    "Redizad.VersionUpdater.SupportEmail", "Redizad.Utils.Base64StringToInt32s",
    "Redizad.Utils.PrintBase64StringToInt32s", "Redizad.NetWork.HttpRequest.GenWWWForm", "Redizad.NetWork.WWWForm.fields",
    "Redizad.ClientIPs.IPv4", "Redizad.ClientIPs.IPv6", "Redizad.SDKInstance.ShowAdSucc",
    "Redizad.SDKInstance.SetStatusBarHidden", "FestivalElementController.SetFestival",
    "Redizad.DevelopEnterpoint.UserEmail", "Redizad.DevelopEnterpoint.UserPSW",
    // UI components
    "Redizad.ScratchCardController.FillScratchCard", "Redizad.ScratchCardController.eraseProgressAction",
    "Redizad.ScratchCardController.OnScratching", "Redizad.ScratchCardController.SetScratchImage",
    "Redizad.ScratchCardController.OnPause", "Redizad.ScratchCardController.OnStop",
    "Redizad.DateControl.GetDateInfo", "Redizad.DatePicker.Show", "Redizad.DatePicker.SetDate", "Redizad.Calendar.SetDate",
    "Redizad.Date.New", "Redizad.AvatarImageDrager.SetSprite", "Redizad.AvatarImageDrager.ResetSprite",
    "Redizad.AvatarImageDrager.OnDragingCall", "Redizad.Sprite.FindImage", "Redizad.ColorTintButton.interactableColor",
    "Redizad.SpriteSwapButton.interactableColor", "Redizad.LongClickCTButton.onLongClick",
    "Redizad.LongClickSSButton.onLongClick", "Redizad.LongClickButton.onLongClick", "Redizad.LongClickButton.onShortClick",
    "Redizad.PointerButton.onPointerDown", "Redizad.SpriteAnimPlayer.Play", "Redizad.SpriteAnimPlayer.Pause",
    "Redizad.SpriteAnimPlayer.Stop", "Redizad.SpriteAnimPlayer.playStarted", "Redizad.SpriteAnimPlayer.playCompleted",
    "UI.Mesh.AddVert", "Redizad.LoopScrollRect.ClearTopStatus",
    "LoopDatePikcer.DatePikcerMain.SetDate", "Redizad.ImageDrager.cellId", "Redizad.ButtonSoundPlayer.PlaySound",
    "Redizad.GoldNumTool.NumUnit", "Redizad.SceneAssets.Instantiate", "UI.Text.text", "UI.Button.onClick",
};

class ModuleSurfaceTest : public rztest::HostTest {
protected:
    // The registry of a host that has made every registration, with a module that does nothing.
    Redizad::Surface::Entries Registered() {
        Install({{"Hotfix.lua", "Hotfix = Hotfix or {}\n"},
                 {"Hotfix/AppEnterPoint.lua", "Hotfix.AppEnterPoint = {}\nfunction Hotfix.AppEnterPoint.Run(host, json) end\n"}});
        StartHost();
        EXPECT_TRUE(Redizad::HotfixEnterpoint::appdomain);
        if (!Redizad::HotfixEnterpoint::appdomain) return {};
        return Redizad::HotfixEnterpoint::appdomain->Domain().Registry().Entries();
    }
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ModuleSurfaceTest, GeneratedFilesAreWhatTheRegistryGives) {
    const auto entries = Registered();
    ASSERT_FALSE(entries.empty());
    const bool rewrite = std::getenv("REDIZAD_WRITE_SURFACE") != nullptr;
    for (const auto& file : Redizad::Surface::kGeneratedFiles) {
        SCOPED_TRACE(file.path);
        const auto path = std::filesystem::path(RZ_SOURCE_DIR) / file.path;
        const std::string expected = file.write(entries);
        if (rewrite) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << expected;
            continue;
        }
        EXPECT_TRUE(ReadText(path) == expected)
            << file.path << " differs from the binding registry; regenerate it with\n"
            << "    cmake --build build --target module-surface\nand commit the result.";
    }
}

TEST_F(ModuleSurfaceTest, EveryPromisedNameIsBound) {
    std::set<std::string> bound;
    for (const auto& e : Registered()) bound.insert(e.Path());
    for (const char* name : kPromisedNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(bound.count(name)) << name << " is promised to the module but not in the binding registry";
    }
}

TEST_F(ModuleSurfaceTest, SignaturesNameBoundTypesAndOptionalResults) {
    std::map<std::string, std::string> signature;
    for (const auto& e : Registered()) signature[e.Path()] = e.result;
    EXPECT_EQ(signature["Redizad.AppConfig.inst"], "Redizad.AppConfig?");
    EXPECT_EQ(signature["Redizad.AppConfig.GSIdentifiers"], "string?");
    EXPECT_EQ(signature["Redizad.RediZadBaseEvent.New"], "Redizad.RediZadBaseEvent");
}

}  // namespace
