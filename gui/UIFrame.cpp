/*
 * Keeps the list of top-level frames and moves windows between them. A created frame goes into
 * sFrames if it is the first and into sCreateQueue otherwise; destroy puts it into sDestroyQueue,
 * and updateAll joins the new ones, deletes the doomed ones, raises a newly focused one and
 * updates the rest. Window operations look a window up by id in the frames' GUI roots and open a
 * new frame when none shows it. While sModalFrame is set, only that frame and those that ignore it
 * are updated. Questions about the desktop are passed to sPlatform.
 */
#include "gui/UIFrame.h"

#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"

#include <algorithm>

namespace qorv {

int32_t UIFrame::ForceUpdate = 0;
bool UIFrame::VerticalSync = true;
bool UIFrame::VerticalSyncForceOff = false;
bool UIFrame::sMainFocused = false;
bool UIFrame::mUserIsResizingAny = false;
float UIFrame::sMaxPointToPixelMultiplier = 1.0f;

// The order is the stacking order, last on top, with the main frame first; offerTo and getFocused
// walk it backwards for that reason. A listed frame that is queued for destruction stays in
// sFrames until it is deleted.
std::vector<UIFrame*> UIFrame::sFrames;
std::vector<UIFrame*> UIFrame::sCreateQueue;
std::vector<UIFrame*> UIFrame::sDestroyQueue;
UIFrame* UIFrame::sMainFrame = nullptr;
UIFrame* UIFrame::sModalFrame = nullptr;
bool UIFrame::sDelayDestroy = false;
// The member initialiser of mSerial increments it first, so numbers start at 1 and 0 matches no
// frame.
uint64_t UIFrame::sLastSerial = 0;
UIFramePlatform* UIFrame::sPlatform = nullptr;

UIFrame::UIFrame() = default;

UIFrame::~UIFrame()
{
    // A frame deleted outside the destruction queue must not stay reachable.
    auto drop = [this](std::vector<UIFrame*>& list) { list.erase(std::remove(list.begin(), list.end(), this), list.end()); };
    // mGUI is released only after this body, so by the time the window tree goes, isAlive already
    // answers false for the frame.
    drop(sFrames);
    drop(sCreateQueue);
    drop(sDestroyQueue);
    if (sMainFrame == this)
        sMainFrame = nullptr;
    if (sModalFrame == this)
        sModalFrame = nullptr;
}

void UIFrame::init(const UIFrameDesc& desc)
{
    mDesc = desc;
    mGUI = std::make_unique<GUI>(this);
}

GUIRoot* UIFrame::getRoot() const { return mGUI ? mGUI->getRoot() : nullptr; }

void UIFrame::performResize() {}

void UIFrame::setEnabled(bool enabled)
{
    GUIRoot* root = getRoot();
    if (root)
        root->setEnabled(enabled);
    // updateAll skips a disabled frame, so the overlay has to be drawn and presented here, outside
    // the regular update. showModalWindow disables the roots directly instead, and leaves mEnabled
    // alone.
    if (root && !enabled && !mHidden) {
        bindBuffers();
        root->drawDisabledOverlay();
        swapBuffers();
    }
    mEnabled = enabled;
}

void UIFrame::close()
{
    closeCallback(nullptr);
    GUIRoot* root = getRoot();
    if (root)
        root->onHide();
    // Hidden content is kept for showInFrame to find again; otherwise onDestroy runs at once,
    // while the frame itself is only queued and remains until updateAll.
    if (root && root->isDockable() && root->canSerialize()) {
        setHidden(true);
        return;
    }
    if (root)
        root->onDestroy();
    destroy(this);
}

void UIFrame::setDimensions(float& width, float& height)
{
    GUIRoot* root = getRoot();
    if (!root || root->isDockable())
        return;
    if (const Control* title = root->getTitleBar()) {
        float w = 0.0f, h = 0.0f;
        bool sx = false, sy = false;
        title->getDesiredSize(w, h, sx, sy);
        width = std::max(width, w);
    }
    // Negative borders count as zero. With a 3-point border and a title strip, content of 200 x
    // 100 needs a frame of 206 x 121; without the strip it needs 206 x 106.
    const int32_t bw = std::max(mDesc.borderWidth, 0), bh = std::max(mDesc.borderHeight, 0);
    const int32_t fw = int32_t(width) + 2 * bw;
    // Without a title strip the border runs along the top too.
    const int32_t fh = int32_t(height) + bh + (mDesc.frameBar ? 18 : bh);
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool maximised = false;
    getPlacement(x, y, w, h, maximised);
    if (fw == w && fh == h)
        return;
    setPlacement(x, y, fw, fh, false);
    root->resize(GUIRect(0.0f, 0.0f, float(fw), float(fh)), true, 0);
}

void UIFrame::serialize(Workspace::FrameDesc& desc) const
{
    // Position comes from the window frame and size from the view, so the w and h of the placement
    // are dropped.
    int32_t w = 0, h = 0;
    bool maximised = false;
    getPlacement(desc.x, desc.y, w, h, maximised);
    desc.width = getViewWidth();
    desc.height = getViewHeight();
    desc.visible = !mHidden;
    desc.columns.clear();
    if (const GUIRoot* root = getRoot())
        root->serialize(desc.columns);
}

void UIFrame::attachHUD(UIFrameHUD* hud)
{
    if (hud == mHUD)
        return;
    // The frame only borrows the HUD and never deletes it: the owner has to detach it, with null,
    // before it goes.
    mHUD = hud;
    onHUDChanged();
}

void UIFrame::drawHUD()
{
    if (mHUD)
        mHUD->draw();
}

// ---- Windows across frames ----

UIFrame* UIFrame::dockInNewFrame(const UIFrameDesc& desc, const SmartReference<WindowStack>& stack, float cw, float ch)
{
    UIFrame* frame = create(desc);
    if (!frame)
        return nullptr;
    const GUIRect content(0.0f, 0.0f, cw, ch);
    stack->setBounds(content);
    stack->hideUndockButton();
    const float m = frame->getPointToPixelMultiplier();
    SmartReference<WindowColumn> column(new WindowColumn(m));
    SmartReference<WindowRow> row(new WindowRow(m));
    // The qualified name calls Control's own setBounds on the column, not a version of
    // WindowColumn's.
    column->Control::setBounds(content);
    row->setBounds(content);
    row->addStack(stack);
    column->addRow(row);
    GUIRoot* root = frame->getRoot();
    root->addToDock(column.get(), 0.0f, 0.0f, cw, ch);
    if (!root->isDockable() && desc.frameBar)
        root->setTitleText(stack->getSelectedText().c_str());
    // A new frame comes up on top, so getFocused must stop answering with the main frame and look
    // at the list.
    if (!sFrames.empty())
        sMainFocused = false;
    return frame;
}

UIFrame* UIFrame::create(const SmartReference<WindowStack>& stack, bool useDefaultSize, bool atMouse, bool extendRight,
                         bool titleStrip, bool border, bool overlay)
{
    if (!stack)
        return nullptr;
    const GUIRect current = stack->getBounds();
    float cw, ch;
    if (useDefaultSize) {
        cw = stack->getDefaultWidth();
        if (cw == 0.0f)
            cw = std::max(current.getWidth(), stack->getMinWidth());
        ch = stack->getDefaultHeight();
        if (ch == 1.0f)
            ch = std::max(current.getHeight(), stack->getMinHeight());
    } else {
        cw = stack->getMinWidth();
        ch = stack->getMinHeight();
    }
    // The border adds 6 points to the width and 3 below; above comes either the 18-point strip or
    // 3 more. Content of 300 x 200 becomes 306 x 221 with both, 306 x 206 with the border alone,
    // and stays 300 x 200 with neither.
    const int32_t b = border ? 1 : 0;
    const int32_t fw = int32_t(cw) + 6 * b;
    const int32_t fh = int32_t(ch) + 3 * b + (titleStrip ? 18 : 3 * b);
    int32_t x = 0, y = 0;
    if (atMouse)
        getMousePos(x, y);
    else
        centerFrameInMain(x, y, fw, fh);
    if (!extendRight)
        x -= int32_t(cw * (sMainFrame ? sMainFrame->getPointToPixelMultiplier() : 1.0f));
    UIFrameDesc desc;
    desc.x = x;
    desc.y = sMainFrame ? sMainFrame->calculatePositionY(y, fh) : y;
    desc.width = fw;
    desc.height = fh;
    desc.frameBar = titleStrip;
    desc.borderWidth = desc.borderHeight = 3 * b;
    desc.activate = true;
    desc.transparent = overlay;
    return dockInNewFrame(desc, stack, cw, ch);
}

UIFrame* UIFrame::create(const SmartReference<WindowStack>& stack, bool atMouse)
{
    if (!stack)
        return nullptr;
    const float cw = stack->getBounds().getWidth(), ch = stack->getBounds().getHeight();
    // The 21 points are the 18-point title strip and the 3-point bottom border.
    const int32_t fw = int32_t(cw) + 6, fh = int32_t(ch) + 21;
    int32_t x = 0, y = 0;
    if (atMouse)
        getMousePos(x, y);
    else
        centerFrameInMain(x, y, fw, fh);
    UIFrameDesc desc;
    desc.x = x;
    desc.y = sMainFrame ? sMainFrame->calculatePositionY(y, fh) : y;
    desc.width = fw;
    desc.height = fh;
    desc.frameBar = true;
    desc.borderWidth = desc.borderHeight = 3;
    desc.activate = true;
    desc.transparent = false;
    return dockInNewFrame(desc, stack, cw, ch);
}

UIFrame* UIFrame::getFrame(const std::string& windowId)
{
    // Queued frames are searched too, because a frame made earlier in this tick isn't in sFrames
    // yet; showModalWindow depends on finding it.
    for (const auto* list : {&sFrames, &sCreateQueue})
        for (UIFrame* frame : *list)
            if (GUIRoot* root = frame->getRoot(); root && root->hasWindow(windowId, false))
                return frame;
    return nullptr;
}

bool UIFrame::isWindowVisible(const std::string& windowId)
{
    for (const auto* list : {&sFrames, &sCreateQueue})
        for (UIFrame* frame : *list)
            if (GUIRoot* root = frame->getRoot(); !frame->mHidden && root && root->hasWindow(windowId, true))
                return true;
    return false;
}

void UIFrame::destroy(const std::string& windowId) { destroy(getFrame(windowId)); }

UIFrame* UIFrame::showInFrame(const SmartReference<Window>& window, bool overlay)
{
    if (!window)
        return nullptr;
    const std::string id = window->getId();
    GUI::releaseMouseOver();
    // A frame queued for destruction in this tick that holds the window survives.
    UIFrame* rescued = nullptr;
    for (UIFrame* frame : sDestroyQueue)
        if (GUIRoot* root = frame->getRoot(); root && root->hasWindow(id, false))
            rescued = frame;
    if (rescued)
        sDestroyQueue.erase(std::find(sDestroyQueue.begin(), sDestroyQueue.end(), rescued));
    UIFrame* shownIn = nullptr;
    // A copy is walked because raising a frame or the window's own callbacks may change sFrames
    // meanwhile.
    for (UIFrame* frame : std::vector<UIFrame*>(sFrames)) {
        GUIRoot* root = frame->getRoot();
        if (!root || !root->showWindow(id))
            continue;
        GUI::reset();
        frame->setHidden(false);
        frame->setActive();
        GUI::setFocus(window, nullptr);
        if (!root->isDockable() && root->getTitleBar())
            root->setTitleText(window->getText());
        shownIn = frame;
        break;
    }
    if (!shownIn) {
        SmartReference<WindowStack> stack(new WindowStack());
        stack->addWindow(window);
        stack->setBounds(GUIRect(0.0f, 0.0f, stack->getDefaultWidth(), stack->getDefaultHeight()));
        GUI::setFocus(window, nullptr);
        shownIn = overlay ? create(stack, true, false, true, false, false, true) : create(stack, true, false, true, true, true, false);
        // A window shown in place got onShow from its stack already; once is enough.
        window->onShow();
    }
    return shownIn;
}

void UIFrame::showWindow(const SmartReference<Window>& window) { showInFrame(window, false); }

void UIFrame::showOverlayWindow(const SmartReference<Window>& window) { showInFrame(window, true); }

void UIFrame::showModalWindow(const SmartReference<Window>& window)
{
    if (!window)
        return;
    showInFrame(window, false);
    // A window that had no frame is now in a queued one, so its frame is looked up by id rather
    // than taken from sFrames. The loop below disables roots only, and destroy or hideWindow
    // enables them again.
    sModalFrame = getFrame(window->getId());
    for (UIFrame* frame : sFrames)
        if (frame != sModalFrame)
            if (GUIRoot* root = frame->getRoot())
                root->setEnabled(false);
}

void UIFrame::hideWindow(const std::string& windowId)
{
    // The modal state has to end along with the window, or the other roots would stay disabled
    // with no dialog left to close.
    if (getFrame(windowId) == sModalFrame) {
        sModalFrame = nullptr;
        for (UIFrame* frame : sFrames)
            if (GUIRoot* root = frame->getRoot())
                root->setEnabled(true);
    }
    for (UIFrame* frame : std::vector<UIFrame*>(sFrames)) {
        GUIRoot* root = frame->getRoot();
        if (!root || !root->hideWindow(windowId))
            continue;
        // The frame is hidden, not destroyed, so that showInFrame can bring it back with its
        // windows.
        if (root->getColumnCount(true) == 0)
            frame->setHidden(true);
        return;
    }
}

void UIFrame::toggleWindow(const SmartReference<Window>& window)
{
    if (!window)
        return;
    for (UIFrame* frame : sFrames)
        if (GUIRoot* root = frame->getRoot(); !frame->mHidden && root && root->hasWindow(window->getId(), true)) {
            hideWindow(window->getId());
            return;
        }
    showWindow(window);
}

void UIFrame::resetUI()
{
    // The frames are queued by hand here, because destroy would erase from sCreateQueue while this
    // loop walks it. The roots are emptied at once, although the frames live until updateAll.
    for (UIFrame* frame : sCreateQueue) {
        if (GUIRoot* root = frame->getRoot())
            root->clear();
        if (frame != sMainFrame && std::find(sDestroyQueue.begin(), sDestroyQueue.end(), frame) == sDestroyQueue.end())
            sDestroyQueue.push_back(frame);
    }
    sCreateQueue.clear();
    for (UIFrame* frame : std::vector<UIFrame*>(sFrames)) {
        if (GUIRoot* root = frame->getRoot())
            root->clear();
        if (frame != sMainFrame)
            destroy(frame);
    }
}

void UIFrame::checkHover(int32_t x, int32_t y) { offerTo(x, y, false); }
void UIFrame::checkDrop(int32_t x, int32_t y) { offerTo(x, y, true); }

void UIFrame::offerTo(int32_t x, int32_t y, bool drop)
{
    GUIRoot* mine = getRoot();
    if (!mine || !mine->isDockable() || !mine->isResizeable())
        return;
    for (UIFrame* frame : sFrames) {
        // Marks and transparency left from the last pointer position are wiped first, so that a
        // hover shows only the target now under the pointer.
        if (GUIRoot* root = frame->getRoot())
            root->clearHover();
        if (!drop)
            frame->setTransparency(0);
    }
    if (this == sMainFrame)
        return;
    const bool toolbar = mine->isToolbar();
    const float p = mPointToPixel;
    const std::vector<UIFrame*> frames = sFrames;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        UIFrame* target = *it;
        GUIRoot* root = target->getRoot();
        // A frame can't be its own target, and a toolbar is offered to the main frame alone.
        if (target == this || target->mRepositioning || target->mHidden || !root || root->isToolbar() ||
            !root->isDockable() || (toolbar && target != sMainFrame))
            continue;
        const int32_t tx = target->getViewPosX(), ty = target->getViewPosY();
        int32_t px = 0, py = 0, tw = 0, th = 0;
        bool maximised = false;
        target->getPlacement(px, py, tw, th, maximised);
        // Pointer and view position are divided by the moving frame's factor, while the target's
        // size is in points already. With a factor of 2, pointer x 500 and view x 300 give a local
        // x of 100.
        const int32_t lx = int32_t(float(x - tx) / p), ly = int32_t(float(y - ty) / p);
        const int32_t rx = int32_t(float(tx) / p), ry = int32_t(float(ty) / p);
        const GUIRect rect(float(rx), float(ry), float(rx + tw), float(ry + th));
        const bool inside = rect.contains(float(int32_t(float(x) / p)), float(int32_t(float(y) / p)));
        if (lx < 0 || ly < 0) {
            if (drop)
                setTransparency(0);
            continue;
        }
        // The topmost frame containing the pointer decides alone: if it refuses, frames beneath it
        // are not asked.
        if (inside) {
            if (!drop) {
                if (root->checkHover(lx, ly, *mine)) {
                    setTransparency(50);
                    return;
                }
            } else if (root->checkDrop(lx, ly, *mine)) {
                destroy(this);
                return;
            } else {
                setTransparency(0);
            }
            return;
        }
    }
}

bool UIFrame::isAlive(const UIFrame* frame, uint64_t serial)
{
    if (!frame)
        return false;
    auto listed = [frame](const std::vector<UIFrame*>& list) { return std::find(list.begin(), list.end(), frame) != list.end(); };
    // The lists are searched first and the serial is read only for a listed frame, so a stale
    // pointer is compared but never dereferenced.
    return (listed(sFrames) || listed(sCreateQueue)) && frame->mSerial == serial;
}

void UIFrame::registerFrame(UIFrame* frame)
{
    // The main frame is listed at once; later frames wait, so creating one inside a loop over
    // sFrames doesn't invalidate that loop.
    if (sFrames.empty() && sCreateQueue.empty()) {
        sFrames.push_back(frame);
        sMainFrame = frame;
    } else {
        sCreateQueue.push_back(frame);
    }
}

void UIFrame::updateAll()
{
    for (UIFrame* frame : sCreateQueue)
        sFrames.push_back(frame);
    sCreateQueue.clear();

    // The delay lasts one call: the flag is cleared and the queue kept for the next.
    if (sDelayDestroy) {
        sDelayDestroy = false;
    } else {
        std::vector<UIFrame*> doomed;
        // The swap leaves sDestroyQueue empty, so a frame queued by the teardown below waits for a
        // later tick instead of growing the vector being walked.
        doomed.swap(sDestroyQueue);
        for (UIFrame* frame : doomed) {
            frame->setHidden(true);
            frame->prepareDestroy();
            delete frame;  // the destructor takes it out of the lists
        }
    }

    // One raise per tick: the lowest frame that just gained focus goes to the top.
    for (UIFrame* frame : sFrames) {
        if (frame->mNewlyFocused) {
            sortZOrder(frame);
            // sortZOrder reorders sFrames, so the loop can't go on after it.
            break;
        }
    }

    // Updates may create, destroy or raise frames; the copy keeps this walk steady, and destroy
    // only queues, so its pointers hold.
    const std::vector<UIFrame*> frames = sFrames;
    if (sModalFrame) {
        // The modal frame keeps the focus unless a frame working over it (a menu) takes
        // it. A frame that lets the pointer through (a tooltip) only shows something and
        // never takes the keyboard: the dialog would let go of the press and the keys in
        // progress, and keys typed meanwhile would go to the tooltip. It is not raised
        // under the dialog either.
        sModalFrame->update();
        bool other = false;
        for (UIFrame* frame : frames) {
            // sModalFrame is tested again since an update may have closed the dialog and set it to
            // null.
            if (frame != sModalFrame && frame->mIgnoreModal && sModalFrame) {
                frame->update();
                if (!frame->mDesc.passesPointer)
                    frame->setActive();
                other = true;
            }
        }
        if (!other && sModalFrame)
            sModalFrame->setActive();
        return;
    }
    for (UIFrame* frame : frames)
        if (frame->mEnabled)
            frame->update();
}

void UIFrame::sortZOrder(UIFrame* frame)
{
    if (!frame || frame == sMainFrame)
        return;
    auto it = std::find(sFrames.begin(), sFrames.end(), frame);
    if (it == sFrames.end())
        return;
    sFrames.erase(it);
    sFrames.push_back(frame);
    frame->mNewlyFocused = false;
    sMainFocused = false;
}

UIFrame* UIFrame::getActive()
{
    for (UIFrame* frame : sFrames)
        if (frame->isActive())
            return frame;
    return nullptr;
}

UIFrame* UIFrame::getFocused()
{
    if (sMainFocused && sMainFrame)
        return sMainFrame;
    // A tooltip's frame never has the focus, whatever lies under the pointer.
    for (auto it = sFrames.rbegin(); it != sFrames.rend(); ++it) {
        const GUIRoot* root = (*it)->getRoot();
        if (root && root->hasWindow("tooltip", true))
            continue;
        // A frame on its way out is still in sFrames and would otherwise be answered.
        if (std::find(sDestroyQueue.begin(), sDestroyQueue.end(), *it) == sDestroyQueue.end())
            return *it;
    }
    return nullptr;
}

void UIFrame::destroy(UIFrame* frame)
{
    if (!frame)
        return;
    if (frame == sModalFrame) {
        sModalFrame = nullptr;
        for (UIFrame* f : sFrames)
            if (GUIRoot* root = f->getRoot())
                root->setEnabled(true);
        // The frames below were disabled while the modal frame was open: they get one
        // tick before it goes.
        sDelayDestroy = true;
    }
    // Taken out of the creation queue, a frame that never joined can't be added to sFrames by the
    // updateAll that deletes it.
    sCreateQueue.erase(std::remove(sCreateQueue.begin(), sCreateQueue.end(), frame), sCreateQueue.end());
    if (std::find(sDestroyQueue.begin(), sDestroyQueue.end(), frame) == sDestroyQueue.end())
        sDestroyQueue.push_back(frame);
}

void UIFrame::close(UIFrame* frame)
{
    if (frame)
        frame->close();
}

void UIFrame::destroyAll()
{
    // The copy is needed because each destructor erases its frame from the lists. Queued frames go
    // first, then the listed ones from top to bottom, the main frame last.
    std::vector<UIFrame*> all = sCreateQueue;
    all.insert(all.end(), sFrames.rbegin(), sFrames.rend());
    for (UIFrame* frame : all) {
        frame->setHidden(true);
        frame->prepareDestroy();
        delete frame;
    }
    sFrames.clear();
    sCreateQueue.clear();
    sDestroyQueue.clear();
    sMainFrame = nullptr;
    sModalFrame = nullptr;
}

// ---- Platform statics ----

void UIFrame::boot()
{
    if (sPlatform)
        sPlatform->boot();
}

// Null without a platform; dockInNewFrame passes that on to its callers.
UIFrame* UIFrame::create(const UIFrameDesc& desc) { return sPlatform ? sPlatform->create(desc) : nullptr; }

void UIFrame::getMousePos(int32_t& x, int32_t& y)
{
    x = y = 0;
    if (sPlatform)
        sPlatform->getMousePos(x, y);
}

int32_t UIFrame::numMonitors() { return sPlatform ? sPlatform->numMonitors() : 0; }

void UIFrame::monitorRect(int32_t index, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (sPlatform)
        sPlatform->monitorRect(index, out);
}

float UIFrame::monitorPPM(int32_t index) { return sPlatform ? sPlatform->monitorPPM(index) : 0.0f; }

void UIFrame::centerFrameInMain(int32_t& x, int32_t& y, int32_t width, int32_t height)
{
    int32_t mx = 0, my = 0, mw = 0, mh = 0;
    bool maximised = false;
    if (UIFrame* main = getMainFrame())
        main->getPlacement(mx, my, mw, mh, maximised);
    // For a main frame at x 100, 800 wide, and a new one 206 wide, x is 594 * 0.5 + 100 = 397.
    // Without a main frame the zeros centre it on the origin.
    x = int32_t((mw - width) * 0.5 + mx);
    y = int32_t((mh - height) * 0.5 + my);
}

void UIFrame::getDefaultScreenCoords(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    x = y = width = height = 0;
    if (sPlatform)
        sPlatform->getDefaultScreenCoords(x, y, width, height);
}

bool UIFrame::insideVirtualScreen(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return sPlatform && sPlatform->insideVirtualScreen(x, y, width, height);
}

void UIFrame::getVirtualScreenDimensions(int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                                         float& pixelsPerPoint, int32_t px, int32_t py)
{
    x = y = width = height = 0;
    // The factor defaults to 1, not 0, so that scaling by it leaves lengths as they are.
    pixelsPerPoint = 1.0f;
    if (sPlatform)
        sPlatform->getVirtualScreenDimensions(x, y, width, height, pixelsPerPoint, px, py);
}

}  // namespace qorv
