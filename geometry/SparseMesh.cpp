/*
 * Picks the triangles of a mesh range whose texture coordinates touch a block mask and packs their
 * indices into a smaller index buffer. A request is hashed and looked up in its project's cache;
 * on a miss, a compute pass flags the triangles, the CPU reads the flags back and gathers the
 * indices, and a new GPU buffer replaces the flags. The cache, the queue and the shader are
 * file-level state without locks, shared by the static methods. The queue just records missing
 * requests and never feeds a build.
 */
#include "geometry/SparseMesh.h"

#include "core/Log.h"
#include "core/Timer.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/ProjectVRAMDetails.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <cstring>
#include <map>

namespace qorv {

namespace {

// The outer key is the project, the inner key the request's hash. The references keep the GPU
// buffers alive until clearBuffers, and longer if a caller still holds one.
std::map<uint64_t, std::map<uint64_t, SmartReference<SparseMesh>>> sBufferCache;
// Each entry copies its Source, whose mesh and buffer pointers are raw, so a queued request does
// not keep the geometry alive.
std::vector<SparseMesh::QueuedMesh> sMeshQueue;
SmartReference<ShaderResource> sShader;

constexpr uint32_t kTrianglesPerRow = 1024;

// Multiplies before the xor, the FNV-1 order; swapping the two steps would give different hashes.
// The product wraps modulo 2^64.
uint64_t mix(uint64_t hash, const void* bytes, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        hash *= 1099511628211ull;
        hash ^= p[i];
    }
    return hash;
}

rux::Shader* maskShader()
{
    // Created on first use and kept. After a failed creation sShader stays null, so the next build
    // tries again.
    if (!sShader) {
        ShaderResourceDesc desc;
        char x[16], y[16];
        std::snprintf(x, sizeof x, "%i", (int)SparseMesh::Mask::xCount);
        std::snprintf(y, sizeof y, "%i", (int)SparseMesh::Mask::yCount);
        desc.defines = {{"DIVISIONS_X", x}, {"DIVISIONS_Y", y}};
        sShader = ShaderResource::create("data/shader/paint/meshmask.comp", desc);
        if (!sShader)
            return nullptr;
    }
    if (!sShader->finalize())
        return nullptr;
    return &sShader->getShader();
}

} // namespace

// Starts from mask.hash instead of the mask bytes, so calcBounds must have run after the last
// change to the mask.
uint64_t SparseMesh::getSparseBufferHash(uint64_t uid, const Mask& mask, uint32_t tileU, uint32_t tileV, float margin)
{
    uint64_t hash = mask.hash;
    // Tile (3, 2) gives 23. The number is unique while tileU stays in 0 to 9, the ten columns of a
    // UDIM row.
    const uint32_t tile = tileU + 10 * tileV;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t)(tile >> (8 * i));
    hash = mix(hash, bytes, 4);
    uint8_t id[8];
    for (int i = 0; i < 8; ++i)
        id[i] = (uint8_t)(uid >> (8 * i));
    hash = mix(hash, id, 8);
    uint32_t bits;
    // The margin goes in by bit pattern, so any change of its value, however small, makes another
    // cache entry.
    std::memcpy(&bits, &margin, 4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t)(bits >> (8 * i));
    return mix(hash, bytes, 4);
}

SmartReference<SparseMesh> SparseMesh::getSparseBuffer(uint64_t projectKey, const Source* source, const Mask& mask,
                                                       uint32_t tileU, uint32_t tileV, float margin)
{
    if (!source)
        return nullptr;
    const uint64_t hash = getSparseBufferHash(source->uid, mask, tileU, tileV, margin);
    std::map<uint64_t, SmartReference<SparseMesh>>& project = sBufferCache[projectKey];
    auto found = project.find(hash);
    if (found != project.end())
        return found->second;
    // The result is stored even when it has no triangles, so repeating such a request costs a
    // lookup and no second build.
    SmartReference<SparseMesh> built = generateIndexBuffer(source, mask, tileU, tileV, margin);
    project[hash] = built;
    return built;
}

bool SparseMesh::hasSparseBuffer(uint64_t projectKey, const Source* source, const Mask& mask, uint32_t tileU,
                                 uint32_t tileV, float margin)
{
    // False for full and empty masks even if getSparseBuffer has cached a result for them.
    if (!source || !mask.partial)
        return false;
    // Uses find, since operator[] would add an empty project entry for a mere query.
    auto project = sBufferCache.find(projectKey);
    return project != sBufferCache.end() &&
           project->second.count(getSparseBufferHash(source->uid, mask, tileU, tileV, margin)) != 0;
}

SmartReference<SparseMesh> SparseMesh::getOrQueueSparseBuffer(uint64_t projectKey, const Source* source,
                                                              const Mask& mask, uint32_t tileU, uint32_t tileV,
                                                              float margin)
{
    if (!source || !mask.partial)
        return nullptr;
    if (hasSparseBuffer(projectKey, source, mask, tileU, tileV, margin))
        return getSparseBuffer(projectKey, source, mask, tileU, tileV, margin);
    // Each miss appends an entry, also when an equal request is already waiting.
    sMeshQueue.push_back(QueuedMesh{projectKey, *source, mask, tileU, tileV, margin});
    return nullptr;
}

void SparseMesh::runQueue() { sMeshQueue.clear(); }
void SparseMesh::clearQueue() { sMeshQueue.clear(); }
const std::vector<SparseMesh::QueuedMesh>& SparseMesh::queue() { return sMeshQueue; }

void SparseMesh::clearBuffers(uint64_t projectKey)
{
    auto project = sBufferCache.find(projectKey);
    if (project != sBufferCache.end())
        project->second.clear();
    // The queue is shared, so requests of other projects go too.
    sMeshQueue.clear();
}

uint64_t SparseMesh::collectBufferBytes(uint64_t projectKey)
{
    uint64_t bytes = 0;
    auto project = sBufferCache.find(projectKey);
    if (project == sBufferCache.end())
        return 0;
    for (const auto& entry : project->second)
        if (entry.second && entry.second->buffer.valid(false))
            bytes += entry.second->buffer.getDesc().size;
    return bytes;
}

void SparseMesh::collectVRAMDetails(uint64_t projectKey, ProjectVRAMDetails& details)
{
    auto project = sBufferCache.find(projectKey);
    if (project == sBufferCache.end())
        return;
    for (const auto& entry : project->second)
        if (entry.second)
            details.countBuffer(entry.second->buffer, ProjectVRAMDetails::kCategorySparseMesh, true);
}

void SparseMesh::releaseShader()
{
    sShader = nullptr;
}

// Uploads the indices as 32-bit or 16-bit values, replacing what the buffer held. With wide false
// just the low 16 bits survive, so the caller must know that the indices fit. A count of 0 returns
// before the buffer is touched.
uint32_t SparseMesh::fillIndexBuffer(const uint32_t* indices, uint32_t count, rux::Buffer& buffer, bool wide)
{
    if (count == 0)
        return 0;
    std::vector<uint8_t> bytes;
    if (wide) {
        bytes.resize(4ull * count);
        std::memcpy(bytes.data(), indices, bytes.size());
    } else {
        // Rounds an odd count up to even, because the raw shader view reads 4-byte words: 3
        // indices take 2 * (3 + 1) = 8 bytes, the last two zero.
        bytes.assign(2ull * (count + (count & 1)), 0);
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t low = (uint16_t)(indices[i] & 0xFFFF);
            std::memcpy(&bytes[2ull * i], &low, 2);
        }
    }
    rux::BufferDesc desc;
    desc.data = bytes.data();
    desc.size = bytes.size();
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_INDEX | rux::BUFFER_SHADER_RAW;
    if (!buffer.create(desc)) {
        // One flag per index width, so each kind of fallback is logged once per run.
        static bool warned[2] = {false, false};
        if (!warned[wide]) {
            warned[wide] = true;
            Log::warn(wide ? "fillIndexBuffer !create 32 bit index buffer with shader raw flag - revert to simple index"
                           : "fillIndexBuffer !create 16 bit index buffer with shader raw flag - revert to simple index");
        }
        // Without the raw flag the buffer still works for drawing, so the return value names the
        // width as usual.
        desc.type = rux::BUFFER_INDEX;
        if (!buffer.create(desc)) {
            Log::error("index buffer !created");
            return 0;
        }
    }
    return wide ? 2 : 1;
}

// Returns an object on every path, never null. The early exits leave triangleCount at 0, which is
// how callers tell that there is nothing to draw.
SmartReference<SparseMesh> SparseMesh::generateIndexBuffer(const Source* source, const Mask& mask, uint32_t tileU,
                                                           uint32_t tileV, float margin)
{
    using namespace rux::literals;
    const uint64_t start = Timer::ticks();
    SmartReference<SparseMesh> result = new SparseMesh();
    if (!source || !mask.partial || !source->mesh || !source->mesh->indices || !source->buffers)
        return result;
    const Mesh& mesh = *source->mesh;
    // The range is clamped to the index array, so the reads at F + 3k stay inside it.
    const uint32_t F = source->firstIndex;
    // The test avoids unsigned wraparound when the range starts past the end. With 300 indices, a
    // range of 3000 from 297 leaves 3 available, so T is 1.
    const uint32_t available = F < mesh.indexCount ? mesh.indexCount - F : 0;
    const uint32_t I = source->indexCount < available ? source->indexCount : available;
    // One or two leftover indices that form no full triangle are dropped.
    const uint32_t T = I / 3;
    if (T == 0)
        return result;
    rux::Shader* shader = maskShader();
    if (!shader)
        return result;

    const uint32_t zero = 0;
    rux::BufferDesc counterDesc;
    counterDesc.data = &zero;
    counterDesc.size = 4;
    counterDesc.type = rux::BUFFER_LOAD_STORE_RAW;
    rux::Buffer counter;
    // One 32-bit flag per triangle, starting at 0. They live in result->buffer for now;
    // fillIndexBuffer later recreates it as the index buffer.
    std::vector<uint32_t> zeros(T, 0);
    rux::BufferDesc flagsDesc;
    flagsDesc.data = zeros.data();
    flagsDesc.size = 4ull * T;
    flagsDesc.type = rux::BUFFER_LOAD_STORE_RAW;
    if (!counter.create(counterDesc) || !result->buffer.create(flagsDesc))
        return result;

    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &result->buffer;
    outputDesc.loadStoreAttachments[1].buffer = &counter;
    rux::Output output;
    if (!output.create(outputDesc))
        return result;

    // The pass replaces the current shader and output, so both are saved here and put back after
    // the dispatch.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(shader);
    rux::Render::setParam1f("uMargin"_sp, margin);
    rux::Render::setParam1i("uIndexCount"_sp, (int32_t)(3 * T));
    const float tile[2] = {(float)tileU, (float)tileV};
    rux::Render::setParam2f("uTile"_sp, tile);
    rux::Render::setParam1i("uFirstIndex"_sp, (int32_t)F);
    rux::Render::setParam1i("uTrianglesPerRow"_sp, (int32_t)kTrianglesPerRow);
    // The mask holds bytes but the parameter is an int array, so each block is widened to 0 or 1.
    int32_t flags[Mask::xCount * Mask::yCount];
    for (uint32_t i = 0; i < Mask::xCount * Mask::yCount; ++i)
        flags[i] = mask.mask[i] ? 1 : 0;
    rux::Render::setParam1i("uMask"_sp, flags, Mask::xCount * Mask::yCount);
    source->buffers->bindCompute(0, false);
    // Rows of 1024 triangles, 16 rows per group in y: at most 65,535 groups in
    // y covers over a billion triangles.
    const uint32_t rows = (T + kTrianglesPerRow - 1) / kTrianglesPerRow;
    // 64 groups in x cover a row. For 19,000 triangles, rows is 19 and y takes 2 groups; the grid
    // is larger than the triangle count, and uIndexCount carries the real extent.
    rux::Render::dispatch(kTrianglesPerRow / 16, (rows + 15) / 16, 1);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);

    const uint32_t* counted = static_cast<const uint32_t*>(counter.map(rux::BUFFER_MAP_READ));
    if (!counted)
        return result;
    // Clamped to T so that the reserve and the loop below stay bounded by the range. The value is
    // copied before unmap ends access to it.
    const uint32_t E = *counted < T ? *counted : T;
    counter.unmap();
    const uint32_t* flagged = static_cast<const uint32_t*>(result->buffer.map(rux::BUFFER_MAP_READ));
    if (!flagged)
        return result;
    std::vector<uint32_t> selected;
    selected.reserve(3ull * E);
    // Goes through the flags in ascending order, so the selected triangles keep their order in the
    // mesh.
    for (uint32_t k = 0; k < T && selected.size() < 3ull * E; ++k)
        if (flagged[k])
            selected.insert(selected.end(), mesh.indices + F + 3ull * k, mesh.indices + F + 3ull * k + 3);
    // Must come before fillIndexBuffer, which creates the same buffer anew.
    result->buffer.unmap();
    // The buffer still holds the flags here, so triangleCount, not a valid buffer, says whether
    // there are indices.
    if (selected.empty())
        return result;
    // 65,534 vertices still use 16 bits, with 65,533 as the highest index; from 65,535 on the
    // indices are 32-bit. The value 0xFFFF thus never appears in a 16-bit buffer.
    const uint32_t width = fillIndexBuffer(selected.data(), (uint32_t)selected.size(), result->buffer,
                                           mesh.vertexCount >= 65535);
    result->indices16 = width == 1;
    result->triangleCount = width ? E : 0;
    // Dividing by 1e6 takes ticks as nanoseconds. The time includes the wait for the GPU results.
    result->buildMilliseconds = (float)((double)(Timer::ticks() - start) / 1e6);
    return result;
}

} // namespace qorv
