#pragma once
// A device fixture for effects that read across UV seams: one island (a quad over u and
// v 0.25..0.75) of a 64 x 64 tile with its G-buffer and seam data, padding 16, and a UV
// fill layer laying one level on the island's texels (16..47 both ways) and another
// elsewhere, in the Albedo channel (8-bit linear). Effects go on top with addLayer.
#include "effects/EffectFill.h"
#include "effects/EffectGpuTestSupport.h"
#include "texproject/Averager.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/TileGBuffer.h"

#include <memory>
#include <vector>

namespace qorv::testing {

class EffectSeamGpu : public rux::test::GpuTest {
protected:
    static constexpr uint32_t kSeamSide = kEffectGpuTileSide;

    // A fixture's SetUp calls setUpSeamScene (which starts the device) with its levels.
    void SetUp() override {}

    void setUpSeamScene(uint8_t inside, uint8_t outside)
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Compositor::setFactory(&GraphCompositor::create);
        const std::vector<GBufferTestFace> island = {
            {{0.25f, 0.25f}, {0.75f, 0.75f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f},
             {0.0f, 0.0f, 1.0f}},
        };
        mScene = std::make_unique<GBufferTestScene>(island, kSeamSide, kSeamSide);
        Compositor::setFactory(nullptr);
        LayerProject& project = mScene->project;
        project.channels = ChannelBitmask(1u << kEffectGpuAlbedo);
        project.getRootLayer()->channels = project.channels;
        project.options.uvpad = 16;
        PaintingTileDesc desc;
        desc.width = desc.height = kSeamSide;
        project.paintingTiles.assign(1, PaintingTile(desc, true, &project));
        rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(kSeamSide, kSeamSide, false, true);
        textureDesc.loadStore = false;
        project.setChannelSet(kEffectGpuAlbedo,
                              TextureResourceSet::create(TextureResource::create(textureDesc, nullptr, 0, 1001)));
        mSeamless = TileGBuffer::generate(project.linkedMeshes, kSeamSide, kSeamSide, UDIMTile{0, 0}, 0);
        ASSERT_TRUE(mSeamless);
        ASSERT_TRUE(mSeamless->seamlessAvailable(0));
        project.linkedMeshes.gbuffers = {mSeamless};
        project.initializeAverageBuffers();

        SmartReference<Image> image(new Image(ImageDesc(kSeamSide, kSeamSide, ImageFormat::BGRA8)));
        for (uint32_t y = 0; y < kSeamSide; ++y)
            for (uint32_t x = 0; x < kSeamSide; ++x) {
                const bool onIsland = x >= 16 && x < 48 && y >= 16 && y < 48;
                uint8_t* p = image->getData() + y * image->getRowSize() + x * 4;
                p[0] = p[1] = p[2] = onIsland ? inside : outside;
                p[3] = 255;
            }
        SmartReference<EffectFill> fill(new EffectFill());
        fill->setChannelImage(kEffectGpuAlbedo,
                              TextureResource::create(
                                  ChannelFormat(4, 8, false).getTextureDesc(kSeamSide, kSeamSide, false, false), image,
                                  0, 1001));
        fill->getSurface().projector.mode = Projector::UV;
        addLayer(SmartReference<LayerEffect>(fill.get()));
    }
    void TearDown() override
    {
        mSeamless = nullptr;
        mScene.reset();
        HistogramDB::clear();
        rux::test::GpuTest::TearDown();
    }
    void addLayer(const SmartReference<LayerEffect>& effect)
    {
        SmartReference<Layer> layer(new Layer);
        effect->setOwner(layer.get());
        layer->effect = effect;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = kEffectGpuBlendStandard;
            layer->opacity[c] = 1.0f;
        }
        Layer* root = mScene->project.getRootLayer();
        layer->parent = root;
        root->colorChildren.push_back(layer);
    }
    // The composited Albedo's red on row 32 (BGRA in memory), one entry a column; the
    // islands' average (which fills the texels beyond the padding's reach) is `average`.
    std::vector<int> compositeSeamRow(uint8_t average)
    {
        LayerProject& project = mScene->project;
        Averager::AverageBuffer* buffer = project.getAverageBuffer(int32_t(kEffectGpuAlbedo), UDIMTile{0, 0});
        EXPECT_TRUE(buffer);
        if (buffer)
            Averager::setAverageColor(*buffer, average, average, average, 1);
        project.contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        Compositor* compositor = project.getFinalCompositor();
        compositor->gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor->render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project.getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        std::vector<int> row;
        if (back)
            for (uint32_t x = 0; x < kSeamSide; ++x)
                row.push_back(back->getData()[32 * back->getRowSize() + x * 4 + 2]);
        return row;
    }

    std::unique_ptr<GBufferTestScene> mScene;
    SmartReference<GBuffer> mSeamless;
};

}  // namespace qorv::testing
