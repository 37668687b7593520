// What the paint engine holds of its target: the tiles' compositors, a record lent for
// all tiles, and what goes when the target changes, its effect goes or its project does.
#include "paint/LayerPainter.h"

#include "geometry/ProjectVRAMDetails.h"
#include "paint/PaintTileCompositorTestSupport.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace qorv {
namespace {

using testing::RecordingEffect;
using HoldersTestCompositor = testing::RecordingTileCompositor;

const Input::StylusState kHoldersMouse{};

// A painter on 64 x 64 tiles whose sink counts its hand-overs.
struct HoldersRig {
    LayerPainter painter;
    int handOvers = 0;

    HoldersRig()
    {
        sink();
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
        painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.28f);
    }
    void sink()
    {
        painter.setTarget(64, 64, [this](const UDIMTile&, const StrokeBuffer&, bool) {
            ++handOvers;
            return true;
        });
    }
    void press(float u, float v)
    {
        painter.getContact().uv = vec4(u, v, 0, 0);
        painter.on3DClick(kHoldersMouse, false);
    }
    void drag(float u, float v)
    {
        painter.getContact().uv = vec4(u, v, 0, 0);
        painter.on3DDrag(kHoldersMouse, false);
    }
    // From the middle of tile (0, 0) to the middle of tile (1, 0), and released.
    void stroke()
    {
        press(0.5f, 0.5f);
        for (float u = 0.6f; u < 1.55f; u += 0.1f)
            drag(u, 0.5f);
        painter.on3DRelease();
    }
};

TEST(LayerPainterHolders, ACompositorLentForAllTilesTakesEveryTilesPaintInsteadOfTheSink)
{
    HoldersRig rig;
    rig.painter.setPaintingOnTiles(true);
    rig.painter.setTargetTiles({UDIMTile{0, 0}, UDIMTile{1, 0}});
    SmartReference<HoldersTestCompositor> lent(new HoldersTestCompositor(nullptr));
    rig.painter.setAlternatePaintCompositor(lent);
    ASSERT_TRUE(rig.painter.alternatePaintData());
    EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), lent.get());
    EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{3, 2}), lent.get());

    // A stroke over two tiles lays into the one record, and only the lent compositor
    // sees it.
    rig.stroke();
    EXPECT_EQ(rig.handOvers, 0);
    ASSERT_FALSE(lent->handOvers.empty());
    EXPECT_TRUE(lent->handOvers.back().finished);
    const StrokeBuffer* shared = rig.painter.strokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(shared);
    EXPECT_EQ(rig.painter.strokeBuffer(UDIMTile{1, 0}), shared);
    for (const testing::RecordingTileCompositor::HandOver& handOver : lent->handOvers)
        EXPECT_EQ(handOver.stroke, shared);
    EXPECT_GT(shared->at(32, 32), 0.0f);
    // The memory report lets the lent compositor count its own.
    ProjectVRAMDetails details;
    rig.painter.collectVRAMDetails(details);
    EXPECT_EQ(lent->counted, 1);

    // Dropped, each tile paints its own record through the sink again.
    const size_t lentHandOvers = lent->handOvers.size();
    rig.painter.setAlternatePaintCompositor(SmartReference<PaintTileCompositor>());
    EXPECT_FALSE(rig.painter.alternatePaintData());
    EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), nullptr);
    rig.stroke();
    EXPECT_GT(rig.handOvers, 0);
    EXPECT_EQ(lent->handOvers.size(), lentHandOvers);
    ASSERT_TRUE(rig.painter.strokeBuffer(UDIMTile{0, 0}) && rig.painter.strokeBuffer(UDIMTile{1, 0}));
    EXPECT_NE(rig.painter.strokeBuffer(UDIMTile{0, 0}), rig.painter.strokeBuffer(UDIMTile{1, 0}));

    // A compositor a tile record holds is not lent for all tiles.
    rig.painter.setTileCompositor(UDIMTile{1, 0}, lent);
    rig.painter.setAlternatePaintCompositor(lent);
    EXPECT_FALSE(rig.painter.alternatePaintData());
    EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{1, 0}), lent.get());
    EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), nullptr);
}

// Lending a compositor for all tiles lets the tiles' own buffers go, and their
// compositors drop their copies of the tiles (the compositors themselves stay).
TEST(LayerPainterHolders, ACompositorLentForAllTilesLetsTheTilesBuffersAndCopiesGo)
{
    HoldersRig rig;
    rig.stroke();
    SmartReference<HoldersTestCompositor> own(new HoldersTestCompositor(nullptr));
    rig.painter.setTileCompositor(UDIMTile{0, 0}, own);
    ASSERT_TRUE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
    SmartReference<HoldersTestCompositor> lent(new HoldersTestCompositor(nullptr));
    rig.painter.setAlternatePaintCompositor(lent);
    ASSERT_TRUE(rig.painter.alternatePaintData());
    EXPECT_EQ(own->copiesCleared, 1);
    EXPECT_EQ(own->released, 0);
    EXPECT_EQ(rig.painter.tileCompositor(UDIMTile{0, 0}), own.get());
    rig.painter.setAlternatePaintCompositor(SmartReference<PaintTileCompositor>());
    EXPECT_EQ(rig.painter.strokeBuffer(UDIMTile{0, 0}), nullptr);
}

// A target resized while a stroke runs: the next walk of the stroke lays it into buffers
// of the new size, which the sink is handed.
TEST(LayerPainterHolders, ATargetResizedMidStrokeGetsBuffersOfItsNewSize)
{
    HoldersRig rig;
    int width = 0;
    rig.press(0.5f, 0.5f);
    ASSERT_TRUE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
    EXPECT_EQ(rig.painter.strokeBuffer(UDIMTile{0, 0})->width(), 64);
    rig.painter.setTarget(32, 32, [&width](const UDIMTile&, const StrokeBuffer& stroke, bool) {
        width = stroke.width();
        return true;
    });
    rig.drag(0.6f, 0.5f);
    const StrokeBuffer* buffer = rig.painter.strokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 32);
    EXPECT_EQ(buffer->height(), 32);
    EXPECT_GT(buffer->at(16, 16), 0.0f);
    rig.painter.on3DRelease();
    EXPECT_EQ(width, 32);
}

// The device going takes the tiles' compositors with it (they hold outputs on it); a
// compositor lent for all tiles stays its lender's.
TEST(LayerPainterHolders, TheDeviceGoingTakesTheTilesCompositors)
{
    HoldersRig rig;
    rig.press(0.5f, 0.5f);
    SmartReference<HoldersTestCompositor> tile(new HoldersTestCompositor(nullptr));
    rig.painter.setTileCompositor(UDIMTile{0, 0}, tile);
    rig.painter.releaseDeviceObjects();
    EXPECT_EQ(tile->released, 1);
    EXPECT_EQ(rig.painter.tileCompositor(UDIMTile{0, 0}), nullptr);

    SmartReference<HoldersTestCompositor> lent(new HoldersTestCompositor(nullptr));
    rig.painter.setAlternatePaintCompositor(lent);
    rig.painter.releaseDeviceObjects();
    EXPECT_EQ(lent->released, 0);
    EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), lent.get());
    rig.painter.on3DRelease();
}

// A project of one 64 x 64 tile with two layers, each with an effect; the rig paints the
// first.
struct HoldersProject {
    std::unique_ptr<LayerProject> project = std::make_unique<LayerProject>();
    SmartReference<Layer> first{new Layer}, second{new Layer};
    SmartReference<RecordingEffect> firstEffect{new RecordingEffect(1)}, secondEffect{new RecordingEffect(1)};

    HoldersProject()
    {
        PaintingTileDesc desc;
        desc.width = desc.height = 64;
        project->options.width = project->options.height = 64;
        project->paintingTiles.emplace_back(desc, true, project.get());
        for (Layer* layer : {first.get(), second.get()})
            project->getRootLayer()->addColorChild(SmartReference<Layer>(layer), nullptr);
        first->effect = firstEffect;
        second->effect = secondEffect;
    }
    void target(HoldersRig& rig, Layer& layer, LayerEffect& effect)
    {
        rig.sink();
        rig.painter.setTargetLayer(&layer);
        rig.painter.setTargetOwner(SmartReference<Layer>(&layer));
        rig.painter.setTarget(&effect);
    }
};

TEST(LayerPainterHolders, WhatGoesWhenTheTargetsEffectOrProjectGoesOrTheTargetChanges)
{
    struct Case {
        const char* what;
        std::function<void(HoldersRig&, HoldersProject&)> change;
        bool midStroke;
        bool dropsTarget;  // the stroke ends, the compositor lets go, no record is left
    };
    const Case cases[] = {
        {"the target's effect goes mid-stroke", [](HoldersRig& r, HoldersProject& p) {
             r.painter.effectWasDeleted(*p.firstEffect);
         }, true, true},
        {"the target's effect goes between strokes", [](HoldersRig& r, HoldersProject& p) {
             r.painter.effectWasDeleted(*p.firstEffect);
         }, false, true},
        {"the target's project goes mid-stroke", [](HoldersRig& r, HoldersProject& p) {
             r.painter.projectGettingDeleted(*p.project);
         }, true, true},
        {"the target set to none", [](HoldersRig& r, HoldersProject&) { r.painter.setTarget(nullptr); }, true, true},
        {"another effect goes", [](HoldersRig& r, HoldersProject& p) {
             r.painter.effectWasDeleted(*p.secondEffect);
         }, true, false},
        {"another project goes", [](HoldersRig& r, HoldersProject&) {
             LayerProject other;
             r.painter.projectGettingDeleted(other);
         }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HoldersRig rig;
        HoldersProject p;
        p.target(rig, *p.first, *p.firstEffect);
        EXPECT_EQ(rig.painter.getTarget(), p.firstEffect.get());
        rig.press(0.5f, 0.5f);
        SmartReference<HoldersTestCompositor> compositor(new HoldersTestCompositor(p.firstEffect.get()));
        rig.painter.setTileCompositor(UDIMTile{0, 0}, compositor);
        if (!c.midStroke)
            rig.painter.on3DRelease();
        const int handOvers = rig.handOvers;
        c.change(rig, p);
        EXPECT_EQ(rig.painter.strokeIsActive(), c.midStroke && !c.dropsTarget);
        EXPECT_EQ(rig.painter.hasTarget(), !c.dropsTarget);
        EXPECT_EQ(rig.painter.getTarget(), c.dropsTarget ? nullptr : p.firstEffect.get());
        EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), c.dropsTarget ? nullptr : compositor.get());
        EXPECT_EQ(rig.painter.strokeBuffer(UDIMTile{0, 0}) == nullptr, c.dropsTarget);
        EXPECT_EQ(rig.painter.targetProject(), c.dropsTarget ? nullptr : p.project.get());
        if (c.dropsTarget) {
            // Nothing reaches the effect: the rest of the gesture lays nothing.
            rig.drag(0.6f, 0.5f);
            rig.painter.on3DRelease();
            EXPECT_EQ(rig.handOvers, handOvers);
            // The next stroke, on the other layer, paints.
            p.target(rig, *p.second, *p.secondEffect);
            rig.press(0.5f, 0.5f);
            rig.painter.on3DRelease();
            EXPECT_GT(rig.handOvers, handOvers);
            ASSERT_TRUE(rig.painter.strokeBuffer(UDIMTile{0, 0}));
        }
    }
}

TEST(LayerPainterHolders, EachTargetGetsItsOwnCompositorAndPaintData)
{
    HoldersRig rig;
    HoldersProject p;
    p.target(rig, *p.first, *p.firstEffect);
    rig.press(0.3f, 0.5f);
    SmartReference<HoldersTestCompositor> first(new HoldersTestCompositor(p.firstEffect.get()));
    rig.painter.setTileCompositor(UDIMTile{0, 0}, first);
    rig.painter.on3DRelease();

    // Switched to the other layer's effect (without its stroke target being dropped): the
    // first effect's compositor lets go and its record with it.
    rig.painter.setTarget(p.secondEffect.get());
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(first->getEffectTarget(), nullptr);
    EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), nullptr);
    EXPECT_EQ(rig.painter.strokeBuffer(UDIMTile{0, 0}), nullptr);
    EXPECT_TRUE(rig.painter.getPaintStroke().paintedPoints.empty());

    rig.press(0.7f, 0.5f);
    SmartReference<HoldersTestCompositor> second(new HoldersTestCompositor(p.secondEffect.get()));
    rig.painter.setTileCompositor(UDIMTile{0, 0}, second);
    rig.painter.on3DRelease();
    ASSERT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), second.get());
    EXPECT_EQ(second->getEffectTarget(), p.secondEffect.get());
    const StrokeBuffer* buffer = rig.painter.strokeBuffer(UDIMTile{0, 0});
    ASSERT_TRUE(buffer);
    EXPECT_GT(buffer->at(45, 32), 0.0f) << "the second stroke";
    EXPECT_EQ(buffer->at(19, 32), 0.0f) << "the first stroke stays with the first target";

    // Setting the same effect again changes nothing.
    rig.painter.setTarget(p.secondEffect.get());
    EXPECT_EQ(second->released, 0);
    EXPECT_EQ(rig.painter.getPaintCompositorForUDIM(UDIMTile{0, 0}), second.get());

    // A compositor lent for all tiles that lays into the first effect lets go of it when
    // that effect goes; the target stays.
    SmartReference<HoldersTestCompositor> lent(new HoldersTestCompositor(p.firstEffect.get()));
    rig.painter.setAlternatePaintCompositor(lent);
    rig.painter.effectWasDeleted(*p.firstEffect);
    EXPECT_EQ(lent->released, 1);
    EXPECT_EQ(rig.painter.getTarget(), p.secondEffect.get());
    EXPECT_EQ(second->released, 0);
}

// The engine every tool paints with is told when a project is destroyed: a stroke into
// it ends, and nothing of the project is reached afterwards.
TEST(LayerPainterHolders, TheEngineLetsGoOfAProjectAsItIsDestroyed)
{
    LayerPainter& engine = LayerPainter::engine();
    auto p = std::make_unique<HoldersProject>();
    int handOvers = 0;
    engine.setTarget(64, 64, [&handOvers](const UDIMTile&, const StrokeBuffer&, bool) {
        ++handOvers;
        return true;
    });
    engine.setTargetLayer(p->first.get());
    engine.setTargetOwner(p->first);
    engine.setTarget(p->firstEffect.get());
    engine.getContact().uv = vec4(0.5f, 0.5f, 0, 0);
    engine.on3DClick(kHoldersMouse, false);
    ASSERT_TRUE(engine.strokeIsActive());
    ASSERT_EQ(engine.targetProject(), p->project.get());

    p->project.reset();
    EXPECT_FALSE(engine.strokeIsActive());
    EXPECT_FALSE(engine.hasTarget());
    EXPECT_EQ(engine.getTarget(), nullptr);
    EXPECT_EQ(engine.targetProject(), nullptr);
    EXPECT_EQ(engine.strokeBuffer(UDIMTile{0, 0}), nullptr);
    const int laid = handOvers;
    engine.getContact().uv = vec4(0.6f, 0.5f, 0, 0);
    engine.on3DDrag(kHoldersMouse, false);
    engine.update();
    engine.on3DRelease();
    EXPECT_EQ(handOvers, laid);
    engine.clearTarget();
}

}  // namespace
}  // namespace qorv
