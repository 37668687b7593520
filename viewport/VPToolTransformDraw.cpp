/*
 * Draws the transform gizmo and keeps the line meshes and handle images it draws with. drawOverlay
 * takes the gizmo's size from the view and its frame from the target, puts the frame on the model
 * matrix stack, and draws axes, icons, cubes, discs and rings in the frame's own axes. It pops the
 * frame before the turn feedback and the screen ring, which work in world directions and in
 * pixels. Meshes, images and the line renderer sit in one cache shared by all gizmos, filled on
 * first use and emptied by a hook the render device runs on release.
 */
#include "viewport/VPToolTransform.h"

#include "core/Hash.h"
#include "image/texture/TextureResource.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/RenderDevice.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <map>
#include <memory>

namespace qorv {

namespace {

// X, Y, Z, then the XY, XZ and YZ discs.
constexpr uint8_t kGizmoAxisColors[6][3] = {{255, 10, 10},   {10, 175, 10},  {15, 15, 255},
                                            {221, 221, 64}, {255, 96, 255}, {96, 255, 255}};
constexpr float kGizmoHighlight[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr float kGizmoLocked[4] = {0.25f, 0.25f, 0.25f, 1.0f};
// In gizmo units, like the axis half width, and stored in the same vertex field: 0.01171875 * 160
// = 1.875 units at the gizmo's size.
constexpr float kGizmoRingWidth = 0.01171875f;
// Each chord spans 5.625 degrees; on a ring of radius 80 units it strays less than 0.1 unit from
// the true circle.
constexpr int kGizmoRingSegments = 64;

constexpr float kGizmoAxisHalfWidth = 5.0f / 160.0f;  // 10 pixels wide at the gizmo's size

// Meshes are keyed by a hash of their content, images by file name. hooked stays true after a
// release, so the hook is added only once.
struct GizmoLineCache {
    std::unique_ptr<LineRender> renderer;
    std::map<uint64_t, SmartReference<LineRender::Mesh>> meshes;
    std::map<std::string, SmartReference<TextureResource>> images;
    bool hooked = false;
};

GizmoLineCache& gizmoLineCache()
{
    static GizmoLineCache cache;
    return cache;
}

// Nothing of the device may outlive it.
void releaseGizmoLines()
{
    GizmoLineCache& cache = gizmoLineCache();
    // The meshes go before the renderer that created them.
    cache.meshes.clear();
    cache.images.clear();
    cache.renderer.reset();
}

// A handle image of data/gui/viewport, loaded once; null (lines then draw white) when it
// cannot be read.
SmartReference<TextureResource> gizmoHandleImage(const char* name)
{
    GizmoLineCache& cache = gizmoLineCache();
    // Checked here as well as in lineRenderer because either can run first: a gizmo that only
    // moves freely loads icon images and never asks for the line renderer.
    if (!cache.hooked) {
        RenderDevice::addReleaseHook(&releaseGizmoLines);
        cache.hooked = true;
    }
    const auto found = cache.images.find(name);
    if (found != cache.images.end())
        return found->second;
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.mipLevels = 1;
    desc.global = false;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = 0;
    const SmartReference<TextureResource> texture =
        loadGuideImage((std::string("data/gui/viewport/") + name).c_str(), desc);
    // A null result is stored too, so an unreadable file is tried once and not on every draw,
    // until the cache is emptied.
    cache.images[name] = texture;
    return texture;
}

// The unit axis a as one line of the axis image, in the axis colour.
LineRender::MeshDesc gizmoAxisDesc(int a)
{
    LineRender::Vertex from, to;
    // Only the components along a are written, so this relies on Vertex starting out zeroed. The
    // line runs from 0 to 1; the size passed to drawMesh stretches it.
    to.position[a] = 1.0f;
    from.tangent[a] = to.tangent[a] = 1.0f;
    from.width = to.width = kGizmoAxisHalfWidth;
    for (int k = 0; k < 3; ++k)
        from.color[k] = to.color[k] = kGizmoAxisColors[a][k];
    from.color[3] = to.color[3] = 255;
    LineRender::MeshDesc desc;
    desc.addSegment(from, to);
    return desc;
}

// The axis image a gizmo's flags call for: short arrows beside scale cubes, plain lines
// to scale cubes alone, long arrows otherwise.
const char* gizmoAxisImage(uint32_t flags)
{
    // For example, flags 0xE7 hold both bits and give the short arrow, 0x124 holds only the scale
    // bit and gives the plain line, and 0x51 gives the long arrow.
    const bool translate = flags & VPToolTransform::AxisTranslate, scale = flags & VPToolTransform::AxisScale;
    return translate && scale ? "handleaxisshort.tga" : scale ? "handlescale.tga" : "handleaxis.tga";
}

// The matrix stores four floats per column: columns 0 to 2 are the axes, and the position is in
// m[12] to m[14].
vec3 feedbackColumn(const matrix& m, int column) { return {m.m[4 * column], m.m[4 * column + 1], m.m[4 * column + 2]}; }

// A zero vector comes back unchanged instead of being divided by its zero length.
vec3 feedbackUnit(const vec3& v)
{
    const float n = length(v);
    return n > 0.0f ? v * (1.0f / n) : v;
}

// A screen-facing icon of the handle image at the frame's origin, at the image's size.
void gizmoCentreIcon(const char* image, const float* color)
{
    QuickDraw draw(QuickDraw::World);
    draw.depthMode = 0;
    draw.lineWidth = 1.0f;
    draw.texture = gizmoHandleImage(image);
    draw.begin(QuickDraw::PointSprites);
    draw.color4(color);
    // The origin is the gizmo's position only while drawOverlay has the frame on the model stack,
    // so this must be called between its push and pop.
    draw.vertex(0, 0, 0);
    draw.end();
}

// Takes 0 to 2 for the axes and 3 to 5 for the XY, XZ and YZ discs; the alpha is 1 throughout.
vec4 gizmoAxisColor(int axis)
{
    return {kGizmoAxisColors[axis][0] / 255.0f, kGizmoAxisColors[axis][1] / 255.0f, kGizmoAxisColors[axis][2] / 255.0f,
            1.0f};
}

// A solid cube of the edge about the centre, as six quads.
void gizmoSolidCube(QuickDraw& draw, const vec3& centre, float edge)
{
    const float h = 0.5f * edge;
    // Per face: the axis it faces along, its sign, and the two axes spanning it.
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-1.0f, 1.0f}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // The corners go round the face's edge, as a quad needs. Both sides use the same
            // order, so the two faces of an axis wind opposite ways seen from outside.
            for (const auto& [du, dv] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                float p[3] = {centre.x, centre.y, centre.z};
                p[axis] += side * h;
                p[u] += du * h;
                p[v] += dv * h;
                draw.vertex(p[0], p[1], p[2]);
            }
        }
}

// A circle of radius 0.5 around axis a (in gizmo units), in the axis colour.
LineRender::MeshDesc gizmoRingDesc(int a)
{
    // b and c follow a cyclically, so the angle grows counter-clockwise about a: for Z, theta 0
    // lies on X and a quarter turn on Y.
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    LineRender::MeshDesc desc;
    const auto corner = [a, b, c](float theta) {
        LineRender::Vertex v;
        v.position[b] = 0.5f * std::cos(theta);
        v.position[c] = 0.5f * std::sin(theta);
        // The derivative of the position by theta, at unit length: the direction of the circle at
        // this corner.
        v.tangent[b] = -std::sin(theta);
        v.tangent[c] = std::cos(theta);
        v.width = kGizmoRingWidth;
        for (int k = 0; k < 3; ++k)
            v.color[k] = kGizmoAxisColors[a][k];
        v.color[3] = 255;
        return v;
    };
    // The last segment ends at a full turn, which closes the ring onto its first corner.
    for (int k = 0; k < kGizmoRingSegments; ++k) {
        const float t0 = float(k) * 6.28318531f / float(kGizmoRingSegments);
        const float t1 = float(k + 1) * 6.28318531f / float(kGizmoRingSegments);
        desc.addSegment(corner(t0), corner(t1));
    }
    return desc;
}

}  // namespace

// Made on first use, and made anew on the first call after a device release, so callers should
// fetch it for each draw and not keep the reference.
LineRender& VPToolTransform::lineRenderer()
{
    GizmoLineCache& cache = gizmoLineCache();
    if (!cache.hooked) {
        RenderDevice::addReleaseHook(&releaseGizmoLines);
        cache.hooked = true;
    }
    if (!cache.renderer)
        cache.renderer = std::make_unique<LineRender>();
    return *cache.renderer;
}

// The key covers the vertex bytes and the image name. fadeBackSide is not part of it and counts
// only when the mesh is made, so one description and image should go with one value; here axes
// pass false and rings true, under different images.
SmartReference<LineRender::Mesh> VPToolTransform::getOrCreateMesh(const LineRender::MeshDesc& desc,
                                                                  const char* imageName, bool fadeBackSide)
{
    if (!imageName || desc.vertices.empty())
        return nullptr;
    LineRender& renderer = lineRenderer();
    Hash hash;
    hash.bytes(desc.vertices.data(), desc.vertices.size() * sizeof(LineRender::Vertex));
    hash.bytes(imageName, std::char_traits<char>::length(imageName));
    // The reference into the map stays valid while the image loads, since that adds to images and
    // not to meshes. If no mesh can be made the slot stays null and the next call tries again.
    SmartReference<LineRender::Mesh>& slot = gizmoLineCache().meshes[hash.value];
    if (!slot)
        slot = renderer.createMesh(desc, gizmoHandleImage(imageName), fadeBackSide);
    return slot;
}

// True only when the camera is the sole selected object; with a second object selected the gizmo
// is drawn. The editor's scene takes precedence over the one in params, and a viewport that is not
// a ViewportScene never exits early.
bool VPToolTransform::shouldDrawOverlayExitEarly(const VPDrawParams& params)
{
    const auto* viewport = dynamic_cast<const ViewportScene*>(params.viewport);
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : params.scene;
    return viewport && scene && scene->selection.size() == 1 &&
           scene->selection.front().get() == viewport->getCurrentCamera();
}

void VPToolTransform::drawOverlay(const VPDrawParams& params)
{
    if (!mTarget || mTarget->empty() || !params.viewport || shouldDrawOverlayExitEarly(params))
        return;
    // While the pivot is edited these are the pivot flags, so even a rotation gizmo draws arrows,
    // discs and the move icon here, and no rings.
    const uint32_t flags = activeModeFlags();
    View view = params.view;
    // The size and the projection below depend on the view's dimensions, so they are taken from
    // the viewport's bounds. Negative bounds are clamped first because converting a negative float
    // to unsigned is undefined.
    view.width = uint32_t(std::max(0.0f, params.viewport->getBounds().getWidth()));
    view.height = uint32_t(std::max(0.0f, params.viewport->getBounds().getHeight()));
    const float s = getSize(view);
    const matrix frame = getTransform();
    const auto highlighted = [this](uint32_t h) { return mGrabbedHandle == h || mHoverHandle == h; };

    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    {
        float model[16];
        // The frame is multiplied onto the current model matrix and loaded over the pushed copy;
        // the pop after the rings restores what the caller had.
        rux::Mat::multiply(rux::Mat::getModel(), frame.m, model);
        rux::Mat::load(model);
    }
    if (flags & (AxisTranslate | AxisScale)) {
        // The handle enums must stay consecutive in X, Y, Z order for first + a to work. With both
        // move and scale, the line stands for the move handle: hovering ScaleY lights only its
        // cube. With scale alone, line and cube light together.
        const uint32_t first = (flags & AxisTranslate) ? TranslateX : ScaleX;
        LineRender& lines = lineRenderer();
        lines.begin(false);
        for (int a = 0; a < 3; ++a) {
            if (!handleAvailable(SubHandle(first + a)))
                continue;
            // The description is rebuilt on each draw, but its hash finds the existing mesh.
            const SmartReference<LineRender::Mesh> axis = getOrCreateMesh(gizmoAxisDesc(a), gizmoAxisImage(flags), false);
            if (!axis)
                continue;
            const vec4 axisColor = gizmoAxisColor(a);
            lines.drawMesh(*axis, s, highlighted(first + a) ? kGizmoHighlight : &axisColor.x);
        }
        lines.end();
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if ((flags & FreeTranslate) && handleAvailable(TranslateFree))
        gizmoCentreIcon(pivotmode ? "handlepivottranslate.tga" : "handleplanartranslate.tga",
                        highlighted(TranslateFree) ? kGizmoHighlight : white);
    // A gizmo that also moves freely marks uniform scaling by a frame about the move icon.
    if ((flags & UniformScale) && (flags & FreeTranslate) && handleAvailable(ScaleUniform))
        gizmoCentreIcon("handleemptyrect.tga", highlighted(ScaleUniform) ? kGizmoHighlight : white);
    // Opens the quad batch only when at least one of the two kinds of cube may go into it.
    if (((flags & UniformScale) && !(flags & FreeTranslate) && handleAvailable(ScaleUniform)) ||
        (flags & AxisScale)) {
        QuickDraw draw(QuickDraw::World);
        draw.depthMode = 0;
        draw.begin(QuickDraw::Quads);
        // The uniform-scale cube at the centre, unless the gizmo also moves freely.
        if ((flags & UniformScale) && !(flags & FreeTranslate) && handleAvailable(ScaleUniform)) {
            const vec4 white(1, 1, 1, 1);
            draw.color4(highlighted(ScaleUniform) ? kGizmoHighlight : &white.x);
            // At a gizmo size of 160 units this cube is 16 units wide and the axis cubes 9.6.
            gizmoSolidCube(draw, vec3(0, 0, 0), 0.1f * s);
        }
        // The axis scale cubes at the axes' ends.
        for (int a = 0; (flags & AxisScale) && a < 3; ++a) {
            if (!handleAvailable(SubHandle(ScaleX + a)))
                continue;
            const vec4 axisColor = gizmoAxisColor(a);
            draw.color4(highlighted(ScaleX + a) ? kGizmoHighlight : &axisColor.x);
            gizmoSolidCube(draw, vec3(a == 0 ? s : 0.0f, a == 1 ? s : 0.0f, a == 2 ? s : 0.0f), 0.06f * s);
        }
        draw.end();
    }
    if (flags & (PlanarTranslate | PlanarScale)) {
        // XY, XZ, YZ: the plane's two axes.
        static constexpr int kPlaneAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        // Move discs win when both kinds are flagged. The enum order XY, XZ, YZ has to match
        // kPlaneAxes and the last three axis colours.
        const uint32_t first = (flags & PlanarTranslate) ? TranslateXY : ScaleXY;
        QuickDraw draw(QuickDraw::World);
        draw.depthMode = 0;
        draw.lineWidth = 2.0f;
        for (int plane = 0; plane < 3; ++plane) {
            if (!handleAvailable(SubHandle(first + plane)))
                continue;
            vec4 colour = gizmoAxisColor(3 + plane);
            if (highlighted(first + plane))
                colour = vec4(kGizmoHighlight[0], kGizmoHighlight[1], kGizmoHighlight[2], colour.w);
            draw.color4(colour);
            float u[3] = {0, 0, 0}, v[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
            // At a gizmo size of 160 units the disc has a radius of 6.4 and stands 104 units along
            // both axes of its plane.
            u[kPlaneAxes[plane][0]] = 0.04f * s;
            v[kPlaneAxes[plane][1]] = 0.04f * s;
            centre[kPlaneAxes[plane][0]] = 0.65f * s;
            centre[kPlaneAxes[plane][1]] = 0.65f * s;
            const vec4 c(centre[0], centre[1], centre[2], 1.0f);
            for (bool filled : {true, false})
                draw.drawEllipse(c, vec4(u[0], u[1], u[2], 0), vec4(v[0], v[1], v[2], 0), 32, filled);
        }
    }
    if (flags & Rotate) {
        LineRender& lines = lineRenderer();
        lines.begin(false);
        for (int a = 0; a < 3; ++a) {
            if (!handleAvailable(SubHandle(RotateX + a)))
                continue;
            // Kept in the tool, so the 64 segments are not rebuilt and hashed on each draw as the
            // axes are; a null mesh is asked for again.
            if (!mRingMeshes[a])
                mRingMeshes[a] = getOrCreateMesh(gizmoRingDesc(a), "handlerotation.tga", true);
            if (!mRingMeshes[a])
                continue;
            // Locked comes first, so a locked ring stays grey even while it is grabbed. Null
            // leaves the mesh its own vertex colours.
            const float* color = mTarget->locked()              ? kGizmoLocked
                                 : highlighted(RotateX + a) ? kGizmoHighlight
                                                            : nullptr;
            lines.drawMesh(*mRingMeshes[a], s, color);
        }
        lines.end();
    }
    rux::Mat::setMode(rux::Mat::MODEL);
    // Popped before the feedback, whose directions are already in world space and would otherwise
    // be turned by the frame a second time.
    rux::Mat::pop();

    // Depends on the held handle and not on the flags; drawRotationFeedback uses the handle to
    // index the frame's axes, so it may be called for these four handles only.
    if ((mGrabbedHandle >= RotateX && mGrabbedHandle <= RotateZ) || mGrabbedHandle == RotateView)
        drawRotationFeedback(view, frame, s);

    if ((flags & ViewRotate) && handleAvailable(RotateView)) {
        const vec4 centre = view.project(vec4(frame.m[12], frame.m[13], frame.m[14], 1.0f));
        QuickDraw draw(QuickDraw::Raster);
        draw.depthMode = 0;
        draw.begin(QuickDraw::LineStrip);
        const vec4 grey(0.25f, 0.25f, 0.25f, 1.0f);
        draw.color4(highlighted(RotateView) ? vec4(kGizmoHighlight[0], kGizmoHighlight[1], kGizmoHighlight[2], 1.0f)
                                            : grey);
        for (int k = 0; k < 64; ++k) {
            // 64 points make 63 steps, so the last point comes back to the first, within a third
            // of a pixel at this radius of 97 pixels.
            const float theta = float(k) * 6.28f / 63.0f;
            draw.vertex(centre.x + 97.0f * std::cos(theta), centre.y + 97.0f * std::sin(theta), 0.0f);
        }
        draw.end();
    }
}

// Two decimals, so -90.5 gives "-90.50"; snprintf cuts off a text too long for the buffer.
std::string VPToolTransform::rotationLabel(float degrees)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(degrees));
    return text;
}

void VPToolTransform::drawRotationFeedback(const View& view, const matrix& frame, float s)
{
    const bool screenRing = mGrabbedHandle == RotateView;
    const vec3 axis =
        feedbackUnit(screenRing ? feedbackColumn(view.transform, 2) : feedbackColumn(frame, int(mGrabbedHandle - RotateX)));
    // The ring radius of 0.5 matches gizmoRingDesc, so the sector ends on the ring; 0.6 * 160 = 96
    // falls just inside the screen ring's 97 pixels.
    const float r = (screenRing ? 0.6f : 0.5f) * s;
    const vec3 right = feedbackColumn(view.transform, 0), up = feedbackColumn(view.transform, 1);
    // The start: across the axis in the view's plane, upward on the screen.
    vec3 d0 = cross(axis, right);
    if (dot(d0, up) < 0.0f)
        d0 = d0 * -1.0f;
    if (length(d0) < 0.1f)
        d0 = right - axis * dot(axis, right);
    d0 = feedbackUnit(d0);
    // A positive angle turns from d0 towards side, right-handed about the axis: seen down Z with
    // d0 straight up, side is -X, so the sector grows to the left.
    const vec3 side = cross(axis, d0);
    const auto turned = [&](float degrees) {
        const float radians = degrees / 180.0f * 3.14159f;
        return d0 * std::cos(radians) + side * std::sin(radians);
    };
    const vec3 end = turned(mAppliedAngle);
    // Only the sector is capped; the end line and the label keep the real angle. At 400 degrees
    // the disc is full, the end line stands 40 degrees past the start and the label reads 400.00.
    // At -400 the disc is full as well.
    const float sweep = std::fabs(mAppliedAngle) > 360.0f ? 360.0f : mAppliedAngle;

    rux::Mat::setMode(rux::Mat::MODEL);
    matrix atCentre;
    // Translation only, because d0 and side are world directions.
    atCentre.translate(frame.m[12], frame.m[13], frame.m[14]);
    rux::Mat::push(atCentre.m);
    {
        QuickDraw draw(QuickDraw::World);
        draw.depthMode = 0;
        draw.lineWidth = 2.0f;
        draw.begin(QuickDraw::Lines);
        draw.color4(kGizmoHighlight);
        draw.vertex(0, 0, 0);
        draw.vertex(d0.x * r, d0.y * r, d0.z * r);
        draw.vertex(0, 0, 0);
        draw.vertex(end.x * r, end.y * r, end.z * r);
        draw.end();
    }
    {
        QuickDraw draw(QuickDraw::World);
        draw.depthMode = 0;
        draw.begin(QuickDraw::TriangleFan);
        draw.setColor(0.125f, 0.125f, 0.0f, 0.5f);
        draw.vertex(0, 0, 0);
        // 33 points bound 32 slices: 11.25 degrees each for a full disc, about 2.8 for a quarter
        // turn. A negative sweep runs the other way.
        for (int k = 0; k <= 32; ++k) {
            const vec3 p = turned(sweep * float(k) / 32.0f) * r;
            draw.vertex(p.x, p.y, p.z);
        }
        draw.end();
    }
    // The angle at the end point, with a one-unit shadow.
    const std::string label = rotationLabel(mAppliedAngle);
    const vec4 at(end.x * r, end.y * r, end.z * r, 1.0f);
    QuickDraw text(QuickDraw::World);
    text.depthMode = 0;
    text.setColor(0.0f, 0.0f, 0.0f, 1.0f);
    // The black copy is drawn first so that the yellow text lies over it.
    text.drawText(at, label.c_str(), 1.0f, -1.0f);
    text.color4(kGizmoHighlight);
    text.drawText(at, label.c_str(), 0.0f, 0.0f);
    // Popped last because the label's position is relative to the gizmo's centre too.
    rux::Mat::pop();
}

}  // namespace qorv
