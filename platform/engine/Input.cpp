#include "platform/engine/Input.h"

#include <algorithm>

namespace platform {

void Input::InjectKeyDown(Key key) {
    Pending p{Pending::Kind::Key};
    p.key = key;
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

bool Input::GetKeyDown(Key key) const { return std::find(keysDown.begin(), keysDown.end(), key) != keysDown.end(); }

void Input::BeginFrame() {
    keysDown.clear();
    wheel = 0;
    for (int i = 0; i < 3; ++i) pressed[i] = released[i] = false;
    // Touches that ended last frame are gone; the others become stationary unless moved again.
    std::erase_if(touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : touches) t.phase = TouchPhase::Stationary;
    for (const auto& p : pending) {
        switch (p.kind) {
            case Pending::Kind::Key: keysDown.push_back(p.key); break;
            case Pending::Kind::Move: mousePosition = p.position; break;
            case Pending::Kind::Button:
                if (p.button < 0 || p.button >= 3) break;
                if (p.down && !buttons[p.button]) pressed[p.button] = true;
                if (!p.down && buttons[p.button]) released[p.button] = true;
                buttons[p.button] = p.down;
                break;
            case Pending::Kind::Wheel: wheel += p.wheel; break;
            case Pending::Kind::Touch: {
                auto it = std::find_if(touches.begin(), touches.end(),
                                       [&](const Touch& t) { return t.fingerId == p.touch.fingerId; });
                if (it == touches.end()) touches.push_back(p.touch);
                else *it = p.touch;
                break;
            }
        }
    }
    pending.clear();
}

}  // namespace platform
