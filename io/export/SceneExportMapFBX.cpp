/*
 * Turns the finished export map into FBX model records and the connections between them. The base
 * init must come first, then the lights are turned, and only then are the models made, because
 * each model below the root takes its local transform from the world transforms held in the nodes.
 * Ids come from the shared FBXSceneBuild, and fbxNodes keeps them by node index so that later
 * steps can attach to a model by its export position.
 */
#include "io/export/SceneExportMapFBX.h"

#include "core/Log.h"
#include "io/fbx/FBXWriter.h"
#include "scene/LightSceneObject.h"
#include "scene/SceneObject.h"

#include <cmath>

namespace qorv {

FBXNode fbxP(const char* name, const char* type, const char* label, const char* flags,
             std::initializer_list<double> values)
{
    FBXNode p{"P", {FBXWriter::string(name), FBXWriter::string(type), FBXWriter::string(label),
                    FBXWriter::string(flags)}, {}};
    for (double v : values)
        p.properties.push_back(FBXWriter::real(v));
    return p;
}

void FBXSceneBuild::connect(int64_t child, int64_t parent)
{
    // Ids are recorded as given, without a check that an object with that id exists.
    connections.push_back({"C", {FBXWriter::string("OO"), FBXWriter::longInt(child), FBXWriter::longInt(parent)}, {}});
}

void FBXSceneBuild::connectProperty(int64_t child, int64_t parent, const char* property)
{
    connections.push_back({"C",
                           {FBXWriter::string("OP"), FBXWriter::longInt(child), FBXWriter::longInt(parent),
                            FBXWriter::string(property)},
                           {}});
}

// The lengths of the three axes, taken from elements 0-2, 4-6 and 8-10, become the scaling; an
// axis of (0, 2, 0) gives 2. They have to be measured on the original matrix, since orthoNormalize
// brings the axes of the copy to unit length.
void fbxLocalTransform(const matrix& local, double translation[3], double rotation[3], double scaling[3])
{
    for (int c = 0; c < 3; ++c) {
        translation[c] = local[12 + c];
        scaling[c] = std::sqrt((double)local[4 * c] * local[4 * c] + (double)local[4 * c + 1] * local[4 * c + 1] +
                               (double)local[4 * c + 2] * local[4 * c + 2]);
    }
    matrix frame = local;
    frame.orthoNormalize();
    float angles[3];
    frame.getEulerAngles(angles[0], angles[1], angles[2]);
    // Negative angles gain a full turn before the change to degrees: -1.5707963 becomes about
    // 4.712389, written as 270.
    for (int c = 0; c < 3; ++c) {
        float a = angles[c];
        if (a < 0.0f)
            a += 6.2831855f;
        rotation[c] = (double)(a * 57.295776f);
    }
}

bool SceneExportMapFBX::init(const SmartReference<SceneObject>& root, FBXSceneBuild& scene)
{
    // Past this check root is not null, because the base init fails for a null root; the warning
    // below depends on that.
    if (!SceneExportMap::init(root))
        return false;
    rotateLights();
    if (!createFBXNodes(scene)) {
        Log::warning("SceneExportMap::init !createNodes with root object %s", root->name.c_str());
        return false;
    }
    return true;
}

// Changes the transforms stored in the nodes and leaves the scene objects as they are.
void SceneExportMapFBX::rotateLights()
{
    matrix turn;
    turn.rotate(90.0f, vec3(1.0f, 0.0f, 0.0f));
    for (size_t k = 1; k < nodes.size(); ++k) {
        const SceneObject* object = nodes[k].object.get();
        if (object->getType() != LightSceneObject::kType || !object->parent)
            continue;
        // Both transforms are read from the scene objects, not from the nodes, so a light below
        // another light is not turned twice.
        const matrix parent = object->parent->getWorldTransform();
        matrix inverse = parent;
        inverse.invert();
        matrix local = inverse.mul44(object->getWorldTransform());
        // The position is taken out before the turn and put back unchanged, so only the axes are
        // affected.
        const float t[3] = {local[12], local[13], local[14]};
        local[12] = local[13] = local[14] = 0.0f;
        local = local.mul44(turn);
        local[12] = t[0];
        local[13] = t[1];
        local[14] = t[2];
        // Models below this light get their local transform against the turned one, which keeps
        // their place in the world.
        nodes[k].worldTransform = parent.mul44(local);
    }
}

FBXNode SceneExportMapFBX::makeModel(int64_t id, const std::string& name, uint32_t node) const
{
    const uint32_t type = nodes[node].object->getType();
    // Cameras, groups and the other exported kinds all become "Null" models here.
    const char* kind = type == fourCC("MSHO") ? "Mesh" : type == LightSceneObject::kType ? "Light" : "Null";
    FBXNode model{"Model", {FBXWriter::longInt(id), FBXWriter::objectName(name, "Model"), FBXWriter::string(kind)}, {}};
    model.children.push_back({"Version", {FBXWriter::integer(232)}, {}});
    FBXNode properties{"Properties70", {}, {}};
    // The root is written with an empty property block. Nodes without an exported ancestor hang
    // below it with their world transform as the local one.
    if (node != 0) {
        double translation[3], rotation[3], scaling[3];
        fbxLocalTransform(getLocalTransform(node), translation, rotation, scaling);
        properties.children.push_back(fbxP("Lcl Translation", "Lcl Translation", "", "A",
                                           {translation[0], translation[1], translation[2]}));
        properties.children.push_back(
            fbxP("Lcl Rotation", "Lcl Rotation", "", "A", {rotation[0], rotation[1], rotation[2]}));
        properties.children.push_back(
            fbxP("Lcl Scaling", "Lcl Scaling", "", "A", {scaling[0], scaling[1], scaling[2]}));
    }
    model.children.push_back(properties);
    model.children.push_back({"Shading", {FBXWriter::boolean(true)}, {}});
    model.children.push_back({"Culling", {FBXWriter::string("CullingOff")}, {}});
    return model;
}

bool SceneExportMapFBX::createFBXNodes(FBXSceneBuild& scene)
{
    const uint32_t n = (uint32_t)nodes.size();
    fbxNodes.assign(n, 0);
    if (n == 0) {
        Log::warning("SceneExportMap::createFBXNodes - error creating first node 0");
        return false;
    }
    // The root gets a model even when it is not flagged, as happens with a selection, so that
    // there is something to connect the other models to.
    fbxNodes[0] = scene.newId();
    scene.objects.push_back(makeModel(fbxNodes[0], nodes[0].object->name, 0));
    scene.connect(fbxNodes[0], 0);
    ++scene.models;
    uint32_t errors = 0;
    for (uint32_t k = 1; k < n; ++k) {
        if (!nodes[k].flaggedForExport)
            continue;
        // The parent's id already exists, because an exported ancestor has a lower index and was
        // handled earlier in this loop.
        const int64_t parent = fbxNodes[getNextValidParent(nodes[k].parent)];
        if (!parent) {
            Log::warning("SceneExportMap::createNodes - orphan child node (%u of %u)%s from %s", k, n,
                         nodes[k].object->name.c_str(), nodes[nodes[k].parent].object->name.c_str());
            // Going on after an orphan lets the remaining ones be logged too; a single one still
            // makes the result false.
            ++errors;
            continue;
        }
        fbxNodes[k] = scene.newId();
        scene.objects.push_back(makeModel(fbxNodes[k], nodes[k].object->name, k));
        scene.connect(fbxNodes[k], parent);
        ++scene.models;
    }
    return errors == 0;
}

// Goes from export position to node index to id. As 0 also stands for the scene's root in connect,
// test the result before connecting to it.
int64_t SceneExportMapFBX::requestFBXNode(uint32_t exportPosition) const
{
    if (exportPosition >= exportIndices.size()) {
        Log::warning("SceneExportMap::requestObjectNode - export index %u exceeds total %zu", exportPosition,
                     exportIndices.size());
        return 0;
    }
    const uint32_t node = exportIndices[exportPosition];
    // Also catches a call made before createFBXNodes, when the export order is filled but fbxNodes
    // is still empty.
    if (node >= fbxNodes.size()) {
        Log::warning("SceneExportMap::requestObjectNode - index %u exceeds total %zu", node, fbxNodes.size());
        return 0;
    }
    return fbxNodes[node];
}

}  // namespace qorv
