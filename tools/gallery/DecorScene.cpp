#include <fstream>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiRect.h"
#include "shell/decor/StarRandomer.h"
#include "tools/gallery/ComponentScenes.h"

namespace gallery {

using namespace platform;

// The sample release's map scene: the car on its road loop, the water and road flickering, the clouds
// swelling; stars come and go on a panel over the sky. The filmstrip's pictures are a second apart.
void DecorScene(Stage& s) {
    std::ifstream in(std::string(RZ_SOURCE_DIR) + "/samples/release/bundles/MapScene/MapScene.template.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto tree = TryParseJson(text.str());
    if (!tree || !s.Engine().Instantiate(*tree)) {
        Log::Error("gallery: the sample map scene cannot be built");
        return;
    }
    SceneObject* sky = s.Box("Sky", s.Root(), 0, s.Engine().Screen().height - 130.0f, s.Engine().Screen().width, 120);
    SceneObject* star = s.Box("StarTemp", sky, 0, 0, 14, 14);
    star->GetComponent<ui::UiRect>()->anchorMin = star->GetComponent<ui::UiRect>()->anchorMax = {0.5f, 0.5f};
    star->GetComponent<ui::UiRect>()->pivot = {0.5f, 0.5f};
    star->AddComponent<ui::Image>()->SetSprite(Disc("star", 14, Rgb(255, 248, 210)));
    star->SetActive(false);
    auto* randomer = sky->AddComponent<RandomStar::StarRandomer>();
    randomer->seed = 11;
    RandomStar::Spawnter source;
    source.star.Set(star);
    source.rangeX = {-120, 120};
    source.rangeY = {-50, 50};
    source.spaceRandom = {0.2f, 0.5f};
    source.animTime = 2.5f;
    randomer->spawnters.push_back(source);
    s.Frames(30);
}

}  // namespace gallery
