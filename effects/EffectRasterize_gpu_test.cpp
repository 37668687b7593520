// On the device (lavapipe): rasterizing a layer renders it, with its children and its
// mask as asked, into a paint layer that composites exactly as the layer did.
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "scene/History.h"
#include "texproject/LayerUtil.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;
using testing::kEffectGpuTileSide;

class EffectRasterizeGpu : public testing::EffectProjectGpu {
protected:
    void SetUp() override
    {
        mPrevious = getLayerEffectFactory();
        registerEffectServices();
        testing::EffectProjectGpu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Blue below everything rasterized.
        addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(0.0f, 0.0f, 1.0f, 1.0f))),
                       kEffectGpuBlendStandard, 1.0f);
        History::getAndClearHint();
    }
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        History::getAndClearHint();
        LayerPaintSupport::releasePrograms();
        testing::EffectProjectGpu::TearDown();
        setLayerEffectFactory(std::move(mPrevious));
    }

    SmartReference<Layer> makeFill(const vec4& albedo, float opacity)
    {
        SmartReference<Layer> layer(new Layer);
        SmartReference<Effect> made = allocateEffectByType(effectTypeCode("FILL"), layer.get());
        if (auto* fill = dynamic_cast<EffectFill*>(made.get()))
            fill->setChannelColor(kEffectGpuAlbedo, albedo);
        made->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(made.get());
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = kEffectGpuBlendStandard;
            layer->opacity[c] = opacity;
        }
        return layer;
    }
    Layer* topFill(const vec4& albedo, float opacity)
    {
        SmartReference<Layer> layer = makeFill(albedo, opacity);
        Layer* root = project->getRootLayer();
        layer->parent = root;
        root->colorChildren.push_back(layer);
        return layer.get();
    }
    // A mask base of the grey, and a fill mask child of another grey at half opacity.
    void addMask(Layer* layer, float base, float child)
    {
        SmartReference<Effect> made = allocateEffectByType(effectTypeCode("BASE"), layer);
        ASSERT_TRUE(made);
        made->setOwner(layer);
        made->setColor(0, vec4(base, base, base, 1.0f));
        layer->maskEffect = SmartReference<LayerEffect>(made.get());
        if (child >= 0.0f) {
            SmartReference<Layer> mask = makeFill(vec4(child, child, child, 1.0f), 0.5f);
            mask->effect->setColor(0, vec4(child, child, child, 1.0f));
            layer->addMaskChild(mask, nullptr);
        }
    }

    // The composited Albedo, BGRA bytes.
    std::string composite()
    {
        compositeAlbedoTexel();
        return pixelsOf(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}));
    }
    static std::string pixelsOf(TextureResource* texture)
    {
        SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr;
        return image ? std::string((const char*)image->getData(), size_t(image->getDataSize())) : std::string();
    }
    // The paint layer's Albedo surface converted to 8-bit linear BGRA.
    static std::string surfacePixels(Layer* layer)
    {
        auto* paint = dynamic_cast<EffectPaint*>(layer->effect.get());
        PaintSurfaceData* surface = paint ? paint->getSurfaceOrNull(kEffectGpuAlbedo, UDIMTile{}) : nullptr;
        if (!surface || !surface->buffer)
            return std::string();
        rux::TextureDesc desc =
            ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
        desc.loadStore = false;
        SmartReference<TextureResource> bytes = TextureResource::create(desc, nullptr, 0, 1001);
        LayerPaintSupport::copyTextureToTexture(&surface->buffer->getTexture(), &bytes->getTexture());
        return pixelsOf(bytes.get());
    }
    // The largest difference of a byte from the other picture's.
    static int largestDifference(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size() || a.empty())
            return 1000;
        int largest = 0;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max(largest, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
        return largest;
    }

    LayerEffectFactory mPrevious;
};

constexpr int kSlack = 2;  // rounding through the paint format
const vec4 kOrange(0.9f, 0.5f, 0.1f, 1.0f);
const vec4 kGreen(0.1f, 0.8f, 0.3f, 1.0f);

TEST_F(EffectRasterizeGpu, TheRasterizedLayerCompositesAsTheLayerDid)
{
    struct RasterizeCase {
        const char* name;
        bool child;       // a green child at half opacity
        float maskBase;   // < 0: no mask
        float maskChild;  // < 0: no mask child
        LayerProject::RasterizeOptions options;
        bool childrenLeft;
        bool maskLeft;
    };
    const RasterizeCase cases[] = {
        {"a fill", false, -1, -1, {false, false, false}, false, false},
        {"a fill at half opacity", false, -1, -1, {false, false, false}, false, false},
        {"a fill with its child", true, -1, -1, {true, false, false}, false, false},
        {"a fill keeping its mask", false, 0.5f, -1, {false, false, false}, false, true},
        {"a fill with its child and mask stack", true, 0.25f, 1.0f, {true, true, false}, false, false},
    };
    for (const RasterizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layer* root = project->getRootLayer();
        root->colorChildren.resize(1);
        Layer* layer = topFill(kOrange, std::string(c.name).find("half") != std::string::npos ? 0.5f : 1.0f);
        if (c.child) {
            SmartReference<Layer> child = makeFill(kGreen, 0.5f);
            layer->addColorChild(child, nullptr);
        }
        if (c.maskBase >= 0.0f)
            addMask(layer, c.maskBase, c.maskChild);
        project->clearSelection();
        project->select(layer);
        const std::string before = composite();

        EXPECT_EQ(project->rasterizeToPaintLayer(layer, c.options), layer);
        EXPECT_EQ(History::getAndClearHint(), "Rasterize Layer");
        ASSERT_TRUE(layer->effect);
        EXPECT_EQ(layer->effect->getType(), kEffectTypePaint);
        EXPECT_EQ(!layer->colorChildren.empty(), c.childrenLeft);
        EXPECT_EQ(bool(layer->maskEffect), c.maskLeft);
        EXPECT_FALSE(surfacePixels(layer).empty()) << "the paint layer holds the rendered picture";
        EXPECT_LE(largestDifference(composite(), before), kSlack);
    }
}

TEST_F(EffectRasterizeGpu, TheSurfaceHoldsTheFillsColour)
{
    Layer* layer = topFill(kOrange, 1.0f);
    ASSERT_EQ(project->rasterizeToPaintLayer(layer, {}), layer);
    const std::string pixels = surfacePixels(layer);
    ASSERT_EQ(pixels.size(), size_t(kEffectGpuTileSide) * kEffectGpuTileSide * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const int bgra[4] = {uint8_t(pixels[i]), uint8_t(pixels[i + 1]), uint8_t(pixels[i + 2]),
                             uint8_t(pixels[i + 3])};
        const int expected[4] = {int(0.1f * 255 + 0.5f), int(0.5f * 255 + 0.5f), int(0.9f * 255 + 0.5f), 255};
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(bgra[k], expected[k], kSlack) << "texel " << i / 4 << " component " << k;
    }
}

TEST_F(EffectRasterizeGpu, MergingTwoLayersKeepsTheComposite)
{
    Layer* lower = topFill(kOrange, 1.0f);
    Layer* upper = topFill(kGreen, 0.5f);
    LayerProject::selected = project.get();
    project->clearSelection();
    project->select(lower);
    project->select(upper);
    const std::string before = composite();

    Layer* merged = LayerUtil::mergeSelectedLayers();
    ASSERT_NE(merged, nullptr);
    ASSERT_TRUE(merged->effect);
    EXPECT_EQ(merged->effect->getType(), kEffectTypePaint);
    EXPECT_TRUE(merged->colorChildren.empty());
    ASSERT_EQ(project->getRootLayer()->colorChildren.size(), 2u);
    EXPECT_EQ(project->getRootLayer()->colorChildren[1].get(), merged);
    EXPECT_LE(largestDifference(composite(), before), kSlack);
}

TEST_F(EffectRasterizeGpu, RasterizingTheMaskKeepsTheComposite)
{
    Layer* layer = topFill(kOrange, 1.0f);
    addMask(layer, 0.25f, 1.0f);
    ASSERT_EQ(layer->maskChildren.size(), 1u);
    SmartReference<Layer> second = makeFill(vec4(0.0f, 0.0f, 0.0f, 1.0f), 0.5f);
    second->effect->setColor(0, vec4(0.0f, 0.0f, 0.0f, 1.0f));
    layer->addMaskChild(second, nullptr);
    LayerProject::selected = project.get();
    const std::string before = composite();

    LayerUtil::rasterizeLayerMask(layer);
    ASSERT_EQ(layer->maskChildren.size(), 1u);
    Layer* mask = layer->maskChildren[0].get();
    ASSERT_TRUE(mask->effect);
    EXPECT_EQ(mask->effect->getType(), kEffectTypePaint);
    EXPECT_EQ(mask->blend[0], 0u);
    EXPECT_LE(largestDifference(composite(), before), kSlack);
}

// "Rasterize" on one layer of a mask stack turns that layer alone into paint: the
// stack's other layers and its base stay, and so does the mask.
TEST_F(EffectRasterizeGpu, RasterizingOneLayerOfAMaskStackKeepsTheComposite)
{
    Layer* layer = topFill(kOrange, 1.0f);
    addMask(layer, 0.25f, 1.0f);
    SmartReference<Layer> second = makeFill(vec4(0.0f, 0.0f, 0.0f, 1.0f), 0.5f);
    second->effect->setColor(0, vec4(0.0f, 0.0f, 0.0f, 1.0f));
    layer->addMaskChild(second, nullptr);
    Layer* first = layer->maskChildren[0].get();
    const std::string before = composite();

    EXPECT_EQ(project->rasterizeToPaintLayer(first, {}), first);
    ASSERT_TRUE(first->effect);
    EXPECT_EQ(first->effect->getType(), kEffectTypePaint);
    EXPECT_EQ(layer->maskChildren.size(), 2u);
    EXPECT_LE(largestDifference(composite(), before), kSlack);
}

}  // namespace
}  // namespace qorv
