// The edited layer as a paint layer (LayerUtil::asRasterizedEffect): a clone or smudge
// stroke starts on it only when it is one, and the fill's and wand's "Current Layer"
// compares with its pixels only then.

#include "effects/EffectPaintFill.h"
#include "effects/EffectPaintTestSupport.h"
#include "paint/LayerPainter.h"
#include "paint/transfer/TransferPaintTool.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <set>

namespace qorv::testing {
namespace {

class TransferStrokeTargetGpu : public EffectPaintLayerGpu {
protected:
    void SetUp() override
    {
        EffectPaintLayerGpu::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        LayerProject::selected = project.get();
    }
    void TearDown() override
    {
        LayerPainter& engine = LayerPainter::engine();
        engine.clearTarget();
        engine.setTargetOwner(SmartReference<Layer>());
        LayerProject::selected = nullptr;
        EffectPaintLayerGpu::TearDown();
    }
};

TEST_F(TransferStrokeTargetGpu, AStrokeStartsOnTheEditedLayerOnlyWhenItIsAPaintLayer)
{
    EXPECT_EQ(LayerUtil::asRasterizedEffect(nullptr), nullptr);
    // A layer effect that says it holds painted pixels but is none.
    RecordingEffect claims(0x54455354u);
    claims.rasterized = true;
    EXPECT_EQ(LayerUtil::asRasterizedEffect(&claims), nullptr);

    Layer* solid = project->getRootLayer()->colorChildren.front().get();
    ASSERT_NE(solid, paintLayer);
    LayerPainter& engine = LayerPainter::engine();
    const struct {
        const char* what;
        Layer* edited;
        bool engineTarget;
        bool paints;
    } cases[] = {
        {"the paint layer", paintLayer, true, true},
        {"a solid colour layer", solid, true, false},
        {"no layer selected", nullptr, true, false},
        {"the paint layer, the engine painting no project", paintLayer, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project->clearSelection();
        if (c.edited)
            ASSERT_TRUE(project->select(c.edited));
        engine.clearTarget();
        engine.setTargetOwner(SmartReference<Layer>());
        if (c.engineTarget) {
            engine.setTarget(kEffectGpuTileSide, kEffectGpuTileSide,
                             [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
            engine.setTargetOwner(SmartReference<Layer>(paintLayer));
        }
        EXPECT_EQ(LayerUtil::asRasterizedEffect(LayerUtil::getEditorEffect()),
                  c.edited == paintLayer ? paint.get() : nullptr);

        TransferPaintTool tool;
        tool.mStrokeTarget = paint.get();  // a target left from before is let go
        tool.startStroke();
        EXPECT_EQ(tool.mStrokeTarget, c.paints ? paint.get() : nullptr);
        const std::set<UDIMTile> paintTiles = c.paints ? std::set<UDIMTile>{UDIMTile{0, 0}} : std::set<UDIMTile>();
        EXPECT_EQ(tool.mStrokePaintTiles, paintTiles);
        if (!c.paints)
            EXPECT_EQ(tool.mMaxTileSize, 0u) << "no tile to size the buffers by";

        // The fill's "Current Layer" compares with the edited paint layer's pixels alone.
        EXPECT_EQ(bool(currentPaintLayerSource(*project, kEffectGpuAlbedo, UDIMTile{0, 0})),
                  c.edited == paintLayer);
    }
}

}  // namespace
}  // namespace qorv::testing
