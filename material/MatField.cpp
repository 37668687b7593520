/*
 * Ties single material settings to editor controls and to their text in material files. A field
 * refers to a value owned elsewhere; its constructor makes controls that track that value,
 * placeGUI hands them to a window with the callbacks, and the destructor takes them out again.
 * Reading has two steps: readValue parses the text, or parses it into a shared dummy when the
 * layer rule rejects it, and readFinalize then runs once the value is in place. Texture fields use
 * the gap to load in the background: readValue submits jobs and readFinalize waits for them. Their
 * texture lives in the box control, or in the field itself when the box is a plain button.
 */
#include "material/MatField.h"

#include "core/Hash.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/GradientData.h"
#include "gui/GradientSlider.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "gui/GUIDraw.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qorv {

namespace {

// Where a read goes when the layer rule throws the value away.
template <typename T>
T& placeholder()
{
    // One static object per type, shared by the fields of that type. The text still has to be
    // parsed to move the stream past it; what remains here has no meaning.
    static T value{};
    return value;
}

void fireFinalize(const MatField& field, Control* control)
{
    // A callback can be set in three forms; it is run if at least one of them is present.
    if (field.onFinalize.function || field.onFinalize.action || field.onFinalize.controlAction)
        field.onFinalize(control);
}

}  // namespace

// ---------------------------------------------------------------- base

MatField::MatField(const char* name, const char* tooltip)
    : name(name ? name : ""), tooltip(tooltip ? tooltip : ""), displayName(&MatField::defaultDisplayName)
{
}

// Controls are reference counted and may be held by a window after the field is gone, while they
// still track the field's value. They are therefore taken out of the window here.
MatField::~MatField()
{
    // The cast holds because placedIn, which stores the window, accepts nothing but an AutoWindow.
    auto* placed = static_cast<AutoWindow*>(mWindow.get());
    for (const auto& control : mControls) {
        if (!control)
            continue;
        if (placed)
            placed->removeElement(control);
        // The control may have been moved to another window since placement, so its present parent
        // is asked too, unless it is the one just handled.
        if (auto* window = dynamic_cast<AutoWindow*>(control->getParent()); window && window != placed)
            window->removeElement(control);
        control->removeSelf();
    }
}

// The counted reference keeps the window alive until the destructor has removed the controls from
// it.
void MatField::placedIn(AutoWindow* window) { mWindow = SmartReference<Control>(window); }

std::string MatField::defaultDisplayName(const std::string& name)
{
    // "Mask;2" is shown as "Mask". The part after the semicolon stays in the name itself, so the
    // key written to files keeps it.
    const size_t semicolon = name.find(';');
    return semicolon == std::string::npos ? name : name.substr(0, semicolon);
}

void MatField::write(StringParse& parse, Serializer::Hint hint) const
{
    // A field without a name has no key to be found by and is not written. Others give one line
    // such as "    Contrast = 0.5".
    if (name.empty())
        return;
    parse << "    " << name << " = ";
    writeValue(parse, hint);
    parse << "\n";
}

// ---------------------------------------------------------------- float

MatFieldFloat::MatFieldFloat(const char* name, float& value, const char* tooltip, float minimum, float maximum,
                             float logScale)
    : MatField(name, tooltip), value(value), minimum(minimum), maximum(maximum), logScale(logScale)
{
    slider = new Slider(label().c_str());
    slider->setRange(minimum, maximum);
    slider->setLogScale(logScale);
    // Slider and text box track the same float, so an edit in one is seen by the other without
    // extra code.
    slider->trackValue(value);
    // this-> is needed: the parameter of the same name may be null, while the member has turned
    // null into an empty string.
    slider->setTooltip(this->tooltip.c_str(), false);
    textBox = new TextBox();
    textBox->trackValue(value);
    textBox->setTooltip(this->tooltip.c_str(), false);
    own(slider);
    own(textBox);
}

void MatFieldFloat::placeGUI(AutoWindow* window)
{
    placedIn(window);
    // The callbacks are passed on here and not in the constructor, which gives the owner time to
    // set them. Dragging the slider reports a preview; letting go, or an edit in the text box,
    // reports the real change.
    textBox->changeCallback = onChange;
    slider->changeCallback = onPreviewChange;
    slider->releaseCallback = onChange;
    window->addElement(slider);
    window->addElement(textBox);
    if (newLine)
        window->addReturn(1);
}

// The raw bytes are hashed, so 0.0 and -0.0 go in as different values.
uint64_t MatFieldFloat::getHash() const { return Hash().bytes(&value, sizeof(float)); }

// The cast is unchecked, so the caller must pass a field of the same type. The same holds for
// copyFrom in the other fields.
void MatFieldFloat::copyFrom(const MatField* other) { value = static_cast<const MatFieldFloat*>(other)->value; }

void MatFieldFloat::setEnabled(bool enabled)
{
    for (Control* c : {static_cast<Control*>(textBox.get()), static_cast<Control*>(slider.get())}) {
        c->setEnabled(enabled);
        // Switching pickable along with enabled also decides whether the control reacts to the
        // mouse.
        c->setPickable(enabled);
    }
}

void MatFieldFloat::readValue(StringParse& parse, int layer)
{
    // The stream is advanced in both cases; readsInto just decides whether the number ends up in
    // the value or in the dummy.
    parse >> (readsInto(layer) ? value : placeholder<float>());
}

void MatFieldFloat::readFinalize(int)
{
    // The handler runs twice for one load, once with each control as its argument.
    fireFinalize(*this, slider.get());
    fireFinalize(*this, textBox.get());
}

void MatFieldFloat::writeValue(StringParse& parse, Serializer::Hint) const { parse << value; }

// ---------------------------------------------------------------- int

MatFieldInt::MatFieldInt(const char* name, int& value, const char* tooltip, int minimum, int maximum)
    : MatField(name, tooltip), value(value)
{
    slider = new Slider(label().c_str());
    // The bounds pass through float, which represents integers exactly up to 2^24.
    slider->setRange(float(minimum), float(maximum));
    slider->trackValue(value);
    slider->setTooltip(this->tooltip.c_str(), false);
    textBox = new TextBox();
    textBox->trackValue(value);
    textBox->setTooltip(this->tooltip.c_str(), false);
    own(slider);
    own(textBox);
}

void MatFieldInt::placeGUI(AutoWindow* window)
{
    placedIn(window);
    // Unlike the float field, there is no separate preview: the slider reports its changes through
    // onChange.
    slider->changeCallback = onChange;
    textBox->changeCallback = onChange;
    window->addElement(slider);
    window->addElement(textBox);
    if (newLine)
        window->addReturn(1);
}

void MatFieldInt::copyFrom(const MatField* other) { value = static_cast<const MatFieldInt*>(other)->value; }

void MatFieldInt::setEnabled(bool enabled)
{
    slider->setEnabled(enabled);
    textBox->setEnabled(enabled);
}

void MatFieldInt::readValue(StringParse& parse, int layer) { parse >> (readsInto(layer) ? value : placeholder<int>()); }

void MatFieldInt::readFinalize(int)
{
    fireFinalize(*this, slider.get());
    fireFinalize(*this, textBox.get());
}

void MatFieldInt::writeValue(StringParse& parse, Serializer::Hint) const { parse << value; }

// ---------------------------------------------------------------- bool

MatFieldBool::MatFieldBool(const char* name, bool& value, const char* tooltip) : MatField(name, tooltip), value(value)
{
    checkBox = new CheckBox(label().c_str());
    checkBox->trackValue(value);
    own(checkBox);
}

void MatFieldBool::placeGUI(AutoWindow* window)
{
    placedIn(window);
    // The box was made without a callback or tooltip; both are supplied at placement.
    checkBox->callback = onChange;
    checkBox->setTooltip(tooltip.c_str(), false);
    window->addElement(checkBox);
    if (stretchAfter)
        window->addStretchSpace();
    if (newLine)
        window->addReturn(1);
}

void MatFieldBool::copyFrom(const MatField* other) { value = static_cast<const MatFieldBool*>(other)->value; }

void MatFieldBool::setEnabled(bool enabled) { checkBox->setEnabled(enabled); }

void MatFieldBool::readValue(StringParse& parse, int layer)
{
    // Only 0 or 1: extraction of a bool refuses anything else and fails the stream.
    parse >> (readsInto(layer) ? value : placeholder<bool>());
}

void MatFieldBool::readFinalize(int) { fireFinalize(*this, checkBox.get()); }

// Written as a number, since the reader accepts 0 or 1 and no words.
void MatFieldBool::writeValue(StringParse& parse, Serializer::Hint) const { parse << (value ? 1 : 0); }

// ---------------------------------------------------------------- list placement

namespace {

// Fills the list from names and attaches it to its value through track, which differs between the
// enum fields. It may run again for a later placement, so old items are cleared and the selection
// is carried over.
void placeList(MatField& field, ListBox& list, const std::vector<std::string>& names, AutoWindow* window,
               const Function<void()>& track)
{
    const std::string caption = field.hideLabel ? std::string() : field.label();
    list.setText(caption.c_str());
    // Taken before clearItems, which drops the items the index refers to.
    const int selected = list.getSelectedItem();
    // The callback is taken off while items are cleared and reselected, so that rebuilding the
    // list does not count as an edit by the user.
    list.selectCallback = ControlCallback();
    list.clearItems();
    for (const std::string& n : names)
        list.addItem(n.c_str());
    // Tracking starts after the items are in, so the tracked index has entries to point at.
    track();
    if (!field.tooltip.empty())
        list.setTooltip(field.tooltip.c_str(), false);
    // The names may have become fewer since the last placement: an old selection of 5 with 3 names
    // is not restored.
    if (selected >= 0 && selected < int(names.size()))
        list.selectItem(selected, true);
    list.selectCallback = field.onChange;
    window->addElement(SmartReference<Control>(&list));
    if (field.stretchAfter)
        window->addStretchSpace();
    if (field.newLine)
        window->addReturn(1);
}

}  // namespace

// ---------------------------------------------------------------- enum

MatFieldEnum::MatFieldEnum(const char* name, int& value, const char* const* list, const char* tooltip)
    : MatField(name, tooltip), value(value)
{
    // The list ends with a null pointer. A null list is accepted and gives no names, in which case
    // setValue and readValue refuse every index.
    for (const char* const* n = list; n && *n; ++n)
        names.emplace_back(*n);
    listBox = new ListBox(label().c_str());
    own(listBox);
}

void MatFieldEnum::placeGUI(AutoWindow* window)
{
    placedIn(window);
    placeList(*this, *listBox, names, window, [this] { listBox->trackValue(value); });
}

void MatFieldEnum::copyFrom(const MatField* other) { value = static_cast<const MatFieldEnum*>(other)->value; }

void MatFieldEnum::setEnabled(bool enabled) { listBox->setEnabled(enabled); }

// With three names 0 to 2 are accepted; otherwise the value stays as it was and false is returned.
bool MatFieldEnum::setValue(int v)
{
    if (v < 0 || size_t(v) >= names.size())
        return false;
    value = v;
    return true;
}

void MatFieldEnum::readValue(StringParse& parse, int layer)
{
    // Read into a local first, so that neither broken text nor an index out of range touches the
    // value.
    int v = 0;
    if (!(parse >> v))
        return;
    // A value outside the list would pick no name and shift shader words by it.
    if (v < 0 || size_t(v) >= names.size()) {
        // Marks the stream as failed, so the caller sees a bad index the same way as unreadable
        // text.
        parse.setstate(std::ios::failbit);
        return;
    }
    (readsInto(layer) ? value : placeholder<int>()) = v;
}

void MatFieldEnum::readFinalize(int) { fireFinalize(*this, listBox.get()); }

void MatFieldEnum::writeValue(StringParse& parse, Serializer::Hint) const { parse << value; }

// ---------------------------------------------------------------- dynamic enum

MatFieldDynamicEnum::MatFieldDynamicEnum(const char* name, const Function<int()>& getter,
                                         const Function<void(int)>& setter, const std::vector<std::string>& names,
                                         const char* tooltip, const Reader& reader, const Writer& writer)
    : MatField(name, tooltip), getter(getter), setter(setter), reader(reader), writer(writer), names(names)
{
    // this-> picks the members, as the parameters of the same names are const. The range check
    // goes with the default reader; a custom reader may use numbers that are not list positions.
    if (!this->reader) {
        this->reader = [](int& v, StringParse& parse) { parse >> v; };
        mCheckRange = true;
    }
    if (!this->writer)
        this->writer = [](int v, StringParse& parse) { parse << v; };
    listBox = new ListBox(label().c_str());
    own(listBox);
}

void MatFieldDynamicEnum::placeGUI(AutoWindow* window)
{
    placedIn(window);
    placeList(*this, *listBox, names, window, [this] {
        // Tracking needs both directions; with one of them missing the list is shown but not
        // connected.
        if (getter && setter)
            listBox->trackLambda<int>(getter, setter);
    });
}

void MatFieldDynamicEnum::copyFrom(const MatField* other)
{
    const auto* o = static_cast<const MatFieldDynamicEnum*>(other);
    // The value goes through the setter, so its side effects happen on a copy as well. A source
    // without a getter counts as 0.
    if (setter)
        setter(o->getter ? o->getter() : 0);
}

void MatFieldDynamicEnum::setEnabled(bool enabled) { listBox->setEnabled(enabled); }

void MatFieldDynamicEnum::readValue(StringParse& parse, int layer)
{
    // Starts from the current value, so a custom reader that leaves its argument alone changes
    // nothing.
    int v = getter ? getter() : 0;
    // If the layer is rejected the text goes into the dummy and v keeps the current value, which
    // is what the setter then receives.
    int& target = readsInto(layer) ? v : placeholder<int>();
    const int before = target;
    reader(target, parse);
    if (parse.fail())
        return;
    // With four names the text "7" is refused: the target goes back to its earlier number, the
    // stream fails and the setter is not run. An empty name list turns the check off.
    if (mCheckRange && !names.empty() && (target < 0 || size_t(target) >= names.size())) {
        target = before;
        parse.setstate(std::ios::failbit);
        return;
    }
    if (setter)
        setter(v);
}

void MatFieldDynamicEnum::readFinalize(int) { fireFinalize(*this, listBox.get()); }

void MatFieldDynamicEnum::writeValue(StringParse& parse, Serializer::Hint) const
{
    if (writer)
        writer(getter ? getter() : 0, parse);
}

// ---------------------------------------------------------------- colour

MatFieldColor::MatFieldColor(const char* name, float* rgb, const char* tooltip, int samplerChannel)
    : MatField(name, tooltip), rgb(rgb), samplerChannel(samplerChannel)
{
    well = new ColorPicker(nullptr);
    // The picker edits the caller's three floats through the pointer, so they have to outlive the
    // field.
    well->trackColor(rgb);
    own(well);
}

void MatFieldColor::placeGUI(AutoWindow* window)
{
    placedIn(window);
    well->trackColor(rgb);
    well->setTooltip(tooltip.c_str(), false);
    // The picker is made without a caption, so the label is placed as a text element ahead of it.
    if (!hideLabel)
        window->emplaceElement<Text>(label().c_str());
    well->onChange = onChange;
    window->addElement(well);
    if (newLine)
        window->addReturn(1);
    else
        window->addStretchSpace();
}

void MatFieldColor::copyFrom(const MatField* other)
{
    // Three components are copied; the pointer itself stays, so both fields keep their own
    // storage.
    std::memcpy(rgb, static_cast<const MatFieldColor*>(other)->rgb, 3 * sizeof(float));
}

void MatFieldColor::readValue(StringParse& parse, int layer)
{
    float* target = readsInto(layer) ? rgb : placeholder<float[3]>();
    float v[3];
    // The three numbers must parse before the colour is touched: "0.5 0.2 x" leaves it unchanged,
    // not half replaced.
    if (parse >> v[0] >> v[1] >> v[2])
        std::memcpy(target, v, sizeof(v));
}

void MatFieldColor::readFinalize(int) { fireFinalize(*this, well.get()); }

void MatFieldColor::writeValue(StringParse& parse, Serializer::Hint) const
{
    parse << rgb[0] << " " << rgb[1] << " " << rgb[2];
}

// ---------------------------------------------------------------- gradient

MatFieldGradient::MatFieldGradient(const char* name, GradientData& color, GradientData* alpha, const char* tooltip)
    : MatField(name, tooltip), color(color), alpha(alpha)
{
    colorSlider = new GradientSlider(color, nullptr);
    colorSlider->setTooltip(this->tooltip.c_str(), false);
    own(colorSlider);
    if (alpha) {
        alphaSlider = new GradientSlider(*alpha, nullptr);
        alphaSlider->displayGrayscale(true, false);
        own(alphaSlider);
    }
    // Buttons go into two lists: controls for placing and enabling them together, and the owned
    // ones that the base destructor removes.
    auto addButton = [this](const char* caption, const char* tip, Function<void()> action) {
        SmartReference<Button> button(new Button(caption));
        button->setTooltip(tip, false);
        button->callback = std::move(action);
        controls.push_back(button);
        own(button);
    };
    addButton("Normalize Handles", "painteffect_gradientmap_normalize_handles", [this] {
        // The lambda captures this and reaches the gradients through the members; the constructor
        // parameters of the same names are gone when the button is pressed.
        this->color.normalizeColorSpacing();
        if (this->alpha)
            this->alpha->normalizeColorSpacing();
        update();
    });
    addButton("Reset Default Handles", "painteffect_gradientmap_reset_default_gradient", [this] {
        resetDefault(this->color, false);
        if (this->alpha)
            resetDefault(*this->alpha, true);
        update();
    });
    // Construction replaces the stops already in the caller's gradients with the defaults, so
    // custom stops have to be set afterwards.
    resetDefault(color, false);
    if (alpha)
        resetDefault(*alpha, true);
    update();
}

MatFieldGradient::~MatFieldGradient() = default;

void MatFieldGradient::resetDefault(GradientData& gradient, bool isAlpha)
{
    gradient.resetDefaultColors();
    // The default handles carry no blend weight (midpoint -1 in the text form).
    for (unsigned i = 0; i < gradient.numColors(); ++i)
        gradient.getColor(i)->weightPosition = -1.0f;
    if (isAlpha) {
        // In the alpha gradient the first handle is set to 1 in its four components; the colour
        // gradient keeps its default first colour.
        if (GradientData::GradientColor* first = gradient.getColor(0))
            std::fill(first->color, first->color + 4, 1.0f);
    }
    // Comes after the stops are changed, so that the gradient's texture is brought in line with
    // the new ones.
    gradient.validateCurrentTexture();
}

// Has to follow a change of stops. It makes sure a handle is selected, brings the textures up to
// date and then lets the sliders rebuild their handles from that state.
void MatFieldGradient::update()
{
    for (GradientData* g : {&color, alpha}) {
        if (!g)
            continue;
        unsigned index = 0;
        // Loading or copying can leave a gradient without a selected handle; the first one is
        // taken then.
        if (!g->getSelectedColor(index, true))
            g->selectColor(0);
        g->validateCurrentTexture();
    }
    colorSlider->refreshHandles();
    if (alphaSlider)
        alphaSlider->refreshHandles();
}

void MatFieldGradient::placeGUI(AutoWindow* window)
{
    placedIn(window);
    window->addReturn(1);
    window->addElement(colorSlider);
    window->addReturn(1);
    if (alphaSlider) {
        window->addElement(alphaSlider);
        window->addReturn(1);
    }
    for (const auto& control : controls) {
        window->addElement(control);
        window->addStretchSpace();
    }
    window->addReturn(1);
    if (newLine)
        window->addReturn(1);
}

// Covers colour, position and weight of the stops in their order. The selected handle is left out,
// so clicking another handle does not change the hash.
uint64_t MatFieldGradient::getHash() const
{
    auto hashOf = [](const GradientData& g, uint64_t seed) {
        uint64_t h = seed;
        for (unsigned i = 0; i < g.numColors(); ++i) {
            // The cast is there because getColor is not const; the stop is only read.
            const GradientData::GradientColor* c = const_cast<GradientData&>(g).getColor(i);
            h = Hash(h).bytes(c->color, sizeof(c->color)).bytes(&c->position, sizeof(float)).bytes(&c->weightPosition, sizeof(float));
        }
        return h;
    };
    const uint64_t h = hashOf(color, 0);
    // The colour hash seeds the alpha hash, so the result depends on both and on which of them
    // holds which stops.
    return alpha ? hashOf(*alpha, h) : h;
}

void MatFieldGradient::copyFrom(const MatField* other)
{
    const auto* o = static_cast<const MatFieldGradient*>(other);
    color.cloneFrom(o->color);
    // Alpha is copied when both fields have one; otherwise this field's alpha stays as it is.
    if (alpha && o->alpha)
        alpha->cloneFrom(*o->alpha);
    update();
}

void MatFieldGradient::setEnabled(bool enabled)
{
    colorSlider->setEnabled(enabled);
    if (alphaSlider)
        alphaSlider->setEnabled(enabled);
    for (const auto& control : controls)
        control->setEnabled(enabled);
}

// The text is the stop count, the selected index, then weight, red, green, blue and position per
// stop. Black to white without weights and with the first stop selected gives "2 0 -1 0 0 0 0 -1 1
// 1 1 1". The fourth colour component is not stored; reading sets it to 1.
void MatFieldGradient::writeGradient(StringParse& parse, const GradientData& gradient)
{
    auto& g = const_cast<GradientData&>(gradient);
    // The selection is kept by uid in memory but by index in the text. If no stop matches the uid,
    // index 0 is written.
    unsigned selected = 0;
    for (unsigned i = 0; i < g.numColors(); ++i)
        if (g.getColor(i)->uid == g.getSelectedUid())
            selected = i;
    parse << g.numColors() << " " << selected;
    for (unsigned i = 0; i < g.numColors(); ++i) {
        const GradientData::GradientColor* c = g.getColor(i);
        parse << " " << c->weightPosition << " " << c->color[0] << " " << c->color[1] << " " << c->color[2] << " "
              << c->position;
    }
}

// Parses into temporaries and replaces the gradient at the very end, so a false result leaves it
// as it was.
bool MatFieldGradient::readGradient(StringParse& parse, GradientData& gradient)
{
    // Signed 64-bit numbers let a negative or huge count be seen and refused before it becomes a
    // vector size.
    int64_t count = 0, selected = 0;
    if (!(parse >> count >> selected))
        return false;
    // Each stop takes at least ten characters of text; a larger count is not a gradient.
    const std::streampos here = parse.tellg();
    // Measures the text left by going to the end and back. The position must be restored, or the
    // stops could not be read.
    parse.seekg(0, std::ios::end);
    const int64_t left = int64_t(parse.tellg() - here);
    parse.seekg(here);
    // With 35 characters left, 35 / 10 + 1 = 4 stops are the most accepted. This keeps a false
    // count from causing a large allocation.
    if (count < 0 || count > left / 10 + 1 || count > 4096) {
        parse.setstate(std::ios::failbit);
        return false;
    }
    struct Stop {
        float weight, r, g, b, position;
    };
    std::vector<Stop> stops;
    stops.resize(static_cast<size_t>(count));
    for (Stop& s : stops)
        if (!(parse >> s.weight >> s.r >> s.g >> s.b >> s.position))
            return false;
    GradientData fresh;
    for (const Stop& s : stops) {
        GradientData::GradientColor& c = fresh.addColor(s.position, vec4(s.r, s.g, s.b, 1.0f));
        c.weightPosition = s.weight;
    }
    if (count > 0)
        fresh.selectColor(unsigned(std::clamp<int64_t>(selected, 0, count - 1)));
    gradient.cloneFrom(fresh);
    return true;
}

void MatFieldGradient::readValue(StringParse& parse, int layer)
{
    // Both gradients are parsed even for a rejected layer, so the stream ends up behind the alpha
    // part. The controls are refreshed only when the field's own gradients were the target.
    const bool into = readsInto(layer);
    if (!readGradient(parse, into ? color : placeholder<GradientData>()))
        return;
    if (alpha && !readGradient(parse, into ? *alpha : placeholder<GradientData>()))
        return;
    if (into)
        update();
}

void MatFieldGradient::writeValue(StringParse& parse, Serializer::Hint) const
{
    writeGradient(parse, color);
    if (alpha) {
        parse << " ";
        writeGradient(parse, *alpha);
    }
}

// ---------------------------------------------------------------- textures

rux::TextureDesc defaultCompositorTextureDesc()
{
    rux::TextureDesc desc;
    desc.width = desc.height = desc.depth = 1;
    desc.mipLevels = 1;
    desc.format = 9;
    desc.sRGB = false;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    desc.sampler.maxAnisotropy = 4;
    desc.sampler.lodBias = 0.0f;
    // The widest possible limits, so the level of detail is not clamped.
    desc.sampler.lodMin = -std::numeric_limits<float>::max();
    desc.sampler.lodMax = std::numeric_limits<float>::max();
    return desc;
}

// Lets the user interface supply its own texture box. While it is empty, or when it returns null,
// fields make do with a plain button and hold the texture themselves.
Function<SmartReference<Control>(MatFieldTextureBase*)> MatFieldTextureBase::boxFactory;

// The box is not made here. The derived constructors call makeBox after they have set the
// descriptor, flags and held texture, so a box finds them filled in when it binds to the field.
MatFieldTextureBase::MatFieldTextureBase(const char* name, const char* tooltip, bool set, bool samplerKeys)
    : MatField(name, tooltip), isSet(set), samplerKeys(samplerKeys)
{
}

void MatFieldTextureBase::makeBox()
{
    if (boxFactory)
        box = boxFactory(this);
    if (!box)
        box = new Button(label().c_str());
    // Null for the plain button. The rest of the code tests mBoxView to decide whether the box or
    // the field holds the texture.
    mBoxView = dynamic_cast<MatFieldTextureBox*>(box.get());
    box->setTooltip(this->tooltip.c_str(), false);
    own(box);
    if (mBoxView)
        mBoxView->bindField(this);
}

MatFieldTextureBase::~MatFieldTextureBase()
{
    // Boxes of other fields that also write into this field's reference stop first.
    std::vector<MatFieldTextureBox*> boxes;
    // The list is swapped out first, so a box that unregisters from the field during dropField
    // cannot disturb the loop.
    boxes.swap(alsoEditedBy);
    for (MatFieldTextureBox* other : boxes)
        other->dropField(this);
    if (mBoxView)
        mBoxView->releaseField();
    // Jobs already handed to the queue must finish before the field goes.
    for (size_t i = 0; i < pendingJobs.size(); ++i)
        if (pendingJobs[i] && i < mSubmitted.size() && mSubmitted[i])
            JobQueue::Main.wait(pendingJobs[i].get());
}

void MatFieldTextureBase::placeGUI(AutoWindow* window)
{
    placedIn(window);
    // A texture box runs onChange itself, after the field took the box's value.
    if (auto* button = dynamic_cast<Button*>(box.get()))
        button->callback = onChange;
    window->addElement(box);
    if (newLine)
        window->addReturn(1);
    if (stretchAfter)
        window->addStretchSpace();
}

void MatFieldTextureBase::setEnabled(bool enabled) { box->setEnabled(enabled); }

void MatFieldTextureBase::setTooltip(const char* id)
{
    MatField::setTooltip(id);
    box->setTooltip(tooltip.c_str(), false);
}

bool MatFieldTextureBase::boxEnabled() const { return box->getEnabled(); }

void MatFieldTextureBase::handleEvent(const Event* event)
{
    if (mBoxView)
        mBoxView->passEvent(event);
}

void MatFieldTextureBase::textureModeChanged(MaterialTextureMode mode)
{
    textureMode = mode;
    if (mBoxView)
        mBoxView->putTextureMode(mode);
}

void MatFieldTextureBase::setPreviewViewportCallback(const ControlCallback& callback)
{
    if (mBoxView)
        mBoxView->putPreviewViewportCallback(callback);
}

// Lets one box edit several fields. The whole list is checked before anything is bound, so false
// means that nothing changed.
bool MatFieldTextureBase::trackFields(const std::vector<MatFieldTextureBase*>& others)
{
    if (!mBoxView)
        return false;
    for (size_t i = 0; i < others.size(); ++i) {
        MatFieldTextureBase* other = others[i];
        // Refuses null, this field itself, another field type, a field without a texture box, and
        // repeats. The search covers the entries before i: for {a, b, a} it finds a again at index
        // 2.
        if (!other || other == this || other->getType() != getType() || !other->mBoxView ||
            std::find(others.begin(), others.begin() + i, other) != others.begin() + i)
            return false;
    }
    mBoxView->bindFields(others);
    return true;
}

void MatFieldTextureBase::setToggle(bool on)
{
    // The flag is stored first because applyToggle reads it.
    toggle = on;
    applyToggle();
}

void MatFieldTextureBase::submitJobs(const std::vector<SmartReference<TextureLoadJob>>& jobs)
{
    // pendingJobs and mSubmitted grow together and share their indices. A null job, or one that
    // already has its resource, gets an entry too but is not queued.
    for (const auto& job : jobs) {
        pendingJobs.push_back(job);
        const bool submit = job && !job->resource;
        if (submit)
            JobQueue::Main.submit(job);
        mSubmitted.push_back(submit);
    }
}

namespace {

// Waits for a pending job and makes its texture; logs an invalid result.
SmartReference<TextureResource> finishJob(TextureLoadJob* job, bool submitted)
{
    if (!job)
        return nullptr;
    // Waiting is limited to jobs that went to the queue; a job that came with its resource goes
    // straight on to making the texture.
    if (submitted)
        JobQueue::Main.wait(job);
    SmartReference<TextureResource> texture = TextureResource::createFromJob(job);
    if (!texture)
        Log::warning("TextureResource::createFromJob returned an invalid texture.");
    return texture;
}

}  // namespace

MatFieldTexture::MatFieldTexture(const char* name, SmartReference<TextureResource>& value, const char* tooltip,
                                 const rux::TextureDesc& description, unsigned flags, bool samplerKeys)
    : MatFieldTextureBase(name, tooltip, false, samplerKeys), value(value)
{
    desc = description;
    loadFlags = flags;
    // Takes over a texture the caller has already bound, so it survives being switched off later.
    held = value;
    makeBox();
}

MatFieldTexture::~MatFieldTexture() = default;

// Gives the texture even while the field is switched off. The bound reference is empty then, so it
// cannot be used to ask for it.
TextureResource* MatFieldTexture::getTexture() const
{
    return mBoxView ? mBoxView->boxTexture().get() : held.get();
}

void MatFieldTexture::applyToggle()
{
    if (mBoxView) {
        mBoxView->putToggle(toggle, false);
        return;
    }
    // The field without a texture box keeps the texture in held and publishes it through value,
    // which is null while switched off. Switching on again needs no reload.
    value = toggle ? held : nullptr;
}

void MatFieldTexture::setTexture(const SmartReference<TextureResource>& texture, bool notify)
{
    if (mBoxView) {
        // The box runs the change callback (and with it onChange) when notified.
        mBoxView->putTexture(texture, notify);
        return;
    }
    held = texture;
    // Publishing goes through the toggle, so a texture set while the field is off stays hidden
    // until it is switched on.
    applyToggle();
    if (notify && (onChange.function || onChange.action || onChange.controlAction))
        onChange(box.get());
}

uint64_t MatFieldTexture::getHash() const
{
    TextureResource* texture = getTexture();
    // A switched-off field hashes like an empty one, since neither shows a texture to the
    // material.
    if (!getToggle() || !texture)
        return Hash::Basis;
    return Hash().mix(texture->getHash());
}

void MatFieldTexture::copyFrom(const MatField* other)
{
    // Passes the texture on and notifies, so the owner hears of a copy as it does of an edit.
    setTexture(SmartReference<TextureResource>(static_cast<const MatFieldTexture*>(other)->getTexture()), true);
}

void MatFieldTexture::readValue(StringParse& parse, int layer)
{
    std::string text;
    // The line is taken before the layer check, so a rejected value is still consumed and the next
    // key can be read.
    parse.readLine(text);
    if (!readsInto(layer))
        return;
    SmartReference<TextureLoadJob> job;
    // Both words leave the job null, and the null entry is stored all the same. "none"
    // additionally switches the field off below.
    if (text != "nil" && text != "none")
        job = TextureResource::jobFromDesc(text.c_str(), desc, loadFlags, samplerKeys);
    submitJobs({job});
    if (text == "none")
        setToggle(false);
}

void MatFieldTexture::readFinalize(int)
{
    if (!pendingJobs.empty() && pendingJobs[0]) {
        TextureLoadJob* job = pendingJobs[0].get();
        SmartReference<TextureResource> texture = finishJob(job, !mSubmitted.empty() && mSubmitted[0]);
        if (texture) {
            // Loading is not an edit, so no notification is sent. The toggle comes second, as it
            // acts on the texture that has just been set.
            setTexture(texture, false);
            // The job is still held by pendingJobs here, which is why the list is cleared after
            // this.
            setToggle(job->visible);
        }
    }
    // Any further job was submitted too: let it finish before dropping it.
    for (size_t i = 1; i < pendingJobs.size(); ++i)
        if (pendingJobs[i] && mSubmitted[i])
            JobQueue::Main.wait(pendingJobs[i].get());
    pendingJobs.clear();
    mSubmitted.clear();
}

void MatFieldTexture::writeValue(StringParse& parse, Serializer::Hint) const
{
    TextureResource* texture = getTexture();
    if (!texture)
        parse << "nil";
    else
        parse << texture->toStringDesc(getToggle());
}

MatFieldTextures::MatFieldTextures(const char* name, SmartReference<TextureResourceSet>& value, const char* tooltip,
                                   const rux::TextureDesc& description, unsigned flags, bool samplerKeys)
    : MatFieldTextureBase(name, tooltip, true, samplerKeys), value(value)
{
    desc = description;
    loadFlags = flags;
    // As in the single-texture field, an already bound set is kept and the box is made last.
    held = value;
    makeBox();
}

MatFieldTextures::~MatFieldTextures() = default;

TextureResourceSet* MatFieldTextures::getTextures() const
{
    return mBoxView ? mBoxView->boxTextures().get() : held.get();
}

void MatFieldTextures::applyToggle()
{
    if (mBoxView) {
        mBoxView->putToggle(toggle, false);
        return;
    }
    // Same scheme as for a single texture: held keeps the set, value shows it while switched on.
    value = toggle ? held : nullptr;
}

void MatFieldTextures::textureModeChanged(MaterialTextureMode mode)
{
    MatFieldTextureBase::textureModeChanged(mode);
    // readFinalize builds the set according to this flag, so the mode has to be known before a
    // load is finalized.
    udimMode = mode == TextureModeUDIM;
}

void MatFieldTextures::setTextures(const SmartReference<TextureResourceSet>& set, bool notify)
{
    if (mBoxView) {
        mBoxView->putTextures(set, notify);
        return;
    }
    held = set;
    applyToggle();
    if (notify && (onChange.function || onChange.action || onChange.controlAction))
        onChange(box.get());
}

void MatFieldTextures::setTexture(const SmartReference<TextureResource>& texture, bool notify)
{
    // A single texture becomes a set with one entry, while null stays null and does not become an
    // empty set.
    setTextures(texture ? TextureResourceSet::create(texture) : nullptr, notify);
}

void MatFieldTextures::clearTexture()
{
    if (mBoxView) {
        mBoxView->emptyBox();
        return;
    }
    setTextures(nullptr, false);
}

uint64_t MatFieldTextures::getHash() const
{
    TextureResourceSet* set = getTextures();
    if (!getToggle() || !set)
        return Hash::Basis;
    Hash h;
    // Entries are mixed in their order and an empty one adds a 0, so moving a texture to another
    // place gives other input to the hash.
    for (const auto& t : set->getEntries())
        h.mix(t ? t->getHash() : uint64_t(0));
    return h;
}

void MatFieldTextures::copyFrom(const MatField* other)
{
    setTextures(SmartReference<TextureResourceSet>(static_cast<const MatFieldTextures*>(other)->getTextures()), true);
}

// The value is either one line or a "@TexSet" block that starts after the first line. The field
// reads the line, looks at the next word and, for a block, goes back and takes everything up to
// "@EndTexSet".
void MatFieldTextures::readValue(StringParse& parse, int layer)
{
    // Remembered so that a block can be read again as one piece of text, line breaks included.
    const std::streampos start = parse.tellg();
    std::string line, word;
    parse.readLine(line);
    std::string descriptor = line;
    parse.peekWord(word);
    if (!parse.fail() && word == "@TexSet") {
        for (;;) {
            // The end of the stream also ends the loop, so a block that is never closed does not
            // run forever.
            if (!parse.readWord(word) || word == "@EndTexSet" || parse.fail())
                break;
        }
        const std::streampos end = parse.tellg();
        // tellg gives -1 on a failed stream. The descriptor then stays the first line alone.
        if (start >= 0 && end > start) {
            parse.seekg(start);
            descriptor.assign(size_t(end - start), '\0');
            // In pieces, so a huge block is never one read.
            size_t done = 0;
            while (done < descriptor.size()) {
                const size_t piece = std::min<size_t>(2048, descriptor.size() - done);
                parse.read(&descriptor[done], std::streamsize(piece));
                done += piece;
            }
            // The comparison with "none" and the parser get the text without the blanks in front.
            while (!descriptor.empty() && (descriptor[0] == ' ' || descriptor[0] == '\t'))
                descriptor.erase(0, 1);
        }
    }
    // The parser works on a copy, so the field's own descriptor stays the template for later
    // loads.
    rux::TextureDesc copy = desc;
    TextureResourceSet::JobList jobs = TextureResourceSet::fromStringDesc(descriptor.c_str(), copy, loadFlags, samplerKeys);
    // For a rejected layer the jobs are dropped here without having been queued, so no file is
    // loaded for them.
    if (!readsInto(layer))
        return;
    submitJobs(jobs);
    if (descriptor == "none")
        setToggle(false);
}

void MatFieldTextures::readFinalize(int)
{
    // Without jobs the current set is left alone, unlike the case below where jobs ran but gave no
    // texture.
    if (pendingJobs.empty())
        return;
    TextureResourceSet::TextureList textures;
    bool visible = false;
    for (size_t i = 0; i < pendingJobs.size(); ++i) {
        SmartReference<TextureResource> texture = finishJob(pendingJobs[i].get(), mSubmitted[i]);
        if (texture) {
            textures.push_back(texture);
            // The set has one toggle for its textures; it is on if at least one loaded texture was
            // stored as visible.
            visible = visible || pendingJobs[i]->visible;
        }
    }
    SmartReference<TextureResourceSet> set;
    // UDIM mode keeps the loaded textures as tiles and scans from them. In the other modes the
    // first one is used: of three loaded textures, two are dropped.
    if (udimMode)
        set = TextureResourceSet::createAndScan(textures);
    else
        set = textures.empty() ? TextureResourceSet::create() : TextureResourceSet::create(textures.front());
    if (set && !set->getEntries().empty()) {
        // Set without notification, then toggled, in the same order as for a single texture.
        setTextures(set, false);
        setToggle(visible);
    } else {
        // Nothing loaded: the old set is removed, so the field does not go on showing a texture
        // that the file no longer gives.
        clearTexture();
    }
    pendingJobs.clear();
    mSubmitted.clear();
}

void MatFieldTextures::writeValue(StringParse& parse, Serializer::Hint hint) const
{
    // The set may be null here. The descriptor and flags are passed along with it, as readValue
    // hands the same two to the parser.
    parse << TextureResourceSet::toStringDesc(int(hint), getTextures(), desc, loadFlags, getToggle());
}

}  // namespace qorv
