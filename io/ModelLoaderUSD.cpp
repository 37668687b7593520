/*
 * Opens a USD stage and rebuilds its prim tree as scene objects under one root. readStreamUSD
 * resets the import's shared state, works out the unit factor and the axis flag once, and passes
 * them in the settings to traverseUSD for each child of the pseudo-root. The walk picks a kind per
 * prim, has the matching importer make the object, then attaches it with its name, visibility and
 * transform before visiting its children. Sky groups take their own route, which calls back into
 * the walk.
 */
#include "io/ModelLoaderUSD.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Units.h"
#include "io/ModelLoaderShared.h"
#include "io/usd/UsdGeom.h"
#include "io/usd/UsdStage.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <utility>

uint32_t g_totalRemoteImages = 0;

namespace qorv {

std::vector<std::string> usdMatNames;
std::map<std::string, std::string> usdMatResultNames;

namespace {

// Which object a prim becomes, by the first rule that matches.
enum class PrimKind { Camera, Mesh, Dome, Light, ShadowCatcher, Turntable, Backdrop, Fog, SkyGroup, Group, None };

PrimKind kindOf(const usd::Prim& prim)
{
    if (prim.isA("Camera"))
        return PrimKind::Camera;
    if (prim.isA("Mesh"))
        return PrimKind::Mesh;
    // Has to come before the LightAPI test: USD dome lights carry that API as well and would
    // otherwise become ordinary lights.
    if (prim.isA("DomeLight") || prim.isA("DomeLight_1"))
        return PrimKind::Dome;
    if (prim.hasAPI("LightAPI"))
        return PrimKind::Light;
    // Markers count on Xform prims only. Other types, a Scope for instance, get None, and the walk
    // then passes over their whole subtree.
    if (!prim.isA("Xform"))
        return PrimKind::None;
    // Only the marker's presence counts; the earliest row wins.
    static const std::pair<const char*, PrimKind> kMarkers[] = {
        {"qorvShadowCatcher", PrimKind::ShadowCatcher}, {"qorvTurntable", PrimKind::Turntable},
        {"qorvBackdrop", PrimKind::Backdrop},           {"qorvFog", PrimKind::Fog},
        {"qorvSkyGroup", PrimKind::SkyGroup},
    };
    for (const auto& [marker, kind] : kMarkers)
        if (prim.hasAttribute(marker))
            return kind;
    return PrimKind::Group;
}

SmartReference<SceneObject> importObject(PrimKind kind, const usd::Prim& prim, const USDImportSettings& settings)
{
    switch (kind) {
    case PrimKind::Camera: return importUSDCamera(prim, settings);
    case PrimKind::Mesh: return importUSDMesh(prim, settings);
    case PrimKind::Dome: return importUSDDome(prim, settings);
    case PrimKind::Light: return importUSDLight(prim, settings);
    case PrimKind::ShadowCatcher: return importUSDShadowCatcher(prim, settings);
    case PrimKind::Turntable: return importUSDTurntable(prim, settings);
    case PrimKind::Backdrop: return importUSDBackdrop(prim, settings);
    case PrimKind::Fog: return importUSDFog(prim, settings);
    case PrimKind::Group: return SmartReference<SceneObject>(new GroupSceneObject(settings.params->scene));
    // The walk handles sky groups before it gets here, because they need the parent to attach to.
    // Null tells it to skip the prim and its subtree.
    case PrimKind::SkyGroup:
    case PrimKind::None: break;
    }
    return nullptr;
}

// The prim's local transform for the scene: USD row-vector layout (our matrix layout
// too), the Z-up axis change on top-level prims and the translation in scene units.
matrix localMatrix(const usd::Prim& prim, bool topLevel, const USDImportSettings& settings)
{
    double m[16];
    if (!usd::localTransformation(prim, m)) {
        Log::warn("could not read USD transform data for object %s", prim.name().c_str());
        // Identity, so that the object and its children are still imported: indices 0, 5, 10 and
        // 15 are the diagonal.
        for (int i = 0; i < 16; ++i)
            m[i] = i % 5 == 0 ? 1.0 : 0.0;
    }
    matrix out;
    for (int i = 0; i < 16; ++i)
        out.m[i] = float(m[i]);
    // Only top-level prims turn, since deeper transforms are relative to a parent that has already
    // turned. The last row holds the translation and goes through the same swap: (1, 2, 3) becomes
    // (1, 3, -2).
    if (settings.zUp && topLevel) {
        // M × R with R taking (x, y, z) to (x, z, -y): column 1 becomes column 2 and
        // column 2 the negated column 1, row by row.
        for (int row = 0; row < 4; ++row) {
            const float y = out.m[row * 4 + 1], z = out.m[row * 4 + 2];
            out.m[row * 4 + 1] = z;
            out.m[row * 4 + 2] = -y;
        }
    }
    // Only the translation is a length; the upper 3 × 3 part does not depend on the unit. With a
    // unitScale of 0.01, a move of 250 becomes 2.5.
    out.m[12] *= settings.unitScale;
    out.m[13] *= settings.unitScale;
    out.m[14] *= settings.unitScale;
    return out;
}

// Attaches an imported object: name, visibility and local transform.
void adopt(SceneObject* parent, SceneObject* object, const usd::Prim& prim, const USDImportSettings& settings)
{
    parent->addChild(object, false);
    object->name = prim.name();
    if (!prim.isA("Xformable"))
        return;
    std::string visibility;
    if (const usd::Value* v = prim.attribute("visibility"); v && v->getToken(visibility) && visibility == "invisible")
        object->setHidden(true, true);
    // Top-level prims are recognised by comparing pointers, so settings.root must be the very
    // object the first level is attached to.
    object->setLocalTransform(localMatrix(prim, parent == settings.root, settings));
}

}  // namespace

void traverseUSD(const usd::Prim& start, const SmartReference<SceneObject>& startParent,
                 const USDImportSettings& settings)
{
    // An explicit stack: prim trees may be far deeper than the call stack allows.
    std::vector<std::pair<usd::Prim, SmartReference<SceneObject>>> todo;
    todo.emplace_back(start, startParent);
    while (!todo.empty()) {
        // Moved out before the pop destroys the entry. The reference in each entry keeps the
        // parent alive while its children wait.
        auto [prim, parent] = std::move(todo.back());
        todo.pop_back();
        const PrimKind kind = kindOf(prim);
        if (kind == PrimKind::SkyGroup) {
            importUSDSkyGroup(prim, parent, settings);
            continue;
        }
        SmartReference<SceneObject> object = importObject(kind, prim, settings);
        if (!object)
            continue;
        adopt(parent.get(), object.get(), prim, settings);
        std::vector<usd::Prim> children = prim.children();
        // Pushed last to first so that the first child is popped next: A, B, C go on as C, B, A,
        // and A's whole subtree is done before B.
        for (size_t i = children.size(); i-- > 0;)
            todo.emplace_back(children[i], object);
    }
}

SmartReference<SceneObject> importUSDSkyGroup(const usd::Prim& prim, const SmartReference<SceneObject>& parent,
                                              const USDImportSettings& settings)
{
    SmartReference<SceneObject> sky;
    // The first dome light that can be imported wins; those that yield null are passed over.
    for (const usd::Prim& child : prim.children()) {
        if (!child.isA("DomeLight"))
            continue;
        sky = importUSDDome(child, settings);
        if (sky)
            break;
    }
    // Without a sky nothing of the group is imported, its other children included.
    if (!sky)
        return nullptr;
    parent->addChild(sky.get(), false);
    sky->name = prim.name();
    for (const usd::Prim& child : prim.children())
        if (!child.isA("DomeLight"))
            traverseUSD(child, sky, settings);
    return nullptr;
}

SmartReference<SceneObject> ModelLoader::readStreamUSD(const char* path, const Params& params)
{
    if (!FileSystem::fileExists(path))
        return nullptr;
    // The settings hold plain pointers to the params, the stage and the root, so they must not
    // outlive this call.
    USDImportSettings settings;
    settings.params = &params;
    settings.directory = FileSystem::getDirectoryOf(path);
    usdMatNames.clear();
    usdMatResultNames.clear();
    g_totalRemoteImages = 0;

    std::string why;
    std::unique_ptr<usd::Stage> stage = usd::Stage::open(path, why);
    if (!stage) {
        Log::warn("Failed to open USD file %s", path);
        modelimport::fail("cannot read USD file %s: %s", path, why.c_str());
        return nullptr;
    }
    settings.stage = stage.get();
    settings.zUp = stage->upAxis() == "Z";
    // absoluteScale wins over the file's own units, and those over params.fileUnit; params.scale
    // multiplies in each case. With absoluteScale and a scale of 2, unitScale is 2.
    float factor = 1.0f;
    if (params.absoluteScale)
        factor = 1.0f;
    else if (params.useFileUnits)
        factor = Units::getConversionFactor(2, params.sceneUnit) * float(stage->metersPerUnit());
    else
        factor = Units::getConversionFactor(params.fileUnit, params.sceneUnit);
    settings.unitScale = factor * params.scale;

    // Made only once the stage is open, so a file that cannot be read leaves no empty group in the
    // scene.
    SmartReference<SceneObject> root = modelimport::makeRoot(path, params);
    settings.root = root.get();
    for (const usd::Prim& child : stage->pseudoRoot().children())
        traverseUSD(child, root, settings);

    usdMatNames.clear();
    usdMatResultNames.clear();
    // Reported once with the total after the walk; the import still returns its root.
    if (g_totalRemoteImages != 0)
        Log::error("File references from remote URLS are not supported, %i textures can not be loaded.",
                   int(g_totalRemoteImages));
    return root;
}

}  // namespace qorv
