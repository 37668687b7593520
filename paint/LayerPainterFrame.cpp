#include "paint/LayerPainter.h"

#include "geometry/ProjectVRAMDetails.h"
#include "paint/CompensationMap.h"
#include "paint/ToolPalette.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Editor.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

// The most one tick lays undersampled strokes with; higher choices are clamped.
constexpr int kLayerFrameMaxUndersampling = 16;

}  // namespace

bool (*LayerPainter::ViewerPositionHook)(vec4& position) = nullptr;
void (*LayerPainter::TransferTargetCheckHook)() = nullptr;
TransferPaintTool* (*LayerPainter::TransferToolHook)(uint32_t type) = nullptr;
void (*LayerPainter::TransferRunHook)(uint32_t type, bool start) = nullptr;
void (*LayerPainter::TransferScenePrepHook)() = nullptr;
void (*LayerPainter::TransferSpacingHook)(uint32_t, PaintStroke&, float&, float&) = nullptr;

LayerPainter& LayerPainter::engine()
{
    static LayerPainter painter;
    static const bool hooked = [] {
        RenderDevice::addReleaseHook(+[] { LayerPainter::engine().releaseDeviceObjects(); });
        // The project's live composites during this engine's strokes keep to their paint.
        LayerProject::strokeMask = [] { return LayerPainter::engine().getStrokeMask(); };
        LayerProject::strokeRunning = [] { return LayerPainter::engine().strokeIsActive(); };
        LayerProject::projectDeleting = [](const LayerProject& project) {
            LayerPainter::engine().projectGettingDeleted(project);
        };
        SubMeshSceneObject::freeingHook = [](const SubMeshSceneObject* subMesh) {
            LayerPainter::engine().subMeshGettingFreed(subMesh);
        };
        // A project or sub-mesh outliving the engine at exit must not reach it.
        static const struct Unhook {
            ~Unhook()
            {
                LayerProject::projectDeleting = nullptr;
                SubMeshSceneObject::freeingHook = nullptr;
            }
        } unhook;
        (void)unhook;
        return true;
    }();
    (void)hooked;
    return painter;
}

int32_t LayerPainter::getMaterialSurfaceFrameCount() const
{
    const ToolPalette* palette = ToolPalette::edited();
    return std::max(1, palette ? palette->getSettings().brush.texFrames : mBrush.texFrames);
}

const MaterialSurface& LayerPainter::getActiveMaterialSurface() const
{
    static const MaterialSurface erasing, none;
    if (isErasing())
        return erasing;
    const ToolPalette* palette = ToolPalette::edited();
    return hasTarget() && palette ? palette->getSettings().surface : none;
}

void LayerPainter::releaseDeviceObjects()
{
    // Every record, whichever the look-ups give now. The tiles' compositors hold outputs
    // on the device: they go (the layer makes them again at its next hand-over); one lent
    // for all tiles is its lender's to release.
    for (auto& [tile, record] : mUDIMData) {
        record.freeDeviceBuffers();
        if (record.compositor)
            record.compositor->releaseTarget();
        record.compositor = SmartReference<PaintTileCompositor>();
    }
    if (mAlternatePaintData)
        mAlternatePaintData->freeDeviceBuffers();
    mMeshPainter.reset();
    mTubePainter.reset();
    mProfiler.reset();  // its GPU queries
    mVPPreviewData.deallocate();
    mPreviewData.deallocate();
    mPreviewSplots.clear();
    resetPreviewHashes();
    // The fallback textures and the square's mesh buffers live on the device too; the
    // next start-up call (setTarget) loads them again.
    mFlatNormalTex = SmartReference<TextureResource>();
    mWhiteTex = SmartReference<TextureResource>();
    mBlackTex = SmartReference<TextureResource>();
    mSquareMesh = SmartReference<SceneObject>();
    mSquareScene = SmartReference<Scene>();
}

void LayerPainter::setTransferPaintTool(uint32_t type)
{
    mTransferPaintTool = type == kCloneStampType || type == kSmudgeType ? type : 0;
}

void LayerPainter::setPaintingInViewport(bool viewport)
{
    if (mTransferPaintTool == 0)
        mPaintingViewport = viewport;
}

void LayerPainter::setExternalScaleFactor(float factor)
{
    // A NaN distance must not reach the brush size: it keeps the last good factor.
    if (factor == factor)
        mExternalScaleFactor = std::clamp(factor, 0.0001f, 100000.0f);
}

void LayerPainter::update()
{
    if (TransferTargetCheckHook && mTransferPaintTool == 0)
        TransferTargetCheckHook();
    // The buffers follow the armed flag a tick later; a running stroke keeps its own.
    if (mBrushArmed != mPaintBuffersAllocated && !mStrokeActive) {
        if (mBrushArmed)
            allocatePaintBuffers();
        else
            deallocatePaintBuffers();
    }
    if (!hasValidTarget(false))
        return;
    // A per-dab stroke's tail is laid on ticks without input, so the cursor never waits
    // for the next event to see it.
    if (immediateCompositeMode() && mStrokeActive && mDeadFrames != 0 && !mPaintStroke.newPoints.empty())
        paintStroke(mPaintStroke);
    if (mDeadFrames == 1 && mStrokeActive)
        runStalledQueue();
    const Brush& brush = mStrokeActive ? mPaintStroke.brush : mBrush;
    if (brush.projection.sizeMode == 1 && mPaintingViewport) {
        vec4 eye;
        if (!ViewerPositionHook || !ViewerPositionHook(eye))
            return;
        // Strokes are measured in UV: a world distance is m3DScaleFactor times as many
        // UV units. (Without the division, the factor would grow with the meshes.)
        const vec4 at = mContact.frameRow(3);
        const vec3 d(at.x - eye.x, at.y - eye.y, at.z - eye.z);
        if (m3DScaleFactor > 0.0f)
            setExternalScaleFactor(length(d) / m3DScaleFactor);
    }
    ++mDeadFrames;
    if (!mStrokeActive) {
        mStrokeSampling = std::min(std::max(mSelectedStrokeSampling, mProjectStrokeSampling), kLayerFrameMaxUndersampling);
        // Only strokes whose dabs change along the way are worth repainting at release.
        if (!mBrush.hasDynamicParameters() || mTransferPaintTool != 0)
            mStrokeSampling = 1;
    }
}

void LayerPainter::runStalledQueue()
{
    // A smoothed walk keeps three inputs back for its curve; one idle tick is enough to
    // say the hand has stopped, so the stroke is walked up to just before its last input.
    std::vector<InputStrokePoint>& queue = mPaintStroke.inputs;
    if (queue.size() != 3 || !mPaintStroke.newPoints.empty())
        return;
    const InputStrokePoint last = queue.back();
    const InputStrokePoint nearEnd(queue[1], last, 0.95f);
    queue.pop_back();
    queue.push_back(nearEnd);
    queue.push_back(last);
    runInputQ();
}

void LayerPainter::collectVRAMDetails(ProjectVRAMDetails& details) const
{
    auto count = [&details](const UDIMPaintData& record) {
        StrokeBufferGpu* buffer = record.deviceBuffer.get();
        if (!buffer || !buffer->valid())
            return;
        details.countTexture(&buffer->texture(), kVRAMCategoryPaint, false);
        if (rux::Texture* placed = buffer->placedContent())
            details.countTexture(placed, kVRAMCategoryPaint, false);
        if (record.strokeMask)
            details.countTexture(&record.strokeMask->getTexture(), kVRAMCategoryPaint, false);
    };
    // Each compositor counts its own, whether or not the tile has buffers.
    auto countCompositor = [&details](const UDIMPaintData& record) {
        if (record.compositor)
            record.compositor->collectVRAMDetails(details);
    };
    for (const UDIMPaintData* record : {&mPreviewData, &mVPPreviewData})
        countCompositor(*record);
    for (const auto& [tile, record] : mUDIMData) {
        count(record);
        countCompositor(record);
    }
    if (mAlternatePaintData) {
        count(*mAlternatePaintData);
        countCompositor(*mAlternatePaintData);
    }
    count(mPreviewData);
    count(mVPPreviewData);
}

void LayerPainter::undoWereDeclared()
{
    // The history step being reverted to must not be followed by a stroke that began
    // before it: the stroke is finished and recorded as a step of its own first.
    if (!mStrokeActive)
        return;
    finishStroke(mPaintStroke);
    if (Editor::Main)
        Editor::Main->forceHistory();
}

float LayerPainter::textureMegabytes(int width, int height, int bitsPerPixel, int mipLevels)
{
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return 0.0f;
    double bytes = double(width) * double(height) * double(bitsPerPixel) / 8.0;
    if (mipLevels >= 2)
        bytes *= 4.0 / 3.0;
    return float(bytes / (1024.0 * 1024.0));
}

float LayerPainter::getVRAMUsage() const
{
    // The device buffers hold the coverage in their format, with a surface laid by the
    // brush 16-bit RGBA of the colour laid, and once a live composite asked for it the
    // BGRA8 stroke mask.
    float total = 0.0f;
    auto count = [&total](const UDIMPaintData& record) {
        StrokeBufferGpu* buffer = record.deviceBuffer.get();
        if (!buffer || !buffer->valid())
            return;
        const int placedBits = buffer->placedContent() ? 64 : 0;
        const int maskBits = record.strokeMask ? 32 : 0;
        total += textureMegabytes(buffer->width(), buffer->height(), buffer->coverageBits() + placedBits + maskBits, 1);
    };
    for (const auto& [tile, record] : mUDIMData)
        count(record);
    if (mAlternatePaintData)
        count(*mAlternatePaintData);
    // The brush preview picture's and the overlay's buffers.
    count(mPreviewData);
    count(mVPPreviewData);
    // The one compensation map every projected dab shares, once it exists.
    return total + BrushCompensationMap::deviceMegabytes();
}

SmartReference<TextureResourceSet> LayerPainter::getStrokeMask()
{
    // A tube draws into the layer without a stroke buffer and a transfer tool lays its own
    // stickers: their paint is not in the device buffers, so nothing limits the composite.
    if (!mStrokeActive || !mDeviceStrokes || mTransferPaintTool != 0 || tubeStrokes())
        return SmartReference<TextureResourceSet>();
    TextureResourceSet::TextureList masks;
    forValidTiles([this, &masks](const UDIMTile& tile, UDIMPaintData& record) {
        StrokeBufferGpu* device = record.active && record.deviceBuffer && record.deviceBuffer->valid()
                                      ? record.deviceBuffer.get()
                                      : nullptr;
        if (!device)
            return;
        rux::TextureDesc desc = device->texture().getDesc();
        desc.format = getStrokebufferFormat(true);
        desc.mipLevels = 1;
        desc.renderTarget = true;
        desc.loadStore = false;
        desc.sRGB = false;
        SmartReference<TextureResource>& mask = record.strokeMask;
        if (!mask || mask->getDesc().width != desc.width || mask->getDesc().height != desc.height ||
            mask->getDesc().format != desc.format) {
            record.maskOutput.destroy();
            mask = TextureResource::create(desc, SmartReference<Image>(), 0, 1001 + tile.toTileIndex());
            if (mask && !record.maskOutput.create(&mask->getTexture(), nullptr))
                mask = SmartReference<TextureResource>();
        }
        if (mask && device->drawCoverageMask(record.maskOutput))
            masks.push_back(mask);
    });
    return masks.empty() ? SmartReference<TextureResourceSet>() : TextureResourceSet::create(masks);
}

}  // namespace qorv
