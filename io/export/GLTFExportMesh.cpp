// The mesh half of the GLB writer: vertex attributes and indices into the payload,
// one primitive per material range, and the node that places the mesh.

#include "io/export/ExportMeshData.h"
#include "io/export/GLTFScene.h"
#include "io/export/SceneExportMap.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Double precision, so that squaring very small or very large float components neither vanishes
// nor overflows before the square root.
struct GltfVec {
    double x, y, z;
};

// The fallback is used for zero, tiny, infinite and NaN vectors; the negated comparison is what
// catches NaN, for which every ordering test is false. The result therefore has unit length as
// long as the fallback has.
GltfVec gltfUnit(double x, double y, double z, GltfVec fallback)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 1e-20) || !std::isfinite(length))
        return fallback;
    return {x / length, y / length, z / length};
}

// Puts a transform glTF cannot hold in a node (shear, a zero scale) into the vertex
// data: positions by the matrix, normals by its cofactor matrix (the inverse transpose
// up to scale, defined even for a flat matrix), tangent frames by its upper 3 x 3.
void bakeGltfTransform(ExportMeshData& data, const matrix& w)
{
    const float* m = w.m;
    // The matrix is stored column by column, so row 0 is a[0], a[3], a[6]. The inputs are copied
    // first because v is overwritten in place.
    auto apply3 = [](const double a[9], float* v) {
        const double x = v[0], y = v[1], z = v[2];
        v[0] = (float)(a[0] * x + a[3] * y + a[6] * z);
        v[1] = (float)(a[1] * x + a[4] * y + a[7] * z);
        v[2] = (float)(a[2] * x + a[5] * y + a[8] * z);
    };
    const double linear[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    // Columns of the cofactor matrix: cross products of the other two columns.
    const double* c0 = linear;
    const double* c1 = linear + 3;
    const double* c2 = linear + 6;
    // The columns are c1 x c2, c2 x c0 and c0 x c1. A scale of (2, 1, 1) gives the diagonal (1, 2,
    // 2), which tilts normals the opposite way from positions. A zero z scale gives (0, 0, 1):
    // side normals collapse to zero, and processMesh later replaces them through gltfUnit's
    // fallback.
    const double cofactor[9] = {c1[1] * c2[2] - c1[2] * c2[1], c1[2] * c2[0] - c1[0] * c2[2], c1[0] * c2[1] - c1[1] * c2[0],
                                c2[1] * c0[2] - c2[2] * c0[1], c2[2] * c0[0] - c2[0] * c0[2], c2[0] * c0[1] - c2[1] * c0[0],
                                c0[1] * c1[2] - c0[2] * c1[1], c0[2] * c1[0] - c0[0] * c1[2], c0[0] * c1[1] - c0[1] * c1[0]};
    for (size_t k = 0; k + 3 <= data.positions.size(); k += 3) {
        // Only positions get the translation, after the linear part; normals and tangent frames
        // are directions and must not move. Lengths are not restored here, processMesh normalizes
        // what it writes.
        apply3(linear, &data.positions[k]);
        data.positions[k] += m[12];
        data.positions[k + 1] += m[13];
        data.positions[k + 2] += m[14];
    }
    for (size_t k = 0; k + 3 <= data.normals.size(); k += 3)
        apply3(cofactor, &data.normals[k]);
    for (size_t k = 0; k + 3 <= data.tangents.size(); k += 3)
        apply3(linear, &data.tangents[k]);
    for (size_t k = 0; k + 3 <= data.bitangents.size(); k += 3)
        apply3(linear, &data.bitangents[k]);
}

}  // namespace

// Appends one block to the payload and returns its view index. byteLength holds the true size,
// while the padding keeps the payload a multiple of 4 so that the next view starts aligned: 6
// bytes of indices are recorded as 6 and take up 8. An empty block still gets a view.
uint32_t GLTFScene::appendView(const void* data, size_t size)
{
    GLTFBufferView view;
    view.byteOffset = (uint32_t)bin.length();
    view.byteLength = (uint32_t)size;
    // Writing starts at the end wherever the stream was left, so the bytes match the byteOffset
    // just recorded.
    bin.setPosition(bin.length());
    if (size)
        bin.write(data, (int64_t)size);
    static const uint8_t kZeros[4] = {};
    if (size % 4)
        bin.write(kZeros, (int64_t)(4 - size % 4));
    bufferViews.push_back(view);
    return (uint32_t)bufferViews.size() - 1;
}

// type is the number of components per element: 1 for indices, 2 for UVs, 3 for positions, 4 for
// tangents. The accessor starts at the beginning of its view unless the caller sets byteOffset
// afterwards.
uint32_t GLTFScene::addAccessor(uint32_t view, uint32_t componentType, uint32_t type, uint32_t count)
{
    GLTFAccessor accessor;
    accessor.bufferView = view;
    accessor.componentType = componentType;
    accessor.type = type;
    accessor.count = count;
    accessors.push_back(accessor);
    return (uint32_t)accessors.size() - 1;
}

// Turns one object into views, accessors, a mesh and a node. Both early returns come before
// anything is appended, so a skipped object leaves no trace in the document. flags is copied and
// serves as the request to the reader, which fills the copy.
void GLTFScene::processMesh(const MeshSceneObject& object, const ExportMeshData& flags)
{
    const Mesh* mesh = object.getMesh().get();
    if (!mesh || mesh->components(Mesh::AttribPosition) != 3 || mesh->components(Mesh::AttribNormal) != 3 ||
        mesh->components(Mesh::AttribTangent) != 3 || mesh->components(Mesh::AttribBitangent) != 3 ||
        mesh->components(Mesh::AttribTexCoord) != 2) {
        // The file needs a whole tangent frame and UVs; say which mesh is left out.
        Log::warning("GLTFScene::processMesh - %s has no normals, tangent frame or UVs; it is not exported",
                     object.name.c_str());
        return;
    }
    ExportMeshData data = flags;
    SceneExportMap reader;
    if (!reader.getExportMeshData(&object, data)) {
        Log::warning("GLTFScene::processMesh - !SceneExportMap::getExportMeshData for mso %s ", object.name.c_str());
        return;
    }
    const uint32_t V = data.originalVertexCount();
    matrix world = object.getWorldTransform();
    // Baking has to come before the bounds and attributes are taken from data. The world matrix is
    // then reset to identity, or the node would apply the same transform a second time.
    if (!gltfIsTRS(world)) {
        bakeGltfTransform(data, world);
        world = matrix();
    }

    // Collects the attribute accessors once; each material range below copies it, so all
    // primitives share the same vertex data.
    GLTFPrimitive attributes;
    // POSITION with its bounds (finite values only: bounds must be numbers).
    {
        const uint32_t view = appendView(data.positions.data(), 12ull * V);
        const uint32_t accessor = addAccessor(view, 5126, 3, V);
        // This reference points into the container that addAccessor grows, so it must not be used
        // after another accessor is added.
        GLTFAccessor& a = accessors[accessor];
        a.hasMinMax = true;
        for (int c = 0; c < 3; ++c) {
            a.min[c] = 1e30;
            a.max[c] = -1e30;
        }
        for (uint32_t v = 0; v < V; ++v)
            for (int c = 0; c < 3; ++c) {
                const double x = data.positions[3ull * v + c];
                if (std::isfinite(x)) {
                    a.min[c] = std::min(a.min[c], x);
                    a.max[c] = std::max(a.max[c], x);
                }
            }
        attributes.position = (int32_t)accessor;
    }
    // Returns -1, meaning the attribute is absent, unless there is exactly one UV pair per vertex.
    // glTF counts v from the top of the picture, hence 1 - v; the flip works on a copy and leaves
    // data as it was.
    auto texcoords = [&](const std::vector<float>& uv) -> int32_t {
        if (uv.size() != 2ull * V || V == 0)
            return -1;
        std::vector<float> flipped(uv);
        for (size_t k = 1; k < flipped.size(); k += 2)
            flipped[k] = 1.0f - flipped[k];
        return (int32_t)addAccessor(appendView(flipped.data(), 8ull * V), 5126, 2, V);
    };
    attributes.texcoord0 = texcoords(data.uv0);
    if (data.normals.size() == 3ull * V && V) {
        // glTF requires unit normals.
        std::vector<float> normals(3ull * V);
        for (uint32_t v = 0; v < V; ++v) {
            const float* n = &data.normals[3ull * v];
            const GltfVec u = gltfUnit(n[0], n[1], n[2], {0, 0, 1});
            normals[3ull * v] = (float)u.x;
            normals[3ull * v + 1] = (float)u.y;
            normals[3ull * v + 2] = (float)u.z;
        }
        attributes.normal = (int32_t)addAccessor(appendView(normals.data(), 12ull * V), 5126, 3, V);
    }
    // The handedness needs all three vectors, so a partial frame writes no tangents at all.
    if (data.tangents.size() == 3ull * V && data.normals.size() == 3ull * V && data.bitangents.size() == 3ull * V &&
        V) {
        std::vector<float> tangents(4ull * V);
        for (uint32_t v = 0; v < V; ++v) {
            const float* t = &data.tangents[3ull * v];
            const float* n = &data.normals[3ull * v];
            const float* b = &data.bitangents[3ull * v];
            const double cx = (double)n[1] * t[2] - (double)n[2] * t[1];
            const double cy = (double)n[2] * t[0] - (double)n[0] * t[2];
            const double cz = (double)n[0] * t[1] - (double)n[1] * t[0];
            // glTF readers rebuild the bitangent as cross(normal, tangent) * w, so w is the side
            // of that cross product on which the real bitangent lies. Only the sign counts, which
            // is why unnormalized vectors will do. A degenerate frame gives 0 and ends up as -1.
            const double handedness = cx * b[0] + cy * b[1] + cz * b[2];
            const GltfVec u = gltfUnit(t[0], t[1], t[2], {1, 0, 0});
            tangents[4ull * v] = (float)u.x;
            tangents[4ull * v + 1] = (float)u.y;
            tangents[4ull * v + 2] = (float)u.z;
            tangents[4ull * v + 3] = handedness > 0.0 ? 1.0f : -1.0f;
        }
        attributes.tangent = (int32_t)addAccessor(appendView(tangents.data(), 16ull * V), 5126, 4, V);
    }
    if (option(ExporterOptions::VertexColors) && mesh->components(Mesh::AttribColor) >= 3 &&
        data.colors.size() == 3ull * V && V) {
        std::vector<uint8_t> colors(4ull * V);
        for (uint32_t v = 0; v < V; ++v) {
            for (int c = 0; c < 3; ++c) {
                // Truncated toward zero and kept to its low byte, so values outside 0..1
                // wrap; a non-finite value counts as 0.
                const float x = data.colors[3ull * v + c] * 255.0f;
                // The range test comes before the cast because converting a float that does not
                // fit an int64_t is undefined. 1.5 becomes 382 and wraps to 126; -0.2 becomes -51
                // and wraps to 205.
                const int64_t whole = std::isfinite(x) && std::fabs(x) < 9.0e18f ? (int64_t)x : 0;
                colors[4ull * v + c] = (uint8_t)(whole & 0xFF);
            }
            colors[4ull * v + 3] = 255;
        }
        const uint32_t accessor = addAccessor(appendView(colors.data(), 4ull * V), 5121, 4, V);
        // Normalized makes readers divide by 255; without it the bytes would be taken as colours
        // up to 255.
        accessors[accessor].normalized = true;
        attributes.color0 = (int32_t)accessor;
    }
    attributes.texcoord1 = texcoords(data.uv1);

    // One index view for the whole mesh; each material range an accessor on it.
    const bool shortIndices = V <= 65535;
    // Up to 65535 vertices the largest index is 65534, which leaves 65535 unused: glTF reserves
    // the highest value of an index type. One more vertex needs 32 bits.
    const uint32_t indexSize = shortIndices ? 2 : 4;
    const size_t indexCount = data.triangleIndices.size();
    uint32_t indexView = 0;
    if (shortIndices) {
        std::vector<uint16_t> indices(indexCount);
        for (size_t i = 0; i < indexCount; ++i)
            indices[i] = (uint16_t)(data.triangleIndices[i] & 0xFFFF);
        indexView = appendView(indices.data(), 2 * indexCount);
    } else {
        indexView = appendView(data.triangleIndices.data(), 4 * indexCount);
    }

    GLTFMesh out;
    out.name = object.name;
    const bool withMaterials = option(ExporterOptions::Materials);
    const bool doubleSided = !object.getRenderable().cullBackFaces;
    // Ranges skipped for want of an original range leave the two lists unequal: pair
    // them only as far as both go.
    const size_t count = std::min(data.subMeshes.size(), data.indexRanges.size());
    for (size_t s = 0; s < count; ++s) {
        const SubMeshIndexRange& range = data.indexRanges[s];
        // Ranges are clamped to the index list, and the end is summed in 64 bits so it cannot
        // wrap. With 36 indices, a range starting at 18 with 30 indices keeps 18.
        const uint64_t first = std::min<uint64_t>(range.firstIndex, indexCount);
        const uint64_t end = std::min<uint64_t>((uint64_t)range.firstIndex + range.indexCount, indexCount);
        GLTFPrimitive primitive = attributes;
        primitive.indices = addAccessor(indexView, shortIndices ? 5123 : 5125, 1, (uint32_t)(end - first));
        // The offset is in bytes within the shared view: first index 18 with 2-byte indices gives
        // 36.
        accessors[primitive.indices].byteOffset = (uint32_t)(first * indexSize);
        primitive.name = data.subMeshes[s]->name;
        if (withMaterials)
            if (const Material* material = data.subMeshes[s]->getMaterial()) {
                // May add to the material list, so the index is looked up again below instead of
                // holding a reference across the call.
                primitive.material = materialFor(material, doubleSided);
                // An occlusion map on the second coordinate set needs that set: the first
                // one stands in when the mesh has no second.
                if (primitive.material >= 0 && materials[(size_t)primitive.material].occlusionTexture >= 0 &&
                    materials[(size_t)primitive.material].occlusionTexCoord == 1 && primitive.texcoord1 < 0)
                    primitive.texcoord1 = primitive.texcoord0;
            }
        out.primitives.push_back(primitive);
    }
    meshes.push_back(out);

    GLTFNode node;
    node.name = object.name;
    // Relies on the mesh having just been added, which makes it the last one.
    node.mesh = (int32_t)meshes.size() - 1;
    node.transform = world;
    nodes.push_back(node);
}

// Materials are identified by name alone: the first one converted under a name serves all later
// ones, even if their settings differ.
int32_t GLTFScene::materialFor(const Material* material, bool doubleSided)
{
    for (size_t i = 0; i < materials.size(); ++i)
        if (materials[i].name == material->name) {
            // One entry serves every mesh that uses it, so a single mesh without back-face culling
            // makes it double-sided for all, and a later culled mesh does not undo that.
            materials[i].doubleSided = materials[i].doubleSided || doubleSided;
            return (int32_t)i;
        }
    GLTFMaterial converted;
    convertMaterial(*material, converted);
    converted.doubleSided = doubleSided;
    materials.push_back(converted);
    return (int32_t)materials.size() - 1;
}

}  // namespace qorv
