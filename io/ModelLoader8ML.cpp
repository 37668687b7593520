// The program's own mesh file ("mesh"): a zero magic, an object count, then named
// objects with their vertex arrays and triangle indices.
//
// The whole file is checked while it is read: every size against the bytes left,
// every component count against what a mesh slot holds, every index against the
// vertex count. Objects are made only once every record has read cleanly.

#include "io/ModelLoader.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "io/ModelLoaderShared.h"
#include "scene/MeshSceneObject.h"

#include <cstring>
#include <string>
#include <vector>

namespace qorv {

namespace {

// Longest object name taken; longer ones are refused with the file.
constexpr uint32_t kMaxName = 4096;

class NativeModelReader {
public:
    explicit NativeModelReader(Stream& stream) : mStream(stream) {}

    int64_t left() const { return mStream.length() - mStream.getPosition(); }

    template <class T>
    bool value(T& out)
    {
        return mStream.read(&out, sizeof out) == (int64_t)sizeof out;
    }
    // `count` floats or words into `out`; false when the file has fewer bytes.
    bool bytes(void* out, uint64_t count)
    {
        if (count > (uint64_t)std::max<int64_t>(left(), 0))
            return false;
        return count == 0 || mStream.read(out, (int64_t)count) == (int64_t)count;
    }
    bool skip(uint64_t count)
    {
        if (count > (uint64_t)std::max<int64_t>(left(), 0))
            return false;
        return mStream.seek((int64_t)count);
    }
    bool name(std::string& out)
    {
        out.clear();
        for (;;) {
            char c;
            if (!value(c))
                return false;
            if (c == '\0')
                return true;
            if (out.size() >= kMaxName)
                return false;
            out.push_back(c);
        }
    }

private:
    Stream& mStream;
};

struct Record {
    std::string name;
    SmartReference<Mesh> mesh;
};

// One slot of `components` floats per vertex, read from the file.
bool readSlot(NativeModelReader& r, Mesh& mesh, uint32_t slot, uint32_t components)
{
    if (components > 255 || (uint64_t)mesh.vertexCount * components * 4 > (uint64_t)std::max<int64_t>(r.left(), 0))
        return false;
    if (mesh.vertexCount == 0 || components == 0)
        return true;
    float* data = mesh.allocAttrib(slot, components);
    return data && r.bytes(data, (uint64_t)mesh.vertexCount * components * 4);
}

bool readRecord(NativeModelReader& r, Record& record)
{
    uint32_t vertexCount = 0;
    if (!r.name(record.name) || !r.value(vertexCount) || (uint64_t)vertexCount * 4 > (uint64_t)r.left())
        return false;
    MeshDesc desc;
    desc.vertexCount = vertexCount;
    SmartReference<Mesh> mesh(new Mesh(desc));
    const float origin[3] = {0, 0, 0}, up[3] = {0, 0, 1}, white[4] = {1, 1, 1, 1};

    uint16_t present = 0;
    if (!r.value(present))
        return false;
    if (present ? !readSlot(r, *mesh, Mesh::AttribPosition, 3) : !mesh->allocAttrib(Mesh::AttribPosition, 3, origin) && vertexCount)
        return false;
    if (!r.value(present))
        return false;
    if (present ? !readSlot(r, *mesh, Mesh::AttribNormal, 3) : !mesh->allocAttrib(Mesh::AttribNormal, 3, up) && vertexCount)
        return false;
    uint16_t components = 0;
    if (!r.value(components))
        return false;
    if (components ? !readSlot(r, *mesh, Mesh::AttribColor, components)
                   : !mesh->allocAttrib(Mesh::AttribColor, 4, white) && vertexCount)
        return false;
    uint16_t sets = 0;
    if (!r.value(sets))
        return false;
    for (uint32_t j = 0; j < sets; ++j) {
        if (!r.value(components))
            return false;
        if (j < 6 ? !readSlot(r, *mesh, Mesh::AttribTexCoord + j, components)
                  : (components > 255 || !r.skip((uint64_t)vertexCount * components * 4)))
            return false;
    }
    if (!r.value(components) || !readSlot(r, *mesh, Mesh::AttribTangent, components))
        return false;
    if (!r.value(components) || !readSlot(r, *mesh, Mesh::AttribBitangent, components))
        return false;
    uint32_t influences = 0;
    if (!r.value(influences) || !r.skip(2ull * vertexCount * influences * 4))
        return false;
    uint32_t indexCount = 0;
    if (!r.value(indexCount) || (uint64_t)indexCount * 4 > (uint64_t)r.left())
        return false;
    if (indexCount) {
        uint32_t* indices = mesh->allocIndices(indexCount);
        if (!indices || !r.bytes(indices, (uint64_t)indexCount * 4))
            return false;
        for (uint32_t i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                return false;
        mesh->indicesChunkKey = 0;
        // Edges only for whole triangles; a trailing partial one keeps its indices.
        const uint32_t whole = indexCount / 3 * 3;
        uint32_t* wire = mesh->allocWireframeIndices(2 * whole);
        if (whole && !wire)
            return false;
        for (uint32_t t = 0; t < whole; t += 3) {
            uint32_t* e = wire + 2 * t;
            e[0] = indices[t], e[1] = indices[t + 1];
            e[2] = indices[t + 1], e[3] = indices[t + 2];
            e[4] = indices[t + 2], e[5] = indices[t];
        }
        mesh->wireframeChunkKey = 0;
    }
    record.mesh = mesh;
    return true;
}

}  // namespace

SmartReference<SceneObject> ModelLoader::readStream8ML(Stream& stream, const char* path, const Params& params)
{
    NativeModelReader r(stream);
    uint32_t magic = 1, chunks = 0;
    if (!r.value(magic) || magic != 0) {
        modelimport::fail("invalid mesh file");
        return nullptr;
    }
    if (!r.value(chunks) || chunks == 0) {
        modelimport::fail("invalid mesh file, chunk count is <= 0");
        return nullptr;
    }
    std::vector<Record> records;
    for (uint32_t c = 0; c < chunks; ++c) {
        // Every record takes at least 25 bytes; a count beyond that is not believed.
        if (r.left() < 25) {
            modelimport::fail("invalid mesh file");
            return nullptr;
        }
        Record record;
        if (!readRecord(r, record)) {
            modelimport::fail("invalid mesh file");
            return nullptr;
        }
        records.push_back(std::move(record));
    }
    SmartReference<SceneObject> root = modelimport::makeRoot(path, params);
    const float factor = modelimport::unitFactor(params);
    for (Record& record : records) {
        MeshEditor::sanitizeTangentSpace(record.mesh, false);
        MeshEditor::scale(record.mesh, factor);
        MeshSceneObject* object = modelimport::addMeshObject(root.get(), record.name.c_str(), record.mesh, -1, params);
        if (object)
            modelimport::addSubMesh(object, "Default", 0, record.mesh->indexCount, 0,
                                    record.mesh->wireframeIndexCount, params);
    }
    return root;
}

}  // namespace qorv
