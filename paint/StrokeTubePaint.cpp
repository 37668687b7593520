#include "paint/StrokeTubePaint.h"

#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "paint/BrushStencilSettings.h"
#include "paint/PaintBatches.h"
#include "paint/StencilWidget.h"
#include "paint/StrokeTube.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"
#include "spline/SplineBase.h"
#include "spline/SplineFillGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace qorv {

namespace {

// The blocks a side of the grid a tube over the tile's surface is drawn in (the sparse
// quads' grid).
constexpr uint32_t kTubeSparseBlocks = 32;

// Every tube draw takes the next seed of one sequence for the whole program run, so two
// draws (two runs of a stroke, two channels) never dither alike.
uint32_t sTubeDitherState = 0;

// One step of a target of 8 bits a component, which the laid colour is dithered by;
// 0 for wider and integer targets, whose rounding is finer than the eye sees.
float tubeDitherStep(uint8_t format)
{
    switch (format) {
    case rux::PIXEL_FORMAT_R8:
    case rux::PIXEL_FORMAT_RG8:
    case rux::PIXEL_FORMAT_RGBA8:
    case rux::PIXEL_FORMAT_BGRA8:
        return 1.0f / 255.0f;
    default:
        return 0.0f;
    }
}

}  // namespace

namespace {

// An empty grid goes up as a header of zeros: no cells, so every texel walks every record.
bool uploadTubeLookup(rux::Buffer& lookup, const SplineRecordGrid& grid, size_t records, bool* packed)
{
    std::vector<uint32_t> words;
    const bool bytes = packTubeSegmentLookup(grid, records, words);
    if (packed)
        *packed = bytes;
    if (words.empty())
        words.assign(SplineRecordGrid::kHeaderWords, 0u);
    uploadSplineRecords(lookup, words.data(), words.size() * sizeof(uint32_t), sizeof(uint32_t), "Segment Lookup");
    return lookup.valid(false);
}

}  // namespace

bool packTubeSegmentLookup(const SplineRecordGrid& grid, size_t records, std::vector<uint32_t>& words)
{
    words = grid.words;
    const size_t header = SplineRecordGrid::kHeaderWords;
    if (grid.empty() || records >= kTubeLookupByteRecords || words.size() < header)
        return false;
    const size_t cells = size_t(grid.cells[0]) * grid.cells[1] * grid.cells[2];
    const size_t lists = header + 2 * cells;
    if (cells == 0 || words.size() < lists)
        return false;
    // Every entry must name a record and every list lie among the entries, or the words
    // stay as they are (the walk reads them unpacked).
    for (size_t i = lists; i < words.size(); ++i)
        if (words[i] >= records)
            return false;
    for (size_t c = 0; c < cells; ++c) {
        const uint64_t first = words[header + 2 * c], count = words[header + 2 * c + 1];
        if (count > 0 && (first < lists || first + count > words.size()))
            return false;
    }
    std::vector<uint32_t> packed(words.begin(), words.begin() + std::ptrdiff_t(lists));
    packed.resize(lists + (words.size() - lists + 3) / 4, 0u);
    for (size_t i = lists; i < words.size(); ++i) {
        const size_t byte = 4 * lists + (i - lists);
        packed[byte / 4] |= words[i] << (8 * (byte % 4));
    }
    for (size_t c = 0; c < cells; ++c) {
        uint32_t& first = packed[header + 2 * c];
        if (packed[header + 2 * c + 1] > 0)
            first = uint32_t(4 * lists + (first - lists));
    }
    words = std::move(packed);
    return true;
}

bool makeTubeSegmentLookup(const DiscretizedSpline::TileData& records, float halfWidth, float reach,
                           rux::Buffer& lookup, bool& packed)
{
    // The walk's first record is 0 and a texel's cell names record indices: the grid
    // lists them in the records' order, so a texel meets its records as a walk over all.
    return uploadTubeLookup(lookup,
                            buildSplineTubeGrid(records, 0, int32_t(records.segments.size()), halfWidth, reach, false),
                            records.segments.size(), &packed);
}

float tubeSegmentLookupReach(float worldPerUV, uint32_t texels)
{
    if (!std::isfinite(worldPerUV) || !(worldPerUV > 0.0f) || texels == 0)
        return 0.0f;
    return 4.0f * worldPerUV / float(texels);
}

StrokeTubePainter::StrokeTubePainter() = default;

StrokeTubePainter::~StrokeTubePainter() = default;

void StrokeTubePainter::beginStroke() { mCopies.clear(); }

const rux::Texture* StrokeTubePainter::copyOf(rux::Texture& target)
{
    std::unique_ptr<rux::Texture>& slot = mCopies[&target];
    if (slot && slot->valid(false))
        return slot.get();
    const rux::TextureDesc& given = target.getDesc();
    rux::TextureDesc desc;
    desc.width = given.width;
    desc.height = given.height;
    desc.format = given.format;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    auto copy = std::make_unique<rux::Texture>();
    rux::Output source;
    if (!copy->create(desc) || !source.create(&target, nullptr)) {
        mCopies.erase(&target);
        return nullptr;
    }
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&source);
    const bool copied = rux::Render::copyOutputToTexture(copy.get(), rux::Rect{0, 0, given.width, given.height}, 0, 0, 0);
    rux::Render::setOutput(previous);
    if (!copied) {
        mCopies.erase(&target);
        return nullptr;
    }
    slot = std::move(copy);
    return slot.get();
}

const rux::Buffer& StrokeTubePainter::noLookup()
{
    if (!mNoLookup.valid(false))
        uploadTubeLookup(mNoLookup, SplineRecordGrid(), 0, nullptr);
    return mNoLookup;
}

int StrokeTubePainter::programKey(const TubeProgramChoice& choice)
{
    // The overlap composite is not drawn over the tile's surface.
    return (choice.stencil ? (choice.perCopy ? 2 : 1) : 0) + (choice.overlap && !choice.sparse ? 4 : 0) +
           (choice.sparse ? 8 : 0) + (choice.contour ? 16 : 0) + (choice.alphaLookup ? 32 : 0) +
           (choice.projectedMask ? 64 : 0) + (choice.tileStrip ? 128 : 0) + (choice.uvProjection ? 256 : 0);
}

std::vector<std::string> StrokeTubePainter::programDefines(const TubeProgramChoice& choice)
{
    TubeDefineInputs in;
    in.stencil = choice.stencil;
    // One program for every copy count: the arrays hold the most, the count is a
    // parameter (a program per count would be one more set to build ahead of a stroke).
    in.symmetryCount = choice.perCopy ? kMaxTubeCopies : 1;
    in.contourAmplitude = choice.contour ? 1.0f : 0.0f;
    in.alphaTexture = choice.alphaLookup;
    in.options.projectedMaskOff = choice.projectedMask ? 0 : 1;
    in.method = choice.tileStrip ? TubeProjection::TileStrip : choice.uvProjection ? TubeProjection::UV : 0;
    in.options.overlapComposite = choice.overlap && !choice.sparse;
    std::vector<std::string> defines = tubeDefines(in);
    if (choice.sparse)
        defines.insert(defines.begin(), "SPARSE_QUADS");
    return defines;
}

std::vector<ShaderResourceDesc::Define> StrokeTubePainter::programDefineList(const TubeProgramChoice& choice,
                                                                            bool surfaceFill)
{
    std::vector<ShaderResourceDesc::Define> list;
    if (surfaceFill)
        list.emplace_back("SPLINE_TUBE");
    for (const std::string& define : programDefines(choice)) {
        const size_t equals = define.find('=');
        if (equals == std::string::npos)
            list.emplace_back(define.c_str());
        else
            list.emplace_back(define.substr(0, equals).c_str(), define.substr(equals + 1).c_str());
    }
    return list;
}

TubeProgramChoice StrokeTubePainter::choiceFor(const TubeFill& fill)
{
    const BrushStencilSettings* stencil = fill.stencil;
    TubeProgramChoice choice;
    choice.stencil = stencil && fill.hasStencilView && stencil->enabled && stencil->texture &&
                     stencil->texture->getTexture().valid(false);
    choice.perCopy = choice.stencil && fill.copyStencilViews.size() > 1;
    choice.contour = std::isfinite(fill.contourAmount) && fill.contourAmount != 0.0f;
    choice.alphaLookup = fill.mask && fill.mask->valid(false);
    choice.projectedMask = fill.maskOverTile;
    choice.tileStrip = fill.projection == TubeProjection::TileStrip;
    choice.uvProjection = fill.projection == TubeProjection::UV;
    choice.sparse = fill.surfacePositions && fill.surfacePositions->valid(false);
    choice.overlap = fill.overlap && !choice.sparse;
    return choice;
}

SmartReference<ShaderResource> StrokeTubePainter::program(const TubeProgramChoice& choice)
{
    // Held by the painter, which goes before the device does.
    SmartReference<ShaderResource>& slot = mPrograms[programKey(choice)];
    if (!slot) {
        ShaderResourceDesc desc;
        desc.defines = programDefineList(choice);
        slot = ShaderResource::create(choice.sparse ? "data/shader/paint/sparsequads.vert"
                                                    : "data/shader/paint/tubemesh.vert",
                                      "data/shader/paint/tubefill.frag", desc);
    }
    return slot;
}

void StrokeTubePainter::preload(const TubeProgramChoice& choice)
{
    const SmartReference<ShaderResource> built = program(choice);
    if (built)
        built->finalize();
    if (choice.overlap && !choice.sparse)
        cacheProgram();
}

bool StrokeTubePainter::hasProgram(const TubeProgramChoice& choice) const
{
    const auto found = mPrograms.find(programKey(choice));
    return found != mPrograms.end() && found->second && (!choice.overlap || choice.sparse || mCacheProgram);
}

bool StrokeTubePainter::cacheCells()
{
    if (mCacheCells.valid(false))
        return true;
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(DiscretizedSpline::kPipeOverlapCells);
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.renderTarget = true;
    return mCacheCells.create(desc);
}

ShaderResource* StrokeTubePainter::cacheProgram()
{
    if (!mCacheProgram)
        mCacheProgram = ShaderResource::create("data/shader/paint/tubemesh.vert",
                                               "data/shader/paint/tubeoverlapcache.frag", ShaderResourceDesc());
    if (!mCacheProgram || !mCacheProgram->finalize()) {
        if (!mReported)
            Log::error("Paint: the tube program data/shader/paint/tubeoverlapcache.frag is not usable");
        mReported = true;
        return nullptr;
    }
    return mCacheProgram.get();
}

void StrokeTubePainter::bindRecords(const DiscretizedSpline::TileData& records, float halfWidth,
                                    const rux::Buffer& lookup, bool lookupPacked,
                                    const SplineDeformationParams& deformation, int tileU, int tileV)
{
    // Records far off the tile's bounds need not be tested; damaged bounds test all.
    float lo[4], hi[4];
    for (int k = 0; k < 3; ++k) {
        const bool finite = std::isfinite(records.boundsMin[k]) && std::isfinite(records.boundsMax[k]);
        lo[k] = finite ? records.boundsMin[k] : -std::numeric_limits<float>::max();
        hi[k] = finite ? records.boundsMax[k] : std::numeric_limits<float>::max();
    }
    lo[3] = hi[3] = 0.0f;
    const int32_t range[2] = {0, int32_t(records.segments.size())};
    const int32_t coords[2] = {tileU, tileV};
    // The profile's tapers, on top of the dabs' own widths.
    std::array<float, SplineDeformationParams::kShaderValueCount> values{};
    deformation.applyToShader(values);
    float profile[16] = {};
    for (size_t k = 0; k < values.size(); ++k)
        profile[k] = std::isfinite(values[k]) ? values[k] : 0.0f;
    const matrix identity;
    const bool flipped = !rux::Render::getContext().textureOriginTopLeft;
    rux::Render::setParam1f(RUX_PARAM("uFlip"), flipped ? 1.0f : -1.0f);
    rux::Render::setParamBuf(RUX_PARAM("uSegmentBuffer"), &records.segmentBuffer);
    rux::Render::setParam1i(RUX_PARAM("uSegmentOffset"), range[0]);
    rux::Render::setParam1i(RUX_PARAM("uSegmentCount"), range[1]);
    rux::Render::setParam1i(RUX_PARAM("uSplineSpace"), 2);
    rux::Render::setParam1f(RUX_PARAM("uSplineHalfWidth"), std::isfinite(halfWidth) ? std::max(halfWidth, 0.0f) : 0.0f);
    rux::Render::setParam3f(RUX_PARAM("uSegmentBoundsMin"), lo);
    rux::Render::setParam3f(RUX_PARAM("uSegmentBoundsMax"), hi);
    rux::Render::setParam44f(RUX_PARAM("uSplineViewMatrix"), identity.m);
    rux::Render::setParam4f(RUX_PARAM("uSplineDeformation"), profile, 4);
    rux::Render::setParam2i(RUX_PARAM("uTileCoords"), coords);
    rux::Render::setParamBuf(RUX_PARAM("uSegmentLookup"), &lookup);
    rux::Render::setParam1i(RUX_PARAM("uSegmentLookupPacked"), lookupPacked ? 1 : 0);
}

void StrokeTubePainter::bindTubeConstants(bool paintingCanvas)
{
    rux::Render::setParam1f(RUX_PARAM("uTubeConstant"), kTubeConstant);
    rux::Render::setParam1i(RUX_PARAM("uPaintingCanvas"), paintingCanvas ? 1 : 0);
    // The whole tile, as a fill over the meshes draws it.
    const float wholeTile[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    rux::Render::setParam4f(RUX_PARAM("uFillParamA"), wholeTile);
    rux::Render::setParam4f(RUX_PARAM("uFillParamB"), wholeTile);
}

int StrokeTubePainter::drawMeshCells(const std::vector<PaintMeshDraw>& meshes, int tileU, int tileV, bool everyCell,
                                     bool meshCells, const std::function<void(int)>& beforeDraw)
{
    int draws = 0;
    for (const PaintMeshDraw& mesh : meshes) {
        if (!mesh.buffer || mesh.indexCount == 0 || !mesh.buffer->bindPulled())
            continue;
        const matrix normal = paintNormalMatrix(mesh.world);
        rux::Render::setParam44f(RUX_PARAM("uTubeModelMatrix"), mesh.world.m);
        rux::Render::setParam44f(RUX_PARAM("uTubeNormalMatrix"), normal.m);
        // The program reads the sub-mesh's indices from its first one; the draws start at 0.
        rux::Render::setParam1i(RUX_PARAM("uIndexOffset"), int32_t(mesh.firstIndex));
        // Tile (0, 0) of a stroke that is not on UDIM tiles takes every cell the mesh's UVs
        // cover, as the dab passes lay it.
        std::vector<std::pair<int, int>> cells;
        if (meshCells) {
            if (!std::isfinite(mesh.uvBounds.x) || !std::isfinite(mesh.uvBounds.y) ||
                std::fabs(mesh.uvBounds.x) > 1.0e6f || std::fabs(mesh.uvBounds.y) > 1.0e6f)
                continue;
            cells.emplace_back(int(std::floor(mesh.uvBounds.x)), int(std::floor(mesh.uvBounds.y)));
        } else if (everyCell) {
            cells = paintUVCells(mesh.uvBounds);
        } else {
            cells.emplace_back(tileU, tileV);
        }
        for (const auto& [u, v] : cells) {
            // The cell's coordinates taken to the tile's square: (1, 1, -2u, -2v).
            const float scaleBias[4] = {1.0f, 1.0f, -2.0f * float(u), -2.0f * float(v)};
            rux::Render::setParam4f(RUX_PARAM("uTileScaleBias"), scaleBias);
            beforeDraw(draws);
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(mesh.indexCount);
            ++draws;
        }
    }
    return draws;
}

bool StrokeTubePainter::fillOverlapCache(rux::Buffer& cache, const std::vector<PaintMeshDraw>& meshes,
                                         const DiscretizedSpline::TileData& records, float halfWidth,
                                         const rux::Buffer* lookup, bool lookupPacked, int tileU, int tileV,
                                         bool everyCell,
                                         bool meshCells, uint32_t targetWidth, uint32_t targetHeight)
{
    if (!cache.valid(false) || cache.getDesc().size < DiscretizedSpline::kPipeOverlapBytes ||
        !records.segmentBuffer.valid(false) || records.segments.empty() || !mStates.valid())
        return false;
    ShaderResource* const cachePass = cacheProgram();
    if (!cachePass)
        return false;
    const bool given = lookup && lookup->valid(false);
    const rux::Buffer* walked = given ? lookup : &noLookup();
    if (!walked->valid(false))
        return false;
    if (!cacheCells())
        return false;
    rux::OutputDesc cells;
    cells.attachments[0].texture = &mCacheCells;
    cells.loadStoreAttachments[0].buffer = &cache;
    rux::Output output;
    if (!output.create(cells))
        return false;
    const int32_t size[2] = {int32_t(targetWidth), int32_t(targetHeight)};
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    mStates.push();
    rux::Render::setShader(&cachePass->getShader());
    // Without the profile's tapers: the untapered tube holds the tapered one.
    bindRecords(records, halfWidth, *walked, given && lookupPacked, SplineDeformationParams(), tileU, tileV);
    rux::Render::setParam1i(RUX_PARAM("uOverlapCacheSize"), int32_t(DiscretizedSpline::kPipeOverlapCells));
    rux::Render::setParam2i(RUX_PARAM("uOutputSize"), size);
    const int draws = drawMeshCells(meshes, tileU, tileV, everyCell, meshCells, [](int) {});
    rux::Render::setShader(nullptr);
    OverwriteStates::pop();
    rux::Render::setOutput(previous);
    return draws > 0;
}

bool StrokeTubePainter::paintTube(rux::Texture& target, const rux::Texture* given,
                                  const std::vector<PaintMeshDraw>& meshes,
                                  const DiscretizedSpline::TileData& records, float halfWidth, const TubeFill& fill,
                                  int tileU, int tileV, bool everyCell, bool meshCells)
{
    mDraws = 0;
    if (!target.valid(false) || !records.segmentBuffer.valid(false) || records.segments.empty() ||
        !mStates.valid())
        return false;
    const BrushStencilSettings* stencil = fill.stencil;
    const TubeProgramChoice choice = choiceFor(fill);
    const bool stenciled = choice.stencil;
    // A blurred stencil's copy is made before the pass binds its target and program.
    if (stenciled)
        StencilWidget::preprocessStencil(*stencil);
    const bool perCopy = choice.perCopy;
    // The surface's own fill lays the tube where the fill gives one; else the tube's program.
    const bool surfaceFill = bool(fill.bindFill);
    const SmartReference<ShaderResource> tube = surfaceFill ? SmartReference<ShaderResource>() : program(choice);
    if (!surfaceFill && (!tube || !tube->finalize())) {
        if (!mReported)
            Log::error("Paint: the tube program data/shader/paint/tubefill.frag is not usable");
        mReported = true;
        return false;
    }
    // Taken before the pass binds its target (the empty lookup is uploaded on first use):
    // without a lookup of its own every texel walks every record.
    const bool lookupGiven = fill.segmentLookup && fill.segmentLookup->valid(false);
    const rux::Buffer* lookup = lookupGiven ? fill.segmentLookup : &noLookup();
    const bool lookupPacked = lookupGiven && fill.segmentLookupPacked;
    if (!lookup->valid(false))
        return false;
    // The overlap composite reads which records reach each cell: the tile's cache as the
    // caller filled it, else one the painter fills for this draw.
    const rux::Buffer* overlapCache = choice.overlap ? fill.overlapCache : nullptr;
    if (choice.overlap && !(overlapCache && overlapCache->valid(false))) {
        overlapCache = nullptr;
        if (makePipeOverlapCache(mOwnCache, true) &&
            fillOverlapCache(mOwnCache, meshes, records, halfWidth, lookup, lookupPacked, tileU, tileV, everyCell,
                             meshCells,
                             target.getDesc().width, target.getDesc().height))
            overlapCache = &mOwnCache;
    }
    if (choice.overlap && !overlapCache)
        return false;
    // The sparse draw's vertex stage reads a block mark it does not use (every block is
    // drawn): any texture of at least the grid's size stands in.
    if (choice.sparse && !cacheCells())
        return false;
    const rux::Texture* before = given ? given : copyOf(target);
    rux::Output output;
    if (!before || !output.create(&target, nullptr)) {
        if (!mReported)
            Log::error("Paint: the device refused the tube's copy of a %u x %u target", target.getDesc().width,
                       target.getDesc().height);
        mReported = true;
        return false;
    }
    const int32_t size[2] = {int32_t(target.getDesc().width), int32_t(target.getDesc().height)};
    const float colour[4] = {fill.colour.x, fill.colour.y, fill.colour.z, std::clamp(fill.opacity, 0.0f, 1.0f)};

    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    mStates.push();
    // The fill binds its own parameters first; the tube's go on after them.
    if (surfaceFill && !fill.bindFill(programDefineList(choice, true))) {
        rux::Render::setShader(nullptr);
        OverwriteStates::pop();
        rux::Render::setOutput(previous);
        if (!mReported)
            Log::error("Paint: the surface's fill did not bind to lay the tube");
        mReported = true;
        return false;
    }
    if (!surfaceFill)
        rux::Render::setShader(&tube->getShader());
    bindRecords(records, halfWidth, *lookup, lookupPacked, fill.deformation, tileU, tileV);
    if (fill.spline)
        fill.spline->applyShaderUniforms(UDIMTile{tileU, tileV});
    bindTubeConstants(fill.paintingCanvas);
    rux::Render::setParamTex(RUX_PARAM("tTargetCopy"), before);
    rux::Render::setParam2i(RUX_PARAM("uOutputSize"), size);
    rux::Render::setParam4f(RUX_PARAM("uTubeColor"), colour);
    rux::Render::setParam1f(RUX_PARAM("uTubeErase"), fill.erase ? 1.0f : 0.0f);
    // The noise reads the seed as a whole-texel offset into its hash: each half of the
    // draw's seed moves it by up to 4096 texels in x and in y, in [-4096, 4096) as the
    // layer passes' offsets lie.
    const uint32_t seed = nextTubeDitherSeed(sTubeDitherState);
    const float dither[2] = {float(int32_t((seed >> 16) & 0x1FFFu) - 4096), float(int32_t(seed & 0x1FFFu) - 4096)};
    rux::Render::setParam2f(RUX_PARAM("uLayerDitherSeed"), dither);
    rux::Render::setParam1f(RUX_PARAM("uTubeDitherStep"), tubeDitherStep(target.getDesc().format));
    rux::Render::setParam1f(RUX_PARAM("uTubeDitherSRGB"), target.getDesc().sRGB ? 1.0f : 0.0f);
    // 0: nothing is selected anywhere, so everything is; 1: the selection texture; 2: the
    // selection lies on other tiles. Without a texture of its own the slot holds the copy,
    // which is never read.
    const bool selectionOnTile = fill.selection && fill.selection->valid(false);
    rux::Render::setParam1i(RUX_PARAM("uTubeSelectionMode"), selectionOnTile ? 1 : fill.selectedElsewhere ? 2 : 0);
    rux::Render::setParamTex(RUX_PARAM("uSelectionMask"), selectionOnTile ? fill.selection : before);
    // Without content the slot holds the copy, which is never read then.
    const bool content = fill.laysContent();
    rux::Render::setParam1i(RUX_PARAM("uTubeContentMode"), !content ? 0 : fill.contentAlong ? 2 : 1);
    if (!surfaceFill)
        rux::Render::setParamTex(RUX_PARAM("uSplineTexture"), fill.content && fill.content->valid(false) ? fill.content
                                                                                                     : before);
    const bool aspectUsable = std::isfinite(fill.contentAspect) && fill.contentAspect > 0.0f;
    rux::Render::setParam1f(RUX_PARAM("uTubeContentAspect"),
                            aspectUsable ? std::clamp(fill.contentAspect, 0.01f, 100.0f) : 1.0f);
    // Slots of what a fill does not use hold the records and the copy, never read then.
    if (choice.tileStrip) {
        rux::Render::setParam1f(RUX_PARAM("uTileStripParam"), 0.0f);
        // Without a sequence (no content along the tube) each tube width is one square.
        const bool strip = content && fill.contentAlong && fill.tileSequence && fill.tileSequence->valid(false) &&
                           fill.tileSequenceWords > 0;
        rux::Render::setParamBuf(RUX_PARAM("uTileStripBuffer"), strip ? fill.tileSequence : &records.segmentBuffer);
        rux::Render::setParam1i(RUX_PARAM("uTubeTileSequenceWords"), strip ? int32_t(fill.tileSequenceWords) : 0);
        // The sheet's columns (its features and the three fixed tiles) and rows (variations).
        rux::Render::setParam1i(RUX_PARAM("uTileStripFeatures"), std::clamp(fill.tileStripColumns, 1, 256));
        rux::Render::setParam1i(RUX_PARAM("uTileStripVariations"), std::clamp(fill.tileStripRows, 1, 256));
    }
    if (choice.contour) {
        const bool shaped = fill.contour && fill.contour->valid(false);
        rux::Render::setParam1f(RUX_PARAM("uContourAmplitude"), shaped ? fill.contourAmount : 0.0f);
        rux::Render::setParamTex(RUX_PARAM("uContourTexture"), shaped ? fill.contour : before);
    }
    if (choice.alphaLookup) {
        rux::Render::setParamTex(RUX_PARAM("uAlphaLookup"), fill.mask);
        if (fill.maskOverTile)
            rux::Render::setParamTex(RUX_PARAM("uAlphaLookupMask"), fill.mask);
        rux::Render::setParam1i(RUX_PARAM("uProjectedMaskOff"), fill.maskOverTile ? 0 : 1);
        rux::Render::setParam44f(RUX_PARAM("uMaskTransform"), fill.maskTransform.m);
        const float widths = std::isfinite(fill.maskRepeat) && fill.maskRepeat > 0.0f ? fill.maskRepeat : 1.0f;
        const float repeat = widths * 2.0f * halfWidth;
        rux::Render::setParam1f(RUX_PARAM("uTubeMaskRepeat"), std::isfinite(repeat) && repeat > 0.0f ? repeat : 0.0f);
    }
    if (overlapCache) {
        rux::Render::setParamBuf(RUX_PARAM("uOverlapCache"), overlapCache);
        rux::Render::setParam1i(RUX_PARAM("uOverlapCacheSize"), int32_t(DiscretizedSpline::kPipeOverlapCells));
    }
    rux::Render::setParam1i(RUX_PARAM("uTubeTwoChannels"),
                            rux::TextureDesc::pixelFormatIsDualChannel(target.getDesc().format) ? 1 : 0);
    if (stenciled) {
        StencilWidget::bindStencil(*stencil, stencilViewAspect(fill.stencilView), &stencil->texture->getTexture());
        if (perCopy) {
            // Copy c's records are its shape's range among the tile's records, each copy's
            // following the one before: per copy the running total through its own. A
            // range out of that order (never built so) is left out, its copy laying nothing.
            const int copies = std::min(int(fill.copyStencilViews.size()), kMaxTubeCopies);
            std::vector<float> views(size_t(copies) * 16);
            std::vector<int32_t> totals(size_t(copies), 0);
            int32_t running = 0;
            for (int c = 0; c < copies; ++c) {
                std::copy(fill.copyStencilViews[size_t(c)].m, fill.copyStencilViews[size_t(c)].m + 16,
                          views.begin() + std::ptrdiff_t(c) * 16);
                const auto found = records.ranges.find(c);
                if (found != records.ranges.end() && found->second.first == running && found->second.count > 0 &&
                    size_t(found->second.first) + size_t(found->second.count) <= records.segments.size())
                    running += found->second.count;
                totals[size_t(c)] = running;
            }
            rux::Render::setParam44f(RUX_PARAM("uStencilViewProjection"), views.data(), uint32_t(copies));
            rux::Render::setParam1i(RUX_PARAM("uSymmetrySegmentCounts"), totals.data(), uint32_t(copies));
            rux::Render::setParam1i(RUX_PARAM("uSymmetryCopies"), copies);
        } else {
            rux::Render::setParam44f(RUX_PARAM("uStencilViewProjection"), fill.stencilView.m, 1);
        }
    }
    if (choice.sparse) {
        rux::Render::setParamTex(RUX_PARAM("tGBufferPosition"), fill.surfacePositions);
        rux::Render::setParamTex(RUX_PARAM("uSparseness"), &mCacheCells);
        rux::Render::setParam1i(RUX_PARAM("uSparseMode"), 1);
        rux::Render::setParam1i(RUX_PARAM("uSparseRef"), 0);
        rux::Render::setParam2i(RUX_PARAM("uSparseTileSize"), size);
        rux::Render::setParam1i(RUX_PARAM("uTubeKeepUncovered"), 0);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(kTubeSparseBlocks * kTubeSparseBlocks * 6);
        mDraws = 1;
    } else {
        // Every draw after the first writes only what it covers: another cell, or another
        // mesh, drawn over the same texels must not lay the state before the stroke over
        // what an earlier draw laid.
        mDraws = drawMeshCells(meshes, tileU, tileV, everyCell, meshCells, [](int drawn) {
            rux::Render::setParam1i(RUX_PARAM("uTubeKeepUncovered"), drawn > 0 ? 1 : 0);
        });
    }
    if (surfaceFill && fill.unbindFill)
        fill.unbindFill();
    mLastChoice = choice;
    mLastBySurfaceFill = surfaceFill;
    rux::Render::setShader(nullptr);
    OverwriteStates::pop();
    rux::Render::setOutput(previous);
    return mDraws > 0;
}

}  // namespace qorv
