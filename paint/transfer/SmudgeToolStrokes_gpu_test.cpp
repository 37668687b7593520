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
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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


// The plane's triangle under each dab and its weights (triangle 0: corners (0, 0), (1, 0),
// (1, 1) in UV; triangle 1: (0, 0), (1, 1), (0, 1)).
void onPlaneTriangles(std::vector<StrokePoint>& drag)
{
    for (StrokePoint& dab : drag) {
        const float a = dab.uvPosition.x, b = dab.uvPosition.y;
        dab.triangle = a >= b ? 0 : 1;
        dab.barycentric = a >= b ? vec3(1.0f - a, a - b, b) : vec3(1.0f - b, a, b - a);
    }
}

// The engine's smudge runs only for a target, spaces its dabs a texel of its buffers
// apart (marking a dab each time its countdown runs out), counts the tiles its stickers
// reach until a composite is asked for, ends a running stroke when the scene is prepared
// anew, and finds each newly unwrapped sticker's u axis in the one before.
TEST_F(SmudgeToolStrokesGpu, TheToolRunsForATargetSpacesItsDabsAndCountsTheTilesItTouches)
{
    SmudgeTool& tool = SmudgeTool::instance();
    TransferPaintTool& base = tool;
    LayerPainter& engine = LayerPainter::engine();
    engine.clearTransferPaintTool();
    base.startRunning(true);
    EXPECT_EQ(engine.getTransferPaintToolType(), 0u) << "no target project";
    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    engine.setTarget(kStrokesSide, kStrokesSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    engine.setTargetOwner(layer);
    base.startRunning(true);
    EXPECT_EQ(engine.getTransferPaintToolType(), LayerPainter::kSmudgeType);
    base.startRunning(false);
    EXPECT_EQ(engine.getTransferPaintToolType(), LayerPainter::kSmudgeType) << "the stroke's end lets it go";
    engine.clearTransferPaintTool();
    // The engine starts it by type code (the smudge viewport tool's surface hit).
    TransferPaintTool::registerEngineTools();
    LayerPainter::startRunningTransferTool(LayerPainter::kSmudgeType, true);
    EXPECT_EQ(engine.getTransferPaintToolType(), LayerPainter::kSmudgeType);
    engine.clearTransferPaintTool();

    // Spacing: a texel of the paint buffers, 1 / (1024 x 0.25).
    tool.startStroke();
    EXPECT_EQ(base.getSpacing(), 1.0f) << "no buffers yet";
    tool.mMaxTileSize = 1024;
    tool.mTextureScale = 0.25f;
    tool.computeSpacing();
    EXPECT_FLOAT_EQ(base.getSpacing(), 1.0f / 256.0f);
    PaintStroke stroke;
    stroke.newPoints.resize(1);
    float spacing = 0.5f, flow = 0.5f;
    stroke.spacingScale = 3.0f;
    base.updateSpacing(&stroke, spacing, flow, MetaSplot());
    EXPECT_FLOAT_EQ(spacing, 1.0f / 256.0f);
    EXPECT_EQ(flow, 1.0f);
    EXPECT_EQ(stroke.spacingScale, 1.0f);
    EXPECT_EQ(stroke.newPoints.back().transferMark, 1) << "the countdown ran out at once";
    EXPECT_FLOAT_EQ(stroke.newPoints.back().transferSpacing, 0.01f) << "at least 0.01";
    stroke.newPoints.resize(2);
    base.updateSpacing(&stroke, spacing, flow, MetaSplot());
    EXPECT_EQ(stroke.newPoints.back().transferMark, 0) << "0.01 less a texel is not out";
    EXPECT_FLOAT_EQ(stroke.transferCountdown, 0.01f - 1.0f / 256.0f);

    // A drag along the plane: each dab's tile is touched; each sticker unwrapped after
    // the first finds its u axis (the drag's direction, +u) in the one before, from the
    // dab's place in it, ahead of that sticker's centre.
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kStrokesSide, kStrokesSide);
    std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 13, 0.3f, 0.03f, 0.05f, 1.0f);
    onPlaneTriangles(drag);
    std::vector<float> unused;
    const SmartReference<TextureResource> tile =
        transfer_test::makeTexture(kStrokesSide, transfer_test::whiteThenBlack(kStrokesSide), unused, true);
    ASSERT_TRUE(tile);
    tool.mMergeShader.dropPermutations();
    const size_t transferMerges = base.mMergeShaders.getPermutationCount();
    tool.startStroke();
    EXPECT_TRUE(tool.touchedTiles().empty());
    const StickerSolver* firstCopys = base.getStickerSolver(TransferPaintTool::Destination);
    ASSERT_NE(firstCopys, nullptr);
    int unwrapped = 0;
    for (size_t n = 1; n <= drag.size(); ++n) {
        SCOPED_TRACE(n);
        const int solves = tool.stickerSolves();
        ASSERT_TRUE(tool.lay(UDIMTile{0, 0}, std::vector<StrokePoint>(drag.begin(), drag.begin() + long(n)), 2.0f,
                             1.0f, tile->getTexture()));
        // The dab's sticker, complete on the plane, is the next dab's source.
        const auto* last = static_cast<const SmudgeStickerStroke*>(base.getPaintStickerStroke(TransferPaintTool::Source));
        ASSERT_TRUE(last && last->mComplete);
        const float axis = std::sqrt(last->mUAxisInPrevious.x * last->mUAxisInPrevious.x +
                                     last->mUAxisInPrevious.y * last->mUAxisInPrevious.y);
        if (n > 1 && tool.stickerSolves() > solves) {
            ++unwrapped;
            EXPECT_NEAR(last->mUAxisInPrevious.x, 1.0f, 1e-3f);
            EXPECT_NEAR(axis, 1.0f, 1e-4f);
            EXPECT_GT(last->mUVOffset.x, 0.5f);
            EXPECT_NEAR(last->mUVOffset.y, 0.5f, 1e-3f);
        } else {
            EXPECT_EQ(axis, 0.0f) << "a reused or first sticker";
        }
    }
    EXPECT_GT(unwrapped, 0) << "the drag leaves a sticker's margin";
    EXPECT_EQ(base.getStickerSolver(TransferPaintTool::Destination), firstCopys);
    // A symmetric copy's dab unwraps its sticker with a solver of its own.
    std::vector<StrokePoint> mirrored = drag;
    mirrored.push_back(drag.front());
    mirrored.back().symmetryCopy = 1;
    ASSERT_TRUE(tool.lay(UDIMTile{0, 0}, mirrored, 2.0f, 1.0f, tile->getTexture()));
    const StickerSolver* secondCopys = base.getStickerSolver(TransferPaintTool::Destination);
    ASSERT_NE(secondCopys, nullptr);
    EXPECT_NE(secondCopys, firstCopys);
    EXPECT_FALSE(secondCopys->mSticker.empty());
    EXPECT_FALSE(firstCopys->mSticker.empty()) << "the first copy's stays";
    // Its merges drew from its own merge programs: the smudge merge's variant is the one
    // made there (asking for it makes nothing new), and the transfer tool's pile gained none.
    const size_t smudgeMerges = tool.mMergeShader.getPermutationCount();
    ASSERT_GT(smudgeMerges, 0u);
    const bool fromCurrentLayer = base.mSelectFrom != TransferPaintTool::kSelectFromAllLayers;
    EXPECT_NE(tool.mMergeShader.getShader(TransferMergePass::smudgeMergeVariant(fromCurrentLayer)), nullptr);
    EXPECT_EQ(tool.mMergeShader.getPermutationCount(), smudgeMerges);
    EXPECT_EQ(base.mMergeShaders.getPermutationCount(), transferMerges);
    EXPECT_EQ(tool.touchedTiles().size(), 1u);
    EXPECT_TRUE(tool.touchedTiles().count(UDIMTile{0, 0}));

    // The queues: a composite is asked for when a copy's queue runs dry; the tiles
    // touched so far are kept until the next tick.
    const GPUSplot splot;
    const auto paintNothing = [] { return true; };
    tool.addStrokeSplot(0, splot, drag[0]);
    tool.addStrokeSplot(0, splot, drag[1]);
    tool.addStrokeSplot(0, splot, drag[2]);
    EXPECT_TRUE(tool.update(nullptr, paintNothing));
    EXPECT_FALSE(base.requestComposite()) << "one splot still waits";
    EXPECT_TRUE(tool.update(nullptr, paintNothing));
    EXPECT_TRUE(base.requestComposite());
    EXPECT_EQ(tool.touchedTiles().size(), 1u);
    EXPECT_TRUE(tool.update(nullptr, paintNothing));
    EXPECT_FALSE(base.requestComposite());
    EXPECT_TRUE(tool.touchedTiles().empty()) << "the composite took them";

    // Preparing the scene ends the running stroke without a merge.
    EXPECT_GT(tool.laid(UDIMTile{0, 0}), 0u);
    base.prep3DSceneObject(2.0f);
    EXPECT_EQ(tool.laid(UDIMTile{0, 0}), 0u);
    EXPECT_EQ(base.mSceneScale, 2.0f);
    EXPECT_EQ(base.getPaintStickerStroke(TransferPaintTool::Destination), nullptr);
    // So does the engine taking its paintable meshes anew; the tool keeps its scale.
    tool.startStroke();
    ASSERT_TRUE(tool.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, tile->getTexture()));
    ASSERT_GT(tool.laid(UDIMTile{0, 0}), 0u);
    engine.setPaintableMeshes({scene.sub.get()}, project);
    EXPECT_EQ(tool.laid(UDIMTile{0, 0}), 0u);
    EXPECT_EQ(base.mSceneScale, 2.0f);
    engine.setTargetOwner(SmartReference<Layer>());
    engine.clearTarget();
    rux::Render::finish();
}


// The small composites follow the destination's tiles and UV islands: one texture a
// channel per pair, kept while count and description hold, found by tile and current
// island, counted in the memory report, and emptied on request.
TEST_F(SmudgeToolStrokesGpu, EachTileAndIslandOfTheDestinationHasItsSmallCompositePerChannel)
{
    SmudgeTool& tool = SmudgeTool::instance();
    TransferPaintTool& base = tool;
    tool.startStroke();
    PaintStickerStroke* destination = base.getPaintStickerStroke(TransferPaintTool::Destination);
    ASSERT_NE(destination, nullptr);
    const UDIMTile first{0, 0}, second{1, 0};
    destination->mTileIslands[first].ranges[3] = vec4(0.1f, 0.1f, 0.1f, 0.1f);
    destination->mTileIslands[first].ranges[5] = vec4(0.3f, 0.1f, 0.1f, 0.1f);
    destination->mTileIslands[second].ranges[3] = vec4(0.0f, 0.1f, 0.1f, 0.1f);
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    const uint32_t channel = 2;
    base.updateChannelCompositeTextures(channel, desc);
    EXPECT_EQ(tool.channelCompositeCount(channel), 3u);
    EXPECT_EQ(tool.channelCompositeCount(channel + 1), 0u) << "another channel has none";
    const auto at = [&](const UDIMTile& tile, int32_t island) {
        tool.mCurrentIsland = island;
        rux::OutputDesc output;
        base.updateDrawCompositeOutput(output, tile, channel);
        rux::Texture* small = base.getSmallCompositeTexture(tile, channel);
        EXPECT_EQ(output.attachments[0].texture, small);
        tool.mCurrentIsland = -1;
        return small;
    };
    const rux::Texture* pairs[3] = {at(first, 3), at(first, 5), at(second, 3)};
    for (const rux::Texture* t : pairs) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getDesc().width, 16u);
    }
    EXPECT_NE(pairs[0], pairs[1]);
    EXPECT_NE(pairs[1], pairs[2]);
    EXPECT_NE(pairs[0], pairs[2]);
    EXPECT_EQ(SmudgeTool::smallCompositeIndex(destination->mTileIslands, second, 3), 2);
    EXPECT_EQ(at(second, 5), nullptr) << "no such pair";
    EXPECT_EQ(at(first, -1), nullptr) << "outside an island loop";
    float small = 0.0f;
    base.getVRAMUsage(small, [](const rux::Texture& t) { return t.getDesc().width == 16 ? 1.0f : 0.0f; });
    EXPECT_EQ(small, 3.0f);

    base.updateChannelCompositeTextures(channel, desc);
    EXPECT_EQ(at(first, 5), pairs[1]) << "kept while count and description hold";
    desc.width = desc.height = 32;
    base.updateChannelCompositeTextures(channel, desc);
    ASSERT_NE(at(first, 5), nullptr);
    EXPECT_EQ(at(first, 5)->getDesc().width, 32u) << "made anew for another description";
    destination->mTileIslands.erase(second);
    base.updateChannelCompositeTextures(channel, desc);
    EXPECT_EQ(tool.channelCompositeCount(channel), 2u) << "made anew for another count";
    base.destroyChannelCompositeTextures(channel);
    EXPECT_EQ(tool.channelCompositeCount(channel), 2u) << "the entries stay";
    EXPECT_EQ(at(first, 3), nullptr);
    destination->mTileIslands.clear();
    base.updateChannelCompositeTextures(channel, desc);
    EXPECT_EQ(tool.channelCompositeCount(channel), 0u) << "no island data, no textures";
    tool.finishStrokeInternal(true);
    rux::Render::finish();
}


// The stroke's first point waits for the batch after it; then the transfer tool turns the
// pending points into splots (none without a target project), which wait in the copy's
// queue while their points leave the pending list.
TEST_F(SmudgeToolStrokesGpu, PaintStrokeHoldsTheFirstPointBackThenQueuesTheSplotsOfThePoints)
{
    SmudgeTool& tool = SmudgeTool::instance();
    TransferPaintTool& base = tool;
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kStrokesSide, kStrokesSide);
    const std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 4, 0.4f, 0.02f, 0.05f, 1.0f);
    LayerPainter& engine = LayerPainter::engine();
    const TransferPaintTool::Tiles tiles{engine.paintingTileFor(UDIMTile{0, 0}, kStrokesSide, kStrokesSide)};
    tool.startStroke();
    PaintStroke stroke;
    stroke.newPoints = {drag[0]};
    EXPECT_TRUE(base.paintStroke(stroke, {}, tiles, false));
    EXPECT_EQ(stroke.newPoints.size(), 1u) << "held back, nothing generated";
    EXPECT_EQ(tool.queuedSplots(), 0u);
    // The next batch starts at the held point: it goes in front again, the point after it
    // marked a dab; without a target project nothing is generated and nothing leaves.
    stroke.newPoints = drag;
    EXPECT_TRUE(base.paintStroke(stroke, {}, tiles, false));
    ASSERT_EQ(stroke.newPoints.size(), drag.size() + 1);
    EXPECT_EQ(stroke.newPoints[1].transferMark, 1);
    EXPECT_EQ(tool.queuedSplots(), 0u);

    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    engine.setTarget(kStrokesSide, kStrokesSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    engine.setTargetOwner(layer);
    tool.startStroke();
    stroke.newPoints = {drag[0]};
    EXPECT_TRUE(base.paintStroke(stroke, {}, tiles, false));
    stroke.newPoints = drag;
    EXPECT_TRUE(base.paintStroke(stroke, {}, tiles, false));
    EXPECT_EQ(tool.queuedSplots(), 0u) << "a stroke of no channel makes no splot";
    // The stroke paints the Albedo, while the smudge runs (the engine hands it the splots).
    engine.setTransferPaintTool(LayerPainter::kSmudgeType);
    tool.startStroke();
    tool.mStrokeChannels = 1u << 2;
    stroke.newPoints = {drag[0]};
    EXPECT_TRUE(base.paintStroke(stroke, {}, tiles, false));
    stroke.newPoints = drag;
    EXPECT_TRUE(base.paintStroke(stroke, {}, tiles, false));
    EXPECT_EQ(tool.queuedSplots(), drag.size() + 1) << "one splot a point, the held one too";
    EXPECT_TRUE(stroke.newPoints.empty());
    // A point of no size gives no splot and is spent with the rest: the point after it is
    // not made again with the next batch.
    stroke.newPoints = {drag[1], drag[2]};
    stroke.newPoints[0].radius = 0.0f;
    EXPECT_TRUE(base.paintStroke(stroke, {}, tiles, false));
    EXPECT_TRUE(stroke.newPoints.empty());
    EXPECT_EQ(tool.queuedSplots(), drag.size() + 2);
    stroke.newPoints.push_back(drag[3]);
    EXPECT_TRUE(base.paintStroke(stroke, {}, tiles, false));
    EXPECT_EQ(tool.queuedSplots(), drag.size() + 3) << "each splot once";
    EXPECT_FALSE(base.requestFinishStroke()) << "splots wait";
    tool.finishStrokeInternal(true);
    engine.setTargetOwner(SmartReference<Layer>());
    engine.clearTarget();
}

// The engine's road into the tool: while the smudge runs the engine hands over every splot
// of the pending points (paintStroke). The first point is held back and comes again in
// front of the next batch; a hand-over between the two queues nothing of its own (before,
// it queued the stroke's dabs itself and the engine's splots came on top: each dab twice).
// The held point lies on the one after it, which moves nothing and is skipped: a stroke
// whose first dab comes twice lays the same stroke alpha as one whose first dab comes once.
TEST_F(SmudgeToolStrokesGpu, TheEnginesSplotsAreQueuedOnceAndTheHeldFirstPointLaysNothingTwice)
{
    SmudgeTool& tool = SmudgeTool::instance();
    TransferPaintTool& base = tool;
    SmudgeToolSettings::shared().smudgeOver = SmudgeOverAllMeshes;
    SmudgeToolSettings::shared().smudgeDistance = 1.0f;
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kStrokesSide, kStrokesSide);
    // Dabs of half flow: a dab laid twice leaves a higher stroke alpha.
    std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 13, 0.4f, 0.025f, 0.05f, 0.5f);
    for (StrokePoint& dab : drag)
        dab.flow = 0.5f;
    const UDIMTile first{0, 0};
    std::vector<float> unused;
    const auto whiteThenBlack = [&unused] {
        return transfer_test::makeTexture(kStrokesSide, transfer_test::whiteThenBlack(kStrokesSide), unused, true);
    };
    const auto bytes = [](const rux::Texture* texture) {
        SmartReference<Image> back =
            texture ? LayerPaintSupport::downloadTexture(const_cast<rux::Texture&>(*texture), false)
                    : SmartReference<Image>();
        return back ? std::vector<uint8_t>(back->getData(), back->getData() + back->getDataSize())
                    : std::vector<uint8_t>();
    };
    // Laid straight from the drag, and from the drag with its first dab twice.
    std::vector<uint8_t> alphaOnce, alphaTwice;
    for (const bool twice : {false, true}) {
        const SmartReference<TextureResource> tile = whiteThenBlack();
        ASSERT_TRUE(tile);
        tool.startStroke();
        std::vector<StrokePoint> dabs = drag;
        if (twice)
            dabs.insert(dabs.begin(), drag.front());
        ASSERT_TRUE(tool.lay(first, dabs, 2.0f, 1.0f, tile->getTexture()));
        rux::Render::finish();
        (twice ? alphaTwice : alphaOnce) = bytes(tool.strokeAlpha(first));
        tool.finishStrokeInternal(true);
    }
    ASSERT_FALSE(alphaOnce.empty());
    EXPECT_TRUE(alphaOnce == alphaTwice) << "the dab on itself is skipped";

    LayerPainter& engine = LayerPainter::engine();
    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    engine.setTarget(kStrokesSide, kStrokesSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    engine.setTargetOwner(layer);
    engine.setTransferPaintTool(LayerPainter::kSmudgeType);
    const TransferPaintTool::Tiles tiles{engine.paintingTileFor(first, kStrokesSide, kStrokesSide)};
    const SmartReference<TextureResource> tile = whiteThenBlack();
    ASSERT_TRUE(tile);
    tool.startStroke();
    tool.mStrokeChannels = 1u << 2;
    double clock = 0.0;
    const auto now = [&clock] { return clock += 1.0; };
    PaintStroke pending;
    pending.newPoints = {drag.front()};
    EXPECT_TRUE(base.paintStroke(pending, {}, tiles, false));
    EXPECT_EQ(tool.queuedSplots(), 0u) << "the first point is held back";
    ASSERT_TRUE(tool.layWithin(first, {drag.front()}, 2.0f, 1.0f, tile->getTexture(), false, now));
    EXPECT_EQ(tool.queuedSplots(), 0u) << "a hand-over meanwhile queues none of its own";
    EXPECT_TRUE(tool.paintedDabs().empty());
    pending.newPoints = drag;
    EXPECT_TRUE(base.paintStroke(pending, {}, tiles, false));
    EXPECT_TRUE(pending.newPoints.empty());
    EXPECT_EQ(tool.queuedSplots(), drag.size() + 1) << "the held point and one splot a point";
    ASSERT_TRUE(tool.layWithin(first, drag, 2.0f, 1.0f, tile->getTexture(), true, now));
    const std::vector<StrokePoint>& painted = tool.paintedDabs();
    ASSERT_EQ(painted.size(), drag.size() + 1) << "each splot taken once";
    for (size_t i = 0; i < drag.size(); ++i) {
        EXPECT_EQ(painted[i + 1].surfacePosition.x, drag[i].surfacePosition.x) << i;
        EXPECT_EQ(painted[i + 1].surfacePosition.y, drag[i].surfacePosition.y) << i;
    }
    EXPECT_EQ(painted[0].surfacePosition.x, drag.front().surfacePosition.x) << "the held point in front";
    EXPECT_EQ(painted[1].transferMark, 1) << "the point it was put before is a dab";
    EXPECT_EQ(tool.laid(first), drag.size() + 1);
    EXPECT_EQ(tool.queuedSplots(), 0u);
    rux::Render::finish();
    EXPECT_TRUE(bytes(tool.strokeAlpha(first)) == alphaOnce) << "the stroke laid as the drag alone";
    tool.finishStrokeInternal(true);
    engine.setTargetOwner(SmartReference<Layer>());
    engine.clearTarget();
    SmudgeToolSettings::shared() = SmudgeToolSettings();
}

}  // namespace
}  // namespace qorv
