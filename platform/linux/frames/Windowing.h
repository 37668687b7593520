#pragma once

// What the frames ask of the desktop: screens, the global pointer, focus, and windows.
// The program runs on SDL's implementation (SDLWindowing.cpp); tests install one of
// their own. Everything here is in desktop coordinates (ScreenSpace.h).
//
// Main thread only.

#include "platform/linux/frames/ScreenSpace.h"

#include <cstdint>
#include <memory>

namespace qorv::platform {

// One borderless top-level window.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // The identifier events carry.
    virtual uint32_t id() const = 0;
    // Content rectangle (the window has no decorations of its own).
    virtual DesktopRect getRect() const = 0;
    virtual void setRect(const DesktopRect& rect) = 0;
    // Size of the drawing surface in pixels.
    virtual void getDrawableSize(int32_t& width, int32_t& height) const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
    // Brings the window to the front; with focus it also takes the keyboard.
    virtual void raise(bool focus) = 0;
    virtual bool hasKeyboardFocus() const = 0;
    virtual void setTitle(const char* title) = 0;
    virtual void setOpacity(float opacity) = 0;
    virtual void minimize() = 0;
    // Kept above other windows (floating frames).
    virtual void setFloating(bool floating) = 0;
    // Index of the screen that holds most of the window; -1 when unknown.
    virtual int32_t displayIndex() const = 0;
    // A Vulkan surface for the window on the given instance (VkInstance), or null.
    // The caller owns the surface (VkSurfaceKHR).
    virtual void* createVulkanSurface(void* instance) = 0;
};

struct WindowRequest {
    DesktopRect rect;
    const char* title = "Lantrix";
    bool vulkan = true;  // the window presents through a Vulkan surface
    // The pointer's presses, wheel and motion over the window go to the window beneath
    // (a tooltip); where the desktop cannot do that the window takes them as any other.
    bool passesPointer = false;
};

class Windowing {
public:
    virtual ~Windowing() = default;

    virtual int32_t displayCount() const = 0;
    // The screen's whole area / the part not taken by panels and docks.
    virtual bool displayBounds(int32_t index, DesktopRect& rect) const = 0;
    virtual bool displayUsableBounds(int32_t index, DesktopRect& rect) const = 0;
    // Pixels per point of the screen.
    virtual float displayScale(int32_t index) const = 0;
    // The pointer on the desktop; false when unknown.
    virtual bool globalMouse(int32_t& x, int32_t& y) const = 0;
    // Null when the window could not be created (logged).
    virtual std::unique_ptr<NativeWindow> createWindow(const WindowRequest& request) = 0;
    // One of the program's windows has the keyboard.
    virtual bool applicationActive() const = 0;

    // The coordinate conversion for the current main screen.
    ScreenSpace screenSpace() const;
};

// The windowing in use, or null when the program runs without a display (headless).
Windowing* windowing();
// Installs a windowing (tests) or removes it (null). Not owned.
void setWindowing(Windowing* windowing);
// Starts SDL's video layer and installs its windowing; false without a display.
bool startSDLWindowing();

}  // namespace qorv::platform
