#pragma once
// Base of a component type T of which the shell wants one instance per process. The first T to wake is
// the instance: its object is renamed "<full type name> (Singleton)" and survives scene changes; later
// ones stay where they are, unregistered. Instance() finds or creates the instance on demand.
// T provides `static constexpr const char* kFullTypeName` (namespace included, dot-separated).
// Derived types that override OnWake() call ComponentSingleton<T>::OnWake() first.
#include <mutex>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace Redizad {

template <class T>
class ComponentSingleton : public platform::Component {
public:
    void OnWake() override {
        if (!m_instance.IsGone()) return;
        m_instance = static_cast<T*>(this);
        Owner().SetName(SingletonName());
        Owner().MarkSurviveSceneChange();
    }

    // The registered instance; else the first T found in the scene; else a new one on a new object.
    // Serialised by m_lock; scene access itself belongs to the main thread.
    static T* Instance() {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_instance.IsGone()) {
            m_instance = nullptr;
            for (platform::SceneObject* root : platform::Engine::Get().Roots()) {
                if (T* found = root->GetComponentInChildren<T>()) {
                    m_instance = found;
                    break;
                }
            }
        }
        if (m_instance.IsGone()) {
            platform::SceneObject* object = platform::Engine::Get().CreateObject(SingletonName());
            T* created = object->AddComponent<T>();
            m_instance = created;
            object->SetName(SingletonName());
            object->MarkSurviveSceneChange();
        }
        return m_instance.Get();
    }

protected:
    static std::string SingletonName() { return std::string(T::kFullTypeName) + " (Singleton)"; }

    static inline platform::Handle<T> m_instance;
    static inline std::recursive_mutex m_lock;
};

}  // namespace Redizad
