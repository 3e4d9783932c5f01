#pragma once
// Messages from outside the frame loop to a named method of the components of a named scene object:
// how the app's Java side (or any other thread) reaches the scene. Posting is safe from any thread;
// the engine delivers the queue on the main thread once every frame, in posting order.
#include <cstddef>
#include <string>

namespace platform {

class Engine;

class SceneMessages final {
public:
    // Messages waiting beyond this are dropped (a sender flooding a frame that never comes), with one
    // warning per run of drops.
    static constexpr std::size_t kMaxPending = 10000;

    // False when the queue is full and the message was dropped.
    static bool Post(std::string objectName, std::string method, std::string text);
    // Delivers what is queued (main thread). A message for an object that is not in the scene, or that
    // no component receives, is logged and dropped.
    static void Deliver(Engine* engine);
    static std::size_t Pending();
    // Drops what is queued (a new process start in tests).
    static void Clear();
};

}  // namespace platform
