// The procedural sky's CPU side: where the sun stands, the settings hash, what each
// generator pass hands its shader, and the sun light.

#include "render/SkyBoxResource.h"

#include "render/Light.h"
#include "render/SkyModelData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qorv {
namespace {

using Params = SkyBoxResource::ProceduralSkyParams;

constexpr double kPi = 3.14159265358979323846;

double elevationDegrees(const Params& p)
{
    return std::asin(std::clamp((double)p.sunDirection().y, -1.0, 1.0)) * 180.0 / kPi;
}

// The settings moved to the morning time at which the sun stands at this elevation
// (between midnight and noon the elevation only rises at these settings).
Params elevated(Params p, double degrees)
{
    p.time = 0.0f;
    EXPECT_LT(elevationDegrees(p), degrees);
    double lo = 0.0, hi = 12.0 + p.timeZone - p.longitude / 15.0;
    for (int i = 0; i < 60; ++i) {
        p.time = (float)((lo + hi) * 0.5);
        (elevationDegrees(p) < degrees ? lo : hi) = p.time;
    }
    p.time = (float)hi;
    return p;
}

TEST(ProceduralSky, SunDirection)
{
    Params p;
    // Day 81, local noon at the time zone's meridian correction, on the equator: the sun
    // stands close to the zenith.
    p.day = 81;
    p.latitude = 0.0f;
    p.time = 12.0f + (float)p.timeZone - p.longitude / 15.0f;
    vec3 d = p.sunDirection();
    EXPECT_GT(d.y, 0.999f);
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);

    // Midnight is below the horizon; a northern summer noon at 40 degrees is about 73
    // degrees up and stands to the south (-z is north: the sun's z is positive).
    p.time = 0.0f + (float)p.timeZone - p.longitude / 15.0f;
    EXPECT_LT(p.sunDirection().y, -0.5f);
    p.day = 172;
    p.latitude = 40.0f;
    p.time = 12.0f + (float)p.timeZone - p.longitude / 15.0f;
    d = p.sunDirection();
    EXPECT_NEAR(std::asin(d.y) * 180.0 / kPi, 73.4, 1.0);
    EXPECT_GT(d.z, 0.0f);
    // Morning and afternoon mirror each other across the meridian.
    Params morning = p, afternoon = p;
    morning.time -= 3.0f;
    afternoon.time += 3.0f;
    EXPECT_NEAR(morning.sunDirection().y, afternoon.sunDirection().y, 0.02f);
    EXPECT_LT(morning.sunDirection().x * afternoon.sunDirection().x, 0.0f);
}

TEST(ProceduralSky, HashFollowsEverySetting)
{
    const Params base;
    EXPECT_EQ(base.getHash(), Params().getHash());
    const std::function<void(Params&)> changes[] = {
        [](Params& p) { p.time += 0.5f; },
        [](Params& p) { p.day += 1; },
        [](Params& p) { p.timeZone += 1; },
        [](Params& p) { p.latitude += 1.0f; },
        [](Params& p) { p.longitude += 1.0f; },
        [](Params& p) { p.albedo = 0; },
        [](Params& p) { p.turbidity += 0.1f; },
        [](Params& p) { p.sunBrightness *= 2.0f; },
        [](Params& p) { p.sunScale *= 2.0f; },
        [](Params& p) { p.groundColorNear[1] += 0.1f; },
        [](Params& p) { p.groundColorFar[2] += 0.1f; },
        [](Params& p) { p.saturation = 0.5f; },
        [](Params& p) { p.whiteBalance = 0.2f; },
        [](Params& p) { p.tint = -0.2f; },
    };
    int index = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(index++);
        Params p = base;
        change(p);
        EXPECT_NE(p.getHash(), base.getHash());
        Params q = base;
        change(q);
        EXPECT_EQ(p.getHash(), q.getHash());
    }
}

TEST(ProceduralSky, GeneratorTurbidityRows)
{
    struct Case {
        float turbidity;
        uint32_t row;
        float blend;
    } cases[] = {
        {0.0f, 0, 0.0f}, {1.0f, 8, 1.0f}, {0.5f, 4, 0.5f}, {-2.0f, 0, 0.0f}, {3.0f, 8, 1.0f}, {NAN, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turbidity);
        Params p;
        p.turbidity = c.turbidity;
        const SkyBoxResource::GeneratorParams g = SkyBoxResource::computeGeneratorParams(p, false);
        EXPECT_EQ(g.turbidityRow, c.row);
        EXPECT_NEAR(g.turbidityBlend, c.blend, 1e-6f);
        EXPECT_NEAR(g.sunTurbidityCoord, ((float)c.row + c.blend + 0.5f) / 10.0f, 1e-6f);
    }
}

TEST(ProceduralSky, GeneratorSunDiscAndBrightnessPerPass)
{
    Params p;
    p.sunScale = 2.0f;
    p.sunBrightness = 3.0f;
    const SkyBoxResource::GeneratorParams background = SkyBoxResource::computeGeneratorParams(p, true);
    const float a = 2.0f * 0.004625122f;
    EXPECT_FLOAT_EQ(background.sunSize[0], a);
    EXPECT_FLOAT_EQ(background.sunSize[1], a + 0.0015339808f);
    EXPECT_NEAR(background.sunSize[2], 2048.0f / (float)kPi, 0.5f);
    EXPECT_FLOAT_EQ(background.sunBright, 3.0f * 5e-6f);
    const SkyBoxResource::GeneratorParams lighting = SkyBoxResource::computeGeneratorParams(p, false);
    EXPECT_EQ(lighting.sunSize[0], 0.0f);
    EXPECT_EQ(lighting.sunSize[1], 0.0f);
    EXPECT_EQ(lighting.sunSize[2], 0.0f);
    EXPECT_EQ(lighting.sunBright, 3.0f);
}

TEST(ProceduralSky, GeneratorSunHeightAndTwilight)
{
    struct Case {
        double elevation;
        float height;
        float fade[3];
    } cases[] = {
        {0.05, 0.0822f, {1.0f, 1.0f, 1.0f}},  // (0.05 / 90)^(1/3)
        {45.0, 0.7937f, {1.0f, 1.0f, 1.0f}},
        {-9.0, 0.0f, {(float)std::pow(0.5, 2.1), (float)std::pow(0.5, 2.4), (float)std::pow(0.5, 1.3)}},
        {-18.0, 0.0f, {0.0f, 0.0f, 0.0f}},
        {-30.0, 0.0f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elevation);
        const Params p = elevated(Params(), c.elevation);
        ASSERT_NEAR(elevationDegrees(p), c.elevation, 1e-3);
        const SkyBoxResource::GeneratorParams g = SkyBoxResource::computeGeneratorParams(p, true);
        EXPECT_NEAR(g.sunHeight, c.height, 2e-3f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(g.twilightFade[i], c.fade[i], 2e-3f) << i;
        const vec3 d = p.sunDirection();
        EXPECT_EQ(g.sunDirection.x, d.x);
        EXPECT_EQ(g.sunDirection.y, d.y);
        EXPECT_EQ(g.sunDirection.z, d.z);
    }
}

// The sun's colour before white balance and saturation: the table read bilinearly at the
// sun's height and turbidity, to linear sRGB.
void tableColour(const Params& p, double rgb[3])
{
    const double e = std::asin(std::clamp((double)p.sunDirection().y, -1.0, 1.0)) * 180.0 / kPi;
    const double c = std::cos(std::max(0.0, 90.0 - e) * kPi / 180.0);
    const double u = std::clamp((double)p.turbidity * 10.0 - 0.5, 0.0, 8.5);
    const double v = std::clamp(c * 256.0 - 0.5, 0.0, 254.5);
    const int i = (int)u, j = (int)v;
    const double fu = u - i, fv = v - j;
    double xyz[3];
    for (int ch = 0; ch < 3; ++ch) {
        auto at = [&](int row, int col) { return (double)skydata::sunLUT[(row * 10 + col) * 4 + ch]; };
        xyz[ch] = (at(j, i) * (1 - fu) + at(j, i + 1) * fu) * (1 - fv) + (at(j + 1, i) * (1 - fu) + at(j + 1, i + 1) * fu) * fv;
    }
    rgb[0] = 3.24097 * xyz[0] - 1.537383 * xyz[1] - 0.498611 * xyz[2];
    rgb[1] = -0.969244 * xyz[0] + 1.875968 * xyz[1] + 0.041555 * xyz[2];
    rgb[2] = 0.05563 * xyz[0] - 0.203977 * xyz[1] + 1.056972 * xyz[2];
}

TEST(ProceduralSky, SunLight)
{
    SkyBoxResource* sky = SkyBoxResource::createConstant("procedural sun test");
    sky->brightness = 1.0f;
    Params day = elevated(Params(), 30.0);
    day.turbidity = 0.37f;

    // Neutral white balance keeps the table's colour; brightness and colour split it.
    Light light;
    light.type = Light::Omni;
    sky->generateSun(day, &light);
    EXPECT_EQ(light.type, (uint32_t)Light::Directional);
    EXPECT_EQ(light.shape, (uint32_t)Light::Sphere);
    EXPECT_FLOAT_EQ(light.sphereDiameter, day.sunScale * 0.12f);
    double rgb[3];
    tableColour(day, rgb);
    const double s = day.sunBrightness * 0.03 * 6.794e-5;
    const double m = std::max({rgb[0], rgb[1], rgb[2]}) * s;
    EXPECT_NEAR(light.brightness / m, 1.0, 2e-3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(light.color[i], rgb[i] * s / m, 2e-3) << i;
    EXPECT_FLOAT_EQ(std::max({light.color[0], light.color[1], light.color[2]}), 1.0f);

    // The sky's brightness scales the sun.
    sky->brightness = 2.0f;
    Light brighter;
    sky->generateSun(day, &brighter);
    EXPECT_NEAR(brighter.brightness, 2.0f * light.brightness, 1e-4f * light.brightness);
    sky->brightness = 1.0f;

    // The light shines along its z axis towards the sun, on an orthonormal frame, for a
    // low sun (first frame) and one at the zenith (second frame).
    Params zenith;
    zenith.day = 81;
    zenith.latitude = 0.0f;
    zenith.time = 12.0f + (float)zenith.timeZone - zenith.longitude / 15.0f;
    ASSERT_GT(zenith.sunDirection().y, 0.999f);
    for (const Params& p : {day, zenith}) {
        Light l;
        sky->generateSun(p, &l);
        const vec3 d = p.sunDirection();
        const float* t = l.transform.m;
        EXPECT_FLOAT_EQ(t[8], d.x);
        EXPECT_FLOAT_EQ(t[9], d.y);
        EXPECT_FLOAT_EQ(t[10], d.z);
        EXPECT_EQ(t[15], 1.0f);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const float dot = t[4 * a] * t[4 * b] + t[4 * a + 1] * t[4 * b + 1] + t[4 * a + 2] * t[4 * b + 2];
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << a << " " << b;
            }
    }
    Light high;
    sky->generateSun(zenith, &high);
    const vec3 z = zenith.sunDirection();
    const float len = std::sqrt(z.y * z.y + z.x * z.x);
    EXPECT_NEAR(high.transform.m[0], z.y / len, 1e-5f);  // (d.y, -d.x, 0) normalised
    EXPECT_NEAR(high.transform.m[1], -z.x / len, 1e-5f);
    EXPECT_EQ(high.transform.m[2], 0.0f);

    // A sun at or below minus its radius is black: brightness 1, colour 0.
    for (double e : {-0.3, -5.0, -40.0}) {
        SCOPED_TRACE(e);
        Light l;
        sky->generateSun(elevated(Params(), e), &l);
        EXPECT_EQ(l.brightness, 1.0f);
        EXPECT_EQ(l.color[0], 0.0f);
        EXPECT_EQ(l.color[1], 0.0f);
        EXPECT_EQ(l.color[2], 0.0f);
    }
    // Half of the disc above the horizon: half the light.
    Light horizon;
    const Params onHorizon = elevated(day, 0.0);
    sky->generateSun(onHorizon, &horizon);
    tableColour(onHorizon, rgb);
    EXPECT_NEAR(horizon.brightness / (std::max({rgb[0], rgb[1], rgb[2]}) * s), 0.5, 0.01);

    // No saturation leaves grey; white balance warms one way and cools the other.
    Params grey = day;
    grey.saturation = 0.0f;
    Light g;
    sky->generateSun(grey, &g);
    EXPECT_NEAR(g.color[0], 1.0f, 1e-5f);
    EXPECT_NEAR(g.color[1], 1.0f, 1e-5f);
    EXPECT_NEAR(g.color[2], 1.0f, 1e-5f);
    Params warm = day, cool = day;
    warm.whiteBalance = 0.5f;
    cool.whiteBalance = -0.5f;
    Light lw, lc;
    sky->generateSun(warm, &lw);
    sky->generateSun(cool, &lc);
    const float neutral = light.color[2] / light.color[0];
    EXPECT_LT((lw.color[2] / lw.color[0] - neutral) * (lc.color[2] / lc.color[0] - neutral), 0.0f);

    // A turbidity that is not a number (a script, a damaged file) reads the clear-air
    // column instead of indexing the table with it.
    Params unreadable = day;
    unreadable.turbidity = NAN;
    Params clear = day;
    clear.turbidity = 0.0f;
    Light ln, lc0;
    sky->generateSun(unreadable, &ln);
    sky->generateSun(clear, &lc0);
    EXPECT_EQ(ln.brightness, lc0.brightness);

    // No light to write: nothing happens.
    sky->generateSun(day, nullptr);
}

}  // namespace
}  // namespace qorv
