// The 3D viewport's views (resized, scaled by resolution, widened for the safe frame),
// matrices, screen rays with lens distortion, and the pick image.
#include "viewport/ViewportScene.h"

#include "geometry/MeshBuffer.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"
#include "image/Image.h"
#include "render/View.h"
#include "render/post/PostEffect.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/PickImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

// Starts from the current camera's view and fits it to this viewport: the bounds give its size,
// the scene's output aspect widens it under the safe frame, and the resolution setting scales its
// pixels. Two paths come out of that. getView and getViewPrev carry the scaled size, while
// viewForRays keeps the unscaled one, so that pointer positions, rays, projected points and the
// pick image share the units of the bounds. updateLookups draws object IDs into the pick image and
// redraws it when there is none yet, when hashes of the view or of the scene's change counter
// differ, or on demand.
float mainFrameMultiplier()
{
    const UIFrame* frame = UIFrame::getMainFrame();
    // Without a main frame a point counts as one pixel.
    return frame ? frame->getPointToPixelMultiplier() : 1.0f;
}

}  // namespace

void ViewportScene::getRenderOutputSize(uint32_t& width, uint32_t& height) const
{
    // A scene without render settings, or a size of 0 (a hand-edited file), would make
    // the aspect 0 or infinite and the safe frame swallow the view: the default size
    // stands in.
    width = kDefaultOutputWidth;
    height = kDefaultOutputHeight;
    const Scene* s = scene();
    if (s && s->render && s->render->imageOutput.width > 0 && s->render->imageOutput.height > 0) {
        width = s->render->imageOutput.width;
        height = s->render->imageOutput.height;
    }
}

float ViewportScene::getRenderAspect() const
{
    uint32_t width = 0, height = 0;
    getRenderOutputSize(width, height);
    return float(width) / float(height);
}

// Treats the field of view as vertical and in degrees. When the output is wider than the viewport,
// the angle grows until the output's full width fits; otherwise it stays. The tangent of the half
// angle is what scales, not the angle itself: with 90 degrees, a square viewport and a 2:1 output
// the tangent goes from 1 to 2 and the result is about 126.9 degrees.
float ViewportScene::getExpandedSafeFrameFOV(const View& view, bool safeFrame) const
{
    const float f = view.fieldOfView;
    const float va = getBounds().getWidth() / getBounds().getHeight();
    const float ra = getRenderAspect();
    // The negated test also catches a NaN aspect from a 0 by 0 viewport and returns the angle
    // unchanged.
    if (!safeFrame || !(ra > va))
        return f;
    return 2.0f * std::atan(std::tan(f * 0.0174533f * 0.5f) / va * ra) * 57.2958f;
}

// The orthographic counterpart: the height is a length, so the ratio of the aspects scales it
// directly. A height of 10 in a square viewport with a 2:1 output becomes 20.
float ViewportScene::getExpandedSafeFrameOrthoScale(const View& view, bool safeFrame) const
{
    const float s = view.orthoHeight;
    const float va = getBounds().getWidth() / getBounds().getHeight();
    const float ra = getRenderAspect();
    return safeFrame && ra > va ? s / va * ra : s;
}

// The safe frame works from the bounds and not from view.width, so the resolution setting changes
// the pixel count and pixelScale but not what is framed.
void ViewportScene::adjustView(View& view, bool safeFrame) const
{
    view.width = uint32_t(std::max(0.0f, getBounds().getWidth()));
    view.height = uint32_t(std::max(0.0f, getBounds().getHeight()));
    if (safeFrame) {
        // Keeps the camera's own angle, which the widened one overwrites below.
        view.spare0 = view.fieldOfView;
        const float fov = getExpandedSafeFrameFOV(view, true);
        view.orthoHeight = getExpandedSafeFrameOrthoScale(view, true);
        view.fieldOfView = fov;
    }
    if (mSettings.resolution == 2) {
        const float m = mainFrameMultiplier();
        view.width = uint32_t(float(view.width) * m);
        view.height = uint32_t(float(view.height) * m);
        view.pixelScale = m;
    } else if (mSettings.resolution == 0) {
        // Halving drops an odd pixel: 101 becomes 50.
        view.width >>= 1;
        view.height >>= 1;
        view.pixelScale = 0.5f;
    }
}

// A null camera stands for the current one. With no camera at all a default View is sized to the
// bounds, without the safe frame.
View ViewportScene::getView(const CameraSceneObject* camera) const
{
    if (!camera)
        camera = getCurrentCamera();
    View view = camera ? camera->getView() : View();
    adjustView(view, camera && camera->safeFrame);
    return view;
}

// Fits the camera's previous view with the present bounds and settings, so it has the same size
// and widening rule as the result of getView.
View ViewportScene::getViewPrev(const CameraSceneObject* camera) const
{
    if (!camera)
        camera = getCurrentCamera();
    View view = camera ? camera->previousView : View();
    adjustView(view, camera && camera->safeFrame);
    return view;
}

// Gives the share of the view that the output covers on each axis; one of the two is always 1. A
// 2:1 viewport with a square output gives cx 0.5, and a square viewport with a 2:1 output gives cy
// 0.5. Both stay 1 when the safe frame is off.
void ViewportScene::getSafeFrameCropFactors(const CameraSceneObject* camera, float& cx, float& cy) const
{
    cx = cy = 1.0f;
    if (!camera)
        camera = getCurrentCamera();
    if (!camera || !camera->safeFrame)
        return;
    const float va = getBounds().getWidth() / getBounds().getHeight();
    const float ra = getRenderAspect();
    const float k = va / ra;
    if (k > 1.0f)
        cx = 1.0f / k;
    else
        cy = k;
}

// Fills out with two rectangles as x0, y0, x1, y1: left and right when the output is narrower than
// the viewport, top and bottom when it is wider. For a 200 by 100 viewport and a square output, k
// is 0.5 and each side band is 50 wide. When the aspects match it returns false and leaves out
// unwritten.
bool ViewportScene::getSafeFrameBands(float out[2][4]) const
{
    const GUIRect world = getWorldBounds();
    const float X0 = world.getX0(), Y0 = world.getY0(), W = getBounds().getWidth(), H = getBounds().getHeight();
    const float k = getRenderAspect() / (W / H);
    if (k < 1.0f) {
        const float b = (W - k * W) * 0.5f;
        const float bands[2][4] = {{X0, Y0, X0 + b, Y0 + H}, {X0 + W - b, Y0, X0 + W, Y0 + H}};
        std::memcpy(out, bands, sizeof(bands));
        return true;
    }
    if (k > 1.0f) {
        const float b = (H - H / k) * 0.5f;
        const float bands[2][4] = {{X0, Y0, X0 + W, Y0 + b}, {X0, Y0 + H - b, X0 + W, Y0 + H}};
        std::memcpy(out, bands, sizeof(bands));
        return true;
    }
    return false;
}

// Draws the bands whatever the camera's safeFrame flag says; that test is left to the caller.
void ViewportScene::drawSafeFrame(float opacity) const
{
    float bands[2][4];
    GUIDraw::begin(nullptr, GUIDraw::FillSRGB);
    const bool any = getSafeFrameBands(bands);
    if (any)
        for (const float* b : {bands[0], bands[1]}) {
            GUIRect r(b[0], b[1], b[2], b[3]);
            r.setColor(0.0f, 0.0f, 0.0f, opacity);
            GUIDraw::rect(r);
        }
    GUIDraw::end();
    // The bands hold no values in this case, so nothing below may read them.
    if (!any)
        return;
    const bool vertical = bands[0][3] - bands[0][1] == getBounds().getHeight();
    // The edge on the frame's side of each band.
    if (vertical) {
        GUIDraw::line(bands[0][2], bands[0][1], bands[0][2], bands[0][3], 1.0f, 0.5f, 0.5f, 0.5f, 0.218f);
        GUIDraw::line(bands[1][0], bands[1][1], bands[1][0], bands[1][3], 1.0f, 0.5f, 0.5f, 0.5f, 0.218f);
    } else {
        GUIDraw::line(bands[0][0], bands[0][3], bands[0][2], bands[0][3], 1.0f, 0.5f, 0.5f, 0.5f, 0.218f);
        GUIDraw::line(bands[1][0], bands[1][1], bands[1][2], bands[1][1], 1.0f, 0.5f, 0.5f, 0.5f, 0.218f);
    }
}

// Widens as adjustView does but leaves out the resolution scale. localPoint yields positions in
// the units of the bounds, and a view scaled for High DPI or Low would send the rays through the
// wrong places.
View ViewportScene::viewForRays() const
{
    const CameraSceneObject* camera = getCurrentCamera();
    View view = camera ? camera->getView() : View();
    view.width = uint32_t(std::max(0.0f, getBounds().getWidth()));
    view.height = uint32_t(std::max(0.0f, getBounds().getHeight()));
    const bool safe = camera && camera->safeFrame;
    const float fov = getExpandedSafeFrameFOV(view, safe);
    view.orthoHeight = getExpandedSafeFrameOrthoScale(view, safe);
    view.fieldOfView = fov;
    return view;
}

// The camera's transform leads from camera to world, so its inverse is the view matrix.
matrix ViewportScene::getViewMatrix() const
{
    const CameraSceneObject* camera = getCurrentCamera();
    View view = camera ? camera->getView() : View();
    if (Scene* s = scene())
        s->findOptimalZPlanes(view);
    matrix m = view.transform;
    m.invertAffine();
    return m;
}

// Borrows the renderer's matrix stack to build the projection, with the depth range fitted to the
// scene. The previous matrix mode is put back at the end, so a call in the middle of other drawing
// leaves the stack as it was.
matrix ViewportScene::getProjectionMatrix() const
{
    View view = viewForRays();
    if (Scene* s = scene())
        s->findOptimalZPlanes(view);
    const int previous = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
    matrix m;
    // Has to be copied before the pop takes the pushed matrix off the stack.
    std::memcpy(m.m, rux::Mat::getProjection(), sizeof(m.m));
    rux::Mat::pop();
    rux::Mat::setMode(previous);
    return m;
}

vec4 ViewportScene::localPoint(float x, float y) const
{
    const GUIRect world = getWorldBounds();
    return vec4(x - world.getX0(), y - world.getY0(), 0.0f, 0.0f);
}

// In perspective every ray starts at the camera's position, so the point does not matter. In an
// orthographic view the rays are parallel and each starts at its own unprojected point.
vec4 ViewportScene::screenCoordsToRayOrigin(float x, float y) const
{
    const vec4 p = localPoint(x, y);
    View view = viewForRays();
    if (view.isOrthographic()) {
        if (Scene* s = scene())
            s->findOptimalZPlanes(view);
        float o[3];
        view.unproject(o, p.x, p.y);
        return vec4(o[0], o[1], o[2], 1.0f);
    }
    return vec4(view.transform.m[12], view.transform.m[13], view.transform.m[14], 1.0f);
}

// The point is distorted first and then turned into a direction. The perspective result is
// returned as unproject gives it, without being normalised here; the orthographic one has unit
// length.
vec4 ViewportScene::screenCoordsToRayDirection(float x, float y, bool distort) const
{
    vec4 p = localPoint(x, y);
    const View view = viewForRays();
    // The camera's lens distortion is its post effect's barrel amount.
    const CameraSceneObject* camera = getCurrentCamera();
    const float k = camera ? camera->getPostEffect().barrel : 0.0f;
    if (distort && k != 0.0f) {
        // u and v run from -1 to 1 across the view. For a negative amount, n equals f at the
        // corners, so the corners stay put and the rest is pulled inwards: with k -0.4, kp is
        // -0.3, the corner factor is 1.6 / 1.6, and the middle of the right edge gets 1.3 / 1.6,
        // moving to about 0.906 of the width. For a positive amount n is 1 and the pull grows
        // towards the corners.
        const float kp = k < 0.0f ? k * 0.75f : k * 0.2f;
        const float w = float(view.width), h = float(view.height);
        const float u = 2.0f * p.x / w - 1.0f, v = 2.0f * p.y / h - 1.0f;
        const float f = 1.0f - (u * u + v * v) * kp;
        const float n = 1.0f - 2.0f * std::min(kp, 0.0f);
        p.x = (u * f / n * 0.5f + 0.5f) * w;
        p.y = (v * f / n * 0.5f + 0.5f) * h;
    }
    if (view.isOrthographic()) {
        // Parallel rays all run along the camera's negative Z axis. A scaled transform would give
        // another length, hence the division, and a zero axis is returned as it is.
        vec4 d(-view.transform.m[8], -view.transform.m[9], -view.transform.m[10], 0.0f);
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return l > 0.0f ? vec4(d.x / l, d.y / l, d.z / l, 0.0f) : d;
    }
    float d[3];
    view.unproject(d, p.x, p.y);
    return vec4(d[0], d[1], d[2], 0.0f);
}

// Uses the same view as the rays, so the result is not scaled by the resolution setting, nor is
// the viewport's own position on screen added.
vec4 ViewportScene::worldPosToVPPixelCoords(const vec4& world) const
{
    return viewForRays().project(vec4(world.x, world.y, world.z, 1.0f));
}

// The view key hashes the size, the camera's transform and its view. The scene key continues from
// it with the change counter, so moving the camera changes both keys while a scene edit changes
// only the second.
void ViewportScene::pickKeys(uint64_t& viewKey, uint64_t& sceneKey) const
{
    const CameraSceneObject* camera = getCurrentCamera();
    const float size[2] = {getBounds().getWidth(), getBounds().getHeight()};
    // The 64-bit FNV offset basis, the usual starting value of that hash.
    uint64_t d = 14695981039346656037ull;
    for (float v : size) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        d = pick::fnv1Value(bits, 4, d);
    }
    const matrix m = camera ? camera->getWorldTransform() : matrix();
    for (float v : m.m) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        d = pick::fnv1Value(bits, 4, d);
    }
    d = pick::fnv1Value(camera ? camera->getView().getHash() : 0, 8, d);
    viewKey = d;
    const Scene* s = scene();
    sceneKey = pick::fnv1Value(s ? s->changeCount : 0, 8, d);
}

// Null until updateLookups has made an image. A rebuild replaces the image, so fetch the pointer
// again after each update.
const Image* ViewportScene::getPickImage() const { return static_cast<const Image*>(mPickImage.get()); }

// With ignoreScene an image that is out of date only by a scene edit is kept. That path returns
// before the keys are stored, so a later call without ignoreScene still sees the difference and
// rebuilds.
void ViewportScene::updateLookups(bool force, bool ignoreScene) const
{
    uint64_t d = 0, e = 0;
    pickKeys(d, e);
    auto* self = const_cast<ViewportScene*>(this);
    const bool rebuild = force || !mPickImage || (!ignoreScene && e != mPickKey[1]) || d != mPickKey[0];
    if (!rebuild)
        return;
    self->mPickKey[0] = d;
    self->mPickKey[1] = e;
    Scene* s = scene();
    // While no image exists yet, the next call tries again even though the keys now match.
    if (!s || !rux::Render::getInitialized())
        return;
    ShaderResource* shader = pick::sharedShader("data/shader/editor/cacheID.vert", "data/shader/editor/cacheID.frag",
                                                nullptr, "Scene Viewport Lookup Create");
    if (!mPickShader)
        self->mPickShader = shader;
    const matrix projection = getProjectionMatrix();
    const matrix viewMatrix = getViewMatrix();
    // Row-vector matrices: the view-projection is view times projection.
    matrix viewProjection;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += viewMatrix.m[r * 4 + k] * projection.m[k * 4 + c];
            viewProjection.m[r * 4 + c] = sum;
        }
    SmartReference<Image> image =
        pick::render(int(getBounds().getWidth()), int(getBounds().getHeight()), pick::Layout::Uint32x2, shader, [&] {
            rux::Render::setParam44f("uViewProjectionMatrix"_sp, viewProjection.m);
            const Function<void(SceneObject*)> walk = [&](SceneObject* o) {
                // A hidden object skips only its own drawing; the walk still goes on to its
                // children.
                if (o->getType() == SubMeshSceneObject::kType && !(o->flags & SceneObject::FlagHidden)) {
                    auto* sub = static_cast<SubMeshSceneObject*>(o);
                    const SparseMesh::Source source = sub->getSparseSource();
                    if (source.buffers && source.indexCount >= 3) {
                        const matrix world = sub->getWorldTransform();
                        float colour[4];
                        pick::idColor(sub->id, colour);
                        rux::Render::setParam44f("uModelMatrix"_sp, world.m);
                        rux::Render::setParam4f("uColor"_sp, colour);
                        rux::Render::setParam1i("uObjectID"_sp, int32_t(uint32_t(sub->id)));
                        rux::Render::setParam1i("uStartIndex"_sp, int32_t(source.firstIndex));
                        source.buffers->bindCompute(0, false);
                        // Draws whole triangles only: 10 indices become 9.
                        rux::Render::draw(source.indexCount - source.indexCount % 3, 0);
                    }
                }
                for (const SmartReference<SceneObject>& child : o->children)
                    walk(child.get());
            };
            if (s->root)
                walk(s->root.get());
        }, true);
    self->mPickImage = image.get();
}

}  // namespace qorv
