/*
 * Holds scene depth, blend and scissor as plain state, which begin and drawRects combine into
 * stored Draw entries that can be read back later.
 */
#include "gui/GUIDrawRecorder.h"

#include <algorithm>

namespace qorv {

void GUIDrawRecorder::beginScene()
{
    ++sceneDepth;
    blend = GUIDraw::BlendPremultiplied;
}

void GUIDrawRecorder::endScene() { sceneDepth = std::max(0, sceneDepth - 1); }

void GUIDrawRecorder::setScissor(const rux::Rect& rect)
{
    const uint32_t vx1 = view.x + view.width, vy1 = view.y + view.height;
    const uint32_t x0 = std::clamp(rect.x, view.x, vx1), y0 = std::clamp(rect.y, view.y, vy1);
    // The sums are 64-bit so that x + width can't wrap. Clamping the far edge no lower than the
    // near one gives a rectangle outside the view width 0 instead of an underflow.
    const uint64_t rx1 = uint64_t(rect.x) + rect.width, ry1 = uint64_t(rect.y) + rect.height;
    const uint32_t x1 = uint32_t(std::clamp<uint64_t>(rx1, x0, vx1));
    const uint32_t y1 = uint32_t(std::clamp<uint64_t>(ry1, y0, vy1));
    scissor = {x0, y0, x1 - x0, y1 - y0};
}

void GUIDrawRecorder::begin(const GUITexture* texture, int mode, int channel, float zCoordinate, float mipLod)
{
    current = Draw();
    current.texture = texture;
    current.mode = mode;
    current.channel = channel;
    current.zCoordinate = zCoordinate;
    current.mipLod = mipLod;
}

void GUIDrawRecorder::drawRects(const GUIRect* rects, int count)
{
    // Blend and scissor are taken at draw time, so a change after begin still counts.
    Draw draw = current;
    draw.blend = blend;
    draw.scissor = scissor;
    draw.rects.assign(rects, rects + count);
    draws.push_back(std::move(draw));
}

}  // namespace qorv
