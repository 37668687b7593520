#include "paint/VPToolPaintGradient.h"

#include "geometry/Vec4Math.h"
#include "gui/AutoWindow.h"
#include "paint/GradientEditor.h"
#include "paint/StencilWidget.h"
#include "paint/ToolPalette.h"
#include "scene/Editor.h"
#include "render/VPDrawParams.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr uint32_t kGradientLeftButton = 1;
constexpr uint32_t kGradientShift = 1u;
constexpr uint32_t kGradientAlt = 4u;
// Frames during which 3D presses are swallowed after a release.
constexpr int32_t kGradientClickBlockFrames = 2;
// The radial range of a gradient whose ends coincide: small, never zero.
constexpr float kGradientShortestRange = 1e-6f;

// The whole tiles a texture-set coordinate lies past, at most `maximum`.
float gradientTileShift(float start, int32_t maximum)
{
    if (!(start > 0.0f))
        return 0.0f;
    return float(std::clamp(int32_t(std::trunc(start)), 0, std::max(0, maximum)));
}

uint32_t sGradientNoise = 0;

// Which of the Shift drag's lines an offset of absolute size (ax, ay) keeps to.
enum class GradientLine { Flat, Diagonal, Upright, DiagonalByWidth, Free };

GradientLine gradientLine(float ax, float ay)
{
    if (ax > 2.0f * ay)
        return GradientLine::Flat;
    if (ax > ay)
        return GradientLine::Diagonal;
    if (ay > 2.0f * ax)
        return GradientLine::Upright;
    if (ay > ax)
        return GradientLine::DiagonalByWidth;
    return GradientLine::Free;
}

// The absolute offset (ax, ay) kept to `line`.
vec2 gradientKeepTo(GradientLine line, float ax, float ay)
{
    switch (line) {
    case GradientLine::Flat: return vec2(ax, 0.0f);
    case GradientLine::Diagonal: return vec2(ay, ay);
    case GradientLine::Upright: return vec2(0.0f, ay);
    case GradientLine::DiagonalByWidth: return vec2(ax, ax);
    case GradientLine::Free: break;
    }
    return vec2(ax, ay);
}

}  // namespace

VPToolPaintGradient::ViewFunction VPToolPaintGradient::ViewHook = nullptr;
VPToolPaintGradient::CanvasFunction VPToolPaintGradient::CanvasHook = nullptr;
VPToolPaintGradient::RenderFunction VPToolPaintGradient::RenderHook = nullptr;
VPToolPaintGradient::ChannelsFunction VPToolPaintGradient::ChannelsHook = nullptr;
VPToolPaintGradient::FinishFunction VPToolPaintGradient::FinishHook = nullptr;
VPToolPaintGradient::DrawEndPointsFunction VPToolPaintGradient::DrawEndPointsHook = nullptr;
VPToolPaintGradient::DrawCanvasEndPointsFunction VPToolPaintGradient::DrawCanvasEndPointsHook = nullptr;

VPToolPaintGradient::VPToolPaintGradient() : VPToolPaintBase(kType, "Gradient") { loadSettings(); }

VPToolPaintGradient::~VPToolPaintGradient() = default;

VPToolPaintGradient::GradientSettings& VPToolPaintGradient::gradientSettings()
{
    if (!dynamic_cast<GradientSettings*>(getToolSettings()))
        loadSettings();
    return *static_cast<GradientSettings*>(getToolSettings());
}

bool VPToolPaintGradient::mouseDown(const VPInputParams& params)
{
    GradientView view;
    return ViewHook && ViewHook(params, view) && press3D(view);
}

void VPToolPaintGradient::mouseDrag(const VPInputParams& params)
{
    GradientView view;
    if (ViewHook && ViewHook(params, view))
        drag3D(view);
}

void VPToolPaintGradient::mouseUp(const VPInputParams& params)
{
    GradientView view;
    if (ViewHook && ViewHook(params, view))
        release3D(view);
    else
        endWithoutRepaint();
}

bool VPToolPaintGradient::canvasMouseDown(const CanvasInputParams& params)
{
    GradientCanvas canvas;
    return CanvasHook && CanvasHook(params, canvas) && press2D(canvas);
}

void VPToolPaintGradient::canvasMouseDrag(const CanvasInputParams& params)
{
    GradientCanvas canvas;
    if (CanvasHook && CanvasHook(params, canvas))
        drag2D(canvas);
}

void VPToolPaintGradient::canvasMouseUp(const CanvasInputParams& params)
{
    GradientCanvas canvas;
    if (CanvasHook && CanvasHook(params, canvas))
        release2D(canvas);
    else
        endWithoutRepaint();
}

void VPToolPaintGradient::endWithoutRepaint()
{
    const bool ending = dragging;
    dragging = false;
    if (ending && FinishHook)
        FinishHook(*this);
}

void VPToolPaintGradient::animate()
{
    if (clickBlock > 0)
        --clickBlock;
}

void VPToolPaintGradient::onActivate()
{
    VPToolPaintBase::onActivate();
    clickBlock = 0;
}

void VPToolPaintGradient::onDeactivate()
{
    VPToolPaintBase::onDeactivate();
    clickBlock = 0;
    endWithoutRepaint();
}

void VPToolPaintGradient::placeUI(Window& window)
{
    auto* host = dynamic_cast<AutoWindow*>(&window);
    GradientEditor* editor =
        Editor::Main ? Editor::Main->getWindow<GradientEditor>(GradientEditor::kWindowId) : nullptr;
    if (!host || !editor)
        return;
    editor->placeGUI(*editor);
    host->addElement(SmartReference<Control>(editor));
    host->arrangeElements();
}

bool VPToolPaintGradient::showsEndPoints(const void* drawn, const void* mouseover, bool begunHere)
{
    if (dragging)
        return begunHere;
    const bool apart = startScreen.x != endScreen.x || startScreen.y != endScreen.y;
    return drawn == mouseover && begunHere && apart && gradientSettings().showEndPoints;
}

vec4 VPToolPaintGradient::endPointArm(const vec4& start, const vec4& end)
{
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f) || !std::isfinite(length))
        return vec4(5.0f, 0.0f, 0.0f, 0.0f);
    return vec4(5.0f * dx / length, 5.0f * dy / length, 0.0f, 0.0f);
}

void VPToolPaintGradient::drawOverlay(const VPDrawParams& params)
{
    const void* mouseover = Editor::Main ? static_cast<const void*>(Editor::Main->getMouseoverViewport()) : nullptr;
    if (DrawEndPointsHook && showsEndPoints(params.viewport, mouseover, is3D))
        DrawEndPointsHook(startScreen, endScreen, params);
    // The stencil the gradient is laid through, over the viewport under the pointer.
    if (const ToolPalette* palette = ToolPalette::edited(); palette && params.viewport && params.viewport == mouseover)
        StencilWidget::drawStencilOverlay(params.viewport, palette->getSettings(PaintToolGradient).brush.stencil);
}

void VPToolPaintGradient::placeMiniUI(Window& window)
{
    if (GradientEditor* editor =
            Editor::Main ? Editor::Main->getWindow<GradientEditor>(GradientEditor::kWindowId) : nullptr)
        editor->placeMinibarUI(window);
}

bool VPToolPaintGradient::press3D(const GradientView& view)
{
    if (view.button != kGradientLeftButton)
        return false;
    if (clickBlock > 0)
        return true;
    if (view.modifiers & kGradientAlt)
        return false;
    viewProjection = view.viewProjection;
    startRayOrigin = endRayOrigin = view.rayOrigin;
    startRayDir = endRayDir = view.rayDirection;
    startScreen = endScreen = vec4(view.pointer.x, view.pointer.y, 0.0f, 0.0f);
    is2D = false;
    is3D = true;
    dragging = true;
    projectionMode = view.projectionMode;
    viewAxis = view.viewAxis;
    repaintGradient();
    return true;
}

void VPToolPaintGradient::drag3D(const GradientView& view)
{
    if (!dragging || view.button != kGradientLeftButton || (view.modifiers & kGradientAlt))
        return;
    endRayOrigin = view.rayOrigin;
    endRayDir = view.rayDirection;
    const vec4 pointer(view.pointer.x, view.pointer.y, 0.0f, 0.0f);
    // With Shift the viewports' ray is that of the constrained point (ViewHook).
    endScreen = (view.modifiers & kGradientShift) ? constrainEnd(startScreen, pointer) : pointer;
    repaintGradient();
}

void VPToolPaintGradient::release3D(const GradientView& view)
{
    const bool ending = dragging;
    if (view.button == kGradientLeftButton && !(view.modifiers & kGradientAlt) && dragging)
        repaintGradient();
    dragging = false;
    if (ending && FinishHook)
        FinishHook(*this);
    clickBlock = kGradientClickBlockFrames;
}

bool VPToolPaintGradient::press2D(const GradientCanvas& canvas)
{
    if (canvas.button != kGradientLeftButton || (canvas.modifiers & kGradientAlt))
        return true;
    viewProjection = canvas.viewProjection;
    is2D = true;
    is3D = false;
    dragging = true;
    startUV = endUV = canvas.uv;
    startScreen = endScreen = vec4(canvas.pointer.x, canvas.pointer.y, 0.0f, 0.0f);
    repaintGradient();
    return true;
}

void VPToolPaintGradient::drag2D(const GradientCanvas& canvas)
{
    // A drag the press did not start (another button's, or one with Alt) moves no end.
    if (!dragging || !is2D || canvas.button != kGradientLeftButton || (canvas.modifiers & kGradientAlt))
        return;
    const vec4 pointer(canvas.pointer.x, canvas.pointer.y, 0.0f, 0.0f);
    if (canvas.modifiers & kGradientShift) {
        constrainEnd2D(startUV, canvas.uv, startScreen, pointer, endUV, endScreen);
    } else {
        endUV = canvas.uv;
        endScreen = pointer;
    }
    repaintGradient();
}

void VPToolPaintGradient::release2D(const GradientCanvas& canvas)
{
    const bool ending = dragging;
    if (canvas.button == kGradientLeftButton && !(canvas.modifiers & kGradientAlt) && dragging && is2D)
        repaintGradient();
    dragging = false;
    if (ending && FinishHook)
        FinishHook(*this);
}

vec4 VPToolPaintGradient::constrainEnd(const vec4& start, const vec4& pointer)
{
    const float ax = std::fabs(pointer.x - start.x), ay = std::fabs(pointer.y - start.y);
    vec2 o = gradientKeepTo(gradientLine(ax, ay), ax, ay);
    if (pointer.x < start.x)
        o.x = -o.x;
    if (pointer.y < start.y)
        o.y = -o.y;
    return vec4(start.x + o.x, start.y + o.y, 0.0f, 0.0f);
}

void VPToolPaintGradient::constrainEnd2D(const vec2& startUV, const vec2& pointerUV, const vec4& startPixel,
                                         const vec4& pointerPixel, vec2& endUV, vec4& endPixel)
{
    const GradientLine line = gradientLine(std::fabs(pointerUV.x - startUV.x), std::fabs(pointerUV.y - startUV.y));
    vec2 uv = gradientKeepTo(line, std::fabs(pointerUV.x - startUV.x), std::fabs(pointerUV.y - startUV.y));
    vec2 px = gradientKeepTo(line, std::fabs(pointerPixel.x - startPixel.x), std::fabs(pointerPixel.y - startPixel.y));
    if (pointerUV.x < startUV.x)
        uv.x = -uv.x, px.x = -px.x;
    if (pointerUV.y < startUV.y)
        uv.y = -uv.y, px.y = -px.y;
    endUV = vec2(startUV.x + uv.x, startUV.y + uv.y);
    endPixel = vec4(startPixel.x + px.x, startPixel.y + px.y, 0.0f, 0.0f);
}

uint32_t VPToolPaintGradient::nextDitherSeed()
{
    sGradientNoise = sGradientNoise * 214013u + 2531011u;
    return sGradientNoise >> 24;
}

bool VPToolPaintGradient::repaintGradient()
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return true;
    History::setUndoHint("Paint Gradient");
    nextDitherSeed();
    uint32_t channels = 0;
    if (!ChannelsHook || !ChannelsHook(channels)) {
        const int32_t active = project->getActiveChannel();
        channels = gradientSettings().allChannels ? project->channels.word()
                   : active >= 0 && active < 24   ? 1u << active
                                                  : 0u;
    }
    bool drawn = false;
    for (int32_t c = 0; c < 24; ++c)
        if (channels & (1u << c))
            drawn = refreshGradient(c) || drawn;
    if (drawn)
        project->recomposite(false, "Gradient repainted");
    return true;
}

bool VPToolPaintGradient::refreshGradient(int32_t channel)
{
    // The normal channel holds directions a gradient of colours cannot paint.
    if (!LayerProject::selected || channel == kNormalChannel || !(is2D || is3D) || !RenderHook)
        return false;
    return RenderHook(*this, channel);
}

VPToolPaintGradient::Pass2D VPToolPaintGradient::pass2D(const vec2& startUV, const vec2& endUV, int32_t tileMode,
                                                         int32_t maxU, int32_t maxV)
{
    Pass2D p;
    vec2 s = startUV, e = endUV;
    if (tileMode == LayerProject::kTileModeMultipleSets) {
        const float du = gradientTileShift(s.x, maxU), dv = gradientTileShift(s.y, maxV);
        s.x -= du;
        e.x -= du;
        s.y -= dv;
        e.y -= dv;
    }
    p.uvRange = vec4(s.x, s.y, e.x, e.y);
    const float dx = endUV.x - startUV.x, dy = endUV.y - startUV.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Coinciding ends have no direction: the shader gets a unit one and a tiny range
    // instead of a division by zero.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        p.radialRange = kGradientShortestRange;
        p.direction = vec4(1.0f, 0.0f, 0.0f, -1.0f);
        return p;
    }
    const float x = dx / length, y = dy / length;
    p.radialRange = length;
    p.direction = vec4(x, y, y, -x);
    return p;
}

VPToolPaintGradient::Pass3D VPToolPaintGradient::pass3D(const vec4& startOrigin, const vec4& startDir,
                                                         const vec4& endOrigin, const vec4& endDir, bool orthographic)
{
    using geom::cross3;
    using geom::length3;
    using geom::normalize3;
    const vec4 s(startDir.x, startDir.y, startDir.z, 0.0f), e(endDir.x, endDir.y, endDir.z, 0.0f);
    const vec4 o1(startOrigin.x, startOrigin.y, startOrigin.z, 0.0f), o2(endOrigin.x, endOrigin.y, endOrigin.z, 0.0f);
    const vec4 m = (s + e) * 0.5f;
    Pass3D p;
    if (orthographic) {
        const vec4 u = normalize3(o2 - o1);
        p.planeNormal0 = u;
        p.planeNormal1 = u * -1.0f;
        const vec4 delta = o1 - o2;
        const float l = length3(delta);
        const vec4 n = normalize3(cross3(s, delta));
        p.crossPoint0 = m - n * (l * 0.5f);
        p.crossPoint1 = m + n * (l * 0.5f);
        p.crossNormal0 = n;
        p.crossNormal1 = n * -1.0f;
        p.radialRange = l;
        p.hasRadialRange = true;
        return p;
    }
    const vec4 se = cross3(s, e);
    p.planeNormal0 = cross3(se, s);
    p.planeNormal1 = cross3(e, se);
    const vec4 d = s - e;
    const float k = length3(d);
    const vec4 n = normalize3(cross3(m, d));
    const vec4 p1 = m - n * (k * 0.5f), p2 = m + n * (k * 0.5f);
    const vec4 q = cross3(p1, p2);
    p.crossNormal0 = cross3(q, p1);
    p.crossNormal1 = cross3(p2, q);
    p.crossPoint0 = o1;
    p.crossPoint1 = o2;
    return p;
}

float VPToolPaintGradient::stencilViewAspect(const matrix& vp)
{
    const float across = std::sqrt(vp.m[0] * vp.m[0] + vp.m[4] * vp.m[4] + vp.m[8] * vp.m[8]);
    const float up = std::sqrt(vp.m[1] * vp.m[1] + vp.m[5] * vp.m[5] + vp.m[9] * vp.m[9]);
    return across > 0.0f && std::isfinite(up / across) ? up / across : 1.0f;
}

}  // namespace qorv
