#pragma once

// Test-only mesh objects for the mesh structure tests: a strip of triangles on the CPU
// and a draw record whose mesh buffer states the triangle count the backing sums.

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "render/MeshAccelerationStructure.h"
#include "render/SceneRenderTypes.h"

#include <vector>

namespace qorv::testing {

using MAS = MeshAccelerationStructure;

// No device buffers: only the counts are set.
struct FakeObject {
    FakeObject(uint32_t cpuTriangles, uint32_t bufferTriangles, const std::vector<uint32_t>& subMeshTriangles)
        : mesh(new Mesh(MeshDesc{cpuTriangles * 3, cpuTriangles + 2, 0, false})), subMeshes(subMeshTriangles.size())
    {
        uint32_t* indices = mesh->allocIndices(cpuTriangles * 3);
        for (uint32_t t = 0; t < cpuTriangles; ++t)
            for (uint32_t k = 0; k < 3; ++k)
                indices[t * 3 + k] = t + k;
        float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
        for (uint32_t v = 0; v < cpuTriangles + 2; ++v) {
            p[v * 3 + 0] = float(v / 2);
            p[v * 3 + 1] = float(v % 2);
            p[v * 3 + 2] = 0.0f;
        }
        renderable.meshBuffer = new MeshBuffer();
        renderable.meshBuffer->mIndexCount = bufferTriangles * 3;
        uint32_t first = 0;
        for (size_t i = 0; i < subMeshTriangles.size(); ++i) {
            subMeshes[i].meshRenderable = &renderable;
            subMeshes[i].range.firstIndex = first;
            subMeshes[i].range.indexCount = subMeshTriangles[i] * 3;
            first += subMeshTriangles[i] * 3;
        }
    }
    std::vector<const SubMeshRenderable*> list() const
    {
        std::vector<const SubMeshRenderable*> out;
        for (const SubMeshRenderable& s : subMeshes)
            out.push_back(&s);
        return out;
    }
    SmartReference<MAS> make(MeshAccelerationStructureBacking& backing)
    {
        return MAS::createSoftware(backing, mesh.get(), list(), false);
    }

    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    std::vector<SubMeshRenderable> subMeshes;
};

}  // namespace qorv::testing
