// The sky object: which sky is active, what the renderers see, sky lights and the
// scene-file block.

#include "scene/sky/SkyBoxSceneObject.h"

#include "anim/AnimatedPropertySet.h"
#include "core/FileSystem_testutil.h"
#include "core/MemoryStream.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/Event.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/FogSceneObject.h"
#include "scene/SceneObjectAnimator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// These tests drive a SkyBoxSceneObject inside a real Scene and check what comes out at the far
// end: the scene's activeSkyResource, the brightness and direction of child lights, or the bytes
// of a written block. The fixture builds a fresh scene for each test, which starts with a visible
// default sky in scene->sky, and addSky puts further skies beside it. The block tests pass an
// object through writeObject and readObject, which builds a second sky that never joins the scene
// tree.
struct SkyObjectTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        // Release the scene before clearing the queue, so that events posted while it goes away
        // are dropped too and can't reach the next test.
        scene = nullptr;
        EventQueue::clearEvents();
    }
    SmartReference<SkyBoxSceneObject> addSky(const char* name, bool hidden)
    {
        SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(scene.get()));
        sky->name = name;
        // Hide the sky before it joins the scene: a visible one would compete with the sky that is
        // already active. The optional show comes after addObject, so it takes the ordinary path
        // that switches the active sky.
        sky->setHidden(true, true);
        scene->addObject(sky);
        if (!hidden)
            sky->setHidden(false, true);
        return sky;
    }
    SkyBoxResource* blank() const { return SkyBoxResource::create("data/sky/blank.lqsky"); }
    SmartReference<Scene> scene;
};

TEST_F(SkyObjectTest, ShowingAndHidingDecideWhatTheRenderersDraw)
{
    SkyBoxSceneObject* first = scene->sky;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getSkyBox(), nullptr);
    EXPECT_STREQ(first->getSkyBox()->getKey(), "data/sky/default.lqsky");
    EXPECT_FALSE(first->isProcedural());
    EXPECT_EQ(scene->activeSkyResource, first->getSkyBox());

    first->setHidden(true, true);
    // Hiding puts the blank resource in front of the renderers instead of a null pointer, while
    // scene->sky still names the hidden object.
    EXPECT_EQ(scene->activeSkyResource, blank());
    EXPECT_EQ(scene->sky, first);  // the link stays
    // The rotation is set while the sky is hidden, and its effect is looked for only after
    // showing. At 90 degrees the sine term in m[8] is 1, which an unrotated transform would not
    // have.
    first->setRotation(90.0f);
    first->setHidden(false, true);
    EXPECT_EQ(scene->activeSkyResource, first->getSkyBox());
    EXPECT_NEAR(first->getSkyBox()->skyTransform.m[8], 1.0f, 1e-6f);  // rotation kept

    // A second sky: edits while hidden reach nothing the renderers see.
    SmartReference<SkyBoxSceneObject> second = addSky("Sky2", true);
    EXPECT_EQ(scene->sky, first);
    const float before = first->getSkyBox()->brightness;
    second->setBrightness(7.0f);
    second->setImportanceSample(false);
    EXPECT_EQ(first->getSkyBox()->brightness, before);
    EXPECT_TRUE(first->getSkyBox()->useImportanceSampling);

    // Showing it hides the first and makes it the active sky.
    second->setHidden(false, true);
    // Nothing hid the first sky directly; showing the second did. The values edited while hidden,
    // 7.0 and no importance sampling, reach the second sky's resource at this point.
    EXPECT_TRUE(first->hidden);
    EXPECT_EQ(scene->sky, second.get());
    EXPECT_EQ(scene->activeSkyResource, second->getSkyBox());
    EXPECT_EQ(second->getSkyBox()->brightness, 7.0f);
    EXPECT_FALSE(second->getSkyBox()->useImportanceSampling);
}

TEST_F(SkyObjectTest, DeletingTheActiveSkyActivatesTheNextInTreeOrder)
{
    // Both skies go in hidden, B before C, so the order of insertion decides which one takes over.
    // The references held here keep them alive when they leave the tree.
    SmartReference<SkyBoxSceneObject> b = addSky("B", true), c = addSky("C", true);
    SkyBoxSceneObject* active = scene->sky;
    SceneObject* parent = active->parent;
    ASSERT_NE(parent, nullptr);
    parent->removeChild(active);  // the tree held the last reference
    EXPECT_EQ(scene->sky, b.get());
    EXPECT_FALSE(b->hidden);
    EXPECT_TRUE(c->hidden);
    EXPECT_EQ(scene->activeSkyResource, b->getSkyBox());

    b->parent->removeChild(b.get());
    // Leaving the tree is not enough to destroy B, because the test still holds a reference. The
    // checks on C come after both the removal and the release.
    b = nullptr;
    EXPECT_EQ(scene->sky, c.get());
    c->parent->removeChild(c.get());
    c = nullptr;
    EXPECT_EQ(scene->sky, nullptr);
    // With no sky left, the link is null but the renderers still get the blank resource.
    EXPECT_EQ(scene->activeSkyResource, blank());
}

TEST_F(SkyObjectTest, SkyLightsFollowBrightnessTimesLightBrightness)
{
    SkyBoxSceneObject* sky = scene->sky;
    sky->setBrightness(2.0f);
    sky->childLightBrightness = 1.0f;
    // childLightBrightness was written directly, so this call applies it. The light is added
    // afterwards, which makes the product 2.0 x 1.0 = 2.0 the base that its brightness of 4.0
    // belongs to.
    sky->onChangeBrightness();
    SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
    light->getLight().type = Light::Directional;
    light->getLight().brightness = 4.0f;
    sky->addChild(light.get(), false);
    SmartReference<LightSceneObject> omni(new LightSceneObject(scene.get()));  // not a sky light
    omni->getLight().brightness = 4.0f;
    sky->addChild(omni.get(), false);
    // Passing null starts the walk and passing a light continues after it. The omni light is never
    // returned, and starting from it finds no further directional child.
    EXPECT_EQ(sky->iterateLightChildren(nullptr), light.get());
    EXPECT_EQ(sky->iterateLightChildren(light.get()), nullptr);
    EXPECT_EQ(sky->iterateLightChildren(omni.get()), nullptr);

    sky->setBrightness(4.0f);
    // The product goes from 2 to 4, so the light doubles from 4 to 8. Halving childLightBrightness
    // below brings the product back to 2 and the light back to 4.
    EXPECT_FLOAT_EQ(light->getLight().brightness, 8.0f);
    sky->childLightBrightness = 0.5f;
    sky->onChangeBrightness();
    EXPECT_FLOAT_EQ(light->getLight().brightness, 4.0f);
    sky->setLightBrightness(0.25f);
    // setLightBrightness stores the value without rescaling existing lights; that needs
    // onChangeBrightness. The last check of this group expects 0.5, which is 2.0 times the stored
    // 0.25.
    EXPECT_FLOAT_EQ(light->getLight().brightness, 4.0f);
    EXPECT_FLOAT_EQ(omni->getLight().brightness, 4.0f);
    EXPECT_FLOAT_EQ(sky->computeLightBrightness(2.0f), 0.5f);

    // Zero and NaN are held off, so the ratio stays finite.
    sky->setBrightness(0.0f);
    EXPECT_GT(sky->getBrightness(), 0.0f);
    sky->setBrightness(std::nanf(""));
    // A usable value after the NaN shows whether the bad one left a trace, since the light is
    // rescaled from the brightness before it.
    sky->setBrightness(4.0f);
    EXPECT_TRUE(std::isfinite(light->getLight().brightness));

    // Only the directional child is detached. The reference held by the test keeps it alive, so
    // its null parent can be read.
    sky->clearLightChildren();
    EXPECT_EQ(light->parent, nullptr);
    EXPECT_EQ(omni->parent, sky);
}

TEST_F(SkyObjectTest, HashTakesColourNotRotation)
{
    SkyBoxSceneObject* sky = scene->sky;
    const uint64_t h = sky->getHash();
    sky->setRotation(45.0f);
    EXPECT_EQ(sky->getHash(), h);
    sky->setBackgroundColor(vec4(1, 0, 0, 0));
    EXPECT_NE(sky->getHash(), h);
}

std::string writeObject(const SceneObject& object)
{
    MemoryWriteStream out(1 << 12, 1 << 22);
    Serializer serializer(&out);
    object.write(serializer);
    // The block is binary and may hold zero bytes, so the string takes an explicit length instead
    // of stopping at the first zero.
    return std::string((const char*)out.data, (size_t)out.length());
}

// Only read runs here. A caller that needs the work done at the end of a scene load must call
// readFinalize itself.
SmartReference<SkyBoxSceneObject> readObject(Scene* scene, const std::string& bytes)
{
    SmartReference<SkyBoxSceneObject> sky(new SkyBoxSceneObject(scene));
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in);
    sky->read(serializer);
    return sky;
}

TEST_F(SkyObjectTest, SceneBlockStoresFileSkiesByPathAndEmbedsTheOthers)
{
    SkyBoxSceneObject* sky = scene->sky;
    sky->setBrightness(3.0f);
    sky->childLightBrightness = 0.5f;
    sky->onChangeBrightness();
    sky->setRotation(30.0f);
    SkyRenderSettings settings;
    settings.mode = SkyRenderSettings::Color;
    sky->setRenderSettings(settings);
    const std::string byPath = writeObject(*sky);
    SmartReference<SkyBoxSceneObject> back = readObject(scene.get(), byPath);
    // The pointers are equal because loading by path finds the resource that is already loaded
    // under that key.
    EXPECT_EQ(back->getSkyBox(), sky->getSkyBox());
    EXPECT_FLOAT_EQ(back->getBrightness(), 3.0f);
    EXPECT_FLOAT_EQ(back->getLightBrightness(), 0.5f);
    EXPECT_FLOAT_EQ(back->getRotation(), 30.0f);
    EXPECT_EQ(back->getRenderSettings().mode, SkyRenderSettings::Color);
    EXPECT_EQ(byPath.find("LQSky"), std::string::npos);

    // A sky built in memory is embedded, and its own brightness wins over "liteBite".
    MemoryReadStream none(nullptr, 0);
    Serializer empty(&none);
    // Creating from an empty stream gives a resource without a file path, so the writer has no
    // path to store and must embed the data.
    SmartReference<SkyBoxResource> memory = SkyBoxResource::create(empty);
    memory->setColor(0.5f, 0.5f, 0.5f);
    memory->brightness = 2.0f;
    SmartReference<SkyBoxSceneObject> embedded = addSky("Embedded", true);
    embedded->setSkyBox(memory.get(), false);
    embedded->setLightBrightness(0.5f);
    const std::string full = writeObject(*embedded);
    EXPECT_NE(full.find("LQSky"), std::string::npos);
    SmartReference<SkyBoxSceneObject> loaded = readObject(scene.get(), full);
    ASSERT_NE(loaded->getSkyBox(), nullptr);
    EXPECT_EQ(loaded->getSkyBox()->getKey(), nullptr);
    // The object was written with a light brightness of 0.5, but the embedded resource carries 2.0
    // and that is what comes back.
    EXPECT_FLOAT_EQ(loaded->getLightBrightness(), 2.0f);
    EXPECT_EQ(loaded->getSkyBox()->radianceSphere, memory->radianceSphere);

    // Skies built in memory are never shared; file skies are.
    EXPECT_FALSE(sky->shareSkyBox(embedded.get()));
    EXPECT_TRUE(embedded->shareSkyBox(sky));
    EXPECT_EQ(embedded->getSkyBox(), sky->getSkyBox());

    // A path that no longer loads falls back to the default sky.
    std::string moved = byPath;
    const size_t at = moved.find("default.lqsky");
    ASSERT_NE(at, std::string::npos);
    // Replacing one character keeps the path's length, so the rest of the block still reads
    // correctly and only the file lookup fails.
    moved[at] = 'X';
    SmartReference<SkyBoxSceneObject> fallback = readObject(scene.get(), moved);
    ASSERT_NE(fallback->getSkyBox(), nullptr);
    EXPECT_STREQ(fallback->getSkyBox()->getKey(), "data/sky/default.lqsky");
}

TEST_F(SkyObjectTest, ProceduralSkyGetsItsOwnResourceAndItsSun)
{
    SkyBoxSceneObject* sky = scene->sky;
    ASSERT_NE(sky, nullptr);
    SkyBoxResource* shared = sky->getSkyBox();
    ASSERT_TRUE(shared->getKey() && *shared->getKey());
    sky->imagePath = "old.hdr";
    // A child named "Sun" that is not a light is passed over.
    SmartReference<SceneObject> notALight(new FogSceneObject(scene.get()));
    notALight->name = "Sun";
    sky->addChild(notALight.get(), false);

    sky->proceduralParams.time = 11.0f;
    sky->generateProcSky(true);
    EXPECT_TRUE(sky->isProcedural());
    EXPECT_TRUE(sky->imagePath.empty());
    SkyBoxResource* own = sky->getSkyBox();
    // The default sky's resource is shared by its key, so generating into it would change other
    // users of that file. The object switches to a resource without a key.
    ASSERT_NE(own, shared);
    EXPECT_FALSE(own->getKey() && *own->getKey());
    EXPECT_EQ(scene->activeSkyResource, own);
    LightSceneObject* sun = sky->findSunLight();
    ASSERT_NE(sun, nullptr);
    EXPECT_NE((SceneObject*)sun, notALight.get());
    EXPECT_EQ(sun->parent, sky);
    EXPECT_EQ(sun->getLight().type, (uint32_t)Light::Directional);
    // The sun light shines from the sun: its z axis is the sun's direction.
    const vec3 d = sky->proceduralParams.sunDirection();
    const matrix world = sun->getWorldTransform();
    EXPECT_NEAR(world.m[8], d.x, 1e-5f);
    EXPECT_NEAR(world.m[9], d.y, 1e-5f);
    EXPECT_NEAR(world.m[10], d.z, 1e-5f);

    // Later regenerations reuse the resource and the light.
    sky->proceduralParams.time = 15.0f;
    sky->generateProcSky(true);
    EXPECT_EQ(sky->getSkyBox(), own);
    EXPECT_EQ(sky->findSunLight(), sun);
    const vec3 later = sky->proceduralParams.sunDirection();
    EXPECT_NEAR(sun->getWorldTransform().m[8], later.x, 1e-5f);
    int suns = 0;
    for (const SmartReference<SceneObject>& child : sky->children)
        suns += child->name == "Sun" ? 1 : 0;
    // One is the fog object added above and the other is the light. A third would mean the second
    // generation had made a new light.
    EXPECT_EQ(suns, 2);

    // Without the sun update the light stays where it was.
    sky->proceduralParams.time = 9.0f;
    sky->generateProcSky(false);
    EXPECT_NEAR(sun->getWorldTransform().m[8], later.x, 1e-5f);

    // Evaluating the timeline's state regenerates only while a daylight setting is keyed.
    sky->evaluateState();
    // The time is 9 by now but the light still stands at the 15 o'clock position, so evaluating
    // the state has not moved it.
    EXPECT_NEAR(sun->getWorldTransform().m[8], later.x, 1e-5f) << "nothing keyed";
    AnimatedPropertySet::Property* time = sky->animator->properties.findAnimatedProperty("Time of Day");
    ASSERT_TRUE(time && time->boundValue<float>());
    // Two keys of equal value are enough to count as keyed. The bound value is set by hand because
    // evaluateState doesn't sample the sequence in this test.
    time->sequence.setValueAtFrameIndex(16.5, 0, KeyFrameInterpolationStyle::Linear);
    time->sequence.setValueAtFrameIndex(16.5, 10, KeyFrameInterpolationStyle::Linear);
    *time->boundValue<float>() = 16.5f;
    sky->evaluateState();
    EXPECT_NEAR(sun->getWorldTransform().m[8], sky->proceduralParams.sunDirection().x, 1e-5f);
    // This guards the check above: if 16.5 and 15 gave the same x, a light that never moved would
    // pass too.
    EXPECT_NE(sky->proceduralParams.sunDirection().x, later.x);
}

TEST_F(SkyObjectTest, ProceduralSkyIsRegeneratedWhenRead)
{
    SkyBoxSceneObject* sky = scene->sky;
    sky->proceduralParams.latitude = -35.0f;
    sky->proceduralParams.day = 200;
    sky->generateProcSky(true);
    const std::string bytes = writeObject(*sky);

    // A scene file: the settings come back and finishing the load regenerates the sky
    // in its own resource; the sun light is the file's own child, not made here.
    SmartReference<SkyBoxSceneObject> loaded = readObject(scene.get(), bytes);
    loaded->readFinalize(Serializer::HintSceneFile);
    EXPECT_TRUE(loaded->isProcedural());
    EXPECT_EQ(loaded->proceduralParams.latitude, -35.0f);
    EXPECT_EQ(loaded->proceduralParams.day, 200);
    ASSERT_NE(loaded->getSkyBox(), nullptr);
    EXPECT_FALSE(loaded->getSkyBox()->getKey() && *loaded->getSkyBox()->getKey());
    // The block holds the sky's own settings and not its children, so a sky read alone has no sun
    // until its child is loaded.
    EXPECT_EQ(loaded->findSunLight(), nullptr);

    // Pasted settings regenerate the sun as well.
    SmartReference<SkyBoxSceneObject> pasted(new SkyBoxSceneObject(scene.get()));
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in, Serializer::HintCopyPaste);
    // With the copy and paste hint, read alone must produce the sun; no readFinalize follows.
    pasted->read(serializer);
    ASSERT_NE(pasted->findSunLight(), nullptr);
    const vec3 d = pasted->proceduralParams.sunDirection();
    EXPECT_NEAR(pasted->findSunLight()->getLight().transform.m[9], d.y, 1e-5f);
}

TEST_F(SkyObjectTest, LibrarySaveNamesAreSafeFileNames)
{
    testing::ScratchFolder dir;
    SkyBoxSceneObject* sky = scene->sky;
    // The name tries to climb out of the folder. The result must stay inside it under a changed
    // name, and nothing may appear beside the folder.
    ASSERT_TRUE(sky->writeLibrarySky(dir.path() + "/", "../outside"));
    EXPECT_TRUE(std::filesystem::exists(dir / "__outside.lqsky"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../outside.lqsky"));
    // A folder that does not exist is reported as failure through the return value.
    EXPECT_FALSE(sky->writeLibrarySky(dir / "missing-folder", "Sky"));
}

}  // namespace
}  // namespace qorv
