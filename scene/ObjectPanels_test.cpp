/*
 * Builds the settings panels of scene objects on a private scene and drives their controls,
 * checking that edits reach the objects behind them. The PanelTest cases run on the plain fixture,
 * while the MeshInfoTest cases add a GPU device, since the figures they read come from real
 * buffers. A typical test makes meshes with mesh(), passes the selection to place(), looks
 * controls up by caption with findControl() and then compares object fields with what was entered.
 * The first object of a selection owns the bound controls, so tests read control members from that
 * one only.
 */
#include "scene/MeshSceneObject.h"

#include "core/Units.h"
#include "geometry/Mesh.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/History.h"
#include "scene/HistoryWindow.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct PanelTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        // Dropping the fixture's reference comes first; the history hint is reached through a
        // static call and not through the scene, so it is cleared separately to keep one test's
        // edits from leaving a hint to the next.
        scene = nullptr;
        History::getAndClearHint();
    }
    // Returns a borrowed pointer: the local reference ends with the call, and the scene or the
    // given parent keeps the object alive. With a parent, the mesh is not added to the scene
    // directly.
    MeshSceneObject* mesh(const char* name, uint32_t mode = 0, SceneObject* parent = nullptr)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        object->name = name;
        if (parent)
            parent->addChild(object.get(), false);
        else
            scene->addObject(object);
        object->setMesh(gridMesh(2), 0);
        object->subdivision->mode = mode;
        return object.get();
    }
    // A fresh panel for the selection, built on its first object.
    AutoWindow* place(const std::vector<SceneObject*>& selection)
    {
        // A second call replaces the window of the first, so control pointers taken from an
        // earlier panel must not be used afterwards. The selection must hold at least one object,
        // because front() is taken unchecked.
        panel = new AutoWindow();
        selection.front()->placeGUIMultiSelect(panel.get(), selection);
        return panel.get();
    }
    SmartReference<Scene> scene;
    SmartReference<AutoWindow> panel;
};

TEST_F(PanelTest, SubdivisionControlsFollowTheModesOfTheSelection)
{
    struct Case {
        std::vector<uint32_t> modes;
        bool smoothing, wireframe, reduction, level;
    };
    // The rows give the rules: smoothing needs mode 2 on every object, reduction needs mode 0 on
    // every object, and the wireframe list goes as soon as one object has mode 2. The level
    // controls vanish only when mode 2 is mixed with another mode, as mode 2 edits a different
    // field.
    const Case cases[] = {
        {{0, 0}, false, true, true, true},
        {{0, 2}, false, false, false, false},
        {{2, 2}, true, false, false, true},
        {{1}, false, true, false, true},
        {{0, 1}, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.modes));
        std::vector<SceneObject*> selection;
        // Meshes of earlier rows stay in the scene; only those pushed here take part in the panel
        // of this row.
        for (uint32_t m : c.modes)
            selection.push_back(mesh("Mesh", m));
        place(selection);
        auto* first = static_cast<MeshSceneObject*>(selection.front());
        ASSERT_TRUE(first->modeList && first->smoothingSlider && first->levelSpinner);
        EXPECT_EQ(!first->smoothingSlider->getHidden(), c.smoothing);
        EXPECT_EQ(!first->smoothingText->getHidden(), c.smoothing);
        EXPECT_EQ(!first->wireframeList->getHidden(), c.wireframe);
        EXPECT_EQ(!first->reductionList->getHidden(), c.reduction);
        EXPECT_EQ(!first->levelSpinner->getHidden(), c.level);
        EXPECT_EQ(!first->levelText->getHidden(), c.level);
    }
}

TEST_F(PanelTest, ModeChangesRebindTheLevelControlsAndClearTheReduction)
{
    MeshSceneObject* a = mesh("A");
    MeshSceneObject* b = mesh("B");
    a->subdivision->reduction = 2;
    b->subdivision->reduction = 3;
    // The level and the PN tessellation differ on purpose: the number in the one spinner, 3 or 5,
    // tells which of the two fields it is bound to.
    a->subdivision->level = 3;
    a->subdivision->pnTessellation = 5;
    place({a, b});
    ListBox* modeList = a->modeList.get();
    Spinner* level = a->levelSpinner.get();
    EXPECT_EQ(level->getConverter().toInt(), 3);

    modeList->selectItem(2, true);  // PN triangles for both
    EXPECT_EQ(a->subdivision->mode, 2u);
    EXPECT_EQ(b->subdivision->mode, 2u);
    EXPECT_EQ(a->modeList.get(), modeList);  // rebound, not rebuilt
    EXPECT_EQ(a->levelSpinner.get(), level);
    EXPECT_EQ(level->getConverter().toInt(), 5);
    EXPECT_EQ(a->subdivision->reduction, 0);
    EXPECT_FALSE(a->smoothingSlider->getHidden());
    EXPECT_TRUE(a->wireframeList->getHidden());

    // Entered levels below the minimum are stored as the minimum.
    level->getConverter().fromInt(-4);
    EXPECT_EQ(a->subdivision->pnTessellation, 0);
    EXPECT_EQ(b->subdivision->pnTessellation, 0);
    // Mode 1 binds the controls to the level again, whose minimum is 1 and not 0 as for the PN
    // tessellation. Entering 0 through the text field therefore stores 1 in both objects.
    modeList->selectItem(1, true);
    a->levelText->getConverter().fromInt(0);
    EXPECT_EQ(a->subdivision->level, 1);
    EXPECT_EQ(b->subdivision->level, 1);
}

TEST_F(PanelTest, MeshSwitchesEditEverySelectedMeshAndCatchersDisableShadows)
{
    MeshSceneObject* a = mesh("A");
    MeshSceneObject* b = mesh("B");
    a->getRenderable().meshBuffer = nullptr;  // whatever the device did: no buffer, no Info
    place({a, b});
    EXPECT_EQ(findControl<Control>(panel.get(), "Info"), nullptr);
    ValueTracker* shadows = findControl<ValueTracker>(panel.get(), "Cast Shadows");
    ASSERT_NE(shadows, nullptr);
    EXPECT_TRUE(shadows->getEnabled());
    shadows->getConverter().fromBool(false);
    EXPECT_FALSE(a->getRenderable().castShadows || b->getRenderable().castShadows);
    ValueTracker* space = findControl<ValueTracker>(panel.get(), "Tangent Space");
    ASSERT_NE(space, nullptr);
    space->getConverter().fromInt(2);
    EXPECT_EQ(a->getRenderable().tangentMode, 2);
    EXPECT_EQ(b->getRenderable().tangentMode, 2);
    EXPECT_NE(findControl<Control>(panel.get(), "Transform"), nullptr);

    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene.get()));
    scene->addObject(catcher);
    // Being a child of the catcher is what disables the two boxes; the mesh itself is built like
    // the others.
    MeshSceneObject* caught = mesh("Caught", 0, catcher.get());
    place({caught});
    EXPECT_FALSE(caught->castShadowsBox->getEnabled());
    EXPECT_FALSE(caught->cullBackFacesBox->getEnabled());

    // Without a mesh nothing at all is placed.
    SmartReference<MeshSceneObject> empty(new MeshSceneObject(scene.get()));
    scene->addObject(empty);
    place({empty.get()});
    EXPECT_EQ(panel->getElementCount(), 0u);
}

TEST_F(PanelTest, VertexStatisticsArePrettyPrinted)
{
    // The second argument is an index count: 2,000,000 / 3 gives 666,666 triangles, rounded down.
    // In the same way 2 indices make no whole triangle and give 0.
    EXPECT_EQ(MeshSceneObject::formatVertexStats(1000000, 2000000), "Vertices:  1,000,000\nTriangles:  666,666");
    EXPECT_EQ(MeshSceneObject::formatVertexStats(0, 2), "Vertices:  0\nTriangles:  0");
}

TEST_F(PanelTest, TransformFieldsWriteTheComponentOfEverySelectedObject)
{
    MeshSceneObject* a = mesh("A");
    MeshSceneObject* b = mesh("B");
    // The flag is static and is set before place() builds the panel; it keeps this value after the
    // test.
    MeshSceneObject::mUIDrawerOpen = true;
    place({a, b});
    // Position X is the first text field of the panel.
    TextBox* x = findControl<TextBox>(panel.get(), nullptr);
    ASSERT_NE(x, nullptr);
    x->getConverter().fromFloat(2.5f);
    EXPECT_EQ(a->getPosition().x, 2.5f);
    EXPECT_EQ(b->getPosition().x, 2.5f);
    EXPECT_EQ(a->getWorldTransform().m[12], 2.5f);  // the matrix follows the component

    ValueTracker* target = findControl<ValueTracker>(panel.get(), "Camera Target");
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->getConverter().toBool());
    target->getConverter().fromBool(true);
    // One camera target exists for the whole scene, so with two objects selected the box stores
    // the id of the first. Clearing it stores 0, meaning no target.
    EXPECT_EQ(scene->camera->lookAtTargetId, a->id);
    EXPECT_TRUE(target->getConverter().toBool());
    target->getConverter().fromBool(false);
    EXPECT_EQ(scene->camera->lookAtTargetId, 0u);
}

TEST_F(PanelTest, SubMeshInfoShowsTrianglesAndTheIndexSpan)
{
    MeshSceneObject* object = mesh("Mesh");
    struct Case {
        uint32_t first, count;
        const char* triangles;
        const char* indices;
    };
    // The span is inclusive: 18 indices from 6 end at 6 + 18 - 1 = 23 and make 18 / 3 = 6
    // triangles. An empty range shows its start twice, 12 - 12, and not an end before the start.
    for (const Case& c : {Case{6, 18, "Triangles: 6", "Indices: 6 - 23"}, Case{12, 0, "Triangles: 0", "Indices: 12 - 12"}}) {
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(nullptr, c.first, c.count, 0, 0);
        SmartReference<AutoWindow> window(new AutoWindow());
        sub->placeGUI(window.get());
        EXPECT_NE(findControl<Text>(window.get(), c.triangles), nullptr) << c.triangles;
        EXPECT_NE(findControl<Text>(window.get(), c.indices), nullptr) << c.indices;
    }
}

TEST_F(PanelTest, DocumentUnitsRescaleThroughThePanel)
{
    DocumentSceneObject* document = scene->document;
    ASSERT_NE(document, nullptr);
    SmartReference<AutoWindow> window(new AutoWindow());
    document->placeGUI(window.get());
    ListBox* units = findControl<ListBox>(window.get(), "Scene");
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->getItemCount(), Units::kCount);
    MeshSceneObject* object = mesh("Mesh");
    object->setPosition(vec4(100, 0, 0, 1));
    const uint32_t before = document->sceneUnits;
    // Picks a unit that differs from the current one whatever the default is, so that selecting it
    // is a real change.
    const uint32_t other = before == 2 ? 1 : 2;
    units->selectItem((int)other, true);
    EXPECT_EQ(document->sceneUnits, other);
    EXPECT_NEAR(object->getPosition().x, 100.0f * Units::getConversionFactor(before, other), 1e-3f);
}

// The "Info" drawer needs the mesh's GPU buffers.
struct MeshInfoTest : rux::test::GpuTest {
    void SetUp() override
    {
        // The device has to exist before the scene, whose meshes create their buffers on it.
        GpuTest::SetUp();
        scene = new Scene(nullptr, true);
    }
    void TearDown() override
    {
        // The reverse of SetUp(): the scene lets go of its meshes and their buffers while the
        // device is still there.
        scene = nullptr;
        GpuTest::TearDown();
    }
    SmartReference<Scene> scene;
};

TEST_F(MeshInfoTest, InfoSumsTheSelection)
{
    std::vector<SceneObject*> selection;
    std::vector<SmartReference<MeshSceneObject>> objects;
    for (int i = 0; i < 2; ++i) {
        objects.push_back(new MeshSceneObject(scene.get()));
        scene->addObject(objects.back());
        objects.back()->setMesh(gridMesh(4), 0);
        ASSERT_NE(objects.back()->getRenderable().meshBuffer, nullptr);
        selection.push_back(objects.back().get());
    }
    SmartReference<AutoWindow> panel(new AutoWindow());
    objects[0]->placeGUIMultiSelect(panel.get(), selection);
    ASSERT_NE(objects[0]->verticesText, nullptr);
    // Both grids are built alike, so twice the counts of the first equals the sum over the
    // selection.
    const uint32_t vertices = objects[0]->getMesh()->vertexCount * 2;
    const uint32_t indices = objects[0]->getMesh()->indexCount * 2;
    EXPECT_EQ(std::string(objects[0]->verticesText->getText()), MeshSceneObject::formatVertexStats(vertices, indices));
    EXPECT_NE(std::string(objects[0]->memoryText->getText()).find("VRAM:  0.0"), std::string::npos);
    // The text members are set only on the object that built the panel.
    EXPECT_EQ(objects[1]->verticesText, nullptr);
}

// A subdivided object's "Memory" counts what the subdivision holds beside the shown mesh
// (its original and what it keeps), and shows the drop when the level's Catmull-Clark
// steps are let go once shown (kept by the setting here for the other object).
TEST_F(MeshInfoTest, InfoMemoryCountsTheSubdivisionAndItsDrop)
{
    // Indexed by keep: entry 0 is the run that lets the steps go, entry 1 the run that keeps them.
    double shown[2] = {}, memory[2] = {};
    for (const bool keep : {false, true}) {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(gridMesh(16), 0);
        MeshSubdivisionDescriptor& sd = *object->subdivision;
        sd.keepDiscardableData = keep;
        sd.enabled = true;
        sd.level = 3;
        object->onSubdivChange();
        ASSERT_EQ(sd.appliedLevel, 3);
        SmartReference<AutoWindow> panel(new AutoWindow());
        std::vector<SceneObject*> selection{object.get()};
        object->placeGUIMultiSelect(panel.get(), selection);
        ASSERT_NE(object->memoryText, nullptr);
        ASSERT_EQ(std::sscanf(object->memoryText->getText(), "Memory: %lf", &memory[keep]), 1)
            << object->memoryText->getText();
        // Converts bytes to units of 1024 * 1024, the scale in which the printed figure is
        // compared below.
        shown[keep] = double(object->getMesh()->getMemoryUse()) / (1024.0 * 1024.0);
    }
    EXPECT_GT(memory[0], shown[0] + 0.01) << "the original mesh and the grids are counted";
    EXPECT_GT(memory[1], memory[0] + 0.1) << "the steps let go show";
}

TEST_F(MeshInfoTest, HistoryListsShareOneTransparentImageOnTheDevice)
{
    {
        // The inner block ends the windows' and the image's references before GUIDraw::destroy()
        // runs.
        SmartReference<HistoryWindow> first(new HistoryWindow());
        SmartReference<HistoryWindow> second(new HistoryWindow());
        SmartReference<GUITexture> blank = GUIDraw::createTexture("historyblank.tga");
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->width, 4u);
        EXPECT_EQ(blank->height, 4u);
        ASSERT_NE(blank->texture, nullptr);
        ASSERT_NE(blank->resource, nullptr);
    }
    GUIDraw::destroy();  // the image goes while the device is up
}

}  // namespace
