#pragma once

// The compiled code of every shader stage text seen, in memory and as one file per
// stage text in a per-device folder, so that later requests and later runs skip the
// compiler. A stage is looked up by a key computed from its complete text and every
// file it includes; compile jobs store what they compiled.
//
// Cache file: <per-user folder>/cache/<device identifier>/<key hash in lower-case hex>.o,
// little-endian: u64 payload size n, u64 check value (the key size), then n bytes of
// post-processed SPIR-V. Files are read lazily on first request and written whole (a
// temporary file renamed over the target). A file whose sizes do not fit its length is
// a miss, never an allocation of what it claims; callers validate the SPIR-V itself.
//
// Threads: get on the main thread and store on job threads may run at once. One mutex
// guards the folder and the two maps and is never held during file input and output; a
// thread asking for an entry another thread is loading waits on the entry.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class ShaderCompilerCache {
public:
    struct Key {
        uint64_t hash = 0;
        uint32_t size = 0; // a check value against hash collisions
    };

    struct Entry {
        std::vector<uint8_t> data;
        uint64_t size = 0; // bytes of data
        uint64_t check = 0; // the key size it was stored for
        std::atomic<bool> pending{false}; // true while a thread loads it from disk

        void alloc(uint64_t newSize, uint64_t newCheck);
        void notifyPending(bool flag);
    };
    // Entries are shared between threads, so they are held by atomically counted pointers.
    using EntryRef = std::shared_ptr<Entry>;

    static constexpr uint64_t kStartHash = 14695981039346656037ull;
    static constexpr uint64_t kPrime = 1099511628211ull;
    // No stage compiles to more; a file claiming more is damaged.
    static constexpr uint64_t kMaxPayload = 64ull << 20;

    // FNV-1 (multiply, then exclusive-or) over the text's sign-extended bytes up to the
    // terminating zero; length receives the number of bytes hashed.
    static uint64_t computeHash(const char* text, uint32_t& length);
    // Mixes the 8 bytes of a value, least significant first, into a hash (FNV-1 steps).
    static uint64_t mixHash(uint64_t hash, uint64_t value);

    // Forgets everything and lists the folder of the device identifier (created when
    // missing). A null identifier, or folders that cannot be made, leave the cache in
    // memory only.
    static void buildListing(const char* identifier);
    // When the environment names a shared folder (kSharedFolderVariable), lists that
    // folder's entries for the device identifier and the running build of the program,
    // in place of the per-user folder, and answers true; else changes nothing and
    // answers false. Many processes may share the folder: files are written whole and
    // renamed into place. A rebuilt program may compile a text differently, so each
    // build (told by the program file's size and time) starts a folder of its own. The
    // test suite points every test at one such folder per build tree, as it does the CPU
    // driver's cache: otherwise each test process compiled the same shaders again.
    static bool buildSharedListing(const char* identifier);
    static constexpr const char* kSharedFolderVariable = "LANTRIX_SHADER_CACHE_DIR";
    // The entry for the key, loading its file when needed; null on a miss, a collision
    // ("shader cache hash collision! (%llx)") or an unreadable or damaged file.
    static EntryRef get(const Key& key);
    // Keeps a copy of the bytes under the key and writes its file. The first entry of
    // a hash stays: a second store for it does nothing.
    static void store(const Key& key, const void* bytes, uint64_t count);
    // Drops the entry and the file's listing, so the next store for the key writes a
    // fresh file. For entries whose contents turned out unusable.
    static void forget(uint64_t hash);

    // The folder in use ("" when memory only) and the path of a key's file.
    static std::string getFolder();
    static std::string filePath(const std::string& folder, uint64_t hash);
    // Entries known on disk and in memory (tests and diagnostics).
    static size_t diskCount();
    static size_t memoryCount();
};

} // namespace qorv
