// On the device: the copy and preview layer shaders read back against their expected
// texels: offsets, clip masks, component conversions, format-stage layouts and
// handedness, dithering to 8 bits, and linear and solid-colour previews.
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseGpuSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/compositor/FormatStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Noise textures go through the layer copy and preview shaders on the device, and the downloaded
// texels are compared with values worked out on the CPU from the same noise. Each test uploads its
// sources, makes a target, lets drawLayerShader set shared parameters before its own callback, and
// reads the result back as doubles in [0, 1]. Errors are then judged in steps of the target's
// least significant bit. The tile size is woven into the expected values: an offset of 0.25 means
// 8 texels only because a tile is 32 wide.
constexpr uint32_t kShaderTile = 32;

class LayerShadersGpu : public rux::test::GpuTest {};

using ShaderTexel = std::array<double, 4>;

// Noise in every component of a kShaderTile square, 16 bits, `components` per texel.
std::vector<uint16_t> makeShaderNoise(uint32_t components, uint32_t seed)
{
    // The generator's sequence is fixed by the C++ standard, so a seed yields the same noise on
    // each platform and a failing texel can be reproduced.
    std::mt19937 rng(seed);
    std::vector<uint16_t> texels(size_t(kShaderTile) * kShaderTile * components);
    for (uint16_t& v : texels)
        v = uint16_t(rng() & 0xFFFF);
    return texels;
}

// The copy assumes two bytes per component, so `format` must be a 16-bit format with exactly
// `components` channels.
SmartReference<TextureResource> uploadShaderTexture(const std::vector<uint16_t>& texels, uint8_t format,
                                                    uint32_t components)
{
    SmartReference<Image> image = Image::create(ImageDesc(kShaderTile, kShaderTile, format), "layer shader test");
    // Rows are copied one at a time because the image's row size may exceed the packed 32 *
    // components * 2 bytes, which is 256 for RGBA16.
    for (uint32_t y = 0; y < kShaderTile; ++y)
        std::memcpy(image->getData() + uint64_t(y) * image->getRowSize(),
                    &texels[size_t(y) * kShaderTile * components], kShaderTile * components * 2);
    rux::TextureDesc desc;
    desc.format = format;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
}

SmartReference<TextureResource> makeShaderTarget(uint8_t format, uint32_t size)
{
    rux::TextureDesc desc;
    // The size is narrowed to 16 bits, so it must stay at or below 65535.
    desc.width = desc.height = uint16_t(size);
    desc.format = format;
    desc.renderTarget = true;
    return TextureResource::create(desc, nullptr, 0, 1001);
}

// Draws `vertices` with the shader of the sources and defines onto the target; `bind`
// sets the case's parameters after the common ones. False when nothing could be drawn.
bool drawLayerShader(TextureResource& target, const char* vertex, const char* fragment,
                     const std::vector<std::string>& defines, uint32_t vertices, const std::function<void()>& bind)
{
    ShaderResourceDesc desc;
    for (const std::string& d : defines)
        desc.defines.emplace_back(d.c_str());
    SmartReference<ShaderResource> shader = ShaderResource::create(vertex, fragment, desc);
    // A shader that does not compile or link ends the draw here, before the output or any
    // parameter is touched.
    if (!shader || !shader->finalize())
        return false;
    sparsegpu::OutputScope scope(&target.getTexture());
    if (!scope.ok())
        return false;
    rux::Render::setShader(&shader->getShader());
    const float quad[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float zero[2] = {0.0f, 0.0f};
    // These are defaults for parameters the shaders share. They are written before `bind` so that
    // a case can replace the offset or the dither seed and the others still start from known
    // values.
    rux::Render::setParam4f(RUX_PARAM("uQuads"), quad, 1);
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), identity);
    rux::Render::setParam2f(RUX_PARAM("uTexCoordOffset"), zero);
    rux::Render::setParam2f(RUX_PARAM("uLayerDitherSeed"), zero);
    bind();
    // No vertex data is supplied, so the vertex shader has to make its own positions. The tests
    // pass 3 vertices and check every texel, so that one triangle must cover the whole target.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(vertices);
    rux::Render::setShader(nullptr);
    return true;
}

// Stored texels of a target as [0, 1] values, four per texel (RGBA8 or RGBA16).
std::vector<double> readShaderTarget(TextureResource& target, uint32_t size, bool wide)
{
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(&target, false);
    std::vector<double> out;
    // A failed download gives an empty vector, which callers catch by checking the size or
    // emptiness before they index it.
    if (!back)
        return out;
    for (uint32_t y = 0; y < size; ++y) {
        const uint8_t* row = back->getData() + uint64_t(y) * back->getRowSize();
        // The index counts components, not texels: a row of 32 texels has 128 of them, and the
        // output is packed without row padding.
        for (uint32_t i = 0; i < size * 4; ++i) {
            if (wide) {
                uint16_t v;
                // Copying the two bytes avoids reading a uint16_t through a byte pointer that may
                // not be aligned for it.
                std::memcpy(&v, row + i * 2, 2);
                out.push_back(v / 65535.0);
            } else {
                out.push_back(row[i] / 255.0);
            }
        }
    }
    return out;
}

double encodeShaderSRGB(double c)
{
    // The straight segment covers values near black; both branches give about 0.0405 at the
    // threshold, so the curve has no visible jump there.
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

constexpr const char* kCopyVertex = "data/shader/paint/layer/layerrendercopy.vert";
constexpr const char* kCopyFragment = "data/shader/paint/layer/layerrendercopy.frag";
constexpr const char* kPreviewVertex = "data/shader/paint/layer/layerrenderpreview.vert";
constexpr const char* kPreviewFragment = "data/shader/paint/layer/layerrenderpreview.frag";

// Table-driven: each case names its shaders, defines, formats and offset, and supplies a function
// that gives the wanted texel for a target coordinate. The loop below draws and compares them all
// the same way.
TEST_F(LayerShadersGpu, CopiesAndPreviewsMatchTheirTexels)
{
    const std::vector<uint16_t> rgba = makeShaderNoise(4, 77);
    const std::vector<uint16_t> grey = makeShaderNoise(1, 78);
    SmartReference<TextureResource> rgbaTexture = uploadShaderTexture(rgba, rux::PIXEL_FORMAT_RGBA16, 4);
    SmartReference<TextureResource> greyTexture = uploadShaderTexture(grey, rux::PIXEL_FORMAT_R16, 1);
    ASSERT_TRUE(rgbaTexture && greyTexture);
    // Gives the uploaded texel as [0, 1] values. Texel (8, 24), for instance, starts at element
    // (24 * 32 + 8) * 4 = 3104.
    auto source = [&](uint32_t x, uint32_t y) {
        const uint16_t* t = &rgba[(size_t(y) * kShaderTile + x) * 4];
        return ShaderTexel{t[0] / 65535.0, t[1] / 65535.0, t[2] / 65535.0, t[3] / 65535.0};
    };

    struct ShaderCase {
        const char* name;
        const char* vertex;
        const char* fragment;
        std::vector<std::string> defines;
        bool greySource;
        FormatStage format;
        // In texture coordinates, not texels: 0.25 across a 32-texel source is 8 texels.
        float offset[2];
        uint32_t targetSize;
        // Chooses RGBA16 or RGBA8 for the target, and with it the readback width and the size of
        // one error step.
        bool wideTarget;
        std::function<ShaderTexel(uint32_t, uint32_t)> expected;
        // In steps of the target's least significant bit.
        double tolerance;
    };
    const ChannelFormat rgba16(4, 16, false);
    const ChannelFormat rgba8(4, 8, false);
    // A normal map of the other tangent handedness.
    ChannelFormat flipped = rgba16;
    // Only the source side gets the flag. With equal flags on both sides there would be no
    // difference in handedness to convert.
    flipped.flipY = true;
    const ShaderCase cases[] = {
        {"plain copy", kCopyVertex, kCopyFragment, {}, false, FormatStage(rgba16, rgba16), {0, 0}, kShaderTile, true,
         source, 0.0},
        {"offset shifts the source", kCopyVertex, kCopyFragment, {}, false, FormatStage(rgba16, rgba16),
         {0.25f, 0.0f}, kShaderTile, true, [&](uint32_t x, uint32_t y) { return source(std::min(x + 8, 31u), y); },
         0.0},
        {"USE_TEXOFFSET reads one texel", kCopyVertex, kCopyFragment, {"USE_TEXOFFSET"}, false,
         FormatStage(rgba16, rgba16), {0.25f, 0.75f}, 4, true, [&](uint32_t, uint32_t) { return source(8, 24); },
         0.0},
        {"alpha into red", kCopyVertex, kCopyFragment, {"CONVERT_A_TO_R"}, false, FormatStage(rgba16, rgba16),
         {0, 0}, kShaderTile, true,
         [&](uint32_t x, uint32_t y) {
             const double a = source(x, y)[3];
             return ShaderTexel{a, a, a, 1.0};
         },
         0.0},
        {"mean of colour into red", kCopyVertex, kCopyFragment, {"CONVERT_RGB_TO_R"}, false,
         FormatStage(rgba16, rgba16), {0, 0}, kShaderTile, true,
         [&](uint32_t x, uint32_t y) {
             const ShaderTexel s = source(x, y);
             // The mean need not fall on a 16-bit step, hence the tolerance of one step for this
             // case. Colours 0.2, 0.4 and 0.9 give 0.5.
             const double m = (s[0] + s[1] + s[2]) / 3.0;
             return ShaderTexel{m, m, m, 1.0};
         },
         1.0},
        {"one component widens to grey", kCopyVertex, kCopyFragment, {}, true,
         FormatStage(ChannelFormat(1, 16, false), rgba16), {0, 0}, kShaderTile, true,
         [&](uint32_t x, uint32_t y) {
             const double v = grey[size_t(y) * kShaderTile + x] / 65535.0;
             return ShaderTexel{v, v, v, 1.0};
         },
         0.0},
        {"colour narrows to value and alpha", kCopyVertex, kCopyFragment, {}, false,
         FormatStage(rgba16, ChannelFormat(2, 16, false)), {0, 0}, kShaderTile, true,
         [&](uint32_t x, uint32_t y) {
             const ShaderTexel s = source(x, y);
             // With two components the value lands in red and the source alpha in green; blue
             // reads 0 and the target's own alpha reads 1.
             return ShaderTexel{s[0], s[3], 0.0, 1.0};
         },
         0.0},
        {"other handedness flips green", kCopyVertex, kCopyFragment, {}, false, FormatStage(flipped, rgba16),
         {0, 0}, kShaderTile, true,
         [&](uint32_t x, uint32_t y) {
             ShaderTexel s = source(x, y);
             // Flipping the direction of a [0, 1] encoded component is 1 - g, so 0.25 becomes
             // 0.75. Red, blue and alpha stay as they were.
             s[1] = 1.0 - s[1];
             return s;
         },
         1.0},
        {"dither to 8 bits", kCopyVertex, kCopyFragment, {"COPY_OUTPUT_DITHER"}, false, FormatStage(rgba16, rgba8),
         {0, 0}, kShaderTile, false, source, 1.0},
        {"linear preview", kPreviewVertex, kPreviewFragment, {"USE_LINEAR_PREVIEW_GAMMA"}, false,
         FormatStage(rgba16, rgba8), {0, 0}, kShaderTile, false,
         [&](uint32_t x, uint32_t y) {
             ShaderTexel s = source(x, y);
             // Stops before index 3: alpha is coverage, not colour, and is expected unencoded.
             for (int i = 0; i < 3; ++i)
                 s[i] = encodeShaderSRGB(s[i]);
             return s;
         },
         1.0},
        {"solid colour preview", kPreviewVertex, kPreviewFragment, {"USE_SOLID_COLOR"}, false,
         FormatStage(rgba16, rgba8), {0, 0}, kShaderTile, false,
         [](uint32_t, uint32_t) { return ShaderTexel{0.2, 0.4, 0.6, 0.8}; }, 0.5},
    };
    for (const ShaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each case, so no texel left by an earlier case can pass for a result.
        SmartReference<TextureResource> target =
            makeShaderTarget(c.wideTarget ? rux::PIXEL_FORMAT_RGBA16 : rux::PIXEL_FORMAT_RGBA8, c.targetSize);
        ASSERT_TRUE(target);
        const bool drawn = drawLayerShader(*target, c.vertex, c.fragment, c.defines, 3, [&] {
            c.format.bindShaderParams();
            // Replaces the zero offset that drawLayerShader has just set.
            rux::Render::setParam2f(RUX_PARAM("uTexCoordOffset"), c.offset);
            // Must agree with the texel expected by the solid colour case. In 8 bits these are
            // exactly 51, 102, 153 and 204, which is why half a step is enough tolerance there.
            const float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
            rux::Render::setParam4f(RUX_PARAM("uColor"), color);
            rux::Render::setParamTex(RUX_PARAM("tTexture"),
                                     c.greySource ? &greyTexture->getTexture() : &rgbaTexture->getTexture());
        });
        ASSERT_TRUE(drawn);
        const std::vector<double> got = readShaderTarget(*target, c.targetSize, c.wideTarget);
        // Guards the indexing below and also catches a failed download, which arrives as an empty
        // vector.
        ASSERT_EQ(got.size(), size_t(c.targetSize) * c.targetSize * 4);
        const double lsb = c.wideTarget ? 65535.0 : 255.0;
        int mismatches = 0;
        double maxError = 0.0, errorSum = 0.0;
        for (uint32_t y = 0; y < c.targetSize; ++y)
            for (uint32_t x = 0; x < c.targetSize; ++x) {
                const ShaderTexel want = c.expected(x, y);
                for (int i = 0; i < 4; ++i) {
                    // The error is signed and in target steps: a stored 52 where 0.2 is wanted
                    // gives 52 - 51 = 1 in an 8-bit target.
                    const double error = got[(size_t(y) * c.targetSize + x) * 4 + i] * lsb - want[i] * lsb;
                    maxError = std::max(maxError, std::fabs(error));
                    errorSum += error;
                    // Exact cases allow the float path to land on the next step only at a
                    // rounding boundary.
                    const bool boundary = std::fabs(want[i] * lsb - std::floor(want[i] * lsb) - 0.5) < 1.0 / 16.0;
                    // A tolerance of 0 means nearest step. A wanted 100.2 allows half a step,
                    // while 100.48 lies within 1/16 of the rounding point and allows a whole one.
                    const double allowed = c.tolerance == 0.0 ? (boundary ? 1.0 : 0.5) : c.tolerance;
                    // The count goes up for each bad component, but only the first five are
                    // printed, so a wholly wrong image does not flood the log.
                    if (std::fabs(error) > allowed && ++mismatches <= 5)
                        ADD_FAILURE() << "texel (" << x << ", " << y << ") component " << i << ": got "
                                      << got[(size_t(y) * c.targetSize + x) * 4 + i] * lsb << ", want "
                                      << want[i] * lsb;
                }
            }
        EXPECT_EQ(mismatches, 0);
        // The case is found by its name, so the string here and the one in the table have to
        // change together.
        if (std::string(c.name) == "dither to 8 bits") {
            // Rounding alone stays within half a step; the noise must show, unbiased.
            EXPECT_GT(maxError, 0.5);
            // The signed errors of 4096 components should nearly cancel. Plain truncation would
            // average about -0.5 and fail.
            EXPECT_LT(std::fabs(errorSum / double(got.size())), 0.1);
        }
    }
}

// The dither pattern follows the seed alone: the same seed stores the same bytes, another
// seed other ones.
TEST_F(LayerShadersGpu, DitherFollowsItsSeed)
{
    SmartReference<TextureResource> source =
        uploadShaderTexture(makeShaderNoise(4, 90), rux::PIXEL_FORMAT_RGBA16, 4);
    ASSERT_TRUE(source);
    auto ditheredCopy = [&](float seedX, float seedY) {
        SmartReference<TextureResource> target = makeShaderTarget(rux::PIXEL_FORMAT_RGBA8, kShaderTile);
        const bool drawn = drawLayerShader(*target, kCopyVertex, kCopyFragment, {"COPY_OUTPUT_DITHER"}, 3, [&] {
            FormatStage(ChannelFormat(4, 16, false), ChannelFormat(4, 8, false)).bindShaderParams();
            // Set inside the callback, so it replaces the zero seed from the common parameters.
            const float seed[2] = {seedX, seedY};
            rux::Render::setParam2f(RUX_PARAM("uLayerDitherSeed"), seed);
            rux::Render::setParamTex(RUX_PARAM("tTexture"), &source->getTexture());
        });
        return drawn ? readShaderTarget(*target, kShaderTile, false) : std::vector<double>();
    };
    const std::vector<double> first = ditheredCopy(-1467.27f, -119.72f);
    // Needed before the comparison: two failed draws would both give empty vectors and count as
    // equal.
    ASSERT_FALSE(first.empty());
    // Exact equality of doubles is sound here, since both sides are stored bytes divided by the
    // same 255.
    EXPECT_EQ(ditheredCopy(-1467.27f, -119.72f), first);
    EXPECT_NE(ditheredCopy(1021.5f, -3000.0f), first);
}

// Pixels where the clip mask is 0 keep what the target held.
TEST_F(LayerShadersGpu, ClipMaskLeavesMaskedPixels)
{
    const std::vector<uint16_t> below = makeShaderNoise(4, 91);
    const std::vector<uint16_t> above = makeShaderNoise(4, 92);
    std::vector<uint16_t> mask(size_t(kShaderTile) * kShaderTile);
    // Columns 0 to 15 are masked out and 16 to 31 fully open, so one image holds both outcomes.
    for (uint32_t y = 0; y < kShaderTile; ++y)
        for (uint32_t x = 0; x < kShaderTile; ++x)
            mask[size_t(y) * kShaderTile + x] = x < kShaderTile / 2 ? 0 : 65535;
    SmartReference<TextureResource> belowTexture = uploadShaderTexture(below, rux::PIXEL_FORMAT_RGBA16, 4);
    SmartReference<TextureResource> aboveTexture = uploadShaderTexture(above, rux::PIXEL_FORMAT_RGBA16, 4);
    SmartReference<TextureResource> maskTexture = uploadShaderTexture(mask, rux::PIXEL_FORMAT_R16, 1);
    SmartReference<TextureResource> target = makeShaderTarget(rux::PIXEL_FORMAT_RGBA16, kShaderTile);
    ASSERT_TRUE(belowTexture && aboveTexture && maskTexture && target);
    const FormatStage same(ChannelFormat(4, 16, false), ChannelFormat(4, 16, false));
    // The first draw has no mask and gives the target known contents; without it there would be
    // nothing definite for the masked half to keep.
    ASSERT_TRUE(drawLayerShader(*target, kCopyVertex, kCopyFragment, {}, 3, [&] {
        same.bindShaderParams();
        rux::Render::setParamTex(RUX_PARAM("tTexture"), &belowTexture->getTexture());
    }));
    // Draws onto the same target, so the left half passes only if neither this draw nor setting
    // the output disturbs what is already stored.
    ASSERT_TRUE(drawLayerShader(*target, kCopyVertex, kCopyFragment, {"USE_CLIPMASK"}, 3, [&] {
        same.bindShaderParams();
        rux::Render::setParamTex(RUX_PARAM("tTexture"), &aboveTexture->getTexture());
        rux::Render::setParamTex(RUX_PARAM("tMask"), &maskTexture->getTexture());
    }));
    const std::vector<double> got = readShaderTarget(*target, kShaderTile, true);
    ASSERT_EQ(got.size(), below.size());
    int mismatches = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Four components share a texel, and the remainder gives its column. Component 2116
        // belongs to texel 529, column 17, so it must come from `above`.
        const uint32_t x = uint32_t((i / 4) % kShaderTile);
        const uint16_t want = x < kShaderTile / 2 ? below[i] : above[i];
        // Rounding undoes the division by 65535 made on readback, so the stored 16-bit values are
        // compared exactly, without a tolerance.
        if (uint16_t(std::lround(got[i] * 65535.0)) != want && ++mismatches <= 5)
            ADD_FAILURE() << "component " << i << ": got " << got[i] * 65535.0 << ", want " << want;
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace qorv
