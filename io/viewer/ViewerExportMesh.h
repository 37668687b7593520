#pragma once

// One piece of geometry of a viewer export: a mesh object's mesh with its material
// ranges, or one UDIM tile of a sub-mesh split into a mesh of its own. Each becomes one
// "mesh%i.dat" entry and one element of the scene document's "meshes" array.

#include "anim/ImportedAnimationSet.h"
#include "core/AxisBounds.h"
#include "core/SmartReference.h"
#include "geometry/Mesh.h"
#include "geometry/SubMeshIndexRange.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Material;
class MeshSceneObject;
class Stream;

struct ViewerExportMesh {
    struct ViewerExportSubMesh {
        SubMeshIndexRange range;
        SmartReference<Material> material;  // may be null
    };

    // The object's own mesh: named after the object, its bounds (INVALID when it has none),
    // the skin of the object's imported animation borrowed.
    ViewerExportMesh(MeshSceneObject* object, const SmartReference<Mesh>& mesh);
    // A tile piece, everything given; it owns its rig (may be null).
    ViewerExportMesh(MeshSceneObject* object, const SmartReference<Mesh>& mesh, std::string name,
                     std::unique_ptr<AnimationDeformerSkeleton> rig, const AxisBounds& localBounds,
                     const AxisBounds& worldBounds);

    MeshSceneObject* sceneObject = nullptr;  // not owned
    SmartReference<Mesh> mesh;
    std::string name;
    // False for tile pieces: the animated scene index counts them as additional meshes.
    bool rigBorrowed = true;
    // Its bind pose replaces the mesh's vertices in animated exports. Borrowed from the
    // object's imported animation, or ownedRig for a tile piece.
    AnimationDeformerSkeleton* rig = nullptr;
    std::unique_ptr<AnimationDeformerSkeleton> ownedRig;
    AxisBounds localBounds;
    AxisBounds worldBounds;
    std::vector<ViewerExportSubMesh> subMeshes;
};

namespace VertexConvert {
// One unit direction as two 16-bit words: x and y mapped from -1..1 to 0..32767, bit 15
// of the second word set for a negative z. A zero vector writes 0, 0.
void writeVectorToShort(std::vector<uint8_t>& out, float x, float y, float z);
}  // namespace VertexConvert

}  // namespace qorv
