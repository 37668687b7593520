/*
 * Builds spline shapes in code, then checks lookups, moves, edits, hashes and generated text
 * against worked results. The storage tests go through memory: writeSplineBytes turns a spline
 * into bytes, readSplineBytes fills a fresh spline from them, and the two are compared. Damaged
 * input comes from editing fields before a write, from cutting the bytes short, or from
 * writeHandMadeSpline, where counts and data are set independently. New shape ids come from the
 * static counter SplineBase::baseCount, so the literal ids hold only after it was set to 10000.
 */
#include "spline/SplineBase.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

using SplineBytes = std::vector<uint8_t>;

// Adds a unit square with its left edge at x: x = 2 gives corners from (2, 0) to (3, 1). The
// reference leads into the spline, and makeSplineTree finishes with each one before it adds the
// next shape.
SplineShape& addSplineSquare(SplineBase& spline, float x)
{
    SplineShape& s = spline.addShape();
    for (const vec4& v : {vec4(x, 0, 0, 1), vec4(x + 1, 0, 0, 1), vec4(x + 1, 1, 0, 1), vec4(x, 1, 0, 1)}) {
        SplinePoint p;
        p.position = v;
        s.points.push_back(p);
    }
    // The fill depends on this flag: DrawTraversalAndFlags clears it on such a square, which then
    // counts as unfilled until the mode becomes Solid.
    s.looped = true;
    return s;
}

SplineBytes writeSplineBytes(SplineBase& spline, Serializer::Hint hint = Serializer::HintSceneFile, bool trailer = false)
{
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream, hint);
    EXPECT_TRUE(spline.write(serializer));
    if (trailer) {
        // Uses the same serializer as the spline, so a spline read that leaves the stream in the
        // wrong place can show up as a failed read of this value.
        WriteBlock after("After", serializer);
        after.write("value", uint32_t(1234));
        after.commit();
    }
    // The stream is local, so the bytes are copied into a vector that outlives it.
    return SplineBytes(stream.data, stream.data + stream.length());
}

// Reads a spline and, when asked, the trailing block that must survive any damage before it.
SmartReference<SplineBase> readSplineBytes(const SplineBytes& bytes, Serializer::Hint hint = Serializer::HintSceneFile,
                                           bool trailer = false)
{
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&stream, hint);
    SmartReference<SplineBase> spline(new SplineBase);
    // The result is ignored on purpose: truncated and damaged streams come through here too, and
    // the callers judge the spline by what it holds afterwards.
    spline->read(serializer);
    if (trailer) {
        ReadBlock after("After", serializer);
        // Starts at a value other than 1234, so a failed read cannot pass the comparison below.
        uint32_t value = 0;
        EXPECT_TRUE(after.read("value", &value));
        EXPECT_EQ(value, 1234u);
    }
    return spline;
}

class SplineBaseTest : public ::testing::Test {
protected:
    // The counter is static and outlives a test. Set back to 10000, it gives the first new shape
    // id 10100, the second 10200, whatever tests ran before.
    void SetUp() override { SplineBase::baseCount = 10000; }
};

TEST_F(SplineBaseTest, UniqueIdsStepByHundredAndCoverStoredIds)
{
    SplineBase spline;
    EXPECT_EQ(spline.addShape().uid, 10100u);
    EXPECT_EQ(spline.addShape().uid, 10200u);
    uint64_t stored = 12345;
    // Registering a stored id leaves it as it is but moves the counter past it. After 12345 the
    // next new id is 12500, again a multiple of a hundred, so new shapes do not collide with
    // loaded ones.
    SplineBase::generateOrRegisterUID(stored);
    EXPECT_EQ(stored, 12345u);
    EXPECT_EQ(spline.addShape().uid, 12500u);
    EXPECT_EQ(spline.rootKids, (std::vector<uint64_t>{10100, 10200, 12500}));
    // An index without a shape gives all ones, which is the value the context menu also uses for a
    // target that no longer exists.
    EXPECT_EQ(spline.getShapeUID(7), ~uint64_t(0));
    EXPECT_EQ(spline.getLocalHashForShape(-1), 0xcbf29ce484222325ull);
}

TEST_F(SplineBaseTest, LookupByIdSurvivesRenumbering)
{
    SplineBase spline;
    for (int i = 0; i < 4; ++i)
        spline.addShape();
    EXPECT_EQ(spline.findShapeFromUID(10100), 0);
    // Shape 0 goes to index 3 and the ones behind it close up, so 10200 is now found at 0. Ids
    // stay with their shapes, which is why ids and not indices are kept across edits.
    spline.renumberShape(0, 3);
    EXPECT_EQ(spline.findShapeFromUID(10100), 3);
    EXPECT_EQ(spline.findShapeFromUID(10200), 0);
    EXPECT_EQ(spline.findShapeFromUID(5), -1);
    spline.renumberShape(0, 9); // out of range: no change
    EXPECT_EQ(spline.findShapeFromUID(10200), 0);
}

TEST_F(SplineBaseTest, HierarchyMovesAndRefusals)
{
    SplineBase spline;
    for (int i = 0; i < 4; ++i)
        spline.addShape(); // 0..3
    // The arguments are parent, child and position. The two calls build the chain 0 > 1 > 2 and
    // leave shape 3, id 10400, at the top level.
    ASSERT_TRUE(spline.addShapeChild(0, 1, 0));
    ASSERT_TRUE(spline.addShapeChild(1, 2, 0));
    EXPECT_EQ(spline.getShapeParent(2), 1);
    EXPECT_TRUE(spline.shapeIsAncestor(0, 2));
    EXPECT_FALSE(spline.addShapeChild(2, 0, 0)); // under its own descendant
    EXPECT_FALSE(spline.addShapeChild(1, 1, 0));
    EXPECT_FALSE(spline.addShapeChild(0, 3, -1));
    // The refused calls left the tree as it was: 10400 is still at the top level although shape 0
    // was named as its new parent.
    EXPECT_EQ(spline.rootKids, (std::vector<uint64_t>{10100, 10400}));

    // Moving the first child one place down lands at position 1, not 2.
    ASSERT_TRUE(spline.addShapeChild(0, 3, 1));
    EXPECT_EQ(spline.getShapeChildren(0, false), (std::vector<uint64_t>{10200, 10400}));
    // The position counts the list as it stands before the move. In {10200, 10400}, position 2 is
    // the end; once 10200 has left slot 0, it is the second entry.
    ASSERT_TRUE(spline.addShapeChild(0, 1, 2));
    EXPECT_EQ(spline.getShapeChildren(0, false), (std::vector<uint64_t>{10400, 10200}));
    EXPECT_EQ(spline.getShapeChildOrder(1), 1);
    // Parent -1 stands for the top level. Shape 3 moved under shape 0 above, so only index 0 is
    // left there.
    EXPECT_EQ(spline.getShapeChildrenByIndex(-1, false), (std::vector<int32_t>{0}));
}

TEST_F(SplineBaseTest, DrawTraversalAndFlags)
{
    SplineBase spline;
    addSplineSquare(spline, 0); // 0: group
    addSplineSquare(spline, 2); // 1: child
    addSplineSquare(spline, 4); // 2: top level
    spline.addShapeChild(0, 1, 0);
    EXPECT_EQ(spline.getShapeIndicesInDrawTraversalOrder(), (std::vector<int32_t>{0, 1, 2}));
    // Hiding a group takes its children out of the traversal as well, unlike clearing renderable
    // below, which drops the group alone.
    spline.setShapeVisible(0, false);
    EXPECT_EQ(spline.getShapeIndicesInDrawTraversalOrder(), (std::vector<int32_t>{2}));
    spline.setShapeVisible(0, true);
    spline.getShape(0).renderable = false; // cannot render, children still pass
    EXPECT_EQ(spline.getShapeIndicesInDrawTraversalOrder(), (std::vector<int32_t>{1, 2}));

    spline.getShape(2).looped = false;
    EXPECT_FALSE(spline.shapeIsFilled(2));
    // Solid mode counts a shape as looped and filled whatever its own flag says. shapeIsClosed
    // still reports the stored flag, so the two queries differ here and are not interchangeable.
    spline.setRenderMode(SplineRenderMode::Solid);
    EXPECT_TRUE(spline.shapeIsLooped(2));
    EXPECT_TRUE(spline.shapeIsFilled(2));
    EXPECT_FALSE(spline.shapeIsClosed(2));
    spline.getShape(2).points.resize(2); // two points, no handles: encloses nothing
    EXPECT_FALSE(spline.shapeIsFilled(2));
    // The flag is stored but not reported while the spline is in Solid mode.
    spline.getShape(2).flipU = true;
    EXPECT_FALSE(spline.shapeIsUFlipped(2));
    spline.setShapeFilled(1, true);
    EXPECT_TRUE(spline.getShape(1).looped);
    spline.setShapeMode(1, SplineBooleanMode::Intersect);
    EXPECT_EQ(spline.getShapeMode(1), SplineBooleanMode::Intersect);

    // The content hash leaves names out, so a rename does not look like a change of content.
    // Moving shape 1 from its group to the top level does alter it, though no point has moved.
    const uint64_t before = spline.getHash();
    spline.getShape(1).name = "renamed";
    EXPECT_EQ(spline.getHash(), before);
    spline.addShapeChild(-1, 1, 0);
    EXPECT_NE(spline.getHash(), before); // the hierarchy is part of the content
}

TEST_F(SplineBaseTest, TileStripSlots)
{
    SplineBase spline;
    spline.addShape();
    // Slot 2 of a strip of 5 is stored as a position t, not as a slot number. The check below
    // expects 0.625, which lies between 2/4 and 3/4, and the same slot and count must find the
    // tile again.
    spline.setTextureTile(0, 2, 5, {3, 1, 1});
    ASSERT_EQ(spline.getShape(0).tiles.size(), 1u);
    EXPECT_FLOAT_EQ(spline.getShape(0).tiles[0].t, 0.625f);
    EXPECT_EQ(spline.findTextureTile(0, 2, 5).column, 3);
    spline.setTextureTile(0, 0, 5, {4, 0, 0});
    spline.setTextureTile(0, 4, 5, {5, 0, 0});
    EXPECT_EQ(spline.getShape(0).tiles.front().id.column, 4); // sorted by t
    // The last slot, 4 of 5, sits exactly at the strip's end, within the range 0 to 1 that the
    // damage test below demands.
    EXPECT_EQ(spline.getShape(0).tiles.back().t, 1.0f);

    // Swaps slots 2 and 0, so columns 3 and 4 trade places while slot 4 keeps its tile.
    spline.swapTextureTiles(0, 2, 0, 5, false);
    EXPECT_EQ(spline.findTextureTile(0, 2, 5).column, 4);
    EXPECT_EQ(spline.findTextureTile(0, 0, 5).column, 3);
    EXPECT_EQ(spline.findTextureTile(0, 0, 5).flags, 0); // the palette bit is cleared by a swap

    // Column -1 removes the tile in that slot, taking the list from three to two. Looking up the
    // empty slot then also gives column -1.
    spline.setTextureTile(0, 2, 5, {-1, 0, 0});
    EXPECT_EQ(spline.findTextureTile(0, 2, 5).column, -1);
    EXPECT_EQ(spline.getShape(0).tiles.size(), 2u);
}

// A parent stored first, so a scene writes the shapes in index order, and two children.
TEST_F(SplineBaseTest, HierarchyAsShaderExpression)
{
    SplineBase spline;
    // With no shapes the result is a constant that brings its own semicolon, which the expressions
    // below do not have.
    EXPECT_EQ(spline.getHierarchyAsShaderCode(), "0.0;");
    for (int i = 0; i < 3; ++i)
        addSplineSquare(spline, float(i));
    spline.getShape(1).mode = SplineBooleanMode::Subtract;
    // Shapes combine in order, each as val[index]. The Subtract shape first closes what came
    // before it in a saturate, is taken off, and the difference is saturated again before val[2]
    // is added.
    EXPECT_EQ(spline.getHierarchyAsShaderCode(), "saturate( saturate( val[0] ) - val[1] ) + val[2]");

    SplineBase single;
    for (int i = 0; i < 4; ++i)
        addSplineSquare(single, float(i));
    for (int i = 0; i < 3; ++i)
        single.getShape(i).visible = false;
    single.getShape(1).mode = SplineBooleanMode::Intersect;
    // Hidden shapes count as nothing, a hidden Intersect shape as everything.
    EXPECT_EQ(single.getHierarchyAsShaderCode(), "saturate( saturate( 0.0 ) * 1.0 ) + 0.0 + val[3]");
    // Shapes missing from rootKids drop out of the expression, but the remaining one keeps its own
    // index, val[3], and is not renumbered to val[0].
    single.rootKids = {single.getShapeUID(3)};
    EXPECT_EQ(single.getHierarchyAsShaderCode(), "val[3]");
    single.getShape(3).kidsByID = {77}; // an id naming no shape is skipped
    EXPECT_EQ(single.getHierarchyAsShaderCode(), " saturate( val[3] )");
    single.getShape(3).kidsByID.clear();
    // Adds two symmetry copies at indices 4 and 5. They are not in rootKids; the walk reaches them
    // through sourceUID and puts them in one sum with their original.
    for (uint32_t instance = 1; instance <= 2; ++instance) {
        SplineShape copy = single.getShape(3);
        // Must come before the next line overwrites uid, because it has to name the original
        // shape.
        copy.sourceUID = copy.uid;
        copy.uid = 90000 + instance * 100;
        copy.instanceIndex = instance;
        single.shapes.push_back(copy);
    }
    EXPECT_EQ(single.getHierarchyAsShaderCode(), "saturate(val[3] + val[4] + val[5])");
    // A shape that is its own child ends the walk rather than looping.
    single.getShape(3).kidsByID = {single.getShapeUID(3)};
    EXPECT_FALSE(single.getHierarchyAsShaderCode().empty());
}

// A parent, 10100, with two children, 10200 and 10300. Many fields get values of their own, so
// that one lost or mixed up in storage shows in the comparisons. The ids hold only if baseCount
// was 10000 at the call.
SmartReference<SplineBase> makeSplineTree()
{
    SmartReference<SplineBase> spline(new SplineBase);
    SplineShape& parent = addSplineSquare(*spline, 3);
    parent.flipU = true;
    parent.tiles.push_back({{1, 2, 1}, 0.0f});
    parent.tiles.push_back({{0, 0, 0}, 1.0f});
    addSplineSquare(*spline, 0).name = "outer";
    SplineShape& inner = addSplineSquare(*spline, 0.25f);
    inner.mode = SplineBooleanMode::Subtract;
    // Spreads the special values over different points, so data stored against the wrong point
    // would be noticed too.
    inner.points[1].radius = 0.1f;
    inner.points[2].mirroredHandles = false;
    inner.points[2].outHandle = vec4(0.1f, 0.2f, 0, 0);
    inner.points[3].uv = vec4(0.5f, 0.5f, 0, 0);
    inner.points[0].triangle = 12;
    spline->addShapeChild(0, 1, 0);
    // The order matters because a Subtract shape acts on what comes before it: inner has to follow
    // outer.
    spline->addShapeChild(0, 2, 1);
    spline->width = 0.2f;
    spline->renderMode = SplineRenderMode::Solid;
    return spline;
}

TEST_F(SplineBaseTest, SaveLoadSaveIsByteIdentical)
{
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        // SetUp runs once per test, not once per hint. Without this the second tree would get ids
        // beyond 10300 and no longer match the first.
        SplineBase::baseCount = 10000;
        SmartReference<SplineBase> spline = makeSplineTree();
        const SplineBytes first = writeSplineBytes(*spline, hint);
        SmartReference<SplineBase> loaded = readSplineBytes(first, hint);
        ASSERT_EQ(loaded->getShapeCount(), 3) << hint;
        EXPECT_EQ(writeSplineBytes(*loaded, hint), first) << hint;
        EXPECT_EQ(loaded->getHierarchyHash(), spline->getHierarchyHash()) << hint;
        EXPECT_EQ(loaded->getHash(), spline->getHash()) << hint;
        EXPECT_EQ(loaded->getShapeParent(2), 0);
        // Equal bytes alone would not reveal a field that the writer leaves out, so some values
        // are also checked directly.
        const SplineShape& inner = loaded->getShape(2);
        EXPECT_EQ(inner.mode, SplineBooleanMode::Subtract);
        EXPECT_FALSE(inner.points[2].mirroredHandles);
        EXPECT_EQ(loaded->width, 0.2f);
        EXPECT_EQ(loaded->renderMode, SplineRenderMode::Solid);
    }
}

TEST_F(SplineBaseTest, SymmetryInstancesAreNotStored)
{
    SmartReference<SplineBase> spline = makeSplineTree();
    SplineShape instance = spline->getShape(1);
    instance.sourceUID = instance.uid;
    instance.uid = 50000;
    instance.instanceIndex = 1;
    spline->shapes.push_back(instance);
    const SplineBytes bytes = writeSplineBytes(*spline);
    EXPECT_EQ(readSplineBytes(bytes)->getShapeCount(), 3); // three shape blocks for three shapes
    spline->shapes.pop_back();
    // Without the instance the bytes are the same, so it leaves no trace in the file, not even in
    // the stored shape count.
    EXPECT_EQ(writeSplineBytes(*spline), bytes);
}

TEST_F(SplineBaseTest, SceneWritesTopLevelShapesFirst)
{
    SmartReference<SplineBase> spline = makeSplineTree();
    spline->renumberShape(0, 2); // the parent now comes after its children
    const SplineBytes first = writeSplineBytes(*spline);
    SmartReference<SplineBase> loaded = readSplineBytes(first);
    ASSERT_EQ(loaded->getShapeCount(), 3);
    EXPECT_EQ(loaded->getShape(0).uid, 10100u);
    // The hierarchy follows the stored ids. The plain index list checked next still says {0, 1}
    // from before the reordering and would name the parent as its own child.
    EXPECT_EQ(loaded->getShapeChildrenByIndex(0, false), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(loaded->getShape(0).children, (std::vector<int32_t>{0, 1})); // indices as saved
    // Stability is checked from the loaded spline onwards, not against the first bytes, which were
    // written from another shape order.
    EXPECT_EQ(writeSplineBytes(*readSplineBytes(writeSplineBytes(*loaded))), writeSplineBytes(*loaded));
}

// Writes one hand-made "SplBase" and the shape blocks given, then the trailer.
struct SplineBlockFixture {
    // Claimed counts, kept apart from the data: numShape need not match the shape blocks, nor
    // rootCnt the length of rootKids.
    int32_t numShape = 1;
    int32_t rootCnt = 0;
    std::vector<uint64_t> rootKids;
};

// Goes around SplineBase::write so that counts can lie and fields can be absent. The trailer is
// written on each call, so these bytes can be read with trailer set to true.
SplineBytes writeHandMadeSpline(const SplineBlockFixture& base,
                                const std::vector<std::function<void(WriteBlock&)>>& shapeFields)
{
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream);
    {
        WriteBlock block("SplBase", serializer);
        block.write("numShape", base.numShape);
        block.write("rootCnt", base.rootCnt);
        // An empty list leaves the field out altogether instead of storing it with length zero.
        if (!base.rootKids.empty())
            block.write("rootKids", base.rootKids.data(), uint32_t(base.rootKids.size()));
        block.commit();
    }
    for (const auto& fill : shapeFields) {
        WriteBlock block("SplShape", serializer);
        fill(block);
        block.commit();
    }
    WriteBlock after("After", serializer);
    after.write("value", uint32_t(1234));
    after.commit();
    return SplineBytes(stream.data, stream.data + stream.length());
}

// Stores exactly one point, made of four vec4 values, whatever numPts claims.
void writeSplineOnePoint(WriteBlock& block, uint64_t uid, int32_t numPts)
{
    block.write("numPts", numPts);
    block.write("uid", uid);
    const vec4 point[4] = {vec4(0.5f, 0.5f, 0, 1), vec4(), vec4(), vec4()};
    block.write("points", point, 4);
}

TEST_F(SplineBaseTest, DamagedStoredSplinesCostOnlyThemselves)
{
    struct Case {
        const char* name;
        SplineBlockFixture base;
        std::vector<std::function<void(WriteBlock&)>> shapes;
        int expectedShapes;
        int expectedPointsInFirst;
    };
    const uint64_t bigCount = uint64_t(std::numeric_limits<int32_t>::max());
    // A claim of 2000000 points is refused outright and leaves the shape with none, while 5000 is
    // accepted and yields the one point really stored. Either way the shape itself is kept.
    const Case cases[] = {
        {"two million points claimed, one stored",
         {1, 0, {}},
         {[](WriteBlock& b) { writeSplineOnePoint(b, 20000, 2000000); }},
         1, 0},
        {"more points claimed than stored, within the limit",
         {1, 0, {}},
         {[](WriteBlock& b) { writeSplineOnePoint(b, 20000, 5000); }},
         1, 1},
        {"numShape 2^31-1 with one shape block",
         {int32_t(bigCount), 0, {}},
         {[](WriteBlock& b) { writeSplineOnePoint(b, 20000, 1); }},
         1, 1},
        {"numPts 0 reads no tiles",
         {1, 0, {}},
         {[](WriteBlock& b) {
             writeSplineOnePoint(b, 20000, 0);
             b.write("numTiles", int32_t(1));
             const int32_t tex[3] = {1, 1, 0};
             b.write("tileTex", tex, 3);
             b.write("tileTs", 0.0f);
         }},
         1, 0},
        {"tiles without a finite position, or beyond the strip",
         {1, 0, {}},
         {[](WriteBlock& b) {
             writeSplineOnePoint(b, 20000, 1);
             b.write("numTiles", int32_t(2));
             const int32_t tex[6] = {1, 1, 0, 2, 2, 0};
             b.write("tileTex", tex, 6);
             const float ts[2] = {std::nanf(""), 1e30f};
             b.write("tileTs", ts, 2);
         }},
         1, 1},
        {"huge child and root counts",
         {1, int32_t(bigCount), {20000}},
         {[](WriteBlock& b) {
             writeSplineOnePoint(b, 20000, 1);
             b.write("numChld2", int32_t(bigCount));
             // No shape has this id, and index 5 below is equally out of range with one shape
             // loaded.
             b.write("kidsByID", uint64_t(99900));
             b.write("numChld", int32_t(bigCount));
             b.write("children", int32_t(5));
             b.write("numTiles", int32_t(bigCount));
         }},
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplineBytes bytes = writeHandMadeSpline(c.base, c.shapes);
        SmartReference<SplineBase> spline = readSplineBytes(bytes, Serializer::HintSceneFile, true);
        ASSERT_EQ(spline->getShapeCount(), c.expectedShapes);
        EXPECT_EQ(spline->getShape(0).size(), c.expectedPointsInFirst);
        EXPECT_TRUE(spline->getShape(0).tiles.empty() || c.expectedPointsInFirst > 0);
        EXPECT_TRUE(spline->getShape(0).kidsByID.empty()); // a dangling child is dropped
        // Most cases store no root list at all, so the reader has to put a shape without a parent
        // at the top level itself.
        EXPECT_EQ(spline->rootKids, (std::vector<uint64_t>{spline->getShape(0).uid}));
        // A bad tile may be dropped or moved into range; both pass. NaN fails both comparisons, so
        // it cannot slip through.
        for (const SplineTileAssignment& tile : spline->getShape(0).tiles)
            EXPECT_TRUE(tile.t >= 0.0f && tile.t <= 1.0f);
        if (c.expectedPointsInFirst > 0) {
            EXPECT_TRUE(spline->getShape(0).points[0].mirroredHandles); // no "mirrors": both flags true
            EXPECT_TRUE(spline->getShape(0).points[0].linkedLengths);
        }
    }
}

TEST_F(SplineBaseTest, RepeatedIdsAndAMissingBlock)
{
    SmartReference<SplineBase> spline = makeSplineTree();
    // Left alone, an id lookup could reach just one of the two. The reader must give one a new id
    // and keep both in the hierarchy, so that all three shapes are still drawn.
    spline->getShape(2).uid = spline->getShape(1).uid; // two shapes under one id
    const SplineBytes bytes = writeSplineBytes(*spline, Serializer::HintSceneFile, true);
    SmartReference<SplineBase> loaded = readSplineBytes(bytes, Serializer::HintSceneFile, true);
    ASSERT_EQ(loaded->getShapeCount(), 3);
    EXPECT_NE(loaded->getShape(1).uid, loaded->getShape(2).uid);
    EXPECT_EQ(loaded->findShapeFromUID(loaded->getShape(2).uid), 2);
    EXPECT_EQ(loaded->getShapeIndicesInDrawTraversalOrder().size(), 3u);
    ASSERT_EQ(loaded->findTextureTile(0, 0, 5).column, 1);

    // No spline block where one must stand: nothing is read and the next block stays.
    MemoryWriteStream stream(256, 4096);
    Serializer writer(&stream);
    WriteBlock after("After", writer);
    after.write("value", uint32_t(1234));
    after.commit();
    MemoryReadStream input(stream.data, stream.length());
    Serializer reader(&input);
    SplineBase empty;
    EXPECT_FALSE(empty.read(reader));
    ReadBlock next("After", reader);
    EXPECT_TRUE(next.found());
}

TEST_F(SplineBaseTest, DamagedHierarchiesAreRepairedOnRead)
{
    // A cycle between two shapes, a shape listed by two parents and itself.
    SmartReference<SplineBase> spline(new SplineBase);
    for (int i = 0; i < 4; ++i)
        addSplineSquare(*spline, float(i));
    // Shape 0 lists shape 1 and itself, shape 1 lists shape 0, and shape 2 lists shape 1 a second
    // time. The ids 10100 to 10400 belong to indices 0 to 3.
    spline->getShape(0).kidsByID = {10200, 10100};
    spline->getShape(1).kidsByID = {10100};
    spline->getShape(2).kidsByID = {10200};
    // The root list repeats 10400, names the unknown 77 and omits shapes 0 to 2.
    spline->rootKids = {10400, 10400, 77};
    const SplineBytes bytes = writeSplineBytes(*spline, Serializer::HintSceneFile, true);
    SmartReference<SplineBase> loaded = readSplineBytes(bytes, Serializer::HintSceneFile, true);
    ASSERT_EQ(loaded->getShapeCount(), 4);
    // Every shape has at most one parent and is reachable from the top level once.
    std::vector<int32_t> drawn = loaded->getShapeIndicesInDrawTraversalOrder();
    // Which parent keeps a disputed child is left open, so the order is not compared, only that
    // each index appears once.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int32_t>{0, 1, 2, 3}));
    int parented = 0;
    for (int32_t i = 0; i < 4; ++i)
        parented += loaded->getShapeParent(i) >= 0;
    // Each shape is either a child or a root. A root entry that is repeated, unknown or missing
    // would break this count.
    EXPECT_EQ(size_t(4 - parented), loaded->rootKids.size());
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(loaded->shapeIsAncestor(i, i));
    loaded->getHierarchyHash(); // ends
}

TEST_F(SplineBaseTest, NonFiniteAndTruncatedInput)
{
    SmartReference<SplineBase> spline = makeSplineTree();
    spline->getShape(2).points[2].position.x = std::nanf("");
    const SplineBytes bytes = writeSplineBytes(*spline);
    SmartReference<SplineBase> loaded = readSplineBytes(bytes);
    ASSERT_EQ(loaded->getShapeCount(), 3);
    // Found by id, since the index after loading need not be the one before saving. The damaged
    // shape keeps its four points and is only barred from drawing.
    const int32_t damaged = loaded->findShapeFromUID(10300);
    EXPECT_FALSE(loaded->getShape(damaged).renderable);
    EXPECT_EQ(loaded->getShape(damaged).size(), 4);
    EXPECT_TRUE(loaded->getShape(loaded->findShapeFromUID(10200)).renderable);
    const std::vector<int32_t> drawn = loaded->getShapeIndicesInDrawTraversalOrder();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), damaged), 0);

    // Every cut of a good stream reads without harm and keeps whole shapes read so far.
    const SplineBytes good = writeSplineBytes(*makeSplineTree());
    // Starts with an empty stream. A step of 7 shares no factor with 4 or 8, so the cuts drift
    // through different offsets within stored values: 0, 7, 14, 21.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        SplineBytes part(good.begin(), good.begin() + ptrdiff_t(cut));
        SmartReference<SplineBase> partial = readSplineBytes(part);
        // Only upper limits can be checked, because the number of shapes read depends on where the
        // cut falls.
        EXPECT_LE(partial->getShapeCount(), 3);
        for (const SplineShape& s : partial->shapes)
            EXPECT_LE(s.size(), 4);
        // The parent may name children that were cut off; the walk still has to finish.
        partial->getShapeIndicesInDrawTraversalOrder();
    }
}

} // namespace
} // namespace qorv
