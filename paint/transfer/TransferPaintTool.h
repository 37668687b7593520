#pragma once
// The common base of the tools that move existing paint instead of laying brush colour
// (the clone stamp and smudge): the brush-to-buffer scale, the sticker-stroke records of
// each side (source and destination), the destination UV ranges per tile and island,
// the stack-set upkeep decision, the change hash that decides a full-size recomposite,
// the bindless slot of a tile, the stroke's bookkeeping (TransferPaintToolStroke.cpp)
// and the virtual operations each tool fills in. An instance holds what the tool in hand
// captures of the stacks through the texture project's compositor
// (TransferStackCapture.cpp): the paint layer it paints asks needCopyTarget while its
// tile is set up and hands its pass input or result to copyChannelToPaintBuffer. The
// engine's kept stack between strokes is a plain instance, so every operation has a
// base answer (a tool that fills in nothing answers "none").
//
// Main thread only.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "image/texture/SparseTextureArray.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/Brush.h"
#include "paint/surface/SurfacePath.h"
#include "paint/transfer/TransferUVTri.h"
#include "rux/src/Output.h"
#include "rux/src/ShaderPile.h"
#include "rux/src/States.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace rux {
struct OutputDesc;
struct TextureDesc;
enum RenderOutputSlot : uint8_t;
}  // namespace rux

namespace qorv {

class SubMeshSceneObject;
class ShaderResource;
struct ShaderResourceDesc;
class PaintStickerStroke;
class EffectRasterized;
class Layer;
class LayerProject;
class PaintingTile;
class ProjectVRAMDetails;
class TextureCompressor;
class TransferMergePass;
class SurfaceTracer;
class PaintStroke;
class BrushEditor;
class StickerBuffer;
class StickerSolver;
struct GPUSplot;
struct MetaSplot;

class TransferPaintTool {
public:
    enum SplotType { Source = 0, Destination = 1 };

    // The destination UV ranges of one tile.
    struct TileUVIslandsData {
        bool offHitTile = false;  // a range lay outside the stroke's hit cell
        // Island id -> (min u, min v, size u, size v) once finished; while a sticker's
        // corners are gathered, (min u, max u, min v, max v).
        std::unordered_map<int32_t, vec4> ranges;
    };
    using TileIslands = std::map<UDIMTile, TileUVIslandsData>;

    // Normal and anisotropic direction: channels that need rotation data.
    static constexpr uint32_t kDirectionChannels = 0x10002u;
    static constexpr uint32_t kAllChannels = 0xFFFFFFu;
    static constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
    static constexpr uint32_t kCloneStampType = 0x434C5354u;  // 'CLST'
    static constexpr uint32_t kSmudgeType = 0x534D4447u;      // 'SMDG'
    // Entries of the device's UDIM sample table.
    static constexpr int32_t kBindlessSlots = 256;
    static float sCheckBarycentricThreshold;
    // The change hash last acted upon (projectTargetHash); the offset basis at start.
    static uint64_t sLastProjectTargetHash;

    // k(h): a soft brush's footprint reaches past its radius (by sqrt 2 at hardness 0).
    static float hardnessFactor(float hardness);
    // The fraction of a tile's resolution the paint buffers need, at most 1.
    static float computeUVScale(float radius, float sceneScale, float hardness);
    // The square paint buffers' side.
    static uint32_t texturesSide(uint32_t maxTileSize, float textureScale, float copyFactor);

    // Accepts every input (the weights are not checked); kept so callers read as before.
    static bool checkBarycentric(const vec4& weights);
    // The barycentric weights of `uv` in the triangle's sticker UVs; true when they sum to
    // 1 within `tolerance` and each lies in [0, 1].
    static bool isUVOffsetOnUVTri(const TransferUVTri& tri, const vec4& uv, vec4& barycentric, float tolerance);

    // The tiles a sticker triangle registers: tile mode 0 (one set without UDIM tiles)
    // gives (0, 0) alone; otherwise each corner's tile (`setTile` when it is a tile, else
    // the UDIM tile of its model UV) when it is one the stroke may paint.
    static void addTriTiles(const TransferUVTri& tri, int32_t tileMode, const UDIMTile& setTile,
                            const std::set<UDIMTile>& paintTiles, std::set<UDIMTile>& touched);

    // The UV island id of every triangle of the sub-mesh's mesh, from the surface
    // crawler's patches of the sub-mesh; left empty without a mesh or when the patches
    // do not match the mesh's triangles one for one.
    static void initializeUVIslandsData(const SubMeshSceneObject* submesh, std::vector<int32_t>& ids);
    // Widens an island's gathering range (min u, max u, min v, max v) by a model UV.
    static void extendRange(vec4& range, float u, float v);
    // An empty gathering range: every bound infinite.
    static vec4 emptyRange();
    // Gathers a destination sticker's model-UV ranges per tile and island: corners
    // within the sticker's circle (radius 0.5 round the square's centre) count, and of
    // a corner outside it, the points where its two edges cross the circle. The tile of
    // a triangle: (0, 0) in tile mode 0, `setTileOf` (its texture-set tile) in mode 1,
    // else the UDIM tile of its first model UV. Triangles without an island (-1, or
    // past `islandIds`) add nothing.
    static void gatherStickerRanges(const std::vector<UVTri>& sticker, const std::vector<int32_t>& islandIds,
                                    int32_t tileMode, const std::function<UDIMTile(int32_t triangle)>& setTileOf,
                                    TileIslands& out);
    // Widens the ranges by the sticker's rays (paths walked from its centre for a
    // half-size `size`): each ray adds the model UV where it last crosses the circle, or
    // its end when it never leaves it. Tiles and islands as for the corners.
    static void gatherPathRanges(const Mesh& mesh, const std::vector<SurfacePath>& paths, float size,
                                 const std::vector<int32_t>& islandIds, int32_t tileMode,
                                 const std::function<UDIMTile(int32_t triangle)>& setTileOf, TileIslands& out);
    // Turns gathered ranges into (min, size) with a texel margin, dropping ranges that
    // stayed empty. In tile mode 0 a range outside the hit cell is dropped and flags its
    // tile off-hit-tile; the rest keep the fractional part of their minimum. Tiles left
    // without ranges go. `copyFactor` rises to every size over `textureScale`.
    static void finishDestRanges(TileIslands& tiles, float textureScale, bool tileModeZero, const int32_t hitCell[2],
                                 float& copyFactor);
    // A destination range snapped to the texels of an N-texel tile: its start floored to
    // a texel, its size the destination buffer's side (texture scale x N x copy factor,
    // truncated) in texels.
    static vec4 snapDestRange(const vec4& range, uint32_t tileTexels, float textureScale, float copyFactor);
    // Whether a side's sticker crosses tile or island borders (its buffers then need the
    // border passes).
    static bool mustHandleBorders(const TileIslands& tiles);
    // The side's only tile, or none.
    static UDIMTile getUniqueTile(const TileIslands& tiles);

    // FNV-1 over what decides the stacks: the target's id (8 bytes, when there is a
    // target), each channel in the mask, each tile's u and v, the layer source and the
    // tool type; 4 bytes each, least significant first.
    static uint64_t projectTargetHash(const uint64_t* targetId, uint32_t channels, const std::vector<UDIMTile>& tiles,
                                      int32_t selectFrom, uint32_t toolType);

    // One texture of a channel's stack set.
    struct SetEntry {
        UDIMTile tile;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    // Whether a channel's stack set must be made anew for the wanted tiles and sizes:
    // when there is none, or when any entry differs in count, tile or size (keeping a set
    // of the right count but other tiles would sample the wrong tile).
    static bool channelSetNeedsReplacing(const std::vector<SetEntry>* existing, const std::vector<SetEntry>& wanted);

    // The UDIM sample table slot of a tile: (i mod 10) + (i div 10) columns, i the tile
    // index; -1 for a tile that would land past the table (or before it).
    static int32_t bindlessSlot(const UDIMTile& tile, int32_t columns);

    // ---- Stacks captured through the compositor (TransferStackCapture.cpp) ----
    static constexpr int32_t kSelectFromCurrentLayer = 0;
    static constexpr int32_t kSelectFromAllLayers = 1;
    // The compositor configuration's flags read here: a render without sparse paths (the
    // mask channel's own renders run so), a thumbnail, a live (reduced) pass.
    static constexpr uint32_t kRenderNoSparse = 0x02;
    static constexpr uint32_t kRenderThumbnail = 0x04;
    static constexpr uint32_t kRenderLive = 0x80;
    static constexpr uint32_t kChannelCount = 24;

    // The painted layer's mask on a tile as the merge weighs it: 0 over whole chunks it is
    // kept as the chunks it covers, in its own format; otherwise BC4 where the mask
    // compression switch is on and its sides are multiples of 4, else R8 for a mask of
    // more than 8 bits a component, else a copy. With the blend stage's sparse page
    // texture a copy of that too.
    struct TargetMaskData {
        SmartReference<TextureResource> mask;
        SmartReference<TextureResource> sparse;
        std::shared_ptr<SparseTextureArray> chunks;
        bool empty() const { return !mask && !chunks; }
    };
    // What the paint layer's pass hands over: its channel and tile, the attachment's
    // texture (its input or its result), and its blend stage's mask (the mask
    // attachment's texture, else its mask texture) with its sparse page texture.
    struct CopySource {
        uint32_t channel = kChannelCount;
        UDIMTile tile;
        const rux::Texture* texture = nullptr;
        const rux::Texture* mask = nullptr;
        const rux::Texture* sparseMask = nullptr;
    };

    TransferPaintTool();
    // Not virtual: the two tools live as long as the program and are never deleted
    // through the base.
    ~TransferPaintTool();
    TransferPaintTool(const TransferPaintTool&) = delete;
    TransferPaintTool& operator=(const TransferPaintTool&) = delete;
    // A tool is set back to a fresh one by moving a fresh one in (what it held goes).
    TransferPaintTool(TransferPaintTool&&) noexcept;
    TransferPaintTool& operator=(TransferPaintTool&&) noexcept;

    using SubMeshes = std::vector<SubMeshSceneObject*>;
    using Tiles = std::vector<PaintingTile>;
    using SizeOf = std::function<float(const rux::Texture&)>;

    // ---- What each tool fills in, in slot order ----
    // Adds size(texture) for every texture the tool keeps: its stack and under-stack sets
    // and each target mask (the mask, its sparse page texture, its chunk array).
    virtual void getVRAMUsage(float& total, const SizeOf& size) const;
    // Counts the same textures into the report under "Clone Overhead".
    virtual void collectVRAMDetails(ProjectVRAMDetails* details) const;
    // With true a stroke reaches the surface and the tool runs; false: it stopped.
    virtual void startRunning(bool) {}
    // The stroke's bookkeeping set up (TransferPaintToolStroke.cpp); tools call it first.
    virtual void startStroke();
    // Paints the stroke's pending points; false when a dab could not be painted.
    virtual bool paintStroke(PaintStroke&, const SubMeshes&, const Tiles&, bool) { return false; }
    virtual void forceFinishStroke(EffectRasterized*) {}
    // The stack sets and the paint buffers let go.
    virtual void deallocatePaintBuffers();
    virtual void setBrushPreviewParams() {}
    virtual void prep3DSceneObject(float sceneScale) { mSceneScale = sceneScale; }
    virtual void drawDebug(bool, const matrix&) const {}
    // The tool's brush editor window and its tool type code; null and 0 for none.
    virtual void getBrushEditor(BrushEditor*& editor, uint32_t& typeCode) const
    {
        editor = nullptr;
        typeCode = 0;
    }
    // One spacing step of `stroke`: `spacing` comes in as the brush's and goes out as the
    // step to the next dab, `flow` as the dab's flow factor.
    virtual void updateSpacing(PaintStroke*, float&, float&, const MetaSplot&) {}
    // Registers the tiles a sticker triangle reaches among those the stroke may paint.
    virtual void addTri(PaintStickerStroke* stroke, TransferUVTri& tri);
    // The tool's dab spacing in the stroke's spacing unit; 0: the brush's.
    virtual float getSpacing() const { return 0.0f; }
    // Whether that side's sticker crosses tile or island borders.
    virtual bool mustHandleBorders(SplotType side) const;
    // The buffer a dab's channel is composited into: the painted layer's channel buffer
    // (getTargetChannelBuffer).
    virtual TextureResource* getFullCompositeChannelBuffer(const UDIMTile& tile, uint32_t channel) const
    {
        return getTargetChannelBuffer(tile, channel);
    }
    // The under-stack sets, their target hashes and the target masks let go.
    virtual void deleteLowResViewportData();
    virtual bool requestFinishStroke() { return true; }
    virtual bool paintRangeSplots(PaintStroke&, const SubMeshes&, const Tiles&, bool) { return true; }
    virtual bool requestComposite() const { return true; }
    // The stroke's end (TransferPaintToolStroke.cpp); tools call it first. True.
    virtual bool finishStrokeInternal(bool force);
    virtual void drawComposite(const UDIMTile&, const GPUSplot&) {}
    virtual void drawChannelComposite(const UDIMTile&, uint32_t, const GPUSplot&) {}
    virtual void copyToFullComposite(const UDIMTile&, const GPUSplot&) {}
    virtual void copyToFullChannelComposite(uint32_t, const UDIMTile&, const GPUSplot&) {}
    // The square paint buffers' side (with the destination's copy factor when asked).
    virtual void setTexturesSize(rux::TextureDesc& desc, bool withCopyFactor) const;
    virtual void paintDestSplotStickerTile(GPUSplot&, const PaintingTile&) {}
    virtual void allocatePaintBuffers(const rux::TextureDesc&) {}
    virtual void updateSrcOutput(rux::TextureDesc&, rux::OutputDesc&, rux::RenderOutputSlot) {}
    // A splot's source pass (TransferSourceSticker.cpp, profiled as
    // "TransferPaintTool::paintSrcSplotSticker"): the stacks the stroke needs brought up
    // to date (updateChannelSets), then the tool's first source splot (getSrcGPUSplots)
    // drawn into the source paint buffers (paintSticker with the source mask mode), the
    // caller's output kept. Nothing for a splot whose sticker on tile (0, 0) is already
    // solved (its source is drawn); no draw without a source splot or source buffers.
    virtual void paintSrcSplotSticker(const SubMeshes&, std::vector<GPUSplot>& splots, size_t index, const Tiles&);
    virtual void startPaintSplotSticker(std::vector<GPUSplot>&, size_t) {}
    virtual void endPaintSplotSticker(std::vector<GPUSplot>&, size_t, const Tiles&, bool) {}
    virtual void setupPaintStickerPass(int& flags, uint32_t) { flags = 0; }
    virtual void setDrawStickerShaderParams(const UDIMTile&, const GPUSplot&, int32_t, uint32_t) {}
    // The mask modes of the source and destination sticker passes; 0: none.
    virtual uint32_t getShaderMaskMode() const { return 0; }
    virtual uint32_t getDestShaderMaskMode() const { return 0; }
    // Makes the stickers of splot `index`; `skip`: paint nothing for it. False: the
    // batch stops.
    virtual bool generateSplotStickers(const SubMeshes&, std::vector<GPUSplot>&, size_t, bool& skip)
    {
        skip = true;
        return true;
    }
    // mTextureScale from the stroke's brush (its size at full pressure and hardness).
    virtual void computeUVScale();
    virtual void getStickerBuffer(uint32_t, SmartReference<StickerBuffer>&, matrix&) {}
    virtual void getRenderPassCount(uint32_t, uint32_t& count) { count = 1; }
    // The defines that pick the tool's destination and source programs; "" for none.
    virtual const char* getDestGlobalDefine() const { return ""; }
    virtual const char* getSrcGlobalDefine() const { return ""; }
    // Defines its source program adds for debugging.
    virtual void setDebugGlobalDefine(std::vector<std::string>&) const {}
    virtual void getSrcGPUSplots(std::vector<GPUSplot>&) {}
    virtual void drawSharedComposite(uint32_t, const UDIMTile& tile) { drawSharedComposite(tile); }
    virtual void updateChannelCompositeTextures(uint32_t, const rux::TextureDesc&) {}
    virtual void destroyChannelCompositeTextures(uint32_t) {}
    virtual void updateDrawCompositeOutput(rux::OutputDesc&, const UDIMTile&, uint32_t) {}
    virtual void updateCopyToFullCompositeOutput(rux::OutputDesc&, const UDIMTile&, uint32_t) {}
    virtual rux::Texture* getSmallCompositeTexture(const UDIMTile&, uint32_t) { return nullptr; }
    // The single tile of that side's stroke, or none.
    virtual UDIMTile getUniqueTile(SplotType side) const;
    // That side's sticker stroke; null when there is none.
    virtual PaintStickerStroke* getPaintStickerStroke(SplotType) { return nullptr; }
    virtual const PaintStickerStroke* getPaintStickerStroke(SplotType) const { return nullptr; }
    virtual const PaintStickerStroke* getPaintStickerStrokeDynamicAlpha() const { return nullptr; }
    virtual StickerSolver* getStickerSolver(SplotType) { return nullptr; }
    // That side's fold mask, drawn for a sticker whose border edges are `edges`
    // (CloneStickerStroke::foldFadeEdges); null for a tool that keeps none (its strokes
    // make a mask per sticker).
    virtual const rux::Texture* computeFoldsFadeOut(SplotType, const std::vector<vec4>&) { return nullptr; }
    virtual bool isStrokeAlphaScope() const { return false; }
    virtual void createStrokeAlphaChannelSet() {}
    virtual void deleteStrokeAlphaChannelSet() {}
    virtual void updateCompositeShaderMask(uint32_t&) {}
    virtual const rux::BlendStateDesc& getCopyToFullChannelCompositeBlend() const { return mBlendState; }
    virtual const rux::BlendStateDesc& getPaintStickerBlend() const { return mBlendState; }
    virtual void initGBuffersSkirtData(const std::set<UDIMTile>&) {}
    virtual void getUnitRangeUVTri(const UVTri& tri, UVTri& out) { out = tri; }

    // The painted layer's (the stroke's target, else the engine's) channel buffer of the
    // tile, made as a cleared bitmap of the project's paint description of the channel
    // when the layer has none; null without a layer. The layer effects, above this
    // library, answer through TargetChannelBufferHook.
    TextureResource* getTargetChannelBuffer(const UDIMTile& tile, uint32_t channel) const;
    static TextureResource* (*TargetChannelBufferHook)(const EffectRasterized* strokeTarget, const UDIMTile& tile,
                                                       uint32_t channel);
    // The painted layer a stroke starting now paints (the editor's current layer effect as
    // a rasterized effect) and, in `channels`, the channels its stroke paints; null when
    // the editor edits no such layer. The layer effects answer (null hook: none), so a
    // stroke knows its target, its tiles and its paint buffers' scale as it begins.
    static const EffectRasterized* (*StrokeTargetHook)(uint32_t& channels);

    // ---- The stroke (TransferPaintToolStroke.cpp) ----
    // finishStrokeInternal when requestFinishStroke lets it; its answer.
    bool finishStroke();
    // Forgets the stroke's tiles, channels and target.
    void resetTargetData();
    // The stroke's tiles and channels while a stroke runs (it has a target); otherwise
    // the tiles are cleared and the channels left as given.
    void getActiveChannelsAndTiles(std::set<UDIMTile>& tiles, uint32_t& channels) const;
    // The paint buffers' side without the copy factor.
    uint32_t getTexturesSize() const { return texturesSide(mMaxTileSize, mTextureScale, 1.0f); }
    // The stroke brush's radius (its size at full pressure times the engine's scale,
    // halved) and hardness.
    void getBrushScales(float& radius, float& hardness) const;
    // ---- A tick's painting (TransferPaintToolSplots.cpp) ----
    // The type code of the editor's active viewport tool; 0 without one.
    static uint32_t getTransferPaintToolType();
    // Every tick while the engine has an active transfer tool: the stroke's splots are
    // painted (paintRangeSplots) only with a target project, the tool's brush editor, a
    // stroke target and the tool in hand; otherwise the paint buffers go.
    void update(PaintStroke& stroke, const SubMeshes& subMeshes, const Tiles& tiles, bool multiTile);
    // The engine's device splots of the stroke's pending points, laid out on a default
    // painting tile (active, linked, 4096 x 4096, tile (0, 0)) and split by symmetric
    // copy while the smudge runs, into `out`; whether any came. Without a target
    // project, tiles or stroke channels there is nothing to make: true, `out` left as it
    // was.
    bool generateSplots(PaintStroke& stroke, const Tiles& tiles, std::vector<GPUSplot>& out);
    // The same for a fresh one-dab stroke of the stroke's brush (mBrush) at the engine's
    // contact (at the clone's source with `fromTransfer` while the clone stamp runs).
    bool initializeSplot(bool fromTransfer, std::vector<GPUSplot>& out);
    // Each splot in order: its stickers made (generateSplotStickers; a failure stops the
    // batch and answers false), then, unless it is skipped, its source sticker, its
    // destination sticker over the tiles and the splot's end.
    bool paintSplots(PaintStroke& stroke, std::vector<GPUSplot>& splots, const SubMeshes& subMeshes,
                     const Tiles& tiles, bool multiTile);
    // paintDestSplotStickerTile for each tile; on several tiles, only the stroke's own
    // while it has a target.
    void paintDestSplotSticker(GPUSplot& splot, const Tiles& tiles, bool multiTile);

    // ---- The engine's paint programs while the tool is in hand ----
    // Whether the stroke's channels hold directions (Normal, Anisotropic Dir.), which the
    // sticker passes turn by the up vector.
    bool needUVUpRotation() const { return (mStrokeChannels & kDirectionChannels) != 0; }
    // The paint engine's flags of its program for the up rotation, the source's borders
    // and the smudge's regenerated stroke alpha.
    static constexpr uint32_t kPaintUpRotationFlag = 0x20000;
    static constexpr uint32_t kPaintBordersFlag = 0x40000;
    static constexpr uint32_t kPaintRegenerateFlag = 0x80000;
    // Rewrites a paint program the engine is about to build for one of the tool's sticker
    // passes (flags with its source or destination mask mode; any other is left alone):
    // the sticker vertex program, the source or (over it) the destination fragment
    // program with the tool's define (and the source's debugging defines); then
    // "TRANSFER_REGENERATE" alone for a regenerated stroke alpha, else "NEED_UVUP" and
    // "SRC_BORDERS" as the flags ask.
    void setupPaintShader(uint32_t& flags, std::string& vertex, std::string& fragment, ShaderResourceDesc& desc) const;

    // Draws `splot`'s sticker (its buffer on tile (0, 0), made by getStickerBuffer and kept
    // in the splot when it has none; the last destination buffer with `keepBuffer`) with
    // the program setupPaintShader makes for `maskMode` (plus the up-rotation and border
    // flags the stroke asks), `passCount` passes, each with setDrawStickerShaderParams.
    // The source mask mode draws into the source buffers, cleared first: the map through
    // the plain output, and, where a UV seam runs through the sticker or the stroke holds
    // directions, its border data through the other. False when nothing could be drawn.
    bool paintSticker(const PaintingTile& tile, GPUSplot& splot, uint32_t maskMode, uint32_t passCount,
                      bool keepBuffer);
    // The sticker programs by their flags, each built on first use.
    std::map<uint32_t, SmartReference<ShaderResource>> mStickerShaders;
    SmartReference<ShaderResource> stickerProgram(uint32_t flags);

    // The tile-only shared composite: nothing on this side of the device passes.
    void drawSharedComposite(const UDIMTile&) {}
    // Every channel's stack set let go.
    void deleteChannelStackSets();
    // destroyChannelCompositeTextures for every channel.
    void deleteChannelCompositeTextures();

    // ---- Islands and destination ranges (TransferPaintToolIslands.cpp) ----
    // The sub-mesh's UV island id per mesh triangle, made on first use
    // (initializeUVIslandsData) and kept in mMeshUVIslandIds for the stroke.
    const std::vector<int32_t>& getUVIslandIds(const SubMeshSceneObject* subMesh);
    // Per sub-mesh (by its scene object id) the UV island id of every mesh triangle.
    using MeshUVIslandIds = std::unordered_map<uint64_t, std::vector<int32_t>>;
    // The sub-mesh's entry of `map`, made (initializeUVIslandsData) when it has none; an
    // empty list for no sub-mesh.
    static const std::vector<int32_t>& uvIslandIdsIn(MeshUVIslandIds& map, const SubMeshSceneObject* subMesh);
    // The island of the stroke's sub-mesh's triangle, -1 without island data for it.
    int32_t getUVIslandId(const PaintStickerStroke* stroke, int64_t triangle) const;
    // How many triangles the stroke's sub-mesh has island data for.
    size_t getUVIslandIdsSize(const PaintStickerStroke* stroke) const;
    // The mesh island of the sub-mesh's triangle, its hash (-1 for none; islandId -1) from
    // `tracer` walking the mesh with the project's connectivity.
    uint64_t getMeshIslandHash(SurfaceTracer& tracer, const SubMeshSceneObject* subMesh, int64_t triangle,
                               int32_t& islandId) const;
    // With a texture set per material, the set tile of the material of the stroke's
    // sub-mesh's triangle; none otherwise.
    UDIMTile getMTSTile(const PaintStickerStroke* stroke, int64_t triangle) const;
    // The copy factor raised to the range's size over the texture scale.
    void updateUVScaleCopyFactor(const vec4& range);
    // The destination sticker's model-UV ranges per tile and island, gathered from the
    // destination solver's sticker and rays (the tools call it after the destination
    // sticker is made).
    void updateDestModelUVRanges();
    // The island ranges of the destination stroke on `tile`; null for none.
    const std::unordered_map<int32_t, vec4>* getDestModelUVRanges(const UDIMTile& tile) const;
    // The current island's range on `tile` and that range snapped to the tile's texels;
    // both zero without a project, a current island or ranges on the tile.
    void getCurrentDestModelUVRange(const UDIMTile& tile, vec4& range, vec4& snapped) const;

    // Gives the paint engine its clone stamp and smudge tool by type code
    // (LayerPainter::TransferToolHook; TransferPaintTools.cpp).
    static void registerEngineTools();
    // The program's tool of a type code ('CLST', 'SMDG'); null for another code.
    static TransferPaintTool* toolOfType(uint32_t type);
    // The same, null while the tool does not live (the smudge tool comes with a device).
    static TransferPaintTool* liveToolOfType(uint32_t type);

    // ---- What the dab passes draw with (TransferStickerComposite draws them) ----
    // The composite programs' variant bits. Every variant has the tool's destination
    // define, the pixel selection and the skirt reads (mCompositeBaseBits, the key 0);
    // on top: a stack read by each model UV's tile, the source sticker crossing a UV
    // seam, the destination sticker over several UV islands or tiles, a stroke of
    // directions, and the smudge's layer source "Current Layer".
    static constexpr uint32_t mCompositeBaseBits = 0;
    static constexpr uint32_t kUDIMStackBit = 1u << 0;
    static constexpr uint32_t mSrcBordersBit = 1u << 1;
    static constexpr uint32_t mDestBordersBit = 1u << 2;
    static constexpr uint32_t mNeedUVUpBit = 1u << 3;
    static constexpr uint32_t kCurrentLayerBit = 1u << 4;
    // The composite reads the destination sticker's places and their d place / d model
    // UV from the destination paint buffers instead of its triangles' interpolants.
    static constexpr uint32_t kDestMapBit = 1u << 5;
    // The tool's composite programs by variant bits, each built on first use.
    std::map<uint32_t, SmartReference<ShaderResource>> mCompositeShaders;
    // The stack merge and copy programs' variant bits (TransferMergePass draws them),
    // each the bit addDefine gave its define in the tool's pile (initMergeShaders): a
    // merge starts from what lies under the layer; the layer's mask, kept whole or as
    // chunks; the layer's blend mode (0-16), one define a mode: mLayerBlendBits[mode]; a
    // grey channel's value and alpha; the smudge's mix by the stroke alpha and its layer
    // source "Current Layer".
    static constexpr uint32_t mInitMergeBit = 1u << 0;
    static constexpr uint32_t mLayerMaskBit = 1u << 1;
    static constexpr uint32_t mSparseLayerMaskBit = 1u << 2;
    static constexpr uint32_t kLayerBlendFirstBit = 3;
    static constexpr std::array<uint32_t, 17> mLayerBlendBits = [] {
        std::array<uint32_t, 17> bits{};
        for (uint32_t mode = 0; mode < bits.size(); ++mode)
            bits[mode] = 1u << (kLayerBlendFirstBit + mode);
        return bits;
    }();
    static constexpr uint32_t kLayerBlendMask = ((1u << 17) - 1) << kLayerBlendFirstBit;
    static constexpr uint32_t kLayerValueAlphaBit = 1u << 20;
    static constexpr uint32_t kSmudgeMergeBit = 1u << 21;
    static constexpr uint32_t kSmudgeCurrentLayerBit = 1u << 22;
    // The copy programs' bits: the copy over the destination sticker's triangles (rather
    // than the whole target) and across its borders; init adds the tool's destination
    // define. mCopyBaseBits is the sticker copy with that define; a plain texel copy of
    // the whole target is kFullTargetCopyBits.
    static constexpr uint32_t kCopyStickerBit = 1u << 0;
    static constexpr uint32_t mCopyDestBordersBit = 1u << 1;
    static constexpr uint32_t kFullTargetCopyBits = 0;
    uint32_t mCopyBaseBits = kCopyStickerBit;
    bool mCopyDestDefined = false;
    // The merge and copy piles as a tool's constructor fills them (a pass without a tool
    // keeps piles of its own made the same way).
    static void initMergeShaders(ShaderPile& pile);
    static void initCopyShaders(ShaderPile& pile);
    // The tool's merge and copy programs by variant bits, each built on first use.
    ShaderPile mMergeShaders;
    // The pile a merge of `variant` is drawn from (a tool may keep its own pile for its
    // own merge); mMergeShaders.
    virtual ShaderPile& getMergeShaderSet(uint32_t) { return mMergeShaders; }
    ShaderPile mCopyShaders;
    // The type code under which toolOfType answers this tool; 0 for none.
    uint32_t programTypeCode() const;
    // The source paint buffers, square: the model UV at each place of the source sticker;
    // beside it, where the sticker crosses a UV seam or the stroke holds directions, how
    // the place moves with the model UV (what the composite follows the surface across
    // the seam by); and a clone stroke of directions' up at each place.
    std::unique_ptr<rux::Texture> mSrcUVTexture;
    std::unique_ptr<rux::Texture> mSrcIdTexture;
    std::unique_ptr<rux::Texture> mSrcUpTexture;
    // 0: the output of the border data (mSrcIdTexture), 1: the plain one (mSrcUVTexture).
    std::array<rux::Output, 2> mSrcOutputs;
    rux::Output mSrcUpOutput;
    // What the source buffers hold from the last source drawn: the model-UV box a 16-bit
    // map places its UVs in (min u, min v, size u, size v) and whether it drew the ups.
    float mSrcUVBox[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool mSrcUpDrawn = false;
    // The source paint buffers let go (deallocatePaintBuffers does it with the rest).
    void deallocateSourceBuffers();
    // The source paint buffers made anew at `desc` (the map in `mapFormat`, the jacobian
    // in desc's format): the tool sees the description (allocatePaintBuffers) and puts
    // its own texture of the source pass beside the map in the map's output
    // (updateSrcOutput, colour slot 1). False, keeping none, when the device refuses one.
    bool allocateSourceBuffers(const rux::TextureDesc& desc, rux::PixelFormat mapFormat);
    // What the tool put beside the source map (its source texture); null for none.
    const rux::Texture* sourceOutputTexture() const;
    // The destination paint buffers, at the painted tile's side, texel for texel with it:
    // where the destination sticker covers a texel, its sticker place (mDestUVTexture),
    // the tile info and island of the triangle there (mDestIdTexture, drawn for a sticker
    // over several islands or cells) and how the sticker place moves with the model UV
    // (mDestDirectionTexture). 0: the output with borders (all three), 1: the plain one
    // (places and their moves).
    std::unique_ptr<rux::Texture> mDestUVTexture;
    std::unique_ptr<rux::Texture> mDestIdTexture;
    std::unique_ptr<rux::Texture> mDestDirectionTexture;
    std::array<rux::Output, 2> mDestOutputs;
    // The destination paint buffers let go (deallocatePaintBuffers does it with the rest).
    void deallocateDestBuffers();
    // The output a side's sticker is drawn through last: the one with borders (0) when
    // `borders` (the source: its sticker crosses a UV seam or the stroke holds directions;
    // the destination: its sticker lies over several islands or cells), else the plain
    // one (1). The dab's passes know by its sticker buffers, not by the stroke's ranges.
    rux::Output& getCurrentOutput(SplotType side, bool borders);
    // Clears every destination map to 0 (0 marks texels no sticker covers) through the
    // output with borders, which binds all three: a plain draw leaves the id map alone,
    // and a fresh one holds whatever its memory held. The caller's output is kept.
    void clearDestTextures();
    // `tool` (one of the program's, toolOfType) keeps device objects of the dab passes:
    // they go with the device (its release hook, and at exit before the statics they
    // rest on).
    static void keepWithDevice(TransferPaintTool& tool);

    // A tile no texel of which is selected (the project's pixel selection lies on other
    // tiles) is laid by this transparent black texture ("data/texture/blackTransparent.tga"
    // under the program's folder): loaded by init, let go with the device.
    static SmartReference<TextureResource> sBlackTransparentTex;
    // Loads sBlackTransparentTex while the device is up and it is not loaded yet (a
    // tool's start-up; the passes load it on first need when the device came later).
    void init();
    static void loadBlackTransparent();
    // The selection a dab's pass lays by: the tile's own selection texture; without one,
    // where the project selects texels on other tiles only, sBlackTransparentTex (null
    // when it cannot be loaded: the passes then take nothing by their selection mode);
    // null otherwise: every texel is selected.
    static const rux::Texture* selectionMask(const rux::Texture* tileSelection, bool selectedElsewhere);

    // The tool in hand whose stacks the compositor's renders may fill; null: none.
    static TransferPaintTool* getActiveTransferTool();
    static void setActiveTransferTool(TransferPaintTool* tool);

    // Asked by the paint layer while it sets up a tile of a render with `renderFlags`:
    // whether the tool in hand wants this layer's channel on the tile copied. True only
    // with a project, in a render that is neither a thumbnail nor a live pass (nor, for
    // a channel other than the mask, one without sparse paths), while the active tool
    // takes "All Layers", runs its own composite, the project is composited at full size
    // (undersample 1), the channel and the tile are among the tool's active ones, and the
    // layer is the one the tool paints.
    static bool needCopyTarget(uint32_t renderFlags, const LayerProject* project, const PaintingTile& tile,
                               uint32_t channel, const EffectRasterized* effect);
    // Whether the project's stacks are captured at full size: its G-buffers are in the
    // full-project-size scope, or the active tool's full-size recomposite runs (at an
    // undersample of 1 the G-buffers already have the project's size). The paint layer
    // then copies what lies under it before it renders; otherwise its result after.
    static bool inFullSizeScope(const LayerProject* project);
    // Called by the paint layer when it answered needCopyTarget: the source's texture
    // copied into the active tool's under-stack set (full-size scope) or stack set of its
    // channel at its tile, padded beyond the tile's UV islands; nothing without a tool or
    // without a texture of that set for the tile. In the full-size scope the mask is
    // captured once a tile (captureTargetMask).
    static void copyChannelToPaintBuffer(LayerProject* project, const EffectRasterized* effect,
                                         const CopySource& source);
    // The pixel format a dense target mask is kept in (above).
    static uint8_t targetMaskFormat(const rux::TextureDesc& mask, bool compress);
    // The mask captured in the forms above; empty when it cannot be read.
    TargetMaskData captureTargetMask(rux::Texture& mask, const rux::Texture* sparse);

    // The channel's stack sets on the tiles: per tile a texture of the project's paint
    // description of the channel, widened to 16 bits a component, linear; textures of
    // the right size are kept, and the set is made anew when any tile or size differs.
    // Channels outside the mask let their sets go. `shape`: the UDIM shape (rows,
    // columns) of the first set of the mask that holds textures; (-1, -1) for none.
    // `newEntries`, when given, gets (channel, tile) of each texture made anew (its set
    // may still be the one kept).
    using ChannelTiles = std::vector<std::pair<uint32_t, UDIMTile>>;
    void initializeChannelSets(const LayerProject& project, const std::vector<PaintingTile>& tiles,
                               uint32_t channels, std::array<SmartReference<TextureResourceSet>, 24>& sets,
                               std::array<int32_t, 2>& shape, ChannelTiles* newEntries = nullptr);
    // What lies under the painted layer, kept per active channel and tile at the
    // project's full size only while its viewport undersamples (a stroke then blends the
    // layer over it, mergeUnderStackAndTarget); at an undersample of 1 the stacks come
    // from the compositor itself, and the under-stacks, target hashes and target masks
    // go (deleteLowResViewportData), as they do without a target project or effect. The
    // captured masks of tiles outside the active ones go too, and all of them when the
    // target's layer has no mask stack. The first form takes the engine's target
    // project and the tool's active channels and tiles; the second is given them (the
    // painting tiles of `project`, whether there is a target effect and the layer it
    // paints).
    void initializeChannelUnderStackSets();
    void initializeChannelUnderStackSets(const LayerProject* project, bool hasTarget, const Layer* layer, const std::vector<PaintingTile>& tiles,
                                         uint32_t channels);
    // The stack upkeep before a source sticker: the stroke alpha's set, then the stack
    // sets of the tiles the stroke reached in its channels; where the project composites
    // at full size, a tile's texture made anew takes the painted layer itself with the
    // layer source "Current Layer" (copyTargetToStack) and the layers up to and
    // including it with "All Layers" (composite). (While the viewport undersamples,
    // "All Layers" stacks are the paint layer's kept stack, which the layer effects bring
    // up to date.) Then each stroke channel's composite textures at the destination
    // buffers' size, and those of the other channels let go. Nothing without a target
    // project or stroke target.
    void updateChannelSets();
    // The channel on the tile composited up to and including `target` (the painted
    // layer) into the tile's stack texture of the channel, with this tool in hand and its
    // mCompositing set while the layer effects render it (CompositeHook: the paint layer
    // hands its result over, needCopyTarget and copyChannelToPaintBuffer, or the tile is
    // composited whole where its result is not the stack). False when nothing was laid
    // into the stack texture, or without a hook, a target or a stack texture.
    bool composite(LayerProject& project, const EffectRasterized* target, uint32_t channel, const UDIMTile& tile);
    static bool (*CompositeHook)(TransferPaintTool& tool, LayerProject& project, const EffectRasterized& target,
                                 uint32_t channel, const UDIMTile& tile);
    // The painted layer's channel buffer of the tile copied into the tile's stack
    // texture of the channel, padded beyond the tile's UV islands where the project has
    // the tile's G-buffer; false without either texture.
    bool copyTargetToStack(LayerProject& project, uint32_t channel, const UDIMTile& tile);
    TextureResource* getChannelStackTexture(uint32_t channel, const UDIMTile& tile) const;
    TextureResource* getChannelUnderStackTexture(uint32_t channel, const UDIMTile& tile) const;
    // Whether the last copies reached the channel's tile (under-stack or stack set).
    bool copied(uint32_t channel, const UDIMTile& tile, bool underStack) const;
    void clearCopied() { mCopied.clear(); }
    // Everything kept on the device let go, the compressor and copy programs too.
    void release();
    // The project's memory report category that holds what the transfer tools keep.
    static constexpr uint32_t kVRAMCategoryCloneOverhead = 7;

    // Set only while the tool lets the compositor render to capture its stacks.
    bool mCompositing = false;
    std::map<UDIMTile, TargetMaskData> mTargetMasks;
    // Per sub-mesh (by its scene object id) the UV island id of every mesh triangle;
    // empty when the sub-mesh has no island data.
    MeshUVIslandIds mMeshUVIslandIds;
    std::array<SmartReference<TextureResourceSet>, 24> mUnderStackSets;
    // The UDIM shape (rows, columns) of the first under-stack set that holds textures.
    std::array<int32_t, 2> mUnderStackShape{-1, -1};
    // Per channel, the painted layer's own hash on each tile when its stack was last made
    // (a change elsewhere in the tree shows beside an unchanged one).
    std::array<std::map<UDIMTile, uint64_t>, 24> mTileTargetHashes;
    std::array<SmartReference<TextureResourceSet>, 24> mStackSets;
    // The same of the stack sets; (-1, -1) while there is none.
    std::array<int32_t, 2> mStackShape{-1, -1};
    // The destination sticker buffer drawn last.
    SmartReference<StickerBuffer> mLastStickerBuffer;
    int32_t mSelectFrom = kSelectFromCurrentLayer;
    // The tiles a stroke may paint and those its sticker triangles reached (addTri).
    std::set<UDIMTile> mStrokePaintTiles;
    std::set<UDIMTile> mStrokeTouchedTiles;
    // The paint layer the tool paints (only compared).
    const EffectRasterized* mStrokeTarget = nullptr;
    // The stroke's copy of the engine's brush, taken at its start.
    Brush mBrush;
    uint32_t mStrokeChannels = kAllChannels;
    std::set<UDIMTile> mStrokeTiles;
    float mSceneScale = 1.0f;
    float mTextureScale = 1.0f;
    uint32_t mMaxTileSize = 0;
    float mUVScaleCopyFactor = 1.0f;
    // The UV island whose destination sticker is drawn; -1 between islands.
    int32_t mCurrentIsland = -1;
    // Blending off, every channel written; solid, no culling, counter-clockwise fronts.
    rux::BlendStateDesc mBlendState;
    rux::RasterStateDesc mRasterState{1, 0, 1, 0, 1, 0.0f, 0.0f};
    // Set while its full-size recomposite runs.
    bool mFullSizeRecomposite = false;

private:
    struct Copied {
        uint32_t channel;
        UDIMTile tile;
        bool underStack;
    };
    std::vector<Copied> mCopied;
    // Made on first use.
    std::unique_ptr<TextureCompressor> mCompressor;
    std::unique_ptr<TransferMergePass> mCopyPass;
};

}  // namespace qorv
