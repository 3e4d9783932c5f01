/*
 * Turns a set of source files into named assets and packs them into one binary bundle.
 * CollectAssets picks a converter by file-name suffix, so descriptions become PNG, WAV or compact
 * JSON while finished files pass through unchanged, and it then checks names across the whole
 * result. SerializeBundle writes those assets behind a small header with little-endian lengths.
 * FillerBytes makes repeatable padding that a caller can put in front of the serialized bytes.
 */
#include "Bundle.h"

#include "Drawing.h"
#include "FileUtil.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace Redizad::Pack {
namespace {

using Json = platform::Json;

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The strict comparison also rejects a text that equals the suffix, so a file called just
    // ".png", which would have an empty stem, ends in the unknown-kind error.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Walks the tree depth first and stops at the first bad object; a missing "children" counts as an
// empty list.
void CheckTree(const Json& node, const std::string& where) {
    if (!node.is_object() || !node.contains("name") || !node["name"].is_string() ||
        node["name"].get<std::string>().empty()) {
        throw std::runtime_error(where + ": every object of a template needs a non-empty \"name\"");
    }
    for (const Json& child : node.value("children", Json::array())) CheckTree(child, where);
}

// Low byte first. Bits above 16 are dropped silently, so the caller has to ensure the range.
void PutU16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

}  // namespace

std::vector<Asset> CollectAssets(const std::map<std::string, std::filesystem::path>& files) {
    std::vector<Asset> assets;
    for (const auto& file : files) {
        // Not a structured binding: clang 14 cannot capture one in the lambda below.
        const std::string& name = file.first;
        const std::filesystem::path& path = file.second;
        const std::string where = path.string();
        // Cuts only the suffix and keeps a folder part: "icons/a.png" becomes "icons/a".
        auto stem = [&](const std::string& suffix) { return name.substr(0, name.size() - suffix.size()); };
        try {
            if (EndsWith(name, ".template.json")) {
                const Json tree = ReadJsonFile(path);
                CheckTree(tree, where);
                // Dumping the parsed tree drops the source's indentation, so reformatting a
                // template does not change the bundle.
                assets.push_back({stem(".template.json"), AssetKind::Template, tree.dump()});
            } else if (EndsWith(name, ".draw.json")) {
                assets.push_back({stem(".draw.json"), AssetKind::Image, DrawPng(ReadJsonFile(path))});
            } else if (EndsWith(name, ".atlas.json")) {
                const Json atlasSource = ReadJsonFile(path);
                // One atlas source yields two assets: the sprite table and the page image that its
                // entries refer to by name.
                const std::string atlasName = atlasSource.value("name", stem(".atlas.json"));
                const std::string pageName = atlasSource.value("page", atlasName + "_page0");
                const AtlasPage page = DrawAtlas(atlasSource.at("sprites"), atlasSource.value("padding", 2),
                                                 atlasSource.value("maxWidth", 1024));
                Json atlas = {{"name", atlasName}, {"sprites", Json::object()}};
                for (const AtlasSprite& s : page.sprites) {
                    atlas["sprites"][s.name] = {{"image", pageName}, {"rect", {s.x, s.y, s.w, s.h}}};
                }
                assets.push_back({atlasName, AssetKind::SpriteAtlas, atlas.dump()});
                assets.push_back({pageName, AssetKind::Image, page.png});
            } else if (EndsWith(name, ".tone.json")) {
                assets.push_back({stem(".tone.json"), AssetKind::Audio, ToneWav(ReadJsonFile(path))});
            } else if (EndsWith(name, ".png")) {
                assets.push_back({stem(".png"), AssetKind::Image, ReadFile(path)});
            } else if (EndsWith(name, ".wav")) {
                assets.push_back({stem(".wav"), AssetKind::Audio, ReadFile(path)});
            } else if (EndsWith(name, ".txt")) {
                assets.push_back({stem(".txt"), AssetKind::Text, ReadFile(path)});
            } else if (EndsWith(name, ".md")) {
                continue;  // notes beside the sources
            } else {
                throw std::runtime_error("unknown kind of bundle source (see tools/pack/README.md)");
            }
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(where + ": " + e.what());
        } catch (const std::runtime_error& e) {
            // Some errors already start with the path, such as those of CheckTree; the prefix is
            // added only where it is missing.
            const std::string message = e.what();
            if (message.rfind(where, 0) == 0) throw;
            throw std::runtime_error(where + ": " + message);
        }
    }
    // Uniqueness is checked on the finished names because different sources can meet in one:
    // "a.png" and "a.draw.json" both give "a".
    std::set<std::string> seen;
    for (const Asset& a : assets) {
        if (a.name.empty() || a.name.size() > 0xFFFF) throw std::runtime_error("bad asset name '" + a.name + "'");
        if (!seen.insert(a.name).second) throw std::runtime_error("duplicate asset name '" + a.name + "'");
    }
    return assets;
}

std::string SerializeBundle(std::vector<Asset> assets) {
    // With unique names this order is total, so the bytes do not depend on the order of the input.
    std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.name < b.name; });
    std::string out = "RZBUNDLE";
    PutU32(out, 1);
    PutU32(out, static_cast<std::uint32_t>(assets.size()));
    for (const Asset& a : assets) {
        // CollectAssets limits names to 0xFFFF bytes; a list built elsewhere must keep that limit
        // or the length is cut.
        PutU16(out, static_cast<std::uint32_t>(a.name.size()));
        out += a.name;
        out.push_back(static_cast<char>(a.kind));
        // Must come before the cast below, which would wrap a larger size.
        if (a.data.size() > 0xFFFFFFFFu) throw std::runtime_error("asset too large: " + a.name);
        PutU32(out, static_cast<std::uint32_t>(a.data.size()));
        out += a.data;
    }
    return out;
}

std::string FillerBytes(std::uint64_t length) {
    std::string out(length, '\0');
    // The bytes depend on the index alone: 71, 202, then 333 & 0xFF = 77.
    for (std::uint64_t i = 0; i < length; ++i) out[i] = static_cast<char>((i * 131 + 71) & 0xFF);
    return out;
}

}  // namespace Redizad::Pack
