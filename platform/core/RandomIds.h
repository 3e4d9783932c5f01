#pragma once
// Random identifiers: `count` characters, each drawn uniformly from `alphabet`. One generator for the
// process, safe from any thread. The shell reaches it as Utils::CreateRandomIds; the SDK layer, which
// sits below the utilities, calls it directly.
#include <mutex>
#include <random>
#include <string>
#include <string_view>

namespace platform {

// The 36 characters of the shell's random identifiers.
inline constexpr std::string_view kIdCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";

inline std::string RandomIds(int count, std::string_view alphabet) {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::string out;
    if (count <= 0 || alphabet.empty()) return out;
    out.reserve(static_cast<std::size_t>(count));
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::lock_guard lock(mutex);
    for (int i = 0; i < count; ++i) out.push_back(alphabet[pick(generator)]);
    return out;
}

}  // namespace platform
