#pragma once

// The single-line text field: shows its bound value as text, edits it with caret,
// selection, clipboard and key repeat, and writes it back through the binding when the
// edit is committed (Return, or losing the focus). Text that does not parse is
// replaced by the value's text again.
//
// Positions are byte offsets into the text, but every caret step (Left, Right,
// Backspace, Delete, clicks) moves by whole UTF-8 characters, so an edit never splits a
// character.

#include "gui/ValueTracker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class TextBox : public ValueTracker {
public:
    static constexpr float kRepeatDelay = 0.4f;
    static constexpr float kRepeatInterval = 0.03f;
    static constexpr float kDoubleClickTime = 0.33f;

    explicit TextBox(const char* text = nullptr);

    void setSmall(bool small) { mSmall = small; }
    void setProtected(bool on) { mProtected = on; }
    void setFixedWidth(float w) { mFixedWidth = w; }
    void setFixedHeight(float h) { mFixedHeight = h; }
    void setFrameless(bool on) { mFrameless = on; }
    void setFrameTexture(GUITexture* texture);
    void setSelectOnFocus(bool on) { mSelectOnFocus = on; }
    void setSignificantFigures(unsigned n) { mSignificantFigures = n; }

    // The value's text (emptied for a failed conversion or disagreeing targets; numbers
    // clipped to the significant figures); the caret goes to the end.
    void valueToText();
    // Parses the text into the value: true when that changed it (the undo step is named
    // and changeCallback runs).
    bool textToValue();
    void setCursorPosition(uint64_t position, bool extend);
    void selectAll();
    void deleteSelection();
    void backspace();
    void forwardDelete();
    void rightArrow();
    void leftArrow();
    // The caret position nearest to a point at localX (points from the left edge).
    uint64_t pickCursorPosition(float localX) const;
    // The clipboard actions of the keys and the context menu. Cut and copy put nothing on
    // the clipboard for a protected box; paste replaces the selection with the
    // clipboard's text when it holds some.
    void cutSelection();
    void copySelection() const;
    void pasteClipboard();
    uint64_t getCursor() const { return mCursor; }
    uint64_t getSelectionAnchor() const { return mAnchor; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    bool acceptsTabFocus() const override;
    bool exclusiveFocusInput() const override { return true; }
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    bool focusedInputKey(const Input& input) override;
    void focusedInputText(const char* text) override;
    void globalInputKey(const Input& input) override;
    // "Cut", "Copy" (both do nothing on a protected box) and "Paste" (enabled when the
    // clipboard held text as the menu was built), then contextMenuFunction's items.
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    bool isDraggable(float, float) const override { return getEnabled(); }
    void setFocused(bool focused) override;
    void setMouseOver(bool over) override;
    void newValueTracked() override { valueToText(); }
    // One tick of animation with an explicit step (tests); animateSelf uses the clock's.
    void animateBy(float step);

    ControlCallback changeCallback, cancelCallback, escapeCallback, enterCallback, tabCallback, upCallback,
        downCallback, editCallback;
    Function<void(const Input&)> globalKeyFunction;
    Function<void(ContextMenu*)> contextMenuFunction;

private:
    std::string& text() { return mText; }
    void setTextOnly(const std::string& t);
    void insert(const std::string& s);
    float prefixWidth(uint64_t bytes) const;
    std::string shownText() const;
    std::string selectedText() const;
    void releaseFocus();

    std::string mText;  // what the box edits (mirrors the control's text)
    std::string mValueText;  // the text valueToText last showed
    // Widths of the shown text's prefixes at character boundaries, for the text and
    // font size they were measured with.
    mutable std::string mWidthsText;
    mutable float mWidthsSize = -1.0f;
    mutable std::vector<uint32_t> mPrefixOffsets;
    mutable std::vector<float> mPrefixWidths;
    uint64_t mCursor = 0;
    uint64_t mAnchor = 0;
    float mScroll = 0.0f;
    float mBlink = 0.0f;
    float mDoubleClick = 0.0f;
    double mDoubleClickEvent = 0.0;  // the event time of the press that set mDoubleClick
    float mRepeat[4] = {-1, -1, -1, -1};  // Backspace, Delete, Left, Right
    float mFixedWidth = 0.0f, mFixedHeight = 0.0f;
    bool mShift = false;
    bool mSmall = false;
    bool mProtected = false;
    bool mSelectOnFocus = true;
    bool mFrameless = false;
    unsigned mSignificantFigures = 4;
    SmartReference<GUITexture> mFrame;
    SmartReference<GUITexture> mSelection;
};

// A text box that opens over the GUI root at a point of some control (to type an exact
// value in place) and removes itself once it loses the focus, which commits the text.
class ContextTextBox : public TextBox {
public:
    ContextTextBox();
    ~ContextTextBox() override;
    // (x, y) in control's local space; the box is kept 8 points inside the root.
    void open(float x, float y, Control* control);
    void animateSelf() override;
};

}  // namespace qorv
