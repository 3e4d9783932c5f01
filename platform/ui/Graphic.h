#pragma once
// Graphics: UI elements that fill a mesh of their own and can be hit by pointer raycasts. A graphic
// fills its mesh in its rectangle's local space (PopulateMesh); the renderer draws it with the
// graphic's sprite (if any), colour and the alpha of its canvas groups, clipped by the clippers
// above it. Raycasts hit a graphic when it is a raycast target, the point lies in its rectangle and
// inside its clip, and every raycast filter on it and its ancestors accepts the point.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/ResourceBundle.h"
#include "platform/ui/UiRect.h"

namespace platform::ui {

struct UiVertex {
    Vec2 position;  // local to the graphic's rectangle (pivot at the origin)
    Color color;
    Vec2 uv;        // 0..1 over the graphic's sprite, v = 0 at the bottom
};

struct UiMesh {
    std::vector<UiVertex> vertices;
    std::vector<int> indices;  // triangles
    void Clear() {
        vertices.clear();
        indices.clear();
    }
    int AddVertex(UiVertex v) {
        vertices.push_back(v);
        return static_cast<int>(vertices.size()) - 1;
    }
    void AddTriangle(int a, int b, int c) { indices.insert(indices.end(), {a, b, c}); }
    // Two triangles over the corners bl, tl, tr, br.
    void AddQuad(const UiVertex& bl, const UiVertex& tl, const UiVertex& tr, const UiVertex& br);
};

// A hook that accepts or refuses raycast points; any component may implement it. Graphics implement it
// for themselves through IsRaycastLocationValid.
class RaycastFilter {
public:
    virtual ~RaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vec2 screenPoint) const = 0;
};

class Graphic : public Component {
public:
    Color color;
    bool raycastTarget = true;
    // Takes part in clipping by masks and rectangle clippers.
    bool maskable = true;

    UiRect* GetUiRect() const;
    // The sprite the mesh's texture coordinates refer to; nullptr draws flat colour.
    virtual const Sprite* MainSprite() const { return nullptr; }
    // Fills the mesh in local space. The default is the rectangle in the graphic's colour.
    virtual void PopulateMesh(UiMesh& mesh) const;
    // Raycast filter of the graphic itself (true by default).
    virtual bool IsRaycastLocationValid(Vec2 /*screenPoint*/) const { return true; }
    // Clipping delivered by the clippers above the graphic before each draw and raycast: the clip
    // rectangle in screen pixels and whether it applies; Cull says whether the graphic lies wholly
    // outside it.
    virtual void SetClipRect(Rect clip, bool valid);
    virtual void Cull(Rect clip, bool valid);
    bool HasClip() const { return clipValid; }
    // Used by the draw list: delivers the clip of the clippers above the graphic. A graphic under no
    // clipper keeps a clip that others gave it (a clip proxy), unless the clip came from a clipper.
    void ApplyClipperClip(Rect clip, bool underClipper) {
        if (underClipper) {
            clipFromClippers = true;
            SetClipRect(clip, true);
        } else if (clipFromClippers) {
            clipFromClippers = false;
            SetClipRect(clip, false);
        }
    }
    Rect ClipRect() const { return clipRect; }
    bool IsCulled() const { return culled; }

    // Colour multiplier driven by transitions (button tint); the drawn colour is color × tint.
    Color tint{1, 1, 1, 1};
    Color DrawColor() const { return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a}; }
    void SetAlpha(float alpha) { color.a = alpha; }

    // Marks the mesh for rebuilding; the version changes every time (renderers may cache by it).
    void SetVerticesDirty() { ++meshVersion; }
    void SetAllDirty() { ++meshVersion; }
    std::uint64_t MeshVersion() const { return meshVersion; }

protected:
    Rect clipRect;
    bool clipValid = false;
    bool culled = false;
    bool clipFromClippers = false;
    std::uint64_t meshVersion = 0;
};

// Named sprites and images for templates: loaders register atlases, images and whole bundles here;
// images resolve their names lazily, so a bundle may arrive after the screen was built.
class SpriteLibrary final {
public:
    static void AddAtlas(std::shared_ptr<const SpriteAtlas> atlas);
    static void AddImage(std::shared_ptr<const Texture> texture);
    static void AddBundle(std::shared_ptr<ResourceBundle> bundle);
    static void Clear();
    // Drops atlases, images and decoded bundle assets that nothing outside the library holds; they are
    // found again on the next look-up. Returns how many were dropped.
    static std::size_t ReleaseUnused();
    // The sprite `spriteName` of atlas `atlasName`; nullopt when unknown.
    static std::optional<Sprite> FindSprite(const std::string& atlasName, const std::string& spriteName);
    // A whole image as a sprite; nullopt when unknown.
    static std::optional<Sprite> FindImage(const std::string& imageName);
    // A text asset of a registered bundle (template fields that name a text); nullopt when unknown.
    static std::optional<std::string> FindText(const std::string& textName);
};

enum class ImageType { Simple = 0, Filled = 1 };
enum class FillMethod { Horizontal = 0, Vertical = 1 };

class Image final : public Graphic {
public:
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // 0: fill grows from the left (bottom); 1: from the right (top).
    int fillOrigin = 0;
    float fillAmount = 1;
    bool preserveAspect = false;
    // Names resolved through the sprite library: an atlas sprite, or a whole image.
    std::string atlasName;
    std::string spriteName;
    std::string imageName;

    void SetSprite(std::optional<Sprite> value);
    const Sprite* MainSprite() const override;
    void PopulateMesh(UiMesh& mesh) const override;
    // Sizes the rectangle to the sprite's pixel size.
    void SetNativeSize();

private:
    mutable std::optional<Sprite> sprite;
    mutable std::string resolvedFrom;
};

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
// "center", "upperLeft", "lower-right", ...; nullopt for an unknown word.
std::optional<TextAnchor> ParseTextAnchor(const std::string& word);

// A text element. The renderer lays it out (wrapping at the rectangle's width unless `wrap` is off);
// its mesh is empty.
class Text final : public Graphic {
public:
    std::string text;
    float fontSize = 24;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    bool wrap = true;
    float lineSpacing = 1;

    void PopulateMesh(UiMesh& mesh) const override { mesh.Clear(); }
};

}  // namespace platform::ui
