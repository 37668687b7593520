/*
 * Finds, reads, writes and deletes stroke profile files in a shipped and a per-user folder. A
 * typed name passes the name check, becomes a path in the user's folder and is then written as
 * JSON, while deletion starts from a path and judges it in resolved form. Reading parses into a
 * temporary spline that replaces the caller's only when all checks pass. Nothing is cached between
 * calls, so a listing reflects the folders at the time it is asked for.
 */
#include "spline/SplineProfilePresets.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/JSONObject.h"
#include "core/Log.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace qorv::SplineProfilePresets {

namespace {

// Changes ASCII letters only, independent of the locale; the bytes of accented UTF-8 letters stay
// as they are, so names differing only in the case of such a letter remain different keys.
std::string presetUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::string presetName(const std::string& path)
{
    return FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
}

// The canonical form of an existing path; empty when it cannot be resolved.
std::string presetCanonical(const std::string& path)
{
    // With a null buffer realpath allocates the result, which has to be released with free. Links
    // and ".." are resolved on the way.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string out(resolved);
    std::free(resolved);
    return out;
}

bool presetIsRegularFile(const std::string& path)
{
    // stat follows links, so a link to a regular file passes here.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Every point names all three of its vectors with numbers: a preset missing one
// would otherwise apply as a curve through the origin.
bool presetPointsWellFormed(const JSONObject& json)
{
    const JSONObject points = json.getObject("points");
    if (!points.isArray())
        return false;
    // An empty array passes this loop; whether it makes a profile is left to fromJSON.
    for (int i = 0; i < points.getChildCount(); ++i) {
        const JSONObject point = points[unsigned(i)];
        float v[2];
        for (const char* name : {"pos", "left", "right"})
            if (!point.getVec2(name, v))
                return false;
    }
    return true;
}

} // namespace

std::string shippedFolder()
{
    return std::string(FileSystem::getAppDirectory()) + "/data/splineProfile";
}

bool userFolder(std::string& out)
{
    std::string base;
    if (!FileSystem::getAppDataDirectory(base, FileSystem::AppDirectoryName))
        return false;
    out = base + "/splineProfile";
    return true;
}

std::vector<Entry> list()
{
    std::map<std::string, Entry> byKey;
    auto collect = [&](const std::string& folder, bool deletable) {
        std::vector<std::string> files;
        // A folder that cannot be listed adds nothing and does not stop the other one from being
        // collected.
        if (folder.empty() || !FileSystem::listDirectory(files, folder.c_str(), {}))
            return;
        for (const std::string& path : files) {
            if (FileSystem::folderExists(path.c_str()))
                continue;
            Entry entry{presetName(path), path, deletable};
            // Assignment replaces an earlier entry with the same key, so the folder collected last
            // wins and its spelling of the name is kept. This is why the shipped folder has to
            // come first.
            byKey[presetUpper(entry.name)] = entry;
        }
    };
    collect(shippedFolder(), false);
    std::string user;
    if (userFolder(user))
        collect(user, true);
    std::vector<Entry> out;
    out.reserve(byKey.size());
    for (auto& [key, entry] : byKey)
        out.push_back(std::move(entry));
    return out;
}

bool nameIsSafe(const std::string& name)
{
    // Two dots are refused anywhere, so "a..b" fails as well.
    if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string userPresetPath(const std::string& name)
{
    std::string folder;
    if (!nameIsSafe(name) || !userFolder(folder))
        return std::string();
    return folder + "/" + name + ".json";
}

bool userPresetExists(const std::string& name)
{
    std::string folder;
    std::vector<std::string> files;
    if (!userFolder(folder) || !FileSystem::listDirectory(files, folder.c_str(), {}))
        return false;
    // The extension takes part in the comparison: "my profile" becomes "MY PROFILE.JSON", which
    // "My Profile.json" matches and "My Profile.txt" does not.
    const std::string wanted = presetUpper(name + ".json");
    return std::any_of(files.begin(), files.end(), [&](const std::string& path) {
        return presetUpper(FileSystem::removeDirectory(path.c_str())) == wanted;
    });
}

bool save(const std::string& name, const BezierSpline& spline)
{
    const std::string path = userPresetPath(name);
    if (path.empty()) {
        Log::error("Profile preset not saved: \"%s\" cannot be a file name", name.c_str());
        return false;
    }
    std::string folder;
    // The result needs no check, since a non-empty path already shows that the user's folder could
    // be named.
    userFolder(folder);
    if (!FileSystem::createFolder(folder.c_str())) {
        Log::error("Profile preset not saved: the folder of %s cannot be made", path.c_str());
        return false;
    }
    const std::string text = spline.toJSON(JSONObject()).toString();
    return writeFileAtomic(path.c_str(), text.data(), text.size());
}

bool remove(const std::string& path)
{
    std::string folder;
    if (path.empty() || !userFolder(folder))
        return false;
    const std::string canonicalFolder = presetCanonical(folder);
    const std::string canonical = presetCanonical(path);
    // Both sides are resolved before they are compared, so ".." or a link is judged by where it
    // leads. Equality, not a prefix test, also refuses files in subfolders.
    const bool inFolder = !canonicalFolder.empty() && !canonical.empty() &&
                          FileSystem::getDirectoryOf(canonical.c_str()) == canonicalFolder + "/";
    // The length test comes first because size() - 5 would wrap around for a shorter string.
    const bool json = canonical.size() > 5 && canonical.compare(canonical.size() - 5, 5, ".json") == 0;
    if (!inFolder || !json || !presetIsRegularFile(canonical)) {
        Log::error("Profile preset not deleted: %s is no preset file of the user's", path.c_str());
        return false;
    }
    // Deletes the resolved path that the checks looked at, not the one passed in.
    return FileSystem::deleteFile(canonical.c_str());
}

bool load(const std::string& path, BezierSpline& out)
{
    // The cheap checks on type and size run before the file is parsed.
    if (!presetIsRegularFile(path))
        return false;
    if (FileSystem::fileSize(path.c_str()) > kMaxPresetBytes) {
        Log::error("Profile preset %s is larger than %lld bytes and is not read", path.c_str(),
                   (long long)kMaxPresetBytes);
        return false;
    }
    const JSONObject json(path.c_str());
    BezierSpline read;
    if (!json.isValid() || !presetPointsWellFormed(json) || !read.fromJSON(json)) {
        Log::error("Profile preset %s is not a profile and is not applied", path.c_str());
        return false;
    }
    out = std::move(read);
    return true;
}

} // namespace qorv::SplineProfilePresets
