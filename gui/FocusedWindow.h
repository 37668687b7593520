#pragma once

// A small panel that pops up in a top-level frame of its own next to a control (a result
// list under a search field, a filter list under a filter button) and goes away as soon
// as its frame stops being the focused frame; with selfDestruct off it calls
// onFocusLost instead, every frame, until the owner closes it or the frame regains the
// focus. Owners fill it with rows like any panel, then open it at a control. The window
// outlives its frames and can be opened again; opening an open window replaces its frame.
//
// Main thread only.

#include "gui/AutoWindow.h"

namespace qorv {

class UIFrame;

class FocusedWindow : public AutoWindow {
public:
    FocusedWindow();
    ~FocusedWindow() override;

    Function<void()> onFocusLost;

    // Opens at the anchor's bottom-left corner plus (dx, dy), in a frame border points
    // larger than the content on each side.
    void open(Control* anchor, float dx, float dy, float borderX, float borderY);
    // Nothing when closed.
    void close();
    // Moves the open frame relative to the anchor; nothing when closed.
    void moveTo(Control* anchor, float fx, float fy);
    bool isOpen() const { return getPopupFrame() != nullptr; }
    // The open frame; null once it is closed or gone (destroyed with every frame, say).
    UIFrame* getPopupFrame() const;

    void setCentered(bool on) { mCentered = on; }
    void setSelfDestruct(bool on) { mSelfDestruct = on; }
    void setAutoFocus(bool on) { mAutoFocus = on; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;

private:
    // The remembered frame while it still lives, else null (and forgotten).
    UIFrame* liveFrame();

    UIFrame* mFrame = nullptr;
    uint64_t mFrameSerial = 0;
    bool mSelfDestruct = true;
    bool mAutoFocus = true;
    bool mCentered = false;
};

}  // namespace qorv
