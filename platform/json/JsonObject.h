#pragma once
// The object type of platform::Json: members kept in insertion order (like nlohmann::ordered_map), found
// by a hash index instead of a linear search, so a lookup costs the same at 10 members or 100,000.
//
// Members live in a vector, in the order they were added; an object of more than kIndexFrom members also
// keeps an index from key to position, maintained on every change (never built by a lookup, so reading
// one object from several threads at once is as safe as reading a vector). Smaller objects are searched
// directly: at most kIndexFrom comparisons. Adding is amortised O(1); erasing is linear, as erasing from
// the middle of a vector is. Equality and ordering compare members in order, as for ordered_map.
#include <nlohmann/detail/meta/type_traits.hpp>

#include <compare>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class JsonObject {
public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<const Key, T>;
    using Container = std::vector<value_type, Allocator>;
    using allocator_type = Allocator;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using reference = value_type&;
    using const_reference = const value_type&;
    using key_compare = std::equal_to<>;

private:
    // Keys that nlohmann may look members up by (text types comparable with Key).
    template <class KeyType>
    using UsableKey =
        std::enable_if_t<nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value, int>;

public:
    // Objects up to this size are searched member by member.
    static constexpr size_type kIndexFrom = 16;

    JsonObject() = default;
    explicit JsonObject(const Allocator& alloc) : items(alloc) {}
    template <class It>
    JsonObject(It first, It last, const Allocator& alloc = Allocator()) : items(alloc) {
        insert(first, last);
    }
    JsonObject(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : items(alloc) {
        insert(init.begin(), init.end());
    }

    iterator begin() noexcept { return items.begin(); }
    const_iterator begin() const noexcept { return items.begin(); }
    const_iterator cbegin() const noexcept { return items.cbegin(); }
    iterator end() noexcept { return items.end(); }
    const_iterator end() const noexcept { return items.end(); }
    const_iterator cend() const noexcept { return items.cend(); }

    bool empty() const noexcept { return items.empty(); }
    size_type size() const noexcept { return items.size(); }
    size_type max_size() const noexcept { return items.max_size(); }
    // NOTE: nlohmann takes an object type with capacity() to be vector-like (adding a member may move
    // the others), which this one is.
    size_type capacity() const noexcept { return items.capacity(); }

    void clear() noexcept {
        items.clear();
        index.clear();
    }
    void swap(JsonObject& other) noexcept {
        items.swap(other.items);
        index.swap(other.index);
    }

    // Adds a member at the end unless the key is there; either way the member of that key.
    std::pair<iterator, bool> emplace(const key_type& key, T&& t) { return EmplaceKey(key, std::move(t)); }
    template <class KeyType, UsableKey<KeyType> = 0>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
        return EmplaceKey(std::forward<KeyType>(key), std::move(t));
    }
    std::pair<iterator, bool> insert(value_type&& value) { return EmplaceKey(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value) {
        if (const auto at = Position(value.first); at != kNone) return {begin() + Offset(at), false};
        items.push_back(value);
        Indexed();
        return {std::prev(end()), true};
    }
    template <class InputIt,
              std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<InputIt>::iterator_category,
                                                     std::input_iterator_tag>,
                               int> = 0>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it) insert(*it);
    }

    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class KeyType, UsableKey<KeyType> = 0>
    T& operator[](KeyType&& key) {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    const T& operator[](const key_type& key) const { return at(key); }
    template <class KeyType, UsableKey<KeyType> = 0>
    const T& operator[](KeyType&& key) const {
        return at(std::forward<KeyType>(key));
    }

    T& at(const key_type& key) { return AtKey(key); }
    template <class KeyType, UsableKey<KeyType> = 0>
    T& at(KeyType&& key) {
        return AtKey(key);
    }
    const T& at(const key_type& key) const { return const_cast<JsonObject*>(this)->AtKey(key); }
    template <class KeyType, UsableKey<KeyType> = 0>
    const T& at(KeyType&& key) const {
        return const_cast<JsonObject*>(this)->AtKey(key);
    }

    iterator find(const key_type& key) { return FindKey(key); }
    template <class KeyType, UsableKey<KeyType> = 0>
    iterator find(KeyType&& key) {
        return FindKey(key);
    }
    const_iterator find(const key_type& key) const { return const_cast<JsonObject*>(this)->FindKey(key); }
    template <class KeyType, UsableKey<KeyType> = 0>
    const_iterator find(KeyType&& key) const {
        return const_cast<JsonObject*>(this)->FindKey(key);
    }

    size_type count(const key_type& key) const { return Position(key) != kNone ? 1 : 0; }
    template <class KeyType, UsableKey<KeyType> = 0>
    size_type count(KeyType&& key) const {
        return Position(key) != kNone ? 1 : 0;
    }

    size_type erase(const key_type& key) { return EraseKey(key); }
    template <class KeyType, UsableKey<KeyType> = 0>
    size_type erase(KeyType&& key) {
        return EraseKey(key);
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last) {
        if (first == last) return first;
        const auto removed = std::distance(first, last);
        const auto offset = std::distance(items.begin(), first);
        // Keys are const: the members after the gap are re-made in place, one step down.
        for (auto it = first; std::next(it, removed) != items.end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, removed))};
        }
        items.resize(items.size() - static_cast<size_type>(removed));
        Reindex();
        return items.begin() + offset;
    }

    friend bool operator==(const JsonObject& a, const JsonObject& b) { return a.items == b.items; }
    friend auto operator<=>(const JsonObject& a, const JsonObject& b) { return a.items <=> b.items; }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    using Index = std::unordered_map<
        Key, size_type, KeyHash, std::equal_to<>,
        typename std::allocator_traits<Allocator>::template rebind_alloc<std::pair<const Key, size_type>>>;
    static constexpr size_type kNone = static_cast<size_type>(-1);

    static difference_type Offset(size_type at) { return static_cast<difference_type>(at); }

    template <class KeyType>
    size_type Position(const KeyType& key) const {
        if (!index.empty()) {
            const auto it = index.find(std::string_view(key));
            return it == index.end() ? kNone : it->second;
        }
        for (size_type i = 0; i < items.size(); ++i) {
            if (key_compare{}(items[i].first, key)) return i;
        }
        return kNone;
    }

    template <class KeyType>
    std::pair<iterator, bool> EmplaceKey(KeyType&& key, T&& t) {
        if (const auto at = Position(key); at != kNone) return {begin() + Offset(at), false};
        items.emplace_back(std::forward<KeyType>(key), std::move(t));
        Indexed();
        return {std::prev(end()), true};
    }

    // Indexes the member just added (or the whole object, once it grows past kIndexFrom).
    // NOTE: an empty index always means "search member by member", which is never wrong, so a failed
    // allocation here leaves the index empty rather than partial.
    void Indexed() noexcept {
        if (items.size() <= kIndexFrom) return;
        if (index.empty()) {
            Reindex();
            return;
        }
        try {
            index.emplace(items.back().first, items.size() - 1);
        } catch (...) {
            index.clear();
        }
    }

    void Reindex() noexcept {
        index.clear();
        if (items.size() <= kIndexFrom) return;
        try {
            Index fresh;
            fresh.reserve(items.size());
            for (size_type i = 0; i < items.size(); ++i) fresh.emplace(items[i].first, i);
            index.swap(fresh);
        } catch (...) {
            index.clear();
        }
    }

    template <class KeyType>
    iterator FindKey(const KeyType& key) {
        const auto at = Position(key);
        return at == kNone ? end() : begin() + Offset(at);
    }

    template <class KeyType>
    T& AtKey(const KeyType& key) {
        const auto at = Position(key);
        if (at == kNone) throw std::out_of_range("key not found");
        return items[at].second;
    }

    template <class KeyType>
    size_type EraseKey(const KeyType& key) {
        const auto at = Position(key);
        if (at == kNone) return 0;
        erase(begin() + Offset(at));
        return 1;
    }

    Container items;
    Index index;
};

}  // namespace platform
