#include "shell/update/NameList.h"

#include <functional>
#include <stdexcept>

namespace Redizad {

NameList::NameList(std::initializer_list<std::string_view> texts) {
    for (const auto t : texts) push_back(t);
}

NameList::NameList(const NameList& other) : data(other.data) {
    if (data) data->shared.store(true, std::memory_order_relaxed);
}

NameList& NameList::operator=(const NameList& other) {
    if (this != &other) {
        data = other.data;
        if (data) data->shared.store(true, std::memory_order_relaxed);
    }
    return *this;
}

NameList::Storage& NameList::Own() {
    if (!data || data->shared.load(std::memory_order_relaxed)) {
        auto own = std::make_shared<Storage>();
        if (data) {
            own->text = data->text;
            own->ends = data->ends;
        }
        data = std::move(own);
    }
    return *data;
}

void NameList::push_back(std::string_view t) {
    auto& own = Own();
    if (t.size() > kMaxBytes - own.text.size()) throw std::length_error("NameList: more than 4 GiB of texts");
    own.text.append(t);
    own.ends.push_back(static_cast<std::uint32_t>(own.text.size()));
}

void NameList::reserve(std::size_t texts, std::size_t bytes) {
    auto& own = Own();
    own.ends.reserve(texts);
    own.text.reserve(bytes);
}

void NameList::clear() { data.reset(); }

bool NameList::operator==(const NameList& other) const {
    if (size() != other.size()) return false;
    return empty() || data == other.data || (data->text == other.data->text && data->ends == other.data->ends);
}

std::vector<std::string> NameList::ToVector() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (const auto t : *this) out.emplace_back(t);
    return out;
}

NameSet::NameSet(std::initializer_list<std::string_view> list) {
    for (const auto name : list) insert(name);
}

std::size_t NameSet::Slot(std::string_view name) const {
    if (slots.empty()) return kNone;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t s = std::hash<std::string_view>{}(name) & mask;; s = (s + 1) & mask) {
        if (slots[s] == 0) return kNone;
        if (names[slots[s] - 1] == name) return s;
    }
}

std::size_t NameSet::IndexOf(std::string_view name) const {
    const std::size_t s = Slot(name);
    return s == kNone ? size() : slots[s] - 1;
}

void NameSet::Grow() {
    std::vector<std::uint32_t> grown(slots.empty() ? 16 : slots.size() * 2, 0);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::size_t s = std::hash<std::string_view>{}(names[i]) & mask;
        while (grown[s] != 0) s = (s + 1) & mask;
        grown[s] = static_cast<std::uint32_t>(i + 1);
    }
    slots = std::move(grown);
}

bool NameSet::insert(std::string_view name) {
    if (Slot(name) != kNone) return false;
    // At most half full, so a probe ends soon.
    if ((names.size() + 1) * 2 > slots.size()) Grow();
    const std::size_t mask = slots.size() - 1;
    std::size_t s = std::hash<std::string_view>{}(name) & mask;
    while (slots[s] != 0) s = (s + 1) & mask;
    names.push_back(name);
    slots[s] = static_cast<std::uint32_t>(names.size());
    return true;
}

void NameSet::clear() {
    names.clear();
    slots = std::vector<std::uint32_t>();
}

}  // namespace Redizad
