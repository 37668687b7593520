// On the device (lavapipe): the paint engine's one smudge tool lays stroke after stroke.
// Each stroke starts from nothing with the smudge settings as they are then, what it
// keeps shows in the memory report until it ends, and the end of a stroke that another
// has followed leaves the new one alone.
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/PaintStickerStroke.h"
#include "paint/transfer/SmudgeStickerStroke.h"

#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/LayerPainter.h"
#include "paint/TransferToolSettings.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

using SmudgeToolStrokesGpu = rux::test::GpuTest;

constexpr uint32_t kStrokesSide = 64;

TEST_F(SmudgeToolStrokesGpu, EachStrokeStartsAfreshWithTheSettingsOfItsStart)
{
    // The plane z = 0 at UV 0..1, the layer white left of u 0.5 and black right of it; a
    // drag from u 0.4 to 0.7 along v 0.5.
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kStrokesSide, kStrokesSide);
    const std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 13, 0.4f, 0.025f, 0.05f, 1.0f);
    const UDIMTile first{0, 0};
    // The red at the drag's row in the black half: white dragged in raises it.
    const auto redInTheBlack = [](TextureResource& tile) {
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(tile.getTexture(), false);
        if (!back)
            return -1.0f;
        const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
        return float(texels[(size_t(kStrokesSide / 2) * kStrokesSide + size_t(kStrokesSide * 0.6f)) * 4]) / 65535.0f;
    };
    SmudgeTool& tool = SmudgeTool::instance();
    SmudgeToolSettings::shared().smudgeOver = SmudgeOverAllMeshes;
    struct Case {
        float distance;
        bool dragged;
    };
    // The setting read at each stroke's start: at distance 0 nothing moves.
    for (const Case c : {Case{0.0f, false}, Case{1.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.distance);
        std::vector<float> unused;
        const SmartReference<TextureResource> tile =
            transfer_test::makeTexture(kStrokesSide, transfer_test::whiteThenBlack(kStrokesSide), unused, true);
        ASSERT_TRUE(tile);
        SmudgeToolSettings::shared().smudgeDistance = c.distance;
        tool.startStroke();
        const uint64_t stroke = tool.strokeNumber();
        EXPECT_EQ(tool.laid(first), 0u) << "the stroke before is gone";
        EXPECT_EQ(tool.strokeAlpha(first), nullptr);
        ASSERT_TRUE(tool.lay(first, drag, 2.0f, 1.0f, tile->getTexture()));
        rux::Render::finish();
        EXPECT_EQ(tool.laid(first), drag.size());
        // Through the transfer tool: the current copy's two sticker strokes, the last dab's
        // (complete, so the next dab's source) and the next dab's destination.
        TransferPaintTool& base = tool;
        const PaintStickerStroke* destination = base.getPaintStickerStroke(TransferPaintTool::Source);
        ASSERT_NE(destination, nullptr);
        EXPECT_NE(destination, base.getPaintStickerStroke(TransferPaintTool::Destination));
        EXPECT_TRUE(static_cast<const SmudgeStickerStroke*>(destination)->mComplete);
        EXPECT_EQ(destination->mSubmesh, scene.sub.get());
        EXPECT_NE(base.getStickerSolver(TransferPaintTool::Destination), nullptr);
        // The sticker taken to the last dab's footprint: the dab's place is the unit
        // square's centre, and a place beside it lies farther off (the sticker is wider
        // than the footprint by its margin).
        vec2 here;
        ASSERT_TRUE(static_cast<const SmudgeStickerStroke*>(destination)->placeOfPosition(drag.back().surfacePosition,
                                                                                         here));
        UVTri atDab, unit;
        for (vec4& p : atDab.stickerUV)
            p = vec4(here.x, here.y, 0.0f, 1.0f);
        atDab.stickerUV[1].x += 0.01f;
        base.getUnitRangeUVTri(atDab, unit);
        EXPECT_NEAR(unit.stickerUV[0].x, 0.5f, 1e-4f);
        EXPECT_NEAR(unit.stickerUV[0].y, 0.5f, 1e-4f);
        EXPECT_GT(unit.stickerUV[1].x - 0.5f, 0.01f);
        const float red = redInTheBlack(*tile);
        if (c.dragged)
            EXPECT_GT(red, 0.2f);
        else
            EXPECT_LT(red, 0.01f);
        tool.endStroke(stroke);
        EXPECT_EQ(tool.laid(first), 0u);
        EXPECT_EQ(base.getPaintStickerStroke(TransferPaintTool::Destination), nullptr) << "the copies went";
        base.getUnitRangeUVTri(atDab, unit);
        EXPECT_EQ(unit.stickerUV[1].x, atDab.stickerUV[1].x) << "without a copy a triangle stays as it is";
    }
    // The engine's tool in hand stays the smudge while its strokes follow one another; a
    // stroke's end lets it go.
    LayerPainter& engine = LayerPainter::engine();
    engine.setTransferPaintTool(LayerPainter::kSmudgeType);
    tool.startStroke();
    tool.startStroke();
    EXPECT_EQ(engine.getTransferPaintToolType(), LayerPainter::kSmudgeType);
    tool.endStroke(tool.strokeNumber());
    EXPECT_EQ(engine.getTransferPaintToolType(), 0u);
    // A stroke's end after the next has started: the next keeps what it laid.
    tool.startStroke();
    const uint64_t old = tool.strokeNumber();
    std::vector<float> unused;
    const SmartReference<TextureResource> tile =
        transfer_test::makeTexture(kStrokesSide, transfer_test::whiteThenBlack(kStrokesSide), unused, true);
    ASSERT_TRUE(tile);
    tool.startStroke();
    const uint64_t next = tool.strokeNumber();
    EXPECT_NE(old, next);
    ASSERT_TRUE(tool.lay(first, drag, 2.0f, 1.0f, tile->getTexture()));
    // What the stroke keeps shows in the memory report: the tile's stack, its kept copy,
    // its stroke alpha (the tile's full composite channel buffer) and what it showed
    // before the stroke, each of the tile's size.
    TransferPaintTool& base = tool;
    const TextureResource* alpha = base.getFullCompositeChannelBuffer(first, 0);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(&alpha->getTexture(), tool.strokeAlpha(first));
    EXPECT_EQ(base.getFullCompositeChannelBuffer(UDIMTile{1, 0}, 0), nullptr) << "a tile the stroke never reached";
    float textures = 0.0f;
    base.getVRAMUsage(textures, [](const rux::Texture& t) { return t.getDesc().width == kStrokesSide ? 1.0f : 0.0f; });
    EXPECT_EQ(textures, 4.0f);
    ProjectVRAMDetails details;
    base.collectVRAMDetails(&details);
    EXPECT_GT(details.categoryBytes[TransferPaintTool::kVRAMCategoryCloneOverhead], 0u);
    EXPECT_EQ(details.totalBytes, details.categoryBytes[TransferPaintTool::kVRAMCategoryCloneOverhead]);
    tool.endStroke(old);
    EXPECT_EQ(tool.laid(first), drag.size());
    EXPECT_NE(tool.strokeAlpha(first), nullptr);
    // Forced to end for another layer than the one it paints, the stroke goes on; for
    // whatever it paints, it ends.
    int another = 0;
    base.forceFinishStroke(reinterpret_cast<EffectRasterized*>(&another));
    EXPECT_EQ(tool.laid(first), drag.size());
    base.forceFinishStroke(nullptr);
    EXPECT_EQ(tool.laid(first), 0u);
    EXPECT_EQ(base.getFullCompositeChannelBuffer(first, 0), nullptr);
    tool.endStroke(next);
    ProjectVRAMDetails after;
    base.collectVRAMDetails(&after);
    EXPECT_EQ(after.totalBytes, 0u) << "nothing kept after the stroke";
    rux::Render::finish();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

// The stroke's splots wait in their symmetric copies' queues: each tick gives every copy
// its share of 20 ms (a fake clock where a batch takes 2 ms: 6.7 ms each for three copies,
// so a copy takes its first pair and three more), the stroke may end only once every queue
// is empty, and a copy's lone first splot waits for its pair until the stroke is to end.
TEST_F(SmudgeToolStrokesGpu, TheSplotQueuesAreDrainedTickByTickBeforeTheStrokeMayEnd)
{
    SmudgeTool& tool = SmudgeTool::instance();
    tool.startStroke();
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t copy = 0; copy < 3; ++copy) {
            StrokePoint point;
            point.symmetryCopy = int32_t(copy);
            point.position = vec4(float(i), float(copy), 0.0f, 1.0f);
            GPUSplot splot;
            splot.flow = float(i);
            tool.addStrokeSplot(copy, splot, point);
        }
    EXPECT_EQ(tool.queuedSplots(), 24u);
    double now = 0.0;
    int paints = 0;
    const auto clock = [&now]() { return now; };
    const auto paint = [&]() {
        now += 2.0;
        ++paints;
        return true;
    };
    ASSERT_TRUE(tool.update(clock, paint));
    EXPECT_EQ(paints, 12) << "four batches a copy";
    ASSERT_EQ(tool.paintedDabs().size(), 15u);
    // Copy by copy, each from its queue's front.
    for (size_t k = 0; k < 15; ++k) {
        EXPECT_EQ(tool.paintedDabs()[k].symmetryCopy, int32_t(k / 5)) << k;
        EXPECT_EQ(tool.paintedDabs()[k].position.x, float(k % 5)) << k;
    }
    int ticks = 0;
    while (!tool.requestFinishStroke() && ticks < 100) {
        ASSERT_TRUE(tool.update(clock, paint));
        ++ticks;
    }
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(tool.paintedDabs().size(), 24u);
    EXPECT_EQ(tool.queuedSplots(), 0u);

    // A new stroke: one splot waits for its pair, and goes once the stroke is to end.
    tool.startStroke();
    EXPECT_EQ(tool.queuedSplots(), 0u) << "the stroke before's queues go";
    tool.addStrokeSplot(0, GPUSplot{}, StrokePoint{});
    paints = 0;
    ASSERT_TRUE(tool.update(clock, paint));
    EXPECT_EQ(paints, 0);
    EXPECT_FALSE(tool.requestFinishStroke());
    ASSERT_TRUE(tool.update(clock, paint));
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(tool.requestFinishStroke());

    // The engine's split dab lists reach the tool's queues through its hook, each splot in
    // its list's copy with the stroke point it was made from.
    ASSERT_TRUE(LayerPainter::SmudgeSplotHook) << "the tool registers the engine's hand-over";
    StrokePoint from;
    from.flow = 0.25f;
    from.hardness = 0.75f;
    from.radius = 0.125f;
    from.uvPosition = vec4(0.375f, 0.625f, 0, 0);
    from.symmetryCopy = 0;
    LayerPainter::SmudgeSplotHook(GPUSplot{}, from, 2);
    EXPECT_EQ(tool.queuedSplots(), 1u);
    EXPECT_FALSE(tool.requestFinishStroke());
    while (!tool.requestFinishStroke())
        ASSERT_TRUE(tool.update(nullptr, paint));
    ASSERT_EQ(tool.paintedDabs().size(), 2u);
    const StrokePoint& got = tool.paintedDabs().back();
    EXPECT_EQ(got.symmetryCopy, 2);
    EXPECT_EQ(got.flow, 0.25f);
    EXPECT_EQ(got.hardness, 0.75f);
    EXPECT_EQ(got.radius, 0.125f);
    EXPECT_EQ(got.uvPosition.x, 0.375f);
    EXPECT_EQ(got.uvPosition.y, 0.625f);
    tool.finishStrokeInternal(true);
}

// A sticker cut short by the mesh's border is never the next dab's source: after a dab at
// the plane's edge (its rays run off the mesh before the brush's radius) the source stays
// the last complete sticker, that of the dab before.
TEST_F(SmudgeToolStrokesGpu, AStickerCutShortAtTheBorderIsNotTheNextSource)
{
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kStrokesSide, kStrokesSide);
    std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 3, 0.5f, 0.05f, 0.05f, 1.0f);
    drag[2] = transfer_test::planeDrag(scene.sub.get(), 1, 0.99f, 0.0f, 0.05f, 1.0f).front();
    std::vector<float> unused;
    const SmartReference<TextureResource> tile =
        transfer_test::makeTexture(kStrokesSide, transfer_test::whiteThenBlack(kStrokesSide), unused, true);
    ASSERT_TRUE(tile);
    SmudgeTool& tool = SmudgeTool::instance();
    tool.startStroke();
    ASSERT_TRUE(tool.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, tile->getTexture()));
    TransferPaintTool& base = tool;
    const auto* source = static_cast<const SmudgeStickerStroke*>(base.getPaintStickerStroke(TransferPaintTool::Source));
    const auto* destination =
        static_cast<const SmudgeStickerStroke*>(base.getPaintStickerStroke(TransferPaintTool::Destination));
    ASSERT_TRUE(source && destination);
    EXPECT_FALSE(destination->mComplete) << "the edge dab's sticker";
    vec2 place;
    EXPECT_TRUE(destination->placeOfPosition(drag[2].surfacePosition, place));
    EXPECT_TRUE(source->mComplete);
    EXPECT_TRUE(source->placeOfPosition(drag[1].surfacePosition, place)) << "the dab before's sticker serves on";
    tool.finishStrokeInternal(true);
}

}  // namespace
}  // namespace qorv
