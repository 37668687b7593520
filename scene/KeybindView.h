#pragma once

// One row of the hotkey editor (KeybindView) and its capture field (InputRecorder).
//
// The recorder shows the command's current key combination. A left click starts a
// capture: the latest key that goes down (or mouse button clicked on the field), with
// every modifier held at any moment of the capture, becomes the new combination;
// Return or the row's confirm button stores it after checking it against the
// blacklist and the other bindings, Escape or the cancel button drops it. The row also
// restores the default binding, clears the binding and, in the "Conflicts" group,
// accepts a conflict. Every stored change is written to the user hotkeys file at once.
//
// Main thread only.

#include "app/InputCommand.h"
#include "core/Function.h"
#include "gui/Control.h"

#include <string>

namespace qorv {

class Button;
class GUITexture;
class Text;
class UserKeysEditor;

class InputRecorder : public Control {
public:
    explicit InputRecorder(const std::string& command);
    ~InputRecorder() override;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    bool exclusiveFocusInput() const override { return mRecording; }
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    bool focusedInputKey(const Input& input) override;
    void globalInputKey(const Input& input) override;

    // Validates the capture and stores it (see the file comment); always ends with the
    // capture cleared.
    void finalizeChanges();
    // Not recording, nothing captured, no modifiers.
    void clearCapture();
    // What the field shows: the binding, or while recording the capture ("Press a
    // key..." before anything is captured).
    std::string shownText() const;

    bool isRecording() const { return mRecording; }
    InputCommand getCaptured() const { return mCaptured; }
    const std::string& getCommand() const { return mCommand; }

    Function<void()> onBegin;
    Function<void()> onCancel;
    Function<void()> onFinish;

private:
    uint32_t heldModifierBits() const;

    SmartReference<GUITexture> mFrameTexture;
    SmartReference<GUITexture> mHoverTexture;
    SmartReference<GUITexture> mRecordTexture;
    std::string mCommand;
    bool mRecording = false;
    bool mShift = false, mControl = false, mAlt = false, mMeta = false;
    InputCommand mCaptured;
};

class KeybindView : public Control {
public:
    // One row for the command: its display name and description, 0 for a row of a
    // category group, 1 for a row of the "Conflicts" group (which adds the ignore button).
    KeybindView(const std::string& command, const std::string& name, const std::string& description,
                UserKeysEditor* editor, uint32_t conflictMode);
    ~KeybindView() override;

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;

    // The row's actions, as its buttons run them.
    void beginRecording();
    void confirm();
    void cancel();
    void ignoreConflict();
    void resetToDefault();
    void clearBinding();
    // Drops this row's capture and hides its confirm and cancel buttons.
    void stopRecording();
    // The editor is going: the row no longer tells it anything.
    void detachEditor() { mEditor = nullptr; }

    const std::string& getCommand() const { return mCommand; }
    InputRecorder* getRecorder() const { return mRecorder; }
    Button* getConfirmButton() const { return mConfirm; }
    Button* getCancelButton() const { return mCancel; }
    Button* getIgnoreButton() const { return mIgnore; }
    Button* getResetButton() const { return mReset; }
    Button* getClearButton() const { return mClear; }

private:
    void showConfirmCancel(bool shown);
    void releaseFocus();

    std::string mCommand;
    uint32_t mConflictMode = 0;
    UserKeysEditor* mEditor = nullptr;  // owns the row (through its tree)
    Text* mName = nullptr;
    Text* mDescription = nullptr;
    InputRecorder* mRecorder = nullptr;
    Button* mConfirm = nullptr;
    Button* mCancel = nullptr;
    Button* mIgnore = nullptr;
    Button* mReset = nullptr;
    Button* mClear = nullptr;
    GUIRect mIdleRect;
    GUIRect mRecordingRect;
};

}  // namespace qorv
