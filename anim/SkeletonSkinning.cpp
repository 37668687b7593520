// Posing a skeleton deformer's clusters and blending its vertices by them.
#include "anim/ImportedAnimationSet.h"

#include "core/Log.h"
#include "core/Stream.h"

#include <cmath>
#include <vector>

namespace qorv {

namespace {

// The point part of a matrix (elements 0-2, 4-6, 8-10, 12-14) applied to p.
void skinningApplyPoint(const float* m, const float* p, float* out)
{
    // The fourth row is ignored, so a blend whose weights do not sum to 1 comes out scaled by that
    // sum; skin divides it away.
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

// The same without translation, renormalised; a vector that vanishes keeps its input.
void skinningApplyVector(const float* m, const float* v, float* out)
{
    float t[3];
    for (int r = 0; r < 3; ++r)
        t[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
    const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    // An infinite or NaN length fails this test too, so a broken matrix hands the rest vector
    // through instead of spreading to the output.
    for (int r = 0; r < 3; ++r)
        out[r] = length > 0.0f && std::isfinite(length) ? t[r] / length : v[r];
}

// A matrix that cannot be inverted counts as the identity, so one collapsed transform drops out of
// the product and posing goes on.
matrix skinningInverse(const matrix& m)
{
    matrix inverse = m;
    if (!inverse.invert())
        return matrix();
    return inverse;
}

}  // namespace

// Refreshes the cluster matrices that skin reads, so it has to run first. False means the take or
// object is missing and no cluster was touched. A cluster with a bad index is logged and keeps its
// previous transform, and the call still returns true.
bool AnimationDeformerSkeleton::poseClusters(const ImportedAnimationSet& set, uint32_t take, uint32_t object,
                                             double time, bool loop)
{
    const ImportedAnimation* animation = set.getAnimation(take);
    if (!animation)
        return false;
    if (object >= animation->objects.size()) {
        Log::warn("AnimationDeformerSkeleton::poseClusters - invalid animation set or object index %i %i", int(take),
                  int(object));
        return false;
    }
    const std::vector<matrix>& table = set.matrixTable();
    const uint32_t count = uint32_t(animation->objects.size());
    const matrix meshWorld = animation->objects[object].getCachedGlobalTransformAtTime(time, loop);
    for (SkinCluster& cluster : clusters) {
        if (cluster.linkIndex < 0 || uint32_t(cluster.linkIndex) >= count) {
            Log::warn("AnimationDeformerSkeleton::poseClusters - invalid link part index %i exceeds %i",
                      int(cluster.linkIndex), int(count));
            continue;
        }
        const bool additive = cluster.linkMode == 1;
        if (cluster.baseMatrix >= table.size() ||
            (additive && (cluster.worldMatrix >= table.size() || cluster.associateMatrix >= table.size()))) {
            Log::warn("AnimationDeformerSkeleton::poseClusters - cluster matrix index beyond the table of %i",
                      int(table.size()));
            continue;
        }
        const matrix joint = animation->objects[uint32_t(cluster.linkIndex)].getCachedGlobalTransformAtTime(time, loop);
        // Products apply right to left: the base matrix takes a bind-pose vertex into the joint's
        // space, then the joint's world matrix carries it out. With an identity base and the joint
        // at x = 5, vertex (0, 1, 0) lands at (5, 1, 0).
        const matrix jointFromBind = joint.mul44(table[cluster.baseMatrix]);
        if (!additive) {
            // Undoing the mesh's world transform leaves the result in mesh space, so moving mesh
            // and joint together changes nothing.
            cluster.transform = skinningInverse(meshWorld).mul44(jointFromBind);
            continue;
        }
        if (cluster.associateIndex < 0 || uint32_t(cluster.associateIndex) >= count) {
            Log::warn("AnimationDeformerSkeleton::poseClusters - invalid associate part index %i exceeds %i",
                      int(cluster.associateIndex), int(count));
            continue;
        }
        const matrix associate =
            animation->objects[uint32_t(cluster.associateIndex)].getCachedGlobalTransformAtTime(time, loop);
        // The associate's inverse strips its own movement out of the joint's, so only motion
        // relative to it remains; the mesh's world transform plays no part here.
        cluster.transform = skinningInverse(table[cluster.worldMatrix])
                                .mul44(table[cluster.associateMatrix])
                                .mul44(skinningInverse(associate))
                                .mul44(jointFromBind);
    }
    return true;
}

// Sums each vertex's weighted cluster matrices into one and applies that to the position and the
// three vectors. A null input starts from the rest positions, a null output is skipped, and scale
// affects positions only. The checks precede the first write, so false leaves the outputs
// untouched.
bool AnimationDeformerSkeleton::skin(const float* input, float scale, float* positions, float* normals,
                                     float* tangents, float* bitangents) const
{
    const size_t vertices = linkedVertexCount();
    // linkStart has one entry more than there are vertices, the last being the total number of
    // links; the zero test comes first so that back() is not asked of an empty map.
    if (rigid || vertices == 0 || restPositions.size() != vertices * 3 || restNormals.size() != vertices * 3 ||
        restTangents.size() != vertices * 3 || restBitangents.size() != vertices * 3 ||
        linkCluster.size() != linkStart.back() || linkWeight.size() != linkStart.back())
        return false;
    const float* source = input ? input : restPositions.data();
    const struct {
        const float* rest;
        float* out;
    } vectors[3] = {{restNormals.data(), normals}, {restTangents.data(), tangents}, {restBitangents.data(), bitangents}};
    for (size_t v = 0; v < vertices; ++v) {
        const float* p = source + v * 3;
        // With linkStart {0, 255, 256}, vertex 0 owns links 0 to 254 and vertex 1 owns link 255
        // alone.
        const uint32_t first = linkStart[v], end = linkStart[v + 1];
        float blend[16] = {};
        float total = 0.0f;
        uint32_t used = 0;
        for (uint32_t k = first; k < end; ++k) {
            if (linkCluster[k] >= clusters.size())
                continue;
            const SkinCluster& cluster = clusters[linkCluster[k]];
            const float w = linkWeight[k];
            for (int e = 0; e < 16; ++e)
                blend[e] += w * cluster.transform.m[e];
            // An additive cluster carries the vertex whole.
            total = cluster.linkMode == 1 ? 1.0f : total + w;
            ++used;
        }
        if (used == 0) {
            // Nothing moves it: it stays where it was bound, as do its vectors.
            if (positions)
                for (int r = 0; r < 3; ++r)
                    positions[v * 3 + r] = p[r] * scale;
            for (const auto& vec : vectors)
                if (vec.out)
                    for (int r = 0; r < 3; ++r)
                        vec.out[v * 3 + r] = vec.rest[v * 3 + r];
            continue;
        }
        // Dividing by the summed weights makes up for skipped links. Half on a still joint and
        // half on one at x = 5, vertex (0, 0, 1) blends to (2.5, 0, 1), and scale 2 makes it (5,
        // 0, 2).
        const float factor = total > 0.0f ? scale / total : 1.0f;
        if (positions) {
            skinningApplyPoint(blend, p, positions + v * 3);
            for (int r = 0; r < 3; ++r)
                positions[v * 3 + r] *= factor;
        }
        // No factor is needed here, as renormalising already cancels the weight sum.
        for (const auto& vec : vectors)
            if (vec.out)
                skinningApplyVector(blend, vec.rest + v * 3, vec.out + v * 3);
    }
    return true;
}

}  // namespace qorv

namespace qorv {

// Packs everything into one buffer and writes it once: six 32-bit header words, seven words per
// cluster, then link counts, cluster indices and weights. True only if the stream reports every
// byte written.
bool AnimationDeformerSkeleton::writeViewerExport(Stream& stream) const
{
    const uint32_t vertexCount = uint32_t(restPositions.size() / 3);
    // The per-vertex blocks follow the link map; without one for every vertex they are
    // left out, as for a rigid rig, rather than written short.
    const bool perVertex = vertexCount != 0 && !rigid && linkedVertexCount() == vertexCount;
    const uint32_t linkCount = perVertex ? uint32_t(linkCluster.size()) : 0;
    std::vector<uint8_t> out;
    out.reserve(24 + 28 * clusters.size() + (perVertex ? vertexCount + 6 * size_t(linkCount) : 0));
    auto put = [&out](const void* value, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(value);
        out.insert(out.end(), bytes, bytes + size);
    };
    auto put32 = [&put](uint32_t value) { put(&value, 4); };
    put32(uint32_t(clusters.size()));
    put32(vertexCount);
    put32(linkCount);
    put32(objectIndex);
    put32(rigid ? 1u : 0u);
    put32(uint32_t(tangentMethod));
    for (const SkinCluster& c : clusters) {
        put32(uint32_t(c.vertices.size()));
        put32(uint32_t(c.linkMode));
        put32(uint32_t(c.linkIndex));
        put32(uint32_t(c.associateIndex));
        put32(c.worldMatrix);
        put32(c.baseMatrix);
        put32(c.associateMatrix);
    }
    if (perVertex) {
        // One byte is enough because the link map keeps at most 255 links per vertex; raising that
        // cap would need a wider field here.
        for (uint32_t v = 0; v < vertexCount; ++v)
            out.push_back(uint8_t(linkStart[v + 1] - linkStart[v]));
        for (uint32_t cluster : linkCluster) {
            const uint16_t index = uint16_t(cluster);
            put(&index, 2);
        }
        for (float weight : linkWeight)
            put(&weight, 4);
    }
    return stream.write(out.data(), int64_t(out.size())) == int64_t(out.size());
}

}  // namespace qorv
