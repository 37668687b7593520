// SceneExportMap::getExportMeshData: a mesh object as the model writers read it.

#include "io/export/ExportMeshData.h"
#include "io/export/SceneExportMap.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "geometry/subdivision/WireframeSubdivision.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>

namespace qorv {

namespace {

// Writes `keep` floats per vertex, dropping surplus components and filling absent ones with zero:
// two components kept as three get z = 0. A null source or zero components leaves `out` empty,
// which is how an absent attribute is told from one full of zeros.
void copyExportAttribute(std::vector<float>& out, const float* source, uint32_t components, uint32_t vertices,
                         uint32_t keep)
{
    out.clear();
    if (!source || components == 0)
        return;
    out.resize((size_t)vertices * keep);
    for (uint32_t v = 0; v < vertices; ++v)
        for (uint32_t c = 0; c < keep; ++c)
            out[(size_t)v * keep + c] = c < components ? source[(size_t)v * components + c] : 0.0f;
}

// The device copy of the vertices as the renderers last drew them: the deformed buffer
// when deformation runs, else the mesh's own buffer. Null when it does not hold exactly
// the source's vertices (a subdivided buffer under an original-mesh export).
MeshBuffer* exportReadBackBuffer(const MeshSceneObject& object, const Mesh& source)
{
    const MeshRenderable& renderable = object.getRenderable();
    MeshBuffer* buffer = renderable.deformedMeshBuffer ? renderable.deformedMeshBuffer.get()
                                                       : renderable.meshBuffer.get();
    return buffer && buffer->mVertexCount == source.vertexCount ? buffer : nullptr;
}

}  // namespace

// `data` carries the request in and the result out: its use, copy, weld and build flags are read
// here, its lists are refilled. On false the lists are not to be used: an early return leaves the
// old contents, and the return for a mesh without submeshes comes after the vertex data was
// replaced.
bool SceneExportMap::getExportMeshData(const MeshSceneObject* object, ExportMeshData& data) const
{
    if (!object)
        return false;
    const MeshSubdivisionDescriptor* subdivision = object->subdivision.get();
    const bool subdivisionOn = subdivision && subdivision->enabled;

    SmartReference<Mesh> source;
    bool subdividedSource = false;
    if (subdivisionOn && data.useSubdivided) {
        source = object->getMesh();
        // Remembers which mesh was really taken. After the fallback to the original mesh this
        // stays false, and the submesh loop then uses the original ranges, which fit that mesh's
        // indices.
        subdividedSource = (bool)source;
        if (!source) {
            Log::warning("SceneExportMap::getExportMeshData - No subdiv source mesh, fallback to original");
            source = object->getOriginalMesh();
            if (!source) {
                Log::warning("SceneExportMap::getExportMeshData - No subdiv or original source mesh");
                return false;
            }
        }
    } else {
        source = object->getOriginalMesh();
        if (!source) {
            Log::warning("SceneExportMap::getExportMeshData - No source mesh");
            return false;
        }
    }
    const uint32_t V = source->vertexCount;

    // Positions and the tangent frame, from the device when deformed vertices are asked.
    const float* positionSource = source->attrib(Mesh::AttribPosition);
    uint32_t positionComponents = source->components(Mesh::AttribPosition);
    const float* tangentSource = source->attrib(Mesh::AttribTangent);
    const float* bitangentSource = source->attrib(Mesh::AttribBitangent);
    const float* normalSource = source->attrib(Mesh::AttribNormal);
    uint32_t tangentComponents = source->components(Mesh::AttribTangent);
    uint32_t bitangentComponents = source->components(Mesh::AttribBitangent);
    uint32_t normalComponents = source->components(Mesh::AttribNormal);
    // Declared out here because the source pointers may point into these vectors until the copies
    // further down are made.
    std::vector<float> readPositions, readTangents, readBitangents, readNormals, readUnused;
    if (data.useDeformed)
        if (MeshBuffer* buffer = exportReadBackBuffer(*object, *source)) {
            readPositions.resize(3ull * V);
            // Positions and tangent frame are switched separately, each only after its own
            // download succeeded; otherwise the pointer stays on the mesh's data. Pointer and
            // component count change together, since the count is the stride of the copy.
            if (buffer->downloadVertexPositions(readPositions.data())) {
                positionSource = readPositions.data();
                positionComponents = 3;
            }
            readTangents.resize(3ull * V);
            readBitangents.resize(3ull * V);
            readNormals.resize(3ull * V);
            // Receives the fourth output of the download, two floats per vertex, which is not used
            // afterwards.
            readUnused.resize(2ull * V);
            if (buffer->downloadVertexAttribs(readTangents.data(), readBitangents.data(), readNormals.data(),
                                              readUnused.data())) {
                tangentSource = readTangents.data();
                bitangentSource = readBitangents.data();
                normalSource = readNormals.data();
                tangentComponents = bitangentComponents = normalComponents = 3;
            }
        }

    data.vertexCount = V;
    copyExportAttribute(data.positions, positionSource, positionComponents, V, 3);
    copyExportAttribute(data.normals, normalSource, normalComponents, V, 3);
    copyExportAttribute(data.tangents, tangentSource, tangentComponents, V, 3);
    copyExportAttribute(data.bitangents, bitangentSource, bitangentComponents, V, 3);
    data.colors.clear();
    // Four components are cut to three; other counts are kept, so a reader has to work out the
    // stride from the list's size and the vertex count.
    if (data.copyColors && source->attrib(Mesh::AttribColor)) {
        const uint32_t components = source->components(Mesh::AttribColor);
        copyExportAttribute(data.colors, source->attrib(Mesh::AttribColor), components, V,
                            components == 4 ? 3 : components);
    }
    // uv0 is filled with zeros when absent or not asked for, so it can be indexed for each vertex.
    // uv1 is left empty instead and must be tested first.
    if (data.copyUV0 && source->attrib(Mesh::AttribTexCoord))
        copyExportAttribute(data.uv0, source->attrib(Mesh::AttribTexCoord), source->components(Mesh::AttribTexCoord),
                            V, 2);
    else
        data.uv0.assign(2ull * V, 0.0f);
    data.uv1.clear();
    if (data.copyUV1 && source->attrib(Mesh::AttribTexCoordSecondary))
        copyExportAttribute(data.uv1, source->attrib(Mesh::AttribTexCoordSecondary),
                            source->components(Mesh::AttribTexCoordSecondary), V, 2);
    data.triangleIndices.assign(source->indices, source->indices + source->indexCount);

    data.subMeshes.clear();
    // The order of the children fixes the submesh number i, which also picks the entry in
    // originalRanges.
    for (const SmartReference<SceneObject>& child : object->children)
        if (child && child->getType() == SubMeshSceneObject::kType)
            data.subMeshes.push_back(static_cast<SubMeshSceneObject*>(child.get()));
    if (data.subMeshes.empty()) {
        Log::warning("SceneExportMap::getExportMeshData - no submeshes for MeshSceneObject %s", object->name.c_str());
        return false;
    }
    const size_t subMeshCount = data.subMeshes.size();
    // One list per submesh up front, so index i is valid even for a submesh that the loop below
    // skips.
    data.subMeshTriangles.assign(subMeshCount, {});
    data.subMeshPolygons.assign(subMeshCount, {});

    // Polygon groups by first index, one group per first index.
    std::vector<Mesh::PolyGroup> groups(source->polyGroups.begin(), source->polyGroups.begin() + source->polyGroups.size());
    std::sort(groups.begin(), groups.end(),
              [](const Mesh::PolyGroup& a, const Mesh::PolyGroup& b) { return a.firstIndex < b.firstIndex; });
    // Duplicates would stall the walk below, which moves on one group per match. With groups at 0,
    // 0 and 6 the cursor would stop on the second 0 while t goes on to 6, and no later group would
    // match.
    groups.erase(std::unique(groups.begin(), groups.end(),
                             [](const Mesh::PolyGroup& a, const Mesh::PolyGroup& b) {
                                 return a.firstIndex == b.firstIndex;
                             }),
                 groups.end());

    data.fusedIndexMap.clear();
    if (data.weldPositions) {
        // The cached map is made from the source's own positions, never from read-back ones.
        Mesh& mesh = *source;
        // The map is cached on the mesh and made again only when its size differs from the vertex
        // count. If it still differs afterwards, fusedIndexMap stays empty and the export goes on
        // without welding.
        if (mesh.extras.fusedIndexMap.size() != V)
            MeshEditor::generateFusedIndexMap(&mesh, mesh.extras.fusedIndexMap, false);
        if (mesh.extras.fusedIndexMap.size() != V)
            Log::warning("SceneExportMap::getExportMeshData - fusedIndexMap.size()(%i) != vertexCount(%i)",
                         (int)mesh.extras.fusedIndexMap.size(), (int)V);
        else
            data.fusedIndexMap.assign(mesh.extras.fusedIndexMap.begin(), mesh.extras.fusedIndexMap.begin() + V);
    }

    data.polygonIndices.clear();
    data.polygonSizes.clear();
    data.subMeshFirstPolygon.clear();
    data.subMeshPolygonCount.clear();
    data.indexRanges.clear();
    const uint32_t indexCount = source->indexCount;
    // Runs on across submeshes and is not reset, so groups match only while the ranges come in
    // rising order. A range that steps back gets plain triangles until t meets the group at the
    // cursor.
    size_t cursor = 0;
    std::vector<uint32_t> corners;
    for (size_t i = 0; i < subMeshCount; ++i) {
        SubMeshIndexRange range;
        if (!subdivisionOn || subdividedSource) {
            range = data.subMeshes[i]->getIndexRange();
        } else if (i < subdivision->originalRanges.size()) {
            range = subdivision->originalRanges[i];
        } else {
            Log::warning("SceneExportMap::getExportMeshData - !indexRange for submesh %i of %i MeshSceneObject %s",
                         (int)i, (int)subMeshCount, object->name.c_str());
            // Once i is past originalRanges all later submeshes are skipped too, so the lists
            // filled by push_back stay aligned with i for those that came before.
            continue;
        }
        // Kept as it came; the clipping below applies only to the index lists made here.
        data.indexRanges.push_back(range);
        // A stored range may not fit the mesh it is applied to: clip it, so no list
        // names an index past the mesh.
        const uint64_t first = std::min<uint64_t>(range.firstIndex, indexCount);
        // Added in 64 bits, because 4,294,967,290 + 12 would wrap to 6 in 32 bits. With 30
        // indices, a range of 12 from 24 ends at 30 and gives two triangles.
        const uint64_t end = std::min<uint64_t>((uint64_t)range.firstIndex + range.indexCount, indexCount);

        if (data.buildPolygons && cursor < groups.size()) {
            int32_t faces = 0;
            for (uint64_t t = first; t + 3 <= end;) {
                uint32_t count = 1;
                // With groups of two triangles at 0 and one at 6, t = 0 gives a face of two
                // triangles and moves to 6, then a single triangle moves it to 9. Where no group
                // starts at t, the count stays 1.
                if (groups[cursor].firstIndex == t) {
                    count = groups[cursor].triangleCount;
                    // Stops on the last group, so groups[cursor] stays valid for the rest of the
                    // loop.
                    if (cursor + 1 < groups.size())
                        ++cursor;
                }
                // A count of 0 is treated as one triangle; otherwise t would not advance and the
                // loop would not end. A group that reaches past the range is given up: its
                // triangles up to the end are written singly.
                if (count <= 1 || t + 3ull * count > end) {
                    for (uint32_t c = 0; c < 3; ++c) {
                        data.polygonIndices.push_back((int32_t)source->indices[t + c]);
                        data.subMeshPolygons[i].push_back((int32_t)source->indices[t + c]);
                    }
                    data.polygonSizes.push_back(3);
                    t += 3;
                } else {
                    // Takes a triangle number, not an index: t = 6 is passed as 2. This relies on
                    // the range starting at a multiple of three.
                    WireframeSubdivision::getPolygonIndices(corners, source->indices, (uint32_t)(t / 3), count, false);
                    for (uint32_t corner : corners) {
                        data.polygonIndices.push_back((int32_t)corner);
                        data.subMeshPolygons[i].push_back((int32_t)corner);
                    }
                    data.polygonSizes.push_back((uint32_t)corners.size());
                    t += 3ull * count;
                }
                ++faces;
            }
            // A running sum over the submeshes: face counts of 4 and 2 give first faces 0 and 4.
            const int32_t firstFace = data.subMeshFirstPolygon.empty()
                                          ? 0
                                          : data.subMeshFirstPolygon.back() + data.subMeshPolygonCount.back();
            data.subMeshFirstPolygon.push_back(firstFace);
            data.subMeshPolygonCount.push_back(faces);
        }
        // Filled whether or not polygons were built, as forEachSubMeshFace falls back to it. One
        // or two indices left over at the end are dropped.
        for (uint64_t t = first; t + 3 <= end; t += 3)
            for (uint32_t c = 0; c < 3; ++c)
                data.subMeshTriangles[i].push_back((int32_t)source->indices[t + c]);
    }

    // Has to follow the vertex copies. Afterwards vertexCount counts welded positions, while
    // normals, colours, UVs and the index lists still go by source vertex; a corner reaches its
    // position through fusedIndexMap.
    if (data.weldPositions && data.fusedIndexMap.size() == V)
        removeUnusedVertexPositions(data);
    return true;
}

// Renumbers positions in the order the triangles first use them. With map {0, 1, 0, 3} and
// triangle 1, 2, 3, positions 1, 0 and 3 become 0, 1 and 2, the map becomes {1, 0, 1, 2} and
// vertexCount is 3.
bool SceneExportMap::removeUnusedVertexPositions(ExportMeshData& data)
{
    const size_t V = data.positions.size() / 3;
    std::vector<int32_t> remap(V, -1);
    // Keeps room for all V positions and is not shrunk, so the number in use is vertexCount, not
    // positions.size() / 3.
    std::vector<float> compact(3 * V, 0.0f);
    int32_t next = 0;
    for (int32_t index : data.triangleIndices) {
        if (index < 0 || (size_t)index >= data.fusedIndexMap.size())
            continue;
        const int32_t p = data.fusedIndexMap[index];
        if (p < 0 || (size_t)p >= V || remap[p] != -1)
            continue;
        remap[p] = next;
        std::copy_n(&data.positions[3ull * p], 3, &compact[3ull * next]);
        ++next;
    }
    for (size_t k = 0; k < V && k < data.fusedIndexMap.size(); ++k) {
        const int32_t p = data.fusedIndexMap[k];
        // A vertex whose welded position no triangle uses ends up at -1, so the map must be
        // checked before it is used as an index.
        data.fusedIndexMap[k] = p >= 0 && (size_t)p < V ? remap[p] : -1;
    }
    data.positions = std::move(compact);
    data.vertexCount = (uint32_t)next;
    return true;
}

// Calls `face` with source vertex indices, for polygons or, when none were built for this submesh,
// for triangles. The pointer is good only during the call, since the polygon path reuses its
// buffer for the next face.
void ExportMeshData::forEachSubMeshFace(size_t i, bool polygons, const char* who, const std::string& meshName,
                                        const std::function<void(const int32_t*, size_t)>& face) const
{
    if (!polygons || polygonSizes.empty() || i >= subMeshFirstPolygon.size() || i >= subMeshPolygons.size()) {
        if (i >= subMeshTriangles.size())
            return;
        const std::vector<int32_t>& triangles = subMeshTriangles[i];
        for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
            face(&triangles[t], 3);
        return;
    }
    const std::vector<int32_t>& list = subMeshPolygons[i];
    std::vector<int32_t> corners;
    size_t cursor = 0;
    for (int32_t f = 0; f < subMeshPolygonCount[i]; ++f) {
        // polygonSizes runs over all submeshes but `list` holds just this one, so the size is
        // looked up from the submesh's first face while the cursor starts at 0. If submesh 0 has 4
        // faces, face 1 of submesh 1 reads polygonSizes[5].
        const size_t index = (size_t)(subMeshFirstPolygon[i] + f);
        const uint32_t size = index < polygonSizes.size() ? polygonSizes[index] : 0;
        corners.clear();
        for (uint32_t c = 0; c < size; ++c) {
            if (cursor < list.size())
                corners.push_back(list[cursor++]);
            else
                Log::warning("%s %s - vertex %i exceeds max %i", who, meshName.c_str(), (int)cursor, (int)list.size());
        }
        // A face with fewer than three corners is left out, but its corners have been consumed, so
        // the next face still starts at the right place.
        if (corners.size() >= 3)
            face(corners.data(), corners.size());
    }
}

}  // namespace qorv
