#include "spline/SplineMiterer.h"

#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/MeshTestShapes.h"
#include "geometry/Vec4Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

constexpr float kMitreTestSpacing = 0.005f;
constexpr float kMitreTestHalfWidth = 0.04f;
constexpr float kMitreTestPi = 3.14159265f;

// Restores the process-wide draw switches a test changed.
struct MitreTestSwitches {
    DiscretizedSpline::DrawOptions saved = DiscretizedSpline::drawOptions;
    ~MitreTestSwitches() { DiscretizedSpline::drawOptions = saved; }
};

// Two straight legs of `legSamples` samples each meeting at a corner in (1, 0, 1) on a
// flat grid facing +y, turning by `degrees` (positive about +y for sign +1).
struct MitreTestRun {
    SmartReference<Mesh> mesh = test::makeGrid(64, 2.0f);
    std::vector<DSpline::Point> points;
    uint32_t corner = 0;
    vec4 cornerPosition{1.0f, 0.0f, 1.0f, 1.0f};

    MitreTestRun(float degrees, int legSamples = 120, float sign = 1.0f)
    {
        const float turn = degrees * kMitreTestPi / 180.0f * sign;
        const vec4 dirIn(1.0f, 0.0f, 0.0f, 0.0f);
        const vec4 dirOut(std::cos(turn), 0.0f, -std::sin(turn), 0.0f);
        const vec4 up(0.0f, 1.0f, 0.0f, 0.0f);
        for (int k = legSamples; k >= 1; --k)
            add(cornerPosition - dirIn * (kMitreTestSpacing * float(k)), dirIn, up);
        corner = uint32_t(points.size());
        add(cornerPosition, geom::normalize3(dirIn + dirOut), up);
        points.back().joinType = 5;
        for (int k = 1; k <= legSamples; ++k)
            add(cornerPosition + dirOut * (kMitreTestSpacing * float(k)), dirOut, up);
        points.front().kind = points.back().kind = 3;
    }

    // Path building leaves the samples next to a corner as interior ones: the room the
    // mitre is written into.
    void makeInteriorNearCorner(float radius)
    {
        for (DSpline::Point& p : points)
            if (p.joinType != 5 && geom::length3(p.position - cornerPosition) < radius)
                p.kind = 1;
    }

    void add(const vec4& position, const vec4& tangent, const vec4& up)
    {
        DSpline::Point p;
        p.position = position;
        p.normal = up;
        p.side = geom::normalize3(geom::cross3(tangent, up));
        p.distance = points.empty() ? 0.0f : points.back().distance + kMitreTestSpacing;
        const MeshEditor::TriangleIntersection hit =
            MeshEditor::rayIntersect(mesh.get(), position + up, -up, true, 0, mesh->indexCount);
        p.triangle = hit.hit ? int32_t(hit.triangle) : -1;
        p.sourceIndex = int32_t(points.size());
        points.push_back(p);
    }

    SplineMiterer mitre(bool filled = false)
    {
        return SplineMiterer(points.data(), uint32_t(points.size()), corner, false, kMitreTestHalfWidth, true, filled,
                             mesh.get(), matrix());
    }
};

float mitreTestDistance(const vec4& a, const vec4& b)
{
    return geom::length3(a - b);
}

TEST(SplineMiterer, SharpCornersMeetTheInnerEdgesAndExtendStraight)
{
    MitreTestSwitches switches;
    for (float sign : {1.0f, -1.0f}) {
        for (float degrees : {120.0f, 140.0f, 160.0f}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, sign " << sign);
            const float reach = kMitreTestHalfWidth * std::tan(degrees * 0.5f * kMitreTestPi / 180.0f);

            // Without the outer-edge alignment the extensions are the plain surface walks.
            DiscretizedSpline::drawOptions.switch4 = 0;
            MitreTestRun run(degrees, 120, sign);
            run.makeInteriorNearCorner(0.6f * reach);
            const size_t before = run.points.size();
            const SplineMiterer m = run.mitre();
            ASSERT_TRUE(m.cornerValid);
            ASSERT_FALSE(m.declined);
            EXPECT_FALSE(m.usedFallback);
            EXPECT_NEAR(m.cornerAngleDegrees, degrees, 0.05f);
            EXPECT_EQ(m.turnsPositive, sign > 0);
            EXPECT_EQ(run.points.size(), before);
            EXPECT_NEAR(mitreTestDistance(run.points[size_t(m.startIndex)].position, run.cornerPosition), reach, 1e-4f);
            // The end is the sample after the moved one: within one sample of the meeting point.
            EXPECT_NEAR(mitreTestDistance(run.points[size_t(m.endIndex)].position, run.cornerPosition), reach,
                        kMitreTestSpacing + 1e-4f);
            EXPECT_EQ(run.points[size_t(m.startIndex)].joinType, 12);
            EXPECT_EQ(run.points[size_t(m.endIndex)].joinType, 13);

            for (const std::vector<DSpline::Point>* path : {&m.extensionIn, &m.extensionOut}) {
                ASSERT_GE(path->size(), 2u);
                const vec4 first = path->front().position, last = path->back().position;
                EXPECT_NEAR(mitreTestDistance(first, run.cornerPosition), 0.0f, 1e-5f);
                EXPECT_NEAR(mitreTestDistance(last, first), reach, kMitreTestSpacing);
                EXPECT_EQ(path->back().joinType, 9);
                for (const DSpline::Point& p : *path) {
                    // On the straight line from the corner to the end, on the surface.
                    float t = 0.0f;
                    EXPECT_LT(GeomUtil::pointSegmentDistance(p.position, first, last, t), 1e-5f);
                    EXPECT_NEAR(p.position.y, 0.0f, 1e-6f);
                    EXPECT_EQ(p.auxiliary, 1);
                }
            }
            // The incoming extension continues the incoming leg past the corner.
            const vec4 ahead = m.extensionIn.back().position - run.cornerPosition;
            EXPECT_NEAR(ahead.x / geom::length3(ahead), 1.0f, 1e-4f);

            // The stretch between start and end: corner copies, mitre samples, dropped rest.
            int copies = 0, dropped = 0;
            for (int32_t k = m.startIndex + 1; k < m.endIndex; ++k) {
                const DSpline::Point& p = run.points[size_t(k)];
                copies += p.joinType == 11;
                dropped += p.kind == 0;
                if (p.kind != 0) {
                    EXPECT_TRUE(p.joinType == 9 || p.joinType == 10 || p.joinType == 11) << k;
                    EXPECT_EQ(p.joinDataB, run.cornerPosition);
                }
            }
            EXPECT_EQ(copies, 2);
            EXPECT_GT(dropped, 0);

            // With the alignment (the default) the mitre is built as well.
            DiscretizedSpline::drawOptions.switch4 = 1;
            MitreTestRun aligned(degrees, 120, sign);
            aligned.makeInteriorNearCorner(0.6f * reach);
            const SplineMiterer a = aligned.mitre();
            EXPECT_FALSE(a.declined);
            EXPECT_EQ(aligned.points[size_t(a.endIndex)].joinType, 13);
            // The two extensions end where their outer edges meet.
            ASSERT_FALSE(a.extensionIn.empty() || a.extensionOut.empty());
            const float outer = a.flipped ? -kMitreTestHalfWidth : kMitreTestHalfWidth;
            const DSpline::Point& endIn = a.extensionIn.back();
            const DSpline::Point& endOut = a.extensionOut.back();
            EXPECT_LT(mitreTestDistance(endIn.position + endIn.side * outer, endOut.position + endOut.side * outer),
                      1e-5f);
        }
    }
}

bool mitreTestSame(const std::vector<DSpline::Point>& a, const std::vector<DSpline::Point>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(DSpline::Point)) == 0;
}

TEST(SplineMiterer, DeclinedCornersLeaveTheRunAlone)
{
    MitreTestSwitches switches;
    struct Case {
        const char* what;
        float degrees;
        bool cornerValid;
    };
    for (const Case& c : {Case{"100 degrees", 100.0f, true}, Case{"175 degrees", 175.0f, true}}) {
        MitreTestRun run(c.degrees);
        const std::vector<DSpline::Point> before = run.points;
        const SplineMiterer m = run.mitre();
        EXPECT_EQ(m.cornerValid, c.cornerValid) << c.what;
        EXPECT_TRUE(m.declined) << c.what;
        EXPECT_TRUE(mitreTestSame(run.points, before)) << c.what;
    }

    MitreTestRun run(120.0f);
    const std::vector<DSpline::Point> before = run.points;
    // The last sample of an open run cannot be a corner.
    run.points.back().joinType = 5;
    SplineMiterer last(run.points.data(), uint32_t(run.points.size()), uint32_t(run.points.size() - 1), false,
                       kMitreTestHalfWidth, true, false, run.mesh.get(), matrix());
    EXPECT_TRUE(last.declined);
    EXPECT_FALSE(last.cornerValid);
    run.points.back().joinType = 0;
    // No mesh, or mitres switched off.
    SplineMiterer noMesh(run.points.data(), uint32_t(run.points.size()), run.corner, false, kMitreTestHalfWidth, true,
                         false, nullptr, matrix());
    EXPECT_TRUE(noMesh.cornerValid && noMesh.declined);
    DiscretizedSpline::drawOptions.switch9 = 0;
    const SplineMiterer off = run.mitre();
    EXPECT_TRUE(off.cornerValid && off.declined);
    EXPECT_TRUE(mitreTestSame(run.points, before));
    // A sample that is no corner: nothing at all.
    const SplineMiterer plain(run.points.data(), uint32_t(run.points.size()), 5, false, kMitreTestHalfWidth, true,
                              false, run.mesh.get(), matrix());
    EXPECT_FALSE(plain.cornerValid || plain.declined);
    // Runs too short to hold a corner, and no samples.
    EXPECT_TRUE(SplineMiterer(run.points.data(), 2, 0, true, 0.1f, true, false, run.mesh.get(), matrix()).declined);
    EXPECT_FALSE(SplineMiterer(nullptr, 10, 3, false, 0.1f, true, false, run.mesh.get(), matrix()).cornerValid);
}

TEST(SplineMiterer, ShortLegsFallBackToAFixedStretch)
{
    // Legs too short for the inner edges to meet: the opening stays under 1.5 h.
    MitreTestRun run(120.0f, 7);
    const SplineMiterer m = run.mitre();
    ASSERT_FALSE(m.declined);
    EXPECT_TRUE(m.usedFallback);
    EXPECT_EQ(m.startIndex, int32_t(run.corner) - 5);
    EXPECT_EQ(m.endIndex, int32_t(run.corner) + 5);
    EXPECT_EQ(run.points[size_t(m.startIndex)].joinType, 12);
    EXPECT_EQ(run.points[size_t(m.endIndex)].joinType, 13);
    // Still shorter: too little opening to mitre at all.
    MitreTestRun tiny(120.0f, 4);
    const std::vector<DSpline::Point> before = tiny.points;
    EXPECT_TRUE(tiny.mitre().declined);
    EXPECT_EQ(std::memcmp(before.data(), tiny.points.data(), before.size() * sizeof(DSpline::Point)), 0);
}

TEST(SplineMiterer, FilledUnflippedKeepsTwoExtensionSamplesAndLoopsStayClosed)
{
    MitreTestSwitches switches;
    MitreTestRun run(140.0f);
    const SplineMiterer m = run.mitre(true);
    ASSERT_FALSE(m.declined);
    ASSERT_FALSE(m.flipped);
    for (const std::vector<DSpline::Point>* path : {&m.extensionIn, &m.extensionOut}) {
        EXPECT_EQ(path->size(), 2u);
        for (const DSpline::Point& p : *path)
            EXPECT_EQ(p.extension, 1);
    }

    // A closed loop with its corner in the middle; the closing copy follows the first sample.
    MitreTestRun loop(140.0f, 60);
    loop.points.back().kind = 2;
    loop.points.front().kind = 2;
    loop.points.push_back(loop.points.front());
    SplineMiterer closed(loop.points.data(), uint32_t(loop.points.size()), loop.corner, true, kMitreTestHalfWidth,
                         true, false, loop.mesh.get(), matrix());
    EXPECT_TRUE(closed.cornerValid);
    EXPECT_EQ(std::memcmp(&loop.points.back(), &loop.points.front(), sizeof(DSpline::Point)), 0);
}

} // namespace
} // namespace qorv
