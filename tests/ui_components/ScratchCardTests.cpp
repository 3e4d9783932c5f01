#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/media/ScratchCard.h"
#include "platform/media/Tween.h"
#include "shell/ui/scratchcard/ScratchCardController.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using platform::media::ScratchAnimator;
using platform::media::ScratchCard;
using platform::media::ScratchCardManager;
using Redizad::ScratchCardController;

namespace {

// A 200 x 200 card at (100, 50), its manager, a recorded-path animator, a cursor with its "Sprite"
// child and the controller that ties them together.
class ScratchCardScene : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        card = Box("Card", root, 100, 50, 200, 200)->AddComponent<ScratchCard>();
        auto* host = Box("ScratchCardHost", root, 0, 0, 10, 10);
        mgr = host->AddComponent<ScratchCardManager>();
        mgr->card.Set(card);
        animator = host->AddComponent<ScratchAnimator>();
        animator->card.Set(card);
        animator->path = {{0.0f, {20, 20}, true}, {0.5f, {100, 20}}, {1.0f, {180, 40}}};
        cursor = Box("Cursor", root, 0, 0, 20, 20);
        cursorSprite = ImageBox("Sprite", cursor, 0, 0, 20, 20)->GetComponent<Image>();
        controller = host->AddComponent<ScratchCardController>();
        controller->cursor.Set(cursor);
        controller->scratchCardMgr.Set(mgr);
        controller->scratchAnimator.Set(animator);
        controller->scratchAnimatorAction = [this](const std::string& word) { words.push_back(word); };
        Frames(1);
    }
    // One horizontal stroke across the whole card at local height `y`, through the real pointer path.
    void Stroke(float y) {
        Press({105, 50 + y});
        MoveTo({70, 50 + y});
        MoveTo({330, 50 + y});
        Release({330, 50 + y});
    }
    Vec2 CursorWorld() const {
        const Vec3 w = cursor->GetComponent<UiRect>()->WorldPosition();
        return {w.x, w.y};
    }

    ScratchCard* card = nullptr;
    ScratchCardManager* mgr = nullptr;
    ScratchAnimator* animator = nullptr;
    SceneObject* cursor = nullptr;
    Image* cursorSprite = nullptr;
    ScratchCardController* controller = nullptr;
    std::vector<std::string> words;
};

TEST_F(ScratchCardScene, ScratchingHalfTheLayerReadsAboutOneHalf) {
    std::vector<float> reported;
    controller->eraseProgressAction = [&](float p) { reported.push_back(p); };
    EXPECT_EQ(controller->ScratchCardProgress(), 0);
    // A 40-unit brush along y = 20, 60 and 80 erases the lower half (0..100) and nothing above it.
    for (float y : {20.0f, 60.0f, 80.0f}) Stroke(y);
    EXPECT_NEAR(controller->ScratchCardProgress(), 0.5f, 0.02f);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), controller->ScratchCardProgress());
    EXPECT_FALSE(card->IsCovered({50, 50}));
    EXPECT_TRUE(card->IsCovered({50, 150}));

    // Input off: pointer strokes erase nothing more.
    controller->SetScratchCardInputEnabled(false);
    EXPECT_FALSE(controller->ScratchCardInputEnabled());
    Stroke(160);
    EXPECT_NEAR(controller->ScratchCardProgress(), 0.5f, 0.02f);

    controller->ClearScratchCard();
    EXPECT_EQ(controller->ScratchCardProgress(), 1);
    controller->FillScratchCard();
    EXPECT_EQ(controller->ScratchCardProgress(), 0);
    EXPECT_EQ(reported.back(), 0);
}

TEST_F(ScratchCardScene, RecordedPathPlaysAndRaisesCompleted) {
    controller->OnPlay();
    EXPECT_EQ(words, (std::vector<std::string>{"Play"}));
    EXPECT_TRUE(cursor->ActiveSelf());
    EXPECT_EQ(controller->CursorSubscriptionCount(), 2);
    Frames(30);  // 0.5 s: the first two points
    EXPECT_EQ(words.size(), 1u);
    EXPECT_NEAR(CursorWorld().x, 100 + 100, 1e-3);
    Frames(31);
    EXPECT_EQ(words, (std::vector<std::string>{"Play", "Completed"}));
    // The cursor sits on the last point (the line's end) and stays visible after "Completed".
    EXPECT_NEAR(CursorWorld().x, 100 + 180, 1e-3);
    EXPECT_NEAR(CursorWorld().y, 50 + 40, 1e-3);
    EXPECT_GT(controller->ScratchCardProgress(), 0.1f);
    EXPECT_TRUE(cursor->ActiveSelf());
    EXPECT_EQ(controller->CursorSubscriptionCount(), 2);

    controller->OnStop();
    EXPECT_EQ(words.back(), "Stop");
    EXPECT_EQ(controller->CursorSubscriptionCount(), 1);
    EXPECT_EQ(animator->currentScratchIndex, 0);
    Frames(10);
    EXPECT_TRUE(cursor->ActiveSelf());  // still fading out
    Frames(10);
    EXPECT_FALSE(cursor->ActiveSelf());
    EXPECT_EQ(std::count(words.begin(), words.end(), "Stop"), 1);

    // The next play starts from the first recorded point again.
    controller->FillScratchCard();
    controller->OnPlay();
    Frames(1);
    EXPECT_EQ(animator->currentScratchIndex, 1);
    EXPECT_NEAR(CursorWorld().x, 100 + 20, 1e-3);
}

TEST_F(ScratchCardScene, PauseKeepsTheCursorWhereItIs) {
    controller->OnPlay();
    Frames(31);
    const Vec2 at = CursorWorld();
    controller->OnPause();
    EXPECT_EQ(words.back(), "Pause");
    Frames(60);
    EXPECT_EQ(CursorWorld(), at);
    EXPECT_TRUE(cursor->ActiveSelf());
    EXPECT_NEAR(cursorSprite->color.a, 1, 1e-4);
}

TEST_F(ScratchCardScene, CursorFollowsTheLineEndAndReportsScreenPoints) {
    card->ScratchLine({10, 10}, 1, {150, 120}, 1);  // no OnScratching listener: only the cursor moves
    EXPECT_EQ(CursorWorld(), (Vec2{250, 170}));

    std::vector<Vec2> screen;
    controller->OnScratching = [&](Vec2 p) { screen.push_back(p); };
    card->ScratchHole({30, 40});
    EXPECT_EQ(screen, (std::vector<Vec2>{{130, 90}}));
    // While the demo plays a second subscription is live: each point is reported twice.
    controller->OnPlay();
    screen.clear();
    card->ScratchHole({60, 60});
    EXPECT_EQ(screen.size(), 2u);
}

TEST_F(ScratchCardScene, ScratchImageIndexOutsideTheListChangesNothing) {
    auto picture = std::make_shared<Texture>();
    picture->width = picture->height = 2;
    picture->rgba.assign(16, 200);
    Image* cardImage = ImageBox("CardImage", root, 100, 50, 200, 200)->GetComponent<Image>();
    ScratchCardController::ScratchImage first;
    first.surfaceSprite = Sprite{"gold", picture, {0, 0, 2, 2}};
    first.canvasRendererCard.Set(cardImage);
    controller->scratchImages = {first};
    for (int id : {-1, 1}) {
        SCOPED_TRACE(id);
        controller->SetScratchImage(id);
        EXPECT_FALSE(mgr->ScratchSurfaceSprite().has_value());
        EXPECT_EQ(mgr->CardImage(), nullptr);
    }
    controller->SetScratchImage(0);
    ASSERT_TRUE(mgr->ScratchSurfaceSprite().has_value());
    EXPECT_EQ(mgr->ScratchSurfaceSprite()->name, "gold");
    EXPECT_EQ(mgr->CardImage(), cardImage);
}

TEST_F(ScratchCardScene, PointsFarOutsideTheCardEraseNothing) {
    for (Vec2 p : {Vec2{-1e30f, 50}, Vec2{50, 3e38f}, Vec2{1e9f, -1e9f}}) {
        SCOPED_TRACE(p.x);
        card->ScratchHole(p);
        card->ScratchLine({10, 10}, 1, p, 1);
        EXPECT_FALSE(card->IsCovered(p));
    }
    // The lines from (10, 10) erased only the corner they start in.
    EXPECT_LT(card->ErasedShare(), 0.2f);
    EXPECT_TRUE(card->IsCovered({150, 150}));
}

TEST_F(ScratchCardScene, SubscriptionsEndWithTheController) {
    controller->OnPlay();
    engine->Destroy(controller);
    Frames(1);
    // The card and animator outlive the controller; their notifications reach nobody.
    EXPECT_EQ(card->onHole.ListenerCount(), 0);
    EXPECT_EQ(card->onLine.ListenerCount(), 0);
    EXPECT_EQ(card->Progress().onProgress.ListenerCount(), 0);
    Stroke(100);
    EXPECT_GT(card->ErasedShare(), 0);
}

}  // namespace
