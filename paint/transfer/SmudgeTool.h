#pragma once
// The smudge tool, the transfer tool that drags paint along the stroke, the paint
// engine's one (instance, under 'SMDG'). Its strokes are laid on the device, dab by dab:
// each dab takes up the paint under the place that share of the step back toward the dab
// before (the smudge distance: 1 the whole step, 0 nothing moves) and lays it at its own
// sticker into the stroke's stack (per tile, the paint the stroke drags: the tile as it
// was, or what `setSources` gives), from the stack as the dabs before left it (the dab
// before of the same symmetric copy, its smudge stroke), so paint is dragged along the
// stroke (fading out, as a clone dab does, where either sticker ends inside its square).
// Each dab also adds its footprint to the tile's stroke alpha (s + old (1 - s)), and the
// tile shows its state before the stroke with the stack mixed in by the stroke alpha
// times the stroke's opacity: the opacity caps the whole stroke, however often its dabs
// overlap, and the project's pixel selection holds that mix. On UDIM tiles a dab reaches
// every tile its sticker covers and takes its paint from the tile it lies on, so a smudge
// carries paint across a tile's edge. Dabs where the smear starts again ("Smudge Over")
// take nothing up. A hand-over lays only the dabs new since the last one of the tile.
// Where the device does not lay a stroke, SmudgeTileStroke lays it on the CPU.
//
// Main thread only (device work).

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/GPUSplot.h"
#include "paint/PaintStroke.h"
#include "paint/StrokePoint.h"
#include "paint/TransferToolSettings.h"
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/SmudgeSkirtData.h"
#include "paint/transfer/SmudgeStickerStroke.h"
#include "paint/transfer/TransferMergePass.h"
#include "paint/transfer/TransferPaintTool.h"
#include "rux/src/Texture.h"
#include "texproject/LinkedMeshes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace qorv {

class GBuffer;
class SubMeshSceneObject;

class SmudgeTool final : public TransferPaintTool {
public:
    // The paint engine's smudge tool: made on first use, let go with the device (null
    // from peek when there is none).
    static SmudgeTool& instance();
    static SmudgeTool* peek();
    // Takes the shared smudge settings' distance and "Smudge Over".
    SmudgeTool();
    ~SmudgeTool();
    SmudgeTool(const SmudgeTool&) = delete;
    SmudgeTool& operator=(const SmudgeTool&) = delete;
    // The paint engine's type code of the smudge tool.
    static constexpr uint32_t kType = TransferPaintTool::kSmudgeType;
    // The mask modes of its source and destination sticker passes.
    static constexpr uint32_t kShaderMaskMode = 0x8000;
    static constexpr uint32_t kDestShaderMaskMode = 0x10000;

    // ---- The transfer tool's operations the smudge answers ----
    // A stroke starts (after the transfer tool's own start): what the stroke before laid
    // goes, and the shared smudge settings are read again. The stroke gets a new number
    // (strokeNumber).
    void startStroke() override;
    uint64_t strokeNumber() const { return mStrokeNumber; }
    // The running stroke is over (the tiles' last hand-overs have written their merges
    // into the layer): the textures its tiles kept and its smudge strokes go, and its
    // layer shows its own textures again; then the transfer tool's end. True.
    bool finishStrokeInternal(bool discard) override;
    // finishStrokeInternal for stroke `stroke` (a strokeNumber); nothing when another
    // stroke has started since.
    void endStroke(uint64_t stroke);
    // The stroke ends at once when it paints `target` (or whatever it paints, for null).
    void forceFinishStroke(EffectRasterized* target) override;
    // The window "smudgeeditor" (null without an editor) and 'SMDG'.
    void getBrushEditor(BrushEditor*& editor, uint32_t& typeCode) const override;
    uint32_t getShaderMaskMode() const override { return kShaderMaskMode; }
    uint32_t getDestShaderMaskMode() const override { return kDestShaderMaskMode; }
    // "SMUDGE_DEST" and "SMUDGE"; the debug pass adds "SMUDGE_DEBUG" (the dab programs'
    // own names, TransferStickerComposite).
    const char* getDestGlobalDefine() const override;
    const char* getSrcGlobalDefine() const override;
    void setDebugGlobalDefine(std::vector<std::string>& defines) const override;
    // The current smudge stroke's sticker stroke of that side (SmudgeStroke); null before
    // the stroke's first dab on a mesh.
    PaintStickerStroke* getPaintStickerStroke(SplotType side) override;
    const PaintStickerStroke* getPaintStickerStroke(SplotType side) const override;
    // The current copy's solver, for both sides (the tool's own before the stroke has a
    // copy).
    StickerSolver* getStickerSolver(SplotType side) override;
    // A sticker triangle of the current copy taken to the last dab's footprint, which
    // becomes the unit square (unchanged before the stroke's first dab on a mesh).
    void getUnitRangeUVTri(const UVTri& tri, UVTri& out) override;
    // The tile's stroke alpha (any channel: the stroke has one alpha a tile); null before
    // the tile's first hand-over.
    TextureResource* getFullCompositeChannelBuffer(const UDIMTile& tile, uint32_t channel) const override;
    // The transfer tool's textures, and every texture the running stroke keeps for its
    // tiles (stacks and their kept copies, stroke alphas, what the tiles showed before the
    // stroke and what the layer shows of them) and the small composites, under "Clone
    // Overhead".
    void getVRAMUsage(float& total, const SizeOf& size) const override;
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;

    // Kept within 0 to 1; a value that is no number leaves the setting.
    void setSmudgeDistance(float distance);
    // The texture-space G-buffers whose skirt data the dabs read the stack's skirts
    // through (BindlessGBufferSkirtData, a grid of `rows` x `columns` tiles):
    // what a dab takes up beside a UV island's edge is the island's paint. None (the
    // default): the stack is read as it is.
    using TransferPaintTool::initGBuffersSkirtData;
    void initGBuffersSkirtData(const std::vector<const GBuffer*>& gbuffers, int32_t rows, int32_t columns)
    {
        mSkirtData.initialize(gbuffers, rows, columns);
    }
    // The skirt tables the running stroke reads (a stroke's end lets them go).
    const GBufferSkirtData& skirtData() const { return mSkirtData; }
    // The linked meshes' bindless G-buffer a dab on `tile` reads the stack's skirts
    // through: while the target project paints at full size (viewport undersample 1) and
    // every tile's G-buffer has seam data; null otherwise (the skirt data are read).
    static LinkedMeshes::BindlessGBuffer* linkedSkirts(const UDIMTile& tile);
    // As CloneDeviceStroke::setOnUDIMTiles and setRotateDirections.
    void setOnUDIMTiles(bool on) { mStroke.setOnUDIMTiles(on); }
    void setRotateDirections(bool rotate, bool greenAgainstV) { mStroke.setRotateDirections(rotate, greenAgainstV); }
    void setSmudgeOver(int32_t mode) { mSmudgeOver = mode; }
    // The paint the stroke drags, by tile ("All Layers": the stack up to the painted
    // layer; on UDIM tiles the tiles the stroke may take paint from): a tile starts its
    // stack from its texture of the set when it has one of the tile's size, else from
    // what the tile showed before the stroke (a texture of another size is said once a
    // stroke, as a warning). The caller keeps the set while the stroke
    // runs; null: every tile starts from itself.
    void setSources(const TextureResourceSet* set) { mSources = set; }
    // The layer source the stroke drags (TransferPaintTool::kSelectFromCurrentLayer, the
    // default: the painted layer's own paint, whose transparency moves with it; else what
    // the layers up to it show, laid over the layer's paint; TransferStickerComposite::
    // setCurrentLayer). Its dab composites and its merges take the matching programs.
    void setLayerSource(int32_t selectFrom)
    {
        mSelectFrom = selectFrom;
        mStroke.mComposite.setCurrentLayer(currentLayer());
    }
    // The defines of the programs the last dab's composite and the last merge were drawn
    // with (none before the first).
    std::vector<std::string> lastCompositeDefines() const;
    std::vector<std::string> lastMergeDefines() const;
    // The stroke's brush (with its scale; `minimumDabSize` and `aspect` as the walk's).
    // When its values follow the stroke's fade (BrushPreset::hasDynamicParameters) each
    // tile's stroke alpha is drawn again from every dab before each merge, each dab's
    // values drawn anew at full pressure and tilt and at its fade along the stroke so far
    // (strokeFades): the smear fades along the stroke as it grows. Otherwise
    // each dab adds its footprint once, as laid.
    void setAlphaDynamics(const PaintStroke& stroke, float minimumDabSize, float aspect);

    // Lays the dabs of `dabs` not laid on this tile yet onto `target` (a render target of
    // the tile), at `strength` for the stroke's opacity; `before` is what the tile showed
    // before the stroke (of the target's size; null: a copy of the target made at the
    // tile's first hand-over). `worldScale` as CloneDeviceStroke::lay. False when the
    // tile's textures cannot be made or a pass fails.
    bool lay(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, float worldScale, float strength,
             rux::Texture& target, const rux::Texture* before = nullptr);
    // As lay, through the splot queues: unless the engine hands the stroke's splots over
    // (paintStroke), the dabs not handed over before go to their symmetric copies' queues
    // (addStrokeSplot); then one tick (paintRangeSplots) paints batches of them (two for a
    // copy's first step) onto the tile while less than 20 / copies milliseconds have
    // passed by `nowMs` (the monotonic clock; tests give their own), the rest waits for
    // the next hand-over. The stroke's last hand-over (`last`) asks the stroke to finish
    // and ticks until every queue is empty.
    bool layWithin(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, float worldScale, float strength,
                   rux::Texture& target, bool last, const std::function<double()>& nowMs,
                   const rux::Texture* before = nullptr);
    // Dabs laid on the tile so far.
    size_t laid(const UDIMTile& tile) const;

    // Whether the paint layer shows the stroke while it runs (setupTile and
    // the layer's smudge pass): the hand-overs leave the tile's target as it was and the
    // layer's pass draws the merge through shareMergeComposite; a tile's last hand-over
    // writes the merge into the targets of that tile and of every tile still open (the
    // merge reads each tile's state before the stroke, so writing it again changes
    // nothing). Off (the default) each hand-over writes the merge into the target.
    void setShownByLayer(bool shown) { mShownByLayer = shown; }
    // The tile is one the stroke has laid into and not closed (its last hand-over not
    // come), so the layer shows it through the merge.
    bool showsTile(const UDIMTile& tile) const;
    // The tile as the stroke shows it (its state before the stroke with the stack mixed
    // in by the stroke alpha), in a texture of the target's size kept for the tile and
    // brought up to date where the dabs reached since the last call; null when the tile
    // is not shown or the merge fails.
    const rux::Texture* shareMergeComposite(const UDIMTile& tile);

    // On UDIM tiles a hand-over of one tile also lays the new dabs on the other tiles the
    // stroke has reached (their targets and copies as their own hand-overs gave them, up
    // to their last hand-over): a brush past a tile's edge still drags the paint it holds
    // on the tile behind. The tiles that changed so besides the handed one (the caller
    // marks them changed).
    const std::vector<UDIMTile>& carriedTiles() const { return mCarried; }
    // The tile's stroke alpha (one channel, the tile's size), null before its first
    // hand-over.
    const rux::Texture* strokeAlpha(const UDIMTile& tile) const;

    // Whether dabs on a mesh reuse one sticker (SmudgeStickerStroke, one per symmetric
    // copy) while they stay in its margin, as SmudgeTileStroke's: each dab's footprint and the
    // place it takes from are stretches of that sticker, so a stroke solves a sticker
    // only when a dab leaves the one it is in, the sticker's rays did not reach the
    // brush's footprint everywhere, or the dab is wider than the sticker was made for.
    // On by default; off, every dab solves its own pair (as dabs the sticker cannot
    // hold always do).
    void setStickerReuse(bool reuse) { mReuse = reuse; }
    // Stickers solved so far (a pair counts two).
    int stickerSolves() const { return mSolves; }

    // The skirt data of every tile its dab composite reads (SmudgeSkirtData.h).
    using BindlessGBufferSkirtData = GBufferSkirtData;

    // The state of one symmetric copy of a stroke, over the stroke: a copy smears from
    // its own dabs.
    struct SmudgeStroke {
        // The copy's two sticker strokes, taken in turn: mStickerStrokes[mCurrent] is the
        // destination (the sticker the dab lies in, reused from the source while the dab
        // stays in its margin, setStickerReuse), the other the source (the dab before's).
        // A destination becomes the next dab's source only when its sticker is complete,
        // so a sticker cut short at a mesh's border never gives paint.
        SmudgeStickerStroke mStickerStrokes[2];
        uint32_t mCurrent = 0;
        SmudgeStickerStroke& destination() { return mStickerStrokes[mCurrent]; }
        SmudgeStickerStroke& source() { return mStickerStrokes[1 - mCurrent]; }
        // Dabs on a mesh the copy has handled, and the last of them (the next one's dab
        // before).
        uint32_t mPaintedCount = 0;
        StrokePoint mPreviousSplot;
        // Where the last dab lies in the sticker, from its centre, and its footprint's
        // scale to the unit square (0 and 1 for a dab whose own sticker is its footprint).
        vec2 mUVOffset{0.0f, 0.0f};
        float mUVScale = 1.0f;
        // A splot handed over to the tool and the stroke point it came from.
        struct SplotData {
            GPUSplot splot;
            StrokePoint point;
        };
        // The copy's splots waiting to be painted, and (for a brush whose values follow
        // the fade) every one it painted.
        std::deque<SplotData> mQueue;
        std::vector<SplotData> mDynamicSplots;
        // Splots taken from the queue so far: the copy's first step takes two.
        uint32_t mTaken = 0;
        // The copy's own sticker solver (made on first use, stickerSolver).
        SmartReference<StickerSolver> mSolver;
        // The surface position of the copy's last finished splot.
        vec4 mLastHitPosition{0.0f, 0.0f, 0.0f, 1.0f};
        // The copy's dab spacing (computeSpacing), a share of the dab's size.
        float mSpacing = 1.0f;
        // Set while compositeChannelStackSet copies the splot into the stacks, and while
        // the splot's footprint is drawn into the stroke alpha (isStrokeAlphaScope).
        bool mInStackComposite = false;
        bool mStrokeAlphaScope = false;
    };

    // ---- The stroke's splot queues ----
    // Appends a splot and its point to symmetric copy `copy`'s queue (the copy's smudge
    // stroke is made when there is none yet). Painting happens in update.
    void addStrokeSplot(uint32_t copy, const GPUSplot& splot, const StrokePoint& point);
    // The stroke may end once every copy's queue is empty (true then); from now on a
    // copy's lone first splot is painted too, for no second one will come.
    bool requestFinishStroke() override;
    // ---- Running, spacing, the tiles a composite waits for (SmudgeSpacing.cpp) ----
    // With true and a target project the smudge becomes the paint engine's transfer tool
    // ('SMDG'; the stroke's end lets it go); nothing else.
    void startRunning(bool start) override;
    // The scene is prepared anew: a running stroke ends at once without merging (the
    // sub-meshes its splots name may be gone), then the transfer tool's preparation.
    void prep3DSceneObject(float sceneScale) override;
    // What one copy's spacing is worked out from.
    struct SpacingInputs {
        uint32_t maxTileSize = 0;     // the largest stroke tile's side in texels
        float textureScale = 1.0f;    // the paint buffers' share of it
        bool paintedBefore = false;   // the copy has finished a splot
        bool hasTarget = false;       // a target project and a stroke target
        // The destination sticker's UV ranges by tile and island, its texel ratios, its
        // radius k r, and the side of a tile's active channel texture (0 for a tile that is
        // no active painting tile of the stroke).
        const TileIslands* islands = nullptr;
        const std::map<UDIMTile, std::unordered_map<uint32_t, float>>* ratios = nullptr;
        float radius = 0.0f;
        std::function<float(const UDIMTile&)> tileSide;
    };
    // A copy's dab spacing, a share of the dab's size: a texel of the paint buffers
    // (1 / (side x scale); 1 when that is no positive number); once the copy painted with
    // a target, on a destination of one island on one active tile a texel of that island's
    // UV range at the tile's side; else at least 1 / (2 radius ratio side) over every
    // island the sticker holds (its densest island then gets a dab a texel).
    static float computeSpacing(const SpacingInputs& in);
    // That spacing for the current copy (mStrokes[mCurrentStroke].mSpacing).
    void computeSpacing();
    // The smallest spacing of the stroke's copies, at most 1 (1 without copies).
    float getSpacing() const override;
    // One spacing step: the spacing is getSpacing, the flow and the stroke's spacing scale
    // 1; the stroke's countdown runs down by it and, once out, starts again at
    // max(spacing, 0.01) and marks the newest point a transfer dab of that spacing.
    void updateSpacing(PaintStroke* stroke, float& spacing, float& flow, const MetaSplot& meta) override;
    // The transfer tool's registration of the triangle's tiles; then, with a target
    // project and a stroke target, the triangle's texel ratio kept in the sticker stroke
    // for its tile (its texture-set tile, else its first corner's UDIM tile) when that is
    // one of the stroke's tiles.
    void addTri(PaintStickerStroke* stroke, TransferUVTri& tri) override;
    // The tiles that received a destination sticker since the last composite request.
    const std::set<UDIMTile>& touchedTiles() const { return mTouchedTiles; }
    // Whether the last tick asked for a composite (past 100 splots, or a queue ran dry).
    bool requestComposite() const override { return mCompositeRequested; }
    // While the stroke alpha is drawn: the current copy's mStrokeAlphaScope.
    bool isStrokeAlphaScope() const override;
    // The sticker stroke a regenerated stroke alpha's dab binds (regenerateStrokeAlpha).
    const PaintStickerStroke* getPaintStickerStrokeDynamicAlpha() const override { return &mDynamicAlphaStroke; }
    // In stroke-alpha scope the stroke alpha's blend (mergeBlend), else the transfer tool's.
    const rux::BlendStateDesc& getCopyToFullChannelCompositeBlend() const override;
    const rux::BlendStateDesc& getPaintStickerBlend() const override;
    // Its merge's programs ("SMUDGE_MERGE" with "LAYER_BLEND" 0, and "CURRENT_LAYER" for
    // "Current Layer") come from mMergeShader; any other merge from the transfer tool's.
    // Both piles hold the same defines (initMergeShaders), so a variant's bits mean the
    // same in either.
    ShaderPile& getMergeShaderSet(uint32_t variant) override
    {
        return variant & kSmudgeMergeBit ? mMergeShader : mMergeShaders;
    }
    ShaderPile mMergeShader;
    // Coverage accumulates as new = s + old (1 - s): colour One, OneMinusSrcColor, add;
    // alpha One, Zero; every channel written.
    static rux::BlendStateDesc mergeBlend();
    // The passes that carry a splot's result back into the stacks (compositeChannelStackSet):
    // for each of `tiles` in order, each UV island of the destination's ranges on it in
    // the ranges' order (with "UV Island" only `ownIsland`), as (tile, island); a tile
    // without ranges (a mesh without island data) once, island -1.
    struct StackPass {
        UDIMTile tile;
        int32_t island = -1;
    };
    static std::vector<StackPass> stackCompositePasses(const TileIslands& destination,
                                                       const std::vector<UDIMTile>& tiles, int32_t smudgeOver,
                                                       int32_t ownIsland);

    // The engine's way in (LayerPainter::handSmudgeSplots): hands the stroke's pending
    // points to the splot generator. The stroke's first point is held back once
    // (FirstPointHandOver) and put in front of the next batch; then the transfer tool's
    // generateSplots makes the splots, every one of which the engine hands to this tool's
    // copies' queues (addEngineSplot); the points it was given leave the pending list
    // (those that gave no splot too). From the first call on the stroke's hand-overs (layWithin) queue no
    // dabs of their own. Painting happens in the ticks (paintRangeSplots).
    // generateSplots' answer, true while a point is held back.
    bool paintStroke(PaintStroke& stroke, const SubMeshes& subMeshes, const Tiles& tiles, bool multiTile) override;
    // While it lives the engine's splots go to `tool` (the running tool otherwise).
    struct EngineSplotsScope {
        explicit EngineSplotsScope(SmudgeTool& tool);
        ~EngineSplotsScope();
        EngineSplotsScope(const EngineSplotsScope&) = delete;
        EngineSplotsScope& operator=(const EngineSplotsScope&) = delete;
        SmudgeTool* mPrevious;
    };

    // ---- The small composites of the destination (SmudgeChannelComposites.cpp) ----
    // Per channel one texture per tile and UV island of the current copy's destination
    // sticker (its per-tile UV island data, tiles in order, islands in their map's
    // order): kept while their count matches and the first matches `desc`, else made
    // anew from it (none for a destination without island data).
    void updateChannelCompositeTextures(uint32_t channel, const rux::TextureDesc& desc) override;
    // The channel's textures destroyed; the entries stay, empty.
    void destroyChannelCompositeTextures(uint32_t channel) override;
    // The channel's texture of (tile, mCurrentIsland); null when the destination has no
    // such pair (only island loops ask).
    TextureResource* getSmallStackCompositeTexture(const UDIMTile& tile, uint32_t channel) const;
    rux::Texture* getSmallCompositeTexture(const UDIMTile& tile, uint32_t channel) override;
    // Colour target 0: getSmallStackCompositeTexture.
    void updateDrawCompositeOutput(rux::OutputDesc& output, const UDIMTile& tile, uint32_t channel) override;
    // The index of (tile, island) among the textures of `islands`, -1 when absent.
    static int32_t smallCompositeIndex(const TileIslands& islands, const UDIMTile& tile, int32_t island);
    // How many textures a channel's list has (its count of tile and island pairs).
    size_t channelCompositeCount(uint32_t channel) const
    {
        return channel < kChannelCount ? mChannelComposites[channel].size() : 0;
    }

    // A splot the engine hands over from its dab list (LayerPainter::SmudgeSplotHook,
    // which instance and paintStroke register): queued for copy `list` with the stroke
    // point it was made from.
    void addEngineSplot(const GPUSplot& splot, const StrokePoint& point, int32_t list);
    // A tick's painting of the queues into the tile a hand-over (layWithin) gives: within
    // the tick's share of time (update), or, without a clock or at the stroke's last
    // hand-over (which asks the stroke to finish), tick after tick until the queues stop
    // shrinking. Without a hand-over nothing is laid and the splots wait. The AND of the
    // lays (true when nothing was laid).
    bool paintRangeSplots(PaintStroke& stroke, const SubMeshes& subMeshes, const Tiles& tiles,
                          bool multiTile) override;
    // One tick's painting: each copy in turn takes splots from its queue's front within
    // its share of 20 ms (paintQueueShare; without a clock one batch a copy) into the
    // stroke's painted dabs (paintedDabs), and `paint` lays what was taken (false when it
    // fails). The AND of the paints (true when nothing was painted).
    bool update(const std::function<double()>& nowMs, const std::function<bool()>& paint);
    // The dabs taken from the queues so far, in the order they were painted.
    const std::vector<StrokePoint>& paintedDabs() const { return mPainted; }
    size_t queuedSplots() const;

    // The stroke a paint layer shows while it runs (SmudgeStrokeMerge.cpp): the layer's
    // own texture keeps what it held before the stroke, and the layer's pass of each tile
    // the stroke holds open draws the stroke's merge in its place (setShownByLayer).
    // `target`, the painted layer's effect, shows the stroke on `channel` (it becomes the
    // stroke's target); clearStrokeMerge: the layer shows its own textures again (the
    // stroke's end clears it too).
    void setStrokeMerge(const EffectRasterized* target, uint32_t channel);
    void clearStrokeMerge();
    // Whether the layer's pass of (tile, channel) is to draw the running stroke's merge.
    bool setupTile(const EffectRasterized* target, const UDIMTile& tile, uint32_t channel) const;
    // The tile of the channel as the running stroke shows it (the layer's state before
    // the stroke with the smudged paint merged in by the stroke alpha and opacity); null
    // when no stroke of this layer holds the tile.
    const rux::Texture* mergeCompositeDuringStroke(const EffectRasterized* target, uint32_t channel,
                                                   const UDIMTile& tile);

    // The stroke alpha of a brush whose values follow the stroke's fade
    // (BrushPreset::hasDynamicParameters) is drawn again from every dab before each merge
    // (SmudgeSchedule.cpp).
    //
    // Each of the first `count` dabs' fade along its symmetric copy's stroke: the length
    // walked from the copy's first dab (between positions x, y, z) over the copy's whole
    // length, 0.001 when that is 0.
    static std::vector<float> strokeFades(const std::vector<StrokePoint>& dabs, size_t count);
    // A dab's values drawn again for the stroke alpha, at full pressure and tilt and at
    // `fade`, from its own random numbers (`stroke` gives the brush and scale).
    static StrokePoint alphaDab(const PaintStroke& stroke, const StrokePoint& dab, float fade,
                                float minimumDabSize, float aspect);

    // How strongly a dab smears (its stroke alpha and the paint it drags), from its flow f
    // and the stroke's spacing s as a share of the dab's size. With the brush's opacity or
    // flow following the stroke's fade (either link) it is the adaptive flow of dabs
    // max(0.01, s) x 2 radii apart; otherwise 1 - (1 - f)^(s / (1 + s)) (the exponent
    // 0.00990099 for s <= 0.01), so a dense stroke builds up to its flow as a sparse one
    // does, and f itself for f <= 0.
    static float computeSplotFlow(const BrushPreset& brush, const StrokePoint& splot, float spacing);
    float computeSplotFlow(const StrokePoint& splot, float spacing) const
    {
        return computeSplotFlow(mBrush, splot, spacing);
    }

    // The sticker smudge's scheduling (SmudgeSchedule.cpp).
    //
    // One symmetry copy's share of a tick: only when the copy painted before or more than
    // one splot waits, batches are taken from the front of its queue (one splot, two for
    // its first step, which needs a pair of positions) and painted while splots wait and
    // less than 20 / copies milliseconds have passed since the start by `nowMs` (the
    // monotonic clock; tests give their own). `mSplotsTaken` counts them; past 100, or once
    // the queue is empty, a composite is asked for. The AND of the paints' results (true
    // when nothing was painted).
    struct QueueShare {
        size_t queued = 0;          // splots waiting
        bool paintedBefore = false;
        int mSplotsTaken = 0;
        bool mCompositeRequested = false;
        int batches = 0;            // painted in this share
    };
    static bool paintQueueShare(QueueShare& share, int copies, const std::function<double()>& nowMs,
                                const std::function<bool(size_t count)>& paint);
    // Whether a splot needs a new sticker: always before the first, when the destination
    // lies on another island than the source, when either side is incomplete or the start
    // triangle is not in the sticker; else when its place in the sticker (`offset` from
    // the centre, in the sticker's unit square) lies farther than 0.5 margin / (margin + h)
    // from the centre. The margin of a new sticker is 2 h spacing 20.
    static bool needsNewSticker(bool paintedBefore, bool sameIsland, bool complete, bool startInSticker,
                                const vec2& offset, float margin, float halfSize);
    static float stickerMargin(float halfSize, float spacing) { return 2.0f * halfSize * spacing * 20.0f; }

    // The first point's hand-over: a smudge's first step needs the dab before it. The
    // first call keeps the stroke's first point and lets nothing be generated; later calls
    // wait for the point at exactly the kept point's position, drop the points before it,
    // mark it a dab with the kept point's spacing and put the kept point in front of it.
    struct FirstPointHandOver {
        bool mFirstPointPending = true;
        bool mFirstPointSaved = false;
        StrokePoint mSavedFirstPoint;
        // True when the stroke's points may be turned into splots now.
        bool take(std::vector<StrokePoint>& points);
    };

    // Whether `dab` starts the smear again after `previous` under `mode`; `uvIslands`
    // gives a sub-mesh's UV island id per triangle (made on first use).
    static bool restartsSmear(int32_t mode, const StrokePoint& previous, const StrokePoint& dab,
                              const std::function<const std::vector<int32_t>&(const SubMeshSceneObject*)>& uvIslands);

private:
    struct TileState {
        rux::Texture* target = nullptr;
        const rux::Texture* before = nullptr;
        // Until the tile's last hand-over: others may lay into it.
        bool open = true;
        std::unique_ptr<rux::Texture> ownBefore;
        // The stack the dabs lay into and its copy they read (each dab's area is kept).
        SmartReference<TextureResource> stack;
        SmartReference<TextureResource> kept;
        size_t laid = 0;
        // What the layer shows of the tile while the stroke runs, and the texels (x0, y0,
        // x1, y1) the dabs reached since it was last brought up to date; the same since
        // the merge was last written into the target.
        std::unique_ptr<rux::Texture> shown;
        uint32_t pending[4] = {0, 0, 0, 0};
        uint32_t targetPending[4] = {0, 0, 0, 0};
    };
    // Widens the texel box `box` (x0, y0, x1, y1; empty when x1 <= x0 or y1 <= y0) by
    // another.
    static void widen(uint32_t* box, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // The merge of the tile's stack over its state before the stroke into `into`, within
    // texels x0..x1, y0..y1.
    bool mergeInto(const UDIMTile& tile, TileState& state, rux::Texture& into, uint32_t x0, uint32_t y0, uint32_t x1,
                   uint32_t y1);
    struct DabStickers {
        SmartReference<StickerBuffer> laid;
        SmartReference<StickerBuffer> taken;
        // Where either sticker ends inside its square the smear fades out (null: nowhere).
        SmartReference<TextureResource> laidFold;
        SmartReference<TextureResource> takenFold;
        // With "UV Island" the UV island the dab lies on, which alone it writes; else -1.
        int32_t keepIsland = -1;
    };
    // The smudge sticker buffer (SmudgeStickerBuffer) of laid-out `triangles` on `hit`'s
    // mesh: each triangle with its UV island and, on a project of one texture set,
    // whether it lies in another UV cell than `startTriangle`; `fold` gets its fold
    // fade-out. Null without triangles.
    // `ranges` (when given) gets the triangles' model-UV ranges by tile and island.
    SmartReference<StickerBuffer> smudgeSticker(const std::vector<UVTri>& triangles, const SubMeshSceneObject* hit,
                                                int32_t startTriangle, SmartReference<TextureResource>* fold,
                                                TileIslands* ranges = nullptr);
    // A sticker of half-size `radius` solved under `frame` on `subMeshes`, as
    // CloneDeviceStroke::sticker, as a smudge sticker buffer.
    SmartReference<StickerBuffer> solvedSticker(const std::vector<SubMeshSceneObject*>& subMeshes, float radius,
                                                const matrix& frame, int32_t startTriangle,
                                                SmartReference<TextureResource>* fold, TileIslands* ranges = nullptr);
    // A tile a hand-over lays the new dabs into (the handed one, and on UDIM tiles every
    // other open tile the stroke has reached, so each dab reads the others as the dab
    // before left them). `reach`: the texels the new dabs reach in the tile (min u, min v,
    // max u, max v).
    struct Laying {
        UDIMTile tile;
        TileState* state;
        vec4 reach{1.0f, 1.0f, 0.0f, 0.0f};
        // The splot being laid took paint up into this tile's stack.
        bool smudged = false;
    };
    // Whether a laid sticker reaches the tile (every tile when the stroke repeats one
    // over every UV cell).
    static bool reachesTile(const StickerBuffer& laid, const UDIMTile& tile, bool everyCell);
    // One dab on one tile, when its sticker reaches it: its smudge into the stack
    // (drawChannelComposite) and, for a brush without dynamics, its footprint into the
    // stroke alpha (drawComposite). False when a pass fails.
    using TransferPaintTool::paintDestSplotStickerTile;
    bool paintDestSplotStickerTile(const StrokePoint& dab, DabStickers& pair, Laying& l, bool everyCell,
                                   bool dynamic);
    // The paint taken up at the source sticker laid at the dab's, into the tile's stack
    // and its kept copy; nothing for a dab that takes nothing.
    using TransferPaintTool::drawChannelComposite;
    bool drawChannelComposite(const StrokePoint& dab, const DabStickers& pair, Laying& l, float flow, bool everyCell);
    // The splot's result back into the stacks of the tiles it smudged (`reached`), by
    // stackCompositePasses of the destination's ranges (mInStackComposite set meanwhile).
    void compositeChannelStackSet(const StrokePoint& dab, const DabStickers& pair,
                                  const std::vector<Laying*>& reached, bool everyCell);
    // The dab's result over its footprint copied from the tile's stack into its kept
    // copy, which the next dabs read: each dab picks up the paint the ones before laid.
    // Only within compositeChannelStackSet.
    using TransferPaintTool::copyToFullComposite;
    void copyToFullComposite(const DabStickers& pair, Laying& l, bool everyCell);
    // One dab's footprint (its laid sticker, at `hardness` and `flow`) into the tile's
    // stroke alpha, in its copy's stroke-alpha scope; `regenerate`: drawn again as the
    // stroke alpha is regenerated. False when the tile has no stroke alpha or the pass
    // fails.
    bool paintDestSticker(const UDIMTile& tile, const StrokePoint& dab, StickerBuffer& laid, float hardness,
                          float flow, bool everyCell, bool regenerate);
    // The dab's footprint into the tile's stroke alpha (s + old (1 - s)).
    using TransferPaintTool::drawComposite;
    bool drawComposite(const StrokePoint& dab, const DabStickers& pair, Laying& l, float flow, bool everyCell);
    // The tile's last hand-over of a stroke the layer shows: the merge goes into the
    // layer's own textures, this tile's and every open one's where the dabs reached since
    // it was last written. False when a merge fails.
    bool mergeCompositeFinishStroke(const UDIMTile& tile);
    void forEachStrokeTexture(const std::function<void(const rux::Texture&)>& each) const;
    // The stroke alpha textures, one a tile (R16, the tile's size, 0 where no dab
    // reached): `alpha` becomes the tile's, in place of any it had. Let go with the
    // stroke's tiles.
    using TransferPaintTool::createStrokeAlphaChannelSet;
    void createStrokeAlphaChannelSet(const UDIMTile& tile, const SmartReference<TextureResource>& alpha);
    void deleteStrokeAlphaChannelSet() override;
    TextureResource* strokeAlphaOf(const UDIMTile& tile) const;
    // Lays dabs up to (not including) `end`.
    // On UDIM tiles the other open tiles take the same dabs in step (carriedTiles).
    bool layUpTo(const UDIMTile& tile, const std::vector<StrokePoint>& dabs, size_t end, float worldScale,
                 float strength, rux::Texture& target, const rux::Texture* before);
    TileState* tileState(const UDIMTile& tile, rux::Texture& target, const rux::Texture* before);
    // `stack` (a render target) made a copy of `start`, of the same size.
    bool startStack(rux::Texture& stack, const rux::Texture& start);
    // Clears the tile's stroke alpha and draws every dab laid on it again with the values
    // of the dynamic brush; `reach` grows by what they cover.
    bool regenerateStrokeAlpha(const UDIMTile& tile, TileState& state, const std::vector<StrokePoint>& dabs,
                               vec4& reach);
    // Solves the stickers of the dabs up to `end` in the stroke's order (each takes from
    // the dab before of its copy).
    void solveUpTo(const std::vector<StrokePoint>& dabs, size_t end, float worldScale);
    // The stickers of one dab on a mesh, from the dab before of its copy (the current
    // smudge stroke): taken from the copy's reused sticker, else solved as a pair; a dab
    // where the smear starts again takes nothing.
    using TransferPaintTool::generateSplotStickers;
    void generateSplotStickers(const StrokePoint& dab, float worldScale,
                               const std::function<const std::vector<int32_t>&(const SubMeshSceneObject*)>& uvIslands,
                               DabStickers& pair);
    // The dab is its copy's dab before for the next.
    static void endPaintSplotSticker(SmudgeStroke& copy, const StrokePoint& dab);
    // The smudge stroke of a symmetric copy (made on first use), made the current one.
    SmudgeStroke& currentStroke(int32_t copy);
    // The dab's stickers from its copy's reused sticker (solved anew when it cannot hold
    // the dab); false when even a new one cannot, for a pair to be solved. `previous`:
    // the dab it takes from, null when it takes nothing.
    bool reusedStickers(SmudgeStroke& copy, const StrokePoint& dab, const StrokePoint* previous, float radius,
                        DabStickers& pair);
    // With a texture set per material the tile's set index (its passes take its own
    // set's triangles only); -1 otherwise.
    int32_t setTileOf(const UDIMTile& tile) const;
    // The textures a UDIM stroke (or one over texture sets) takes paint from: every
    // tile's kept stack, and the sources of tiles not reached yet.
    SmartReference<TextureResourceSet> readSet() const;

    CloneDeviceStroke mStroke;
    TransferMergePass mMerge{kSmudgeType};
    // The stroke alpha's blend (mergeBlend); the dab composites draw the alpha with it.
    rux::BlendStateDesc mMergeBlend = mergeBlend();
    SmudgeStickerStroke mDynamicAlphaStroke;
    std::array<std::vector<SmartReference<TextureResource>>, kChannelCount> mChannelComposites;
    // The current copy's destination per-tile UV island data (empty without a copy).
    const TileIslands& destinationIslands() const;
    std::set<UDIMTile> mTouchedTiles;
    bool mCompositeRequested = false;
    uint32_t mSplotsTaken = 0;
    BindlessGBufferSkirtData mSkirtData;
    float mSmudgeDistance = 0.5f;
    int32_t mSmudgeOver;
    const TextureResourceSet* mSources = nullptr;
    std::map<UDIMTile, TileState> mTiles;
    SmartReference<TextureResourceSet> mStrokeAlphaSet;
    std::vector<DabStickers> mDabs;
    // The channel the stroke's target shows it on (setStrokeMerge); kChannelCount: none.
    uint32_t mShownChannel = kChannelCount;
    // What the running stroke keeps let go: its tiles' textures, its dabs' stickers, its
    // smudge strokes, its sources and skirt tables, and its layer's view of it.
    void releaseStroke();
    // "Current Layer": the stroke drags the painted layer's own paint.
    bool currentLayer() const { return mSelectFrom != kSelectFromAllLayers; }
    // The running stroke's number (startStroke); numbers run on over every tool.
    uint64_t mStrokeNumber = 0;
    static uint64_t sStrokes;
    // The stroke's first point held back for paintStroke.
    FirstPointHandOver mFirstPoint;
    // One smudge stroke per symmetric copy, by its index; the one being processed.
    std::vector<SmudgeStroke> mStrokes;
    uint32_t mCurrentStroke = 0;
    // The stroke is to end once its queues are empty (requestFinishStroke).
    bool mFinishRequested = false;
    // Dabs of the layer's hand-overs queued so far, and those taken from the queues.
    size_t mHanded = 0;
    bool mEngineHanded = false;
    // The hand-over being laid: what lays the taken dabs into its tile, its clock, and
    // whether it is the stroke's last.
    struct Tick {
        std::function<bool()> paint;
        std::function<double()> nowMs;
        bool last = false;
    };
    Tick mTick;
    std::vector<StrokePoint> mPainted;
    // The splot record of a handed dab, measured on a tile of `width` x `height`.
    GPUSplot splotOf(const StrokePoint& dab, int width, int height) const;
    bool mReuse = true;
    int mSolves = 0;
    std::vector<UDIMTile> mCarried;
    bool mShownByLayer = false;
    bool mMerged = false;
    float mStrength = 1.0f;
    // A source of another size than its tile was met (and said once).
    bool mSourceRefused = false;
    // The brush the stroke alpha is drawn again with (null: no dynamics).
    std::unique_ptr<PaintStroke> mAlphaStroke;
    float mAlphaMinimumDabSize = 0.0f;
    float mAlphaAspect = 1.0f;
};

}  // namespace qorv
