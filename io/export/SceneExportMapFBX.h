#pragma once

// The export map of the FBX writer: the base map plus one FBX model per exported node
// (its object id in the file; 0 for nodes not exported), lights turned into FBX's light
// frame, and the local transforms FBX models carry as translation, Euler rotation in
// degrees and scale.

#include "io/export/SceneExportMap.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qorv {

struct FBXNode;

// The objects and connections of one FBX document under construction.
struct FBXSceneBuild {
    std::vector<FBXNode> objects;
    std::vector<FBXNode> connections;
    int64_t nextId = 1000000;
    uint32_t models = 0, geometries = 0, materials = 0, textures = 0, videos = 0, attributes = 0;

    int64_t newId() { return nextId++; }
    // "C": "OO", child, parent (parent 0 is the scene's root).
    void connect(int64_t child, int64_t parent);
    // "C": "OP", child, parent, the parent's property.
    void connectProperty(int64_t child, int64_t parent, const char* property);
};

class SceneExportMapFBX : public SceneExportMap {
public:
    bool init(const SmartReference<SceneObject>& root, FBXSceneBuild& scene);
    // Lights turn by 90 degrees about their own x axis relative to their parent, into
    // the frame FBX lights shine in.
    void rotateLights();
    bool createFBXNodes(FBXSceneBuild& scene);
    // The model's id at an export position, or 0 with a warning.
    int64_t requestFBXNode(uint32_t exportPosition) const;

    std::vector<int64_t> fbxNodes;

private:
    FBXNode makeModel(int64_t id, const std::string& name, uint32_t node) const;
};

// A "P" record of a Properties70 block: name, type, label, flags, then the values as reals.
FBXNode fbxP(const char* name, const char* type, const char* label, const char* flags,
             std::initializer_list<double> values);

// Lcl Translation, Lcl Rotation (degrees in [0, 360)) and Lcl Scaling of a matrix.
void fbxLocalTransform(const matrix& local, double translation[3], double rotation[3], double scaling[3]);

}  // namespace qorv
