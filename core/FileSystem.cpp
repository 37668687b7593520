#include "core/FileSystem.h"

#include "core/FileType.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace qorv {

namespace {

struct PathVariable {
    std::string token;  // "%NAME%"; empty marks a free slot
    std::string value;
};

constexpr int kPathVariableSlots = 4;
PathVariable sPathVariables[kPathVariableSlots];

std::string sProjectDirectory;
// Absolute; empty while none was set, and then the working folder serves.
std::string sAppDirectory;

thread_local int sLiteralPathDepth = 0;

std::string textOf(const char* s) { return s ? std::string(s) : std::string(); }

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string expandedPath(const char* path) { return FileSystem::diskPath(path); }

bool statOf(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool somethingAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Removes a file or a whole tree; links are removed, not followed.
bool removeItem(const char* pathText) {
    if (!pathText)
        return false;
    const std::string path = expandedPath(pathText);
    if (path.empty() || !somethingAt(path))
        return false;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec;
}

}  // namespace

// ---- Path text ----

bool FileSystem::isAbsolutePath(const char* path) {
    if (!path || !path[0])
        return false;
    if (path[0] == '/' || path[0] == '%')
        return true;
    return path[1] == ':';
}

std::string FileSystem::makeAbsolutePath(const char* pathText, const char* baseText) {
    std::string path = textOf(pathText);
    if (isAbsolutePath(path.c_str()))
        return path;

    std::string base = baseText ? std::string(baseText) : sProjectDirectory;
    if (base.empty())
        return path;
    // A base made only of slashes is the root: it stays rooted after the trailing
    // slashes go, so the result is "/" + path rather than a relative path.
    const bool rooted = base[0] == '/';
    while (!base.empty() && base.back() == '/')
        base.pop_back();

    // Each "../" takes one component off the base. The root has no parent, and a
    // relative base runs out at the working folder, where the rest of the "../" steps
    // are kept in the result.
    while (path.size() >= 3 && path.compare(0, 3, "../") == 0 && !base.empty()) {
        path.erase(0, 3);
        size_t slash = base.rfind('/');
        base.erase(slash == std::string::npos ? 0 : slash);
    }
    if (rooted) {
        while (base.empty() && path.size() >= 3 && path.compare(0, 3, "../") == 0)
            path.erase(0, 3);
        if (base.empty())
            return "/" + path;
    }
    if (base.empty())
        return path;

    // A path that already names something inside the base is not joined twice.
    if (path == base || startsWith(path, base + "/"))
        return path;
    return base + "/" + path;
}

std::string FileSystem::makeRelativePath(const char* pathText, const char* baseText) {
    std::string path = textOf(pathText);
    std::string base = baseText ? std::string(baseText) : sProjectDirectory;
    if (base.empty())
        return path;
    if (base.back() != '/')
        base.push_back('/');

    size_t common = 0;
    while (common < path.size() && common < base.size() && path[common] == base[common])
        ++common;
    size_t lastSlash = path.rfind('/', common == 0 ? 0 : common - 1);
    if (common == 0 || lastSlash == std::string::npos)
        return path;
    const size_t prefix = lastSlash + 1;

    std::string result;
    for (size_t i = prefix; i < base.size(); ++i)
        if (base[i] == '/')
            result += "../";
    result.append(path, prefix, std::string::npos);
    return result;
}

std::string FileSystem::normalizePath(const char* pathText) {
    std::string path = textOf(pathText);
    if (path.empty())
        return path;
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(diskPath(path.c_str()), ec);
    if (ec)
        return path;
    std::filesystem::path cwd =
        sAppDirectory.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(sAppDirectory);
    if (ec)
        return canonical.generic_string();
    std::filesystem::path cwdCanonical = std::filesystem::canonical(cwd, ec);
    if (ec)
        cwdCanonical = cwd;
    std::filesystem::path relative = canonical.lexically_relative(cwdCanonical);
    if (relative.empty())
        return canonical.generic_string();
    return relative.generic_string();
}

std::string FileSystem::getDirectoryOf(const char* pathText) {
    std::string path = textOf(pathText);
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    path.erase(slash + 1);
    return path;
}

std::string FileSystem::removeDirectory(const char* pathText) {
    std::string path = textOf(pathText);
    if (path.size() < 2)
        return path;
    // The last "/" that has at least one character after it.
    size_t slash = path.rfind('/', path.size() - 2);
    if (slash == std::string::npos)
        return path;
    return path.substr(slash + 1);
}

std::string FileSystem::getFileExtension(const char* pathText) {
    std::string path = textOf(pathText);
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    return path.substr(dot);
}

std::string FileSystem::removeFileExtension(const char* pathText) {
    std::string path = textOf(pathText);
    size_t dot = path.rfind('.');
    if (dot != std::string::npos)
        path.erase(dot);
    return path;
}

void FileSystem::fixSlashes(char* path) {
    if (!path)
        return;
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
}

void FileSystem::fixSlashes(std::string& path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

std::string FileSystem::sanitize(const char* name, char replacement) {
    std::string result = textOf(name);
    for (char& c : result) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || std::strchr(sInvalidChars, c))
            c = replacement;
    }
    return result;
}

std::string FileSystem::generateRandomName() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    if (got < sizeof(bytes)) {
        // getrandom is missing only on very old kernels; the name must still be unique
        // enough for temporary files, which the random device gives.
        std::random_device device;
        for (size_t i = got; i < sizeof(bytes); ++i)
            bytes[i] = static_cast<unsigned char>(device());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

std::string FileSystem::joinPath(const char* folder, const char* name) {
    std::string result = textOf(folder);
    if (!result.empty() && result.back() != '/')
        result.push_back('/');
    if (name)
        result += name;
    return result;
}

// ---- Folders of the program ----

const char* FileSystem::getAppDirectory() {
    thread_local char sBuffer[512];
    if (!sAppDirectory.empty()) {
        // setAppDirectory keeps only folders that fit.
        std::memcpy(sBuffer, sAppDirectory.c_str(), sAppDirectory.size() + 1);
        return sBuffer;
    }
    if (!getcwd(sBuffer, sizeof(sBuffer))) {
        sBuffer[0] = '.';
        sBuffer[1] = 0;
    }
    fixSlashes(sBuffer);
    return sBuffer;
}

bool FileSystem::setAppDirectory(const char* path) {
    if (!path || !*path)
        return false;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(diskPath(path), ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
        return false;
    std::string text = folder.generic_string();
    if (text.size() >= 512)
        return false;
    // The program's data is reached through this folder; the process's working folder
    // is left to the user, whose scripts and relative paths resolve against it.
    sAppDirectory = std::move(text);
    return true;
}

std::string FileSystem::diskPath(const char* pathText) {
    std::string path = textOf(pathText);
    expandPathVariables(path);
    if (!path.empty() && path[0] != '/' && !sAppDirectory.empty())
        path = sAppDirectory + (sAppDirectory.back() == '/' ? "" : "/") + path;
    return path;
}

bool FileSystem::getExecutableDirectory(std::string& out) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return false;
    out = exe.parent_path().generic_string();
    return !out.empty();
}

namespace {

// The home folder: $HOME, else the user database.
bool homeDirectory(std::string& out) {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        out = home;
        return true;
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        out = found->pw_dir;
        return true;
    }
    return false;
}

// An absolute path from the environment; relative values are ignored as the
// desktop's base-directory rules require.
const char* absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

bool dataDirectory(std::string& out, const char* subFolder) {
    std::string folder;
    if (const char* dataHome = absoluteFromEnvironment("XDG_DATA_HOME"))
        folder = dataHome;
    else if (homeDirectory(folder))
        folder += "/.local/share";
    else
        return false;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (subFolder)
        folder = folder + "/" + subFolder;
    out = folder;
    return true;
}

}  // namespace

bool FileSystem::getAppDataDirectory(std::string& out, const char* subFolder) {
    return dataDirectory(out, subFolder);
}

bool FileSystem::getUserDirectory(std::string& out, const char* subFolder) {
    return dataDirectory(out, subFolder);
}

bool FileSystem::getDesktopDirectory(std::string& out) {
    if (const char* desktop = absoluteFromEnvironment("XDG_DESKTOP_DIR")) {
        out = desktop;
        return true;
    }
    std::string home;
    if (!homeDirectory(home))
        return false;
    struct stat st;
    const std::string desktop = home + "/Desktop";
    out = statOf(desktop, st) && S_ISDIR(st.st_mode) ? desktop : home;
    return true;
}

const std::string& FileSystem::getProjectDirectory() { return sProjectDirectory; }

bool FileSystem::setProjectDirectory(const char* path) {
    if (!path)
        return false;
    sProjectDirectory = path;
    return true;
}

FileSystem::ProjDirectoryScope::ProjDirectoryScope(const char* folder) : mSaved(sProjectDirectory) {
    setProjectDirectory(folder);
}

FileSystem::ProjDirectoryScope::~ProjDirectoryScope() { sProjectDirectory = mSaved; }

// ---- Path variables ----

bool FileSystem::addPathVariable(const char* name, const char* value) {
    if (!name || !name[0])
        return false;
    for (PathVariable& slot : sPathVariables) {
        if (slot.token.empty()) {
            slot.token = std::string("%") + name + "%";
            slot.value = textOf(value);
            return true;
        }
    }
    return false;
}

bool FileSystem::changePathVariable(const char* name, const char* value) {
    if (!name)
        return false;
    const std::string token = std::string("%") + name + "%";
    for (PathVariable& slot : sPathVariables) {
        if (slot.token.empty())
            break;
        if (slot.token == token) {
            slot.value = textOf(value);
            return true;
        }
    }
    return false;
}

void FileSystem::expandPathVariables(std::string& path) {
    if (sLiteralPathDepth > 0)
        return;
    for (const PathVariable& slot : sPathVariables) {
        if (slot.token.empty())
            break;
        size_t at = path.find(slot.token);
        if (at != std::string::npos)
            path.replace(at, slot.token.size(), slot.value);
    }
}

FileSystem::LiteralPathScope::LiteralPathScope() { ++sLiteralPathDepth; }
FileSystem::LiteralPathScope::~LiteralPathScope() { --sLiteralPathDepth; }

// ---- Disk queries and operations ----

bool FileSystem::fileExists(const char* path) {
    struct stat st;
    return path && statOf(expandedPath(path), st) && !S_ISDIR(st.st_mode);
}

bool FileSystem::folderExists(const char* path) {
    struct stat st;
    return path && statOf(expandedPath(path), st) && S_ISDIR(st.st_mode);
}

bool FileSystem::createFolder(const char* pathText, bool* existedBefore) {
    if (existedBefore)
        *existedBefore = false;
    if (!pathText)
        return false;
    const std::string path = expandedPath(pathText);
    if (path.empty())
        return false;
    struct stat st;
    const bool existed = statOf(path, st) && S_ISDIR(st.st_mode);
    if (existedBefore)
        *existedBefore = existed;
    if (existed)
        return true;

    // Create each missing folder from the top down; a component that exists as a
    // file makes the final check fail.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        if (path[i - 1] == '/')
            continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return statOf(path, st) && S_ISDIR(st.st_mode);
}

int64_t FileSystem::fileSize(const char* path) {
    struct stat st;
    if (!path || !statOf(expandedPath(path), st))
        return -1;
    return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

int64_t FileSystem::fileModificationTime(const char* path) {
    struct stat st;
    if (!path || !statOf(expandedPath(path), st))
        return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

bool FileSystem::deleteFile(const char* path) { return removeItem(path); }

bool FileSystem::deleteFolder(const char* path) { return removeItem(path); }

FileSystem::ReadStatus FileSystem::readUserFile(const char* pathText, std::string& out, int64_t maxBytes) {
    out.clear();
    if (!pathText || !*pathText)
        return ReadStatus::Missing;
    const std::string path = expandedPath(pathText);
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing
               : errno == EISDIR                   ? ReadStatus::NotAFile
                                                   : ReadStatus::Unreadable;
    struct stat st;
    ReadStatus status = ReadStatus::Read;
    if (::fstat(fd, &st) != 0)
        status = ReadStatus::Unreadable;
    else if (!S_ISREG(st.st_mode))
        status = ReadStatus::NotAFile;
    else if (st.st_size > maxBytes)
        status = ReadStatus::TooLarge;
    if (status == ReadStatus::Read) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // A file that shrank while being read keeps what was there; one that failed
        // to read at all is Unreadable.
        if (done < out.size()) {
            out.resize(done);
            if (done == 0 && st.st_size > 0)
                status = ReadStatus::Unreadable;
        }
    }
    ::close(fd);
    if (status != ReadStatus::Read)
        out.clear();
    return status;
}

const char* FileSystem::describe(ReadStatus status) {
    switch (status) {
    case ReadStatus::Read: return "read";
    case ReadStatus::Missing: return "missing";
    case ReadStatus::NotAFile: return "not a regular file";
    case ReadStatus::TooLarge: return "too large";
    case ReadStatus::Unreadable: return "unreadable";
    }
    return "unknown";
}

bool FileSystem::copyFile(const char* sourceText, const char* destinationText) {
    if (!sourceText || !destinationText)
        return false;
    const std::string source = expandedPath(sourceText);
    const std::string destination = expandedPath(destinationText);
    if (source.empty() || destination.empty() || !somethingAt(source) || somethingAt(destination))
        return false;

    namespace fs = std::filesystem;
    std::error_code ec;
    // Copying a folder into itself would never end.
    const fs::path from = fs::weakly_canonical(source, ec);
    const fs::path to = ec ? fs::path() : fs::weakly_canonical(destination, ec);
    if (!ec) {
        const std::string fromText = from.generic_string() + "/";
        const std::string toText = to.generic_string();
        if (startsWith(toText, fromText))
            return false;
    }
    ec.clear();
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // The destination did not exist before: whatever is there now is an incomplete copy.
        std::error_code ignored;
        fs::remove_all(destination, ignored);
        return false;
    }
    return true;
}

bool FileSystem::moveFile(const char* sourceText, const char* destinationText) {
    if (!sourceText || !destinationText)
        return false;
    const std::string source = expandedPath(sourceText);
    const std::string destination = expandedPath(destinationText);
    if (source.empty() || destination.empty())
        return false;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // The file system cannot refuse to replace by itself.
        if (!somethingAt(source) || somethingAt(destination))
            return false;
        if (::rename(source.c_str(), destination.c_str()) == 0)
            return true;
    }
    if (errno != EXDEV)
        return false;
    // Another device: copy, then remove the original only once the copy is complete.
    if (!copyFile(source.c_str(), destination.c_str()))
        return false;
    std::error_code ec;
    std::filesystem::remove_all(source, ec);
    return !ec;
}

bool FileSystem::listDirectory(std::vector<std::string>& out, const char* folder,
                               const FileType::TypeList& types) {
    if (!folder)
        return false;
    const std::string path = expandedPath(folder);
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..") || !std::strcmp(name, ".DS_Store"))
            continue;
        if (FileType::fileIsOfType(name, types))
            names.emplace_back(name);
    }
    ::closedir(dir);
    // The system gives no order; callers keep indices into listings between calls.
    std::sort(names.begin(), names.end());

    std::string prefix(folder);
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');
    for (const std::string& name : names)
        out.push_back(prefix + name);
    return true;
}

bool FileSystem::grantPermissions(const char* path, bool groupAndOthers, bool owner) {
    struct stat st;
    if (!path || ::lstat(path, &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    mode_t mode = st.st_mode & 07777;
    if (groupAndOthers)
        mode |= 0066;
    if (owner)
        mode |= 0600;
    return ::chmod(path, mode) == 0;
}

}  // namespace qorv
