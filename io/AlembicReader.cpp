/*
 * Opens Alembic archives and keeps their readers in one process-wide list. A lookup by path finds
 * or adds an entry, and openFile then detects the container, opens it, builds the node table and
 * copies the animated range. Entries are never removed singly, so an index stays good until the
 * whole list is cleared, and the generation in each handle exposes handles from before that. A
 * reader whose path is "NONE" marks an archive that failed to open.
 */
#include "io/AlembicReader.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Units.h"
#include "io/alembic/AbcFormat.h"

#include <memory>
#include <vector>

namespace qorv {

namespace {

struct CacheEntry {
    std::string key;  // the path as the caller gave it
    // Held by pointer so that a reader keeps its address when the vector grows.
    std::unique_ptr<AlembicReader> reader;
};

std::vector<CacheEntry>& cache() {
    static std::vector<CacheEntry> sCache;
    return sCache;
}

// Bumped by every clear, so handles from before it resolve to nothing.
uint64_t sGeneration = 1;

}  // namespace

bool AlembicReader::openFile(const std::string& absolutePath) {
    Log::info("Opening archive \"%s\"..\n", absolutePath.c_str());
    path = absolutePath;
    error.clear();
    // A stream that is still valid is used as it stands; getAlembicResource closes it through
    // freeData first.
    if (!stream.valid() && !stream.open(absolutePath.c_str(), FileStream::Read)) {
        error = "cannot open Alembic file " + absolutePath;
        return false;
    }
    const abc::ArchiveKind kind = abc::detectArchive(stream);
    bool opened = false;
    if (kind == abc::ArchiveKind::HDF5) {
        // libhdf5 opens the file by its path itself.
        Log::info("AlembicReader::openFile - Loading HDF5 file..");
        stream.close();
        opened = archive.openHdf5(absolutePath);
    } else if (kind == abc::ArchiveKind::Ogawa) {
        Log::info("AlembicReader::openFile - Loading Ogawa stream..");
        // The archive works on this reader's own stream, which must stay open as long as the
        // archive is used.
        opened = archive.open(&stream);
    }
    if (!opened || !table.build(archive)) {
        const std::string why = !archive.error().empty() ? archive.error() : archive.top().error();
        error = absolutePath + " is not a valid Alembic archive" + (why.empty() ? "" : ": " + why);
        Log::error("AlembicReader::openFile - AlembicReader::openFile - IArchive is invalid: %s", error.c_str());
        return false;
    }
    for (const std::string& line : table.summary())
        Log::info("%s", line.c_str());
    animationStart = table.animationStart();
    animationLength = table.animationLength();
    return true;
}

bool AlembicReader::freeData() {
    meshMaps.clear();
    // Table and archive go before the stream they were read through is closed.
    table = abc::NodeTable();
    archive = abc::Archive();
    stream.close();
    return true;
}

float AlembicReader::importScale(const ModelLoader::Params& params) {
    if (params.absoluteScale)
        return params.scale;
    // With a file in centimetres, a scene in metres and scale 2, the result is 0.01 * 2 = 0.02.
    const uint32_t from = params.useFileUnits ? Units::fromShortName("cm") : params.fileUnit;
    return Units::getConversionFactor(from, params.sceneUnit) * params.scale;
}

AlembicReader* AlembicCache::getAlembicResource(const char* path, bool reload, AlembicHandle* handle,
                                                std::string* error) {
    if (!path)
        return nullptr;
    std::vector<CacheEntry>& entries = cache();
    size_t index = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].key == path) {
            index = i;
            break;
        }
    // A failed entry also ends here: it returns null without trying the file again and leaves
    // *error alone.
    if (index < entries.size() && !reload) {
        if (handle)
            *handle = {uint32_t(index), sGeneration};
        return entries[index].reader->path == "NONE" ? nullptr : entries[index].reader.get();
    }
    if (index == entries.size())
        entries.push_back({path, std::make_unique<AlembicReader>()});
    AlembicReader& reader = *entries[index].reader;
    // The reader object is reused, so older pointers and handles now see the newly read archive.
    reader.freeData();
    reader.animationLength = 0.0f;
    reader.animationStart = -1.0f;
    // Set before opening, so even a failed archive yields a handle, which starts to resolve once a
    // reload succeeds.
    if (handle)
        *handle = {uint32_t(index), sGeneration};
    if (!reader.openFile(FileSystem::makeAbsolutePath(path))) {
        Log::error("AlembicReader::getAlembicResource - Error opening file %s", path);
        if (error)
            *error = reader.error;
        reader.freeData();
        reader.path = "NONE";
        return nullptr;
    }
    return &reader;
}

AlembicReader* AlembicCache::resolve(const AlembicHandle& handle) {
    std::vector<CacheEntry>& entries = cache();
    // The index alone is not enough: after a clear, index 0 can belong to another archive.
    if (handle.generation != sGeneration || handle.index >= entries.size())
        return nullptr;
    AlembicReader* reader = entries[handle.index].reader.get();
    return reader->path == "NONE" ? nullptr : reader;
}

void AlembicCache::closeAlembicFiles() {
    cache().clear();
    ++sGeneration;
}

void AlembicCache::scaleUnitsForOpenFiles(float factor) {
    for (CacheEntry& entry : cache())
        entry.reader->sceneScale *= factor;
}

size_t AlembicCache::size() { return cache().size(); }

}  // namespace qorv
