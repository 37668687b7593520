#pragma once
// One refinement step of values over one topology of a subdivision level: face
// points, edge points and vertex points by the Catmull-Clark rules, or the
// bilinear ones for "Regular" subdivision. Positions run over the position
// topology, UVs and colours over the UV topology with the same code.

#include <cstdint>

namespace qorv {

class SubDivLevel;
struct SubDivTopology;

class CatmullClarkSubdivision {
public:
    // Writes destination values (`components` floats per destination slot) from
    // the level's source values. Vertex points go to slots 0..slotCount-1, face
    // points to slotCount + polygon, edge points to the topology's edge targets.
    // A slot no polygon uses keeps its source value; a pinned slot keeps it too.
    static void refine(const SubDivLevel& level, const SubDivTopology& topology, const float* source,
                       uint32_t components, float* destination, uint32_t destinationCount, bool smooth);
};

}  // namespace qorv
