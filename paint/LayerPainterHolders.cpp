#include "paint/LayerPainter.h"

#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "paint/transfer/TransferPaintTool.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerUtil.h"
#include "texproject/LayerProject.h"

namespace qorv {

void (*LayerPainter::ProjectDeletedHook)(const LayerProject& project) = nullptr;

const UDIMPaintData* LayerPainter::findUDIMData(const UDIMTile& tile) const
{
    if (mDoingPreviewStroke)
        return &mPreviewData;
    if (mAlternatePaintData)
        return mAlternatePaintData.get();
    auto it = mUDIMData.find(tile);
    return it == mUDIMData.end() ? nullptr : &it->second;
}

PaintTileCompositor* LayerPainter::getPaintCompositorForUDIM(const UDIMTile& tile) const
{
    if (mAlternatePaintData)
        return mAlternatePaintData->compositor.get();
    return tileCompositor(tile);
}

PaintTileCompositor* LayerPainter::tileCompositor(const UDIMTile& tile) const
{
    auto it = mUDIMData.find(tile);
    return it == mUDIMData.end() ? nullptr : it->second.compositor.get();
}

void LayerPainter::setTileCompositor(const UDIMTile& tile, SmartReference<PaintTileCompositor> compositor)
{
    auto it = mUDIMData.find(tile);
    if (it == mUDIMData.end()) {
        if (!compositor)
            return;
        it = mUDIMData.try_emplace(tile).first;
        refreshTileRecord(tile, it->second);
    }
    it->second.compositor = std::move(compositor);
}

void LayerPainter::setAlternatePaintCompositor(SmartReference<PaintTileCompositor> compositor)
{
    const LayerEffect* target = getTarget();
    bool heldByATile = false;
    for (const auto& [tile, record] : mUDIMData)
        heldByATile = heldByATile || (compositor && record.compositor.get() == compositor.get());
    if (!compositor || heldByATile) {
        mAlternatePaintData.reset();
    } else {
        // One record takes every tile's paint: the tiles' own buffers and their
        // compositors' copies are not needed while it is set.
        for (auto& [tile, record] : mUDIMData) {
            record.partialDeallocate();
            record.active = false;
        }
        mAlternatePaintData = std::make_unique<UDIMPaintData>();
        mAlternatePaintData->compositor = std::move(compositor);
    }
    targetEffectChanged(target);
}

void LayerPainter::closeStroke(PaintStroke& stroke)
{
    stroke.consumedInputs.insert(stroke.consumedInputs.end(), stroke.inputs.begin(), stroke.inputs.end());
    stroke.inputs.clear();
    stroke.newPoints.clear();
    stroke.active = false;
    if (&stroke == &mPaintStroke)
        mStrokeActive = false;
    mUndersamplingActive = false;
}

void LayerPainter::abandonStroke()
{
    if (!mStrokeActive)
        return;
    mStrokeCache = nullptr;
    mStrokeInputHash = 0;
    closeStroke(mPaintStroke);
}

void LayerPainter::setTarget(LayerEffect* effect)
{
    init();
    if (effect == mTargetEffect.get())
        return;
    const SmartReference<LayerEffect> previous = mTargetEffect;
    mTargetEffect = SmartReference<LayerEffect>(effect);
    // A compositor is made for one effect: those of another go with their records.
    for (auto it = mUDIMData.begin(); it != mUDIMData.end();) {
        PaintTileCompositor* compositor = it->second.compositor.get();
        if (compositor && compositor->getEffectTarget() != effect) {
            compositor->releaseTarget();
            it = mUDIMData.erase(it);
            continue;
        }
        ++it;
    }
    targetEffectChanged(previous.get());
}

void LayerPainter::targetEffectChanged(const LayerEffect* previous)
{
    if (getTarget() == previous)
        return;
    // The sub-mesh under the cursor belonged to what the old target painted.
    mContact.subMesh = nullptr;
    if (!getTarget()) {
        // Nothing can take the stroke's paint any more.
        abandonStroke();
        clearTarget();
        deallocatePaintBuffers();
        return;
    }
    for (auto& [tile, record] : mUDIMData)
        refreshTileRecord(tile, record);
    // Between strokes the engine's stroke starts over for the new target; a stroke that
    // runs keeps its points until it ends.
    if (previous && !mStrokeActive) {
        mPaintStroke.brush = mBrush;
        mPaintStroke.paintedPoints.clear();
        mPaintStroke.newPoints.clear();
    }
}

void LayerPainter::forceFinish(LayerEffect* effect)
{
    EffectRasterized* rasterized = LayerUtil::asRasterizedEffect(effect);
    if (TransferPaintTool* tool = getTransferPaintTool(); tool && rasterized)
        tool->forceFinishStroke(rasterized);
}

void LayerPainter::effectWasDeleted(const LayerEffect& effect)
{
    forValidTiles([&effect](const UDIMTile&, UDIMPaintData& record) {
        if (record.compositor && record.compositor->getEffectTarget() == &effect)
            record.compositor->releaseTarget();
    });
    if (getTarget() == &effect)
        setTarget(nullptr);
}

void LayerPainter::subMeshGettingFreed(const SubMeshSceneObject* subMesh)
{
    if (!subMesh)
        return;
    // Kept, the list would be followed into the freed object by the next stroke, and a
    // new sub-mesh at its address would keep the old one's UV bounds.
    mPaintableMeshes.forget(subMesh);
    for (auto& [tile, meshes] : mTileMeshes)
        std::erase(meshes, subMesh);
    if (mContact.subMesh == subMesh)
        mContact.subMesh = nullptr;
    for (PaintStroke* stroke : {&mPaintStroke, &mPreviewStroke})
        for (std::vector<StrokePoint>* points : {&stroke->paintedPoints, &stroke->newPoints})
            for (StrokePoint& point : *points)
                if (point.subMesh == subMesh)
                    point.subMesh = nullptr;
}

void LayerPainter::projectGettingDeleted(const LayerProject& project)
{
    if (targetProject() == &project) {
        if (getTarget()) {
            setTarget(nullptr);
        } else {
            // A target of the project's that names no effect goes the same way.
            abandonStroke();
            clearTarget();
        }
    }
    // The records' copies of the project's tile descriptors point back at it.
    auto forget = [&project](UDIMPaintData& record) {
        if (record.tileDesc.project == &project)
            record.tileDesc.project = nullptr;
    };
    for (auto& [tile, record] : mUDIMData)
        forget(record);
    if (mAlternatePaintData)
        forget(*mAlternatePaintData);
    forget(mPreviewData);
    forget(mVPPreviewData);
    // Kept, the list would be followed into freed objects by the next stroke that is not
    // armed with a list of its own, and a new sub-mesh at a freed one's address would
    // keep the old one's UV bounds.
    if (mPaintableMeshesProject == &project) {
        mPaintableMeshes.clear();
        mPaintableMeshesProject = nullptr;
    }
    if (ProjectDeletedHook)
        ProjectDeletedHook(project);
}

void LayerPainter::clearPrecompositeBuffer()
{
    if (!mPrecompositeOverride)
        return;
    rux::Output* previous = rux::Render::getOutput();
    for (const SmartReference<TextureResource>& texture : mPrecompositeOverride->getEntries()) {
        if (!texture)
            continue;
        rux::Output output;
        if (!output.create(&texture->getTexture(), nullptr))
            continue;
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setOutput(previous);
    }
}

}  // namespace qorv
