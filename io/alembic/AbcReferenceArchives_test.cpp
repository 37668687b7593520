// Archives written by the reference library, read in place: the layer must agree with
// files it did not write, and survive the damaged ones that library's own tests keep.

#include "io/alembic/AbcArchive.h"

#include "io/alembic/AbcTestWalk.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

namespace fs = std::filesystem;
using test::Walk;
using test::walkArchive;

// The macro has to expand to a string naming the folder; its ogawa, malformed and hdf5 subfolders
// are read below.
fs::path referenceFixtures() { return fs::path(LANTRIX_ALEMBIC_FIXTURES); }

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// ahead of the first file access. Only the ogawa folder is looked for.
#define SKIP_WITHOUT_FIXTURES()                                                                   \
    if (!fs::is_directory(referenceFixtures() / "ogawa"))                                         \
    GTEST_SKIP() << "reference Alembic archives not found in " << referenceFixtures()             \
                 << " (configure with -DLANTRIX_ALEMBIC_FIXTURES=folder)"

// A path that can't be read gives an empty vector, not an error; the failure then shows when the
// archive is opened.
std::vector<uint8_t> loadReferenceArchive(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Not recursive, and it throws when the folder does not exist. Directory order is unspecified, so
// the sort gives runs the same order, which the seeded damage in TruncatedAndFlippedArchives
// depends on to be repeatable.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".abc")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Outcome of one open and walk. When opened is false, no walk took place, so walk has no objects
// and error tells why.
struct Result {
    bool opened = false;
    std::string error;
    Walk walk;
    int invalidObjects() const {
        int n = 0;
        for (const auto& o : walk.objects)
            n += o.valid ? 0 : 1;
        return n;
    }
    // The pointer is into walk.objects, so it lasts no longer than this Result. Null when no
    // object has that full name.
    const test::WalkedObject* find(const std::string& fullName) const {
        for (const auto& o : walk.objects)
            if (o.fullName == fullName)
                return &o;
        return nullptr;
    }
};

// The stream and archive end with this call, so whatever a test wants to check must already be in
// the walk.
Result walkBytes(const std::vector<uint8_t>& bytes) {
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Archive archive;
    Result result;
    result.opened = archive.open(&stream);
    result.error = archive.error();
    if (result.opened)
        result.walk = walkArchive(archive);
    return result;
}

// Every object of every archive reads, with the schema the reference library gave it,
// and every sample of every property reads (xform1's transforms are all identities,
// stored without samples).
TEST(AbcReferenceArchives, OgawaArchivesReadWhole) {
    SKIP_WITHOUT_FIXTURES();
    // The objects column counts the top object too: cube.abc has the top, /cube1 and
    // /cube1/cube1Shape. The samples column says whether at least one sample is expected to be
    // read.
    const struct { const char* file; const char* object; const char* schema; size_t objects; bool samples; } cases[] = {
        {"camera1.abc", "/cam", "AbcGeom_Camera_v1", 3, true},
        {"cube.abc", "/cube1/cube1Shape", "AbcGeom_PolyMesh_v1", 3, true},
        {"cube2.abc", "/cube1", "AbcGeom_Xform_v3", 3, true},
        {"curves1.abc", "/really_long_curves_name", "AbcGeom_Curve_v2", 2, true},
        {"instance.abc", "/a/b", "", 6, true},
        {"light1.abc", "/myLight", "AbcGeom_Light_v1", 3, true},
        {"material.abc", "/materials/material1", "AbcMaterial_Material_v1", 3, true},
        {"nurbs1.abc", "/nurbs_surface", "AbcGeom_NuPatch_v2", 2, true},
        {"polyMesh1.abc", "/meshy", "AbcGeom_PolyMesh_v1", 2, true},
        {"xform1.abc", "/a/b/c/d/e/f/g", "AbcGeom_Xform_v3", 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Result r = walkBytes(loadReferenceArchive(referenceFixtures() / "ogawa" / c.file));
        ASSERT_TRUE(r.opened) << r.error;
        EXPECT_EQ(r.walk.objects.size(), c.objects);
        EXPECT_EQ(r.invalidObjects(), 0);
        EXPECT_EQ(r.walk.propertyErrors, 0) << (r.walk.errors.empty() ? "" : r.walk.errors[0]);
        EXPECT_EQ(r.walk.sampleErrors, 0) << (r.walk.errors.empty() ? "" : r.walk.errors.back());
        EXPECT_EQ(r.walk.samplesRead > 0, c.samples);
        const test::WalkedObject* object = r.find(c.object);
        // Fatal rather than EXPECT, because the next check dereferences the pointer.
        ASSERT_NE(object, nullptr) << c.object;
        EXPECT_EQ(object->schema, c.schema);
    }
}

// The cube: 8 points, 6 quads, and an animated transform of 3 samples on sampling 1.
TEST(AbcReferenceArchives, CubeValues) {
    SKIP_WITHOUT_FIXTURES();
    // Kept in a local: the stream reads from this memory for as long as the archive is used.
    const std::vector<uint8_t> bytes = loadReferenceArchive(referenceFixtures() / "ogawa" / "cube.abc");
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Archive archive;
    ASSERT_TRUE(archive.open(&stream)) << archive.error();
    // A child that can't be read comes back as an invalid object with its own error text, so
    // validity is checked before its properties are used.
    Object xform = archive.top().child("cube1");
    ASSERT_TRUE(xform.valid()) << xform.error();
    CompoundProperty xformProps = xform.properties().compound(".xform");
    const PropertyHeader* vals = xformProps.find(".vals");
    ASSERT_NE(vals, nullptr);
    EXPECT_EQ(vals->numSamples, 3u);
    EXPECT_EQ(vals->pod, Pod::F64);
    // Sixteen doubles in a sample, as many as one matrix operation takes in Xform::readSample().
    EXPECT_EQ(vals->extent, 16u);
    EXPECT_EQ(vals->timeSamplingIndex, 1u);

    Object shape = xform.child("cube1Shape");
    ASSERT_TRUE(shape.valid()) << shape.error();
    CompoundProperty geom = shape.properties().compound(".geom");
    ASSERT_TRUE(geom.valid()) << geom.error();
    Sample points, counts, indices;
    std::string error;
    ASSERT_TRUE(archive.readSample(*geom.find("P"), 0, points, error)) << error;
    ASSERT_TRUE(archive.readSample(*geom.find(".faceCounts"), 0, counts, error)) << error;
    ASSERT_TRUE(archive.readSample(*geom.find(".faceIndices"), 0, indices, error)) << error;
    // dims counts elements and count counts single values: 8 points of 3 floats make 24.
    EXPECT_EQ(points.dims, std::vector<uint64_t>{8});
    EXPECT_EQ(points.count, 24u);
    EXPECT_EQ(counts.count, 6u);
    // 6 faces with 4 corners each.
    EXPECT_EQ(indices.count, 24u);
    for (uint64_t i = 0; i < counts.count; ++i) {
        // Samples hold raw bytes, so a value is copied out rather than read through a cast
        // pointer.
        int32_t n;
        std::memcpy(&n, counts.bytes.data() + 4 * i, 4);
        EXPECT_EQ(n, 4);
    }
    for (uint64_t i = 0; i < indices.count; ++i) {
        int32_t v;
        std::memcpy(&v, indices.bytes.data() + 4 * i, 4);
        EXPECT_TRUE(v >= 0 && v < 8) << v;
    }
}

// The library's damaged files: an error or a partial tree, never a crash or a hang.
TEST(AbcReferenceArchives, MalformedArchivesGiveErrorsOrPartialTrees) {
    SKIP_WITHOUT_FIXTURES();
    const std::vector<fs::path> files = filesIn(referenceFixtures() / "malformed");
    EXPECT_FALSE(files.empty());
    int refused = 0, partial = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const Result r = walkBytes(loadReferenceArchive(file));
        if (!r.opened) {
            EXPECT_FALSE(r.error.empty());
            ++refused;
        } else if (r.invalidObjects() + r.walk.propertyErrors + r.walk.sampleErrors > 0) {
            ++partial;
        }
    }
    // Most are damaged in the container or object layer this library reads.
    EXPECT_GT(refused + partial, int(files.size()) / 2) << refused << " refused, " << partial << " partial";
}

// Every prefix cut at 64-byte steps, and seeded byte flips and inflated 64-bit fields,
// of every reference archive: each read ends with an error or a partial tree.
TEST(AbcReferenceArchives, TruncatedAndFlippedArchives) {
    SKIP_WITHOUT_FIXTURES();
    // A xorshift generator with a fixed seed, so a failing round can be repeated. The state must
    // not be zero, or it would stay zero.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (const fs::path& file : filesIn(referenceFixtures() / "ogawa")) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> bytes = loadReferenceArchive(file);
        // Sizes 0, 64, 128 and so on, below the full length, so the whole file is never among
        // them.
        for (size_t size = 0; size < bytes.size(); size += 64) {
            const Result r = walkBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
            // The root group is written last, so any cut loses it.
            EXPECT_FALSE(r.opened) << size;
        }
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> damaged = bytes;
            // Even rounds flip four single bits, odd rounds overwrite eight bytes in place; the
            // length stays the same in both.
            if (round % 2 == 0) {
                for (int flips = 0; flips < 4; ++flips)
                    damaged[next() % damaged.size()] ^= uint8_t(1u << (next() % 8));
            } else {
                // Keeps the eight bytes inside the buffer. The archive has to be longer than 8
                // bytes, since the modulus would otherwise be zero or wrap around.
                const size_t at = next() % (damaged.size() - 8);
                // Bit 40 is set before a shift by 0 to 23, so the value is at least 2^17 = 131072
                // whatever the generator gives.
                const uint64_t big = (next() | 1ull << 40) >> (next() % 24);
                std::memcpy(damaged.data() + at, &big, 8);
            }
            // The result is dropped, since damage may land where it changes nothing; what counts
            // is that the call returns.
            walkBytes(damaged);
        }
    }
}

// The HDF5 archives are not Ogawa: the Ogawa reader refuses them by their signature.
TEST(AbcReferenceArchives, HDF5ArchivesAreNotOgawa) {
    SKIP_WITHOUT_FIXTURES();
    for (const fs::path& file : filesIn(referenceFixtures() / "hdf5")) {
        const Result r = walkBytes(loadReferenceArchive(file));
        EXPECT_FALSE(r.opened) << file;
        // Ties the test to the wording of the reader's message, so a refusal for some other reason
        // fails here.
        EXPECT_NE(r.error.find("not an Ogawa file"), std::string::npos) << r.error;
    }
}

}  // namespace
}  // namespace qorv::abc
