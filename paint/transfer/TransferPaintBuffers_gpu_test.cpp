// On the device (lavapipe): the source paint buffers and the composite programs a dab
// draws with are its tool's: the clone's dabs fill the clone stamp's (the smudge's would
// fill the smudge tool's), whichever stroke lays them. Strokes of other map sides share them
// without disturbing one another's copies; the memory report counts them; a stroke's end
// lets the buffers go.
#include "paint/transfer/TransferStickerComposite.h"

#include "geometry/ProjectVRAMDetails.h"
#include "paint/GPUSplot.h"
#include "paint/PaintStroke.h"
#include "paint/transfer/CloneStampTestTool.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestScene;

constexpr uint32_t kTile = 64;

using TransferPaintBuffersGpu = transfer_test::FreshCloneStampGpu;

// A texture of the tool's read back as `T` components, row 0 (v 0) first; empty when it
// cannot be read.
template <typename T>
std::vector<T> readBack(rux::Texture& texture, size_t components = 4)
{
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
    const size_t count = size_t(texture.getDesc().width) * texture.getDesc().height * components;
    if (!back || back->getDataSize() < count * sizeof(T))
        return {};
    const auto* values = reinterpret_cast<const T*>(back->getData());
    return std::vector<T>(values, values + count);
}

// A white stack copied from the plane's left into black: one dab of `composite` into a
// fresh target, read back.
std::vector<uint16_t> cloneDabOnce(TransferStickerComposite& composite, GBufferTestScene& scene,
                                   float sourceU = 0.25f)
{
    std::vector<float> unused;
    const SmartReference<TextureResource> stack =
        transfer_test::makeTexture(kTile, transfer_test::whiteThenBlack(kTile), unused);
    const auto black = [](int, int, float* v) { v[0] = v[1] = v[2] = 0.0f, v[3] = 1.0f; };
    const SmartReference<TextureResource> before = transfer_test::makeTexture(kTile, black, unused);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(kTile, black, unused, true);
    const matrix& world = scene.object->getWorldTransform();
    SmartReference<StickerBuffer> source =
        transfer_test::cloneSticker(transfer_test::planeSticker(scene, sourceU, 0.5f, 0.2f), world);
    SmartReference<StickerBuffer> brush =
        transfer_test::cloneSticker(transfer_test::planeSticker(scene, 0.75f, 0.5f, 0.2f), world);
    if (!stack || !before || !target || !source || !brush ||
        !composite.cloneDab(*source, *brush, stack->getTexture(), before->getTexture(), target->getTexture(), 0, 0,
                            1.0f, 1.0f))
        return {};
    return readBack<uint16_t>(target->getTexture());
}

using transfer_test::countedTextures;

TEST_F(TransferPaintBuffersGpu, EachToolsDabsDrawWithItsOwnBuffersAndProgramsWhichGoWithTheStroke)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kTile, kTile);

    TransferStickerComposite first;
    const std::vector<uint16_t> alone = cloneDabOnce(first, scene);
    ASSERT_FALSE(alone.empty());
    ASSERT_TRUE(clone.mSrcUVTexture && clone.mSrcIdTexture);
    EXPECT_EQ(first.sourceMap(), clone.mSrcUVTexture.get());
    EXPECT_EQ(clone.mSrcUVTexture->getDesc().width, TransferStickerComposite::kDefaultMapSide);
    ASSERT_EQ(clone.mCompositeShaders.size(), 1u);
    EXPECT_EQ(clone.mCompositeShaders.begin()->first, first.lastCompositeVariant());
    EXPECT_EQ(countedTextures(base), 6.0f)
        << "the source map, its border data, the clone's source texture and the three destination maps";
    ProjectVRAMDetails details;
    base.collectVRAMDetails(&details);
    EXPECT_GT(details.categoryBytes[TransferPaintTool::kVRAMCategoryCloneOverhead], 0u);

    // Another stroke's map of another side takes the tool's buffers; the first stroke's
    // next dab makes them at its own side again and copies as it did alone.
    TransferStickerComposite second;
    second.setMapSide(kTile);
    ASSERT_FALSE(cloneDabOnce(second, scene).empty());
    EXPECT_EQ(clone.mSrcUVTexture->getDesc().width, kTile);
    EXPECT_EQ(clone.mCompositeShaders.size(), 1u) << "one program for both strokes' variant";
    EXPECT_EQ(cloneDabOnce(first, scene), alone);
    EXPECT_EQ(clone.mSrcUVTexture->getDesc().width, TransferStickerComposite::kDefaultMapSide);

    // The smudge's dabs draw with the smudge tool's.
    TransferStickerComposite smudge;
    smudge.setTool(TransferStickerComposite::Tool::Smudge);
    EXPECT_EQ(&smudge.paintTool(), &SmudgeTool::instance());
    EXPECT_EQ(&first.paintTool(), &clone);

    // The stroke's end lets the clone's buffers go; its programs stay for the next.
    base.finishStrokeInternal(false);
    EXPECT_FALSE(clone.mSrcUVTexture || clone.mSrcIdTexture || clone.mSrcUpTexture);
    EXPECT_EQ(countedTextures(base), 0.0f);
    EXPECT_EQ(clone.mCompositeShaders.size(), 1u);
    EXPECT_EQ(cloneDabOnce(first, scene), alone) << "made again for the next stroke";
}

// The clone's source pass lays where its sticker reaches into the tool's source texture,
// which stands beside the source map in the map's output: 1 on the sticker, 0 off it,
// texel for texel with the map at each map side. The copy is laid by it (without it the
// dab lays nothing); the stroke's end lets it go with the source buffers.
TEST_F(TransferPaintBuffersGpu, TheClonesSourcePassLaysItsReachIntoTheToolsSourceTexture)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kTile, kTile);
    for (const uint32_t side : {TransferStickerComposite::kDefaultMapSide, kTile}) {
        SCOPED_TRACE(side);
        TransferStickerComposite composite;
        composite.setMapSide(side);
        // The source by the plane's edge: its sticker runs off the surface.
        const std::vector<uint16_t> laid = cloneDabOnce(composite, scene, 0.08f);
        ASSERT_FALSE(laid.empty());
        EXPECT_TRUE(std::any_of(laid.begin(), laid.end(), [](uint16_t v) { return v > 0; })) << "the dab copied";
        rux::Texture& reach = const_cast<rux::Texture&>(clone.sourceTexture());
        ASSERT_TRUE(reach.valid(false));
        EXPECT_EQ(reach.getDesc().format, rux::PIXEL_FORMAT_R16);
        EXPECT_EQ(reach.getDesc().width, side);
        EXPECT_EQ(reach.getDesc().height, side);
        EXPECT_EQ(base.sourceOutputTexture(), &reach);
        EXPECT_EQ(clone.mSrcOutputs[1].getDesc().attachments[rux::RENDER_OUTPUT_COLOR1].texture, &reach)
            << "beside the map";
        EXPECT_EQ(clone.mSrcOutputs[0].getDesc().attachments[rux::RENDER_OUTPUT_COLOR1].texture, nullptr)
            << "the border data is drawn apart";
        const std::vector<uint16_t> reached = readBack<uint16_t>(reach, 1);
        const std::vector<float> map = readBack<float>(*clone.mSrcUVTexture);
        ASSERT_EQ(reached.size(), size_t(side) * side);
        ASSERT_EQ(map.size(), reached.size() * 4);
        size_t on = 0, mismatched = 0;
        for (size_t i = 0; i < reached.size(); ++i) {
            const bool covered = map[i * 4 + 2] > 0.5f;
            on += covered;
            mismatched += reached[i] != (covered ? 65535 : 0);
        }
        EXPECT_GT(on, reached.size() / 20) << "the sticker covers part of the map";
        EXPECT_LT(on, reached.size()) << "and not all of it";
        EXPECT_EQ(mismatched, 0u) << "1 on the sticker, 0 off it";
    }
    float counted = 0.0f;
    clone.getVRAMUsage(counted, [](const rux::Texture& texture) {
        return texture.getDesc().format == rux::PIXEL_FORMAT_R16 ? 1.0f : 0.0f;
    });
    EXPECT_EQ(counted, 1.0f) << "counted in the memory report";
    base.finishStrokeInternal(false);
    EXPECT_FALSE(clone.sourceTexture().valid(false));
    EXPECT_EQ(base.sourceOutputTexture(), nullptr);
}

TEST_F(TransferPaintBuffersGpu, TheDestinationMapHoldsTheStickerPlaceWhereTheDabLaysItTexelForTexel)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kTile, kTile);
    TransferStickerComposite composite;
    const std::vector<uint16_t> laid = cloneDabOnce(composite, scene);
    ASSERT_FALSE(laid.empty());
    // The dab's destination (UV 0.65 to 0.85 across, 0.4 to 0.6 up): its sticker place
    // moves 5 a UV unit.
    SmartReference<StickerBuffer> brush = transfer_test::cloneSticker(
        transfer_test::planeSticker(scene, 0.75f, 0.5f, 0.2f), scene.object->getWorldTransform());
    ASSERT_TRUE(brush);
    ASSERT_TRUE(composite.paintDestSticker(*brush, kTile, kTile, 0, 0));
    ASSERT_TRUE(clone.mDestUVTexture && clone.mDestIdTexture && clone.mDestDirectionTexture);
    EXPECT_EQ(clone.mDestUVTexture->getDesc().width, kTile);
    EXPECT_EQ(countedTextures(base), 6.0f)
        << "the source map, its border data, the clone's source texture and the three destination maps";
    const std::vector<float> places = readBack<float>(*clone.mDestUVTexture);
    const std::vector<float> ids = readBack<float>(*clone.mDestIdTexture);
    const std::vector<float> moves = readBack<float>(*clone.mDestDirectionTexture);
    ASSERT_FALSE(places.empty() || ids.empty() || moves.empty());
    const auto at = [](uint32_t x, uint32_t y) { return (size_t(y) * kTile + x) * 4; };
    const auto place = [&](uint32_t x, uint32_t y, int c) { return places[at(x, y) + size_t(c)]; };
    const uint32_t cx = 48, cy = 32;  // the texel whose corner is the dab's centre
    ASSERT_GT(place(cx, cy, 2), 0.5f) << "the centre is covered";
    // Its centre half a texel from the dab's centre each way.
    EXPECT_NEAR(place(cx, cy, 0), 0.5f + 2.5f / kTile, 1e-3f);
    EXPECT_NEAR(place(cx, cy, 1), 0.5f + 2.5f / kTile, 1e-3f);
    const float* j = &moves[at(cx, cy)];
    EXPECT_NEAR(std::abs(j[0] * j[3] - j[1] * j[2]), 25.0f, 2.5f) << "5 places a UV unit each way";
    uint32_t inSquare = 0, dabbed = 0;
    for (uint32_t y = 0; y < kTile; ++y)
        for (uint32_t x = 0; x < kTile; ++x) {
            const bool on = place(x, y, 2) > 0.5f;
            inSquare += on && std::abs(place(x, y, 0) - 0.5f) < 0.5f && std::abs(place(x, y, 1) - 0.5f) < 0.5f;
            // Every texel the dab changed lies under the map's sticker.
            if (laid[at(x, y)] > 0) {
                ++dabbed;
                EXPECT_TRUE(on) << "texel " << x << ", " << y << " was laid but is off the map";
            }
            if (!on)
                continue;
            // One island on one cell: drawn through the plain output, which has no ids.
            EXPECT_EQ(ids[at(x, y) + 3], 0.0f);
            // Each place follows from the centre's by the map's d place / d model UV.
            const float du = float(int(x) - int(cx)) / kTile, dv = float(int(y) - int(cy)) / kTile;
            EXPECT_NEAR(place(x, y, 0), place(cx, cy, 0) + j[0] * du + j[1] * dv, 2e-3f) << x << ", " << y;
            EXPECT_NEAR(place(x, y, 1), place(cx, cy, 1) + j[2] * du + j[3] * dv, 2e-3f) << x << ", " << y;
        }
    EXPECT_GT(dabbed, 0u);
    // The sticker's triangles reach past its square of 0.2 UV: 12.8 x 12.8 texels of the
    // 64 x 64 tile hold places inside it.
    EXPECT_NEAR(float(inSquare), 0.04f * kTile * kTile, 30.0f);

    // A tile of another size makes them anew at its size; the stroke's end lets them go.
    ASSERT_TRUE(composite.paintDestSticker(*brush, kTile * 2, kTile, 0, 0));
    EXPECT_EQ(clone.mDestIdTexture->getDesc().width, kTile * 2);
    EXPECT_EQ(clone.mDestDirectionTexture->getDesc().height, kTile);
    base.finishStrokeInternal(false);
    EXPECT_FALSE(clone.mDestUVTexture || clone.mDestIdTexture || clone.mDestDirectionTexture);
    EXPECT_EQ(countedTextures(base), 0.0f);
}

TEST_F(TransferPaintBuffersGpu, ADabThatReadsItsPlacesFromTheDestinationMapLaysWhatItLaidFromItsTriangles)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kTile, kTile);
    for (const bool directions : {false, true}) {
        SCOPED_TRACE(directions ? "a stroke of directions" : "a plain stroke");
        TransferStickerComposite fromTriangles;
        fromTriangles.setReadDestinationMap(false);
        fromTriangles.setRotateDirections(directions);
        const std::vector<uint16_t> laid = cloneDabOnce(fromTriangles, scene);
        TransferStickerComposite fromMap;
        fromMap.setRotateDirections(directions);
        const std::vector<uint16_t> read = cloneDabOnce(fromMap, scene);
        ASSERT_EQ(laid.size(), read.size());
        ASSERT_FALSE(laid.empty());
        EXPECT_TRUE(fromMap.lastCompositeVariant() & TransferStickerComposite::kDestinationMap);
        EXPECT_FALSE(fromTriangles.lastCompositeVariant() & TransferStickerComposite::kDestinationMap);
        uint32_t largest = 0;
        double sum = 0.0;
        for (size_t i = 0; i < laid.size(); ++i) {
            const uint32_t d = uint32_t(std::abs(int32_t(laid[i]) - int32_t(read[i])));
            largest = std::max(largest, d);
            sum += d;
        }
        // Both read the same float places at the same texel centres: nothing moves.
        EXPECT_EQ(largest, 0u) << "mean " << sum / double(laid.size());
    }
}

// A tile the project's pixel selection does not reach (it lies on other tiles) is laid by
// the transparent black texture: the dab takes nothing there; without a selection it
// takes everything, as it does through a fully selected tile's own texture.
TEST_F(TransferPaintBuffersGpu, ATileOutsideThePixelSelectionIsLaidByTheTransparentBlackTexture)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kTile, kTile);
    TransferStickerComposite plain;
    const std::vector<uint16_t> all = cloneDabOnce(plain, scene);
    ASSERT_FALSE(all.empty());
    // The target as it was: opaque black.
    std::vector<uint16_t> black(all.size(), uint16_t(0));
    for (size_t i = 3; i < black.size(); i += 4)
        black[i] = 0xFFFF;
    ASSERT_NE(all, black) << "the dab copies white into black";
    std::vector<float> unused;
    const SmartReference<TextureResource> selected = transfer_test::makeTexture(
        kTile, [](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 1.0f; }, unused);
    ASSERT_TRUE(selected);
    const struct {
        const char* what;
        const rux::Texture* selection;
        bool elsewhere;
        bool laysAll;
    } cases[] = {{"no pixel selection", nullptr, false, true},
                 {"the tile fully selected", &selected->getTexture(), true, true},
                 {"the selection on other tiles", nullptr, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const rux::Texture* mask = TransferPaintTool::selectionMask(c.selection, c.elsewhere);
        if (c.selection)
            EXPECT_EQ(mask, c.selection);
        else if (c.elsewhere) {
            // A run from the source tree finds none of the build's generated images: there
            // the passes take nothing by their selection mode alone.
            const bool shipped = std::ifstream("data/texture/blackTransparent.tga").good();
            ASSERT_EQ(bool(TransferPaintTool::sBlackTransparentTex), shipped);
            EXPECT_EQ(mask, shipped ? &TransferPaintTool::sBlackTransparentTex->getTexture() : nullptr);
        } else
            EXPECT_EQ(mask, nullptr);
        TransferStickerComposite composite;
        composite.setSelection(c.selection, c.elsewhere);
        EXPECT_EQ(cloneDabOnce(composite, scene), c.laysAll ? all : black);
    }
}

// A batch of splots ends with no output bound, whether it painted them all or stopped at
// a splot whose stickers failed (the output a pass left bound would take the next
// frame's draws).
TEST_F(TransferPaintBuffersGpu, ABatchOfSplotsLeavesNoOutputBound)
{
    struct FailingTool : TransferPaintTool {
        bool fail = false;
        bool generateSplotStickers(const SubMeshes&, std::vector<GPUSplot>&, size_t, bool& skip) override
        {
            skip = true;
            return !fail;
        }
    };
    std::vector<float> unused;
    const SmartReference<TextureResource> target =
        transfer_test::makeTexture(8, [](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 0.0f; }, unused, true);
    ASSERT_TRUE(target);
    rux::Output output;
    ASSERT_TRUE(output.create(&target->getTexture(), nullptr));
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "a failed splot" : "every splot");
        FailingTool tool;
        tool.fail = fail;
        std::vector<GPUSplot> splots(2);
        PaintStroke stroke;
        rux::Render::setOutput(&output);
        EXPECT_EQ(tool.paintSplots(stroke, splots, {}, {}, false), !fail);
        EXPECT_EQ(rux::Render::getOutput(), nullptr);
    }
}

}  // namespace
}  // namespace qorv
