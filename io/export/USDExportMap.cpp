/*
 * Maps scene nodes to prim paths and has each exported node written to the layer. init gives each
 * exported child a name unique among its siblings and registers the skies; after that,
 * configureExportNodeUSD handles one export position at a time. A node's path is built from the
 * prim its parent already got, so parents have to be exported before their children. After the
 * type's writer has made the prim, createNode adds transform and visibility and records the path
 * for the children.
 */
#include "io/export/USDExportScene.h"

#include "core/Log.h"
#include "io/ExternalSceneObject.h"
#include "io/usd/UsdAuthoring.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FogSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneObject.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/TurntableSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <set>

namespace qorv {

bool USDExportContext::primExists(const std::string& path)
{
    return usd::findPrim(layer, path) != nullptr;
}

// Works in place and returns whether anything changed. "3 Lamp (old)" becomes "_3_Lamp__old_". The
// slash is left alone, because generatePath passes whole paths through here.
bool sanitizeUSDPath(std::string& text)
{
    bool changed = false;
    for (char& c : text)
        if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == ':' || c == '|') {
            c = '_';
            changed = true;
        }
    // Only the first character of the text is looked at, so digits at the start of later path
    // parts have to be dealt with name by name, as usdPrimNameOf does.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        text.insert(text.begin(), '_');
        changed = true;
    }
    return changed;
}

std::string usdPrimNameOf(const std::string& name)
{
    // The path replacements first, then whatever else no identifier may hold ("/"
    // would nest the prim, "#" or UTF-8 would make the path invalid and lose the
    // object and everything below it).
    std::string text = name;
    sanitizeUSDPath(text);
    return usd::makeValidIdentifier(text);
}

// Copies the 16 elements in index order, without transposing, and widens them to double.
void qorvMatrixToUsd(const matrix& m, double out[16])
{
    for (int k = 0; k < 16; ++k)
        out[k] = (double)m[k];
}

// The base init has to run first, since it fills the node list that both arrays are sized by. Node
// 0 stands for /World.
bool SceneExportMapUSD::init(const SmartReference<SceneObject>& root)
{
    if (!SceneExportMap::init(root))
        return false;
    primNames.assign(nodes.size(), std::string());
    prims.assign(nodes.size(), std::string());
    prims[0] = "/World";
    if (options.selectedOnly && !exportIndices.empty()) {
        // createNode tests this flag before it lets node 0 pass, so an unflagged root would be
        // counted as a failure.
        nodes[0].flaggedForExport = true;
    }
    for (uint32_t i = 0; i < nodes.size(); ++i)
        resolveChildNames(i);
    findSkies();
    return true;
}

// Two children called Lamp become Lamp and Lamp_1, in child order. A third one really named Lamp_1
// then becomes Lamp_1_1, as each candidate is checked against the names already given out.
void SceneExportMapUSD::resolveChildNames(uint32_t index)
{
    const SceneExportNode& node = nodes[index];
    std::set<std::string> taken;
    // Names the writer gives prims of its own beside these children.
    if (index == 0)
        taken.insert("Materials");
    // createNode puts the dome light at SkyBox below the sky's group, next to these children.
    if (node.object && node.object->getType() == SkyBoxSceneObject::kType)
        taken.insert("SkyBox");
    for (uint32_t child : node.exportChildren) {
        const SceneObject* object = nodes[child].object.get();
        const std::string base = usdPrimNameOf(object ? object->name : std::string());
        std::string candidate = base;
        for (uint32_t n = 1; taken.count(candidate); ++n)
            candidate = base + "_" + std::to_string(n);
        taken.insert(candidate);
        primNames[child] = candidate;
    }
}

void SceneExportMapUSD::findSkies()
{
    skyGroups.clear();
    // Starts at 1 because node 0 is /World and gets no prim of its own from createNode.
    for (uint32_t i = 1; i < nodes.size(); ++i) {
        if (!nodes[i].object || nodes[i].object->getType() != SkyBoxSceneObject::kType)
            continue;
        // Objects below a sky keep their world placement: the sky's prim carries no
        // transform of the node's.
        nodes[i].worldTransform = matrix();
        USDSkyGroup group;
        // The index equals the position in skyGroups, which lets callers use the result of
        // findSkyGroup to address the vector.
        group.index = (uint32_t)skyGroups.size();
        group.skyNode = i;
        skyGroups.push_back(group);
    }
}

// Returns -1 if the node has no sky group.
int32_t SceneExportMapUSD::findSkyGroup(uint32_t index) const
{
    for (const USDSkyGroup& g : skyGroups)
        if (g.skyNode == index)
            return (int32_t)g.index;
    return -1;
}

// Children of a sky go below its group Xform, beside the dome light and not under it. groupPrim is
// empty until createNode has handled the sky, and prims stays empty for a node that failed.
std::string SceneExportMapUSD::getPrimParent(uint32_t index) const
{
    const uint32_t p = getNextValidParent(index);
    const SceneObject* object = nodes[p].object.get();
    if (p != 0 && object && object->getType() == SkyBoxSceneObject::kType) {
        const int32_t g = findSkyGroup(p);
        if (g >= 0)
            return skyGroups[g].groupPrim;
        Log::warning("SceneExportMapUSD::getPrimParent - findSkyGroup returned -1 for sky %s", object->name.c_str());
    }
    return prims[p];
}

// An empty result means failure. With the parent at /World/Room, a node named Lamp gets
// /World/Room/Lamp.
std::string SceneExportMapUSD::generatePath(uint32_t index) const
{
    if (index >= primNames.size()) {
        Log::warning("SceneExportMapUSD::generatePath - invalid index");
        return std::string();
    }
    const std::string parent = getPrimParent(nodes[index].parent);
    if (parent.empty()) {
        Log::warning("SceneExportMapUSD::generatePath - !primParent from index %u", nodes[index].parent);
        return std::string();
    }
    std::string text = parent + "/" + primNames[index];
    sanitizeUSDPath(text);
    return text;
}

// The argument is a position in exportIndices, not a node index.
bool SceneExportMapUSD::configureExportNodeUSD(uint32_t position)
{
    if (position >= exportIndices.size()) {
        Log::warning("SceneExportMapUSD::configureExportNodeUSD - export index %u exceeds total %zu", position,
                     exportIndices.size());
        return false;
    }
    return createNode(exportIndices[position]);
}

namespace {

// The prim for one object by its type code; the path is what exists afterwards.
void usdMapGenerateSceneExportPrim(const SceneObject& object, const std::string& path, USDExportContext& context)
{
    switch (object.getType()) {
    case MeshSceneObject::kType: {
        const MeshSceneObject& mesh = static_cast<const MeshSceneObject&>(object);
        // A mesh object without geometry still becomes an Xform, so its children have a parent
        // prim to hang from.
        if (mesh.getMesh())
            configureMesh(mesh, path, context);
        else
            usd::definePrim(context.layer, path, "Xform");
        break;
    }
    case LightSceneObject::kType:
        configureLight(static_cast<const LightSceneObject&>(object), path, context);
        break;
    case CameraSceneObject::kType:
        configureCamera(static_cast<const CameraSceneObject&>(object), path, context);
        break;
    case SkyBoxSceneObject::kType:
    case ShadowCatcherSceneObject::kType:
    case FogSceneObject::kType:
    case TurntableSceneObject::kType:
    case BackdropSceneObject::kType:
    case ExternalSceneObject::kType:
        configureEnvironmentObject(object, path, context);
        break;
    default:
        usd::definePrim(context.layer, path, "Xform");
        break;
    }
}

// The prim kinds the writers make that take a transform.
bool usdMapIsXformable(const std::string& typeName)
{
    // A prim type that is not listed here gets no transform from createNode, so a writer that
    // makes a new kind has to add it.
    static const char* const kXformable[] = {"Xform",       "Mesh",      "Camera",    "DistantLight",
                                             "SphereLight", "DiskLight", "RectLight", "DomeLight"};
    for (const char* t : kXformable)
        if (typeName == t)
            return true;
    return false;
}

}  // namespace

// Returns false if the node has no prim afterwards or its path was already in use. Its entry in
// prims then stays empty, and a child that resolves to it as parent fails in generatePath.
bool SceneExportMapUSD::createNode(uint32_t index)
{
    const uint32_t n = (uint32_t)nodes.size();
    if (index >= n) {
        Log::warning("SceneExportMapUSD::configureExportNodeUSD - index %u exceeds total %u", index, n);
        return false;
    }
    if (!nodes[index].flaggedForExport) {
        Log::warning("SceneExportMapUSD::configureExportNodeUSD - index %u is not flagged for export!", index);
        return false;
    }
    if (index == 0)
        return true;  // "/World", made by the driver
    const SceneObject* object = nodes[index].object.get();
    std::string path = generatePath(index);
    if (!object || !usd::isValidPrimPath(path)) {
        Log::warning("SceneExportMapUSD::processNodes - Object %u of %u has invalid path: %s", index, n, path.c_str());
        return false;
    }
    if (mContext.primExists(path)) {
        // Only a writer's own prim can be there (names are unique among siblings).
        Log::warning("SceneExportMapUSD::processNodes - Object %u of %u: %s is taken", index, n, path.c_str());
        return false;
    }
    const bool sky = object->getType() == SkyBoxSceneObject::kType;
    if (sky) {
        const int32_t g = findSkyGroup(index);
        if (g >= 0) {
            // A sky becomes two prims: this Xform for its children, and the dome light one level
            // down. For a sky at /World/Sky the light is /World/Sky/SkyBox.
            usd::PrimSpec* group = usd::definePrim(mContext.layer, path, "Xform");
            usd::setAttribute(*group, "qorvSkyGroup", "bool", usd::boolValue(true), true);
            skyGroups[g].groupPrim = path;
            path += "/SkyBox";
        } else {
            Log::warning("SceneExportMapUSD::createNode - findSkyGroup returned -1 for sky %s", object->name.c_str());
        }
    }
    usdMapGenerateSceneExportPrim(*object, path, mContext);
    // The writers return nothing, so a lookup tells whether the prim was made.
    usd::PrimSpec* prim = usd::findPrim(mContext.layer, path);
    if (!prim) {
        Log::warning("SceneExportMapUSD::processNodes - !generateSceneExportPrim for %u of %u", index, n);
        return false;
    }
    prims[index] = path;
    // DomeLight is in the list of transformable types, but a sky is left out because its writer
    // has set a rotation op already.
    if (usdMapIsXformable(prim->typeName) && !sky) {
        double m[16];
        qorvMatrixToUsd(getLocalTransform(index), m);
        usd::setAttribute(*prim, "xformOp:transform", "matrix4d", usd::matrixValue(m));
        std::vector<std::string> order = {"xformOp:transform"};
        // Writers that add ops of their own keep them after the transform.
        if (const usd::PropertySpec* existing = prim->property("xformOpOrder"))
            if (existing->defaultValue)
                for (const std::string& op : existing->defaultValue->texts)
                    if (op != "xformOp:transform")
                        order.push_back(op);
        // Replaces an order left by the writer with the merged one; the transform stands first and
        // is listed once.
        usd::setAttribute(*prim, "xformOpOrder", "token[]", usd::tokenArrayValue(order), false, true);
    }
    // For a sky this hides the dome light and not its group, so objects below the sky stay
    // visible.
    if (object->hidden && !prim->typeName.empty())
        usd::setAttribute(*prim, "visibility", "token", usd::tokenValue("invisible"));
    return true;
}

}  // namespace qorv
