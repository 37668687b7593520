/*
 * Builds small zip archives byte by byte, writes them to disk and opens them through Stage::open,
 * so the package reader is tested together with path splitting and asset resolution. The archives
 * are made by hand because some must be wrong in a chosen way, such as a member that claims
 * compression or data that no longer fits its checksum. Two tests cover what must compose, from a
 * package's first member to references between members. The other two run tables of refusals and
 * look for a piece of the expected reason in the error text.
 */
#include "io/usd/UsdzPackage.h"

#include "io/usd/UsdStage.h"
#include "io/usd/UsdTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace qorv::usd {
namespace {

// The CRC-32 that zip uses, one bit at a time: the register starts as all ones and is inverted at
// the end, so an empty string gives 0.
uint32_t crc32Of(const std::string& s)
{
    uint32_t c = ~0u;
    for (unsigned char b : s) {
        c ^= b;
        // The mask 0 - (c & 1) is all ones when the low bit is set and 0 otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// The value's bytes as they lie in memory. Zip fields are little-endian, so the headers come out
// right on a little-endian host; the type passed in sets the field's width, hence the casts at
// each call.
template <class T>
std::string raw(T v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

struct Member {
    std::string name, data;
    uint16_t method = 0;  // 0 stored; 8 claims deflate (the data is then not valid)
};

// A zip archive of the members as given, in order.
std::string zipOf(const std::vector<Member>& members)
{
    // The directory is collected apart because it has to follow every member, and each of its
    // entries records where that member's local header starts.
    std::string file, directory;
    for (const Member& m : members) {
        const uint32_t offset = uint32_t(file.size()), crc = crc32Of(m.data), size = uint32_t(m.data.size());
        // This header is 30 bytes before the name. Both size fields hold the plain data size, even
        // when the method claims compression, since the data is written as it is.
        file += raw(uint32_t(0x04034b50)) + raw(uint16_t(20)) + raw(uint16_t(0)) + raw(m.method) + raw(uint32_t(0)) +
                raw(crc) + raw(size) + raw(size) + raw(uint16_t(m.name.size())) + raw(uint16_t(0)) + m.name + m.data;
        directory += raw(uint32_t(0x02014b50)) + raw(uint16_t(20)) + raw(uint16_t(20)) + raw(uint16_t(0)) +
                     raw(m.method) + raw(uint32_t(0)) + raw(crc) + raw(size) + raw(size) +
                     raw(uint16_t(m.name.size())) + raw(uint16_t(0)) + raw(uint16_t(0)) + raw(uint16_t(0)) +
                     raw(uint16_t(0)) + raw(uint32_t(0)) + raw(offset) + m.name;
    }
    const uint32_t dirOffset = uint32_t(file.size());
    file += directory;
    file += raw(uint32_t(0x06054b50)) + raw(uint16_t(0)) + raw(uint16_t(0)) + raw(uint16_t(members.size())) +
            raw(uint16_t(members.size())) + raw(uint32_t(directory.size())) + raw(dirOffset) + raw(uint16_t(0));
    return file;
}

const char* kLayer = "#usda 1.0\n( upAxis = \"Z\" )\ndef Xform \"Root\" {}\n";

TEST(UsdzPackage, StageOpensThePackagesFirstMemberAndReferencesIntoPackages)
{
    const std::string package = test::writeFile(
        "asset.usdz", zipOf({{"asset.usda", kLayer}, {"other.usda", "#usda 1.0\ndef \"Other\" {}\n"}}));
    std::string error;
    std::unique_ptr<Stage> stage = Stage::open(package, error);
    ASSERT_TRUE(stage) << error;
    EXPECT_EQ(stage->upAxis(), "Z");
    EXPECT_TRUE(stage->primAtPath("/Root"));
    // The second member is not part of the stage unless something refers to it.
    EXPECT_FALSE(stage->primAtPath("/Other"));

    stage = Stage::open(test::writeFile("shot.usda", "#usda 1.0\ndef \"Shot\" ( references = @./asset.usdz@</Root> ) {}\n"),
                        error);
    ASSERT_TRUE(stage) << error;
    EXPECT_TRUE(stage->primAtPath("/Shot"));
    EXPECT_TRUE(stage->warnings().empty());
}

// Paths into a package ("a.usdz[geo/part.usda]"): opened directly or named from outside,
// and assets authored in a member anchor inside the package, at that member's folder.
TEST(UsdzPackage, OpensMembersByPathAndAnchorsTheirAssetsInsideThePackage)
{
    // The references form a chain: scene.usda names geo/part.usda, which names ../looks/red.usda.
    // Taken from the member's folder geo, that is looks/red.usda in the same package.
    const std::string package = test::writeFile(
        "kit.usdz",
        zipOf({{"scene.usda", "#usda 1.0\ndef \"Scene\" ( references = @./geo/part.usda@ ) {}\n"},
               {"geo/part.usda", "#usda 1.0\n( defaultPrim = \"Part\" )\n"
                                 "def Mesh \"Part\" { def \"Look\" ( references = @../looks/red.usda@</Red> ) {} }\n"},
               {"looks/red.usda", "#usda 1.0\ndef Material \"Red\" { def Shader \"Surface\" {} }\n"}}));
    // Files of the same names beside the package must not be the ones read.
    std::filesystem::create_directories(std::filesystem::path(package).parent_path() / "looks");
    // This decoy has a child "Wrong" and no "Surface", so a lookup that strays to the disk shows
    // up in both prim checks.
    test::writeFile("looks/red.usda", "#usda 1.0\ndef Material \"Red\" { def \"Wrong\" {} }\n");
    const struct {
        const char* name;
        std::string path;
        const char* prim;
    } cases[] = {
        {"the package", package, "/Scene/Look/Surface"},
        {"a member by path", package + "[geo/part.usda]", "/Part/Look/Surface"},
        {"a member through dot segments", package + "[geo/../geo/./part.usda]", "/Part/Look/Surface"},
        {"a member named from outside",
         test::writeFile("outside.usda", "#usda 1.0\ndef \"Out\" ( references = @./kit.usdz[geo/part.usda]@ ) {}\n"),
         "/Out/Look/Surface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::unique_ptr<Stage> stage = Stage::open(c.path, error);
        ASSERT_TRUE(stage) << error;
        EXPECT_TRUE(stage->primAtPath(c.prim));
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(stage->warnings().empty()) << stage->warnings().front();
    }
    std::string error;
    std::unique_ptr<Stage> stage = Stage::open(package, error);
    ASSERT_TRUE(stage) << error;
    EXPECT_FALSE(stage->primAtPath("/Scene/Look/Wrong"));
}

TEST(UsdzPackage, RefusesMissingNestedAndCompressedMembers)
{
    // The plain layer comes first, so the package itself is sound and each refusal comes from the
    // path asked for.
    const std::string package =
        test::writeFile("members.usdz", zipOf({{"a.usda", kLayer}, {"packed.usda", kLayer, 8}, {"inner.usdz", zipOf({{"b.usda", kLayer}})}}));
    const std::string plain = test::writeFile("plain.usda", kLayer);
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing member", package + "[nowhere.usda]", "has no member nowhere.usda"},
        {"member outside the package", package + "[../a.usda]", "has no member"},
        {"compressed member", package + "[packed.usda]", "is compressed"},
        {"package member", package + "[inner.usdz]", "itself a package"},
        {"package in a package", package + "[inner.usdz[b.usda]]", "packages inside packages"},
        {"not a package", plain + "[a.usda]", "is not a package"},
        {"empty member path", package + "[]", "empty package member path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Stage::open(c.path, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(UsdzPackage, RefusesDamagedAndCompressedPackages)
{
    const std::string good = zipOf({{"a.usda", kLayer}});
    // The empty package is a lone end record with its signature overwritten: it starts like a zip
    // but has no end record left. Its reason is "", which matches any text. The truncated one is
    // cut at byte 78 of 157, inside the layer's data.
    const struct {
        const char* name;
        std::function<std::string()> make;
        const char* reason;
    } cases[] = {
        {"compressed member", [] { return zipOf({{"a.usda", kLayer, 8}}); }, "is compressed"},
        {"empty package", [] { return zipOf({}).replace(0, 4, "PK\3\4"); }, ""},
        {"truncated", [&] { return good.substr(0, good.size() / 2); }, "not a readable package"},
        {"corrupted member data",
         [&] {
             std::string bad = good;
             // The data starts at 30 + 6 = 36, after the header and the name "a.usda", so byte 40
             // is the 'a' of "#usda". The size stays right and only the checksum can tell.
             bad[40] = char(bad[40] ^ 1);
             return bad;
         },
         "damaged package member"},
        {"nested package", [&] { return zipOf({{"inner.usdz", good}}); }, "itself a package"},
        {"member of another kind", [] { return zipOf({{"a.txt", "hello"}}); }, "not a USD layer"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Stage::open(test::writeFile("bad.usdz", c.make()), error)) << c.name;
        // Needed besides the search below, since an empty reason is found in an empty error too.
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace qorv::usd
