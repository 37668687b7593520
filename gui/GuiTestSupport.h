// Test support: one headless GUI with a recording draw layer and a main frame, the
// set-up and tear-down every GUI logic test repeats, and the tick helpers they share.
// Header only; include it from tests, never from the library.
#pragma once

#include "app/Input.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/UIFrameHeadless.h"

#include <cstdint>
#include <memory>

namespace qorv::test {

class HeadlessGui {
public:
    HeadlessGui() = default;
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;
    ~HeadlessGui() { stop(); }

    // A recording draw layer and the headless platform; no frame yet.
    void startPlatform(bool recorder = true)
    {
        if (recorder)
            GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        UIFrame::setPlatform(&platform);
        mStarted = true;
    }

    // The platform and a main frame without frame bar at (x, y), ticked once so its
    // GUI exists. Returns the frame (null when the platform refused it).
    UIFrameHeadless* start(float width = 400, float height = 300, float x = 0, float y = 0, bool recorder = true)
    {
        startPlatform(recorder);
        UIFrameDesc desc;
        desc.x = x;
        desc.y = y;
        desc.width = width;
        desc.height = height;
        desc.frameBar = false;
        main = static_cast<UIFrameHeadless*>(UIFrame::create(desc));
        UIFrame::updateAll();
        return main;
    }

    // Undoes start: the GUI's shared state, every frame, the platform and the draw layer.
    void stop()
    {
        if (!mStarted)
            return;
        mStarted = false;
        GUI::reset();
        UIFrame::sMainFocused = false;
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
        main = nullptr;
    }

    GUIRoot* root() const { return main ? main->getRoot() : nullptr; }

    // One tick of every frame with the pointer of frame f (the main frame when null) at
    // (x, y) and the given buttons held.
    void tick(float x, float y, bool left = false, bool right = false, UIFrame* f = nullptr)
    {
        UIFrame* frame = f ? f : main;
        Input& in = frame->getInput();
        in.mouse.x = int32_t(x);
        in.mouse.y = int32_t(y);
        in.mouse.left.down = left;
        in.mouse.right.down = right;
        in.outsideView = false;
        in.finalize(0.0);
        UIFrame::updateAll();
        in.prepare();
    }

    // A left press and release at (x, y), one tick each.
    void click(float x, float y, UIFrame* f = nullptr)
    {
        tick(x, y, true, false, f);
        tick(x, y, false, false, f);
    }

    // Key k pressed for one tick and released in the next, on the main frame.
    void key(Input::Key k)
    {
        Input& in = main->getInput();
        for (bool down : {true, false}) {
            in.keys[k].down = down;
            in.finalize(0.0);
            UIFrame::updateAll();
            in.prepare();
        }
    }

    UIFrameHeadlessPlatform platform;
    UIFrameHeadless* main = nullptr;

private:
    bool mStarted = false;
};

}  // namespace qorv::test
