/*
 * Tests a groom's reading and writing, its refusal of curve data that points outside its arrays,
 * its panel edits, bounds encoding, hashes, unit scaling and motion hints. The fixture gives each
 * test a fresh scene, and grooms are either added to it or parsed alone from bytes in memory.
 * Damaged input is built by hairBytes, which writes the groom's own block and then whatever curve
 * blocks a case puts out through writeCounts and writeRaw; readGroom parses the result. Counts and
 * raw data are written separately, so a case can make them disagree. twoStrands supplies the small
 * valid groom whose known points give other tests their expected numbers.
 */
#include "scene/HairSceneObject.h"

#include "core/SerializerWrite.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Two linear strands of three points each.
CurveDesc twoStrands()
{
    CurveDesc d;
    d.type = CurveDesc::kLinear;
    d.basis = CurveDesc::kNone;
    // x runs 0, 1, 2 along a strand and y is the strand's index, so point 4 is (1, 1, 0) with a
    // width of 0.1 in w. Later tests check exactly these values, so changing the pattern changes
    // their expectations.
    for (int i = 0; i < 6; ++i)
        d.controlPoints.push_back(vec4(float(i % 3), float(i / 3), 0.0f, 0.1f));
    // Each segment gives its first point and point count, then its first knot and knot count. The
    // strands split the six points into 0 to 2 and 3 to 5, and use no knots.
    d.curves.push_back(CurveSegment{0, 3, 0, 0});
    d.curves.push_back(CurveSegment{3, 3, 0, 0});
    // Colours go with control points, not strands: six here for two strands.
    for (int i = 0; i < 6; ++i)
        d.colors.push_back(vec3(0.5f, 0.25f, 1.0f));
    return d;
}

struct HairTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override { scene = nullptr; }
    HairSceneObject* groom(const char* name)
    {
        SmartReference<HairSceneObject> object(new HairSceneObject(scene.get()));
        object->name = name;
        scene->addObject(object);
        // The local reference ends on return, so the raw pointer stays valid only as long as the
        // scene holds the object.
        return object.get();
    }
    // The groom's bytes with its "Curve" block and raw blocks as a case writes them.
    std::string hairBytes(const std::function<void(Serializer&)>& curveBlocks)
    {
        MemoryWriteStream out(4096, 1 << 20);
        {
            // This scope destroys the block and the serializer before the stream's bytes are
            // copied out.
            Serializer s(&out);
            WriteBlock hair("HairSO", s);
            // The density differs from its default of 1.0, so a test can tell a value that was
            // read from one that was never touched.
            hair.write("stDen", 0.5f);
            // Committed before the curve blocks are written, so that they follow the groom's own
            // block in the stream.
            hair.commit();
            curveBlocks(s);
        }
        return std::string((const char*)out.data, (size_t)out.length());
    }
    // Runs read() alone, without adding the object to the scene or calling readFinalize, so a test
    // sees what parsing kept. The returned reference is the caller's hold on the groom.
    SmartReference<HairSceneObject> readGroom(const std::string& bytes)
    {
        SmartReference<HairSceneObject> object(new HairSceneObject(scene.get()));
        MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
        Serializer s(&in);
        object->read(s);
        return object;
    }
    SmartReference<Scene> scene;
};

// Writes the counts just as given, without comparing them with any raw data, which lets a case
// claim more points than it stores. With widthMode false the "cw" entry is left out altogether,
// which is not the same as writing 0 (NoWidths).
void writeCounts(Serializer& s, uint32_t points, uint32_t segments, uint32_t knots, uint32_t uvs, uint32_t colors,
                 bool widthMode = true)
{
    WriteBlock b("Curve", s);
    b.write("ct", 0u);
    b.write("cb", 0u);
    if (widthMode)
        b.write("cw", 2u);
    b.write("points", points);
    b.write("segments", segments);
    b.write("knots", knots);
    b.write("rootUVs", uvs);
    b.write("vColors", colors);
    b.commit();
}

// Copies the elements' memory as it stands, so T must be a plain type without pointers. The
// block's size is in bytes, not elements.
template <typename T>
void writeRaw(Serializer& s, const char* label, const std::vector<T>& values)
{
    WriteRawBlock::writeWhole(label, s, values.data(), values.size() * sizeof(T));
}

TEST_F(HairTest, DefaultsAndTheGroomProperties)
{
    HairSceneObject* h = groom("Hair");
    EXPECT_EQ(h->getType(), fourCC("HARO"));
    EXPECT_EQ(h->strandTessellation, 0.25f);
    EXPECT_EQ(h->strandWidth, 0.2f);
    EXPECT_EQ(h->strandDensity, 1.0f);
    EXPECT_TRUE(h->castShadows);
    EXPECT_FALSE(h->cullBackFaces);
    // A groom that was never given curves already reports a Bezier basis, which matters when it is
    // selected together with linear ones.
    EXPECT_EQ(h->getCurveDesc().basis, (uint32_t)CurveDesc::kBezier);
    for (const char* name : {"Strand Tessellation", "Strand Width", "Strand Density", "Hair Root Scale", "Hair Tip Scale"})
        EXPECT_NE(h->animator->properties.findAnimatedProperty(name), nullptr) << name;
}

TEST_F(HairTest, CurvesRoundTripWithTheirRawBlocks)
{
    HairSceneObject* h = groom("Hair");
    h->setCurveDesc(twoStrands(), HairSceneObject::WidthPerPoint);
    h->strandWidth = 0.75f;
    h->castShadows = false;
    const std::string bytes = writeScene(*scene);
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    auto* read = static_cast<HairSceneObject*>(copy->findObjectByName("Hair"));
    ASSERT_TRUE(read && read->getType() == HairSceneObject::kType);
    const CurveDesc& d = read->getCurveDesc();
    ASSERT_EQ(d.controlPoints.size(), 6u);
    ASSERT_EQ(d.curves.size(), 2u);
    EXPECT_EQ(d.curves[1].firstControlPoint, 3u);
    EXPECT_EQ(d.controlPoints[4].x, 1.0f);
    EXPECT_EQ(d.colors[5].y, 0.25f);
    EXPECT_EQ(read->getWidthMode(), (uint32_t)HairSceneObject::WidthPerPoint);
    EXPECT_EQ(read->strandWidth, 0.75f);
    EXPECT_FALSE(read->castShadows);
    // Writing the copy again must give identical bytes, which also covers written fields that have
    // no check of their own above.
    EXPECT_EQ(writeScene(*copy), bytes);
}

TEST_F(HairTest, MissingWidthModeAndColoursTakeTheirDefaults)
{
    const CurveDesc d = twoStrands();
    std::vector<vec4> points(d.controlPoints.begin(), d.controlPoints.begin() + 6);
    std::vector<CurveSegment> segments(d.curves.begin(), d.curves.begin() + 2);
    const std::string bytes = hairBytes([&](Serializer& s) {
        // The colour count is 0 and the width mode is missing; both are accepted, unlike a colour
        // count that is neither 0 nor the point count.
        writeCounts(s, 6, 2, 0, 0, 0, false);
        writeRaw(s, "Points", points);
        writeRaw(s, "Segments", segments);
    });
    SmartReference<HairSceneObject> h = readGroom(bytes);
    EXPECT_EQ(h->strandDensity, 0.5f);
    EXPECT_EQ(h->getWidthMode(), (uint32_t)HairSceneObject::WidthPerStrand);
    const CurveDesc& read = h->getCurveDesc();
    // One white colour is filled in per control point, so later code can index colours by point
    // even when the file had none.
    ASSERT_EQ(read.colors.size(), 6u);
    for (const vec3& c : read.colors)
        EXPECT_TRUE(c.x == 1.0f && c.y == 1.0f && c.z == 1.0f);
    EXPECT_FALSE(read.gpuEvaluable);
}

// Each case breaks one rule and leaves the rest valid, so a failure names the check that went
// missing. The first case is the control: it proves that the shared layout is accepted when
// nothing is wrong.
TEST_F(HairTest, CountsOrRangesOutsideTheirArraysGiveAnEmptyGroom)
{
    const std::vector<vec4> points(6, vec4(0, 0, 0, 1));
    struct Case {
        const char* name;
        std::function<void(Serializer&)> blocks;
        uint64_t points;  // 0: the groom is empty
    };
    const Case cases[] = {
        {"valid", [&](Serializer& s) {
             writeCounts(s, 6, 1, 0, 0, 0);
             writeRaw(s, "Points", points);
             writeRaw(s, "Segments", std::vector<CurveSegment>{{0, 6, 0, 0}});
         }, 6},
        {"point count past the block", [&](Serializer& s) {
             // 0x40000000 points of 16 bytes each come to 2^34 bytes, which is 0 when cut to 32
             // bits. A size worked out in 32 bits would therefore seem to fit the 96-byte block.
             writeCounts(s, 0x40000000u, 1, 0, 0, 0);
             writeRaw(s, "Points", points);
             writeRaw(s, "Segments", std::vector<CurveSegment>{{0, 6, 0, 0}});
         }, 0},
        {"segment count without a block", [&](Serializer& s) {
             writeCounts(s, 6, 1000000, 0, 0, 0);
             writeRaw(s, "Points", points);
         }, 0},
        {"point range past the points", [&](Serializer& s) {
             writeCounts(s, 6, 1, 0, 0, 0);
             writeRaw(s, "Points", points);
             // Points 4, 5 and 6 are named, but the last valid index is 5: 4 + 3 = 7 is more than
             // 6.
             writeRaw(s, "Segments", std::vector<CurveSegment>{{4, 3, 0, 0}});
         }, 0},
        {"range that wraps in 32 bits", [&](Serializer& s) {
             writeCounts(s, 6, 1, 0, 0, 0);
             writeRaw(s, "Points", points);
             writeRaw(s, "Segments", std::vector<CurveSegment>{{0xFFFFFFF0u, 0x20u, 0, 0}});
         }, 0},
        {"knot range past the knots", [&](Serializer& s) {
             writeCounts(s, 6, 1, 2, 0, 0);
             writeRaw(s, "Points", points);
             // The point range is valid here; only the knots fail, since 1 + 5 = 6 is more than
             // the 2 stored.
             writeRaw(s, "Segments", std::vector<CurveSegment>{{0, 6, 1, 5}});
             writeRaw(s, "Knots", std::vector<float>{0.0f, 1.0f});
         }, 0},
        {"root UVs not one per strand", [&](Serializer& s) {
             // Two root UVs for one strand: the block matches its count, but the count does not
             // match the strands.
             writeCounts(s, 6, 1, 0, 2, 0);
             writeRaw(s, "Points", points);
             writeRaw(s, "Segments", std::vector<CurveSegment>{{0, 6, 0, 0}});
             writeRaw(s, "RootUVs", std::vector<vec2>(2));
         }, 0},
        {"colours fewer than the points", [&](Serializer& s) {
             // Three colours for six points are refused, whereas none at all would be filled in
             // with defaults.
             writeCounts(s, 6, 1, 0, 0, 3);
             writeRaw(s, "Points", points);
             writeRaw(s, "Segments", std::vector<CurveSegment>{{0, 6, 0, 0}});
             writeRaw(s, "VColors", std::vector<vec3>(3));
         }, 0},
    };
    QuietLog quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<HairSceneObject> h = readGroom(hairBytes(c.blocks));
        const CurveDesc& d = h->getCurveDesc();
        EXPECT_EQ(d.controlPoints.size(), c.points);
        // Refusal empties the whole groom: good points are not kept beside bad segments, because
        // later code relies on the arrays fitting together.
        if (c.points == 0) {
            EXPECT_EQ(d.curves.size(), 0u);
            EXPECT_EQ(d.knots.size(), 0u);
        }
        EXPECT_TRUE(HairSceneObject::curvesInBounds(d));
    }
}

TEST_F(HairTest, TruncatedFilesNeverReadPastTheirBytes)
{
    HairSceneObject* h = groom("Hair");
    h->setCurveDesc(twoStrands(), HairSceneObject::WidthPerPoint);
    MemoryWriteStream out(4096, 1 << 20);
    {
        Serializer s(&out);
        h->write(s);
    }
    const std::string bytes((const char*)out.data, (size_t)out.length());
    QuietLog quiet;
    // Prefixes grow in steps of 7 bytes from an empty input, so cuts land at varying places inside
    // fields and blocks. The curves may come out full or empty, but they must be consistent.
    for (size_t length = 0; length < bytes.size(); length += 7) {
        SmartReference<HairSceneObject> read = readGroom(bytes.substr(0, length));
        EXPECT_TRUE(HairSceneObject::curvesInBounds(read->getCurveDesc())) << length;
    }
    // Every byte flipped in turn.
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string corrupt = bytes;
        corrupt[at] = char(corrupt[at] ^ 0xA5);
        SmartReference<HairSceneObject> read = readGroom(corrupt);
        EXPECT_TRUE(HairSceneObject::curvesInBounds(read->getCurveDesc())) << at;
    }
}

TEST_F(HairTest, PanelClampsATypedDensityAndKeepsTessellationOffForLinearCurves)
{
    HairSceneObject* a = groom("A");
    HairSceneObject* b = groom("B");
    a->setCurveDesc(twoStrands(), HairSceneObject::NoWidths);
    SmartReference<AutoWindow> panel(new AutoWindow());
    // The panel belongs to A, which is linear, while B still has its default curves. Tessellation
    // is disabled for the pair.
    a->placeGUIMultiSelect(panel.get(), {a, b});
    auto* tessellation = findControl<Slider>(panel.get(), "Strand Tessellation");
    auto* density = findControl<Slider>(panel.get(), "Strand Density");
    ASSERT_TRUE(tessellation && density);
    EXPECT_FALSE(tessellation->getEnabled());
    struct Case {
        float typed, stored;
    };
    for (const Case& c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.3f}}) {
        // Goes through the slider's converter as typed text would, not through the setter, because
        // the clamp to 0..1 is under test: 1.5 is stored as 1.0 and -0.2 as 0.0, in both grooms.
        density->getConverter().fromFloat(c.typed);
        EXPECT_EQ(a->strandDensity, c.stored) << c.typed;
        EXPECT_EQ(b->strandDensity, c.stored) << c.typed;
    }
}

TEST(HairBounds, DecodingUndoesTheEncodingAndWidensFlatAxes)
{
    struct Case {
        const char* name;
        std::vector<float> positions;
        vec3 low, high;
    };
    // Raw bits of negative floats grow as the value falls, so mixed signs test that the encoding
    // keeps order. A single point is flat on three axes, and each is widened by 0.0001 on either
    // side.
    const Case cases[] = {
        {"mixed signs", {-2.0f, 0.5f, -0.0f, 3.0f, -1.5f, 4.0f}, vec3(-2.0f, -1.5f, -0.0f), vec3(3.0f, 0.5f, 4.0f)},
        {"flat in y", {-1.0f, 2.0f, 0.0f, 1.0f, 2.0f, 5.0f}, vec3(-1.0f, 2.0f - 0.0001f, 0.0f),
         vec3(1.0f, 2.0f + 0.0001f, 5.0f)},
        {"one point", {1.0f, -1.0f, 0.0f}, vec3(1.0f - 0.0001f, -1.0f - 0.0001f, -0.0001f),
         vec3(1.0f + 0.0001f, -1.0f + 0.0001f, 0.0001f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < c.positions.size() / 3; ++i)
            indices.push_back(i);
        uint32_t words[6];
        HairSceneObject::encodeBounds(c.positions.data(), indices.data(), (uint32_t)indices.size(), words);
        const AxisBounds box = HairSceneObject::decodeBounds(words);
        // The float comparison allows a few units in the last place and treats -0 and 0 as equal,
        // so the sign of a zero is not checked.
        EXPECT_FLOAT_EQ(box.min.x, c.low.x);
        EXPECT_FLOAT_EQ(box.min.y, c.low.y);
        EXPECT_FLOAT_EQ(box.min.z, c.low.z);
        EXPECT_FLOAT_EQ(box.max.x, c.high.x);
        EXPECT_FLOAT_EQ(box.max.y, c.high.y);
        EXPECT_FLOAT_EQ(box.max.z, c.high.z);
    }
}

TEST_F(HairTest, InfoLinesSumTheSelectionAndMarkDifferencesMixed)
{
    HairSceneObject* a = groom("A");
    HairSceneObject* b = groom("B");
    a->setCurveDesc(twoStrands(), HairSceneObject::NoWidths);
    CurveDesc withUVs = twoStrands();
    withUVs.rootUVs.push_back(vec2(0, 0));
    withUVs.rootUVs.push_back(vec2(1, 1));
    b->setCurveDesc(std::move(withUVs), HairSceneObject::NoWidths);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    a->addChild(sub.get(), false);
    // Set after setCurveDesc, because rebuilding the render data publishes the strands' own ranges
    // to the first sub-mesh child. 3,000,000 indices make 1,000,000 triangles, enough to show the
    // digit grouping.
    sub->setIndexRange(SubMeshIndexRange{0, 3000000, 0, 0});
    const std::vector<std::string> one = HairSceneObject::infoLines({a});
    const std::vector<std::string> both = HairSceneObject::infoLines({a, b});
    EXPECT_EQ(one, (std::vector<std::string>{"Curve Type: Linear", "Curve Basis: None", "Root UVs: Auto",
                                               "Triangles: 1,000,000", "Control Points: 6", "Knots: 0",
                                               "Strands: 2"}));
    // A has no root UVs and B has one per strand, so this line differs between them; the counts
    // are summed instead, 6 + 6 points and 2 + 2 strands.
    EXPECT_EQ(both[2], "Root UVs: mixed");
    EXPECT_EQ(both[0], "Curve Type: Linear");
    EXPECT_EQ(both[4], "Control Points: 12");
    EXPECT_EQ(both[6], "Strands: 4");
}

TEST_F(HairTest, ScalingUnitsScalesPointsAndWidths)
{
    HairSceneObject* h = groom("Hair");
    h->setCurveDesc(twoStrands(), HairSceneObject::WidthPerPoint);
    const uint64_t generation = h->generation;
    // A factor of 1 must leave the points as they are; the next call then starts from the original
    // values.
    h->scaleUnits(1.0f, false);
    EXPECT_FLOAT_EQ(h->getCurveDesc().controlPoints[4].x, 1.0f);
    h->scaleUnits(100.0f, false);
    const vec4 p = h->getCurveDesc().controlPoints[4];
    EXPECT_FLOAT_EQ(p.x, 100.0f);
    EXPECT_FLOAT_EQ(p.y, 100.0f);
    // The width in w scales with the position, 0.1 to 10, so strands keep their proportions.
    EXPECT_FLOAT_EQ(p.w, 10.0f);
    EXPECT_GT(h->generation, generation);
}

TEST_F(HairTest, TheRenderDataHashFollowsCurvesTessellationAndDensityOnly)
{
    HairSceneObject* a = groom("A");
    HairSceneObject* b = groom("B");
    a->setCurveDesc(twoStrands(), HairSceneObject::NoWidths);
    b->setCurveDesc(twoStrands(), HairSceneObject::NoWidths);
    EXPECT_EQ(a->getHash(), b->getHash());
    b->strandWidth = 3.0f;  // the geometry pass reads it, the evaluation does not
    b->castShadows = false;
    EXPECT_EQ(a->getHash(), b->getHash());
    b->setStrandDensity(0.5f);
    EXPECT_NE(a->getHash(), b->getHash());
    // Each setting is put back before the next one changes, so every difference has a single
    // cause. It also shows that the hash depends on values, not on how often a setter ran.
    b->setStrandDensity(1.0f);
    b->setStrandTessellation(0.5f);
    EXPECT_NE(a->getHash(), b->getHash());
    b->setStrandTessellation(0.25f);
    CurveDesc moved = twoStrands();
    // Strand 1 now covers points 2 to 4, still in bounds, while the points themselves are
    // unchanged. The hash must therefore include the segments.
    moved.curves[1].firstControlPoint = 2;
    b->setCurveDesc(std::move(moved), HairSceneObject::NoWidths);
    EXPECT_NE(a->getHash(), b->getHash());
}

TEST_F(HairTest, MotionHintsFollowMovesWithValidHistory)
{
    HairSceneObject* h = groom("Hair");
    matrix moved;
    moved[12] = 2.0f;
    // A freshly shown or loaded groom has no history: its first move is no motion.
    h->setLocalTransform(moved);
    h->update();
    EXPECT_FALSE(h->motionHint());
    EXPECT_FALSE(h->motionHistoryHint());
    // Without history the previous transform is set to the current one, so the first placement
    // yields no velocity.
    EXPECT_EQ(h->getRenderable().previousTransform[12], 2.0f);

    // With history, a move keeps last frame's transform for the velocity.
    matrix further;
    further[12] = 5.0f;
    h->setLocalTransform(further);
    // If every change saved the current transform as the previous one, this call would store 5 and
    // the motion from 2 to 5 would be lost.
    h->setLocalTransform(further);  // a second change in the frame keeps the first one's start
    h->update();
    EXPECT_TRUE(h->motionHint());
    EXPECT_TRUE(h->motionHistoryHint());
    EXPECT_EQ(h->getRenderable().previousTransform[12], 2.0f);
    EXPECT_EQ(h->getRenderable().transform[12], 5.0f);

    // A frame without a move catches the previous transform up.
    h->update();
    EXPECT_FALSE(h->motionHint());
    EXPECT_EQ(h->getRenderable().previousTransform[12], 5.0f);

    // Becoming visible again starts without history.
    h->setHidden(true, true);
    // Nothing moves between hiding and showing, so the missing history comes from the change of
    // visibility alone.
    h->setHidden(false, true);
    h->update();
    EXPECT_FALSE(h->motionHistoryHint());
}

TEST_F(HairTest, TheTraceHashFollowsTheVisibleSubMeshesAndTheGeneration)
{
    HairSceneObject* h = groom("Hair");
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    h->addChild(sub, false);
    const uint64_t visible = h->computeHash(false);
    // With nothing hidden, both forms of the hash cover the same sub-meshes and agree.
    EXPECT_EQ(h->computeHash(true), visible);
    EXPECT_FALSE(h->getHiddenForTrace());
    sub->setHidden(true, true);
    EXPECT_NE(h->computeHash(false), visible);
    EXPECT_EQ(h->computeHash(true), visible);
    // The groom itself is not hidden; having its only sub-mesh hidden is enough to keep it out of
    // tracing.
    EXPECT_TRUE(h->getHiddenForTrace());
    // Uses the setter because it raises the generation, which this hash includes. getHash, by
    // contrast, ignores the width.
    h->setStrandWidth(0.5f);
    EXPECT_NE(h->computeHash(true), visible);
}

}  // namespace
