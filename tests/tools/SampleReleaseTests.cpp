// The packed sample release as the shell's own readers see it: every bundle opens at the shared
// offset and every asset decodes; the update screen's template builds the subtree the screen finds
// by name, with every image resolved; the language table carries every id the shell shows.
#include "Release.h"

#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiTypes.h"
#include "shell/boot/BundleOffset.h"
#include "tests/support/EngineFixture.h"

#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test packs the sample release under the fixture's directory, then reads the result back
// through the engine's own ResourceBundle and asset loading. Open turns a bundle name into a path
// and a content offset, and the tests go on from the bundle to its assets, in one case as far as
// instantiating a template. Sprite lookups go through SpriteLibrary, which is shared by the whole
// process and so is emptied after every test.
class SampleRelease : public rztest::EngineTest {
protected:
    void SetUp() override {
        rztest::EngineTest::SetUp();
        Redizad::Pack::PackRelease({fs::path(RZ_SOURCE_DIR) / "samples" / "release", dir.Path() / "out", std::nullopt});
    }
    void TearDown() override {
        // Bundles added by one test would otherwise still be registered when the next one runs.
        platform::ui::SpriteLibrary::Clear();
        rztest::EngineTest::TearDown();
    }
    std::shared_ptr<platform::ResourceBundle> Open(const std::string& name) {
        // The offset is computed from the name without ".ab", so the file and the offset must come
        // from the same string.
        auto bundle = platform::ResourceBundle::LoadFromFile(dir.Path() / "out" / "hotupdate" / "1" / (name + ".ab"),
                                                             Redizad::BundleContentOffset(name));
        // The message is evaluated only on failure, when there is an error to read. ASSERT_TRUE
        // would not compile here, since it returns no value.
        EXPECT_TRUE(bundle) << name << ": " << bundle.error().message;
        // A failed load comes back as null, so callers assert on the result before using it.
        return bundle.value_or(nullptr);
    }
};

}  // namespace

TEST_F(SampleRelease, EveryBundleOpensAtItsOffsetAndEveryAssetDecodes) {
    std::ifstream in(dir.Path() / "out" / "hotupdate" / "1" / "ablist.txt");
    int bundles = 0;
    for (std::string line; std::getline(in, line);) {
        // The length test also keeps size() - 3 from wrapping round on short lines. The shortest
        // line accepted is of the form "x|ab", which gives the name "x".
        if (line.size() < 4 || line.compare(line.size() - 3, 3, "|ab") != 0) continue;
        const std::string name = line.substr(0, line.find('|'));
        SCOPED_TRACE(name);
        auto bundle = Open(name);
        ASSERT_TRUE(bundle);
        ++bundles;
        EXPECT_FALSE(bundle->AssetNames().empty());
        for (const std::string& asset : bundle->AssetNames()) {
            auto loaded = bundle->LoadAsset(asset);
            ASSERT_TRUE(loaded) << asset << ": " << loaded.error().message;
            const auto& a = *loaded;
            if (a->kind == platform::AssetKind::Image) {
                EXPECT_TRUE(a->image && a->image->width > 0) << asset;
            } else if (a->kind == platform::AssetKind::SpriteAtlas) {
                EXPECT_TRUE(a->atlas && !a->atlas->sprites.empty()) << asset;
            }
        }
    }
    // If ablist.txt is absent or has no matching line, the loop runs zero times and only this
    // check fails.
    EXPECT_GE(bundles, 7);
}

TEST_F(SampleRelease, UpdateScreenTemplateHasTheNamedSubtreeWithResolvedImages) {
    platform::ui::RegisterUiTypes();
    auto atlas = Open("vu_spriteatlasversionupdater");
    auto screen = Open("versionupdater");
    ASSERT_TRUE(atlas && screen);
    // Both bundles must be registered before the images are asked for their sprites further down.
    platform::ui::SpriteLibrary::AddBundle(atlas);
    platform::ui::SpriteLibrary::AddBundle(screen);
    // A load error becomes null here, so the next assertion covers both a failed load and a wrong
    // kind.
    auto tree = screen->LoadAsset("VersionUpdater").value_or(nullptr);
    ASSERT_TRUE(tree && tree->kind == platform::AssetKind::Template);
    platform::SceneObject* root = engine->Instantiate(tree->tree);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "VersionUpdater");
    // Paths are relative to the root, so they leave out "VersionUpdater" itself.
    for (const char* path : {"Service", "Notice", "Logos/SMS", "Logos/GP", "Logos/iOS", "ProgressBox/Slider",
                             "ProgressBox/Slider/eff_Load_pre", "ProgressBox/Slider/PercentText", "ProgressBox/TipText",
                             "Status/DescText", "Status/Spinner", "MessageBoxUI/Pop_Main/_Title_/Text",
                             "MessageBoxUI/Pop_Main/Desc", "MessageBoxUI/Pop_Main/OnOK/Text",
                             "MessageBoxUI/Pop_Main/OnCancel/Text", "QuitBoxUI/Pop_Main/_Title_/Text",
                             "QuitBoxUI/Pop_Main/Desc", "QuitBoxUI/Pop_Main/OnOK/Text", "QuitBoxUI/Pop_Main/OnCancel/Text"}) {
        EXPECT_NE(root->FindChild(path), nullptr) << path;
    }
    // Every image names a sprite or image that the two bundles hold.
    std::vector<platform::SceneObject*> pending = {root};
    int images = 0;
    // Walks the whole tree with an explicit stack. The raw pointers are borrowed from the parents,
    // so the tree must not change during the walk.
    while (!pending.empty()) {
        platform::SceneObject* node = pending.back();
        pending.pop_back();
        for (auto* image : node->GetComponents<platform::ui::Image>()) {
            ++images;
            EXPECT_NE(image->MainSprite(), nullptr) << node->Name();
        }
        for (const auto& child : node->Children()) pending.push_back(child.get());
    }
    // Keeps the walk from passing on a tree that has few images or none.
    EXPECT_GE(images, 15);
    // Every field the template sets fits its type; the only warnings are the types other layers
    // register (the update screen's own components, media).
    for (const auto& line : capture->Texts()) {
        // These checks match the wording of the log messages: if that wording changes, they pass
        // without testing anything.
        EXPECT_EQ(line.find("has no field"), std::string::npos) << line;
        EXPECT_EQ(line.find("does not fit"), std::string::npos) << line;
        EXPECT_EQ(line.find("no name"), std::string::npos) << line;
    }
}

TEST_F(SampleRelease, LanguageTableCarriesEveryIdTheShellShows) {
    auto screen = Open("versionupdater");
    ASSERT_TRUE(screen);
    auto table = screen->LoadAsset("vu_lantexts").value_or(nullptr);
    ASSERT_TRUE(table && table->kind == platform::AssetKind::Text);
    std::set<int> ids;
    std::istringstream in(table->text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line[0] == '$' || line[0] == '@') continue;
        const auto tab = line.find('\t');
        // Must stop here: with npos, tab + 1 wraps to 0 and the text check below would accept the
        // whole line.
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_FALSE(line.substr(tab + 1).empty()) << line;
        // insert() reports false for an id already seen. A line "20000<tab>Text" yields 20000,
        // while one that doesn't start with a number makes stoi throw, which fails the test.
        EXPECT_TRUE(ids.insert(std::stoi(line.substr(0, tab))).second) << "duplicate id: " << line;
    }
    // The table may hold more ids than these; only a missing one fails.
    for (int id : {20000, 20001, 20005, 20015, 20018, 20019, 20020, 20021, 20022, 20023, 20024, 20025, 30001, 30005}) {
        EXPECT_TRUE(ids.count(id)) << id;
    }
}
