/*
 * Stands in for the real desktop by letting tests set public fields and read back what the frames
 * did to them. Windows hold a reference to their desktop because focus belongs to it: a window has
 * the keyboard when its id equals the desktop's focused id, and the application counts as active
 * while that id is not 0. The desktop only lists the windows; createWindow hands their ownership
 * to its caller.
 */
#pragma once

// A desktop for tests: screens, a pointer and windows that are plain records. Installed
// for its lifetime as the windowing the frames use.

#include "platform/linux/frames/Windowing.h"

#include <string>
#include <vector>

namespace qorv::platform::test {

class FakeWindowing;

class FakeWindow final : public NativeWindow {
public:
    FakeWindow(FakeWindowing& owner, uint32_t id, const DesktopRect& rect) : mOwner(owner), mID(id), rect(rect) {}
    ~FakeWindow() override;

    uint32_t id() const override { return mID; }
    DesktopRect getRect() const override { return rect; }
    void setRect(const DesktopRect& r) override;
    // With pixelScale 2 an 800 x 600 rect gives a drawable of 1600 x 1200.
    void getDrawableSize(int32_t& width, int32_t& height) const override
    {
        width = rect.width * pixelScale;
        height = rect.height * pixelScale;
    }
    void show() override { shown = true; }
    void hide() override { shown = false; }
    bool isShown() const override { return shown; }
    void raise(bool focus) override;
    bool hasKeyboardFocus() const override;
    // A std::string cannot be assigned from a null pointer, so null becomes an empty title.
    void setTitle(const char* text) override { title = text ? text : ""; }
    void setOpacity(float value) override { opacity = value; }
    void minimize() override { minimised = true; }
    void setFloating(bool value) override { floating = value; }
    int32_t displayIndex() const override { return display; }
    void* createVulkanSurface(void*) override { return nullptr; }

    FakeWindowing& mOwner;
    uint32_t mID;
    DesktopRect rect;
    bool shown = false;
    bool floating = false;
    bool minimised = false;
    float opacity = 1.0f;
    int32_t pixelScale = 1;
    // Set by hand; moving the rect onto another display does not change it.
    int32_t display = 0;
    // Counts calls to setRect, also those that leave the rect as it was; writing rect directly is
    // not counted.
    int32_t setRectCalls = 0;
    std::string title;
};

class FakeWindowing final : public Windowing {
public:
    struct Display {
        DesktopRect bounds;
        DesktopRect usable;
        float scale = 1.0f;
    };

    // One 1920 × 1080 screen whose top 30 points hold a panel.
    FakeWindowing();
    ~FakeWindowing() override;

    int32_t displayCount() const override { return int32_t(displays.size()); }
    bool displayBounds(int32_t index, DesktopRect& rect) const override;
    bool displayUsableBounds(int32_t index, DesktopRect& rect) const override;
    float displayScale(int32_t index) const override;
    bool globalMouse(int32_t& x, int32_t& y) const override
    {
        x = mouseX;
        y = mouseY;
        return true;
    }
    std::unique_ptr<NativeWindow> createWindow(const WindowRequest& request) override;
    bool applicationActive() const override { return focused != 0; }

    // The pointer at a point in frame coordinates.
    void setMouseFrame(double x, double y);
    FakeWindow* window(uint32_t id) const;

    std::vector<Display> displays;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    uint32_t focused = 0;
    // Starts at 1 because 0 in focused means that no window has the keyboard.
    uint32_t nextID = 1;
    std::vector<FakeWindow*> windows;
};

}  // namespace qorv::platform::test
