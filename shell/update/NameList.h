#pragma once
// Many short texts (list lines, file names) kept in one buffer. A std::string each costs a heap block
// and 32 bytes more per text: at some hundred thousand listed files that was most of the update's
// memory. NameList keeps texts in order (duplicates too); its copies share one buffer until one of
// them changes, so handing a list to a worker or keeping it twice costs nothing. NameSet keeps each
// text once, with lookups in constant time, and lists them in the order they were first inserted.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Redizad {

class NameList {
public:
    // The texts of one list may hold at most this many bytes in all (a list body is bounded far below).
    static constexpr std::size_t kMaxBytes = 0xFFFFFFFFu;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;
        const_iterator() = default;
        const_iterator(const NameList* list, std::size_t i) : list(list), i(i) {}
        std::string_view operator*() const { return (*list)[i]; }
        const_iterator& operator++() {
            ++i;
            return *this;
        }
        const_iterator operator++(int) {
            auto before = *this;
            ++i;
            return before;
        }
        bool operator==(const const_iterator& other) const { return i == other.i; }

    private:
        const NameList* list = nullptr;
        std::size_t i = 0;
    };

    NameList() = default;
    NameList(std::initializer_list<std::string_view> texts);
    NameList(const NameList& other);
    NameList& operator=(const NameList& other);
    NameList(NameList&&) noexcept = default;
    NameList& operator=(NameList&&) noexcept = default;

    // Throws std::length_error past kMaxBytes.
    void push_back(std::string_view text);
    void reserve(std::size_t texts, std::size_t bytes);
    void clear();
    std::size_t size() const { return data ? data->ends.size() : 0; }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t i) const {
        const auto& ends = data->ends;
        const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(data->text).substr(begin, ends[i] - begin);
    }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    std::vector<std::string> ToVector() const;
    bool operator==(const NameList& other) const;

private:
    struct Storage {
        std::string text;
        std::vector<std::uint32_t> ends;  // where each text ends in `text`
        // Set once a copy of the list was made: from then on the storage is never changed (a change
        // copies it first), so copies on other threads may read it without a lock.
        std::atomic<bool> shared{false};
    };
    // The storage this list alone may change, made or copied first.
    Storage& Own();

    std::shared_ptr<Storage> data;  // shared by the copies of a list
};

class NameSet {
public:
    NameSet() = default;
    NameSet(std::initializer_list<std::string_view> names);

    // False when the name was there already.
    bool insert(std::string_view name);
    std::size_t count(std::string_view name) const { return Slot(name) != kNone ? 1 : 0; }
    bool contains(std::string_view name) const { return count(name) != 0; }
    // The position of `name` in the insertion order; size() when absent.
    std::size_t IndexOf(std::string_view name) const;
    std::size_t size() const { return names.size(); }
    bool empty() const { return names.empty(); }
    void clear();
    NameList::const_iterator begin() const { return names.begin(); }
    NameList::const_iterator end() const { return names.end(); }
    const NameList& Names() const { return names; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The slot that holds `name`, kNone when it is absent.
    std::size_t Slot(std::string_view name) const;
    void Grow();

    NameList names;
    std::vector<std::uint32_t> slots;  // open addressing: 1 + the name's index, 0 for a free slot
};

}  // namespace Redizad
