#pragma once

// The cage guide's picture for the device tests: drawn from above into a 64^2 target
// looking down on [-0.5, 1.5]^2 of the z = 0 plane (32 pixels a unit, x = 0 at pixel 16).

#include "bake/VPGuideBaker.h"
#include "render/PassTestSupport.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qorv::test {

constexpr uint16_t kBakerGuideTargetSize = 64;

// RGBA pixels, rows from the bottom.
inline std::vector<uint8_t> bakerDrawGuideFromAbove(VPGuideBaker& guide, Scene* scene) {
    rux::Texture target;
    EXPECT_TRUE(passtest::makeTexture(target, kBakerGuideTargetSize, kBakerGuideTargetSize, rux::PIXEL_FORMAT_RGBA8,
                                      nullptr));
    rux::Output output;
    EXPECT_TRUE(output.create(&target, nullptr));
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setScissorRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 1);
    for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
        rux::Mat::setMode(mode);
        rux::Mat::push();
        rux::Mat::loadIdentity();
    }
    rux::Mat::loadOrtho(-0.5f, 1.5f, -0.5f, 1.5f, -10.0f, 10.0f, 0.0f);
    VPDrawParams params;
    params.scene = scene;
    guide.drawInterface(params);
    for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
        rux::Mat::setMode(mode);
        rux::Mat::pop();
    }
    rux::Mat::setMode(rux::Mat::MODEL);
    std::vector<uint8_t> pixels = passtest::readBack<uint8_t>(output, kBakerGuideTargetSize, kBakerGuideTargetSize, 4);
    rux::Render::setOutput(nullptr);
    rux::Render::setVertexLayout(nullptr);
    return pixels;
}

}  // namespace qorv::test
