/*
 * Opens an SDL window with a software renderer, copies frame buffers into a streaming texture for
 * display, and turns SDL events into engine input. TryOpen creates window, renderer and texture in
 * that order inside an Impl, which releases whatever was made if a step fails. Present and
 * PumpEvents share that Impl: the frame height Present records is the one PumpEvents uses to flip
 * mouse coordinates. Typed text goes to the focused ui::InputField instead of through Input.
 */
#include "platform/render/Window.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>

#include "platform/engine/Input.h"
#include "platform/ui/Controls.h"

namespace platform::render {
namespace {

// A key without a mapping gives nullopt, and PumpEvents then injects nothing for it.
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

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    float scale = 1;
    // Releases in reverse order of creation; the null checks cover a TryOpen that stopped halfway.
    // An Impl is made only after SDL_InitSubSystem succeeded, so the quit call pairs with exactly
    // one init.
    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

std::unique_ptr<Window> Window::TryOpen(const std::string& title, int width, int height, float scale, std::string* error) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        if (error) *error = "no display";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->scale = scale > 0 ? scale : 1;
    // Only the window is scaled; the texture keeps the frame's size. A 1280x720 frame at scale 0.5
    // gets a 640x360 window.
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    static_cast<int>(width * impl->scale), static_cast<int>(height * impl->scale), 0);
    if (impl->window) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (impl->renderer) {
        impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    }
    // A failed window or renderer leaves the texture null as well, so this one check covers all
    // three steps.
    if (!impl->texture) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    SDL_StartTextInput();
    std::unique_ptr<Window> w(new Window());
    w->impl = std::move(impl);
    return w;
}

Window::~Window() = default;

void Window::Present(const FrameBuffer& frame) {
    // The texture must match the frame, because the upload below copies the full frame into it.
    // The window keeps its size and the picture is stretched to fit.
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
    SDL_RenderCopy(impl->renderer, impl->texture, nullptr, nullptr);
    SDL_RenderPresent(impl->renderer);
}

bool Window::PumpEvents(Input& input) {
    const float s = impl->scale;
    // Undoes the window scale and flips y, since SDL counts from the top and the engine from the
    // bottom. With height 720 and scale 0.5, window y 90 becomes 720 - 180 = 540.
    auto toScreen = [&](int x, int y) { return Vec2{x / s, impl->height - y / s}; };
    SDL_Event e;
    // A quit event only clears this flag; the rest of the queue is still drained.
    bool open = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_MOUSEMOTION: input.InjectMouseMove(toScreen(e.motion.x, e.motion.y)); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                // The move goes first so that the button change happens at the event's own
                // position.
                input.InjectMouseMove(toScreen(e.button.x, e.button.y));
                input.InjectMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_MOUSEWHEEL: input.InjectWheel(static_cast<float>(e.wheel.y)); break;
            case SDL_KEYDOWN:
                if (const auto key = KeyOf(e.key.keysym.sym); key && !e.key.repeat) input.InjectKeyDown(*key);
                // SDL sends no text event for these two keys, so they are passed on as control
                // characters. Repeats are let through here, so holding Backspace keeps erasing.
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
