/*
 * Turns one USD Mesh prim into a MeshSceneObject with a child sub-mesh for each material subset
 * that owns triangles. importUSDMesh reads the arrays, then walks the faces in file order: each
 * corner of a usable face becomes a USDVert, Welder maps it to a shared vertex index, and the face
 * is split into triangles and outline edges. A new section opens whenever the subset changes, and
 * groupSections later brings sections of one subset together. Scene settings are applied before
 * the mesh is finished, because the prim may override the tangent method used there.
 */
#include "io/ModelLoaderUSD.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "io/ModelLoaderShared.h"
#include "io/usd/UsdGeom.h"
#include "io/usd/UsdStage.h"
#include "material/MaterialSet.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// One face corner. Corners weld only when their bytes match, so the record is zeroed
// whole (padding too) before it is filled.
struct USDVert {
    float position[3];
    float normal[3];
    // Slots fill from 0 upward, so a mesh that has only the second UV set keeps it in slot 0.
    float uv[2][2];
    float colour[4];
    uint8_t uvCount;
};

// A run of consecutive faces with one subset. While faces are read, firstIndex equals
// firstTriangle * 3; groupSections rewrites firstIndex but still finds the old place of the
// polygon groups through firstTriangle.
struct USDMaterialSection {
    uint32_t subset;
    uint32_t firstIndex;
    uint32_t indexCount;
    uint32_t firstWireIndex;
    uint32_t wireIndexCount;
    uint32_t firstTriangle;
};

// Welding: a fixed table keyed by the record's 64-bit FNV-1 hash.
constexpr uint32_t kWeldBuckets = 16384;

// Hashes every byte of the record, padding included, so equal corners hash alike only if the
// caller zeroed the record first. Because bytes are compared and not numbers, 0.0 and -0.0 give
// different vertices.
uint64_t hashVert(const USDVert& v)
{
    uint64_t h = 0xcbf29ce484222325ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) {
        h *= 0x100000001b3ull;
        h ^= bytes[i];
    }
    return h;
}

// Hands out vertex indices in order of first appearance; an index is the position in vertices, so
// entries must not be removed or reordered while indices are in use.
struct Welder {
    std::vector<USDVert> vertices;
    // The braces make 16384 empty buckets: a number does not convert implicitly to a bucket, so it
    // is taken as the count.
    std::vector<std::vector<std::pair<uint64_t, uint32_t>>> buckets{kWeldBuckets};

    uint32_t add(const USDVert& v)
    {
        const uint64_t h = hashVert(v);
        // The mask keeps the low 14 bits of the hash and works as a modulo only while kWeldBuckets
        // is a power of two.
        auto& bucket = buckets[h & (kWeldBuckets - 1)];
        // Only the first entry of an equal hash is compared.
        for (const auto& [hash, index] : bucket)
            if (hash == h) {
                if (std::memcmp(&vertices[index], &v, sizeof v) == 0)
                    return index;
                // Different bytes under the same hash fall through and are appended as a new
                // vertex, so a collision can cost a duplicate vertex but never joins two different
                // corners.
                break;
            }
        const uint32_t index = uint32_t(vertices.size());
        vertices.push_back(v);
        bucket.emplace_back(h, index);
        return index;
    }
};

// A flattened primvar and how its entries map to corners.
struct CornerData {
    std::vector<float> values;
    uint32_t components = 0;
    std::string interpolation;
    bool present = false;

    // The entry for a corner: by point for vertex interpolation, the first for constant,
    // by corner otherwise; null when outside the values.
    const float* at(size_t point, size_t corner) const
    {
        const size_t i = interpolation == "vertex" ? point : interpolation == "constant" ? 0 : corner;
        // Tests the end of the entry, not its start. With 2 components and 8 floats, entry 3 ends
        // at 8 and is returned, while entry 4 would end at 10 and gives null. Call it only on
        // present data, where components is not zero.
        return (i + 1) * components <= values.size() ? &values[i * components] : nullptr;
    }
};

// The result counts as present only if the primvar exists and also flattens to the asked type;
// otherwise components stays 0 and callers must check present before using at().
CornerData readCornerData(const usd::Prim& prim, const char* name, const char* type, uint32_t components)
{
    CornerData out;
    usd::Primvar primvar;
    if (usd::getPrimvar(prim, name, primvar) && usd::computeFlattened(primvar, type, components, out.values)) {
        out.present = true;
        out.components = components;
        out.interpolation = primvar.interpolation;
    }
    return out;
}

// Declared without a general body, so a type that has no specialization below fails at link time.
// The specializations ask hasAttribute first, so that a schema fallback is not mistaken for a
// value set on the prim.
template <class T>
bool readAttribute(const usd::Prim& prim, const char* name, T& out);

template <>
bool readAttribute(const usd::Prim& prim, const char* name, bool& out)
{
    const usd::Value* v = prim.hasAttribute(name) ? prim.attribute(name) : nullptr;
    return v && v->get(out);
}

template <>
bool readAttribute(const usd::Prim& prim, const char* name, int32_t& out)
{
    const usd::Value* v = prim.hasAttribute(name) ? prim.attribute(name) : nullptr;
    return v && v->getInt(out);
}

template <>
bool readAttribute(const usd::Prim& prim, const char* name, uint32_t& out)
{
    const usd::Value* v = prim.hasAttribute(name) ? prim.attribute(name) : nullptr;
    return v && v->getUInt(out);
}

// Sorts the sections by subset and moves their index runs (and the quads' polygon
// groups with them) so that each subset's triangles are contiguous.
void groupSections(std::vector<USDMaterialSection>& sections, std::vector<uint32_t>& indices,
                   std::vector<uint32_t>& wire, std::vector<Mesh::PolyGroup>& groups)
{
    std::vector<USDMaterialSection> old = sections;
    // The sort has to be stable: runs of the same subset keep their file order.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const USDMaterialSection& a, const USDMaterialSection& b) { return a.subset < b.subset; });
    std::vector<uint32_t> newIndices, newWire;
    newIndices.reserve(indices.size());
    newWire.reserve(wire.size());
    std::vector<Mesh::PolyGroup> newGroups;
    newGroups.reserve(groups.size());
    // For example, runs of subsets 1, 0, 1 with 6, 3 and 9 indices start at 0, 6 and 9. Sorted as
    // 0, 1, 1 they are copied to 0, 3 and 9, and the merge below leaves subset 0 at 0 with 3
    // indices and subset 1 at 3 with 15.
    for (USDMaterialSection& s : sections) {
        // The sums are taken in 64 bits so that a large start plus count cannot wrap and pass the
        // test.
        if (uint64_t(s.firstIndex) + s.indexCount > indices.size() ||
            uint64_t(s.firstWireIndex) + s.wireIndexCount > wire.size()) {
            Log::warn("USD importer found more mesh indices than available in the material sections.");
            break;
        }
        const uint32_t oldStart = s.firstTriangle * 3;
        const uint32_t newStart = uint32_t(newIndices.size());
        // A group moves by the same distance as its run: in the example above, a quad at old index
        // 0 belongs to the run now starting at 3 and becomes 0 - 0 + 3 = 3.
        for (const Mesh::PolyGroup& g : groups)
            if (g.firstIndex >= oldStart && g.firstIndex < oldStart + s.indexCount)
                newGroups.push_back({g.firstIndex - oldStart + newStart, g.triangleCount});
        newIndices.insert(newIndices.end(), indices.begin() + s.firstIndex,
                          indices.begin() + s.firstIndex + s.indexCount);
        s.firstIndex = newStart;
        const uint32_t newWireStart = uint32_t(newWire.size());
        newWire.insert(newWire.end(), wire.begin() + s.firstWireIndex,
                       wire.begin() + s.firstWireIndex + s.wireIndexCount);
        s.firstWireIndex = newWireStart;
    }
    indices = std::move(newIndices);
    wire = std::move(newWire);
    groups = std::move(newGroups);
    // Neighbours of one subset become one section.
    std::vector<USDMaterialSection> merged;
    for (const USDMaterialSection& s : sections) {
        if (!merged.empty() && merged.back().subset == s.subset) {
            merged.back().indexCount += s.indexCount;
            merged.back().wireIndexCount += s.wireIndexCount;
        } else {
            merged.push_back(s);
        }
    }
    sections = std::move(merged);
}

// Each setting changes only if the prim has the attribute in the expected type, so the values set
// by the caller beforehand act as defaults. tangentMethod works the same way: it comes in holding
// the import parameter and may leave replaced. The object's subdivision descriptor must already
// exist.
void applyMeshSettings(const usd::Prim& prim, MeshSceneObject& object, int32_t& tangentMethod)
{
    bool b;
    int32_t i;
    uint32_t u;
    if (readAttribute(prim, "qorvCullBackfaces", b))
        object.setCullBackFaces(b);
    if (readAttribute(prim, "qorvCastShadows", b))
        object.setCastShadows(b);
    if (readAttribute(prim, "qorvInvisibleToCamera", b))
        object.setInvisibleToCamera(b);
    if (readAttribute(prim, "qorvFixMirroredTangents", b))
        object.setFixMirroredTangents(b);
    if (readAttribute(prim, "qorvTangentInterpolation", i))
        object.setTangentInterpolation(i);
    if (readAttribute(prim, "qorvTangentMethod", i))
        tangentMethod = i;
    MeshSubdivisionDescriptor& sd = *object.subdivision;
    if (readAttribute(prim, "qorvSubDivEnabled", b))
        sd.enabled = b;
    if (readAttribute(prim, "qorvSubDivMode", i))
        sd.mode = uint32_t(i);
    if (readAttribute(prim, "qorvSubDivLevel", i))
        sd.level = i;
    if (readAttribute(prim, "qorvSubDivSharpenCorners", b))
        sd.sharpenCorners = b;
    if (readAttribute(prim, "qorvSubDivWireframeMode", u))
        sd.wireframeMode = u;
    if (readAttribute(prim, "qorvSubDivGeometryReduction", i))
        sd.reduction = i;
}

}  // namespace

// Returns null for a prim that is not a Mesh, for missing points, counts or indices, when no
// triangle survives, and when the object refuses the mesh. Faulty faces alone do not fail the
// import; they are skipped with one warning for the whole mesh.
SmartReference<SceneObject> importUSDMesh(const usd::Prim& prim, const USDImportSettings& settings)
{
    if (!prim.isA("Mesh"))
        return nullptr;
    const ModelLoader::Params& params = *settings.params;
    const char* name = prim.name().c_str();

    std::vector<float> points, normals;
    std::vector<int32_t> counts, faceIndices;
    if (const usd::Value* v = prim.attribute("points"))
        v->getFloatArray("float3", points);
    if (const usd::Value* v = prim.attribute("normals"))
        v->getFloatArray("float3", normals);
    if (const usd::Value* v = prim.attribute("faceVertexCounts"))
        v->getIntArray(counts);
    if (const usd::Value* v = prim.attribute("faceVertexIndices"))
        v->getIntArray(faceIndices);
    if (points.empty()) {
        Log::warn("USD Mesh \"%s\" is missing positions, skipping.", name);
        return nullptr;
    }
    if (counts.empty()) {
        Log::warn("USD Mesh \"%s\" is missing face vertex counts, skipping.", name);
        return nullptr;
    }
    if (faceIndices.empty()) {
        Log::warn("USD Mesh \"%s\" is missing face indices, skipping.", name);
        return nullptr;
    }
    // Points are flat floats, three to a point, while faceIndices has one entry per face corner.
    const size_t pointCount = points.size() / 3;
    const size_t cornerCount = faceIndices.size();
    const size_t faceCount = counts.size();

    // Indexed normals: a face-varying "normals" primvar indexed corner by corner.
    usd::Primvar normalPrimvar;
    std::vector<float> normalValues;
    // The order of the tests matters: values is only dereferenced once the primvar is known to
    // exist. When this holds, the plain normals array read above is not used.
    const bool indexedNormals = usd::getPrimvar(prim, "normals", normalPrimvar) &&
                                normalPrimvar.interpolation == "faceVarying" && normalPrimvar.indexed &&
                                normalPrimvar.indices.size() == cornerCount &&
                                normalPrimvar.values->getFloatArray("float3", normalValues);
    // A "normals" attribute that fits neither the corners nor the points is ignored.
    const bool normalsByCorner = normals.size() / 3 == cornerCount;
    const bool useNormals = !indexedNormals && !normals.empty() && (normalsByCorner || normals.size() / 3 == pointCount);

    CornerData uvSets[2];
    uvSets[0] = readCornerData(prim, "st", "float2", 2);
    if (!uvSets[0].present)
        uvSets[0] = readCornerData(prim, "UVMap", "float2", 2);
    uvSets[1] = readCornerData(prim, "st_1", "float2", 2);
    if (!uvSets[1].present)
        uvSets[1] = readCornerData(prim, "UVMap_1", "float2", 2);
    const CornerData colours = readCornerData(prim, "displayColor", "float3", 3);

    const std::vector<usd::Prim> subsets = usd::materialBindSubsets(prim);
    bool doubleSided = false;
    if (const usd::Value* v = prim.attribute("doubleSided"))
        v->get(doubleSided);
    std::string orientation;
    if (const usd::Value* v = prim.attribute("orientation"))
        v->getToken(orientation);
    const bool leftHanded = orientation == "leftHanded";

    // Faces that no subset names stay with subset 0, and a face named by several subsets goes to
    // the last of them. Face numbers outside the mesh are ignored.
    std::vector<uint32_t> faceSubset(faceCount, 0);
    for (uint32_t s = 0; s < subsets.size(); ++s) {
        std::vector<int32_t> faces;
        if (const usd::Value* v = subsets[s].attribute("indices"))
            v->getIntArray(faces);
        for (int32_t f : faces)
            if (f >= 0 && size_t(f) < faceCount)
                faceSubset[size_t(f)] = s;
    }

    Welder welder;
    // The reserves only save reallocations and are capped, so a huge face count does not claim its
    // full estimate up front. The factors 6 and 8 below fit quads: two triangles, and four edges
    // with two ends each.
    welder.vertices.reserve(std::min<size_t>(faceCount * 2, size_t(1) << 26));
    std::vector<uint32_t> indices, wire, corner;
    std::vector<Mesh::PolyGroup> groups;
    indices.reserve(std::min<size_t>(faceCount * 6, size_t(1) << 28));
    wire.reserve(std::min<size_t>(faceCount * 8, size_t(1) << 28));
    corner.reserve(16);
    std::vector<USDMaterialSection> sections;
    USDMaterialSection open{0, 0, 0, 0, 0, 0};
    // Measures the open run against the current list ends. A run without triangles is not
    // recorded, which also covers a first face whose subset is not 0. The caller must then start a
    // new run itself.
    auto closeSection = [&] {
        open.indexCount = uint32_t(indices.size()) - open.firstIndex;
        open.wireIndexCount = uint32_t(wire.size()) - open.firstWireIndex;
        if (open.indexCount > 0)
            sections.push_back(open);
    };
    bool unexpectedColourIndex = false, droppedFaces = false;
    uint64_t faceStart = 0;  // 64 bits: the counts of a hostile file may sum past 32
    for (size_t f = 0; f < faceCount; ++f) {
        const int64_t n = counts[f];
        if (n <= 0)
            continue;
        const uint64_t start = faceStart;
        // Advanced before the face is checked, so a face dropped for a bad point index does not
        // shift the corners of the faces after it.
        faceStart += uint64_t(n);
        // With 7 corners and counts 3, 4, 3, the third face would end at 10 and is dropped, and so
        // is any later face, since faceStart only grows. The loop below reads faceIndices only
        // while the end is in range.
        bool usable = faceStart <= cornerCount;
        for (uint64_t c = start; usable && c < faceStart; ++c)
            usable = faceIndices[c] >= 0 && size_t(faceIndices[c]) < pointCount;
        if (!usable) {
            droppedFaces = true;
            continue;
        }
        if (faceSubset[f] != open.subset) {
            closeSection();
            open = {faceSubset[f], uint32_t(indices.size()), 0, uint32_t(wire.size()), 0,
                    uint32_t(indices.size() / 3)};
        }
        corner.clear();
        for (int64_t k = 0; k < n; ++k) {
            // Left-handed faces are walked backwards, a quad as corners 3, 2, 1, 0, to flip the
            // winding. fv still names the corner's place in the file, so normals, UVs and colours
            // stay with their own point.
            const int64_t c = leftHanded ? n - 1 - k : k;
            const size_t fv = size_t(start + uint64_t(c));
            const size_t p = size_t(faceIndices[fv]);
            USDVert v;
            std::memset(&v, 0, sizeof v);
            v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 1.0f;
            for (int a = 0; a < 3; ++a)
                v.position[a] = points[p * 3 + a] * settings.unitScale;
            const float* normal = nullptr;
            if (indexedNormals) {
                // An index outside the values leaves the normal at zero and keeps the corner.
                const int64_t i = normalPrimvar.indices[fv];
                if (i >= 0 && size_t(i) < normalValues.size() / 3)
                    normal = &normalValues[size_t(i) * 3];
            } else if (useNormals) {
                normal = &normals[(normalsByCorner ? fv : p) * 3];
            }
            if (normal)
                std::memcpy(v.normal, normal, sizeof v.normal);
            for (const CornerData& set : uvSets) {
                if (!set.present || v.uvCount >= 2)
                    continue;
                if (const float* uv = set.at(p, fv))
                    std::memcpy(v.uv[v.uvCount], uv, sizeof v.uv[0]);
                // Counted even when the set has no entry for this corner. The slot then stays
                // zero, and the next set still lands in the same slot at every corner of the mesh.
                ++v.uvCount;
            }
            if (colours.present) {
                if (const float* rgb = colours.at(p, fv))
                    std::memcpy(v.colour, rgb, 3 * sizeof(float));
                else
                    unexpectedColourIndex = true;
            }
            corner.push_back(welder.add(v));
        }
        const uint32_t* V = corner.data();
        // Returns a pointer into the vertex array, which add() may reallocate, so it is used only
        // after all corners of the face have been added.
        auto position = [&](uint32_t vertex) { return welder.vertices[vertex].position; };
        if (n == 3) {
            indices.insert(indices.end(), {V[0], V[1], V[2]});
        } else if (n == 4) {
            // Records where the quad's two triangles begin, so the pair can still be recognised as
            // one polygon. Triangles and larger polygons get no group.
            groups.push_back({uint32_t(indices.size()), 2});
            auto dist2 = [&](uint32_t a, uint32_t b) {
                const float* pa = position(a);
                const float* pb = position(b);
                float d = 0.0f;
                for (int i = 0; i < 3; ++i)
                    d += (pa[i] - pb[i]) * (pa[i] - pb[i]);
                return d;
            };
            // Cuts the quad along its shorter diagonal, and along 1-3 on a tie. For (0,0), (2,0),
            // (3,1), (0,1) the squared lengths are 10 for 0-2 and 5 for 1-3, so the triangles are
            // 0 1 3 and 1 2 3.
            if (dist2(V[1], V[3]) > dist2(V[0], V[2]))
                indices.insert(indices.end(), {V[0], V[1], V[2], V[0], V[2], V[3]});
            else
                indices.insert(indices.end(), {V[0], V[1], V[3], V[1], V[2], V[3]});
        } else if (n >= 5) {
            // Larger polygons become a fan around the first corner: five corners give 0 1 2, 0 2 3
            // and 0 3 4.
            indices.insert(indices.end(), {V[0], V[1], V[2]});
            for (int64_t k = 3; k < n; ++k)
                indices.insert(indices.end(), {V[0], V[k - 1], V[k]});
        }
        // The wireframe follows the outline of the polygon, so the diagonals added by the split
        // are not drawn. The modulo closes the loop: a triangle gives 0-1, 1-2, 2-0.
        for (int64_t k = 0; k < n; ++k)
            wire.insert(wire.end(), {V[k], V[(k + 1) % n]});
    }
    closeSection();
    if (droppedFaces)
        Log::warn("USD Mesh \"%s\" has faces past its index list or naming missing points; they are dropped.", name);
    if (unexpectedColourIndex)
        Log::warn("Warning: Mesh object %s contains one or more unexpected index values", name);
    if (indices.empty()) {
        Log::warn("USD Mesh \"%s\" has no triangles, skipping.", name);
        return nullptr;
    }
    // A single section is contiguous already and needs no sorting.
    if (sections.size() >= 2)
        groupSections(sections, indices, wire, groups);

    const std::vector<USDVert>& vertices = welder.vertices;
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{uint32_t(indices.size()), uint32_t(vertices.size()),
                                                uint32_t(wire.size()), false}));
    // Sized for three floats per vertex, which also covers the two that the texture coordinates
    // need.
    const std::vector<float> zeros(vertices.size() * 3, 0.0f);
    float* pos = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* nrm = mesh->allocAttrib(Mesh::AttribNormal, 3);
    mesh->allocAttrib(Mesh::AttribTangent, 3, zeros.data());
    mesh->allocAttrib(Mesh::AttribBitangent, 3, zeros.data());
    float* uv0 = mesh->allocAttrib(Mesh::AttribTexCoord, 2, zeros.data());
    const bool twoSets = uvSets[0].present && uvSets[1].present;
    // Needs no zero fill: it exists only when both sets are present, and then each vertex has
    // uvCount 2 and is written below. The first set is zero filled because a mesh may have no UVs
    // at all.
    float* uv1 = twoSets ? mesh->allocAttrib(Mesh::AttribTexCoordSecondary, 2) : nullptr;
    float* col = colours.present ? mesh->allocAttrib(Mesh::AttribColor, 3) : nullptr;
    std::copy(indices.begin(), indices.end(), mesh->indices);
    std::copy(wire.begin(), wire.end(), mesh->wireframeIndices);
    for (const Mesh::PolyGroup& g : groups)
        mesh->polyGroups.push_back(g);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const USDVert& v = vertices[i];
        std::memcpy(pos + i * 3, v.position, sizeof v.position);
        std::memcpy(nrm + i * 3, v.normal, sizeof v.normal);
        if (col)
            std::memcpy(col + i * 3, v.colour, 3 * sizeof(float));
        if (v.uvCount > 0)
            std::memcpy(uv0 + i * 2, v.uv[0], sizeof v.uv[0]);
        if (uv1 && v.uvCount > 1)
            std::memcpy(uv1 + i * 2, v.uv[1], sizeof v.uv[1]);
    }

    SmartReference<MeshSceneObject> object(new MeshSceneObject(params.scene));
    // The schema's doubleSided goes first, so that qorvCullBackfaces on the prim can override it.
    object->setCullBackFaces(!doubleSided);
    int32_t tangentMethod = params.tangentMethod;
    applyMeshSettings(prim, *object, tangentMethod);
    // Runs after applyMeshSettings because tangentMethod may have changed there. The returned mesh
    // replaces the one built above, and the object must be given that one.
    mesh = modelimport::finishMesh(mesh, indexedNormals || useNormals, true, tangentMethod);
    if (!object->setMesh(mesh, tangentMethod))
        return nullptr;

    // Sections hold index ranges into the shared mesh, so the sub-meshes copy no geometry. Without
    // subsets there is just one section, named Default, and the material is sought on the mesh
    // prim itself.
    for (const USDMaterialSection& s : sections) {
        const std::string subName = subsets.empty() ? std::string("Default") : subsets[s.subset].name();
        SmartReference<Material> material;
        if (params.loadMaterials) {
            material = importUSDPreviewSurfaceMaterial(subsets.empty() ? prim : subsets[s.subset], settings);
        } else if (params.scene) {
            // With material loading off, a scene material of the same name is reused and otherwise
            // "Default" is asked for. With no scene either, the sub-mesh gets a null material.
            const bool known = params.scene->materials.get(subName.c_str()) != nullptr;
            material = params.scene->materials.create(known ? subName.c_str() : "Default", nullptr, true, false);
        }
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(params.scene));
        object->addChild(sub.get(), false);
        sub->name = subName;
        sub->setSubMesh(material, s.firstIndex, s.indexCount, s.firstWireIndex, s.wireIndexCount);
    }
    if (object->subdivision->enabled)
        object->refreshSubdivisionState();
    return object;
}

}  // namespace qorv
