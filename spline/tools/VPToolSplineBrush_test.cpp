#include "spline/tools/VPSplineTools.h"

#include "scene/History.h"
#include "spline/tools/SplineDelegateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// The sketch brush over a plain spline: the pointer is the sample (no camera), and the
// point under it is what the test says.
class SketchTool : public VPToolSplineBrush {
public:
    SplineDelegate* getDelegate(Viewport*) const override { return delegate; }
    void updateInputParams(Viewport*, const vec4& position, bool, bool) override
    {
        currentParams.value = vec4(position.x, position.y, 0.0f, 1.0f);
        currentParams.submesh = submesh;
        editOnPlane = true;
        hoveredPoint = hover;
    }
    TestSplineDelegate* delegate = nullptr;
    SplineSubPoint hover;
    SubMeshSceneObject* submesh = nullptr;
};

// A spline whose shapes keep to the sub-mesh they were started on (only the address is
// compared): as a surface spline keeps a shape to its mesh object.
class OneMeshSpline : public SplineBase {
public:
    bool UICheckSubmeshIsValid(const SubMeshSceneObject* picked, int32_t shape) const override
    {
        return shape == -1 || picked == own;
    }
    const SubMeshSceneObject* own = nullptr;
};

class VPToolSplineBrushTest : public ::testing::Test {
protected:
    VPToolSplineBrushTest()
    {
        tool.delegate = &delegate;
        tool.setActive(true);
        History::getAndClearHint();
    }
    ~VPToolSplineBrushTest() override { History::getAndClearHint(); }
    // A press at the first position, then drag steps through the rest.
    void sketch(const std::vector<vec2>& at, bool release = true)
    {
        ASSERT_TRUE(tool.VPMouseDown(nullptr, vec4(at[0].x, at[0].y, 0, 1), 1, false));
        tool.mouseHeld = true;
        for (size_t i = 1; i < at.size(); ++i)
            tool.VPMouseDrag(nullptr, vec4(at[i].x, at[i].y, 0, 1), 1);
        if (release)
            tool.VPMouseUp(nullptr);
    }
    static std::vector<vec2> wave(float from, float to, int steps)
    {
        std::vector<vec2> out;
        for (int i = 0; i <= steps; ++i) {
            const float x = from + (to - from) * float(i) / float(steps);
            out.push_back(vec2(x, 0.5f * std::sin(3.0f * x)));
        }
        return out;
    }
    TestSplineDelegate delegate;
    SketchTool tool;
};

// A drag with nothing selected makes a new "Sketch" shape that follows the pointer; a
// long stroke locks its established points down as it goes, leaving a tail of at most
// six points to refit; the edit is one "Spline Sketch" step.
TEST_F(VPToolSplineBrushTest, ADragMakesANewSketchShapeAndLocksItsEstablishedPoints)
{
    EXPECT_EQ(tool.mode(), SplineToolAction::Sketch);
    EXPECT_FALSE(tool.VPMouseDown(nullptr, vec4(0, 0, 0, 1), 3, false)) << "the right button";
    const std::vector<vec2> stroke = wave(0.0f, 6.0f, 240);
    ASSERT_TRUE(tool.VPMouseDown(nullptr, vec4(stroke[0].x, stroke[0].y, 0, 1), 1, false));
    tool.mouseHeld = true;
    for (size_t i = 1; i < stroke.size(); ++i) {
        tool.VPMouseDrag(nullptr, vec4(stroke[i].x, stroke[i].y, 0, 1), 1);
        // What a lock-down leaves to refit: the last six points and the samples after them.
        if (tool.createdShape >= 0 && tool.pointsLocked > 0) {
            EXPECT_LE(tool.pointsLocked, delegate.spline->getPointsInShape(tool.createdShape));
        }
    }
    EXPECT_EQ(History::getAndClearHint(), "Spline Sketch");
    tool.VPMouseUp(nullptr);
    ASSERT_EQ(delegate.spline->getShapeCount(), 1);
    const SplineShape& made = delegate.spline->getShape(0);
    EXPECT_EQ(made.name, "Sketch 1");
    EXPECT_FALSE(delegate.spline->shapeIsClosed(0));
    ASSERT_GT(made.size(), VPToolSplineBrush::kUnlockedPoints);
    EXPECT_GT(tool.pointsLocked, 0) << "the stroke's start was locked down";
    EXPECT_NEAR(made.points.front().position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(made.points.back().position.x, 6.0f, 0.05f);
    // Every point lies on the stroke.
    for (const SplinePoint& p : made.points)
        EXPECT_NEAR(p.position.y, 0.5f * std::sin(3.0f * p.position.x), 0.02f) << p.position.x;
    EXPECT_TRUE(tool.strokeSamples.empty());
    EXPECT_FALSE(tool.sketching);
}

// With the last point of an open shape selected the sketch continues that shape; a
// point of a closed shape is passed over (a new shape starts).
TEST_F(VPToolSplineBrushTest, ASketchContinuesTheOpenShapeWhoseEndIsSelected)
{
    sketch(wave(0.0f, 2.0f, 60));
    ASSERT_EQ(delegate.spline->getShapeCount(), 1);
    const int32_t before = delegate.spline->getPointsInShape(0);
    delegate.selectPoint(0, before - 1, false, false);
    sketch(wave(2.0f, 4.0f, 60));
    ASSERT_EQ(delegate.spline->getShapeCount(), 1) << "no new shape";
    EXPECT_GT(delegate.spline->getPointsInShape(0), before);
    EXPECT_NEAR(delegate.spline->getShape(0).points.back().position.x, 4.0f, 0.05f);

    delegate.spline->getShape(0).looped = true;
    delegate.selectPoint(0, 0, false, false);
    sketch(wave(0.0f, 2.0f, 60));
    EXPECT_EQ(delegate.spline->getShapeCount(), 2) << "a closed shape is not continued";
}

// Dragging back onto the shape's first point closes it; later drags change nothing
// until the release, and while held only that point can be hovered.
TEST_F(VPToolSplineBrushTest, DraggingOntoTheOtherEndClosesTheShape)
{
    std::vector<vec2> ring;
    for (int i = 0; i <= 80; ++i) {
        const float a = 6.2831853f * 0.9f * float(i) / 80.0f;
        ring.push_back(vec2(std::cos(a), std::sin(a)));
    }
    sketch(ring, false);
    ASSERT_EQ(tool.createdShape, 0);
    EXPECT_FALSE(tool.ignoreFeature(SplineSubPoint{0, 0})) << "the closing target";
    EXPECT_TRUE(tool.ignoreFeature(SplineSubPoint{1, 0}));
    tool.hover = SplineSubPoint{0, 0};
    tool.VPMouseDrag(nullptr, vec4(1.0f, 0.0f, 0, 1), 1);
    EXPECT_TRUE(delegate.spline->shapeIsClosed(0));
    EXPECT_FALSE(tool.sketching);
    const uint64_t closed = delegate.spline->getHash();
    tool.hover = SplineSubPoint{};
    tool.VPMouseDrag(nullptr, vec4(0.0f, -2.0f, 0, 1), 1);
    EXPECT_EQ(delegate.spline->getHash(), closed) << "nothing more after closing";
    tool.VPMouseUp(nullptr);
}

// A stroke that runs off its shape's mesh onto another takes no samples there: the
// shape ends where the pointer left its own mesh.
TEST_F(VPToolSplineBrushTest, AStrokeRunningOntoAMeshItsShapeRefusesTakesNoSamplesThere)
{
    auto* spline = new OneMeshSpline;
    delegate.spline = SmartReference<SplineBase>(spline);
    int own = 0, other = 0;  // stand-ins: only their addresses are compared
    spline->own = reinterpret_cast<SubMeshSceneObject*>(&own);
    tool.submesh = reinterpret_cast<SubMeshSceneObject*>(&own);
    sketch(wave(0.0f, 2.0f, 60), false);
    ASSERT_EQ(tool.createdShape, 0);
    tool.submesh = reinterpret_cast<SubMeshSceneObject*>(&other);
    for (const vec2& at : wave(2.0f, 4.0f, 60))
        tool.VPMouseDrag(nullptr, vec4(at.x, at.y, 0, 1), 1);
    tool.VPMouseUp(nullptr);
    ASSERT_EQ(spline->getShapeCount(), 1);
    EXPECT_NEAR(spline->getShape(0).points.back().position.x, 2.0f, 0.05f) << "no point on the other mesh";
}

}  // namespace
}  // namespace qorv
