#pragma once
// The most recent lines of the engine log, kept for the in-game log viewer: at most `capacity` lines,
// each cut to kMaxLineBytes. A log text with line breaks becomes one line per piece, all of its level.
// Written from any thread (the log's sinks run on the writer's thread); read from the main thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/engine/Log.h"

namespace Redizad {

class LogRing final {
public:
    static constexpr std::size_t kDefaultCapacity = 1000;
    // Longer lines are cut at a character boundary and end in "…".
    static constexpr std::size_t kMaxLineBytes = 512;

    explicit LogRing(std::size_t capacity = kDefaultCapacity) : capacity(capacity == 0 ? 1 : capacity) {}

    // Adds a log text; the oldest lines go once the ring is full.
    void Add(platform::LogLevel level, std::string_view text);
    void Clear();

    std::size_t Size() const;
    // Lines added since the ring was made (cleared ones included): tells a reader how far it moved.
    std::uint64_t Added() const;
    // Up to `count` lines, oldest first, ending `skipNewest` lines before the newest one.
    std::vector<platform::LogLine> Tail(std::size_t skipNewest, std::size_t count) const;

private:
    const std::size_t capacity;
    mutable std::mutex mutex;
    std::deque<platform::LogLine> lines;  // guarded by mutex
    std::uint64_t added = 0;              // guarded by mutex
};

}  // namespace Redizad
