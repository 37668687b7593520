/*
 * Checks the albedo subroutines from material text to what they hand on: record words, shader
 * entries per pass, saved text and render-to-texture sizes. A test parses a block with
 * materialWith, takes the subroutine from its slot (2 for albedo, 3 for diffusion, 4 for
 * transmission) and compares what it gives. Maps stay empty, so a map's word shows only its flag
 * bits. The last two tests reach past albedo to diffusion and transmission, and compare entries
 * and parameter names with the shader sources.
 */
#include "material/subroutines/AlbedoTestSupport.h"
#include "material/subroutines/SRAlbedo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The value of a texture field with no texture, spread over several lines and closed by a blank
// one. The round-trip test compares whole strings, so this has to match what toString writes to
// the last newline.
const char* const kAlbedoEmptyMap = "nil\n@TexSet\nnil\n@EndTexSet\n\n";

std::string mapLine(const char* name) { return std::string("    ") + name + " = " + kAlbedoEmptyMap; }

}  // namespace

// The whole vector is compared, so a record's length is checked along with its words. The layout
// is the map's word, then three colour floats as bit patterns; the gradient class puts its ramp's
// word and texel size between them.
TEST(AlbedoSubroutines, RecordsPerClass)
{
    struct Case {
        const char* className;
        std::string lines;
        std::vector<uint32_t> words;
    };
    const uint32_t one = bitsOf(1.0f);
    // The vertex defaults give 0x28000000, and alpha with sRGB gives 0x30000000. A 1 x 1 texel
    // size packs to 0x3C003C00, as 1 is 0x3C00 in half precision. Cases that leave Color out
    // expect its default, 1 in each channel.
    const std::vector<Case> cases = {
        // An empty map writes word 0; the shader then uses the colour alone.
        {"SRAlbedoMap", "", {0, one, one, one}},
        {"SRAlbedoMap", "    Color = 0.5 0.25 2\n", {0, bitsOf(0.5f), bitsOf(0.25f), bitsOf(2.0f)}},
        // Vertex colour switches go into bits 27 (colour), 28 (alpha), 29 (sRGB).
        {"SRAlbedoVertex", "", {(1u << 27) | (1u << 29), one, one, one}},
        {"SRAlbedoVertex", "    Vertex Color = 0\n    sRGB Color = 1\n    Vertex Alpha = 1\n",
         {(1u << 28) | (1u << 29), one, one, one}},
        {"SRAlbedoVertex", "    Vertex Color = 0\n    sRGB Color = 0\n    Vertex Alpha = 0\n", {0, one, one, one}},
        // No ramp texture: word 0 and a 1 x 1 texel size.
        {"SRAlbedoGradientMap", "    Color = 0.5 0.5 0.5\n",
         {0, 0, Binder::packedVec2(1, 1), bitsOf(0.5f), bitsOf(0.5f), bitsOf(0.5f)}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialWith("SRAlbedo", c.className, c.lines);
        ASSERT_TRUE(m) << c.className;
        RenderState state(SceneRenderOptions{});
        EXPECT_EQ(recordWords(m->getSubroutine(2), MaterialRenderer::Raster, &state), c.words)
            << c.className << "\n" << c.lines;
    }
}

// One bad value goes into each channel: NaN becomes the default 1, -1 becomes 0 and infinity
// becomes FLT_MAX. The expected word 0 is +0.0f exactly; a negative zero would be 0x80000000 and
// fail.
TEST(AlbedoSubroutines, ColoursAreMadeSafeBeforePacking)
{
    // Scripts and text boxes can set any float: NaN takes the default, the rest stays
    // finite and non-negative.
    SmartReference<Material> m = materialWith("SRAlbedo", "SRAlbedoMap", "");
    ASSERT_TRUE(m);
    const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()};
    ASSERT_TRUE(m->getSubroutine(2)->setValueColor("Color", bad, 0));
    RenderState state(SceneRenderOptions{});
    EXPECT_EQ(recordWords(m->getSubroutine(2), MaterialRenderer::Raster, &state),
              (std::vector<uint32_t>{0, bitsOf(1.0f), 0, bitsOf(FLT_MAX)}));
}

// Entries are compared in order, so albedoVertex has to come before albedoMap in the vertex class.
// Passes 0 to 23 share one expected list, so an entry chosen by pass would need a different table.
TEST(AlbedoSubroutines, EntriesInEveryPass)
{
    struct Case {
        const char* className;
        std::vector<std::string> entries;
    };
    for (const Case& c : {Case{"SRAlbedoMap", {"albedo/albedoMap"}},
                          Case{"SRAlbedoVertex", {"albedo/albedoVertex", "albedo/albedoMap"}},
                          Case{"SRAlbedoGradientMap", {"albedo/albedoGradientMap"}}}) {
        SmartReference<Material> m = materialWith("SRAlbedo", c.className, "");
        ASSERT_TRUE(m);
        for (MaterialPass pass = 0; pass < 24; ++pass) {
            const BuiltNames b = buildNames(m->getSubroutine(2), pass);
            EXPECT_EQ(b.entries, c.entries) << c.className << " pass " << pass;
            EXPECT_TRUE(b.defines.empty()) << c.className << " pass " << pass;
        }
    }
}

// Expects toString to give the parsed block back character for character, under a first line
// naming the slot and class. The cases must therefore list fields in the order they are written.
// Fractions such as 0.125 are exact in binary, so no rounding shows in the digits.
TEST(AlbedoSubroutines, TextRoundTripsNonDefaultValues)
{
    struct Case {
        const char* className;
        std::string lines;
    };
    for (const Case& c : {
             Case{"SRAlbedoMap", mapLine("Albedo Map") + "    Color = 0.5 0.25 0.125\n"},
             Case{"SRAlbedoVertex", mapLine("Albedo Map") +
                                        "    Color = 0.75 1 0.5\n    Vertex Color = 0\n    sRGB Color = 0\n"
                                        "    Vertex Alpha = 1\n"},
             Case{"SRAlbedoGradientMap", mapLine("Albedo Map") + "    Color = 1 0.5 1\n"
                                                                 "    Gradient Slider = 3 1 -1 0 0 0 0 0.25 1 0.5 0.25 "
                                                                 "0.5 -1 1 1 1 1\n"},
         }) {
        const std::string block = "    material_layer_blending_mode = 1\n" + c.lines;
        SmartReference<Material> m = materialWith("SRAlbedo", c.className, block);
        ASSERT_TRUE(m) << c.className;
        StringParse out;
        m->getSubroutine(2)->toString(out, Serializer::HintSceneFile, 0);
        EXPECT_EQ(out.str(), std::string("SRAlbedo = ") + c.className + "\n" + block) << c.className;
    }
}

// The old name has to lead to the very field object that Albedo Map names, and an unlisted
// spelling such as Colour Map to null. The gradient class has no such alias.
TEST(AlbedoSubroutines, OldColorMapNameReadsIntoTheAlbedoMap)
{
    for (const char* className : {"SRAlbedoMap", "SRAlbedoVertex"}) {
        // The old multi-line texture value is consumed by the map field, so the line
        // after it still reads.
        SmartReference<Material> m =
            materialWith("SRAlbedo", className, std::string("    Color Map = ") + kAlbedoEmptyMap + "    Color = 0.5 0.5 0.5\n");
        ASSERT_TRUE(m) << className;
        MaterialSubroutine* sub = m->getSubroutine(2);
        EXPECT_EQ(sub->getDeprecatedField("Color Map", 0), sub->getField("Albedo Map", 0)) << className;
        EXPECT_EQ(sub->getDeprecatedField("Colour Map", 0), nullptr);
        float color[3] = {};
        ASSERT_TRUE(sub->getValueColor("Color", color, 0));
        EXPECT_EQ(color[0], 0.5f) << className;
    }
    SmartReference<Material> gradient = materialWith("SRAlbedo", "SRAlbedoGradientMap", "");
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->getSubroutine(2)->getDeprecatedField("Color Map", 0), nullptr);
}

// One pair of vectors takes the results of all the calls, so a shape or size added by any of them
// shows at the end.
TEST(AlbedoSubroutines, EmptyMapGivesNoRenderToTextureShapesOrSizes)
{
    SmartReference<Material> m = materialWith("SRAlbedo", "SRAlbedoVertex", "");
    ASSERT_TRUE(m);
    std::vector<MaterialSubroutine::RenderToTextureShape> shapes;
    std::vector<uint32_t> sizes;
    MaterialSubroutine* sub = m->getSubroutine(2);
    sub->getRenderToTextureShapes(0, shapes);
    sub->getRenderToTextureSizes(0, sizes, -1, -1);
    sub->getRenderToTextureSizes(0, sizes, 0, 0);
    sub->getRenderToTextureShapes(7, shapes);  // no such layer
    EXPECT_TRUE(shapes.empty());
    EXPECT_TRUE(sizes.empty());
}

TEST(AlbedoDiffusionTransmission, EveryEntryResolvesToAShaderFile)
{
    // slotName picks the slot in the material's text and slot fetches it back by number, so the
    // two have to agree.
    struct Slot {
        const char* slotName;
        uint32_t slot;
        std::vector<const char*> classes;
    };
    const std::vector<Slot> slots = {
        {"SRAlbedo", 2, {"SRAlbedoMap", "SRAlbedoVertex", "SRAlbedoGradientMap"}},
        {"SRDiffusion", 3,
         {"SRDiffusionUnlit", "SRDiffusionLambertian", "SRDiffusionMicrofiber", "SRDiffusionShadowCatcher"}},
        {"SRTransmission", 4,
         {"SRTransmissionRefraction", "SRTransmissionThinSurface", "SRTransmissionSubsurfaceDiffusion",
          "SRTransmissionSubsurfaceScatter"}},
    };
    // Counts the entries looked up, because passes without entries check nothing and a buildNames
    // that returned none at all would otherwise let the test succeed.
    size_t checked = 0;
    for (const Slot& s : slots)
        for (const char* className : s.classes) {
            SmartReference<Material> m = materialWith(s.slotName, className, "");
            ASSERT_TRUE(m) << className;
            for (MaterialPass pass = 0; pass < 24; ++pass)
                for (const std::string& entry : buildNames(m->getSubroutine(s.slot), pass).entries) {
                    // The shader layer's lookup: the stage's extension, then ".sh", beside
                    // the pass entries in data/shader/mat/.
                    bool found = false;
                    for (const char* ext : {".frag", ".vert", ".sh"})
                        found = found || CodeResource::create(("data/shader/mat/" + entry + ext).c_str(), false);
                    EXPECT_TRUE(found) << className << " pass " << pass << ": " << entry;
                    ++checked;
                }
        }
    EXPECT_GT(checked, 0u);
}

// The names the classes bind in a pass are declared by that pass's shader files (a
// misspelt name binds nothing and the shader reads zeros).
TEST(AlbedoDiffusionTransmission, BoundParametersAreDeclaredByThePassFiles)
{
    struct Case {
        const char* slotName;
        uint32_t slot;
        const char* className;
        MaterialPass pass;
        std::vector<const char*> names;
    };
    // The names are written out by hand, not collected from the classes, so a newly bound
    // parameter is covered only once it is added here with its pass number.
    const std::vector<Case> cases = {
        {"SRDiffusion", 3, "SRDiffusionLambertian", 5, {"uDiffuseSH"}},
        {"SRDiffusion", 3, "SRDiffusionMicrofiber", 5,
         {"tMicrofiberSheenAlbedoLUT", "uDiffuseSH", "tSheenReflectionCubeMap", "uSheenReflectionBrightness",
          "uSheenDither", "uSheenRands", "tMicrofiberLTCMatrix", "tMicrofiberLTCMagnitudeFresnel"}},
        {"SRDiffusion", 3, "SRDiffusionShadowCatcher", 11,
         {"uShadowCatcherBackground", "tShadowCatcherBackdrop", "uShadowCatcherBackdropProjection"}},
        {"SRDiffusion", 3, "SRDiffusionShadowCatcher", 12, {"tShadowCatcherBackground"}},
        // The hybrid's first hits are traced as the path tracer's are.
        {"SRDiffusion", 3, "SRDiffusionShadowCatcher", 15,
         {"uShadowCatcherBackground", "tShadowCatcherBackdrop", "uShadowCatcherBackdropProjection"}},
        {"SRTransmission", 4, "SRTransmissionRefraction", 5,
         {"uRefractionSH", "tRefractionBackground", "uRefractionPixelSize", "uRefractionViewProjection",
          "uRefractionLodScaleBias", "uRefractionDither"}},
        {"SRTransmission", 4, "SRTransmissionThinSurface", 5,
         {"tThinSurfaceBackground", "uThinSurfacePixelSize", "uThinSurfaceViewProjection", "uThinSurfaceLodScaleBias",
          "uThinSurfaceDither", "uThinSurfaceSH"}},
        {"SRTransmission", 4, "SRTransmissionSubsurfaceDiffusion", 5,
         {"uNearPlane", "uMillimeterScale", "tScatterBuffer", "uScatterUseAlbedo"}},
        {"SRTransmission", 4, "SRTransmissionSubsurfaceScatter", 8,
         {"uNearPlane", "uMillimeterScale", "uScatterSH", "uScatterViewSkyMatrix", "uProjectionMatrix"}},
        {"SRTransmission", 4, "SRTransmissionSubsurfaceDiffusion", 15, {"uSubsurfaceEnabled"}},
        {"SRTransmission", 4, "SRTransmissionSubsurfaceScatter", 11, {"uSubsurfaceEnabled"}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialWith(c.slotName, c.className, "");
        ASSERT_TRUE(m) << c.className;
        std::string text;
        // Joins the sources of the pass's entries, as a name may be declared in any one of them.
        // For each entry .frag wins and .sh is read only when there is none; if no file is found
        // the text stays empty and the names are reported as undeclared.
        for (const std::string& entry : buildNames(m->getSubroutine(c.slot), c.pass).entries)
            for (const char* ext : {".frag", ".sh"})
                if (SmartReference<CodeResource> code =
                        CodeResource::create(("data/shader/mat/" + entry + ext).c_str(), false)) {
                    text += code->getHashContent();  // with the files it includes
                    break;
                }
        // The character on each side keeps a name from matching inside a longer one. A list such
        // as "float a, b;" would match b but not a, so a parameter checked here needs a
        // declaration of its own.
        for (const char* name : c.names) {
            // A declaration: the name after a type or a texture macro's parenthesis.
            const bool declared = text.find(std::string(" ") + name + ";") != std::string::npos ||
                                  text.find(std::string(" ") + name + "[") != std::string::npos ||
                                  text.find(std::string("(") + name + ")") != std::string::npos;
            EXPECT_TRUE(declared) << c.className << " pass " << c.pass << ": " << name;
        }
    }
}
