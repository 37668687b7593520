/*
 * Keeps the sub-mesh list beside two arrays of the same length and order, one for UV bounds and
 * one for the good flag, so a single index serves all three. A refresh fills them, and the queries
 * find a sub-mesh by comparing pointers in a linear search. The list holds plain pointers and
 * keeps no sub-mesh alive, so one that is being freed has to be taken out with forget or clear.
 */
#include "paint/PaintableMeshes.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

bool PaintableMeshes::refresh(const std::vector<SubMeshSceneObject*>& subMeshes)
{
    std::vector<SubMeshSceneObject*> list;
    for (SubMeshSceneObject* subMesh : subMeshes)
        if (subMesh)
            list.push_back(subMesh);
    // Only pointers and their order are compared, after nulls are gone: {a, null, b} equals a kept
    // {a, b}.
    if (list == mSubMeshes)
        return false;
    mSubMeshes = std::move(list);
    // Each entry starts as bad with zero bounds, which is what the continue below leaves in place.
    mBounds.assign(mSubMeshes.size(), vec4(0, 0, 0, 0));
    mGood.assign(mSubMeshes.size(), false);
    for (size_t i = 0; i < mSubMeshes.size(); ++i) {
        SubMeshSceneObject* subMesh = mSubMeshes[i];
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        const SmartReference<Mesh> mesh(subMesh->getMesh());
        const bool bounded = MeshEditor::computeUVBounds(mesh, lo, hi);
        const float du = hi[0] - lo[0], dv = hi[1] - lo[1];
        const float diagonal = std::sqrt(du * du + dv * dv);
        // Negated so that a NaN diagonal counts as bad too. Bounds of 20 by 1 give about 20.02 and
        // fail.
        if (!bounded || !(diagonal <= kLongestUVDiagonal)) {
            Log::error("Mesh %s:  Detected bad UVs.  Painting will be unavailable.", subMesh->name.c_str());
            continue;
        }
        mBounds[i] = vec4(lo[0], lo[1], hi[0], hi[1]);
        mGood[i] = true;
    }
    return true;
}

void PaintableMeshes::clear()
{
    mSubMeshes.clear();
    mBounds.clear();
    mGood.clear();
}

bool PaintableMeshes::forget(const SubMeshSceneObject* subMesh)
{
    const auto it = std::find(mSubMeshes.begin(), mSubMeshes.end(), subMesh);
    if (it == mSubMeshes.end())
        return false;
    // Taken before the erase, which invalidates the iterator.
    const auto at = it - mSubMeshes.begin();
    mSubMeshes.erase(it);
    mBounds.erase(mBounds.begin() + at);
    mGood.erase(mGood.begin() + at);
    return true;
}

vec4 PaintableMeshes::uvBounds(const SubMeshSceneObject* subMesh) const
{
    const auto it = std::find(mSubMeshes.begin(), mSubMeshes.end(), subMesh);
    return it == mSubMeshes.end() ? vec4(0, 0, 0, 0) : mBounds[size_t(it - mSubMeshes.begin())];
}

bool PaintableMeshes::hasGoodUVs(const SubMeshSceneObject* subMesh) const
{
    const auto it = std::find(mSubMeshes.begin(), mSubMeshes.end(), subMesh);
    return it != mSubMeshes.end() && mGood[size_t(it - mSubMeshes.begin())];
}

// False for an empty list as well as for one with only bad entries.
bool PaintableMeshes::anyGoodUVs() const
{
    return std::find(mGood.begin(), mGood.end(), true) != mGood.end();
}

}  // namespace qorv
