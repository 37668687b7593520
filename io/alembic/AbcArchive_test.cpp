/*
 * Builds small Ogawa archives in memory, opens them with Archive and checks what comes back:
 * values for intact data, error texts for damaged data. The tests based on Recipe share one path:
 * writeArchive turns the recipe into bytes, ArchiveOpened opens them, and the test descends from
 * top() to a property and its samples. The cycle and depth test writes its groups directly and
 * leaves the descent to walkArchive. The remaining tests call storedIndex, MetaData::parse and
 * halfToFloat without any archive.
 */
#include "io/alembic/AbcArchive.h"

#include "io/alembic/AbcTestWalk.h"
#include "io/alembic/OgawaTestWriter.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

using namespace test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a small archive is made of; each damage case changes one field.
struct Recipe {
    std::vector<TestTimeSampling> samplings{{}, {1.0 / 24.0, {1.0}, 2}};
    // This string is index 1 of the metadata table, not 0: the mesh header names it through
    // meshMetaIndex = 1 and gets the schema back.
    std::vector<std::string> indexedMeta{"schema=AbcGeom_PolyMesh_v1"};
    uint8_t meshMetaIndex = 1;
    uint32_t positionsSampling = 1;
    // With two samples and both change indices at 1, sample 1 is stored in its own right after
    // sample 0, so P's group needs two (data, dimensions) pairs.
    uint32_t positionsFirstChanged = 1;
    uint32_t positionsLastChanged = 1;
    uint64_t positionsDims = 2;
    bool shortKey = false;
    int32_t archiveVersion = 0;
};

// "/" with one child "mesh": .geom {P: 2 samples of 2 points, .faceCounts}, and a
// scalar string "label".
std::vector<uint8_t> writeArchive(const Recipe& r) {
    // A group lists its children by the references returned when they were written, so the archive
    // is built from the leaves up: samples, properties, mesh, top object, then the root.
    OgawaWriter w;
    const float p0[] = {0, 0, 0, 1, 0, 0};
    const float p1[] = {0, 2, 0, 1, 2, 0};
    const int32_t counts[] = {2};
    std::vector<uint8_t> dims;
    OgawaWriter::append(dims, r.positionsDims);
    std::vector<uint8_t> first = sampleBytes(p0, sizeof(p0));
    // Ten bytes cannot hold the 16-byte key, so sample 0 is damaged while sample 1 stays whole.
    if (r.shortKey)
        first.resize(10);
    // Both pairs use the same dims bytes, so a changed positionsDims affects both samples.
    const uint64_t positions = w.group({w.data(first), w.data(dims), w.data(sampleBytes(p1, sizeof(p1))), w.data(dims)});
    // A reference with just the data bit set is an empty block, so .faceCounts carries no
    // dimensions of its own.
    const uint64_t faceCounts = w.group({w.data(sampleBytes(counts, sizeof(counts))), OgawaFile::kDataBit});
    // 0xFF means the metadata text stands in the header itself instead of being looked up in the
    // archive's table.
    TestPropertyHeader p{"P", PropertyType::Array, Pod::F32, 3, 2, r.positionsFirstChanged, r.positionsLastChanged,
                         r.positionsSampling, "interpretation=point", 0xFF};
    const TestPropertyHeader fc = property(".faceCounts", PropertyType::Array, Pod::I32);
    const uint64_t geom = w.group({positions, faceCounts, w.data(propertyHeaderBytes({p, fc}))});
    // sizeof includes the literal's final zero: 5 + 1 + 6 + 1 = 13 bytes, which is two complete
    // zero-terminated strings and fits the extent of 2.
    const char label[] = "first\0second";
    const uint64_t labelGroup = w.group({w.data(sampleBytes(label, sizeof(label)))});
    const TestPropertyHeader labelHeader = property("label", PropertyType::Scalar, Pod::String, 2);
    const TestPropertyHeader geomHeader = property(".geom", PropertyType::Compound);
    // Headers belong to groups by position, so geomHeader and labelHeader must keep the order of
    // geom and labelGroup.
    const uint64_t meshProps = w.group({geom, labelGroup, w.data(propertyHeaderBytes({geomHeader, labelHeader}))});
    // The first entry is the properties and the last the child headers; with nothing between them
    // the mesh has no children.
    const uint64_t mesh = w.group({meshProps, w.data(objectHeaderBytes({}))});
    TestObjectHeader meshHeader{"mesh", "", r.meshMetaIndex};
    const uint64_t top = w.group({0, mesh, w.data(objectHeaderBytes({meshHeader}))});
    finishArchive(w, top, r.samplings, r.indexedMeta, r.archiveVersion);
    return w.bytes();
}

// Holds the bytes, the stream over them and the archive together, because Archive does not own its
// stream and still reads from it after open().
struct ArchiveOpened {
    explicit ArchiveOpened(std::vector<uint8_t> b) : bytes(std::move(b)), stream(bytes.data(), int64_t(bytes.size())) {
        ok = archive.open(&stream);
    }
    // Declaration order matters: bytes must be initialised before stream, which takes its pointer
    // and size, and archive is destroyed before the stream it reads.
    std::vector<uint8_t> bytes;
    MemoryReadStream stream;
    Archive archive;
    bool ok = false;
};

TEST(AbcArchive, ReadsObjectsPropertiesAndSamples) {
    ArchiveOpened f(writeArchive(Recipe()));
    ASSERT_TRUE(f.ok) << f.archive.error();
    EXPECT_EQ(f.archive.libraryVersion(), 10801);
    EXPECT_EQ(f.archive.metaData().get("_ai_Application"), "lantrix tests");
    ASSERT_EQ(f.archive.timeSamplings().size(), 2u);

    Object top = f.archive.top();
    ASSERT_TRUE(top.valid()) << top.error();
    ASSERT_EQ(top.childCount(), 1u);
    Object mesh = top.child("mesh");
    ASSERT_TRUE(mesh.valid()) << mesh.error();
    EXPECT_EQ(mesh.header().fullName, "/mesh");
    EXPECT_EQ(mesh.header().metaData.get("schema"), "AbcGeom_PolyMesh_v1");
    EXPECT_EQ(mesh.childCount(), 0u);

    CompoundProperty geom = mesh.properties().compound(".geom");
    ASSERT_TRUE(geom.valid()) << geom.error();
    const PropertyHeader* p = geom.find("P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pod, Pod::F32);
    EXPECT_EQ(p->extent, 3u);
    EXPECT_EQ(p->numSamples, 2u);
    EXPECT_EQ(p->timeSamplingIndex, 1u);
    EXPECT_EQ(p->metaData.get("interpretation"), "point");
    // Sample 1 lies one cycle after the stored time of 1.0, hence 1 + 1/24 s.
    EXPECT_DOUBLE_EQ(f.archive.timeSampling(p->timeSamplingIndex).sampleTime(1), 1.0 + 1.0 / 24.0);

    // Index past the samples reads the last one.
    const struct { uint32_t index; float y; } samples[] = {{0, 0.0f}, {1, 2.0f}, {7, 2.0f}};
    for (const auto& s : samples) {
        Sample sample;
        std::string error;
        ASSERT_TRUE(f.archive.readSample(*p, s.index, sample, error)) << error;
        // count is in floats, 2 points × extent 3 = 6, while dims counts points. values[1] is the
        // first point's y, 0 in p0 and 2 in p1, so it tells the samples apart.
        ASSERT_EQ(sample.count, 6u);
        ASSERT_EQ(sample.dims, std::vector<uint64_t>{2});
        float values[6];
        std::memcpy(values, sample.bytes.data(), sizeof(values));
        EXPECT_EQ(values[1], s.y) << "sample " << s.index;
    }
    // Empty dimension block: the count comes from the data.
    Sample counts;
    std::string error;
    ASSERT_TRUE(f.archive.readSample(*geom.find(".faceCounts"), 0, counts, error)) << error;
    EXPECT_EQ(counts.dims, std::vector<uint64_t>{1});

    Sample label;
    ASSERT_TRUE(f.archive.readSample(*mesh.properties().find("label"), 0, label, error)) << error;
    EXPECT_EQ(label.strings(), (std::vector<std::string>{"first", "second"}));
}

TEST(AbcArchive, StoredSampleIndices) {
    PropertyHeader h;
    h.type = PropertyType::Scalar;
    h.numSamples = 10;
    h.firstChanged = 3;
    h.lastChanged = 6;
    // Samples 0–2 equal sample 0; 3–6 are stored at 1–4; later ones equal sample 6.
    const uint32_t expected[] = {0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4};
    // Index 4 gives 4 − 3 + 1 = 2. The loop runs one past the ten samples: index 10 is clamped to
    // 9, which lies after lastChanged and so gives 4.
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(h.storedIndex(i), expected[i]) << i;
    // Both indices at 0 mark a constant property: one stored sample serves all ten.
    h.firstChanged = h.lastChanged = 0;
    EXPECT_EQ(h.storedIndex(5), 0u);
}

// Each damage gives an error where it lies; what is undamaged stays readable.
TEST(AbcArchive, DamagedFieldsGiveErrors) {
    // Each row sets one of the three texts, and that choice decides how far the archive must read
    // before the error appears.
    struct Case {
        const char* name;
        void (*damage)(Recipe&);
        const char* archiveError;  // the archive fails to open with this
        const char* meshError;     // or the mesh object is invalid with this
        const char* sampleError;   // or reading P's first sample fails with this
    };
    // NaN has its own rows because it compares false with everything, so a test for values <= 0
    // would not catch it. The dimension 2^62 is chosen for overflow: times extent 3 it still fits
    // 64 bits, but times 4 bytes per float it is 3 × 2^64, which wraps to 0.
    const Case cases[] = {
        {"time per cycle 0", [](Recipe& r) { r.samplings[1].timePerCycle = 0; }, "time per cycle", "", ""},
        {"time per cycle NaN", [](Recipe& r) { r.samplings[1].timePerCycle = kNaN; }, "time per cycle", "", ""},
        {"time per cycle below 0", [](Recipe& r) { r.samplings[1].timePerCycle = -1; }, "time per cycle", "", ""},
        {"time NaN", [](Recipe& r) { r.samplings[1].times = {kNaN}; }, "time per cycle", "", ""},
        {"newer archive version", [](Recipe& r) { r.archiveVersion = 7; }, "unsupported archive version", "", ""},
        {"object metadata index past the table", [](Recipe& r) { r.meshMetaIndex = 9; }, "",
         "metadata index 9 out of range", ""},
        {"time sampling index past the table", [](Recipe& r) { r.positionsSampling = 5; }, "", "",
         "names time sampling 5 of 2"},
        {"last change past the samples", [](Recipe& r) { r.positionsLastChanged = 2; }, "", "", "changed-sample indices"},
        {"first change after the last", [](Recipe& r) { r.positionsFirstChanged = 3; }, "", "", "changed-sample indices"},
        {"dimensions larger than the data", [](Recipe& r) { r.positionsDims = 1ull << 62; }, "", "",
         "dimensions do not match"},
        {"sample shorter than its key", [](Recipe& r) { r.shortKey = true; }, "", "", "shorter than its key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recipe recipe;
        c.damage(recipe);
        ArchiveOpened f(writeArchive(recipe));
        if (*c.archiveError) {
            EXPECT_FALSE(f.ok);
            EXPECT_NE(f.archive.error().find(c.archiveError), std::string::npos) << f.archive.error();
            // After a failed open, top() must still return an object that reports itself invalid.
            EXPECT_FALSE(f.archive.top().valid());
            continue;
        }
        ASSERT_TRUE(f.ok) << f.archive.error();
        Object top = f.archive.top();
        // The mesh's header is stored in its parent's group, so a bad metadata index there makes
        // the top object invalid, before any child can be taken.
        if (*c.meshError) {
            EXPECT_FALSE(top.valid());
            EXPECT_NE(top.error().find(c.meshError), std::string::npos) << top.error();
            continue;
        }
        ASSERT_TRUE(top.valid()) << top.error();
        Object mesh = top.child(size_t(0));
        ASSERT_TRUE(mesh.valid()) << mesh.error();
        CompoundProperty geom = mesh.properties().compound(".geom");
        const PropertyHeader* p = geom.find("P");
        // The error may surface at either of two steps. If the compound's headers were refused, P
        // is not found and the compound's own text is checked; otherwise readSample must fail and
        // supply the text.
        std::string error = geom.error();
        if (p) {
            Sample sample;
            EXPECT_FALSE(f.archive.readSample(*p, 0, sample, error));
        }
        EXPECT_NE(error.find(c.sampleError), std::string::npos) << error;
        // The scalar beside the damaged compound still reads.
        Sample label;
        std::string labelError;
        EXPECT_TRUE(f.archive.readSample(*mesh.properties().find("label"), 0, label, labelError)) << labelError;
    }
}

// A child that names its own parent's group, and one nested 100,000 deep: the walk
// ends, with the repeat and the excess marked invalid.
TEST(AbcArchive, CyclesAndDeepNestingEndTheWalk) {
    {
        OgawaWriter w;
        const uint64_t headers = w.data(objectHeaderBytes({{"loop", "", 0xFF}}));
        // The group's own position is known only once it is written, so the child reference starts
        // as 0 and is patched. A group is an 8-byte count followed by 8-byte references, which
        // puts entry [1] at top + 8 + 8.
        const uint64_t top = w.group({0, 0, headers});
        // Point the child at the top object's own group.
        std::memcpy(w.bytes().data() + top + 16, &top, 8);
        finishArchive(w, top);
        ArchiveOpened f(w.bytes());
        ASSERT_TRUE(f.ok) << f.archive.error();
        Walk walk = walkArchive(f.archive);
        ASSERT_EQ(walk.objects.size(), 2u);
        EXPECT_TRUE(walk.objects[0].valid);
        EXPECT_FALSE(walk.objects[1].valid);
        EXPECT_NE(walk.objects[1].error.find("group cycle"), std::string::npos) << walk.objects[1].error;
    }
    {
        OgawaWriter w;
        const uint64_t headers = w.data(objectHeaderBytes({{"n", "", 0xFF}}));
        // The chain grows from the innermost object outwards, each group taking the previous one
        // as its child, so the last one written is the top object. All share one header block.
        uint64_t group = 0;
        for (int i = 0; i < 100000; ++i)
            group = w.group({0, group, headers});
        finishArchive(w, group);
        ArchiveOpened f(w.bytes());
        ASSERT_TRUE(f.ok) << f.archive.error();
        // With kMaxDepth at 2048 the walk lists 2049 objects, the last being the refused one.
        Walk walk = walkArchive(f.archive);
        // Depths 0 … kMaxDepth − 1 read; the next is refused.
        ASSERT_EQ(walk.objects.size(), size_t(kMaxDepth) + 1);
        EXPECT_FALSE(walk.objects.back().valid);
        EXPECT_NE(walk.objects.back().error.find("nesting too deep"), std::string::npos);
    }
}

// Covers a value containing a colon, a repeated key where the last value wins, and a key without
// "=". get() gives empty text for both an empty and an absent key, so only has() separates them.
TEST(AbcArchive, MetaDataText) {
    const struct { const char* text; const char* key; const char* value; bool has; } cases[] = {
        {"schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform", "schemaObjTitle",
         "AbcGeom_Xform_v3:.xform", true},
        {"a=1;a=2", "a", "2", true},
        {"flag;b=", "flag", "", true},
        {";;", "x", "", false},
        {"", "schema", "", false},
    };
    for (const auto& c : cases) {
        const MetaData meta = MetaData::parse(c.text);
        EXPECT_EQ(meta.get(c.key), c.value) << c.text;
        EXPECT_EQ(meta.has(c.key), c.has) << c.text;
    }
}

TEST(AbcArchive, HalfFloats) {
    const struct { uint16_t half; float value; } cases[] = {
        {0x3C00, 1.0f}, {0xC000, -2.0f}, {0x0000, 0.0f}, {0x0001, 5.9604645e-08f}, {0x7BFF, 65504.0f},
    };
    // Exact comparison works because every half value is representable as a float, including
    // 0x0001, the smallest subnormal, 2^-24.
    for (const auto& c : cases)
        EXPECT_EQ(halfToFloat(c.half), c.value) << c.half;
    // With all exponent bits set, a zero mantissa means infinity and a nonzero one NaN.
    EXPECT_TRUE(std::isinf(halfToFloat(0x7C00)));
    EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
}

}  // namespace
}  // namespace qorv::abc
