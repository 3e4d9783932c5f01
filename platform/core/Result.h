#pragma once
// A value or an error, returned by platform operations that may fail. Member names follow std::expected,
// so the type can be swapped for it later. Failures are values, never
// exceptions across a seam: check `has_value()` (or `if (result)`) before reading `value()`.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace platform {

// The plain error of most seams: a one-line message naming the subsystem and what failed.
struct Error {
    std::string message;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { assert(has_value()); return std::get<0>(state); }
    const T& value() const& { assert(has_value()); return std::get<0>(state); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { assert(!has_value()); return std::get<1>(state); }

    // The value, or `fallback` on failure (for callers that only care whether it worked).
    template <class U>
    T value_or(U&& fallback) const& { return has_value() ? value() : static_cast<T>(std::forward<U>(fallback)); }
    template <class U>
    T value_or(U&& fallback) && {
        return has_value() ? std::move(value()) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> state;
};

// Success without a value, or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : failure(std::move(error)), failed(true) {}

    bool has_value() const { return !failed; }
    explicit operator bool() const { return has_value(); }
    const E& error() const { assert(failed); return failure; }

private:
    E failure{};
    bool failed = false;
};

template <class E = Error>
using Status = Result<void, E>;

}  // namespace platform
