#pragma once
// Meshes and scene objects for the sticker tests: grids bent into a plane, a cylinder
// and a sphere, each one mesh object with one sub-mesh over all of its triangles.

#include "geometry/Mesh.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace qorv::test {

struct StickerSurfacePoint {
    vec3 position, tangent, bitangent, normal;
};

// A grid of nu x nv quads over (s, t) in [0, 1]^2, two triangles each, wound so that
// cross(t direction, s direction) is the face normal. Column nu repeats column 0's
// positions exactly when `wrapS` (a closed surface with a UV seam there).
inline SmartReference<Mesh> stickerGridMesh(uint32_t nu, uint32_t nv, bool wrapS,
                                            const std::function<StickerSurfacePoint(float s, float t)>& at)
{
    const uint32_t columns = nu + 1, rows = nv + 1;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6 * nu * nv, columns * rows, 0});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* tg = mesh->allocAttrib(Mesh::AttribTangent, 3);
    float* b = mesh->allocAttrib(Mesh::AttribBitangent, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < columns; ++i) {
            const uint32_t v = j * columns + i;
            const uint32_t si = wrapS && i == nu ? 0 : i;
            const StickerSurfacePoint q = at((float)si / (float)nu, (float)j / (float)nv);
            for (int a = 0; a < 3; ++a) {
                p[3 * v + a] = q.position[a];
                n[3 * v + a] = q.normal[a];
                tg[3 * v + a] = q.tangent[a];
                b[3 * v + a] = q.bitangent[a];
            }
            uv[2 * v] = (float)i / (float)nu;
            uv[2 * v + 1] = (float)j / (float)nv;
        }
    uint32_t* index = mesh->indices;
    for (uint32_t j = 0; j < nv; ++j)
        for (uint32_t i = 0; i < nu; ++i) {
            const uint32_t a = j * columns + i, bb = a + 1, c = a + columns, d = c + 1;
            const uint32_t quad[6] = {a, c, d, a, d, bb};
            for (uint32_t k = 0; k < 6; ++k)
                *index++ = quad[k];
        }
    return mesh;
}

// A side x side plane in y = 0 centred on the origin, facing +y, n x n quads.
inline SmartReference<Mesh> stickerPlaneMesh(uint32_t n, float side = 1.0f)
{
    return stickerGridMesh(n, n, false, [side](float s, float t) {
        return StickerSurfacePoint{{side * (s - 0.5f), 0, side * (t - 0.5f)}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    });
}

// Two n x n planes side by side in one mesh (the second moved 3 along x), sharing no
// vertex: two islands of one mesh.
inline SmartReference<Mesh> stickerTwoPlanesMesh(uint32_t n)
{
    SmartReference<Mesh> a = stickerPlaneMesh(n);
    SmartReference<Mesh> both = new Mesh(MeshDesc{2 * a->indexCount, 2 * a->vertexCount, 0});
    for (uint32_t slot : {Mesh::AttribPosition, Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent,
                          Mesh::AttribTexCoord}) {
        const uint32_t c = a->components(slot);
        float* out = both->allocAttrib(slot, c);
        std::memcpy(out, a->attrib(slot), sizeof(float) * c * a->vertexCount);
        std::memcpy(out + c * a->vertexCount, a->attrib(slot), sizeof(float) * c * a->vertexCount);
        if (slot == Mesh::AttribPosition)
            for (uint32_t v = a->vertexCount; v < both->vertexCount; ++v)
                out[3 * v] += 3.0f;
    }
    for (uint32_t i = 0; i < a->indexCount; ++i) {
        both->indices[i] = a->indices[i];
        both->indices[a->indexCount + i] = a->indices[i] + a->vertexCount;
    }
    return both;
}

// A cylinder of radius r around y, y in [-height / 2, height / 2], facing outwards.
// Column i sits at angle (i + 0.5) 2 pi / nu, so angle 0 lies mid-facet next to the seam.
inline SmartReference<Mesh> stickerCylinderMesh(uint32_t nu, uint32_t nv, float r = 1.0f, float height = 2.0f)
{
    return stickerGridMesh(nu, nv, true, [=](float s, float t) {
        const double a = ((double)s * nu + 0.5) * 2.0 * M_PI / nu;
        const float c = (float)std::cos(a), si = (float)std::sin(a);
        return StickerSurfacePoint{{r * c, height * (t - 0.5f), r * si}, {-si, 0, c}, {0, 1, 0}, {c, 0, si}};
    });
}

// A unit sphere: longitude (i + 0.5) 2 pi / nu, latitude from -pi / 2 to pi / 2.
inline SmartReference<Mesh> stickerSphereMesh(uint32_t nu, uint32_t nv)
{
    return stickerGridMesh(nu, nv, true, [=](float s, float t) {
        const double a = ((double)s * nu + 0.5) * 2.0 * M_PI / nu;
        const double lat = ((double)t - 0.5) * M_PI;
        const float x = (float)(std::cos(lat) * std::cos(a)), y = (float)std::sin(lat),
                    z = (float)(std::cos(lat) * std::sin(a));
        return StickerSurfacePoint{{x, y, z},
                                   {(float)-std::sin(a), 0, (float)std::cos(a)},
                                   {0, 1, 0},
                                   {x, y, z}};
    });
}

// A mesh object under the scene's root with one sub-mesh per index range given
// (first index, index count); all triangles in one sub-mesh when none are given.
struct StickerMeshObject {
    SmartReference<MeshSceneObject> object;
    std::vector<SmartReference<SubMeshSceneObject>> submeshes;

    StickerMeshObject(Scene* scene, const SmartReference<Mesh>& mesh,
                      std::vector<std::pair<uint32_t, uint32_t>> ranges = {})
    {
        object = new MeshSceneObject(scene);
        scene->addObject(object);
        object->setMesh(mesh, 0);
        if (ranges.empty())
            ranges.push_back({0, mesh->indexCount});
        for (const auto& [first, count] : ranges) {
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
            object->addChild(sub.get(), false);
            sub->setSubMesh(nullptr, first, count, 0, 0);
            submeshes.push_back(sub);
        }
    }
    SubMeshSceneObject* sub(size_t i = 0) const { return submeshes[i].get(); }
};

}  // namespace qorv::test
