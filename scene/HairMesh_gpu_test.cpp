// The groom's strand mesh on the device: the ribbons against a CPU model of them, the
// read-back, the sub-mesh ranges and the undo path that keeps evaluated strands.

#include "scene/HairSceneObject.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/MemoryStream.h"
#include "core/Stream.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "render/MeshAccelerationStructure.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace qorv;

namespace {

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
// Has no guard for a zero vector, which would give NaN; direction() in the model tests the length
// itself for that reason.
V3 normalize(V3 a) { return a * (1.0f / length(a)); }

// The ribbons as the geometry pass is meant to build them, from the evaluated strand
// vertices (8 floats each), the strand records and the root UVs.
struct RibbonModel {
    // Indexed by ribbon vertex, with three floats for positions, normals and tangents and two for
    // each UV set. The index arrays are sized by the triangle indices alone, without the extra
    // ones the mesh carries.
    std::vector<float> positions, normals, tangents, uvs, uvs2;
    std::vector<uint32_t> colors, indices, wireframe;

    // Hashes the strand index to a value in [0, 1). The unsigned products are meant to wrap, and
    // keeping the top 24 bits makes the conversion to float exact, so the largest result is
    // 16777215 / 16777216. The device has to use the same hash, or the ribbons would be turned
    // differently from the model's.
    static float random01(uint32_t strand)
    {
        uint32_t h = strand * 747796405u + 2891336453u;
        h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
        h = (h >> 22u) ^ h;
        return (float)(h >> 8u) * (1.0f / 16777216.0f);
    }
    // Clamps first and then rounds down: 0.5 gives 127 rather than 128, and 1.5 gives 255.
    static uint32_t colorByte(float c) { return c >= 1.0f ? 255u : c <= 0.0f ? 0u : (uint32_t)std::floor(c * 255.0f); }

    RibbonModel(const std::vector<float>& points, const HairDesc& desc, const std::vector<float>& rootUVs,
                float width, float rootScale, float tipScale, uint32_t vertexCount, uint32_t indexCount)
        : positions(vertexCount * 3), normals(vertexCount * 3), tangents(vertexCount * 3), uvs(vertexCount * 2),
          uvs2(vertexCount * 2), colors(vertexCount), indices(indexCount), wireframe(indexCount)
    {
        // An evaluated vertex is eight floats: position in 0 to 2, width in 3, the parameter along
        // the strand in 4 and colour in 5 to 7.
        auto point = [&](uint32_t v) { return V3{points[v * 8], points[v * 8 + 1], points[v * 8 + 2]}; };
        for (uint32_t s = 0; s < desc.strands.size(); ++s) {
            const HairStrand& strand = desc.strands[s];
            const uint32_t first = strand.firstVertex, count = strand.vertexCount;
            // Takes the difference of the two neighbours, or of the point and its one neighbour at
            // an end. With four points, k = 0 uses points 0 and 1, k = 1 uses 0 and 2, and k = 3
            // uses 2 and 3. Coinciding points give no direction, so the fallback is returned.
            auto direction = [&](uint32_t k, V3 fallback) {
                const uint32_t a = k > 0 ? k - 1 : k, b = k + 1 < count ? k + 1 : k;
                const V3 d = point(first + b) - point(first + a);
                const float len = length(d);
                return len > 1e-12f ? d * (1.0f / len) : fallback;
            };
            V3 dir = direction(0, V3{0, 1, 0});
            // The cross product with the up axis vanishes for a vertical strand, so such a strand
            // takes the x axis instead. For a direction of (0, 1, 0) this gives a side of (0, 0,
            // 1).
            const V3 reference = std::fabs(dir.y) < 0.99f ? V3{0, 1, 0} : V3{1, 0, 0};
            V3 side = normalize(cross(reference, dir));
            // Turns each ribbon about its strand by a fixed angle of up to 0.35 pi, or 63 degrees,
            // either way. The side is perpendicular to the direction, so the rotation needs just
            // the cosine and sine terms.
            const float angle = (random01(s) * 2.0f - 1.0f) * 0.35f * 3.14159265f;
            side = side * std::cos(angle) + cross(dir, side) * std::sin(angle);
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t v = first + k;
                // The previous direction is the fallback, so a repeated point continues the way
                // the strand was going.
                dir = direction(k, dir);
                // The side is carried from point to point by removing its part along the new
                // direction. Deriving it afresh from the up axis would make the ribbon flip where
                // a curl passes that axis. When almost nothing is left after the removal, the old
                // side is kept.
                const V3 carried = side - dir * dot(side, dir);
                if (length(carried) > 1e-6f)
                    side = carried * (1.0f / length(carried));
                const V3 normal = normalize(cross(side, dir));
                const float t = points[v * 8 + 4];
                // The scale runs linearly from root to tip: with 1 and 0.25, a point at t = 0.5
                // gets 0.625. Each edge lies this far from the strand, so the ribbon spans twice
                // the value.
                const float half = points[v * 8 + 3] * width * (rootScale + (tipScale - rootScale) * t);
                // Red is in the lowest byte and alpha is full: a colour of (0, 0.5, 1.5) packs to
                // 0xFFFF7F00.
                const uint32_t color = colorByte(points[v * 8 + 5]) | colorByte(points[v * 8 + 6]) << 8 |
                                       colorByte(points[v * 8 + 7]) << 16 | 255u << 24;
                for (uint32_t e = 0; e < 2; ++e) {
                    // Each strand point makes two ribbon vertices, the one on the negative side
                    // first with u = 0. The triangle and line indices below depend on this order.
                    const uint32_t r = strand.firstRibbonVertex + 2 * k + e;
                    const V3 p = point(v) + side * (e == 0 ? -half : half);
                    const float xyz[3] = {p.x, p.y, p.z};
                    std::memcpy(&positions[r * 3], xyz, 12);
                    const float n[3] = {normal.x, normal.y, normal.z}, tg[3] = {side.x, side.y, side.z};
                    std::memcpy(&normals[r * 3], n, 12);
                    std::memcpy(&tangents[r * 3], tg, 12);
                    uvs[r * 2] = (float)e;
                    uvs[r * 2 + 1] = t;
                    // All vertices of a strand share the UV of its root, so a texture lookup with
                    // this set gives one value per hair.
                    uvs2[r * 2] = rootUVs[s * 2];
                    uvs2[r * 2 + 1] = rootUVs[s * 2 + 1];
                    colors[r] = color;
                }
                // The last point starts no quad, so n points give 6 * (n - 1) indices; seven
                // points give 36.
                if (k + 1 < count) {
                    const uint32_t v0 = strand.firstRibbonVertex + 2 * k;
                    const uint32_t tri[6] = {v0, v0 + 1, v0 + 2, v0 + 1, v0 + 3, v0 + 2};
                    // Three lines per quad: both long edges and the far rung. For v0 = 0 these are
                    // 0-2, 1-3 and 2-3. The near rung is the far one of the previous quad, and at
                    // the root it is not drawn.
                    const uint32_t wire[6] = {v0, v0 + 2, v0 + 1, v0 + 3, v0 + 2, v0 + 3};
                    std::memcpy(&indices[strand.firstRibbonIndex + 6 * k], tri, 24);
                    std::memcpy(&wireframe[strand.firstRibbonIndexAgain + 6 * k], wire, 24);
                }
            }
        }
    }
};

template <class T>
std::vector<T> readBuffer(const rux::Buffer& buffer, uint64_t count)
{
    // The count is in elements of T, not bytes. If mapping fails, the failure is recorded and
    // zeros are returned; a fatal assertion cannot be used here because gtest allows it in void
    // functions only.
    std::vector<T> out(count);
    auto& b = const_cast<rux::Buffer&>(buffer);
    const void* data = b.map(rux::BUFFER_MAP_READ);
    EXPECT_NE(data, nullptr);
    if (data) {
        std::memcpy(out.data(), data, count * sizeof(T));
        b.unmap();
    }
    return out;
}

// Three curves: a curl (its direction turns through the world's up axis), one straight
// up (the side must not come from the up axis there) and a single slanted segment.
CurveDesc smallGroom()
{
    CurveDesc d;
    d.type = CurveDesc::kLinear;
    d.basis = CurveDesc::kNone;
    auto add = [&](std::vector<vec4> points, vec2 uv) {
        // Must come before the points are appended, because the current size is the index of the
        // curve's first point.
        d.curves.push_back(CurveSegment{(uint32_t)d.controlPoints.size(), (uint32_t)points.size(), 0, 0});
        for (size_t i = 0; i < points.size(); ++i) {
            d.controlPoints.push_back(points[i]);
            // The blue of 1.5, and the red that reaches 1.2 at the curl's seventh point, exercise
            // the clamping of colours to a byte.
            d.colors.push_back(vec3(0.2f * float(i), 0.5f, 1.5f));
        }
        d.rootUVs.push_back(uv);
    };
    std::vector<vec4> curl;
    for (int i = 0; i < 7; ++i)
        curl.push_back(vec4(std::cos(0.9f * float(i)), 0.3f * float(i), std::sin(0.9f * float(i)), 0.2f + 0.05f * float(i)));
    add(curl, vec2(0.25f, 0.75f));
    // Other tests depend on this strand: picking expects it at x = 2 with heights from 0 to 3, and
    // the width test expects a root width of 0.1.
    add({vec4(2, 0, 0, 0.1f), vec4(2, 1, 0, 0.1f), vec4(2, 2, 0, 0.1f), vec4(2, 3, 0, 0.1f)}, vec2(0.5f, 0.5f));
    add({vec4(-1, 0, 1, 0.3f), vec4(-2, 1, 2, 0.1f)}, vec2(1.0f, 0.0f));
    return d;
}

// Two cubic Bezier curves, evaluated by the compute shaders (the ribbon pass then reads
// what another pass wrote), without root UVs (the evaluation makes them).
CurveDesc bezierGroom()
{
    CurveDesc d;
    d.type = CurveDesc::kCubic;
    d.basis = CurveDesc::kBezier;
    const vec4 points[8] = {vec4(0, 0, 0, 0.2f), vec4(0.5f, 1, 0, 0.2f), vec4(1, 1, 0.5f, 0.1f), vec4(1, 2, 1, 0.05f),
                            vec4(3, 0, 0, 0.2f), vec4(3, 1, 0, 0.2f), vec4(3, 2, 0, 0.2f), vec4(3, 3, 0, 0.2f)};
    for (int i = 0; i < 8; ++i) {
        d.controlPoints.push_back(points[i]);
        d.colors.push_back(vec3(1.0f, 0.5f, 0.25f));
    }
    // Both curves have four control points of their own and share none, so the second starts at
    // index 4.
    d.curves.push_back(CurveSegment{0, 4, 0, 0});
    d.curves.push_back(CurveSegment{4, 4, 0, 0});
    return d;
}

struct HairMeshTest : rux::test::GpuTest {
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // The base class can skip the test, for instance when there is no usable device. The scene
        // then stays null, and TearDown, which gtest still runs, must cope with that.
        if (IsSkipped())
            return;
        scene = new Scene(nullptr, true);
    }
    void TearDown() override
    {
        // Queued events are dropped first so that none outlives the scene, and the scene is
        // released while the device still exists. The base class comes last because it ends the
        // device.
        EventQueue::clearEvents();
        scene = nullptr;
        // The registry would otherwise hold the programs, and the textures and skies the
        // scene loaded, past the device's end.
        Resource::clearCache(ShaderResource::kType);
        Resource::cleanCache(0);
        rux::test::GpuTest::TearDown();
    }
    // A groom with its "Curve Geometry" child, as the import makes it.
    SmartReference<HairSceneObject> groom(uint64_t id = 0)
    {
        SmartReference<HairSceneObject> hair(new HairSceneObject(scene.get()));
        // Zero keeps the id the constructor gave. The undo test passes its own ids because its
        // successor object has to be matched with the old one.
        if (id)
            hair->setID(id);
        hair->name = "Groom";
        scene->addObject(hair);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        sub->name = "Curve Geometry";
        hair->addChild(sub, false);
        // The child starts with an empty range, so any count a test finds in it was put there by
        // the groom.
        sub->setSubMesh(nullptr, 0, 0, 0, 0);
        return hair;
    }
    SmartReference<Scene> scene;
};

// Compares the device's ribbons with the CPU model, once for curves evaluated on the CPU and once
// for curves evaluated on the device.
TEST_F(HairMeshTest, RibbonsMatchTheirModelAndReadBack)
{
    struct Case {
        const char* what;
        CurveDesc (*make)();
        uint32_t strands, vertices, indices;  // ribbon vertices, triangle indices
    };
    const Case cases[] = {
        {"linear curves on the CPU", smallGroom, 3, 2 * (7 + 4 + 2), 6 * (6 + 3 + 1)},
        // Tessellation 0.25 makes 4 * 0.75 + 40 * 0.25 = 13 vertices of 4 points.
        {"cubic Bezier curves on the device", bezierGroom, 2, 2 * 26, 6 * 24},
    };
    for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmartReference<HairSceneObject> hair = groom();
    // The settings are plain members and have to be set before setCurveDesc, which builds the
    // ribbons from them.
    hair->strandWidth = 0.5f;
    hair->hairRootScale = 1.0f;
    hair->hairTipScale = 0.25f;
    hair->setCurveDesc(c.make(), HairSceneObject::WidthPerPoint);

    const HairDesc& desc = hair->getEvaluatedStrands();
    ASSERT_EQ(desc.strands.size(), c.strands);
    const Mesh* mesh = hair->getMesh().get();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertexCount, c.vertices);
    // The mesh has two indices more than the ribbons need, 62 instead of 60 for the linear groom.
    // The sub-mesh range leaves them out, so the model and the comparisons below use the range's
    // count.
    EXPECT_EQ(mesh->indexCount, c.indices + 2);
    EXPECT_EQ(mesh->wireframeIndexCount, mesh->indexCount);
    const SubMeshIndexRange range = hair->getSubMeshSceneObject()->getIndexRange();
    EXPECT_EQ(range.indexCount, c.indices);
    EXPECT_EQ(range.wireframeIndexCount, c.indices);
    EXPECT_EQ(hair->getSubMeshSceneObject()->getRenderable().meshRenderable, &hair->getRenderable());

    const HairRenderCache& cache = *hair->getRenderCache();
    // The model starts from the evaluated points as the device holds them. The comparison thus
    // tests the ribbon pass alone; an error in the curve evaluation would reach both sides and not
    // show here.
    const std::vector<float> points = readBuffer<float>(cache.vertexBuffer, desc.vertices.size() * 8);
    const std::vector<float> rootUVs = readBuffer<float>(cache.rootUVBuffer, desc.strands.size() * 2);
    const RibbonModel model(points, desc, rootUVs, 0.5f, 1.0f, 0.25f, mesh->vertexCount, (uint32_t)range.indexCount);

    MeshBuffer& buffers = *hair->getRenderable().meshBuffer;
    // Four words per vertex: bit 30 of the first is the handedness of the frame, and the last two
    // are the UV as floats.
    const std::vector<uint32_t> attribs = readBuffer<uint32_t>(buffers.mAttribBuffer, mesh->vertexCount * 4ull);
    const std::vector<float> uvs2 = readBuffer<float>(buffers.mTexcoordSecondaryBuffer, mesh->vertexCount * 2ull);
    const std::vector<uint32_t> colors = readBuffer<uint32_t>(buffers.mColorBuffer, mesh->vertexCount);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(mesh->attrib(0)[v * 3 + i], model.positions[v * 3 + i], 1e-5f) << "position " << v;
            // The device stores directions in 10 bits: compare with the model's stored form.
            float expectedNormal[3], expectedTangent[3];
            MeshBuffer::decodeDirection(MeshBuffer::encodeDirection(&model.normals[v * 3]), expectedNormal);
            MeshBuffer::decodeDirection(MeshBuffer::encodeDirection(&model.tangents[v * 3]), expectedTangent);
            EXPECT_NEAR(mesh->attrib(4)[v * 3 + i], expectedNormal[i], 1e-5f) << "normal " << v;
            EXPECT_NEAR(mesh->attrib(2)[v * 3 + i], expectedTangent[i], 1e-5f) << "tangent " << v;
        }
        EXPECT_TRUE(attribs[v * 4] >> 30 & 1) << "right-handed frame " << v;
        float uv[2];
        std::memcpy(uv, &attribs[v * 4 + 2], 8);
        EXPECT_NEAR(uv[0], model.uvs[v * 2], 1e-5f) << "u " << v;
        EXPECT_NEAR(uv[1], model.uvs[v * 2 + 1], 1e-5f) << "v " << v;
        EXPECT_NEAR(uvs2[v * 2], model.uvs2[v * 2], 1e-5f) << "root u " << v;
        EXPECT_NEAR(uvs2[v * 2 + 1], model.uvs2[v * 2 + 1], 1e-5f) << "root v " << v;
        // Colours and indices are integers and must match exactly, while positions, directions and
        // UVs are allowed a small rounding difference.
        EXPECT_EQ(colors[v], model.colors[v]) << "colour " << v;
    }
    EXPECT_EQ(std::vector<uint32_t>(mesh->indices, mesh->indices + range.indexCount), model.indices);
    EXPECT_EQ(std::vector<uint32_t>(mesh->wireframeIndices, mesh->wireframeIndices + range.wireframeIndexCount),
              model.wireframe);

    // Bounds: the box of the vertices the triangles use, read back with the mesh.
    uint32_t words[6];
    HairSceneObject::encodeBounds(model.positions.data(), model.indices.data(), range.indexCount, words);
    const AxisBounds expected = HairSceneObject::decodeBounds(words);
    const AxisBounds& bounds = hair->getRenderable().localBounds;
    EXPECT_EQ(bounds.min.x, expected.min.x);
    EXPECT_EQ(bounds.max.y, expected.max.y);
    EXPECT_EQ(bounds.max.z, expected.max.z);
    }
}

TEST_F(HairMeshTest, ADensityBelowOneKeepsTheMeshAndShortensTheRange)
{
    SmartReference<HairSceneObject> hair = groom();
    hair->setCurveDesc(smallGroom(), HairSceneObject::WidthPerPoint);
    // The addresses before the change show later that the mesh and its buffers were reused rather
    // than allocated again.
    const Mesh* before = hair->getMesh().get();
    const MeshBuffer* buffersBefore = hair->getRenderable().meshBuffer.get();
    hair->strandDensity = 0.4f;  // one curve of three
    hair->updateHairRenderData(1.0f, false, true);
    EXPECT_EQ(hair->getMesh().get(), before);
    EXPECT_EQ(hair->getRenderable().meshBuffer.get(), buffersBefore);
    const uint32_t kept = hair->getEvaluatedStrands().strands[0].vertexCount;
    // The strand that remains is the first, the curl. Its seven points give 6 * 7 - 6 = 36
    // indices.
    EXPECT_EQ(hair->getSubMeshSceneObject()->getIndexRange().indexCount, 6 * kept - 6);

    // Without a read-back the CPU copy is stale until somebody asks for it.
    EXPECT_NE(hair->downloadedGeneration, hair->generation);
    hair->getMesh(true);
    EXPECT_EQ(hair->downloadedGeneration, hair->generation);
}

TEST_F(HairMeshTest, AnEmptyGroomBuildsNothingAndDoesNotFail)
{
    SmartReference<HairSceneObject> hair = groom();
    hair->setCurveDesc(CurveDesc(), HairSceneObject::NoWidths);
    EXPECT_EQ(hair->getRenderable().meshBuffer.get(), nullptr);
    EXPECT_EQ(hair->getSubMeshSceneObject()->getIndexRange().indexCount, 0u);
    // Called again directly with nothing to work on. No check follows; the calls just have to
    // return without touching the absent buffers.
    hair->generateGeometry();
    hair->downloadMeshData();
}

// Replays an undo step by hand: a snapshot is written, the old object hands over its evaluated
// data, and a successor read from the snapshot either takes that data or evaluates anew.
TEST_F(HairMeshTest, UndoTakesTheStrandsBackUnlessTheirKeyChanged)
{
    struct Case {
        const char* what;
        float snapshotDensity;  // the density the re-read object gets from the snapshot
        bool evaluates;
    };
    const Case cases[] = {
        {"unchanged curves and settings", 1.0f, false},
        {"a density that differs from the payload's", 0.5f, true},
    };
    // Each case uses an id of its own, 501 and 502, so data left behind by one case cannot be
    // picked up by the other.
    uint64_t id = 500;
    for (const Case& c : cases) {
        SmartReference<HairSceneObject> hair = groom(++id);
        hair->setCurveDesc(smallGroom(), HairSceneObject::WidthPerPoint);
        const Mesh* mesh = hair->getMesh().get();
        const std::vector<float> positions(mesh->attrib(0), mesh->attrib(0) + mesh->vertexCount * 3);
        const std::vector<uint32_t> indices(mesh->indices, mesh->indices + mesh->indexCount);

        // The snapshot as the undo history holds it, then a move after it.
        matrix placed;
        // Element 12 is the x translation. The snapshot has 3 and the later move 8, so the check
        // at the end can tell which one the successor uses.
        placed[12] = 3.0f;
        hair->setLocalTransform(placed);
        // The density is changed just for the snapshot and put back before the data is handed
        // over. In the second case the snapshot says 0.5 and the handed-over strands were made
        // with 1, so they no longer fit and must be evaluated again.
        hair->strandDensity = c.snapshotDensity;
        MemoryWriteStream out(4096, 1 << 20);
        {
            Serializer s(&out, Serializer::HintUndoHistory);
            hair->write(s);
        }
        hair->strandDensity = 1.0f;
        matrix moved;
        moved[12] = 8.0f;
        hair->setLocalTransform(moved);

        // The step: the old object leaves its data, its successor is read and finalised.
        StasisLocker::enable();
        // Needs the locker enabled, and the locker has to stay enabled until readFinalize has
        // collected the data. The evaluation counter is shared by all grooms, so its value is
        // taken here and only the difference is checked.
        hair->stasisGather();
        const uint64_t evaluations = HairSceneObject::evaluationCount();
        SmartReference<HairSceneObject> next(new HairSceneObject(scene.get()));
        MemoryReadStream in(out.data, out.length());
        Serializer s(&in, Serializer::HintUndoHistory);
        next->read(s);
        // The successor finds the old object's data by id, so the id must have come through the
        // snapshot.
        ASSERT_EQ(next->id, hair->id) << c.what;
        // The child has to be in place before readFinalize, which sets its index range.
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        next->addChild(sub, false);
        next->readFinalize(Serializer::HintUndoHistory);
        StasisLocker::disable();

        EXPECT_EQ(HairSceneObject::evaluationCount() - evaluations, c.evaluates ? 1u : 0u) << c.what;
        EXPECT_FALSE(next->historyValid) << c.what;
        // The renderable must point to the successor's own bounds buffer; a pointer carried over
        // from the old object would dangle once that object is gone.
        EXPECT_EQ(next->getRenderable().hairBoundsBuffer, &next->getBoundsBuffer()) << c.what;
        EXPECT_EQ(next->getRenderable().transform[12], 3.0f) << c.what;
        // The checks below concern data that was taken over, and a fresh evaluation has none.
        if (c.evaluates)
            continue;
        // The old groom is still alive here, so an equal address means the same mesh and not a new
        // one in reused memory.
        EXPECT_EQ(next->getMesh().get(), mesh) << c.what;
        EXPECT_EQ(next->downloadedGeneration, next->generation) << c.what;
        const Mesh* again = next->getMesh(true).get();
        EXPECT_EQ(std::vector<float>(again->attrib(0), again->attrib(0) + again->vertexCount * 3), positions);
        EXPECT_EQ(std::vector<uint32_t>(again->indices, again->indices + again->indexCount), indices);
        // The full groom, 6 * (6 + 3 + 1) = 60 indices.
        EXPECT_EQ(sub->getIndexRange().indexCount, 60u) << c.what;
    }
}

TEST_F(HairMeshTest, SceneChangesRebuildExceptAfterAnUndo)
{
    SmartReference<HairSceneObject> hair = groom();
    hair->setCurveDesc(smallGroom(), HairSceneObject::WidthPerPoint);
    struct Case {
        bool loadedFromFile, historyRevert;
        bool rebuilds;
    };
    for (const Case& c : {Case{false, false, true}, Case{true, false, true}, Case{false, true, false}}) {
        // Both counters are read anew for each event because the preceding case may have advanced
        // them.
        const uint64_t evaluations = HairSceneObject::evaluationCount();
        const uint64_t generation = hair->generation;
        EventSceneChange event(c.loadedFromFile, c.historyRevert);
        hair->handleEvent(&event);
        EXPECT_EQ(HairSceneObject::evaluationCount() - evaluations, c.rebuilds ? 1u : 0u);
        EXPECT_EQ(hair->generation != generation, c.rebuilds);
    }
}

TEST_F(HairMeshTest, TheAccelerationStructureFollowsTheVisibleSubMesh)
{
    SmartReference<HairSceneObject> hair = groom();
    hair->setCurveDesc(smallGroom(), HairSceneObject::WidthPerPoint);
    // update() just records what is pending; the structure is built or refreshed by
    // updateRayTracing(), so the order of the two calls matters.
    hair->update();
    EXPECT_TRUE(hair->rtUpdatePending);
    EXPECT_TRUE(hair->rtRebuildPending);
    hair->updateRayTracing();
    EXPECT_FALSE(hair->rtUpdatePending);
    ASSERT_NE(hair->getRenderable().accelerationStructure.get(), nullptr);
    EXPECT_FALSE(hair->getHiddenForTrace());

    // A refresh keeps the structure; the sub-mesh hidden by its own flag drops it.
    MeshAccelerationStructure* structure = hair->getRenderable().accelerationStructure.get();
    EXPECT_TRUE(hair->updateAccelerationStructure(false));
    EXPECT_EQ(hair->getRenderable().accelerationStructure.get(), structure);
    // Dropping the scene's ray-tracing data drops the groom's and asks for a refresh,
    // which finds nothing to refresh and builds anew.
    scene->clearRayTracing();
    EXPECT_EQ(hair->getRenderable().accelerationStructure.get(), nullptr);
    hair->update();
    EXPECT_TRUE(hair->rtUpdatePending);
    EXPECT_FALSE(hair->rtRebuildPending);
    hair->updateRayTracing();
    EXPECT_NE(hair->getRenderable().accelerationStructure.get(), nullptr);

    hair->getSubMeshSceneObject()->setHidden(true, true);
    std::vector<const SubMeshRenderable*> list;
    // The second argument decides whether hidden sub-meshes are included. The first call leaves
    // the list empty, so the single entry found afterwards comes from the second call.
    hair->getSubmeshRenderables(list, false);
    EXPECT_TRUE(list.empty());
    hair->getSubmeshRenderables(list, true);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(hair->getHiddenForTrace());
    // Dropping the structure of a hidden groom counts as success, even for a requested rebuild.
    EXPECT_TRUE(hair->updateAccelerationStructure(true));
    EXPECT_EQ(hair->getRenderable().accelerationStructure.get(), nullptr);
}

TEST_F(HairMeshTest, ATimeChangeRegeneratesTheRibbonsWithTheAnimatedWidth)
{
    SmartReference<HairSceneObject> hair = groom();
    hair->setCurveDesc(smallGroom(), HairSceneObject::WidthPerPoint);
    ASSERT_NE(hair->animator, nullptr);
    // This reference and the buffer pointer below are used again after the time change, so the
    // test relies on that change keeping the strand list and the buffers in place.
    const HairStrand& straight = hair->getEvaluatedStrands().strands[1];
    const MeshBuffer* buffers = hair->getRenderable().meshBuffer.get();
    ASSERT_NE(buffers, nullptr);
    // The ribbon's two root vertices lie the point's width (0.1) times the strand width apart.
    auto rootSpan = [&] {
        // Reads from the start of the buffer through the strand's second root vertex, hence the +
        // 2, at three floats per vertex.
        const std::vector<float> p = readBuffer<float>(buffers->mPositionBuffer, (straight.firstRibbonVertex + 2) * 3);
        const float* a = &p[straight.firstRibbonVertex * 3];
        return length(V3{a[3] - a[0], a[4] - a[1], a[5] - a[2]});
    };
    // The 0.2 is the strand width a new groom starts with, as this test has not set one yet.
    EXPECT_NEAR(rootSpan(), 0.1f * 0.2f, 1e-5f);
    // The animation writes the setting's member; the new time brings it to the device.
    hair->strandWidth = 1.0f;
    // Writing the member alone must leave the device's ribbons as they were; the new width arrives
    // with the time change below.
    EXPECT_NEAR(rootSpan(), 0.1f * 0.2f, 1e-5f);
    hair->animator->setCurrentTime(2.0f, true);
    EXPECT_FLOAT_EQ(hair->animator->getCurrentTime(), 2.0f);
    EXPECT_NEAR(rootSpan(), 0.1f * 1.0f, 1e-5f);
    // The CPU copy that picking and the software structure read follows.
    const Mesh* mesh = hair->getMesh(true).get();
    ASSERT_NE(mesh, nullptr);
    const float* p = &mesh->attrib(0)[straight.firstRibbonVertex * 3];
    EXPECT_NEAR(length(V3{p[3] - p[0], p[4] - p[1], p[5] - p[2]}), 0.1f, 1e-5f);
}

TEST_F(HairMeshTest, TheSubMeshPicksTheStrandsReadBackFromTheGroom)
{
    SmartReference<HairSceneObject> hair = groom();
    hair->setCurveDesc(smallGroom(), HairSceneObject::WidthPerPoint);
    const SubMeshSceneObject* sub = hair->getSubMeshSceneObject();
    ASSERT_NE(sub, nullptr);
    // Along -x through the straight strand at x = 2.
    float distance = -1.0f;
    // From x = 10 to the strand at x = 2 is a distance of 8. The ribbon's side starts along z and
    // is turned by at most 63 degrees, so the ribbon is never edge-on to a ray along x. The ray at
    // height 5 passes above the strand's end at 3.
    EXPECT_TRUE(sub->rayIntersect(vec4(10, 1.3f, 0, 1), vec4(-1, 0, 0, 0), distance, false, 0.0f, false));
    EXPECT_NEAR(distance, 8.0f, 1e-3f);
    EXPECT_FALSE(sub->rayIntersect(vec4(10, 5.0f, 0, 1), vec4(-1, 0, 0, 0), distance, false, 0.0f, false));
    // Scaled without a read-back: the CPU mesh is stale until picking asks for it.
    hair->scaleUnits(2.0f, false);
    // Makes sure the CPU mesh really is stale; otherwise the next pick would not show that picking
    // reads it back.
    ASSERT_NE(hair->downloadedGeneration, hair->generation);
    EXPECT_TRUE(sub->rayIntersect(vec4(10, 2.6f, 0, 1), vec4(-1, 0, 0, 0), distance, false, 0.0f, false));
    // Scaling by 2 moves the strand to x = 4, which leaves a distance of 10 - 4 = 6.
    EXPECT_NEAR(distance, 6.0f, 1e-3f);
    EXPECT_EQ(hair->downloadedGeneration, hair->generation);
}

TEST_F(HairMeshTest, MaterialChangesOfTheSubMeshAskTheGroomForARefresh)
{
    SmartReference<HairSceneObject> hair = groom();
    hair->setCurveDesc(smallGroom(), HairSceneObject::WidthPerPoint);
    SubMeshSceneObject* sub = hair->getSubMeshSceneObject();
    // Both updates run first to clear the work left by the import, so the mask checked after
    // setMaterial holds nothing but that change.
    hair->update();
    hair->updateRayTracing();
    ASSERT_EQ(hair->dirtyMask, 0u);
    sub->setMaterial(scene->materials.create("Strands"), false);
    EXPECT_EQ(hair->dirtyMask, (uint32_t)HairSceneObject::DirtyRefresh);
    hair->update();
    EXPECT_TRUE(hair->rtUpdatePending);
    EXPECT_FALSE(hair->rtRebuildPending);

    struct Case {
        const char* what;
        uint32_t changeBits;
        bool structure, otherMaterial, refresh;
    };
    // A change matters when it concerns the sub-mesh's own material and either its structure or a
    // relevant slot. Bit 1 asks for a refresh and bit 3 does not, while a structure change is
    // enough with no bits set.
    const Case cases[] = {
        {"surface slot", 1u << 1, false, false, true},
        {"structure", 0, true, false, true},
        {"another slot only", 1u << 3, false, false, false},
        {"another material", 1u << 1, false, true, false},
    };
    const SmartReference<Material> other = scene->materials.create("Other");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the refresh flag a preceding case may have set; without this the cases that
        // expect none would fail.
        hair->update();
        SmartReference<EventMaterialChange> event(new EventMaterialChange());
        event->material = c.otherMaterial ? other.get() : sub->getEffectiveMaterial();
        event->changeBits = c.changeBits;
        event->structureChanged = c.structure;
        sub->handleEvent(event.get());
        EXPECT_EQ((hair->dirtyMask & HairSceneObject::DirtyRefresh) != 0, c.refresh);
    }
}

}  // namespace
