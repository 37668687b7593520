#include "io/usd/UsdzPackage.h"

#include "io/usd/UsdStage.h"
#include "io/usd/UsdTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace qorv::usd {
namespace {

uint32_t crc32Of(const std::string& s)
{
    uint32_t c = ~0u;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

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
    std::string file, directory;
    for (const Member& m : members) {
        const uint32_t offset = uint32_t(file.size()), crc = crc32Of(m.data), size = uint32_t(m.data.size());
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
    EXPECT_FALSE(stage->primAtPath("/Other"));

    stage = Stage::open(test::writeFile("shot.usda", "#usda 1.0\ndef \"Shot\" ( references = @./asset.usdz@</Root> ) {}\n"),
                        error);
    ASSERT_TRUE(stage) << error;
    EXPECT_TRUE(stage->primAtPath("/Shot"));
    EXPECT_TRUE(stage->warnings().empty());
}

TEST(UsdzPackage, RefusesDamagedAndCompressedPackages)
{
    const std::string good = zipOf({{"a.usda", kLayer}});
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
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace qorv::usd
