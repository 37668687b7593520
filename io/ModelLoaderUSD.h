#pragma once
// The USD readers: the stage walk and the per-kind importers that turn prims into
// scene objects. Internal to io/. One import at a time, on the main thread: the
// import resets and uses the process-wide state below.

#include "core/Function.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "io/ModelLoader.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class Material;
class SceneObject;
class TextureLoadJob;
class TextureResource;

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
// The set's name of the material each listed name became (a free name under "Create
// Unique"), so later prims bound to the same definition get that material; emptied
// with the list.
extern std::map<std::string, std::string> usdMatResultNames;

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
// The scene material for a geometry prim (a mesh or a subset): the material bound to
// it, reused, rewritten or made by name and the "duplicateMaterialImport" preference,
// from its "qorvMaterial" definition or translated from its preview surface. Null
// only without a scene.
SmartReference<Material> importUSDPreviewSurfaceMaterial(const usd::Prim& prim, const USDImportSettings& settings);

// A "qorvMaterial" text with its relative "@Tex file" paths made absolute: "./x"
// becomes the folder plus "x", any other path starting with "." the folder plus the
// path as written ("../x" stays relative to the folder); other paths stay.
std::string anchorUSDMaterialTexturePaths(std::string text, const std::string& directory);

// What one surface input of a preview surface yields: its texture (a load job already
// submitted to the main job queue), the reader output it is connected to, and the
// reader's scale and bias or the input's own value as the scale.
struct USDMaterialInput {
    SmartReference<TextureLoadJob> job;
    std::string channel = "rgb";
    vec4 scale{1.0f, 1.0f, 1.0f, 1.0f};
    vec4 bias{0.0f, 0.0f, 0.0f, 0.0f};
    bool present = false;

    // The input's texture, or null without a job: waits for the job on the main thread
    // and makes its resource the first time; the same resource afterwards.
    SmartReference<TextureResource> getTex();

private:
    SmartReference<TextureResource> mTexture;
    bool mFinished = false;
};

// Called with true when material import submits a texture job and with false before
// it waits for one; empty outside tests.
extern Function<void(bool submitted)> usdTextureJobHook;

}  // namespace qorv

// Texture paths of the current import that began with "http://" (not loaded).
extern uint32_t g_totalRemoteImages;
