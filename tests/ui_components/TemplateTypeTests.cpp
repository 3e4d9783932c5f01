/*
 * Builds one screen from a JSON tree and reads the values back from the live components. The
 * fixture registers the type tables, Instantiate turns the tree into objects, and the captured log
 * is searched for template complaints before single fields are compared. Types are named by string
 * in the tree, so registration has to come before Instantiate. References between objects are
 * written as names or slash paths and resolved later, starting from the object that owns the
 * component.
 */
#include <gtest/gtest.h>

#include "platform/media/MediaTypes.h"
#include "platform/media/ScratchCard.h"
#include "platform/ui/Tag.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/calendar/Calendar.h"
#include "shell/ui/calendar/DatePicker.h"
#include "shell/ui/cropper/AvatarImageDrager.h"
#include "shell/ui/cropper/ImageDrager.h"
#include "shell/ui/datepicker/DateControl.h"
#include "shell/ui/datepicker/DatePikcerMain.h"
#include "shell/ui/lists/LoopScrollRect.h"
#include "shell/ui/registry/UiComponentTypes.h"
#include "shell/ui/scratchcard/ScratchCardController.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;

namespace {

// The base SetUp runs first, then three registration calls make the platform UI, media and shell
// component names known to the template loader.
class TemplateTypes : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::RegisterUiTypes();
        media::RegisterMediaTypes();
        Redizad::RegisterUiComponentTypes();
    }
};

TEST_F(TemplateTypes, EveryComponentTypeIsKnownWithItsFields) {
    // The nesting matters as much as the fields: each referenced object sits below the component
    // that names it. "Viewport/Content" on List walks two levels down, while "Cursor" on Card is a
    // direct child.
    const Json tree = Json::parse(R"({"name": "Screen", "components": [{"type": "UI.Rect"}], "children": [
      {"name": "Card", "components": [{"type": "UI.Rect"},
        {"type": "Media.ScratchCard", "fields": {"brushSize": 30, "inputEnabled": false, "surface": {"image": "none"}}},
        {"type": "Media.ScratchCardManager", "fields": {"card": ""}},
        {"type": "Media.ScratchAnimator", "fields": {"card": "", "speed": 2, "path": [[0, 1, 2, 1], [0.5, 3, 4]]}},
        {"type": "Redizad.ScratchCardController", "fields": {"cursor": "Cursor", "scratchCardMgr": "", "scratchAnimator": "",
          "scratchImages": [{"surfaceSprite": {"image": "gold"}, "canvasRendererCard": "Cursor"}]}}],
       "children": [{"name": "Cursor", "components": [{"type": "UI.Rect"}]}]},
      {"name": "List", "components": [{"type": "UI.Rect"},
        {"type": "Redizad.LoopScrollRect", "fields": {"content": "Viewport/Content", "viewport": "Viewport", "panelSpace": 20,
          "padding": [4, 6], "movementType": "clamped"}}],
       "children": [{"name": "Viewport", "components": [{"type": "UI.Rect"}],
         "children": [{"name": "Content", "components": [{"type": "UI.Rect"}]}]}]},
      {"name": "Picker", "components": [{"type": "UI.Rect"},
        {"type": "LoopDatePikcer.DatePikcerMain", "fields": {"MaxShowItem": 5, "YearSR": "Year", "startYear": 1950,
          "defaultYear": 1990, "defaultMonth": 6, "endYear": 2020}}],
       "children": [{"name": "Year", "components": [{"type": "UI.Rect"},
         {"type": "LoopDatePikcer.DatePikcerScrollRect", "fields": {"type": "Year", "SelectedValue": 1}}]}]},
      {"name": "Drum", "components": [{"type": "UI.Rect"},
        {"type": "Redizad.DateControl", "fields": {"_itemtype": "_month", "curve_scale": [[0, 0], [1, 0.5]],
          "itemColor_hig": "#FF0000"}}]},
      {"name": "Popup", "components": [{"type": "UI.Rect"}, {"type": "Redizad.DatePicker", "fields": {"calendar": "Caption"}}],
       "children": [{"name": "Caption", "components": [{"type": "UI.Rect"}, {"type": "UI.Text"},
         {"type": "Redizad.Calendar", "fields": {"datePicker": ""}}]}]},
      {"name": "Avatar", "components": [{"type": "UI.Rect"},
        {"type": "Redizad.AvatarImageDrager", "fields": {"rtf_Avatar_Back": "B", "rtf_ScaleTemps": ["S0", "S1"], "maxScaleTimes": 3}}]},
      {"name": "Cell", "components": [{"type": "UI.Rect"}, {"type": "UI.Tag", "fields": {"tag": "Cell"}},
        {"type": "Redizad.ImageDrager", "fields": {"cellId": 4, "isForceOutParentPanel": true, "parentPanel": ""}}]}
    ]})");
    SceneObject* screen = engine->Instantiate(tree);
    ASSERT_NE(screen, nullptr);
    // A non-null screen alone does not prove that the tree was understood, so log lines containing
    // "Template:" count as failures too. ADD_FAILURE does not stop the test, so one run lists all
    // such lines.
    for (const auto& line : capture->Texts()) {
        if (line.find("Template:") != std::string::npos) ADD_FAILURE() << line;
    }
    auto* card = screen->FindChild("Card")->GetComponent<media::ScratchCard>();
    EXPECT_FLOAT_EQ(card->brushSize, 30);
    EXPECT_FALSE(card->InputEnabled());
    auto* animator = screen->FindChild("Card")->GetComponent<media::ScratchAnimator>();
    // The size is asserted because the next lines index the vector. In an entry the first number
    // is not part of the position: [0.5, 3, 4] gives position (3, 4). The optional fourth number
    // sets newStroke, as in [0, 1, 2, 1].
    ASSERT_EQ(animator->path.size(), 2u);
    EXPECT_TRUE(animator->path[0].newStroke);
    EXPECT_EQ(animator->path[1].position, (Vec2{3, 4}));
    auto* controller = screen->FindChild("Card")->GetComponent<Redizad::ScratchCardController>();
    ASSERT_EQ(controller->scratchImages.size(), 1u);
    // Get takes the owner as the starting point of the lookup, so the stored name "Cursor" yields
    // Card/Cursor.
    EXPECT_EQ(controller->cursor.Get(controller->Owner()), screen->FindChild("Card/Cursor"));
    // Follows two references in a row, controller to manager and manager to card, and must end at
    // the ScratchCard on the same object.
    EXPECT_EQ(controller->scratchCardMgr.Get(controller->Owner())->Card(), card);
    auto* list = screen->FindChild("List")->GetComponent<Redizad::LoopScrollRect>();
    EXPECT_FLOAT_EQ(list->panelSpace, 20);
    EXPECT_EQ(list->padding, (Vec2{4, 6}));
    // Content() gives the UiRect component of the referenced object, not the object itself.
    EXPECT_EQ(list->Content(), screen->FindChild("List/Viewport/Content")->GetComponent<ui::UiRect>());
    auto* picker = screen->FindChild("Picker")->GetComponent<LoopDatePikcer::DatePikcerMain>();
    EXPECT_EQ(picker->MaxShowItem, 5);
    EXPECT_EQ(picker->endYear, 2020);
    // Enum fields are written by enumerator name, here the string "_month".
    EXPECT_EQ(screen->FindChild("Drum")->GetComponent<Redizad::DateControl>()->_itemtype, Redizad::DateControl::ItemType::_month);
    EXPECT_FLOAT_EQ(screen->FindChild("Avatar")->GetComponent<Redizad::AvatarImageDrager>()->maxScaleTimes, 3);
    auto* cell = screen->FindChild("Cell")->GetComponent<Redizad::ImageDrager>();
    EXPECT_EQ(cell->cellId, 4);
    EXPECT_TRUE(cell->isForceOutParentPanel);
    // The tag is looked up through the object, which shows that the UI.Tag component on Cell took
    // effect there.
    EXPECT_EQ(ui::TagOf(cell->Owner()), "Cell");
}

}  // namespace
