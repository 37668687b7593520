#pragma once

// What the traceable scene asks of a mesh-like scene object (meshes, hair grooms, the
// empty placeholder): its draw record, its sub-meshes, its mesh, the key that changes
// whenever its set of visible sub-meshes changes, and whether rays skip it. The
// placeholder (`EmptyTraceableMesh`, render/rtao/) carries a material, so it is made
// above the materials and handed in by the scene.

#include "render/SceneRenderTypes.h"

#include <cstdint>
#include <vector>

namespace qorv {

class TraceableMesh {
public:
    virtual ~TraceableMesh() = default;
    virtual const MeshRenderable* getRenderable() const = 0;
    // Appends the sub-mesh renderables in draw order.
    virtual void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool flag) const = 0;
    // Null when the object has no mesh (it is then not traced).
    virtual const Mesh* getMesh() const = 0;
    virtual uint64_t computeHash(bool flag) const = 0;
    virtual bool getHiddenForTrace() const = 0;
};

}  // namespace qorv
