#pragma once
// Wraps a handler handed to an outside SDK (an event, the continuation of an asynchronous request) so
// that an exception thrown inside it is caught and logged with the handler's name. An SDK calls its
// handlers from its own machinery; an exception leaking there would end the frame, not one request.
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/engine/Log.h"

namespace Redizad {

template <class Handler>
auto SafeCallback(const char* name, Handler handler) {
    return [name, handler = std::move(handler)](auto&&... args) {
        using Result = decltype(handler(std::forward<decltype(args)>(args)...));
        try {
            return handler(std::forward<decltype(args)>(args)...);
        } catch (const std::exception& e) {
            platform::Log::Error(std::string(name) + " failed: " + e.what());
        } catch (...) {
            platform::Log::Error(std::string(name) + " failed");
        }
        if constexpr (!std::is_void_v<Result>) return Result{};
    };
}

}  // namespace Redizad
