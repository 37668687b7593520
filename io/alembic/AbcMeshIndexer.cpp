/*
 * Face corners go through two steps here: prepareMeshInput settles where each face starts and
 * whether normals and UVs are read per corner or per point, then indexMesh checks, welds and
 * triangulates the faces. Welding hashes the raw bytes of a zeroed corner record, so equality
 * means equal bytes. Sections open in face order as the material changes, and are sorted and
 * merged only once every face has been emitted. MeshInput points into the sample's arrays, so the
 * sample must stay alive and unchanged until indexMesh returns.
 */
#include "io/alembic/AbcMeshIndexer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv::abc {

namespace {

// Must stay a power of two, because the bucket is picked by masking the hash with kBuckets - 1.
constexpr uint32_t kBuckets = 16384;

// Hashes every byte, including the unused fields, so a record has to be zeroed before it is
// filled. Floats count by bit pattern: 0.0 and -0.0 give different records.
uint64_t fnv1(const CornerRecord& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < sizeof(CornerRecord); ++i) {
        hash *= 0x100000001B3ull;
        hash ^= bytes[i];
    }
    return hash;
}

// Values of a parameter expanded through its indices; false when an index is outside
// the values (the parameter is then left out).
bool expand(const std::vector<float>& values, const std::vector<uint32_t>& indices, uint32_t width,
            std::vector<float>& out) {
    out.clear();
    // Without indices the values are already one entry per point or corner.
    if (indices.empty()) {
        out = values;
        return true;
    }
    const size_t count = values.size() / width;
    out.reserve(indices.size() * width);
    for (uint32_t i : indices) {
        if (i >= count) {
            out.clear();
            return false;
        }
        out.insert(out.end(), values.begin() + size_t(i) * width, values.begin() + size_t(i + 1) * width);
    }
    return true;
}

float squaredDistance(const float* a, const float* b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

}  // namespace

bool prepareMeshInput(const PolyMeshSample& sample, TopologyVariance variance,
                      const std::vector<std::vector<int32_t>>& faceSets, MeshInput& input) {
    // Resetting first clears the flags and arrays of an earlier sample when the caller reuses one
    // input.
    input = MeshInput();
    input.positions = sample.positions.data();
    input.positionCount = uint32_t(sample.positions.size() / 3);
    input.faceIndices = sample.faceIndices.data();
    input.faceIndexCount = uint32_t(sample.faceIndices.size());
    input.faceCounts = sample.faceCounts.data();
    input.polygonCount = uint32_t(sample.faceCounts.size());
    if (input.polygonCount == 0)
        return false;
    // Faces in no set keep 0 and so share a section with face set 0. A face listed in several sets
    // ends up in the last of them, and out-of-range face numbers are ignored.
    input.faceSetOfFace.assign(input.polygonCount, 0);
    for (size_t j = 0; j < faceSets.size(); ++j)
        for (int32_t f : faceSets[j])
            if (f >= 0 && uint32_t(f) < input.polygonCount)
                input.faceSetOfFace[f] = uint32_t(j);
    // Running sum of the corner counts: counts 4, 3, 3 give starts 0, 4, 7. A negative count adds
    // nothing, so later faces keep their place.
    input.faceStarts.resize(input.polygonCount);
    uint32_t start = 0;
    for (uint32_t p = 0; p < input.polygonCount; ++p) {
        input.faceStarts[p] = start;
        start += uint32_t(std::max(sample.faceCounts[p], 0));
    }
    if (variance == TopologyVariance::Heterogeneous)
        return true;
    // Parameters that cover every face corner are read per corner, others per point.
    const uint32_t corners = start;
    // Per-corner reading needs at least as many entries as corners. For a cube with 24 corners, 24
    // entries are read per corner, while 8 fail 23 < 8 and are read per point. The corners > 0
    // test keeps corners - 1 from wrapping around.
    if (!sample.uvs.empty() && expand(sample.uvs, sample.uvIndices, 2, input.uvs)) {
        input.hasUVs = true;
        input.useIndexedUVs = corners > 0 && corners - 1 < input.uvs.size() / 2;
    }
    if (!sample.normals.empty() && expand(sample.normals, sample.normalIndices, 3, input.normals)) {
        input.hasNormals = true;
        input.useIndexedNormals = corners > 0 && corners - 1 < input.normals.size() / 3;
    }
    return true;
}

// Vertices are numbered in order of first appearance, and nothing that affects the numbering
// depends on trianglesToo, which is why both modes agree.
void indexMesh(const MeshInput& in, IndexedMesh& out, bool trianglesToo) {
    out = IndexedMesh();
    const uint32_t polygons = in.polygonCount;
    out.vertices.reserve(size_t(polygons) * 2);
    if (trianglesToo) {
        out.triangles.reserve(size_t(polygons) * 6);
        out.outlines.reserve(size_t(polygons) * 8);
    }
    // Each bucket entry pairs a full hash with the number of the vertex it was stored for.
    std::vector<std::vector<std::pair<uint64_t, uint32_t>>> buckets(kBuckets);
    std::vector<uint32_t> scratch(16);
    std::vector<MeshSection> sections;
    MeshSection open;
    float largest = 0.0f;
    const uint32_t normalEntries = uint32_t(in.normals.size() / 3);
    const uint32_t uvEntries = uint32_t(in.uvs.size() / 2);

    // A section of outline-only faces is kept too, so its outlines survive the sort.
    auto closeSection = [&] {
        // Also discards the initial empty section when the first kept face has a material other
        // than 0.
        if (open.indexCount > 0 || open.wireIndexCount > 0)
            sections.push_back(open);
    };

    for (uint32_t p = 0; p < polygons; ++p) {
        const int32_t count = in.faceCounts[p];
        const uint32_t start = in.faceStarts[p];
        if (count <= 0)
            continue;
        const uint32_t n = uint32_t(count);
        // Check every corner before using any: a face naming a missing point, normal or
        // UV is dropped whole.
        bool bad = uint64_t(start) + n > in.faceIndexCount;
        // The loop is skipped when the face runs past the index array, so faceIndices is never
        // read beyond its end.
        for (uint32_t k = 0; k < n && !bad; ++k) {
            const uint32_t fv = start + n - 1 - k;
            const int32_t pt = in.faceIndices[fv];
            bad = pt < 0 || uint32_t(pt) >= in.positionCount;
            if (!bad && in.hasNormals)
                bad = (in.useIndexedNormals ? fv : uint32_t(pt)) >= normalEntries;
            if (!bad && in.hasUVs)
                bad = (in.useIndexedUVs ? fv : uint32_t(pt)) >= uvEntries;
        }
        // Dropping happens before any vertex, section or outline is touched, so a dropped face
        // leaves only its count behind.
        if (bad) {
            ++out.droppedFaces;
            continue;
        }
        const uint32_t material = in.faceSetOfFace.empty() ? 0 : in.faceSetOfFace[p];
        if (trianglesToo && material != open.material) {
            closeSection();
            open = MeshSection();
            open.material = material;
            open.firstIndex = uint32_t(out.triangles.size());
            open.firstWireIndex = uint32_t(out.outlines.size());
            open.firstTriangle = uint32_t(out.triangles.size() / 3);
        }
        if (scratch.size() < n)
            scratch.resize(n);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t fv = start + n - 1 - k;
            const uint32_t pt = uint32_t(in.faceIndices[fv]);
            CornerRecord record;
            std::memset(&record, 0, sizeof(record));
            std::memcpy(record.position, in.positions + size_t(pt) * 3, 12);
            record.sourcePoint = pt;
            // The source numbers are part of the compared bytes. Two points at the same position
            // stay separate vertices, and per-corner normals give every corner its own vertex even
            // where the normals are equal.
            record.sourceNormal = in.hasNormals && in.useIndexedNormals ? fv : pt;
            if (in.hasNormals)
                std::memcpy(record.normal, in.normals.data() + size_t(record.sourceNormal) * 3, 12);
            if (in.hasUVs) {
                // The UV's index is not stored, only its value, so per-corner UVs split a point
                // only where the values differ.
                std::memcpy(record.uv, in.uvs.data() + size_t(in.useIndexedUVs ? fv : pt) * 2, 8);
                record.hasUV = 1;
            }
            for (float& c : record.colour)
                c = 1.0f;
            const float length2 = record.position[0] * record.position[0] + record.position[1] * record.position[1] +
                                  record.position[2] * record.position[2];
            largest = std::max(largest, length2);

            const uint64_t hash = fnv1(record);
            auto& bucket = buckets[hash & (kBuckets - 1)];
            uint32_t number = UINT32_MAX;
            for (const auto& [h, v] : bucket)
                if (h == hash) {
                    // Only the first entry of an equal hash is compared.
                    if (std::memcmp(&out.vertices[v], &record, sizeof(record)) == 0)
                        number = v;
                    break;
                }
            // UINT32_MAX means no match was found.
            if (number == UINT32_MAX) {
                number = uint32_t(out.vertices.size());
                out.vertices.push_back(record);
                bucket.emplace_back(hash, number);
            }
            scratch[k] = number;
        }
        if (!trianglesToo)
            continue;
        const uint32_t* c = scratch.data();
        const size_t before = out.triangles.size();
        if (n == 3) {
            out.triangles.insert(out.triangles.end(), {c[0], c[1], c[2]});
        } else if (n == 4) {
            // The group stores an offset into the triangle index list, not a triangle number.
            out.polyGroups.insert(out.polyGroups.end(), {uint32_t(before), 2u});
            const float d02 = squaredDistance(out.vertices[c[0]].position, out.vertices[c[2]].position);
            const float d13 = squaredDistance(out.vertices[c[1]].position, out.vertices[c[3]].position);
            // Splits along the shorter diagonal, with ties going to 1-3. For a unit square both
            // squared lengths are 2, giving triangles 0 1 3 and 1 2 3.
            if (d13 <= d02)
                out.triangles.insert(out.triangles.end(), {c[0], c[1], c[3], c[1], c[2], c[3]});
            else
                out.triangles.insert(out.triangles.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
        } else if (n > 4) {
            // Fan around corner 0, making n - 2 triangles: five corners give 0 1 2, 0 2 3 and 0 3
            // 4.
            for (uint32_t i = 2; i < n; ++i)
                out.triangles.insert(out.triangles.end(), {c[0], c[i - 1], c[i]});
        }
        open.indexCount += uint32_t(out.triangles.size() - before);
        // The modulo closes the loop back to corner 0; a one-corner face yields a pair naming the
        // same vertex twice.
        for (uint32_t i = 0; i < n; ++i)
            out.outlines.insert(out.outlines.end(), {c[i], c[(i + 1) % n]});
        open.wireIndexCount += 2 * n;
    }
    out.radius = std::sqrt(largest);
    if (!trianglesToo)
        return;
    closeSection();

    // Sections sorted by number, their indices copied in that order; poly groups move
    // with their triangles; runs of one number merge.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const MeshSection& a, const MeshSection& b) { return a.material < b.material; });
    if (sections.size() >= 2) {
        std::vector<uint32_t> triangles, outlines;
        triangles.reserve(out.triangles.size());
        outlines.reserve(out.outlines.size());
        // Ranges are tested against the old offsets and results written to this copy. Updating in
        // place could let an already moved group match a later section's old range and move twice.
        std::vector<uint32_t> groups = out.polyGroups;
        for (MeshSection& s : sections) {
            const uint32_t moved = uint32_t(triangles.size());
            triangles.insert(triangles.end(), out.triangles.begin() + s.firstIndex,
                             out.triangles.begin() + s.firstIndex + s.indexCount);
            // A quad at offset 0 in a section that now follows six indices of a lower material
            // becomes 0 - 0 + 6 = 6.
            for (size_t g = 0; g < out.polyGroups.size(); g += 2) {
                const uint32_t first = out.polyGroups[g];
                if (first >= s.firstIndex && first < s.firstIndex + s.indexCount)
                    groups[g] = first - s.firstIndex + moved;
            }
            // Overwritten only now, since the copy and the group test above need the old start.
            s.firstIndex = moved;
        }
        for (MeshSection& s : sections) {
            const uint32_t moved = uint32_t(outlines.size());
            outlines.insert(outlines.end(), out.outlines.begin() + s.firstWireIndex,
                            out.outlines.begin() + s.firstWireIndex + s.wireIndexCount);
            s.firstWireIndex = moved;
        }
        out.triangles = std::move(triangles);
        out.outlines = std::move(outlines);
        out.polyGroups = std::move(groups);
    }
    // After the sort, sections of one material lie next to each other in both lists, so adding the
    // counts is enough to merge them.
    for (const MeshSection& s : sections) {
        if (!out.sections.empty() && out.sections.back().material == s.material) {
            out.sections.back().indexCount += s.indexCount;
            out.sections.back().wireIndexCount += s.wireIndexCount;
        } else {
            out.sections.push_back(s);
        }
    }
}

}  // namespace qorv::abc
