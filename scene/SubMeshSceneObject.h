#pragma once

// One material range of a mesh ("SMHO"): a run of triangle and wireframe indices
// in its parent mesh object's mesh, and the material drawn there. It owns no
// geometry; it registers its draw record with the scene while it is visible.

#include "geometry/SparseMesh.h"
#include "render/SceneRenderTypes.h"
#include "scene/SceneObject.h"

namespace qorv {

class HairSceneObject;
class MeshSceneObject;

class SubMeshSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = fourCC("SMHO");
    static constexpr uint32_t kFlags = 0x12e2;

    explicit SubMeshSceneObject(Scene* scene);
    // Tells freeingHook first: whoever keeps raw pointers to sub-meshes past their
    // scene's edits (a mesh deleted, an undo rebuilding the scene) lets go of this one.
    ~SubMeshSceneObject() override;
    static void (*freeingHook)(const SubMeshSceneObject* subMesh);
    uint32_t getType() const override { return kType; }

    void parentChanged() override;
    void hideChanged() override;
    const AxisBounds* getBounds() const override;
    bool rayIntersect(const vec4& origin, const vec4& direction, float& distance, bool, float, bool) const override;
    void handleEvent(const Event* event) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    void collectDeps(std::vector<Dependency>& out) const override;
    // "Submesh" with its "Info": the triangles and the index span shown.
    void placeGUI(AutoWindow* window) override;

    // Sets the range (active and saved) and the material (null: "Default"). A range
    // reaching past the parent mesh's index or wireframe counts is clamped to them.
    void setSubMesh(const SmartReference<Material>& material, uint32_t firstIndex, uint32_t indexCount,
                    uint32_t firstWireframeIndex, uint32_t wireframeIndexCount);
    void setIndexRange(const SubMeshIndexRange& range) { renderable.range = range; }
    const SubMeshIndexRange& getIndexRange() const { return renderable.range; }
    const SubMeshIndexRange& getSavedRange() const { return savedRange; }
    Material* getMaterial() const { return renderable.material.get(); }
    Material* getEffectiveMaterial() const;
    void setMaterial(const SmartReference<Material>& material, bool quiet);
    MeshSceneObject* getParentMesh() const;
    // The groom whose strand mesh this range draws, or null.
    HairSceneObject* getParentGroom() const;
    Mesh* getMesh() const;
    // The triangles the sparse mesh mask reads: this object's id, the parent mesh
    // object's CPU mesh and GPU buffers, and the active index range. Without a mesh
    // parent, mesh and buffers are null and the mask selects nothing.
    SparseMesh::Source getSparseSource() const;
    const SubMeshRenderable& getRenderable() const { return renderable; }

    SubMeshIndexRange savedRange;
    SubMeshRenderable renderable;
};

}  // namespace qorv
