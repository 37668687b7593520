#pragma once
// The decal layer ("DECL", "Decal"): a material surface projected through the decal's
// projector box (planar by default, a solved sticker mesh in sticker mode), cut out by an
// alpha mask, optionally played as a flip-book of frames laid side by side, and repeated
// by the brush symmetry settings.
//
// Stored as "EfBase", then "EfDecal" (alpha component, aspect ratio, frame count and
// index, frames on all channels, symmetry with its first attachment), "moresym" (the
// second attachment), the material surface's blocks and the alpha channel's "DecAlpha".
// Values from files are brought into range on reading and again where they are used: a
// radial count into 1..8192, frame counts at least 1, an aspect ratio that is not a
// positive finite number reads as 1.
//
// Drawing: the planar projection with the alpha mask, at most 16 symmetry copies a
// pass, further copies in chained passes over the previous result. A channel takes its
// solid colour, its texture read at the decal's own coordinates (through the flip-book
// frame when frames run on all channels), or, for a channel taken from the surface's
// material (its value or the material as a solid), the surface's own fill of the tile
// (every channel as a fill takes it from a material, with its adjustments) drawn in a pass
// before the decal's and read where the decal covers it.
// In sticker mode each copy is a sticker laid along the surface from where the box's
// axis meets it (360 rays, half the box's larger side), drawn at the mesh's texture
// coordinates; the solved stickers are kept per copy and tile until the placement or
// the meshes change. A texture that did not load is not drawn: the tile is left as it
// was and the log says so once.
//
// Main thread only.

#include "core/Function.h"
#include "effects/Effect.h"
#include "gui/AutoWindow.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/sticker/StickerSolver.h"
#include "rux/src/States.h"
#include "texproject/MaterialSurface.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class DragPayload;

struct EffectDecalPayload;

class EffectDecal : public Effect {
public:
    // Copies one pass draws at most; more copies chain passes.
    static constexpr int32_t kCopiesPerPass = 16;
    static constexpr uint32_t kDecalAlbedoChannel = 2;

    EffectDecal();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Decal"; }
    bool dependsOnMesh() const override { return true; }
    bool canUseComputeShader() const override { return true; }

    // Effect::getHash continued over the surface's channel hash, the alpha channel, the
    // alpha settings and frames, and the symmetry.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // A missing block or field keeps the member; see the header comment for the ranges.
    void read(Serializer& serializer) override;
    // A decal read from a file stays where it was put.
    void readFinalize() override;
    // As a fill's: a stored reference material comes back from the project's scene by
    // name once its materials are read (a load, an undo step, a paste), and a material
    // deleted from the scene stops being the surface's reference (all channels change).
    void sceneReadFinalize(uint16_t hint) override;
    uint32_t materialChanged(Material* material, bool deleted) override;
    // A decal not yet placed goes where the current viewport looks (placeAlongRay from
    // the camera along its view direction); it counts as placed whether or not the ray
    // met a surface.
    void hierarchyFinalize() override;
    // Puts the decal box on the nearest linked-mesh surface along the world-space ray:
    // its frame from the hit triangle's normal turned toward the ray's origin, its axes
    // keeping the projector's scale. False, changing nothing, when no mesh is hit.
    bool placeAlongRay(const vec4& origin, const vec4& direction);
    void collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const override;
    // The surface's reference material.
    void collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool flag) const override;
    // What the effect keeps on the device, in the project's GPU memory report.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // The viewport tools that place this decal. They sit above the effects, so the program
    // installs them; without the hook the decal has no tools.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override;
    static Function<void(EffectDecal& effect, std::vector<SmartReference<VPTool>>& tools)> PlaceToolsHook;

    // The decal frame at a surface point: first axis reference x n, second n x first,
    // third the normal, origin the point (or the object origin with keepOrigin). The
    // reference axis is Y, or Z when |n.y| is above 0.99.
    static matrix computeTransformAtPoint(const vec4& point, const vec4& normal, bool keepOrigin);
    // The "<n>x" token after the last '_' of a file's base name: 2 to 999 frames, else 1.
    static int32_t getFrameCount(const std::string& name);
    // Stores the ratio and rescales the projector's UV scale, unless it differs from the
    // stored one by less than 0.01. A ratio that is not a positive finite number is 1.
    void applyAspectRatio(float aspect);
    // Makes the decal from a brush preset file (its "Material", "Brush" and "Vector"
    // objects), keeping the decal's placement and mode. The alpha comes from the brush
    // texture, else the vector alpha mask; frames from "texFrames" and the textures'
    // "<n>x" names (a disagreement is logged and the larger count taken); the aspect
    // ratio from the first qualifying texture; the scene outline selects the decal's
    // project. False for a file that is not valid JSON.
    bool loadFromBrush(const std::string& path) override;
    // The ratio of one frame of a texture's width to its height (the frames counted by
    // the "<n>x" token of its name, or of the alpha's when the frames run on all
    // channels), applied with applyAspectRatio after a texture of the panel changed:
    // the channel's texture, or for a channel without one (-1 too) the alpha's first,
    // else Albedo's, else the first in display order of the layer's channels that has
    // one. False, changing nothing, when none has a texture of some size.
    bool updateAspectFromTextures(int32_t channel);
    // A brush preset dragged from the library onto the panel is loaded (loadFromBrush);
    // anything else is refused. `drop` false only asks whether it would be taken.
    bool dragDropped(const SmartReference<DragPayload>& payload, bool drop);

    // The radial count and frame count as used (brought into range whatever was set).
    int32_t getSymmetryCount() const;
    int32_t getFrameCount() const { return frameCount < 1 ? 1 : frameCount; }
    // The planar passes as (first copy, copies drawn): one pass without symmetry, else
    // passes of at most 16 copies chained over the copy count.
    std::vector<std::pair<int32_t, int32_t>> getSymmetryPasses() const;

    // Not relevant, no graph, an undrawable channel: as the base (the input handed on).
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectDecalPayload* payload) const;
    // Copy i's world-to-box transform: the inverse of the projector's transform after
    // the copy's symmetry transform.
    matrix getCopyWorldToBox(int32_t copy) const;
    // Copy i's sticker culled to the tile's sub-meshes (null when the box's axis meets
    // no linked mesh), and the box units per sticker unit in x and y.
    SmartReference<StickerBuffer> getCopySticker(const GraphRender& context, int32_t copy, const UDIMTile& tile,
                                                 float scale[2]) const;

    MaterialSurface surface;
    MaterialSurface::Channel alpha;
    int32_t alphaComponent = -1;  // 0 R, 1 G, 2 B, 3 A; -1 means R
    int32_t frameCount = 1;
    int32_t frameIndex = 0;
    bool framesOnAllChannels = false;
    float aspectRatio = 1.0f;
    BrushSymmetrySettings symmetry;
    bool placed = false;

    // Kept for the open settings panel only (neither stored nor copied): the symmetry
    // widget it shows, the channels its editor works on, and whether its depth or depth
    // falloff slider is held (the decal tool shows those planes meanwhile).
    SmartReference<AutoWindow> symmetryWidget;
    ChannelBitmask panelChannels;
    bool depthSliderGrabbed = false;
    bool depthFalloffSliderGrabbed = false;

    // Where a channel's colour comes from; kUndrawable leaves the tile as it was.
    // kTilePaint: the surface's fill of the tile from its material.
    enum ColorSource : int32_t { kSolidColor = 0, kBoxTexture = 1, kTilePaint = 2, kUndrawable = -1 };
    ColorSource getColorSource(uint32_t channel) const;

    // What the alpha mask is scaled by: its goal over its mean (the mean of the component
    // used, 1 without a mask texture, so that a goal alone is the decal's alpha); 1 while
    // the goal is not the user's (the mask's own mean). The goal reads the mask's mean as
    // the panel shows it, before invert and contrast.
    float getAlphaScale() const;

private:
    // A stored alpha mask's texture, loaded after reading; one that does not load stays
    // as its descriptor (written back unchanged) and the decal draws nothing.
    void loadAlphaMask();
    // The channel's texture for the tile: the tile's own of a UDIM set, else the set's
    // first; null when none loaded.
    const TextureResource* channelTexture(uint32_t channel, const UDIMTile& tile) const;
    void renderSticker(const GraphRender* context, const EffectDecalPayload* payload, int32_t copies) const;

    // The solved stickers by a hash of the copy's placement, the tile and the meshes; a
    // copy of the decal starts with none.
    struct StickerCache {
        struct Entry {
            SmartReference<StickerBuffer> buffer;
            float scale[2] = {1.0f, 1.0f};
        };
        StickerCache() = default;
        StickerCache(const StickerCache&) {}
        StickerCache& operator=(const StickerCache&) { return *this; }
        StickerSolver solver;
        std::map<uint64_t, Entry> entries;
        rux::RasterState raster;
        rux::DepthStencilState depth;
    };

    LayerShaderLibrary mLibrary;
    LayerShaderLibrary mStickerLibrary;
    mutable bool mReportedUndrawable = false;
    mutable StickerCache mStickers;
};

// One pass of the decal: the configuration, input and output, and the first copy drawn.
struct EffectDecalPayload : RenderPassPayload {
    EffectDecalPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o, int32_t first)
        : config(c), input(std::move(i)), output(std::move(o)), firstCopy(first)
    {
    }
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
    int32_t firstCopy;
    // The surface's fill of the tile a material channel reads; null otherwise.
    GraphRender::Handle painted;
};

}  // namespace qorv
