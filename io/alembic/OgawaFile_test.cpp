/*
 * Builds small Ogawa archives in memory with OgawaWriter and reads them back through OgawaFile:
 * sound ones, ones with a damaged field, and references of the wrong kind. Blocks are written
 * before the groups that list them, because a group stores the references its children returned,
 * and setRoot comes before the stream is made. The reader reports failure by returning false and
 * leaving a text in error(), so the tests check both.
 */
#include "io/alembic/OgawaFile.h"

#include "io/alembic/OgawaTestWriter.h"

#include "core/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qorv::abc {
namespace {

using test::OgawaWriter;

// Overwrites eight bytes in host byte order, as OgawaWriter stores its numbers. There is no bounds
// check: at + 8 must not exceed the size of `bytes`.
void setU64(std::vector<uint8_t>& bytes, uint64_t at, uint64_t value) {
    std::memcpy(bytes.data() + at, &value, 8);
}

TEST(OgawaFile, ReadsGroupsAndDataBlocks) {
    OgawaWriter w;
    const std::string text = "hello";
    const uint64_t block = w.data(text.data(), text.size());
    const uint64_t inner = w.group({block});
    const uint64_t root = w.group({inner, block, OgawaFile::kDataBit, 0});
    w.setRoot(root);
    MemoryReadStream stream(w.bytes().data(), int64_t(w.bytes().size()));

    OgawaFile file;
    ASSERT_TRUE(file.open(&stream)) << file.error();
    EXPECT_TRUE(file.frozen());
    EXPECT_EQ(file.version(), 1);
    std::vector<uint64_t> children;
    ASSERT_TRUE(file.readGroup(file.rootGroup(), children));
    ASSERT_EQ(children.size(), 4u);
    EXPECT_FALSE(OgawaFile::isData(children[0]));
    EXPECT_TRUE(OgawaFile::isData(children[1]));

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(file.readData(children[1], bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
    // Offset 0 is the empty block and the empty group.
    ASSERT_TRUE(file.readData(children[2], bytes));
    EXPECT_TRUE(bytes.empty());
    // The call replaces the list that supplied its own reference, so later checks can't use the
    // earlier children.
    ASSERT_TRUE(file.readGroup(children[3], children));
    EXPECT_TRUE(children.empty());
    char two[2];
    // Skips "hel" and takes two bytes: 3 + 2 = 5 ends exactly at the block's end, the largest
    // range that still fits.
    ASSERT_TRUE(file.readDataRange(block, 3, 2, two));
    EXPECT_EQ(std::string(two, 2), "lo");
    EXPECT_TRUE(file.error().empty());
}

// Damage one field of a small file and read it: every case fails with an error text
// and reads nothing outside the file.
TEST(OgawaFile, RefusesDamagedFields) {
    struct Case {
        const char* name;
        // True when the header or the root offset is bad, which open() checks; damage deeper in
        // the file shows only when the group or block is read.
        bool openFails;
        void (*damage)(std::vector<uint8_t>& bytes, uint64_t group, uint64_t block);
        const char* error;
    };
    // The sound file has the block's size at 16, its 7 bytes at 24, the root's count at 31 and its
    // child at 39, 47 bytes in all. One child too many is (47 - 31 - 8) / 8 + 1 = 2. A count of
    // 2^60 times 8 bytes is 2^63, negative as a signed number. A block size of 2^64 - 5 added to
    // 24 wraps to 19, which would pass a check made by plain addition.
    const Case cases[] = {
        {"png named .abc", true, [](std::vector<uint8_t>& b, uint64_t, uint64_t) {
             std::memcpy(b.data(), "\x89PNG\r\n\x1a\n", 8);
         }, "not an Ogawa file"},
        {"shorter than the header", true, [](std::vector<uint8_t>& b, uint64_t, uint64_t) { b.resize(12); },
         "not an Ogawa file"},
        {"root past the end", true, [](std::vector<uint8_t>& b, uint64_t, uint64_t) { setU64(b, 8, b.size()); },
         "root group outside the file"},
        {"root is a data block", true,
         [](std::vector<uint8_t>& b, uint64_t g, uint64_t) { setU64(b, 8, g | OgawaFile::kDataBit); },
         "root group outside the file"},
        {"2^60 children", false, [](std::vector<uint8_t>& b, uint64_t g, uint64_t) { setU64(b, g, 1ull << 60); },
         "more children than the file holds"},
        {"one child too many", false,
         [](std::vector<uint8_t>& b, uint64_t g, uint64_t) { setU64(b, g, (b.size() - g - 8) / 8 + 1); },
         "more children than the file holds"},
        {"block size past the end", false,
         [](std::vector<uint8_t>& b, uint64_t, uint64_t d) { setU64(b, d, b.size()); },
         "data block runs past the end"},
        {"block size near 2^64", false, [](std::vector<uint8_t>& b, uint64_t, uint64_t d) { setU64(b, d, ~0ull - 4); },
         "data block runs past the end"},
        {"child offset near 2^63", false,
         [](std::vector<uint8_t>& b, uint64_t g, uint64_t) { setU64(b, g + 8, OgawaFile::kDataBit | (~0ull >> 1)); },
         "read past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OgawaWriter w;
        const std::string text = "payload";
        const uint64_t block = w.data(text.data(), text.size());
        const uint64_t root = w.group({block});
        w.setRoot(root);
        std::vector<uint8_t> bytes = w.bytes();
        // Damage goes in before the stream is made, since one case shortens the vector and the
        // stream takes its size. The block reference loses its kind bit here; a group reference is
        // already a plain offset.
        c.damage(bytes, root, OgawaFile::offsetOf(block));
        MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
        OgawaFile file;
        if (c.openFails) {
            EXPECT_FALSE(file.open(&stream));
            EXPECT_NE(file.error().find(c.error), std::string::npos) << file.error();
            continue;
        }
        ASSERT_TRUE(file.open(&stream)) << file.error();
        std::vector<uint64_t> children;
        std::vector<uint8_t> data;
        // Stops at the first failure, so the error text is that of the damaged step. An empty list
        // would also give false, but without the expected text.
        const bool read = file.readGroup(file.rootGroup(), children) && !children.empty() &&
                          file.readData(children[0], data);
        EXPECT_FALSE(read);
        EXPECT_NE(file.error().find(c.error), std::string::npos) << file.error();
    }
}

TEST(OgawaFile, RefusesTheWrongKindOfReference) {
    OgawaWriter w;
    const uint64_t block = w.data("x", 1);
    const uint64_t group = w.group({block});
    w.setRoot(group);
    MemoryReadStream stream(w.bytes().data(), int64_t(w.bytes().size()));
    OgawaFile file;
    ASSERT_TRUE(file.open(&stream));
    std::vector<uint64_t> children;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(file.readGroup(block, children));
    EXPECT_FALSE(file.readData(group, bytes));
    char out[4];
    // The block holds one byte and `out` has room for four, so the block's end is what refuses
    // this read.
    EXPECT_FALSE(file.readDataRange(block, 0, 2, out));
    EXPECT_FALSE(file.error().empty());
}

}  // namespace
}  // namespace qorv::abc
