#include "shell/update/RegisterUpdateTypes.h"

#include "platform/engine/ComponentRegistry.h"
#include "shell/update/QuitBoxUI.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {

namespace {

// An object-reference field: a path relative to the component's object.
template <class Ref>
platform::ComponentType::FieldSetter PathField(Ref VersionUpdater::*member) {
    return [member](platform::Component& c, const platform::Json& v) {
        if (!v.is_string()) return false;
        (static_cast<VersionUpdater&>(c).*member).SetPath(v.get<std::string>());
        return true;
    };
}

}  // namespace

void RegisterUpdateTypes() {
    platform::ComponentRegistry::Register<VersionUpdater>("Redizad.VersionUpdater")
        .Field("descText", PathField(&VersionUpdater::descText))
        .Field("imageSpiner", PathField(&VersionUpdater::imageSpiner))
        .Field("progressBox", PathField(&VersionUpdater::progressBox))
        .Field("progressBoxSlider", PathField(&VersionUpdater::progressBoxSlider))
        .Field("progressBoxText", PathField(&VersionUpdater::progressBoxText))
        .Field("progressBoxDescText", PathField(&VersionUpdater::progressBoxDescText))
        .Field("tipInterval", &VersionUpdater::tipInterval)
        .Field("startTipId", &VersionUpdater::startTipId)
        .Field("endTipId", &VersionUpdater::endTipId)
        .Field("logoSkeleton", [](platform::Component& c, const platform::Json& v) {
            if (!v.is_string()) return false;
            // "" means no logo skeleton here, not the screen's own object.
            if (!v.get<std::string>().empty()) static_cast<VersionUpdater&>(c).logoSkeleton.SetPath(v.get<std::string>());
            return true;
        })
        // The animation state is the skeleton graphic's own; the field is accepted for templates.
        .Field("logoSkeletonState", [](platform::Component&, const platform::Json& v) { return v.is_string(); })
        .Field("appLanTextAsset", [](platform::Component& c, const platform::Json& v) {
            if (!v.is_string()) return false;
            auto& updater = static_cast<VersionUpdater&>(c);
            const std::string text = v.get<std::string>();
            // A single name is a text asset; anything with line breaks or tabs is the table itself.
            if (text.find_first_of("\r\n\t") == std::string::npos) {
                updater.appLanTextAssetName = text;
            } else {
                updater.appLanTextAsset = text;
            }
            return true;
        });
    platform::ComponentRegistry::Register<QuitBoxUI>("Redizad.QuitBoxUI");
}

}  // namespace Redizad
