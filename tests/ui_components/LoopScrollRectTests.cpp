/*
 * Pulls a list past its ends and checks the wait panels, the status codes sent to the request
 * delegates and the stacking of items. A pull beyond a panel's height sends 1 and shows the panel;
 * letting go there sends 2, and letting go after moving back inside sends 3. After a 2 the request
 * stays pending until the matching Clear call, which hides the panel. The fixture keeps the codes
 * of each end in its own vector, so a test can also see that the other end stayed quiet.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/ui/lists/LoopScrollRect.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using Redizad::LoopScrollRect;

namespace {

// A 200 x 200 list at (100, 50): "Viewport" with a 100-unit "TopWaitPanel", a 60-unit
// "BottomWaitPanel" and a 600-unit content pinned to the top. Movement is unrestricted so that pull
// distances are exact.
class PullList : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        view = ImageBox("List", root, 100, 50, 200, 200);
        view->AddComponent<RectClip>();
        auto* viewport = Box("Viewport", view, 0, 0, 200, 200);
        top = Box("TopWaitPanel", viewport, 0, 100, 200, 100);
        bottom = Box("BottomWaitPanel", viewport, 0, 0, 200, 60);
        auto* c = engine->CreateObject("Content", viewport);
        content = c->AddComponent<UiRect>();
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        content->sizeDelta = {0, 600};
        list = view->AddComponent<LoopScrollRect>();
        list->content.Set(content);
        list->viewport.Set(viewport->GetComponent<UiRect>());
        list->movementType = MovementType::Unrestricted;
        // Without inertia the content does not run on after a release, which would blur the exact
        // distances.
        list->inertia = false;
        list->requestTopPanel.requestDelegate = [this](int s) { topCalls.push_back(s); };
        list->requestBottomPanel.requestDelegate = [this](int s) { bottomCalls.push_back(s); };
        Frames(1);
    }
    // Press in the list, cross the drag threshold, then move by `dy` more (y up).
    void Pull(float dy) {
        Press({200, 150});
        MoveTo({200, 150 + (dy < 0 ? -10.0f : 10.0f)});
        MoveTo({200, 150 + (dy < 0 ? -10.0f : 10.0f) + dy});
    }
    // A further move of the held pointer to `dy` from the start of the pull.
    void PullTo(float dy) { MoveTo({200, 150 + (dy < 0 ? -10.0f : 10.0f) + dy}); }
    void ReleaseHere() { Release(engine->GetInput().MousePosition()); }
    // Anchor and pivot are both at the top left, so an item's anchored y is minus its distance
    // from the content's top.
    UiRect* Item(float height) {
        auto* o = engine->CreateObject("Item", &content->Owner());
        auto* r = o->AddComponent<UiRect>();
        r->anchorMin = r->anchorMax = {0, 1};
        r->pivot = {0, 1};
        r->sizeDelta = {200, height};
        return r;
    }

    SceneObject* view = nullptr;
    SceneObject* top = nullptr;
    SceneObject* bottom = nullptr;
    UiRect* content = nullptr;
    LoopScrollRect* list = nullptr;
    std::vector<int> topCalls, bottomCalls;
};

TEST_F(PullList, OverscrollPastTheTopPanelRefreshesOnce) {
    // The panel was created active, so the list itself has hidden it by now, and has taken its
    // height of 100 as the pull limit.
    EXPECT_FALSE(top->ActiveSelf());
    EXPECT_FLOAT_EQ(list->requestTopPanel.requestPanelHeight, 100);
    Pull(-10);
    EXPECT_NEAR(content->AnchoredPosition().y, -10, 1e-3);
    EXPECT_TRUE(topCalls.empty());
    PullTo(-101);
    EXPECT_EQ(topCalls, (std::vector<int>{1}));
    EXPECT_TRUE(top->ActiveSelf());
    // Further moves beyond the limit, even back and forth, must not send the code again while the
    // same pull lasts.
    for (float dy : {-120.0f, -140.0f, -130.0f}) PullTo(dy);
    EXPECT_EQ(topCalls, (std::vector<int>{1}));
    ReleaseHere();
    EXPECT_EQ(topCalls, (std::vector<int>{1, 2}));
    EXPECT_TRUE(top->ActiveSelf());
    EXPECT_EQ(list->requestTopPanel.requestOffsetStatus, 1);

    // A pending request is not armed again; the layout reserves the panel's height.
    Pull(-150);
    ReleaseHere();
    EXPECT_EQ(topCalls, (std::vector<int>{1, 2}));
    list->padding = {5, 0};
    list->controlPanels = {Item(100)};
    list->UpdateControledContentSize();
    // While the request is pending the first item starts below the panel and the padding, at 100 +
    // 5. Clearing the status lays the items out again at once, which leaves just the 5.
    EXPECT_FLOAT_EQ(list->controlPanels[0]->AnchoredPosition().y, -105);
    list->ClearTopStatus();
    EXPECT_FALSE(top->ActiveSelf());
    EXPECT_FLOAT_EQ(list->controlPanels[0]->AnchoredPosition().y, -5);
    EXPECT_TRUE(bottomCalls.empty());
}

TEST_F(PullList, ReleasingBackInsideTheLimitAbandonsThePull) {
    Pull(-150);
    // 60 is inside the limit of 100, so the release ends the pull with no request pending and the
    // list can be pulled afresh.
    PullTo(-60);
    ReleaseHere();
    EXPECT_EQ(topCalls, (std::vector<int>{1, 3}));
    EXPECT_FALSE(top->ActiveSelf());
    EXPECT_EQ(list->requestTopPanel.requestOffsetStatus, 0);
}

TEST_F(PullList, ElasticPullNeedsTheRubberBandedDistance) {
    list->movementType = MovementType::Elastic;
    Pull(-300);  // the content follows about 90 units of it
    EXPECT_GT(content->AnchoredPosition().y, -100);
    EXPECT_TRUE(topCalls.empty());
    // The rubber band holds back part of each move, so it takes 500 units of pointer travel to
    // bring the content past 100.
    PullTo(-500);
    EXPECT_EQ(topCalls, (std::vector<int>{1}));
    ReleaseHere();
    EXPECT_EQ(topCalls, (std::vector<int>{1, 2}));
}

TEST_F(PullList, StacksActiveItemsWithTheGapAfterEach) {
    list->controlPanels = {Item(100), Item(200), Item(70), Item(100)};
    list->controlPanels[2]->Owner().SetActive(false);  // takes no room
    // With a gap of 50 the items start at 0, 100 + 50 = 150 and 150 + 200 + 50 = 400. The last one
    // also gets its gap, so the content is 400 + 100 + 50 = 550 high.
    list->UpdateControledContentSize();
    EXPECT_FLOAT_EQ(list->controlPanels[0]->AnchoredPosition().y, 0);
    EXPECT_FLOAT_EQ(list->controlPanels[1]->AnchoredPosition().y, -150);
    EXPECT_FLOAT_EQ(list->controlPanels[3]->AnchoredPosition().y, -400);
    EXPECT_FLOAT_EQ(content->Size().y, 550);
    EXPECT_FLOAT_EQ(list->sizeFixed, 550);
    // The automatic layout takes every child of the content in child order.
    list->controlPanels.clear();
    list->UpdateAutoContentSize();
    EXPECT_FLOAT_EQ(content->Size().y, 550);
}

TEST_F(PullList, ShortContentArmsTheBottomPanelPastItsHeight) {
    content->sizeDelta = {0, 150};
    // The content is 50 shorter than the view, yet this does not count towards the pull: 50 units
    // stay under the panel's height of 60, and 61 go past it.
    Pull(50);
    EXPECT_TRUE(bottomCalls.empty());
    PullTo(61);
    EXPECT_EQ(bottomCalls, (std::vector<int>{1}));
    EXPECT_TRUE(bottom->ActiveSelf());
    ReleaseHere();
    EXPECT_EQ(bottomCalls, (std::vector<int>{1, 2}));
    list->ClearBottomStatus();
    EXPECT_FALSE(bottom->ActiveSelf());
    EXPECT_TRUE(topCalls.empty());
}

TEST_F(PullList, WithoutWaitPanelsTheListOnlyScrolls) {
    engine->Destroy(top);
    engine->Destroy(bottom);
    Frames(1);
    Pull(-200);
    ReleaseHere();
    EXPECT_TRUE(topCalls.empty());
    // With the panel gone there is no height to pull past, so even 200 units send no code.
    EXPECT_EQ(list->RequestTopHeight(), 0);
    // Empty content: nothing to divide by.
    content->sizeDelta = {0, 0};
    list->UpdateControledContentSize();
    EXPECT_EQ(content->Size().y, 0);
}

}  // namespace
