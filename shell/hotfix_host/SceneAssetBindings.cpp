// Scene assets and the few UI pieces the module drives directly:
//   Redizad.SceneAssets.Instantiate(bundle, template)   builds a template of an installed bundle (a plain
//                                                       name, "<bundle>.ab" in the persistent data folder)
//                                                       and returns the new root object, or nil (logged)
//   UI.Text                                             text (read, write)
//   UI.Button                                           onClick (function(); write-only, replaces the last)
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BundleOffset.h"
#include "shell/boot/SafeFileName.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/ModuleHandles.h"

namespace Redizad {
namespace {

using interp::Value;

// Has no data: it only gives the binding a C++ type to hang the static "Redizad.SceneAssets" table
// on.
struct SceneAssetsTable {};

// Module-side reference to a UI component, shared by the text and button bindings. It does not
// keep the component alive, so each access goes through Live(), which throws once the component is
// destroyed.
template <class T>
struct UiHandle {
    platform::Handle<T> target;
    T& Live() const {
        if (target.IsGone()) throw std::runtime_error("the UI component is destroyed");
        return *target.Get();
    }
    // Wrap makes a new handle at each request, so equality has to compare the components: two
    // handles to one button are equal.
    friend bool operator==(const UiHandle& a, const UiHandle& b) { return a.target == b.target; }
};
using TextHandle = UiHandle<platform::ui::Text>;
using ButtonHandle = UiHandle<platform::ui::Button>;

// Keeps the module's click listener of one button registered while the button lives.
class ModuleClickListener final : public platform::Component {
public:
    platform::Subscription subscription;
};

std::optional<SceneObjectHandle> Instantiate(const std::string& bundleName, const std::string& templateName) {
    // Both the file name and the content offset come from the lowered name, so "Shop" and "shop"
    // open the same shop.ab with the same offset.
    const std::string lower = LowerAscii(bundleName);
    auto& engine = platform::Engine::Get();
    const auto file = SafePathInFolder(engine.PersistentDataPath(), lower + ".ab");
    if (!file) {
        platform::Log::Error("SceneAssets.Instantiate: \"" + bundleName + "\" is not a bundle name");
        return std::nullopt;
    }
    // The offset is 0 only when a configuration exists and has ABOffsetEncypt off. With the flag
    // on, or with no configuration at all, the offset is worked out from the name.
    const std::uint64_t offset = AppConfig::inst && !AppConfig::inst->ABOffsetEncypt ? 0 : BundleContentOffset(lower);
    std::string error;
    auto bundle = platform::ResourceBundle::LoadFromFile(*file, offset, &error);
    if (!bundle) {
        platform::Log::Error("SceneAssets.Instantiate: cannot open " + file->string() + ": " + error);
        return std::nullopt;
    }
    auto asset = bundle->LoadAsset(templateName, &error);
    // An asset of another kind is refused just like a missing one, because only a template has a
    // tree to build.
    if (!asset || asset->kind != platform::AssetKind::Template) {
        platform::Log::Error("SceneAssets.Instantiate: bundle " + bundleName + " has no template " + templateName);
        return std::nullopt;
    }
    // Images, sounds and texts the template names are assets of the same bundle.
    platform::ui::SpriteLibrary::AddBundle(bundle);
    platform::SceneObject* root = engine.Instantiate(asset->tree);
    if (!root) {
        platform::Log::Error("SceneAssets.Instantiate: template " + templateName + " cannot be built");
        return std::nullopt;
    }
    return SceneObjectHandle{root};
}

// Registers how a component of class T becomes a module value. T must be the class whose UiHandle
// was bound under typeName; a component that is not a T gives an empty Value.
template <class T>
void Wrap(ModuleRuntime& runtime, const char* typeName) {
    runtime.SetComponentWrapper(typeName, [](platform::Component& c) {
        auto* t = dynamic_cast<T*>(&c);
        return t ? Value::Object(UiHandle<T>{t}) : Value();
    });
}

}  // namespace

bool BindSceneAssets(ModuleRuntime& runtime) {
    auto& d = runtime.Domain();
    auto assets = d.BindType<SceneAssetsTable>("Redizad.SceneAssets").Function("Instantiate", &Instantiate);
    auto text = d.BindType<TextHandle>("UI.Text").Property(
        "text", [](const TextHandle& h) { return h.Live().text; }, [](TextHandle& h, std::string v) { h.Live().text = std::move(v); });
    auto button = d.BindType<ButtonHandle>("UI.Button")
                      .Property("onClick", [](const ButtonHandle&) { return Value(); },
                                [](ButtonHandle& h, std::function<void()> f) {
                                    // Fetched first, so a destroyed button throws before a keeper
                                    // is looked up or added.
                                    platform::ui::Button& b = h.Live();
                                    // The keeper sits on the button's own scene object and is
                                    // reused, so setting onClick repeatedly does not pile up
                                    // components.
                                    auto* keeper = b.Owner().GetComponent<ModuleClickListener>();
                                    if (!keeper) keeper = b.Owner().AddComponent<ModuleClickListener>();
                                    // The new listener is added first, then the assignment lets go
                                    // of the previous subscription. Only the module's own listener
                                    // is replaced; others on the button stay.
                                    keeper->subscription = b.onClick.AddListener(std::move(f));
                                });
    Wrap<platform::ui::Text>(runtime, "UI.Text");
    Wrap<platform::ui::Button>(runtime, "UI.Button");
    // All three bindings have been made by this point; the && only stops the checking at the first
    // one that failed.
    return CheckBinding(assets, "Redizad.SceneAssets") && CheckBinding(text, "UI.Text") && CheckBinding(button, "UI.Button");
}

}  // namespace Redizad
