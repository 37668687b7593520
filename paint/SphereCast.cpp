/*
 * Turns a dab's frame to the averaged normal of the surface around it. doSpherecast draws the
 * meshes into a small target with additive blending, reads it back and sums each channel, and
 * sphereCastFrameFromSums makes the axes from those sums. The GPU objects sit in one shared slot,
 * filled on first use and emptied by a device release hook. When the cast cannot run or finds no
 * usable normal, the frame stays as the caller gave it.
 */
#include "paint/SphereCast.h"

#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "paint/Brush.h"
#include "paint/UnitVector.h"
#include "paint/LayerPainter.h"
#include "paint/StrokeMeshPaint.h"
#include "paint/VPToolPaintBase.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"

#include <cmath>
#include <memory>
#include <vector>

namespace qorv {

namespace {

// The read back holds 128 * 128 * 4 = 65536 values of 16 bits. One channel sums to at most 16384 *
// 65535, about 1.07e9, far inside the 64-bit sums.
constexpr uint32_t kSphereCastSide = 128;

// The target, its states and the program: made on the first cast, kept until the
// device goes.
struct SphereCastResources {
    rux::RasterState raster;
    rux::DepthStencilState depth;
    rux::BlendState blend;
    // Declared before the output that is created on it: members are destroyed in reverse order, so
    // the output goes first.
    rux::Texture texture;
    rux::Output output;
    SmartReference<ShaderResource> shader;
    std::vector<uint16_t> pixels;
};

std::unique_ptr<SphereCastResources>& sphereCastSlot()
{
    static std::unique_ptr<SphereCastResources> sResources;
    return sResources;
}

SphereCastResources* sphereCastResources()
{
    std::unique_ptr<SphereCastResources>& slot = sphereCastSlot();
    if (!slot) {
        auto made = std::make_unique<SphereCastResources>();
        rux::RasterStateDesc raster;
        raster.cullMode = 0;
        rux::DepthStencilStateDesc depth;
        // Without depth testing no surface hides another, so overlapping ones all add to the sums.
        depth.depthTest = 0;
        depth.depthWrite = 0;
        rux::BlendStateDesc blend;
        blend.blendEnable = 1;
        // Colour is added times its alpha and alpha is added as it is, so colour over alpha is a
        // weighted mean. Values 0.8 at alpha 0.5 and 0.2 at alpha 0.25 leave 0.45 and 0.75, a mean
        // of 0.6.
        blend.srcColor = rux::BLEND_SRC_ALPHA;
        blend.dstColor = rux::BLEND_ONE;
        blend.srcAlpha = rux::BLEND_ONE;
        blend.dstAlpha = rux::BLEND_ONE;
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kSphereCastSide);
        desc.format = rux::PIXEL_FORMAT_RGBA16;
        desc.renderTarget = true;
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
        made->shader = ShaderResource::create("data/shader/paint/spherecast.vert", "data/shader/paint/spherecast.frag",
                                              ShaderResourceDesc());
        // On a failure the slot stays empty and the partly made objects are freed, so the next
        // cast tries again from the start.
        if (!made->raster.create(raster) || !made->depth.create(depth) || !made->blend.create(blend) ||
            !made->texture.create(desc) || !made->output.create(&made->texture, nullptr) || !made->shader)
            return nullptr;
        made->pixels.resize(size_t(kSphereCastSide) * kSphereCastSide * 4);
        // Only the pointer moves; the struct stays where it is on the heap, so the texture address
        // given to the output still holds.
        slot = std::move(made);
        // Once the hook has emptied the slot, the next cast builds everything again.
        RenderDevice::addReleaseHook([] { sphereCastSlot().reset(); });
    }
    if (!slot->shader->finalize())
        return nullptr;
    return slot.get();
}

}  // namespace

bool sphereCastFrameFromSums(matrix& frame, uint64_t r, uint64_t g, uint64_t b, uint64_t a, const vec4& reference)
{
    // A zero weight means nothing was drawn into the target; it is also the divisor below.
    if (a == 0)
        return false;
    const double w = double(a);
    // Undoes the packing of -1 to 1 into 0 to 1 after averaging: sums of 500, 500 and 1000 over a
    // weight of 1000 give (0, 0, 1).
    const vec3 n(float(2.0 * double(r) / w - 1.0), float(2.0 * double(g) / w - 1.0), float(2.0 * double(b) / w - 1.0));
    // Opposite normals can cancel out to zero length, which leaves no direction to face; the frame
    // has not been touched yet.
    if (!(length(n) > 0.0f))
        return false;
    // With reference (0, 1, 0) and n = (0, 0, 1), u is (1, 0, 0) and v is (0, 1, 0), so v leans
    // towards the reference.
    const vec3 u = paintUnitOrZero(cross(vec3(reference.x, reference.y, reference.z), n));
    const vec3 v = paintUnitOrZero(cross(n, u));
    const vec3 axes[3] = {u, v, n};
    // Fills the three axis rows only; the origin in elements 12 to 14 is not written by this loop.
    // n still has its averaged length until orthoNormalize.
    for (int i = 0; i < 3; ++i) {
        frame.m[i * 4] = axes[i].x;
        frame.m[i * 4 + 1] = axes[i].y;
        frame.m[i * 4 + 2] = axes[i].z;
        frame.m[i * 4 + 3] = 0.0f;
    }
    frame.orthoNormalize();
    return true;
}

void doSpherecast(matrix& frame, vec4 direction, const Brush* brush, SubMeshSceneObject* subMesh,
                  const vec4& reference)
{
    SphereCastResources* res = sphereCastResources();
    if (!res)
        return;
    // A given submesh limits the cast to itself; otherwise the selected project's paintable meshes
    // are used. With neither the list stays empty and the cast ends below.
    std::vector<SubMeshSceneObject*> meshes;
    if (subMesh)
        meshes.push_back(subMesh);
    else if (LayerProject::selected)
        meshes = LinkedMeshes::getPaintableMeshes(*LayerProject::selected);
    // Size times the stroke's scale is a width, so it is halved: 0.4 at scale 1.5 gives radius
    // 0.3.
    const float radius =
        brush ? brush->size.value * VPToolPaintBase::painter().getPaintStroke().totalScale * 0.5f : 0.1f;
    if (meshes.empty() || !(radius > 0.0f) || !std::isfinite(radius))
        return;
    const float sphere[4] = {frame.m[12], frame.m[13], frame.m[14], radius};
    const float towards[4] = {direction.x, direction.y, direction.z, 0.0f};
    // The sphere seen along z, along y and along x.
    const float passes[3][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                   {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}},
                                   {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}}};

    // Kept so that the caller's output can be put back after the read; the three pushed states are
    // popped in reverse order.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&res->output);
    rux::Render::pushRasterState(&res->raster);
    rux::Render::pushDepthStencilState(&res->depth);
    rux::Render::pushBlendState(&res->blend);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setShader(&res->shader->getShader());
    rux::Render::setParam4f(RUX_PARAM("uSphere"), sphere);
    rux::Render::setParam4f(RUX_PARAM("uDirection"), towards);
    for (SubMeshSceneObject* sub : meshes) {
        MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        MeshBuffer* buffer = parent ? parent->getRenderable().meshBuffer.get() : nullptr;
        // A null submesh gives a null parent and so a null buffer, and the first test skips it
        // before sub is used.
        if (!buffer || sub->getIndexRange().indexCount == 0 || !buffer->bindPulled())
            continue;
        const matrix world = sub->getWorldTransform();
        const matrix normal = paintNormalMatrix(world);
        rux::Render::setParam44f(RUX_PARAM("uModelMatrix"), world.m);
        rux::Render::setParam44f(RUX_PARAM("uNormalMatrix"), normal.m);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        // A triangle seen edge-on covers no pixels, so one view could miss a surface that another
        // one shows.
        for (const auto& axes : passes) {
            rux::Render::setParam4f(RUX_PARAM("uAxisFirst"), axes[0]);
            rux::Render::setParam4f(RUX_PARAM("uAxisSecond"), axes[1]);
            rux::Render::setParam4f(RUX_PARAM("uAxisThird"), axes[2]);
            rux::Render::draw(sub->getIndexRange().indexCount, sub->getIndexRange().firstIndex);
        }
    }
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    // The call names no output, so it comes before the previous one is set again.
    const bool read =
        rux::Render::copyOutputToMemory(res->pixels.data(), rux::Rect{0, 0, kSphereCastSide, kSphereCastSide}, 0);
    // Restored before the result is checked, so a failed read leaves no cast state behind either.
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(previous);
    if (!read) {
        Log::warning("Sphere cast: the device did not give back the normals; the dab keeps the hit's frame");
        return;
    }
    uint64_t sums[4] = {0, 0, 0, 0};
    // Texels are four values in a row, so the low two bits of the index give the channel: value 6
    // is the third channel of the second texel.
    for (size_t i = 0; i < res->pixels.size(); ++i)
        sums[i & 3] += res->pixels[i];
    // A false result needs no handling, because the frame is then unchanged and the hit's own one
    // stands.
    sphereCastFrameFromSums(frame, sums[0], sums[1], sums[2], sums[3], reference);
}

}  // namespace qorv
