// Sprite-sheet animation on the virtual clock (the player, its state behaviour and the controller),
// and the frame writer on a real frame-sequence clip written to a temp folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/json/Json.h"
#include "platform/media/Animator.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/VideoPlayer.h"
#include "platform/render/FrameBuffer.h"
#include "platform/ui/UiTypes.h"
#include "shell/ui/animation/SpriteAnimCreater.h"
#include "shell/ui/animation/SpriteAnimPlayer.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using platform::media::Animator;
using platform::media::SpriteClip;
using platform::media::VideoPlayer;
using Redizad::SpriteAnimCreater;
using Redizad::SpriteAnimPlayer;
using Redizad::SpriteAnimStateMachineBehaviour;
namespace fs = std::filesystem;

namespace {

// A power of two, so steps add up exactly. At 4 frames per second each picture lasts 16 steps and
// the four-frame clip 64.
constexpr float kStep = 1.0f / 64;

// A one-pixel sprite whose name carries its index, which is how tests tell what the image shows.
// The red value fits in a byte up to index 6, which gives 240; the callers use 0 to 3.
Sprite FrameSprite(int i) {
    auto texture = std::make_shared<Texture>();
    texture->name = "f" + std::to_string(i);
    texture->width = texture->height = 1;
    texture->rgba = {static_cast<std::uint8_t>(i * 40), 0, 0, 255};
    return {texture->name, texture, {0, 0, 1, 1}};
}

// An animation root with an image, a four-frame clip of one second (4 frames per second, not
// looping) with the reporting behaviour, and the player.
class SpriteAnimTest : public rztest::UiTest {
protected:
    // Builds the object without running a frame, so the clip, the settings and the listeners are
    // all in place before the player starts. An ASSERT in here leaves only this function, not the
    // calling test. Calling it again replaces the members, so a test that loops must destroy the
    // previous object itself.
    void Build(bool playOnAwake, bool started, bool completed) {
        auto* o = ImageBox("Anim", root, 0, 0, 50, 50);
        image = o->GetComponent<Image>();
        animator = o->AddComponent<Animator>();
        SpriteClip clip;
        clip.name = "coin";
        clip.frameRate = 4;
        for (int i = 0; i < 4; ++i) clip.frames.push_back(FrameSprite(i));
        clip.behaviours.push_back(std::make_unique<SpriteAnimStateMachineBehaviour>());
        ASSERT_TRUE(animator->AddClip(std::move(clip)));
        player = o->AddComponent<SpriteAnimPlayer>();
        // Set after the component was added and still honoured for both values: the player reads
        // it when it starts on the first frame.
        player->playOnAwake = playOnAwake;
        // The subscription is kept in subs so that it lasts beyond this function.
        if (started) subs.push_back(player->playStarted.AddListener([this](Animator* a) {
            EXPECT_EQ(a, animator);
            events.push_back("started");
        }));
        if (completed) subs.push_back(player->playCompleted.AddListener([this](Animator* a) {
            EXPECT_EQ(a, animator);
            events.push_back("completed");
        }));
    }
    void Step(int n) { Frames(n, kStep); }
    Image* image = nullptr;
    Animator* animator = nullptr;
    SpriteAnimPlayer* player = nullptr;
    std::vector<std::string> events;
    std::vector<Subscription> subs;
};

TEST_F(SpriteAnimTest, ReportsStartAndEndOnceAndReplayRestartsWithoutReportingAgain) {
    Build(true, true, true);
    Step(1);
    EXPECT_EQ(events, (std::vector<std::string>{"started"}));
    EXPECT_EQ(animator->CurrentFrame(), 0);
    // The third picture covers 0.5 s to 0.75 s, and 40 steps are 0.625 s.
    Step(40);  // 40/64 s: the third frame
    EXPECT_EQ(animator->CurrentFrame(), 2);
    EXPECT_EQ(image->MainSprite()->name, "f2");
    // More than 64 steps have now run in all, so the clip has ended and reported it.
    Step(30);
    EXPECT_EQ(events, (std::vector<std::string>{"started", "completed"}));
    EXPECT_EQ(animator->CurrentFrame(), 3);  // the last frame holds

    // The argument true restarts the clip from its first picture; false, as used in the next test,
    // carries on from the current position.
    player->Play(true);
    Step(1);
    EXPECT_EQ(animator->CurrentFrame(), 0);
    // Long enough for the whole clip to play again. The list stays as it was because start and end
    // are each reported once per player, not once per run.
    Step(80);
    EXPECT_EQ(events, (std::vector<std::string>{"started", "completed"}));
}

TEST_F(SpriteAnimTest, StopHidesAndHoldsAndPlayResumesWhereItStopped) {
    Build(false, true, true);
    // With playOnAwake off, the first frame stops the player, which hides the image and sets the
    // animator's speed to 0.
    Step(1);
    EXPECT_FALSE(image->Enabled());  // stopped at start
    EXPECT_EQ(animator->speed, 0);
    player->Play(false);
    Step(20);  // 20/64 s of running: the second frame
    EXPECT_TRUE(image->Enabled());
    EXPECT_EQ(animator->CurrentFrame(), 1);
    player->Stop();
    // A full clip length passes while stopped, so a position that still advanced would reach the
    // last picture.
    Step(64);
    EXPECT_FALSE(image->Enabled());
    EXPECT_EQ(animator->CurrentFrame(), 1);
    // Pausing a player that is already stopped must not disturb the position it holds.
    player->Pause();
    player->Play(false);
    // The position resumes at 20/64 s and reaches 36/64 s, about 0.56 s, which is in the third
    // picture. A restart from zero would show only the second.
    Step(16);
    EXPECT_EQ(animator->CurrentFrame(), 2);
}

// Runs the clip to its end with one kind of listener, then the other, then none, so a missing
// listener is shown to be harmless as well.
TEST_F(SpriteAnimTest, EachEventReachesOnlyItsOwnListeners) {
    struct Case {
        const char* name;
        bool started, completed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"completed only", false, true, {"completed"}},
        {"started only", true, false, {"started"}},
        {"none", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Drops the previous case's subscriptions before new listeners are added for the next
        // player.
        subs.clear();
        Build(true, c.started, c.completed);
        Step(80);
        EXPECT_EQ(events, c.expected);
        // The extra step lets the destruction finish before the next case builds its own object.
        engine->Destroy(&player->Owner());
        Step(1);
    }
}

TEST_F(SpriteAnimTest, AnySpeedKeepsTheShownFrameInsideTheClip) {
    // Values that break simple arithmetic on the play position: not a number, infinite, far beyond
    // the clip's length, and negative. The picture index must stay between 0 and 3 for each.
    const float speeds[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -5};
    for (float speed : speeds) {
        SCOPED_TRACE(speed);
        Build(true, false, false);
        // Set before Play so that the playing animator runs at this speed.
        player->speed = speed;
        player->Play(false);
        Step(3);
        EXPECT_GE(animator->CurrentFrame(), 0);
        EXPECT_LT(animator->CurrentFrame(), 4);
        engine->Destroy(&player->Owner());
        Step(1);
    }
}

// The completion listener changes the animator while the animator is still in the middle of
// reporting to it. Pointers or references into the clip list must not be relied on across that
// call, because adding clips can move the list's storage.
TEST_F(SpriteAnimTest, ListenersMayAddClipsAndSwitchStatesWhileTheControllerReports) {
    Build(true, false, false);
    const auto sub = player->playCompleted.AddListener([this](Animator* a) {
        for (int i = 0; i < 40; ++i) {  // enough to move the clip list
            SpriteClip more;
            more.name = "more" + std::to_string(i);
            more.frames.push_back(FrameSprite(i % 4));
            a->AddClip(std::move(more));
        }
        // The switch is requested from inside the report for the old clip and has to survive once
        // that report returns.
        a->Play("more7");
    });
    Step(80);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, "more7");
    // Clip more7 holds a single picture, with index 7 % 4 = 3.
    EXPECT_EQ(image->MainSprite()->name, "f3");
}

// The object has an image but no animator. The calls return without effect, and Stop does not even
// hide the image as it otherwise would.
TEST_F(SpriteAnimTest, PlayerWithoutAControllerDoesNothing) {
    auto* o = ImageBox("Lone", root, 0, 0, 50, 50);
    auto* lone = o->AddComponent<SpriteAnimPlayer>();
    Step(1);
    lone->Play(true);
    lone->Stop();
    lone->Pause();
    EXPECT_TRUE(o->GetComponent<Image>()->Enabled());
    EXPECT_EQ(lone->animator(), nullptr);
}

// The template form: a state of the animation controller names the behaviour, which reports to the
// player like one placed by code.
TEST_F(SpriteAnimTest, ABehaviourNamedOnATemplateStateReportsToThePlayer) {
    // All three sets of types are needed: the template names UI, media and sprite animation types
    // by string, the behaviour among them.
    ui::RegisterUiTypes();
    media::RegisterMediaTypes();
    Redizad::RegisterSpriteAnimTypes();
    const Json tree = Json::parse(R"({"name": "Coin", "components": [{"type": "UI.Rect"}, {"type": "UI.Image"},
        {"type": "Media.Animator", "fields": {"states": [{"name": "spin", "frames": [{"image": "a"}, {"image": "b"}],
          "frameRate": 4, "behaviours": ["Redizad.SpriteAnimStateMachineBehaviour"]}]}},
        {"type": "Redizad.SpriteAnimPlayer", "fields": {"playOnAwake": true}}]})");
    SceneObject* o = engine->Instantiate(tree, root);
    ASSERT_NE(o, nullptr);
    auto* p = o->GetComponent<SpriteAnimPlayer>();
    ASSERT_NE(p, nullptr);
    // Listeners added after the template is built but before the first step still hear the start,
    // since the player only begins on a frame.
    subs.push_back(p->playStarted.AddListener([this](Animator*) { events.push_back("started"); }));
    subs.push_back(p->playCompleted.AddListener([this](Animator*) { events.push_back("completed"); }));
    // Two pictures at 4 per second last 32 steps, so 40 steps pass the end and the last picture,
    // index 1, is held.
    Step(40);  // past the clip's half second
    EXPECT_EQ(events, (std::vector<std::string>{"started", "completed"}));
    EXPECT_EQ(p->animator()->CurrentFrame(), 1);
}

// Three digits are a minimum width: 1234 is longer and is kept whole instead of being cut.
TEST(SpriteAnimCreaterNames, FrameFilesArePaddedToThreeDigits) {
    const struct {
        std::int64_t frame;
        const char* name;
    } cases[] = {{1, "001.jpg"}, {7, "007.jpg"}, {99, "099.jpg"}, {100, "100.jpg"}, {1234, "1234.jpg"}};
    for (const auto& c : cases) EXPECT_EQ(SpriteAnimCreater::FrameFileName(c.frame), c.name);
}

// A clip of `count` 8 x 6 frames in StreamingAssets/medias/<name>/, each a flat grey of its own.
class FrameWriterTest : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::RegisterUiTypes();
        media::RegisterMediaTypes();
        Redizad::RegisterSpriteAnimTypes();
        // Only a path so far. Leaving the folder uncreated lets the refusal tests check that it
        // never appears.
        out = dir.Path() / "out";
    }
    // Frame i has the grey value 20 + 30 * i, so one pixel is enough to tell which frame is shown.
    // The value fits in a byte up to i = 7; the tests write at most four frames.
    void WriteClip(const std::string& name, int count) {
        const fs::path folder = engine->StreamingAssetsPath() / "medias" / name;
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            render::FrameBuffer f;
            f.width = 8;
            f.height = 6;
            f.rgba.assign(8 * 6 * 4, static_cast<std::uint8_t>(20 + 30 * i));
            // The fill above also wrote the grey into the alpha bytes, the fourth of each pixel,
            // so they are set back to opaque.
            for (std::size_t p = 3; p < f.rgba.size(); p += 4) f.rgba[p] = 255;
            char file[16];
            // Four-digit names starting at 0000 keep name order and frame order the same.
            std::snprintf(file, sizeof file, "%04d.png", i);
            ASSERT_TRUE(f.SavePng(folder / file));
        }
    }
    // Builds the creator from a template, since the video name has to be present when the
    // components wake. The output folder is set afterwards, which is early enough because no frame
    // has been played yet.
    SpriteAnimCreater* Creator(const std::string& video) {
        const Json tree = Json::parse(R"({"name": "Creator", "components": [{"type": "UI.Rect"}, {"type": "UI.Image"},
            {"type": "Media.VideoPlayer", "fields": {"frameRate": 30}},
            {"type": "Redizad.SpriteAnimCreater", "fields": {"quality": 90}}]})");
        Json t = tree;
        // Index 3 is the creator's place in the component list above and must follow any change to
        // that list. Assigning through the Json object, not by pasting text, lets a name with a
        // backslash arrive unchanged.
        t["components"][3]["fields"]["video"] = video;
        SceneObject* o = engine->Instantiate(t, root);
        auto* c = o->GetComponent<SpriteAnimCreater>();
        c->outputFolder = out;
        return c;
    }
    fs::path out;
};

TEST_F(FrameWriterTest, WritesEveryFrameAfterTheFirstAsAJpg) {
    WriteClip("intro", 4);
    auto* creator = Creator("intro");
    ASSERT_NE(creator->videoPlayer(), nullptr);
    // The status is -1 until the clip has been written out and becomes 1 when it is done.
    EXPECT_EQ(creator->status, -1);
    creator->videoPlayer()->Play();
    // At 30 frames per second four frames last about 0.13 s, which ten default frames of 1/60 s
    // cover.
    Frames(10);
    EXPECT_EQ(creator->status, 1);
    // The first frame, index 0, produces no file, so four source frames give files 001 to 003.
    EXPECT_FALSE(fs::exists(out / "intro" / "000.jpg"));
    for (const char* name : {"001.jpg", "002.jpg", "003.jpg"}) {
        SCOPED_TRACE(name);
        std::ifstream in(out / "intro" / name, std::ios::binary);
        ASSERT_TRUE(in);
        unsigned char head[2] = {};
        in.read(reinterpret_cast<char*>(head), 2);
        // FF D8 is the marker that opens a JPEG file, so the content is checked and not just the
        // extension.
        EXPECT_EQ(head[0], 0xFF);
        EXPECT_EQ(head[1], 0xD8);
    }
    EXPECT_FALSE(fs::exists(out / "intro" / "004.jpg"));
    // The image showed the clip: its last frame.
    const Sprite* shown = creator->rawImage()->MainSprite();
    ASSERT_NE(shown, nullptr);
    // The image displays the player's own texture object, not a copy of it.
    EXPECT_EQ(shown->texture, creator->videoPlayer()->CurrentTexture());
    // The last frame has index 3 and therefore grey value 110.
    EXPECT_EQ(shown->texture->rgba[0], 20 + 30 * 3);
}

// The video name becomes part of both the source path and the output path, so it has to be one
// plain folder name. Parent steps, absolute paths and either kind of slash are refused.
TEST_F(FrameWriterTest, NamesThatLeaveTheFolderAreRefusedAndNothingIsWritten) {
    WriteClip("intro", 3);
    for (const char* video : {"../intro", "/tmp/intro", "medias/intro", "a\\b", "..", ""}) {
        SCOPED_TRACE(video);
        // Emptied for each name, so the count of one refusal belongs to the current case.
        capture->Clear();
        auto* creator = Creator(video);
        EXPECT_EQ(capture->Count("is not a plain name"), 1);
        // A refused name may leave the creator without a player, or with one that has no source;
        // both are accepted here.
        EXPECT_TRUE(creator->videoPlayer() == nullptr || creator->videoPlayer()->url.empty());
        // Playing after a refusal must still produce no output and leave the status at -1.
        if (creator->videoPlayer()) creator->videoPlayer()->Play();
        Frames(5);
        EXPECT_EQ(creator->status, -1);
        engine->Destroy(&creator->Owner());
        Frames(1);
    }
    // Not even the output folder is created.
    EXPECT_FALSE(fs::exists(out));
}

// Three ways preparation can fail: no folder, a folder without frames, and a frame file whose
// content is not an image.
TEST_F(FrameWriterTest, AClipThatCannotBePreparedLeavesTheCreatorWaiting) {
    const struct {
        const char* name;
        const char* frame;  // a file to put in the clip's folder, or nullptr for no folder
    } cases[] = {{"missing", nullptr}, {"empty", "notes.txt"}, {"broken", "0000.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.frame) {
            const fs::path folder = engine->StreamingAssetsPath() / "medias" / c.name;
            fs::create_directories(folder);
            std::ofstream(folder / c.frame) << "not a frame";
        }
        auto* creator = Creator(c.name);
        ASSERT_NE(creator->videoPlayer(), nullptr);
        int errors = 0;
        // A listener that retries at once is not heard again within the same report.
        const auto sub = creator->videoPlayer()->errorReceived.AddListener([&](VideoPlayer& p, const std::string&) {
            ++errors;
            // Calls Play again from inside the error report. If the retry's failure came back to
            // this listener, the count would pass one and the calls could nest without end.
            p.Play();
        });
        creator->videoPlayer()->Play();
        Frames(5);
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(creator->status, -1);
        // The failed player stays unprepared and the creator keeps its initial status, so nothing
        // is written.
        EXPECT_FALSE(creator->videoPlayer()->IsPrepared());
    }
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
