/*
 * Checks how a list of festival tags becomes an id per slot, and how decorations in a scene react
 * to those ids. Init fills a static dictionary, and the login id is also written to preferences so
 * that it is known before the next list arrives. Components compare their own id with their slot's
 * when they wake, so Init has to run before that.
 */
#include "shell/sdk/FestivalComponents.h"
#include "shell/sdk/FestivalIdDictionary.h"

#include <gtest/gtest.h>

#include "platform/engine/PreferenceStore.h"
#include "tests/support/EngineFixture.h"

using platform::Json;
using Redizad::FestivalIdDictionary;

namespace {

// The dictionary is static and outlives the engine of a single test, so it is reset on both sides
// to keep ids from leaking between tests.
class FestivalTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        FestivalIdDictionary::ResetForTests();
    }
    void TearDown() override {
        FestivalIdDictionary::ResetForTests();
        EngineTest::TearDown();
    }
};

TEST_F(FestivalTest, WithoutTagsEverySlotIsZeroExceptTheStoredLoginTheme) {
    engine->Preferences().SetInt("Festival_login", 4);
    FestivalIdDictionary::Init(Json());
    EXPECT_TRUE(capture->Contains("未配置节日元素 [ui_tags]，全部采用默认Id=0"));
    EXPECT_EQ(FestivalIdDictionary::GetFestival("game01"), 0);
    EXPECT_EQ(FestivalIdDictionary::GetFestival("login"), 4);
}

// For "login" the list gives 1 and then 3: lookups in this run answer 1, while preferences keep 3
// for the next. Numbers may also come as text, as "2" does for "game01", whose later 5 is ignored.
TEST_F(FestivalTest, FirstNumberWinsButTheLastLoginNumberIsStored) {
    FestivalIdDictionary::Init(Json::parse(R"([
        {"name":"login","ui":1}, {"name":"game01","ui":"2"}, {"name":"login","ui":3},
        {"name":"game01","ui":5}, {"ui":9}, {"name":"bad","ui":"x2"}, {"name":"game02","ui":0}])"));
    EXPECT_EQ(FestivalIdDictionary::GetFestival("login"), 1);
    EXPECT_EQ(FestivalIdDictionary::GetFestival("game01"), 2);
    EXPECT_EQ(FestivalIdDictionary::GetFestival("game02"), 0);
    EXPECT_EQ(FestivalIdDictionary::GetFestival("bad"), 0);
    EXPECT_EQ(engine->Preferences().GetInt("Festival_login"), 3);
    // The two skipped entries are the one without a name and the one whose "x2" is not a number.
    // Repeated names and a zero id are not counted as bad.
    EXPECT_EQ(capture->Count("skipped ui_tags entry"), 2);

    // The next launch knows only the stored login theme until its own answer arrives.
    FestivalIdDictionary::ResetForTests();
    EXPECT_EQ(FestivalIdDictionary::GetFestival("login"), 3);
    EXPECT_EQ(FestivalIdDictionary::GetFestival("game01"), 0);
}

// Bad input must not flood the log: 1000 bad entries give 10 lines and one total, and no line
// exceeds 512 bytes although each bad value has 10000.
TEST_F(FestivalTest, ManyBadEntriesAreLoggedByTheFirstFewEachCutShort) {
    Json tags = Json::array();
    for (int i = 0; i < 1000; ++i) tags.push_back(Json{{"name", "slot" + std::to_string(i)}, {"ui", std::string(10000, 'x')}});
    // Placed last, the good entry proves that reading goes on after the logging limit is reached.
    tags.push_back(Json{{"name", "game01"}, {"ui", 7}});
    FestivalIdDictionary::Init(tags);
    EXPECT_EQ(FestivalIdDictionary::GetFestival("game01"), 7);
    EXPECT_EQ(capture->Count("skipped ui_tags entry"), 10);
    EXPECT_TRUE(capture->Contains("FestivalIdDictionary: 1000 ui_tags entries skipped in all"));
    for (const auto& line : capture->Texts()) EXPECT_LE(line.size(), 512u);
}

TEST_F(FestivalTest, DecoratedObjectsFollowTheirSlot) {
    FestivalIdDictionary::Init(Json::parse(R"([{"name":"game01","ui":2}])"));
    struct Case { const char* name; const char* key; int id; bool hide; bool active; bool kept; };
    // With hiding on, the object survives and a mismatch only makes it inactive; with hiding off,
    // a mismatch destroys it. A slot absent from the list has id 0, so "game09" keeps the
    // decoration with id 0 and loses the one with id 1.
    const Case cases[] = {
        {"hide-same", "game01", 2, true, true, true},
        {"hide-other", "game01", 1, true, false, true},
        {"destroy-same", "game01", 2, false, true, true},
        {"destroy-other", "game01", 0, false, true, false},
        {"no-slot-zero", "game09", 0, false, true, true},
        {"no-slot-one", "game09", 1, false, true, false},
    };
    // Handles are kept because some objects will be destroyed, and a raw pointer could not be
    // asked about that afterwards.
    std::vector<platform::Handle<platform::SceneObject>> objects;
    for (const auto& c : cases) {
        auto* object = engine->CreateObject(c.name);
        auto* festival = object->AddComponent<Redizad::FestivalAutoDestroy>();
        // Fields are set before the component wakes when it comes from a template; here, set and wake.
        festival->FestivalKey = c.key;
        festival->FestivalId = c.id;
        festival->IsHide = c.hide;
        festival->OnWake();
        objects.emplace_back(object);
    }
    // A frame has to pass before the destroyed objects are checked for being gone.
    Frames(1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(!objects[i].IsGone(), cases[i].kept);
        // A destroyed object must not be dereferenced, so its active state is read only for rows
        // that expect it to survive.
        if (cases[i].kept) {
            EXPECT_EQ(objects[i]->ActiveSelf(), cases[i].active);
        }
    }
}

TEST_F(FestivalTest, TemplateFieldsReachTheComponentBeforeItWakes) {
    // The template names the component by a string, so its type is registered before anything is
    // instantiated.
    Redizad::RegisterFestivalComponentTypes();
    FestivalIdDictionary::Init(Json::parse(R"([{"name":"game01","ui":3}])"));
    auto* kept = engine->Instantiate(Json::parse(R"({"name":"Deco","components":[{"type":"Redizad.FestivalAutoDestroy",
        "fields":{"FestivalKey":"game01","FestivalId":3,"IsHide":true}}]})"));
    auto* hidden = engine->Instantiate(Json::parse(R"({"name":"Deco2","components":[{"type":"Redizad.FestivalAutoDestroy",
        "fields":{"FestivalKey":"game01","FestivalId":1,"IsHide":true}}]})"));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(hidden, nullptr);
    // OnWake is not called by hand here: the differing results show that the fields were in place
    // when the component made its choice.
    EXPECT_TRUE(kept->ActiveSelf());
    EXPECT_FALSE(hidden->ActiveSelf());
}

// The id is an index into the list of sets: 1 shows B and C and hides A.
TEST_F(FestivalTest, ElementControllerShowsOneSet) {
    Redizad::RegisterFestivalComponentTypes();
    auto* root = engine->Instantiate(Json::parse(R"({"name":"Root",
        "components":[{"type":"FestivalElementController","fields":{"elements":[["A"],["B","C"]]}}],
        "children":[{"name":"A"},{"name":"B"},{"name":"C"}]})"));
    ASSERT_NE(root, nullptr);
    auto* controller = root->GetComponent<FestivalElementController>();
    ASSERT_NE(controller, nullptr);
    controller->SetFestival(1);
    EXPECT_FALSE(root->FindChild("A")->ActiveSelf());
    EXPECT_TRUE(root->FindChild("B")->ActiveSelf());
    EXPECT_TRUE(root->FindChild("C")->ActiveSelf());
    // An index past the two sets hides everything and is not an error; a later valid index brings
    // its set back.
    controller->SetFestival(7);
    for (const char* name : {"A", "B", "C"}) EXPECT_FALSE(root->FindChild(name)->ActiveSelf()) << name;
    controller->SetFestival(0);
    EXPECT_TRUE(root->FindChild("A")->ActiveSelf());
}

}  // namespace
