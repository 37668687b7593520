/*
 * Turns the skin and blend-shape objects linked to a mesh into lists of output vertices with
 * weights or positions. Callers get the skins or blend shapes of a model first, then go through
 * the clusters of a skin or the channels of a blend shape. The file's data is indexed by control
 * point, and one control point can become several output vertices, so both paths go through the
 * tables of the MeshSkinBuffer. That buffer has to belong to the same mesh as the deformer, as its
 * counts are the bounds for the indices read.
 */
#include "io/fbx/FBXDeformers.h"

#include "core/Log.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/FBXMeshConverter.h"

#include <unordered_map>

namespace qorv {

namespace {

// A 4x4 matrix stored column after column (translation in elements 12 to 14).
AffineD childMatrix(const FBXObject& o, const char* name) {
    AffineD m;
    const FBXProperty* p = o.childArray(name);
    // A missing array or one without exactly 16 numbers leaves the default matrix. The size test
    // also bounds the copy below, which takes every element in file order without transposing.
    if (!p || p->arraySize() != 16)
        return m;
    std::vector<double> v = p->arrayAsDoubles();
    std::copy(v.begin(), v.end(), m.m);
    return m;
}

// A model's attribute can be something other than a mesh. Such models give null here, and so an
// empty deformer list from the functions below.
const FBXObject* geometryOf(const FBXObject& model) {
    const FBXObject* g = FBXDocument::attributeOf(model);
    return g && g->className == "Geometry" ? g : nullptr;
}

std::vector<const FBXObject*> deformersOf(const FBXObject& model, const char* subClass) {
    std::vector<const FBXObject*> out;
    if (const FBXObject* g = geometryOf(model))
        for (const FBXObject* d : FBXDocument::sourcesOf(*g, "Deformer", ""))
            if (d->subClass == subClass)
                out.push_back(d);
    return out;
}

}  // namespace

std::vector<const FBXObject*> FBXDeformers::skins(const FBXObject& model) { return deformersOf(model, "Skin"); }

std::vector<const FBXObject*> FBXDeformers::blendShapes(const FBXObject& model) { return deformersOf(model, "BlendShape"); }

// Takes a skin as returned by skins(), not a model. Sources of another subclass are left out.
std::vector<const FBXObject*> FBXDeformers::clusters(const FBXObject& skin) {
    std::vector<const FBXObject*> out;
    for (const FBXObject* d : FBXDocument::sourcesOf(skin, "Deformer", ""))
        if (d->subClass == "Cluster")
            out.push_back(d);
    return out;
}

bool FBXDeformers::clusterVertexLinks(const FBXObject& cluster, const MeshSkinBuffer& buffer, FBXSkinCluster& out) {
    // Clears what an earlier cluster left behind, as the lists below are only appended to. After a
    // false return the caller holds an empty cluster.
    out = FBXSkinCluster();
    out.link = FBXDocument::firstSource(cluster, "Model", "");
    if (!out.link) {
        Log::warn("FBXReader::getClusterVertexLinks - cluster not linked to any node");
        return false;
    }
    // Mode is optional, and each level of the lookup may be null. Without it the text is empty and
    // the link mode becomes 0, as for any name other than the two tested.
    std::string mode = cluster.node && cluster.node->child("Mode") && cluster.node->child("Mode")->property(0)
                           ? cluster.node->child("Mode")->property(0)->s
                           : std::string();
    out.linkMode = mode == "Additive" ? 1 : mode == "TotalOne" ? 2 : 0;
    out.transform = childMatrix(cluster, "Transform");
    out.transformLink = childMatrix(cluster, "TransformLink");
    out.transformAssociate = childMatrix(cluster, "TransformAssociateModel");

    std::vector<int64_t> indexes;
    std::vector<double> weights;
    if (const FBXProperty* p = cluster.childArray("Indexes"))
        indexes = p->arrayAsInts();
    if (const FBXProperty* p = cluster.childArray("Weights"))
        weights = p->arrayAsDoubles();
    // Without the control point table no vertices can be found, but the link, mode and matrices
    // are already filled in, so the call still succeeds.
    if (!buffer.firstVertexOfControlPoint)
        return true;
    // Later vertices of each control point's first vertex, from the reuse pairs.
    std::unordered_multimap<uint32_t, uint32_t> extra;
    // The pairs are keyed by a control point's first vertex, not by its index. With pairs (4, 9)
    // and (4, 12), a control point that starts at vertex 4 also passes its weight to 9 and 12.
    for (size_t k = 0; k < buffer.reuseFirsts.size() && k < buffer.reuseSeconds.size(); ++k)
        extra.emplace(buffer.reuseFirsts[k], buffer.reuseSeconds[k]);
    std::unordered_map<uint32_t, size_t> slot;  // vertex -> position in the lists
    // Keeps vertices and weights parallel, with one entry for each vertex. The map receives the
    // list size before the push, which is the position the new vertex gets. Vertex 4 added with
    // 0.25 and later with 0.5 ends as one entry of weight 0.75.
    auto add = [&](uint32_t vertex, float w) {
        auto [it, fresh] = slot.emplace(vertex, out.vertices.size());
        if (fresh) {
            out.vertices.push_back(vertex);
            out.weights.push_back(0.0f);
        }
        out.weights[it->second] += w;
    };
    bool warned = false;
    for (size_t k = 0; k < indexes.size() && k < weights.size(); ++k) {
        int64_t p = indexes[k];
        float w = float(weights[k]);
        // Must come before the table lookup below, which p indexes directly. With 8 control points
        // only 0 to 7 pass.
        if (p < 0 || uint64_t(p) >= buffer.controlPointCount) {
            if (!warned)
                Log::warn("FBXReader::getClusterVertexLinks - control point %lld of cluster \"%s\" exceeds %u",
                          (long long)p, cluster.name.c_str(), buffer.controlPointCount);
            warned = true;
            continue;
        }
        // The negated test drops NaN as well as zero and negative weights; `w <= 0` would let NaN
        // through into the sums.
        if (!(w > 0.0f))
            continue;
        uint32_t first = buffer.firstVertexOfControlPoint[p];
        if (first >= buffer.vertexCount)
            continue;  // a control point no polygon uses
        add(first, w);
        auto range = extra.equal_range(first);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second >= buffer.vertexCount) {
                Log::warn("FBXReader::getClusterVertexLinks - extra vertex %i exceeds maxdst %i", int(it->second),
                          int(buffer.vertexCount));
                continue;
            }
            add(it->second, w);
        }
    }
    return true;
}

std::vector<FBXShapeChannel> FBXDeformers::shapeChannels(const FBXObject& blendShape, const MeshSkinBuffer& buffer,
                                                         std::vector<FBXShapeTarget>& targets) {
    std::vector<FBXShapeChannel> channels;
    for (const FBXObject* c : FBXDocument::sourcesOf(blendShape, "Deformer", "")) {
        if (c->subClass != "BlendShapeChannel")
            continue;
        FBXShapeChannel channel;
        channel.channel = c;
        if (const FBXProperty* w = c->childArray("FullWeights"))
            channel.fullWeights = w->arrayAsDoubles();
        for (const FBXObject* shape : FBXDocument::sourcesOf(*c, "Geometry", "")) {
            // The list size stands for "not found" and is also the index the new target will get:
            // with two targets present, a new shape is recorded as 2 and pushed as the third.
            // Every path from here must therefore push exactly one target. A shape found again is
            // not rebuilt, so one target list should serve one buffer only.
            size_t found = targets.size();
            for (size_t t = 0; t < targets.size(); ++t)
                if (targets[t].shape == shape)
                    found = t;
            channel.targets.push_back(uint32_t(found));
            if (found < targets.size())
                continue;  // shared with an earlier channel
            FBXShapeTarget target;
            target.shape = shape;
            // The shape stores offsets for the control points it lists.
            std::vector<int64_t> indexes;
            std::vector<double> offsets;
            if (const FBXProperty* p = shape->childArray("Indexes"))
                indexes = p->arrayAsInts();
            if (const FBXProperty* p = shape->childArray("Vertices"))
                offsets = p->arrayAsDoubles();
            // Starts from the base positions so that adding the offsets gives absolute ones. The
            // count is widened before the multiplication to keep it from overflowing 32 bits.
            std::vector<float> moved(size_t(buffer.controlPointCount) * 3);
            std::vector<bool> isMoved(buffer.controlPointCount, false);
            if (buffer.controlPointPositions)
                std::copy(buffer.controlPointPositions, buffer.controlPointPositions + moved.size(), moved.begin());
            bool warned = false;
            // An entry counts only when all three of its offsets exist: 4 indexes with 11 floats
            // give 3 entries, as the fourth would need 12.
            for (size_t k = 0; k < indexes.size() && (k + 1) * 3 <= offsets.size(); ++k) {
                int64_t p = indexes[k];
                if (p < 0 || uint64_t(p) >= buffer.controlPointCount) {
                    if (!warned)
                        Log::warn("FBXReader::importBlendShapeData bad index %lld exceeds %u?", (long long)p,
                                  buffer.controlPointCount);
                    warned = true;
                    continue;
                }
                for (int a = 0; a < 3; ++a)
                    moved[size_t(p) * 3 + a] += float(offsets[k * 3 + a]);
                isMoved[size_t(p)] = offsets[k * 3] != 0.0 || offsets[k * 3 + 1] != 0.0 || offsets[k * 3 + 2] != 0.0;
            }
            // Goes over output vertices rather than control points, so vertices come out in
            // ascending order and each copy of a moved control point gets the same position.
            // Without the source table the target stays empty but is still pushed, which keeps the
            // recorded index valid.
            for (uint32_t v = 0; v < buffer.vertexCount && buffer.sourceControlPoint; ++v) {
                uint32_t p = buffer.sourceControlPoint[v];
                // The range test has to come first, as the vertex's source index is used directly
                // in isMoved and moved.
                if (p < buffer.controlPointCount && isMoved[p]) {
                    target.vertices.push_back(v);
                    target.positions.insert(target.positions.end(), moved.begin() + p * 3, moved.begin() + p * 3 + 3);
                }
            }
            targets.push_back(std::move(target));
        }
        channels.push_back(std::move(channel));
    }
    return channels;
}

}  // namespace qorv
