/*
 * Checks the transmission subroutines from material text through to what the renderer gets: saved
 * text, packed record words, shader entries and defines, hints, field state and the conversion of
 * old files. Nearly every test is a table of cases. A row names a class and perhaps some field
 * lines, transmission() builds a material from them, and the subroutine in slot 4 is then asked
 * for its result. Fields a row leaves out keep their defaults, so the default text test also
 * documents the starting point of the other tables. The lighting switch test needs no material,
 * since it calls a static function with a render state alone.
 */
#include "material/subroutines/AlbedoTestSupport.h"
#include "material/subroutines/SRTransmission.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The saved form of a map field with no texture. It ends in its own line breaks, so whatever
// replaces a placeholder with it must also take the placeholder's line break, or the text gains an
// extra empty line.
const char* const kTransmissionEmptyMap = "nil\n@TexSet\nnil\n@EndTexSet\n\n";

// With no lines given, the result is the class with its default values. The reference can be
// empty, which is why the tests check it before they ask for slot 4.
SmartReference<Material> transmission(const char* className, const std::string& lines = "")
{
    return materialWith("SRTransmission", className, lines);
}

// An empty reference gives an empty string here, so the caller's comparison fails with a readable
// difference instead of the test stopping on a null access.
std::string defaultText(const char* className)
{
    SmartReference<Material> m = transmission(className);
    StringParse out;
    if (m)
        m->getSubroutine(4)->toString(out, Serializer::HintSceneFile, 0);
    return out.str();
}

// Field lines with "= MAP" placeholders replaced by the empty texture-set form.
std::string maps(const std::string& text)
{
    std::string s = text;
    // The pattern is six characters long, counting the line break. Each pass searches again from
    // the start, which ends because the inserted text does not itself contain "= MAP" followed by
    // a line break. "Mask Map = MAP" becomes "Mask Map = nil" followed by the texture-set lines.
    for (size_t at = s.find("= MAP\n"); at != std::string::npos; at = s.find("= MAP\n"))
        s.replace(at, 6, std::string("= ") + kTransmissionEmptyMap);
    return s;
}

}  // namespace

// The field tables: names, order and defaults are what material files hold.
TEST(TransmissionSubroutines, DefaultTextListsTheFieldsInOrder)
{
    // These mask lines are part of the expected text of all four classes, so a change to a mask
    // default or to the field order affects every row. Their place differs: they close the
    // subsurface classes but come before Strict Normals in the other two.
    const std::string mask = "    Mask Map = MAP\n    Channel;Mask = 0\n    Mask = 1\n    Invert;Mask = 0\n"
                             "    Use Albedo Alpha = 0\n";
    // The scatter lines and the fuzz lines are kept apart because SRTransmissionSubsurfaceScatter
    // has its Anisotropy field between them, while SRTransmissionSubsurfaceDiffusion goes straight
    // from one to the other.
    const std::string subsurface = "    Scatter Map = MAP\n    Scatter Depth (mm) = 1\n    Scatter Color = 1 0.25 0.125\n";
    const std::string fuzz = "    Fuzz Map = MAP\n    Fuzz = 0\n    Fuzz Color = 1 1 1\n    Mask Fuzz with Gloss = 0\n"
                             "    Use Translucency = 1\n";
    struct Case {
        const char* className;
        std::string fields;
    };
    for (const Case& c : {
             Case{"SRTransmissionRefraction",
                  "    Depth Map = MAP\n    Use Albedo = 1\n    Depth (cm) = 0\n    Tint = 1 1 1\n"
                  "    Scatter Map = MAP\n    Scatter;v2 = 0\n    Scatter Color = 1 1 1\n    Scatter Anisotropy = 0\n"
                  "    Roughness Bias = 0\n    Distortion Limit = 0.1\n" +
                      mask +
                      "    Strict Normals = 0\n    Derive Refractive Index from Reflectivity = 1\n"
                      "    Refractive Index Map = MAP\n    Channel;index = 0\n    Refractive Index = 1.5\n"},
             Case{"SRTransmissionThinSurface", "    Translucency Map = MAP\n    Color = 1 1 1\n    Use Albedo = 1\n"
                                               "    Scatter = 0.5\n" +
                                                   mask + "    Strict Normals = 0\n"},
             Case{"SRTransmissionSubsurfaceDiffusion", subsurface + fuzz + mask},
             Case{"SRTransmissionSubsurfaceScatter", subsurface + "    Anisotropy = 0\n" + fuzz + mask},
         }) {
        // The text opens with the slot name and class, then the blending mode, which precedes the
        // fields of every class. The whole string is compared, so spacing, number format and order
        // all count.
        const std::string expected = std::string("SRTransmission = ") + c.className +
                                     "\n    material_layer_blending_mode = 1\n" + maps(c.fields);
        EXPECT_EQ(defaultText(c.className), expected) << c.className;
    }
}

TEST(TransmissionSubroutines, TextRoundTripsNonDefaultValues)
{
    // Each value differs from its default, so a field that was skipped on reading would be written
    // back as the default and show up in the comparison. Fractions such as 0.5 and 0.125 are exact
    // in binary, which keeps rounding out of the text.
    const std::string mask = "    Mask Map = MAP\n    Channel;Mask = 3\n    Mask = 0.5\n    Invert;Mask = 1\n"
                             "    Use Albedo Alpha = 1\n";
    struct Case {
        const char* className;
        std::string fields;
    };
    for (const Case& c : {
             Case{"SRTransmissionRefraction",
                  "    Depth Map = MAP\n    Use Albedo = 0\n    Depth (cm) = 12.5\n    Tint = 0.5 0.25 1\n"
                  "    Scatter Map = MAP\n    Scatter;v2 = 0.75\n    Scatter Color = 0.25 0.5 0.75\n"
                  "    Scatter Anisotropy = -0.5\n    Roughness Bias = 0.25\n    Distortion Limit = 0.5\n" +
                      mask +
                      "    Strict Normals = 1\n    Derive Refractive Index from Reflectivity = 0\n"
                      "    Refractive Index Map = MAP\n    Channel;index = 1\n    Refractive Index = 2.25\n"},
             Case{"SRTransmissionThinSurface", "    Translucency Map = MAP\n    Color = 0.5 1 0.25\n    Use Albedo = 0\n"
                                               "    Scatter = 0.125\n" +
                                                   mask + "    Strict Normals = 1\n"},
             Case{"SRTransmissionSubsurfaceScatter",
                  "    Scatter Map = MAP\n    Scatter Depth (mm) = 20\n    Scatter Color = 0.5 0.5 0.25\n"
                  "    Anisotropy = 0.5\n    Fuzz Map = MAP\n    Fuzz = 0.25\n    Fuzz Color = 1 0.5 1\n"
                  "    Mask Fuzz with Gloss = 1\n    Use Translucency = 0\n" +
                      mask},
         }) {
        // One string serves as both input and expected output. It has to be in the exact form the
        // writer produces, with all fields present and in order, because a field left out would
        // still be written with its default.
        const std::string block = "    material_layer_blending_mode = 1\n" + maps(c.fields);
        SmartReference<Material> m = transmission(c.className, block);
        ASSERT_TRUE(m) << c.className;
        StringParse out;
        m->getSubroutine(4)->toString(out, Serializer::HintSceneFile, 0);
        EXPECT_EQ(out.str(), std::string("SRTransmission = ") + c.className + "\n" + block) << c.className;
    }
}

// Compares the packed words bit by bit for a class, its field lines, a renderer and a unit code. A
// record has 16 words for refraction, 7 for the thin surface and 11 for the subsurface classes,
// and a change in layout must be made here as well.
TEST(TransmissionSubroutines, Records)
{
    struct Case {
        const char* className;
        std::string lines;
        MaterialRenderer renderer;
        int32_t units;  // the render options' unit code
        std::vector<uint32_t> words;
    };
    const uint32_t one = bitsOf(1.0f);
    // The default mask as a pair of factor and offset. Inverting turns a mask of 0.25 into -0.25
    // and 1, that is 1 - 0.25 x the sampled value, as the second refraction row expects.
    const uint32_t maskOne = Binder::packedVec2(1.0f, 0.0f);
    // Floats are compared by their bits, so there is no tolerance. An expected value has to be
    // computed so that it rounds to the same float, and zero with a minus sign is not the same
    // pattern as plain zero.
    const auto f = [](float v) { return bitsOf(v); };
    // A 1 x 2 x 3 mesh: thickness 0.8 x (1 + 2 + 3) / 3.
    const uint32_t thick = f(0.8f * 6.0f / 3.0f);
    // In the refraction rows word 2 is the index, 0 while it is derived. Word 4 packs the negated
    // roughness bias with 1 minus the distortion limit: 0.5 and 0.25 give -0.5 and 0.75. Word 6 is
    // -1 with Use Albedo on and 1 with it off, for a white tint. Words 11 to 13 are the scatter
    // colour times the scatter amount, so 0.5 x (1, 0.5, 0.25) gives 0.5, 0.25, 0.125, and word 14
    // is the anisotropy, held to 0.99.
    const std::vector<Case> cases = {
        {"SRTransmissionRefraction", "", MaterialRenderer::Raster, 1,
         {0, maskOne, 0, 0, Binder::packedVec2(-0.0f, 0.9f), thick, f(-1.0f), one, one, 0, 0, 0, 0, 0, 0, 0}},
        // Index 0.5 written when not derived: at least 1. Depth in cm into metres (/100).
        {"SRTransmissionRefraction",
         "    Derive Refractive Index from Reflectivity = 0\n    Refractive Index = 0.5\n    Use Albedo = 0\n"
         "    Depth (cm) = 50\n    Scatter;v2 = 0.5\n    Scatter Color = 1 0.5 0.25\n    Scatter Anisotropy = 1\n"
         "    Roughness Bias = 0.5\n    Distortion Limit = 0.25\n    Invert;Mask = 1\n    Mask = 0.25\n"
         "    Strict Normals = 1\n    Use Albedo Alpha = 1\n",
         MaterialRenderer::Raster, 2,
         {(1u << 27) | (1u << 28), Binder::packedVec2(-0.25f, 1.0f), one, 0, Binder::packedVec2(-0.5f, 0.75f), thick,
          one, one, one, f(0.5f), 0, f(0.5f), f(0.25f), f(0.125f), f(0.99f), 0}},
        {"SRTransmissionRefraction", "    Derive Refractive Index from Reflectivity = 0\n    Refractive Index = 3\n",
         MaterialRenderer::Raster, 1,
         {0, maskOne, f(3.0f), 0, Binder::packedVec2(-0.0f, 0.9f), thick, f(-1.0f), one, one, 0, 0, 0, 0, 0, 0, 0}},
        {"SRTransmissionThinSurface", "", MaterialRenderer::Raster, 2,
         {0, maskOne, one, one, one, 1u << 27, f(0.5f)}},
        {"SRTransmissionThinSurface", "    Color = 0.5 0.25 1\n    Use Albedo = 0\n    Scatter = 2\n",
         MaterialRenderer::Raster, 2, {0, maskOne, f(0.5f), f(0.25f), one, 0, one}},
        // Subsurface: the raster renderer writes the colour, the depth itself and the
        // translucency bit; traced renderers the colour times the depth in scene units
        // (1 mm in cm units: 0.1).
        {"SRTransmissionSubsurfaceDiffusion", "", MaterialRenderer::Raster, 1,
         {0, maskOne, one, f(0.25f), f(0.125f), one, 1u << 28, 0, 0, 0, 0}},
        {"SRTransmissionSubsurfaceDiffusion", "", MaterialRenderer::RayTraced, 1,
         {0, maskOne, f(0.1f), f(0.025f), f(0.0125f), 0, 0, 0, 0, 0, 0}},
        {"SRTransmissionSubsurfaceDiffusion", "", MaterialRenderer::Hybrid, 0,
         {0, maskOne, one, f(0.25f), f(0.125f), 0, 0, 0, 0, 0, 0}},
        // Fuzz 0.5 scales its colour by 2 (four times the fuzz), by 0.5 for paint and export.
        {"SRTransmissionSubsurfaceDiffusion", "    Fuzz = 0.5\n    Fuzz Color = 1 0.5 0.25\n    Use Translucency = 0\n"
                                              "    Mask Fuzz with Gloss = 1\n",
         MaterialRenderer::Raster, 1,
         {0, maskOne, one, f(0.25f), f(0.125f), one, 0, f(2.0f), one, f(0.5f), 1u << 27}},
        {"SRTransmissionSubsurfaceDiffusion", "    Fuzz = 0.5\n    Fuzz Color = 1 0.5 0.25\n",
         MaterialRenderer::PaintFill, 1,
         {0, maskOne, one, f(0.25f), f(0.125f), one, 1u << 28, f(0.5f), f(0.25f), f(0.125f), 0}},
        {"SRTransmissionSubsurfaceDiffusion", "    Fuzz = 0.5\n", MaterialRenderer::WebExport, 1,
         {0, maskOne, one, f(0.25f), f(0.125f), one, 1u << 28, f(0.5f), f(0.5f), f(0.5f), 0}},
        // Volumetric scattering: the path tracer takes the anisotropy (clamped) in word 5.
        {"SRTransmissionSubsurfaceScatter", "    Anisotropy = 1\n", MaterialRenderer::RayTraced, 1,
         {0, maskOne, f(0.1f), f(0.025f), f(0.0125f), f(0.99f), 0, 0, 0, 0, 0}},
        {"SRTransmissionSubsurfaceScatter", "    Anisotropy = 0.5\n", MaterialRenderer::Hybrid, 1,
         {0, maskOne, f(0.1f), f(0.025f), f(0.0125f), 0, 0, 0, 0, 0, 0}},
        {"SRTransmissionSubsurfaceScatter", "    Anisotropy = 0.5\n", MaterialRenderer::Raster, 1,
         {0, maskOne, one, f(0.25f), f(0.125f), one, 1u << 28, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = transmission(c.className, c.lines);
        ASSERT_TRUE(m) << c.className;
        SceneRenderOptions options;
        options.units = c.units;
        RenderState state(options);
        // The corners differ by 1, 2 and 3, the mesh size behind the expected thickness of 1.6 in
        // word 5 of the refraction records. The box is off centre, so using a corner in place of
        // the size would give another number.
        state.meshWorldBounds = AxisBounds(vec3(-1, 0, 2), vec3(0, 2, 5));
        EXPECT_EQ(recordWords(m->getSubroutine(4), c.renderer, &state), c.words)
            << c.className << " renderer " << uint32_t(c.renderer) << "\n" << c.lines;
    }
}

// Feeds values that are not finite through the setters, which accept them, and checks that the
// record holds usable numbers. NaN ends up as the field's default, while infinity is held to the
// end of the range.
TEST(TransmissionSubroutines, NaNAndInfinitiesNeverReachTheRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SmartReference<Material> m = transmission("SRTransmissionRefraction");
    ASSERT_TRUE(m);
    // The plain pointer is taken from the material, so m has to stay in scope for as long as sub
    // is used.
    MaterialSubroutine* sub = m->getSubroutine(4);
    // The index has to be written rather than derived. Otherwise word 2 would be 0, as in the
    // default record, and the NaN given to Refractive Index would not be put to the test.
    sub->setValueBool("Derive Refractive Index from Reflectivity", false, 0);
    for (const char* name : {"Refractive Index", "Roughness Bias", "Distortion Limit", "Scatter;v2",
                             "Scatter Anisotropy", "Mask"})
        ASSERT_TRUE(sub->setValueFloat(name, nan, 0)) << name;
    ASSERT_TRUE(sub->setValueFloat("Depth (cm)", inf, 0));
    SceneRenderOptions options;
    RenderState state(options);  // no mesh bounds: thickness 0
    const std::vector<uint32_t> w = recordWords(sub, MaterialRenderer::Raster, &state);
    ASSERT_EQ(w.size(), 16u);
    // The mask, the index and the pair in word 4 match what untouched fields give: 1 and 0, 1.5,
    // and -0 with 0.9, where 0.9 is 1 minus the default distortion limit of 0.1.
    EXPECT_EQ(w[1], Binder::packedVec2(1.0f, 0.0f));
    EXPECT_EQ(floatOf(w[2]), 1.5f);
    EXPECT_EQ(w[4], Binder::packedVec2(-0.0f, 0.9f));
    EXPECT_EQ(w[5], 0u);
    EXPECT_EQ(floatOf(w[9]), 1000.0f / 100.0f);  // the range's top, cm to m
    EXPECT_EQ(w[14], 0u);
    // Covers the words without a check of their own, such as the scatter colour in words 11 to 13,
    // where a NaN scatter amount would spread by multiplication.
    for (uint32_t word : w)
        EXPECT_FALSE(std::isnan(floatOf(word)) || std::isinf(floatOf(word))) << std::hex << word;
}

// Entries and defines are compared as ordered lists. The more specific entry comes first and
// transmissivityBase last, and TRANSMISSION closes the defines. Pass 18 is the exception for the
// classes tried with it: no entries, and TRANSMISSION as the only define.
TEST(TransmissionSubroutines, EntriesAndDefinesPerPass)
{
    struct Case {
        const char* className;
        MaterialPass pass;
        std::vector<std::string> entries;
        std::vector<std::string> defines;
    };
    const std::string base = "transmissivity/transmissivityBase";
    // The materials here keep Strict Normals at its default of 0 and WithStrictNormals is still
    // expected, so the define goes with the class and the pass, not with the value of the field.
    const std::vector<std::string> strict = {"WithStrictNormals", "TRANSMISSION"};
    const std::vector<std::string> plain = {"TRANSMISSION"};
    // The two subsurface classes share most entries. In pass 3 SRTransmissionSubsurfaceScatter
    // also expects the diffusion entry, while passes 1 and 13 expect its own scatter entry.
    // TransmissionIsDiffuse is expected in one row only, diffusion in pass 4.
    const std::vector<Case> cases = {
        {"SRTransmissionRefraction", 5,
         {"transmission/scatterRefraction", "transmission/refraction", "transmissivity/refractionRaster",
          "transmissivity/refractionBase", base},
         strict},
        {"SRTransmissionRefraction", 2, {"transmissivity/refraction", "transmissivity/refractionBase", base}, strict},
        {"SRTransmissionRefraction", 12,
         {"transmission/sampleRefraction", "transmissivity/refraction", "transmissivity/refractionBase", base},
         strict},
        {"SRTransmissionRefraction", 17,
         {"transmission/sampleRefraction", "transmissivity/refractionHybrid", "transmissivity/refractionBase", base},
         strict},
        {"SRTransmissionRefraction", 14, {"transmissivity/refractionRaster", "transmissivity/refractionBase", base},
         strict},
        {"SRTransmissionRefraction", 20, {"transmissivity/refractionBase", base}, strict},
        {"SRTransmissionRefraction", 18, {}, plain},
        {"SRTransmissionThinSurface", 5, {"transmission/lightThinSurface", "transmissivity/thinSurface", base},
         strict},
        {"SRTransmissionThinSurface", 14, {"transmission/sampleThinSurface", "transmissivity/thinSurface", base},
         strict},
        {"SRTransmissionThinSurface", 16, {"transmissivity/thinSurface", base}, strict},
        {"SRTransmissionThinSurface", 18, {}, plain},
        {"SRTransmissionSubsurfaceDiffusion", 4,
         {"transmission/prepassSubsurface", "transmissivity/subsurfaceRaster", "transmissivity/subsurfaceBase", base},
         {"TransmissionIsDiffuse", "TRANSMISSION"}},
        {"SRTransmissionSubsurfaceDiffusion", 3,
         {"transmissivity/subsurfaceDiffusion", "transmissivity/subsurfaceBase", base}, plain},
        {"SRTransmissionSubsurfaceDiffusion", 5,
         {"transmission/lightSubsurface", "transmissivity/subsurfaceRaster", "transmissivity/subsurfaceBase", base},
         plain},
        {"SRTransmissionSubsurfaceDiffusion", 8,
         {"transmission/scatterSubsurface", "transmissivity/subsurfaceRaster", "transmissivity/subsurfaceBase", base},
         plain},
        {"SRTransmissionSubsurfaceDiffusion", 15,
         {"transmission/sampleSubsurfaceDiffusion", "transmissivity/subsurfaceDiffusion",
          "transmissivity/subsurfaceBase", base},
         plain},
        {"SRTransmissionSubsurfaceDiffusion", 19, {"transmissivity/subsurfaceRaster", "transmissivity/subsurfaceBase", base},
         plain},
        {"SRTransmissionSubsurfaceDiffusion", 10, {"transmissivity/subsurfaceBase", base}, plain},
        {"SRTransmissionSubsurfaceDiffusion", 20,
         {"transmissivity/subsurfaceExport", "transmissivity/subsurfaceBase", base}, plain},
        {"SRTransmissionSubsurfaceDiffusion", 18, {}, plain},
        {"SRTransmissionSubsurfaceScatter", 1, {"transmissivity/subsurfaceScatter", "transmissivity/subsurfaceBase", base},
         plain},
        {"SRTransmissionSubsurfaceScatter", 3,
         {"transmissivity/subsurfaceDiffusion", "transmissivity/subsurfaceBase", base}, plain},
        {"SRTransmissionSubsurfaceScatter", 13,
         {"transmission/sampleSubsurfaceScatter", "transmissivity/subsurfaceScatter", "transmissivity/subsurfaceBase",
          base},
         plain},
        {"SRTransmissionSubsurfaceScatter", 16,
         {"transmission/sampleSubsurfaceDiffusion", "transmissivity/subsurfaceDiffusion",
          "transmissivity/subsurfaceBase", base},
         plain},
        {"SRTransmissionSubsurfaceScatter", 23, {"transmissivity/subsurfaceRaster", "transmissivity/subsurfaceBase", base},
         plain},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = transmission(c.className);
        ASSERT_TRUE(m);
        const BuiltNames b = buildNames(m->getSubroutine(4), c.pass);
        EXPECT_EQ(b.entries, c.entries) << c.className << " pass " << c.pass;
        EXPECT_EQ(b.defines, c.defines) << c.className << " pass " << c.pass;
    }
}

// The hints are read straight after loading. For refraction the volumetric hint needs both a depth
// and a scatter above zero, as the three rows show: scatter alone gives false, depth 10 with
// scatter 0.05 gives true, and depth 10 with scatter 0 gives false. The subsurface classes give
// true with their defaults.
TEST(TransmissionSubroutines, HintsAndQueries)
{
    struct Case {
        const char* className;
        std::string lines;
        uint32_t compositeHint;
        uint32_t traversal;
        bool volumetric;
        bool scatterMask;
    };
    for (const Case& c : {
             // No depth: no volume, whatever the scatter holds.
             Case{"SRTransmissionRefraction", "    Scatter;v2 = 1\n", 1, 4, false, false},
             Case{"SRTransmissionRefraction", "    Depth (cm) = 10\n    Scatter;v2 = 0.05\n", 1, 4, true, false},
             Case{"SRTransmissionRefraction", "    Depth (cm) = 10\n    Scatter;v2 = 0\n", 1, 4, false, false},
             Case{"SRTransmissionThinSurface", "", 1, 4, false, false},
             Case{"SRTransmissionSubsurfaceDiffusion", "", 0, 3, true, true},
             Case{"SRTransmissionSubsurfaceScatter", "", 0, 0, true, true},
         }) {
        SmartReference<Material> m = transmission(c.className, c.lines);
        ASSERT_TRUE(m);
        MaterialSubroutine* sub = m->getSubroutine(4);
        EXPECT_EQ(sub->getCompositeHint(), c.compositeHint) << c.className;
        // The traversal value tells the two subsurface classes apart, 3 for diffusion and 0 for
        // scatter, while their other hints agree.
        EXPECT_EQ(sub->getTraversalFlags(), c.traversal) << c.className;
        EXPECT_EQ(sub->getVolumetricHint(), c.volumetric) << c.className << c.lines;
        EXPECT_EQ(sub->getScatterMaskBit(), c.scatterMask) << c.className;
        EXPECT_FALSE(sub->isSecondary());
    }
}

// The scatter sliders are enabled once there is a depth, and the index slider once the index is no
// longer derived. Each depends on its own switch, so a row that turns one on expects the other to
// stay off.
TEST(TransmissionSubroutines, RefractionFieldsFollowDepthAndDeriveSwitch)
{
    struct Case {
        std::string lines;
        bool scatterEnabled;
        bool indexEnabled;
    };
    for (const Case& c : {Case{"", false, false},
                          Case{"    Depth (cm) = 2\n", true, false},
                          Case{"    Derive Refractive Index from Reflectivity = 0\n", false, true}}) {
        SmartReference<Material> m = transmission("SRTransmissionRefraction", c.lines);
        ASSERT_TRUE(m);
        // The sliders are inspected only after finalize has run on the loaded values.
        m->getSubroutine(4)->finalize(0);
        // A field that is missing, is not a float or has no slider also counts as disabled. Each
        // of the three names is expected to be enabled in at least one row, which shows that the
        // lookup finds it.
        auto enabled = [&](const char* name) {
            auto* f = dynamic_cast<MatFieldFloat*>(m->getSubroutine(4)->getField(name, 0));
            return f && f->slider && f->slider->getEnabled();
        };
        EXPECT_EQ(enabled("Scatter;v2"), c.scatterEnabled) << c.lines;
        EXPECT_EQ(enabled("Scatter Anisotropy"), c.scatterEnabled) << c.lines;
        EXPECT_EQ(enabled("Refractive Index"), c.indexEnabled) << c.lines;
    }
}

TEST(TransmissionSubroutines, OldRefractionFilesConvert)
{
    struct Case {
        std::string lines;
        float depth, scatter;
        bool useAlbedo, invertMask;
        float anisotropy;
        int channel;
    };
    // The old Scatter and the present Scatter;v2 are separate names with different meanings, so an
    // old value is converted rather than copied. In the second row 400 x 0.05 x 0.5 = 10, which is
    // held to 1. With absorption 0 there is nothing to divide by, so the depth keeps its default
    // of 0. In the third row an Alpha Map turns Use Albedo off and inverts the mask, and the old
    // Channel becomes the mask's channel.
    for (const Case& c : {
             // Density 2 with the default absorption: depth 1 / (2 x 0.05) = 10 cm,
             // scatter 0.1 x 0.5 = 0.05.
             Case{"    Density = 2\n    Scatter = 0.5\n", 10.0f, 0.05f, true, false, 0.0f, 0},
             // No absorption: the depth stays, the scatter still converts (clamped to 1).
             Case{"    Density = 400\n    Absorption = 0\n    Scatter = 0.5\n", 0.0f, 1.0f, true, false, 0.0f, 0},
             Case{std::string("    Alpha Map = ") + kTransmissionEmptyMap + "    Channel = 2\n    Anisotropy = -0.5\n", 0.0f, 0.0f,
                  false, true, -0.5f, 2},
         }) {
        SmartReference<Material> m = transmission("SRTransmissionRefraction", c.lines);
        ASSERT_TRUE(m) << c.lines;
        MaterialSubroutine* sub = m->getSubroutine(4);
        sub->finalizeFields(0);
        // No row expects -1, so a number that is not filled in by its getter fails the comparison.
        float depth = -1, scatter = -1, anisotropy = -1;
        bool useAlbedo = false, invert = false;
        int channel = -1;
        sub->getValueFloat("Depth (cm)", depth, 0);
        sub->getValueFloat("Scatter;v2", scatter, 0);
        sub->getValueFloat("Scatter Anisotropy", anisotropy, 0);
        sub->getValueBool("Use Albedo", useAlbedo, 0);
        sub->getValueBool("Invert;Mask", invert, 0);
        sub->getValueEnum("Channel;Mask", channel, 0);
        // Depth and scatter come out of arithmetic with factors such as 0.05 that have no exact
        // binary form, so they get a tolerance. The anisotropy is carried over unchanged and is
        // compared exactly.
        EXPECT_NEAR(depth, c.depth, 1e-4f) << c.lines;
        EXPECT_NEAR(scatter, c.scatter, 1e-6f) << c.lines;
        EXPECT_EQ(useAlbedo, c.useAlbedo) << c.lines;
        EXPECT_EQ(invert, c.invertMask) << c.lines;
        EXPECT_EQ(anisotropy, c.anisotropy) << c.lines;
        EXPECT_EQ(channel, c.channel) << c.lines;
        // The old names are not written back.
        StringParse out;
        sub->toString(out, Serializer::HintSceneFile, 0);
        EXPECT_EQ(out.str().find("Density"), std::string::npos);
    }
}

// Modes 22, 24 and 25 follow lpDA, lpdA and lpDdA in that order, and mode 0 gives 1 with all three
// off. In the rows for bounces 0 and 1 the other two flags are set opposite to the one that
// counts, so reading the wrong flag gives the wrong answer. At bounce 2 mode 22 gives 1 although
// lpDA is off.
TEST(TransmissionSubroutines, SubsurfaceLightingSwitchFollowsTheLightingViews)
{
    struct Case {
        int32_t mode;
        int32_t bounce;
        bool lpDA, lpdA, lpDdA;
        int32_t expected;
    };
    for (const Case& c : {Case{0, 0, false, false, false, 1}, Case{22, 0, false, true, true, 0},
                          Case{22, 1, true, false, false, 1}, Case{24, 1, true, false, true, 0},
                          Case{24, 0, false, true, false, 1}, Case{25, 0, true, true, false, 0},
                          Case{25, 0, false, false, true, 1}, Case{22, 2, false, false, false, 1}}) {
        SceneRenderOptions options;
        options.componentViewMode = c.mode;
        options.componentOptions.lpDA = c.lpDA;
        options.componentOptions.lpdA = c.lpdA;
        options.componentOptions.lpDdA = c.lpDdA;
        RenderState state(options);
        // The bounce belongs to the render state and not to the options, so it is set after the
        // state has been built from them.
        state.bounce = c.bounce;
        EXPECT_EQ(SRTransmissionSubsurface::lightingSwitch(&state), c.expected) << c.mode << " bounce " << c.bounce;
    }
}
