#include "paint/VPToolPaintBase.h"

#include "paint/LayerPainter.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// What the arm hook saw and what the engine handed to the target.
struct PaintToolRecord {
    bool refuse = false;
    int arms = 0;
    bool eraser = false;
    std::vector<bool> handOvers;  // finished flags
    float centreCoverage = 0.0f;
};
PaintToolRecord sPaintToolRecord;

bool paintToolTestArm(LayerPainter& painter, const VPToolPaintBase& tool)
{
    ++sPaintToolRecord.arms;
    sPaintToolRecord.eraser = tool.erasesThisStroke();
    if (sPaintToolRecord.refuse)
        return false;
    painter.setTarget(64, 64, [](const UDIMTile&, const StrokeBuffer& stroke, bool finished) {
        sPaintToolRecord.handOvers.push_back(finished);
        sPaintToolRecord.centreCoverage = stroke.at(32, 32);
        return true;
    });
    return true;
}

class PaintToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sPaintToolRecord = PaintToolRecord();
        VPToolPaintBase::ArmHook = &paintToolTestArm;
        History::getAndClearHint();
        tool.paintSettings().brush.setValue(BrushSlot::Size, 100.0f);  // radius 0.05 UV
    }
    void TearDown() override
    {
        tool.strokeRelease();
        VPToolPaintBase::ArmHook = nullptr;
        VPToolPaintBase::painter().clearTarget();
        History::getAndClearHint();
    }
    static SurfaceContact at(float u, float v)
    {
        SurfaceContact c;
        c.uv = vec4(u, v, 0, 0);
        return c;
    }

    VPToolLayerPainter tool;
    Input::StylusState mouse;
};

TEST_F(PaintToolTest, APressOnTheSurfacePaintsAndTheReleaseNamesTheUndoStep)
{
    const SurfaceContact centre = at(0.5f, 0.5f), right = at(0.6f, 0.5f);
    ASSERT_TRUE(tool.strokePress(&centre, mouse));
    EXPECT_TRUE(tool.isStroking());
    EXPECT_TRUE(VPToolPaintBase::painter().strokeActive());
    EXPECT_FALSE(sPaintToolRecord.eraser);
    tool.strokeMove(&right, mouse);
    tool.strokeRelease();
    EXPECT_FALSE(tool.isStroking());
    EXPECT_FALSE(VPToolPaintBase::painter().strokeActive());
    EXPECT_FALSE(VPToolPaintBase::painter().hasTarget()) << "the target is the stroke's only";
    ASSERT_GE(sPaintToolRecord.handOvers.size(), 2u);
    EXPECT_TRUE(sPaintToolRecord.handOvers.back());
    EXPECT_GT(sPaintToolRecord.centreCoverage, 0.5f);
    EXPECT_EQ(History::getAndClearHint(), "Paint");
}

TEST_F(PaintToolTest, APressBesideTheMeshStartsTheStrokeWhereTheDragReachesIt)
{
    ASSERT_TRUE(tool.strokePress(nullptr, mouse)) << "the press belongs to the tool";
    EXPECT_FALSE(VPToolPaintBase::painter().strokeActive());
    tool.strokeMove(nullptr, mouse);
    EXPECT_TRUE(sPaintToolRecord.handOvers.empty());
    const SurfaceContact centre = at(0.5f, 0.5f);
    tool.strokeMove(&centre, mouse);
    EXPECT_TRUE(VPToolPaintBase::painter().strokeActive());
    tool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");

    // A press and release that never touched the surface leave no undo step.
    ASSERT_TRUE(tool.strokePress(nullptr, mouse));
    tool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "");
}

TEST_F(PaintToolTest, WithoutATargetThePressIsLeftToTheViewport)
{
    const SurfaceContact centre = at(0.5f, 0.5f);
    sPaintToolRecord.refuse = true;
    EXPECT_FALSE(tool.strokePress(&centre, mouse));
    EXPECT_FALSE(tool.isStroking());
    EXPECT_FALSE(VPToolPaintBase::painter().strokeActive());
    VPToolPaintBase::ArmHook = nullptr;
    EXPECT_FALSE(tool.strokePress(&centre, mouse));
    EXPECT_EQ(sPaintToolRecord.arms, 1);
    tool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "");
}

TEST_F(PaintToolTest, LeavingTheToolOrCancellingEndsTheStrokeWithWhatItPainted)
{
    const SurfaceContact centre = at(0.5f, 0.5f);
    VPToolLayerEraser eraser;
    ASSERT_TRUE(eraser.strokePress(&centre, mouse));
    EXPECT_TRUE(sPaintToolRecord.eraser);
    eraser.setActive(true);
    eraser.setActive(false);
    EXPECT_FALSE(eraser.isStroking());
    EXPECT_FALSE(VPToolPaintBase::painter().strokeActive());
    ASSERT_FALSE(sPaintToolRecord.handOvers.empty());
    EXPECT_TRUE(sPaintToolRecord.handOvers.back());
    EXPECT_EQ(History::getAndClearHint(), "Paint");

    // The painter with a stylus's eraser end erases; with its pen end it paints again.
    Input::StylusState eraserEnd;
    eraserEnd.type = 2;
    eraserEnd.pressure = 1.0f;
    ASSERT_TRUE(tool.strokePress(&centre, eraserEnd));
    EXPECT_TRUE(sPaintToolRecord.eraser);
    tool.strokeRelease();
    ASSERT_TRUE(tool.strokePress(&centre, mouse));
    EXPECT_FALSE(sPaintToolRecord.eraser);
    tool.strokeRelease();
    History::getAndClearHint();

    ToolState state;
    ASSERT_TRUE(tool.strokePress(&centre, mouse));
    tool.onCancel(state);
    EXPECT_FALSE(tool.isStroking());
    EXPECT_EQ(History::getAndClearHint(), "Paint");

    // A tool that goes away mid-stroke leaves the engine without stroke or target.
    SmartReference<VPToolLayerPainter> gone(new VPToolLayerPainter());
    ASSERT_TRUE(gone->strokePress(&centre, mouse));
    gone = nullptr;
    EXPECT_FALSE(VPToolPaintBase::painter().strokeActive());
    EXPECT_FALSE(VPToolPaintBase::painter().hasTarget());
}

}  // namespace
}  // namespace qorv
