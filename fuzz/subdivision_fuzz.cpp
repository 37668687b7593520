// Fuzzes subdivision of meshes as files deliver them: any indices, polygon groups,
// wireframes, material ranges and float bits (NaN and infinities included), levels 1 to 3 in
// both subdivision modes, with and without sharpened corners, and PN triangles at levels
// 0 to 3 over any normals; the geometry reduction of each result.

#include "geometry/Mesh.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "geometry/subdivision/MeshSubdivision.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    if (const qorv::SmartReference<qorv::Mesh> shown = qorv::MeshSubdivision::createReducedMesh(*d)) {
        for (uint32_t i = 0; i < shown->indexCount; ++i)
            if (shown->indices[i] >= shown->vertexCount)
                std::abort();
        for (uint32_t i = 0; i < shown->wireframeIndexCount; ++i)
            if (shown->wireframeIndices[i] >= shown->vertexCount)
                std::abort();
    }
    return 0;
}
