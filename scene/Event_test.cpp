/*
 * Tests the event queue's order, its delivery of events posted midway and its release of
 * references, then the sub-mesh lookup and the events that scene objects post. The queue is shared
 * by the whole process, so the fixture empties it before and after each test.
 */
#include "scene/Event.h"

#include "scene/camera/CameraSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <gtest/gtest.h>

using namespace qorv;

namespace {

// Carries a tag to check order and, if given a counter, raises it on destruction, which shows when
// the last reference has gone.
class CountedEvent : public Event {
public:
    explicit CountedEvent(int tag, int* destroyed = nullptr) : tag(tag), destroyed(destroyed) {}
    ~CountedEvent() override
    {
        if (destroyed)
            ++*destroyed;
    }
    int tag;
    int* destroyed;
};

struct QueueTest : ::testing::Test {
    void SetUp() override { EventQueue::clearEvents(); }
    void TearDown() override { EventQueue::clearEvents(); }
};

TEST_F(QueueTest, EventsComeOutInOrderAndAnEmptyQueueGivesNull)
{
    EXPECT_EQ(EventQueue::nextEvent(), nullptr);
    EXPECT_EQ(EventQueue::size(), 0u);
    for (int tag = 1; tag <= 3; ++tag)
        EventQueue::pushEvent(SmartReference<Event>(new CountedEvent(tag)), "test", __FILE__, __func__, __LINE__);
    for (int tag = 1; tag <= 3; ++tag) {
        SmartReference<Event> e = EventQueue::nextEvent();
        // ASSERT stops the test here on a null or foreign event, so the static_cast below never
        // works on one.
        ASSERT_NE(dynamic_cast<CountedEvent*>(e.get()), nullptr);
        EXPECT_EQ(static_cast<CountedEvent*>(e.get())->tag, tag);
    }
    EXPECT_EQ(EventQueue::nextEvent(), nullptr);
}

TEST_F(QueueTest, EventsPostedDuringDeliveryComeInTheSamePass)
{
    EventQueue::pushEvent(SmartReference<Event>(new CountedEvent(1)));
    std::vector<int> seen;
    // Event 1 posts event 2 from inside its own delivery. The loop in deliverAll() finds it on the
    // next turn, hence a count of 2 from a single call.
    const uint64_t delivered = EventQueue::deliverAll([&](Event* e) {
        const int tag = static_cast<CountedEvent*>(e)->tag;
        seen.push_back(tag);
        if (tag == 1)
            EventQueue::pushEvent(SmartReference<Event>(new CountedEvent(2)));
    });
    EXPECT_EQ(delivered, 2u);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(QueueTest, ClearReleasesTheQueuesReferences)
{
    int destroyed = 0;
    EventQueue::pushEvent(SmartReference<Event>(new CountedEvent(1, &destroyed)));
    // This event has two references, one here and one in the queue. Clearing drops only the
    // queue's, so the counter reaches 1 from the first event alone.
    SmartReference<Event> held(new CountedEvent(2, &destroyed));
    EventQueue::pushEvent(held);
    EventQueue::clearEvents();
    EXPECT_EQ(destroyed, 1);  // the one held here lives on
    EXPECT_EQ(EventQueue::size(), 0u);
}

TEST_F(QueueTest, MeshChangeFindsOnlySubMeshes)
{
    SmartReference<Scene> scene(new Scene());
    // The camera's id belongs to a real object of another type, so this covers the type check; the
    // next event covers an id that finds nothing.
    EventMeshChange byCamera(scene->camera->id, true);
    EXPECT_EQ(byCamera.getSubMesh(scene.get()), nullptr);
    EventMeshChange byNothing(999999, false);
    EXPECT_EQ(byNothing.getSubMesh(scene.get()), nullptr);
    EXPECT_EQ(byNothing.getSubMesh(nullptr), nullptr);
}

TEST_F(QueueTest, ObjectsAnnounceConstructionAndDestruction)
{
    SmartReference<Scene> scene(new Scene());
    // Drops whatever building the scene posted, so that only the group's events are counted.
    EventQueue::clearEvents();
    {
        // The only reference ends with this block, so the group is created and destroyed before
        // delivery starts. Its events must therefore be readable without the object.
        SmartReference<SceneObject> group = scene->allocateObjectByType(fourCC("GRPO"));
    }
    std::vector<bool> created;
    EventQueue::deliverAll([&](Event* e) {
        if (auto* o = dynamic_cast<SceneObjectEvent*>(e))
            created.push_back(o->created);
    });
    EXPECT_EQ(created, (std::vector<bool>{true, false}));
}

}  // namespace
