#pragma once

// The main frame's own title bar, drawn in place of the desktop's: the application icon,
// the main menu, the frame's title text and the minimise, maximise/restore and close
// buttons. Pressing and dragging on the bar moves the main frame; a double click
// toggles maximised and restored. The buttons act on the main frame whatever frame the
// bar sits in; without a window manager the frame layer emulates maximising and moving.
//
// Points, y up; the bar lays itself out along the top of the rectangle it is given.
// Main thread only.

#include "gui/Control.h"

namespace qorv {

class Button;
class GUITexture;
class Window;

class TitleBar : public Control {
public:
    // menu: the application's main menu window, shown at the bar's left (may be null).
    // quit: what the close button runs, the main menu's quit command (the program above
    // the toolkit installs it: the toolkit does not reach the program's commands).
    TitleBar(Control* menu, ControlCallback quit);
    ~TitleBar() override;

    static void onMinimize(Control* sender, void* user);
    static void onMaximizeRestore(Control* sender, void* user);

    // Only the width and height of rect are used: the bar takes the menu's height along
    // the top edge of (0, 0, width, height).
    void setBounds(const GUIRect& rect) override;
    // The buttons' rectangle, in the bar's space: presses there never move the frame.
    void getControlBounds(GUIRect& out) const;

    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;

    Control* getMenu() const { return mMenu; }
    Window* getButtonGroup() const { return mButtonGroup; }
    Button* getMaximizeButton() const { return mMaximizeButton; }
    const GUITexture* getMaximizeImage() const { return mMaximizeImage.get(); }
    const GUITexture* getRestoreImage() const { return mRestoreImage.get(); }

private:
    Control* mMenu = nullptr;          // a child: the bar holds the reference
    Window* mButtonGroup = nullptr;    // a child
    Button* mMaximizeButton = nullptr; // a child of the button group
    SmartReference<GUITexture> mBackground, mIcon, mMaximizeImage, mRestoreImage;
    double mLastPressTime = 0.0;
    double mLastPressEventTime = 0.0;  // that press event's own time, 0: not known
};

}  // namespace qorv
