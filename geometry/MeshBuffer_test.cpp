/*
 * Checks the mesh buffer in two stages: the static encoders on plain values, then whole buffers
 * created on a device from small generated meshes. The device tests share one path: makeMesh
 * supplies positions and indices, a test adds the attributes it needs, create uploads them, and
 * the result is read back through the download methods or, where the exact bits matter, through
 * rawWords. Expected values are worked out by hand from the record formats, so a changed rounding
 * rule, stride or stream order shows up here as a mismatch. Updates are tested by editing the
 * source mesh after creation and then rewriting the same buffer.
 */
#include "geometry/MeshBuffer.h"

#include "geometry/Mesh.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

// Stands in for the material the callers pass; the buffer does not look at it.
struct MeshBufferAnyMaterial : SmartReferenceObject {};

// Positions are (v, v % 7, -1), so x alone identifies a vertex after a read-back. MeshDesc takes
// the counts in the order indices, vertices, wireframe, which differs from the parameter order
// here. Other attributes are left to the caller, which must allocate them before calling create.
SmartReference<Mesh> makeMesh(uint32_t vertices, uint32_t indices = 3, uint32_t wireframe = 2)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{indices, vertices, wireframe});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    for (uint32_t v = 0; v < vertices; ++v) {
        p[3 * v] = (float)v;
        p[3 * v + 1] = (float)(v % 7);
        p[3 * v + 2] = -1.0f;
    }
    // The large multiplier scatters the indices and the modulo keeps them in range. With 3
    // vertices the list is 0, 2, 1; with 10 vertices and 5 indices it is 0, 9, 8, 7, 6.
    for (uint32_t i = 0; i < indices; ++i)
        mesh->indices[i] = (i * 7919u) % vertices;
    // Counts down from the last vertex, so the highest legal index is exercised. The inner modulo
    // keeps the subtraction from going below zero when there are more entries than vertices.
    for (uint32_t i = 0; i < wireframe; ++i)
        mesh->wireframeIndices[i] = vertices - 1 - i % vertices;
    return mesh;
}

// Returns the stored bits without any decoding, which the download methods would apply. A failed
// map is reported as a non-fatal failure, since gtest's ASSERT macros need a void function, and
// the words then stay zero at full length so that callers can still index them.
std::vector<uint32_t> rawWords(rux::Buffer& buffer)
{
    std::vector<uint32_t> words(buffer.getDesc().size / 4);
    void* p = buffer.map(rux::BUFFER_MAP_READ);
    EXPECT_NE(p, nullptr);
    if (p) {
        std::memcpy(words.data(), p, 4 * words.size());
        buffer.unmap();
    }
    return words;
}

TEST(MeshBufferEncoding, TexCoordOffsetsAndPacking)
{
    SmartReference<Mesh> mesh = makeMesh(3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    const float unit[6] = {0.25f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f};
    std::memcpy(uv, unit, sizeof unit);
    // Each axis is judged separately and its offset is its minimum: u runs from 0.25 to 1 and v
    // from 0 to 1, both within the 2-unit limit.
    MeshBuffer::TexCoordOffsets offsets = MeshBuffer::getTexCoordOffsets(*mesh, Mesh::AttribTexCoord);
    EXPECT_EQ(offsets.u, 0.25f);
    EXPECT_EQ(offsets.v, 0.0f);
    EXPECT_TRUE(offsets.packed());

    // u now holds 3, 1 and 0.5, a span of 2.5 units, which is above the limit of 2.
    uv[0] = 3.0f; // spans three tiles
    EXPECT_FALSE(MeshBuffer::getTexCoordOffsets(*mesh, Mesh::AttribTexCoord).packed());
    // A span of zero is below the 2^-23 minimum, so u gets NaN. v keeps its offset, yet one NaN
    // axis is enough to make packed() false for the set.
    uv[0] = uv[2] = uv[4] = 0.5f; // constant u
    offsets = MeshBuffer::getTexCoordOffsets(*mesh, Mesh::AttribTexCoord);
    EXPECT_TRUE(std::isnan(offsets.u));
    EXPECT_FALSE(std::isnan(offsets.v));

    // The top of the span: (2.75 - 0.75) * 32767.5 + 0.5 is 65535.5, which truncates to 65535, the
    // largest value a half-word holds.
    EXPECT_EQ(MeshBuffer::encodeTexCoord(2.75f, 0.75f), 65535u);
    EXPECT_EQ(MeshBuffer::encodeTexCoord(0.75f, 0.75f), 0u);
    EXPECT_EQ(MeshBuffer::encodeTexCoord(0.3f, NAN), 0u);
    // Outside the span: held at the ends, never wrapped into the other half-word.
    EXPECT_EQ(MeshBuffer::encodeTexCoord(9.0f, 0.0f), 65535u);
    EXPECT_EQ(MeshBuffer::encodeTexCoord(-1.0f, 0.0f), 0u);
}

TEST(MeshBufferEncoding, DirectionsAndColours)
{
    const float twice[3] = {0, 0, 2};
    // The vector is normalised first, so z becomes 1 and encodes as 1022 (0x3FE). The zero
    // components give trunc(0.5 * 1022 + 0.5) = 511 (0x1FF) in the two lower fields.
    EXPECT_EQ(MeshBuffer::encodeDirection(twice), 0x3FE7FDFFu);
    // A length this close to 1 is used as it stands: (0.5002 + 0.5) * 1022 + 0.5 is about 1022.7,
    // which still truncates to 1022.
    const float nearUnit[3] = {0, 0, 1.0004f};
    EXPECT_EQ(MeshBuffer::encodeDirection(nearUnit) >> 20, 1022u); // not renormalised, still in range
    const float minus[3] = {-1, 0, 0};
    const float inf[3] = {INFINITY, NAN, 0};
    EXPECT_EQ(MeshBuffer::encodeDirection(minus) & 0x3FF, 0u);
    // A direction that is not finite falls back to the code of the zero vector, 511 in each field,
    // so no NaN or infinity reaches the integer conversion.
    EXPECT_EQ(MeshBuffer::encodeDirection(inf), 511u | 511u << 10 | 511u << 20);
    float back[3];
    MeshBuffer::decodeDirection(0x3FE7FDFFu, back);
    EXPECT_NEAR(back[2], 1.0f, 1e-6f);
    EXPECT_NEAR(back[0], 0.0f, 1e-6f);

    // Colours are clamped and then truncated, not rounded: 0.5 * 255 is 127.5 and gives 127. NaN
    // ends at 0 along with the negatives.
    struct { float in; uint8_t out; } colours[] = {{0.5f, 127}, {1.5f, 255}, {1.0f, 255}, {0.0f, 0}, {-0.5f, 0},
                                                   {NAN, 0}};
    for (auto c : colours)
        EXPECT_EQ(MeshBuffer::encodeColor(c.in), c.out) << c.in;
}

class MeshBufferGpu : public rux::test::GpuTest {};

TEST_F(MeshBufferGpu, IndexWidthFollowsVertexCount)
{
    // The material lives on the stack, so one reference is held for the whole test to keep the
    // count from falling to zero when another holder lets go.
    MeshBufferAnyMaterial material;
    material.acquireRef();
    struct Case { uint32_t vertices, indices; uint8_t format; uint64_t bytes; };
    // The first two cases sit on either side of the switch to 32-bit indices. Sizes are rounded up
    // to whole words: three 16-bit indices take 6 bytes and are stored in 8, five take 10 and are
    // stored in 12, while three 32-bit indices need exactly 12.
    const Case cases[] = {
        {65534, 3, rux::INDEX_FORMAT_16, 8},
        {65535, 3, rux::INDEX_FORMAT_32, 12},
        {10, 5, rux::INDEX_FORMAT_16, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertices);
        SmartReference<Mesh> mesh = makeMesh(c.vertices, c.indices);
        SmartReference<MeshBuffer> buffer = MeshBuffer::create(mesh, &material);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->indexFormat(), c.format);
        EXPECT_EQ(buffer->mIndexBuffer.getDesc().size, c.bytes);
        // The fill value matches none of the expected indices, so an entry the download failed to
        // write would be noticed.
        std::vector<uint32_t> indices(c.indices, 0xDEAD);
        ASSERT_TRUE(buffer->downloadIndices(indices.data()));
        for (uint32_t i = 0; i < c.indices; ++i)
            EXPECT_EQ(indices[i], mesh->indices[i]);
        // Five 16-bit indices occupy two and a half words, so the upper half of word 2 belongs to
        // no index and must be zero.
        if (c.indices == 5) {
            EXPECT_EQ(rawWords(buffer->mIndexBuffer)[2] >> 16, 0u); // the padding entry
        }
        std::vector<uint32_t> lines(2);
        ASSERT_TRUE(buffer->downloadWireframeIndices(lines.data()));
        EXPECT_EQ(lines[0], c.vertices - 1);
        std::vector<float> positions(3ull * c.vertices);
        ASSERT_TRUE(buffer->downloadVertexPositions(positions.data()));
        EXPECT_EQ(0, std::memcmp(positions.data(), mesh->attribs[0], 12ull * c.vertices));
    }
}

TEST_F(MeshBufferGpu, AttributeRecordsAndReadBack)
{
    MeshBufferAnyMaterial material;
    material.acquireRef();
    SmartReference<Mesh> mesh = makeMesh(4);
    // The first normal has length 2 on purpose: its stored word must equal that of the unit
    // vector, as the check on words[1] shows.
    const float normals[12] = {0, 0, 2, 0, 0, 1, 0, 1, 0, 0, 0, 1};
    const float tangents[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    // Vertex 0, 2: B = N x T (right-handed); 1, 3: reversed.
    const float bitangents[12] = {0, 1, 0, 0, -1, 0, 0, 0, -1, 0, -1, 0};
    const float uvs[8] = {0.1f, 0.2f, 0.9f, 0.2f, 0.5f, 1.0f, 0.33333f, 0.77777f};
    std::memcpy(mesh->allocAttrib(Mesh::AttribNormal, 3), normals, sizeof normals);
    std::memcpy(mesh->allocAttrib(Mesh::AttribTangent, 3), tangents, sizeof tangents);
    std::memcpy(mesh->allocAttrib(Mesh::AttribBitangent, 3), bitangents, sizeof bitangents);
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof uvs);
    SmartReference<MeshBuffer> buffer = MeshBuffer::create(mesh, &material);
    ASSERT_TRUE(buffer);
    // u spans 0.1 to 0.9 and v 0.2 to 1, so the set packs and each record is 12 bytes, or three
    // words: tangent, normal, coordinates. Vertex v therefore starts at word 3 * v.
    ASSERT_TRUE(buffer->texCoordsPacked());
    EXPECT_EQ(buffer->mAttribBuffer.getDesc().shaderStride, 12);
    EXPECT_EQ(buffer->mLayout.getDesc().strides[1], 12);
    std::vector<uint32_t> words = rawWords(buffer->mAttribBuffer);
    ASSERT_EQ(words.size(), 12u);
    EXPECT_EQ(words[1], 0x3FE7FDFFu);
    // Vertex 0 has T x B = (0, 0, 1), which points along N and sets the bit. Vertex 1 has B
    // reversed, so the product is -1 and the bit is clear.
    EXPECT_EQ(words[0] >> 30, 1u);
    EXPECT_EQ(words[3] >> 30, 0u);

    float t[12], b[12], n[12], uv[8];
    ASSERT_TRUE(buffer->downloadVertexAttribs(t, b, n, uv));
    // The tolerance is one step of the 16-bit encoding; rounding to nearest accounts for about
    // half of it.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(uv[i], uvs[i], 1.0f / 32767.5f) << i;
    for (int v = 0; v < 4; ++v) {
        // N x T of the decoded frame, negated for the reversed vertices.
        const float* N = n + 3 * v;
        const float* T = t + 3 * v;
        // No bitangent is stored, so the read-back has to rebuild it from the decoded normal, the
        // decoded tangent and the handedness bit. Comparing with the cross product of the returned
        // vectors allows a much tighter tolerance than comparing with the source.
        const float cx = N[1] * T[2] - N[2] * T[1], cy = N[2] * T[0] - N[0] * T[2], cz = N[0] * T[1] - N[1] * T[0];
        const float sign = (v == 0 || v == 2) ? 1.0f : -1.0f;
        EXPECT_NEAR(b[3 * v], sign * cx, 1e-6f) << v;
        EXPECT_NEAR(b[3 * v + 1], sign * cy, 1e-6f) << v;
        EXPECT_NEAR(b[3 * v + 2], sign * cz, 1e-6f) << v;
        // The dot product with the source bitangent confirms the direction itself. It is looser
        // because the 10-bit components do not reproduce the axes exactly.
        EXPECT_NEAR(b[3 * v] * bitangents[3 * v] + b[3 * v + 1] * bitangents[3 * v + 1] +
                        b[3 * v + 2] * bitangents[3 * v + 2],
                    1.0f, 2e-3f)
            << v;
    }
    // Without a secondary set attribute 4 reads the first coordinates.
    const rux::VertexLayoutDesc& desc = buffer->mLayout.getDesc();
    bool found = false;
    for (uint16_t i = 0; i < desc.attribCount; ++i) {
        if (desc.attribs[i].attribute == 4) {
            found = true;
            EXPECT_EQ(desc.attribs[i].buffer, 1);
            EXPECT_EQ(desc.attribs[i].offset, 8);
        }
    }
    EXPECT_TRUE(found);

    // Positions and attributes can be rewritten in place.
    mesh->attribs[Mesh::AttribPosition][0] = 42.0f;
    ASSERT_TRUE(buffer->updateVertexPositions(*mesh));
    float positions[12];
    ASSERT_TRUE(buffer->downloadVertexPositions(positions));
    EXPECT_EQ(positions[0], 42.0f);
    // Reversing the bitangent of vertex 0 changes nothing in its record but the handedness, so bit
    // 30 of word 0 must go from 1 to 0.
    mesh->attribs[Mesh::AttribBitangent][1] = -1.0f;
    ASSERT_TRUE(buffer->updateVertexAttribs(*mesh));
    EXPECT_EQ(rawWords(buffer->mAttribBuffer)[0] >> 30, 0u);
}

TEST_F(MeshBufferGpu, StandardRecordsColoursAndSecondarySet)
{
    MeshBufferAnyMaterial material;
    material.acquireRef();
    SmartReference<Mesh> mesh = makeMesh(3);
    const float uvs[6] = {0.0f, 0.0f, 3.0f, 0.5f, 1.5f, 1.0f}; // u spans three tiles
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof uvs);
    const float second[6] = {0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f};
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoordSecondary, 2), second, sizeof second);
    const float colours[9] = {0.5f, 1.5f, -0.25f, 1, 1, 1, 0, 0, 0};
    std::memcpy(mesh->allocAttrib(Mesh::AttribColor, 3), colours, sizeof colours);
    SmartReference<MeshBuffer> buffer = MeshBuffer::create(mesh, &material);
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(buffer->texCoordsPacked());
    EXPECT_EQ(buffer->mAttribBuffer.getDesc().shaderStride, 16);
    EXPECT_EQ(buffer->mLayout.getDesc().strides[1], 16);
    float uv[6];
    // Null outputs are skipped, so the coordinates can be read alone. They are stored as floats
    // here, which is why the next check compares bytes and not a tolerance.
    ASSERT_TRUE(buffer->downloadVertexAttribs(nullptr, nullptr, nullptr, uv));
    EXPECT_EQ(0, std::memcmp(uv, uvs, sizeof uvs));
    float secondBack[6];
    ASSERT_TRUE(buffer->downloadSecondaryTexcoords(secondBack));
    // The secondary set spans one unit on each axis and is packed on its own terms, although the
    // first set is not, so it comes back within one encoding step.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(secondBack[i], second[i], 1.0f / 32767.5f);
    // Consecutive global slots: indices g, positions g + 1, attributes g + 2,
    // secondary coordinates g + 3, colours g + 4.
    if (rux::Render::getContext().globalResources) {
        const int32_t g = buffer->mIndexBuffer.getGlobalResourceIndex();
        ASSERT_GE(g, 0);
        EXPECT_EQ(buffer->mPositionBuffer.getGlobalResourceIndex(), g + 1);
        EXPECT_EQ(buffer->mAttribBuffer.getGlobalResourceIndex(), g + 2);
        EXPECT_EQ(buffer->mTexcoordSecondaryBuffer.getGlobalResourceIndex(), g + 3);
        EXPECT_EQ(buffer->mColorBuffer.getGlobalResourceIndex(), g + 4);
        // The wireframe indices take no slot in the block, so adding them to it would shift the
        // streams that follow.
        EXPECT_EQ(buffer->mWireframeIndexBuffer.getGlobalResourceIndex(), -1);
    }
    std::vector<uint32_t> colourWords = rawWords(buffer->mColorBuffer);
    // The source has three components per colour, so alpha is filled with 255. The first vertex
    // also shows truncation (0.5 gives 127) and clamping at both ends (1.5 gives 255, -0.25 gives
    // 0).
    EXPECT_EQ(colourWords[0], 127u | 255u << 8 | 0u << 16 | 255u << 24);
    float colourBack[12];
    ASSERT_TRUE(buffer->downloadVertexColors(colourBack));
    EXPECT_EQ(colourBack[3], 1.0f);

    // Attribute 5 reads the colour stream, attribute 4 the secondary stream.
    const rux::VertexLayoutDesc& desc = buffer->mLayout.getDesc();
    for (uint16_t i = 0; i < desc.attribCount; ++i) {
        if (desc.attribs[i].attribute == 4) {
            EXPECT_EQ(desc.attribs[i].buffer, 2);
        }
        if (desc.attribs[i].attribute == 5) {
            EXPECT_EQ(desc.attribs[i].buffer, 3);
        }
    }

    // Without a bake direction in the mesh, attribute 6 reads the normal already in the attribute
    // records, so no separate vector buffer is made.
    EXPECT_TRUE(buffer->bakePrepare(*mesh));
    EXPECT_FALSE(buffer->mBakeVectorBuffer.valid(false));
    EXPECT_TRUE(buffer->bakePrepare(*mesh)); // unchanged: nothing rebuilt
    const float up[3] = {0, 1, 0};
    // The layout built above no longer matches once the mesh has a bake direction, so the next
    // call must rebuild it with a stream of its own.
    mesh->allocAttrib(Mesh::AttribBakeDirection, 3, up);
    EXPECT_TRUE(buffer->bakePrepare(*mesh));
    EXPECT_TRUE(buffer->mBakeVectorBuffer.valid(false));
}

// Shaders that pull their vertices read 20 floats a vertex (position, normal, tangent,
// bitangent, both coordinate sets, colour) and 32-bit indices.
TEST_F(MeshBufferGpu, PulledCopyHoldsEveryStreamAndFollowsUpdates)
{
    MeshBufferAnyMaterial material;
    material.acquireRef();
    const float uvs[6] = {0.0f, 0.0f, 3.0f, 0.5f, 1.5f, 1.0f};
    const float second[6] = {0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f};
    const float colours[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    for (const bool full : {true, false}) {
        SmartReference<Mesh> mesh = makeMesh(3);
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof uvs);
        if (full) {
            std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoordSecondary, 2), second, sizeof second);
            std::memcpy(mesh->allocAttrib(Mesh::AttribColor, 4), colours, sizeof colours);
        }
        SmartReference<MeshBuffer> buffer = MeshBuffer::create(mesh, &material);
        ASSERT_TRUE(buffer);
        EXPECT_FALSE(buffer->mPulledVertexBuffer.valid(false)) << "made before it was asked for";
        ASSERT_TRUE(buffer->bindPulled()) << full;
        std::vector<uint32_t> words = rawWords(buffer->mPulledVertexBuffer);
        ASSERT_EQ(words.size(), 20u * 3) << full;
        // Reads word w of vertex v as a float. It captures words by reference, so it sees the new
        // contents when words is assigned again after the update.
        auto at = [&](uint32_t v, uint32_t w) {
            float f;
            std::memcpy(&f, &words[20 * v + w], 4);
            return f;
        };
        for (uint32_t v = 0; v < 3; ++v) {
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(at(v, c), mesh->attrib(Mesh::AttribPosition)[3 * v + c]) << full << " " << v;
            for (uint32_t c = 0; c < 2; ++c) {
                // Exact equality holds because u spans 3 units, which keeps this set as plain
                // floats in the attribute records the copy is made from.
                EXPECT_EQ(at(v, 12 + c), uvs[2 * v + c]) << full << " " << v;
                // Without a second set the first stands in, as for the attribute streams.
                EXPECT_NEAR(at(v, 14 + c), full ? second[2 * v + c] : uvs[2 * v + c], 1.0f / 32767.5f) << v;
            }
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(at(v, 16 + c), full ? colours[4 * v + c] : 1.0f) << full << " " << v;
        }
        // 16-bit indices on the mesh buffer, 32-bit in the pulled copy.
        std::vector<uint32_t> indices = rawWords(buffer->mPulledIndexBuffer);
        // One word per index; the mesh buffer itself packs these three 16-bit indices into two
        // words.
        ASSERT_EQ(indices.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(indices[i], mesh->indices[i]);

        // A moved vertex reaches the pulled copy the next time it is bound.
        mesh->attrib(Mesh::AttribPosition)[0] = 42.0f;
        // The update must mark the pulled copy as out of date; without that, the bindPulled call
        // below would go on using the old position.
        ASSERT_TRUE(buffer->updateVertexPositions(*mesh));
        ASSERT_TRUE(buffer->bindPulled());
        words = rawWords(buffer->mPulledVertexBuffer);
        EXPECT_EQ(at(0, 0), 42.0f) << full;
    }
}

TEST_F(MeshBufferGpu, RefusedMeshes)
{
    MeshBufferAnyMaterial material;
    material.acquireRef();
    EXPECT_FALSE(MeshBuffer::create(makeMesh(3, 3, 0), &material)); // no wireframe
    EXPECT_FALSE(MeshBuffer::create(makeMesh(3, 0, 2), &material));  // no triangles
    EXPECT_FALSE(MeshBuffer::create(makeMesh(3), nullptr));
    EXPECT_FALSE(MeshBuffer::create(nullptr, &material));

    // A position stream beyond the 128 MiB a shader can bind is refused, not cut.
    SmartReference<Mesh> huge = new Mesh(MeshDesc{3, 11184811, 2});
    huge->indices[0] = huge->indices[1] = huge->indices[2] = 0;
    huge->wireframeIndices[0] = huge->wireframeIndices[1] = 0;
    EXPECT_FALSE(MeshBuffer::create(huge, &material));

    SmartReference<Mesh> mesh = makeMesh(3);
    SmartReference<MeshBuffer> hair = MeshBuffer::createHair(mesh);
    ASSERT_TRUE(hair);
    EXPECT_TRUE(hair->mHair);
    // Hair buffers use 32-bit indices even for 3 vertices, where create would pick 16-bit ones,
    // and standard records: 3 * 16 = 48 bytes. The GPU passes that fill them can thus rely on one
    // format whatever the mesh.
    EXPECT_EQ(hair->indexFormat(), rux::INDEX_FORMAT_32);
    EXPECT_EQ(hair->mAttribBuffer.getDesc().size, 48u);

    // An empty adjacency map is reported as failure rather than producing an empty buffer; the
    // same call succeeds once the map has entries.
    EXPECT_FALSE(hair->createSmoothAdjacencyBuffer(mesh)); // no map yet
    mesh->extras.smoothAdjacencyMap = {0, 1, 2, 3};
    EXPECT_TRUE(hair->createSmoothAdjacencyBuffer(mesh));
    hair->destroySmoothAdjacencyBuffer();
}

} // namespace
} // namespace qorv
