// The fill program's key: what changes the generated expression changes the hash, what
// does not (points moving) keeps it; and the defines the program is made with.
#include "spline/tools/SplineFill.h"

#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qorv {
namespace {

// Each case builds its own spline with four-point shapes A, B and C at indices 0, 1 and 2, so an
// edit from one case never carries over into the next.
TEST(SplineFillKey, HashFollowsTheHierarchyNotThePoints)
{
    struct Case {
        const char* what;
        std::function<void(SplineBase&)> edit;
        // False asks for more than an equal hash: the generated expression must also stay the
        // same, character for character.
        bool changes;
    };
    const Case cases[] = {
        {"a point moves", [](SplineBase& s) { s.getShape(0).points[1].position.x += 0.2f; }, false},
        {"a name changes", [](SplineBase& s) { s.renameShape(1, "Other"); }, false},
        {"B nested into A", [](SplineBase& s) { s.addShapeChild(0, 1, 0); }, true},
        {"C hidden", [](SplineBase& s) { s.setShapeVisible(2, false); }, true},
        {"B subtracted", [](SplineBase& s) { s.setShapeMode(1, SplineBooleanMode::Subtract); }, true},
        {"A loses its points (a group)", [](SplineBase& s) { s.getShape(0).points.clear(); }, true},
        {"root order swapped", [](SplineBase& s) { std::swap(s.rootKids[0], s.rootKids[1]); }, true},
        {"a shape added", [](SplineBase& s) { addDelegateTestShape(s, "D", 3); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<SplineBase> spline(new SplineBase);
        for (const char* name : {"A", "B", "C"})
            addDelegateTestShape(*spline, name, 4);
        // The hash and the expression are both taken before the edit, as the edit changes the
        // spline in place.
        const uint64_t before = SplineFill::hierarchyHash(*spline);
        const std::string codeBefore = spline->getHierarchyAsShaderCode();
        c.edit(*spline);
        // Comparing the outcome of != with the flag covers both directions: a hash that fails to
        // change and one that changes without need both fail here.
        EXPECT_EQ(SplineFill::hierarchyHash(*spline) != before, c.changes);
        if (!c.changes) {
            EXPECT_EQ(spline->getHierarchyAsShaderCode(), codeBefore);
        }
    }
}

TEST(SplineFillKey, DefinesCarryTheExpressionAndTheCount)
{
    SmartReference<SplineBase> spline(new SplineBase);
    addDelegateTestShape(*spline, "A", 4);
    addDelegateTestShape(*spline, "B", 4);
    spline->setShapeMode(1, SplineBooleanMode::Subtract);
    const ShaderResourceDesc desc = SplineFill::makeDesc(*spline);
    std::string equation, count;
    bool output3d = false, plane = false;
    // A define that is absent leaves its string empty, so a missing SHAPE_COUNT fails against "2"
    // below.
    for (const ShaderResourceDesc::Define& d : desc.defines) {
        equation = d.name == "ALL_SHAPES_EQUATION" ? d.value : equation;
        count = d.name == "SHAPE_COUNT" ? d.value : count;
        output3d |= d.name == "OUTPUT_3D";
        plane |= d.name == "USE_PLANE";
    }
    EXPECT_TRUE(output3d && plane);
    EXPECT_EQ(count, "2");
    EXPECT_EQ(equation, spline->getHierarchyAsShaderCode());
    EXPECT_EQ(equation.find('\n'), std::string::npos) << "one line";

    // Lines: four segments per looped square, counted from the first.
    spline->setShapeLooped(0, true);
    // The ranges hold a first segment and a segment count for each shape: A gives 0 and 4, so B
    // starts at 4.
    const SplineFill::Lines lines = SplineFill::packLines(*spline);
    ASSERT_EQ(lines.ranges.size(), 4u);
    EXPECT_EQ(lines.ranges[0], 0u);
    EXPECT_EQ(lines.ranges[1], 4u);
    EXPECT_EQ(lines.ranges[2], 4u);
    // The end of the last range is the total number of segments, and each takes 8 values. B's own
    // count is read from ranges[3] because only A was set to looped here; a count of 4 would make
    // (4 + 4) * 8 = 64 values.
    EXPECT_EQ(lines.segments.size(), size_t(lines.ranges[2] + lines.ranges[3]) * 8);
}

} // namespace
} // namespace qorv
