#include "paint/VPToolPaintBase.h"

#include "paint/LayerPainter.h"
#include "scene/History.h"

namespace qorv {

VPToolPaintBase::CastFunction VPToolPaintBase::CastHook = nullptr;
VPToolPaintBase::ArmFunction VPToolPaintBase::ArmHook = nullptr;
void (*VPToolPaintBase::PrepareHook)() = nullptr;

LayerPainter& VPToolPaintBase::painter()
{
    static LayerPainter engine;
    return engine;
}

VPToolPaintBase::PaintSettings& VPToolPaintBase::paintSettings()
{
    if (!getToolSettings())
        loadSettings();
    return *static_cast<PaintSettings*>(getToolSettings());
}

bool VPToolPaintBase::mouseDown(const VPInputParams& params)
{
    if (!CastHook)
        return false;
    SurfaceContact contact;
    Input::StylusState stylus;
    const bool hit = CastHook(params, contact, stylus);
    return strokePress(hit ? &contact : nullptr, stylus);
}

void VPToolPaintBase::mouseDrag(const VPInputParams& params)
{
    if (!mPressed || !CastHook)
        return;
    SurfaceContact contact;
    Input::StylusState stylus;
    if (CastHook(params, contact, stylus))
        strokeMove(&contact, stylus);
}

bool VPToolPaintBase::strokePress(const SurfaceContact* hit, const Input::StylusState& stylus)
{
    if (!ArmHook)
        return false;
    LayerPainter& engine = painter();
    if (engine.strokeActive())
        engine.on3DRelease();
    PaintSettings& settings = paintSettings();
    mErasing = isEraser() || stylus.type == 2;
    if (!ArmHook(engine, *this))
        return false;
    engine.activeBrush() = settings.brush;
    mPressed = true;
    mStarted = false;
    // A press beside the mesh still belongs to the tool: the stroke starts where the
    // drag first reaches a paintable surface.
    strokeMove(hit, stylus);
    return true;
}

void VPToolPaintBase::strokeMove(const SurfaceContact* hit, const Input::StylusState& stylus)
{
    if (!mPressed || !hit)
        return;
    LayerPainter& engine = painter();
    engine.contact = *hit;
    if (engine.strokeActive()) {
        engine.on3DDrag(stylus, false);
    } else {
        engine.on3DClick(stylus, false);
        mStarted = true;
    }
}

void VPToolPaintBase::mouseUp(const VPInputParams&) { endStroke(); }

void VPToolPaintBase::onDeactivate() { endStroke(); }

void VPToolPaintBase::endStroke()
{
    if (!mPressed)
        return;
    mPressed = false;
    LayerPainter& engine = painter();
    const bool painted = mStarted;
    mStarted = false;
    engine.on3DRelease();
    engine.clearTarget();
    if (painted)
        History::setUndoHint("Paint");
}

}  // namespace qorv
