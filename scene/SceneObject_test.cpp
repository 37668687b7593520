#include "scene/SceneObject.h"

#include "scene/CameraSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>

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
        const float b = o.x * d.x + o.y * d.y + o.z * d.z;
        const float c = o.x * o.x + o.y * o.y + o.z * o.z - 1.0f;
        const float disc = b * b - c;
        if (disc < 0)
            return false;
        const float t = -b - std::sqrt(disc);
        if (t < 0 || t >= distance)
            return false;
        distance = t;
        return true;
    }
    int transformChanges = 0;
    int hideChanges = 0;
    int parentChanges = 0;
};

struct ObjectTest : ::testing::Test {
    void SetUp() override { scene = new Scene(); }
    void TearDown() override
    {
        scene = nullptr;
        EventQueue::clearEvents();
    }
    SmartReference<Probe> probe(const char* name) { return SmartReference<Probe>(new Probe(scene.get(), name)); }
    SmartReference<Scene> scene;
};

std::string childNames(const SceneObject* o)
{
    std::string text;
    for (const auto& c : o->children)
        text += c->name;
    return text;
}

}  // namespace

TEST_F(ObjectTest, ChildListsAddMoveAndRefuseCycles)
{
    auto p = probe("P"), a = probe("A"), b = probe("B"), c = probe("C");
    p->addChild(a.get(), false);
    p->addChild(b.get(), false);
    p->addChild(a.get(), false);  // already a child: unchanged
    EXPECT_EQ(childNames(p.get()), "AB");
    p->addChildAtIndex(a.get(), 1, false);
    EXPECT_EQ(childNames(p.get()), "BA");
    p->addChildAtIndex(c.get(), 99, false);
    EXPECT_EQ(childNames(p.get()), "BAC");
    EXPECT_EQ(p->findChild("C"), c.get());
    EXPECT_EQ(p->findChild("X"), nullptr);

    // An ancestor never becomes a child: the tree stays acyclic.
    a->addChild(p.get(), false);
    a->addChildAtIndex(p.get(), 0, false);
    p->addChild(p.get(), false);
    EXPECT_TRUE(a->children.empty());
    EXPECT_EQ(p->parent, nullptr);

    EXPECT_FALSE(a->removeChild(b.get()));
    EXPECT_TRUE(p->removeChild(b.get()));
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(childNames(p.get()), "AC");
}

TEST_F(ObjectTest, ADestroyedParentLeavesNoLinkInItsChildren)
{
    auto child = probe("child");
    {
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
    const int before = c->transformChanges;
    matrix almost;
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
    parent->addChild(loose.get(), true);
    EXPECT_NEAR(loose->getWorldTransform()[12], 0.0f, 1e-6f);
    EXPECT_NEAR(loose->getLocalTransform()[12], -5.0f, 1e-6f);

    auto other = probe("O");
    other->addChild(loose.get(), false);  // without keepWorld the local transform stays
    EXPECT_NEAR(loose->getLocalTransform()[12], -5.0f, 1e-6f);
    EXPECT_TRUE(parent->children.empty());
}

TEST_F(ObjectTest, HidingFollowsOwnFlagsAndAncestors)
{
    auto grand = probe("G"), mid = probe("M"), leaf = probe("L");
    grand->addChild(mid.get(), false);
    mid->addChild(leaf.get(), false);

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
    second->setHidden(true, true);
    scene->addObject(second);
    EXPECT_FALSE(scene->sky->hidden);
    SkyBoxSceneObject* first = scene->sky;
    second->setHidden(false, true);
    EXPECT_FALSE(second->hidden);
    EXPECT_TRUE(first->hidden);
    EXPECT_TRUE(first->flags & SceneObject::FlagHidden);
    EXPECT_EQ(scene->sky, second.get());
}

TEST_F(ObjectTest, PickingSkipsHiddenObjectsAndPrefersChildrenOnTies)
{
    auto parent = probe("parent"), child = probe("child");
    scene->addObject(parent);
    parent->addChild(child.get(), false);
    const vec4 origin(0, 0, 10, 1), down(0, 0, -1, 0);

    float distance = 1e30f;
    SmartReference<SceneObject> hit = parent->select(origin, down, distance, false, 0, false);
    EXPECT_EQ(hit.get(), child.get());  // same sphere, same distance: the child wins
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
        EXPECT_EQ(list[0].has("xformT"), hint == Serializer::HintSceneFile);
    }
}

TEST_F(ObjectTest, ScaleUnitsScalesTranslationAndPivot)
{
    auto p = probe("P");
    p->setPosition(vec4(100, 200, 300, 1));
    p->setLocalPivot(vec4(10, 0, 0, 0));
    p->scaleUnits(0.01f, false);
    EXPECT_NEAR(p->getPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(p->getLocalPivot().x, 0.1f, 1e-6f);
}

TEST_F(ObjectTest, EditingThePivotKeepsTheObjectInPlace)
{
    auto p = probe("P");
    p->setPosition(vec4(1, 2, 3, 1));
    p->setEulerRotation(vec4(0, 45, 0, 0));
    const matrix before = p->getLocalTransform();
    p->localTransform.components.pivot = vec3(1, 0, 0);
    p->onEditPivot();
    const matrix& after = p->getLocalTransform();
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-5f) << k;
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
    a->setCameraTarget = true;
    a->onToggleSetCameraTarget();
    EXPECT_EQ(scene->camera->getLookAtTargetObject().get(), a.get());
    EXPECT_EQ(second->getLookAtTargetObject().get(), a.get());
    second->setLookAtTarget(b.get(), true);
    a->setCameraTarget = false;
    a->onToggleSetCameraTarget();
    EXPECT_EQ(scene->camera->getLookAtTargetObject().get(), nullptr);
    EXPECT_EQ(second->getLookAtTargetObject().get(), b.get());
}
