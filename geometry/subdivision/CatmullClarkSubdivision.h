#pragma once
// One refinement step of a subdivision level: face points, edge points and vertex
// points by the Catmull-Clark rules. Positions run over the position topology, UVs and
// colours over the UV topology, where a seam is a border. Each kind of value has a pass
// of its own, and positions with UVs share one walk, so no inner loop asks what it is
// refining; each pass has an all-quads twin for the levels after the first.
// "Regular" subdivision refines bilinearly in a step of its own.

#include <cstdint>

namespace qorv {

class MeshSubdivisionDescriptor;
class SubDivLevel;

class CatmullClarkSubdivision {
public:
    // One step of `level` into `next`'s source arrays, for next.slotCount destination
    // slots: vertex points at 0..slotCount-1, face points at slotCount + polygon, edge
    // points at the topologies' edge targets. With the descriptor's refineUVs the UVs,
    // the second set and the colours are refined; without it they are zero. A slot no
    // polygon uses keeps its value, and so does a pinned one.
    // False, writing nothing, when the descriptor is not in Catmull-Clark mode.
    bool subdivPolygons(const MeshSubdivisionDescriptor& descriptor, const SubDivLevel& level, SubDivLevel& next);

    // The positions alone (a refresh of a moved base through kept levels).
    static void refinePositions(const SubDivLevel& level, const float* source, float* destination,
                                uint32_t destinationCount);

    // "Regular": face points and edge midpoints, the vertices kept, every value array.
    static void refineBilinear(const SubDivLevel& level, SubDivLevel& next);
};

}  // namespace qorv
