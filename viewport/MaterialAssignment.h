#pragma once

#include "core/SmartReference.h"

#include <string>

// Drops of materials, library items and layers onto a mesh in a 3D viewport, as the
// viewport hands them over once it found the sub-mesh under the drop point, and the
// pending scene preview of a material drag: which payload hovers which viewport. The
// preview's drawing arrives with the materials window; the drag-material guide reports
// the pending preview as active meanwhile.
//
// Each drop returns whether it was handled. Main thread only.
//
// The viewports' side of material editing: it changes scene objects, which the material
// model never names, and reads the viewport it is dropped on.

namespace qorv {

class DragPayload;
class DragPayloadLayers;
class DragPayloadLibrary;
class Material;
class PainterSceneObject;
class SubMeshSceneObject;
class Viewport;
struct CanvasInputParams;
struct VPInputParams;

class MaterialAssignment {
public:
    // Forgets the pending preview.
    static void clearScenePreview();
    // Records the payload and the viewport as the pending preview while the drag point
    // lies inside the viewport and the payload is a material, a library material (kind
    // 2) or a smart material (kind 5); otherwise clears it.
    static void checkDrawScenePreview(const SmartReference<DragPayload>& payload, Viewport* viewport);
    // The pending preview's viewport and payload; null when none. The viewport is not
    // owned: a viewport clears a preview naming it when it goes.
    static Viewport* getScenePreviewViewport();
    static DragPayload* getScenePreviewPayload();
    // The sub-mesh takes the material (undo step "Assign Material"); false without one.
    static bool dragDropMaterial(const VPInputParams& params, Material* material, SubMeshSceneObject* subMesh);
    // A library material (kind 2) dropped on a mesh the selected texture project paints
    // (its material is linked to that project) becomes a fill layer of the project;
    // on any other mesh it is applied to the sub-mesh, which becomes the selection, by
    // the scene's library-material command. A smart material (kind 5) becomes layers of
    // the selected project. Other kinds are not dropped on meshes: false.
    static bool dragDropLibrary(const VPInputParams& params, const DragPayloadLibrary& payload,
                                SubMeshSceneObject* subMesh);
    // Layers arrive with the layer stack: false.
    static bool dragDropLayers(const VPInputParams& params, const DragPayloadLayers& payload,
                               SubMeshSceneObject* subMesh);

    // The 2D canvas shows the selected project: a material (scene or library) becomes a
    // fill layer of it and a smart material its layers. A material linked to the
    // project is refused (a project cannot fill with its own material), as is any drop
    // without a selected project. Layers arrive with the layer stack: false.
    static bool dragDropMaterial(const CanvasInputParams& params, Material* material);
    static bool dragDropLibrary(const CanvasInputParams& params, const DragPayloadLibrary& payload);
    static bool dragDropLayers(const CanvasInputParams& params, const DragPayloadLayers& payload);

    // The content library's load into the selected project, next to the first of the
    // outermost selected layers: a material file as a fill layer, a smart material as
    // its layers. False without a selected project or when nothing could be read.
    static bool applyMaterial(const std::string& path);
    static bool applySmartMaterial(const std::string& path);
    // The texture-project object of the editor's scene linked to the material (the
    // first in scene order), or null.
    static PainterSceneObject* findLinkedPaintObject(const Material* material);
};

}  // namespace qorv
