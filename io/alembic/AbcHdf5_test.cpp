// The HDF5 layout, read through the same objects, properties and samples as Ogawa: the
// reference library's archives read in place, and damaged copies of them refused or
// read in part, never crashing.

#include "io/alembic/AbcArchive.h"

#include "io/alembic/AbcTestWalk.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

namespace fs = std::filesystem;
using test::walkArchive;

fs::path hdf5Fixtures() { return fs::path(LANTRIX_ALEMBIC_FIXTURES) / "hdf5"; }

#define SKIP_WITHOUT_HDF5_FIXTURES()                                                              \
    if (!fs::is_directory(hdf5Fixtures()))                                                        \
    GTEST_SKIP() << "reference HDF5 Alembic archives not found in " << hdf5Fixtures()             \
                 << " (configure with -DLANTRIX_ALEMBIC_FIXTURES=folder)"

std::vector<uint8_t> loadHdf5Archive(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Written into this test's own temporary folder (HOME points there).
fs::path writeFile(const std::string& name, const std::vector<uint8_t>& bytes, size_t size) {
    const fs::path path = fs::path(std::getenv("HOME")) / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(std::min(size, bytes.size())));
    return path;
}

template <typename T>
std::vector<T> values(const Sample& sample) {
    std::vector<T> out(sample.bytes.size() / sizeof(T));
    std::memcpy(out.data(), sample.bytes.data(), out.size() * sizeof(T));
    return out;
}

// Every object of both archives reads with the schema the reference library gave it,
// and every sample of every property reads.
TEST(AbcHdf5, ReferenceArchivesReadWhole) {
    SKIP_WITHOUT_HDF5_FIXTURES();
    const struct { const char* file; const char* object; const char* schema; size_t objects; } cases[] = {
        {"cube.abc", "/root/world/xform/pCube1/pCubeShape1", "AbcGeom_PolyMesh_v1", 6},
        {"xforms.abc", "/c", "AbcGeom_Xform_v3", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Archive archive;
        ASSERT_TRUE(archive.openHdf5((hdf5Fixtures() / c.file).string())) << archive.error();
        EXPECT_TRUE(archive.valid());
        const test::Walk walk = walkArchive(archive);
        EXPECT_EQ(walk.objects.size(), c.objects);
        for (const auto& o : walk.objects)
            EXPECT_TRUE(o.valid) << o.fullName << ": " << o.error;
        EXPECT_EQ(walk.propertyErrors, 0) << (walk.errors.empty() ? "" : walk.errors[0]);
        EXPECT_EQ(walk.sampleErrors, 0) << (walk.errors.empty() ? "" : walk.errors.back());
        EXPECT_GT(walk.samplesRead, 0);
        bool found = false;
        for (const auto& o : walk.objects)
            if (o.fullName == c.object) {
                found = true;
                EXPECT_EQ(o.schema, c.schema);
            }
        EXPECT_TRUE(found) << c.object;
    }
}

// The animated cube: 8 points and 6 quads, constant topology, points and normals in 12
// samples on a 24-per-second sampling, stored once for each change.
TEST(AbcHdf5, CubeValues) {
    SKIP_WITHOUT_HDF5_FIXTURES();
    Archive archive;
    ASSERT_TRUE(archive.openHdf5((hdf5Fixtures() / "cube.abc").string())) << archive.error();
    EXPECT_EQ(archive.libraryVersion(), 10501);
    EXPECT_NE(archive.metaData().get("_ai_Application").find("Maya"), std::string::npos);
    ASSERT_EQ(archive.timeSamplings().size(), 2u);
    EXPECT_NEAR(archive.timeSampling(1).timePerCycle(), 1.0 / 24.0, 1e-6);
    EXPECT_EQ(archive.timeSampling(1).maxSample(), 12u);

    Object shape = archive.top().child("root").child("world").child("xform").child("pCube1").child("pCubeShape1");
    ASSERT_TRUE(shape.valid()) << shape.error();
    EXPECT_EQ(shape.header().metaData.get("schema"), "AbcGeom_PolyMesh_v1");
    CompoundProperty geom = shape.properties().compound(".geom");
    ASSERT_TRUE(geom.valid()) << geom.error();
    EXPECT_EQ(geom.metaData().get("schema"), "AbcGeom_PolyMesh_v1");

    const PropertyHeader* points = geom.find("P");
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->type, PropertyType::Array);
    EXPECT_EQ(points->pod, Pod::F32);
    EXPECT_EQ(points->extent, 3u);
    EXPECT_EQ(points->numSamples, 12u);
    EXPECT_EQ(points->timeSamplingIndex, 1u);
    EXPECT_EQ(points->firstChanged, 1u);
    EXPECT_EQ(points->lastChanged, 10u);
    EXPECT_EQ(points->metaData.get("interpretation"), "point");
    // Reading the compound again names the same property, not a new one each time.
    const CompoundProperty again = shape.properties().compound(".geom");
    ASSERT_NE(again.find("P"), nullptr);
    EXPECT_EQ(again.find("P")->group, points->group);
    Sample first, middle, last, past;
    std::string error;
    ASSERT_TRUE(archive.readSample(*points, 0, first, error)) << error;
    ASSERT_TRUE(archive.readSample(*points, 5, middle, error)) << error;
    ASSERT_TRUE(archive.readSample(*points, 11, last, error)) << error;
    ASSERT_TRUE(archive.readSample(*points, 10, past, error)) << error;
    EXPECT_EQ(first.dims, std::vector<uint64_t>{8});
    EXPECT_EQ(first.count, 24u);
    EXPECT_NE(values<float>(first), values<float>(middle));
    // Sample 11 is past the last change: it equals sample 10.
    EXPECT_EQ(values<float>(last), values<float>(past));

    const struct { const char* name; Pod pod; uint64_t count; } topology[] = {
        {".faceCounts", Pod::I32, 6},
        {".faceIndices", Pod::I32, 24},
    };
    for (const auto& t : topology) {
        SCOPED_TRACE(t.name);
        const PropertyHeader* header = geom.find(t.name);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->pod, t.pod);
        EXPECT_TRUE(header->isConstant());
        Sample sample;
        ASSERT_TRUE(archive.readSample(*header, 7, sample, error)) << error;
        EXPECT_EQ(sample.count, t.count);
    }
    Sample counts;
    ASSERT_TRUE(archive.readSample(*geom.find(".faceCounts"), 0, counts, error)) << error;
    EXPECT_EQ(values<int32_t>(counts), std::vector<int32_t>(6, 4));

    // A small scalar sample kept as an attribute.
    const PropertyHeader* bounds = geom.find(".selfBnds");
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->type, PropertyType::Scalar);
    Sample box;
    ASSERT_TRUE(archive.readSample(*bounds, 0, box, error)) << error;
    ASSERT_EQ(box.count, 6u);
    EXPECT_NEAR(values<double>(box)[0], -2.21914, 1e-5);
}

// Files that are not whole HDF5 archives give an error, never a crash: every cut of
// the cube, a file that is not HDF5, a missing file. A cut that still opens reads in
// part, each damaged object or sample reporting its error.
TEST(AbcHdf5, DamagedFilesGiveErrors) {
    SKIP_WITHOUT_HDF5_FIXTURES();
    const std::vector<uint8_t> cube = loadHdf5Archive(hdf5Fixtures() / "cube.abc");
    ASSERT_GT(cube.size(), 4096u);
    int refused = 0;
    for (size_t size = 0; size < cube.size(); size += 64) {
        SCOPED_TRACE(size);
        Archive archive;
        const fs::path path = writeFile("cut.abc", cube, size);
        if (!archive.openHdf5(path.string())) {
            EXPECT_FALSE(archive.error().empty());
            EXPECT_FALSE(archive.valid());
            ++refused;
            continue;
        }
        const test::Walk walk = walkArchive(archive);
        EXPECT_FALSE(walk.objects.empty());
    }
    EXPECT_GT(refused, 0);

    // Bytes flipped anywhere (a fixed seed, so a failure repeats): refused or read in
    // part, never a crash.
    std::mt19937 random(40);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> flipped = cube;
        for (int k = 0; k < 4; ++k)
            flipped[random() % flipped.size()] ^= uint8_t(1u << (random() % 8));
        SCOPED_TRACE(round);
        Archive archive;
        if (archive.openHdf5(writeFile("flipped.abc", flipped, flipped.size()).string()))
            walkArchive(archive);
        else
            EXPECT_FALSE(archive.error().empty());
    }

    const struct { const char* name; std::vector<uint8_t> bytes; const char* message; } cases[] = {
        {"png.abc", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, "cannot be opened"},
        {"empty.abc", {}, "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Archive archive;
        EXPECT_FALSE(archive.openHdf5(writeFile(c.name, c.bytes, c.bytes.size()).string()));
        EXPECT_NE(archive.error().find(c.message), std::string::npos) << archive.error();
        EXPECT_FALSE(archive.top().valid());
    }
    Archive missing;
    EXPECT_FALSE(missing.openHdf5((fs::path(std::getenv("HOME")) / "absent.abc").string()));
    EXPECT_FALSE(missing.error().empty());
}

// Reopening one Archive replaces what it held; a failed open leaves it closed.
TEST(AbcHdf5, ReopenReplacesTheArchive) {
    SKIP_WITHOUT_HDF5_FIXTURES();
    Archive archive;
    ASSERT_TRUE(archive.openHdf5((hdf5Fixtures() / "cube.abc").string())) << archive.error();
    ASSERT_TRUE(archive.openHdf5((hdf5Fixtures() / "xforms.abc").string())) << archive.error();
    EXPECT_FALSE(archive.top().child("root").valid());
    EXPECT_TRUE(archive.top().child("a").valid());
    EXPECT_FALSE(archive.openHdf5((hdf5Fixtures() / "absent.abc").string()));
    EXPECT_FALSE(archive.valid());
    EXPECT_FALSE(archive.top().valid());
}

// Files libhdf5 itself writes but no archive would hold: a link from an object back to
// an ancestor is a cycle (that object is invalid, the rest reads), and a sample whose
// shape claims far more values than the file stores is refused before any allocation.
TEST(AbcHdf5, HostileLayouts) {
    const fs::path path = fs::path(std::getenv("HOME")) / "hostile.abc";
    {
        const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        const hid_t top = H5Gcreate2(file, "/ABC", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const hid_t child = H5Gcreate2(file, "/ABC/a", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        ASSERT_GE(H5Lcreate_hard(file, "/ABC", file, "/ABC/a/loop", H5P_DEFAULT, H5P_DEFAULT), 0);
        const hid_t props = H5Gcreate2(file, "/ABC/.prop", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        // Arrays of float32 with extent 1 and one sample, in chunks never written so
        // the file stores none of their values: past any sample size, and within it.
        const struct { const char* name; hsize_t values; } forged[] = {{"big", hsize_t(1) << 40}, {"wide", hsize_t(1) << 28}};
        const uint32_t info[2] = {2u | (uint32_t(Pod::F32) << 2) | (1u << 8), 1u};
        const hsize_t infoSize = 2, chunk = 1024;
        const hid_t infoSpace = H5Screate_simple(1, &infoSize, nullptr);
        const hid_t layout = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(layout, 1, &chunk);
        for (const auto& f : forged) {
            const hid_t attribute = H5Acreate2(props, (std::string(f.name) + ".info").c_str(), H5T_STD_U32LE,
                                               infoSpace, H5P_DEFAULT, H5P_DEFAULT);
            H5Awrite(attribute, H5T_NATIVE_UINT32, info);
            H5Aclose(attribute);
            const hid_t space = H5Screate_simple(1, &f.values, nullptr);
            const hid_t data = H5Dcreate2(props, (std::string(f.name) + ".smp0").c_str(), H5T_IEEE_F32LE, space,
                                          H5P_DEFAULT, layout, H5P_DEFAULT);
            ASSERT_GE(data, 0);
            H5Dclose(data);
            H5Sclose(space);
        }
        H5Pclose(layout);
        H5Sclose(infoSpace);
        for (hid_t id : {props, child, top}) H5Gclose(id);
        H5Fclose(file);
    }
    Archive archive;
    ASSERT_TRUE(archive.openHdf5(path.string())) << archive.error();
    const test::Walk walk = walkArchive(archive);
    ASSERT_EQ(walk.objects.size(), 3u);
    EXPECT_TRUE(walk.objects[0].valid && walk.objects[1].valid);
    EXPECT_EQ(walk.objects[2].fullName, "/a/loop");
    EXPECT_FALSE(walk.objects[2].valid);
    EXPECT_NE(walk.objects[2].error.find("group cycle"), std::string::npos) << walk.objects[2].error;
    EXPECT_EQ(walk.samplesRead, 0);
    ASSERT_EQ(walk.sampleErrors, 6);  // three reads of each
    for (const std::string& error : walk.errors)
        EXPECT_NE(error.find("claims more values than the file holds"), std::string::npos) << error;
}

}  // namespace
}  // namespace qorv::abc
