/*
 * Builds small Ogawa archives in memory, opens them through a NodeTable and compares node order,
 * kinds, time range, transforms and sample times with known values. writeScene() composes a
 * four-node scene from xformObject() calls, and NodeTableOpened keeps the bytes, stream, archive
 * and table alive together. The tests on that scene query by node index: 0 is the top, 1 is B, 2
 * is A and 3 is C. The last test compares summaries of archive files on disk and skips when they
 * are absent.
 */
#include "io/alembic/AbcNodeTable.h"

#include "io/alembic/AbcTestFiles.h"
#include "io/alembic/OgawaTestWriter.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

using namespace test;

struct NodeTableOpened {
    // bytes is filled before stream, which points into it, because members are initialised in
    // declaration order. They are destroyed in reverse, so table and archive go before the data
    // they read.
    explicit NodeTableOpened(std::vector<uint8_t> b) : bytes(std::move(b)), stream(bytes.data(), int64_t(bytes.size())) {
        ok = archive.open(&stream) && table.build(archive);
    }
    std::vector<uint8_t> bytes;
    MemoryReadStream stream;
    Archive archive;
    NodeTable table;
    bool ok = false;
};

// A transform object translating by (x, y, z) per sample, on time sampling 1 when it has
// several samples; inherits as given.
uint64_t xformObject(OgawaWriter& w, const std::vector<std::array<double, 3>>& samples, uint64_t childGroup = 0,
                     const std::string& childName = "", bool inherits = true) {
    // The operation type sits in the upper four bits: 1 is a translation, which takes the three
    // doubles of a .vals sample.
    const uint8_t ops = 0x10;
    TestPropertyHeader opsHeader = property(".ops", PropertyType::Scalar, Pod::U8, 1);
    TestPropertyHeader valsHeader = property(".vals", PropertyType::Scalar, Pod::F64, 3);
    TestPropertyHeader inheritsHeader = property(".inherits", PropertyType::Scalar, Pod::Bool, 1);
    std::vector<uint64_t> stored;
    for (const auto& s : samples)
        stored.push_back(w.data(sampleBytes(s.data(), 24)));
    const uint32_t n = uint32_t(samples.size());
    // The three properties declare n samples, but the group below stores the data of .ops and
    // .inherits once; only .vals is marked as changing, from sample 1 to n − 1.
    valsHeader.numSamples = opsHeader.numSamples = inheritsHeader.numSamples = n;
    if (n > 1) {
        valsHeader.firstChanged = 1;
        valsHeader.lastChanged = n - 1;
        valsHeader.timeSampling = opsHeader.timeSampling = inheritsHeader.timeSampling = 1;
    }
    const uint8_t inheritsByte = inherits ? 1 : 0;
    // The data groups stand in the same order as the headers that close the group: .ops, .vals,
    // .inherits.
    const uint64_t xform = w.group({w.group({w.data(sampleBytes(&ops, 1))}), w.group(stored),
                                    w.group({w.data(sampleBytes(&inheritsByte, 1))}),
                                    w.data(propertyHeaderBytes({opsHeader, valsHeader, inheritsHeader}))});
    const uint64_t props = w.group({xform, w.data(propertyHeaderBytes({property(".xform", PropertyType::Compound)}))});
    // Zero means no child; the object group then holds only its properties and an empty header
    // list.
    if (!childGroup)
        return w.group({props, w.data(objectHeaderBytes({}))});
    return w.group({props, childGroup, w.data(objectHeaderBytes({{childName, "schema=AbcGeom_Xform_v3", 0xFF}}))});
}

// "/A" (moves in x over samples at 0 … 5 s, child "/A/C" at (0, 2, 0) not inheriting
// when asked) and "/B" (a plain object), in that file order.
std::vector<uint8_t> writeScene(bool childInherits) {
    OgawaWriter w;
    // Built from the leaves up, because a parent's group takes the values returned for its
    // children's groups.
    const uint64_t c = xformObject(w, {{0, 2, 0}}, 0, "", childInherits);
    const uint64_t a = xformObject(w, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, c, "C");
    // B passes 0 in the place where xformObject() puts the property group, so it has no
    // properties.
    const uint64_t b = w.group({0, w.data(objectHeaderBytes({}))});
    const uint64_t top = w.group({0, a, b, w.data(objectHeaderBytes({{"A", "schema=AbcGeom_Xform_v3", 0xFF},
                                                                        {"B", "", 0xFF}}))});
    // The second entry is time sampling 1, the one xformObject() asks for when there are several
    // samples: steps of 1 s from 0, six samples, hence times 0 to 5.
    finishArchive(w, top, {{}, {1.0, {0.0}, 6}});
    return w.bytes();
}

TEST(AbcNodeTable, NodesInWalkOrderWithKindsAndRange) {
    NodeTableOpened f(writeScene(true));
    ASSERT_TRUE(f.ok) << f.archive.error();
    const auto& nodes = f.table.nodes();
    ASSERT_EQ(nodes.size(), 4u);
    // Last child first, each followed by its subtree.
    const struct { const char* name; uint32_t parent; bool xform; } expected[] = {
        {"GROOT", 0, false}, {"B", 0, false}, {"A", 0, true}, {"C", 2, true}};
    // The row number is the expected node index, so the parent 2 given for C is A.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(nodes[i].name, expected[i].name) << i;
        EXPECT_EQ(nodes[i].parentIndex, expected[i].parent) << i;
        EXPECT_EQ(nodes[i].nodeIndex, i);
        EXPECT_EQ(nodes[i].isXform, expected[i].xform) << i;
    }
    EXPECT_EQ(nodes[0].children, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(nodes[2].startTime, 0.0f);
    EXPECT_EQ(nodes[2].endTime, 5.0f);
    // The range comes from A alone: C has one sample, so its start and end are equal, and B has no
    // schema.
    EXPECT_EQ(f.table.animationStart(), 0.0f);
    EXPECT_EQ(f.table.animationLength(), 5.0f);
    // The two unknown are the top object and B.
    EXPECT_EQ(f.table.summary(), (std::vector<std::string>{"Loaded 4 objects total:", "2 xform nodes", "2 unknown"}));
}

TEST(AbcNodeTable, TransformsAtATime) {
    NodeTableOpened f(writeScene(true));
    ASSERT_TRUE(f.ok);
    // Node 2 has samples at 0 to 5 s whose x equals their time, so x shows which sample was
    // chosen: 6 − 5 gives 1, while 12 − 5 = 7 lies past the end and gives 5.
    const struct { const char* name; double time; double x; } cases[] = {
        {"a tie goes to the earlier sample", 0.5, 0},
        {"one wrap past the last sample", 6.0, 1},
        {"far past: one wrap only, then the nearest", 12.0, 5},
        {"before the first", -3.0, 0},
        {"on a sample", 3.0, 3},
    };
    for (const auto& c : cases) {
        double m[16];
        bool inherits = false;
        ASSERT_TRUE(f.table.localTransform(2, c.time, m, inherits)) << c.name;
        // Elements 12 to 14 of the matrix hold the translation, as vectors are rows.
        EXPECT_EQ(m[12], c.x) << c.name;
        EXPECT_TRUE(inherits);
    }
    double m[16];
    bool inherits = false;
    EXPECT_FALSE(f.table.localTransform(1, 0.0, m, inherits));   // no transform
    EXPECT_FALSE(f.table.localTransform(99, 0.0, m, inherits));  // outside the table

    // World: the child's (0, 2, 0) after the parent's (3, 0, 0) at 3 s, unless the child
    // does not inherit.
    const struct { bool inherits; double x, y; } worlds[] = {{true, 3, 2}, {false, 0, 2}};
    // Node 3 is C. When it does not inherit, the walk stops before A is applied, so x stays 0.
    for (const auto& c : worlds) {
        NodeTableOpened g(writeScene(c.inherits));
        ASSERT_TRUE(g.ok);
        ASSERT_TRUE(g.table.worldTransform(3, 3.0, m));
        EXPECT_EQ(m[12], c.x) << c.inherits;
        EXPECT_EQ(m[13], c.y) << c.inherits;
    }
}

TEST(AbcNodeTable, TweenSampleTimes) {
    NodeTableOpened f(writeScene(true));
    ASSERT_TRUE(f.ok);
    // At 5.5 the sample before is the last one, so after wraps to sample 0. At −1 the nearest
    // sample is already index 0, so there is no step back.
    const struct { const char* name; double time; float before, after; bool ok; } cases[] = {
        {"between", 2.5, 2, 3, true},
        {"on a sample", 2.0, 2, 3, true},
        {"past the last wraps to the first", 5.5, 5, 0, true},
        {"before the first stays on the first", -1.0, 0, 1, true},
    };
    for (const auto& c : cases) {
        // −9 is no sample time in this scene, so a value left unwritten would show.
        float before = -9, after = -9;
        EXPECT_EQ(f.table.tweenSampleTimes(2, c.time, before, after), c.ok) << c.name;
        EXPECT_EQ(before, c.before) << c.name;
        EXPECT_EQ(after, c.after) << c.name;
    }
    float before = -9, after = -9;
    EXPECT_FALSE(f.table.tweenSampleTimes(1, 4.0, before, after));
    // Node 1 has neither mesh nor transform, yet before still receives the time asked for.
    EXPECT_EQ(before, 4.0f);
}

// The reference archives: the summary lines with their kinds.
TEST(AbcNodeTable, ReferenceArchiveSummaries) {
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    // The top object is the one unknown in the first six rows. The objects of instance.abc fit no
    // kind, so the whole archive counts as unknown.
    const struct { const char* file; std::vector<std::string> lines; } cases[] = {
        {"cube.abc", {"Loaded 3 objects total:", "1 meshes", "1 xform nodes", "1 unknown"}},
        {"camera1.abc", {"Loaded 3 objects total:", "2 cameras", "1 unknown"}},
        {"light1.abc", {"Loaded 3 objects total:", "2 lights", "1 unknown"}},
        {"curves1.abc", {"Loaded 2 objects total:", "1 curves", "1 unknown"}},
        {"polyMesh1.abc", {"Loaded 2 objects total:", "1 meshes", "1 unknown"}},
        {"xform1.abc", {"Loaded 8 objects total:", "7 xform nodes", "1 unknown"}},
        {"instance.abc", {"Loaded 6 objects total:", "6 unknown"}},
    };
    for (const auto& c : cases) {
        NodeTableOpened f(loadArchiveBytes(referenceArchives("ogawa") / c.file));
        ASSERT_TRUE(f.ok) << c.file;
        EXPECT_EQ(f.table.summary(), c.lines) << c.file;
    }
}

}  // namespace
}  // namespace qorv::abc
