#include "scene/MeshSceneObject.h"

#include "anim/ImportedAnimationSet.h"
#include "app/Preferences.h"
#include "core/Hash.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBlock.h"
#include "geometry/subdivision/AdaptiveMesh.h"
#include "image/ImageTestSupport.h"
#include "io/ExternalSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Event.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/RenderSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct MeshObjectTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        StasisLocker::disable();
        scene = nullptr;
        EventQueue::clearEvents();
        History::getAndClearHint();
    }
    // A mesh object under the root (or `parent`) with two sub-meshes splitting its
    // triangles.
    SmartReference<MeshSceneObject> meshObject(uint32_t n, const char* name = "Mesh", SceneObject* parent = nullptr)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        object->name = name;
        if (parent)
            parent->addChild(object.get(), false);
        else
            scene->addObject(object);
        object->setMesh(gridMesh(n), 0);
        const uint32_t half = object->getMesh()->indexCount / 6 * 3;
        for (int i = 0; i < 2; ++i) {
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
            sub->name = i ? "Back" : "Front";
            object->addChild(sub.get(), false);
            sub->setSubMesh(nullptr, i * half, half, 0, object->getMesh()->wireframeIndexCount);
        }
        return object;
    }
    // Undo or redo as the editor applies it: gather into the stasis store, re-read, drop.
    void applyState(History& history, int32_t offset, bool stasis)
    {
        if (stasis) {
            StasisLocker::enable();
            EventStasisGather gather;
            scene->forObjects([&](SceneObject* o) { o->handleEvent(&gather); });
        }
        HistoryReadStream* stream = history.revert(offset);
        Serializer serializer(stream, Serializer::HintUndoHistory);
        ASSERT_EQ(scene->read(serializer), 1);
        History::finishRevert(stream);
        StasisLocker::disable();
    }
    SmartReference<Scene> scene;
};

TEST_F(MeshObjectTest, FilesRoundTripWithMeshAndSubMeshes)
{
    auto object = meshObject(4);
    object->getRenderable().castShadows = false;
    const std::string first = writeScene(*scene);
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, first), 1);
    auto* read = static_cast<MeshSceneObject*>(copy->findObjectByName("Mesh"));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->getMesh(), nullptr);
    EXPECT_EQ(read->getMesh()->indexCount, 96u);
    EXPECT_FALSE(read->getRenderable().castShadows);
    ASSERT_EQ(read->children.size(), 2u);
    auto* back = static_cast<SubMeshSceneObject*>(read->children[1].get());
    EXPECT_EQ(back->getIndexRange().firstIndex, 48u);
    EXPECT_EQ(back->getMaterial(), copy->materials.get("Default"));
    EXPECT_EQ(copy->meshRenderables.size(), 2u);
    EXPECT_EQ(writeScene(*copy), first);

    // Only undo snapshots carry the mesh token.
    bool tokenInFile = false, tokenInSnapshot = false;
    for (const auto& b : blocks(first))
        tokenInFile |= b.label == "MeshSO" && b.has("meshTokn");
    for (const auto& b : blocks(writeScene(*scene, Serializer::HintUndoHistory)))
        tokenInSnapshot |= b.label == "MeshSO" && b.has("meshTokn");
    EXPECT_FALSE(tokenInFile);
    EXPECT_TRUE(tokenInSnapshot);
}

TEST_F(MeshObjectTest, SubMeshRangesFromFilesAreClampedToTheMesh)
{
    auto object = meshObject(2);  // 24 indices, 16 wireframe indices
    SmartReference<SubMeshSceneObject> wild(new SubMeshSceneObject(scene.get()));
    object->addChild(wild.get(), false);
    wild->setSubMesh(nullptr, 20, 0xFFFFFFF0u, 100, 5);
    EXPECT_EQ(wild->getIndexRange(), (SubMeshIndexRange{20, 4, 16, 0}));
    float distance = 1e30f;
    EXPECT_FALSE(wild->rayIntersect(vec4(0.5f, 0.5f, 5, 1), vec4(0, 0, -1, 0), distance, false, 0, false) &&
                 distance > 100);
}

TEST_F(MeshObjectTest, AMissingMeshBlockLeavesThatObjectAtItsDefaults)
{
    QuietLog quiet;
    auto object = meshObject(2);
    auto after = meshObject(2, "After");
    std::string bytes = writeScene(*scene);
    for (const auto& b : blocks(bytes))
        if (b.label == "MeshSO") {
            bytes[b.position] = 'X';  // the first mesh object's block is gone
            break;
        }
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    auto* first = static_cast<MeshSceneObject*>(copy->findObjectByName("Mesh"));
    auto* second = static_cast<MeshSceneObject*>(copy->findObjectByName("After"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getMesh(), nullptr);
    ASSERT_NE(second->getMesh(), nullptr);
    EXPECT_EQ(second->getMesh()->indexCount, 24u);
    EXPECT_EQ(second->children.size(), 2u);
}

TEST_F(MeshObjectTest, TraceHashesAndHiddenStateFollowTheSubMeshes)
{
    auto object = meshObject(2);
    SceneObject* front = object->children[0].get();
    SceneObject* back = object->children[1].get();
    back->setHidden(true, true);
    Hash visible;
    visible.mix(object->id).mix(front->id);
    EXPECT_EQ(object->computeHash(false), visible.get());
    Hash all;
    all.mix(object->id).mix(front->id).mix(back->id);
    EXPECT_EQ(object->computeHash(true), all.get());
    EXPECT_FALSE(object->getHiddenForTrace());
    front->setHidden(true, true);
    EXPECT_TRUE(object->getHiddenForTrace());
    object->update();
    object->updateRayTracing();
    EXPECT_EQ(object->getRenderable().accelerationStructure, nullptr);
    front->setHidden(false, true);
    object->update();
    object->updateRayTracing();
    EXPECT_NE(object->getRenderable().accelerationStructure, nullptr);
}

// The full-size case (1 M triangles) runs in bench/scene_bench.cpp; here a mesh of
// 28,800 triangles shows the same sharing.
TEST_F(MeshObjectTest, UndoOfAGroupMoveSharesTheMeshAndReusesItThroughStasis)
{
    auto object = meshObject(120);
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene.get()));
    group->name = "Group";
    scene->addObject(group);
    History history(Serializer::HintUndoHistory, 200);
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    HistoryExtra cameraTrack(Serializer::HintSecondaryHistoryA, 200);
    // The render settings travel in the camera track too, as the editor keeps it.
    cameraTrack.provider = [&]() { return std::vector<SceneObject*>{scene->camera, scene->render}; };
    cameraTrack.init();
    const uint64_t initial = history.getCurrentState()->size;
    EXPECT_GT(initial, 1u << 20);
    const std::string before = writeScene(*scene);

    group->setPosition(vec4(0, 3, 0, 1));
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    EXPECT_LT(history.getCurrentState()->size, 64u << 10);

    Mesh* meshBefore = object->getMesh().get();
    applyState(history, -1, true);
    auto* restored = static_cast<MeshSceneObject*>(scene->findObjectByName("Mesh"));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getMesh().get(), meshBefore);  // taken back, not read again
    EXPECT_TRUE(restored->meshFromStasis);
    EXPECT_EQ(restored->dirtyFlags & MeshSceneObject::DirtyVertices, 0u);
    cameraTrack.revert(0);
    EXPECT_TRUE(writeScene(*scene) == before);

    // Without stasis the mesh is read anew and rebuilt.
    applyState(history, 1, false);
    restored = static_cast<MeshSceneObject*>(scene->findObjectByName("Mesh"));
    EXPECT_NE(restored->getMesh().get(), meshBefore);
    EXPECT_FALSE(restored->meshFromStasis);
}

TEST_F(MeshObjectTest, AUnitChangeBetweenStatesForcesARebuild)
{
    auto object = meshObject(10);
    History history(Serializer::HintUndoHistory, 200);
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    scene->document->sceneUnits = 2;  // changed without rescaling: only the settings differ
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    applyState(history, -1, true);  // the store holds units 2, the state read says 1
    auto* restored = static_cast<MeshSceneObject*>(scene->findObjectByName("Mesh"));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->meshFromStasis);  // the mesh itself still matched its token
    EXPECT_NE(restored->dirtyFlags & MeshSceneObject::DirtyVertices, 0u);  // but it was installed anew
}

TEST_F(MeshObjectTest, ScalingTheMeshResetsItsChunkKeys)
{
    auto object = meshObject(50);
    History history(Serializer::HintUndoHistory, 200);
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    EXPECT_NE(object->getMesh()->attribChunkKeys[Mesh::AttribPosition], 0u);
    const uint64_t positionBytes = object->getMesh()->vertexCount * 12ull;

    scene->document->onChangeSceneUnits(2);  // rescales the mesh in place
    EXPECT_EQ(object->getMesh()->attribChunkKeys[Mesh::AttribPosition], 0u);
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    EXPECT_GE(history.getCurrentState()->size, positionBytes);  // new positions stored, not the stale chunk

    applyState(history, -1, true);
    auto* restored = static_cast<MeshSceneObject*>(scene->findObjectByName("Mesh"));
    float minimum = restored->getMesh()->attrib(Mesh::AttribPosition)[3 * 51];  // vertex (0, 1)
    EXPECT_FLOAT_EQ(minimum, 0.0f);
    EXPECT_FLOAT_EQ(restored->getMesh()->attrib(Mesh::AttribPosition)[3 * 50], 50.0f);  // vertex (50, 0)
}

TEST_F(MeshObjectTest, OldFilesWithoutSubMeshObjectsGetOneRange)
{
    QuietLog quiet;
    SmartReference<Mesh> mesh = gridMesh(3);
    MeshSceneObject object(scene.get());
    object.acquireRef();  // held by this test, never released through the count
    MemoryWriteStream out(4096, 4096);
    Serializer s(&out);
    {
        WriteBlock block("MeshSO", s);
        block.write("hasMesh", true);
        block.write("matName", std::string("Brick"));
        block.commit();
    }
    MeshBlock::writeMesh(s, mesh.get());
    MemoryReadStream in(out.data, out.length());
    Serializer r(&in);
    object.read(r);
    ASSERT_EQ(object.children.size(), 1u);
    auto* sub = static_cast<SubMeshSceneObject*>(object.children[0].get());
    EXPECT_EQ(sub->name, "Brick");
    EXPECT_EQ(sub->getIndexRange(), (SubMeshIndexRange{0, 54, 0, 36}));
    EXPECT_EQ(sub->getMaterial(), scene->materials.get("Brick"));
    object.clearChildren();
}

TEST_F(MeshObjectTest, TickBookkeepingOfMotionStatisticsAndStructures)
{
    QuietLog quiet;
    auto object = meshObject(4);  // 32 triangles
    scene->update();
    scene->updateRayTracing(false, false);
    EXPECT_EQ(scene->statistics.meshTriangles, 32u);
    ASSERT_NE(object->getRenderable().accelerationStructure, nullptr);
    scene->clearRayTracing();
    EXPECT_EQ(object->getRenderable().accelerationStructure, nullptr);
    scene->update();
    scene->updateRayTracing(false, false);
    EXPECT_NE(object->getRenderable().accelerationStructure, nullptr);

    // Two moves in one tick: the previous transform is the one before the first.
    scene->update();
    object->setPosition(vec4(1, 0, 0, 1));
    object->setPosition(vec4(2, 0, 0, 1));
    EXPECT_EQ(object->getRenderable().previousTransform[12], 0.0f);
    EXPECT_EQ(object->getRenderable().transform[12], 2.0f);
    scene->update();
    EXPECT_TRUE(object->motionHint());

    object->scaleUnits(1.0f, false);  // factor 1: geometry and motion untouched
    EXPECT_TRUE(object->motionArmed);

    object->setTangentInterpolation(5);
    EXPECT_EQ(object->getRenderable().tangentInterpolation, 0);
    EXPECT_TRUE(object->makeDynamic());
    EXPECT_FALSE(object->makeDynamic());
    EXPECT_TRUE(object->setMesh(nullptr, 0));  // logged, no buffer
    EXPECT_EQ(object->getRenderable().meshBuffer, nullptr);
}

TEST_F(MeshObjectTest, AShadowCatcherTakesOverShadowsAndMaterials)
{
    auto object = meshObject(2);
    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene.get()));
    catcher->material = scene->materials.create("Catcher");
    scene->addObject(catcher);
    EventQueue::clearEvents();
    catcher->addChild(object.get(), false);
    EXPECT_FALSE(object->getRenderable().castShadows);
    EXPECT_EQ(object->selectionOverride().get(), catcher.get());
    int changes = 0;
    EventQueue::deliverAll([&](Event* e) {
        if (auto* m = dynamic_cast<EventMaterialChange*>(e))
            changes += m->material == catcher->material.get();
    });
    EXPECT_EQ(changes, 2);  // one per sub-mesh
    scene->root->addChild(object.get(), false);
    EXPECT_FALSE(object->getRenderable().castShadows);  // leaving does not restore it
    auto* sub = static_cast<SubMeshSceneObject*>(object->children[0].get());
    EXPECT_EQ(sub->getEffectiveMaterial(), sub->getMaterial());
}

TEST_F(MeshObjectTest, TangentsAreRegeneratedOnlyWhereTheFileAsks)
{
    QuietLog quiet;
    struct Case {
        const char* what;
        int32_t tangent;
        bool has3DSFix;
        Serializer::Hint hint;
        bool expectTangents;
    };
    const Case cases[] = {
        {"3DS without the fix flag, from a file", 3, false, Serializer::HintSceneFile, true},
        {"3DS without the fix flag, from a snapshot", 3, false, Serializer::HintUndoHistory, false},
        {"3DS already fixed", 3, true, Serializer::HintSceneFile, false},
        {"no method chosen", -1, true, Serializer::HintSceneFile, true},
        {"plain method", 0, true, Serializer::HintSceneFile, false},
    };
    for (const Case& c : cases) {
        MemoryWriteStream out(4096, 1 << 20);
        Serializer s(&out);
        {
            WriteBlock block("MeshSO", s);
            block.write("tan", (uint32_t)c.tangent);
            block.write("hasMesh", true);
            block.write("hasSbMsh", true);
            if (c.has3DSFix)
                block.write("tn3DSFix", false);
            block.commit();
        }
        MeshBlock::writeMesh(s, gridMesh(3).get());  // no tangent slot stored
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        MemoryReadStream in(out.data, out.length());
        Serializer r(&in, c.hint);
        object->read(r);
        ASSERT_NE(object->getMesh(), nullptr) << c.what;
        EXPECT_EQ(object->getMesh()->attrib(Mesh::AttribTangent) != nullptr, c.expectTangents) << c.what;
        if (c.tangent == -1) {
            EXPECT_EQ(object->getRenderable().tangentMode, Preferences::Global.defaultTangentMethod);
        }
    }
}

TEST_F(MeshObjectTest, FixingMirroredTangentsReplacesTheMeshWithTangents)
{
    auto object = meshObject(3);
    const Mesh* before = object->getMesh().get();
    object->setFixMirroredTangents(true);
    ASSERT_NE(object->getMesh(), nullptr);
    EXPECT_NE(object->getMesh().get(), before);
    EXPECT_NE(object->getMesh()->attrib(Mesh::AttribTangent), nullptr);
    EXPECT_EQ(object->getMesh()->indexCount, 54u);
    object->setFixMirroredTangents(false);
    EXPECT_EQ(object->getMesh()->indexCount, 54u);
    EXPECT_FALSE(object->fixMirroredTangents);
}

// The nearest shadow catcher above `o`, found by walking to the root.
ShadowCatcherSceneObject* catcherAbove(const SceneObject* o)
{
    for (const SceneObject* p = o->parent; p; p = p->parent)
        if (p->getType() == ShadowCatcherSceneObject::kType)
            return static_cast<ShadowCatcherSceneObject*>(const_cast<SceneObject*>(p));
    return nullptr;
}

TEST_F(MeshObjectTest, ShadowCatchersAreFoundThroughChainsOfMeshesAfterEveryMove)
{
    // Two catchers, a plain group, and a chain of four meshes (each with two sub-meshes)
    // that starts under a group under the first catcher. Steps run in order; after each,
    // every mesh and sub-mesh answers as a walk to the root does.
    SmartReference<ShadowCatcherSceneObject> first(new ShadowCatcherSceneObject(scene.get()));
    SmartReference<ShadowCatcherSceneObject> second(new ShadowCatcherSceneObject(scene.get()));
    first->material = scene->materials.create("First");
    second->material = scene->materials.create("Second");
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene.get())), plain(new GroupSceneObject(scene.get()));
    for (SceneObject* o : {(SceneObject*)first.get(), (SceneObject*)second.get(), (SceneObject*)plain.get()})
        scene->addObject(o);
    first->addChild(group.get(), false);
    std::vector<SmartReference<MeshSceneObject>> meshes;
    for (int i = 0; i < 4; ++i) {
        meshes.push_back(meshObject(2, ("M" + std::to_string(i)).c_str()));
        (i ? (SceneObject*)meshes[i - 1].get() : group.get())->addChild(meshes[i].get(), false);
    }
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"chain built under the group", [] {}},
        {"lower half moved under the second catcher", [&] { second->addChild(meshes[2].get(), false); }},
        {"second catcher moved into the chain", [&] { meshes[1]->addChild(second.get(), false); }},
        {"group moved out from under the first catcher", [&] { plain->addChild(group.get(), true); }},
        {"lower half moved back under the top mesh", [&] { meshes[0]->addChild(meshes[2].get(), false); }},
        {"group moved back under the first catcher", [&] { first->addChild(group.get(), false); }},
        {"a mesh removed and held", [&] { meshes[2]->removeChild(meshes[3].get()); }},
        {"the held mesh put under the second catcher", [&] { second->addChild(meshes[3].get(), false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        for (const auto& mesh : meshes) {
            ShadowCatcherSceneObject* expected = catcherAbove(mesh.get());
            EXPECT_EQ(mesh->selectionOverride().get(), expected) << mesh->name;
            for (const auto& child : mesh->children) {
                if (child->getType() != SubMeshSceneObject::kType)
                    continue;
                auto* sub = static_cast<SubMeshSceneObject*>(child.get());
                EXPECT_EQ(sub->getEffectiveMaterial(), expected ? expected->material.get() : sub->getMaterial())
                    << mesh->name << "/" << sub->name;
            }
        }
    }
}

TEST_F(MeshObjectTest, UndoAndRedoOfMovesInAChainLeaveEveryWorldAsComputedFromScratch)
{
    // Group > A > B > C, meshes below the group; the group and B move, each step recorded.
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene.get()));
    group->name = "Group";
    scene->addObject(group);
    const char* names[] = {"A", "B", "C"};
    SceneObject* parent = group.get();
    for (const char* name : names) {
        auto mesh = meshObject(2, name);
        parent->addChild(mesh.get(), false);
        mesh->setPosition(vec4(1, 0, 0, 1));
        mesh->setEulerRotation(vec4(0, 20, 0, 0));
        parent = mesh.get();
    }
    History history(Serializer::HintUndoHistory, 200);
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    group->setPosition(vec4(0, 3, 0, 1));
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    static_cast<TransformSceneObject*>(scene->findObjectByName("B"))->setEulerRotation(vec4(45, 0, 0, 0));
    ASSERT_TRUE(history.pushIfModified(scene.get()));

    auto expectWorlds = [&](float groupY, float bRotationX) {
        auto* g = scene->findObjectByName("Group");
        ASSERT_NE(g, nullptr);
        EXPECT_FLOAT_EQ(g->getLocalTransform()[13], groupY);
        EXPECT_FLOAT_EQ(static_cast<TransformSceneObject*>(scene->findObjectByName("B"))->getEulerRotation().x,
                        bRotationX);
        for (const char* name : names) {
            const SceneObject* o = scene->findObjectByName(name);
            ASSERT_NE(o, nullptr);
            matrix want;
            std::vector<const SceneObject*> chain;
            for (const SceneObject* p = o; p; p = p->parent)
                chain.push_back(p);
            for (size_t i = chain.size(); i-- > 0;)
                want = want.mul44(chain[i]->getLocalTransform());
            const matrix got = o->getWorldTransform();
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(got[k], want[k], 1e-5f) << name << " element " << k;
        }
    };
    applyState(history, -1, false);
    expectWorlds(3.0f, 0.0f);
    applyState(history, -1, false);
    expectWorlds(0.0f, 0.0f);
    applyState(history, 2, false);
    expectWorlds(3.0f, 45.0f);
}

TEST_F(MeshObjectTest, AMeshAddedBelowAnOrphanedChainFindsNoCatcher)
{
    // Catcher > top > bottom; the catcher is dropped while the meshes live on, so the
    // chain has no parent (and got no notification). A mesh added at its bottom must
    // not take the catcher the chain saw before.
    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene.get()));
    scene->addObject(catcher);
    auto top = meshObject(2, "Top");
    auto bottom = meshObject(2, "Bottom");
    catcher->addChild(top.get(), false);
    top->addChild(bottom.get(), false);
    ASSERT_EQ(bottom->selectionOverride().get(), catcher.get());
    scene->root->removeChild(catcher.get());
    catcher = nullptr;
    ASSERT_EQ(top->parent, nullptr);

    auto added = meshObject(2, "Added");
    bottom->addChild(added.get(), false);
    EXPECT_EQ(added->selectionOverride().get(), nullptr);
}

}  // namespace

namespace {

// A level is applied with its sub-mesh ranges, a level that cannot be built falls
// back to the last one that worked, turning it off restores the very original, and
// stored levels apply again on load while files keep the original mesh.
TEST_F(MeshObjectTest, SubdivisionLevelsApplyFallBackRestoreAndReload)
{
    auto object = meshObject(4);
    const SmartReference<Mesh> original = object->getMesh();
    const uint64_t token = original->token;
    auto range = [&](int i) { return static_cast<SubMeshSceneObject*>(object->children[i].get())->getIndexRange(); };
    MeshSubdivisionDescriptor& sd = *object->subdivision;

    EXPECT_TRUE(object->setTessellationLevel(0, true));  // nothing to do
    EXPECT_EQ(object->getMesh(), original.get());

    sd.enabled = true;
    sd.level = 2;
    object->onSubdivChange();
    ASSERT_NE(object->getMesh(), original.get());
    EXPECT_EQ(object->getMesh()->indexCount, 16u * 16u * 6u);  // the wireframe gives back 16 quads; 16 each at level 2
    EXPECT_EQ(sd.appliedLevel, 2);
    EXPECT_EQ(sd.mruLevel, 2);
    EXPECT_NE(object->getMesh()->attrib(Mesh::AttribTangent), nullptr);  // normal maps need frames
    EXPECT_EQ(range(1).firstIndex, range(0).indexCount);
    EXPECT_EQ(range(0).indexCount + range(1).indexCount, object->getMesh()->indexCount);

    {
        LogCapture log(false);
        sd.level = 40;  // far past any budget
        object->updateSubDivMesh(true);
        EXPECT_TRUE(log.contains("unsafe triangle count")) << log.text();
        EXPECT_TRUE(log.contains("restoring MRU")) << log.text();
    }
    EXPECT_EQ(sd.level, 2);
    EXPECT_EQ(sd.appliedLevel, 2);
    EXPECT_EQ(object->getMesh()->indexCount, 16u * 16u * 6u);

    const std::string stored = writeScene(*scene);
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, stored), 1);
    auto* read = static_cast<MeshSceneObject*>(copy->findObjectByName("Mesh"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->subdivision->appliedLevel, 2);
    EXPECT_EQ(read->getMesh()->indexCount, 16u * 16u * 6u);
    EXPECT_EQ(writeScene(*copy), stored);  // the original mesh is what files keep

    sd.enabled = false;
    object->onSubdivChange();
    EXPECT_EQ(object->getMesh(), original.get());
    EXPECT_EQ(object->getMesh()->token, token);
    EXPECT_EQ(range(0).indexCount, 48u);
    EXPECT_EQ(range(1).firstIndex, 48u);
    EXPECT_EQ(sd.appliedLevel, 0);

    // A mesh given while subdivided becomes the original: it is subdivided and saved,
    // not the one before it.
    sd.enabled = true;
    object->onSubdivChange();
    SmartReference<Mesh> replacement = gridMesh(4);
    float* p = replacement->attrib(Mesh::AttribPosition);
    for (uint32_t i = 0; i < 3 * replacement->vertexCount; ++i)
        p[i] += 100.0f;
    object->setMesh(replacement, 0);
    EXPECT_EQ(object->getOriginalMesh().get(), replacement.get());
    object->updateSubDivMesh(true);
    ASSERT_NE(object->getMesh(), replacement.get());
    EXPECT_GE(object->getMesh()->attrib(Mesh::AttribPosition)[0], 99.0f);
}

// Viewports keep their last picture while the scene's change counter stands still:
// every change of the mesh shown (a level typed, a reduction, turning it off) must
// move it, or the old level stays on screen.
TEST_F(MeshObjectTest, EveryShownSubdivisionMeshMovesTheSceneChangeCounter)
{
    auto object = meshObject(4);
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"enable at level 1", [&] { sd.enabled = true, sd.level = 1, object->onSubdivChange(); }},
        {"level 1 again, as an emptied box gives", [&] {
             sd.level = 0;
             MeshSceneObject::onChangeSubdivLevel(nullptr, object.get());
         }},
        {"level 3 typed", [&] { sd.level = 3, MeshSceneObject::onChangeSubdivLevel(nullptr, object.get()); }},
        {"reduction High", [&] { sd.reduction = 3, object->updateReducedMesh(); }},
        {"disabled", [&] { sd.enabled = false, object->onSubdivChange(); }},
    };
    for (const Step& step : steps) {
        const uint64_t before = scene->changeCount;
        step.apply();
        EXPECT_GT(scene->changeCount, before) << step.name;
    }
}

// "Geometry Reduction" shows a flat grid's quads whole, keeps both materials'
// ranges, and "None" brings every cell back.
TEST_F(MeshObjectTest, GeometryReductionShowsFlatQuadsWhole)
{
    auto object = meshObject(4);
    auto range = [&](int i) { return static_cast<SubMeshSceneObject*>(object->children[i].get())->getIndexRange(); };
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    sd.enabled = true;
    sd.level = 3;
    sd.reduction = 3;
    object->onSubdivChange();
    EXPECT_EQ(object->getMesh()->indexCount, 16u * 6u);
    EXPECT_EQ(range(0).indexCount + range(1).indexCount, 16u * 6u);
    EXPECT_EQ(range(1).firstIndex, range(0).indexCount);
    EXPECT_NE(object->getMesh()->attrib(Mesh::AttribTangent), nullptr);

    // A new reduction reuses the subdivided mesh.
    const Mesh* full = sd.fullSubdivisionMesh.get();
    sd.reduction = 0;
    EXPECT_TRUE(object->updateReducedMesh());
    EXPECT_EQ(sd.fullSubdivisionMesh.get(), full);
    EXPECT_EQ(object->getMesh(), full);
    EXPECT_EQ(range(0).indexCount + range(1).indexCount, 16u * 64u * 6u);
    sd.reduction = 2;
    EXPECT_TRUE(object->updateReducedMesh());
    EXPECT_EQ(sd.fullSubdivisionMesh.get(), full);
    EXPECT_EQ(object->getMesh()->indexCount, 16u * 6u);
}

// Once a level shows, the subdivision drops what only a deformer of the object reads
// again. Without one the Catmull-Clark steps and the shown numbering go (the mesh memory
// figure drops by them, and a moved base is no longer refined in place); the grids stay,
// so a new reduction is made from them without subdividing again. A skeleton keeps the
// numbering its skin writes through, blend shapes and a vertex cache keep everything,
// and so does the descriptor's keepDiscardableData.
TEST_F(MeshObjectTest, AShownLevelDropsWhatOnlyADeformerReadsAgain)
{
    const struct Case {
        const char* name;
        uint32_t deformer;  // 0: none
        bool keep;
        bool stepsKept, numberingKept;
    } cases[] = {
        {"no deformer", 0, false, false, false},
        {"kept by the setting", 0, true, true, true},
        {"skeleton", kSkeletonDeformer, false, false, true},
        {"blend shapes", kBlendShapeDeformer, false, true, true},
        {"vertex cache", kVertexCacheDeformer, false, true, true},
    };
    // The memory figure without a deformer and kept by the setting; what the steps take.
    uint64_t memory[2] = {}, stepBytes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
        scene->addObject(model);
        ImportedAnimationSet& set = model->importedAnimationSet();
        set.animations.emplace_back().allocObjects(2);
        if (c.deformer == kSkeletonDeformer)
            set.addAnimationDeformerSkeleton(1);
        else if (c.deformer == kBlendShapeDeformer)
            set.addAnimationDeformerBlendShapes(1);
        else if (c.deformer == kVertexCacheDeformer)
            set.addAnimationDeformerVertexCache(1);
        auto object = meshObject(4, c.name, model.get());
        ASSERT_TRUE(object->animator->linkToExternalAnimationData(1));
        MeshSubdivisionDescriptor& sd = *object->subdivision;
        sd.keepDiscardableData = c.keep;
        sd.enabled = true;
        sd.level = 3;
        sd.reduction = 3;
        object->onSubdivChange();
        const auto* adaptive = static_cast<const AdaptiveMesh*>(sd.adaptiveMesh.get());
        ASSERT_NE(adaptive, nullptr);
        EXPECT_EQ(!adaptive->smoothLayout.empty(), c.stepsKept);
        EXPECT_EQ(!adaptive->shownIndex.empty(), c.numberingKept);
        SceneStatistics statistics;
        object->updateSceneStats(statistics);
        EXPECT_GT(statistics.meshMemory, object->getMesh()->getMemoryUse() + object->getOriginalMesh()->getMemoryUse() +
                                             sd.fullSubdivisionMesh->getMemoryUse())
            << "the original and the full mesh are counted beside the shown one";
        if (c.deformer == 0) {
            memory[c.keep] = statistics.meshMemory;
            if (c.keep)
                stepBytes = adaptive->smoothLayout.memoryUse() + 4ull * adaptive->shownIndex.capacity();
        }

        // Reductions come from the grids either way.
        const Mesh* full = sd.fullSubdivisionMesh.get();
        sd.reduction = 0;
        EXPECT_TRUE(object->updateReducedMesh());
        EXPECT_EQ(object->getMesh(), full);
        sd.reduction = 3;
        EXPECT_TRUE(object->updateReducedMesh());
        EXPECT_EQ(sd.fullSubdivisionMesh.get(), full) << "not subdivided again";
        EXPECT_EQ(object->getMesh()->indexCount, 16u * 6u);

        // Only kept steps refine a moved base in place.
        object->getOriginalMesh()->attrib(Mesh::AttribPosition)[3 * 12 + 2] = 1.0f;
        EXPECT_EQ(object->refreshSubdivisionFromBase(), c.stepsKept);
    }
    EXPECT_GT(stepBytes, 0u);
    EXPECT_GE(memory[1] - memory[0], stepBytes);
}

// A "Regular" subdivision whose base moved (an archive's sample, blend shapes) is
// refreshed in place with "Geometry Reduction" set too: bilinear steps bend no edge, so
// the reduction has nothing to choose and the refreshed subdivided mesh is what shows.
TEST_F(MeshObjectTest, ARegularRefreshShowsTheWholeMeshWhateverTheReduction)
{
    auto object = meshObject(4);
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    sd.mode = 1;
    sd.enabled = true;
    sd.level = 3;
    sd.reduction = 3;
    object->onSubdivChange();
    const Mesh* full = sd.fullSubdivisionMesh.get();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(object->getMesh(), full);
    EXPECT_EQ(full->indexCount, 16u * 64u * 6u);
    float* p = object->getOriginalMesh()->attrib(Mesh::AttribPosition);
    const auto zRange = [](const Mesh& m) {
        float lo = 1e30f, hi = -1e30f;
        for (uint32_t v = 0; v < m.vertexCount; ++v)
            lo = std::min(lo, m.attrib(Mesh::AttribPosition)[3 * v + 2]),
            hi = std::max(hi, m.attrib(Mesh::AttribPosition)[3 * v + 2]);
        return std::pair(lo, hi);
    };
    const struct {
        uint32_t vertex;  // raised to z, the rest of the base at 2
        float z;
    } moves[] = {{0, 2.0f}, {2 * 5 + 2, 3.0f}, {24, -1.0f}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.vertex);
        for (uint32_t v = 0; v < 25; ++v)
            p[3 * v + 2] = v == m.vertex ? m.z : 2.0f;
        ASSERT_TRUE(object->refreshSubdivisionFromBase());
        EXPECT_EQ(sd.fullSubdivisionMesh.get(), full) << "not subdivided again";
        EXPECT_EQ(object->getMesh(), full);
        EXPECT_EQ(zRange(*full), std::pair(std::min(2.0f, m.z), std::max(2.0f, m.z)));
        EXPECT_FLOAT_EQ(object->getRenderable().localBounds.min.z, std::min(2.0f, m.z));
        EXPECT_FLOAT_EQ(object->getRenderable().localBounds.max.z, std::max(2.0f, m.z));
    }
}

// A Catmull-Clark subdivision follows a moved base without subdividing again, shown
// whole (the same mesh, in place) or reduced (the full mesh kept, the reduction made
// again from it); either way it shows what subdividing the moved base afresh shows.
TEST_F(MeshObjectTest, ACatmullClarkSubdivisionFollowsAMovedBaseWholeOrReduced)
{
    const auto positions = [](const Mesh& m) {
        std::vector<float> out;
        for (uint32_t v = 0; v < m.vertexCount; ++v)
            out.insert(out.end(), m.attrib(Mesh::AttribPosition) + size_t(v) * m.components(Mesh::AttribPosition),
                       m.attrib(Mesh::AttribPosition) + size_t(v) * m.components(Mesh::AttribPosition) + 3);
        return out;
    };
    const auto bend = [](Mesh& m) {
        float* p = m.attrib(Mesh::AttribPosition);
        for (uint32_t v = 0; v < m.vertexCount; ++v)
            p[size_t(v) * m.components(Mesh::AttribPosition) + 2] += (v == 12 ? 1.5f : 0.0f) + 0.05f * float(v % 5);
    };
    for (const int32_t reduction : {0, 3}) {
        SCOPED_TRACE(reduction);
        auto object = meshObject(4);
        MeshSubdivisionDescriptor& sd = *object->subdivision;
        sd.keepDiscardableData = true;  // the refinement steps a deformer keeps
        sd.enabled = true;
        sd.level = 2;
        sd.reduction = reduction;
        object->onSubdivChange();
        const Mesh* full = sd.fullSubdivisionMesh.get();
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(object->getMesh().get() == full, reduction == 0);
        bend(*object->getOriginalMesh());
        ASSERT_TRUE(object->refreshSubdivisionFromBase());
        EXPECT_EQ(sd.fullSubdivisionMesh.get(), full) << "not subdivided again";
        if (reduction == 0) {
            EXPECT_EQ(object->getMesh().get(), full);
        }

        auto reference = meshObject(4, "Reference");
        bend(*reference->getMesh());
        MeshSubdivisionDescriptor& rd = *reference->subdivision;
        rd.enabled = true;
        rd.level = 2;
        rd.reduction = reduction;
        reference->onSubdivChange();
        EXPECT_EQ(positions(*object->getMesh()), positions(*reference->getMesh()));
        EXPECT_EQ(object->getMesh()->indexCount, reference->getMesh()->indexCount);
        EXPECT_FLOAT_EQ(object->getRenderable().localBounds.max.z, reference->getRenderable().localBounds.max.z);
    }
}

// Posing refreshes the subdivided mesh in place (the refinement's scratch), then its
// tangent frames. In a forked child whose address space is limited to what it holds plus
// a few times the frames' bytes, the refresh must refuse with a warning or pose, never
// end the program, and the shown mesh must keep no frame slot that names components
// without an array (the upload would read it); a generous limit refreshes freely.
TEST_F(MeshObjectTest, UnderAnAddressSpaceLimitAPosedSubdivisionIsRefusedOrPosedWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#endif
#endif
    auto object = meshObject(16);
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    sd.keepDiscardableData = true;  // the refinement steps a deformer keeps
    sd.enabled = true;
    sd.level = 4;
    object->onSubdivChange();
    ASSERT_EQ(sd.appliedLevel, 4);
    const Mesh& shown = *object->getMesh();
    ASSERT_NE(shown.attrib(Mesh::AttribTangent), nullptr);
    const uint64_t frameBytes = 6ull * sizeof(float) * shown.vertexCount;
    const auto sweep = [&] {
        mallopt(M_MMAP_THRESHOLD, 16 << 10);  // large blocks follow what is alive
        int failures = 0, warned = 0;
        for (const uint64_t extra : {uint64_t(0), frameBytes, 5 * frameBytes / 4, 3 * frameBytes / 2, 2 * frameBytes, uint64_t(1) << 30}) {
            {
                unsigned long long pages = 0;
                FILE* statm = std::fopen("/proc/self/statm", "r");
                if (!statm || std::fscanf(statm, "%llu", &pages) != 1)
                    std::_Exit(100);
                std::fclose(statm);
                const rlim_t limit = rlim_t(pages * (unsigned long long)sysconf(_SC_PAGE_SIZE) + extra);
                struct rlimit as;
                getrlimit(RLIMIT_AS, &as);
                as.rlim_cur = limit;
                if (setrlimit(RLIMIT_AS, &as) != 0)
                    std::_Exit(101);
            }
            LogCapture log(false);
            float* p = object->getOriginalMesh()->attrib(Mesh::AttribPosition);
            for (uint32_t v = 0; v < object->getOriginalMesh()->vertexCount; ++v)
                p[3 * v + 2] += 0.01f * float(v % 7);
            const bool refreshed = object->refreshSubdivisionFromBase();
            {
                struct rlimit as;
                getrlimit(RLIMIT_AS, &as);
                as.rlim_cur = as.rlim_max;
                setrlimit(RLIMIT_AS, &as);
            }
            const Mesh& m = *object->getMesh();
            for (uint32_t slot : {Mesh::AttribTangent, Mesh::AttribBitangent})
                if (m.components(slot) != 0 && !m.attrib(slot)) {
                    std::fprintf(stderr, "extra %llu: slot %u named without an array\n", (unsigned long long)extra,
                                 slot);
                    ++failures;
                }
            const bool exhausted = log.contains("out of memory");
            warned += exhausted;
            if (extra == (uint64_t(1) << 30) && (!refreshed || exhausted || !m.attrib(Mesh::AttribTangent))) {
                std::fprintf(stderr, "a generous limit did not refresh freely: %s\n", log.text().c_str());
                ++failures;
            }
        }
        if (warned == 0) {
            std::fprintf(stderr, "no limit ran out of memory\n");
            ++failures;
        }
        std::_Exit(failures);
    };
    // Run in a fresh copy of the program whose large blocks come from the system and go
    // back on free from its start: large blocks freed in the heap before the limit
    // (data read at start, earlier tests) would give slack the limit does not see.
    const std::string style = ::testing::FLAGS_gtest_death_test_style;
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    setenv("MALLOC_MMAP_THRESHOLD_", "16384", 1);
    EXPECT_EXIT(sweep(), ::testing::ExitedWithCode(0), "");
    unsetenv("MALLOC_MMAP_THRESHOLD_");
    ::testing::FLAGS_gtest_death_test_style = style;
}

// Blend shapes under a skeleton on a "Regular" subdivision: the shaped base, subdivided
// in place, is what the subdivided vertices' rig skins, so a pose costs no subdivision.
// Both clusters move alike, so whatever the blended weights the pose is that shift of the
// shaped base subdivided; a Catmull-Clark subdivision refines its shaped base in place
// for the rig alike.
TEST_F(MeshObjectTest, ARegularOrSmoothSubdivisionSkinsItsShapedBaseByItsOwnRig)
{
    const auto positions = [](const Mesh& m) {
        std::vector<float> out;
        for (uint32_t v = 0; v < m.vertexCount; ++v)
            out.insert(out.end(), m.attrib(Mesh::AttribPosition) + size_t(v) * m.components(Mesh::AttribPosition),
                       m.attrib(Mesh::AttribPosition) + size_t(v) * m.components(Mesh::AttribPosition) + 3);
        return out;
    };
    const struct {
        uint32_t mode;
        bool shaped;
        bool byRig;
    } cases[] = {{1, true, true}, {1, false, true}, {0, true, true}, {0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.shaped ? " shaped" : " unshaped"));
        auto object = meshObject(4);
        const std::vector<float> bind = positions(*object->getMesh());
        std::vector<float> shaped = bind;
        if (c.shaped)
            shaped[3 * 12 + 2] = 1.0f;  // the middle vertex lifted
        AnimationDeformerSkeleton skeleton;
        skeleton.allocVertexBuffers(25);
        skeleton.restPositions = bind;
        for (uint32_t v = 0; v < 25; ++v) {
            skeleton.restNormals[3 * v + 2] = 1.0f;
            skeleton.restTangents[3 * v] = 1.0f;
            skeleton.restBitangents[3 * v + 1] = 1.0f;
        }
        skeleton.setNumClusters(2);
        for (uint32_t k = 0; k < 2; ++k) {
            SkinCluster& cluster = *skeleton.getCluster(k);
            cluster.linkIndex = int32_t(k);
            cluster.transform.translate(0.0f, 0.0f, 5.0f);
            for (uint32_t v = 0; v < 25; ++v) {
                cluster.vertices.push_back(v);
                cluster.weights.push_back((v + k) % 2 ? 0.7f : 0.3f);
            }
        }
        skeleton.generateVertexClusterLinkMap(25);

        MeshSubdivisionDescriptor& sd = *object->subdivision;
        sd.keepDiscardableData = true;  // the refinement steps shapes under a skin keep
        sd.mode = int32_t(c.mode);
        sd.enabled = true;
        sd.level = 2;
        object->onSubdivChange();
        const Mesh* shown = object->getMesh().get();
        ASSERT_NE(shown, object->getOriginalMesh().get());
        ASSERT_EQ(object->skinSubdividedMesh(skeleton, 1.0f, c.shaped ? shaped.data() : nullptr), c.byRig);
        if (!c.byRig)
            continue;
        EXPECT_EQ(object->getMesh().get(), shown) << "posed in place";

        // The shaped base subdivided alike, shifted by the pose.
        auto reference = meshObject(4, "Reference");
        std::copy_n(shaped.data(), 25 * 3, reference->getMesh()->attrib(Mesh::AttribPosition));
        MeshSubdivisionDescriptor& rd = *reference->subdivision;
        rd.mode = int32_t(c.mode);
        rd.enabled = true;
        rd.level = 2;
        reference->onSubdivChange();
        const std::vector<float> posed = positions(*object->getMesh()), expected = positions(*reference->getMesh());
        ASSERT_EQ(posed.size(), expected.size());
        for (size_t k = 0; k < posed.size(); ++k)
            EXPECT_NEAR(posed[k], expected[k] + (k % 3 == 2 ? 5.0f : 0.0f), 1e-5f) << k;
        // The lifted middle tilts the normals around it.
        const Mesh& m = *object->getMesh();
        float flattest = 1.0f;
        const uint32_t width = m.components(Mesh::AttribNormal);
        for (uint32_t v = 0; v < m.vertexCount; ++v)
            flattest = std::min(flattest, std::fabs(m.attrib(Mesh::AttribNormal)[size_t(v) * width + 2]));
        if (c.shaped)
            EXPECT_LT(flattest, 0.95f);
        else
            EXPECT_NEAR(flattest, 1.0f, 1e-5f);
    }
}

// PN triangles follow a posed base in place (what skinning and vertex caches do each
// frame): the same mesh shows the posed base tessellated, its bounds with it.
TEST_F(MeshObjectTest, PNTrianglesFollowAPosedBaseInPlace)
{
    auto object = meshObject(4);
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    sd.mode = 2;
    sd.pnTessellation = 2;
    sd.enabled = true;
    object->onSubdivChange();
    const Mesh* shown = object->getMesh().get();
    ASSERT_NE(shown, object->getOriginalMesh().get());
    EXPECT_FALSE(object->refreshSubdivisionFromBase()) << "PN triangles are not refined from the base";
    // The middle vertex lifted, its normal tilted towards x.
    Mesh* base = object->getOriginalMesh().get();
    base->attrib(Mesh::AttribPosition)[3 * 12 + 2] = 1.0f;
    float* n = base->attrib(Mesh::AttribNormal) + 3 * 12;
    n[0] = 0.6f, n[1] = 0.0f, n[2] = 0.8f;
    ASSERT_TRUE(object->refreshPNTriangles());
    EXPECT_EQ(object->getMesh().get(), shown);
    EXPECT_FLOAT_EQ(object->getRenderable().localBounds.max.z, 1.0f);

    auto reference = meshObject(4, "Reference");
    std::copy_n(base->attrib(Mesh::AttribPosition), 25 * 3, reference->getMesh()->attrib(Mesh::AttribPosition));
    std::copy_n(base->attrib(Mesh::AttribNormal), 25 * 3, reference->getMesh()->attrib(Mesh::AttribNormal));
    MeshSubdivisionDescriptor& rd = *reference->subdivision;
    rd.mode = 2;
    rd.pnTessellation = 2;
    rd.enabled = true;
    reference->onSubdivChange();
    const Mesh& a = *object->getMesh();
    const Mesh& b = *reference->getMesh();
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    for (uint32_t slot : {Mesh::AttribPosition, Mesh::AttribNormal})
        for (size_t k = 0; k < size_t(a.vertexCount) * 3; ++k)
            EXPECT_NEAR(a.attrib(slot)[k / 3 * a.components(slot) + k % 3],
                        b.attrib(slot)[k / 3 * b.components(slot) + k % 3], 1e-6f)
                << slot << " " << k;
}

// PN triangles: the level tessellates every triangle, a new smoothing bends the shown
// tessellation in place, and leaving the mode brings subdivision back.
TEST_F(MeshObjectTest, PNTrianglesFollowTheirLevelAndSmoothing)
{
    // A grid with its middle lifted and that normal tilted, so the smoothing shows.
    const auto curvedObject = [&](const char* name) {
        auto o = meshObject(4, name);
        Mesh& m = *o->getMesh();
        m.attrib(Mesh::AttribPosition)[3 * 12 + 2] = 1.0f;
        float* n = m.attrib(Mesh::AttribNormal) + 3 * 12;
        n[0] = 0.6f, n[1] = 0.0f, n[2] = 0.8f;
        MeshSubdivisionDescriptor& d = *o->subdivision;
        d.mode = 2;
        d.pnTessellation = 2;
        return o;
    };
    auto object = curvedObject("Mesh");
    const SmartReference<Mesh> original = object->getMesh();
    ASSERT_NE(original->attrib(Mesh::AttribNormal), nullptr);
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    sd.enabled = true;
    object->onSubdivChange();
    ASSERT_NE(object->getMesh(), original.get());
    EXPECT_EQ(object->getMesh()->indexCount, original->indexCount * 9u);
    EXPECT_NE(object->getMesh()->attrib(Mesh::AttribTangent), nullptr);

    // The same mesh, index arrays and PN triangles after the change: only vertices moved,
    // and the sub-meshes heard of a change, not of a new mesh.
    const Mesh* curved = object->getMesh();
    const uint32_t* indices = curved->indices;
    const uint32_t* wires = curved->wireframeIndices;
    const std::vector<uint32_t> indicesBefore(indices, indices + curved->indexCount);
    const std::vector<uint32_t> wiresBefore(wires, wires + curved->wireframeIndexCount);
    const std::vector<float> curvedPositions(curved->attrib(Mesh::AttribPosition),
                                             curved->attrib(Mesh::AttribPosition) + 3 * curved->vertexCount);
    const SmartReference<SmartReferenceObject> pn = sd.pnMesh;
    const auto meshChanges = [] {
        uint32_t count = 0;
        while (SmartReference<Event> e = EventQueue::nextEvent())
            if (auto* change = dynamic_cast<EventMeshChange*>(e.get()))
                count += change->replaced ? 100 : 1;
        return count;
    };
    meshChanges();
    sd.pnSmoothing = 0.0f;
    MeshSceneObject::onChangeSubdivSmoothing(nullptr, object.get());
    ASSERT_EQ(object->getMesh(), curved) << "re-evaluated in place";
    EXPECT_EQ(curved->indices, indices);
    EXPECT_EQ(curved->wireframeIndices, wires);
    EXPECT_EQ(std::vector<uint32_t>(indices, indices + curved->indexCount), indicesBefore);
    EXPECT_EQ(std::vector<uint32_t>(wires, wires + curved->wireframeIndexCount), wiresBefore);
    EXPECT_EQ(sd.pnMesh.get(), pn.get());
    EXPECT_EQ(meshChanges(), 2u) << "one change per sub-mesh, none replaced";
    EXPECT_NE(std::vector<float>(curved->attrib(Mesh::AttribPosition),
                                 curved->attrib(Mesh::AttribPosition) + 3 * curved->vertexCount),
              curvedPositions);
    EXPECT_FLOAT_EQ(object->getRenderable().localBounds.max.z, 1.0f) << "flat triangles rise no higher";

    // ... and it equals the mesh a fresh build makes at the new smoothing, frames too.
    auto reference = curvedObject("Reference");
    reference->subdivision->pnSmoothing = 0.0f;
    reference->subdivision->enabled = true;
    reference->onSubdivChange();
    const Mesh& a = *object->getMesh();
    const Mesh& b = *reference->getMesh();
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(a.indexCount, b.indexCount);
    EXPECT_TRUE(std::equal(a.indices, a.indices + a.indexCount, b.indices));
    for (uint32_t slot : {Mesh::AttribPosition, Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent,
                          Mesh::AttribTexCoord}) {
        ASSERT_EQ(a.components(slot), b.components(slot)) << slot;
        ASSERT_NE(a.attrib(slot), nullptr) << slot;
        for (size_t k = 0; k < size_t(a.vertexCount) * a.components(slot); ++k)
            EXPECT_NEAR(a.attrib(slot)[k], b.attrib(slot)[k], 1e-6f) << slot << " " << k;
    }

    // The mode, level and smoothing are stored and the tessellation applies on load.
    const std::string stored = writeScene(*scene);
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, stored), 1);
    auto* read = static_cast<MeshSceneObject*>(copy->findObjectByName("Mesh"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->subdivision->mode, 2u);
    EXPECT_EQ(read->subdivision->pnSmoothing, 0.0f);
    EXPECT_EQ(read->getMesh()->indexCount, original->indexCount * 9u);

    sd.pnTessellation = 0;
    MeshSceneObject::onChangeSubdivLevel(nullptr, object.get());
    EXPECT_EQ(object->getMesh()->indexCount, original->indexCount);
}

}  // namespace
