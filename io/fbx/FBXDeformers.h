#pragma once

// Skin clusters and blend-shape targets of an FBX mesh, mapped onto the output vertices of
// the mesh conversion (MeshSkinBuffer): what the animation import hands to the skeleton
// and blend-shape deformers.
//
// Every control point index read from a cluster or a shape is checked against the mesh;
// out-of-range entries are skipped with one warning per cluster or shape.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "io/fbx/FBXTransform.h"

namespace qorv {

class MeshSkinBuffer;
struct FBXObject;

// One skin cluster: the joint it follows and the output vertices it moves.
struct FBXSkinCluster {
    const FBXObject* link = nullptr;       // the joint model, null when unlinked
    const FBXObject* associate = nullptr;  // the associate model, when there is one
    int linkMode = 0;                      // 0 normalise, 1 additive, 2 total one
    AffineD transform;           // "Transform": the mesh at bind time
    AffineD transformLink;       // "TransformLink": the joint at bind time
    AffineD transformAssociate;  // "TransformAssociateModel"
    // Output vertices in order of first appearance, with their summed weights.
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
};

// One blend-shape target: output vertices the shape moves and where they go (absolute).
struct FBXShapeTarget {
    const FBXObject* shape = nullptr;
    std::vector<uint32_t> vertices;
    std::vector<float> positions;  // 3 per vertex
};

// One blend-shape channel: its targets (indices into the target list) and full weights.
struct FBXShapeChannel {
    const FBXObject* channel = nullptr;
    std::vector<uint32_t> targets;
    std::vector<double> fullWeights;
};

class FBXDeformers {
public:
    // The skin deformers and blend-shape deformers of the model's geometry.
    static std::vector<const FBXObject*> skins(const FBXObject& model);
    static std::vector<const FBXObject*> blendShapes(const FBXObject& model);
    // The clusters of a skin in file order.
    static std::vector<const FBXObject*> clusters(const FBXObject& skin);

    // Reads a cluster and links its control points to the buffer's output vertices: each
    // control point's first vertex, then every later vertex of that control point (the
    // buffer's reuse pairs, from identifyUntransformedAndReusedVertices). Weights of
    // entries naming the same vertex add up. False (logged) when the cluster has no link.
    static bool clusterVertexLinks(const FBXObject& cluster, const MeshSkinBuffer& buffer, FBXSkinCluster& out);

    // The channels of a blend-shape deformer, with their targets entered into `targets`
    // (a shape met before keeps its entry). Targets hold the output vertices whose control
    // point the shape moves, with the moved (absolute) position.
    static std::vector<FBXShapeChannel> shapeChannels(const FBXObject& blendShape, const MeshSkinBuffer& buffer,
                                                      std::vector<FBXShapeTarget>& targets);
};

}  // namespace qorv
