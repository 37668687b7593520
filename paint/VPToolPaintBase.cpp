#include "paint/VPToolPaintBase.h"

#include "app/KeyBind.h"
#include "paint/LayerPainter.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"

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

void VPToolPaintBase::globalInputKey(const Input& input)
{
    static const KeyBind kPaintBaseEscape("escape");
    if (LayerProject::selected && input.hasNewShortcut(kPaintBaseEscape, false, false, true))
        selectNone();
    VPTool::globalInputKey(input);
}

float& VPToolPaintBase::selectionMaskAlpha()
{
    static float alpha = 0.5f;
    return alpha;
}

void VPToolPaintBase::selectAll()
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    const uint32_t width = project->options.width;
    const uint32_t height = project->options.height;
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        SmartReference<TextureResource> mask(project->getPixelSelection(tile.tile));
        const bool fits = mask && mask->getTexture().valid(false) && mask->getTexture().getDesc().width == width &&
                          mask->getTexture().getDesc().height == height;
        if (!fits) {
            rux::TextureDesc desc;
            desc.width = uint16_t(width);
            desc.height = uint16_t(height);
            desc.format = rux::PIXEL_FORMAT_R8;
            desc.renderTarget = true;
            desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
            mask = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        }
        if (!mask || !mask->getTexture().valid(false)) {
            Log::error("Select All: no %u x %u selection mask could be made for tile %u", width, height,
                       tile.tile.toUDIMIndex());
            continue;
        }
        rux::Output output;
        if (output.create(&mask->getTexture(), nullptr)) {
            rux::Output* previous = rux::Render::getOutput();
            rux::Render::setOutput(&output);
            rux::Render::clear(rux::CLEAR_COLOR0, 1.0f, 1.0f, 1.0f, 1.0f);
            rux::Render::setOutput(previous);
        }
        project->setPixelSelection(tile.tile, mask);
    }
    History::setUndoHint("Select All");
}

void VPToolPaintBase::selectNone()
{
    History::setUndoHint("Deselect");
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    // Through setPixelSelection, so the stored copy of each mask goes too and a save
    // or undo step does not bring the selection back.
    std::vector<UDIMTile> tiles;
    for (const auto& [tile, mask] : project->pixelSelections)
        tiles.push_back(tile);
    for (const UDIMTile& tile : tiles)
        project->setPixelSelection(tile, SmartReference<TextureResource>());
    project->pixelSelections.clear();
    project->pixelSelectionChanged = true;
}

}  // namespace qorv
