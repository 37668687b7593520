#include "viewport/VPCast.h"

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "geometry/Vec4Math.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/InputSmoother.h"
#include "paint/LayerPainter.h"
#include "paint/ScreenTrace.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintGradient.h"
#include "paint/VPToolPaintSelect.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/PolyDrawer.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPInputParams.h"
#include "texproject/LayerPainterSurface.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportCanvasParams.h"
#include "viewport/VPToolAreaSelect.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qorv {

namespace {

// Brings a UV into [0, 1) for projects that paint a single texture set; non-finite
// values stay as they are (the engine refuses them).
float vpCastWrap(float value)
{
    if (!std::isfinite(value))
        return value;
    const float wrapped = value - std::floor(value);
    return wrapped < 1.0f ? wrapped : 0.0f;
}

// The face normal in world space of the triangle whose corners start at index `first` of
// the sub-mesh's mesh, as the contact's normal and frame normal. Mesh data is outside
// input, so every index is checked before it is read.
void vpSetFaceNormal(const SubMeshSceneObject& sub, uint64_t first, SurfaceContact& contact)
{
    const Mesh* mesh = sub.getMesh();
    const float* positions = mesh ? mesh->attrib(0) : nullptr;
    const uint32_t stride = mesh ? mesh->components(0) : 0;
    if (!positions || stride < 3 || !mesh->indices || first + 3 > mesh->indexCount)
        return;
    vec4 corner[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t e = mesh->indices[first + uint64_t(i)];
        if (e >= mesh->vertexCount)
            return;
        const float* p = positions + size_t(e) * stride;
        corner[i] = sub.getWorldTransform().mulPoint(vec4(p[0], p[1], p[2], 1.0f));
    }
    const vec4 n = geom::cross3(corner[1] - corner[0], corner[2] - corner[1]);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 0.0f))
        return;
    contact.normal = vec4(n.x / length, n.y / length, n.z / length, 0.0f);
    contact.faceN = contact.normal;
    contact.setFrameRow(2, contact.normal);
}

// Whether the project paints the sub-mesh: one of its meshes, or one whose material it
// links only by name (a project read from a file before its names are matched to the
// scene's materials).
bool vpCastProjectPaints(const LayerProject& project, const SubMeshSceneObject& sub)
{
    if (project.hasMesh(sub.id))
        return true;
    const Material* material = sub.getEffectiveMaterial();
    if (!material || !project.linkedMaterials.empty())
        return false;
    const std::vector<std::string>& names = project.linkedMaterialNames;
    return std::find(names.begin(), names.end(), material->name) != names.end();
}

// A brush in Screen projection paints in the view's frame (screenTraceFrame): the cast
// at the pointer, then its frame made the screen's.
bool vpPaintCastAt(ViewportScene& viewport, float x, float y, SurfaceContact& contact)
{
    LayerPainter& engine = VPToolPaintBase::painter();
    if (!VPCast(&viewport, x, y, contact, nullptr, engine.strokeIsActive()))
        return false;
    const Brush& brush = engine.getActiveBrush();
    if (brush.projection.mode() != BrushProjectionMode::Screen)
        return true;
    float wx = x, wy = y;
    viewport.makeWorldSpace(wx, wy);
    const vec4 direction = viewport.getWSInputParams(wx, wy).rayDirection;
    matrix cameraToWorld = viewport.getViewMatrix();
    if (!cameraToWorld.invertAffine())
        cameraToWorld = matrix();
    const vec4 right(cameraToWorld.m[0], cameraToWorld.m[1], cameraToWorld.m[2], 0.0f);
    const float width = viewport.getBounds().getWidth(), height = viewport.getBounds().getHeight();
    screenTraceFrame(contact, x, y, width, height, direction, right, brush.projection.sizeMode == 1);
    return true;
}

bool vpCastPaintTool(const VPInputParams& params, SurfaceContact& contact, Input::StylusState& stylus)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport)
        return false;
    stylus = params.input.stylus;
    if (stylus.type == 0)
        stylus.pressure = 1.0f;
    return vpPaintCastAt(*viewport, params.x, params.y, contact);
}

bool vpDescribePaintEvent(const VPInputParams& params, VPToolPaintBase::EventInfo& info)
{
    info.viewport = params.viewport;
    info.x = params.x;
    info.y = params.y;
    info.width = params.viewWidth;
    info.height = params.viewHeight;
    info.button = params.button;
    info.modifiers = params.modifiers;
    // A Shift key that went down in the tick of the click is not yet among the event's
    // modifiers; a Shift-click must still draw its line.
    if (params.input.keys[Input::Shift].down)
        info.modifiers |= 1u;
    return true;
}

bool vpCastPaintToolAt(const VPInputParams& params, float x, float y, SurfaceContact& contact)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    return viewport && vpPaintCastAt(*viewport, x, y, contact);
}

bool vpProjectForPaintTool(const VPInputParams& params, const vec4& world, vec4& pixel)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport)
        return false;
    pixel = viewport->worldPosToVPPixelCoords(world);
    return pixel.w > 0.0f && std::isfinite(pixel.x) && std::isfinite(pixel.y);
}

bool vpPaintGeometryAtPixel(Viewport* viewport, float x, float y, vec4& position)
{
    auto* scene = dynamic_cast<ViewportScene*>(viewport);
    if (!scene)
        return false;
    scene->makeWorldSpace(x, y);
    const Viewport::MouseOverSample sample = scene->samplePixel(x, y, true);
    position = sample.position;
    auto* sub = dynamic_cast<SubMeshSceneObject*>(sample.hitObject);
    const LayerProject* project = LayerProject::selected;
    return sub && project && vpCastProjectPaints(*project, *sub);
}

// The camera of a marquee drag: the view-projection that View::project applies, so
// the marquee's corners (pixels from the lower left) and the surface agree.
bool vpMarqueeView(const VPInputParams& params, VPToolPaintSelectMarquee::MarqueeView& out)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport)
        return false;
    const matrix projection = viewport->getProjectionMatrix();
    out.view = viewport->getViewMatrix();
    rux::Mat::multiply(projection.m, out.view.m, out.viewProjection.m);
    matrix cameraToWorld = out.view;
    if (!cameraToWorld.invertAffine())
        return false;
    out.canvas = false;
    out.width = std::max(0.0f, viewport->getBounds().getWidth());
    out.height = std::max(0.0f, viewport->getBounds().getHeight());
    out.cameraZ = vec4(cameraToWorld.m[8], cameraToWorld.m[9], cameraToWorld.m[10], 0.0f);
    return true;
}

// The view of a gradient press or drag step: its ray, pointer and camera.
bool vpGradientView(const VPInputParams& params, VPToolPaintGradient::GradientView& out)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport)
        return false;
    const matrix view = viewport->getViewMatrix();
    rux::Mat::multiply(viewport->getProjectionMatrix().m, view.m, out.viewProjection.m);
    matrix cameraToWorld = view;
    if (!cameraToWorld.invertAffine())
        return false;
    out.viewAxis = vec4(cameraToWorld.m[8], cameraToWorld.m[9], cameraToWorld.m[10], 0.0f);
    out.rayOrigin = params.rayOrigin;
    out.rayDirection = params.rayDirection;
    out.pointer = vec4(params.x, params.y, 0.0f, 0.0f);
    out.projectionMode = int32_t(params.view.projection);
    out.button = params.button;
    out.modifiers = params.modifiers;
    return true;
}

// A gradient step in the 2D canvas: the UV and pixel under the pointer. The canvas's
// surface keeps no view-projection, so the gradient keeps the identity there.
bool vpGradientCanvas(const CanvasInputParams& params, VPToolPaintGradient::GradientCanvas& out)
{
    out.uv = vec2(params.canvasU, params.canvasV);
    out.pointer = vec4(params.x, params.y, 0.0f, 0.0f);
    out.button = uint32_t(std::max(params.button, 0));
    out.modifiers = params.firstKeyState.modifiers;
    return std::isfinite(params.canvasU) && std::isfinite(params.canvasV);
}

// A painting tool's canvas event: where in the canvas, the button and the UV under the
// pointer (the surface maps it into the UV range the canvas shows).
// The pen the canvas saw at its event, as painting code takes it.
Input::StylusState vpCanvasStylus(const CanvasPen& pen)
{
    Input::StylusState stylus;
    stylus.type = pen.type;
    stylus.pressure = pen.pressure;
    stylus.rotation = pen.rotation;
    stylus.tiltX = pen.tiltX;
    stylus.tiltY = pen.tiltY;
    return stylus;
}

bool vpPaintCanvasEvent(const CanvasInputParams& params, VPToolPaintBase::EventInfo& out, vec2& uv)
{
    if (!params.viewport || !std::isfinite(params.canvasU) || !std::isfinite(params.canvasV))
        return false;
    out.viewport = params.viewport;
    out.x = params.x;
    out.y = params.y;
    out.width = params.viewport->getBounds().getWidth();
    out.height = params.viewport->getBounds().getHeight();
    out.button = uint32_t(std::max(params.button, 0));
    out.modifiers = params.firstKeyState.modifiers;
    out.stylus = vpCanvasStylus(params.pen);
    uv = vec2(params.canvasU, params.canvasV);
    return true;
}

Viewport* vpPaintCanvasViewport(const CanvasDrawParams& params) { return params.viewport; }

// The canvas's overlays draw in a view over the whole canvas viewport (drawToolOverlay),
// whose points the surface's UV mapping gives.
bool vpPaintCanvasUVToClip(const CanvasDrawParams& params, float scaleBias[4])
{
    if (!params.viewport)
        return false;
    const float w = params.viewport->getBounds().getWidth(), h = params.viewport->getBounds().getHeight();
    if (!(w > 0.0f && h > 0.0f))
        return false;
    const vec4 a = params.viewport->uvToLocal(0.0f, 0.0f), b = params.viewport->uvToLocal(1.0f, 1.0f);
    scaleBias[0] = 2.0f * (b.x - a.x) / w;
    scaleBias[1] = 2.0f * (b.y - a.y) / h;
    scaleBias[2] = 2.0f * a.x / w - 1.0f;
    scaleBias[3] = 2.0f * a.y / h - 1.0f;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(scaleBias[i]))
            return false;
    return true;
}

bool vpPaintCanvasInputUVToClip(const CanvasInputParams& params, float scaleBias[4])
{
    CanvasDrawParams draw;
    draw.view = params.view;
    draw.viewport = params.viewport;
    draw.scene = params.scene;
    return vpPaintCanvasUVToClip(draw, scaleBias);
}

bool vpPaintCanvasContact(const CanvasInputParams& params, SurfaceContact& contact)
{
    if (!params.viewport || !std::isfinite(params.canvasU) || !std::isfinite(params.canvasV))
        return false;
    // Cast with the brush the engine paints with (a stroke's is the one it started with).
    SurfaceContact cast;
    if (!LayerPaintSupport::UVCast(params.viewport, params.x, params.y, cast,
                                   &VPToolPaintBase::painter().getActiveBrush()))
        return false;
    contact = cast;
    contact.cSMID = contact.subMesh->id;
    // The event's own UV: a point found for a UV lies under it to within the pick's pixel.
    contact.uv = vec4(params.canvasU, params.canvasV, 0.0f, 0.0f);
    return true;
}

CanvasInputParams vpCanvasEventAt(const ViewportCanvas& canvas, float x, float y);

// The UV under another point of a painting tool's canvas, and the point under a UV, in the
// points the canvas's events give (vpPaintCanvasEvent).
bool vpPaintCanvasUVAt(const CanvasInputParams& params, float x, float y, vec2& uv)
{
    if (!params.viewport)
        return false;
    const CanvasInputParams at = vpCanvasEventAt(*params.viewport, x, y);
    uv = vec2(at.canvasU, at.canvasV);
    return std::isfinite(uv.x) && std::isfinite(uv.y);
}

bool vpPaintCanvasPointAt(const CanvasInputParams& params, const vec2& uv, float& x, float& y)
{
    if (!params.viewport || !std::isfinite(uv.x) || !std::isfinite(uv.y))
        return false;
    // The canvas is an affine map of its points to UV: three events give it back.
    const CanvasInputParams o = vpCanvasEventAt(*params.viewport, 0.0f, 0.0f);
    const CanvasInputParams ex = vpCanvasEventAt(*params.viewport, 100.0f, 0.0f);
    const CanvasInputParams ey = vpCanvasEventAt(*params.viewport, 0.0f, 100.0f);
    const float a = (ex.canvasU - o.canvasU) / 100.0f, b = (ey.canvasU - o.canvasU) / 100.0f;
    const float c = (ex.canvasV - o.canvasV) / 100.0f, d = (ey.canvasV - o.canvasV) / 100.0f;
    const float det = a * d - b * c;
    if (!(std::fabs(det) > 0.0f) || !std::isfinite(det))
        return false;
    const float du = uv.x - o.canvasU, dv = uv.y - o.canvasV;
    x = (d * du - b * dv) / det;
    y = (a * dv - c * du) / det;
    return std::isfinite(x) && std::isfinite(y);
}

// The surface under a UV of a painting tool's canvas: the canvas's event at the point the
// UV lies under, cast.
bool vpPaintCanvasContactAt(const CanvasInputParams& params, const vec2& uv, SurfaceContact& contact)
{
    float x = 0.0f, y = 0.0f;
    if (!vpPaintCanvasPointAt(params, uv, x, y))
        return false;
    CanvasInputParams at = vpCanvasEventAt(*params.viewport, x, y);
    at.canvasU = uv.x;
    at.canvasV = uv.y;
    return vpPaintCanvasContact(at, contact);
}

// The polygon and lasso selection tools' outline: the viewports' polygon drawer, filled
// into a mask by the area selection's rasteriser (both in viewport pixels from the
// lower left, as the tools' events are).
class VPPaintSelectShape : public VPToolPaintSelectPoly::ShapeInput {
public:
    explicit VPPaintSelectShape(bool lasso)
    {
        mDrawer.lassoMode = lasso;
        mDrawer.onComplete = [this]() { onComplete(); };
    }
    bool mouseDown(float x, float y) override { return mDrawer.mouseDown(x, y); }
    void mouseUp(float x, float y) override { mDrawer.mouseUp(x, y); }
    void mouseDrag(float x, float y) override { mDrawer.mouseDrag(x, y); }
    void mouseMove(float x, float y) override { mDrawer.mouseMove(x, y); }
    bool key(const Input& input) override { return mDrawer.focusedInputKey(input); }
    void clear() override { mDrawer.points.clear(); }
    std::vector<uint8_t> mask(int width, int height) const override
    {
        AreaSelectMask mask(width, height);
        mask.fillPolygon(mDrawer.points);
        return mask.pixels();
    }
    void drawOverlay(const VPDrawParams& params) override { drawOver(params.viewport); }
    void drawCanvasOverlay(const CanvasDrawParams& params) override { drawOver(params.viewport); }

private:
    void drawOver(const Viewport* viewport)
    {
        if (viewport)
            mDrawer.drawViewportOverlay(viewport, viewport->getBounds().getWidth(), viewport->getBounds().getHeight(),
                                        mPreview);
    }

    PolyDrawer mDrawer;
    SmartReference<TextureResource> mPreview;
};

std::unique_ptr<VPToolPaintSelectPoly::ShapeInput> vpPaintSelectShape(bool lasso)
{
    return std::make_unique<VPPaintSelectShape>(lasso);
}

}  // namespace

bool VPCast(ViewportScene* viewport, float x, float y, SurfaceContact& contact, const Brush* brush,
            bool keepPickImage)
{
    (void)brush;
    if (!viewport)
        return false;
    viewport->makeWorldSpace(x, y);
    const Viewport::MouseOverSample sample = viewport->samplePixel(x, y, keepPickImage);
    auto* sub = dynamic_cast<SubMeshSceneObject*>(sample.hitObject);
    if (!sub)
        return false;
    const LayerProject* project = LayerProject::selected;
    if (project && !vpCastProjectPaints(*project, *sub))
        return false;

    contact = SurfaceContact();
    contact.uv = vec4(sample.uv.x, sample.uv.y, 0.0f, 0.0f);
    if (project && project->options.tmode == LayerProject::kTileModeSingle)
        contact.uv = vec4(vpCastWrap(contact.uv.x), vpCastWrap(contact.uv.y), 0.0f, 0.0f);
    contact.hitPos = sample.position;
    contact.hitPos.w = 1.0f;
    contact.setFrameRow(3, contact.hitPos);
    contact.triIndex = int64_t(sub->getIndexRange().firstIndex / 3) + sample.triangle;
    contact.subMesh = sub;
    contact.cSMID = sub->id;

    if (sample.triangle >= 0)
        vpSetFaceNormal(*sub, uint64_t(sub->getIndexRange().firstIndex) + uint64_t(sample.triangle) * 3, contact);
    return true;
}

namespace {

// What a scene viewport shows, as a key: its view matrix, hashed.
bool vpPaintViewKey(Viewport* viewport, uint64_t& key)
{
    auto* scene = dynamic_cast<ViewportScene*>(viewport);
    if (!scene)
        return false;
    const matrix view = scene->getViewMatrix();
    const auto* bytes = reinterpret_cast<const unsigned char*>(view.m);
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < sizeof(view.m); ++i) {
        h *= 1099511628211ull;
        h ^= bytes[i];
    }
    key = h;
    return true;
}

// The cast at a viewport's local pixel, through a pick image of what it shows now.
bool vpPaintCastInViewport(Viewport* viewport, float x, float y, SurfaceContact& contact)
{
    auto* scene = dynamic_cast<ViewportScene*>(viewport);
    return scene && VPCast(scene, x, y, contact, nullptr, false);
}

}  // namespace

namespace {

// The input smoother's view of a viewport event: where in the viewport (points from the
// lower left), which button and the pen as the event saw it.
bool vpSmootherDescribe(const VPInputParams& params, InputSmoother::SmoothParams& out)
{
    if (!params.viewport || !std::isfinite(params.x) || !std::isfinite(params.y))
        return false;
    out.viewport = params.viewport;
    out.position = vec4(params.x, params.y, 0.0f, 0.0f);
    out.button = params.button;
    out.stylus = params.input.stylus;
    return true;
}

// A canvas event as the smoother keeps it: the canvas, the position in it (points from
// its lower left), the button and the pen as the event saw it.
bool vpSmootherDescribeCanvas(const CanvasInputParams& params, InputSmoother::SmoothParams& out)
{
    if (!params.viewport || !std::isfinite(params.x) || !std::isfinite(params.y))
        return false;
    out.viewport = params.viewport;
    out.position = vec4(params.x, params.y, 0.0f, 0.0f);
    out.button = uint32_t(std::max(params.button, 0));
    out.stylus = vpCanvasStylus(params.pen);
    return true;
}

// The canvas's event at a point in its own points, its UV mapped into the UV range the
// canvas shows (the screen form leaves it over the canvas rectangle).
CanvasInputParams vpCanvasEventAt(const ViewportCanvas& canvas, float x, float y)
{
    canvas.makeWorldSpace(x, y);
    CanvasInputParams event = canvas.getScreenInputParams(x, y);
    float minU = 0.0f, minV = 0.0f, maxU = 1.0f, maxV = 1.0f;
    if (const LayerPainterSurface* surface = canvas.getSurface())
        surface->getCanvasUVBounds(minU, minV, maxU, maxV);
    event.canvasU = minU + event.canvasU * (maxU - minU);
    event.canvasV = minV + event.canvasV * (maxV - minV);
    return event;
}

// A smoothed canvas point as the canvas's event there, its screen and UV movement from
// the smoother's last point.
bool vpSmootherEmitCanvas(InputSmoother& smoother, const ViewportCanvas& canvas, InputSmoother::SmoothParams& point,
                          bool last)
{
    CanvasInputParams event = vpCanvasEventAt(canvas, point.position.x, point.position.y);
    const CanvasInputParams previous = vpCanvasEventAt(canvas, smoother.last().position.x, smoother.last().position.y);
    event.dx = point.position.x - smoother.last().position.x;
    event.dy = point.position.y - smoother.last().position.y;
    event.canvasDX = event.canvasU - previous.canvasU;
    event.canvasDY = event.canvasV - previous.canvasV;
    point.button = uint32_t(std::max(event.button, 0));
    point.stylus = vpCanvasStylus(event.pen);
    if (smoother.mCanvasCallback)
        smoother.mCanvasCallback(event, last);
    return true;
}

// A smoothed point as the viewport's own event there: rays, delta and the previous rays
// from the smoother's last point, everything else the viewport's current input.
bool vpSmootherEmit(InputSmoother& smoother, InputSmoother::SmoothParams& point, bool last)
{
    if (const auto* canvas = dynamic_cast<const ViewportCanvas*>(point.viewport))
        return vpSmootherEmitCanvas(smoother, *canvas, point, last);
    auto* viewport = dynamic_cast<ViewportScene*>(point.viewport);
    if (!viewport)
        return false;
    float x = point.position.x, y = point.position.y;
    float px = smoother.last().position.x, py = smoother.last().position.y;
    viewport->makeWorldSpace(x, y);
    viewport->makeWorldSpace(px, py);
    VPInputParams event = viewport->getWSInputParams(x, y);
    const VPInputParams previous = viewport->getWSInputParams(px, py);
    event.rayOriginPrev = previous.rayOrigin;
    event.rayDirectionPrev = previous.rayDirection;
    event.rayDirectionDistortedPrev = previous.rayDirectionDistorted;
    event.dx = point.position.x - smoother.last().position.x;
    event.dy = point.position.y - smoother.last().position.y;
    event.input.previousStylus = smoother.last().stylus;
    point.button = event.button;
    point.stylus = event.input.stylus;
    if (smoother.mCallback)
        smoother.mCallback(event, last);
    return true;
}

// The lazy mouse's rope in the viewport's points: a ring of the rope's length round the
// brush end, the end itself (8 across) and the line to the pointer, each over a dark
// shadow.
void vpSmootherDrawRope(const Viewport*, const InputSmoother::Rope& rope)
{
    const vec4 amber(0.7f, 0.6f, 0.3f, 1.0f), shadow(0.1f, 0.05f, 0.0f, 1.0f);
    const float ex = rope.end.x, ey = rope.end.y;
    QuickDraw draw(QuickDraw::Raster);
    draw.depthMode = 0;
    draw.lineWidth = 1.0f;
    draw.color = shadow;
    draw.drawXYCircle(ex, ey, rope.radius + 1.0f, 32, false);
    draw.color = amber;
    draw.drawXYCircle(ex, ey, rope.radius, 32, false);
    draw.lineWidth = 2.0f;
    for (int pass = 0; pass < 2; ++pass) {
        const float o = pass == 0 ? -1.0f : 0.0f;
        draw.color = pass == 0 ? shadow : amber;
        draw.drawXYCircle(ex + o, ey + o, 4.0f, 16, true);
        draw.begin(QuickDraw::Lines);
        draw.vertex(ex + o, ey + o, 0.0f);
        draw.vertex(rope.pointer.x + o, rope.pointer.y + o, 0.0f);
        draw.end();
    }
}

// The view a stroke's brush stencil is laid over.
bool vpPaintViewProjection(const VPInputParams& params, matrix& viewProjection)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport)
        return false;
    const matrix view = viewport->getViewMatrix();
    rux::Mat::multiply(viewport->getProjectionMatrix().m, view.m, viewProjection.m);
    return true;
}

// The same view apart, for brushes laid over the screen.
bool vpPaintScreenMatrices(const VPInputParams& params, matrix& view, matrix& projection)
{
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport)
        return false;
    view = viewport->getViewMatrix();
    projection = viewport->getProjectionMatrix();
    return true;
}

// The selection outline draws over a 3D scene viewport's frame backing only.
FrameBacking* vpPaintSceneBacking(Viewport* viewport)
{
    auto* scene = dynamic_cast<ViewportScene*>(viewport);
    return scene ? scene->getFrameBacking() : nullptr;
}

}  // namespace

namespace {

// The face tools' overlay over the view: the picks of the press translucent, then the
// outline of what a click would take, both over the meshes.
void vpFaceFigures(QuickDraw& draw, const VPToolPaintSelectFace::OverlayFigures& figures);

void vpFaceOverlay(const VPDrawParams&, const VPToolPaintSelectFace::OverlayFigures& figures)
{
    QuickDraw draw(QuickDraw::World);
    vpFaceFigures(draw, figures);
}

// On the canvas the figures are in the UV square the canvas shows.
void vpFaceCanvasOverlay(const CanvasDrawParams& params, const VPToolPaintSelectFace::OverlayFigures& figures)
{
    if (!params.viewport)
        return;
    QuickDraw draw = QuickDraw::fromCanvasUVSpace(params.viewport);
    vpFaceFigures(draw, figures);
}

// The hovered group's triangles filled into its mask (the bound output, whose view
// rectangle spans the view in interface points: on the canvas the raster points are the
// mask's texels).
void vpFaceGroupTriangles(QuickDraw& draw, const std::vector<vec4>& triangles, const vec4& colour)
{
    draw.depthMode = 0;
    draw.color = colour;
    draw.begin(QuickDraw::Triangles);
    for (const vec4& p : triangles)
        draw.vertex(p);
    draw.end();
}

void vpFaceGroupMask(const VPDrawParams&, const std::vector<vec4>& triangles, const vec4& colour)
{
    QuickDraw draw(QuickDraw::World);
    vpFaceGroupTriangles(draw, triangles, colour);
}

void vpFaceCanvasGroupMask(const CanvasDrawParams& params, const std::vector<vec4>& triangles, const vec4& colour)
{
    if (!params.viewport)
        return;
    QuickDraw draw = QuickDraw::fromCanvasUVSpace(params.viewport);
    draw.uiScale = 1.0f;
    vpFaceGroupTriangles(draw, triangles, colour);
}

void vpFaceFigures(QuickDraw& draw, const VPToolPaintSelectFace::OverlayFigures& figures)
{
    draw.depthMode = 0;
    if (!figures.pending.empty()) {
        const float* c = VPToolPaintSelectFace::kPendingColor;
        draw.color = vec4(c[0], c[1], c[2], c[3]);
        draw.begin(QuickDraw::Triangles);
        for (const vec4& p : figures.pending)
            draw.vertex(p);
        draw.end();
    }
    if (!figures.outline.empty()) {
        draw.color = vec4(1, 1, 1, 1);
        draw.lineWidth = 2.0f;
        draw.begin(QuickDraw::Lines);
        for (const vec4& p : figures.outline)
            draw.vertex(p);
        draw.end();
    }
}

}  // namespace

bool canvasUVAt(const ViewportCanvas& canvas, float x, float y, float& u, float& v)
{
    const CanvasInputParams at = vpCanvasEventAt(canvas, x, y);
    u = at.canvasU;
    v = at.canvasV;
    return std::isfinite(u) && std::isfinite(v);
}

void registerPaintToolCast()
{
    VPToolPaintSelectFace::OverlayHook = &vpFaceOverlay;
    VPToolPaintSelectFace::CanvasOverlayHook = &vpFaceCanvasOverlay;
    VPToolPaintSelectFace::GroupMaskHook = &vpFaceGroupMask;
    VPToolPaintSelectFace::CanvasGroupMaskHook = &vpFaceCanvasGroupMask;
    VPToolPaintBase::CastHook = &vpCastPaintTool;
    VPToolPaintBase::DescribeHook = &vpDescribePaintEvent;
    VPToolPaintBase::CanvasDescribeHook = &vpPaintCanvasEvent;
    VPToolPaintBase::CanvasViewportHook = &vpPaintCanvasViewport;
    VPToolPaintBase::CanvasUVToClipHook = &vpPaintCanvasUVToClip;
    VPToolPaintBase::CanvasInputUVToClipHook = &vpPaintCanvasInputUVToClip;
    VPToolPaintBase::CanvasContactHook = &vpPaintCanvasContact;
    VPToolPaintBase::CanvasContactAtHook = &vpPaintCanvasContactAt;
    VPToolPaintBase::CanvasUVAtHook = &vpPaintCanvasUVAt;
    VPToolPaintBase::CanvasPointAtHook = &vpPaintCanvasPointAt;
    VPToolPaintBase::CastAtHook = &vpCastPaintToolAt;
    VPToolPaintBase::ProjectHook = &vpProjectForPaintTool;
    VPToolPaintBase::GeometryAtPixelHook = &vpPaintGeometryAtPixel;
    VPToolPaintBase::ViewKeyHook = &vpPaintViewKey;
    VPToolPaintBase::CastInViewportHook = &vpPaintCastInViewport;
    VPToolPaintBase::SceneBackingHook = &vpPaintSceneBacking;
    VPToolPaintBase::ViewProjectionHook = &vpPaintViewProjection;
    VPToolPaintBase::ScreenMatricesHook = &vpPaintScreenMatrices;
    VPToolPaintSelectMarquee::ViewHook = &vpMarqueeView;
    VPToolPaintGradient::ViewHook = &vpGradientView;
    VPToolPaintGradient::CanvasHook = &vpGradientCanvas;
    VPToolPaintSelectPoly::ShapeHook = &vpPaintSelectShape;
    InputSmoother::DescribeHook = &vpSmootherDescribe;
    InputSmoother::CanvasDescribeHook = &vpSmootherDescribeCanvas;
    InputSmoother::EmitHook = &vpSmootherEmit;
    InputSmoother::DrawHook = &vpSmootherDrawRope;
}

}  // namespace qorv
