#pragma once

// A GUIDrawBackend that draws nothing and records what it is asked: each draw with its
// texture, fill mode, channel, scissor and rectangles; the states of the scene. Tests
// read it, and runs without a device draw through it.

#include "gui/GUIDraw.h"

#include <vector>

namespace qorv {

class GUIDrawRecorder final : public GUIDrawBackend {
public:
    struct Draw {
        const GUITexture* texture = nullptr;
        int mode = 0;
        int channel = -1;
        int blend = 0;
        float zCoordinate = 0.0f;
        float mipLod = 0.0f;
        rux::Rect scissor;
        std::vector<GUIRect> rects;
    };

    explicit GUIDrawRecorder(rux::Rect view = {0, 0, 800, 600}) : view(view), scissor(view) {}

    bool init() override { return initialized = true; }
    void destroy() override { initialized = false; }
    void beginScene() override;
    void endScene() override;
    void setBlend(int mode) override { blend = mode; }
    rux::Rect getViewRect() const override { return view; }
    rux::Rect getScissor() const override { return scissor; }
    // Clamped to the view, as the device clamps to its target.
    void setScissor(const rux::Rect& rect) override;
    void begin(const GUITexture* texture, int mode, int channel, float zCoordinate, float mipLod) override;
    void drawRects(const GUIRect* rects, int count) override;

    rux::Rect view;
    rux::Rect scissor;
    bool initialized = false;
    int sceneDepth = 0;
    int blend = 0;
    Draw current;
    std::vector<Draw> draws;
};

}  // namespace qorv
