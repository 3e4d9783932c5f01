#pragma once
// Resource bundles (docs/bundle-format.md): files of named assets read from a byte offset. A bundle is
// shared by whoever loaded it; Release() drops its asset table, while objects already made from its
// assets (instances, textures) live on. Failures are values: a missing file, a wrong offset or a
// damaged table give an error text, never a crash.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/json/Json.h"

namespace platform {

struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, rows from the top
};

struct Sprite {
    std::string name;
    std::shared_ptr<const Texture> texture;
    Rect rect;  // pixels, origin at the texture's top-left
};

struct SpriteAtlas {
    std::string name;
    std::map<std::string, Sprite> sprites;
    const Sprite* Find(const std::string& spriteName) const {
        auto it = sprites.find(spriteName);
        return it == sprites.end() ? nullptr : &it->second;
    }
};

enum class AssetKind : std::uint8_t { Template = 1, Image = 2, Text = 3, SpriteAtlas = 4, Audio = 5 };

struct Asset {
    std::string name;
    AssetKind kind = AssetKind::Text;
    Json tree;                                   // Template
    std::shared_ptr<const Texture> image;        // Image
    std::string text;                            // Text
    std::shared_ptr<const SpriteAtlas> atlas;    // SpriteAtlas
    std::vector<std::uint8_t> bytes;             // Audio (and the raw data of every kind)
};

// Limits on what a bundle may hold (docs/limits.md); bundles come from the hot-update server.
inline constexpr std::uint64_t kMaxBundleFileBytes = 512ull * 1024 * 1024;
inline constexpr int kMaxImageSide = 8192;
inline constexpr std::int64_t kMaxImagePixels = 4096ll * 4096;  // 64 MiB of RGBA
// Scene object levels of one template (the root is level 1).
inline constexpr int kMaxTemplateDepth = 64;
// JSON of templates and atlases: deep enough for kMaxTemplateDepth levels of objects, each of which
// opens an object and its "children" array, plus its components' fields.
inline constexpr JsonLimits kBundleJsonLimits{16 * 1024 * 1024, 2 * kMaxTemplateDepth + 16, 10000};

// Decodes PNG bytes (the only image format of bundles) of at most kMaxImageSide on each side and
// kMaxImagePixels in all; fails with the reason otherwise.
Result<std::shared_ptr<Texture>> DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& name = {});

class ResourceBundle;

// An asynchronous bundle open, polled by frame-loop tasks through IsDone().
struct BundleLoadOperation {
    std::atomic<bool> done{false};
    std::shared_ptr<ResourceBundle> bundle;  // null on failure
    std::string error;
    bool IsDone() const { return done.load(std::memory_order_acquire); }
};

class ResourceBundle final {
public:
    // Reads the bundle file, skipping `offset` filler bytes.
    static Result<std::shared_ptr<ResourceBundle>> LoadFromFile(const std::filesystem::path& file,
                                                                std::uint64_t offset);
    // The same on the engine's thread pool.
    static std::shared_ptr<BundleLoadOperation> LoadFromFileAsync(const std::filesystem::path& file, std::uint64_t offset);
    // Parses bundle content (without filler).
    static Result<std::shared_ptr<ResourceBundle>> FromBytes(std::string name, std::vector<std::uint8_t> content);

    const std::string& Name() const { return name; }
    std::vector<std::string> AssetNames() const;
    bool Contains(const std::string& assetName) const;
    // The asset by exact name, decoded and checked (and cached); fails when absent, released or
    // bad. A bad asset is logged once and stays refused; the rest of the bundle is unaffected. Assets
    // decoded before Release() are still served after it.
    Result<std::shared_ptr<const Asset>> LoadAsset(const std::string& assetName);
    // Drops the asset table. `unloadAllLoadedObjects` also drops cached decoded assets.
    void Release(bool unloadAllLoadedObjects = false);
    bool IsReleased() const { return released; }
    // Drops the decoded assets that nobody outside the bundle holds any more (a low-memory measure;
    // they are decoded again on the next LoadAsset). Returns how many were dropped.
    std::size_t DropUnreferencedAssets();

    // Bundles opened and not yet released in this process.
    static int OpenBundleCount();

private:
    struct Entry {
        AssetKind kind;
        std::vector<std::uint8_t> data;
    };
    Result<std::shared_ptr<const Asset>> Decode(const std::string& assetName, const Entry& entry);
    std::shared_ptr<const SpriteAtlas> DecodeAtlas(const std::string& assetName, const Json& json);

    std::string name;
    std::map<std::string, Entry> entries;
    std::map<std::string, std::shared_ptr<const Asset>> cache;
    std::map<std::string, std::string> refused;  // asset name -> why
    bool released = false;
};

// Writes bundle files (the release tool and tests).
struct BundleEntry {
    std::string name;
    AssetKind kind;
    std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> WriteBundle(const std::vector<BundleEntry>& entries, std::uint64_t fillerLength);

}  // namespace platform
