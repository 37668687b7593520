/*
 * Lays out and draws the control tree of a frame and routes mouse, wheel and keyboard input into
 * it. A root arranges title bar, top bars, bottom bars and dock in y-up coordinates, and its
 * resize is the one place that computes the dock's rectangle. Each frame has its own GUI object,
 * but focus, hover, held buttons, drag and tooltip live in one shared record. An update handles
 * presses, releases, motion, wheel and keys in that order, then animates. Because the record
 * outlives single frames, a GUI must remove its frame from it before its tree is unlinked.
 */
#include "gui/GUI.h"

#include "gui/ContextMenu.h"

#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "app/Input.h"
#include "core/Timer.h"
#include "gui/Tooltip.h"
#include "gui/TooltipWindow.h"
#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>
#include "gui/docking/TitleBar.h"
#include "gui/UIFrameBar.h"
#include "gui/UIFrame.h"
#include "gui/docking/WindowDock.h"

namespace qorv {

namespace {
bool sInitialized = false;
bool sTooltipDisplay = true;
// One handler serves every root in the process, whichever frame the files are dropped on.
GUIRoot::FileDropHandler sFileDropHandler = nullptr;
}  // namespace

// ---- GUIRoot ----

GUIRoot::GUIRoot(UIFrame* frame) : mFrame(frame)
{
    mBackground = GUIDraw::createTexture("guirootbg.tga");
    mBorder = GUIDraw::createTexture("frameborder.tga");
    mWindowBg = GUIDraw::createTexture("windowbg.tga");
    mEdge = GUIDraw::createTexture("guirootedge.tga");
    mDisabled = GUIDraw::createTexture("guirootdisabled.tga");
    mDock = new WindowDock(frame ? frame->getPointToPixelMultiplier() : 1.0f);
    mDock->resizeCallback = [this](float dw, float dh, bool fromLeft) { onResizeRequested(dw, dh, fromLeft); };
    add(mDock);
    if (frame && frame->getDesc().frameBar) {
        mTitleBar = new UIFrameBar(frame);
        add(mTitleBar);
    }
}

GUIRoot::~GUIRoot()
{
    // The callback captures this root, and the dock is reference-counted: if something else still
    // holds it, a later resize request would call into a destroyed root.
    if (mDock)
        mDock->resizeCallback = nullptr;
}

// The title bar slot takes any Control, so this is null not only without a bar but also when
// setTitleBar installed another kind.
UIFrameBar* GUIRoot::getFrameBar() const { return dynamic_cast<UIFrameBar*>(mTitleBar.get()); }

float GUIRoot::titleHeight() const { return mTitleBar ? mTitleBar->getBounds().getHeight() : 0.0f; }
float GUIRoot::borderWidth() const { return mFrame ? float(mFrame->getDesc().borderWidth) : 0.0f; }
float GUIRoot::borderHeight() const { return mFrame ? float(mFrame->getDesc().borderHeight) : 0.0f; }
bool GUIRoot::borderless() const { return mFrame && (mFrame->isMaximized() || mFrame->isFullScreen()); }
float GUIRoot::topBorder() const
{
    // The strip along the top exists only when nothing else closes off that side. A title bar, one
    // visible top bar, or a maximised or full-screen frame each reduce it to zero.
    if (borderless() || titleHeight() > 0.0f)
        return 0.0f;
    for (const SmartReference<Window>& bar : mTopBars)
        if (!bar->getHidden())
            return 0.0f;
    return borderHeight();
}

void GUIRoot::drawSelf() const
{
    GUIDraw::frame(mBackground.get(), getBounds());
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    const float t = titleHeight();
    GUIDraw::frame(mBackground.get(), GUIRect(0, H - t - 1.0f, W, H - t));
    // These strips paint the three-point gaps next to the bars: below each visible top bar and
    // above each visible bottom bar.
    for (const SmartReference<Window>& bar : mTopBars)
        if (!bar->getHidden())
            GUIDraw::frame(mBackground.get(), GUIRect(0, bar->getBounds().getY0() - 3.0f, W, bar->getBounds().getY0()));
    for (const SmartReference<Window>& bar : mBottomBars)
        if (!bar->getHidden())
            GUIDraw::frame(mBackground.get(), GUIRect(0, bar->getBounds().getY1(), W, bar->getBounds().getY1() + 3.0f));
    const float bw = borderWidth(), bh = borderHeight();
    if (borderless() || bw <= 0.0f || bh <= 0.0f)
        return;
    // Frames whose content does not stack (dialogs) keep the plain window background.
    const GUITexture* border = isStackable() && mBorder ? mBorder.get() : mWindowBg.get();
    // The strips start one point inside the root because the outermost point belongs to the edge
    // lines drawn afterwards.
    GUIDraw::frame(border, GUIRect(1, 1, bw, H - t));
    GUIDraw::frame(border, GUIRect(W - bw, 1, W - 1, H - t));
    GUIDraw::frame(border, GUIRect(1, 1, W - 1, bh));
    if (topBorder() > 0.0f)
        GUIDraw::frame(border, GUIRect(1, H - bh, W - 1, H - 1));
    if (mEdge) {
        // Edges are solid one-point lines: no blending.
        GUIDraw::setBlend(0);
        GUIDraw::begin(mEdge.get());
        // With a title bar the left line runs one point into it: for H = 300 and t = 20 it ends at
        // 281, while the right line ends at 280. Without one both reach the top, and a fourth line
        // closes it.
        GUIDraw::rect(GUIRect(0, 0, 1, H - (t > 0.0f ? t - 1.0f : 0.0f)));
        GUIDraw::rect(GUIRect(W - 1, 0, W, H - t));
        GUIDraw::rect(GUIRect(1, 0, W - 1, 1));
        if (t <= 0.0f)
            GUIDraw::rect(GUIRect(1, H - 1, W, H));
        GUIDraw::end();
        // Blending is shared drawing state, so it goes back to premultiplied for whatever is drawn
        // next.
        GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    }
}

void GUIRoot::drawSelfPost() const
{
    if (!getEnabled())
        GUIDraw::frame(mDisabled.get(), getBounds());
}

void GUIRoot::drawDisabledOverlay()
{
    if (!mFrame)
        return;
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool maximised = false;
    mFrame->getPlacement(x, y, w, h, maximised);
    const float m = mFrame->getPointToPixelMultiplier();
    GUIDraw::beginScene(true);
    GUIDraw::frame(mDisabled.get(), GUIRect(0.0f, 0.0f, float(w) * m, float(h) * m));
    GUIDraw::endScene();
}

void GUIRoot::addTopBar(const SmartReference<Window>& bar, bool gap)
{
    if (!bar)
        return;
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    float top = H - titleHeight();
    // Y grows upwards, so the lowest bottom edge among the present bars is where the next one
    // hangs. With H = 600, a title of 20 and a gapped bar 24 high, that bar spans 553 to 577 and
    // the next gapped one starts at 550. Hidden bars keep their place in this stack.
    for (const SmartReference<Window>& b : mTopBars)
        top = std::min(top, b->getBounds().getY0());
    if (gap)
        top -= 3.0f;
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    bar->getDesiredSize(w, h, sx, sy);
    mTopBars.push_back(bar);
    add(bar);
    remove(bar);
    add(bar);
    // The bounds must be set before resize, which takes the bar's height from them and only moves
    // and stretches the bar.
    bar->setBounds(GUIRect(0, top - h, W, top));
    resize(getBounds(), true, 0);
}

void GUIRoot::addBottomBar(const SmartReference<Window>& bar)
{
    if (!bar)
        return;
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    bar->getDesiredSize(w, h, sx, sy);
    mBottomBars.push_back(bar);
    add(bar);
    remove(bar);
    add(bar);
    // Only the height matters in the end: for a visible bar, the resize that follows sets x, y and
    // width from the frame's borders.
    bar->setBounds(GUIRect(0, 3, getBounds().getWidth(), 3 + h));
    resize(getBounds(), true, 0);
}

bool GUIRoot::toggleBar(const std::string& id)
{
    for (size_t i = 0; i < mTopBars.size(); ++i) {
        Window& bar = *mTopBars[i];
        if (bar.getId() != id)
            continue;
        // A hidden bar is about to be shown, so its old hidden state is its new visibility. That
        // value is also returned, which makes false mean either hidden now or no bar with this id.
        const bool nowVisible = bar.getHidden();
        bar.setHidden(!nowVisible);
        const float move = bar.getBounds().getHeight() + 3.0f;
        for (size_t k = i + 1; k < mTopBars.size(); ++k) {
            GUIRect r = mTopBars[k]->getBounds();
            // Bars added later hang below this one and close up or make room. For a bar 24 high
            // they move down 27 points when it appears and up 27 when it goes.
            r.shift(0.0f, nowVisible ? -move : move);
            mTopBars[k]->setBounds(r);
        }
        resize(getBounds(), true, 0);
        return nowVisible;
    }
    for (const SmartReference<Window>& bar : mBottomBars) {
        if (bar->getId() != id)
            continue;
        bar->setHidden(!bar->getHidden());
        resize(getBounds(), true, 0);
        return !bar->getHidden();
    }
    return false;
}

bool GUIRoot::isGuiBarVisible(const char* id) const
{
    for (const auto* list : {&mTopBars, &mBottomBars})
        for (const SmartReference<Window>& bar : *list)
            if (id && bar->getId() == id && !bar->getHidden())
                return true;
    return false;
}

GUIRect GUIRoot::getFrameControlBounds() const
{
    if (const UIFrameBar* bar = getFrameBar())
        return bar->getControlsBounds();
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    if (const auto* bar = dynamic_cast<const TitleBar*>(mTitleBar.get())) {
        // The title bar's buttons, their top edge at the root's top edge.
        GUIRect r;
        bar->getControlBounds(r);
        // getControlBounds answers in the bar's own space. The shift adds the bar's left edge and
        // lifts the rectangle until its top meets H.
        r.shift(bar->getBounds().getX0(), H - r.getY1());
        return r;
    }
    // Otherwise the 14-point square in the top-right corner.
    return GUIRect(W - 14.0f, H - 14.0f, W, H);
}

void GUIRoot::setTitleBar(const SmartReference<Control>& bar)
{
    // The old height has to be read before the bar is replaced, since the top bars below move by
    // the difference. Going from no title bar to one of 20 points gives a shift of 20, so they
    // drop by 20.
    const float oldTitle = titleHeight();
    if (mTitleBar)
        remove(mTitleBar);
    mTitleBar = bar;
    if (mTitleBar)
        add(mTitleBar);
    const GUIRect whole(0.0f, 0.0f, getBounds().getWidth(), getBounds().getHeight());
    // This resize gives the new bar its bounds. Until it has run, titleHeight() cannot report the
    // height that the shift is computed from.
    resize(whole, true, 0);
    // Top bars placed before the title bar (the editor places its bars first) move down
    // by its height, keeping their order and gaps, instead of lying under it.
    const float shift = titleHeight() - oldTitle;
    if (shift != 0.0f && !mTopBars.empty()) {
        for (const SmartReference<Window>& top : mTopBars) {
            GUIRect r = top->getBounds();
            r.shift(0.0f, -shift);
            top->setBounds(r);
        }
        resize(whole, true, 0);
    }
}

void GUIRoot::setTitleText(const char* text)
{
    if (mTitleBar)
        mTitleBar->setText(text);
}

void GUIRoot::resize(const GUIRect& rect, bool relayout, int32_t edges)
{
    // Taken before setBounds overwrites it: the top bars keep their distance from the top edge by
    // moving with the change in height. Growing from 500 to 600 lifts them by 100.
    const float oldHeight = getBounds().getHeight();
    setBounds(rect);
    const float W = std::ceil(rect.getWidth()), H = std::ceil(rect.getHeight());
    // The bar is offered the whole root and its height is read back afterwards, so the bounds it
    // settles on decide how much room is left for the rest.
    if (mTitleBar)
        mTitleBar->setBounds(GUIRect(0.0f, 0.0f, W, H));
    const float titleH = titleHeight();
    const float bw = borderWidth(), bh = borderHeight();
    float topH = 0.0f;
    for (const SmartReference<Window>& bar : mTopBars) {
        // Hidden bars are passed over, so they take no room from the dock.
        if (bar->getHidden())
            continue;
        topH += bar->getBounds().getHeight() + bh;
        GUIRect r = bar->getBounds();
        r.shift(0.0f, H - oldHeight);
        r.setPos(0.0f, r.getY0(), W, r.getY1());
        bar->setBounds(r);
    }
    float bottomY = 0.0f;
    bool anyBottom = false;
    for (const SmartReference<Window>& bar : mBottomBars) {
        if (bar->getHidden())
            continue;
        anyBottom = true;
        bottomY = std::max(bottomY, bar->getBounds().getY1());
        GUIRect r = bar->getBounds();
        const float x = borderless() ? 0.0f : bw, y = borderless() ? 0.0f : bh;
        r.setPos(x, y, borderless() ? W : W - bw, y + r.getHeight());
        bar->setBounds(r);
    }
    if (!anyBottom && mFrame && mFrame == UIFrame::getMainFrame())
        bottomY = 1.0f;
    const float top = H - titleH - topH - topBorder();
    // Example for a frame that is not the main one: W = 800, H = 600, title 20, one visible top
    // bar of 24, borders of 3, no bottom bar. The bar takes 24 + 3, the top border is 0, and the
    // dock spans 3 to 797 across and 3 to 553 upwards.
    const GUIRect dockRect = borderless() ? GUIRect(0.0f, bottomY, W, top) : GUIRect(bw, bottomY + bh, W - bw, top);
    if (mDock)
        mDock->resize(dockRect, relayout, edges);
}

GUIRect GUIRoot::getDockBounds() const { return mDock ? mDock->getBounds() : GUIRect(0.0f, 0.0f, 0.0f, 0.0f); }

float GUIRoot::getMinWidth(int32_t edges) const
{
    const float dock = mDock ? mDock->getMinWidth(edges) : 0.0f;
    // The dock's need plus both side borders can only raise the minimum set by setMinimumSize,
    // never lower it.
    return std::max(mMinWidth, dock + 2.0f * borderWidth());
}

float GUIRoot::getMinHeight(int32_t edges) const
{
    float h = (mDock ? mDock->getMinHeight(edges) : 0.0f) + borderHeight() + topBorder() + titleHeight();
    size_t bars = 0;
    for (const auto* list : {&mTopBars, &mBottomBars})
        for (const SmartReference<Window>& bar : *list) {
            h += bar->getBounds().getHeight();
            ++bars;
        }
    if (bars > 0)
        h += 1.0f + 3.0f * float(bars);
    return std::max(mMinHeight, h);
}

void GUIRoot::setMinimumSize(float width, float height)
{
    mMinWidth = width;
    mMinHeight = height;
}

void GUIRoot::onResizeRequested(float dw, float dh, bool fromLeft)
{
    // The size is taken before the placement changes: a platform that lays the root out
    // as the placement is applied must not see the growth twice.
    GUIRect r = getBounds();
    // The growth is added on the right and at the top of the root's rectangle. For a pull from the
    // left the frame itself moves left as well, which keeps its right edge in place on screen.
    r.setPos(r.getX0(), r.getY0(), r.getX1() + dw, r.getY1() + dh);
    if (mFrame) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        bool maximised = false;
        mFrame->getPlacement(x, y, w, h, maximised);
        // Positions are in pixels while dw is in points: a growth of 10 at a multiplier of 1.5
        // moves the frame 15 pixels.
        if (fromLeft)
            x -= int32_t(dw * mFrame->getPointToPixelMultiplier());
        mFrame->setPlacement(x, y, int32_t(r.getWidth()), int32_t(r.getHeight()), false);
    }
    resize(r, true, 0);
}

bool GUIRoot::isResizeable() const { return mResizeable && mDock && mDock->isResizeable(); }

// ---- The dock ----

void GUIRoot::setDock(WindowDock* dock)
{
    if (mDock) {
        // The outgoing dock may live on elsewhere, so it must no longer report to this root. It
        // gets no onDestroy here; a caller that wants its windows told uses clear() instead.
        mDock->resizeCallback = nullptr;
        remove(mDock);
    }
    mDock = dock;
    // Null is a valid dock. The root then keeps only its bars, and the forwarding methods answer
    // for the empty place themselves.
    if (mDock) {
        mDock->resizeCallback = [this](float dw, float dh, bool fromLeft) { onResizeRequested(dw, dh, fromLeft); };
        add(mDock);
    }
    // The bars and the title bar stay above the dock in drawing and picking.
    for (const auto* list : {&mTopBars, &mBottomBars})
        for (const SmartReference<Window>& bar : *list) {
            remove(bar);
            add(bar);
        }
    if (mTitleBar) {
        remove(mTitleBar);
        add(mTitleBar);
    }
    resize(getBounds(), true, 0);
}

void GUIRoot::clear()
{
    if (!mDock)
        return;
    // The windows are told while the dock still hangs in the tree, so their handlers can reach the
    // root through their parents.
    mDock->onDestroy();
    mDock->resizeCallback = nullptr;
    remove(mDock);
    mDock = nullptr;
}

// The queries from here on pass straight to the dock. Without one, as after clear(), they answer
// false or zero.
bool GUIRoot::hasWindow(const std::string& id, bool visibleOnly) const { return mDock && mDock->hasWindow(id, visibleOnly); }
bool GUIRoot::showWindow(const std::string& id) { return mDock && mDock->showWindow(id); }
bool GUIRoot::hideWindow(const std::string& id) { return mDock && mDock->hideWindow(id); }
bool GUIRoot::isStackable() const { return mDock && mDock->isStackable(); }
bool GUIRoot::isDockable() const { return mDock && mDock->isDockable(); }
bool GUIRoot::isToolbar() const { return mDock && mDock->isToolbar(); }
int GUIRoot::getColumnCount(bool visibleOnly) const { return mDock ? mDock->getColumnCount(visibleOnly) : 0; }
int GUIRoot::getRowCount(bool visibleOnly) const { return mDock ? mDock->getRowCount(visibleOnly) : 0; }
int GUIRoot::getStackCount(bool visibleOnly) const { return mDock ? mDock->getStackCount(visibleOnly) : 0; }

void GUIRoot::clearHover()
{
    if (mDock)
        mDock->clearHover();
}

bool GUIRoot::checkHover(int x, int y, GUIRoot& other)
{
    // Both roots need a dock, since the question is really put between the two docks.
    return mDock && other.mDock && mDock->checkHover(x, y, other.mDock.get());
}

bool GUIRoot::checkDrop(int x, int y, GUIRoot& other)
{
    return mDock && other.mDock && mDock->checkDrop(x, y, other.mDock.get());
}

void GUIRoot::addToDock(WindowColumn* column, float x, float y, float w, float h)
{
    if (mDock)
        mDock->addColumn(column, x, y, w, h);
}

void GUIRoot::onDestroy()
{
    if (mDock)
        mDock->onDestroy();
}

void GUIRoot::onHide()
{
    if (mDock)
        mDock->onHide();
}

void GUIRoot::onDpiChange()
{
    if (mDock)
        mDock->onDpiChange();
}

void GUIRoot::resetPointToPixelMultiplier()
{
    if (mDock && mFrame)
        mDock->setPointToPixelMultiplier(mFrame->getPointToPixelMultiplier());
}

bool GUIRoot::canSerialize() const { return mDock && mDock->canSerialize(); }

void GUIRoot::serialize(std::vector<Workspace::ColumnDesc>& columns) const
{
    if (mDock)
        mDock->serialize(columns);
}

void GUIRoot::createSeparators()
{
    if (mDock)
        mDock->createSeparators();
}

void GUIRoot::setFileDropHandler(FileDropHandler handler) { sFileDropHandler = handler; }

bool GUIRoot::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
    if (!files || !sFileDropHandler)
        return false;
    bool taken = false;
    // The handler stands on the left of the || so that it runs for each path. The other way round,
    // the first accepted file would stop the rest from being offered.
    for (const std::string& path : files->paths)
        taken = sFileDropHandler(path.c_str()) || taken;
    return taken;
}

bool GUIRoot::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    // Accepts under the same conditions as dragDropped, a handler and a payload of files, but
    // before the handler has judged any path.
    return sFileDropHandler && dynamic_cast<const DragPayloadFiles*>(payload.get());
}

// ---- GUI ----

namespace {

// The routing state shared by every frame's GUI.
struct Shared {
    SmartReference<Control> focus;
    SmartReference<Control> previousFocus;
    // One slot per MouseButton value, holding the control that receives drags and the release for
    // that button. The references are counted, so a control removed from its tree in mid-press
    // stays valid until the slot is cleared.
    SmartReference<Control> mouseDown[4];
    SmartReference<Control> mouseOver;
    bool skipNextContextMenu = false;
    SmartReference<ContextMenu> contextMenu;  // the one opened last; kept alive while open
    // Both frame pointers are plain and keep nothing alive, which is why forgetFrame has to clear
    // them before a frame goes.
    UIFrame* mouseOverFrame = nullptr;
    UIFrame* dragFrame = nullptr;  // carries the dragged picture while a drag-and-drop runs
    // Counted: the tooltip's frame may be torn down (all frames destroyed) before the
    // GUI closes it.
    SmartReference<TooltipWindow> tooltipWindow;
    std::string tooltipText;
    GUI::EditorHooks editor;
    GUI::Clock clock = nullptr;
};

Shared& shared()
{
    // Built on first use, so it does not depend on the initialisation order of other static
    // objects.
    static Shared sShared;
    return sShared;
}

double now()
{
    const Shared& s = shared();
    return s.clock ? s.clock() : AppClock::Current;
}

void closeTooltip()
{
    Shared& s = shared();
    if (s.tooltipWindow) {
        SmartReference<TooltipWindow> window = s.tooltipWindow;
        // The record is emptied before close(), so a nested call to closeTooltip finds nothing
        // left to close. The local reference keeps the window alive meanwhile.
        s.tooltipWindow = nullptr;
        window->close();
    }
    s.tooltipText.clear();
}

bool anyButtonHeld(const Input& input)
{
    return input.mouse.left.down || input.mouse.middle.down || input.mouse.right.down;
}

const Input::ButtonState& buttonState(const Input& input, MouseButton b)
{
    return b == Input::LMB ? input.mouse.left : b == Input::MMB ? input.mouse.middle : input.mouse.right;
}

// The frame of the tree a control hangs in (its root's frame), or null.
UIFrame* frameOf(const Control* control)
{
    const Control* top = control;
    while (top && top->getParent())
        top = top->getParent();
    // A control that was removed from its tree ends at a top that is no GUIRoot. The null result
    // is how callers tell that it no longer belongs to a frame.
    const auto* root = dynamic_cast<const GUIRoot*>(top);
    return root ? root->getFrame() : nullptr;
}

}  // namespace

void GUI::setEditorHooks(const EditorHooks& hooks) { shared().editor = hooks; }
const GUI::EditorHooks& GUI::getEditorHooks() { return shared().editor; }
void GUI::setClock(Clock clock) { shared().clock = clock; }

GUI::GUI(UIFrame* frame) : mFrame(frame), mRoot(new GUIRoot(frame))
{
    if (frame)
        mRoot->resize(GUIRect(0.0f, 0.0f, float(frame->getDesc().width), float(frame->getDesc().height)), true, 0);
    // Creating a GUI drops the hover of whichever frame had it, without telling the control.
    // updateTooltip therefore saves the hover and restores it around opening its window.
    shared().mouseOver = nullptr;
}

GUI::~GUI()
{
    // Must come before the tree is unlinked: forgetFrame finds this frame's controls by climbing
    // their parents to the root, and after the clear below that climb would end too early.
    forgetFrame(mFrame);
    // Only unlinks the tree: the windows are not told they are destroyed.
    if (mRoot)
        mRoot->Control::clear();
}

void GUI::init(float)
{
    if (sInitialized)
        return;
    sInitialized = true;
    Tooltip::load(0);
}

bool GUI::isInitialized() { return sInitialized; }
void GUI::setTooltipDisplay(bool display) { sTooltipDisplay = display; }
bool GUI::getTooltipDisplay() { return sTooltipDisplay; }

void GUI::update(const Input& input)
{
    Shared& s = shared();
    const float x = float(input.mouse.x), y = float(input.mouse.y);
    const float dx = float(input.mouse.dx), dy = float(input.mouse.dy);
    // While something is being dragged the editor's history hook sees the input before any control
    // does.
    if (s.dragFrame && s.editor.historyCheck)
        s.editor.historyCheck(input);
    // Presses go first so that a button pressed and released within one update gives its control
    // mouseDown and then mouseUp. The reverse order would leave the slot filled after the button
    // is up.
    for (MouseButton b : {Input::LMB, Input::MMB, Input::RMB})
        if (buttonState(input, b).pressed)
            pressCheck(b, input, x, y);
    for (MouseButton b : {Input::LMB, Input::MMB, Input::RMB})
        if (buttonState(input, b).released)
            releaseCheck(b, input, x, y);

    // A hover belonging to another frame is left alone, because that frame's own update looks
    // after it.
    if (input.outsideView && s.mouseOver && s.mouseOverFrame == mFrame) {
        s.mouseOver->setMouseOver(false);
        s.mouseOver = nullptr;
        s.mouseOverFrame = nullptr;
        closeTooltip();
    } else {
        // A frame that moves with the pointer sees no motion in its own view: its
        // holders still get their drags while it is being moved.
        const bool moving = dx != 0.0f || dy != 0.0f;
        // Limited to updates without motion, since the loop further down already delivers drags
        // when there is some.
        if (!moving && mFrame && mFrame->isRepositioning()) {
            for (int i = 0; i < 4; ++i)
                if (SmartReference<Control> holder = s.mouseDown[i])
                    if (frameOf(holder.get()) == mFrame)
                        holder->mouseDrag(MouseButton(i), x, y, dx, dy, input);
        }
        if (moving) {
            SmartReference<Control> hit(pick(x, y));
            const SmartReference<Control> before = s.mouseOver;
            if (hit != s.mouseOver && !input.outsideView && s.mouseOver) {
                s.mouseOver->setMouseOver(false);
                s.mouseOver = nullptr;
                s.mouseOverFrame = nullptr;
            }
            // While a button is held, controls passed over get no hover unless they steal drags.
            // Dragging from A onto an ordinary B clears A's hover and gives B none until the
            // pointer moves with the buttons up.
            if (!input.outsideView && (!anyButtonHeld(input) || (hit && hit->stealsMouseDrag()))) {
                if (hit != before) {
                    s.mouseOver = hit;
                    if (hit) {
                        hit->setMouseOver(true);
                        mHoverStart = now();
                        s.mouseOverFrame = mFrame;
                    }
                }
                if (s.mouseOver)
                    s.mouseOver->mouseMove(x, y, dx, dy, input);
            }
            for (int i = 0; i < 4; ++i) {
                SmartReference<Control> holder = s.mouseDown[i];
                if (!holder)
                    continue;
                if (s.mouseOver && s.mouseOver != holder && s.mouseOver->stealsMouseDrag()) {
                    // The old holder gets a mouseUp to end its press, and the slot passes on
                    // without a mouseDown. The new holder gets its first drag with the next
                    // motion.
                    holder->mouseUp(MouseButton(i), x, y, input);
                    s.mouseDown[i] = s.mouseOver;
                    continue;
                }
                // The dragged window moves its own frame: it gets the drags from every frame.
                if (s.dragFrame || frameOf(holder.get()) == mFrame)
                    holder->mouseDrag(MouseButton(i), x, y, dx, dy, input);
            }
            if (!s.dragFrame && input.mouse.left.down) {
                // Asked on each motion with the left button down until a frame comes back. From
                // then on a drag-and-drop runs, and releaseCheck ends it.
                s.dragFrame = DragDrop::mouseDrag(x, y);
                // Stays recorded as the mouse-over control, but shows no hover while dragged.
                if (s.dragFrame && s.mouseOver)
                    s.mouseOver->setMouseOver(false);
            }
            closeTooltip();
            // The tooltip delay counts from the last motion, so a pointer that keeps moving over
            // one control never brings its tooltip up.
            mHoverStart = now();
        }
        // Each frame runs this update on the same shared hover, so only the frame that owns it may
        // time and open the tooltip.
        if (s.mouseOverFrame == mFrame)
            updateTooltip(input, y);
    }

    if (input.mouse.wheel != 0) {
        bool consumed = false;
        // The hover on record may be another frame's: a frame shown under a resting
        // pointer sees no motion until the pointer moves, and the hover is still the
        // control of the frame beneath. It may also have left the tree since (a panel
        // rebuilt its rows under a resting pointer), when it scrolls nothing. In either
        // case, and with nothing on record (the pointer left for a frame shown under it,
        // gone now, and came back without moving), the wheel turned over this frame
        // scrolls what is under the pointer here.
        const bool ownHover = s.mouseOver && s.mouseOverFrame == mFrame && frameOf(s.mouseOver.get()) == mFrame;
        Control* start = ownHover ? s.mouseOver.get() : input.outsideView ? nullptr : pick(x, y);
        // The wheel climbs from the control under the pointer towards the root and stops at the
        // first one that uses it, so an inner list scrolls before the panel around it.
        for (Control* c = start; c && !consumed; c = c->getParent())
            consumed = c->scrollWheel(float(input.mouse.wheel), input);
        // What scrolled moved its controls under a resting pointer: the hover, and the
        // tooltip it shows, belong to the control there now, not the one scrolled away.
        if (consumed && s.mouseOver && !input.outsideView && !anyButtonHeld(input)) {
            SmartReference<Control> hit(pick(x, y));
            if (hit != s.mouseOver) {
                if (s.mouseOver)
                    s.mouseOver->setMouseOver(false);
                s.mouseOver = hit;
                s.mouseOverFrame = hit ? mFrame : nullptr;
                if (hit)
                    hit->setMouseOver(true);
                closeTooltip();
                mHoverStart = now();
            }
        }
        // A move of zero length lets the control now under the resting pointer work out its state
        // from the new position.
        if (consumed && s.mouseOver)
            s.mouseOver->mouseMove(x, y, 0.0f, 0.0f, input);
    }

    // Keys come after the mouse, so a click and a key in the same update reach the newly focused
    // control.
    routeKeys(input);

    if (mRoot && !(mFrame && mFrame->isHidden()))
        mRoot->animate();
}

void GUI::pressCheck(MouseButton b, const Input& input, float x, float y)
{
    Shared& s = shared();
    // A request to skip the context menu lasts only until the next press of any button.
    s.skipNextContextMenu = false;
    SmartReference<Control> hit(pick(x, y));
    // Recorded before the handler runs, so a forceMouseDown or clearMouseDown made inside
    // mouseDown is not overwritten. A press on nothing empties the slot and leaves the focus as it
    // was.
    s.mouseDown[b] = hit;
    if (!hit)
        return;
    if (b == Input::LMB) {
        setFocus(hit, nullptr);
        DragDrop::mouseDown(hit.get(), x, y);
    }
    hit->mouseDown(b, x, y, input);
}

void GUI::releaseCheck(MouseButton b, const Input& input, float x, float y)
{
    Shared& s = shared();
    if (SmartReference<Control> holder = s.mouseDown[b]) {
        // A control without a parent has left its tree since the press, or is the root itself, and
        // gets no mouseUp. Ending a drag and the menu check still go ahead.
        if (holder->getParent())
            holder->mouseUp(b, x, y, input);
        if (s.dragFrame) {
            if (s.editor.historyCheck)
                s.editor.historyCheck(input);
            UIFrame::destroy(s.dragFrame);
            s.dragFrame = nullptr;
            DragDrop::clear();
        }
        // The menu belongs to the control that was pressed, even if the pointer has moved off it
        // by the time of the release.
        if (b == Input::RMB && !input.keys[Input::Alt].down && !s.skipNextContextMenu)
            openContextMenu(holder.get(), input, x, y);
    }
    // The slot stays filled while the handlers run and is emptied last, so a forceMouseDown for
    // the same button made inside them does not survive.
    s.mouseDown[b] = nullptr;
    if (b == Input::LMB)
        DragDrop::mouseUp();
}

void GUI::openContextMenu(Control* holder, const Input& input, float x, float y)
{
    Shared& s = shared();
    // The root is never asked; a null answer passes the question to the parent.
    for (Control* c = holder; c && c->getParent(); c = c->getParent()) {
        // Each answer replaces the recorded menu, null included. When no control on the way up
        // offers one, the record ends up empty.
        s.contextMenu = c->createContextMenu(x, y, input);
        if (!s.contextMenu)
            continue;
        if (s.mouseOver)
            s.mouseOver->setMouseOver(false);
        float lx = x, ly = y;
        // The menu is created with the frame's coordinates but opened at a point in the space of
        // the control that supplied it, which may be an ancestor of the one pressed.
        c->makeLocalSpace(lx, ly);
        SmartReference<ContextMenu> menu = s.contextMenu;
        menu->open(lx, ly, c);
        return;
    }
}

ContextMenu* GUI::getActiveContextMenu() { return shared().contextMenu.get(); }

void GUI::updateTooltip(const Input& input, float y)
{
    Shared& s = shared();
    if (!s.mouseOver || anyButtonHeld(input)) {
        closeTooltip();
        mHoverStart = now();
        return;
    }
    SmartReference<TooltipString> tip = s.mouseOver->getTooltip();
    // Up to and including the delay there is no tooltip, and one still open from an earlier hover
    // is closed.
    if (now() - mHoverStart <= kTooltipDelay) {
        closeTooltip();
        return;
    }
    // An open tooltip is left as it is: its text is read once, when it opens, and later changes
    // show only after it has closed.
    if (sTooltipDisplay && tip && !s.tooltipWindow) {
        s.tooltipText = tip->getText() ? tip->getText() : "";
        // Below the pointer: its screen x, and the screen y of the frame point 16 points
        // under it; pushed left to end at the right edge of the pointer's screen.
        // The frame's own pointer gives both: the desktop's global pointer can lag
        // behind synthetic motion.
        int32_t mx = 0, my = 0;
        UIFrame::getMousePos(mx, my);
        if (s.mouseOverFrame) {
            // Y grows upwards in the frame, so subtracting 16 gives a point below the pointer. The
            // conversion then rewrites both values in place.
            int32_t fx = input.mouse.x, fy = int32_t(y - 16.0f);
            s.mouseOverFrame->convertWorldToFrameCoords(fx, fy);
            mx = fx;
            my = fy;
        }
        // A new frame's GUI forgets the mouse-over control; the tooltip's frame must not
        // take the hover away from the control it describes.
        const SmartReference<Control> over = s.mouseOver;
        UIFrame* const overFrame = s.mouseOverFrame;
        s.tooltipWindow = new TooltipWindow();
        int32_t sx = 0, sy = 0, sw = 0, sh = 0;
        float pixelsPerPoint = 1.0f;
        UIFrame::getVirtualScreenDimensions(sx, sy, sw, sh, pixelsPerPoint, mx, my);
        s.tooltipWindow->setText(s.tooltipText.c_str());
        float w = 0.0f, h = 0.0f;
        bool stretchX = false, stretchY = false;
        s.tooltipWindow->getDesiredSize(w, h, stretchX, stretchY);
        if (float(mx) + w > float(sx + sw))
            mx = sx + sw - int32_t(w);
        // Made where it stays, its top edge at my (the frame is the desired size rounded
        // up): a frame placed by its bottom edge at my and moved down after its show
        // covered the pointer until the move reached the desktop, and a click made then
        // went to the tooltip instead of the control under it.
        s.tooltipWindow->open(float(mx), float(UIFrame::calculateWindowYPos(my, int32_t(std::ceil(h)))));
        s.mouseOver = over;
        s.mouseOverFrame = overFrame;
        over->setMouseOver(true);
    } else if (!tip) {
        closeTooltip();
    }
}

void GUI::routeKeys(const Input& input)
{
    Shared& s = shared();
    bool consumed = false;
    if (s.focus) {
        bool anyPressed = false;
        for (const Input::ButtonState& k : input.keys)
            anyPressed = anyPressed || k.pressed;
        // Key presses climb from the focus through its parents until one of them uses the key, so
        // a panel can handle what its field ignores.
        if (anyPressed)
            for (Control* c = s.focus.get(); c && !consumed; c = c->getParent())
                consumed = c->focusedInputKey(input);
        // Focus is tested again because a key handler may have cleared it. Text goes to the
        // focused control alone, even when the key was consumed.
        if (s.focus && input.text[0])
            s.focus->focusedInputText(input.text);
        if (s.focus && input.keys[Input::Tab].pressed) {
            const int step = input.keys[Input::Shift].down ? -1 : 1;
            Control* parent = s.focus->getParent();
            const int count = parent ? int(parent->getChildCount()) : 0;
            int start = -1;
            for (int i = 0; i < count; ++i)
                if (parent->getChild(unsigned(i)) == s.focus)
                    start = i;
            if (start >= 0) {
                // Walks the siblings in a ring and stops on returning to the start, so the focus
                // stays put when no other sibling accepts it. Adding count keeps the remainder
                // from going negative: with 4 children, stepping back from 0 gives (0 - 1 + 4) % 4
                // = 3.
                for (int i = (start + step + count) % count; i != start; i = (i + step + count) % count) {
                    SmartReference<Control> child = parent->getChild(unsigned(i));
                    if (child->acceptsTabFocus()) {
                        setFocus(child, nullptr);
                        break;
                    }
                }
            }
        }
    }
    // Only focusedInputKey sets consumed. Typed text and Tab do not, so those presses can still
    // reach the global check below.
    if (consumed || (mFrame && !mFrame->isActive()))
        return;
    // Global keys carry no pointer: hotkeys act on the key, not on where the pointer is.
    Input global = input;
    global.mouse.x = global.mouse.y = -1;
    global.mouse.dx = global.mouse.dy = 0;
    // A focus that claims exclusive input takes the place of the editor's hook, so hotkeys stay
    // off while it holds the focus.
    if (s.focus && s.focus->exclusiveFocusInput())
        s.focus->checkGlobalInput(global);
    else if (s.editor.checkGlobalInput)
        s.editor.checkGlobalInput(global);
}

void GUI::draw(GUI* gui)
{
    if (!gui || !gui->mRoot || (gui->mFrame && !gui->mFrame->getEnabled()))
        return;
    // The first draw of any GUI initialises the drawing layer, using that frame's multiplier.
    if (!GUIDraw::isInitialized())
        GUIDraw::init(gui->mFrame ? gui->mFrame->getPointToPixelMultiplier() : 1.0f);
    GUIDraw::beginScene(true);
    if (!gui->mRoot->getHidden())
        gui->mRoot->draw();
    GUIDraw::endScene();
}

Control* GUI::pick(float x, float y) const { return mRoot ? mRoot->pick(x, y).get() : nullptr; }

void GUI::setFocus(const SmartReference<Control>& control, const SmartReference<Control>& previous)
{
    Shared& s = shared();
    if (s.focus && s.focus != control)
        s.focus->setFocused(false);
    // This is simply what the caller passes, not the control that just lost the focus. The calls
    // in this code pass null, which clears the earlier value.
    s.previousFocus = previous;
    s.focus = control;
    if (control)
        control->setFocused(true);
}

SmartReference<Control> GUI::getFocus() { return shared().focus; }
SmartReference<Control> GUI::getPreviousFocus() { return shared().previousFocus; }
SmartReference<Control> GUI::getMouseOver() { return shared().mouseOver; }

SmartReference<Control> GUI::getMouseDown(MouseButton button)
{
    return button >= Input::LMB && button <= Input::RMB ? shared().mouseDown[button] : nullptr;
}

void GUI::forceMouseDown(MouseButton button, const SmartReference<Control>& control)
{
    if (button > Input::RMB)
        return;
    // Makes the control the holder as if it had been pressed, but sends it no mouseDown. Later
    // motion arrives as drags, and the focus moves for any button, not just the left one.
    shared().mouseDown[button] = control;
    setFocus(control, nullptr);
}

void GUI::clearMouseDown()
{
    for (int i = 1; i < 4; ++i)
        shared().mouseDown[i] = nullptr;
}

void GUI::releaseMouseOver()
{
    Shared& s = shared();
    if (s.mouseOver)
        s.mouseOver->setMouseOver(false);
    s.mouseOver = nullptr;
}

void GUI::reset()
{
    Shared& s = shared();
    // The hovered control is dropped without a call, whereas the focused one is told through
    // setFocus. An open tooltip and the recorded frames are left as they are.
    s.mouseOver = nullptr;
    for (SmartReference<Control>& c : s.mouseDown)
        c = nullptr;
    s.contextMenu = nullptr;
    setFocus(nullptr, nullptr);
}

void GUI::skipContextMenu() { shared().skipNextContextMenu = true; }
bool GUI::isTooltipOpen() { return shared().tooltipWindow != nullptr; }
TooltipWindow* GUI::getTooltipWindow() { return shared().tooltipWindow.get(); }
const std::string& GUI::getTooltipText() { return shared().tooltipText; }

void GUI::forgetFrame(UIFrame* frame)
{
    Shared& s = shared();
    // Null has to be refused: frameOf also gives null for detached controls, so every one of those
    // would match and be dropped from the record.
    if (!frame)
        return;
    if (s.dragFrame == frame)
        s.dragFrame = nullptr;
    if (s.mouseOverFrame == frame) {
        s.mouseOverFrame = nullptr;
        s.mouseOver = nullptr;
        closeTooltip();
    }
    // Controls of the frame's tree must not outlive it in the shared record.
    for (SmartReference<Control>& c : s.mouseDown)
        if (c && frameOf(c.get()) == frame)
            c = nullptr;
    if (s.focus && frameOf(s.focus.get()) == frame)
        s.focus = nullptr;
    // Checked by tree as well, because several places clear or restore the hovered control and its
    // frame separately and the two need not agree.
    if (s.mouseOver && frameOf(s.mouseOver.get()) == frame)
        s.mouseOver = nullptr;
}

}  // namespace qorv
