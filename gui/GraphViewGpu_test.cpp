// The value graph on the device: "ui/graph.frag" fills the area under each value of the
// values texture, column by column from the left, with the guides on top. Drawn offscreen
// at one pixel a point and read back (row 0 is the bottom row) and measured against the
// heights the values ask for.
#include "gui/GraphView.h"

#include "gui/GUIDraw.h"
#include "gui/GuiOffscreenTestSupport.h"
#include "gui/UIFrame.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <cmath>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kW = 96, kH = 64;
// The graph's bounds: a 64 x 48 inner area inside its one-point border.
constexpr float kX = 8, kY = 8, kInnerW = 64, kInnerH = 48;

class GraphViewGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        GUIDraw::destroy();
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }

    // Draws the graph on black; BGRA8 pixels, bottom row first.
    std::vector<uint8_t> draw(GraphView& graph)
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        return test::drawOffscreen<uint8_t>(kW, kH, rux::PIXEL_FORMAT_BGRA8, black, [&] {
            if (!GUIDraw::isInitialized())
                GUIDraw::init(1.0f);
            graph.animateSelf();
            GUIDraw::beginScene(true);
            graph.drawSelf();
            GUIDraw::endScene();
        });
    }

    static const uint8_t* at(const std::vector<uint8_t>& p, uint32_t x, uint32_t y) { return &p[(size_t(y) * kW + x) * 4]; }

    // Pixels of inner column i that are the graph's pure red.
    static int redIn(const std::vector<uint8_t>& p, int column)
    {
        int n = 0;
        for (uint32_t y = uint32_t(kY) + 1; y < uint32_t(kY + 1 + kInnerH); ++y) {
            const uint8_t* c = at(p, uint32_t(kX) + 1 + uint32_t(column), y);
            n += c[2] > 200 && c[1] < 40 && c[0] < 40;
        }
        return n;
    }

    SmartReference<GraphView> makeGraph()
    {
        SmartReference<GraphView> graph(new GraphView());
        graph->setBounds(GUIRect(kX, kY, kX + kInnerW + 2, kY + kInnerH + 2));
        graph->setGraphRange(0.0f, 48.0f);
        graph->setGraphColor(vec4(1.0f, 0.0f, 0.0f, 1.0f));
        return graph;
    }
};

TEST_F(GraphViewGpuTest, TheShaderFillsUnderEachValueFromTheLeft)
{
    SmartReference<GraphView> graph = makeGraph();
    graph->animateSelf();
    ASSERT_EQ(64, graph->getHistoryLength());
    // Half a history: the first 32 columns, heights of one point per value unit.
    for (int i = 0; i < 32; ++i)
        graph->addValue(float(i) * 1.5f);
    std::vector<uint8_t> p = draw(*graph);
    ASSERT_TRUE(graph->getValuesTexture()) << "the values went into a texture";
    EXPECT_EQ(32u, graph->getValuesTexture()->getDesc().width);
    EXPECT_EQ(rux::PIXEL_FORMAT_R_FLOAT32, graph->getValuesTexture()->getDesc().format);
    for (int i = 0; i < 64; ++i) {
        const int want = i < 32 ? int(std::lround(float(i) * 1.5f)) : 0;
        EXPECT_NEAR(want, redIn(p, i), 1) << "column " << i;
    }
    // Filled from the bottom: the lowest inner row of column 20 is red, above its value not.
    EXPECT_GT(at(p, uint32_t(kX) + 21, uint32_t(kY) + 1)[2], 200);
    EXPECT_LT(at(p, uint32_t(kX) + 21, uint32_t(kY) + 1 + 35)[2], 40);
    // Nothing outside the inner area but the frame.
    EXPECT_EQ(0, at(p, 2, 2)[2]);
    EXPECT_EQ(0, at(p, kW - 4, kH - 4)[2]);
}

TEST_F(GraphViewGpuTest, AFullHistoryScrollsAndAHigherValueWidensTheRange)
{
    SmartReference<GraphView> graph = makeGraph();
    graph->animateSelf();
    // 80 values into 64 columns: the newest 64 remain, value 96 doubles the range.
    for (int i = 0; i < 80; ++i)
        graph->addValue(i == 79 ? 96.0f : float(i % 8) * 6.0f);
    graph->addGuide(48.0f, vec4(0.0f, 1.0f, 0.0f, 1.0f));
    std::vector<uint8_t> p = draw(*graph);
    ASSERT_EQ(64u, graph->getValues().size());
    for (int i = 0; i < 63; ++i) {
        const int value = (i + 16) % 8 * 6;  // column i shows value i + 16
        EXPECT_NEAR(int(std::lround(value * 48.0 / 96.0)), redIn(p, i), 1) << "column " << i;
    }
    EXPECT_NEAR(48, redIn(p, 63), 1) << "the newest value reaches the top";
    // The guide at 48 now sits half way up, drawn over the area.
    int green = 0;
    for (int i = 0; i < 64; ++i)
        for (uint32_t y = uint32_t(kY) + 23; y <= uint32_t(kY) + 27; ++y)
            green += at(p, uint32_t(kX) + 1 + uint32_t(i), y)[1] > 200;
    EXPECT_GE(green, 60);

    // Cleared values drop the texture; the guide still draws against the range.
    graph->clearValues();
    EXPECT_FALSE(graph->getValuesTexture());
    p = draw(*graph);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(0, redIn(p, i)) << "column " << i;
}

}  // namespace
}  // namespace qorv
