/*
 * Feeds USDA text held in memory to readUsda and checks the resulting Layer, so the tests need no
 * files on disk. One long layer covers the grammar in a single pass, and smaller layers cover
 * special numbers, strict typed reads, refused input and the line number in errors. Values are
 * reached by finding a prim by its path, then a property by name, then calling a typed getter that
 * reports success as a bool. Wherever a later line depends on a pointer or a size, an ASSERT comes
 * first so that a failure ends the test instead of crashing it.
 */
#include "io/usd/UsdaReader.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qorv::usd {
namespace {

TEST(UsdaReader, ReadsLayerMetadataPrimsPropertiesAndArcs)
{
    // The mix is deliberate: a bare doc string, a layer offset, trailing commas, nested
    // dictionaries and a string spanning two lines all have to be passed over or parsed without
    // disturbing the statements that follow them.
    const std::string text = R"(#usda 1.0
(
    "a doc string"
    defaultPrim = "World"
    upAxis = "Z"
    metersPerUnit = 1
    subLayers = [@./base.usda@ (offset = 2)]
    customLayerData = { string creator = "x" dictionary nested = { int a = 1 } }
)

def Xform "World" (
    kind = "component"
    prepend references = [@asset.usda@</Thing>, </Local>]
    payload = @heavy.usda@
    inherits = </_class>
    variants = { string look = "red" }
    prepend variantSets = "look"
    prepend apiSchemas = ["MaterialBindingAPI"]
    active = true
)
{
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateXYZ"]
    double3 xformOp:translate = (1, 2.5, -3e2)
    float3 xformOp:rotateXYZ = (0, 90, 0)
    double3 xformOp:translate.timeSamples = { 0: (0, 0, 0), 10: (1, 1, 1), }
    custom bool qorvFog = true
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]
    texCoord2f[] primvars:st = [(0, 0), (1, 0)] (
        interpolation = "faceVarying"
    )
    int[] primvars:st:indices = [0, 1, 1]
    rel material:binding = </World/Looks/Red>
    color3f inputs:diffuseColor.connect = </World/Looks/Tex.outputs:rgb>
    matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (5, 6, 7, 1) )
    quatf xformOp:orient = (1, 0, 0, 0)
    asset inputs:file = @textures/wood.png@
    string name = """multi
line"""
    float nothing = None

    variantSet "look" = {
        "red" {
            def Mesh "RedOnly" {}
        }
        "blue" (active = false) {
        }
    }

    def "Untyped" {}
    over "Later" {}
    class "_class" {}
}
)";
    Layer layer;
    std::string error;
    ASSERT_TRUE(readUsda(text, layer, error)) << error;
    EXPECT_EQ(layer.defaultPrim, "World");
    EXPECT_EQ(layer.upAxis.value_or(""), "Z");
    EXPECT_EQ(layer.metersPerUnit.value_or(0.0), 1.0);
    ASSERT_EQ(layer.subLayers.size(), 1u);
    EXPECT_EQ(layer.subLayers[0], "./base.usda");

    const PrimSpec* world = layer.find("/World");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->typeName, "Xform");
    EXPECT_EQ(world->specifier, Specifier::Def);
    // A list marked "prepend" lands in prepended and keeps its written order. The second entry
    // names no asset, so its asset path is empty and only the prim path is filled.
    ASSERT_EQ(world->references.prepended.size(), 2u);
    EXPECT_EQ(world->references.prepended[0], (Reference{"asset.usda", "/Thing"}));
    EXPECT_EQ(world->references.prepended[1], (Reference{"", "/Local"}));
    // Without a "prepend" keyword the same kind of statement is an explicit list, even for one
    // item written without brackets.
    ASSERT_TRUE(world->payloads.isExplicit);
    EXPECT_EQ(world->payloads.explicitItems[0].assetPath, "heavy.usda");
    EXPECT_EQ(world->inherits.explicitItems, std::vector<std::string>{"/_class"});
    EXPECT_EQ(world->variantSelections.at("look"), "red");
    EXPECT_EQ(world->variantSetNames.prepended, std::vector<std::string>{"look"});
    EXPECT_EQ(world->apiSchemas.prepended, std::vector<std::string>{"MaterialBindingAPI"});
    // Variant bodies are kept apart from the prim's ordinary children, indexed by set name and
    // then variant name. RedOnly is therefore looked up inside "red", while "blue" carries its own
    // active flag.
    ASSERT_TRUE(world->variantSets.at("look").at("red")->child("RedOnly"));
    EXPECT_EQ(world->variantSets.at("look").at("blue")->active, std::optional<bool>(false));


    {
        // The text also gives time samples for this attribute, starting at (0, 0, 0). Getting 1,
        // 2.5 and -300 back shows that they do not replace the default value.
        const PropertySpec* t = world->property("xformOp:translate");
        ASSERT_TRUE(t && t->defaultValue);
        double v[3];
        ASSERT_TRUE(t->defaultValue->getRealTuple("3", 3, v));
        EXPECT_EQ(v[0], 1.0);
        EXPECT_EQ(v[1], 2.5);
        EXPECT_EQ(v[2], -300.0);
    }
    {
        // Declared as point3f[] but read as "float3": the getter accepts the role type and
        // flattens the tuples, so 3 points of 3 components give 9 floats.
        const PropertySpec* p = world->property("points");
        std::vector<float> pts;
        ASSERT_TRUE(p->defaultValue->getFloatArray("float3", pts));
        EXPECT_EQ(pts.size(), 9u);
        const PropertySpec* st = world->property("primvars:st");
        std::string interpolation;
        ASSERT_TRUE(st->metadata.at("interpolation").getToken(interpolation));
        EXPECT_EQ(interpolation, "faceVarying");
        std::vector<int32_t> indices;
        ASSERT_TRUE(world->property("primvars:st:indices")->defaultValue->getIntArray(indices));
        EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 1}));
    }
    EXPECT_EQ(world->property("material:binding")->targets.explicitItems, std::vector<std::string>{"/World/Looks/Red"});
    // A ".connect" statement is stored under the attribute's base name, and its path goes into the
    // same targets list that relationships use.
    EXPECT_EQ(world->property("inputs:diffuseColor")->targets.explicitItems.size(), 1u);
    EXPECT_TRUE(world->property("qorvFog")->custom);
    double m[16];
    ASSERT_TRUE(world->property("xformOp:transform")->defaultValue->getMatrix(m));
    // Matrices are flattened row by row, so index 12 is row 3, column 0: the 5 that starts the
    // last row (5, 6, 7, 1).
    EXPECT_EQ(m[12], 5.0);
    std::string s;
    ASSERT_TRUE(world->property("name")->defaultValue->getString(s));
    EXPECT_EQ(s, "multi\nline");
    ASSERT_TRUE(world->property("inputs:file")->defaultValue->getAsset(s));
    EXPECT_EQ(s, "textures/wood.png");
    // None still creates the property but leaves its default unset, which is why the lookup may be
    // dereferenced here.
    EXPECT_FALSE(world->property("nothing")->defaultValue.has_value());
    EXPECT_EQ(layer.find("/World/Later")->specifier, Specifier::Over);
    EXPECT_EQ(layer.find("/World/_class")->specifier, Specifier::Class);
    EXPECT_EQ(layer.find("/World/Untyped")->typeName, "");
}

TEST(UsdaReader, SpecialRealsAndArrayForms)
{
    Layer layer;
    std::string error;
    ASSERT_TRUE(readUsda("#usda 1.0\ndef \"A\" {\n float[] f = [inf, -inf, 1e3, -.5]\n float3[] e = []\n"
                         " float2[] t = [(1, 2),]\n half h = nan\n}\n",
                         layer, error))
        << error;
    const PrimSpec* a = layer.find("/A");
    std::vector<float> f;
    ASSERT_TRUE(a->property("f")->defaultValue->getFloatArray("float", f));
    ASSERT_EQ(f.size(), 4u);
    EXPECT_TRUE(std::isinf(f[0]) && f[0] > 0);
    EXPECT_TRUE(std::isinf(f[1]) && f[1] < 0);
    EXPECT_EQ(f[2], 1000.0f);
    EXPECT_EQ(f[3], -0.5f);
    // The vector still holds the four values of the previous read, so finding it empty shows that
    // the getter replaces old contents rather than appending.
    ASSERT_TRUE(a->property("e")->defaultValue->getFloatArray("float3", f));
    EXPECT_TRUE(f.empty());
    ASSERT_TRUE(a->property("t")->defaultValue->getFloatArray("float2", f));
    EXPECT_EQ(f, (std::vector<float>{1, 2}));
    // A scalar is read as a tuple of one component with an empty suffix, in contrast to the "3"
    // used for a three-part value.
    double h[1];
    ASSERT_TRUE(a->property("h")->defaultValue->getRealTuple("", 1, h));
    EXPECT_TRUE(std::isnan(h[0]));
}

TEST(UsdaReader, TypedReadsRefuseOtherTypes)
{
    Layer layer;
    std::string error;
    ASSERT_TRUE(readUsda("#usda 1.0\ndef \"A\" { double d = 1\n int i = 2\n token t = \"x\" }", layer, error)) << error;
    const PrimSpec* a = layer.find("/A");
    // The starting values are ones the layer does not contain, so an output changed by a refused
    // read would show up. Reads do not convert: a double is refused as a float, and a token as a
    // string.
    float f = -1.0f;
    int32_t i = -1;
    std::string text;
    EXPECT_FALSE(a->property("d")->defaultValue->getFloat(f));
    EXPECT_EQ(f, -1.0f);
    EXPECT_FALSE(a->property("t")->defaultValue->getString(text));
    EXPECT_TRUE(a->property("t")->defaultValue->getToken(text));
    EXPECT_TRUE(a->property("i")->defaultValue->getInt(i));
    EXPECT_EQ(i, 2);
}

TEST(UsdaReader, RefusesMalformedText)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // Each text breaks one rule, and its label is printed if the reader accepts it. The range
    // cases matter because a plain narrowing would hide them: 4294967296 is 2^32 and would wrap to
    // 0 in 32 bits, and -1 would turn into a huge unsigned number.
    const Case cases[] = {
        {"no header", "def \"A\" {}"},
        {"newer version", "#usda 2.0\ndef \"A\" {}"},
        {"unterminated prim", "#usda 1.0\ndef \"A\" {"},
        {"unterminated string", "#usda 1.0\ndef \"A\" { string s = \"abc }"},
        {"unknown type", "#usda 1.0\ndef \"A\" { bogus3 x = 1 }"},
        {"wrong tuple size", "#usda 1.0\ndef \"A\" { float3 x = (1, 2) }"},
        {"integer from a real", "#usda 1.0\ndef \"A\" { int x = 1.5 }"},
        {"int past 32 bits", "#usda 1.0\ndef \"A\" { int[] x = [0, 4294967296] }"},
        {"negative uint", "#usda 1.0\ndef \"A\" { uint x = -1 }"},
        {"word in a float array", "#usda 1.0\ndef \"A\" { float[] x = [1, two] }"},
        {"tuple too short in an array", "#usda 1.0\ndef \"A\" { float3[] x = [(1, 2)] }"},
        {"unclosed array", "#usda 1.0\ndef \"A\" { int[] x = [1, 2 }"},
        {"array without list", "#usda 1.0\ndef \"A\" { int[] x = 3 }"},
        {"bad name", "#usda 1.0\ndef \"A/B\" {}"},
        {"bad specifier", "#usda 1.0\nmake \"A\" {}"},
        {"truncated metadata", "#usda 1.0\n( defaultPrim = "},
        {"stray character", "#usda 1.0\ndef \"A\" { $ }"},
        {"deep value nesting", "#usda 1.0\ndef \"A\" { custom int x = " + std::string(100000, '[') + " }"},
        {"deep prims", [] {
             // Opens 100000 prims and closes none. Values and prims nest separately, so this case
             // and the bracket case above each need the depth limit, without which recursion could
             // exhaust the stack.
             std::string t = "#usda 1.0\n";
             for (int i = 0; i < 100000; ++i)
                 t += "def \"P\" {\n";
             return t;
         }()},
    };
    for (const Case& c : cases) {
        // Fresh objects for each case keep an earlier message from satisfying the check that error
        // is not empty.
        Layer layer;
        std::string error;
        EXPECT_FALSE(readUsda(c.text, layer, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(UsdaReader, ErrorsNameTheLine)
{
    Layer layer;
    std::string error;
    ASSERT_FALSE(readUsda("#usda 1.0\n\ndef \"A\" {\n  float3 x = (1)\n}\n", layer, error));
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
}

}  // namespace
}  // namespace qorv::usd
