// The auto image box on the device: texture sizes, when the owner's render runs, and
// what it drew (read back; row 0 is the bottom row).
#include "gui/AutoImageBox.h"

#include "gui/GUIDraw.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <vector>

namespace qorv {
namespace {

TEST(AutoImageBoxTest, TargetSizesClampToOneThrough4096)
{
    // At ratio 2, 100.7 by 50.2 points is 201.4 by 100.4 pixels and gives 201 by 100, while 3000
    // points would be 6000 and stops at 4096. A negative or NaN width ends at 1.
    const struct {
        float w, h, ratio;
        uint32_t outW, outH;
    } cases[] = {
        {300, 0, 1, 300, 1}, {5000, 20, 1, 4096, 20}, {100.7f, 50.2f, 2, 201, 100}, {-4, 3000, 2, 1, 4096},
        {NAN, 10, 1, 1, 10},
    };
    for (const auto& c : cases) {
        // No case expects 0, so an output left unwritten fails.
        uint32_t w = 0, h = 0;
        AutoImageBox::targetSize(c.w, c.h, c.ratio, w, h);
        EXPECT_EQ(c.outW, w) << c.w;
        EXPECT_EQ(c.outH, h) << c.h;
    }
    SmartReference<AutoImageBox> box(new AutoImageBox());
    box->setBounds(GUIRect(0, 0, 300, 80));
    // The desired height follows the width, 300 / 2 = 150, and not the 80 of the bounds.
    box->aspect = 2.0f;
    float dw, dh;
    bool sx, sy;
    box->getDesiredSize(dw, dh, sx, sy);
    EXPECT_EQ(300.0f, dw);
    EXPECT_EQ(150.0f, dh);
    EXPECT_TRUE(sx);
}

class AutoImageBoxGpuTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to leave too,
        // before GUIDraw is initialised.
        if (IsSkipped())
            return;
        GUIDraw::destroy();
        GUIDraw::init(1.0f);
    }
    void TearDown() override
    {
        GUIDraw::destroy();
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(AutoImageBoxGpuTest, RendersOnResizeAndOnRequestOnly)
{
    SmartReference<AutoImageBox> box(new AutoImageBox());
    box->setBounds(GUIRect(0, 0, 64, 0));  // 0 high
    int renders = 0;
    // Captured by reference: a copy of box held by its own callback would keep the box alive for
    // good.
    box->render = [&] {
        ++renders;
        rux::Render::setOutput(box->getOutput());
        rux::Render::clear(rux::CLEAR_COLOR0, 1.0f, 0.0f, 0.0f, 1.0f);
    };
    GUIDraw::beginScene(false);
    box->drawSelf();
    ASSERT_TRUE(box->getTexture());
    EXPECT_EQ(64u, box->getTexture()->getDesc().width);
    EXPECT_EQ(1u, box->getTexture()->getDesc().height) << "a box 0 high still gets one row";
    EXPECT_EQ(1, renders);
    EXPECT_EQ(1001u, box->getTexture()->getTile());

    // dirty starts true, so the count stays at 1 only if the first draw cleared it.
    box->drawSelf();
    EXPECT_EQ(1, renders) << "nothing changed";
    box->dirty = true;
    box->drawSelf();
    EXPECT_EQ(2, renders);
    bool again = true;
    box->needsRefresh = [&] { return again; };
    // A new size, dirty and needsRefresh all ask at once, yet the count goes up by one, from 2 to
    // 3.
    box->setBounds(GUIRect(0, 0, 5000, 16));
    box->dirty = true;
    box->drawSelf();
    EXPECT_EQ(4096u, box->getTexture()->getDesc().width);
    EXPECT_EQ(3, renders);
    GUIDraw::endScene();

    // What render drew is in the texture.
    rux::Output output;
    ASSERT_TRUE(output.create(&box->getTexture()->getTexture(), nullptr));
    rux::Render::setOutput(&output);
    std::vector<uint8_t> pixel(4);
    EXPECT_TRUE(rux::Render::copyOutputToMemory(pixel.data(), rux::Rect{100, 5, 1, 1}, 0));
    // output is a local, so it is unbound before it goes out of scope.
    rux::Render::setOutput(nullptr);
    EXPECT_EQ(255, pixel[2]) << "red (BGRA)";
    EXPECT_EQ(0, pixel[0]);
}

}  // namespace
}  // namespace qorv
