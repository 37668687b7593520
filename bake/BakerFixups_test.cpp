/*
 * Runs the bake project's fix-ups on small scenes built in memory, with materials and sub-meshes
 * but no geometry. Most tests share a fixture that holds one project with one bake group; they
 * hang meshes below its source or destination, call the project or its material swap and then read
 * back materials, records, the object tree or the log. Tests that replace global hooks or switch
 * on headless mode put them back before their checks, so that a failed check cannot carry the
 * change into the next test.
 */
#include "bake/BakerMaterialSwap.h"
#include "bake/BakerCommands.h"
#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPass.h"

#include "app/WindowSystem.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/Editor.h"
#include "scene/MaterialWindow.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

namespace qorv {
namespace {

// A mesh object below `parent` with one sub-mesh a material (no geometry: the swap and
// the fix-ups look only at materials).
MeshSceneObject* bakerFixupMesh(Scene& scene, SceneObject* parent, const char* name,
                                std::initializer_list<Material*> materials) {
    // The local references end with this function. The parent's child list keeps the mesh alive,
    // so the returned pointer is good only while the mesh stays in the tree.
    SmartReference<MeshSceneObject> mesh(new MeshSceneObject(&scene));
    mesh->name = name;
    parent->addChild(mesh.get(), false);
    // Sub-meshes are added in the order of the list, which lets a test find one by its material's
    // position. A null entry still makes a sub-mesh, and an empty list makes a mesh without any.
    for (Material* material : materials) {
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(&scene));
        mesh->addChild(part.get(), false);
        part->setMaterial(SmartReference<Material>(material), true);
    }
    return mesh.get();
}

// The index is not checked and the cast is static, so this fits only meshes whose children are all
// sub-meshes, as bakerFixupMesh builds them.
SubMeshSceneObject* bakerFixupPart(MeshSceneObject* mesh, size_t index) {
    return static_cast<SubMeshSceneObject*>(mesh->children[index].get());
}

// The text logged after `start`, a length taken earlier with Log::getBufferLength(false). It is
// empty when nothing was added, so a search in it cannot hit messages of an earlier step.
std::string bakerFixupLogSince(uint32_t start) {
    std::string log;
    Log::getBuffer(log, false);
    return log.size() > start ? log.substr(start) : std::string();
}

// A scene with the project "Rocks" and its bake group "Rock", built anew for each test.
struct BakerFixupScene : ::testing::Test {
    void SetUp() override {
        scene = SmartReference<Scene>(new Scene());
        project = SmartReference<BakerSceneObject>(new BakerSceneObject(scene.get()));
        project->name = "Rocks";
        // The project joins the scene before its group is made, so what the tests add later is
        // already part of the scene's tree.
        scene->addObject(SmartReference<SceneObject>(project.get()));
        group = project->addBakeGroup("Rock");
    }
    // Both accessors rely on the order addBakeGroup gives its children: the source first, the
    // destination second.
    SceneObject* source() const { return group->children[0].get(); }
    SceneObject* destination() const { return group->children[1].get(); }

    SmartReference<Scene> scene;
    SmartReference<BakerSceneObject> project;
    SmartReference<GroupSceneObject> group;
};

using BakerMaterialSwapTest = BakerFixupScene;

// Source -> Result -> Source: each sub-mesh gets "<source>_Baked" (with the source's
// shading kinds) and back its own source; one already showing a result keeps it and
// records nothing; a rename follows into the record.
TEST_F(BakerMaterialSwapTest, SwitchesBetweenSourceAndResultAndKeepsEachSource) {
    SmartReference<Material> brick = scene->materials.create("Brick");
    brick->setSubroutine("Metalness", SlotReflectivity, nullptr, false);
    brick->setSubroutine("Roughness", SlotMicrosurface, nullptr, false);
    // Carries the result suffix although no "Tile" has been created, so its source can be told
    // only from its name.
    SmartReference<Material> baked = scene->materials.create("Tile_Baked");
    MeshSceneObject* low = bakerFixupMesh(*scene, destination(), "Rock_low", {brick.get(), baked.get()});
    BakerMaterialSwap& swap = project->materialSwap;

    swap.setAssignments(BakerMaterialSwap::Result, project->findDestinationMeshObjects());
    EXPECT_EQ(swap.getAssignment(), BakerMaterialSwap::Result);
    Material* result = bakerFixupPart(low, 0)->getMaterial();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->name, "Brick_Baked");
    // The two kinds set on "Brick" must turn up in the same slots of the result. The assert comes
    // first because the next line uses the pointer.
    for (uint32_t slot : {SlotReflectivity, SlotMicrosurface}) {
        ASSERT_NE(result->getSubroutine(slot), nullptr) << slot;
        EXPECT_EQ(result->getSubroutine(slot)->getClassDisplayName(),
                  brick->getSubroutine(slot)->getClassDisplayName());
    }
    EXPECT_TRUE(swap.hasResultMaterial(bakerFixupPart(low, 0)));
    // "Tile_Baked" counts as a result already and does not become "Tile_Baked_Baked".
    EXPECT_EQ(bakerFixupPart(low, 1)->getMaterial(), baked.get());
    EXPECT_EQ(swap.sourceNames().size(), 1u) << "a sub-mesh already showing a result records nothing";

    // A second Result is no fresh record: switching twice keeps the first source.
    swap.setAssignments(BakerMaterialSwap::Result, project->findDestinationMeshObjects());
    // By now the sub-mesh shows "Brick_Baked". Recording what it shows would lose "Brick", so the
    // first entry has to stay.
    EXPECT_EQ(swap.sourceNames().at(bakerFixupPart(low, 0)->id), "Brick");

    swap.setAssignments(BakerMaterialSwap::Source, project->findDestinationMeshObjects());
    EXPECT_EQ(bakerFixupPart(low, 0)->getMaterial(), brick.get());
    ASSERT_NE(bakerFixupPart(low, 1)->getMaterial(), nullptr);
    EXPECT_EQ(bakerFixupPart(low, 1)->getMaterial()->name, "Tile") << "the name implies the source";
    // Switching to Source does record the implied name, so both sub-meshes have an entry from here
    // on.
    EXPECT_EQ(swap.sourceNames().at(bakerFixupPart(low, 1)->id), "Tile");

    // Only the record is renamed here; the material in the set is still called "Brick".
    swap.renameMaterial("Brick", "Clay");
    EXPECT_EQ(swap.sourceNames().at(bakerFixupPart(low, 0)->id), "Clay");
    std::vector<std::string> kept;
    swap.listMaterials(kept);
    // Result names are formed from the recorded sources, so "Clay" now yields "Clay_Baked" in the
    // list of materials to keep.
    EXPECT_NE(std::find(kept.begin(), kept.end(), "Clay_Baked"), kept.end());
}

// With a shared result every low sub-mesh shows the one material; a new shared name moves
// the recorded ones; a sub-mesh showing it without a record has "Default" as its source.
TEST_F(BakerMaterialSwapTest, SharedResultMaterial) {
    SmartReference<Material> brick = scene->materials.create("Brick");
    SmartReference<Material> shared = scene->materials.create("Everything");
    // The second sub-mesh wears the shared material from the start, which makes it the one without
    // a source of its own.
    MeshSceneObject* low = bakerFixupMesh(*scene, destination(), "Rock_low", {brick.get(), shared.get()});
    BakerMaterialSwap& swap = project->materialSwap;
    const std::vector<MeshSceneObject*> lows = project->findDestinationMeshObjects();
    // The name is set before the switch, so the first sub-mesh goes straight to "Everything" and
    // not to "Brick_Baked".
    swap.setSharedResultMaterial("Everything", lows);
    swap.setAssignments(BakerMaterialSwap::Result, lows);
    EXPECT_EQ(bakerFixupPart(low, 0)->getMaterial(), shared.get());
    EXPECT_EQ(bakerFixupPart(low, 1)->getMaterial(), shared.get());
    // The shared result says nothing about where a sub-mesh came from; "Brick" can only come from
    // the record.
    EXPECT_EQ(swap.findSourceMaterial(bakerFixupPart(low, 0)).get(), brick.get());

    // A new shared name moves the sub-meshes showing the old one to the result of their source.
    swap.setSharedResultMaterial("Other", lows);
    for (size_t i : {0, 1}) {
        ASSERT_NE(bakerFixupPart(low, i)->getMaterial(), nullptr);
        EXPECT_EQ(bakerFixupPart(low, i)->getMaterial()->name, "Other");
    }
    // With the records gone, a shared name gives no hint of the source as "Tile_Baked" did, which
    // leaves "Default".
    swap.clearAssignments();
    ASSERT_TRUE(swap.findSourceMaterial(bakerFixupPart(low, 1)));
    EXPECT_EQ(swap.findSourceMaterial(bakerFixupPart(low, 1))->name, "Default");
}

// The record survives the stored form; a count the fields cannot hold drops only the
// record, and an unknown assignment reads as Source.
TEST_F(BakerMaterialSwapTest, StoredRecordRoundTripsAndBadCountsAreRefused) {
    BakerMaterialSwap swap;
    SmartReference<Material> brick = scene->materials.create("Brick");
    // Both sub-meshes use one material, yet records are kept by sub-mesh id, so two entries are
    // expected below.
    MeshSceneObject* low = bakerFixupMesh(*scene, destination(), "Rock_low", {brick.get(), brick.get()});
    swap.setAssignments(BakerMaterialSwap::Result, {low});

    // Returns the bytes of one "BakeSO" block that `fill` writes. The block is committed before
    // the bytes are taken, and they are copied out because the stream ends with the lambda.
    const auto written = [](const std::function<void(WriteBlock&)>& fill) {
        MemoryWriteStream out(1024, 1 << 16);
        Serializer serializer(&out, Serializer::HintSceneFile);
        WriteBlock block("BakeSO", serializer);
        fill(block);
        block.commit();
        return std::vector<uint8_t>(out.data, out.data + out.length());
    };
    // Must open the block with the same name and the same hint as the writer above.
    const auto readBack = [](const std::vector<uint8_t>& bytes, BakerMaterialSwap& into) {
        MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
        Serializer serializer(&in, Serializer::HintSceneFile);
        ReadBlock block("BakeSO", serializer);
        into.read(block);
    };

    BakerMaterialSwap copy;
    readBack(written([&](WriteBlock& block) { swap.write(block); }), copy);
    EXPECT_EQ(copy.getAssignment(), BakerMaterialSwap::Result);
    EXPECT_EQ(copy.sourceNames(), swap.sourceNames());
    EXPECT_EQ(copy.sourceNames().size(), 2u);

    // Each row spoils one field. The first two lose their records but keep the Result assignment;
    // the third keeps its one record and falls back to Source.
    const struct {
        const char* what;
        uint32_t mode;
        uint32_t count;
        bool namesShort;
        BakerMaterialSwap::Assignment assignment;
        size_t records;
    } cases[] = {
        {"a count beyond the fields", 1, 0x40000000u, false, BakerMaterialSwap::Result, 0},
        {"names fewer than ids", 1, 2, true, BakerMaterialSwap::Result, 0},
        {"an unknown assignment", 7, 1, false, BakerMaterialSwap::Source, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each row, so the message expected at the end has to come from this row's
        // read.
        const uint32_t logStart = Log::getBufferLength(false);
        BakerMaterialSwap hostile;
        readBack(written([&](WriteBlock& block) {
                     block.write("loloMode", c.mode);
                     block.write("loloACnt", c.count);
                     // The stored count and the stored arrays differ on purpose: 0x40000000 is
                     // announced but min(0x40000000, 2) = 2 ids are written. The last row
                     // announces 1 and writes 1.
                     const uint32_t stored = std::min(c.count, 2u);
                     const uint64_t ids[2] = {11, 12};
                     block.write("loloIDs", ids, stored);
                     const std::string names[2] = {"Brick", "Clay"};
                     // In the second row stored is 2, so one name goes with two ids.
                     block.write("loloMats", names, c.namesShort ? stored - 1 : stored);
                 }),
                 hostile);
        EXPECT_EQ(hostile.getAssignment(), c.assignment);
        EXPECT_EQ(hostile.sourceNames().size(), c.records);
        EXPECT_NE(bakerFixupLogSince(logStart).find("BakerMaterialSwap::read"), std::string::npos);
    }
}

// A material a low and a high mesh share gives the high meshes "<name>_high" once; one
// used only by high or only by low meshes stays.
TEST_F(BakerFixupScene, SharedLowAndHighMaterialsAreSplit) {
    SmartReference<Material> metal = scene->materials.create("Metal");
    SmartReference<Material> stone = scene->materials.create("Stone");
    SmartReference<Material> wood = scene->materials.create("Wood");
    // "Metal" is on both sides, "Wood" only on the low one and "Stone" only on the high one, so
    // exactly one material has to be split.
    MeshSceneObject* low = bakerFixupMesh(*scene, destination(), "Rock_low", {metal.get(), wood.get()});
    MeshSceneObject* high = bakerFixupMesh(*scene, source(), "Rock_high", {metal.get(), stone.get()});

    const uint32_t logStart = Log::getBufferLength(false);
    project->fixDuplicateMaterialIDs();
    Material* copy = bakerFixupPart(high, 0)->getMaterial();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Metal_high");
    // The copy must belong to the scene's set and not only hang on the sub-mesh, or a later lookup
    // by name would miss it.
    EXPECT_EQ(copy, scene->materials.get("Metal_high"));
    EXPECT_EQ(bakerFixupPart(high, 1)->getMaterial(), stone.get());
    EXPECT_EQ(bakerFixupPart(low, 0)->getMaterial(), metal.get());
    EXPECT_EQ(bakerFixupPart(low, 1)->getMaterial(), wood.get());
    EXPECT_NE(bakerFixupLogSince(logStart).find("Replaced Metal material in High Poly Meshes with Metal_high."),
              std::string::npos);

    const uint32_t secondStart = Log::getBufferLength(false);
    // After the first run the low side has "Metal" and "Wood", the high side "Metal_high" and
    // "Stone". Nothing is shared any more, so no "Metal_high_high" appears and nothing is logged.
    project->fixDuplicateMaterialIDs();
    EXPECT_EQ(bakerFixupPart(high, 0)->getMaterial(), copy);
    EXPECT_EQ(bakerFixupLogSince(secondStart).find("Replaced"), std::string::npos);
}

// "Add Bake Group" puts the newer group first; "Low to Low" takes the sources (and their
// high meshes) out; the visibility buttons show every group when one is hidden.
TEST_F(BakerFixupScene, GroupsGeometryModeAndVisibility) {
    BakerSceneObject::onNewGroup(nullptr, project.get());
    BakerSceneObject::onNewGroup(nullptr, project.get());
    // The fixture's "Rock" plus the two new groups; as new ones go to the front, "Rock" is now the
    // last child.
    ASSERT_EQ(project->children.size(), 3u);
    EXPECT_EQ(project->children[0]->name, "Bake Group");
    EXPECT_EQ(project->children[1]->name, "Bake Group");
    // Equal names are allowed, so the two groups are told apart by address.
    EXPECT_NE(project->children[0].get(), project->children[1].get());

    EXPECT_FALSE(project->anyBakeGroupHidden(BakerDestinationSceneObject::kType));
    // Hides the destination of the middle group only, which is enough for the next toggle to show
    // instead of hide.
    project->children[1]->children[1]->setHidden(true, true);
    EXPECT_TRUE(project->anyBakeGroupHidden(BakerDestinationSceneObject::kType));
    project->toggleBakeGroupVisibility(BakerDestinationSceneObject::kType);
    EXPECT_FALSE(project->anyBakeGroupHidden(BakerDestinationSceneObject::kType)) << "one hidden: all shown";
    // None is hidden now, so the same call hides every destination; each is the last child of its
    // group.
    project->toggleBakeGroupVisibility(BakerDestinationSceneObject::kType);
    for (const SmartReference<SceneObject>& g : project->children)
        EXPECT_TRUE(g->children.back()->hidden);

    MeshSceneObject* high = bakerFixupMesh(*scene, source(), "Rock_high", {});
    project->setGeometryMode(2);
    EXPECT_NE(scene->findObjectByID(high->id), nullptr) << "only Low to Low drops the sources";
    project->setGeometryMode(1);
    EXPECT_EQ(project->geometryMode, 1u);
    EXPECT_EQ(scene->findObjectByID(high->id), nullptr);
    std::vector<SceneObject*> sources;
    scene->findObjectsByType(sources, BakerSourceSceneObject::kType);
    EXPECT_TRUE(sources.empty());
}

// A renamed material keeps its place in the swap's record; the reload's events bring the
// outputs in line.
TEST_F(BakerFixupScene, RenamedMaterialsAreFollowed) {
    SmartReference<Material> brick = scene->materials.create("Brick");
    MeshSceneObject* low = bakerFixupMesh(*scene, destination(), "Rock_low", {brick.get()});
    project->materialSwap.setAssignments(BakerMaterialSwap::Result, project->findDestinationMeshObjects());
    const uint64_t part = bakerFixupPart(low, 0)->id;

    // The set is renamed before the event is sent, because handleEvent acts only if the set finds
    // this material under its new name.
    scene->materials.rename(brick.get(), "Clay");
    EventMaterialChange change;
    change.previousName = "Brick";
    change.material = brick.get();
    project->handleEvent(&change);
    EXPECT_EQ(project->materialSwap.sourceNames().at(part), "Clay");

    // This event has no previousName, as for a change to the material's settings, and must leave
    // the record as it is.
    EventMaterialChange other;
    other.material = brick.get();
    project->handleEvent(&other);
    EXPECT_EQ(project->materialSwap.sourceNames().at(part), "Clay") << "not a rename";
}

// A custom cage's meshes are the group's cage, never its low meshes; removing the cage
// gives the offset cage back.
TEST_F(BakerFixupScene, CustomCageUseAndRemoval) {
    auto* low = static_cast<BakerDestinationSceneObject*>(destination());
    // One sub-mesh without a material is enough here, since pairing has to work on meshes that
    // have none assigned yet.
    bakerFixupMesh(*scene, low, "Rock_low", {nullptr});
    low->useCustomCage();
    SceneObject* cage = low->getCustomCage();
    ASSERT_NE(cage, nullptr);
    EXPECT_EQ(cage->name, "Cage");
    EXPECT_TRUE(cage->hidden);
    // The cage mesh also has a sub-mesh, so only its place below the cage object keeps it from
    // being counted as a destination.
    MeshSceneObject* cageMesh = bakerFixupMesh(*scene, cage, "Rock_cage", {nullptr});
    std::vector<BakerGroup> groups = project->findPairings(true, false);
    ASSERT_EQ(groups.size(), 1u);
    // One destination sub-mesh, that of "Rock_low"; a count of 2 would mean the cage had been
    // taken for a low mesh.
    EXPECT_EQ(groups[0].destinations.size(), 1u);
    EXPECT_EQ(groups[0].cageMeshes, std::vector<MeshSceneObject*>{cageMesh});
    EXPECT_EQ(low->selectedDestinations(), std::vector<BakerDestinationSceneObject*>{low});

    low->removeCustomCage();
    EXPECT_EQ(low->getCustomCage(), nullptr);
    EXPECT_TRUE(project->findPairings(true, false)[0].cageMeshes.empty());
}

// "Edit" opens one file of the map per output: the texture sets' or the tiles' files.
TEST_F(BakerFixupScene, MapFilesByOutput) {
    project->outputPath = "/bakes/rock.png";
    const BakerPass& normals = *project->findMap("Normals");
    using Files = std::vector<std::pair<std::string, std::string>>;
    // A single output has an empty label, and the map's suffix goes between the file name and its
    // extension.
    EXPECT_EQ(project->mapOutputFiles(normals), (Files{{"", "/bakes/rock_normal.png"}}));
    // Mode 1 gives a file per texture set, with the set's name as label and in front of the map's
    // suffix.
    project->tileMode = 1;
    project->textureSets.resize(2);
    project->textureSets[0].name = "Bark";
    project->textureSets[1].name = "Moss";
    EXPECT_EQ(project->mapOutputFiles(normals),
              (Files{{"Bark", "/bakes/rock_Bark_normal.png"}, {"Moss", "/bakes/rock_Moss_normal.png"}}));
    project->tileMode = 2;
    project->udimTiles.resize(1);
    // UDIM numbers are 1001 + column + 10 * row, so column 1 and row 0 give 1002.
    project->udimTiles[0].tile = UDIMTile{1, 0};
    const Files udim = project->mapOutputFiles(normals);
    ASSERT_EQ(udim.size(), 1u);
    EXPECT_EQ(udim[0].first, "1002");
    EXPECT_NE(udim[0].second.find("1002"), std::string::npos) << udim[0].second;
}

// "Clear Unused" keeps a source material no sub-mesh shows while its result is shown, so
// switching back still finds it.
TEST_F(BakerFixupScene, ClearUnusedKeepsTheSwapsMaterials) {
    SmartReference<Material> brick = scene->materials.create("Brick");
    scene->materials.create("Leftover");
    MeshSceneObject* low = bakerFixupMesh(*scene, destination(), "Rock_low", {brick.get()});
    project->materialSwap.setAssignments(BakerMaterialSwap::Result, {low});
    // Drops the test's own reference. After the switch no sub-mesh shows "Brick" either, so it
    // depends on the swap's record to survive the clearing.
    brick = nullptr;

    // These hooks are static and registerBakerEditorHooks replaces them for the whole process, so
    // each is saved first.
    const auto savedUses = MaterialWindow::collectMaterialUses;
    const auto savedReload = Editor::ReloadModelsHook;
    const auto savedAutoBake = Editor::AutoBakeHook;
    const auto savedSafety = Editor::AutoBakeSafetyHook;
    // Cleared so that the registration extends nothing and the uses found come from the baker
    // alone.
    MaterialWindow::collectMaterialUses = nullptr;
    registerBakerEditorHooks();
    MaterialWindow::deleteUnusedMaterials(*scene);
    MaterialWindow::collectMaterialUses = savedUses;
    Editor::ReloadModelsHook = savedReload;
    Editor::AutoBakeHook = savedAutoBake;
    Editor::AutoBakeSafetyHook = savedSafety;

    EXPECT_NE(scene->materials.get("Brick"), nullptr);
    // The low mesh shows this one, the record names "Brick", and nothing refers to "Leftover".
    EXPECT_NE(scene->materials.get("Brick_Baked"), nullptr);
    EXPECT_EQ(scene->materials.get("Leftover"), nullptr);
    project->materialSwap.setAssignments(BakerMaterialSwap::Source, {low});
    EXPECT_EQ(bakerFixupPart(low, 0)->getMaterial(), scene->materials.get("Brick"));
}

// `found` counts the linked projects too: 3 found with 1 linked reads "1 linked, and 2 selected".
// The noun follows the selected count in that form, so 2 found with 1 linked ends in the singular
// "project".
TEST(BakerCollapseTest, QuestionNamesWhatIsFound) {
    const struct {
        size_t found, linked;
        const char* question;
    } cases[] = {
        {1, 0,
         "Found 1 selected bake project to collapse. This project and its high-poly meshes will be deleted from the "
         "scene.\n\nContinue?"},
        {2, 0, "Found 2 selected bake projects to collapse. These projects and their high-poly meshes"},
        {2, 2, "Found 2 linked bake projects to collapse. These projects and their"},
        {1, 1, "Found 1 linked bake project to collapse. This project"},
        {3, 1, "Found 1 linked, and 2 selected bake projects to collapse. These"},
        {2, 1, "Found 1 linked, and 1 selected bake project to collapse. These"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        // rfind with position 0 tests for a prefix, so a row may stop as soon as its wording is
        // settled; the first row spells out the whole question.
        EXPECT_EQ(BakerSceneObject::collapseQuestion(c.found, c.linked).rfind(c.question, 0), 0u);
    }
}

// A texture project two bake projects are linked to collapses both: each pushes its maps,
// its low meshes move into a "Meshes" group beside it, and it leaves with its high meshes.
TEST_F(BakerFixupScene, CollapsingALinkedTextureProjectCollapsesEveryProjectLinkedToIt) {
    SmartReference<BakerKindSceneObject<SceneOutline::kPaintProject>> painter(
        new BakerKindSceneObject<SceneOutline::kPaintProject>(scene.get()));
    scene->addObject(SmartReference<SceneObject>(painter.get()));
    SmartReference<BakerSceneObject> second(new BakerSceneObject(scene.get()));
    scene->addObject(SmartReference<SceneObject>(second.get()));
    SmartReference<GroupSceneObject> secondGroup = second->addBakeGroup("Other");
    project->linkedProjectId = painter->id;
    second->linkedProjectId = painter->id;
    // The empty material lists leave these meshes without sub-meshes; the loop below adds one to
    // each.
    MeshSceneObject* low = bakerFixupMesh(*scene, destination(), "Rock_low", {});
    MeshSceneObject* otherLow = bakerFixupMesh(*scene, secondGroup->children[1].get(), "Other_low", {});
    MeshSceneObject* high = bakerFixupMesh(*scene, source(), "Rock_high", {});
    // Sub-meshes make the meshes destinations; without geometry nothing is filled.
    for (MeshSceneObject* mesh : {low, otherLow, high}) {
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene.get()));
        mesh->addChild(part.get(), false);
    }

    std::vector<BakerSceneObject*> pushed;
    // Records the projects in place of pushing any maps, so the test needs no baked files.
    BakerSceneObject::pushToLayerProjectHook = [&pushed](BakerSceneObject& p) { pushed.push_back(&p); };
    EXPECT_FALSE(BakerSceneObject::collapseSelected(*scene, nullptr)) << "nothing selected";
    // Only the texture project is selected; both bake projects have to be found through their
    // linkedProjectId.
    scene->selection = {SmartReference<SceneObject>(painter.get())};
    WindowSystem::setHeadless(true);
    const bool collapsed = BakerSceneObject::collapseSelected(*scene, nullptr);
    // Headless mode and the hook are reset before the assert, which leaves the test when it fails.
    // The hook also refers to the local `pushed` and must not outlive it.
    WindowSystem::setHeadless(false);
    BakerSceneObject::pushToLayerProjectHook = nullptr;
    ASSERT_TRUE(collapsed);

    EXPECT_EQ(pushed.size(), 2u);
    EXPECT_EQ(scene->findObjectByID(project->id), nullptr);
    EXPECT_EQ(scene->findObjectByID(second->id), nullptr);
    EXPECT_EQ(scene->findObjectByID(high->id), nullptr) << "the high meshes leave with the project";
    std::vector<SceneObject*> groups;
    scene->findObjectsByType(groups, GroupSceneObject::kType);
    std::vector<std::string> meshParents;
    for (MeshSceneObject* mesh : {low, otherLow}) {
        ASSERT_NE(mesh->parent, nullptr);
        meshParents.push_back(mesh->parent->name);
        // The "Meshes" group stands directly below the root, where the project was, so the low
        // meshes stay in the scene after the project has left.
        EXPECT_EQ(mesh->parent->parent, scene->root.get());
        EXPECT_NE(scene->findObjectByID(mesh->id), nullptr);
    }
    EXPECT_EQ(meshParents, (std::vector<std::string>{"Meshes", "Meshes"}));
    // The texture project is not collapsed itself and stays the only selected object.
    EXPECT_TRUE(scene->selection.size() == 1 && scene->selection[0].get() == painter.get());
}

}  // namespace
}  // namespace qorv
