#pragma once

// The ordered set of material fields of one subroutine layer, one compositor or one
// compositor layer's settings. Adding a field sets its flags and points its callbacks
// at the container's three notices. Lookups by name return the first match.
// Main thread only.

#include "material/MatField.h"

#include <vector>

namespace qorv {

class MaterialFieldContainer {
public:
    MaterialFieldContainer() = default;
    MaterialFieldContainer(MaterialFieldContainer&& other) noexcept;
    MaterialFieldContainer& operator=(MaterialFieldContainer&& other) noexcept;
    MaterialFieldContainer(const MaterialFieldContainer&) = delete;
    MaterialFieldContainer& operator=(const MaterialFieldContainer&) = delete;

    void add(const SmartReference<MatField>& field, bool newLine, bool hideLabel, bool animatable, bool stretchAfter,
             bool layered, const Function<std::string(const std::string&)>& displayName = nullptr);
    // Inserts before `index` (clamped to the count); a null field does nothing.
    void addAtIndex(const SmartReference<MatField>& field, size_t index, bool newLine, bool hideLabel,
                    bool animatable, bool stretchAfter, bool layered,
                    const Function<std::string(const std::string&)>& displayName = nullptr);

    static void onFieldChange(Control* control, void* container);
    static void onFieldPreviewChange(Control* control, void* container);
    static void onFieldFinalize(Control* control, void* container);

    size_t getCount() const { return mFields.size(); }
    MatField* get(size_t index) const { return index < mFields.size() ? mFields[index].get() : nullptr; }
    MatField* get(const char* name) const;
    // The field when its type code is `type`.
    MatField* get(const char* name, uint32_t type) const;
    MatField* get(size_t index, uint32_t type) const;
    template <class T>
    T* getAs(const char* name, uint32_t type) const
    {
        return static_cast<T*>(get(name, type));
    }
    void remove(size_t index);
    void clear() { mFields.clear(); }

    void toString(StringParse& parse, Serializer::Hint hint) const;
    void placeFieldsGUI(AutoWindow* window, bool all) const;
    // Values of fields sharing kind and name; the first texture set follows even
    // under another name.
    void copy(const MaterialFieldContainer& other);
    const std::vector<SmartReference<MatField>>& fields() const { return mFields; }
    // Multi-selection: the box of each texture field here also edits the field of the
    // same name and kind in each of `others` (the same slot of other selected materials
    // or layers); a container without that field is passed over. An empty list ends the
    // sharing. Returns how many texture fields now share their box.
    size_t trackTextureFields(const std::vector<const MaterialFieldContainer*>& others) const;

    bool getValueFloat(const char* name, float& out) const;
    bool getValueBool(const char* name, bool& out) const;
    bool getValueEnum(const char* name, int& out) const;
    bool getValueColor(const char* name, float* out) const;
    bool setValueFloat(const char* name, float v);
    bool setValueBool(const char* name, bool v);
    bool setValueColor(const char* name, const float* v);
    // On enum fields; values outside the choice list are refused.
    bool setValueInt(const char* name, int v);
    bool setValueEnum(const char* name, int v);
    bool getValueTexture(const char* name, SmartReference<TextureResource>& out) const;
    bool getValueTextures(const char* name, SmartReference<TextureResourceSet>& out) const;
    bool getValueTextureAt(const char* name, uint32_t tileIndex, SmartReference<TextureResource>& out) const;
    bool setValueTexture(const char* name, const SmartReference<TextureResource>& texture);

    Function<void()> onChange;
    Function<void()> onPreviewChange;
    Function<void()> onFinalize;

private:
    void rebind();
    std::vector<SmartReference<MatField>> mFields;
};

// Makes the channel field `channelName` move the preview channel of the texture field
// `textureName` of the same container. The names are kept by pointer: they must stay
// valid while the fields live.
void LinkChannelFieldToTextureField(MaterialFieldContainer& container, const char* textureName,
                                    const char* channelName);

// The texture box's preview channel (set by channel links); a seam for the box control.
extern Function<void(MatFieldTextureBase*, int)> gSetPreviewChannel;

}  // namespace qorv
