/*
 * Builds UI objects from JSON templates and checks that type names, field names and references
 * arrive in the live components, then checks how sprites of an unloaded atlas are obtained. The
 * type registration in the fixture has to precede Instantiate, which looks up component types by
 * their registered names. Problems met while building appear in the captured log, so the tests
 * read that log as well as the resulting objects. The sprite library is static state, so the test
 * that fills it also empties it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiTypes.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Reads the whole file into memory before parsing. A file that cannot be opened gives an empty
// text, which goes to the parser like any other.
Json ReadJson(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return Json::parse(s.str());
}

class Templates : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterUiTypes();
    }
};

TEST_F(Templates, SampleUpdateScreenBuildsWithToolkitTypes) {
    // Replaces the fixture's 400 x 300 screen before the template is built. The scale of 1.5
    // expected below then means a canvas of 720 x 1280 units.
    engine->Screen().width = 1080;
    engine->Screen().height = 1920;
    const Json tree = ReadJson(std::filesystem::path(RZ_SOURCE_DIR) / "samples/release/bundles/VersionUpdater/VersionUpdater.template.json");
    SceneObject* screen = engine->Instantiate(tree);
    ASSERT_NE(screen, nullptr);
    // Every UI type and field of the sample is known; only the shell's own types are not (yet).
    for (const auto& line : capture->Texts()) {
        // ADD_FAILURE does not end the test, so one run lists the complete set of offending lines.
        if (line.find("UI.") != std::string::npos) ADD_FAILURE() << line;
    }
    auto* canvasOn = screen->GetComponent<Canvas>();
    ASSERT_NE(canvasOn, nullptr);
    EXPECT_EQ(canvasOn->sortingOrder, 10);
    EXPECT_NEAR(canvasOn->EffectiveScale(), 1.5f, 1e-4f);
    auto* slider = screen->FindChild("ProgressBox/Slider")->GetComponent<Slider>();
    ASSERT_NE(slider, nullptr);
    slider->SetValue(0.4f);
    auto* fill = screen->FindChild("ProgressBox/Slider/Fill")->GetComponent<UiRect>();
    // The slider moves its fill by the right anchor, and does so inside SetValue: no frame runs
    // between the call and this check.
    EXPECT_FLOAT_EQ(fill->anchorMax.x, 0.4f);
    auto* notice = screen->FindChild("Notice")->GetComponent<Text>();
    EXPECT_EQ(notice->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(screen->FindChild("Service")->GetComponentByTypeName("UI.Button") != nullptr, true);
}

TEST_F(Templates, FieldsOfEveryTypeAreSetByName) {
    // Covers the different spellings of a value: number arrays for vectors and padding, words for
    // enums, a hex string for a colour and an object name for a reference.
    const Json tree = Json::parse(R"({"name": "Root", "components": [{"type": "UI.Rect", "fields": {"anchorMin": [0, 0],
        "anchorMax": [1, 1], "size": [0, 0]}}, {"type": "UI.Canvas", "fields": {"renderMode": "camera", "planeDistance": 10}}],
      "children": [
        {"name": "List", "components": [
          {"type": "UI.Rect", "fields": {"offset": [5, 6], "size": [200, 100], "pivot": [0, 1]}},
          {"type": "UI.Image", "fields": {"type": "filled", "fillAmount": 0.5, "fillOrigin": 1, "color": "#FF000080"}},
          {"type": "UI.RectClip", "fields": {}},
          {"type": "UI.CanvasGroup", "fields": {"alpha": 0.5, "blocksRaycasts": false}},
          {"type": "UI.ScrollView", "fields": {"content": "Content", "movementType": "clamped", "horizontal": false}},
          {"type": "UI.VerticalLayout", "fields": {"spacing": 4, "padding": [1, 2, 3, 4], "childAlignment": "upperCenter"}}],
         "children": [{"name": "Content", "components": [{"type": "UI.Rect", "fields": {}}]}]}]})");
    SceneObject* o = engine->Instantiate(tree);
    ASSERT_NE(o, nullptr);
    // Log lines with this prefix report types or fields that the template loader does not know. On
    // failure the first captured line is printed, guarded because the log may be empty.
    EXPECT_EQ(capture->Count("Template:"), 0) << (capture->Texts().empty() ? "" : capture->Texts().front());
    auto* c = o->GetComponent<Canvas>();
    EXPECT_EQ(c->renderMode, RenderMode::Camera);
    EXPECT_FLOAT_EQ(c->planeDistance, 10);
    auto* list = o->FindChild("List");
    EXPECT_EQ(list->GetComponent<UiRect>()->AnchoredPosition(), (Vec2{5, 6}));
    auto* image = list->GetComponent<Image>();
    EXPECT_EQ(image->type, ImageType::Filled);
    EXPECT_EQ(image->fillOrigin, 1);
    // The last hex pair is the alpha: 0x80 = 128, and 128 / 255 ≈ 0.502.
    EXPECT_NEAR(image->color.a, 128 / 255.0f, 1e-4);
    EXPECT_FALSE(list->GetComponent<CanvasGroup>()->blocksRaycasts);
    auto* scroll = list->GetComponent<ScrollView>();
    EXPECT_EQ(scroll->movementType, MovementType::Clamped);
    // The list's components stand before its children in the template, so the name "Content" has
    // to resolve to an object that is described only later.
    EXPECT_EQ(scroll->Content(), o->FindChild("List/Content")->GetComponent<UiRect>());
    // The template says UI.VerticalLayout, but the component is a LayoutGroup whose axis follows
    // from that type name.
    auto* layout = list->GetComponent<LayoutGroup>();
    EXPECT_EQ(layout->axis, LayoutAxis::Vertical);
    // Of the padding numbers [1, 2, 3, 4], the third is the top.
    EXPECT_FLOAT_EQ(layout->padding.top, 3);
    EXPECT_EQ(layout->childAlignment, TextAnchor::UpperCenter);
}

TEST_F(Templates, UnknownAtlasIsAskedForThroughTheEngineUntilDelivered) {
    SpriteLibrary::Clear();
    auto atlas = std::make_shared<SpriteAtlas>();
    atlas->name = "late_atlas";
    auto texture = std::make_shared<Texture>();
    texture->width = texture->height = 2;
    // 2 · 2 pixels of 4 bytes each make 16.
    texture->rgba.assign(16, 255);
    atlas->sprites["dot"] = Sprite{"dot", texture, {0, 0, 2, 2}};
    std::vector<std::string> asked;
    bool deliver = false;
    // The handler notes the request first and may deliver within the same call. It captures this
    // test's locals by reference, so it must not be called after they are gone.
    auto handler = engine->AddAtlasRequestHandler([&](const std::string& tag, const Engine::AtlasDelivery& d) {
        asked.push_back(tag);
        if (deliver) d(atlas);
    });
    EXPECT_FALSE(SpriteLibrary::FindSprite("late_atlas", "dot"));  // nobody has it yet: asked, and asked again
    EXPECT_FALSE(SpriteLibrary::FindSprite("late_atlas", "dot"));
    deliver = true;
    // The atlas arrives while this lookup is running, so the same call already returns the sprite.
    const auto sprite = SpriteLibrary::FindSprite("late_atlas", "dot");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture, texture);
    EXPECT_TRUE(SpriteLibrary::FindSprite("late_atlas", "dot"));  // known now: not asked again
    // A missing sprite in a known atlas is simply not found; it triggers no new request.
    EXPECT_FALSE(SpriteLibrary::FindSprite("late_atlas", "missing"));
    // Five lookups, three requests: two that went unanswered and the one that was delivered.
    EXPECT_EQ(asked, (std::vector<std::string>{"late_atlas", "late_atlas", "late_atlas"}));
    handler.Reset();
    SpriteLibrary::Clear();
}

}  // namespace
