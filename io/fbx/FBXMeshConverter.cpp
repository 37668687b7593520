/*
 * Converts one FBX geometry into an indexed triangle mesh and fills a MeshSkinBuffer beside it.
 * loadAndIndexMeshData reads the arrays and layer elements, cuts the corner list into polygons,
 * builds a VertexKey per corner and merges byte-equal keys through a hash table. The triangles,
 * edges and polygon groups are gathered in file order, with a Section for each run of one
 * material; the sections are then sorted by material, and groups are moved along with them. For
 * skinned or blend-shape geometry it also records which control point each vertex came from.
 * identifyUntransformedAndReusedVertices needs those tables, so it must run after the conversion.
 */
#include "io/fbx/FBXMeshConverter.h"

#include "core/Hash.h"
#include "core/HashTable.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/FBXTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

// ---- MeshSkinBuffer ----

void MeshSkinBuffer::alloc(uint32_t vertices, uint32_t controlPoints, bool withControlPoints, bool withNormals,
                           bool withTangents, bool withSourceControlPoints, bool withSourceNormals) {
    // Starting from a full dealloc lets a buffer be allocated again without leaking, and leaves
    // each optional array that isn't requested null. Later code tests these pointers to learn what
    // is present.
    dealloc();
    vertexCount = vertices;
    controlPointCount = controlPoints;
    vertexPositions = new float[size_t(vertices) * 3]();
    // This array and vertexPositions are made but hold only zeros until
    // identifyUntransformedAndReusedVertices fills them. A zero here therefore doesn't yet mean
    // vertex 0.
    firstVertexOfControlPoint = new uint32_t[controlPoints]();
    if (withControlPoints)
        controlPointPositions = new float[size_t(controlPoints) * 3]();
    if (withNormals)
        vertexNormals = new float[size_t(vertices) * 3]();
    if (withTangents) {
        vertexTangents = new float[size_t(vertices) * 3]();
        vertexBitangents = new float[size_t(vertices) * 3]();
    }
    if (withSourceControlPoints)
        sourceControlPoint = new uint32_t[vertices]();
    if (withSourceNormals)
        sourceNormal = new uint32_t[vertices]();
}

void MeshSkinBuffer::dealloc() {
    // Nulling each pointer after delete[] makes a second call, or the destructor after an explicit
    // call, harmless. vertexCount and controlPointCount keep their old values, so a caller must
    // test the pointers and not the counts to see whether arrays exist.
    for (float** p : {&controlPointPositions, &vertexPositions, &vertexNormals, &vertexTangents, &vertexBitangents}) {
        delete[] *p;
        *p = nullptr;
    }
    for (uint32_t** p : {&firstVertexOfControlPoint, &sourceControlPoint, &sourceNormal}) {
        delete[] *p;
        *p = nullptr;
    }
}

void MeshSkinBuffer::identifyUntransformedAndReusedVertices() {
    // Without skin or blend shapes the conversion doesn't call alloc, so in a new buffer these
    // pointers are null and the call does nothing.
    if (!firstVertexOfControlPoint || !sourceControlPoint || !vertexPositions)
        return;
    // Marks a control point that no vertex uses. It is larger than any vertex index: with 4
    // control points and 6 vertices it is 11, while the vertices end at 5.
    const uint32_t none = controlPointCount + vertexCount + 1;
    std::vector<uint32_t> uses(controlPointCount, 0);
    for (uint32_t c = 0; c < controlPointCount; ++c)
        firstVertexOfControlPoint[c] = none;
    // The lists survive dealloc, so they are emptied here; a second call would otherwise append
    // the same pairs again.
    reuseFirsts.clear();
    reuseSeconds.clear();
    for (uint32_t i = 0; i < vertexCount; ++i) {
        uint32_t s = sourceControlPoint[i];
        if (s >= controlPointCount)
            continue;  // clamped at conversion; kept out of the tables
        if (controlPointPositions)
            memcpy(vertexPositions + 3 * size_t(i), controlPointPositions + 3 * size_t(s), 3 * sizeof(float));
        // The first vertex to use a control point becomes its representative, and each later one
        // is paired with that first vertex, not with the one before it. Sources {0, 1, 2, 3, 1, 2}
        // give the pairs (1, 4) and (2, 5).
        if (uses[s]++ == 0) {
            firstVertexOfControlPoint[s] = i;
        } else {
            reuseFirsts.push_back(firstVertexOfControlPoint[s]);
            reuseSeconds.push_back(i);
        }
    }
}

// ---- conversion ----

namespace {

const char* const kPrefix = "FBXMeshConverter::loadAndIndexMeshData";

// One candidate output vertex; hashed and compared over all its bytes.
struct VertexKey {
    float position[3];
    // Being part of the key, the control point keeps two corners apart even when they share
    // position, normal, UVs and colour. Each output vertex thus has exactly one source control
    // point, which the skin tables rely on.
    int32_t controlPoint;
    int32_t normalSource;
    float normal[3];
    float uv0[2];
    float uv1[2];
    float color[4];
    // How many UV sets were read for this corner, 0 to 2. It also picks the array that the next
    // set is written to.
    uint8_t uvSets;
};

enum Mapping { kMapNone = 0, kMapControlPoint = 1, kMapPolygonVertex = 2, kMapPolygon = 3, kMapEdge = 4, kMapAllSame = 5 };

struct LayerElement {
    int64_t layer = 0;
    // Only kMapControlPoint makes readElement index by control point. Material layers are used
    // only when this is kMapPolygon.
    int mapping = kMapNone;
    // True when values are looked up straight in data; false when index gives the position in data
    // first.
    bool direct = true;
    std::vector<double> data;
    std::vector<int64_t> index;
    // Numbers per value: 3 for normals, 2 for UVs, 4 for colours. It is 0 for materials, whose
    // values sit in index; such an element must not reach readElement, which divides by the width.
    int width = 3;
};

// A run of consecutive polygons with one material. While polygons are read, firstIndex equals
// firstTriangle * 3; sorting later rewrites firstIndex and firstWireframe to the new place, but
// firstTriangle keeps the old one.
struct Section {
    int32_t material;
    uint32_t firstIndex, indexCount, firstWireframe, wireframeCount, firstTriangle;
};

int mappingOf(const std::string& s) {
    if (s == "ByControlPoint" || s == "ByVertice" || s == "ByVertex")
        return kMapControlPoint;
    if (s == "ByPolygonVertex")
        return kMapPolygonVertex;
    if (s == "ByPolygon")
        return kMapPolygon;
    if (s == "ByEdge")
        return kMapEdge;
    if (s == "AllSame")
        return kMapAllSame;
    return kMapNone;
}

std::string meshChildString(const FBXNode& n, const char* name) {
    const FBXNode* c = n.child(name);
    const FBXProperty* p = c ? c->property(0) : nullptr;
    return p && p->isString() ? p->s : std::string();
}

const FBXProperty* meshChildArray(const FBXNode& n, const char* name) {
    const FBXNode* c = n.child(name);
    const FBXProperty* p = c ? c->property(0) : nullptr;
    return p && p->isArray() ? p : nullptr;
}

// Every element of one kind, in layer order.
std::vector<LayerElement> elements(const FBXNode& geometry, const char* kind, const char* dataName, const char* indexName,
                                   int width) {
    std::vector<LayerElement> out;
    for (const FBXNode& n : geometry.children) {
        if (n.name != kind)
            continue;
        LayerElement e;
        const FBXProperty* layer = n.property(0);
        e.layer = layer && layer->isNumber() ? layer->asInt() : 0;
        e.mapping = mappingOf(meshChildString(n, "MappingInformationType"));
        std::string reference = meshChildString(n, "ReferenceInformationType");
        // Anything but the two indexed names counts as direct, including a missing reference type,
        // which meshChildString returns as an empty string.
        e.direct = reference != "IndexToDirect" && reference != "Index";
        e.width = width;
        if (const FBXProperty* data = meshChildArray(n, dataName))
            e.data = width == 0 ? std::vector<double>() : data->arrayAsDoubles();
        if (const FBXProperty* index = meshChildArray(n, indexName))
            e.index = index->arrayAsInts();
        out.push_back(std::move(e));
    }
    // A stable sort keeps elements with the same layer number in file order. The order matters,
    // because a later normal or material layer overwrites an earlier one and only the first colour
    // layer is read.
    std::stable_sort(out.begin(), out.end(), [](const LayerElement& a, const LayerElement& b) { return a.layer < b.layer; });
    return out;
}

// Warnings for out-of-range indices: one per kind per mesh.
struct Faults {
    bool controlPoint = false, normal = false, uv = false, color = false, material = false;
    void report(bool& flag, const char* what) {
        if (!flag)
            Log::warn("%s Invalid %s index in the file: element left out", kPrefix, what);
        flag = true;
    }
};

// Reads one element value for a corner; false (fields untouched) when an index is out of range.
bool readElement(const LayerElement& e, int64_t controlPoint, int64_t polygonVertex, float* out) {
    // For an indexed element this is a position in index, and the number found there becomes the
    // position in data. Both steps are checked, since either number can be out of range: with a
    // single normal and index {0, 5, -1}, corner 0 reads normal 0 and the other two corners fail.
    int64_t k = e.mapping == kMapControlPoint ? controlPoint : polygonVertex;
    if (!e.direct) {
        if (k < 0 || uint64_t(k) >= e.index.size())
            return false;
        k = e.index[size_t(k)];
    }
    // The division counts whole values only, so 7 numbers of width 3 give 2 normals and the
    // leftover number is never read. Negative positions are rejected first, before the cast to
    // unsigned would turn them into huge ones.
    if (k < 0 || uint64_t(k) >= e.data.size() / uint64_t(e.width))
        return false;
    for (int c = 0; c < e.width; ++c)
        out[c] = float(e.data[size_t(k) * e.width + c]);
    return true;
}

// The square root is left out because the results are only compared with each other.
float squaredDistance(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

using VertexTable = HashTable<uint32_t, HashTableKeyInt, 16384, 64>;

}  // namespace

std::vector<const FBXObject*> FBXMeshConverter::materialsOf(const FBXObject& model) {
    return FBXDocument::sourcesOf(model, "Material", "");
}

bool FBXMeshConverter::loadOriginalMeshData(MeshSkinBuffer& buffer, const FBXDocument& document, const FBXObject& model,
                                            bool loadMaterials) {
    buffer.mesh = loadAndIndexMeshData(buffer, document, model, loadMaterials);
    if (!buffer.mesh) {
        Log::error("FBXMeshConverter::loadOriginalMeshData failed to create mesh\n");
        return false;
    }
    return true;
}

SmartReference<Mesh> FBXMeshConverter::loadAndIndexMeshData(MeshSkinBuffer& buffer, const FBXDocument& document,
                                                            const FBXObject& model, bool loadMaterials) {
    (void)document;
    (void)loadMaterials;  // materials are made by the caller from the sub-mesh list
    const FBXObject* geometry = FBXDocument::attributeOf(model);
    if (!geometry || geometry->className != "Geometry" || !geometry->node)
        return {};
    const FBXNode& g = *geometry->node;
    std::vector<double> points;
    if (const FBXProperty* v = meshChildArray(g, "Vertices"))
        points = v->arrayAsDoubles();
    std::vector<int64_t> corners;
    if (const FBXProperty* p = meshChildArray(g, "PolygonVertexIndex"))
        corners = p->arrayAsInts();
    // Rounds down, so one or two trailing coordinates that don't make a full point are ignored.
    const uint64_t controlPoints = points.size() / 3;
    // The limit keeps later 32-bit counts from overflowing. A polygon of n corners adds 3 * (n -
    // 2) triangle indices and 2 * n wireframe indices, so both lists stay below four times the
    // corner count. It also means control point numbers in range fit in an int32_t.
    if (controlPoints > UINT32_MAX / 4 || corners.size() > UINT32_MAX / 4) {
        Log::error("%s mesh \"%s\" is too large", kPrefix, model.name.c_str());
        return {};
    }
    const std::vector<LayerElement> normals = elements(g, "LayerElementNormal", "Normals", "NormalsIndex", 3);
    const std::vector<LayerElement> uvs = elements(g, "LayerElementUV", "UV", "UVIndex", 2);
    const std::vector<LayerElement> colors = elements(g, "LayerElementColor", "Colors", "ColorIndex", 4);
    const std::vector<LayerElement> materials = elements(g, "LayerElementMaterial", "", "Materials", 0);

    // Deformer flags.
    buffer.hasSkin = buffer.hasBlendShapes = buffer.hasShapes = buffer.vertexCacheActive = false;
    bool firstCache = true;
    for (const FBXObject* d : FBXDocument::sourcesOf(*geometry, "Deformer", "")) {
        if (d->subClass == "Skin")
            buffer.hasSkin = true;
        if (d->subClass == "BlendShape") {
            buffer.hasBlendShapes = true;
            // A blend shape counts as having shapes only when one of its channels has a geometry
            // connected; a deformer with empty channels sets hasBlendShapes alone.
            for (const FBXObject* channel : FBXDocument::sourcesOf(*d, "Deformer", ""))
                if (FBXDocument::firstSource(*channel, "Geometry", ""))
                    buffer.hasShapes = true;
        }
        // Only the first vertex cache deformer decides the flag; later ones are ignored.
        if (d->subClass == "VertexCacheDeformer" && firstCache) {
            buffer.vertexCacheActive = FBXProperties::getBool(*d, "Active");
            firstCache = false;
        }
    }

    // Polygon starts: a negative index closes a polygon (the index is its complement).
    std::vector<uint32_t> polygonStarts;
    // Holds one more entry than there are polygons, so polygon i covers starts[i] up to but not
    // including starts[i + 1]. Corners {0, 1, 2, -4} give {0, 4}, one polygon; an empty corner
    // list gives {0}, no polygons.
    polygonStarts.push_back(0);
    for (size_t k = 0; k < corners.size(); ++k)
        if (corners[k] < 0)
            polygonStarts.push_back(uint32_t(k + 1));
    if (polygonStarts.back() != corners.size())
        polygonStarts.push_back(uint32_t(corners.size()));  // an unterminated last polygon
    const uint32_t polygons = uint32_t(polygonStarts.size() - 1);

    VertexTable table;
    std::vector<VertexKey> vertices;
    std::vector<uint32_t> indices, wireframe;
    std::vector<Mesh::PolyGroup> groups;
    std::vector<Section> sections;
    // Reserved sizes are only a guess based on quads (6 triangle and 8 wireframe indices each);
    // larger polygons let the vectors grow.
    vertices.reserve(size_t(polygons) * 2);
    indices.reserve(size_t(polygons) * 6);
    wireframe.reserve(size_t(polygons) * 8);
    std::vector<uint32_t> polygonVertices(16);
    Faults faults;
    // INT32_MIN stands for no section yet. It differs from the starting material 0, so a mesh
    // without a material layer still opens a section at its first polygon.
    Section current{INT32_MIN, 0, 0, 0, 0, 0};
    int32_t materialIndex = 0;
    uint8_t maxUvSets = 0;
    // Starts below zero so that even a point at the origin is taken as the first farthest one.
    float farthestLength = -1.0f;
    float farthest[3] = {0, 0, 0};
    uint64_t polygonVertex = 0;

    auto closeSection = [&]() {
        // Runs without triangles are dropped. Nothing is lost from the wireframe list, because
        // polygons under three corners add no edges either.
        uint32_t count = uint32_t(indices.size()) - current.firstIndex;
        if (count > 0) {
            current.indexCount = count;
            current.wireframeCount = uint32_t(wireframe.size()) - current.firstWireframe;
            sections.push_back(current);
        }
    };

    for (uint32_t i = 0; i < polygons; ++i) {
        const uint32_t first = polygonStarts[i];
        const uint32_t n = polygonStarts[i + 1] - first;
        if (n > polygonVertices.size())
            polygonVertices.resize(n);
        // A polygon whose material index is missing or doesn't fit in 32 bits keeps the material
        // of the polygon before it, because materialIndex lives outside the loop. With several
        // material layers the last valid one wins.
        for (const LayerElement& m : materials)
            if (m.mapping == kMapPolygon) {
                if (i < m.index.size() && m.index[i] >= INT32_MIN && m.index[i] <= INT32_MAX)
                    materialIndex = int32_t(m.index[i]);
                else
                    faults.report(faults.material, "material");
            }
        // Counts corners over the whole mesh, not per polygon. It must advance for collapsed
        // polygons too, since per-corner layer data has entries for them; that is why the test for
        // n < 3 comes after this loop.
        for (uint32_t j = 0; j < n; ++j, ++polygonVertex) {
            int64_t raw = corners[first + j];
            // The complement recovers the index that closes a polygon: -4 becomes 3 and -1 becomes
            // 0. Plain negation couldn't mark control point 0.
            int64_t c = raw < 0 ? ~raw : raw;
            VertexKey key;
            memset(&key, 0, sizeof key);  // padding too: the key is hashed and compared as bytes
            // White is the default for a corner whose colour can't be read; readElement leaves it
            // as it is on failure.
            key.color[0] = key.color[1] = key.color[2] = key.color[3] = 1.0f;
            if (uint64_t(c) < controlPoints) {
                for (int a = 0; a < 3; ++a)
                    key.position[a] = float(points[size_t(c) * 3 + a]);
                float length = key.position[0] * key.position[0] + key.position[1] * key.position[1] +
                               key.position[2] * key.position[2];
                // Compares squared lengths; the root is taken once, when the radii are computed.
                if (length > farthestLength) {
                    farthestLength = length;
                    memcpy(farthest, key.position, sizeof farthest);
                }
            } else {
                faults.report(faults.controlPoint, "control point");
            }
            // A number too large for int32_t becomes -1. Cast to unsigned in the skin tables, it
            // fails the range check there and falls back to 0.
            key.controlPoint = key.normalSource = c <= INT32_MAX ? int32_t(c) : -1;
            for (const LayerElement& e : normals) {
                if (readElement(e, c, int64_t(polygonVertex), key.normal))
                    buffer.hasNormals = true;
                else
                    faults.report(faults.normal, "normal");
            }
            for (const LayerElement& e : uvs) {
                if (key.uvSets >= 2)
                    break;
                if (readElement(e, c, int64_t(polygonVertex), key.uvSets == 0 ? key.uv0 : key.uv1))
                    ++key.uvSets;
                else
                    faults.report(faults.uv, "UV");
            }
            maxUvSets = std::max(maxUvSets, key.uvSets);
            if (!colors.empty()) {
                if (readElement(colors.front(), c, int64_t(polygonVertex), key.color))
                    buffer.hasColors = true;
                else
                    faults.report(faults.color, "colour");
            }
            // The table is keyed by the hash alone and stores an index into vertices, so the
            // memcmp below must confirm a match. If different keys share a hash, the corner gets a
            // new vertex: a collision can cost duplicates but never merges different corners.
            uint64_t hash = Hash().bytes(&key, sizeof key).value;
            VertexTable::Bucket& bucket = table.getBucket(hash);
            // UINT32_MAX means not found; the corner limit checked earlier keeps real vertex
            // numbers far below it.
            uint32_t vertex = UINT32_MAX;
            for (const VertexTable::Entry& entry : bucket)
                if (entry.key == hash) {
                    if (memcmp(&vertices[entry.value], &key, sizeof key) == 0)
                        vertex = entry.value;
                    break;  // the first entry with this hash decides
                }
            if (vertex == UINT32_MAX) {
                vertex = uint32_t(vertices.size());
                vertices.push_back(key);
                table.add(vertex, hash);
            }
            polygonVertices[j] = vertex;
        }

        // Done before the polygon's triangles are added, so the old section ends exactly where the
        // new one starts. The material isn't in the vertex key, so sections can share vertices.
        if (materialIndex != current.material) {
            closeSection();
            current = {materialIndex, uint32_t(indices.size()), 0, uint32_t(wireframe.size()), 0,
                       uint32_t(indices.size() / 3)};
        }
        const uint32_t* v = polygonVertices.data();
        // The corners were already turned into vertices, so a collapsed polygon can leave vertices
        // that no triangle uses, and its points count towards the radius.
        if (n < 3) {
            if (n == 2)
                Log::info("%s Warning: Collapsed poly %i (of %i) has 2 verts", kPrefix, int(i), int(polygons));
            continue;
        }
        if (n == 3) {
            indices.insert(indices.end(), {v[0], v[1], v[2]});
        } else if (n == 4) {
            groups.push_back({uint32_t(indices.size()), 2});
            // Cuts along the shorter diagonal, and along 1-3 when both are equal. With corners
            // (0,0), (1,0), (1,1), (-3,3) the squared lengths are 25 for 1-3 and 2 for 0-2, so the
            // cut is 0-2. Both splits keep the winding of the quad.
            if (squaredDistance(vertices[v[1]].position, vertices[v[3]].position) >
                squaredDistance(vertices[v[0]].position, vertices[v[2]].position))
                indices.insert(indices.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
            else
                indices.insert(indices.end(), {v[0], v[1], v[3], v[1], v[2], v[3]});
        } else {
            // Only polygons that become several triangles get a group; a plain triangle has none.
            // A fan around corner 0 gives n - 2 triangles, so a pentagon gives 3.
            groups.push_back({uint32_t(indices.size()), n - 2});
            for (uint32_t k = 1; k + 1 < n; ++k)
                indices.insert(indices.end(), {v[0], v[k], v[k + 1]});
        }
        // Stores the polygon's outline as index pairs, with the modulo closing the loop. Diagonals
        // added by the split don't appear, and an edge shared by two polygons is stored once for
        // each.
        for (uint32_t k = 0; k < n; ++k)
            wireframe.insert(wireframe.end(), {v[k], v[(k + 1) % n]});
    }
    closeSection();

    // Radii from the global scale at rest and the geometric rotation and scaling.
    double globalScale[3];
    FBXMatrices::axisLengths(FBXTransform::global(model), globalScale);
    // The largest axis scale is applied to the whole length, so the radius doesn't shrink below
    // the scaled point when the scale differs by axis.
    const double s = std::max({globalScale[0], globalScale[1], globalScale[2]});
    double far[3] = {farthest[0], farthest[1], farthest[2]}, rotated[3], geometricScale[3], geometricRotation[3];
    FBXProperties::getVector(model, "GeometricRotation", geometricRotation);
    FBXProperties::getVector(model, "GeometricScaling", geometricScale);
    FBXMatrices::transformPoint(FBXMatrices::euler(geometricRotation, 0), far, rotated);
    for (int a = 0; a < 3; ++a)
        rotated[a] *= geometricScale[a];
    buffer.radius = float(s * std::sqrt(far[0] * far[0] + far[1] * far[1] + far[2] * far[2]));
    buffer.geometricRadius = float(s * std::sqrt(rotated[0] * rotated[0] + rotated[1] * rotated[1] + rotated[2] * rotated[2]));
    table.clear();

    // The mesh.
    const uint32_t vertexCount = uint32_t(vertices.size());
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{uint32_t(indices.size()), vertexCount, uint32_t(wireframe.size()), false}));
    // Four floats per vertex cover the widest attribute, colour, so one array serves all the calls
    // below.
    std::vector<float> zeros(size_t(vertexCount) * 4, 0.0f);
    float* positions = mesh->allocAttrib(Mesh::AttribPosition, 3, zeros.data());
    float* meshNormals = mesh->allocAttrib(Mesh::AttribNormal, 3, zeros.data());
    mesh->allocAttrib(Mesh::AttribTangent, 3, zeros.data());
    mesh->allocAttrib(Mesh::AttribBitangent, 3, zeros.data());
    float* uv0 = mesh->allocAttrib(Mesh::AttribTexCoord, 2, zeros.data());
    float* uv1 = maxUvSets >= 2 ? mesh->allocAttrib(Mesh::AttribTexCoordSecondary, 2, zeros.data()) : nullptr;
    float* meshColors = buffer.hasColors ? mesh->allocAttrib(Mesh::AttribColor, 4, zeros.data()) : nullptr;

    // Sections in material order; index and wireframe lists rewritten section by section.
    std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.material < b.material; });
    // A lone section already starts at 0 in both lists, as empty runs were dropped, so no offsets
    // need rewriting.
    if (sections.size() <= 1) {
        std::copy(indices.begin(), indices.end(), mesh->indices);
        std::copy(wireframe.begin(), wireframe.end(), mesh->wireframeIndices);
    } else {
        uint32_t at = 0, wireAt = 0;
        // Membership is tested against the unmoved groups while results go into this copy.
        // Updating in place could shift a group into the old range of a later section, which would
        // move it a second time.
        std::vector<Mesh::PolyGroup> moved = groups;
        for (Section& section : sections) {
            uint32_t oldFirst = section.firstIndex;
            std::copy_n(indices.begin() + oldFirst, section.indexCount, mesh->indices + at);
            std::copy_n(wireframe.begin() + section.firstWireframe, section.wireframeCount, mesh->wireframeIndices + wireAt);
            for (size_t k = 0; k < groups.size(); ++k)
                if (groups[k].firstIndex >= section.firstTriangle * 3 &&
                    groups[k].firstIndex < section.firstTriangle * 3 + section.indexCount)
                    moved[k].firstIndex = groups[k].firstIndex - oldFirst + at;
            section.firstIndex = at;
            section.firstWireframe = wireAt;
            at += section.indexCount;
            wireAt += section.wireframeCount;
        }
        groups = std::move(moved);
        std::vector<Section> merged;
        for (const Section& section : sections) {
            // After sorting, runs of one material lie next to each other in both lists, so merging
            // only adds the counts. Runs of 6 and 3 indices placed from 3 become one section of 9
            // starting at 3.
            if (!merged.empty() && merged.back().material == section.material) {
                merged.back().indexCount += section.indexCount;
                merged.back().wireframeCount += section.wireframeCount;
            } else {
                merged.push_back(section);
            }
        }
        sections = std::move(merged);
    }

    for (uint32_t i = 0; i < vertexCount; ++i) {
        const VertexKey& k = vertices[i];
        memcpy(positions + 3 * size_t(i), k.position, sizeof k.position);
        memcpy(meshNormals + 3 * size_t(i), k.normal, sizeof k.normal);
        memcpy(uv0 + 2 * size_t(i), k.uv0, sizeof k.uv0);
        if (uv1)
            memcpy(uv1 + 2 * size_t(i), k.uv1, sizeof k.uv1);
        if (meshColors)
            memcpy(meshColors + 4 * size_t(i), k.color, sizeof k.color);
    }
    // Runs after positions and indices are in the mesh. hasNormals stays false, so generated
    // normals aren't copied into the skin buffer as if they came from the file.
    if (!buffer.hasNormals)
        MeshEditor::generateNormals(mesh);

    if (buffer.hasSkin || buffer.hasBlendShapes) {
        const uint32_t cps = uint32_t(controlPoints);
        buffer.alloc(vertexCount, cps, true, buffer.hasNormals, false, true, buffer.hasNormals);
        if (buffer.hasNormals)
            memcpy(buffer.vertexNormals, mesh->attrib(Mesh::AttribNormal), sizeof(float) * 3 * vertexCount);
        for (size_t k = 0; k < size_t(cps) * 3; ++k)
            buffer.controlPointPositions[k] = float(points[k]);
        for (uint32_t i = 0; i < vertexCount; ++i) {
            uint32_t source = uint32_t(vertices[i].controlPoint);
            // An invalid source is replaced by 0 to keep table entries usable as indices. With no
            // control points at all, even 0 is out of range, which
            // identifyUntransformedAndReusedVertices guards against by skipping it.
            if (source >= cps) {
                Log::warn("%s Invalid src index?", kPrefix);
                source = 0;
            }
            buffer.sourceControlPoint[i] = source;
            if (buffer.hasNormals) {
                uint32_t normal = uint32_t(vertices[i].normalSource);
                if (normal >= cps) {
                    Log::error("%s Invalid src normal index?", kPrefix);
                    normal = 0;
                }
                buffer.sourceNormal[i] = normal;
            }
        }
    }

    // Sub-meshes: the node's material at each section's index, else the default.
    const std::vector<const FBXObject*> nodeMaterials = materialsOf(model);
    buffer.subMeshes.clear();
    for (const Section& section : sections) {
        MeshSkinBuffer::SubMesh sub;
        // The section's material number is a slot in the list of materials connected to the model.
        // The pointer stored is borrowed: MeshSkinBuffer never frees it, so it is valid only as
        // long as the FBX object.
        if (section.material >= 0 && size_t(section.material) < nodeMaterials.size()) {
            sub.material = nodeMaterials[size_t(section.material)];
            sub.name = sub.material->name;
        } else {
            sub.name = "Default";
        }
        sub.firstIndex = section.firstIndex;
        sub.indexCount = section.indexCount;
        sub.firstWireframeIndex = section.firstWireframe;
        sub.wireframeIndexCount = section.wireframeCount;
        buffer.subMeshes.push_back(std::move(sub));
    }
    // Copied last, once the sort has given the groups their final offsets.
    for (const Mesh::PolyGroup& group : groups)
        mesh->polyGroups.push_back(group);
    return mesh;
}

}  // namespace qorv
