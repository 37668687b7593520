// On the device (lavapipe): a smudge stroke whose paint to drag ("All Layers") is of
// another size than the painted tile (made at the size a reduced viewport shows) says so
// and smudges the painted layer's own paint; of the tile's size, it smudges the source's.
// A brush with fade dynamics draws the stroke's alpha again as the stroke grows.
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/SmudgeTool.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

using SmudgeDeviceSourcesGpu = rux::test::GpuTest;

constexpr uint32_t kSourcesTile = 64;

TEST_F(SmudgeDeviceSourcesGpu, ASourceOfAnotherSizeIsSaidAndTheLayerIsSmudged)
{
    // The plane z = 0 over x, y in -1..1 at UV 0..1; the layer white left of u 0.5, black
    // right of it; the sources all green. A drag from u 0.4 to 0.7 along v 0.5.
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kSourcesTile, kSourcesTile);
    const std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 13, 0.4f, 0.025f, 0.05f, 1.0f);
    const auto whiteThenBlack = transfer_test::whiteThenBlack(kSourcesTile);
    const auto green = [](int, int, float* v) { v[0] = v[2] = 0.0f, v[1] = v[3] = 1.0f; };
    struct Case {
        const char* what;
        uint32_t sourceSide;
        bool said;       // the warning names the sizes
        bool greenLaid;  // the source's paint is dragged
    };
    const Case cases[] = {
        {"the tile's size", kSourcesTile, false, true},
        {"half the tile's size", kSourcesTile / 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> unused;
        const SmartReference<TextureResource> tile =
            transfer_test::makeTexture(kSourcesTile, whiteThenBlack, unused, true);
        const SmartReference<TextureResource> source = transfer_test::makeTexture(c.sourceSide, green, unused, true);
        ASSERT_TRUE(tile && source);
        const SmartReference<TextureResourceSet> sources = TextureResourceSet::create(source);
        SmudgeTool smudge;
        smudge.setSmudgeDistance(1.0f);
        smudge.setSmudgeOver(0);
        smudge.setSources(sources.get());
        const uint32_t logged = Log::getBufferLength(false);
        ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, tile->getTexture()));
        // A hand-over of the same stroke says nothing more.
        ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, tile->getTexture()));
        rux::Render::finish();
        std::string log;
        Log::getBuffer(log, false);
        const std::string said = log.substr(std::min<size_t>(logged, log.size()));
        const std::string sizes = std::to_string(c.sourceSide) + " x " + std::to_string(c.sourceSide);
        const size_t first = said.find("Smudge: the layers to smudge are " + sizes);
        EXPECT_EQ(first != std::string::npos, c.said) << said;
        if (first != std::string::npos)
            EXPECT_EQ(said.find("Smudge: the layers to smudge", first + 1), std::string::npos) << "said twice";
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(tile->getTexture(), false);
        ASSERT_TRUE(back);
        const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
        // On the drag's row in the black half: green dragged in, or the layer's white.
        const size_t at = (size_t(kSourcesTile / 2) * kSourcesTile + size_t(kSourcesTile * 0.6f)) * 4;
        const float r = float(texels[at]) / 65535.0f, g = float(texels[at + 1]) / 65535.0f;
        if (c.greenLaid) {
            EXPECT_GT(g, 0.5f);
            EXPECT_LT(r, 0.1f);
        } else {
            EXPECT_GT(r, 0.5f) << "the layer's white dragged into the black";
            EXPECT_NEAR(r, g, 1e-3f) << "no green";
        }
    }
}

// A brush whose flow follows the stroke's fade: the stroke alpha is drawn again from every
// dab at each hand-over, each dab at the flow of its share of the stroke so far (1 at the
// start, 0 at the newest dab, each as the adaptive flow of such close dabs gives it), so the smear fades toward the brush and what lay at the
// stroke's end takes more as the stroke goes on. Checked at texels along the drag
// against 1 - prod(1 - flow_i s_i) over the dabs' falloffs s_i (full within half the
// radius at hardness 0.5).
TEST_F(SmudgeDeviceSourcesGpu, WithFadeDynamicsTheAlphaFollowsTheStrokeAsItGrows)
{
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kSourcesTile, kSourcesTile);
    const std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 13, 0.4f, 0.025f, 0.05f, 0.5f);
    PaintStroke stroke;
    stroke.brush.flow.value = 1.0f;
    stroke.brush.flow.pressureMode = BrushLinkFade;
    std::vector<float> unused;
    const SmartReference<TextureResource> tile =
        transfer_test::makeTexture(kSourcesTile, transfer_test::whiteThenBlack(kSourcesTile), unused, true);
    ASSERT_TRUE(tile);
    SmudgeTool smudge;
    smudge.setSmudgeDistance(1.0f);
    smudge.setSmudgeOver(0);
    smudge.setAlphaDynamics(stroke, 0.0f, 1.0f);
    // Under the fade link a dab's flow is its adaptive flow at dabs 0.02 radii apart (the
    // drag's dabs carry no spacing of their own, so the least, 0.01 of two radii): five
    // times the share of its disc the dab before leaves uncovered.
    const double lens = 2.0 * std::acos(0.01) - 0.01 * std::sqrt(4.0 - 0.0004);
    const float adaptive = float(5.0 * (M_PI - lens) / M_PI);
    const auto model = [&drag, adaptive](size_t dabs, int x, int y) {
        const float u = (float(x) + 0.5f) / float(kSourcesTile), v = (float(y) + 0.5f) / float(kSourcesTile);
        double left = 1.0;
        for (size_t i = 0; i < dabs; ++i) {
            const float flow = adaptive * (1.0f - float(i) / float(dabs - 1));
            const float r = std::hypot(u - drag[i].uvPosition.x, v - drag[i].uvPosition.y) / drag[i].radius;
            left *= 1.0 - double(flow) * std::clamp((1.0f - r) / 0.5f, 0.0f, 1.0f);
        }
        return 1.0 - left;
    };
    // Along the row v 0.5 from the drag's start to past its end, and beside it.
    const std::vector<std::pair<int, int>> texels = {{24, 32}, {28, 32}, {33, 32}, {37, 31}, {40, 32}, {42, 33},
                                                     {44, 32}, {46, 32}, {35, 35}};
    for (const size_t dabs : {size_t(7), drag.size()}) {
        SCOPED_TRACE(dabs);
        const std::vector<StrokePoint> sofar(drag.begin(), drag.begin() + std::ptrdiff_t(dabs));
        ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, sofar, 2.0f, 1.0f, tile->getTexture()));
        const rux::Texture* alpha = smudge.strokeAlpha(UDIMTile{0, 0});
        ASSERT_TRUE(alpha);
        const std::vector<float> got = transfer_test::readR16(*alpha);
        ASSERT_EQ(got.size(), size_t(kSourcesTile) * kSourcesTile);
        for (const auto& [x, y] : texels)
            EXPECT_NEAR(got[size_t(y) * kSourcesTile + size_t(x)], model(dabs, x, y), 0.004)
                << "texel " << x << ", " << y;
    }
}

}  // namespace
}  // namespace qorv
