#include "io/ModelLoader.h"

#include "core/FileStream.h"
#include "io/ImportTestSupport.h"
#include "io/alembic/AbcSchemas.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"

#include <filesystem>
#include <string>

using namespace qorv;
using namespace qorv::testing;

namespace {

namespace fs = std::filesystem;

using AlembicImportTest = ImportTest;

fs::path reference(const char* relative) { return fs::path(LANTRIX_ALEMBIC_FIXTURES) / relative; }

// The reference archives, read in place: meshes with their kinds logged, placed by
// their transforms, and damaged faces left out.
TEST_F(AlembicImportTest, ReferenceArchives)
{
    if (!fs::is_directory(reference("ogawa")))
        GTEST_SKIP() << "reference Alembic archives not found in " << LANTRIX_ALEMBIC_FIXTURES;
    {
        LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readFile(reference("ogawa/cube.abc").c_str(), params);
        ASSERT_TRUE(root) << log.text();
        EXPECT_TRUE(log.contains("Loaded 3 objects total:")) << log.text();
        EXPECT_TRUE(log.contains("1 meshes"));
        EXPECT_TRUE(log.contains("1 xform nodes"));
        const std::vector<MeshSceneObject*> objects = meshes(root);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->name, "cube1Shape");
        ASSERT_TRUE(objects[0]->getMesh());
        EXPECT_EQ(objects[0]->getMesh()->indexCount, 36u);
        EXPECT_EQ(objects[0]->getMesh()->wireframeIndexCount, 48u);
        // Placed by its animated parent transform's sample at time 0.
        abc::Archive archive;
        FileStream file(reference("ogawa/cube.abc").c_str(), FileStream::Read);
        ASSERT_TRUE(archive.open(&file)) << archive.error();
        abc::Xform xform;
        ASSERT_TRUE(xform.open(archive.top().child("cube1")));
        double expected[16];
        bool inherits = true;
        std::string error;
        ASSERT_TRUE(xform.readSample(0, expected, inherits, error)) << error;
        const matrix local = objects[0]->getLocalTransform();
        for (int k = 0; k < 16; ++k)
            EXPECT_FLOAT_EQ(local.m[k], float(expected[k])) << k;
    }
    {
        LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readFile(reference("ogawa/polyMesh1.abc").c_str(), params);
        ASSERT_TRUE(root) << log.text();
        EXPECT_TRUE(log.contains("faces name a missing point")) << log.text();
        const std::vector<MeshSceneObject*> objects = meshes(root);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_GT(objects[0]->getMesh()->indexCount, 0u);
    }
}

// What cannot be read says why, and leaves nothing behind.
TEST_F(AlembicImportTest, UnreadableArchives)
{
    const struct { const char* name; std::string bytes; const char* message; } cases[] = {
        {"png.abc", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "is not a valid Alembic archive"},
        {"cut.abc", std::string("Ogawa\xff\0\x01\x40\0\0\0\0\0\0\0", 16), "root group outside the file"},
        {"hdf5.abc", std::string("\x89HDF\r\n\x1a\n", 8) + std::string(64, '\0'), "HDF5 layout"},
    };
    for (const auto& c : cases) {
        LogMark log;
        EXPECT_FALSE(load(c.name, c.bytes)) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
    }
}

}  // namespace
