/*
 * Draws the scene's depth as seen from each light and projects it onto the visible surfaces, which
 * gives one screen-sized mask layer per light. Lights are first sorted so that those needing a
 * mask come first, the textures are then sized for that count, and render() walks the lights. The
 * shadow map and cube are shared by all lights, so each light has to be drawn, shrunk and
 * projected before the next one starts. Beside the masks, a small depth copy with its matrices and
 * scale is kept per light. The light passes return true when they leave their mask layer
 * unwritten.
 */
#include "render/raster/ShadowRender.h"

#include "core/Log.h"
#include "core/Units.h"
#include "geometry/Frustum.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "render/Light.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "render/View.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/VertexLayout.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qorv {

namespace {

constexpr float kShadowPi = 3.14159265358979f;

// Twelve triangles of a box over the corner numbering of Frustum::getCornerPoints.
constexpr float kBoxCorners[36] = {0, 4, 3, 3, 4, 7, 2, 5, 1, 2, 6, 5, 0, 1, 4, 4, 1, 5,
                                   2, 3, 7, 7, 6, 2, 0, 2, 1, 0, 3, 2, 4, 6, 7, 4, 5, 6};

// Bumped after every projector pass; shaders that dither read it.
std::atomic<int32_t> gProjectorFrame{0};

// Column c of a column-major matrix: 0 to 2 are the frame's x, y and z axes in world space.
vec3 axis(const matrix& m, int c) { return vec3(m[4 * c], m[4 * c + 1], m[4 * c + 2]); }
float shadowDot3(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len3(const vec3& a) { return std::sqrt(shadowDot3(a, a)); }

// A matrix that cannot be inverted yields a default one, so callers need no error path but are not
// told either.
matrix inverseOf(const matrix& m)
{
    matrix inv = m;
    if (!inv.invert())
        inv = matrix();
    return inv;
}

// Null means that the shader is missing or failed to finalize; the callers then leave out the
// draw.
ShaderResource* readyShader(const SmartReference<ShaderResource>& s)
{
    return s && s->finalize() ? s.get() : nullptr;
}

// The cast gives a null reference if the resource is not a texture. usable() covers that case
// wherever the textures are bound.
SmartReference<TextureResource> loadTexture(const char* path, const rux::TextureDesc& desc)
{
    SmartReference<Resource> r = TextureResource::create(path, desc, 0, true);
    return SmartReference<TextureResource>(dynamic_cast<TextureResource*>(r.get()));
}

// Covers both a null pointer and a texture whose GPU object is not valid.
bool usable(const TextureResource* t) { return t && t->getTexture().valid(false); }

// Makes the same choice as the draw itself, so the caster box is judged by the material that is
// drawn. r must not be null.
const Material* shadowMaterialOf(const SubMeshRenderable* r)
{
    return r->overrideMaterial ? r->overrideMaterial.get() : r->material.get();
}

}  // namespace

// Leaves the model matrix at identity, onto which drawRenderable multiplies each mesh's transform.
// Each call needs a matching popCamera, since drawShadowFrustum reads the camera's matrices from
// these same stacks.
void ShadowRender::pushLightCamera(const matrix& view, const matrix& projection)
{
    // push(m) multiplies onto the top: these replace it.
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::push();
    rux::Mat::load(projection.m);
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::push();
    rux::Mat::load(view.m);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::loadIdentity();
}

// ---- backing ----

void ShadowRender::Backing::resize(uint32_t size, uint32_t width, uint32_t height, rux::RenderBuffer* depth,
                                   uint32_t count)
{
    const bool global = rux::Render::getContext().globalResources;
    // The map and the cube depend on the quality size alone, so a change of window size or light
    // count keeps them.
    if (!shadowMap.valid(false) || mapSize != size) {
        rux::TextureDesc d;
        d.width = d.height = uint16_t(size);
        d.format = rux::PIXEL_FORMAT_R_FLOAT32;
        d.renderTarget = true;
        d.global = global;
        d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
        d.sampler.wrap[0] = d.sampler.wrap[1] = d.sampler.wrap[2] = 0;
        shadowMap.create(d);
        shadowMap.setDebugName("Shadow map texture");
        rux::RenderBufferDesc rd;
        rd.width = rd.height = uint16_t(size);
        rd.format = rux::PIXEL_FORMAT_DEPTH32;
        shadowMapDepth.create(rd);
        rux::OutputDesc od;
        od.attachments[0].texture = &shadowMap;
        od.attachments[8].renderBuffer = &shadowMapDepth;
        shadowMapOutput.create(od);

        // The cube starts from the map's description, so it shares format and sampling, with faces
        // of half the side. The omni texel scale relies on that ratio.
        rux::TextureDesc c = d;
        c.width = c.height = uint16_t(size / 2);
        c.type = rux::TEXTURE_CUBE;
        shadowCube.create(c);
        shadowCube.setDebugName("Shadow cube texture");
        rux::RenderBufferDesc cd = rd;
        cd.width = cd.height = uint16_t(size / 2);
        shadowCubeDepth.create(cd);
        // Each face gets its own output, while one depth buffer serves all six; drawOmniShadows
        // therefore clears depth at every face.
        for (uint16_t f = 0; f < 6; ++f) {
            rux::OutputDesc fd;
            fd.attachments[0].texture = &shadowCube;
            fd.attachments[0].slice = f;
            fd.attachments[8].renderBuffer = &shadowCubeDepth;
            cubeFaceOutputs[f].create(fd);
        }
        mapSize = size;
    }
    // The mask follows the view size and the light count. lightCount still holds the previous
    // count here because it is updated at the very end.
    if (!shadowTexture.valid(false) || viewWidth != width || viewHeight != height || lightCount != count) {
        // The outputs refer to the texture, so they go first.
        shadowTextureOutputs.clear();
        shadowTexture.destroy();
        if (count) {
            rux::TextureDesc d;
            d.width = uint16_t(width);
            d.height = uint16_t(height);
            d.depth = uint16_t(count);
            d.type = rux::TEXTURE_2D_ARRAY;
            d.format = rux::PIXEL_FORMAT_BGRA8;
            d.renderTarget = true;
            d.global = global;
            d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
            shadowTexture.create(d);
            shadowTexture.setDebugName("Shadow texture");
            for (uint32_t i = 0; i < count; ++i) {
                rux::OutputDesc od;
                od.attachments[0].texture = &shadowTexture;
                od.attachments[0].slice = uint16_t(i);
                // Attaches the caller's depth buffer, against which the projector tests its
                // volume. Clears of these outputs have to leave depth alone.
                od.attachments[8].renderBuffer = depth;
                shadowTextureOutputs.push_back(std::make_unique<rux::Output>());
                shadowTextureOutputs.back()->create(od);
            }
        }
        viewWidth = width;
        viewHeight = height;
    }
    if (count) {
        // These layers have a fixed side, so the light count is the one thing that forces a
        // rebuild.
        if (!simpleShadows.valid(false) || simpleShadows.getDesc().depth != count) {
            simpleShadowOutputs.clear();
            rux::TextureDesc d;
            d.width = d.height = uint16_t(kSimpleShadowSize);
            d.depth = uint16_t(count);
            d.type = rux::TEXTURE_2D_ARRAY;
            d.format = rux::PIXEL_FORMAT_R_FLOAT32;
            d.renderTarget = true;
            d.global = global;
            simpleShadows.create(d);
            simpleShadows.setDebugName("Simple shadow texture");
            for (uint32_t i = 0; i < count; ++i) {
                rux::OutputDesc od;
                od.attachments[0].texture = &simpleShadows;
                od.attachments[0].slice = uint16_t(i);
                simpleShadowOutputs.push_back(std::make_unique<rux::Output>());
                simpleShadowOutputs.back()->create(od);
            }
        }
    } else {
        simpleShadowOutputs.clear();
        simpleShadows.destroy();
    }
    // Stored last because the mask check above compares the old count with the new one.
    lightCount = count;
}

// ---- set-up ----

ShadowRender::ShadowRender()
{
    mNoCull = makeRasterState(0);
    mCullFront = makeRasterState(2);
    mGreaterEqual = makeDepthState(rux::COMPARE_GREATER_EQUAL, false);
    // ONE and ZERO make the source overwrite the target, so overlapping faces of a light's volume
    // do not add up.
    rux::BlendStateDesc replace;
    replace.blendEnable = 1;
    replace.srcColor = replace.srcAlpha = rux::BLEND_ONE;
    replace.dstColor = replace.dstAlpha = rux::BLEND_ZERO;
    mReplace = std::make_unique<rux::BlendState>();
    mReplace->create(replace);

    // Each vertex is a single float, the number of a box corner. The eight positions arrive with
    // every draw as uFrustumCorners, so this one buffer serves all lights.
    rux::BufferDesc bd;
    bd.type = rux::BUFFER_VERTEX;
    bd.data = kBoxCorners;
    bd.size = sizeof(kBoxCorners);
    mBoxVertices = std::make_unique<rux::Buffer>();
    mBoxLayout = std::make_unique<rux::VertexLayout>();
    if (mBoxVertices->create(bd)) {
        rux::VertexLayoutDesc layout;
        layout.add(0, rux::VERTEX_FORMAT_FLOAT, 0);
        const rux::Buffer* streams[1] = {mBoxVertices.get()};
        mBoxLayout->create(layout, nullptr, streams, 1);
    }

    rux::TextureDesc plain;
    mWhite = loadTexture("data/texture/white.tga", plain);
    mBlueNoise = loadTexture("data/texture/noise/bluenoise256.dds", plain);
    rux::TextureDesc point;
    point.sampler.minifyFilter = point.sampler.magnifyFilter = point.sampler.mipFilter = 0;
    mRotationNoise = loadTexture("data/texture/rotationNoise.tga", point);

    static const char* const kFiles[4] = {"data/shader/scene/shadow.frag", "data/shader/scene/shadow.frag",
                                          "data/shader/scene/shadowOmni.frag",
                                          "data/shader/scene/shadowCascades.frag"};
    // Fills the table at 3 * kind + variant. Kinds are 0 directional, 1 spot, 2 omni and 3
    // cascades; variants are 0 shadows, 1 area shadows and 2 no shadows. A spot light with area
    // shadows is entry 4. drawShadowFrustum computes the same index, so the two must change
    // together.
    for (uint32_t kind = 0; kind < 4; ++kind)
        for (uint32_t variant = 0; variant < 3; ++variant) {
            ShaderResourceDesc desc;
            // Variant 2 serves lights that need a mask without casting shadows, for example one
            // that just projects a gel.
            if (variant != 2)
                desc.defines.emplace_back("SHADOWS");
            if (kind == 1)
                desc.defines.emplace_back("SPOT_SHADOWS");
            if (variant == 1)
                desc.defines.emplace_back("AREA_SHADOWS");
            mProjectors[3 * kind + variant] =
                ShaderResource::create("data/shader/scene/shadow.vert", kFiles[kind], desc);
        }
    mShrink = ShaderResource::create("data/shader/scene/shadowShrink.vert", "data/shader/scene/shadowShrink.frag",
                                     ShaderResourceDesc());
    mShrinkOmni = ShaderResource::create("data/shader/scene/shadowShrink.vert",
                                         "data/shader/scene/shadowShrinkOmni.frag", ShaderResourceDesc());
}

ShadowRender::~ShadowRender() = default;

// Drops null and dark lights, then moves those that need a mask to the front; count says how many.
// A light's position in this list is also its mask layer. With two plain lights A and B followed
// by a caster C, the result is C, B, A with count 1.
std::vector<const Light*> ShadowRender::gatherAndSortLights(Slice<const Light* const> lights, uint32_t& count)
{
    std::vector<const Light*> out;
    for (const Light* l : lights)
        if (l && l->isEmitting())
            out.push_back(l);
    uint32_t front = 0;
    // front cannot pass i, so the swap touches lights already looked at. Mask lights keep their
    // relative order, the others may not. Once kMaxShadowLights is reached, further lights stay in
    // the list without a mask.
    for (size_t i = 0; i < out.size() && front < Light::kMaxShadowLights; ++i) {
        const Light* l = out[i];
        // A spot light qualifies even without a gel or shadows, as its cone's vignette goes
        // through the projector too.
        if (l->hasGel() || l->castShadows || l->type == Light::Spot)
            std::swap(out[front++], out[i]);
    }
    count = front;
    return out;
}

// Zero means shadows off, which is the answer for any quality outside 0 to 2. Quality 2 on a
// device limited to 4096 gives 4096 instead of 8192.
uint32_t ShadowRender::mapSizeFor(int32_t quality, uint32_t deviceLimit)
{
    static const uint32_t kSizes[3] = {1536, 4096, 8192};
    if (quality < 0 || quality > 2)
        return 0;
    return std::min(kSizes[quality], deviceLimit);
}

// With no lights, no valid quality or no depth buffer, everything is released instead of resized.
// It has to run before render() whenever the view, the quality or the light count changes.
void ShadowRender::resizeBuffers(const SceneRenderOptions& options, rux::RenderBuffer* depth, uint32_t lightCount)
{
    const uint32_t size = mapSizeFor(options.shadowQuality, rux::Render::getContext().maxTextureDimension);
    if (lightCount == 0 || size == 0 || !depth) {
        Backing empty;
        std::swap(mBacking.viewMatrices, empty.viewMatrices);
        // Outputs are released before the textures and depth buffers they refer to.
        mBacking.shadowTextureOutputs.clear();
        mBacking.simpleShadowOutputs.clear();
        for (rux::Output& o : mBacking.cubeFaceOutputs)
            o.destroy();
        mBacking.shadowMapOutput.destroy();
        mBacking.shadowTexture.destroy();
        mBacking.simpleShadows.destroy();
        mBacking.shadowCube.destroy();
        mBacking.shadowCubeDepth.destroy();
        mBacking.shadowMap.destroy();
        mBacking.shadowMapDepth.destroy();
        // Zero sizes differ from any real request, so the next resize builds everything anew, and
        // render() returns null until then.
        mBacking.mapSize = mBacking.lightCount = mBacking.viewWidth = mBacking.viewHeight = 0;
        return;
    }
    mBacking.resize(size, options.view.width, options.view.height, depth, lightCount);
}

// The matrix pointers are filled in even when the result is null. They point into the backing and
// are indexed by light, so their contents change with the next render().
const rux::Texture* ShadowRender::getSimpleShadows(const matrix** views, const matrix** projections) const
{
    if (views)
        *views = mBacking.viewMatrices;
    if (projections)
        *projections = mBacking.projectionMatrices;
    return mBacking.simpleShadows.valid(false) ? &mBacking.simpleShadows : nullptr;
}

// ---- geometry ----

float ShadowRender::shadowBiasOf(const SceneRenderOptions& o)
{
    return o.renderer == 2 ? o.rtSBias : o.renderer == 1 ? o.hShdBias : o.rasterShadowBias;
}

// Estimates how far a light reaches from its brightness, capped at twice the distance to the far
// side of the scene's bounding sphere. With factor 1 and brightness 4 the estimate is sqrt(1020),
// about 31.9; a scene distance of 10 cuts it to 20. Invalid bounds leave d at zero, so the
// smallest range applies.
float ShadowRender::lightRange(const Light& light, const AxisBounds& bounds, uint32_t units)
{
    const float f = Units::getConversionFactor(2, units);
    float d = 0.0f;
    if (bounds.isValid())
        d = len3(light.getPosition() - bounds.getCenter()) + std::sqrt(bounds.radiusSquared());
    const float range = std::min(f * std::sqrt(255.0f * std::max(light.brightness, 0.0f)), 2.0f * d);
    // A dark light or an empty scene still needs an ordered depth range.
    return std::max(range, 1e-3f);
}

// Returns false and leaves out untouched if the matrix yields no corners. The order is the one
// kBoxCorners indexes: near then far.
bool ShadowRender::frustumCorners(const matrix& viewProjection, vec4 out[8])
{
    Frustum frustum(viewProjection.m);
    float c[32];
    if (!frustum.getCornerPoints(c))
        return false;
    for (int i = 0; i < 8; ++i)
        out[i] = vec4(c[4 * i], c[4 * i + 1], c[4 * i + 2], 1.0f);
    return true;
}

// Gives a scale in out[0..1] and an offset in out[2..3] that take a pixel to view space. For a
// perspective projection the result is per unit of depth and still has to be multiplied by it; for
// an orthographic one it is the position itself. With width 100, p[0] = 1 and p[8] = 0, pixel 50
// maps to 50 * 0.02 - 1 = 0. p[0] and p[5] must not be zero.
void ShadowRender::computeUnproject(const float* p, float width, float height, bool perspective, float out[4])
{
    // Pixel to normalised device coordinates with clip y up and rows counted from the top,
    // then through the projection's diagonal (and its jitter or offset terms).
    out[0] = 2.0f / (width * p[0]);
    out[1] = -2.0f / (height * p[5]);
    if (perspective) {
        out[2] = (p[8] - 1.0f) / p[0];
        out[3] = (p[9] + 1.0f) / p[5];
    } else {
        out[2] = (-1.0f - p[12]) / p[0];
        out[3] = (1.0f - p[13]) / p[5];
    }
}

// True when the box touches the frustum, not just when it lies wholly within. A box near an edge
// of the frustum can pass although it is outside, which costs a draw but loses no shadow.
bool ShadowRender::boxInsideFrustum(const float planes[6][4], const AxisBounds& box)
{
    if (!box.isValid())
        return false;
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        // Picks the corner farthest along the plane's normal; if even that one is behind the
        // plane, the whole box is. For the plane x >= 5, a box ending at x = 4 gives -1 and is
        // rejected, while one from 3 to 6 gives 1 and stays.
        const float x = p[0] >= 0.0f ? box.max.x : box.min.x;
        const float y = p[1] >= 0.0f ? box.max.y : box.min.y;
        const float z = p[2] >= 0.0f ? box.max.z : box.min.z;
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0.0f)
            return false;
    }
    return true;
}

// Measures the renderables along the light's axes, from the world origin. The result is meant for
// an eye placed at extent along the light's +z axis, as both directional passes do. With no usable
// renderable, valid stays false and the other fields must not be used.
ShadowRender::OrthoBox ShadowRender::calculateOrthoProjection(const matrix& light,
                                                              const std::vector<RenderableInfo>& renderables)
{
    OrthoBox out;
    const vec3 ax[3] = {axis(light, 0), axis(light, 1), axis(light, 2)};
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    float largest = 0.0f;
    for (const RenderableInfo& info : renderables) {
        if (!info.renderable || !info.renderable->meshRenderable)
            continue;
        AxisBounds b = info.renderable->meshRenderable->worldBounds;
        if (!b.isValid())
            continue;
        const Material* m = shadowMaterialOf(info.renderable);
        // Deformation can carry vertices out of the stored bounds, so the box is enlarged first.
        if (m && m->hasDeformation())
            b.scale(1.414f, 1.414f, 1.414f);
        for (int c = 0; c < 8; ++c) {
            const vec3 p((c & 1) ? b.max.x : b.min.x, (c & 2) ? b.max.y : b.min.y, (c & 4) ? b.max.z : b.min.z);
            for (int k = 0; k < 3; ++k) {
                const float v = shadowDot3(p, ax[k]);
                lo[k] = std::min(lo[k], v);
                hi[k] = std::max(hi[k], v);
            }
            // Twice this value is the eye's distance. A corner lies at most sqrt(3), about 1.73,
            // times the largest coordinate from the origin, so the eye stays in front of all
            // casters even with the padding.
            largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        }
        out.valid = true;
    }
    if (!out.valid)
        return out;
    // Keeps geometry off the very border of the map.
    for (int k = 0; k < 3; ++k) {
        const float pad = (hi[k] - lo[k]) / 1024.0f;
        lo[k] -= pad;
        hi[k] += pad;
    }
    // z runs the other way round: low.z is the end nearest the light. With z from -5 to 3 and
    // extent 12, near is 12 - 3 = 9 and far is 12 + 5 = 17.
    out.low = vec3(lo[0], lo[1], hi[2]);
    out.high = vec3(hi[0], hi[1], lo[2]);
    out.extent = 2.0f * largest;
    return out;
}

// Turns a cube face's frame into the light's frame. The view looks down -z, so the faces look
// along +x, -x, +y, -y, +z and -z in turn. All six matrices mirror (their determinant is -1),
// which reverses the winding of triangles on screen; drawOmniShadows uses a different cull state
// from the other passes.
matrix ShadowRender::cubeFaceRotation(uint32_t face)
{
    static const float kRows[6][3][3] = {
        {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    matrix m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * c + r] = kRows[face % 6][r][c];
    // The table is written in rows and the matrix stores columns, hence 4 * c + r.
    return m;
}

// Fills out with the shadow casters that touch the volume, but returns the count of all
// renderables that do. The sum tells the caller whether the volume holds anything a shadow could
// fall on.
uint32_t ShadowRender::cullShadowFrustum(const matrix& viewProjection, const RenderableSet& set, RenderableSet& out)
{
    out.clear();
    Frustum frustum(viewProjection.m);
    uint32_t inside = 0;
    const bool grouped = !set.shadingGroups.empty();
    RenderableSet::ShadingGroupInfo running;
    for (const RenderableInfo& info : set.renderables) {
        if (!info.renderable || !info.renderable->meshRenderable)
            continue;
        if (!boxInsideFrustum(frustum.planes, info.renderable->meshRenderable->worldBounds))
            continue;
        // Counted before the caster test, as an object that casts nothing can still receive a
        // shadow.
        ++inside;
        if (!(info.flags & RenderableInfo::CastsShadows))
            continue;
        // The culled set needs its own runs of shading groups, because drawRenderables walks the
        // runs and not the plain list. addSorted relies on the input already being in group order.
        if (grouped)
            out.addSorted(info, running);
        else
            out.renderables.push_back(info);
    }
    // Closes the last run, which no following group would end.
    if (grouped)
        out.finalizeSortedUpdate(running);
    return inside;
}

// Draws the set run by run, so a shader is bound once per group. A group that cannot be bound is
// skipped along with its renderables. The pass state is const in Params, but drawing records the
// current mesh in it, so the caller's state is altered.
void ShadowRender::drawRenderables(const Params& params, const RenderableSet& set, uint32_t pass)
{
    SceneRenderData& data = *params.renderData;
    RenderState& s = const_cast<RenderState&>(*params.state);
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        if (!data.bindShadingGroup(run.shadingGroup, pass, nullptr))
            continue;
        // Set after the group is bound and again for each run, as these are parameters of the
        // shader just bound.
        rux::Render::setParamSamp(RUX_PARAM("sMaterialSampler"), params.materialSampler);
        rux::Render::setParamSamp(RUX_PARAM("sMaterialClampSampler"), params.clampSampler);
        for (uint32_t k = run.first; k < run.first + run.count && k < set.renderables.size(); ++k) {
            const RenderableInfo& info = set.renderables[k];
            // Has to come before the draw, which reads the record's position from this parameter.
            SceneRenderer::setMaterialRecord(data, info);
            SceneRenderer::drawRenderable(pass, s, info, mNoCull.get());
        }
    }
}

// Keeps the address of state, so the state must outlive the Params. The two samplers are not set
// here and are left to the caller.
ShadowRender::Params ShadowRender::Params::forFrame(SceneRenderData* renderData, Slice<const Light* const> lights,
                                                   uint32_t lightCount, const RenderState& state,
                                                   const rux::Texture* depth, const rux::Texture* normal,
                                                   const rux::Texture* vertexNormal)
{
    Params p;
    p.renderData = renderData;
    p.lights = lights;
    p.lightCount = lightCount;
    p.state = &state;
    p.depth = depth;
    p.normal = normal;
    p.vertexNormal = vertexNormal;
    p.frameRandom = state.frameRandom;
    return p;
}

// ---- passes ----

rux::Texture* ShadowRender::render(const SceneRenderOptions& options, const Params& params, const RenderableSet& set,
                                   uint32_t pass)
{
    // Null tells the caller that there is no mask to read.
    if (mBacking.empty() || mBacking.lightCount == 0 || !params.renderData)
        return nullptr;
    rux::Render::pushProfileGroup("Shadows");
    // The smallest of the three counts bounds the index into the light list as well as into the
    // per-light outputs and matrices.
    const uint32_t count = std::min<uint32_t>({params.lightCount, mBacking.lightCount, uint32_t(params.lights.size())});
    for (uint32_t i = 0; i < count; ++i) {
        // Dereferenced without a test: the lights must come from gatherAndSortLights, which drops
        // null entries.
        const Light& light = *params.lights[i];
        bool none;
        if (light.type == Light::Directional)
            none = options.rasterUseShadowCascades ? drawCascadedShadows(options, params, set, light, i, pass)
                                                   : drawSpotDirShadows(options, params, set, light, i, pass);
        else if (light.type == Light::Spot)
            none = drawSpotDirShadows(options, params, set, light, i, pass);
        else
            none = drawOmniShadows(options, params, set, light, i, pass);
        // A layer left unwritten would still show an earlier frame or light.
        if (none)
            clearMask(i);
    }
    rux::Render::setOutput(nullptr);
    rux::Render::popProfileGroup();
    return &mBacking.shadowTexture;
}

// Clears colour alone, because the output shares the scene's depth buffer.
void ShadowRender::clearMask(uint32_t index)
{
    rux::Render::setOutput(mBacking.shadowTextureOutputs[index].get());
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
}

// Copies the shared map, or the cube for an omni light, into the light's small layer. It must run
// while the map still holds this light. If the shader is not ready, the layer keeps its old
// content.
void ShadowRender::shrink(uint32_t index, bool omni)
{
    ShaderResource* shader = readyShader(omni ? mShrinkOmni : mShrink);
    rux::Render::setOutput(mBacking.simpleShadowOutputs[index].get());
    if (!shader)
        return;
    rux::Render::pushProfileGroup(omni ? "Shadow Shrinker Omni" : "Shadow Shrinker");
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::pushRasterState(mNoCull.get());
    rux::Render::pushDepthStencilState(nullptr);
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParam1i(RUX_PARAM("uFlipVertical"),
                            omni && rux::Render::getContext().textureOriginTopLeft ? 1 : 0);
    rux::Render::setParamTex(RUX_PARAM("tInput"), omni ? &mBacking.shadowCube : &mBacking.shadowMap);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // Three vertices without a layout: the shader places one triangle over the whole target by
    // itself.
    rux::Render::draw(3);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::popProfileGroup();
}

// Handles spot lights and directional lights without cascades; they differ in projection, eye and
// scales, then share the rest. The matrices and the small copy are stored even when the mask is
// not written, as they are read separately through getSimpleShadows.
bool ShadowRender::drawSpotDirShadows(const SceneRenderOptions& options, const Params& params,
                                      const RenderableSet& set, const Light& light, uint32_t index, uint32_t pass)
{
    const float bias = shadowBiasOf(options);
    const uint32_t units = uint32_t(options.units);
    const AxisBounds& bounds = params.renderData->bounds;
    matrix projection, view;
    float clearValue, sizeTerm;
    if (light.type == Light::Spot) {
        const float range = lightRange(light, bounds, units);
        // The near plane starts at the surface of the light's sphere, within 0.001 and 0.5 of the
        // range. Range 20 and diameter 1 give 0.5; a diameter of 50 is held at 10, so near stays
        // below far.
        const float nearPlane = std::min(std::max(0.001f * range, 0.5f * light.getShapeSphereDiameter()), 0.5f * range);
        projection = Light::perspectiveProjection(light.spotAngle, 1.0f, nearPlane, range);
        clearValue = 1.25f * range;
        // Twice the tangent of the half angle is the cone's width at distance 1: 2 for a cone of
        // 90 degrees, which makes the term bias + 3. The clamp keeps the tangent finite near 180
        // degrees.
        sizeTerm = bias + 2.0f * std::tan(std::clamp(light.spotAngle, 0.0f, 179.9f) * kShadowPi / 360.0f) + 1.0f;
        view = inverseOf(light.transform);
    } else {
        const OrthoBox box = calculateOrthoProjection(light.transform, params.renderData->set.renderables);
        if (!box.valid)
            return true;
        const float w = box.extent;
        const float nearPlane = w - box.low.z, farPlane = w - box.high.z;
        projection = Light::orthographicProjection(box.low.x, box.high.x, box.low.y, box.high.y, nearPlane, farPlane);
        // Moves the eye to w along the light's z axis, the point calculateOrthoProjection measures
        // its planes from. The light's own position does not matter for a directional light.
        matrix t = light.transform;
        const vec3 z = axis(light.transform, 2);
        t[12] = z.x * w;
        t[13] = z.y * w;
        t[14] = z.z * w;
        view = inverseOf(t);
        const float width = box.high.x - box.low.x, height = box.high.y - box.low.y;
        clearValue = 2.0f * std::sqrt(width * width + height * height + farPlane * farPlane);
        sizeTerm = bias + std::max({width, height, farPlane});
    }
    const uint32_t size = mBacking.mapSize;
    // The same term over two sizes: here for a texel of the full map, further down for one of the
    // small copy.
    const float texelScale = sizeTerm / float(size);
    const matrix viewProjection = projection.mul44(view);
    RenderableSet casters;
    const uint32_t inside = cullShadowFrustum(viewProjection, set, casters);
    const bool qualifies = light.hasGel() || light.castShadows || light.type == Light::Spot;
    if (qualifies) {
        rux::Render::setOutput(&mBacking.shadowMapOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, clearValue, clearValue,
                           clearValue, clearValue, 1.0f, 0);
        pushLightCamera(view, projection);
        rux::Render::pushRasterState(mNoCull.get());
        drawRenderables(params, casters, pass);
        rux::Render::popRasterState();
        SceneRenderer::popCamera();
    }
    // Reads the map, so it follows the draw and comes before the projector switches to the mask
    // output.
    shrink(index, false);
    mBacking.viewMatrices[index] = view;
    mBacking.projectionMatrices[index] = projection;
    mBacking.shadowScales[index] = sizeTerm / float(kSimpleShadowSize);
    // Nothing in the volume means nothing to shade, and render() then clears the layer.
    if (inside == 0 || !qualifies)
        return true;
    LightInfo info;
    info.light = &light;
    info.index = index;
    info.view = view;
    info.projection = projection;
    // One map needs one offset; the cascades fill all four entries.
    info.normalOffset[0] = texelScale;
    vec4 corners[8];
    if (!frustumCorners(viewProjection, corners))
        return true;
    drawShadowFrustum(options, params, info, corners, nullptr);
    return false;
}

// Draws six views into the faces of the shared cube and projects the result through a box around
// the light. The camera's matrices must be current on entry, because the light is tested against
// them first.
bool ShadowRender::drawOmniShadows(const SceneRenderOptions& options, const Params& params, const RenderableSet& set,
                                   const Light& light, uint32_t index, uint32_t pass)
{
    const float range = lightRange(light, params.renderData->bounds, uint32_t(options.units));
    // The influence box in world space: the light's transform over a cube of half-size range.
    const AxisBounds local(vec3(-range, -range, -range), vec3(range, range, range));
    vec4 corners[8];
    {
        // Frustum corner order: near then far, each bottom-left, bottom-right, top-right, top-left.
        static const float kSigns[8][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                                           {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
        for (int i = 0; i < 8; ++i)
            corners[i] = light.transform.mulPoint(
                vec4(kSigns[i][0] * range, kSigns[i][1] * range, kSigns[i][2] * range, 1.0f));
    }
    // The turned influence box is wrapped in an axis-aligned one for the test, which can pass a
    // light that just misses the view but rejects none that reaches it.
    const AxisBounds world = light.transform * local;
    Frustum camera(rux::Mat::getViewProj());
    if (!boxInsideFrustum(camera.planes, world))
        return true;
    const float bias = shadowBiasOf(options);
    const float nearPlane = std::min(std::max(0.001f * range, 0.5f * light.getShapeSphereDiameter()), 0.5f * range);
    // Six square views of 90 degrees meet at their edges and cover all directions.
    const matrix projection = Light::perspectiveProjection(90.0f, 1.0f, nearPlane, range);
    // A face is 2 wide at distance 1 and half the map's side in texels, so one texel is 2 / (size
    // / 2) = 4 / size.
    const float sizeTerm = bias + 4.0f;
    const float texelScale = sizeTerm / float(mBacking.mapSize);
    const float clearValue = 1.25f * range;
    const bool qualifies = light.hasGel() || light.castShadows;
    uint32_t inside = 0;
    for (uint32_t f = 0; f < 6; ++f) {
        // The rotation applies first, then the light's own transform, so the cube turns with the
        // light.
        const matrix view = inverseOf(light.transform.mul44(cubeFaceRotation(f)));
        RenderableSet casters;
        inside += cullShadowFrustum(projection.mul44(view), set, casters);
        rux::Render::setOutput(&mBacking.cubeFaceOutputs[f]);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        // Every face is cleared, with or without casters, as it may hold an earlier light's depth.
        // The value lies beyond the far plane.
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, clearValue, clearValue, clearValue, clearValue, 1.0f);
        if (!casters.empty() && qualifies) {
            pushLightCamera(view, projection);
            rux::Render::pushRasterState(mCullFront.get());
            drawRenderables(params, casters, pass);
            rux::Render::popRasterState();
            SceneRenderer::popCamera();
        }
    }
    shrink(index, true);
    mBacking.viewMatrices[index] = inverseOf(light.transform);
    // No single projection covers the cube, so a zero matrix is stored in its place.
    mBacking.projectionMatrices[index] = matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    mBacking.shadowScales[index] = sizeTerm / float(kSimpleShadowSize);
    if (inside == 0 || !qualifies)
        return true;
    LightInfo info;
    info.light = &light;
    info.index = index;
    info.view = inverseOf(light.transform);
    info.projection = projection;
    info.normalOffset[0] = texelScale;
    drawShadowFrustum(options, params, info, corners, nullptr);
    return false;
}

// Draws the light's volume as a box over the screen and shades the surfaces inside it from the
// shadow map. All light cameras must have been popped by now, since the view and projection come
// from the matrix stacks. `cascades` is null unless the map holds the four tiles.
void ShadowRender::drawShadowFrustum(const SceneRenderOptions& options, const Params& params, const LightInfo& info,
                                     const vec4 corners[8], const ShadowCascadeInfo* cascades)
{
    const Light& light = *info.light;
    const bool flip = rux::Render::getContext().textureOriginTopLeft;
    // World space to shadow map coordinates: view, then projection, then the bias into texture
    // space.
    const matrix textureMatrix = Light::shadowBias(flip).mul44(info.projection.mul44(info.view));
    rux::Render::setOutput(mBacking.shadowTextureOutputs[info.index].get());
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Comes before the shader is looked up, so the layer is zero if none is ready. The callers
    // report the layer as written in that case too, and render() would not clear it.
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);

    uint32_t kind = light.type == Light::Spot ? 1 : light.type == Light::Omni ? 2 : cascades ? 3 : 0;
    const float shape = light.getShapeSphereDiameter() + light.getShapeRectLengthX() + light.getShapeRectLengthY();
    // Area shadows need both the option and a light with some size; a point-like light falls back
    // to plain shadows.
    const uint32_t variant = !light.castShadows ? 2 : options.rasterUseAreaShadows && shape > 0.0f ? 1 : 0;
    ShaderResource* shader = readyShader(mProjectors[3 * kind + variant]);
    if (!shader)
        return;
    rux::Render::pushProfileGroup("Shadow Projector");
    rux::Render::pushDepthStencilState(mGreaterEqual.get());
    rux::Render::pushBlendState(mReplace.get());
    // Both sides of the volume: the faces behind the surface pass the test wherever the
    // camera is, and every face writes the same value.
    rux::Render::pushRasterState(mNoCull.get());
    rux::Render::setShader(&shader->getShader());

    // fetch_add returns the value before the increase, so each projector draw gets its own number,
    // even within one frame.
    rux::Render::setParam1i(RUX_PARAM("uFrameNumber"), gProjectorFrame.fetch_add(1));
    rux::Render::setParamTex(RUX_PARAM("tDepth"), params.depth);
    rux::Render::setParamTex(RUX_PARAM("tNormal"), params.normal);
    rux::Render::setParamTex(RUX_PARAM("tVertexNormal"), params.vertexNormal);
    rux::Render::setParamTex(RUX_PARAM("tShadowMap"), kind == 2 ? &mBacking.shadowCube : &mBacking.shadowMap);
    // A texture that did not load is skipped, and the parameter is simply not set.
    if (usable(mBlueNoise.get()))
        rux::Render::setParamTex(RUX_PARAM("tBlueNoise"), &mBlueNoise->getTexture());
    if (usable(mRotationNoise.get()))
        rux::Render::setParamTex(RUX_PARAM("tRotationNoise"), &mRotationNoise->getTexture());
    // White stands in for a missing gel, so all lights can go through the same shader path.
    const TextureResource* gel = light.hasGel() ? light.gel.get() : mWhite.get();
    if (usable(gel))
        rux::Render::setParamTex(RUX_PARAM("tGel"), &gel->getTexture());
    rux::Render::setParam44f(RUX_PARAM("uShadowMatrix"), info.view.m);
    rux::Render::setParam44f(RUX_PARAM("uShadowTextureMatrix"), textureMatrix.m);
    rux::Render::setParam1f(RUX_PARAM("uMillimeterScale"), Units::getConversionFactor(uint32_t(options.units), 0));
    // Half lengths and a radius, measured from the light's centre.
    const float lightSize[4] = {0.5f * light.getShapeRectLengthX(), 0.5f * light.getShapeRectLengthY(),
                                0.5f * light.getShapeSphereDiameter(), 1.0f};
    rux::Render::setParam4f(RUX_PARAM("uLightSize"), lightSize);
    float vignette[3] = {0.0f, 0.0f, 1.0f};
    if (light.type == Light::Spot) {
        // Without a gel the stored vignette is ignored and 1 is used, giving (2, 1, sharpness).
        // With a gel and a vignette of 0.5 it is (1, 0.5, sharpness).
        const float v = light.hasGel() ? light.spotVignette : 1.0f;
        vignette[0] = 2.0f * v;
        vignette[1] = v;
        vignette[2] = light.spotSharpness;
    }
    rux::Render::setParam3f(RUX_PARAM("uVignette"), vignette);
    // Scale 1 and offset 0 apply when there is no view or no noise texture to compute the tiling
    // from.
    float noise[4] = {1, 1, 0, 0};
    if (params.state && params.state->view && usable(mRotationNoise.get())) {
        const rux::TextureDesc& d = mRotationNoise->getTexture().getDesc();
        params.state->view->computeTiledNoise(d.width, d.height, params.frameRandom, noise);
    }
    rux::Render::setParam4f(RUX_PARAM("uRotationNoiseScaleBias"), noise);
    const float g = light.gelTile;
    // Projected gels come through the shadow bias, which turns the rows over where
    // textures start at the top; the tile turns them back. An omni gel's coordinates
    // come from the direction alone (its first rows round the light's +z axis), so
    // nothing is turned over for it.
    const bool turnBack = flip && kind != 2;
    // Turning back maps v to g - g * v. With a tile of 2, v = 0.25 becomes 1.5, which is 2 * 0.75;
    // an offset of 1 would be right just for a tile of 1.
    const float gelTile[4] = {g, turnBack ? -g : g, 0.0f, turnBack ? g : 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uGelTile"), gelTile);
    const bool gelSingle = usable(gel) &&
                           rux::TextureDesc::pixelFormatIsSingleChannel(gel->getTexture().getDesc().format);
    rux::Render::setParam1i(RUX_PARAM("uGelSingleChannel"), gelSingle ? 1 : 0);
    const rux::Texture& map = kind == 2 ? mBacking.shadowCube : mBacking.shadowMap;
    const float mapSize[2] = {float(map.getDesc().width), float(map.getDesc().height)};
    rux::Render::setParam2f(RUX_PARAM("uShadowMapSize"), mapSize);

    if (cascades) {
        float splits[4], scales[8];
        for (int j = 0; j < 4; ++j) {
            // The camera looks down -z, so depths ahead are negative: a split of 0.25 with a far
            // plane of 40 becomes -10.
            splits[j] = -cascades->splits[j] * cascades->far;
            // A cascade without width or height gets scale 0 instead of a division by zero.
            scales[2 * j] = cascades->spans[j][0] > 0.0f ? 1.0f / cascades->spans[j][0] : 0.0f;
            scales[2 * j + 1] = cascades->spans[j][1] > 0.0f ? 1.0f / cascades->spans[j][1] : 0.0f;
        }
        rux::Render::setParam4f(RUX_PARAM("uCascadeSplits"), splits);
        rux::Render::setParam2f(RUX_PARAM("uAreaScales"), scales, 4);
        // Passes four matrices through the first one's address, so they must lie next to each
        // other with nothing but their sixteen floats. The texture matrices below follow the same
        // rule.
        rux::Render::setParam44f(RUX_PARAM("uShadowMatrices"), cascades->views[0].m, 4);
        rux::Render::setParam44f(RUX_PARAM("uShadowTextureMatrices"), cascades->textureMatrices[0].m, 4);
        rux::Render::setParam1i(RUX_PARAM("uCascadeVisualize"), options.rasterVisualizeShadowCascades ? 1 : 0);
    } else if (light.type == Light::Directional) {
        const float areaScale[2] = {info.projection[0], info.projection[5]};
        rux::Render::setParam2f(RUX_PARAM("uAreaScale"), areaScale);
    }

    // The camera is current: pixel to view space through the inverse projection.
    const rux::Rect rect = rux::Render::getOutputRect();
    matrix pixelToClip;
    // Pixel (0, 0) maps to (-1, 1) and (width, height) to (1, -1): rows count downward while clip
    // y points up.
    pixelToClip[0] = 2.0f / float(rect.width);
    pixelToClip[5] = -2.0f / float(rect.height);
    pixelToClip[12] = -1.0f;
    pixelToClip[13] = 1.0f;
    matrix invProjection;
    std::copy(rux::Mat::getInvProj(), rux::Mat::getInvProj() + 16, invProjection.m);
    // The pixel step is applied first and the inverse projection second.
    const matrix unproject = invProjection.mul44(pixelToClip);
    rux::Render::setParam44f(RUX_PARAM("uUnproject"), unproject.m);
    rux::Render::setParam44f(RUX_PARAM("uInvViewMatrix"), rux::Mat::getInvView());
    rux::Render::setParam44f(RUX_PARAM("uViewMatrix"), rux::Mat::getView());
    rux::Render::setParam44f(RUX_PARAM("uProjectionMatrix"), rux::Mat::getProjection());
    rux::Render::setParam44f(RUX_PARAM("uModelViewProjection"), rux::Mat::getViewProj());
    rux::Render::setParam4f(RUX_PARAM("uNormalOffset"), info.normalOffset);
    const vec3 position = light.getPosition();
    const float lightPosition[4] = {position.x, position.y, position.z, 1.0f};
    rux::Render::setParam4f(RUX_PARAM("uLightPosition"), lightPosition);
    // The positions behind the corner numbers in mBoxVertices. They have to keep the order near
    // then far, each from bottom-left round to top-left, or the triangles would no longer close
    // the box.
    float cornerData[32];
    for (int i = 0; i < 8; ++i) {
        cornerData[4 * i] = corners[i].x;
        cornerData[4 * i + 1] = corners[i].y;
        cornerData[4 * i + 2] = corners[i].z;
        cornerData[4 * i + 3] = 1.0f;
    }
    rux::Render::setParam4f(RUX_PARAM("uFrustumCorners"), cornerData, 8);
    rux::Render::setVertexLayout(mBoxLayout.get());
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(36);
    // States are popped in the reverse order of their pushes.
    rux::Render::popRasterState();
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popProfileGroup();
}

}  // namespace qorv
