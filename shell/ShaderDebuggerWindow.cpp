/*
 * Builds the shader debugger's controls and turns their events into calls on the ShaderDebugger.
 * Two coordinates are in play: the debug coordinate that the boxes edit, and the active one that
 * the shaders see. An edit reaches the active coordinate at once while Hold is on, and otherwise
 * waits for Toggle. The boxes read and write the debugger through lambdas, so apart from mEnable
 * the window keeps no copy of its state.
 */
#include "shell/ShaderDebuggerWindow.h"

#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "rux/src/ShaderDebugger.h"

namespace qorv {

// One handler shared by all windows, created empty on first use. Returning a reference lets the
// owner of the viewport install it by assignment.
Function<void(ShaderDebugger&)>& ShaderDebuggerWindow::pickHandler()
{
    static Function<void(ShaderDebugger&)> handler;
    return handler;
}

ShaderDebuggerWindow::ShaderDebuggerWindow(ShaderDebugger& debugger)
    : AutoWindow("Shader Debugger"), mDebugger(debugger), mEnable(debugger.enabled())
{
}

ShaderDebuggerWindow::~ShaderDebuggerWindow() = default;

void ShaderDebuggerWindow::placeGUI()
{
    setMinimumWidth(400);
    setMinimumHeight(140);
    setDefaultWidth(400);
    setDefaultHeight(140);
    setModal();

    mEnableBox = new CheckBox("Enable");
    // The box is bound to mEnable itself; onEnableChanged then passes that value to the debugger.
    mEnableBox->trackValue(mEnable);
    mEnableBox->callback = [this]() { onEnableChanged(); };
    addElement(SmartReference<Control>(mEnableBox.get()));
    addReturn();

    // Debug Coord.
    SmartReference<AutoWindow> coord(new AutoWindow(nullptr));
    // One builder serves both axes. The setter reads the pair back and replaces only its own half:
    // typing 12 into X at (5, 6) sets (12, 6).
    const auto coordBox = [this](bool x) {
        SmartReference<TextBox> box(new TextBox());
        box->trackLambda<int>(
            [this, x]() {
                int32_t cx = -1, cy = -1;
                mDebugger.getDebugCoord(cx, cy);
                return int(x ? cx : cy);
            },
            [this, x](int v) {
                int32_t cx = -1, cy = -1;
                mDebugger.getDebugCoord(cx, cy);
                mDebugger.setCoordinate(x ? v : cx, x ? cy : v);
                onCoordEdited(x);
            });
        box->setFixedWidth(60);
        return box;
    };
    coord->addElement(SmartReference<Control>(new Text("X =")));
    mX = coordBox(true);
    coord->addElement(SmartReference<Control>(mX.get()));
    coord->addElement(SmartReference<Control>(new Text("Y =")));
    mY = coordBox(false);
    coord->addElement(SmartReference<Control>(mY.get()));
    mPick = new Button("Pick");
    mPick->callback = [this]() { onPick(); };
    coord->addElement(SmartReference<Control>(mPick.get()));
    mClear = new Button("Clear");
    mClear->callback = [this]() { onClear(); };
    coord->addElement(SmartReference<Control>(mClear.get()));
    coord->addStretchSpace();
    mToggle = new Button("Toggle");
    mToggle->callback = [this]() { onToggle(); };
    coord->addElement(SmartReference<Control>(mToggle.get()));
    mHoldBox = new CheckBox("Hold");
    mHoldBox->trackLambda<bool>([this]() { return mDebugger.getHold(); }, [this](bool on) { mDebugger.setHold(on); });
    mHoldBox->callback = [this]() { onHoldChanged(); };
    coord->addElement(SmartReference<Control>(mHoldBox.get()));
    coord->arrangeElements();
    coord->autoSize();
    SmartReference<Drawer> coordDrawer(new Drawer("Debug Coord"));
    coordDrawer->setContainedWindow(SmartReference<Window>(coord.get()), false);
    addElement(SmartReference<Control>(coordDrawer.get()));
    addReturn();
    // Plain pointers to controls that the members above keep referenced. The list must be filled
    // before onEnableChanged runs, or nothing would be switched.
    mCoordControls = {mX.get(), mY.get(), mPick.get(), mClear.get(), mToggle.get(), mHoldBox.get()};

    // Last Log Message.
    SmartReference<AutoWindow> last(new AutoWindow(nullptr));
    mLast = new TextBox();
    // The write side does nothing, as this box only displays the debugger's message.
    mLast->trackLambda<std::string>([this]() { return mDebugger.getLastMessage(); }, [](std::string) {});
    mLast->setEnabled(false);
    mLast->setStretchable(true, false);
    last->addElement(SmartReference<Control>(mLast.get()));
    last->arrangeElements();
    last->autoSize();
    SmartReference<Drawer> lastDrawer(new Drawer("Last Log Message"));
    lastDrawer->setContainedWindow(SmartReference<Window>(last.get()), false);
    addElement(SmartReference<Control>(lastDrawer.get()));

    arrangeElements();
    setBounds(GUIRect::fromXYWH(0, 0, 400, 140));
    onEnableChanged();
}

void ShaderDebuggerWindow::onEnableChanged()
{
    mDebugger.enable(mEnable);
    // Sets all six alike first; the Hold rule for Toggle must come after, or this loop would undo
    // it.
    for (Control* c : mCoordControls)
        c->setEnabled(mEnable);
    // Toggle stays off while holding.
    if (mEnable && mToggle)
        mToggle->setEnabled(!mDebugger.getHold());
}

void ShaderDebuggerWindow::onCoordEdited(bool x)
{
    if (!mDebugger.getHold())
        return;
    int32_t cx = -1, cy = -1, ax = -1, ay = -1;
    mDebugger.getDebugCoord(cx, cy);
    mDebugger.getActiveCoord(ax, ay);
    // Only the edited axis is replaced and the other keeps its active value: X edited to 7 with
    // (5, 6) active gives (7, 6).
    mDebugger.setActiveCoord(x ? cx : ax, x ? ay : cy);
}

void ShaderDebuggerWindow::onPick()
{
    if (pickHandler())
        pickHandler()(mDebugger);
    else
        Log::info("Shader Debugger: no scene viewport to pick a pixel in");
}

void ShaderDebuggerWindow::onClear()
{
    mDebugger.clearDebugCoord();
    // The coordinate changed behind the boxes, so their text has to be refreshed by hand.
    mX->valueToText();
    mY->valueToText();
    mToggle->setEnabled(mEnable);
}

void ShaderDebuggerWindow::onToggle() { mDebugger.activateDebugCoord(); }

void ShaderDebuggerWindow::onHoldChanged()
{
    const bool hold = mDebugger.getHold();
    mToggle->setEnabled(!hold && mEnable);
    // Activates the coordinate at once, since Toggle has just been disabled and later edits change
    // only one axis.
    if (hold)
        mDebugger.activateDebugCoord();
}

}  // namespace qorv
