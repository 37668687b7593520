#pragma once

#include "core/Function.h"
#include "core/SmartReference.h"
#include "core/Vector.h"

#include <string>

// Drops of materials, library items and layers onto a mesh in a 3D viewport, as the
// viewport hands them over once it found the sub-mesh under the drop point, and the
// pending scene preview of a material drag: which payload hovers which viewport. The
// preview's drawing on the meshes arrives with the materials window; meanwhile the
// drag-material guide reports the pending preview as active and holds its textures.
//
// When the project a drop lands in has a Material ID map, the layer a drop makes takes a
// colour mask selecting the ID colour under the pointer.
//
// Each drop returns whether it was handled. Main thread only.
//
// The viewports' side of material editing: it changes scene objects, which the material
// model never names, and reads the viewport it is dropped on.

namespace qorv {

class DragPayload;
class DragPayloadLayers;
class DragPayloadLibrary;
class Layer;
class LayerProject;
class Material;
class PainterSceneObject;
class SubMeshSceneObject;
class TextureResourceSet;
class Viewport;
struct CanvasInputParams;
struct VPInputParams;

class MaterialAssignment {
public:
    // What drops need of the tools above the viewports; for a project with a Material
    // ID map: the texture coordinates under the pointer on a sub-mesh (through the
    // material's texture transform), the colour of a texture set there, and one more
    // selected colour of a colour-selection mask layer. The program installs them;
    // without `sampleUV` such a drop finds no coordinates and changes nothing.
    struct DropHooks {
        Function<bool(const VPInputParams& params, const SubMeshSceneObject* subMesh, float& u, float& v)> sampleUV;
        Function<vec4(const TextureResourceSet* set, float u, float v, const LayerProject* project,
                      const SubMeshSceneObject* subMesh)>
            sampleColor;
        Function<bool(Layer& mask, const vec4& color, const SubMeshSceneObject* subMesh, float u, float v)>
            addDropColor;
        // A brush dropped on a mesh: where the pointer meets the sub-mesh (world point and
        // normal), and the new decal layer's projector placed there (false when the layer
        // is no decal).
        Function<bool(const VPInputParams& params, const SubMeshSceneObject* subMesh, vec4& point, vec4& normal)>
            sampleSurface;
        Function<bool(Layer& decal, const vec4& point, const vec4& normal)> placeDecal;
    };
    static DropHooks hooks;

    // Forgets the pending preview and hands the drag guide no textures.
    static void clearScenePreview();
    // Records the payload and the viewport as the pending preview while the drag point
    // lies inside the viewport and the payload is a material, a library material (kind
    // 2) or a smart material (kind 5); otherwise clears it. The drag guide is handed the
    // selected project's ID map for a library material or smart material, for layers,
    // and for a material over the 2D canvas; else none.
    static void checkDrawScenePreview(const SmartReference<DragPayload>& payload, Viewport* viewport);
    // The pending preview's viewport and payload; null when none. The viewport is not
    // owned: a viewport clears a preview naming it when it goes.
    static Viewport* getScenePreviewViewport();
    static DragPayload* getScenePreviewPayload();
    // Hands the set to the scene's drag-material guide; nothing without one.
    static bool setScenePreviewTextures(TextureResourceSet* set);
    // The selected project's Material ID map, else its Object ID map, else a white set;
    // null without a selected project or when it is linked to no material.
    static SmartReference<TextureResourceSet> getLinkedIDTextureMap();
    // The sub-mesh takes the material (undo step "Assign Material"); false without one.
    static bool dragDropMaterial(const VPInputParams& params, Material* material, SubMeshSceneObject* subMesh);
    // A library material (kind 2) dropped on a mesh the selected texture project paints
    // (its material is linked to that project) becomes a fill layer of the project;
    // on any other mesh it is applied to the sub-mesh, which becomes the selection, by
    // the scene's library-material command. A smart material (kind 5) becomes layers of
    // the selected project. A brush (kind 7) becomes a decal layer, placed where it was
    // dropped, of the project that paints the mesh, which becomes the selected one.
    // Other kinds are not dropped on meshes: false.
    static bool dragDropLibrary(const VPInputParams& params, const DragPayloadLibrary& payload,
                                SubMeshSceneObject* subMesh);
    // Dragged layers dropped on a mesh of the selected project that has a Material ID
    // map get a colour mask selecting the ID colour under the pointer (a second drop
    // adds its colour to the same mask); without the map nothing changes: false.
    static bool dragDropLayers(const VPInputParams& params, const DragPayloadLayers& payload,
                               SubMeshSceneObject* subMesh);

    // The 2D canvas shows the selected project: a material (scene or library) becomes a
    // fill layer of it and a smart material its layers. A material linked to the
    // project is refused (a project cannot fill with its own material), as is any drop
    // without a selected project. Layers get colour masks as on a mesh.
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
