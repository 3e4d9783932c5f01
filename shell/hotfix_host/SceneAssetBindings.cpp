// Scene assets and the few UI pieces the module drives directly:
//   Redizad.SceneAssets.Instantiate(bundle, template)   builds a template of an installed bundle (a plain
//                                                       name, "<bundle>.ab" in the persistent data folder)
//                                                       and returns the new root object, or nil (logged);
//                                                       each bundle is opened once per module run
//   UI.Text                                             text (read, write)
//   UI.Button                                           onClick (function(); write-only, replaces the last)
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/ObjectBudget.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "shell/boot/AppConfig.h"
#include "shell/boot/BundleOffset.h"
#include "shell/boot/SafeFileName.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/LiveComponentHandle.h"
#include "shell/hotfix_host/ModuleHandles.h"

namespace Redizad {
namespace {

using interp::Value;

// Has no data: it only gives the binding a C++ type to hang the static "Redizad.SceneAssets" table
// on.
struct SceneAssetsTable {};

using TextHandle = LiveHandle<platform::ui::Text>;
using ButtonHandle = LiveHandle<platform::ui::Button>;

// Keeps the module's click listener of one button registered while the button lives.
class ModuleClickListener final : public platform::Component {
public:
    platform::Subscription subscription;
};

// The bundle of that file, opened once for the runtime and registered with the sprite library then.
platform::Result<std::shared_ptr<platform::ResourceBundle>> OpenBundle(ModuleRuntime& rt, const std::string& lower,
                                                                       const std::filesystem::path& file) {
    auto& opened = rt.OpenedBundles();
    if (auto it = opened.find(lower); it != opened.end()) return it->second;
    const std::uint64_t offset = AppConfig::inst && !AppConfig::inst->ABOffsetEncypt ? 0 : BundleContentOffset(lower);
    auto loaded = platform::ResourceBundle::LoadFromFile(file, offset);
    if (!loaded) return loaded.error();
    // Images, sounds and texts the templates name are assets of the same bundle.
    platform::ui::SpriteLibrary::AddBundle(*loaded);
    opened.emplace(lower, *loaded);
    return loaded;
}

std::optional<SceneObjectHandle> Instantiate(const std::weak_ptr<ModuleRuntime>& weak, const std::string& bundleName,
                                             const std::string& templateName) {
    auto rt = weak.lock();
    if (!rt || !rt->IsAlive()) return std::nullopt;
    const std::string lower = LowerAscii(bundleName);
    auto& engine = platform::Engine::Get();
    const auto file = IsSafeFileName(lower) ? SafePathInFolder(engine.PersistentDataPath(), lower + ".ab") : std::nullopt;
    if (!file) {
        platform::Log::Error("SceneAssets.Instantiate: \"" + bundleName + "\" is not a bundle name");
        return std::nullopt;
    }
    auto bundle = OpenBundle(*rt, lower, *file);
    if (!bundle) {
        platform::Log::Error("SceneAssets.Instantiate: cannot open " + file->string() + ": " + bundle.error().message);
        return std::nullopt;
    }
    auto asset = (*bundle)->LoadAsset(templateName).value_or(nullptr);
    if (!asset || asset->kind != platform::AssetKind::Template) {
        platform::Log::Error("SceneAssets.Instantiate: bundle " + bundleName + " has no template " + templateName);
        return std::nullopt;
    }
    // The whole tree counts against the module's object budget; one that does not fit is not built.
    if (!rt->Objects().HasRoom(platform::TemplateObjectCount(asset->tree))) {
        platform::Log::Error(rt->ObjectLimitText("SceneAssets.Instantiate(" + bundleName + ", " + templateName + ")"));
        return std::nullopt;
    }
    platform::SceneObject* root = engine.Instantiate(asset->tree);
    if (!root) {
        platform::Log::Error("SceneAssets.Instantiate: template " + templateName + " cannot be built");
        return std::nullopt;
    }
    rt->Objects().ChargeTree(*root);
    return SceneObjectHandle{root};
}

}  // namespace

bool BindSceneAssets(ModuleRuntime& runtime) {
    auto& d = runtime.Domain();
    std::weak_ptr<ModuleRuntime> weak = runtime.weak_from_this();
    auto assets = d.BindType<SceneAssetsTable>("Redizad.SceneAssets")
                      .Function("Instantiate", [weak](std::string bundle, std::string name) {
                          return Instantiate(weak, bundle, name);
                      });
    auto text = d.BindType<TextHandle>("UI.Text").Property(
        "text", [](const TextHandle& h) { return h.Live().text; }, [](TextHandle& h, std::string v) { h.Live().text = std::move(v); });
    auto button = d.BindType<ButtonHandle>("UI.Button")
                      .Property("onClick", [](const ButtonHandle&) { return Value(); },
                                [](ButtonHandle& h, std::function<void()> f) {
                                    platform::ui::Button& b = h.Live();
                                    auto* keeper = b.Owner().GetComponent<ModuleClickListener>();
                                    if (!keeper) keeper = b.Owner().AddComponent<ModuleClickListener>();
                                    keeper->subscription = b.onClick.AddListener(std::move(f));
                                });
    WrapComponentType<platform::ui::Text>(runtime, "UI.Text");
    WrapComponentType<platform::ui::Button>(runtime, "UI.Button");
    return CheckBinding(assets, "Redizad.SceneAssets") && CheckBinding(text, "UI.Text") && CheckBinding(button, "UI.Button");
}

}  // namespace Redizad
