// Hostile bundle content through the path the shell takes: open, load assets, instantiate. A bad
// asset is refused (logged once) and the rest of the bundle keeps working; nothing recurses without
// bound, nothing converts a number it cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/ResourceBundle.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace platform;

// A literal passed here becomes a std::string first and so ends at its first zero byte; "GIF89a"
// gives six bytes with no terminator.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// PNG chunks as stb reads them; CRCs are written properly so any reader accepts the files.
std::uint32_t Crc(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    // CRC-32 with the reflected polynomial: the register starts as all ones and is inverted at the
    // end. `from` lets the caller leave out the bytes already written ahead of the checked range.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        c ^= bytes[i];
        // `0u - (c & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}
// Highest byte first, as PNG and zlib want it: 0x01020304 is appended as 01 02 03 04. Pixels go
// through here too, so a colour written 0xRRGGBBAA lands in R, G, B, A order.
void PutBe(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
// `type` must hold at least four characters, since exactly four are copied. The length counts
// `data` alone, while the CRC covers the type and the data but not the length.
void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    PutBe(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length and before the type, so that the CRC starts at the type's first
    // letter.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBe(png, Crc(png, start));
}
// An RGBA PNG of one colour; `declaredWidth`/`declaredHeight` override the header alone (the pixel
// data is then too short, which a reader must find out without allocating the declared size).
std::vector<std::uint8_t> Png(int width, int height, std::uint32_t rgba, int declaredWidth = 0,
                              int declaredHeight = 0) {
    // The fixed eight-byte PNG signature; without it a reader does not take the bytes for a PNG at
    // all.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    // Zero means "not overridden", so a header that declares a side of zero cannot be built with
    // this helper.
    PutBe(header, static_cast<std::uint32_t>(declaredWidth ? declaredWidth : width));
    PutBe(header, static_cast<std::uint32_t>(declaredHeight ? declaredHeight : height));
    // Bit depth 8 and colour type 6 (RGBA), then the standard compression and filter methods and
    // no interlacing. The four-byte pixels written below depend on this choice.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    Chunk(png, "IHDR", header);
    std::vector<std::uint8_t> raw;
    // Each row is one filter byte and four bytes per pixel, so a 3 x 2 image gives 2 * (1 + 12) =
    // 26 raw bytes.
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) PutBe(raw, rgba);
    }
    // zlib stream of one stored block, with its Adler-32.
    std::vector<std::uint8_t> z = {0x78,
                                   0x01,
                                   0x01,
                                   static_cast<std::uint8_t>(raw.size()),
                                   static_cast<std::uint8_t>(raw.size() >> 8),
                                   static_cast<std::uint8_t>(~raw.size()),
                                   static_cast<std::uint8_t>(~raw.size() >> 8)};
    // The pixels follow uncompressed. A stored block gives its length in 16 bits, followed by the
    // complement, so `raw` must stay within 65535 bytes; the largest image built here, 4 x 4,
    // needs 68.
    z.insert(z.end(), raw.begin(), raw.end());
    // Adler-32 runs over the raw pixels only, not over the block header. Reducing both sums at
    // each byte keeps them below 65521, so `b` fits the upper half of the checksum.
    std::uint32_t a = 1, b = 0;
    for (auto byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBe(z, (b << 16) | a);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

class Bundles : public rztest::EngineTest {
protected:
    // Writes the entries to bytes and reads them back, so each test goes through the real bundle
    // reader. A bundle that does not open is recorded as a failure and comes back as null; callers
    // must therefore assert the pointer before using it.
    std::shared_ptr<ResourceBundle> Open(const std::vector<BundleEntry>& entries) {
        auto bundle = ResourceBundle::FromBytes("test.ab", WriteBundle(entries, 0));
        EXPECT_TRUE(bundle) << bundle.error().message;
        return bundle.value_or(nullptr);
    }
};

// All the images share one bundle, so each case also shows that the refusals before it did not
// spoil the bundle.
TEST_F(Bundles, ImagesArePngOnlyAndWithinThePixelLimits) {
    std::vector<std::uint8_t> gif = Bytes("GIF89a");
    // GIF stores its sizes low byte first: 0x49 0x46 is 0x4649 = 17993 and 0x38 0x39 is 0x3938 =
    // 14648.
    gif.insert(gif.end(), {0x49, 0x46, 0x38, 0x39});  // 17993 x 14648 as the once-accepted GIF declared
    gif.resize(75, 0);
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    // A chunk that declares 2 GiB in a file of a few dozen bytes: stb would size its buffer by it.
    std::vector<std::uint8_t> overlong = Png(3, 2, 0xFF0000FF);
    const auto idat = std::search(overlong.begin(), overlong.end(), std::begin("IDAT"), std::begin("IDAT") + 4);
    // The four bytes before the type are the chunk's length. Cleared and then given 0x7F on top
    // they read 0x7F000000 = 2130706432, which is still positive as a signed 32-bit number, so a
    // test for negative lengths would not catch it.
    std::fill(idat - 4, idat, std::uint8_t{0});
    *(idat - 4) = 0x7F;
    std::vector<std::uint8_t> cut = Png(3, 2, 0xFF0000FF);
    // The closing IEND chunk is 12 bytes: length, type and CRC, with no data. Dropping six leaves
    // its length and the letters "IE", so the file ends inside a chunk header.
    cut.resize(cut.size() - 6);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;  // nullptr: decodes
    };
    // The oversized cases carry a single pixel, so only the header can give them away. In "short"
    // the header asks for 8 * (1 + 32) = 264 raw bytes where the 4 x 4 data holds 68: the size is
    // allowed and the decoding has to fail. "square" declares 4097 * 4097 = 16785409 pixels.
    const Case cases[] = {
        {"ok", Png(3, 2, 0xFF0000FF), nullptr},
        {"gif", gif, "not a PNG"},
        {"jpeg", jpeg, "not a PNG"},
        {"bmp", Bytes("BM\x3a\0\0\0"), "not a PNG"},
        {"empty", {}, "not a PNG"},
        {"huge", Png(1, 1, 0, 17993, 14648), "exceeds the image limits"},
        {"wide", Png(1, 1, 0, kMaxImageSide + 1, 1), "exceeds the image limits"},
        {"square", Png(1, 1, 0, 4097, 4097), "exceeds the image limits"},  // each side fine, the area not
        {"short", Png(4, 4, 0, 8, 8), "cannot be decoded"},
        {"overlong chunk", overlong, "runs past the end"},
        {"cut", cut, "chunk cut short"},
    };
    std::vector<BundleEntry> entries;
    for (const auto& c : cases) entries.push_back({c.name, AssetKind::Image, c.bytes});
    auto bundle = Open(entries);
    ASSERT_TRUE(bundle);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = bundle->LoadAsset(c.name);
        if (!c.reason) {
            ASSERT_TRUE(asset) << asset.error().message;
            // The one decodable case is the 3 x 2 red image, so its width and first red byte can
            // be fixed here.
            EXPECT_EQ((*asset)->image->width, 3);
            EXPECT_EQ((*asset)->image->rgba[0], 0xFF);
            continue;
        }
        ASSERT_FALSE(asset);
        EXPECT_NE(asset.error().message.find(c.reason), std::string::npos) << asset.error().message;
        // Refused once, logged once.
        EXPECT_FALSE(bundle->LoadAsset(c.name));
        // Two loads have failed by now; a count of one shows that the second added no log line.
        EXPECT_EQ(capture->Count("asset " + std::string(c.name) + ":"), 1);
    }
}

TEST_F(Bundles, BadAtlasEntriesAreSkippedAndTheGoodOnesServed) {
    // Two sprites are usable and ten are not. "whole" has no rect and takes the full page;
    // "outside" starts inside the 4 x 4 page but ends at 2 + 3 = 5; "huge" has a width that no int
    // can hold.
    const std::string atlas = R"({"name": 5, "sprites": {
        "good":      {"image": "page", "rect": [1, 1, 2, 2]},
        "whole":     {"image": "page"},
        "itself":    {"image": "atlas"},
        "other":     {"image": "second"},
        "text":      {"image": "notes"},
        "missing":   {"image": "nowhere"},
        "broken":    {"image": "badpage"},
        "scalar":    7,
        "nameless":  {"image": 3},
        "outside":   {"image": "page", "rect": [2, 2, 3, 3]},
        "huge":      {"image": "page", "rect": [0, 0, 1e300, 1]},
        "short":     {"image": "page", "rect": [0, 0]}}})";
    // The atlas stands ahead of the images it names, so its references have to be resolved by name
    // and not by position in the bundle.
    auto bundle = Open({{"atlas", AssetKind::SpriteAtlas, Bytes(atlas)},
                        {"second", AssetKind::SpriteAtlas, Bytes(R"({"sprites": {"back": {"image": "atlas"}}})")},
                        {"page", AssetKind::Image, Png(4, 4, 0x00FF00FF)},
                        {"badpage", AssetKind::Image, Bytes("GIF89a")},
                        {"notes", AssetKind::Text, Bytes("hi")}});
    ASSERT_TRUE(bundle);
    auto loaded = bundle->LoadAsset("atlas");
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto& asset = *loaded;
    EXPECT_EQ(asset->atlas->name, "atlas") << "a name that is not a text falls back to the asset's";
    ASSERT_EQ(asset->atlas->sprites.size(), 2u);
    const Sprite* good = asset->atlas->Find("good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->rect.width, 2);
    EXPECT_EQ(asset->atlas->Find("whole")->rect.width, 4);
    // Compares the texture handles, not the pixels: a page decoded again for each sprite would
    // fail here.
    EXPECT_EQ(good->texture, asset->atlas->Find("whole")->texture) << "one decoded page for all its sprites";
    for (const char* bad :
         {"itself", "other", "text", "missing", "broken", "scalar", "nameless", "outside", "huge", "short"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(asset->atlas->Find(bad), nullptr);
        // Every skipped sprite must be named in the log, so that a bad entry can be found from the
        // message.
        EXPECT_TRUE(capture->Contains(std::string("sprite ") + bad + ":"));
    }
    // An atlas pointing back at the first one is no cycle either.
    auto second = bundle->LoadAsset("second").value_or(nullptr);
    ASSERT_TRUE(second);
    // Its only sprite names an atlas where an image is needed. That sprite is dropped, but the
    // atlas itself still loads, empty.
    EXPECT_TRUE(second->atlas->sprites.empty());
    EXPECT_EQ(bundle->LoadAsset("notes").value()->text, "hi");
}

// A component with fields of every numeric kind.
class Gauge : public Component {
public:
    int count = -1;
    long long total = -1;
    float ratio = -1;
    double exact = -1;
    std::vector<int> steps;
    std::vector<float> weights;
    std::string label;
};

TEST_F(Bundles, FieldNumbersOutOfRangeAreRefusedAndTheOthersSet) {
    // Must run before the first Instantiate below, which finds the type by this text. Each field
    // name ties a JSON key to a member, or to a setter of its own.
    ComponentRegistry::Register<Gauge>("Test.Gauge")
        .Field("count", &Gauge::count)
        .Field("total", &Gauge::total)
        .Field("ratio", &Gauge::ratio)
        .Field("exact", &Gauge::exact)
        .Field("steps", &Gauge::steps)
        .Field("weights", &Gauge::weights)
        .Field("label", &Gauge::label)
        // A setter that reads without checking the kind: the library's exception must not escape.
        .Field("strict", [](Component& c, const Json& v) {
            // `get` throws for the number 12, so the return is not reached and the label stays as
            // it was. The cast holds because this setter is registered for Gauge alone.
            static_cast<Gauge&>(c).label = v.get<std::string>();
            return true;
        });
    struct Case {
        const char* field;
        // JSON source, pasted without quotes, so that the parser decides whether the number is
        // signed, unsigned or floating.
        const char* value;
        bool fits;
    };
    // Most cases sit on or just past a limit: 2147483647 fits an int and 2147483648 does not.
    // 18446744073709551615 is the largest unsigned 64-bit value and would turn into -1 if it were
    // merely cast to a signed type. For the lists, one element that does not fit refuses the
    // field.
    const Case cases[] = {
        {"count", "1e300", false},
        {"count", "-1e300", false},
        {"count", "2147483648", false},
        {"count", "-2147483649", false},
        {"count", "18446744073709551615", false},
        {"count", "2147483647", true},
        {"count", "-2147483648", true},
        {"count", "7.9", true},  // truncated
        {"total", "9.3e18", false},
        {"total", "9223372036854775807", true},
        {"total", "18446744073709551615", false},
        {"total", "-9.2e18", true},
        {"ratio", "1e300", false},
        {"ratio", "-1e39", false},
        {"ratio", "0.25", true},
        {"exact", "1e300", true},
        {"steps", "[1, 1e20]", false},
        {"weights", "[1, 1e300]", false},
        {"weights", "[0.5, 2]", true},
        {"label", "12", false},
        {"strict", "12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value);
        // The log is searched in every round; without this an earlier refusal would count against
        // a later value that fits.
        capture->Clear();
        // The label cases leave out the "kept" companion, or the same key would appear twice in
        // one object.
        const bool isLabel = std::string(c.field) == "label";
        const std::string text = std::string(R"({"name": "G", "components": [{"type": "Test.Gauge", "fields": {")") +
                                 c.field + "\": " + c.value + (isLabel ? "" : R"(, "label": "kept")") + "}}]}";
        auto* object = engine->Instantiate(Json::parse(text));
        ASSERT_NE(object, nullptr);
        auto* gauge = object->GetComponent<Gauge>();
        ASSERT_NE(gauge, nullptr);
        EXPECT_EQ(capture->Contains("does not fit"), !c.fits);
        if (!isLabel) {
            EXPECT_EQ(gauge->label, "kept");
        }
        engine->Destroy(object);
    }
    // A rotation of 1e300 must not keep the object from being built. The two fields check the
    // stored values: 7.9 loses its fraction, and -9.2e18 is exact as a double, so it can be
    // compared for equality.
    auto* object = engine->Instantiate(Json::parse(
        R"({"name": "G", "rotation": 1e300, "components": [{"type": "Test.Gauge", "fields": {"count": 7.9, "total": -9.2e18}}]})"));
    EXPECT_EQ(object->GetComponent<Gauge>()->count, 7);
    EXPECT_EQ(object->GetComponent<Gauge>()->total, -9200000000000000000LL);
}

// Gives `levels` + 1 objects, since the leaf counts too: NestedTemplate(2) is n, n, leaf. The text
// is put together in loops, so a depth of 50000 costs no stack here.
std::string NestedTemplate(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
    text += R"({"name": "leaf"})";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text;
}

TEST_F(Bundles, BadTemplatesAreRefusedAndTheRestOfTheBundleWorks) {
    struct Case {
        const char* name;
        std::string json;
        const char* reason;
    };
    // "tall" has 64 wrappers and a leaf, 65 objects, one more than the limit. "Screen" below has
    // 63 and a leaf, exactly 64, so the pair pins the limit from both sides.
    const Case cases[] = {
        {"deep", NestedTemplate(50000), "nested deeper than"},                  // JSON depth: refused while parsing
        {"tall", NestedTemplate(kMaxTemplateDepth), "deeper than 64 objects"},  // fits JSON, not the tree limit
        {"array", "[1, 2]", "not an object with a name"},
        {"nameless", R"({"components": []})", "not an object with a name"},
        {"numbered", R"({"name": 12})", "not an object with a name"},
        {"broken", R"({"name": "x")", "not JSON"},
    };
    std::vector<BundleEntry> entries = {{"Screen", AssetKind::Template, Bytes(NestedTemplate(kMaxTemplateDepth - 1))},
                                        {"tips", AssetKind::Text, Bytes("hello")},
                                        {"strange", static_cast<AssetKind>(9), Bytes("?")},
                                        {"tips", AssetKind::Text, Bytes("second")}};
    for (const auto& c : cases) entries.push_back({c.name, AssetKind::Template, Bytes(c.json)});
    auto bundle = Open(entries);
    ASSERT_TRUE(bundle);
    // Both messages are expected before any asset is loaded: unknown kinds and repeated names are
    // dealt with while the bundle opens, and neither makes the opening fail.
    EXPECT_TRUE(capture->Contains("asset strange: unknown kind 9; skipped"));
    EXPECT_TRUE(capture->Contains("holds asset tips twice; the first is kept"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = bundle->LoadAsset(c.name);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message.find(c.reason), std::string::npos) << refused.error().message;
    }
    EXPECT_EQ(bundle->LoadAsset("tips").value()->text, "hello");
    EXPECT_FALSE(bundle->Contains("strange"));
    // The deepest allowed tree builds whole.
    auto screen = bundle->LoadAsset("Screen").value_or(nullptr);
    ASSERT_TRUE(screen);
    SceneObject* root = engine->Instantiate(screen->tree);
    ASSERT_NE(root, nullptr);
    int levels = 1;
    // Each object has at most one child, so following the first child measures the full depth. The
    // root is the initial 1.
    for (SceneObject* at = root; !at->Children().empty(); at = at->Children().front().get()) ++levels;
    EXPECT_EQ(levels, kMaxTemplateDepth);
}

TEST_F(Bundles, InstantiateStopsAtTheTreeLimitForTreesBuiltElsewhere) {
    // Built in code, not parsed: Instantiate itself never goes deeper than the limit.
    Json tree = {{"name", "n"}};
    // Points at the innermost object so far. It stays valid because each round adds only to that
    // object and then moves into the new child; the parents are not touched again.
    Json* at = &tree;
    for (int i = 0; i < 5000; ++i) {
        (*at)["children"] = Json::array();
        (*at)["children"].push_back(Json{{"name", "n"}});
        at = &(*at)["children"].back();
    }
    // The tree has 5001 objects in a chain. Instantiate has to cut it at the limit and still
    // return the root, not refuse the whole tree.
    SceneObject* root = engine->Instantiate(tree);
    ASSERT_NE(root, nullptr);
    int levels = 1;
    for (SceneObject* at = root; !at->Children().empty(); at = at->Children().front().get()) ++levels;
    EXPECT_EQ(levels, kMaxTemplateDepth);
    EXPECT_TRUE(capture->Contains("its children are skipped"));
    // A component entry whose type is not a text is skipped like an unknown type.
    auto* object = engine->Instantiate(Json::parse(R"({"name": "x", "components": [{"type": 5}, 3]})"));
    // Neither the numeric type nor the entry that is a bare 3 may cost the object itself.
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(capture->Contains("unknown component type"));
}

}  // namespace
