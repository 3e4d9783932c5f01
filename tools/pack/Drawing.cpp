/*
 * Renders JSON descriptions into PNG images with cairo and into WAV bytes with plain arithmetic. A
 * drawing starts as an empty canvas on which RunOp paints the listed operations in order, so later
 * ones lie over earlier ones. DrawPng encodes one such canvas, while DrawAtlas renders several,
 * arranges them on shelves and copies them to one page. The operations of a drawing share one
 * cairo context, so line width, line cap, font and current point carry over from one to the next.
 */
#include "Drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

namespace Redizad::Pack {
namespace {

using Json = platform::Json;

// Destroying drops one reference. A cairo context holds its own reference to its surface, so the
// two wrappers may be released in either order.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

// Scales each pair of hex digits to 0..1: "#FF8000" gives red 1.0, green 128/255 (about 0.502) and
// blue 0. Without a fourth pair the colour is opaque.
Rgba ParseColor(const Json& value) {
    const std::string text = value.get<std::string>();
    if (text.size() != 7 && text.size() != 9) throw std::runtime_error("bad colour " + text);
    if (text[0] != '#') throw std::runtime_error("bad colour " + text);
    auto channel = [&](std::size_t at) {
        return static_cast<double>(std::stoi(text.substr(at, 2), nullptr, 16)) / 255.0;
    };
    Rgba c{channel(1), channel(3), channel(5), 1.0};
    if (text.size() == 9) c.a = channel(7);
    return c;
}

void SetColor(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

struct Rect {
    double x, y, w, h;
};

Rect ParseRect(const Json& value) {
    if (!value.is_array() || value.size() != 4) throw std::runtime_error("a rect is [x, y, w, h]");
    return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>()};
}

void RectPath(cairo_t* cr, const Rect& r, double radius) {
    // Limits the radius to half the shorter side so that corner arcs cannot overlap: a 10 by 40
    // rectangle with radius 8 gets 5. Zero or less means square corners.
    radius = std::min({radius, r.w * 0.5, r.h * 0.5});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        return;
    }
    const double deg = M_PI / 180.0;
    // Drops the current point, so the first arc does not begin with a line from wherever the last
    // operation ended. The arcs then run clockwise from the top right corner, and cairo joins them
    // with the straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.w - radius, r.y + radius, radius, -90 * deg, 0);
    cairo_arc(cr, r.x + r.w - radius, r.y + r.h - radius, radius, 0, 90 * deg);
    cairo_arc(cr, r.x + radius, r.y + r.h - radius, radius, 90 * deg, 180 * deg);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, 180 * deg, 270 * deg);
    cairo_close_path(cr);
}

// Runs one operation. Required keys are read with at(), which throws when they are missing, and
// optional ones with value() and a default. The image size matters only to "fill".
void RunOp(cairo_t* cr, const Json& op, int width, int height) {
    const std::string kind = op.at("op").get<std::string>();
    const double radius = op.value("radius", 0.0);
    if (kind == "fill") {
        // A colour with alpha blends with what is already there; it does not replace it.
        SetColor(cr, ParseColor(op.at("color")));
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_fill(cr);
    } else if (kind == "rect") {
        SetColor(cr, ParseColor(op.at("color")));
        RectPath(cr, ParseRect(op.at("rect")), radius);
        cairo_fill(cr);
    } else if (kind == "gradient") {
        const Rect r = ParseRect(op.at("rect"));
        const bool vertical = op.value("vertical", true);
        // The gradient's axis lies in image coordinates along the rectangle itself: [0, 10, 50,
        // 20] drawn vertically blends from y = 10 to y = 30.
        cairo_pattern_t* pattern = vertical ? cairo_pattern_create_linear(0, r.y, 0, r.y + r.h)
                                            : cairo_pattern_create_linear(r.x, 0, r.x + r.w, 0);
        const Rgba a = ParseColor(op.at("from"));
        const Rgba b = ParseColor(op.at("to"));
        cairo_pattern_add_color_stop_rgba(pattern, 0, a.r, a.g, a.b, a.a);
        cairo_pattern_add_color_stop_rgba(pattern, 1, b.r, b.g, b.b, b.a);
        cairo_set_source(cr, pattern);
        RectPath(cr, r, radius);
        cairo_fill(cr);
        // The context took its own reference in cairo_set_source, so this releases just the local
        // one.
        cairo_pattern_destroy(pattern);
    } else if (kind == "stroke") {
        SetColor(cr, ParseColor(op.at("color")));
        // The line is centred on the rectangle's edge: a width of 4 reaches 2 pixels outside and 2
        // inside.
        cairo_set_line_width(cr, op.value("width", 1.0));
        RectPath(cr, ParseRect(op.at("rect")), radius);
        cairo_stroke(cr);
    } else if (kind == "circle" || kind == "ring") {
        const Json& center = op.at("center");
        const double cx = center.at(0).get<double>();
        const double cy = center.at(1).get<double>();
        const double r = op.at("r").get<double>();
        SetColor(cr, ParseColor(op.at("color")));
        // A text leaves a current point behind; an arc from there would start with a line to it.
        cairo_new_path(cr);
        if (kind == "circle") {
            cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
            cairo_fill(cr);
        } else {
            const double deg = M_PI / 180.0;
            cairo_set_line_width(cr, op.at("width").get<double>());
            // The cap stays set for later operations, but rectangle outlines are closed paths and
            // have no ends to cap.
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            // Angles start at the positive x axis and grow clockwise, so 270 is the top. Cairo
            // raises an end below the start by full turns: 350 to 10 draws 20 degrees.
            cairo_arc(cr, cx, cy, r, op.value("start", 0.0) * deg, op.value("end", 360.0) * deg);
            cairo_stroke(cr);
        }
    } else if (kind == "text") {
        const Json& pos = op.at("pos");
        SetColor(cr, ParseColor(op.at("color")));
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               op.value("bold", false) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, op.at("size").get<double>());
        const std::string text = op.at("text").get<std::string>();
        double x = pos.at(0).get<double>();
        if (op.value("align", std::string("left")) == "center") {
            cairo_text_extents_t ext;
            cairo_text_extents(cr, text.c_str(), &ext);
            // Centres the inked part, which begins x_bearing right of the pen position. With x =
            // 100, width 40 and bearing 2 the pen starts at 78 and the ink spans 80 to 120.
            x -= ext.width * 0.5 + ext.x_bearing;
        }
        // The y of "pos" is the text's baseline, not its top.
        cairo_move_to(cr, x, pos.at(1).get<double>());
        cairo_show_text(cr, text.c_str());
    } else {
        throw std::runtime_error("unknown drawing op " + kind);
    }
}

// Cairo hands over the PNG in pieces; closure is the string that EncodePng passed in, and each
// piece is appended to it.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string EncodePng(cairo_surface_t* surface) {
    std::string png;
    if (cairo_surface_write_to_png_stream(surface, AppendPng, &png) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("PNG encoding failed");
    }
    return png;
}

Surface Draw(const Json& source) {
    const int width = source.at("width").get<int>();
    const int height = source.at("height").get<int>();
    // The upper limit keeps one canvas within 4096 * 4096 * 4 bytes, which is 64 MiB.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) throw std::runtime_error("bad image size");
    // A new image surface is fully transparent, and what no operation covers stays so.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    Context cr(cairo_create(surface.get()));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_GRAY);
    for (const Json& op : source.value("ops", Json::array())) RunOp(cr.get(), op, width, height);
    cairo_surface_flush(surface.get());
    return surface;
}

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, std::uint32_t v) {
    PutU16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    PutU16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

std::string DrawPng(const Json& source) {
    try {
        Surface surface = Draw(source);
        return EncodePng(surface.get());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("drawing: ") + e.what());
    }
}

AtlasPage DrawAtlas(const Json& sprites, int padding, int maxWidth) {
    std::map<std::string, Surface> drawn;  // name order
    for (auto it = sprites.begin(); it != sprites.end(); ++it) drawn.emplace(it.key(), Draw(it.value()));
    AtlasPage page;
    // x and y are the next free corner and shelf is the tallest sprite of the current row. With
    // padding 2 and maxWidth 40, a 20x10 sprite lands at (2, 2). A following 20x16 one would need
    // 24 + 20 + 2 = 46, so it goes to (2, 14) and the page becomes 24x32. Without sprites the page
    // is 1x1.
    int x = padding, y = padding, shelf = 0, pageWidth = 1, pageHeight = 1;
    for (auto& [name, surface] : drawn) {
        const int w = cairo_image_surface_get_width(surface.get());
        const int h = cairo_image_surface_get_height(surface.get());
        // The second condition keeps a sprite wider than the page on a fresh shelf instead of
        // opening another; the page then grows beyond maxWidth.
        if (x + w + padding > maxWidth && x > padding) {
            x = padding;
            y += shelf + padding;
            shelf = 0;
        }
        page.sprites.push_back({name, x, y, w, h});
        pageWidth = std::max(pageWidth, x + w + padding);
        pageHeight = std::max(pageHeight, y + h + padding);
        shelf = std::max(shelf, h);
        x += w + padding;
    }
    Surface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pageWidth, pageHeight));
    Context cr(cairo_create(target.get()));
    for (const AtlasSprite& s : page.sprites) {
        // Outside its own bounds the source surface is transparent, so painting the whole page
        // leaves the neighbours as they are.
        cairo_set_source_surface(cr.get(), drawn.at(s.name).get(), s.x, s.y);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(target.get());
    page.png = EncodePng(target.get());
    return page;
}

std::string ToneWav(const Json& source) {
    const double frequency = source.at("frequency").get<double>();
    const int durationMs = source.at("durationMs").get<int>();
    const int rate = source.value("sampleRate", 22050);
    const double volume = std::clamp(source.value("volume", 0.5), 0.0, 1.0);
    if (durationMs <= 0 || durationMs > 10000 || rate < 8000 || rate > 48000) throw std::runtime_error("bad tone");
    // Fractions are cut: 22050 Hz for 150 ms gives 3307 samples. The limits above guarantee at
    // least 8000 * 1 / 1000 = 8, so the division by samples below is never by zero.
    const auto samples = static_cast<std::uint32_t>(static_cast<std::int64_t>(rate) * durationMs / 1000);
    std::string wav = "RIFF";
    // The RIFF size counts what follows this field: 36 more header bytes and two bytes per sample.
    PutU32(wav, 36 + samples * 2);
    wav += "WAVEfmt ";
    PutU32(wav, 16);
    PutU16(wav, 1);  // PCM
    PutU16(wav, 1);  // mono
    PutU32(wav, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per sample frame and bits per sample; the three must agree with
    // 16-bit mono.
    PutU32(wav, static_cast<std::uint32_t>(rate) * 2);
    PutU16(wav, 2);
    PutU16(wav, 16);
    wav += "data";
    PutU32(wav, samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Falls from 1 towards 0 and is applied squared, so the tone is at a quarter of its volume
        // halfway and fades out without an abrupt end.
        const double envelope = 1.0 - static_cast<double>(i) / samples;
        const double v = std::sin(2 * M_PI * frequency * t) * envelope * envelope * volume;
        // The volume is clamped to 1, so the product fits 16 signed bits; the unsigned cast keeps
        // the bit pattern for PutU16.
        PutU16(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0))));
    }
    return wav;
}

}  // namespace Redizad::Pack
