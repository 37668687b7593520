// The value controls of script windows: the float and int sliders (a slider with a
// number box) and the string, int and float text fields, with their abstract bases.
#include "python/PyUI.h"

#include <cmath>
#include <limits>

namespace qorv {

// ---- Native controls ----

namespace PyUIBaseSlider {

// The slider and the number box both report through the panel's onChange, so a script sets one
// handler whichever of the two the user works with. They are created here, before the derived
// constructors run, which lets SliderFloat and SliderInt tie both to their own value.
BaseSlider::BaseSlider() : AutoWindow(nullptr), slider(new Slider("")), numberBox(new TextBox(""))
{
    setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    slider->changeCallback = [this] { onChange.execute(); };
    numberBox->changeCallback = [this] { onChange.execute(); };
    addElement(SmartReference<Control>(slider.get()));
    addElement(SmartReference<Control>(numberBox.get()));
    // The height follows the font: a size of 16 gives 20. The width of 1 is just a start, since
    // the panel stretches sideways until a script sets a width.
    setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 1.0f, getFont().getSize() * 1.25f));
    setStretchable(true, false);
    arrangeElements();
    autoSize();
}

BaseSlider::~BaseSlider()
{
    // The slider and the box may outlive the panel (focus, a pending drag): their
    // handlers must not reach it then.
    slider->changeCallback = ControlCallback();
    numberBox->changeCallback = ControlCallback();
}

}  // namespace PyUIBaseSlider

namespace PyUISliderFloat {
// One member feeds both controls, so a drag shows in the box and a typed number moves the slider
// without either calling the other. The script's value property uses that same member.
SliderFloat::SliderFloat()
{
    slider->trackValue(value);
    numberBox->trackValue(value);
}
}  // namespace PyUISliderFloat

namespace PyUISliderInt {
SliderInt::SliderInt()
{
    slider->trackValue(value);
    numberBox->trackValue(value);
}
}  // namespace PyUISliderInt

namespace PyUIBaseTextField {

BaseTextfield::BaseTextfield() : TextBox("")
{
    setStretchable(true, false);
    setFixedWidth(0.0f);
    // A text field reports onChange through enterCallback, not through the changeCallback that
    // BaseSlider uses for its number box. Moving it there would change when script handlers run.
    enterCallback = [this] { onChange.execute(); };
    cancelCallback = [this] { onCancel.execute(); };
}

BaseTextfield::~BaseTextfield() = default;

// The width is remembered as given, so a script reads back the number it set, while its sign
// decides about stretching: 120 fixes the field, 0 or -5 lets it stretch. The negated test makes
// NaN stretch too, which a test for width <= 0 would not. No layout is done here;
// uiSliderSetFieldWidth calls checkResize afterwards.
void BaseTextfield::setFixedWidthValue(float width)
{
    mFixedWidthValue = width;
    setFixedWidth(width);
    setStretchable(!(width > 0.0f), false);
}

}  // namespace PyUIBaseTextField

namespace PyUITextField {
TextfieldString::TextfieldString() { trackValue(value); }
}  // namespace PyUITextField

namespace PyUITextFieldInt {
TextFieldInt::TextFieldInt() { trackValue(value); }
}  // namespace PyUITextFieldInt

namespace PyUITextFieldFloat {
TextfieldFloat::TextfieldFloat() { trackValue(value); }
}  // namespace PyUITextFieldFloat

namespace {

using PyUIBaseSlider::BaseSlider;
using PyUIBaseTextField::BaseTextfield;
using PyUISliderFloat::SliderFloat;
using PyUISliderInt::SliderInt;

// A range bound that is not a number would put NaN into the value on the next move.
bool uiSliderFinite(float value)
{
    if (std::isfinite(value))
        return true;
    PyErr_SetString(PyExc_ValueError, "The slider range must be finite numbers");
    return false;
}

// An int slider's bound as an int: the float range clamped to what an int holds.
int32_t uiSliderTruncate(float value)
{
    // NaN is the one value that differs from itself. It would fail both range tests below and
    // reach the cast, which is undefined in C++ for a value that an int cannot hold.
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2^31, so nothing that passes this test overflows the
    // cast. An int bound of 2147483647 is stored as the float 2147483648 and reads back from here
    // as 2147483647. In between, the cast cuts toward zero: -2.9 gives -2.
    if (value >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// ---- Base slider ----

PyObject* uiSliderGetSliderWidth(PyObject* self, void*)
{
    BaseSlider* panel = pyui::native<BaseSlider>(self);
    // This is the width the panel has now, so a stretched panel reads its laid-out width and not
    // the 0 that a script may have set. The text fields differ: they return the remembered number.
    return panel ? PyUtils::toPyObject(panel->getBounds().getWidth()) : nullptr;
}

int uiSliderSetSliderWidth(PyObject* self, PyObject* value, void*)
{
    float width = 0.0f;
    if (!PyUtils::fromPyObject(value, &width))
        return -1;
    BaseSlider* panel = pyui::native<BaseSlider>(self);
    if (!panel)
        return -1;
    GUIRect bounds = panel->getBounds();
    // Zero, negatives and NaN become 0 here, and the same comparison below then lets the panel
    // stretch. With 150 the panel becomes 150 wide and stops stretching. Changing a copy of the
    // bounds leaves the rest of the rectangle to setWidth.
    bounds.setWidth(width > 0.0f ? width : 0.0f);
    panel->setBounds(bounds);
    panel->setStretchable(!(width > 0.0f), false);
    panel->checkResize();
    return 0;
}

PyGetSetDef sBaseSliderGetSet[] = {
    {"onChange", &pyui::getCallback<BaseSlider, &BaseSlider::onChange>,
     &pyui::setCallback<BaseSlider, &BaseSlider::onChange>, "onChange: Callable[[], None]", nullptr},
    {"width", &uiSliderGetSliderWidth, &uiSliderSetSliderWidth, "width: float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Slider range and scale (shared by both sliders; Int reads the bounds as ints) ----

template <bool Int, bool Max>
PyObject* uiSliderGetBound(PyObject* self, void*)
{
    BaseSlider* panel = pyui::native<BaseSlider>(self);
    if (!panel)
        return nullptr;
    const float value = Max ? panel->getSlider()->getMax() : panel->getSlider()->getMin();
    return Int ? PyUtils::toPyObject(uiSliderTruncate(value)) : PyUtils::toPyObject(value);
}

// Reads the bound as the slider's kind: an int slider takes ints only.
template <bool Int>
bool uiSliderBound(PyObject* value, float* out)
{
    // An int bound is still stored as a float, which cannot hold every int beyond 16777216:
    // 16777217 becomes 16777216. Ints are finite, so the finite test is left to the float branch.
    if (Int) {
        int32_t i = 0;
        if (!PyUtils::fromPyObject(value, &i))
            return false;
        *out = float(i);
        return true;
    }
    return PyUtils::fromPyObject(value, out) && uiSliderFinite(*out);
}

// Scripts set one end at a time but the slider takes a pair, so the other end is read back and
// passed on: with a range of 0 to 1, max = 10 calls setRange(0, 10). A refused value returns
// before the slider is touched.
template <bool Int, bool Max>
int uiSliderSetBound(PyObject* self, PyObject* value, void*)
{
    float bound = 0.0f;
    if (!uiSliderBound<Int>(value, &bound))
        return -1;
    BaseSlider* panel = pyui::native<BaseSlider>(self);
    if (!panel)
        return -1;
    Slider* slider = panel->getSlider();
    if (Max)
        slider->setRange(slider->getMin(), bound);
    else
        slider->setRange(bound, slider->getMax());
    return 0;
}

PyObject* uiSliderGetLogScale(PyObject* self, void*)
{
    BaseSlider* panel = pyui::native<BaseSlider>(self);
    return panel ? PyUtils::toPyObject(panel->getSlider()->getLogScale()) : nullptr;
}

int uiSliderSetLogScale(PyObject* self, PyObject* value, void*)
{
    float scale = 0.0f;
    if (!PyUtils::fromPyObject(value, &scale))
        return -1;
    BaseSlider* panel = pyui::native<BaseSlider>(self);
    if (!panel)
        return -1;
    // The slider stores 0, negatives and NaN as 1; infinity would flatten the track.
    panel->getSlider()->setLogScale(std::isfinite(scale) ? scale : 1.0f);
    return 0;
}

PyObject* uiSliderGetLogScaleCenter(PyObject* self, void*)
{
    BaseSlider* panel = pyui::native<BaseSlider>(self);
    return panel ? PyUtils::toPyObject(panel->getSlider()->getLogScaleCenter()) : nullptr;
}

int uiSliderSetLogScaleCenter(PyObject* self, PyObject* value, void*)
{
    float center = 0.0f;
    if (!PyUtils::fromPyObject(value, &center))
        return -1;
    BaseSlider* panel = pyui::native<BaseSlider>(self);
    if (!panel)
        return -1;
    panel->getSlider()->setLogScaleCenter(center);
    return 0;
}

PyGetSetDef sSliderFloatGetSet[] = {
    {"value", &pyui::getValue<SliderFloat, float, &SliderFloat::value>,
     &pyui::setValue<SliderFloat, float, &SliderFloat::value>, "value: float", nullptr},
    {"min", &uiSliderGetBound<false, false>, &uiSliderSetBound<false, false>, "min: float", nullptr},
    {"max", &uiSliderGetBound<false, true>, &uiSliderSetBound<false, true>, "max: float", nullptr},
    {"logScale", &uiSliderGetLogScale, &uiSliderSetLogScale, "logScale: float", nullptr},
    {"logScaleCenter", &uiSliderGetLogScaleCenter, &uiSliderSetLogScaleCenter, "logScaleCenter: float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// value, min and max convert as ints here, while logScale and logScaleCenter use the same float
// functions as the float slider. onChange and width are not listed because they come from the base
// type's table.
PyGetSetDef sSliderIntGetSet[] = {
    {"value", &pyui::getValue<SliderInt, int32_t, &SliderInt::value>,
     &pyui::setValue<SliderInt, int32_t, &SliderInt::value>, "value: int", nullptr},
    {"min", &uiSliderGetBound<true, false>, &uiSliderSetBound<true, false>, "min: int", nullptr},
    {"max", &uiSliderGetBound<true, true>, &uiSliderSetBound<true, true>, "max: int", nullptr},
    {"logScale", &uiSliderGetLogScale, &uiSliderSetLogScale, "logScale: int", nullptr},
    {"logScaleCenter", &uiSliderGetLogScaleCenter, &uiSliderSetLogScaleCenter, "logScaleCenter: int", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Range, scale, label and the starting value; no callable is set yet, so the first
// setValue reaches no script.
void uiSliderConfigure(BaseSlider& panel, float min, float max, float logScale, float logCenter, const char* name,
                       float start)
{
    Slider* slider = panel.getSlider();
    // The range goes in before the value, so that the start is set against the final range and not
    // against the one a new slider begins with.
    slider->setRange(min, max);
    slider->setLogScale(std::isfinite(logScale) ? logScale : 1.0f);
    slider->setLogScaleCenter(logCenter);
    slider->setText(name);
    slider->setValue(start);
}

PyObject* uiSliderSliderFloatNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    // The keyword is logCenter although the attribute is logScaleCenter; scripts depend on both
    // spellings. Arguments left out keep the defaults, since the parser does not touch their
    // variables.
    static const char* kNames[] = {"min", "max", "logScale", "logCenter", "name", nullptr};
    float min = 0.0f, max = 1.0f, logScale = 1.0f, logCenter = 0.0f;
    const char* name = "";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|ffffs", const_cast<char**>(kNames), &min, &max, &logScale,
                                     &logCenter, &name))
        return nullptr;
    // The start is derived from both bounds, so they are checked before the slider is built: one
    // infinite bound would make the start infinite, and minus and plus infinity together would
    // make it NaN. A logScale that is not finite is not refused; uiSliderConfigure replaces it
    // with 1.
    if (!uiSliderFinite(min) || !uiSliderFinite(max))
        return nullptr;
    SmartReference<SliderFloat> control(new SliderFloat());
    // The slider starts in the middle of its range: 0 to 1 gives 0.5, and -1 to 3 gives 1.
    uiSliderConfigure(*control, min, max, logScale, logCenter, name, (min + max) * 0.5f);
    return pyui::wrap(type, SmartReference<Control>(control.get()));
}

PyObject* uiSliderSliderIntNew(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"min", "max", "logScale", "logCenter", "name", nullptr};
    int min = 0, max = 1;
    float logScale = 1.0f, logCenter = 0.0f;
    const char* name = "";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|iiffs", const_cast<char**>(kNames), &min, &max, &logScale,
                                     &logCenter, &name))
        return nullptr;
    SmartReference<SliderInt> control(new SliderInt());
    // Half away from zero: 0..5 starts at 3, -5..0 at -3.
    const double start = std::round((double(min) + double(max)) * 0.5);
    // The middle was worked out in double because the sum of two large ints, such as 2147483647
    // twice, overflows an int. The default range of 0 to 1 has its middle at 0.5 and so starts at
    // 1.
    uiSliderConfigure(*control, float(min), float(max), logScale, logCenter, name, float(start));
    return pyui::wrap(type, SmartReference<Control>(control.get()));
}

// ---- Text fields ----

PyObject* uiSliderGetFieldWidth(PyObject* self, void*)
{
    BaseTextfield* field = pyui::native<BaseTextfield>(self);
    return field ? PyUtils::toPyObject(field->getFixedWidthValue()) : nullptr;
}

int uiSliderSetFieldWidth(PyObject* self, PyObject* value, void*)
{
    float width = 0.0f;
    if (!PyUtils::fromPyObject(value, &width))
        return -1;
    BaseTextfield* field = pyui::native<BaseTextfield>(self);
    if (!field)
        return -1;
    field->setFixedWidthValue(width);
    field->checkResize();
    return 0;
}

// The three concrete field types inherit these entries, and their own tables add just value, in
// the type they hold: str, int or float.
PyGetSetDef sBaseTextFieldGetSet[] = {
    {"onChange", &pyui::getCallback<BaseTextfield, &BaseTextfield::onChange>,
     &pyui::setCallback<BaseTextfield, &BaseTextfield::onChange>, "onChange: Callable[[], None]", nullptr},
    {"onCancel", &pyui::getCallback<BaseTextfield, &BaseTextfield::onCancel>,
     &pyui::setCallback<BaseTextfield, &BaseTextfield::onCancel>, "onCancel: Callable[[], None]", nullptr},
    {"width", &uiSliderGetFieldWidth, &uiSliderSetFieldWidth, "width: float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

using PyUITextField::TextfieldString;
using PyUITextFieldFloat::TextfieldFloat;
using PyUITextFieldInt::TextFieldInt;

PyGetSetDef sTextFieldGetSet[] = {
    {"value", &pyui::getValue<TextfieldString, std::string, &TextfieldString::value>,
     &pyui::setValue<TextfieldString, std::string, &TextfieldString::value>, "value: str", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef sTextFieldIntGetSet[] = {
    {"value", &pyui::getValue<TextFieldInt, int32_t, &TextFieldInt::value>,
     &pyui::setValue<TextFieldInt, int32_t, &TextFieldInt::value>, "value: int", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef sTextFieldFloatGetSet[] = {
    {"value", &pyui::getValue<TextfieldFloat, float, &TextfieldFloat::value>,
     &pyui::setValue<TextfieldFloat, float, &TextfieldFloat::value>, "value: float", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The text fields ignore constructor arguments.
template <typename Field>
PyObject* uiSliderTextFieldNew(PyTypeObject* type, PyObject*, PyObject*)
{
    // With the arguments ignored, UITextField("abc") gives the same field as UITextField(); a
    // script sets the starting content through value.
    SmartReference<Field> control(new Field());
    return pyui::wrap(type, SmartReference<Control>(control.get()));
}

// The base is a parameter here because these types form two levels: the concrete sliders and
// fields derive from an abstract type, and that one from PyUIControlType. Properties shared by a
// group belong in the abstract type's table.
PyTypeObject uiSliderMakeType(const char* name, const char* doc, PyTypeObject* base, PyGetSetDef* getset, newfunc make)
{
    PyTypeObject type = pyui::controlType(name, doc, base);
    type.tp_getset = getset;
    type.tp_new = make;
    return type;
}

}  // namespace

// A null tp_new means that this type brings shared properties but no constructor of its own. Its
// getters and setters ask pyui::native for a BaseSlider, which both concrete sliders are.
PyTypeObject PyUIBaseSliderType =
    uiSliderMakeType("qorv.UIBaseSlider", "UI Base Slider. Abstract class, do not use in your plugins.", &PyUIControlType,
             sBaseSliderGetSet, nullptr);
PyTypeObject PyUISliderFloatType =
    uiSliderMakeType("qorv.UISliderFloat",
             "UI slider that exclusively works with float values.",
             &PyUIBaseSliderType, sSliderFloatGetSet, &uiSliderSliderFloatNew);
PyTypeObject PyUISliderIntType =
    uiSliderMakeType("qorv.UISliderInt",
             "UI slider that exclusively works with int values.",
             &PyUIBaseSliderType, sSliderIntGetSet, &uiSliderSliderIntNew);
PyTypeObject PyUIBaseTextFieldType =
    uiSliderMakeType("qorv.UIBaseTextField", "UI Base Text Field. Abstract class, do not use in your plugins.",
             &PyUIControlType, sBaseTextFieldGetSet, nullptr);
PyTypeObject PyUITextFieldType =
    uiSliderMakeType("qorv.UITextField", "UI text field, useful for entering in text data.",
             &PyUIBaseTextFieldType, sTextFieldGetSet, &uiSliderTextFieldNew<TextfieldString>);
PyTypeObject PyUITextFieldIntType =
    uiSliderMakeType("qorv.UITextFieldInt", "UI text field that exclusively works with int values.",
             &PyUIBaseTextFieldType, sTextFieldIntGetSet, &uiSliderTextFieldNew<TextFieldInt>);
PyTypeObject PyUITextFieldFloatType = uiSliderMakeType(
    "qorv.UITextFieldFloat", "UI text field that exclusively works with floating point values.",
    &PyUIBaseTextFieldType, sTextFieldFloatGetSet, &uiSliderTextFieldNew<TextfieldFloat>);

}  // namespace qorv
