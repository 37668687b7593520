// Installing a downloaded payload into an asset folder.

#include "library/Library.h"

#include "core/Compression.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/MemoryStream.h"

namespace qorv {

namespace {

// Joined paths then have a single slash, and a bare "/" is kept.
std::string payloadFolderWithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

// Unpacks beside the current contents, swaps the two folders by moves and writes info.json last.
// False is returned at the first step that fails.
bool Library::installPayload(const std::string& assetPath, const uint8_t* data, uint64_t size,
                             const Node& description)
{
    std::string assetFolder = payloadFolderWithoutSlash(assetPath);
    // Expansion comes before the folder check, so the path that is checked is the one written to,
    // and before the literal scope begins.
    FileSystem::expandPathVariables(assetFolder);
    if (!isInsideLibraryFolders(assetFolder)) {
        Log::error("asset contents refused: %s is not inside a library folder", assetPath.c_str());
        return false;
    }
    // Names below are the program's own; nothing from the archive is expanded.
    FileSystem::LiteralPathScope literal;
    const std::string contents = assetFolder + "/contents";
    // A random name within the asset folder keeps a half-unpacked archive out of "contents".
    const std::string unpacked = assetFolder + "/" + FileSystem::generateRandomName();
    if (!FileSystem::createFolder(assetFolder.c_str())) {
        Log::error("asset contents failed to unpack to %s", unpacked.c_str());
        return false;
    }
    MemoryReadStream source(data, (int64_t)size);
    // Null or empty data does not reach the unpacker. On this return the earlier contents are
    // untouched.
    if (!data || size == 0 || !Compression::tgzUnpackStrict(unpacked.c_str(), source)) {
        Log::error("asset contents failed to unpack to %s", unpacked.c_str());
        return false;
    }

    const bool hadContents = FileSystem::folderExists(contents.c_str()) || FileSystem::fileExists(contents.c_str());
    const std::string aside = assetFolder + "/" + FileSystem::generateRandomName();
    // The earlier contents are set aside, not deleted, so they can come back if the next move
    // fails.
    if (hadContents && !FileSystem::moveFile(contents.c_str(), aside.c_str())) {
        Log::error("asset contents failed to move to %s", contents.c_str());
        FileSystem::deleteFolder(unpacked.c_str());
        return false;
    }
    if (!FileSystem::moveFile(unpacked.c_str(), contents.c_str())) {
        Log::error("asset contents failed to move to %s", contents.c_str());
        FileSystem::deleteFolder(unpacked.c_str());
        // Puts the earlier contents back; if that fails too, the log tells where they are.
        if (hadContents && !FileSystem::moveFile(aside.c_str(), contents.c_str()))
            Log::error("the earlier asset contents stay in %s", aside.c_str());
        return false;
    }
    // The new contents are in place, so the earlier ones are no longer needed.
    if (hadContents)
        FileSystem::deleteFolder(aside.c_str());

    // A failure here returns false with the new contents already installed.
    if (!fileFromNode(description, (assetFolder + "/info.json").c_str())) {
        Log::error("cannot write metadata file to %s", assetPath.c_str());
        return false;
    }
    return true;
}

}  // namespace qorv
