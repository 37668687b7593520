#include "geometry/subdivision/CatmullClarkSubdivision.h"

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
    const SubDivTopology& topology;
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
    uint32_t incident(size_t i) const
    {
        if constexpr (Quads)
            return topology.incidenceQuadCorner[i];
        else
            return topology.incidenceCorner[i];
    }
};

template <bool Quads>
void catmullClarkRefine(const SubDivLevel& level, const SubDivTopology& topology, const float* source,
                        uint32_t components, float* destination, uint32_t destinationCount, bool smooth)
{
    const CatmullClarkCorners<Quads> corners{level, topology};
    const uint32_t d = components;
    const uint32_t n = level.slotCount;
    const uint32_t polygons = level.polygonCount();
    const uint32_t* slot = topology.cornerSlot.data();
    std::vector<float> midpoints((size_t)destinationCount * d, 0.0f);

    // Face points and edge midpoints. A shared edge is handled once, by the
    // polygon with the larger index (its neighbour entry is at most its own index).
    for (uint32_t p = 0; p < polygons; ++p) {
        const uint32_t first = corners.first(p);
        const uint32_t size = corners.size(p);
        float* face = destination + (size_t)(n + p) * d;
        std::memset(face, 0, sizeof(float) * d);
        for (uint32_t k = 0; k < size; ++k) {
            const float* x = source + (size_t)slot[first + k] * d;
            for (uint32_t a = 0; a < d; ++a)
                face[a] += x[a];
        }
        for (uint32_t a = 0; a < d; ++a)
            face[a] /= (float)size;
        for (uint32_t k = 0; k < size; ++k) {
            const uint32_t c = first + k;
            if (!catmullClarkOwnsEdge(topology, p, c))
                continue;
            const float* x0 = source + (size_t)slot[c] * d;
            const float* x1 = source + (size_t)slot[first + (k + 1) % size] * d;
            float* m = midpoints.data() + (size_t)topology.edgeTarget[c] * d;
            for (uint32_t a = 0; a < d; ++a)
                m[a] = (x0[a] + x1[a]) * 0.5f;
        }
    }

    // Edge points.
    for (uint32_t p = 0; p < polygons; ++p) {
        const uint32_t first = corners.first(p);
        const uint32_t size = corners.size(p);
        for (uint32_t k = 0; k < size; ++k) {
            const uint32_t c = first + k;
            const uint32_t e = topology.edgeNeighbor[c];
            if (!catmullClarkOwnsEdge(topology, p, c))
                continue;
            const uint32_t target = topology.edgeTarget[c];
            float* out = destination + (size_t)target * d;
            const float* m = midpoints.data() + (size_t)target * d;
            if (e == 0 || !smooth) {
                std::memcpy(out, m, sizeof(float) * d);
                continue;
            }
            const float* fp = destination + (size_t)(n + p) * d;
            const float* fq = destination + (size_t)(n + e - 1) * d;
            for (uint32_t a = 0; a < d; ++a)
                out[a] = (2.0f * m[a] + fp[a] + fq[a]) * 0.25f;
        }
    }

    // Vertex points.
    float faceSum[4], midSum[4], borderSum[4];
    for (uint32_t v = 0; v < n; ++v) {
        const float* x = source + (size_t)v * d;
        float* out = destination + (size_t)v * d;
        const uint32_t begin = topology.incidenceStart[v];
        const uint32_t valence = topology.incidenceStart[v + 1] - begin;
        const float w = topology.pin[v];
        // A slot no polygon uses has no rule (it would divide by zero): keep it.
        if (!smooth || w == 1.0f || valence == 0) {
            std::memcpy(out, x, sizeof(float) * d);
            continue;
        }
        for (uint32_t a = 0; a < d; ++a)
            faceSum[a] = midSum[a] = borderSum[a] = 0.0f;
        uint32_t borders = 0;
        for (uint32_t i = begin; i < begin + valence; ++i) {
            const uint32_t q = topology.incidencePolygon[i];
            const uint32_t j = corners.incident(i);
            const uint32_t first = corners.first(q);
            const uint32_t size = corners.size(q);
            const uint32_t outgoing = first + j;
            const uint32_t incoming = first + (j + size - 1) % size;
            const float* f = destination + (size_t)(n + q) * d;
            const float* mo = midpoints.data() + (size_t)topology.edgeTarget[outgoing] * d;
            const float* mi = midpoints.data() + (size_t)topology.edgeTarget[incoming] * d;
            for (uint32_t a = 0; a < d; ++a) {
                faceSum[a] += f[a];
                midSum[a] += mo[a] + mi[a];
            }
            if (topology.edgeNeighbor[outgoing] == 0) {
                for (uint32_t a = 0; a < d; ++a)
                    borderSum[a] += mo[a];
                ++borders;
            }
            if (topology.edgeNeighbor[incoming] == 0) {
                for (uint32_t a = 0; a < d; ++a)
                    borderSum[a] += mi[a];
                ++borders;
            }
        }
        if (borders > 0) {
            // Border rule, 3/4 x + 1/8 of each border neighbour; the pin does not blend it.
            for (uint32_t a = 0; a < d; ++a)
                out[a] = (borderSum[a] / (float)borders + x[a]) * 0.5f;
            continue;
        }
        const float nf = (float)valence;
        for (uint32_t a = 0; a < d; ++a) {
            const float F = faceSum[a] / nf;
            const float R = midSum[a] / (2.0f * nf);
            float r = valence >= 3 ? ((nf - 3.0f) * x[a] + F + 2.0f * R) / nf : 0.25f * x[a] + 0.25f * F + 0.5f * R;
            if (w != 0.0f)
                r = (1.0f - w) * r + w * x[a];
            out[a] = r;
        }
    }
}

}  // namespace

void CatmullClarkSubdivision::refine(const SubDivLevel& level, const SubDivTopology& topology, const float* source,
                                     uint32_t components, float* destination, uint32_t destinationCount, bool smooth)
{
    if (level.allQuads)
        catmullClarkRefine<true>(level, topology, source, components, destination, destinationCount, smooth);
    else
        catmullClarkRefine<false>(level, topology, source, components, destination, destinationCount, smooth);
}

}  // namespace qorv
