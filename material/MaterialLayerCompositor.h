#pragma once

// Layer compositors: how the layers of a material blend (None, Mask, VertexColor,
// Height). A compositor holds one settings object per layer above the base layer,
// writes and reads its block of the material text, adds its shader subroutine and
// define, fills its part of the per-layer parameter block and the inputs of the
// render-to-texture pass.
//
// Layer indexes (L) count from the base layer 0; setting indexes (s) from the first
// layer above it: settings s belongs to layer s + 1. Setting look-ups are bound-checked
// (a bad index reads as defaults). Main thread only.

#include "material/MaterialFieldContainer.h"
#include "material/MaterialTypes.h"
#include "rux/src/ShaderResource.h"

#include <list>
#include <vector>

namespace rux {
class Shader;
}

namespace qorv {

class AutoWindow;
class Binder;
class MaterialLayerRowItem;
class TextureResource;

// What the render-to-texture pass of one layer binds.
struct MaterialRenderToTextureInputs {
    SmartReference<TextureResource> texture;
    float channelMask[4] = {1, 0, 0, 0};
    float contrastBrightness[2] = {1, 0};
    bool hasContrastBrightness = false;
};

class MaterialLayerCompositor : public SmartReferenceObject {
public:
    class LayerSettings : public SmartReferenceObject {
    public:
        explicit LayerSettings(MaterialLayerCompositor* compositor);
        // Brightness and contrast sliders, after the class's own fields.
        void addBrightnessContrastFields();

        float brightness = 0.0f;
        float contrast = 1.0f;
        MaterialFieldContainer fields;
    };

    MaterialLayerCompositor(Function<void()> onRebuild, Function<void()> onChange,
                            Function<void(Control*, MatFieldEnum*)> previewInViewport);
    ~MaterialLayerCompositor() override = default;

    virtual MaterialLayeringMode getCompositionMode() const = 0;
    virtual bool supportsMultipleLayers() const = 0;
    virtual void placeGUI(AutoWindow*) {}
    virtual void placeRowGUI(AutoWindow*, uint32_t) {}
    virtual void toString(StringParse& parse, Serializer::Hint hint) const = 0;
    virtual void fromString(StringParse& parse) = 0;
    virtual void finalize(uint32_t layerCount) = 0;
    virtual void build(MaterialPass pass, ShaderResourceDesc& desc) const;
    virtual void bindParams(Binder& binder, uint32_t layer) const = 0;
    // No compositor binds uniforms of its own yet.
    virtual void bindUniforms(MaterialPass, uint32_t) const {}
    uint64_t getHash() const { return 177573u + getCompositionMode(); }

    // Settings list operations (layer indexes).
    virtual void addLayer(uint32_t layer);
    virtual void duplicateLayer(uint32_t source, uint32_t target);
    virtual void moveLayer(uint32_t from, uint32_t to);
    virtual void removeLayer(uint32_t layer);
    virtual void clearLayers() { mSettings.clear(); }

    uint32_t getSettingCount() const { return uint32_t(mSettings.size()); }
    // Pads with default settings or drops the extra ones so there is one per layer above
    // the base (a hand-edited text may hold any number).
    virtual void matchSettingCount(uint32_t layerCount);
    virtual int getMaskIndex(uint32_t) const { return 0; }
    virtual int getChannel(uint32_t) const { return 0; }
    virtual int getUVChannel(uint32_t) const { return 0; }
    float getBrightness(uint32_t s) const { return s < mSettings.size() ? mSettings[s]->brightness : 0.0f; }
    float getContrast(uint32_t s) const { return s < mSettings.size() ? mSettings[s]->contrast : 1.0f; }
    virtual SmartReference<TextureResource> getRenderToTextureResource(uint32_t layer) const;
    virtual MaterialRenderToTextureInputs bindRenderToTexture(uint32_t layer) const;
    // The shared render-to-texture program (null when it does not build).
    static rux::Shader* getRenderToTextureShader();
    // Lets the program and the white texture go (before the device does).
    static void releaseRenderToTextureShader();
    // Draws layer L's blend weight into the bound output with that program; false when
    // the program or the blend texture is missing.
    bool drawRenderToTexture(uint32_t layer) const;
    LayerSettings* getLayerSettings(uint32_t layer) const
    {
        return layer >= 1 && layer - 1 < mSettings.size() ? mSettings[layer - 1].get() : nullptr;
    }
    virtual MatFieldEnum* getPreviewChannel() const { return nullptr; }

    size_t getFieldCount() const { return fields.getCount(); }
    MatField* getField(size_t index) const { return fields.get(index); }
    MatField* getField(const char* name) const { return fields.get(name); }
    void onFieldChange();
    static void onPreviewTextureInViewport(Control* control, void* compositor);

    // The shared "data/texture/white.tga" of compositors without a texture; null while
    // no device is up.
    static SmartReference<TextureResource> whiteTexture();
    static const char* modeWord(MaterialLayeringMode mode);

    Function<void()> onRebuild;
    Function<void()> onChange;
    Function<void(Control*, MatFieldEnum*)> previewInViewport;
    MaterialFieldContainer fields;

protected:
    virtual SmartReference<LayerSettings> newSettings() { return new LayerSettings(this); }
    // Takes over the common settings of the compositor being replaced.
    void takeOver(const MaterialLayerCompositor* previous, uint32_t layerCount);
    void fireRebuild() const;
    void fireChange() const;
    // "@LayerSettings" ... "@LayerSettingsEnd".
    void writeSettings(StringParse& parse, Serializer::Hint hint) const;
    void readSettings(StringParse& parse, const char* warning);
    // The channel mask of a texture format and channel.
    static void channelMask(const TextureResource* texture, int channel, float out[4]);

    std::vector<SmartReference<LayerSettings>> mSettings;
};

class NullMaterialLayerCompositor : public MaterialLayerCompositor {
public:
    using MaterialLayerCompositor::MaterialLayerCompositor;
    MaterialLayeringMode getCompositionMode() const override { return LayeringNone; }
    bool supportsMultipleLayers() const override { return false; }
    void toString(StringParse& parse, Serializer::Hint) const override;
    void fromString(StringParse& parse) override;
    void finalize(uint32_t) override {}
    void bindParams(Binder&, uint32_t) const override {}
    void addLayer(uint32_t) override {}
    void duplicateLayer(uint32_t, uint32_t) override {}
    void moveLayer(uint32_t, uint32_t) override {}
    void removeLayer(uint32_t) override {}
    void clearLayers() override {}
    void matchSettingCount(uint32_t) override {}
    MaterialRenderToTextureInputs bindRenderToTexture(uint32_t layer) const override;
};

class HeightMaterialLayerCompositor : public MaterialLayerCompositor {
public:
    HeightMaterialLayerCompositor(Function<void()> onRebuild, Function<void()> onChange,
                                  Function<void(Control*, MatFieldEnum*)> previewInViewport,
                                  const MaterialLayerCompositor* previous, uint32_t layerCount);
    MaterialLayeringMode getCompositionMode() const override { return LayeringHeight; }
    bool supportsMultipleLayers() const override { return true; }
    void placeGUI(AutoWindow* window) override;
    void placeRowGUI(AutoWindow* window, uint32_t layer) override;
    void toString(StringParse& parse, Serializer::Hint hint) const override;
    void fromString(StringParse& parse) override;
    void finalize(uint32_t layerCount) override;
    void bindParams(Binder& binder, uint32_t layer) const override;
    SmartReference<TextureResource> getRenderToTextureResource(uint32_t layer) const override;
    MaterialRenderToTextureInputs bindRenderToTexture(uint32_t layer) const override;
    MatFieldEnum* getPreviewChannel() const override;

    SmartReference<TextureResource> heightMap;
    int heightChannel = 0;

protected:
    SmartReference<LayerSettings> newSettings() override;
};

class VertexColorMaterialLayerCompositor : public MaterialLayerCompositor {
public:
    class VertexColorLayerSettings : public LayerSettings {
    public:
        explicit VertexColorLayerSettings(MaterialLayerCompositor* compositor);
        int channel = 0;
    };
    VertexColorMaterialLayerCompositor(Function<void()> onRebuild, Function<void()> onChange,
                                       Function<void(Control*, MatFieldEnum*)> previewInViewport,
                                       const MaterialLayerCompositor* previous, uint32_t layerCount);
    MaterialLayeringMode getCompositionMode() const override { return LayeringVertexColor; }
    bool supportsMultipleLayers() const override { return true; }
    void placeRowGUI(AutoWindow* window, uint32_t layer) override;
    void toString(StringParse& parse, Serializer::Hint hint) const override;
    void fromString(StringParse& parse) override;
    void finalize(uint32_t) override {}
    void bindParams(Binder& binder, uint32_t layer) const override;
    int getChannel(uint32_t s) const override;

protected:
    SmartReference<LayerSettings> newSettings() override;
};

class MaskMaterialLayerCompositor : public MaterialLayerCompositor {
public:
    class MaskLayerSettings : public LayerSettings {
    public:
        explicit MaskLayerSettings(MaskMaterialLayerCompositor* compositor);
        int maskIndex = 0;  // -1: none
        int channel = 0;
        int uvChannel = 0;
    };
    MaskMaterialLayerCompositor(Function<void()> onRebuild, Function<void()> onChange,
                                Function<void(Control*, MatFieldEnum*)> previewInViewport,
                                const MaterialLayerCompositor* previous, uint32_t layerCount);
    MaterialLayeringMode getCompositionMode() const override { return LayeringMask; }
    bool supportsMultipleLayers() const override { return true; }
    void placeGUI(AutoWindow* window) override;
    void placeRowGUI(AutoWindow* window, uint32_t layer) override;
    void toString(StringParse& parse, Serializer::Hint hint) const override;
    void fromString(StringParse& parse) override;
    void finalize(uint32_t layerCount) override;
    void bindParams(Binder& binder, uint32_t layer) const override;
    void addLayer(uint32_t layer) override;
    void duplicateLayer(uint32_t source, uint32_t target) override;
    void matchSettingCount(uint32_t layerCount) override;
    int getMaskIndex(uint32_t s) const override;
    int getChannel(uint32_t s) const override;
    int getUVChannel(uint32_t s) const override;
    SmartReference<TextureResource> getRenderToTextureResource(uint32_t layer) const override;
    MaterialRenderToTextureInputs bindRenderToTexture(uint32_t layer) const override;

    // A mask under the first free "Mask %u" name; layers keep pointing at their masks.
    void addMask();
    // Inserts in name order; returns the index.
    unsigned addMaskWithName(const char* name);
    void removeMask(unsigned index);
    std::string findFirstFreeMaskName() const;
    void updateMaskIndexFields();
    size_t getMaskCount() const { return mMasks.size(); }
    std::string getMaskName(size_t index) const;
    TextureResource* getMaskTexture(size_t index) const;
    MaskLayerSettings* getMaskSettings(uint32_t s) const;

protected:
    SmartReference<LayerSettings> newSettings() override;

private:
    // The chosen mask of settings s (null for none or an index past the masks).
    TextureResource* chosenMask(uint32_t s) const;
    // Stable element addresses: mask fields are bound to the entries.
    std::list<SmartReference<TextureResource>> mMasks;
};

// Makes the compositor of a mode, taking over the settings of `previous`; null for an
// unknown mode.
SmartReference<MaterialLayerCompositor> createMaterialLayerCompositor(
    MaterialLayeringMode mode, Function<void()> onRebuild, Function<void()> onChange,
    Function<void(Control*, MatFieldEnum*)> previewInViewport, const MaterialLayerCompositor* previous,
    uint32_t layerCount);

}  // namespace qorv
