/*
 * Keeps process-wide lists of the woken mesh renderers and cameras and works out on each pass
 * which renderers a camera sees. OnWake adds a component to its list; the lists hold handles, so
 * they own nothing and shed entries that are gone when next walked. UpdateSceneVisibility takes
 * the sorted cameras, scrolls the materials, tests each renderer's world corners with SeesBox and
 * runs the visibility hooks when the answer changes. RegisterSceneTypes ties template names and
 * fields to these components.
 */
#include "platform/engine/Scene3D.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {
namespace {

// The renderers and cameras that woke, pruned of the gone ones as they are walked. Components of every
// engine of the process share them; an engine sees only its own, since the others' are gone.
std::vector<Handle<MeshRenderer>>& Renderers() {
    static std::vector<Handle<MeshRenderer>> list;
    return list;
}
std::vector<Handle<SceneCamera>>& Cameras() {
    static std::vector<Handle<SceneCamera>> list;
    return list;
}

// Removes handles that no longer resolve from the list itself, then returns only the components
// that are enabled, owned and not marked destroyed. A disabled one is skipped but keeps its entry,
// because only OnWake adds entries here.
template <class T>
std::vector<T*> Live(std::vector<Handle<T>>& list) {
    std::vector<T*> out;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Handle<T>& h) { return h.Get() == nullptr; }), list.end());
    for (const auto& h : list) {
        T* t = h.Get();
        if (!t->IsDestroyed() && t->HasOwner() && t->IsActiveAndEnabled()) out.push_back(t);
    }
    return out;
}

// Wraps negative values too: 1.25 gives 0.25 and -0.25 gives 0.75.
float Wrap01(float v) { return v - std::floor(v); }

}  // namespace

// The map holds weak pointers and keeps no material alive: once the last holder lets go, the next
// call for that name makes a new one with default values. There is no lock, so calls must not
// overlap across threads.
std::shared_ptr<Material> Material::Shared(const std::string& name) {
    static std::map<std::string, std::weak_ptr<Material>> materials;
    if (auto it = materials.find(name); it != materials.end()) {
        if (auto live = it->second.lock()) return live;
    }
    auto material = std::make_shared<Material>();
    material->name = name;
    // Expired entries are swept only when the map is full. If it is still full afterwards, the new
    // material is returned without being stored, and a later call for that name makes yet another.
    if (materials.size() >= kMaxSharedMaterials) {
        std::erase_if(materials, [](const auto& entry) { return entry.second.expired(); });
    }
    if (materials.size() >= kMaxSharedMaterials) {
        Log::Warning("Scene: too many shared materials; \"" + name + "\" is not shared");
        return material;
    }
    materials[name] = material;
    return material;
}

float Material::GetFloat(const std::string& name) const {
    const auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
}

// An unset speed reads as 0 and leaves its axis still. With _ScrollX at 0.5 and an offset of 0.9,
// 0.4 seconds gives 1.1, stored as 0.1.
void Material::AdvanceScroll(float seconds) {
    textureOffset = {Wrap01(textureOffset.x + GetFloat("_ScrollX") * seconds),
                     Wrap01(textureOffset.y + GetFloat("_ScrollY") * seconds)};
}

std::vector<Vec3> MeshRenderer::WorldCorners() const {
    const Vec3 h = size * 0.5f;
    const float hy = shape == Shape::Quad ? 0.0f : h.y;
    std::vector<Vec3> out;
    out.reserve(8);
    // The bits of i pick the signs of x, y and z, so i = 5 gives (+x, -y, +z). A quad has hy = 0:
    // its corners coincide in pairs, but there are still eight.
    for (int i = 0; i < 8; ++i) {
        out.push_back(Owner().TransformPoint({i & 1 ? h.x : -h.x, i & 2 ? hy : -hy, i & 4 ? h.z : -h.z}));
    }
    return out;
}

void MeshRenderer::OnWake() { Renderers().emplace_back(this); }

void SceneCamera::OnWake() { Cameras().emplace_back(this); }

Vec3 SceneCamera::WorldToView(Vec3 world) const {
    return Owner().WorldRotation().Inverse() * (world - Owner().WorldPosition());
}

Vec2 SceneCamera::ViewToScreen(Vec3 v) const {
    const ScreenState& screen = Engine::Get().Screen();
    const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
    if (orthographic) {
        // Pixels per world unit: a height of 1080 and a size of 5 give 108, so v.y = 5 lands on
        // the top edge, at 540 + 540.
        const float scale = orthographicSize > 0 ? h * 0.5f / orthographicSize : 1.0f;
        return {w * 0.5f + v.x * scale, h * 0.5f + v.y * scale};
    }
    // Focal length in pixels: a height of 1080 and 60 degrees give 540 / tan(30 degrees), about
    // 935. The clamp keeps the tangent positive and finite.
    const float f = h * 0.5f / std::tan(std::clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * kDegreesToRadians);
    // Avoids dividing by zero and mirroring points behind the eye. Their result is no real
    // position, so callers of WorldToScreen need inFront as well.
    const float z = std::max(v.z, 1e-4f);
    return {w * 0.5f + v.x * f / z, h * 0.5f + v.y * f / z};
}

SceneCamera::Projected SceneCamera::WorldToScreen(Vec3 world) const {
    const Vec3 v = WorldToView(world);
    return {ViewToScreen(v), v.z, v.z >= nearClip};
}

bool SceneCamera::SeesBox(const std::vector<Vec3>& worldCorners) const {
    if (worldCorners.empty()) return false;
    const ScreenState& screen = Engine::Get().Screen();
    const float aspect = screen.height > 0 ? static_cast<float>(screen.width) / static_cast<float>(screen.height) : 1.0f;
    const Quat toView = Owner().WorldRotation().Inverse();
    const Vec3 eye = Owner().WorldPosition();
    const float ty = std::tan(std::clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * kDegreesToRadians), tx = ty * aspect;
    const float oy = orthographicSize, ox = orthographicSize * aspect;
    // Outside when every corner lies beyond the same plane of the view volume.
    bool beyond[6] = {true, true, true, true, true, true};
    for (const Vec3& c : worldCorners) {
        const Vec3 v = toView * (c - eye);
        // Perspective limits grow with depth: at 1920x1080 and 60 degrees tx is about 1.03, so z =
        // 10 allows 10.3 to each side. Behind the eye the limit turns negative, yet each test
        // still describes one flat plane through the eye, so a box straddling the camera is judged
        // correctly.
        const float limitX = orthographic ? ox : v.z * tx, limitY = orthographic ? oy : v.z * ty;
        const bool out[6] = {v.z < nearClip, v.z > farClip, v.x > limitX, -v.x > limitX, v.y > limitY, -v.y > limitY};
        // An entry stays true only while every corner so far lies beyond that plane. A box outside
        // near a frustum edge may have no single plane that excludes it, and then counts as seen.
        for (int i = 0; i < 6; ++i) beyond[i] = beyond[i] && out[i];
    }
    return std::none_of(std::begin(beyond), std::end(beyond), [](bool b) { return b; });
}

std::vector<SceneCamera*> SceneCamera::All() {
    auto out = Live(Cameras());
    // Stable, so cameras of equal depth keep the order in which they woke and Main() does not
    // switch between them.
    std::stable_sort(out.begin(), out.end(), [](const SceneCamera* a, const SceneCamera* b) { return a->depth < b->depth; });
    return out;
}

SceneCamera* SceneCamera::Main() {
    const auto all = All();
    return all.empty() ? nullptr : all.front();
}

std::vector<MeshRenderer*> AllMeshRenderers() { return Live(Renderers()); }

void UpdateSceneVisibility(float gameSeconds) {
    const auto cameras = SceneCamera::All();
    // Walk every live renderer, not only the enabled ones (see below).
    auto& list = Renderers();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Handle<MeshRenderer>& h) { return h.IsGone(); }), list.end());
    const std::vector<Handle<MeshRenderer>> snapshot = list;  // hooks may add or remove renderers
    std::set<const Material*> scrolled;  // a shared material scrolls once, not once per renderer
    for (const auto& handle : snapshot) {
        MeshRenderer* r = handle.Get();
        if (!r || r->IsDestroyed() || !r->HasOwner()) continue;
        // The enabled test must come first: a disabled renderer would otherwise claim the shared
        // material in the set and stop an enabled one from scrolling it.
        if (r->IsActiveAndEnabled() && scrolled.insert(r->sharedMaterial.get()).second) {
            r->sharedMaterial->AdvanceScroll(gameSeconds);
        }
        // In view means the bounds are, whether or not the renderer is switched on: a model switched
        // off because no camera saw it must be able to come back into view.
        bool seen = false;
        if (r->Owner().ActiveInHierarchy()) {
            const auto corners = r->WorldCorners();
            seen = std::any_of(cameras.begin(), cameras.end(), [&](const SceneCamera* c) { return c->SeesBox(corners); });
        }
        if (r->visibilityKnown && seen == r->visible) continue;
        const bool announce = r->visibilityKnown || seen;  // the first pass tells only of what is seen
        // Stored before the hooks run, so a hook that asks IsVisible() gets the new answer.
        r->visible = seen;
        r->visibilityKnown = true;
        if (!announce) continue;
        Handle<SceneObject> owner(&r->Owner());
        // A hook may remove the owner or change its components, so the handle and the size are
        // checked again at each step.
        for (std::size_t i = 0; owner && i < owner->Components().size(); ++i) {
            Component& c = *owner->Components()[i];
            if (c.IsDestroyed() || !c.IsActiveAndEnabled()) continue;
            detail::RunHook(c, seen ? "OnBecameVisible" : "OnBecameInvisible", [&] {
                if (seen) c.OnBecameVisible();
                else c.OnBecameInvisible();
            });
        }
    }
}

namespace {

// T is the type registered under the name; the setters cast to MeshRenderer, so T must be that
// class or derive from it. A setter returns false to refuse a value.
template <class T>
void RegisterRendererType(const std::string& name) {
    ComponentRegistry::Register<T>(name)
        .Field("shape",
               [](Component& c, const Json& v) {
                   if (!v.is_string() || (v != "box" && v != "quad")) return false;
                   static_cast<MeshRenderer&>(c).shape = v == "box" ? MeshRenderer::Shape::Box : MeshRenderer::Shape::Quad;
                   return true;
               })
        .Field("size", &MeshRenderer::size)
        .Field("material",
               [](Component& c, const Json& v) {
                   if (!v.is_string()) return false;
                   const auto name = v.get<std::string>();
                   // This swaps the pointer, so colours and stripes set before this field stay on
                   // the old material. An empty name gives a new private one.
                   static_cast<MeshRenderer&>(c).sharedMaterial = name.empty() ? std::make_shared<Material>() : Material::Shared(name);
                   return true;
               })
        .Field("color", [](Component& c, const Json& v) { return detail::ReadField(v, static_cast<MeshRenderer&>(c).sharedMaterial->baseColor); })
        .Field("tint", [](Component& c, const Json& v) { return detail::ReadField(v, static_cast<MeshRenderer&>(c).sharedMaterial->color); })
        .Field("stripes",
               [](Component& c, const Json& v) {
                   int n = 0;
                   if (!detail::ReadField(v, n) || n < 0 || n > 256) return false;
                   static_cast<MeshRenderer&>(c).sharedMaterial->stripes = n;
                   return true;
               })
        .Field("stripeColor",
               [](Component& c, const Json& v) { return detail::ReadField(v, static_cast<MeshRenderer&>(c).sharedMaterial->stripeColor); });
}

}  // namespace

void RegisterSceneTypes() {
    RegisterRendererType<MeshRenderer>("Scene.MeshRenderer");
    RegisterRendererType<MeshRenderer>("Media.MeshRenderer");
    RegisterRendererType<SkinnedMeshRenderer>("Scene.SkinnedMeshRenderer");
    ComponentRegistry::Register<SceneCamera>("Scene.Camera")
        .Field("fieldOfView", &SceneCamera::fieldOfView)
        .Field("nearClip", &SceneCamera::nearClip)
        .Field("farClip", &SceneCamera::farClip)
        .Field("orthographic", &SceneCamera::orthographic)
        .Field("orthographicSize", &SceneCamera::orthographicSize)
        .Field("depth", &SceneCamera::depth)
        .Field("background", &SceneCamera::background)
        .Field("clearBackground", &SceneCamera::clearBackground);
}

}  // namespace platform
