// qorv.UIControl and qorv.UIWindow: the floating windows scripts build, the control
// conversion every UI type shares, and the frame side of the instance's window set.
#include "python/PyUI.h"

#include "python/PluginSystem.h"
#include "python/PythonInstance.h"

#include "core/Log.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "scene/Editor.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

// Builds script windows and ties each native window to its Python object in both directions.
// uiWindowNew() creates the pair: the wrapper holds a reference to the window and the window holds
// one to the wrapper, so neither goes away until releasePyObject() breaks the cycle. Closing can
// start from the script, through uiWindowClose(), or from the native side, through onDestroy();
// both hand the window to its PythonInstance, which keeps the set of open windows. The conversions
// in pyui turn controls into Python wrappers and back, and the window's methods and attributes are
// built on them.
int64_t PyUILiveCount::sCount = 0;

// ---- Event callables of controls ----

PyControlCallback::PyControlCallback()
{
    // The instance is already set when the body runs. Registering lets it find this callable and
    // clear it at the stop, even if the control lives longer.
    if (instance)
        instance->registerControlCallback(this);
}

PyControlCallback::~PyControlCallback()
{
    if (!instance)
        return;
    instance->deregisterControlCallback(this);
    // The control may go with its frame, outside any run: the callable is released
    // under its own interpreter.
    PyObject* held = callable;
    // Cleared before the release, because dropping the last reference to a Python object can run
    // script code, which must not find the old pointer here.
    callable = nullptr;
    instance->releaseObject(held);
}

// ---- The native window ----

PyAutoWindow::PyAutoWindow(const char* title) : mOwner(PythonInstance::getActive())
{
    // The title is stored as the control's text, which onHide() later uses to find the plug-in.
    // mOwner is whichever instance is active during construction, and null outside a run.
    setText(title);
}

PyAutoWindow::~PyAutoWindow() = default;

// The size given here also becomes the default size and the floor that getDesiredSize() applies. A
// later call with smaller bounds lowers that floor.
void PyAutoWindow::setBounds(const GUIRect& bounds)
{
    AutoWindow::setBounds(bounds);
    setDefaultWidth(bounds.getWidth());
    setDefaultHeight(bounds.getHeight());
    mRememberedWidth = bounds.getWidth();
    mRememberedHeight = bounds.getHeight();
}

void PyAutoWindow::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    AutoWindow::getDesiredSize(width, height, stretchX, stretchY);
    // Never asks for less than the size last set: after setBounds() with 300 x 200, content that
    // wants 120 x 260 gives 300 x 260.
    width = std::max(width, mRememberedWidth);
    height = std::max(height, mRememberedHeight);
}

void PyAutoWindow::autoSize()
{
    // Calls Control's version directly, so AutoWindow's own autoSize() is not run.
    Control::autoSize();
    // Rounded up so that whoever receives the request never gets less room than the window takes:
    // a width of 300.2 is passed on as 301. The callback is optional.
    if (autoSizeRequest)
        autoSizeRequest(std::ceil(getBounds().getWidth()), std::ceil(getBounds().getHeight()));
}

void PyAutoWindow::animateSelf()
{
    AutoWindow::animateSelf();
    // Only a frame of its own: a docked window never names the frame it sits in.
    UIFrame* frame = getFrame();
    if (!frame || frame == UIFrame::getMainFrame())
        return;
    // A window inside a drawer or scroll box shares its container's frame: the
    // outermost window names it.
    for (const Control* above = getParent(); above; above = above->getParent())
        if (dynamic_cast<const AutoWindow*>(above))
            return;
    // setTitle() is called only when the text or the frame changed. The frame is compared too,
    // because a window moved to a new frame has to name it even if its text stayed the same.
    if (frame == mTitledFrame && mFrameTitle == getText())
        return;
    mTitledFrame = frame;
    mFrameTitle = getText();
    frame->setTitle(mFrameTitle.c_str());
}

void PyAutoWindow::onHide()
{
    AutoWindow::onHide();
    // Falls back to the owner's plug-in system when there is no existing one. The plug-in is
    // looked up by the window's current text, not by its id or mOwner, so every change of title
    // affects this lookup.
    PluginSystem* system = PluginSystem::getExisting();
    if (!system && mOwner)
        system = mOwner->getOwner();
    if (system)
        system->stopPluginWithWindow(getText());
}

void PyAutoWindow::onDestroy()
{
    AutoWindow::onDestroy();
    // A null object means the Python side was already let go, so a repeated onDestroy() stops
    // here.
    if (!mPyObject)
        return;
    // Deregistering and releasing can each drop a reference to this window, perhaps the last one;
    // this one keeps it valid until the method returns.
    SmartReference<Control> keep(this);
    if (PythonInstance* owner = mOwner; owner && owner->isRunning())
        owner->deregisterWindow(this);
    // Covers an owner that is no longer running. If deregistering already released the object,
    // both pointers are null and this does nothing.
    releasePyObject();
}

void PyAutoWindow::setPyObject(PyObject* object)
{
    // The new reference is taken before the old one is released, so setting the same object again
    // cannot free it in between.
    Py_XINCREF(object);
    PyObject* old = mPyObject;
    mPyObject = object;
    if (old && mOwner)
        mOwner->releaseObject(old);
}

// Both members are cleared before the release. Releasing may run uiWindowDealloc(), which compares
// getPyObject() with the dying wrapper: finding null, it does not close the window a second time.
// The wrapper may also hold the last reference to this window, so only locals are used from there
// on and callers that go on using the window need their own reference.
void PyAutoWindow::releasePyObject()
{
    PyObject* held = mPyObject;
    PythonInstance* owner = mOwner;
    mPyObject = nullptr;
    mOwner = nullptr;
    if (held && owner)
        owner->releaseObject(held);
}

// ---- The frame side of the instance's window set ----

void pyWindowShow(AutoWindow* window, const std::string& id)
{
    if (!Editor::Main) {
        window->setId(id);
        return;
    }
    // Another plug-in's window may hold the id already: frames find windows by id, so
    // this one gets a free id of its own rather than showing the other's frame.
    std::string editorId = id;
    // With "py_Tools" taken, tries "py_Tools (2)", then "py_Tools (3)", until an id is free. An id
    // that already belongs to this same window counts as free, so showing it again keeps its id.
    for (int32_t n = 2; Editor::Main->getWindow(editorId) && Editor::Main->getWindow(editorId) != window; ++n)
        editorId = id + " (" + std::to_string(n) + ")";
    Editor::Main->registerWindow(editorId, SmartReference<Window>(window));
    Editor::Main->showWindow(window);
}

void pyWindowDropFrame(AutoWindow* window)
{
    if (!Editor::Main || !window)
        return;
    SmartReference<Control> keep(window);
    // The id is copied, since the window is about to be taken apart while the id is still needed
    // for the second call.
    const std::string id = window->getId();
    // Destroying goes by id, so this makes sure the id still leads to this window and not to
    // another one registered under it.
    if (Editor::Main->getWindow(id) != window)
        return;
    Editor::Main->destroyWindow(id);
    // A window no frame holds stays in the registry after destroyWindow.
    Editor::Main->unregisterWindow(id);
}

void pyWindowReleaseObject(AutoWindow* window)
{
    // Windows that are not PyAutoWindow hold no Python object, so they are passed over.
    if (auto* scriptWindow = dynamic_cast<PyAutoWindow*>(window))
        scriptWindow->releasePyObject();
}

// ---- Conversions ----

namespace pyui {

// Returns a new reference, or null if the allocation failed. The type is a parameter so that a
// script's subclass of UIWindow gets an object of its own class.
PyObject* wrap(PyTypeObject* type, const SmartReference<Control>& control)
{
    PyObject* self = type->tp_alloc(type, 0);
    if (self)
        reinterpret_cast<PyUIControlObject*>(self)->control = control;
    return self;
}

// Makes a new wrapper on each call, so two conversions of one control give different Python
// objects that share the native control. The wrapper has the built-in type, even if the script
// first made the control through a subclass. The first matching cast decides, so a kind derived
// from another one listed here has to be tested before it.
PyObject* toPyObject(const SmartReference<Control>& control)
{
    Control* c = control.get();
    if (!c)
        Py_RETURN_NONE;
    PyTypeObject* type = nullptr;
    if (dynamic_cast<PyUIDrawer::CallbackDrawer*>(c))
        type = &PyUIDrawerType;
    else if (dynamic_cast<PyUIScrollBox::CallbackScrollBox*>(c))
        type = &PyUIScrollBoxType;
    else if (dynamic_cast<PyUIColorPicker::CallbackColorPicker*>(c))
        type = &PyUIColorPickerType;
    else if (dynamic_cast<PyUIListBox::CallbackListBox*>(c))
        type = &PyUIListBoxType;
    else if (dynamic_cast<Text*>(c))
        type = &PyUILabelType;
    else if (dynamic_cast<PyUIButton::CallbackButton*>(c))
        type = &PyUIButtonType;
    else if (dynamic_cast<PyUITextField::TextfieldString*>(c))
        type = &PyUITextFieldType;
    else if (dynamic_cast<PyUITextFieldInt::TextFieldInt*>(c))
        type = &PyUITextFieldIntType;
    else if (dynamic_cast<PyUITextFieldFloat::TextfieldFloat*>(c))
        type = &PyUITextFieldFloatType;
    else if (dynamic_cast<PyUISliderFloat::SliderFloat*>(c))
        type = &PyUISliderFloatType;
    else if (dynamic_cast<PyUISliderInt::SliderInt*>(c))
        type = &PyUISliderIntType;
    else if (dynamic_cast<PyUICheckBox::CallbackCheckBox*>(c))
        type = &PyUICheckBoxType;
    else if (dynamic_cast<AutoWindow*>(c))
        type = &PyUIWindowType;
    // Reached by a control of none of the kinds above; uiWindowGetElements() then fails as a whole
    // instead of skipping the child.
    if (!type)
        return PyUtils::raise(PyExc_NotImplementedError, "The control is not implemented");
    return wrap(type, control);
}

bool fromPyObject(PyObject* object, SmartReference<Control>* out)
{
    // Python calls an attribute setter with a null value for "del obj.attr".
    if (!object) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return false;
    }
    if (!PyObject_TypeCheck(object, &PyUIControlType)) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a Control");
        return false;
    }
    const SmartReference<Control>& control = reinterpret_cast<PyUIControlObject*>(object)->control;
    // The type check alone is not enough: a wrapper can be of the right type and hold no control.
    // On every failure *out is left as it was.
    if (!control) {
        PyErr_SetString(PyExc_TypeError, "The Control doesn't exist anymore");
        return false;
    }
    *out = control;
    return true;
}

PyObject* getText(PyObject* self, void*)
{
    Control* control = native<Control>(self);
    // A null control is returned as a plain failure, so native() has to have set the Python
    // exception already. The other accessors rely on this too.
    return control ? PyUtils::toPyObject(control->getText()) : nullptr;
}

int setText(PyObject* self, PyObject* value, void*)
{
    std::string text;
    if (!PyUtils::fromPyObject(value, &text))
        return -1;
    Control* control = native<Control>(self);
    if (!control)
        return -1;
    control->setText(text.c_str());
    return 0;
}

// Fills in what the control types share; the caller adds its own tp_new, methods and attributes.
// Py_TPFLAGS_BASETYPE lets scripts derive classes from them. Name, doc and base are stored as
// pointers, so they must outlive the type.
PyTypeObject controlType(const char* name, const char* doc, PyTypeObject* base)
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = name;
    type.tp_basicsize = sizeof(PyUIControlObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = doc;
    type.tp_base = base;
    type.tp_alloc = &PyUtils::objectAlloc<PyUIControlObject>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyUIControlObject>;
    type.tp_repr = &PyUtils::repr;
    return type;
}

}  // namespace pyui

// ---- qorv.UIWindow ----

namespace {

PyObject* uiWindowClose(PyObject* self, PyObject*)
{
    auto* window = dynamic_cast<PyAutoWindow*>(reinterpret_cast<PyUIControlObject*>(self)->control.get());
    // After a first close the window has no owner, so closing again does nothing and still returns
    // None. Nothing is done either once the instance has stopped running.
    if (window && window->getOwner() && window->getOwner()->isRunning())
        window->getOwner()->deregisterWindow(window);
    Py_RETURN_NONE;
}

void uiWindowDealloc(PyObject* self)
{
    // Only the object the window holds can close it; that object is released only by
    // a close, so a second wrapper of the same window (from uiWindowGetElements) going away
    // leaves the window open.
    auto* window = dynamic_cast<PyAutoWindow*>(reinterpret_cast<PyUIControlObject*>(self)->control.get());
    if (window && window->getPyObject() == self)
        uiWindowClose(self, nullptr);
    PyUtils::objectDealloc<PyUIControlObject>(self);
}

PyObject* uiWindowNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"name", nullptr};
    // Used when the script gives no name, so a second unnamed window fails the check below while
    // the first is still registered.
    const char* name = "New Object";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|s", const_cast<char**>(kNames), &name))
        return nullptr;
    PythonInstance* active = PythonInstance::getActive();
    if (active && active->hasWindow(name))
        return PyUtils::raise(PyExc_NameError, "Every UIWindow name must be unique.");
    // This reference owns the window until the wrapper has its own; if wrap() fails, returning
    // frees the window.
    SmartReference<PyAutoWindow> window(new PyAutoWindow(name));
    window->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 300.0f, 200.0f));
    window->autoSize();
    // Set again after autoSize(), so the defaults are 300 x 200 whatever size it settled on.
    window->setDefaultWidth(300.0f);
    window->setDefaultHeight(200.0f);
    window->setModal();
    PyObject* self = pyui::wrap(type, SmartReference<Control>(window.get()));
    if (!self)
        return nullptr;
    // The window takes its own reference beside the one returned to the script. A script that
    // drops its variable therefore does not close the window.
    window->setPyObject(self);
    // Comes last, so the instance receives a window that already has its size and its Python
    // object.
    if (active)
        active->registerWindow(window.get());
    return self;
}

PyObject* uiWindowGetTitle(PyObject* self, void*)
{
    AutoWindow* window = pyui::native<AutoWindow>(self);
    return window ? PyUtils::toPyObject(window->getText()) : nullptr;
}

int uiWindowSetTitle(PyObject* self, PyObject* value, void*)
{
    std::string title;
    if (!PyUtils::fromPyObject(value, &title))
        return -1;
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return -1;
    // Passes the title to the nearest GUIRoot above, if there is one, and leaves any further up
    // alone. The window's own text is set in either case.
    for (Control* c = window->getParent(); c; c = c->getParent())
        if (auto* root = dynamic_cast<GUIRoot*>(c)) {
            root->setTitleText(title.c_str());
            break;
        }
    window->setText(title.c_str());
    return 0;
}

PyObject* uiWindowGetVisible(PyObject* self, void*)
{
    AutoWindow* window = pyui::native<AutoWindow>(self);
    return window ? PyUtils::toPyObject(!window->getHidden()) : nullptr;
}

int uiWindowSetVisible(PyObject* self, PyObject* value, void*)
{
    bool visible = false;
    if (!PyUtils::fromPyObject(value, &visible))
        return -1;
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return -1;
    // Setting the current state again does nothing, so a window hidden twice in a row calls
    // onHide() once.
    if (visible == !window->getHidden())
        return 0;
    window->setHidden(!visible);
    // A hidden script window stops its plug-in, as when its frame is hidden.
    if (!visible)
        window->onHide();
    return 0;
}

// One body serves both attributes; the flag picks width or height at compile time.
template <bool Width>
PyObject* uiWindowGetSize(PyObject* self, void*)
{
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return nullptr;
    return PyUtils::toPyObject(Width ? window->getBounds().getWidth() : window->getBounds().getHeight());
}

template <bool Width>
int uiWindowSetSize(PyObject* self, PyObject* value, void*)
{
    float size = 0.0f;
    if (!PyUtils::fromPyObject(value, &size))
        return -1;
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return -1;
    GUIRect bounds = window->getBounds();
    if (Width) {
        // The minimum is raised or lowered along with the bounds, so that autoSize() does not undo
        // the request. On a 300 x 200 window, width = 400 sets the minimum width to 400 and the
        // bounds to 400 x 200. Content that needs more room can still make the window larger, so
        // reading the attribute back may give more than was set.
        window->setMinimumWidth(size);
        bounds.setWidth(size);
    } else {
        window->setMinimumHeight(size);
        bounds.setHeight(size);
    }
    window->setBounds(bounds);
    window->autoSize();
    return 0;
}

PyObject* uiWindowAddElement(PyObject* self, PyObject* args)
{
    PyObject* child = nullptr;
    if (!PyArg_ParseTuple(args, "O", &child))
        return nullptr;
    // Keeps the child alive through the layout calls, independently of the wrapper that was passed
    // in.
    SmartReference<Control> control;
    if (!pyui::fromPyObject(child, &control))
        return nullptr;
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return nullptr;
    if (control.get() == window)
        return PyUtils::raise(PyExc_ValueError, "A window cannot hold itself");
    window->add(control);
    window->addElement(control);
    // Each added element lays out and resizes the window at once, so scripts need no layout call
    // of their own.
    window->arrangeElements();
    window->autoSize();
    window->checkResize();
    Py_RETURN_NONE;
}

PyObject* uiWindowAddReturn(PyObject* self, PyObject*)
{
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return nullptr;
    window->addReturn(1);
    Py_RETURN_NONE;
}

PyObject* uiWindowAddSpace(PyObject* self, PyObject* args)
{
    float width = 0.0f;
    // The "f" format also accepts Python integers; anything that is not a number raises TypeError.
    if (!PyArg_ParseTuple(args, "f", &width))
        return nullptr;
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return nullptr;
    window->addSpace(width);
    Py_RETURN_NONE;
}

PyObject* uiWindowAddStretchSpace(PyObject* self, PyObject*)
{
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return nullptr;
    window->addStretchSpace();
    Py_RETURN_NONE;
}

PyObject* uiWindowClearElements(PyObject* self, PyObject*)
{
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return nullptr;
    // Controls that a script still holds wrappers for stay alive through those references and can
    // be added again.
    window->clearElements();
    Py_RETURN_NONE;
}

PyObject* uiWindowGetElements(PyObject* self, PyObject*)
{
    AutoWindow* window = pyui::native<AutoWindow>(self);
    if (!window)
        return nullptr;
    // A copy: converting never changes the children, but a script's subclass might.
    const std::vector<SmartReference<Control>> children = window->getChildren();
    PyObject* list = PyList_New(0);
    if (!list)
        return nullptr;
    for (const SmartReference<Control>& child : children) {
        PyObject* item = pyui::toPyObject(child);
        // PyList_Append() takes a reference of its own, so the one from toPyObject() is dropped on
        // success and failure alike. Py_XDECREF covers the case where the conversion itself gave
        // null.
        if (!item || PyList_Append(list, item) < 0) {
            Py_XDECREF(item);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(item);
    }
    return list;
}

// Python reads the table until the all-null entry. The type keeps a pointer to it, so it has to
// stay in static storage.
PyGetSetDef sUIWindowGetSet[] = {
    {"title", &uiWindowGetTitle, &uiWindowSetTitle, "title: str", nullptr},
    {"visible", &uiWindowGetVisible, &uiWindowSetVisible, "visible: bool", nullptr},
    {"width", &uiWindowGetSize<true>, &uiWindowSetSize<true>, "width: float", nullptr},
    {"height", &uiWindowGetSize<false>, &uiWindowSetSize<false>, "height: float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Functions marked METH_NOARGS are called with null as their second argument, so they must not
// read it.
PyMethodDef sUIWindowMethods[] = {
    {"addElement", &uiWindowAddElement, METH_VARARGS, "addElement(child: qorv.UIControl)\n\nAdds the control to the window."},
    {"addReturn", &uiWindowAddReturn, METH_NOARGS, "addReturn()\n\nThe elements after it start a new row."},
    {"addSpace", &uiWindowAddSpace, METH_VARARGS, "addSpace(width: float)\n\nAn empty gap of that width."},
    {"addStretchSpace", &uiWindowAddStretchSpace, METH_NOARGS,
     "addStretchSpace()\n\nPushes the elements after it to the end of the row."},
    {"clearElements", &uiWindowClearElements, METH_NOARGS, "clearElements()\n\nRemoves every control."},
    {"getElements", &uiWindowGetElements, METH_NOARGS,
     "getElements() -> List[qorv.UIControl]\n\nNew wrappers of the window's controls, in order."},
    {"close", &uiWindowClose, METH_NOARGS, "close()\n\nCloses the window and its frame."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject uiWindowMakeUIWindowType()
{
    PyTypeObject type = pyui::controlType("qorv.UIWindow", "UIWindow", &PyUIControlType);
    type.tp_new = &uiWindowNew;
    // Replaces the plain deallocator from controlType(), so that the window is closed, where
    // needed, before the object's memory goes.
    type.tp_dealloc = &uiWindowDealloc;
    type.tp_getset = sUIWindowGetSet;
    type.tp_methods = sUIWindowMethods;
    return type;
}

}  // namespace

PyTypeObject PyUIControlType = pyui::controlType("qorv.UIControl", "User Interface Control", nullptr);
// Stores only the address of PyUIControlType as its base. Python needs both types readied before
// scripts can use them.
PyTypeObject PyUIWindowType = uiWindowMakeUIWindowType();

}  // namespace qorv
