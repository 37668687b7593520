#pragma once

// Script windows and the controls scripts put into them: the native classes behind
// qorv.UIWindow and the qorv.UI* control types, the wrapper layout they share, and the
// conversion between a control and its Python type. Include only from python/*.cpp.
//
// Lifetimes: a script window and its Python object refer to each other until the
// window is closed (close(), the object's release, the frame closed by hand, or the
// instance's stop); closing drops the window's side. Event callables of controls are
// registered with the instance that made them, which clears them before its
// interpreter ends, so a control that outlives it runs nothing.
//
// Main thread only.

#include "python/PyCallbacks.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <cstdint>
#include <string>

namespace qorv {

// The layout of every UI wrapper: one counted reference to its control.
struct PyUIControlObject {
    PyObject_HEAD
    SmartReference<Control> control;
};

// Counts the native script controls alive, so tests can see that closing releases them.
struct PyUILiveCount {
    PyUILiveCount() { ++sCount; }
    ~PyUILiveCount() { --sCount; }
    PyUILiveCount(const PyUILiveCount&) = delete;
    PyUILiveCount& operator=(const PyUILiveCount&) = delete;
    static int64_t sCount;
};

// An event callable of a control: bound to the instance active when the control was
// made, and registered with it until the control goes or the instance stops.
class PyControlCallback final : public PyCallback {
public:
    PyControlCallback();
    ~PyControlCallback() override;
};

// The native side of qorv.UIWindow.
class PyAutoWindow : public AutoWindow {
public:
    explicit PyAutoWindow(const char* title);
    ~PyAutoWindow() override;

    // Also remembered as the default and auto size, so later layouts keep it.
    void setBounds(const GUIRect& bounds) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    // Asks the frame for the remembered size (or the content's, when larger), never
    // for the content's alone, which would shrink the window to its controls.
    void autoSize() override;
    // The desktop's title of the frame follows the window's title.
    void animateSelf() override;
    // Hiding stops the plug-in that owns a window of this title.
    void onHide() override;
    // The frame went away: the Python side is closed and let go.
    void onDestroy() override;

    // The window's counted reference to its Python object (null once closed).
    PyObject* getPyObject() const { return mPyObject; }
    void setPyObject(PyObject* object);
    // Drops that reference under the instance that made the window; the window then
    // belongs to no instance (the instance may go before the window does).
    void releasePyObject();
    // The instance whose window set holds the window; null once it left the set.
    PythonInstance* getOwner() const { return mOwner; }

private:
    PyUILiveCount mLive;
    PyObject* mPyObject = nullptr;
    PythonInstance* mOwner = nullptr;
    float mRememberedWidth = 0.0f;
    float mRememberedHeight = 0.0f;
    UIFrame* mTitledFrame = nullptr;
    std::string mFrameTitle;
};

namespace PyUIBaseSlider {
// A slider with a number box beside it, both following the subclass's value.
class BaseSlider : public AutoWindow {
public:
    BaseSlider();
    ~BaseSlider() override;
    Slider* getSlider() const { return slider.get(); }
    TextBox* getNumberBox() const { return numberBox.get(); }

    PyControlCallback onChange;
    SmartReference<Slider> slider;
    SmartReference<TextBox> numberBox;

private:
    PyUILiveCount mLive;
};
}  // namespace PyUIBaseSlider

namespace PyUISliderFloat {
class SliderFloat final : public PyUIBaseSlider::BaseSlider {
public:
    SliderFloat();
    float value = 0.0f;
};
}  // namespace PyUISliderFloat

namespace PyUISliderInt {
class SliderInt final : public PyUIBaseSlider::BaseSlider {
public:
    SliderInt();
    int32_t value = 0;
};
}  // namespace PyUISliderInt

namespace PyUIBaseTextField {
// A text box whose Return runs onChange and whose Escape (or focus lost without a new
// value) runs onCancel.
class BaseTextfield : public TextBox {
public:
    BaseTextfield();
    ~BaseTextfield() override;
    PyControlCallback onChange;
    PyControlCallback onCancel;
    float getFixedWidthValue() const { return mFixedWidthValue; }
    void setFixedWidthValue(float width);

private:
    PyUILiveCount mLive;
    float mFixedWidthValue = 0.0f;
};
}  // namespace PyUIBaseTextField

namespace PyUITextField {
class TextfieldString final : public PyUIBaseTextField::BaseTextfield {
public:
    TextfieldString();
    std::string value;
};
}  // namespace PyUITextField

namespace PyUITextFieldInt {
class TextFieldInt final : public PyUIBaseTextField::BaseTextfield {
public:
    TextFieldInt();
    int32_t value = 0;
};
}  // namespace PyUITextFieldInt

namespace PyUITextFieldFloat {
class TextfieldFloat final : public PyUIBaseTextField::BaseTextfield {
public:
    TextfieldFloat();
    float value = 0.0f;
};
}  // namespace PyUITextFieldFloat

namespace PyUIButton {
class CallbackButton final : public Button {
public:
    explicit CallbackButton(const char* text);
    // The toolkit's button keeps its frameless flag to itself.
    void setFramelessFlag(bool frameless)
    {
        mFramelessFlag = frameless;
        setFrameless(frameless);
    }
    bool getFramelessFlag() const { return mFramelessFlag; }
    PyControlCallback onClick;

private:
    PyUILiveCount mLive;
    bool mFramelessFlag = false;
};
}  // namespace PyUIButton

namespace PyUICheckBox {
class CallbackCheckBox final : public CheckBox {
public:
    explicit CallbackCheckBox(const char* label);
    bool value = false;
    PyControlCallback onChange;

private:
    PyUILiveCount mLive;
};
}  // namespace PyUICheckBox

namespace PyUIListBox {
class CallbackListBox final : public ListBox {
public:
    explicit CallbackListBox(const char* text);
    PyControlCallback onSelect;
    PyControlCallback onMenuOpen;

private:
    PyUILiveCount mLive;
};
}  // namespace PyUIListBox

namespace PyUIColorPicker {
class CallbackColorPicker final : public ColorPicker {
public:
    explicit CallbackColorPicker(const char* title);
    float rgb[3] = {1.0f, 1.0f, 1.0f};

private:
    PyUILiveCount mLive;
};
}  // namespace PyUIColorPicker

namespace PyUIDrawer {
class CallbackDrawer final : public Drawer {
public:
    explicit CallbackDrawer(const char* title);
    PyControlCallback onOpenClose;

private:
    PyUILiveCount mLive;
};
}  // namespace PyUIDrawer

namespace PyUIScrollBox {
class CallbackScrollBox final : public ScrollBox {
public:
    CallbackScrollBox();

private:
    PyUILiveCount mLive;
};
}  // namespace PyUIScrollBox

// The UI types, in the module's order.
extern PyTypeObject PyUIControlType;
extern PyTypeObject PyUIWindowType;
extern PyTypeObject PyUIBaseSliderType;
extern PyTypeObject PyUISliderFloatType;
extern PyTypeObject PyUISliderIntType;
extern PyTypeObject PyUIBaseTextFieldType;
extern PyTypeObject PyUITextFieldType;
extern PyTypeObject PyUITextFieldIntType;
extern PyTypeObject PyUITextFieldFloatType;
extern PyTypeObject PyUIButtonType;
extern PyTypeObject PyUICheckBoxType;
extern PyTypeObject PyUILabelType;
extern PyTypeObject PyUIListBoxType;
extern PyTypeObject PyUIColorPickerType;
extern PyTypeObject PyUIDrawerType;
extern PyTypeObject PyUIScrollBoxType;

namespace pyui {

// A new wrapper of the UI type chosen by the control's class; None for null. A control
// with no Python type logs "The control is not implemented" and raises
// NotImplementedError (null returned).
PyObject* toPyObject(const SmartReference<Control>& control);
// The control a UI object holds: true, or false with TypeError set ("The attribute value
// must be a Control", "The Control doesn't exist anymore", "Cannot delete the attribute").
bool fromPyObject(PyObject* object, SmartReference<Control>* out);

// The wrapper's control as T, or null with TypeError "The Control doesn't exist
// anymore" set.
template <typename T>
T* native(PyObject* self)
{
    T* control = dynamic_cast<T*>(reinterpret_cast<PyUIControlObject*>(self)->control.get());
    if (!control)
        PyErr_SetString(PyExc_TypeError, "The Control doesn't exist anymore");
    return control;
}

// Getter and setter of a value the native control owns; a write fires no event.
template <typename C, typename V, V C::*Member>
PyObject* getValue(PyObject* self, void*)
{
    C* control = native<C>(self);
    return control ? PyUtils::toPyObject(control->*Member) : nullptr;
}

template <typename C, typename V, V C::*Member>
int setValue(PyObject* self, PyObject* value, void*)
{
    V v{};
    if (!PyUtils::fromPyObject(value, &v))
        return -1;
    C* control = native<C>(self);
    if (!control)
        return -1;
    control->*Member = v;
    return 0;
}

// Getter and setter of an event callable.
template <typename C, PyControlCallback C::*Member>
PyObject* getCallback(PyObject* self, void*)
{
    C* control = native<C>(self);
    return control ? (control->*Member).getCallablePyObject() : nullptr;
}

template <typename C, PyControlCallback C::*Member>
int setCallback(PyObject* self, PyObject* value, void*)
{
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    C* control = native<C>(self);
    if (!control)
        return -1;
    return (control->*Member).setCallable(value) ? 0 : -1;
}

// The control's text (a label, title or caption).
PyObject* getText(PyObject* self, void*);
int setText(PyObject* self, PyObject* value, void*);

// A new wrapper of `type` (a script's subclass included) holding the control.
PyObject* wrap(PyTypeObject* type, const SmartReference<Control>& control);

// What every UI type shares: the layout, allocation, release and text form.
PyTypeObject controlType(const char* name, const char* doc, PyTypeObject* base);

}  // namespace pyui

// The frame side of script windows, called by the instance (PyUIWindow.cpp).
void pyWindowShow(AutoWindow* window, const std::string& id);
void pyWindowDropFrame(AutoWindow* window);
void pyWindowReleaseObject(AutoWindow* window);

}  // namespace qorv
