/*
 * Queues injected events and turns them into per-frame input state. The Inject methods only append
 * to one pending list; BeginFrame resets the one-frame flags, replays the list in arrival order
 * and empties it. Queries therefore give the same answers throughout a frame, whenever events
 * arrive.
 */
#include "platform/engine/Input.h"

#include <algorithm>

namespace platform {

void Input::InjectKeyDown(Key key) {
    Pending p{Pending::Kind::Key};
    p.key = key;
    pending.push_back(p);
}

void Input::InjectKeyUp(Key key) {
    Pending p{Pending::Kind::Key};
    p.key = key;
    p.up = true;
    pending.push_back(p);
}

void Input::InjectMouseMove(Vec2 position) {
    Pending p{Pending::Kind::Move};
    p.position = position;
    pending.push_back(p);
}

void Input::InjectMouseButton(int button, bool down) {
    Pending p{Pending::Kind::Button};
    p.button = button;
    p.down = down;
    pending.push_back(p);
}

void Input::InjectWheel(float delta) {
    Pending p{Pending::Kind::Wheel};
    p.wheel = delta;
    pending.push_back(p);
}

void Input::InjectTouch(Touch touch) {
    Pending p{Pending::Kind::Touch};
    p.touch = touch;
    pending.push_back(p);
}

namespace {
bool Holds(const std::vector<Key>& keys, Key key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }
}  // namespace

bool Input::GetKeyDown(Key key) const { return Holds(keysDown, key); }
bool Input::GetKeyUp(Key key) const { return Holds(keysUp, key); }
bool Input::GetKey(Key key) const { return Holds(keysHeld, key); }

void Input::BeginFrame() {
    keysDown.clear();
    keysUp.clear();
    wheel = 0;
    const Vec2 lastPosition = mousePosition;
    for (int i = 0; i < 3; ++i) pressed[i] = released[i] = false;
    // Touches that ended last frame are gone; the others become stationary unless moved again.
    std::erase_if(touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    // Without a new event a finger stays in the list as Stationary; an ended one was kept for one
    // frame so that its last phase could be read.
    for (auto& t : touches) t.phase = TouchPhase::Stationary;
    for (const auto& p : pending) {
        switch (p.kind) {
            case Pending::Kind::Key:
                if (!p.up) {
                    keysDown.push_back(p.key);
                    // keysHeld keeps one entry per key even when downs repeat. A down and an up in
                    // the same frame set both one-frame flags and leave the key not held.
                    if (!Holds(keysHeld, p.key)) keysHeld.push_back(p.key);
                } else if (Holds(keysHeld, p.key)) {
                    keysUp.push_back(p.key);
                    std::erase(keysHeld, p.key);
                }
                break;
            case Pending::Kind::Move: mousePosition = p.position; break;
            case Pending::Kind::Button:
                if (p.button < 0 || p.button >= 3) break;
                // Flags are set only on a change of state, so a repeated down is no new press. The
                // range check above protects the three-element arrays.
                if (p.down && !buttons[p.button]) pressed[p.button] = true;
                if (!p.down && buttons[p.button]) released[p.button] = true;
                buttons[p.button] = p.down;
                break;
            case Pending::Kind::Wheel: wheel += p.wheel; break;
            case Pending::Kind::Touch: {
                auto it = std::find_if(touches.begin(), touches.end(),
                                       [&](const Touch& t) { return t.fingerId == p.touch.fingerId; });
                // One entry per finger: a later event in the same frame replaces the earlier one,
                // phase included.
                if (it == touches.end()) touches.push_back(p.touch);
                else *it = p.touch;
                break;
            }
        }
    }
    pending.clear();
    // The net movement over all queued moves: from x 10 to 15 and back to 12 gives 2.
    mouseDelta = mousePosition - lastPosition;
}

}  // namespace platform
