#pragma once

// What the tests judging materials by their pixels share: a device fixture that lets the
// statics holding device textures go before the device does.

#include "image/texture/TextureTestSupport_test.h"
#include "material/MaterialLayerCompositor.h"
#include "material/subroutines/PixelHarness.h"

namespace qorv::testing {

class PixelHarnessTest : public TextureProjectTest {
protected:
    void TearDown() override
    {
        MaterialLayerCompositor::releaseRenderToTextureShader();
        PixelHarness::releaseDeviceObjects();
        TextureProjectTest::TearDown();
    }
};

}  // namespace qorv::testing
