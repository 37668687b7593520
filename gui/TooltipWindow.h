#pragma once

// The floating tooltip: a small window in a frame of its own below the pointer, its
// text wrapped at 250 points, fading in 5 % per tick.
//
// The frame holds the window directly under its root until the docking classes give
// every floating frame its dock, column, row and stack.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"

#include <string>

namespace qorv {

class Text;
class UIFrame;

class TooltipWindow : public AutoWindow {
public:
    static constexpr float kWrapWidth = 250.0f;

    TooltipWindow();
    ~TooltipWindow() override;

    // Once per window: the text control, wrapped at 250 points.
    void setText(const char* text) override;
    void updateText(const char* text);
    std::string getCurrentText() const;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;

    // A frame at (x, y) (screen points, the frame's bottom-left corner) holding the window.
    void open(float x, float y);
    void move(float x, float y);
    void close();
    UIFrame* getFrame() const override;
    int getFade() const { return fade; }

private:
    UIFrame* frame = nullptr;
    Text* textControl = nullptr;
    int fade = 100;
    SmartReference<GUITexture> tooltipArt;
};

}  // namespace qorv
