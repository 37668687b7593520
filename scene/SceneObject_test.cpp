/*
 * Exercises the scene-object tree with unit-sphere probes: child lists, hiding, picking,
 * serialization, unit scaling, pivots and camera targets. The later tests compare what the objects
 * keep between queries with a second computation: worldFromScratch multiplies the ancestors' own
 * matrices, and the hidden-state test walks the flags up the parents. The world test asks for the
 * worlds both before and after an edit, since a kept value can go stale only once it has been
 * filled. The last test builds a very deep chain on a thread with a small stack and hands its
 * results back for checking.
 */
#include "scene/SceneObject.h"

#include "anim/AnimatedProperty.h"
#include "anim/ImportedAnimationSet.h"
#include "io/ExternalSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <pthread.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

// A unit sphere around its local origin, counting its notifications.
class Probe : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("PRBE");
    Probe(Scene* scene, const char* probeName) : TransformSceneObject(scene) { name = probeName; }
    uint32_t getType() const override { return kType; }
    void transformChanged() override { ++transformChanges; }
    void hideChanged() override { ++hideChanges; }
    void parentChanged() override { ++parentChanges; }
    bool rayIntersect(const vec4& o, const vec4& d, float& distance, bool, float, bool) const override
    {
        // Solves t*t + 2*b*t + c = 0, which holds for a unit-length d only; that is why nothing is
        // divided by its squared length. From (0, 0, 10) towards (0, 0, -1): b = -10, c = 99, disc
        // = 1, so t = 10 - 1 = 9.
        const float b = o.x * d.x + o.y * d.y + o.z * d.z;
        const float c = o.x * o.x + o.y * o.y + o.z * o.z - 1.0f;
        const float disc = b * b - c;
        if (disc < 0)
            return false;
        // The nearer root only: a ray starting inside the sphere gets a negative t and counts as a
        // miss.
        const float t = -b - std::sqrt(disc);
        // The caller passes in the nearest hit so far. An equal distance is refused, so of two
        // spheres in the same place the one tested first keeps the hit.
        if (t < 0 || t >= distance)
            return false;
        distance = t;
        return true;
    }
    // Grows for the probe's whole life, so a test reads it first and compares the difference.
    int transformChanges = 0;
    int hideChanges = 0;
    int parentChanges = 0;
};

struct ObjectTest : ::testing::Test {
    void SetUp() override { scene = new Scene(); }
    void TearDown() override
    {
        // The scene reference goes first, so whatever was queued up to then, its release included,
        // is cleared and does not carry over into the next test.
        scene = nullptr;
        EventQueue::clearEvents();
    }
    // The probe knows the scene but has no parent yet; the test decides where it hangs, if
    // anywhere.
    SmartReference<Probe> probe(const char* name) { return SmartReference<Probe>(new Probe(scene.get(), name)); }
    SmartReference<Scene> scene;
};

// Joins the names in list order, so one string comparison checks both membership and order. This
// is clear only with one-letter names.
std::string childNames(const SceneObject* o)
{
    std::string text;
    for (const auto& c : o->children)
        text += c->name;
    return text;
}

TEST_F(ObjectTest, ChildListsAddMoveAndRefuseCycles)
{
    auto p = probe("P"), a = probe("A"), b = probe("B"), c = probe("C");
    p->addChild(a.get(), false);
    p->addChild(b.get(), false);
    p->addChild(a.get(), false);  // already a child: unchanged
    EXPECT_EQ(childNames(p.get()), "AB");
    // Unlike addChild, giving an index moves an existing child: A goes from slot 0 to slot 1.
    p->addChildAtIndex(a.get(), 1, false);
    EXPECT_EQ(childNames(p.get()), "BA");
    // An index past the end appends: 99 in a list of two puts C last.
    p->addChildAtIndex(c.get(), 99, false);
    EXPECT_EQ(childNames(p.get()), "BAC");
    EXPECT_EQ(p->findChild("C"), c.get());
    EXPECT_EQ(p->findChild("X"), nullptr);

    // An ancestor never becomes a child: the tree stays acyclic.
    a->addChild(p.get(), false);
    a->addChildAtIndex(p.get(), 0, false);
    // The shortest cycle, an object under itself, is refused the same way.
    p->addChild(p.get(), false);
    EXPECT_TRUE(a->children.empty());
    EXPECT_EQ(p->parent, nullptr);

    // B hangs under P, so A must refuse and leave that link alone; the next removal relies on it.
    EXPECT_FALSE(a->removeChild(b.get()));
    EXPECT_TRUE(p->removeChild(b.get()));
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(childNames(p.get()), "AC");
}

TEST_F(ObjectTest, ADestroyedParentLeavesNoLinkInItsChildren)
{
    auto child = probe("child");
    {
        // The inner scope drops the only reference to the parent while the child lives on. The
        // child's link does not keep its parent alive, so the parent has to clear it when it goes.
        auto parent = probe("parent");
        parent->addChild(child.get(), false);
        EXPECT_EQ(child->parent, parent.get());
    }
    EXPECT_EQ(child->parent, nullptr);
    child->getWorldTransform();  // must not touch the dead parent
}

TEST_F(ObjectTest, LocalTransformBelowEpsilonNotifiesNobody)
{
    auto p = probe("P");
    auto c = probe("C");
    p->addChild(c.get(), false);
    // Read after attaching, which may notify as well; only calls from here on count.
    const int before = c->transformChanges;
    matrix almost;
    // Element 12 is the x translation. A change of 1e-8 is treated as none, while 1.0 below must
    // reach the child exactly once.
    almost[12] = 1e-8f;
    p->setLocalTransform(almost);
    EXPECT_EQ(c->transformChanges, before);
    matrix moved;
    moved[12] = 1.0f;
    p->setLocalTransform(moved);
    EXPECT_EQ(c->transformChanges, before + 1);
    EXPECT_FLOAT_EQ(c->getWorldTransform()[12], 1.0f);
}

TEST_F(ObjectTest, ReparentingKeepsWorldPlacementWhenAsked)
{
    auto parent = probe("P");
    parent->setPosition(vec4(5, 0, 0, 1));
    auto loose = probe("L");
    // Keeping the world placement rewrites the local one: world x 0 under a parent at x 5 gives a
    // local x of 0 - 5 = -5.
    parent->addChild(loose.get(), true);
    EXPECT_NEAR(loose->getWorldTransform()[12], 0.0f, 1e-6f);
    EXPECT_NEAR(loose->getLocalTransform()[12], -5.0f, 1e-6f);

    auto other = probe("O");
    other->addChild(loose.get(), false);  // without keepWorld the local transform stays
    EXPECT_NEAR(loose->getLocalTransform()[12], -5.0f, 1e-6f);
    // An object has one parent at a time, so joining O took it out of P's list.
    EXPECT_TRUE(parent->children.empty());
}

TEST_F(ObjectTest, HidingFollowsOwnFlagsAndAncestors)
{
    auto grand = probe("G"), mid = probe("M"), leaf = probe("L");
    grand->addChild(mid.get(), false);
    mid->addChild(leaf.get(), false);

    // With true as the second argument the choice is stored in the object's own flag. The hidden
    // member is the outcome of that flag and all ancestors' flags, so the leaf turns hidden
    // although its own flag stays clear.
    mid->setHidden(true, true);
    EXPECT_TRUE(mid->hidden);
    EXPECT_TRUE(leaf->hidden);
    leaf->setHidden(false, true);  // own bit clear, ancestor still hides it
    EXPECT_TRUE(leaf->hidden);
    mid->setHidden(false, true);
    EXPECT_FALSE(leaf->hidden);

    auto selfHidden = probe("S");
    selfHidden->setHidden(true, true);
    grand->addChild(selfHidden.get(), false);  // stays hidden under a visible parent
    EXPECT_TRUE(selfHidden->hidden);

    auto plain = probe("P");
    mid->setHidden(true, true);
    mid->addChild(plain.get(), false);  // joins a hidden parent
    EXPECT_TRUE(plain->hidden);
}

TEST_F(ObjectTest, ShowingASecondSkyHidesTheOthers)
{
    SmartReference<SkyBoxSceneObject> second(new SkyBoxSceneObject(scene.get()));
    second->name = "Sky2";
    // Hidden before it joins, so the scene's first sky is still the one showing at the next check.
    second->setHidden(true, true);
    scene->addObject(second);
    EXPECT_FALSE(scene->sky->hidden);
    // Remembered now, because showing the second sky makes scene->sky point to that one.
    SkyBoxSceneObject* first = scene->sky;
    second->setHidden(false, true);
    EXPECT_FALSE(second->hidden);
    EXPECT_TRUE(first->hidden);
    // The first sky gets the hide flag of its own, so it is hidden by itself and not through an
    // ancestor.
    EXPECT_TRUE(first->flags & SceneObject::FlagHidden);
    EXPECT_EQ(scene->sky, second.get());
}

TEST_F(ObjectTest, PickingSkipsHiddenObjectsAndPrefersChildrenOnTies)
{
    auto parent = probe("parent"), child = probe("child");
    scene->addObject(parent);
    parent->addChild(child.get(), false);
    const vec4 origin(0, 0, 10, 1), down(0, 0, -1, 0);

    // Goes in as the farthest distance that still counts and comes out as the hit's distance, so
    // it has to be reset before each pick.
    float distance = 1e30f;
    SmartReference<SceneObject> hit = parent->select(origin, down, distance, false, 0, false);
    EXPECT_EQ(hit.get(), child.get());  // same sphere, same distance: the child wins
    // The ray starts at z = 10 and meets the unit sphere at z = 1.
    EXPECT_NEAR(distance, 9.0f, 1e-4f);

    child->setHidden(true, true);
    distance = 1e30f;
    EXPECT_EQ(parent->select(origin, down, distance, false, 0, false).get(), parent.get());

    child->setHidden(false, true);
    parent->setHidden(true, true);
    child->setHidden(false, true);  // visible only by its own choice: still hidden by its parent
    distance = 1e30f;
    EXPECT_EQ(parent->select(origin, down, distance, false, 0, false).get(), nullptr);
}

TEST_F(ObjectTest, StoredFlagsAndIdsFollowTheHint)
{
    struct Case {
        const char* what;
        uint32_t flags;
        Serializer::Hint hint;
        uint32_t storedFlags;
        bool hasUid;
    };
    // Bit 0 is the collapsed state: a scene file keeps it, an undo snapshot drops it, so 3 becomes
    // 2. Bit 31 marks an object without an id; it is not stored, no uid is written, and bit 1 is
    // cleared too. So 0x80000003 is stored as 1 in a file and as 0 under undo.
    const Case cases[] = {
        {"file", 0x3, Serializer::HintSceneFile, 3, true},
        {"undo drops collapsed", 0x3, Serializer::HintUndoHistory, 2, true},
        {"without id", 0x80000003u, Serializer::HintSceneFile, 1, false},
        {"without id under undo", 0x80000003u, Serializer::HintUndoHistory, 0, false},
    };
    for (const Case& c : cases) {
        auto p = probe("P");
        p->flags = c.flags;
        MemoryWriteStream out(256, 256);
        Serializer s(&out, c.hint);
        p->write(s);
        const std::string bytes((const char*)out.data, (size_t)out.length());
        auto list = blocks(bytes);
        ASSERT_FALSE(list.empty()) << c.what;
        EXPECT_EQ(list[0].field("flags"), ReadBlock::dataToString(&c.storedFlags, 4)) << c.what;
        EXPECT_EQ(list[0].has("uid"), c.hasUid) << c.what;

        auto back = probe("Q");
        // The new probe has an id of its own already. Reading a block without a uid must leave
        // that id, so it is noted before the read.
        const uint64_t idBefore = back->id;
        MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
        Serializer rs(&in, c.hint);
        back->read(rs);
        EXPECT_EQ(back->name, "P") << c.what;
        EXPECT_EQ(back->id, c.hasUid ? p->id : idBefore) << c.what;
    }
}

TEST_F(ObjectTest, CameraTransformStaysOutOfUndoSnapshots)
{
    SmartReference<CameraSceneObject> cam(new CameraSceneObject(scene.get()));
    for (auto hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        MemoryWriteStream out(256, 256);
        Serializer s(&out, hint);
        cam->write(s);
        auto list = blocks(std::string((const char*)out.data, (size_t)out.length()));
        // One comparison covers both hints: the field has to be there for the scene file and
        // missing from the undo snapshot.
        EXPECT_EQ(list[0].has("xformT"), hint == Serializer::HintSceneFile);
    }
}

TEST_F(ObjectTest, ScaleUnitsScalesTranslationAndPivot)
{
    auto p = probe("P");
    p->setPosition(vec4(100, 200, 300, 1));
    p->setLocalPivot(vec4(10, 0, 0, 0));
    // The pivot is a length like the position, so both take the factor: 100 becomes 1 and 10
    // becomes 0.1.
    p->scaleUnits(0.01f, false);
    EXPECT_NEAR(p->getPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(p->getLocalPivot().x, 0.1f, 1e-6f);
}

// Keys are in scene units like the values they animate: a change of units scales keyed
// positions and a camera's keyed focus distance, so the next pose keeps the new units.
TEST_F(ObjectTest, ScaleUnitsScalesLengthKeys)
{
    SmartReference<CameraSceneObject> cam(new CameraSceneObject(scene.get()));
    ASSERT_TRUE(cam->animator);
    auto key = [](uint32_t frame, double value) {
        KeyFrame k;
        k.frame = frame;
        k.value = value;
        return k;
    };
    // Each track gets this value at frame 0 and twice the value at frame 10, so scaling only the
    // first key would be noticed: 250 and 500 have to become 2.5 and 5.
    const std::pair<const char*, double> keyed[] = {{"Translation X", 100.0}, {"Translation Z", -40.0}, {"Focus Distance", 250.0}};
    for (const auto& [name, value] : keyed) {
        AnimatedProperty* property = cam->animator->properties.findAnimatedProperty(name, nullptr, true);
        ASSERT_NE(property, nullptr) << name;
        ASSERT_TRUE(property->sequence.addKeyframe(key(0, value)));
        ASSERT_TRUE(property->sequence.addKeyframe(key(10, 2.0 * value)));
    }
    cam->scaleUnits(0.01f, false);
    for (const auto& [name, value] : keyed) {
        const AnimatedProperty* property = cam->animator->properties.findAnimatedProperty(name, nullptr, true);
        EXPECT_NEAR(property->sequence.getKeyFrame(0).value, 0.01 * value, 1e-5) << name;
        EXPECT_NEAR(property->sequence.getKeyFrame(1).value, 0.02 * value, 1e-5) << name;
    }
    // Posing writes the keys at time 0 over the camera's own values, so keys left in the old units
    // would bring back 100 and 250 here.
    cam->animator->setCurrentTime(0.0f, true);
    EXPECT_NEAR(cam->getPosition().x, 1.0f, 1e-5f) << "posed from the scaled keys";
    EXPECT_NEAR(cam->dofFocusDistance, 2.5f, 1e-5f);
}

TEST_F(ObjectTest, EditingThePivotKeepsTheObjectInPlace)
{
    auto p = probe("P");
    p->setPosition(vec4(1, 2, 3, 1));
    // The turn matters: rotating about a different pivot needs a different translation to give the
    // same matrix.
    p->setEulerRotation(vec4(0, 45, 0, 0));
    // Taken by value, so the edit below cannot change what it is compared with.
    const matrix before = p->getLocalTransform();
    // Written past the setter, so nothing is made up for yet; onEditPivot then adjusts the other
    // components until the matrix is the old one again.
    p->localTransform.components.pivot = vec3(1, 0, 0);
    p->onEditPivot();
    const matrix& after = p->getLocalTransform();
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-5f) << k;
    // The adjustment must leave the fourth components as they were, 1 for the position and 0 for
    // the scale.
    EXPECT_EQ(p->getPosition().w, 1.0f);
    EXPECT_EQ(p->getScale().w, 0.0f);
}

TEST_F(ObjectTest, TheCameraTargetToggleLeavesOtherTargetsAlone)
{
    auto a = probe("A"), b = probe("B");
    scene->addObject(a);
    scene->addObject(b);
    SmartReference<CameraSceneObject> second(new CameraSceneObject(scene.get()));
    scene->addObject(second);
    // The flag is set before the call, since onToggleSetCameraTarget acts on its new value.
    a->setCameraTarget = true;
    a->onToggleSetCameraTarget();
    EXPECT_EQ(scene->camera->getLookAtTargetObject().get(), a.get());
    EXPECT_EQ(second->getLookAtTargetObject().get(), a.get());
    // Aims the second camera elsewhere, so that switching A off has one camera to release, the
    // main one, and one to leave alone.
    second->setLookAtTarget(b.get(), true);
    a->setCameraTarget = false;
    a->onToggleSetCameraTarget();
    EXPECT_EQ(scene->camera->getLookAtTargetObject().get(), nullptr);
    EXPECT_EQ(second->getLookAtTargetObject().get(), b.get());
}

// --- World transforms and hidden states kept between queries ---------------------

// The world of `o` from its ancestors' own transforms, asking no object for a world.
matrix worldFromScratch(const SceneObject* o)
{
    // Collected from the object up to its root, then multiplied in reverse, so that each object's
    // matrix lands to the right of its ancestors'.
    std::vector<const SceneObject*> chain;
    for (const SceneObject* p = o; p; p = p->parent)
        chain.push_back(p);
    matrix world;
    // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
    // without wrapping.
    for (size_t i = chain.size(); i-- > 0;) {
        const SceneObject* s = chain[i];
        matrix own = s->getLocalTransform();
        // A linked object puts its imported matrix in front of its local one. That matrix already
        // includes the linked parent's, so the parent's share is taken out first as
        // inverse(parent) * own. With records 10 and 11, turned 10 and 11 degrees about Y, a turn
        // of 1 degree is left for the child.
        if (s->animator->isLinked()) {
            matrix animated = s->animator->animationMatrix;
            if (s->parent && s->parent->animator->isLinked()) {
                matrix inverse = s->parent->animator->animationMatrix;
                // Inverts in place. It has to succeed, as the records hold only rotations and
                // moves.
                EXPECT_TRUE(inverse.invert());
                animated = inverse.mul44(animated);
            }
            own = animated.mul44(own);
        }
        world = world.mul44(own);
    }
    return world;
}

// A model root holding a chain of 40 objects (each turned and moved a little) with a
// branch of 5 growing from the 10th; the root's animation set has a record per chain
// object, so any of them can be linked.
struct DeepTree {
    explicit DeepTree(Scene* scene)
    {
        root = new ExternalSceneObject(scene);
        root->name = "root";
        ImportedAnimationSet& set = root->importedAnimationSet();
        set.animations.resize(1);
        ImportedAnimation& animation = set.animations[0];
        // Makes records 0 to 39, so chain[i] can be linked to record i, while a number such as 999
        // has no record.
        animation.allocObjects(kChain);
        for (int i = 0; i < kChain; ++i) {
            // A one-frame world cache: a rotation about Y by i degrees and a move.
            const float a = float(i) * 0.0174533f;
            AnimatedTransform::CachedTransforms& cache = animation.objects[i].cachedGlobalTransform.cache;
            // The cache is laid out by hand for a single frame before cacheMatrix fills it: frame
            // 0 uses matrix 0, and matrices is sized to take it.
            cache.frameToMatrix = {0};
            cache.cachedFrames = {0};
            cache.matrices.resize(12);
            animation.objects[i].cachedGlobalTransform.cacheMatrix(
                0, matrix(std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, float(i), 2, -1, 1));
        }
        SceneObject* parent = root.get();
        for (int i = 0; i < kChain; ++i) {
            SmartReference<TransformSceneObject> o(new GroupSceneObject(scene));
            o->name = "c" + std::to_string(i);
            // Offsets and angles repeat with periods of 3, 5 and 7, so neighbours in the chain
            // differ and a world built on the wrong parent does not match by chance.
            o->setPosition(vec4(1.0f, 0.1f * float(i % 3), 0.0f, 1.0f));
            o->setEulerRotation(vec4(float(i % 5), 3.0f, float(i % 7) - 3.0f, 0.0f));
            parent->addChild(o.get(), false);
            chain.push_back(o);
            parent = o.get();
        }
        // chain[10] ends up with two children, chain[11] and branch[0], so a change at or above it
        // has to reach both sides.
        parent = chain[10].get();
        for (int i = 0; i < 5; ++i) {
            SmartReference<TransformSceneObject> o(new GroupSceneObject(scene));
            o->name = "b" + std::to_string(i);
            o->setPosition(vec4(0.0f, 1.0f, 0.5f, 1.0f));
            o->setEulerRotation(vec4(10.0f, 0.0f, 0.0f, 0.0f));
            parent->addChild(o.get(), false);
            branch.push_back(o);
            parent = o.get();
        }
    }

    std::vector<SceneObject*> all() const
    {
        // Lists the objects that are held, not those still under the root, so detached subtrees
        // are checked as well. A chain slot may be null once a case has destroyed its object.
        std::vector<SceneObject*> out{root.get()};
        for (const auto& o : chain)
            if (o)
                out.push_back(o.get());
        for (const auto& o : branch)
            out.push_back(o.get());
        return out;
    }

    static constexpr int kChain = 40;
    SmartReference<ExternalSceneObject> root;
    std::vector<SmartReference<TransformSceneObject>> chain;
    std::vector<SmartReference<TransformSceneObject>> branch;
};

// Asks every object for its world, from the root down or from the leaves up, and
// compares each with the computation from scratch.
void expectWorldsFromScratch(const std::vector<SceneObject*>& objects, bool leavesFirst)
{
    std::vector<SceneObject*> order = objects;
    if (leavesFirst)
        std::reverse(order.begin(), order.end());
    // The order decides what is already worked out at each question: from the root down, the
    // parent's world was asked for just before; from the leaves up, the first question has to
    // settle the whole line of ancestors.
    for (SceneObject* o : order) {
        const matrix got = o->getWorldTransform();
        const matrix want = worldFromScratch(o);
        float worst = 0.0f;
        // The error is relative for large elements and absolute near zero, and adding 1 avoids
        // dividing by zero. An error of 0.002 passes where 40 is wanted (0.002 / 41 is about
        // 0.00005) but fails where 0 is wanted.
        for (int k = 0; k < 16; ++k)
            worst = std::max(worst, std::fabs(got[k] - want[k]) / (1.0f + std::fabs(want[k])));
        EXPECT_LT(worst, 1e-4f) << o->name;
    }
}

TEST_F(ObjectTest, KeptWorldTransformsFollowEveryKindOfEdit)
{
    struct Case {
        const char* name;
        std::function<void(DeepTree&)> setup;  // before the worlds are first asked for
        std::function<void(DeepTree&)> edit;
    };
    auto none = [](DeepTree&) {};
    // The lambdas in the table capture this by reference, so it has to outlive them.
    matrix turned;
    turned.rotate(30.0f, 2);
    turned.translate(2.0f, 0.0f, 1.0f);
    const Case cases[] = {
        {"local transform at the top of the chain", none,
         [&](DeepTree& t) { t.chain[0]->setLocalTransform(turned); }},
        {"model root moved", none, [](DeepTree& t) { t.root->setPosition(vec4(0, 5, 0, 1)); }},
        {"position set halfway", none, [](DeepTree& t) { t.chain[20]->setPosition(vec4(3, 0, 0, 1)); }},
        {"component written, then notified", none,
         [](DeepTree& t) {
             // A direct write goes round the setters, so the objects below learn of it only
             // through the notification that follows. The next case can leave that call out,
             // because a leaf has nobody below it to tell.
             t.chain[5]->localTransform.components.rotation.y += 30.0f;
             t.chain[5]->notifyTransformHierarchy();
         }},
        {"a leaf's component written without notification", none,
         [](DeepTree& t) { t.branch[4]->localTransform.components.translation.x = 7.0f; }},
        {"subtree moved onto the branch", none, [](DeepTree& t) { t.branch[4]->addChild(t.chain[20].get(), false); }},
        {"subtree moved onto the branch keeping its world", none,
         [](DeepTree& t) { t.branch[4]->addChild(t.chain[20].get(), true); }},
        {"subtree moved up to an index keeping its world", none,
         [](DeepTree& t) { t.chain[2]->addChildAtIndex(t.chain[30].get(), 0, true); }},
        {"subtree removed and held", none, [](DeepTree& t) { t.chain[19]->removeChild(t.chain[20].get()); }},
        {"children cleared", none, [](DeepTree& t) { t.chain[9]->clearChildren(); }},
        {"parent destroyed under a held subtree",
         [](DeepTree& t) { t.chain[18]->removeChild(t.chain[19].get()); },
         [](DeepTree& t) { t.chain[19] = nullptr; }},
        {"pivot set at the top of the chain", none,
         [](DeepTree& t) { t.chain[0]->setLocalPivot(vec4(1, 2, 3, 1)); }},
        {"world pivot set halfway", none, [&](DeepTree& t) { t.chain[15]->setWorldTransformPivot(turned); }},
        {"pivot centred", none, [](DeepTree& t) {
             // Moves the pivot away first, so that centerPivot has something to change.
             t.chain[3]->localTransform.components.pivot = vec3(4, 0, 0);
             t.chain[3]->centerPivot();
         }},
        {"units scaled at the top", none, [](DeepTree& t) { t.chain[0]->scaleUnits(2.0f, false); }},
        {"animation linked halfway, and its child", none,
         [](DeepTree& t) {
             // With both linked, the child's imported matrix counts relative to its parent's, so
             // the second link depends on the first.
             EXPECT_TRUE(t.chain[10]->animator->linkToExternalAnimationData(10));
             EXPECT_TRUE(t.chain[11]->animator->linkToExternalAnimationData(11));
         }},
        {"animation link to a missing record", [](DeepTree& t) {
             // Linked beforehand, so the edit is a failed attempt to link again. worldFromScratch
             // reads the link state afresh, so the worlds must agree with whatever state the
             // refusal leaves.
             t.chain[10]->animator->linkToExternalAnimationData(10);
         },
         [](DeepTree& t) { EXPECT_FALSE(t.chain[10]->animator->linkToExternalAnimationData(999)); }},
        {"linked object moved away from its model (its linked child stays linked)", [](DeepTree& t) {
             t.chain[24]->animator->linkToExternalAnimationData(24);
             t.chain[25]->animator->linkToExternalAnimationData(25);
         },
         [](DeepTree& t) {
             // Cutting branch[1] off first puts it outside the model. chain[24] then loses its
             // link on joining it, while chain[25], which moves along as its child, keeps its own,
             // now under an unlinked parent.
             t.branch[0]->removeChild(t.branch[1].get());
             t.branch[1]->addChild(t.chain[24].get(), true);
             EXPECT_FALSE(t.chain[24]->animator->isLinked());
             EXPECT_TRUE(t.chain[25]->animator->isLinked());
         }},
        {"linked object's parent linked afterwards", [](DeepTree& t) {
             // While the parent is unlinked, the child's imported matrix applies whole. Linking
             // the parent later changes what it is relative to, so the child's world has to be
             // worked out again although nobody touched the child.
             t.chain[31]->animator->linkToExternalAnimationData(31);
         },
         [](DeepTree& t) { t.chain[30]->animator->linkToExternalAnimationData(30); }},
    };
    for (bool leavesFirst : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (leavesFirst ? ", leaves asked first" : ", root asked first"));
            // A fresh tree for each case and order, so one edit cannot affect the next.
            DeepTree tree(scene.get());
            c.setup(tree);
            const std::vector<SceneObject*> objects = tree.all();
            expectWorldsFromScratch(objects, leavesFirst);
            c.edit(tree);
            // The list is made again, because an edit may have destroyed an object and the earlier
            // list would still hold its pointer.
            expectWorldsFromScratch(tree.all(), leavesFirst);
        }
    }
}

TEST_F(ObjectTest, HiddenStatesOfADeepChainFollowOwnFlagsAfterEachStep)
{
    // Steps run in order on one chain of 30 (and a loose chain of 3); after each, an
    // object is hidden exactly when it or an ancestor is hidden by its own choice.
    std::vector<SmartReference<Probe>> chain, loose;
    for (int i = 0; i < 30; ++i) {
        chain.push_back(probe(("c" + std::to_string(i)).c_str()));
        if (i)
            chain[i - 1]->addChild(chain[i].get(), false);
    }
    for (int i = 0; i < 3; ++i) {
        loose.push_back(probe(("l" + std::to_string(i)).c_str()));
        if (i)
            loose[i - 1]->addChild(loose[i].get(), false);
    }
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps share one state, so their order matters. For example, chain[25] is hidden by its
    // own flag and later moves with chain[22] under the hidden loose[0]; once loose[0] is shown,
    // chain[22] to chain[24] appear, while chain[25] and everything below it stay hidden.
    const Step steps[] = {
        {"hide halfway", [&] { chain[15]->setHidden(true, true); }},
        {"show below the hidden one", [&] { chain[20]->setHidden(false, true); }},
        {"hide the top as well", [&] { chain[0]->setHidden(true, true); }},
        {"show halfway under the hidden top", [&] { chain[15]->setHidden(false, true); }},
        {"hide deep down", [&] { chain[25]->setHidden(true, true); }},
        {"show the top", [&] { chain[0]->setHidden(false, true); }},
        {"hide the loose chain's top", [&] { loose[0]->setHidden(true, true); }},
        {"move a hidden-from-above subtree into the chain", [&] { chain[5]->addChild(loose[1].get(), false); }},
        {"move the hidden subtree out", [&] { loose[0]->addChild(chain[22].get(), false); }},
        {"show the loose top", [&] { loose[0]->setHidden(false, true); }},
        {"detach a subtree", [&] { chain[21]->removeChild(chain[22].get()); }},
        {"re-apply inherited state deep down", [&] { chain[28]->setHidden(false, false); }},
    };
    std::vector<Probe*> all;
    for (auto* list : {&chain, &loose})
        for (auto& o : *list)
            all.push_back(o.get());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        // All 33 objects are compared after each step, so a step that wrongly changes something
        // outside its own subtree is caught as well.
        for (Probe* o : all) {
            bool expected = false;
            for (const SceneObject* p = o; p; p = p->parent)
                expected = expected || (p->flags & SceneObject::FlagHidden);
            EXPECT_EQ(o->hidden, expected) << o->name;
        }
    }
}

TEST_F(ObjectTest, ALongChainIsBuiltMovedHiddenAndDroppedOnASmallStack)
{
    // 50000 levels on a 512 KiB stack: any walk that takes a stack frame per level
    // (notifications, hiding, picking, bounds, destruction) runs out of it.
    constexpr int kDepth = 50000;
    // Carries the scene to the thread and the results back; the expectations run on the test's own
    // thread after the join.
    struct Run {
        Scene* scene;
        float leafX = 0, leafYAfterMove = 0;
        bool hiddenUnderTop = false, hiddenAfterOwnShow = true, shownAgain = false;
        // The expected answer is null, so it starts as a non-null marker, which is compared but
        // never dereferenced.
        SceneObject* picked = reinterpret_cast<SceneObject*>(1);
        float boundsMaxX = 0;
    } run{scene.get()};
    // Captures nothing, so it converts to the plain function pointer pthread_create takes; all it
    // needs comes through arg.
    auto body = [](void* arg) -> void* {
        Run& r = *static_cast<Run*>(arg);
        SmartReference<SceneObject> top(new GroupSceneObject(r.scene));
        // A plain pointer is enough: each new object is kept alive by its parent's child list, and
        // the first one by top.
        SceneObject* leaf = top.get();
        for (int i = 0; i < kDepth; ++i) {
            SmartReference<SceneObject> o(new GroupSceneObject(r.scene));
            leaf->addChild(o.get(), false);
            // Each level adds 0.5 in x, so the leaf ends at 0.5 * 50000 = 25000. Multiples of 0.5
            // of this size are exact in a float, so the long sum does not drift.
            o->setLocalTransform(matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1));
            leaf = o.get();
        }
        r.leafX = leaf->getWorldTransform()[12];
        // Moved after the leaf's world was asked for, so y = 3 shows up there only if the change
        // gets through all the levels.
        top->setLocalTransform(matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1));
        r.leafYAfterMove = leaf->getWorldTransform()[13];
        top->setHidden(true, true);
        r.hiddenUnderTop = leaf->hidden;
        leaf->setHidden(false, true);  // the top still hides it
        r.hiddenAfterOwnShow = leaf->hidden;
        top->setHidden(false, true);
        r.shownAgain = !leaf->hidden;
        float distance = 1e30f;
        r.picked = top->select(vec4(0, 0, 0, 1), vec4(1, 0, 0, 0), distance, false, 0.0f, false).get();
        AxisBounds box;
        top->getBoundsDeep(box, true, false);
        // The far end in x is the deepest object's position, so 25000 shows that the walk reached
        // the bottom.
        r.boundsMaxX = box.max.x;
        // Released here, on the small stack, because destroying the whole chain is one of the
        // walks that must fit in it.
        top = nullptr;
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Checked, because with the size refused the thread would run on a default stack and the test
    // would show nothing.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &run), 0);
    // The thread writes into run, a local of this function, so it has to finish before run is read
    // or goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_FLOAT_EQ(run.leafX, 0.5f * kDepth);
    EXPECT_FLOAT_EQ(run.leafYAfterMove, 3.0f);
    EXPECT_TRUE(run.hiddenUnderTop);
    EXPECT_TRUE(run.hiddenAfterOwnShow);
    EXPECT_TRUE(run.shownAgain);
    EXPECT_EQ(run.picked, nullptr);  // groups are not hit by rays
    EXPECT_FLOAT_EQ(run.boundsMaxX, 0.5f * kDepth);
}

}  // namespace
