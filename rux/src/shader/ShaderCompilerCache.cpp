/*
 * Keeps compiled stage code in one process-wide state: a map from hash to known file path and a
 * map from hash to loaded entry. A listing call empties both maps and fills in the paths; get then
 * reads a listed file on the first request for its hash, and store adds an entry and writes its
 * file. Reading and writing payloads happens with the mutex released, so a loading entry is put in
 * the map first with its pending flag set. A read or write that fails takes its hash out of the
 * path map again.
 */
#include "rux/src/shader/ShaderCompilerCache.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"

#include <sys/stat.h>

namespace qorv {

namespace {

struct State {
    std::mutex mutex;
    std::string folder;
    // A path stays listed after its entry is loaded, so one hash can be in both maps.
    std::map<uint64_t, std::string> disk;
    std::map<uint64_t, ShaderCompilerCache::EntryRef> memory;
};

// Never destroyed: compile jobs still running at exit store their results here, and
// the resources waiting for those jobs are released by a registry that may outlive any
// static made after it.
State& state()
{
    static State* sState = new State;
    return *sState;
}

constexpr size_t kHeaderSize = 16;

// Goes from the last byte down to the first, so the result does not depend on the host's byte
// order: 04 00 00 00 00 00 00 00 gives 4.
uint64_t readLittle64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void writeLittle64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

enum class LoadResult { Loaded, Unreadable, Damaged };

// Reads a cache file into the entry. The payload size is believed only when the file
// really has that many bytes after the header.
LoadResult loadFile(const std::string& path, ShaderCompilerCache::Entry& entry)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return LoadResult::Unreadable;
    // Damaged is the starting assumption, so a short header, a failed seek and a bad size all
    // reach the one fclose below.
    LoadResult result = LoadResult::Damaged;
    uint8_t header[kHeaderSize];
    if (fread(header, 1, kHeaderSize, file) == kHeaderSize && fseeko(file, 0, SEEK_END) == 0) {
        const off_t end = ftello(file);
        const uint64_t size = readLittle64(header);
        const uint64_t check = readLittle64(header + 8);
        // The comparison keeps the subtraction from wrapping on a file of 16 bytes or fewer. A
        // file of 80 bytes has 64 available, so a header claiming 65 is refused.
        const uint64_t available = end > static_cast<off_t>(kHeaderSize) ? static_cast<uint64_t>(end) - kHeaderSize : 0;
        // A size below what is available passes, and the bytes after the payload are ignored. The
        // seek back is needed because measuring the length moved the position to the end.
        if (size <= available && size <= ShaderCompilerCache::kMaxPayload &&
            fseeko(file, kHeaderSize, SEEK_SET) == 0) {
            entry.alloc(size, check);
            if (size == 0 || fread(entry.data.data(), 1, size, file) == size)
                result = LoadResult::Loaded;
            else
                entry.alloc(0, 0);
        }
    }
    fclose(file);
    return result;
}

} // namespace

void ShaderCompilerCache::Entry::alloc(uint64_t newSize, uint64_t newCheck)
{
    data.assign(newSize, 0);
    size = newSize;
    check = newCheck;
}

void ShaderCompilerCache::Entry::notifyPending(bool flag)
{
    // The flag changes before the wake-up, because a woken waiter compares the value again and
    // would go back to sleep on the old one.
    pending.store(flag);
    pending.notify_all();
}

uint64_t ShaderCompilerCache::computeHash(const char* text, uint32_t& length)
{
    uint64_t hash = kStartHash;
    length = 0;
    if (!text)
        return hash;
    for (const char* p = text; *p; ++p) {
        hash *= kPrime;
        // Byte 0xE9 is mixed in as 0xFFFFFFFFFFFFFFE9, whether plain char is signed or not.
        // Changing this would change the keys of texts with such bytes, and their existing files
        // would no longer be found.
        hash ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p)));
        ++length;
    }
    return hash;
}

uint64_t ShaderCompilerCache::mixHash(uint64_t hash, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        hash *= kPrime;
        hash ^= (value >> (8 * i)) & 0xFF;
    }
    return hash;
}

std::string ShaderCompilerCache::filePath(const std::string& folder, uint64_t hash)
{
    char name[32];
    // The hash is not padded: 0x1f gives "/1f.o". Sixteen digits at most fit the buffer easily.
    snprintf(name, sizeof(name), "/%llx.%c", static_cast<unsigned long long>(hash), 'o');
    return folder + name;
}

namespace {

// Makes base/identifier and lists its cache files into the state, which the caller holds
// locked and has emptied; a folder that cannot be made leaves the cache in memory only.
void listCacheFolder(State& s, const std::string& base, const std::string& identifier)
{
    if (!FileSystem::createFolder(base.c_str()))
        return;
    const std::string folder = base + "/" + identifier;
    if (!FileSystem::createFolder(folder.c_str()))
        return;
    // Set after both folders exist, since store takes a non-empty folder as leave to write files.
    s.folder = folder;

    std::vector<std::string> files;
    FileSystem::listDirectory(files, folder.c_str(), FileType::TypeList());
    for (const std::string& path : files) {
        if (FileSystem::getFileExtension(path.c_str()) != ".o")
            continue;
        const std::string name = FileSystem::removeDirectory(path.c_str());
        unsigned long long hash = 0;
        if (sscanf(name.c_str(), "%llx.o", &hash) != 1)
            hash = 0;
        s.disk[hash] = path;
    }
}

// The running program file's size and modification time, which change with every build.
std::string programBuildStamp()
{
    struct stat st = {};
    if (stat("/proc/self/exe", &st) != 0)
        return "unknown";
    char stamp[64];
    // Size, seconds and nanoseconds in hex; a program of 4096 bytes gives a stamp starting
    // "1000-".
    snprintf(stamp, sizeof(stamp), "%llx-%llx-%lx", static_cast<unsigned long long>(st.st_size),
             static_cast<unsigned long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
    return stamp;
}

}  // namespace

void ShaderCompilerCache::buildListing(const char* identifier)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.folder.clear();
    s.disk.clear();
    s.memory.clear();
    if (!identifier)
        return;
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName) || folder.empty())
        return;
    listCacheFolder(s, folder + "/cache", identifier);
}

bool ShaderCompilerCache::buildSharedListing(const char* identifier)
{
    const char* shared = std::getenv(kSharedFolderVariable);
    if (!identifier || !shared || !*shared)
        return false;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.folder.clear();
    s.disk.clear();
    s.memory.clear();
    listCacheFolder(s, shared, std::string(identifier) + "_" + programBuildStamp());
    // True even when the folder could not be made; the cache then works in memory and does not
    // fall back to the per-user folder.
    return true;
}

ShaderCompilerCache::EntryRef ShaderCompilerCache::get(const Key& key)
{
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto cached = s.memory.find(key.hash);
    if (cached != s.memory.end()) {
        // This copy keeps the entry alive while waiting, even if forget or a new listing drops it
        // from the map.
        EntryRef entry = cached->second;
        lock.unlock();
        // Must run unlocked: a loader whose read failed takes the mutex before it clears the flag,
        // so waiting with the mutex held would deadlock. Stored entries are not pending and pass
        // straight through.
        entry->pending.wait(true);
        if (entry->data.empty())
            return nullptr; // a load that failed
        if (entry->check == key.size)
            return entry;
        Log::error("shader cache hash collision! (%llx)", static_cast<unsigned long long>(key.hash));
        return nullptr;
    }
    auto listed = s.disk.find(key.hash);
    if (listed == s.disk.end())
        return nullptr;
    const std::string path = listed->second;
    EntryRef entry = std::make_shared<Entry>();
    entry->pending.store(true);
    // Published as pending before the mutex is released, so a second thread finds this entry and
    // waits instead of reading the same file.
    s.memory[key.hash] = entry;
    lock.unlock();

    const LoadResult result = loadFile(path, *entry);
    if (result != LoadResult::Loaded) {
        lock.lock();
        entry->notifyPending(false);
        auto it = s.memory.find(key.hash);
        // While the mutex was free, a new listing or forget followed by a store may have put
        // another entry under this hash; that one must stay.
        if (it != s.memory.end() && it->second == entry)
            s.memory.erase(it);
        // With the path gone, the next get is a plain miss and does not log the same failure
        // again.
        s.disk.erase(key.hash);
        lock.unlock();
        if (result == LoadResult::Unreadable)
            Log::error("cannot load cached shader file '%s'", path.c_str());
        else
            Log::warning("damaged shader cache file '%s' is ignored", path.c_str());
        return nullptr;
    }
    entry->notifyPending(false);
    if (entry->check == key.size)
        return entry;
    Log::error("shader cache hash collision! (%llx)", static_cast<unsigned long long>(key.hash));
    return nullptr;
}

void ShaderCompilerCache::store(const Key& key, const void* bytes, uint64_t count)
{
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Looks at loaded entries only. A hash that is merely listed on disk is stored anew and its
    // file replaced.
    if (s.memory.count(key.hash))
        return;
    EntryRef entry = std::make_shared<Entry>();
    entry->alloc(count, key.size);
    if (count)
        memcpy(entry->data.data(), bytes, count);
    s.memory[key.hash] = entry;
    if (s.folder.empty())
        return;
    const std::string path = filePath(s.folder, key.hash);
    // Listed before the file is written. A get in the meantime is answered by the memory map,
    // which is searched first.
    s.disk[key.hash] = path;
    lock.unlock();

    std::vector<uint8_t> file(kHeaderSize + count);
    writeLittle64(file.data(), count);
    writeLittle64(file.data() + 8, key.size);
    if (count)
        memcpy(file.data() + kHeaderSize, bytes, count);
    if (!writeFileAtomic(path.c_str(), file.data(), file.size())) {
        lock.lock();
        // The entry stays usable in memory; just the path is withdrawn.
        s.disk.erase(key.hash);
        lock.unlock();
        Log::error("could not store shader cache file to '%s'", path.c_str());
    }
}

void ShaderCompilerCache::forget(uint64_t hash)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Callers that already hold the entry keep it, and the file itself is not deleted here.
    s.memory.erase(hash);
    s.disk.erase(hash);
}

std::string ShaderCompilerCache::getFolder()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.folder;
}

size_t ShaderCompilerCache::diskCount()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.disk.size();
}

size_t ShaderCompilerCache::memoryCount()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.memory.size();
}

} // namespace qorv
