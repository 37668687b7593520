// ModelWriter::writeOBJ: the exported mesh objects as one Wavefront OBJ file in world
// space, one group per mesh object, with its MTL library beside it.

#include "io/export/ModelWriter.h"

#include "app/Progress.h"
#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PrintfFormat.h"
#include "io/export/ExportMeshData.h"
#include "io/export/SceneExportMap.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace qorv {

namespace {

// Text is gathered and handed to the stream in large pieces.
class ObjTextOut {
public:
    // The stream is borrowed and must outlive this object, because the destructor still writes to
    // it.
    explicit ObjTextOut(Stream& stream) : mStream(stream) {}
    // Text below the flush threshold reaches the stream here. That is why writeOBJ ends the scope
    // of each writer before it checks and commits the file.
    ~ObjTextOut() { flush(); }

    void text(const std::string& s) { append(s.data(), s.size()); }
    void printf(const char* format, ...) QORV_PRINTF_FORMAT(2, 3)
    {
        // Room for one line of numbers: a float printed with %f takes at most 47 characters, so
        // three of them and a keyword fit. Names have no such limit and go through text().
        char line[256];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted, which can exceed the buffer. A result of 300 is
        // therefore cut to the 255 characters really stored, and a negative result, an encoding
        // error, adds nothing.
        if (n > 0)
            append(line, std::min<size_t>((size_t)n, sizeof line - 1));
    }
    void flush()
    {
        if (!mBuffer.empty())
            mStream.write(mBuffer.data(), (int64_t)mBuffer.size());
        mBuffer.clear();
    }

private:
    void append(const char* data, size_t size)
    {
        mBuffer.append(data, size);
        // The size is tested after the text is added, so the buffer can pass 1 MiB by the length
        // of one piece.
        if (mBuffer.size() >= (1u << 20))
            flush();
    }

    Stream& mStream;
    std::string mBuffer;
};

// A name on one line of an OBJ or MTL file: a line break inside it would start a
// statement of its own.
std::string objLineName(const std::string& name)
{
    // Breaks are dropped and not replaced: "Two\nLines\r" becomes "TwoLines". A name made of
    // breaks alone ends up empty, which the callers treat like an unnamed material.
    std::string out = name;
    out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }), out.end());
    return out;
}

// OBJ numbers start at 1 and run on through the whole file, hence the bases and the + 1. After one
// welded cube with 8 positions and 24 attributes, vertex 0 of the next one, fused to point 0, is
// written as 9/25/25.
void writeObjCorner(ObjTextOut& out, const ExportMeshData& data, int32_t vertex, uint32_t positionBase,
                    uint32_t attributeBase, bool normals)
{
    // Without welding, a mesh writes as many positions as attributes, so both counts advance
    // together and the attribute base serves for the position as well.
    const int32_t position = data.welded() ? data.fusedIndexMap[(size_t)vertex] + (int32_t)positionBase + 1
                                           : vertex + (int32_t)attributeBase + 1;
    const int32_t attribute = vertex + (int32_t)attributeBase + 1;
    if (normals)
        out.printf(" %i/%i/%i", position, attribute, attribute);
    else
        out.printf(" %i/%i", position, attribute);
}

// Writes the vertices first and then the faces that refer to them. The two counts are the totals
// of the meshes written before; they stay fixed while the faces are written. Materials are
// collected in order of first use for the library.
void writeObjMesh(ObjTextOut& out, const MeshSceneObject& object, const ExportMeshData& data,
                  const ModelWriter::Params& params, uint32_t& positionCount, uint32_t& attributeCount,
                  std::vector<const Material*>& materials)
{
    const matrix w = object.getWorldTransform();
    const uint32_t originals = data.originalVertexCount();
    // Welding reduces the positions alone: a cube has 8 instead of 24, while its texture
    // coordinates and normals keep one entry per original vertex.
    const uint32_t positions = data.welded() ? data.vertexCount : originals;
    out.text("g " + objLineName(object.name) + "\n");
    for (uint32_t k = 0; k < positions; ++k) {
        // The 64-bit factor keeps the index from overflowing 32 bits in very large meshes.
        const float* p = &data.positions[3ull * k];
        out.printf("v %f %f %f\n", w[0] * p[0] + w[4] * p[1] + w[8] * p[2] + w[12],
                   w[1] * p[0] + w[5] * p[1] + w[9] * p[2] + w[13], w[2] * p[0] + w[6] * p[1] + w[10] * p[2] + w[14]);
    }
    // Written whatever the params say, because each face corner names a vt entry.
    if (originals > 0)
        for (uint32_t k = 0; k < originals; ++k)
            out.printf("vt %f %f\n", data.uv0[2ull * k], data.uv0[2ull * k + 1]);
    // Normals count only when there is one for each original vertex. The same flag decides the
    // form of the face corners, so no face refers to a vn line that was not written.
    const bool normals = originals > 0 && data.normals.size() == 3ull * originals;
    if (normals)
        for (uint32_t k = 0; k < originals; ++k) {
            // The translation is left out, since a normal is a direction.
            const float* n = &data.normals[3ull * k];
            out.printf("vn %f %f %f\n", w[0] * n[0] + w[4] * n[1] + w[8] * n[2], w[1] * n[0] + w[5] * n[1] + w[9] * n[2],
                       w[2] * n[0] + w[6] * n[1] + w[10] * n[2]);
        }

    auto triangles = [&](const std::vector<int32_t>& indices, size_t first, size_t count) {
        // An incomplete group at the end is dropped: 7 indices give two triangles.
        for (size_t t = 0; t + 3 <= count; t += 3) {
            out.text("f");
            for (size_t c = 0; c < 3; ++c)
                writeObjCorner(out, data, indices[first + t + c], positionCount, attributeCount, normals);
            out.text("\n");
        }
    };
    // A mesh without sub-meshes has no material to name, so its whole index list goes out as
    // triangles under Default.
    if (data.subMeshes.empty()) {
        out.text("usemtl Default\n");
        triangles(data.triangleIndices, 0, data.triangleIndices.size());
    }
    const bool polygons = !params.triangulate && !data.polygonSizes.empty();
    // Sub-meshes skipped for want of a range have no entry in the per-range lists.
    for (size_t i = 0; i < data.subMeshes.size() && i < data.indexRanges.size(); ++i) {
        const Material* material = data.subMeshes[i]->getMaterial();
        // Materials are compared by pointer, so two sub-meshes with the same one add a single
        // library entry although each writes its own usemtl line.
        if (material && std::find(materials.begin(), materials.end(), material) == materials.end())
            materials.push_back(material);
        const std::string name = material ? objLineName(material->name) : std::string();
        out.text("usemtl " + (name.empty() ? std::string("Default") : name) + "\n");
        data.forEachSubMeshFace(i, polygons, "writeOBJMesh", object.name, [&](const int32_t* corners, size_t n) {
            out.text("f");
            for (size_t c = 0; c < n; ++c)
                writeObjCorner(out, data, corners[c], positionCount, attributeCount, normals);
            out.text("\n");
        });
    }
    // Moved on last, because the corners above needed the totals from before this mesh.
    positionCount += positions;
    attributeCount += originals;
}

void writeMtlLibrary(ObjTextOut& out, const std::vector<const Material*>& materials)
{
    out.text("#\n# Wavefront material file\n# Created with Quorvane Lantrix\n#\n");
    for (const Material* material : materials) {
        const std::string name = objLineName(material->name);
        // The faces of an unnamed material were written under Default, so it gets no entry here.
        if (name.empty())
            continue;
        float kd[3] = {1.0f, 1.0f, 1.0f};
        // White is the colour when there is no albedo slot. It is set again after a failed read,
        // in case that read changed part of the array.
        if (const MaterialSubroutine* albedo = material->getSubroutine(SlotAlbedo))
            if (!albedo->getValueColor("Color", kd, 0))
                kd[0] = kd[1] = kd[2] = 1.0f;
        out.text("\nnewmtl " + name + "\n");
        out.text("map_Kd \n");
        out.text("Ka 0.200000 0.200000 0.200000\n");
        out.printf("Kd %f %f %f\n", kd[0], kd[1], kd[2]);
        out.text("Ks 0.200000 0.200000 0.200000\n");
        out.text("illum 2\n");
        out.text("Ns 20.000000\n");
        out.text("Tr 1.000000\n");
    }
}

}  // namespace

// Gathers the objects to export, writes the geometry, then the library, and puts both in place at
// the end. Each failure returns false and is logged.
bool ModelWriter::writeOBJ(const char* path, const Params& params)
{
    Progress::setProgress(0.0f);
    SceneExportMap map;
    exportMapOptionsFor(params, map.options);
    // Fails before a file is opened, so the older pair is not touched.
    if (!map.init(params.root)) {
        Log::warning("ModelWriter::writeOBJ - !sceneExportMap.init");
        return false;
    }
    // The OBJ and its library are one unit: both are written beside their targets and
    // replace them only when both are complete, so a failure keeps the older pair.
    const std::string mtlPath = FileSystem::removeFileExtension(path) + ".mtl";
    AtomicFileStream objFile(path);
    AtomicFileStream mtlFile(mtlPath.c_str());
    if (!objFile.valid() || !mtlFile.valid()) {
        Log::warning("Error opening \"%s\" for output", objFile.valid() ? mtlPath.c_str() : path);
        return false;
    }

    // Filled while the geometry is written and read by the library afterwards, which fixes the
    // order of the two blocks below.
    std::vector<const Material*> materials;
    {
        ObjTextOut out(objFile);
        out.text("#\n# Wavefront OBJ file\n# Created with Quorvane Lantrix\n#\n\n");
        // Names the library without its folder, so the pair can be moved together: out.obj refers
        // to out.mtl.
        out.text("mtllib " + objLineName(FileSystem::removeDirectory(mtlPath.c_str())) + "\n");
        uint32_t positionCount = 0, attributeCount = 0;
        const uint32_t count = map.exportCount();
        for (uint32_t e = 0; e < count; ++e) {
            const SceneObject* object = map.requestSceneObject(e);
            // An object that cannot be fetched is logged and passed over, and the export goes on.
            // Objects that are not meshes, or have no mesh data, are passed over silently.
            if (!object) {
                Log::warning("ModelWriter::writeOBJ - sceneExportMap fails on object %u of %u", e, count);
            } else if (object->getType() == MeshSceneObject::kType &&
                       static_cast<const MeshSceneObject*>(object)->getMesh()) {
                const auto* mesh = static_cast<const MeshSceneObject*>(object);
                ExportMeshData data = ModelWriter::meshDataFor(params);
                map.getExportMeshData(mesh, data);
                writeObjMesh(out, *mesh, data, params, positionCount, attributeCount, materials);
            }
            Progress::setProgress((uint64_t)e, (uint64_t)count);
        }
    }
    {
        ObjTextOut out(mtlFile);
        writeMtlLibrary(out, materials);
    }
    // Both writers have flushed by now, so a failure during writing is noticed before either file
    // is replaced.
    if (!objFile.valid() || !mtlFile.valid()) {
        Log::error("ModelWriter::writeOBJ - writing \"%s\" failed; the previous file is kept", path);
        return false;
    }
    // The library goes first. If it cannot be replaced, the short circuit leaves the OBJ
    // uncommitted and the older one stays.
    if (!mtlFile.commit() || !objFile.commit()) {
        Log::error("ModelWriter::writeOBJ - cannot replace \"%s\"", path);
        return false;
    }
    return true;
}

}  // namespace qorv
