// qorv.Mesh: a CPU mesh read and written as flat Python lists; the constructor builds
// the wireframe from the triangles and polygon groups and fills missing normals,
// tangents and texture coordinates.
#include "python/PyMesh.h"

#include "core/Log.h"
#include "geometry/MeshEditor.h"
#include "geometry/TangentGenerator.h"
#include "geometry/subdivision/WireframeSubdivision.h"

#include <cstdio>
#include <vector>

namespace qorv {

namespace {

// Lists coming from Python are checked and copied into a reference-counted Mesh, and each read
// builds a new list from it. The constructor parses and checks triangles, vertices, groups and
// lines first, then builds the mesh in a fixed order: indices, groups, wireframe, positions,
// optional attributes, normals, tangents. The attribute properties share one getter and one
// setter, told apart by a row of a slot table passed as closure. Counts are fixed at construction,
// so the setters replace values and never resize. The same Mesh may be held by scene objects,
// which then see what a script writes.
constexpr const char* kTrianglesShape = "The Triangles must be given as a list of int groups of 3 ( e.g. [0,1,2, 1,3,2] )";
constexpr const char* kVerticesShape = "The Vertices must be given as a list of float groups of 3 ( e.g. [x,y,z, x,y,z] )";
constexpr const char* kVerticesCount =
    "The vertices must be given as a list of float groups of 3 ( e.g. [x,y,z, x,y,z] ) and match the initial Vertex Count";
constexpr const char* kTrianglesCount =
    "The Triangles must be given as a list of int groups of 3 ( e.g. [0,1,2, 1,3,2] ) and match the initial Triangle Count";
constexpr const char* kTrianglesOutside = "The Triangles point outside of the vertex Array";
constexpr const char* kPolygonsShape =
    "The extended Polygon groups must be given as a list of 2 entries (the starting triangle index and count) ( e.g. [0,2, 1,2] )";
constexpr const char* kPolygonsRange =
    "The extended Polygon groups must lie within the triangles, must not overlap and hold at most 4094 triangles each";
constexpr const char* kWireframeShape =
    "The wireframe must be given as a list of int groups of 2 ( e.g. [0,1, 1,2] ) and match the initial Triangle Count";
constexpr const char* kWireframeOutside = "The wireframe points outside of the vertex Array";

// The outline of one polygon is built in a buffer of this many vertex indices: a fan
// of n triangles has n + 2 outline vertices.
constexpr uint32_t kMaxOutline = 4096;
// The limit leaves room for the two extra outline vertices: 4094 triangles give 4096, which just
// fits. readGroups enforces it, so polygonOutline does not drop an accepted group for its size.
constexpr uint32_t kMaxGroupTriangles = kMaxOutline - 2;

// One float attribute as Python sees it. The components are what a script must supply per vertex;
// the mesh itself may store another width. The last two strings only feed the error text of
// setAttributeOf.
struct Slot {
    const char* attribute;
    uint32_t slot;
    uint32_t components;
    const char* display;
    const char* example;
};

// The rows live as long as the module, because the property table keeps pointers to them as
// closures.
const Slot kSlots[] = {
    {"vertices", Mesh::AttribPosition, 3, "Vertices", "x,y,z"},
    {"colors", Mesh::AttribColor, 4, "Colors", "x,y,z,w"},
    {"tangents", Mesh::AttribTangent, 3, "Tangent", "x,y,z"},
    {"bitangents", Mesh::AttribBitangent, 3, "Bitangent", "x,y,z"},
    {"normals", Mesh::AttribNormal, 3, "Normals", "x,y,z"},
    {"uvs", Mesh::AttribTexCoord, 2, "Uvs", "x,y"},
    {"secondaryUVs", Mesh::AttribTexCoordSecondary, 2, "Secondary Uvs", "x,y"},
};

// An unknown name yields the first row, the vertices, so a misspelt name shows up as the wrong
// attribute and not as an error.
const Slot& slotNamed(const char* attribute)
{
    for (const Slot& slot : kSlots)
        if (std::strcmp(slot.attribute, attribute) == 0)
            return slot;
    return kSlots[0];
}

// An unsigned 32-bit value, or false (no Python error left set).
bool toUint32(PyObject* item, uint32_t& out)
{
    if (!PyLong_Check(item))
        return false;
    // Negative ints and those over 64 bits make this call raise OverflowError, while those between
    // 32 and 64 bits are caught by the comparison. The error is cleared so that the caller can
    // raise its own ValueError.
    const unsigned long long value = PyLong_AsUnsignedLongLong(item);
    if (PyErr_Occurred() || value > 0xFFFFFFFFull) {
        PyErr_Clear();
        return false;
    }
    out = uint32_t(value);
    return true;
}

// The caller must have checked that the object is a list, since the size and item macros do not.
// On false the output is only partly filled and must be dropped.
bool toUintArray(PyObject* list, std::vector<uint32_t>& out)
{
    out.resize(size_t(PyList_GET_SIZE(list)));
    for (size_t i = 0; i < out.size(); ++i)
        if (!toUint32(PyList_GET_ITEM(list, Py_ssize_t(i)), out[i]))
            return false;
    return true;
}

// The closed outline of the fan of `count` triangles from triangle `start`; empty
// when the triangles do not chain into one polygon.
std::vector<uint32_t> polygonOutline(const uint32_t* indices, uint32_t start, uint32_t count)
{
    std::vector<uint32_t> loop;
    if (count + 2 <= kMaxOutline)
        WireframeSubdivision::getPolygonIndices(loop, indices, start, count, false);
    return loop;
}

// Polygon groups from start, count pairs (an odd last item is ignored); false with
// ValueError set.
bool readGroups(PyObject* list, uint32_t triangleCount, std::vector<Mesh::PolyGroup>& out)
{
    std::vector<uint32_t> values;
    if (!PyList_Check(list) || !toUintArray(list, values)) {
        PyUtils::raise(PyExc_ValueError, kPolygonsShape);
        return false;
    }
    std::vector<bool> covered(triangleCount, false);
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        const uint32_t start = values[i];
        const uint32_t count = values[i + 1];
        // The order of the tests matters: start is known to be below triangleCount before the
        // subtraction, so it cannot wrap, and no sum is formed that could overflow. With 10
        // triangles, start 8 and count 3 fail because 3 > 10 - 8.
        if (count == 0 || count > kMaxGroupTriangles || start >= triangleCount || count > triangleCount - start) {
            PyUtils::raise(PyExc_ValueError, kPolygonsRange);
            return false;
        }
        for (uint32_t t = start; t < start + count; ++t) {
            // One flag per triangle finds overlaps whatever the order of the groups.
            // wireframeSizeFor relies on this, as it takes each group's triangles off the total
            // once.
            if (covered[t]) {
                PyUtils::raise(PyExc_ValueError, kPolygonsRange);
                return false;
            }
            covered[t] = true;
        }
        // Python counts in triangles, the mesh in indices. With three triangles, [0,2, 2,1] is
        // stored as first index 0 with 2 triangles and first index 6 with 1; getPolygons divides
        // by 3 again.
        out.push_back({start * 3, count});
    }
    return true;
}

// Starts from six indices per triangle and swaps each group's share for two per outline vertex. It
// must agree with what fillWireframe writes, which is why both call polygonOutline.
uint32_t wireframeSizeFor(const Mesh& mesh)
{
    uint32_t size = mesh.triangleCount() * 6;
    for (uint32_t g = 0; g < mesh.polyGroups.size(); ++g) {
        const Mesh::PolyGroup& group = mesh.polyGroups[g];
        const size_t n = polygonOutline(mesh.indices, group.firstIndex / 3, group.triangleCount).size();
        // A lone quad of two triangles gives 12 + 2 * 4 - 6 * 2 = 8 indices, its four sides
        // without the diagonal. A group with no outline adds nothing, and its triangles are taken
        // off all the same.
        size = size + uint32_t(2 * n) - 6 * group.triangleCount;
    }
    return size;
}

// Writes three lines as index pairs, so out needs room for six values. Triangle (5,6,7) becomes
// 5,6, 6,7, 7,5.
void writeTriangleEdges(uint32_t* out, const uint32_t* indices, uint32_t triangle)
{
    const uint32_t* t = indices + triangle * 3;
    const uint32_t edges[6] = {t[0], t[1], t[1], t[2], t[2], t[0]};
    std::memcpy(out, edges, sizeof(edges));
}

// The computed wireframe: group outlines first, then the other whole triangles.
void fillWireframe(Mesh& mesh)
{
    mesh.wireframeChunkKey = 0;
    uint32_t* out = mesh.wireframeIndices;
    uint32_t written = 0;
    const uint32_t capacity = mesh.wireframeIndexCount;
    if (!out)
        return;
    // Without groups the buffer is filled only when its size is exactly that of the plain
    // wireframe; a wireframe of another size is left as it is.
    if (mesh.polyGroups.size() == 0) {
        if (capacity == mesh.triangleCount() * 6)
            for (uint32_t t = 0; t < mesh.triangleCount(); ++t)
                writeTriangleEdges(out + t * 6, mesh.indices, t);
        return;
    }
    std::vector<bool> covered(mesh.triangleCount(), false);
    for (uint32_t g = 0; g < mesh.polyGroups.size(); ++g) {
        const Mesh::PolyGroup& group = mesh.polyGroups[g];
        const std::vector<uint32_t> loop = polygonOutline(mesh.indices, group.firstIndex / 3, group.triangleCount);
        // Marked even when the outline came back empty, so such a group draws no lines at all, in
        // step with the size computed by wireframeSizeFor.
        for (uint32_t t = 0; t < group.triangleCount; ++t)
            covered[group.firstIndex / 3 + t] = true;
        // Each outline vertex is joined to the next and the modulo closes the ring: 4,5,6,7 gives
        // 4-5, 5-6, 6-7, 7-4. The capacity test stops before a pair that would not fit.
        for (size_t i = 0; i < loop.size() && written + 2 <= capacity; ++i) {
            out[written++] = loop[i];
            out[written++] = loop[(i + 1) % loop.size()];
        }
    }
    for (uint32_t t = 0; t < mesh.triangleCount(); ++t) {
        if (covered[t] || written + 6 > capacity)
            continue;
        writeTriangleEdges(out + written, mesh.indices, t);
        written += 6;
    }
}

PyObject* allocMesh(PyTypeObject* type) { return PyUtils::objectAlloc<PyMesh>(type, 0); }

// ---- Attributes ----

PyObject* getTriangles(PyObject* self, void*)
{
    const Mesh* mesh = reinterpret_cast<PyMesh*>(self)->mesh.get();
    if (!mesh)
        Py_RETURN_NONE;
    // A fresh list: changing its items does not touch the mesh until the list is assigned back.
    // PyList_SET_ITEM takes over the new reference, so nothing is released here.
    PyObject* list = PyList_New(Py_ssize_t(mesh->indexCount));
    for (uint32_t i = 0; list && i < mesh->indexCount; ++i)
        PyList_SET_ITEM(list, Py_ssize_t(i), PyLong_FromUnsignedLong(mesh->indices[i]));
    return list;
}

// Replaces the indices in place, so the list must be exactly as long as the old one. An index past
// the vertices is clamped to the last vertex and the loop goes on, which keeps the stored indices
// in range; the ValueError follows at the end, after the wireframe has been brought up to date.
int setTriangles(PyObject* self, PyObject* value, void*)
{
    Mesh* mesh = reinterpret_cast<PyMesh*>(self)->mesh.get();
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    if (!mesh || !PyList_Check(value) || uint64_t(PyList_GET_SIZE(value)) != mesh->indexCount)
        return PyUtils::raiseInt(PyExc_ValueError, kTrianglesCount);
    mesh->indicesChunkKey = 0;
    bool outside = false;
    for (uint32_t i = 0; i < mesh->indexCount; ++i) {
        uint32_t index = 0;
        if (!toUint32(PyList_GET_ITEM(value, Py_ssize_t(i)), index))
            return PyUtils::raiseInt(PyExc_ValueError, kTrianglesCount);
        if (index >= mesh->vertexCount) {
            outside = true;
            index = mesh->vertexCount - 1;
        }
        mesh->indices[i] = index;
    }
    // The wireframe follows when it is the plain one of whole triangles.
    if (mesh->polyGroups.size() == 0 && mesh->wireframeIndexCount == mesh->triangleCount() * 6)
        fillWireframe(*mesh);
    if (outside)
        return PyUtils::raiseInt(PyExc_ValueError, kTrianglesOutside);
    return 0;
}

PyObject* getPolygons(PyObject* self, void*)
{
    const Mesh* mesh = reinterpret_cast<PyMesh*>(self)->mesh.get();
    if (!mesh)
        Py_RETURN_NONE;
    PyObject* list = PyList_New(0);
    for (uint32_t g = 0; list && g < mesh->polyGroups.size(); ++g) {
        PyObject* start = PyLong_FromUnsignedLong(mesh->polyGroups[g].firstIndex / 3);
        PyObject* count = PyLong_FromUnsignedLong(mesh->polyGroups[g].triangleCount);
        PyList_Append(list, start);
        PyList_Append(list, count);
        // PyList_Append takes a reference of its own, unlike PyList_SET_ITEM, so the ones created
        // above must be released or they would leak.
        Py_XDECREF(start);
        Py_XDECREF(count);
    }
    return list;
}

int setPolygons(PyObject* self, PyObject* value, void*)
{
    Mesh* mesh = reinterpret_cast<PyMesh*>(self)->mesh.get();
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    std::vector<Mesh::PolyGroup> groups;
    // The whole list is read into a local vector first, so a refused one leaves the old groups in
    // place. An empty list is accepted and removes all groups.
    if (!mesh || !readGroups(value, mesh->triangleCount(), groups))
        return -1;
    mesh->polyGroups.clear();
    for (const Mesh::PolyGroup& group : groups)
        mesh->polyGroups.push_back(group);
    mesh->polyGroupsChunkKey = 0;
    return 0;
}

PyObject* getAttribute(PyObject* self, void* closure)
{
    const Slot& slot = *static_cast<const Slot*>(closure);
    const Mesh* mesh = reinterpret_cast<PyMesh*>(self)->mesh.get();
    const float* data = mesh ? mesh->attrib(slot.slot) : nullptr;
    if (!data)
        Py_RETURN_NONE;
    // Takes the width the mesh stores, not the one in the slot row, or the loop could read past
    // the data. Four vertices with three stored components give 12 floats, even where the setter
    // asks for four per vertex.
    const uint32_t components = mesh->components(slot.slot);
    const size_t count = size_t(mesh->vertexCount) * components;
    PyObject* list = PyList_New(Py_ssize_t(count));
    for (size_t i = 0; list && i < count; ++i)
        PyList_SET_ITEM(list, Py_ssize_t(i), PyFloat_FromDouble(data[i]));
    return list;
}

// Shared by the property setter and the constructor. Accepts Python floats and ints only; objects
// that merely convert through __float__ are refused. The message is built first because several
// exits use it.
int setAttributeOf(Mesh* mesh, const Slot& slot, PyObject* value)
{
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    char text[256];
    std::snprintf(text, sizeof(text),
                  "The %s must be given as a list of float groups of %u ( e.g. [%s, %s] ) and match the initial Vertex Count",
                  slot.display, slot.components, slot.example, slot.example);
    const size_t count = mesh ? size_t(mesh->vertexCount) * slot.components : 0;
    // The list must hold one full group per vertex: uvs for 4 vertices take exactly 8 numbers.
    if (!mesh || !PyList_Check(value) || size_t(PyList_GET_SIZE(value)) != count)
        return PyUtils::raiseInt(PyExc_ValueError, text);
    float* data = mesh->attrib(slot.slot);
    // An attribute that is absent, or stored with another width, is allocated anew at the slot's
    // width; otherwise the existing array is overwritten. The loop below counts on data holding
    // vertexCount * components floats.
    if (!data || mesh->components(slot.slot) != slot.components)
        data = mesh->allocAttrib(slot.slot, slot.components);
    mesh->attribChunkKeys[slot.slot] = 0;
    for (size_t i = 0; i < count; ++i) {
        PyObject* item = PyList_GET_ITEM(value, Py_ssize_t(i));
        if (PyFloat_Check(item)) {
            data[i] = float(PyFloat_AS_DOUBLE(item));
        } else if (PyLong_Check(item)) {
            const double v = PyLong_AsDouble(item);
            // An int too large for a double raises OverflowError, which is replaced by the
            // ValueError used for other bad items.
            if (PyErr_Occurred()) {
                PyErr_Clear();
                return PyUtils::raiseInt(PyExc_ValueError, text);
            }
            data[i] = float(v);
        } else {
            return PyUtils::raiseInt(PyExc_ValueError, text);
        }
    }
    return 0;
}

int setAttribute(PyObject* self, PyObject* value, void* closure)
{
    return setAttributeOf(reinterpret_cast<PyMesh*>(self)->mesh.get(), *static_cast<const Slot*>(closure), value);
}

// ---- Construction ----

PyObject* newMesh(PyTypeObject* type, PyObject* args, PyObject* keywords)
{
    static const char* kNames[] = {"triangles", "vertices", "uvs", "secondaryUVs", "colors", "normals",
                                   "tangents", "bitangents", "polygons", "wireframe", nullptr};
    // The order of kNames, the format string and these entries must match, since later code picks
    // arguments by position. Omitted ones stay null and None is treated the same. The references
    // are borrowed, so early returns release nothing.
    PyObject* in[10] = {};
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "OO|OOOOOOOO", const_cast<char**>(kNames), &in[0], &in[1],
                                     &in[2], &in[3], &in[4], &in[5], &in[6], &in[7], &in[8], &in[9]))
        return nullptr;
    PyObject* triangles = in[0];
    PyObject* vertices = in[1];
    PyObject* polygons = in[8] == Py_None ? nullptr : in[8];
    PyObject* wireframe = in[9] == Py_None ? nullptr : in[9];
    // A trailing partial triangle would be read past the array by every consumer.
    if (!PyList_Check(triangles) || PyList_GET_SIZE(triangles) < 3 || PyList_GET_SIZE(triangles) % 3 != 0 ||
        uint64_t(PyList_GET_SIZE(triangles)) >= (1ull << 32))
        return PyUtils::raise(PyExc_ValueError, kTrianglesShape);
    if (!PyList_Check(vertices) || PyList_GET_SIZE(vertices) < 3 || uint64_t(PyList_GET_SIZE(vertices)) >= (1ull << 32))
        return PyUtils::raise(PyExc_ValueError, kVerticesShape);
    const uint32_t vertexCount = uint32_t(PyList_GET_SIZE(vertices) / 3);
    const uint32_t indexCount = uint32_t(PyList_GET_SIZE(triangles));
    // The division rounded down, so multiplying back exposes a remainder: 10 numbers give 3
    // vertices, and 9 is not 10.
    if (uint64_t(PyList_GET_SIZE(vertices)) != uint64_t(vertexCount) * 3)
        return PyUtils::raise(PyExc_ValueError, kVerticesCount);
    std::vector<float> positions(size_t(vertexCount) * 3);
    for (size_t i = 0; i < positions.size(); ++i) {
        PyObject* item = PyList_GET_ITEM(vertices, Py_ssize_t(i));
        // In the int branch the comma operator stores the value and then asks whether the
        // conversion failed. An overflowing int therefore falls through to the last branch, like
        // an item of a wrong type.
        if (PyFloat_Check(item))
            positions[i] = float(PyFloat_AS_DOUBLE(item));
        else if (PyLong_Check(item) && !(positions[i] = float(PyLong_AsDouble(item)), PyErr_Occurred()))
            continue;
        else
            return PyErr_Clear(), PyUtils::raise(PyExc_ValueError, kVerticesCount);
    }
    std::vector<uint32_t> indices;
    if (!toUintArray(triangles, indices))
        return PyUtils::raise(PyExc_ValueError, kTrianglesCount);
    // Checked before any geometry code runs, because the outline, normal and tangent steps look up
    // vertices through these indices.
    for (uint32_t index : indices)
        if (index >= vertexCount)
            return PyUtils::raise(PyExc_ValueError, kTrianglesOutside);
    std::vector<Mesh::PolyGroup> groups;
    if (polygons && !readGroups(polygons, indexCount / 3, groups))
        return nullptr;
    std::vector<uint32_t> lines;
    if (wireframe) {
        // Two indices make a line. An empty list is valid and gives a mesh without wireframe
        // lines, unlike None, which asks for the computed ones.
        if (!PyList_Check(wireframe) || PyList_GET_SIZE(wireframe) % 2 != 0 || !toUintArray(wireframe, lines))
            return PyUtils::raise(PyExc_ValueError, kWireframeShape);
        for (uint32_t index : lines)
            if (index >= vertexCount)
                return PyUtils::raise(PyExc_ValueError, kWireframeOutside);
    }

    // The outline sizes need the indices: size the wireframe on a mesh without one.
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{indexCount, vertexCount, 0, true}));
    std::memcpy(mesh->indices, indices.data(), indices.size() * sizeof(uint32_t));
    for (const Mesh::PolyGroup& group : groups)
        mesh->polyGroups.push_back(group);
    // Indices and groups must already be in the mesh here, as the size is worked out from the
    // outlines they form.
    const uint32_t wireframeSize = wireframe ? uint32_t(lines.size()) : wireframeSizeFor(*mesh);
    mesh->wireframeIndexCount = wireframeSize;
    mesh->allocWireframeIndices(wireframeSize);
    if (float* out = mesh->allocAttrib(Mesh::AttribPosition, 3))
        std::memcpy(out, positions.data(), positions.size() * sizeof(float));
    mesh->indicesChunkKey = 0;
    mesh->polyGroupsChunkKey = 0;
    mesh->attribChunkKeys[Mesh::AttribPosition] = 0;
    if (wireframe) {
        if (!lines.empty())
            std::memcpy(mesh->wireframeIndices, lines.data(), lines.size() * sizeof(uint32_t));
        mesh->wireframeChunkKey = 0;
    } else {
        fillWireframe(*mesh);
    }
    static const char* const kOptional[] = {"uvs", "secondaryUVs", "colors", "normals", "tangents", "bitangents"};
    PyObject* optional[] = {in[2], in[3], in[4], in[5], in[6], in[7]};
    // The two arrays run in parallel, and entries 3, 4 and 5 are read again below as normals,
    // tangents and bitangents. A refused attribute returns at once, and the smart reference lets
    // go of the half-built mesh.
    for (int i = 0; i < 6; ++i)
        if (optional[i] && optional[i] != Py_None && setAttributeOf(mesh.get(), slotNamed(kOptional[i]), optional[i]) < 0)
            return nullptr;
    if (!mesh->attrib(Mesh::AttribTexCoord)) {
        const float zero[2] = {0.0f, 0.0f};
        mesh->allocAttrib(Mesh::AttribTexCoord, 2, zero);
    }
    const bool haveNormals = optional[3] && optional[3] != Py_None;
    // Tangents count as given only together with bitangents; with just one of them, both are
    // generated.
    const bool haveTangents = optional[4] && optional[4] != Py_None && optional[5] && optional[5] != Py_None;
    if (!haveNormals) {
        mesh->allocAttrib(Mesh::AttribNormal, 3);
        mesh->allocAttrib(Mesh::AttribTangent, 3);
        mesh->allocAttrib(Mesh::AttribBitangent, 3);
        // Needs the positions and indices set above, and comes before the tangent step so that the
        // generator finds normals in the mesh.
        MeshEditor::generateFusedNormals(mesh);
    }
    if (!haveTangents) {
        mesh->allocAttrib(Mesh::AttribTangent, 3);
        mesh->allocAttrib(Mesh::AttribBitangent, 3);
        // The generator hands back a mesh that takes the place of the one built so far. If it
        // cannot be created or returns null, the mesh at hand is kept and construction still
        // succeeds.
        if (SmartReference<TangentGenerator> generator = TangentGenerator::create(0))
            if (SmartReference<Mesh> tangents = generator->generate(mesh, true))
                mesh = tangents;
    }
    // The Python object is made last, so no failure above has one to release. It uses the type
    // passed in, which lets Python subclasses get instances of their own type.
    PyObject* self = allocMesh(type);
    if (!self)
        return nullptr;
    reinterpret_cast<PyMesh*>(self)->mesh = mesh;
    return self;
}

// One name serves as Python attribute, doc text and table key, so it must equal a kSlots entry
// letter for letter. The const_cast is needed because a closure is a plain void pointer; the
// accessors read it as const again.
#define QORV_ATTRIBUTE(name)                                                                                        \
    {                                                                                                                \
        #name, &getAttribute, &setAttribute, #name ": List[float]", const_cast<Slot*>(&slotNamed(#name))            \
    }

PyGetSetDef sMeshGetSet[] = {
    {"triangles", &getTriangles, &setTriangles, "triangles: List[int]\n\nThree vertex indices per triangle.", nullptr},
    {"polygons", &getPolygons, &setPolygons, "polygons: List[int]\n\nPairs of first triangle and triangle count of the polygons.", nullptr},
    QORV_ATTRIBUTE(vertices),
    QORV_ATTRIBUTE(uvs),
    QORV_ATTRIBUTE(secondaryUVs),
    QORV_ATTRIBUTE(colors),
    QORV_ATTRIBUTE(normals),
    QORV_ATTRIBUTE(tangents),
    QORV_ATTRIBUTE(bitangents),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_ATTRIBUTE

PyTypeObject makeMeshType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.Mesh";
    type.tp_basicsize = sizeof(PyMesh);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "Mesh";
    // Allocation and release are both instantiated for PyMesh, because its smart reference is a
    // C++ member that CPython's generic allocator would not construct.
    type.tp_alloc = &PyUtils::objectAlloc<PyMesh>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyMesh>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sMeshGetSet;
    type.tp_new = &newMesh;
    return type;
}

}  // namespace

PyTypeObject PyMeshType = makeMeshType();

// Wraps the mesh without copying it, so writes through the wrapper reach every other holder. A
// null reference becomes None.
PyObject* PyUtils::toPyObject(const SmartReference<Mesh>& mesh)
{
    if (!mesh)
        Py_RETURN_NONE;
    PyObject* self = allocMesh(&PyMeshType);
    if (self)
        reinterpret_cast<PyMesh*>(self)->mesh = mesh;
    return self;
}

}  // namespace qorv
