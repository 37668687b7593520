/*
 * Tests the shader cache through its public functions, against real files in a folder of the
 * test's own under the per-user directory. The tests write cache files byte by byte or let the
 * cache store them, list the folder again to stand for a new run, and check what get returns and
 * what was logged. Because the cache state is shared by the whole process, the fixture empties it
 * after each test.
 */
#include "rux/src/shader/ShaderCompilerCache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"

namespace qorv {
namespace {

// What the log received since construction.
class CacheLogWatch {
public:
    CacheLogWatch() : mStart(Log::getBufferLength(false)) {}
    std::string text() const
    {
        std::string all;
        Log::getBuffer(all, false);
        // The buffer also holds earlier messages, so the part before mStart is cut off; with
        // nothing new the result is empty.
        return all.size() > mStart ? all.substr(mStart) : std::string();
    }
    bool contains(const std::string& what) const { return text().find(what) != std::string::npos; }

private:
    uint32_t mStart;
};

// Builds the file layout without the cache's own code, so a change of layout shows up as a
// failure. The claimed size is a separate argument from the payload, which lets a header state a
// size the file does not have.
std::vector<uint8_t> fileBytes(uint64_t payloadSize, uint64_t check, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(16);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(payloadSize >> (8 * i));
        bytes[8 + i] = static_cast<uint8_t>(check >> (8 * i));
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT leaves just this helper; the calling test goes on.
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A file that cannot be opened reads as empty, which then fails the comparison with the expected
// bytes.
std::vector<uint8_t> readBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    // An int, because a char could not tell the byte 0xFF from EOF.
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return bytes;
}

// Each test lists its own device folder, so tests do not see each other's files.
class ShaderCompilerCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mIdentifier = std::string("Test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string user;
        ASSERT_TRUE(FileSystem::getUserDirectory(user, FileSystem::AppDirectoryName));
        mFolder = user + "/cache/" + mIdentifier;
        // Clears what an interrupted earlier run may have left. The folder is then made here
        // because several tests write files before the first listing.
        FileSystem::deleteFolder(mFolder.c_str());
        ASSERT_TRUE(FileSystem::createFolder(mFolder.c_str()));
    }
    void TearDown() override
    {
        // Puts the shared state back to memory only before the folder goes, so the next test does
        // not start with paths into a deleted folder.
        ShaderCompilerCache::buildListing(nullptr);
        FileSystem::deleteFolder(mFolder.c_str());
    }
    std::string path(uint64_t hash) const { return ShaderCompilerCache::filePath(mFolder, hash); }

    std::string mIdentifier;
    std::string mFolder;
};

TEST(ShaderCompilerCacheHash, KnownAnswers)
{
    // Starts at 99 to show that the length is overwritten and not added to, also for the empty
    // text.
    uint32_t length = 99;
    EXPECT_EQ(ShaderCompilerCache::computeHash("a", length), 0xaf63bd4c8601b7beull);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(ShaderCompilerCache::computeHash("", length), 0xcbf29ce484222325ull);
    EXPECT_EQ(length, 0u);
    // Bytes above 0x7F are sign-extended before they are mixed in.
    uint64_t expected = 0xcbf29ce484222325ull * 0x100000001b3ull;
    // 0xE9 as a signed char is -23, hence the leading FF bytes.
    expected ^= 0xFFFFFFFFFFFFFFE9ull;
    EXPECT_EQ(ShaderCompilerCache::computeHash("\xE9", length), expected);

    // The same steps written out: byte 0x08 of the value goes in first and 0x01 last.
    uint64_t mixed = 7;
    for (int i = 0; i < 8; ++i) {
        mixed *= 0x100000001b3ull;
        mixed ^= (0x0102030405060708ull >> (8 * i)) & 0xFF;
    }
    EXPECT_EQ(ShaderCompilerCache::mixHash(7, 0x0102030405060708ull), mixed);
}

TEST_F(ShaderCompilerCacheTest, ListingFindsCacheFilesAndReadsThemOnRequest)
{
    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5, 6, 7, 8};
    // The file name is the hash in hex, so this is the entry for 0x1f, stored with check value 42.
    writeBytes(mFolder + "/1f.o", fileBytes(payload.size(), 42, payload));
    writeBytes(mFolder + "/notes.txt", {1, 2, 3});
    ShaderCompilerCache::buildListing(mIdentifier.c_str());
    EXPECT_EQ(ShaderCompilerCache::getFolder(), mFolder);
    EXPECT_EQ(ShaderCompilerCache::diskCount(), 1u);
    EXPECT_EQ(ShaderCompilerCache::memoryCount(), 0u); // nothing is opened by the listing

    ShaderCompilerCache::EntryRef entry = ShaderCompilerCache::get({0x1f, 42});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data, payload);
    EXPECT_EQ(entry->check, 42u);
    // Compares pointers: the second request must give the very same entry, not an equal one.
    EXPECT_EQ(ShaderCompilerCache::get({0x1f, 42}), entry); // from memory now
    EXPECT_FALSE(ShaderCompilerCache::get({0x20, 42}));
}

TEST_F(ShaderCompilerCacheTest, StoredEntriesAreWrittenOnceInTheFileLayout)
{
    ShaderCompilerCache::buildListing(mIdentifier.c_str());
    const std::vector<uint8_t> first = {9, 8, 7, 6};
    const std::vector<uint8_t> second = {1, 1, 1, 1, 1, 1, 1, 1};
    ShaderCompilerCache::store({0xabc, 300}, first.data(), first.size());
    EXPECT_EQ(readBytes(path(0xabc)), fileBytes(4, 300, first));
    // Same hash but other bytes and another check value; neither may reach the file.
    ShaderCompilerCache::store({0xabc, 301}, second.data(), second.size());
    EXPECT_EQ(readBytes(path(0xabc)), fileBytes(4, 300, first));
    ShaderCompilerCache::EntryRef entry = ShaderCompilerCache::get({0xabc, 300});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data, first);

    // A new run finds the file.
    ShaderCompilerCache::buildListing(mIdentifier.c_str());
    // The listing emptied the memory map, so this entry comes from the file.
    entry = ShaderCompilerCache::get({0xabc, 300});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data, first);

    // Without a folder everything stays in memory.
    ShaderCompilerCache::buildListing(nullptr);
    EXPECT_EQ(ShaderCompilerCache::getFolder(), "");
    ShaderCompilerCache::store({0x77, 4}, first.data(), first.size());
    EXPECT_TRUE(ShaderCompilerCache::get({0x77, 4}));
    EXPECT_EQ(ShaderCompilerCache::diskCount(), 0u);
}

TEST_F(ShaderCompilerCacheTest, ACheckValueMismatchIsACollision)
{
    const std::vector<uint8_t> payload = {1, 2, 3, 4};
    writeBytes(path(0x5a), fileBytes(4, 10, payload));
    ShaderCompilerCache::buildListing(mIdentifier.c_str());
    CacheLogWatch log;
    // The file was stored for size 10 and is asked for with 11.
    EXPECT_FALSE(ShaderCompilerCache::get({0x5a, 11}));
    EXPECT_TRUE(log.contains("shader cache hash collision! (5a)")) << log.text();
    // The loaded entry stays; asking again is still a collision, without a second read.
    EXPECT_FALSE(ShaderCompilerCache::get({0x5a, 11}));
    // The refused requests left the entry in memory, so the matching size still finds it.
    EXPECT_TRUE(ShaderCompilerCache::get({0x5a, 10}));
}

TEST_F(ShaderCompilerCacheTest, AFileRemovedAfterTheListingIsForgotten)
{
    writeBytes(path(0x99), fileBytes(4, 4, {1, 2, 3, 4}));
    ShaderCompilerCache::buildListing(mIdentifier.c_str());
    // The path is still listed at this point, so get tries to open a file that is gone.
    FileSystem::deleteFile(path(0x99).c_str());
    CacheLogWatch log;
    EXPECT_FALSE(ShaderCompilerCache::get({0x99, 4}));
    EXPECT_TRUE(log.contains("cannot load cached shader file '" + path(0x99) + "'")) << log.text();
    // A second watch starts after the first error. The failed get dropped the path, so this
    // request is a miss that logs nothing.
    CacheLogWatch quiet;
    EXPECT_FALSE(ShaderCompilerCache::get({0x99, 4}));
    EXPECT_EQ(quiet.text(), "");
}

TEST_F(ShaderCompilerCacheTest, DamagedFilesAreMissesAndGetRewritten)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> payload(64, 0x5A);
    // The sound payload has 64 bytes, so 65 is the smallest size that is too large. ~0 - 4 is 2^64
    // - 5, which would wrap to 11 if the 16 header bytes were added to it, and 2^63 would turn
    // negative as a signed 64-bit offset.
    const Case cases[] = {
        {"empty file", {}},
        {"half a header", std::vector<uint8_t>(8, 0)},
        {"size beyond the file", fileBytes(65, 7, payload)},
        {"size near 2^64", fileBytes(~0ull - 4, 7, payload)},
        {"size 2^63", fileBytes(1ull << 63, 7, payload)},
        {"size beyond the cap", fileBytes(ShaderCompilerCache::kMaxPayload + 1, 7, payload)},
    };
    uint64_t hash = 0x1000;
    for (const Case& c : cases) {
        writeBytes(path(++hash), c.bytes);
        ShaderCompilerCache::buildListing(mIdentifier.c_str());
        CacheLogWatch log;
        EXPECT_FALSE(ShaderCompilerCache::get({hash, 7})) << c.what;
        EXPECT_TRUE(log.contains("damaged shader cache file")) << c.what << "\n" << log.text();
        // The compile that follows the miss stores a sound file in its place.
        const std::vector<uint8_t> fresh = {4, 3, 2, 1};
        // Writes a file only because the failed get removed its own entry; with the entry still in
        // memory, store would return at once.
        ShaderCompilerCache::store({hash, 7}, fresh.data(), fresh.size());
        EXPECT_EQ(readBytes(path(hash)), fileBytes(4, 7, fresh)) << c.what;
    }
}

TEST_F(ShaderCompilerCacheTest, ThreadsAskingForOneFileShareOneEntry)
{
    std::vector<uint8_t> payload(1 << 20);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 31);
    writeBytes(path(0xbeef), fileBytes(payload.size(), 3, payload));
    for (int round = 0; round < 20; ++round) {
        // Listing again empties the memory map, so in each round the file has to be read anew
        // while four threads ask for it.
        ShaderCompilerCache::buildListing(mIdentifier.c_str());
        ShaderCompilerCache::EntryRef got[4];
        std::vector<std::thread> threads;
        // Each thread writes its own slot, and the slots are read after the joins, so they need no
        // lock.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] { got[t] = ShaderCompilerCache::get({0xbeef, 3}); });
        for (std::thread& t : threads)
            t.join();
        for (int t = 0; t < 4; ++t) {
            ASSERT_TRUE(got[t]);
            EXPECT_EQ(got[t], got[0]);
        }
        EXPECT_EQ(got[0]->data, payload);
    }
}

TEST_F(ShaderCompilerCacheTest, AnUnwritableFolderKeepsEntriesInMemory)
{
    ShaderCompilerCache::buildListing(mIdentifier.c_str());
    // A folder where the file should go blocks it.
    ASSERT_TRUE(FileSystem::createFolder(path(0x42).c_str()));
    CacheLogWatch log;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    ShaderCompilerCache::store({0x42, 4}, bytes.data(), bytes.size());
    EXPECT_TRUE(log.contains("could not store shader cache file to '" + path(0x42) + "'")) << log.text();
    // The write failed and the path was withdrawn, so this answer can only come from memory.
    ShaderCompilerCache::EntryRef entry = ShaderCompilerCache::get({0x42, 4});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data, bytes);
}

} // namespace
} // namespace qorv
