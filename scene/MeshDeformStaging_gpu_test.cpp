// The deformation's bind-pose inputs, sub-mesh vertex lists and normal restore, read
// back from the device.

#include "scene/MeshDeformStaging.h"

#include "scene/MeshDeform.h"
#include "scene/MeshDeformRanges.h"

#include "core/Log.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "geometry/MeshTestShapes.h"
#include "geometry/SubMeshIndexRange.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialEvents.h"
#include "material/MaterialTypes.h"
#include "material/subroutines/SRDisplacement.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/Event.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct DeformStagingTest : rux::test::GpuTest {
    void TearDown() override
    {
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        scene = nullptr;
        EventQueue::clearEvents();
        rux::test::GpuTest::TearDown();
    }
    SmartReference<Scene> scene;
};

template <typename T>
std::vector<T> deformStagingReadBack(rux::Buffer& buffer)
{
    std::vector<T> out;
    if (!buffer.valid(false))
        return out;
    const void* data = buffer.map(rux::BUFFER_MAP_READ);
    if (!data)
        return out;
    out.resize(buffer.getDesc().size / sizeof(T));
    std::memcpy(out.data(), data, out.size() * sizeof(T));
    buffer.unmap();
    return out;
}

// Both coordinate forms, with and without tangent frames: every input holds the mesh's
// data in its stated form, and a second run keeps the buffers (a packed set included).
TEST_F(DeformStagingTest, BindPoseInputsHoldTheMeshInTheirForms)
{
    struct Case {
        const char* name;
        SmartReference<Mesh> mesh;
        bool packed;
        bool frames;
    };
    SmartReference<Mesh> coloured = gridMesh(3);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    float* c = coloured->allocAttrib(Mesh::AttribColor, 3);
    for (uint32_t v = 0; v < coloured->vertexCount; ++v)
        std::memcpy(c + 3 * v, red, sizeof red);
    const Case cases[] = {
        {"grid: coordinates in [0, 1] pack, no tangents", gridMesh(4), true, false},
        {"cube: coordinates over 12 units stay floats, with frames", test::makeCube24(), false, true},
        {"grid with three colour components", coloured, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Mesh& mesh = *k.mesh;
        const uint32_t n = mesh.vertexCount;
        MeshDeformStaging staging;
        EXPECT_FALSE(staging.srcPrepped(mesh));
        staging.prepareInputs(mesh);
        EXPECT_TRUE(staging.srcPrepped(mesh));

        const std::vector<float> positions = deformStagingReadBack<float>(staging.bindPosePositions);
        ASSERT_EQ(positions.size(), 3u * n);
        EXPECT_EQ(std::memcmp(positions.data(), mesh.attrib(Mesh::AttribPosition), 12u * n), 0);

        const std::vector<uint32_t> frames = deformStagingReadBack<uint32_t>(staging.bindPoseFrames);
        ASSERT_EQ(frames.size(), 2u * n);
        const float* normals = mesh.attrib(Mesh::AttribNormal);
        for (uint32_t v = 0; v < n; ++v) {
            EXPECT_EQ(frames[2 * v + 1], MeshBuffer::encodeDirection(normals + 3 * v)) << v;
            if (k.frames)  // the cube's frames are right-handed
                EXPECT_EQ(frames[2 * v],
                          MeshBuffer::encodeDirection(mesh.attrib(Mesh::AttribTangent) + 3 * v) | (1u << 30))
                    << v;
            else
                EXPECT_EQ(frames[2 * v], 0u) << v;
        }

        EXPECT_EQ(staging.texCoordOffsets0.packed(), k.packed);
        if (k.packed) {
            std::vector<uint32_t> expected(n);
            MeshBuffer::packTextureCoords(mesh, Mesh::AttribTexCoord, staging.texCoordOffsets0, expected.data());
            EXPECT_EQ(deformStagingReadBack<uint32_t>(staging.texCoords0), expected);
        } else {
            const std::vector<float> uv = deformStagingReadBack<float>(staging.texCoords0);
            ASSERT_EQ(uv.size(), 2u * n);
            EXPECT_EQ(std::memcmp(uv.data(), mesh.attrib(Mesh::AttribTexCoord), 8u * n), 0);
        }
        EXPECT_FALSE(staging.texCoords1.valid(false));  // no second set

        const std::vector<float> colours = deformStagingReadBack<float>(staging.colors);
        ASSERT_EQ(colours.size(), 4u * n);
        const float* source = mesh.attrib(Mesh::AttribColor);
        for (uint32_t v = 0; v < n; ++v)
            for (uint32_t a = 0; a < 4; ++a)
                EXPECT_EQ(colours[4 * v + a], source && a < 3 ? source[3 * v + a] : 1.0f) << v;

        // Kept while they fit: the same device buffers after a second run.
        const void* handles[] = {staging.bindPosePositions.getHandle(), staging.bindPoseFrames.getHandle(),
                                 staging.texCoords0.getHandle(), staging.colors.getHandle()};
        staging.prepareInputs(mesh);
        const void* again[] = {staging.bindPosePositions.getHandle(), staging.bindPoseFrames.getHandle(),
                               staging.texCoords0.getHandle(), staging.colors.getHandle()};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(handles[i], again[i]) << "input " << i << " was uploaded again";

        staging.clearBindPose();
        EXPECT_FALSE(staging.srcPrepped(mesh));
        EXPECT_TRUE(staging.colors.valid(false));
        staging.freeBuffers();
        EXPECT_FALSE(staging.colors.valid(false));
    }
}

// Sub-mesh lists: each vertex once, cached by range; an empty range has no buffer; a
// range or index from a bad file stays inside the mesh.
TEST_F(DeformStagingTest, SubMeshVertexSetsListEachVertexOnceAndStayInsideTheMesh)
{
    SmartReference<Mesh> mesh = gridMesh(2);  // 9 vertices, 24 indices
    MeshDeformStaging staging;
    const SubMeshIndexRange lower{0, 12, 0, 0}, upper{12, 12, 0, 0};
    MeshDeformStaging::SubmeshVertexSet* a = staging.getSubmeshVertexSet(*mesh, lower);
    MeshDeformStaging::SubmeshVertexSet* b = staging.getSubmeshVertexSet(*mesh, upper);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->vertices, (std::vector<uint32_t>{0, 1, 4, 3, 2, 5}));  // first-use order
    EXPECT_EQ(b->vertices, (std::vector<uint32_t>{3, 4, 7, 6, 5, 8}));  // row 1 shared, listed again
    EXPECT_EQ(deformStagingReadBack<uint32_t>(a->buffer), a->vertices);
    EXPECT_EQ(staging.getSubmeshVertexSet(*mesh, lower), a);
    EXPECT_EQ(staging.vertexSets.size(), 2u);

    {
        LogCapture log(false);
        MeshDeformStaging::SubmeshVertexSet* none = staging.getSubmeshVertexSet(*mesh, {24, 0, 0, 0});
        ASSERT_NE(none, nullptr);
        EXPECT_TRUE(none->vertices.empty());
        EXPECT_FALSE(none->buffer.valid(false));
        EXPECT_TRUE(log.contains("no affected vertices?")) << log.text();
    }

    mesh->indices[13] = 1000;  // past the vertices
    MeshDeformStaging::SubmeshVertexSet* past = staging.getSubmeshVertexSet(*mesh, {18, 1000, 0, 0});
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past->vertices, (std::vector<uint32_t>{4, 5, 8, 7}));
    MeshDeformStaging::SubmeshVertexSet* bad = staging.getSubmeshVertexSet(*mesh, {12, 3, 0, 0});
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->vertices, (std::vector<uint32_t>{3, 7}));
}

// Before a deformation the drawn buffer is the undeformed one; after, a buffer of its
// own is made once, with the mesh's bounds, and dropped with the buffers.
TEST_F(DeformStagingTest, TheUndeformedBufferIsTheDrawnOneUntilADeformationWasPrepared)
{
    scene = new Scene(nullptr, true);
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    ASSERT_TRUE(object->setMesh(gridMesh(3), 0));
    MeshBuffer* drawn = object->getRenderable().meshBuffer.get();
    ASSERT_NE(drawn, nullptr);
    MeshDeformStaging staging;
    EXPECT_EQ(staging.getUndeformedVertexBuffer(*object).get(), drawn);

    EXPECT_TRUE(staging.restoreOriginalVertices(*object->getMesh(), *drawn));
    EXPECT_EQ(staging.prepared, 1);
    EXPECT_EQ(staging.geometryModified, 0);
    const SmartReference<MeshBuffer> own = staging.getUndeformedVertexBuffer(*object);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own.get(), drawn);
    EXPECT_EQ(staging.getUndeformedVertexBuffer(*object), own);
    EXPECT_EQ(staging.boundsMin[0], 0.0f);
    EXPECT_EQ(staging.boundsMax[1], 3.0f);
    std::vector<float> positions(3 * own->mVertexCount);
    ASSERT_TRUE(own->downloadVertexPositions(positions.data()));
    EXPECT_EQ(std::memcmp(positions.data(), object->getMesh()->attrib(Mesh::AttribPosition), positions.size() * 4), 0);

    staging.freeBuffers();
    EXPECT_EQ(staging.undeformedBuffer, nullptr);
    EXPECT_TRUE(std::isinf(staging.boundsMin[0]));
}

// Ranges cover the items in order without a gap; each starts on an aligned block, every
// part it binds fits the limit from an aligned offset and holds what its items touch. An
// item whose gathered words lie further apart than a binding cannot be planned.
TEST(MeshDeformRangesPlan, RangesCoverTheItemsAndEveryPartFitsAligned)
{
    const struct {
        const char* name;
        uint32_t items;
        uint64_t limit, align;
        bool listed;  // items name every third vertex
        uint64_t reach;  // an item touches words [5 i, 5 i + reach)
        bool plans;
    } cases[] = {
        {"fits whole", 100, 1 << 20, 16, false, 8, true},
        {"per-vertex streams only", 1000, 256, 16, false, 0, true},
        {"listed, coarse alignment", 1000, 8192, 256, true, 8, true},
        {"gathered reach too long", 50, 256, 16, false, 100, false},
        {"no items", 0, 256, 16, false, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshDeformRanges::Plan plan;
        plan.limitBytes = c.limit;
        plan.alignBytes = c.align;
        plan.vertexWords = 4;
        plan.itemWords = c.listed ? 1 : 0;
        if (c.listed)
            plan.vertexOf = [](uint32_t i) { return 3 * i; };
        const uint64_t reach = c.reach;
        if (reach)
            plan.gathers.push_back([reach](uint32_t i, uint64_t& lo, uint64_t& hi) {
                lo = 5ull * i;
                hi = lo + reach;
            });
        std::vector<MeshDeformRanges::Range> ranges;
        ASSERT_EQ(MeshDeformRanges::plan(c.items, plan, ranges), c.plans);
        if (!c.plans)
            continue;
        uint32_t next = 0;
        for (const MeshDeformRanges::Range& r : ranges) {
            EXPECT_EQ(r.firstItem, next);
            EXPECT_EQ(r.firstItem % MeshDeformRanges::blockItems(c.align), 0u);
            next = r.firstItem + r.items;
            EXPECT_LE(uint64_t(r.items) * plan.itemWords * 4, c.limit);
            EXPECT_EQ(uint64_t(r.firstVertex) * 4 * 4 % c.align, 0u);
            EXPECT_LE(uint64_t(r.vertices) * 4 * 4, c.limit);
            for (uint32_t i = r.firstItem; i < next; ++i) {
                const uint32_t v = c.listed ? 3 * i : i;
                EXPECT_TRUE(v >= r.firstVertex && v < r.firstVertex + r.vertices) << i;
                if (reach) {
                    EXPECT_GE(5ull * i, r.gathered[0].first) << i;
                    EXPECT_LE(5ull * i + reach, r.gathered[0].first + r.gathered[0].words) << i;
                }
            }
            if (reach) {
                EXPECT_EQ(r.gathered[0].first * 4 % c.align, 0u);
                EXPECT_LE(r.gathered[0].words * 4, c.limit);
            }
        }
        EXPECT_EQ(next, c.items);
        EXPECT_EQ(ranges.size() > 1, c.items * 16ull > c.limit) << ranges.size();
    }
}

// Every item gets a thread and no dimension passes 65535 groups, past 2^32 items too.
TEST(MeshDeformDispatch, ShapesCoverEveryItemWithinTheDeviceLimit)
{
    struct Case {
        uint64_t n;
        uint32_t group;
        MeshDeform::DispatchShape shape;
    };
    const Case cases[] = {
        {0, 64, {0, 0, 1}},
        {1, 64, {1, 1, 1}},
        {65, 64, {2, 1, 1}},
        {65535, 1, {65535, 1, 1}},
        {65536, 1, {65535, 2, 1}},  // (n + 1) groups would pass the limit
        {70000, 1, {65535, 2, 1}},  // every item, not 4466 x 2 groups skipping some
        {65535ull * 64 + 1, 64, {65535, 2, 1}},
        {(1ull << 32) + 5, 64, {65535, 1025, 1}},
    };
    for (const Case& c : cases) {
        const MeshDeform::DispatchShape got = MeshDeform::dispatchShape(c.n, c.group);
        EXPECT_EQ(got.x, c.shape.x) << c.n;
        EXPECT_EQ(got.y, c.shape.y) << c.n;
        EXPECT_EQ(got.z, c.shape.z) << c.n;
        if (c.n) {
            EXPECT_GE(uint64_t(got.x) * got.y * c.group, c.n) << c.n;
        }
    }
}

// Normals computed on the device are replaced by the bind pose's frames in both record
// forms; the coordinates after them stay as they were.
TEST_F(DeformStagingTest, RestoringNormalsPutsTheBindPoseFramesBackInBothRecordForms)
{
    scene = new Scene(nullptr, true);
    SmartReference<Material> material = scene->materials.create();
    struct Case {
        const char* name;
        SmartReference<Mesh> mesh;
        uint32_t words;  // per attribute record
    };
    const Case cases[] = {{"packed grid", gridMesh(4), 3}, {"standard cube", test::makeCube24(), 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& mesh = *c.mesh;
        const SmartReference<MeshBuffer> buffer = MeshBuffer::create(c.mesh, material.get());
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->texCoordsPacked(), c.words == 3);
        const std::vector<uint32_t> before = deformStagingReadBack<uint32_t>(buffer->mAttribBuffer);
        ASSERT_EQ(before.size(), size_t(c.words) * mesh.vertexCount);
        {  // as a normal pass leaves them: other frames (a write mapping starts blank)
            std::vector<uint32_t> changed = before;
            for (uint32_t v = 0; v < mesh.vertexCount; ++v)
                changed[c.words * v] = changed[c.words * v + 1] = 0x12345678u;
            ASSERT_TRUE(buffer->mAttribBuffer.bufferData(changed.data(), 4 * changed.size()));
            ASSERT_EQ(deformStagingReadBack<uint32_t>(buffer->mAttribBuffer), changed);
        }
        MeshDeformStaging staging;
        staging.gpuNormals = 1;
        ASSERT_TRUE(MeshDeform::restoreNormals(mesh, *buffer, staging));
        EXPECT_EQ(staging.gpuNormals, 0);
        std::vector<uint32_t> frames;
        MeshDeformStaging::packBindPoseFrames(mesh, frames);
        const std::vector<uint32_t> after = deformStagingReadBack<uint32_t>(buffer->mAttribBuffer);
        ASSERT_EQ(after.size(), before.size());
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            EXPECT_EQ(after[c.words * v], frames[2 * v]) << v;
            EXPECT_EQ(after[c.words * v + 1], frames[2 * v + 1]) << v;
            for (uint32_t w = 2; w < c.words; ++w)
                EXPECT_EQ(after[c.words * v + w], before[c.words * v + w]) << v;
        }
    }
}

// Vertices split at seams (the cube's corners: three each) move to their group's mean
// after a deformation moved them apart; a mesh without seams dispatches nothing and keeps
// its positions.
TEST_F(DeformStagingTest, FusingSeamsMovesCoincidentVerticesTogether)
{
    scene = new Scene(nullptr, true);
    SmartReference<Material> material = scene->materials.create();
    struct Case {
        const char* name;
        SmartReference<Mesh> mesh;
        uint64_t groups;
    };
    const Case cases[] = {{"cube: 8 corners of 3", test::makeCube24(), 8}, {"grid: no seams", gridMesh(3), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh& mesh = *c.mesh;
        const uint32_t n = mesh.vertexCount;
        const SmartReference<MeshBuffer> buffer = MeshBuffer::create(c.mesh, material.get());
        ASSERT_NE(buffer, nullptr);
        // As a height map sampled at each twin's own UV would leave them: apart.
        std::vector<float> moved(mesh.attrib(Mesh::AttribPosition), mesh.attrib(Mesh::AttribPosition) + 3 * n);
        for (uint32_t v = 0; v < n; ++v)
            for (uint32_t a = 0; a < 3; ++a)
                moved[3 * v + a] += 0.01f * float(v) * mesh.attrib(Mesh::AttribNormal)[3 * v + a];
        ASSERT_TRUE(buffer->mPositionBuffer.bufferData(moved.data(), 4 * moved.size()));

        MeshDeformStaging staging;
        ASSERT_TRUE(MeshDeform::fuseUVSeams(mesh, *buffer, staging));
        EXPECT_EQ(staging.duplicateListCount, c.groups);
        const std::vector<float> after = deformStagingReadBack<float>(buffer->mPositionBuffer);
        ASSERT_EQ(after.size(), 3u * n);
        if (c.groups == 0) {
            EXPECT_EQ(after, moved);
            continue;
        }
        // Coincident in the bind pose: one group, one mean.
        const float* rest = mesh.attrib(Mesh::AttribPosition);
        for (uint32_t v = 0; v < n; ++v) {
            float mean[3] = {0, 0, 0};
            uint32_t members = 0;
            for (uint32_t w = 0; w < n; ++w)
                if (std::memcmp(rest + 3 * v, rest + 3 * w, 12) == 0) {
                    for (uint32_t a = 0; a < 3; ++a)
                        mean[a] += moved[3 * w + a];
                    ++members;
                }
            ASSERT_EQ(members, 3u) << v;
            for (uint32_t a = 0; a < 3; ++a)
                EXPECT_NEAR(after[3 * v + a], mean[a] / 3.0f, 1e-6f) << v;
            for (uint32_t w = 0; w < n; ++w) {
                if (std::memcmp(rest + 3 * v, rest + 3 * w, 12) == 0) {
                    EXPECT_EQ(std::memcmp(&after[3 * v], &after[3 * w], 12), 0) << v << " and " << w;
                }
            }
        }
    }
}

// Normals from deformed positions: a flat grid keeps (0, 0, 1), a tilted one takes the
// tilt; the cube's faces keep their own normals per vertex, and over fused vertices the
// three vertices of a corner share one normal pointing out of the corner. Tangents stay
// orthogonal with their handedness.
TEST_F(DeformStagingTest, NormalsFollowTheDeformedPositions)
{
    scene = new Scene(nullptr, true);
    SmartReference<Material> material = scene->materials.create();
    auto normalOf = [](const std::vector<uint32_t>& words, uint32_t record, uint32_t v, float* n) {
        MeshBuffer::decodeDirection(words[record * v + 1], n);
    };
    constexpr float kQuantum = 3.0f / 1022.0f;

    for (float tilt : {0.0f, 0.5f}) {
        SCOPED_TRACE(tilt);
        SmartReference<Mesh> grid = gridMesh(4);
        const uint32_t n = grid->vertexCount;
        const SmartReference<MeshBuffer> buffer = MeshBuffer::create(grid, material.get());
        ASSERT_NE(buffer, nullptr);
        std::vector<float> moved(grid->attrib(Mesh::AttribPosition), grid->attrib(Mesh::AttribPosition) + 3 * n);
        for (uint32_t v = 0; v < n; ++v)
            moved[3 * v + 2] = tilt * moved[3 * v];
        ASSERT_TRUE(buffer->mPositionBuffer.bufferData(moved.data(), 4 * moved.size()));
        MeshDeformStaging staging;
        ASSERT_TRUE(MeshDeform::computeNormals(*grid, *buffer, staging));
        EXPECT_EQ(staging.gpuNormals, 1);
        const std::vector<uint32_t> words = deformStagingReadBack<uint32_t>(buffer->mAttribBuffer);
        ASSERT_EQ(words.size(), 3u * n);  // packed records
        const float length = std::sqrt(1.0f + tilt * tilt);
        for (uint32_t v = 0; v < n; ++v) {
            float got[3];
            normalOf(words, 3, v, got);
            EXPECT_NEAR(got[0], -tilt / length, kQuantum) << v;
            EXPECT_NEAR(got[1], 0.0f, kQuantum) << v;
            EXPECT_NEAR(got[2], 1.0f / length, kQuantum) << v;
        }
    }

    // One staging for both modes: switching the mode rebuilds the triangle lists.
    SmartReference<Mesh> cube = test::makeCube24();
    const uint32_t n = cube->vertexCount;
    const SmartReference<MeshBuffer> buffer = MeshBuffer::create(cube, material.get());
    ASSERT_NE(buffer, nullptr);
    MeshDeformStaging staging;
    for (uint8_t fused : {uint8_t(0), uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(fused));
        staging.fusedValence = fused;
        ASSERT_TRUE(MeshDeform::computeNormals(*cube, *buffer, staging));
        const std::vector<uint32_t> words = deformStagingReadBack<uint32_t>(buffer->mAttribBuffer);
        ASSERT_EQ(words.size(), 4u * n);  // standard records
        std::vector<uint32_t> frames;
        MeshDeformStaging::packBindPoseFrames(*cube, frames);
        const float* p = cube->attrib(Mesh::AttribPosition);
        const float* faceNormals = cube->attrib(Mesh::AttribNormal);
        for (uint32_t v = 0; v < n; ++v) {
            float got[3], tangent[3];
            normalOf(words, 4, v, got);
            MeshBuffer::decodeDirection(words[4 * v], tangent);
            EXPECT_NEAR(got[0] * tangent[0] + got[1] * tangent[1] + got[2] * tangent[2], 0.0f, 2 * kQuantum) << v;
            EXPECT_EQ(words[4 * v] & (1u << 30), frames[2 * v] & (1u << 30)) << v;
            if (!fused) {
                for (uint32_t a = 0; a < 3; ++a)
                    EXPECT_NEAR(got[a], faceNormals[3 * v + a], kQuantum) << v;
                continue;
            }
            const float corner = std::sqrt(p[3 * v] * p[3 * v] + p[3 * v + 1] * p[3 * v + 1] + p[3 * v + 2] * p[3 * v + 2]);
            EXPECT_GT((got[0] * p[3 * v] + got[1] * p[3 * v + 1] + got[2] * p[3 * v + 2]) / corner, 0.9f) << v;
            for (uint32_t w = 0; w < n; ++w) {
                if (std::memcmp(p + 3 * v, p + 3 * w, 12) == 0) {
                    EXPECT_EQ(words[4 * v + 1], words[4 * w + 1]) << v << " and " << w;
                }
            }
        }
    }
}

// Under a triplanar material the recomputed tangents follow the projection: each cube
// face takes the direction its plane's U grows in (turned by the texture's rotation),
// handed by the plane's V, whatever the bind pose's tangents were.
TEST_F(DeformStagingTest, TriplanarNormalsFrameTheTangentsByTheProjection)
{
    struct Case {
        const char* rotation;
        float zFace[3], xFace[3], yFace[3];  // expected tangents of the faces along each axis
    };
    const Case cases[] = {
        {"0", {1, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {"90", {0, -1, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    constexpr float kQuantum = 3.0f / 1022.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        scene = new Scene(nullptr, true);
        SmartReference<Material> material =
            materialFromText(std::string("@Sub SRTexture = SRTextureTriplanar\n    Rotation = ") + c.rotation +
                             "\n@End\n");
        ASSERT_TRUE(material);
        ASSERT_EQ(material->getTextureMode(), TextureModeTriplanar);
        SmartReference<Mesh> cube = test::makeCube24();
        const uint32_t n = cube->vertexCount;
        const SmartReference<MeshBuffer> buffer = MeshBuffer::create(cube, material.get());
        ASSERT_NE(buffer, nullptr);
        MeshDeformStaging staging;
        ASSERT_TRUE(MeshDeform::computeNormals(*cube, *buffer, staging, material.get()));
        const std::vector<uint32_t> words = deformStagingReadBack<uint32_t>(buffer->mAttribBuffer);
        ASSERT_EQ(words.size(), 4u * n);  // standard records
        const float* normals = cube->attrib(Mesh::AttribNormal);
        for (uint32_t v = 0; v < n; ++v) {
            const float* normal = normals + 3 * v;
            const uint32_t axis = std::fabs(normal[0]) > 0.5f ? 0 : std::fabs(normal[1]) > 0.5f ? 1 : 2;
            const float* expected = axis == 0 ? c.xFace : axis == 1 ? c.yFace : c.zFace;
            float tangent[3];
            MeshBuffer::decodeDirection(words[4 * v], tangent);
            for (uint32_t a = 0; a < 3; ++a)
                EXPECT_NEAR(tangent[a], expected[a], kQuantum) << v << " axis " << a;
            if (axis == 2) {  // U and V of the z plane turn counter-clockwise seen from +z
                EXPECT_EQ((words[4 * v] >> 30) & 1u, normal[2] > 0.0f ? 1u : 0u) << v;
            }
        }
    }
}

// A height map of vertical stripes (columns 0, 1, 1, 0 of 4): at the grid's u = i / 8
// a sample falls on a texel centre or midway between two, whatever the wrap mode.
float deformStripeHeight(float u)
{
    const float stripes[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float t = u * 4.0f - 0.5f;
    const int left = int(std::floor(t));
    const float f = t - float(left);
    return stripes[std::clamp(left, 0, 3)] * (1.0f - f) + stripes[std::clamp(left + 1, 0, 3)] * f;
}

// A coordinate as a repeating sampler reads it.
float deformRepeat(float x) { return x - std::floor(x); }

// A "Height" displacement of scale 0.5 over the stripes (or a parallax map, which moves
// no vertex), on a mesh object holding an 8 x 8-quad grid.
struct DeformPassTest : DeformStagingTest {
    void SetUp() override
    {
        DeformStagingTest::SetUp();
        scene = new Scene(nullptr, true);
        object = new MeshSceneObject(scene.get());
        grid = gridMesh(8);
        ASSERT_TRUE(object->setMesh(grid, 0));
        SmartReference<Image> image = Image::create(ImageDesc(4, 4, rux::PIXEL_FORMAT_R8), "deform stripes");
        ASSERT_TRUE(image);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                image->getData()[uint64_t(y) * image->getRowSize() + x] = (x == 1 || x == 2) ? 255 : 0;
        rux::TextureDesc desc;
        desc.format = rux::PIXEL_FORMAT_R8;
        stripes = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
        ASSERT_TRUE(stripes);
    }
    void TearDown() override
    {
        object = nullptr;
        stripes = nullptr;
        DeformStagingTest::TearDown();
    }
    SmartReference<Material> displacing(const char* className, const std::string& lines = "")
    {
        SmartReference<Material> m = materialFromText(std::string("@Sub SRDisplacement = ") + className +
                                                      "\n    Scale = 0.5\n    Scale Center = 0\n"
                                                      "    Relative Scale = 0\n" +
                                                      lines + "@End\n");
        if (!m)
            return nullptr;
        MaterialSubroutineData* data = m->getSubroutine(0)->getLayerData(0);
        if (auto* height = dynamic_cast<SRDisplacementHeightData*>(data))
            height->map = TextureResourceSet::create(stripes);
        else if (auto* parallax = dynamic_cast<SRDisplacementParallaxMapData*>(data))
            parallax->map = TextureResourceSet::create(stripes);
        m->build();
        return m;
    }
    std::vector<float> drawnPositions()
    {
        std::vector<float> out(3ull * object->getMesh()->vertexCount, -1.0f);
        EXPECT_TRUE(object->getRenderable().meshBuffer->downloadVertexPositions(out.data()));
        return out;
    }
    SmartReference<MeshSceneObject> object;
    SmartReference<Mesh> grid;
    SmartReference<TextureResource> stripes;
};

// The whole mesh, then one sub-mesh's range on a fresh object: each vertex it covers
// rises along its normal by the map's height, every other one and the CPU mesh stay.
TEST_F(DeformPassTest, AHeightMapMovesTheDrawnVerticesItCovers)
{
    SmartReference<Material> material = displacing("SRDisplacementHeight");
    ASSERT_TRUE(material);
    // The lower half of the quads: rows 0 to 3, vertices of rows 0 to 4.
    SubMeshRenderable lower;
    lower.range.firstIndex = 0;
    lower.range.indexCount = grid->indexCount / 2;
    for (const SubMeshRenderable* subMesh :
         {static_cast<const SubMeshRenderable*>(nullptr), static_cast<const SubMeshRenderable*>(&lower)}) {
        SCOPED_TRACE(subMesh ? "lower half" : "whole mesh");
        ASSERT_TRUE(object->setMesh(gridMesh(8), 0));
        const Mesh& mesh = *object->getMesh();
        ASSERT_TRUE(MeshDeform::renderComputeMesh(*material, *object, subMesh));
        EXPECT_TRUE(mesh.dynamic);
        EXPECT_TRUE(object->dynamicGeometryModified());
        const std::vector<float> drawn = drawnPositions();
        const float* bindPose = mesh.attrib(Mesh::AttribPosition);
        const float* uv = mesh.attrib(Mesh::AttribTexCoord);
        uint32_t moved = 0;
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const bool covered = !subMesh || v < 9 * 5;
            const float expected = covered ? 0.5f * deformStripeHeight(uv[2 * v]) : 0.0f;
            EXPECT_NEAR(drawn[3 * v], bindPose[3 * v], 1e-5f) << v;
            EXPECT_NEAR(drawn[3 * v + 1], bindPose[3 * v + 1], 1e-5f) << v;
            EXPECT_NEAR(drawn[3 * v + 2], expected, 4e-3f) << v;
            EXPECT_EQ(bindPose[3 * v + 2], 0.0f) << v;
            moved += drawn[3 * v + 2] > 0.1f ? 1 : 0;
        }
        EXPECT_EQ(moved, subMesh ? 5u * 5u : 9u * 5u);  // u = 2/8 to 6/8 on each row
    }
}

// The displacement's record follows the layer's merge record (several visible layers)
// and its texture slot's: with either before it the grid still rises by the map.
TEST_F(DeformPassTest, TheDisplacementRecordFollowsTheRecordsBeforeIt)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"texture slot", "@Sub SRTexture = SRTextureUv\n@End\n"},
        {"two visible layers", "@MaterialLayer\n@Meta\n    Name = Top\n    Visible = 1\n@End\n"
                               "@LayerSub SRAlbedo = SRAlbedoMap\n@End\n@End\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<Material> material = materialFromText(
            "@Sub SRDisplacement = SRDisplacementHeight\n    Scale = 0.5\n    Scale Center = 0\n"
            "    Relative Scale = 0\n@End\n@Sub SRAlbedo = SRAlbedoMap\n@End\n" + c.text);
        ASSERT_TRUE(material);
        auto* height = dynamic_cast<SRDisplacementHeightData*>(material->getSubroutine(0)->getLayerData(0));
        ASSERT_TRUE(height);
        height->map = TextureResourceSet::create(stripes);
        material->build();
        ASSERT_TRUE(object->setMesh(gridMesh(8), 0));
        ASSERT_TRUE(MeshDeform::renderComputeMesh(*material, *object, nullptr));
        const std::vector<float> drawn = drawnPositions();
        const float* uv = object->getMesh()->attrib(Mesh::AttribTexCoord);
        for (uint32_t v = 0; v < object->getMesh()->vertexCount; ++v)
            EXPECT_NEAR(drawn[3 * v + 2], 0.5f * deformStripeHeight(uv[2 * v]), 4e-3f) << v;
    }
}

// The height is read where the texture slot maps the vertex, as the shading reads the
// material's other maps: tiled, offset or rotated, the stripes follow the mapping.
TEST_F(DeformPassTest, TheHeightFollowsTheTextureSlotsMapping)
{
    struct Case {
        const char* fields;
        float (*u)(float u, float v);  // the stripe coordinate the mapping gives
    };
    const Case cases[] = {
        {"    Texture Tiling = 2\n", [](float u, float) { return deformRepeat(2.0f * u); }},
        {"    Offset U = 0.25\n", [](float u, float) { return deformRepeat(u + 0.25f); }},
        {"    Rotation = 90\n", [](float, float v) { return deformRepeat(-v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        SmartReference<Material> material = materialFromText(
            "@Sub SRDisplacement = SRDisplacementHeight\n    Scale = 0.5\n    Scale Center = 0\n"
            "    Relative Scale = 0\n@End\n@Sub SRTexture = SRTextureUv\n    Wrap = 1\n" +
            std::string(c.fields) + "@End\n");
        ASSERT_TRUE(material);
        auto* height = dynamic_cast<SRDisplacementHeightData*>(material->getSubroutine(0)->getLayerData(0));
        ASSERT_TRUE(height);
        height->map = TextureResourceSet::create(stripes);
        material->build();
        ASSERT_TRUE(object->setMesh(gridMesh(8), 0));
        ASSERT_TRUE(MeshDeform::renderComputeMesh(*material, *object, nullptr));
        const std::vector<float> drawn = drawnPositions();
        const float* uv = object->getMesh()->attrib(Mesh::AttribTexCoord);
        uint32_t raised = 0;
        for (uint32_t v = 0; v < object->getMesh()->vertexCount; ++v) {
            const float expected = 0.5f * deformStripeHeight(c.u(uv[2 * v], uv[2 * v + 1]));
            EXPECT_NEAR(drawn[3 * v + 2], expected, 4e-3f) << v << " at " << uv[2 * v] << ", " << uv[2 * v + 1];
            raised += expected > 0.1f ? 1 : 0;
        }
        EXPECT_GT(raised, 0u);
    }
}

// Projected triplanar, the height is read from the vertex's point and normal: the pass
// and the raster entries build with it, the plane rises where the projection's stripes
// fall and nowhere by more than the scale.
TEST_F(DeformPassTest, ATriplanarSlotProjectsTheHeight)
{
    SmartReference<Material> material = materialFromText(
        "@Sub SRDisplacement = SRDisplacementHeight\n    Scale = 0.5\n    Scale Center = 0\n"
        "    Relative Scale = 0\n@End\n@Sub SRTexture = SRTextureTriplanar\n    Wrap = 1\n@End\n");
    ASSERT_TRUE(material);
    ASSERT_EQ(material->getTextureMode(), TextureModeTriplanar);
    auto* height = dynamic_cast<SRDisplacementHeightData*>(material->getSubroutine(0)->getLayerData(0));
    ASSERT_TRUE(height);
    height->map = TextureResourceSet::create(stripes);
    material->build();
    for (MaterialPass pass : {MaterialPass(0), MaterialPass(5)}) {
        rux::Shader* shader = material->getShader(pass, nullptr);
        EXPECT_TRUE(shader && shader->valid(false)) << "pass " << int(pass);
    }
    ASSERT_TRUE(MeshDeform::renderComputeMesh(*material, *object, nullptr));
    const std::vector<float> drawn = drawnPositions();
    uint32_t raised = 0;
    for (size_t i = 2; i < drawn.size(); i += 3) {
        ASSERT_TRUE(std::isfinite(drawn[i])) << i / 3;
        EXPECT_GE(drawn[i], -1e-5f) << i / 3;
        EXPECT_LE(drawn[i], 0.5f + 1e-3f) << i / 3;
        raised += drawn[i] > 0.1f ? 1 : 0;
    }
    EXPECT_GT(raised, 0u);
}

// Beside the deformed drawn buffer the renderable holds the undeformed mesh in its
// second buffer, until the deformation is removed.
TEST_F(DeformPassTest, TheSecondBufferHoldsTheUndeformedMeshWhileDeformed)
{
    SmartReference<Material> material = displacing("SRDisplacementHeight");
    ASSERT_TRUE(material);
    MeshRenderable& renderable = object->getRenderable();
    EXPECT_FALSE(renderable.deformedMeshBuffer);
    ASSERT_TRUE(MeshDeform::renderComputeMesh(*material, *object, nullptr));
    ASSERT_TRUE(renderable.deformedMeshBuffer);
    EXPECT_NE(renderable.deformedMeshBuffer.get(), renderable.meshBuffer.get());
    const Mesh& mesh = *object->getMesh();
    std::vector<float> second(3ull * mesh.vertexCount, -1.0f);
    ASSERT_TRUE(renderable.deformedMeshBuffer->downloadVertexPositions(second.data()));
    EXPECT_EQ(std::memcmp(second.data(), mesh.attrib(Mesh::AttribPosition), second.size() * 4), 0);
    EXPECT_NE(drawnPositions()[3 * 4 + 2], 0.0f);  // the drawn one is deformed
    ASSERT_TRUE(MeshDeform::restoreDynamicMaterialMesh(*object));
    EXPECT_FALSE(renderable.deformedMeshBuffer);
}

// A 300 x 300-quad grid (90,601 vertices, more groups than one row of a small group
// size would need): every vertex rises by the map, the last ones included.
TEST_F(DeformPassTest, EveryVertexOfALargeGridIsDisplaced)
{
    SmartReference<Material> material = displacing("SRDisplacementHeight");
    ASSERT_TRUE(material);
    ASSERT_TRUE(object->setMesh(gridMesh(300), 0));
    ASSERT_EQ(object->getMesh()->vertexCount, 90601u);
    ASSERT_TRUE(MeshDeform::renderComputeMesh(*material, *object, nullptr));
    const std::vector<float> drawn = drawnPositions();
    const float* uv = object->getMesh()->attrib(Mesh::AttribTexCoord);
    uint32_t wrong = 0, firstWrong = 0;
    for (uint32_t v = 0; v < 90601u; ++v)
        if (std::fabs(drawn[3 * v + 2] - 0.5f * deformStripeHeight(uv[2 * v])) > 4e-3f && wrong++ == 0)
            firstWrong = v;
    EXPECT_EQ(wrong, 0u) << "first at vertex " << firstWrong;
}

// Removing the deformation puts the mesh's own positions back bit for bit; a parallax
// map is no deformation to update, and an object never deformed has nothing to restore.
TEST_F(DeformPassTest, RestoringPutsTheUndeformedVerticesBackExactly)
{
    EXPECT_FALSE(MeshDeform::restoreDynamicMaterialMesh(*object));  // not dynamic
    SmartReference<Material> material = displacing("SRDisplacementHeight");
    ASSERT_TRUE(material);
    EXPECT_FALSE(MeshDeform::updateDynamicMaterialMesh(*displacing("SRDisplacementParallaxMap"), *object, nullptr));
    ASSERT_TRUE(MeshDeform::updateDynamicMaterialMesh(*material, *object, nullptr));
    EXPECT_NE(drawnPositions()[3 * 4 + 2], 0.0f);
    ASSERT_TRUE(MeshDeform::restoreDynamicMaterialMesh(*object));
    EXPECT_FALSE(object->dynamicGeometryModified());
    const std::vector<float> drawn = drawnPositions();
    const Mesh& mesh = *object->getMesh();
    EXPECT_EQ(std::memcmp(drawn.data(), mesh.attrib(Mesh::AttribPosition), 12ull * mesh.vertexCount), 0);
}

// A 40 x 40-quad grid whose middle column is split in every row: the vertex at x = 20
// has a twin right after it (same position, u = 0.85, so the stripes lift the two apart)
// that the right half's quads use. Seam groups of neighbouring indices.
SmartReference<Mesh> deformSeamedGrid()
{
    constexpr uint32_t kRow = 42;
    MeshDesc desc;
    desc.vertexCount = 41 * kRow;
    desc.indexCount = 40 * 40 * 6;
    desc.wireframeIndexCount = 40 * 40 * 4;
    SmartReference<Mesh> mesh(new Mesh(desc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t y = 0; y <= 40; ++y)
        for (uint32_t k = 0; k < kRow; ++k) {
            const uint32_t v = y * kRow + k, x = k <= 20 ? k : k - 1;
            p[3 * v] = float(x), p[3 * v + 1] = float(y), p[3 * v + 2] = 0.0f;
            n[3 * v] = 0.0f, n[3 * v + 1] = 0.0f, n[3 * v + 2] = 1.0f;
            uv[2 * v] = k == 21 ? 0.85f : float(x) / 40.0f, uv[2 * v + 1] = float(y) / 40.0f;
        }
    uint32_t* index = mesh->indices;
    uint32_t* wire = mesh->wireframeIndices;
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            const uint32_t k = x < 20 ? x : x + 1;  // the right half starts at the twin
            const uint32_t a = y * kRow + k, b = a + 1, c = a + kRow, d = c + 1;
            const uint32_t tri[6] = {a, b, d, a, d, c};
            const uint32_t lines[4] = {a, b, a, c};
            index = std::copy(tri, tri + 6, index);
            wire = std::copy(lines, lines + 4, wire);
        }
    return mesh;
}

// The 40 x 40-quad grid with its first triangle joining the last vertex to the first
// row: the triangle's corners and positions lie at both ends of their buffers.
SmartReference<Mesh> deformFarGrid()
{
    SmartReference<Mesh> far = gridMesh(40);
    far->indices[0] = far->vertexCount - 1;
    return far;
}

// The 40 x 40-quad grid whose middle column is split in every row, the twins (the same
// position and UV) appended after the grid's vertices: each twin's fused representative,
// its record and triangle list lie far from it. The right half's quads use the twins,
// which take u = twinU (the left side's u, or one the stripes lift apart from it).
SmartReference<Mesh> deformFarTwinGridWith(float twinU)
{
    constexpr uint32_t kSide = 41, kGrid = kSide * kSide;
    MeshDesc desc;
    desc.vertexCount = kGrid + kSide;
    desc.indexCount = 40 * 40 * 6;
    desc.wireframeIndexCount = 40 * 40 * 4;
    SmartReference<Mesh> mesh(new Mesh(desc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t v = 0; v < desc.vertexCount; ++v) {
        const uint32_t x = v < kGrid ? v % kSide : 20, y = v < kGrid ? v / kSide : v - kGrid;
        p[3 * v] = float(x), p[3 * v + 1] = float(y), p[3 * v + 2] = 0.0f;
        n[3 * v] = 0.0f, n[3 * v + 1] = 0.0f, n[3 * v + 2] = 1.0f;
        uv[2 * v] = v < kGrid ? float(x) / 40.0f : twinU, uv[2 * v + 1] = float(y) / 40.0f;
    }
    const auto at = [&](uint32_t x, uint32_t y, bool right) { return right && x == 20 ? kGrid + y : y * kSide + x; };
    uint32_t* index = mesh->indices;
    uint32_t* wire = mesh->wireframeIndices;
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            const bool right = x >= 20;
            const uint32_t a = at(x, y, right), b = at(x + 1, y, right), c = at(x, y + 1, right),
                           d = at(x + 1, y + 1, right);
            const uint32_t tri[6] = {a, b, d, a, d, c};
            const uint32_t lines[4] = {a, b, a, c};
            index = std::copy(tri, tri + 6, index);
            wire = std::copy(lines, lines + 4, wire);
        }
    return mesh;
}

SmartReference<Mesh> deformFarTwinGrid() { return deformFarTwinGridWith(0.5f); }
// The twins lifted apart from their sides: only the seam pass closes the seams, each
// group's two positions read and written through windows of their own.
SmartReference<Mesh> deformFarSplitTwinGrid() { return deformFarTwinGridWith(0.85f); }

// A mesh past the device's binding range runs in ranges: with the range the context
// reports lowered (and a coarser offset alignment), every pass binds parts of its
// buffers, and the drawn positions and attribute records come out bit for bit as from
// one whole run. Cases: a grid whole and one sub-mesh's list, normals recomputed over
// fused and split vertices; a grid's seam twins fused; the cube's seams and corners; a
// grid with a triangle joining its first and last vertex (its corners and positions
// read through a second window); a grid whose seam twins follow all its vertices (their
// representatives' records and lists read through windows of their own), once with the
// twins' UVs those of their sides and once lifted apart by the stripes, so the seam pass
// must reach both ends of the position stream to close them. A vertex whose triangles
// reach five places far apart needs more windows than there are: refused with a warning,
// deformation given up.
TEST_F(DeformPassTest, AMeshPastTheBindingRangeIsDeformedInRangesAsAWholeRunIs)
{
    rux::Context& context = rux::Render::context();
    const uint64_t savedRange = context.maxStorageBufferRange;
    const uint64_t savedAlign = context.minStorageBufferOffsetAlignment;
    SubMeshRenderable lower;
    lower.range.firstIndex = 0;
    const struct Case {
        const char* name;
        SmartReference<Mesh> (*mesh)();
        bool lowerHalf;
        bool generateNormals;
        bool fusedValence;
        uint64_t limit;  // bytes a binding may take in the split run
    } cases[] = {
        {"grid, normals over fused vertices", [] { return gridMesh(40); }, false, true, true, 4096},
        {"grid, normals split, lower half", [] { return gridMesh(40); }, true, true, false, 4096},
        {"grid, bind-pose normals", [] { return gridMesh(40); }, false, false, true, 2048},
        {"seamed grid, twins fused", deformSeamedGrid, false, true, true, 16384},
        {"cube, seams and corners", [] { return test::makeCube24(); }, false, true, true, 320},
        {"cube, bind-pose frames back", [] { return test::makeCube24(); }, false, false, false, 256},
        {"grid, a triangle joining its ends", deformFarGrid, false, true, true, 2048},
        {"grid, seam twins after its vertices", deformFarTwinGrid, false, true, true, 8192},
        {"grid, far seam twins lifted apart", deformFarSplitTwinGrid, false, false, true, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> positions[2];
        std::vector<uint32_t> attributes[2];
        for (const bool split : {false, true}) {
            ASSERT_TRUE(object->setMesh(c.mesh(), 0));
            lower.range.indexCount = object->getMesh()->indexCount / 2;
            SmartReference<Material> material = displacing("SRDisplacementHeight");
            ASSERT_TRUE(material);
            auto* data = static_cast<SRDisplacementData*>(material->getSubroutine(0)->getLayerData(0));
            static_cast<SRDisplacement*>(material->getSubroutine(0))->deformNormals = c.fusedValence;
            const uint64_t before = MeshDeformRanges::plannedRanges();
            if (split) {
                context.maxStorageBufferRange = c.limit;
                context.minStorageBufferOffsetAlignment = 64;
            }
            // Twice: the first run computes normals, the second computes them again or
            // restores the bind pose's.
            bool ran = true;
            for (int run = 0; run < 2; ++run) {
                data->generateNormals = run == 0 || c.generateNormals;
                ran = ran && MeshDeform::renderComputeMesh(*material, *object, c.lowerHalf ? &lower : nullptr);
                MeshDeform::finalizeMeshBuffer(*object, material.get());
            }
            context.maxStorageBufferRange = savedRange;
            context.minStorageBufferOffsetAlignment = savedAlign;
            ASSERT_TRUE(ran);
            EXPECT_TRUE(object->deformStaging.deformEnabled);
            EXPECT_EQ(MeshDeformRanges::plannedRanges() > before + 4, split) << "ranges planned";
            positions[split] = drawnPositions();
            attributes[split] = deformStagingReadBack<uint32_t>(object->getRenderable().meshBuffer->mAttribBuffer);
        }
        ASSERT_EQ(positions[0].size(), positions[1].size());
        EXPECT_EQ(std::memcmp(positions[0].data(), positions[1].data(), 4 * positions[0].size()), 0);
        EXPECT_EQ(attributes[0], attributes[1]);
        // The stripes lift vertices in the last rows a range covers, or none past the lower
        // half (the cube's corners sit where the stripes are 0).
        if (positions[1].size() == 3u * 41u * 41u) {
            uint32_t liftedLate = 0;
            for (uint32_t v = 21 * 41; v < 41 * 41; ++v)
                liftedLate += positions[1][3 * v + 2] > 0.1f ? 1 : 0;
            EXPECT_EQ(liftedLate > 0, !c.lowerHalf) << liftedLate;
        }
    }

    // Vertex 0's triangles reach its own row and vertices 400, 800, 1200 and 1600: five
    // places more than 2 KB of positions apart, one more than the windows.
    SmartReference<Mesh> far = gridMesh(40);
    const uint32_t spots[6] = {0, 400, 800, 0, 1200, 1600};
    std::copy(spots, spots + 3, far->indices);
    std::copy(spots + 3, spots + 6, far->indices + 6);
    ASSERT_TRUE(object->setMesh(far, 0));
    SmartReference<Material> material = displacing("SRDisplacementHeight");
    static_cast<SRDisplacementData*>(material->getSubroutine(0)->getLayerData(0))->generateNormals = true;
    context.maxStorageBufferRange = 2048;
    LogCapture log(false);
    const bool deformed = MeshDeform::renderComputeMesh(*material, *object, nullptr);
    MeshDeform::finalizeMeshBuffer(*object, material.get());
    context.maxStorageBufferRange = savedRange;
    EXPECT_TRUE(deformed);
    EXPECT_TRUE(log.contains("too far apart")) << log.text();
    EXPECT_FALSE(object->deformStaging.deformEnabled);
}

// A parallax map shades without moving vertices: nothing is dispatched or marked.
TEST_F(DeformPassTest, AParallaxMapMovesNothing)
{
    SmartReference<Material> material = displacing("SRDisplacementParallaxMap");
    ASSERT_TRUE(material);
    EXPECT_FALSE(MeshDeform::renderComputeMesh(*material, *object, nullptr));
    EXPECT_FALSE(object->dynamicGeometryModified());
    EXPECT_FALSE(object->getMesh()->dynamic);
    for (float z : [&] {
             std::vector<float> zs;
             const std::vector<float> drawn = drawnPositions();
             for (size_t i = 2; i < drawn.size(); i += 3)
                 zs.push_back(drawn[i]);
             return zs;
         }())
        EXPECT_EQ(z, 0.0f);
}

// Deformation given up for an object (a failed normal pass) comes back when the object
// gets a new mesh, a sub-mesh a new material or its material an edit that can move
// vertices; until then a run moves nothing.
TEST_F(DeformPassTest, GivenUpDeformationReturnsWithANewMeshOrMaterial)
{
    SmartReference<Material> material = displacing("SRDisplacementHeight");
    ASSERT_TRUE(material);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    ASSERT_TRUE(object->makeDynamic());
    for (int change = 0; change < 3; ++change) {
        SCOPED_TRACE(change);
        object->deformStaging.deformEnabled = 0;
        EXPECT_TRUE(MeshDeform::renderComputeMesh(*material, *object, nullptr));
        EXPECT_FALSE(object->dynamicGeometryModified());
        if (change == 0) {
            sub->setMaterial(material, true);
        } else if (change == 1) {
            EventMaterialChange edited;
            edited.material = material.get();
            edited.changeBits = 1u << SlotDisplacement;
            object->handleEvent(&edited);
        } else {
            ASSERT_TRUE(object->setMesh(gridMesh(8), 0));
        }
        EXPECT_EQ(object->deformStaging.deformEnabled, 1);
    }
}

// The object's update follows its sub-meshes' materials: two halves of the grid
// displace, then the upper half's material stops displacing (only its vertices go
// back), a change of the displacing material's scale moves the lower half again, a
// change elsewhere does nothing, and with no displacing material left every vertex is
// the mesh's own again. A new mesh is deformed on the next update too.
// Vertices moved in place (a pose) under a displacing material: the drawn buffer shows
// the moved vertices displaced, not the old bind pose displaced again; without a
// displacing material it shows them as they are. The scene's change counter moves.
TEST_F(DeformPassTest, MovedVerticesShowDisplacedFromWhereTheyMoved)
{
    SmartReference<Material> height = displacing("SRDisplacementHeight");
    ASSERT_TRUE(height);
    for (const bool displaced : {true, false}) {
        SCOPED_TRACE(displaced ? "displaced" : "plain");
        ASSERT_TRUE(object->setMesh(gridMesh(8), 0));
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(displaced ? height : nullptr, 0, object->getMesh()->indexCount, 0, 0);
        object->getMesh()->dynamic = true;  // as an imported animated mesh is
        object->update();
        EventQueue::clearEvents();
        // The pose: every vertex 1 up.
        Mesh& mesh = *object->getMesh();
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            mesh.attrib(Mesh::AttribPosition)[3 * v + 2] += 1.0f;
        const uint32_t changes = scene->changeCount;
        object->showMovedVertices();
        EXPECT_NE(scene->changeCount, changes);
        object->update();
        const std::vector<float> drawn = drawnPositions();
        const float* uv = mesh.attrib(Mesh::AttribTexCoord);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            EXPECT_NEAR(drawn[3 * v + 2], 1.0f + (displaced ? 0.5f * deformStripeHeight(uv[2 * v]) : 0.0f), 4e-3f)
                << v;
        object->removeChild(sub.get());
        EventQueue::clearEvents();
    }
}

TEST_F(DeformPassTest, TheUpdateFollowsTheSubMeshesMaterials)
{
    SmartReference<Material> height = displacing("SRDisplacementHeight");
    SmartReference<Material> plain = materialFromText("@Sub SRAlbedo = SRAlbedoMap\n@End\n");
    ASSERT_TRUE(height && plain);
    plain->build();
    auto* heightData = dynamic_cast<SRDisplacementHeightData*>(height->getSubroutine(0)->getLayerData(0));
    ASSERT_TRUE(heightData);
    const uint32_t half = grid->indexCount / 2;
    SmartReference<SubMeshSceneObject> lower(new SubMeshSceneObject(scene.get()));
    SmartReference<SubMeshSceneObject> upper(new SubMeshSceneObject(scene.get()));
    object->addChild(lower.get(), false);
    object->addChild(upper.get(), false);
    lower->setSubMesh(height, 0, half, 0, 0);
    upper->setSubMesh(height, half, half, 0, 0);
    EventQueue::clearEvents();

    // Lower-half vertices are those of rows 0 to 4 (v < 45); scale 0 means unmoved.
    const auto expectHeights = [&](const char* step, float lowerScale, float upperScale) {
        SCOPED_TRACE(step);
        const std::vector<float> drawn = drawnPositions();
        const Mesh& mesh = *object->getMesh();
        const float* bindPose = mesh.attrib(Mesh::AttribPosition);
        const float* uv = mesh.attrib(Mesh::AttribTexCoord);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const float scale = v < 45 ? lowerScale : upperScale;
            if (scale == 0.0f)
                EXPECT_EQ(drawn[3 * v + 2], bindPose[3 * v + 2]) << v;
            else
                EXPECT_NEAR(drawn[3 * v + 2], scale * deformStripeHeight(uv[2 * v]), 4e-3f) << v;
        }
    };
    const auto meshChangesFor = [](uint64_t id) {
        uint32_t count = 0;
        while (SmartReference<Event> e = EventQueue::nextEvent())
            if (auto* change = dynamic_cast<EventMeshChange*>(e.get()); change && change->subMeshId == id)
                count += change->replaced ? 100 : 1;
        return count;
    };

    object->update();
    expectHeights("both halves displace", 0.5f, 0.5f);
    EXPECT_TRUE(object->dynamicGeometryModified());
    EXPECT_EQ(meshChangesFor(lower->id), 1u);

    upper->setMaterial(plain, false);
    object->update();
    expectHeights("the upper half's material stopped displacing", 0.5f, 0.0f);

    heightData->scale = 0.25f;
    EventMaterialChange scaled;
    scaled.material = height.get();
    scaled.changeBits = 1u << SlotDisplacement;
    object->handleEvent(&scaled);
    EXPECT_TRUE(object->deformPending);
    object->update();
    expectHeights("the displacement's scale changed", 0.25f, 0.0f);

    EventMaterialChange surfaceOnly = scaled, otherMaterial = scaled;
    surfaceOnly.changeBits = 1u << SlotSurface;
    otherMaterial.material = displacing("SRDisplacementHeight").get();
    for (const EventMaterialChange* e : {&surfaceOnly, &otherMaterial}) {
        object->handleEvent(e);
        EXPECT_FALSE(object->deformPending);
    }

    lower->setMaterial(plain, false);
    object->update();
    expectHeights("no displacing material left", 0.0f, 0.0f);
    EXPECT_FALSE(object->dynamicGeometryModified());
    const std::vector<float> drawn = drawnPositions();
    EXPECT_EQ(std::memcmp(drawn.data(), object->getMesh()->attrib(Mesh::AttribPosition),
                          12ull * object->getMesh()->vertexCount),
              0);

    lower->setMaterial(height, false);
    object->update();
    ASSERT_TRUE(object->setMesh(gridMesh(8), 0));
    object->update();
    expectHeights("a new mesh", 0.25f, 0.0f);
}

// What was staged for one mesh is not used for the next: a new mesh of the same vertex
// count but other seams gets its own duplicate map, so the seam pass does not pull
// vertices of the old mesh's groups together.
TEST_F(DeformPassTest, ANewMeshDropsTheOldMeshsStaging)
{
    // Two coincident vertices: 0 and 1 sit together; the grid's vertices are distinct.
    SmartReference<Mesh> seamed = gridMesh(8);
    seamed->attrib(Mesh::AttribPosition)[3] = 0.0f;
    ASSERT_TRUE(object->setMesh(seamed, 0));
    MeshDeformStaging& staging = object->deformStaging;
    ASSERT_TRUE(MeshDeform::fuseUVSeams(*object->getMesh(), *object->getRenderable().meshBuffer, staging));
    EXPECT_EQ(staging.duplicateListCount, 1u);
    staging.geometryModified = 1;
    ASSERT_TRUE(object->setMesh(gridMesh(8), 0));
    EXPECT_FALSE(staging.duplicateVertexMap.valid(false));
    EXPECT_FALSE(object->dynamicGeometryModified());
    ASSERT_TRUE(MeshDeform::fuseUVSeams(*object->getMesh(), *object->getRenderable().meshBuffer, staging));
    EXPECT_EQ(staging.duplicateListCount, 0u);
    const std::vector<float> drawn = drawnPositions();
    EXPECT_NEAR(drawn[0], 0.0f, 1e-5f);
    EXPECT_NEAR(drawn[3], 1.0f, 1e-5f);  // not pulled to its old partner's mean
}

}  // namespace
