// The animation tick posing a scene: keyed object properties and keyed material fields
// follow the timeline through the hooks the program fills at start-up.
#include "scene/SceneObjectAnimator.h"

#include "anim/AnimatedPropertySet.h"
#include "anim/ImportedAnimationSet.h"
#include "anim/Animation.h"
#include "anim/PropertyGroup.h"
#include "anim/Timeline.h"
#include "io/ExternalSceneObject.h"
#include "material/Material.h"
#include "material/MaterialAnimator.h"
#include "material/MaterialSubroutine.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/TransformSceneObject.h"
#include "scene/TurntableSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

Scene* sPosedTestScene = nullptr;

class SceneAnimationTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        mScene = new Scene(nullptr, true);
        mScene->timeline->setDefaults();
        sPosedTestScene = mScene.get();
        // As the program fills them.
        Animation::SceneOfEditorHook = [](const Editor*) { return sPosedTestScene; };
        Animation::TimelineOfSceneHook = [](Scene* scene) { return scene->timeline.get(); };
        Animation::PoseObjectsHook = SceneObjectAnimator::poseObjects;
        Animation::PoseMaterialsHook = [](Scene* scene, const Timeline& timeline, bool force) {
            MaterialAnimator::setCurrentTimeForAll(scene->materials, timeline, force);
        };
        Animation::RewriteEditedKeysHook = SceneObjectAnimator::rewriteEditedKeys;
        Animation::AimCamerasHook = SceneObjectAnimator::aimCamerasAtKeyedTargets;
    }
    void TearDown() override
    {
        Animation::SceneOfEditorHook = nullptr;
        Animation::TimelineOfSceneHook = nullptr;
        Animation::PoseObjectsHook = nullptr;
        Animation::PoseMaterialsHook = nullptr;
        Animation::RewriteEditedKeysHook = nullptr;
        Animation::AimCamerasHook = nullptr;
        sPosedTestScene = nullptr;
        mScene = nullptr;
    }
    SmartReference<SceneObject> add(const char* name)
    {
        SmartReference<SceneObject> g(new GroupSceneObject(mScene.get()));
        g->name = name;
        mScene->root->addChild(g.get(), false);
        return g;
    }
    // The timeline moved between ticks (a scrub or a frame typed in), then one tick.
    void tickAtFrame(uint32_t frame)
    {
        mScene->timeline->setCurrentFrame(frame);
        Animation::update(reinterpret_cast<Editor*>(&mEditorStandIn));
    }
    static void key(AnimatedProperty* property, uint32_t frame, double value, KeyFrameInterpolationStyle style)
    {
        ASSERT_NE(property, nullptr);
        property->sequence.setValueAtFrameIndex(value, frame, style);
    }

    SmartReference<Scene> mScene;
    int mEditorStandIn = 0;
};

TEST_F(SceneAnimationTick, KeyedObjectAndMaterialFollowTheTimeline)
{
    SmartReference<SceneObject> moving = add("Moving");
    AnimatedPropertySet& keys = moving->animator->properties;
    key(keys.findAnimatedProperty("Translation X", nullptr, true), 0, 0.0, KeyFrameSequence::Linear);
    key(keys.findAnimatedProperty("Translation X", nullptr, true), 10, 10.0, KeyFrameSequence::Linear);

    SmartReference<Material> steel = mScene->materials.create("Steel", getDefaultMaterialText());
    ASSERT_TRUE(steel);
    MaterialAnimator& animator = steel->getAnimator();
    MaterialSubroutine* albedo = steel->getSubroutine(SlotAlbedo);
    ASSERT_TRUE(albedo && albedo->getLayerData(0));
    PropertyGroup* albedoGroup = animator.propertySet().findPropertyGroup(albedo->getClassDisplayName().c_str(), 0,
                                                                          animator.layerGroup(0));
    AnimatedProperty* red = albedoGroup ? animator.propertySet().findAnimatedProperty("R", albedoGroup, true) : nullptr;
    key(red, 0, 0.25, KeyFrameSequence::Linear);
    key(red, 10, 0.75, KeyFrameSequence::Linear);

    const struct {
        uint32_t frame;
        float x, red;
    } cases[] = {{5, 5.0f, 0.5f}, {10, 10.0f, 0.75f}, {0, 0.0f, 0.25f}, {20, 10.0f, 0.75f}};
    for (const auto& c : cases) {
        tickAtFrame(c.frame);
        EXPECT_NEAR(moving->getWorldTransform().m[12], c.x, 1e-5) << "frame " << c.frame;
        EXPECT_NEAR(*static_cast<float*>(red->data()), c.red, 1e-6) << "frame " << c.frame;
    }

    // A refresh poses again at the same time: a value changed by hand goes back to its keys.
    *static_cast<float*>(red->data()) = 0.0f;
    static_cast<TransformSceneObject*>(moving.get())->setPosition(vec4(3, 0, 0, 1));
    Animation::refreshAnimationStatesForAll(mScene.get());
    EXPECT_NEAR(moving->getWorldTransform().m[12], 10.0f, 1e-5);
    EXPECT_NEAR(*static_cast<float*>(red->data()), 0.75f, 1e-6);
}

// Keyed visibility hides and shows its object with the object's own flag; an object whose
// visibility is not keyed keeps the user's choice whatever the time.
TEST_F(SceneAnimationTick, KeyedVisibilityHidesAndShowsOnlyItsObject)
{
    SmartReference<SceneObject> blinking = add("Blinking");
    SmartReference<SceneObject> hiddenByUser = add("HiddenByUser");
    hiddenByUser->setHidden(true, true);
    AnimatedProperty* visible = blinking->animator->properties.findAnimatedProperty("Visible", nullptr, true);
    key(visible, 0, 1.0, KeyFrameSequence::Step);
    key(visible, 8, 0.0, KeyFrameSequence::Step);

    tickAtFrame(10);
    EXPECT_TRUE(blinking->hidden);
    EXPECT_TRUE(hiddenByUser->hidden);
    tickAtFrame(2);
    EXPECT_FALSE(blinking->hidden);
    EXPECT_TRUE(hiddenByUser->hidden) << "an unkeyed visibility is never animated";
    EXPECT_FALSE(hiddenByUser->animator->visible);

    hiddenByUser->setHidden(false, true);
    EXPECT_TRUE(hiddenByUser->animator->visible) << "showing by hand is the animator's visibility too";
    tickAtFrame(12);
    EXPECT_FALSE(hiddenByUser->hidden);
}

// Moving a selected object on a keyed frame rewrites that key at the next tick, and the
// pose keeps the new value; an unselected object's key stays, so its next pose puts it
// back; an edit on a frame without a key makes none.
TEST_F(SceneAnimationTick, EditsOfTheSelectionOnAKeyedFrameRewriteItsKey)
{
    SmartReference<SceneObject> picked = add("Picked");
    SmartReference<SceneObject> other = add("Other");
    for (SceneObject* o : {picked.get(), other.get()}) {
        AnimatedProperty* x = o->animator->properties.findAnimatedProperty("Translation X", nullptr, true);
        key(x, 0, 0.0, KeyFrameSequence::Linear);
        key(x, 10, 10.0, KeyFrameSequence::Linear);
    }
    mScene->selection.push_back(picked);
    tickAtFrame(10);
    for (SceneObject* o : {picked.get(), other.get()})
        static_cast<TransformSceneObject*>(o)->setPosition(vec4(4, 0, 0, 1));
    tickAtFrame(10);  // the time does not move: only the rewrite runs
    tickAtFrame(5);
    tickAtFrame(10);
    const auto keyAt = [](SceneObject* o, size_t i) {
        return o->animator->properties.findAnimatedProperty("Translation X", nullptr, true)->sequence.keys()[i];
    };
    EXPECT_NEAR(picked->getWorldTransform().m[12], 4.0f, 1e-5);
    EXPECT_EQ(keyAt(picked.get(), 1).value, 4.0);
    EXPECT_NEAR(other->getWorldTransform().m[12], 10.0f, 1e-5);
    EXPECT_EQ(keyAt(other.get(), 1).value, 10.0);

    tickAtFrame(5);
    static_cast<TransformSceneObject*>(picked.get())->setPosition(vec4(-1, 0, 0, 1));
    tickAtFrame(5);
    EXPECT_EQ(picked->animator->properties.findAnimatedProperty("Translation X", nullptr, true)->sequence.numKeyFrames(),
              2u);
    EXPECT_EQ(keyAt(picked.get(), 0).value, 0.0);
    EXPECT_EQ(keyAt(picked.get(), 1).value, 4.0);
}

// Posed, the cameras aim at what "Set Camera Target" picks: of the objects it is on for
// (walked from the root, later children first) the first, unless a key past frame 0 up
// to the posed frame switched one on, the last such one; a key at frame 0 switches
// nothing. Without any on, the main camera's target stays.
TEST_F(SceneAnimationTick, KeyedCameraTargetsAimEveryCamera)
{
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(mScene.get()));
    mScene->root->addChild(camera.get(), false);
    SmartReference<CameraSceneObject> second(new CameraSceneObject(mScene.get()));
    mScene->root->addChild(second.get(), false);
    if (!mScene->camera)
        mScene->camera = camera.get();
    SmartReference<SceneObject> fixed = add("Fixed");
    tickAtFrame(3);
    EXPECT_EQ(camera->getLookAtTargetObject().get(), nullptr) << "nothing on: no target";

    // Walked Steady, Switching, Early: the first candidate is Steady whenever it is on.
    SmartReference<SceneObject> early = add("Early");  // on by a key at frame 0 only
    SmartReference<SceneObject> switching = add("Switching");
    SmartReference<SceneObject> steady = add("Steady");  // on, no keys
    key(early->animator->properties.findAnimatedProperty("SetCameraTarget", nullptr, true), 0, 1.0,
        KeyFrameSequence::Step);
    AnimatedProperty* track = switching->animator->properties.findAnimatedProperty("SetCameraTarget", nullptr, true);
    key(track, 0, 0.0, KeyFrameSequence::Step);
    key(track, 20, 1.0, KeyFrameSequence::Step);
    key(track, 40, 0.0, KeyFrameSequence::Step);
    steady->setCameraTarget = true;

    const struct {
        uint32_t frame;
        SceneObject* target;
    } cases[] = {{10, steady.get()}, {20, switching.get()}, {30, switching.get()}, {45, steady.get()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        tickAtFrame(c.frame);
        EXPECT_EQ(camera->getLookAtTargetObject().get(), c.target);
        EXPECT_EQ(second->getLookAtTargetObject().get(), c.target);
    }
    for (SceneObject* o : {early.get(), steady.get(), switching.get()})
        o->animator->properties.findAnimatedProperty("SetCameraTarget", nullptr, true)->sequence.clearKeyFrames();
    early->setCameraTarget = steady->setCameraTarget = switching->setCameraTarget = false;
    ASSERT_NE(mScene->camera, nullptr);
    mScene->camera->setLookAtTarget(fixed.get(), false);
    tickAtFrame(50);
    EXPECT_EQ(camera->getLookAtTargetObject().get(), fixed.get()) << "the main camera's target without candidates";
    EXPECT_EQ(second->getLookAtTargetObject().get(), fixed.get());
}

// Visibility is dynamic when its keys inside the selected range take two values, when a
// parent's is, or when imported visibility hid the object against the user's choice.
TEST_F(SceneAnimationTick, DynamicVisibilityLooksInsideTheSelectedRangeAndUpTheParents)
{
    SmartReference<SceneObject> blinking = add("Blinking");
    SmartReference<SceneObject> child(new GroupSceneObject(mScene.get()));
    blinking->addChild(child.get(), false);
    SmartReference<SceneObject> still = add("Still");
    AnimatedProperty* visible = blinking->animator->properties.findAnimatedProperty("Visible", nullptr, true);
    key(visible, 0, 1.0, KeyFrameSequence::Step);
    key(visible, 50, 0.0, KeyFrameSequence::Step);
    key(visible, 80, 0.0, KeyFrameSequence::Step);
    // 0..299 sees 1, 0, 0; 40..299 sees 0, 0; 60..299 sees 0; 0..49 sees 1.
    const struct {
        uint32_t start, end;
    } ranges[] = {{0, 299}, {40, 299}, {60, 299}, {0, 49}};
    const bool expected[] = {true, false, false, false};
    for (size_t i = 0; i < std::size(ranges); ++i) {
        SCOPED_TRACE(i);
        mScene->timeline->selectedStart = ranges[i].start;
        mScene->timeline->selectedEnd = ranges[i].end;
        EXPECT_EQ(blinking->animator->hasDynamicVisibility(), expected[i]);
        EXPECT_EQ(child->animator->hasDynamicVisibility(), expected[i]) << "a child follows its parent";
        EXPECT_FALSE(still->animator->hasDynamicVisibility());
    }
    still->animator->visible = false;  // hidden by imported visibility, not by the user
    EXPECT_TRUE(still->animator->hasDynamicVisibility());
}

// The time queries of an imported part: the take time its model plays, its record's
// transform and scale at the start, its rigid skin; an object outside a model answers
// -1, the identity and (1, 1, 1).
TEST_F(SceneAnimationTick, ImportedPartsAnswerTimeQueriesWithoutPosing)
{
    SmartReference<ExternalSceneObject> model(new ExternalSceneObject(mScene.get()));
    mScene->addObject(model);
    ImportedAnimationSet& set = model->importedAnimationSet();
    ImportedAnimation& take = set.animations.emplace_back();
    take.setPlaybackTiming(0.0, 2.0, 24.0f);
    take.allocObjects(2);
    AnimatedTransform::CachedTransforms& cache = take.objects[1].cachedGlobalTransform.cache;
    cache.frameToMatrix = {0};
    cache.cachedFrames = {0};
    cache.matrices.resize(12);
    ASSERT_TRUE(take.objects[1].cachedGlobalTransform.cacheMatrix(
        0, matrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1)));
    set.addAnimationDeformerSkeleton(1)->rigid = true;
    SmartReference<SceneObject> part(new GroupSceneObject(mScene.get()));
    model->addChild(part.get(), false);
    ASSERT_TRUE(part->animator->linkToExternalAnimationData(1));
    SmartReference<SceneObject> outside = add("Outside");

    EXPECT_FLOAT_EQ(part->animator->importedAnimationTime(0.5f), 0.5f);
    const vec3 scale = part->animator->getAnimatedTransformUnitScale();
    EXPECT_FLOAT_EQ(scale.x, 2.0f);
    EXPECT_FLOAT_EQ(scale.y, 3.0f);
    EXPECT_FLOAT_EQ(scale.z, 4.0f);
    const matrix world = part->animator->animationTransformAtTime(0.0f);
    EXPECT_FLOAT_EQ(world.m[0], 2.0f);
    EXPECT_FLOAT_EQ(world.m[12], 5.0f);
    EXPECT_TRUE(part->animator->isRigidSkinnedMesh());
    EXPECT_EQ(part->animator->getCurrentTime(), -1.0f) << "asking poses nothing";

    EXPECT_EQ(outside->animator->importedAnimationTime(0.5f), -1.0f);
    const vec3 one = outside->animator->getAnimatedTransformUnitScale();
    EXPECT_EQ(one.x, 1.0f);
    EXPECT_EQ(one.y, 1.0f);
    EXPECT_EQ(one.z, 1.0f);
    const matrix identity = outside->animator->animationTransformAtTime(0.0f);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(identity.m[k], matrix().m[k]) << k;
    EXPECT_FALSE(outside->animator->isRigidSkinnedMesh());
}

// A model read from an archive finds each part's record by the part's name, since the
// records' order may differ from the stored index (a file written again); a name it lacks
// keeps the index, as does a linked record of the part's own name (names repeat), and a
// model from other files keeps the index always.
TEST_F(SceneAnimationTick, ArchivePartsFindTheirRecordByName)
{
    const struct {
        bool byName;
        const char* name;
        uint32_t linked;
        uint32_t index;  // the record the part follows, by its transform's x
    } cases[] = {{true, "Box", 1, 2}, {true, "Gone", 1, 1}, {false, "Box", 1, 1}, {true, "Root", 1, 0},
                 {true, "Lid", 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.byName ? " by name" : " by index"));
        SmartReference<ExternalSceneObject> model(new ExternalSceneObject(mScene.get()));
        mScene->addObject(model);
        model->animations.lookupPartsByName = c.byName;
        ImportedAnimation& take = model->importedAnimationSet().animations.emplace_back();
        take.setPlaybackTiming(0.0, 2.0, 24.0f);
        take.allocObjects(4);
        // Record 3 repeats record 1's name: a part linked to either keeps its own.
        const char* names[] = {"Root", "Lid", "Box", "Lid"};
        for (uint32_t r = 0; r < 4; ++r) {
            take.objects[r].realName = names[r];
            AnimatedTransform::CachedTransforms& cache = take.objects[r].cachedGlobalTransform.cache;
            cache.frameToMatrix = {0};
            cache.cachedFrames = {0};
            cache.matrices.resize(12);
            ASSERT_TRUE(take.objects[r].cachedGlobalTransform.cacheMatrix(
                0, matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(r + 1), 0, 0, 1)));
        }
        SmartReference<SceneObject> part(new GroupSceneObject(mScene.get()));
        part->name = c.name;
        model->addChild(part.get(), false);
        ASSERT_TRUE(part->animator->linkToExternalAnimationData(c.linked));

        EXPECT_FLOAT_EQ(part->animator->animationTransformAtTime(0.0f).m[12], float(c.index + 1)) << "asked";
        EXPECT_EQ(part->animator->linkIndex, c.linked) << "asking changes nothing";
        part->animator->setCurrentTime(0.0f, true);
        EXPECT_FLOAT_EQ(part->animator->animationMatrix.m[12], float(c.index + 1)) << "posed";
        EXPECT_EQ(part->animator->linkIndex, c.index) << "the found record is the link from now on";
        mScene->root->removeChild(model.get());
    }
}

TEST_F(SceneAnimationTick, PosingAtTheSameTimeWithoutForceChangesNothing)
{
    SmartReference<SceneObject> moving = add("Moving");
    AnimatedProperty* x = moving->animator->properties.findAnimatedProperty("Translation X", nullptr, true);
    key(x, 0, 2.0, KeyFrameSequence::Linear);
    EXPECT_EQ(moving->animator->getCurrentTime(), -1.0f) << "a fresh animator always poses first";
    moving->animator->setCurrentTime(0.0f, false);
    EXPECT_NEAR(moving->getWorldTransform().m[12], 2.0f, 1e-6);
    static_cast<TransformSceneObject*>(moving.get())->setPosition(vec4(4, 0, 0, 1));
    moving->animator->setCurrentTime(0.0f, false);
    EXPECT_NEAR(moving->getWorldTransform().m[12], 4.0f, 1e-6);
    moving->animator->setCurrentTime(0.0f, true);
    EXPECT_NEAR(moving->getWorldTransform().m[12], 2.0f, 1e-6);
}

// The world at a time, asked without posing, is the world the scene shows once posed at
// that time: keyed parents, unkeyed channels kept, a turntable's spin, a pivot.
TEST_F(SceneAnimationTick, WorldTransformAtATimeMatchesThePosedWorld)
{
    SmartReference<TurntableSceneObject> turntable(new TurntableSceneObject(mScene.get()));
    turntable->name = "Turntable";
    mScene->root->addChild(turntable.get(), false);
    static_cast<TransformSceneObject*>(turntable.get())->setPosition(vec4(0, 0, 5, 1));
    SmartReference<SceneObject> arm(new GroupSceneObject(mScene.get()));
    arm->name = "Arm";
    turntable->addChild(arm.get(), false);
    SmartReference<SceneObject> hand(new GroupSceneObject(mScene.get()));
    hand->name = "Hand";
    arm->addChild(hand.get(), false);
    hand->setLocalPivot(vec4(0.5f, 0, 0, 0));
    static_cast<TransformSceneObject*>(hand.get())->setPosition(vec4(0, 1, 0, 1));  // not keyed: stays
    AnimatedPropertySet& armKeys = arm->animator->properties;
    key(armKeys.findAnimatedProperty("Translation X", nullptr, true), 0, 0.0, KeyFrameSequence::Linear);
    key(armKeys.findAnimatedProperty("Translation X", nullptr, true), 30, 6.0, KeyFrameSequence::Linear);
    key(armKeys.findAnimatedProperty("Rotation Z", nullptr, true), 0, 0.0, KeyFrameSequence::Linear);
    key(armKeys.findAnimatedProperty("Rotation Z", nullptr, true), 30, 90.0, KeyFrameSequence::Linear);
    AnimatedPropertySet& handKeys = hand->animator->properties;
    key(handKeys.findAnimatedProperty("Scale Y", nullptr, true), 0, 1.0, KeyFrameSequence::Linear);
    key(handKeys.findAnimatedProperty("Scale Y", nullptr, true), 30, 3.0, KeyFrameSequence::Linear);

    const float fps = mScene->timeline->fps;
    SceneObjectAnimator::poseObjects(mScene.get(), 0.0f, true);
    for (const float frame : {0.0f, 7.5f, 15.0f, 30.0f, 45.0f}) {
        const float time = frame / fps;
        // Asked before the pose at that time, so nothing posed can leak into it.
        const matrix asked = hand->animator->getWorldTransformAtTime(time);
        const matrix askedArm = arm->animator->getWorldTransformAtTime(time);
        SceneObjectAnimator::poseObjects(mScene.get(), time, true);
        const matrix posed = hand->getWorldTransform();
        const matrix posedArm = arm->getWorldTransform();
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(asked[k], posed[k], 1e-4) << "frame " << frame << " element " << k;
            EXPECT_NEAR(askedArm[k], posedArm[k], 1e-4) << "frame " << frame << " element " << k;
        }
    }
    // Asking at another time leaves the current pose as it was.
    const matrix before = hand->getWorldTransform();
    (void)hand->animator->getWorldTransformAtTime(0.25f);
    const matrix after = hand->getWorldTransform();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(before[k], after[k]) << k;
}

}  // namespace
}  // namespace qorv
