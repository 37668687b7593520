#pragma once
// The paint passes' draw of a test scene's one sub-mesh, for device tests and benches.

#include "paint/StrokeMeshPaint.h"
#include "scene/MeshSceneObject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

namespace qorv::testing {

inline PaintMeshDraw paintSceneDraw(const GBufferTestScene& scene)
{
    PaintMeshDraw draw;
    draw.subMesh = scene.sub.get();
    draw.mesh = scene.sub->getMesh();
    draw.buffer = scene.object->getRenderable().meshBuffer.get();
    draw.firstIndex = scene.sub->getIndexRange().firstIndex;
    draw.indexCount = scene.sub->getIndexRange().indexCount;
    draw.world = scene.object->getWorldTransform();
    return draw;
}

}  // namespace qorv::testing
