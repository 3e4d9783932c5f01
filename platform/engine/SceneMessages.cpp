/*
 * Queues messages for named scene objects and hands them over when Deliver runs. One mutex guards
 * the queue and the drop counter, so Post may be called from several threads; Deliver takes the
 * whole queue and sends each message to its target in posting order. A full queue refuses new
 * messages until Deliver or Clear empties it.
 */
#include "platform/engine/SceneMessages.h"

#include <deque>
#include <mutex>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {

namespace {
struct Message {
    std::string objectName;
    std::string method;
    std::string text;
};
std::mutex queueMutex;
std::deque<Message> queue;
std::size_t droppedInRun = 0;
}  // namespace

bool SceneMessages::Post(std::string objectName, std::string method, std::string text) {
    std::size_t dropped = 0;
    {
        std::lock_guard lock(queueMutex);
        if (queue.size() >= kMaxPending) {
            dropped = ++droppedInRun;
        } else {
            queue.push_back({std::move(objectName), std::move(method), std::move(text)});
            return true;
        }
    }
    // Only the first drop of a run is logged here; Deliver reports the total if there were more,
    // so 5 drops make two warnings.
    if (dropped == 1) {
        Log::Warning("SendMessage: " + std::to_string(kMaxPending) + " messages wait already; dropping the rest");
    }
    return false;
}

std::size_t SceneMessages::Pending() {
    std::lock_guard lock(queueMutex);
    return queue.size();
}

void SceneMessages::Clear() {
    std::lock_guard lock(queueMutex);
    queue.clear();
    droppedInRun = 0;
}

void SceneMessages::Deliver(Engine* engine) {
    std::deque<Message> batch;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(queueMutex);
        // Receivers run after the lock is released: one that calls Post would otherwise deadlock.
        // Its message waits for the next Deliver.
        batch.swap(queue);
        dropped = droppedInRun;
        droppedInRun = 0;
    }
    if (dropped > 1) Log::Warning("SendMessage: " + std::to_string(dropped) + " messages dropped in all");
    for (const auto& m : batch) {
        SceneObject* target = engine ? engine->Find(m.objectName) : nullptr;
        if (!target) {
            Log::Warning("SendMessage: object " + m.objectName + " not found!");
            continue;
        }
        if (target->SendMessage(m.method, m.text) == 0) {
            Log::Warning("SendMessage: " + m.objectName + " has no receiver for " + m.method + "!");
        }
    }
}

}  // namespace platform
