/*
 * Pins how component view modes, render options and lists of lights turn into shading flags and
 * shader permutations. The mode tests check the name lookup in both directions and the flag word
 * computed for a mode. The prepass and lighting tests build a permutation, compare its hash and in
 * places list its defines through a helper that has the permutation fill a shader description.
 * Expected values are literals, so renumbering a mode or moving a flag bit means changing the
 * tables here too. The tests share no state and can run in any order.
 */
#include "render/ComponentView.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/SPLighting.h"
#include "render/SPPrepass.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Names come back in the order makeDesc adds them, so comparing the vectors pins the order as well
// as the set. A define that carries a value fails the calling test, but its name is still
// collected.
std::vector<std::string> defines(const ShaderPermutation& p)
{
    ShaderResourceDesc desc;
    p.makeDesc(desc);
    std::vector<std::string> out;
    for (const auto& d : desc.defines) {
        EXPECT_TRUE(d.value.empty()) << d.name;
        out.push_back(d.name);
    }
    return out;
}

TEST(ComponentViewModes, NamesLookUpExactlyAndRoundTrip)
{
    // 99 is reset before the lookups so that the 0 seen after a failed one must have been written
    // by the call, not left over.
    ComponentViewMode mode = 99;
    EXPECT_TRUE(findComponentViewIdx("Velocity", mode));
    EXPECT_EQ(10u, mode);
    mode = 99;
    EXPECT_FALSE(findComponentViewIdx("velocity", mode));
    EXPECT_EQ(0u, mode);
    mode = 99;
    EXPECT_FALSE(findComponentViewIdx(nullptr, mode));
    EXPECT_EQ(0u, mode);
    // Two modes sharing a name would fail here, since one name can lead back to only one index.
    for (uint32_t i = 0; i < kComponentViewModeCount; ++i) {
        ASSERT_TRUE(findComponentViewIdx(getComponentViewName(i), mode)) << i;
        EXPECT_EQ(i, mode);
    }
    EXPECT_STREQ("Full Quality", getComponentViewNameByIndex(0));
    EXPECT_STREQ("Lighting (Direct)", getComponentViewName(22));
    EXPECT_STREQ("Spatial Hash", getComponentViewName(30));
    // An index past the last name must give an empty string, not null, which EXPECT_STREQ would
    // reject.
    EXPECT_STREQ("", getComponentViewName(31));
}

TEST(ComponentViewModes, ShadingFlagsFollowTheSwitches)
{
    ComponentModeOptions off;
    // These two are cleared because they default to true; the other switches set in the second
    // options object already default to false.
    off.lpDS = off.lpDdS = false;
    ComponentModeOptions on;
    on.lpDA = on.lpDS = on.lpdA = on.lpDdA = on.lpDdS = on.lpsTs = on.lpIsTs = true;
    struct Case {
        ComponentViewMode mode;
        uint32_t extra;
        uint32_t withOff;
        uint32_t withOn;
    };
    // The extra bits are ORed in: mode 26 gives 26, and 26 | 64 = 90, while mode 0 stays at 255
    // with extra 7. The switches add single bits: mode 22 goes from 14 to 31 by gaining 1 and 16.
    const Case cases[] = {
        {22, 0, 14, 31},   {23, 0, 62, 62},   {23, 1, 63, 63}, {24, 0, 18, 19},  {25, 0, 2, 19},
        {26, 0, 26, 26},   {26, 64, 90, 90},  {27, 0, 4, 36},  {28, 0, 4, 4},    {29, 0, 12, 44},
        {29, 1, 13, 45},   {5, 0, 255, 255},  {0, 7, 255, 255}, {30, 0, 255, 255}, {21, 0, 255, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.withOff, getComponentShadingFlags(c.mode, off, c.extra)) << c.mode << " extra " << c.extra;
        EXPECT_EQ(c.withOn, getComponentShadingFlags(c.mode, on, c.extra)) << c.mode << " extra " << c.extra;
    }
    // The defaults of the scattering switches are on.
    EXPECT_EQ(30u, getComponentShadingFlags(22, ComponentModeOptions(), 0));
}

TEST(PrepassPermutation, OutputsFollowScreenSpacePassesAndComponentMode)
{
    {
        SPPrepass p(SceneRenderOptions(), false, false);
        EXPECT_EQ(0u, p.getHash());
        EXPECT_TRUE(defines(p).empty());
    }
    {
        SceneRenderOptions o;
        o.rasterUseScreenReflection = true;
        SPPrepass p(o, false, false);
        // 5 is 1 for normals plus 4 for reflectivity and gloss.
        EXPECT_EQ(5u, p.getHash());
        EXPECT_EQ((std::vector<std::string>{"PrepassOutputNormals", "PrepassOutputReflectivityGloss"}), defines(p));
    }
    struct Case {
        const char* what;
        int32_t mode;
        int32_t occlusionMode;
        float ssStrength;
        float rtStrength;
        bool ssr;
        bool ssd;
        bool want;
        bool component;
        bool componentSwitch;  // lpDS and lpDdS
        uint64_t hash;
    };
    // Bit 1 is normals, 2 comes with screen diffuse and 4 with reflections, so all passes give 7.
    // The zero-strength rows keep the other strength at 1, which proves that each occlusion mode
    // reads its own. In modes 22 and 25 the scattering switch brings normals only when the
    // component argument is true, whereas wanted normals bring them regardless.
    const Case cases[] = {
        {"screen occlusion", 0, 1, 1.5f, 0.0f, false, false, false, false, true, 1},
        {"screen occlusion at strength 0", 0, 1, 0.0f, 1.0f, false, false, false, false, true, 0},
        {"traced occlusion", 0, 2, 0.0f, 1.0f, false, false, false, false, true, 1},
        {"traced occlusion at strength 0", 0, 2, 1.0f, 0.0f, false, false, false, false, true, 0},
        {"screen diffuse", 0, 0, 1.0f, 1.0f, false, true, false, false, true, 3},
        {"all screen passes", 0, 1, 1.0f, 1.0f, true, true, false, false, true, 7},
        {"wanted normals", 0, 0, 1.0f, 1.0f, false, false, true, false, true, 1},
        {"component normals", 13, 0, 1.0f, 1.0f, false, false, false, true, true, 1},
        {"direct lighting drops screen passes", 22, 1, 1.0f, 1.0f, true, true, false, false, true, 0},
        {"direct diffuse drops screen passes", 25, 2, 1.0f, 1.0f, true, true, false, false, true, 0},
        {"direct specular drops screen passes", 28, 1, 1.0f, 1.0f, true, true, false, false, true, 0},
        {"direct lighting with scattering", 22, 0, 1.0f, 1.0f, true, false, false, true, true, 1},
        {"direct lighting without scattering", 22, 0, 1.0f, 1.0f, true, false, false, true, false, 0},
        {"direct diffuse without scattering", 25, 0, 1.0f, 1.0f, false, false, false, true, false, 0},
        {"direct diffuse wants normals anyway", 25, 0, 1.0f, 1.0f, false, false, true, false, false, 1},
        {"specular drops screen diffuse", 27, 0, 1.0f, 1.0f, false, true, false, false, true, 0},
        {"specular keeps reflections", 29, 0, 1.0f, 1.0f, true, true, false, false, true, 5},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.componentViewMode = c.mode;
        o.occlusionMode = c.occlusionMode;
        o.occlusion.occlusionStrength = c.ssStrength;
        o.occlusion.occRTStr = c.rtStrength;
        o.rasterUseScreenReflection = c.ssr;
        o.rasterUseScreenDiffuse = c.ssd;
        o.componentOptions.lpDS = o.componentOptions.lpDdS = c.componentSwitch;
        EXPECT_EQ(c.hash, SPPrepass(o, c.want, c.component).getHash()) << c.what;
    }
}

TEST(LightingPermutation, ShapesOfTheLightsPickTheDefines)
{
    // The sphere light relies on the default shape; 7 stands for a shape that picks no define.
    Light sphere, rect, none;
    rect.shape = Light::Rectangle;
    none.shape = 7;
    {
        const Light* lights[] = {&sphere, &rect};
        SPLighting p{Slice<const Light* const>(lights)};
        EXPECT_EQ(6u, p.getHash());
        EXPECT_EQ((std::vector<std::string>{"SceneHasSphereLights", "SceneHasRectLights"}), defines(p));
    }
    {
        // Null entries are skipped, and an unmatched shape adds nothing.
        const Light* lights[] = {&none, nullptr};
        EXPECT_EQ(0u, SPLighting(Slice<const Light* const>(lights)).getHash());
    }
    EXPECT_EQ(0u, SPLighting(Slice<const Light* const>()).getHash());
    SPLighting indirect;
    // Flags can also be set directly on a default permutation. 5 is 1 for the indirect mask plus 4
    // for rectangles, which leaves 2 for spheres in the 6 above.
    indirect.flags = SPLighting::IndirectLightingMask | SPLighting::SceneHasRectLights;
    EXPECT_EQ(5u, indirect.getHash());
    EXPECT_EQ((std::vector<std::string>{"IndirectLightingMask", "SceneHasRectLights"}), defines(indirect));
    indirect.flags |= 0xf0;  // bits past the three defines stay out of the hash
    EXPECT_EQ(5u, indirect.getHash());
}

}  // namespace
}  // namespace qorv
