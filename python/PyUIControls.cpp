// The other controls of script windows: button, check box, label, list box, colour
// picker, and the drawer and scroll box that each hold a second script window.
#include "python/PyUI.h"

#include "python/PythonInstance.h"

#include "core/FileSystem.h"
#include "gui/GUIDraw.h"
#include "gui/Menu.h"
#include "gui/Theme.h"

#include <cmath>
#include <cstdint>

namespace qorv {

// ---- Native controls ----

namespace PyUIButton {
// The lambda reads onClick when it runs, so a callable that a script sets or replaces later takes
// effect without touching this constructor. It captures a bare pointer and holds no reference, so
// the button must still be alive when it is called.
CallbackButton::CallbackButton(const char* text) : Button(text)
{
    callback = [this] { onClick.execute(); };
    // Script icons are drawn as they come, not premultiplied.
    premultipliedIcon = false;
}
}  // namespace PyUIButton

namespace PyUICheckBox {
CallbackCheckBox::CallbackCheckBox(const char* label) : CheckBox(label)
{
    // This is the member that the script's value property reads and writes through pyui::getValue
    // and setValue. Tracking it makes the native box and the script share one state, so neither
    // has to tell the other about a change.
    trackValue(value);
    callback = [this] { onChange.execute(); };
}
}  // namespace PyUICheckBox

namespace PyUIListBox {
CallbackListBox::CallbackListBox(const char* text) : ListBox(text)
{
    selectCallback = [this] { onSelect.execute(); };
    openCallback = [this] { onMenuOpen.execute(); };
}
}  // namespace PyUIListBox

namespace PyUIColorPicker {
// uiControlSetColor writes three floats into rgb and calls no setter of the picker, so this
// tracking is what carries a script's colour into the native control.
CallbackColorPicker::CallbackColorPicker(const char* title) : ColorPicker(title) { trackColor(rgb); }
}  // namespace PyUIColorPicker

namespace PyUIDrawer {
CallbackDrawer::CallbackDrawer(const char* title) : Drawer(title)
{
    callback = [this] {
        // The contents are laid out before the script hears of the change, so an onOpenClose
        // handler that reads sizes finds them up to date. With nothing contained, the layout step
        // is skipped and the handler still runs.
        if (Window* contents = getContainedWindow())
            contents->checkResize();
        onOpenClose.execute();
    };
}
}  // namespace PyUIDrawer

namespace PyUIScrollBox {
CallbackScrollBox::CallbackScrollBox() { setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 300.0f, 200.0f)); }
}  // namespace PyUIScrollBox

namespace {

using PyUIButton::CallbackButton;
using PyUICheckBox::CallbackCheckBox;
using PyUIColorPicker::CallbackColorPicker;
using PyUIDrawer::CallbackDrawer;
using PyUIListBox::CallbackListBox;
using PyUIScrollBox::CallbackScrollBox;

// The one optional "name" every constructor here takes.
bool uiControlName(PyObject* args, PyObject* keywords, const char* fallback, const char** name)
{
    static const char* kNames[] = {"name", nullptr};
    *name = fallback;
    // The bar in the format makes the name optional. The parser does not touch *name when it is
    // left out, which is why the fallback is stored first. The pointer it stores belongs to the
    // Python string, so the constructors use it right away, while the arguments are still alive.
    return PyArg_ParseTupleAndKeywords(args, keywords, "|s", const_cast<char**>(kNames), name) != 0;
}

// ---- qorv.UIButton ----

PyObject* uiControlButtonNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    // The named constructors parse first, so a bad argument raises before a native control exists.
    // The new control then goes to pyui::wrap inside a SmartReference, which releases it if the
    // wrapping fails.
    const char* name = nullptr;
    if (!uiControlName(args, keywords, "", &name))
        return nullptr;
    return pyui::wrap(type, SmartReference<Control>(new CallbackButton(name)));
}

// Python expects a pending exception whenever a getter returns null. A null from pyui::native is
// passed on with nothing raised here, so the getters count on native having set the exception.
PyObject* uiControlGetLit(PyObject* self, void*)
{
    CallbackButton* button = pyui::native<CallbackButton>(self);
    return button ? PyUtils::toPyObject(button->getLit()) : nullptr;
}

// A setter answers 0 for success and -1 with an exception pending. The value is converted before
// the control is looked up, so a value of the wrong type leaves the button as it was.
int uiControlSetLit(PyObject* self, PyObject* value, void*)
{
    bool lit = false;
    if (!PyUtils::fromPyObject(value, &lit))
        return -1;
    CallbackButton* button = pyui::native<CallbackButton>(self);
    if (!button)
        return -1;
    button->setLit(lit);
    return 0;
}

PyObject* uiControlGetFrameless(PyObject* self, void*)
{
    CallbackButton* button = pyui::native<CallbackButton>(self);
    return button ? PyUtils::toPyObject(button->getFramelessFlag()) : nullptr;
}

int uiControlSetFrameless(PyObject* self, PyObject* value, void*)
{
    bool frameless = false;
    if (!PyUtils::fromPyObject(value, &frameless))
        return -1;
    CallbackButton* button = pyui::native<CallbackButton>(self);
    if (!button)
        return -1;
    button->setFramelessFlag(frameless);
    return 0;
}

PyObject* uiControlSetIcon(PyObject* self, PyObject* args)
{
    PyObject* argument = nullptr;
    // The format makes the argument optional so that a missing one arrives as null. A missing
    // argument, too many arguments and a value that is not a str then all end in the same
    // TypeError, after PyErr_Clear has dropped the parser's own message.
    if (!PyArg_ParseTuple(args, "|O", &argument) || !argument || !PyUnicode_Check(argument)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a string");
        return nullptr;
    }
    const char* path = PyUnicode_AsUTF8(argument);
    if (!path)
        return nullptr;
    CallbackButton* button = pyui::native<CallbackButton>(self);
    if (!button)
        return nullptr;
    // A relative path is turned down before createIcon is called, with the same exception as a
    // file that yields no icon, so a script has one error to catch for both cases.
    if (!FileSystem::isAbsolutePath(path))
        return PyUtils::raise(PyExc_FileNotFoundError, "Could not create an icon from file provided.");
    SmartReference<GUITexture> icon = GUIDraw::createIcon(path);
    if (!icon)
        return PyUtils::raise(PyExc_FileNotFoundError, "Could not create an icon from file provided.");
    button->setIcon(icon.get());
    Py_RETURN_NONE;
}

// The order is left, right, top, bottom, not the clockwise order of CSS: setIconPadding(4, 4, 2,
// 2) puts 4 on both sides and 2 above and below.
PyObject* uiControlSetIconPadding(PyObject* self, PyObject* args)
{
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    if (!PyArg_ParseTuple(args, "ffff", &left, &right, &top, &bottom)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a string");
        return nullptr;
    }
    CallbackButton* button = pyui::native<CallbackButton>(self);
    if (!button)
        return nullptr;
    button->setIconPadding(left, right, top, bottom);
    Py_RETURN_NONE;
}

// Python keeps a pointer to this table, not a copy, so the table has to live as long as the type.
// The row of nulls ends the scan. The member pointer given to the callback templates ties the
// property to the field that the constructor's lambda executes.
PyGetSetDef sButtonGetSet[] = {
    {"text", &pyui::getText, &pyui::setText, "text: str", nullptr},
    {"lit", &uiControlGetLit, &uiControlSetLit, "lit: bool", nullptr},
    {"frameless", &uiControlGetFrameless, &uiControlSetFrameless, "frameless: bool", nullptr},
    {"onClick", &pyui::getCallback<CallbackButton, &CallbackButton::onClick>,
     &pyui::setCallback<CallbackButton, &CallbackButton::onClick>, "onClick: Callable[[], None]", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sButtonMethods[] = {
    {"setIcon", &uiControlSetIcon, METH_VARARGS, "setIcon(icon: str)\n\nThe button's icon from an image file (absolute path)."},
    {"setIconPadding", &uiControlSetIconPadding, METH_VARARGS,
     "setIconPadding(left: float = 0, right: float = 0, top: float = 0, bottom: float = 0)\n\n"
     "Space around the icon; all four are required."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.UICheckBox ----

PyObject* uiControlCheckBoxNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    const char* name = nullptr;
    if (!uiControlName(args, keywords, "", &name))
        return nullptr;
    return pyui::wrap(type, SmartReference<Control>(new CallbackCheckBox(name)));
}

PyGetSetDef sCheckBoxGetSet[] = {
    {"value", &pyui::getValue<CallbackCheckBox, bool, &CallbackCheckBox::value>,
     &pyui::setValue<CallbackCheckBox, bool, &CallbackCheckBox::value>, "value: bool", nullptr},
    {"label", &pyui::getText, &pyui::setText, "label: str", nullptr},
    {"onChange", &pyui::getCallback<CallbackCheckBox, &CallbackCheckBox::onChange>,
     &pyui::setCallback<CallbackCheckBox, &CallbackCheckBox::onChange>, "onChange: Callable[[], None]", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- qorv.UILabel ----

PyObject* uiControlLabelNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    const char* name = nullptr;
    // A label made without a name shows New Object, where the button and check box start blank. It
    // has no events to pass on, so a plain Text is wrapped instead of a callback subclass.
    if (!uiControlName(args, keywords, "New Object", &name))
        return nullptr;
    return pyui::wrap(type, SmartReference<Control>(new Text(name)));
}

PyObject* uiControlGetFixedWidth(PyObject* self, void*)
{
    Text* label = pyui::native<Text>(self);
    return label ? PyUtils::toPyObject(label->getFixedWidth()) : nullptr;
}

int uiControlSetFixedWidth(PyObject* self, PyObject* value, void*)
{
    float width = 0.0f;
    if (!PyUtils::fromPyObject(value, &width))
        return -1;
    Text* label = pyui::native<Text>(self);
    if (!label)
        return -1;
    // A new width changes the room the label needs, so it is measured again straight away; without
    // checkResize it could keep its old size until something else caused a layout.
    label->setFixedWidth(width);
    label->checkResize();
    return 0;
}

PyObject* uiControlSetMonospaced(PyObject* self, PyObject* args)
{
    PyObject* monospaced = nullptr;
    // This format lets True and False through and raises TypeError for other types, 1 and 0
    // included. Since bool has just those two objects, comparing the pointer with Py_True is
    // enough to choose the font.
    if (!PyArg_ParseTuple(args, "O!", &PyBool_Type, &monospaced))
        return nullptr;
    Text* label = pyui::native<Text>(self);
    if (!label)
        return nullptr;
    label->getFont().load(monospaced == Py_True ? Theme::monospaceFont : Theme::font);
    label->checkResize();
    Py_RETURN_NONE;
}

PyGetSetDef sLabelGetSet[] = {
    {"text", &pyui::getText, &pyui::setText, "text: str", nullptr},
    {"fixedWidth", &uiControlGetFixedWidth, &uiControlSetFixedWidth, "fixedWidth: float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sLabelMethods[] = {
    {"setMonospaced", &uiControlSetMonospaced, METH_VARARGS,
     "setMonospaced(monospaced: bool)\n\nThe theme's monospace font when true, its regular font when false."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.UIListBox ----

PyObject* uiControlListBoxNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    const char* name = nullptr;
    if (!uiControlName(args, keywords, "", &name))
        return nullptr;
    // The list is held in its own type first because its menu is moved before wrapping. The second
    // reference is made from the raw pointer, which relies on the count being kept in the control
    // itself and not in the reference.
    SmartReference<CallbackListBox> list(new CallbackListBox(name));
    list->getMenu()->moveTo(0.0f, 0.0f);
    return pyui::wrap(type, SmartReference<Control>(list.get()));
}

PyObject* uiControlGetSelectedItem(PyObject* self, void*)
{
    CallbackListBox* list = pyui::native<CallbackListBox>(self);
    // No selection (-1) reads as 4294967295.
    return list ? PyUtils::toPyObject(uint32_t(list->getSelectedItem())) : nullptr;
}

int uiControlSetSelectedItem(PyObject* self, PyObject* value, void*)
{
    // Negative numbers raise the conversion's OverflowError.
    uint32_t index = 0;
    if (!PyUtils::fromPyObject(value, &index))
        return -1;
    CallbackListBox* list = pyui::native<CallbackListBox>(self);
    if (!list)
        return -1;
    // Selecting can run the script's onSelect, and that script may drop the last other reference
    // to this list box. keep holds the object until selectItem has returned.
    SmartReference<Control> keep(list);
    // The cast undoes the unsigned reading: 4294967295, which the getter gives when nothing is
    // selected, becomes -1 again, while 2 stays 2. A script can therefore save the property and
    // write it back.
    list->selectItem(int(int32_t(index)), true);
    // An exception left by the handler has to turn into -1, since reporting success with one
    // pending breaks Python's calling rules. The selection has been requested by then and is not
    // taken back here.
    return PyErr_Occurred() ? -1 : 0;
}

PyObject* uiControlAddItem(PyObject* self, PyObject* args)
{
    const char* item = nullptr;
    if (!PyArg_ParseTuple(args, "s", &item))
        return nullptr;
    CallbackListBox* list = pyui::native<CallbackListBox>(self);
    if (!list)
        return nullptr;
    list->addItem(item);
    Py_RETURN_NONE;
}

PyObject* uiControlClearItems(PyObject* self, PyObject*)
{
    CallbackListBox* list = pyui::native<CallbackListBox>(self);
    if (!list)
        return nullptr;
    list->clearItems();
    Py_RETURN_NONE;
}

PyObject* uiControlSelectItemByName(PyObject* self, PyObject* args)
{
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    CallbackListBox* list = pyui::native<CallbackListBox>(self);
    if (!list)
        return nullptr;
    // The same two guards as in uiControlSetSelectedItem: the reference outlasts a handler that
    // lets go of the list, and the check below keeps None from being returned with an exception
    // pending, which Python would replace with a SystemError.
    SmartReference<Control> keep(list);
    list->selectItemByName(name, true);
    if (PyErr_Occurred())
        return nullptr;
    Py_RETURN_NONE;
}

PyObject* uiControlSelectNone(PyObject* self, PyObject*)
{
    CallbackListBox* list = pyui::native<CallbackListBox>(self);
    if (!list)
        return nullptr;
    list->selectNone();
    Py_RETURN_NONE;
}

PyGetSetDef sListBoxGetSet[] = {
    {"title", &pyui::getText, &pyui::setText, "title: str", nullptr},
    {"selectedItem", &uiControlGetSelectedItem, &uiControlSetSelectedItem, "selectedItem: int", nullptr},
    {"onSelect", &pyui::getCallback<CallbackListBox, &CallbackListBox::onSelect>,
     &pyui::setCallback<CallbackListBox, &CallbackListBox::onSelect>, "onSelect: Callable[[], None]", nullptr},
    {"onMenuOpen", &pyui::getCallback<CallbackListBox, &CallbackListBox::onMenuOpen>,
     &pyui::setCallback<CallbackListBox, &CallbackListBox::onMenuOpen>, "onMenuOpen: Callable[[], None]", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sListBoxMethods[] = {
    {"addItem", &uiControlAddItem, METH_VARARGS, "addItem(item: str)\n\nAppends an item with that label."},
    {"clearItems", &uiControlClearItems, METH_NOARGS, "clearItems()\n\nRemoves every item; nothing is selected."},
    {"selectItemByName", &uiControlSelectItemByName, METH_VARARGS,
     "selectItemByName(name: str)\n\nSelects the first item with exactly that label."},
    {"selectNone", &uiControlSelectNone, METH_NOARGS, "selectNone()\n\nNothing is selected; no event."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.UIColorPicker ----

PyObject* uiControlColorPickerNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    const char* name = nullptr;
    if (!uiControlName(args, keywords, "", &name))
        return nullptr;
    return pyui::wrap(type, SmartReference<Control>(new CallbackColorPicker(name)));
}

PyObject* uiControlGetColor(PyObject* self, void*)
{
    CallbackColorPicker* picker = pyui::native<CallbackColorPicker>(self);
    if (!picker)
        return nullptr;
    const vec4 color = picker->getColor();
    // Builds a new list of three floats and leaves out the fourth component, which matches the
    // list of three that the setter takes. The f format reads a double, hence the casts.
    return Py_BuildValue("[fff]", double(color.x), double(color.y), double(color.z));
}

int uiControlSetColor(PyObject* self, PyObject* value, void*)
{
    // For del picker.color Python calls the setter with a null value. PyList_Check would read
    // through that pointer, so this test has to come first.
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    if (!PyList_Check(value) || PyList_GET_SIZE(value) != 3) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a list of 3 floats");
        return -1;
    }
    CallbackColorPicker* picker = pyui::native<CallbackColorPicker>(self);
    if (!picker)
        return -1;
    // The items are borrowed from the list, so nothing is released. They go straight into the
    // tracked array: [1.0, 0.5, 0.0] fills rgb[0] to rgb[2], and no range is imposed here.
    for (Py_ssize_t i = 0; i < 3; ++i)
        if (!PyUtils::fromPyObject(PyList_GET_ITEM(value, i), &picker->rgb[i]))
            return -1;
    return 0;
}

PyGetSetDef sColorPickerGetSet[] = {
    {"title", &pyui::getText, &pyui::setText, "title: str", nullptr},
    {"color", &uiControlGetColor, &uiControlSetColor, "color: List[float]", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Containers ----

// The window a container is given: it leaves the instance's window set (its frame goes)
// and lives as long as the container holds it. Null for a control that is no window.
AutoWindow* uiControlUiContainedWindow(PyObject* value, SmartReference<Control>* control)
{
    // The caller's control takes a reference before the window leaves the instance's set. In the
    // other order, a set holding the last reference could free the window while this function
    // still uses it. The returned pointer is good for as long as the caller keeps control.
    if (!pyui::fromPyObject(value, control))
        return nullptr;
    auto* window = dynamic_cast<AutoWindow*>(control->get());
    // Null has two meanings that the callers tell apart with PyErr_Occurred. With an exception
    // pending, the assignment fails; with none, as for a control that is no window, the container
    // stays as it was and the assignment still succeeds.
    if (!window)
        return nullptr;
    // A script window is taken from the instance that owns it, which need not be the one running
    // now. The active instance stands in when no owner is known; with neither, the window is
    // returned without being deregistered.
    if (auto* scriptWindow = dynamic_cast<PyAutoWindow*>(window); scriptWindow && scriptWindow->getOwner())
        scriptWindow->getOwner()->deregisterWindow(window);
    else if (PythonInstance* active = PythonInstance::getActive())
        active->deregisterWindow(window);
    return window;
}

PyObject* uiControlDrawerNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    const char* name = nullptr;
    if (!uiControlName(args, keywords, "Drawer", &name))
        return nullptr;
    return pyui::wrap(type, SmartReference<Control>(new CallbackDrawer(name)));
}

PyObject* uiControlGetOpen(PyObject* self, void*)
{
    CallbackDrawer* drawer = pyui::native<CallbackDrawer>(self);
    return drawer ? PyUtils::toPyObject(drawer->getOpen()) : nullptr;
}

int uiControlSetOpen(PyObject* self, PyObject* value, void*)
{
    bool open = false;
    if (!PyUtils::fromPyObject(value, &open))
        return -1;
    CallbackDrawer* drawer = pyui::native<CallbackDrawer>(self);
    if (!drawer)
        return -1;
    // Opening or closing can reach onOpenClose through the drawer's callback, and the script there
    // may let go of the drawer, so it is held until setOpen has returned.
    SmartReference<Control> keep(drawer);
    drawer->setOpen(open);
    return 0;
}

PyObject* uiControlGetDrawerContents(PyObject* self, void*)
{
    CallbackDrawer* drawer = pyui::native<CallbackDrawer>(self);
    if (!drawer)
        return nullptr;
    // A new drawer holds a blank placeholder, which no script gave it: that reads None.
    return pyui::toPyObject(SmartReference<Control>(dynamic_cast<AutoWindow*>(drawer->getContainedWindow())));
}

int uiControlSetDrawerContents(PyObject* self, PyObject* value, void*)
{
    SmartReference<Control> control;
    AutoWindow* window = uiControlUiContainedWindow(value, &control);
    if (PyErr_Occurred())
        return -1;
    CallbackDrawer* drawer = pyui::native<CallbackDrawer>(self);
    if (!drawer)
        return -1;
    if (!window)
        return 0;
    // A drawer placed in itself would hold a reference to itself and nest without end, so this
    // request changes nothing in the drawer. Both sides are compared as Control pointers because
    // one object can have different addresses through different base classes.
    if (window == static_cast<Control*>(drawer))
        return 0;
    drawer->setContainedWindow(SmartReference<Window>(window), false);
    window->checkResize();
    return 0;
}

PyGetSetDef sDrawerGetSet[] = {
    {"title", &pyui::getText, &pyui::setText, "title: str", nullptr},
    {"open", &uiControlGetOpen, &uiControlSetOpen, "open: bool", nullptr},
    {"onOpenClose", &pyui::getCallback<CallbackDrawer, &CallbackDrawer::onOpenClose>,
     &pyui::setCallback<CallbackDrawer, &CallbackDrawer::onOpenClose>, "onOpenClose: Callable[[], None]", nullptr},
    {"containedControl", &uiControlGetDrawerContents, &uiControlSetDrawerContents, "containedControl: qorv.Control", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* uiControlScrollBoxNew(PyTypeObject* type, PyObject*, PyObject*)
{
    return pyui::wrap(type, SmartReference<Control>(new CallbackScrollBox()));
}

PyObject* uiControlGetScrollContents(PyObject* self, void*)
{
    CallbackScrollBox* box = pyui::native<CallbackScrollBox>(self);
    if (!box)
        return nullptr;
    // The drawer's getter hides contents that are not an AutoWindow; this one hands over whatever
    // control the box holds.
    return pyui::toPyObject(SmartReference<Control>(box->getContainedControl()));
}

int uiControlSetScrollContents(PyObject* self, PyObject* value, void*)
{
    SmartReference<Control> control;
    AutoWindow* window = uiControlUiContainedWindow(value, &control);
    if (PyErr_Occurred())
        return -1;
    CallbackScrollBox* box = pyui::native<CallbackScrollBox>(self);
    if (!box)
        return -1;
    if (!window)
        return 0;
    box->setContainedControl(control);
    window->checkResize();
    return 0;
}

PyGetSetDef sScrollBoxGetSet[] = {
    {"containedControl", &uiControlGetScrollContents, &uiControlSetScrollContents, "containedControl: qorv.UIWindow", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Adds the fields that differ between the controls to what pyui::controlType sets up, and returns
// the type by value, so PyType_Ready has to run on the global that receives it. A null methods
// table means that the control brings no methods of its own; those of PyUIControlType still apply.
PyTypeObject uiControlMakeType(const char* name, const char* doc, PyGetSetDef* getset, PyMethodDef* methods, newfunc make)
{
    PyTypeObject type = pyui::controlType(name, doc, &PyUIControlType);
    type.tp_getset = getset;
    type.tp_methods = methods;
    type.tp_new = make;
    return type;
}

}  // namespace

PyTypeObject PyUIButtonType = uiControlMakeType("qorv.UIButton", "UIButton", sButtonGetSet, sButtonMethods, &uiControlButtonNew);
PyTypeObject PyUICheckBoxType = uiControlMakeType("qorv.UICheckBox", "UICheckBox", sCheckBoxGetSet, nullptr, &uiControlCheckBoxNew);
PyTypeObject PyUILabelType = uiControlMakeType("qorv.UILabel", "UILabel", sLabelGetSet, sLabelMethods, &uiControlLabelNew);
PyTypeObject PyUIListBoxType = uiControlMakeType("qorv.UIListBox", "UIListBox", sListBoxGetSet, sListBoxMethods, &uiControlListBoxNew);
PyTypeObject PyUIColorPickerType =
    uiControlMakeType("qorv.UIColorPicker", "UIColorPicker", sColorPickerGetSet, nullptr, &uiControlColorPickerNew);
PyTypeObject PyUIDrawerType = uiControlMakeType("qorv.UIDrawer", "UIDrawer", sDrawerGetSet, nullptr, &uiControlDrawerNew);
PyTypeObject PyUIScrollBoxType = uiControlMakeType("qorv.UIScrollBox", "UIScrollBox", sScrollBoxGetSet, nullptr, &uiControlScrollBoxNew);

}  // namespace qorv
