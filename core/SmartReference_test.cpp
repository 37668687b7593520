/*
 * Tests the reference counting through two observations: the count stored in the object, and the
 * names that dying Tracked objects append to a Graveyard. Each test declares its Graveyard before
 * the handles, because the objects keep a reference to it and must die first. The child handle
 * lets one object own another, which is needed for the cases where releasing an old object could
 * also destroy its replacement.
 */
#include "core/SmartReference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Records the names of destroyed objects in the order they die.
struct Graveyard {
    std::vector<std::string> names;
};

class Tracked : public SmartReferenceObject {
public:
    Tracked(Graveyard& graveyard, std::string name) : mGraveyard(graveyard), mName(std::move(name)) {}
    // This body runs before the child member is destroyed, so a parent is recorded ahead of a
    // child that dies with it.
    ~Tracked() override { mGraveyard.names.push_back(mName); }

    SmartReference<Tracked> child;

private:
    Graveyard& mGraveyard;
    std::string mName;
};

// Adds nothing; it gives the converting constructors a second type to convert from.
class Derived : public Tracked {
public:
    using Tracked::Tracked;
};

TEST(SmartReference, HandlesCountTheirHoldersAndTheLastOneDeletes)
{
    Graveyard graveyard;
    Tracked* object = new Tracked(graveyard, "a");
    EXPECT_EQ(object->refCount, 0);
    {
        SmartReference<Tracked> first(object);
        EXPECT_EQ(object->refCount, 1);
        {
            SmartReference<Tracked> copy(first);
            EXPECT_EQ(object->refCount, 2);
            // The count moves along with the pointer and stays at 2. The emptied source releases
            // nothing when it is destroyed.
            SmartReference<Tracked> moved(std::move(copy));
            EXPECT_EQ(copy.get(), nullptr);
            EXPECT_EQ(object->refCount, 2);
        }
        EXPECT_EQ(object->refCount, 1);
        EXPECT_TRUE(graveyard.names.empty());
    }
    EXPECT_EQ(graveyard.names, std::vector<std::string>{"a"});
}

TEST(SmartReference, ReleasingACountNeverTakenDeletes)
{
    Graveyard graveyard;
    Tracked* object = new Tracked(graveyard, "never held");
    object->releaseRef();
    EXPECT_EQ(graveyard.names, std::vector<std::string>{"never held"});
}

TEST(SmartReference, AssignHandlesSamePointerNullAndReplacement)
{
    Graveyard graveyard;
    SmartReference<Tracked> ref(new Tracked(graveyard, "first"));
    Tracked* first = ref.get();

    // Assigning the held pointer returns early, so the count stays 1.
    ref.assign(first);
    EXPECT_EQ(first->refCount, 1);

    SmartReference<Tracked> other(new Tracked(graveyard, "second"));
    ref.assign(other.get());
    EXPECT_EQ(graveyard.names, std::vector<std::string>{"first"});
    EXPECT_EQ(other->refCount, 2);

    ref.assign(nullptr);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(other->refCount, 1);
}

// The new object may be kept alive only by the one being replaced: a parent
// handle stepping down to its child, or a handle taking the child over.
TEST(SmartReference, ReplacingWithAnObjectOwnedByTheOldOneKeepsItAlive)
{
    Graveyard graveyard;
    SmartReference<Tracked> ref(new Tracked(graveyard, "parent"));
    ref->child = new Tracked(graveyard, "child");
    ref->child->child = new Tracked(graveyard, "grandchild");

    // The child goes from 1 to 2 holders, then the dying parent drops its own handle and leaves 1.
    // Releasing the parent first would have destroyed the child too.
    ref.assign(ref->child.get());
    EXPECT_EQ(graveyard.names, std::vector<std::string>{"parent"});
    ASSERT_NE(ref.get(), nullptr);
    EXPECT_EQ(ref->refCount, 1);

    // The source handle lives inside the object about to be deleted. It is emptied first, so the
    // grandchild keeps its single count.
    ref = std::move(ref->child);
    EXPECT_EQ(graveyard.names, (std::vector<std::string>{"parent", "child"}));
    ASSERT_NE(ref.get(), nullptr);
    EXPECT_EQ(ref->refCount, 1);

    // Copying the old object's own (empty) child handle releases the old object.
    ref = ref->child;
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(graveyard.names, (std::vector<std::string>{"parent", "child", "grandchild"}));
}

TEST(SmartReference, MoveAssignmentTakesOverAndSelfMoveKeepsTheObject)
{
    Graveyard graveyard;
    SmartReference<Tracked> a(new Tracked(graveyard, "a"));
    SmartReference<Tracked> b(new Tracked(graveyard, "b"));

    // Both names refer to one handle, which makes the next line a self-move.
    SmartReference<Tracked>& alias = a;
    a = std::move(alias);
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(a->refCount, 1);

    Tracked* bObject = b.get();
    a = std::move(b);
    EXPECT_EQ(graveyard.names, std::vector<std::string>{"a"});
    EXPECT_EQ(a.get(), bObject);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(bObject->refCount, 1);
}

TEST(SmartReference, DerivedAndConstHandlesShareOneCount)
{
    Graveyard graveyard;
    SmartReference<Derived> derived(new Derived(graveyard, "d"));
    SmartReference<Tracked> base = derived;
    SmartReference<const Tracked> constant = derived;
    // Three handles of different types share the one count, because it is stored in the object.
    EXPECT_EQ(derived->refCount, 3);
    EXPECT_TRUE(base == derived.get());

    SmartReference<Tracked> takenOver(std::move(derived));
    EXPECT_EQ(derived.get(), nullptr);
    EXPECT_EQ(takenOver->refCount, 3);

    base = nullptr;
    takenOver = nullptr;
    EXPECT_TRUE(graveyard.names.empty());
    // The last holder is a handle to const, and it still deletes the object.
    constant = nullptr;
    EXPECT_EQ(graveyard.names, std::vector<std::string>{"d"});
}

TEST(SmartReference, CopyOfAnObjectStartsUnheld)
{
    Graveyard graveyard;
    SmartReference<Tracked> original(new Tracked(graveyard, "original"));
    // The copy starts at count 0 and its handle makes that 1. Had the original's count been
    // copied, it would be 2 and the object would never be deleted.
    SmartReference<Tracked> copy(new Tracked(*original));
    EXPECT_EQ(original->refCount, 1);
    EXPECT_EQ(copy->refCount, 1);
}

} // namespace
} // namespace qorv
