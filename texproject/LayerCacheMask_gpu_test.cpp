// On the device: a layer's mask measured into its mask cache.
#include "texproject/Layer.h"

#include "image/Image.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/Channels.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace qorv {
namespace {

class LayerCacheMaskGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        layer = SmartReference<Layer>(new Layer());
        layer->effect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeFill));
    }
    void TearDown() override
    {
        layer = SmartReference<Layer>();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }
    // An 8-bit mask of the given size, 255 inside the listed pixel rectangles (x, y,
    // w, h; y counted from the image's first row), 0 elsewhere.
    static SmartReference<TextureResource> maskTexture(uint32_t side, std::initializer_list<std::array<uint32_t, 4>> rects)
    {
        SmartReference<Image> image = Image::create(ImageDesc(side, side, ImageFormat::R8), "mask");
        std::memset(image->getData(), 0, size_t(image->getDataSize()));
        for (const auto& r : rects)
            for (uint32_t y = r[1]; y < r[1] + r[3]; ++y)
                std::memset(image->getData() + uint64_t(y) * image->getRowSize() + r[0], 255, r[2]);
        return TextureResource::create(ChannelFormat(1, 8, false).getTextureDesc(side, side, false, false), image, 0,
                                       1001);
    }
    void addMaskChild()
    {
        SmartReference<Layer> child(new Layer());
        child->effect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeFill));
        layer->addMaskChild(child, nullptr);
    }
    SmartReference<Layer> layer;
    UDIMTile tile;
};

TEST_F(LayerCacheMaskGpu, CoveredBlocksCountRowsFromTheFirstRow)
{
    addMaskChild();
    // 4-pixel blocks: block (row 0, column 2) and block (row 15, column 0).
    SmartReference<TextureResource> mask = maskTexture(64, {{8, 0, 4, 4}, {0, 60, 4, 4}});
    ASSERT_TRUE(mask);
    layer->initMaskCoverage(tile);
    LayerCacheMask& entry = layer->maskCache.at(tile);
    entry.updateMaskCoverageFromCachedMask(*layer, tile, &mask->getTexture());

    ASSERT_TRUE(entry.coverage.partial);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(entry.coverage.mask[i], (i == 2 || i == 240) ? 1 : 0) << "block " << i;
    EXPECT_FLOAT_EQ(entry.coverage.coverage, 2.0f / 256.0f);
    EXPECT_NE(entry.chunkValues[2], 0u);
    EXPECT_EQ(entry.chunkValues[3], 0u);
    // Both covered blocks are wholly white.
    EXPECT_NEAR(entry.pixelCoverage, 1.0f, 0.01f);
    Layer::HashOptions options;
    options.tile = tile;
    options.withMasks = true;
    EXPECT_EQ(entry.coverage.key, layer->getHash(options));

    // The effective coverage of a colour child is the layer's.
    SmartReference<Layer> root(new Layer());
    root->addColorChild(layer, nullptr);
    SmartReference<Layer> inner(new Layer());
    inner->effect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeFill));
    layer->addColorChild(inner, nullptr);
    EXPECT_EQ(inner->getEffectiveMaskCoverage(tile, nullptr, nullptr).hash, entry.coverage.hash);
}

TEST_F(LayerCacheMaskGpu, MasksThatAreNotMeasuredStayWholeOrEmpty)
{
    struct Case {
        const char* name;
        uint32_t side;
        bool children;
        bool blackBase;
        bool empty;
    };
    const Case cases[] = {
        {"size not a multiple of 16", 40, true, false, false},
        {"no mask children", 64, false, false, false},
        {"solid black base, no children", 64, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer->maskChildren.clear();
        if (c.children)
            addMaskChild();
        auto* base = new testing::RecordingEffect(kEffectTypeBaseColor);
        base->solidBlack = c.blackBase;
        layer->maskEffect = SmartReference<LayerEffect>(base);
        SmartReference<TextureResource> mask = maskTexture(c.side, {{0, 0, 4, 4}});
        ASSERT_TRUE(mask);
        layer->initMaskCoverage(tile);
        LayerCacheMask& entry = layer->maskCache.at(tile);
        entry.updateMaskCoverageFromCachedMask(*layer, tile, &mask->getTexture());
        EXPECT_EQ(entry.coverage.isEmpty(), c.empty);
        EXPECT_EQ(entry.coverage.isFull(), !c.empty);
        EXPECT_EQ(entry.pixelCoverage, c.empty ? 0.0f : 1.0f);
        EXPECT_EQ(entry.coverage.key, LayerCacheMask::kUnmeasuredKey);
    }
}

}  // namespace
}  // namespace qorv
