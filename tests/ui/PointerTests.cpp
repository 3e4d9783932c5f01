#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Records every pointer event it receives, in order.
class Recorder final : public Component,
                       public PointerDownHandler,
                       public PointerUpHandler,
                       public PointerClickHandler,
                       public PointerEnterHandler,
                       public PointerExitHandler,
                       public BeginDragHandler,
                       public DragHandler,
                       public EndDragHandler {
public:
    std::vector<std::string> events;
    Vec2 lastDelta;
    void OnPointerDown(PointerData&) override { events.push_back("down"); }
    void OnPointerUp(PointerData&) override { events.push_back("up"); }
    void OnPointerClick(PointerData&) override { events.push_back("click"); }
    void OnPointerEnter(PointerData&) override { events.push_back("enter"); }
    void OnPointerExit(PointerData&) override { events.push_back("exit"); }
    void OnBeginDrag(PointerData&) override { events.push_back("begin"); }
    void OnDrag(PointerData& e) override {
        events.push_back("drag");
        lastDelta = e.delta;
    }
    void OnEndDrag(PointerData&) override { events.push_back("end"); }
    int Count(const std::string& name) const { return static_cast<int>(std::count(events.begin(), events.end(), name)); }
};

// Refuses the left half of its object's rectangle.
class LeftHalfFilter final : public Component, public RaycastFilter {
public:
    bool IsRaycastLocationValid(Vec2 p) const override {
        const auto c = Owner().GetComponent<UiRect>()->WorldCorners();
        return p.x >= (c[0].x + c[2].x) * 0.5f;
    }
};

// Draws nothing and hands the clip it receives on to another graphic (which lies outside the clipper).
class ClipForwarder final : public Graphic {
public:
    Graphic* other = nullptr;
    void PopulateMesh(UiMesh& mesh) const override { mesh.Clear(); }
    void SetClipRect(Rect clip, bool valid) override {
        Graphic::SetClipRect(clip, valid);
        if (other) other->SetClipRect(clip, valid);
    }
};

class Pointer : public rztest::UiTest {};

TEST_F(Pointer, ClickOnButtonReachesOnClickOnce) {
    auto* o = ImageBox("Button", root, 100, 100, 100, 50);
    auto* button = o->AddComponent<Button>();
    // The label covers the button: the hit lands on it and bubbles up to the button.
    auto* label = Box("Label", o, 0, 0, 100, 50);
    label->AddComponent<Text>()->text = "OK";
    int clicks = 0;
    const auto clicking = button->onClick.AddListener([&] { ++clicks; });

    Click({150, 125});
    EXPECT_EQ(clicks, 1);
    Frames(3);
    EXPECT_EQ(clicks, 1);

    // Released outside the button: no click.
    Press({150, 125});
    Release({350, 250});
    EXPECT_EQ(clicks, 1);
    // Not interactable (itself or through a canvas group): no click.
    button->SetInteractable(false);
    Click({150, 125});
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);
    auto* group = o->AddComponent<CanvasGroup>();
    group->interactable = false;
    Click({150, 125});
    EXPECT_EQ(clicks, 1);
    group->interactable = true;
    // Right button: no click.
    engine->GetInput().InjectMouseButton(1, true);
    Frames(1);
    engine->GetInput().InjectMouseButton(1, false);
    Frames(1);
    EXPECT_EQ(clicks, 1);
    Click({150, 125});
    EXPECT_EQ(clicks, 2);
}

TEST_F(Pointer, ColourTintFollowsPointerState) {
    auto* o = ImageBox("Button", root, 100, 100, 100, 50);
    auto* button = o->AddComponent<Button>();
    auto* image = o->GetComponent<Image>();
    Frames(1);
    EXPECT_EQ(image->tint, button->colors.normal);
    MoveTo({150, 125});
    EXPECT_EQ(image->tint, button->colors.highlighted);
    Press({150, 125});
    EXPECT_EQ(image->tint, button->colors.pressed);
    Release({150, 125});
    EXPECT_EQ(image->tint, button->colors.highlighted);
    button->SetInteractable(false);
    EXPECT_EQ(image->tint, button->colors.disabled);
}

TEST_F(Pointer, GroupWithoutRaycastBlockingLetsPointerThrough) {
    auto* below = ImageBox("Below", root, 0, 0, 400, 300);
    auto* belowRec = below->AddComponent<Recorder>();
    auto* above = ImageBox("Above", root, 100, 100, 100, 100);
    auto* aboveRec = above->AddComponent<Recorder>();

    Click({150, 150});
    EXPECT_EQ(aboveRec->Count("click"), 1);
    EXPECT_EQ(belowRec->Count("click"), 0);

    // blocksRaycasts off on a group above the graphic: it is not hit, the one below is.
    auto* wrapper = engine->CreateObject("Wrapper", root);
    wrapper->AddComponent<UiRect>()->Stretch();
    wrapper->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    above->SetParent(wrapper);
    EXPECT_FALSE(Raycast({150, 150}).object.Get() == above);
    Click({150, 150});
    EXPECT_EQ(aboveRec->Count("click"), 1);
    EXPECT_EQ(belowRec->Count("click"), 1);

    // A group that ignores its parents blocks again.
    auto* own = above->AddComponent<CanvasGroup>();
    own->ignoreParentGroups = true;
    EXPECT_EQ(Raycast({150, 150}).object.Get(), above);
    // raycastTarget off works the same way for the graphic itself.
    above->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(Raycast({150, 150}).object.Get(), below);
}

TEST_F(Pointer, RaycastFilterExcludesPoints) {
    auto* below = ImageBox("Below", root, 0, 0, 400, 300);
    auto* above = ImageBox("Above", root, 100, 100, 100, 100);
    above->AddComponent<LeftHalfFilter>();
    auto* child = ImageBox("Child", above, 0, 0, 100, 100);  // filters apply to descendants too
    struct Case { Vec2 at; SceneObject* expected; };
    const Case cases[] = {{{120, 150}, below}, {{180, 150}, child}, {{199, 199}, child}, {{101, 101}, below}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected->Name() + " at " + std::to_string(c.at.x));
        EXPECT_EQ(Raycast(c.at).object.Get(), c.expected);
    }
    auto hits = RaycastAll({180, 150});
    ASSERT_EQ(hits.size(), 3u);  // child, above, below: nearest first
    EXPECT_EQ(hits[0].object.Get(), child);
    EXPECT_EQ(hits[2].object.Get(), below);
}

TEST_F(Pointer, ClipsAndSortingDecideTheHit) {
    auto* clip = Box("Clip", root, 0, 0, 200, 300);
    clip->AddComponent<RectClip>();
    auto* wide = ImageBox("Wide", clip, 0, 0, 400, 300);  // sticks out of the clip on the right
    EXPECT_EQ(Raycast({100, 100}).object.Get(), wide);
    EXPECT_FALSE(Raycast({300, 100}).IsValid());

    // A second root canvas with a higher sorting order is above, whatever the creation order.
    auto* top = engine->CreateObject("Top");
    top->AddComponent<UiRect>();
    top->AddComponent<Canvas>()->sortingOrder = 5;
    auto* topImage = ImageBox("TopImage", top, 50, 50, 100, 100);
    EXPECT_EQ(Raycast({100, 100}).object.Get(), topImage);
    top->GetComponent<Canvas>()->sortingOrder = -1;
    EXPECT_EQ(Raycast({100, 100}).object.Get(), wide);

    // A nested canvas that overrides sorting rises above its siblings and the other canvas.
    auto* box = ImageBox("Box", root, 60, 60, 20, 20);
    box->SetAsFirstSibling();
    EXPECT_EQ(Raycast({70, 70}).object.Get(), wide);
    auto* nested = box->AddComponent<Canvas>();
    nested->overrideSorting = true;
    nested->sortingOrder = 21;
    EXPECT_EQ(Raycast({70, 70}).object.Get(), box);
}

TEST_F(Pointer, ClipHandedOnByAGraphicAppliesOutsideTheClipper) {
    auto* outside = ImageBox("Outside", root, 0, 0, 400, 300);  // first in draw order, under no clipper
    auto* clip = Box("Clip", root, 0, 0, 100, 100);
    clip->AddComponent<RectClip>();
    auto* proxyObject = Box("Proxy", clip, 0, 0, 10, 10);
    auto* proxy = proxyObject->AddComponent<ClipForwarder>();
    proxy->raycastTarget = false;
    EXPECT_EQ(Raycast({300, 200}).object.Get(), outside);
    proxy->other = outside->GetComponent<Image>();
    EXPECT_EQ(Raycast({50, 50}).object.Get(), outside);
    EXPECT_FALSE(Raycast({300, 200}).IsValid());
    // A graphic that leaves its clipper loses the clipper's clip.
    auto* inner = ImageBox("Inner", clip, 0, 0, 400, 300);
    EXPECT_FALSE(Raycast({300, 200}).IsValid());
    proxy->other = nullptr;
    outside->GetComponent<Image>()->SetClipRect({}, false);
    inner->SetParent(root);
    EXPECT_EQ(Raycast({300, 200}).object.Get(), inner);
}

TEST_F(Pointer, DragBeginsPastThresholdAndCancelsClick) {
    auto* o = ImageBox("Target", root, 0, 0, 400, 300);
    auto* rec = o->AddComponent<Recorder>();
    const float threshold = PointerEvents::Current()->dragThresholdPixels;
    MoveTo({100, 100});
    Press({100, 100});
    MoveTo({100 + threshold - 1, 100});
    EXPECT_EQ(rec->Count("begin"), 0);
    MoveTo({100 + threshold + 2, 100});
    EXPECT_EQ(rec->Count("begin"), 1);
    EXPECT_EQ(rec->Count("drag"), 1);
    MoveTo({100 + threshold + 5, 104});
    EXPECT_EQ(rec->Count("drag"), 2);
    EXPECT_FLOAT_EQ(rec->lastDelta.x, 3);
    EXPECT_FLOAT_EQ(rec->lastDelta.y, 4);
    Frames(2);  // no motion, no drag event
    EXPECT_EQ(rec->Count("drag"), 2);
    Release({100 + threshold + 5, 104});
    EXPECT_EQ(rec->Count("end"), 1);
    // The pressed object also took the drag, so its click still comes (as with a plain press).
    EXPECT_EQ(rec->Count("click"), 1);
    const std::vector<std::string> order(rec->events.begin(), rec->events.begin() + 3);
    EXPECT_EQ(order, (std::vector<std::string>{"enter", "down", "begin"}));

    // A button inside a dragged container: the drag goes to the container, the button gets no click.
    auto* button = ImageBox("Button", o, 150, 150, 100, 100)->AddComponent<Button>();
    int clicks = 0;
    const auto clicking = button->onClick.AddListener([&] { ++clicks; });
    Press({200, 200});
    MoveTo({200, 230});
    Release({200, 200});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(rec->Count("begin"), 2);
}

TEST_F(Pointer, EnterExitAndTouches) {
    auto* outer = ImageBox("Outer", root, 0, 0, 200, 200);
    auto* outerRec = outer->AddComponent<Recorder>();
    auto* inner = ImageBox("Inner", outer, 50, 50, 50, 50);
    auto* innerRec = inner->AddComponent<Recorder>();
    MoveTo({10, 10});
    MoveTo({60, 60});  // into the child: the parent stays entered
    MoveTo({300, 250});
    EXPECT_EQ(outerRec->events, (std::vector<std::string>{"enter", "exit"}));
    EXPECT_EQ(innerRec->events, (std::vector<std::string>{"enter", "exit"}));

    // A touch press and release on the child clicks it.
    auto* button = inner->AddComponent<Button>();
    int clicks = 0;
    const auto clicking = button->onClick.AddListener([&] { ++clicks; });
    engine->GetInput().InjectTouch({3, {70, 70}, TouchPhase::Began});
    Frames(1);
    engine->GetInput().InjectTouch({3, {70, 70}, TouchPhase::Ended});
    Frames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Pointer, SliderFollowsPressAndDrag) {
    auto* o = ImageBox("Slider", root, 100, 100, 200, 20);
    auto* fill = ImageBox("Fill", o, 0, 0, 0, 0);
    auto* fillRect = fill->GetComponent<UiRect>();
    auto* slider = o->AddComponent<Slider>();
    slider->fillRect.Set(fillRect);
    std::vector<float> seen;
    const auto changing = slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    slider->SetValue(0.25f);
    EXPECT_FLOAT_EQ(fillRect->anchorMax.x, 0.25f);
    EXPECT_FLOAT_EQ(fillRect->Size().x, 50);
    Press({250, 110});
    EXPECT_FLOAT_EQ(slider->Value(), 0.75f);
    MoveTo({400, 110});  // past the end: clamped
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);
    Release({400, 110});
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.75f, 1.0f}));
    slider->SetValueWithoutNotify(0.5f);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Pointer, InputFieldFocusesOnClickAndFiltersText) {
    auto* o = ImageBox("Field", root, 0, 0, 200, 40);
    auto* label = Box("Text", o, 0, 0, 200, 40)->AddComponent<Text>();
    label->raycastTarget = false;
    auto* field = o->AddComponent<InputField>();
    field->textComponent.Set(label);
    field->contentType = ContentType::IntegerNumber;
    field->characterLimit = 4;
    std::string ended;
    const auto ending = field->onEndEdit.AddListener([&](const std::string& t) { ended = t; });
    InputField::ProcessText("12");  // not focused yet: ignored
    EXPECT_EQ(field->GetText(), "");
    Click({100, 20});
    EXPECT_TRUE(field->IsFocused());
    InputField::ProcessText("1a2345");
    EXPECT_EQ(field->GetText(), "1234");
    InputField::ProcessText("\b\n");
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, "123");
    Frames(1);
    EXPECT_EQ(label->text, "123");
}

}  // namespace
