// The two full-frame helpers the ray-traced renderers share, run on the device: the
// guide clear before primary shading and the pixel-for-pixel blit.
#include "render/PassTestSupport.h"
#include "render/pt/FrameBackingRT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using namespace rux::literals;

using FrameBackingRTShadersTest = passtest::PassGpuTest;

// One layer of the feature texture, read back as bytes (BGRA order as stored).
std::vector<uint8_t> featureLayer(FrameBackingRT& b, uint16_t layer)
{
    rux::OutputDesc d;
    d.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &b.featureTexture;
    d.attachments[rux::RENDER_OUTPUT_COLOR0].slice = layer;
    rux::Output o;
    EXPECT_TRUE(o.create(d));
    return passtest::readBack<uint8_t>(o, b.featureTexture.getDesc().width, b.featureTexture.getDesc().height, 4);
}

void clearFeatures(FrameBackingRT& b, const rux::Texture& background)
{
    SmartReference<ShaderResource> s =
        ShaderResource::create("data/shader/scene/raytracing/featuresClear.comp", ShaderResourceDesc());
    ASSERT_TRUE(s && s->finalize());
    rux::Render::setOutput(&b.featuresOutput);
    rux::Render::setShader(&s->getShader());
    rux::Render::setParamTex("tBackground"_sp, &background);
    const uint32_t w = b.featureTexture.getDesc().width, h = b.featureTexture.getDesc().height;
    rux::Render::dispatch((w + 7) / 8, (h + 7) / 8, 1);
    rux::Render::setOutput(nullptr);
}

// Every guide pixel takes the background behind it as albedo (a small background is
// stretched, never repeated or read out of range) and the zero normal, both marked "no
// surface"; a non-finite background becomes black instead of poisoning the filter.
TEST_F(FrameBackingRTShadersTest, FeatureClearTakesTheBackgroundAndTheZeroNormal)
{
    FrameBackingRT b;
    FrameBackingRT::Options o;
    o.prepass = o.prepassDepth = o.features = true;
    ASSERT_TRUE(b.resize(20, 12, o));  // not a multiple of the 8 x 8 groups

    // A 2 x 1 background: left half red-ish, right half a NaN.
    const float nan = std::nanf("");
    const float pixels[8] = {1.0f, 0.5f, 0.25f, 1.0f, nan, 0.5f, 0.5f, 1.0f};
    rux::Texture background;
    ASSERT_TRUE(passtest::makeTexture(background, 2, 1, rux::PIXEL_FORMAT_RGBA_FLOAT32, pixels, false));
    clearFeatures(b, background);

    const std::vector<uint8_t> albedo = featureLayer(b, 0);
    const std::vector<uint8_t> normal = featureLayer(b, 1);
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 20; ++x) {
            const uint8_t* a = &albedo[(y * 20 + x) * 4];
            const uint8_t* n = &normal[(y * 20 + x) * 4];
            // Stored B, G, R, A.
            const int expected[4] = {x < 10 ? 64 : 0, x < 10 ? 128 : 0, x < 10 ? 255 : 0, 0};
            for (int c = 0; c < 4; ++c) {
                ASSERT_NEAR(a[c], expected[c], 1) << "albedo " << x << "," << y << " channel " << c;
                ASSERT_NEAR(n[c], c < 3 ? 128 : 0, 1) << "normal " << x << "," << y << " channel " << c;
            }
        }
}

// The blit copies each pixel exactly (no filtering, whatever the orientation), and a
// target larger than the source gets transparent black outside it.
TEST_F(FrameBackingRTShadersTest, BlitCopiesPixelForPixel)
{
    constexpr uint32_t kW = 5, kH = 3;
    std::vector<float> source(kW * kH * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(i) * 0.25f - 3.0f;  // negative and above 1: a float copy, unclamped
    rux::Texture src, dst;
    ASSERT_TRUE(passtest::makeTexture(src, kW, kH, rux::PIXEL_FORMAT_RGBA_FLOAT32, source.data(), false));
    ASSERT_TRUE(passtest::makeTexture(dst, kW + 2, kH + 1, rux::PIXEL_FORMAT_RGBA_FLOAT32, nullptr));
    rux::Output out;
    ASSERT_TRUE(out.create(&dst, nullptr));

    SmartReference<ShaderResource> s = ShaderResource::create("data/shader/scene/fullscreenAuto.vert",
                                                              "data/shader/scene/fullscreenBlit.frag",
                                                              ShaderResourceDesc());
    ASSERT_TRUE(s && s->finalize());
    rux::Render::setOutput(&out);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(0x2, 9.0f, 9.0f, 9.0f, 9.0f);
    rux::Render::setShader(&s->getShader());
    rux::Render::setParamTex("tSource"_sp, &src);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(3);
    rux::Render::setOutput(nullptr);

    const std::vector<float> got = passtest::readBack<float>(out, kW + 2, kH + 1, 4);
    for (uint32_t k = 0; k < kH + 1; ++k)
        for (uint32_t x = 0; x < kW + 2; ++x) {
            const uint32_t row = kH - k;  // texture row of read-back row k
            for (uint32_t c = 0; c < 4; ++c) {
                const float want = x < kW && row < kH ? source[(row * kW + x) * 4 + c] : 0.0f;
                ASSERT_EQ(got[(k * (kW + 2) + x) * 4 + c], want) << x << "," << row << " channel " << c;
            }
        }
}

}  // namespace
}  // namespace qorv
