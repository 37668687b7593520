#include "paint/LayerPainter.h"

#include "core/Log.h"
#include "image/texture/LayerPaintSupport.h"

#include "paint/StrokePaint.h"
#include "paint/StrokeSymmetry.h"
#include "paint/ToolPalette.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/Projector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace qorv {

namespace {

// A drag closer than this (UV) to the last queued input adds nothing.
constexpr float kLayerPainterMinimumMove = 0.00001f;
// Dabs one input run hands over one by one in per-dab mode; a fast drag's rest follows
// on the next ticks, so one event never holds the tick for hundreds of hand-overs.
constexpr size_t kLayerPainterPerDabRun = 32;
// The largest tile side a stroke buffer is made for.
constexpr int kLayerPainterMaxTile = 16384;

// A surface dab needs the sub-mesh and the normal of its cast; a contact known only by
// its UV (a script's, a canvas's) is stamped in UV.
bool dabsHaveSurfaceFrames(const std::vector<StrokePoint>& dabs, const Brush& brush)
{
    if (brush.projection.mode() == BrushProjectionMode::UV)
        return true;
    for (const StrokePoint& dab : dabs) {
        const vec3 n(dab.normal.x, dab.normal.y, dab.normal.z);
        if (!dab.subMesh || !(dot(n, n) > 1e-12f) || !std::isfinite(dot(n, n)))
            return false;
    }
    return true;
}

// The dab's frame made orthonormal about its normal: a cast gives the normal and the
// point, and its other two axes need not lie in the surface (a skewed frame would lift
// the dab off the surface it touches).
void orthonormalDabFrame(StrokePoint& dab)
{
    vec3 n(dab.normal.x, dab.normal.y, dab.normal.z);
    n = n / length(n);
    vec3 u(dab.axisU.x, dab.axisU.y, dab.axisU.z);
    u = u - n * dot(u, n);
    if (!(dot(u, u) > 1e-8f)) {
        const vec3 v(dab.axisV.x, dab.axisV.y, dab.axisV.z);
        u = cross(v, n);
        if (!(dot(u, u) > 1e-8f))
            u = std::fabs(n.x) < 0.9f ? cross(vec3(0, 1, 0), n) : cross(vec3(0, 0, 1), n);
    }
    u = u / length(u);
    const vec3 v = cross(n, u);
    dab.axisU = vec4(u.x, u.y, u.z, 0.0f);
    dab.axisV = vec4(v.x, v.y, v.z, 0.0f);
    dab.normal = vec4(n.x, n.y, n.z, 0.0f);
}

}  // namespace

void LayerPainter::setTarget(int tileWidth, int tileHeight, CompositeSink sink)
{
    if (tileWidth < 1 || tileHeight < 1 || tileWidth > kLayerPainterMaxTile || tileHeight > kLayerPainterMaxTile ||
        !sink) {
        clearTarget();
        return;
    }
    mTileWidth = tileWidth;
    mTileHeight = tileHeight;
    mSink = std::move(sink);
}

void LayerPainter::clearTarget()
{
    mTileWidth = mTileHeight = 0;
    mSink = nullptr;
    mTargetLayer = nullptr;
    mTargetOwner = nullptr;
    mTargetEffect = nullptr;
    // The tube sink holds the same target: it goes with it.
    mTubeSink = nullptr;
    mTubeTiles.clear();
    // The records' compositors hold the layer's textures: they go with the target.
    mUDIMData.clear();
    mPlacedContent = nullptr;
    mPlacedContentGrey = false;
    mPlacedContentFrames = 1;
    mPlacedContentScale = vec2(1.0f, 1.0f);
    mPlacedPixels = nullptr;
}

const StrokeBuffer* LayerPainter::strokeBuffer(const UDIMTile& tile) const
{
    const UDIMPaintData* record = mAlternatePaintData ? mAlternatePaintData.get() : findUDIMData(tile);
    return !record || !record->active ? nullptr : record->strokeBuffer.get();
}

StrokeBufferGpu* LayerPainter::deviceStrokeBuffer(const UDIMTile& tile) const
{
    const UDIMPaintData* record = mAlternatePaintData ? mAlternatePaintData.get() : findUDIMData(tile);
    if (!record || !record->active || !record->deviceBuffer)
        return nullptr;
    return record->deviceBuffer->valid() ? record->deviceBuffer.get() : nullptr;
}

uint8_t LayerPainter::getStrokebufferFormat(bool second) const
{
    // Anisotropic Dir.
    constexpr int32_t kDirectionChannel = 16;
    if (second)
        return rux::PIXEL_FORMAT_BGRA8;
    if (immediateCompositeMode())
        return rux::PIXEL_FORMAT_RGBA16;
    if (mActiveChannels.has(kDirectionChannel))
        return rux::PIXEL_FORMAT_RGBA_FLOAT16;
    return rux::PIXEL_FORMAT_R16;
}

rux::Texture* LayerPainter::getStrokeSparseness(const UDIMTile& tile) const
{
    StrokeBufferGpu* device = deviceStrokeBuffer(tile);
    return device ? &device->sparseness() : nullptr;
}

UDIMPaintData& LayerPainter::getUDIMData(const UDIMTile& tile)
{
    if (mDoingPreviewStroke)
        return mPreviewData;
    if (mAlternatePaintData)
        return *mAlternatePaintData;
    auto [it, made] = mUDIMData.try_emplace(tile);
    if (made)
        refreshTileRecord(tile, it->second);
    return it->second;
}

void LayerPainter::setTargetOwner(SmartReference<Layer> owner)
{
    mTargetOwner = std::move(owner);
    for (auto& [tile, record] : mUDIMData)
        refreshTileRecord(tile, record);
}

void LayerPainter::refreshTileRecord(const UDIMTile& tile, UDIMPaintData& record) const
{
    LayerProject* project = mTargetOwner ? mTargetOwner->getProject() : nullptr;
    record.tileDesc = PaintingTile(PaintingTileDesc(), false, nullptr);
    record.tileDesc.tile = tile;
    if (project)
        for (const PaintingTile& painting : project->getPaintingTiles())
            if (painting.tile == tile)
                record.tileDesc = painting;
    InputMap* normals = project ? project->getInputMap(INPUT_NORMAL, false) : nullptr;
    if (normals && !normals->textureSet && !normals->resourceKey.path.empty())
        normals->loadJustInTime();
    TextureResource* source = normals && normals->textureSet ? normals->textureSet->at(tile) : nullptr;
    if (source == record.normalSource.get())
        return;
    record.normalSource = SmartReference<TextureResource>(source);
    record.normalSampleImage = source && RenderDevice::isBooted()
                                   ? LayerPaintSupport::downloadTexture(source->getTexture(), false)
                                   : SmartReference<Image>();
}

void LayerPainter::forValidTiles(const std::function<void(const UDIMTile&, UDIMPaintData&)>& visit)
{
    if (mDoingPreviewStroke) {
        visit(UDIMTile{0, 0}, mPreviewData);
        return;
    }
    if (mAlternatePaintData) {
        visit(mAlternatePaintData->getTile(), *mAlternatePaintData);
        return;
    }
    for (auto& [tile, record] : mUDIMData)
        visit(tile, record);
}

void LayerPainter::strokeBufferSize(const UDIMTile& tile, int& width, int& height) const
{
    width = mTileWidth;
    height = mTileHeight;
    // A target of no layer's is painted at the size it was set with.
    if (!mTargetOwner)
        return;
    const LayerProject* project = mTargetOwner->getProject();
    rux::TextureDesc desc;
    if (project) {
        desc = project->getChannelTextureDesc(project->getActiveChannel(), tile, LayerProject::kUsePaint);
    } else {
        Log::error("No active layer project.");
        desc = LayerProject::getDefaultTextureDesc(0);
    }
    if (desc.width > 0 && desc.height > 0 && desc.width <= kLayerPainterMaxTile &&
        desc.height <= kLayerPainterMaxTile) {
        width = int(desc.width);
        height = int(desc.height);
    }
}

void LayerPainter::allocatePaintBuffers()
{
    // Each tile's buffers are made by the first stroke that reaches it, at its size.
    mPaintBuffersAllocated = true;
    resetPreviewHashes();
}

void LayerPainter::deallocatePaintBuffers()
{
    mUDIMData.clear();
    mPreviewData = UDIMPaintData();
    mPaintBuffersAllocated = false;
}

InputStrokePoint LayerPainter::inputFromContact(const Input::StylusState& stylus) const
{
    // Without a stylus the mouse paints at full pressure.
    const float pressure = stylus.type == 0 ? 1.0f : stylus.pressure;
    return InputStrokePoint(mContact, StrokeDynamicState{pressure, stylus.type == 0 ? 1.0f : stylus.tilt(), 0.0f});
}

bool LayerPainter::addInputPoint(PaintStroke& stroke, InputStrokePoint input)
{
    if (mPaintingViewport)
        offsetSplotUV(input.contact.uv, input.contact, stroke.brush);
    if (!qorv::addInputPoint(stroke, input, walkSettings()))
        return false;
    mDeadFrames = 0;
    return true;
}

void LayerPainter::offsetSplotUV(vec4& uv, const SurfaceContact& contact, const Brush& brush) const
{
    const LayerProject* project = mTargetOwner ? mTargetOwner->getProject() : nullptr;
    if (!project || project->options.tmode != LayerProject::kTileModeMultipleSets || !contact.subMesh ||
        brush.projection.mode() != BrushProjectionMode::UV)
        return;
    UDIMTile cell;
    if (!project->getSetCellForMaterial(contact.subMesh->getEffectiveMaterial(), cell))
        return;
    uv.x = std::fmod(uv.x, 1.0f) + float(cell.u);
    uv.y = std::fmod(uv.y, 1.0f) + float(cell.v);
}

StrokeWalkSettings LayerPainter::walkSettings() const
{
    StrokeWalkSettings s;
    s.worldSpace = false;
    s.totalScale = getTotalScaleFactor();
    s.minimumDabSize = getMinimumSplotSize();
    s.aspect = mTileHeight > 0 ? float(mTileWidth) / float(mTileHeight) : 1.0f;
    // A transfer tool walks its own samples dab by dab; a curve through inputs it has
    // not seen yet would move dabs it already laid.
    s.transferTool = mTransferPaintTool != 0;
    s.smoothing = s.transferTool ? 0.0f : mSmoothing;
    s.cursorDirection = mSmoothedPreviewDirection;
    const Brush& brush = mStrokeActive ? mPaintStroke.brush : mBrush;
    s.skipLongUVJumps = brush.projection.mode() == BrushProjectionMode::UV;
    s.scale3D = m3DScaleFactor;
    // Only the viewport's inputs carry surface hits; the canvas paints in UV itself.
    s.seamTest = mPaintingViewport;
    return s;
}

bool LayerPainter::hasValidTarget(bool allowHidden) const
{
    return hasTarget() && (allowHidden || !LayerUtil::effectIsHidden(mTargetOwner.get()));
}

void LayerPainter::on3DClick(const Input::StylusState& stylus, bool defer)
{
    startStroke(mPaintStroke, mBrush);
    // Read after the old stroke is finished: it was started with its own tip.
    mEraserTip = stylus.type == 2;
    addInputPoint(mPaintStroke, inputFromContact(stylus));
    if (!defer)
        runInputQ();
}

void LayerPainter::startStroke(PaintStroke& stroke, const Brush& brush)
{
    // A press while a stroke is still active (its release was never seen): the old
    // stroke keeps what it laid and gets its last hand-over first.
    if (mStrokeActive)
        finishStroke(mPaintStroke);
    // Chosen after the old stroke is finished, which ends its own undersampling.
    mUndersamplingActive = mStrokeSampling != 1;
    stroke.brush = brush;
    stroke.clear();
    mSmudgeHandedPoints = 0;
    stroke.active = true;
    if (&stroke == &mPaintStroke)
        mStrokeActive = true;
    mTubeTiles.clear();
    mFailedComposites = 0;
    mPerDabPasses = 0;
    mPerDabFlushes = 0;
    clearStrokeBuffer(stroke, true);
    mDeadFrames = 0;
    if (hasTarget() && !hasValidTarget(false))
        Log::warning("Paint: the layer is hidden (or inside a hidden group); show it to paint on it");
}

void LayerPainter::on3DDrag(const Input::StylusState& stylus, bool defer)
{
    if (!mStrokeActive)
        return;
    mEraserTip = stylus.type == 2;
    if (!mProfiler)
        mProfiler = std::make_unique<Profiler>();
    mProfiler->beginFrame("Paint Frame", mCalculatePerfMetrics);
    struct FrameEnd {
        Profiler& profiler;
        ~FrameEnd() { profiler.endFrame(false); }
    } frameEnd{*mProfiler};
    const InputStrokePoint input = inputFromContact(stylus);
    if (!mPaintStroke.inputs.empty()) {
        const vec4 d = input.contact.uv - mPaintStroke.inputs.back().contact.uv;
        if (!(length(vec3(d.x, d.y, d.z)) > kLayerPainterMinimumMove))
            return;
    }
    // A per-dab stroke lays its first dabs on its own: its second input waits for a
    // third, and gets a sample just after the first so that the first dab laid after the
    // press already knows the stroke's direction. Later inputs run as they come.
    const bool perDabStart = immediateCompositeMode() && mPaintStroke.consumedInputs.empty();
    if (perDabStart && mPaintStroke.inputs.size() == 1) {
        addInputPoint(mPaintStroke, input);
        return;
    }
    if (perDabStart && mPaintStroke.inputs.size() == 2)
        mPaintStroke.addExtraStartPoint();
    if (!addInputPoint(mPaintStroke, input))
        return;
    if (!defer)
        runInputQ();
}

void LayerPainter::runInputQ()
{
    if (!hasValidTarget(false) || !mStrokeActive)
        return;
    mStrokeInputHash = mPaintStroke.getHashForCache();
    if (mStrokeCache && mStrokeCache->inputHash == mStrokeInputHash) {
        // The lender walked these very inputs before: its dabs stand for them.
        mPaintStroke.consumedInputs.insert(mPaintStroke.consumedInputs.end(), mPaintStroke.inputs.begin(),
                                       mPaintStroke.inputs.end());
        mPaintStroke.inputs.clear();
        mPaintStroke.newPoints = mStrokeCache->dabs;
    } else {
        generatePendingDabs(mPaintStroke);
        if (mStrokeCache)
            mStrokeCache->dabs = mPaintStroke.newPoints;
    }
    if (tubeStrokes())
        paintAndCompositeTube(mPaintStroke, false);
    else if (immediateCompositeMode())
        paintStroke(mPaintStroke, kLayerPainterPerDabRun);
    else
        compositeStrokeBufferToTarget(paintStroke(mPaintStroke), false);
    if (mStrokeCache)
        mStrokeCache->inputHash = mStrokeInputHash;
}

void LayerPainter::generatePendingDabs(PaintStroke& stroke)
{
    // Until two inputs are behind it, a stroke is walked again from its start on every
    // run: a smoothed walk only knows its first segment's curve once more inputs have
    // come, and walks a short queue from its start without consuming it. A brush whose
    // values change along the stroke is walked again on every run. Per-dab strokes
    // have handed their dabs over already and replay only early and smoothed.
    const bool early = !stroke.paintedPoints.empty() && stroke.consumedInputs.size() < 2;
    const bool regenerate =
        mTransferPaintTool == 0 && (immediateCompositeMode() ? early && walkSettings().smoothing > 0.0f
                                                        : early || stroke.brush.hasDynamicParameters());
    if (regenerate)
        clearStrokeBuffer(stroke, false);
    generateStrokeOutput(stroke, walkSettings(), regenerate);
    dropClosingOverlap(stroke);
}

void LayerPainter::verifyStrokeBuffer()
{
    if (mTransferPaintTool != 0)
        return;
    forValidTiles([this](const UDIMTile& tile, UDIMPaintData& record) {
        if (!record.active)
            return;
        int width = 0, height = 0;
        strokeBufferSize(tile, width, height);
        const StrokeBuffer* before = record.strokeBuffer.get();
        record.verifyStrokeBuffers(width, height, mDeviceStrokes, getStrokebufferFormat(false));
        // A buffer made again lays the stroke's placed colour as the old one did.
        if (record.strokeBuffer.get() != before)
            record.strokeBuffer->setPlacedContent(mPlacedPixels);
    });
}

void LayerPainter::clearStrokeBuffer(PaintStroke& stroke, bool fullClear)
{
    // The tiles the stroke keeps painting have buffers of their size (a project resized
    // since they were made gets them again).
    if (&stroke == &mPaintStroke && !mDoingPreviewStroke)
        verifyStrokeBuffer();
    // Only the engine's own stroke is cleared in part.
    if (fullClear || &stroke != &mPaintStroke) {
        // The records the last stroke painted are zeroed for the next; the others go, so
        // buffers are kept for at most the tiles of two strokes. Each stroke marks its
        // blocks with a value of its own, 1..254.
        if (mAlternatePaintData)
            mAlternatePaintData->clearStrokeBuffers();
        for (auto it = mUDIMData.begin(); it != mUDIMData.end();) {
            if (!it->second.active) {
                it = mUDIMData.erase(it);
                continue;
            }
            it->second.clearStrokeBuffers();
            ++it;
        }
        clearSparsenessBuffer();
        return;
    }
    forValidTiles([this](const UDIMTile&, UDIMPaintData& record) {
        if (record.active)
            doPartialClear(record);
    });
}

void LayerPainter::doPartialClear(UDIMPaintData& record)
{
    // The cleared texels still count as changed: the next hand-over redoes them from the
    // walk that repaints them.
    if (StrokeBuffer* buffer = record.strokeBuffer.get()) {
        int x = 0, y = 0, width = 0, height = 0;
        buffer->touchedBounds(x, y, width, height);
        buffer->clear();
        buffer->markChanged(x, y, width, height);
    }
    // On the device only the blocks this stroke marked hold its coverage.
    StrokeBufferGpu* device = record.deviceBuffer.get();
    if (device && device->valid() && !device->zeroMarkedBlocks(mSparseRef > 0 ? mSparseRef : 1))
        device->clear();
}

void LayerPainter::clearSparsenessBuffer()
{
    mSparseRef = uint8_t((mSparseRef + 1) % 255);
    if (mSparseRef != 0)
        return;
    // Once every 254 passes the marks start again from nothing, so an old pass's mark
    // is never taken for the new pass's.
    mSparseRef = 1;
    forValidTiles([](const UDIMTile&, UDIMPaintData& record) {
        if (record.deviceBuffer && record.deviceBuffer->valid())
            record.deviceBuffer->clearSparseness();
    });
}

std::set<UDIMTile> LayerPainter::paintStroke(PaintStroke& stroke, size_t perDabLimit)
{
    if (!immediateCompositeMode())
        return paintStrokePass(stroke);
    // Per-dab mode: each dab is laid and handed over on its own.
    std::set<UDIMTile> painted;
    std::vector<StrokePoint> rest = std::move(stroke.newPoints);
    const size_t count = std::min(perDabLimit, rest.size());
    for (size_t i = 0; i < count; ++i) {
        stroke.newPoints.assign(1, rest[i]);
        const std::set<UDIMTile> tiles = paintStrokePass(stroke);
        compositeStrokeBufferToTarget(tiles, false);
        painted.insert(tiles.begin(), tiles.end());
        // Each dab records its own passes; submitting every tenth keeps what waits on
        // the device bounded through a long stroke.
        if (mPerDabPasses > 0 && mPerDabPasses % 10 == 0) {
            rux::Render::flush();
            ++mPerDabFlushes;
        }
        ++mPerDabPasses;
    }
    stroke.newPoints.assign(rest.begin() + std::ptrdiff_t(count), rest.end());
    return painted;
}

void LayerPainter::dropClosingOverlap(PaintStroke& stroke)
{
    // A closed shape's last dab is dropped when it would sit on the first one: closer to
    // it than 95% of the first spacing.
    std::vector<StrokePoint>& pending = stroke.newPoints;
    if (!stroke.closing || pending.size() < 3)
        return;
    const float aspect = walkSettings().aspect;
    auto gap = [aspect](const StrokePoint& a, const StrokePoint& b) {
        const vec4 d = b.uvPosition - a.uvPosition;
        return length(vec3(d.x * aspect, d.y, d.z));
    };
    if (gap(pending[0], pending[1]) * 0.95f > gap(pending[0], pending.back()))
        pending.pop_back();
}

void LayerPainter::on3DRelease()
{
    if (mStrokeActive)
        finishStroke(mPaintStroke);
}

void LayerPainter::finishStroke(PaintStroke& stroke)
{
    if (!stroke.active)
        return;
    // The cache was lent for the stroke's runs; the tail is walked afresh.
    mStrokeCache = nullptr;
    mStrokeInputHash = 0;
    // A profiled stroke measures its release as its last frame.
    if (mCalculatePerfMetrics && mProfiler)
        mProfiler->beginFrame("Paint Frame", true);
    if (hasValidTarget(false)) {
        // A smoothed walk keeps its last segment back for the curve's next control; the
        // release gives it one just beyond the last input, so the stroke ends there.
        if (walkSettings().smoothing > 0.0f && stroke.inputs.size() >= 2) {
            const size_t n = stroke.inputs.size();
            const InputStrokePoint beyond(stroke.inputs[n - 2], stroke.inputs[n - 1], 1.0001f);
            stroke.inputs.push_back(beyond);
        }
        if (stroke.inputs.size() > 1)
            generatePendingDabs(stroke);
        if (tubeStrokes())
            finishTube();
        else if (immediateCompositeMode())
            paintStroke(stroke);
        // What is left (all of it outside per-dab mode) is laid, then every tile the
        // stroke painted gets its last hand-over.
        std::set<UDIMTile> tiles = tubeStrokes() ? std::set<UDIMTile>() : paintStrokePass(stroke);
        if (mUndersamplingActive && !tubeStrokes() && !stroke.paintedPoints.empty())
            repaintAtFullSampling(stroke, tiles);
        if (!mNoCompositeMode) {
            forValidTiles([&tiles](const UDIMTile& tile, UDIMPaintData& record) {
                if (record.active && record.strokeBuffer)
                    tiles.insert(tile);
            });
            compositeStrokeBufferToTarget(tiles, true);
        }
    }
    closeStroke(stroke);
    resetPreviewHashes();
    if (mCalculatePerfMetrics && mProfiler) {
        // The drag frames' GPU results arrive a frame or more later (never, while nothing
        // is submitted): the report waits for them all, the release's own work included.
        mProfiler->endFrame(true);
        mProfiler->logProfileData();
    }
}

void LayerPainter::repaintAtFullSampling(PaintStroke& stroke, std::set<UDIMTile>& tiles)
{
    // The drag laid only some of the dabs: the buffers start again from nothing and take
    // every committed dab, so the released stroke is the one a full-sampling drag lays.
    mUndersamplingActive = false;
    clearStrokeBuffer(stroke, true);
    stroke.newPoints.insert(stroke.newPoints.begin(), stroke.paintedPoints.begin(), stroke.paintedPoints.end());
    stroke.paintedPoints.clear();
    // In per-dab mode each dab is handed over as it is laid.
    const std::set<UDIMTile> painted = paintStroke(stroke);
    tiles.insert(painted.begin(), painted.end());
}

bool LayerPainter::dabPlace(float u, float v, UDIMTile& tile, vec2& place) const
{
    // NaN or far-away UVs name no tile; they never reach the integer conversion.
    if (!(std::fabs(u) < 1.0e6f) || !(std::fabs(v) < 1.0e6f))
        return false;
    const float fu = std::floor(u), fv = std::floor(v);
    if (mPaintingOnTiles) {
        if (u < 0.0f || v < 0.0f)
            return false;
        tile = UDIMTile{int32_t(fu), int32_t(fv)};
        place = vec2(u - fu, v - fv);
        return true;
    }
    // The first tile alone: the meshes show it in every cell, so a dab on the surface
    // paints where its cell's copy of the tile lies. A UV-projected dab is laid over the
    // tile's square only, as the canvas shows it.
    tile = UDIMTile{0, 0};
    place = mPaintStroke.brush.projection.mode() == BrushProjectionMode::UV ? vec2(u, v) : vec2(u - fu, v - fv);
    return true;
}

std::vector<std::pair<UDIMTile, vec2>> LayerPainter::dabLandings(float u, float v, float reach) const
{
    std::vector<std::pair<UDIMTile, vec2>> landings;
    UDIMTile centre;
    vec2 place;
    if (!dabPlace(u, v, centre, place))
        return landings;
    const auto targetHas = [this](const UDIMTile& tile) {
        return mTargetTiles.empty() || std::find(mTargetTiles.begin(), mTargetTiles.end(), tile) != mTargetTiles.end();
    };
    if (!mPaintingOnTiles) {
        landings.emplace_back(centre, place);
        return landings;
    }
    const float r = std::isfinite(reach) ? std::clamp(reach, 0.0f, 1.0f) : 0.0f;
    for (int32_t dv = -1; dv <= 1; ++dv)
        for (int32_t du = -1; du <= 1; ++du) {
            const UDIMTile tile{centre.u + du, centre.v + dv};
            if (tile.u < 0 || tile.v < 0 || !targetHas(tile))
                continue;
            const vec2 local(u - float(tile.u), v - float(tile.v));
            // The reach's square against the tile's cell.
            if (local.x + r <= 0.0f || local.x - r >= 1.0f || local.y + r <= 0.0f || local.y - r >= 1.0f)
                continue;
            landings.emplace_back(tile, local);
        }
    return landings;
}

std::set<UDIMTile> LayerPainter::paintStrokePass(PaintStroke& stroke)
{
    std::optional<ScopedProfile> portion;
    if (mProfiler)
        portion.emplace(mProfiler->pushScopedGroup("Stroke Portion"));
    std::set<UDIMTile> painted;
    std::map<UDIMTile, std::vector<StrokePoint>> deviceDabs;
    // The tiles whose device dabs begin with the stroke's first dab.
    std::set<UDIMTile> firstBatches;
    const bool meshesKnown = !mPaintableMeshes.empty();
    const bool anyGood = meshesKnown && mPaintableMeshes.anyGoodUVs();
    const size_t sampling = mUndersamplingActive ? size_t(std::max(mStrokeSampling, 1)) : 1;
    for (const StrokePoint& dab : stroke.newPoints) {
        // Bad UVs would smear the dab over the tile, and an undersampled stroke skips all
        // but every sampling-th dab of the stroke: the stroke walks on, unpainted.
        const bool skipped = stroke.paintedPoints.size() % sampling != 0;
        if (skipped || (meshesKnown && (!anyGood || (dab.subMesh && !mPaintableMeshes.hasGoodUVs(dab.subMesh))))) {
            stroke.paintedPoints.push_back(dab);
            continue;
        }
        // A scattered dab of a UV stroke still carries its offset.
        const float u = dab.uvPosition.x + dab.scatterOffset.x;
        const float v = dab.uvPosition.y + dab.scatterOffset.y;
        // A dab near a tile's border lays its part past it into the tile beyond.
        // (Radii are in v units; a u unit is the tile's width.)
        const float across = mTileWidth > 0 ? std::max(1.0f, float(mTileHeight) / float(mTileWidth)) : 1.0f;
        std::vector<std::pair<UDIMTile, vec2>> landings = dabLandings(u, v, dab.radius * kDabReach * across);
        // With a texture set per material a dab on a sub-mesh lands in its material's tile.
        if (!mTileMeshes.empty() && dab.subMesh) {
            landings.clear();
            for (const auto& [tile, subs] : mTileMeshes)
                if (std::find(subs.begin(), subs.end(), dab.subMesh) != subs.end())
                    landings.emplace_back(tile, vec2(u - std::floor(u), v - std::floor(v)));
        }
        for (const auto& [tile, place] : landings) {
            UDIMPaintData& record = getUDIMData(tile);
            if (!record.active) {
                int width = 0, height = 0;
                strokeBufferSize(tile, width, height);
                record.activate(width, height, mDeviceStrokes, mPlacedPixels, getStrokebufferFormat(false));
            }
            StrokeBuffer* buffer = record.strokeBuffer.get();
            StrokePoint local = dab;
            local.uvPosition.x = place.x;
            local.uvPosition.y = place.y;
            local.scatterOffset = vec4(0, 0, 0, 0);
            local.flow = strokeDabFlow(stroke, dab);
            if (buffer->stampDab(local, mSparseRef))
                painted.insert(tile);
            if (mDeviceStrokes) {
                // The device dabs take their adaptive flow as they are made.
                local.flow = dab.flow;
                std::vector<StrokePoint>& laid = deviceDabs[tile];
                if (laid.empty() && stroke.paintedPoints.empty())
                    firstBatches.insert(tile);
                laid.push_back(local);
            }
        }
        stroke.paintedPoints.push_back(dab);
    }
    stroke.newPoints.clear();
    // The device buffers take the same dabs in the same order, 13 to a pass.
    for (const auto& [tile, dabs] : deviceDabs) {
        std::optional<ScopedProfile> pass;
        if (mProfiler)
            pass.emplace(mProfiler->pushScopedGroup("LayerPainter PaintStroke"));
        UDIMPaintData& record = getUDIMData(tile);
        StrokeBufferGpu* device = record.deviceBuffer.get();
        if (!device || !device->valid())
            continue;
        if (meshStrokes() && dabsHaveSurfaceFrames(dabs, stroke.brush)) {
            if (!paintDeviceDabsOnMeshes(tile, dabs, *device, stroke, firstBatches.count(tile) != 0))
                continue;
            const rux::Rect& reach = mMeshPainter->lastFootprint();
            if (record.strokeBuffer)
                record.strokeBuffer->markChanged(int(reach.x), int(reach.y), int(reach.width), int(reach.height));
            painted.insert(tile);
        } else {
            device->stampDabs(dabs);
        }
    }
    return painted;
}

std::vector<PaintMeshDraw> LayerPainter::meshDraws() const
{
    std::vector<PaintMeshDraw> draws;
    for (SubMeshSceneObject* subMesh : mPaintableMeshes.subMeshes()) {
        MeshSceneObject* parent = subMesh->getParentMesh();
        if (!parent || !mPaintableMeshes.hasGoodUVs(subMesh))
            continue;
        // Kept to one mesh (a spline's layer), the others' texels sharing its UVs stay.
        if (mSingleMesh && parent != mSingleMesh)
            continue;
        PaintMeshDraw draw;
        draw.subMesh = subMesh;
        draw.mesh = subMesh->getMesh();
        draw.buffer = parent->getRenderable().meshBuffer.get();
        draw.firstIndex = subMesh->getIndexRange().firstIndex;
        draw.indexCount = subMesh->getIndexRange().indexCount;
        draw.world = parent->getWorldTransform();
        draw.uvBounds = mPaintableMeshes.uvBounds(subMesh);
        draws.push_back(draw);
    }
    return draws;
}

PaintingTile LayerPainter::paintingTileFor(const UDIMTile& tile, int width, int height) const
{
    LayerProject* project = mTargetOwner ? mTargetOwner->getProject() : nullptr;
    PaintingTileDesc desc;
    desc.tile = tile;
    PaintingTile found(desc, false, project);
    if (project)
        for (const PaintingTile& t : project->getPaintingTiles())
            if (t.tile == tile)
                found = t;
    found.width = uint32_t(std::max(width, 0));
    found.height = uint32_t(std::max(height, 0));
    return found;
}

bool LayerPainter::updatePreprocessedStroke(const PaintStroke& stroke, const std::vector<StrokePoint>& dabs,
                                            PreprocessedStroke& pre, const PaintingTile& tile, bool firstBatch) const
{
    const int width = int(tile.width), height = int(tile.height);
    const float aspect = float(width) / float(height > 0 ? height : 1);
    const float texels = float(width) * float(height);
    const BrushProjectionMode mode = stroke.brush.projection.mode();
    const bool aspectMatters =
        (mode == BrushProjectionMode::UV || stroke.brush.pixel) && mode != BrushProjectionMode::Sticker;
    if (pre.splots.empty() || texels != pre.tileTexels || (aspectMatters && aspect != pre.tileAspect)) {
        std::vector<GPUSplot> made = generateGPUPoints(tile, dabs, stroke, firstBatch, false);
        // A dab at the same place on the surface keeps the stickers solved for it.
        for (size_t i = 0; i < std::min(made.size(), pre.splots.size()); ++i)
            if (std::equal(made[i].surfaceFrame.m, made[i].surfaceFrame.m + 16, pre.splots[i].surfaceFrame.m))
                made[i].stickers = pre.splots[i].stickers;
        pre.splots = std::move(made);
        pre.tileAspect = aspect;
        pre.tileTexels = texels;
    }
    // A target with one tile for everything paints it on every pass, dabs or not, so its
    // footprint says what was laid. On tiles a tile is painted when a dab touches it.
    const LayerProject* project = mTargetOwner ? mTargetOwner->getProject() : nullptr;
    if (!project || project->options.tmode == LayerProject::kTileModeSingle)
        return true;
    return std::any_of(pre.splots.begin(), pre.splots.end(),
                       [&tile](const GPUSplot& splot) { return splot.intersectsWith(tile); });
}

void (*LayerPainter::SmudgeSplotHook)(const GPUSplot& dab, const StrokePoint& point, int32_t list) = nullptr;

bool (*LayerPainter::TransferPaintStrokeHook)(uint32_t type, PaintStroke& stroke,
                                              const std::vector<SubMeshSceneObject*>& subMeshes,
                                              const std::vector<PaintingTile>& tiles, bool multiTile) = nullptr;

size_t LayerPainter::handSmudgeSplots(const PaintStroke& stroke, const UDIMTile& tile, int width, int height)
{
    const std::vector<StrokePoint>& committed = stroke.paintedPoints;
    // A stroke that did not grow from the last hand-over is another one.
    if (committed.size() < mSmudgeHandedPoints)
        mSmudgeHandedPoints = 0;
    if (!isSmudgeToolRunning() || mDoingPreviewStroke || committed.size() == mSmudgeHandedPoints)
        return 0;
    const auto fresh = committed.begin() + std::ptrdiff_t(mSmudgeHandedPoints);
    const size_t count = size_t(committed.end() - fresh);
    const bool first = mSmudgeHandedPoints == 0;
    mSmudgeHandedPoints = committed.size();
    if (!TransferPaintStrokeHook) {
        generateGPUPoints(paintingTileFor(tile, width, height), std::vector<StrokePoint>(fresh, committed.end()),
                          stroke, first, true);
        return count;
    }
    // The smudge's pending points: the stroke's brush and scale, the points it has not
    // turned into splots yet (it holds the stroke's first one back for the next batch).
    if (first) {
        mSmudgePending = stroke;
        mSmudgePending.paintedPoints.clear();
        mSmudgePending.newPoints.clear();
    }
    mSmudgePending.newPoints.insert(mSmudgePending.newPoints.end(), fresh, committed.end());
    const LayerProject* project = targetProject();
    const std::vector<PaintingTile> tiles = project ? project->getPaintingTiles() : std::vector<PaintingTile>();
    const bool multiTile = tiles.size() > 1 || (tiles.size() == 1 && tiles.front().tile.toTileIndex() != 0);
    TransferPaintStrokeHook(kSmudgeType, mSmudgePending, mPaintableMeshes.subMeshes(), tiles, multiTile);
    return count;
}

std::vector<GPUSplot> LayerPainter::generateGPUPoints(const PaintingTile& tile, const std::vector<StrokePoint>& dabs,
                                                    const PaintStroke& stroke, bool firstBatch,
                                                    bool splitSymmetry) const
{
    const Brush& brush = stroke.brush;
    const int width = int(tile.width), height = int(tile.height);
    GenerateSplotData data;
    data.initialize(brush, width, height, 1.0f, getTotalScaleFactor());
    // A screen-mode dab needs the view it is laid over; without one (no 3D viewport
    // said what it shows) it has no place and is dropped. The pass still runs, with no
    // dabs, so that its footprint says nothing was laid.
    const bool unplaced = data.screenSpace && !mHasScreenMatrices;
    if (data.screenSpace && !unplaced)
        data.setScreenMatrices(mSSViewMatrix, mSSProjectionMatrix);
    const bool canvas = brush.projection.mode() == BrushProjectionMode::UV;
    // Dabs bring their symmetric copies; a canvas stroke's copies are cast back onto the
    // meshes to find their UVs.
    // Adaptive flow: each dab by its overlap with the one before, but for the stroke's
    // first; the copies take their dab's.
    std::vector<StrokePoint> flowed = dabs;
    const bool adaptive = brush.adaptiveFlow && !isSmudgeToolRunning();
    for (size_t k = 0; k < flowed.size(); ++k)
        if (adaptive && !(firstBatch && k == 0))
            flowed[k].flow = adaptiveDabFlow(stroke, dabs[k]);
    std::vector<StrokePoint> laid =
        unplaced ? std::vector<StrokePoint>() : symmetricStrokePoints(flowed, brush.symmetry);
    if (canvas && laid.size() != dabs.size())
        laid = recastCanvasCopies(laid, brush.symmetry.getCount(), mPaintableMeshes.subMeshes());
    // While the smudge runs every splot it asks for goes to it (SmudgeSplotHook), and it
    // keeps each symmetric copy's stroke apart: one list per copy.
    const int32_t copies = brush.symmetry.enabled ? std::max(brush.symmetry.getCount(), 1) : 1;
    const bool handed = splitSymmetry && isSmudgeToolRunning() && !mDoingPreviewStroke;
    const bool split = handed && copies > 1;
    std::vector<std::vector<const StrokePoint*>> lists(split ? size_t(copies) : 1);
    for (const StrokePoint& dab : laid)
        lists[split ? size_t(std::clamp(dab.symmetryCopy, 0, copies - 1)) : 0].push_back(&dab);
    uint32_t seed = firstDabSeed(stroke.startSeed, stroke.paintedPoints.size());
    std::vector<GPUSplot> splots;
    splots.reserve(laid.size());
    for (size_t list = 0; list < lists.size(); ++list)
        for (const StrokePoint* point : lists[list]) {
        const StrokePoint& dab = *point;
        if (!(dab.radius > 0.0f) || !std::isfinite(dab.radius))
            continue;
        StrokePoint measured = dab;
        // Strokes are walked in UV; on the surface a dab spans the world length that
        // the meshes' texel density gives its UV radius.
        // A screen-mode radius is already the view's.
        if (!canvas && !data.screenSpace) {
            measured.radius = dab.radius * m3DScaleFactor;
            orthonormalDabFrame(measured);
        }
        GPUSplot splot = generateGPUSplot(measured, data, dab.flow);
        splot.screenViewProjection = symmetryStencilView(mScreenViewProjection, brush.symmetry, dab.symmetryCopy);
        splot.radius = dab.radius * float(height);
        splot.seed = seed++;
        splots.push_back(splot);
        if (handed && SmudgeSplotHook)
            SmudgeSplotHook(splots.back(), dab, int32_t(list));
        }
    return splots;
}

bool LayerPainter::paintDeviceDabsOnMeshes(const UDIMTile& tile, const std::vector<StrokePoint>& dabs,
                                           StrokeBufferGpu& device, const PaintStroke& stroke, bool firstBatch,
                                           std::vector<GPUSplot>* kept)
{
    std::vector<PaintMeshDraw> draws = meshDraws();
    // With a texture set per material a tile paints its own material's sub-meshes.
    const auto own = mTileMeshes.find(tile);
    if (own != mTileMeshes.end())
        draws.erase(std::remove_if(draws.begin(), draws.end(),
                                   [&own](const PaintMeshDraw& d) {
                                       return std::find(own->second.begin(), own->second.end(), d.subMesh) ==
                                              own->second.end();
                                   }),
                    draws.end());
    PreprocessedStroke pre;
    if (!updatePreprocessedStroke(stroke, dabs, pre, paintingTileFor(tile, device.width(), device.height()),
                                  firstBatch))
        return false;
    const std::vector<GPUSplot>& splots = pre.splots;
    if (!mMeshPainter)
        mMeshPainter = std::make_unique<StrokeMeshPainter>();
    PaintPortion portion;
    portion.tileU = tile.u;
    portion.tileV = tile.v;
    portion.onTiles = paintsOnlyItsCell(tile);
    portion.meshCells = own != mTileMeshes.end();
    portion.oneDabPerDraw = immediateCompositeMode();
    portion.stencilView = mHasScreenView;
    portion.paintingCanvas = !mPaintingViewport;
    portion.sparseRef = mSparseRef > 0 ? mSparseRef : 1;
    portion.noiseSeed = stroke.startSeed % 1000u;
    portion.profiler = mDoingUIOverlayStroke ? nullptr : mProfiler.get();  // the overlay is no stroke frame
    // The overlay shows the dab's reach alone.
    if (&stroke == &mPaintStroke) {
        portion.placedContent = mPlacedContent;
        portion.placedContentGrey = mPlacedContentGrey;
        portion.placedContentFrames = mPlacedContentFrames;
        portion.placedContentScale = mPlacedContentScale;
    }
    mMeshPainter->paintStrokePortion(device, draws, splots, stroke.brush, portion, shaderSituation());
    if (kept)
        *kept = splots;
    return true;
}

PaintShaderSituation LayerPainter::shaderSituation() const
{
    PaintShaderSituation situation;
    situation.fitToBrush = mFitToBrush;
    situation.transferTool = mTransferPaintTool != 0;
    situation.activeChannels = mActiveChannels;
    return situation;
}

bool (*LayerPainter::PaintTargetHook)() = nullptr;
void (*LayerPainter::TubeFillWarmUpHook)() = nullptr;
void (*LayerPainter::ViewportSampleHook)(float x, float y) = nullptr;

Brush LayerPainter::getSelectedBrush() const
{
    const ToolPalette* palette = ToolPalette::edited();
    return palette ? palette->getSettings().brush : mBrush;
}

void LayerPainter::preloadShaderPermutations()
{
    const bool paintLayer = PaintTargetHook && PaintTargetHook();
    if (hasTarget() ? !hasValidTarget(false) : !paintLayer)
        return;
    const Brush brush = getSelectedBrush();
    // The preload commits what the stroke holds: a running stroke keeps its dabs.
    if (brush.projection.mode() == BrushProjectionMode::Tube && paintLayer && !mStrokeActive)
        paintAndCompositeTube(mPaintStroke, true);
    if (ViewportSampleHook)
        ViewportSampleHook(100.0f, 100.0f);
    // A held target's strokes laid on the CPU draw with no program. Between strokes the
    // next press is the brush tool's, whose strokes are laid on the device, over the
    // surface its palette holds now.
    PaintShaderSituation situation = shaderSituation();
    if (hasTarget()) {
        if (!mDeviceStrokes)
            return;
    } else if (const ToolPalette* palette = ToolPalette::edited()) {
        situation.fitToBrush = palette->getSettings().surface.projector.mode == Projector::FitToBrush;
    }
    // The requests return at once; the programs compile in the background.
    PaintShaderCache::shared().preloadShaderPermutations(brush, situation);
}

void LayerPainter::setScreenProjectionMatrices(const matrix& view, const matrix& projection)
{
    mSSViewMatrix = view;
    mSSProjectionMatrix = projection;
    mHasScreenMatrices = true;
    setScreenView(projection.mul44(view));
}

void LayerPainter::compositeStrokeBufferToTarget(const std::set<UDIMTile>& tiles, bool finished)
{
    for (const UDIMTile& tile : tiles) {
        const StrokeBuffer* buffer = strokeBuffer(tile);
        if (!buffer)
            continue;
        // A compositor lent for all tiles takes the stroke in place of the target's sink.
        PaintTileCompositor* alternate = mAlternatePaintData ? mAlternatePaintData->compositor.get() : nullptr;
        const bool laid = alternate ? alternate->composite(tile, *buffer, deviceStrokeBuffer(tile), finished)
                                    : mSink(tile, *buffer, finished);
        if (!laid)
            ++mFailedComposites;
    }
    // Each hand-over has seen what changed before it.
    for (const UDIMTile& tile : tiles) {
        if (UDIMPaintData& record = getUDIMData(tile); record.active && record.strokeBuffer)
            record.strokeBuffer->resetChanged();
    }
}

}  // namespace qorv
