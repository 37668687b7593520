#pragma once

// Composites strokes, fills and erasures into one tile of a paint target on the device.
// Per active channel it keeps a render output on the target's channel texture and a
// copy of that texture taken at the last commit: compositing renders the copy combined
// with the coverage mask back into the target, so a growing stroke can be composited
// again and again without compounding; committing (`updateOutputs`) copies the target
// into the copy. It also serves one-off composites into any texture.
//
// The layer effect it paints sits above this library, so it is reached through
// `PaintCompositorTarget`, which the effect side implements.
//
// Main (render) thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/States.h"

#include <cstdint>
#include <map>
#include <memory>

namespace qorv {

class ShaderResource;
class SparseTextureArray;

// What the compositor needs of the layer effect it paints into.
class PaintCompositorTarget {
public:
    virtual ~PaintCompositorTarget() = default;
    // The effect has a project and is shown.
    virtual bool valid() const = 0;
    // A mask effect paints channel 0 only; any other effect never paints it.
    virtual bool isMaskEffect() const = 0;
    // The effect's layer lies under a mask (then only channel 0 is active).
    virtual bool insideMask() const = 0;
    virtual uint32_t paintChannelMask() const = 0;
    // The channel's full texture for the tile, made when missing (a render target);
    // null when there can be none.
    virtual SmartReference<TextureResource> channelBuffer(uint32_t channel, const UDIMTile& tile) = 0;
    virtual void dirtyChannel(uint32_t channel, const UDIMTile& tile) = 0;
    // The effect becomes (loadSurfaces) or stops being (unloadSurfaces) the paint target.
    virtual void loadSurfaces() {}
    virtual void unloadSurfaces() {}
};

class PaintCompositor : public SmartReferenceObject {
public:
    enum Mode : int {
        kModeColour = 1,       // with a layer: draws nothing, marks the channels changed
        kModeMaterial = 2,     // stamps the material colour through the mask
        kModeErase = 3,        // takes the mask's coverage away
        kModeColourMask = 4,   // lays the colour through the mask
        kModeSparseArray = 5,  // writes a sparse texture array's kept chunks over the source
    };

    struct CompositeSettings {
        // When set, composite into the target's channels; else into `output`.
        PaintCompositorTarget* layer = nullptr;
        rux::Texture* output = nullptr;
        // Background of one-off composites (transparent black when null).
        rux::Texture* source = nullptr;
        // Coverage in its first channel (white when null).
        rux::Texture* mask = nullptr;
        int mode = kModeErase;
        // Linear RGBA; its alpha scales the mask's coverage in every mode (the stroke's
        // opacity), so the default white applies the mask as it is.
        vec4 colour{1, 1, 1, 1};
        // Material mode: tint with `colour` instead of white.
        bool useColour = false;
        // Material mode: the surface's content over the tile (straight RGBA, as the
        // target lies, any size) laid in place of the colour's red, green and blue; its
        // alpha scales the coverage. Null: the colour.
        const rux::Texture* material = nullptr;
        // Material mode: what a brush's dabs laid of a surface, colours premultiplied by
        // the mask's coverage: laid through the mask as it stands (its alpha not applied
        // twice), in place of `material`. Null: `material`.
        const rux::Texture* projectionTexture = nullptr;
        // Material mode: the stroke's direction source for the Anisotropic Dir. channel,
        // a stroke buffer of the tile's size whose green and blue sum the dabs'
        // coverage-weighted unit directions in the tile's axes. Where it holds a direction
        // that direction is laid (as 0.5 + 0.5 (x, y, 0)) in place of the colour or
        // material; where the dabs did not move, the colour or material. Null: none.
        const rux::Texture* anisotropyTexture = nullptr;
        // Sparse-array mode: the array; nothing is drawn without its array texture and
        // block table.
        const SparseTextureArray* sparseArray = nullptr;
        uint32_t channelMask = 0xFFFFFF;
        // Texels to composite: x, y, width, height with y counting texel rows as the
        // textures keep them (row 0 first in memory); width 0: all. Outside it the target keeps its texels, so a region
        // holding everything the mask covers since the last commit gives the result of
        // a whole composite.
        rux::Rect region;
    };

    PaintCompositor();
    ~PaintCompositor() override;
    PaintCompositor(const PaintCompositor&) = delete;
    PaintCompositor& operator=(const PaintCompositor&) = delete;

    // Loads the white and blank textures and the program; once.
    void init();
    bool initialised() const { return mInitialised; }
    // Whether init made what a composite into an output draws with.
    bool compositeReady() const { return compositeShader && whiteTexture && blankTexture; }

    // Paints `effect`'s `effectTile` from now on (null: nothing). The old target unloads its
    // surfaces unless `keepOldSurfaces`; the new one loads them. The compositor does not
    // own the target; the caller keeps it alive while it is set.
    void setTargetEffect(PaintCompositorTarget* effect, const UDIMTile& effectTile, bool keepOldSurfaces);
    PaintCompositorTarget* getEffectTarget() const { return target; }
    const UDIMTile& getTile() const { return tile; }
    bool hasValidTarget() const;
    uint32_t getActiveChannels() const;

    void clear();
    void clearTargetCopies() { targetCopies.clear(); }
    void prepOutputs() { verifyOutputs(false); }
    // Commits: every target copied into its copy.
    void updateOutputs() { verifyOutputs(true); }
    // Makes outputs and copies for the active channels; copies the target into a copy
    // that is new or, with `refresh`, into every copy.
    void verifyOutputs(bool refresh);
    void composite(const CompositeSettings& settings);
    // Commits one dab: each copy takes its target's texels in the 32 x 32 blocks
    // `sparseness` marks with `sparseRef` (1..254) and keeps the rest. False when a copy
    // could not be drawn into or the program is missing (logged).
    bool sparseUpdateOutputs(const rux::Texture& sparseness, int32_t sparseRef);
    // Every frame: keeps outputs in step while armed, releases them when disarmed.
    void animate();
    void setArmed(bool armed) { mArmed = armed; }
    bool armed() const { return mArmed; }
    bool outputsValid() const { return mOutputsValid; }

    rux::Texture* getChannelTargetTexture(uint32_t channel) const;
    rux::Texture* getChannelTargetCopy(uint32_t channel) const;
    rux::Output* getChannelOutput(uint32_t channel) const;
    // Megabytes the copies hold.
    float getVRAMUsage() const;

private:
    struct ChannelOutput {
        rux::Output output;
        const rux::Texture* texture = nullptr;
    };

    void compositeLayer(const CompositeSettings& settings);
    // Stamps the settings' material (its colour, content or per-dab texture) through the
    // mask over `source` into the bound output, for `channel`.
    void compositeMatSurf(const CompositeSettings& settings, uint32_t channel, rux::Texture* source);
    // Renders source combined with mask into the bound output.
    void compositeColour(rux::Texture* mask, rux::Texture* source, const vec4& colour, bool erase,
                         const rux::Rect& region, const rux::Texture* material = nullptr,
                         bool materialPremultiplied = false, const rux::Texture* directions = nullptr);

    // Writes the array's kept chunks into the bound output and `source` (blank when
    // null) everywhere else.
    void compositeSparseTexture(const SparseTextureArray* array, const rux::Texture* source);

    bool mInitialised = false;
    SmartReference<TextureResource> whiteTexture;
    SmartReference<TextureResource> blankTexture;
    rux::BlendState blend;
    rux::RasterState raster;
    rux::RasterState rasterScissor;
    SmartReference<ShaderResource> compositeShader;
    SmartReference<ShaderResource> sparseTexShader;
    SmartReference<ShaderResource> sparseCopyShader;  // made on first use
    bool sparseCopyReported = false;
    PaintCompositorTarget* target = nullptr;
    UDIMTile tile;
    std::map<uint32_t, std::unique_ptr<ChannelOutput>> outputs;
    std::map<uint32_t, SmartReference<TextureResource>> targets;
    std::map<uint32_t, SmartReference<TextureResource>> targetCopies;
    bool targetChanged = false;
    bool mArmed = false;
    bool mOutputsValid = false;
};

}  // namespace qorv
