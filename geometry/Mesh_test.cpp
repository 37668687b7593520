/*
 * Tests the storage rules of Mesh and the comparison of subdivision settings. The Mesh tests
 * allocate, reallocate and delete index arrays and attribute slots, and check which contents
 * survive and that chunk keys return to 0. Others cover the token counter shared by all meshes and
 * the byte count of a mesh. The last test changes one descriptor field at a time and checks
 * whether `similar` notices.
 */
#include "geometry/Mesh.h"
#include "geometry/MeshSubdivisionDescriptor.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(Mesh, ConstructionMakesIndexArraysAndNoSlots)
{
    // The descriptor lists index count, vertex count, wireframe index count and the dynamic flag,
    // in that order.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 4, 8, true});
    EXPECT_EQ(mesh->indexCount, 6u);
    EXPECT_EQ(mesh->vertexCount, 4u);
    EXPECT_EQ(mesh->wireframeIndexCount, 8u);
    EXPECT_TRUE(mesh->dynamic);
    EXPECT_NE(mesh->indices, nullptr);
    EXPECT_NE(mesh->wireframeIndices, nullptr);
    for (uint32_t s = 0; s < Mesh::kAttribSlots; ++s) {
        EXPECT_EQ(mesh->attribs[s], nullptr);
        EXPECT_EQ(mesh->attribComponents[s], 0);
        EXPECT_EQ(mesh->attribChunkKeys[s], 0u);
    }
    // The one reference is the one held by the SmartReference above.
    EXPECT_EQ(mesh->refCount, 1);

    SmartReference<Mesh> empty = new Mesh(MeshDesc{});
    EXPECT_EQ(empty->indices, nullptr);
    EXPECT_EQ(empty->wireframeIndices, nullptr);
}

TEST(Mesh, AllocIndicesKeepsEqualCountAndResetsKey)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{3, 3, 2});
    // A marker value: finding it again after the call shows that an equal count keeps the array
    // and its contents.
    mesh->indices[0] = 7;
    mesh->indicesChunkKey = 99;
    uint32_t* same = mesh->allocIndices(3);
    EXPECT_EQ(same, mesh->indices);
    EXPECT_EQ(same[0], 7u);
    // The key is cleared even though the array was kept, since the caller may now write through
    // the returned pointer.
    EXPECT_EQ(mesh->indicesChunkKey, 0u);

    mesh->allocIndices(6);
    EXPECT_EQ(mesh->indexCount, 6u);
    // A count of zero frees the array, leaving a null pointer and a count of 0.
    EXPECT_EQ(mesh->allocIndices(0), nullptr);
    EXPECT_EQ(mesh->indices, nullptr);
    EXPECT_EQ(mesh->indexCount, 0u);

    mesh->wireframeChunkKey = 5;
    EXPECT_EQ(mesh->allocWireframeIndices(0), nullptr);
    EXPECT_EQ(mesh->wireframeIndexCount, 0u);
    EXPECT_EQ(mesh->wireframeChunkKey, 0u);
}

TEST(Mesh, AllocAttribAppliesValuesOnlyWhenRemade)
{
    // Two different tuples, so the values found in a slot tell which call filled it.
    const float up[3] = {0, 1, 0};
    const float side[3] = {1, 0, 0};
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{0, 4, 0});

    // No slot before: every vertex gets the tuple.
    float* normals = mesh->allocAttrib(Mesh::AttribNormal, 3, up);
    ASSERT_NE(normals, nullptr);
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(normals[3 * v + 1], 1.0f);
    // Same count: contents kept, tuple ignored, key reset.
    mesh->attribChunkKeys[Mesh::AttribNormal] = 12;
    // The old tuple must still be there: x stays 0 and y stays 1, where `side` would have given 1
    // and 0.
    EXPECT_EQ(mesh->allocAttrib(Mesh::AttribNormal, 3, side), normals);
    EXPECT_EQ(normals[0], 0.0f);
    EXPECT_EQ(normals[1], 1.0f);
    EXPECT_EQ(mesh->attribChunkKeys[Mesh::AttribNormal], 0u);
    // Two components before: remade with the tuple.
    mesh->allocAttrib(Mesh::AttribTangent, 2);
    // The changed component count forces a new array, so this time the tuple is written to all
    // four vertices.
    float* tangents = mesh->allocAttrib(Mesh::AttribTangent, 3, side);
    EXPECT_EQ(mesh->attribComponents[Mesh::AttribTangent], 3);
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(tangents[3 * v], 1.0f);

    mesh->deleteAttrib(Mesh::AttribTangent);
    EXPECT_EQ(mesh->attribs[Mesh::AttribTangent], nullptr);
    EXPECT_EQ(mesh->attribComponents[Mesh::AttribTangent], 0);
    // kAttribSlots is the first number past the last slot; it yields null.
    EXPECT_EQ(mesh->allocAttrib(Mesh::kAttribSlots, 3), nullptr);
}

TEST(Mesh, AllocAttribOnMeshWithoutVerticesLeavesSlot)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{});
    // A stale key, to show that it is cleared even when nothing can be allocated.
    mesh->attribChunkKeys[0] = 3;
    EXPECT_EQ(mesh->allocAttrib(0, 3), nullptr);
    EXPECT_EQ(mesh->attribComponents[0], 0);
    EXPECT_EQ(mesh->attribChunkKeys[0], 0u);
}

// The exact differences hold only while no other mesh is created between these lines, because each
// construction advances the shared counter by one.
TEST(Mesh, TokensNeverRepeatAndForceTokenRaisesCounter)
{
    SmartReference<Mesh> a = new Mesh(MeshDesc{});
    SmartReference<Mesh> b = new Mesh(MeshDesc{});
    EXPECT_GT(b->token, a->token);
    const uint64_t before = Mesh::lastToken();
    // The condition keeps the unsigned subtraction from wrapping when the counter is still small.
    a->forceToken(before > 4 ? before - 4 : 0); // lower than the counter: counter unchanged
    EXPECT_EQ(Mesh::lastToken(), before);
    SmartReference<Mesh> c = new Mesh(MeshDesc{});
    EXPECT_EQ(c->token, before + 1);
    // Forcing a token above the counter lifts the counter to it, so the next mesh gets before + 21
    // and can't collide with the forced one.
    c->forceToken(before + 20);
    SmartReference<Mesh> d = new Mesh(MeshDesc{});
    EXPECT_EQ(d->token, before + 21);
    d->genToken();
    EXPECT_EQ(d->token, before + 22);
}

TEST(Mesh, MemoryUseCountsIndicesAndSlots)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 4, 8});
    mesh->allocAttrib(0, 3);
    mesh->allocAttrib(2, 3);
    mesh->allocAttrib(3, 3);
    mesh->allocAttrib(4, 3);
    mesh->allocAttrib(5, 2);
    // Indices take 6 * 4 = 24 bytes and wireframe indices 8 * 4 = 32. The slots hold 3 + 3 + 3 + 3
    // + 2 = 14 floats for each of 4 vertices, 224 bytes. Together that is 280.
    EXPECT_EQ(mesh->getMemoryUse(), 280u);
}


// Subdivision settings: the defaults mesh objects start from, and `similar`, which
// decides whether undo may keep an object's subdivided results. Results and the
// levels reached are not settings.
TEST(MeshSubdivisionDescriptor, DefaultsAndSimilarCompareTheSettingsOnly)
{
    // These values are also the baseline for the table below: a row tests something only if it
    // sets a value other than the default.
    const MeshSubdivisionDescriptor d;
    EXPECT_FALSE(d.enabled);
    EXPECT_EQ(d.mode, 0u);
    EXPECT_EQ(d.level, 1u);
    EXPECT_EQ(d.wireframeMode, 0u);
    EXPECT_EQ(d.reduction, 0u);
    EXPECT_EQ(d.pnSmoothing, 1.0f);
    EXPECT_EQ(d.pnTessellation, 0u);
    EXPECT_TRUE(d.sharpenCorners);
    EXPECT_EQ(d.appliedLevel, 0u);
    EXPECT_EQ(d.requestedLevel, 1u);

    using Change = void (*)(MeshSubdivisionDescriptor&);
    // One row per field. The lambdas capture nothing, so they convert to plain function pointers.
    // A new setting needs a row here with `false`, a new result field one with `true`.
    const struct {
        const char* what;
        Change change;
        bool similar;
    } cases[] = {
        {"enabled", [](MeshSubdivisionDescriptor& x) { x.enabled = true; }, false},
        {"mode", [](MeshSubdivisionDescriptor& x) { x.mode = 2; }, false},
        {"level", [](MeshSubdivisionDescriptor& x) { x.level = 3; }, false},
        {"wireframe mode", [](MeshSubdivisionDescriptor& x) { x.wireframeMode = 1; }, false},
        {"save edges", [](MeshSubdivisionDescriptor& x) { x.saveEdges = true; }, false},
        {"sharp edges", [](MeshSubdivisionDescriptor& x) { x.sharpEdges = true; }, false},
        {"reduction", [](MeshSubdivisionDescriptor& x) { x.reduction = 1; }, false},
        {"sharpen corners", [](MeshSubdivisionDescriptor& x) { x.sharpenCorners = false; }, false},
        {"PN tessellation", [](MeshSubdivisionDescriptor& x) { x.pnTessellation = 2; }, false},
        {"PN smoothing", [](MeshSubdivisionDescriptor& x) { x.pnSmoothing = 0.5f; }, false},
        {"applied level", [](MeshSubdivisionDescriptor& x) { x.appliedLevel = 2; }, true},
        {"requested level", [](MeshSubdivisionDescriptor& x) { x.requestedLevel = 4; }, true},
    };
    for (const auto& c : cases) {
        // A fresh descriptor for every row, so that changes don't add up.
        MeshSubdivisionDescriptor changed;
        c.change(changed);
        // Checked in both directions, because `similar` has to be symmetric. The row's name is
        // printed on failure.
        EXPECT_EQ(changed.similar(d), c.similar) << c.what;
        EXPECT_EQ(d.similar(changed), c.similar) << c.what;
    }
}

} // namespace
} // namespace qorv
