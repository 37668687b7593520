// Every parameter the emission, occlusion, transparency and glints classes bind in a
// pass is declared by the files that pass includes for them (or by the headers those
// files include): a name the code sets and no shader declares binds nothing.

#include "material/MaterialTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace qorv;
using namespace qorv::testing;

namespace {

// A path that cannot be opened gives an empty string, not a failure. The callers rely on this:
// they try file names that may not exist and judge the text they end up with.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of a file and of the files it includes, each once.
void gather(const std::string& path, std::set<std::string>& seen, std::string& text)
{
    // The path is recorded before the file is read, so headers that include each other end the
    // recursion instead of looping.
    if (!seen.insert(path).second)
        return;
    const std::string t = readText(path);
    text += t;
    static const std::regex include("#include \"([^\"]+)\"");
    // An included path is used exactly as written, so it resolves against the working directory
    // and not against the folder of the including file. The iterator points into t, which
    // therefore has to stay alive and unchanged through the recursion.
    for (std::sregex_iterator i(t.begin(), t.end(), include), end; i != end; ++i)
        gather((*i)[1].str(), seen, text);
}

// Accepts either a USE_ macro whose whole argument is the name, or one of the listed types
// followed by the name. A mere use does not count: "vec4 uTransparencyAlpha" matches,
// "uTransparencyAlpha.x" does not. The name goes into the pattern unescaped, so it must be a plain
// identifier, and a parameter of a type outside the list would need that type added here.
bool declares(const std::string& text, const std::string& name)
{
    const std::string types = "float|float2|float4|vec2|vec4|int|int2|uint";
    const std::regex declaration("(\\bUSE_\\w+\\(" + name + "\\))|(\\b(" + types + ")\\s+" + name + "\\b)");
    return std::regex_search(text, declaration);
}

}  // namespace

TEST(EmissionTransparencyGlintsShaders, BoundParametersAreDeclared)
{
    struct Case {
        uint32_t slot;
        const char* className;
        MaterialPass pass;
        std::vector<const char*> names;
    };
    const std::vector<Case> cases = {
        {SlotEmission, "SREmissiveHeat", 5, {"tEmissiveHeatSpectrum"}},
        {SlotEmission, "SREmissiveFluorescent", 5, {"uFluorescentSphere"}},
        {SlotTransparency, "SRTransparencyAlphaTest", 0, {"uTransparencyAlpha"}},
        {SlotTransparency, "SRTransparencyDither", 5, {"uTransparencyDitherOffset"}},
        {SlotTransparency, "SRTransparencyDither", 1, {"uTransparencyDitherSeed"}},
        {SlotTransparency, "SRTransparencyShadowCatcher", 5, {"uTransparencyDitherOffset", "uShadowCatcherFadeParams"}},
        {SlotTransparency, "SRTransparencyShadowCatcher", 3,
         {"uTransparencyDitherOffset", "uTransparencyDitherSeed", "uShadowCatcherFadeParams"}},
        {SlotReflection, "SRReflectionGlints", 5,
         {"tFresnelGGX", "tGlintsPDF", "tGlintsCDF", "uGlintsDictionarySize", "tGlintsPassTexture",
          "uGlintsPassValue", "uGlintsPassInteger"}},
        {SlotReflection, "SRReflectionGlints", 12,
         {"uReflectionCaustics", "tFresnelGGX", "tGlintsPDF", "tGlintsCDF", "uGlintsDictionarySize",
          "tFresnelBeckmann"}},
        {SlotReflection, "SRReflectionGlints", 15,
         {"uReflectionCaustics", "tFresnelGGX", "tGlintsPDF", "tGlintsCDF", "tFresnelBeckmann"}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialFromText(subBlock(c.slot, c.className));
        ASSERT_TRUE(m && m->getSubroutine(c.slot)) << c.className;
        std::set<std::string> seen;
        std::string text;
        // Both extensions are tried for each entry, and one that does not exist adds nothing. Text
        // from all entries of the pass is pooled, so a parameter may be declared by a different
        // entry than the one that uses it.
        for (const std::string& entry : buildNames(m->getSubroutine(c.slot), c.pass).entries)
            for (const char* ext : {".frag", ".sh"})
                gather("data/shader/mat/" + entry + ext, seen, text);
        ASSERT_FALSE(text.empty()) << c.className;
        for (const char* name : c.names)
            EXPECT_TRUE(declares(text, name)) << c.className << " pass " << c.pass << ": " << name;
    }
    // The atlas programs declare what bindRenderToTexture sets.
    const std::vector<std::pair<const char*, std::vector<const char*>>> atlas = {
        {"alphatestRender", {"tAlphaMap", "tAlbedoMap", "uAlphaSwizzle", "uUseAlbedoAlpha", "uTransparencyAlpha"}},
        {"ditherRender", {"tAlphaMap", "tAlbedoMap", "uAlphaSwizzle", "uUseAlbedoAlpha", "uTransparencyDitherOffset"}},
        {"shadowCatcherRender",
         {"tAlphaMap", "tAlbedoMap", "uAlphaSwizzle", "uUseAlbedoAlpha", "uTransparencyDitherOffset",
          "uShadowCatcherFadeParams"}},
    };
    // Includes are not followed here, so the names must be declared in the fragment file itself. A
    // missing file reads as empty text and fails for every name.
    for (const auto& [file, names] : atlas) {
        const std::string text = readText(std::string("data/shader/mat/transparency/") + file + ".frag");
        for (const char* name : names)
            EXPECT_TRUE(declares(text, name)) << file << ": " << name;
    }
}
