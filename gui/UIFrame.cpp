#include "gui/UIFrame.h"

#include "gui/GUI.h"

#include <algorithm>

namespace qorv {

int32_t UIFrame::ForceUpdate = 0;
bool UIFrame::VerticalSync = true;
bool UIFrame::VerticalSyncForceOff = false;
bool UIFrame::sMainFocused = false;
bool UIFrame::mUserIsResizingAny = false;
float UIFrame::sMaxPointToPixelMultiplier = 1.0f;

std::vector<UIFrame*> UIFrame::sFrames;
std::vector<UIFrame*> UIFrame::sCreateQueue;
std::vector<UIFrame*> UIFrame::sDestroyQueue;
UIFrame* UIFrame::sMainFrame = nullptr;
UIFrame* UIFrame::sModalFrame = nullptr;
bool UIFrame::sDelayDestroy = false;
UIFramePlatform* UIFrame::sPlatform = nullptr;

UIFrame::UIFrame() = default;

UIFrame::~UIFrame()
{
    // A frame deleted outside the destruction queue must not stay reachable.
    auto drop = [this](std::vector<UIFrame*>& list) { list.erase(std::remove(list.begin(), list.end(), this), list.end()); };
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

void UIFrame::checkHover(int32_t, int32_t) {}
void UIFrame::checkDrop(int32_t, int32_t) {}

void UIFrame::registerFrame(UIFrame* frame)
{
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

    if (sDelayDestroy) {
        sDelayDestroy = false;
    } else {
        std::vector<UIFrame*> doomed;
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
            break;
        }
    }

    const std::vector<UIFrame*> frames = sFrames;
    if (sModalFrame) {
        // The modal frame keeps the focus unless a frame working over it (a menu, a
        // tooltip) takes it.
        sModalFrame->update();
        bool other = false;
        for (UIFrame* frame : frames) {
            if (frame != sModalFrame && frame->mIgnoreModal && sModalFrame) {
                frame->update();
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
    for (auto it = sFrames.rbegin(); it != sFrames.rend(); ++it)
        if (std::find(sDestroyQueue.begin(), sDestroyQueue.end(), *it) == sDestroyQueue.end())
            return *it;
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
    sCreateQueue.erase(std::remove(sCreateQueue.begin(), sCreateQueue.end(), frame), sCreateQueue.end());
    if (std::find(sDestroyQueue.begin(), sDestroyQueue.end(), frame) == sDestroyQueue.end())
        sDestroyQueue.push_back(frame);
}

void UIFrame::close(UIFrame* frame) { destroy(frame); }

void UIFrame::destroyAll()
{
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
    pixelsPerPoint = 1.0f;
    if (sPlatform)
        sPlatform->getVirtualScreenDimensions(x, y, width, height, pixelsPerPoint, px, py);
}

}  // namespace qorv
