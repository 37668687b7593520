#pragma once

// A name label that turns into a text box on a double click (layer names): the first
// click only focuses briefly and starts a 0.333 s window; a second focusing click inside
// it starts editing with the whole text selected. The edit ends when the focus leaves,
// and the next click is a first click again.
//
// Main thread only.

#include "core/Function.h"
#include "gui/TextBox.h"

#include <string>

namespace qorv {

class DoubleClickText : public TextBox {
public:
    static constexpr float kDoubleClickWindow = 0.333f;

    explicit DoubleClickText(const char* text);
    ~DoubleClickText() override;

    void animateSelf() override;
    // One tick with an explicit step (tests); animateSelf uses the clock's.
    void animateBy(float step);
    void drawSelf() const override;
    bool exclusiveFocusInput() const override { return getFocused(); }
    bool isDraggable(float, float) const override { return getFocused(); }
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void setFocused(bool focused) override;
    void setMouseOver(bool over) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    const std::string& getValue() const { return value; }
    float getClickTimer() const { return clickTimer; }

    ControlCallback onFirstClick;
    ControlCallback onClick;
    ControlCallback onEditDone;
    Function<ContextMenu*(float, float, const Input&)> contextMenuFunction;

private:
    float clickTimer = 0.0f;
    std::string value;
    bool cursorPushed = false;
    bool editing = false;  // a double click began an edit that has not ended
    bool editBegunThisTick = false;  // the focus that began it came with this tick's press
};

}  // namespace qorv
