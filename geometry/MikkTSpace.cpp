/*
 * Computes a tangent and a sign for each triangle corner, reading the mesh and returning results
 * only through the callbacks of the context. Corners with equal position, normal and UV are merged
 * into vertices, which lets triangles find their neighbours across shared edges. Around each
 * vertex, connected triangles of the same UV orientation form a group, and the corners of a group
 * share one averaged tangent. The six steps build on each other's arrays and must run in this
 * order.
 */
#include "geometry/MikkTSpace.h"

#include "core/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace qorv::mikk {

namespace {

// The callbacks write through a pointer to the first component, so the components of each vector
// must lie next to each other as floats.
struct Corner {
    vec3 position, normal;
    vec2 uv;
};

// State of one face, filled in by steps 1 to 4. `vertex` holds the number of the first corner with
// the same values, so vertex numbers have gaps. `group` is an index into the group list, -1 until
// step 4 assigns it.
struct TriangleInfo {
    uint32_t vertex[3] = {};   // merged vertex of each corner
    int32_t neighbour[3] = {-1, -1, -1}; // across edge k (corner k to k + 1)
    int32_t group[3] = {-1, -1, -1};
    vec3 tangent;              // unit, or zero when the mapping gives none
    bool orientationKept = true;
    bool orientationOpen = false; // zero UV area: takes the first group's orientation
    bool degenerate = false;
    bool skipped = false;      // not a triangle
};

// Triangles around one merged vertex that share a tangent. The orientation is fixed when the group
// starts, and only triangles that match it or are still open can join.
struct Group {
    uint32_t vertex = 0;
    bool orientationKept = true;
    vec3 tangent;
};

// The basis of corners without a tangent direction: the x axis, mirrored.
constexpr vec3 kDefaultTangent(1.0f, 0.0f, 0.0f);

// Zero, infinite and NaN lengths all give the zero vector, which later steps read as "no
// direction".
vec3 normalizedOrZero(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : vec3();
}

// Merging compares values, so -0.0 and 0.0 are the same coordinate.
uint64_t hashCorner(const Corner& c)
{
    float values[8] = {c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z, c.uv.x, c.uv.y};
    uint64_t hash = 0xcbf29ce484222325ull;
    for (float v : values) {
        // Not a no-op: -0.0 compares equal to 0.0 but has its sign bit set. Without this, two
        // corners that sameCorner accepts could get different hashes and would never be compared.
        if (v == 0.0f)
            v = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

bool sameCorner(const Corner& a, const Corner& b)
{
    return a.position == b.position && a.normal == b.normal && a.uv == b.uv;
}

} // namespace

// Returns 0 if the context, its interface or one of the callbacks is missing, and 1 otherwise,
// also when there are no faces.
int genTangSpaceDefault(const TangentSpaceContext* context)
{
    if (!context || !context->interface)
        return 0;
    const TangentSpaceInterface& in = *context->interface;
    if (!in.getNumFaces || !in.getNumVerticesPerFace || !in.getPosition || !in.getNormal || !in.getTexCoord ||
        !in.setTSpaceBasic)
        return 0;
    const int faceCount = in.getNumFaces(context);
    if (faceCount <= 0)
        return 1;
    const uint32_t F = (uint32_t)faceCount;

    // 1. Corners, merged into vertices.
    std::vector<Corner> corners(3ull * F);
    // Face f owns corners 3f to 3f + 2, so c / 3 leads back from a corner to its face. Skipped
    // faces keep their unused slots to preserve this.
    std::vector<TriangleInfo> triangles(F);
    for (uint32_t f = 0; f < F; ++f) {
        // Other faces take no part in any step, and setTSpaceBasic is not called for them.
        if (in.getNumVerticesPerFace(context, (int)f) != 3) {
            triangles[f].skipped = true;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            Corner& c = corners[3ull * f + k];
            in.getPosition(context, &c.position.x, (int)f, k);
            in.getNormal(context, &c.normal.x, (int)f, k);
            in.getTexCoord(context, &c.uv.x, (int)f, k);
        }
    }
    // A multimap, because different corners may share a hash; sameCorner makes the final decision.
    std::unordered_multimap<uint64_t, uint32_t> seen;
    seen.reserve(corners.size());
    std::vector<uint32_t> vertexOf(corners.size());
    for (uint32_t c = 0; c < corners.size(); ++c) {
        if (triangles[c / 3].skipped)
            continue;
        const uint64_t hash = hashCorner(corners[c]);
        uint32_t found = c;
        auto range = seen.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (sameCorner(corners[it->second], corners[c])) {
                found = it->second;
                break;
            }
        }
        // Only the first corner of its kind is entered, so equal corners all map to the lowest
        // corner number among them.
        if (found == c)
            seen.emplace(hash, c);
        vertexOf[c] = found;
    }

    // 2. Triangle tangents and orientations.
    for (uint32_t f = 0; f < F; ++f) {
        TriangleInfo& t = triangles[f];
        if (t.skipped)
            continue;
        for (int k = 0; k < 3; ++k)
            t.vertex[k] = vertexOf[3ull * f + k];
        // Degenerate here means that two corners merged. A triangle with three distinct corners on
        // one line still counts as regular.
        t.degenerate = t.vertex[0] == t.vertex[1] || t.vertex[1] == t.vertex[2] || t.vertex[0] == t.vertex[2];
        const Corner* c = &corners[3ull * f];
        const vec3 d1 = c[1].position - c[0].position, d2 = c[2].position - c[0].position;
        const vec2 t21 = c[1].uv - c[0].uv, t31 = c[2].uv - c[0].uv;
        // With UVs (0,0), (1,0), (0,1) the area is 1 and the direction is d1, the way u grows.
        // Mirrored to (0,0), (-1,0), (0,1), the area is -1 and the direction is again d1, so it is
        // negated below to follow growing u.
        const float signedArea = t21.x * t31.y - t21.y * t31.x;
        const vec3 direction = d1 * t31.y - d2 * t21.y;
        t.orientationKept = signedArea > 0.0f;
        t.tangent = normalizedOrZero(signedArea < 0.0f ? direction * -1.0f : direction);
        // The self-comparison fails only for NaN, so an area that is not a number counts as open
        // as well.
        t.orientationOpen = signedArea == 0.0f || !(signedArea == signedArea);
    }

    // 3. Neighbours across shared edges of opposite direction.
    std::unordered_map<uint64_t, uint32_t> edges;
    edges.reserve(3ull * F);
    // The order matters: the edge from 1 to 2 and the edge from 2 to 1 have different keys.
    auto edgeKey = [](uint32_t a, uint32_t b) { return (uint64_t)a << 32 | b; };
    for (uint32_t f = 0; f < F; ++f) {
        const TriangleInfo& t = triangles[f];
        if (t.skipped || t.degenerate)
            continue;
        // emplace keeps the first entry, so if several triangles run along an edge in the same
        // direction, the one with the lowest face number is found.
        for (int k = 0; k < 3; ++k)
            edges.emplace(edgeKey(t.vertex[k], t.vertex[(k + 1) % 3]), 3 * f + k);
    }
    for (uint32_t f = 0; f < F; ++f) {
        TriangleInfo& t = triangles[f];
        if (t.skipped || t.degenerate)
            continue;
        for (int k = 0; k < 3; ++k) {
            // With consistent winding, neighbours run along their shared edge in opposite
            // directions: triangles (0, 1, 2) and (2, 1, 3) meet because one has 1 to 2 and the
            // other 2 to 1.
            auto it = edges.find(edgeKey(t.vertex[(k + 1) % 3], t.vertex[k]));
            if (it != edges.end() && it->second / 3 != f)
                t.neighbour[k] = (int32_t)(it->second / 3);
        }
    }

    // 4. Groups of triangles around each vertex, by orientation.
    std::vector<Group> groups;
    std::vector<uint32_t> pending;
    for (uint32_t f = 0; f < F; ++f) {
        for (int k = 0; k < 3; ++k) {
            TriangleInfo& start = triangles[f];
            // Corners already reached from an earlier triangle are passed over, so each regular
            // corner ends up in exactly one group.
            if (start.skipped || start.degenerate || start.group[k] >= 0)
                continue;
            const int32_t g = (int32_t)groups.size();
            Group group;
            group.vertex = start.vertex[k];
            if (start.orientationOpen) {
                start.orientationOpen = false; // decided by the group it joins first
            }
            // An open triangle that starts a group brings the `false` it got in step 2, where its
            // area failed the test for being positive.
            group.orientationKept = start.orientationKept;
            groups.push_back(group);
            start.group[k] = g;
            pending.clear();
            pending.push_back(f);
            while (!pending.empty()) {
                const uint32_t at = pending.back();
                pending.pop_back();
                const TriangleInfo& t = triangles[at];
                int corner = 0;
                while (corner < 3 && t.vertex[corner] != group.vertex)
                    ++corner;
                if (corner == 3)
                    continue;
                // The two edges that meet at this corner.
                for (int32_t w : {t.neighbour[corner], t.neighbour[(corner + 2) % 3]}) {
                    if (w < 0)
                        continue;
                    TriangleInfo& other = triangles[w];
                    int oc = 0;
                    while (oc < 3 && other.vertex[oc] != group.vertex)
                        ++oc;
                    if (oc == 3 || other.group[oc] >= 0)
                        continue;
                    if (other.orientationOpen) {
                        other.orientationOpen = false;
                        other.orientationKept = group.orientationKept;
                    } else if (other.orientationKept != group.orientationKept) {
                        // The fan stops where the mapping is mirrored, so the two sides of such a
                        // seam get separate tangents.
                        continue;
                    }
                    // Marked when pushed, not when popped, so a corner can't be queued twice and
                    // the loop ends.
                    other.group[oc] = g;
                    pending.push_back((uint32_t)w);
                }
            }
        }
    }

    // 5. Group tangents: projected, angle-weighted, normalised.
    std::vector<vec3> sums(groups.size());
    for (uint32_t f = 0; f < F; ++f) {
        const TriangleInfo& t = triangles[f];
        if (t.skipped || t.degenerate)
            continue;
        const Corner* c = &corners[3ull * f];
        for (int k = 0; k < 3; ++k) {
            const vec3 n = c[k].normal;
            // Removes the part along the normal, which is taken to have unit length. A triangle
            // without a direction adds zero here.
            const vec3 projected = normalizedOrZero(t.tangent - n * dot(n, t.tangent));
            vec3 toPrevious = c[(k + 2) % 3].position - c[k].position;
            vec3 toNext = c[(k + 1) % 3].position - c[k].position;
            toPrevious = normalizedOrZero(toPrevious - n * dot(n, toPrevious));
            toNext = normalizedOrZero(toNext - n * dot(n, toNext));
            // Rounding can push the dot product slightly past 1, where acos would return NaN.
            const float cosine = std::clamp(dot(toPrevious, toNext), -1.0f, 1.0f);
            // Weighting by the corner angle: a right angle counts about 1.571, a 45 degree corner
            // half of that. The group index is valid because step 4 gave every corner of a regular
            // triangle a group.
            sums[t.group[k]] += projected * std::acos(cosine);
        }
    }
    // A group whose triangles give no direction takes the default basis.
    for (size_t g = 0; g < groups.size(); ++g) {
        // The sum can also be zero because its directions cancel out; such a group takes the
        // default as well.
        groups[g].tangent = normalizedOrZero(sums[g]);
        if (groups[g].tangent == vec3()) {
            groups[g].tangent = kDefaultTangent;
            groups[g].orientationKept = false;
        }
    }

    // 6. Results; degenerate triangles borrow from a regular one at the same vertex.
    std::vector<int32_t> groupAtVertex(corners.size(), -1);
    for (uint32_t f = 0; f < F; ++f) {
        const TriangleInfo& t = triangles[f];
        if (t.skipped || t.degenerate)
            continue;
        // The first regular triangle in face order decides which group a vertex lends to
        // degenerate ones.
        for (int k = 0; k < 3; ++k)
            if (groupAtVertex[t.vertex[k]] < 0)
                groupAtVertex[t.vertex[k]] = t.group[k];
    }
    for (uint32_t f = 0; f < F; ++f) {
        const TriangleInfo& t = triangles[f];
        if (t.skipped)
            continue;
        for (int k = 0; k < 3; ++k) {
            // Stays -1 if no regular triangle uses the vertex; the corner then gets the default
            // tangent with sign -1.
            const int32_t g = t.degenerate ? groupAtVertex[t.vertex[k]] : t.group[k];
            const vec3 tangent = g >= 0 ? groups[g].tangent : kDefaultTangent;
            const float sign = g >= 0 && groups[g].orientationKept ? 1.0f : -1.0f;
            // The pointer refers to a local variable, so the callback has to copy the three floats
            // before it returns.
            in.setTSpaceBasic(context, &tangent.x, sign, (int)f, k);
        }
    }
    return 1;
}

} // namespace qorv::mikk
