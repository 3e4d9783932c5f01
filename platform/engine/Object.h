#pragma once
// Base of everything the scene owns (scene objects and components), and the handle that the rest of the
// shell keeps instead of a pointer: a Handle knows when its target is gone and then yields nullptr.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

namespace detail {
// The live count of one ObjectBudget (ObjectBudget.h), shared with the objects charged to it.
struct BudgetCount {
    std::size_t live = 0;
};
}  // namespace detail

class Object {
public:
    Object() : lifeToken(std::make_shared<Object*>(this)) {}
    virtual ~Object() {
        if (charge) --charge->live;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint64_t InstanceId() const { return instanceId; }
    // True from Destroy() until the end-of-frame sweep deletes the object.
    bool IsDestroyed() const { return destroyed; }

private:
    template <class T> friend class Handle;
    friend class Engine;
    friend class ObjectBudget;
    friend class SceneObject;
    friend class Component;
    std::shared_ptr<Object*> lifeToken;
    std::uint64_t instanceId = NextId();
    bool destroyed = false;
    std::shared_ptr<detail::BudgetCount> charge;  // the budget this object counts against, if any
    static std::uint64_t NextId() {
        static std::uint64_t next = 0;
        return ++next;
    }
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(T* target) {  // NOLINT: implicit, a handle stands in for a pointer
        if (target) token = static_cast<Object*>(target)->lifeToken;
    }
    // nullptr once the target is deleted.
    T* Get() const {
        auto alive = token.lock();
        return alive ? static_cast<T*>(*alive) : nullptr;
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // True when the target is gone or marked for destruction.
    bool IsGone() const {
        T* t = Get();
        return t == nullptr || static_cast<const Object*>(t)->IsDestroyed();
    }
    friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }

private:
    std::weak_ptr<Object*> token;
};

}  // namespace platform
