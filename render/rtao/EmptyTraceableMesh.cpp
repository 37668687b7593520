/*
 * Fills in the placeholder mesh and its sub-mesh record once, in the constructor, so the getters
 * only hand out finished members.
 */
#include "render/rtao/EmptyTraceableMesh.h"

#include "geometry/Mesh.h"
#include "material/Material.h"

namespace qorv {

EmptyTraceableMesh::EmptyTraceableMesh(bool hardware, SmartReference<Material> material)
    : mHardware(hardware), mMesh(new Mesh(MeshDesc{3, 3, 0, false}))
{
    uint32_t* indices = mMesh->allocIndices(3);
    for (uint32_t i = 0; i < 3; ++i)
        indices[i] = 0;
    const float zeros[9] = {};
    mMesh->allocAttrib(Mesh::AttribPosition, 3, zeros);
    mSubMesh.range.firstIndex = 0;
    mSubMesh.range.indexCount = 3;
    // Points into this same object, so a member-wise copy would still refer to the original's
    // renderable.
    mSubMesh.meshRenderable = &mRenderable;
    mSubMesh.material = material;
}

EmptyTraceableMesh::~EmptyTraceableMesh() = default;

}  // namespace qorv
