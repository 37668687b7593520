#include "render/DepthOfField.h"

#include "core/FileSystem.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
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

constexpr uint32_t kDofSize = 128;

class DepthOfFieldGpu : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite()
    {
        Aperture::releaseDefaultTexture();
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        Resource::clearCache(TextureResource::kType);
    }
};


// The frame: colour (a render target the pass composes into) and linear depth.
struct Frame {
    rux::Texture color, depth;
    rux::Output output;

    bool make(const std::vector<float>& rgba, const std::vector<float>& z)
    {
        rux::TextureDesc c;
        c.width = c.height = kDofSize;
        c.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        c.renderTarget = true;
        c.global = false;
        c.sampler.wrap[0] = c.sampler.wrap[1] = c.sampler.wrap[2] = 0;
        rux::TextureDesc d = c;
        d.format = rux::PIXEL_FORMAT_R_FLOAT32;
        d.renderTarget = false;
        d.sampler.minifyFilter = d.sampler.magnifyFilter = 0;
        return color.create(c, rgba.data()) && depth.create(d, z.data()) && output.create(&color, nullptr);
    }

    std::vector<float> read() { return passtest::readBack<float>(output, kDofSize, kDofSize, 4); }
};

// Strong blur: focus at 1 m, f/0.5, so a pixel at 1000 m spreads over about 9 pixels.
SceneRenderOptions blurOptions()
{
    SceneRenderOptions o;
    o.view.width = o.view.height = kDofSize;
    o.dofMode = 1;
    o.dofFocusDistance = 1.0f;
    o.dofStop = 0.5f;
    return o;
}

// The names of the outermost profile groups pushed while it listens.
struct GroupLog : rux::Render::ProfileListener {
    std::vector<std::string> names;
    rux::Render::ProfileListener* previous = rux::Render::setProfileListener(this);
    ~GroupLog() override { rux::Render::setProfileListener(previous); }
    void onPushProfileGroup(const char* name, int) override { names.push_back(name); }
    void onPopProfileGroup(const char*, int) override {}
};

float luminanceSum(const std::vector<float>& rgba)
{
    double s = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        s += rgba[i] + rgba[i + 1] + rgba[i + 2];
    return (float)s;
}

TEST_F(DepthOfFieldGpu, KeepsTheFocusPlaneAndBlursTheBackground)
{
    // Left half on the focus plane, right half far away; both a one-pixel checker.
    std::vector<float> rgba(kDofSize * kDofSize * 4), z(kDofSize * kDofSize);
    for (uint32_t y = 0; y < kDofSize; ++y)
        for (uint32_t x = 0; x < kDofSize; ++x) {
            const float v = ((x + y) & 1) ? 1.0f : 0.0f;
            float* p = &rgba[(y * kDofSize + x) * 4];
            p[0] = v;
            p[1] = 0.5f * v;
            p[2] = 0.25f;
            p[3] = 1.0f;
            z[y * kDofSize + x] = x < kDofSize / 2 ? 1.0f : 1000.0f;
        }
    passtest::writeJudgedImage(rgba, kDofSize, kDofSize, "dof_focus_in");
    Frame frame;
    ASSERT_TRUE(frame.make(rgba, z));
    // Compared with the target as read back, which is how the uploaded rows come out.
    const std::vector<float> in = frame.read();
    SmartReference<DepthOfFieldRender> dof = new DepthOfFieldRender();
    EXPECT_TRUE(dof->usesFallback());  // no geometry stage here
    DepthOfFieldRender::Params params;
    params.color = &frame.color;
    params.depth = &frame.depth;
    params.output = &frame.output;
    {
        GroupLog log;
        dof->render(nullptr, blurOptions(), params);
        EXPECT_EQ(std::vector<std::string>{"DOF"}, log.names);
    }
    EXPECT_EQ(6u * 64u * 64u, dof->getLastScatterVertices());
    EXPECT_EQ(64u, dof->getPrepassTexture().getDesc().width);
    EXPECT_EQ(rux::PIXEL_FORMAT_RGBA_FLOAT16, dof->getFarTexture().getDesc().format);
    const std::vector<float> out = frame.read();
    passtest::writeJudgedImage(out, kDofSize, kDofSize, "dof_focus_out");

    // Every pixel on the focus plane keeps its value, up to the boundary.
    int changed = 0;
    for (uint32_t y = 0; y < kDofSize; ++y)
        for (uint32_t x = 0; x < kDofSize / 2; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::fabs(out[(y * kDofSize + x) * 4 + c] - in[(y * kDofSize + x) * 4 + c]) > 1e-5f && ++changed < 4)
                    ADD_FAILURE() << x << "," << y << " channel " << c << ": " << out[(y * kDofSize + x) * 4 + c]
                                  << " instead of " << in[(y * kDofSize + x) * 4 + c];
    EXPECT_EQ(0, changed);

    // Away from the edges the far checker becomes (nearly) flat at its mean, 0.5.
    double sum = 0, sq = 0;
    int n = 0;
    for (uint32_t y = 16; y < kDofSize - 16; ++y)
        for (uint32_t x = kDofSize / 2 + 16; x < kDofSize - 16; ++x) {
            const float v = out[(y * kDofSize + x) * 4];
            sum += v;
            sq += v * v;
            ++n;
        }
    const double mean = sum / n, var = sq / n - mean * mean;
    EXPECT_NEAR(0.5, mean, 0.03);
    EXPECT_LT(var, 0.01);  // the input's variance is 0.25
}

TEST_F(DepthOfFieldGpu, BlurKeepsTheEnergyOfAHighlight)
{
    std::vector<float> rgba(kDofSize * kDofSize * 4, 0.0f), z(kDofSize * kDofSize, 1000.0f);
    for (uint32_t y = 0; y < kDofSize; ++y)
        for (uint32_t x = 0; x < kDofSize; ++x)
            rgba[(y * kDofSize + x) * 4 + 3] = 1.0f;
    for (uint32_t y = 62; y < 66; ++y)
        for (uint32_t x = 62; x < 66; ++x)
            rgba[(y * kDofSize + x) * 4] = rgba[(y * kDofSize + x) * 4 + 1] = rgba[(y * kDofSize + x) * 4 + 2] = 4.0f;
    passtest::writeJudgedImage(rgba, kDofSize, kDofSize, "dof_energy_in");
    Frame frame;
    ASSERT_TRUE(frame.make(rgba, z));
    SmartReference<DepthOfFieldRender> dof = new DepthOfFieldRender();
    DepthOfFieldRender::Params params;
    params.color = &frame.color;
    params.depth = &frame.depth;
    params.output = &frame.output;
    dof->render(nullptr, blurOptions(), params);
    const std::vector<float> out = frame.read();
    passtest::writeJudgedImage(out, kDofSize, kDofSize, "dof_energy_out");

    const float before = luminanceSum(rgba), after = luminanceSum(out);
    EXPECT_NEAR(before, after, 0.05f * before);
    float peak = 0;
    int lit = 0;
    for (size_t i = 0; i < out.size(); i += 4) {
        peak = std::max(peak, out[i]);
        lit += out[i] > 0.01f;
    }
    EXPECT_LT(peak, 2.0f);  // spread out...
    EXPECT_GT(lit, 4 * 16);  // ...over several times the highlight's 16 pixels
    // Symmetric about the highlight's centre (64, 64): left and right halves alike.
    double left = 0, right = 0;
    for (uint32_t y = 0; y < kDofSize; ++y)
        for (uint32_t x = 0; x < kDofSize; ++x)
            (x < 64 ? left : right) += out[(y * kDofSize + x) * 4];
    EXPECT_NEAR(left, right, 0.1 * (left + right));

    // The same size again reuses the half-resolution textures; off draws nothing.
    dof->render(nullptr, blurOptions(), params);
    EXPECT_EQ(1u, dof->getTextureBuilds());
    SceneRenderOptions off = blurOptions();
    off.dofMode = 2;
    off.renderer = 2;
    dof->render(nullptr, off, params);
    EXPECT_EQ(0u, dof->getLastScatterVertices());
}

TEST_F(DepthOfFieldGpu, ForegroundBlursOverTheFocusPlane)
{
    // A bright square in front of the focus plane over a black, in-focus background.
    std::vector<float> rgba(kDofSize * kDofSize * 4, 0.0f), z(kDofSize * kDofSize, 1.0f);
    for (uint32_t i = 0; i < kDofSize * kDofSize; ++i)
        rgba[i * 4 + 3] = 1.0f;
    for (uint32_t y = 60; y < 68; ++y)
        for (uint32_t x = 60; x < 68; ++x) {
            rgba[(y * kDofSize + x) * 4] = 1.0f;
            z[y * kDofSize + x] = 0.5f;
        }
    Frame frame;
    ASSERT_TRUE(frame.make(rgba, z));
    SmartReference<DepthOfFieldRender> dof = new DepthOfFieldRender();
    DepthOfFieldRender::Params params;
    params.color = &frame.color;
    params.depth = &frame.depth;
    params.output = &frame.output;
    dof->render(nullptr, blurOptions(), params);
    const std::vector<float> out = frame.read();
    passtest::writeJudgedImage(out, kDofSize, kDofSize, "dof_near_out");

    // What lies behind the square is unknown to a post pass, so its own pixels keep part
    // of the sharp square: the total may grow, but never shrink.
    EXPECT_GE(luminanceSum(out), 0.95f * luminanceSum(rgba));
    // Light reaches in-focus pixels around the square (the square is symmetric, so the
    // row order of the read-back does not matter)...
    for (const uint32_t x : {57u, 70u})
        EXPECT_GT(out[(64 * kDofSize + x) * 4], 0.02f) << x;
    // ...but not far away, where the background stays exactly black.
    for (const uint32_t x : {0u, 30u, 100u, 127u})
        EXPECT_EQ(0.0f, out[(64 * kDofSize + x) * 4]) << x;
}

TEST_F(DepthOfFieldGpu, AlphaModeWritesOnlyTheAlphaChannels)
{
    // Colour with a varying alpha, all of it far away (blurred).
    std::vector<float> rgba(kDofSize * kDofSize * 4), z(kDofSize * kDofSize, 1000.0f);
    for (uint32_t y = 0; y < kDofSize; ++y)
        for (uint32_t x = 0; x < kDofSize; ++x) {
            float* p = &rgba[(y * kDofSize + x) * 4];
            p[0] = 0.25f;
            p[1] = (float)x / kDofSize;
            p[2] = (float)y / kDofSize;
            p[3] = x < kDofSize / 2 ? 1.0f : 0.0f;
        }
    Frame frame;
    ASSERT_TRUE(frame.make(rgba, z));
    const std::vector<float> in = frame.read();
    // The alpha target starts with known values in every channel.
    rux::TextureDesc ad;
    ad.width = ad.height = kDofSize;
    ad.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    ad.renderTarget = true;
    ad.global = false;
    rux::Texture alphaTexture;
    rux::Output alphaOutput;
    ASSERT_TRUE(alphaTexture.create(ad) && alphaOutput.create(&alphaTexture, nullptr));
    rux::Render::setOutput(&alphaOutput);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.5f, 0.75f, 0.125f, 0.25f);
    rux::Render::setOutput(nullptr);

    SmartReference<DepthOfFieldRender> dof = new DepthOfFieldRender();
    DepthOfFieldRender::Params params;
    params.color = &frame.color;
    params.depth = &frame.depth;
    params.output = &frame.output;
    params.alphaTexture = &alphaTexture;
    params.alphaOutput = &alphaOutput;
    {
        GroupLog log;
        dof->render(nullptr, blurOptions(), params);
        EXPECT_EQ(std::vector<std::string>{"DOF (Alpha)"}, log.names);
    }
    const std::vector<float> out = frame.read();
    std::vector<float> alpha(kDofSize * kDofSize * 4);
    rux::Render::setOutput(&alphaOutput);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(alpha.data(), rux::Rect{0, 0, kDofSize, kDofSize}, 0));
    rux::Render::setOutput(nullptr);
    passtest::writeJudgedImage(out, kDofSize, kDofSize, "dof_alpha_out");

    int rgbChanged = 0, alphaKept = 0, copyWrong = 0, othersChanged = 0, alphaBlurred = 0;
    for (uint32_t i = 0; i < kDofSize * kDofSize; ++i) {
        for (int c = 0; c < 3; ++c)
            rgbChanged += out[i * 4 + c] != in[i * 4 + c];
        copyWrong += std::fabs(alpha[i * 4] - in[i * 4 + 3]) > 1e-6f;
        othersChanged += alpha[i * 4 + 1] != 0.75f || alpha[i * 4 + 2] != 0.125f || alpha[i * 4 + 3] != 0.25f;
        alphaKept += out[i * 4 + 3] == in[i * 4 + 3];
        alphaBlurred += out[i * 4 + 3] > 0.05f && out[i * 4 + 3] < 0.95f;
    }
    EXPECT_EQ(0, rgbChanged);
    EXPECT_EQ(0, copyWrong);     // the alpha target's red holds the colour's alpha
    EXPECT_EQ(0, othersChanged);  // and nothing else of it is written
    EXPECT_GT(alphaBlurred, 0);  // the alpha edge is blurred
    EXPECT_GT(alphaKept, 0);     // far from the edge the alpha stays
}

TEST_F(DepthOfFieldGpu, ApertureShapesLoadAndFallBack)
{
    ASSERT_TRUE(FileSystem::fileExists(Aperture::DefaultPath)) << "the build generates it";
    Aperture a;
    ASSERT_NE(nullptr, a.getTexture());
    EXPECT_EQ(rux::PIXEL_FORMAT_BGRA8, a.getTexture()->getTexture().getDesc().format);
    a.rotation = 30.0f;
    struct Case {
        const char* path;
        bool fixLegacy;
        const char* loaded;
    };
    const Case cases[] = {
        {"", false, Aperture::DefaultPath},
        {"data/texture/aperture/Circle.qimg", false, Aperture::DefaultPath},
        {"data/texture/aperture/Circle.dds", true, "data/texture/aperture/Circle.qimg"},
        {"data/texture/aperture/Gone.dds", true, Aperture::DefaultPath},
        {"no/such/shape.png", false, Aperture::DefaultPath},
        {"no/such/shape.png", true, Aperture::DefaultPath},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(c.loaded), a.loadFromFile(c.path, c.fixLegacy)) << c.path;
        EXPECT_TRUE(a.isDefault()) << c.path;
        EXPECT_FLOAT_EQ(30.0f, a.rotation);
    }
}

}  // namespace
}  // namespace qorv
