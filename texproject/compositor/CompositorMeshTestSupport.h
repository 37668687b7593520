#pragma once
// Test support of the compositor's mesh tests: a mesh of planar quad faces with their
// texture coordinates, and a scene holding it under one material with a texture
// project linked to it.

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <array>
#include <cstring>
#include <vector>

namespace qorv {
namespace testing {

// One planar face: its four corners' texture coordinates and positions (bilinear in
// between, so a texel's expected position is the face's map of its UV) and its normal.
struct GBufferTestFace {
    std::array<float, 2> uvMin, uvMax;
    // position = origin + (u - uMin) / (uMax - uMin) * du + (v - vMin) / (vMax - vMin) * dv
    std::array<float, 3> origin, du, dv, normal;
};

inline SmartReference<Mesh> gbufferTestMesh(const std::vector<GBufferTestFace>& faces)
{
    MeshDesc desc;
    desc.vertexCount = uint32_t(4 * faces.size());
    desc.indexCount = uint32_t(6 * faces.size());
    desc.wireframeIndexCount = uint32_t(8 * faces.size());
    SmartReference<Mesh> mesh(new Mesh(desc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (size_t f = 0; f < faces.size(); ++f) {
        const GBufferTestFace& face = faces[f];
        for (uint32_t corner = 0; corner < 4; ++corner) {
            const float a = float(corner & 1), b = float(corner >> 1);
            const uint32_t v = uint32_t(4 * f + corner);
            uv[2 * v] = face.uvMin[0] + a * (face.uvMax[0] - face.uvMin[0]);
            uv[2 * v + 1] = face.uvMin[1] + b * (face.uvMax[1] - face.uvMin[1]);
            for (int c = 0; c < 3; ++c) {
                p[3 * v + c] = face.origin[c] + a * face.du[c] + b * face.dv[c];
                n[3 * v + c] = face.normal[c];
            }
        }
        const uint32_t base = uint32_t(4 * f);
        const uint32_t tri[6] = {base, base + 1, base + 3, base, base + 3, base + 2};
        std::memcpy(mesh->indices + 6 * f, tri, sizeof tri);
        const uint32_t lines[8] = {base, base + 1, base + 1, base + 3, base + 3, base + 2, base + 2, base};
        std::memcpy(mesh->wireframeIndices + 8 * f, lines, sizeof lines);
    }
    return mesh;
}

// A scene with one mesh of the faces under one material, and a project linked to it.
struct GBufferTestScene {
    // `split`: the faces from that one on form a second sub-mesh of the same object.
    // `into`: a scene to add them to (the editor's), else one of their own.
    GBufferTestScene(const std::vector<GBufferTestFace>& faces, uint32_t width, uint32_t height, size_t split = 0,
                     Scene* into = nullptr)
        : scene(into ? SmartReference<Scene>(into) : SmartReference<Scene>(new Scene(nullptr, true)))
    {
        SmartReference<Material> paint = scene->materials.create("Paint");
        object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(gbufferTestMesh(faces), 0);
        const uint32_t indices = object->getMesh()->indexCount, lines = object->getMesh()->wireframeIndexCount;
        const uint32_t firstSplit = split ? uint32_t(6 * split) : indices;
        sub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(paint, 0, firstSplit, 0, split ? uint32_t(8 * split) : lines);
        if (split) {
            second = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
            object->addChild(second.get(), false);
            second->setSubMesh(paint, firstSplit, indices - firstSplit, uint32_t(8 * split), lines - uint32_t(8 * split));
        }
        project.owner = object.get();
        project.name = "GBufferTest";
        project.options.width = width;
        project.options.height = height;
        project.linkedMaterials = {paint.get()};
        project.validateLinkedMeshes();
    }
    SmartReference<Scene> scene;
    SmartReference<MeshSceneObject> object;
    SmartReference<SubMeshSceneObject> sub;
    SmartReference<SubMeshSceneObject> second;
    LayerProject project;
};

} // namespace testing
} // namespace qorv
