#pragma once
// What a fill, a decal, a spline effect or a paint stroke lays onto the 24 channels of
// a texture project: per channel, where its value comes from (a flat colour, a texture
// set, the source material's matching output, or the material as a solid), the
// adjustments applied to it, and the projection that places the textures on the mesh.
// Main thread.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "core/Vector.h"
#include "rux/src/ShaderResource.h"
#include "texproject/Channels.h"
#include "texproject/Projector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rux {
class Shader;
class Texture;
}

namespace qorv {

class JSONObject;
class LayerRenderConfig;
class MaterialSet;
class ProjectVRAMDetails;
class Scene;
class Serializer;

// The switches of one fill of a surface channel.
struct SurfaceFillParams {
    // Apply the channel's adjustments (contrast, invert, goal colour).
    bool adjust = false;
    // True unless the selected project asks otherwise; the fill shader reads it as 1 or 0
    // and the material-channel means are keyed by it.
    bool projectSwitch = true;
    // For the Mask channel in material mode: the material channel that feeds the mask
    // and which of its components (srcCol codes); 0 and 257 otherwise.
    uint32_t sourceChannel = 0;
    uint32_t sourceColor = 257;
    std::vector<ShaderResourceDesc::Define> defines;
};

// What a paint composite hands the fill: three switches, a colour, four device textures
// (any may be null) and a vector; all zero when cleared.
struct PaintCompositeParams {
    uint8_t switches[3] = {0, 0, 0};
    vec4 color{0.0f, 0.0f, 0.0f, 0.0f};
    const rux::Texture* textures[4] = {nullptr, nullptr, nullptr, nullptr};
    float vector[3] = {0.0f, 0.0f, 0.0f};
};

// The adjustment uniforms of a fill: levels, goal colour and its HSV (hue over 180),
// whether the goal is used, the contrast and the left-handed switch.
struct SurfaceFillAdjustment {
    vec4 levels{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t goalFlag = 0;
    float goal[3] = {1.0f, 1.0f, 1.0f};
    float goalHSV[3] = {0.0f, 0.0f, 1.0f};
    float contrast = 1.0f;
    float leftHanded = 0.0f;
};

class MaterialSurface {
public:
    struct Channel {
        // How the fill draws a channel.
        enum RenderMethod : uint32_t { Color = 0, Texture = 1, MaterialValue = 2, SolidMaterial = 3 };
        enum AdjustFlags : uint32_t { AdjustBase = 1, AdjustColor = 2, AdjustGray = 4, AdjustContrast = 8, AdjustNormal = 16 };
        // srcCol values beyond the three components.
        static constexpr uint32_t kSourceRedGreen = 256;
        static constexpr uint32_t kSourceLuminance = 257;

        // The adjustments of one mode; the hash and the stored forms follow this order.
        struct ChannelParams {
            vec4 color{0.0f, 0.0f, 0.0f, 0.0f};
            bool custGoal = false;
            float cont = 1.0f;
            bool invert = false;
            vec4 histmn{0.0f, 0.0f, 0.0f, 0.0f};
            bool lefty = false;
            int32_t srcChan = 2;  // Albedo
            uint32_t srcCol = kSourceLuminance;

            // FNV-1 over each field's own bytes, in declaration order.
            uint64_t getHash() const;
        };

        // The set of the mode in use (chMode 0 custom, 1 material).
        ChannelParams& params() { return paramSets[chMode ? 1 : 0]; }
        const ChannelParams& params() const { return paramSets[chMode ? 1 : 0]; }

        // Sets the first three components of the colour; the channel aims at it unless it
        // has a source (material mode or enabled textures) whose mean is exactly it.
        void setColor(float r, float g, float b);
        void setColor(const float rgb[3]) { setColor(rgb[0], rgb[1], rgb[2]); }
        // The source's mean while the channel has a source and no custom goal; else the colour.
        vec4 getGoalColor() const;
        bool hasCustomGoalColor() const { return params().custGoal; }
        // Clears the custom goal; in custom mode the colour becomes the channel's default.
        void resetColor(int32_t channel);
        void setContrast(float contrast) { params().cont = contrast; }
        float getContrast() const { return params().cont; }
        bool getInvert() const { return params().invert; }
        void toggleInvert() { params().invert = !params().invert; }
        bool getLeftHanded() const { return params().lefty; }
        void toggleLeftHanded() { params().lefty = !params().lefty; }
        // In material mode the source's mean comes from the material's paint pass the first
        // time someone asks (a surface that only fills never runs it), cached per material
        // content; it lands in the set's `histmn`.
        vec4 getHistogramMean() const
        {
            resolveMaterialMean();
            return params().histmn;
        }

        // Stores the set; set 0's mean follows its first texture (zero without one) and
        // UDIMTex whether it is a keyed UDIM set.
        void setTexture(const SmartReference<TextureResource>& texture);
        void setTextures(const SmartReference<TextureResourceSet>& set);
        // Whether the set holds at least one texture.
        bool hasTextures() const;
        // The set's descriptor text, empty without a texture.
        std::string generateTextureDesc() const;
        // The texture the channel gives a tile: a UDIM set's entry for it, else the
        // set's first texture; null without one.
        TextureResource* getTexture(const UDIMTile& tile) const;

        uint64_t getHash() const;

        // The set in use as keys ("color", "hasCustomColor", "contrast", "invert",
        // "leftHandedNormals", "useMaterial", "textureEnabled", and in material mode
        // "sourceChannel" and "sourceColor"), and "texture" (its first map as a file
        // reference) when it has one.
        void toJSON(JSONObject& object) const;
        // What a channel's part of a preset may hold, every entry on: {"Adjustments",
        // "Material And Textures"}; a caller switches entries off to store less.
        static JSONObject presetManifest();
        // False for an invalid object. The keys make one parameter set from the defaults,
        // which replaces the set of the mode the object names; a "texture" is loaded now
        // (a map that does not load is logged and the channel keeps its textures).
        bool fromJSON(const JSONObject& object);

        uint32_t chMode = 0;
        std::array<ChannelParams, 2> paramSets;
        uint32_t adjustFlags = AdjustBase;
        uint32_t gsChan = 0;
        bool texable = true;
        // The texture descriptor while the textures are not loaded.
        std::string descriptorText;
        bool UDIMTex = false;
        SmartReference<TextureResourceSet> textures;

        // The surface holding the channel and its index there: a copied channel keeps the
        // link of the place it is copied into (none outside a surface).
        struct OwnerLink {
            const MaterialSurface* surface = nullptr;
            int32_t index = -1;
            OwnerLink() = default;
            OwnerLink(const OwnerLink&) {}
            OwnerLink& operator=(const OwnerLink&) { return *this; }
        };
        OwnerLink owner;
        // What the material-mode mean was last taken for (0: never).
        mutable uint64_t materialMeanStamp = 0;

    private:
        friend class MaterialSurface;
        void resolveMaterialMean() const;
    };

    // Every channel at its defaults in custom mode, the projector in 3D mode, then the
    // material (null: none); Displacement and Bump aim at mid grey.
    explicit MaterialSurface(const SmartReference<Material>& material = SmartReference<Material>());
    // Copies channels, projector, solidMat, material and the unloaded flag; the change
    // counters start at zero.
    MaterialSurface(const MaterialSurface& other);
    MaterialSurface& operator=(const MaterialSurface& other);
    virtual ~MaterialSurface();

    const SmartReference<Material>& getMaterial() const { return mMaterial; }
    // Every channel switches to material mode (set-1 contrast 1) with a material, to
    // custom mode without; a change into or between texture modes resets the projector.
    // With `update` a change of material also resets the goals of the set in use (and a
    // custom-mode channel's colour) and refreshes the source means: the material's means
    // are marked stale and drawn by their next reader, not all at the change.
    void setMaterial(const SmartReference<Material>& material, bool update);

    // A surface read with a material name it could not resolve then takes the set's
    // material of that name as its reference, leaving channels and projector as read;
    // true when it did. Owners call it once their scene's materials are read (a scene
    // load, an undo step, a paste).
    bool resolveMaterial(const MaterialSet& materials);

    // Channel colour; without a material and enabled textures the mean follows the
    // neutral value so that the goal reads as custom.
    void setColor(int32_t channel, const vec4& color);
    // The goal colour with alpha 1; (0, 0, 0, 1) beyond the last channel.
    vec4 getColor(int32_t channel) const;
    // What a flat fill of the channel lays: the goal colour, 1 - rgb when the channel is
    // inverted (as the surface's fill program inverts its result), alpha 1.
    vec4 getFilledColor(int32_t channel) const;

    // The textures the fill uses, or null (unloaded, out of range, disabled, or the
    // channel takes the material).
    TextureResourceSet* getEnabledTextures(int32_t channel) const;
    // The channel's textures whatever their use, or null.
    TextureResourceSet* getTextures(int32_t channel) const;
    // Replace a channel's textures (ignored beyond the last channel); the channel's
    // change counter grows.
    void setTexture(int32_t channel, const SmartReference<TextureResource>& texture);
    void setTextures(int32_t channel, const SmartReference<TextureResourceSet>& set);

    Channel::RenderMethod getMethod(int32_t channel) const { return whatMethod(channel); }
    Channel::RenderMethod whatMethod(int32_t channel) const;

    // Projector, material and solid flag, then one channel, or every channel when the
    // index is beyond the last.
    uint64_t getHash(uint32_t channel) const;

    // "projection" and "material" with "channels" (24 objects of "id" and "data"), as the
    // manifest's "Material Projection" and "Material Properties" ask (absent: true).
    void toJSON(JSONObject& object, const JSONObject& manifest) const;
    // The manifest toJSON takes with everything on: {"Material Projection",
    // "Material Properties"}. The same for every channel set: the mask is not read.
    static JSONObject presetManifest(ChannelBitmask channels = ChannelBitmask());
    // False for an invalid object. A non-empty "material" name is kept for the owner to
    // resolve (written back by write and toJSON); an empty one clears the material. With
    // channel members every channel first returns to a fresh surface's with its default
    // colour; members whose "id" is no channel name are skipped.
    bool fromJSON(const JSONObject& object);

    // Loads the textures the stored descriptors name (needs the device) and marks the
    // surface loaded. A descriptor none of whose files loads stays as text, so writing
    // back loses nothing; its channel has no textures and fills nothing, said once in the
    // log (a later call does not retry). Nothing happens while the surface is loaded.
    void load();
    // The textures a stored descriptor names, loaded and uploaded now (needs the device);
    // null when none of its files could be read. `colour`: a grey picture reads as grey in
    // every component (a colour channel), not as red.
    static SmartReference<TextureResourceSet> loadDescriptorTextures(const std::string& text, bool udim, bool colour);
    // Evicts the channel textures nothing else holds (held only by their set and the
    // resource registry, "evicting resource: %s") and keeps every channel's textures as
    // its descriptor text; the surface reads as unloaded until load. A channel without
    // textures keeps a descriptor it holds (one whose files did not load), so nothing
    // written is lost. Nothing happens while the surface is unloaded.
    void unload();
    // Descriptor texts whose file moved point at it again where the resource locator
    // finds it ("Found filename %s", "Filename changed to %s"). Only the first "@Tex
    // file" reference of a text is looked at.
    void verifyUnloadedFiles();
    // Counts what the surface holds on the device (nothing while unloaded): each channel's
    // texture for tile 1001 under "Texture Refs", and with a material every texture of the
    // texture fields of its base layer's subroutines under "Material Refs". Null counts
    // nothing.
    virtual void collectVRAMDetails(ProjectVRAMDetails* details) const;

    // The mean of one material channel as HistogramDB gives it (drawn through the fill
    // the first time, then cached per material content). The channel's default colour
    // without a material, or without a device for a mean not measured before.
    vec4 materialSourceMean(uint32_t channel) const;
    // The source means of the channels in `mask` (bit c for channel c), on the set in use,
    // loading the surface first: Normal (0.5, 0.5, 1, 0); a channel with enabled textures
    // its first texture's mean (grey channels (m, m, m, 0), m the largest component);
    // with a material the material's mean (made now if not cached); otherwise both sets
    // (1, 1, 1, 1). With `reset` the custom goal is cleared first and a custom-mode
    // channel's colour becomes its default.
    void updateHistograms(uint32_t mask, bool reset);
    // updateHistograms of one channel; whether its mean changed.
    bool checkUpdateHistogram(int32_t channel);
    // Resets the means and goals of the channels in material mode (all 24 without
    // `materialOnly`) and their contrast to 1; the mask of those channels with
    // `materialOnly`, else 0xFFFFFFFF.
    uint32_t resetAdjustments(bool materialOnly);

    // ---- Filling ----
    // Bits of the adjustment word.
    static constexpr uint32_t kAdjustGrayProject = 1u << 0, kAdjustNoMean = 1u << 8, kAdjustNeeded = 1u << 16,
                              kAdjustAnisoPaint = 1u << 24;
    // The adjustment word of a fill of `channel` on `tile`: bit 0 the project keeps the
    // channel grey, bit 8 the channel has no source mean, bit 16 the fill must adjust,
    // bit 24 an Anisotropic Dir. paint composite without a texture for the tile; all
    // clear unless the fill adjusts.
    uint32_t adjustWord(int32_t channel, const SurfaceFillParams& params, bool paintComposite,
                        const UDIMTile& tile) const;
    // The same for a render configuration (its tile and paint switch; needs the layer
    // compositor's library).
    uint32_t getAdjustParams(const LayerRenderConfig& config, const SurfaceFillParams& params, int32_t channel) const;
    // The adjustment uniforms of an adjusting fill of `channel` with adjustment word `adj`.
    SurfaceFillAdjustment fillAdjustment(int32_t channel, uint32_t adj) const;

    // The following need the layer compositor's library and the device.
    // Draws the configuration's channel and tile of the surface into the current output
    // (a full-tile quad); nothing for a configuration whose flags place by position.
    // Whether it drew: false also when no program could be bound, which tells a fill that
    // failed apart from one that drew transparency.
    bool fill(const LayerRenderConfig& config, const SurfaceFillParams& params,
              const PaintCompositeParams& composite) const;
    // Everything of fill but the draw, for callers that draw their own geometry: pushes
    // identity projection and model matrices and binds the shader (the material's paint
    // pass for a material channel, else the surface's fill program), its textures and
    // uniforms. The bound shader, or null when none could be made (fillUnbind all the
    // same).
    rux::Shader* fillBind(const LayerRenderConfig& config, const SurfaceFillParams& params,
                             const PaintCompositeParams& composite, const Scene* scene) const;
    // Unbinds what fillBind bound and pops its two matrices.
    void fillUnbind() const;
    // Renders the channel into a square n x n sRGB preview texture on `tile`, making
    // `texture` anew unless it already fits; nothing while the surface is unloaded.
    void generatePreviewTexture(int32_t channel, SmartReference<TextureResource>& texture,
                                const SurfaceFillParams& params, uint32_t size, const UDIMTile& tile) const;

    // The "MatSrf" block and its 24 channel blocks.
    bool write(Serializer& serializer) const;
    // Fields absent from the stream leave their members. Textures are kept as their
    // descriptor texts (the surface reads as unloaded while it holds any); a stored
    // material that cannot be resolved here keeps its name, so writing back loses nothing.
    void read(Serializer& serializer, bool deferred);

    Channel& channel(int32_t index) { return mChannels[size_t(index)]; }
    const Channel& channel(int32_t index) const { return mChannels[size_t(index)]; }
    uint64_t changeCounter(int32_t index) const { return mChangeCounters[size_t(index)]; }

    Projector projector{Projector::Positional};
    bool solidMat = false;
    bool unloaded = false;
    // Name of a stored material not resolved on reading; written back while no material is set.
    std::string unresolvedMaterialName;

private:
    bool inMaterialMode(int32_t channel) const;
    // updateHistograms, drawing material means now (`draw`) or only marking them stale
    // for their next reader; without `draw` an unloaded surface stays unloaded.
    void refreshHistograms(uint32_t mask, bool reset, bool draw);
    // A material channel's mean from HistogramDB's cache, else drawn when a device is up;
    // false (mean untouched) when neither.
    bool findMaterialSourceMean(uint32_t channel, vec4& mean) const;
    void writeChannel(Serializer& serializer, const Channel& ch) const;
    static void readChannel(Serializer& serializer, Channel& ch, bool deferred);

    std::array<Channel, kChannelCount> mChannels;
    std::array<uint64_t, kChannelCount> mChangeCounters{};
    SmartReference<Material> mMaterial;
    // The device state of material fills (binding set, "Material Surface Params" and the
    // tile descriptors), refilled by each; never copied.
    struct FillBinding;
    mutable std::shared_ptr<FillBinding> mFillBinding;
};

// The switches of a fill of `channel` by `fillMethod` (0 colour: adjusted); the Mask
// channel of a surface in material mode reads its material channel and component, and
// combines components by weight for the codes 256 and 257.
SurfaceFillParams getSurfaceFillParams(int32_t channel, uint32_t fillMethod, const MaterialSurface& surface);

}  // namespace qorv
