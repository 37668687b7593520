/*
 * Pins down how MTL library text becomes material text and then materials. The early tests hand a
 * library string to the parser and search the section text it returns; the fixture tests do the
 * same beside real files in a scratch folder, because texture statements are resolved against the
 * disk. The later tests write a library file, load it through createFromMtl and look at the
 * subroutine slots of the materials or at the contents of the set. Expected text is compared
 * literally, so number formatting, field order and line breaks count as behaviour.
 */
#include "material/MtlMaterialText.h"

#include "core/FileSystem_testutil.h"
#include "io/MaterialImportTestSupport.h"
#include "material/MaterialSet.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Uses EXPECT because GoogleTest's ASSERT macros return without a value and cannot stand in a
// function that returns a string. An empty entry list gives an empty string, which keeps
// entries[0] from being read.
std::string only(const std::string& library, const std::string& folder = "/nonexistent")
{
    const std::vector<MtlMaterialText::Entry> entries = MtlMaterialText::parse(library, folder);
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? std::string() : entries[0].text;
}

// A plain substring search, so an expected string that spans several lines also fixes their order
// and that nothing lies between them.
bool has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// Closing sections expected at the end of the text for the default material and for illumination
// models 0 to 11.
const char* kTail = "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";

TEST(MtlText, LambertianByDefault)
{
    // Equality instead of a search, so an extra or reordered section fails too. With no illum
    // statement the diffusion is Lambertian.
    EXPECT_EQ(only("newmtl plain\nKd 0.5\n"), std::string("@Sub SRDiffusion = SRDiffusionLambertian\n@End\n"
                                                          "@Sub SRAlbedo = SRAlbedoMap\n"
                                                          "Color = 0.500000 0.500000 0.500000\n@End\n") +
                                                  kTail);
}

TEST(MtlText, Colours)
{
    struct Case {
        const char* kd;
        const char* color;
    };
    // With fewer than three numbers the first one fills all components: 0.25 0.75 gives 0.25 three
    // times and the 0.75 is dropped. After a spectral file name the factor becomes the grey, or 1
    // if there is none.
    const Case cases[] = {
        {"0.5", "Color = 0.500000 0.500000 0.500000"},
        {"0.1 0.2 0.3", "Color = 0.100000 0.200000 0.300000"},
        {"0.25 0.75", "Color = 0.250000 0.250000 0.250000"},
        {"spectral file.rfl 0.5", "Color = 0.500000 0.500000 0.500000"},
        {"spectral file.rfl", "Color = 1.000000 1.000000 1.000000"},
        {"xyz 1", "Color = 1.000000 1.000000 1.000000"},  // X = Y = Z = 1 rows sum to 1
    };
    for (const Case& c : cases)
        EXPECT_TRUE(has(only(std::string("newmtl m\nKd ") + c.kd + "\n"), c.color)) << c.kd;
    // The white point in XYZ gives a colour with three positive components.
    const std::string text = only("newmtl m\nKd xyz 0.9505 1.0 1.089\n");
    float r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("Color = "), "Color = %f %f %f", &r, &g, &b), 3);
    EXPECT_GT(r, 0.0f);
    EXPECT_GT(g, 0.0f);
    EXPECT_GT(b, 0.0f);
}

TEST(MtlText, IlluminationModels)
{
    struct Case {
        int illum;
        bool lambert, unlit, specular, transparency, catcher;
    };
    // Columns follow the bool members in order. Model 4 thus expects Lambertian, reflection and
    // dithered transparency, while 11 expects none of the five.
    const Case cases[] = {
        {0, false, true, false, false, false}, {1, true, false, false, false, false},
        {2, true, false, true, false, false},  {3, true, false, true, false, false},
        {4, true, false, true, true, false},   {5, true, false, true, false, false},
        {6, true, false, true, true, false},   {7, true, false, true, true, false},
        {8, true, false, true, false, false},  {9, true, false, true, true, false},
        {10, false, false, false, false, true}, {11, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Opacity stays at 0.5 for all models, so a missing transparency section is down to the
        // model and not to an opaque d.
        const std::string text = only("newmtl m\nd 0.5\nillum " + std::to_string(c.illum) + "\n");
        EXPECT_EQ(has(text, "SRDiffusionLambertian"), c.lambert) << c.illum;
        EXPECT_EQ(has(text, "SRDiffusionUnlit"), c.unlit) << c.illum;
        EXPECT_EQ(has(text, "@Sub SRReflection = SRReflectionGGX"), c.specular) << c.illum;
        EXPECT_EQ(has(text, "SRTransparencyDither"), c.transparency) << c.illum;
        EXPECT_EQ(has(text, "@Sub SRDiffusion = SRDiffusionShadowCatcher\nFadeout = 0\n@End\n\n"), c.catcher) << c.illum;
        EXPECT_TRUE(text.ends_with(kTail)) << c.illum;
    }
    EXPECT_TRUE(has(only("newmtl m\nillum 10\n"),
                    "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = nil\nColor = 1 1 1\n@End\n\n"));
}

TEST(MtlText, SpecularAndGloss)
{
    // Three equal Ks components are written as one Intensity with no Color row, since @End follows
    // directly. Ns 100 is converted to a gloss value, not copied.
    const std::string grey = only("newmtl m\nillum 2\nKs 0.5 0.5 0.5\nNs 100\n");
    EXPECT_TRUE(has(grey, "@Sub SRReflectivity = SRReflectivitySpecularMap\nIntensity = 0.500000\n@End\n"));
    EXPECT_TRUE(has(grey, "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\nChannel = 0\nGloss = 0.485537\n"
                          "Invert = 0\n@End\n"));
    // Unequal components add a Color row beside the Intensity; the two multiply back to Ks, here 1
    // times (1, 0.5, 0.5).
    const std::string tinted = only("newmtl m\nillum 2\nKs 1 0.5 0.5\n");
    EXPECT_TRUE(has(tinted, "Intensity = 1.000000\nColor = 1.000000 0.500000 0.500000\n@End\n"));
    EXPECT_FALSE(has(tinted, "Gloss ="));  // no exponent given
}

TEST(MtlText, Transparency)
{
    // Searching for the bare prefix rules out any kind of transparency section: full opacity drops
    // it although model 4 allows one.
    EXPECT_FALSE(has(only("newmtl m\nillum 4\nd 1\n"), "SRTransparency"));
    EXPECT_TRUE(has(only("newmtl m\nillum 4\nd 0.5\n"), "@Sub SRTransparency = SRTransparencyDither\n"
                                                        "Use Albedo Alpha = 0\nChannel = 0\nAlpha = 0.500000\n@End\n"));
}

class MtlMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"rock.png", "my tex.png", "alpha.png", "Mixed Case.PNG", "bump.png", "disp.png", "old rock.png"})
            touch(name);
        // An output stream does not create directories, so sub has to exist before inner.png is
        // written.
        std::filesystem::create_directory(folder / "sub");
        touch("sub/inner.png");
    }
    // One byte is enough, as the tests need the files to be found, not decoded. The temporary
    // stream closes at the end of the statement, so the file is complete on return.
    void touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
    std::string text(const std::string& library) { return only(library, folder.path()); }
    ScratchFolder folder;
};

TEST_F(MtlMaps, MapStatements)
{
    struct Case {
        const char* statement;
        const char* expected;  // null: no texture line at all
    };
    // Options must be skipped with the right number of arguments or the file name starts at the
    // wrong word: -o takes 1 2 3 here, -s the single 2. The rest of the line is one name, so old
    // rock.png must not shrink to the existing rock.png. Names match regardless of case and are
    // written with the spelling on disk.
    const Case cases[] = {
        {"map_Kd rock.png", "Albedo Map = @Tex file \"rock.png\" wrap 1  @EndTex\n"},
        {"map_Kd -clamp on rock.png", "Albedo Map = @Tex file \"rock.png\" wrap 0  @EndTex\n"},
        {"map_Kd -clamp off -o 1 2 3 -s 2 -bm 3 rock.png", "Albedo Map = @Tex file \"rock.png\" wrap 1  @EndTex\n"},
        {"map_Kd -blendu on my tex.png", "Albedo Map = @Tex file \"my tex.png\" wrap 1  @EndTex\n"},
        {"map_Kd old rock.png", "Albedo Map = @Tex file \"old rock.png\" wrap 1  @EndTex\n"},
        {"map_Kd mixed case.png", "Albedo Map = @Tex file \"Mixed Case.PNG\" wrap 1  @EndTex\n"},
        {"map_Kd sub\\inner.png", "Albedo Map = @Tex file \"sub/inner.png\" wrap 1  @EndTex\n"},
        {"map_Kd missing.png", nullptr},
        {"map_Kd /etc/passwd", nullptr},
    };
    for (const Case& c : cases) {
        const std::string t = text(std::string("newmtl m\n") + c.statement + "\n");
        if (c.expected)
            EXPECT_TRUE(has(t, c.expected)) << c.statement << "\n" << t;
        else
            EXPECT_FALSE(has(t, "@Tex")) << c.statement << "\n" << t;
    }
}

TEST_F(MtlMaps, ChannelsBumpAndDisplacement)
{
    // The -bm value is treated differently per map: 2.7 on the bump map is cut to a Scale & Bias
    // of 2, while 0.25 on disp stays a fraction. Channels m and z both become 3. With no d
    // statement Alpha is 1, yet map_d still brings in the transparency section.
    const std::string t = text("newmtl m\nillum 4\nmap_d -imfchan m alpha.png\nmap_Ns -imfchan z rock.png\n"
                               "Ns 100\nmap_Bump -bm 2.7 bump.png\ndisp -bm 0.25 disp.png\n");
    EXPECT_TRUE(has(t, "Use Albedo Alpha = 0\nAlpha Map = @Tex file \"alpha.png\" wrap 1  @EndTex\nChannel = 3\n"
                       "Alpha = 1.000000\n@End\n"));
    EXPECT_TRUE(has(t, "Gloss Map = @Tex file \"rock.png\" wrap 1  @EndTex\nChannel = 3\n"));
    EXPECT_TRUE(has(t, "@Sub SRSurface = SRSurfaceNormalMap\nNormal Map = @Tex file \"bump.png\" wrap 1  @EndTex\n"
                       "Scale & Bias = 2\nFlip X = 0\nFlip Y = 0\nFlip Z = 0\nObject Space = 0\n@End\n"));
    EXPECT_TRUE(has(t, "@Sub SRDisplacement = SRDisplacementHeight\nDisplacement Map = @Tex file \"disp.png\" "
                       "wrap 1  @EndTex\nScale = 0.250000\n@End\n"));
    // Statement words are case-sensitive: "map_bump" is passed over.
    EXPECT_FALSE(has(text("newmtl m\nmap_bump bump.png\n"), "SRSurface"));
    // "bump" is the other spelling.
    EXPECT_TRUE(has(text("newmtl m\nbump bump.png\n"), "Normal Map = @Tex"));
}

TEST(MtlText, LibraryStructure)
{
    // A newmtl inside a comment starts nothing, Kd ahead of the first newmtl is dropped, extra
    // blanks are ignored, and a newmtl without a name still makes an entry.
    const auto entries = MtlMaterialText::parse("# comment newmtl hidden\nKd 0 0 0\nnewmtl first one\nKd 1 0 0\n"
                                                "newmtl second\n  Kd   0 1 0  \nnewmtl\n",
                                                "/nonexistent");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "first");  // a name with spaces keeps its first word
    EXPECT_TRUE(has(entries[0].text, "Color = 1.000000 0.000000 0.000000"));
    EXPECT_TRUE(has(entries[1].text, "Color = 0.000000 1.000000 0.000000"));
    EXPECT_EQ(entries[2].name, "");
    EXPECT_TRUE(MtlMaterialText::parse("", "/").empty());
    EXPECT_TRUE(MtlMaterialText::parse("Kd 1 1 1\nillum 2\n", "/").empty());
}

TEST(MtlText, CreateFromLibraryKeepsTheSetsMaterials)
{
    ScratchFolder folder;
    MaterialSet set;
    EXPECT_TRUE(MtlMaterialText::createFromMtl(set, (folder / "absent.mtl").c_str(), false, true).empty());
    SmartReference<Material> existing = set.create("Shared");
    std::ofstream(folder / "lib.mtl") << "newmtl Shared\nKd 1 0 0\nnewmtl Shared\nKd 0 1 0\n";
    // Passing false as the third argument reuses materials by name: both Shared entries resolve to
    // the one already in the set, so the list holds the same pointer twice.
    const auto fromObj = MtlMaterialText::createFromMtl(set, (folder / "lib.mtl").c_str(), false, true);
    ASSERT_EQ(fromObj.size(), 2u);
    EXPECT_EQ(fromObj[0].get(), existing.get());
    EXPECT_EQ(fromObj[1].get(), existing.get());
    EXPECT_EQ(set.size(), 1u);
}

}  // namespace

namespace {

TEST(MtlText, LibraryRowsReachTheMaterials)
{
    ImportFieldClasses classes;
    ScratchFolder folder;
    MaterialSet set;
    std::ofstream(folder / "lib.mtl") << "newmtl grey stone\nKd 0.5\nKs 0.25 0.25 0.25\nNs 100\nillum 4\nd 0.5\n"
                                         "newmtl plain\nKd 1 0 0\n";
    const auto made = set.createFromMtl((folder / "lib.mtl").c_str(), true, true);
    ASSERT_EQ(made.size(), 2u);
    Material* grey = made[0].get();
    EXPECT_EQ(grey->name, "grey");  // a name with spaces keeps its first word
    EXPECT_EQ(set.get("grey"), grey);
    // Fatal on purpose, because the lines below dereference what importFields returns.
    ASSERT_TRUE(importFields(grey, 2));
    EXPECT_EQ(grey->getSubroutine(2)->getClassName(), "SRAlbedoMap");
    EXPECT_FLOAT_EQ(importFields(grey, 2)->color[1], 0.5f);
    EXPECT_FLOAT_EQ(importFields(grey, 7)->intensity, 0.25f);
    EXPECT_EQ(grey->getSubroutine(6)->getClassName(), "SRMicrosurfaceGlossMap");
    EXPECT_NEAR(importFields(grey, 6)->gloss, 0.485537f, 1e-6f);
    EXPECT_NE(grey->subroutineToString(0, 6, Serializer::HintSceneFile).find("Gloss = 0.485537"), std::string::npos);
    EXPECT_EQ(grey->getSubroutine(13)->getClassName(), "SRTransparencyDither");
    EXPECT_FLOAT_EQ(importFields(grey, 13)->alpha, 0.5f);
    EXPECT_EQ(made[1]->getSubroutine(3)->getClassName(), "SRDiffusionLambertian");
    EXPECT_FLOAT_EQ(importFields(made[1].get(), 2)->color[1], 0.0f);
}

TEST(MtlText, DuplicateNamesByCaller)
{
    ScratchFolder folder;
    std::ofstream(folder / "lib.mtl") << "newmtl Shared\nKd 1 0 0\nnewmtl Shared\nKd 0 1 0\n";
    const std::string lib = folder / "lib.mtl";
    {
        // The palette: fresh names beside the scene's own material.
        MaterialSet set;
        SmartReference<Material> existing = set.create("Shared");
        const auto made = set.createFromMtl(lib.c_str(), true, true);
        ASSERT_EQ(made.size(), 2u);
        // Shared is taken, so numbering starts at 2; the second entry then finds Shared2 taken as
        // well and gets 3.
        EXPECT_EQ(made[0]->name, "Shared2");
        EXPECT_EQ(made[1]->name, "Shared3");
        EXPECT_EQ(set.get("Shared"), existing.get());
        EXPECT_EQ(set.size(), 3u);
    }
    {
        // Without storing, nothing enters the set.
        MaterialSet set;
        const auto made = set.createFromMtl(lib.c_str(), true, false);
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(made[0]->name, "Shared");
        EXPECT_NE(made[0].get(), made[1].get());
        EXPECT_EQ(set.size(), 0u);
    }
}

TEST(MtlText, DamagedLibrariesGiveMaterialsOrNothing)
{
    ImportFieldClasses classes;
    ScratchFolder folder;
    std::ofstream(folder / "d.png") << "x";
    const std::string library = "# lib\nnewmtl a b\nKa 0 0 0\nKd xyz 0.9505 1.0 1.089\nKs spectral s.rfl 0.5\n"
                                "Ns 100\nillum 9\nd 0.5\nmap_Kd -clamp on -o 1 2 -s 3 d.png\n"
                                "map_d -imfchan m d.png\nbump -bm 2 d.png\ndisp d.png\nnewmtl c\nillum 10\n";
    const std::string path = folder / "damaged.mtl";
    // Each run gets a fresh set, so names from one damaged file cannot influence the next. An
    // empty result passes; a returned material must be non-null and have slot 15 filled.
    auto run = [&](const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        MaterialSet set;
        for (const auto& material : set.createFromMtl(path.c_str(), true, true))
            EXPECT_TRUE(material && material->getSubroutine(15)) << bytes;
    };
    // The bound is inclusive: cut 0 tests the empty file and the last cut the undamaged library.
    for (size_t cut = 0; cut <= library.size(); ++cut)
        run(library.substr(0, cut));
    // A fixed seed repeats the same 200 rounds on every run, so a failure can be reproduced.
    // Unsigned overflow in the generator wraps by definition.
    uint32_t seed = 7;
    for (int round = 0; round < 200; ++round) {
        std::string bytes = library;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Flips one bit: the seed shifted by 8 chooses the byte, shifted by 4 the bit. Up to
            // four bits differ per round, fewer if a position repeats.
            bytes[(seed >> 8) % bytes.size()] ^= char(1u << ((seed >> 4) % 8));
        }
        run(bytes);
    }
}

}  // namespace
