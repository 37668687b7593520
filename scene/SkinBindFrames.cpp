/*
 * Rebuilds a rig's rest normals, tangents and bitangents by assembling a temporary mesh at the
 * bind pose and running the ordinary mesh tools on it. The public function wraps the work to catch
 * allocation failures, while the inner one decides whether anything is due, checks the sizes and
 * copies results back into the skeleton. The skeleton carries the state between calls: the last
 * method tried and whether its normals were checked. Vertex order and count must stay those of the
 * mesh throughout, because the rest buffers are indexed by its vertices.
 */
#include "scene/SkinBindFrames.h"

#include "anim/ImportedAnimationSet.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "scene/MeshSceneObject.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace qorv {

namespace {

// The mesh's triangles over the rig's rest positions, with its first texture coordinates.
SmartReference<Mesh> skinBindMesh(const AnimationDeformerSkeleton& skeleton, const Mesh& mesh)
{
    // Starts from the mesh's own description, so vertex and index counts match. The wireframe
    // count is zeroed because only triangle indices are copied. The caller has already checked
    // that indices exist and that the rest positions hold three floats per vertex.
    MeshDesc desc = mesh.desc();
    desc.wireframeIndexCount = 0;
    desc.dynamic = false;
    SmartReference<Mesh> bind(new Mesh(desc));
    uint32_t* indices = bind->allocIndices(mesh.indexCount);
    float* positions = bind->allocAttrib(Mesh::AttribPosition, 3);
    if (!indices || !positions)
        throw std::bad_alloc();
    std::memcpy(indices, mesh.indices, size_t(mesh.indexCount) * sizeof(uint32_t));
    std::copy(skeleton.restPositions.begin(), skeleton.restPositions.end(), positions);
    if (const float* uv = mesh.attrib(Mesh::AttribTexCoord)) {
        // The source may store more than two components per vertex, so it is stepped by its own
        // width while the copy is packed in pairs.
        const uint32_t width = mesh.components(Mesh::AttribTexCoord);
        float* to = bind->allocAttrib(Mesh::AttribTexCoord, 2);
        if (!to)
            throw std::bad_alloc();
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            std::copy_n(uv + size_t(v) * width, 2, to + size_t(v) * 2);
    }
    return bind;
}

// Packs the first three components of each vertex. With a width of 4, vertex 2 is read from floats
// 8 to 10 and written to 6 to 8. The slot must exist with at least three components.
void skinTakeSlot(const Mesh& from, uint32_t slot, std::vector<float>& to)
{
    const uint32_t width = from.components(slot);
    const float* values = from.attrib(slot);
    to.resize(size_t(from.vertexCount) * 3);
    for (uint32_t v = 0; v < from.vertexCount; ++v)
        std::copy_n(values + size_t(v) * width, 3, &to[size_t(v) * 3]);
}

bool skinHasSlot(const Mesh& mesh, uint32_t slot) { return mesh.attrib(slot) && mesh.components(slot) >= 3; }

bool refreshSkinBindFramesWithin(AnimationDeformerSkeleton& skeleton, const MeshSceneObject& object, const Mesh& mesh,
                                 bool& exhausted)
{
    // A negative mode counts as method 0, so -1 and 0 do not cause a rebuild when switching
    // between them.
    const int32_t method = std::max(object.getRenderable().tangentMode, 0);
    // The first call goes on even if the method already matches, since the normals still need
    // their check.
    const bool checkNormals = !skeleton.restNormalsChecked;
    if (skeleton.tangentMethod == method && !checkNormals)
        return false;
    // Recorded first: a mesh that cannot get frames is not tried again every pose.
    skeleton.tangentMethod = method;
    skeleton.restNormalsChecked = true;
    const uint32_t vertices = mesh.vertexCount;
    const size_t floats = size_t(vertices) * 3;
    // These sizes are what make the unchecked copies below stay in range.
    if (skeleton.linkedVertexCount() != vertices || skeleton.restPositions.size() != floats ||
        skeleton.restNormals.size() != floats || !mesh.indices) {
        Log::warn("refreshSkinBindFrames - the rig of \"%s\" does not match its mesh", object.name.c_str());
        return false;
    }
    SmartReference<Mesh> bind = skinBindMesh(skeleton, mesh);
    bool changed = false;
    // Normals are replaced only when every component is zero; a single nonzero value keeps the
    // whole set.
    if (checkNormals &&
        std::all_of(skeleton.restNormals.begin(), skeleton.restNormals.end(), [](float v) { return v == 0.0f; })) {
        if (!MeshEditor::generateNormals(bind))
            return false;
        skinTakeSlot(*bind, Mesh::AttribNormal, skeleton.restNormals);
        changed = true;
    } else {
        float* normals = bind->allocAttrib(Mesh::AttribNormal, 3);
        if (!normals)
            throw std::bad_alloc();
        std::copy(skeleton.restNormals.begin(), skeleton.restNormals.end(), normals);
    }
    // The layout is kept: the rig's vertices are the mesh's.
    const SmartReference<Mesh> made = MeshSubdivision::tangentFramesWithin(bind, method, exhausted);
    // Normals made above still count as a change, even though no tangents followed.
    if (exhausted)
        return changed;
    // A result with more or fewer vertices could not be matched to the rig one to one, so it is
    // refused before either rest buffer is touched.
    if (!made || made->vertexCount != vertices || !skinHasSlot(*made, Mesh::AttribTangent) ||
        !skinHasSlot(*made, Mesh::AttribBitangent)) {
        Log::warn("refreshSkinBindFrames - no tangent frames for the rig of \"%s\"", object.name.c_str());
        return changed;
    }
    skinTakeSlot(*made, Mesh::AttribTangent, skeleton.restTangents);
    skinTakeSlot(*made, Mesh::AttribBitangent, skeleton.restBitangents);
    return true;
}

}  // namespace

bool refreshSkinBindFrames(AnimationDeformerSkeleton& skeleton, const MeshSceneObject& object, const Mesh& mesh)
{
    // Runs while posing: running out of memory keeps the rest frames the rig had (the
    // method is recorded, so the next pose does not try again) instead of ending the
    // program.
    bool exhausted = false;
    bool changed = false;
    try {
        changed = refreshSkinBindFramesWithin(skeleton, object, mesh, exhausted);
    } catch (const std::bad_alloc&) {
        // Two ways to fail for size end up the same: an allocation that is refused, and a vector
        // asked to grow beyond its maximum, which throws length_error.
        exhausted = true;
    } catch (const std::length_error&) {
        exhausted = true;
    }
    if (exhausted)
        Log::warn("refreshSkinBindFrames - out of memory for the tangent frames of the rig of \"%s\": it keeps "
                  "the frames it had",
                  object.name.c_str());
    return changed;
}

}  // namespace qorv
