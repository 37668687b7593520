#pragma once
// A clone dab on the device: the source sticker (the brush's footprint unwrapped over
// the surface at the clone source) is drawn into a square source map that holds the
// model UV at every place of the sticker; then the destination sticker (the footprint at
// the brush) is drawn flat over the painted tile, and every texel it covers takes the
// stack at the model UV the source map holds at the same place, laid over the tile's
// state before the dab by the brush's falloff and opacity. Because both stickers are the
// same square unwrapped over the surface, the copy follows the surface on both sides
// (seams, curvature) as the CPU clone does. Where the stack is read beside an island's
// edge, the texels beyond the edge (which hold no paint of the surface there) are read as
// the surface across the UV seam, by the source sticker's map of how its place moves with
// the model UV; so paint is taken across a seam, on one tile or from one tile to another,
// as within an island.
//
// Main thread only (device work).

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResource.h"
#include "paint/sticker/UVTri.h"
#include "paint/OverwriteStates.h"
#include "paint/transfer/CloneFoldMask.h"
#include "paint/transfer/SmudgeSkirtData.h"
#include "paint/transfer/TransferPaintTool.h"
#include "rux/src/Output.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "texproject/LinkedMeshes.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class ShaderResource;
class StickerBuffer;
class TextureResourceSet;

class TransferStickerComposite {
public:
    // The source map's side when none is given: a 256-texel square.
    static constexpr uint32_t kDefaultMapSide = 256;
    // How much wider than the destination sticker the strokes solve the source sticker:
    // a texel the destination's rim reads lies a little beyond the rim on the source
    // side, and where a UV seam runs there, only the source sticker can tell where the
    // surface goes on (setSourceScale).
    static constexpr float kSourceReach = 1.25f;

    TransferStickerComposite();
    ~TransferStickerComposite();

    // The tool whose dabs are laid: its programs are built with its own source and
    // destination defines (the clone stamp's unless set), so a frame capture or a
    // profile tells the two tools' passes apart; they draw alike.
    enum class Tool { CloneStamp, Smudge };
    void setTool(Tool tool);
    Tool tool() const { return mTool; }

    // With a texture set per material, the set tile index (u + 10 v) of the tile the next
    // clone dabs are laid on: only the destination's triangles of that set land in it
    // (their tile info, CloneStickerBuffer), and with a stack set (setStackSet) each
    // place of the source reads the texture of the set its triangle lies in (the sets'
    // UVs overlap). -1, the default: every triangle, and the stack by each UV's tile.
    void setSetTile(int32_t index) { mSetTile = index; }

    // What the next smudge dabs drag: the painted layer's own paint (`currentLayer`, the
    // layer source "Current Layer", the default), whose transparency moves with it, so a
    // hole dragged into paint thins it; otherwise ("All Layers") what the layers up to the
    // painted one show, laid over what lies there, so the smear lays the look it takes up
    // and never thins the paint it is laid on. Alike where what is taken is opaque. The
    // clone copies as the first way whatever its source.
    void setCurrentLayer(bool currentLayer) { mCurrentLayer = currentLayer; }

    // The variants of a dab's composite program, one bit each besides the defines every
    // variant has (the tool's destination define, the pixel selection, the skirt reads):
    // a stack read by each model UV's tile, the source sticker crossing a UV seam, the
    // destination sticker lying on more than one UV island or tile (its islands are then
    // drawn one by one, the dab's own last), a stroke of directions, and the smudge's
    // layer source "Current Layer".
    // The bits are the tool's (TransferPaintTool), whose pile holds the programs.
    enum CompositeVariant : uint32_t {
        kUDIMStack = TransferPaintTool::kUDIMStackBit,
        kSourceBorders = TransferPaintTool::mSrcBordersBit,
        kDestinationBorders = TransferPaintTool::mDestBordersBit,
        kNeedUVUp = TransferPaintTool::mNeedUVUpBit,
        kCurrentLayer = TransferPaintTool::kCurrentLayerBit,
        kDestinationMap = TransferPaintTool::kDestMapBit,
    };
    // The defines of a composite variant of the tool's, in the order the program is built
    // with.
    static std::vector<std::string> compositeDefines(Tool tool, uint32_t variant);
    // The defines of the tool's source sticker program (`directions`: a stroke of
    // directions): its own source define, and the smudge's checked map.
    static std::vector<std::string> sourceDefines(Tool tool, bool directions);
    // The define that picks the tool's source sticker program ("CLONE_STAMP", "SMUDGE")
    // and its composite ("CLONE_STAMP_DEST", "SMUDGE_DEST").
    static const char* getSrcGlobalDefine(Tool tool) { return tool == Tool::Smudge ? "SMUDGE" : "CLONE_STAMP"; }
    static const char* getDestGlobalDefine(Tool tool)
    {
        return tool == Tool::Smudge ? "SMUDGE_DEST" : "CLONE_STAMP_DEST";
    }
    // The smudge's source program writes a place on broken mesh UVs off the surface
    // ("SMUDGE_DEBUG"); the clone's adds nothing.
    static void setDebugGlobalDefine(Tool tool, std::vector<std::string>& defines)
    {
        if (tool == Tool::Smudge)
            defines.emplace_back("SMUDGE_DEBUG");
    }
    // The variant the last dab was composited with; kNoVariant before the first.
    static constexpr uint32_t kNoVariant = ~0u;
    uint32_t lastCompositeVariant() const { return mLastVariant; }
    // Whether a destination sticker lies on more than one UV island (clone and smudge
    // sticker buffers tell) or over a UV cell's edge.
    static bool crossesDestinationBorders(const StickerBuffer& destination);

    // Lays one clone dab into `target` (a render target of the tile (tileU, tileV)):
    // `source` and `destination` are the dab's stickers, `stack` the tile's texture of
    // what is copied (model UVs of another cell are read from it shifted by that cell),
    // `before` the target's state before the dab (another texture of the target's size).
    // Texels the destination sticker does not cover are not drawn. With `everyCell` (tile
    // (0, 0) of a project not on UDIM tiles) every UV cell the destination sticker
    // covers lands in the target and the stack is read at each model UV's place in its
    // cell, as the dab passes lay such a tile. `sourceFold` and `destinationFold`, when
    // given, are the stickers' fold fade-outs (one channel over the sticker square,
    // CloneStickerStroke::foldFadeMask): the dab's coverage is scaled by both at each
    // place, so it fades out where either sticker ends inside its square. False, drawing
    // nothing, when a sticker has no vertices, a texture is missing, or the device refuses
    // the map or a program (logged once).
    bool cloneDab(StickerBuffer& source, StickerBuffer& destination, const rux::Texture& stack,
                  const rux::Texture& before, rux::Texture& target, int tileU, int tileV, float hardness,
                  float opacity, bool everyCell = false, const rux::Texture* sourceFold = nullptr,
                  const rux::Texture* destinationFold = nullptr);

    // One smudge dab: the paint under the dab before it (`previous`, its sticker) is laid
    // at this dab's sticker (`current`) by the falloff and `strength`, taken from the
    // layer as it was before this dab (`before`, a copy of `target`), so paint is dragged
    // along the stroke. As cloneDab otherwise.
    bool smudgeDab(StickerBuffer& previous, StickerBuffer& current, const rux::Texture& before, rux::Texture& target,
                   int tileU, int tileV, float hardness, float strength, bool everyCell = false,
                   const rux::Texture* previousFold = nullptr, const rux::Texture* currentFold = nullptr)
    {
        return cloneDab(previous, current, before, before, target, tileU, tileV, hardness, strength, everyCell,
                        previousFold, currentFold);
    }

    // The destination sticker's size over the source sticker's in the next dabs (at most
    // 1; 1, the default, for stickers of one size): each place of the destination takes
    // the source at the same offset from the centre in world units. A value that is not
    // in (0, 1] leaves the setting.
    void setSourceScale(float scale);
    // The next clone dabs' source fall-off: for each of 32 directions round the source
    // sticker's centre (transferfalloff.h), how far the source reaches in the sticker's
    // square (0.5 its half width); places beyond it copy nothing. Null (the default): no
    // limit.
    void setSourceFallOff(const float* radii);

    // A sticker's fold fade-out as a texture, made on the device (CloneFoldMask, the
    // profile of CloneStickerStroke::foldFadeMask, a quarter of the source map's side);
    // null when it fades nowhere.
    SmartReference<TextureResource> foldFade(const std::vector<UVTri>& triangles);
    // The same of a sticker's border edges (CloneStickerStroke::foldFadeEdges).
    SmartReference<TextureResource> foldFadeOf(const std::vector<vec4>& edges);

    // A smudge dab's coverage added to `alpha` (a one-channel render target of the tile
    // (tileU, tileV), the stroke alpha): the brush's falloff over `destination`'s disc
    // times `flow` (kept within 0 to 1), blended as s + old (1 - s). Cells as cloneDab.
    // `regenerate`: the dab laid again as the stroke alpha is drawn anew (the smudge
    // tool's regenerate program; the same coverage). False, drawing nothing, when the
    // sticker has no vertices or the device refuses the program or the target (logged
    // once).
    bool strokeAlphaDab(StickerBuffer& destination, rux::Texture& alpha, int tileU, int tileV, float hardness,
                        float flow, bool everyCell = false, bool regenerate = false);

    // After a dab of a stroke: copies what the dab's sticker may have reached in `target`
    // (its mesh UVs in the tile (tileU, tileV), a texel more each side) into `before`, the
    // stroke's copy of the target, so the next dab mixes over this one instead of over
    // the state before the stroke (overlapping soft dabs would wipe each other's edges).
    // `before` is a render target of the target's size and format (the device copies only
    // into those). False when nothing of the sticker lies on the tile or the copy fails.
    bool keepDab(const StickerBuffer& destination, rux::Texture& target, rux::Texture& before, int tileU, int tileV,
                 bool everyCell = false);

    // The pixel selection the next dabs keep to (its first channel laid over the tile),
    // as dab strokes do; with `selectedElsewhere` and no texture the project selects
    // texels on other tiles only and the dabs take nothing. Null and false: everything.
    void setSelection(const rux::Texture* selection, bool selectedElsewhere)
    {
        mSelection = selection;
        mSelectedElsewhere = selectedElsewhere;
    }

    // The UV island the next smudge dabs write (their destination stickers' triangles of
    // other islands lay nothing, nor add to the stroke alpha); -1 (the default): every
    // island. Read from the smudge sticker buffers' island values.
    void setKeepIsland(int32_t island) { mKeepIsland = island < 0 ? -1 : island; }
    // s + old (1 - s): colour One, OneMinusSrcColor, add; alpha One, Zero; every channel.
    static rux::BlendStateDesc accumulateBlend();
    // The blend the smudge's stroke alpha accumulates with (the tool's; by default
    // accumulateBlend).
    void setAccumulateBlend(const rux::BlendStateDesc& blend)
    {
        mAccumulate.destroy();
        mAccumulate.create(blend);
    }

    // The G-buffers' skirt data the next smudge dabs read the stack's skirts through
    // (null: none; the caller keeps it while the dabs are laid).
    void setSkirtData(GBufferSkirtData* skirts) { mSkirts = skirts; }
    // The linked meshes' bindless G-buffer the next smudge dabs read the skirts through
    // instead (level 0, the same slots), as a project painting at full size keeps them;
    // null (the default): the skirt data. The caller keeps it while the dabs are laid.
    void setLinkedGBuffers(LinkedMeshes::BindlessGBuffer* table) { mLinkedGBuffers = table; }
    // The next smudge dabs' turn of their sticker's u axis in the sticker the paint is
    // taken from (radians; SmudgeStickerStroke::uAxisAngle): each place reads the taken
    // sticker turned by it. A value that is no number counts as 0.
    void setUAxisAngle(float angle) { mUAxisAngle = std::isfinite(angle) ? angle : 0.0f; }

    // With a set (a UDIM project's tile textures of what the stroke copies), the next
    // dabs read the stack from it by each model UV's tile, so a source on another tile
    // than the dab is read from its own; the `stack` texture given to cloneDab is then
    // not read. Null: the given texture.
    void setStackSet(const TextureResourceSet* set) { mStackSet = set; }

    // For channels that hold directions in the surface's tangent plane (Normal,
    // Anisotropic Dir.: red along u, green along v, or against v with `greenAgainstV`,
    // 0.5 for 0): the next dabs turn each copied direction by the turn between the source's
    // and the destination's UV axes on the surface, so a copy keeps pointing the way the
    // source pointed on the surface wherever the two UV layouts are turned or mirrored.
    // A clone's stickers carry the stroke's up at their corners: the copy keeps its angle
    // to that up from the source to the destination where the unwraps turn against it.
    // Off (the default) the values are copied as they are.
    void setRotateDirections(bool rotate, bool greenAgainstV = false)
    {
        mRotateDirections = rotate;
        mGreenAgainstV = greenAgainstV;
    }

    // The side of the source map made at the next dab (at least 8; the map is made anew
    // when it changes).
    // The map and the composite programs are the paint buffers and the pile of the
    // program's tool of this kind (paintTool), so the clone's dabs and the smudge's each
    // draw with their own, whichever stroke lays them.
    void setMapSide(uint32_t side);
    // On (the default): each dab first draws its destination sticker into the
    // destination paint buffers (paintDestSticker) and the composite takes the sticker
    // places from them. Off: the composite takes them from its own triangles.
    void setReadDestinationMap(bool read) { mReadDestinationMap = read; }
    const rux::Texture* sourceMap() const { return paintTool().mSrcUVTexture.get(); }
    TransferPaintTool& paintTool() const;
    // The source map's format: 16-bit normalised for a stroke of directions (its model
    // UVs kept as places within sourceUVBox), 32-bit float otherwise.
    static rux::PixelFormat sourceMapFormat(bool directions);
    // Where a 16-bit source map places `source`'s model UVs: its UV bounds with a margin of
    // a hundredth each side (min u, min v, size u, size v); 16 cells from 0 without bounds.
    static vec4 sourceUVBox(const StickerBuffer& source);

    // Draws `destination` into its tool's destination paint buffers (made at width x
    // height, the painted tile's size), texel for texel where a dab's composite lays it
    // into the tile at cell (tileU, tileV) (each cell it covers with `everyCell`). False
    // (logged once) when the sticker cannot be drawn or a buffer or the program cannot be
    // made.
    bool paintDestSticker(StickerBuffer& destination, uint32_t width, uint32_t height, int tileU, int tileV,
                         bool everyCell = false);

private:
    bool drawSource(StickerBuffer& source);
    bool makeDestinationBuffers(uint32_t width, uint32_t height);
    SmartReference<ShaderResource> destinationMapProgram(bool borders);
    // Binds how the bound program reads `sticker`'s vertices (a clone sticker buffer's
    // mesh UVs, packed or not; nothing for other buffers).
    static void bindVertexParams(const StickerBuffer& sticker);
    // How a sticker over several islands is drawn by a destination-borders program: all
    // at once; the others first, then the dab's own over them; or the dab's own first,
    // then the others where the bound depth test lets them (where it did not reach).
    enum class IslandOrder { Together, OwnLast, OwnFirstHeld };
    // Draws `sticker` with the bound program once per UV cell it lands in: each cell its
    // bounds cover with `everyCell` (a project of one texture set), else the tile's own.
    void drawInCells(StickerBuffer& sticker, int tileU, int tileV, bool everyCell,
                     IslandOrder order = IslandOrder::Together);
    // Whether a clone or smudge sticker lies on more than one island, with its own island
    // value (`own`, 0 for none).
    static bool spansIslands(const StickerBuffer& sticker, float& own);
    // Whether the tool's programs read this sticker's vertices (logged once when not).
    bool drawsFrom(const StickerBuffer& sticker);
    // The smudge programs' per-sticker parameters: how its mesh UVs decode.
    void bindSmudgeSticker(const StickerBuffer& sticker) const;
    // Copies the texels of `b` (min u, min v, max u, max v in the tile), a texel more each
    // side, from `target` into `before`.
    bool keepRect(const vec4& b, rux::Texture& target, rux::Texture& before);
    SmartReference<ShaderResource> sourceProgram();
    SmartReference<ShaderResource> compositeProgram(uint32_t variant);
    SmartReference<ShaderResource> sourceJacobianProgram();
    SmartReference<ShaderResource> sourceUpProgram();

    uint32_t mSide = kDefaultMapSide;
    float mSourceScale = 1.0f;
    // The square's corner lies 0.71 from its centre: 2 reaches past every place.
    static constexpr float kNoFallOff = 2.0f;
    float mSourceFallOff[32];
    // What draws the source buffers: d sticker place / d model UV at each texel (beside
    // the map), a clone stroke of directions' up at each texel (as a direction in the
    // sticker's square, which the composite turns the copy by), and the map by direction
    // rotation (1: the 16-bit map of places within the sticker's UV box).
    SmartReference<ShaderResource> mSourceJacobian;
    SmartReference<ShaderResource> mSourceUp;
    SmartReference<ShaderResource> mSource[2];
    // What draws the destination map, over one island and tile or over more (1).
    SmartReference<ShaderResource> mDestinationMap[2];
    uint32_t mLastVariant = kNoVariant;
    bool mCurrentLayer = true;
    Tool mTool = Tool::CloneStamp;
    int32_t mSetTile = -1;
    bool mRotateDirections = false;
    bool mReadDestinationMap = true;
    bool mGreenAgainstV = false;
    // As a dab is laid and as the alpha is regenerated (2), each over one island and tile
    // or over more (1).
    SmartReference<ShaderResource> mStrokeAlpha[4];
    // The depth a dab's own island holds its alpha texels by (the stroke alpha's size).
    std::unique_ptr<rux::RenderBuffer> mAlphaDepth;
    uint32_t mAlphaDepthSize[2] = {0, 0};
    rux::DepthStencilState mAlphaDepthState;
    CloneFoldMask mFoldMask;
    // What a dab without a fold fade-out reads: one texel of 1.
    SmartReference<TextureResource> mNoFold;
    // s + old (1 - s) for the stroke alpha.
    rux::BlendState mAccumulate;
    OverwriteStates mStates;
    const rux::Texture* mSelection = nullptr;
    const TextureResourceSet* mStackSet = nullptr;
    bool mSelectedElsewhere = false;
    int32_t mKeepIsland = -1;
    GBufferSkirtData* mSkirts = nullptr;
    LinkedMeshes::BindlessGBuffer* mLinkedGBuffers = nullptr;
    float mUAxisAngle = 0.0f;
    bool mReported = false;
};

}  // namespace qorv
