/*
 * Builds small Ogawa archives in memory, translates them and checks the resulting groom. A Curves
 * value describes one archive, writeCurves lays it out through nested Props, and translate opens
 * the bytes and runs translateGroom on them at time 0. Each table row adds a check of its own for
 * the fields it is about. The last test does the same with a reference archive, where one is
 * installed.
 */
#include "io/alembic/AbcGroom.h"

#include "io/alembic/AbcTestFiles.h"
#include "io/alembic/OgawaTestWriter.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

using namespace test;

// Properties of one compound, written as they are added.
struct Props {
    // Shared by the compounds of one archive, so it must outlive them.
    OgawaWriter& w;
    // Runs parallel to headers: entry i is the group of the property that headers[i] describes, so
    // each method adds to both.
    std::vector<uint64_t> groups;
    std::vector<TestPropertyHeader> headers;

    template <typename T>
    void array(const std::string& name, Pod pod, uint32_t extent, const std::vector<T>& values,
               const std::string& meta = "") {
        TestPropertyHeader h = property(name, PropertyType::Array, pod, extent);
        h.metaData = meta;
        headers.push_back(h);
        // An array's group has two entries, the values and a bare kDataBit; a scalar's has the
        // values alone.
        groups.push_back(w.group({w.data(sampleBytes(values.data(), values.size() * sizeof(T))), OgawaFile::kDataBit}));
    }
    void scalar(const std::string& name, const std::vector<uint8_t>& values) {
        headers.push_back(property(name, PropertyType::Scalar, Pod::U8, uint32_t(values.size())));
        groups.push_back(w.group({w.data(sampleBytes(values.data(), values.size()))}));
    }
    void compound(const std::string& name, Props& inner) {
        headers.push_back(property(name, PropertyType::Compound));
        // Finishing the inner compound here writes its group first, as the outer one needs its
        // position. Properties added to inner later would be lost.
        groups.push_back(inner.finish());
    }
    uint64_t finish() {
        // The headers go last, after one entry for each property. Call finish once, since it
        // appends to groups.
        groups.push_back(w.data(propertyHeaderBytes(headers)));
        return w.group(groups);
    }
};

// The format's codes: types cubic 0, linear 1; bases none 0, Bezier 1, B-spline 2, Catmull-Rom 3.
struct Curves {
    std::vector<float> points;
    std::vector<int32_t> counts;
    // The defaults give a cubic B-spline.
    uint8_t type = 0, basis = 2;
    // Adds properties to .geom and .arbGeomParams while both are still open; may be null.
    std::function<void(Props& geom, Props& arb)> extra;
};

// Writes from the inside out, since a group lists its children by the positions they were written
// at: .geom, the properties around it, the object, then the root.
std::vector<uint8_t> writeCurves(const Curves& c) {
    OgawaWriter w;
    Props geom{w, {}, {}};
    geom.array("P", Pod::F32, 3, c.points, "geoScope=vtx;interpretation=point");
    geom.array("nVertices", Pod::I32, 1, c.counts);
    // translateGroom takes the type from byte 0 and the basis from byte 2.
    geom.scalar("curveBasisAndType", {c.type, 0, c.basis, 1});
    Props arb{w, {}, {}};
    if (c.extra)
        c.extra(geom, arb);
    // Left out when empty, so most rows also cover curves without arbitrary parameters.
    if (!arb.headers.empty())
        geom.compound(".arbGeomParams", arb);
    Props top{w, {}, {}};
    top.compound(".geom", geom);
    const uint64_t props = top.finish();
    const uint64_t object = w.group({props, w.data(objectHeaderBytes({}))});
    // The 0 stands where the object's own group has its properties. The schema text is what marks
    // the child as curves.
    const uint64_t root = w.group({0, object, w.data(objectHeaderBytes({{"hair", "schema=AbcGeom_Curve_v2", 0xFF}}))});
    finishArchive(w, root);
    return w.bytes();
}

// Each x equals the point's index and runs on from one curve to the next.
std::vector<float> line(int curves, int pointsEach) {
    std::vector<float> p;
    for (int i = 0; i < curves * pointsEach; ++i)
        p.insert(p.end(), {float(i), 0.0f, 0.0f});
    return p;
}

struct Translated {
    bool ok = false;
    GroomDesc desc;
    GroomNotes notes;
    std::string error;
};

Translated translate(const Curves& c) {
    const std::vector<uint8_t> bytes = writeCurves(c);
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Archive archive;
    Translated t;
    // An ASSERT macro returns without a value, so it cannot be used in a function that returns
    // Translated.
    EXPECT_TRUE(archive.open(&stream)) << archive.error();
    // The results are held by value in t, so they outlive the archive and stream closed on return.
    t.ok = translateGroom(archive.top().child("hair"), 0.0, t.desc, t.notes, t.error);
    return t;
}

TEST(AbcGroom, CurveKindsKnotsAndWidths) {
    const struct {
        const char* name;
        Curves curves;
        std::function<void(const Translated&)> check;
    } cases[] = {
        {"linear, constant width 0.005 becomes 1.0",
         {line(2, 3), {3, 3}, 1, 0, [](Props& g, Props&) { g.array("width", Pod::F32, 1, std::vector<float>{0.005f}, "geoScope=con"); }},
         [](const Translated& t) {
             EXPECT_EQ(t.desc.curveType, 0u);
             EXPECT_EQ(t.desc.curveBasis, 0u);
             EXPECT_EQ(t.desc.widthMode, 1u);
             EXPECT_TRUE(t.notes.widthTooSmall);
             // The single width 0.005 is not above 0.01, so it is replaced, and the constant scope
             // spreads 1.0 over both curves.
             for (size_t j = 0; j < 6; ++j)
                 EXPECT_EQ(t.desc.points[j * 4 + 3], 1.0f);
         }},
        {"cubic B-spline without knots: uniform knots per curve",
         {line(3, 4), {4, 4, 4}, 0, 2, nullptr},
         [](const Translated& t) {
             EXPECT_EQ(t.desc.curveType, 2u);
             EXPECT_EQ(t.desc.curveBasis, 2u);
             // Three curves × (4 points + degree 3 + 1) = 24. A failed ASSERT leaves this lambda,
             // so the indexing below does not run on a shorter list.
             ASSERT_EQ(t.desc.knots.size(), 24u);
             EXPECT_EQ(t.desc.knots[7], 7.0f);
             // The second curve's knots begin again at 0.
             EXPECT_EQ(t.desc.knots[8], 0.0f);
             EXPECT_EQ(t.desc.segments[1].knotStart, 8u);
             EXPECT_EQ(t.desc.segments[2].knotStart, 16u);
             EXPECT_EQ(t.desc.segments[2].knotCount, 8u);
             EXPECT_TRUE(t.desc.gpuEvaluable);
             EXPECT_TRUE(t.notes.uniformKnots);
         }},
        {"a 64-point B-spline is not GPU-evaluable",
         {line(1, 64), {64}, 0, 2, nullptr}, [](const Translated& t) { EXPECT_FALSE(t.desc.gpuEvaluable); }},
        {"B-spline knots short of the curves: uniform knots",
         {line(1, 4), {4}, 0, 2, [](Props& g, Props&) { g.array(".knots", Pod::F32, 1, std::vector<float>{0, 0, 1}); }},
         [](const Translated& t) {
             // The three stored knots are not kept: the 4-point curve needs 8 and gets new ones.
             EXPECT_EQ(t.desc.knots.size(), 8u);
             EXPECT_TRUE(t.notes.uniformKnots);
         }},
        {"cubic Bezier: no knots made",
         {line(1, 4), {4}, 0, 1, nullptr},
         [](const Translated& t) {
             EXPECT_EQ(t.desc.curveType, 2u);
             EXPECT_EQ(t.desc.curveBasis, 1u);
             EXPECT_TRUE(t.desc.knots.empty());
         }},
        {"Catmull-Rom becomes linear",
         {line(1, 4), {4}, 0, 3, nullptr},
         [](const Translated& t) {
             // The stored type is cubic, but basis code 3 maps to none, which forces linear.
             EXPECT_EQ(t.desc.curveType, 0u);
             EXPECT_EQ(t.desc.curveBasis, 0u);
         }},
        {"uniform widths short of the curves: 1.0",
         {line(3, 2), {2, 2, 2}, 1, 0, [](Props& g, Props&) { g.array("width", Pod::F32, 1, std::vector<float>{0.5f}, "geoScope=uni"); }},
         [](const Translated& t) {
             // Points 0, 2 and 5 lie on the first, second and third curves. Only the first has a
             // width in the file.
             EXPECT_EQ(t.desc.points[3], 0.5f);
             EXPECT_EQ(t.desc.points[2 * 4 + 3], 1.0f);
             EXPECT_EQ(t.desc.points[5 * 4 + 3], 1.0f);
             EXPECT_TRUE(t.notes.missingWidths);
         }},
        {"curves past the positions are dropped",
         {line(1, 10), {4, 4, 4}, 1, 0, nullptr},
         [](const Translated& t) {
             // Two curves use 8 of the 10 points; the third would end at 12.
             EXPECT_EQ(t.desc.segments.size(), 2u);
             EXPECT_EQ(t.notes.droppedCurves, 1u);
         }},
        {"Cd as RGBA8 per point",
         {line(1, 2), {2}, 1, 0, [](Props&, Props& a) {
              a.array("Cd", Pod::U8, 4, std::vector<uint8_t>{255, 0, 51, 7, 0, 255, 0, 9}, "geoScope=vtx");
          }},
         [](const Translated& t) {
             // 51 / 255 is 0.2, and the fourth bytes, 7 and 9, are dropped as alpha.
             EXPECT_EQ(t.desc.vertexColors, (std::vector<float>{1.0f, 0.0f, 0.2f, 0.0f, 1.0f, 0.0f}));
         }},
        {"one constant groom_color for every point",
         {line(1, 3), {3}, 1, 0, [](Props&, Props& a) {
              a.array("groom_color", Pod::F32, 3, std::vector<float>{0.25f, 0.5f, 0.75f}, "geoScope=con");
          }},
         [](const Translated& t) {
             // Floats 6 to 8 belong to the third point, so the one colour reached the last of
             // them.
             EXPECT_EQ(t.desc.vertexColors[6], 0.25f);
             EXPECT_EQ(t.desc.vertexColors[8], 0.75f);
         }},
        {"a uniform uv parameter wins over groom_root_uv",
         {line(2, 2), {2, 2}, 1, 0, [](Props& g, Props& a) {
              g.array("uv", Pod::F32, 2, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}, "geoScope=uni");
              // The nines would show up in rootUVs if this parameter were used.
              a.array("groom_root_uv", Pod::F32, 2, std::vector<float>{9, 9, 9, 9}, "geoScope=uni");
          }},
         [](const Translated& t) { EXPECT_EQ(t.desc.rootUVs, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Translated t = translate(c.curves);
        // Stops the whole test, so later rows do not run after a failed translation.
        ASSERT_TRUE(t.ok) << t.error;
        c.check(t);
    }
}

TEST(AbcGroom, ReferenceCurves) {
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    const std::vector<uint8_t> bytes = loadArchiveBytes(referenceArchives("ogawa") / "curves1.abc");
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Archive archive;
    ASSERT_TRUE(archive.open(&stream)) << archive.error();
    GroomDesc desc;
    GroomNotes notes;
    std::string error;
    const Object curves = archive.top().child("really_long_curves_name");
    ASSERT_TRUE(translateGroom(curves, 0.0, desc, notes, error)) << error;
    EXPECT_FALSE(desc.segments.empty());
    EXPECT_EQ(notes.droppedCurves, 0u);
    uint32_t points = 0;
    for (const GroomSegment& s : desc.segments)
        points += s.count;
    // Each point has four floats, so equal sizes mean that the segments cover the control points
    // with none left over.
    EXPECT_EQ(size_t(points) * 4, desc.points.size());
    // A mesh is not a groom.
    EXPECT_FALSE(translateGroom(archive.top(), 0.0, desc, notes, error));
}

}  // namespace
}  // namespace qorv::abc
