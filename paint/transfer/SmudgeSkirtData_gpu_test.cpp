// On the device (lavapipe): the smudge's dab composite reads the stack's skirts (the
// texels round a UV island, which hold no painted surface) through the G-buffers' skirt
// data of every tile in the bindless tables, so a dab beside an island's edge takes up
// the island's paint there; and the tables' compact tile indices.
#include "paint/LayerPainter.h"
#include "paint/transfer/SmudgeStickerBuffer.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferStickerComposite.h"
#include "paint/sticker/StickerSolver.h"

#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "texproject/GBuffer.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestScene;
using SmudgeSkirtDataGpu = rux::test::GpuTest;

constexpr uint32_t kSkirtSide = 64;

// A tile's G-buffer holding only skirt data: an index map of `side` texels (island
// texels inside [lo, hi) of both axes, the rest skirt texels whose records name the
// nearest island texel) and its record buffers, all in the global table.
class SkirtOnlyGBuffer : public GBuffer {
public:
    SkirtOnlyGBuffer(const UDIMTile& at, uint32_t side, uint32_t lo, uint32_t hi, bool seams = true) : mSeams(seams)
    {
        tile = at;
        width = height = side;
        std::vector<float> index(size_t(side) * side);
        std::vector<uint32_t> records;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const bool island = x >= lo && x < hi && y >= lo && y < hi;
                if (island) {
                    index[size_t(y) * side + x] = 1.0f;
                    continue;
                }
                const uint32_t sx = std::clamp(x, lo, hi - 1), sy = std::clamp(y, lo, hi - 1);
                const uint32_t record[8] = {y * side + x, sx | (sy << 16), 0, 0, 0, 0, 0, 0};
                index[size_t(y) * side + x] = -float(records.size() / 8 + 1);
                records.insert(records.end(), record, record + 8);
            }
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(side);
        desc.format = rux::PIXEL_FORMAT_R_FLOAT32;
        desc.mipLevels = 1;
        desc.global = true;
        rux::TextureData data;
        data.mips[0] = index.data();
        desc.determinePitches(data);
        mIndexMap = std::make_unique<rux::Texture>();
        mIndexMap->create(desc, data);
        const auto buffer = [](rux::Buffer& b, const void* bytes, size_t size, uint16_t stride) {
            rux::BufferDesc d;
            d.data = bytes;
            d.size = size;
            d.shaderStride = stride;
            d.type = rux::BUFFER_SHADER;
            d.global = true;
            b.create(d);
        };
        buffer(mPixels, records.data(), records.size() * 4, 32);
        const std::vector<uint8_t> reorientation(records.size() / 8 * 36, 0);
        buffer(mReorientation, reorientation.data(), reorientation.size(), 36);
    }
    bool ready() const { return mIndexMap && mIndexMap->valid(false) && mPixels.valid(false) && mReorientation.valid(false); }

    State getState() const override { return kInflated; }
    bool seamlessAvailable(uint32_t level) const override { return mSeams && level == 0; }
    bool inflate() override { return false; }
    void deflate(State) override {}
    void refreshGBufferSamples(uint32_t, uint32_t, bool) override {}
    void unloadSkirtsSDFBuffer() override {}
    rux::Texture* getTexture(uint32_t) const override { return nullptr; }
    rux::Texture* getSkirtTexture(uint32_t level) const override { return level == 0 ? mIndexMap.get() : nullptr; }
    rux::Buffer* getSkirtBuffer(uint32_t level, uint32_t index) const override
    {
        if (level != 0)
            return nullptr;
        return index == 1 ? const_cast<rux::Buffer*>(&mPixels)
                          : index == 2 ? const_cast<rux::Buffer*>(&mReorientation) : nullptr;
    }

private:
    bool mSeams;
    std::unique_ptr<rux::Texture> mIndexMap;
    rux::Buffer mPixels;
    rux::Buffer mReorientation;
};

TEST(SmudgeSkirtData, CompactTileIndicesStayBelowTheTables)
{
    const struct {
        UDIMTile tile;
        int32_t columns;
        int32_t index;
    } cases[] = {
        {{0, 0}, 1, 0},      {{1, 0}, 4, 1},  {{3, 2}, 4, 11},  {{5, 25}, 10, 255},
        {{6, 25}, 10, -1},   {{0, 1}, 0, -1}, {{-1, 0}, 4, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmudgeTool::BindlessGBufferSkirtData::compactIndex(c.tile, c.columns), c.index)
            << c.tile.u << ", " << c.tile.v << " of " << c.columns;
}

// The smudge sticker of half-size `radius` (world) centred at (x, y) on the scene's plane.
SmartReference<StickerBuffer> smudgePlaneSticker(GBufferTestScene& scene, float x, float y, float radius)
{
    StickerSolver solver;
    matrix frame;
    frame.m[12] = x;
    frame.m[13] = y;
    frame.m[14] = 0.0f;
    vec4 axis;
    SubMeshSceneObject* hit = nullptr;
    const std::vector<SubMeshSceneObject*> subs = {scene.sub.get()};
    solver.generateSticker(subs, radius, frame, axis, &hit);
    if (!hit)
        return SmartReference<StickerBuffer>();
    return SmartReference<StickerBuffer>(
        new SmudgeStickerBuffer(solver.getStickerCulledToSubmeshes(subs), scene.object->getWorldTransform(), nullptr));
}

// A plane on tile 1002 whose UV island covers texels 16 to 47 of its 64; the stack holds
// white on the island and red beyond it. A smudge dab beside the island's upper edge
// reads, between texels, the stack beyond the edge: red, unless the stack's skirt is read
// through tile 1002's skirt data (tile 1001's, whose island lies elsewhere, read in its
// place would take the skirt from the wrong texels).
TEST_F(SmudgeSkirtDataGpu, ADabBesideAnIslandsEdgeOnASecondTileTakesUpTheIslandsPaint)
{
    GBufferTestScene scene({{{1.25f, 0.25f}, {1.75f, 0.75f}, {-0.5f, -0.5f, 0.0f}, {1.0f, 0.0f, 0.0f},
                             {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
                           kSkirtSide, kSkirtSide);
    SkirtOnlyGBuffer first(UDIMTile{0, 0}, kSkirtSide, 0, 8);
    SkirtOnlyGBuffer second(UDIMTile{1, 0}, kSkirtSide, 16, 48);
    ASSERT_TRUE(first.ready() && second.ready());
    const SmartReference<StickerBuffer> previous = smudgePlaneSticker(scene, -0.05f, 0.428f, 0.1f);
    const SmartReference<StickerBuffer> current = smudgePlaneSticker(scene, 0.05f, 0.42f, 0.1f);
    ASSERT_TRUE(previous && current);
    const auto fill = [](int x, int y, float* v) {
        const bool island = x >= 16 && x < 48 && y >= 16 && y < 48;
        v[0] = 1.0f;
        v[1] = v[2] = island ? 1.0f : 0.0f;
        v[3] = 1.0f;
    };
    std::vector<float> start, unused;
    const SmartReference<TextureResource> stack = transfer_test::makeTexture(kSkirtSide, fill, start, false, true, 1002);
    const SmartReference<TextureResource> other = transfer_test::makeTexture(
        kSkirtSide, [](int, int, float* v) { v[0] = v[1] = v[2] = 0.0f, v[3] = 1.0f; }, unused, false, true, 1001);
    ASSERT_TRUE(stack && other);
    const SmartReference<TextureResourceSet> stacks = TextureResourceSet::create({other, stack});
    // The linked meshes' bindless G-buffer (what a project painting at full size reads
    // the skirts through) in place of the skirt data: the same slots, laid by the linked
    // meshes themselves. Its G-buffers are held by count, so they are copies of the two.
    const auto linkedOf = [](std::vector<SmartReference<GBuffer>> list) {
        auto linked = std::make_unique<LinkedMeshes>();
        linked->gbuffers = std::move(list);
        linked->bindless->rowsColumns[0] = 1;
        linked->bindless->rowsColumns[1] = 2;
        linked->updateBindlessData();
        return linked;
    };
    const SmartReference<GBuffer> firstHeld(new SkirtOnlyGBuffer(UDIMTile{0, 0}, kSkirtSide, 0, 8));
    const SmartReference<GBuffer> secondHeld(new SkirtOnlyGBuffer(UDIMTile{1, 0}, kSkirtSide, 16, 48));
    const std::unique_ptr<LinkedMeshes> linkedFirst = linkedOf({firstHeld});
    const std::unique_ptr<LinkedMeshes> linkedBoth = linkedOf({firstHeld, secondHeld});
    const struct {
        const char* what;
        std::vector<const GBuffer*> gbuffers;
        LinkedMeshes* linked;
        bool takesRed;
    } cases[] = {
        {"no skirt data", {}, nullptr, true},
        {"tile 1001's skirt data alone", {&first}, nullptr, true},
        {"both tiles' skirt data", {&first, &second}, nullptr, false},
        {"the linked meshes' table of tile 1001 alone", {}, linkedFirst.get(), true},
        {"the linked meshes' table of both tiles", {}, linkedBoth.get(), false},
        {"the linked meshes' table of tile 1001 over both tiles' skirt data", {&first, &second}, linkedFirst.get(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SmartReference<TextureResource> target = transfer_test::makeTexture(kSkirtSide, fill, unused, true);
        ASSERT_TRUE(target);
        SmudgeTool::BindlessGBufferSkirtData skirts;
        skirts.initialize(c.gbuffers, 1, 2);
        EXPECT_EQ(skirts.tiles, c.gbuffers.size());
        TransferStickerComposite composite;
        composite.setTool(TransferStickerComposite::Tool::Smudge);
        composite.setStackSet(stacks.get());
        composite.setSkirtData(&skirts);
        composite.setLinkedGBuffers(c.linked ? c.linked->bindless.get() : nullptr);
        ASSERT_TRUE(composite.smudgeDab(*previous, *current, stack->getTexture(), target->getTexture(), 1, 0, 0.5f,
                                        1.0f));
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
        ASSERT_TRUE(back);
        const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
        // How far the island's white went toward red (its green lost).
        float reddened = 0.0f;
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x)
                reddened = std::max(reddened,
                                    1.0f - float(texels[(size_t(y) * kSkirtSide + size_t(x)) * 4 + 1]) / 65535.0f);
        if (c.takesRed)
            EXPECT_GT(reddened, 0.05f);
        else
            EXPECT_LT(reddened, 0.002f);
    }
}

// A dab reads the skirts through the linked meshes' bindless G-buffer while the target
// project paints at full size and every G-buffer it links has seam data; otherwise
// through the skirt data (which a project painting at a reduced size fills).
TEST_F(SmudgeSkirtDataGpu, ADabReadsTheLinkedMeshesGBuffersWhileTheProjectPaintsAtFullSize)
{
    LayerPainter& engine = LayerPainter::engine();
    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    const SmartReference<GBuffer> seams(new SkirtOnlyGBuffer(UDIMTile{0, 0}, kSkirtSide, 0, 8));
    const SmartReference<GBuffer> none(new SkirtOnlyGBuffer(UDIMTile{1, 0}, kSkirtSide, 16, 48, false));
    const struct {
        const char* what;
        bool target;
        uint32_t undersample;
        std::vector<SmartReference<GBuffer>> gbuffers;
        UDIMTile tile;
        bool linked;
    } cases[] = {
        {"full size", true, 1, {seams}, {0, 0}, true},
        {"undersample 0 counts as 1", true, 0, {seams}, {0, 0}, true},
        {"a reduced size", true, 2, {seams}, {0, 0}, false},
        {"no G-buffer on the tile", true, 1, {seams}, {1, 0}, false},
        {"a linked G-buffer without seam data", true, 1, {seams, none}, {0, 0}, false},
        {"no target project", false, 1, {seams}, {0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project.options.usampP = c.undersample;
        project.linkedMeshes.gbuffers = c.gbuffers;
        if (c.target)
            engine.setTarget(kSkirtSide, kSkirtSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        else
            engine.clearTarget();
        engine.setTargetOwner(c.target ? layer : SmartReference<Layer>());
        LinkedMeshes::BindlessGBuffer* table = SmudgeTool::linkedSkirts(c.tile);
        EXPECT_EQ(table, c.linked ? project.linkedMeshes.bindless.get() : nullptr);
    }
    engine.setTargetOwner(SmartReference<Layer>());
    engine.clearTarget();
}

// The smudge tool's skirt tables keep the G-buffers they list resident: they go with the
// stroke, so the next stroke never reads a G-buffer it was not given.
TEST_F(SmudgeSkirtDataGpu, TheToolsSkirtTablesGoWithItsStroke)
{
    SkirtOnlyGBuffer first(UDIMTile{0, 0}, kSkirtSide, 0, 8);
    ASSERT_TRUE(first.ready());
    SmudgeTool tool;
    tool.startStroke();
    tool.initGBuffersSkirtData({&first}, 1, 2);
    EXPECT_EQ(tool.skirtData().tiles, 1u);
    tool.endStroke(tool.strokeNumber());
    EXPECT_EQ(tool.skirtData().tiles, 0u);
    EXPECT_EQ(tool.skirtData().skirtIndexMaps[0], 0);
}

}  // namespace
}  // namespace qorv
