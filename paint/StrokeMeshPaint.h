#pragma once

// Lays dabs into a tile's device stroke buffer by drawing the paintable sub-meshes flat
// in UV space: each fragment tests its world position (its UV for canvas strokes)
// against up to 13 dabs a draw, so a dab paints wherever the brush touches the surface,
// on every UV island it reaches, and nowhere the meshes have no UVs.
//
// Main thread only (device work).

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "paint/GPUSplot.h"
#include "paint/PaintShaderPermutation.h"
#include "rux/src/Rect.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qorv {

class Profiler;

class Brush;
struct BrushStencilSettings;
class Mesh;
class MeshBuffer;
class StickerBuffer;
class StickerSolver;
class StrokeBufferGpu;
class SubMeshSceneObject;

// One sub-mesh to draw: its parent's mesh buffer and index range, its world transform
// and its UV bounds (min u, min v, max u, max v).
struct PaintMeshDraw {
    const SubMeshSceneObject* subMesh = nullptr;
    // Its CPU copy, to find the triangles a dab reaches (a draw without it is scissored
    // to nothing smaller than the tile).
    const Mesh* mesh = nullptr;
    MeshBuffer* buffer = nullptr;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    matrix world;
    vec4 uvBounds{0, 0, 1, 1};
};

// The transpose of the inverse of an affine transform: what turns its normals (identity
// when it cannot be inverted).
matrix paintNormalMatrix(const matrix& world);

struct PaintPortion {
    size_t first = 0;
    size_t last = size_t(-1);  // past the end: to the end
    // The tile's cell (u, v): the only cell drawn when painting on tiles, else every
    // cell a sub-mesh's UVs cover lands in the one buffer.
    int tileU = 0;
    int tileV = 0;
    bool onTiles = false;
    // The tile holds one material's texture set (its own UV layout): each sub-mesh draws
    // in the cell its UVs start in, whatever the tile.
    bool meshCells = false;
    bool preview = false;
    // One dab a draw (per-dab mode, the compensation prepass).
    bool oneDabPerDraw = false;
    // The dabs' screenViewProjection is the view they were painted from, so the brush
    // stencil can be laid over it; without one the stencil is left out.
    bool stencilView = false;
    // The stroke is painted in the 2D canvas: that view shows the tile's UV (its cell
    // placed by tileU, tileV), so the stencil is read at each texel's UV, not at its
    // surface point.
    bool paintingCanvas = false;
    // The reference value the pass marks the blocks it touches with (1..254).
    uint8_t sparseRef = 1;
    // The engine's profiler: sticker dabs are measured in its group "Stickers". Null: not
    // measured.
    Profiler* profiler = nullptr;
    // A surface laid by the brush: each dab lays this content's square over its tip
    // square into the target's placed colour (StrokeBufferGpu::enablePlacedContent, made
    // here when missing), its alpha scaling the coverage. Only with the per-dab output a
    // surface placed by the brush gives the program; null: coverage alone.
    const rux::Texture* placedContent = nullptr;
    // The content is a grey with its alpha (value, alpha).
    bool placedContentGrey = false;
    // Frames side by side in the content (a sprite sheet): each dab takes the one of its
    // tip frame number.
    int placedContentFrames = 1;
    // Repeats of the content (its frame) across a dab's square, u and v.
    vec2 placedContentScale{1.0f, 1.0f};
    // The stroke's seed every warped dab's noise also takes (its random base mod 1000).
    uint32_t noiseSeed = 0;
    // The tile drawn at 1 / divisor of its size, into the target's corner at the origin
    // (a quick, coarse pass); the blocks it marks stay those of the full-size tile. 1:
    // full size.
    int resolutionDivisor = 1;
};

// The aspect ratio (width / height) of the view a screen view-projection maps to: how
// much longer its clip y axis is than its clip x axis (1 when that cannot be told).
float stencilViewAspect(const matrix& viewProjection);

// The uniforms every bound paint program reads: the target's row order, whether the
// dabs lie in UV (the canvas), the stroke's noise seed (PaintPortion::noiseSeed) and the
// aspect (width / height) of the width x height stroke buffer.
void applyCommonPaintUniforms(bool canvas, uint32_t noiseSeed, int width, int height);
// The batch's per-dab arrays of dabs[0..count): the dab matrices (alone, and followed by
// the tip's), the reference normals, flow, opacity, hardness and tightness.
void setSplotArrays(const GPUSplot* dabs, size_t count);
// The tip frames of dabs[0..count): each dab's, and the first's alone.
void setSplotFrames(const GPUSplot* dabs, size_t count);
// The per-dab tip warp, noise seeds and stroke directions of dabs[0..count), and whether
// the target sums what the batches lay (StrokeBufferGpu::coverageSummed).
void setSplotWarpAndDirections(const GPUSplot* dabs, size_t count, bool summed);
// Whether the programs of `situation` lay the stroke's direction beside the coverage.
bool paintWritesDirection(const PaintShaderSituation& situation);
// The brush tip: `tip` with `brush`'s frames and contrast (a square tip has neither).
void bindPaintBrushTip(const rux::Texture& tip, const Brush& brush, bool squareTip);
// The brush stencil laid over the screen views of the first `views` of `dabs`; in the
// canvas (`canvasCell` set) each view takes the cell's UV to the view of the whole UV.
void setupStencil(const BrushStencilSettings& stencil, const GPUSplot* dabs, size_t views,
                  const vec2* canvasCell = nullptr);

class StrokeMeshPainter {
public:
    StrokeMeshPainter();
    ~StrokeMeshPainter();

    // Draws dabs portion.first..portion.last of `dabs` on `meshes` into `target`. False
    // when there is nothing to draw into or the program is not usable (logged once).
    bool paintStrokePortion(StrokeBufferGpu& target, const std::vector<PaintMeshDraw>& meshes,
                            const std::vector<GPUSplot>& dabs, const Brush& brush, const PaintPortion& portion,
                            const PaintShaderSituation& situation);
    // Draw calls and program binds of the last portion (what the batching decided).
    int lastDraws() const { return mDraws; }
    int lastBinds() const { return mBinds; }
    // The texels (rows as the texture keeps them) the last portion may have changed:
    // each draw is scissored to the UVs of the triangles its dabs reach (in the reduced
    // view's texels under a resolution divisor). Width 0: none.
    const rux::Rect& lastFootprint() const { return mFootprint; }
    // Stickers solved so far (the rest came from the cache).
    int stickerSolves() const { return mStickerSolves; }

private:
    // Sticker brushes: each dab a sticker solved over the meshes round its contact, the tip
    // laid in the sticker's square (StrokeStickerPaint.cpp).
    bool paintSticker(StrokeBufferGpu& target, const std::vector<PaintMeshDraw>& meshes,
                      const std::vector<GPUSplot>& dabs, const Brush& brush, const PaintPortion& portion,
                      const PaintShaderSituation& situation);
    // The sticker program of `brush` (one dab a draw, no falloff), built, with its
    // permutation's `flags`; its stencil's blurred copy made. Null (logged once) when it
    // is not usable. Asked before the pass binds its target.
    SmartReference<ShaderResource> stickerProgram(const Brush& brush, const PaintPortion& portion,
                                                  const PaintShaderSituation& situation, uint32_t& flags);
    // Binds it for `target` with the tip, the portion's noise seed and the stencil over
    // `firstDab`'s view.
    void setupPaintSticker(ShaderResource& program, const Brush& brush, uint32_t flags, const GPUSplot& firstDab,
                           const PaintPortion& portion, const StrokeBufferGpu& target);
    // Draws one dab's solved sticker in each UV cell the portion paints; returns the
    // texels it may have touched (width 0: none).
    rux::Rect drawSticker(StickerBuffer& buffer, const GPUSplot& dab, uint32_t flags, const PaintPortion& portion,
                          const StrokeBufferGpu& target);

    SmartReference<StickerSolver> mStickerSolver;
    // Solved stickers by dab (frame, size, hit) and meshes: a stroke walked again lays the
    // same dabs, which keep their stickers. A null buffer: the dab has none. Bounded.
    std::unordered_map<uint64_t, SmartReference<StickerBuffer>> mStickers;
    int mStickerSolves = 0;
    rux::BlendState mBlend;
    // The placed colour: each batch's premultiplied colour over what earlier ones laid.
    rux::BlendState mOver;
    // mBlend when the pass also lays the stroke's direction (paintWritesDirection).
    rux::BlendState mDirectionBlend;
    // The blend state of a pass into `target`; a pass that lays the direction marks the
    // target's coverage as summed (StrokeBufferGpu::coverageSummed).
    rux::BlendState* directionBlend(StrokeBufferGpu& target, const PaintShaderSituation& situation);
    // One white texel: the placed content of a portion that places none, and the square
    // tip of a brush without a tip image of its own that places one.
    const rux::Texture& white();
    rux::Texture mWhite;
    rux::RasterState mNoCull;
    rux::RasterState mNoCullScissor;
    rux::Rect mFootprint;
    int mDraws = 0;
    int mBinds = 0;
    bool mReported = false;
};

}  // namespace qorv
