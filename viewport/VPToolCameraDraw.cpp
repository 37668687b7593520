// The camera tool's drawing over a 3D viewport: the selected camera's frustum and its
// limit lines, handles and pivot, each line the unit segment laid from its start to its
// end. Installed into the camera tool by the viewports at start-up.
#include "viewport/VPToolCameraDraw.h"

#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/RenderDevice.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/camera/VPToolCamera.h"
#include "viewport/LineRender.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportScene.h"

#include <memory>

namespace qorv {

namespace {

// Shared by all viewports and filled on first use. The hooked flag is not reset on release, so the
// release hook is added once however often the lines are rebuilt.
struct CameraToolLineCache {
    std::unique_ptr<LineRender> renderer;
    SmartReference<LineRender::Mesh> unitSegment;
    SmartReference<LineRender::Mesh> frustum;
    bool hooked = false;
};

CameraToolLineCache& cameraToolLineCache()
{
    static CameraToolLineCache cache;
    return cache;
}

// Nothing of the device may outlive it.
void releaseCameraToolLines()
{
    // The meshes go before the renderer that created them. The next draw finds the members empty
    // and builds them again.
    CameraToolLineCache& cache = cameraToolLineCache();
    cache.unitSegment = nullptr;
    cache.frustum = nullptr;
    cache.renderer.reset();
}

// The shade fills all four channels, alpha included, so a low value makes a line both darker and
// fainter.
LineRender::Vertex cameraToolVertex(const vec3& p, const vec3& tangent, float width, uint8_t shade)
{
    LineRender::Vertex v;
    v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
    v.tangent[0] = tangent.x, v.tangent[1] = tangent.y, v.tangent[2] = tangent.z;
    v.width = width;
    v.color[0] = v.color[1] = v.color[2] = v.color[3] = shade;
    return v;
}

// Both ends get the same unit tangent: from (0, 0, 0) to (1, 1, 1) the length is about 1.732 and
// each component 0.577. When the ends coincide the zero vector is kept, which avoids dividing by
// zero.
void cameraToolAddSegment(LineRender::MeshDesc& desc, const vec3& a, const vec3& b, float width, uint8_t shade)
{
    const vec3 d = b - a;
    const float l = length(d);
    const vec3 t = l > 0.0f ? d * (1.0f / l) : d;
    desc.addSegment(cameraToolVertex(a, t, width, shade), cameraToolVertex(b, t, width, shade));
}

// Creates whatever is missing and returns true only when both meshes exist. A mesh that could not
// be made stays null, so the next draw tries again.
bool prepareCameraToolLines()
{
    CameraToolLineCache& cache = cameraToolLineCache();
    if (!cache.hooked) {
        RenderDevice::addReleaseHook(&releaseCameraToolLines);
        cache.hooked = true;
    }
    if (!cache.renderer)
        cache.renderer = std::make_unique<LineRender>();
    SmartReference<TextureResource> image;
    // The image is needed only to create meshes, so it is not loaded again once both are there.
    if (!cache.unitSegment || !cache.frustum) {
        rux::TextureDesc desc;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.mipLevels = 1;
        desc.global = false;
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = 0;
        // The rings' soft-edged line; without it the renderer draws the lines in white.
        image = loadGuideImage("data/gui/viewport/handlerotation.tga", desc);
    }
    if (!cache.unitSegment) {
        LineRender::MeshDesc unit;
        cameraToolAddSegment(unit, vec3(0, 0, 0), vec3(1, 1, 1), 0.01171875f, 0xFF);
        cache.unitSegment = cache.renderer->createMesh(unit, image, false);
    }
    if (!cache.frustum) {
        LineRender::MeshDesc pyramid;
        // The apex is the origin and the base lies at z = -1. Each pass adds one edge from the
        // apex and one side of the base; the modulo closes the base, joining corner 3 to corner 0.
        const vec3 corners[4] = {vec3(-1, -1, -1), vec3(1, -1, -1), vec3(1, 1, -1), vec3(-1, 1, -1)};
        for (int i = 0; i < 4; ++i) {
            cameraToolAddSegment(pyramid, vec3(0, 0, 0), corners[i], 0.00390625f, 0x1F);
            cameraToolAddSegment(pyramid, corners[i], corners[(i + 1) % 4], 0.00390625f, 0x1F);
        }
        cache.frustum = cache.renderer->createMesh(pyramid, image, false);
    }
    return cache.unitSegment && cache.frustum;
}

void drawCameraToolOverlay(const VPDrawParams& params)
{
    const auto* viewport = dynamic_cast<const ViewportScene*>(params.viewport);
    const CameraSceneObject* viewing = viewport ? viewport->getCurrentCamera() : nullptr;
    CameraToolDrawing drawing;
    // The order matters: device resources are prepared only once there is a camera and something
    // to draw for it.
    if (!viewing || !VPToolCamera::buildDrawing(*viewing, drawing) || !prepareCameraToolLines())
        return;
    CameraToolLineCache& cache = cameraToolLineCache();
    LineRender& lines = *cache.renderer;
    rux::Mat::setMode(rux::Mat::MODEL);
    lines.begin(true);
    // The frustum is drawn under its own matrix, which is popped before the other lines.
    rux::Mat::push(drawing.frustum.m);
    lines.drawMesh(*cache.frustum, drawing.frustumScale);
    rux::Mat::pop();
    rux::Mat::push();
    // The ends of these lines are used as they stand, so the model matrix is the identity while
    // they are drawn and is restored afterwards.
    rux::Mat::loadIdentity();
    for (const CameraToolLine& line : drawing.lines) {
        const float color[4] = {line.color.x, line.color.y, line.color.z, line.color.w};
        lines.drawLineSegment(*cache.unitSegment, line.a, line.b, line.scale, color);
    }
    rux::Mat::pop();
    lines.end();
}

}  // namespace

// Only stores the function pointer; nothing is created on the device until the first overlay is
// drawn.
void registerCameraToolDrawing() { CameraToolHooks::drawOverlay = &drawCameraToolOverlay; }

}  // namespace qorv
