#pragma once
// Base of a plain type T with one instance per process, created with T's parameterless constructor on
// first use and kept to the end. NOTE: not locked; use it from the main thread.
#include <memory>

namespace Redizad {

template <class T>
class PlainSingleton {
public:
    static T& Instance() {
        if (!_instance) _instance = std::make_unique<T>();
        return *_instance;
    }

protected:
    static inline std::unique_ptr<T> _instance;
};

}  // namespace Redizad
