/*
 * Checks that a transparent overlay hands clicks and drags on to the form beneath it, and only
 * within that form's rectangle. The overlay is created last and covers both the form and the
 * outside button, so whatever reaches them has passed through it. Clearing its scrollRect stops
 * the passing altogether.
 */
#include <gtest/gtest.h>

#include "platform/ui/ScrollView.h"
#include "shell/ui/input/InputFieldScrollRectPass.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Redizad::InputFieldScrollRectPass;

namespace {

// A 200 x 200 form (scroll view) with a tall content holding an input field, a button beside the
// form, and the pass-through overlay over both.
class InputPassTest : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto* form = ImageBox("Form", root, 0, 0, 200, 200);
        scroll = form->AddComponent<ScrollView>();
        scroll->horizontal = false;
        auto* content = Box("Content", form, 0, -400, 200, 600);
        scroll->content.Set(content->GetComponent<UiRect>());
        scroll->movementType = MovementType::Unrestricted;
        auto* fieldObject = ImageBox("Field", content, 20, 500, 160, 40);
        field = fieldObject->AddComponent<InputField>();
        auto* outside = ImageBox("Outside", root, 250, 10, 100, 40);
        outsideSubscription = outside->AddComponent<Button>()->onClick.AddListener([this] { ++outsideClicks; });
        auto* overlay = ImageBox("Overlay", root, 0, 0, 400, 300);
        overlay->GetComponent<Image>()->color = {1, 1, 1, 0};
        pass = overlay->AddComponent<InputFieldScrollRectPass>();
        pass->scrollRect.Set(scroll);
        Frames(1);
    }
    ScrollView* scroll = nullptr;
    InputField* field = nullptr;
    InputFieldScrollRectPass* pass = nullptr;
    int outsideClicks = 0;
    platform::Subscription outsideSubscription;
};

TEST_F(InputPassTest, ClicksReachFieldsInsideTheFormOnly) {
    // The content starts at y = -400 and the field at 500 within it, so the field spans 100 to 140
    // on screen and this click lands on it.
    Click({100, 120});
    EXPECT_TRUE(field->IsFocused());
    Click({300, 30});
    EXPECT_EQ(outsideClicks, 0);
}

TEST_F(InputPassTest, DragsScrollTheFormAndWithoutAFormNothingPasses) {
    const float start = scroll->content.Get(scroll->Owner())->AnchoredPosition().y;
    Press({100, 50});
    for (int y = 60; y <= 150; y += 10) MoveTo({100, static_cast<float>(y)});
    Release({100, 150});
    // The pointer travels 100 units, but the start of a drag may use up some of them, so the test
    // asks for more than 50 and no exact distance.
    EXPECT_GT(scroll->content.Get(scroll->Owner())->AnchoredPosition().y, start + 50);

    pass->scrollRect.Set(nullptr);
    field->DeactivateInputField();
    Click({100, 120});
    EXPECT_FALSE(field->IsFocused());
}

}  // namespace
