#pragma once
// The 3D side of the scene: mesh renderers (coloured boxes and flat quads with a material) and the
// cameras that look at them. (A model's animation controller is the media layer's Animator.)
// Every frame, after the late step, the engine works out which renderers a camera sees (a frustum test
// of each renderer's bounding box against every enabled camera; a renderer switched off still counts as
// in view when its box is, so that what was switched off for being unseen can come back) and tells the components of a
// renderer's object when it becomes visible or invisible (OnBecameVisible, OnBecameInvisible). The
// same pass advances every material's texture scroll. The renderer (platform/render) draws what the
// cameras see, before the UI.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace platform {

// What a renderer is drawn with: the faces' own colour (`baseColor`, what a texture is elsewhere), a
// tint over it (`color`, white by default: the faces are drawn in baseColor times color, so its alpha
// fades them and 0 draws nothing), an optional stripe pattern and named float properties. "_ScrollX"
// and "_ScrollY" are the texture's scroll speeds in texture widths per second; the scroll advances
// with game time into textureOffset (kept in 0..1), once a pass however many renderers share the
// material.
// A renderer starts with a material of its own; renderers that name the same material (Shared) hold
// the same one, so a change to it reaches every one of them.
class Material final {
public:
    static constexpr std::size_t kMaxSharedMaterials = 1024;

    std::string name;  // "" for a renderer's own material
    Color baseColor;
    Color color;  // the tint
    // Stripes across the quad (0: none): light bands of `stripeColor`, as road marks or water ripples.
    int stripes = 0;
    Color stripeColor{1, 1, 1, 1};
    Vec2 textureOffset;

    // baseColor tinted by color, channel by channel.
    Color TintedColor() const {
        return {baseColor.r * color.r, baseColor.g * color.g, baseColor.b * color.b, baseColor.a * color.a};
    }

    void SetFloat(const std::string& name, float value) { floats[name] = value; }
    // 0 for a property never set.
    float GetFloat(const std::string& name) const;
    bool HasFloat(const std::string& name) const { return floats.count(name) != 0; }
    // Advances textureOffset by the scroll speeds over `seconds`.
    void AdvanceScroll(float seconds);

    // The material of that name, made on first use and kept while some renderer holds it. Past
    // kMaxSharedMaterials live names the material made is not shared (logged).
    static std::shared_ptr<Material> Shared(const std::string& name);

private:
    std::map<std::string, float> floats;
};

// Draws its object as a box of `size` (local units, centred on the object) or a flat quad in the
// object's x-z plane. The bounds are the box's, in world space.
class MeshRenderer : public Component {
public:
    enum class Shape { Box, Quad };
    Shape shape = Shape::Box;
    Vec3 size{1, 1, 1};
    // Never null: the renderer's own material until it is given a shared one.
    std::shared_ptr<Material> sharedMaterial = std::make_shared<Material>();

    // Seen by at least one camera at the last visibility pass.
    bool IsVisible() const { return visible; }
    // The eight corners of the bounding box in world space.
    std::vector<Vec3> WorldCorners() const;

    void OnWake() override;

private:
    friend void UpdateSceneVisibility(float);
    bool visible = false;
    bool visibilityKnown = false;
};

// A renderer deformed by a skeleton; drawn like its base here. Switching it off stops the skinning work.
class SkinnedMeshRenderer final : public MeshRenderer {};

// A perspective (or orthographic) camera at its object's position, looking along the object's forward
// axis onto the screen of the engine.
class SceneCamera final : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the visible height, in world units
    int depth = 0;               // cameras draw in ascending depth
    Color background{0.45f, 0.62f, 0.82f, 1};
    bool clearBackground = true;

    struct Projected {
        Vec2 screen;        // pixels, bottom-left origin
        float depth = 0;    // distance along the view axis
        bool inFront = false;
    };
    // Where a world point lands on the screen.
    Projected WorldToScreen(Vec3 world) const;
    // The same in two steps: into the camera's space (x right, y up, z along the view), then onto the
    // screen (for a point at least nearClip in front).
    Vec3 WorldToView(Vec3 world) const;
    Vec2 ViewToScreen(Vec3 view) const;
    // Whether any part of the box spanned by the corners may be in view (a conservative frustum test).
    bool SeesBox(const std::vector<Vec3>& worldCorners) const;
    // The enabled cameras of the scene, in drawing order.
    static std::vector<SceneCamera*> All();
    // The first of them, or nullptr.
    static SceneCamera* Main();

    void OnWake() override;
};

// Template types: "Scene.MeshRenderer" (`shape` "box" or "quad", `size`, `material` (a name: the
// renderer shares the material of that name; the fields after it set that shared one), `color` (the
// faces' own colour, baseColor), `tint` (the tint, color), `stripes`, `stripeColor`),
// "Media.MeshRenderer" (the same renderer under the name older templates use),
// "Scene.SkinnedMeshRenderer" (the same) and "Scene.Camera" (`fieldOfView`, `nearClip`,
// `farClip`, `orthographic`, `orthographicSize`, `depth`, `background`, `clearBackground`).
void RegisterSceneTypes();

// The engine's visibility pass; see the file comment.
void UpdateSceneVisibility(float gameSeconds);
// The live mesh renderers (the renderer draws them).
std::vector<MeshRenderer*> AllMeshRenderers();

}  // namespace platform
