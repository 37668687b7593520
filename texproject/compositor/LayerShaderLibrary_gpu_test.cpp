// On the device: a layer shader library compiles each configuration's variant once,
// shares its shaders with copies, and lets a caller's shader replace a variant.
#include "texproject/compositor/LayerRenderConfig.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class LayerShaderLibraryGpu : public rux::test::GpuTest {};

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
    EXPECT_TRUE(replace->finalize());
    const SmartReference<ShaderResource> multiply = library.get(makeLibraryGpuConfig(kBlendMultiply), true);
    ASSERT_TRUE(multiply);
    EXPECT_TRUE(multiply->finalize());
    EXPECT_NE(replace.get(), multiply.get());
    EXPECT_EQ(library.get(makeLibraryGpuConfig(kBlendReplace), false).get(), replace.get()) << "compiled once";
    EXPECT_EQ(library.size(), 2u);

    LayerShaderLibrary copy("data/shader/paint/layer/layerrendercolor.vert", "data/shader/paint/layer/layerrendercolor.frag");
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
    library.add(permutation, desc);
    const SmartReference<ShaderResource> replaced = library.get(permutation, false);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced.get(), multiply.get());
    EXPECT_TRUE(replaced->finalize());
    EXPECT_EQ(library.size(), 2u);
}

} // namespace
} // namespace qorv
