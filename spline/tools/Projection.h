#pragma once
// Projection of splines drawn on a plane onto the meshes: a depth map of the meshes as
// seen from the plane, which keeps the projection off hidden surfaces, and the inputs
// every paint pass of a projected spline reads with it.
//
// Main thread (GPU work through the device layer).

#include "core/Matrix.h"
#include "image/texture/TextureResourceSet.h"

#include <vector>

namespace qorv {

class LayerProject;
class SubMeshSceneObject;
class TextureResource;

class Projection {
public:
    struct ProjectionSettings {
        float depthStart = 0.0f;
        float depthFalloff = 0.0f;
        float offset = 0.0f;
        float backfaceAngle = 90.0f; // degrees
        float backfaceFalloff = 0.0f;
        bool useNormalMap = false;
        bool useOcclusion = true;
    };

    // Renders the meshes' depth through view and projection into target (nothing
    // without one). With fitDepth the projection's depth row is first set so the
    // meshes' depths in front of the plane span 0 to 1; when no mesh lies in front of
    // the plane (or there is none) the projection is left as it was, since there is
    // no range to fit.
    static void renderDepthMap(matrix& projection, matrix view, const std::vector<SubMeshSceneObject*>& meshes,
                               TextureResource* target, bool fitDepth);
    // The fit alone; false, the projection unchanged, when there is no range.
    static bool fitDepthRange(matrix& projection, const matrix& view, const std::vector<SubMeshSceneObject*>& meshes);
    // Sets the projection inputs on the bound shader; a missing depth map binds white
    // (the far plane everywhere), a missing normal map the flat normal.
    static void bindUniforms(LayerProject* project, UDIMTile tile, const matrix& projection, const matrix& view,
                             TextureResource* depthMap, ProjectionSettings settings);
};

} // namespace qorv
