/*
 * Exercises ShadowCatcherSceneObject in a fresh scene for each test: the default settings, reading
 * and writing, the choice of guide plane, unit scaling and the panel. Small fixture helpers put
 * catchers and meshes into the object tree, and the outline and guide lists of the scene show what
 * the viewport would draw. Those lists are compared by address, so a check concerns one given
 * catcher even when several share the scene. The event queue is reached through static calls and
 * outlives a scene, so it is emptied around every test.
 */
#include "scene/ShadowCatcherSceneObject.h"

#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "material/Material.h"
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SRTransparency.h"
#include "scene/Event.h"
#include "scene/MeshSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qorv;
using namespace qorv::testing;

namespace {

// gtest builds a new fixture object for each TEST_F, so no catcher survives into the next test.
// The helpers are public because the case lambdas further down call them from outside the class.
struct ShadowCatcherTest : ::testing::Test {
    void SetUp() override
    {
        scene = new Scene(nullptr, true);
        EventQueue::clearEvents();
    }
    void TearDown() override
    {
        // The scene is released before the queue is emptied, so that events posted while its
        // objects go away are dropped as well.
        scene = nullptr;
        EventQueue::clearEvents();
    }
    // The pointer returned is borrowed: the local reference ends here, and the parent or the scene
    // keeps the object alive. Without a parent the catcher becomes a top-level object of the
    // scene.
    ShadowCatcherSceneObject* catcher(const char* name, SceneObject* parent = nullptr)
    {
        SmartReference<ShadowCatcherSceneObject> object(new ShadowCatcherSceneObject(scene.get()));
        object->name = name;
        if (parent)
            parent->addChild(object.get(), false);
        else
            scene->addObject(object);
        return object.get();
    }
    // An ordinary mesh as far as the default plane search is concerned, since no flag is set on it
    // here. A negative index appends it; index 0 places it before children that already exist,
    // which matters because the search goes by child order.
    MeshSceneObject* plainMesh(SceneObject* parent, int index = -1)
    {
        SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene.get()));
        mesh->name = "Other";
        mesh->setMesh(gridMesh(2), 0);
        if (index < 0)
            parent->addChild(mesh.get(), false);
        else
            parent->addChildAtIndex(mesh.get(), (uint32_t)index, false);
        return mesh.get();
    }
    bool outlined(const SceneObject* o) const
    {
        // Exactly one entry is asked for, so an object listed twice fails just like one that is
        // absent.
        return std::count(scene->outlineObjects.begin(), scene->outlineObjects.end(), o) == 1;
    }
    bool guided(const ShadowCatcherSceneObject* c) const
    {
        // The list holds pointers to renderables, and the getter returns a reference to the
        // catcher's own member, so its address identifies this catcher's guide.
        return std::count(scene->guideRenderables.begin(), scene->guideRenderables.end(), &c->getGuideRenderable()) ==
               1;
    }
    SmartReference<Scene> scene;
};

TEST_F(ShadowCatcherTest, APrivateMaterialHoldsTheDefaultSettings)
{
    ShadowCatcherSceneObject* c = catcher("Shadow Catcher");
    ASSERT_NE(c->material, nullptr);
    // The material must not be reachable through the scene's material list, even under its own
    // name.
    EXPECT_EQ(scene->materials.get(ShadowCatcherSceneObject::kMaterialName), nullptr);
    auto* t = c->getTransparencyData();
    auto* d = c->getDiffusionData();
    auto* m = c->getMicrosurfaceData();
    auto* r = c->getReflectivityData();
    // The getters may return null, so the test stops here rather than dereference one below.
    ASSERT_TRUE(t && d && m && r);
    EXPECT_EQ(t->alpha, 1.0f);
    EXPECT_EQ(t->channel, 3);
    EXPECT_TRUE(t->fadeout);
    EXPECT_EQ(t->fadeoutRadius, 1.0f);
    EXPECT_EQ(t->fadeoutFalloff, 1.0f);
    EXPECT_FALSE(t->useAlbedoAlpha);
    EXPECT_TRUE(d->skyShadow);
    EXPECT_FALSE(d->indirectShadow);
    EXPECT_EQ(m->roughness, 0.3f);
    EXPECT_FALSE(m->invert);
    EXPECT_EQ(m->channel, 0);
    EXPECT_EQ(r->intensity, 0.04f);
    EXPECT_EQ(r->fresnel, 1.0f);
    EXPECT_EQ(r->channel, 0);  // set by the definition text
    const Mesh* guide = c->getGuideMesh();
    ASSERT_NE(guide, nullptr);
    // Six indices make the two triangles of a rectangle, and eight wireframe indices, two per
    // line, make its four edges. The renderable's range has to cover both lists from their start.
    EXPECT_EQ(guide->indexCount, 6u);
    EXPECT_EQ(guide->wireframeIndexCount, 8u);
    EXPECT_EQ(c->getGuideRenderable().range, (SubMeshIndexRange{0, 6, 0, 8}));
    // Sub-meshes below the catcher draw with its material.
    MeshSceneObject* plane = c->createDefaultMeshObject(ShadowCatcherSceneObject::kDefaultPlaneName);
    auto* sub = static_cast<SubMeshSceneObject*>(plane->children.at(0).get());
    EXPECT_EQ(sub->getEffectiveMaterial(), c->material.get());
}

// An older channel key on its own both sets the channel and makes the reader add a plane. With
// "alphaChn" 2 and "fadeChn" 1 together the channel is 2 and no plane appears; with neither, the
// channel stays at its default of 3.
TEST_F(ShadowCatcherTest, TheLegacyChannelAddsADefaultPlane)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // block to fill as an argument.
        void (*fill)(WriteBlock&);
        int channel;
        bool plane;
    };
    const Case cases[] = {
        {"fadeChn only", [](WriteBlock& b) { b.write("fadeChn", 1u); }, 1, true},
        {"alphaChn wins", [](WriteBlock& b) { b.write("alphaChn", 2u); b.write("fadeChn", 1u); }, 2, false},
        {"neither", [](WriteBlock& b) { b.write("alpha", 0.5f); }, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryWriteStream out(256, 256);
        {
            Serializer s(&out);
            WriteBlock block("ShadowSO", s);
            c.fill(block);
            // The block is committed and its serializer is gone before the stream's bytes are read
            // back.
            block.commit();
        }
        // Catchers from earlier cases stay in the same scene, which does no harm because each
        // check looks at one catcher's own children and guide.
        ShadowCatcherSceneObject* object = catcher(c.name);
        MemoryReadStream in(out.data, out.length());
        Serializer s(&in);
        object->read(s);
        EXPECT_EQ(object->getTransparencyData()->channel, c.channel);
        ASSERT_EQ(object->children.size(), c.plane ? 1u : 0u);
        if (!c.plane)
            continue;
        SceneObject* plane = object->children[0].get();
        EXPECT_EQ(plane->getType(), MeshSceneObject::kType);
        EXPECT_EQ(plane->name, "Shadow Plane");
        // Both bits of the mask, 0x800 and 0x1, have to be set; masking first leaves the plane's
        // other flags free to differ.
        EXPECT_EQ(plane->flags & 0x801u, 0x801u);
        ASSERT_EQ(plane->children.size(), 1u);
        EXPECT_EQ(plane->children[0]->getType(), SubMeshSceneObject::kType);
        EXPECT_EQ(plane->children[0]->name, "Shadow Plane");
        // Nothing here asks for an outline update, so reading alone has to bring up the guide.
        EXPECT_TRUE(guided(object));
        EXPECT_FALSE(outlined(object));
    }
}

TEST_F(ShadowCatcherTest, SettingsRoundTripThroughTheSceneFile)
{
    ShadowCatcherSceneObject* c = catcher("Catcher");
    c->createDefaultMeshObject("Shadow Plane");
    // Each value from here on differs from the default checked in the first test, for example
    // alpha 0.25 against 1 and roughness 0.7 against 0.3. A setting lost by the reader therefore
    // falls back to its default and shows up in the comparison of the bytes.
    c->getTransparencyData()->alpha = 0.25f;
    c->getTransparencyData()->channel = 1;
    c->getTransparencyData()->fadeout = false;
    c->getTransparencyData()->fadeoutRadius = 0.5f;
    c->getTransparencyData()->fadeoutFalloff = 4.0f;
    c->getDiffusionData()->skyShadow = false;
    c->getDiffusionData()->indirectShadow = true;
    c->getMicrosurfaceData()->roughness = 0.7f;
    c->getMicrosurfaceData()->invert = true;
    c->getMicrosurfaceData()->channel = 2;
    c->getReflectivityData()->intensity = 0.5f;
    c->getReflectivityData()->fresnel = 0.25f;
    c->getReflectivityData()->channel = 3;
    const std::string bytes = writeScene(*scene);
    for (const auto& b : blocks(bytes)) {
        if (b.label == "ShadowSO") {
            // The plane is saved as a child of the catcher. The older key would be out of place
            // here, as it is the one that can make the reader add a plane of its own.
            EXPECT_FALSE(b.has("fadeChn"));
            EXPECT_FALSE(b.has("fadeTex"));  // no map, nothing written
        }
    }
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    SceneObject* read = copy->findObjectByName("Catcher");
    // The type is checked before the static_cast below, which does no checking itself.
    ASSERT_TRUE(read && read->getType() == ShadowCatcherSceneObject::kType);
    auto* r = static_cast<ShadowCatcherSceneObject*>(read);
    EXPECT_EQ(r->children.size(), 1u);  // the plane once, not a second one from the reader
    EXPECT_EQ(r->getTransparencyData()->alpha, 0.25f);
    EXPECT_EQ(r->getMicrosurfaceData()->channel, 2);
    EXPECT_TRUE(r->getDiffusionData()->indirectShadow);
    // Only a few settings are compared one by one above; writing the copy again and comparing all
    // bytes covers the other saved ones, along with the plane.
    EXPECT_EQ(writeScene(*copy), bytes);
}

// Child order decides the outcome. The search stops at the first visible ordinary mesh: if the
// plane was already found it still counts, so a mesh after it changes nothing, while one at index
// 0 ends the search with no plane found. A second default plane clears the one found, and hidden
// meshes are passed over.
TEST_F(ShadowCatcherTest, TheGuidePlaneShowsOnlyForOneVisibleDefaultPlaneFirstInOrder)
{
    struct Case {
        const char* name;
        void (*build)(ShadowCatcherTest&, ShadowCatcherSceneObject*, MeshSceneObject* plane);
        bool guide;
    };
    const Case cases[] = {
        {"the default plane alone", [](ShadowCatcherTest&, ShadowCatcherSceneObject*, MeshSceneObject*) {}, true},
        {"the plane hidden", [](ShadowCatcherTest&, ShadowCatcherSceneObject*, MeshSceneObject* p) { p->setHidden(true, true); },
         false},
        {"another mesh after the plane",
         [](ShadowCatcherTest& t, ShadowCatcherSceneObject* c, MeshSceneObject*) { t.plainMesh(c); }, true},
        {"another mesh before the plane",
         [](ShadowCatcherTest& t, ShadowCatcherSceneObject* c, MeshSceneObject*) { t.plainMesh(c, 0); }, false},
        {"two default planes",
         [](ShadowCatcherTest&, ShadowCatcherSceneObject* c, MeshSceneObject*) { c->createDefaultMeshObject(nullptr); },
         false},
        {"a hidden mesh before the plane",
         [](ShadowCatcherTest& t, ShadowCatcherSceneObject* c, MeshSceneObject*) {
             // The mesh goes in visible, which takes the guide away, and is hidden afterwards, so
             // hiding it has to bring the guide back without an explicit update.
             t.plainMesh(c, 0)->setHidden(true, true);
         },
         true},
        {"a nested catcher with meshes before the plane",
         [](ShadowCatcherTest& t, ShadowCatcherSceneObject* c, MeshSceneObject*) {
             // The inner catcher starts at the top level of the scene and is then moved in front
             // of the plane. It gets both an ordinary mesh and a default plane, either of which
             // would spoil the result if the search went into it.
             ShadowCatcherSceneObject* inner = t.catcher("Inner");
             c->addChildAtIndex(inner, 0, false);
             t.plainMesh(inner);
             inner->createDefaultMeshObject(nullptr);
             // Asked for explicitly, so this case tests what the search finds and not whether a
             // change below the inner catcher reaches the outer one.
             c->updateViewportOutline();
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ShadowCatcherSceneObject* c = catcher(k.name);
        MeshSceneObject* plane = c->createDefaultMeshObject("Shadow Plane");
        // Confirms the starting state, so that a later change can be put down to the case's own
        // step.
        EXPECT_TRUE(guided(c));
        k.build(*this, c, plane);
        EXPECT_EQ(guided(c), k.guide);
        // Guide and outline exclude each other: exactly one of them has to represent the catcher.
        EXPECT_EQ(outlined(c), !k.guide);
    }
}

TEST_F(ShadowCatcherTest, TheGuideFollowsThePlaneAndScalesWithTheUnits)
{
    ShadowCatcherSceneObject* c = catcher("Catcher");
    MeshSceneObject* plane = c->createDefaultMeshObject("Shadow Plane");
    plane->setPosition(vec4(0.0f, 0.0f, 5.0f, 1.0f));
    const MeshRenderable* guide = c->getGuideRenderable().meshRenderable;
    ASSERT_NE(guide, nullptr);
    // Element 14 holds the z translation. With the plane at z = 5, bounds reaching 1 to either
    // side give 5 - 1 = 4 and 5 + 1 = 6.
    EXPECT_FLOAT_EQ(guide->transform.m[14], 5.0f);
    EXPECT_FLOAT_EQ(guide->worldBounds.min.z, 4.0f);
    EXPECT_FLOAT_EQ(guide->worldBounds.max.z, 6.0f);

    // Copied by value, because the guide pointer refers to the live renderable that scaling
    // changes.
    const AxisBounds before = guide->localBounds;
    c->scaleUnits(1.0f, false);
    // A factor of 1 must leave the bounds exactly as they were, hence the exact comparison; the
    // scaling by 100 is compared with float tolerance.
    EXPECT_EQ(guide->localBounds.max.x, before.max.x);
    c->scaleUnits(100.0f, false);
    EXPECT_FLOAT_EQ(guide->localBounds.max.x, 100.0f * before.max.x);
    EXPECT_FLOAT_EQ(guide->localBounds.min.z, 100.0f * before.min.z);
}

TEST_F(ShadowCatcherTest, PanelWritesEverySelectedCatcherAndPostsTheMaterialChange)
{
    ShadowCatcherSceneObject* a = catcher("A");
    ShadowCatcherSceneObject* b = catcher("B");
    SmartReference<AutoWindow> panel(new AutoWindow());
    // The panel is placed through A with both catchers selected, so its controls have to write to
    // B too.
    a->placeGUIMultiSelect(panel.get(), {a, b});
    auto* edge = findControl<CheckBox>(panel.get(), "Edge Fade");
    auto* radius = findControl<Slider>(panel.get(), "Fade Radius");
    auto* roughness = findControl<Slider>(panel.get(), "Roughness");
    ASSERT_TRUE(edge && radius && roughness);
    EXPECT_TRUE(radius->getEnabled());
    EXPECT_FALSE(roughness->getEnabled());  // indirect shadow is off

    // Drops what building the scene and the panel posted, leaving only events caused by the check
    // box.
    EventQueue::clearEvents();
    edge->getConverter().fromBool(false);
    // No user input runs in the test, so the callback is called by hand once the value is set.
    edge->callback(edge);
    EXPECT_FALSE(a->getTransparencyData()->fadeout);
    EXPECT_FALSE(b->getTransparencyData()->fadeout);
    EXPECT_FALSE(radius->getEnabled());
    std::vector<const Material*> changed;
    EventQueue::deliverAll([&](Event* e) {
        if (auto* m = dynamic_cast<EventMaterialChange*>(e))
            changed.push_back(m->material);
    });
    // Comparing the whole vector also fixes the count: one material event, for the catcher through
    // which the panel was placed.
    EXPECT_EQ(changed, std::vector<const Material*>{a->material.get()});

    auto* indirect = findControl<CheckBox>(panel.get(), "Indirect Shadow");
    ASSERT_NE(indirect, nullptr);
    indirect->getConverter().fromBool(true);
    indirect->callback(indirect);
    EXPECT_TRUE(a->getDiffusionData()->indirectShadow);
    EXPECT_TRUE(b->getDiffusionData()->indirectShadow);
    EXPECT_TRUE(roughness->getEnabled());
    // No callback is run for the slider: setting its value through the converter is enough to
    // reach both catchers.
    roughness->getConverter().fromFloat(0.9f);
    EXPECT_EQ(a->getMicrosurfaceData()->roughness, 0.9f);
    EXPECT_EQ(b->getMicrosurfaceData()->roughness, 0.9f);
}

TEST_F(ShadowCatcherTest, AMaterialSwappedInFromOutsideLeavesTheSettingsSafeToWrite)
{
    ShadowCatcherSceneObject* c = catcher("Catcher");
    // The assignment drops the catcher's reference to its private material. Writing still reads
    // the settings, which works because the catcher holds its own counted references to the slot
    // data.
    c->material = scene->materials.create("Other");
    EXPECT_FALSE(writeScene(*scene).empty());
}

}  // namespace
