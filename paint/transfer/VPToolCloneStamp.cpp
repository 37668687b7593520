#include "paint/transfer/VPToolCloneStamp.h"

#include "paint/CloneStampEditor.h"
#include "paint/LayerPainter.h"
#include "paint/transfer/CloneStampTool.h"
#include "scene/Editor.h"
#include "scene/History.h"

#include <algorithm>

namespace qorv {

VPToolCloneStamp::DrawSourceFunction VPToolCloneStamp::DrawSourceHook = nullptr;

void VPToolCloneStamp::drawLineInterface(const VPDrawParams* scene, const CanvasDrawParams* canvas) const
{
    const CloneStampTool& tool = CloneStampTool::instance();
    if (DrawSourceHook && tool.hasSource())
        DrawSourceHook(scene, canvas, tool.sourceContact());
}

void VPToolCloneStamp::drawOverlay(const VPDrawParams& params) { drawLineInterface(&params, nullptr); }

void VPToolCloneStamp::drawCanvasOverlay(const CanvasDrawParams& params)
{
    VPToolLayerPainter::drawCanvasOverlay(params);
    drawLineInterface(nullptr, &params);
}

void VPToolCloneStamp::globalInputKey(const Input& input)
{
    mSelectingSource = input.isMetaModDown(true);
    VPToolLayerPainter::globalInputKey(input);
}

int32_t VPToolCloneStamp::getMouseCursor(Viewport*, float, float)
{
    return mSelectingSource ? kPickCursor : kPaintCursor;
}

bool VPToolCloneStamp::transferRunning()
{
    return CloneStampTool::instance().isRunning() || VPToolSmudge::transfer().isRunning();
}

bool VPToolCloneStamp::clonePress(const EventInfo& e, const SurfaceContact* hit)
{
    if (e.button != 1 || transferRunning())
        return true;
    // The press's own modifiers decide: the keys are read after the tick's presses, so
    // a Super pressed or let go in the click's own tick is not in the tool's flag yet.
    mSelectingSource = (e.modifiers & kMetaModifier) != 0;
    if (!do3DUpdate()) {
        // Picking starts no stroke: the press only refreshes where the engine's contact is.
        painter().getContact() = hit ? *hit : SurfaceContact();
        selectSourcePoint();
        return true;
    }
    // A source that came back with an undo step knows its sub-mesh only by id.
    CloneStampTool& tool = CloneStampTool::instance();
    tool.prep3DSceneObject(tool.sceneScale());
    if (!tool.hasSource())
        return true;
    brush().projection.projectionMode = uint8_t(BrushProjectionMode::Sticker);
    return false;
}

BrushEditor* VPToolCloneStamp::getWindowEditor() const
{
    return Editor::Main ? Editor::Main->getWindow<BrushEditor>(CloneStampEditor::sCloneEditorName) : nullptr;
}

bool VPToolCloneStamp::mouseDown(const VPInputParams& params)
{
    EventInfo e;
    e.button = 1;
    if (DescribeHook && !DescribeHook(params, e))
        return true;
    SurfaceContact contact;
    Input::StylusState stylus;
    const bool picking = (e.modifiers & kMetaModifier) != 0;
    const bool hit = picking && e.button == 1 && CastHook && CastHook(params, contact, stylus);
    if (clonePress(e, hit ? &contact : nullptr))
        return true;
    return VPToolLayerPainter::mouseDown(params);
}

void VPToolCloneStamp::selectSourcePoint()
{
    if (!mSelectingSource || !painter().getContact().subMesh)
        return;
    CloneStampTool::instance().selectSourcePoint(painter().getContact());
    History::forceUndoHint("Select clone source point");
}

void VPToolCloneStamp::mouseDrag(const VPInputParams& params)
{
    if (CloneStampTool::instance().hasSource())
        VPToolLayerPainter::mouseDrag(params);
}

void VPToolCloneStamp::updateDataWhenHit()
{
    if (mSelectingSource)
        return;
    CloneStampTool& tool = CloneStampTool::instance();
    // The copy is laid at least every quarter of the spacing unit, whatever the brush's
    // spacing, so a sparse brush still copies a continuous band.
    Brush& brush = painter().getActiveBrush();
    brush.setValue(BrushSlot::Spacing, std::min(brush.value(BrushSlot::Spacing), CloneStampTool::kSpacing));
    TransferPaintTool& transfer = tool;
    transfer.startRunning(true);
    transfer.startStroke();
    tool.beginStrokeAt(painter().getContact());
}

void VPToolCloneStamp::strokeEnded()
{
    CloneStampTool& tool = CloneStampTool::instance();
    tool.endStrokeAt(painter().getContact());
    // The transfer stroke's end stops the clone (startRunning(false)).
    TransferPaintTool& transfer = tool;
    transfer.finishStroke();
}

}  // namespace qorv
