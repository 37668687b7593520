/*
 * Turns a click and the keys after it into a new binding for one command, and runs the row of
 * controls around that capture. A left click on the recorder calls onBegin, through which the row
 * becomes the editor's recording row, and then starts the capture. The input handlers fill
 * mCaptured until Return, the confirm button, Escape or the cancel button ends it. Storing goes
 * through finalizeChanges, which clears the capture first and then consults UserKeys. Throughout,
 * an InputCommand value below 65536 means that nothing is bound or captured.
 */
#include "scene/KeybindView.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/UserKeys.h"
#include "app/WindowSystem.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/Text.h"
#include "gui/Theme.h"
#include "scene/UserKeysEditor.h"

#include <cmath>
#include <string>

namespace qorv {

namespace {

constexpr KeyBind kRecorderEscape("escape");
constexpr KeyBind kRecorderReturn("return");

KeyBind keybindViewBind(const std::string& command) { return KeyBind(command.c_str()); }

// Takes the natural width and drops the stretch flags, so setBounds can pack children side by side
// without any of them claiming spare room.
float keybindViewWidth(const Control& control)
{
    float width = 0.0f, height = 0.0f;
    bool sx = false, sy = false;
    control.getDesiredSize(width, height, sx, sy);
    return width;
}

void saveKeybindViewChange() { UserKeys::saveUserHotkeys(UserKeys::getUserHotkeysPath()); }

// "{}" in the text becomes the name, which stays an argument, never a format.
std::string keybindViewMessage(const char* text, const std::string& name)
{
    std::string out = text;
    // Only the first placeholder is replaced and the result is not searched again, so a hotkey
    // name that itself contains "{}" comes through unchanged.
    const size_t at = out.find("{}");
    if (at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

}  // namespace

// ---- InputRecorder ----

InputRecorder::InputRecorder(const std::string& command)
    : mFrameTexture(GUIDraw::createTexture("inputrecorderframe.tga", 0, 1)),
      mHoverTexture(GUIDraw::createTexture("inputrecorderhover.tga", 0, 1)),
      mRecordTexture(GUIDraw::createTexture("inputrecorderrecord.tga", 0, 1)), mCommand(command)
{
}

InputRecorder::~InputRecorder() = default;

// The base call still decides the stretch flags; the size is then fixed. KeybindView::setBounds
// reads the 180 back to work out both places of the recorder.
void InputRecorder::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    width = 180.0f;
    height = 20.0f;
}

// Runs no callback. A caller that ends a capture must itself hide the row's buttons or call
// onCancel.
void InputRecorder::clearCapture()
{
    mCaptured = InputCommand();
    mRecording = false;
    mShift = mControl = mAlt = mMeta = false;
}

// These are flags gathered since the capture began, not the keyboard's present state: Control
// pressed and released again still counts.
uint32_t InputRecorder::heldModifierBits() const
{
    return (mShift ? Input::ModShift : 0u) | (mControl ? Input::ModControl : 0u) | (mAlt ? Input::ModAlt : 0u) |
           (mMeta ? Input::ModMeta : 0u);
}

// Adds modifiers that arrive after the main key: K goes down alone and is captured bare, then
// Shift goes down and the capture becomes Shift+K. With no key or button captured yet there is
// nothing to extend, so a modifier alone never becomes a combination.
void InputRecorder::animateSelf()
{
    // Modifiers are only ever added: one held at any moment of the capture stays in it.
    if (mRecording && mCaptured.value >= 65536u)
        mCaptured = InputCommand(mCaptured.type(), mCaptured.modifiers() | heldModifierBits(), mCaptured.code());
}

void InputRecorder::mouseDown(MouseButton button, float, float, const Input&)
{
    // Tested before recording is switched on below, so the click that starts a capture is not
    // captured itself. A second left click is, as the left button.
    if (mRecording)
        mCaptured = InputCommand(InputCommand::TypeMouse, heldModifierBits(), uint32_t(button));
    if (button == Input::LMB) {
        if (onBegin)
            onBegin();
        mRecording = true;
    }
}

// Does nothing outside a capture, which also keeps the modifier flags false until one starts.
void InputRecorder::globalInputKey(const Input& input)
{
    if (!mRecording)
        return;
    // focusedInputKey makes the same test. Whichever handler sees Escape first clears mRecording,
    // so the other returns at its top and onCancel runs once.
    if (input.hasShortcut(kRecorderEscape, true, true, true)) {
        clearCapture();
        GUI::setFocus(nullptr, nullptr);
        if (onCancel)
            onCancel();
        return;
    }
    // Gathered before the key scan, so a key that goes down in the same call as its modifier is
    // stored together with it.
    mShift = mShift || input.isShiftModDown(true);
    mControl = mControl || input.isControlModDown(true);
    mAlt = mAlt || input.isAltModDown(true);
    mMeta = mMeta || input.isMetaModDown(true);
    // Escape is reserved for cancelling, and the modifier keys count only through the flags above.
    // If two keys go down in the same call the lower index wins; a key pressed in a later call
    // replaces the earlier one.
    for (uint32_t key = 0; key < Input::kKeyCount; ++key) {
        if (key == Input::Escape || (key >= Input::Shift && key <= Input::Cmd) || key == Input::Nil)
            continue;
        if (input.keys[key].pressed) {
            mCaptured = InputCommand(InputCommand::TypeKey, heldModifierBits(), key);
            break;
        }
    }
}

// Returns true just for the two keys that end a capture, and false for everything else, including
// all input while idle.
bool InputRecorder::focusedInputKey(const Input& input)
{
    if (!mRecording)
        return false;
    if (input.hasShortcut(kRecorderEscape, true, true, true)) {
        clearCapture();
        GUI::setFocus(nullptr, nullptr);
        if (onCancel)
            onCancel();
        return true;
    }
    // onFinish runs whatever finalizeChanges decided, so the row's buttons are hidden even when
    // the combination was refused.
    if (input.hasNewShortcut(kRecorderReturn, false, false, true)) {
        finalizeChanges();
        if (onFinish)
            onFinish();
        return true;
    }
    return false;
}

void InputRecorder::finalizeChanges()
{
    // Copied first because clearCapture resets mCaptured. Clearing before the checks means each
    // early return leaves the capture ended, and the dialogs below open with recording already
    // off.
    const InputCommand captured = mCaptured;
    const KeyBind bind = keybindViewBind(mCommand);
    clearCapture();
    // Confirming before any key was pressed ends here and leaves the old binding alone; it does
    // not clear it.
    if (captured.value < 65536u || UserKeys::isDefaultHotkey(bind, captured))
        return;
    // Checked ahead of conflicts, so the user is not asked to override another hotkey for a
    // combination that would be refused anyway.
    if (UserKeys::isBlacklisted(captured)) {
        WindowSystem::dialogBox(WindowSystem::DIALOG_OK, "This key combination cannot be used. Please try another one.",
                                "Invalid KeyBind");
        return;
    }
    const HotkeyConflict conflict = UserKeys::checkHotkeyConflict(bind, captured);
    if (conflict.found) {
        const std::string name = UserKeys::getName(KeyBind(conflict.hash, conflict.id.c_str()));
        const std::string text = keybindViewMessage(
            "This key combination conflicts with another hotkey ({}). Do you want to override and clear the "
            "conflicting hotkey?",
            name);
        // Any answer other than yes leaves both bindings as they were.
        if (WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO, text.c_str(), "KeyBind Conflict") !=
            WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
            return;
        // An empty InputCommand clears the other hotkey. Both changes are made before the single
        // save below.
        UserKeys::setUserHotkey(KeyBind(conflict.hash, conflict.id.c_str()), InputCommand());
    }
    UserKeys::setUserHotkey(bind, captured);
    saveKeybindViewChange();
}

// Asks UserKeys at each call instead of keeping a copy, so a binding cleared from another row
// shows up here without a notification.
std::string InputRecorder::shownText() const
{
    if (!mRecording)
        return UserKeys::getDisplay(keybindViewBind(mCommand));
    if (mCaptured.value < 65536u)
        return "Press a key...";
    return mCaptured.toString();
}

void InputRecorder::drawSelf() const
{
    // Recording takes precedence over hovering. When there is no texture the text is still drawn.
    const GUITexture* texture = mRecording ? mRecordTexture.get() : getMouseOver() ? mHoverTexture.get()
                                                                                   : mFrameTexture.get();
    if (texture) {
        GUIDraw::begin(texture);
        GUIDraw::stretchedFrameRect(getBounds(), texture->pointWidth(), texture->pointHeight(), true);
        GUIDraw::end();
    }
    // A local copy, so the selected colour lasts for this draw alone.
    Font font = getFont();
    if (mRecording)
        font.setColor(Theme::textSelectedColor);
    const GUIRect& b = getBounds();
    const std::string text = shownText();
    // Rounded down to a whole coordinate: in a field from 0 to 20 with font size 13, 10 - (6.5 -
    // 1) = 4.5 becomes 4.
    printAt(font, text.c_str(), b.getX0() + 5.0f, std::floor(b.getCenterY() - (font.getSize() / 2.0f - 1.0f)));
}

// ---- KeybindView ----

KeybindView::KeybindView(const std::string& command, const std::string& name, const std::string& description,
                         UserKeysEditor* editor, uint32_t conflictMode)
    : mCommand(command), mConflictMode(conflictMode), mEditor(editor)
{
    setStretchable(true, false);
    // The row holds each button through add(); the pointer returned here is only for reaching it
    // later.
    auto iconButton = [this](const char* tooltip, const char* icon, void (KeybindView::*action)()) {
        auto* button = new Button();
        button->setTooltip(tooltip, false);
        button->setIcon(GUIDraw::createIcon(icon).get());
        button->callback = [this, action] { (this->*action)(); };
        add(SmartReference<Control>(button));
        return button;
    };
    mName = new Text(name.c_str());
    mName->setTruncateText(true);
    mName->setFixedWidth(160.0f);
    add(SmartReference<Control>(mName));
    mDescription = new Text(description.c_str());
    add(SmartReference<Control>(mDescription));
    mRecorder = new InputRecorder(command);
    mRecorder->onBegin = [this] { beginRecording(); };
    mRecorder->onCancel = [this] { showConfirmCancel(false); };
    mRecorder->onFinish = [this] { showConfirmCancel(false); };
    add(SmartReference<Control>(mRecorder));
    mConfirm = iconButton("keybind_view_confirm", "confirm.tga", &KeybindView::confirm);
    mCancel = iconButton("keybind_view_cancel", "cancel.tga", &KeybindView::cancel);
    // Has to follow the creation of both buttons, since it uses them without a null test.
    showConfirmCancel(false);
    // Outside the conflict group mIgnore stays null, and setBounds allows for that.
    if (conflictMode == 1)
        mIgnore = iconButton("keybind_view_ignore", "ignore.tga", &KeybindView::ignoreConflict);
    mReset = iconButton("keybind_view_reset_default", "reset.tga", &KeybindView::resetToDefault);
    mClear = iconButton("keybind_view_clear", "textureboxclear.tga", &KeybindView::clearBinding);
}

KeybindView::~KeybindView()
{
    // Otherwise the editor would keep a pointer to a destroyed row and call stopRecording on it
    // when the next capture begins.
    if (mEditor && mEditor->getRecordingRow() == this)
        mEditor->setRecordingRow(nullptr);
    // The recorder may outlive its row (the keyboard focus holds it): it must not call
    // back into a row that is gone.
    mRecorder->onBegin = nullptr;
    mRecorder->onCancel = nullptr;
    mRecorder->onFinish = nullptr;
    mRecorder->clearCapture();
    // Focus is dropped only when the recorder has it, so removing a row does not disturb typing
    // elsewhere.
    if (GUI::getFocus().get() == mRecorder)
        GUI::setFocus(nullptr, nullptr);
}

void KeybindView::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = 20.0f;
}

// Children are placed relative to the row, from 0 to W. With W = 600, buttons 20 wide and no
// ignore button, clear starts at 579, reset at 556, cancel at 533 and confirm at 510. The recorder
// then spans 373 to 553 when idle and 327 to 507 when recording. The idle place overlaps confirm
// and cancel, which are hidden at that time.
void KeybindView::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float W = rect.getWidth();
    auto place = [](Control* child, float left, float width) {
        if (child)
            child->setBounds(GUIRect(left, 0.0f, left + width, 20.0f));
    };
    const float nameWidth = keybindViewWidth(*mName);
    place(mName, 1.0f, nameWidth);
    place(mDescription, nameWidth + 18.0f, keybindViewWidth(*mDescription));
    // From the right edge inwards, 3 points apart.
    float right = W - 1.0f;
    // Returns the child's left edge and moves the running edge 3 points further left; a null child
    // takes no space.
    auto fromRight = [&right, &place](Control* child) {
        if (!child)
            return right;
        const float width = keybindViewWidth(*child);
        place(child, right - width, width);
        const float left = right - width;
        right = left - 3.0f;
        return left;
    };
    fromRight(mClear);
    const float resetLeft = fromRight(mReset);
    const float ignoreLeft = mIgnore ? fromRight(mIgnore) : resetLeft;
    fromRight(mCancel);
    const float confirmLeft = fromRight(mConfirm);
    const float recorderWidth = keybindViewWidth(*mRecorder);
    mIdleRect = GUIRect(ignoreLeft - 3.0f - recorderWidth, 0.0f, ignoreLeft - 3.0f, 20.0f);
    mRecordingRect = GUIRect(confirmLeft - 3.0f - recorderWidth, 0.0f, confirmLeft - 3.0f, 20.0f);
    mRecorder->setBounds(mRecorder->isRecording() ? mRecordingRect : mIdleRect);
}

// Recording can start or stop without a new layout, so the recorder is moved here between the two
// places that setBounds prepared.
void KeybindView::animateSelf()
{
    const bool recording = mRecorder->isRecording();
    mRecorder->setBounds(recording ? mRecordingRect : mIdleRect);
    mReset->setEnabled(!recording);
    mClear->setEnabled(!recording);
}

void KeybindView::drawSelf() const
{
    bool over = getMouseOver();
    for (const SmartReference<Control>& child : getChildren())
        over = over || child->getMouseOver();
    mName->setColor(over ? Theme::textSelectedColor : Theme::textColor);
}

void KeybindView::showConfirmCancel(bool shown)
{
    mConfirm->setHidden(!shown);
    mCancel->setHidden(!shown);
}

void KeybindView::releaseFocus() { GUI::setFocus(nullptr, nullptr); }

// Leaves the editor's recording row and the focus alone; callers handle those as their case needs.
void KeybindView::stopRecording()
{
    mRecorder->clearCapture();
    showConfirmCancel(false);
}

// Keeps one capture per editor: the other row is stopped before this one is registered. After
// detachEditor only the buttons change.
void KeybindView::beginRecording()
{
    if (mEditor) {
        KeybindView* other = mEditor->getRecordingRow();
        if (other && other != this)
            other->stopRecording();
        mEditor->setRecordingRow(this);
    }
    showConfirmCancel(true);
}

void KeybindView::confirm()
{
    if (mEditor)
        mEditor->setRecordingRow(nullptr);
    mRecorder->finalizeChanges();
    showConfirmCancel(false);
    releaseFocus();
}

void KeybindView::cancel()
{
    if (mEditor)
        mEditor->setRecordingRow(nullptr);
    stopRecording();
    releaseFocus();
}

void KeybindView::ignoreConflict()
{
    UserKeys::removeConflictKeybind(keybindViewBind(mCommand));
    saveKeybindViewChange();
    // The tree is rebuilt on the next tick: this row is part of it.
    if (mEditor)
        mEditor->placeGUILater();
    releaseFocus();
}

void KeybindView::resetToDefault()
{
    const KeyBind bind = keybindViewBind(mCommand);
    // If the default is itself empty there is nothing to collide with, so the question below is
    // skipped.
    const InputCommand binding = UserKeys::getDefaultInputCommand(bind);
    const HotkeyConflict conflict = UserKeys::checkHotkeyConflict(bind, binding);
    bool restore = true;
    if (conflict.found && binding.value >= 65536u) {
        const KeyBind other(conflict.hash, conflict.id.c_str());
        const std::string text = keybindViewMessage(
            "The default key combination conflicts with another hotkey ({}) Do you want to restore the default "
            "hotkey and clear the conflicting hotkey?",
            UserKeys::getName(other));
        if (WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO, text.c_str(), "KeyBind Conflict") ==
            WindowSystem::DIALOG_RESULT_AFFIRMATIVE) {
            UserKeys::setUserHotkey(other, InputCommand());
            saveKeybindViewChange();
        } else {
            // A refusal keeps both hotkeys and only ends the capture.
            stopRecording();
            restore = false;
        }
    }
    if (restore) {
        UserKeys::restoreDefaultHotkey(bind);
        saveKeybindViewChange();
    }
    if (mEditor) {
        if (mConflictMode == 1)
            mEditor->placeGUILater();
        mEditor->setRecordingRow(nullptr);
    }
    releaseFocus();
}

void KeybindView::clearBinding()
{
    if (mEditor)
        mEditor->setRecordingRow(nullptr);
    // Stores an empty binding for the command, unlike resetToDefault, which brings the default
    // back.
    UserKeys::setUserHotkey(keybindViewBind(mCommand), InputCommand());
    saveKeybindViewChange();
    releaseFocus();
}

}  // namespace qorv
