// On the device: a real layer stack composited by the graph compositor and exported at
// other sizes than the project's. The files hold the composite at the export size, and
// the project is left at its own size with its own composite.
#include "texproject/ui/PaintExportRun.h"

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "texproject/compositor/GraphCompositor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qorv {
namespace {

constexpr int32_t kSizedAlbedo = 2;
constexpr uint32_t kSizedSide = 8;

class PaintExportSizeGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->name = "Crate";
        project->options.width = project->options.height = kSizedSide;
        project->options.uvpad = 3;
        // Linear 8 bits: the expected bytes are plain fractions.
        project->options.finalFormats[kSizedAlbedo] = LayerProject::kColor8Linear;
        project->addChannel(kSizedAlbedo);
        project->getRootLayer()->channels = project->channels;
        project->buildPaintingTiles();
        project->rebuildChannelSets(LayerProject::kUseFinal);
        // Red below, green at half opacity above: the composite is (0.5, 0.5, 0).
        addFill(vec4(1.0f, 0.0f, 0.0f, 1.0f), 1.0f);
        addFill(vec4(0.0f, 1.0f, 0.0f, 1.0f), 0.5f);
        project->recompositeImmediate(true, false, true, true, false);

        folder = std::string(std::getenv("HOME")) + "/sized/";
        PaintExport::Settings& settings = project->getExportSettings();
        settings.setPath(folder);
        PaintExport::Asset albedo;
        albedo.suffix = "albedo";
        albedo.format = "png";
        albedo.type = PaintExport::kAssetRGB;
        albedo.channels[0] = uint32_t(kSizedAlbedo);
        settings.assets = {albedo};
    }
    void TearDown() override
    {
        project.reset();
        LayerProject::clearRecompositePile();
        releaseSparseImageGpuPrograms();
        rux::test::GpuTest::TearDown();
    }

    void addFill(const vec4& color, float opacity)
    {
        SmartReference<Layer> layer(new Layer);
        auto* effect = new CompositorTestFillEffect(color);
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect);
        layer->channels = project->channels;
        for (int32_t c = 0; c < kChannelCount; ++c) {
            layer->blend[c] = kBlendStandard;
            layer->opacity[c] = opacity;
        }
        layer->parent = project->getRootLayer();
        project->getRootLayer()->colorChildren.push_back(layer);
    }

    std::unique_ptr<LayerProject> project;
    std::string folder;
};

void expectSizedComposite(const Image& image, const std::string& what)
{
    const ImageDesc& desc = image.getDesc();
    ASSERT_EQ(desc.format, ImageFormat::BGRA8) << what;
    for (uint32_t y = 0; y < desc.height; ++y)
        for (uint32_t x = 0; x < desc.width; ++x) {
            const uint8_t* p = image.getData() + y * image.getRowSize() + 4 * x;
            ASSERT_NEAR(p[2], 128, 1) << what << " red at " << x << "," << y;
            ASSERT_NEAR(p[1], 128, 1) << what << " green at " << x << "," << y;
            ASSERT_LE(p[0], 1) << what << " blue at " << x << "," << y;
            ASSERT_EQ(p[3], 255) << what << " alpha at " << x << "," << y;
        }
}

// Twice and half the project's size, and an undersampled viewport (the export ignores
// it): each file holds the whole composite at its size, and afterwards the project has
// its own options, tiles and composite again.
TEST_F(PaintExportSizeGpu, TheLayerStackIsCompositedAtTheExportSize)
{
    struct Case {
        float mult;
        uint32_t viewportUndersample;
        uint32_t side;
    };
    const Case cases[] = {{2.0f, 1, 16}, {0.5f, 1, 4}, {1.0f, 2, 8}};
    for (const Case& c : cases) {
        const std::string what = "x" + std::to_string(c.mult) + " undersample " + std::to_string(c.viewportUndersample);
        project->setViewportUndersample(c.viewportUndersample);
        project->buildPaintingTiles();
        project->rebuildChannelSets(LayerProject::kUseFinal);
        project->recompositeImmediate(true, false, true, true, false);
        const LayerProject::ProjectOptions own = project->options;
        const uint32_t ownTileSide = project->getPaintingTiles().front().width;
        PaintExport::Settings& settings = project->getExportSettings();
        settings.expMult = c.mult;

        bool allWritten = false;
        const std::vector<std::string> written = PaintExportRun::exportAllAssets(*project, settings, &allWritten);
        ASSERT_EQ(written, std::vector<std::string>{folder + "output_albedo.png"}) << what;
        EXPECT_TRUE(allWritten) << what;
        SmartReference<Image> file = ImageLoader::readFile(written[0].c_str());
        ASSERT_TRUE(file) << what;
        EXPECT_EQ(file->getDesc().width, c.side) << what;
        EXPECT_EQ(file->getDesc().height, c.side) << what;
        expectSizedComposite(*file, what + " file");

        EXPECT_EQ(project->options.width, own.width) << what;
        EXPECT_EQ(project->options.uvpad, own.uvpad) << what;
        EXPECT_EQ(project->options.usampP, own.usampP) << what;
        EXPECT_FLOAT_EQ(project->options.b2nwt, own.b2nwt) << what;
        ASSERT_EQ(project->getPaintingTiles().size(), 1u);
        EXPECT_EQ(project->getPaintingTiles().front().width, ownTileSide) << what;
        const TextureResourceSet* set = project->getChannelSet(kSizedAlbedo);
        ASSERT_TRUE(set && !set->getEntries().empty() && set->getEntries()[0]);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(set->getEntries()[0].get(), false);
        ASSERT_TRUE(back) << what;
        EXPECT_EQ(back->getDesc().width, ownTileSide) << what;
        expectSizedComposite(*back, what + " project texture after the run");

        // One map as an image, not written: the same size and composite.
        SmartReference<Image> image = PaintExportRun::exportAssetImage(*project, settings, 0);
        ASSERT_TRUE(image) << what;
        EXPECT_EQ(image->getDesc().width, c.side) << what;
        expectSizedComposite(*image, what + " image");
        EXPECT_EQ(project->getPaintingTiles().front().width, ownTileSide) << what;
        EXPECT_FALSE(PaintExportRun::exportAssetImage(*project, settings, 1)) << what << ": no second map";
    }
}

// A change whose composite still waits in the pile (a script makes its edits with no
// tick between them) reaches the files of an export at the project's own size.
TEST_F(PaintExportSizeGpu, AWaitingChangeIsCompositedBeforeTheExport)
{
    Layer* green = project->getRootLayer()->colorChildren.back().get();
    for (int32_t c = 0; c < kChannelCount; ++c)
        green->opacity[c] = 1.0f;
    project->recomposite(true, "test edit");
    const std::vector<std::string> written = PaintExportRun::exportAllAssets(*project, project->getExportSettings());
    ASSERT_EQ(written.size(), 1u);
    SmartReference<Image> file = ImageLoader::readFile(written[0].c_str());
    ASSERT_TRUE(file);
    const uint8_t* p = file->getData() + 4 * 3;
    EXPECT_LE(p[2], 1) << "red covered";
    EXPECT_GE(p[1], 254) << "green whole";
}

// A project just read from a file has no channel textures until its meshes are
// gathered; an export at its own size and a composite asked for at once (a script's,
// with no tick between) make them and composite, instead of packing white.
TEST_F(PaintExportSizeGpu, AProjectWithoutChannelTexturesIsCompositedFirst)
{
    for (const bool exportFirst : {true, false}) {
        SCOPED_TRACE(exportFirst ? "export" : "recomposite");
        // As a file load leaves it: the read's last step, no channel textures.
        project->setChannelSet(kSizedAlbedo, SmartReference<TextureResourceSet>());
        project->readFinalize();
        LayerProject::clearRecompositePile();
        ASSERT_TRUE(project->channelSetsMissing());
        if (exportFirst) {
            SmartReference<Image> image = PaintExportRun::exportAssetImage(*project, project->getExportSettings(), 0);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->getDesc().width, kSizedSide);
            expectSizedComposite(*image, "exported image");
        } else {
            project->recompositeImmediate(true, false, true, false, false);
        }
        EXPECT_FALSE(project->channelSetsMissing());
        const TextureResourceSet* set = project->getChannelSet(kSizedAlbedo);
        ASSERT_TRUE(set && set->getEntries().size() == 1u && set->getEntries()[0]);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(set->getEntries()[0].get(), false);
        ASSERT_TRUE(back);
        expectSizedComposite(*back, "project texture");
    }
}

}  // namespace
}  // namespace qorv
