/*
 * Turns a mesh's float arrays into GPU buffers and vertex layouts, rewrites or reads back those
 * buffers, and binds them for triangles, lines, compute or vertex pulling. create encodes the
 * streams, while createHair allocates unfilled ones of a fixed format. The texture coordinate
 * offsets chosen at creation decide whether an attribute record has 12 or 16 bytes; together with
 * mHair they steer later decoding, so they must stay as they were when the buffer was written.
 * Pulled copies are made on first use through the read-back methods, and the vertex update methods
 * drop the vertex copy.
 */
#include "geometry/MeshBuffer.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

// The encoder maps -1 to 0 and 1 to 1022, so a step is 2 / 1022. Code 511 then decodes to about 0,
// whereas a range of 0 to 1023 would have no middle code.
constexpr float kDecode10 = 0.0019569471f; // 2 / 1022
constexpr float kDecode16 = 3.0518044e-5f; // 1 / 32767.5

// Values whose exponent bits are all ones (infinities, NaN) read as 0.
float finite(float c)
{
    uint32_t bits;
    std::memcpy(&bits, &c, 4);
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : c;
}

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Reads a 3-component slot with its own stride, or the default when the slot
// has fewer than 3 components.
class SlotReader {
public:
    // The reader keeps a pointer into the mesh, so the mesh must outlive it and the slot must not
    // be reallocated meanwhile. A wider slot works too: its stride steps over the components after
    // the third.
    SlotReader(const Mesh& mesh, uint32_t slot, Vec3 fallback) : mFallback(fallback)
    {
        if (mesh.components(slot) >= 3 && mesh.attrib(slot)) {
            mData = mesh.attrib(slot);
            mStride = mesh.components(slot);
        }
    }
    Vec3 operator()(uint32_t v) const
    {
        if (!mData)
            return mFallback;
        const float* p = mData + (uint64_t)v * mStride;
        return {finite(p[0]), finite(p[1]), finite(p[2])};
    }

private:
    const float* mData = nullptr;
    uint32_t mStride = 0;
    Vec3 mFallback;
};

// Rounds to the nearest of the codes 0 to 1022: -1 gives 0, 1 gives 1022, and 0 gives trunc(511.5)
// = 511.
uint32_t encode10(float c)
{
    const float q = std::trunc((c * 0.5f + 0.5f) * 1022.0f + 0.5f);
    // Lengths within 0.001 of 1 are stored unnormalised; keep their components in the field.
    return q <= 0.0f ? 0u : q >= 1023.0f ? 1023u : (uint32_t)q;
}

// Packs x, y and z into bits 0-9, 10-19 and 20-29 and leaves bits 30 and 31 clear, one of which
// buildAttribRecords uses for handedness. The vector (0, 0, 2) is scaled to (0, 0, 1) and gives
// the fields 511, 511 and 1022.
uint32_t encodeVector(Vec3 v)
{
    const float lengthSquared = dot(v, v);
    // A zero vector skips the division, which would give NaN, and is stored as 511 in each field.
    // The tolerance applies to the squared length, so lengths between about 0.9995 and 1.0005 are
    // taken as they are.
    if (lengthSquared > 0.0f && std::fabs(lengthSquared - 1.0f) > 0.001f) {
        const float length = std::sqrt(lengthSquared);
        v = {v.x / length, v.y / length, v.z / length};
    }
    return encode10(v.x) | encode10(v.y) << 10 | encode10(v.z) << 20;
}

// Builds the attribute stream: packed 12-byte records when the offsets are
// usable, else 16-byte standard records.
std::vector<uint32_t> buildAttribRecords(const Mesh& mesh, const MeshBuffer::TexCoordOffsets& offsets)
{
    const uint32_t count = mesh.vertexCount;
    const bool packed = offsets.packed();
    // A record is the tangent word, the normal word and then the coordinates: one word of two
    // 16-bit codes, or two floats. Bytes 0, 4 and 8 are the offsets create declares in the vertex
    // layout, so both must change together.
    const uint32_t words = packed ? 3 : 4;
    std::vector<uint32_t> records((uint64_t)count * words);
    SlotReader tangent(mesh, Mesh::AttribTangent, {1, 0, 0});
    SlotReader bitangent(mesh, Mesh::AttribBitangent, {0, 1, 0});
    SlotReader normal(mesh, Mesh::AttribNormal, {0, 0, 1});
    const float* uv = mesh.components(Mesh::AttribTexCoord) == 2 ? mesh.attrib(Mesh::AttribTexCoord) : nullptr;
    for (uint32_t v = 0; v < count; ++v) {
        const Vec3 t = tangent(v);
        const Vec3 b = bitangent(v);
        const Vec3 n = normal(v);
        // The bitangent itself is not stored. Only its side survives, as bit 30 of the tangent
        // word, and downloadVertexAttribs builds it again from normal, tangent and that sign. A
        // dot of exactly 0 counts as right-handed.
        const bool rightHanded = dot(n, cross(t, b)) >= 0.0f; // false for NaN too
        uint32_t* record = &records[(uint64_t)v * words];
        record[0] = encodeVector(t) | (rightHanded ? 1u << 30 : 0u);
        record[1] = encodeVector(n);
        const float u = uv ? finite(uv[2ull * v]) : 0.0f;
        const float w = uv ? finite(uv[2ull * v + 1]) : 0.0f;
        if (packed) {
            record[2] = MeshBuffer::encodeTexCoord(u, offsets.u) | MeshBuffer::encodeTexCoord(w, offsets.v) << 16;
        } else {
            std::memcpy(&record[2], &u, 4);
            std::memcpy(&record[3], &w, 4);
        }
    }
    return records;
}

std::vector<float> buildPositions(const Mesh& mesh)
{
    // Tightly packed to 12 bytes a vertex, whatever the slot's own component count. Without a
    // usable position slot each vertex lands at the origin.
    std::vector<float> positions(3ull * mesh.vertexCount);
    SlotReader position(mesh, Mesh::AttribPosition, {0, 0, 0});
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const Vec3 p = position(v);
        positions[3ull * v] = p.x;
        positions[3ull * v + 1] = p.y;
        positions[3ull * v + 2] = p.z;
    }
    return positions;
}

// True means refuse, so calls can be chained with || and stop at the first stream that is too
// large, which is the one named in the log. A stream of exactly the limit passes.
bool tooLargeForShaders(const char* what, uint64_t bytes)
{
    if (bytes <= MeshBuffer::kMaxShaderStreamBytes)
        return false;
    Log::error("MeshBuffer::create - the %s stream needs %llu bytes, more than the %llu a shader can bind", what,
               (unsigned long long)bytes, (unsigned long long)MeshBuffer::kMaxShaderStreamBytes);
    return true;
}

// A negative globalIndex makes an ordinary buffer outside the global range. data may be null, as
// createHair uses it to get a buffer without initial contents; size still has to be given.
bool makeBuffer(rux::Buffer& buffer, const void* data, uint64_t size, uint16_t stride, uint8_t type,
                int32_t globalIndex, const char* name)
{
    rux::BufferDesc desc;
    desc.data = data;
    desc.size = size;
    desc.shaderStride = stride;
    desc.type = type;
    desc.global = globalIndex >= 0;
    if (!buffer.create(desc, globalIndex >= 0 ? globalIndex : -1))
        return false;
    buffer.setDebugName(name);
    return true;
}

// Keeps -1 as -1 when no range was reserved; adding the offset to it would produce a valid-looking
// slot, such as -1 + 1 = 0.
int32_t bufferSlotOf(int32_t first, uint32_t offset) { return first < 0 ? -1 : first + (int32_t)offset; }

// The index buffer's contents: 16-bit (padded to an even count) below 65,535 vertices.
std::vector<uint8_t> indexBytes(const uint32_t* indices, uint32_t count, bool wide)
{
    if (wide) {
        std::vector<uint8_t> bytes(4ull * count);
        std::memcpy(bytes.data(), indices, bytes.size());
        return bytes;
    }
    // The buffers are made with a 4-byte shader stride, so the size is kept a multiple of 4: three
    // indices become four entries, 8 bytes instead of 6, and the added entry is 0.
    const uint32_t even = count + (count & 1);
    std::vector<uint8_t> bytes(2ull * even, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // Nothing is lost in the cut to 16 bits as long as each index is below the vertex count,
        // because fewer than 65535 vertices leave 65533 as the highest index.
        const uint16_t low = (uint16_t)(indices[i] & 0xFFFF);
        std::memcpy(&bytes[2ull * i], &low, 2);
    }
    return bytes;
}

void addAttrib(rux::VertexLayoutDesc& desc, uint8_t attribute, uint8_t format, uint8_t buffer, uint8_t offset)
{
    // The parameters end with buffer, offset while VertexAttrib takes offset before buffer; both
    // parameters are uint8_t, so a swap would compile unnoticed.
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{attribute, format, offset, buffer};
}

} // namespace

// ---- encodings ----

uint32_t MeshBuffer::encodeDirection(const float* xyz)
{
    return encodeVector({finite(xyz[0]), finite(xyz[1]), finite(xyz[2])});
}

void MeshBuffer::decodeDirection(uint32_t word, float* xyz)
{
    // Each field is masked on its own, so the handedness bit in a tangent word does not disturb
    // the result. The vector is not normalised again and may differ from unit length by the
    // rounding.
    for (int i = 0; i < 3; ++i)
        xyz[i] = (float)((word >> (10 * i)) & 0x3FF) * kDecode10 - 1.0f;
}

uint32_t MeshBuffer::encodeTexCoord(float c, float offset)
{
    if (offset != offset)
        return 0; // scale 0: trunc(0.5)
    // Subtracting in double avoids float rounding before the scale. With offset 0.25, the
    // coordinate 1.25 gives trunc(32767.5 + 0.5) = 32768, and 2.25 gives trunc(65535.5) = 65535.
    const double q = std::trunc(((double)finite(c) - offset) * 32767.5 + 0.5);
    // Coordinates outside the span the offset was chosen from are held at the
    // ends instead of wrapping into the other axis.
    return q <= 0.0 ? 0u : q >= 65535.0 ? 65535u : (uint32_t)q;
}

uint8_t MeshBuffer::encodeColor(float c)
{
    // Cleaning comes first, so infinity becomes 0 and not 255. The scaling truncates: 0.5 gives
    // 127, and only 1 or more gives 255.
    c = finite(c);
    if (c > 1.0f)
        return 255;
    // Negative components are stored as 0: the byte has no sign.
    return c <= 0.0f ? 0 : (uint8_t)std::trunc(c * 255.0f);
}

// Finds for each axis the lowest coordinate to serve as packing offset, or NaN when the axis
// cannot be packed. For u values 0.5, 1 and 2 the span is 1.5 and the offset 0.5; values 0 and 3
// span more than 2 and give NaN.
MeshBuffer::TexCoordOffsets MeshBuffer::getTexCoordOffsets(const Mesh& mesh, uint32_t slot)
{
    TexCoordOffsets offsets;
    const float* uv = mesh.attrib(slot);
    if (mesh.components(slot) != 2 || !uv)
        return offsets;
    float lo[2] = {INFINITY, INFINITY};
    float hi[2] = {-INFINITY, -INFINITY};
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        for (int a = 0; a < 2; ++a) {
            const float c = finite(uv[2ull * v + a]);
            lo[a] = c < lo[a] ? c : lo[a];
            hi[a] = c > hi[a] ? c : hi[a];
        }
    }
    float result[2];
    for (int a = 0; a < 2; ++a) {
        const float span = hi[a] - lo[a];
        // A constant axis has span 0 and falls below the lower limit, so it gets NaN as well. With
        // no vertices the span is minus infinity and both axes give NaN.
        result[a] = (span == span && span >= 1.1920929e-7f && span <= 2.0f) ? lo[a]
                                                                             : std::numeric_limits<float>::quiet_NaN();
    }
    offsets.u = result[0];
    offsets.v = result[1];
    return offsets;
}

void MeshBuffer::packTextureCoords(const Mesh& mesh, uint32_t slot, TexCoordOffsets offsets, uint32_t* out)
{
    const float* uv = mesh.components(slot) == 2 ? mesh.attrib(slot) : nullptr;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const float u = uv ? uv[2ull * v] : 0.0f;
        const float w = uv ? uv[2ull * v + 1] : 0.0f;
        out[v] = encodeTexCoord(u, offsets.u) | encodeTexCoord(w, offsets.v) << 16;
    }
}

// ---- creation ----

MeshBuffer::~MeshBuffer()
{
    // The layouts were created with pointers to the buffers, so they go first. The global range is
    // given back last, after the buffers that sat in its slots. This also runs for an object that
    // create abandons halfway, which may have no range at all.
    mBakeLayout.destroy();
    mWireframeLayout.destroy();
    mLayout.destroy();
    for (rux::Buffer* buffer : {&mIndexBuffer, &mWireframeIndexBuffer, &mPositionBuffer, &mAttribBuffer,
                                &mTexcoordSecondaryBuffer, &mColorBuffer, &mBakeVectorBuffer, &mSmoothAdjacencyBuffer})
        buffer->destroy(true);
    if (mGlobalFirst >= 0)
        rux::Buffer::releaseGlobalRange(mGlobalFirst, mGlobalCount);
}

// material is only tested for null and takes no other part. Once the object is made, each early
// return drops the only reference, and the destructor frees the buffers and range made so far.
SmartReference<MeshBuffer> MeshBuffer::create(const SmartReference<Mesh>& meshRef, const SmartReferenceObject* material)
{
    if (!meshRef || !material)
        return nullptr;
    const Mesh& mesh = *meshRef;
    const bool rayTracing = rux::Render::getContext().rayTracing;
    const uint32_t V = mesh.vertexCount;
    const uint32_t I = mesh.indexCount;
    const uint32_t W = mesh.wireframeIndexCount;
    const uint32_t C = mesh.attrib(Mesh::AttribColor) ? mesh.components(Mesh::AttribColor) : 0;
    const uint32_t S = mesh.attrib(Mesh::AttribTexCoordSecondary) ? mesh.components(Mesh::AttribTexCoordSecondary) : 0;
    if (I == 0 || !mesh.indices) {
        Log::error("MeshBuffer::create - index buffer !created (the mesh has no triangles)");
        return nullptr;
    }
    if (W == 0 || !mesh.wireframeIndices) {
        Log::error("MeshBuffer::create - the mesh has no wireframe");
        return nullptr;
    }
    // The worst case is checked, 16 bytes for an attribute record and 4 for an index, because
    // neither the packing nor the index width is settled yet.
    if (tooLargeForShaders("position", 12ull * V) || tooLargeForShaders("attribute", 16ull * V) ||
        tooLargeForShaders("index", 4ull * I) || tooLargeForShaders("wireframe index", 4ull * W))
        return nullptr;

    SmartReference<MeshBuffer> result = new MeshBuffer();
    MeshBuffer& mb = *result;
    if (rux::Render::getContext().globalResources) {
        // Three slots for indices, positions and attributes, plus one each for colours and a
        // two-component second coordinate set. A failed reservation is no error: the count returns
        // to 0 and the buffers are made outside the global range.
        mb.mGlobalCount = 3 + (C ? 1 : 0) + (S == 2 ? 1 : 0);
        mb.mGlobalFirst = rux::Buffer::allocateGlobalRange(mb.mGlobalCount);
        if (mb.mGlobalFirst < 0)
            mb.mGlobalCount = 0;
    }
    const int32_t g = mb.mGlobalFirst;

    const bool wide = V >= 65535;
    const uint8_t indexFormat = wide ? rux::INDEX_FORMAT_32 : rux::INDEX_FORMAT_16;
    {
        std::vector<uint8_t> bytes = indexBytes(mesh.indices, I, wide);
        const uint8_t type = rux::BUFFER_INDEX | rux::BUFFER_SHADER |
                             (rayTracing ? rux::BUFFER_ACCELERATION_STRUCTURE_GEOMETRY : 0);
        if (!makeBuffer(mb.mIndexBuffer, bytes.data(), bytes.size(), 4, type, g, "mesh indices")) {
            Log::error("index buffer !created");
            return nullptr;
        }
    }
    {
        std::vector<uint8_t> bytes = indexBytes(mesh.wireframeIndices, W, wide);
        if (!makeBuffer(mb.mWireframeIndexBuffer, bytes.data(), bytes.size(), 4,
                        rux::BUFFER_INDEX | rux::BUFFER_SHADER, -1, "mesh wireframe indices"))
            return nullptr;
    }
    {
        std::vector<float> positions = buildPositions(mesh);
        if (!makeBuffer(mb.mPositionBuffer, positions.data(), 4ull * positions.size(), 12,
                        rux::BUFFER_VERTEX | rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE, bufferSlotOf(g, 1),
                        "mesh positions"))
            return nullptr;
    }
    // The offsets have to be set before the records are built and are kept in the object, since
    // updates, read-backs and the shader parameters all depend on the same values.
    mb.mTexCoordOffsets = getTexCoordOffsets(mesh, Mesh::AttribTexCoord);
    const bool packed = mb.mTexCoordOffsets.packed();
    {
        std::vector<uint32_t> records = buildAttribRecords(mesh, mb.mTexCoordOffsets);
        if (!makeBuffer(mb.mAttribBuffer, records.data(), 4ull * records.size(), packed ? 12 : 16,
                        rux::BUFFER_VERTEX | rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE, bufferSlotOf(g, 2),
                        "mesh attributes"))
            return nullptr;
    }

    rux::VertexLayoutDesc desc;
    // The normalised format delivers code / 65535, which is half of (coordinate - offset). Getting
    // the coordinate back therefore takes the offsets that bindRanges sets.
    const uint8_t uvFormat = packed ? rux::VERTEX_FORMAT_USHORT2_NORMALIZED : rux::VERTEX_FORMAT_FLOAT2;
    addAttrib(desc, 0, rux::VERTEX_FORMAT_FLOAT3, 0, 0);
    addAttrib(desc, 1, rux::VERTEX_FORMAT_UINT1010102_NORMALIZED, 1, 0);
    addAttrib(desc, 2, rux::VERTEX_FORMAT_UINT1010102_NORMALIZED, 1, 4);
    addAttrib(desc, 3, uvFormat, 1, 8);
    uint8_t streams = 2;
    bool secondary = false;
    if (S == 2) {
        mb.mTexCoordSecondaryOffsets = getTexCoordOffsets(mesh, Mesh::AttribTexCoordSecondary);
        const bool secondaryPacked = mb.mTexCoordSecondaryOffsets.packed();
        bool made;
        if (secondaryPacked) {
            std::vector<uint32_t> words(V);
            packTextureCoords(mesh, Mesh::AttribTexCoordSecondary, mb.mTexCoordSecondaryOffsets, words.data());
            made = makeBuffer(mb.mTexcoordSecondaryBuffer, words.data(), 4ull * V, 4,
                              rux::BUFFER_VERTEX | rux::BUFFER_SHADER, bufferSlotOf(g, 3), "mesh secondary uv");
        } else {
            made = makeBuffer(mb.mTexcoordSecondaryBuffer, mesh.attrib(Mesh::AttribTexCoordSecondary), 8ull * V, 4,
                              rux::BUFFER_VERTEX | rux::BUFFER_SHADER, bufferSlotOf(g, 3), "mesh secondary uv");
        }
        // Losing the second set is only a warning. streams is raised only on success, because it
        // also gives the colour stream its number.
        if (made) {
            addAttrib(desc, 4, secondaryPacked ? rux::VERTEX_FORMAT_USHORT2_NORMALIZED : rux::VERTEX_FORMAT_FLOAT2, 2,
                      0);
            streams = 3;
            secondary = true;
        } else {
            Log::warn("MeshBuffer::create - !mTexcoordSecondaryBuffer");
        }
    }
    if (!secondary) {
        // Input 4 then reads the first set at byte 8 of the attribute records, so the first set's
        // offsets are copied along; otherwise the codes would be decoded with the wrong ones.
        mb.mTexCoordSecondaryOffsets = mb.mTexCoordOffsets;
        addAttrib(desc, 4, uvFormat, 1, 8);
    }
    if (C) {
        std::vector<uint8_t> colors(4ull * V);
        const float* source = mesh.attrib(Mesh::AttribColor);
        // Colours always fill four bytes: components the mesh lacks become 255, so (1, 0.5, 0) is
        // stored as 255, 127, 0, 255.
        for (uint32_t v = 0; v < V; ++v)
            for (uint32_t j = 0; j < 4; ++j)
                colors[4ull * v + j] = j < C ? encodeColor(source[(uint64_t)v * C + j]) : 255;
        // The slot follows S and not whether the second set was made, because the range was sized
        // by S.
        if (makeBuffer(mb.mColorBuffer, colors.data(), colors.size(), 4, rux::BUFFER_VERTEX | rux::BUFFER_SHADER,
                       bufferSlotOf(g, S == 2 ? 4 : 3), "mesh colours")) {
            addAttrib(desc, 5, rux::VERTEX_FORMAT_UCHAR4_NORMALIZED, streams, 0);
            ++streams;
        } else {
            Log::warn("MeshBuffer::create - !mColorBuffer");
        }
    } else {
        // Declared so shaders that take the input still bind; they are not told to use it.
        addAttrib(desc, 5, rux::VERTEX_FORMAT_UCHAR4_NORMALIZED, 0, 0);
    }
    desc.computeStrides();

    // The order must repeat the stream numbers handed out above: second coordinates, if made,
    // before colours.
    const rux::Buffer* buffers[4] = {&mb.mPositionBuffer, &mb.mAttribBuffer, nullptr, nullptr};
    uint8_t next = 2;
    if (secondary)
        buffers[next++] = &mb.mTexcoordSecondaryBuffer;
    if (mb.mColorBuffer.valid(false))
        buffers[next++] = &mb.mColorBuffer;
    desc.indexFormat = indexFormat;
    if (!mb.mLayout.create(desc, &mb.mIndexBuffer, buffers, streams))
        return nullptr;
    if (!mb.mWireframeLayout.create(desc, &mb.mWireframeIndexBuffer, buffers, streams))
        return nullptr;
    mb.mVertexCount = V;
    mb.mIndexCount = I;
    mb.mWireframeIndexCount = W;
    return result;
}

// Makes hair streams with sizes but no contents; their load-store flag lets shaders fill them. The
// formats are fixed here, with float coordinates and 32-bit indices, so no offsets are computed.
SmartReference<MeshBuffer> MeshBuffer::createHair(const SmartReference<Mesh>& meshRef)
{
    if (!meshRef)
        return nullptr;
    const Mesh& mesh = *meshRef;
    const bool rayTracing = rux::Render::getContext().rayTracing;
    const uint32_t V = mesh.vertexCount;
    const uint32_t I = mesh.indexCount;
    const uint32_t W = mesh.wireframeIndexCount;
    if (tooLargeForShaders("position", 16ull * V) || tooLargeForShaders("index", 4ull * I) ||
        tooLargeForShaders("wireframe index", 4ull * W))
        return nullptr;
    SmartReference<MeshBuffer> result = new MeshBuffer();
    MeshBuffer& mb = *result;
    if (rux::Render::getContext().globalResources) {
        mb.mGlobalCount = 5;
        mb.mGlobalFirst = rux::Buffer::allocateGlobalRange(5);
        if (mb.mGlobalFirst < 0)
            mb.mGlobalCount = 0;
    }
    const int32_t g = mb.mGlobalFirst;
    const uint8_t rw = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    const uint8_t as = rayTracing ? rux::BUFFER_ACCELERATION_STRUCTURE_GEOMETRY : 0;
    if (!makeBuffer(mb.mIndexBuffer, nullptr, 4ull * I, 4, rux::BUFFER_INDEX | rw | as, g, "hair indices") ||
        !makeBuffer(mb.mWireframeIndexBuffer, nullptr, 4ull * W, 4, rux::BUFFER_INDEX | rw, -1,
                    "hair wireframe indices") ||
        !makeBuffer(mb.mPositionBuffer, nullptr, 12ull * V, 12, rux::BUFFER_VERTEX | rw | as, bufferSlotOf(g, 1),
                    "hair positions") ||
        !makeBuffer(mb.mAttribBuffer, nullptr, 16ull * V, 16, rux::BUFFER_VERTEX | rw, bufferSlotOf(g, 2),
                    "hair attributes") ||
        !makeBuffer(mb.mTexcoordSecondaryBuffer, nullptr, 8ull * V, 4, rux::BUFFER_VERTEX | rw, bufferSlotOf(g, 3),
                    "hair secondary uv") ||
        !makeBuffer(mb.mColorBuffer, nullptr, 4ull * V, 4, rux::BUFFER_VERTEX | rw, bufferSlotOf(g, 4), "hair colours"))
        return nullptr;
    rux::VertexLayoutDesc desc;
    addAttrib(desc, 0, rux::VERTEX_FORMAT_FLOAT3, 0, 0);
    addAttrib(desc, 1, rux::VERTEX_FORMAT_UINT1010102_NORMALIZED, 1, 0);
    addAttrib(desc, 2, rux::VERTEX_FORMAT_UINT1010102_NORMALIZED, 1, 4);
    addAttrib(desc, 3, rux::VERTEX_FORMAT_FLOAT2, 1, 8);
    addAttrib(desc, 4, rux::VERTEX_FORMAT_FLOAT2, 2, 0);
    addAttrib(desc, 5, rux::VERTEX_FORMAT_UCHAR4_NORMALIZED, 3, 0);
    desc.computeStrides();
    desc.indexFormat = rux::INDEX_FORMAT_32;
    const rux::Buffer* buffers[4] = {&mb.mPositionBuffer, &mb.mAttribBuffer, &mb.mTexcoordSecondaryBuffer,
                                     &mb.mColorBuffer};
    if (!mb.mLayout.create(desc, &mb.mIndexBuffer, buffers, 4) ||
        !mb.mWireframeLayout.create(desc, &mb.mWireframeIndexBuffer, buffers, 4))
        return nullptr;
    // mHair makes the read-backs and flags treat the attributes as 16-byte records whatever the
    // offsets say.
    mb.mHair = true;
    mb.mVertexCount = V;
    mb.mIndexCount = I;
    mb.mWireframeIndexCount = W;
    return result;
}

// ---- updates and read-backs ----

namespace {

// Maps a buffer for the scope of one copy.
class Mapping {
public:
    // An invalid buffer or a failed map leaves the pointer null, and the destructor then does not
    // unmap. Callers must test get() before copying.
    Mapping(rux::Buffer& buffer, uint8_t mode) : mBuffer(buffer)
    {
        if (buffer.valid(false))
            mPointer = buffer.map(mode);
    }
    ~Mapping()
    {
        if (mPointer)
            mBuffer.unmap();
    }
    void* get() const { return mPointer; }

private:
    rux::Buffer& mBuffer;
    void* mPointer = nullptr;
};

} // namespace

bool MeshBuffer::updateVertexPositions(const Mesh& mesh)
{
    // The buffer keeps the size it got at creation, so a mesh with another vertex count is turned
    // away before anything is written.
    if (mesh.vertexCount != mVertexCount)
        return false;
    std::vector<float> positions = buildPositions(mesh);
    Mapping mapping(mPositionBuffer, rux::BUFFER_MAP_WRITE);
    if (!mapping.get())
        return false;
    std::memcpy(mapping.get(), positions.data(), 4ull * positions.size());
    // The pulled copy is made again from the new streams when next asked for.
    mPulledVertexBuffer.destroy(true);
    return true;
}

bool MeshBuffer::updateVertexAttribs(const Mesh& mesh)
{
    if (mesh.vertexCount != mVertexCount)
        return false;
    // The offsets from creation are used again and not computed anew, since shaders and read-backs
    // decode with them. New coordinates outside the old span are therefore clamped: with offset 0,
    // 2.5 is stored as 65535 and reads back as 2.
    std::vector<uint32_t> records = buildAttribRecords(mesh, mTexCoordOffsets);
    if (4ull * records.size() > mAttribBuffer.getDesc().size)
        return false;
    Mapping mapping(mAttribBuffer, rux::BUFFER_MAP_WRITE);
    if (!mapping.get())
        return false;
    std::memcpy(mapping.get(), records.data(), 4ull * records.size());
    mPulledVertexBuffer.destroy(true);
    return true;
}

bool MeshBuffer::downloadVertexPositions(float* positions)
{
    Mapping mapping(mPositionBuffer, rux::BUFFER_MAP_READ);
    if (!mapping.get())
        return false;
    if (positions)
        std::memcpy(positions, mapping.get(), 12ull * mVertexCount);
    return true;
}

// Each output may be null and is then skipped. The others need room for three floats a vertex,
// texCoords for two.
bool MeshBuffer::downloadVertexAttribs(float* tangents, float* bitangents, float* normals, float* texCoords)
{
    Mapping mapping(mAttribBuffer, rux::BUFFER_MAP_READ);
    if (!mapping.get())
        return false;
    const bool packed = mTexCoordOffsets.packed() && !mHair;
    const uint32_t words = packed ? 3 : 4;
    const uint32_t* records = static_cast<const uint32_t*>(mapping.get());
    for (uint32_t v = 0; v < mVertexCount; ++v) {
        const uint32_t* record = records + (uint64_t)v * words;
        float t[3], n[3];
        decodeDirection(record[0], t);
        decodeDirection(record[1], n);
        // Bit 30 set means right-handed: T = (1,0,0) and N = (0,0,1) give cross(N, T) = (0,1,0),
        // the default bitangent, which a clear bit turns to (0,-1,0).
        const float sign = (record[0] >> 30) & 1 ? 1.0f : -1.0f;
        if (tangents)
            std::memcpy(tangents + 3ull * v, t, 12);
        if (normals)
            std::memcpy(normals + 3ull * v, n, 12);
        if (bitangents) {
            Vec3 N{n[0], n[1], n[2]}, T{t[0], t[1], t[2]};
            Vec3 b = cross(N, T);
            // Nearly parallel normal and tangent have no usable cross product. For N = T = (0,0,1)
            // the substitute is (0, 0 + 1, 0), a unit vector at right angles to both. It can
            // itself be zero, as for N = (0.7, 0, 0.7) and T = -N, hence the test before dividing.
            if (dot(b, b) < 1.1920929e-7f) {
                b = {-N.y, N.x + T.z, -T.y};
                const float length = std::sqrt(dot(b, b));
                if (length != 0.0f)
                    b = {b.x / length, b.y / length, b.z / length};
            }
            bitangents[3ull * v] = sign * b.x;
            bitangents[3ull * v + 1] = sign * b.y;
            bitangents[3ull * v + 2] = sign * b.z;
        }
        if (texCoords) {
            if (packed) {
                texCoords[2ull * v] = (float)(record[2] & 0xFFFF) * kDecode16 + mTexCoordOffsets.u;
                texCoords[2ull * v + 1] = (float)(record[2] >> 16) * kDecode16 + mTexCoordOffsets.v;
            } else {
                std::memcpy(texCoords + 2ull * v, record + 2, 8);
            }
        }
    }
    return true;
}

bool MeshBuffer::downloadSecondaryTexcoords(float* texCoords)
{
    Mapping mapping(mTexcoordSecondaryBuffer, rux::BUFFER_MAP_READ);
    if (!mapping.get())
        return false;
    if (!texCoords)
        return true;
    if (mTexCoordSecondaryOffsets.packed() && !mHair) {
        const uint32_t* words = static_cast<const uint32_t*>(mapping.get());
        for (uint32_t v = 0; v < mVertexCount; ++v) {
            texCoords[2ull * v] = (float)(words[v] & 0xFFFF) * kDecode16 + mTexCoordSecondaryOffsets.u;
            texCoords[2ull * v + 1] = (float)(words[v] >> 16) * kDecode16 + mTexCoordSecondaryOffsets.v;
        }
    } else {
        std::memcpy(texCoords, mapping.get(), 8ull * mVertexCount);
    }
    return true;
}

bool MeshBuffer::downloadVertexColors(float* colors)
{
    Mapping mapping(mColorBuffer, rux::BUFFER_MAP_READ);
    if (!mapping.get())
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(mapping.get());
    if (colors)
        for (uint64_t i = 0; i < 4ull * mVertexCount; ++i)
            colors[i] = (float)bytes[i] / 255.0f;
    return true;
}

namespace {

bool downloadIndexBuffer(rux::Buffer& buffer, uint8_t format, uint32_t count, uint32_t* out)
{
    Mapping mapping(buffer, rux::BUFFER_MAP_READ);
    if (!mapping.get())
        return false;
    if (!out)
        return true;
    // 16-bit indices are widened one by one. count is the real number of indices, so the padding
    // entry of an odd count is not copied out.
    if (format == rux::INDEX_FORMAT_16) {
        const uint16_t* narrow = static_cast<const uint16_t*>(mapping.get());
        for (uint32_t i = 0; i < count; ++i)
            out[i] = narrow[i];
    } else {
        std::memcpy(out, mapping.get(), 4ull * count);
    }
    return true;
}

} // namespace

bool MeshBuffer::downloadIndices(uint32_t* indices)
{
    return downloadIndexBuffer(mIndexBuffer, indexFormat(), mIndexCount, indices);
}

bool MeshBuffer::downloadWireframeIndices(uint32_t* indices)
{
    return downloadIndexBuffer(mWireframeIndexBuffer, indexFormat(), mWireframeIndexCount, indices);
}

// ---- bake layout and adjacency ----

bool MeshBuffer::bakePrepare(const Mesh& mesh)
{
    const bool hasVectors = mesh.attrib(Mesh::AttribBakeDirection) && mesh.components(Mesh::AttribBakeDirection) >= 3;
    // The layout is kept while the presence of bake vectors agrees with the buffer. Changed vector
    // values alone do not cause a rebuild.
    if (mBakeLayout.valid(false) && hasVectors == mBakeVectorBuffer.valid(false))
        return true;
    if (!mLayout.valid(false))
        return false;
    rux::VertexLayoutDesc desc = mLayout.getDesc();
    const rux::Buffer* buffers[5] = {&mPositionBuffer, &mAttribBuffer};
    uint32_t streams = 2;
    if (mTexcoordSecondaryBuffer.valid(false))
        buffers[streams++] = &mTexcoordSecondaryBuffer;
    if (mColorBuffer.valid(false))
        buffers[streams++] = &mColorBuffer;
    if (hasVectors && mesh.vertexCount == mVertexCount) {
        std::vector<uint32_t> words(mVertexCount);
        SlotReader vectors(mesh, Mesh::AttribBakeDirection, {0, 0, 0});
        for (uint32_t v = 0; v < mVertexCount; ++v)
            words[v] = encodeVector(vectors(v));
        if (!makeBuffer(mBakeVectorBuffer, words.data(), 4ull * words.size(), 4, rux::BUFFER_VERTEX, -1,
                        "mesh bake vectors"))
            return false;
        desc.strides[streams] = 0;
        addAttrib(desc, 6, rux::VERTEX_FORMAT_UINT1010102_NORMALIZED, (uint8_t)streams, 0);
        buffers[streams++] = &mBakeVectorBuffer;
    } else {
        // Without bake vectors input 6 becomes an alias of input 2, the normal word. The break
        // ends the search at once, as the append has just raised the attribCount that bounds the
        // loop.
        for (uint16_t i = 0; i < desc.attribCount; ++i) {
            if (desc.attribs[i].attribute == 2) {
                rux::VertexAttrib copy = desc.attribs[i];
                copy.attribute = 6;
                desc.attribs[desc.attribCount++] = copy;
                break;
            }
        }
        mBakeVectorBuffer.destroy(true);
    }
    desc.computeStrides();
    return mBakeLayout.create(desc, &mIndexBuffer, buffers, streams);
}

bool MeshBuffer::createSmoothAdjacencyBuffer(const Mesh* mesh)
{
    if (!mesh || mesh->extras.smoothAdjacencyMap.empty())
        return false;
    const Array<uint32_t>& map = mesh->extras.smoothAdjacencyMap;
    if (tooLargeForShaders("smooth adjacency", 4ull * map.size()))
        return false;
    rux::BufferDesc desc;
    desc.data = map.data;
    desc.size = 4ull * map.size();
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_SHADER;
    desc.global = rux::Render::getContext().globalResources;
    return mSmoothAdjacencyBuffer.create(desc, -1);
}

void MeshBuffer::bindCompute(uint32_t, bool) const
{
    using namespace rux::literals;
    const bool packed = mTexCoordOffsets.packed() && !mHair;
    rux::Render::setParamBuf("uMeshIndices"_sp, &mIndexBuffer);
    rux::Render::setParamBuf("uMeshAttribs"_sp, &mAttribBuffer);
    rux::Render::setParamBuf("uMeshPositions"_sp, &mPositionBuffer);
    rux::Render::setParam1i("uMeshIndex16"_sp, indexFormat() == rux::INDEX_FORMAT_16 ? 1 : 0);
    rux::Render::setParam1i("uMeshAttribWords"_sp, packed ? 3 : 4);
    rux::Render::setParam1i("uMeshTexCoordPacked"_sp, packed ? 1 : 0);
    // NaN offsets are replaced with 0 here, unlike in bindRanges, which passes NaN on as the mark
    // for unpacked coordinates.
    const float offsets[2] = {packed ? mTexCoordOffsets.u : 0.0f, packed ? mTexCoordOffsets.v : 0.0f};
    rux::Render::setParam2f("uMeshTexCoordOffset"_sp, offsets);
}

const float MeshBuffer::TexCoordOffsets::UNPACKABLE_RANGES[2] = {std::numeric_limits<float>::quiet_NaN(),
                                                                  std::numeric_limits<float>::quiet_NaN()};

uint32_t MeshBuffer::getFlags() const
{
    // Bits 27 and 30 both follow the packing. A packed mesh with colours and 16-bit indices,
    // without a second set, gives bits 27, 29, 30 and 31, or 0xE8000000.
    const bool packed = mTexCoordOffsets.packed() && !mHair;
    uint32_t flags = packed ? 1u << 27 : 0u;
    if (mTexcoordSecondaryBuffer.valid(false))
        flags |= 1u << 28;
    if (mColorBuffer.valid(false))
        flags |= 1u << 29;
    if (packed)
        flags |= 1u << 30;
    if (indexFormat() == rux::INDEX_FORMAT_16)
        flags |= 1u << 31;
    return flags;
}

namespace {

void bindRanges(const MeshBuffer& mb)
{
    using namespace rux::literals;
    rux::Render::setParam1i("uMeshFlags"_sp, int32_t(mb.getFlags()));
    const auto range = [](const MeshBuffer::TexCoordOffsets& o, float out[2]) {
        const bool unpackable = o.u != o.u || o.v != o.v;
        out[0] = unpackable ? MeshBuffer::TexCoordOffsets::UNPACKABLE_RANGES[0] : o.u;
        out[1] = unpackable ? MeshBuffer::TexCoordOffsets::UNPACKABLE_RANGES[1] : o.v;
    };
    float r0[2], r1[2];
    range(mb.mTexCoordOffsets, r0);
    range(mb.mTexCoordSecondaryOffsets, r1);
    rux::Render::setParam2f("uTexCoordRange0"_sp, r0);
    rux::Render::setParam2f("uTexCoordRange1"_sp, r1);
}

}  // namespace

void MeshBuffer::bind() const
{
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // The device layer only records the layout for the next draws.
    rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&mLayout));
    bindRanges(*this);
}

void MeshBuffer::bindWireframe() const
{
    rux::Render::setPrimitiveType(rux::PRIMITIVE_LINES);
    rux::Render::setVertexLayout(const_cast<rux::VertexLayout*>(&mWireframeLayout));
    bindRanges(*this);
}

void MeshBuffer::destroySmoothAdjacencyBuffer()
{
    mSmoothAdjacencyBuffer.destroy(true);
}

// ---- pulled vertices ----

bool MeshBuffer::makePulledBuffers()
{
    // The words are 3 + 3 + 3 + 3 + 2 + 2 + 4 = 20, all floats, or 80 bytes a vertex. The memcpy
    // offsets below depend on this order.
    constexpr uint32_t kWords = 20;
    const uint64_t vertexBytes = 4ull * kWords * mVertexCount, indexBytes = 4ull * mIndexCount;
    if (mVertexCount == 0 || mIndexCount == 0)
        return false;
    if (vertexBytes > kMaxShaderStreamBytes || indexBytes > kMaxShaderStreamBytes) {
        Log::error("MeshBuffer: %u vertices are too many to pull in one shader binding", mVertexCount);
        return false;
    }
    const uint64_t V = mVertexCount;
    std::vector<float> positions(3 * V), tangents(3 * V), bitangents(3 * V), normals(3 * V), uv(2 * V),
        uv2(2 * V), colors(4 * V, 1.0f);
    std::vector<uint32_t> indices(mIndexCount);
    if (!downloadVertexPositions(positions.data()) ||
        !downloadVertexAttribs(tangents.data(), bitangents.data(), normals.data(), uv.data()) ||
        !downloadIndices(indices.data())) {
        Log::error("MeshBuffer: the mesh streams could not be read back for pulling");
        return false;
    }
    if (!mTexcoordSecondaryBuffer.valid(false) || !downloadSecondaryTexcoords(uv2.data()))
        uv2 = uv;
    if (mColorBuffer.valid(false) && !downloadVertexColors(colors.data()))
        std::fill(colors.begin(), colors.end(), 1.0f);
    std::vector<float> words(kWords * V);
    for (uint64_t v = 0; v < V; ++v) {
        float* w = &words[kWords * v];
        std::memcpy(w, &positions[3 * v], 12);
        std::memcpy(w + 3, &normals[3 * v], 12);
        std::memcpy(w + 6, &tangents[3 * v], 12);
        std::memcpy(w + 9, &bitangents[3 * v], 12);
        std::memcpy(w + 12, &uv[2 * v], 8);
        std::memcpy(w + 14, &uv2[2 * v], 8);
        std::memcpy(w + 16, &colors[4 * v], 16);
    }
    const uint8_t type = rux::BUFFER_SHADER_RAW;
    if (!makeBuffer(mPulledVertexBuffer, words.data(), vertexBytes, 4, type, -1, "mesh pulled vertices") ||
        !makeBuffer(mPulledIndexBuffer, indices.data(), indexBytes, 4, type, -1, "mesh pulled indices")) {
        Log::error("MeshBuffer: the pulled vertex buffers could not be made");
        // Both are dropped even if just one failed, so that bindPulled finds no half pair and
        // tries again on its next call.
        mPulledVertexBuffer.destroy(true);
        mPulledIndexBuffer.destroy(true);
        return false;
    }
    return true;
}

bool MeshBuffer::bindPulled()
{
    // An update drops only the vertex copy, yet both are made again here, since makePulledBuffers
    // builds them as a pair. Reading back maps GPU buffers, so the first call after an update
    // costs more than later ones.
    if (!mPulledVertexBuffer.valid(false) || !mPulledIndexBuffer.valid(false))
        if (!makePulledBuffers())
            return false;
    using namespace rux::literals;
    rux::Render::setParamBuf("bMeshVertices"_sp, &mPulledVertexBuffer);
    rux::Render::setParamBuf("bMeshIndices"_sp, &mPulledIndexBuffer);
    bindRanges(*this);
    return true;
}

} // namespace qorv
