/*
 * Converts scene lights into what shaders consume: packed records, projection matrices and a few
 * counts and probabilities. Each of the three is built from the same list, clamped to kMaxLights,
 * and a null light keeps its slot, so one index means the same light in the records, the matrices
 * and the area mask. The packing functions work on CPU memory, updateShaderBuffers uploads their
 * results, and the setShaderParams family binds them. Directional lights take a separate path in
 * many places, because their shape sizes are remapped and their position is ignored.
 */
#include "render/Light.h"

#include "core/Units.h"
#include "image/ColorSpace.h"
#include "image/texture/TextureResource.h"
#include "render/Binder.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

constexpr float kLightPi = 3.14159265358979f;

// Sizes below the minimum, negative ones included, become exactly 0, so later tests for a zero
// area treat the light as a point instead of dividing by a tiny number.
float shapeSize(float v) { return v < Light::kMinShapeSize ? 0.0f : v; }

// Writes the low byte first whatever the host's byte order, and needs no alignment of p.
void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void putFloat(uint8_t* p, float f)
{
    // Copying the bits with memcpy avoids reading a float through an integer pointer, which is
    // undefined behaviour.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(p, u);
}

// 64-bit FNV-1: multiply first, then xor. The result depends on the order of the feeds, and values
// go in as raw bytes, so 0.0 and -0.0 hash differently and a type with padding must not be passed
// to value().
struct Fnv1 {
    uint64_t h = 14695981039346656037ull;
    void feed(const void* data, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            h *= 1099511628211ull;
            h ^= b[i];
        }
    }
    template <class T>
    void value(const T& v)
    {
        feed(&v, sizeof(T));
    }
};

// Matrices are stored column by column, so column 3 is the translation at elements 12 to 14.
vec3 column(const matrix& m, int c) { return vec3(m[4 * c], m[4 * c + 1], m[4 * c + 2]); }

matrix lightAffineInverse(const matrix& m)
{
    // A transform that cannot be inverted, such as one with a zero scale, yields the identity, so
    // projections stay finite.
    matrix inv = m;
    if (!inv.invertAffine())
        inv = matrix();
    return inv;
}

// A box without volume or with NaN corners gives projections that divide by zero.
AxisBounds usableBounds(const AxisBounds& b)
{
    // Only a box that is a single point is replaced. One that is flat along one or two axes passes
    // and is widened later by openExtent.
    if (!b.isValid() || (b.min.x == b.max.x && b.min.y == b.max.y && b.min.z == b.max.z))
        return AxisBounds::UNIT;
    return b;
}

// Widens an empty extent so an orthographic axis never divides by zero.
void openExtent(float& lo, float& hi)
{
    if (hi - lo < 1e-6f) {
        const float c = (lo + hi) * 0.5f;
        // The widening grows with the distance from zero, because a fixed 1e-6 would vanish in
        // float rounding. At lo = hi = 1000 it is 0.001, giving 999.999 to 1000.001.
        const float e = std::max(std::fabs(c) * 1e-6f, 1e-6f);
        lo = c - e;
        hi = c + e;
    }
}

}  // namespace

Light::Light() = default;
Light::~Light() = default;
Light::Light(const Light&) = default;
Light& Light::operator=(const Light&) = default;

// Callers dereference gel after this returns true, so the pointer test has to stay part of it.
bool Light::hasGel() const { return gel && gelOn; }

void Light::getEffectiveColor(float out[3]) const
{
    out[0] = color[0];
    out[1] = color[1];
    out[2] = color[2];
    // The temperature tints the chosen colour channel by channel; it does not replace it.
    if (useTemperature) {
        float t[3];
        ColorSpace::temperatureToRGB(t, temperature);
        out[0] *= t[0];
        out[1] *= t[1];
        out[2] *= t[2];
    }
}

bool Light::isEmitting() const
{
    float c[3];
    getEffectiveColor(c);
    // One positive channel is enough. A NaN brightness compares false and counts as dark.
    return brightness > 0.0f && (c[0] > 0.0f || c[1] > 0.0f || c[2] > 0.0f);
}

// The three shape getters return 0 unless the light has the matching shape, so sizes left over
// from another shape have no effect.
float Light::getShapeSphereDiameter() const { return shape == Sphere ? shapeSize(sphereDiameter) : 0.0f; }
float Light::getShapeRectLengthX() const { return shape == Rectangle ? shapeSize(rectLength[0]) : 0.0f; }
float Light::getShapeRectLengthY() const { return shape == Rectangle ? shapeSize(rectLength[1]) : 0.0f; }

float Light::getShapeSurfaceArea() const
{
    if (shape == Rectangle)
        return getShapeRectLengthX() * getShapeRectLengthY();
    if (shape == Sphere) {
        const float r = getShapeSphereDiameter() * 0.5f;
        // The area of the disc a sphere shows from any side, not of its whole surface: a diameter
        // of 2 gives pi, not 4 pi.
        return kLightPi * r * r;
    }
    return 0.0f;
}

uint64_t Light::getHash() const
{
    Fnv1 h;
    h.feed(transform.m, sizeof(transform.m));
    h.value(brightness);
    h.feed(color, sizeof(color));
    const uint8_t useTemp = useTemperature ? 1 : 0;
    h.value(useTemp);
    h.value(temperature);
    h.value(type);
    h.value(spotAngle);
    h.value(spotSharpness);
    h.value(spotVignette);
    h.value(shape);
    h.feed(rectLength, sizeof(rectLength));
    h.value(sphereDiameter);
    // Each flag is fed as its own 0 or 1 byte, so swapping the values of two flags changes the
    // hash.
    for (bool b : {castShadows, twoSided, normalize, visibleShape}) {
        const uint8_t v = b ? 1 : 0;
        h.value(v);
    }
    // Without a gel nothing is fed, so a change of gelTile alone leaves the hash as it was.
    if (gel) {
        h.value(gel->getHash());
        h.value(gelTile);
    }
    return h.h;
}

// Maps the sizes of a directional light into a bounded range: a rectangle side of 4 becomes 2 / 4
// = 0.5 and stays below 1, a sphere diameter of 4 becomes 1 / 4 = 0.25 and stays below 0.5. A
// second call would shrink them again, so the packing functions apply it once to a copy of the
// light.
void Light::adjustShape()
{
    if (type != Directional)
        return;
    for (float& l : rectLength)
        l = (l / 2.0f) / (2.0f + l / 2.0f);
    sphereDiameter = (sphereDiameter / 4.0f) / (sphereDiameter / 2.0f + 2.0f);
}

AxisBounds Light::calculateBounds(const AxisBounds& box, float margin) const
{
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        // Measures the box along the light's own axes, then grows both ends by a share of the
        // extent. A flat axis has no extent to grow and stays flat.
        box.getExtents(column(transform, k), lo[k], hi[k]);
        const float grow = margin * (hi[k] - lo[k]);
        lo[k] -= grow;
        hi[k] += grow;
    }
    return AxisBounds(vec3(lo[0], lo[1], lo[2]), vec3(hi[0], hi[1], hi[2]));
}

matrix Light::shadowBias(bool flipY)
{
    // Maps x and y from -1..1 to texture coordinates 0..1 and leaves depth alone. With the flip, y
    // = 1 lands on 0, the top row.
    return matrix(0.5f, 0, 0, 0, 0, flipY ? -0.5f : 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
}

matrix Light::calculateProjection(AxisBounds bounds, uint32_t units) const
{
    bounds = usableBounds(bounds);
    // An omni light has no single view direction, so it gets only the transform into its own
    // space, without projection or bias.
    if (type == Omni)
        return lightAffineInverse(transform);
    matrix lightTransform = transform;
    matrix projection;
    if (type == Directional) {
        AxisBounds b = calculateBounds(bounds, 1.0f / 1024.0f);
        // r is twice the largest coordinate of the bounds along the light's axes. Placing the
        // light that far from the origin along its z axis puts the scene in front of it: with
        // depths from -3 to 5 and r = 10, near is 5 and far is 13.
        float r = 0.0f;
        for (float v : {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z})
            r = std::max(r, std::fabs(v));
        r *= 2.0f;
        openExtent(b.min.x, b.max.x);
        openExtent(b.min.y, b.max.y);
        openExtent(b.min.z, b.max.z);
        projection = orthographicProjection(b.min.x, b.max.x, b.min.y, b.max.y, r - b.max.z, r - b.min.z);
        const vec3 z = column(transform, 2);
        // Overwrites the translation, so where a directional light was placed does not affect its
        // projection.
        lightTransform[12] = r * z.x;
        lightTransform[13] = r * z.y;
        lightTransform[14] = r * z.z;
    } else {
        const float f = Units::getConversionFactor(2, units);
        // The distance to the far side of the sphere around the scene. Twice that caps the range,
        // so a very bright light does not waste depth precision beyond the scene.
        const float d = length(getPosition() - bounds.getCenter()) + std::sqrt(bounds.radiusSquared());
        // The square root is the distance at which brightness / d² drops to 1/255: about 16 for a
        // brightness of 1, before f scales it.
        float range = std::min(f * std::sqrt(255.0f * std::max(brightness, 0.0f)), 2.0f * d);
        // A dark light or one inside a point-sized scene still gets an ordered depth range.
        range = std::max(range, 1e-3f);
        // Starts outside the light's own sphere but never beyond half the range, which keeps near
        // below far. A range of 16 and a diameter of 0.2 give 0.1.
        const float near = std::min(std::max(0.001f * range, getShapeSphereDiameter() * 0.5f), range * 0.5f);
        // A zero or full cone has no finite perspective.
        const float fov = std::clamp(spotAngle, 0.01f, 179.9f);
        projection = perspectiveProjection(fov, 1.0f, near, range);
    }
    // The context is consulted only once the renderer is initialised; before that a top-left
    // texture origin is assumed.
    const bool flip = rux::Render::getInitialized() ? rux::Render::getContext().textureOriginTopLeft : true;
    // Applied from right to left: into light space, then projected, then biased to texture
    // coordinates.
    return shadowBias(flip).mul44(projection.mul44(lightAffineInverse(lightTransform)));
}

void Light::createShaderBuffers(rux::Buffer* records, rux::Buffer* matrices)
{
    const auto make = [](rux::Buffer* b, uint64_t size, uint16_t stride, const char* name) {
        if (!b)
            return;
        // The buffers are created at full capacity and zeroed, so later updates can write just the
        // lights in use. Either buffer may be null and is then skipped.
        std::vector<uint8_t> zero(size, 0);
        rux::BufferDesc desc;
        desc.data = zero.data();
        desc.size = size;
        desc.shaderStride = stride;
        desc.type = rux::BUFFER_SHADER;
        if (b->create(desc))
            b->setDebugName(name);
    };
    make(records, uint64_t(kMaxLights) * kRecordSize, kRecordSize, "Light Data");
    make(matrices, uint64_t(kMaxLights) * sizeof(matrix), sizeof(matrix), "Light Projections");
}

bool Light::createGelSampler(rux::Sampler& sampler)
{
    // The description's defaults are the gel's: linear filters, repeat on every axis,
    // no anisotropy, no LOD bias and the whole LOD range.
    const rux::SamplerDesc desc;
    static_assert(FLT_MAX == 3.4028235e38f);
    if (!sampler.create(desc))
        return false;
    sampler.setDebugName("Light Gel Sampler");
    return true;
}

bool Light::createGelBindingSet(Slice<const Light* const> lights, rux::GlobalBindingSet& set)
{
    std::vector<rux::Texture*> textures;
    // Textures follow the order of the lights, and one shared by two lights is listed twice.
    for (const Light* l : lights)
        if (l && l->hasGel())
            textures.push_back(&l->gel->getTexture());
    // Without gels the set is left untouched and false is returned, the same answer as for a
    // failed creation.
    if (textures.empty())
        return false;
    rux::GlobalBindingSetDesc desc;
    desc.textures = textures.data();
    desc.textureCount = uint32_t(textures.size());
    return set.create(desc);
}

uint32_t Light::packRecords(Slice<const Light* const> lights, const matrix& space, bool rasterForm, uint32_t units,
                            uint8_t* out)
{
    // Lights beyond kMaxLights are dropped. The caller must provide kRecordSize bytes in out for
    // each light that remains.
    const uint32_t n = uint32_t(std::min<uint64_t>(lights.count, kMaxLights));
    const float f = Units::getConversionFactor(2, units);
    // The raster form stores half lengths of the rectangle, the other form full ones.
    const float s = rasterForm ? 0.5f : 1.0f;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* r = out + size_t(i) * kRecordSize;
        std::memset(r, 0, kRecordSize);
        if (!lights[i]) {
            // A null light leaves a zeroed record with gel index -1, so it is black but still
            // occupies its place.
            put32(r + 44, 0xffffffffu);
            continue;
        }
        // Works on a copy because adjustShape changes the sizes.
        Light l = *lights[i];
        l.adjustShape();
        const bool directional = l.type == Directional;
        const matrix w = space.mul44(l.transform);
        const vec3 x = column(w, 0), y = column(w, 1), z = column(w, 2), p = column(w, 3);
        // A directional light is described by its direction, the others by their position, in the
        // same three floats.
        const vec3 lead = directional ? z : p;
        putFloat(r + 0, lead.x);
        putFloat(r + 4, lead.y);
        putFloat(r + 8, lead.z);
        put32(r + 12, Binder::packedVec2(l.getShapeSphereDiameter() * 0.5f, l.gelTile));
        const float width = l.getShapeRectLengthX(), height = l.getShapeRectLengthY();
        // The height comes first in this pair, the width second.
        put32(r + 16, Binder::packedVec2(height * s, width * s));
        put32(r + 20, Binder::packedVec2(x.x, x.y));
        put32(r + 24, Binder::packedVec2(y.x, y.y));
        put32(r + 28, Binder::packedVec2(x.z, y.z));

        float c[3];
        l.getEffectiveColor(c);
        // Scales and truncates, so 0.5 becomes 127.
        const auto byte = [](float v) {
            // NaN counts as 0, like a negative channel.
            return uint32_t(std::clamp(v == v ? v : 0.0f, 0.0f, 1.0f) * 255.0f);
        };
        // Blue takes the low byte and red the third: the colour (1, 0.5, 0) packs to 0xFF7F00. The
        // flags follow from bit 24 up.
        uint32_t bits = byte(c[2]) | byte(c[1]) << 8 | byte(c[0]) << 16;
        if (l.castShadows)
            bits |= 1u << 24;
        if (l.hasGel() && rux::TextureDesc::pixelFormatIsSingleChannel(l.gel->getDesc().format))
            bits |= 1u << 25;
        if (!directional)
            bits |= 1u << 26;
        if (l.shape == Sphere)
            bits |= 1u << 27;
        put32(r + 32, bits);

        float intensity = l.brightness / 255.0f;
        // Shader distances are in scene units, so the inverse-square falloff must be offset: with
        // 100 units to a metre, f * f is 10000.
        if (!directional)
            intensity *= f * f;
        // Spreads the power over the emitting area, so a 2 x 3 rectangle divides by 6. Directional
        // lights do so regardless of normalize, and a zero area leaves the intensity unchanged.
        if (!rasterForm && (directional || l.normalize)) {
            const float area = l.getShapeSurfaceArea();
            if (area > 0.0f)
                intensity /= area;
        }
        putFloat(r + 36, intensity);

        // -1 marks a value that does not apply; both can be told from spot values, which are never
        // negative.
        float cone = -1.0f, edge = -1.0f;
        if (l.type == Spot) {
            // The sine of half the cone angle: 90 degrees gives about 0.707. The floor keeps a
            // closed cone from storing zero.
            cone = std::max(std::fabs(std::sin(l.spotAngle * kLightPi / 360.0f)), 0.0001f);
            edge = std::max(l.spotSharpness, 0.0f);
        } else if (!directional && !l.twoSided && l.shape == Rectangle && width * height != 0.0f) {
            // Marks a rectangle that emits from one side only and has a real area.
            edge = 1.0f;
        }
        put32(r + 40, Binder::packedVec2(cone, edge));
        const int32_t gelIndex = l.hasGel() ? l.gel->getTexture().getGlobalResourceIndex() : -1;
        put32(r + 44, uint32_t(gelIndex));
    }
    return n;
}

uint32_t Light::packProjections(Slice<const Light* const> lights, const AxisBounds& sceneBounds, uint32_t units,
                                matrix* out)
{
    // Fills all kMaxLights entries, so out must have room for that many even when fewer lights are
    // passed.
    for (uint32_t i = 0; i < kMaxLights; ++i)
        out[i] = matrix();
    const uint32_t n = uint32_t(std::min<uint64_t>(lights.count, kMaxLights));
    for (uint32_t i = 0; i < n; ++i) {
        if (!lights[i])
            continue;
        Light l = *lights[i];
        l.adjustShape();
        out[i] = l.calculateProjection(sceneBounds, units);
        if (l.type == Spot) {
            // The spot's depth row is not needed by the cone look-up: it carries the vignette.
            out[i][2] = std::clamp(l.spotVignette, 0.0f, 1.0f);
            out[i][6] = 0.0f;
            out[i][10] = 0.0f;
            out[i][14] = 0.0f;
        }
    }
    return n;
}

void Light::updateShaderBuffers(Slice<const Light* const> lights, const matrix& space, bool rasterForm,
                                const AxisBounds& sceneBounds, uint32_t units, rux::Buffer* records,
                                rux::Buffer* matrices)
{
    uint8_t bytes[kMaxLights * kRecordSize];
    const uint32_t n = packRecords(lights, space, rasterForm, units, bytes);
    // Only the first n records are sent; what lies behind them in the buffer keeps its old
    // content, so readers must respect the light count.
    if (records && n)
        records->bufferData(bytes, uint64_t(n) * kRecordSize, 0);
    if (matrices && n) {
        matrix m[kMaxLights];
        packProjections(lights, sceneBounds, units, m);
        matrices->bufferData(m, uint64_t(n) * sizeof(matrix), 0);
    }
}

Light::ShaderParams Light::getShaderParams(Slice<const Light* const> lights, uint32_t shadowCount, float e)
{
    ShaderParams p;
    const uint32_t n = uint32_t(std::min<uint64_t>(lights.count, kMaxLights));
    p.countTotal = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        const Light* l = lights[i];
        if (!l)
            continue;
        if (l->type != Directional)
            ++p.countPoint;
        // Light 33 sets bit 1 of word 1. The shift is done unsigned because bit 31 would not fit a
        // signed int.
        if (l->getShapeSurfaceArea() > 0.0f)
            p.areaMask[i / 32] = int32_t(uint32_t(p.areaMask[i / 32]) | (1u << (i % 32)));
    }
    p.shadowCount = int32_t(std::min(shadowCount, kMaxShadowLights));
    const float inv = n ? 1.0f / float(n) : 1.0f;
    // The environment counts as one more light, weighted by e. With three lights and e = 1 it gets
    // 0.25 and each light (1 - 0.25) / 3 = 0.25, which sums to 1. Null slots are part of n too.
    const float env = e / float(n + 1);
    p.selectionProbs[0] = env;
    // Without lights the second term has no light to share among: it takes 1/N's guard.
    p.selectionProbs[1] = (1.0f - env) * inv;
    p.selectionProbs[2] = inv;
    return p;
}

void Light::setShaderParams(Slice<const Light* const> lights, uint32_t shadowCount, const rux::Buffer& records)
{
    const ShaderParams p = getShaderParams(lights, shadowCount, 0.0f);
    rux::Render::setParam1i(RUX_PARAM("uLightCountTotal"), p.countTotal);
    rux::Render::setParam1i(RUX_PARAM("uLightCountPoint"), p.countPoint);
    rux::Render::setParam1i(RUX_PARAM("uLightShadowCount"), p.shadowCount);
    rux::Render::setParamBuf(RUX_PARAM("bLightData"), &records);
}

namespace {
void bindSampling(const Light::ShaderParams& p, const rux::Buffer& records, const rux::Buffer& matrices,
                  const rux::Sampler& gelSampler)
{
    rux::Render::setParam3f(RUX_PARAM("uLightSelectionProbs"), p.selectionProbs);
    rux::Render::setParam2i(RUX_PARAM("uLightAreaMask"), p.areaMask);
    rux::Render::setParamBuf(RUX_PARAM("bLightData"), &records);
    rux::Render::setParamBuf(RUX_PARAM("bLightProjections"), &matrices);
    rux::Render::setParamSamp(RUX_PARAM("sLightGelSampler"), &gelSampler);
}
}  // namespace

void Light::setShaderParamsHybrid(Slice<const Light* const> lights, float e, const rux::Buffer& records,
                                  const rux::Buffer& matrices, const rux::Sampler& gelSampler)
{
    // Sets the raster parameters with a shadow count of 0 before adding the sampling ones, whereas
    // the RT variant leaves uLightShadowCount alone.
    setShaderParams(lights, 0, records);
    bindSampling(getShaderParams(lights, 0, e), records, matrices, gelSampler);
}

void Light::setShaderParamsRT(Slice<const Light* const> lights, float e, const rux::Buffer& records,
                              const rux::Buffer& matrices, const rux::Sampler& gelSampler)
{
    const ShaderParams p = getShaderParams(lights, 0, e);
    rux::Render::setParam1i(RUX_PARAM("uLightCountTotal"), p.countTotal);
    rux::Render::setParam1i(RUX_PARAM("uLightCountPoint"), p.countPoint);
    bindSampling(p, records, matrices, gelSampler);
}

matrix Light::orthographicProjection(float l, float r, float b, float t, float n, float f)
{
    // An empty extent would divide by zero.
    if (r - l == 0.0f)
        r = l + 1e-6f;
    if (t - b == 0.0f)
        t = b + 1e-6f;
    if (f - n == 0.0f)
        f = n + 1e-6f;
    matrix m;
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    // Depth runs from 0 at z = -n to 1 at z = -f, as the view looks down negative z.
    m[10] = -1.0f / (f - n);
    m[12] = -(l + r) / (r - l);
    m[13] = -(b + t) / (t - b);
    m[14] = -n / (f - n);
    return m;
}

matrix Light::perspectiveProjection(float fovDegrees, float aspect, float n, float f)
{
    matrix m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // A zero or full cone has no finite perspective.
    const float t = std::tan(std::clamp(fovDegrees, 0.01f, 179.9f) * kLightPi / 360.0f);
    // t is the tangent of half the angle, so 90 degrees gives a scale of 1.
    m[5] = 1.0f / t;
    m[0] = m[5] / (aspect > 0.0f ? aspect : 1.0f);
    // With w = -z from element 11, depth is 0 at the near plane and 1 at the far plane. n and f
    // must differ; calculateProjection ensures this by holding near to half the range.
    m[10] = -f / (f - n);
    m[11] = -1.0f;
    m[14] = -n * f / (f - n);
    return m;
}

}  // namespace qorv
