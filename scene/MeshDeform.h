#pragma once
// The device passes of a mesh object's material deformation that run after the
// material's own pass, over the buffers of its MeshDeformStaging.
//
// Main thread only (the thread that owns the device).

#include <cstdint>

namespace qorv {

class Material;
class Mesh;
class MeshBuffer;
class MeshDeformStaging;
class MeshSceneObject;
struct SubMeshRenderable;

namespace MeshDeform {

// Thread groups for n items in groups of groupSize threads: (min(g, 65535),
// ceil(g / 65535), 1) with g = ceil(n / groupSize), so no dimension passes the device's
// 65535 and every item has a thread; the shader takes item (y * 65535 + x) * groupSize
// + thread and returns past n. n = 0 gives (0, 0, 1): nothing to dispatch.
struct DispatchShape {
    uint32_t x = 0, y = 0, z = 1;
};
DispatchShape dispatchShape(uint64_t n, uint32_t groupSize);

// Past the device's storage binding range the passes run in ranges of vertices
// (MeshDeformRanges), each binding the part of every buffer its vertices read; a mesh
// whose triangles or seam groups join vertices too far apart for one binding keeps its
// normals or open seams (logged).

// Sets every group of coincident vertices (a UV seam splits them) to the group's mean
// deformed position in the drawn buffer, so seams stay closed. The mesh's duplicate
// vertex map is built when it has none (kept in the mesh) and uploaded once. False
// (logged as an error) when the program, the map or the outputs cannot be made.
bool fuseUVSeams(Mesh& mesh, MeshBuffer& buffer, MeshDeformStaging& staging);

// Recomputes the drawn buffer's normals from its deformed positions (area-weighted
// face normals around each vertex, around its fused vertex when the staging's
// fusedValence is set, so seams share one normal) and makes the bind pose's tangents
// orthogonal to them; sets gpuNormals. The triangle list around each vertex is built
// for the mode in use (not taken from the mesh's cache, which may be the other mode) and
// uploaded once per mode. Under a triplanar material the tangents follow its projection
// (tiling, rotation and edge fade of its texture slot) rather than the bind pose. False
// (logged as an error) when a program, a map or an input cannot be made; the buffer is
// then unchanged.
bool computeNormals(Mesh& mesh, MeshBuffer& buffer, MeshDeformStaging& staging, const Material* material = nullptr);

// Writes the bind pose's tangent and normal words over the drawn buffer's attribute
// records (the packed or standard program as the buffer stores them), uploading the
// bind pose first when the staging lacks it. False (logged as an error) when a program
// cannot be built, or when the outputs or inputs cannot be made; the buffer is then
// unchanged.
bool restoreNormals(const Mesh& mesh, MeshBuffer& buffer, MeshDeformStaging& staging);

// Runs the material's deformation pass over the object's shown mesh (one sub-mesh's
// vertices when it covers part of it, else all): every vertex goes from its bind pose
// through the displacement and lands in the drawn buffer's position stream; seams are
// fused after it, and the normals are restored (displacement without "Generate
// Normals" after GPU normals) or left pending for finalizeMeshBuffer. The CPU mesh is
// not changed; it is made dynamic when it is not. False when the material does not
// deform vertices (parallax maps), or (logged) when there is no mesh, drawn buffer or
// compiled pass, when the device's binding range cannot hold a range of vertices, or when
// memory runs out (the drawn buffer then keeps what it had). True without work once
// deformation was given up for the object. Each run also rebuilds the renderable's
// second buffer (deformedMeshBuffer) from the undeformed mesh; restoring drops it.
bool renderComputeMesh(Material& material, MeshSceneObject& object, const SubMeshRenderable* subMesh);

// The entry points for a sub-mesh that gets, keeps or loses a displacing material:
// update runs renderComputeMesh (false when the material does not deform, deformation
// was given up, or the object has no mesh: logged); restore puts the undeformed
// vertices back into the drawn buffer (false when the mesh is not dynamic, logged, or
// nothing was staged for it).
bool updateDynamicMaterialMesh(Material& material, MeshSceneObject& object, const SubMeshRenderable* subMesh);
bool restoreDynamicMaterialMesh(MeshSceneObject& object);

// Brings the object's drawn vertices in line with its sub-meshes' materials, for the
// per-tick update after a material, a sub-mesh's material or the mesh changed: with
// displacing materials, every vertex goes back to the bind pose (when it was deformed
// before, so a sub-mesh that stopped displacing is not left moved) and each displacing
// sub-mesh is deformed, normals finalized; without any, deformed vertices are put back.
// Each sub-mesh whose vertices changed gets an EventMeshChange (not replaced). Reads
// the assigned materials, not shadow-catcher overrides. True when the drawn vertices
// changed; false without a mesh or a device.
bool refreshMaterialDeformation(MeshSceneObject& object);

// Computes the normals a deformation left pending (tangents framed by `material`'s
// texture slot when it projects triplanar). When that fails deformation is given up for
// the object (until its material or mesh changes) and its staging freed. Always true.
bool finalizeMeshBuffer(MeshSceneObject& object, const Material* material = nullptr);

}  // namespace MeshDeform

}  // namespace qorv
