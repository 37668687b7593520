// The device side of area selection: the sub-meshes' own depth first (for shadowing),
// then every sub-mesh again through the mask, marking its slot in a 64 KB hit buffer
// that is read back after the device is done with it.
#include "viewport/VPToolAreaSelect.h"

#include "core/Log.h"
#include "geometry/SparseMesh.h"
#include "geometry/MeshBuffer.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "render/FrameBacking.h"
#include "render/Light.h"
#include "rux/src/Mat.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/LightSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/PickImage.h"
#include "viewport/ViewportScene.h"

#include <cstring>

namespace qorv {

namespace {

using namespace rux::literals;

// Written only by renderHits: reset to false at its start and set once the depth source is chosen,
// so a pass that fails before that choice reads as not having used the frame's depth. It is a
// plain global without a lock, which relies on selection staying on one thread.
bool gLastPassUsedFrameDepth = false;

// `place` is the object's index in the whole drawn list, not its id, because applyHits finds the
// object again by that index. Index 5 marks slot 5 and index 16385 marks slot 1, shared with index
// 1. The id only goes into the colour, which is not read back here.
void setAreaSelectIdentity(const SceneObject* object, size_t place)
{
    float colour[4];
    pick::idColor(object->id, colour);
    rux::Render::setParam4f("uColor"_sp, colour);
    rux::Render::setParam1i("uID"_sp, int32_t(place % VPToolAreaSelect::kHitSlots));
}

// Serves both the depth pass and the id pass, so that both rasterise exactly the same triangles
// and a visible fragment can meet its own depth. The caller has already set the shader and its
// camera matrices.
void drawAreaSelectMeshes(const std::vector<SceneObject*>& drawn, bool withIds)
{
    // The index also counts the objects that are skipped; counting only sub-meshes would shift the
    // slots away from the places applyHits looks up.
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i]->getType() != SubMeshSceneObject::kType)
            continue;
        auto* sub = static_cast<SubMeshSceneObject*>(drawn[i]);
        const SparseMesh::Source source = sub->getSparseSource();
        if (!source.buffers || source.indexCount < 3)
            continue;
        const matrix world = sub->getWorldTransform();
        rux::Render::setParam44f("uModelMatrix"_sp, world.m);
        if (withIds)
            setAreaSelectIdentity(sub, i);
        // No vertex layout is bound, so the vertex shader fetches the vertices from the buffers
        // itself. It has to be told where this part's indices begin: a part starting at index 12
        // passes 12 here, while the draw call is the same for each part.
        rux::Render::setParam1i("uStartIndex"_sp, int32_t(source.firstIndex));
        source.buffers->bindCompute(0, false);
        // Leaves out a trailing incomplete triangle: 14 indices draw 12. The check above has
        // already skipped sources with fewer than 3.
        rux::Render::draw(source.indexCount - source.indexCount % 3, 0);
    }
}

// Takes whatever is not a sub-mesh, which in a list from drawnObjects means lights and cameras.
// Each is one square of two triangles, placed by the object's world matrix.
void drawAreaSelectIcons(const std::vector<SceneObject*>& drawn)
{
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i]->getType() == SubMeshSceneObject::kType)
            continue;
        const matrix world = drawn[i]->getWorldTransform();
        rux::Render::setParam44f("uModelMatrix"_sp, world.m);
        setAreaSelectIdentity(drawn[i], i);
        rux::Render::draw(6, 0);
    }
}

// The visible emitter shapes of the lights among `drawn`: a disc facing the camera for a
// sphere, the light's rectangle otherwise.
void drawAreaSelectLightShapes(const std::vector<SceneObject*>& drawn)
{
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i]->getType() != LightSceneObject::kType)
            continue;
        const Light& light = static_cast<const LightSceneObject*>(drawn[i])->getLight();
        if (!light.visibleShape || (light.shape != Light::Sphere && light.shape != Light::Rectangle))
            continue;
        const bool sphere = light.shape == Light::Sphere;
        // A sphere passes its diameter for both sides, so the size check below and the shader
        // handle both shapes alike.
        const float size[2] = {sphere ? light.getShapeSphereDiameter() : light.getShapeRectLengthX(),
                               sphere ? light.getShapeSphereDiameter() : light.getShapeRectLengthY()};
        // A shape too small in either direction is left out here, but its light has already been
        // drawn by its icon and can still be hit that way.
        if (size[0] < Light::kMinShapeSize || size[1] < Light::kMinShapeSize)
            continue;
        rux::Render::setParam1i("uSphere"_sp, sphere ? 1 : 0);
        rux::Render::setParam2f("uLightSize"_sp, size);
        const matrix world = drawn[i]->getWorldTransform();
        rux::Render::setParam44f("uModelMatrix"_sp, world.m);
        // The same slot as the light's icon, so a hit on either one selects the light.
        setAreaSelectIdentity(drawn[i], i);
        rux::Render::draw(sphere ? 48 : 6, 0);
    }
}

// Whether a light among `drawn` shows its shape: the frame's depth holds that shape as
// the renderer drew it, which the selection's own shape need not match exactly.
bool anyLightShowsItsShape(const std::vector<SceneObject*>& drawn)
{
    // The shape's size is not looked at, so a light whose shape is too small to be drawn also
    // turns the frame's depth down. That costs an extra depth pass but does not change which
    // shapes are drawn.
    for (const SceneObject* object : drawn) {
        if (object->getType() != LightSceneObject::kType)
            continue;
        const Light& light = static_cast<const LightSceneObject*>(object)->getLight();
        if (light.visibleShape && (light.shape == Light::Sphere || light.shape == Light::Rectangle))
            return true;
    }
    return false;
}

// The casts keep 16 bits, so a width of 65536 would become 0; renderHits turns such sizes away
// before it gets here.
rux::TextureDesc areaSelectTargetDesc(int w, int h, uint8_t format)
{
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.sRGB = false;
    desc.format = format;
    return desc;
}

}  // namespace

bool VPToolAreaSelect::lastPassUsedFrameDepth() { return gLastPassUsedFrameDepth; }

// Works in this order: build shaders and mask texture, choose the depth source, create the
// targets, save the device state, draw depth if needed, draw the ids, restore the state, read
// back. On false, `slots` still has kHitSlots entries, all zero.
bool VPToolAreaSelect::renderHits(ViewportScene& viewport, const AreaSelectMask& mask,
    const std::vector<SceneObject*>& drawn, bool shadowing, std::vector<uint32_t>& slots)
{
    slots.assign(kHitSlots, 0u);
    gLastPassUsedFrameDepth = false;
    const int w = mask.width(), h = mask.height();
    if (!rux::Render::getInitialized() || w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return false;
    ShaderResource* depthShader = pick::sharedShader("data/shader/editor/meshID.vert",
        "data/shader/editor/selectID.frag", "SELECT_DEPTH_PREPASS", "Area Select Depth");
    ShaderResource* idShader = pick::sharedShader("data/shader/editor/meshID.vert",
        "data/shader/editor/selectID.frag", nullptr, "Area Select Mesh IDs");
    ShaderResource* iconShader = pick::sharedShader("data/shader/editor/pointID.vert",
        "data/shader/editor/selectID.frag", nullptr, "Area Select Icon IDs");
    ShaderResource* shapeShader = pick::sharedShader("data/shader/editor/lightID.vert",
        "data/shader/editor/selectID.frag", nullptr, "Area Select Light Shape IDs");
    // All four shaders are required even if this pass turns out to need no depth pass or has no
    // lights to draw. The null checks come first so that finalize is not called on a missing
    // shader.
    if (!depthShader || !idShader || !iconShader || !shapeShader || !depthShader->finalize() ||
        !idShader->finalize() || !iconShader->finalize() || !shapeShader->finalize()) {
        Log::error("Area selection: the selection shaders could not be built");
        return false;
    }

    // The mask as the shader reads it: one BGRA8 texel a pixel, white inside, its rows in
    // the order of the render target's rows (the top one first where targets start there).
    const bool topFirst = rux::Render::getContext().textureOriginTopLeft;
    // The factors are widened first, since the product for the largest sizes let through does not
    // fit an int.
    std::vector<uint8_t> maskTexels(size_t(w) * size_t(h) * 4);
    for (int row = 0; row < h; ++row) {
        // Mask rows count from the lower edge. With h = 192 and targets that start at the top,
        // texel row 0 takes mask row 191 and texel row 191 takes mask row 0; without this flip the
        // area would select its mirror image.
        const int from = topFirst ? h - 1 - row : row;
        for (int x = 0; x < w; ++x)
            std::memset(&maskTexels[(size_t(row) * size_t(w) + size_t(x)) * 4], mask.at(x, from), 4);
    }
    const matrix unjittered = viewport.getProjectionMatrix();
    const matrix view = viewport.getViewMatrix();
    // With shadowing, the frame's own depth serves when it still shows this view of this
    // scene: then the passes draw with that frame's jitter so that a visible fragment
    // meets its own depth, and the selection's depth pass is not needed.
    FrameBacking* backing = shadowing ? viewport.getFrameBacking() : nullptr;
    // The scene the viewports render.
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    // Null means this pass draws its own depth. The lookup is given the unjittered projection, and
    // the jitter is applied only afterwards from the record it returns.
    const FrameBacking::SceneDepth* frame =
        backing && scene && !anyLightShowsItsShape(drawn)
            ? backing->currentSceneDepth(unjittered, view, scene->changeCount, unsigned(w), unsigned(h))
            : nullptr;
    matrix projection = unjittered;
    if (frame) {
        const int previousMode = rux::Mat::getMode();
        rux::Mat::setMode(rux::Mat::PROJECTION);
        // The jittered matrix is built on the matrix stack, copied out and popped again, so the
        // stack ends as it was. The pop has to come before the mode is put back, or it would act
        // on another stack.
        frame->view.pushProjectionMatrix(0.0f, frame->jitter.x, frame->jitter.y);
        std::memcpy(projection.m, rux::Mat::getProjection(), sizeof(projection.m));
        rux::Mat::pop();
        rux::Mat::setMode(previousMode);
    }
    gLastPassUsedFrameDepth = frame != nullptr;

    rux::TextureDesc maskDesc = areaSelectTargetDesc(w, h, rux::PIXEL_FORMAT_BGRA8);
    maskDesc.renderTarget = false;
    // The outputs further down hold pointers to these local objects. Being declared earlier, they
    // are destroyed after the outputs, also on each early return.
    rux::Texture maskTexture, depthTexture, colourTexture;
    rux::RenderBufferDesc depthBufferDesc;
    depthBufferDesc.width = uint16_t(w);
    depthBufferDesc.height = uint16_t(h);
    depthBufferDesc.format = rux::PIXEL_FORMAT_DEPTH24_STENCIL8;
    rux::RenderBuffer depthBuffer;
    // The buffer starts with each slot at zero, so any non-zero slot after the passes was marked
    // by a fragment.
    std::vector<uint32_t> zeros(kHitSlots, 0u);
    rux::BufferDesc hitDesc;
    hitDesc.data = zeros.data();
    hitDesc.size = sizeof(uint32_t) * kHitSlots;
    hitDesc.shaderStride = 4;
    hitDesc.type = rux::BUFFER_LOAD_STORE_RAW;
    rux::Buffer hits;
    // The float depth texture and the depth buffer are made only when the frame's depth is not
    // used.
    if (!maskTexture.create(maskDesc, maskTexels.data()) ||
        (!frame && (!depthTexture.create(areaSelectTargetDesc(w, h, rux::PIXEL_FORMAT_R_FLOAT32)) ||
                    !depthBuffer.create(depthBufferDesc))) ||
        !colourTexture.create(areaSelectTargetDesc(w, h, rux::PIXEL_FORMAT_BGRA8)) || !hits.create(hitDesc)) {
        Log::error("Area selection: the %d x %d selection targets could not be made", w, h);
        return false;
    }
    // The depth pass writes to two places: the depth buffer sorts out the nearest surface, and the
    // float texture keeps a copy that the id shaders can sample.
    rux::OutputDesc depthOutputDesc;
    depthOutputDesc.attachments[0].texture = &depthTexture;
    depthOutputDesc.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &depthBuffer;
    rux::OutputDesc idOutputDesc;
    idOutputDesc.attachments[0].texture = &colourTexture;
    // Load/store slots count from after the render targets: register u1 is slot 0.
    idOutputDesc.loadStoreAttachments[0].buffer = &hits;
    rux::Output depthOutput, idOutput;
    if ((!frame && !depthOutput.create(depthOutputDesc)) || !idOutput.create(idOutputDesc)) {
        Log::error("Area selection: the selection outputs could not be made");
        return false;
    }

    rux::RasterStateDesc rasterDesc;
    rasterDesc.cullMode = 0;
    rasterDesc.polyWinding = 1;
    rasterDesc.scissorEnable = 0;
    rux::RasterState raster;
    rux::DepthStencilStateDesc nearestDesc;
    nearestDesc.depthTest = 1;
    nearestDesc.depthWrite = 1;
    nearestDesc.depthTestFunc = rux::COMPARE_LESS;
    rux::DepthStencilState nearest;
    // The id passes run without the fixed depth test so that hidden surfaces reach the shader too.
    // Whether they count is decided there from uShadowing and tDepth, which lets one set of passes
    // serve both settings.
    rux::DepthStencilStateDesc anyDesc;
    anyDesc.depthTest = 0;
    anyDesc.depthWrite = 0;
    rux::DepthStencilState any;
    // The last exit before the device state is touched. From the saves below to the restores after
    // the passes there must be no return, or the caller would be left with this pass's output and
    // states.
    if (!raster.create(rasterDesc) || !nearest.create(nearestDesc) || !any.create(anyDesc))
        return false;

    rux::Output* previousOutput = rux::Render::getOutput();
    const rux::Rect previousView = rux::Render::getViewRect();
    rux::Shader* previousShader = rux::Render::getShader();
    rux::VertexLayout* previousLayout = rux::Render::getVertexLayout();
    rux::Render::pushRasterState(&raster);
    rux::Render::setVertexLayout(nullptr);

    if (!frame) {
        rux::Render::pushDepthStencilState(&nearest);
        rux::Render::setOutput(&depthOutput);
        // Colour and depth are both cleared to 1, the far end, so a pixel without a sub-mesh hides
        // nothing. The clear also runs without shadowing, when no mesh is drawn, so that the
        // texture bound later has defined contents.
        rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 1, 1, 1, 1, 1.0f, 0);
        if (shadowing) {
            rux::Render::setShader(&depthShader->getShader());
            rux::Render::setParam44f("uProjectionMatrix"_sp, projection.m);
            rux::Render::setParam44f("uViewMatrix"_sp, view.m);
            drawAreaSelectMeshes(drawn, false);
        }
        rux::Render::popDepthStencilState();
    }
    // The frame's D24S8 depth is read through a view of its depth alone.
    const auto bindDepth = [&] {
        // A frame record is only ever looked up through `backing`, so `backing` is not null in
        // this branch.
        if (frame)
            rux::Render::setParamDepthTex("tDepth"_sp, &backing->mainDepth);
        else
            rux::Render::setParamTex("tDepth"_sp, &depthTexture);
    };

    rux::Render::pushDepthStencilState(&any);
    rux::Render::setOutput(&idOutput);
    rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
    rux::Render::setShader(&idShader->getShader());
    rux::Render::setParam44f("uProjectionMatrix"_sp, projection.m);
    rux::Render::setParam44f("uViewMatrix"_sp, view.m);
    rux::Render::setParam1i("uShadowing"_sp, shadowing ? 1 : 0);
    rux::Render::setParamTex("tSelection"_sp, &maskTexture);
    bindDepth();
    drawAreaSelectMeshes(drawn, true);
    // Each shader gets its own full set of matrices, mask and depth, so a parameter added to the
    // shared fragment shader has to be set in all three id passes.
    rux::Render::setShader(&iconShader->getShader());
    rux::Render::setParam44f("uProjectionMatrix"_sp, projection.m);
    rux::Render::setParam44f("uViewMatrix"_sp, view.m);
    rux::Render::setParam1i("uShadowing"_sp, shadowing ? 1 : 0);
    const int32_t size[2] = {w, h};
    // The target's size in pixels, which the icon shader needs to keep a square at a fixed pixel
    // size whatever the distance.
    rux::Render::setParam2i("uBufferSize"_sp, size);
    rux::Render::setParamTex("tSelection"_sp, &maskTexture);
    bindDepth();
    drawAreaSelectIcons(drawn);
    rux::Render::setShader(&shapeShader->getShader());
    rux::Render::setParam44f("uProjectionMatrix"_sp, projection.m);
    rux::Render::setParam44f("uViewMatrix"_sp, view.m);
    rux::Render::setParam1i("uShadowing"_sp, shadowing ? 1 : 0);
    rux::Render::setParamTex("tSelection"_sp, &maskTexture);
    bindDepth();
    // Draws something only when this pass made its own depth or has no shadowing, since a light
    // showing its shape rules the frame's depth out.
    drawAreaSelectLightShapes(drawn);
    rux::Render::popDepthStencilState();

    rux::Render::setShader(previousShader);
    rux::Render::setVertexLayout(previousLayout);
    rux::Render::setOutput(previousOutput);
    // Put back after the output, so that a view rectangle that came with binding an output does
    // not remain.
    rux::Render::setViewRect(previousView);
    rux::Render::popRasterState();

    // Mapping for reading waits for the device to finish the passes above.
    const void* marked = hits.map(rux::BUFFER_MAP_READ);
    // The device state is already restored here, so this failure can return directly; `slots` is
    // still all zero.
    if (!marked) {
        Log::error("Area selection: the hit buffer could not be read back");
        return false;
    }
    std::memcpy(slots.data(), marked, sizeof(uint32_t) * kHitSlots);
    hits.unmap();
    return true;
}

}  // namespace qorv
