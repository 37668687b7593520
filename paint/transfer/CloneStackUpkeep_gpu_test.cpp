// On the device (lavapipe): a "Current Layer" clone stroke over two UDIM tiles reads the
// tool's own stacks and brings them up to date before each dab. A dab whose source lies
// on a tile the stroke had not reached yet copies that tile's layer (the tile joins the
// stroke and takes its copy first); one whose source stays on the stroke's tile copies
// that tile's layer. The stacks' set the upkeep replaces is never read afterwards.
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/CloneStampTestTool.h"
#include "paint/transfer/CloneStampTool.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/LayerPainter.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/Render.h"
#include "texproject/Layer.h"
#include "texproject/UDIMTilesTestSupport.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kUpkeepSide = 64;
constexpr uint32_t kChannel = 0;

using CloneStackUpkeepGpu = transfer_test::FreshCloneStampGpu;

// The painted layer's channel buffers, by tile (the tools' target channel buffers).
std::map<UDIMTile, SmartReference<TextureResource>>& layerTiles()
{
    static std::map<UDIMTile, SmartReference<TextureResource>> tiles;
    return tiles;
}

TextureResource* layerTileOf(const EffectRasterized*, const UDIMTile& tile, uint32_t)
{
    const auto found = layerTiles().find(tile);
    return found == layerTiles().end() ? nullptr : found->second.get();
}

TEST_F(CloneStackUpkeepGpu, ADabWhoseSourceLiesOnATileNewToTheStrokeCopiesThatTilesLayer)
{
    // One surface over two tiles: x < 0 in cell (0, 0), x > 0 in cell (1, 0).
    testing::GBufferTestScene scene({{{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                      {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                                     {{1.0f, 0.0f}, {2.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                      {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
                                    kUpkeepSide, kUpkeepSide);
    const UDIMTile first{0, 0}, second{1, 0};
    useUDIMTiles(scene.project, kUpkeepSide, {first, second});
    std::vector<float> scratch;
    const auto flat = [](float r, float g) {
        return [r, g](int, int, float* v) { v[0] = r, v[1] = g, v[2] = 0.0f, v[3] = 1.0f; };
    };
    // The layer is red on the first tile, green on the second.
    layerTiles()[first] = transfer_test::makeTexture(kUpkeepSide, flat(1.0f, 0.0f), scratch, true, false, 1001);
    layerTiles()[second] = transfer_test::makeTexture(kUpkeepSide, flat(0.0f, 1.0f), scratch, true, false, 1002);
    ASSERT_TRUE(layerTiles()[first] && layerTiles()[second]);
    SmartReference<Layer> layer(new Layer);
    layer->project = &scene.project;
    LayerPainter& engine = LayerPainter::engine();
    engine.setTarget(kUpkeepSide, kUpkeepSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    engine.setTargetOwner(layer);
    const auto hook = TransferPaintTool::TargetChannelBufferHook;
    TransferPaintTool::TargetChannelBufferHook = &layerTileOf;
    // Whatever the test's end, the engine and the hook are let go.
    struct Restore {
        decltype(hook) was;
        ~Restore()
        {
            LayerPainter::engine().clearTarget();
            LayerPainter::engine().setTargetOwner(SmartReference<Layer>());
            TransferPaintTool::TargetChannelBufferHook = was;
            layerTiles().clear();
        }
    } restore{hook};

    const auto worldAt = [](float x) { return vec4(x, 0.0f, 0.0f, 1.0f); };
    struct Case {
        const char* what;
        float sourceX;
        float red, green;
        bool secondJoins;
    };
    const Case cases[] = {
        {"the source on the stroke's tile", -0.7f, 1.0f, 0.0f, false},
        {"the source on a tile new to the stroke", 0.5f, 0.0f, 1.0f, true},
    };
    int dummy = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stroke started on the first tile: its stacks hold that tile alone.
        base.deleteChannelStackSets();
        base.mStrokeTarget = reinterpret_cast<const EffectRasterized*>(&dummy);
        base.mSelectFrom = TransferPaintTool::kSelectFromCurrentLayer;
        base.mStrokeChannels = 1u << kChannel;
        base.mStrokePaintTiles = {first, second};
        base.mStrokeTouchedTiles = {first};
        base.mMaxTileSize = kUpkeepSide;
        base.updateChannelSets();
        ASSERT_TRUE(base.getChannelStackTexture(kChannel, first));
        ASSERT_FALSE(base.getChannelStackTexture(kChannel, second));
        // As a hand-over passes it: the tile's stack texture as the stroke found it.
        const rux::Texture& handed = base.getChannelStackTexture(kChannel, first)->getTexture();

        SurfaceContact source, start;
        source.subMesh = start.subMesh = scene.sub.get();
        source.hitPos = worldAt(c.sourceX);
        source.uv = vec4(c.sourceX + 1.0f, 0.5f, 0, 0);
        start.hitPos = worldAt(-0.3f);
        start.uv = vec4(0.7f, 0.5f, 0, 0);
        StrokePoint dab;
        dab.subMesh = scene.sub.get();
        dab.surfacePosition = dab.position = start.hitPos;
        dab.uvPosition = start.uv;
        dab.radius = 0.05f;
        dab.hardness = 1.0f;
        const SmartReference<TextureResource> target =
            transfer_test::makeTexture(kUpkeepSide, flat(0.0f, 0.0f), scratch, true);
        ASSERT_TRUE(target);
        CloneDeviceStroke stroke;
        stroke.setOnUDIMTiles(true);
        stroke.setChannel(kChannel);
        stroke.readToolStacks(true, true);
        ASSERT_TRUE(stroke.lay(first, {dab}, source, start, 2.0f, 1.0f, handed, target->getTexture()));
        EXPECT_EQ(base.mStrokeTouchedTiles.count(second), c.secondJoins ? 1u : 0u);
        EXPECT_EQ(base.getChannelStackTexture(kChannel, second) != nullptr, c.secondJoins);
        rux::Render::finish();
        SmartReference<Image> laid = LayerPaintSupport::downloadTexture(target->getTexture(), false);
        ASSERT_TRUE(laid);
        const auto* t = reinterpret_cast<const uint16_t*>(laid->getData());
        // The dab's centre: x -0.3 is u 0.7 of the first tile.
        const size_t centre = (size_t(kUpkeepSide / 2) * kUpkeepSide + size_t(0.7f * kUpkeepSide)) * 4;
        EXPECT_NEAR(float(t[centre]) / 65535.0f, c.red, 0.02f);
        EXPECT_NEAR(float(t[centre + 1]) / 65535.0f, c.green, 0.02f);
    }
    base.deleteChannelStackSets();
    base.mStrokeTarget = nullptr;
}

}  // namespace
}  // namespace qorv
