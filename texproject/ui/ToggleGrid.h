#pragma once

// The grid of toggle buttons behind the tile and channel selectors: the layout (rows
// from the top, 28 points apart), the drawing of the five button images with their
// labels, and the gestures: a click toggles one button, Alt-click isolates it, and a
// drag paints the first button's new state over every button it crosses. Each finished
// gesture names an undo step and calls the owner back.
//
// Buttons are numbered by their place in the grid (0 first); -1 is none.
//
// Main thread only.

#include "gui/Control.h"
#include "gui/Window.h"

#include <string>

namespace qorv {

class GUITexture;

class ToggleGrid : public Window {
public:
    // Called with the grid after every change a user made.
    ControlCallback callback;

    // The rectangle of a button in the control's local space; empty past the count.
    GUIRect buttonRect(int32_t index) const;
    // The button under a local point, or -1.
    int32_t hitTest(float x, float y) const;
    int32_t getColumns() const;
    float getButtonWidth() const;
    int32_t getHoverButton() const { return mHover; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;

protected:
    // `noun`: what one button stands for in undo names ("Tile", "Channel").
    explicit ToggleGrid(const char* noun);

    virtual int32_t buttonCount() const = 0;
    virtual bool isOn(int32_t index) const = 0;
    virtual void setOn(int32_t index, bool on) = 0;
    // Every button off but this one (-1: every button off).
    virtual void isolate(int32_t index) = 0;
    virtual std::string label(int32_t index, float width) const = 0;
    // Columns for a width.
    virtual int32_t columnsFor(float width) const = 0;
    virtual float buttonWidthFor(float width, int32_t columns) const = 0;
    // After a gesture changed something, before the callback.
    virtual void commit() {}
    // After every move over the grid.
    virtual void hoverChanged() {}

private:
    void finish(const std::string& undoName);

    std::string mNoun;
    int32_t mHover = -1;
    int32_t mPressed = -1;
    bool mEnabling = false;
    bool mDisabling = false;
    bool mDragged = false;
    SmartReference<GUITexture> mOff, mOffHover, mOn, mOnHover, mPressedImage;
};

}  // namespace qorv
