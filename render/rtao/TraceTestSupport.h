#pragma once

// Test-only objects shared by the ray-tracing tests: materials described by a table
// instead of their subroutines, a strip of triangles on the CPU with a draw record whose
// mesh buffer states the triangle count the backing sums, and that object as the
// traceable scene lists it.

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "render/MeshAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"

#include <map>
#include <vector>

namespace qorv::testing {

using MAS = MeshAccelerationStructure;

// Materials as the traceable scene reads them, from a table the test fills; installed
// as the scene's material description while it lives.
class FakeMaterialTraits {
public:
    FakeMaterialTraits()
    {
        table().clear();
        TraceableScene::describeMaterial = describe;
    }
    ~FakeMaterialTraits()
    {
        TraceableScene::describeMaterial = nullptr;
        table().clear();
    }
    FakeMaterialTraits(const FakeMaterialTraits&) = delete;
    FakeMaterialTraits& operator=(const FakeMaterialTraits&) = delete;

    // A new material the scene reads as the traits.
    SmartReference<Material> material(const TraceMaterialTraits& traits)
    {
        SmartReference<Material> m(new Material());
        table()[m.get()] = traits;
        return m;
    }
    // Changes what an existing material reads as.
    void set(const Material* material, const TraceMaterialTraits& traits) { table()[material] = traits; }

private:
    static std::map<const Material*, TraceMaterialTraits>& table()
    {
        static std::map<const Material*, TraceMaterialTraits> traits;
        return traits;
    }
    static TraceMaterialTraits describe(const Material* material)
    {
        auto it = table().find(material);
        return it == table().end() ? TraceMaterialTraits{} : it->second;
    }
};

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

// A FakeObject as the traceable scene lists it, under a fixed key.
struct FakeTraceable : TraceableMesh {
    FakeTraceable(FakeObject& o, uint64_t key) : object(o), key(key) {}
    const MeshRenderable* getRenderable() const override { return &object.renderable; }
    void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool) const override
    {
        for (const SubMeshRenderable& s : object.subMeshes)
            out.push_back(&s);
    }
    const Mesh* getMesh() const override { return object.mesh.get(); }
    uint64_t computeHash(bool) const override { return key; }
    bool getHiddenForTrace() const override { return false; }

    FakeObject& object;
    uint64_t key;
};

}  // namespace qorv::testing
