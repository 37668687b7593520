#pragma once

// The flat table of an archive's objects that the importer works from: one node per
// valid object, found depth first (siblings last child first, each followed by its
// subtree; node 0 is the top object, named "GROOT"), each classified by its schema
// with the time range of its samples, plus transforms and sample times at a time.
//
// The walk keeps an explicit stack and stops at kMaxNodes; invalid objects (damaged,
// cyclic, nested too deep) are skipped with their subtrees. The archive must outlive
// the table. Main thread only.

#include "io/alembic/AbcSchemas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv::abc {

struct Node {
    Object object;
    std::string name = "GROOT";
    std::vector<uint32_t> children;  // node indices, in node order
    uint32_t parentIndex = 0;        // node 0 is its own parent
    uint32_t nodeIndex = 0;
    float startTime = -1.0f, endTime = -1.0f;
    bool isFaceSet = false, isPolyMesh = false, isXform = false, isCamera = false, isLight = false, isSubD = false,
         isCurves = false;
    PolyMesh mesh;  // open for poly meshes and subdivision surfaces
    Xform xform;    // open for transforms
};

class NodeTable {
public:
    static constexpr size_t kMaxNodes = 1000000;

    // Builds the table from the archive's top object; false when the top is invalid.
    bool build(Archive& archive);
    const std::vector<Node>& nodes() const { return mNodes; }
    // True when the walk stopped at kMaxNodes.
    bool truncated() const { return mTruncated; }

    // "Loaded N objects total:" and then, for each kind present, "N meshes",
    // "N xform nodes", "N lights", "N cameras", "N subdiv objects", "N curves",
    // "N facesets", "N unknown".
    std::vector<std::string> summary() const;

    // The union of the ranges of nodes whose start and end differ; start −1 and
    // length 0 when nothing is animated.
    float animationStart() const { return mAnimationStart; }
    float animationLength() const { return mAnimationLength; }

    // A node's own transform at a time: the nearest sample, after one wrap of a time
    // past the last sample and never before the first. False for an index outside
    // the table or a node without a transform.
    bool localTransform(uint32_t index, double time, double matrix[16], bool& inherits) const;
    // The world transform: local × parent world, up while each level inherits.
    bool worldTransform(uint32_t index, double time, double matrix[16]) const;
    // Times of the samples at or before and after a time, of the node's mesh positions
    // or else its transform; after the last sample, after is the first sample's time.
    bool tweenSampleTimes(uint32_t index, double time, float& before, float& after) const;

private:
    void classify(Node& node) const;

    std::vector<Node> mNodes;
    bool mTruncated = false;
    float mAnimationStart = -1.0f;
    float mAnimationLength = 0.0f;
};

}  // namespace qorv::abc
