#include "paint/VPToolPaintBase.h"

#include "app/KeyBind.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "paint/LayerPainter.h"
#include "paint/PaintSelectionOutline.h"
#include "paint/PaintStroke.h"
#include "paint/SmudgeSpacing.h"
#include "paint/StencilWidget.h"
#include "render/ToolState.h"
#include "render/VPDrawParams.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

VPToolPaintBase::CastFunction VPToolPaintBase::CastHook = nullptr;
VPToolPaintBase::ArmFunction VPToolPaintBase::ArmHook = nullptr;
void (*VPToolPaintBase::PrepareHook)() = nullptr;
void (*VPToolPaintBase::DrawSymmetryHook)(const BrushSymmetrySettings&, Viewport*) = nullptr;
void (*VPToolPaintBase::DrawLinePreviewHook)(const vec4&, const vec4&, const VPDrawParams&) = nullptr;
VPToolPaintBase::GeometryAtPixelFunction VPToolPaintBase::GeometryAtPixelHook = nullptr;
VPToolPaintBase::ViewKeyFunction VPToolPaintBase::ViewKeyHook = nullptr;
VPToolPaintBase::CastInViewportFunction VPToolPaintBase::CastInViewportHook = nullptr;
VPToolPaintBase::DescribeFunction VPToolPaintBase::DescribeHook = nullptr;
VPToolPaintBase::CanvasDescribeFunction VPToolPaintBase::CanvasDescribeHook = nullptr;
VPToolPaintBase::CanvasViewportFunction VPToolPaintBase::CanvasViewportHook = nullptr;
VPToolPaintBase::CastAtFunction VPToolPaintBase::CastAtHook = nullptr;
VPToolPaintBase::ProjectFunction VPToolPaintBase::ProjectHook = nullptr;
FrameBacking* (*VPToolPaintBase::SceneBackingHook)(Viewport*) = nullptr;
VPToolPaintBase::ViewProjectionFunction VPToolPaintBase::ViewProjectionHook = nullptr;
VPToolPaintBase::ScreenMatricesFunction VPToolPaintBase::ScreenMatricesHook = nullptr;

namespace {

// The snap directions of a constrained drag, in the order that wins ties.
constexpr vec2 kPaintBaseSnaps[4] = {{1.0f, 0.0f}, {0.707f, 0.707f}, {0.0f, 1.0f}, {0.707f, -0.707f}};
// Pixels a constrained drag must leave its anchor by before a direction is chosen.
constexpr float kPaintBaseDeadZone = 5.0f;

}  // namespace

bool& VPToolPaintBase::lastPosValid()
{
    static bool valid = false;
    return valid;
}

vec4& VPToolPaintBase::lastStrokePos()
{
    static vec4 position{0, 0, 0, 0};
    return position;
}

const void*& VPToolPaintBase::lastViewport()
{
    static const void* viewport = nullptr;
    return viewport;
}

LayerPainter& VPToolPaintBase::painter() { return LayerPainter::engine(); }

VPToolPaintBase::PaintSettings& VPToolPaintBase::paintSettings()
{
    if (!getToolSettings())
        loadSettings();
    return *static_cast<PaintSettings*>(getToolSettings());
}

Brush& VPToolPaintBase::brush()
{
    if (ToolPalette* palette = ToolPalette::edited())
        return palette->getSettings(getPaintToolID()).brush;
    return paintSettings().brush;
}

float VPToolPaintBase::strokeOpacity() const
{
    if (ToolPalette* palette = ToolPalette::edited())
        return qorv::strokeOpacity(palette->getSettings(getPaintToolID()).brush);
    const auto* settings = static_cast<const PaintSettings*>(getToolSettings());
    return qorv::strokeOpacity(settings ? settings->brush : Brush());
}

int32_t VPToolPaintBase::strokeTipFrames() const
{
    const auto* settings = static_cast<const PaintSettings*>(getToolSettings());
    const ToolPalette* palette = ToolPalette::edited();
    const int32_t frames = palette    ? palette->getSettings(getPaintToolID()).brush.texFrames
                           : settings ? settings->brush.texFrames
                                      : Brush().texFrames;
    return std::max(frames, 1);
}

void VPToolPaintBase::takeScreenView(const VPInputParams& params)
{
    // A stroke in a 3D view after one in the canvas is the viewport's again.
    painter().setPaintingInViewport(true);
    matrix view, projection;
    if (ScreenMatricesHook) {
        if (ScreenMatricesHook(params, view, projection))
            painter().setScreenProjectionMatrices(view, projection);
        else
            painter().clearScreenView();
        return;
    }
    matrix viewProjection;
    if (ViewProjectionHook && ViewProjectionHook(params, viewProjection))
        painter().setScreenView(viewProjection);
    else
        painter().clearScreenView();
}

bool VPToolPaintBase::mouseDown(const VPInputParams& params)
{
    if (!CastHook)
        return false;
    takeScreenView(params);
    EventInfo e;
    e.button = 1;
    if (DescribeHook && !DescribeHook(params, e))
        return false;
    SurfaceContact contact;
    Input::StylusState stylus;
    const bool hit = e.button == 1 && CastHook(params, contact, stylus);
    const CastAt castAt = [&params](float x, float y, SurfaceContact& c) {
        return CastAtHook && CastAtHook(params, x, y, c);
    };
    const Project project = [&params](const vec4& world, vec4& pixel) {
        return ProjectHook && ProjectHook(params, world, pixel);
    };
    return pressEvent(e, hit ? &contact : nullptr, stylus, castAt, project);
}

bool VPToolPaintBase::readEvent(const VPInputParams& params, EventInfo& e, SurfaceContact& contact,
                                Input::StylusState& stylus, bool& hit)
{
    if (!CastHook)
        return false;
    e.button = 1;
    if (DescribeHook && !DescribeHook(params, e))
        return false;
    hit = CastHook(params, contact, stylus);
    return true;
}

void VPToolPaintBase::mouseDrag(const VPInputParams& params)
{
    EventInfo e;
    SurfaceContact contact;
    Input::StylusState stylus;
    bool hit = false;
    if (!mPressed || !readEvent(params, e, contact, stylus, hit))
        return;
    // Only a stroke's own events say which view it is painted from: a hover in another
    // viewport (or a canvas stroke after it) must not take the stencil's view.
    takeScreenView(params);
    // With Shift the cast moves onto the constrained line (the first cast gave the stylus).
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    const CastAt castAt = [&params](float x, float y, SurfaceContact& c) {
        return CastAtHook && CastAtHook(params, x, y, c);
    };
    if (mLineMode && CastAtHook)
        dragEvent(e, stylus, castAt);
    else
        moveEvent(e, hit ? &contact : nullptr, stylus, castAt);
}

void VPToolPaintBase::moveEvent(const EventInfo& e, const SurfaceContact* hit, const Input::StylusState& stylus,
                                const CastAt& castAt)
{
    const vec2 from(mPointer.x, mPointer.y), to(e.x, e.y);
    const float distance = length(to - from);
    const float cap = std::sqrt(e.width * e.width + e.height * e.height) / kDragStep;
    const float steps = std::min(distance / kDragStep, cap);
    const int n = mPressed && castAt && e.viewport == mViewport && std::isfinite(steps) && steps > 1.0f
                      ? int(std::ceil(steps))
                      : 1;
    for (int i = 1; i < n; ++i) {
        const float t = float(i) / float(n);
        Input::StylusState between = stylus;
        between.pressure = mPointerStylus.pressure + (stylus.pressure - mPointerStylus.pressure) * t;
        between.tiltX = mPointerStylus.tiltX + (stylus.tiltX - mPointerStylus.tiltX) * t;
        between.tiltY = mPointerStylus.tiltY + (stylus.tiltY - mPointerStylus.tiltY) * t;
        SurfaceContact c;
        if (castAt(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, c))
            strokeMove(&c, between);
    }
    mViewport = e.viewport;
    mPointer = vec4(e.x, e.y, 0, 0);
    mPointerStylus = stylus;
    strokeMove(hit, stylus);
}

bool VPToolPaintBase::pressEvent(const EventInfo& e, const SurfaceContact* hit, const Input::StylusState& stylus,
                                 const CastAt& castAt, const Project& project)
{
    mViewport = e.viewport;
    mPointer = vec4(e.x, e.y, 0, 0);
    mPointerStylus = stylus;
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    // Control with the right button is the brush's: no paint.
    if (e.button == 3 && ((e.modifiers & 2u) != 0 || isCtrlDown()) && !painter().strokeIsActive())
        return true;
    if (e.button != 1)
        return false;
    if (hit && mLineMode && lastPosValid() && e.viewport == lastViewport()) {
        drawLine(lastStrokePos(), hit->hitPos, e, castAt, project);
    } else if (!strokePress(hit, stylus)) {
        return false;
    }
    if (hit) {
        lastStrokePos() = hit->hitPos;
        lastPosValid() = true;
    }
    return true;
}

void VPToolPaintBase::dragEvent(EventInfo e, const Input::StylusState& stylus, const CastAt& castAt)
{
    mViewport = e.viewport;
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    if (mLineMode)
        constrainPoint(e.x, e.y);
    mPointer = vec4(e.x, e.y, 0, 0);
    mPointerStylus = stylus;
    SurfaceContact contact;
    if (castAt && castAt(e.x, e.y, contact))
        strokeMove(&contact, stylus);
}

void VPToolPaintBase::releaseEvent(const EventInfo& e)
{
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    if (e.button != 1)
        return;
    lastViewport() = e.viewport;
    if (mStarted) {
        lastStrokePos() = painter().getContact().hitPos;
        lastPosValid() = true;
    }
}

void VPToolPaintBase::checkShift(bool shift, const vec4& position)
{
    const bool zero = mConstraint.x == 0.0f && mConstraint.y == 0.0f;
    if (!painter().strokeIsActive() || (!shift && zero)) {
        mAnchor = vec4(position.x, position.y, 0.0f, 0.0f);
        mConstraint = vec4(0, 0, 0, 0);
    }
    mLineMode = shift;
}

void VPToolPaintBase::constrainPoint(float& x, float& y)
{
    const vec2 d(x - mAnchor.x, y - mAnchor.y);
    if (mConstraint.x == 0.0f && mConstraint.y == 0.0f) {
        if (length(d) < kPaintBaseDeadZone) {
            x = mAnchor.x;
            y = mAnchor.y;
            return;
        }
        float best = 0.0f;
        for (const vec2& snap : kPaintBaseSnaps) {
            const float along = std::fabs(dot(snap, d));
            if (along > best) {
                best = along;
                mConstraint = vec4(snap.x, snap.y, 0.0f, 0.0f);
            }
        }
    }
    const float t = d.x * mConstraint.x + d.y * mConstraint.y;
    x = mAnchor.x + mConstraint.x * t;
    y = mAnchor.y + mConstraint.y * t;
}

int VPToolPaintBase::drawLine(const vec4& from, const vec4& to, const EventInfo& e, const CastAt& castAt,
                              const Project& project)
{
    if (e.viewport != lastViewport() || e.viewport != mViewport)
        return 0;
    const vec4 gap = to - from;
    if (!(length(vec3(gap.x, gap.y, gap.z)) >= 1e-4f))
        return 0;
    // An end behind the camera has no pixel to walk to.
    vec4 p0, p1;
    if (!project || !project(from, p0) || !project(to, p1))
        return 0;
    SurfaceContact start;
    if (!castAt || !castAt(p0.x, p0.y, start))
        return 0;
    if (painter().strokeIsActive())
        endStroke();
    // A projected end far outside the view would ask for millions of samples: no more
    // than one per 10 pixels of the viewport's diagonal.
    const float distance = length(vec3(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z));
    const float cap = std::sqrt(e.width * e.width + e.height * e.height) / 10.0f;
    const float steps = std::min(distance / 10.0f, cap);
    const int n = std::isfinite(steps) && steps > 0.0f ? int(steps) : 0;
    Input::StylusState pen;
    pen.type = 1;
    pen.pressure = 1.0f;
    if (!strokePress(&start, pen))
        return 0;
    const int count = n + 2;
    int painted = 0;
    for (int i = 1; i <= count; ++i) {
        const float t = float(i) / float(count);
        SurfaceContact c;
        if (castAt(p0.x * (1.0f - t) + p1.x * t, p0.y * (1.0f - t) + p1.y * t, c)) {
            strokeMove(&c, pen);
            ++painted;
        }
    }
    return painted;
}

bool VPToolPaintBase::strokePress(const SurfaceContact* hit, const Input::StylusState& stylus)
{
    if (!ArmHook)
        return false;
    LayerPainter& engine = painter();
    if (engine.strokeIsActive())
        engine.on3DRelease();
    mErasing = isEraser() || stylus.type == 2;
    // The stroke the hook arms starts from this tool's brush (a transfer tool takes it
    // as its stroke begins).
    engine.getActiveBrush() = brush();
    if (!ArmHook(engine, *this))
        return false;
    if (!laysPaint()) {
        const int w = engine.tileWidth(), h = engine.tileHeight();
        engine.setTarget(w, h, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    }
    engine.getActiveBrush() = brush();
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
    engine.getContact() = *hit;
    if (engine.strokeIsActive()) {
        engine.on3DDrag(stylus, false);
    } else {
        engine.setDabSpacing(dabSpacing());
        updateDataWhenHit();
        engine.on3DClick(stylus, false);
        mStarted = true;
    }
}

void VPToolPaintBase::mouseUp(const VPInputParams& params)
{
    EventInfo e;
    e.button = 1;
    if (!DescribeHook || DescribeHook(params, e))
        releaseEvent(e);
    endStroke();
}

void VPToolPaintBase::onActivate() { painter().setBrushArmed(true); }

void VPToolPaintBase::onDeactivate()
{
    lastPosValid() = false;
    endStroke();
    painter().setBrushArmed(false);
}

namespace {

// Whether `target` is `layer` or lies anywhere below it; pointers are only compared.
bool layerSubtreeHolds(const Layer& layer, const Layer* target, uint32_t depth = 0)
{
    if (&layer == target)
        return true;
    if (depth > 1000)  // deeper than any tree the layer window builds
        return false;
    for (const auto* list : {&layer.colorChildren, &layer.maskChildren})
        for (const SmartReference<Layer>& child : *list)
            if (child && layerSubtreeHolds(*child, target, depth + 1))
                return true;
    return false;
}

// Tells the engine that every effect of the subtree is going.
void forgetSubtreeEffects(LayerPainter& engine, const Layer& layer, uint32_t depth = 0)
{
    if (depth > 1000)
        return;
    for (LayerEffect* effect : {layer.effect.get(), layer.maskEffect.get(), layer.syncPoint.get()})
        if (effect) {
            engine.forceFinish(effect);
            engine.effectWasDeleted(*effect);
        }
    for (const auto* list : {&layer.colorChildren, &layer.maskChildren})
        for (const SmartReference<Layer>& child : *list)
            if (child)
                forgetSubtreeEffects(engine, *child, depth + 1);
}

}  // namespace

void VPToolPaintBase::finishStrokeIntoRemovedLayer(const Layer& removed)
{
    LayerPainter& engine = painter();
    // A stroke into the subtree ends first (the layers are still in the tree: it takes its
    // last hand-over); then nothing of the engine's lays into their effects any more.
    struct Forget {
        LayerPainter& engine;
        const Layer& removed;
        ~Forget() { forgetSubtreeEffects(engine, removed); }
    } forget{engine, removed};
    const Layer* target = engine.targetLayer();
    if (!target || !layerSubtreeHolds(removed, target))
        return;
    auto* tool = dynamic_cast<VPToolPaintBase*>(ToolState::editor().getActiveTool());
    if (tool && tool->mPressed) {
        tool->endStroke();
        return;
    }
    // A stroke no painting tool holds (a script's): the engine ends it alone.
    if (engine.strokeIsActive())
        engine.on3DRelease();
    engine.clearTarget();
}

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
    // A canvas stroke after this one paints without a view to lay the stencil over.
    engine.clearScreenView();
    if (painted)
        History::setUndoHint("Paint");
    strokeEnded();
}

void VPToolPaintBase::globalInputKey(const Input& input)
{
    static const KeyBind kPaintBaseEscape("escape");
    checkShift(input.isShiftModDown(true), mAnchor);
    const bool escape =
        input.keys[Input::Escape].pressed || input.hasNewShortcut(kPaintBaseEscape, false, false, true);
    // Escape also forgets where a Shift-click line would start.
    if (escape)
        lastPosValid() = false;
    if (LayerProject::selected && input.hasNewShortcut(kPaintBaseEscape, false, false, true))
        selectNone();
    VPTool::globalInputKey(input);
}

bool VPToolPaintBase::projectGeometryAtPixel(Viewport* viewport, float x, float y, vec4& position)
{
    return viewport && GeometryAtPixelHook && GeometryAtPixelHook(viewport, x, y, position);
}

int32_t VPToolPaintBase::getMouseCursor(Viewport* viewport, float x, float y)
{
    constexpr int32_t kArrow = 0, kCrosshair = 2;
    vec4 position;
    return projectGeometryAtPixel(viewport, x, y, position) ? kCrosshair : kArrow;
}

float& VPToolPaintBase::selectionMaskAlpha()
{
    static float alpha = 0.5f;
    return alpha;
}

void VPToolPaintBase::drawSelectionOutline(Viewport* viewport)
{
    LayerProject* project = LayerProject::selected;
    FrameBacking* backing = viewport && SceneBackingHook ? SceneBackingHook(viewport) : nullptr;
    if (!project || !backing || !project->hasPixelSelection())
        return;
    PaintSelectionOutlineParams params;
    params.clockSeconds = AppClock::Current;
    params.maskOpacity = selectionMaskAlpha();
    drawPaintSelectionOutline(*project, *backing, params);
}

void VPToolPaintBase::drawInterface(const VPDrawParams& params) { drawSelectionOutline(params.viewport); }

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

SmudgeTransfer& VPToolSmudge::transfer()
{
    static SmudgeTransfer running;
    return running;
}

void VPToolSmudge::updateDataWhenHit()
{
    transfer().startRunning(true);
    transfer().countRun();
    // The engine's smudge tool becomes its transfer tool for the stroke: the engine walks
    // the stroke dab by dab and hands the tool every splot.
    LayerPainter::startRunningTransferTool(LayerPainter::kSmudgeType, true);
}

void VPToolSmudge::strokeEnded()
{
    transfer().startRunning(false);
    // The stroke's last hand-over is behind it: the engine forgets its transfer tool.
    if (painter().isSmudgeToolRunning())
        painter().clearTransferPaintTool();
}

PaintStroke::SpacingHook VPToolSmudge::dabSpacing()
{
    // On a mesh the engine's smudge tool spaces the dabs it drags paint between by its
    // stickers (a texel of its paint buffers, then of the islands they cover). A dab on no
    // mesh is laid into the tile on the CPU, a texel of the tile at the dab's triangle, else
    // the brush's spacing.
    PaintStroke::SpacingHook texel =
        smudgeSpacingHook([]() { return std::max(painter().tileWidth(), painter().tileHeight()); });
    return [texel = std::move(texel)](PaintStroke& stroke, float& spacing, float& multiplier) {
        if (LayerPainter::TransferSpacingHook && !stroke.newPoints.empty() && stroke.newPoints.back().subMesh)
            LayerPainter::TransferSpacingHook(LayerPainter::kSmudgeType, stroke, spacing, multiplier);
        else
            texel(stroke, spacing, multiplier);
    };
}

bool VPToolSmudge::smudgePress(const EventInfo& e)
{
    if (e.button != 1 || transfer().isRunning())
        return false;
    brush().projection.projectionMode = uint8_t(BrushProjectionMode::Sticker);
    return true;
}

bool VPToolSmudge::mouseDown(const VPInputParams& params)
{
    EventInfo e;
    e.button = 1;
    if (DescribeHook && !DescribeHook(params, e))
        return true;
    if (!smudgePress(e))
        return true;
    return VPToolLayerPainter::mouseDown(params);
}

void VPToolSmudge::mouseDrag(const VPInputParams& params)
{
    if (painter().getContact().subMesh)
        VPToolLayerPainter::mouseDrag(params);
}

void VPToolLayerPainter::adjustKeys(bool zDown, bool zPressed, bool zReleased, bool ctrl, bool alt, bool cmd)
{
    mAdjustKey = zDown;
    if (zPressed) {
        mTap = !ctrl && !alt && !lineMode() && !cmd;
    } else if (zReleased) {
        if (mTap) {
            BrushStencilSettings& stencil = brush().stencil;
            stencil.enabled = !stencil.enabled;
        }
        mTap = false;
    }
}

void VPToolLayerPainter::globalInputKey(const Input& input)
{
    // The common keys first: they take Shift, so a Z pressed with Shift held is no tap.
    VPToolPaintBase::globalInputKey(input);
    const Input::ButtonState& z = input.keys[Input::Z];
    adjustKeys(z.down, z.pressed, z.released, input.keys[Input::Ctrl].down, input.keys[Input::Alt].down,
               input.keys[Input::Cmd].down);
}

void VPToolLayerPainter::beginStencilRotation()
{
    mStencilRotation = brush().stencil.rotation;
    mAdjusting = true;
}

float VPToolLayerPainter::stencilRotationValue(float accumulated, bool steps)
{
    return steps ? std::round(accumulated / 45.0f) * 45.0f : accumulated;
}

void VPToolLayerPainter::stencilRotationDrag(float s)
{
    mTap = false;
    const float n = std::trunc(s);
    if (!mAdjusting || n == 0.0f || !std::isfinite(n))
        return;
    const float step = s > 0.0f ? 0.5f : -0.5f;
    BrushStencilSettings& stencil = brush().stencil;
    for (float i = 0.0f; i < std::fabs(n); i += 1.0f) {
        mStencilRotation += step;
        stencil.rotation = stencilRotationValue(mStencilRotation, lineMode());
    }
}

bool VPToolLayerPainter::mouseDown(const VPInputParams& params)
{
    // A press always starts afresh: a shortcut drag cut off by a tool change has no release.
    mShortcutButton = 0;
    EventInfo e;
    e.button = 1;
    const bool described = !DescribeHook || DescribeHook(params, e);
    if (described && isCtrlDown())
        e.modifiers |= 2u;
    const bool stroking = painter().strokeIsActive();
    const bool control = (e.modifiers & 2u) != 0, shift = (e.modifiers & 1u) != 0;
    const bool brushDrag = e.button == 3 && control && !stroking;
    const bool stencilDrag =
        mAdjustKey && !stroking && (e.button == 2 || e.button == 3 || (e.button == 1 && shift && control));
    if (described && (brushDrag || stencilDrag)) {
        mShortcutButton = e.button;
        mShortcutX = e.x;
        mShortcutY = e.y;
        return true;
    }
    if (!mAdjustKey || stroking) {
        mSmoother.mouseDown(params, brush().smoothing);
        return VPToolPaintBase::mouseDown(params);
    }
    if (!described || e.button != 1)
        return false;
    beginStencilRotation();
    mAdjustX = e.x;
    mAdjustY = e.y;
    return true;
}

void VPToolLayerPainter::mouseDrag(const VPInputParams& params)
{
    if (mShortcutButton) {
        EventInfo e;
        if (DescribeHook && !DescribeHook(params, e))
            return;
        if (isCtrlDown())
            e.modifiers |= 2u;
        const vec4 delta(e.x - mShortcutX, e.y - mShortcutY, 0.0f, 0.0f);
        mShortcutX = e.x;
        mShortcutY = e.y;
        checkDragShortcuts(mShortcutButton, delta, e.modifiers, e.height);
        return;
    }
    if (!mAdjusting) {
        mTap = false;
        mSmoother.mouseDrag(params);
        return;
    }
    EventInfo e;
    if (DescribeHook && !DescribeHook(params, e))
        return;
    const float s = (e.x - mAdjustX) + (e.y - mAdjustY);
    // The movement not yet spent in whole pixels waits for the next step.
    const float spent = std::trunc(s);
    mAdjustX += spent;
    stencilRotationDrag(s);
}

void VPToolLayerPainter::mouseUp(const VPInputParams& params)
{
    if (mShortcutButton) {
        mShortcutButton = 0;
        return;
    }
    if (mAdjusting) {
        mAdjusting = false;
        return;
    }
    mSmoother.mouseUp(params);
    VPToolPaintBase::mouseUp(params);
}

bool VPToolLayerPainter::showsSymmetryPlane(const Brush& brush, bool guidesShown, bool flag)
{
    return brush.symmetry.enabled && guidesShown && !flag;
}

void VPToolLayerPainter::drawSymmetryInterface(Viewport* viewport, bool guidesShown, bool flag)
{
    if (viewport && DrawSymmetryHook && showsSymmetryPlane(brush(), guidesShown, flag))
        DrawSymmetryHook(brush().symmetry, viewport);
}

void VPToolLayerPainter::mouseMove(const VPInputParams& params)
{
    EventInfo e;
    SurfaceContact contact;
    Input::StylusState stylus;
    bool hit = false;
    if (!readEvent(params, e, contact, stylus, hit))
        return;
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    setHover(e.viewport, hit ? &contact : nullptr);
    // The event's viewport is the viewport control the description took from the event.
    setTrace(static_cast<Viewport*>(const_cast<void*>(e.viewport)), e.x, e.y);
}

uint64_t VPToolLayerPainter::traceKey(uint64_t viewKey, uint64_t brushHash)
{
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t key = brushHash;
    for (int i = 0; i < 8; ++i) {
        key *= kPrime;
        key ^= (viewKey >> (8 * i)) & 0xFFu;
    }
    return key;
}

void VPToolLayerPainter::setTrace(Viewport* viewport, float x, float y)
{
    uint64_t view = 0;
    if (!viewport || !ViewKeyHook || !ViewKeyHook(viewport, view)) {
        mTraceViewport = nullptr;
        return;
    }
    mTraceViewport = viewport;
    mTraceX = x;
    mTraceY = y;
    mTraceKey = traceKey(view, brush().getHash());
}

bool VPToolLayerPainter::checkUpdateTrace()
{
    // A stroke traces with its own events; the trace only keeps the previews right.
    if (!mTraceViewport || !ViewKeyHook || !CastInViewportHook || isStroking() || painter().strokeIsActive())
        return false;
    uint64_t view = 0;
    if (!ViewKeyHook(mTraceViewport, view)) {
        mTraceViewport = nullptr;
        return false;
    }
    const uint64_t key = traceKey(view, brush().getHash());
    if (key == mTraceKey)
        return false;
    mTraceKey = key;
    SurfaceContact contact;
    const bool hit = CastInViewportHook(mTraceViewport, mTraceX, mTraceY, contact);
    setHover(mTraceViewport, hit ? &contact : nullptr);
    return true;
}

void VPToolLayerPainter::viewportGettingDeleted(Viewport* viewport)
{
    if (viewport == mTraceViewport)
        mTraceViewport = nullptr;
    if (viewport == mHoverViewport) {
        mHoverViewport = nullptr;
        mHoverHit = false;
    }
    VPToolPaintBase::viewportGettingDeleted(viewport);
}

void VPToolLayerPainter::setHover(const void* viewport, const SurfaceContact* hit)
{
    mHoverViewport = viewport;
    mHoverHit = hit != nullptr;
    mHoverOnCanvas = false;
    if (hit)
        mHoverPosition = hit->hitPos;
    mOverlayReady = false;
    LayerPainter& engine = painter();
    if (!hit || isStroking() || engine.strokeIsActive())
        return;
    // The overlay shows what a press would paint. Hovering never arms the engine (an
    // armed target takes the layer's pixels as the next stroke's base, and an undo of
    // the last stroke then came back with them): between presses the overlay is painted
    // at the tile size the last press left (`setOverlayTileSize`) over the meshes it
    // armed. An undo may have replaced those since; the project's meshes now take their
    // place, as the next press would take them.
    if (!engine.hasTarget() && !engine.meshesStillLinked() && SurfaceContact::LinkedSubMeshHook &&
        LayerProject::selected)
        engine.setPaintableMeshes(SurfaceContact::LinkedSubMeshHook(), *LayerProject::selected);
    engine.getActiveBrush() = brush();
    mOverlayReady = engine.updateBrushOverlay(*hit);
}

bool VPToolLayerPainter::linePreview(const void* viewport, vec4& from, vec4& to) const
{
    const vec4& last = lastStrokePos();
    const bool atOrigin = last.x == 0.0f && last.y == 0.0f && last.z == 0.0f;
    if (!lineMode() || !lastPosValid() || atOrigin || isStroking() || painter().strokeIsActive() || !mHoverHit ||
        viewport != lastViewport() || viewport != mHoverViewport)
        return false;
    from = last;
    to = mHoverPosition;
    return true;
}

void VPToolLayerPainter::drawInterface(const VPDrawParams& params)
{
    VPToolPaintBase::drawInterface(params);
    // Turning the stencil hides the plane and the line until the drag paints again.
    if (mAdjustKey && !isStroking())
        return;
    vec4 from, to;
    if (DrawLinePreviewHook && params.viewport && linePreview(params.viewport, from, to))
        DrawLinePreviewHook(from, to, params);
    // The brush at the pointer, until a stroke lays the real thing.
    if (mOverlayReady && mHoverHit && params.viewport && params.viewport == mHoverViewport && !isStroking() &&
        !painter().strokeIsActive())
        painter().drawBrushPreview(params.viewport);
    drawSymmetryInterface(params.viewport, params.drawGuides, false);
    // The screen stencil over the viewport is drawOverlay's.
}

void VPToolLayerPainter::drawOverlay(const VPDrawParams& params)
{
    if (params.viewport && params.viewport == mHoverViewport)
        StencilWidget::drawStencilOverlay(params.viewport, brush().stencil,
                                          isStroking() || painter().strokeIsActive());
    // The lazy mouse's rope, in the viewport the stroke is held in (it knows which).
    mSmoother.drawOverlay(params.viewport);
}

}  // namespace qorv
