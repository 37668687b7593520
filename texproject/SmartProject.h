#pragma once

// A smart project: a private texture project in a preview scene of its own, with a
// thumbnail material ("_LP Thumb", in no material set) linked to it and shown on the
// preview shape. Smart materials and masks isolate layers into one and render its
// thumbnails; an empty one renders nothing. A thumbnail touches only the preview's own
// scene, never the editor's.
//
// The preview scene and shape come from the material previewer, a library above this
// one, through `makePreview` (installed at start-up). Without it a smart project gets a
// bare scene with no shape, and its thumbnails are null.
//
// Main thread only.

#include "core/SmartReference.h"
#include "texproject/Channels.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Image;
class Layer;
class LayerProject;
class Material;
class Scene;
class SubMeshSceneObject;

namespace SmartMaterial {

// The previewer part of a smart project: the scene the private project lives in and the
// sub-mesh its thumbnail material sits on.
class SmartPreview : public SmartReferenceObject {
public:
    virtual Scene* getScene() const = 0;
    // Null when the preview shape could not be read.
    virtual SubMeshSceneObject* getSubMesh() const = 0;
    // The material on the shape as a width x height RGBA8 image (rows as every image
    // holds them); null when nothing could be drawn.
    virtual SmartReference<Image> render(const SmartReference<Material>& material, int32_t width,
                                         int32_t height) = 0;
};

// Makes the preview: the flat square when `flat`, else the smart-material shape.
extern std::function<SmartReference<SmartPreview>(bool flat)> makePreview;

// A value: copies share the preview, the project, the layer and the material.
struct SmartProject {
    SmartReference<SmartPreview> previewer;
    // Owned by a painter object in the preview's scene (the pointer keeps the preview
    // alive).
    std::shared_ptr<LayerProject> project;
    SmartReference<Layer> layer;  // the isolated root, a colour child of the project's root
    bool isMask = false;
    // The thumbnail material, linked to the project and assigned to the preview shape.
    SmartReference<Material> material;
    // Content-library references of the tree ("%ZARUDIDEDIZ%/..."), each once.
    std::vector<std::string> dependencies;

    bool empty() const { return !project || !layer; }
};

// The thumbnail material's name.
inline constexpr const char* kThumbnailMaterialName = "_LP Thumb";
// The side of a smart project's private tiles.
inline constexpr uint32_t kSmartProjectSize = 2048;

// An empty private project of those channels at 2048 x 2048, on the square when `flat`
// else on the smart-material shape, linked to a thumbnail material made from the
// material's text (the default material's without one).
SmartProject createSmartProjectWithChannels(ChannelBitmask channels, bool flat, const Material* material);

// Recomposites the private project and draws its thumbnail material on the preview
// shape: a width x height RGBA8 image. `addPattern` lays a faint checker under the
// layers (taken out again before returning). A smart mask's material loses its surface
// and microsurface for good and shows the mask. Null without a project, for a size the
// preview cannot draw, or when there is no preview shape.
SmartReference<Image> generateProjectThumbnail(SmartProject& smart, int32_t width, int32_t height, bool addPattern);

}  // namespace SmartMaterial
}  // namespace qorv
