#include "platform/interpreter/BindingRegistry.h"

#include <charconv>
#include <cstdint>

namespace platform::interp {

namespace {
constexpr char kTokenMark = '\x01';

// A property and its setter share one entry (same kind, same path).
std::string KindKey(SurfaceEntry::Kind kind) { return std::to_string(static_cast<int>(kind)) + ":"; }
}  // namespace

namespace detail {
std::string NativeTypeToken(const void* tag) {
    char digits[2 * sizeof(std::uintptr_t) + 1] = {};
    auto end = std::to_chars(digits, digits + sizeof(digits) - 1, reinterpret_cast<std::uintptr_t>(tag), 16).ptr;
    return std::string(1, kTokenMark) + std::string(digits, end) + kTokenMark;
}
}  // namespace detail

void BindingRegistry::Add(SurfaceEntry entry) {
    entry.area = currentArea;
    const std::string key = KindKey(entry.kind) + entry.Path();
    if (auto it = byPath.find(key); it != byPath.end()) {
        SurfaceEntry& known = entries[it->second];
        if (entry.kind == SurfaceEntry::Kind::Property || entry.kind == SurfaceEntry::Kind::StaticProperty) {
            known.writable = known.writable || entry.writable;
            // A write-only property's getter gives nil ("any"): its setter's type says more.
            if (known.result.empty() || (entry.writable && known.result == "any")) known.result = entry.result;
        } else {
            known = std::move(entry);  // registered again: the last registration is what the module sees
        }
        return;
    }
    byPath.emplace(key, entries.size());
    entries.push_back(std::move(entry));
}

std::string BindingRegistry::Resolve(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kTokenMark) {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(kTokenMark, i + 1);
        if (end == std::string::npos) break;
        std::uintptr_t value = 0;
        std::from_chars(text.data() + i + 1, text.data() + end, value, 16);
        auto it = typeNames.find(reinterpret_cast<const void*>(value));
        out += it == typeNames.end() ? "userdata" : it->second;
        i = end;
    }
    return out;
}

std::vector<SurfaceEntry> BindingRegistry::Entries() const {
    std::vector<SurfaceEntry> out = entries;
    for (auto& e : out) {
        for (auto& p : e.parameters) p = Resolve(p);
        e.result = Resolve(e.result);
    }
    return out;
}

}  // namespace platform::interp
