// On the device (lavapipe): the key-image compositor's GPU side. Key images are
// block-compressed (BC4 and BC5 at once, BC7 in the background and swapped in), and
// a project whose live compositor is 'QUAN' composites exactly as the graph
// compositor while no key set is complete.
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/compositor/quantum/QuantumCompression.h"

#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerBlendStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace qorv {
namespace {

constexpr int32_t kQuantumAlbedo = 2;
constexpr uint32_t kQuantumTileSide = 64;

// A solid colour on every channel: the content of the test stacks.
class QuantumTestFillEffect : public LayerEffect, public GraphCompositeEffect {
public:
    explicit QuantumTestFillEffect(const vec4& c) : color(c) {}
    uint32_t getType() const override { return 0x51464C4C; } // 'QFLL'
    void setOwner(Layer* layer) override { owner = layer; }
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        return SmartReference<LayerEffect>(new QuantumTestFillEffect(color));
    }
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override
    {
        uint64_t h = 0xcbf29ce484222325ull ^ channel;
        for (float v : {color.x, color.y, color.z, color.w}) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            h = (h ^ bits) * 0x100000001b3ull;
        }
        return h;
    }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, color, nullptr, owner ? owner->uid : 0);
    }

    vec4 color;
    Layer* owner = nullptr;
};

SmartReference<TextureResource> quantumGpuTexture(uint32_t width, uint32_t height, uint8_t format, bool withData)
{
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = format;
    desc.renderTarget = true;
    SmartReference<Image> image;
    if (withData) {
        image = SmartReference<Image>(Image::create(ImageDesc(width, height, format)));
        const uint64_t bytes = image->getRowSize() * height;
        for (uint64_t i = 0; i < bytes; ++i)
            image->getData()[i] = uint8_t((i * 37) ^ (i >> 7));
    }
    return TextureResource::create(desc, image, 0, 1001);
}

class QuantumCompositorGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        project.reset();
        QuantumCompositor::shutdownCompressionQueues();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    void makeProject()
    {
        Compositor::setFactory(&QuantumCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask(1u << kQuantumAlbedo);
        project->getRootLayer()->channels = project->channels;
        PaintingTileDesc desc;
        desc.width = desc.height = kQuantumTileSide;
        project->paintingTiles.assign(1, PaintingTile(desc, false, project.get()));
        rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(kQuantumTileSide, kQuantumTileSide,
                                                                                 false, true);
        textureDesc.loadStore = false;
        SmartReference<TextureResource> texture = TextureResource::create(textureDesc, nullptr, 0, 1001);
        ASSERT_TRUE(texture);
        project->setChannelSet(kQuantumAlbedo, TextureResourceSet::create(texture));
    }

    Layer* addLayer(const vec4& color, uint32_t blend, float opacity)
    {
        Layer* root = project->getRootLayer();
        SmartReference<Layer> layer(new Layer);
        auto* effect = new QuantumTestFillEffect(color);
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect);
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = blend;
            layer->opacity[c] = opacity;
        }
        layer->uid = Layer::generateUID();
        layer->parent = root;
        root->colorChildren.push_back(layer);
        return layer.get();
    }

    // Composites Albedo through the compositor and reads the project's texture back.
    SmartReference<Image> compositeWith(Compositor* compositor)
    {
        project->contentChanged(ChannelBitmask(1u << kQuantumAlbedo));
        compositor->gather(ChannelBitmask(1u << kQuantumAlbedo), true, 0);
        compositor->render(nullptr, Compositor::Config());
        return LayerPaintSupport::downloadTexture(project->getChannelSet(kQuantumAlbedo)->at(UDIMTile{}), true);
    }

    std::unique_ptr<LayerProject> project;
};

TEST_F(QuantumCompositorGpu, KeyImagesAreCompressedByFormatAndSize)
{
    QuantumCompositor::KeySet keySet;
    keySet.keys[0].image = quantumGpuTexture(64, 64, rux::PIXEL_FORMAT_R8, true);
    keySet.keys[1].image = quantumGpuTexture(64, 64, rux::PIXEL_FORMAT_RG8, true);
    keySet.keys[2].image = quantumGpuTexture(1022, 1024, rux::PIXEL_FORMAT_BGRA8, false);
    keySet.curves[0] = quantumGpuTexture(1024, 1024, rux::PIXEL_FORMAT_BGRA8, false);
    keySet.curves[1] = quantumGpuTexture(64, 64, rux::PIXEL_FORMAT_RGBA16, false);
    for (const auto* texture : {&keySet.keys[0].image, &keySet.keys[1].image, &keySet.keys[2].image,
                                &keySet.curves[0], &keySet.curves[1]})
        ASSERT_TRUE(*texture);
    const TextureResource* unsized = keySet.keys[2].image.get();
    const TextureResource* wide = keySet.curves[1].get();

    keySet.compressTextures(nullptr);
    EXPECT_EQ(keySet.keys[0].image->getDesc().format, rux::PIXEL_FORMAT_BC4) << "R8 at once";
    EXPECT_EQ(keySet.keys[1].image->getDesc().format, rux::PIXEL_FORMAT_BC5) << "RG8 in the same call";
    EXPECT_EQ(keySet.keys[2].image.get(), unsized) << "1022 x 1024 is no whole number of blocks";
    EXPECT_EQ(keySet.curves[1].get(), wide) << "other formats stay";
    ASSERT_EQ(keySet.compressJobs.size(), 1u) << "only the 1024 x 1024 BGRA8 image is queued";
    EXPECT_TRUE(keySet.compressJobs[0]->getMeta().curveData);
    EXPECT_EQ(keySet.compressJobs[0]->getMeta().index, 0u);
    keySet.cancelJobs();
    EXPECT_TRUE(keySet.compressJobs.empty());
}

TEST_F(QuantumCompositorGpu, SwappedInBC7KeyEqualsTheEncoder)
{
    QuantumCompositor::KeySet keySet;
    keySet.keys[0].image = quantumGpuTexture(64, 64, rux::PIXEL_FORMAT_BGRA8, true);
    ASSERT_TRUE(keySet.keys[0].image);
    SmartReference<Image> original = LayerPaintSupport::downloadTexture(keySet.keys[0].image.get(), true);
    ASSERT_TRUE(original);
    keySet.compressTextures(nullptr);
    ASSERT_EQ(keySet.compressJobs.size(), 1u);
    SmartReference<TextureCompressJob> job = keySet.compressJobs[0];
    TextureCompressJob::jobQueue().wait(job.get());
    keySet.checkCompressionFinished(nullptr);
    EXPECT_TRUE(keySet.compressJobs.empty());
    ASSERT_TRUE(keySet.keys[0].image);
    EXPECT_EQ(keySet.keys[0].image->getDesc().format, rux::PIXEL_FORMAT_BC7);
    EXPECT_EQ(keySet.keys[0].image->getDesc().width, 64);
    SmartReference<Image> expected = ImageEditor::encodeBC7(original.get(), false);
    ASSERT_TRUE(expected && job->getResult());
    EXPECT_EQ(std::memcmp(job->getResult()->getData(), expected->getData(), 16 * 16 * 16), 0);
}

// The same stacks through 'QUAN' and 'GRPH': while no key set is complete every
// channel falls back, so the finals are equal. Optional images under
// $LANTRIX_TEST_IMAGES.
TEST_F(QuantumCompositorGpu, FallsBackToTheGraphCompositorOnEveryStack)
{
    makeProject();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Compositor::setFactory(&QuantumCompositor::create);
    project->setLiveCompositor(Compositor::kQuantum);
    project->setFinalCompositor(Compositor::kGraph);
    Compositor::setFactory(nullptr);
    auto* quantum = dynamic_cast<QuantumCompositor*>(project->getLiveCompositor());
    ASSERT_NE(quantum, nullptr);
    ASSERT_EQ(project->getFinalCompositor()->getType(), Compositor::kGraph);
    LayerProject::selected = project.get();

    struct Case {
        const char* name;
        uint32_t above;
        float opacity;
    };
    const Case cases[] = {
        {"standard", kBlendStandard, 1.0f}, {"multiply", kBlendMultiply, 1.0f}, {"screen", kBlendScreen, 1.0f},
        {"overlay", kBlendOverlay, 1.0f},   {"colordodge", kBlendColorDodge, 1.0f},
        {"standard_half", kBlendStandard, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->clearSelection();
        project->getRootLayer()->colorChildren.clear();
        addLayer(vec4(0.2f, 0.4f, 0.6f, 1.0f), kBlendStandard, 1.0f);
        Layer* edited = addLayer(vec4(0.9f, 0.3f, 0.1f, 1.0f), kBlendStandard, c.opacity);
        addLayer(vec4(0.5f, 0.7f, 0.25f, 0.8f), c.above, 1.0f);
        project->select(edited);

        SmartReference<Image> quan = compositeWith(quantum);
        EXPECT_EQ(quantum->quantumLayerId, edited->uid);
        SmartReference<Image> grph = compositeWith(project->getFinalCompositor());
        ASSERT_TRUE(quan && grph);
        const uint64_t bytes = quan->getRowSize() * quan->getHeight();
        int largest = 0;
        for (uint64_t i = 0; i < bytes; ++i)
            largest = std::max(largest, std::abs(int(quan->getData()[i]) - int(grph->getData()[i])));
        EXPECT_EQ(largest, 0);
        EXPECT_NE(quan->getData()[0] | quan->getData()[1] | quan->getData()[2], 0) << "something was drawn";
    }
}

} // namespace
} // namespace qorv
