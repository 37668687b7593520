#pragma once

// The fill draw of a Tube stroke: the stroke's segment records for one tile (laid out by
// StrokeTube.h and DiscretizedSpline::buildSegmentLookup) composited straight into a
// channel target. There is no stroke buffer: the whole committed stroke is drawn again
// as one tube on every run, over a copy of the target taken when the stroke began on
// the tile, so each run replaces what the previous run laid.
//
// Main thread only (device work).

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "paint/OverwriteStates.h"
#include "paint/StrokeMeshPaint.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineFillGrid.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class ShaderResource;
class SplineBase;
struct BrushStencilSettings;

struct TubeFill {
    vec4 colour{1.0f, 1.0f, 1.0f, 1.0f};  // straight colour
    float opacity = 1.0f;
    bool erase = false;
    // The brush stencil, laid over the view the stroke was painted from (stencilView:
    // world to that view's clip space); left out without a view or an image the device
    // holds.
    const BrushStencilSettings* stencil = nullptr;
    bool hasStencilView = false;
    matrix stencilView;
    // Per symmetric copy (more than one, at most kMaxTubeCopies), the view that copy
    // reads the stencil through (symmetryStencilView): each copy's records (the tile's
    // range for shape index c) are held back by the stencil as it lies over the brush.
    // Empty: every copy reads it through stencilView.
    std::vector<matrix> copyStencilViews;
    // The project's pixel selection the tube is held to on this tile (first channel,
    // laid over the tile's texels), as dab strokes are. With `selectedElsewhere` the
    // project selects texels on other tiles only, so nothing of this one is painted.
    const rux::Texture* selection = nullptr;
    bool selectedElsewhere = false;
    // The surface's content of the channel, laid in place of `colour`'s red, green and
    // blue (its alpha scales the coverage; `opacity` still applies): over the tile as the
    // target lies (of the target's size), or with `contentAlong` its u running along the
    // tube, one square per tube width from the stroke's start, and its v across the tube.
    // Null: the colour.
    const rux::Texture* content = nullptr;
    bool contentAlong = false;
    // Along the tube (without a tile strip): how many tube widths one repeat of the
    // content runs, its texture's width over its height, so a texture keeps its
    // proportions (1: a square per width).
    float contentAspect = 1.0f;
    // Content along the tube from a sheet of `tileStripColumns` x `tileStripRows` cells
    // (a Tile Strip surface): each tile of the strip shows the cell its code names, the
    // codes being the spline's tile sequence words (per shape an offset and a count, then
    // the codes). Null: one square per tube width.
    const rux::Buffer* tileSequence = nullptr;
    uint32_t tileSequenceWords = 0;
    int tileStripColumns = 1;
    int tileStripRows = 1;
    // The surface's projection (TubeProjection; 0: none, a plain colour): a Tile Strip
    // reads the tile sequence, a UV surface lays its content over the tile.
    int32_t projection = 0;
    // The stroke profile: `contour`'s height (red over its columns across the tube) lifts
    // or lowers the laid value by (height - 0.5) x contourAmount. contourAmount is the
    // stroke's (other than 0: the program takes the profile); a null `contour` (a
    // channel the profile does not shape) lays flat.
    const rux::Texture* contour = nullptr;
    float contourAmount = 0.0f;
    // The alpha mask (red times alpha, repeated, through maskTransform) cuts what is laid:
    // along the tube, one repeat over maskRepeat tube widths of its length (0 or less:
    // one) and its width across, or with maskOverTile over the tile's UV square. Null: no
    // mask.
    const rux::Texture* mask = nullptr;
    bool maskOverTile = false;
    matrix maskTransform;
    float maskRepeat = 0.0f;
    // The stroke profile: its tapers narrow the tube toward its ends (the engine gives
    // the layout's).
    SplineDeformationParams deformation;
    // Where the stroke crosses itself its later stretch lies over the earlier one (else
    // the stretch nearer its centre line takes each texel).
    bool overlap = false;
    // A surface fitted to the brush: the tile's surface (world position per texel, w 1
    // where a mesh covers it; GBuffer::getPositionTexture). Given, the tube is drawn as
    // one quad per block over the whole target, each texel at its surface's position,
    // instead of the meshes; such a surface never lies along the spline, so the overlap
    // is not read then. Null: the meshes are drawn.
    const rux::Texture* surfacePositions = nullptr;
    // With the overlap: the tile's pipe overlap cache (DiscretizedSpline::
    // getPipeOverlapCache), filled for these records and meshes by fillOverlapCache and
    // shared by every channel of the tile. Null: the painter fills one of its own.
    const rux::Buffer* overlapCache = nullptr;
    // The tile's segment lookup (makeTubeSegmentLookup): each texel walks only the records
    // its cell lists; with segmentLookupPacked its lists hold a byte a record index. Null:
    // every texel walks every record (the same pixels, slower).
    const rux::Buffer* segmentLookup = nullptr;
    bool segmentLookupPacked = false;
    // The surface's own fill program of the channel, laying the tube with the surface read
    // where the tube places it (over the tile, or along the tube as `contentAlong` says)
    // instead of `content`: bindFill binds it (MaterialSurface::fillBind) compiled with the
    // defines it is handed, the tube's after "SPLINE_TUBE", and is false when it did not
    // bind; unbindFill lets it go after the draw. Empty: the tube's own program.
    std::function<bool(const std::vector<ShaderResourceDesc::Define>&)> bindFill;
    std::function<void()> unbindFill;
    // The spline the tube's shapes were added to: its own parameters for the tile go on
    // after the records' (SplineBase::applyShaderUniforms). Null: none.
    const SplineBase* spline = nullptr;
    // The stroke is painted on the 2D canvas rather than in the viewport.
    bool paintingCanvas = false;
    // Whether the tube lays the surface's content rather than the colour.
    bool laysContent() const { return bindFill || (content && content->valid(false)); }
};

// The segment lookup of a tile's tube records on the device ("Segment Lookup"): the
// records binned by cell over the stroke's world space, each listed in the cells its
// stroke comes within `reach` of (a few texels' world footprint: a texel whose footprint
// reaches farther walks every record). Without records, reach or cells (too many entries)
// the lookup holds no cells and every texel walks every record. With fewer than
// kTubeLookupByteRecords records its lists hold a byte a record (`packed` says so: the
// draws take it as TubeFill::segmentLookupPacked). False when the device refused the
// buffer (`lookup` released).
bool makeTubeSegmentLookup(const DiscretizedSpline::TileData& records, float halfWidth, float reach,
                           rux::Buffer& lookup, bool& packed);

// A tile of fewer records than this has its lookup's lists packed, one byte a record index.
constexpr size_t kTubeLookupByteRecords = 255;
// The words of `grid` (of a tile of `records` records) as the device reads them: with
// fewer than kTubeLookupByteRecords records (and any cells) the lists packed four record
// indices to a word, low byte first, each cell's first entry a byte index into the
// words; else the grid's own words. True when packed.
bool packTubeSegmentLookup(const SplineRecordGrid& grid, size_t records, std::vector<uint32_t>& words);

// The lookup's reach for a tile of `texels` a side whose meshes span `worldPerUV` world
// units a UV unit: four texels' footprint, as the layer's UV density gives it.
float tubeSegmentLookupReach(float worldPerUV, uint32_t texels);

// The most symmetric copies one tube program reads the stencil for, each through its
// own view (the symmetry settings allow 16).
constexpr int kMaxTubeCopies = 16;

// What a stroke's draws will need of the tube's programs: all taken as the stroke begins,
// so a stroke never builds a program its warm-up did not.
struct TubeProgramChoice {
    bool stencil = false;        // the brush stencil is laid
    bool perCopy = false;        // each symmetric copy reads the stencil through its own view
    bool contour = false;        // the stroke profile's amplitude is not 0
    bool alphaLookup = false;    // an alpha mask is set
    bool projectedMask = false;  // the mask lies over the tile (not along the tube)
    bool tileStrip = false;      // the surface is a Tile Strip
    bool uvProjection = false;   // the surface lies in its UV layout
    bool overlap = false;        // the overlap composite (and the cache pass it reads)
    bool sparse = false;         // drawn over the tile's surface, block by block (a surface fitted to the brush)
};

class StrokeTubePainter {
public:
    StrokeTubePainter();
    ~StrokeTubePainter();

    // Forgets the copy of the target's state before the stroke: the next paintTube takes
    // a new one (call at each stroke's start).
    void beginStroke();

    // Builds the programs the choice draws with (the shader warm-up's preload); draws
    // nothing.
    void preload(const TubeProgramChoice& choice = TubeProgramChoice());
    // The program of the choice was built (by a preload or a draw).
    bool hasProgram(const TubeProgramChoice& choice = TubeProgramChoice()) const;
    // The defines the choice's fill program is compiled with, in the order they are set.
    static std::vector<std::string> programDefines(const TubeProgramChoice& choice);
    // The same as a program's defines; with `surfaceFill`, for the surface's own fill
    // program laying the tube (TubeFill::bindFill): "SPLINE_TUBE" first.
    static std::vector<ShaderResourceDesc::Define> programDefineList(const TubeProgramChoice& choice,
                                                                     bool surfaceFill = false);
    // What `fill` asks of the programs.
    static TubeProgramChoice choiceFor(const TubeFill& fill);

    // Draws `meshes` in the UV cell (tileU, tileV) into `target` (a render target of the
    // tile's size), each texel the tube's coverage of `records` laid over `before` (the
    // target's state before the stroke; null: a copy the painter takes at the stroke's
    // first draw into the target). False, drawing nothing, when the records are not on
    // the device, the target or its copy cannot be made, or the program is not usable
    // (logged once). With `everyCell` (tile (0, 0) of a stroke not on UDIM tiles) every UV
    // cell a mesh covers is drawn into the target, as the dab passes do; with `meshCells`
    // (a tile of one material's texture set) each mesh in the cell its UVs start in.
    bool paintTube(rux::Texture& target, const rux::Texture* before, const std::vector<PaintMeshDraw>& meshes,
                   const DiscretizedSpline::TileData& records, float halfWidth, const TubeFill& fill, int tileU,
                   int tileV, bool everyCell = false, bool meshCells = false);
    int lastDraws() const { return mDraws; }
    // What the last paintTube drew with: the options of its program, and whether the
    // surface's own fill program laid it (TubeFill::bindFill) rather than the tube's.
    const TubeProgramChoice& lastChoice() const { return mLastChoice; }
    bool lastDrawnBySurfaceFill() const { return mLastBySurfaceFill; }
    // How many fill programs the painter has asked for so far.
    size_t programCount() const { return mPrograms.size(); }

    // Fills `cache` (an emptied pipe overlap cache) with the records that reach each of
    // its cells over `meshes` drawn as paintTube draws them into a target of
    // `targetWidth` x `targetHeight` (the composite's texels: the reach covers each).
    // False when nothing could be drawn (the cache then holds no record and must not be
    // used).
    bool fillOverlapCache(rux::Buffer& cache, const std::vector<PaintMeshDraw>& meshes,
                          const DiscretizedSpline::TileData& records, float halfWidth, const rux::Buffer* lookup,
                          bool lookupPacked, int tileU, int tileV, bool everyCell, bool meshCells, uint32_t targetWidth,
                          uint32_t targetHeight);

    // The constant a tube's draw is handed, as the spline layer's vector pass is
    // (uTubeConstant); part of what a spline layer's render hash covers.
    static constexpr float kTubeConstant = 0.75f;

private:
    // Binds the tube draw's fixed parameters: the constant, where the stroke is painted
    // and the fill's part of the tile.
    static void bindTubeConstants(bool paintingCanvas);
    // Binds what the tube's programs share of `records` (the record buffer, its range and
    // bounds, the half width, the lookup and its packing, the tapers, the tile) on the
    // bound shader.
    void bindRecords(const DiscretizedSpline::TileData& records, float halfWidth, const rux::Buffer& lookup,
                     bool lookupPacked, const SplineDeformationParams& deformation, int tileU, int tileV);
    // Draws each mesh into each UV cell it is laid in (see paintTube); `beforeDraw` runs
    // before every draw with the number of draws so far. The number of draws.
    int drawMeshCells(const std::vector<PaintMeshDraw>& meshes, int tileU, int tileV, bool everyCell,
                      bool meshCells, const std::function<void(int)>& beforeDraw);

    // The target's state before the stroke, copied at the stroke's first draw into it.
    const rux::Texture* copyOf(rux::Texture& target);

    SmartReference<ShaderResource> program(const TubeProgramChoice& choice);
    static int programKey(const TubeProgramChoice& choice);
    // The cache pass's program, built on first use; null when it cannot be built (logged
    // once).
    ShaderResource* cacheProgram();
    // Makes the cache's cells target when missing; false when the device refuses it.
    bool cacheCells();

    // A lookup of no cells: bound when a fill has none, so every texel walks every record.
    const rux::Buffer& noLookup();

    std::map<const rux::Texture*, std::unique_ptr<rux::Texture>> mCopies;
    rux::Buffer mNoLookup;
    // By stencil (none, one view, a view per copy), overlap composite and geometry.
    std::map<int, SmartReference<ShaderResource>> mPrograms;
    SmartReference<ShaderResource> mCacheProgram;
    // The cache's cells as a target (its colour is never read), and the painter's own
    // cache for a fill handed none.
    rux::Texture mCacheCells;
    rux::Buffer mOwnCache;
    OverwriteStates mStates;
    int mDraws = 0;
    TubeProgramChoice mLastChoice;
    bool mLastBySurfaceFill = false;
    bool mReported = false;
};

}  // namespace qorv
