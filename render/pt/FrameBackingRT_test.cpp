/*
 * Makes path tracer frame backings on the device and checks, through texture, buffer and output
 * descriptions, what a resize leaves behind. No pass runs here; the evidence is formats, sizes,
 * attachment pointers and handles. Backings are resized repeatedly, because what a change keeps,
 * remakes or releases matters as much as the first creation. Two tests override fields of the
 * shared device context and first set up a guard that puts them back.
 */
#include "render/pt/FrameBackingRT.h"

#include "core/Log.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Restores the device context's flags a test changes.
struct BackingRTContextFlags {
    // The copy is taken when the guard is constructed, so declare the guard before the first write
    // to the context.
    rux::Context saved = rux::Render::getContext();
    // Runs on early exits too, such as a failed ASSERT, so later tests see the device's real
    // values. Only the two fields named here come back; a test that changes another one has to add
    // it.
    ~BackingRTContextFlags()
    {
        rux::Render::context().radianceTextures = saved.radianceTextures;
        rux::Render::context().maxStorageBufferRange = saved.maxStorageBufferRange;
    }
};

// Motion vectors stay off, and the defaults of one radiance channel and 8-bit object indices
// stand; the first test's expectations depend on these.
FrameBackingRT::Options fullBackingOptions()
{
    FrameBackingRT::Options o;
    o.prepass = true;
    o.prepassDepth = true;
    o.prepassObjectIndex = true;
    o.features = true;
    return o;
}

using FrameBackingRTTest = rux::test::GpuTest;

TEST_F(FrameBackingRTTest, ResizeMakesWhatTheOptionsAsk)
{
    FrameBackingRT b;
    EXPECT_EQ(b.getPrepassDepth(), nullptr);
    EXPECT_FALSE(b.ready());

    FrameBackingRT::Options o = fullBackingOptions();
    ASSERT_TRUE(b.resize(32, 16, o));
    EXPECT_TRUE(b.ready());
    EXPECT_EQ(b.getPrepassDepth(), &b.prepassDepth);
    EXPECT_EQ(b.prepassDepth.getDesc().format, rux::PIXEL_FORMAT_R_FLOAT32);
    EXPECT_EQ(b.prepassObjectIndex.getDesc().format, rux::PIXEL_FORMAT_R8_UINT);
    EXPECT_EQ(b.prepassGeometry.getDesc().format, rux::PIXEL_FORMAT_RG_FLOAT32);
    EXPECT_FALSE(b.prepassMotionVectors.valid(false));
    EXPECT_EQ(b.featureTexture.getDesc().width, 32u);
    EXPECT_EQ(b.featureTexture.getDesc().depth, 2u);
    EXPECT_EQ(b.overlayOutput, &b.overlayFeaturesOutput);
    EXPECT_EQ(b.lastOptions[0], 1u);
    EXPECT_EQ(b.lastOptions[1], 8u);
    const rux::OutputDesc& prepass = b.prepassOutput.getDesc();
    EXPECT_EQ(prepass.attachments[0].texture, &b.prepassDepth);
    EXPECT_EQ(prepass.attachments[1].texture, &b.prepassObjectIndex);
    EXPECT_EQ(prepass.attachments[2].texture, &b.prepassGeometry);
    EXPECT_EQ(prepass.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer, &b.mainDepth);
    // 32 bytes a pixel, so 32 x 16 pixels give 16384 bytes for each of the six buffers below.
    const size_t queue = 32u * 16u * 32u;
    for (const rux::Buffer* q : {&b.pathStates[0], &b.pathStates[1], &b.lightRays, &b.scatteringRays,
                                 &b.indirectRays, &b.indirectHits})
        EXPECT_EQ(q->getDesc().size, queue);
    EXPECT_EQ(b.hitIndices[1].getDesc().size, 32u * 16u * 4u);
    // The shading outputs: path state 0 for primary and even bounces, 1 for odd ones.
    EXPECT_EQ(b.primaryShadingOutput.getDesc().loadStoreAttachments[4].buffer, &b.pathStates[0]);
    EXPECT_EQ(b.secondaryShadingOutputs[0].getDesc().loadStoreAttachments[4].buffer, &b.pathStates[0]);
    EXPECT_EQ(b.secondaryShadingOutputs[1].getDesc().loadStoreAttachments[4].buffer, &b.pathStates[1]);
    EXPECT_EQ(b.cameraOutput.getDesc().loadStoreAttachments[5].texture, &b.featureTexture);
    EXPECT_EQ(b.dispatchOutput.getDesc().loadStoreAttachments[1].buffer, &b.dispatchArguments);

    // Nothing changed: nothing is made again.
    const void* counters = b.counters.getHandle();
    const void* states = b.pathStates[0].getHandle();
    // False alone does not mean unchanged, as a refused resize returns it too. A remade buffer
    // would have the same description, so the handle is what can show a rebuild.
    EXPECT_FALSE(b.resize(32, 16, o));
    EXPECT_EQ(b.pathStates[0].getHandle(), states);

    // Features off keep a 1 x 1 texture, so the outputs that list it stay valid; no
    // prepass depth means no prepass depth to hand out. The counters survive it all.
    o.features = false;
    o.prepassDepth = false;
    o.motionVectors = true;
    // The size is the same as before, so true here means that a change of options alone causes a
    // rebuild.
    ASSERT_TRUE(b.resize(32, 16, o));
    EXPECT_TRUE(b.featureTexture.valid(false));
    EXPECT_EQ(b.featureTexture.getDesc().width, 1u);
    EXPECT_EQ(b.featureTexture.getDesc().height, 1u);
    EXPECT_EQ(b.overlayOutput, &b.mainOutput);
    EXPECT_EQ(b.getPrepassDepth(), nullptr);
    // The counters hold a fixed sixteen words, independent of frame size and options, so a rebuild
    // can keep the buffer.
    EXPECT_EQ(b.counters.getHandle(), counters);

    // Absent targets close up: the device takes colour targets only from 0 on.
    EXPECT_EQ(b.prepassOutput.getDesc().attachments[0].texture, &b.prepassObjectIndex);
    // Without depth, the object index moves to slot 0 and geometry to slot 1, which puts motion
    // vectors at 2.
    EXPECT_EQ(b.prepassOutput.getDesc().attachments[2].texture, &b.prepassMotionVectors);
    o.prepassObjectIndex = false;
    ASSERT_TRUE(b.resize(48, 16, o));
    // Geometry comes and goes with the object index, so dropping that option frees two slots and
    // motion vectors come first.
    EXPECT_EQ(b.prepassOutput.getDesc().attachments[0].texture, &b.prepassMotionVectors);
    EXPECT_FALSE(b.prepassObjectIndex.valid(false));
    EXPECT_EQ(b.counters.getHandle(), counters);
    EXPECT_EQ(b.pathStates[0].getDesc().size, 48u * 16u * 32u);
}

// One backing goes from 8 to 16 to 32 bits at a constant 16 x 8 size, so the later steps succeed
// only if a new index width is itself a reason to rebuild.
TEST_F(FrameBackingRTTest, ObjectIndexWidthFollowsTheOptions)
{
    struct Case {
        uint32_t bits;
        uint8_t textureFormat;
        uint8_t bufferFormat;
    };
    const Case cases[] = {
        {8, rux::PIXEL_FORMAT_R8_UINT, rux::BUFFER_FORMAT_R8_UINT},
        {16, rux::PIXEL_FORMAT_R16_UINT, rux::BUFFER_FORMAT_R16_UINT},
        {32, rux::PIXEL_FORMAT_R32_UINT, rux::BUFFER_FORMAT_R32_UINT},
    };
    FrameBackingRT b;
    for (const Case& c : cases) {
        FrameBackingRT::Options o = fullBackingOptions();
        o.objectIndexBits = c.bits;
        o.radianceChannels = 2;
        ASSERT_TRUE(b.resize(16, 8, o)) << c.bits;
        EXPECT_EQ(b.prepassObjectIndex.getDesc().format, c.textureFormat) << c.bits;
        for (const rux::Buffer& ids : b.objectIndices) {
            // The division by 8 comes after the multiplication: 128 pixels give 128, 256 and 512
            // bytes.
            EXPECT_EQ(ids.getDesc().size, 16u * 8u * c.bits / 8u) << c.bits;
            EXPECT_EQ(ids.getDesc().format, c.bufferFormat) << c.bits;
        }
        EXPECT_EQ(b.lastOptions[1], c.bits);
    }
}

TEST_F(FrameBackingRTTest, RadianceIsATextureOrABufferAsTheDeviceWrites)
{
    BackingRTContextFlags restore;
    for (const bool textures : {true, false}) {
        SCOPED_TRACE(textures ? "radiance textures" : "radiance buffer");
        // Set before prepareShader and resize, because the shader define and the backing's
        // resource must follow the same form.
        rux::Render::context().radianceTextures = textures;
        ShaderResourceDesc desc;
        FrameBackingRT::prepareShader(desc);
        EXPECT_EQ(desc.defines.size(), textures ? 1u : 0u);
        if (textures) {
            EXPECT_EQ(std::string(desc.defines[0].name), "RT_RADIANCE_TEXTURE");
        }

        FrameBackingRT b;
        FrameBackingRT::Options o = fullBackingOptions();
        o.radianceChannels = 2;
        ASSERT_TRUE(b.resize(16, 8, o));
        EXPECT_EQ(b.radianceTexture.valid(false), textures);
        EXPECT_EQ(b.radianceBuffer.valid(false), !textures);
        if (textures) {
            EXPECT_EQ(b.radianceTexture.getDesc().depth, 2u);
            EXPECT_EQ(b.radianceTexture.getDesc().format, rux::PIXEL_FORMAT_RGBA_FLOAT16);
        } else {
            // 128 pixels, two channels and 8 bytes a texel, the size of an RGBA16F texel: 2048
            // bytes.
            EXPECT_EQ(b.radianceBuffer.getDesc().size, 16u * 8u * 2u * 8u);
        }
        rux::OutputDesc od;
        // A false return covers both the buffer form and no attachment, so the slot's pointers are
        // checked as well.
        EXPECT_EQ(b.attachRadianceBuffer(od, 3), textures);
        EXPECT_EQ(od.loadStoreAttachments[3].texture != nullptr, textures);
        EXPECT_EQ(od.loadStoreAttachments[3].buffer != nullptr, !textures);
        // Every output that writes radiance holds the same target.
        const rux::LoadStoreOutputAttachment& direct = b.directOutput.getDesc().loadStoreAttachments[0];
        EXPECT_EQ(direct.texture, od.loadStoreAttachments[3].texture);
        EXPECT_EQ(direct.buffer, od.loadStoreAttachments[3].buffer);
        b.bindRadianceBuffer();
    }
}

// A queue larger than one binding reaches would be clipped by the device: the last
// pixels' rays lost. Such a frame, and options no shader is built for, are refused
// whole, and the backing recovers with the next good resize.
TEST_F(FrameBackingRTTest, RefusesWhatCannotBeBoundWhole)
{
    BackingRTContextFlags restore;
    // This is 32768 bytes; at 33 x 32 a queue needs 33792.
    rux::Render::context().maxStorageBufferRange = 32u * 32u * 32u;  // a 32 x 32 queue exactly
    struct Case {
        uint32_t width, height, channels, bits;
        bool made;
    };
    const Case cases[] = {
        {32, 32, 1, 8, true},
        {33, 32, 1, 8, false},  // the queues pass the binding's reach
        {0, 16, 1, 8, false},
        {16, 16, 0, 8, false},
        {16, 16, 3, 8, false},
        {16, 16, 1, 12, false},
        {100000, 1, 1, 8, false},  // past the device's textures
    };
    // One backing serves the whole table, so a refusal after the first row meets a backing that is
    // already filled and must release what the last good resize made.
    FrameBackingRT b;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FrameBackingRT::Options o = fullBackingOptions();
        o.radianceChannels = c.channels;
        o.objectIndexBits = c.bits;
        const uint32_t errors = Log::getBufferLength(true);
        EXPECT_EQ(b.resize(c.width, c.height, o), c.made);
        EXPECT_EQ(b.ready(), c.made);
        if (!c.made) {
            EXPECT_GT(Log::getBufferLength(true), errors);
            EXPECT_FALSE(b.mainOutput.valid(false));
            EXPECT_FALSE(b.dispatchOutput.valid(false));
            EXPECT_FALSE(b.pathStates[0].valid(false));
            EXPECT_FALSE(b.cameraOutput.valid(false));
            EXPECT_EQ(b.getPrepassDepth(), nullptr);
            // The pointer has to return to mainOutput, as the features overlay output it pointed
            // to has been released.
            EXPECT_EQ(b.overlayOutput, &b.mainOutput);
            // The same good size as before is made again, not reported unchanged.
            EXPECT_TRUE(b.resize(32, 32, fullBackingOptions()));
            EXPECT_TRUE(b.ready());
        }
    }
}

}  // namespace
}  // namespace qorv
