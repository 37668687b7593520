#include "render/FrameBackingRaster.h"

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

using FrameBackingRasterTest = rux::test::GpuTest;
using Options = FrameBackingRaster::Options;

const rux::FormatSupport& compactSupport()
{
    return rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
}

rux::Texture* slot(const rux::Output& o, int i)
{
    return o.getDesc().attachments[i].texture;
}

TEST_F(FrameBackingRasterTest, PlainFrameHasTheGBufferAndBaseTargetsOnly)
{
    FrameBackingRaster b;
    Options o;
    o.compactColor = 1;
    ASSERT_TRUE(b.resize(128, 64, o));

    const bool compactRenders = compactSupport().renderTarget;
    EXPECT_EQ(compactRenders ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16,
              b.mainColor.getDesc().format);
    EXPECT_EQ(compactRenders ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16,
              b.prepassVertexNormal.getDesc().format);
    EXPECT_EQ(rux::PIXEL_FORMAT_R_FLOAT32, b.prepassDepth.getDesc().format);
    EXPECT_EQ(0, b.prepassDepth.getDesc().sampler.minifyFilter);  // point sampling
    EXPECT_EQ(rux::PIXEL_FORMAT_BGRA8, b.prepassAlbedo.getDesc().format);
    EXPECT_EQ(b.getPrepassDepth(), &b.prepassDepth);

    // The refraction background needs its mips generated: the compact format only where
    // the device can blit into it (lavapipe cannot), and the chain must really build.
    const rux::TextureDesc& scratch = b.scratchColor.getDesc();
    EXPECT_EQ(compactSupport().mipGeneration ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16,
              scratch.format);
    EXPECT_EQ(8, scratch.mipLevels);  // 128 x 64: 1 + 7 halvings
    EXPECT_TRUE(scratch.allowMipGeneration);
    rux::Render::setOutput(&b.scratchOutput);
    rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, 0.25f, 0.5f, 1.0f, 1.0f, 1.0f, 0);
    rux::Render::setOutput(nullptr);
    EXPECT_TRUE(b.scratchColor.generateMipmaps());
    EXPECT_TRUE(b.scratchDepth.valid(false));
    EXPECT_FALSE(b.scratchDepth.getDesc().shaderLoad);

    // Prepass outputs: normal, depth, vertex normal, reflectivity-gloss, albedo.
    for (const rux::Output* out : {&b.prepassOutput, &b.refractionPrepassOutput}) {
        EXPECT_EQ(&b.prepassNormal, slot(*out, 0));
        EXPECT_EQ(&b.prepassDepth, slot(*out, 1));
        EXPECT_EQ(&b.prepassVertexNormal, slot(*out, 2));
        EXPECT_EQ(&b.prepassReflectivityGloss, slot(*out, 3));
        EXPECT_EQ(&b.prepassAlbedo, slot(*out, 4));
    }
    EXPECT_EQ(&b.mainDepth, b.prepassOutput.getDesc().attachments[8].renderBuffer);
    EXPECT_EQ(&b.scratchDepth, b.refractionPrepassOutput.getDesc().attachments[8].renderBuffer);

    // Nothing optional.
    EXPECT_FALSE(b.prepassDepthCopy.valid(false));
    EXPECT_FALSE(b.indirectOutput.valid(false));
    EXPECT_FALSE(b.sharedBuffer.valid(false));
    EXPECT_FALSE(b.reflectionTraceCoords.valid(false));
    EXPECT_FALSE(b.scatterColor.valid(false));
    EXPECT_EQ(nullptr, b.diffuseBounceResult);
    EXPECT_EQ(nullptr, b.scatterInput);
}

// The prepass output takes each slot where a pass expects it: a clear of each slot to
// its own value reads back from that slot's target.
TEST_F(FrameBackingRasterTest, PrepassSlotsReadBackWhatWasWritten)
{
    FrameBackingRaster b;
    ASSERT_TRUE(b.resize(16, 8, Options()));
    rux::Render::setOutput(&b.prepassOutput);
    rux::Render::clear(1u << 1, 7.5f, 0, 0, 0, 1.0f, 0);              // depth slot
    rux::Render::clear(1u << 4, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0);      // albedo slot
    std::vector<float> depth(16 * 8);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(depth.data(), rux::Rect{0, 0, 16, 8}, 1));
    std::vector<uint8_t> albedo(16 * 8 * 4);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(albedo.data(), rux::Rect{0, 0, 16, 8}, 4));
    rux::Render::setOutput(nullptr);
    EXPECT_EQ(7.5f, depth[0]);
    EXPECT_EQ(7.5f, depth[16 * 8 - 1]);
    // BGRA8: green is byte 1 whichever way red and blue lie.
    EXPECT_EQ(255, albedo[1]);
    EXPECT_EQ(0, albedo[0] + albedo[2]);
}

TEST_F(FrameBackingRasterTest, ResizeReportsChangesAndFreesWhatIsNoLongerAsked)
{
    FrameBackingRaster b;
    Options all;
    all.depthCopy = all.indirectTargets = all.diffuseTarget = all.reflectionTargets = all.scatterTargets = 1;
    ASSERT_TRUE(b.resize(64, 64, all));
    const void* normal = b.prepassNormal.getHandle();
    EXPECT_FALSE(b.resize(64, 64, all));  // same size and options: nothing changes
    EXPECT_EQ(normal, b.prepassNormal.getHandle());

    // Everything exists, wired as the passes use it.
    EXPECT_TRUE(b.prepassDepthCopy.valid(false));
    EXPECT_EQ(&b.mainColor, slot(b.indirectCompositeOutput, 0));
    EXPECT_EQ(&b.indirectColor, slot(b.indirectCompositeOutput, 1));
    EXPECT_EQ(&b.indirectMask, slot(b.indirectOutput, 1));
    EXPECT_EQ(rux::PIXEL_FORMAT_RG8, b.indirectMask.getDesc().format);
    EXPECT_EQ(&b.indirectDepth, b.indirectOutput.getDesc().attachments[8].renderBuffer);
    EXPECT_EQ(&b.sharedBuffer, b.diffuseBounceResult);
    EXPECT_EQ(&b.sharedBuffer, b.reflectionGatherResult);
    EXPECT_EQ(rux::PIXEL_FORMAT_RG16, b.reflectionTraceCoords.getDesc().format);
    EXPECT_EQ(&b.sharedBuffer, slot(b.scatterPrepassOutput, 0));
    EXPECT_EQ(&b.scatterDir, slot(b.scatterPrepassOutput, 2));
    EXPECT_EQ(&b.mainDepth, b.scatterPrepassOutput.getDesc().attachments[8].renderBuffer);
    EXPECT_EQ(&b.sharedBuffer, b.scatterBlurInput[0]);
    EXPECT_EQ(&b.scatterTemp, b.scatterBlurResult[0]);
    EXPECT_EQ(&b.scatterTemp, b.scatterBlurInput[1]);
    EXPECT_EQ(&b.sharedBuffer, b.scatterBlurResult[1]);
    EXPECT_EQ(&b.scatterTemp, slot(b.scatterBlurOutput[0], 0));

    // Screen reflections off: their targets go, the shared buffer stays for the others.
    Options noReflection = all;
    noReflection.reflectionTargets = 0;
    EXPECT_TRUE(b.resize(64, 64, noReflection));
    EXPECT_FALSE(b.reflectionTraceCoords.valid(false));
    EXPECT_FALSE(b.reflectionTraceMask.valid(false));
    EXPECT_FALSE(b.reflectionGatherOutput.valid(false));
    EXPECT_EQ(nullptr, b.reflectionGatherResult);
    EXPECT_TRUE(b.sharedBuffer.valid(false));

    // Only scatter keeps it, then nothing does.
    Options scatterOnly;
    scatterOnly.scatterTargets = 1;
    EXPECT_TRUE(b.resize(64, 64, scatterOnly));
    EXPECT_TRUE(b.sharedBuffer.valid(false));
    EXPECT_FALSE(b.diffuseBounceOutput.valid(false));
    EXPECT_FALSE(b.indirectOutput.valid(false));
    EXPECT_FALSE(b.indirectColor.valid(false));
    EXPECT_FALSE(b.prepassDepthCopy.valid(false));
    EXPECT_TRUE(b.resize(64, 64, Options()));
    EXPECT_FALSE(b.sharedBuffer.valid(false));
    EXPECT_FALSE(b.scatterTemp.valid(false));
    EXPECT_EQ(nullptr, b.scatterBlurResult[1]);

    // Without screen reflection or diffuse the material slots are empty.
    Options noMaterial;
    noMaterial.noMaterialTargets = 1;
    EXPECT_TRUE(b.resize(64, 64, noMaterial));
    EXPECT_TRUE(b.prepassOutput.getDesc().attachments[3].empty());
    EXPECT_TRUE(b.prepassOutput.getDesc().attachments[4].empty());
    EXPECT_FALSE(b.prepassAlbedo.valid(false));
    EXPECT_FALSE(b.resize(64, 64, noMaterial));

    // A new size re-creates every target at that size.
    EXPECT_TRUE(b.resize(32, 16, noMaterial));
    EXPECT_EQ(32, b.prepassDepth.getDesc().width);
    EXPECT_EQ(16, b.scratchColor.getDesc().height);
    EXPECT_EQ(32u, b.getWidth());
    EXPECT_EQ(32, b.prepassOutput.getWidth());
}

}  // namespace
}  // namespace qorv
