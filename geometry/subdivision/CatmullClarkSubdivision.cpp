#include "geometry/subdivision/CatmullClarkSubdivision.h"

#include "core/Log.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/SubDivLevel.h"

#include <cstring>
#include <vector>

namespace qorv {

namespace {

// Each edge is handled once: a border edge by its only polygon, a shared one by
// the polygon with the larger index (by the lower corner when a polygon meets itself).
bool catmullClarkOwnsEdge(const SubDivTopology& topology, uint32_t polygon, uint32_t corner)
{
    const uint32_t e = topology.edgeNeighbor[corner];
    return e == 0 || e - 1 < polygon || (e - 1 == polygon && corner <= topology.neighborCorner[corner]);
}

// How a pass finds a polygon's corners: on an all-quads level polygon p has the four
// corners 4p .. 4p + 3 and the corner before j is (j + 3) mod 4, with no table to read;
// on the first level the first-corner and corner-count tables say it.
template <bool Quads>
struct CatmullClarkCorners {
    const SubDivLevel& level;
    uint32_t first(uint32_t p) const
    {
        if constexpr (Quads)
            return 4 * p;
        else
            return level.polygonFirst[p];
    }
    uint32_t size(uint32_t p) const
    {
        if constexpr (Quads)
            return 4;
        else
            return level.polygonSize[p];
    }
    uint32_t incident(const SubDivTopology& topology, size_t i) const
    {
        if constexpr (Quads)
            return topology.incidenceQuadCorner[i];
        else
            return topology.incidenceCorner[i];
    }
};

// One value array of D floats a slot over one topology: where it is read and written.
template <uint32_t D>
struct CatmullClarkValues {
    const SubDivTopology& topology;
    const float* source;
    float* destination;
    float* midpoints;  // scratch, at the edges' targets
};

// The face point of polygon p (at slotCount + p) and the midpoints of the edges it owns.
template <bool Quads, uint32_t D>
inline void catmullClarkFaceAndMidPoints(const CatmullClarkCorners<Quads>& corners, uint32_t n, uint32_t p,
                                         const CatmullClarkValues<D>& values)
{
    const SubDivTopology& t = values.topology;
    const uint32_t* slot = t.cornerSlot.data();
    const uint32_t first = corners.first(p);
    const uint32_t size = corners.size(p);
    float* face = values.destination + (size_t)(n + p) * D;
    for (uint32_t a = 0; a < D; ++a)
        face[a] = 0.0f;
    for (uint32_t k = 0; k < size; ++k) {
        const float* x = values.source + (size_t)slot[first + k] * D;
        for (uint32_t a = 0; a < D; ++a)
            face[a] += x[a];
    }
    for (uint32_t a = 0; a < D; ++a)
        face[a] /= (float)size;
    for (uint32_t k = 0; k < size; ++k) {
        const uint32_t c = first + k;
        if (!catmullClarkOwnsEdge(t, p, c))
            continue;
        const float* x0 = values.source + (size_t)slot[c] * D;
        const float* x1 = values.source + (size_t)slot[first + (k + 1) % size] * D;
        float* m = values.midpoints + (size_t)t.edgeTarget[c] * D;
        for (uint32_t a = 0; a < D; ++a)
            m[a] = (x0[a] + x1[a]) * 0.5f;
    }
}

// The edge points of the edges polygon p owns: a border edge's midpoint, else the mean
// of its ends and the two face points. Bilinear: every edge point is the midpoint.
template <bool Quads, uint32_t D, bool Smooth>
inline void catmullClarkEdgePoints(const CatmullClarkCorners<Quads>& corners, uint32_t n, uint32_t p,
                                   const CatmullClarkValues<D>& values)
{
    const SubDivTopology& t = values.topology;
    const uint32_t first = corners.first(p);
    const uint32_t size = corners.size(p);
    for (uint32_t k = 0; k < size; ++k) {
        const uint32_t c = first + k;
        if (!catmullClarkOwnsEdge(t, p, c))
            continue;
        const uint32_t e = t.edgeNeighbor[c];
        const uint32_t target = t.edgeTarget[c];
        float* out = values.destination + (size_t)target * D;
        const float* m = values.midpoints + (size_t)target * D;
        if (!Smooth || e == 0) {
            std::memcpy(out, m, sizeof(float) * D);
            continue;
        }
        const float* fp = values.destination + (size_t)(n + p) * D;
        const float* fq = values.destination + (size_t)(n + e - 1) * D;
        for (uint32_t a = 0; a < D; ++a)
            out[a] = (2.0f * m[a] + fp[a] + fq[a]) * 0.25f;
    }
}

// The vertex point of slot v, after every face and edge point.
template <bool Quads, uint32_t D>
inline void catmullClarkVertexPoint(const CatmullClarkCorners<Quads>& corners, uint32_t n, uint32_t v,
                                    const CatmullClarkValues<D>& values)
{
    const SubDivTopology& t = values.topology;
    const float* x = values.source + (size_t)v * D;
    float* out = values.destination + (size_t)v * D;
    const uint32_t begin = t.incidenceStart[v];
    const uint32_t valence = t.incidenceStart[v + 1] - begin;
    const float w = t.pin[v];
    // A slot no polygon uses has no rule (it would divide by zero): keep it.
    if (w == 1.0f || valence == 0) {
        std::memcpy(out, x, sizeof(float) * D);
        return;
    }
    float faceSum[D], midSum[D], borderSum[D];
    for (uint32_t a = 0; a < D; ++a)
        faceSum[a] = midSum[a] = borderSum[a] = 0.0f;
    uint32_t borders = 0;
    for (uint32_t i = begin; i < begin + valence; ++i) {
        const uint32_t q = t.incidencePolygon[i];
        const uint32_t j = corners.incident(t, i);
        const uint32_t first = corners.first(q);
        const uint32_t size = corners.size(q);
        const uint32_t outgoing = first + j;
        const uint32_t incoming = first + (j + size - 1) % size;
        const float* f = values.destination + (size_t)(n + q) * D;
        const float* mo = values.midpoints + (size_t)t.edgeTarget[outgoing] * D;
        const float* mi = values.midpoints + (size_t)t.edgeTarget[incoming] * D;
        for (uint32_t a = 0; a < D; ++a) {
            faceSum[a] += f[a];
            midSum[a] += mo[a] + mi[a];
        }
        if (t.edgeNeighbor[outgoing] == 0) {
            for (uint32_t a = 0; a < D; ++a)
                borderSum[a] += mo[a];
            ++borders;
        }
        if (t.edgeNeighbor[incoming] == 0) {
            for (uint32_t a = 0; a < D; ++a)
                borderSum[a] += mi[a];
            ++borders;
        }
    }
    if (borders > 0) {
        // Border rule, 3/4 x + 1/8 of each border neighbour; the pin does not blend it.
        for (uint32_t a = 0; a < D; ++a)
            out[a] = (borderSum[a] / (float)borders + x[a]) * 0.5f;
        return;
    }
    const float nf = (float)valence;
    for (uint32_t a = 0; a < D; ++a) {
        const float F = faceSum[a] / nf;
        const float R = midSum[a] / (2.0f * nf);
        float r = valence >= 3 ? ((nf - 3.0f) * x[a] + F + 2.0f * R) / nf : 0.25f * x[a] + 0.25f * F + 0.5f * R;
        if (w != 0.0f)
            r = (1.0f - w) * r + w * x[a];
        out[a] = r;
    }
}

// One value array: face points and midpoints, edge points, vertex points.
template <bool Quads, uint32_t D>
void catmullClarkPoints(const SubDivLevel& level, const CatmullClarkValues<D>& values)
{
    const CatmullClarkCorners<Quads> corners{level};
    const uint32_t n = level.slotCount;
    const uint32_t polygons = level.polygonCount();
    for (uint32_t p = 0; p < polygons; ++p)
        catmullClarkFaceAndMidPoints<Quads, D>(corners, n, p, values);
    for (uint32_t p = 0; p < polygons; ++p)
        catmullClarkEdgePoints<Quads, D, true>(corners, n, p, values);
    for (uint32_t v = 0; v < n; ++v)
        catmullClarkVertexPoint<Quads, D>(corners, n, v, values);
}

// Positions and the first UV set in one walk of the polygons and one of the slots:
// each over its own topology, so a seam edge is smooth in position and a border in UV.
template <bool Quads>
void catmullClarkPointsAndUVs(const SubDivLevel& level, const CatmullClarkValues<3>& positions,
                              const CatmullClarkValues<2>& uvs)
{
    const CatmullClarkCorners<Quads> corners{level};
    const uint32_t n = level.slotCount;
    const uint32_t polygons = level.polygonCount();
    for (uint32_t p = 0; p < polygons; ++p) {
        catmullClarkFaceAndMidPoints<Quads, 3>(corners, n, p, positions);
        catmullClarkFaceAndMidPoints<Quads, 2>(corners, n, p, uvs);
    }
    for (uint32_t p = 0; p < polygons; ++p) {
        catmullClarkEdgePoints<Quads, 3, true>(corners, n, p, positions);
        catmullClarkEdgePoints<Quads, 2, true>(corners, n, p, uvs);
    }
    for (uint32_t v = 0; v < n; ++v) {
        catmullClarkVertexPoint<Quads, 3>(corners, n, v, positions);
        catmullClarkVertexPoint<Quads, 2>(corners, n, v, uvs);
    }
}

template <bool Quads, uint32_t D>
void bilinearPoints(const SubDivLevel& level, const CatmullClarkValues<D>& values)
{
    const CatmullClarkCorners<Quads> corners{level};
    const uint32_t n = level.slotCount;
    const uint32_t polygons = level.polygonCount();
    for (uint32_t p = 0; p < polygons; ++p)
        catmullClarkFaceAndMidPoints<Quads, D>(corners, n, p, values);
    for (uint32_t p = 0; p < polygons; ++p)
        catmullClarkEdgePoints<Quads, D, false>(corners, n, p, values);
    std::memcpy(values.destination, values.source, sizeof(float) * D * n);
}

template <uint32_t D>
void refineArray(const SubDivLevel& level, const CatmullClarkValues<D>& values, bool smooth)
{
    if (smooth) {
        if (level.allQuads)
            catmullClarkPoints<true, D>(level, values);
        else
            catmullClarkPoints<false, D>(level, values);
    } else {
        if (level.allQuads)
            bilinearPoints<true, D>(level, values);
        else
            bilinearPoints<false, D>(level, values);
    }
}

// The colours, 3 or 4 components a slot (the only kinds a level takes).
void refineColors(const SubDivLevel& level, SubDivLevel& next, bool smooth)
{
    std::vector<float> midpoints((size_t)next.slotCount * level.colorComponents, 0.0f);
    if (level.colorComponents == 3)
        refineArray<3>(level, {level.uv, level.colors.data(), next.colors.data(), midpoints.data()}, smooth);
    else if (level.colorComponents == 4)
        refineArray<4>(level, {level.uv, level.colors.data(), next.colors.data(), midpoints.data()}, smooth);
}

// The destination arrays of every value array the level has.
void sizeNextLevel(const SubDivLevel& level, SubDivLevel& next)
{
    const size_t count = next.slotCount;
    next.positions.assign(count * 3, 0.0f);
    if (!level.uvs.empty())
        next.uvs.assign(count * 2, 0.0f);
    if (!level.uvs2.empty())
        next.uvs2.assign(count * 2, 0.0f);
    if (!level.colors.empty() && (level.colorComponents == 3 || level.colorComponents == 4)) {
        next.colorComponents = level.colorComponents;
        next.colors.assign(count * level.colorComponents, 0.0f);
    }
}

}  // namespace

bool CatmullClarkSubdivision::subdivPolygons(const MeshSubdivisionDescriptor& descriptor, const SubDivLevel& level,
                                             SubDivLevel& next)
{
    if (descriptor.mode != 0) {
        Log::warn("CatmullClarkSubdivision::subdivPolygons subdiv pass not required for bilinear mode - now "
                  "post-processing directly into surface grids..");
        return false;
    }
    sizeNextLevel(level, next);
    const uint32_t count = next.slotCount;
    std::vector<float> midpoints((size_t)count * 3, 0.0f);
    const CatmullClarkValues<3> positions{level.position, level.positions.data(), next.positions.data(),
                                          midpoints.data()};
    const bool refineUVs = descriptor.refineUVs;
    std::vector<float> uvMidpoints;
    if (refineUVs && (!level.uvs.empty() || !level.uvs2.empty()))
        uvMidpoints.assign((size_t)count * 2, 0.0f);

    if (refineUVs && !level.uvs.empty()) {
        const CatmullClarkValues<2> uvs{level.uv, level.uvs.data(), next.uvs.data(), uvMidpoints.data()};
        if (level.allQuads)
            catmullClarkPointsAndUVs<true>(level, positions, uvs);
        else
            catmullClarkPointsAndUVs<false>(level, positions, uvs);
    } else {
        refineArray<3>(level, positions, true);
    }
    // Without refineUVs the UVs and colours stay zero, as sized.
    if (!refineUVs)
        return true;
    // The second set follows the first set's seams: the same UV topology and scratch.
    if (!level.uvs2.empty())
        refineArray<2>(level, {level.uv, level.uvs2.data(), next.uvs2.data(), uvMidpoints.data()}, true);
    if (!next.colors.empty())
        refineColors(level, next, true);
    return true;
}

void CatmullClarkSubdivision::refinePositions(const SubDivLevel& level, const float* source, float* destination,
                                              uint32_t destinationCount)
{
    std::vector<float> midpoints((size_t)destinationCount * 3, 0.0f);
    refineArray<3>(level, {level.position, source, destination, midpoints.data()}, true);
}

void CatmullClarkSubdivision::refineBilinear(const SubDivLevel& level, SubDivLevel& next)
{
    sizeNextLevel(level, next);
    const size_t count = next.slotCount;
    std::vector<float> midpoints(count * 3, 0.0f);
    refineArray<3>(level, {level.position, level.positions.data(), next.positions.data(), midpoints.data()}, false);
    if (!level.uvs.empty())
        refineArray<2>(level, {level.uv, level.uvs.data(), next.uvs.data(), midpoints.data()}, false);
    if (!level.uvs2.empty())
        refineArray<2>(level, {level.uv, level.uvs2.data(), next.uvs2.data(), midpoints.data()}, false);
    if (!next.colors.empty())
        refineColors(level, next, false);
}

}  // namespace qorv
