/*
 * Checks the post chain in two layers: plain tests of the shader key, pass parameters, bloom
 * layout and random generators, then device tests that draw a small picture and compare pixels.
 * The device tests share one path: rampInput builds the source values, makeInput uploads them,
 * present draws into a Target, and readTarget returns the bytes. Read-backs arrive bottom row
 * first, so a pixel comparison has to map its index through inputAtReadBack before looking up the
 * input. Apart from pixels, the tests read the counters and the Drawn record that PostRender
 * keeps, which tell what the latest present did.
 */
#include "render/post/PostRender.h"

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "render/post/PostEffect.h"
#include "render/PassTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Flattens a key into one string so that a table row can check names and order together.
// Subroutines come first with a leading plus, then the defines; each entry ends in a space, which
// is why the non-empty expected strings end in one too.
std::string describeKey(const PostShaderKey& key)
{
    ShaderResourceDesc desc;
    key.describe(desc);
    std::string out;
    for (const auto& s : desc.subroutines)
        out += "+" + s.name + " ";
    for (const auto& d : desc.defines)
        out += d.name + " ";
    return out;
}

TEST(PostShaderKey, PermutationTable)
{
    // Each row edits fresh default settings, so its expected string shows the effect of that edit
    // alone. An empty string means the edit adds no subroutine and no define.
    const struct {
        const char* name;
        std::function<void(PostEffect&, PostRenderOptions&)> edit;
        const char* expected;
    } cases[] = {
        {"defaults", [](PostEffect&, PostRenderOptions&) {}, ""},
        {"bloom with a black colour", [](PostEffect& e, PostRenderOptions&) { e.bloomColor = {0, 0, 0, 1}; }, ""},
        {"bloom", [](PostEffect& e, PostRenderOptions&) { e.bloomColor.w = 0.5f; }, "BLOOM "},
        {"everything, in order",
         [](PostEffect& e, PostRenderOptions& o) {
             e.filmGrainMode = 2;
             e.toneMap = 3;
             o.dither = true;
             e.sharpen = 1;
             e.bloomColor.w = 1;
             // Moving one handle of one channel is enough to turn CURVES on.
             e.colorCurve.red.handles[1].y = 0.5f;
             e.chromaticAberration.w = 1;
             // A midtones value alone brings in HIGHLIGHTS_SHADOWS; highlights and shadows stay at
             // their defaults here.
             e.midtones = 0.1f;
         },
         "+filmgrainTexture +toneACES +ditherLdsBlueNoise SHARPEN BLOOM CURVES DISTORTION HIGHLIGHTS_SHADOWS "},
        {"tone operators", [](PostEffect& e, PostRenderOptions&) { e.toneMap = 1; }, "+toneReinhard "},
        {"AgX", [](PostEffect& e, PostRenderOptions&) { e.toneMap = 4; }, "+toneAgX "},
        {"unknown tone map is linear", [](PostEffect& e, PostRenderOptions&) { e.toneMap = 9; }, ""},
        {"barrel alone distorts", [](PostEffect& e, PostRenderOptions&) { e.barrel = -0.5f; }, "DISTORTION "},
        {"clarity has no define", [](PostEffect& e, PostRenderOptions&) { e.clarity = 0.5f; }, ""},
    };
    for (const auto& c : cases) {
        PostEffect e;
        PostRenderOptions o;
        c.edit(e, o);
        EXPECT_EQ(describeKey(PostShaderKey::from(o, e)), c.expected) << c.name;
    }
    // Only crossing zero changes the sharpen part of the key.
    PostEffect a, b;
    a.sharpen = 0.3f;
    b.sharpen = 0.9f;
    EXPECT_TRUE(PostShaderKey::from({}, a) == PostShaderKey::from({}, b));
    // 0.3 and 0.9 reduce to the same flag, while 0 clears it, so the keys now differ and the
    // shader would be rebuilt.
    b.sharpen = 0;
    EXPECT_FALSE(PostShaderKey::from({}, a) == PostShaderKey::from({}, b));
}

TEST(PostParams, ScaleBiasVignetteAndDistortion)
{
    // The fourth component multiplies the three colour components: blue has E = 1 x 2 = 2 and C =
    // 2 x 1.5 = 3, so its scale is 2 x 3 = 6. Green has E = 0.5 x 2 = 1 and keeps C = 1.5.
    PostEffect e;
    e.brightness = {1, 0.5f, 1, 2};
    e.contrast = {1, 1, 2, 1.5f};
    e.bias = {1, 1, 1, 0.5f};
    e.saturation = {1, 1, 0.5f, 2};
    e.chromaticAberration = {-1, 0, 1, 0.5f};
    e.barrel = -1;
    e.vignette = {0.5f, 0, 1, 0.25f};
    const PostParams p = PostParams::from(e, 200, 100, 0.5f, 1);
    // E (C colour + P (1 - C)): red E 2, C 1.5, P 0.5.
    EXPECT_FLOAT_EQ(p.scale[0], 3);
    EXPECT_FLOAT_EQ(p.bias[0], -0.5f);
    EXPECT_FLOAT_EQ(p.scale[1], 1.5f);   // E 1
    EXPECT_FLOAT_EQ(p.scale[2], 6);      // C 3
    EXPECT_FLOAT_EQ(p.bias[2], -2);      // 2 x 0.5 x (1 - 3)
    EXPECT_FLOAT_EQ(p.saturation[2], 1);
    // The red offset times the strength is -1 x 0.5 = -0.5, and the expected amount is a fiftieth
    // of that.
    EXPECT_FLOAT_EQ(p.distortionAmount[0], -0.01f);
    EXPECT_FLOAT_EQ(p.distortionAmount[3], -0.75f);
    // Barrel is not symmetric around zero: -1 gives -0.75 but +1 gives 0.2. The parameters in p
    // were computed before this edit, so the checks below still describe the cropped case.
    e.barrel = 1;
    EXPECT_FLOAT_EQ(PostParams::from(e, 200, 100, 1, 1).distortionAmount[3], 0.2f);
    // Cropped to 100 x 100: a square vignette.
    EXPECT_FLOAT_EQ(p.vignetteAspect[0], 1);
    EXPECT_FLOAT_EQ(p.vignetteAspect[1], 1);
    EXPECT_FLOAT_EQ(p.vignetteAspect[2], 0.5f);
    EXPECT_FLOAT_EQ(p.vignette[0], 0.25f);
    EXPECT_FLOAT_EQ(p.vignette[2], 0);
    // The sharpen offsets are one texel of the whole input, 1/200 by 1/100. The crop of 0.5 that
    // makes the vignette square does not enter here.
    EXPECT_FLOAT_EQ(p.sharpenKernel[0], 1.0f / 200);
    EXPECT_FLOAT_EQ(p.sharpenKernel[3], 1.0f / 100);
}

// Bloom needs both a strength in w and a colour that is not black. The first two calls each lack
// one of them; a single channel of 0.1 is then enough.
TEST(PostBloom, Passes)
{
    PostEffect e;
    BloomPass passes[2];
    EXPECT_FALSE(bloomPasses(e, 1920, 1080, passes));
    e.bloomColor = {0, 0, 0, 1};
    EXPECT_FALSE(bloomPasses(e, 1920, 1080, passes));
    e.bloomColor = {0, 0.1f, 0, 1};
    ASSERT_TRUE(bloomPasses(e, 1920, 1080, passes));
    // The horizontal step is scaled by height over width so that the blur is equally wide on
    // screen in both directions. Here it is 0.0703125 of the width, or 135 of 1920 pixels, which
    // matches the sample count.
    EXPECT_FLOAT_EQ(passes[0].step[0], 1080.0f / 1920 * 0.125f);
    EXPECT_EQ(passes[0].samples, 135);
    EXPECT_FLOAT_EQ(passes[1].step[1], 0.125f);
    // 0.125 of the 256 texels of a bloom target gives 32 samples.
    EXPECT_EQ(passes[1].samples, 32);
    // Scale and bias map a sample index to -0.5..0.5: index 0 gives -0.5 and index 31 gives 31/31
    // - 0.5 = 0.5.
    EXPECT_FLOAT_EQ(passes[1].scaleBias[0], 1.0f / 31);
    EXPECT_FLOAT_EQ(passes[1].scaleBias[1], -0.5f);
    // With no size the steps collapse to 0, but the sample count stays at 4, so a scale of 1 /
    // (samples - 1) remains finite.
    e.bloomSize = 0;
    ASSERT_TRUE(bloomPasses(e, 1920, 1080, passes));
    for (const BloomPass& p : passes) {
        EXPECT_EQ(p.samples, 4);
        EXPECT_EQ(p.step[0], 0);
        EXPECT_EQ(p.step[1], 0);
    }
}

TEST(PostRandom, Generators)
{
    postrandom::MinStd a(1);
    EXPECT_EQ(a.next(), 48271u);
    // 48271 x 48271 = 2330089441, and taking off the modulus 2147483647 once leaves 182605794.
    EXPECT_EQ(a.next(), 182605794u);
    // Seeds that reduce to 0 behave as 1.
    postrandom::MinStd zero(0), modulus(2147483647u);
    // A multiplicative generator can never leave state 0, so such seeds need a replacement.
    // 2147483647 is the modulus itself and therefore reduces to 0 as well.
    EXPECT_EQ(zero.next(), 48271u);
    EXPECT_EQ(modulus.next(), 48271u);
    // The ranges mix powers of two with 3 and 100, where masking the low bits alone would give
    // values past the end. For range 1 the only valid result is 0.
    for (uint32_t r : {1u, 2u, 3u, 100u, 128u}) {
        postrandom::MinStd g(12345);
        for (int i = 0; i < 200; ++i)
            EXPECT_LT(g.uniform(r), r);
    }

    // Both generators start from the same seed; one is stepped by hand to show that value64
    // consumes exactly four steps and puts the first in the top 16 bits.
    postrandom::Lcg lcg(7), manual(7);
    uint64_t expected = 0;
    for (int i = 0; i < 4; ++i)
        expected = (expected << 16) | (manual.step() >> 16);
    EXPECT_EQ(lcg.value64(), expected);
    EXPECT_EQ(postrandom::Lcg(0).step(), 2531011u);
    EXPECT_FLOAT_EQ(postrandom::Lcg::unit(0x80000000u), 0.5f);

    int perm[postrandom::kDirtSprites];
    postrandom::dirtPermutation(99, perm);
    // Sorting a copy must give 0..127 exactly, which rules out duplicates and gaps; perm itself
    // stays unsorted for the comparison with the other seed.
    std::vector<int> sorted(perm, perm + postrandom::kDirtSprites);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < postrandom::kDirtSprites; ++i)
        ASSERT_EQ(sorted[i], i);
    int other[postrandom::kDirtSprites];
    postrandom::dirtPermutation(100, other);
    EXPECT_NE(std::memcmp(perm, other, sizeof(perm)), 0);
}

TEST(PostRandom, FramesFollowTheSeedAndTheDensity)
{
    PostEffect e;
    e.filmGrainMode = 1;
    e.filmGrainSeed = 4242;
    e.filmGrainDirtIntensity = 0.8f;
    const postrandom::Frame a = postrandom::computeFrame(e), b = postrandom::computeFrame(e);
    // A byte comparison works because Frame holds only ints and floats, all of them initialised,
    // so unused sprite slots compare equal too.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    // Default density 15: k = 11, so 4 to 26 sprites.
    EXPECT_GE(a.dirtCount, 4);
    // The limits are the density minus and plus k: 15 - 11 = 4 and 15 + 11 = 26.
    EXPECT_LE(a.dirtCount, 26);
    for (int i = 0; i < a.dirtCount; ++i) {
        // The last matrix element lies between half the dirt intensity and the full value, 0.4 to
        // 0.8 for the 0.8 set above.
        EXPECT_GE(a.transforms[i][15], 0.4f);
        EXPECT_LE(a.transforms[i][15], 0.8f);
    }
    // Rotation by quarter turns: the grain matrix's upper 2 x 2 holds only 0 and +-1.
    for (int i : {0, 1, 4, 5})
        EXPECT_NEAR(std::fabs(a.grainTransform[i]), std::round(std::fabs(a.grainTransform[i])), 1e-6f);
    e.filmGrainSeed = 4243;
    const postrandom::Frame c = postrandom::computeFrame(e);
    EXPECT_NE(std::memcmp(a.grainTransform, c.grainTransform, sizeof(a.grainTransform)), 0);

    // Equal limits in a row demand an exact count. Densities below 1, negative or NaN give no
    // sprites, and huge ones stop at kMaxDirt, 87, which still fits the 88 slots of the arrays.
    const struct {
        float density;
        int lo, hi;
    } rows[] = {{0.5f, 0, 0}, {-20, 0, 0}, {NAN, 0, 0}, {1e9f, 87, 87}, {200, 87, 87}, {1, 1, 1}};
    for (const auto& r : rows) {
        e.filmGrainDirtDensity = r.density;
        // The seed is still 4243, so the grain transform can be compared with that of c.
        const postrandom::Frame f = postrandom::computeFrame(e);
        EXPECT_GE(f.dirtCount, r.lo) << r.density;
        EXPECT_LE(f.dirtCount, r.hi) << r.density;
        // The grain placement does not depend on the dirt density.
        EXPECT_EQ(std::memcmp(f.grainTransform, c.grainTransform, sizeof(c.grainTransform)), 0);
    }
    // The density is still 1 from the last row, so the zero count comes from the grain mode alone.
    e.filmGrainMode = 0;
    EXPECT_EQ(postrandom::computeFrame(e).dirtCount, 0);
}

// ---- On the device ----

class PostRenderGpu : public rux::test::GpuTest {
protected:
    // Runs once after the last test of the suite, so what one test loads into the caches can serve
    // the next ones.
    static void TearDownTestSuite()
    {
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        Resource::clearCache(TextureResource::kType);
    }
};

// Side length of the test pictures. The crop test relies on it being divisible by 4, so that the
// strip's edges fall between pixels.
constexpr uint32_t kSize = 128;

// The output is created on the texture's address, so the two stay together. Members are destroyed
// in reverse order: the output goes before the texture it draws into.
struct Target {
    rux::Texture texture;
    rux::Output output;
};

// The output is only created once the texture exists; false means one of the two failed, and
// callers stop the test.
bool makeTarget(Target& t)
{
    rux::TextureDesc desc;
    desc.width = desc.height = kSize;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    return t.texture.create(desc) && t.output.create(&t.texture, nullptr);
}

std::vector<uint8_t> readTarget(Target& t) { return passtest::readBack<uint8_t>(t.output, kSize, kSize, 4); }

// RGBA8 read-backs as judged images.
void writeJudgedRgba8(const std::vector<uint8_t>& rgba, const char* name)
{
    std::vector<float> f(rgba.size());
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = rgba[i] / 255.0f;
    passtest::writeJudgedImage(f, kSize, kSize, name);
}

// Red ramps left to right, green along the rows (row 0 first), blue constant. The input
// stands for a rendered picture, whose row 0 is its top.
std::vector<float> rampInput(float top)
{
    // Values are taken at pixel centres: with top 1, red runs from 0.5/128 to 127.5/128 and never
    // quite reaches 0 or 1.
    std::vector<float> p(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            float* px = &p[(y * kSize + x) * 4];
            px[0] = top * (x + 0.5f) / kSize;
            px[1] = top * (y + 0.5f) / kSize;
            px[2] = 0.25f * top;
            px[3] = 1;
        }
    return p;
}

// Index of the input value that should show at read-back value i: the picture keeps its
// orientation on the way through, and the read-back gives the bottom row first.
size_t inputAtReadBack(size_t i)
{
    // A row holds 128 x 4 = 512 values. Read-back value 0 maps to 127 x 512 = 65024, the start of
    // the last input row, and value 513 maps to 126 x 512 + 1 = 64513. The channel is kept,
    // because only whole rows are swapped.
    const size_t row = size_t(kSize) * 4;
    return (kSize - 1 - i / row) * row + i % row;
}

bool makeInput(rux::Texture& t, const std::vector<float>& pixels)
{
    rux::TextureDesc desc;
    desc.width = desc.height = kSize;
    // Float texels keep the ramp unrounded on the way in, so the rounding to bytes happens in the
    // target.
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.loadStore = true;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 0;
    return t.create(desc, pixels.data());
}

TEST_F(PostRenderGpu, ColorCurveTableIsAnSrgbByteTextureClampedAlongTheCurve)
{
    ColorAdjustmentCurve curve;
    curve.computeLUT(false);
    // This reference keeps the first texture alive through the later computeLUT call. Without it,
    // a new texture could land at the same address and the pointer comparison below would prove
    // nothing.
    SmartReference<TextureResource> first(curve.getLUT());
    ASSERT_TRUE(first);
    const rux::TextureDesc& desc = first->getDesc();
    EXPECT_EQ(desc.width, 256);
    EXPECT_EQ(desc.height, 1);
    EXPECT_EQ(desc.mipLevels, 1);
    EXPECT_EQ(desc.format, rux::PIXEL_FORMAT_BGRA8);
    EXPECT_TRUE(desc.sRGB);
    EXPECT_EQ(desc.sampler.wrap[0], 0);
    EXPECT_EQ(desc.sampler.wrap[1], 1);
    EXPECT_EQ(desc.sampler.wrap[2], 1);
    EXPECT_EQ(desc.sampler.minifyFilter, 1);
    EXPECT_EQ(desc.sampler.maxAnisotropy, 1);

    // The identity table: sRGB(i / 255) * 255.9 truncated, alpha 0.
    SmartReference<Image> image = curve.computeColorCurve(false);
    ASSERT_TRUE(image);
    const uint8_t* px = image->getData();
    for (int c = 0; c < 3; ++c) {
        // sRGB(1 / 255) is about 0.0498; times 255.9 that is about 12.75, cut to 12, where
        // rounding would give 13.
        EXPECT_EQ(px[1 * 4 + c], 12);
        EXPECT_EQ(px[128 * 4 + c], 188);
    }
    EXPECT_EQ(px[128 * 4 + 3], 0);

    // Every call makes a new texture; a sharer keeps the old one alive.
    ColorAdjustmentCurve sharer;
    sharer.shareLUT(curve);
    curve.computeLUT(false);
    EXPECT_NE(curve.getLUT(), first.get());
    EXPECT_EQ(sharer.getLUT(), first.get());

    // The flag selects the other form of the table: float texels without sRGB decoding.
    curve.computeLUT(true);
    ASSERT_TRUE(curve.getLUT());
    EXPECT_FALSE(curve.getLUT()->getDesc().sRGB);
    EXPECT_EQ(curve.getLUT()->getDesc().format, rux::PIXEL_FORMAT_RGBA_FLOAT32);
}

TEST_F(PostRenderGpu, DefaultsPassTheRampThrough)
{
    SmartReference<PostRender> post = new PostRender();
    Target target;
    ASSERT_TRUE(makeTarget(target));
    const std::vector<float> in = rampInput(1.0f);
    passtest::writeJudgedImage(in, kSize, kSize, "post_ramp_in");
    rux::Texture input;
    ASSERT_TRUE(makeInput(input, in));
    PostEffect fx;
    PostRenderOptions options;
    options.input = &input;
    options.output = &target.output;
    options.outputWidth = options.outputHeight = kSize;
    post->present(options, fx, false);
    EXPECT_FALSE(post->getDrawn().bloom);
    EXPECT_FALSE(post->getDrawn().blit);
    EXPECT_FALSE(post->getDrawn().grain);
    const std::vector<uint8_t> out = readTarget(target);
    writeJudgedRgba8(out, "post_ramp_out");
    // Tracks the largest difference over all channels, alpha included. One byte step is allowed
    // for rounding.
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs((int)out[i] - (int)std::lround(in[inputAtReadBack(i)] * 255.0f)));
    EXPECT_LE(worst, 1);

    // A null input draws nothing.
    options.input = nullptr;
    post->present(options, fx, false);
}

TEST_F(PostRenderGpu, AlphaPassesUnlessTheOutputIsOpaque)
{
    SmartReference<PostRender> post = new PostRender();
    std::vector<float> in = rampInput(1.0f);
    // Alpha is every fourth value, starting at index 3. 0.25 x 255 = 63.75, which reads back as 64
    // when it passes through.
    for (size_t i = 3; i < in.size(); i += 4)
        in[i] = 0.25f;
    rux::Texture input;
    ASSERT_TRUE(makeInput(input, in));
    for (bool opaque : {false, true}) {
        // A fresh target per round keeps the first round's pixels from satisfying the second.
        Target target;
        ASSERT_TRUE(makeTarget(target));
        PostRenderOptions options;
        options.input = &input;
        options.output = &target.output;
        options.outputWidth = options.outputHeight = kSize;
        options.opaqueOutput = opaque;
        post->present(options, PostEffect(), false);
        const std::vector<uint8_t> out = readTarget(target);
        EXPECT_NEAR(out[3], opaque ? 255 : 64, 1) << opaque;
        EXPECT_NEAR(out[out.size() - 1], opaque ? 255 : 64, 1) << opaque;
    }
}

TEST_F(PostRenderGpu, CropWithExposure)
{
    SmartReference<PostRender> post = new PostRender();
    Target target;
    ASSERT_TRUE(makeTarget(target));
    // The low top leaves room for the doubling: 0.4 x 2 stays below 1, so no pixel is clamped and
    // the factor can be measured.
    const std::vector<float> in = rampInput(0.4f);
    rux::Texture input;
    ASSERT_TRUE(makeInput(input, in));
    PostEffect fx;
    fx.brightness.w = 2;
    PostRenderOptions options;
    options.input = &input;
    options.output = &target.output;
    options.outputWidth = options.outputHeight = kSize;
    options.cropX = 0.5f;
    post->present(options, fx, false);
    // The processed picture covers only half the quad's width, so the separate blit has to fill
    // the rest.
    EXPECT_TRUE(post->getDrawn().blit);
    const std::vector<uint8_t> out = readTarget(target);
    writeJudgedRgba8(out, "post_crop_exposure");
    // Outside the centred half-width strip: the raw input. Inside: the strip's own part of
    // the input (inset by a quarter), doubled.
    for (uint32_t y = 0; y < kSize; y += 9)
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint8_t* px = &out[(y * kSize + x) * 4];
            // The strip covers columns 32 to 95.
            const bool inside = x >= kSize / 4 && x < 3 * kSize / 4;
            // The lookup uses the same position inside and outside the strip: the crop shows the
            // input's own columns 32 to 95 there and does not squeeze the whole picture into it.
            const size_t at = inputAtReadBack((y * kSize + x) * 4);
            const float red = in[at];
            const float green = in[at + 1];
            ASSERT_NEAR(px[0], std::lround(red * (inside ? 2 : 1) * 255), 1) << x << "," << y;
            ASSERT_NEAR(px[1], std::lround(green * (inside ? 2 : 1) * 255), 1) << x << "," << y;
        }
}

TEST_F(PostRenderGpu, KeyRebuildsAndResources)
{
    SmartReference<PostRender> post = new PostRender();
    Target target;
    ASSERT_TRUE(makeTarget(target));
    rux::Texture input;
    ASSERT_TRUE(makeInput(input, rampInput(1.0f)));
    PostRenderOptions options;
    options.input = &input;
    options.output = &target.output;
    options.outputWidth = options.outputHeight = kSize;
    PostEffect fx;
    const uint32_t builds = post->getPostBuildCount();
    EXPECT_EQ(builds, 1u);  // the basic shader exists from the start
    post->present(options, fx, false);
    EXPECT_EQ(post->getPostBuildCount(), builds);
    // Going from 0 to 0.5 flips the key's sharpen flag and costs one build. The later change to
    // 0.8 leaves the key alone and reaches the shader as a parameter.
    fx.sharpen = 0.5f;
    post->present(options, fx, false);
    EXPECT_EQ(post->getPostBuildCount(), builds + 1);
    fx.sharpen = 0.8f;
    post->present(options, fx, false);
    EXPECT_EQ(post->getPostBuildCount(), builds + 1);

    // Bloom draws its two passes; the reuse flag skips them.
    fx.bloomColor.w = 1;
    post->present(options, fx, false);
    EXPECT_TRUE(post->getDrawn().bloom);
    // Reuse needs the bloom image of the preceding call, so the call with the flag off has to come
    // first.
    post->present(options, fx, true);
    EXPECT_FALSE(post->getDrawn().bloom);

    // Clarity makes the filter once and keeps it.
    fx.clarity = 0.5f;
    post->present(options, fx, false);
    ASSERT_NE(post->getClarityFilter(), nullptr);
    // Turning clarity off must not release the filter, so switching it on again need not create it
    // anew.
    fx.clarity = 0;
    post->present(options, fx, false);
    EXPECT_NE(post->getClarityFilter(), nullptr);

    // Dithering: a new counter per rebuild, advancing once per frame.
    options.dither = true;
    {
        // Every resource the permutation declares is bound, noise file or not.
        rux::test::ReportCapture capture;
        post->present(options, fx, false);
        post->present(options, fx, false);
        EXPECT_FALSE(capture.contains("unbound")) << capture.all();
    }
    ASSERT_NE(post->getDither(), nullptr);
    // Switching dither on changes the key, and the new Dither starts at 0; each of the two
    // presents advances it once.
    EXPECT_EQ(post->getDither()->getFrame(), 2u);
    options.dither = false;
    post->present(options, fx, false);
    EXPECT_EQ(post->getDither(), nullptr);
}


TEST_F(PostRenderGpu, GrainAndDirtRepeatWithTheSeed)
{
    SmartReference<PostRender> post = new PostRender();
    rux::Texture input;
    ASSERT_TRUE(makeInput(input, rampInput(0.8f)));
    PostEffect fx;
    fx.filmGrainMode = FilmGrainMode::Film;
    fx.filmGrainIntensity = 1;
    fx.filmGrainDirtIntensity = 1;
    fx.filmGrainDirtSize = 1;
    fx.filmGrainDirtDensity = 40;
    // A missing grain texture stops the test here, before a plain picture could be mistaken for a
    // grain failure.
    ASSERT_NE(fx.loadFilmGrainTexture().get(), nullptr) << "grain files missing from data/texture/grain";

    // Draws one frame into a new target and returns its bytes. The settings are captured by
    // reference, so edits to fx between calls carry over and only the seed is set here. A null
    // name skips writing the judged image.
    auto frame = [&](uint32_t seed, const char* name) {
        Target target;
        EXPECT_TRUE(makeTarget(target));
        fx.filmGrainSeed = seed;
        PostRenderOptions options;
        options.input = &input;
        options.output = &target.output;
        options.outputWidth = options.outputHeight = kSize;
        post->present(options, fx, false);
        std::vector<uint8_t> out = readTarget(target);
        if (name)
            writeJudgedRgba8(out, name);
        return out;
    };
    const std::vector<uint8_t> a = frame(77, "post_grain_seed77");
    // The Drawn record describes the latest present only, so it is read before the next frame is
    // drawn.
    EXPECT_TRUE(post->getDrawn().grain);
    EXPECT_GT(post->getDrawn().dirt, 0);
    const std::vector<uint8_t> b = frame(77, nullptr);
    const std::vector<uint8_t> c = frame(78, "post_grain_seed78");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    // The grain is visible: the picture is no longer the plain ramp.
    size_t changed = 0;
    const std::vector<float> ramp = rampInput(0.8f);
    for (size_t i = 0; i < a.size(); i += 4)
        changed += std::abs((int)a[i + 1] - (int)std::lround(ramp[i + 1] * 255)) > 2;
    EXPECT_GT(changed, a.size() / 4 / 4);

    // No dirt without a sprite size; the grain stays.
    fx.filmGrainDirtSize = 0;
    frame(77, nullptr);
    EXPECT_TRUE(post->getDrawn().grain);
    EXPECT_EQ(post->getDrawn().dirt, 0);
    // Grain off: its buffers go.
    fx.filmGrainMode = FilmGrainMode::Off;
    frame(77, nullptr);
    EXPECT_FALSE(post->getDrawn().grain);
    EXPECT_FALSE(post->hasDirtBuffers());
}

}  // namespace
}  // namespace qorv
