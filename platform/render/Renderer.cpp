#include "platform/render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene3D.h"
#include "platform/media/Effects.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/DrawList.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace platform::render {
namespace {

using ui::UiMesh;
using ui::UiVertex;

// Destroying drops one reference, so a context or pattern that still uses the surface keeps it
// alive after this owner has gone.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Straight RGBA rows into a premultiplied ARGB32 surface.
SurfacePtr SurfaceFromRgba(const std::uint8_t* rgba, int width, int height) {
    // ARGB32 holds colours already multiplied by alpha, in native-endian 32-bit words. That is why
    // pixels are built with shifts and not as bytes, and why rows advance by the stride, which may
    // be wider than width * 4.
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = rgba + (static_cast<std::size_t>(y) * width + x) * 4;
            const std::uint32_t a = p[3];
            // Adding 127 rounds the division by 255 to nearest: a channel of 200 at alpha 128
            // gives (25600 + 127) / 255 = 100.
            const std::uint32_t r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Pixels were written behind cairo's back; without this call it could go on using what it had
    // cached of the surface.
    cairo_surface_mark_dirty(s.get());
    return s;
}

// The reverse of SurfaceFromRgba: it divides the alpha out again. The output buffer is resized and
// not replaced, so a frame of unchanged size reuses its memory.
void SurfaceToRgba(cairo_surface_t* s, FrameBuffer& out) {
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t px = row[x];
            const std::uint32_t a = px >> 24;
            std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // Premultiplied storage keeps no colour at alpha 0, and dividing by it is impossible,
            // so the pixel becomes transparent black.
            if (a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Adding half of alpha rounds to nearest, and the cap covers a channel larger than its
            // alpha. A stored 100 at alpha 128 gives (25500 + 64) / 128 = 199, so a 200 that went
            // in at that alpha comes back one step lower.
            auto un = [a](std::uint32_t c) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a)); };
            o[0] = un((px >> 16) & 0xFF);
            o[1] = un((px >> 8) & 0xFF);
            o[2] = un(px & 0xFF);
            o[3] = static_cast<std::uint8_t>(a);
        }
    }
}

// Continuation bytes lie between 0x80 and 0xBF and cannot match, so testing single bytes is
// enough. One match switches the font for the whole text, not just for that character.
bool HasCjk(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE2 && c <= 0xEF) return true;  // three-byte characters (U+2000 up), where CJK lives
    }
    return false;
}

// UTF-8 characters of a text.
std::vector<std::string> Characters(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        // The lead byte gives the length, and a stray continuation byte counts as a character of
        // its own. A sequence cut off at the end is kept short, because substr stops at the end of
        // the string.
        std::size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Uses the advance and not the inked width, so trailing spaces count. The result depends on the
// font face and size set on the context, which must therefore be chosen before measuring or
// wrapping.
double Advance(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    return te.x_advance;
}

// Greedy wrapping at spaces; words wider than the line are broken between characters.
std::vector<std::string> WrapLines(cairo_t* cr, const std::string& text, double width, bool wrap) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <= so that an empty text yields one empty line and "a\n" yields "a" and "". At
    // least one line always comes back, and the callers rely on that when they compute size() - 1.
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? text.size() + 1 : nl + 1;
        // A paragraph that fits is kept whole, which spares the character-by-character measuring
        // below.
        if (!wrap || width <= 0 || Advance(cr, para) <= width) {
            out.push_back(para);
            continue;
        }
        std::string line;
        for (const std::string& ch : Characters(para)) {
            std::string next = line + ch;
            // An empty line accepts any character, even one wider than the limit; otherwise a very
            // narrow area would produce empty lines.
            if (!line.empty() && Advance(cr, next) > width) {
                // Prefer breaking at the last space of the line.
                const std::size_t space = line.rfind(' ');
                // A space that overflows is itself the break, so no earlier one is looked for. A
                // space at index 0 is ignored because breaking there would put out an empty line.
                if (ch != " " && space != std::string::npos && space > 0) {
                    out.push_back(line.substr(0, space));
                    // The unfinished word moves down with the new character: if "aaa bb" is full
                    // and "b" arrives, "aaa" is put out and "bbb" carries on. The space at the
                    // break is dropped.
                    line = line.substr(space + 1) + ch;
                } else {
                    out.push_back(line);
                    line = ch == " " ? std::string() : ch;
                }
            } else {
                line = std::move(next);
            }
        }
        out.push_back(line);
    }
    return out;
}

// The matrix is set only when ok is true; a triangle without area leaves it uninitialised.
struct TriangleAffine {
    cairo_matrix_t m;
    bool ok = false;
};

// The map from local mesh coordinates to sprite pixels fixed by one triangle's texture coordinates.
TriangleAffine SpriteAffine(const UiVertex& a, const UiVertex& b, const UiVertex& c, double sw, double sh) {
    // Texture v counts from the bottom and image rows from the top, so v = 1 lands on row 0.
    auto P = [&](const UiVertex& v) { return std::pair<double, double>{v.uv.x * sw, (1.0 - v.uv.y) * sh}; };
    const auto [p0x, p0y] = P(a);
    const auto [p1x, p1y] = P(b);
    const auto [p2x, p2y] = P(c);
    const double dx1 = b.position.x - a.position.x, dy1 = b.position.y - a.position.y;
    const double dx2 = c.position.x - a.position.x, dy2 = c.position.y - a.position.y;
    // Twice the signed area of the triangle. Near zero the corners lie on one line and fix no
    // unique map.
    const double det = dx1 * dy2 - dx2 * dy1;
    TriangleAffine out;
    if (std::fabs(det) < 1e-9) return out;
    const double du1x = p1x - p0x, du1y = p1y - p0y, du2x = p2x - p0x, du2y = p2y - p0y;
    // Cramer's rule on the two edge vectors. For corners (0,0), (10,0), (0,10) with uv (0,0),
    // (1,0), (0,1) on a 20x20 sprite, det is 100, m11 is 2, m22 is -2 and the offset is (0,20), so
    // local y = 10 reads sprite row 0.
    const double m11 = (du1x * dy2 - du2x * dy1) / det, m12 = (du2x * dx1 - du1x * dx2) / det;
    const double m21 = (du1y * dy2 - du2y * dy1) / det, m22 = (du2y * dx1 - du1y * dx2) / det;
    const double tx = p0x - (m11 * a.position.x + m12 * a.position.y);
    const double ty = p0y - (m21 * a.position.x + m22 * a.position.y);
    // Cairo takes the matrix column by column (xx, yx, xy, yy), hence m21 before m12.
    cairo_matrix_init(&out.m, m11, m21, m12, m22, tx, ty);
    out.ok = true;
    return out;
}

// Matrices computed from different triangles of one quad differ by rounding, so an exact
// comparison would split them. The offsets are in sprite pixels and get the looser tolerance of a
// thousandth of a pixel.
bool SameMatrix(const cairo_matrix_t& p, const cairo_matrix_t& q) {
    const double e = 1e-6;
    return std::fabs(p.xx - q.xx) < e && std::fabs(p.yx - q.yx) < e && std::fabs(p.xy - q.xy) < e && std::fabs(p.yy - q.yy) < e &&
           std::fabs(p.x0 - q.x0) < 1e-3 && std::fabs(p.y0 - q.y0) < 1e-3;
}

// The tolerance is far below one 8-bit step (about 0.0039), so colours treated as equal look the
// same on the surface.
bool SameColor(const Color& a, const Color& b) {
    return std::fabs(a.r - b.r) < 1e-4f && std::fabs(a.g - b.g) < 1e-4f && std::fabs(a.b - b.b) < 1e-4f && std::fabs(a.a - b.a) < 1e-4f;
}

// The texture downscaled by 2^limit and drawn back at its own size, so sprite rectangles still fit.
SurfacePtr Limited(SurfacePtr full, int limit) {
    if (limit <= 0) return full;
    const int w = cairo_image_surface_get_width(full.get()), h = cairo_image_surface_get_height(full.get());
    const int factor = 1 << std::min(limit, 3);
    // Small textures keep at least one pixel per side: 100x5 at limit 3 becomes 12x1. The scale
    // below uses these rounded sizes and not 1/8, so the whole texture still fills the small
    // surface exactly.
    const int sw = std::max(1, w / factor), sh = std::max(1, h / factor);
    SurfacePtr small(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh));
    {
        ContextPtr cr(cairo_create(small.get()));
        cairo_scale(cr.get(), static_cast<double>(sw) / w, static_cast<double>(sh) / h);
        cairo_set_source_surface(cr.get(), full.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr.get());
    }
    SurfacePtr back(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    {
        ContextPtr cr(cairo_create(back.get()));
        cairo_scale(cr.get(), static_cast<double>(w) / sw, static_cast<double>(h) / sh);
        cairo_set_source_surface(cr.get(), small.get(), 0, 0);
        // Nearest sampling keeps the lost detail visible as blocks; a smooth filter would blur
        // them.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr.get());
    }
    return back;
}

// Cairo offers quality hints and not sample counts, so counts are grouped: 1 and 2 share a tier, 3
// and 4 the next, and anything above gets the best.
cairo_antialias_t AntialiasFor(int samples) {
    if (samples <= 0) return CAIRO_ANTIALIAS_NONE;
    if (samples <= 2) return CAIRO_ANTIALIAS_DEFAULT;
    if (samples <= 4) return CAIRO_ANTIALIAS_GOOD;
    return CAIRO_ANTIALIAS_BEST;
}

// Goes through AntialiasFor so that the logged name follows the mode really used if the tiers
// change.
const char* AntialiasName(int samples) {
    switch (AntialiasFor(samples)) {
        case CAIRO_ANTIALIAS_NONE: return "off";
        case CAIRO_ANTIALIAS_GOOD: return "good";
        case CAIRO_ANTIALIAS_BEST: return "best";
        default: return "default";
    }
}

// Shared by ApplyQuality and DescribeQuality, which keeps the logged sampling in step with the
// filter in use.
constexpr int kFastFilterBelowLevel = 2;  // "Medium"

// Top-left GUI text inside `area` less the style's border.
void DrawGuiText(cairo_t* cr, const GuiCommand& c) {
    if (c.text.empty()) return;
    const GuiStyle& st = c.style;
    const double left = c.area.x + st.border.left, top = c.area.y + st.border.top;
    const double width = c.area.width - st.border.left - st.border.right;
    const double height = c.area.height - st.border.top - st.border.bottom;
    // The face and size must be set before the extents are read and the lines wrapped, since both
    // measure with the context's current font.
    cairo_select_font_face(cr, HasCjk(c.text) ? "WenQuanYi Micro Hei" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           st.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, st.fontSize > 0 ? st.fontSize : kDefaultGuiFontSize);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const auto lines = WrapLines(cr, c.text, width, st.wordWrap);
    // Height from the top of the first line to the bottom of the last. With a line height of 20,
    // ascent 15 and descent 4, three lines take 2 * 20 + 19 = 59.
    const double total = fe.height * static_cast<double>(lines.size() - 1) + fe.ascent + fe.descent;
    const bool middle = st.alignment == GuiAnchor::MiddleLeft || st.alignment == GuiAnchor::MiddleCenter;
    const bool centred = st.alignment == GuiAnchor::UpperCenter || st.alignment == GuiAnchor::MiddleCenter;
    const bool right = st.alignment == GuiAnchor::UpperRight;
    // Cairo places text by its baseline, so the first line starts one ascent below the top of the
    // block.
    double y = (middle ? top + (height - total) / 2 : top) + fe.ascent;
    cairo_set_source_rgba(cr, st.textColor.r, st.textColor.g, st.textColor.b, st.textColor.a);
    for (const auto& line : lines) {
        double x = left;
        if (centred) x = left + (width - Advance(cr, line)) / 2;
        else if (right) x = left + width - Advance(cr, line);
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, line.c_str());
        y += fe.height;
    }
    // Showing text leaves a current point behind, which would otherwise become part of the next
    // path.
    cairo_new_path(cr);
}

void DrawGui(cairo_t* cr, const std::vector<GuiCommand>& commands) {
    for (const GuiCommand& c : commands) {
        cairo_save(cr);
        // GUI areas are already device pixels with y down, so whatever transform is current must
        // not apply.
        cairo_identity_matrix(cr);
        Color bg = c.style.background;
        // Only the colour is lifted. Alpha stays as it was, so a button with a transparent
        // background shows none when hovered either.
        if (c.kind == GuiCommandKind::Button && c.hovered) bg = {bg.r + 0.15f, bg.g + 0.15f, bg.b + 0.15f, bg.a};
        if (bg.a > 0) {
            cairo_rectangle(cr, c.area.x, c.area.y, c.area.width, c.area.height);
            cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, bg.a);
            cairo_fill(cr);
        }
        // Text that is too long is cut at the area's edge. A clip can only be narrowed, so the
        // save and restore around each command are what let the next one draw elsewhere.
        cairo_rectangle(cr, c.area.x, c.area.y, c.area.width, c.area.height);
        cairo_clip(cr);
        DrawGuiText(cr, c);
        cairo_restore(cr);
    }
}

// ---- The 3D scene ------------------------------------------------------------------------------------

// One flat polygon of the scene on the screen, with the colour it is filled with.
struct ScreenFace {
    std::vector<Vec2> points;  // device pixels (y down)
    float depth = 0;           // mean distance along the view, for the painter's order
    Color color;
    // Quads lie on the ground (fields, water, roads): they are painted before every box, the lowest
    // first, since a large ground quad's mean depth says nothing about what lies on it.
    bool flat = false;
    // World y of the quad, the sort key among flat faces; boxes leave it unused.
    float height = 0;
};

// The light of the scene: from above, a little from the left and the front.
const Vec3 kLight = Vec3{-0.35f, 1, -0.55f}.Normalized();

// Faces turned away from the light keep 60 percent of their colour and the rest depends on the
// angle. A face pointing straight up gets about 0.6 + 0.4 * 0.84 = 0.94, one pointing along +x
// gets 0.6. Alpha is untouched.
Color Shaded(Color c, Vec3 normal) {
    const float k = 0.6f + 0.4f * std::max(0.0f, Vec3::Dot(normal, kLight));
    return {c.r * k, c.g * k, c.b * k, c.a};
}

// Projects a world polygon, cut at the camera's near plane (and left out when wholly beyond the far
// one); false when nothing of it is in front.
bool Project(const SceneCamera& camera, const std::vector<Vec3>& world, int height, ScreenFace& out) {
    std::vector<Vec3> view;
    bool beyondFar = true;
    for (const Vec3& p : world) {
        view.push_back(camera.WorldToView(p));
        // Only a polygon with all its points past the far plane is dropped; one that crosses the
        // plane is drawn whole.
        beyondFar = beyondFar && view.back().z > camera.farClip;
    }
    if (beyondFar) return false;
    // One pass of polygon clipping against z >= near.
    const float near = std::max(camera.nearClip, 1e-3f);
    std::vector<Vec3> kept;
    // Walks the edges, keeping inside points and adding one where an edge crosses the plane. With
    // near = 1, an edge from z = 0 to z = 4 is cut a quarter of the way along. The divisor cannot
    // be zero, because one end is inside and the other is not. A quad with one corner cut off ends
    // up with five points.
    for (std::size_t i = 0; i < view.size(); ++i) {
        const Vec3 a = view[i], b = view[(i + 1) % view.size()];
        const bool aIn = a.z >= near, bIn = b.z >= near;
        if (aIn) kept.push_back(a);
        if (aIn != bIn) kept.push_back(a + (b - a) * ((near - a.z) / (b.z - a.z)));
    }
    // Callers may count on three points or more whenever the result is true.
    if (kept.size() < 3) return false;
    out.points.clear();
    float depth = 0;
    for (const Vec3& v : kept) {
        const Vec2 s = camera.ViewToScreen(v);
        // Screen positions come with y up and are flipped into cairo's device rows.
        out.points.push_back({s.x, static_cast<float>(height) - s.y});
        depth += v.z;
    }
    // Averaged over the clipped points, so parts behind the camera do not distort the painter's
    // order. Colour, flat and height are left as the caller set them.
    out.depth = depth / static_cast<float>(kept.size());
    return true;
}

Vec3 Lerp3(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// The faces of one renderer as the camera sees them: a box's faces that turn towards the camera, or
// the quad with its stripes (bands across its local z, moved by the material's scroll).
void CollectFaces(const SceneCamera& camera, const MeshRenderer& r, int height, std::vector<ScreenFace>& out) {
    const SceneObject& o = r.Owner();
    const Vec3 eye = camera.Owner().WorldPosition();
    const Vec3 h = r.size * 0.5f;
    auto world = [&](float x, float y, float z) { return o.TransformPoint({x * h.x, y * h.y, z * h.z}); };
    const Material& material = *r.sharedMaterial;
    const Color base = material.TintedColor();
    if (r.shape == MeshRenderer::Shape::Quad) {
        const Vec3 c00 = world(-1, 0, -1), c10 = world(1, 0, -1), c11 = world(1, 0, 1), c01 = world(-1, 0, 1);
        const Vec3 normal = Vec3::Cross(c01 - c00, c10 - c00).Normalized();
        ScreenFace face;
        face.color = Shaded(base, normal);
        face.flat = true;
        face.height = o.WorldPosition().y;
        if (!Project(camera, {c00, c10, c11, c01}, height, face)) return;
        out.push_back(face);
        const int n = material.stripes;
        if (n <= 0) return;
        const float shift = material.textureOffset.y;
        for (int k = -1; k < n; ++k) {
            const float v0 = std::clamp((static_cast<float>(k) + shift) / static_cast<float>(n), 0.0f, 1.0f);
            const float v1 = std::clamp((static_cast<float>(k) + shift + 0.5f) / static_cast<float>(n), 0.0f, 1.0f);
            if (v1 - v0 <= 1e-4f) continue;
            ScreenFace band;
            // The stripes take the tint too, and so fade with their quad.
            const Color tint = material.color;
            band.color = Shaded({material.stripeColor.r * tint.r, material.stripeColor.g * tint.g, material.stripeColor.b * tint.b,
                                 material.stripeColor.a * tint.a * material.baseColor.a},
                                normal);
            band.flat = true;
            band.height = face.height;
            // Narrower than the quad, as lane marks are.
            const Vec3 a0 = Lerp3(c00, c01, v0), b0 = Lerp3(c10, c11, v0), a1 = Lerp3(c00, c01, v1), b1 = Lerp3(c10, c11, v1);
            const std::vector<Vec3> corners{Lerp3(a0, b0, 0.45f), Lerp3(a0, b0, 0.55f), Lerp3(a1, b1, 0.55f), Lerp3(a1, b1, 0.45f)};
            if (!Project(camera, corners, height, band)) continue;
            band.depth = -1;  // on top of its own quad, which comes just before
            out.push_back(std::move(band));
        }
        return;
    }
    struct Side {
        Vec3 normal;
        Vec3 corners[4];
    };
    const Side sides[6] = {
        {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
        {{-1, 0, 0}, {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}}},
        {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
        {{0, -1, 0}, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}}},
        {{0, 0, 1}, {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}}},
        {{0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
    };
    const Quat turn = o.WorldRotation();
    for (const Side& side : sides) {
        std::vector<Vec3> corners;
        Vec3 centre;
        for (const Vec3& c : side.corners) {
            corners.push_back(world(c.x, c.y, c.z));
            centre += corners.back();
        }
        centre = centre / 4.0f;
        const Vec3 normal = (turn * side.normal).Normalized();
        if (!camera.orthographic && Vec3::Dot(normal, eye - centre) <= 0) continue;  // turned away
        if (camera.orthographic && Vec3::Dot(normal, camera.Owner().Forward()) >= 0) continue;
        ScreenFace face;
        face.color = Shaded(base, normal);
        if (Project(camera, corners, height, face)) out.push_back(std::move(face));
    }
}

void DrawScene(cairo_t* cr, int width, int height) {
    for (const SceneCamera* camera : SceneCamera::All()) {
        // The background covers the whole surface, not a part of it. A later camera that clears
        // therefore paints over the earlier ones, and one that does not clear draws on top of
        // them.
        if (camera->clearBackground) {
            const Color& b = camera->background;
            cairo_set_source_rgba(cr, b.r, b.g, b.b, b.a);
            cairo_rectangle(cr, 0, 0, width, height);
            cairo_fill(cr);
        }
        std::vector<ScreenFace> faces;
        for (const MeshRenderer* r : AllMeshRenderers()) {
            // Tests the whole box first, which spares projecting the faces of objects out of view.
            if (camera->SeesBox(r->WorldCorners())) CollectFaces(*camera, *r, height, faces);
        }
        // Flat faces keep their order within one height, so a quad's stripes stay right after it.
        std::stable_sort(faces.begin(), faces.end(), [](const ScreenFace& a, const ScreenFace& b) {
            // Ground quads come before all boxes, then run from low to high; boxes run from far to
            // near so that closer ones cover them. The order is per face, so faces that pass
            // through each other are not split.
            if (a.flat != b.flat) return a.flat;
            if (a.flat) return a.height < b.height;
            return a.depth > b.depth;
        });
        for (const ScreenFace& f : faces) {
            // Written as a negation so that a NaN alpha is skipped as well.
            if (!(f.color.a > 0)) continue;
            cairo_new_path(cr);
            cairo_move_to(cr, f.points[0].x, f.points[0].y);
            for (std::size_t i = 1; i < f.points.size(); ++i) cairo_line_to(cr, f.points[i].x, f.points[i].y);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, f.color.r, f.color.g, f.color.b, f.color.a);
            if (f.color.a < 1) {
                // A see-through face gets no seam line: it would show darker where it overlaps.
                cairo_fill(cr);
                continue;
            }
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 0.75);  // closes the hairline gaps between neighbouring faces
            cairo_stroke(cr);
        }
    }
}

}  // namespace

// Also serves ApplyQuality as the key for noticing a change, so a setting left out of this text
// would change without being logged. The limit is clamped as it is there: 2 reads as textures at
// 1/4, and anything above 3 as 1/8.
std::string DescribeQuality(const GraphicsQuality& q) {
    const int limit = std::clamp(q.textureLimit, 0, 3);
    return "quality level " + q.LevelName() + " (sprites sampled " +
           (q.qualityLevel < kFastFilterBelowLevel ? "fast" : "good") + "), anti-aliasing x" +
           std::to_string(q.antiAliasing) + " (cairo " + AntialiasName(q.antiAliasing) + "), texture limit " +
           std::to_string(limit) + " (textures at 1/" + std::to_string(1 << limit) + "), per-pixel lights " +
           std::to_string(q.pixelLightCount) + " (no lights: no effect)";
}

struct Renderer::State {
    // Render returns this by reference, so its contents change with the next frame; callers that
    // want to keep a frame must copy it.
    FrameBuffer frame;
    SurfacePtr surface;
    struct Cached {
        // A weak reference, so the cache does not keep textures alive and can tell when its key is
        // the address of one that has gone.
        std::weak_ptr<const Texture> texture;
        int limit = 0;
        SurfacePtr surface;
    };
    std::map<const Texture*, Cached> textures;
    int textureLimit = 0;                              // this frame's texture limit (0..3)
    cairo_filter_t spriteFilter = CAIRO_FILTER_GOOD;   // this frame's sprite sampling
    std::string lastQuality;                           // the last quality logged
    Subscription hook;  // the frame loop's render hook while attached
    std::function<void(const FrameBuffer&)> onFrame;

    // The returned surface belongs to the cache and may be destroyed on a later miss, so callers
    // must not hold or free it. Null means the texture has no usable pixels, and the mesh is then
    // drawn in its vertex colours alone.
    cairo_surface_t* TextureSurface(const std::shared_ptr<const Texture>& t) {
        auto it = textures.find(t.get());
        // A new texture can be allocated at the address of a freed one, so the key alone proves
        // nothing; the weak reference must still lead to this very texture. Pixels are not
        // compared, so changing them in place on a live texture does not refresh the entry.
        if (it != textures.end() && it->second.texture.lock() == t && it->second.limit == textureLimit) {
            return it->second.surface.get();
        }
        // Entries of dead textures are swept only on a miss, which leaves the common hit path
        // cheap.
        for (auto i = textures.begin(); i != textures.end();) i = i->second.texture.expired() ? textures.erase(i) : std::next(i);
        if (t->width <= 0 || t->height <= 0 || t->rgba.size() < static_cast<std::size_t>(t->width) * t->height * 4) return nullptr;
        Cached c{t, textureLimit, Limited(SurfaceFromRgba(t->rgba.data(), t->width, t->height), textureLimit)};
        cairo_surface_t* raw = c.surface.get();
        textures[t.get()] = std::move(c);
        return raw;
    }

    void ApplyQuality(const GraphicsQuality& quality);
    void DrawMesh(cairo_t* cr, const ui::Graphic& g, const UiMesh& mesh, float alpha);
    void DrawText(cairo_t* cr, const ui::Text& text, float alpha);
    void DrawParticles(cairo_t* cr, const media::ParticleSystem& ps, float alpha);
};

// Runs at the start of each Render. A new texture limit needs no purge, because entries with the
// old limit miss in TextureSurface and are rebuilt when next used.
void Renderer::State::ApplyQuality(const GraphicsQuality& quality) {
    textureLimit = std::clamp(quality.textureLimit, 0, 3);
    spriteFilter = quality.qualityLevel < kFastFilterBelowLevel ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD;
    std::string described = DescribeQuality(quality);
    if (described != lastQuality) {
        // The first frame draws with the defaults; only changes are worth a line.
        if (!lastQuality.empty()) Log::Info("Renderer: " + described);
        lastQuality = std::move(described);
    }
}

// Works through the triangles in runs: gradients without a texture are painted one at a time,
// while neighbours with equal colour and mapping are merged into one path. The context must
// already carry the item's transform, as positions are local to the mesh.
void Renderer::State::DrawMesh(cairo_t* cr, const ui::Graphic& g, const UiMesh& mesh, float alpha) {
    const Sprite* sprite = g.MainSprite();
    SurfacePtr sub;
    double sw = 0, sh = 0;
    if (sprite && sprite->texture) {
        if (cairo_surface_t* base = TextureSurface(sprite->texture)) {
            sw = sprite->rect.width;
            sh = sprite->rect.height;
            // A view of just the sprite's rectangle puts its corner at (0,0), where SpriteAffine
            // expects it, and stops filtering from picking up neighbouring sprites of the same
            // texture.
            if (sw > 0 && sh > 0) sub.reset(cairo_surface_create_for_rectangle(base, sprite->rect.x, sprite->rect.y, sw, sh));
        }
    }
    const auto& v = mesh.vertices;
    const std::size_t triangles = mesh.indices.size() / 3;
    // An index outside the vertex list gives null, and the triangle that uses it is skipped
    // instead of reading out of bounds.
    auto vertex = [&](std::size_t t, int k) -> const UiVertex* {
        const int i = mesh.indices[t * 3 + k];
        return i >= 0 && i < static_cast<int>(v.size()) ? &v[i] : nullptr;
    };
    std::size_t t = 0;
    while (t < triangles) {
        const UiVertex *a = vertex(t, 0), *b = vertex(t, 1), *c = vertex(t, 2);
        if (!a || !b || !c) {
            ++t;
            continue;
        }
        const bool flat = SameColor(a->color, b->color) && SameColor(a->color, c->color);
        // Only untextured triangles are blended between corners; a textured one takes the colour
        // of its first corner.
        if (!sub && !flat) {
            // Per-vertex colours: a Gouraud-shaded patch.
            PatternPtr p(cairo_pattern_create_mesh());
            // Three corners are enough: ending the patch closes it back to its first point.
            cairo_mesh_pattern_begin_patch(p.get());
            cairo_mesh_pattern_move_to(p.get(), a->position.x, a->position.y);
            cairo_mesh_pattern_line_to(p.get(), b->position.x, b->position.y);
            cairo_mesh_pattern_line_to(p.get(), c->position.x, c->position.y);
            const UiVertex* corners[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                const Color& col = corners[k]->color;
                cairo_mesh_pattern_set_corner_color_rgba(p.get(), k, col.r, col.g, col.b, col.a * alpha);
            }
            cairo_mesh_pattern_end_patch(p.get());
            cairo_set_source(cr, p.get());
            cairo_move_to(cr, a->position.x, a->position.y);
            cairo_line_to(cr, b->position.x, b->position.y);
            cairo_line_to(cr, c->position.x, c->position.y);
            cairo_close_path(cr);
            cairo_fill(cr);
            ++t;
            continue;
        }
        // Consecutive triangles with the same colour and texture mapping share one path (no seams).
        const Color col = a->color;
        TriangleAffine map;
        if (sub) map = SpriteAffine(*a, *b, *c, sw, sh);
        std::size_t end = t + 1;
        while (end < triangles) {
            const UiVertex *x = vertex(end, 0), *y = vertex(end, 1), *z = vertex(end, 2);
            if (!x || !y || !z || !SameColor(x->color, col) || !SameColor(y->color, col) || !SameColor(z->color, col)) break;
            if (sub) {
                const TriangleAffine m2 = SpriteAffine(*x, *y, *z, sw, sh);
                // A triangle without a valid map stays in a run of its own, which is then not
                // drawn.
                if (!map.ok || !m2.ok || !SameMatrix(map.m, m2.m)) break;
            }
            ++end;
        }
        cairo_new_path(cr);
        for (std::size_t k = t; k < end; ++k) {
            const UiVertex *x = vertex(k, 0), *y = vertex(k, 1), *z = vertex(k, 2);
            cairo_move_to(cr, x->position.x, x->position.y);
            cairo_line_to(cr, y->position.x, y->position.y);
            cairo_line_to(cr, z->position.x, z->position.y);
            cairo_close_path(cr);
        }
        if (!sub) {
            cairo_set_source_rgba(cr, col.r, col.g, col.b, col.a * alpha);
            cairo_fill(cr);
        } else if (map.ok) {
            cairo_save(cr);
            // The path becomes the clip, so the paint calls below can cover everything and still
            // touch only these triangles.
            cairo_clip(cr);
            PatternPtr p(cairo_pattern_create_for_surface(sub.get()));
            // Cairo's pattern matrix goes from drawing space to pattern space, which is why
            // SpriteAffine maps mesh to sprite and not the other way round.
            cairo_pattern_set_matrix(p.get(), &map.m);
            cairo_pattern_set_filter(p.get(), spriteFilter);
            // Repeats the border pixels outward, so filtering at the sprite's edge does not mix in
            // transparency.
            cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
            // White tints nothing, so the texture is painted directly and the cost of an
            // off-screen group is saved.
            const bool white = col.r > 0.999f && col.g > 0.999f && col.b > 0.999f;
            if (white) {
                cairo_set_source(cr, p.get());
                cairo_paint_with_alpha(cr, col.a * alpha);
            } else {
                // Tint: texture × colour, keeping the texture's own alpha.
                cairo_push_group(cr);
                cairo_set_source(cr, p.get());
                cairo_paint(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
                cairo_set_source_rgb(cr, col.r, col.g, col.b);
                cairo_paint(cr);
                // Multiplying by an opaque colour leaves the group opaque across the clip, even
                // where the texture is clear; this step cuts it back to the texture's shape.
                cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
                cairo_set_source(cr, p.get());
                cairo_paint(cr);
                // Ending the group also brings back the operator from before it, so the result is
                // blended over the canvas, and the fade is applied once to the finished picture.
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, col.a * alpha);
            }
            cairo_restore(cr);
        }
        cairo_new_path(cr);
        t = end;
    }
}

void Renderer::State::DrawText(cairo_t* cr, const ui::Text& text, float alpha) {
    const ui::UiRect* rect = text.GetUiRect();
    if (!rect || text.text.empty() || text.fontSize <= 0) return;
    const Rect r = rect->GetRect();
    cairo_save(cr);
    // The item's transform has y up, which would show text upside down.
    cairo_scale(cr, 1, -1);  // glyphs are drawn with y down
    cairo_select_font_face(cr, HasCjk(text.text) ? "WenQuanYi Micro Hei" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           text.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, text.fontSize);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // In the flipped space the top edge is the negated upper y: a rectangle at y = 10 with height
    // 30 has its top at -40, and lines move down by adding.
    const double left = r.x, width = r.width, top = -(r.y + r.height), height = r.height;
    const auto lines = WrapLines(cr, text.text, width, text.wrap);
    // Spacing stretches only the step between baselines; the ascent of the first line and the
    // descent of the last keep their size.
    const double lineHeight = fe.height * text.lineSpacing;
    const double total = lineHeight * static_cast<double>(lines.size() - 1) + fe.ascent + fe.descent;
    // Alignment values count through three rows of three, from the top left: 5 gives row 1 and
    // column 2, middle right.
    const int a = static_cast<int>(text.alignment);
    const int row = a / 3, column = a % 3;
    double y = top + fe.ascent;
    if (row == 1) y = top + (height - total) / 2 + fe.ascent;
    else if (row == 2) y = top + height - total + fe.ascent;
    const Color c = text.DrawColor();
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
    for (const auto& line : lines) {
        const double w = Advance(cr, line);
        double x = left;
        if (column == 1) x = left + (width - w) / 2;
        else if (column == 2) x = left + width - w;
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, line.c_str());
        y += lineHeight;
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

// Drawn under the matrix of the item just painted, so positions are in that item's local space.
// Size is the diameter, hence the half in the arc call.
void Renderer::State::DrawParticles(cairo_t* cr, const media::ParticleSystem& ps, float alpha) {
    for (const auto& p : ps.Particles()) {
        if (p.size <= 0) continue;
        cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a * alpha);
        cairo_new_path(cr);
        cairo_arc(cr, p.position.x, p.position.y, p.size * 0.5, 0, 2 * 3.14159265358979);
        cairo_fill(cr);
    }
}

Renderer::Renderer() : state(std::make_unique<State>()) {}

// The hook captures this renderer, so it is released before the state it uses is destroyed.
Renderer::~Renderer() { Detach(); }

const FrameBuffer& Renderer::Frame() const { return state->frame; }

const FrameBuffer& Renderer::Render() {
    Engine& engine = Engine::Get();
    // At least 1x1, so a screen of zero size still gives a valid surface and frame.
    const int w = std::max(1, engine.Screen().width), h = std::max(1, engine.Screen().height);
    if (!state->surface || cairo_image_surface_get_width(state->surface.get()) != w ||
        cairo_image_surface_get_height(state->surface.get()) != h) {
        state->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    }
    // A new context per frame starts without clip, matrix or error from the previous one.
    ContextPtr cr(cairo_create(state->surface.get()));
    const GraphicsQuality& quality = engine.Quality();
    state->ApplyQuality(quality);
    cairo_set_antialias(cr.get(), AntialiasFor(quality.antiAliasing));
    {
        std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> fonts(cairo_font_options_create(),
                                                                                             cairo_font_options_destroy);
        // Glyphs take their smoothing from the font options and not from the context's setting, so
        // switching anti-aliasing off has to be done in both places.
        cairo_font_options_set_antialias(fonts.get(), quality.antiAliasing <= 0 ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_font_options(cr.get(), fonts.get());
    }
    // SOURCE replaces last frame's pixels, alpha included; OVER would let them show through a
    // translucent clear colour.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr.get(), clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    cairo_paint(cr.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    DrawScene(cr.get(), w, h);

    ui::UpdateCanvases();
    const auto items = ui::CollectDrawList();
    // An object can own several graphics in the list; this set makes its particles appear once,
    // with the first one drawn.
    std::set<const SceneObject*> particlesDrawn;
    UiMesh mesh;
    for (const auto& item : items) {
        ui::Graphic* g = item.graphic;
        if (!item.visible || g->IsCulled() || item.alpha <= 0) continue;
        cairo_save(cr.get());
        cairo_identity_matrix(cr.get());
        if (item.hasClip) {
            // The clip is set while the matrix is still identity, so it is in device pixels: with
            // h = 600, a clip at y = 100 and height 50 starts at row 450.
            cairo_rectangle(cr.get(), item.clip.x, h - (item.clip.y + item.clip.height), item.clip.width, item.clip.height);
            cairo_clip(cr.get());
        }
        // World (y up, screen pixels) to device (y down).
        const ui::Affine& m = item.world;
        cairo_matrix_t cm;
        // Device y is h minus world y, so both y coefficients are negated and the offset is taken
        // from h.
        cairo_matrix_init(&cm, m.a, -m.b, m.c, -m.d, m.tx, h - m.ty);
        // A matrix that cannot be inverted, such as one scaled to zero, would put the context into
        // an error state, and cairo would ignore all drawing for the rest of the frame.
        if (std::fabs(m.Determinant()) > 1e-12f) {
            cairo_set_matrix(cr.get(), &cm);
            // Text is drawn from glyphs, while other graphics supply a mesh.
            if (const auto* text = dynamic_cast<const ui::Text*>(g)) {
                state->DrawText(cr.get(), *text, item.alpha);
            } else {
                g->PopulateMesh(mesh);
                state->DrawMesh(cr.get(), *g, mesh, item.alpha);
            }
            const SceneObject* owner = &g->Owner();
            if (!particlesDrawn.count(owner)) {
                particlesDrawn.insert(owner);
                for (const auto* ps : owner->GetComponents<media::ParticleSystem>()) {
                    if (ps->IsActiveAndEnabled()) state->DrawParticles(cr.get(), *ps, item.alpha);
                }
            }
        }
        cairo_restore(cr.get());
    }
    DrawGui(cr.get(), engine.Gui().Commands());
    // The context is released before the pixels are read back, so nothing can draw into the
    // surface after the copy.
    cr.reset();
    SurfaceToRgba(state->surface.get(), state->frame);
    return state->frame;
}

// Detaching first keeps at most one hook alive, so attaching again moves the renderer instead of
// drawing twice per frame. The callback gets the renderer's own buffer and must copy what it wants
// beyond the call. The renderer must stay at its address while attached, because the hook holds a
// pointer to it.
void Renderer::AttachToFrameLoop(Engine& engine, std::function<void(const FrameBuffer&)> onFrame) {
    Detach();
    state->onFrame = std::move(onFrame);
    state->hook = engine.AddRenderHook([this] {
        const FrameBuffer& f = Render();
        if (state->onFrame) state->onFrame(f);
    });
}

// Runs from the destructor and from attaching too, so it must also work when no hook was ever set.
// The callback stays stored, but nothing calls it until the next attach.
void Renderer::Detach() {
    state->hook.Reset();
}

// ---- FrameBuffer -----------------------------------------------------------------------------------

Rgba FrameBuffer::At(int x, int y) const {
    // Positions outside the frame give a default Rgba, so callers may probe past the edges.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

Status<> FrameBuffer::SavePng(const std::filesystem::path& file) const {
    // The size and the buffer are public data that can disagree, so the length is checked before
    // rows are read from it.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
        return Error{"empty frame"};
    }
    // Going through premultiplied pixels means that fully transparent ones lose their colour in
    // the file, and faint ones may shift slightly.
    SurfacePtr s = SurfaceFromRgba(rgba.data(), width, height);
    const cairo_status_t status = cairo_surface_write_to_png(s.get(), file.string().c_str());
    if (status != CAIRO_STATUS_SUCCESS) return Error{cairo_status_to_string(status)};
    return {};
}

}  // namespace platform::render
