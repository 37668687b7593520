#pragma once

// Placing a scattered dab back onto the surface: from where the viewer's ray came, a ray
// to the dab's displaced position is cast into the candidate sub-meshes' CPU meshes. A
// job so that it could run on a worker; StrokePoint::recast runs one inline.
//
// The job reads only what its constructor copied (transforms, mesh references, ranges).

#include "core/Job.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "geometry/Mesh.h"
#include "geometry/SubMeshIndexRange.h"
#include "paint/StrokePoint.h"

#include <vector>

namespace qorv {

class RecastJob : public Job {
public:
    struct Result {
        SurfaceContact contact;  // hit position, UV, barycentric, triangle and sub-mesh
        bool hit = false;
    };

    // `rayStart` is where the sample's ray came from; `frame` gives the dab's axes, normal
    // and world position (its `position`); the dab is displaced by `offset` towards
    // `rayEnd` (its position plus the offset).
    RecastJob(const std::vector<SubMeshSceneObject*>& candidates, const vec4& rayStart, const StrokePoint& frame,
              const vec4& rayEnd, const vec4& offset);

    // Picks the ray's start (a probe along the normal when the offset is long against
    // the distance to the viewer, a start 4 units from the target when the viewer is far)
    // and casts towards the target.
    void execute() override;
    // The nearest hit of the ray from `from` through `to` (either side of a triangle,
    // beyond `to` too) into the candidates; true on a hit, which `result` then holds.
    bool intersect(const vec4& from, const vec4& to);

    Result result;

private:
    struct Candidate {
        matrix world;
        matrix worldInverse;
        SmartReference<Mesh> mesh;
        SubMeshIndexRange range;
        SubMeshSceneObject* subMesh = nullptr;
    };
    std::vector<Candidate> mCandidates;
    vec4 mRayStart;
    vec4 mRayEnd;
    vec4 mOffset;
    vec4 mPosition;
    vec4 mNormal;
};

}  // namespace qorv
