/*
 * Tests the reader of the program's own mesh format by building files in memory, importing them
 * through the fixture's load() and inspecting the resulting tree. MeshFile appends raw fields in
 * the exact order readRecord consumes them, so a change to the record layout must be made in both
 * places. The accepted files cover defaults, optional arrays, skipped data, object order and unit
 * scaling. The refused ones each break one check and expect a null root with a logged message.
 */
#include "io/ModelLoader.h"

#include "io/ImportTestSupport.h"

#include <cstring>

using namespace qorv;
using namespace qorv::testing;

namespace {

using NativeMeshTest = ImportTest;

// Builds the program's own mesh file field by field.
struct MeshFile {
    std::string bytes;
    // The argument's type sets the field's width in the file, so callers name uint16_t or uint32_t
    // wherever a plain literal would be written as an int.
    template <class T>
    MeshFile& put(T value)
    {
        bytes.append((const char*)&value, sizeof value);
        return *this;
    }
    MeshFile& floats(size_t count, float first = 0.0f)
    {
        for (size_t i = 0; i < count; ++i)
            put(first + (float)i);
        return *this;
    }
    MeshFile& name(const char* text)
    {
        // The extra byte is the terminating zero, which is how the reader finds the end of a name.
        bytes.append(text, std::strlen(text) + 1);
        return *this;
    }
    // One object of V vertices: positions 0, 1, 2 ... and the given triangles.
    MeshFile& object(const char* objectName, uint32_t v, const std::vector<uint32_t>& indices)
    {
        name(objectName).put(v).put<uint16_t>(1).floats(3 * v);
        // Zeros in reading order: normals, colour components, coordinate sets, tangent and
        // bitangent components, then the 32-bit influence count.
        put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint16_t>(0).put<uint32_t>(0);
        // The cast keeps the count at four bytes; size() may be wider and would shift the indices
        // behind it.
        put((uint32_t)indices.size());
        for (uint32_t i : indices)
            put(i);
        return *this;
    }
};

// The count is written as given and not tied to the objects appended, which lets a test declare
// five and supply one.
MeshFile header(uint32_t objects) { return MeshFile().put<uint32_t>(0).put(objects); }

TEST_F(NativeMeshTest, PositionsOnlyGetsDefaults)
{
    SmartReference<SceneObject> root = load("plain.mesh", header(1).object("Tri", 3, {0, 1, 2}).bytes);
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_EQ(root->name, "plain");
    MeshSceneObject* object = meshes(root)[0];
    EXPECT_EQ(object->name, "Tri");
    EXPECT_TRUE(object->flags & SceneObject::FlagCollapsed);
    const Mesh& m = *object->getMesh();
    EXPECT_EQ(slot(m, 0), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(slot(m, Mesh::AttribNormal), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(slot(m, Mesh::AttribColor), std::vector<float>(12, 1.0f));
    EXPECT_EQ(m.attrib(Mesh::AttribTexCoord), nullptr);
    EXPECT_EQ(m.attrib(Mesh::AttribTangent), nullptr);
    EXPECT_EQ(wireframe(m), (std::vector<uint32_t>{0, 1, 1, 2, 2, 0}));
    ASSERT_EQ(subMeshes(object).size(), 1u);
    EXPECT_EQ(subMeshes(object)[0]->name, "Default");
}

TEST_F(NativeMeshTest, EveryArrayAndTheSkippedOnes)
{
    const uint32_t v = 3;
    MeshFile f = header(1);
    f.name("Full").put(v).put<uint16_t>(1).floats(9).put<uint16_t>(1).floats(9, 100);
    f.put<uint16_t>(3).floats(9, 200);  // three colour components
    f.put<uint16_t>(7);                 // seven coordinate sets: the seventh is skipped
    for (int s = 0; s < 7; ++s)
        f.put<uint16_t>(2).floats(6, 1000.0f * (s + 1));
    f.put<uint16_t>(4).floats(12, 300).put<uint16_t>(3).floats(9, 400);
    // 2 x 3 x 2 = 12 values, 48 bytes to skip. A wrong skip would take the index count from the
    // 9999s.
    f.put<uint32_t>(2).floats(2 * v * 2, 9999);  // influences: two arrays of V x K values
    f.put<uint32_t>(4).put<uint32_t>(0).put<uint32_t>(1).put<uint32_t>(2).put<uint32_t>(1);  // 4 indices
    SmartReference<SceneObject> root = load("full.mesh", f.bytes);
    ASSERT_EQ(meshes(root).size(), 1u);
    const Mesh& m = *meshes(root)[0]->getMesh();
    EXPECT_EQ(m.components(Mesh::AttribColor), 3u);
    EXPECT_EQ(m.attrib(Mesh::AttribColor)[0], 200.0f);
    for (uint32_t s = 0; s < 6; ++s) {
        ASSERT_EQ(m.components(5 + s), 2u) << s;
        EXPECT_EQ(m.attrib(5 + s)[0], 1000.0f * (s + 1)) << s;
    }
    EXPECT_EQ(m.components(Mesh::AttribTangent), 4u);
    EXPECT_EQ(m.attrib(Mesh::AttribTangent)[0], 300.0f);
    // Element 8 is the last of 3 x 3 floats, 400 + 8, so the array was read to its end.
    EXPECT_EQ(m.attrib(Mesh::AttribBitangent)[8], 408.0f);
    // All four indices are kept, edges only for the whole triangle.
    EXPECT_EQ(indices(m), (std::vector<uint32_t>{0, 1, 2, 1}));
    EXPECT_EQ(wireframe(m), (std::vector<uint32_t>{0, 1, 1, 2, 2, 0}));
}

TEST_F(NativeMeshTest, ObjectsInFileOrderAndScaled)
{
    params.fileUnit = 2;
    params.sceneUnit = 0;  // metres to millimetres
    SmartReference<SceneObject> root =
        load("two.mesh", header(2).object("First", 3, {0, 1, 2}).object("Second", 4, {0, 1, 2, 2, 3, 0}).bytes);
    ASSERT_EQ(meshes(root).size(), 2u);
    EXPECT_EQ(meshes(root)[0]->name, "First");
    EXPECT_EQ(meshes(root)[1]->name, "Second");
    EXPECT_EQ(meshes(root)[1]->getMesh()->indexCount, 6u);
    // Four vertices hold the floats 0 to 11; the last, 11, times 1000 gives 11000.
    EXPECT_EQ(meshes(root)[1]->getMesh()->attrib(0)[11], 11000.0f);
}

TEST_F(NativeMeshTest, RefusedFiles)
{
    std::string overlong = header(1).bytes;
    overlong += "Big";
    overlong += '\0';
    overlong += MeshFile().put<uint32_t>(3).put<uint16_t>(1).floats(9).put<uint16_t>(0).put<uint16_t>(300).bytes;
    // 3 vertices x 300 components x 4 bytes need 3600 bytes. With 4000 present the size check
    // passes, leaving the 255 component limit to refuse the file.
    overlong += std::string(4000, '\0');
    const std::string good = header(1).object("T", 3, {0, 1, 2}).bytes;
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    // The vertex count 0x40000000 times 4 is 2^32, which would wrap to zero in 32 bits; the reader
    // compares in 64 bits.
    const Case cases[] = {
        {"magic", MeshFile().put<uint32_t>(7).put<uint32_t>(1).bytes + good.substr(8), "invalid mesh file"},
        {"no chunks", header(0).bytes, "invalid mesh file, chunk count is <= 0"},
        {"index past the vertices", header(1).object("T", 3, {0, 1, 3}).bytes, "invalid mesh file"},
        {"components over 255", overlong, "invalid mesh file"},
        {"vertex count past the file", header(1).name("T").put<uint32_t>(0x40000000).bytes + std::string(64, '\1'),
         "invalid mesh file"},
        {"more chunks than records", header(5).object("T", 3, {0, 1, 2}).bytes, "invalid mesh file"},
        {"name without end", header(1).bytes + std::string(40, 'n'), "invalid mesh file"},
    };
    for (const Case& c : cases) {
        LogMark log;
        EXPECT_EQ(load("bad.mesh", c.file), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
    }
    // Every cut of a good file is refused or read whole, never half-made.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // The longest cut leaves 11 of the 12 index bytes, so the index size check still refuses
        // it.
        SmartReference<SceneObject> root = load("cut.mesh", good.substr(0, cut));
        EXPECT_EQ(root, nullptr) << cut;
    }
}

}  // namespace
