/*
 * Tests the engine's object tree: objects are made, found, reordered, destroyed and built from
 * JSON templates, and a small test component records what it held when it was woken. The fixture
 * supplies a running engine, a log capture and a frame step. Deletion is deferred, so a test that
 * destroys objects or changes scene steps one frame before it checks what is left. Budget and
 * template counts use the same unit: one for an object and one for each component on it.
 */
#include <gtest/gtest.h>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/ObjectBudget.h"
#include "platform/engine/ResourceBundle.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace platform;

// A component with one field of each kind the template test fills. OnWake copies the text into
// seenAtWake, so a test can tell whether the fields were set before the wake and whether the wake
// has happened at all.
struct Label : Component {
    std::string text;
    int size = 0;
    Color color;
    Vec2 pivot;
    bool lit = false;
    std::string seenAtWake;
    void OnWake() override { seenAtWake = text; }
};

using Scene = rztest::EngineTest;

// Two objects with one Label each make four units against a limit of five, so one more fits and
// two do not. The size_t(-1) request guards the arithmetic: 4 plus the largest value wraps round
// to 3, which a plain sum would take for a fit.
TEST_F(Scene, AnObjectBudgetCountsChargedObjectsUntilTheyAreDeleted) {
    auto budget = std::make_unique<ObjectBudget>(5);
    auto* root = engine->CreateObject("Root");
    root->AddComponent<Label>();
    engine->CreateObject("Child", root)->AddComponent<Label>();
    EXPECT_EQ(budget->ChargeTree(*root), 4u);
    EXPECT_EQ(budget->Live(), 4u);
    EXPECT_TRUE(budget->HasRoom(1));
    EXPECT_FALSE(budget->HasRoom(2));
    EXPECT_FALSE(budget->HasRoom(static_cast<std::size_t>(-1))) << "no overflow";
    // Root is already charged, so charging it again, here or against another budget, adds nothing.
    budget->Charge(*root);
    ObjectBudget other(10);
    other.Charge(*root);
    EXPECT_EQ(budget->Live(), 4u) << "an object counts once, against one budget";
    EXPECT_EQ(other.Live(), 0u);

    // Destroy only marks the child. The units come back when the frame's sweep deletes it: the
    // child and its Label are 2, leaving 4 - 2 = 2.
    engine->Destroy(root->FindChild("Child"));
    EXPECT_EQ(budget->Live(), 4u) << "until the sweep deletes it";
    Frames(1);
    EXPECT_EQ(budget->Live(), 2u);
    // Objects may outlive their budget.
    budget.reset();
    // Root and its Label were charged to the budget that has just been freed, so deleting them
    // must not reach back into it.
    engine->Destroy(root);
    Frames(1);
    EXPECT_EQ(engine->Find("Root"), nullptr);
}

TEST(TemplateObjectCount, CountsObjectsAndComponentsToTheLevelsThatAreBuilt) {
    Json deep = Json::parse(R"({"name": "leaf"})");
    // Each pass wraps the tree in one more parent, giving 71 nested objects after 70 passes. With
    // one object a level, the count equals the levels counted, so the case tests the cut-off as
    // long as kMaxTemplateDepth is below 71.
    for (int i = 0; i < 70; ++i) deep = Json{{"name", "n"}, {"children", Json::array({deep})}};
    const struct {
        const char* what;
        Json tree;
        // Component entries count even when their type is unknown or absent. The second case is a
        // (1), its two entries (2), b (1) and b's empty entry (1), together 5.
        std::size_t count;
    } cases[] = {
        {"one object", Json::parse(R"({"name": "a"})"), 1},
        {"components and a child", Json::parse(R"({"name": "a", "components": [{"type": "X"}, {"type": "Unknown"}],
                                                   "children": [{"name": "b", "components": [{}]}]})"),
         5},
        {"not an object", Json::parse("[1, 2]"), 0},
        {"deeper than the levels built", deep, static_cast<std::size_t>(kMaxTemplateDepth)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TemplateObjectCount(c.tree), c.count);
    }
}

TEST_F(Scene, FindsByNameAndPath) {
    auto* root = engine->CreateObject("VersionUpdater");
    auto* pop = engine->CreateObject("Pop_Main", engine->CreateObject("MessageBoxUI", root));
    auto* text = engine->CreateObject("Text", engine->CreateObject("_Title_", pop));
    // FindChild paths start below the object asked, so they leave out its own name, while the
    // engine-wide Find starts a path at a root or takes a bare name at any depth.
    EXPECT_EQ(root->FindChild("MessageBoxUI/Pop_Main/_Title_/Text"), text);
    EXPECT_EQ(pop->FindChild("_Title_/Text"), text);
    EXPECT_EQ(pop->FindChild("_Title_/Nope"), nullptr);
    EXPECT_EQ(engine->Find("VersionUpdater/MessageBoxUI/Pop_Main/_Title_/Text"), text);
    EXPECT_EQ(engine->Find("Pop_Main"), pop);
    EXPECT_EQ(text->Path(), "VersionUpdater/MessageBoxUI/Pop_Main/_Title_/Text");

    pop->SetActive(false);
    EXPECT_EQ(engine->Find("Pop_Main"), nullptr) << "engine-wide find sees active objects only";
    EXPECT_EQ(engine->FindIncludingInactive("Pop_Main"), pop);
    EXPECT_EQ(root->FindChild("MessageBoxUI/Pop_Main"), pop) << "finding a child sees inactive ones";
}

TEST_F(Scene, SiblingOrderAndReparenting) {
    auto* p = engine->CreateObject("P");
    auto* a = engine->CreateObject("a", p);
    auto* b = engine->CreateObject("b", p);
    auto* c = engine->CreateObject("c", p);
    // The order goes from a, b, c to c, a, b, which puts b at index 2; moving a last then gives c,
    // b, a.
    c->SetAsFirstSibling();
    EXPECT_EQ(p->Child(0), c);
    EXPECT_EQ(b->SiblingIndex(), 2);
    a->SetAsLastSibling();
    EXPECT_EQ(p->Child(2), a);

    auto* q = engine->CreateObject("Q");
    q->SetActive(false);
    // b was not switched off itself; it becomes inactive in the hierarchy through its new parent
    // q.
    b->SetParent(q);
    EXPECT_EQ(p->ChildCount(), 2);
    EXPECT_FALSE(b->ActiveInHierarchy());
    q->SetParent(b);  // never under its own descendant
    EXPECT_EQ(q->Parent(), nullptr);
}

TEST_F(Scene, SceneChangeKeepsOnlyMarkedRoots) {
    auto* keep = engine->CreateObject("MainHostObject");
    keep->MarkSurviveSceneChange();
    // A handle turns false once its object is deleted, where a raw pointer would dangle after the
    // sweep.
    Handle<SceneObject> gone(engine->CreateObject("Level"));
    engine->LoadScene("Next");
    Frames(1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(engine->Find("MainHostObject"), keep);
}

TEST_F(Scene, TemplateBuildsNestedObjectsWithFieldsSetBeforeWake) {
    // Registration comes before Instantiate because templates name components by this string, and
    // the field names here are the keys looked up under "fields".
    ComponentRegistry::Register<Label>("Test.Label")
        .Field("text", &Label::text)
        .Field("size", &Label::size)
        .Field("color", &Label::color)
        .Field("pivot", &Label::pivot)
        .Field("lit", &Label::lit);
    const Json tree = Json::parse(R"({
      "name": "VersionUpdater",
      "children": [
        {"name": "MessageBoxUI", "active": false, "children": [
          {"name": "Pop_Main", "children": [
            {"name": "_Title_", "children": [
              {"name": "Text", "position": [1, 2, 0], "components": [
                {"type": "Test.Label", "fields": {"text": "Hello", "size": 28, "color": "#FF000080",
                                                   "pivot": [0.5, 1], "lit": true}}]}]}]}]},
        {"name": "Service", "components": [
          {"type": "Test.Label", "fields": {"text": "svc", "size": "not a number", "bogus": 1}},
          {"type": "No.Such.Type"}]}
      ]})");
    SceneObject* root = engine->Instantiate(tree);
    ASSERT_NE(root, nullptr);
    auto* text = root->FindChild("MessageBoxUI/Pop_Main/_Title_/Text");
    ASSERT_NE(text, nullptr);
    auto* label = text->GetComponent<Label>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Hello");
    EXPECT_EQ(label->size, 28);
    // The last two hex digits of the colour are alpha: 80 is 128, so 128 / 255, about 0.5.
    EXPECT_NEAR(label->color.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(label->pivot, (Vec2{0.5f, 1}));
    EXPECT_TRUE(label->lit);
    EXPECT_EQ(text->localPosition, (Vec3{1, 2, 0}));
    EXPECT_EQ(label->seenAtWake, "") << "inactive subtree: not woken yet";
    // Activating the ancestor wakes the Label three levels below it within this call; no frame is
    // stepped.
    root->FindChild("MessageBoxUI")->SetActive(true);
    EXPECT_EQ(label->seenAtWake, "Hello") << "fields are set before the wake";

    // Service is active, so Instantiate itself woke its Label. The bad value, the unknown field
    // and the unknown type each cost only themselves and one log message; the object and its good
    // field are still built.
    auto* service = root->FindChild("Service")->GetComponent<Label>();
    EXPECT_EQ(service->seenAtWake, "svc");
    EXPECT_EQ(service->size, 0) << "a value of the wrong type is skipped";
    EXPECT_EQ(service->TypeName(), "Test.Label");
    EXPECT_TRUE(capture->Contains("does not fit"));
    EXPECT_TRUE(capture->Contains("has no field \"bogus\""));
    EXPECT_TRUE(capture->Contains("unknown component type \"No.Such.Type\""));

    EXPECT_EQ(engine->Instantiate(Json::parse(R"({"children": []})")), nullptr) << "a tree needs a name";
}

}  // namespace
