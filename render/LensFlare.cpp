/*
 * Draws lens-flare ghosts for the flaring lights in two passes a light: a compute dispatch writes
 * traced ghost vertices into a buffer, then indexed draws blend them over the output. The lights
 * share that vertex buffer, so a light's trace and its draws must stay together before the next
 * light overwrites it. Shaders and fixed states are created in the constructor, while the buffers
 * wait until a light passes the screen test. If a shader, texture or buffer is lacking, the pass
 * ends early but still restores the output and the profile group.
 */
#include "render/LensFlare.h"

#include "core/Matrix.h"
#include "core/Units.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <cmath>
#include <vector>

namespace qorv {

using namespace rux::literals;

namespace {

// Null covers both an absent resource and one that fails to finalize, so render needs a single
// test for each shader.
rux::Shader* flareShaderReady(ShaderResource* shader)
{
    return shader && shader->finalize() ? &shader->getShader() : nullptr;
}

constexpr float kFlarePi = 3.14159265358979f;

}  // namespace

LensFlareRender::LensFlareRender()
{
    rux::SamplerDesc a;
    a.minifyFilter = a.magnifyFilter = a.mipFilter = 1;
    a.wrap[0] = a.wrap[1] = a.wrap[2] = 0;
    a.maxAnisotropy = 16;
    a.lodMin = a.lodMax = 0.0f;
    mApertureSampler.create(a);
    rux::SamplerDesc d;
    d.minifyFilter = d.magnifyFilter = d.mipFilter = 0;
    d.wrap[0] = d.wrap[1] = d.wrap[2] = 0;
    mDepthSampler.create(d);

    mTrace = ShaderResource::create("data/shader/post/lenstrace.comp", ShaderResourceDesc());
    mComposite = ShaderResource::create("data/shader/post/lensghostscomposite.vert",
                                        "data/shader/post/lensghostscomposite.frag", ShaderResourceDesc());

    rux::RasterStateDesc r;
    r.fillMode = 1;
    r.cullMode = 0;
    mRaster.create(r);
    rux::BlendStateDesc b;
    b.blendEnable = 1;
    b.srcColor = rux::BLEND_SRC_ALPHA;
    b.dstColor = rux::BLEND_SRC_ALPHA;
    b.srcAlpha = b.dstAlpha = rux::BLEND_ONE;
    mBlend.create(b);
    rux::DepthStencilStateDesc ds;
    // Ghosts spread across the frame far from their light, so fixed-function depth testing is off;
    // the depth reaches the composite shader as a texture instead.
    ds.depthTest = ds.depthWrite = 0;
    ds.stencilEnable = 0;
    mNoDepth.create(ds);
}

LensFlareRender::~LensFlareRender() = default;

// Looks only at the flare switch and skips null entries. True does not promise a draw: render also
// drops lights with zero flare strength or a projected depth out of range.
bool LensFlareRender::willRender(std::span<const Light* const> lights)
{
    for (const Light* l : lights)
        if (l && l->flare)
            return true;
    return false;
}

// Scales the screen position by the aspect ratio, the tangent of half the field of view (in
// degrees) and the frame scale, then normalizes it with z = -1. At 1920 x 1080, 90 degrees, frame
// scale 1 and p = (1, 0), dx = 1.778 * 0.035 = 0.062, giving about (0.062, 0, -0.998). The centre
// of the screen gives (0, 0, -1).
void LensFlareRender::lightDirection(const SceneRenderOptions& options, const float p[2], float out[3])
{
    const float W = (float)options.view.width, H = (float)options.view.height;
    const float A = H > 0.0f ? W / H : 1.0f;
    const float t = std::tan(options.view.fieldOfView * 0.5f * kFlarePi / 180.0f);
    const float dx = A * p[0] * 0.035f * t * options.frameScale[0];
    const float dy = p[1] * 0.035f * t * options.frameScale[1];
    const float root = std::sqrt(dx * dx + dy * dy + 1.0f);
    // The root is at least 1 for finite input, so the division cannot hit zero there.
    const float D = root != 0.0f ? 1.0f / root : 1.0f;
    out[0] = dx * D;
    out[1] = dy * D;
    out[2] = -D;
}

// Directional lights have no distance falloff, spot and omni lights fall off with the square of
// the converted distance, and other types use the strengths alone, without brightness. With both
// strengths 1, brightness 100 and a converted distance of 2, an omni light gives 10 * 100 / 4 =
// 250.
float LensFlareRender::intensity(const SceneRenderOptions& options, const Light& light, const float cam[3])
{
    float I = options.lensFlareStrength * light.flareStrength * 10.0f;
    if (light.type == Light::Directional)
        return I * light.brightness * 0.35f;
    if (light.type == Light::Spot || light.type == Light::Omni) {
        const vec3 p = light.getPosition();
        const float dx = p.x - cam[0], dy = p.y - cam[1], dz = p.z - cam[2];
        const float r = std::sqrt(dx * dx + dy * dy + dz * dz) * Units::getConversionFactor((uint32_t)options.units, 2);
        // A light exactly at the camera gives 0 rather than an infinite brightness.
        return r > 0.0f ? I * light.brightness / (r * r) : 0.0f;
    }
    return I;
}

// Runs for each light that reaches the trace, so a buffer that is already valid is skipped. False
// makes render stop for this frame.
bool LensFlareRender::allocateBuffers()
{
    if (!mVertices.valid(false)) {
        rux::OutputDesc od;
        od.loadStoreAttachments[0].buffer = &mVertices;
        // The order matters: the output refers to mVertices as its writable attachment, so the
        // buffer is created first.
        if (!mVertices.create(mLens.getVertexBufferDesc()) || !mVertexOutput.create(od))
            return false;
    }
    if (!mInterfaces.valid(false) && !mInterfaces.create(mLens.getLensInterfacesBufferDesc()))
        return false;
    if (!mBounces.valid(false) && !mBounces.create(mLens.getLensBouncesBufferDesc()))
        return false;
    if (!mIndices.valid(false)) {
        // The descriptor points into this vector, so it has to live until mIndices.create has run.
        const std::vector<uint32_t> indices = LensSystem::getPrecomputedIndices();
        rux::BufferDesc d;
        d.data = indices.data();
        d.size = indices.size() * sizeof(uint32_t);
        d.type = rux::BUFFER_INDEX;
        rux::VertexLayoutDesc layout;
        layout.indexFormat = rux::INDEX_FORMAT_32;
        if (!mIndices.create(d) || !mLayout.create(layout, &mIndices, nullptr, 0))
            return false;
    }
    return true;
}

void LensFlareRender::render(std::span<const Light* const> lights, const SceneRenderOptions& options,
                             rux::Output* output, const rux::Texture* depth)
{
    // Reset before the early return, so a skipped render reports 0 lights and ghosts instead of
    // the previous frame's counts.
    mLastLights = mLastGhosts = 0;
    if (options.componentViewMode != 0 || lights.empty() || !output)
        return;
    rux::Render::pushProfileGroup("Lens Flare");
    const View& view = options.view;
    const float W = (float)view.width, H = (float)view.height;
    const float A = H > 0.0f ? W / H : 1.0f;
    matrix worldToView = view.transform;
    worldToView.invertAffine();
    // Elements 12 to 14 of the view transform hold the camera's world position; the inverse above
    // takes world space to view space.
    const float camera[3] = {view.transform[12], view.transform[13], view.transform[14]};
    const TextureResource* aperture = options.dofAperture.getTexture();
    // An aperture that is missing or has no valid texture becomes null here and ends the loop
    // below at the first light that passes the screen test.
    const rux::Texture* apertureTex =
        aperture && aperture->getTexture().valid(false) ? &aperture->getTexture() : nullptr;

    for (const Light* light : lights) {
        if (!light || !light->flare || light->flareStrength == 0.0f)
            continue;
        const vec3 pos = light->getPosition();
        const vec4 projected = view.project(vec4(pos.x, pos.y, pos.z, 1.0f));
        // Behind the camera (w <= 0) the projected depth means nothing: skip as well.
        if (!(projected.z >= 0.0f && projected.z <= 1.0f) || !(projected.w > 0.0f))
            continue;
        // Maps pixels to -1..1: on a 1920-wide view, x = 1440 becomes 0.5.
        const float p[2] = {2.0f * projected.x / W - 1.0f, 2.0f * projected.y / H - 1.0f};
        rux::Shader* trace = flareShaderReady(mTrace.get());
        rux::Shader* composite = flareShaderReady(mComposite.get());
        // These needs are shared by all lights, so trying the next one would not help. It must be
        // a break, not a return, because the profile group is still open.
        if (!trace || !composite || !apertureTex || !depth || !allocateBuffers())
            break;
        float dir[3];
        lightDirection(options, p, dir);
        const matrix lightToView = worldToView.mul44(light->transform);
        // The light's z in view space, passed on as the third part of uLightPos.
        const float z = lightToView[14];

        rux::Render::setOutput(&mVertexOutput);
        rux::Render::setShader(trace);
        const float flareOptions[4] = {options.lensFlareCoating, options.lensFlareSize, 0.0f, 0.0f};
        rux::Render::setParam4f("uLensFlareOptions"_sp, flareOptions);
        rux::Render::setParam3f("uLightParams"_sp, dir);
        rux::Render::setParamBuf("bLensInterfaces"_sp, &mInterfaces);
        rux::Render::setParamBuf("bBounces"_sp, &mBounces);
        // One thread group for each pair of reflection pair and colour channel; the vertices land
        // in mVertices through the output set above.
        rux::Render::dispatch(LensSystem::kBounces, 1, 3);

        float color[3];
        light->getEffectiveColor(color);
        const float lightParams[4] = {color[0], color[1], color[2], intensity(options, *light, camera)};
        const float params[3] = {A, mLens.getInterfaces()[LensSystem::kSurfaces - 1].semiAperture,
                                 options.dofAperture.rotation};
        const float lightPos[3] = {p[0], p[1], z};
        // Switching the output takes mVertices off the writable attachments before the draws read
        // it as bVertexBuffer.
        rux::Render::setOutput(output);
        rux::Render::setShader(composite);
        rux::Render::setVertexLayout(&mLayout);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        // These three pushes are undone in reverse order after the ghosts; an exit added in
        // between would leave the state stacks unbalanced.
        rux::Render::pushBlendState(&mBlend);
        rux::Render::pushRasterState(&mRaster);
        rux::Render::pushDepthStencilState(&mNoDepth);
        rux::Render::setParam3f("uParams"_sp, params);
        rux::Render::setParam3f("uLightPos"_sp, lightPos);
        rux::Render::setParam4f("uLightParams"_sp, lightParams);
        rux::Render::setParamBuf("bVertexBuffer"_sp, &mVertices);
        rux::Render::setParamTex("tAperture"_sp, apertureTex);
        rux::Render::setParamSamp("sAperture"_sp, &mApertureSampler);
        rux::Render::setParamTex("tDepth"_sp, depth);
        rux::Render::setParamSamp("sDepth"_sp, &mDepthSampler);
        // The dispatch traced all the reflection pairs, but only the listed ones are drawn. The
        // index buffer range is the same for each, so uInstanceID is what tells the ghosts apart.
        for (int32_t ghost : LensSystem::importantGhosts) {
            rux::Render::setParam1i("uInstanceID"_sp, ghost);
            rux::Render::drawIndexed(LensSystem::kIndicesPerGhost, 0);
            ++mLastGhosts;
        }
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
        rux::Render::popBlendState();
        rux::Render::setVertexLayout(nullptr);
        ++mLastLights;
    }
    // Also reached after the break, so the caller's output does not stay bound.
    rux::Render::setOutput(nullptr);
    rux::Render::popProfileGroup();
}

}  // namespace qorv
