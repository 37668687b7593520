/*
 * Holds the state a discretized spline carries between path building and drawing: its lifetime,
 * its cache keys and the device buffers derived from it. Settings are reduced to hashes, and
 * getHullListForShape compares such a hash, joined with those of the shape's paths, to decide
 * whether stored hulls can be returned or must be cut again. The paths therefore have to be built
 * before hulls are asked for. Buffer helpers do nothing but release their buffer while no device
 * runs, so the CPU side also works without a renderer. The free functions at the end tie samples
 * to mesh triangles and measure texture proportions.
 */
#include "spline/DiscretizedSpline.h"

#include "geometry/ProjectVRAMDetails.h"

#include "core/Hash.h"
#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"
#include "rux/src/RenderDevice.h"
#include "spline/SplineBase.h"

#include <cmath>

namespace qorv {

DiscretizedSpline::DrawOptions DiscretizedSpline::drawOptions;

// Each field enters the hash. A switch added to the struct has to be mixed in here too, or
// getHullListForShape would go on returning hulls cut under the old setting.
uint64_t DiscretizedSpline::DrawOptions::hash() const
{
    Hash h;
    h.mix(switch1).mix(switch2).mix(switch3).mix(switch4).mix(switch5).mix(switch6).mix(switch7);
    h.mix(filter).mix(switch8).mix(switch9).mix(switch11).mix(option).mix(switch12).mix(switch10);
    h.mix(valueB).mix(valueA);
    return h.get();
}

uint64_t DiscretizedSpline::TileStripSettings::getHash() const
{
    return Hash().mix(variations).mix(features).mix(loopEnds).mix(randomize).get();
}

uint64_t SplineDeformationParams::getHash() const
{
    Hash h;
    h.mix(warp).mix(warpFreq).mix(modulation).mix(modulationFreq).mix(taperStartPos).mix(taperEndPos);
    h.mix(taperStartFalloff).mix(taperEndFalloff).mix(taperStartAmount).mix(taperEndAmount);
    h.mix(endRounding).mix(stretch).mix(lengthScale);
    return h.get();
}

// The array is filled by position, so two swapped entries would still compile and reach the shader
// in each other's slot. The last value is a ratio: stretch 3 with lengthScale 2 arrives as 1.5,
// while a lengthScale of zero passes stretch on undivided.
void SplineDeformationParams::applyToShader(std::array<float, kShaderValueCount>& values) const
{
    // Start taper as position, amount, falloff, then the end taper the same way: the
    // shader evaluates both ends with one routine.
    values = {warp,
              warpFreq,
              modulation,
              modulationFreq,
              taperStartPos,
              taperStartAmount,
              taperStartFalloff,
              taperEndPos,
              taperEndAmount,
              taperEndFalloff,
              endRounding,
              SplineBase::shaderTestValue,
              SplineBase::quantizedAA ? 1.0f : 0.0f,
              lengthScale != 0.0f ? stretch / lengthScale : stretch};
}

namespace DSpline {

namespace {

bool dsplineIsBorderPoint(const Point& point) { return point.kind >= 2 && point.auxiliary == 0; }

} // namespace

int32_t Path::nextBorderPoint(int32_t index) const
{
    const int32_t count = int32_t(points.size());
    if (index < 0 || index >= count || count < 3)
        return -1;
    // The last point repeats the first, so it is left out of the cycle. With 5 points the cycle is
    // 4: index 3 steps to 0, and index 4 steps to 1, just as index 0 does.
    const int32_t cycle = count - 1;
    int32_t i = index;
    // The walk is long enough to come back to the starting point, so a path with a single border
    // point returns that point itself rather than -1.
    for (int32_t step = 0; step < count; ++step) {
        i = (i + 1) % cycle;
        if (dsplineIsBorderPoint(points[size_t(i)]))
            return i;
    }
    return -1;
}

int32_t Path::prevBorderPoint(int32_t index) const
{
    const int32_t count = int32_t(points.size());
    if (index < 0 || index >= count || count < 3)
        return -1;
    const int32_t cycle = count - 1;
    int32_t i = index % cycle;
    for (int32_t step = 0; step < count; ++step) {
        // Adding the cycle before subtracting keeps the left operand from going negative; in C++ a
        // step back from 0 would otherwise give -1 % 4, which is -1 and no valid index.
        i = (i + cycle - 1) % cycle;
        if (dsplineIsBorderPoint(points[size_t(i)]))
            return i;
    }
    return -1;
}

// Leaves the box inverted, minimum above maximum, so the first growBounds call sets both corners
// to its position. A path that never grows keeps the inverted box.
void Path::resetBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    boundsMin = vec3(inf, inf, inf);
    boundsMax = vec3(-inf, -inf, -inf);
}

void Path::growBounds(const vec4& position)
{
    for (int k = 0; k < 3; ++k) {
        boundsMin[k] = std::min(boundsMin[k], position[k]);
        boundsMax[k] = std::max(boundsMax[k], position[k]);
    }
}

} // namespace DSpline

DiscretizedSpline& DiscretizedSpline::operator=(DiscretizedSpline&& other) noexcept
{
    paths = std::move(other.paths);
    finalSegments = std::move(other.finalSegments);
    tileSequenceWords = std::move(other.tileSequenceWords);
    tileSequenceBuffer = std::move(other.tileSequenceBuffer);
    courseImage = std::move(other.courseImage);
    courseTexelsUsed = other.courseTexelsUsed;
    courseStale = other.courseStale;
    courseLimitLogged = other.courseLimitLogged;
    hullLists = std::move(other.hullLists);
    pipeOverlapCaches = std::move(other.pipeOverlapCaches);
    tileData = std::move(other.tileData);
    width = other.width;
    // A moved-from container is only promised to be valid, not empty, so these are emptied
    // explicitly. The texel count is a plain integer that the move merely copied, and it has to
    // return to zero because the strip it counts has gone.
    other.paths.clear();
    other.finalSegments.clear();
    other.tileSequenceWords.clear();
    other.hullLists.clear();
    other.tileData.clear();
    other.courseTexelsUsed = 0;
    return *this;
}

// Drops the paths and what is indexed by shape, but keeps each tile's records, keys and textures,
// and the course image itself. Only the image's fill count goes back to zero.
void DiscretizedSpline::clearPaths()
{
    paths.clear();
    for (auto& [tile, data] : tileData)
        data.ranges.clear();
    courseTexelsUsed = 0;
    finalSegments.clear();
}

// The drawer is shared by all splines, so the early return covers the usual case. While it is
// still null, each later spline tries again, which also gives a fresh drawer once the release hook
// has reset the pointer and a renderer runs again.
DiscretizedSpline::DiscretizedSpline()
{
    if (debugDrawer || !makeDebugDrawer || !RenderDevice::isBooted())
        return;
    debugDrawer = makeDebugDrawer();
    // Its textures must not outlive the device.
    RenderDevice::addReleaseHook(+[] {
        if (debugDrawer && dropDebugDrawer)
            dropDebugDrawer(debugDrawer);
        debugDrawer = nullptr;
    });
}

// The key and the dirty flag are reset along with the texture, so that no old key is left
// describing a cache that is no longer there.
void DiscretizedSpline::clearIntermediates()
{
    for (auto& [tile, data] : tileData) {
        data.pipeCache = nullptr;
        data.pipeCacheKey = 0;
        data.pipeCacheDirty = true;
    }
}

// The hull lists and pipe overlap caches are left alone: the former are checked against their key
// on the next request, the latter are emptied on demand.
void DiscretizedSpline::clear()
{
    clearPaths();
    tileData.clear();
    tileSequenceWords.clear();
    tileSequenceBuffer.destroy();
}

// The result points into the paths vector, so appending or clearing paths invalidates it.
const DSpline::Path* DiscretizedSpline::getPathForShape(int32_t shapeIndex) const
{
    for (const DSpline::Path& path : paths)
        if (path.shapeIndex == shapeIndex)
            return &path;
    return nullptr;
}

// A rebuild refills the same list object, so a pointer handed out earlier stays usable while the
// spline keeps the slot, but its contents and offsets change. A shape without paths gets an empty
// list that still counts as valid.
DiscretizedSpline::TriHullList* DiscretizedSpline::getHullListForShape(int32_t shapeIndex, const Mesh* mesh,
                                                                       const matrix& toObject)
{
    if (shapeIndex == -1)
        return nullptr;
    Hash key(drawOptions.hash());
    for (const DSpline::Path& path : paths)
        if (path.shapeIndex == shapeIndex)
            key.mix(path.hash).mix(path.firstSegment);

    SmartReference<TriHullList>& slot = hullLists[shapeIndex];
    if (!slot)
        slot = new TriHullList();
    TriHullList& list = *slot;
    // The valid flag is tested besides the hash because a new list starts with an all-ones hash,
    // which a real key could in principle equal.
    if (list.hash == key.get() && list.valid)
        return &list;

    list.triangles.clear();
    list.records.clear();
    for (const DSpline::Path& path : paths) {
        if (path.shapeIndex != shapeIndex)
            continue;
        for (const auto& [triangle, segments] : path.hullInput) {
            const float* positions[3] = {};
            const float* texCoords[3] = {};
            if (!mesh || !MeshEditor::getTriangle(mesh, triangle, positions, texCoords))
                continue;
            vec4 corners[3];
            for (int k = 0; k < 3; ++k)
                corners[k] = toObject.mulPoint(vec4(positions[k][0], positions[k][1], positions[k][2], 1.0f));
            // Both this cross product and the UV determinant below are twice the triangle's area,
            // so the factor cancels in their ratio. Its root is mesh units per UV unit: 4 over
            // 0.25 gives 4, and a tolerance of 4 / 16384, about 0.00024. Without texture
            // coordinates the UV area counts as 1; a zero UV area gives zero tolerance instead of
            // a division by zero.
            const float area3D = geom::length3(geom::cross3(corners[1] - corners[0], corners[2] - corners[0]));
            float areaUV = 1.0f;
            if (texCoords[0] && texCoords[1] && texCoords[2])
                areaUV = std::fabs((texCoords[1][0] - texCoords[0][0]) * (texCoords[2][1] - texCoords[0][1]) -
                                   (texCoords[2][0] - texCoords[0][0]) * (texCoords[1][1] - texCoords[0][1]));
            // Welding follows the triangle's texel size, so one texel of any mesh welds.
            const float tolerance = areaUV > 0.0f ? std::sqrt(area3D / areaUV) / 16384.0f : 0.0f;
            const std::vector<Hull> hulls =
                findHulls(segments, path.rightHanded, tolerance, corners[0], corners[1], corners[2]);
            std::vector<HullRefData>& refs = list.triangles[triangle];
            for (const Hull& hull : hulls) {
                // Hulls of all the shape's paths share one record array, so each reference stores
                // an offset into it: hulls of 4 and then 3 points become (0, 4) and (4, 3).
                HullRefData ref;
                ref.first = int32_t(list.records.size());
                for (const vec4& p : hull.points)
                    list.records.push_back(vec4(p.x, p.y, p.z, p.w == -1.0f ? 1.0f : 0.0f));
                ref.count = int32_t(list.records.size()) - ref.first;
                refs.push_back(ref);
            }
        }
    }
    list.hash = key.get();
    list.valid = true;
    uploadSplineRecords(list.buffer, list.records.data(), list.records.size() * sizeof(vec4), sizeof(vec4),
                        "Border Hull Data");
    return &list;
}

void DiscretizedSpline::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details)
        return;
    constexpr uint32_t kSplineVRAMUsage = 14;
    for (const auto& [tile, data] : tileData) {
        if (data.lookup)
            details->countTexture(&data.lookup->getTexture(), kSplineVRAMUsage, false);
        if (data.pipeCache)
            details->countTexture(&data.pipeCache->getTexture(), kSplineVRAMUsage, false);
        details->countBuffer(data.segmentBuffer, kSplineVRAMUsage, false);
        details->countBuffer(data.rangeBuffer, kSplineVRAMUsage, false);
    }
    details->countBuffer(tileSequenceBuffer, kSplineVRAMUsage, false);
    for (const auto& [key, cache] : pipeOverlapCaches)
        details->countBuffer(cache, kSplineVRAMUsage, false);
    for (const auto& [shape, list] : hullLists)
        if (list)
            details->countBuffer(list->buffer, kSplineVRAMUsage, false);
}

void uploadSplineRecords(rux::Buffer& buffer, const void* data, uint64_t size, uint16_t stride, const char* name)
{
    // The old buffer goes first, so an empty upload or a refused creation cannot leave earlier
    // records bound under the new state.
    buffer.destroy();
    if (!size || !RenderDevice::isBooted())
        return;
    rux::BufferDesc desc;
    desc.data = data;
    desc.size = size;
    desc.shaderStride = stride;
    desc.type = rux::BUFFER_SHADER;
    if (buffer.create(desc))
        buffer.setDebugName(name);
}

float splineTextureAspect(float width, float height, const matrix& m)
{
    // Compares the bounding box of the placed unit square, its axes scaled by the texture size,
    // with the box of the same placement after orthonormalizing. A 2048 by 1024 texture under the
    // identity gives 2 / 1 = 2.
    matrix scaled = m;
    for (int k = 0; k < 4; ++k) {
        scaled[k] *= width;
        scaled[4 + k] *= height;
    }
    // A degenerate placement (an empty texture, a collapsed mask transform) has no
    // aspect; straightening it would divide by its zero axis.
    for (int axis : {0, 4}) {
        const float x = scaled[axis], y = scaled[axis + 1], z = scaled[axis + 2];
        // Written as a negated comparison so that a NaN axis, which fails every comparison, is
        // rejected along with a zero one.
        if (!(x * x + y * y + z * z > 0.0f))
            return -1.0f;
    }
    matrix straight = scaled;
    straight.orthoNormalize();
    auto boxAspect = [](const matrix& placement) {
        float lo[2] = {9999.0f, 9999.0f}, hi[2] = {-9999.0f, -9999.0f};
        for (const vec4 corner : {vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 1, 0, 1), vec4(0, 1, 0, 1)}) {
            const vec4 p = placement * corner;
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
        }
        // The lower bound on the height keeps a square seen edge-on, whose box is flat, from
        // dividing by zero.
        return (hi[0] - lo[0]) / std::max(1e-4f, hi[1] - lo[1]);
    };
    const float aspect = boxAspect(scaled) / boxAspect(straight);
    return std::isfinite(aspect) && aspect > 0.0f ? aspect : -1.0f;
}

bool makePipeOverlapCache(rux::Buffer& cache, bool clear)
{
    if (!RenderDevice::isBooted()) {
        cache.destroy();
        return false;
    }
    const bool made = !cache.valid(false);
    // An existing cache is returned with its contents untouched unless emptying was asked for.
    if (!made && !clear)
        return true;
    // Emptied on every tube run that overlaps: the pattern is made once.
    static const std::vector<uint32_t> empty = [] {
        std::vector<uint32_t> words(size_t(DiscretizedSpline::kPipeOverlapBytes / 4u), 0u);
        // Three words make a cell, and only the first is set: it holds a minimum, so it starts at
        // the top value, while the maximum and the count start at 0. The 512 by 512 cells take
        // 786432 words.
        for (size_t i = 0; i < words.size(); i += 3)
            words[i] = DiscretizedSpline::kPipeOverlapNone;
        return words;
    }();
    if (!made)
        return cache.bufferData(empty.data(), DiscretizedSpline::kPipeOverlapBytes);
    rux::BufferDesc desc;
    desc.data = empty.data();
    desc.size = DiscretizedSpline::kPipeOverlapBytes;
    desc.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    if (!cache.create(desc)) {
        cache.destroy();
        return false;
    }
    cache.setDebugName("Pipe overlap cache");
    return true;
}

rux::Buffer* DiscretizedSpline::getPipeOverlapCache(const UDIMTile& tile, bool flag, bool clear)
{
    // Indexing creates the entry when it is missing, so a failure has to erase it again. Map
    // entries do not move, so the returned pointer stays good when other tiles add theirs.
    rux::Buffer& cache = pipeOverlapCaches[{tile.toUDIMIndex(), flag}];
    if (makePipeOverlapCache(cache, clear))
        return &cache;
    pipeOverlapCaches.erase({tile.toUDIMIndex(), flag});
    return nullptr;
}

bool getSplineMeshTriangle(const Mesh* mesh, int32_t triangle, vec4 corners[3])
{
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    // The sign is tested before the cast, since -1 would turn into 4294967295.
    if (triangle < 0 || !MeshEditor::getTriangle(mesh, uint32_t(triangle), positions, texCoords))
        return false;
    // A corner the mesh lacks (an index past its vertices) reads as nothing.
    for (int k = 0; k < 3; ++k)
        if (!positions[k])
            return false;
    // The output is written only after all three corners were found, so a failed call leaves the
    // caller's array as it was.
    for (int k = 0; k < 3; ++k)
        corners[k] = vec4(positions[k][0], positions[k][1], positions[k][2], 1.0f);
    return true;
}

bool verifyAndFixTriIndex(DSpline::Point& point, Mesh* mesh, const matrix& toObject)
{
    if (!mesh || point.triangle < 0)
        return true;
    const vec4 position = toObject.mulPoint(point.position);
    vec4 corners[3];
    if (getSplineMeshTriangle(mesh, point.triangle, corners) &&
        GeomUtil::pointIsInsideTri(position, corners[0], corners[1], corners[2]))
        return true;
    // Normalizing after the transform makes the offsets and distances below lengths in mesh space,
    // whatever scale toObject carries.
    const vec4 normal = geom::normalize3(toObject.mulVector(point.normal));
    const uint32_t count = mesh->indexCount;
    MeshEditor::TriangleIntersection hit =
        MeshEditor::rayIntersectWithTree(mesh, position + normal * 1e-5f, -normal, true, 0, count);
    // The sample may lie slightly beneath the surface, where the first ray starts below its
    // triangle and misses it or hits something farther off. A second ray from the other side then
    // competes, and the nearer hit wins: 0.0004 beats 0.02.
    if (!hit.hit || hit.distance > 0.001f) {
        const MeshEditor::TriangleIntersection other =
            MeshEditor::rayIntersectWithTree(mesh, position - normal * 1e-5f, normal, true, 0, count);
        if (other.hit && (!hit.hit || other.distance < hit.distance))
            hit = other;
    }
    if (!hit.hit)
        return true;
    point.triangle = int32_t(hit.triangle);
    return false;
}

} // namespace qorv
