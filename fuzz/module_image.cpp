// The module image and its symbol file. The first byte chooses what the rest is: an image loaded into a
// fresh domain; an image and its symbols (u32 little-endian image length, image, symbols); or an image or
// symbol file whose digests the harness fixes, so the container readers behind the digest check are reached (those are parsed only:
// the chunks of a file with a correct digest are trusted code, and Lua does not verify bytecode).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/interpreter/Domain.h"
#include "platform/interpreter/ModuleCompiler.h"
#include "platform/interpreter/detail/ModuleImage.h"

namespace {

namespace interp = platform::interp;

const interp::CompiledModule& SampleModule() {
    static const interp::CompiledModule module = [] {
        auto compiled = interp::CompileModule({
            {"Hotfix/AppEnterPoint.lua", "Hotfix = Hotfix or {}\nHotfix.AppEnterPoint = {}\n"
                                         "function Hotfix.AppEnterPoint.Run(host, text) return #text end\n"},
            {"Hotfix/SDKCalls.lua", "Hotfix.SDKCalls = {}\nfunction Hotfix.SDKCalls.OnReceiveMessage(m) end\n"},
        });
        if (!compiled) std::abort();
        return *compiled;
    }();
    return module;
}

// The bytes followed by their SHA-256, the trailer both files carry.
std::vector<std::uint8_t> Sealed(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    const auto digest = interp::detail::Sha256(bytes);
    out.insert(out.end(), digest.begin(), digest.end());
    return out;
}

void Load(std::span<const std::uint8_t> image, std::span<const std::uint8_t> symbols) {
    interp::Domain domain;
    domain.onPrint = [](std::string_view) {};
    if (!domain.LoadModule(image, symbols)) return;
    if (auto run = domain.FindStaticMethod("Hotfix.AppEnterPoint", "Run", 2)) (void)domain.Call(*run, 0, "{}");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: Load(rest, {}); break;
        case 1: {
            if (rest.size() < 4) break;
            const std::size_t imageLength = rest[0] | rest[1] << 8 | rest[2] << 16 | std::size_t{rest[3]} << 24;
            const auto files = rest.subspan(4);
            const auto split = std::min(imageLength, files.size());
            Load(files.first(split), files.subspan(split));
            break;
        }
        case 2: {
            const auto image = Sealed(rest);
            (void)interp::detail::ParseImage(image);
            break;
        }
        default: {
            // The symbols of the sample image: its digest in place, then the fuzzed chunk table.
            std::vector<std::uint8_t> symbols(rest.begin(), rest.end());
            if (symbols.size() >= 40) {
                const auto digest = interp::detail::Sha256(SampleModule().image);
                std::copy(digest.begin(), digest.end(), symbols.begin() + 8);
            }
            const auto sealed = Sealed(symbols);
            if (const auto parsed = interp::detail::ParseSymbols(sealed)) {
                // Only names are compared with the image here; the code is trusted once both digests hold.
                (void)parsed->chunks.size();
            }
            break;
        }
    }
    return 0;
}
