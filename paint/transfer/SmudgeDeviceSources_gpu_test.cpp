// On the device (lavapipe): a smudge stroke whose paint to drag ("All Layers") is of
// another size than the painted tile (made at the size a reduced viewport shows) says so
// and smudges the painted layer's own paint; of the tile's size, it smudges the source's.
#include "paint/transfer/CloneDeviceStroke.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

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
    testing::GBufferTestScene scene({{{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                      {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
                                    kSourcesTile, kSourcesTile);
    std::vector<StrokePoint> drag;
    for (int i = 0; i <= 12; ++i) {
        StrokePoint dab;
        dab.subMesh = scene.sub.get();
        const float u = 0.4f + 0.025f * float(i);
        dab.uvPosition = vec4(u, 0.5f, 0, 0);
        dab.surfacePosition = dab.position = vec4(-1.0f + 2.0f * u, 0.0f, 0.0f, 1.0f);
        dab.radius = 0.05f;
        dab.hardness = 1.0f;
        drag.push_back(dab);
    }
    const auto whiteThenBlack = [](int x, int, float* v) {
        v[0] = v[1] = v[2] = x < int(kSourcesTile) / 2 ? 1.0f : 0.0f;
        v[3] = 1.0f;
    };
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
        SmudgeDeviceStroke smudge;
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

}  // namespace
}  // namespace qorv
