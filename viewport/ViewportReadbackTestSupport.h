// Test support for the viewport's device tests: draw into an offscreen RGBA8 target and
// read it back. Header only; include it from tests that run on the device.
#pragma once

#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qorv::test {

// Runs `draw` with a width x height RGBA8 render target cleared to `grey` (opaque; black
// unless given) as the output, and returns its pixels as the device's rows come (row 0 at the bottom, four
// bytes a pixel). The output is reset afterwards; a target that cannot be made fails the
// test and returns black pixels.
inline std::vector<uint8_t> readbackRender(uint16_t width, uint16_t height, const std::function<void()>& draw,
                                           float grey = 0.0f)
{
    rux::TextureDesc d;
    d.width = width;
    d.height = height;
    d.format = rux::PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    EXPECT_TRUE(target.create(d));
    rux::Output output;
    EXPECT_TRUE(output.create(&target, nullptr));
    rux::Render::setOutput(&output);
    // The whole target, whatever view and scissor rectangles an earlier test left behind.
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setScissorRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, grey, grey, grey, 1);
    draw();
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, width, height}, 0));
    rux::Render::setOutput(nullptr);
    return pixels;
}

// The four bytes of pixel (x, y) of a read-back `width` pixels wide.
inline const uint8_t* readbackPixel(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
}

}  // namespace qorv::test
