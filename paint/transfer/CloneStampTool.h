#pragma once
// The clone stamp, the transfer tool that copies paint from a source place on the mesh
// to the place under the brush: the source point the user picked (the anchor) and the
// running source that moves with each stroke, whether a stroke is running, the clone's
// own dab spacing and its answers to the transfer tool's operations. The program has
// exactly one clone stamp (`instance`, the paint engine's tool under 'CLST'); its
// viewport tool drives it.
//
// Main thread only.

#include "paint/StrokePoint.h"
#include "paint/TransferToolSettings.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/CloneFoldMask.h"
#include "paint/transfer/CloneSurfaceMap.h"
#include "paint/transfer/MeshIslandsMgr.h"
#include "paint/transfer/TransferPaintTool.h"
#include "paint/transfer/TransferTexels.h"
#include "rux/src/Texture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <map>
#include <utility>
#include <vector>

namespace qorv {

class CloneStickerStroke;
class StrokeBuffer;

class CloneStampTool : public TransferPaintTool {
public:
    static constexpr uint32_t kType = TransferPaintTool::kCloneStampType;
    // Dabs land every quarter of the stroke's spacing unit, whatever the brush's spacing.
    static constexpr float kSpacing = 0.25f;
    static constexpr uint32_t kShaderMaskMode = 0x2000;      // the source pass
    static constexpr uint32_t kDestShaderMaskMode = 0x4000;  // the destination pass
    static constexpr const char* kSrcGlobalDefine = "CLONE_STAMP";
    static constexpr const char* kDestGlobalDefine = "CLONE_STAMP_DEST";
    static constexpr const char* kEditorWindow = "clonestampeditor";

    static CloneStampTool& instance();

    // Copies `contact` into the running source (and the anchor with `alsoAnchor`). With
    // `resolveId` the copies' sub-mesh id is taken from the sub-mesh they point at (0
    // without one); without it the id is kept as given, for `prep3DSceneObject` to
    // resolve (an undo snapshot's contact carries an id, never a pointer).
    void setCloneStampContact(const SurfaceContact& contact, bool alsoAnchor, bool resolveId);
    // Takes `current` (the paint engine's contact) as both the running source and the
    // anchor. A contact off every mesh leaves no source: both lose their sub-mesh, and
    // false is returned.
    bool selectSourcePoint(const SurfaceContact& current);

    // With true (a stroke reaches the surface) the tool runs: it is the paint engine's
    // transfer tool until the stroke ends. With false (the stroke ended) it stops; with
    // "Reset Position" (CloneStampToolSettings) the running source returns to the
    // anchor, otherwise the next stroke goes on from where this one left the source.
    void startRunning(bool start) override;
    bool isRunning() const { return mRunning; }

    // Before a stroke: the running source's sub-mesh is looked up anew by its id among
    // the paint target's sub-meshes (a deleted one leaves no source), and the anchor
    // shares it.
    void prep3DSceneObject(float sceneScale) override;
    float sceneScale() const { return mSceneScale; }

    // ---- The transfer tool's operations the clone answers ----
    // The window "clonestampeditor" (null without an editor) and 'CLST'.
    void getBrushEditor(BrushEditor*& editor, uint32_t& typeCode) const override;
    // The stroke's spacing step (updateSpacing below, on the tool's remainder, which a
    // stroke start clears).
    void updateSpacing(PaintStroke* stroke, float& spacing, float& flow, const MetaSplot& meta) override;
    float getSpacing() const override { return kSpacing; }
    void startStroke() override;
    // The stroke's end; the island pairs go with it.
    bool finishStrokeInternal(bool force) override;
    uint32_t getShaderMaskMode() const override { return kShaderMaskMode; }
    uint32_t getDestShaderMaskMode() const override { return kDestShaderMaskMode; }
    void getRenderPassCount(uint32_t, uint32_t& count) override { count = 1; }
    const char* getDestGlobalDefine() const override { return kDestGlobalDefine; }
    const char* getSrcGlobalDefine() const override { return kSrcGlobalDefine; }
    // The solver of that side's stickers (its clone strokes solve with them).
    StickerSolver* getStickerSolver(SplotType side) override;
    // That side's fold mask (mSourceFoldMask, mDestFoldMask: a quarter of the tool's
    // texture size a side, R8) drawn anew from `edges` at each call: a tile's hand-over
    // lays older dabs again after newer ones, so each dab redraws its own fade before it
    // is laid. 1 everywhere without an edge. Null when the device refuses the masks.
    const rux::Texture* computeFoldsFadeOut(SplotType side, const std::vector<vec4>& edges) override;
    // The base's buffers, then the fold masks.
    void deallocatePaintBuffers() override;
    // The source texture made from `desc` when there is none (R16, a render target the
    // composite reads) and the fold masks, ready before the stroke's first fade-out.
    void allocatePaintBuffers(const rux::TextureDesc& desc) override;
    // Puts mSourceTexture into the source pass's output at `slot`, made anew at desc's
    // size when it has another (the outputs it was in are gone by then); the slot stays
    // empty when the device refuses it.
    void updateSrcOutput(rux::TextureDesc& desc, rux::OutputDesc& output, rux::RenderOutputSlot slot) override;
    // What the source pass laid into its source texture: 1 where the source sticker
    // reaches, 0 off it; the composite lays a dab's copy by it.
    const rux::Texture& sourceTexture() const { return mSourceTexture; }
    // The source texture and the fold masks let go (with the device).
    void releaseDeviceTextures();
    // The small composites (CloneStampComposites.cpp): one texture a channel, serving
    // every tile, that a clone dab of the channel mixes over. Kept while it is valid and
    // `desc` asks the same size, format and flags, else made anew.
    void updateChannelCompositeTextures(uint32_t channel, const rux::TextureDesc& desc) override;
    void destroyChannelCompositeTextures(uint32_t channel) override;
    // Colour target 0 of `output` becomes the channel's composite.
    void updateDrawCompositeOutput(rux::OutputDesc& output, const UDIMTile& tile, uint32_t channel) override;
    // The channel's composite, whatever the tile; null before it is made.
    rux::Texture* getSmallCompositeTexture(const UDIMTile& tile, uint32_t channel) override;
    // The base's textures and the composites.
    void getVRAMUsage(float& total, const SizeOf& size) const override;
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;

    // Where the source goes when stroke UV `uv` lies on none of `stroke`'s triangles
    // (CloneStampSourceEdge.cpp): from `uv` toward the stroke's UV offset (its sticker's
    // centre), the nearest crossing of an edge of the current sticker's triangles. Gives
    // that triangle, the crossing's stroke UV, and the triangle's world position and its
    // normal and tangent (object space) there; false, with triangle -1 and zero outputs,
    // when the way crosses no edge.
    static bool findClosestTriInUVOffsetDir(const CloneStickerStroke& stroke, const vec4& uv, int32_t& triangle,
                                            vec4& atUV, vec4& position, vec4& normal, vec4& tangent);

    bool hasSource() const { return mSourceContact.subMesh != nullptr; }
    // The running source as an undo snapshot keeps it: its sub-mesh by id.
    SurfaceContact storedSourceContact() const;
    const SurfaceContact& sourceContact() const { return mSourceContact; }
    const SurfaceContact& anchorContact() const { return mAnchorContact; }
    // "Reset Position": a stroke's end brings the source back to the picked point (the
    // program's tool is set through the clone stamp editor's check box).
    bool resetPosition() const { return mResetPosition; }
    void setResetPosition(bool on) { mResetPosition = on; }
    SurfaceContact& sourceContact() { return mSourceContact; }

    // One spacing step. `remainder` is the stroke's leftover spacing (0 before its first
    // dab) and `spacing` comes in as the brush's spacing and goes out as the step to the
    // next dab. Returns whether the stroke's newest point gets its dab mark. Flow and the
    // per-dab spacing factor are always 1.
    static bool updateSpacing(float& remainder, float& spacing, float& flow, float& dabSpacingFactor);
    float spacingRemainder() const { return mSpacingRemainder; }

    // Where the stroke takes its copy from, as a UV offset from where it paints: the
    // running source less the stroke's first contact. Set when the stroke reaches the
    // surface.
    void beginStrokeAt(const SurfaceContact& first);
    const vec4& strokeOffset() const { return mStrokeOffset; }
    // The stroke's first contact (what a device clone stroke measures its dabs from).
    const SurfaceContact& strokeStart() const { return mStrokeStart; }
    // The running source as the stroke began: what the stroke's copies are laid from
    // while the running source itself follows the stroke (its marker with it).
    const SurfaceContact& strokeSource() const { return mStrokeSource; }
    // The stroke ended at `last`: the running source moves on by as much as the stroke
    // (over the surface when the stroke's copy followed it), onto the triangle of its
    // sub-mesh under its new UV.
    void endStrokeAt(const SurfaceContact& last);
    // Where a stroke laid on the device took its last copy from (walked over the
    // surface): the source moves there when the stroke ends, in place of what the
    // stroke's own map would say. Cleared when a stroke begins or ends.
    void setWalkedSource(const vec2& uv)
    {
        mWalkedSource = uv;
        mHasWalkedSource = true;
    }

    // Lays the stroke's copy onto `rgba` (width x height RGBA floats, straight alpha, rows
    // as in the stroke buffer): each covered texel is mixed towards what `rgba` held
    // `offset` (in UV) away, sampled between texels, by its coverage (at most 1) times
    // `opacity`.
    // A texel whose source lies outside the tile, and every texel the stroke did not
    // cover, keeps its exact value. False, changing nothing, when the sizes differ or a
    // value is not finite. With `from` (the same size) the copy is read there instead
    // of in `rgba` (a stroke that takes its paint from all layers).
    // On UDIM tiles `tile` is the tile laid and `others` the other tiles' pixels as the
    // copy reads them: a source on another tile is read there.
    // With `repeats` (one tile shown in every UV cell) a source past the tile's edge is
    // read on its opposite side.
    static bool layClone(const StrokeBuffer& stroke, float opacity, const vec4& offset, std::vector<float>& rgba,
                         int width, int height, const std::vector<float>* from = nullptr,
                         const UDIMTile& tile = UDIMTile{}, const transfer_texels::TilePixels& others = nullptr,
                         bool repeats = false);
    // On UDIM tiles: the other tiles' pixels as the stroke copies them (the layer before
    // the stroke, or the stack it reads), so a copy whose source lies on another tile
    // takes it from there. Without them (the default) a source off the tile copies nothing.
    void setOtherTiles(transfer_texels::TilePixels tiles) { mOtherTiles = std::move(tiles); }
    // On one tile that repeats over every UV cell: a source past the tile's edge is read
    // on its opposite side, as the meshes show it there. Off by default.
    void setRepeatsTile(bool repeats) { mRepeats = repeats; }

    // Lays the stroke's copy onto one tile's pixels (the paint layer's lay function for
    // the clone). When the stroke's first contact and the source both lie on a mesh, the
    // copy follows the surface from the source (CloneSurfaceMap, grown with the stroke;
    // texels it cannot place keep their pixels); otherwise it comes from the UV offset
    // (layClone). False, changing nothing, as layClone.
    bool layStroke(const UDIMTile& tile, const StrokeBuffer& stroke, float opacity, std::vector<float>& rgba,
                   int width, int height);
    // As above, with the stroke's dabs so far (CloneStampIslands.cpp): a dab on another
    // mesh island than the ones met before starts a pair of islands (the source's, the
    // dab's) whose own map runs from that dab and from where the copy had come to by the
    // dab before, so a stroke that crosses onto a piece the surface does not join goes on
    // copying from the source there. Texels the stroke's first map cannot reach take
    // their sources from those maps.
    bool layStroke(const UDIMTile& tile, const StrokeBuffer& stroke, const std::vector<StrokePoint>& dabs,
                   float opacity, std::vector<float>& rgba, int width, int height,
                   const std::vector<float>* from = nullptr);
    const CloneSurfaceMap& surfaceMap() const { return mSurfaceMap; }
    // The island pairs the running stroke has met (none before its first dab).
    size_t islandPairCount() const { return mIslands.pairCount(); }

private:
    static void takeSubMeshId(SurfaceContact& contact);
    // The source's contact at texture coordinate `uv` of its sub-mesh; false off it.
    bool sourceContactAt(const vec2& uv, SurfaceContact& contact) const;
    // Meets the dabs not seen yet: each new pair of islands gets its map.
    void meetIslands(const std::vector<StrokePoint>& dabs);
    // Where the copy comes from for texture coordinate `uv` of the stroke: the first
    // map's place, else an island map's; false when none has one.
    bool sourceFor(const vec2& uv, vec2& sourceUV) const;
    struct MappedTile;
    // Fills the covered texels of the tile's sources the first map left without one from
    // the island maps, each texel tried once per map while the tile's mapping stands.
    void fillFromIslands(const UDIMTile& tile, int width, int height, const std::vector<uint8_t>& covered,
                         MappedTile& cache);
    void clearIslands();

    // One small composite a channel (0 to 23), made on demand.
    std::array<std::unique_ptr<rux::Texture>, kChannelCount> mChannelComposites;
    SurfaceContact mSourceContact;
    SurfaceContact mAnchorContact;
    // By side (source, destination); made on first use.
    SmartReference<StickerSolver> mSolvers[2];
    // Where the source sticker reaches, drawn by the source pass beside the source map.
    rux::Texture mSourceTexture;
    bool prepareSourceTexture(const rux::TextureDesc& desc);
    // The fold fade-outs of the source and destination stickers and the edge mask they
    // are eroded from; made at the first fade-out, again when the texture size changes.
    rux::Texture mSourceFoldMask, mDestFoldMask, mFoldEdgeMask;
    std::unique_ptr<CloneFoldMask> mFoldPasses;  // its programs, made on first use
    bool prepareFoldMasks();
    vec4 mStrokeOffset{0, 0, 0, 0};
    SurfaceContact mStrokeStart;
    SurfaceContact mStrokeSource;
    // What a stroke's copies are laid from: the source as the stroke began (the running
    // source before any stroke).
    const SurfaceContact& laidSource() const { return mStrokeSource.subMesh ? mStrokeSource : mSourceContact; }
    // What the surface map gave each texel of a tile so far in the stroke.
    struct MappedTile {
        std::vector<vec2> sources;
        // Each source's place in its map's source sticker and that map: 0 the first
        // map, k + 1 island map k, -1 none (what lies beside a UV seam is read across it
        // through the map).
        std::vector<vec2> places;
        std::vector<int32_t> maps;
        std::vector<uint8_t> done;
        size_t unreached = 0;  // done texels the map's stroke sticker does not reach
        // Per island map, the texels it was asked for (gutters would be asked again on
        // every hand-over otherwise).
        std::vector<std::vector<uint8_t>> islandTried;
    };
    CloneSurfaceMap mSurfaceMap;
    std::map<UDIMTile, MappedTile> mMapped;
    transfer_texels::TilePixels mOtherTiles;
    bool mRepeats = false;
    // The island pairs of the stroke: each pair's strokes name the map it copies
    // through (its destination's `surfaceMap`) and where its copy came from for the last
    // dab met (its source's place).
    MeshIslandsMgr mIslands;
    std::vector<CloneSurfaceMap> mIslandMaps;
    size_t mIslandDabs = 0;  // dabs met so far
    size_t mMapStalledAt = 0;
    bool mRunning = false;
    bool mResetPosition = false;
    // The stroke's leftover spacing (0 before its first dab).
    float mSpacingRemainder = 0.0f;
    vec2 mWalkedSource{0, 0};
    bool mHasWalkedSource = false;
};

}  // namespace qorv
