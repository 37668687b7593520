/*
 * Checks on the CPU what the light code hands to the shaders: packed records, the hash, the shader
 * parameters and the shadow projections. The record tests pack a single light through a helper and
 * read the bytes back by offset, so they pin the binary layout as well as the arithmetic. The
 * projection tests push known points through the matrices and compare texture coordinates and
 * depth. Lights are plain values here, and each test builds its own, so the tests share no state
 * and can run in any order.
 */
#include "render/Light.h"

#include "render/Binder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

// Values are copied out with memcpy because a byte array need not be aligned for a float or a
// 32-bit word, and a cast pointer would break the aliasing rules.
struct Record {
    uint8_t bytes[Light::kRecordSize];
    float f(size_t offset) const
    {
        float v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    }
    uint32_t u(size_t offset) const
    {
        uint32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    }
};

// Packs one light on its own. The defaults are units 2, which leaves the intensity unscaled, and
// an identity lighting space.
Record pack(const Light& light, bool rasterForm, uint32_t units = 2, const matrix& space = matrix())
{
    const Light* lights[] = {&light};
    Record r;
    EXPECT_EQ(1u, Light::packRecords(Slice<const Light* const>(lights), space, rasterForm, units, r.bytes));
    return r;
}

// Expected values go through half-float packing too, so whole words can be compared exactly even
// for numbers such as 1/3 that a half cannot hold.
uint32_t halves(float lo, float hi) { return Binder::packedVec2(lo, hi); }

TEST(LightRecords, IntensityFollowsUnitsShapeAndForm)
{
    Light omni;
    omni.brightness = 2.0f;
    // An omni light without a sphere size has no area to divide by, so brightness 2 gives 2 / 255.
    // Units 1 multiplies this by 10000, which is 100 centimetres to the metre, squared.
    EXPECT_FLOAT_EQ(2.0f / 255.0f, pack(omni, false).f(36));
    EXPECT_FLOAT_EQ(2.0f / 255.0f * 10000.0f, pack(omni, false, 1).f(36));  // centimetres

    Light directional;
    directional.type = Light::Directional;
    directional.brightness = 2.0f;
    directional.shape = 7;  // no emitter: no area to divide by, no unit scaling
    EXPECT_FLOAT_EQ(2.0f / 255.0f, pack(directional, false, 1).f(36));

    Light rect;
    rect.shape = Light::Rectangle;
    rect.rectLength[0] = 1.0f;
    rect.rectLength[1] = 2.0f;
    // The 1 by 2 rectangle has area 2. The full form divides the intensity by it; the raster form
    // keeps the intensity and halves the two lengths instead. With normalize off, the full form
    // does not divide either.
    const Record full = pack(rect, false), raster = pack(rect, true);
    EXPECT_FLOAT_EQ(2.0f / 255.0f / 2.0f, full.f(36));
    EXPECT_FLOAT_EQ(2.0f / 255.0f, raster.f(36));
    EXPECT_EQ(halves(2.0f, 1.0f), full.u(16));  // height, then width
    EXPECT_EQ(halves(1.0f, 0.5f), raster.u(16));
    rect.normalize = false;
    EXPECT_FLOAT_EQ(2.0f / 255.0f, pack(rect, false).f(36));

    // A directional sphere's physical size becomes its angular size before upload.
    Light sun;
    sun.type = Light::Directional;
    sun.sphereDiameter = 4.0f;
    sun.brightness = 1.0f;
    // Diameter 4 ends up as radius 0.125 in the record, and the intensity is divided by the disc
    // area of that radius, pi * 0.125 * 0.125, about 0.049. The 1.0 beside the radius is the
    // default gel tiling.
    const Record s = pack(sun, false);
    EXPECT_EQ(halves(0.125f, 1.0f), s.u(12));
    EXPECT_FLOAT_EQ(1.0f / 255.0f / (3.14159265f * 0.125f * 0.125f), s.f(36));
    // Sizes under 0.0001 count as none: nothing to divide by.
    sun.sphereDiameter = 0.00005f;
    EXPECT_FLOAT_EQ(1.0f / 255.0f, pack(sun, false).f(36));
}

TEST(LightRecords, PositionAxesColourFlagsAndTerms)
{
    Light spot;
    spot.type = Light::Spot;
    spot.transform.rotate(90.0f, 2);  // x axis to +y, y axis to -x
    spot.transform[12] = 1.0f;
    spot.transform[13] = 2.0f;
    spot.transform[14] = 3.0f;
    spot.color[0] = 2.0f;  // clamped
    spot.color[1] = 0.5f;
    spot.color[2] = -1.0f;  // clamped
    spot.spotAngle = 0.0f;
    spot.spotSharpness = -3.0f;
    spot.gelTile = 3.0f;
    matrix space;
    space[12] = 10.0f;  // the lighting space moves the light, not its axes
    const Record r = pack(spot, false, 2, space);
    EXPECT_FLOAT_EQ(11.0f, r.f(0));
    EXPECT_FLOAT_EQ(2.0f, r.f(4));
    EXPECT_FLOAT_EQ(3.0f, r.f(8));
    EXPECT_EQ(halves(0.0f, 3.0f), r.u(12));
    EXPECT_EQ(halves(0.0f, 1.0f), r.u(20) & 0xffff7fffu);  // x axis (0, 1, 0); -0 and 0 alike
    EXPECT_EQ(halves(-1.0f, 0.0f), r.u(24) & 0x7fffffffu);
    EXPECT_EQ(0u, r.u(28) & 0x7fff7fffu);
    // Red 2 clamps to 255 in bits 16 to 23, green 0.5 gives 127.5 and truncates to 127, and blue
    // -1 clamps to 0 in the lowest byte. Bit 24 is the default shadow switch, bit 26 says not
    // directional and bit 27 says sphere.
    EXPECT_EQ(0xffu << 16 | 127u << 8 | 0u | 1u << 24 | 1u << 26 | 1u << 27, r.u(32));
    EXPECT_EQ(halves(0.0001f, 0.0f), r.u(40));  // cone at least 0.0001, edge at least 0
    EXPECT_EQ(0xffffffffu, r.u(44));            // no gel

    struct Case {
        const char* what;
        uint32_t type;
        uint32_t shape;
        bool twoSided;
        float w, h;
        float cone, edge;
        uint32_t typeBits;  // bits 26 and 27
    };
    // Both terms are -1 where neither a cone nor a one-sided emitter applies. A one-sided
    // rectangle with an area sets the edge term to 1, unless the light is directional; a 1 by 0
    // rectangle has no area and stays at -1. The 90 degree spot stores the sine of its half angle,
    // about 0.707, and the default sharpness of 4.
    const Case cases[] = {
        {"omni sphere", Light::Omni, Light::Sphere, false, 0, 0, -1, -1, 3u << 26},
        {"one-sided rectangle", Light::Omni, Light::Rectangle, false, 1, 1, -1, 1, 1u << 26},
        {"one-sided empty rectangle", Light::Omni, Light::Rectangle, false, 1, 0, -1, -1, 1u << 26},
        {"two-sided rectangle", Light::Omni, Light::Rectangle, true, 1, 1, -1, -1, 1u << 26},
        {"directional one-sided rectangle", Light::Directional, Light::Rectangle, false, 1, 1, -1, -1, 0},
        {"spot of 90 degrees", Light::Spot, Light::Sphere, true, 0, 0, std::sin(3.14159265f / 4), 4, 3u << 26},
    };
    for (const Case& c : cases) {
        Light l;
        l.type = c.type;
        l.shape = c.shape;
        l.twoSided = c.twoSided;
        l.rectLength[0] = c.w;
        l.rectLength[1] = c.h;
        // The angle is set on each case, so the rows that are not spots also show that their cone
        // angle is ignored.
        l.spotAngle = 90.0f;
        l.castShadows = false;
        const Record rec = pack(l, true);
        EXPECT_EQ(halves(c.cone, c.edge), rec.u(40)) << c.what;
        EXPECT_EQ(c.typeBits | 0xffffffu, rec.u(32)) << c.what;
    }
}

TEST(LightRecords, DirectionalRectanglesShrinkToTheirAngularSize)
{
    Light sun;
    sun.type = Light::Directional;
    sun.shape = Light::Rectangle;
    sun.rectLength[0] = 1.0f;
    sun.rectLength[1] = 2.0f;
    // Each length l becomes (l / 2) / (2 + l / 2): 0.2 and 1/3, halved in raster form.
    EXPECT_EQ(halves(1.0f / 3.0f * 0.5f, 0.2f * 0.5f), pack(sun, true).u(16));
    // The area uses the angular lengths, 0.2 * 1/3, not the physical 1 * 2.
    EXPECT_FLOAT_EQ(2.0f / 255.0f / (0.2f / 3.0f), pack(sun, false).f(36));
    // Only directional lights change.
    Light omni = sun;
    omni.type = Light::Omni;
    omni.adjustShape();
    EXPECT_EQ(2.0f, omni.rectLength[1]);
}

TEST(LightRecords, EmissionAndEffectiveColour)
{
    struct Case {
        float brightness;
        float color[3];
        bool emitting;
    };
    const Case cases[] = {
        {2.0f, {1, 1, 1}, true},   {0.0f, {1, 1, 1}, false}, {-1.0f, {1, 1, 1}, false},
        {2.0f, {0, 0, 0}, false},  {2.0f, {0, 0, 0.1f}, true}, {2.0f, {-1, -1, -1}, false},
    };
    for (const Case& c : cases) {
        Light l;
        l.brightness = c.brightness;
        std::memcpy(l.color, c.color, sizeof(c.color));
        EXPECT_EQ(c.emitting, l.isEmitting()) << c.brightness << " " << c.color[0] << " " << c.color[2];
    }
    // A warm temperature tints the colour: red above blue, and the switch turns it on.
    Light warm;
    warm.temperature = 2000.0f;
    float c[3];
    warm.getEffectiveColor(c);
    // The temperature is already 2000 here, but with the switch off the white colour comes back
    // untinted.
    EXPECT_EQ(c[0], c[2]);
    warm.useTemperature = true;
    warm.getEffectiveColor(c);
    EXPECT_GT(c[0], c[2]);
}

TEST(LightRecords, HashCoversWhatTheShadersSee)
{
    const Light base;
    const uint64_t h = base.getHash();
    EXPECT_EQ(h, Light(base).getHash());
    Light l = base;
    // The flare settings, the gel switch and the tiling without a gel must not disturb the hash; a
    // field added to the hash by mistake would show up here.
    l.flare = true;
    l.flareStrength = 3.0f;
    l.gelTile = 4.0f;  // no gel: tiling is not read
    l.gelOn = false;
    EXPECT_EQ(h, l.getHash());
    // Each edit starts from a fresh copy of the base light, so one change cannot hide that another
    // is missing from the hash.
    const auto changes = [&](auto edit) {
        Light c = base;
        edit(c);
        return c.getHash() != h;
    };
    EXPECT_TRUE(changes([](Light& c) { c.transform[13] = 1.0f; }));
    EXPECT_TRUE(changes([](Light& c) { c.brightness = 3.0f; }));
    EXPECT_TRUE(changes([](Light& c) { c.color[2] = 0.5f; }));
    EXPECT_TRUE(changes([](Light& c) { c.useTemperature = true; }));
    EXPECT_TRUE(changes([](Light& c) { c.spotVignette = 0.5f; }));
    EXPECT_TRUE(changes([](Light& c) { c.sphereDiameter = 0.5f; }));
    EXPECT_TRUE(changes([](Light& c) { c.visibleShape = true; }));
    EXPECT_TRUE(changes([](Light& c) { c.twoSided = false; }));
}

TEST(LightParams, CountsCapsSelectionAndAreaMask)
{
    // 70 lights exceed the 64 that fit in a frame. The vector is not resized after the pointers
    // are taken, which keeps them valid.
    std::vector<Light> storage(70);
    std::vector<const Light*> lights;
    for (Light& l : storage)
        lights.push_back(&l);
    storage[3].sphereDiameter = 1.0f;
    storage[35].shape = Light::Rectangle;
    storage[35].rectLength[0] = storage[35].rectLength[1] = 1.0f;
    storage[0].type = Light::Directional;
    storage[1].type = Light::Spot;

    Light::ShaderParams p = Light::getShaderParams(Slice<const Light* const>(lights.data(), 40), 40, 0.5f);
    EXPECT_EQ(40, p.countTotal);
    // Light 0 is directional and drops out of the point count, while the spot at index 1 stays in:
    // 40 - 1 = 39. The 40 shadow lights asked for are capped at 32.
    EXPECT_EQ(39, p.countPoint);
    EXPECT_EQ(32, p.shadowCount);
    // One bit per light with an area, 32 lights to a word: index 3 sets bit 3 of the first word,
    // and index 35 sets bit 35 - 32 = 3 of the second. Both words read 8.
    EXPECT_EQ(8, p.areaMask[0]);
    EXPECT_EQ(8, p.areaMask[1]);
    // The environment's 0.5 is shared over the 40 lights plus one, and the rest is split evenly
    // between the 40 lights. The last value is the even split without an environment.
    EXPECT_FLOAT_EQ(0.5f / 41.0f, p.selectionProbs[0]);
    EXPECT_FLOAT_EQ((1.0f - 0.5f / 41.0f) / 40.0f, p.selectionProbs[1]);
    EXPECT_FLOAT_EQ(1.0f / 40.0f, p.selectionProbs[2]);

    p = Light::getShaderParams(Slice<const Light* const>(lights), 3, 0.5f);
    EXPECT_EQ(64, p.countTotal);
    EXPECT_EQ(3, p.shadowCount);

    // No lights: every probability stays finite.
    p = Light::getShaderParams(Slice<const Light* const>(), 0, 0.25f);
    EXPECT_EQ(0, p.countTotal);
    EXPECT_FLOAT_EQ(0.25f, p.selectionProbs[0]);
    EXPECT_FLOAT_EQ(0.75f, p.selectionProbs[1]);
    EXPECT_FLOAT_EQ(1.0f, p.selectionProbs[2]);

    // Records: only the first 64 are written.
    std::vector<uint8_t> bytes(Light::kMaxLights * Light::kRecordSize + 16, 0xab);
    EXPECT_EQ(64u, Light::packRecords(Slice<const Light* const>(lights), matrix(), true, 2, bytes.data()));
    for (size_t i = Light::kMaxLights * Light::kRecordSize; i < bytes.size(); ++i)
        ASSERT_EQ(0xab, bytes[i]);
}

// (x, y, z) through m, divided by w.
vec3 apply(const matrix& m, vec3 p)
{
    const vec4 c = m * vec4(p.x, p.y, p.z, 1.0f);
    return vec3(c.x / c.w, c.y / c.w, c.z / c.w);
}

TEST(LightProjection, MapsTheSceneIntoTheShadowMap)
{
    const AxisBounds box(vec3(-1, -1, -1), vec3(1, 1, 1));
    Light sun;
    sun.type = Light::Directional;
    // Texture origin at the top: scene +y lands at the top row (v near 0). The light
    // sits on its +z axis: the box's +z face is nearest (depth 0).
    const matrix m = sun.calculateProjection(box, 2);
    struct Case {
        vec3 p;
        vec3 expected;
    };
    // The box is widened by 1/1024 of its length on each side. A face at the box's edge therefore
    // lands e / (1 + 2e) = 1/1026 inside the map instead of exactly on its border.
    const float e = 1.0f / 1024.0f;
    const Case cases[] = {
        {vec3(0, 0, 0), vec3(0.5f, 0.5f, 0.5f)},
        {vec3(-1, 1, 1), vec3(e / (1 + 2 * e) * 2 / 2, e / (1 + 2 * e), e / (1 + 2 * e))},
        {vec3(1, -1, -1), vec3(1 - e / (1 + 2 * e), 1 - e / (1 + 2 * e), 1 - e / (1 + 2 * e))},
    };
    for (const Case& c : cases) {
        const vec3 t = apply(m, c.p);
        EXPECT_NEAR(c.expected.x, t.x, 1e-5f);
        EXPECT_NEAR(c.expected.y, t.y, 1e-5f);
        EXPECT_NEAR(c.expected.z, t.z, 1e-5f);
    }

    // A spot looking down -z from (0, 0, 5): the axis is the map's centre, nearer
    // points have smaller depth, and the cone's edge reaches the map's edge.
    Light spot;
    spot.type = Light::Spot;
    spot.spotAngle = 90.0f;
    spot.brightness = 1000.0f;
    spot.transform[14] = 5.0f;
    const matrix s = spot.calculateProjection(box, 2);
    const vec3 centre = apply(s, vec3(0, 0, 0)), near = apply(s, vec3(0, 0, 1));
    EXPECT_NEAR(0.5f, centre.x, 1e-5f);
    EXPECT_NEAR(0.5f, centre.y, 1e-5f);
    EXPECT_LT(near.z, centre.z);
    EXPECT_GT(centre.z, 0.0f);
    EXPECT_LT(centre.z, 1.0f);
    // The point lies 5 to the side at a distance of 5, which is the half angle of the 90 degree
    // cone, so u reaches 1. The point 5 up reaches v = 0 because the texture origin is at the top.
    const vec3 edge = apply(s, vec3(5, 0, 0));  // 45 degrees off the axis
    EXPECT_NEAR(1.0f, edge.x, 1e-4f);
    const vec3 top = apply(s, vec3(0, 5, 0));
    EXPECT_NEAR(0.0f, top.y, 1e-4f);

    // Omni: light space only.
    Light omni;
    omni.transform[12] = 2.0f;
    // The light stands at x = 2, so world x = 3 is 1 in light space. No texture bias is applied.
    const vec3 local = apply(omni.calculateProjection(box, 2), vec3(3, 0, 0));
    EXPECT_FLOAT_EQ(1.0f, local.x);

    // Empty, inverted or point bounds fall back to the unit box; a dark spot still
    // gets an ordered depth range; nothing is NaN.
    const AxisBounds bad[] = {AxisBounds::INVALID, AxisBounds(vec3(1, 1, 1), vec3(-1, -1, -1)),
                              AxisBounds(vec3(2, 2, 2), vec3(2, 2, 2)), AxisBounds(vec3(-1, -1, 0), vec3(1, 1, 0))};
    Light dark = spot;
    dark.brightness = 0.0f;
    dark.spotAngle = 0.0f;
    for (const AxisBounds& b : bad)
        for (const Light* l : {static_cast<const Light*>(&sun), static_cast<const Light*>(&dark)}) {
            const matrix p = l->calculateProjection(b, 2);
            for (float v : p.m)
                ASSERT_TRUE(std::isfinite(v));
        }
    EXPECT_EQ(sun.calculateProjection(AxisBounds::INVALID, 2), sun.calculateProjection(AxisBounds::UNIT, 2));
}

TEST(LightProjection, SlotsHoldIdentityOrTheLightsMatrix)
{
    Light spot;
    spot.type = Light::Spot;
    spot.spotVignette = 3.0f;
    Light omni;
    const Light* lights[] = {&spot, &omni};
    matrix m[Light::kMaxLights];
    EXPECT_EQ(2u, Light::packProjections(Slice<const Light* const>(lights), AxisBounds::UNIT, 2, m));
    // Elements 2, 6, 10 and 14 form the row that gives z, translation being at 12 to 14. For a
    // spot this row carries the vignette, clamped from 3 to 1, so the uploaded matrix differs from
    // the result of calculateProjection; the omni matrix is uploaded unchanged.
    EXPECT_EQ(1.0f, m[0][2]);  // vignette, clamped
    EXPECT_EQ(0.0f, m[0][6]);
    EXPECT_EQ(0.0f, m[0][10]);
    EXPECT_EQ(0.0f, m[0][14]);
    EXPECT_EQ(omni.calculateProjection(AxisBounds::UNIT, 2), m[1]);
    for (uint32_t i = 2; i < Light::kMaxLights; ++i)
        ASSERT_EQ(matrix(), m[i]);
}

}  // namespace
}  // namespace qorv
