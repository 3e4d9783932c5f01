/*
 * Turns UI rectangles into quads and resolves sprite, image and text names against one
 * process-wide registry. Loaders put atlases, images and bundles into the registry; an Image asks
 * it for a sprite when its mesh is built or its sprite is read, and keeps the answer until its
 * names change. Sprite and image look-ups try the registered maps first and then the bundles, and
 * an atlas found in neither is requested from the running engine. One mutex guards the registry,
 * and it is released before the engine is asked, because the answer locks it again.
 */
#include "platform/ui/Graphic.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/engine/Engine.h"

namespace platform::ui {

// The triangles bl-tl-tr and tr-br-bl share one diagonal and run the same way round. Corners
// passed in another order would twist the quad.
void UiMesh::AddQuad(const UiVertex& bl, const UiVertex& tl, const UiVertex& tr, const UiVertex& br) {
    const int a = AddVertex(bl), b = AddVertex(tl), c = AddVertex(tr), d = AddVertex(br);
    AddTriangle(a, b, c);
    AddTriangle(c, d, a);
}

UiRect* Graphic::GetUiRect() const { return Owner().GetComponent<UiRect>(); }

void Graphic::PopulateMesh(UiMesh& mesh) const {
    // Cleared before the rectangle check, so an object without a UiRect ends with an empty mesh
    // instead of its previous one.
    mesh.Clear();
    const UiRect* rect = GetUiRect();
    if (!rect) return;
    const Rect r = rect->GetRect();
    const Color c = DrawColor();
    mesh.AddQuad({{r.x, r.y}, c, {0, 0}}, {{r.x, r.y + r.height}, c, {0, 1}}, {{r.x + r.width, r.y + r.height}, c, {1, 1}},
                 {{r.x + r.width, r.y}, c, {1, 0}});
}

// The rectangle is stored even when `valid` is false, so read it only while HasClip() is true.
void Graphic::SetClipRect(Rect clip, bool valid) {
    clipRect = clip;
    clipValid = valid;
}

void Graphic::Cull(platform::Rect /*clip*/, bool valid) { culled = valid; }

// ---- Sprite library --------------------------------------------------------------------------------

namespace {

// One lock covers all three containers, since a look-up reads the bundles and writes what it finds
// into the maps. std::mutex is not recursive: code holding it must not call a library method that
// locks.
struct Library {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const SpriteAtlas>> atlases;
    std::map<std::string, std::shared_ptr<const Texture>> images;
    std::vector<std::shared_ptr<ResourceBundle>> bundles;
};

// Built on the first call, so registration also works during the static initialisation of other
// source files.
Library& Lib() {
    static Library lib;
    return lib;
}

}  // namespace

// An atlas of the same name replaces the earlier one; whoever still holds the old pointer keeps
// that atlas alive.
void SpriteLibrary::AddAtlas(std::shared_ptr<const SpriteAtlas> atlas) {
    if (!atlas) return;
    std::lock_guard lock(Lib().mutex);
    Lib().atlases[atlas->name] = std::move(atlas);
}

std::size_t SpriteLibrary::ReleaseUnused() {
    std::lock_guard lock(Lib().mutex);
    auto& lib = Lib();
    // A count of one means the map holds the last pointer, so erasing the entry frees the object.
    auto unused = [](const auto& entry) { return entry.second.use_count() == 1; };
    std::size_t dropped = std::erase_if(lib.atlases, unused) + std::erase_if(lib.images, unused);
    for (const auto& bundle : lib.bundles) dropped += bundle->DropUnreferencedAssets();
    return dropped;
}

void SpriteLibrary::AddImage(std::shared_ptr<const Texture> texture) {
    if (!texture) return;
    std::lock_guard lock(Lib().mutex);
    Lib().images[texture->name] = std::move(texture);
}

// Look-ups walk the bundles in the order they were added and stop at the first fit, so an earlier
// bundle wins over a later one.
void SpriteLibrary::AddBundle(std::shared_ptr<ResourceBundle> bundle) {
    if (!bundle) return;
    std::lock_guard lock(Lib().mutex);
    Lib().bundles.push_back(std::move(bundle));
}

// Images that have already resolved a sprite keep their own copy and ask again only when their
// names change.
void SpriteLibrary::Clear() {
    std::lock_guard lock(Lib().mutex);
    Lib().atlases.clear();
    Lib().images.clear();
    Lib().bundles.clear();
}

namespace {

// Reports `atlasKnown` apart from the result, so the caller can tell an unknown atlas, which may
// still be delivered, from a known atlas without that sprite.
std::optional<Sprite> FindKnownSprite(const std::string& atlasName, const std::string& spriteName, bool& atlasKnown) {
    std::lock_guard lock(Lib().mutex);
    auto& lib = Lib();
    auto it = lib.atlases.find(atlasName);
    if (it == lib.atlases.end()) {
        // Bundle assets are named in lower case; an atlas tag may be authored in any case.
        std::string lower = atlasName;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const auto& bundle : lib.bundles) {
            if (bundle->IsReleased()) continue;
            const std::string& assetName = bundle->Contains(atlasName) ? atlasName : lower;
            if (!bundle->Contains(assetName)) continue;
            // A failed load becomes null, and the search goes on with the next bundle.
            auto asset = bundle->LoadAsset(assetName).value_or(nullptr);
            if (asset && asset->kind == AssetKind::SpriteAtlas && asset->atlas) {
                // Stored under the name asked for: "Icons" loaded as "icons" is found in the map
                // as "Icons" next time.
                it = lib.atlases.emplace(atlasName, asset->atlas).first;
                break;
            }
        }
    }
    atlasKnown = it != lib.atlases.end();
    if (!atlasKnown) return std::nullopt;
    const Sprite* s = it->second->Find(spriteName);
    if (!s) return std::nullopt;
    // Returned by value, because the pointer leads into an atlas that the library may drop once
    // the lock is released.
    return *s;
}

}  // namespace

std::optional<Sprite> SpriteLibrary::FindSprite(const std::string& atlasName, const std::string& spriteName) {
    bool atlasKnown = false;
    // A known atlas that lacks the sprite ends here with nullopt; only an unknown atlas is worth a
    // request.
    if (auto sprite = FindKnownSprite(atlasName, spriteName, atlasKnown); sprite || atlasKnown) return sprite;
    // Late binding: whoever holds the atlas (the boot component) may deliver it now; until someone
    // does, the name is asked for again at the next look-up.
    if (Engine* engine = Engine::Current()) {
        // The atlas is known by its own name and by the tag it was asked for.
        engine->RequestAtlas(atlasName, [atlasName](std::shared_ptr<const SpriteAtlas> atlas) {
            if (!atlas) return;
            {
                // This scope must close before AddAtlas, which locks the same mutex and would
                // otherwise deadlock.
                std::lock_guard lock(Lib().mutex);
                Lib().atlases[atlasName] = atlas;
            }
            AddAtlas(std::move(atlas));
        });
        // Finds the atlas if the callback has already run; a later answer serves the next look-up.
        // That is why the callback captures the name by value.
        return FindKnownSprite(atlasName, spriteName, atlasKnown);
    }
    return std::nullopt;
}

std::optional<Sprite> SpriteLibrary::FindImage(const std::string& imageName) {
    std::lock_guard lock(Lib().mutex);
    auto& lib = Lib();
    auto it = lib.images.find(imageName);
    // Unlike atlases, images are matched by exact name only, with no lower-case attempt.
    if (it == lib.images.end()) {
        for (const auto& bundle : lib.bundles) {
            if (bundle->IsReleased() || !bundle->Contains(imageName)) continue;
            auto asset = bundle->LoadAsset(imageName).value_or(nullptr);
            if (asset && asset->kind == AssetKind::Image && asset->image) {
                it = lib.images.emplace(imageName, asset->image).first;
                break;
            }
        }
    }
    if (it == lib.images.end()) return std::nullopt;
    const auto& t = it->second;
    return Sprite{imageName, t, {0, 0, static_cast<float>(t->width), static_cast<float>(t->height)}};
}

std::optional<std::string> SpriteLibrary::FindText(const std::string& textName) {
    std::lock_guard lock(Lib().mutex);
    for (const auto& bundle : Lib().bundles) {
        if (bundle->IsReleased() || !bundle->Contains(textName)) continue;
        auto asset = bundle->LoadAsset(textName).value_or(nullptr);
        // An asset of another kind does not end the search. The text is not stored in a map, so
        // the next call walks the bundles again.
        if (asset && asset->kind == AssetKind::Text) return asset->text;
    }
    return std::nullopt;
}

std::shared_ptr<const Asset> SpriteLibrary::FindAsset(const std::string& assetName, AssetKind kind) {
    std::lock_guard lock(Lib().mutex);
    for (const auto& bundle : Lib().bundles) {
        if (bundle->IsReleased() || !bundle->Contains(assetName)) continue;
        auto asset = bundle->LoadAsset(assetName).value_or(nullptr);
        if (asset && asset->kind == kind) return asset;
    }
    return nullptr;
}

// ---- Image -----------------------------------------------------------------------------------------

void Image::SetSprite(std::optional<Sprite> value) {
    sprite = std::move(value);
    // This marker stops MainSprite from resolving names, so the given sprite stands even when it
    // is nullopt. It can't equal a real key, because those contain the \x02 separator.
    resolvedFrom = "\x01set";
    atlasName.clear();
    spriteName.clear();
    imageName.clear();
    SetVerticesDirty();
}

const Sprite* Image::MainSprite() const {
    if (resolvedFrom != "\x01set") {
        // The separators keep the parts distinct: "ab" with "c" gives another key than "a" with
        // "bc".
        const std::string key = atlasName + "\x02" + spriteName + "\x02" + imageName;
        if (key != resolvedFrom || !sprite) {
            // A sprite name takes precedence over an image name; with neither there is no sprite.
            if (!spriteName.empty()) sprite = SpriteLibrary::FindSprite(atlasName, spriteName);
            else if (!imageName.empty()) sprite = SpriteLibrary::FindImage(imageName);
            else sprite.reset();
            // Unresolved names are tried again on the next draw (the bundle may come later).
            resolvedFrom = sprite ? key : std::string();
        }
    }
    return sprite ? &*sprite : nullptr;
}

void Image::PopulateMesh(UiMesh& mesh) const {
    mesh.Clear();
    const UiRect* rect = GetUiRect();
    if (!rect) return;
    Rect r = rect->GetRect();
    const Sprite* s = MainSprite();
    // Shrinks the rectangle to the sprite's proportions and shares out the spare room by the
    // pivot. A 200x100 sprite in a 300x100 rectangle has aspect 2 against 3, so the width becomes
    // 200 and, with pivot.x 0.5, x moves by 50. The size checks prevent division by zero.
    if (preserveAspect && s && s->rect.width > 0 && s->rect.height > 0 && r.width > 0 && r.height > 0) {
        const float aspect = s->rect.width / s->rect.height;
        if (r.width / r.height > aspect) {
            const float w = r.height * aspect;
            r.x += (r.width - w) * rect->pivot.x;
            r.width = w;
        } else {
            const float h = r.width / aspect;
            r.y += (r.height - h) * rect->pivot.y;
            r.height = h;
        }
    }
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    if (type == ImageType::Filled) {
        const float f = std::clamp(fillAmount, 0.0f, 1.0f);
        // Nothing is filled, so the mesh stays empty rather than holding a quad of no size.
        if (f <= 0) return;
        if (fillMethod == FillMethod::Horizontal) {
            if (fillOrigin == 0) {
                u1 = f;
                r.width *= f;
            } else {
                u0 = 1 - f;
                // x must move before the width shrinks, as it needs the full width: at width 200
                // and f 0.25, x moves by 150, the width becomes 50 and u starts at 0.75. The
                // texture is thus cut off, not squeezed.
                r.x += r.width * (1 - f);
                r.width *= f;
            }
        } else {
            if (fillOrigin == 0) {
                v1 = f;
                r.height *= f;
            } else {
                v0 = 1 - f;
                r.y += r.height * (1 - f);
                r.height *= f;
            }
        }
    }
    const Color c = DrawColor();
    mesh.AddQuad({{r.x, r.y}, c, {u0, v0}}, {{r.x, r.y + r.height}, c, {u0, v1}}, {{r.x + r.width, r.y + r.height}, c, {u1, v1}},
                 {{r.x + r.width, r.y}, c, {u1, v0}});
}

void Image::SetNativeSize() {
    const Sprite* s = MainSprite();
    UiRect* rect = GetUiRect();
    if (!s || !rect) return;
    // With both anchors on one point, sizeDelta is the whole size and no longer depends on the
    // parent's.
    rect->anchorMax = rect->anchorMin;
    rect->sizeDelta = {s->rect.width, s->rect.height};
}

std::optional<TextAnchor> ParseTextAnchor(const std::string& word) {
    std::string w;
    for (char ch : word) {
        // Dropping separators and case turns "Upper-Left" and "upper_left" into the same key. The
        // unsigned char cast is needed because std::tolower is undefined for negative values.
        if (ch != '-' && ch != '_' && ch != ' ') w += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    // A lone row word centres the column and a lone side word takes the middle row: "top" is
    // UpperCenter, "left" is MiddleLeft.
    static const std::map<std::string, TextAnchor> kWords = {
        {"upperleft", TextAnchor::UpperLeft},     {"topleft", TextAnchor::UpperLeft},
        {"uppercenter", TextAnchor::UpperCenter}, {"top", TextAnchor::UpperCenter},
        {"upperright", TextAnchor::UpperRight},   {"topright", TextAnchor::UpperRight},
        {"middleleft", TextAnchor::MiddleLeft},   {"left", TextAnchor::MiddleLeft},
        {"middlecenter", TextAnchor::MiddleCenter}, {"center", TextAnchor::MiddleCenter},
        {"middle", TextAnchor::MiddleCenter},     {"middleright", TextAnchor::MiddleRight},
        {"right", TextAnchor::MiddleRight},       {"lowerleft", TextAnchor::LowerLeft},
        {"bottomleft", TextAnchor::LowerLeft},    {"lowercenter", TextAnchor::LowerCenter},
        {"bottom", TextAnchor::LowerCenter},      {"lowerright", TextAnchor::LowerRight},
        {"bottomright", TextAnchor::LowerRight},
    };
    auto it = kWords.find(w);
    if (it == kWords.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::ui
