// The light-kind bits and defines the lighting permutations share, straight from feature
// words and lights.
#include "render/hybrid/LightingKey.h"

#include "render/Light.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The caller's own bits start at 1 << 11, just past the last light bit at 1 << 10, so none of them
// can be mistaken for a light bit in the expected words.
const LightingKeyBits kLightingKeyTestBits{1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15, 1u << 16, 1u << 17};

// Keeps the names alone, in the order they were added, so the comparison checks order as well as
// content.
std::vector<std::string> lightingKeyDefines(uint32_t features)
{
    ShaderResourceDesc desc;
    addLightingLightDefines(desc, features);
    std::vector<std::string> names(desc.defines.size());
    std::transform(desc.defines.begin(), desc.defines.end(), names.begin(),
                   [](const auto& define) { return std::string(define.name); });
    return names;
}

// Feeds hand-made words to addLightingLightDefines, including combinations that
// lightingKeyLightBits gives for no light, such as a gel bit without its kind.
TEST(LightingKey, ShapeDefinesNeedTheirKindAndAreaLightsAndGelsNeedTheirKind)
{
    using K = LightingKey;
    struct Case {
        const char* name;
        uint32_t features;
        std::vector<std::string> defines;
    };
    // 0x7FF sets all eleven low bits, UniformBinding and SkyLight among them; those two give no
    // define here because addLightingBindingDefines handles them.
    const Case cases[] = {
        {"nothing", 0, {}},
        {"point gel", K::PointLights | K::PointLightsWithGels, {"SceneHasPointLights", "SceneHasPointLights_WithGels"}},
        {"gel without its kind", K::DistantLightsWithGels, {}},
        {"rectangle without area", K::DistantLights | K::DistantLightsRectangular, {"SceneHasDistantLights"}},
        {"rectangle with area",
         K::DistantLights | K::DistantLightsRectangular | K::AreaLights,
         {"SceneHasAreaLights", "SceneHasDistantLights", "SceneHasDistantLights_Rectangular"}},
        {"shape without its kind", K::PointLightsSpherical | K::AreaLights, {"SceneHasAreaLights"}},
        {"everything",
         0x7FFu,
         {"SceneHasAreaLights", "SceneHasPointLights", "SceneHasPointLights_Spherical",
          "SceneHasPointLights_Rectangular", "SceneHasPointLights_WithGels", "SceneHasDistantLights",
          "SceneHasDistantLights_Disk", "SceneHasDistantLights_Rectangular", "SceneHasDistantLights_WithGels"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lightingKeyDefines(c.features), c.defines) << c.name;
}

// Runs Light objects through lightingKeyFeatures with the other inputs kept neutral, so the whole
// word can be compared and a stray bit fails the case.
TEST(LightingKey, LightsGiveTheirKindShapeAndAreaBits)
{
    using K = LightingKey;
    Light spot;
    spot.type = Light::Spot;
    spot.shape = Light::Rectangle;
    spot.rectLength[0] = spot.rectLength[1] = 1.0f;
    Light sun;  // a disk without a diameter: no area
    sun.type = Light::Directional;
    sun.shape = Light::Sphere;
    // Its diameter gives it area, and that bit is set before the type is checked; the function
    // then returns without looking at the shape, so AreaLights alone is expected.
    Light other;  // a kind neither group knows, with a shape of its own
    other.type = 7;
    other.shape = Light::Sphere;
    other.sphereDiameter = 2.0f;
    // Shape 9 matches neither the round nor the rectangular test, which leaves only the bit of the
    // kind.
    Light bare;  // no emitter shape at all
    bare.type = Light::Omni;
    bare.shape = 9;
    struct Case {
        const char* name;
        std::vector<const Light*> lights;
        uint32_t features;
    };
    const Case cases[] = {
        {"rectangular spot", {&spot}, K::PointLights | K::PointLightsRectangular | K::AreaLights},
        {"disk sun", {&sun}, K::DistantLights | K::DistantLightsDisk},
        {"unknown kind keeps only its area", {&other}, K::AreaLights},
        {"no shape", {&bare}, K::PointLights},
        {"null lights are skipped", {nullptr, &sun, nullptr}, K::DistantLights | K::DistantLightsDisk},
    };
    const RenderableSet none;
    SceneRenderOptions options;
    // Without this the empty renderable set would set objectIndex8, since 0 is below 256, and each
    // expected word would need that bit too.
    options.lightmapMode = true;  // no object index bits
    for (const Case& c : cases) {
        // Default traits have a sky brightness of 0 and no backdrops or importance map, so no
        // scene bit joins the light bits.
        const uint32_t word =
            lightingKeyFeatures(kLightingKeyTestBits, LightingKey::SceneTraits(), options, none,
                                Slice<const Light* const>(c.lights.data(), c.lights.size()));
        EXPECT_EQ(word, c.features) << c.name;
    }
}

}  // namespace
}  // namespace qorv
