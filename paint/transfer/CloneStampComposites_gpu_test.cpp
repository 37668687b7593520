// On the device (lavapipe): the clone's dabs mix over the clone stamp's small composite
// of the stroke's channel, one texture a channel whatever the tile. Strokes that take
// turns on one channel each still mix over their own copy; the composites are kept while
// they match, counted in the memory report and let go channel by channel.
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/CloneStampTestTool.h"
#include "paint/transfer/CloneStampTool.h"

#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kSide = 64;

using CloneStampCompositesGpu = transfer_test::FreshCloneStampGpu;

using transfer_test::countedTextures;

void compositeStripes(int x, int y, float* v)
{
    v[0] = float(x) / float(kSide - 1), v[1] = float(y) / float(kSide - 1), v[2] = float((x / 4 + y / 4) % 2);
    v[3] = 1.0f;
}

// One clone stroke over the plane: its dabs (a drag along v 0.5 from u `u`), its target, and the
// stroke laying them from the plane's left.
struct CompositeStroke {
    CompositeStroke(testing::GBufferTestScene& scene, float u, uint32_t channel)
        : dabs(transfer_test::planeDrag(scene.sub.get(), 6, u, 0.03f, 0.06f, 0.6f)),
          target(transfer_test::makeTexture(kSide, compositeStripes, stored, true))
    {
        source.subMesh = start.subMesh = scene.sub.get();
        source.uv = vec4(0.25f, 0.5f, 0, 0);
        source.hitPos = vec4(-0.5f, 0.0f, 0.0f, 1.0f);
        start.uv = dabs.front().uvPosition;
        start.hitPos = dabs.front().position;
        stroke.setChannel(channel);
    }
    // Lays the first `count` dabs (the stroke as it had grown by then).
    bool lay(size_t count, const rux::Texture& stack)
    {
        const std::vector<StrokePoint> grown(dabs.begin(), dabs.begin() + std::ptrdiff_t(count));
        return target && stroke.lay(UDIMTile{0, 0}, grown, source, start, 2.0f, 0.8f, stack, target->getTexture());
    }
    std::vector<StrokePoint> dabs;
    std::vector<float> stored;
    SmartReference<TextureResource> target;
    SurfaceContact source, start;
    CloneDeviceStroke stroke;
};

TEST_F(CloneStampCompositesGpu, StrokesTakingTurnsOnAChannelsCompositeEachMixOverTheirOwnCopy)
{
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kSide, kSide);
    std::vector<float> stored;
    const SmartReference<TextureResource> stack = transfer_test::makeTexture(kSide, compositeStripes, stored);
    ASSERT_TRUE(stack);
    // Each stroke laid alone, in two hand-overs.
    std::vector<uint8_t> alone[2];
    for (int k = 0; k < 2; ++k) {
        CompositeStroke stroke(scene, k == 0 ? 0.5f : 0.56f, 0);
        ASSERT_TRUE(stroke.lay(3, stack->getTexture()) && stroke.lay(6, stack->getTexture()));
        alone[k] = transfer_test::textureBytes(stroke.target->getTexture());
        ASSERT_FALSE(alone[k].empty());
    }
    rux::Texture* composite = clone.getSmallCompositeTexture(UDIMTile{3, 2}, 0);
    ASSERT_NE(composite, nullptr) << "the channel's composite, for every tile";
    EXPECT_EQ(composite->getDesc().width, kSide);
    EXPECT_EQ(composite, clone.getSmallCompositeTexture(UDIMTile{0, 0}, 0));

    // Taking turns: each hand-over of one stroke comes after one of the other.
    CompositeStroke first(scene, 0.5f, 0), second(scene, 0.56f, 0);
    for (size_t count : {size_t(3), size_t(6)}) {
        ASSERT_TRUE(first.lay(count, stack->getTexture()));
        ASSERT_TRUE(second.lay(count, stack->getTexture()));
    }
    EXPECT_EQ(clone.getSmallCompositeTexture(UDIMTile{0, 0}, 0), composite) << "one composite served both";
    EXPECT_EQ(transfer_test::textureBytes(first.target->getTexture()), alone[0]);
    EXPECT_EQ(transfer_test::textureBytes(second.target->getTexture()), alone[1]);
}

TEST_F(CloneStampCompositesGpu, ACompositeIsKeptWhileItMatchesCountedAndLetGoByChannel)
{
    const float before = countedTextures(base);
    rux::TextureDesc desc;
    desc.width = desc.height = kSide;
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    base.updateChannelCompositeTextures(5, desc);
    rux::Texture* made = base.getSmallCompositeTexture(UDIMTile{0, 0}, 5);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(base.getSmallCompositeTexture(UDIMTile{0, 0}, 4), nullptr) << "made on demand, channel by channel";
    EXPECT_EQ(countedTextures(base), before + 1.0f);
    ProjectVRAMDetails details;
    base.collectVRAMDetails(&details);
    EXPECT_EQ(details.categoryBytes[TransferPaintTool::kVRAMCategoryCloneOverhead], made->getDesc().getMemorySize());

    base.updateChannelCompositeTextures(5, desc);
    EXPECT_EQ(base.getSmallCompositeTexture(UDIMTile{0, 0}, 5), made) << "a matching composite is kept";
    rux::OutputDesc output;
    base.updateDrawCompositeOutput(output, UDIMTile{1, 0}, 5);
    EXPECT_EQ(output.attachments[0].texture, made);

    struct Case {
        const char* what;
        void (*change)(rux::TextureDesc&);
    };
    const Case cases[] = {
        {"another size", [](rux::TextureDesc& d) { d.width = d.height = kSide / 2; }},
        {"another format", [](rux::TextureDesc& d) { d.format = rux::PIXEL_FORMAT_R16; }},
        {"other flags", [](rux::TextureDesc& d) { d.loadStore = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rux::TextureDesc other = desc;
        c.change(other);
        base.updateChannelCompositeTextures(5, other);
        const rux::Texture* remade = base.getSmallCompositeTexture(UDIMTile{0, 0}, 5);
        ASSERT_NE(remade, nullptr);
        EXPECT_EQ(remade->getDesc().width, other.width);
        EXPECT_EQ(remade->getDesc().format, other.format);
        EXPECT_EQ(remade->getDesc().loadStore, other.loadStore);
        base.updateChannelCompositeTextures(5, desc);
    }
    {
        // A stroke whose buffers have no size yet asks for a composite of none.
        rux::test::ReportCapture capture;
        rux::TextureDesc none = desc;
        none.width = none.height = 0;
        base.updateChannelCompositeTextures(5, none);
        EXPECT_EQ(base.getSmallCompositeTexture(UDIMTile{0, 0}, 5), nullptr) << "no size, no composite";
        EXPECT_FALSE(capture.contains("invalid TextureDesc")) << capture.all();
        base.updateChannelCompositeTextures(5, desc);
    }

    base.updateChannelCompositeTextures(0, desc);
    EXPECT_EQ(countedTextures(base), before + 2.0f);
    base.destroyChannelCompositeTextures(5);
    EXPECT_EQ(base.getSmallCompositeTexture(UDIMTile{0, 0}, 5), nullptr);
    EXPECT_NE(base.getSmallCompositeTexture(UDIMTile{0, 0}, 0), nullptr);
    base.deallocatePaintBuffers();
    EXPECT_EQ(base.getSmallCompositeTexture(UDIMTile{0, 0}, 0), nullptr) << "the paint buffers take them along";
    EXPECT_EQ(countedTextures(base), 0.0f);
    base.updateChannelCompositeTextures(TransferPaintTool::kChannelCount, desc);
    EXPECT_EQ(countedTextures(base), 0.0f) << "no channel past the last";
}

}  // namespace
}  // namespace qorv
