#pragma once

// Render-side records the scene model hands to renderers: what a renderer needs of a
// mesh, a light or a view, and nothing of the editor's objects.

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "geometry/MeshBuffer.h"
#include "geometry/SubMeshIndexRange.h"
#include "render/Light.h"
#include "render/MeshAccelerationStructure.h"
#include "render/View.h"

#include <cstdint>

namespace qorv {

class Material;

// The draw record of one mesh object.
struct MeshRenderable {
    matrix transform;
    matrix previousTransform;
    matrix restTransform;
    matrix extra;
    bool transformChanged = false;
    AxisBounds localBounds;
    AxisBounds worldBounds;
    AxisBounds restBounds;
    int32_t tangentMode = 0;
    int32_t tangentInterpolation = 0;
    bool castShadows = true;
    bool cullBackFaces = true;
    bool invisibleToCamera = false;
    SmartReference<MeshBuffer> meshBuffer;
    SmartReference<MeshBuffer> deformedMeshBuffer;
    SmartReference<MeshAccelerationStructure> accelerationStructure;
    uint64_t ownerId = 0;
    // Keeps the renderables of one mesh together when render data orders them.
    uint64_t sortKey = 0;
    bool hairStrands = false;
    // A groom's local bounds (six words: minimum x, y, z, maximum x, y, z, floats in the
    // order-preserving unsigned encoding), owned by the hair object; the traced hair
    // prepass draws its box.
    const rux::Buffer* hairBoundsBuffer = nullptr;

    void freeBuffers()
    {
        meshBuffer = nullptr;
        deformedMeshBuffer = nullptr;
    }
};

// The draw record of one material range of a mesh.
struct SubMeshRenderable {
    SubMeshIndexRange range;
    const MeshRenderable* meshRenderable = nullptr;
    SmartReference<Material> material;
    SmartReference<Material> overrideMaterial;
};

// A fog volume as a fog object publishes it into the scene. Heights are world y in
// scene units; the falloffs are fractions of the height range where the fog thins out.
struct Fog : public SmartReferenceObject {
    float color[3] = {1.0f, 1.0f, 1.0f};
    float density = 0.002f;
    float opacity = 1.0f;
    int32_t volumeType = 0;  // 0 unbounded, otherwise between the two heights
    float minHeight = 0.0f;
    float maxHeight = 1000.0f;
    float minFalloff = 0.0f;
    float maxFalloff = 1.0f;
};

// Scene settings renderers read from the document.
struct SceneOptions {
    float unitScale = 1.0f;
    float globalScale = 1.0f;
    uint32_t sceneUnits = 2;
    float reserved = 1.0f;
    uint32_t zero[5] = {};
};

}  // namespace qorv
