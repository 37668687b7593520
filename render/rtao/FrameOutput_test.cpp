/*
 * Checks the ray tracing frame output and the prepass shader permutation that goes with it. The
 * permutation test works from options alone, while the output tests run on a GPU and change flags
 * in the global device context to force the texture path or the buffer path. Those flags must be
 * set before shaders are prepared or outputs resized, since both choose their path from them. A
 * guard object puts the flags back when each test ends.
 */
#include "render/FrameOutputRT.h"
#include "render/RenderState.h"
#include "render/rtao/SPPrepassRTAO.h"

#include "core/Log.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

std::vector<std::string> defineNames(const ShaderResourceDesc& desc)
{
    std::vector<std::string> names;
    for (const auto& define : desc.defines)
        names.push_back(define.name);
    return names;
}

// Restores the device context's flags a test changes.
struct ContextFlags {
    // A copy taken when the guard is created, so the guard must be declared before a test writes
    // any flag.
    rux::Context saved = rux::Render::getContext();
    // Also runs when a failed ASSERT returns early, so one failure does not leak changed flags
    // into later tests.
    ~ContextFlags()
    {
        rux::Render::context().radianceTextures = saved.radianceTextures;
        rux::Render::context().maxStorageBufferRange = saved.maxStorageBufferRange;
    }
};

// The flag is set only when motion vectors are wanted, the denoise mode is 2 and temporal
// denoising is on. The flags value doubles as the hash, so the two variants never share one, and
// both defines appear or neither does.
TEST(SPPrepassRTAO, MotionVectorsOnlyForTheTemporalGpuDenoiser)
{
    struct Case {
        bool wanted;
        int32_t mode;
        bool temporal;
        uint8_t flags;
    };
    const Case cases[] = {
        {true, 2, true, 1},  {false, 2, true, 0}, {true, 2, false, 0},
        {true, 1, true, 0},  // the CPU denoiser never asks
        {true, 0, true, 0},
    };
    for (const Case& c : cases) {
        SceneRenderOptions options;
        options.denoise.rayTraceDenoiseMode = c.mode;
        options.denoise.rayTraceDenoiseTemporal = c.temporal;
        const SPPrepassRTAO permutation(options, c.wanted);
        EXPECT_EQ(permutation.flags, c.flags) << c.wanted << " " << c.mode << " " << c.temporal;
        EXPECT_EQ(permutation.getHash(), c.flags);
        ShaderResourceDesc desc;
        permutation.makeDesc(desc);
        const std::vector<std::string> motion = {"COMPUTE_MOTION_VECTOR", "PrepassMotionVectors"};
        EXPECT_EQ(defineNames(desc), c.flags ? motion : std::vector<std::string>());
    }
}

class FrameOutputRTTest : public rux::test::GpuTest {};

TEST_F(FrameOutputRTTest, RadianceIsATextureOrABufferAsTheDeviceWrites)
{
    ContextFlags restore;
    for (const bool textures : {true, false}) {
        SCOPED_TRACE(textures ? "radiance textures" : "radiance buffer");
        rux::Render::context().radianceTextures = textures;
        ShaderResourceDesc desc;
        FrameOutputRT::prepareShader(desc);
        const std::vector<std::string> define = {"RT_RADIANCE_TEXTURE"};
        EXPECT_EQ(defineNames(desc), textures ? define : std::vector<std::string>());

        FrameOutputRT output;
        // The first setting is the number of radiance channels, which becomes the depth of the
        // texture or a factor in the buffer's size; the second turns on full-size features.
        ASSERT_TRUE(output.resize(64, 32, {3, true, 0}));
        EXPECT_EQ(output.getWidth(), 64u);
        EXPECT_EQ(output.getHeight(), 32u);
        EXPECT_EQ(output.getRadianceTexture().valid(false), textures);
        EXPECT_EQ(output.getRadianceBuffer().valid(false), !textures);
        if (textures) {
            const rux::TextureDesc& td = output.getRadianceTexture().getDesc();
            EXPECT_EQ(td.width, 64u);
            EXPECT_EQ(td.height, 32u);
            EXPECT_EQ(td.depth, 3u);
            EXPECT_EQ(td.format, rux::PIXEL_FORMAT_RGBA_FLOAT16);
        } else {
            // Eight bytes a pixel, the same as four 16-bit floats: 64 * 32 * 3 * 8 is 49152 bytes.
            EXPECT_EQ(output.getRadianceBuffer().getDesc().size, 64u * 32 * 3 * 8);
        }
        rux::OutputDesc od;
        // Puts a texture in the slot beforehand, so the buffer path is seen to clear it: after
        // attaching, exactly one of texture and buffer may be set.
        od.loadStoreAttachments[2].texture = output.getFeatureOutput(0).getDesc().attachments[0].texture;
        ASSERT_TRUE(output.attachRadianceBuffer(od, 2));
        EXPECT_EQ(od.loadStoreAttachments[2].texture != nullptr, textures);
        EXPECT_EQ(od.loadStoreAttachments[2].buffer != nullptr, !textures);
        output.bindRadianceBuffer();
        output.bindFeaturesBuffer();

        // Features: two full-size layers; output 0 draws into layer 1, output 1 into 0.
        const rux::TextureDesc& fd = output.getFeatureTexture().getDesc();
        EXPECT_EQ(fd.width, 64u);
        EXPECT_EQ(fd.depth, 2u);
        EXPECT_EQ(output.getFeatureOutput(0).getDesc().attachments[0].slice, 1u);
        EXPECT_EQ(output.getFeatureOutput(1).getDesc().attachments[0].slice, 0u);
        output.attachFeaturesBuffer(od, 3);
        EXPECT_EQ(od.loadStoreAttachments[3].texture, &output.getFeatureTexture());

        // No radiance channels: the features stay (1 x 1 without features), no radiance.
        ASSERT_TRUE(output.resize(64, 32, {0, false, 0}));
        EXPECT_FALSE(output.getRadianceTexture().valid(false));
        EXPECT_FALSE(output.getRadianceBuffer().valid(false));
        EXPECT_TRUE(output.getFeatureTexture().valid(false));
        EXPECT_EQ(output.getFeatureTexture().getDesc().width, 1u);
        // With no radiance to attach, the call reports false.
        EXPECT_FALSE(output.attachRadianceBuffer(od, 2));

        output.destroy();
        EXPECT_EQ(output.getWidth(), 0u);
        EXPECT_FALSE(output.getFeatureTexture().valid(false));
    }
}

// A radiance buffer one binding cannot reach would lose its last rows silently.
TEST_F(FrameOutputRTTest, RefusesWhatCannotBeBoundWhole)
{
    ContextFlags restore;
    rux::Render::context().radianceTextures = false;
    // Lowers the limit to 1048576 bytes so that small outputs can reach it; it matters only on the
    // buffer path chosen above.
    rux::Render::context().maxStorageBufferRange = 1 << 20;
    struct Case {
        uint32_t width, height, channels;
        bool made;
    };
    // At 8 bytes a pixel, 256 * 256 * 2 * 8 is exactly the limit and is accepted, while a third
    // channel makes 1572864 and is refused. The last row has no radiance at all, so it is the
    // feature texture's width that fails.
    const Case cases[] = {
        {256, 256, 2, true},   // exactly 1 MiB
        {256, 256, 3, false},  // past the binding's reach
        {0, 16, 1, false},
        {16, 0, 1, false},
        {100000, 1, 0, false},  // past the device's textures
    };
    for (const Case& c : cases) {
        FrameOutputRT output;
        // The log length is noted before the call, so growth afterwards proves that a refusal was
        // reported.
        const uint32_t errors = Log::getBufferLength(true);
        EXPECT_EQ(output.resize(c.width, c.height, {c.channels, true, 0}), c.made) << c.width << "x" << c.height;
        if (!c.made) {
            EXPECT_GT(Log::getBufferLength(true), errors);
            // A refused resize leaves the output empty, with zero width and neither radiance nor
            // features, not half made.
            EXPECT_EQ(output.getWidth(), 0u);
            EXPECT_FALSE(output.getRadianceBuffer().valid(false));
            EXPECT_FALSE(output.getFeatureTexture().valid(false));
        }
    }
}

}  // namespace
}  // namespace qorv
