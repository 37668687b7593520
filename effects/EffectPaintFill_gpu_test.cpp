// On the device: the flood fill tool's masks laid onto the edited paint layer.
#include "effects/EffectPaintFill.h"

#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintStroke.h"
#include "effects/EffectPaintTestSupport.h"
#include "image/Image.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintFloodFill.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintSurfaceData.h"

#include <array>
#include <cstring>
#include <functional>

namespace qorv::testing {
namespace {

// An 8-bit fill mask of the fixture's tile size, 255 where `inside` holds.
SmartReference<Image> paintFillMask(const std::function<bool(int, int)>& inside)
{
    // The side comes from the fixture's tile, so a mask texel covers one layer texel; the tests'
    // column limits (16, 32) are counted in those texels.
    const int side = int(kEffectGpuTileSide);
    SmartReference<Image> image = Image::create(ImageDesc(uint32_t(side), uint32_t(side), ImageFormat::R8), "fill");
    // Rows are stepped by the image's own row size, which need not equal the width in bytes.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image->getData()[size_t(y) * image->getRowSize() + size_t(x)] = inside(x, y) ? 255 : 0;
    return image;
}

// Fixture with the hooks installed, the fixture's paint layer under edit and a painter that lays
// opaque red at half opacity. The open fill, the hooks and the tool preferences are shared by the
// whole program, so TearDown has to put each of them back for the next test.
class EffectPaintFillGpu : public EffectPaintLayerGpu {
protected:
    void SetUp() override
    {
        EffectPaintLayerGpu::SetUp();
        // The base fixture may have skipped or failed, and then the project and the paint layer
        // used below cannot be relied on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A hint an earlier test of the program left would keep "Flood Fill" out (a set
        // hint is never replaced).
        History::getAndClearHint();
        registerPaintLayerFill();
        // Holding a reference keeps the pre-fill texture readable after the layer has moved on to
        // another buffer.
        before = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer;
        LayerProject::selected = project.get();
        ASSERT_TRUE(project->select(paintLayer));
        // Dropping the stored painter settings makes the new painter start from defaults. The fill
        // looks its opacity up in these preferences, not in a tool object, so the value set below
        // still counts once the local painter is gone.
        VPTool::Prefs.erase(VPToolLayerPainter::kType);
        VPToolLayerPainter painter;
        paint->getToolPalette().getSettings(PaintToolBrush).surface.setColor(kEffectGpuAlbedo, vec4(1, 0, 0, 1));
        painter.paintSettings().brush.setValue(BrushSlot::Opacity, 0.5f);
        // The fixture's tool is bound to the shared settings: they start from defaults.
        fill.setFloodFillSettings(VPToolPaintFloodFill::FloodFillSettings{});
        fill.getFloodFillSettings().antiAliased = false;
    }
    void TearDown() override
    {
        // Ends a fill that a failed test left open. It lives in a static, so it would otherwise
        // carry its target on this layer into the next test. This has to come before the project
        // is torn down.
        finishPaintLayerFill(*project, {});
        VPToolPaintFloodFill::ApplyMaskHook = nullptr;
        VPToolPaintFloodFill::FinishHook = nullptr;
        LayerProject::selectionIntoMask = nullptr;
        VPTool::Prefs.erase(VPToolLayerPainter::kType);
        LayerProject::selected = nullptr;
        LayerProject::clearRecompositePile();
        History::getAndClearHint();
        before = nullptr;
        EffectPaintLayerGpu::TearDown();
    }
    // Alpha and red of the layer's texel (x, y) as bytes; `texture` null: the layer's.
    std::array<int, 2> layerTexel(int x, int y, TextureResource* texture = nullptr)
    {
        // The buffer is looked up on each call, because a lay may give the surface another
        // texture.
        if (!texture)
            texture = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        // No expected value in these tests is negative, so a failed download fails the comparison
        // instead of passing as transparent black.
        if (!image)
            return {-1, -1};
        // Texels are stored as B, G, R, A, so alpha is byte 3 and red is byte 2.
        const uint8_t* p = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
        return {p[3], p[2]};
    }

    SmartReference<TextureResource> before;
    VPToolPaintFloodFill fill;
};

// Follows one fill from press to release, then a second fill over it. Filling is set by hand
// because no mouse event takes part.
TEST_F(EffectPaintFillGpu, AFillLandsInTheLayerAndItsLastMaskIsKept)
{
    // The press fills the left half; a drag of the tolerance shrinks it to the left
    // quarter; the release keeps that.
    fill.filling = true;
    fill.applyFillMask(paintFillMask([](int x, int) { return x < 32; }), UDIMTile{0, 0}, true);
    EXPECT_TRUE(paintLayerFillOpen());
    // Half opacity over a transparent texel gives 0.5 * 255 = 127.5, hence 128 within 1. Red stays
    // at 255 because the layer stores straight alpha, with the colour not scaled by it.
    EXPECT_NEAR(layerTexel(20, 5)[0], 128, 1) << "the painter's colour at its opacity";
    EXPECT_EQ(layerTexel(20, 5)[1], 255);
    EXPECT_EQ(layerTexel(40, 5)[0], 0);
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(project.get());
    ASSERT_TRUE(request) << "the project is asked to show the fill";

    fill.applyFillMask(paintFillMask([](int x, int) { return x < 16; }), UDIMTile{0, 0}, false);
    // Column 20 lies inside the first mask (x < 32) and outside the second (x < 16). It would
    // still read 128 if masks were laid on top of each other.
    EXPECT_EQ(layerTexel(20, 5)[0], 0) << "each mask is laid over the pre-fill pixels";
    EXPECT_NEAR(layerTexel(5, 5)[0], 128, 1);

    fill.finalizeFloodFill();
    EXPECT_FALSE(paintLayerFillOpen());
    EXPECT_EQ(History::getAndClearHint(), "Flood Fill");
    EXPECT_NEAR(layerTexel(5, 5)[0], 128, 1) << "the release keeps the last mask";
    EXPECT_EQ(layerTexel(20, 5)[0], 0);
    EXPECT_EQ(layerTexel(5, 5, before.get())[0], 0) << "the pre-fill texture, shared with undo, is untouched";
    // Half red over the blue layer below (texel 5, 7 is the one composited).
    const std::array<int, 4> shown = compositeAlbedoTexel();
    // This array runs in R, G, B, A order, unlike the layer's bytes: red is entry 0 and blue is
    // entry 2, each about half of 255.
    EXPECT_NEAR(shown[0], 128, 2);
    EXPECT_NEAR(shown[2], 128, 2);

    // The next fill goes over what the last one left.
    fill.filling = true;
    fill.applyFillMask(paintFillMask([](int x, int) { return x < 16; }), UDIMTile{0, 0}, true);
    fill.finalizeFloodFill();
    // The finished fill is now the base: 0.5 + 0.5 * (1 - 0.5) = 0.75, and 0.75 * 255 is about
    // 191. A fill still laid over the first pre-fill texture would give 128.
    EXPECT_NEAR(layerTexel(5, 5)[0], 191, 1);
}

// A null mask stands for a tile the fill has withdrawn from. The tile stays in the fill's list
// with that null mask, so ending the fill lays the null once more and must not bring the earlier
// mask back.
TEST_F(EffectPaintFillGpu, ATileNoLongerReachedShowsItsPixelsAgain)
{
    fill.filling = true;
    fill.applyFillMask(paintFillMask([](int, int y) { return y < 8; }), UDIMTile{0, 0}, true);
    ASSERT_NEAR(layerTexel(5, 5)[0], 128, 1);
    fill.applyFillMask(SmartReference<Image>(), UDIMTile{0, 0}, false);
    EXPECT_EQ(layerTexel(5, 5)[0], 0);
    fill.finalizeFloodFill();
    EXPECT_EQ(layerTexel(5, 5)[0], 0);
}

// Deactivating the tool has to do the same as a release: end the fill, set the undo hint and keep
// the pixels.
TEST_F(EffectPaintFillGpu, LeavingTheToolMidFillKeepsTheFill)
{
    fill.filling = true;
    fill.applyFillMask(paintFillMask([](int x, int) { return x < 32; }), UDIMTile{0, 0}, true);
    fill.onDeactivate();
    EXPECT_FALSE(paintLayerFillOpen()) << "the fill ends with the tool, as one undo step";
    EXPECT_EQ(History::getAndClearHint(), "Flood Fill");
    EXPECT_NEAR(layerTexel(20, 5)[0], 128, 1);
}

TEST_F(EffectPaintFillGpu, WithoutAPaintLayerUnderEditNothingIsLaid)
{
    // Moves the edit to the first colour child of the root, which is not a paint layer, so the
    // fill finds no target to begin on.
    project->clearSelection();
    ASSERT_TRUE(project->select(project->getRootLayer()->colorChildren.front().get()));
    fill.filling = true;
    fill.applyFillMask(paintFillMask([](int, int) { return true; }), UDIMTile{0, 0}, true);
    EXPECT_FALSE(paintLayerFillOpen());
    // Ending a fill that never began must be harmless, as the finish hook returns early when there
    // is no target.
    fill.finalizeFloodFill();
    EXPECT_EQ(layerTexel(5, 5)[0], 0);
    // Comparing the pointers shows more than comparing texels would: the surface was not even
    // given a new texture with the same content.
    EXPECT_EQ(paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get(), before.get());
}

TEST_F(EffectPaintFillGpu, TheCurrentLayerSourceIsTheEditedLayersPixels)
{
    SmartReference<TextureResourceSet> painted = currentPaintLayerSource(*project, kEffectGpuAlbedo, UDIMTile{0, 0});
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted->at(UDIMTile{0, 0}), before.get()) << "the layer's own texture, not a copy";

    // A channel the layer never painted compares as transparent all over.
    SmartReference<TextureResourceSet> unpainted = currentPaintLayerSource(*project, 3, UDIMTile{0, 0});
    // The set still has an entry for the tile, made of clear pixels, so a flood fill on an
    // unpainted channel has a uniform area to spread over.
    ASSERT_TRUE(unpainted && unpainted->at(UDIMTile{0, 0}));
    EXPECT_EQ(unpainted->at(UDIMTile{0, 0})->getDesc().width, kEffectGpuTileSide);
    EXPECT_EQ(layerTexel(40, 40, unpainted->at(UDIMTile{0, 0})), (std::array<int, 2>{0, 0}));

    // While the viewport undersamples, at the size the layer is painted.
    undersampleViewport();
    // The viewport's smaller working size must not leak into the clear texture, which would then
    // no longer match the size of the layer's painted surfaces.
    unpainted = currentPaintLayerSource(*project, 3, UDIMTile{0, 0});
    ASSERT_TRUE(unpainted && unpainted->at(UDIMTile{0, 0}));
    EXPECT_EQ(unpainted->at(UDIMTile{0, 0})->getDesc().width, kEffectGpuTileSide);

    // A channel outside the layer's range gives a null set, whereas an unpainted channel within
    // the range gives a clear texture.
    EXPECT_FALSE(currentPaintLayerSource(*project, 24, UDIMTile{0, 0}));
    project->clearSelection();
    ASSERT_TRUE(project->select(project->getRootLayer()->colorChildren.front().get()));
    EXPECT_FALSE(currentPaintLayerSource(*project, kEffectGpuAlbedo, UDIMTile{0, 0})) << "no painted layer under edit";
}

// A paint mask added while a pixel selection exists takes the selection as its paint:
// black into a white mask, white into a black one; without a selection it is left bare.
TEST_F(EffectPaintFillGpu, APaintMaskAddedOverAPixelSelectionTakesIt)
{
    // Without this hook the selection cannot reach the new mask, and the cases below would fail
    // with a less telling message.
    ASSERT_TRUE(LayerProject::selectionIntoMask) << "installed with the fill's hooks";
    // The mask's paint layer is made through the program's effect maker.
    LayerEffectFactory previous = getLayerEffectFactory();
    LayerEffectFactory factory;
    factory.allocateByType = [](uint32_t code, Layer* owner) {
        return SmartReference<LayerEffect>(allocateEffectByType(code, owner).get());
    };
    setLayerEffectFactory(std::move(factory));
    const int side = int(kEffectGpuTileSide);
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_R8;
    const struct {
        const char* what;
        bool selection;
        LayerProject::MaskDefault kind;
        float inside;  // the mask's paint (value) where selected; -1: nothing laid
    } cases[] = {
        {"a black mask over a selection", true, LayerProject::kMaskPaintBlack, 1.0f},
        {"a white mask over a selection", true, LayerProject::kMaskPaintWhite, 0.0f},
        {"no selection", false, LayerProject::kMaskPaintBlack, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null texture removes the tile's selection, so the last case really starts without one;
        // the assertion below checks that.
        project->setPixelSelection(UDIMTile{0, 0},
                                   c.selection ? TextureResource::create(desc, paintFillMask([](int x, int) { return x < 32; }),
                                                                         0, 1001)
                                               : SmartReference<TextureResource>());
        ASSERT_EQ(project->hasPixelSelection(), c.selection);
        // The mask is added under the active layer, so each case first makes the paint layer
        // active again, whatever the case before left selected.
        project->clearSelection();
        project->select(paintLayer);
        ASSERT_EQ(project->getActiveLayer(), paintLayer);
        Layer* mask = project->guiAddMaskChild(c.kind);
        ASSERT_TRUE(mask);
        auto* maskPaint = dynamic_cast<EffectPaint*>(mask->effect.get());
        ASSERT_TRUE(maskPaint);
        // The lookup must not create a surface, or the case without a selection could not tell an
        // untouched mask from an empty one. Channel 0 is the one the selection is laid into.
        PaintSurfaceData* surface = maskPaint->getSurfaceOrNull(0, UDIMTile{0, 0});
        if (c.inside < 0.0f) {
            EXPECT_TRUE(!surface || !surface->buffer) << "nothing laid";
        } else {
            ASSERT_TRUE(surface && surface->buffer);
            // The size is read from the mask's own texture, so the sample points below hold at
            // whatever size the mask is painted.
            const int w = int(surface->buffer->getDesc().width), h = int(surface->buffer->getDesc().height);
            const std::vector<float> px = paintStrokeTexturePixels(surface->buffer.get(), w, h);
            ASSERT_EQ(px.size(), size_t(w) * size_t(h) * 4);
            // Both samples lie on the middle row, at a quarter and at three quarters of the width.
            // With 64 columns these are 16, inside the selected x < 32, and 48, outside it.
            const size_t in = (size_t(h / 2) * size_t(w) + size_t(w / 4)) * 4;
            const size_t out = (size_t(h / 2) * size_t(w) + size_t(3 * w / 4)) * 4;
            EXPECT_NEAR(px[in], c.inside, 0.01f) << "selected: the level";
            EXPECT_NEAR(px[in + 3], 1.0f, 0.01f) << "selected: covered";
            EXPECT_NEAR(px[out + 3], 0.0f, 0.01f) << "not selected: bare";
        }
        // Removing the mask gives the next case a paint layer without a mask child.
        project->guiRemoveLayer(mask);
    }
    project->setPixelSelection(UDIMTile{0, 0}, SmartReference<TextureResource>());
    setLayerEffectFactory(std::move(previous));
}

}  // namespace
}  // namespace qorv::testing
