#include "render/FrameBacking.h"

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

class TestBacking : public FrameBacking {
public:
    rux::Texture* getPrepassDepth() override { return nullptr; }
};

rux::TextureDesc colorDesc(uint8_t format)
{
    rux::TextureDesc d;
    d.format = format;
    d.global = false;
    return d;
}

using FrameBackingTest = rux::test::GpuTest;

TEST_F(FrameBackingTest, ResizeCreatesOnlyWhatChanged)
{
    TestBacking b;
    EXPECT_FALSE(b.mainColor.valid(false));
    rux::TextureDesc d = colorDesc(rux::PIXEL_FORMAT_RGBA_FLOAT16);
    ASSERT_TRUE(b.resize(64, 32, d, true));
    EXPECT_EQ(64, d.width);
    EXPECT_TRUE(d.renderTarget);
    EXPECT_EQ(64u, b.getWidth());
    EXPECT_EQ(32u, b.getHeight());
    EXPECT_TRUE(b.mainDepth.valid(false));
    EXPECT_TRUE(b.depthOutput.valid(false));
    EXPECT_FALSE(b.mainOutput.getDesc().attachments[8].empty());
    EXPECT_EQ(rux::PIXEL_FORMAT_DEPTH24_STENCIL8, b.mainDepth.getDesc().format);
    EXPECT_TRUE(b.mainDepth.getDesc().shaderLoad);

    // Same size, format and depth: nothing is created again.
    const void* before = b.mainColor.getHandle();
    d = colorDesc(rux::PIXEL_FORMAT_RGBA_FLOAT16);
    EXPECT_FALSE(b.resize(64, 32, d, true));
    EXPECT_EQ(before, b.mainColor.getHandle());

    // The scratch targets go with an effective resize.
    b.allocateScratchBuffer(true, true);
    EXPECT_TRUE(b.scratchOutput.valid(false));

    // Same size without depth: the depth output is gone and the main output has none.
    d = colorDesc(rux::PIXEL_FORMAT_RGBA_FLOAT16);
    EXPECT_TRUE(b.resize(64, 32, d, false));
    EXPECT_FALSE(b.depthOutput.valid(false));
    EXPECT_FALSE(b.mainDepth.valid(false));
    EXPECT_TRUE(b.mainOutput.getDesc().attachments[8].empty());
    EXPECT_FALSE(b.scratchColor.valid(false));
    EXPECT_FALSE(b.scratchDepth.valid(false));
    EXPECT_FALSE(b.scratchOutput.valid(false));

    // A shader-written target is a different target; the flag is cleared afterwards.
    d = colorDesc(rux::PIXEL_FORMAT_RGBA_FLOAT16);
    d.loadStore = true;
    EXPECT_TRUE(b.resize(64, 32, d, false));
    EXPECT_TRUE(b.mainColor.getDesc().loadStore);
    EXPECT_FALSE(d.loadStore);
}

TEST_F(FrameBackingTest, DividedSizesNeverReachZero)
{
    TestBacking b;
    EXPECT_EQ(1u, b.getWidth(4));  // empty backing
    rux::TextureDesc d = colorDesc(rux::PIXEL_FORMAT_RGBA8);
    ASSERT_TRUE(b.resize(2, 9, d, false));
    const struct {
        unsigned divisor, width, height;
    } cases[] = {{1, 2, 9}, {2, 1, 4}, {4, 1, 2}, {16, 1, 1}, {0, 2, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.width, b.getWidth(c.divisor)) << c.divisor;
        EXPECT_EQ(c.height, b.getHeight(c.divisor)) << c.divisor;
    }
}

TEST_F(FrameBackingTest, UnusableFormatsFallBackToHalfFloat)
{
    const rux::Context& ctx = rux::Render::getContext();
    // A block-compressed format is never a render target.
    TestBacking b;
    rux::TextureDesc d = colorDesc(rux::PIXEL_FORMAT_BC7);
    ASSERT_TRUE(b.resize(16, 16, d, false));
    EXPECT_EQ(rux::PIXEL_FORMAT_RGBA_FLOAT16, d.format);
    EXPECT_EQ(rux::PIXEL_FORMAT_RGBA_FLOAT16, b.mainColor.getDesc().format);

    // The compact float format is kept only where shaders may write it when asked to.
    d = colorDesc(rux::PIXEL_FORMAT_R11G11B10_FLOAT);
    d.loadStore = true;
    ASSERT_TRUE(b.resize(16, 16, d, false));
    const rux::FormatSupport& f = ctx.formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
    EXPECT_EQ(f.renderTarget && f.loadStore ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16,
              b.mainColor.getDesc().format);
}

TEST_F(FrameBackingTest, ScratchTargetsFollowTheMainColour)
{
    if (!rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT].renderTarget)
        GTEST_SKIP() << "the device cannot render to the compact float format";
    TestBacking b;
    rux::TextureDesc d = colorDesc(rux::PIXEL_FORMAT_R11G11B10_FLOAT);
    ASSERT_TRUE(b.resize(32, 16, d, true));

    // First use takes the main colour's format, even the compact one.
    b.allocateScratchBuffer(false, false);
    ASSERT_TRUE(b.scratchColor.valid(false));
    EXPECT_EQ(rux::PIXEL_FORMAT_R11G11B10_FLOAT, b.scratchColor.getDesc().format);
    EXPECT_FALSE(b.scratchDepth.valid(false));
    EXPECT_TRUE(b.scratchOutput.getDesc().attachments[8].empty());

    // The second call, still refusing the compact format, turns it into RGBA16F.
    b.allocateScratchBuffer(false, false);
    EXPECT_EQ(rux::PIXEL_FORMAT_RGBA_FLOAT16, b.scratchColor.getDesc().format);
    EXPECT_EQ(32, b.scratchColor.getDesc().width);

    // Depth joins the output on demand, at the colour's size, not shader readable.
    b.allocateScratchBuffer(true, true);
    ASSERT_TRUE(b.scratchDepth.valid(false));
    EXPECT_EQ(16, b.scratchDepth.getDesc().height);
    EXPECT_FALSE(b.scratchDepth.getDesc().shaderLoad);
    EXPECT_FALSE(b.scratchOutput.getDesc().attachments[8].empty());
    EXPECT_FALSE(b.scratchOutput.getDesc().attachments[0].empty());

    // Explicit descriptions: the output holds exactly what this call gave.
    rux::TextureDesc sd = colorDesc(rux::PIXEL_FORMAT_RGBA8);
    sd.width = 8;
    sd.height = 8;
    sd.renderTarget = true;
    b.allocateScratchBuffer(&sd, nullptr);
    EXPECT_TRUE(b.scratchDepth.valid(false));  // made earlier, kept
    EXPECT_TRUE(b.scratchOutput.getDesc().attachments[8].empty());
    EXPECT_EQ(8, b.scratchOutput.getWidth());
}

// The picture kept after a scene render comes back over whatever was drawn since (the
// interfaces of a tick), until the targets change.
TEST_F(FrameBackingTest, KeptSceneComesBackUntilTheTargetsChange)
{
    TestBacking b;
    rux::TextureDesc d = colorDesc(rux::PIXEL_FORMAT_RGBA8);
    ASSERT_TRUE(b.resize(16, 8, d, true));
    EXPECT_FALSE(b.restoreScene()) << "nothing kept yet";
    auto fill = [&](float r, float g, float bl) {
        rux::Render::setOutput(&b.mainOutput);
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, r, g, bl, 1.0f, 0.5f, 0);
        rux::Render::setOutput(nullptr);
    };
    auto firstPixel = [&] {
        uint8_t pixels[16 * 8 * 4] = {};
        rux::Render::setOutput(&b.mainOutput);
        EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels, rux::Rect{0, 0, 16, 8}, 0));
        rux::Render::setOutput(nullptr);
        return uint32_t(pixels[0]) | uint32_t(pixels[1]) << 8 | uint32_t(pixels[2]) << 16;
    };
    fill(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(b.keepScene());
    fill(0.0f, 0.0f, 1.0f);
    ASSERT_EQ(firstPixel(), 0xFF0000u);
    ASSERT_TRUE(b.restoreScene());
    EXPECT_EQ(firstPixel(), 0x0000FFu);
    // Again, as every still tick does.
    fill(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(b.restoreScene());
    EXPECT_EQ(firstPixel(), 0x0000FFu);

    // New targets: the kept picture is of the old ones.
    d = colorDesc(rux::PIXEL_FORMAT_RGBA8);
    ASSERT_TRUE(b.resize(8, 8, d, true));
    EXPECT_FALSE(b.restoreScene());
    // Kept without depth, restored without depth.
    d = colorDesc(rux::PIXEL_FORMAT_RGBA8);
    ASSERT_TRUE(b.resize(8, 8, d, false));
    ASSERT_TRUE(b.keepScene());
    EXPECT_TRUE(b.restoreScene());
}

// The unjittered projection and the view matrix a pass drawing `view` uses.
void passMatrices(const View& view, matrix& projection, matrix& viewMatrix)
{
    const int previous = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
    std::memcpy(projection.m, rux::Mat::getProjection(), sizeof(projection.m));
    rux::Mat::pop();
    rux::Mat::setMode(previous);
    viewMatrix = view.transform;
    viewMatrix.invertAffine();
}

TEST_F(FrameBackingTest, TheSceneDepthRecordIsCurrentOnlyForItsPictureAndTravelsWithTheKeptScene)
{
    TestBacking b;
    rux::TextureDesc d = colorDesc(rux::PIXEL_FORMAT_RGBA8);
    ASSERT_TRUE(b.resize(16, 8, d, true));
    View v;
    v.width = 16, v.height = 8;
    v.transform.m[14] = 5.0f;
    matrix p, m;
    passMatrices(v, p, m);
    EXPECT_EQ(b.currentSceneDepth(p, m, 7, 16, 8), nullptr) << "nothing recorded";
    b.recordSceneDepth(v, vec2(0.25f, -0.5f), 7);
    const FrameBacking::SceneDepth* r = b.currentSceneDepth(p, m, 7, 16, 8);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->jitter.x, 0.25f);
    EXPECT_EQ(r->jitter.y, -0.5f);
    EXPECT_EQ(b.currentSceneDepth(p, m, 8, 16, 8), nullptr) << "the scene changed";
    EXPECT_EQ(b.currentSceneDepth(p, m, 7, 8, 8), nullptr) << "another size";
    View other = v;
    other.fieldOfView = 50.0f;
    matrix po, mo;
    passMatrices(other, po, mo);
    EXPECT_EQ(b.currentSceneDepth(po, m, 7, 16, 8), nullptr) << "another projection";
    other = v;
    other.transform.m[12] = 0.001f;
    passMatrices(other, po, mo);
    EXPECT_EQ(b.currentSceneDepth(p, mo, 7, 16, 8), nullptr) << "another camera place";

    // A still tick puts the kept scene back over whatever the interfaces drew, and with it
    // the record of its depth.
    ASSERT_TRUE(b.keepScene());
    b.forgetSceneDepth();
    EXPECT_EQ(b.currentSceneDepth(p, m, 7, 16, 8), nullptr);
    ASSERT_TRUE(b.restoreScene());
    r = b.currentSceneDepth(p, m, 7, 16, 8);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->jitter.x, 0.25f);

    // New targets hold no picture yet.
    d = colorDesc(rux::PIXEL_FORMAT_RGBA8);
    ASSERT_TRUE(b.resize(16, 16, d, true));
    v.height = 16;
    passMatrices(v, p, m);
    EXPECT_EQ(b.currentSceneDepth(p, m, 7, 16, 16), nullptr);
    EXPECT_FALSE(b.restoreScene());
    // Without a depth buffer there is no depth to record.
    d = colorDesc(rux::PIXEL_FORMAT_RGBA8);
    ASSERT_TRUE(b.resize(16, 16, d, false));
    b.recordSceneDepth(v, vec2(0.0f, 0.0f), 7);
    EXPECT_EQ(b.currentSceneDepth(p, m, 7, 16, 16), nullptr);
}

TEST(FrameBudgetTest, WindowAveragesAndOutliers)
{
    FrameBudget budget(100.0f);
    budget.reset(60, 0);
    EXPECT_NEAR(16.667f, budget.targetFrameTime, 1e-3f);
    EXPECT_EQ(60u, budget.getCapacity());
    for (int i = 0; i < 61; ++i)
        budget.addSample(float(i), 0.5f);
    // The 61st sample dropped the first.
    EXPECT_EQ(60u, budget.getSampleCount());
    float first[2];
    budget.getSample(0, first);
    EXPECT_EQ(1.0f, first[0]);
    EXPECT_FLOAT_EQ((1.0f + 60.0f) / 2.0f, budget.average[0]);
    EXPECT_FLOAT_EQ(0.5f, budget.average[1]);

    // An outlier empties the window and leaves the averages as they were.
    budget.addSample(150.0f, 1.0f);
    EXPECT_EQ(0u, budget.getSampleCount());
    EXPECT_FLOAT_EQ(30.5f, budget.average[0]);
    budget.addSample(10.0f, 1.0f);
    EXPECT_FLOAT_EQ(10.0f, budget.average[0]);
    EXPECT_FLOAT_EQ(1.0f, budget.average[1]);

    // Rate 0: no target time and no room; recording stays inside the (empty) window.
    budget.reset(0, 0);
    EXPECT_EQ(0.0f, budget.targetFrameTime);
    EXPECT_EQ(0.0f, budget.average[0]);
    budget.addSample(5.0f, 1.0f);
    budget.update(1.0f);
    EXPECT_EQ(0u, budget.getSampleCount());

    // An explicit window overrides the rate.
    budget.reset(30, 4);
    EXPECT_EQ(4u, budget.getCapacity());
    EXPECT_NEAR(33.333f, budget.targetFrameTime, 1e-3f);
}

}  // namespace
}  // namespace qorv
