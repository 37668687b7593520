// On the device: while the paint engine's stroke runs, a live composite of the selected
// project redraws only where the stroke has laid paint (the engine lends the project its
// stroke mask); elsewhere the project's textures keep what they showed.
#include "effects/EffectPaintStroke.h"

#include "core/Log.h"

#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {
namespace {

// Blue under a transparent paint layer, composited whole; live composites at half size
// while the project is edited.
class EffectPaintStrokeMaskGpu : public EffectPaintLayerGpu {
protected:
    void SetUp() override
    {
        EffectPaintLayerGpu::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        solid = dynamic_cast<EffectGpuSolidContent*>(project->getRootLayer()->colorChildren.front()->effect.get());
        ASSERT_TRUE(solid);
        SmartReference<Image> composited = compositedAlbedo(*project);
        ASSERT_TRUE(composited);
        before.assign(composited->getData(), composited->getData() + composited->getDataSize());
        LayerProject::selected = project.get();
        project->options.usampL = 2;
    }
    void TearDown() override
    {
        LayerPainter::engine().clearTarget();
        LayerProject::selected = nullptr;
        EffectPaintLayerGpu::TearDown();
    }

    // A live composite of the Albedo, read back (BGRA in memory).
    std::vector<uint8_t> liveComposite()
    {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        project->recompositeImmediate(false, false, false, false, true);
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        return back ? std::vector<uint8_t>(back->getData(), back->getData() + back->getDataSize())
                    : std::vector<uint8_t>();
    }

    EffectGpuSolidContent* solid = nullptr;
    std::vector<uint8_t> before;  // the Albedo composited whole before the stroke
};

TEST_F(EffectPaintStrokeMaskGpu, ALiveCompositeDuringAStrokeRedrawsOnlyWhereItLaidPaint)
{
    LayerPainter& engine = LayerPainter::engine();
    ASSERT_TRUE(LayerProject::strokeMask) << "the engine lends its stroke mask";
    EXPECT_FALSE(LayerProject::strokeMask()) << "no stroke runs";

    PaintLayerStrokeTarget target(paint, kEffectGpuAlbedo, vec4(1, 0, 0, 1), 1.0f);
    engine.setDeviceStrokes(true);
    target.setDevicePainter(&engine);
    engine.setTarget(int(kEffectGpuTileSide), int(kEffectGpuTileSide), target.sink());
    engine.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    engine.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
    engine.getActiveBrush().setValue(BrushSlot::Spacing, 0.1f);
    // The layer below changes too: the whole picture is out of date, and only the
    // stroke's texels may show it while the stroke runs.
    solid->color = vec4(0.0f, 1.0f, 0.0f, 1.0f);
    const Input::StylusState mouse{};
    engine.getContact().uv = vec4(0.3f, 0.5f, 0, 0);
    engine.on3DClick(mouse, false);
    engine.getContact().uv = vec4(0.6f, 0.5f, 0, 0);
    engine.on3DDrag(mouse, false);
    ASSERT_TRUE(engine.strokeIsActive());
    StrokeBufferGpu* device = engine.deviceStrokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(device);
    const std::vector<float> coverage = device->download();
    ASSERT_EQ(coverage.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));

    const std::vector<uint8_t> clipped = liveComposite();
    const auto hook = LayerProject::strokeMask;
    LayerProject::strokeMask = nullptr;
    const std::vector<uint8_t> whole = liveComposite();
    LayerProject::strokeMask = hook;
    engine.on3DRelease();
    ASSERT_EQ(clipped.size(), coverage.size() * 4);
    ASSERT_EQ(whole.size(), clipped.size());
    ASSERT_EQ(before.size(), clipped.size());

    int inside = 0, outside = 0;
    for (size_t i = 0; i < coverage.size(); ++i) {
        const uint8_t* c = &clipped[i * 4];
        const uint8_t* w = &whole[i * 4];
        if (coverage[i] > 0.0f) {
            ++inside;
            ASSERT_EQ(std::memcmp(c, w, 4), 0) << "texel " << i << ": the stroke's texels show the live composite";
        } else {
            ++outside;
            ASSERT_EQ(std::memcmp(c, &before[i * 4], 4), 0) << "texel " << i << " was redrawn outside the stroke";
            ASSERT_NE(std::memcmp(w, &before[i * 4], 4), 0) << "texel " << i << ": the whole live composite changes";
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 1000);
}

// A stroke on a hidden layer lays nothing and says why; shown again, the layer takes the
// same stroke.
TEST_F(EffectPaintStrokeMaskGpu, AStrokeOnAHiddenLayerPaintsNothing)
{
    LayerPainter& engine = LayerPainter::engine();
    engine.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
    engine.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
    engine.getActiveBrush().setValue(BrushSlot::Spacing, 0.1f);
    Layer* owner = paint->getOwner();
    ASSERT_TRUE(owner);
    // The layer's own pixels (BGRA in memory); none before its surface exists.
    auto pixels = [&]() {
        PaintSurfaceData* surface = paint->getSurfaceOrNull(kEffectGpuAlbedo, UDIMTile{});
        SmartReference<Image> back =
            surface ? LayerPaintSupport::downloadTexture(surface->buffer, false) : SmartReference<Image>();
        return back ? std::vector<uint8_t>(back->getData(), back->getData() + back->getDataSize())
                    : std::vector<uint8_t>();
    };
    // One stroke across the layer; its pixels afterwards.
    auto stroke = [&]() {
        PaintLayerStrokeTarget target(paint, kEffectGpuAlbedo, vec4(1, 0, 0, 1), 1.0f);
        engine.setTarget(int(kEffectGpuTileSide), int(kEffectGpuTileSide), target.sink());
        engine.setTargetOwner(SmartReference<Layer>(owner));
        const Input::StylusState mouse{};
        engine.getContact().uv = vec4(0.3f, 0.5f, 0, 0);
        engine.on3DClick(mouse, false);
        engine.getContact().uv = vec4(0.6f, 0.5f, 0, 0);
        engine.on3DDrag(mouse, false);
        engine.on3DRelease();
        engine.clearTarget();
        return pixels();
    };
    auto painted = [](const std::vector<uint8_t>& bgra) {
        int n = 0;
        for (size_t i = 3; i < bgra.size(); i += 4)
            n += bgra[i] > 0;
        return n;
    };
    const std::vector<uint8_t> before = pixels();
    ASSERT_EQ(painted(before), 0) << "the paint layer starts clear";
    owner->visible = false;
    const uint32_t start = Log::getBufferLength(false);
    const std::vector<uint8_t> hidden = stroke();
    EXPECT_EQ(painted(hidden), 0) << "the hidden layer took paint";
    if (!before.empty())
        EXPECT_EQ(hidden, before) << "the hidden layer's texels changed";
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("hidden", start), std::string::npos) << "the user is told why nothing is laid";
    owner->visible = true;
    EXPECT_GT(painted(stroke()), 100) << "the layer shown again takes the stroke";
}

// Strokes whose paint is not in the device buffers lend no mask: their live composites
// redraw everything.
TEST_F(EffectPaintStrokeMaskGpu, StrokesWithoutDeviceBuffersLendNoMask)
{
    LayerPainter& engine = LayerPainter::engine();
    PaintLayerStrokeTarget target(paint, kEffectGpuAlbedo, vec4(1, 0, 0, 1), 1.0f);
    struct Case {
        const char* what;
        bool deviceStrokes;
        uint32_t transferTool;
        bool masked;
    } cases[] = {
        {"device strokes", true, 0, true},
        {"CPU strokes", false, 0, false},
        {"the clone stamp", true, LayerPainter::kCloneStampType, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.setDeviceStrokes(c.deviceStrokes);
        target.setDevicePainter(c.deviceStrokes ? &engine : nullptr);
        engine.setTarget(int(kEffectGpuTileSide), int(kEffectGpuTileSide), target.sink());
        engine.setTransferPaintTool(c.transferTool);
        engine.getContact().uv = vec4(0.5f, 0.5f, 0, 0);
        engine.on3DClick(Input::StylusState{}, false);
        const SmartReference<TextureResourceSet> mask = LayerProject::strokeMask();
        EXPECT_EQ(bool(mask), c.masked);
        if (mask)
            EXPECT_TRUE(mask->at(UDIMTile{0, 0}));
        engine.on3DRelease();
        engine.clearTransferPaintTool();
        EXPECT_FALSE(LayerProject::strokeMask()) << "the stroke ended";
    }
}

}  // namespace
}  // namespace qorv::testing
