// On the device: the layer colour composite against a double-precision reference of the
// blend contract (straight alpha on stored values), read back from 16-bit targets.
// Texels whose exact value lies within 1/16 LSB of a rounding boundary may round either
// way (1 LSB); every other texel must match exactly.
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseGpuSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/compositor/LayerBlendStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace qorv {
namespace {

// Side of the test textures and targets in texels, so a composite checks 32 * 32 = 1024 texels, or
// 4096 components.
constexpr uint32_t kBlendTile = 32;

class LayerBlendGpu : public rux::test::GpuTest {};

// Red, green, blue and alpha as stored values scaled to 0..1. Doubles keep the reference's own
// error far below one 16-bit step.
struct BlendTexel {
    double v[4];
};

// The blended colour at full strength for one component, with b the backing and c the content;
// blendReference fades it in. Overlay with c = 0.8 gives 2 * 0.25 * 0.8 = 0.4 over b = 0.25, and
// 0.75 + 0.6 - 0.45 = 0.9 over b = 0.75. At b = 0.5 both branches give c, so there is no jump.
double blendReferenceComponent(uint32_t mode, double b, double c)
{
    switch (mode) {
    case kBlendAdd: return std::min(b + c, 1.0);
    case kBlendMultiply: return b * c;
    case kBlendScreen: return b + c - b * c;
    case kBlendOverlay: return b <= 0.5 ? 2.0 * b * c : b + (2.0 * c - 1.0) - b * (2.0 * c - 1.0);
    case kBlendLighten: return std::max(b, c);
    case kBlendDarken: return std::min(b, c);
    // The order of the tests matters: black stays black even under c = 1, and c = 1 is caught
    // before it makes the divisor zero. For b = 0.3 and c = 0.25 the result is 0.3 / 0.75 = 0.4.
    case kBlendColorDodge: return b == 0.0 ? 0.0 : c >= 1.0 ? 1.0 : std::min(1.0, b / (1.0 - c));
    // The mirror of the dodge: white stays white even under c = 0, and c = 0 is caught before the
    // division. For b = 0.8 and c = 0.25 the result is 1 - 0.2 / 0.25 = 0.2.
    case kBlendColorBurn: return b >= 1.0 ? 1.0 : c <= 0.0 ? 0.0 : 1.0 - std::min(1.0, (1.0 - b) / c);
    case kBlendLinearBurn: return std::max(b + c - 1.0, 0.0);
    // Standard lands here: its blended colour is the content.
    default: return c;
    }
}

// The contract for the colour modes, Replace and Fade Replace.
BlendTexel blendReference(uint32_t mode, const BlendTexel& b, const BlendTexel& c, double w)
{
    BlendTexel out{};
    // The weight is ignored, so opacity 0 or a black mask still stores the content unchanged.
    if (mode == kBlendReplace)
        return c;
    // Alpha fades like the colours and can therefore fall: content alpha 0.5 over 1.0 at weight
    // 0.3 gives 1 - 0.3 * 0.5 = 0.85. In the colour modes below it cannot fall.
    if (mode == kBlendFadeReplace) {
        for (int i = 0; i < 4; ++i)
            out.v[i] = b.v[i] + w * (c.v[i] - b.v[i]);
        return out;
    }
    // The content's alpha scales the weight: opacity 0.3 with alpha 0.5 gives k = 0.15. The
    // backing's alpha does not enter the colours.
    const double k = w * c.v[3];
    for (int i = 0; i < 3; ++i)
        out.v[i] = b.v[i] + k * (blendReferenceComponent(mode, b.v[i], c.v[i]) - b.v[i]);
    // Moves alpha towards 1 by k: 0.4 with k = 0.15 becomes 0.4 + 0.15 * 0.6 = 0.49.
    out.v[3] = b.v[3] + k * (1.0 - b.v[3]);
    return out;
}

// Turns tightly packed 16-bit texels into a texture. `texels` must hold kBlendTile * kBlendTile *
// channels values, and `channels` must match `format`, because the row copy trusts both.
SmartReference<TextureResource> uploadBlendTexture(const std::vector<uint16_t>& texels, uint8_t format,
                                                   uint32_t channels)
{
    SmartReference<Image> image = Image::create(ImageDesc(kBlendTile, kBlendTile, format), "blend test");
    // Copied row by row because the image's row size need not equal the packed 32 * channels * 2
    // bytes.
    for (uint32_t y = 0; y < kBlendTile; ++y)
        std::memcpy(image->getData() + uint64_t(y) * image->getRowSize(), &texels[size_t(y) * kBlendTile * channels],
                    kBlendTile * channels * 2);
    rux::TextureDesc desc;
    desc.format = format;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
}

// Renders one colour composite with the given defines into a new RGBA16 target and
// returns the stored texels (row 0 first). With `content` the composite blends that
// texture instead of the colour.
std::vector<uint16_t> renderColorComposite(uint32_t mode, bool maskTexture, const float color[4], float opacity,
                                           float maskValue, rux::Texture* backing, rux::Texture* mask,
                                           rux::Texture* content = nullptr)
{
    ShaderResourceDesc desc;
    // Held in a local so that the pointer given to the define stays valid until the shader has
    // been created.
    const std::string modeText = std::to_string(mode);
    desc.defines.emplace_back("LAYER_BLEND", modeText.c_str());
    desc.defines.emplace_back("LAYER_BACKING");
    // The define and the mask binding below must agree. Without a mask texture, uLayerMaskValue
    // alone stands for the mask; callers that use a texture pass 1 for it.
    if (maskTexture)
        desc.defines.emplace_back("LAYER_MASK");
    SmartReference<ShaderResource> shader =
        content ? ShaderResource::create("data/shader/paint/layer/effectbase.vert",
                                         "data/shader/paint/layer/layerrendercomposite.frag", desc)
                : ShaderResource::create("data/shader/paint/layer/layerrendercolor.vert",
                                         "data/shader/paint/layer/layerrendercolor.frag", desc);
    // Failures return an empty vector, which callers catch by comparing its size with the
    // backing's.
    if (!shader || !shader->finalize())
        return {};
    rux::TextureDesc targetDesc;
    targetDesc.width = targetDesc.height = kBlendTile;
    targetDesc.format = rux::PIXEL_FORMAT_RGBA16;
    targetDesc.renderTarget = true;
    SmartReference<TextureResource> target = TextureResource::create(targetDesc, nullptr, 0, 1001);
    {
        // The inner block limits the output scope to the draw, so the target is no longer bound as
        // output when it is read back.
        sparsegpu::OutputScope scope(&target->getTexture());
        if (!scope.ok())
            return {};
        rux::Render::setShader(&shader->getShader());
        // Corners 0,0 to 1,1 with scale 1 and bias 0: the quad covers the whole target, so each
        // texel is written.
        const float quad[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        rux::Render::setParam4f(RUX_PARAM("uQuads"), quad, 1);
        rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), identity);
        rux::Render::setParam4f(RUX_PARAM("uColor"), color);
        rux::Render::setParam4f(RUX_PARAM("uLayerBackingColor"), transparent);
        rux::Render::setParam1f(RUX_PARAM("uLayerOpacity"), opacity);
        rux::Render::setParam1f(RUX_PARAM("uLayerMaskValue"), maskValue);
        rux::Render::setParamTex(RUX_PARAM("tLayerBacking"), backing);
        if (maskTexture)
            rux::Render::setParamTex(RUX_PARAM("tLayerMask"), mask);
        if (content)
            rux::Render::setParamTex(RUX_PARAM("tTexture"), content);
        sparsegpu::drawQuad();
        // Clears the current shader before the local reference to it goes away.
        rux::Render::setShader(nullptr);
    }
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target.get(), false);
    if (!back)
        return {};
    std::vector<uint16_t> texels(size_t(kBlendTile) * kBlendTile * 4);
    // A texel takes 4 * 2 = 8 bytes. Rows are packed again, so texel i starts at index i * 4, as
    // in the input vectors.
    for (uint32_t y = 0; y < kBlendTile; ++y)
        std::memcpy(&texels[size_t(y) * kBlendTile * 4], back->getData() + uint64_t(y) * back->getRowSize(),
                    kBlendTile * 8);
    return texels;
}

TEST_F(LayerBlendGpu, ColorCompositesMatchTheReference)
{
    // A fixed seed gives the same texels on each run, so a reported mismatch can be reproduced.
    std::mt19937 rng(1234);
    std::vector<uint16_t> backing(size_t(kBlendTile) * kBlendTile * 4), gradient(size_t(kBlendTile) * kBlendTile);
    for (uint16_t& v : backing)
        v = uint16_t(rng() & 0xFFFF);
    // The mask rises from left to right: column 0 is exactly 0, column 1 is 2114 and column 31 is
    // 65535. Both ends are therefore tested exactly, along with the steps between.
    for (uint32_t y = 0; y < kBlendTile; ++y)
        for (uint32_t x = 0; x < kBlendTile; ++x)
            gradient[size_t(y) * kBlendTile + x] = uint16_t((x * 65535u) / (kBlendTile - 1));
    SmartReference<TextureResource> backingTexture = uploadBlendTexture(backing, rux::PIXEL_FORMAT_RGBA16, 4);
    SmartReference<TextureResource> maskTexture = uploadBlendTexture(gradient, rux::PIXEL_FORMAT_R16, 1);
    ASSERT_TRUE(backingTexture && maskTexture);

    // Modes that blend each component by itself. The normal and direction modes work on whole
    // vectors and have their own test below.
    const uint32_t modes[] = {kBlendStandard, kBlendAdd,     kBlendReplace,    kBlendMultiply,   kBlendOverlay,
                              kBlendScreen,   kBlendLighten, kBlendDarken,     kBlendColorDodge, kBlendColorBurn,
                              kBlendLinearBurn, kBlendFadeReplace};
    enum MaskKind { kNoMask, kHalfMask, kGradientMask };
    // Counts over all combinations, while messages stop after ten so that a broken shader does not
    // flood the log.
    int mismatches = 0;
    for (uint32_t mode : modes)
        for (float opacity : {0.0f, 0.3f, 1.0f})
            for (float alpha : {0.5f, 1.0f})
                for (MaskKind maskKind : {kNoMask, kHalfMask, kGradientMask}) {
                    SCOPED_TRACE(testing::Message() << "mode " << mode << " opacity " << opacity << " alpha " << alpha
                                                    << " mask " << int(maskKind));
                    const float color[4] = {0.8f, 0.25f, 0.6f, alpha};
                    // The half mask is a uniform value without a texture. With the gradient the
                    // value is 1, so the texture alone sets the mask.
                    const float maskValue = maskKind == kHalfMask ? 0.5f : 1.0f;
                    const std::vector<uint16_t> got =
                        renderColorComposite(mode, maskKind == kGradientMask, color, opacity, maskValue,
                                             &backingTexture->getTexture(), &maskTexture->getTexture());
                    ASSERT_EQ(got.size(), backing.size()) << "the composite did not render";
                    for (uint32_t texel = 0; texel < kBlendTile * kBlendTile; ++texel) {
                        BlendTexel b{}, c{};
                        for (int i = 0; i < 4; ++i) {
                            b.v[i] = backing[texel * 4 + i] / 65535.0;
                            // Widens the float the shader receives rather than writing 0.8 as a
                            // double, so both sides start from the same number.
                            c.v[i] = double(color[i]);
                        }
                        // In column 1 of the gradient m is 2114 / 65535 = 0.0323, so opacity 0.3
                        // gives a weight of about 0.0097.
                        const double m = maskKind == kGradientMask ? gradient[texel] / 65535.0 : double(maskValue);
                        const BlendTexel want = blendReference(mode, b, c, double(opacity) * m);
                        for (int i = 0; i < 4; ++i) {
                            // An exact value of 1000.30 must read back as 1000. For 1000.48 the
                            // fraction lies within 1/16 of one half, so a difference of 1 from the
                            // rounded 1000 is let through.
                            const double exact = std::clamp(want.v[i], 0.0, 1.0) * 65535.0;
                            const double rounded = std::floor(exact + 0.5);
                            const bool nearBoundary = std::fabs(exact - std::floor(exact) - 0.5) < 1.0 / 16.0;
                            const double diff = std::fabs(double(got[texel * 4 + i]) - rounded);
                            // The counter rises only for a real mismatch, and it is raised before
                            // the limit is tested, so the total stays right after messages stop.
                            if (diff > (nearBoundary ? 1.0 : 0.0) && ++mismatches <= 10)
                                ADD_FAILURE() << "texel " << texel << " component " << i << ": got "
                                              << got[texel * 4 + i] << ", want " << exact;
                        }
                    }
                }
    EXPECT_EQ(mismatches, 0);
}

// A texture's content blends like a colour, texel by texel.
TEST_F(LayerBlendGpu, TextureCompositesMatchTheReference)
{
    // One generator fills the backing and then the content, so the two hold different values.
    std::mt19937 rng(4321);
    std::vector<uint16_t> backing(size_t(kBlendTile) * kBlendTile * 4), content(backing.size()),
        gradient(size_t(kBlendTile) * kBlendTile);
    for (uint16_t& v : backing)
        v = uint16_t(rng() & 0xFFFF);
    // Alpha is random too, so the blend weight changes from texel to texel even without a mask.
    for (uint16_t& v : content)
        v = uint16_t(rng() & 0xFFFF);
    // This gradient runs along y, where the colour test's runs along x. A mask read with its rows
    // upside down would therefore show up here.
    for (uint32_t y = 0; y < kBlendTile; ++y)
        for (uint32_t x = 0; x < kBlendTile; ++x)
            gradient[size_t(y) * kBlendTile + x] = uint16_t((y * 65535u) / (kBlendTile - 1));
    SmartReference<TextureResource> backingTexture = uploadBlendTexture(backing, rux::PIXEL_FORMAT_RGBA16, 4);
    SmartReference<TextureResource> contentTexture = uploadBlendTexture(content, rux::PIXEL_FORMAT_RGBA16, 4);
    SmartReference<TextureResource> maskTexture = uploadBlendTexture(gradient, rux::PIXEL_FORMAT_R16, 1);
    ASSERT_TRUE(backingTexture && contentTexture && maskTexture);

    const uint32_t modes[] = {kBlendStandard, kBlendAdd,     kBlendReplace,    kBlendMultiply,   kBlendOverlay,
                              kBlendScreen,   kBlendLighten, kBlendDarken,     kBlendColorDodge, kBlendColorBurn,
                              kBlendLinearBurn, kBlendFadeReplace};
    // With content given, the composite takes its colour from the texture; this only fills the
    // colour argument.
    const float unusedColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int mismatches = 0;
    for (uint32_t mode : modes)
        for (float opacity : {0.3f, 1.0f})
            for (bool masked : {false, true}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " opacity " << opacity << " masked " << masked);
                const std::vector<uint16_t> got =
                    renderColorComposite(mode, masked, unusedColor, opacity, 1.0f, &backingTexture->getTexture(),
                                         &maskTexture->getTexture(), &contentTexture->getTexture());
                ASSERT_EQ(got.size(), backing.size()) << "the composite did not render";
                for (uint32_t texel = 0; texel < kBlendTile * kBlendTile; ++texel) {
                    BlendTexel b{}, c{};
                    for (int i = 0; i < 4; ++i) {
                        b.v[i] = backing[texel * 4 + i] / 65535.0;
                        c.v[i] = content[texel * 4 + i] / 65535.0;
                    }
                    // The unmasked runs need no other factor, as the mask value passed to the
                    // composite is 1.
                    const double m = masked ? gradient[texel] / 65535.0 : 1.0;
                    const BlendTexel want = blendReference(mode, b, c, double(opacity) * m);
                    for (int i = 0; i < 4; ++i) {
                        const double exact = std::clamp(want.v[i], 0.0, 1.0) * 65535.0;
                        const double rounded = std::floor(exact + 0.5);
                        const bool nearBoundary = std::fabs(exact - std::floor(exact) - 0.5) < 1.0 / 16.0;
                        const double diff = std::fabs(double(got[texel * 4 + i]) - rounded);
                        if (diff > (nearBoundary ? 1.0 : 0.0) && ++mismatches <= 10)
                            ADD_FAILURE() << "texel " << texel << " component " << i << ": got "
                                          << got[texel * 4 + i] << ", want " << exact;
                    }
                }
            }
    EXPECT_EQ(mismatches, 0);
}

// Normal and direction blends keep unit vectors (3D normals, 2D directions in red and
// green), and a flat detail leaves the base unchanged.
TEST_F(LayerBlendGpu, NormalAndDirectionBlendsKeepUnitLength)
{
    // `color` stores a vector with each component mapped from -1..1 to 0..1. `flat` marks a detail
    // that must leave the base as it is.
    struct UnitCase {
        uint32_t mode;
        float color[4];
        float opacity;
        bool flat;
    };
    // Some inputs are not unit length: (0.85, 0.3, 0.75) decodes to (0.7, -0.4, 0.5), about 0.95
    // long. Mixing shortens vectors as well: halfway between (1, 0) and (0, 1) the length is 0.71.
    // The blend has to normalise to pass. The flat cases decode to the neutral vectors (0, 0, 1)
    // and (0, 1).
    const UnitCase cases[] = {
        {kBlendNormal, {0.85f, 0.3f, 0.75f, 1.0f}, 0.6f, false},
        {kBlendNormal, {0.2f, 0.6f, 0.9f, 0.5f}, 1.0f, false},
        {kBlendNormalDetail, {0.85f, 0.3f, 0.75f, 1.0f}, 1.0f, false},
        {kBlendNormalDetail, {0.5f, 0.5f, 1.0f, 1.0f}, 1.0f, true},
        {kBlendDirection, {0.9f, 0.2f, 0.0f, 1.0f}, 0.6f, false},
        {kBlendDirectionDetail, {0.9f, 0.7f, 0.0f, 1.0f}, 1.0f, false},
        {kBlendDirectionDetail, {0.5f, 1.0f, 0.0f, 1.0f}, 1.0f, true},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " opacity " << c.opacity);
        // Directions are measured in red and green alone; their blue holds no part of the vector.
        const int dims = c.mode == kBlendDirection || c.mode == kBlendDirectionDetail ? 2 : 3;
        std::mt19937 rng(77);
        std::uniform_real_distribution<double> spread(-0.7, 0.7);
        std::vector<uint16_t> backing(size_t(kBlendTile) * kBlendTile * 4);
        for (uint32_t texel = 0; texel < kBlendTile * kBlendTile; ++texel) {
            // Normals lean at most about 45 degrees from (0, 0, 1), and directions keep a y of at
            // least about 0.3. The length is thus never zero in the division below.
            double n[3] = {spread(rng), dims == 3 ? spread(rng) : 1.0 + spread(rng), dims == 3 ? 1.0 : 0.0};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int i = 0; i < 3; ++i)
                backing[texel * 4 + i] = uint16_t(std::lround((n[i] / len * 0.5 + 0.5) * 65535.0));
            backing[texel * 4 + 3] = 65535;
        }
        SmartReference<TextureResource> backingTexture = uploadBlendTexture(backing, rux::PIXEL_FORMAT_RGBA16, 4);
        ASSERT_TRUE(backingTexture);
        const std::vector<uint16_t> got = renderColorComposite(c.mode, false, c.color, c.opacity, 1.0f,
                                                               &backingTexture->getTexture(), nullptr);
        ASSERT_EQ(got.size(), backing.size());
        double worstLength = 0.0, worstFlat = 0.0;
        for (uint32_t texel = 0; texel < kBlendTile * kBlendTile; ++texel) {
            double lengthSquared = 0.0;
            for (int i = 0; i < dims; ++i) {
                // Undoes the 0..1 mapping, so stored 65535 becomes 1 and stored 0 becomes -1.
                const double v = got[texel * 4 + i] / 65535.0 * 2.0 - 1.0;
                lengthSquared += v * v;
                // Measured in 16-bit steps against the backing. It is gathered for each case but
                // judged only for the flat ones.
                worstFlat = std::max(worstFlat, std::fabs(double(got[texel * 4 + i]) - backing[texel * 4 + i]));
            }
            worstLength = std::max(worstLength, std::fabs(std::sqrt(lengthSquared) - 1.0));
        }
        // One 16-bit step is about 0.00003 in the decoded range, so 0.001 allows for rounding but
        // not for a vector left unnormalised.
        EXPECT_LT(worstLength, 1e-3);
        if (c.flat) {
            EXPECT_LE(worstFlat, 1.0) << "a flat detail changes nothing";
        }
    }
}

} // namespace
} // namespace qorv
