#pragma once

// Finds files a scene or a pasted object refers to that are no longer where they were
// saved: tries the registered alternate folders and the project folder, then searches
// folder trees, rewrites the reference when the file is found and otherwise records it
// for the missing-resource window. Process-wide state without locks: main thread only.

#include "core/FileType.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class ResourceLocator {
public:
    // Results of the locate calls.
    enum Result : uint32_t {
        Missing = 0,  // not found (recorded when asked); also for an empty reference
        Unchanged = 1,  // the file exists, the reference is not a path, or the locator is off
        Located = 2,  // the reference was rewritten to a found file
    };

    struct MissingResource {
        std::string path;  // '\' turned into '/'; a library asset's root
        FileType::TypeList fileTypes;
        std::string newPath;  // where the file was found; empty while it is not
        bool libraryAsset = false;
        bool downloaded = false;
        bool duplicatesFound = false;  // found in several places: not used
    };

    static inline const FileType::TypeList& kImageFileTypes = FileType::IMAGE_ALL;

    static void pushEnable();
    // When the depth before the call was 0 or below, the alternate folders are forgotten.
    static void popEnable();
    // Folders are given with their trailing '/'; one registered twice is tried twice.
    static void registerAlternatePath(const char* folder);

    // For the length of a paste: the locator is enabled and the copying program's project
    // folder (when it is one) searched too. Only a folder is registered: a pasted name of
    // a named pipe or device must not be opened (it could block the paste).
    class PasteScope {
    public:
        explicit PasteScope(const std::string& projectDir);
        ~PasteScope() { popEnable(); }
        PasteScope(const PasteScope&) = delete;
        PasteScope& operator=(const PasteScope&) = delete;
    };

    // The application's "browseForMissingFiles" preference; the locator searches only
    // while it is on (the default).
    static void setBrowseForMissingFiles(bool on);

    static uint32_t locate(std::string& path, const FileType::TypeList& types, bool record,
                           const std::string& written);
    // With an absolute result unless keepRelative (then relative to the project folder).
    static uint32_t locateRelative(std::string& path, const FileType::TypeList& types, bool record,
                                   bool keepRelative);
    // The texture loaders' form: `path` is the reference as written; on Located,
    // `located` receives the found file (absolute unless keepRelative).
    static uint32_t locateRelative(const char* path, std::string& located, bool record, bool absolute,
                                   const FileType::TypeList& types);
    static uint32_t locateAbsolute(std::string& path, const FileType::TypeList& types, bool record);

    // Searches the folder, then the project folder, for every record still missing.
    static void searchFolder(std::string folder);

    static std::vector<MissingResource>& getMissingResources();
    static bool hasChanges();
    static void reset();

    // The part of a path below the deepest of its folders that still exists; empty when
    // none exists.
    static std::string trimLostPath(const std::string& path);
    // Depth-first search below `folder`. Symbolic links to folders are not followed, so a
    // link loop ends; application bundles (".app") are skipped.
    static void recursiveSearch(MissingResource& record, const std::string& folder, const std::string& name,
                                int tileStatus, int position);
};

}  // namespace qorv
