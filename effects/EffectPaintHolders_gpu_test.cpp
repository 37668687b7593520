// On the device: a paint layer's stroke target lends its tiles' compositors to the
// engine's records, which let them go when the target changes or its layer goes; and a
// texture set lent as the precomposite target takes the stroke's mask.
#include "effects/EffectPaintStroke.h"

#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "geometry/ProjectVRAMDetails.h"
#include "texproject/PaintSurfaceData.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qorv::testing {
namespace {

constexpr int kHoldersSide = 128;

class EffectPaintHoldersGpu : public EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        for (SmartReference<EffectPaint>* paint : {&first, &second}) {
            *paint = SmartReference<EffectPaint>(new EffectPaint());
            addEffectLayer(SmartReference<LayerEffect>(paint->get()), kEffectGpuBlendStandard, 1.0f);
            clear(**paint);
        }
        painter.setDeviceStrokes(true);
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);  // radius 0.05 UV
        painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.1f);
    }
    void TearDown() override
    {
        painter.clearTarget();
        EffectProjectGpu::TearDown();
    }

    // A transparent 8-bit layer of the test's size.
    static void clear(EffectPaint& paint)
    {
        SmartReference<Image> image =
            Image::create(ImageDesc(kHoldersSide, kHoldersSide, ImageFormat::BGRA8), "holders");
        std::memset(image->getData(), 0, size_t(image->getDataSize()));
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kHoldersSide, kHoldersSide, false, true);
        desc.loadStore = false;
        paint.getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
    }

    // Points the painter at `paint` as the painting tools do: red strokes laid on the
    // device by a stroke target the sink alone holds, its tiles' compositors in the
    // engine's records. Returns the target, to see when it goes.
    std::weak_ptr<PaintLayerStrokeTarget> arm(EffectPaint& paint)
    {
        auto target = std::make_shared<PaintLayerStrokeTarget>(SmartReference<EffectPaint>(&paint), kEffectGpuAlbedo,
                                                               vec4(1, 0, 0, 1), 1.0f);
        target->setDevicePainter(&painter);
        target->setTileHolder(&painter);
        LayerPainter::CompositeSink lay = target->sink();
        painter.setTarget(kHoldersSide, kHoldersSide,
                          [target, lay](const UDIMTile& tile, const StrokeBuffer& stroke, bool finished) {
                              return lay(tile, stroke, finished);
                          });
        painter.setTarget(&paint);
        return target;
    }
    void press(float u) { at(u), painter.on3DClick(Input::StylusState{}, false); }
    void drag(float u) { at(u), painter.on3DDrag(Input::StylusState{}, false); }
    void at(float u) { painter.getContact().uv = vec4(u, 0.5f, 0, 0); }

    // The alpha of the layer's texel (x, the middle row).
    static int alpha(EffectPaint& paint, int x)
    {
        SmartReference<Image> image =
            LayerPaintSupport::downloadTexture(paint.getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get(), false);
        return image ? image->getData()[uint64_t(kHoldersSide / 2) * image->getRowSize() + uint64_t(x) * 4 + 3] : -1;
    }

    LayerPainter painter;
    SmartReference<EffectPaint> first, second;
};

TEST_F(EffectPaintHoldersGpu, EachLayerPaintedGetsItsOwnTileCompositorFromTheEngine)
{
    const struct {
        EffectPaint* paint;
        float u;
    } strokes[] = {{first.get(), 0.3f}, {second.get(), 0.7f}};
    for (const auto& s : strokes) {
        arm(*s.paint);
        press(s.u);
        // The compositor the stroke lays through is the engine's record's, made for
        // this layer.
        PaintTileCompositor* compositor = painter.getPaintCompositorForUDIM(UDIMTile{0, 0});
        ASSERT_TRUE(compositor);
        EXPECT_EQ(compositor->getEffectTarget(), s.paint);
        EXPECT_EQ(painter.tileCompositor(UDIMTile{0, 0}), compositor);
        // Its copy of what the tile showed before the stroke counts in the memory
        // report, an 8-bit RGBA tile.
        ProjectVRAMDetails details;
        painter.collectVRAMDetails(details);
        EXPECT_GE(details.categoryBytes[LayerPainter::kVRAMCategoryPaint], uint64_t(kHoldersSide) * kHoldersSide * 4);
        ProjectVRAMDetails compositorsOwn;
        compositor->collectVRAMDetails(compositorsOwn);
        EXPECT_EQ(compositorsOwn.categoryBytes[LayerPainter::kVRAMCategoryPaint],
                  uint64_t(kHoldersSide) * kHoldersSide * 4);
        painter.on3DRelease();
        // The stroke's last hand-over ends the tile: the compositor goes.
        EXPECT_EQ(painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), nullptr);
    }
    const int atFirst = int(0.3f * kHoldersSide), atSecond = int(0.7f * kHoldersSide);
    EXPECT_EQ(alpha(*first, atFirst), 255);
    EXPECT_EQ(alpha(*first, atSecond), 0);
    EXPECT_EQ(alpha(*second, atSecond), 255);
    EXPECT_EQ(alpha(*second, atFirst), 0);
}

TEST_F(EffectPaintHoldersGpu, ALayerDeletedMidStrokeEndsItAndTheNextStrokePaintsAnother)
{
    const std::weak_ptr<PaintLayerStrokeTarget> target = arm(*first);
    press(0.3f);
    drag(0.4f);
    SmartReference<PaintTileCompositor> held(painter.getPaintCompositorForUDIM(UDIMTile{0, 0}));
    ASSERT_TRUE(held);
    ASSERT_TRUE(painter.strokeIsActive());

    // The layer leaves the project and its last reference goes.
    painter.effectWasDeleted(*first);
    EXPECT_FALSE(painter.strokeIsActive());
    EXPECT_EQ(painter.getTarget(), nullptr);
    EXPECT_FALSE(painter.hasTarget());
    EXPECT_TRUE(target.expired()) << "the stroke target and its hold on the layer went";
    EXPECT_EQ(held->getEffectTarget(), nullptr) << "the compositor let go of the layer";
    EXPECT_EQ(painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), nullptr);
    EXPECT_EQ(painter.strokeBuffer(UDIMTile{0, 0}), nullptr);
    Layer* root = project->getRootLayer();
    auto& children = root->colorChildren;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [this](const SmartReference<Layer>& l) { return l->effect.get() == first.get(); }),
                   children.end());
    first = SmartReference<EffectPaint>();

    // The rest of the gesture reaches nothing; the next stroke paints the other layer.
    drag(0.5f);
    painter.update();
    painter.on3DRelease();
    held = SmartReference<PaintTileCompositor>();
    arm(*second);
    press(0.7f);
    painter.on3DRelease();
    EXPECT_EQ(alpha(*second, int(0.7f * kHoldersSide)), 255);
    EXPECT_EQ(painter.failedComposites(), 0);
}

TEST_F(EffectPaintHoldersGpu, ALentPrecompositeTargetTakesTheStrokesMaskAndATileWithoutOneIsLeftAlone)
{
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kHoldersSide);
    desc.format = rux::PIXEL_FORMAT_RG16;
    desc.renderTarget = true;
    const struct {
        const char* what;
        uint32_t udim;  // the lent texture's tile
        bool laid;
    } cases[] = {
        {"the tile's texture", 1001, true},
        {"another tile's texture", 1002, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear(*first);
        SmartReference<TextureResource> lent = TextureResource::create(desc, SmartReference<Image>(), 0, c.udim);
        ASSERT_TRUE(lent);
        painter.setPrecompositeBufferOverride(TextureResourceSet::create(lent));
        painter.clearPrecompositeBuffer();
        arm(*first);
        press(0.5f);
        painter.on3DRelease();
        EXPECT_EQ(alpha(*first, kHoldersSide / 2), c.laid ? 255 : 0);
        EXPECT_EQ(painter.failedComposites(), 0);
        rux::Render::finish();
        SmartReference<Image> mask = LayerPaintSupport::downloadTexture(lent->getTexture(), false);
        ASSERT_TRUE(mask);
        uint16_t texel[2];
        std::memcpy(texel, mask->getData() + uint64_t(kHoldersSide / 2) * mask->getRowSize() +
                               uint64_t(kHoldersSide / 2) * mask->getPixelSize(),
                    sizeof(texel));
        EXPECT_EQ(texel[1], c.laid ? 65535 : 0) << "the stroke's coverage";
        painter.setPrecompositeBufferOverride(SmartReference<TextureResourceSet>());
    }
}

}  // namespace
}  // namespace qorv::testing
