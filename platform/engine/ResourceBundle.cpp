/*
 * Reads a binary container of named assets and decodes each one when it is asked for.
 * LoadFromFile, called directly or from a pool task, hands the bytes to FromBytes, which checks
 * the asset table and stores the raw data in entries. LoadAsset then runs Decode and keeps a
 * success in cache or the reason for a failure in refused, so a repeated call finds the outcome
 * there. Release empties entries, which ends new decoding. WriteBundle produces the layout that
 * FromBytes reads, so the two have to change together.
 */
#include "platform/engine/ResourceBundle.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/threads/ThreadPool.h"

namespace platform {
namespace {

constexpr char kMagic[8] = {'R', 'Z', 'B', 'U', 'N', 'D', 'L', 'E'};
// Raised by FromBytes on success and lowered by a bundle's first Release. Atomic because
// LoadFromFileAsync runs FromBytes on pool threads.
std::atomic<int> openBundles{0};

// A cursor over the bundle's bytes. ok turns false on the first read past the end and is not set
// back, so a caller can make several reads and test it once. The bytes are held by reference and
// must outlive the reader.
struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t Read(int width) {
        if (at + width > bytes.size()) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        // The low byte comes first: the bytes 0x02, 0x01 with width 2 give 2 + 1 * 256 = 258.
        for (int i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        at += width;
        return v;
    }
    std::vector<std::uint8_t> Take(std::size_t n) {
        if (at + n > bytes.size()) {
            ok = false;
            return {};
        }
        std::vector<std::uint8_t> out(bytes.begin() + at, bytes.begin() + at + n);
        at += n;
        return out;
    }
};

// The inverse of Reader::Read. v has to fit in width bytes, as higher bits are dropped.
void Put(std::vector<std::uint8_t>& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

Result<std::shared_ptr<Texture>> DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    auto fail = [](std::string why) -> Result<std::shared_ptr<Texture>> { return Error{std::move(why)}; };
    // stb reads a dozen formats; only PNG is ours, so the signature is checked before stb sees a byte.
    static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < sizeof kPngSignature || std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
        return fail("not a PNG");
    }
    // stb takes the length as an int, so the cast below relies on this limit.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("PNG data too large");
    // stb sizes its buffers by the chunk lengths the file declares before it reads them, so a chunk that
    // claims more bytes than the file holds is refused here: every chunk must end inside the data.
    for (std::size_t at = sizeof kPngSignature; at < bytes.size();) {
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes
        // is the least it can take.
        if (bytes.size() - at < 12) return fail("PNG chunk cut short");
        const std::uint32_t chunkLength = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                          (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        // Comparing with what is left, rather than adding to at, avoids overflow. In a file of 100
        // bytes the first chunk starts at 8, so 92 are left and a length of up to 80 passes.
        if (chunkLength > bytes.size() - at - 12) return fail("PNG chunk runs past the end of the data");
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) break;
        at += 12 + static_cast<std::size_t>(chunkLength);
    }
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // This reads the dimensions without decoding, so the size limits are applied before memory for
    // the pixels is allocated.
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) return fail("PNG header is damaged");
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
        static_cast<std::int64_t>(w) * h > kMaxImagePixels) {
        return fail("PNG of " + std::to_string(w) + "x" + std::to_string(h) + " pixels exceeds the image limits");
    }
    // The final 4 asks for RGBA whatever the file holds, so a 2x3 image gives 2 * 3 * 4 = 24
    // bytes; channels still reports the file's own count.
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
    if (!pixels) return fail(std::string("PNG cannot be decoded: ") + stbi_failure_reason());
    auto texture = std::make_shared<Texture>();
    texture->name = name;
    texture->width = w;
    texture->height = h;
    texture->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return texture;
}

Result<std::shared_ptr<ResourceBundle>> ResourceBundle::FromBytes(std::string bundleName,
                                                                  std::vector<std::uint8_t> content) {
    auto fail = [&](const std::string& why) -> Result<std::shared_ptr<ResourceBundle>> {
        return Error{"bundle " + bundleName + ": " + why};
    };
    if (content.size() < sizeof(kMagic) || std::memcmp(content.data(), kMagic, sizeof(kMagic)) != 0) {
        return fail("no bundle header at the given offset");
    }
    Reader r{content, sizeof(kMagic)};
    const auto version = r.Read(4);
    const auto count = r.Read(4);
    if (!r.ok || version != 1) return fail("unsupported bundle version");
    auto bundle = std::make_shared<ResourceBundle>();
    bundle->name = std::move(bundleName);
    // count is not used to reserve memory: if it is larger than the data allows, the loop ends at
    // the first entry that runs out of bytes.
    for (std::uint64_t i = 0; i < count; ++i) {
        // An entry is name length (2 bytes), name, kind (1), data length (4) and data. An asset
        // named "a" with 3 bytes of data takes 2 + 1 + 1 + 4 + 3 = 11 bytes.
        const auto nameLength = r.Read(2);
        auto nameBytes = r.Take(nameLength);
        const auto kind = r.Read(1);
        const auto dataLength = r.Read(4);
        auto data = r.Take(dataLength);
        if (!r.ok) return fail("asset table is truncated");
        std::string assetName(nameBytes.begin(), nameBytes.end());
        // The entry's data has already been consumed, so skipping it leaves the reader at the
        // start of the next entry.
        if (kind < 1 || kind > 5) {
            Log::Warning("ResourceBundle: bundle " + bundle->name + ", asset " + assetName + ": unknown kind " +
                         std::to_string(kind) + "; skipped");
            continue;
        }
        if (!bundle->entries.emplace(assetName, Entry{static_cast<AssetKind>(kind), std::move(data)}).second) {
            Log::Warning("ResourceBundle: bundle " + bundle->name + " holds asset " + assetName +
                         " twice; the first is kept");
        }
    }
    openBundles.fetch_add(1);
    return bundle;
}

Result<std::shared_ptr<ResourceBundle>> ResourceBundle::LoadFromFile(const std::filesystem::path& file,
                                                                     std::uint64_t offset) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error{"bundle file not found: " + file.string()};
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    // Tested first, because size - offset is unsigned and would wrap. An offset equal to size
    // gives empty content, which FromBytes refuses for lack of a header.
    if (offset > size) return Error{"bundle file " + file.string() + " is shorter than its content offset"};
    if (size - offset > kMaxBundleFileBytes) {
        return Error{"bundle file " + file.string() + " exceeds the limit of " + std::to_string(kMaxBundleFileBytes) +
                     " bytes"};
    }
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::uint8_t> content(size - offset);
    in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return FromBytes(file.filename().string(), std::move(content));
}

std::shared_ptr<BundleLoadOperation> ResourceBundle::LoadFromFileAsync(const std::filesystem::path& file,
                                                                       std::uint64_t offset) {
    auto op = std::make_shared<BundleLoadOperation>();
    // The task captures op, file and offset by value, because it can run after this call has
    // returned.
    Engine::Get().Pool().Submit([op, file, offset] {
        auto loaded = LoadFromFile(file, offset);
        if (loaded) {
            op->bundle = std::move(loaded).value();
        } else {
            op->error = loaded.error().message;
        }
        // Stored last and with release order, so a caller that sees done through an acquire load
        // can then read bundle or error without a lock.
        op->done.store(true, std::memory_order_release);
    });
    return op;
}

std::vector<std::string> ResourceBundle::AssetNames() const {
    std::vector<std::string> out;
    for (const auto& [n, e] : entries) out.push_back(n);
    return out;
}

bool ResourceBundle::Contains(const std::string& assetName) const { return entries.count(assetName) != 0; }

// The order of the look-ups matters: the cache comes before the released test, so an asset loaded
// earlier is still served after Release(false). No lock is taken here, so calls on one bundle must
// not overlap.
Result<std::shared_ptr<const Asset>> ResourceBundle::LoadAsset(const std::string& assetName) {
    if (auto it = cache.find(assetName); it != cache.end()) return it->second;
    auto fail = [&](const std::string& why) -> Result<std::shared_ptr<const Asset>> {
        return Error{"bundle " + name + ", asset " + assetName + ": " + why};
    };
    if (auto it = refused.find(assetName); it != refused.end()) return fail(it->second);
    if (released) return fail("bundle already released");
    auto it = entries.find(assetName);
    if (it == entries.end()) return fail("no such asset");
    auto asset = Decode(assetName, it->second);
    if (!asset) {
        const std::string& why = asset.error().message;
        // Logged once: image look-ups by name retry every frame while unresolved.
        Log::Warning("ResourceBundle: bundle " + name + ", asset " + assetName + ": " + why + "; skipped");
        // The bare reason is kept, because fail adds the bundle and asset names again on each
        // call.
        refused[assetName] = why;
        return fail(why);
    }
    cache[assetName] = *asset;
    return asset;
}

namespace {

// Object levels of a template, counted without recursion; the tree's JSON depth is bounded already.
int TemplateDepth(const Json& root) {
    int deepest = 0;
    // The root is level 1, so an object whose children array holds one childless object gives 2,
    // and a root that is not an object gives 0. The stack holds pointers into root, which must not
    // change meanwhile.
    std::vector<std::pair<const Json*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        auto [node, level] = pending.back();
        pending.pop_back();
        if (!node->is_object()) continue;  // not an object: skipped when instantiated
        deepest = std::max(deepest, level);
        auto children = node->find("children");
        if (children == node->end() || !children->is_array()) continue;
        for (const auto& child : *children) pending.emplace_back(&child, level + 1);
    }
    return deepest;
}

// NaN compares false with everything and would pass the bounds test in DecodeAtlas, so it has to
// be kept out here.
bool IsFiniteNumber(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

}  // namespace

Result<std::shared_ptr<const Asset>> ResourceBundle::Decode(const std::string& assetName, const Entry& entry) {
    auto asset = std::make_shared<Asset>();
    asset->name = assetName;
    asset->kind = entry.kind;
    // Copied, not moved, because the entry must stay intact for another decode after
    // DropUnreferencedAssets.
    asset->bytes = entry.data;
    const std::string_view text(reinterpret_cast<const char*>(entry.data.data()), entry.data.size());
    switch (asset->kind) {
        case AssetKind::Template: {
            auto tree = TryParseJson(text, kBundleJsonLimits);
            if (!tree) return Error{"template is not JSON: " + tree.error().message};
            if (!tree->is_object() || !tree->contains("name") || !(*tree)["name"].is_string()) {
                return Error{"template is not an object with a name"};
            }
            if (TemplateDepth(*tree) > kMaxTemplateDepth) {
                return Error{"template nested deeper than " + std::to_string(kMaxTemplateDepth) + " objects"};
            }
            asset->tree = std::move(*tree);
            break;
        }
        case AssetKind::Image: {
            auto image = DecodePng(entry.data, assetName);
            if (!image) return image.error();
            asset->image = std::move(image).value();
            break;
        }
        case AssetKind::Text: asset->text = std::string(text); break;
        case AssetKind::SpriteAtlas: {
            auto json = TryParseJson(text, kBundleJsonLimits);
            if (!json || !json->is_object()) {
                return Error{"sprite atlas is not a JSON object" + (json ? std::string() : ": " + json.error().message)};
            }
            asset->atlas = DecodeAtlas(assetName, *json);
            break;
        }
        // Audio is not decoded; the raw bytes copied above are its content.
        case AssetKind::Audio: break;
    }
    return std::shared_ptr<const Asset>(std::move(asset));
}

std::shared_ptr<const SpriteAtlas> ResourceBundle::DecodeAtlas(const std::string& assetName, const Json& json) {
    auto atlas = std::make_shared<SpriteAtlas>();
    auto nameIt = json.find("name");
    atlas->name = nameIt != json.end() && nameIt->is_string() ? nameIt->get<std::string>() : assetName;
    auto spritesIt = json.find("sprites");
    if (spritesIt == json.end() || !spritesIt->is_object()) return atlas;
    // A bad sprite is skipped alone; the atlas keeps the others.
    auto skip = [&](const std::string& spriteName, const std::string& why) {
        Log::Warning("ResourceBundle: bundle " + name + ", atlas " + assetName + ", sprite " + spriteName + ": " + why +
                     "; skipped");
    };
    for (const auto& [spriteName, s] : spritesIt->items()) {
        if (!s.is_object() || !s.contains("image") || !s["image"].is_string()) {
            skip(spriteName, "not an object naming its image");
            continue;
        }
        const std::string page = s["image"].get<std::string>();
        // Pages are looked up only among image assets: an atlas naming itself (or another atlas) is
        // refused here instead of being loaded again.
        auto entry = entries.find(page);
        if (entry == entries.end() || entry->second.kind != AssetKind::Image) {
            skip(spriteName, "names " + page + ", which is not an image of this bundle");
            continue;
        }
        // Going through LoadAsset lets sprites of one page share a single decoded texture, and a
        // damaged page is not decoded again for each sprite. The nesting ends here, since decoding
        // an image loads no other asset.
        auto pageAsset = LoadAsset(page).value_or(nullptr);
        if (!pageAsset) {
            skip(spriteName, "its image " + page + " cannot be decoded");
            continue;
        }
        Sprite sprite;
        sprite.name = spriteName;
        sprite.texture = pageAsset->image;
        const float pageWidth = static_cast<float>(sprite.texture->width);
        const float pageHeight = static_cast<float>(sprite.texture->height);
        sprite.rect = {0, 0, pageWidth, pageHeight};
        if (s.contains("rect")) {
            const Json& rect = s["rect"];
            if (!rect.is_array() || rect.size() != 4 || !std::all_of(rect.begin(), rect.end(), IsFiniteNumber)) {
                skip(spriteName, "rect is not four numbers");
                continue;
            }
            const double x = rect[0].get<double>(), y = rect[1].get<double>();
            const double w = rect[2].get<double>(), h = rect[3].get<double>();
            // Compared as doubles, before the narrowing to float. On a 64x64 page [32, 0, 32, 16]
            // passes because 32 + 32 = 64 just touches the edge, while [32, 0, 40, 16] ends at 72
            // and is skipped.
            if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > pageWidth || y + h > pageHeight) {
                skip(spriteName, "rect lies outside its image " + page);
                continue;
            }
            sprite.rect = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
        }
        atlas->sprites[spriteName] = std::move(sprite);
    }
    return atlas;
}

// Only the first call has an effect, so the counter is lowered once per bundle. Without the flag,
// cached assets stay available through LoadAsset; with it the cache lets go of them, and those
// held elsewhere live on through their shared_ptr.
void ResourceBundle::Release(bool unloadAllLoadedObjects) {
    if (released) return;
    released = true;
    entries.clear();
    if (unloadAllLoadedObjects) cache.clear();
    openBundles.fetch_sub(1);
}

int ResourceBundle::OpenBundleCount() { return openBundles.load(); }

std::size_t ResourceBundle::DropUnreferencedAssets() {
    // Held means the asset record itself or the image or atlas decoded into it.
    return std::erase_if(cache, [](const auto& entry) {
        const Asset& asset = *entry.second;
        // A count of 1 is the cache's own reference, and 0 means the asset has no image or atlas.
        // A page used by a cached atlas counts at least 2 and stays, so after its atlas goes it
        // may take a second call to drop the page. A dropped asset is decoded again on the next
        // LoadAsset, unless the bundle has been released.
        return entry.second.use_count() == 1 && asset.image.use_count() <= 1 && asset.atlas.use_count() <= 1;
    });
}

// The filler precedes the header, so fillerLength is the offset to pass to LoadFromFile. With no
// entries the result is the filler plus 8 + 4 + 4 = 16 bytes of header.
std::vector<std::uint8_t> WriteBundle(const std::vector<BundleEntry>& entries, std::uint64_t fillerLength) {
    std::vector<std::uint8_t> out;
    // Deterministic filler: a fixed byte pattern, so two packs of one release are identical.
    for (std::uint64_t i = 0; i < fillerLength; ++i) out.push_back(static_cast<std::uint8_t>((i * 131 + 7) & 0xFF));
    out.insert(out.end(), kMagic, kMagic + sizeof(kMagic));
    Put(out, 1, 4);
    Put(out, entries.size(), 4);
    for (const auto& e : entries) {
        Put(out, e.name.size(), 2);
        out.insert(out.end(), e.name.begin(), e.name.end());
        Put(out, static_cast<std::uint8_t>(e.kind), 1);
        Put(out, e.data.size(), 4);
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

}  // namespace platform
