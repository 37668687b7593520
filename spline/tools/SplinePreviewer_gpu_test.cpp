// The stroke previewer on the device: its private project with the two fixed shapes, what
// it takes from a previewed layer (width, render mode, channels) and the picture of the
// stroke it draws. With $LANTRIX_TEST_IMAGES set the pictures are kept as
// vec_preview_<case>.png.
#include "spline/tools/SplinePreviewer.h"

#include "core/JSONObject.h"
#include "effects/EffectFactory.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/editor/PreviewerGpuTestSupport.h"
#include "material/editor/SmartProjectPreview.h"
#include "spline/tools/EffectSpline.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qorv {
namespace {

constexpr uint32_t kPreviewSide = 64;

class SplinePreviewerGpu : public test::PreviewerGpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        registerEffectServices();
        registerVectorLayerEffect();
        Compositor::setFactory(&GraphCompositor::create);
        SmartMaterial::makePreview = &makeSmartProjectPreview;
    }
    void TearDown() override
    {
        SmartMaterial::makePreview = nullptr;
        Compositor::setFactory(nullptr);
        LayerProject::clearRecompositePile();
        rux::test::GpuTest::TearDown();
    }

    static void keep(const SplinePreviewer& previewer, const char* name)
    {
        const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
        const Image* image = previewer.getImage().get();
        if (!folder || !image)
            return;
        // The writer takes blue-first pixels.
        SmartReference<Image> kept(Image::create(ImageDesc(image->getWidth(), image->getHeight(), ImageFormat::BGRA8)));
        ASSERT_TRUE(kept);
        for (uint32_t y = 0; y < image->getHeight(); ++y)
            for (uint32_t x = 0; x < image->getWidth(); ++x) {
                const uint8_t* from = image->getData() + uint64_t(y) * image->getRowSize() + uint64_t(x) * 4;
                uint8_t* to = kept->getData() + uint64_t(y) * kept->getRowSize() + uint64_t(x) * 4;
                to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
            }
        EXPECT_TRUE(ImageLoader::writeFile(kept.get(), (std::string(folder) + "/vec_preview_" + name + ".png").c_str()));
    }

    // How many pixels of the picture are clearly red.
    static int redPixels(const Image& image)
    {
        int count = 0;
        const uint8_t* data = image.getData();
        for (uint32_t y = 0; y < image.getHeight(); ++y)
            for (uint32_t x = 0; x < image.getWidth(); ++x) {
                const uint8_t* p = data + uint64_t(y) * image.getRowSize() + uint64_t(x) * 4;
                count += p[0] > 100 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
            }
        return count;
    }
};

TEST_F(SplinePreviewerGpu, ThePrivateProjectHoldsTheOpenCurveAndTheClosedLens)
{
    const ChannelBitmask channels((1u << 2) | (1u << 5));
    for (const bool thumbnail : {false, true}) {
        SCOPED_TRACE(thumbnail ? "thumbnail" : "panel");
        SplinePreviewer previewer(kPreviewSide, kPreviewSide / 2, channels, thumbnail);
        LayerProject* project = previewer.getProject();
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(project->name, "Spline Previewer");
        EXPECT_EQ(project->options.width, kPreviewSide);
        EXPECT_EQ(project->options.height, kPreviewSide);
        EffectSpline* effect = previewer.getPreviewEffect();
        ASSERT_NE(effect, nullptr) << "the vector layer is the project's active layer";
        EXPECT_EQ(effect->getOwner()->name, "Vector Previewer Layer");
        ASSERT_EQ(effect->spline->getSplineType(), SplineType::Plain);
        ASSERT_EQ(effect->spline->getShapeCount(), 2);
        const SplineShape& curve = effect->spline->getShape(0);
        const SplineShape& lens = effect->spline->getShape(1);
        EXPECT_FALSE(curve.looped);
        EXPECT_TRUE(lens.looped);
        EXPECT_EQ(curve.uid, 0u);
        EXPECT_EQ(lens.uid, 1u);
        EXPECT_EQ(effect->spline->rootKids, (std::vector<uint64_t>{0, 1}));
        ASSERT_EQ(curve.size(), 2);
        const SplinePoint& a = curve.points[0];
        const SplinePoint& b = curve.points[1];
        // Handles end where the table puts them; the lens lifts both by 0.3.
        const vec4 outEnd = a.position + a.outHandle, inEnd = b.position + b.inHandle;
        EXPECT_FLOAT_EQ(outEnd.x, thumbnail ? 0.38f : 0.2f);
        EXPECT_FLOAT_EQ(outEnd.y, thumbnail ? 0.88f : 0.1f);
        EXPECT_FLOAT_EQ(inEnd.x, thumbnail ? 0.62f : 0.8f);
        EXPECT_FLOAT_EQ(inEnd.y, thumbnail ? 0.12f : 0.9f);
        EXPECT_FLOAT_EQ(a.position.w, thumbnail ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(lens.points[0].outHandle.y, 0.3f);
        EXPECT_FLOAT_EQ(lens.points[1].inHandle.y, 0.3f);
        EXPECT_FLOAT_EQ(lens.points[1].inHandle.x, 0.0f);
        for (const uint32_t map : {0u, 1u, 2u, 13u})
            EXPECT_TRUE(project->inputMaps[map].enabled) << "input map " << map;
    }
}

// What the previewer takes from the previewed layer, which it leaves as it was; the
// picture shows the stroke in the layer's colour; a resize is keyed on the width.
TEST_F(SplinePreviewerGpu, APreviewTakesTheLayersWidthModeAndChannels)
{
    SplinePreviewer previewer(kPreviewSide, kPreviewSide / 2, ChannelBitmask((1u << 2) | (1u << 5)), false);
    EffectSpline* preview = previewer.getPreviewEffect();
    ASSERT_NE(preview, nullptr);

    // A layer of a project with Albedo and Roughness.
    LayerProject sourceProject;
    sourceProject.addChannel(2);
    sourceProject.addChannel(5);
    sourceProject.finalizeChannelList();
    Layer* layer = sourceProject.addChild(sourceProject.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* source = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(source, nullptr);
    source->spline->width = 2.0f;
    source->widthDisplayScale = 1.0f;
    source->style().surface.setColor(2, vec4(1.0f, 0.0f, 0.0f, 1.0f));

    // A tube from the project with Albedo: the curve alone, in the layer's colour.
    previewer.updatePreviewer(source);
    keep(previewer, "tube");
    EXPECT_NEAR(preview->spline->width, 0.1f, 1e-6f) << "width 2 at display scale 1";
    EXPECT_EQ(preview->getRenderMode(), SplineRenderMode::Tube);
    EXPECT_TRUE(preview->spline->shapeIsVisible(0, false));
    EXPECT_FALSE(preview->spline->shapeIsVisible(1, false));
    ASSERT_TRUE(previewer.getImage());
    EXPECT_GT(redPixels(*previewer.getImage()), 0) << "the stroke shows in the layer's colour";

    // A Solid layer of a project without Albedo: the lens alone, and the preview project
    // keeps Albedo. The previewed layer is not touched.
    LayerProject plain;
    plain.addChannel(5);
    plain.removeChannel(2);
    plain.finalizeChannelList();
    ASSERT_FALSE(plain.channels.has(2));
    Layer* plainLayer = plain.addChild(plain.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(plainLayer, nullptr);
    auto* solid = dynamic_cast<EffectSpline*>(plainLayer->effect.get());
    ASSERT_NE(solid, nullptr);
    solid->setRenderMode(SplineRenderMode::Solid, false);
    solid->spline->width = 2.0f;
    solid->widthDisplayScale = 0.5f;
    const uint64_t before = solid->spline->getHash();
    previewer.updatePreviewer(solid);
    keep(previewer, "solid");
    EXPECT_EQ(solid->spline->getHash(), before);
    EXPECT_NEAR(preview->spline->width, 0.05f, 1e-6f);
    EXPECT_EQ(preview->getRenderMode(), SplineRenderMode::Solid);
    EXPECT_FALSE(preview->spline->shapeIsVisible(0, false));
    EXPECT_TRUE(preview->spline->shapeIsVisible(1, false));
    EXPECT_TRUE(previewer.getProject()->channels.has(2)) << "the preview keeps Albedo";
    EXPECT_TRUE(previewer.getProject()->channels.has(5));

    // Another height alone changes nothing; another width makes new tiles (square) and a
    // new picture, with the material linked again.
    ASSERT_TRUE(previewer.output);
    EXPECT_EQ(previewer.output->getTexture().getDesc().width, kPreviewSide);
    EXPECT_EQ(previewer.output->getTexture().getDesc().height, kPreviewSide / 2);
    EXPECT_TRUE(previewer.materialLinked);
    const TextureResource* drawn = previewer.output.get();
    previewer.resize(kPreviewSide, kPreviewSide);
    EXPECT_EQ(previewer.output.get(), drawn) << "same width: nothing changes";
    EXPECT_TRUE(previewer.materialLinked);
    previewer.resize(kPreviewSide / 2, kPreviewSide / 4);
    EXPECT_EQ(previewer.getProject()->options.width, kPreviewSide / 2);
    EXPECT_EQ(previewer.getProject()->options.height, kPreviewSide / 2) << "the project's tiles stay square";
    EXPECT_FALSE(previewer.output);
    EXPECT_FALSE(previewer.materialLinked) << "the next draw links the material again";

    // A preset drawn at the new size: its width is read as it stands and then brought to
    // the preview's scale as a layer's is (2 at display scale 1: 0.1).
    JSONObject preset;
    preset.initStorage();
    JSONObject style = preset.createObject("Vector").createObject("Style");
    style.set("width", 2.0f);
    style.set("mode", 0);
    preview->widthDisplayScale = 3.0f;
    previewer.updateFromJSON(preset);
    keep(previewer, "preset");
    EXPECT_EQ(preview->widthDisplayScale, 1.0f);
    EXPECT_NEAR(preview->spline->width, 0.1f, 1e-6f);
    EXPECT_EQ(preview->getRenderMode(), SplineRenderMode::Tube);
    EXPECT_TRUE(preview->spline->shapeIsVisible(0, false));
    ASSERT_TRUE(previewer.output);
    EXPECT_TRUE(previewer.materialLinked);
    EXPECT_EQ(previewer.output->getTexture().getDesc().height, kPreviewSide / 4);
}

}  // namespace
}  // namespace qorv
