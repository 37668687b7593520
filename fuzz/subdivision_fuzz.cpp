// Fuzzes subdivision of meshes as files deliver them: any indices, polygon groups,
// wireframes, material ranges and float bits (NaN and infinities included), levels 1 to 3 in
// both subdivision modes, with and without sharpened corners, and PN triangles at levels
// 0 to 3 over any normals; the geometry reduction of each result, and the skin of its
// vertices carried over the grids from any influences and posed.

#include "geometry/Mesh.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/AdaptiveMesh.h"
#include "geometry/subdivision/MeshSubdivision.h"
#include "geometry/subdivision/SubdivisionSkin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct SubdivisionFuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float value()
    {
        // Small integers mostly, so vertices coincide and weld; raw bits sometimes.
        const uint8_t b = byte();
        if (b < 224)
            return (float)(int)(b % 8) - 3.0f;
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = bits << 8 | byte();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SubdivisionFuzzBytes in{data, size};
    const uint32_t vertices = 1 + in.byte() % 48;
    const uint32_t triangles = 1 + in.byte() % 40;
    const uint8_t flags = in.byte();
    const uint32_t groups = in.byte() % 8;
    const uint32_t ranges = in.byte() % 3;
    qorv::SmartReference<qorv::Mesh> mesh = new qorv::Mesh(qorv::MeshDesc{3 * triangles, vertices, 0});
    float* p = mesh->allocAttrib(qorv::Mesh::AttribPosition, 3);
    for (uint32_t i = 0; i < 3 * vertices; ++i)
        p[i] = in.value();
    if (flags & 8) {
        float* uv = mesh->allocAttrib(qorv::Mesh::AttribTexCoord, 2);
        for (uint32_t i = 0; i < 2 * vertices; ++i)
            uv[i] = in.value();
    }
    for (uint32_t i = 0; i < 3 * triangles; ++i) {
        const uint8_t b = in.byte();
        mesh->indices[i] = b == 255 ? 0xFFFFFFFFu : b % (vertices + 2);  // a few out of range
    }
    if (flags & 128) {
        // A wireframe instead of groups, for the polygon rebuild.
        const uint32_t lines = in.byte() % 32;
        uint32_t* wire = mesh->allocWireframeIndices(2 * lines);
        for (uint32_t i = 0; i < 2 * lines; ++i)
            wire[i] = in.byte() % (vertices + 2);
    }
    for (uint32_t g = 0; g < groups; ++g)
        mesh->polyGroups.push_back(qorv::Mesh::PolyGroup{in.byte() * 3u / (flags & 16 ? 2u : 1u), in.byte() % 8u});
    qorv::SmartReference<qorv::MeshSubdivisionDescriptor> d = new qorv::MeshSubdivisionDescriptor();
    for (uint32_t r = 0; r < ranges; ++r)
        d->originalRanges.push_back(qorv::SubMeshIndexRange{in.byte() * 3u, in.byte() * 3u, 0, 0});
    d->originalMesh = mesh;
    d->requestedLevel = 1 + (flags & 3) % 3;
    d->mode = (flags >> 2) & 1;
    d->sharpenCorners = (flags & 32) != 0;
    d->wireframeMode = (flags >> 6) & 1;
    const uint8_t pn = in.byte();
    if (pn & 1) {
        d->mode = 2;
        d->pnTessellation = (pn >> 1) % 4;
        d->pnSmoothing = (float)(pn >> 3) / 16.0f;
        if (pn & 128) {
            float* n = mesh->allocAttrib(qorv::Mesh::AttribNormal, 3);
            for (uint32_t i = 0; i < 3 * vertices; ++i)
                n[i] = in.value();
        }
    }
    if (!qorv::MeshSubdivision::generateMesh(*d))
        return 0;
    const qorv::Mesh& out = *d->fullSubdivisionMesh;
    for (uint32_t i = 0; i < out.indexCount; ++i)
        if (out.indices[i] >= out.vertexCount)
            std::abort();
    for (uint32_t i = 0; i < out.wireframeIndexCount; ++i)
        if (out.wireframeIndices[i] >= out.vertexCount)
            std::abort();
    // "Geometry Reduction" over the grids of what was just built.
    d->reduction = 1 + (pn >> 5) % 3;
    const qorv::SmartReference<qorv::Mesh> shown = qorv::MeshSubdivision::createReducedMesh(*d);
    if (shown) {
        for (uint32_t i = 0; i < shown->indexCount; ++i)
            if (shown->indices[i] >= shown->vertexCount)
                std::abort();
        for (uint32_t i = 0; i < shown->wireframeIndexCount; ++i)
            if (shown->wireframeIndices[i] >= shown->vertexCount)
                std::abort();
    }
    // The level shown, what no deformer needs may go: what follows must refuse or work
    // on what stays.
    if (auto* kept = static_cast<qorv::AdaptiveMesh*>(d->adaptiveMesh.get())) {
        const uint8_t trim = in.byte();
        if (trim & 1)
            kept->freeDiscardableData((trim & 2) != 0, (trim & 4) != 0);
    }
    // A pose moves the original (any floats): every mode's result follows in place, its
    // layout unchanged.
    float* moved = mesh->attrib(qorv::Mesh::AttribPosition);
    for (uint32_t i = 0; i < 3 * vertices; ++i)
        moved[i] += in.value();
    const uint32_t before = out.vertexCount;
    if (d->mode == 2)
        qorv::MeshSubdivision::refreshPNMesh(*d);
    else if (d->mode == 1)
        qorv::MeshSubdivision::refreshRegularMesh(*d);
    else
        qorv::MeshSubdivision::refreshCatmullClarkMesh(*d);
    if (d->fullSubdivisionMesh.get() != &out || out.vertexCount != before)
        std::abort();
    // A skin of up to four clusters with links past their total and clusters past the
    // count among them, carried over the grids and posed.
    const auto* adaptive = static_cast<const qorv::AdaptiveMesh*>(d->adaptiveMesh.get());
    if (!adaptive || !shown)
        return 0;
    const uint32_t clusters = 1 + in.byte() % 4;
    std::vector<uint32_t> linkStart{0}, linkCluster;
    std::vector<float> linkWeight;
    for (uint32_t v = 0; v < vertices; ++v) {
        const uint32_t links = in.byte() % 4;
        for (uint32_t k = 0; k < links; ++k) {
            linkCluster.push_back(in.byte() % (clusters + 1));
            linkWeight.push_back(in.value());
        }
        linkStart.push_back((uint32_t)linkCluster.size());
    }
    const uint32_t total = (uint32_t)linkCluster.size() - (linkCluster.empty() ? 0 : in.byte() % 2);
    qorv::SkinInfluences base, skin;
    qorv::SubdivisionSkin::getVertexClusterWeights(linkStart.data(), linkCluster.data(), linkWeight.data(), vertices,
                                                   total, clusters, base);
    if (!adaptive->interpolateClusterWeights(base, out.vertexCount, skin))
        return 0;
    const qorv::SmartReference<qorv::SubdivisionSkinRig> rig = qorv::SubdivisionSkin::generateSkinningRig(skin, clusters);
    if (!rig)
        std::abort();
    const size_t floats = 3 * (size_t)out.vertexCount;
    const float* rest = out.attrib(qorv::Mesh::AttribPosition);
    rig->restPositions.assign(rest, rest + floats);
    rig->restNormals.assign(floats, 0.0f);
    rig->restTangents = rig->restBitangents = rig->restNormals;
    for (uint32_t c = 0; c < clusters; ++c) {
        rig->clusterMatrices[c].translate(in.value(), in.value(), in.value());
        rig->additive[c] = in.byte() & 1;
    }
    qorv::SubdivisionSkin::deformAdaptiveMesh(*d, *rig, *shown, 1.0f);
    return 0;
}
