// A texture project's links to its scene's materials and sub-meshes across the scene
// file and an undo step: what a read project paints on is what the written one did.
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "geometry/Mesh.h"
#include "geometry/MeshTestShapes.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSubroutine.h"
#include "scene/EditorTestSupport.h"
#include "scene/History.h"
#include "scene/MaterialWindow.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectTypes.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TexProjectServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Gives the text logged from offset mark onwards. Called with 0 it gives the whole buffer, whose
// size a test takes as its mark before the step it watches. A mark at or past the end gives an
// empty string, since substr would throw for a mark beyond the buffer.
std::string linksLogSince(size_t mark)
{
    std::string log;
    Log::getBuffer(log, false);
    return mark < log.size() ? log.substr(mark) : std::string();
}

// Counts by searching again one character after each hit, so overlapping matches count too: "aa"
// is found twice in "aaa". The part must not be empty, as an empty one matches at each position.
size_t linksCount(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Must stay a piece of the warning's real wording. If the two drift apart, the checks that expect
// no warning would still pass and prove nothing.
constexpr const char* kLinksDropped = "links to what the scene no longer holds were dropped";

// A mesh object holding a two-triangle quad split into two sub-meshes, "Painted" on
// the first triangle and "Other" on the second, and a texture project.
struct LinkedScene {
    // Checks in here are EXPECT, as ASSERT needs a function it can return from and does not
    // compile in a constructor. A failed setMesh is therefore reported while the building goes on.
    explicit LinkedScene(Scene* s) : scene(s)
    {
        painted = scene->materials.create("Painted", nullptr, true);
        other = scene->materials.create("Other", nullptr, true);
        MeshDesc desc;
        // The two triangles share the corners of their diagonal, so four vertices serve six
        // indices.
        desc.vertexCount = 4;
        desc.indexCount = 6;
        // The four sides and the diagonal: with a device up the mesh's buffer needs its lines.
        desc.wireframeIndexCount = 10;
        SmartReference<Mesh> quad(new Mesh(desc));
        float* p = quad->allocAttrib(Mesh::AttribPosition, 3);
        float* uv = quad->allocAttrib(Mesh::AttribTexCoord, 2);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Each corner gives both the position and the texture coordinate, so the quad covers the
        // unit square in both. Corner 2 becomes position (1, 1, 0) with coordinate (1, 1).
        for (int i = 0; i < 4; ++i) {
            p[3 * i] = uv[2 * i] = corners[i][0];
            p[3 * i + 1] = uv[2 * i + 1] = corners[i][1];
            p[3 * i + 2] = 0.0f;
        }
        // The order matters to the parts added below: entries 0 to 2 are the first triangle and
        // entries 3 to 5 the second.
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        std::copy(indices, indices + 6, quad->indices);
        // Pairs of vertices, one pair per line: 0-1, 1-2, 2-3, 3-0 and the diagonal 0-2. Five
        // lines make the ten entries announced in the description.
        const uint32_t lines[10] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 2};
        std::copy(lines, lines + 10, quad->wireframeIndices);
        mesh = SmartReference<MeshSceneObject>(new MeshSceneObject(scene));
        mesh->name = "Quad";
        scene->addObject(SmartReference<SceneObject>(mesh.get()));
        EXPECT_TRUE(mesh->setMesh(quad, 0));
        // The last argument counts indices, not triangles: 0 starts at triangle 0, 1, 2 and 3
        // starts at triangle 0, 2, 3.
        first = addPart("First", painted, 0);
        second = addPart("Second", other, 3);
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene, true));
        painter->name = "Texture Project";
        scene->addObject(SmartReference<SceneObject>(painter.get()));
    }
    // Adds a sub-mesh of one triangle under the mesh object. The length is fixed at three indices,
    // so firstIndex has to be a multiple of three that leaves three entries in the mesh's index
    // list.
    SmartReference<SubMeshSceneObject> addPart(const char* name, const SmartReference<Material>& material,
                                               uint32_t firstIndex)
    {
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene));
        part->name = name;
        mesh->addChild(part.get(), false);
        part->setSubMesh(material, firstIndex, 3, 0, 0);
        return part;
    }
    // Dereferences without a check, so it may be used only while painter is set. The teardown test
    // sets painter to null and does not call this afterwards.
    LayerProject& project() { return *painter->getProject(); }

    // A plain pointer that keeps nothing alive: the caller holds the scene. The tests declare the
    // scene first, so this struct and its references go before it.
    Scene* scene;
    // These references keep the materials alive after the scene's palette has let go of them,
    // which lets a test still send events about a removed material and compare its pointer.
    SmartReference<Material> painted, other;
    SmartReference<MeshSceneObject> mesh;
    SmartReference<SubMeshSceneObject> first, second;
    SmartReference<PainterSceneObject> painter;
};

// Copies the bytes out of the stream, so the result outlives it. A failed write is reported by
// EXPECT, since ASSERT cannot be used in a function that returns a value, and what was written up
// to then is still returned.
std::vector<uint8_t> linksSceneFile(const Scene& scene)
{
    MemoryWriteStream out(65536, 65536);
    EXPECT_TRUE(scene.write(out));
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads the file into the given scene and returns the project of its painter object. The result is
// null if the read fails or if the scene does not hold exactly one painter. The project belongs to
// that painter, so the caller must keep the scene while using it.
LayerProject* linksReadProject(Scene& read, const std::vector<uint8_t>& file)
{
    MemoryReadStream in(file.data(), file.size());
    if (!read.read(in))
        return nullptr;
    std::vector<SceneObject*> painters;
    read.findObjectsByType(painters, PainterSceneObject::kType);
    return painters.size() == 1 ? static_cast<PainterSceneObject*>(painters[0])->getProject() : nullptr;
}

// For the tests that run without an editor: it registers the painter type itself, so that scene
// files holding a texture project can be read back.
class ProjectLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SceneObjectTypes::registerType(PainterSceneObject::kType, [](Scene* scene) {
            return SmartReference<SceneObject>(new PainterSceneObject(scene, false));
        });
    }
    // The pile of composite requests and the type registry are both static. Whatever a test leaves
    // in them would reach the next one, and requests are looked up by project address, which a
    // later project may happen to share.
    void TearDown() override
    {
        LayerProject::clearRecompositePile();
        SceneObjectTypes::registerType(PainterSceneObject::kType, nullptr);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it is in place for the
    // whole of each test.
    testing::ScopedRecordingEffects effects;
};

TEST_F(ProjectLinks, TheSceneFileKeepsTheLinkedMaterialAndMesh)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    LinkedScene linked(scene.get());
    // The link is set as a pointer and no name is stored. The names expected after the read
    // therefore have to come from the material itself.
    linked.project().linkedMaterials = {linked.painted.get()};
    linked.project().meshObjectIds = {linked.first->id};
    const uint64_t firstId = linked.first->id;

    // Twice: a read project writes what it read.
    std::vector<uint8_t> file = linksSceneFile(*scene);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Taken anew in each round, so the check for dropped links looks at this round's read
        // alone.
        const size_t mark = linksLogSince(0).size();
        SmartReference<Scene> read(new Scene(nullptr, true));
        LayerProject* project = linksReadProject(*read, file);
        ASSERT_NE(project, nullptr);
        // Looked up in the scene just read: its materials are objects of their own, and a project
        // pointing at the first scene's material must fail the comparison below.
        const Material* painted = read->materials.get("Painted");
        ASSERT_NE(painted, nullptr);
        EXPECT_EQ(project->getLinkedMaterials(), std::vector<const Material*>{painted});
        EXPECT_EQ(project->linkedMaterialNames, std::vector<std::string>{"Painted"});
        EXPECT_EQ(project->meshObjectIds, std::vector<uint64_t>{firstId});
        EXPECT_TRUE(project->hasMesh(firstId));
        // The gather finds the sub-mesh of the linked material and no other.
        const std::vector<SubMeshSceneObject*> paintable = project->linkedMeshes.getPaintableMeshes(*project);
        ASSERT_EQ(paintable.size(), 1u);
        EXPECT_EQ(paintable[0]->id, firstId);
        EXPECT_EQ(linksCount(linksLogSince(mark), kLinksDropped), 0u);
        // The next round reads what this round's scene writes, so a link that survives reading but
        // is lost on writing shows up there.
        file = linksSceneFile(*read);
    }
}

TEST_F(ProjectLinks, LinksTheSceneNoLongerHoldsAreDroppedWithOneWarning)
{
    // One row sets what is stored in the file and what should be left after the read. The three
    // flags each add one mesh id: the first sub-mesh, an id no object has, and the mesh object,
    // which exists but is no sub-mesh. An empty named list means no warning is expected.
    struct Case {
        const char* what;
        std::vector<std::string> names;  // stored as they stand
        bool storeFirst, storeMissingMesh, storeMeshObject;
        std::vector<std::string> keptNames;
        size_t keptMeshes;
        std::vector<std::string> named;  // in the one warning
    };
    // In the last row "Painted", "Gone", "Painted" and an unknown mesh id go in. One "Painted" and
    // no mesh come out, with a single warning that names both lost links.
    const std::vector<Case> cases = {
        {"nothing gone", {"Painted", "Other"}, true, false, false, {"Painted", "Other"}, 1, {}},
        {"no meshes stored, as older files", {"Painted"}, false, false, false, {"Painted"}, 0, {}},
        {"a material gone", {"Ghost", "Painted"}, true, false, false, {"Painted"}, 1, {"material 'Ghost'"}},
        {"a mesh gone", {"Painted"}, true, true, false, {"Painted"}, 1, {"mesh 987654321"}},
        {"an id of an object that is no sub-mesh", {"Painted"}, false, false, true, {"Painted"}, 0, {"mesh "}},
        {"both gone, a duplicate name", {"Painted", "Gone", "Painted"}, false, true, false, {"Painted"}, 0,
         {"material 'Gone'", "mesh 987654321"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<Scene> scene(new Scene(nullptr, true));
        LinkedScene linked(scene.get());
        LayerProject& project = linked.project();
        // Set by name, with the pointer list left empty, because a name such as "Ghost" has no
        // material that a pointer could refer to.
        project.linkedMaterialNames = c.names;
        if (c.storeFirst)
            project.meshObjectIds.push_back(linked.first->id);
        if (c.storeMissingMesh)
            project.meshObjectIds.push_back(987654321u);
        if (c.storeMeshObject)
            project.meshObjectIds.push_back(linked.mesh->id);
        const std::vector<uint8_t> file = linksSceneFile(*scene);

        // Taken after the file is written, so only messages from the read are counted.
        const size_t mark = linksLogSince(0).size();
        SmartReference<Scene> read(new Scene(nullptr, true));
        LayerProject* readProject = linksReadProject(*read, file);
        ASSERT_NE(readProject, nullptr);
        EXPECT_EQ(readProject->linkedMaterialNames, c.keptNames);
        // The list of materials runs parallel to the list of names, in the same order. The sizes
        // must agree before the loop below may index both.
        ASSERT_EQ(readProject->getLinkedMaterials().size(), c.keptNames.size());
        for (size_t i = 0; i < c.keptNames.size(); ++i)
            EXPECT_EQ(readProject->getLinkedMaterials()[i], read->materials.get(c.keptNames[i].c_str()));
        ASSERT_EQ(readProject->meshObjectIds.size(), c.keptMeshes);
        if (c.keptMeshes) {
            EXPECT_EQ(readProject->meshObjectIds[0], linked.first->id);
        }
        const std::string log = linksLogSince(mark);
        // However many links are lost, the warning comes once: the last row loses two and still
        // expects a count of 1.
        EXPECT_EQ(linksCount(log, kLinksDropped), c.named.empty() ? 0u : 1u) << log;
        for (const std::string& entry : c.named)
            EXPECT_NE(log.find(entry), std::string::npos) << log;
    }
}

// Links are by name: linking twice does nothing, an unlink of the name drops it, the
// painter object names the undo steps and asks for the full composite a new link needs.
TEST_F(ProjectLinks, MaterialsAreLinkedAndUnlinkedByName)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    LinkedScene linked(scene.get());
    LayerProject& project = linked.project();
    // Building the scene may have left a request or a hint behind. Both are emptied so that the
    // checks below see what linkMaterial does.
    LayerProject::clearRecompositePile();
    History::getAndClearHint();

    EXPECT_TRUE(linked.painter->linkMaterial(linked.painted.get(), 0));
    EXPECT_EQ(History::getAndClearHint(), "Link Material To Texture Project");
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
    ASSERT_NE(request, nullptr);
    // Masked, so each of these bits must be set while further ones may be: 0x2A2 would fail and
    // 0x2A7 would pass.
    EXPECT_EQ(request->flags & 0x2A3u, 0x2A3u);
    EXPECT_EQ(request->text, "Linked New Material");
    EXPECT_TRUE(project.hasLinkedMaterial("Painted"));
    EXPECT_TRUE(project.hasLinkedMaterial(linked.painted.get()));
    EXPECT_FALSE(project.hasLinkedMaterial(nullptr));
    EXPECT_EQ(project.getLinkedMaterials(), std::vector<const Material*>{linked.painted.get()});
    // The material's sub-mesh is painted now, the other one not.
    EXPECT_TRUE(project.hasMesh(linked.first->id));
    EXPECT_FALSE(project.hasMesh(linked.second->id));

    EXPECT_FALSE(linked.painter->linkMaterial(linked.painted.get(), 0));
    EXPECT_EQ(project.linkedMaterialNames, std::vector<std::string>{"Painted"});
    EXPECT_FALSE(linked.painter->linkMaterial(nullptr, 0));

    // A rename keeps the link under the new name.
    EXPECT_TRUE(linked.painter->linkMaterial(linked.other.get(), 0));
    // A rename takes two steps: the palette gives the material its new name, then the project is
    // told the old one, under which its link is still stored.
    scene->materials.rename(linked.other.get(), "Renamed");
    project.linkedMaterialRename(linked.other.get(), "Other");
    EXPECT_TRUE(project.hasLinkedMaterial("Renamed"));
    EXPECT_FALSE(project.hasLinkedMaterial("Other"));

    // Linking the second material may have left a hint, which would otherwise be read in place of
    // the one from the unlink.
    History::getAndClearHint();
    EXPECT_TRUE(linked.painter->unlinkMaterial(linked.painted.get()));
    EXPECT_EQ(History::getAndClearHint(), "Un-Link Material From Texture Project");
    EXPECT_FALSE(project.hasLinkedMaterial("Painted"));
    EXPECT_EQ(project.linkedMaterialNames, std::vector<std::string>{"Renamed"});
    EXPECT_FALSE(project.hasMesh(linked.first->id)) << "the unlinked material's meshes are no longer painted";
    EXPECT_TRUE(project.hasMesh(linked.second->id));
    // With the link already gone there is nothing to undo, and the result is false.
    EXPECT_FALSE(linked.painter->unlinkMaterial(linked.painted.get()));
}

// A material links to one project at most: a link elsewhere takes it from this one; a
// deleted material's link goes.
TEST_F(ProjectLinks, ALinkToAnotherProjectOrADeletionUnlinks)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    LinkedScene linked(scene.get());
    LayerProject& project = linked.project();
    ASSERT_TRUE(project.linkMaterial(linked.painted.get(), 0));
    ASSERT_TRUE(project.linkMaterial(linked.other.get(), 0));
    // Serves as another address to compare with: the event names a project that is not the
    // painter's own.
    LayerProject elsewhere;

    SmartReference<EventMaterialChange> assigned(new EventMaterialChange());
    assigned->material = linked.painted.get();
    assigned->layerProject = &elsewhere;
    // The event is handed straight to the painter, so the test does not rest on how events are
    // sent round the scene.
    linked.painter->handleEvent(assigned.get());
    EXPECT_EQ(project.linkedMaterialNames, std::vector<std::string>{"Other"});

    // Deleting a material leaves no name without a material behind.
    scene->materials.remove(linked.other.get());
    SmartReference<EventMaterialChange> deleted(new EventMaterialChange());
    deleted->material = linked.other.get();
    deleted->deleted = 1;
    linked.painter->handleEvent(deleted.get());
    EXPECT_TRUE(project.linkedMaterialNames.empty());
    EXPECT_TRUE(project.getLinkedMaterials().empty());

    // The palette's delete (the scripts' too) unlinks before the material can be freed.
    Material* doomed = scene->materials.create("Doomed", nullptr, true).get();
    ASSERT_TRUE(project.linkMaterial(doomed, 0));
    EXPECT_TRUE(MaterialPalette::deleteMaterial(*scene, doomed));
    EXPECT_TRUE(project.getLinkedMaterials().empty());
    EXPECT_FALSE(project.hasLinkedMaterial("Doomed"));
    LayerProject::clearRecompositePile();
}

// Counts the recorded linker calls with this operation and material. The material is compared by
// address and not read. The cast turns the signed result of count_if into the unsigned type the
// checks compare with.
size_t linksCallsOf(const char* operation, const Material* material)
{
    return size_t(std::count_if(MaterialLinker::sCalls.begin(), MaterialLinker::sCalls.end(),
                                [&](const MaterialLinker::Call& call) {
                                    return call.operation == operation && call.material == material;
                                }));
}

// A scene may release its projects before its materials or after them. Either way no
// project reaches a freed material (an ASan run catches one that does), and a project
// that goes first takes its textures out of the materials it leaves behind, quietly.
TEST_F(ProjectLinks, TeardownInEitherOrderReachesNoFreedMaterial)
{
    {
        SCOPED_TRACE("the project goes first");
        SmartReference<Scene> scene(new Scene(nullptr, true));
        LinkedScene linked(scene.get());
        ASSERT_TRUE(linked.project().linkMaterial(linked.painted.get(), 0));
        // The scene has to let go of the painter first. Only then is linked.painter the last
        // reference, and setting it to null destroys the project while the materials live on.
        ASSERT_TRUE(linked.painter->parent && linked.painter->parent->removeChild(linked.painter.get()));
        // Cleared after the removal, so what is counted below comes from the project's destruction
        // alone.
        MaterialLinker::clearCalls();
        linked.painter = nullptr;
        ASSERT_EQ(MaterialLinker::sCalls.size(), 1u);
        EXPECT_EQ(linksCallsOf("unlinkMaterial", linked.painted.get()), 1u);
        EXPECT_FALSE(MaterialLinker::sCalls[0].fireEvents);
    }
    {
        SCOPED_TRACE("the materials go first, a script holding the project's object");
        // Declared outside the inner block so that it outlives the scene. When the block ends,
        // linked goes first and the scene after it, leaving the painter held by this reference
        // alone.
        SmartReference<PainterSceneObject> kept;
        {
            SmartReference<Scene> scene(new Scene(nullptr, true));
            LinkedScene linked(scene.get());
            ASSERT_TRUE(linked.project().linkMaterial(linked.painted.get(), 0));
            ASSERT_TRUE(linked.project().linkMaterial(linked.other.get(), 0));
            kept = linked.painter;
        }
        // The links must be gone by the time the materials are, or the list would hold pointers to
        // freed ones.
        EXPECT_TRUE(kept->getProject()->getLinkedMaterials().empty());
        MaterialLinker::clearCalls();
        kept = nullptr;
        // With no links left, destroying the project has no material to take textures out of, so
        // the linker is not called.
        EXPECT_TRUE(MaterialLinker::sCalls.empty());
    }
    LayerProject::clearRecompositePile();
}

// Subroutines made anew (a changed shader, a pasted layer) come with empty fields: the
// project puts its textures back into its own materials, and only on that change.
TEST_F(ProjectLinks, AMaterialWhoseLayersWereRebuiltIsRelinked)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    LinkedScene linked(scene.get());
    ASSERT_TRUE(linked.project().linkMaterial(linked.painted.get(), 0));
    // The event's rebuilt flag goes with the number of relinks expected for that material. The
    // last field defaults to false, so just the rows that need it spell it out.
    struct Case {
        const char* what;
        Material* material;
        uint8_t rebuilt;
        size_t forcedRelinks;
        bool leftTheScene = false;  // removed from the scene's materials before the event
    };
    const Case cases[] = {
        {"linked, rebuilt", linked.painted.get(), 1, 1},
        {"linked, a value changed", linked.painted.get(), 0, 0},
        {"not linked, rebuilt", linked.other.get(), 1, 0},
        {"linked, rebuilt, no longer in the scene", linked.painted.get(), 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MaterialLinker::clearCalls();
        // Keeps the material alive while the scene's list does not hold it, and is what gets
        // stored back afterwards.
        SmartReference<Material> held(c.material);
        if (c.leftTheScene)
            ASSERT_TRUE(scene->materials.remove(c.material));
        SmartReference<EventMaterialChange> change(new EventMaterialChange());
        change->material = c.material;
        change->structureChanged = c.rebuilt;
        linked.painter->handleEvent(change.get());
        // Puts the material back under its name, so a row that followed would start from the same
        // scene as the others.
        if (c.leftTheScene)
            scene->materials.store(c.material->name.c_str(), held);
        EXPECT_EQ(linksCallsOf("assignTextures", c.material), c.forcedRelinks);
        // Calls of other operations pass at once. An assignTextures call must be a forced one,
        // whichever material it is for.
        for (const MaterialLinker::Call& call : MaterialLinker::sCalls)
            EXPECT_TRUE(call.operation != "assignTextures" || call.force);
    }
    LayerProject::clearRecompositePile();
}

// Options the links depend on link the affected channels again by the new options.
TEST_F(ProjectLinks, AWorkflowOrTangentChangeRelinksTheAffectedChannels)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    LinkedScene linked(scene.get());
    LayerProject& project = linked.project();
    project.channels = ChannelBitmask((1u << 1) | (1u << 2) | (1u << 3) | (1u << 6));
    ASSERT_TRUE(project.linkMaterial(linked.painted.get(), LayerProject::kLinkFresh));
    // Looks the subroutine up on each call, since relinking may replace the object. A missing
    // subroutine gives an empty name, which fails the comparison instead of crashing.
    auto reflectivity = [&] {
        MaterialSubroutine* subroutine = linked.painted->getSubroutine(7);
        return subroutine ? subroutine->getClassName() : std::string();
    };
    EXPECT_EQ(reflectivity(), "SRReflectivityMetalnessAdvanced");

    // The options are changed in a copy and handed over through setProjectOptions, because that
    // call does the relinking. Both changes go in together: the reflectivity class shows the
    // effect of one, "Flip Y" that of the other.
    LayerProject::ProjectOptions options = project.options;
    options.wflow = 1;
    options.thands = 1;
    project.setProjectOptions(options);
    EXPECT_EQ(reflectivity(), "SRReflectivitySpecularMap");
    // Starts as false, so a getter that finds no value and leaves it alone cannot pass the check
    // below.
    bool flipY = false;
    ASSERT_TRUE(linked.painted->getSubroutine(1));
    EXPECT_TRUE(linked.painted->getSubroutine(1)->getLayerData(0)->getValueBool("Flip Y", flipY));
    EXPECT_TRUE(flipY);
    // The other material of the scene is not linked and stays as it was.
    EXPECT_NE(linked.other->getSubroutine(7) ? linked.other->getSubroutine(7)->getClassName() : std::string(),
              "SRReflectivitySpecularMap");
}

// For the tests that need a running editor and its undo history. The services are registered
// before the editor starts, and the static pile is emptied after it has gone.
struct ProjectLinksUndo : testing::EditorFixture {
    void beforeEditor() override { registerTexProjectServices(); }
    void afterEditor() override { LayerProject::clearRecompositePile(); }
};

TEST_F(ProjectLinksUndo, AnUndoStepKeepsTheLinks)
{
    Scene* scene = editor->getScene();
    ASSERT_TRUE(scene);
    LinkedScene linked(scene);
    linked.project().linkedMaterials = {linked.painted.get()};
    linked.project().meshObjectIds = {linked.first->id};
    // Kept as ids because going back in the history may replace the scene's objects, after which
    // the pointers in linked need not be the ones in the scene.
    const uint64_t painterId = linked.painter->id, firstId = linked.first->id;
    // This first step holds the links. The rename below makes a second one, so reverting by one
    // step has to restore the links from this one.
    editor->forceHistory();

    linked.painter->name = "Renamed";
    editor->forceHistory();
    editor->historyRevert(-1);

    // The cast gives null both when the id is not found and when the object is of another type, so
    // one check covers both.
    auto* again = dynamic_cast<PainterSceneObject*>(scene->findObjectByID(painterId));
    ASSERT_TRUE(again);
    LayerProject* project = again->getProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->getLinkedMaterials(), std::vector<const Material*>{scene->materials.get("Painted")});
    EXPECT_EQ(project->meshObjectIds, std::vector<uint64_t>{firstId});
}

// A change anywhere in the scene reaches the texture projects with the next main undo
// step: each files a mesh gather with a partial composite ("Something somewhere in the
// scene changed!"), so a linked mesh moved by a tool is gathered at its new place.
TEST_F(ProjectLinksUndo, AMovedLinkedMeshIsGatheredAtTheNextUndoStep)
{
    Scene* scene = editor->getScene();
    ASSERT_TRUE(scene);
    LinkedScene linked(scene);
    LayerProject& project = linked.project();
    project.linkedMaterials = {linked.painted.get()};
    // The link was written straight into the field, so the sub-meshes must be gathered by hand
    // before the project knows them.
    project.validateLinkedMeshes();
    ASSERT_TRUE(project.linkedMeshes.hasMesh(linked.first.get()));
    // Files the scene as it now stands, and the pile is emptied next, so the request found below
    // comes from checkMeshChanges.
    editor->forceHistory();
    LayerProject::clearRecompositePile();

    LayerProject::checkMeshChanges();
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
    ASSERT_NE(request, nullptr);
    // Compared as a whole, not masked: a further flag would ask for more work than a change
    // somewhere in the scene calls for.
    EXPECT_EQ(request->flags, uint32_t(LayerProject::RequestMeshes | LayerProject::RequestPartial));
    EXPECT_EQ(request->text, "Something somewhere in the scene changed!\n");
    LayerProject::clearRecompositePile();
    // A project outside the editor's scene is not asked.
    Scene other(nullptr, true);
    LinkedScene elsewhere(&other);
    // Building the second scene may file requests of its own, which must not be taken for an
    // answer to the check below.
    LayerProject::clearRecompositePile();
    LayerProject::checkMeshChanges();
    EXPECT_EQ(LayerProject::findRequest(&elsewhere.project()), nullptr);
    LayerProject::clearRecompositePile();

    const uint64_t before = project.linkedMeshes.meshesHash;
    matrix moved;
    moved.m[12] = 3.0f;
    // Just the parent is moved. The linked sub-mesh is its child and keeps its own transform, so
    // the hash has to take in the place inherited from the mesh object.
    linked.mesh->setLocalTransform(moved);
    editor->forceHistory();
    EXPECT_NE(project.linkedMeshes.meshesHash, before) << "gathered again at the new place";
}

// One connectivity record per mesh token: asked twice it is the same object;
// an edited mesh (new token) gets a fresh one and the stale record is dropped.
TEST(LayerProjectLinks, MeshConnectivityDataPerMeshToken)
{
    LayerProject project;
    // A null mesh gives a null record, and the count of 2 further down shows that it leaves no
    // entry behind.
    EXPECT_FALSE(project.getMeshConnectivityData(nullptr));
    SmartReference<Mesh> grid = test::makeGrid(2, 1.0f);
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<MeshConnectivityData> a = project.getMeshConnectivityData(grid);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->projectFlag);
    EXPECT_EQ(a->getMeshToken(), grid->token);
    EXPECT_EQ(project.getMeshConnectivityData(grid).get(), a.get());
    EXPECT_NE(project.getMeshConnectivityData(cube).get(), a.get());
    EXPECT_EQ(project.meshConnectivity.size(), 2u);
    // A new token on the same mesh object stands for an edit, so the lookup must go by the token
    // and not by the mesh's address.
    grid->genToken();
    SmartReference<MeshConnectivityData> b = project.getMeshConnectivityData(grid);
    // The test still holds the old record, so the new one cannot have been given its address and
    // the comparison is meaningful.
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(b->getMeshToken(), grid->token);
    // The cube's record and the grid's new one. Had the stale record been kept, there would be
    // three.
    EXPECT_EQ(project.meshConnectivity.size(), 2u);
}


}  // namespace
}  // namespace qorv
