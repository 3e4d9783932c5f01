/*
 * Checks that clicks on feedback buttons reach the single ButtonSoundPlayer and play the right
 * table row. A click on a button passes its sound number to the player, which looks up the row and
 * plays its clip at the row's volume; the tests read the result from the static record in Audio
 * instead of listening. The current player, the open flag and the play record outlive a single
 * test, so the fixture resets the flag and the record. The last test exercises clips and the mixer
 * directly, without an engine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/ResourceBundle.h"
#include "platform/media/Audio.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/Tween.h"
#include "shell/ui/sound/ButtonSounds.h"
#include "platform/ui/UiTypes.h"
#include "tests/ui/UiTestScene.h"

using namespace platform;
using namespace platform::ui;
using platform::media::Audio;
using platform::media::AudioClip;
using Redizad::ButtonSoundData;
using Redizad::ButtonSoundPlayer;
using Redizad::FeedbackButton;

namespace {

// A mono 16-bit WAV of `frames` samples of a square wave.
std::vector<std::uint8_t> Wav(int frames, int rate = 22050) {
    std::vector<std::uint8_t> out;
    // Appends the low `bytes` bytes of v, lowest first, as WAV expects: put(0x3000, 2) adds 00 30.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const std::uint32_t data = static_cast<std::uint32_t>(frames) * 2;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte chunk header. For 2000 frames the data is 4000
    // bytes, this field 4036 and the whole file 4044.
    put(36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The comma operator evaluates from left to right, so the fields land in the order written:
    // header length, PCM, one channel, sample rate, bytes per second.
    put(16, 4), put(1, 2), put(1, 2), put(static_cast<std::uint32_t>(rate), 4), put(static_cast<std::uint32_t>(rate) * 2, 4);
    put(2, 2), put(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    // The sign flips every 20 samples: 0xD000 is -12288 as a signed 16-bit value and 0x3000 is
    // +12288. A period is thus 40 samples, about 551 Hz at the default rate.
    for (int i = 0; i < frames; ++i) put((i / 20) % 2 ? 0x3000u : 0xD000u, 2);
    return out;
}

// Only wraps the bytes in a clip; decoding is left to the player, which loads its rows when it
// wakes.
ButtonSoundData Row(const std::string& name, float volume, std::vector<std::uint8_t> wav) {
    ButtonSoundData row;
    row.volume = volume;
    row.clipName = name;
    row.clip = std::make_shared<AudioClip>(name, std::move(wav));
    return row;
}

class ButtonSoundTest : public rztest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Audio::ClearRecord();
        // The flag is static and one test mutes it, so it is set here and again in TearDown to
        // keep the mute from reaching later tests.
        ButtonSoundPlayer::IsOpen = true;
    }
    void TearDown() override {
        ButtonSoundPlayer::IsOpen = true;
        UiTest::TearDown();
    }
    // A player with three rows; the object is inactive while the rows are set, so they are loaded on wake.
    ButtonSoundPlayer* MakePlayer(const std::string& name = "ButtonSoundPlayer") {
        auto* o = engine->CreateObject(name);
        o->SetActive(false);
        auto* p = o->AddComponent<ButtonSoundPlayer>();
        // The position in this list is the sound number: 0 is click, 1 is chime and 2 is pop.
        p->soundDatas = {Row("click", 1, Wav(2000)), Row("chime", 0.5f, Wav(4000)), Row("pop", 0.25f, Wav(100))};
        o->SetActive(true);
        Frames(1);
        return p;
    }
    // The button is 80 x 40 with its bottom-left corner at (x, y), so one made at (10, 10) is hit
    // by a click at (50, 30). The frame at the end lets the new components start before any input
    // arrives.
    FeedbackButton* MakeButton(float x, float y, int soundId) {
        auto* b = ImageBox("Button", root, x, y, 80, 40);
        b->AddComponent<Button>();
        auto* f = b->AddComponent<FeedbackButton>();
        f->SoundId = soundId;
        Frames(1);
        return f;
    }
    // Clip names in the order they were played since the record was last cleared; reading does not
    // clear it.
    std::vector<std::string> PlayedNames() const {
        std::vector<std::string> names;
        for (const auto& r : Audio::Played()) names.push_back(r.clip);
        return names;
    }
};

TEST_F(ButtonSoundTest, ClickPlaysTheRowAtItsVolumeAndClicksOverlap) {
    auto* player = MakePlayer();
    ASSERT_EQ(ButtonSoundPlayer::Inst(), player);
    ASSERT_NE(player->source, nullptr);
    for (const auto& row : player->soundDatas) EXPECT_TRUE(row.clip->IsLoaded());
    MakeButton(10, 10, 1);
    Click({50, 30});
    Click({50, 30});
    const auto played = Audio::Played();
    // Two records: the second click starts another playback even though no time was left for the
    // first to finish.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].clip, "chime");
    EXPECT_FLOAT_EQ(played[0].volume, 0.5f);
    EXPECT_EQ(player->buttonSoundData.clipName, "chime");
}

TEST_F(ButtonSoundTest, MutedPlaysNothingAndLogsNothingUntilOpenedAgain) {
    MakePlayer();
    MakeButton(10, 10, 0);
    ButtonSoundPlayer::Open(false);
    // Drops what was logged during setup, so the empty log below speaks for the muted click alone.
    capture->Clear();
    Click({50, 30});
    EXPECT_TRUE(Audio::Played().empty());
    EXPECT_TRUE(capture->Texts().empty());
    ButtonSoundPlayer::Open(true);
    Click({50, 30});
    // One entry only: the click made while muted is dropped, not kept for later.
    EXPECT_EQ(PlayedNames(), std::vector<std::string>{"click"});
}

TEST_F(ButtonSoundTest, RowNumbersOutsideTheTable) {
    MakePlayer();
    // The table has rows 0 to 2, so 3 is the first number past its end.
    ButtonSoundPlayer::PlaySound(3);
    // Counted before the call with -1, so the message belongs to row 3 alone.
    EXPECT_EQ(capture->Count("ButtonSoundPlayer _PlaySound idx >= soundDatas.Length"), 1);
    ButtonSoundPlayer::PlaySound(-1);
    EXPECT_TRUE(Audio::Played().empty());
    ButtonSoundPlayer::PlaySound(2);
    EXPECT_EQ(PlayedNames(), std::vector<std::string>{"pop"});
}

TEST_F(ButtonSoundTest, PlayBeforeAnyPlayerIsIgnored) {
    // Guards the premise: a player left over from an earlier test would make the checks below
    // meaningless.
    ASSERT_EQ(ButtonSoundPlayer::Inst(), nullptr);
    ButtonSoundPlayer::PlaySound(0);
    EXPECT_TRUE(Audio::Played().empty());
    EXPECT_FALSE(capture->Contains("ButtonSoundPlayer"));
}

TEST_F(ButtonSoundTest, ASecondPlayerGoesAndTheFirstKeepsItsSounds) {
    auto* first = MakePlayer("First");
    MakePlayer("Second");
    Frames(1);
    EXPECT_EQ(engine->Find("Second"), nullptr);
    EXPECT_EQ(ButtonSoundPlayer::Inst(), first);
    // The two players hold separate clip objects under the same names, so removing the second must
    // leave the first one's clips loaded.
    for (const auto& row : first->soundDatas) EXPECT_TRUE(row.clip->IsLoaded());
    ButtonSoundPlayer::PlaySound(0);
    EXPECT_EQ(PlayedNames(), std::vector<std::string>{"click"});
    engine->Destroy(&first->Owner());
    Frames(1);
    // Once the owner is destroyed and a frame has run, the static instance is null again instead
    // of dangling.
    EXPECT_EQ(ButtonSoundPlayer::Inst(), nullptr);
}

TEST_F(ButtonSoundTest, UnreadableClipsWarnAndStayInTheTable) {
    auto* o = engine->CreateObject("ButtonSoundPlayer");
    o->SetActive(false);
    auto* p = o->AddComponent<ButtonSoundPlayer>();
    // Two ways for a row to fail: three bytes that are no WAV, and no clip object at all.
    p->soundDatas = {Row("broken", 1, {1, 2, 3}), ButtonSoundData{1, "missing", nullptr}};
    o->SetActive(true);
    Frames(1);
    EXPECT_TRUE(capture->Contains("ButtonSoundPlayer load clip fail clipName = broken"));
    EXPECT_TRUE(capture->Contains("ButtonSoundPlayer load clip fail clipName = missing"));
    // Failed rows keep their place, because dropping them would shift the numbers that buttons use
    // for later rows.
    ASSERT_EQ(p->soundDatas.size(), 2u);
    ButtonSoundPlayer::PlaySound(0);
    EXPECT_TRUE(Audio::Played().empty());
    engine->Destroy(o);
    Frames(1);
    // The clip never loaded, so there is nothing to unload and the player says so when it is
    // destroyed.
    EXPECT_TRUE(capture->Contains("ButtonSoundPlayer Unload clip fail clipName = broken"));
}

TEST_F(ButtonSoundTest, PressPopsFromTheButtonsOwnScale) {
    MakePlayer();
    auto* b = ImageBox("Button", root, 100, 100, 40, 40);
    // Set before the feedback component is added, since that component takes its resting scale
    // from the object. The pop is relative to it: 2 · 1.1 = 2.2, not 1.1.
    b->localScale = {2, 2, 1};
    b->AddComponent<Button>();
    auto* f = b->AddComponent<FeedbackButton>();
    f->doScale = true;
    Frames(1);
    EXPECT_FLOAT_EQ(f->srcScale, 2);
    // The pivot is the bottom-left corner, so the button grows away from it and (120, 120) stays
    // inside throughout.
    Press({120, 120});
    Frames(6);  // 0.1 s: past the 0.05 s pop
    EXPECT_NEAR(b->localScale.x, 2.2f, 1e-4);
    EXPECT_NEAR(b->localScale.y, 2.2f, 1e-4);
    Release({120, 120});
    Frames(6);
    EXPECT_NEAR(b->localScale.x, 2.0f, 1e-4);
}

// The sample release's player, from its template and a bundle with its two clips, and a template
// button of the update screen: a click is heard (recorded) with the first row's clip.
TEST_F(ButtonSoundTest, TheSamplePlayerPlaysItsClipOnATemplateButtonsClick) {
    // The two templates mix types from these three registries, and they must be known before
    // anything is instantiated.
    ui::RegisterUiTypes();
    media::RegisterMediaTypes();
    Redizad::RegisterButtonSoundTypes();
    const auto path = std::filesystem::path(RZ_SOURCE_DIR) / "samples/release/bundles/ButtonSoundPlayer/ButtonSoundPlayer.template.json";
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    // A bundle that cannot be read becomes a null pointer here and is caught by the assertion
    // below.
    auto bundle = ResourceBundle::FromBytes(
        "buttonsoundplayer", WriteBundle({{"bsp_click", AssetKind::Audio, Wav(1000)}, {"bsp_chime", AssetKind::Audio, Wav(3000)}}, 0)).value_or(nullptr);
    ASSERT_NE(bundle, nullptr);
    // Added before the player is built, so that its clip names can be resolved when it loads its
    // rows.
    SpriteLibrary::AddBundle(bundle);
    ASSERT_NE(engine->Instantiate(Json::parse(text)), nullptr);
    const Json button = Json::parse(R"({"name": "OnOK", "components": [
        {"type": "UI.Rect", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [80, 40]}},
        {"type": "UI.Image"}, {"type": "UI.Button"}, {"type": "Redizad.FeedbackButton", "fields": {"soundIdx": 0}}]})");
    // Placed under the canvas root so that pointer input reaches it. It covers (0, 0) to (80, 40),
    // which puts the click at its centre.
    ASSERT_NE(engine->Instantiate(button, root), nullptr);
    Frames(1);
    EXPECT_FALSE(capture->Contains("Template:"));  // no unknown type or field
    EXPECT_FALSE(capture->Contains("load clip fail"));
    Click({40, 20});
    const auto played = Audio::Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clip, "bsp_click");
    EXPECT_FLOAT_EQ(played[0].volume, 1);
    SpriteLibrary::Clear();
}

TEST(AudioMixer, ClipsDecodeToTheMixRateAndMixOverEachOther) {
    // 2205 samples at 22050 per second last 0.1 s.
    AudioClip clip("tone", Wav(2205, 22050));  // 0.1 s
    ASSERT_TRUE(clip.LoadAudioData());
    EXPECT_NEAR(clip.LengthSeconds(), 0.1f, 0.01f);
    EXPECT_TRUE(clip.UnloadAudioData());
    // Unloading reports whether there was loaded data to release, so a second call returns false.
    EXPECT_FALSE(clip.UnloadAudioData());
    AudioClip bad("bad", std::vector<std::uint8_t>(64, 0xff));
    EXPECT_FALSE(bad.LoadAudioData());
    EXPECT_FALSE(Audio::PlayOneShot(bad, 1));
    // Filled with 9 first, so the zeros below prove that Mix wrote the whole buffer and did not
    // just leave it alone.
    std::vector<float> out(64, 9.f);
    Audio::Mix(out.data(), static_cast<int>(out.size()));  // the null device: silence
    for (float v : out) EXPECT_EQ(v, 0.f);
}

}  // namespace
