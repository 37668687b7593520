/*
 * Exercises a bake project through its public members: defaults, map choice, presets, stored form,
 * damaged input, groups and masks. Each test builds its own scene and project, then compares
 * settings, written bytes or the map names joined into one string. Small helpers pass a project
 * through memory streams, and one replaces its block with hand-written fields. The preset tests
 * work on real files in the preset folder, which other tests reach through the default
 * configuration, so they must delete what they save before ending.
 */
#include "bake/BakerSceneObjects.h"
#include "bake/BakerProjectPasses.h"

#include "app/WindowSystem.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassSurface.h"
#include "core/FileSystem.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/Image.h"
#include "material/Material.h"
#include "render/ToolState.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The bytes a project writes under a hint.
std::vector<uint8_t> bakeProjectBytes(const BakerSceneObject& project, Serializer::Hint hint) {
    MemoryWriteStream out(4096, 1 << 16);
    Serializer serializer(&out, hint);
    project.write(serializer);
    // The bytes are copied out because the stream is local and ends with this function.
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// The hint has to be the one the bytes were written with, since the tests expect different
// contents to be carried over under different hints.
void readBakeProject(BakerSceneObject& project, const std::vector<uint8_t>& bytes, Serializer::Hint hint) {
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in, hint);
    project.read(serializer);
}

// A project's base blocks followed by a "BakeSO" block of hand-written fields (older or
// hostile files).
std::vector<uint8_t> bakeProjectHandBlock(Scene* scene, const std::function<void(WriteBlock&)>& fill) {
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene));
    MemoryWriteStream out(4096, 1 << 16);
    Serializer serializer(&out, Serializer::HintSceneFile);
    // The qualified call runs the base class's write alone, leaving the place of the project's own
    // block free for the hand-written one.
    project->SceneObject::write(serializer);
    WriteBlock block("BakeSO", serializer);
    fill(block);
    // The block is committed before the stream's bytes are copied, so that the result holds the
    // finished block.
    block.commit();
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Joins the names in list order with a semicolon after each, so one string comparison checks both
// which maps match and their order. An empty string means that no map matches both flags.
std::string bakeProjectMapNames(const BakerSceneObject& project, bool wantListed, bool wantTicked) {
    std::string names;
    for (const BakerPass* pass : project.mapPasses())
        if (BakerSceneObject::listed(*pass) == wantListed && BakerSceneObject::ticked(*pass) == wantTicked)
            names += pass->map.name + ";";
    return names;
}

TEST(BakerSceneObjectTest, NewProjectHasTheDefaultsAndTheMapListInOrder) {
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    EXPECT_EQ(project->getType(), fourCC("BAKO"));
    EXPECT_EQ(project->outputPath, "bake.psd");
    EXPECT_EQ(project->outputSamples, 16u);
    EXPECT_EQ(project->edgePadding, 1u);
    EXPECT_FLOAT_EQ(project->edgePaddingSize, 8.0f);
    EXPECT_EQ(project->geometryMode, 0u);
    EXPECT_EQ(project->tileMode, 0u);
    EXPECT_TRUE(project->useHiddenMeshes && project->smoothCage && project->ignoreBackfaces);
    EXPECT_FALSE(project->ignoreTransforms || project->fixMirroredTangents);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(project->globalResolutions[i].width, 2048u);
        EXPECT_EQ(project->globalResolutions[i].height, 2048u);
    }
    EXPECT_EQ(project->masterTextureSet.width, 2048u);
    EXPECT_TRUE(project->masterTextureSet.enabled && project->masterTextureSet.locked);

    // Every map unlisted and ticked, in the list's order with its suffixes and keys.
    const struct { const char* name; const char* suffix; const char* key; bool sRGB; } rows[] = {
        {"Normals", "normal", "nrmtan", false},           {"Normals (Object)", "normalobj", "nrmobj", false},
        {"Height", "height", "height", false},            {"Position", "position", "pos", false},
        {"Albedo", "albedo", "albedo", true},             {"Gloss", "gloss", "gloss", false},
        {"Specular", "spec", "spec", true},               {"Albedo (Metal)", "albedometal", "albedm", true},
        {"Roughness", "roughness", "rough", false},       {"Metalness", "metalness", "metal", false},
        {"Emissive", "emissive", "emiss", true},          {"Transparency", "alpha", "alpha", false},
        {"Vertex Color", "vertexcolor", "vclr", true},    {"Material ID", "matid", "matid", false},
        {"Object ID", "objid", "objid", false},           {"Group ID", "grpid", "grpid", false},
        {"Curvature", "curve", "curve", false},           {"Convexity", "convex", "convex", false},
        {"Cavity", "cavity", "concav", false},            {"UV Island", "uvisland", "uvisl", false},
        {"Wireframe", "wireframe", "wire", false},        {"Alpha Mask", "alphamask", "almsk", false},
        {"Ambient Occlusion", "ao", "ao", false},         {"Ambient Occlusion (2)", "ao2", "ao2", false},
        {"Thickness", "thickness", "thick", false},       {"Bent Normals", "bentnormal", "bnort", false},
        {"Bent Normals (Object)", "bentnormalobj", "bnoro", false},
        {"Complete Lighting", "complete", "compl", true}, {"Diffuse Lighting", "diffuse", "diffl", true},
        {"Specular Lighting", "specular", "specl", true}, {"Indirect Lighting", "indirect", "indl", true},
    };
    // This has to stop the test on a mismatch: the loop below indexes the passes by row, and a
    // shorter list would be read past its end.
    ASSERT_EQ(project->mapPasses().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const BakerPass::Map& map = project->mapPasses()[i]->map;
        // Adds the map's name to a failure message, as the checks in the loop are otherwise alike
        // for every row.
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(map.name, rows[i].name);
        EXPECT_EQ(map.suffix, rows[i].suffix);
        EXPECT_EQ(map.key, rows[i].key);
        EXPECT_EQ(map.sRGB != 0, rows[i].sRGB);
        EXPECT_FALSE(BakerSceneObject::listed(*project->mapPasses()[i]));
        EXPECT_TRUE(BakerSceneObject::ticked(*project->mapPasses()[i]));
    }
    EXPECT_TRUE(project->bakeablePasses().empty());
}

// A map bakes when it is both listed and ticked. The built-in choice lists five maps but ticks
// one, so one pass is bakeable. This relies on no saved default preset lying in the folder.
TEST(BakerSceneObjectTest, DefaultChoiceAllMapsAndWhatBakes) {
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    project->loadDefaultConfig();
    EXPECT_EQ(bakeProjectMapNames(*project, true, true), "Normals;");
    EXPECT_EQ(bakeProjectMapNames(*project, true, false), "Normals (Object);Material ID;Curvature;Ambient Occlusion;");
    ASSERT_EQ(project->bakeablePasses().size(), 1u);
    EXPECT_EQ(project->bakeablePasses()[0]->map.name, "Normals");

    project->loadAllConfig();
    const std::vector<BakerPass*> all = project->bakeablePasses();
    // The count is asserted first because front and back need a non-empty list. The two ends then
    // show that the bakeable passes follow the list's order.
    ASSERT_EQ(all.size(), BakerProjectPasses::kCount);
    EXPECT_EQ(all.front()->map.name, "Normals");
    EXPECT_EQ(all.back()->map.name, "Indirect Lighting");
}

TEST(BakerSceneObjectTest, SavedDefaultPresetReplacesTheBuiltInChoice) {
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> saved(new BakerSceneObject(scene.get()));
    // A new project lists nothing, so these two maps are the whole saved list. Albedo is unticked
    // to show that a preset keeps listing and ticking apart, and the suffix shows that it carries
    // the map's own settings too.
    BakerSceneObject::setListed(*saved->findMap("Height"), true);
    BakerSceneObject::setListed(*saved->findMap("Albedo"), true);
    BakerSceneObject::setTicked(*saved->findMap("Albedo"), false);
    saved->findMap("Height")->map.suffix = "hgt";
    std::string folder;
    ASSERT_TRUE(BakerSceneObject::presetFolder(folder));
    ASSERT_TRUE(saved->savePreset(folder + "/Default.lqbake"));

    SmartReference<BakerSceneObject> fresh(new BakerSceneObject(scene.get()));
    fresh->loadDefaultConfig();
    EXPECT_EQ(bakeProjectMapNames(*fresh, true, true), "Height;");
    EXPECT_EQ(bakeProjectMapNames(*fresh, true, false), "Albedo;");
    EXPECT_EQ(fresh->findMap("Height")->map.suffix, "hgt");

    // A preset that is not one leaves the maps as they were and says so.
    const std::string junk = folder + "/junk.lqbake";
    // The junk file exists and opens but has the wrong contents, while the other path tried below
    // does not exist; both loads must return false.
    FILE* file = std::fopen(junk.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs("not a preset", file);
    std::fclose(file);
    EXPECT_FALSE(fresh->loadPreset(junk));
    EXPECT_FALSE(fresh->loadPreset(folder + "/missing.lqbake"));
    EXPECT_EQ(bakeProjectMapNames(*fresh, true, true), "Height;");
    // Both files have to go before the next step, because removing a directory succeeds only when
    // it is empty.
    std::remove((folder + "/Default.lqbake").c_str());
    std::remove(junk.c_str());

    // A file where the preset folder belongs: no saved default, the built-in choice.
    ASSERT_EQ(std::remove(folder.c_str()), 0);
    FILE* blocker = std::fopen(folder.c_str(), "wb");
    ASSERT_TRUE(blocker);
    std::fclose(blocker);
    SmartReference<BakerSceneObject> blocked(new BakerSceneObject(scene.get()));
    blocked->loadDefaultConfig();
    EXPECT_EQ(bakeProjectMapNames(*blocked, true, true), "Normals;");
    // The plain file must not stay behind, or the preset folder could not be made at this path for
    // later tests.
    std::remove(folder.c_str());
}

// The presets menu lists the user's presets after the fixed items (the default one is
// reached through "Default"), and its items save, load and reset the map list; the
// headless file panels cancel, so "Save..." and "Load..." change nothing.
TEST(BakerSceneObjectTest, PresetsMenuListsAndActs) {
    // Headless mode is global state, so it is switched off again at the end of the test.
    WindowSystem::setHeadless(true);
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    std::string folder;
    ASSERT_TRUE(BakerSceneObject::presetFolder(folder));
    // The positions matter as well as the texts, since choosePreset takes an index into this list:
    // 0 is "Set as Default", the empty text at 3 is a separator, 4 is "Default" and 5 is "All".
    const std::vector<std::string> fixed = {"Set as Default", "Save...", "Load...", "", "Default", "All"};
    EXPECT_EQ(project->fillPresetMenu(), fixed) << "no separator without user presets";

    for (BakerPass* pass : project->mapPasses())
        BakerSceneObject::setListed(*pass, false);
    // Height becomes the only listed map, a choice that differs from the built-in one, so the
    // steps below can tell a loaded preset from the fallback.
    BakerSceneObject::setListed(*project->findMap("Height"), true);
    ASSERT_TRUE(project->savePreset(folder + "/Rocks.lqbake"));
    project->choosePreset(0);  // headless: the question answers yes
    ASSERT_TRUE(FileSystem::fileExists((folder + "/Default.lqbake").c_str()));
    // Two preset files now exist but only "Rocks" is added, behind a second separator at 6, which
    // puts it at index 7.
    std::vector<std::string> expected = fixed;
    expected.insert(expected.end(), {"", "Rocks"});
    EXPECT_EQ(project->fillPresetMenu(), expected);
    ASSERT_EQ(project->presetPaths.size(), 1u);

    // The steps run in order on one project. "All" comes first to move it away from Height, so
    // item 7 must really load the preset. Item 42 lies beyond the menu and must change nothing. A
    // null text checks instead that no map is both unlisted and unticked.
    const struct {
        int item;
        const char* listedAndTicked;
    } steps[] = {
        {5, nullptr},  // "All": every map
        {7, "Height;"},
        {1, "Height;"},
        {2, "Height;"},
        {4, "Height;"},  // "Default" is the saved default
        {42, "Height;"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.item);
        project->choosePreset(step.item);
        if (step.listedAndTicked)
            EXPECT_EQ(bakeProjectMapNames(*project, true, true), step.listedAndTicked);
        else
            EXPECT_EQ(bakeProjectMapNames(*project, false, false), "");
    }
    // A default preset left here would change what loadDefaultConfig gives in other tests.
    std::remove((folder + "/Default.lqbake").c_str());
    std::remove((folder + "/Rocks.lqbake").c_str());
    WindowSystem::setHeadless(false);
}

TEST(BakerSceneObjectTest, StoredFormRoundTripsUnderEachHint) {
    SmartReference<Scene> scene(new Scene());
    // The material has to be in the scene before reading, because a stored texture set finds its
    // material again by name.
    scene->materials.create("Metal");
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    // Gives the project a map list with one ticked map, Normals, which the copy must show after
    // reading.
    project->loadDefaultConfig();
    project->outputPath = "out/rock.png";
    project->outputSamples = 8;
    project->tileMode = 2;
    project->tileSeparator = 1;
    project->edgePadding = 3;
    project->edgePaddingSize = 4.5f;
    project->smoothCage = false;
    project->modelFiles.push_back({"high.obj", "/x/high.obj", 0});
    // Only the name is filled in, not the material, so a material found on the copy must come from
    // the read.
    BakerSceneObject::TextureSet set;
    set.name = "Metal";
    set.width = 512;
    project->textureSets.push_back(set);
    BakerSceneObject::UDIMBakeTile tile;
    // UDIM numbers start at 1001 and grow by 1 per column and 10 per row, so column 3, row 2 is
    // 1001 + 3 + 20 = 1024, the name given below.
    tile.tile = UDIMTile{3, 2};
    tile.name = "1024";
    project->udimTiles.push_back(tile);
    static_cast<BakerPassHeight*>(project->findMap("Height"))->outerDistance = 2.0f;

    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintSecondaryHistoryA, Serializer::HintCopyPaste}) {
        SCOPED_TRACE(hint);
        const std::vector<uint8_t> bytes = bakeProjectBytes(*project, hint);
        SmartReference<BakerSceneObject> copy(new BakerSceneObject(scene.get()));
        // A path different from both the default and the source's shows whether the read replaced
        // it or left it alone.
        copy->outputPath = "kept.psd";
        readBakeProject(*copy, bytes, hint);
        // Two reads into one object keep one copy of each set and tile.
        readBakeProject(*copy, bytes, hint);
        // Writing the copy again must give the same bytes for a scene file and for history. For a
        // paste the bytes must differ, and the checks at the end of the loop show the copy keeping
        // its own path and no model files.
        EXPECT_EQ(bakeProjectBytes(*copy, hint) == bytes, hint != Serializer::HintCopyPaste);
        EXPECT_EQ(copy->tileSeparator, 1u);
        EXPECT_TRUE(copy->customPadding);
        // A block written by the project itself must not ask for new bake vectors, unlike the
        // hand-written one without a version in a later test.
        EXPECT_FALSE(copy->regenerateBakeVectors);
        ASSERT_EQ(copy->textureSets.size(), 1u);
        // Compares pointers, so the set must hold the scene's own material and not another one of
        // the same name.
        EXPECT_EQ(copy->textureSets[0].material.get(), scene->materials.get("Metal"));
        ASSERT_EQ(copy->udimTiles.size(), 1u);
        EXPECT_EQ(copy->udimTiles[0].tile, (UDIMTile{3, 2}));
        EXPECT_FLOAT_EQ(static_cast<BakerPassHeight*>(copy->findMap("Height"))->outerDistance, 2.0f);
        EXPECT_EQ(bakeProjectMapNames(*copy, true, true), "Normals;");
        // A paste carries settings, not the model files or the output path.
        const bool paste = hint == Serializer::HintCopyPaste;
        EXPECT_EQ(copy->outputPath, paste ? "kept.psd" : "out/rock.png");
        EXPECT_EQ(copy->modelFiles.size(), paste ? 0u : 1u);
    }
}

TEST(BakerSceneObjectTest, TextureSetsAreCappedAndMatchedByMaterialName) {
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    for (int i = 0; i < 70; ++i) {
        const std::string name = "M" + std::to_string(i);
        // M5 gets a set but no material, placed well below the cap so that its loss and the cap
        // can be told apart in the result.
        if (i != 5)
            scene->materials.create(name.c_str());
        BakerSceneObject::TextureSet set;
        set.name = name;
        project->textureSets.push_back(set);
    }
    const std::vector<uint8_t> bytes = bakeProjectBytes(*project, Serializer::HintSceneFile);
    SmartReference<BakerSceneObject> copy(new BakerSceneObject(scene.get()));
    readBakeProject(*copy, bytes, Serializer::HintSceneFile);
    // 64 stored, the one without a material dropped, the next still read.
    ASSERT_EQ(copy->textureSets.size(), 63u);
    // M0 to M4 keep their places, and dropping M5 moves the rest down by one: M6 lands at 5 and
    // M63 at 62. M64 to M69 are lost to the cap.
    EXPECT_EQ(copy->textureSets[4].name, "M4");
    EXPECT_EQ(copy->textureSets[5].name, "M6");
    EXPECT_EQ(copy->textureSets.back().name, "M63");
}

// Older files: "texseten" picks the tile mode, no "nbvec" asks for new bake vectors, out
// of range values are brought back. Hostile counts bound nothing they should not.
TEST(BakerSceneObjectTest, OlderAndHostileBlocksReadSafely) {
    SmartReference<Scene> scene(new Scene());
    // `fill` writes the fields of one hand-made block and `check` looks at the project read from
    // it. Fields that `fill` leaves out are absent from the block, which is how older files are
    // imitated.
    struct Case {
        const char* what;
        std::function<void(WriteBlock&)> fill;
        std::function<void(const BakerSceneObject&)> check;
    };
    const Case cases[] = {
        {"old tile flag, no vector version",
         [](WriteBlock& b) { b.write("texseten", (uint8_t)1); },
         [](const BakerSceneObject& p) {
             // With no "tilemode" field in the block, the older flag alone decides, and 1 becomes
             // tile mode 1.
             EXPECT_EQ(p.tileMode, 1u);
             EXPECT_TRUE(p.regenerateBakeVectors);
         }},
        {"values out of range",
         [](WriteBlock& b) {
             b.write("osampl", (uint32_t)500);
             b.write("tang", (uint32_t)9);
             b.write("tilemode", (uint32_t)7);
             b.write("nbvec", (uint8_t)4);
         },
         [](const BakerSceneObject& p) {
             // Values are not all brought back in the same way: 500 samples become 32, the largest
             // allowed, while tile mode 7 falls back to 0. The setter setTileMode would turn that
             // same 7 into 2.
             EXPECT_EQ(p.outputSamples, 32u);
             EXPECT_LE(p.tangentSpace, 3u);
             EXPECT_EQ(p.tileMode, 0u);
             EXPECT_FALSE(p.regenerateBakeVectors);
         }},
        {"model count beyond the stored paths",
         [](WriteBlock& b) {
             // The count claims almost 2^32 model files, yet the block holds a single "extm" text.
             // The list must stay empty.
             b.write("extmc", (uint32_t)0xFFFFFFF0u);
             b.write("extm", std::string("a.obj"));
         },
         [](const BakerSceneObject& p) { EXPECT_TRUE(p.modelFiles.empty()); }},
        {"huge UDIM count, tiles stop at the first missing field, bad slots skipped",
         [](WriteBlock& b) {
             // The count claims 2^40 tiles. Slot 0 is column 1, row 0 and is kept; slot 1 has
             // column 12, outside the ten columns, and slot 2 has an impossible row, so both are
             // skipped. Slot 3 is absent and ends the reading, so the valid tile in slot 4 is not
             // reached.
             b.write("udimCt", (uint64_t)1 << 40);
             const uint32_t u[3] = {1, 12, 2}, v[3] = {0, 0, 0xFFFFFFFFu};
             for (int i = 0; i < 3; ++i) {
                 b.write(Serializer::FieldLabel(("udx" + std::to_string(i)).c_str()), u[i]);
                 b.write(Serializer::FieldLabel(("udy" + std::to_string(i)).c_str()), v[i]);
             }
             b.write("udx4", (uint32_t)3);
             b.write("udy4", (uint32_t)0);
         },
         [](const BakerSceneObject& p) {
             // The assertion leaves just this lambda when it fails, which is enough to keep the
             // next line from indexing an empty list.
             ASSERT_EQ(p.udimTiles.size(), 1u);
             EXPECT_EQ(p.udimTiles[0].tile, (UDIMTile{1, 0}));
         }},
        {"texture set count with no sets",
         [](WriteBlock& b) { b.write("texsetct", (uint64_t)-1); },
         [](const BakerSceneObject& p) { EXPECT_TRUE(p.textureSets.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh project per case, so that values read in one cannot hide a field that the next
        // one fails to set.
        SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
        readBakeProject(*project, bakeProjectHandBlock(scene.get(), c.fill), Serializer::HintSceneFile);
        c.check(*project);
    }
}

TEST(BakerSceneObjectTest, GroupsMasksScalingAndTools) {
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    SmartReference<GroupSceneObject> first = project->addBakeGroup("");
    SmartReference<GroupSceneObject> second = project->addBakeGroup("Rock");
    ASSERT_EQ(project->children.size(), 2u);
    // A new group goes in front of the earlier ones, so the second group added is the first child.
    EXPECT_EQ(project->children[0].get(), second.get());
    EXPECT_EQ(second->name, "Rock");
    // An empty name must leave the group with its default one. It is compared with that of a newly
    // made group, so the test does not depend on the wording.
    EXPECT_EQ(first->name, SmartReference<GroupSceneObject>(new GroupSceneObject(scene.get()))->name);
    // A group arrives with its two children already made, the source "High" first and the
    // destination second; the checks below index both.
    ASSERT_EQ(second->children.size(), 2u);
    EXPECT_EQ(second->children[0]->getType(), fourCC("BKSO"));
    EXPECT_EQ(second->children[0]->name, "High");
    EXPECT_FALSE(second->children[0]->hidden) << "shown, so that its meshes are traced";
    EXPECT_EQ(second->children[1]->getType(), fourCC("BKDO"));
    EXPECT_FALSE(second->children[1]->hidden);

    const ImageDesc maskDesc(16, 16, ImageFormat::R16);
    // The image is made on the first request. Each byte is 128, so a 16-bit value reads 128 * 256
    // + 128 = 32896, about the middle of the range up to 65535.
    SmartReference<Image> mask = project->getUDIMOffsetImage(UDIMTile{1, 0}, maskDesc);
    ASSERT_TRUE(mask);
    for (uint64_t i = 0; i < mask->getDataSize(); ++i)
        ASSERT_EQ(mask->getData()[i], 128);
    // Asking again for the same tile must return the same image, not a new one, or edits to a mask
    // would be lost. The direction mask of that tile is a separate image.
    EXPECT_EQ(project->getUDIMOffsetImage(UDIMTile{1, 0}, maskDesc).get(), mask.get());
    EXPECT_NE(project->getUDIMDirectionImage(UDIMTile{1, 0}, maskDesc).get(), mask.get());

    auto* height = static_cast<BakerPassHeight*>(project->findMap("Height"));
    // The sample count is remembered because it is not a length: scaling the units by 2 must
    // change the height distances and leave it alone.
    const uint32_t samples = project->outputSamples;
    project->scaleUnits(2.0f, false);
    EXPECT_FLOAT_EQ(height->innerDistance, -1.0f);
    EXPECT_FLOAT_EQ(height->outerDistance, 1.0f);
    EXPECT_EQ(project->outputSamples, samples);

    std::vector<SmartReference<VPTool>> tools;
    project->supplyTools(tools);
    EXPECT_TRUE(tools.empty());
}

}  // namespace
}  // namespace qorv
