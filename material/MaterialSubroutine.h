#pragma once

// Shading subroutines: one object per material slot, holding one layer data object per
// material layer. The registry lists the forty classes by slot (16 rows of up to 8);
// both factories create from it. Until the classes have their own code they all share
// this base and the base layer data; a data class may be registered per class name.
// Main thread only.

#include "material/MaterialFieldContainer.h"
#include "material/MaterialTypes.h"
#include "rux/src/ShaderResource.h"

#include <string>
#include <utility>
#include <vector>

namespace qorv {

class AutoWindow;
class Binder;
class Event;
class Material;
class MaterialSubroutine;
class RenderState;
class SceneRenderer;
class ShaderResource;
struct MaterialRayTracingFeatures;

// Data classes own the values their fields are bound to. Those members die before the
// base's field set, so a class with gradient fields (whose sliders touch the gradient
// when they die) clears `fields` in its destructor.
class MaterialSubroutineData : public SmartReferenceObject {
public:
    explicit MaterialSubroutineData(MaterialSubroutine* owner);
    ~MaterialSubroutineData() override = default;

    virtual void placeGUI(AutoWindow* window, bool all);
    virtual void finalize() {}
    virtual bool getVolumetricHint() const { return false; }
    virtual uint32_t getTraversalFlags() const { return 0; }
    virtual MatField* getDeprecatedField(const char*) { return nullptr; }
    virtual void handleEvent(const Event* event);

    size_t getFieldCount() const { return fields.getCount(); }
    MatField* getField(size_t index) const { return fields.get(index); }
    MatField* getField(const char* name) const { return fields.get(name); }
    void addField(const SmartReference<MatField>& field, bool newLine, bool hideLabel, bool animatable,
                  bool stretchAfter, bool layered);
    // The preview-in-viewport button of this data's texture boxes: previews the box's
    // texture with the data's first "Channel..." field.
    static void onPreviewViewport(Control* control, void* data);
    void copyFields(const MaterialSubroutineData& other) { fields.copy(other.fields); }
    void fieldsToString(StringParse& parse, Serializer::Hint hint) const { fields.toString(parse, hint); }

    bool getValueFloat(const char* n, float& v) const { return fields.getValueFloat(n, v); }
    bool getValueBool(const char* n, bool& v) const { return fields.getValueBool(n, v); }
    bool getValueEnum(const char* n, int& v) const { return fields.getValueEnum(n, v); }
    bool getValueColor(const char* n, float* v) const { return fields.getValueColor(n, v); }
    bool getValueTexture(const char* n, SmartReference<TextureResource>& v) const
    {
        return fields.getValueTexture(n, v);
    }
    bool getValueTextures(const char* n, SmartReference<TextureResourceSet>& v) const
    {
        return fields.getValueTextures(n, v);
    }
    bool getValueTextureAt(const char* n, uint32_t i, SmartReference<TextureResource>& v) const
    {
        return fields.getValueTextureAt(n, i, v);
    }
    bool setValueFloat(const char* n, float v) { return fields.setValueFloat(n, v); }
    bool setValueBool(const char* n, bool v) { return fields.setValueBool(n, v); }
    bool setValueEnum(const char* n, int v) { return fields.setValueEnum(n, v); }
    bool setValueColor(const char* n, const float* v) { return fields.setValueColor(n, v); }
    bool setValueInt(const char* n, int v) { return fields.setValueInt(n, v); }
    bool setValueTexture(const char* n, const SmartReference<TextureResource>& t)
    {
        return fields.setValueTexture(n, t);
    }

    void textureModeChanged(MaterialTextureMode mode);
    uint64_t getHash() const;

    void onFieldChange();
    void onFieldPreviewChange();
    void onFieldFinalize();

    MaterialSubroutine* owner;
    MaterialLayerBlendingMode blendMode = 1;
    MaterialFieldContainer fields;
};

class MaterialSubroutine : public SmartReferenceObject {
public:
    struct Init {
        Material* material = nullptr;
        uint32_t slot = 0;
    };
    using DataFactory = Function<SmartReference<MaterialSubroutineData>(MaterialSubroutine&, bool firstLayer)>;
    using ClassFactory = SmartReference<MaterialSubroutine> (*)(const Init&);
    // A pixel size: width in the low 16 bits, height in the high 16 bits.
    using RenderToTextureSize = uint32_t;

    static const char* const SlotNames[16];
    static const char* const SlotDisplayNames[16];
    // Rows end at the first null entry.
    static const char* const ClassNames[16][8];
    static const char* const ClassDisplayNames[16][8];

    explicit MaterialSubroutine(const Init& init);
    ~MaterialSubroutine() override = default;

    // ---- factories and registry
    static SmartReference<MaterialSubroutine> allocByName(const Init& init, const char* className);
    static SmartReference<MaterialSubroutine> allocByDisplayName(const Init& init, const char* displayName);
    static bool findSlot(const char* text, uint32_t& slot);
    static std::vector<std::pair<Init, std::string>> remapSlotAndNameForBackwardsCompatibility(const Init& init,
                                                                                              const char* className);
    static bool checkMultiLayerSupportByDisplayName(uint32_t slot, const char* displayName);
    // True for the forty class names.
    static bool isClassName(const char* name);
    // Gives the class its own layer data (tests plug in classes with fields this way);
    // while it is registered, the class name makes the base class with that data.
    static void registerDataClass(const char* className, const DataFactory& factory);
    static void unregisterDataClass(const char* className);
    // The shading classes register their constructors here (material/subroutines/);
    // a class name without one gets this base class. Returns the factory it replaces;
    // a null factory removes the class's own (tests put spies in and take them out).
    static ClassFactory registerClass(const char* className, ClassFactory factory);

    // ---- virtual operations
    virtual void build(MaterialPass, ShaderResourceDesc&) {}
    // Classes that trace rays override this one and set their feature flags.
    virtual void build(MaterialPass pass, ShaderResourceDesc& desc, MaterialRayTracingFeatures&) { build(pass, desc); }
    virtual void bindUniforms(MaterialPass, const RenderState*, const MaterialSubroutineData*) {}
    virtual void bindParams(SceneRenderer*, Binder&, const RenderState*, uint32_t, const MaterialSubroutineData*) {}
    // Layer `layer`'s opacity sources for the transparency atlas; a negative row or
    // column asks for the whole texture.
    virtual void bindRenderToTexture(uint32_t, bool, int32_t, int32_t) {}
    virtual void unbind(MaterialPass, const MaterialSubroutineData*) {}
    virtual ShaderResource* getRenderToTextureShader() { return nullptr; }
    // A layer's colour texture for the transparency atlas: the shape of its texture set
    // (rows, columns), and sizes as words of width (low 16 bits) and height (high 16).
    struct RenderToTextureShape {
        int32_t rows = 0;
        int32_t columns = 0;
    };
    virtual void getRenderToTextureShapes(uint32_t, std::vector<RenderToTextureShape>&) {}
    virtual void getRenderToTextureSizes(uint32_t, std::vector<uint32_t>&, int32_t, int32_t) {}
    virtual void placeGUI(AutoWindow* window, uint32_t layer);
    virtual SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer);
    virtual bool isLayerValidBlendMode(MaterialLayerBlendingMode) const { return true; }
    virtual std::string getClassHashName(uint32_t) const { return mClassName; }
    virtual uint32_t getCompositeHint() const { return 0; }
    virtual uint32_t getDifferentials() const { return 0; }
    virtual bool getScatterMaskBit() const { return false; }
    virtual bool needsBarycentrics(MaterialPass) const { return false; }
    virtual bool needsMeshSmoothAdjacencyMap() const { return false; }
    virtual MatField* getDeprecatedField(const char* name, uint32_t layer);
    virtual void handleEvent(const Event* event);
    // Displacement classes that move vertices.
    virtual bool hasDeformation() const;
    // Displacement classes that bind extra data for the renderer's displacement pass.
    virtual bool needsBindDisplacement(SceneRenderer*) const { return false; }
    virtual void bindDisplacement(SceneRenderer*, Binder&, const RenderState*, uint32_t, const MaterialSubroutineData*) {}
    // Texture classes: the addressing mode (UV for every other class).
    virtual MaterialTextureMode getTextureMode() const;
    virtual bool isUDIM() const { return getTextureMode() == TextureModeUDIM; }

    // ---- identity
    const std::string& getClassName() const { return mClassName; }
    std::string getClassDisplayName() const;
    uint32_t getSlot() const { return mSlot; }
    Material* getParentResource() const { return mMaterial; }
    bool hasMultiLayerSupport() const { return mMultiLayer; }
    uint32_t getSecondarySlot() const { return mSecondarySlot; }
    bool isSecondary() const { return mSlot == mSecondarySlot; }
    size_t getLayerDataCount() const { return mLayers.size(); }
    MaterialSubroutineData* getLayerData(uint32_t layer) const
    {
        return layer < mLayers.size() ? mLayers[layer].get() : nullptr;
    }

    // ---- layer list (the material keeps it in step with its layers)
    void addLayer(uint32_t index);
    void duplicateLayer(uint32_t source, uint32_t destination);
    void moveLayer(uint32_t from, uint32_t to);
    void removeLayer(uint32_t index);
    void clearLayers();

    // ---- per layer (a bad layer index does nothing, returns 0 or false)
    MaterialLayerBlendingMode getBlendMode(uint32_t layer) const;
    void setBlendMode(MaterialLayerBlendingMode mode, uint32_t layer);
    void finalize(uint32_t layer);
    void finalizeFields(uint32_t layer);
    void textureModeChanged(MaterialTextureMode mode, uint32_t layer);
    size_t getFieldCount(uint32_t layer) const;
    MatField* getField(size_t index, uint32_t layer) const;
    MatField* getField(const char* name, uint32_t layer) const;

    bool getValueFloat(const char* n, float& v, uint32_t layer) const;
    bool getValueBool(const char* n, bool& v, uint32_t layer) const;
    bool getValueEnum(const char* n, int& v, uint32_t layer) const;
    bool getValueColor(const char* n, float* v, uint32_t layer) const;
    bool getValueTexture(const char* n, SmartReference<TextureResource>& v, uint32_t layer) const;
    bool getValueTextures(const char* n, SmartReference<TextureResourceSet>& v, uint32_t layer) const;
    bool getValueTextureAt(const char* n, uint32_t tile, SmartReference<TextureResource>& v, uint32_t layer) const;
    bool setValueFloat(const char* n, float v, uint32_t layer);
    bool setValueBool(const char* n, bool v, uint32_t layer);
    bool setValueEnum(const char* n, int v, uint32_t layer);
    bool setValueColor(const char* n, const float* v, uint32_t layer);
    bool setValueInt(const char* n, int v, uint32_t layer);
    bool setValueTexture(const char* n, const SmartReference<TextureResource>& t, uint32_t layer);

    void copyFields(const MaterialSubroutine& other);
    void dataChanged(MaterialSubroutineData* data);
    bool getVolumetricHint() const;
    uint32_t getTraversalFlags() const;
    uint64_t getHash() const;

    // Writes the header's slot name, " = ", class name and line end, then the blend line
    // and the field lines of one layer.
    void toString(StringParse& parse, Serializer::Hint hint, uint32_t layer) const;
    // Reads field lines of one block into one layer, up to "@End" or "@MaterialLayer".
    void fromString(StringParse& parse, uint32_t layer);

    // Clearcoat slots: `_p` appends "Secondary" to every symbol the shader code names.
    void createDefines(ShaderResourceDesc::Subroutine& entry, const std::vector<std::string>& names) const;
    std::string pname(const char* name) const;

protected:

private:
    void setClass(const char* className);

    std::string mClassName;
    Material* mMaterial;
    uint32_t mSlot;
    uint32_t mSecondarySlot = 16;
    std::vector<SmartReference<MaterialSubroutineData>> mLayers;
    bool mMultiLayer = true;
};

}  // namespace qorv
