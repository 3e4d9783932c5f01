#pragma once
// The one rule for requests the shell repeats after a failure: the first retry may come at once, then
// the wait grows (0.5 s doubling up to 30 s by default), each wait drawn with jitter so that a fleet
// of clients that failed together does not come back together. A success resets it.
//
// Owned by whatever repeats the request; main-thread or single-owner use (not locked). The jitter
// source is seeded per instance, and tests can seed it to get the same waits every run. It is made at
// the first spaced wait: one spacing per download of thousands that mostly never fail costs nothing.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>

namespace platform {

class RetrySpacing final {
public:
    struct Settings {
        int immediateRetries = 1;      // failures retried without a wait before the spacing starts
        double firstSeconds = 0.5;     // the first spaced wait
        double maxSeconds = 30.0;      // the wait never grows beyond this
        double jitter = 0.25;          // each wait is drawn from [wait * (1 - jitter), wait]
    };

    RetrySpacing() : RetrySpacing(Settings{}) {}
    // No seed: one drawn from the system's entropy when the first spaced wait needs it.
    explicit RetrySpacing(Settings settings, std::optional<std::uint32_t> seed = std::nullopt)
        : settings(settings), seed(seed) {}

    // Counts one failure and returns how long to wait before the next attempt, in seconds.
    double NextDelaySeconds() {
        ++failures;
        if (failures <= settings.immediateRetries) return 0.0;
        const int spaced = failures - settings.immediateRetries - 1;  // 0 for the first spaced wait
        double wait = settings.firstSeconds;
        for (int i = 0; i < spaced && wait < settings.maxSeconds; ++i) wait *= 2.0;
        wait = std::min(wait, settings.maxSeconds);
        const double low = wait * (1.0 - std::clamp(settings.jitter, 0.0, 1.0));
        if (low >= wait) return wait;
        if (!generator) generator.emplace(seed ? *seed : std::random_device{}());
        return std::uniform_real_distribution<double>(low, wait)(*generator);
    }
    // The wait that the next failure could give at most (for logs and tests), without counting one.
    double CeilingSeconds() const {
        if (failures + 1 <= settings.immediateRetries) return 0.0;
        double wait = settings.firstSeconds;
        for (int i = 0; i < failures - settings.immediateRetries && wait < settings.maxSeconds; ++i) wait *= 2.0;
        return std::min(wait, settings.maxSeconds);
    }
    // A success: the next failure is retried at once again.
    void Reset() { failures = 0; }
    int Failures() const { return failures; }
    const Settings& GetSettings() const { return settings; }

private:
    Settings settings;
    std::optional<std::uint32_t> seed;
    std::optional<std::mt19937> generator;
    int failures = 0;
};

}  // namespace platform
