// The OBJ reader: positions, texture coordinates, normals and "#MRGB" vertex
// colours shared by the file; one mesh per group ("g"/"o"), one sub-mesh per
// material ("usemtl") in it.
//
// Memory: the file-wide lists are block arrays whose elements never move; each
// group keeps growable lists and hash tables that start small and double, so a
// file with thousands of groups costs little per group.

#include "io/ModelLoader.h"

#include "core/BlockArray.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "core/StringFormat.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "io/ModelLoaderShared.h"
#include "material/MtlMaterialText.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qorv {

namespace {

constexpr uint32_t kLineBuffer = 262144;
constexpr uint64_t kBlock = 1u << 20;

struct Float3 {
    float v[3];
};
struct Float2 {
    float v[2];
};

struct VertexKey {
    int32_t position, texCoord, normal;
    bool operator==(const VertexKey& o) const
    {
        return position == o.position && texCoord == o.texCoord && normal == o.normal;
    }
};
uint64_t mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

// Open addressing over a power-of-two table that starts small and doubles at half
// load, so a group costs a few hundred bytes until it holds vertices.
class VertexTable {
public:
    // The output number of the key, adding it to `vertices` when new.
    uint32_t findOrAdd(const VertexKey& key, std::vector<VertexKey>& vertices)
    {
        if ((mUsed + 1) * 2 > mSlots.size())
            grow(vertices);
        const size_t mask = mSlots.size() - 1;
        for (size_t h = hash(key) & mask;; h = (h + 1) & mask) {
            const uint32_t slot = mSlots[h];
            if (slot == 0) {
                vertices.push_back(key);
                mSlots[h] = (uint32_t)vertices.size();
                ++mUsed;
                return (uint32_t)vertices.size() - 1;
            }
            if (vertices[slot - 1] == key)
                return slot - 1;
        }
    }
    void clear() { mSlots = {}, mUsed = 0; }

private:
    static uint64_t hash(const VertexKey& k)
    {
        return mix((uint64_t)(uint32_t)k.position * 0x9E3779B97F4A7C15ull ^ (uint64_t)(uint32_t)k.texCoord << 21 ^
                   (uint64_t)(uint32_t)k.normal << 42 ^ (uint64_t)(uint32_t)k.normal >> 22);
    }
    void grow(const std::vector<VertexKey>& vertices)
    {
        std::vector<uint32_t> slots(std::max<size_t>(16, mSlots.size() * 2), 0);
        const size_t mask = slots.size() - 1;
        for (uint32_t slot : mSlots) {
            if (!slot)
                continue;
            size_t h = hash(vertices[slot - 1]) & mask;
            while (slots[h])
                h = (h + 1) & mask;
            slots[h] = slot;
        }
        mSlots.swap(slots);
    }
    std::vector<uint32_t> mSlots;  // output number + 1; 0 is empty
    size_t mUsed = 0;
};

// The set of wire edges (smaller, larger) of a group, the same way.
class EdgeSet {
public:
    // True when the edge was not there yet.
    bool insert(uint64_t key)
    {
        if ((mUsed + 1) * 2 > mSlots.size())
            grow();
        const size_t mask = mSlots.size() - 1;
        for (size_t h = mix(key) & mask;; h = (h + 1) & mask) {
            if (mSlots[h] == kEmpty) {
                mSlots[h] = key;
                ++mUsed;
                return true;
            }
            if (mSlots[h] == key)
                return false;
        }
    }
    void clear() { mSlots = {}, mUsed = 0; }

private:
    // No edge has both ends at the largest number.
    static constexpr uint64_t kEmpty = ~0ull;
    void grow()
    {
        std::vector<uint64_t> slots(std::max<size_t>(16, mSlots.size() * 2), kEmpty);
        const size_t mask = slots.size() - 1;
        for (uint64_t key : mSlots) {
            if (key == kEmpty)
                continue;
            size_t h = mix(key) & mask;
            while (slots[h] != kEmpty)
                h = (h + 1) & mask;
            slots[h] = key;
        }
        mSlots.swap(slots);
    }
    std::vector<uint64_t> mSlots;
    size_t mUsed = 0;
};

struct ObjSection {
    std::string material;
    uint32_t firstIndex = 0, indexCount = 0;
    uint32_t firstWireframe = 0, wireframeCount = 0;
};

struct Group {
    std::string name;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> wireframe;
    std::vector<VertexKey> vertices;  // by output vertex number
    VertexTable vertexTable;
    EdgeSet edgeTable;
    std::vector<ObjSection> sections;
    std::vector<Mesh::PolyGroup> polyGroups;
};

struct ObjState {
    BlockArray<Float3, kBlock> positions;
    BlockArray<Float3, kBlock> normals;
    BlockArray<Float2, kBlock> texCoords;
    BlockArray<uint32_t, kBlock> colors;
    std::vector<std::unique_ptr<Group>> groups;
    std::unordered_map<std::string, Group*> groupsByName;
    Group* group = nullptr;
    // The current material section, in the current group.
    std::string material;
    uint32_t sectionIndex = 0, sectionWireframe = 0;
    std::vector<VertexKey> faceRefs;
    // The text after each "mtllib", in file order.
    std::vector<std::string> libraries;

    ObjState()
    {
        switchGroup("mesh");
    }

    void closeSection()
    {
        ObjSection s;
        s.material = material;
        s.firstIndex = sectionIndex;
        s.indexCount = (uint32_t)group->indices.size() - sectionIndex;
        s.firstWireframe = sectionWireframe;
        s.wireframeCount = (uint32_t)group->wireframe.size() - sectionWireframe;
        if (s.indexCount > 0)
            group->sections.push_back(std::move(s));
    }
    void restartSection()
    {
        sectionIndex = (uint32_t)group->indices.size();
        sectionWireframe = (uint32_t)group->wireframe.size();
    }
    void switchGroup(const std::string& name)
    {
        auto found = groupsByName.find(name);
        if (found != groupsByName.end()) {
            group = found->second;
        } else {
            groups.push_back(std::make_unique<Group>());
            group = groups.back().get();
            group->name = name;
            groupsByName.emplace(name, group);
        }
        restartSection();
    }
};

// A reference number against the count read so far: n > 0 is n - 1, otherwise
// n + count. -1 (absent) stays -1 only through the caller.
int64_t resolve(int32_t n, uint64_t count)
{
    return n > 0 ? (int64_t)n - 1 : (int64_t)n + (int64_t)count;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads an integer starting at p (after any characters that cannot start one);
// false when the line ends first.
bool readObjInt(const char*& p, int32_t& out)
{
    while (*p && !(*p >= '0' && *p <= '9') && *p != '-')
        ++p;
    if (!*p)
        return false;
    out = StringFormat::scanInt(p, &p);
    return true;
}

void readFace(ObjState& s, const char* p)
{
    s.faceRefs.clear();
    bool valid = true;
    for (;;) {
        while (isBlank(*p))
            ++p;
        if (!*p)
            break;
        int32_t number = 0;
        if (!readObjInt(p, number))
            break;
        int64_t position = resolve(number, s.positions.size);
        int64_t texCoord = -1, normal = -1;
        if (*p == '/' && p[1] != '/') {
            ++p;
            int32_t t = 0;
            if (*p >= '0' && *p <= '9' ? true : *p == '-') {
                t = StringFormat::scanInt(p, &p);
                texCoord = resolve(t, s.texCoords.size);
                if (texCoord < 0 || (uint64_t)texCoord >= s.texCoords.size)
                    valid = false;
            }
        } else if (*p == '/') {
            ++p;
        }
        if (*p == '/') {
            ++p;
            if (*p >= '0' && *p <= '9' ? true : *p == '-') {
                int32_t n = StringFormat::scanInt(p, &p);
                normal = resolve(n, s.normals.size);
                if (normal < 0 || (uint64_t)normal >= s.normals.size)
                    valid = false;
            }
        }
        if (position < 0 || (uint64_t)position >= s.positions.size)
            valid = false;
        s.faceRefs.push_back({(int32_t)position, (int32_t)texCoord, (int32_t)normal});
        // Whatever else the reference carries up to the next blank is not ours.
        while (*p && !isBlank(*p))
            ++p;
    }
    // A face with a reference outside the lists, or fewer than three corners,
    // is dropped whole so the triangles after it stay in step.
    if (!valid || s.faceRefs.size() < 3)
        return;

    Group& g = *s.group;
    auto edge = [&g](uint32_t a, uint32_t b) {
        const uint64_t key = (uint64_t)std::min(a, b) << 32 | std::max(a, b);
        if (g.edgeTable.insert(key)) {
            g.wireframe.push_back(a);
            g.wireframe.push_back(b);
        }
    };
    const uint32_t firstIndex = (uint32_t)g.indices.size();
    uint32_t first = 0, previous = 0;
    for (size_t k = 0; k < s.faceRefs.size(); ++k) {
        const VertexKey& key = s.faceRefs[k];
        const uint32_t current = g.vertexTable.findOrAdd(key, g.vertices);
        if (k < 3) {
            g.indices.push_back(current);
        } else {
            g.indices.push_back(first);
            g.indices.push_back(previous);
            g.indices.push_back(current);
        }
        if (k == 0)
            first = current;
        else
            edge(previous, current);
        previous = current;
    }
    edge(previous, first);
    const uint32_t added = (uint32_t)g.indices.size() - firstIndex;
    if (added > 3)
        g.polyGroups.push_back({firstIndex, added / 3});
    if (added == 6) {
        // Split a quad along its shorter diagonal.
        uint32_t* q = g.indices.data() + firstIndex;
        const uint32_t a = q[0], b = q[1], c = q[2], d = q[5];
        auto distance2 = [&](uint32_t x, uint32_t y) {
            const float* p0 = s.positions[(uint64_t)g.vertices[x].position].v;
            const float* p1 = s.positions[(uint64_t)g.vertices[y].position].v;
            const float dx = p0[0] - p1[0], dy = p0[1] - p1[1], dz = p0[2] - p1[2];
            return dx * dx + dy * dy + dz * dz;
        };
        if (distance2(a, c) > distance2(b, d)) {
            q[0] = a, q[1] = b, q[2] = d;
            q[3] = b, q[4] = c, q[5] = d;
        }
    }
}

void readColors(ObjState& s, const char* p)
{
    for (;;) {
        uint32_t value = 0;
        for (int i = 0; i < 8; ++i, ++p) {
            const char c = *p;
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = (uint32_t)(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = (uint32_t)(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = (uint32_t)(c - 'A' + 10);
            else
                return;
            value = value << 4 | digit;
        }
        s.colors.push_back(value);
    }
}

// The rest of a line from character `from` (empty when the line is shorter).
const char* restFrom(const char* line, size_t length, size_t from) { return length > from ? line + from : ""; }

void readLine(ObjState& s, char* line, size_t length)
{
    switch (line[0]) {
    case 'v': {
        const char* p = line + 2;
        if (line[1] == 't') {
            Float2 t;
            t.v[0] = (float)StringFormat::scanFloat(p, &p);
            t.v[1] = (float)StringFormat::scanFloat(p, &p);
            s.texCoords.push_back(t);
        } else if (line[1] == 'n') {
            Float3 n;
            for (float& v : n.v)
                v = (float)StringFormat::scanFloat(p, &p);
            s.normals.push_back(n);
        } else if (line[1] == ' ' || line[1] == '\t') {
            Float3 position;
            for (float& v : position.v)
                v = (float)StringFormat::scanFloat(p, &p);
            s.positions.push_back(position);
        }
        break;
    }
    case 'f': readFace(s, line + 1); break;
    case 'g':
    case 'o': {
        std::string name = restFrom(line, length, 2);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
            name.pop_back();
        s.closeSection();
        s.switchGroup(name);
        break;
    }
    case 'u':
        if (std::strncmp(line, "usemtl", 6) == 0) {
            s.closeSection();
            s.restartSection();
            s.material = restFrom(line, length, 7);
        }
        break;
    case 'm':
        if (std::strncmp(line, "mtllib", 6) == 0 && (line[6] == ' ' || line[6] == '\t'))
            s.libraries.emplace_back(restFrom(line, length, 7));
        break;
    case '#':
        if (std::strncmp(line, "#MRGB", 5) == 0)
            readColors(s, restFrom(line, length, 6));
        break;
    default: break;
    }
}

// Sorts the sections by material name (file order among equal names), moves
// their index ranges and polygon groups along, and merges equal neighbours.
void sortSections(Group& g)
{
    if (g.sections.size() < 2)
        return;
    std::vector<ObjSection> sorted = g.sections;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ObjSection& a, const ObjSection& b) { return a.material < b.material; });
    std::vector<uint32_t> indices;
    std::vector<uint32_t> wireframe;
    indices.reserve(g.indices.size());
    wireframe.reserve(g.wireframe.size());
    std::vector<Mesh::PolyGroup> groups;
    groups.reserve(g.polyGroups.size());
    for (ObjSection& section : sorted) {
        const uint32_t newFirst = (uint32_t)indices.size();
        for (const Mesh::PolyGroup& pg : g.polyGroups)
            if (pg.firstIndex >= section.firstIndex && pg.firstIndex < section.firstIndex + section.indexCount)
                groups.push_back({pg.firstIndex - section.firstIndex + newFirst, pg.triangleCount});
        indices.insert(indices.end(), g.indices.begin() + section.firstIndex,
                       g.indices.begin() + section.firstIndex + section.indexCount);
        const uint32_t newWireframe = (uint32_t)wireframe.size();
        wireframe.insert(wireframe.end(), g.wireframe.begin() + section.firstWireframe,
                         g.wireframe.begin() + section.firstWireframe + section.wireframeCount);
        section.firstIndex = newFirst;
        section.firstWireframe = newWireframe;
    }
    std::vector<ObjSection> merged;
    for (ObjSection& section : sorted) {
        if (!merged.empty() && merged.back().material == section.material) {
            merged.back().indexCount += section.indexCount;
            merged.back().wireframeCount += section.wireframeCount;
        } else {
            merged.push_back(std::move(section));
        }
    }
    // Indices outside every section (before the first "usemtl" of an empty
    // section list cannot happen: every index belongs to a closed section).
    g.indices.swap(indices);
    g.wireframe.swap(wireframe);
    g.polyGroups.swap(groups);
    g.sections.swap(merged);
}

void buildGroup(ObjState& s, Group& g, SceneObject* root, const ModelLoader::Params& params)
{
    sortSections(g);
    MeshDesc desc;
    desc.indexCount = (uint32_t)g.indices.size();
    desc.vertexCount = (uint32_t)g.vertices.size();
    desc.wireframeIndexCount = (uint32_t)g.wireframe.size();
    SmartReference<Mesh> mesh(new Mesh(desc));
    if ((desc.indexCount && !mesh->indices) || (desc.wireframeIndexCount && !mesh->wireframeIndices)) {
        modelimport::fail("out of memory reading OBJ group %s", g.name.c_str());
        return;
    }
    std::memcpy(mesh->indices, g.indices.data(), g.indices.size() * 4);
    std::memcpy(mesh->wireframeIndices, g.wireframe.data(), g.wireframe.size() * 4);
    const float zero[4] = {};
    float* positions = mesh->allocAttrib(Mesh::AttribPosition, 3);
    const bool withColors = s.colors.size == s.positions.size && s.colors.size > 0;
    float* colors = withColors ? mesh->allocAttrib(Mesh::AttribColor, 4) : nullptr;
    float* texCoords = mesh->allocAttrib(Mesh::AttribTexCoord, 2, zero);
    float* normals = mesh->allocAttrib(Mesh::AttribNormal, 3, zero);
    if (!positions || !texCoords || !normals || (withColors && !colors)) {
        modelimport::fail("out of memory reading OBJ group %s", g.name.c_str());
        return;
    }
    bool anyTexCoord = false, anyNormal = false;
    for (uint32_t v = 0; v < desc.vertexCount; ++v) {
        const VertexKey& key = g.vertices[v];
        std::memcpy(positions + 3ull * v, s.positions[(uint64_t)key.position].v, 12);
        if (colors) {
            const uint32_t c = s.colors[(uint64_t)key.position];
            float* out = colors + 4ull * v;
            out[0] = (float)(c >> 16 & 0xFF) / 255.0f;
            out[1] = (float)(c >> 8 & 0xFF) / 255.0f;
            out[2] = (float)(c & 0xFF) / 255.0f;
            out[3] = (float)(c >> 24 & 0xFF) / 255.0f;
        }
        if (key.texCoord >= 0 && (uint64_t)key.texCoord < s.texCoords.size) {
            std::memcpy(texCoords + 2ull * v, s.texCoords[(uint64_t)key.texCoord].v, 8);
            anyTexCoord = true;
        }
        if (key.normal >= 0 && (uint64_t)key.normal < s.normals.size) {
            std::memcpy(normals + 3ull * v, s.normals[(uint64_t)key.normal].v, 12);
            anyNormal = true;
        }
    }
    // The group's lookup tables are done with; free them before the tangents.
    g.vertexTable.clear();
    g.edgeTable.clear();
    g.vertices = {};
    mesh = modelimport::finishMesh(mesh, anyNormal, anyTexCoord, params.tangentMethod);
    MeshEditor::scale(mesh, modelimport::unitFactor(params));
    mesh->polyGroups.clear();
    for (const Mesh::PolyGroup& pg : g.polyGroups)
        mesh->polyGroups.push_back(pg);
    mesh->polyGroupsChunkKey = 0;

    MeshSceneObject* object = modelimport::addMeshObject(root, g.name.c_str(), mesh, params.tangentMethod, params);
    if (!object)
        return;
    for (const ObjSection& section : g.sections) {
        const char* name = section.material.empty() ? "Default"
                           : section.material == "Default" ? "Imported_Default"
                                                           : section.material.c_str();
        modelimport::addSubMesh(object, name, section.firstIndex, section.indexCount, section.firstWireframe,
                                section.wireframeCount, params);
    }
}

// The library files an "mtllib" text names, relative to the model's folder: the whole
// text when it names a file (a name with spaces), otherwise each of its words, as a
// line may list several libraries. Names that are not found are logged.
void objLibraryFiles(const std::string& text, const std::string& folder, const char* path,
                     std::vector<std::string>& files)
{
    std::string whole = text;
    while (!whole.empty() && (whole.back() == ' ' || whole.back() == '\t'))
        whole.pop_back();
    whole.erase(0, whole.find_first_not_of(" \t"));
    if (whole.empty())
        return;
    auto located = [&](const std::string& name) {
        return FileSystem::isAbsolutePath(name.c_str()) ? name : FileSystem::joinPath(folder.c_str(), name.c_str());
    };
    if (modelimport::regularFile(located(whole))) {
        files.push_back(located(whole));
        return;
    }
    size_t at = 0;
    while (at < whole.size()) {
        const size_t start = whole.find_first_not_of(" \t", at);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(whole.find_first_of(" \t", start), whole.size());
        const std::string name = whole.substr(start, end - start);
        if (modelimport::regularFile(located(name)))
            files.push_back(located(name));
        else
            Log::warning("OBJ file %s uses the material library '%s', which was not found", path, name.c_str());
        at = end;
    }
}

// The libraries the file names, then the one beside it with its own base name, each
// read once; the first definition of a material name wins.
void readObjLibraries(const ObjState& s, const char* path, const ModelLoader::Params& params)
{
    const std::string folder = FileSystem::getDirectoryOf(path);
    std::vector<std::string> files;
    for (const std::string& text : s.libraries)
        objLibraryFiles(text, folder, path, files);
    const std::string beside = FileSystem::removeFileExtension(path) + ".mtl";
    if (FileSystem::fileExists(beside.c_str()))
        files.push_back(beside);
    std::vector<std::string> read;
    for (const std::string& file : files) {
        const std::string key = std::filesystem::path(file).lexically_normal().string();
        if (std::find(read.begin(), read.end(), key) != read.end())
            continue;
        read.push_back(key);
        MtlMaterialText::createFromMtl(params.scene->materials, file.c_str(), false, true);
    }
}

}  // namespace

SmartReference<SceneObject> ModelLoader::readStreamOBJ(Stream& stream, const char* path, const Params& params)
{
    SmartReference<SceneObject> root = modelimport::makeRoot(path, params);

    ObjState state;
    std::unique_ptr<char[]> buffer(new char[kLineBuffer + 1]);
    char* const data = buffer.get();
    size_t filled = 0, cursor = 0;
    bool endOfStream = false;
    bool skippingLongLine = false, warnedLongLine = false;
    for (;;) {
        char* lineStart = data + cursor;
        char* newline = (char*)std::memchr(lineStart, '\n', filled - cursor);
        if (!newline) {
            if (endOfStream)
                break;
            // Move the unfinished line to the front and read more behind it.
            const size_t rest = filled - cursor;
            if (rest == kLineBuffer) {
                // A line that fills the whole buffer: drop what is held and skip
                // to its end.
                if (!warnedLongLine)
                    Log::warn("OBJ file %s has a line longer than %u bytes; it is skipped", path, kLineBuffer);
                warnedLongLine = true;
                skippingLongLine = true;
                filled = cursor = 0;
            } else {
                std::memmove(data, lineStart, rest);
                filled = rest;
                cursor = 0;
            }
            const int64_t got = stream.read(data + filled, (int64_t)(kLineBuffer - filled));
            filled += got > 0 ? (size_t)got : 0;
            if (got <= 0) {
                endOfStream = true;
                // The last line of the file needs no line end.
                if (filled > 0 && filled < kLineBuffer)
                    data[filled++] = '\n';
            }
            if (filled == 0)
                break;
            continue;
        }
        *newline = '\0';
        size_t length = (size_t)(newline - lineStart);
        if (length > 0 && lineStart[length - 1] == '\r')
            lineStart[--length] = '\0';
        cursor = (size_t)(newline - data) + 1;
        if (skippingLongLine) {
            skippingLongLine = false;
            continue;
        }
        readLine(state, lineStart, length);
    }
    state.closeSection();
    // The libraries are named in the file, so they are read once it is; the sub-meshes
    // made below find their materials by name.
    if (params.loadMaterials && params.scene)
        readObjLibraries(state, path, params);

    bool anyFaces = false;
    for (const std::unique_ptr<Group>& group : state.groups) {
        if (!group->indices.empty()) {
            anyFaces = true;
            buildGroup(state, *group, root.get(), params);
        }
        *group = Group();
    }
    // The root goes back all the same; the loader refuses a read that made nothing.
    if (!anyFaces)
        modelimport::fail("no faces found in OBJ file %s", path);
    return root;
}

}  // namespace qorv
