#pragma once
// The USD readers: the stage walk and the per-kind importers that turn prims into
// scene objects. Internal to io/. One import at a time, on the main thread: the
// import resets and uses the process-wide state below.

#include "core/SmartReference.h"
#include "io/ModelLoader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Material;
class SceneObject;

namespace usd {
class Prim;
class Stage;
}  // namespace usd

// What every importer of one USD import reads.
struct USDImportSettings {
    const ModelLoader::Params* params = nullptr;
    float unitScale = 1.0f;   // file lengths to scene lengths
    bool zUp = false;         // the stage's up axis is Z
    usd::Stage* stage = nullptr;
    std::string directory;    // the USD file's folder, for relative texture paths
    SceneObject* root = nullptr;  // top-level prims attach here
};

// Material names imported during the current import (emptied before and after it).
extern std::vector<std::string> usdMatNames;

// Imports the prim and its subtree under the parent. Depth first, children in order;
// a prim that no importer takes is skipped with its subtree.
void traverseUSD(const usd::Prim& prim, const SmartReference<SceneObject>& parent, const USDImportSettings& settings);

// The sky group's first dome light becomes a sky object under the parent, its other
// children the sky's children. Always null: the group makes no object of its own.
SmartReference<SceneObject> importUSDSkyGroup(const usd::Prim& prim, const SmartReference<SceneObject>& parent,
                                              const USDImportSettings& settings);

// The per-kind importers: a new object constructed in the settings' scene (not
// attached), or null when the prim is not usable.
SmartReference<SceneObject> importUSDCamera(const usd::Prim& prim, const USDImportSettings& settings);
SmartReference<SceneObject> importUSDMesh(const usd::Prim& prim, const USDImportSettings& settings);
SmartReference<SceneObject> importUSDDome(const usd::Prim& prim, const USDImportSettings& settings);
SmartReference<SceneObject> importUSDLight(const usd::Prim& prim, const USDImportSettings& settings);
SmartReference<SceneObject> importUSDShadowCatcher(const usd::Prim& prim, const USDImportSettings& settings);
SmartReference<SceneObject> importUSDTurntable(const usd::Prim& prim, const USDImportSettings& settings);
SmartReference<SceneObject> importUSDBackdrop(const usd::Prim& prim, const USDImportSettings& settings);
SmartReference<SceneObject> importUSDFog(const usd::Prim& prim, const USDImportSettings& settings);
// The scene material for a material prim (null prim: the default material).
SmartReference<Material> importUSDPreviewSurfaceMaterial(const usd::Prim& material, const USDImportSettings& settings);

}  // namespace qorv

// Texture paths of the current import that began with "http://" (not loaded).
extern uint32_t g_totalRemoteImages;
