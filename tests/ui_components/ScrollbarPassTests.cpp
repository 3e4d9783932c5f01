// The pass-through overlay over a form with a vertical scrollbar: a drag that starts on the scrollbar
// belongs to the scrollbar, one that starts elsewhere to the form.
#include <gtest/gtest.h>

#include "platform/ui/ScrollView.h"
#include "shell/ui/input/InputFieldScrollRectPass.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Redizad::InputFieldScrollRectPass;

namespace {

// A 200 x 200 form scrolled half way through its 600 high content, its scrollbar along the right
// edge, and the transparent overlay over everything.
class ScrollbarPassTest : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto* form = ImageBox("Form", root, 0, 0, 200, 200);
        scroll = form->AddComponent<ScrollView>();
        scroll->horizontal = false;
        scroll->movementType = MovementType::Clamped;
        scroll->inertia = false;
        auto* content = Box("Content", form, 0, -200, 180, 600);
        scroll->content.Set(content->GetComponent<UiRect>());
        auto* barObject = ImageBox("Scrollbar", form, 180, 0, 20, 200);
        bar = barObject->AddComponent<Scrollbar>();
        bar->handleRect.Set(ImageBox("Handle", barObject, 0, 0, 20, 40)->GetComponent<UiRect>());
        scroll->verticalScrollbar.Set(bar);
        auto* overlay = ImageBox("Overlay", root, 0, 0, 400, 300);
        overlay->GetComponent<Image>()->color = {1, 1, 1, 0};
        pass = overlay->AddComponent<InputFieldScrollRectPass>();
        pass->scrollRect.Set(scroll);
        Frames(2);
    }
    float ContentY() const { return scroll->content.Get(scroll->Owner())->AnchoredPosition().y; }
    float HandleY() const { return bar->handleRect.Get(bar->Owner())->WorldCorners()[0].y; }
    void DragUp(float x, float fromY, float toY) {
        Press({x, fromY});
        for (float y = fromY + 10; y <= toY; y += 10) MoveTo({x, y});
        Release({x, toY});
    }
    ScrollView* scroll = nullptr;
    Scrollbar* bar = nullptr;
    InputFieldScrollRectPass* pass = nullptr;
};

TEST_F(ScrollbarPassTest, DragStartingOnTheScrollbarMovesItsHandleNotTheForm) {
    const float value = bar->Value();
    const float handle = HandleY();
    const float content = ContentY();
    ASSERT_GT(value, 0.3f);
    ASSERT_LT(value, 0.7f);
    DragUp(190, 100, 160);
    EXPECT_FALSE(pass->isDraggingScrollbar);
    EXPECT_GT(bar->Value(), value + 0.2f);
    EXPECT_GT(HandleY(), handle + 20);
    // The form follows its scrollbar towards the top of the content: the content moves down, where a
    // drag on the form itself would have pushed it up with the pointer.
    EXPECT_LT(ContentY(), content - 20);

    const float before = ContentY();
    DragUp(100, 40, 100);
    EXPECT_GT(ContentY(), before + 20);
}

}  // namespace
