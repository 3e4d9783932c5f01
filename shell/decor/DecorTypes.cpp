/*
 * Makes the map's components creatable from templates by tying each type name to a class and its
 * field names to members. Plain values bind straight to a member pointer; lists, nested objects,
 * object paths and the seed go through functions that check the value first. Those functions build
 * their result aside and store it only once the whole value has been accepted, so a refused value
 * leaves the member as it was. Object paths are merely stored here, and the components look the
 * objects up when they run.
 */
#include "shell/decor/DecorTypes.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scene3D.h"
#include "platform/media/MediaTypes.h"
#include "shell/decor/AuthoringMarkers.h"
#include "shell/decor/AutoDisableSkinnedMesh.h"
#include "shell/decor/CameraAroundTarget.h"
#include "shell/decor/CameraManualController.h"
#include "shell/decor/CarAnimation.h"
#include "shell/decor/CloudAnim.h"
#include "shell/decor/StarRandomer.h"
#include "shell/decor/UnlitTextureScrollXY.h"

namespace Redizad {

using platform::Component;
using platform::ComponentRegistry;
using platform::Json;
using platform::detail::ReadField;

namespace {

// Bounds of what a template may ask for.
constexpr std::size_t kMaxMovePoints = 1024;

bool ReadPoints(const Json& v, std::vector<platform::Vec3>& out) {
    // A list of 1025 points is refused whole rather than cut short. An empty array is accepted and
    // clears the points, which leaves the car parked.
    if (!v.is_array() || v.size() > kMaxMovePoints) return false;
    std::vector<platform::Vec3> points;
    for (const auto& p : v) {
        platform::Vec3 point;
        if (!ReadField(p, point)) return false;
        points.push_back(point);
    }
    out = std::move(points);
    return true;
}

// {"star": path, "rangeX": [lo, hi], "rangeY": [lo, hi], "spaceRandom": [lo, hi], "animTime": s}
bool ReadSpawnters(const Json& v, std::vector<RandomStar::Spawnter>& out) {
    // Up to 64 rows pass; one more refuses the whole field.
    if (!v.is_array() || v.size() > RandomStar::kMaxSpawnters) return false;
    std::vector<RandomStar::Spawnter> sources;
    for (const auto& row : v) {
        if (!row.is_object()) return false;
        // Keys absent from a row keep the struct's defaults, so a row with only animTime 3 still
        // draws x from -500 to 500 and waits 0.5 to 2 seconds between stars.
        RandomStar::Spawnter s;
        std::string path;
        if (row.contains("star")) {
            if (!ReadField(row["star"], path)) return false;
            s.star.SetPath(path);
        }
        // Either order of the two ends will do, since StarRandomer sorts them before drawing:
        // [500, -500] works like [-500, 500].
        if (row.contains("rangeX") && !ReadField(row["rangeX"], s.rangeX)) return false;
        if (row.contains("rangeY") && !ReadField(row["rangeY"], s.rangeY)) return false;
        if (row.contains("spaceRandom") && !ReadField(row["spaceRandom"], s.spaceRandom)) return false;
        if (row.contains("animTime") && !ReadField(row["animTime"], s.animTime)) return false;
        sources.push_back(std::move(s));
    }
    out = std::move(sources);
    return true;
}

bool ReadAroundParams(const Json& v, AroundTargetParams& out) {
    if (!v.is_object()) return false;
    // Starts from the component's current parameters, so an object holding only MoveSpeed 20
    // changes that speed alone. The tables below point into this copy, which keeps `out` untouched
    // if a later key is refused.
    AroundTargetParams p = out;
    const std::pair<const char*, bool*> flags[] = {{"AroundX", &p.AroundX}, {"AroundY", &p.AroundY}, {"MoveX", &p.MoveX},
                                                   {"MoveY", &p.MoveY},     {"Zoom", &p.Zoom}};
    for (const auto& [name, field] : flags) {
        if (v.contains(name) && !ReadField(v[name], *field)) return false;
    }
    const std::pair<const char*, float*> speeds[] = {
        {"AroundSpeed", &p.AroundSpeed}, {"MoveSpeed", &p.MoveSpeed}, {"ZoomSpeed", &p.ZoomSpeed}};
    for (const auto& [name, field] : speeds) {
        if (v.contains(name) && !ReadField(v[name], *field)) return false;
    }
    out = p;
    return true;
}

}  // namespace

void RegisterDecorTypes() {
    platform::media::RegisterMediaTypes();  // the scene types and the models' animation controller
    // An out-of-range pointIdx is accepted here because OnStart clamps it: three offsets make a
    // path of four points, so 9 becomes 3 and the first leg heads for point 0.
    ComponentRegistry::Register<CarAnimation>("CarAnimation")
        .Field("Shake", &CarAnimation::Shake)
        .Field("ShakeStrength", &CarAnimation::ShakeStrength)
        .Field("Shakevibrato", &CarAnimation::Shakevibrato)
        .Field("Move", &CarAnimation::Move)
        .Field("Rot", &CarAnimation::Rot)
        .Field("speed", &CarAnimation::speed)
        .Field("pointIdx", &CarAnimation::pointIdx)
        .Field("movePoints", [](Component& c, const Json& v) { return ReadPoints(v, static_cast<CarAnimation&>(c).movePoints); });
    ComponentRegistry::Register<CloudAnim>("CloudAnim")
        .Field("scale", &CloudAnim::scale)
        .Field("time", &CloudAnim::time)
        .Field("ease", &CloudAnim::ease);
    ComponentRegistry::Register<UnlitTextureScrollXY>("UnlitTextureScrollXY")
        .Field("speedX", &UnlitTextureScrollXY::speedX)
        .Field("speedY", &UnlitTextureScrollXY::speedY)
        .Field("interval", &UnlitTextureScrollXY::interval)
        .Field("move", &UnlitTextureScrollXY::move);
    ComponentRegistry::Register<AutoDisableSkinnedMesh>("AutoDisableSkinnedMesh").Field("main", [](Component& c, const Json& v) {
        std::string path;
        if (!ReadField(v, path)) return false;
        static_cast<AutoDisableSkinnedMesh&>(c).main.SetPath(path);
        return true;
    });
    ComponentRegistry::Register<NavBlocker>("NavBlocker");
    ComponentRegistry::Register<AutoDestroySelf>("AutoDestroySelf");
    ComponentRegistry::Register<RangeDefinition>("RangeDefinition")
        .Field("radius", &RangeDefinition::radius)
        .Field("color", &RangeDefinition::color);
    ComponentRegistry::Register<RandomStar::StarRandomer>("RandomStar.StarRandomer")
        .Field("seed", [](Component& c, const Json& v) {
            // Read into a wider signed type so that a number outside 32 bits is refused instead of
            // wrapping: 4294967295 passes, 4294967296 and -1 do not. Zero passes and asks for a
            // fresh seed at start.
            long long n = 0;
            if (!ReadField(v, n) || n < 0 || n > 0xFFFFFFFFLL) return false;
            static_cast<RandomStar::StarRandomer&>(c).seed = static_cast<std::uint32_t>(n);
            return true;
        })
        .Field("spawnters",
               [](Component& c, const Json& v) { return ReadSpawnters(v, static_cast<RandomStar::StarRandomer&>(c).spawnters); });
    // The template's "target" is text and fills targetPath; the handle named `target` is filled
    // later, by the first orbit that needs it.
    ComponentRegistry::Register<CameraAroundTarget>("CameraAroundTarget")
        .Field("target", &CameraAroundTarget::targetPath)
        .Field("aroundTarget",
               [](Component& c, const Json& v) { return ReadAroundParams(v, static_cast<CameraAroundTarget&>(c).aroundTarget); });
    ComponentRegistry::Register<Devp::CameraManualController>("Devp.CameraManualController")
        .Field("speed", &Devp::CameraManualController::speed)
        .Field("smoothing", &Devp::CameraManualController::smoothing);
}

}  // namespace Redizad
