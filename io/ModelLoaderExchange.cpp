// The reader of COLLADA, DXF and 3DS files, through the assimp scene library. It builds
// what the FBX reader builds: one mesh object per file node that carries geometry, named
// after the node and parented as the nodes are (nodes without geometry pass their place
// to their children), one sub-mesh per material, the file's materials when asked, camera
// and light objects at their nodes when asked, Y-up axes and the scene's units.
//
// The library is not hardened against damaged files (some make it crash), so it runs in
// a child process made for the one read: the child reads the file and sends back its
// nodes, meshes, materials, cameras and lights in a plain form, which this side checks
// like any file before building objects. A child that dies or says nothing is a refused file.
//
// The library turns each format's own axes into Y-up through its root node, and folds a
// COLLADA file's declared unit into that node as a uniform scale; that scale is taken
// out of every transform and applied, with the unit conversion the parameters ask for,
// to the vertices and translations instead, so objects carry no unit scale.

#include "io/ModelLoader.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Units.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "io/ModelLoaderShared.h"
#include "io/fbx/FBXReader.h"
#include "io/fbx/ForeignMaterialText.h"
#include "material/MaterialSet.h"
#include "render/Light.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"

#include <assimp/Importer.hpp>
#include <assimp/camera.h>
#include <assimp/light.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qorv {

namespace {

// The name the library gives the material it makes for geometry that names none.
constexpr const char* kLibraryDefaultMaterial = "DefaultMaterial";

bool hasExtension(const char* path, const char* extension)
{
    const char* dot = std::strrchr(path, '.');
    return dot && strcasecmp(dot + 1, extension) == 0;
}

// Metres per unit of a COLLADA file: the "meter" attribute of the <unit> element in its
// asset header, 1 when absent or unreadable (the library reads the same default).
double colladaMetres(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(65536, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    const size_t unit = head.find("<unit");
    if (unit == std::string::npos)
        return 1.0;
    const size_t end = head.find('>', unit);
    const size_t meter = head.find("meter=", unit);
    if (meter == std::string::npos || (end != std::string::npos && meter > end) || meter + 7 >= head.size())
        return 1.0;
    const double value = std::strtod(head.c_str() + meter + 7, nullptr);
    return std::isfinite(value) && value > 0.0 ? value : 1.0;
}

// The factor from the file's numbers (with the library's unit scale taken out) to scene
// units, as the FBX reader computes it: the parameters' file unit, or the unit the file
// declares when asked to use it, converted to the scene unit and times the scale.
float unitFactor(const ModelLoader::Params& params, double fileMetres, bool declared)
{
    if (params.absoluteScale)
        return params.scale;
    // Centimetres per file unit, then into scene units.
    const float fromFile =
        params.useFileUnits && declared
            ? float(fileMetres * 100.0) * Units::getConversionFactor(Units::fromShortName("cm"), params.sceneUnit)
            : Units::getConversionFactor(params.fileUnit, params.sceneUnit);
    return fromFile * params.scale;
}

std::string name(const aiString& s) { return std::string(s.C_Str(), s.length); }

// A texture path written on another machine: as given when that file exists here, else
// beside the model (slashes made forward), else the file name beside the model.
std::string texturePath(const aiString& stored, const std::string& folder)
{
    std::string path = name(stored);
    if (path.empty() || path[0] == '*')
        return {};  // embedded: not read from here
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path[0] == '/' && modelimport::regularFile(path))
        return path;
    if (modelimport::regularFile(folder + path))
        return folder + path;
    return folder + FileSystem::removeDirectory(path.c_str());
}

// ---- The file in plain form, as the child sends it ----

struct PlainMesh {
    uint32_t material = 0;
    uint32_t vertexCount = 0;
    std::vector<float> positions, normals, uv0, uv1, colors;  // 3, 3, 2, 2, 4 per vertex, or empty
    std::vector<uint32_t> faceSizes, faceIndices;
};

struct PlainNode {
    std::string name;
    uint32_t parent = 0;  // index of an earlier node; the root's is its own
    float rowMajor[16] = {};
    std::vector<uint32_t> meshes;
};

// A camera or light as the file places it in its node's space: the library's numbers
// unchecked (the parent checks them when it builds the object).
struct PlainCamera {
    uint32_t node = 0;
    float position[3] = {}, lookAt[3] = {}, up[3] = {};
    float halfFov = 0, aspect = 0;  // half the horizontal angle, radians; aspect 0: not given
};

struct PlainLight {
    uint32_t node = 0;
    uint32_t type = 0;  // the library's source kind
    float position[3] = {}, direction[3] = {}, up[3] = {};
    float color[3] = {};  // colour times intensity
    float innerCone = 0, outerCone = 0;  // full angles, radians
};

struct PlainScene {
    std::vector<std::pair<std::string, ForeignMaterialText::PlainSurface>> materials;
    std::vector<PlainMesh> meshes;
    std::vector<PlainNode> nodes;  // parents before children, the root first
    std::vector<PlainCamera> cameras;
    std::vector<PlainLight> lights;
};

// Appends values in this machine's layout: the reader is this program on this machine.
struct Writer {
    std::string bytes;
    template <class T>
    void value(const T& v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void text(const std::string& s)
    {
        value(uint32_t(s.size()));
        bytes += s;
    }
    template <class T>
    void array(const T* data, size_t count) { bytes.append(reinterpret_cast<const char*>(data), count * sizeof(T)); }
};

// Reads what Writer wrote; every count is checked against the bytes left before it sizes
// anything, so a message cut short or garbled fails cleanly.
struct ExchangeReader {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    template <class T>
    bool value(T& v)
    {
        if (!ok || bytes.size() - at < sizeof v)
            return ok = false;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        at += sizeof v;
        return true;
    }
    bool text(std::string& s)
    {
        uint32_t n = 0;
        if (!value(n) || bytes.size() - at < n)
            return ok = false;
        s.assign(bytes.data() + at, n);
        at += n;
        return true;
    }
    template <class T>
    bool array(std::vector<T>& out, uint64_t count)
    {
        if (!ok || count > (bytes.size() - at) / sizeof(T))
            return ok = false;
        out.resize(size_t(count));
        std::memcpy(out.data(), bytes.data() + at, size_t(count) * sizeof(T));
        at += size_t(count) * sizeof(T);
        return true;
    }
};

constexpr uint32_t kMagic = 0x48435851;  // "QXCH"

// The file's material in the plain form the material text is written from.
ForeignMaterialText::PlainSurface plainSurface(const aiMaterial& m, const std::string& folder)
{
    ForeignMaterialText::PlainSurface out;
    aiColor3D c;
    auto color = [&](const char* key, unsigned type, unsigned index, bool& has, float* rgb) {
        if (m.Get(key, type, index, c) == AI_SUCCESS && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) {
            has = true;
            rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
        }
    };
    auto texture = [&](aiTextureType type) {
        aiString path;
        return m.GetTextureCount(type) > 0 && m.GetTexture(type, 0, &path) == AI_SUCCESS ? texturePath(path, folder)
                                                                                         : std::string();
    };
    color(AI_MATKEY_COLOR_DIFFUSE, out.hasDiffuse, out.diffuse);
    color(AI_MATKEY_COLOR_SPECULAR, out.hasSpecular, out.specular);
    color(AI_MATKEY_COLOR_EMISSIVE, out.hasEmissive, out.emissive);
    float opacity = 1.0f;
    if (m.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && std::isfinite(opacity)) {
        out.hasOpacity = true;
        out.opacity = std::clamp(opacity, 0.0f, 1.0f);
    }
    out.diffuseMap = texture(aiTextureType_DIFFUSE);
    out.specularMap = texture(aiTextureType_SPECULAR);
    out.normalMap = texture(aiTextureType_NORMALS);
    out.emissiveMap = texture(aiTextureType_EMISSIVE);
    out.opacityMap = texture(aiTextureType_OPACITY);
    return out;
}

// The scene material name of a file material: its own name, "Default" for none.
std::string materialName(const aiMaterial* material)
{
    aiString stored;
    if (!material || material->Get(AI_MATKEY_NAME, stored) != AI_SUCCESS)
        return "Default";
    const std::string n = name(stored);
    return n.empty() || n == kLibraryDefaultMaterial ? "Default" : n;
}

// In the child: reads the file with the library and writes the message for the parent.
// Texture paths are resolved against `folder` (the model's, with its slash). Only the
// library and plain file checks run here: a lock another thread of the parent held at
// the fork stays held in the child.
std::string readWithLibrary(const char* path, const std::string& folder)
{
    Writer w;
    w.value(kMagic);
    Assimp::Importer importer;
    // Points and lines make no surface; the library drops them rather than making
    // meshes of them.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* file = nullptr;
    std::string error;
    try {
        file = importer.ReadFile(path, aiProcess_ValidateDataStructure | aiProcess_SortByPType |
                                           aiProcess_JoinIdenticalVertices);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!file || !file->mRootNode || (file->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        if (error.empty())
            error = importer.GetErrorString() ? importer.GetErrorString() : "";
        w.value(uint8_t(0));
        w.text(error.empty() ? "the file holds no scene" : error);
        return w.bytes;
    }
    w.value(uint8_t(1));
    w.value(uint32_t(file->mMaterials ? file->mNumMaterials : 0));
    for (uint32_t i = 0; file->mMaterials && i < file->mNumMaterials; ++i) {
        const aiMaterial* m = file->mMaterials[i];
        w.text(materialName(m));
        const ForeignMaterialText::PlainSurface plain = m ? plainSurface(*m, folder) : ForeignMaterialText::PlainSurface();
        w.value(uint8_t(plain.hasDiffuse | plain.hasSpecular << 1 | plain.hasEmissive << 2 | plain.hasOpacity << 3));
        w.array(plain.diffuse, 3), w.array(plain.specular, 3), w.array(plain.emissive, 3), w.value(plain.opacity);
        for (const std::string* map : {&plain.diffuseMap, &plain.specularMap, &plain.normalMap, &plain.emissiveMap,
                                       &plain.opacityMap})
            w.text(*map);
    }
    w.value(uint32_t(file->mMeshes ? file->mNumMeshes : 0));
    for (uint32_t i = 0; file->mMeshes && i < file->mNumMeshes; ++i) {
        const aiMesh* m = file->mMeshes[i];
        const bool usable = m && m->mVertices;
        const uint32_t v = usable ? m->mNumVertices : 0;
        w.value(usable ? m->mMaterialIndex : 0u);
        w.value(v);
        const bool n = usable && m->mNormals, t0 = usable && m->mTextureCoords[0], t1 = usable && m->mTextureCoords[1],
                   c = usable && m->mColors[0];
        w.value(uint8_t(n | t0 << 1 | t1 << 2 | c << 3));
        for (uint32_t k = 0; k < v; ++k)
            w.value(m->mVertices[k].x), w.value(m->mVertices[k].y), w.value(m->mVertices[k].z);
        for (uint32_t k = 0; n && k < v; ++k)
            w.value(m->mNormals[k].x), w.value(m->mNormals[k].y), w.value(m->mNormals[k].z);
        for (int set = 0; set < 2; ++set)
            for (uint32_t k = 0; (set ? t1 : t0) && k < v; ++k)
                w.value(m->mTextureCoords[set][k].x), w.value(m->mTextureCoords[set][k].y);
        for (uint32_t k = 0; c && k < v; ++k)
            w.value(m->mColors[0][k].r), w.value(m->mColors[0][k].g), w.value(m->mColors[0][k].b), w.value(m->mColors[0][k].a);
        std::vector<uint32_t> sizes, indices;
        for (uint32_t f = 0; usable && m->mFaces && f < m->mNumFaces; ++f) {
            const aiFace& face = m->mFaces[f];
            if (face.mNumIndices < 3 || !face.mIndices)
                continue;
            sizes.push_back(face.mNumIndices);
            indices.insert(indices.end(), face.mIndices, face.mIndices + face.mNumIndices);
        }
        w.value(uint32_t(sizes.size()));
        w.array(sizes.data(), sizes.size());
        w.value(uint64_t(indices.size()));
        w.array(indices.data(), indices.size());
    }
    // Nodes depth first, parents before children.
    std::vector<std::pair<const aiNode*, uint32_t>> stack{{file->mRootNode, 0}};
    std::vector<std::pair<const aiNode*, uint32_t>> order;
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        const uint32_t index = uint32_t(order.size());
        order.push_back({node, parent});
        for (uint32_t k = node->mNumChildren; node->mChildren && k-- > 0;)
            if (node->mChildren[k])
                stack.push_back({node->mChildren[k], index});
    }
    w.value(uint32_t(order.size()));
    for (const auto& [node, parent] : order) {
        w.text(name(node->mName));
        w.value(parent);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                w.value(float(node->mTransformation[r][c]));
        w.value(uint32_t(node->mMeshes ? node->mNumMeshes : 0));
        w.array(node->mMeshes, node->mMeshes ? node->mNumMeshes : 0);
    }
    // Cameras and lights belong to the node of their name; one without a node has no
    // place and is not sent.
    auto nodeNamed = [&](const aiString& wanted, uint32_t& index) {
        for (index = 0; index < order.size(); ++index)
            if (order[index].first->mName == wanted)
                return true;
        return false;
    };
    auto vector = [&](const aiVector3D& v) { w.value(v.x), w.value(v.y), w.value(v.z); };
    std::vector<std::pair<const aiCamera*, uint32_t>> cameras;
    for (uint32_t i = 0, node = 0; file->mCameras && i < file->mNumCameras; ++i)
        if (file->mCameras[i] && nodeNamed(file->mCameras[i]->mName, node))
            cameras.push_back({file->mCameras[i], node});
    w.value(uint32_t(cameras.size()));
    for (const auto& [camera, node] : cameras) {
        w.value(node);
        vector(camera->mPosition), vector(camera->mLookAt), vector(camera->mUp);
        w.value(camera->mHorizontalFOV), w.value(camera->mAspect);
    }
    std::vector<std::pair<const aiLight*, uint32_t>> lights;
    for (uint32_t i = 0, node = 0; file->mLights && i < file->mNumLights; ++i)
        if (file->mLights[i] && nodeNamed(file->mLights[i]->mName, node))
            lights.push_back({file->mLights[i], node});
    w.value(uint32_t(lights.size()));
    for (const auto& [light, node] : lights) {
        w.value(node);
        w.value(uint32_t(light->mType));
        vector(light->mPosition), vector(light->mDirection), vector(light->mUp);
        w.value(light->mColorDiffuse.r), w.value(light->mColorDiffuse.g), w.value(light->mColorDiffuse.b);
        w.value(light->mAngleInnerCone), w.value(light->mAngleOuterCone);
    }
    return w.bytes;
}

// Reads the child's message. False (with the reason) when the child refused the file or
// the message does not hold together.
bool parseScene(const std::string& bytes, PlainScene& out, std::string& error)
{
    ExchangeReader r{bytes};
    uint32_t magic = 0;
    uint8_t ok = 0;
    if (!r.value(magic) || magic != kMagic || !r.value(ok)) {
        error = "the reader sent nothing";
        return false;
    }
    if (!ok) {
        if (!r.text(error))
            error = "the reader sent nothing";
        return false;
    }
    uint32_t count = 0;
    r.value(count);
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        std::pair<std::string, ForeignMaterialText::PlainSurface> m;
        uint8_t flags = 0;
        ForeignMaterialText::PlainSurface& p = m.second;
        std::vector<float> values;
        r.text(m.first), r.value(flags), r.array(values, 10);
        if (!r.ok)
            break;
        p.hasDiffuse = flags & 1, p.hasSpecular = flags & 2, p.hasEmissive = flags & 4, p.hasOpacity = flags & 8;
        std::copy(values.begin(), values.begin() + 3, p.diffuse);
        std::copy(values.begin() + 3, values.begin() + 6, p.specular);
        std::copy(values.begin() + 6, values.begin() + 9, p.emissive);
        p.opacity = values[9];
        for (std::string* map : {&p.diffuseMap, &p.specularMap, &p.normalMap, &p.emissiveMap, &p.opacityMap})
            r.text(*map);
        out.materials.push_back(std::move(m));
    }
    r.value(count);
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        PlainMesh m;
        uint8_t flags = 0;
        r.value(m.material), r.value(m.vertexCount), r.value(flags);
        const uint64_t v = m.vertexCount;
        r.array(m.positions, v * 3);
        if (flags & 1)
            r.array(m.normals, v * 3);
        if (flags & 2)
            r.array(m.uv0, v * 2);
        if (flags & 4)
            r.array(m.uv1, v * 2);
        if (flags & 8)
            r.array(m.colors, v * 4);
        uint32_t faces = 0;
        uint64_t indices = 0;
        r.value(faces), r.array(m.faceSizes, faces), r.value(indices), r.array(m.faceIndices, indices);
        // Each face's corners lie inside the list and inside the mesh's vertices.
        uint64_t sum = 0;
        for (uint32_t size : m.faceSizes)
            sum += size;
        if (sum != m.faceIndices.size())
            r.ok = false;
        for (uint32_t index : m.faceIndices)
            if (index >= m.vertexCount)
                r.ok = false;
        out.meshes.push_back(std::move(m));
    }
    r.value(count);
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        PlainNode n;
        std::vector<float> values;
        uint32_t refs = 0;
        r.text(n.name), r.value(n.parent), r.array(values, 16), r.value(refs), r.array(n.meshes, refs);
        if (!r.ok)
            break;
        std::copy(values.begin(), values.end(), n.rowMajor);
        if (n.parent > i || (i > 0 && n.parent == i))
            r.ok = false;
        for (uint32_t mesh : n.meshes)
            if (mesh >= out.meshes.size())
                r.ok = false;
        out.nodes.push_back(std::move(n));
    }
    r.value(count);
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        PlainCamera c;
        std::vector<float> values;
        r.value(c.node), r.array(values, 11);
        if (!r.ok || c.node >= out.nodes.size()) {
            r.ok = false;
            break;
        }
        std::copy(values.begin(), values.begin() + 3, c.position);
        std::copy(values.begin() + 3, values.begin() + 6, c.lookAt);
        std::copy(values.begin() + 6, values.begin() + 9, c.up);
        c.halfFov = values[9], c.aspect = values[10];
        out.cameras.push_back(c);
    }
    r.value(count);
    for (uint32_t i = 0; r.ok && i < count; ++i) {
        PlainLight l;
        std::vector<float> values;
        r.value(l.node), r.value(l.type), r.array(values, 14);
        if (!r.ok || l.node >= out.nodes.size()) {
            r.ok = false;
            break;
        }
        std::copy(values.begin(), values.begin() + 3, l.position);
        std::copy(values.begin() + 3, values.begin() + 6, l.direction);
        std::copy(values.begin() + 6, values.begin() + 9, l.up);
        std::copy(values.begin() + 9, values.begin() + 12, l.color);
        l.innerCone = values[12], l.outerCone = values[13];
        out.lights.push_back(l);
    }
    if (!r.ok || out.nodes.empty()) {
        error = "the reader's answer does not hold together";
        return false;
    }
    return true;
}

// The address space a reading child may have: what it inherited, plus a budget for the
// library that grows with the file (its scenes take a few tens of times the file's size).
rlim_t childMemoryLimit(int64_t fileBytes)
{
    uint64_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%" SCNu64, &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const uint64_t inherited = pages * uint64_t(::sysconf(_SC_PAGESIZE));
    return rlim_t(inherited + (uint64_t(512) << 20) + uint64_t(std::max<int64_t>(fileBytes, 0)) * 64);
}

// Runs the library on the file in a child process. False with the reason when the file
// did not read, the child stopped or its answer does not hold together.
bool readInChild(const char* path, const std::string& folder, PlainScene& scene, std::string& error)
{
    struct stat st;
    const int64_t fileBytes = ::stat(path, &st) == 0 ? int64_t(st.st_size) : 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "cannot start the reader";
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]), ::close(fds[1]);
        error = "cannot start the reader";
        return false;
    }
    if (child == 0) {
        // A reader that stops on a damaged file leaves no core file behind, and one that
        // a damaged count sends allocating gigabytes (seen with COLLADA) runs out of
        // memory early instead of holding the editor for a minute.
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const struct rlimit memory = {childMemoryLimit(fileBytes), childMemoryLimit(fileBytes)};
        ::setrlimit(RLIMIT_AS, &memory);
        ::close(fds[0]);
        std::string message;
        try {
            message = readWithLibrary(path, folder);
        } catch (const std::exception&) {
            ::_exit(1);  // out of memory while answering: the parent sees no answer
        }
        size_t sent = 0;
        while (sent < message.size()) {
            const ssize_t n = ::write(fds[1], message.data() + sent, message.size() - sent);
            if (n <= 0 && errno != EINTR)
                ::_exit(1);
            sent += n > 0 ? size_t(n) : 0;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        error = "the file is damaged (its reader stopped on signal " + std::to_string(WTERMSIG(status)) + ")";
        return false;
    }
    return parseScene(bytes, scene, error);
}

// Column-major, translation in column 3, from row-major values.
matrix exchangeToMatrix(const float* rowMajor)
{
    matrix out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.m[c * 4 + r] = rowMajor[r * 4 + c];
    return out;
}

// One run of a node's triangles with one material.
struct ExchangeSection {
    uint32_t material;
    uint32_t firstIndex, indexCount, firstWire, wireCount;
};

// The node's meshes as one mesh with a section per material, faces fanned into triangles
// with their outlines as wireframe. Null when the node's geometry holds no triangle, or
// (with the reason kept) when it is too large.
SmartReference<Mesh> buildNodeMesh(const PlainScene& file, const PlainNode& node, std::vector<ExchangeSection>& sections,
                                   const ModelLoader::Params& params)
{
    std::vector<const PlainMesh*> parts;
    for (uint32_t index : node.meshes)
        parts.push_back(&file.meshes[index]);
    // Sections follow one another in material order, like the FBX reader's.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const PlainMesh* a, const PlainMesh* b) { return a->material < b->material; });
    uint64_t vertices = 0;
    bool normals = true, texCoords = false, secondTexCoords = false, colors = false;
    for (const PlainMesh* part : parts) {
        vertices += part->vertexCount;
        normals = normals && !part->normals.empty();
        texCoords = texCoords || !part->uv0.empty();
        secondTexCoords = secondTexCoords || !part->uv1.empty();
        colors = colors || !part->colors.empty();
    }
    if (vertices > 0xFFFFFFF0ull) {
        modelimport::fail("model node %s has too many vertices", node.name.c_str());
        return nullptr;
    }
    std::vector<uint32_t> indices, wire;
    std::vector<Mesh::PolyGroup> groups;
    uint64_t base = 0;
    for (const PlainMesh* part : parts) {
        ExchangeSection section{part->material, uint32_t(indices.size()), 0, uint32_t(wire.size()), 0};
        size_t at = 0;
        for (uint32_t size : part->faceSizes) {
            const uint32_t* face = part->faceIndices.data() + at;
            at += size;
            if (indices.size() + 3ull * (size - 2) > 0xFFFFFFF0ull || wire.size() + 2ull * size > 0xFFFFFFF0ull) {
                modelimport::fail("model node %s has too many triangles", node.name.c_str());
                return nullptr;
            }
            if (size > 3)
                groups.push_back({uint32_t(indices.size()), size - 2});
            for (uint32_t k = 2; k < size; ++k) {
                indices.push_back(uint32_t(base + face[0]));
                indices.push_back(uint32_t(base + face[k - 1]));
                indices.push_back(uint32_t(base + face[k]));
            }
            for (uint32_t k = 0; k < size; ++k) {
                wire.push_back(uint32_t(base + face[k]));
                wire.push_back(uint32_t(base + face[(k + 1) % size]));
            }
        }
        section.indexCount = uint32_t(indices.size()) - section.firstIndex;
        section.wireCount = uint32_t(wire.size()) - section.firstWire;
        if (section.indexCount > 0) {
            if (!sections.empty() && sections.back().material == section.material) {
                sections.back().indexCount += section.indexCount;
                sections.back().wireCount += section.wireCount;
            } else {
                sections.push_back(section);
            }
        }
        base += part->vertexCount;
    }
    if (indices.empty())
        return nullptr;
    MeshDesc desc;
    desc.vertexCount = uint32_t(vertices);
    desc.indexCount = uint32_t(indices.size());
    desc.wireframeIndexCount = uint32_t(wire.size());
    SmartReference<Mesh> mesh(new Mesh(desc));
    const float zero[2] = {0, 0}, white[4] = {1, 1, 1, 1};
    float* positions = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* normal = normals ? mesh->allocAttrib(Mesh::AttribNormal, 3) : nullptr;
    float* uv = texCoords ? mesh->allocAttrib(Mesh::AttribTexCoord, 2, zero) : nullptr;
    float* uv2 = secondTexCoords ? mesh->allocAttrib(Mesh::AttribTexCoordSecondary, 2, zero) : nullptr;
    float* color = colors ? mesh->allocAttrib(Mesh::AttribColor, 4, white) : nullptr;
    if (!positions || !mesh->indices || !mesh->wireframeIndices || (normals && !normal) || (texCoords && !uv) ||
        (secondTexCoords && !uv2) || (colors && !color)) {
        modelimport::fail("out of memory reading model node %s", node.name.c_str());
        return nullptr;
    }
    std::copy(indices.begin(), indices.end(), mesh->indices);
    std::copy(wire.begin(), wire.end(), mesh->wireframeIndices);
    size_t v = 0;
    for (const PlainMesh* part : parts) {
        std::copy(part->positions.begin(), part->positions.end(), positions + v * 3);
        if (normal)
            std::copy(part->normals.begin(), part->normals.end(), normal + v * 3);
        if (uv)
            std::copy(part->uv0.begin(), part->uv0.end(), uv + v * 2);
        if (uv2)
            std::copy(part->uv1.begin(), part->uv1.end(), uv2 + v * 2);
        if (color)
            std::copy(part->colors.begin(), part->colors.end(), color + v * 4);
        v += part->vertexCount;
    }
    for (const Mesh::PolyGroup& g : groups)
        mesh->polyGroups.push_back(g);
    return modelimport::finishMesh(mesh, normals, texCoords, params.tangentMethod);
}

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Scales v to unit length; false when it has none to scale.
bool normalize3(double* v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 1e-12) || !std::isfinite(length))
        return false;
    for (int k = 0; k < 3; ++k)
        v[k] /= length;
    return true;
}

// The frame of an object at `position` that looks (or shines) along `forward` with `up`
// above it: our cameras and lights look down their local -Z with Y up. An `up` that is
// missing or along `forward` is replaced by another axis. False when the numbers are not
// finite or give no direction.
bool lookFrame(const float* position, const float* forward, const float* up, matrix& out)
{
    if (!finite3(position) || !finite3(forward) || !finite3(up))
        return false;
    double f[3] = {forward[0], forward[1], forward[2]}, u[3] = {up[0], up[1], up[2]};
    if (!normalize3(f))
        return false;
    auto squareTo = [&](double* v) {
        const double along = v[0] * f[0] + v[1] * f[1] + v[2] * f[2];
        for (int k = 0; k < 3; ++k)
            v[k] -= along * f[k];
        return normalize3(v);
    };
    if (!squareTo(u)) {
        u[0] = std::fabs(f[1]) < 0.9 ? 0.0 : 1.0, u[1] = std::fabs(f[1]) < 0.9 ? 1.0 : 0.0, u[2] = 0.0;
        squareTo(u);
    }
    const double r[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    out = matrix();
    for (int k = 0; k < 3; ++k) {
        out.m[k] = float(r[k]);
        out.m[4 + k] = float(u[k]);
        out.m[8 + k] = float(-f[k]);
        out.m[12 + k] = position[k];
    }
    return true;
}

// Camera field-of-view limits, as the camera keeps them when its scene is read.
constexpr float kMinFov = 0.1f, kMaxFov = 150.0f;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// A camera object for the file's camera, named after its node, or null (with a log line)
// when the file gives it no place. An angle out of range is clamped, one that is no
// angle leaves the camera's own, each with a log line.
SmartReference<CameraSceneObject> makeCamera(PlainCamera c, const std::string& objectName, const char* path,
                                             bool collada, Scene* scene, matrix& local)
{
    if (!lookFrame(c.position, c.lookAt, c.up, local)) {
        Log::warn("model file %s: camera %s has no usable place or direction; it is left out", path,
                  objectName.c_str());
        return nullptr;
    }
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene));
    camera->name = objectName;
    // From a COLLADA file the library hands on the whole angle where it means half.
    if (collada)
        c.halfFov *= 0.5f;
    // The file gives half the horizontal angle and the width over the height (0: not
    // given, then the angle is taken as the vertical one).
    const bool aspectKnown = std::isfinite(c.aspect) && c.aspect > 0.0f;
    if (!(std::isfinite(c.halfFov) && c.halfFov > 0.0f) || !(aspectKnown || c.aspect == 0.0f)) {
        Log::warn("model file %s: camera %s has no valid field of view; it keeps %g degrees", path,
                  objectName.c_str(), double(camera->fieldOfView));
        return camera;
    }
    const double half = std::min(double(c.halfFov), 1.5707963267948966);
    const double vertical = 2.0 * kDegrees * (aspectKnown ? std::atan(std::tan(half) / c.aspect) : half);
    camera->fieldOfView = float(std::clamp(vertical, double(kMinFov), double(kMaxFov)));
    if (!(vertical >= kMinFov && vertical <= kMaxFov))
        Log::warn("model file %s: camera %s field of view %g degrees is out of range; it is set to %g", path,
                  objectName.c_str(), vertical, double(camera->fieldOfView));
    return camera;
}

// A light object for the file's light, named after its node, or null (with a log line)
// when it is of a kind we have no light for or the file gives it no place. A colour or
// cone angle that is not valid leaves the light's own, with a log line.
SmartReference<LightSceneObject> makeLight(const PlainLight& l, const std::string& objectName, const char* path,
                                           bool collada, const ModelLoader::Params& params, matrix& local)
{
    uint32_t type = 0;
    switch (l.type) {
    case aiLightSource_DIRECTIONAL: type = Light::Directional; break;
    case aiLightSource_POINT: type = Light::Omni; break;
    case aiLightSource_SPOT: type = Light::Spot; break;
    default:
        Log::warn("model file %s: light %s is of a kind (%u) that is not imported", path, objectName.c_str(), l.type);
        return nullptr;
    }
    // A point light's direction means nothing: any will do when the file gives none.
    const float down[3] = {0, 0, -1}, above[3] = {0, 1, 0};
    if (!lookFrame(l.position, l.direction, l.up, local) &&
        !(type == Light::Omni && lookFrame(l.position, down, above, local))) {
        Log::warn("model file %s: light %s has no usable place or direction; it is left out", path,
                  objectName.c_str());
        return nullptr;
    }
    SmartReference<LightSceneObject> object(new LightSceneObject(params.scene));
    object->name = objectName;
    Light& light = object->getLight();
    light.type = type;
    // The file's colour carries the intensity: the brightest channel becomes the
    // intensity, the colour keeps the hue.
    const bool colorValid = finite3(l.color) && l.color[0] >= 0.0f && l.color[1] >= 0.0f && l.color[2] >= 0.0f;
    if (colorValid) {
        const float intensity = std::max({l.color[0], l.color[1], l.color[2]});
        for (int k = 0; k < 3; ++k)
            light.color[k] = intensity > 0.0f ? l.color[k] / intensity : 1.0f;
        // Scaled as an FBX light of that intensity without a reach of its own.
        const int fbxType = type == Light::Directional ? 0 : type == Light::Spot ? 1 : 2;
        const double metres = Units::getConversionFactor(params.sceneUnit, Units::fromShortName("m"));
        light.brightness = float(FBXReader::lightBrightness(intensity, fbxType, 0.0, params.scale, metres));
    } else {
        Log::warn("model file %s: light %s has no valid colour; it keeps its own", path, objectName.c_str());
    }
    if (type == Light::Spot) {
        // A COLLADA file's cone is its inner one: the library widens the outer one by
        // its own falloff estimate.
        const double angle = double(collada ? l.innerCone : l.outerCone) * kDegrees;
        if (std::isfinite(angle) && angle > 0.0) {
            light.spotAngle = float(std::min(angle, 179.9));
            if (angle > 179.9)
                Log::warn("model file %s: spot light %s cone of %g degrees is set to %g", path, objectName.c_str(),
                          angle, double(light.spotAngle));
        } else {
            Log::warn("model file %s: spot light %s has no valid cone angle; it keeps %g degrees", path,
                      objectName.c_str(), double(light.spotAngle));
        }
    }
    return object;
}

}  // namespace

SmartReference<SceneObject> ModelLoader::readStreamExchange(Stream&, const char* path, const Params& params)
{
    if (!modelimport::regularFile(path)) {
        modelimport::fail("cannot open model file %s", path);
        return nullptr;
    }
    PlainScene file;
    std::string error;
    const std::string folder = FileSystem::getDirectoryOf(FileSystem::makeAbsolutePath(path).c_str());
    if (!readInChild(path, folder, file, error)) {
        modelimport::fail("cannot read model file %s: %s", path, error.c_str());
        return nullptr;
    }

    // Only a COLLADA file declares its unit; the library has scaled the root by it.
    const bool collada = hasExtension(path, "dae");
    const double metres = collada ? colladaMetres(path) : 1.0;
    const float factor = unitFactor(params, metres, collada);
    const float unscale = float(1.0 / metres);

    SmartReference<SceneObject> result = modelimport::makeRoot(path, params);
    const matrix resultWorld = result->getWorldTransform();
    // Per node: the library's world transform, the object made for it or inherited from
    // the nearest ancestor that has one, and that object's world.
    struct Placed {
        matrix world;
        SceneObject* object;
        matrix objectWorld;
    };
    std::vector<Placed> placed(file.nodes.size());
    // A library world without the library's unit scale, translations in scene units.
    auto sceneWorld = [&](matrix world) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                world.m[c * 4 + r] *= c == 3 ? unscale * factor : unscale;
        return world;
    };
    for (size_t i = 0; i < file.nodes.size(); ++i) {
        const PlainNode& node = file.nodes[i];
        const Placed parent = i ? placed[node.parent] : Placed{matrix(), result.get(), resultWorld};
        Placed& self = placed[i];
        self = parent;
        self.world = parent.world.mul44(exchangeToMatrix(node.rowMajor));
        const std::string objectName = node.name.empty() ? modelimport::baseName(path) : node.name;
        // The cameras and lights of the node take its place, under its mesh object if it
        // has one; the first becomes its object when it has none.
        auto placeCamerasAndLights = [&](bool nodeHasObject) {
            SceneObject* holder = self.object;
            matrix holderInverse = self.objectWorld;
            if (!holderInverse.invert())
                holderInverse = matrix();
            bool claimed = nodeHasObject;
            // Adds the object at the node; the first one placed becomes the node's object.
            auto place = [&](SceneObject* object, const matrix& local) {
                const matrix world = sceneWorld(self.world.mul44(local));
                for (int e = 0; e < 16; ++e)
                    if (!std::isfinite(world.m[e])) {
                        const bool isCamera = object->getType() == CameraSceneObject::kType;
                        Log::warn("model file %s: node %s has no usable transform; its %s is left out", path,
                                  objectName.c_str(), isCamera ? "camera" : "light");
                        return;
                    }
                holder->addChild(object, false);
                object->setLocalTransform(holderInverse.mul44(world));
                if (!claimed)
                    self.object = object, self.objectWorld = world, claimed = true;
            };
            matrix local;
            for (const PlainCamera& c : file.cameras)
                if (params.loadCameras && c.node == i)
                    if (SmartReference<CameraSceneObject> camera =
                            makeCamera(c, objectName, path, collada, params.scene, local))
                        place(camera.get(), local);
            for (const PlainLight& l : file.lights)
                if (params.loadLights && l.node == i)
                    if (SmartReference<LightSceneObject> light =
                            makeLight(l, objectName, path, collada, params, local))
                        place(light.get(), local);
        };
        std::vector<ExchangeSection> sections;
        SmartReference<Mesh> mesh = params.loadMeshes && !node.meshes.empty() ? buildNodeMesh(file, node, sections, params)
                                                                              : SmartReference<Mesh>();
        if (!mesh) {
            placeCamerasAndLights(false);
            continue;
        }
        MeshEditor::scale(mesh, factor);
        const matrix world = sceneWorld(self.world);
        MeshSceneObject* object =
            modelimport::addMeshObject(parent.object, objectName.c_str(), mesh, params.tangentMethod, params);
        if (!object) {
            placeCamerasAndLights(false);
            continue;
        }
        for (const ExchangeSection& s : sections) {
            const bool known = s.material < file.materials.size();
            const std::string material = known ? file.materials[s.material].first : "Default";
            if (params.loadMaterials && params.scene && known && material != "Default" &&
                !params.scene->materials.get(material.c_str())) {
                const std::string text = ForeignMaterialText::fromPlain(file.materials[s.material].second);
                params.scene->materials.create(material.c_str(), text.c_str(), true);
            }
            modelimport::addSubMesh(object, material.c_str(), s.firstIndex, s.indexCount, s.firstWire, s.wireCount,
                                    params);
        }
        matrix parentInverse = parent.objectWorld;
        if (!parentInverse.invert())
            parentInverse = matrix();
        object->setLocalTransform(parentInverse.mul44(world));
        self.object = object;
        self.objectWorld = world;
        placeCamerasAndLights(true);
    }
    return result;
}

}  // namespace qorv
