/*
 * Checks the hybrid lighting key from both ends: the feature bits that given inputs set, and the
 * exact ordered define list those bits produce. A local helper builds keys from a light list,
 * options, a renderable count and frame choices, so each test varies just the inputs it is about.
 * The last test also covers the differentials and the independence of the key from the memory it
 * is built in.
 */
#include "render/hybrid/SPLightingHybrid.h"

#include "material/Material.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/hybrid/LightingKeyTestSupport.h"
#include "render/SceneRenderTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Builds a key from plain test inputs. The renderables are default-made entries, so only their
// count is chosen here; the light slice views the caller's vector, which must live through the
// call.
SPLightingHybrid hybridLightingFor(const std::vector<const Light*>& lights, const SceneRenderOptions& o,
                                   size_t renderables = 0,
                                   const SPLightingHybrid::FrameChoices& choices = SPLightingHybrid::FrameChoices())
{
    RenderableSet set;
    set.renderables.resize(renderables);
    return SPLightingHybrid(SPLightingHybrid::SceneTraits(), o, set,
                            Slice<const Light* const>(lights.data(), lights.size()), choices);
}

// Runs the light cases at one quality and compares complete define lists, so an extra, missing or
// reordered define fails as well.
TEST(SPLightingHybrid, LightDefinesFollowKindShapeAreaAndGel)
{
    testing::LightingKeyLights lights;
    const Light& point = lights.point;
    const Light& areaSpot = lights.areaSpot;
    const Light& sun = lights.sun;
    struct Case {
        const char* name;
        std::vector<const Light*> lights;
        std::vector<std::string> defines;
    };
    // An empty renderable set still selects the 8-bit object index, and hRtRfr keeps its default,
    // so these two defines end every expected list.
    const std::string idx8 = "TypedObjectIndexLoad8";
    const std::string refraction = "HybridRayTracedRefraction";
    // In the last case the sphere define comes from the sun's own shape, while the point-light
    // sub-shape is rectangular only, because the spot is the one light there counted as a point
    // light.
    const Case cases[] = {
        {"no light", {}, {refraction, idx8}},
        // A spherical light without area: its kind and the sphere, not the sub-shape.
        {"point without area", {&point}, {"SceneHasSphereLights", "SceneHasPointLights", refraction, idx8}},
        {"point and spot",
         {&point, &areaSpot},
         {"SceneHasSphereLights", "SceneHasRectLights", "SceneHasAreaLights", "SceneHasPointLights",
          "SceneHasPointLights_Spherical", "SceneHasPointLights_Rectangular", refraction, idx8}},
        {"sun and spot",
         {&sun, &areaSpot},
         {"SceneHasSphereLights", "SceneHasRectLights", "SceneHasAreaLights", "SceneHasPointLights",
          "SceneHasPointLights_Rectangular", "SceneHasDistantLights", "SceneHasDistantLights_Disk", refraction,
          idx8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRenderOptions o;
        // With hSQ at 1 the expected lists hold no HybridSecondaryHitGBuffer; the next test sets 2
        // and expects it.
        o.hSQ = 1;
        EXPECT_EQ(testing::permutationDefines(hybridLightingFor(c.lights, o)), c.defines);
    }
    // The spherical sub-shape bit is in the key even though the light has no area and, as the
    // table shows, its define is not written. The has call passes only if all three bits are set.
    const SPLightingHybrid p = hybridLightingFor({&point}, SceneRenderOptions());
    EXPECT_TRUE(p.has(SPLightingHybrid::PointLights | SPLightingHybrid::PointLightsSpherical |
                      SPLightingHybrid::SphereLights));
    EXPECT_FALSE(p.has(SPLightingHybrid::AreaLights));
}

// Covers the object index width first, then every frame choice switched on, in a normal and in a
// final render.
TEST(SPLightingHybrid, FrameChoicesAndObjectIndexWidths)
{
    struct Case {
        size_t renderables;
        bool lightmap;
        uint32_t bits;
    };
    // The widths change on the count itself: up to 255 takes 8 bits, 256 to 65535 takes 16, and
    // 65536 sets neither bit. Lightmap mode sets neither even for 10 renderables.
    const Case cases[] = {{0, false, SPLightingHybrid::ObjectIndex8},
                          {255, false, SPLightingHybrid::ObjectIndex8},
                          {256, false, SPLightingHybrid::ObjectIndex16},
                          {65535, false, SPLightingHybrid::ObjectIndex16},
                          {65536, false, 0},
                          {10, true, 0}};
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.lightmapMode = c.lightmap;
        const SPLightingHybrid p = hybridLightingFor({}, o, c.renderables);
        EXPECT_EQ(p.features & (SPLightingHybrid::ObjectIndex8 | SPLightingHybrid::ObjectIndex16), c.bits)
            << c.renderables;
    }

    SPLightingHybrid::FrameChoices all;
    all.hairStrands = all.checkerboard = all.lowResGI = all.radianceCache = true;
    SceneRenderOptions o;
    o.hSQ = 2;
    // Mode 0 leaves ComponentShading out of the list below; mode 23 further down brings it in.
    o.componentViewMode = 0;
    EXPECT_EQ(testing::permutationDefines(hybridLightingFor({}, o, 300, all)),
              (std::vector<std::string>{"SceneHasHairStrands", "HybridSecondaryHitGBuffer", "HybridRadianceCache",
                                        "HybridRayTracedRefraction", "HybridDiffuseGICheckerboard",
                                        "HybridSpecularCheckerboard", "HybridLowResGI", "TypedObjectIndexLoad16"}));
    // A final render never uses the cache, and always the secondary-hit G-buffer.
    o.hSQ = 0;
    // With hSQ now 0, the secondary-hit bit has to come from finalRender, and the cache must stay
    // off although the choices still ask for it.
    o.finalRender = true;
    o.hRtRfr = false;
    o.componentViewMode = 23;
    const SPLightingHybrid final = hybridLightingFor({}, o, 1, all);
    EXPECT_FALSE(final.has(SPLightingHybrid::RadianceCache));
    EXPECT_TRUE(final.has(SPLightingHybrid::SecondaryHitGBuffer));
    EXPECT_TRUE(final.has(SPLightingHybrid::ComponentShading));
    EXPECT_FALSE(final.has(SPLightingHybrid::RayTracedRefraction));
}

TEST(SPLightingHybrid, DifferentialsOnceAndAStableKey)
{
    SPLightingHybrid p;
    // Two bits set together must still give the general Differentials define just once.
    p.setFeature(SPLightingHybrid::DifferentialTexture | SPLightingHybrid::DifferentialNormal, true);
    EXPECT_EQ(testing::permutationDefines(p), (std::vector<std::string>{"Differentials", "DifferentialTexture",
                                                                   "MATERIAL_TEXTURE_GRADS", "DifferentialNormal"}));

    // A material needing normal differentials sets its bit through the renderable.
    SmartReference<Material> material(new Material());
    // An assertion that ends the test here, since the checks on the key mean nothing if the
    // material text fails to parse.
    ASSERT_TRUE(material->fromString(
        "@Sub SRReflection = SRReflectionGlints\n@End\n@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    SubMeshRenderable renderable;
    renderable.material = material;
    RenderableSet set;
    set.renderables.emplace_back();
    // The set holds a plain pointer, so the renderable is declared before it and outlives it.
    set.renderables[0].renderable = &renderable;
    const SPLightingHybrid glints(SPLightingHybrid::SceneTraits(), SceneRenderOptions(), set,
                                  Slice<const Light* const>(), SPLightingHybrid::FrameChoices());
    EXPECT_TRUE(glints.has(SPLightingHybrid::DifferentialNormal));
    EXPECT_FALSE(glints.has(SPLightingHybrid::DifferentialTexture));

    // The key starts from nothing: built over storage full of ones, the high bits stay
    // clear, so cache keys agree between runs and processes.
    alignas(SPLightingHybrid) unsigned char storage[sizeof(SPLightingHybrid)];
    std::memset(storage, 0xFF, sizeof(storage));
    RenderableSet empty;
    const SPLightingHybrid* dirty = new (storage) SPLightingHybrid(
        SPLightingHybrid::SceneTraits(), SceneRenderOptions(), empty, Slice<const Light* const>(),
        SPLightingHybrid::FrameChoices());
    const SPLightingHybrid clean = hybridLightingFor({}, SceneRenderOptions());
    EXPECT_EQ(dirty->getHash(), clean.getHash());
    // The highest Feature is bit 27, so shifting by 28 leaves bits that no feature uses; leftovers
    // of the 0xFF fill would show up here.
    EXPECT_EQ(dirty->features >> 28, 0u);
    // An object made by placement new is not destroyed with its storage, so the destructor is
    // called by hand.
    dirty->~SPLightingHybrid();
}

}  // namespace
}  // namespace qorv
