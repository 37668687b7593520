// The layer rows' previews on the device: the palette renders each layer of the edited
// material alone into its row of the layers window, and nothing for another material.

#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/editor/MaterialEditorHooks.h"
#include "material/editor/PreviewerGpuTestSupport.h"
#include "scene/MaterialLayersWindow.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <array>

namespace qorv {
namespace {

class MaterialPreviewerLayers : public test::PreviewerGpuTest {
protected:
    void SetUp() override
    {
        test::PreviewerGpuTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here before anything is built on the device.
        if (IsSkipped() || HasFatalFailure())
            return;
        MaterialEditorHooks::install();
        scene = new Scene(nullptr, true);
    }
    void TearDown() override
    {
        // The scene and the materials it holds are let go while the base fixture is still up.
        scene = nullptr;
        test::PreviewerGpuTest::TearDown();
    }

    // Two layers in height mode: the base red, the upper blue.
    SmartReference<Material> twoColours(const char* name)
    {
        SmartReference<Material> m = scene->materials.create(name, MaterialSet::getDefaultMaterial(), true);
        m->setCompositionMode(LayeringHeight);
        m->addLayer(1);
        const float colours[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        // Layer 0 gets red and layer 1 blue, so a preview that mixed layers or picked the wrong
        // one shows in its colour.
        for (uint32_t layer = 0; layer < 2; ++layer)
            if (MaterialSubroutineData* data = m->getSubroutine(SlotAlbedo)->getLayerData(layer))
                data->setValueColor("Color", colours[layer]);
        m->build();
        return m;
    }
    // Reads back the centre pixel as red, green, blue. A failed download gives -1 in each, which
    // fails the colour checks below: -1 is not greater than -1 + 40.
    static std::array<int, 3> middleOf(const rux::Texture& texture)
    {
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(const_cast<rux::Texture&>(texture), false);
        if (!back)
            return {-1, -1, -1};
        // Steps down by the image's own row size, then across by 4 bytes a pixel. In a 24 x 24
        // image that is row 12, byte 48.
        const uint8_t* p = back->getData() + (back->getHeight() / 2) * back->getRowSize() + (back->getWidth() / 2) * 4;
        if (back->getFormat() == ImageFormat::BGRA8)
            return {p[2], p[1], p[0]};
        return {p[0], p[1], p[2]};
    }

    SmartReference<Scene> scene;
};

// Draws the two rows by different routes, layer 1 through the pending mask and layer 0 by a direct
// request, then repeats layer 0 at two pixel ratios.
TEST_F(MaterialPreviewerLayers, EachRowShowsItsLayerAlone)
{
    SmartReference<Material> edited = twoColours("Edited");
    SmartReference<Material> other = twoColours("Other");
    SmartReference<MaterialLayersWindow> window(new MaterialLayersWindow());
    SmartReference<MaterialPalette> palette(new MaterialPalette(scene.get()));
    palette->layersWindow = window.get();
    // The list is built before the search below, which needs a ref for the edited material.
    palette->rebuildList(true);
    window->setMaterial(scene.get(), edited.get());
    EXPECT_EQ(window->getMaterialLayerPreviewOutput(other.get(), 0), nullptr) << "only the edited material's rows";
    EXPECT_EQ(window->getMaterialLayerPreviewOutput(edited.get(), 2), nullptr) << "no third row";

    MaterialPalette::MaterialRef* ref = nullptr;
    for (const auto& r : palette->getMaterialRefs())
        if (r->material.get() == edited.get())
            ref = r.get();
    ASSERT_TRUE(ref);
    // The event path: only layer 1 pending, drawn at once.
    ref->pendingLayerThumbnails = 2;
    // The 2 set above is bit 1, the bit of layer 1. Drawing at once must leave the mask at 0.
    palette->updateThumbnailLayered(*ref, true);
    EXPECT_EQ(ref->pendingLayerThumbnails, 0);
    // Layer 0 had no bit in the mask, so it is asked for by itself.
    palette->updateLayerThumbnail(*ref, 0, true);
    const MaterialLayerPreview* base = window->getStack().getPreview(0);
    const MaterialLayerPreview* upper = window->getStack().getPreview(1);
    ASSERT_TRUE(base && upper);
    EXPECT_EQ(base->getTexture().getDesc().width, uint32_t(MaterialLayerPreview::kSide));
    const std::array<int, 3> red = middleOf(base->getTexture()), blue = middleOf(upper->getTexture());
    // The margin of 40 asks for a clearly dominant channel, not an exact value, so shading in the
    // preview does not matter.
    EXPECT_GT(red[0], red[2] + 40) << "the base row shows the red layer";
    EXPECT_GT(blue[2], blue[0] + 40) << "the upper row shows the blue layer alone";

    // On a high-density screen the rows get previews of twice the side, drawn as
    // well; back at ratio 1 the next request makes them small again.
    const float ratio = GUIDraw::getPixelRatio();
    // The expected sides are 24 * 2 = 48 and then 24 * 1 = 24. The texture is fetched from `base`
    // anew after each update, as its size changes.
    for (const float asked : {2.0f, 1.0f}) {
        GUIDraw::setPixelRatio(asked);
        palette->updateLayerThumbnail(*ref, 0, true);
        EXPECT_EQ(base->getTexture().getDesc().width, uint32_t(24.0f * asked)) << asked;
        EXPECT_EQ(base->getTexture().getDesc().height, uint32_t(24.0f * asked)) << asked;
        const std::array<int, 3> redAgain = middleOf(base->getTexture());
        EXPECT_GT(redAgain[0], redAgain[2] + 40) << asked;
    }
    // The ratio is global, so it is put back for later tests. The loop uses only EXPECT checks, so
    // a failed one still reaches this line.
    GUIDraw::setPixelRatio(ratio);
}

}  // namespace
}  // namespace qorv
