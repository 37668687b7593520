/*
 * Tests the USD writers by writing layers built with the authoring calls and reading the result
 * back with the matching reader. One large layer goes through both the text and the crate writer
 * and is compared field by field; further tests cover non-finite numbers, large tables, name and
 * path rules, failed file writes and the layout of a usdz package. The checks thus depend on
 * writer and reader together, so a failure can come from either side. expectSameValue compares
 * values, and usdzWriterDataOffsets walks the package bytes without help from the package reader.
 */
#include "io/usd/UsdAuthoring.h"
#include "io/usd/UsdaReader.h"
#include "io/usd/UsdaWriter.h"
#include "io/usd/UsdcReader.h"
#include "io/usd/UsdcWriter.h"
#include "io/usd/UsdzPackage.h"
#include "io/usd/UsdzWriter.h"

#include "core/FileSystem_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace qorv::usd {
namespace {

std::string writerTestSlurp(const std::string& path)
{
    // Binary mode keeps line endings as they are on disk. A file that can't be opened gives an
    // empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void expectSameValue(const Value& a, const Value& b, const std::string& what)
{
    EXPECT_EQ(a.type, b.type) << what;
    EXPECT_EQ(a.array, b.array) << what;
    EXPECT_EQ(a.components, b.components) << what;
    EXPECT_EQ(a.integers, b.integers) << what;
    EXPECT_EQ(a.texts, b.texts) << what;
    // The sizes must match before the loop indexes both vectors. ASSERT leaves just this helper;
    // the calling test goes on.
    ASSERT_EQ(a.reals.size(), b.reals.size()) << what;
    // Single-precision values come back as the same float, doubles as the same double.
    const bool single = a.type.rfind("float", 0) == 0;
    for (size_t i = 0; i < a.reals.size(); ++i)
        if (single)
            EXPECT_EQ(float(a.reals[i]), float(b.reals[i])) << what << " element " << i;
        else
            EXPECT_EQ(a.reals[i], b.reals[i]) << what << " element " << i;
}

// Every value kind the export writes, read back by our own reader with the same
// bits: floats in their single-precision form, doubles in full.
TEST(UsdaWriter, RoundTripsEveryValueKind)
{
    Layer layer;
    layer.defaultPrim = "World";
    // Quotes and a line break in one text make the text writer deal with escaping or long strings.
    layer.documentation = "Made by \"us\"\non two lines";
    layer.upAxis = "Y";
    layer.metersPerUnit = 0.01;
    PrimSpec* world = definePrim(layer, "/World", "Xform");
    ASSERT_TRUE(world);
    // Group is not defined on its own; the loop below checks that it came into being as a full
    // "def".
    PrimSpec* mesh = definePrim(layer, "/World/Group/Box", "Mesh");
    ASSERT_TRUE(mesh);
    // Applied twice on purpose: the prepended list is later expected to hold the schema once.
    applyAPI(*mesh, "MaterialBindingAPI");
    applyAPI(*mesh, "MaterialBindingAPI");

    // One third has no finite binary or decimal form, so a writer that prints too few digits gives
    // back another float.
    const float third = 1.0f / 3.0f;
    const float color[3] = {0.1f, third, 1e-20f};
    // -2.5e100 lies far outside the float range, so a matrix that passed through single precision
    // would not survive.
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0 / 3.0, -2.5e100, 7, 1};
    struct Case {
        const char* name;
        const char* typeName;
        Value value;
    };
    // A name that starts with "qorv" marks the attribute as custom, here and in the check after
    // reading. Two positions matter: qorvFlag comes first because the property order is checked by
    // it, and primvars:st is picked by its index 12 below, so a row added before it shifts that
    // index.
    const Case cases[] = {
        {"qorvFlag", "bool", boolValue(true)},
        {"qorvMode", "int", intValue(-2147483647 - 1)},
        {"qorvSamples", "uint", uintValue(4294967295u)},
        {"qorvRadius", "float", floatValue(third)},
        {"qorvDistance", "double", doubleValue(1.0 / 7.0)},
        {"qorvToken", "token", tokenValue("catmullClark")},
        {"qorvMaterial", "string", stringValue("a \"quoted\"\\ text\nwith\ttabs and ünïcode")},
        {"qorvFile", "asset", assetValue("./Resources/a@b c.png")},
        {"qorvColor", "color3f", floatsValue("float3", color, 3)},
        {"xformOp:transform", "matrix4d", matrixValue(m)},
        {"faceVertexCounts", "int[]", intArrayValue({4, 4, 3})},
        {"points", "point3f[]", floatArrayValue("float3", 3, {0, 1, 2, third, -0.0f, 1e30f})},
        {"primvars:st", "texCoord2f[]", floatArrayValue("float2", 2, {0.25f, 0.75f})},
        {"xformOpOrder", "token[]", tokenArrayValue({"xformOp:transform"})},
        {"empty", "int[]", intArrayValue({})},
    };
    for (const Case& c : cases)
        setAttribute(*mesh, c.name, c.typeName, c.value, std::strncmp(c.name, "qorv", 4) == 0,
                     std::strcmp(c.name, "xformOpOrder") == 0);
    // Set a second time to get hold of the property and hang the interpolation on it; the value is
    // the same as in the loop.
    setAttribute(*mesh, "primvars:st", "texCoord2f[]", cases[12].value).metadata["interpolation"] =
        tokenValue("faceVarying");
    setRelationship(*mesh, "material:binding", "/World/Materials/Metal");
    PrimSpec* shader = definePrim(layer, "/World/Materials/Metal/Surface", "Shader");
    // The shader covers three shapes of attribute: declared without a value, a default together
    // with a connection, and time samples without a default.
    declareAttribute(*shader, "outputs:surface", "token");
    setAttribute(*shader, "inputs:roughness", "float", floatValue(0.5f));
    connectAttribute(*shader, "inputs:roughness", "float", "/World/Materials/Metal/Tex.outputs:r");
    PropertySpec& animated = declareAttribute(*shader, "inputs:opacity", "float");
    animated.timeSamples = {{0.0, floatValue(0.25f)}, {12.5, floatValue(1.0f)}};

    // Both writers, read back by their readers.
    for (const bool crate : {false, true}) {
        // Adds the format to each failure message, since the same checks run twice.
        SCOPED_TRACE(crate ? "crate" : "text");
        const std::string text = crate ? writeUsdcBytes(layer) : writeUsdaText(layer);
        Layer back;
        std::string error;
        ASSERT_TRUE(crate ? readUsdc(text, back, error) : readUsda(text, back, error)) << error << "\n" << text;
        EXPECT_EQ(back.defaultPrim, "World");
        EXPECT_EQ(back.documentation, layer.documentation);
        // value_or turns a missing field into a plain mismatch instead of reading an empty
        // optional.
        EXPECT_EQ(back.upAxis.value_or(""), "Y");
        EXPECT_EQ(back.metersPerUnit.value_or(0), 0.01);

        const PrimSpec* box = back.find("/World/Group/Box");
        ASSERT_TRUE(box) << text;
        EXPECT_EQ(box->typeName, "Mesh");
        EXPECT_EQ(box->specifier, Specifier::Def);
        EXPECT_EQ(back.find("/World/Group")->specifier, Specifier::Def);
        EXPECT_EQ(box->apiSchemas.prepended, std::vector<std::string>{"MaterialBindingAPI"});
        for (const Case& c : cases) {
            const PropertySpec* p = box->property(c.name);
            // Stops before the pointer is used; a property lost on the way would otherwise crash
            // the test.
            ASSERT_TRUE(p) << c.name;
            EXPECT_EQ(p->typeName, c.typeName) << c.name;
            EXPECT_EQ(p->custom, std::strncmp(c.name, "qorv", 4) == 0) << c.name;
            // The empty int array must come back as a value with no elements, not as an attribute
            // without a value.
            ASSERT_TRUE(p->defaultValue) << c.name;
            expectSameValue(*p->defaultValue, c.value, c.name);
        }
        std::string interpolation;
        ASSERT_TRUE(box->property("primvars:st")->metadata.count("interpolation"));
        // getToken accepts the type "token" alone, so the metadata must come back as a token and
        // not as a string.
        box->property("primvars:st")->metadata.at("interpolation").getToken(interpolation);
        EXPECT_EQ(interpolation, "faceVarying");
        const PropertySpec* binding = box->property("material:binding");
        ASSERT_TRUE(binding && binding->relationship);
        EXPECT_EQ(binding->targets.explicitItems, std::vector<std::string>{"/World/Materials/Metal"});

        const PrimSpec* surface = back.find("/World/Materials/Metal/Surface");
        ASSERT_TRUE(surface);
        EXPECT_TRUE(surface->property("outputs:surface"));
        const PropertySpec* roughness = surface->property("inputs:roughness");
        ASSERT_TRUE(roughness && roughness->defaultValue);
        // The connection sits in targets beside the default value of 0.5, so writing one must not
        // drop the other.
        EXPECT_EQ(roughness->targets.explicitItems, std::vector<std::string>{"/World/Materials/Metal/Tex.outputs:r"});
        const PropertySpec* opacity = surface->property("inputs:opacity");
        ASSERT_TRUE(opacity);
        ASSERT_EQ(opacity->timeSamples.size(), 2u);
        // The second sample is looked up by position, so the order of the time codes is checked as
        // well.
        EXPECT_EQ(opacity->timeSamples[1].first, 12.5);
        float sample = 0;
        EXPECT_TRUE(opacity->timeSamples[0].second.getFloat(sample));
        EXPECT_EQ(sample, 0.25f);
        // Child and property order as authored.
        EXPECT_EQ(back.find("/World")->children[0]->name, "Group");
        // Materials was first named after Group, and children keep that order.
        EXPECT_EQ(back.find("/World")->children[1]->name, "Materials");
        EXPECT_EQ(box->properties.front().name, "qorvFlag");
    }
}

TEST(UsdaWriter, NonFiniteNumbersAreWrittenAsZero)
{
    Layer layer;
    PrimSpec* prim = definePrim(layer, "/Light", "SphereLight");
    const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 2.0f};
    setAttribute(*prim, "inputs:color", "color3f", floatsValue("float3", bad, 3));
    const std::string text = writeUsdaText(layer);
    // The search runs over the whole text, so a prim or property name added here must not contain
    // "nan" or "inf".
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    Layer back;
    std::string error;
    ASSERT_TRUE(readUsda(text, back, error)) << error;
    float c[3] = {};
    ASSERT_TRUE(back.find("/Light")->property("inputs:color")->defaultValue->getFloats("float3", c, 3));
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 0.0f);
    // The finite component stays as it was: zeroing works on single components, not on the whole
    // tuple.
    EXPECT_EQ(c[2], 2.0f);
    // The crate keeps the zeros too, also where a value bypasses the authoring calls.
    findPrim(back, "/Light")->properties[0].defaultValue->reals[0] = std::numeric_limits<double>::infinity();
    // The infinity was put straight into `reals`, past floatsValue, so the zero expected below has
    // to come from the crate writer.
    Layer crate;
    ASSERT_TRUE(readUsdc(writeUsdcBytes(back), crate, error)) << error;
    ASSERT_TRUE(crate.find("/Light")->property("inputs:color")->defaultValue->getFloats("float3", c, 3));
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[2], 2.0f);
}

// Hundreds of prims and properties make path, field and spec tables whose integer
// coding needs every delta width.
TEST(UsdcWriter, LargeTablesRoundTrip)
{
    Layer layer;
    layer.defaultPrim = "World";
    for (int i = 0; i < 400; ++i) {
        PrimSpec* prim = definePrim(layer, "/World/Part" + std::to_string(i) + "/Leaf", i % 2 ? "Mesh" : "Xform");
        // The values run from -7000000 at i = 0 to 8960000 at i = 399. The step of 40000 is above
        // 32767, the largest signed 16-bit number.
        setAttribute(*prim, "qorvIndex", "int", intValue(i * 40000 - 7000000), true);
        // Seven targets shared by 400 relationships, M0 to M6, so equal lists come up many times.
        setRelationship(*prim, "material:binding", "/World/Materials/M" + std::to_string(i % 7));
    }
    Layer back;
    std::string error;
    ASSERT_TRUE(readUsdc(writeUsdcBytes(layer), back, error)) << error;
    // The materials are named as targets but not defined as prims; defining them would add a child
    // and make this 401.
    ASSERT_EQ(back.find("/World")->children.size(), 400u);
    // Both ends, and the pairs around 128 and 256 where an index outgrows a signed or unsigned
    // byte.
    for (int i : {0, 1, 127, 128, 255, 256, 399}) {
        const PrimSpec* leaf = back.find("/World/Part" + std::to_string(i) + "/Leaf");
        ASSERT_TRUE(leaf) << i;
        EXPECT_EQ(leaf->typeName, i % 2 ? "Mesh" : "Xform");
        int32_t n = 0;
        ASSERT_TRUE(leaf->property("qorvIndex")->defaultValue->getInt(n)) << i;
        EXPECT_EQ(n, i * 40000 - 7000000);
        EXPECT_EQ(leaf->property("material:binding")->targets.explicitItems,
                  std::vector<std::string>{"/World/Materials/M" + std::to_string(i % 7)});
    }
}

TEST(UsdAuthoring, PrimNamesAndPaths)
{
    // A bad character becomes one underscore per byte, so the two UTF-8 bytes of the accented
    // letter give "caf__". A leading digit is kept and gets an underscore in front: "2nd" becomes
    // "_2nd". An empty name becomes a single underscore.
    const struct {
        const char* in;
        const char* identifier;
        bool valid;
    } names[] = {
        {"Box", "Box", true},         {"_a1", "_a1", true},      {"2nd", "_2nd", false},
        {"a b#c", "a_b_c", false},    {"", "_", false},          {"a/b", "a_b", false},
        {"caf\xc3\xa9", "caf__", false}, {"..", "__", false},
    };
    for (const auto& n : names) {
        EXPECT_EQ(makeValidIdentifier(n.in), n.identifier) << n.in;
        EXPECT_EQ(isValidIdentifier(n.in), n.valid) << n.in;
        // Whatever comes in, the repaired name must pass the validity test itself.
        EXPECT_TRUE(isValidIdentifier(makeValidIdentifier(n.in))) << n.in;
    }
    for (const char* good : {"/World", "/World/Box_1", "/_2/a"})
        EXPECT_TRUE(isValidPrimPath(good)) << good;
    // The root alone is not a prim path, nor is a relative path, a trailing or doubled slash, or a
    // ".." step.
    for (const char* bad : {"", "/", "World", "/World/", "//a", "/World/a#b", "/World/2nd", "/World/../x"})
        EXPECT_FALSE(isValidPrimPath(bad)) << bad;
    Layer layer;
    EXPECT_EQ(definePrim(layer, "/World/a#b", "Mesh"), nullptr);
    // World is a valid name, yet it must not be left behind: the whole path has to be checked
    // before the first ancestor is created.
    EXPECT_TRUE(layer.root.children.empty());
}

TEST(UsdaWriter, FailedWriteKeepsTheOlderFile)
{
    testing::ScratchFolder folder;
    Layer layer;
    definePrim(layer, "/World", "Xform");
    const std::string path = folder / "scene.usda";
    ASSERT_TRUE(writeUsdaFile(layer, path));
    const std::string first = writerTestSlurp(path);
    EXPECT_EQ(first.rfind("#usda 1.0\n", 0), 0u);
    // The parent folder does not exist, and the writer is expected to report that rather than
    // create it.
    EXPECT_FALSE(writeUsdaFile(layer, folder / "missing/scene.usda"));
    // A folder where the file should go: the rename fails, the folder stays.
    std::filesystem::create_directory(folder / "taken.usda");
    EXPECT_FALSE(writeUsdaFile(layer, folder / "taken.usda"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.usda"));
    // Any other name here would be a temporary file that a failed write did not remove.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_TRUE(entry.path().filename() == "scene.usda" || entry.path().filename() == "taken.usda")
            << "left behind: " << entry.path();
}

// Offsets of each member's data, walking the local headers.
std::vector<std::pair<std::string, size_t>> usdzWriterDataOffsets(const std::string& zip)
{
    std::vector<std::pair<std::string, size_t>> out;
    size_t at = 0;
    // Bytes are read low byte first. The cast to unsigned char keeps bytes from 0x80 up from
    // turning negative and spilling into the upper bits.
    auto u16 = [&](size_t p) { return uint32_t((unsigned char)zip[p]) | uint32_t((unsigned char)zip[p + 1]) << 8; };
    auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
    // The size test makes sure a full 30-byte header can be read; the walk ends at the first
    // record that is not a local header, which is where the central directory starts.
    while (at + 30 <= zip.size() && u32(at) == 0x04034b50) {
        const size_t nameLength = u16(at + 26), extraLength = u16(at + 28), size = u32(at + 18);
        // Name and extra field lie between header and data. For a first member called
        // "scene.usda", 30 + 10 = 40, so 24 extra bytes bring the data to offset 64.
        const size_t data = at + 30 + nameLength + extraLength;
        out.emplace_back(zip.substr(at + 30, nameLength), data);
        // The next header is expected right after the data, so the size in the local header must
        // be the real stored length.
        at = data + size;
    }
    return out;
}

TEST(UsdzWriter, StoredAlignedLayerFirstAndReadBack)
{
    Layer layer;
    layer.defaultPrim = "World";
    definePrim(layer, "/World", "Xform");
    const std::string text = writeUsdaText(layer);
    // Names of different lengths and data of 1000 bytes and 1 byte leave each following member at
    // an uneven offset unless the builder pads.
    const std::vector<UsdzMember> members = {
        {"scene.usda", text}, {"Resources/Wood.png", std::string(1000, '\x7f')}, {"Resources/b.exr", "x"}};
    std::string zip, error;
    ASSERT_TRUE(buildUsdz(members, zip, error)) << error;
    const auto offsets = usdzWriterDataOffsets(zip);
    ASSERT_EQ(offsets.size(), 3u);
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(offsets[i].first, members[i].name);
        EXPECT_EQ(offsets[i].second % 64, 0u) << members[i].name;
        // The bytes must appear unchanged in the archive, which holds for members stored without
        // compression.
        EXPECT_EQ(zip.substr(offsets[i].second, members[i].data.size()), members[i].data);
    }
    std::string root, member, png;
    ASSERT_TRUE(readUsdzRootLayer(zip, 1 << 20, root, member, error)) << error;
    EXPECT_EQ(member, "scene.usda");
    // The root layer is found by the reader itself; no name is passed in.
    EXPECT_EQ(root, text);
    ASSERT_TRUE(readUsdzMember(zip, "Resources/Wood.png", 1 << 20, png, error)) << error;
    EXPECT_EQ(png, members[1].data);

    // Refused are an empty name, an absolute path, a ".." step at the start or inside, an empty
    // step and a backslash.
    for (const char* bad : {"", "/abs.usda", "../up.png", "a/../b.png", "a//b", "a\\b"}) {
        EXPECT_FALSE(buildUsdz({{bad, "x"}}, zip, error)) << bad;
    }
    // Two members of one name would make a lookup by name ambiguous.
    EXPECT_FALSE(buildUsdz({{"a.usda", "x"}, {"a.usda", "y"}}, zip, error));
}

}  // namespace
}  // namespace qorv::usd
