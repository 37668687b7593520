#pragma once

// The pieces of one USD export (USDExport.h): the layer being written with the
// options, the USD export map that gives every exported object a prim, and the writer
// of each object kind. The driver (USDExportDriver.cpp) owns one context and one map
// for the length of a write.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "io/USDExport.h"
#include "io/export/SceneExportMap.h"
#include "io/usd/UsdLayer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class CameraSceneObject;
class Image;
class LightSceneObject;
class Material;
class MaterialSet;
class MeshSceneObject;
class Scene;
class SceneObject;
class TextureResource;

// One export: the layer, the options, the folder of the written file and the scene's
// length unit.
struct USDExportContext {
    usd::Layer layer;
    USDExport::Options options;
    std::string exportFolder;     // the folder that holds the written file, no trailing "/"
    std::string resourcesFolder;  // never empty: "<exportFolder>/Resources" when the options give none
    uint32_t sceneUnits = 2;

    bool primExists(const std::string& path);
};

struct USDSkyGroup {
    uint32_t index = 0;
    uint32_t skyNode = 0;
    std::string groupPrim;  // the group Xform's path once made
};

class SceneExportMapUSD : public SceneExportMap {
public:
    explicit SceneExportMapUSD(USDExportContext& context) : mContext(context) {}

    // Builds the map below root (options set first), names every exported node's prim
    // and finds the skies. False when the map cannot be built.
    bool init(const SmartReference<SceneObject>& root);
    // The prim of the node at a position of the export order; false, logged, when the
    // position is out of range or the node's prim could not be made.
    bool configureExportNodeUSD(uint32_t position);
    bool createNode(uint32_t index);
    void resolveChildNames(uint32_t index);
    void findSkies();
    int32_t findSkyGroup(uint32_t index) const;
    // The path under which the children of the node's position go; empty when it was
    // not made.
    std::string getPrimParent(uint32_t index) const;
    // The node's prim path; empty, logged, when its parent was not made.
    std::string generatePath(uint32_t index) const;

    std::vector<std::string> primNames;  // one per node, empty for node 0
    std::vector<std::string> prims;      // the path of the prim made for the node, empty when none
    std::vector<USDSkyGroup> skyGroups;

private:
    USDExportContext& mContext;
};

// A path text cleaned for USD: " ()-.:|" become "_", "_" goes before a leading digit;
// "/" separators stay. True when anything changed.
bool sanitizeUSDPath(std::string& text);
// A prim name of the identifier rule made from an object name.
std::string usdPrimNameOf(const std::string& name);
// The program's matrices and USD's share the row-vector layout: copied element by element.
void qorvMatrixToUsd(const matrix& m, double out[16]);

// The writers of each object kind; each defines its prim at path (or nothing, for a
// node the map then counts as failed).
void configureMesh(const MeshSceneObject& object, const std::string& path, USDExportContext& context);
void configureLight(const LightSceneObject& object, const std::string& path, USDExportContext& context);
void configureCamera(const CameraSceneObject& object, const std::string& path, USDExportContext& context);
void configureEnvironmentObject(const SceneObject& object, const std::string& path, USDExportContext& context);

// The USD preview-surface network of a material at path, with its text form in
// "qorvMaterial"; nothing when a prim is already there.
void configureMaterialUSDPreviewSurface(const SceneObject* object, const SmartReference<Material>& material,
                                        const std::string& path, USDExportContext& context);

// What the export needs of the texture project that paints a material: the project's
// output maps with their packed images, its channels and the options that decide which
// material slot a channel feeds.
struct USDPaintSource {
    struct Asset {
        std::string suffix;
        std::string format;  // the file extension, no dot
        uint32_t type = 0;   // 0 RGB, 1 RGB+A, 2 RGBA, 3 R+G+B, 4 R+G+B+A, 5 Grayscale
        uint32_t channels[4] = {~0u, ~0u, ~0u, ~0u};  // project channel per red, green, blue, alpha
    };
    std::string exportBase;
    uint32_t channelSet = 0;  // bit c: the project has channel c
    uint32_t workflow = 0;    // 0 metalness, 1 specular
    bool heightAsParallax = false;
    std::vector<Asset> assets;
    // The packed image of assets[i]; null skips the map.
    std::function<SmartReference<Image>(size_t)> assetImage;
};

// The texture project of the scene painting a material, filled into `source`; false when none does.
// The texture projects sit beside this library, so the program installs it at start-up;
// without it every material exports as itself.
extern std::function<bool(const Scene&, const Material&, USDPaintSource&)> findUSDPaintSource;

// The export copy of a painted material: the project's output maps written as
// "<resources>/<name><suffix>.<format>" and plugged into the slots and texture fields
// their channels belong to. Named after the project's export base, free in the scene's
// material set, but not stored there: the scene's materials stay as they were.
SmartReference<Material> configurePaintMaterial(const SmartReference<Material>& painted,
                                                const USDPaintSource& source, USDExportContext& context);

// A file for the texture in the resources folder (a copy of its own file, or an image
// written as <base>.<extension>: the image given, else the texture drawn on the device
// when it has no file USD can read) and the path to reference; empty when there is
// nothing to reference. Names that become file names are made safe first.
std::string getTexturePath(const SmartReference<TextureResource>& texture, const std::string& resourcesFolder,
                           const SceneObject* object, const SmartReference<Image>& image,
                           USDExport::Options::TextureCopyBehavior behavior, const char* extension);

// Pictures drawn on the device (null without a device or when the draw fails):
// - a 2D texture as 8-bit BGRA of its own size (one non-sRGB channel as grey), for a
//   texture that has no file USD can read;
// - a two-channel 2D normal map as BGRA with its Z component rebuilt;
// - a sky's environment (a cube, or a 2D latitude-longitude texture) as a width x
//   height latitude-longitude panorama of float RGBA, first row looking up; sizes above
//   4096 are refused.
SmartReference<Image> renderTextureForUSD(const TextureResource& texture);
SmartReference<Image> reconstructNormalZ(const SmartReference<TextureResource>& texture);
SmartReference<Image> skyboxToTexture(const rux::Texture& texture, uint32_t width, uint32_t height);
// The panorama width for an environment of that width: four times it, at most 4096.
uint32_t usdPanoramaWidthFor(uint32_t environmentWidth);

// The writer installed behind USDExport::write.
bool writeUSDScene(const USDExport::Options& options);

}  // namespace qorv
