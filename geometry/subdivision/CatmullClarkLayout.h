#pragma once
// The position tables of every step of a Catmull-Clark subdivision, kept after it was
// built so that a posed or shaped base (skinning, blend shapes, a vertex cache) can be
// refined again through the same steps into the full mesh's positions and normals,
// without welding, outlining, numbering or laying out the quads anew. Only positions
// follow a pose: UVs and colours stay as they were subdivided.

#include "geometry/subdivision/SubDivLevel.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;

class CatmullClarkLayout {
public:
    // One refinement step: the level's polygons and position topology (values and UV
    // tables dropped) and how many destination slots it writes.
    struct Step {
        SubDivLevel level;
        uint32_t destinationCount = 0;
    };

    std::vector<Step> steps;
    // Per full-mesh vertex, its position slot on the last level. The last level's quads
    // are not kept: they follow from the last step's tables, as the refinement made them.
    std::vector<uint32_t> positionOf;

    bool empty() const { return steps.empty(); }
    // Bytes the kept tables hold.
    uint64_t memoryUse() const;
    void clear() { *this = CatmullClarkLayout(); }

    // The quads the last step makes over its destination slots (four a quad, in the
    // refinement's order).
    static void lastQuads(const SubDivLevel& level, std::vector<uint32_t>& cornerSlot);

    // Keeps `level` (whose refinement writes `destinationCount` slots) as the next step,
    // stripped of what a position refresh does not read.
    void addStep(const SubDivLevel& level, uint32_t destinationCount);

    // Area-weighted smooth normals over position slots of quads `cornerSlot` (four a
    // quad), so UV seams do not show; the subdivision and its refresh share it so both
    // give the same normals.
    static void smoothNormals(const std::vector<uint32_t>& cornerSlot, uint32_t slotCount, const float* positions,
                              std::vector<float>& normals);

    // The full mesh's positions and normals refined again from `base` (`stride` floats
    // a vertex, `baseCount` vertices, the input mesh's vertex order). False, nothing
    // written, when the layout does not match `full` or `base`. With `lastSlots`, it
    // receives the last level's slot positions (three floats a slot).
    bool refresh(const float* base, uint32_t stride, uint32_t baseCount, Mesh& full,
                 std::vector<float>* lastSlots = nullptr) const;
};

}  // namespace qorv
