/*
 * Picks the writer for a model path by its extension, compared without regard to case, and turns
 * one parameter record into the two settings objects that writers read: the export map's options
 * and the mesh record's flags. writeFile passes the caller's Params on by reference, so a writer
 * can change them. The format-name lookup at the end stands apart and is a linear search.
 */
#include "io/export/ModelWriter.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "io/export/SceneExportMap.h"

#include <cstring>
#include <strings.h>

namespace qorv {

void ModelWriter::exportMapOptionsFor(const Params& params, SceneExportMapOptions& options)
{
    options.models = params.models;
    options.lights = params.lights;
    options.cameras = params.cameras;
    options.skies = true;
    options.materials = true;
    options.uvMaps = true;
    // Fixed here, so params.embedAssets does not reach the map; a writer that copies assets reads
    // it from Params.
    options.embedAssets = false;
    options.selectedOnly = params.selectedOnly;
    options.includeHidden = params.includeHidden;
    options.triangulate = params.triangulate;
    options.subdivision = params.subdivision;
    options.displacement = params.displacement;
    options.weldVertices = params.weldVertices;
}

ExportMeshData ModelWriter::meshDataFor(const Params& params)
{
    ExportMeshData data;
    // Triangulating and keeping polygons exclude each other.
    data.buildPolygons = !params.triangulate;
    data.useSubdivided = params.subdivision;
    data.useDeformed = params.displacement;
    data.copyUV0 = data.copyUV1 = params.uvMaps;
    data.copyColors = false;
    data.weldPositions = params.weldVertices;
    return data;
}

bool ModelWriter::writeFile(const char* path, Params& params)
{
    if (!path)
        return false;
    Log::info("writing model %s", path);
    const std::string extension = FileSystem::getFileExtension(path);
    // Steps over the dot, so ".obj" compares as "obj"; no extension gives "", which matches
    // neither name below.
    const char* bare = extension.empty() ? "" : extension.c_str() + 1;
    if (strcasecmp(bare, "obj") == 0)
        return writeOBJ(path, params);
    if (strcasecmp(bare, "fbx") == 0) {
        // Written beside the target and renamed over it: a failed write keeps the older file.
        AtomicFileStream file(path);
        if (!file.valid())
            return false;
        return writeStreamFBX(file, path, params) && file.commit();
    }
    if (FileType::fileIsOfType(path, FileType::MODEL_EXPORT)) {
        if (params.embedTextures) {
            Log::warning("File Format %s does not support embedded textures!", extension.c_str());
            // Cleared in the caller's record, which writeFBX then receives.
            params.embedTextures = false;
        }
        return writeFBX(path, params);
    }
    return false;
}

ExportFormats stringToExportFormat(const char* text)
{
    // Null text skips the loop and gives ExportFormatCount.
    for (uint32_t format = 0; text && format < ExportFormatCount; ++format)
        if (std::strcmp(text, exportFormatToString(format)) == 0)
            return (ExportFormats)format;
    return ExportFormatCount;
}

}  // namespace qorv
