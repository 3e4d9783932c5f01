#pragma once
// Stateless helpers shared by the shell and offered to the module: device identifier, file size and
// digest, version numbers, random identifiers and draws, object paths, streaming-assets addresses,
// two engine switches. Operations documented to throw do so only for input the caller must not pass
// (a missing file, a piece that is not a number, text that is not Base64).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/RandomIds.h"

namespace platform { class SceneObject; }

namespace Redizad {

enum class ThreadPriority { Low = 0, BelowNormal = 1, Normal = 2, High = 4 };

class Utils final {
public:
    static constexpr const char* culture = "en-US";
    static constexpr int VersionBitLength = 1000;
    static constexpr std::int32_t DefVersionString = 1000000;
    static constexpr std::string_view DistinctIdTable = platform::kIdCharacters;

    // The cached device identifier; asks the platform bridge while the cache is empty.
    static std::string GetDeviceUID();

    // NOTE: both throw std::runtime_error (with the path) for a missing or unreadable file.
    static std::int64_t GetFileSize(const std::string& filefulloath);
    static std::string GetFileHashString(const std::string& filefulloath);  // SHA-1, 40 upper-case hex

    // "1.7.0" -> 1007000, "2.10" -> 2010; empty pieces are dropped, 32-bit arithmetic.
    // NOTE: throws std::invalid_argument for a piece that is not a number.
    static std::int32_t StringVersionToIntVersion(std::string_view sv);
    static std::optional<std::int32_t> TryStringVersionToIntVersion(std::string_view sv);

    static std::string CreateRandomIds(int count);
    // Distinct indices of 0 .. list_length-1 in draw order; all of them when get_length <= 0 or too big.
    static std::vector<std::int32_t> GetRandomListIdxs(int list_length, int get_length);

    // Names from the root down to `transform`, joined by `splitter`.
    static std::string GetRoute(const platform::SceneObject& transform, std::string_view splitter);

    // Streaming-assets folder + "/" + file, without a scheme.
    static std::string GetFileStreamingAssetsPath(std::string_view _flie);

    // Each decoded byte as 0..255. NOTE: throws std::invalid_argument for text that is not Base64.
    static std::vector<std::int32_t> Base64StringToInt32s(std::string_view str);
    static void PrintBase64StringToInt32s(std::string_view str);

    static void SetDebugLogEnabled(bool state);
    static void SetBackgroundLoadingPriority(ThreadPriority priority);
    static ThreadPriority BackgroundLoadingPriority() { return backgroundLoadingPriority; }

    static void ResetForTests();

private:
    // Process-wide values with their initial values, named once; tests reset them with `state = State{}`.
    struct State {
        std::string DeviceUID;
        ThreadPriority backgroundLoadingPriority = ThreadPriority::Normal;
    };
    static State state;
    static inline std::string& DeviceUID = state.DeviceUID;
    static inline ThreadPriority& backgroundLoadingPriority = state.backgroundLoadingPriority;
};

inline Utils::State Utils::state;

}  // namespace Redizad
