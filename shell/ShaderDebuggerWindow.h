#pragma once

// The shader debugger's window: an Enable switch, the debug coordinate with Pick,
// Clear, Toggle (a one-frame capture) and Hold, and the last message the shaders
// printed. It drives a ShaderDebugger (the device side), whose processMessages the
// program runs once per frame after the frame's GPU work was submitted.
// Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Button;
class CheckBox;
class ShaderDebugger;
class TextBox;

class ShaderDebuggerWindow : public AutoWindow {
public:
    // The debugger must outlive the window.
    explicit ShaderDebuggerWindow(ShaderDebugger& debugger);
    ~ShaderDebuggerWindow() override;

    // Builds the controls; applies the Enable state once at its end.
    void placeGUI();

    void onEnableChanged();
    void onCoordEdited(bool x);
    void onPick();
    void onClear();
    void onToggle();
    void onHoldChanged();

    // Picking a pixel in a scene viewport: the viewport's tool system installs it. Null:
    // Pick tells the log that there is no viewport to pick in.
    static Function<void(ShaderDebugger&)>& pickHandler();

    ShaderDebugger& getDebugger() const { return mDebugger; }
    bool& enableState() { return mEnable; }
    CheckBox* getEnableBox() const { return mEnableBox.get(); }
    CheckBox* getHoldBox() const { return mHoldBox.get(); }
    Button* getToggleButton() const { return mToggle.get(); }
    TextBox* getCoordBox(bool x) const { return x ? mX.get() : mY.get(); }
    TextBox* getLastMessageBox() const { return mLast.get(); }
    // The six controls that follow Enable.
    const std::vector<Control*>& getCoordControls() const { return mCoordControls; }

private:
    ShaderDebugger& mDebugger;
    bool mEnable = false;
    SmartReference<CheckBox> mEnableBox, mHoldBox;
    SmartReference<TextBox> mX, mY, mLast;
    SmartReference<Button> mPick, mClear, mToggle;
    std::vector<Control*> mCoordControls;
};

}  // namespace qorv
