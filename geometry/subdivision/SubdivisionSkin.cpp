/*
 * Turns a skin's link map into per-vertex influence lists, packs such lists into a compact rig,
 * and poses a shown mesh from that rig. All of these share one layout: influences lie end to end
 * in vertex order, found through start offsets in SkinInfluences and through running sums of byte
 * counts in the rig. The functions keep no state between calls. Before posing, the caller has to
 * fill the rig's rest arrays and the current cluster matrices, because building the rig only sizes
 * the matrices and leaves the rest arrays empty.
 */
#include "geometry/subdivision/SubdivisionSkin.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/AdaptiveMesh.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace qorv {

// Copies the usable links vertex by vertex and closes each vertex with an offset, so what was in
// `out` is lost. linkStart is read up to index vertexCount and needs one entry more than there are
// vertices.
bool SubdivisionSkin::getVertexClusterWeights(const uint32_t* linkStart, const uint32_t* linkCluster,
                                              const float* linkWeight, uint32_t vertexCount, uint32_t totalLinks,
                                              uint32_t clusterCount, SkinInfluences& out)
{
    out.start.assign(1, 0);
    out.cluster.clear();
    out.weight.clear();
    for (uint32_t v = 0; v < vertexCount; ++v) {
        // A start that decreases gives an empty range instead of a wrapped one.
        const uint32_t first = linkStart[v], end = std::max(linkStart[v + 1], first);
        for (uint32_t k = first; k < end; ++k) {
            if (k >= totalLinks) {
                Log::warn("MeshSubdivision::getVertexClusterWeights - Generating aux skinrig cluster offset + j %i "
                          "exceeds totalEntries %i",
                          int(k), int(totalLinks));
                // k only grows, so the vertex's remaining links would be past the total too;
                // stopping here gives one warning per vertex. A bad cluster index below spoils
                // just its own link, hence continue there.
                break;
            }
            if (linkCluster[k] >= clusterCount) {
                Log::warn("MeshSubdivision::getVertexClusterWeights - Generating aux skinrig cluster index %i "
                          "exceeds numClusters %i",
                          int(linkCluster[k]), int(clusterCount));
                continue;
            }
            out.cluster.push_back(linkCluster[k]);
            out.weight.push_back(linkWeight[k]);
        }
        // Pushed even when a vertex kept no links, so vertex numbers stay aligned: vertices with
        // 2, 0 and 1 links give starts 0, 2, 2, 3.
        out.start.push_back(uint32_t(out.cluster.size()));
    }
    return true;
}

// Filters, trims and sorts each vertex's links in a scratch list, then appends them to the rig's
// flat arrays. Every cluster starts out non-additive, and `source` stays null.
SmartReference<SubdivisionSkinRig> SubdivisionSkin::generateSkinningRig(const SkinInfluences& influences,
                                                                        uint32_t clusterCount)
{
    // Passing this check bounds every kept index to 65535, which makes the uint16_t cast below
    // lossless.
    if (clusterCount > SubdivisionSkinRig::kMaxClusters) {
        Log::warn("MeshSubdivision::generateSkinningRig - %u clusters do not fit 16-bit indices", clusterCount);
        return nullptr;
    }
    SmartReference<SubdivisionSkinRig> rig = new SubdivisionSkinRig();
    rig->clusterCount = clusterCount;
    const uint32_t vertices = influences.vertexCount();
    rig->counts.resize(vertices);
    rig->clusterMatrices.resize(clusterCount);
    rig->additive.assign(clusterCount, 0);
    uint32_t trimmed = 0;
    std::vector<std::pair<float, uint32_t>> links;
    for (uint32_t v = 0; v < vertices; ++v) {
        links.clear();
        for (uint32_t k = influences.start[v]; k < influences.start[v + 1]; ++k)
            if (influences.weight[k] > 0.0f && influences.cluster[k] < clusterCount)
                links.emplace_back(influences.weight[k], influences.cluster[k]);
        if (links.size() > SubdivisionSkinRig::kMaxInfluences) {
            // The count is a byte: the largest weights stay, scaled to the vertex's sum.
            const float sum = std::accumulate(links.begin(), links.end(), 0.0f,
                                              [](float a, const auto& l) { return a + l.first; });
            std::nth_element(links.begin(), links.begin() + SubdivisionSkinRig::kMaxInfluences, links.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            links.resize(SubdivisionSkinRig::kMaxInfluences);
            const float kept = std::accumulate(links.begin(), links.end(), 0.0f,
                                               [](float a, const auto& l) { return a + l.first; });
            // With 300 links of weight 1, sum is 300 and kept is 255, so each weight becomes
            // 300/255, about 1.18, and the total is 300 again.
            for (auto& l : links)
                l.first *= kept > 0.0f ? sum / kept : 1.0f;
            ++trimmed;
        }
        // The trimming above leaves the links in no particular order; sorting restores ascending
        // clusters.
        std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        rig->counts[v] = uint8_t(links.size());
        for (const auto& [weight, cluster] : links) {
            rig->clusters.push_back(uint16_t(cluster));
            rig->weights.push_back(weight);
        }
    }
    if (trimmed)
        Log::warn("MeshSubdivision::generateSkinningRig - %u vertices had more than %u influences: the largest kept",
                  trimmed, SubdivisionSkinRig::kMaxInfluences);
    return rig;
}

// Validates everything first, so a refusal leaves the shown mesh untouched, then walks the full
// mesh's vertices once. Output is computed from the rest pose, never from the previous frame, so
// repeated calls do not accumulate.
bool SubdivisionSkin::deformAdaptiveMesh(const MeshSubdivisionDescriptor& d, const SubdivisionSkinRig& rig,
                                         Mesh& shown, float scale)
{
    // The cast is unchecked: the descriptor's adaptiveMesh must really be an AdaptiveMesh.
    const auto* adaptive = static_cast<const AdaptiveMesh*>(d.adaptiveMesh.get());
    const Mesh* full = d.fullSubdivisionMesh.get();
    if (!adaptive || !full) {
        Log::warn("MeshSubdivision::deformAdaptiveMesh - use mapped indices - no adaptive vertices");
        return false;
    }
    const uint32_t vertices = rig.vertexCount();
    const size_t floats = size_t(vertices) * 3;
    // The loop below indexes these arrays without further checks. An empty shownIndex means shown
    // and full meshes share one numbering, so their vertex counts must then be equal.
    if (vertices != full->vertexCount || rig.restPositions.size() != floats || rig.restNormals.size() != floats ||
        rig.restTangents.size() != floats || rig.restBitangents.size() != floats ||
        rig.clusterMatrices.size() != rig.clusterCount || rig.additive.size() != rig.clusterCount ||
        (!adaptive->shownIndex.empty() && adaptive->shownIndex.size() != vertices) ||
        (adaptive->shownIndex.empty() && shown.vertexCount != vertices)) {
        Log::warn("MeshSubdivision::deformAdaptiveMesh - the rig does not match the subdivided mesh");
        return false;
    }
    float* positions = shown.attrib(Mesh::AttribPosition);
    if (!positions || shown.components(Mesh::AttribPosition) < 3) {
        Log::warn("MeshSubdivision::deformAdaptiveMesh - no subdiv mesh or buffer");
        return false;
    }
    const uint32_t positionWidth = shown.components(Mesh::AttribPosition);
    struct Vectors {
        const float* rest;
        float* out;
        uint32_t width;
    } vectors[3] = {{rig.restNormals.data(), shown.attrib(Mesh::AttribNormal), shown.components(Mesh::AttribNormal)},
                    {rig.restTangents.data(), shown.attrib(Mesh::AttribTangent), shown.components(Mesh::AttribTangent)},
                    {rig.restBitangents.data(), shown.attrib(Mesh::AttribBitangent),
                     shown.components(Mesh::AttribBitangent)}};
    // Three floats are written per vector, so a narrower attribute would be overrun; a null `out`
    // makes the loop skip it.
    for (Vectors& vec : vectors)
        if (vec.width < 3)
            vec.out = nullptr;
    size_t link = 0;
    for (uint32_t v = 0; v < vertices; ++v) {
        const uint32_t n = rig.counts[v];
        const size_t first = link;
        // Advanced before any continue, since skipped vertices own links too. Counts 2, 1, 3 give
        // first links 0, 2, 3; advancing later would hand the next vertex the wrong ones.
        link += n;
        const uint32_t target = adaptive->shownIndex.empty() ? v : adaptive->shownIndex[v];
        if (target >= shown.vertexCount)
            continue;  // the reduced mesh leaves it out
        const float* rest = &rig.restPositions[3 * size_t(v)];
        float* p = positions + size_t(positionWidth) * target;
        if (n == 0) {
            for (int a = 0; a < 3; ++a)
                p[a] = rest[a] * scale;
            continue;
        }
        matrix m;
        float factor = scale;
        // A single full weight needs no blending: the sum would be this same matrix and the
        // normaliser 1.
        if (n == 1 && rig.weights[first] == 1.0f) {
            m = rig.clusterMatrices[rig.clusters[first]];
        } else {
            std::memset(m.m, 0, sizeof m.m);
            float normaliser = 0.0f;
            for (size_t k = first; k < first + n; ++k) {
                const float w = rig.weights[k];
                const matrix& c = rig.clusterMatrices[rig.clusters[k]];
                for (int e = 0; e < 16; ++e)
                    m.m[e] += w * c.m[e];
                normaliser = rig.additive[rig.clusters[k]] ? 1.0f : normaliser + w;
            }
            // Dividing makes up for weights that do not sum to 1: non-additive weights 0.5 and 0.3
            // give a normaliser of 0.8, so a scale of 2 becomes a factor of 2.5.
            if (normaliser > 0.0f)
                factor = scale / normaliser;
            else
                factor = 1.0f;
        }
        m.mulPoint3fv(p, rest);
        for (int a = 0; a < 3; ++a)
            p[a] *= factor;
        // The factor applies to the position alone; the vectors go through the blended matrix
        // without it.
        for (const Vectors& vec : vectors)
            if (vec.out)
                m.mulVector3fv(vec.out + size_t(vec.width) * target, vec.rest + 3 * size_t(v), true);
    }
    return true;
}

}  // namespace qorv
