/*
 * Tests the material set and the Material operations around it: creation from text, template and
 * files, the register of names, layer import, callbacks, unit scaling, clipboard payloads and
 * blend modes. Many tests start from the built-in default text, change one value or class, and
 * look for that mark afterwards to see which text or layer won. The register tests use bare
 * materials and compare exact reference counts, so adding or dropping a local reference there
 * changes the expected numbers. Tests that write files make a temporary folder and remove it at
 * the end.
 */
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSet.h"
#include "material/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

using namespace qorv;

TEST(MaterialSet, BodiesBecomeRealMaterialsAndUnreadableOnesAreKept)
{
    MaterialSet set;
    // Called without arguments, create stores its result under "Default", which is why asking for
    // that name below returns the same object.
    SmartReference<Material> fallback = set.create();
    EXPECT_EQ(fallback->name, "Default");
    EXPECT_TRUE(fallback->text.empty());
    ASSERT_TRUE(fallback->getSubroutine(15));
    EXPECT_EQ(fallback->getSubroutine(2)->getClassName(), "SRAlbedoMap");
    EXPECT_EQ(set.create("Default").get(), fallback.get());

    // This material is built outside the set so that its toString gives a two-layer body; reading
    // that body and writing it again must reproduce it exactly.
    SmartReference<Material> layered(new Material());
    ASSERT_TRUE(layered->fromString(MaterialSet::getDefaultMaterial()));
    layered->setCompositionMode(LayeringHeight);
    layered->addLayer(1);
    const std::string body = layered->toString();
    SmartReference<Material> fromBody = set.create("Steel", body.c_str());
    EXPECT_EQ(fromBody->getLayerCount(), 2u);
    EXPECT_EQ(fromBody->toString(), body);

    // The log is captured before the unreadable body is given, so that its one message is counted.
    qorv::testing::LogLines log;
    SmartReference<Material> odd = set.create("Odd", "shader text");
    EXPECT_EQ(odd->text, "shader text");
    // A body that could not be read is kept in text and written back unchanged, so saving does not
    // lose it.
    EXPECT_EQ(odd->toString(), "shader text");
    EXPECT_EQ(log.count("Material 'Odd' could not be read"), 1u);
    // The three are Default, Steel and Odd; the second request for Default and the layered
    // material, which was never stored, add nothing.
    EXPECT_EQ(set.size(), 3u);
}

TEST(MaterialSet, MaterialFiles)
{
    char folder[] = "/tmp/lantrix-matset-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string good = std::string(folder) + "/Brushed Metal.lqmat";
    const std::string bad = std::string(folder) + "/bad.lqmat";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(good) << MaterialSet::getDefaultMaterial();
    std::ofstream(bad) << "not a material";
    MaterialSet set;
    SmartReference<Material> m = set.createFromLQMat("Brushed Metal", good.c_str());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "Brushed Metal");
    EXPECT_EQ(set.get("Brushed Metal"), m.get());
    EXPECT_FALSE(set.createFromLQMat("Bad", bad.c_str()));
    // A file that cannot be read must not leave an entry behind under the requested name.
    EXPECT_EQ(set.get("Bad"), nullptr);
    EXPECT_FALSE(set.createFromLQMat("Missing", (std::string(folder) + "/missing.lqmat").c_str()));
    // The folder's path has no .lqmat ending, so its name alone is enough to refuse it.
    EXPECT_FALSE(set.createFromLQMat("Folder", folder));
    EXPECT_FALSE(set.createFromLQMat("Null", nullptr));
    // The extension is matched exactly, before the disk is looked at.
    const std::string upper = std::string(folder) + "/upper.LQMAT";
    // The content is good, which leaves the upper-case extension as the one reason for refusal.
    std::ofstream(upper) << MaterialSet::getDefaultMaterial();
    EXPECT_FALSE(set.createFromLQMat("Upper", upper.c_str()));
    // A null name is "Default"; a name equal to the path names the material by the path.
    EXPECT_EQ(set.createFromLQMat(nullptr, good.c_str())->name, "Default");
    EXPECT_EQ(set.createFromLQMat(good.c_str(), good.c_str())->name, good);
    // Without storing the set is left alone.
    SmartReference<Material> loose = set.createFromLQMat("Loose", good.c_str(), false);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->name, "Loose");
    EXPECT_EQ(set.get("Loose"), nullptr);
    // The files go first, since rmdir takes only an empty folder.
    std::remove(upper.c_str());
    std::remove(good.c_str());
    std::remove(bad.c_str());
    rmdir(folder);
}

namespace {

// A folder of its own for one test, removed with what it holds.
struct Scratch {
    Scratch()
    {
        // mkdtemp writes the final name into the array it is given, so the array has to be
        // writable and is copied to path afterwards.
        char pattern[] = "/tmp/lantrix-matimport-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~Scratch()
    {
        // Only files made through write are known here; one made in the folder by other means
        // would keep rmdir from removing it.
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(path.c_str());
    }
    // Returns the full path of the new file, which is already closed and can be read at once.
    std::string write(const char* name, const std::string& body)
    {
        files.push_back(path + "/" + name);
        std::ofstream(files.back()) << body;
        return files.back();
    }
    std::string path;
    std::vector<std::string> files;
};

// Reads the value the import tests use as a mark for telling layers apart. It starts at -1, which
// no test sets, so a read that leaves it alone shows up as a mismatch.
float albedoScale(const Material& m, uint32_t layer)
{
    float v = -1;
    m.getSubroutine(2)->getValueFloat("Scale", v, layer);
    return v;
}

}  // namespace

TEST(MaterialImport, LayersOfAFileGoAboveTheLayerInFileOrder)
{
    // Declared first and therefore destroyed last, after the materials of this test.
    qorv::testing::TestDataClasses classes;
    SmartReference<Material> source(new Material());
    ASSERT_TRUE(source->fromString(MaterialSet::getDefaultMaterial()));
    source->setCompositionMode(LayeringHeight);
    source->addLayer(1);
    source->addLayer(2);
    // Layers 0, 1 and 2 of the file are marked 0.1, 0.2 and 0.3, so their order can be read back
    // after the import.
    for (uint32_t layer = 0; layer < 3; ++layer)
        source->getSubroutine(2)->setValueFloat("Scale", 0.1f * float(layer + 1), layer);
    Scratch scratch;
    const std::string three = scratch.write("three.lqmat", source->toString());

    SmartReference<Material> target(new Material());
    ASSERT_TRUE(target->fromString(MaterialSet::getDefaultMaterial()));
    target->setCompositionMode(LayeringMask);
    target->addLayer(1);
    std::vector<uint32_t> added;
    // Set after the target's own addLayer, so that just the layers brought in by the import are
    // recorded.
    target->layerAddedCallback = [&](uint32_t l) { added.push_back(l); };
    ASSERT_TRUE(target->importMaterialLayers(1, three.c_str()));
    // Two layers plus three from the file make five; those of the file take indices 2 to 4,
    // directly above layer 1.
    ASSERT_EQ(target->getLayerCount(), 5u);
    EXPECT_EQ(albedoScale(*target, 2), 0.1f);
    EXPECT_EQ(albedoScale(*target, 3), 0.2f);
    EXPECT_EQ(albedoScale(*target, 4), 0.3f);
    // Each layer is reported at index 2, which fits inserting from the last to the first: 0.3 goes
    // in at 2, 0.2 pushes it to 3, and 0.1 pushes both up, leaving 0.1, 0.2, 0.3.
    EXPECT_EQ(added, (std::vector<uint32_t>{2, 2, 2}));
    // One setting for each layer above the base: five layers, four settings.
    EXPECT_EQ(target->getCompositor()->getSettingCount(), 4u);

    // A one-layer file fills the given layer.
    SmartReference<Material> single(new Material());
    ASSERT_TRUE(single->fromString(MaterialSet::getDefaultMaterial()));
    single->getSubroutine(2)->setValueFloat("Scale", 0.875f, 0);
    const std::string one = scratch.write("one.lqmat", single->toString());
    std::vector<uint32_t> changed;
    target->layerChangedCallback = [&](uint32_t l) { changed.push_back(l); };
    // Layer 3 held 0.2 from the first import. It is overwritten in place, so the layer count stays
    // at five.
    ASSERT_TRUE(target->importMaterialLayers(3, one.c_str()));
    EXPECT_EQ(target->getLayerCount(), 5u);
    EXPECT_EQ(albedoScale(*target, 3), 0.875f);
    // Just the last report is compared, so an import may report more than once as long as it ends
    // with the filled layer.
    EXPECT_EQ(changed.back(), 3u);

    // Layer 9 lies past the five that exist; the file itself is good.
    EXPECT_FALSE(target->importMaterialLayers(9, one.c_str()));
    EXPECT_FALSE(target->importMaterialLayers(1, (scratch.path + "/missing.lqmat").c_str()));
    // A library without materials gives nothing; its first material fills the layer.
    EXPECT_FALSE(target->importMaterialLayers(1, scratch.write("empty.mtl", "# nothing\n").c_str()));
    EXPECT_TRUE(target->importMaterialLayers(1, scratch.write("x.mtl", "newmtl a\n").c_str()));
    // The library's material went into layer 1 and no layer was inserted.
    EXPECT_EQ(target->getLayerCount(), 5u);
}

TEST(MaterialImport, LayerAndTileAsMaterial)
{
    qorv::testing::TestDataClasses classes;
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
    m->name = "Bricks";
    m->setCompositionMode(LayeringVertexColor);
    m->addLayer(1);
    // The mark is set on layer 1 and looked for on layer 0 below, because the extracted layer
    // becomes the base of its own material.
    m->getSubroutine(2)->setValueFloat("Scale", 0.625f, 1);
    SmartReference<Material> layer = m->layerAsMaterial(1);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getLayerCount(), 1u);
    EXPECT_EQ(albedoScale(*layer, 0), 0.625f);
    // Two layers have indices 0 and 1, so 2 is the first one out of range.
    EXPECT_FALSE(m->layerAsMaterial(2));

    m->setTextureMode(TextureModeUDIM);
    // UDIM tiles are numbered 1001 + u + 10 * v, so 1012 is the tile at u = 1, v = 1.
    SmartReference<Material> tile = m->tileAsMaterial(1012);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->name, "Bricks_1012");
    // The copy stands for a single tile and so goes back to plain UV mode, while its layers are
    // kept.
    EXPECT_EQ(tile->getTextureMode(), TextureModeUV);
    EXPECT_EQ(tile->getLayerCount(), 2u);

    // Without texture sets holding textures there is nothing to size an export by.
    uint32_t w = 7, h = 9;
    // 7 and 9 are arbitrary marks: on failure the outputs must be left as the caller set them.
    EXPECT_FALSE(m->recommendExportResolution(w, h));
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(h, 9u);
}

TEST(MaterialNotification, CallbacksRunWhereTheyShould)
{
    // The callbacks are attached to an empty material before any text is read, so those fired
    // during reading are counted too.
    SmartReference<Material> m(new Material());
    int layerMode = 0, previews = 0, panel = 0, thumbs = 0;
    std::vector<uint32_t> added;
    m->layerModeCallback = [&] { ++layerMode; };
    m->previewsCallback = [&] { ++previews; };
    m->compositorPanelCallback = [&] { ++panel; };
    m->thumbnailCallback = [&] { ++thumbs; };
    m->layerAddedCallback = [&](uint32_t l) { added.push_back(l); };
    // One compositor block and one extra layer: the layer mode is reported once and the added
    // layer as index 1.
    ASSERT_TRUE(m->fromString("@Sub SRMerge = SRMerge\n@End\n@LayerCompositor Mask\n@End\n@MaterialLayer\n@End\n"));
    EXPECT_EQ(layerMode, 1);
    EXPECT_EQ(added, (std::vector<uint32_t>{1}));
    EXPECT_EQ(panel, 1);   // the mask block was read
    EXPECT_EQ(thumbs, 1);
    m->addLayer(2);
    // Still one in total, so reading the text above fired no previews callback; adding a layer
    // directly did.
    EXPECT_EQ(previews, 1);
    // The cast relies on the "Mask" compositor named in the text; with another kind it would be
    // invalid.
    auto* mask = static_cast<MaskMaterialLayerCompositor*>(m->getCompositor());
    EXPECT_EQ(mask->getMaskCount(), 0u);  // the block had no "@Masks"
    mask->addMask();
    mask->removeMask(0);
    // Panel and thumbnail counts rise by one each over the layer and mask steps together. The test
    // does not tell which of those steps caused it.
    EXPECT_EQ(panel, 2);
    EXPECT_EQ(thumbs, 2);
}

TEST(MaterialImport, UnitChangesScaleOnlyTriplanarPositions)
{
    qorv::testing::TestDataClasses classes;
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
    m->setCompositionMode(LayeringHeight);
    m->addLayer(1);
    // Reads the first position component straight from the test data in slot 14, which starts at
    // 1.
    auto position = [&](uint32_t layer) {
        return static_cast<qorv::testing::TextureSlotData*>(m->getSubroutine(14)->getLayerData(layer))->position[0];
    };
    m->scaleUnits(0.01f);  // UV mode: nothing
    EXPECT_EQ(position(0), 1.0f);
    m->setTextureMode(TextureModeTriplanar);
    // The result shows that the earlier call really did nothing: had it scaled as well, the
    // position would now be 0.0001.
    m->scaleUnits(0.01f);
    EXPECT_FLOAT_EQ(position(0), 0.01f);
    EXPECT_FLOAT_EQ(position(1), 0.01f);
    auto* data = static_cast<qorv::testing::TextureSlotData*>(m->getSubroutine(14)->getLayerData(1));
    // Rotation and scale must stay out of a unit change; scaled like the position they would read
    // 0.1 and 0.01.
    EXPECT_EQ(data->rotation[0], 10.0f);
    EXPECT_EQ(data->scale[0], 1.0f);
}

TEST(MaterialClipboard, SubroutinePayloadsCopyAndPaste)
{
    qorv::testing::TestDataClasses classes;
    SmartReference<Material> from(new Material());
    ASSERT_TRUE(from->fromString(MaterialSet::getDefaultMaterial()));
    from->name = "Source";
    // The subroutine is chosen by its display name, and the payload text further down shows the
    // class behind it, SRAlbedoVertex.
    from->setSubroutine("Vertex Color", 2, nullptr, false);
    // 0.375 is exact in binary, so it can make the trip through text and still be compared with
    // EXPECT_EQ.
    from->getSubroutine(2)->setValueFloat("Scale", 0.375f, 0);
    // The payload is taken from layer 0, slot 2. It carries the subroutine's text and the name of
    // the material it came from.
    const std::vector<uint8_t> payload = from->subroutinePayload(0, 2);
    ASSERT_FALSE(payload.empty());
    std::string str, name;
    ASSERT_TRUE(Material::readSubroutinePayload(payload.data(), payload.size(), &str, &name));
    EXPECT_EQ(name, "Source");
    EXPECT_NE(str.find("@Sub SRAlbedo = SRAlbedoVertex"), std::string::npos);
    EXPECT_TRUE(from->subroutinePayload(0, 13).empty());  // an empty slot

    SmartReference<Material> to(new Material());
    ASSERT_TRUE(to->fromString(MaterialSet::getDefaultMaterial()));
    // No slot is passed: the payload's own text says where it belongs. The layer is up to the
    // caller.
    ASSERT_TRUE(to->pasteSubroutinePayload(0, payload.data(), payload.size()));
    // The target had SRAlbedoMap here, so pasting replaces the class and does not just copy
    // values.
    EXPECT_EQ(to->getSubroutine(2)->getClassName(), "SRAlbedoVertex");
    EXPECT_EQ(albedoScale(*to, 0), 0.375f);
    ASSERT_TRUE(to->getSubroutine(1));  // other slots stay

    // Every cut of the payload is refused or reads whole; wrong bytes are refused.
    for (size_t cut = 0; cut < payload.size(); ++cut)
        EXPECT_FALSE(Material::readSubroutinePayload(payload.data(), cut, &str, nullptr)) << cut;
    const std::string junk = "not a payload";
    EXPECT_FALSE(to->pasteSubroutinePayload(0, reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
    // The payload is good, but the material has a single layer, so index 5 is refused.
    EXPECT_FALSE(to->pasteSubroutinePayload(5, payload.data(), payload.size()));
}

TEST(MaterialSet, BuiltInDefaultText)
{
    const std::string text = MaterialSet::getDefaultMaterial();
    // These quick checks fail with a short message; the full comparison further down pins the
    // exact bytes.
    EXPECT_EQ(text.size(), 351u);
    // There are 23 rows and each ends in a newline, the last one included.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23);
    EXPECT_NE(text.find("\nMetalness = 0\n"), std::string::npos);
    // The texture and merge blocks follow each other with no empty row between them.
    EXPECT_NE(text.find("@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n"), std::string::npos);
    SmartReference<Material> m(new Material());
    EXPECT_TRUE(m->fromString(text.c_str()));

    // Byte for byte, row by row (empty rows separate the blocks but the last two).
    const char* const rows[] = {"@Sub SRSurface = SRSurfaceNormalMap",
                                "@End",
                                "",
                                "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap",
                                "@End",
                                "",
                                "@Sub SRAlbedo = SRAlbedoMap",
                                "@End",
                                "",
                                "@Sub SRDiffusion = SRDiffusionLambertian",
                                "@End",
                                "",
                                "@Sub SRReflectivity = SRReflectivityMetalnessMap",
                                "Metalness = 0",
                                "@End",
                                "",
                                "@Sub SRReflection = SRReflectionGGX",
                                "@End",
                                "",
                                "@Sub SRTexture = SRTextureUv",
                                "@End",
                                "@Sub SRMerge = SRMerge",
                                "@End"};
    std::string expected;
    // The newline is added after every row, which gives the text its trailing one.
    for (const char* row : rows)
        expected += std::string(row) + "\n";
    EXPECT_EQ(text, expected);
    // New layers take their defaults from the very same text.
    EXPECT_EQ(std::string(getDefaultMaterialText()), expected);
}

TEST(MaterialSet, StoreSemantics)
{
    // Differs from the default in slot 3, so the class found there tells which text a material was
    // built from.
    const std::string unlit = "@Sub SRDiffusion = SRDiffusionUnlit\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    MaterialSet set;
    // A null name is "Default"; with the store flag an existing material wins over the text.
    SmartReference<Material> first = set.create(nullptr, nullptr, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Default");
    EXPECT_EQ(set.create(nullptr, unlit.c_str(), true).get(), first.get());
    // Still the default's class, so the text passed with the existing name was not applied to the
    // stored material.
    EXPECT_EQ(first->getSubroutine(3)->getClassName(), "SRDiffusionLambertian");
    // Without it a new material is only named.
    SmartReference<Material> loose = set.create("Default", unlit.c_str(), false);
    ASSERT_TRUE(loose);
    EXPECT_NE(loose.get(), first.get());
    EXPECT_EQ(loose->name, "Default");
    EXPECT_EQ(loose->getSubroutine(3)->getClassName(), "SRDiffusionUnlit");
    // The unstored material shares the name, yet the entry in the set is still the first one.
    EXPECT_EQ(set.get("Default"), first.get());
    // A stored material's animator holds a group for its layer.
    ASSERT_NE(first->getAnimator().layerGroup(0), nullptr);
    EXPECT_EQ(first->getAnimator().layerGroup(0)->name, first->getLayerName(0));
    // A text without a merge stage is no material, and nothing is stored.
    EXPECT_FALSE(set.create("Broken", "@Sub SRAlbedo = SRAlbedoMap\n@End\n", true));
    EXPECT_FALSE(set.create("Missing", "", true));
    EXPECT_EQ(set.get("Broken"), nullptr);
    // The set never holds an empty name.
    SmartReference<Material> unnamed = set.create("", nullptr, true);
    ASSERT_TRUE(unnamed);
    EXPECT_TRUE(unnamed->name.empty());
    EXPECT_EQ(set.get(""), nullptr);
    // "Default" is the single entry: the loose, failed and unnamed materials added none.
    EXPECT_EQ(set.size(), 1u);
}

TEST(MaterialSet, TemplateFileFromTheUserFolder)
{
    char home[] = "/tmp/lantrix-template-XXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied because setenv below may invalidate the pointer getenv returned. From then on
    // previous only tells whether the variable was set at all.
    const std::string saved = previous ? previous : "";
    setenv("XDG_DATA_HOME", home, 1);
    const std::string path = MaterialSet::getTemplateMaterialPath();
    EXPECT_EQ(path, std::string(home) + "/Quorvane Lantrix 5/Template.lqmat");
    const std::string folder = std::string(home) + "/Quorvane Lantrix 5";
    // Writing a file does not create its folder, so the folder has to exist before the template is
    // written.
    mkdir(folder.c_str(), 0700);
    std::ofstream(path) << "@Sub SRDiffusion = SRDiffusionUnlit\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    // The template belongs to the class, not to one set, so it applies to sets created afterwards
    // and stays until it is loaded again.
    EXPECT_TRUE(MaterialSet::loadTemplateMaterial());

    MaterialSet set;
    EXPECT_EQ(set.create("Plain", nullptr, true)->getSubroutine(3)->getClassName(), "SRDiffusionUnlit");
    EXPECT_EQ(set.create("Scene")->getSubroutine(3)->getClassName(), "SRDiffusionUnlit");
    // The fourth argument asks for the built-in text, which wins here although a template is
    // loaded.
    EXPECT_EQ(set.create("BuiltIn", nullptr, true, true)->getSubroutine(3)->getClassName(), "SRDiffusionLambertian");

    // A broken template is taken, and materials made from it then fail.
    std::ofstream(path) << "no material";
    // Loading reports whether the file was read, not whether its text makes a material; that shows
    // up at the first create.
    EXPECT_TRUE(MaterialSet::loadTemplateMaterial());
    EXPECT_FALSE(set.create("FromBroken", nullptr, true));
    // Without the file the built-in default comes back.
    std::remove(path.c_str());
    // This call also cleans up: it puts the shared template back to the built-in text, so later
    // tests do not inherit the broken one.
    EXPECT_FALSE(MaterialSet::loadTemplateMaterial());
    EXPECT_EQ(MaterialSet::getTemplateMaterial(), MaterialSet::getDefaultMaterial());

    // The inner folder must go before the one that contains it.
    rmdir(folder.c_str());
    rmdir(home);
    // An unset variable is not the same as an empty one, so it is removed again if it was not
    // there before.
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(MaterialSet, LayerBlendModes)
{
    EXPECT_STREQ(getLayerBlendName(0), "Standard");
    EXPECT_STREQ(getLayerBlendName(14), "Pass-Thru");
    EXPECT_STREQ(getLayerBlendName(16), "Direction Detail");
    // Modes run from 0 to 16, so 17 is the first value without a name.
    EXPECT_STREQ(getLayerBlendName(17), "");
    EXPECT_STREQ(getLayerBlendName(0xffffffffu), "");
    // Each name must lead back to its own mode, which also proves that no two modes share a name.
    for (uint32_t mode = 0; mode < 17; ++mode)
        EXPECT_EQ(getLayerBlendFromName(getLayerBlendName(mode)), mode);
    // 17, one past the last mode, is the answer for a name that is not found.
    EXPECT_EQ(getLayerBlendFromName("normal"), 17u);  // names are case-sensitive
    EXPECT_EQ(getLayerBlendFromName("Pass-Thru"), 14u);
    EXPECT_EQ(getLayerBlendFromName(""), 17u);

    struct Case {
        uint32_t channel;
        uint32_t defaultMode;
        uint32_t valid;  // bits 0..16
    };
    // 0x7ff5 has bits 0, 2 and 4 to 14 set, so those channels refuse modes 1, 3, 15 and 16.
    // Channel 16 is the one case here that takes 15 and 16.
    const Case cases[] = {
        {1, 1, (1u << 1) | (1u << 3) | (1u << 4) | (1u << 13) | (1u << 14)},
        {16, 15, (1u << 4) | (1u << 13) | (1u << 14) | (1u << 15) | (1u << 16)},
        {0, 0, 0x7ff5u},
        {5, 0, 0x7ff5u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getDefaultLayerBlend(c.channel), c.defaultMode) << c.channel;
        // The mask 0x1ffff keeps the 17 bits that stand for modes; the bits above are checked
        // separately below.
        EXPECT_EQ(getValidLayerBlends(c.channel) & 0x1ffffu, c.valid) << c.channel;
        // A channel's default must be among its valid modes: for channel 16 that is mode 15, so
        // bit 15 has to be set.
        EXPECT_TRUE(getValidLayerBlends(c.channel) & (1u << c.defaultMode)) << c.channel;
    }
    // Bits 17 to 31 are all set, so a set bit up there does not mean that such a mode exists.
    EXPECT_EQ(getValidLayerBlends(3) >> 17, 0x7fffu);
}

namespace {
// Gives a material with a name and no content, which is enough for the register tests since they
// look at names and references.
SmartReference<Material> makeRegisterMaterial(const char* name)
{
    SmartReference<Material> material(new Material());
    material->name = name;
    return material;
}

// Walks the set from a null cursor and returns the keys in the order met, checking on the way that
// each material's name agrees with its key.
std::vector<std::string> registerKeysByCursor(const MaterialSet& set)
{
    std::vector<std::string> keys;
    SmartReference<SmartReferenceObject> cursor;
    const char* key = nullptr;
    while (Material* material = set.iterate(cursor, &key)) {
        EXPECT_EQ(material->name, key);
        keys.push_back(key);
    }
    // At the end it stays at the end.
    EXPECT_EQ(set.iterate(cursor, &key), nullptr);
    return keys;
}
}  // namespace

TEST(MaterialSet, RegisterStoresRemovesAndWalksInByteOrder)
{
    MaterialSet set;
    SmartReference<SmartReferenceObject> cursor;
    EXPECT_EQ(set.iterate(cursor), nullptr);
    // Even on an empty set the first call fills the cursor, so a null cursor means "not started"
    // and a filled one can mean "at the end".
    EXPECT_TRUE(cursor);
    EXPECT_EQ(set.get(""), nullptr);
    EXPECT_EQ(set.get(nullptr), nullptr);
    set.cleanCache();

    // Empty names and null materials leave the set and the material alone.
    SmartReference<Material> keep = makeRegisterMaterial("Keep");
    set.store("", keep);
    set.store(nullptr, keep);
    set.store("Null", nullptr);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(keep->name, "Keep");

    // The materials arrive named "x". The walk below compares names with keys, so it also shows
    // that store renames what it takes in.
    for (const char* name : {"a", "B", "M2", "M10", "ab", "b"})
        set.store(name, makeRegisterMaterial("x"));
    // Upper-case letters sort before lower-case ones, and "M10" comes before "M2" because the
    // bytes '1' and '2' decide, not the numbers.
    EXPECT_EQ(registerKeysByCursor(set), (std::vector<std::string>{"B", "M10", "M2", "a", "ab", "b"}));

    // A second store under a name replaces and releases the first material.
    SmartReference<Material> first = makeRegisterMaterial("first");
    set.store("Twice", first);
    // One reference is the local variable, the other is the set's.
    EXPECT_EQ(first->refCount, 2);
    SmartReference<Material> second = makeRegisterMaterial("second");
    set.store("Twice", second);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(set.get("Twice"), second.get());

    // isCached goes by name, not identity.
    SmartReference<Material> lookalike = makeRegisterMaterial("Twice");
    // This object was never stored; it merely has the name of one that was.
    EXPECT_TRUE(set.isCached(lookalike.get()));
    EXPECT_FALSE(set.isCached(keep.get()));
    EXPECT_FALSE(set.isCached(nullptr));

    // Unlike isCached, removal by pointer wants the very object: the look-alike shares the name
    // but must not take out the stored one.
    EXPECT_FALSE(set.remove(lookalike.get()));
    EXPECT_TRUE(set.remove(second.get()));
    EXPECT_FALSE(set.remove(second.get()));
    // Removal gives up the set's reference and leaves the local one.
    EXPECT_EQ(second->refCount, 1);
    EXPECT_TRUE(set.remove("a"));
    EXPECT_FALSE(set.remove("a"));
    // The cast picks the overload taking a name; a bare nullptr would fit the material overload
    // just as well.
    EXPECT_FALSE(set.remove(static_cast<const char*>(nullptr)));
    EXPECT_EQ(registerKeysByCursor(set), (std::vector<std::string>{"B", "M10", "M2", "ab", "b"}));
}

TEST(MaterialSet, RenameMovesTheEntryAndItsName)
{
    MaterialSet set;
    SmartReference<Material> wood = makeRegisterMaterial("");
    set.store("Wood", wood);
    SmartReference<Material> stone = makeRegisterMaterial("");
    set.store("Stone", stone);

    // The set may hold the only reference while the entry moves.
    Material* onlyHeld = wood.get();
    // With the local reference gone, the set's is the last one. rename has to keep the material
    // alive between taking out the old entry and adding the new one.
    wood = nullptr;
    set.rename(onlyHeld, "Oak");
    EXPECT_EQ(set.get("Oak"), onlyHeld);
    EXPECT_EQ(set.get("Wood"), nullptr);
    EXPECT_EQ(onlyHeld->name, "Oak");

    // Onto a taken name: the other material leaves the set but keeps its name.
    set.rename(onlyHeld, "Stone");
    EXPECT_EQ(set.get("Stone"), onlyHeld);
    EXPECT_EQ(stone->name, "Stone");
    // Just the local reference is left, so the displaced material was released by the set and not
    // leaked.
    EXPECT_EQ(stone->refCount, 1);
    EXPECT_EQ(set.size(), 1u);

    // Not registered, unnamed or null: nothing changes.
    SmartReference<Material> loose = makeRegisterMaterial("Loose");
    // A material that is not in the set keeps its own name too, not just its place outside.
    set.rename(loose.get(), "Other");
    EXPECT_EQ(loose->name, "Loose");
    SmartReference<Material> unnamed = makeRegisterMaterial("");
    set.rename(unnamed.get(), "Other");
    set.rename(nullptr, "Other");
    EXPECT_EQ(set.get("Other"), nullptr);
    EXPECT_EQ(unnamed->name, "");

    // An empty new name drops the material from the set and keeps its name.
    SmartReference<Material> held(onlyHeld);
    // The extra reference has to be taken before this call: the set held the last one, and
    // dropping the entry would destroy the material before its name is read.
    set.rename(onlyHeld, "");
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(held->name, "Stone");
}

// Keeps a hold on another material, as a material that refers to another does.
class MaterialHoldingAnother : public Material {
public:
    // A counted reference: the held material cannot fall to one reference until this holder is
    // destroyed.
    SmartReference<Material> mHeld;
};

TEST(MaterialSet, CleanCacheEvictsWhatOnlyTheSetHoldsInWaves)
{
    MaterialSet set;
    SmartReference<Material> used = makeRegisterMaterial("");
    // Two references, the local one and the set's, are what keeps this entry through the cleaning.
    set.store("Used", used);
    set.store("Unused", makeRegisterMaterial(""));
    // "C-holder" holds "B-held", which the walk meets first: it becomes evictable only
    // once "C-holder" has gone, in a second walk.
    SmartReference<MaterialHoldingAnother> holder(new MaterialHoldingAnother());
    SmartReference<Material> heldByHolder = makeRegisterMaterial("");
    set.store("B-held", heldByHolder);
    holder->mHeld = heldByHolder;
    // The local references are dropped so the counts are as the test needs: "B-held" has two, from
    // the set and the holder, and "C-holder" will have one.
    heldByHolder = nullptr;
    set.store("C-holder", holder);
    holder = nullptr;
    set.store("Nothing", makeRegisterMaterial(""));

    qorv::testing::LogLines log;
    // First walk: "B-held" still has two references and stays, while "C-holder", "Nothing" and
    // "Unused" go. Destroying the holder brings "B-held" down to one, and the second walk evicts
    // it.
    set.cleanCache();
    EXPECT_EQ(registerKeysByCursor(set), (std::vector<std::string>{"Used"}));
    for (const char* name : {"Unused", "B-held", "C-holder", "Nothing"})
        EXPECT_EQ(log.count(std::string("evicting material: ") + name), 1u) << name;
    // Still the local reference and the set's, so cleaning leaves no extra reference on what it
    // keeps.
    EXPECT_EQ(used->refCount, 2);
}
