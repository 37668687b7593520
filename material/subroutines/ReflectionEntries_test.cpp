/*
 * Checks the reflection, microsurface and reflectivity subroutines through materials built with
 * one class in one slot. The first test gathers the shader entry names they produce over 24 passes
 * and looks for a source file for each. The second assigns textures through the map fields and
 * reads back the scalar paired with each map. The last passes null or absent tables to the lookup
 * and uniform helpers and expects no trace entry.
 */
#include "image/texture/TextureResource.h"
#include "material/subroutines/ReflectionTestSupport.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflection.h"
#include "material/subroutines/SRReflectivity.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <set>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Every subroutine entry these classes name, in every slot they are offered in and every
// pass, is a file the shader layer finds for some stage.
TEST(ReflectionEntries, EveryNamedEntryResolvesToAShaderFile)
{
    // The numbers are the slots a class is tried in; one with two slots gets a fresh material for
    // each.
    const std::pair<const char*, std::vector<uint32_t>> classes[] = {
        {"SRReflectionGGX", {5, 8}},           {"SRReflectionAnisotropic", {5, 8}},
        {"SRReflectionNewtonsRings", {8}},     {"SRReflectionHair", {5, 8}},
        {"SRMicrosurfaceGlossMap", {6, 9}},    {"SRMicrosurfaceRoughnessMap", {6, 9}},
        {"SRMicrosurfaceAdvancedMap", {6, 9}}, {"SRReflectivitySpecularMap", {7, 10}},
        {"SRReflectivityMetalnessMap", {7}},   {"SRReflectivityMetalnessAdvanced", {7}},
        {"SRReflectivityIOR", {7, 10}},
    };
    // A set, because one entry can be named again by another pass, slot or class; the count below
    // is of distinct names.
    std::set<std::string> names;
    for (const auto& [className, slots] : classes)
        for (uint32_t slot : slots) {
            SmartReference<Material> m = materialWith(slot, className);
            ASSERT_TRUE(m->getSubroutine(slot)) << className;
            for (MaterialPass pass = 0; pass < 24; ++pass)
                for (const std::string& e : buildNames(m->getSubroutine(slot), pass).entries)
                    names.insert(e);
        }
    // Pins the total, so an entry added, dropped or renamed into an existing one shows here even
    // when every remaining name has a file.
    EXPECT_EQ(names.size(), 20u);
    for (const std::string& name : names) {
        // One match among the three extensions is enough, since an entry may belong to just one
        // stage.
        bool found = false;
        for (const char* ext : {".frag", ".vert", ".sh"})
            found = found || CodeResource::create(("data/shader/mat/" + name + ext).c_str(), false);
        EXPECT_TRUE(found) << name;
    }
}

// Assigning a map sets the scalar that goes with it, once, when the map is new.
TEST(ReflectionHandlers, NewMapSetsItsScalar)
{
    struct Case {
        uint32_t slot;
        const char* className;
        const char* map;
        const char* scalar;
        float expected;
    };
    // Six rows expect 1 and the direction row expects 0, so the starting value of 0.5 used below
    // differs from every expected result.
    const Case cases[] = {
        {6, "SRMicrosurfaceGlossMap", "Gloss Map", "Gloss", 1.0f},
        {6, "SRMicrosurfaceRoughnessMap", "Roughness Map", "Roughness", 1.0f},
        {7, "SRReflectivityMetalnessMap", "Metalness Map", "Metalness", 1.0f},
        {7, "SRReflectivityIOR", "Refractive Index Map", "Refractive Index", 1.0f},
        {7, "SRReflectivityIOR", "Metalness Map", "Metalness", 1.0f},
        {7, "SRReflectivitySpecularMap", "Specular Map", "Intensity", 1.0f},
        {5, "SRReflectionAnisotropic", "Direction Map", "Anisotropy Direction", 0.0f},
    };
    // Two separate objects, so that the second assignment can count as a different map.
    SmartReference<TextureResource> texture(new TextureResource());
    SmartReference<TextureResource> other(new TextureResource());
    for (const Case& c : cases) {
        SmartReference<Material> m = materialWith(c.slot, c.className);
        MaterialSubroutineData* d = m->getSubroutine(c.slot)->getLayerData(0);
        auto* field = dynamic_cast<MatFieldTextures*>(d->getField(c.map));
        ASSERT_TRUE(field) << c.map;
        ASSERT_TRUE(d->setValueFloat(c.scalar, 0.5f));
        field->setTexture(texture, true);
        // Starts at a value no row expects, so a read that leaves it untouched cannot pass.
        float v = -1.0f;
        ASSERT_TRUE(d->getValueFloat(c.scalar, v));
        EXPECT_EQ(v, c.expected) << c.className << " " << c.map;
        // The same map again changes nothing; another one applies again.
        d->setValueFloat(c.scalar, 0.5f);
        // Gloss, for example, goes 0.5 to 1 on the first assignment, is put back to 0.5 and must
        // stay there now, then returns to 1 when the other texture arrives.
        field->setTexture(texture, true);
        d->getValueFloat(c.scalar, v);
        EXPECT_EQ(v, 0.5f) << c.className;
        field->setTexture(other, true);
        d->getValueFloat(c.scalar, v);
        EXPECT_EQ(v, c.expected) << c.className;
    }
    // The specular map also resets the colour.
    SmartReference<Material> m = materialWith(7, "SRReflectivitySpecularMap");
    auto* s = layerData<SRReflectivitySpecularMapData>(m.get(), 7);
    // Moves one channel off 1 first, so the reset is visible.
    s->color[1] = 0.2f;
    dynamic_cast<MatFieldTextures*>(s->getField("Specular Map"))->setTexture(texture, true);
    EXPECT_EQ(s->color[1], 1.0f);
}

TEST(ReflectionEntries, MissingTablesBindNothing)
{
    EXPECT_FALSE(lookupTexture(nullptr));
    EXPECT_FALSE(loadLookupTexture("data/texture/ltc/NoSuchTable.dds", materialTextureDesc(false), 8));
    // Opened after the lookups, so it covers just the two null bindings that follow.
    sruniform::Trace trace;
    sruniform::setTexture("tFresnelGGX", nullptr);
    sruniform::setBuffer("bAnisoMagnitudeFresnel", nullptr);
    EXPECT_TRUE(trace.entries.empty());
}

}  // namespace
