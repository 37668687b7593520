#include "scene/Scene.h"

#include "render/SceneRenderTypes.h"
#include "scene/BackdropSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/MeshSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {
struct SceneTest : ::testing::Test {
    void TearDown() override { EventQueue::clearEvents(); }
};

SmartReference<SceneObject> group(Scene* scene, const char* name)
{
    SmartReference<SceneObject> g(new GroupSceneObject(scene));
    g->name = name;
    return g;
}

TEST_F(SceneTest, ANewSceneHoldsTheFourWellKnownObjects)
{
    for (bool editor : {false, true}) {
        SmartReference<Scene> scene(new Scene(nullptr, editor));
        EXPECT_EQ(treeOf(scene->root), "Scene(0) Render(1) Main Camera(1) Sky(1) ");
        EXPECT_EQ(scene->root.get(), scene->document);
        for (SceneObject* fixed : std::initializer_list<SceneObject*>{scene->document, scene->render, scene->camera})
            EXPECT_TRUE(fixed->flags & SceneObject::FlagFixed) << fixed->name;
        EXPECT_FALSE(scene->sky->flags & SceneObject::FlagFixed);
        EXPECT_EQ(scene->activeSkyResource->path, editor ? "data/sky/default.lqsky" : "data/sky/blank.lqsky");
        EXPECT_EQ(scene->materials.size(), editor ? 1u : 0u);
        EXPECT_NEAR(scene->camera->getLocalTransform()[14], 1.0f, 1e-6f);  // one unit along its own Z
        EXPECT_EQ(scene->idCounter, 4u);
    }
}

TEST_F(SceneTest, IdsRestartAfterClear)
{
    SmartReference<Scene> scene(new Scene());
    scene->clear();
    EXPECT_EQ(scene->root, nullptr);
    EXPECT_EQ(scene->generateID(), 1u);
    EXPECT_EQ(scene->appVersion, Scene::kAppVersion);
}

TEST_F(SceneTest, RegistriesHoldEachEntryOnceAndCountChanges)
{
    SmartReference<Scene> scene(new Scene());
    SubMeshRenderable r;
    const uint64_t start = scene->changeCount;
    scene->addMeshRenderable(&r);
    scene->addMeshRenderable(&r);
    scene->addMeshRenderable(nullptr);
    EXPECT_EQ(scene->changeCount, start + 1);
    EXPECT_TRUE(scene->removeMeshRenderable(&r));
    EXPECT_FALSE(scene->removeMeshRenderable(&r));
    EXPECT_EQ(scene->changeCount, start + 2);

    std::vector<Light> lights(65);
    EXPECT_TRUE(scene->addLight(&lights[0]));
    EXPECT_TRUE(scene->addLight(&lights[0]));
    for (int i = 1; i < 64; ++i)
        EXPECT_TRUE(scene->addLight(&lights[i]));
    const uint64_t full = scene->changeCount;
    EXPECT_FALSE(scene->addLight(&lights[64]));
    EXPECT_FALSE(scene->addLight(nullptr));
    EXPECT_EQ(scene->lights.size(), 64u);
    EXPECT_EQ(scene->changeCount, full);
    for (auto& l : lights)
        scene->removeLight(&l);
}

TEST_F(SceneTest, LookupsWalkPreOrder)
{
    SmartReference<Scene> scene(new Scene());
    auto a = group(scene.get(), "A"), b = group(scene.get(), "Sky"), c = group(scene.get(), "C");
    scene->addObject(a);
    a->addChild(b.get(), false);
    b->addChild(c.get(), false);

    EXPECT_EQ(scene->findObjectByID(0), nullptr);
    EXPECT_EQ(scene->findObjectByID(c->id), c.get());
    EXPECT_EQ(scene->findObjectByName("Sky"), scene->sky);  // the first in pre-order
    EXPECT_EQ(scene->findObjectByName("Sky", a.get()), b.get());
    EXPECT_TRUE(scene->findObject(c.get(), a.get()));
    EXPECT_FALSE(scene->findObject(scene->sky, a.get()));
    std::vector<SceneObject*> groups;
    scene->findObjectsByType(groups, GroupSceneObject::kType);
    EXPECT_EQ(groups.size(), 3u);

    struct Case {
        const char* path;
        SceneObject* expected;
    };
    const Case cases[] = {
        {"Scene/Sky", scene->sky},      {"*/Sky", scene->sky},          {"Sky", scene->sky},
        {"/Scene//Sky", scene->sky},    {"Scene/A/Sky/C", c.get()},     {"A/Sky", nullptr},  // the first component must name the start object
        {"Scene/Nope", nullptr},        {"", nullptr},                  {"//", nullptr},
        {"*/*/Sky/C", c.get()},         {"Scene\\A\\Sky", b.get()},
    };
    for (const Case& k : cases)
        EXPECT_EQ(scene->findObjectInHierarchy(k.path), k.expected) << k.path;
}

TEST_F(SceneTest, SetRootFindsSkiesAndCameras)
{
    SmartReference<Scene> scene(new Scene());
    SmartReference<SceneObject> root(new DocumentSceneObject(scene.get()));
    SmartReference<SkyBoxSceneObject> s1(new SkyBoxSceneObject(scene.get())), s2(new SkyBoxSceneObject(scene.get()));
    s1->setSkyBox(SkyBoxResource::createConstant("one"), true);
    s2->setSkyBox(SkyBoxResource::createConstant("two"), true);
    SmartReference<CameraSceneObject> c1(new CameraSceneObject(scene.get())), c2(new CameraSceneObject(scene.get()));
    root->children = {s1, s2, c1, c2};
    for (auto& child : root->children)
        child->parent = root.get();
    c2->flags |= SceneObject::FlagFixed;

    scene->setRoot(root);
    EXPECT_EQ(scene->sky, s2.get());
    EXPECT_EQ(scene->activeSkyResource->path, "two");
    EXPECT_EQ(scene->camera, c2.get());

    s1->flags |= SceneObject::FlagHidden;
    s2->flags |= SceneObject::FlagHidden;
    c2->flags &= ~SceneObject::FlagFixed;
    scene->setRoot(root);
    EXPECT_EQ(scene->sky, s1.get());
    EXPECT_EQ(scene->activeSkyResource->path, "data/sky/blank.lqsky");
    EXPECT_EQ(scene->camera, c1.get());
}

TEST_F(SceneTest, ClipPlanesFitLightsAndKeepFarWithoutMeshes)
{
    SmartReference<Scene> scene(new Scene());
    Light light;
    light.transform[14] = -5.0f;
    scene->addLight(&light);

    View perspective;
    perspective.farPlane = 123.0f;
    perspective.orthoHeight = 0.0f;
    scene->findOptimalZPlanes(perspective);
    EXPECT_EQ(perspective.farPlane, 123.0f);  // no meshes: the far extent stays at -infinity
    EXPECT_EQ(perspective.orthoHeight, 0.0001f);

    View ortho;
    ortho.projection = View::kOrthographic;
    ortho.transform[12] = 3.0f;
    ortho.transform[14] = 50.0f;
    scene->findOptimalZPlanes(ortho);
    // No meshes: r from the light (|p - 0| + 0.5) and the camera (|(0,0,1)| + 0.5): 5.5.
    EXPECT_NEAR(ortho.farPlane, 3.5f * 5.5f, 1e-4f);
    EXPECT_EQ(ortho.nearPlane, 0.0f);
    EXPECT_NEAR(ortho.transform[12], 3.0f, 1e-5f);  // sideways placement kept
    EXPECT_NEAR(ortho.transform[14], 5.5f, 1e-5f);
    scene->removeLight(&light);

    MeshRenderable mesh;
    mesh.worldBounds = AxisBounds(vec3(-1, -1, -20), vec3(1, 1, -10));
    SubMeshRenderable sub;
    sub.meshRenderable = &mesh;
    scene->addMeshRenderable(&sub);
    View view;  // at the origin looking down -Z
    scene->findOptimalZPlanes(view);
    EXPECT_NEAR(view.farPlane, 20.0f, 1e-4f);
    EXPECT_NEAR(view.nearPlane, 10.0f * 0.999f * 0.5f, 1e-3f);
    scene->removeMeshRenderable(&sub);
}

TEST_F(SceneTest, MaterialsSettleAfterAQuietUpdate)
{
    SmartReference<Scene> scene(new Scene());
    scene->update();
    EXPECT_FALSE(scene->materialsSettled);  // clear() reported a change
    scene->update();
    EXPECT_TRUE(scene->materialsSettled);
    scene->materialChanged = true;
    scene->update();
    EXPECT_FALSE(scene->materialsSettled);
}

// Every object of the tree is found by its id, and the id index lists exactly them.
void expectIndexMatchesTree(const Scene& scene)
{
    size_t count = 0;
    scene.forObjects([&](SceneObject* o) {
        ++count;
        EXPECT_EQ(scene.findObjectByID(o->id), o) << o->name;
    });
    EXPECT_EQ(scene.indexedObjectCount(), count);
}

TEST_F(SceneTest, IdLookupsFollowTheTree)
{
    SmartReference<Scene> scene(new Scene());
    auto a = group(scene.get(), "A"), b = group(scene.get(), "B"), c = group(scene.get(), "C");
    auto d = group(scene.get(), "D");
    scene->addObject(a);
    scene->addObject(b);
    a->addChild(c.get(), false);
    c->addChild(d.get(), false);
    expectIndexMatchesTree(*scene);

    // Re-parenting: found from the new parent, no longer from the old one.
    b->addChild(c.get(), true);
    EXPECT_EQ(scene->findObjectByID(d->id, b.get()), d.get());
    EXPECT_EQ(scene->findObjectByID(d->id, a.get()), nullptr);
    b->addChildAtIndex(c.get(), 0, true);  // already there: moved, still listed once
    expectIndexMatchesTree(*scene);

    // Removing takes the subtree out; objects outside the tree are found only from
    // a start inside their own subtree.
    ASSERT_TRUE(b->removeChild(c.get()));
    EXPECT_EQ(scene->findObjectByID(c->id), nullptr);
    EXPECT_EQ(scene->findObjectByID(d->id), nullptr);
    EXPECT_EQ(scene->findObjectByID(d->id, c.get()), d.get());
    expectIndexMatchesTree(*scene);
    auto e = group(scene.get(), "E");
    c->addChild(e.get(), false);  // under a parent outside the tree
    EXPECT_EQ(scene->findObjectByID(e->id), nullptr);
    a->addChild(c.get(), false);  // the subtree joins with everything below it
    EXPECT_EQ(scene->findObjectByID(e->id), e.get());
    expectIndexMatchesTree(*scene);

    // A new id moves the entry.
    const uint64_t old = c->id;
    c->setID(scene->generateID());
    EXPECT_EQ(scene->findObjectByID(old), nullptr);
    EXPECT_EQ(scene->findObjectByID(c->id), c.get());

    // Two objects with one id: the first in pre-order (A C D E, then B), as a walk finds it.
    d->setID(b->id);
    EXPECT_EQ(scene->findObjectByID(b->id), d.get());
    d->setID(scene->generateID());

    a->clearChildren();
    EXPECT_EQ(scene->findObjectByID(e->id), nullptr);
    expectIndexMatchesTree(*scene);

    // An object that outlives its scene no longer points at it.
    scene->addObject(c);
    scene = nullptr;
    EXPECT_EQ(c->parent, nullptr);
    c = nullptr;  // its destructor must not reach the destroyed scene
}

// Objects held elsewhere (a script, a project's mesh links) outlive the scene whose tree
// held them; those whose destructors leave the scene's lists must then find no scene.
TEST_F(SceneTest, ObjectsThatOutliveTheirSceneForgetIt)
{
    struct Case {
        const char* kind;
        SceneObject* (*make)(Scene*);
    };
    const Case cases[] = {
        {"group", [](Scene* s) -> SceneObject* { return new GroupSceneObject(s); }},
        {"sub-mesh", [](Scene* s) -> SceneObject* { return new SubMeshSceneObject(s); }},
        {"light", [](Scene* s) -> SceneObject* { return new LightSceneObject(s); }},
        {"fog", [](Scene* s) -> SceneObject* { return new FogSceneObject(s); }},
        {"backdrop", [](Scene* s) -> SceneObject* { return new BackdropSceneObject(s); }},
        {"sky", [](Scene* s) -> SceneObject* { return new SkyBoxSceneObject(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SmartReference<Scene> scene(new Scene());
        // Under a mesh as well as at the top, so that the walk reaches below the top.
        SmartReference<SceneObject> top(c.make(scene.get())), below(c.make(scene.get()));
        SmartReference<SceneObject> mesh(new MeshSceneObject(scene.get()));
        scene->addObject(top);
        scene->addObject(mesh);
        mesh->addChild(below.get(), false);
        mesh = nullptr;
        scene = nullptr;
        EXPECT_EQ(top->scene, nullptr);
        EXPECT_EQ(below->scene, nullptr);
        top = nullptr;  // their destructors must not reach the destroyed scene
        below = nullptr;
    }
}

TEST_F(SceneTest, IdLookupsFollowAReadAndAnUndoRevert)
{
    SmartReference<Scene> scene(new Scene());
    auto a = group(scene.get(), "A"), b = group(scene.get(), "B");
    scene->addObject(a);
    a->addChild(b.get(), false);
    const uint64_t ida = a->id, idb = b->id;
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        ASSERT_EQ(readScene(*scene, writeScene(*scene, hint), hint), 1);
        SceneObject* newA = scene->findObjectByID(ida);
        ASSERT_NE(newA, nullptr);
        EXPECT_NE(newA, a.get());  // the re-read object, not the one held here
        EXPECT_EQ(newA->name, "A");
        EXPECT_EQ(scene->findObjectByID(idb)->name, "B");
        expectIndexMatchesTree(*scene);
    }
    EXPECT_EQ(scene->findObjectByID(ida, a.get()), a.get());  // the old tree, walked
}

}  // namespace
