/*
 * Exercises Array's growth, relocation, insertion, erasure and allocation failure, checking
 * contents along with capacities, storage pointers and element lifetimes. Most tests share a
 * fixture that points Item at that fixture's Census; each Item reports its constructions and
 * destruction there, and a test compares the tallies with what the operation should have done.
 * Teardown then demands that no Item is left alive, so arrays of Items must be locals that end
 * with the test body. The parameterised suites run one body over tables of positions and ranges,
 * picked to reach both the growing and the in-place paths.
 */
#include "core/Array.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/SmartReference.h"

namespace qorv {
namespace {

// Counts what happens to Items: how many live, how they were made, and the
// values (and the owning array's count) at each destruction of a live value.
struct Census {
    // Moved-from Items count as live until their destructor runs, so relocating an element leaves
    // this unchanged.
    int live = 0;
    // Raised by the copy constructor alone; copy assignment does not touch it.
    int copies = 0;
    // Null turns the count recording off. While set, destructors read through it, so it must not
    // outlive the array it points into.
    const uint64_t* watchedCount = nullptr;
    std::vector<int> destroyed;
    std::vector<uint64_t> countAtDestruction;
};

// An Item built with this value would pass for a moved-from one and its destruction would go
// unlogged, so test values start at 0.
constexpr int kMovedFrom = -1;

class Item {
public:
    // Must be set before an Item is built from a value: that constructor increments through it
    // unchecked.
    static inline Census* sCensus = nullptr;

    // Array::resize builds its new elements through this one.
    Item() : Item(0) {}
    Item(int value) : mCensus(sCensus), value(value) { ++mCensus->live; }
    Item(const Item& other) : mCensus(other.mCensus), value(other.value)
    {
        ++mCensus->live;
        ++mCensus->copies;
    }
    // Marks the source, so that destroying the emptied slot during a relocation is not logged as
    // the loss of a value.
    Item(Item&& other) noexcept : mCensus(other.mCensus), value(other.value)
    {
        ++mCensus->live;
        other.value = kMovedFrom;
    }
    Item& operator=(const Item&) = default;
    ~Item()
    {
        // Comes before the early return because a moved-from Item is still an object that has to
        // be destroyed exactly once.
        --mCensus->live;
        if (value == kMovedFrom)
            return;
        mCensus->destroyed.push_back(value);
        // Reads the count as it stands while the destructor runs, which shows whether the array
        // lowered it beforehand.
        if (mCensus->watchedCount)
            mCensus->countAtDestruction.push_back(*mCensus->watchedCount);
    }

private:
    Census* mCensus;

public:
    int value;
};

class ArrayTest : public testing::Test {
protected:
    void SetUp() override { Item::sCensus = &census; }
    // Runs after the body's locals are gone. A leaked Item leaves the tally above zero, a second
    // destruction takes it below.
    void TearDown() override { EXPECT_EQ(census.live, 0) << "Items leaked or destroyed twice"; }

    // Builds each Item in place, so copies stays 0 and destroyed stays empty when the test begins.
    // Five values end with capacity 6, by way of 1, 2, 3 and 4.
    static Array<Item> items(std::initializer_list<int> values)
    {
        Array<Item> result;
        for (int v : values)
            result.emplace_back(v);
        return result;
    }

    Census census;
};

template <class T>
std::vector<int> valuesOf(const Array<T>& array)
{
    std::vector<int> result;
    for (const T& element : array) {
        // Must be a compile-time choice: an int has no member to read, so the first branch would
        // not compile for it.
        if constexpr (std::is_same_v<T, Item>)
            result.push_back(element.value);
        else
            result.push_back(element);
    }
    return result;
}

// Entry i is the capacity once i + 1 elements are held. The two ways of appending alternate, so
// both must follow the same growth.
template <class T>
std::vector<uint64_t> capacitiesWhileAppending(int appends)
{
    Array<T> array;
    std::vector<uint64_t> capacities;
    for (int i = 0; i < appends; ++i) {
        if (i % 2 == 0)
            array.push_back(T(i));
        else
            array.emplace_back(i);
        capacities.push_back(array.capacity);
    }
    EXPECT_EQ(valuesOf(array).size(), static_cast<size_t>(appends));
    return capacities;
}

TEST_F(ArrayTest, GrowsByHalfItsCapacityWithNoMinimum)
{
    // The fifth append needs 5 and gets 4 + 2 = 6, the seventh gets 6 + 3 = 9, the tenth 9 + 4 =
    // 13, the fourteenth 13 + 6 = 19 and the twentieth 19 + 9 = 28.
    const std::vector<uint64_t> expected = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13, 13, 13, 13, 19, 19, 19, 19, 19, 19, 28};
    EXPECT_EQ(capacitiesWhileAppending<int>(20), expected);  // realloc growth
    EXPECT_EQ(capacitiesWhileAppending<Item>(20), expected); // relocating growth
}

TEST_F(ArrayTest, EmbiggenHandsBackTheOldStorageOnlyWhenItGrows)
{
    Array<std::string> array = Array<std::string>::withCapacity(2);
    // The count is 0, so two more elements fit the two slots exactly and nothing is allocated.
    EXPECT_EQ(array.embiggen(2), nullptr);
    EXPECT_EQ(array.capacity, 2u);

    // The slots are raw memory, so the strings are constructed in place and the count is set by
    // hand.
    new (array.data) std::string("first, long enough to live on the heap");
    new (array.data + 1) std::string("second");
    array.count = 2;
    std::string* before = array.data;

    std::string* old = array.embiggen(2);
    EXPECT_EQ(old, before);
    EXPECT_NE(array.data, before);
    EXPECT_EQ(array.capacity, 4u); // needed 4 beats 2 + 2 / 2
    // The new block is still raw here. The move constructs the strings in it and destroys the old
    // ones, after which the old block may be freed as plain memory.
    Array<std::string>::move(array.data, old, array.count);
    Array<std::string>::dealloc(old);
    EXPECT_EQ(array[0], "first, long enough to live on the heap");
    EXPECT_EQ(array[1], "second");
}

TEST_F(ArrayTest, GrowingRelocatesElementsWithoutCopying)
{
    Array<Item> array;
    for (int i = 0; i < 50; ++i)
        array.push_back(Item(i));
    array.resize(120);
    // The resize left the storage exactly full at 120, so this takes the growing path. The element
    // at index 49 moves to 50, and the temporary built by emplace is gone again by the time live
    // is read.
    array.emplace(array.begin() + 3, 7);
    EXPECT_EQ(census.copies, 0);
    EXPECT_EQ(census.live, 121);
    EXPECT_EQ(array[2].value, 2);
    EXPECT_EQ(array[3].value, 7);
    EXPECT_EQ(array[50].value, 49);
}

TEST_F(ArrayTest, ResizeGivesExactCapacityAndZeroedNewElements)
{
    Array<int> numbers;
    numbers.resize(10);
    EXPECT_EQ(numbers.capacity, 10u);
    EXPECT_EQ(valuesOf(numbers), std::vector<int>(10, 0));

    for (int& n : numbers)
        n = 7;
    numbers.resize(3);
    EXPECT_EQ(numbers.capacity, 10u);
    numbers.resize(3);
    EXPECT_EQ(numbers.count, 3u);
    // Slots 3 to 5 still hold the old 7s in memory; the zeros prove that growing within the
    // capacity initialises them again.
    numbers.resize(6);
    EXPECT_EQ(valuesOf(numbers), (std::vector<int>{7, 7, 7, 0, 0, 0}));
    EXPECT_EQ(numbers.capacity, 10u);

    // An append at this point would have gone to 10 + 5 = 15 slots.
    numbers.resize(11);
    EXPECT_EQ(numbers.capacity, 11u) << "resize grows to exactly the size asked";
    EXPECT_EQ(numbers[10], 0);
}

TEST_F(ArrayTest, ShrinkingDestroysFromTheBackWithTheCountAlreadyLowered)
{
    Array<Item> array = items({0, 1, 2, 3, 4});
    const uint64_t capacity = array.capacity;
    census.watchedCount = &array.count;

    array.resize(2);
    EXPECT_EQ(census.destroyed, (std::vector<int>{4, 3, 2}));
    // Destroying the value 4 sees a count of 4, not 5: the element has already left the array when
    // its destructor runs.
    EXPECT_EQ(census.countAtDestruction, (std::vector<uint64_t>{4, 3, 2}));
    EXPECT_EQ(array.capacity, capacity);

    array.pop_back();
    EXPECT_EQ(census.destroyed.back(), 1);
    EXPECT_EQ(census.countAtDestruction.back(), 1u);

    array.pop_back();
    array.pop_back(); // empty: nothing happens
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(census.destroyed, (std::vector<int>{4, 3, 2, 1, 0}));
    // The census outlives the local array, so the pointer into that array is dropped.
    census.watchedCount = nullptr;
}

TEST_F(ArrayTest, ClearFreesTheStorageAndClearSoftKeepsIt)
{
    Array<Item> array = items({0, 1, 2, 3});
    Item* storage = array.data;
    const uint64_t capacity = array.capacity;

    array.clear_soft();
    EXPECT_EQ(census.destroyed, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.capacity, capacity);
    EXPECT_EQ(array.data, storage);

    // The count restarts at 0 with four slots kept, so these two appends need no allocation.
    array.emplace_back(5);
    array.emplace_back(6);
    EXPECT_EQ(array.data, storage) << "the kept storage is reused";
    array.clear();
    EXPECT_EQ(census.destroyed, (std::vector<int>{0, 1, 2, 3, 5, 6}));
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.capacity, 0u);
}

TEST_F(ArrayTest, CopyAssignmentLeavesCapacityEqualToTheSourceCount)
{
    Array<Item> source = items({1, 2, 3, 4, 5});
    Array<Item> destination = Array<Item>::withCapacity(100);
    destination.emplace_back(9);

    // The source holds 5 elements in 6 slots and the destination has 100, yet the result has 5:
    // neither capacity carries over.
    destination = source;
    EXPECT_EQ(destination.capacity, 5u);
    EXPECT_EQ(valuesOf(destination), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(census.destroyed, std::vector<int>{9});

    Item* storage = destination.data;
    // Assigning through the alias has to hit the self check. Without it assign would build a
    // second block and the data pointer would change.
    const Array<Item>& self = destination;
    destination = self;
    EXPECT_EQ(destination.data, storage);
    EXPECT_EQ(valuesOf(destination), (std::vector<int>{1, 2, 3, 4, 5}));

    Array<Item> copy(source);
    EXPECT_EQ(copy.capacity, 5u);
    EXPECT_EQ(valuesOf(copy), valuesOf(source));

    // Assigning from a temporary picks the move overload, which takes over its null storage and
    // frees the old block.
    destination = Array<Item>();
    EXPECT_EQ(destination.data, nullptr);
    EXPECT_EQ(destination.capacity, 0u);
}

TEST_F(ArrayTest, MoveAssignmentTakesTheStorageAndEmptiesTheSource)
{
    Array<Item> source = items({1, 2});
    Array<Item> destination = items({7});
    Item* storage = source.data;

    destination = std::move(source);
    EXPECT_EQ(destination.data, storage);
    EXPECT_EQ(valuesOf(destination), (std::vector<int>{1, 2}));
    EXPECT_EQ(source.data, nullptr);
    EXPECT_EQ(source.count, 0u);
    EXPECT_EQ(source.capacity, 0u);
    // Only the destination's former element is destroyed; 1 and 2 stay where they are because the
    // block itself changes owner.
    EXPECT_EQ(census.destroyed, std::vector<int>{7});

    Array<Item>& alias = destination;
    destination = std::move(alias);
    EXPECT_EQ(valuesOf(destination), (std::vector<int>{1, 2}));
}

// A tree node: its children may be replaced by a grandchild's list, which
// lives inside the storage being replaced.
struct Node {
    int value = 0;
    Array<Node> children;
};

TEST_F(ArrayTest, AssigningFromInsideAnOwnElementIsSafe)
{
    Node root;
    root.children.push_back(Node{1, {}});
    root.children[0].children.push_back(Node{2, {}});
    root.children[0].children.push_back(Node{3, {}});

    // The source list belongs to node 1, which this assignment destroys. It works because nodes 2
    // and 3 are copied into a fresh block first.
    root.children = root.children[0].children;
    ASSERT_EQ(root.children.count, 2u);
    EXPECT_EQ(root.children[0].value, 2);
    EXPECT_EQ(root.children[1].value, 3);

    root.children[1].children.push_back(Node{4, {}});
    // Here the source list is owned by node 3. Its storage is taken and its fields are nulled
    // before the old nodes are destroyed, so node 3's destructor finds an empty list.
    root.children = std::move(root.children[1].children);
    ASSERT_EQ(root.children.count, 1u);
    EXPECT_EQ(root.children[0].value, 4);
}

// Needs at least two values. With three, both appends grow the storage, from 3 to 4 and from 4 to
// 6, while their argument refers to an element in the block being replaced.
template <class T>
void appendOwnFirstElementWhenFull(std::vector<T> values)
{
    Array<T> array;
    for (const T& v : values)
        array.push_back(v);
    array.reserve_unchecked(array.count); // full: the append must grow
    array.push_back(array[0]);
    array.emplace_back(array[1]);
    ASSERT_EQ(array.count, values.size() + 2);
    EXPECT_EQ(array[array.count - 2], values[0]);
    EXPECT_EQ(array[array.count - 1], values[1]);
}

TEST_F(ArrayTest, AppendingAnElementOfTheSameFullArrayCopiesTheRightValue)
{
    // The int run covers realloc growth, where the value is staged first; the string run covers
    // relocation, where it is built while the old block still exists.
    appendOwnFirstElementWhenFull<int>({11, 22, 33});
    appendOwnFirstElementWhenFull<std::string>(
        {"a string long enough to own heap memory", "another string that owns heap memory", "c"});
}

struct PlacementCase {
    std::vector<int> initial;
    // With 0 the three-element cases are exactly full and must grow. Five elements would not be,
    // as appending them leaves capacity 6.
    uint64_t spareCapacity;
    // An index from 0 up to and including the initial size, which means the end.
    uint64_t position;
};

class ArrayEmplaceTest : public ArrayTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(ArrayEmplaceTest, InsertsAtThePositionKeepingTheOrder)
{
    const PlacementCase& c = GetParam();
    Array<Item> array;
    for (int v : c.initial)
        array.emplace_back(v);
    array.reserve(c.initial.size() + c.spareCapacity);
    const Item* storage = array.data;
    const int copiesBefore = census.copies;

    Item* inserted = array.emplace(array.begin() + c.position, 100);

    std::vector<int> expected = c.initial;
    expected.insert(expected.begin() + static_cast<long>(c.position), 100);
    EXPECT_EQ(valuesOf(array), expected);
    EXPECT_EQ(inserted, array.data + c.position);
    EXPECT_EQ(census.copies, copiesBefore);
    // Also shows that the temporary inside emplace and the vacated slots were all destroyed.
    EXPECT_EQ(census.live, static_cast<int>(expected.size()));
    if (c.spareCapacity > 0) {
        EXPECT_EQ(array.data, storage);
    }
}

// Covers an array without storage, then front, middle and end, first growing and then in place.
INSTANTIATE_TEST_SUITE_P(Positions, ArrayEmplaceTest,
                         testing::Values(PlacementCase{{}, 0, 0}, PlacementCase{{1, 2, 3}, 0, 0},
                                         PlacementCase{{1, 2, 3}, 0, 1}, PlacementCase{{1, 2, 3}, 0, 3},
                                         PlacementCase{{1, 2, 3}, 2, 0}, PlacementCase{{1, 2, 3}, 2, 2},
                                         PlacementCase{{1, 2, 3}, 2, 3}));

TEST_F(ArrayTest, EmplacingAnElementOfTheSameArrayUsesItsValueBeforeTheMove)
{
    // No spare room takes the growing path, three slots the in-place one. In place, the shift puts
    // the "zero" string into slot 1, so reading the argument after it would insert the wrong text.
    for (uint64_t spare : {0u, 3u}) {
        Array<std::string> array;
        array.push_back("zero, long enough to live on the heap");
        array.push_back("one, long enough to live on the heap too");
        array.reserve_unchecked(array.count + spare);
        std::string* inserted = array.emplace(array.begin(), array[1]);
        EXPECT_EQ(*inserted, "one, long enough to live on the heap too");
        EXPECT_EQ(array[1], "zero, long enough to live on the heap");
        EXPECT_EQ(array[2], "one, long enough to live on the heap too");
    }
}

struct RangeInsertCase {
    const char* name;
    uint64_t spareCapacity;
    uint64_t position;
    int rangeFirst; // index into the array, or -1 for a range from elsewhere
    int rangeLength;
};

class ArrayInsertTest : public testing::TestWithParam<RangeInsertCase> {};

TEST_P(ArrayInsertTest, MatchesInsertingACopyOfTheRange)
{
    const RangeInsertCase& c = GetParam();
    const std::vector<int> initial = {10, 11, 12, 13, 14, 15};
    const std::vector<int> outside = {90, 91, 92};

    Array<int> array;
    for (int v : initial)
        array.push_back(v);
    array.reserve_unchecked(array.count + c.spareCapacity);

    const int* first = c.rangeFirst < 0 ? outside.data() : array.data + c.rangeFirst;
    // Copied before the insertion, which may free or overwrite the memory that first points to.
    std::vector<int> range(first, first + c.rangeLength);
    std::vector<int> expected = initial;
    expected.insert(expected.begin() + static_cast<long>(c.position), range.begin(), range.end());

    int* inserted = array.insert(array.begin() + c.position, first, first + c.rangeLength);
    EXPECT_EQ(valuesOf(array), expected);
    EXPECT_EQ(inserted, array.data + c.position);
    EXPECT_GE(array.capacity, array.count);
}

// OwnTailInPlace inserts 13, 14, 15 before index 1. Shifting the tail by three first puts 11 and
// 12 into slots 4 and 5, so an unstaged read would give 13, 11, 12. OwnStraddlingInPlace has the
// insertion point inside the range itself.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ArrayInsertTest,
    testing::Values(RangeInsertCase{"OutsideGrowing", 0, 2, -1, 3}, RangeInsertCase{"OutsideInPlace", 8, 2, -1, 3},
                    RangeInsertCase{"OutsideAtEnd", 8, 6, -1, 2}, RangeInsertCase{"Empty", 0, 3, -1, 0},
                    RangeInsertCase{"OwnTailGrowing", 0, 1, 3, 3}, RangeInsertCase{"OwnTailInPlace", 8, 1, 3, 3},
                    RangeInsertCase{"OwnHeadInPlace", 8, 4, 0, 2},
                    RangeInsertCase{"OwnStraddlingInPlace", 8, 3, 2, 3}),
    [](const testing::TestParamInfo<RangeInsertCase>& info) { return std::string(info.param.name); });

struct EraseCase {
    const char* name;
    int first;
    int last; // -1: erase the single element at `first`
    std::vector<int> remaining;
    // Values in the order their destructors ran; slots emptied by closing the gap do not appear.
    std::vector<int> destroyed;
};

class ArrayEraseTest : public ArrayTest, public testing::WithParamInterface<EraseCase> {};

TEST_P(ArrayEraseTest, RemovesTheElementsAndKeepsTheRestInOrder)
{
    const EraseCase& c = GetParam();
    Array<Item> array = items({0, 1, 2, 3, 4});
    const uint64_t capacity = array.capacity;

    Item* result = c.last < 0 ? array.erase(array.begin() + c.first)
                              : array.erase(array.begin() + c.first, array.begin() + c.last);
    EXPECT_EQ(result, array.data + c.first);
    EXPECT_EQ(valuesOf(array), c.remaining);
    EXPECT_EQ(census.destroyed, c.destroyed);
    EXPECT_EQ(census.live, static_cast<int>(c.remaining.size()));
    EXPECT_EQ(census.copies, 0);
    EXPECT_EQ(array.capacity, capacity);
}

// RangeMiddle destroys 1 and 2, then moves 3 and 4 down two slots each. The empty and reversed
// ranges change nothing but still return the position of first.
INSTANTIATE_TEST_SUITE_P(
    Erasures, ArrayEraseTest,
    testing::Values(EraseCase{"First", 0, -1, {1, 2, 3, 4}, {0}}, EraseCase{"Middle", 2, -1, {0, 1, 3, 4}, {2}},
                    EraseCase{"Last", 4, -1, {0, 1, 2, 3}, {4}},
                    EraseCase{"RangeMiddle", 1, 3, {0, 3, 4}, {1, 2}},
                    EraseCase{"RangeToEnd", 3, 5, {0, 1, 2}, {3, 4}}, EraseCase{"All", 0, 5, {}, {0, 1, 2, 3, 4}},
                    EraseCase{"EmptyRange", 2, 2, {0, 1, 2, 3, 4}, {}},
                    EraseCase{"ReversedRange", 3, 1, {0, 1, 2, 3, 4}, {}}),
    [](const testing::TestParamInfo<EraseCase>& info) { return std::string(info.param.name); });

TEST_F(ArrayTest, AssignOfARangeSizesTheStorageExactly)
{
    Array<int> array = Array<int>::withCapacity(40);
    const int values[] = {4, 5, 6};
    array.assign(values, values + 3);
    EXPECT_EQ(valuesOf(array), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(array.capacity, 3u);

    // The range lies in the block being replaced, so it has to be copied out before that block is
    // freed.
    array.assign(array.begin() + 1, array.end()); // a part of itself
    EXPECT_EQ(valuesOf(array), (std::vector<int>{5, 6}));
    EXPECT_EQ(array.capacity, 2u);

    array.assign(values, values);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.capacity, 0u);

    Array<int> listed = {1, 2, 3};
    EXPECT_EQ(listed.capacity, 3u);
    EXPECT_EQ(valuesOf(listed), (std::vector<int>{1, 2, 3}));
}

TEST_F(ArrayTest, WithCapacityReservesWithoutElements)
{
    Array<Item> none = Array<Item>::withCapacity(0);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.capacity, 0u);

    Array<Item> some = Array<Item>::withCapacity(5);
    EXPECT_NE(some.data, nullptr);
    EXPECT_EQ(some.capacity, 5u);
    EXPECT_TRUE(some.empty());
    // Reserved slots are raw memory: no Item is constructed in them.
    EXPECT_EQ(census.live, 0);
}

// A request no heap can meet throws, and the array stays as it was: a null block
// would have been installed and written through.
TEST_F(ArrayTest, StorageThatCannotBeHadThrowsAndKeepsTheElements)
{
    // For these element sizes the byte count stays below 2^64; for uint32_t it is 2^60. A count of
    // 2^62 would wrap to zero bytes and not fail. volatile keeps the size a run-time value.
    volatile uint64_t huge = uint64_t(1) << 58;
    Array<uint32_t> words;
    words.push_back(7);
    // Hides the fixture's helper of the same name within this test.
    Array<Item> items;
    items.push_back(Item(3));
    // The new block is requested before any field changes, so the throw leaves data, count and
    // capacity alone.
    EXPECT_THROW(words.reserve(huge), std::bad_alloc);
    EXPECT_THROW(items.reserve(huge), std::bad_alloc);
    EXPECT_THROW(Array<uint32_t>::withCapacity(huge), std::bad_alloc);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words.capacity, 1u);
    EXPECT_EQ(words[0], 7u);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value, 3);
    EXPECT_EQ(census.live, 1);
    words.push_back(8);  // still usable
    EXPECT_EQ(words[1], 8u);
}

class Counted : public SmartReferenceObject {
public:
    // The referenced int must outlive every handle, since the destructor writes to it.
    explicit Counted(int& deaths) : mDeaths(deaths) {}
    ~Counted() override { ++mDeaths; }

private:
    int& mDeaths;
};

TEST_F(ArrayTest, HandlesKeepTheirCountsAcrossRelocation)
{
    int deaths = 0;
    Array<SmartReference<Counted>> handles;
    for (int i = 0; i < 10; ++i)
        handles.push_back(new Counted(deaths));
    // Object 7 now has handles at indices 2 and 8, and object 6 has moved up to index 7 with its
    // single handle.
    handles.emplace(handles.begin() + 2, handles[7]);
    handles.push_back(handles[0]);
    EXPECT_EQ(handles[7]->refCount, 1);
    EXPECT_EQ(handles[2]->refCount, 2);
    EXPECT_EQ(handles[0]->refCount, 2);

    Array<SmartReference<Counted>> copy = handles;
    EXPECT_EQ(handles[1]->refCount, 2);

    // Drops the copy's handles to objects 0, 1, 7 and 2. None dies, because the first array still
    // holds them.
    copy.erase(copy.begin(), copy.begin() + 4);
    EXPECT_EQ(handles[1]->refCount, 1);
    EXPECT_EQ(deaths, 0);
    copy.clear();
    // Destroys eleven of the twelve handles. The last was the second one to object 0, which
    // survives through index 0 while objects 1 to 9 die.
    handles.resize(1);
    EXPECT_EQ(deaths, 9);
    EXPECT_EQ(handles[0]->refCount, 1);
}

} // namespace
} // namespace qorv
