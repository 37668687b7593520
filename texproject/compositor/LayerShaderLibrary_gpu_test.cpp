// On the device: a layer shader library compiles each configuration's variant once,
// shares its shaders with copies, and lets a caller's shader replace a variant.
#include "texproject/compositor/LayerRenderConfig.h"
#include "texproject/compositor/LayerShaderLibrary.h"
#include "texproject/compositor/LayerShaderParams.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseGpuSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

// Each test asks a library for the shader of a configuration, waits for it with finalize and then
// compares shader pointers or draws with the result. Pointer equality stands for "same compiled
// variant", since lookups go through the permutation hash and not through the configuration
// object. The drawing test goes on to bind parameters, draw into a 16-bit target and read the
// texels back.
class LayerShaderLibraryGpu : public rux::test::GpuTest {};

// Only the blend mode varies between calls, so two configurations built with the same mode hash
// alike and must find the same cache entry.
LayerRenderConfig makeLibraryGpuConfig(uint32_t mode)
{
    PaintingTileDesc desc;
    desc.width = desc.height = 32;
    LayerRenderConfig config(5, ChannelFormat(4, 16, false), PaintingTile(desc, true, nullptr), 1);
    config.blendStage.setBlendMode(mode);
    return config;
}

TEST_F(LayerShaderLibraryGpu, VariantsCompileOnceAndCopiesShareThem)
{
    const LayerShaderLibrary library("data/shader/paint/layer/layerrendercolor.vert",
        "data/shader/paint/layer/layerrendercolor.frag");
    const SmartReference<ShaderResource> replace = library.get(makeLibraryGpuConfig(kBlendReplace), true);
    ASSERT_TRUE(replace);
    // The library may hand out a shader that is still compiling; finalize has to succeed before it
    // counts as usable.
    EXPECT_TRUE(replace->finalize());
    const SmartReference<ShaderResource> multiply = library.get(makeLibraryGpuConfig(kBlendMultiply), true);
    ASSERT_TRUE(multiply);
    EXPECT_TRUE(multiply->finalize());
    EXPECT_NE(replace.get(), multiply.get());
    // With create false a miss gives null, so an equal pointer proves that the entry came from the
    // cache.
    EXPECT_EQ(library.get(makeLibraryGpuConfig(kBlendReplace), false).get(), replace.get()) << "compiled once";
    EXPECT_EQ(library.size(), 2u);

    LayerShaderLibrary copy("data/shader/paint/layer/layerrendercolor.vert", "data/shader/paint/layer/layerrendercolor.frag");
    // Assignment copies the entries but shares the shaders, which is why the copy returns the very
    // same multiply pointer without compiling.
    copy = library;
    EXPECT_EQ(copy.get(makeLibraryGpuConfig(kBlendMultiply), false).get(), multiply.get());
    copy.clear();
    EXPECT_EQ(copy.size(), 0u);
    EXPECT_EQ(library.size(), 2u) << "clearing a copy keeps the original's entries";

    // A caller's description: its defines first, the permutation's after; the result
    // replaces the entry of the same permutation.
    const LayerShaderLibrary::Permutation permutation(makeLibraryGpuConfig(kBlendMultiply));
    ShaderResourceDesc desc;
    desc.defines.emplace_back("LAYER_CALLER_SWITCH");
    // The extra define sits in the description and not in the permutation's extraDefines, so the
    // hash stays that of plain Multiply. The entry is therefore replaced and the size remains 2.
    library.add(permutation, desc);
    const SmartReference<ShaderResource> replaced = library.get(permutation, false);
    ASSERT_TRUE(replaced);
    // The local multiply reference keeps the old shader alive, so the new one cannot reuse its
    // address and the pointers can be compared.
    EXPECT_NE(replaced.get(), multiply.get());
    EXPECT_TRUE(replaced->finalize());
    EXPECT_EQ(library.size(), 2u);
}

// A library shader drawn with the configuration's common parameters: Fade Replace at
// opacity 0.25 over a transparent backing colour stores a quarter of the colour.
TEST_F(LayerShaderLibraryGpu, ConfigurationParametersDriveALibraryShader)
{
    const LayerShaderLibrary library("data/shader/paint/layer/layerrendercolor.vert",
        "data/shader/paint/layer/layerrendercolor.frag");
    LayerRenderConfig config = makeLibraryGpuConfig(kBlendFadeReplace);
    config.blendStage.opacity = 0.25f;
    config.blendStage.setBackingColor(vec4(0.0f, 0.0f, 0.0f, 0.0f));
    const SmartReference<ShaderResource> shader = library.get(config, true);
    ASSERT_TRUE(shader && shader->finalize());

    rux::TextureDesc desc;
    desc.width = desc.height = 32;
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    SmartReference<TextureResource> target = TextureResource::create(desc, nullptr, 0, 1001);
    ASSERT_TRUE(target);
    {
        sparsegpu::OutputScope scope(&target->getTexture());
        ASSERT_TRUE(scope.ok());
        rux::Render::setShader(&shader->getShader());
        // This call also binds the layer sampler, which is what makes getLayerSampler return
        // non-null below.
        config.bindShaderParamsNoTransform();
        // One sampler for every layer shader, made once.
        const rux::Sampler* sampler = getLayerSampler();
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->getDesc().wrap[0], 1);
        // A second bind must reuse the sampler held for the device instead of making another.
        config.bindShaderParamsNoTransform();
        EXPECT_EQ(getLayerSampler(), sampler);
        const float quad[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const float color[4] = {0.8f, 0.4f, 0.2f, 1.0f};
        rux::Render::setParam4f(RUX_PARAM("uQuads"), quad, 1);
        rux::Render::setParam4f(RUX_PARAM("uColor"), color);
        sparsegpu::drawQuad();
        rux::Render::setShader(nullptr);
    }
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target.get(), false);
    ASSERT_TRUE(back);
    // Traced for the first and last component: 0.25 x 0.8 x 65535 = 13107, and 0.25 x 1.0 x 65535
    // = 16383.75, which rounds to 16384.
    const uint16_t want[4] = {13107, 6554, 3277, 16384};  // 0.25 x colour, rounded
    // Steps of 31 visit just 0 and 31, the four corner texels, so a quad that misses an edge of
    // the target is noticed.
    for (uint32_t y = 0; y < 32; y += 31)
        for (uint32_t x = 0; x < 32; x += 31) {
            uint16_t got[4];
            // A texel is four 16-bit components, hence x * 8 bytes; the row offset uses the
            // image's own row size, so padded rows would be read correctly.
            std::memcpy(got, back->getData() + uint64_t(y) * back->getRowSize() + x * 8, sizeof got);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got[i], want[i], 1) << "texel (" << x << ", " << y << ") component " << i;
        }
}

} // namespace
} // namespace qorv
