// The light controller's normal-map read on the device: the texel of the material's
// normal map at the clicked point's texture coordinate, read back as stored.

#include "scene/VPToolLightController.h"

#include "material/Material.h"
#include "material/subroutines/SRSurface.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class LightControllerNormalMapGpu : public rux::test::GpuTest {};

TEST_F(LightControllerNormalMapGpu, TheTexelUnderThePointIsReadBack)
{
    SmartReference<Material> material = testing::materialWith("SRSurface", "SRSurfaceNormalMap");
    ASSERT_TRUE(material);
    float rgb[3] = {};
    const float middle[2] = {0.5f, 0.5f};
    EXPECT_FALSE(VPToolLightController::readNormalMapTexel(*material, middle, rgb)) << "no map yet";

    // Left half leaning to +x, right half to +y (a 2 x 1 map, nearest texel).
    auto* data = dynamic_cast<SRSurfaceNormalMapData*>(material->getSubroutine(1)->getLayerData(0));
    ASSERT_NE(data, nullptr);
    data->map = TextureResourceSet::create(testing::texelTexture(2, 1, 0, [](uint32_t x, uint32_t) {
        return x == 0 ? testing::TexelRGB{255, 128, 128} : testing::TexelRGB{128, 255, 128};
    }));
    const struct {
        float u;
        float rgb[3];
    } cases[] = {{0.25f, {1.0f, 128 / 255.0f, 128 / 255.0f}}, {0.75f, {128 / 255.0f, 1.0f, 128 / 255.0f}}};
    for (const auto& c : cases) {
        const float uv[2] = {c.u, 0.5f};
        ASSERT_TRUE(VPToolLightController::readNormalMapTexel(*material, uv, rgb)) << c.u;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], c.rgb[k], 1e-3f) << c.u << " component " << k;
    }
}

}  // namespace
}  // namespace qorv
