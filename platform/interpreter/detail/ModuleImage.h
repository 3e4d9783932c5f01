#pragma once

// The byte layout of module images and symbol files (see docs/interpreter.md). Internal to the
// interpreter: the compiler writes these, the domain reads them.

#include "platform/interpreter/Result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::interp::detail {

using Digest = std::array<std::uint8_t, 32>;  // SHA-256

struct ImageChunk {
    std::string name;
    std::vector<std::uint8_t> code;  // a precompiled Lua chunk
};

struct ParsedImage {
    std::vector<ImageChunk> chunks;
};

struct ParsedSymbols {
    Digest imageDigest{};
    std::vector<ImageChunk> chunks;
};

Digest Sha256(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> WriteImage(const std::vector<ImageChunk>& chunks);
std::vector<std::uint8_t> WriteSymbols(const Digest& imageDigest, const std::vector<ImageChunk>& chunks);

// Both refuse anything that is not exactly a well-formed file of their kind whose trailing digest
// matches its content, so a truncated or damaged download never reaches the Lua loader.
Result<ParsedImage> ParseImage(std::span<const std::uint8_t> bytes);
Result<ParsedSymbols> ParseSymbols(std::span<const std::uint8_t> bytes);

}  // namespace platform::interp::detail
