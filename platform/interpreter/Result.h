#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform::interp {

// What went wrong in the interpreter: the message as the interpreter raised it and, when the failure
// happened inside module code, the interpreter's stack trace at that point (empty otherwise).
struct Error {
    std::string message;
    std::string stackTrace;
};

// A value or an Error. The member names follow std::expected so the type can be swapped for it later.
// NOTE: value() on an error (or error() on a value) is a programmer error; it throws std::bad_variant_access.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Result(Error failure) : state(std::in_place_index<1>, std::move(failure)) {}

    bool has_value() const { return state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(state); }
    const T& value() const& { return std::get<0>(state); }
    T&& value() && { return std::get<0>(std::move(state)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(state); }

private:
    std::variant<T, Error> state;
};

// Success or an Error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error failure) : failure(std::move(failure)), failed(true) {}

    bool has_value() const { return !failed; }
    explicit operator bool() const { return has_value(); }
    const Error& error() const { return failure; }

private:
    Error failure;
    bool failed = false;
};

using Status = Result<void>;

}  // namespace platform::interp
