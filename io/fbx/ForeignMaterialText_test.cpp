/*
 * Checks the material text against hand-written input: FBX scenes assembled from string snippets
 * and parsed in memory, and Valve key lists passed as strings. The helpers write the FBX snippets,
 * materialText parses them and returns what fromFBX makes of object 1, and the tests compare the
 * result with expected text. One whole-text comparison for each source format pins the order of
 * the blocks, while tables of cases look for single fragments that must or must not appear. The
 * texture path test creates real files, because that lookup depends on what exists on disk.
 */
#include "io/fbx/ForeignMaterialText.h"

#include "io/fbx/FBXTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qorv {
namespace {

using fbxtest::parseScene;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A material (id 1) with its Properties70 body and any extra objects and links.
std::string materialText(const std::string& props, const std::string& objects = "", const std::string& links = "",
                         const std::string& folder = "/fbx/") {
    // props lands inside the Properties70 block and objects after the closed material, so whatever
    // is passed in objects must be complete objects of its own. links takes connection lines such
    // as C: "OP",2,1,"DiffuseColor", which attach object 2 to that property of material 1.
    auto p = parseScene("Material: 1, \"Material::Mat\", \"\" {\n ShadingModel: \"phong\"\n Properties70: {\n" + props +
                            " }\n}\n" + objects,
                        links);
    // EXPECT and a separate return are used because a gtest ASSERT returns without a value and so
    // cannot stand in a function that returns a string. Without the return a failed parse would be
    // dereferenced below.
    EXPECT_TRUE(p);
    if (!p)
        return {};
    return ForeignMaterialText::fromFBX(*p->document->object(1), folder);
}

// std::to_string prints six decimals, so 0.5 enters the scene as 0.500000. The values passed to
// this helper and to number survive that rounding exactly, which lets the tests compare whole
// lines of text.
std::string color(const char* name, double r, double g, double b) {
    return std::string("  P: \"") + name + "\", \"Color\", \"\", \"A\"," + std::to_string(r) + "," + std::to_string(g) + "," +
           std::to_string(b) + "\n";
}

std::string number(const char* name, double v) {
    return std::string("  P: \"") + name + "\", \"Number\", \"\", \"A\"," + std::to_string(v) + "\n";
}

// wrap is the raw WrapModeU value and runs opposite to the flag in the material text: 0, the
// default here, is expected back as "wrap 1", and 1 as "wrap 0". The paths are pasted between the
// quotes unescaped, so a backslash reaches the parser as a single character.
std::string texture(int id, const char* file, const char* relative, int wrap = 0) {
    return "Texture: " + std::to_string(id) + ", \"Texture::T\", \"\" {\n FileName: \"" + file + "\"\n RelativeFilename: \"" +
           relative + "\"\n Properties70: {\n  P: \"WrapModeU\", \"enum\", \"\", \"\"," + std::to_string(wrap) + "\n }\n}\n";
}

TEST(ForeignMaterialText, FBXMaterialKnownText) {
    std::string text = materialText(color("DiffuseColor", 1, 0.5, 0) + number("SpecularFactor", 0.25),
                                    texture(2, "C:\\art\\maps\\wood.png", "maps\\wood.png"),
                                    "C: \"OP\",2,1,\"DiffuseColor\"\n");
    EXPECT_EQ(text,
              "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n"
              "@Sub SRAlbedo = SRAlbedoMap\n"
              "Albedo Map = @Tex file \"/fbx/wood.png\" wrap 1  @EndTex\n"
              "Color = 1.000000 0.500000 0.000000\n@End\n"
              "@Sub SRReflection = SRReflectionGGX\n@End\n"
              "@Sub SRReflectivity = SRReflectivitySpecularMap\n"
              "Color = 0.200000 0.200000 0.200000\n"
              "Intensity = 0.250000\n@End\n"
              "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n@End\n"
              "@Sub SRSurface = SRSurfaceNormalMap\n@End\n"
              "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n");
}

// Blocks that appear only under some conditions. TransparencyFactor is expected back as the alpha
// itself: 0.25 gives Alpha = 0.250000, and 1 gives no block at all unless a texture is linked. The
// factor counts only beside a TransparentColor. The bump case runs its fragment on into "@Sub
// SRSurface", so it also pins the parallax block directly before the surface block.
TEST(ForeignMaterialText, FBXOptionalBlocks) {
    struct Case { const char* what; std::string props, objects, links; std::vector<std::string> present, absent; };
    const Case cases[] = {
        {"transparency 0.25", color("TransparentColor", 1, 1, 1) + number("TransparencyFactor", 0.25), "", "",
         {"@Sub SRTransparency = SRTransparencyDither\nAlpha = 0.250000\n@End\n"}, {}},
        {"transparency 1 without texture", color("TransparentColor", 1, 1, 1) + number("TransparencyFactor", 1), "", "",
         {}, {"SRTransparency"}},
        {"transparency from a texture, factor unset", color("TransparentColor", 1, 1, 1), texture(2, "/x/a.png", "a.png", 1),
         "C: \"OP\",2,1,\"TransparentColor\"\n",
         {"@Sub SRTransparency = SRTransparencyDither\nAlpha Map = @Tex file \"/fbx/a.png\" wrap 0  @EndTex\n@End\n"}, {"Alpha ="}},
        {"factor without transparent colour", number("TransparencyFactor", 0.25), "", "", {}, {"SRTransparency"}},
        {"emission of zero", color("EmissiveColor", 0, 0, 0) + number("EmissiveFactor", 0), "", "", {}, {"SREmissive"}},
        {"emission", color("EmissiveColor", 1, 0, 0) + number("EmissiveFactor", 2), "", "",
         {"@Sub SREmissive = SREmissiveMap\nColor = 1.000000 0.000000 0.000000\nIntensity = 2.000000\n@End\n"}, {}},
        {"bump then displacement", number("Bump", 0) + number("BumpFactor", 0.5) + color("DisplacementColor", 0, 0, 0) +
                                       number("DisplacementFactor", 3),
         "", "", {"SRDisplacementParallaxMap\nDepth = 0.500000\n@End\n@Sub SRSurface", "SRDisplacementHeight\nScale = 3.000000\n"}, {"SRDisplacementVector"}},
        {"vector displacement", color("VectorDisplacementColor", 0, 0, 0) + number("VectorDisplacementFactor", 4), "", "",
         {"@Sub SRDisplacement = SRDisplacementVector\nScale = 4.000000\n@End\n"}, {"ParallaxMap"}},
        {"grey from a number", number("DiffuseColor", 0.5), "", "", {"Color = 0.500000 0.500000 0.500000\n"}, {}},
        {"layered texture is no file texture", "", "LayeredTexture: 2, \"LayeredTexture::L\", \"\" {\n}\n",
         "C: \"OP\",2,1,\"DiffuseColor\"\n", {}, {"Albedo Map"}},
    };
    // Each row is independent and is parsed as a scene of its own, so a failing row does not stop
    // the rest. The label and the full text are printed with the failure because the line number
    // is the same for every row.
    for (const Case& c : cases) {
        std::string text = materialText(c.props, c.objects, c.links);
        for (const std::string& p : c.present)
            EXPECT_TRUE(contains(text, p)) << c.what << " lacks: " << p << "\n" << text;
        for (const std::string& a : c.absent)
            EXPECT_FALSE(contains(text, a)) << c.what << " has: " << a << "\n" << text;
    }
}

// The rows follow the order of preference. The first has an absolute path that exists and a
// relative one that does not; the second has only its relative path on disk, and finding it needs
// the backslash in maps\rel.png turned into a slash. The third has neither and still yields folder
// + "lost.png", so a returned path is no proof that the file exists.
TEST(ForeignMaterialText, TexturePathsFromAnotherMachine) {
    char folderTemplate[] = "/tmp/fbx_material_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    std::string folder = std::string(folderTemplate) + "/";
    std::string sub = folder + "maps";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    // The stream is a temporary, so the file is closed and on disk by the end of the statement,
    // before any lookup runs.
    std::ofstream(folder + "maps/rel.png") << "x";
    std::ofstream(folder + "abs.png") << "x";
    std::string absolute = folder + "abs.png";
    struct Case { const char* what; std::string file, relative, expected; };
    const Case cases[] = {
        {"absolute path that exists", absolute, "elsewhere\\abs.png", absolute},
        {"relative path that exists", "D:\\gone\\rel.png", "maps\\rel.png", folder + "maps/rel.png"},
        {"neither: the base name in the folder", "D:\\gone\\lost.png", "nope\\lost.png", folder + "lost.png"},
        {"no file name", "", "", ""},
    };
    for (const Case& c : cases) {
        // A texture object alone is enough here: texturePath reads the object directly, so no
        // material and no links are needed. There is no Video clip in the scene either, so the
        // embedded copy plays no part.
        auto p = parseScene(texture(2, c.file.c_str(), c.relative.c_str()), "");
        ASSERT_TRUE(p);
        EXPECT_EQ(ForeignMaterialText::texturePath(*p->document->object(2), folder), c.expected) << c.what;
    }
    // rmdir removes only empty directories, so the files go first, then the subfolder, then its
    // parent.
    for (const char* f : {"maps/rel.png", "abs.png"})
        unlink((folder + f).c_str());
    rmdir(sub.c_str());
    rmdir(folderTemplate);
}

// A malformed but readable file in one pass: mixed-case keys, quoted and bare tokens, a comment
// naming a real key, an unparsable number and an unknown key. The unknown key must not take the
// next token as its value, or $alphatest 1 would be lost and the transparency block with it.
TEST(ForeignMaterialText, ValveKnownText) {
    const std::string vmt =
        "\"VertexLitGeneric\"\n{\n"
        "  // a comment $normalmap \"ignored\"\n"
        "  \"$BaseTexture\" \"models\\props/crate_color\"\n"
        "  $NORMALMAP \"[ignored]\"\n"
        "  $specularcolor \"[2 1 1]\"\n"
        "  $SpecularScale 0.5\n"
        "  $specularexponent bad\n"
        "  $unknownkey $alphatest 1\n"
        "}\n";
    // The specular tint [2 1 1] is divided by its largest component, 2, giving 1 0.5 0.5, and the
    // scale is multiplied by it, 0.5 * 2 = 1. The exponent "bad" comes out as 1.000000. The
    // texture keeps only its base name after either kind of slash, gains .tga and is placed in
    // /mat/.
    EXPECT_EQ(ForeignMaterialText::fromValve(vmt, "/mat/", false),
              "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n"
              "@Sub SRAlbedo = SRAlbedoDota\nColor Map = @Tex file \"/mat/crate_color.tga\" @EndTex\n@End\n\n"
              "@Sub SRDiffusion = SRDiffusionDota\n@End\n\n"
              "@Sub SRReflectivity = SRReflectivityDota\n"
              "Specular Exponent = 1.000000\n"
              "Specular Scale = 1.000000\n"
              "Specular Tint = 1.000000 0.500000 0.500000\n@End\n\n"
              "@Sub SRReflection = SRReflectionBlinnPhong\n@End\n\n"
              "@Sub SRTransparency = SRTransparencyAlphaTest\n@End\n\n"
              "@Sub SRTexture = SRTextureUv\n@Sub SRMerge = SRMerge\n@End\n\n");
}

// Separates the rules of the two formats. VMT names have no extension and gain .tga, or .dds for
// the colour warp, whereas VMAT names carry their own. Keys of one format mean nothing in the
// other. The rim row folds as the specular one does: the largest component is 4, so scale 2
// becomes 8 and the tint 0.125 1 0.25. With no scale given there is nothing to fold into, and the
// tint stays as written.
TEST(ForeignMaterialText, ValveKeysByFormat) {
    struct Case { const char* what; const char* content; bool vmat; std::vector<std::string> present, absent; };
    const Case cases[] = {
        {"VMAT keys are case-sensitive", "texturecolor \"materials/crate_color.tga\"\n", true, {}, {"Color Map"}},
        {"VMAT colour key, no extension added", "TextureColor \"materials/crate_color.tga\"\n", true,
         {"Color Map = @Tex file \"/mat/crate_color.tga\" @EndTex\n"}, {}},
        {"VMAT alpha map and masks", "F_ALPHA_TEST 1\nTextureTranslucency \"a.tga\"\nTextureRimMask r.tga\nTextureMetalnessMask m.tga\n", true,
         {"SRTransparencyAlphaTest\nAlpha Map = @Tex file \"/mat/a.tga\" @EndTex\nUse Albedo Alpha = 0\n@End",
          "Rimlight Mask = @Tex file \"/mat/r.tga\"", "Metalness Mask = @Tex file \"/mat/m.tga\""}, {"Mask 1", "Mask 2"}},
        {"VMT masks and warps", "$maskmap1 m1\n$maskmap2 m2\n$fresnelcolorwarp w\n$detail1scale 0.5\n", false,
         {"Mask 1 = @Tex file \"/mat/m1.tga\"", "Mask 2 = @Tex file \"/mat/m2.tga\"", "Fresnel Color Warp = @Tex file \"/mat/w.dds\"",
          "Detail Strength = 0.500000"}, {"Metalness Mask"}},
        {"VMAT key in a VMT file is unknown", "TextureColor x\n", false, {}, {"Color Map"}},
        {"rim tint folded into its scale", "$rimlightscale 2\n$rimlightcolor [0.5 4 1]\n", false,
         {"Rim Light Scale = 8.000000\nRim Light Tint = 0.125000 1.000000 0.250000\n"}, {}},
        {"tint without scale is not folded", "$specularcolor \"[2 1 1]\"\n", false, {"Specular Tint = 2.000000 1.000000 1.000000"}, {"Specular Scale"}},
        {"alpha test off", "$alphatest 0\n", false, {}, {"SRTransparency"}},
        {"malformed switch", "$alphatest yes\n", false, {}, {"SRTransparency"}},
    };
    for (const Case& c : cases) {
        std::string text = ForeignMaterialText::fromValve(c.content, "/mat/", c.vmat);
        for (const std::string& p : c.present)
            EXPECT_TRUE(contains(text, p)) << c.what << " lacks: " << p << "\n" << text;
        for (const std::string& a : c.absent)
            EXPECT_FALSE(contains(text, a)) << c.what << " has: " << a << "\n" << text;
    }

    // A file that cannot be read must be reported through the return value, since a material text
    // could otherwise be built from empty contents.
    std::string text;
    EXPECT_FALSE(ForeignMaterialText::fromValveFile("/nonexistent/folder/x.vmt", text));
}

}  // namespace
}  // namespace qorv
