#include "platform/engine/ResourceBundle.h"

#include <stb_image.h>

#include <cstring>
#include <fstream>

#include "platform/engine/Engine.h"
#include "platform/threads/ThreadPool.h"

namespace platform {
namespace {

constexpr char kMagic[8] = {'R', 'Z', 'B', 'U', 'N', 'D', 'L', 'E'};
std::atomic<int> openBundles{0};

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

void Put(std::vector<std::uint8_t>& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::shared_ptr<Texture> DecodePng(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    auto texture = std::make_shared<Texture>();
    texture->name = name;
    texture->width = w;
    texture->height = h;
    texture->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return texture;
}

std::shared_ptr<ResourceBundle> ResourceBundle::FromBytes(std::string bundleName, std::vector<std::uint8_t> content,
                                                          std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<ResourceBundle> {
        if (error) *error = "bundle " + bundleName + ": " + why;
        return nullptr;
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
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto nameLength = r.Read(2);
        auto nameBytes = r.Take(nameLength);
        const auto kind = r.Read(1);
        const auto dataLength = r.Read(4);
        auto data = r.Take(dataLength);
        if (!r.ok) return fail("asset table is truncated");
        if (kind < 1 || kind > 5) return fail("unknown asset kind");
        bundle->entries[std::string(nameBytes.begin(), nameBytes.end())] = Entry{static_cast<AssetKind>(kind), std::move(data)};
    }
    openBundles.fetch_add(1);
    return bundle;
}

std::shared_ptr<ResourceBundle> ResourceBundle::LoadFromFile(const std::filesystem::path& file, std::uint64_t offset,
                                                             std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "bundle file not found: " + file.string();
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (offset > size) {
        if (error) *error = "bundle file " + file.string() + " is shorter than its content offset";
        return nullptr;
    }
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::uint8_t> content(size - offset);
    in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return FromBytes(file.filename().string(), std::move(content), error);
}

std::shared_ptr<BundleLoadOperation> ResourceBundle::LoadFromFileAsync(const std::filesystem::path& file,
                                                                       std::uint64_t offset) {
    auto op = std::make_shared<BundleLoadOperation>();
    Engine::Get().Pool().Submit([op, file, offset] {
        op->bundle = LoadFromFile(file, offset, &op->error);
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

std::shared_ptr<const Asset> ResourceBundle::LoadAsset(const std::string& assetName, std::string* error) {
    if (auto it = cache.find(assetName); it != cache.end()) return it->second;
    auto fail = [&](const std::string& why) -> std::shared_ptr<const Asset> {
        if (error) *error = "bundle " + name + ", asset " + assetName + ": " + why;
        return nullptr;
    };
    if (released) return fail("bundle already released");
    auto it = entries.find(assetName);
    if (it == entries.end()) return fail("no such asset");
    auto asset = std::make_shared<Asset>();
    asset->name = assetName;
    asset->kind = it->second.kind;
    asset->bytes = it->second.data;
    const std::string text(asset->bytes.begin(), asset->bytes.end());
    switch (asset->kind) {
        case AssetKind::Template: {
            std::string why;
            auto tree = TryParseJson(text, &why);
            if (!tree) return fail("template is not JSON: " + why);
            asset->tree = std::move(*tree);
            break;
        }
        case AssetKind::Image:
            asset->image = DecodePng(asset->bytes, assetName);
            if (!asset->image) return fail("image is not a PNG");
            break;
        case AssetKind::Text: asset->text = text; break;
        case AssetKind::SpriteAtlas: {
            auto json = TryParseJson(text);
            if (!json || !json->is_object()) return fail("sprite atlas is not JSON");
            auto atlas = std::make_shared<SpriteAtlas>();
            atlas->name = json->value("name", assetName);
            std::map<std::string, std::shared_ptr<const Texture>> pages;
            Json sprites = Json::object();
            if (json->contains("sprites") && (*json)["sprites"].is_object()) sprites = (*json)["sprites"];
            for (const auto& [spriteName, s] : sprites.items()) {
                const std::string page = s.value("image", std::string());
                if (!pages.count(page)) {
                    auto pageAsset = LoadAsset(page, error);
                    if (!pageAsset || !pageAsset->image) return fail("sprite " + spriteName + " names a missing image " + page);
                    pages[page] = pageAsset->image;
                }
                Sprite sprite;
                sprite.name = spriteName;
                sprite.texture = pages[page];
                const auto rect = s.value("rect", Json::array());
                if (rect.size() == 4) {
                    sprite.rect = {rect[0].get<float>(), rect[1].get<float>(), rect[2].get<float>(), rect[3].get<float>()};
                } else {
                    sprite.rect = {0, 0, static_cast<float>(sprite.texture->width), static_cast<float>(sprite.texture->height)};
                }
                atlas->sprites[spriteName] = std::move(sprite);
            }
            asset->atlas = std::move(atlas);
            break;
        }
        case AssetKind::Audio: break;
    }
    cache[assetName] = asset;
    return asset;
}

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
        return entry.second.use_count() == 1 && asset.image.use_count() <= 1 && asset.atlas.use_count() <= 1;
    });
}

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
