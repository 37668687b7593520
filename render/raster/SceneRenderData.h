#pragma once

// The render data of one renderer: the scene's sub-mesh renderables sorted into
// shading groups (materials whose shaders share a signature), one "Renderables" record
// per renderable of the slice, and per group the packed material-layer parameters, tile
// descriptions and displacement parameters its shaders read. Rebuilt by `update`
// whenever the scene changed, then read-only and bound every frame.
//
// "Renderables" record (kRecordSize bytes, one for every renderable of the slice so a
// renderable's `index` always reaches its own record; all zero for one without a mesh
// buffer):
//   0   bindless index of the mesh buffer's index buffer | mesh buffer flags
//   4   first triangle (first index / 3) when passFirstIndex, else 0
//   8   primary texture-coordinate offsets (2 floats; NaNs when stored unpacked)
//   16  secondary texture-coordinate offsets, same rule
//   24  world transform as x, y, z axis and translation columns of 3 floats
//   72  inverse world transform, same layout
//   120 casts shadows (0 or 1)
//   124 second (deformed) mesh buffer's index | flags for triplanar materials, else 0
// Shading entry (8 bytes per renderable of the slice, by `index`): the group's signature
// and the renderable's paramOffset; zero for a renderable without a mesh buffer.
//
// Main thread only.

#include "core/AxisBounds.h"
#include "core/Slice.h"
#include "core/SmartReference.h"
#include "render/Binder.h"
#include "render/MaterialRenderer.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rux {
class Buffer;
class GlobalBindingSet;
}  // namespace rux

namespace qorv {

class Material;
class MeshBuffer;
class Scene;
class ShaderPermutation;
struct SceneRenderOptions;
struct SubMeshRenderable;
struct MeshRenderable;

class SceneRenderData {
public:
    static constexpr uint32_t kRecordSize = 128;

    struct ShadingGroup {
        SmartReference<Material> material;
        uint32_t signature = 0;
        uint32_t count = 0;
        std::unique_ptr<rux::Buffer> materialParams;
        std::unique_ptr<rux::Buffer> tileDescs;
        std::unique_ptr<rux::Buffer> displacementParams;
    };
    struct ShadingEntry {
        uint32_t signature = 0;
        uint32_t paramOffset = 0;
    };

    explicit SceneRenderData(MaterialRenderer renderer);
    ~SceneRenderData();
    SceneRenderData(const SceneRenderData&) = delete;
    SceneRenderData& operator=(const SceneRenderData&) = delete;

    void clear();
    void update(const Scene* scene, const SceneRenderOptions& options, Slice<const SubMeshRenderable* const> renderables);
    // The renderables ordered by their mesh renderable's sort key, then first index.
    static std::vector<const SubMeshRenderable*> gatherRenderables(Slice<const SubMeshRenderable* const> renderables);
    // The group with that signature, or the group count.
    uint32_t getShadingGroupID(uint32_t signature) const;
    // Binds the group's shader for the pass and permutation and its buffers; false (and
    // nothing bound) when the shader is not ready.
    bool bindShadingGroup(uint32_t group, uint32_t pass, const ShaderPermutation* permutation);
    // Builds the group's shader for every material pass whose bit is set (passes 0 to 23).
    void buildShadingGroup(uint32_t group, uint32_t passMask, const ShaderPermutation* permutation);
    void bindResources();
    void unbindResources();

    // Writes one "Renderables" record into the binder (reserve and commit).
    static void writeRenderableRecord(Binder& binder, const MeshRenderable& mesh, uint32_t firstIndex, bool triplanar);
    // The flag word or-ed into a record's buffer index.
    static uint32_t getMeshBufferFlags(const MeshBuffer& buffer);
    // Makes the mesh buffer's streams resident; the index buffer's bindless index.
    static uint32_t bindComputeBuffers(Binder& binder, const MeshBuffer& buffer);

    bool passFirstIndex = false;
    MaterialRenderer materialRenderer;
    RenderableSet set;
    std::unique_ptr<rux::Buffer> renderablesBuffer;
    std::vector<ShadingGroup> groups;
    std::unique_ptr<rux::Buffer> renderableShading;
    // The CPU copy of the shading table, by `index`.
    std::vector<ShadingEntry> shadingEntries;
    std::unique_ptr<rux::GlobalBindingSet> bindingSet;
    AxisBounds bounds = AxisBounds::INVALID;
    uint32_t triangleCounts[2] = {0, 0};

private:
    // What material bindings take as their renderer: only its kind is read.
    SceneRenderer mRendererKind;
};

}  // namespace qorv
