#include "scene/SkinBindFrames.h"

#include "anim/ImportedAnimationSet.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/TangentGenerator.h"
#include "scene/MeshSceneObject.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// The mesh's triangles over the rig's rest positions, with its first texture coordinates.
SmartReference<Mesh> skinBindMesh(const AnimationDeformerSkeleton& skeleton, const Mesh& mesh)
{
    MeshDesc desc = mesh.desc();
    desc.wireframeIndexCount = 0;
    desc.dynamic = false;
    SmartReference<Mesh> bind(new Mesh(desc));
    std::memcpy(bind->allocIndices(mesh.indexCount), mesh.indices, size_t(mesh.indexCount) * sizeof(uint32_t));
    std::copy(skeleton.restPositions.begin(), skeleton.restPositions.end(), bind->allocAttrib(Mesh::AttribPosition, 3));
    if (const float* uv = mesh.attrib(Mesh::AttribTexCoord)) {
        const uint32_t width = mesh.components(Mesh::AttribTexCoord);
        float* to = bind->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            std::copy_n(uv + size_t(v) * width, 2, to + size_t(v) * 2);
    }
    return bind;
}

void skinTakeSlot(const Mesh& from, uint32_t slot, std::vector<float>& to)
{
    const uint32_t width = from.components(slot);
    const float* values = from.attrib(slot);
    to.resize(size_t(from.vertexCount) * 3);
    for (uint32_t v = 0; v < from.vertexCount; ++v)
        std::copy_n(values + size_t(v) * width, 3, &to[size_t(v) * 3]);
}

bool skinHasSlot(const Mesh& mesh, uint32_t slot) { return mesh.attrib(slot) && mesh.components(slot) >= 3; }

}  // namespace

bool refreshSkinBindFrames(AnimationDeformerSkeleton& skeleton, const MeshSceneObject& object, const Mesh& mesh)
{
    const int32_t method = std::max(object.getRenderable().tangentMode, 0);
    const bool checkNormals = !skeleton.restNormalsChecked;
    if (skeleton.tangentMethod == method && !checkNormals)
        return false;
    // Recorded first: a mesh that cannot get frames is not tried again every pose.
    skeleton.tangentMethod = method;
    skeleton.restNormalsChecked = true;
    const uint32_t vertices = mesh.vertexCount;
    const size_t floats = size_t(vertices) * 3;
    if (skeleton.linkedVertexCount() != vertices || skeleton.restPositions.size() != floats ||
        skeleton.restNormals.size() != floats || !mesh.indices) {
        Log::warn("refreshSkinBindFrames - the rig of \"%s\" does not match its mesh", object.name.c_str());
        return false;
    }
    SmartReference<Mesh> bind = skinBindMesh(skeleton, mesh);
    bool changed = false;
    if (checkNormals &&
        std::all_of(skeleton.restNormals.begin(), skeleton.restNormals.end(), [](float v) { return v == 0.0f; })) {
        if (!MeshEditor::generateNormals(bind))
            return false;
        skinTakeSlot(*bind, Mesh::AttribNormal, skeleton.restNormals);
        changed = true;
    } else {
        std::copy(skeleton.restNormals.begin(), skeleton.restNormals.end(), bind->allocAttrib(Mesh::AttribNormal, 3));
    }
    // The layout is kept: the rig's vertices are the mesh's.
    SmartReference<TangentGenerator> generator = TangentGenerator::create(method);
    SmartReference<Mesh> made = generator ? generator->generate(bind, true) : nullptr;
    if (!made || made->vertexCount != vertices || !skinHasSlot(*made, Mesh::AttribTangent) ||
        !skinHasSlot(*made, Mesh::AttribBitangent)) {
        Log::warn("refreshSkinBindFrames - no tangent frames for the rig of \"%s\"", object.name.c_str());
        return changed;
    }
    skinTakeSlot(*made, Mesh::AttribTangent, skeleton.restTangents);
    skinTakeSlot(*made, Mesh::AttribBitangent, skeleton.restBitangents);
    return true;
}

}  // namespace qorv
