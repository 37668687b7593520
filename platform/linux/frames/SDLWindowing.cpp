// The desktop through SDL 2: screens, the pointer, focus and borderless windows with
// Vulkan surfaces.
#include "platform/linux/frames/Windowing.h"

#include "core/Log.h"
#include "platform/linux/SDLDesktop.h"
#include "platform/linux/X11Display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <vector>

// Last: the X11 headers define None and Bool as macros.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace qorv::platform {

namespace {

Windowing* sWindowing = nullptr;

DesktopRect fromSDL(const SDL_Rect& r) { return DesktopRect{r.x, r.y, r.w, r.h}; }

class SDLNativeWindow;
// Every native window alive (main thread only).
std::vector<SDLNativeWindow*> sSDLNativeWindows;

class SDLNativeWindow final : public NativeWindow {
public:
    explicit SDLNativeWindow(SDL_Window* window) : mWindow(window) { sSDLNativeWindows.push_back(this); }
    ~SDLNativeWindow() override
    {
        handKeyboardBack();
        std::erase(sSDLNativeWindows, this);
        SDL_DestroyWindow(mWindow);
    }

    uint32_t id() const override { return SDL_GetWindowID(mWindow); }

    DesktopRect getRect() const override
    {
        DesktopRect r;
        SDL_GetWindowPosition(mWindow, &r.x, &r.y);
        SDL_GetWindowSize(mWindow, &r.width, &r.height);
        // SDL keeps the position it last placed the window at when another client (a
        // window manager, xdotool) moves it. Menus and tooltips open at the pointer
        // through this position, so ask the X server where the window is.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(mWindow, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
            Display* display = info.info.x11.display;
            int x = 0, y = 0;
            Window child = 0;
            if (XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
                r.x = x;
                r.y = y;
            }
        }
        return r;
    }

    void setRect(const DesktopRect& rect) override
    {
        SDL_SetWindowPosition(mWindow, rect.x, rect.y);
        SDL_SetWindowSize(mWindow, rect.width > 0 ? rect.width : 1, rect.height > 0 ? rect.height : 1);
    }

    void getDrawableSize(int32_t& width, int32_t& height) const override
    {
        SDL_Vulkan_GetDrawableSize(mWindow, &width, &height);
    }

    void show() override
    {
        // Without a window manager SDL gives the keyboard to every window it maps; a
        // window comes up without it (a tooltip, a hint) and takes it only when raised
        // with the focus, or the window being typed into would lose keys to it, and to
        // nobody once it hides. Where the show could not keep the keyboard (under a
        // window manager) a window raised without the focus hands it back.
        if (isShown()) {
            SDL_ShowWindow(mWindow);
            mKeyboardOnShow = 0;
            return;
        }
        const unsigned long holder = queryKeyboardWindow(mWindow);
        mKeyboardOnShow = showKeepingKeyboard(mWindow) ? 0 : holder;
    }
    void hide() override
    {
        mKeyboardOnShow = 0;
        handKeyboardBack();
        SDL_HideWindow(mWindow);
    }
    bool isShown() const override { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_SHOWN) != 0; }

    void raise(bool focus) override
    {
        SDL_RaiseWindow(mWindow);
        const unsigned long keyboardOnShow = mKeyboardOnShow;
        mKeyboardOnShow = 0;
        if (!focus) {
            if (keyboardOnShow != 0)
                for (SDLNativeWindow* other : sSDLNativeWindows)
                    if (other != this && x11WindowOf(other->mWindow) == keyboardOnShow)
                        returnKeyboard(mWindow, other->mWindow);
            return;
        }
        // Without a window manager only an explicit focus request moves the keyboard.
        if (isShown()) {
            SDL_Window* holder = SDL_GetKeyboardFocus();
            if (holder != mWindow)
                mKeyboardFrom = holder ? SDL_GetWindowID(holder) : 0;
            SDL_SetWindowInputFocus(mWindow);
        }
    }

    bool hasKeyboardFocus() const override { return SDL_GetKeyboardFocus() == mWindow; }
    void setTitle(const char* title) override { SDL_SetWindowTitle(mWindow, title ? title : ""); }
    void setOpacity(float opacity) override { SDL_SetWindowOpacity(mWindow, opacity); }
    void minimize() override { SDL_MinimizeWindow(mWindow); }
    void setFloating(bool floating) override { SDL_SetWindowAlwaysOnTop(mWindow, floating ? SDL_TRUE : SDL_FALSE); }
    int32_t displayIndex() const override { return SDL_GetWindowDisplayIndex(mWindow); }

    void* createVulkanSurface(void* instance) override
    {
        VkSurfaceKHR surface = 0;
        if (!instance || !SDL_Vulkan_CreateSurface(mWindow, reinterpret_cast<VkInstance>(instance), &surface)) {
            Log::error("SDLWindowing::createVulkanSurface - %s", SDL_GetError());
            return nullptr;
        }
        return reinterpret_cast<void*>(surface);
    }

private:
    void handKeyboardBack()
    {
        // A window that took the keyboard from this one takes it back to where this one
        // had it from: a menu can close while the submenu it opened is still up (the
        // picked item's menu closes first, the rest in the frames' order).
        const uint32_t self = id();
        for (SDLNativeWindow* other : sSDLNativeWindows)
            if (other != this && other->mKeyboardFrom == self)
                other->mKeyboardFrom = mKeyboardFrom;
        platform::handKeyboardBack(mWindow, mKeyboardFrom);
        mKeyboardFrom = 0;
    }

    SDL_Window* mWindow = nullptr;
    uint32_t mKeyboardFrom = 0;  // the window that had the keyboard when this one took it
    unsigned long mKeyboardOnShow = 0;  // the X window that had the keyboard before a show that left it
};

class SDLWindowing final : public Windowing {
public:
    int32_t displayCount() const override
    {
        const int count = SDL_GetNumVideoDisplays();
        return count > 0 ? count : 0;
    }

    bool displayBounds(int32_t index, DesktopRect& rect) const override
    {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(index, &r) != 0)
            return false;
        rect = fromSDL(r);
        return true;
    }

    bool displayUsableBounds(int32_t index, DesktopRect& rect) const override
    {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(index, &r) != 0)
            return displayBounds(index, rect);
        rect = fromSDL(r);
        return true;
    }

    // SDL on X11 works in pixels, so a point is a pixel there; frames measure their own
    // factor from their drawable.
    float displayScale(int32_t index) const override { return index >= 0 && index < displayCount() ? 1.0f : 0.0f; }

    // The X server's pointer, as the GUI's global pointer reads it: SDL's global state
    // keeps the press position while synthetic motion moves the pointer, so a frame
    // dragged by its title strip would stay where it was.
    bool globalMouse(int32_t& x, int32_t& y) const override { return getGlobalMouse(x, y); }

    std::unique_ptr<NativeWindow> createWindow(const WindowRequest& request) override
    {
        // Resizable, or SDL pins the window manager's minimum and maximum size to the
        // size asked for and the user cannot resize the window.
        Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
        if (request.vulkan)
            flags |= SDL_WINDOW_VULKAN;
        // A tooltip's window is left to itself by a window manager (on X11 SDL makes it
        // override-redirect): a managed window sits in a frame of the manager's that
        // takes the pointer over it whatever the window's own input shape says.
        if (request.passesPointer)
            flags |= SDL_WINDOW_TOOLTIP;
        const int w = request.rect.width > 0 ? request.rect.width : 1;
        const int h = request.rect.height > 0 ? request.rect.height : 1;
        SDL_Window* window = SDL_CreateWindow(request.title ? request.title : "", request.rect.x, request.rect.y, w, h, flags);
        if (!window) {
            Log::error("SDLWindowing::createWindow - %s", SDL_GetError());
            return nullptr;
        }
        // Before the first show: a press made the moment it maps must not land on it.
        if (request.passesPointer)
            letPointerThrough(window);
        return std::make_unique<SDLNativeWindow>(window);
    }

    bool applicationActive() const override { return SDL_GetKeyboardFocus() != nullptr; }
};

}  // namespace

ScreenSpace Windowing::screenSpace() const
{
    DesktopRect main;
    if (displayCount() > 0)
        displayBounds(0, main);
    return ScreenSpace(main);
}

Windowing* windowing() { return sWindowing; }
void setWindowing(Windowing* windowing) { sWindowing = windowing; }

bool startSDLWindowing()
{
    static SDLWindowing sSDL;
    if (sWindowing == &sSDL)
        return true;
    if (!startVideo())
        return false;
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    sWindowing = &sSDL;
    return true;
}

}  // namespace qorv::platform
