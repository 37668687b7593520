/*
 * Checks the path tracer's lighting permutation from both ends: which defines and flags given
 * inputs produce, and which feature differences count as changed trace settings. The first three
 * tests run the real constructor on lights, options or materials, while the last one sets bits
 * directly on default objects. Define lists are compared as whole vectors, so an extra define or a
 * changed order fails a case just as a missing one does.
 */
#include "render/pt/SPLightingRT.h"

#include "material/Material.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/hybrid/LightingKeyTestSupport.h"
#include "render/SceneRenderTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

SPLightingRT lightingFor(const std::vector<const Light*>& lights, const SceneRenderOptions& o,
                         size_t renderables = 0, bool fog = false)
{
    RenderableSet set;
    // The entries carry no mesh or material. Only their number matters here, since it picks the
    // object-index define.
    set.renderables.resize(renderables);
    return SPLightingRT(SPLightingRT::SceneTraits(), o, set, Slice<const Light* const>(lights.data(), lights.size()),
                        fog);
}

TEST(SPLightingRT, LightDefinesFollowKindShapeAreaAndGel)
{
    // The cases below hold pointers into this object, so it has to outlive them. The sun is taken
    // by non-const reference because its shadows are switched off for both sun cases.
    testing::LightingKeyLights lights;
    const Light& point = lights.point;
    const Light& areaSpot = lights.areaSpot;
    Light& sun = lights.sun;
    sun.castShadows = false;
    struct Case {
        const char* name;
        std::vector<const Light*> lights;
        std::vector<std::string> defines;
    };
    // Even an empty renderable set gets the 8-bit index define, so it closes every list.
    const std::string idx8 = "TypedObjectIndexLoad8";
    // Features are a union over all the lights. In "sun and spot" the spot's area is what brings
    // out the sun's disk define, which the sun alone does not get.
    const Case cases[] = {
        {"no light", {}, {idx8}},
        {"point without area", {&point}, {"SceneHasPointLights", idx8}},
        {"rectangular spot", {&areaSpot}, {"SceneHasAreaLights", "SceneHasPointLights", "SceneHasPointLights_Rectangular", idx8}},
        // The area of one light lets the sphere shape of another count.
        {"point and spot",
         {&point, &areaSpot},
         {"SceneHasAreaLights", "SceneHasPointLights", "SceneHasPointLights_Spherical",
          "SceneHasPointLights_Rectangular", idx8}},
        {"sun without shadows", {&sun}, {"SceneHasDistantLights", "SceneHasLightsNotCastingShadows", idx8}},
        {"sun and spot",
         {&sun, &areaSpot},
         {"SceneHasAreaLights", "SceneHasPointLights", "SceneHasPointLights_Rectangular", "SceneHasDistantLights",
          "SceneHasDistantLights_Disk", "SceneHasLightsNotCastingShadows", idx8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRenderOptions o;
        // The constructor wants a denoise mode and quality both above 0 for OutputFeatures, so
        // mode 0 keeps that define out of the lists whatever the default quality is.
        o.denoise.rayTraceDenoiseMode = 0;
        EXPECT_EQ(testing::permutationDefines(lightingFor(c.lights, o)), c.defines);
    }
}

TEST(SPLightingRT, OptionsSceneAndRenderableCount)
{
    struct Case {
        const char* name;
        size_t renderables;
        bool lightmap;
        bool advanced;
        bool fog;
        int32_t view;
        std::vector<std::string> defines;
    };
    // The counts sit on both sides of each limit: 255 still takes the 8-bit index, 256 and 65535
    // take the 16-bit one, and 65536 takes neither. Lightmap mode drops the index define even with
    // 3 renderables.
    const Case cases[] = {
        {"255", 255, false, false, false, 0, {"TypedObjectIndexLoad8"}},
        {"256", 256, false, false, false, 0, {"TypedObjectIndexLoad16"}},
        {"65535", 65535, false, false, false, 0, {"TypedObjectIndexLoad16"}},
        {"65536", 65536, false, false, false, 0, {}},
        {"lightmap", 3, true, false, false, 0, {}},
        {"advanced sampling", 3, false, true, false, 0,
         {"AdvancedLightSampling", "MaxLightSamplingCandidates=8", "TypedObjectIndexLoad8"}},
        {"fog", 3, false, false, true, 0,
         {"SceneHasVolumetricFog", "TrackMediumScatter", "TrackMediumExtinction", "TypedObjectIndexLoad8"}},
        {"component view", 3, false, false, false, 22, {"ComponentShading", "TypedObjectIndexLoad8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRenderOptions o;
        o.lightmapMode = c.lightmap;
        o.raytraceAdvancedSampling = c.advanced;
        o.componentViewMode = c.view;
        o.denoise.rayTraceDenoiseMode = 0;
        const SPLightingRT p = lightingFor({}, o, c.renderables, c.fog);
        EXPECT_EQ(testing::permutationDefines(p), c.defines);
        EXPECT_EQ(p.candidates, c.advanced ? 8u : 1u);
        EXPECT_EQ(p.volumetric, c.fog);
        EXPECT_EQ(p.getHash(), p.getFeatures());
    }
    // Denoising with a quality above 0 asks for the features; the sky and the backdrop.
    SceneRenderOptions o;
    o.denoise.rayTraceDenoiseMode = 1;
    o.denoise.rayTraceDenoiseQuality = 1;
    o.dofMode = 2;
    RenderableSet none;
    const SPLightingRT p(SPLightingRT::SceneTraits{2.0f, true, true}, o, none, Slice<const Light* const>(), false);
    EXPECT_EQ(testing::permutationDefines(p),
              (std::vector<std::string>{"SceneHasSkyLight", "SceneHasBackdrop", "SkyImportanceSampling",
                                        "OutputFeatures", "TypedObjectIndexLoad8"}));
    // The word is stored in 16 + 8 bits, so the top byte has to stay clear.
    EXPECT_EQ(p.getFeatures() >> 24, 0u);
}

TEST(SPLightingRT, TransmissionAndDifferentialsFromMaterials)
{
    struct Case {
        const char* name;
        const char* text;
        bool hair;
        uint32_t features;  // besides the object-index bit
        bool transmission, volumetric, traversal;
    };
    // The thin surface has neither the volumetric hint nor a depth above 0, so it marks
    // transmission and tracks nothing. The refraction's depth of 2 adds extinction only, and the
    // subsurface slot reports the hint and gets both tracking bits. Hair reaches hasTransmission
    // through the renderable's flag, without any transmission slot.
    const Case cases[] = {
        {"plain", "", false, 0, false, false, false},
        {"refraction with depth", "@Sub SRTransmission = SRTransmissionRefraction\n    Depth (cm) = 2\n@End\n", false,
         SPLightingRT::TrackMediumExtinction, true, false, false},
        {"thin surface", "@Sub SRTransmission = SRTransmissionThinSurface\n@End\n", false, 0, true, false, false},
        {"subsurface", "@Sub SRTransmission = SRTransmissionSubsurfaceDiffusion\n@End\n", false,
         SPLightingRT::TrackMediumScatter | SPLightingRT::TrackMediumExtinction, true, true, true},
        {"hair", "", true, 0, true, false, false},
        {"glints", "@Sub SRReflection = SRReflectionGlints\n@End\n", false, SPLightingRT::DifferentialNormal, false,
         false, false},
    };
    // Every case's material gets these two subroutines, and "plain" shows that they set no feature
    // by themselves.
    const std::string base = "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<Material> material(new Material());
        ASSERT_TRUE(material->fromString((c.text + base).c_str()));
        SubMeshRenderable renderable;
        renderable.material = material;
        RenderableSet set;
        set.renderables.emplace_back();
        set.renderables[0].renderable = &renderable;
        // Set by hand because this entry is not built from its renderable, which is where the flag
        // would otherwise be derived from the mesh.
        set.renderables[0].flags = c.hair ? RenderableInfo::HairStrands : 0;
        const SPLightingRT p(SPLightingRT::SceneTraits(), SceneRenderOptions(), set, Slice<const Light* const>(),
                             false);
        // The index bit follows from the renderable count and OutputFeatures from the default
        // denoise options. Masking both out leaves the bits that the material decides.
        EXPECT_EQ(p.getFeatures() & ~uint32_t(SPLightingRT::ObjectIndex8 | SPLightingRT::OutputFeatures), c.features);
        EXPECT_EQ(p.hasTransmission, c.transmission);
        EXPECT_EQ(p.volumetric, c.volumetric);
        EXPECT_EQ(p.transmissionTraversal, c.traversal);
    }
}

TEST(SPLightingRT, TraceSettingsChangeOnlyWithWhatTheTracePrograms)
{
    struct Case {
        uint32_t a, b;
        bool changed;
    };
    const Case cases[] = {
        {0, 0, false},
        {0, SPLightingRT::SkyLight, true},
        {0, SPLightingRT::VolumetricFog, true},
        {0, SPLightingRT::SkyImportanceSampling, true},
        {0, SPLightingRT::ComponentShading | SPLightingRT::OutputFeatures, false},
        {0, SPLightingRT::PointLights, true},
        // A shape bit without area adds no define.
        {SPLightingRT::PointLights, SPLightingRT::PointLights | SPLightingRT::PointLightsSpherical, false},
        {SPLightingRT::PointLights | SPLightingRT::PointLightsSpherical,
         SPLightingRT::PointLights | SPLightingRT::PointLightsSpherical | SPLightingRT::AreaLights, true},
        {SPLightingRT::PointLightsWithGels, SPLightingRT::PointLightsWithGels | SPLightingRT::PointLights, true},
        {SPLightingRT::DistantLights, SPLightingRT::DistantLights | SPLightingRT::DistantLightsWithGels, true},
        {SPLightingRT::AreaLights, 0, false},
    };
    for (const Case& c : cases) {
        SPLightingRT a;
        SPLightingRT b;
        // Raw bits let a row hold combinations such as a gel bit without its light kind, with no
        // scene or lights to build.
        a.setFeature(c.a, true);
        b.setFeature(c.b, true);
        EXPECT_EQ(SPLightingRT::traceSettingsChanged(a, b), c.changed) << std::hex << c.a << " " << c.b;
        // The comparison has to be symmetric, so each row runs both ways round.
        EXPECT_EQ(SPLightingRT::traceSettingsChanged(b, a), c.changed) << std::hex << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace qorv
