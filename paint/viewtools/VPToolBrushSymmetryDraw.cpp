/*
 * Draws what the brush symmetry tool shows and supplies the symmetry and line previews that the
 * painting tools call through hooks. drawInterface picks by click mode between the plane, the
 * shading on the meshes, the wireframe hints and the object highlight, while drawOverlay adds the
 * gizmo or the polygon preview. Shaders and device states are made on first use and kept in
 * device-resident slots; when one is not ready, its drawing is skipped. Pushed states and matrices
 * are popped by the same path that pushed them. registerBrushSymmetryDrawing has to run before the
 * widget and the painting tools can reach any of this.
 */
#include "paint/viewtools/VPToolBrushSymmetry.h"

#include "geometry/MeshBuffer.h"
#include "paint/LayerPainter.h"
#include "paint/SymmetryWidget.h"
#include "paint/VPToolPaintBase.h"
#include "render/SceneRenderTypes.h"
#include "render/ToolState.h"
#include "render/VPDrawParams.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/QuickDraw.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportCanvasParams.h"
#include "viewport/ViewportScene.h"

#include <cmath>

namespace qorv {

using namespace rux::literals;

namespace {

// Blending over the image whose alpha is the drawing's own: colour = source x `source`
// + destination x (1 - source alpha).
bool symmetryMakeBlend(rux::BlendState& state, uint8_t source)
{
    // With BLEND_ONE the colour must come already multiplied by its alpha: 0.25 at alpha 0.25 over
    // 0.8 gives 0.25 + 0.8 x 0.75 = 0.85. With BLEND_SRC_ALPHA the blending does that
    // multiplication itself. The destination's alpha is replaced, not blended.
    rux::BlendStateDesc b;
    b.blendEnable = 1;
    b.srcColor = source;
    b.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    b.srcAlpha = rux::BLEND_ONE;
    b.dstAlpha = rux::BLEND_ZERO;
    b.writeMask = 0x0F;
    return state.create(b);
}

// The device states the symmetry shading is drawn with: premultiplied colour over the
// image; depth tested against the meshes, not written; both faces.
struct SymmetryOverlayStates {
    rux::BlendState blend;
    rux::DepthStencilState depth;
    rux::RasterState raster;
    // Set only when all three states were made; beginSymmetryShading refuses to bind them
    // otherwise.
    bool ready = false;

    SymmetryOverlayStates()
    {
        rux::DepthStencilStateDesc d;
        d.depthTest = 1;
        d.depthWrite = 0;
        d.depthTestFunc = rux::COMPARE_LESS;
        rux::RasterStateDesc r;
        r.fillMode = 1;
        r.cullMode = 0;
        r.polyWinding = 1;
        // Stops at the first state that fails, so the ones after it are not created.
        ready = symmetryMakeBlend(blend, rux::BLEND_ONE) && depth.create(d) && raster.create(r);
    }
};

// The blending of the wireframe hints: straight colour over the image.
struct WireframeHintBlend {
    rux::BlendState blend;
    // Must stay declared after `blend`, which its initialiser fills in.
    bool ready = symmetryMakeBlend(blend, rux::BLEND_SRC_ALPHA);
};

// The programs: the symmetry shading's and the wireframe hints'.
struct SymmetryPrograms;
// The last entry is the number of programs and sizes the slot array, so a new program goes before
// it.
enum SymmetryProgram : size_t { SymmetryShadingProgram, WireframeHintProgram, SymmetryProgramCount };

SymmetryOverlayStates& symmetryOverlayStates()
{
    return DeviceResident<SymmetryOverlayStates>::instance();
}

// Hands out the slot itself. A slot that is still empty is tried again at the next call, and the
// paths matter only while it is empty, so each program must be asked for with the same pair.
SmartReference<ShaderResource>& symmetryProgram(SymmetryProgram which, const char* vertex, const char* fragment)
{
    SmartReference<ShaderResource>& program = deviceResidentSlot<SymmetryPrograms, SymmetryProgramCount>(which);
    if (!program)
        program = ShaderResource::create(vertex, fragment, ShaderResourceDesc());
    return program;
}

// Two separate marks can hide a sub-mesh, the member and the flag bit; either is enough. A null
// pointer counts as not shown.
bool symmetrySubMeshShown(const SubMeshSceneObject* sub)
{
    return sub && !sub->hidden && !(sub->flags & SceneObject::FlagHidden);
}

// The wireframe lines of the shown meshes (only the object `onlyID` unless it is 0) under
// the current view.
void symmetryDrawWireframes(const std::vector<SubMeshSceneObject*>& meshes, uint64_t onlyID)
{
    for (const SubMeshSceneObject* sub : meshes) {
        if (!symmetrySubMeshShown(sub) || (onlyID != 0 && sub->id != onlyID))
            continue;
        const MeshRenderable* mesh = sub->getRenderable().meshRenderable;
        const SubMeshIndexRange& range = sub->getRenderable().range;
        // Sub-meshes without a buffer or wireframe indices are passed over before the matrix is
        // pushed, which keeps push and pop in pairs.
        if (!mesh || !mesh->meshBuffer || range.wireframeIndexCount == 0)
            continue;
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::push();
        rux::Mat::load(mesh->transform.m);
        // Has to follow the load, since the product includes the model matrix just set. It goes to
        // the shader that drawWireframeHint has bound.
        rux::Render::setParam44f("uModelViewProjectionMatrix"_sp, rux::Mat::getModelViewProj());
        mesh->meshBuffer->bindWireframe();
        rux::Render::drawIndexed(range.wireframeIndexCount, range.firstWireframeIndex);
        rux::Mat::pop();
    }
}

// The painting tools' plane is drawn at half the opacity this tool gives its own: 0.125 against
// 0.25.
void symmetryDrawMirrorPlaneHook(const BrushSymmetrySettings& settings, Viewport* viewport)
{
    VPToolBrushSymmetry::drawMirrorPlane(settings, viewport, 0.125f, SymmetryPlaneColors());
}

// Where a Shift line starts, in raster points: a black cross with a white copy a pixel up
// and left.
void symmetryDrawLineStartCross(float px, float py)
{
    QuickDraw cross(QuickDraw::Raster);
    cross.depthMode = 0;
    cross.lineWidth = 2.0f;
    const vec4 tints[2] = {vec4(0, 0, 0, 1), vec4(1, 1, 1, 1)};
    // The white pass comes second, so it stays on top where the two crosses overlap.
    for (int pass = 0; pass < 2; ++pass) {
        const float x = px - float(pass), y = py + float(pass);
        cross.color = tints[pass];
        cross.begin(QuickDraw::Lines);
        cross.vertex(x - 5.0f, y, 0.0f);
        cross.vertex(x + 5.0f, y, 0.0f);
        cross.vertex(x, y - 5.0f, 0.0f);
        cross.vertex(x, y + 5.0f, 0.0f);
        cross.end();
    }
}

// The Shift-click line's preview: a cross where it starts, black with a white copy a
// pixel up and left, then the line itself over the surface.
void symmetryDrawLinePreview(const vec4& from, const vec4& to, const VPDrawParams& params)
{
    const vec4 p = params.view.project(vec4(from.x, from.y, from.z, 1.0f));
    // Written as a negated comparison so that a NaN w is turned away along with points behind the
    // camera.
    if (!(p.w > 0.0f) || !std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    symmetryDrawLineStartCross(p.x, p.y);
    // The line itself is given in world space, so its far end needs no projection and is not
    // tested above.
    QuickDraw line(QuickDraw::World);
    line.lineWidth = 3.0f;
    line.setDualColor(6, 0.5f);
    line.begin(QuickDraw::Lines);
    line.vertex(from);
    line.vertex(to);
    line.end();
}

// The canvas's Shift line: the same cross and line in the canvas's points.
void symmetryDrawCanvasLinePreview(const vec2& from, const vec2& to, const CanvasDrawParams& params)
{
    const ViewportCanvas* canvas = params.viewport;
    if (!canvas)
        return;
    const vec4 p = canvas->uvToLocal(from.x, from.y);
    const vec4 q = canvas->uvToLocal(to.x, to.y);
    // Both ends are used as raster points here, so both have to be finite, unlike the 3D preview,
    // which projects its start alone.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y))
        return;
    symmetryDrawLineStartCross(p.x, p.y);
    QuickDraw line(QuickDraw::Raster);
    line.depthMode = 0;
    line.lineWidth = 3.0f;
    line.setDualColor(6, 0.5f);
    line.begin(QuickDraw::Lines);
    line.vertex(p.x, p.y, 0.0f);
    line.vertex(q.x, q.y, 0.0f);
    line.end();
}

}  // namespace

void VPToolBrushSymmetry::drawMirrorPlane(const BrushSymmetrySettings& settings, const Viewport* viewport,
                                          float opacity, const SymmetryPlaneColors& colors)
{
    const auto* scene = dynamic_cast<const ViewportScene*>(viewport);
    LayerProject* project = LayerProject::selected;
    if (!scene || !project)
        return;
    const float lineWidth = scene->getPixelScale();
    const LinkedMeshes& linked = project->linkedMeshes;

    // A radial symmetry has no cut lines and goes straight to its disc below.
    if (settings.type == BrushSymmetrySettings::Mirror) {
        const std::vector<MirrorPlaneLine>& lines =
            mirrorPlaneCutLines(settings, linked.meshesHash, LinkedMeshes::getPaintableMeshes(*project));
        if (!lines.empty()) {
            QuickDraw draw(QuickDraw::World);
            draw.lineWidth = lineWidth;
            // Behind other geometry first, then what is in view over it.
            const int modes[2] = {2, 1};
            // Paired with `modes` by index: the hidden colour goes with depth mode 2, the normal
            // colour with mode 1.
            const vec3 tints[2] = {colors.hiddenLineColor, colors.lineColor};
            for (int pass = 0; pass < 2; ++pass) {
                draw.depthMode = modes[pass];
                draw.color = vec4(tints[pass].x, tints[pass].y, tints[pass].z, 1.0f);
                draw.begin(QuickDraw::Lines);
                for (const MirrorPlaneLine& line : lines) {
                    draw.vertex(line.start);
                    draw.vertex(line.end);
                }
                draw.end();
            }
        }
    }

    const MirrorPlaneShape shape = mirrorPlaneShape(settings, linked.boundsMin, linked.boundsMax, opacity, colors);
    // Without points there is no area to fill; cut lines drawn above stay.
    if (shape.points.empty())
        return;
    QuickDraw draw(QuickDraw::World);
    draw.lineWidth = lineWidth;
    draw.depthMode = 1;
    draw.color = shape.fill;
    // The radial disc is a fan round its centre, which must be the first vertex, followed by the
    // rim. The mirror's points are taken four at a time as quads.
    draw.begin(shape.radial ? QuickDraw::TriangleFan : QuickDraw::Quads);
    if (shape.radial)
        draw.vertex(shape.centre.x, shape.centre.y, shape.centre.z);
    for (const vec3& p : shape.points)
        draw.vertex(p.x, p.y, p.z);
    draw.end();
    draw.color = shape.outline;
    // A line loop joins its last point to the first by itself. A strip does not, so the radial
    // outline is exactly the points given.
    draw.begin(shape.radial ? QuickDraw::LineStrip : QuickDraw::LineLoop);
    for (const vec3& p : shape.points)
        draw.vertex(p.x, p.y, p.z);
    draw.end();
}

void VPToolBrushSymmetry::drawSymmetryInterface(Viewport* viewport, bool flag)
{
    // While aligning, the plane follows the cursor and the shading on the meshes shows it.
    if (flag || mClickMode == Align || !dynamic_cast<ViewportScene*>(viewport))
        return;
    const BrushSymmetrySettings& settings = getSymmetrySettings();
    if (settings.enabled)
        drawMirrorPlane(settings, viewport, 0.25f, SymmetryPlaneColors());
}

// Picking ends early, with just the brush's plane and the highlight. The other two modes go on to
// the shading; aligning to an object adds the highlight before it, and aligning to geometry the
// wireframe hints. The mesh list is gathered once and handed to both mesh passes.
void VPToolBrushSymmetry::drawInterface(const VPDrawParams& params)
{
    if (mClickMode == Align && toolSettings().alignment == AlignObject)
        drawSelectorOverlay(params);
    if (mClickMode == PickObject) {
        // Picking shows the plane the brush paints with, not the one being edited.
        const BrushSymmetrySettings& brush = VPToolPaintBase::painter().getActiveBrush().symmetry;
        if (params.drawGuides && brush.enabled && dynamic_cast<ViewportScene*>(params.viewport))
            drawMirrorPlane(brush, params.viewport, 0.125f, SymmetryPlaneColors());
        drawSelectorOverlay(params);
        return;
    }
    drawSymmetryInterface(params.viewport, false);
    const std::vector<SubMeshSceneObject*> meshes = getClickableObjects();
    if (mClickMode == Align && toolSettings().alignment == AlignGeometry)
        drawWireframeHints(params, meshes);
    drawSymmetryOverlay(params, meshes);
}

bool VPToolBrushSymmetry::beginSymmetryShading(const BrushSymmetrySettings& settings, float scale)
{
    SmartReference<ShaderResource>& program = symmetryProgram(
        SymmetryShadingProgram, "data/shader/editor/symmetryoverlay.vert", "data/shader/editor/symmetryoverlay.frag");
    SymmetryOverlayStates& states = symmetryOverlayStates();
    // Tested before anything is bound, so a false result leaves no state for the caller to pop.
    if (!program || !states.ready || !program->finalize())
        return false;
    const vec4 origin = settings.getAxisOrigin();
    const vec3 axis = settings.getAxisVec();
    const float originValues[3] = {origin.x, origin.y, origin.z};
    const float axisValues[3] = {axis.x, axis.y, axis.z};
    const float colour[4] = {0.4f, 0.6f, 0.3f, 0.7f};
    rux::Render::setShader(&program->getShader());
    rux::Render::pushDepthStencilState(&states.depth);
    rux::Render::pushBlendState(&states.blend);
    rux::Render::pushRasterState(&states.raster);
    // Read once from the matrix stack as it stands now: a model matrix loaded later would not
    // reach the shader, which is why each mesh's transform goes in through "uModel".
    rux::Render::setParam44f("uModelViewProjection"_sp, rux::Mat::getModelViewProj());
    rux::Render::setParam3f("uSymmetryOrigin"_sp, originValues);
    rux::Render::setParam3f("uSymmetryAxis"_sp, axisValues);
    rux::Render::setParam1f("uScale"_sp, scale);
    rux::Render::setParam4f("uColor"_sp, colour);
    rux::Render::setParam1i("uMirror"_sp, settings.type == BrushSymmetrySettings::Mirror ? 1 : 0);
    return true;
}

// Pops in the reverse order of the pushes. Call it only after beginSymmetryShading returned true,
// or states pushed by others are popped.
void VPToolBrushSymmetry::endSymmetryShading()
{
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
}

void VPToolBrushSymmetry::drawSymmetryOverlay(const VPDrawParams& params,
                                              const std::vector<SubMeshSceneObject*>& meshes)
{
    // An empty list returns before the shader is touched. The early return needs no
    // endSymmetryShading, as a failed begin has pushed nothing.
    if (meshes.empty() || !beginSymmetryShading(getSymmetrySettings(), getUIScale(params.view)))
        return;
    for (const SubMeshSceneObject* sub : meshes) {
        // A hidden sub-mesh is treated like one without a mesh, so one test below skips both.
        const MeshRenderable* mesh = symmetrySubMeshShown(sub) ? sub->getRenderable().meshRenderable : nullptr;
        if (!mesh || !mesh->meshBuffer)
            continue;
        rux::Render::setParam44f("uModel"_sp, mesh->transform.m);
        mesh->meshBuffer->bind();
        rux::Render::drawIndexed(sub->getRenderable().range.indexCount, sub->getRenderable().range.firstIndex);
    }
    endSymmetryShading();
}

bool VPToolBrushSymmetry::drawWireframeHint(float cursorX, float cursorY, float viewWidth, float viewHeight,
                                            float fade, const Function<void()>& drawLines, const vec4* colour)
{
    SmartReference<ShaderResource>& program =
        symmetryProgram(WireframeHintProgram, "data/shader/paint/ui/scenewireframeoverlay.vert",
                        "data/shader/paint/ui/scenewireframeoverlay.frag");
    WireframeHintBlend& blend = DeviceResident<WireframeHintBlend>::instance();
    // The negated comparisons also catch NaN sizes, and a size of 0 would be divided by for the
    // offsets below.
    if (!program || !blend.ready || !program->finalize() || !(viewWidth > 0.0f) || !(viewHeight > 0.0f))
        return false;
    rux::Render::setShader(&program->getShader());
    rux::Render::pushBlendState(&blend.blend);
    const float cursor[2] = {cursorX, cursorY};
    const float size[2] = {viewWidth, viewHeight};
    const float fades[2] = {fade, fade};
    rux::Render::setParam2f("uCursor"_sp, cursor);
    rux::Render::setParam2f("uViewSize"_sp, size);
    rux::Render::setParam2f("uFade"_sp, fades);
    // Sharp first, then a softer copy a pixel up, down, right and left.
    const float offsets[5][2] = {
        {0, 0}, {0, 1 / viewHeight}, {0, -1 / viewHeight}, {1 / viewWidth, 0}, {-1 / viewWidth, 0}};
    // Without a colour the lines are grey at alpha 0.5, then four times at 0.125. A given colour
    // takes one pass and uses its own alpha.
    for (int pass = 0; pass < (colour ? 1 : 5); ++pass) {
        const float tint[4] = {colour ? colour->x : 0.4f, colour ? colour->y : 0.4f, colour ? colour->z : 0.4f,
                               colour ? colour->w : (pass == 0 ? 0.5f : 0.125f)};
        rux::Render::setParam4f("uColor"_sp, tint);
        rux::Render::setParam2f("uScreenOffset"_sp, offsets[pass]);
        // Called with shader, blending and tint already set, so the callback must leave the shader
        // and the blend stack as it finds them.
        drawLines();
    }
    rux::Render::popBlendState();
    return true;
}

void VPToolBrushSymmetry::drawWireframeHints(const VPDrawParams& params,
                                             const std::vector<SubMeshSceneObject*>& meshes)
{
    // Hints appear just in the viewport the pointer was last in. The null test covers the time
    // before the first move and after a viewport was deleted, when mLastInput has been reset.
    if (meshes.empty() || !mLastInput.viewport || mLastInput.viewport != params.viewport)
        return;
    // The pointer is in viewport points and the view's size in pixels: x = 100 at a pixel scale of
    // 2 is pixel 200.
    const float scale = mLastInput.pixelScale;
    const float width = float(params.view.width), height = float(params.view.height);
    // The lambda may hold `meshes` by reference because it runs before drawWireframeHint returns.
    // The id 0 stands for all shown meshes.
    drawWireframeHint(mLastInput.x * scale, mLastInput.y * scale, width, height, 75.0f,
                      [&] { symmetryDrawWireframes(meshes, 0); });
}

void VPToolBrushSymmetry::drawOverlay(const VPDrawParams& params)
{
    if (mClickMode == FineTune) {
        VPToolTransform::drawOverlay(params);
        return;
    }
    // Runs the alignment again as a preview at the last pointer position, which changes no
    // settings and draws just the snapped polygon. Nothing is drawn for an object alignment, nor
    // in viewports the pointer is not in.
    if (mClickMode == Align && params.viewport && params.viewport == mLastInput.viewport)
        screenSelect(mLastInput, true);
}

void VPToolBrushSymmetry::drawPolygonPreview(const SymmetryPixelSample& sample, const SymmetryPolygonSnap& snap)
{
    const std::vector<SymmetrySurfacePoint>& outline = sample.outline;
    // Also keeps the remainders below from dividing by a size of 0.
    if (outline.empty())
        return;
    QuickDraw draw(QuickDraw::World);
    draw.depthMode = 0;
    draw.lineWidth = 2.0f;
    draw.color = vec4(0.3f, 0.3f, 0.3f, 1.0f);
    draw.begin(QuickDraw::LineLoop);
    for (const SymmetrySurfacePoint& p : outline)
        draw.vertex(p.position.x, p.position.y, p.position.z);
    draw.end();
    // The fan starts at the outline's first corner, so it fills a convex polygon exactly.
    if (snap.kind == SymmetryPolygonSnap::Centre) {
        draw.color = vec4(1.0f, 0.7f, 0.1f, 0.5f);
        draw.begin(QuickDraw::TriangleFan);
        for (const SymmetrySurfacePoint& p : outline)
            draw.vertex(p.position.x, p.position.y, p.position.z);
        draw.end();
    } else if (snap.kind == SymmetryPolygonSnap::EdgeMiddle) {
        // An edge runs from corner `index` to the next one, and the remainder closes the ring: in
        // a quad, edge 3 joins corner 3 to corner 4 % 4 = 0.
        const vec3& a = outline[size_t(snap.index) % outline.size()].position;
        const vec3& b = outline[size_t(snap.index + 1) % outline.size()].position;
        draw.lineWidth = 4.0f;
        draw.color = vec4(1.0f, 0.7f, 0.1f, 0.8f);
        draw.begin(QuickDraw::Lines);
        draw.vertex(a.x, a.y, a.z);
        draw.vertex(b.x, b.y, b.z);
        draw.end();
    }
    // The snapped point comes last, over the outline and the highlight, whichever kind of snap it
    // is.
    draw.lineWidth = 8.0f;
    draw.setDualColor(5, 1.0f);
    draw.begin(QuickDraw::Points);
    draw.vertex(snap.point.position.x, snap.point.position.y, snap.point.position.z);
    draw.end();
}

// While an object is held this agrees with mouseUp's test, so the highlight goes out exactly when
// a release would attach nothing. Pressed on 5 with the pointer over 7 gives false.
bool VPToolBrushSymmetry::highlightsHover() const
{
    return mHoverObjectID != 0 && (mPressedObjectID == 0 || mPressedObjectID == mHoverObjectID);
}

void VPToolBrushSymmetry::drawSelectorOverlay(const VPDrawParams& params)
{
    // Besides saving work, this guarantees a non-zero id further down: symmetryDrawWireframes
    // takes 0 to mean all meshes.
    if (!highlightsHover())
        return;
    // The hovered object's edges in the selection's green, however far from the cursor.
    const vec4 green(147.0f / 255.0f, 217.0f / 255.0f, 61.0f / 255.0f, 1.0f);
    const std::vector<SubMeshSceneObject*> meshes = getClickableObjects();
    // With a fade of 1e30 pixels the distance to the cursor no longer matters, so 0, 0 does for
    // its position.
    drawWireframeHint(0.0f, 0.0f, float(params.view.width), float(params.view.height), 1e30f,
                      [&] { symmetryDrawWireframes(meshes, mHoverObjectID); }, &green);
}

// `e` is half the world height the view covers at the origin, so 2e / height is the size of a
// pixel and 160 of them make 320 / height x e. An orthographic height of 10 in a view 800 pixels
// high gives e = 5 and a scale of 2.
float VPToolBrushSymmetry::uiScaleFor(const View& view, const vec3& origin)
{
    if (view.height == 0)
        return 1.0f;
    float e;
    if (view.isOrthographic()) {
        e = 0.5f * view.orthoHeight;
    } else {
        const vec3 camera(view.transform.m[12], view.transform.m[13], view.transform.m[14]);
        // The field of view is in degrees, and 0.0174533 turns it into radians. At 90 degrees and
        // a distance of 10, the tangent of 45 degrees is 1 and e = 10. The distance is the
        // straight line to the camera, not the depth along the view.
        e = std::tan(view.fieldOfView * 0.0174533f * 0.5f) * length(camera - origin);
    }
    return 320.0f / float(view.height) * e;
}

float VPToolBrushSymmetry::getUIScale(const View& view)
{
    const vec4 o = getSymmetrySettings().getAxisOrigin();
    return uiScaleFor(view, vec3(o.x, o.y, o.z));
}

namespace {

// The symmetry widget's "Fine-Tune" and "Align": the brush symmetry tool stands in for
// the active tool over the widget's settings and reports back to it.
bool startSymmetryToolForWidget(int32_t mode, Function<BrushSymmetrySettings*()> settings, Function<void()> changed,
                                Function<void()> ended, Function<void()> aligned)
{
    // A mode other than Align starts the gizmo, PickObject's value included.
    const VPToolBrushSymmetry::ClickMode click =
        mode == VPToolBrushSymmetry::Align ? VPToolBrushSymmetry::Align : VPToolBrushSymmetry::FineTune;
    SmartReference<VPToolBrushSymmetry> tool = startBrushSymmetryTool(click, std::move(settings));
    if (!tool)
        return false;
    // The three wrappers hold copies, since the tool outlives this call, and test them so that the
    // widget may leave a callback empty. They are set after activation, which is early enough
    // because setActive calls mOnEnd on deactivation only.
    tool->mOnChanged = [changed]() {
        if (changed)
            changed();
    };
    tool->mOnEnd = [ended]() {
        if (ended)
            ended();
    };
    tool->mOnAligned = [aligned]() {
        if (aligned)
            aligned();
    };
    return true;
}

// Points into the stored settings record, so the widget reads and writes the value in place; the
// record is made here if it does not exist yet.
uint8_t* symmetryToolAlignment() { return &VPToolBrushSymmetry::getSettings().alignment; }

// Goes to the tool state directly and not through quitTool, so the backup is not written back and
// the edits are kept.
void endSymmetryToolForWidget() { ToolState::editor().restoreActiveTool(); }

}  // namespace

// Fills static hooks, so running it again just sets the same functions. It also installs the
// gradient tool's drawing, which therefore needs no call of its own.
void registerBrushSymmetryDrawing()
{
    SymmetryWidget::StartSymmetryToolHook = &startSymmetryToolForWidget;
    SymmetryWidget::EndSymmetryToolHook = &endSymmetryToolForWidget;
    SymmetryWidget::AlignmentSettingHook = &symmetryToolAlignment;
    VPToolPaintBase::DrawSymmetryHook = &symmetryDrawMirrorPlaneHook;
    VPToolPaintBase::DrawLinePreviewHook = &symmetryDrawLinePreview;
    VPToolPaintBase::DrawCanvasLinePreviewHook = &symmetryDrawCanvasLinePreview;
    registerGradientDrawing();
}

}  // namespace qorv
