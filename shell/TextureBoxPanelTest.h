#pragma once

// Shared set-up of the tests that place a scene object's panel with the texture boxes the
// program installs: the boxes hold device textures, so these are device tests, and they run
// the window system headless with the box's artwork sized as the shipped images are.

#include "image/ImageTestSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/Scene.h"

#include <vector>

namespace qorv::testing {

class TextureBoxPanelTest : public rux::test::GpuTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The placer hooks a test installed are cleared here, before the scene goes.
    virtual void clearPlacers() {}

    // A 2 x 2 BGRA texture filled with one byte value, made with the given description.
    static SmartReference<TextureResource> memoryTexture(rux::TextureDesc desc, uint8_t seed);

    SmartReference<Scene> scene;
};

}  // namespace qorv::testing
