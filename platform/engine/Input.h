#pragma once
// Input as the frame loop sees it: key presses, touches, the mouse and the wheel. The desktop window and
// tests inject events; they become visible at the next frame and "pressed this frame" flags last one
// frame.
#include <vector>

#include "platform/engine/Math.h"

namespace platform {

enum class Key { Back, Enter, Space, UpArrow, DownArrow, RightArrow, LeftArrow };

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;
    TouchPhase phase = TouchPhase::Began;
};

class Input final {
public:
    // Injection (window, tests): applied at the start of the next frame.
    // A key goes down (pressed this frame, then held) or up (released this frame).
    void InjectKeyDown(Key key);
    void InjectKeyUp(Key key);
    void InjectMouseMove(Vec2 position);
    void InjectMouseButton(int button, bool down);
    void InjectWheel(float delta);
    void InjectTouch(Touch touch);

    // Queries for the current frame.
    bool GetKeyDown(Key key) const;
    bool GetKeyUp(Key key) const;
    // Held down (from its press until its release).
    bool GetKey(Key key) const;
    Vec2 MousePosition() const { return mousePosition; }
    // How far the mouse moved since the last frame, in pixels.
    Vec2 MouseDelta() const { return mouseDelta; }
    bool GetMouseButton(int button) const { return button >= 0 && button < 3 && buttons[button]; }
    bool GetMouseButtonDown(int button) const { return button >= 0 && button < 3 && pressed[button]; }
    bool GetMouseButtonUp(int button) const { return button >= 0 && button < 3 && released[button]; }
    float WheelDelta() const { return wheel; }
    const std::vector<Touch>& Touches() const { return touches; }
    int TouchCount() const { return static_cast<int>(touches.size()); }

    // Called by the frame loop at the start of each frame.
    void BeginFrame();

private:
    struct Pending {
        enum class Kind { Key, Move, Button, Wheel, Touch };
        explicit Pending(Kind k) : kind(k) {}
        Kind kind;
        Key key = Key::Back;
        bool up = false;
        Vec2 position;
        int button = 0;
        bool down = false;
        float wheel = 0;
        Touch touch;
    };
    std::vector<Pending> pending;
    std::vector<Key> keysDown;
    std::vector<Key> keysUp;
    std::vector<Key> keysHeld;
    Vec2 mousePosition;
    Vec2 mouseDelta;
    bool buttons[3] = {false, false, false};
    bool pressed[3] = {false, false, false};
    bool released[3] = {false, false, false};
    float wheel = 0;
    std::vector<Touch> touches;
};

}  // namespace platform
