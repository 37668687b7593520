/*
 * Turns one sub-mesh into an interleaved vertex buffer and an index buffer for draws in UV space.
 * Build picks a source for each vector in turn, the mesh's own attribute first and a computed one
 * after it, then filters the triangles, transforms each vertex and uploads the result. The picked
 * sources are raw pointers into the mesh or into local copies, so those locals must outlive the
 * vertex loop. Vectors are normalised only in that loop, which lets the earlier steps hand over
 * vectors of any length.
 */
#include "bake/engine/BakerDestinationMesh.h"

#include "bake/engine/BakerMeshBuffers.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/TangentGenerator.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Face normals weighted by area, summed at each vertex: meshes read without normals
// still have a side to bake from.
std::vector<float> bakerDestinationFaceNormals(const Mesh& mesh, const float* positions, uint32_t stride) {
    // The sums are left unnormalised, and a vertex that no valid triangle uses stays zero.
    std::vector<float> normals((size_t)mesh.vertexCount * 3, 0.0f);
    for (uint32_t i = 0; i + 3 <= mesh.indexCount; i += 3) {
        const uint32_t* c = mesh.indices + i;
        // A triangle with an index past the vertices is left out, as build also does when it
        // collects the triangles to draw.
        if (c[0] >= mesh.vertexCount || c[1] >= mesh.vertexCount || c[2] >= mesh.vertexCount)
            continue;
        const float* a = positions + (size_t)c[0] * stride;
        const float* b = positions + (size_t)c[1] * stride;
        const float* d = positions + (size_t)c[2] * stride;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        // The cross product is as long as twice the triangle's area, which gives the weighting
        // without a further step: legs of 2 and 3 at a right angle add a vector of length 6, legs
        // of 1 and 1 a vector of length 1.
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t j = 0; j < 3; ++j)
                normals[(size_t)c[k] * 3 + j] += n[j];
    }
    return normals;
}

}  // namespace

namespace {

// The mesh's tangent and bitangent slots, or ones the method makes on a copy of its
// positions, normals, UVs and triangles (the user's mesh is left as it is). Empty when
// neither works.
SmartReference<Mesh> bakerDestinationTangents(const Mesh& mesh, const float* normals, uint32_t normalStride,
                                              int32_t method) {
    // Null here means that the mesh already has both slots. Failure below also gives null, and
    // build treats the two alike by reading the mesh itself.
    if (mesh.components(Mesh::AttribTangent) >= 3 && mesh.components(Mesh::AttribBitangent) >= 3)
        return nullptr;
    SmartReference<Mesh> copy(new Mesh(MeshDesc{mesh.indexCount, mesh.vertexCount, 0, false}));
    std::copy_n(mesh.indices, mesh.indexCount, copy->allocIndices(mesh.indexCount));
    // The copy is tightly packed with 3, 3 and 2 floats, whatever the strides of the mesh. The
    // reads below rely on build having checked that positions have at least 3 components and UVs
    // at least 2.
    float* positions = copy->allocAttrib(Mesh::AttribPosition, 3);
    float* normalsOut = copy->allocAttrib(Mesh::AttribNormal, 3);
    float* uvs = copy->allocAttrib(Mesh::AttribTexCoord, 2);
    const uint32_t ps = mesh.components(Mesh::AttribPosition), us = mesh.components(Mesh::AttribTexCoord);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        std::copy_n(mesh.attrib(Mesh::AttribPosition) + (size_t)v * ps, 3, positions + (size_t)v * 3);
        std::copy_n(normals + (size_t)v * normalStride, 3, normalsOut + (size_t)v * 3);
        std::copy_n(mesh.attrib(Mesh::AttribTexCoord) + (size_t)v * us, 2, uvs + (size_t)v * 2);
    }
    SmartReference<TangentGenerator> generator = TangentGenerator::create(method);
    SmartReference<Mesh> made = generator ? generator->generate(copy, true) : nullptr;
    // Build reads the tangents by the original vertex numbers, so a result with another vertex
    // count, such as one with split vertices, would put frames on the wrong vertices and is
    // refused.
    if (!made || made->vertexCount != mesh.vertexCount || made->components(Mesh::AttribTangent) < 3 ||
        made->components(Mesh::AttribBitangent) < 3)
        return nullptr;
    return made;
}

// The tangent-like vector d moved by the matrix, unit length (zero stays zero).
void bakerDestinationVectorTo(const matrix& world, const float* d, float* out) {
    float v[3];
    world.mulVector3fv(v, d, false);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int j = 0; j < 3; ++j)
        out[j] = length > 0.0f ? v[j] / length : 0.0f;
}


// The normal d taken to world space by the inverse transpose (inverse given), unit length.
void bakerDestinationNormalTo(const matrix& inverse, const float* d, float* out) {
    float n[3];
    // Row and column are swapped against a plain product, which makes this the transpose. With a
    // scale of 2 along x the inverse holds 0.5 there, so the normal (0.707, 0.707, 0) becomes
    // (0.354, 0.707, 0) and, at unit length, (0.447, 0.894, 0): it leans away from the stretched
    // axis.
    for (int j = 0; j < 3; ++j)
        n[j] = inverse[j * 4] * d[0] + inverse[j * 4 + 1] * d[1] + inverse[j * 4 + 2] * d[2];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int j = 0; j < 3; ++j)
        out[j] = length > 0.0f ? n[j] / length : 0.0f;
}

}  // namespace

std::unique_ptr<BakerDestinationMesh> BakerDestinationMesh::build(const SubMeshSceneObject& destination,
                                                                  bool useTransforms, int32_t tangentMethod,
                                                                  int32_t directionsFrom) {
    const MeshSceneObject* parent = destination.getParentMesh();
    const Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
    // Meshes that cannot be drawn in UV space are refused before any copying, and the helpers
    // count on these checks.
    if (!mesh || !mesh->indices)
        return nullptr;
    const float* uv = mesh->attrib(Mesh::AttribTexCoord);
    const float* positions = mesh->attrib(Mesh::AttribPosition);
    const uint32_t uvStride = mesh->components(Mesh::AttribTexCoord);
    const uint32_t positionStride = mesh->components(Mesh::AttribPosition);
    if (!uv || uvStride < 2 || !positions || positionStride < 3)
        return nullptr;
    const float* directions = nullptr;
    uint32_t directionStride = 0;
    // Declared outside the branch because directions may point into this mesh until the vertices
    // are written.
    SmartReference<Mesh> smoothed;
    const bool own = mesh->attrib(Mesh::AttribBakeDirection) && mesh->components(Mesh::AttribBakeDirection) >= 3;
    // The mesh's own bake vectors win for both -1 and 1. With 0 they are passed over even when
    // present, and with -1 a mesh without them goes on to its normals.
    if (directionsFrom != 0 && own) {
        directions = mesh->attrib(Mesh::AttribBakeDirection);
        directionStride = mesh->components(Mesh::AttribBakeDirection);
    } else if (directionsFrom == 1) {
        smoothed = new Mesh(MeshDesc{mesh->indexCount, mesh->vertexCount, 0, false});
        std::copy_n(mesh->indices, mesh->indexCount, smoothed->allocIndices(mesh->indexCount));
        float* copied = smoothed->allocAttrib(Mesh::AttribPosition, 3);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v)
            std::copy_n(positions + (size_t)v * positionStride, 3, copied + (size_t)v * 3);
        if (MeshEditor::generateBakeVectors(smoothed) && smoothed->attrib(Mesh::AttribBakeDirection)) {
            directions = smoothed->attrib(Mesh::AttribBakeDirection);
            directionStride = smoothed->components(Mesh::AttribBakeDirection);
        } else {
            Log::warn("bake: the smoothed cage directions of \"%s\" cannot be computed; its rays follow its normals",
                      parent->name.c_str());
        }
    }
    if (!directions && mesh->attrib(Mesh::AttribNormal) && mesh->components(Mesh::AttribNormal) >= 3) {
        directions = mesh->attrib(Mesh::AttribNormal);
        directionStride = mesh->components(Mesh::AttribNormal);
    }
    // Holds the storage that normals, and perhaps directions, point into, so it must not be
    // changed or go out of scope before the vertex loop ends.
    std::vector<float> faceNormals;
    // Normals are chosen apart from directions, because a vertex carries both and the two differ
    // when bake vectors are in use.
    const float* normals = mesh->attrib(Mesh::AttribNormal);
    uint32_t normalStride = mesh->components(Mesh::AttribNormal);
    if (!normals || normalStride < 3) {
        faceNormals = bakerDestinationFaceNormals(*mesh, positions, positionStride);
        normals = faceNormals.data();
        normalStride = 3;
    }
    // Reached only when the mesh has neither usable bake vectors nor usable normals, so the face
    // normals computed above serve as both.
    if (!directions) {
        directions = normals;
        directionStride = normalStride;
    }
    // The reference keeps the generated mesh alive while the tangent pointers below read from it.
    // If generation failed they read the original mesh, where either slot may be missing.
    const SmartReference<Mesh> madeTangents = bakerDestinationTangents(*mesh, normals, normalStride, tangentMethod);
    const Mesh& frameMesh = madeTangents ? *madeTangents : *mesh;
    const float* tangents = frameMesh.attrib(Mesh::AttribTangent);
    const float* bitangents = frameMesh.attrib(Mesh::AttribBitangent);
    const uint32_t tangentStride = frameMesh.components(Mesh::AttribTangent);
    const uint32_t bitangentStride = frameMesh.components(Mesh::AttribBitangent);

    auto result = std::make_unique<BakerDestinationMesh>();
    const SubMeshIndexRange& range = destination.getIndexRange();
    const uint32_t first = std::min(range.firstIndex, mesh->indexCount);
    // The count is clamped against what is left after first, so the sum cannot wrap. With 300
    // indices, a range of 30 from 290 ends at 300 and gives three triangles; the one index left
    // over is dropped.
    const uint32_t end = first + std::min(range.indexCount, mesh->indexCount - first);
    for (uint32_t i = first; i + 3 <= end; i += 3) {
        const uint32_t* c = mesh->indices + i;
        // Indices keep the numbering of the whole mesh, which is why every vertex is written below
        // and not just those of this sub-mesh.
        if (c[0] < mesh->vertexCount && c[1] < mesh->vertexCount && c[2] < mesh->vertexCount)
            result->indices.insert(result->indices.end(), c, c + 3);
    }
    if (result->indices.empty())
        return nullptr;
    const matrix world = useTransforms ? parent->getWorldTransform() : matrix();
    matrix inverse = world;
    // A matrix that cannot be inverted, such as one with a scale of 0 along an axis, leaves
    // normals and directions in their object-space orientation, while positions still go by the
    // world matrix.
    if (!inverse.invert())
        inverse = matrix();
    result->vertexData.resize((size_t)mesh->vertexCount * kFloatsPerVertex);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        // Offsets in floats: UV 0, position 2, direction 5, normal 8, tangent 11, bitangent 14,
        // ending at 17.
        float* out = &result->vertexData[(size_t)v * kFloatsPerVertex];
        out[0] = uv[(size_t)v * uvStride];
        out[1] = uv[(size_t)v * uvStride + 1];
        world.mulPoint3fv(out + 2, positions + (size_t)v * positionStride);
        // Directions go by the inverse transpose so that non-uniform scales keep them normal.
        bakerDestinationNormalTo(inverse, directions + (size_t)v * directionStride, out + 5);
        bakerDestinationNormalTo(inverse, normals + (size_t)v * normalStride, out + 8);
        // Tangents follow the surface: they go by the matrix itself.
        const float none[3] = {0, 0, 0};
        // A missing tangent or bitangent goes in as a zero vector, which the helper passes through
        // without dividing by its length.
        bakerDestinationVectorTo(world, tangents && tangentStride >= 3 ? tangents + (size_t)v * tangentStride : none,
                                 out + 11);
        bakerDestinationVectorTo(
            world, bitangents && bitangentStride >= 3 ? bitangents + (size_t)v * bitangentStride : none, out + 14);
    }

    // One pair and five triples make 2 + 15 = 17 floats, so this list, kFloatsPerVertex and the
    // offsets in the loop have to change together.
    rux::VertexLayoutDesc attributes;
    attributes.add(0, rux::VERTEX_FORMAT_FLOAT2, 0);
    for (uint8_t attribute = 1; attribute <= 5; ++attribute)
        attributes.add(attribute, rux::VERTEX_FORMAT_FLOAT3, 0);
    if (!bakerCreateMeshBuffers(result->vertexData, result->indices, attributes, result->vertexBuffer,
                                result->indexBuffer, result->layout)) {
        Log::error("bake: the destination mesh of \"%s\" could not be made", parent->name.c_str());
        return nullptr;
    }
    return result;
}

}  // namespace qorv
