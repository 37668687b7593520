#pragma once

// Stand-in for the animation subsystem's imported-animation set: the least of its records
// that the FBX animation import fills (one animation per stack, one record per reader
// object with sampled local channels, skeleton and blend-shape deformers). Playback is the
// animation subsystem's; these records only hold what the import found.

#include <cstdint>
#include <string>
#include <vector>

#include "io/fbx/FBXDeformers.h"

namespace qorv {

struct ImportedObjectAnimation {
    std::string realName;
    std::string kind;  // "Mesh", "Light", "Camera" or "Node"
    double start = 0.0, end = 0.0, length = 0.0;
    float fps = 0.0f;
    uint32_t frameCount = 0;
    uint32_t nodeIndex = 0, parentIndex = 0, targetIndex = 0;
    float radius = 0.0f;
    int32_t inheritType = 0;
    int32_t rotationOrder = 0;
    bool complexJoint = false;
    int32_t deformer = -1;
    // Local channels, three values per frame (rotation in degrees).
    std::vector<float> translation, rotation, scaling;
};

struct ImportedAnimation {
    std::string name;
    double length = 0.0;
    float fps = 0.0f;
    uint32_t frameCount = 0;
    int32_t axis[3] = {0, 1, 2};
    int32_t axisSign[3] = {1, 1, 1};
    std::vector<ImportedObjectAnimation> objects;
};

struct ImportedSkeletonDeformer {
    uint32_t objectIndex = 0;
    std::vector<FBXSkinCluster> clusters;
    // Every vertex follows exactly one cluster with its full weight.
    bool rigid = false;
    std::vector<float> restPositions, restNormals;  // empty when rigid
};

struct ImportedBlendShapeDeformer {
    struct Channel {
        std::vector<uint32_t> targets;
        std::vector<double> fullWeights;
        std::vector<float> weights;  // one per frame of the animation, in the file's percent
    };
    uint32_t objectIndex = 0;
    uint32_t vertexCount = 0;
    std::vector<float> restPositions;
    std::vector<FBXShapeTarget> targets;
    std::vector<std::vector<Channel>> animations;  // per animation, its channels
};

class ImportedAnimationSet {
public:
    std::vector<ImportedAnimation> animations;
    std::vector<ImportedSkeletonDeformer> skeletons;
    std::vector<ImportedBlendShapeDeformer> blendShapes;
    float scale = 1.0f;
};

}  // namespace qorv
