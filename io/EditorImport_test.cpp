// The editor's model import: both modes, the undo step it names, and a failed
// import that leaves scene and history alone.
#include "scene/Editor.h"

#include "anim/Timeline.h"
#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"
#include "image/ImageTestSupport.h"
#include "io/AlembicReader.h"
#include "io/ExternalSceneObject.h"
#include "anim/Timeline.h"
#include "geometry/Mesh.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/EditorViewports.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"
#include "material/MaterialSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace qorv {
namespace {

// Gives each test a fresh headless editor and a scratch folder holding tri.obj, a single triangle.
// Preferences, the frame platform and Editor::Main are process-wide, so SetUp and TearDown both
// put them into a known state and no test inherits another's settings.
class EditorImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::Global.reset();
        // Autosaves and update checks stay off, so what a test observes comes from its own steps.
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        // Headless mode and the platform are set before the editor is made, because init already
        // runs on them.
        WindowSystem::setHeadless(true);
        UIFrame::setPlatform(&desktop);
        editor = std::make_unique<Editor>();
        // Main is a plain pointer to the editor owned by the fixture; TearDown clears it once that
        // editor is gone.
        Editor::Main = editor.get();
        editor->init(3);
        UIFrame::updateAll();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test imports it. The triangle spans 0 to 1 in x, the width the framing test expects.
        std::ofstream(folder / "tri.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    void TearDown() override
    {
        // The editor is destroyed while its frames and platform still exist; then the frames go,
        // and the platform is unregistered last.
        editor.reset();
        Editor::Main = nullptr;
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
        WindowSystem::setHeadless(false);
        Preferences::Global.reset();
    }

    // Registered by address in SetUp, so it has to live until TearDown has destroyed the frames
    // and unregistered it.
    UIFrameHeadlessPlatform desktop;
    std::unique_ptr<Editor> editor;
    testing::ScratchFolder folder;
};

TEST_F(EditorImportTest, BothModesNameTheUndoStep)
{
    for (bool asReference : {true, false}) {
        Preferences::Global.importModelsAsReferences = asReference;
        // Read anew in each pass, since the import of the pass before has already added a state.
        const uint32_t states = editor->getHistory()->getStateCount();
        SmartReference<SceneObject> root = editor->importModel((folder / "tri.obj").c_str());
        ASSERT_NE(root, nullptr) << asReference;
        // The preference changes only the type of the root; name, parent and the single mesh child
        // must be the same in both modes.
        EXPECT_EQ(root->getType(), asReference ? ExternalSceneObject::kType : GroupSceneObject::kType);
        EXPECT_EQ(root->name, "tri");
        EXPECT_EQ(root->parent, editor->getScene()->root.get());
        ASSERT_EQ(root->children.size(), 1u);
        EXPECT_EQ(root->children[0]->getType(), MeshSceneObject::kType);
        EXPECT_EQ(editor->getHistory()->getStateCount(), states + 1);
        EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Import Model: tri");
    }
}

// The first model of an empty scene is selected and framed in every viewport; a second
// one keeps the views. Either way the timeline stops on frame 0 at normal speed.
TEST_F(EditorImportTest, FirstModelIsFramedSelectedAndStartsAtFrameZero)
{
    // The hook below captures nothing, so the list it fills needs static storage. It is cleared
    // because statics outlive a single run of the test.
    static std::vector<AxisBounds> framed;
    framed.clear();
    EditorViewports::Hooks hooks = EditorViewports::hooks();
    // The hooks are shared by the process, so a copy is kept to put back at the end; only
    // frameCameras is replaced.
    const EditorViewports::Hooks saved = hooks;
    hooks.frameCameras = [](const AxisBounds& bounds) { framed.push_back(bounds); };
    EditorViewports::setHooks(hooks);
    Timeline& timeline = *editor->getScene()->timeline;

    for (bool second : {false, true}) {
        // Frame, speed and playback are moved off the expected values before each import, so the
        // checks below can pass only if the import itself resets them.
        timeline.setCurrentFrame(12);
        timeline.speed = 2.0f;
        timeline.playSequence(true);
        SmartReference<SceneObject> root = editor->importModel((folder / "tri.obj").c_str());
        ASSERT_NE(root, nullptr) << second;
        ASSERT_EQ(editor->getSelectedObjects().size(), 1u) << second;
        EXPECT_EQ(editor->getSelectedObjects()[0], root.get()) << second;
        EXPECT_EQ(timeline.currentFrame, 0u) << second;
        EXPECT_EQ(timeline.speed, 1.0f) << second;
        EXPECT_FALSE(timeline.playing) << second;
    }
    // Two imports ran but one framing is expected, that of the first model. Its bounds run from 0
    // to 1 in x, hence the width of 1.
    ASSERT_EQ(framed.size(), 1u);
    EXPECT_TRUE(framed[0].isValid());
    EXPECT_FLOAT_EQ(framed[0].max.x - framed[0].min.x, 1.0f);
    EditorViewports::setHooks(saved);
}

// A hand-written ASCII FBX with one triangle mesh and one camera. Each "OO" connection names the
// child first and then its parent: geometry 2 belongs to model 1, attribute 4 to model 3, and both
// models hang from 0, the file's root. A negative polygon index closes the face and stands for its
// bitwise complement, so 0,1,-3 is the triangle 0,1,2.
TEST_F(EditorImportTest, FBXFileInBothModes)
{
    std::ofstream(folder / "rig.fbx")
        << "; FBX 7.4.0 project file\nObjects: {\n"
           "Geometry: 2, \"Geometry::G\", \"Mesh\" {\n Vertices: *9 {\n  a: 0,0,0,1,0,0,0,1,0\n }\n"
           " PolygonVertexIndex: *3 {\n  a: 0,1,-3\n }\n}\n"
           "Model: 1, \"Model::Tri\", \"Mesh\" {\n}\n"
           "NodeAttribute: 4, \"NodeAttribute::Cam\", \"Camera\" {\n}\n"
           "Model: 3, \"Model::Cam\", \"Camera\" {\n}\n}\n"
           "Connections: {\nC: \"OO\",2,1\nC: \"OO\",1,0\nC: \"OO\",4,3\nC: \"OO\",3,0\n}\n";
    for (bool asReference : {true, false}) {
        Preferences::Global.importModelsAsReferences = asReference;
        SmartReference<SceneObject> root = editor->importModel((folder / "rig.fbx").c_str());
        ASSERT_NE(root, nullptr) << asReference;
        EXPECT_EQ(root->getType(), asReference ? ExternalSceneObject::kType : GroupSceneObject::kType);
        EXPECT_EQ(root->name, "rig");
        EXPECT_EQ(root->parent, editor->getScene()->root.get());
        SceneObject* tri = root->findChild("Tri");
        ASSERT_TRUE(tri) << asReference;
        EXPECT_EQ(tri->getType(), MeshSceneObject::kType);
        // Asserted before the mesh is dereferenced on the next line.
        ASSERT_TRUE(static_cast<MeshSceneObject*>(tri)->getMesh());
        EXPECT_EQ(static_cast<MeshSceneObject*>(tri)->getMesh()->indexCount, 3u);
        ASSERT_TRUE(root->findChild("Cam"));
        EXPECT_EQ(root->findChild("Cam")->getType(), CameraSceneObject::kType);
        EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Import Model: rig");
    }
}

// Tries a file that does not exist, an empty path and a null path in both modes. The counts are
// compared once after all six calls, so a change made by any of them would show.
TEST_F(EditorImportTest, FailedImportChangesNothing)
{
    const size_t children = editor->getScene()->root->children.size();
    const uint32_t states = editor->getHistory()->getStateCount();
    for (bool asReference : {true, false}) {
        Preferences::Global.importModelsAsReferences = asReference;
        EXPECT_EQ(editor->importModel((folder / "absent.obj").c_str()), nullptr);
        EXPECT_EQ(editor->importModel(""), nullptr);
        EXPECT_EQ(editor->importModel(nullptr), nullptr);
    }
    EXPECT_EQ(editor->getScene()->root->children.size(), children);
    EXPECT_EQ(editor->getHistory()->getStateCount(), states);
}

// Damaged files of every reader, imported as a user would: nothing joins the scene,
// the scene's objects, materials and history stay as they were, and the reason is in
// the error handed back and, word for word, in the log.
TEST_F(EditorImportTest, DamagedFilesOfEveryReaderAddNothing)
{
    // The header promises three vertices of three floats, 36 bytes before any face, while the
    // "cut.ply" case supplies 8.
    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const std::string asciiFbx = "; FBX 7.4.0 project file\nObjects: {\nGeometry: 2, \"Geometry::G\", \"Mesh\" {\n"
                                 " Vertices: *9 {\n  a: 0,0,0,1,0,0,0,1,0\n }\n PolygonVertexIndex: *3 {\n  a: 0,1,-3\n }\n}\n"
                                 "Model: 1, \"Model::Tri\", \"Mesh\" {\n}\n}\nConnections: {\nC: \"OO\",2,1\nC: \"OO\",1,0\n}\n";
    // The length is given because the signature contains zero bytes; without it the string would
    // end at the first one.
    std::string binaryFbx("Kaydara FBX Binary  \0\x1a\0", 23);
    const uint32_t version = 7400;
    binaryFbx.append(reinterpret_cast<const char*>(&version), 4);
    // A node record of version 7400 starts with a 13-byte header. Only 9 bytes follow here, so the
    // file ends inside its first record.
    binaryFbx += std::string("\x40\0\0\0\0\0\0\0\x02", 9);
    // Each case pairs a file with a fragment of the message its reader must give. The bytes are
    // std::string because several contain zeros. In "cut.stl", for instance, the header announces
    // 5 triangles, which take 50 bytes each and so 250 in all, but only 60 follow.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut.ply", ply + std::string(8, '\0'), "shorter than its element counts need"},
        {"nofaces.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n1\n", "no faces found in PLY file"},
        {"noise.ply", "\x7f\x01garbage\n", "file does not appear to be in proper PLY format"},
        {"cut.stl", std::string(80, '\0') + std::string("\x05\0\0\0", 4) + std::string(60, '\0'), "file is corrupt"},
        {"empty.stl", "", "no geometry read from STL file"},
        {"noise.obj", "\x8f\x03garbage\x01\n\xff\xfe\n", "no faces found in OBJ file"},
        {"points.obj", "v 0 0 0\nv 1 0 0\n", "no faces found in OBJ file"},
        {"noise.fbx", "\x13\x37 not a model \xfe\n", "not an FBX file"},
        {"cut.fbx", binaryFbx, "cannot read FBX file"},
        {"half.fbx", asciiFbx.substr(0, asciiFbx.size() / 2), "cannot read FBX file"},
        {"cut.mesh", std::string("\0\0\0\0\x01\0\0\0T", 9), "invalid mesh file"},
        {"model.abc", "Ogawa", "is not a valid Alembic archive"},
        {"noise.dae", "<?xml version=\"1.0\"?>\n<COLLADA><library_geometries><geometry", "cannot read model file"},
        {"cut.3ds", std::string("\x4d\x4d\xff\x00\x00\x00\x3d\x3d", 8), "cannot read model file"},
        {"empty.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", "cannot read model file"},
    };
    // A library beside the garbage OBJ: its materials are made before the faces are
    // read, and must not stay behind when the file reads as nothing.
    std::ofstream(folder / "noise.mtl") << "newmtl Fresh\nKd 1 0 0\n";
    // Material import has to be on for the later check on "Fresh" to mean anything.
    Preferences::Global.importObjWithMaterials = true;
    // An intact model goes in first, so the test can also show that a failed import leaves
    // existing objects alone. The baselines below are taken after it and include its history
    // state.
    SmartReference<SceneObject> kept = editor->importModel((folder / "tri.obj").c_str());
    ASSERT_TRUE(kept);
    Scene& scene = *editor->getScene();
    const size_t children = scene.root->children.size(), keptChildren = kept->children.size();
    const size_t materials = scene.materials.size();
    const uint32_t states = editor->getHistory()->getStateCount();
    for (const auto& c : cases) {
        // Binary mode keeps newline and control bytes exactly as listed on every platform. Both
        // modes then read the same file.
        std::ofstream(folder / c.name, std::ios::binary) << c.bytes;
        for (bool asReference : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (asReference ? " as reference" : " as group"));
            Preferences::Global.importModelsAsReferences = asReference;
            // A new capture for each import, so a message logged by an earlier case cannot satisfy
            // the check on the log.
            testing::LogCapture log;
            std::string error;
            EXPECT_EQ(editor->importModel((folder / c.name).c_str(), &error), nullptr);
            // rfind with position 0 can match only at the start, which makes this a test for the
            // prefix.
            EXPECT_EQ(error.rfind("Cannot import model " + (folder / c.name) + ": ", 0), 0u) << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            // The added newline requires the logged text to end where the error ends, not merely
            // to contain it.
            EXPECT_NE(log.text().find(error + "\n"), std::string::npos) << log.text();
            EXPECT_EQ(scene.root->children.size(), children);
            EXPECT_EQ(kept->children.size(), keptChildren);
            EXPECT_EQ(scene.materials.size(), materials);
            // Looked up by name as well, since an equal count would not reveal one material
            // replaced by another.
            EXPECT_FALSE(scene.materials.get("Fresh"));
            EXPECT_EQ(editor->getHistory()->getStateCount(), states);
        }
    }
}

// Focus regained: a referenced model whose file is newer re-imports once, and only with
// "autoModelReload" on.
TEST_F(EditorImportTest, ReloadUserExternalsFollowsThePreference)
{
    Preferences::Global.importModelsAsReferences = true;
    const std::string file = folder / "tri.obj";
    for (const bool autoModelReload : {false, true}) {
        SCOPED_TRACE(autoModelReload ? "on" : "off");
        Preferences::Global.autoModelReload = autoModelReload;
        // The file is dated now for the import and an hour ahead afterwards. The step makes it
        // clearly newer without waiting and is far larger than any rounding of file times.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now());
        SmartReference<SceneObject> root = editor->importModel(file.c_str());
        ASSERT_NE(root, nullptr);
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
        testing::LogCapture log(false);
        editor->reloadUserExternals();
        const std::string text = log.text();
        size_t reloads = 0;
        // The search resumes at at + 1; from at itself it would find the same match forever.
        for (size_t at = text.find("Reload - "); at != std::string::npos; at = text.find("Reload - ", at + 1))
            ++reloads;
        EXPECT_EQ(reloads, autoModelReload ? 1u : 0u) << text;
        // Drops this pass's model, so the next pass has only its own reference to reload and the
        // expected count stays at 1.
        editor->newScene(false);
    }
}

// Input maps the texture project read again count as a texture reload: the scene moves
// on and a resource change goes out, only with "autoTextureReload" on.
TEST_F(EditorImportTest, ReloadedInputMapsAreAResourceChange)
{
    // Static because the hook captures nothing. Returning true reports that input maps were read
    // again.
    static int asked = 0;
    Editor::ReloadInputMapsHook = [] {
        ++asked;
        return true;
    };
    for (const bool autoTextureReload : {false, true}) {
        SCOPED_TRACE(autoTextureReload ? "on" : "off");
        Preferences::Global.autoTextureReload = autoTextureReload;
        // Setup and the earlier pass may have queued events; they are dropped so that the loop
        // below sees only what this reload sends.
        EventQueue::clearEvents();
        const uint64_t before = editor->getScene()->changeCount;
        editor->reloadUserExternals();
        bool texturesReloaded = false;
        // Drains the whole queue, passing over events of other types. The flag stays false when no
        // resource change is found.
        while (SmartReference<Event> event = EventQueue::nextEvent())
            if (const auto* change = dynamic_cast<const EventResourceChange*>(event.get()))
                texturesReloaded = change->texturesReloaded;
        EXPECT_EQ(texturesReloaded, autoTextureReload);
        // The scene's counter must move by exactly one with the preference on and not at all with
        // it off.
        EXPECT_EQ(editor->getScene()->changeCount, before + (autoTextureReload ? 1 : 0));
    }
    EXPECT_EQ(asked, 1) << "asked only with the preference on";
    // The hook is static and would otherwise be called by later tests as well.
    Editor::ReloadInputMapsHook = nullptr;
}

// The main window regaining focus: a referenced model whose file is newer re-imports
// once, only with both "autoTextureReload" and "autoModelReload" on; an update without
// a focus change reloads nothing.
TEST_F(EditorImportTest, FocusRegainedReloadsChangedModelsOnce)
{
    Preferences::Global.importModelsAsReferences = true;
    const std::string file = folder / "tri.obj";
    UIFrame* main = UIFrame::getMainFrame();
    ASSERT_NE(main, nullptr);
    UIFrameDesc desc;
    desc.width = 200;
    desc.height = 100;
    desc.frameBar = false;
    // A second frame is needed to take the focus away, since the main frame can regain it only
    // after losing it.
    UIFrame* other = UIFrame::create(desc);
    ASSERT_NE(other, nullptr);
    const struct {
        bool textures, models;
        size_t reloads;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
    // Only the first case has both preferences on. The other two switch off one each, which shows
    // that neither is enough alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "textures " << c.textures << ", models " << c.models);
        Preferences::Global.autoTextureReload = c.textures;
        Preferences::Global.autoModelReload = c.models;
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now());
        ASSERT_NE(editor->importModel(file.c_str()), nullptr);
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
        const auto reloadsIn = [](const std::string& text) {
            size_t count = 0;
            for (size_t at = text.find("Reload - "); at != std::string::npos; at = text.find("Reload - ", at + 1))
                ++count;
            return count;
        };
        // The update after this lets the frames take in the loss of focus before the main window
        // is activated again.
        other->setActive();
        UIFrame::updateAll();
        testing::LogCapture log(false);
        main->setActive();  // focus back on the main window
        // Confirms that the editor update below really meets a focus change; otherwise the cases
        // expecting 0 would pass for the wrong reason.
        ASSERT_TRUE(main->getNewlyFocused());
        editor->update();
        EXPECT_EQ(reloadsIn(log.text()), c.reloads) << log.text();
        // Moves the frames on past the focus change, so the next editor update finds none.
        UIFrame::updateAll();
        editor->update();
        // The capture keeps its text from the first update, so the total must stay the same: 1
        // remains 1 in the first case and does not fall to 0.
        EXPECT_EQ(reloadsIn(log.text()), c.reloads) << "no focus change, no reload";
        // Removes the model, so the next case counts only the reloads of its own import.
        editor->newScene(false);
    }
}

// Starting a new scene and loading one close the archives cached for the old one.
TEST_F(EditorImportTest, SceneReplacementClosesAlembicArchives)
{
    // This file is never created. A failed open is enough to fill the cache, so the test needs no
    // real archive.
    const std::string missing = folder / "absent.abc";
    const std::string saved = folder / "saved.lqs";
    // Written before the loop, so the load pass has a valid scene to read.
    ASSERT_TRUE(editor->writeScene(saved.c_str(), Editor::WriteDetached, false));
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "new");
        testing::LogCapture quiet(false);
        AlembicHandle handle;
        // The result is null and is not looked at; only the entry left behind matters. Each pass
        // starts from an empty cache, so the size is 1 both times.
        AlembicCache::getAlembicResource(missing.c_str(), false, &handle);
        ASSERT_EQ(AlembicCache::size(), 1u);  // a failed entry stays for a later reload
        if (load)
            EXPECT_TRUE(editor->loadScene(saved.c_str(), 0, false, false));
        else
            editor->newScene(false);
        EXPECT_EQ(AlembicCache::size(), 0u);
    }
}

// An animated model deleted and brought back by undo keeps its animation: the skinned
// body poses at frame 10 as it did before the deletion.
TEST_F(EditorImportTest, UndoingTheDeletionOfAnAnimatedModelKeepsItsPose)
{
    // The cast to ExternalSceneObject below is valid only because the model is imported as a
    // reference.
    Preferences::Global.importModelsAsReferences = true;
    Scene* scene = editor->getScene();
    SmartReference<SceneObject> root =
        editor->importModel((std::string(LANTRIX_FBX_FIXTURES) + "/skin7400.fbx").c_str());
    ASSERT_NE(root, nullptr);
    // Without animation data the body would stand still and the comparison of poses would prove
    // nothing.
    ASSERT_TRUE(static_cast<ExternalSceneObject*>(root.get())->hasAnimationData());
    // Returns the body's vertices in world space at frame 10, or an empty list when the body or
    // its mesh is missing. Only the scene pointer is captured: the body is looked up by name on
    // every call, because the object found before the deletion need not be the one present after
    // the undo.
    const auto bodyAtFrame10 = [scene]() {
        // The frame is set first, because currentTime on the next line is read from the timeline.
        scene->timeline->setCurrentFrame(10);
        SceneObjectAnimator::poseObjects(scene, scene->timeline->currentTime(), true);
        auto* body = static_cast<MeshSceneObject*>(scene->findObjectByName("Body"));
        std::vector<float> world;
        if (!body || !body->getMesh())
            return world;
        const Mesh& mesh = *body->getMesh();
        const matrix transform = body->getWorldTransform();
        // Positions may take more floats per vertex than the three written out. With a width of 4,
        // vertex 2 is read from float 8 and written to float 6.
        const uint32_t width = mesh.components(Mesh::AttribPosition);
        world.resize(size_t(mesh.vertexCount) * 3);
        // World positions are compared, so a lost transform on the body or its parents would show
        // as well as a lost pose.
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            transform.mulPoint3fv(&world[size_t(v) * 3], mesh.attrib(Mesh::AttribPosition) + size_t(v) * width);
        return world;
    };
    const std::vector<float> before = bodyAtFrame10();
    // Two empty lists would compare as equal, so the body must have been found before the
    // deletion.
    ASSERT_FALSE(before.empty());

    History::setUndoHint("Delete");
    ASSERT_TRUE(root->parent->removeChild(root.get()));
    // Gives up the test's own reference, so the test does not keep the deleted model alive for the
    // undo.
    root = nullptr;
    // Records the deletion at once, which gives the revert below a state to step back from.
    editor->forceHistory();
    // Shows that the body is really gone, so the second pose must come from what the undo
    // restored.
    ASSERT_EQ(scene->findObjectByName("Body"), nullptr);
    editor->historyRevert(-1);
    const std::vector<float> after = bodyAtFrame10();
    ASSERT_EQ(after.size(), before.size());
    // An assertion rather than an expectation, so the test stops at the first coordinate that
    // differs and names its index; index 7 is the y of vertex 2.
    for (size_t k = 0; k < after.size(); ++k)
        ASSERT_NEAR(after[k], before[k], 1e-5f) << k;
}

}  // namespace
}  // namespace qorv
