#pragma once

// Material fields: one named, typed setting of a subroutine layer or a compositor.
// A field does not own its value; it is bound to a variable of its owner (which must
// outlive it), builds the controls that edit it at construction, writes and reads its
// value as one line of the material text form, hashes and copies it.
//
// Field line: four spaces, the name, " = ", the value, "\n". Numbers use the stream's
// default formatting (six significant digits). A field that is not layered reads its
// value on layers above 0 into a throw-away placeholder, so the base value stays.
//
// Main thread only.

#include "core/Function.h"
#include "core/Hash.h"
#include "core/Serializer.h"
#include "core/SmartReference.h"
#include "core/StringParse.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Control.h"
#include "gui/GradientSlider.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "material/MaterialTypes.h"
#include "rux/src/TextureDesc.h"

#include <string>
#include <vector>

namespace qorv {

class AutoWindow;
class Button;
class CheckBox;
class ColorPicker;
class Event;
class GradientData;
class GradientSlider;
class ListBox;
class Slider;
class TextBox;
class TextureLoadJob;
class TextureResource;
class TextureResourceSet;

class MatField : public SmartReferenceObject {
public:
    static constexpr uint32_t kFloat = fieldTypeCode("DFLT");
    static constexpr uint32_t kBool = fieldTypeCode("DBLN");
    static constexpr uint32_t kEnum = fieldTypeCode("DNUM");
    static constexpr uint32_t kDynamicEnum = fieldTypeCode("DNUD");
    static constexpr uint32_t kTexture = fieldTypeCode("DTE1");
    static constexpr uint32_t kTextures = fieldTypeCode("DTEX");
    static constexpr uint32_t kTransform = fieldTypeCode("DTRS");
    static constexpr uint32_t kInt = fieldTypeCode("DINT");
    static constexpr uint32_t kColor = fieldTypeCode("DCLR");
    static constexpr uint32_t kGradient = fieldTypeCode("DGRA");

    MatField(const char* name, const char* tooltip);
    // Takes its controls out of whatever window shows them: they are bound to values
    // that die with the field's owner.
    ~MatField() override;

    virtual void placeGUI(AutoWindow*) {}
    virtual uint32_t getType() const = 0;
    virtual uint64_t getHash() const = 0;
    virtual void handleEvent(const Event*) {}
    // Takes the value of a field of the same kind (the caller pairs fields by type).
    virtual void copyFrom(const MatField*) {}
    virtual void setEnabled(bool) {}
    virtual void setTooltip(const char* id) { tooltip = id ? id : ""; }
    // The stream stands after " = "; a value that cannot be extracted fails the stream.
    virtual void readValue(StringParse& parse, int layer) = 0;
    virtual void readFinalize(int) {}
    virtual void writeValue(StringParse& parse, Serializer::Hint hint) const = 0;
    virtual void textureModeChanged(MaterialTextureMode) {}

    // The whole field line; nothing for an empty name.
    void write(StringParse& parse, Serializer::Hint hint) const;
    std::string label() const { return displayName ? displayName(name) : name; }
    // False when a read on this layer goes to the placeholder.
    bool readsInto(int layer) const { return layer == 0 || layered; }
    // The name up to its first ';'.
    static std::string defaultDisplayName(const std::string& name);

    std::string name;
    std::string tooltip;
    ControlCallback onChange;
    ControlCallback onPreviewChange;
    ControlCallback onFinalize;
    bool newLine = true;
    bool hideLabel = false;
    bool animatable = true;
    bool stretchAfter = false;
    bool layered = true;
    Function<std::string(const std::string&)> displayName;

protected:
    // Registers a control the field built, for the destructor to take out of its window.
    void own(const SmartReference<Control>& control) { mControls.push_back(control); }
    // Remembers (holds) the window the controls were last placed in: a heap window.
    void placedIn(AutoWindow* window);

private:
    std::vector<SmartReference<Control>> mControls;
    SmartReference<Control> mWindow;  // an AutoWindow
};

class MatFieldFloat : public MatField {
public:
    MatFieldFloat(const char* name, float& value, const char* tooltip, float minimum, float maximum, float logScale);
    void placeGUI(AutoWindow* window) override;
    uint32_t getType() const override { return kFloat; }
    uint64_t getHash() const override;
    void copyFrom(const MatField* other) override;
    void setEnabled(bool enabled) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;

    float& value;
    SmartReference<TextBox> textBox;
    SmartReference<Slider> slider;
    float minimum, maximum, logScale;
};

class MatFieldInt : public MatField {
public:
    MatFieldInt(const char* name, int& value, const char* tooltip, int minimum, int maximum);
    void placeGUI(AutoWindow* window) override;
    uint32_t getType() const override { return kInt; }
    uint64_t getHash() const override { return uint64_t(int64_t(value)); }
    void copyFrom(const MatField* other) override;
    void setEnabled(bool enabled) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;

    int& value;
    SmartReference<Slider> slider;
    SmartReference<TextBox> textBox;
};

class MatFieldBool : public MatField {
public:
    MatFieldBool(const char* name, bool& value, const char* tooltip);
    void placeGUI(AutoWindow* window) override;
    uint32_t getType() const override { return kBool; }
    uint64_t getHash() const override { return value ? 1 : 0; }
    void copyFrom(const MatField* other) override;
    void setEnabled(bool enabled) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;

    bool& value;
    SmartReference<CheckBox> checkBox;
};

// An index into a fixed list of names. Values outside the list are refused when read
// (the stream fails) and by setValue: shaders shift by the value.
class MatFieldEnum : public MatField {
public:
    // names: null-terminated array of C strings.
    MatFieldEnum(const char* name, int& value, const char* const* names, const char* tooltip);
    void placeGUI(AutoWindow* window) override;
    uint32_t getType() const override { return kEnum; }
    uint64_t getHash() const override { return uint64_t(int64_t(value)); }
    void copyFrom(const MatField* other) override;
    void setEnabled(bool enabled) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;
    // False (value unchanged) outside 0 .. names - 1.
    bool setValue(int v);

    int& value;
    std::vector<std::string> names;
    SmartReference<ListBox> listBox;
};

// A list position behind a getter and setter, with its own text reader and writer.
class MatFieldDynamicEnum : public MatField {
public:
    using Reader = Function<void(int&, StringParse&)>;
    using Writer = Function<void(int, StringParse&)>;
    MatFieldDynamicEnum(const char* name, const Function<int()>& getter, const Function<void(int)>& setter,
                        const std::vector<std::string>& names, const char* tooltip, const Reader& reader = nullptr,
                        const Writer& writer = nullptr);
    void placeGUI(AutoWindow* window) override;
    uint32_t getType() const override { return kDynamicEnum; }
    uint64_t getHash() const override { return uint64_t(int64_t(getter ? getter() : 0)); }
    void copyFrom(const MatField* other) override;
    void setEnabled(bool enabled) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;
    void setNames(const std::vector<std::string>& list) { names = list; }

    Function<int()> getter;
    Function<void(int)> setter;
    Reader reader;
    Writer writer;
    std::vector<std::string> names;
    SmartReference<ListBox> listBox;

private:
    // With the default reader a value must pick one of the names.
    bool mCheckRange = false;
};

class MatFieldColor : public MatField {
public:
    MatFieldColor(const char* name, float* rgb, const char* tooltip, int samplerChannel);
    void placeGUI(AutoWindow* window) override;
    uint32_t getType() const override { return kColor; }
    uint64_t getHash() const override { return Hash().bytes(rgb, 12); }
    void copyFrom(const MatField* other) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;

    float* rgb;
    int samplerChannel;
    SmartReference<ColorPicker> well;
};

// A colour gradient and an optional alpha gradient, both owned by the field's owner.
class MatFieldGradient : public MatField {
public:
    MatFieldGradient(const char* name, GradientData& color, GradientData* alpha, const char* tooltip);
    ~MatFieldGradient() override;
    void placeGUI(AutoWindow* window) override;
    uint32_t getType() const override { return kGradient; }
    uint64_t getHash() const override;
    void copyFrom(const MatField* other) override;
    void setEnabled(bool enabled) override;
    void readValue(StringParse& parse, int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;
    // Selection and editors follow the gradients again.
    void update();
    // The gradient text: count, selected index, then per stop the midpoint, r, g, b, position.
    static void writeGradient(StringParse& parse, const GradientData& gradient);
    // A count beyond what the line can hold fails the stream (no huge allocation).
    static bool readGradient(StringParse& parse, GradientData& gradient);
    static void resetDefault(GradientData& gradient, bool alpha);

    GradientData& color;
    GradientData* alpha;
    std::vector<SmartReference<Control>> controls;
    SmartReference<GradientSlider> colorSlider;
    SmartReference<GradientSlider> alphaSlider;
};

class MatFieldTextureBase;

// What a texture field asks of the texture box that shows it. The box itself lives above
// this library: the program's box factory makes one that also implements this.
class MatFieldTextureBox {
public:
    virtual ~MatFieldTextureBox() = default;
    // Binds the field's reference with its description and flags (once, when built).
    virtual void bindField(MatFieldTextureBase* field) = 0;
    // Slot 0's value, or the value a switched-off slot keeps aside.
    virtual SmartReference<TextureResource> boxTexture() const = 0;
    virtual SmartReference<TextureResourceSet> boxTextures() const = 0;
    virtual void putTexture(const SmartReference<TextureResource>& texture, bool notify) = 0;
    virtual void putTextures(const SmartReference<TextureResourceSet>& set, bool notify) = 0;
    virtual void emptyBox() = 0;
    virtual bool boxToggle() const = 0;
    virtual void putToggle(bool on, bool notify) = 0;
    virtual void putTextureMode(MaterialTextureMode mode) = 0;
    virtual void putPreviewViewportCallback(const ControlCallback& callback) = 0;
    virtual void passEvent(const Event* event) = 0;
    // The field is going: closes the shared preview when it shows this field's texture
    // and lets go of the field and its reference (the box may outlive both).
    virtual void releaseField() = 0;
    // Multi-selection: binds the box to its own field and to `others` (the same field of
    // other selected materials or layers, of the box's kind), one slot each; a value or
    // toggle put into the box goes to every slot and each field reports its change. An
    // empty list binds the own field alone again.
    virtual void bindFields(const std::vector<MatFieldTextureBase*>& others) = 0;
    // `field`, bound through bindFields, is going: the box edits the others only.
    virtual void dropField(MatFieldTextureBase* field) = 0;
};

// Texture fields. The box that shows a texture is made through `boxFactory`, so the
// texture box control can be plugged in without this library knowing it. With a texture
// box the box holds the texture and the slot's on/off toggle (a slot that is off leaves
// the bound reference empty while the box keeps the value aside); only with the
// placeholder does the field keep both itself, in `held` and `toggle`.
class MatFieldTextureBase : public MatField {
public:
    MatFieldTextureBase(const char* name, const char* tooltip, bool isSet, bool samplerKeys);
    ~MatFieldTextureBase() override;
    void placeGUI(AutoWindow* window) override;
    void setEnabled(bool enabled) override;
    void setTooltip(const char* id) override;
    void handleEvent(const Event* event) override;
    void textureModeChanged(MaterialTextureMode mode) override;
    bool getToggle() const { return mBoxView ? mBoxView->boxToggle() : toggle; }
    void setToggle(bool on);
    bool boxEnabled() const;
    // The texture box behind `box`, or null for the placeholder.
    MatFieldTextureBox* textureBox() const { return mBoxView; }
    // The handler of the box's preview-in-viewport button (texture boxes only).
    void setPreviewViewportCallback(const ControlCallback& callback);
    // One box for several selected objects: this field's box also edits `others`, the
    // same field of other materials or layers. False, and nothing bound, when the field
    // has no texture box or an entry is null, this field, a repeat, or of another kind.
    // An empty list ends the sharing. Each other field must outlive the binding or leave
    // it by dying (its destructor takes it out of the box).
    bool trackFields(const std::vector<MatFieldTextureBase*>& others);

    // Makes the control that shows the field's texture; a plain placeholder by default.
    // Called once the field's reference, description and flags are set.
    static Function<SmartReference<Control>(MatFieldTextureBase*)> boxFactory;

    SmartReference<Control> box;
    std::vector<SmartReference<TextureLoadJob>> pendingJobs;
    rux::TextureDesc desc;
    uint32_t loadFlags = 0;
    bool isSet = false;
    bool samplerKeys = false;
    bool toggle = true;
    MaterialTextureMode textureMode = TextureModeUV;
    // The boxes of other fields that edit this field too (trackFields); kept by the boxes.
    std::vector<MatFieldTextureBox*> alsoEditedBy;

protected:
    // Makes the box; the kinds call it at the end of their constructors.
    void makeBox();
    virtual void applyToggle() = 0;
    void submitJobs(const std::vector<SmartReference<TextureLoadJob>>& jobs);
    std::vector<bool> mSubmitted;
    MatFieldTextureBox* mBoxView = nullptr;
};

class MatFieldTexture : public MatFieldTextureBase {
public:
    MatFieldTexture(const char* name, SmartReference<TextureResource>& value, const char* tooltip,
                    const rux::TextureDesc& description, unsigned loadFlags, bool samplerKeys);
    ~MatFieldTexture() override;
    uint32_t getType() const override { return kTexture; }
    uint64_t getHash() const override;
    void copyFrom(const MatField* other) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint) const override;
    void setTexture(const SmartReference<TextureResource>& texture, bool notify);
    // The box (or the placeholder's copy) keeps a reference, so the pointer stays valid.
    TextureResource* getTexture() const;

    SmartReference<TextureResource>& value;
    SmartReference<TextureResource> held;

protected:
    void applyToggle() override;
};

class MatFieldTextures : public MatFieldTextureBase {
public:
    MatFieldTextures(const char* name, SmartReference<TextureResourceSet>& value, const char* tooltip,
                     const rux::TextureDesc& description, unsigned loadFlags, bool samplerKeys);
    ~MatFieldTextures() override;
    uint32_t getType() const override { return kTextures; }
    uint64_t getHash() const override;
    void copyFrom(const MatField* other) override;
    void readValue(StringParse& parse, int layer) override;
    void readFinalize(int layer) override;
    void writeValue(StringParse& parse, Serializer::Hint hint) const override;
    void textureModeChanged(MaterialTextureMode mode) override;
    // A one-entry set of the texture, or no set for a null texture.
    void setTexture(const SmartReference<TextureResource>& texture, bool notify);
    void setTextures(const SmartReference<TextureResourceSet>& set, bool notify);
    void clearTexture();
    TextureResourceSet* getTextures() const;

    SmartReference<TextureResourceSet>& value;
    SmartReference<TextureResourceSet> held;
    bool udimMode = false;

protected:
    void applyToggle() override;
};

// True when nothing is left to read (sets no stream state, unlike peek).
inline bool parseAtEnd(StringParse& parse)
{
    return parse.fail() || parse.rdbuf()->sgetc() == std::char_traits<char>::eof();
}

// The texture description of compositor textures: 1x1 RGBA8, filtered, mipped,
// repeating, anisotropy 4.
rux::TextureDesc defaultCompositorTextureDesc();

}  // namespace qorv
