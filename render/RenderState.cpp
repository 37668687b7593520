// The render state's own parts; its scene reading is the scene model's
// (scene/RenderStateScene.cpp).

#include "render/RenderState.h"

namespace qorv {

void RenderState::setMeshRenderable(const MeshRenderable* r)
{
    if (!r)
        return;
    meshTransform = r->restTransform;
    meshPreviousTransform = r->previousTransform;
    meshBuffer = r->meshBuffer.get();
    meshBuffer2 = r->deformedMeshBuffer.get();
    meshLocalBounds = r->localBounds;
    meshWorldBounds = r->worldBounds;
    meshObjectId = r->ownerId;
    meshIsHair = r->hairStrands;
}

}  // namespace qorv
