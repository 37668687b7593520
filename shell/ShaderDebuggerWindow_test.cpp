/*
 * Drives the window's handlers directly and checks the debugger's state behind them. The first
 * test covers the coordinate, Hold and Clear logic without a device; the second needs one, because
 * enabling allocates the buffers that a capture goes through. Both clear the shader caches and the
 * GUI's drawing state at the end, so later tests start afresh.
 */
#include "shell/ShaderDebuggerWindow.h"

#include "core/Resource.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/TextBox.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderDebugger.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Imitates a user's edit: select everything so that the new text replaces the old, convert it,
// then call the change callback by hand. The conversion runs the box's setter, which is what
// updates the debugger.
void typeInto(TextBox* box, const char* text)
{
    box->setFocused(true);
    box->selectAll();
    box->focusedInputText(text);
    ASSERT_TRUE(box->textToValue());
    box->changeCallback(box);
    box->setFocused(false);
}

// Without a device the debugger's init shader does not build; the failed resource must
// not stay cached for device tests in the same process.
void clearShaderCaches()
{
    Resource::clearCache(ShaderResource::kType);
    Resource::clearCache(CodeResource::kType);
}

TEST(ShaderDebuggerWindowTest, CoordinateHoldToggleAndClear)
{
    {
        // Declared before the window because the window keeps a reference to it: locals are
        // destroyed in reverse order. The enclosing block ends both before the caches and the GUI
        // state are cleared.
        ShaderDebugger debugger;
        SmartReference<ShaderDebuggerWindow> window(new ShaderDebuggerWindow(debugger));
        window->placeGUI();
        ASSERT_EQ(window->getCoordControls().size(), 6u);
        for (Control* c : window->getCoordControls())
            EXPECT_FALSE(c->getEnabled()) << "disabled until Enable";
        // Enabling needs the device; the coordinate logic does not.
        for (Control* c : window->getCoordControls())
            c->setEnabled(true);

        int32_t x, y;
        typeInto(window->getCoordBox(true), "12");
        typeInto(window->getCoordBox(false), "34");
        debugger.getDebugCoord(x, y);
        EXPECT_EQ(x, 12);
        EXPECT_EQ(y, 34);
        debugger.getActiveCoord(x, y);
        EXPECT_EQ(x, -1) << "not holding: the edit does not reach the shaders";

        window->onToggle();  // a one-frame capture
        debugger.getActiveCoord(x, y);
        EXPECT_EQ(x, 12);
        EXPECT_EQ(y, 34);

        // Moves to a fresh coordinate, so the 5 seen below can come only from turning Hold on and
        // not from the earlier capture.
        debugger.clearDebugCoord();
        debugger.setCoordinate(5, 6);
        window->getHoldBox()->setChecked(true);
        window->onHoldChanged();
        EXPECT_TRUE(debugger.getHold());
        EXPECT_FALSE(window->getToggleButton()->getEnabled());
        debugger.getActiveCoord(x, y);
        EXPECT_EQ(x, 5) << "turning Hold on activates the coordinate";
        typeInto(window->getCoordBox(true), "7");
        debugger.getActiveCoord(x, y);
        EXPECT_EQ(x, 7) << "while holding the active pixel follows the edit";
        EXPECT_EQ(y, 6);

        window->onClear();
        debugger.getDebugCoord(x, y);
        EXPECT_EQ(x, -1);
        EXPECT_FALSE(debugger.getHold());
        // Reads the box, not the debugger, to prove that Clear also refreshed the shown text.
        EXPECT_STREQ(window->getCoordBox(true)->getText(), "-1");
    }
    clearShaderCaches();
    GUIDraw::destroy();
}

class ShaderDebuggerWindowGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // Our own cleanup goes first, while the base fixture has not yet been torn down.
        clearShaderCaches();
        GUIDraw::destroy();
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(ShaderDebuggerWindowGpuTest, EnableToggleCapturesOneFrameAndDisableFreesEverything)
{
    ShaderDebugger debugger;
    SmartReference<ShaderDebuggerWindow> window(new ShaderDebuggerWindow(debugger));
    window->placeGUI();
    // Writes the bound value directly, so the handler must be called by hand as the box would do.
    window->enableState() = true;
    window->onEnableChanged();
    ASSERT_TRUE(debugger.enabled());
    ASSERT_NE(debugger.currentBuffer(), nullptr);
    for (Control* c : window->getCoordControls())
        EXPECT_TRUE(c->getEnabled());

    debugger.setCoordinate(3, 4);
    window->onToggle();
    int32_t x, y;
    debugger.getActiveCoord(x, y);
    EXPECT_EQ(x, 3);
    // Waits for the GPU, so that the captured frame's buffer is ready when processMessages looks
    // at it.
    rux::Render::finish();
    EXPECT_TRUE(debugger.processMessages());
    debugger.getActiveCoord(x, y);
    EXPECT_EQ(x, -1) << "the next frame's buffer starts without a pixel";
    EXPECT_EQ(y, -1);

    window->enableState() = false;
    window->onEnableChanged();
    EXPECT_FALSE(debugger.enabled());
    EXPECT_EQ(debugger.currentBuffer(), nullptr);
    EXPECT_EQ(debugger.pendingCount(), 0u);
    // Disabling must also drop the capture bookkeeping: no message buffer may still be marked
    // pending.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(debugger.messageBuffer(i).pending);
}

}  // namespace
}  // namespace qorv
