/*
 * A set of static helpers: device identifier, file size and hash, version numbers, random picks,
 * scene paths and Base64 decoding. They are independent of each other, apart from pairs where one
 * wraps the other. Bad input is reported by exceptions, except in TryStringVersionToIntVersion,
 * which returns nullopt.
 */
#include "shell/boot/Utils.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>

#include "platform/crypto/Sha1.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "shell/boot/CultureConverter.h"
#include "shell/sdk/android/AppCallJava.h"

namespace Redizad {
namespace {

// The generator is shared and not thread-safe, so callers must hold randomMutex while drawing from
// it.
std::mt19937& Random() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}
std::mutex randomMutex;

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Utils::GetDeviceUID() {
    // The first non-empty identifier is kept for later calls; while the answer is empty, the
    // platform is asked again.
    if (DeviceUID.empty()) DeviceUID = AppCallJava::GetDeviceUID();
    return DeviceUID;
}

std::int64_t Utils::GetFileSize(const std::string& filefulloath) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(filefulloath, ec);
    if (ec) throw std::runtime_error("Utils.GetFileSize: " + filefulloath + ": " + ec.message());
    return static_cast<std::int64_t>(size);
}

std::string Utils::GetFileHashString(const std::string& filefulloath) {
    auto digest = platform::TrySha1File(filefulloath);
    if (!digest) throw std::runtime_error("Utils.GetFileHashString: " + digest.error().message);
    return platform::ToHex(*digest, platform::HexCase::Upper);
}

// Reads the pieces as digits of a number in base VersionBitLength, the last piece counting once.
// With base B, "1.2.3" gives 1*B*B + 2*B + 3. Empty pieces are dropped, so "1..2" equals "1.2" and
// an empty text gives 0. The weight depends on the number of pieces, so compare only versions with
// equally many.
std::optional<std::int32_t> Utils::TryStringVersionToIntVersion(std::string_view sv) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= sv.size()) {
        const auto dot = sv.find('.', start);
        const auto end = dot == std::string_view::npos ? sv.size() : dot;
        if (end > start) pieces.push_back(sv.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Unsigned arithmetic wraps the way the 32-bit sum always has, without undefined behaviour.
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto piece = CultureConverter::TryToInt32(pieces[i]);
        if (!piece) return std::nullopt;
        std::uint32_t scale = 1;
        for (std::size_t k = i + 1; k < pieces.size(); ++k) scale *= VersionBitLength;
        total += static_cast<std::uint32_t>(*piece) * scale;
    }
    return static_cast<std::int32_t>(total);
}

std::int32_t Utils::StringVersionToIntVersion(std::string_view sv) {
    if (auto number = TryStringVersionToIntVersion(sv)) return *number;
    throw std::invalid_argument("Utils.StringVersionToIntVersion: not a version: " + std::string(sv));
}

std::string Utils::CreateRandomIds(int count) { return platform::RandomIds(count, DistinctIdTable); }

std::vector<std::int32_t> Utils::GetRandomListIdxs(int list_length, int get_length) {
    std::vector<std::int32_t> remaining;
    for (int i = 0; i < list_length; ++i) remaining.push_back(i);
    // A count of 0 or less, or one above the list's length, means the whole list in random order:
    // (5, 2) gives two different indexes from 0 to 4, (5, 0) all five. Draws never exceed the
    // indexes left, so size() - 1 below cannot wrap.
    const int draws = (get_length <= 0 || get_length > list_length) ? std::max(list_length, 0) : get_length;
    std::vector<std::int32_t> result;
    result.reserve(static_cast<std::size_t>(draws));
    std::lock_guard lock(randomMutex);
    for (int d = 0; d < draws; ++d) {
        std::uniform_int_distribution<std::size_t> pick(0, remaining.size() - 1);
        const auto at = pick(Random());
        result.push_back(remaining[at]);
        // Removing the drawn index is what keeps the result free of duplicates.
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return result;
}

std::string Utils::GetRoute(const platform::SceneObject& transform, std::string_view splitter) {
    std::vector<const platform::SceneObject*> chain;
    for (const auto* o = &transform; o; o = o->Parent()) chain.push_back(o);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The iterator test matters when the root's name is empty: the text so far is empty too,
        // yet the splitter must still precede the child's name.
        if (!out.empty() || it != chain.rbegin()) out += splitter;
        out += (*it)->Name();
    }
    return out;
}

std::string Utils::GetFileStreamingAssetsPath(std::string_view _flie) {
    return platform::Engine::Get().StreamingAssetsPath().string() + "/" + std::string(_flie);
}

std::vector<std::int32_t> Utils::Base64StringToInt32s(std::string_view str) {
    // Standard Base64: white space is ignored, the length (without it) is a multiple of four, and
    // "=" padding only at the end.
    std::string clean;
    for (char c : str) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean.push_back(c);
    }
    auto bad = [&] { return std::invalid_argument("Utils.Base64StringToInt32s: not Base64: " + std::string(str)); };
    if (clean.size() % 4 != 0) throw bad();
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = clean[i + k];
            if (c == '=') {
                // Padding may stand only in the last two places of the last group, and once it has
                // begun no other character may follow.
                if (!last || k < 2) throw bad();
                ++padding;
                v[k] = 0;
            } else {
                if (padding > 0) throw bad();
                v[k] = Base64Value(c);
                if (v[k] < 0) throw bad();
            }
        }
        // Four 6-bit values make three bytes: "AQID" has the values 0, 16, 8 and 3, which give
        // 0x010203 and so 1, 2, 3. Each "=" drops one byte from the end, so "AQ==" gives just 1.
        const std::uint32_t triple = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                                     (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
        out.push_back(static_cast<std::int32_t>((triple >> 16) & 0xFF));
        if (padding < 2) out.push_back(static_cast<std::int32_t>((triple >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<std::int32_t>(triple & 0xFF));
    }
    return out;
}

void Utils::PrintBase64StringToInt32s(std::string_view str) {
    std::string line = "Base64StringToInt32s: ";
    bool first = true;
    for (auto value : Base64StringToInt32s(str)) {
        if (!first) line += ",";
        line += std::to_string(value);
        first = false;
    }
    platform::Log::Info(line);
}

void Utils::SetDebugLogEnabled(bool state) { platform::Log::SetEnabled(state); }

void Utils::SetBackgroundLoadingPriority(ThreadPriority priority) { backgroundLoadingPriority = priority; }

void Utils::ResetForTests() { state = State{}; }

}  // namespace Redizad
