// On the device (lavapipe): a 64 x 64 project composited by the graph compositor with an
// invert layer over a solid content layer, read back from the project's channel texture.
#include "effects/EffectFactory.h"
#include "effects/EffectInvert.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace qorv {
namespace {

constexpr int32_t kInvertAlbedo = 2;
constexpr uint32_t kInvertTileSide = 64;

// A solid colour on every channel: what lies below the invert layer.
class InvertTestSolidEffect : public LayerEffect, public GraphCompositeEffect {
public:
    explicit InvertTestSolidEffect(const vec4& c) : color(c) {}
    uint32_t getType() const override { return kEffectTypeFill; }
    void setOwner(Layer*) override {}
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        return SmartReference<LayerEffect>(new InvertTestSolidEffect(color));
    }
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override
    {
        return Hash().mix(channel).mix(color.x).mix(color.y).mix(color.z).mix(color.w).value;
    }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, color, nullptr, 7);
    }
    vec4 color;
};

class EffectInvertGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask(1u << kInvertAlbedo);
        project->getRootLayer()->channels = project->channels;
        PaintingTileDesc desc;
        desc.width = desc.height = kInvertTileSide;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
        // 8-bit linear: the expected bytes are plain fractions.
        rux::TextureDesc textureDesc =
            ChannelFormat(4, 8, false).getTextureDesc(kInvertTileSide, kInvertTileSide, false, true);
        textureDesc.loadStore = false;
        SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
        ASSERT_TRUE(texture);
        project->setChannelSet(kInvertAlbedo, TextureResourceSet::create(texture));
    }
    void TearDown() override
    {
        project.reset();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    Layer* addInvertTestLayer(const SmartReference<LayerEffect>& effect, uint32_t blend, float opacity)
    {
        SmartReference<Layer> layer(new Layer);
        effect->setOwner(layer.get());
        layer->effect = effect;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = blend;
            layer->opacity[c] = opacity;
        }
        Layer* root = project->getRootLayer();
        layer->parent = root;
        root->colorChildren.push_back(layer);
        return layer.get();
    }

    GraphCompositor& compositor() { return *dynamic_cast<GraphCompositor*>(project->getFinalCompositor()); }

    // Texel (5, 7) of the Albedo texture as RGBA bytes.
    std::array<int, 4> compositeInvertTexel()
    {
        project->contentChanged(ChannelBitmask(1u << kInvertAlbedo));
        compositor().gather(ChannelBitmask(1u << kInvertAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kInvertAlbedo)->at(UDIMTile{}), false);
        std::array<int, 4> rgba{-1, -1, -1, -1};
        if (!back)
            return rgba;
        const uint8_t* p = back->getData() + 7 * back->getRowSize() + 5 * 4;
        rgba = {p[2], p[1], p[0], p[3]}; // BGRA in memory
        return rgba;
    }

    std::unique_ptr<LayerProject> project;
};

constexpr uint32_t kInvertBlendStandard = 0;

TEST_F(EffectInvertGpu, InvertsTheLayersBelowAndBlendsThroughTheStage)
{
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    addInvertTestLayer(SmartReference<LayerEffect>(new InvertTestSolidEffect(below)), kInvertBlendStandard, 1.0f);
    SmartReference<Effect> invertEffect = allocateEffectByType(effectTypeCode("INVT"), nullptr);
    ASSERT_TRUE(invertEffect);
    Layer* invert = addInvertTestLayer(SmartReference<LayerEffect>(invertEffect.get()), kInvertBlendStandard, 1.0f);

    struct InvertCase {
        const char* what;
        float opacity;
        std::array<double, 3> expected;
    };
    const InvertCase cases[] = {
        {"full opacity", 1.0f, {0.8, 0.6, 0.4}},
        // Half opacity: halfway between the layers below and their inverse.
        {"half opacity", 0.5f, {0.5, 0.5, 0.5}},
        {"no opacity", 0.0f, {0.2, 0.4, 0.6}},
    };
    for (const InvertCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t ch = 0; ch < kChannelCount; ++ch)
            invert->opacity[ch] = c.opacity;
        const std::array<int, 4> texel = compositeInvertTexel();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(texel[size_t(i)], c.expected[size_t(i)] * 255.0, 1.0) << "component " << i;
        EXPECT_EQ(texel[3], 255);
    }
}

TEST_F(EffectInvertGpu, NothingBelowGivesNothingAndDirectionsPassThrough)
{
    SmartReference<Effect> invertEffect = allocateEffectByType(effectTypeCode("INVT"), nullptr);
    ASSERT_TRUE(invertEffect);
    addInvertTestLayer(SmartReference<LayerEffect>(invertEffect.get()), kInvertBlendStandard, 1.0f);
    SmartReference<RenderGraph> graph(new RenderGraph());
    GraphRender context(project.get(), graph, Compositor::Config());
    const PaintingTile& tile = project->paintingTiles[0];
    LayerBlendStage stage;
    stage.setBlendMode(kInvertBlendStandard);
    EXPECT_FALSE(invertEffect->setupTile(context, GraphRender::Handle(), tile, kInvertAlbedo, stage))
        << "an invert layer with nothing below adds nothing";
    GraphRender::Handle input = context.requestAttachment(tile, context.requestFormat(kInvertAlbedo));
    EXPECT_EQ(invertEffect->setupTile(context, input, tile, EffectInvert::kChannelAnisotropicDir, stage), input)
        << "directions pass through untouched";
    GraphRender::Handle inverted = invertEffect->setupTile(context, input, tile, kInvertAlbedo, stage);
    EXPECT_TRUE(inverted);
    EXPECT_NE(inverted, input);
}

} // namespace
} // namespace qorv
