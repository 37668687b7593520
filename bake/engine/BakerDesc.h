#pragma once

// The settings of one bake (`BakerDesc`, copied into every bake state) and the
// pairings of source (high) and destination (low) meshes (`BakerGroup`). The bake
// project fills both; the engine and the passes only read them.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/PixelFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class BakerMaterialSwap;
class Material;
class MeshSceneObject;
class Scene;
class SubMeshSceneObject;
class TraceableMesh;
class TraceableScene;

struct BakerDesc {
    enum GeometryMode : uint8_t { GeometryHighToLow = 0, GeometryLowToLow = 1, GeometryUVMatching = 2 };
    enum TileMode : uint8_t { TileSingle = 0, TilePerMaterial = 1, TileUDIM = 2 };

    TraceableScene* traceScene = nullptr;       // not owned
    // The scene whose lights, sky and materials the lighting maps path trace (its trace
    // scene is traceScene); not owned, may be null where no lighting map is baked.
    Scene* scene = nullptr;
    float bounds[6] = {0, 0, 0, 0, 0, 0};       // min x, y, z, max x, y, z of the project
    std::string outputPath;                     // its extension picks the file type
    bool writeFiles = true;
    bool writePSD = false;
    uint32_t width = 0;
    uint32_t height = 0;
    bool mipmappedTargets = false;
    uint8_t pixelFormat = rux::PIXEL_FORMAT_BGRA8;
    uint8_t geometryMode = GeometryHighToLow;
    uint8_t tileMode = TileSingle;
    uint8_t tileNameAfterMap = 0;               // 1: tile name after the map suffix
    uint8_t tileSeparator = 0;                  // 0 "_", 1 "."
    UDIMTile tile;                              // 0, 0 outside UDIM mode
    std::string tileName;                       // material name or UDIM text
    uint32_t samples = 1;                       // clamped to 1..32 by the state
    bool useTransforms = true;
    bool smoothCage = false;
    bool ignoreBackFaces = false;
    int32_t tangentOrientation = 0;             // 0 right-handed, 1 left-handed
    int32_t tangentSpace = 1;
    int32_t tangentCalculation = 0;             // 0 per pixel, 1 per vertex
    bool tangentSpaceFlag = true;
    bool refreshViews = true;
    bool runAtOnce = false;                     // modal bake
    int32_t padding = 0;                        // dilation width in pixels
    float soften = 0.0f;                        // Gaussian sigma in pixels
    Function<void()> onComplete;                // copied with the description
    BakerMaterialSwap* materialSwap = nullptr;  // not owned, may be null
    // "Low to Low": the source material of a destination sub-mesh that shows a result
    // material, or null when it shows its own (the bake project's swap answers).
    Function<Material*(const SubMeshSceneObject*)> sourceMaterialOf;
};

struct BakerGroup {
    std::vector<const TraceableMesh*> sources;
    std::vector<SubMeshSceneObject*> destinations;
    float offsetMin = 0.0f;
    float offsetMax = 0.0f;
    bool excludeWhenIgnoringGroups = false;
    std::vector<SmartReference<TextureResource>> offsetMasks;     // parallel to destinations
    std::vector<SmartReference<TextureResource>> directionMasks;  // parallel to destinations
    std::vector<MeshSceneObject*> cageMeshes;
};

}  // namespace qorv
