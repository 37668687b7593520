/*
 * Resolves a lost reference by direct existence checks first and by walking folder trees last. The
 * walk serves the shared list of missing records, not the reference at hand: locate adds a record,
 * searchFolder fills in newPath for records still open, and locate then looks up its own path in
 * the list. The other locate forms convert the path and leave the work to locate. Enable depth,
 * preference and alternate folders outlast a call, so pushes and pops must balance.
 */
#include "image/texture/ResourceLocator.h"

#include "core/FileSystem.h"
#include "image/texture/TextureTileUtils.h"

#include <sys/stat.h>

#include <algorithm>

namespace qorv {

namespace {

int32_t sEnabled = 0;
bool sBrowseForMissingFiles = true;
std::vector<std::string> sAlternatePaths;
std::vector<ResourceLocator::MissingResource> sMissingResources;

constexpr const char* kLibraryToken = "%ZARUDIDEDIZ%";

// Applied to a record's key and to the path compared with it; otherwise C:\old\a.png would not
// match its own record C:/old/a.png.
std::string slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isRealFolder(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string projectFolderWithoutSlash()
{
    std::string p = FileSystem::getProjectDirectory();
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    return p;
}

}  // namespace

void ResourceLocator::pushEnable()
{
    ++sEnabled;
}

void ResourceLocator::popEnable()
{
    // Checked before the decrement: a pop from 1 to 0 keeps the folders, one more at 0 clears them
    // and leaves -1, which a later push has to even out.
    if (sEnabled <= 0)
        sAlternatePaths.clear();
    --sEnabled;
}

ResourceLocator::PasteScope::PasteScope(const std::string& projectDir)
{
    // Pushed even when the folder is refused below, because the destructor pops in either case.
    pushEnable();
    struct stat st {};
    if (!projectDir.empty() && ::stat(projectDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        registerAlternatePath(projectDir.c_str());
}

void ResourceLocator::registerAlternatePath(const char* folder)
{
    // locate joins by plain appending, so the trailing '/' matters: "/old" and "a.png" would give
    // "/olda.png".
    if (folder)
        sAlternatePaths.push_back(folder);
}

void ResourceLocator::setBrowseForMissingFiles(bool on)
{
    sBrowseForMissingFiles = on;
}

std::vector<ResourceLocator::MissingResource>& ResourceLocator::getMissingResources()
{
    return sMissingResources;
}

bool ResourceLocator::hasChanges()
{
    // searchFolder skips library assets, so for them the downloaded flag is what counts.
    for (const MissingResource& r : sMissingResources)
        if (!r.newPath.empty() || (r.libraryAsset && r.downloaded))
            return true;
    return false;
}

void ResourceLocator::reset()
{
    sMissingResources.clear();
}

uint32_t ResourceLocator::locate(std::string& path, const FileType::TypeList& types, bool record,
                                 const std::string& written)
{
    if (path.empty())
        return Missing;
    if (sEnabled <= 0 || !sBrowseForMissingFiles)
        return Unchanged;
    if (path.find("::") != std::string::npos || FileSystem::fileExists(path.c_str()))
        return Unchanged;

    // The bare file name goes before the reference as written. With "/old/" registered,
    // "tex/wood.png" is tried as /old/wood.png, then as /old/tex/wood.png; the project folder
    // follows once the alternate folders have failed.
    const std::string candidates[2] = {fileNameOf(path), written};
    for (const std::string& candidate : candidates) {
        if (candidate.empty())
            continue;
        for (const std::string& folder : sAlternatePaths) {
            std::string tryPath = FileSystem::makeAbsolutePath((folder + candidate).c_str());
            if (FileSystem::fileExists(tryPath.c_str())) {
                path = tryPath;
                return Located;
            }
            tryPath = folder + path;
            if (FileSystem::fileExists(tryPath.c_str())) {
                path = tryPath;
                return Located;
            }
        }
        const std::string inProject =
            FileSystem::makeAbsolutePath((FileSystem::getProjectDirectory() + candidate).c_str());
        if (FileSystem::fileExists(inProject.c_str())) {
            path = inProject;
            return Located;
        }
    }

    if (record) {
        std::string key = path;
        const bool library = path.find(kLibraryToken) != std::string::npos;
        // The files of one library asset share a record: steel/contents/albedo.png and
        // steel/contents/normal.png are both cut to steel.
        const size_t contents = path.find("/contents");
        if (library && contents != std::string::npos)
            key = path.substr(0, contents);
        key = slashes(key);
        bool known = false;
        for (const MissingResource& r : sMissingResources)
            known = known || r.path == key;
        if (!known) {
            MissingResource r;
            r.path = key;
            r.fileTypes = types;
            r.libraryAsset = library;
            sMissingResources.push_back(r);
        }
    }

    // Goes over all open records, not just this one, and runs even when record is false. A file
    // that only the walk can find is then Located only if an earlier call recorded its path.
    searchFolder(written);

    const std::string wanted = slashes(path);
    for (const MissingResource& r : sMissingResources) {
        if (r.path == wanted && !r.newPath.empty()) {
            path = r.newPath;
            return Located;
        }
    }
    return Missing;
}

uint32_t ResourceLocator::locateRelative(std::string& path, const FileType::TypeList& types, bool record,
                                         bool keepRelative)
{
    std::string absolute = FileSystem::makeAbsolutePath(path.c_str());
    // The original text goes along as written, so it too is tried below the alternate folders and
    // the project folder.
    const uint32_t result = locate(absolute, types, record, path);
    if (result == Located)
        path = keepRelative ? FileSystem::makeRelativePath(absolute.c_str()) : absolute;
    return result;
}

uint32_t ResourceLocator::locateRelative(const char* path, std::string& located, bool record, bool absolute,
                                         const FileType::TypeList& types)
{
    std::string p = path ? path : "";
    const uint32_t result = locateRelative(p, types, record, !absolute);
    if (result == Located)
        located = p;
    return result;
}

uint32_t ResourceLocator::locateAbsolute(std::string& path, const FileType::TypeList& types, bool record)
{
    return locate(path, types, record, std::string());
}

std::string ResourceLocator::trimLostPath(const std::string& path)
{
    // Cuts one trailing part at a time. For /p/a/c/d.png with only /p/a on disk, /p/a/c fails,
    // /p/a passes and c/d.png is returned. The root is not tested: with no /gone, /gone/d.png
    // gives an empty string.
    std::string head = path;
    for (;;) {
        const size_t slash = head.rfind('/');
        if (slash == std::string::npos)
            return std::string();
        head.resize(slash);
        if (head.empty())
            return std::string();
        if (FileSystem::folderExists(head.c_str()))
            return path.substr(head.size() + 1);
    }
}

void ResourceLocator::recursiveSearch(MissingResource& record, const std::string& folder, const std::string& name,
                                      int tileStatus, int position)
{
    if (folder.size() >= 5 && folder.compare(folder.size() - 4, 4, ".app") == 0)
        return;
    std::vector<std::string> entries;
    FileSystem::listDirectory(entries, folder.c_str(), FileType::ANY);

    // A nonzero status means a plain name, tested directly. With status 0 the name holds a tile
    // pattern, the folder's files are matched against it, and newPath becomes the key of the set
    // instead of one tile's file.
    if (tileStatus != 0) {
        const std::string candidate = folder + "/" + name;
        if (FileSystem::fileExists(candidate.c_str())) {
            if (!record.newPath.empty())
                record.duplicatesFound = true;
            record.newPath = candidate;
        }
    } else {
        for (const std::string& entry : entries) {
            if (!FileSystem::fileExists(entry.c_str()))
                continue;
            const std::string entryName = fileNameOf(entry);
            if (TextureTileUtils::fileMatchesPattern(entryName.c_str(), name.c_str(), position)) {
                record.newPath = TextureTileUtils::buildSetKey(folder.c_str(), entryName.c_str(), position);
                break;
            }
        }
    }

    if (record.duplicatesFound)
        return;
    for (const std::string& entry : entries) {
        // lstat: a link to a folder is not entered, so a link loop cannot recurse forever.
        if (isRealFolder(entry))
            recursiveSearch(record, entry, name, tileStatus, position);
    }
}

void ResourceLocator::searchFolder(std::string folder)
{
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    for (MissingResource& record : sMissingResources) {
        if (!record.newPath.empty() || record.libraryAsset)
            continue;
        const std::string lost = trimLostPath(record.path);
        const std::string name = fileNameOf(record.path);
        int position = -1;
        const int tileStatus = TextureTileUtils::findTileIdPositionInKey(name.c_str(), position);
        bool done = false;
        if (!folder.empty() && FileSystem::folderExists(folder.c_str())) {
            if (tileStatus != 0) {
                // Keeps the old subfolders if it can: with lost "wood/a.png" and folder "/new",
                // /new/wood/a.png is tried before /new/a.png. A hit here skips the walk, and with
                // it the check for duplicates.
                for (const std::string& candidate : {lost.empty() ? std::string() : folder + "/" + lost,
                                                     folder + "/" + name}) {
                    if (!candidate.empty() && FileSystem::fileExists(candidate.c_str())) {
                        record.newPath = candidate;
                        done = true;
                        break;
                    }
                }
            }
            if (!done)
                recursiveSearch(record, folder, name, tileStatus, position);
        }
        // The project folder is a fallback, left out once the given folder produced a find or an
        // ambiguity.
        if (!done && record.newPath.empty() && !record.duplicatesFound) {
            const std::string project = projectFolderWithoutSlash();
            const std::string candidate = project + "/" + lost;
            if (tileStatus != 0 && !lost.empty() && FileSystem::fileExists(candidate.c_str())) {
                record.newPath = candidate;
            } else if (!project.empty()) {
                recursiveSearch(record, project, name, tileStatus, position);
            }
        }
        // recursiveSearch leaves the last copy in newPath, and locate would return it. The flag is
        // not reset here, so later searches leave the record open too.
        if (record.duplicatesFound)
            record.newPath.clear();
    }
}

}  // namespace qorv
