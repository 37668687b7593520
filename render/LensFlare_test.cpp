/*
 * Checks the lens-flare pass in two stages. The first test needs no GPU: it calls the static
 * helpers for light direction, intensity and the will-render decision and compares them with
 * hand-computed numbers. The GPU test then draws into a small float frame, reads it back and
 * compares pixels with a copy taken before any flare was drawn. That frame is never reset between
 * renders, so the draws expected to change nothing have to come before the one that adds light.
 */
#include "render/LensFlare.h"

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/PassTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"
#include "render/Aperture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kFlareSize = 128;

// Elements 12 to 14 of the transform are the translation, so this places the light without turning
// it; the other fields keep the defaults of Light.
Light flaringLight(uint32_t type, float x, float y, float z)
{
    Light l;
    l.type = type;
    l.flare = true;
    l.transform[12] = x;
    l.transform[13] = y;
    l.transform[14] = z;
    return l;
}

TEST(LensFlareSetup, DirectionIntensityAndWillRender)
{
    SceneRenderOptions o;
    o.view.width = 200;
    o.view.height = 100;
    // A zero frame scale collapses the frame to its centre, so any position must give the
    // straight-ahead direction (0, 0, -1).
    o.frameScale[0] = o.frameScale[1] = 0.0f;
    for (const float p : {-1.0f, 0.0f, 0.3f, 1.0f}) {
        const float pos[2] = {p, -p};
        float d[3];
        LensFlareRender::lightDirection(o, pos, d);
        EXPECT_FLOAT_EQ(0.0f, d[0]);
        EXPECT_FLOAT_EQ(0.0f, d[1]);
        EXPECT_FLOAT_EQ(-1.0f, d[2]);
    }
    o.frameScale[0] = o.frameScale[1] = 1.0f;
    const float corner[2] = {1.0f, 1.0f};
    float d[3];
    LensFlareRender::lightDirection(o, corner, d);
    // Half of a 45 degree field of view, so t is about 0.4142. The corner's slopes are then about
    // 0.0290 across and 0.0145 up, the first doubled by the 200 x 100 aspect.
    const float t = std::tan(22.5f * 3.14159265f / 180.0f);
    EXPECT_NEAR(2.0f * 0.035f * t, d[0] / -d[2], 1e-6f);  // aspect 2
    EXPECT_NEAR(0.035f * t, d[1] / -d[2], 1e-6f);
    EXPECT_NEAR(1.0f, d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1e-6f);

    struct Case {
        uint32_t type;
        float distance;  // from the camera at the origin, in scene units
        int32_t units;
        float expected;
    };
    // Strength 1, flare strength 1, brightness 2: I = 10 x ...
    const Case cases[] = {
        {Light::Directional, 5.0f, 2, 10.0f * 2.0f * 0.35f},
        {Light::Omni, 2.0f, 2, 10.0f * 2.0f / 4.0f},
        {Light::Spot, 200.0f, 1, 10.0f * 2.0f / 4.0f},  // 200 cm are 2 m
        {Light::Omni, 0.0f, 2, 0.0f},                    // at the camera
        {7u, 3.0f, 2, 10.0f},
    };
    const float camera[3] = {0, 0, 0};
    for (const Case& c : cases) {
        SceneRenderOptions u;
        u.units = c.units;
        Light l = flaringLight(c.type, 0.0f, 0.0f, -c.distance);
        EXPECT_NEAR(c.expected, LensFlareRender::intensity(u, l, camera), 1e-4f) << c.type << " " << c.distance;
    }

    Light off = flaringLight(Light::Omni, 0, 0, -5);
    off.flare = false;
    // One flaring light is enough for a yes, even after one that is switched off; an empty list
    // gives no.
    const Light* none[] = {&off};
    EXPECT_FALSE(LensFlareRender::willRender(none));
    EXPECT_FALSE(LensFlareRender::willRender({}));
    Light on = flaringLight(Light::Omni, 0, 0, -5);
    const Light* some[] = {&off, &on};
    EXPECT_TRUE(LensFlareRender::willRender(some));
}

class LensFlareGpu : public rux::test::GpuTest {
protected:
    // Runs once after the last test of the suite, so the cached shaders and textures are shared by
    // its tests and dropped together here.
    static void TearDownTestSuite()
    {
        Aperture::releaseDefaultTexture();
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        Resource::clearCache(TextureResource::kType);
    }
};

// The output is declared after the textures it is created from, so it is destroyed before them.
struct FlareFrame {
    rux::Texture color, depth;
    rux::Output output;

    bool make()
    {
        std::vector<float> rgba(kFlareSize * kFlareSize * 4), z(kFlareSize * kFlareSize, 0.0f);
        for (uint32_t i = 0; i < kFlareSize * kFlareSize; ++i) {
            // Red ramps from 0 to about 0.099 across each row while the other channels stay
            // constant, which makes a shifted or mirrored image show up in the comparison.
            rgba[i * 4] = 0.1f * (float)(i % kFlareSize) / kFlareSize;
            rgba[i * 4 + 1] = 0.2f;
            rgba[i * 4 + 2] = 0.05f;
            rgba[i * 4 + 3] = 1.0f;
        }
        rux::TextureDesc c;
        c.width = c.height = kFlareSize;
        c.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        c.renderTarget = true;
        c.global = false;
        rux::TextureDesc d = c;
        d.format = rux::PIXEL_FORMAT_R_FLOAT32;
        d.renderTarget = false;
        // The chain stops at the first failure, so the output is only created once both textures
        // exist.
        return color.create(c, rgba.data()) && depth.create(d, z.data()) && output.create(&color, nullptr);
    }

    std::vector<float> read() { return passtest::readBack<float>(output, kFlareSize, kFlareSize, 4); }
};


TEST_F(LensFlareGpu, LightsBehindOrSwitchedOffChangeNothing)
{
    FlareFrame frame;
    ASSERT_TRUE(frame.make());
    const std::vector<float> before = frame.read();
    SceneRenderOptions o;
    o.view.width = o.view.height = kFlareSize;
    SmartReference<LensFlareRender> flare = new LensFlareRender();

    // The camera looks down negative z, so z = 10 lies behind it. The huge brightness means only
    // the position can keep this light out; for the next one only the zero flare strength can.
    Light behind = flaringLight(Light::Omni, 0.2f, 0.1f, 10.0f);
    behind.brightness = 1e6f;
    Light zero = flaringLight(Light::Omni, 0.2f, 0.1f, -10.0f);
    zero.flareStrength = 0.0f;
    zero.brightness = 1e6f;
    const Light* lights[] = {&behind, &zero};
    flare->render(lights, o, &frame.output, &frame.depth);
    EXPECT_EQ(0u, flare->getLastLights());
    const std::vector<float> after = frame.read();
    passtest::writeJudgedImage(after, kFlareSize, kFlareSize, "flare_behind_out");
    // A bitwise comparison: even a rounding difference in one channel of one pixel would fail it.
    EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size() * sizeof(float)));

    // The same light in front of the camera draws its ghosts.
    Light front = flaringLight(Light::Omni, 0.2f, 0.1f, -10.0f);
    front.brightness = 1e6f;
    const Light* visible[] = {&front};
    o.componentViewMode = 3;
    flare->render(visible, o, &frame.output, &frame.depth);
    EXPECT_EQ(0u, flare->getLastLights());  // component views show no flares
    o.componentViewMode = 0;
    flare->render(visible, o, &frame.output, &frame.depth);
    EXPECT_EQ(1u, flare->getLastLights());
    // The same number as LensSystem::kImportantGhostCount, for the single light drawn.
    EXPECT_EQ(30u, flare->getLastGhosts());
    const std::vector<float> lit = frame.read();
    passtest::writeJudgedImage(lit, kFlareSize, kFlareSize, "flare_front_out");
    int brighter = 0;
    // Steps over whole RGBA pixels, so i is red and i + 1 is green. Green started at a flat 0.2
    // and counts as brighter only above 0.201, beyond rounding noise.
    for (size_t i = 0; i < lit.size(); i += 4) {
        EXPECT_GE(lit[i] + 1e-6f, before[i]);  // ghosts only add light
        brighter += lit[i + 1] > before[i + 1] + 1e-3f;
    }
    EXPECT_GT(brighter, 0);
}

}  // namespace
}  // namespace qorv
