#pragma once

// The sub-meshes a stroke may land on, with the UV bounds of their meshes. A mesh whose
// UVs cannot be bounded, or whose bounds span more than 10 units along the diagonal,
// has bad UVs: it is reported once per refresh and left out of painting. Strokes paint
// nothing while no sub-mesh has good UVs.
//
// Main thread only.

#include "core/Vector.h"

#include <vector>

namespace qorv {

class SubMeshSceneObject;

class PaintableMeshes {
public:
    // The longest diagonal of good UV bounds.
    static constexpr float kLongestUVDiagonal = 10.0f;

    // Takes the list when it differs from the last one (the same sub-meshes in the same
    // order are kept as they are, and not reported again); returns whether it did. Null
    // entries are dropped.
    bool refresh(const std::vector<SubMeshSceneObject*>& subMeshes);
    void clear();
    // Drops `subMesh` (it is being freed) with its bounds; the rest keep theirs. Returns
    // whether the list held it.
    bool forget(const SubMeshSceneObject* subMesh);

    bool empty() const { return mSubMeshes.empty(); }
    const std::vector<SubMeshSceneObject*>& subMeshes() const { return mSubMeshes; }
    // Minimum u, minimum v, maximum u, maximum v; all zero for bad UVs and for a
    // sub-mesh not in the list.
    vec4 uvBounds(const SubMeshSceneObject* subMesh) const;
    bool hasGoodUVs(const SubMeshSceneObject* subMesh) const;
    bool anyGoodUVs() const;

private:
    std::vector<SubMeshSceneObject*> mSubMeshes;
    std::vector<vec4> mBounds;
    std::vector<bool> mGood;
};

}  // namespace qorv
