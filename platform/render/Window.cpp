/*
 * Opens an SDL window, shows finished frames in it and turns SDL's event queue into engine input
 * and WindowEvents. TryOpen builds the SDL objects inside Impl, which the Window then owns until
 * it is destroyed. Present and PumpEvents share the size and scale kept there: Present takes over
 * the size of a frame that differs, and PumpEvents maps the pointer with it. Inject pushes onto
 * the same SDL queue that PumpEvents drains, so injected and real events take one path.
 */
#include "platform/render/Window.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/engine/Input.h"
#include "platform/ui/Controls.h"

namespace platform::render {
namespace {

// A key without an entry gives nullopt, and PumpEvents then injects no key for it, though its
// character can still arrive as text. Escape and the mobile back button both become Key::Back.
std::optional<Key> KeyOf(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return Key::Back;
        case SDLK_RETURN: return Key::Enter;
        case SDLK_SPACE: return Key::Space;
        case SDLK_UP: return Key::UpArrow;
        case SDLK_DOWN: return Key::DownArrow;
        case SDLK_RIGHT: return Key::RightArrow;
        case SDLK_LEFT: return Key::LeftArrow;
        default: return std::nullopt;
    }
}

// Both name lookups scan this table, so one entry serves both directions. A new WindowEvent needs
// an entry here, or its name comes out as "?".
constexpr std::pair<WindowEvent, const char*> kEventNames[] = {
    {WindowEvent::FocusLost, "focus-lost"}, {WindowEvent::FocusGained, "focus-gained"},
    {WindowEvent::Minimized, "minimized"},  {WindowEvent::Restored, "restored"},
    {WindowEvent::LowMemory, "low-memory"}, {WindowEvent::Closed, "closed"},
};

// The window event an SDL window event stands for, if any.
std::optional<WindowEvent> FromWindowEvent(Uint8 event) {
    // Other window events, such as moves, give nullopt and PumpEvents drops them. Closing is not
    // mapped here because PumpEvents takes it from SDL_QUIT.
    switch (event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: return WindowEvent::FocusLost;
        case SDL_WINDOWEVENT_FOCUS_GAINED: return WindowEvent::FocusGained;
        case SDL_WINDOWEVENT_MINIMIZED: return WindowEvent::Minimized;
        case SDL_WINDOWEVENT_RESTORED: return WindowEvent::Restored;
        default: return std::nullopt;
    }
}

}  // namespace

const char* WindowEventName(WindowEvent e) {
    for (const auto& [event, name] : kEventNames) {
        if (event == e) return name;
    }
    return "?";
}

std::optional<WindowEvent> WindowEventFromName(std::string_view name) {
    for (const auto& [event, n] : kEventNames) {
        if (name == n) return event;
    }
    return std::nullopt;
}

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    float scale = 1;
    // Goes in reverse order of creation, as the texture belongs to the renderer and the renderer
    // to the window. The null checks let a half-built Impl from a failed TryOpen clean up too.
    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

Result<std::unique_ptr<Window>> Window::TryOpen(const std::string& title, int width, int height, float scale) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // SDL_VIDEODRIVER names a driver that needs no display (dummy, offscreen): tests open windows so.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A variable set to an empty string counts as unset. SDL is not touched when all three are
    // missing.
    if ((!x11 || !*x11) && (!wayland || !*wayland) && (!driver || !*driver)) return Error{"no display"};
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Error{SDL_GetError()};
    // Made only after SDL_InitSubSystem succeeded, since its destructor makes the matching quit
    // call on every later return.
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->scale = scale > 0 ? scale : 1;
    // Only the window is scaled: 1280x720 at scale 0.5 opens 640x360, while the texture below
    // stays 1280x720.
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    static_cast<int>(width * impl->scale), static_cast<int>(height * impl->scale), 0);
    if (impl->window) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (impl->renderer) {
        impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    }
    // A failed step skips the ones after it, so this one test covers window, renderer and texture.
    // The error is read before impl's destructor makes further SDL calls.
    if (!impl->texture) return Error{SDL_GetError()};
    SDL_StartTextInput();
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<Window> w(new Window());
    w->impl = std::move(impl);
    return w;
}

Window::~Window() = default;

void Window::Present(const FrameBuffer& frame) {
    // A texture's size is fixed once created, so a frame of another size needs a new one.
    if (frame.width != impl->width || frame.height != impl->height) {
        SDL_DestroyTexture(impl->texture);
        impl->width = frame.width;
        impl->height = frame.height;
        impl->texture =
            SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        if (!impl->texture) return;
    }
    // ABGR8888 on a little-endian machine is R, G, B, A in memory: the frame buffer's byte order.
    SDL_UpdateTexture(impl->texture, nullptr, frame.rgba.data(), frame.width * 4);
    SDL_RenderClear(impl->renderer);
    // The null rectangles stretch the whole texture over the whole window, which is where the
    // scale takes effect.
    SDL_RenderCopy(impl->renderer, impl->texture, nullptr, nullptr);
    SDL_RenderPresent(impl->renderer);
}

void Window::Inject(WindowEvent e) {
    SDL_Event event{};
    if (e == WindowEvent::Closed) {
        event.type = SDL_QUIT;
    } else if (e == WindowEvent::LowMemory) {
        event.type = SDL_APP_LOWMEMORY;
    } else {
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(impl->window);
        event.window.event = e == WindowEvent::FocusLost     ? SDL_WINDOWEVENT_FOCUS_LOST
                             : e == WindowEvent::FocusGained ? SDL_WINDOWEVENT_FOCUS_GAINED
                             : e == WindowEvent::Minimized   ? SDL_WINDOWEVENT_MINIMIZED
                                                             : SDL_WINDOWEVENT_RESTORED;
    }
    SDL_PushEvent(&event);
}

bool Window::PumpEvents(Input& input, std::vector<WindowEvent>& events) {
    const float s = impl->scale;
    // Undoes the window scale and flips y, as SDL counts from the top and the engine from the
    // bottom. With scale 0.5 and height 720, the window point (100, 90) becomes (200, 540).
    auto toScreen = [&](int x, int y) { return Vec2{x / s, impl->height - y / s}; };
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                // Several quit events in one pump report Closed once; the loop still drains the
                // rest of the queue.
                if (open) events.push_back(WindowEvent::Closed);
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (const auto w = FromWindowEvent(e.window.event)) events.push_back(*w);
                break;
            // The system's notices to a mobile app: low memory, and going to and coming back from the
            // background (the same as minimising and restoring).
            case SDL_APP_LOWMEMORY: events.push_back(WindowEvent::LowMemory); break;
            case SDL_APP_DIDENTERBACKGROUND: events.push_back(WindowEvent::Minimized); break;
            case SDL_APP_DIDENTERFOREGROUND: events.push_back(WindowEvent::Restored); break;
            case SDL_MOUSEMOTION: input.InjectMouseMove(toScreen(e.motion.x, e.motion.y)); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // Left is 0, right is 1, and every other button counts as 2.
                const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                // The position goes in first, so the button change happens where the pointer is
                // now.
                input.InjectMouseMove(toScreen(e.button.x, e.button.y));
                input.InjectMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_MOUSEWHEEL: input.InjectWheel(static_cast<float>(e.wheel.y)); break;
            case SDL_KEYDOWN:
                // Auto-repeat is dropped here, so a held key goes down once. The text calls below
                // do accept repeats, so holding backspace keeps erasing.
                if (const auto key = KeyOf(e.key.keysym.sym); key && !e.key.repeat) input.InjectKeyDown(*key);
                // SDL sends no text event for Return or Backspace, so they are passed on as
                // control characters.
                if (e.key.keysym.sym == SDLK_RETURN) ui::InputField::ProcessText("\n");
                else if (e.key.keysym.sym == SDLK_BACKSPACE) ui::InputField::ProcessText("\b");
                break;
            case SDL_KEYUP:
                if (const auto key = KeyOf(e.key.keysym.sym)) input.InjectKeyUp(*key);
                break;
            case SDL_TEXTINPUT: ui::InputField::ProcessText(e.text.text); break;
            default: break;
        }
    }
    return open;
}

}  // namespace platform::render
