#pragma once

// The traceable scene's placeholder, traced alone when no mesh is visible to rays so the
// scene structure is never built empty: one degenerate triangle at the origin (three
// zero indices, every vertex zero), identity transforms, one sub-mesh over indices 0 to
// 2 drawn with the given material, key 0, never hidden.

#include "render/TraceableMesh.h"

namespace qorv {

class Material;

class EmptyTraceableMesh : public TraceableMesh {
public:
    EmptyTraceableMesh(bool hardware, SmartReference<Material> material);
    ~EmptyTraceableMesh() override;

    const MeshRenderable* getRenderable() const override { return &mRenderable; }
    void getSubmeshRenderables(std::vector<const SubMeshRenderable*>& out, bool) const override
    {
        out.push_back(&mSubMesh);
    }
    const Mesh* getMesh() const override { return mMesh.get(); }
    uint64_t computeHash(bool) const override { return 0; }
    bool getHiddenForTrace() const override { return false; }
    // Which path its mesh structure was made for.
    bool isHardware() const { return mHardware; }

private:
    bool mHardware;
    SmartReference<Mesh> mMesh;
    MeshRenderable mRenderable;
    SubMeshRenderable mSubMesh;
};

}  // namespace qorv
