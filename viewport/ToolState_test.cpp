/*
 * Checks tool switching by the order of activate and deactivate calls, which recording tools
 * append to a shared string, and by the tool the state reports as active. The last test takes the
 * debug coordinate pick through a release and a cancel, with a real ShaderDebugger holding the
 * picked pixel. Each test builds its own ToolState and log, so none depends on another.
 */
#include "render/ToolState.h"
#include "viewport/VPToolTestSupport.h"

#include "core/Resource.h"
#include "rux/src/ShaderDebugger.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

using Recording = testing::LoggingTool;

TEST(ToolStateTest, SuspendOnceAndRestore)
{
    std::string log;
    ToolState state;
    SmartReference<VPTool> move(new Recording("move", log)), pick(new Recording("pick", log)),
        other(new Recording("other", log));
    state.setActiveTool(move);
    EXPECT_TRUE(state.suspendActiveTool(pick));
    EXPECT_EQ(state.getActiveTool(), pick.get());
    EXPECT_FALSE(state.suspendActiveTool(other)) << "one tool suspended at a time";
    EXPECT_EQ(state.getActiveTool(), pick.get());
    state.restoreActiveTool();
    EXPECT_EQ(state.getActiveTool(), move.get());
    EXPECT_EQ(state.getSuspendedTool(), nullptr);
    // Plus marks an activation and minus a deactivation: move starts, steps aside for pick, and
    // pick ends before move starts again. The refused tool leaves no entry.
    EXPECT_EQ(log, "+move-move+pick-pick+move");
    state.restoreActiveTool();  // nothing suspended: nothing changes
    EXPECT_EQ(state.getActiveTool(), move.get());
}

TEST(ToolStateTest, ATemporaryToolWithNoToolBeforeIsStillTakenBack)
{
    std::string log;
    ToolState state;
    SmartReference<VPTool> temporary(new Recording("temp", log)), other(new Recording("other", log));
    EXPECT_TRUE(state.suspendActiveTool(temporary));
    EXPECT_TRUE(state.hasSuspendedTool());
    EXPECT_FALSE(state.suspendActiveTool(other)) << "the first temporary tool still runs";
    state.restoreActiveTool();
    EXPECT_EQ(state.getActiveTool(), nullptr);
    EXPECT_FALSE(state.hasSuspendedTool());
    EXPECT_EQ(log, "+temp-temp");
    EXPECT_TRUE(state.suspendActiveTool(other));
    state.restoreActiveTool();
    EXPECT_EQ(log, "+temp-temp+other-other");
}

TEST(ToolStateTest, PickDebugCoordSetsThePixelFromTheBottomAndGivesTheViewportBack)
{
    {
        // The inner block destroys the debugger, the state and the tools before the resource
        // caches are cleared below.
        ShaderDebugger debugger;
        ToolState state;
        int cursorSyncs = 0;
        state.syncCursor = [&]() { ++cursorSyncs; };
        std::string log;
        SmartReference<VPTool> move(new Recording("move", log));
        state.setActiveTool(move);
        SmartReference<VPToolPickDebugCoord> pick(new VPToolPickDebugCoord(debugger));
        EXPECT_EQ(pick->getType(), makeToolCode('D', 'B', 'G', 'C'));
        EXPECT_STREQ(pick->getName(), "Pick Debug Coord");

        ASSERT_TRUE(state.suspendActiveTool(SmartReference<VPTool>(pick.get())));
        // A 2x view 600 pixels high: the point (10, 100) is pixel (20, 400).
        pick->onMouseRelease(state, 10.0f, 100.0f, 600.0f, 2.0f);
        int32_t x = 0, y = 0;
        debugger.getDebugCoord(x, y);
        EXPECT_EQ(x, 20);
        // The scale applies to y before the flip: 600 - 100 * 2 = 400. Flipping first would give
        // (600 - 100) * 2 = 1000.
        EXPECT_EQ(y, 400);
        EXPECT_EQ(state.getActiveTool(), move.get());
        EXPECT_EQ(cursorSyncs, 1);

        // Succeeds only because the release emptied the suspended slot; a tool still held there
        // would make this return false.
        ASSERT_TRUE(state.suspendActiveTool(SmartReference<VPTool>(pick.get())));
        pick->onCancel(state);
        EXPECT_EQ(state.getActiveTool(), move.get());
        // Reads the coordinate afresh, so the 20 below is what the debugger still holds from the
        // release.
        debugger.getDebugCoord(x, y);
        EXPECT_EQ(x, 20) << "cancel picks nothing";
    }
    // The debugger's init shader did not build without a device; forget the failure.
    Resource::clearCache(ShaderResource::kType);
    Resource::clearCache(CodeResource::kType);
}

}  // namespace
}  // namespace qorv
