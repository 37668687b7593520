// Test support: draws GUI drawing into an offscreen target of its own, cleared to a
// colour, under a pixel-exact orthographic view, and hands back what the target holds.
// Header only; include it from device tests, never from a library.
#pragma once

#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv::test {

// Texel is the read-back's component type: uint8_t for 8-bit formats, float for float
// ones. The pixels come row 0 at the bottom, four components each. draw runs with the
// target bound and brackets its own GUI scene.
template <typename Texel>
std::vector<Texel> drawOffscreen(uint16_t width, uint16_t height, uint8_t format, const float clear[4],
                                 const std::function<void()>& draw)
{
    rux::TextureDesc d;
    d.width = width;
    d.height = height;
    d.format = format;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    EXPECT_TRUE(target.create(d));
    rux::Output output;
    EXPECT_TRUE(output.create(&target, nullptr));
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Rect{0, 0, width, height});
    rux::Render::setScissorRect(rux::Rect{0, 0, width, height});
    rux::Render::clear(rux::CLEAR_COLOR0, clear[0], clear[1], clear[2], clear[3]);
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::loadOrtho(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();
    draw();
    std::vector<Texel> pixels(size_t(width) * height * 4);
    EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, width, height}, 0));
    rux::Render::setOutput(nullptr);
    return pixels;
}

}  // namespace qorv::test
