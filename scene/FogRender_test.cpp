/*
 * Checks the height fog in two layers. Plain tests feed settings to calculateFogHeightBounds and
 * to the static helpers of FogRender and compare the results with numbers worked out by hand. The
 * GPU tests share a fixture that sets up a synthetic depth wall, a constant sky and one fog, runs
 * update and then render into a float target, and reads the pixels back. The passes blend over
 * what the target holds, so it is cleared before another draw is compared with an earlier one.
 */
#include "scene/FogRender.h"

#include "image/ImageTestSupport.h"
#include "render/Light.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qorv {
namespace {

constexpr float kFogNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const char* const kHeightWarning = "Raster fog settings are invalid. Expected ";
// Starts with the whole of kHeightWarning, so a search for the height text finds falloff warnings
// too.
const char* const kFalloffWarning = "Raster fog settings are invalid. Expected falloff ";

// Type 1 makes the fog use its own heights; a default Fog spans the scene bounds instead. The
// falloffs are fractions of the height range, not heights.
Fog bounded(float minHeight, float maxHeight, float minFalloff, float maxFalloff)
{
    Fog f;
    f.volumeType = 1;
    f.minHeight = minHeight;
    f.maxHeight = maxHeight;
    f.minFalloff = minFalloff;
    f.maxFalloff = maxFalloff;
    return f;
}

// The search resumes one character after each hit. A plain contains check would not notice a
// warning logged twice.
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(FogHeightBounds, RangesAreRepairedAndWarned)
{
    struct Case {
        const char* name;
        Fog fog;
        AxisBounds scene;
        FogHeightBounds expected;  // low, high, fade start, fade end
        int heightWarnings, falloffWarnings;
    };
    // The scene is 2 units high, so unbounded fog reaches 10 * 2 = 20 units past it on both sides:
    // 0 - 20 = -20 and 2 + 20 = 22.
    const AxisBounds floorToTwo(vec3(-1, 0, -1), vec3(1, 2, 1));
    // Expected fades are low + falloff * (high - low), taken after both repairs. In the last case
    // heights 8, 2 become 2, 8 and falloffs 0.75, 0.25 become 0.25, 0.75, so the fade runs from 2
    // + 0.25 * 6 = 3.5 to 2 + 0.75 * 6 = 6.5. Clamping to 0..1 comes before the order check, so
    // -0.5, 1.5 becomes 0, 1 without a warning.
    const Case cases[] = {
        {"unbounded over y 0..2", Fog(), floorToTwo, {-20, 22, -20, 22}, 0, 0},
        {"unbounded without scene bounds", Fog(), AxisBounds::INVALID, {0, 0, 0, 0}, 0, 0},
        {"heights 5, 1 swap", bounded(5, 1, 0, 1), floorToTwo, {1, 5, 1, 5}, 1, 0},
        {"falloffs 0.8, 0.2 swap", bounded(0, 10, 0.8f, 0.2f), floorToTwo, {0, 10, 2, 8}, 0, 1},
        {"falloffs clamped first", bounded(0, 10, -0.5f, 1.5f), floorToTwo, {0, 10, 0, 10}, 0, 0},
        {"clamped then swapped", bounded(0, 10, 1.5f, -0.5f), floorToTwo, {0, 10, 0, 10}, 0, 1},
        {"falloffs 0, 0 collapse", bounded(0, 10, 0, 0), floorToTwo, {0, 10, 0, 0}, 0, 0},
        {"NaN falloffs count as 0", bounded(0, 10, kFogNaN, kFogNaN), floorToTwo, {0, 10, 0, 0}, 0, 0},
        {"both inverted", bounded(8, 2, 0.75f, 0.25f), floorToTwo, {2, 8, 3.5f, 6.5f}, 1, 1},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        RenderState state(o);
        state.sceneBounds = c.scene;
        // A new capture for each case keeps the warnings of one case out of the next one's counts.
        testing::LogCapture log(false);
        const FogHeightBounds b = calculateFogHeightBounds(c.fog, state);
        EXPECT_FLOAT_EQ(c.expected.low, b.low) << c.name;
        EXPECT_FLOAT_EQ(c.expected.high, b.high) << c.name;
        EXPECT_FLOAT_EQ(c.expected.fadeStart, b.fadeStart) << c.name;
        EXPECT_FLOAT_EQ(c.expected.fadeEnd, b.fadeEnd) << c.name;
        const std::string text = log.text();
        EXPECT_EQ(size_t(c.falloffWarnings), count(text, kFalloffWarning)) << c.name << "\n" << text;
        // The height text matches both kinds of warning, hence the sum: the case with both pairs
        // inverted expects 2 matches here and 1 above.
        EXPECT_EQ(size_t(c.heightWarnings + c.falloffWarnings), count(text, kHeightWarning)) << c.name << "\n" << text;
    }
    // The warnings carry the numbers as they were before the swap.
    SceneRenderOptions o;
    RenderState state(o);
    testing::LogCapture log(false);
    calculateFogHeightBounds(bounded(5, 1, 0, 1), state);
    EXPECT_TRUE(log.contains("Expected 5.000000 <= 1.000000. Shuffling the numbers around for it to make sense."))
        << log.text();
}

TEST(FogPassValues, RadiusIntensityAndRandom)
{
    struct RadiusCase {
        float brightness, metres;
        bool gives;
        float expected;
    };
    // The expected value is 1 / (metres * sqrt(brightness * 255 / 8)). Brightness 8/255 makes the
    // root 1, which leaves only the unit scale to check. The last entry is a subnormal float that
    // still counts as light: its result is huge, about 1.8e21, but finite.
    const RadiusCase radii[] = {
        {2.0f, 1.0f, true, 1.0f / std::sqrt(2.0f * 255.0f / 8.0f)},
        {8.0f / 255.0f, 1.0f, true, 1.0f},
        {8.0f / 255.0f, 100.0f, true, 0.01f},  // centimetres: the radius is 100 units
        {0.0f, 1.0f, false, 0.0f},             // no light: no radius, no division
        {-3.0f, 1.0f, false, 0.0f},
        {kFogNaN, 1.0f, false, 0.0f},
        {kInf, 1.0f, false, 0.0f},
        {1e-44f, 1.0f, true, 1.0f / std::sqrt(1e-44f * 255.0f / 8.0f)},
    };
    for (const RadiusCase& c : radii) {
        // Refused brightnesses have a tolerance of 0, so the function must write exactly 0 even
        // when it returns false. Starting at -1 exposes an output it left untouched.
        float r = -1.0f;
        EXPECT_EQ(c.gives, FogRender::lightInvRadius(c.brightness, c.metres, r)) << c.brightness;
        EXPECT_TRUE(std::isfinite(r)) << c.brightness;
        EXPECT_NEAR(c.expected, r, c.expected * 1e-5f) << c.brightness;
    }

    struct IntensityCase {
        int32_t type;
        float expected;
    };
    // Sky illumination is 3 and light illumination 5, so a pass that picks the wrong one shows up.
    // Type 7 has no scale and must come back as the plain 5.
    const IntensityCase intensities[] = {
        {-1, 3.0f * 1.0f}, {Light::Directional, 5.0f}, {Light::Spot, 5.0f * 0.25f}, {Light::Omni, 5.0f * 0.33f},
        {7, 5.0f},
    };
    for (const IntensityCase& c : intensities)
        EXPECT_FLOAT_EQ(c.expected, FogRender::passIntensity(c.type, 3.0f, 5.0f)) << c.type;
    // The scale is static and shared by every renderer, so it is put back for the tests that run
    // later in the same process.
    const float saved = FogRender::sSpotHack;
    FogRender::sSpotHack = 2.0f;
    EXPECT_FLOAT_EQ(10.0f, FogRender::passIntensity(Light::Spot, 3.0f, 5.0f));
    FogRender::sSpotHack = saved;

    // Worked by hand: 2531011 >> 16 is 38, and adding 214013 gives 2745024 >> 16 = 41. The largest
    // seed acts as -1 modulo 2^32, so 2531011 - 214013 = 2316998, and >> 16 gives 35.
    EXPECT_FLOAT_EQ(38.0f / 65536.0f, FogRender::frameRandom(0));
    EXPECT_FLOAT_EQ(41.0f / 65536.0f, FogRender::frameRandom(1));
    EXPECT_FLOAT_EQ(35.0f / 65536.0f, FogRender::frameRandom(0xFFFFFFFFu));  // wraps modulo 2^32

    // Light passes start at table index 1. The shadowed omni pass has the highest index, 6, which
    // is the last one that fits kShaderCount.
    EXPECT_EQ(0u, FogRender::lightShaderIndex(0, false) - 1);
    EXPECT_EQ(2u, FogRender::lightShaderIndex(Light::Directional, true));
    EXPECT_EQ(6u, FogRender::lightShaderIndex(Light::Omni, true));
}

constexpr uint32_t kFogSize = 64;
constexpr float kNear = 0.1f;

// Holds what a fog draw needs. GoogleTest builds a new fixture for each test, so changes to mFog
// or mOptions last only until the end of the test that makes them.
class FogRenderGpu : public passtest::PassGpuTest {
protected:
    void prepare() override
    {
        // A wall whose depth grows from 5 at the top row to 15 at the bottom.
        std::vector<float> depth(kFogSize * kFogSize);
        for (uint32_t row = 0; row < kFogSize; ++row)
            for (uint32_t x = 0; x < kFogSize; ++x)
                depth[row * kFogSize + x] = wallDepth(row);
        ASSERT_TRUE(passtest::makeTexture(mDepth, kFogSize, kFogSize, rux::PIXEL_FORMAT_R_FLOAT32, depth.data(), false));
        clearColor();
        mOptions.view = passtest::cameraView(kFogSize, kFogSize);
        mOptions.view.nearPlane = kNear;
        // The channels differ in both sky and fog colour, so swapped channels would fail the
        // comparison. With the brightness of 1.5 the sky gives 0.75, 1.5 and 3.
        mSky = SkyBoxResource::createConstant("fog-test-sky");
        mSky->setColor(0.5f, 1.0f, 2.0f);
        mSky->brightness = 1.5f;
        mFog.color[0] = 1.0f;
        mFog.color[1] = 0.5f;
        mFog.color[2] = 0.25f;
        mFog.density = 0.1f;
        mFog.opacity = 0.8f;
    }

    static float wallDepth(uint32_t row) { return 5.0f + 10.0f * float(row) / float(kFogSize - 1); }

    // Makes a new zeroed colour target and then the output over it, in that order, because the
    // output refers to the target.
    void clearColor()
    {
        const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(passtest::makeFilledTarget(mColor, kFogSize, kFogSize, clear));
        ASSERT_TRUE(mOutput.create(&mColor, nullptr));
    }

    // Runs one complete frame of the fog renderer and returns four floats per pixel, bottom row
    // first. The render state is built here from mOptions, so a test can change the options
    // between draws.
    std::vector<float> draw(FogRender& fog, const std::vector<const Light*>& lights, const FogRender::Params& params)
    {
        RenderState state(mOptions);
        state.sceneBounds = AxisBounds(vec3(-1, -1, -20), vec3(1, 1, 0));
        state.skyResource = mSky;
        const Fog* fogs[] = {&mFog};
        // The array of pointers may be local, but the fog and the lights it names have to live
        // until render has read them.
        fog.update(fogs, Slice<const Light* const>(lights), 2, state.sceneBounds);
        rux::Render::setOutput(&mOutput);
        {
            // render expects the view and projection to be pushed already; the scope ends before
            // the output is unbound.
            passtest::CameraScope camera(mOptions.view);
            fog.render(state, params);
        }
        rux::Render::setOutput(nullptr);
        return passtest::readBack<float>(mOutput, kFogSize, kFogSize, 4);
    }

    rux::Texture mDepth, mColor;
    rux::Output mOutput;
    SceneRenderOptions mOptions;
    SkyBoxResource* mSky = nullptr;
    Fog mFog;
};

// Unbounded fog over y -1..1 fades linearly from y = -21 to 21; the sky pass samples
// the ray at step midpoints, which is exact for a density linear along the ray.
TEST_F(FogRenderGpu, SkyPassMatchesTheClosedFormAlongEveryRay)
{
    SmartReference<FogRender> fog = new FogRender();
    FogRender::Params params;
    params.depth = &mDepth;
    const std::vector<float> out = draw(*fog, {}, params);
    EXPECT_EQ(1u, fog->getLastPassCount());
    passtest::writeJudgedImage(out, kFogSize, kFogSize, "fog_sky_pass");

    const float sky[3] = {0.5f * 1.5f, 1.0f * 1.5f, 2.0f * 1.5f};
    float worst = 0.0f;
    for (uint32_t k = 0; k < kFogSize; ++k) {
        const uint32_t row = kFogSize - 1 - k;  // read-backs start at the bottom row
        for (uint32_t x = 0; x < kFogSize; ++x) {
            float d[3];
            passtest::pixelRay(mOptions.view, x, row, d);
            // The ray has a z component of size 1, so a view-axis depth times this length is the
            // distance along the ray.
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + 1.0f);
            // From the near plane to the wall, along the unit ray.
            const float length = (wallDepth(row) - kNear) * len;
            const float yMid = (kNear + wallDepth(row)) * 0.5f * d[1];
            // Density falls linearly from 1 at y = -21 to 0 at y = 21. Its mean over the ray is
            // therefore its value at the ray's midpoint.
            const float h = 1.0f - (yMid + 21.0f) / 42.0f;
            // For a ray straight ahead onto a wall at depth 10, length is 9.9 and h is 0.5, so tau
            // is 0.1 * 0.5 * 9.9 * 0.5 = 0.2475 and the coverage is 0.8 * (1 - exp(-0.2475)),
            // about 0.175.
            const float tau = mFog.density * 0.5f * length * h;
            const float coverage = mFog.opacity * (1.0f - std::exp(-tau));
            const float* p = &out[(size_t(k) * kFogSize + x) * 4];
            worst = std::max(worst, std::fabs(p[3] - coverage));
            // Colour is premultiplied, so it carries the coverage as a factor just as alpha does.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(mFog.color[c] * sky[c] * coverage, p[c], 2e-4f) << x << "," << k << " channel " << c;
            EXPECT_NEAR(coverage, p[3], 2e-4f) << x << "," << k;
        }
    }
    EXPECT_LT(worst, 2e-4f);
    // Deeper rows hold more fog: the orientation of depth rows survives the pass.
    EXPECT_GT(out[3], out[(size_t(kFogSize - 1) * kFogSize) * 4 + 3]);
}

TEST_F(FogRenderGpu, LightPassesAddLightButNoCoverage)
{
    SmartReference<FogRender> fog = new FogRender();
    FogRender::Params params;
    params.depth = &mDepth;
    const std::vector<float> skyOnly = draw(*fog, {}, params);

    Light omni;
    omni.type = Light::Omni;
    omni.brightness = 50.0f;
    // Element 14 is the z translation: the light sits at z = -6, inside the scene bounds.
    omni.transform.m[14] = -6.0f;
    Light dark = omni;
    dark.brightness = 0.0f;  // gives no light: no pass and no division by its brightness
    clearColor();
    const std::vector<float> lit = draw(*fog, {&omni, &dark}, params);
    // One sky pass and one omni pass; the dark light adds none.
    EXPECT_EQ(2u, fog->getLastPassCount());
    passtest::writeJudgedImage(lit, kFogSize, kFogSize, "fog_omni_pass");
    double added = 0.0;
    for (size_t i = 0; i < lit.size(); i += 4) {
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(std::isfinite(lit[i + c])) << i;
        EXPECT_FLOAT_EQ(skyOnly[i + 3], lit[i + 3]) << i;  // alpha untouched by lights
        for (int c = 0; c < 3; ++c)
            EXPECT_GE(lit[i + c] + 1e-6f, skyOnly[i + c]) << i;
        added += lit[i] - skyOnly[i];
    }
    // The checks above would also hold for a light pass that drew black, so some red must have
    // been added in total.
    EXPECT_GT(added, 0.0);

    // Fogs that cannot be drawn draw nothing at all: a fade that collapses onto the low
    // height, and settings that are not finite numbers.
    Fog nanDensity, infiniteOpacity;
    nanDensity.density = kFogNaN;
    infiniteOpacity.opacity = kInf;
    struct Skip {
        const char* name;
        Fog fog;
    };
    // The collapsed fade has both falloffs at 0, so it ends at height 0, the low bound. A usable
    // light is passed along in each case to show that its pass is dropped together with the sky
    // pass.
    const Skip skips[] = {{"collapsed fade", bounded(0, 10, 0, 0)},
                          {"NaN height", bounded(kFogNaN, 10, 0, 1)},
                          {"infinite height", bounded(0, kInf, 0, 1)},
                          {"NaN density", nanDensity},
                          {"infinite opacity", infiniteOpacity}};
    for (const Skip& s : skips) {
        mFog = s.fog;
        clearColor();
        const std::vector<float> skipped = draw(*fog, {&omni}, params);
        EXPECT_EQ(0u, fog->getLastPassCount()) << s.name;
        // Exact zeros are expected, because the target was cleared to 0 and nothing may have been
        // blended over it.
        for (float v : skipped)
            ASSERT_EQ(0.0f, v) << s.name;
    }
}

TEST_F(FogRenderGpu, ShadowedLightsOnlyInTheRasterMethod)
{
    SmartReference<FogRender> fog = new FogRender();
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 4.0f;
    // World to shadow-map coordinates over the view; the stored depth decides.
    matrix toMap;
    // Map x and y are 0.05 * position + 0.5, so positions from -10 to 10 land in 0..1. The z row
    // is 0 with an offset of 0.5, which gives every point the map depth 0.5.
    toMap.m[0] = toMap.m[5] = 0.05f;
    toMap.m[10] = 0.0f;
    toMap.m[12] = toMap.m[13] = 0.5f;
    toMap.m[14] = 0.5f;
    const matrix matrices[] = {toMap};
    // Fills a map with one stored depth: 1 lies behind the constant 0.5 and leaves the light open,
    // 0 lies in front and blocks it. The returned parameters point at the map and the matrix
    // array, so both must outlive them. EXPECT is used since ASSERT cannot return from a lambda
    // with a result.
    const auto withMap = [&](float stored, rux::Texture& map) {
        std::vector<float> texels(16 * 16, stored);
        EXPECT_TRUE(passtest::makeTexture(map, 16, 16, rux::PIXEL_FORMAT_R_FLOAT32, texels.data(), false));
        FogRender::Params p;
        p.depth = &mDepth;
        p.shadowMap = &map;
        p.shadowMatrices = Slice<const matrix>(matrices);
        p.shadowProjections = Slice<const matrix>(matrices);
        return p;
    };
    rux::Texture open, blocked;
    const FogRender::Params lit = withMap(1.0f, open), shadowed = withMap(0.0f, blocked);
    FogRender::Params none;
    none.depth = &mDepth;

    // One sky-only image is the baseline for all the cases, so the sky pass has to give the same
    // result under each renderer setting.
    const std::vector<float> skyOnly = draw(*fog, {}, none);
    struct Case {
        const char* name;
        int32_t renderer;
        const FogRender::Params* params;
        bool addsLight;
    };
    const Case cases[] = {
        {"raster, open map", 0, &lit, true},
        {"raster, blocked map", 0, &shadowed, false},
        {"hybrid ignores the map", 1, &shadowed, true},
        {"path tracer ignores the map", 2, &shadowed, true},
    };
    for (const Case& c : cases) {
        mOptions.renderer = c.renderer;
        clearColor();
        const std::vector<float> out = draw(*fog, {&sun}, *c.params);
        double added = 0.0;
        for (size_t i = 0; i < out.size(); i += 4)
            added += out[i] - skyOnly[i];
        // A blocked light must add nothing beyond rounding, while an open one must clear a
        // threshold a thousand times larger.
        if (c.addsLight)
            EXPECT_GT(added, 1e-3) << c.name;
        else
            EXPECT_NEAR(0.0, added, 1e-6) << c.name;
    }
}

}  // namespace
}  // namespace qorv
