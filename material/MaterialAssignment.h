#pragma once

// Drops of materials, library items and layers onto a mesh in a 3D viewport, as the
// viewport hands them over once it found the sub-mesh under the drop point. The
// material-assignment preview (a dragged material shown on the mesh under the pointer)
// arrives with the materials window; until then there is no preview to clear.
//
// Each drop returns whether it was handled. Main thread only.
//
// Compiled with the scene model (it changes scene objects), which the material library
// never links.

namespace qorv {

class DragPayloadLayers;
class DragPayloadLibrary;
class Material;
class SubMeshSceneObject;
struct VPInputParams;

class MaterialAssignment {
public:
    static void clearScenePreview() {}
    // The sub-mesh takes the material (undo step "Assign Material"); false without one.
    static bool dragDropMaterial(const VPInputParams& params, Material* material, SubMeshSceneObject* subMesh);
    // A library material (kind 2) is applied to the sub-mesh, which becomes the
    // selection, by the scene's library-material command. Smart materials (kind 5)
    // arrive with the texture project model, and other kinds are not dropped on meshes:
    // false.
    static bool dragDropLibrary(const VPInputParams& params, const DragPayloadLibrary& payload,
                                SubMeshSceneObject* subMesh);
    // Layers arrive with the layer stack: false.
    static bool dragDropLayers(const VPInputParams& params, const DragPayloadLayers& payload,
                               SubMeshSceneObject* subMesh);
};

}  // namespace qorv
