/*
 * Checks how a Stage composes layers into prims, by querying types, children, attribute values,
 * relationship targets, asset paths and schemas. Each test writes its layers with writeFile, opens
 * the root one and looks prims up by path or walks down through children(). Trouble inside the
 * composition is collected in warnings() and leaves the stage usable, while an unreadable root
 * layer makes the open fail with an error text. The files share the folder that HOME names, so the
 * tests keep their file names distinct.
 */
#include "io/usd/UsdStage.h"

#include "io/usd/UsdTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qorv::usd {
namespace {

using test::writeFile;

// Keeps the order in which children() yields the prims, so comparing the result checks the order
// as well as which prims are filtered out.
std::vector<std::string> stageChildNames(const Prim& prim)
{
    std::vector<std::string> out;
    for (const Prim& c : prim.children())
        out.push_back(c.name());
    return out;
}

// Returns -1 if the prim has neither an authored value nor a fallback. No test expects -1, so a
// missing attribute shows as a mismatch and not as a null dereference. It can't tell an authored
// value from a fallback.
float floatAttr(const Prim& prim, const char* name)
{
    float f = -1.0f;
    const Value* v = prim.attribute(name);
    if (v)
        v->getFloat(f);
    return f;
}

// For files that are expected to open. A failure is recorded with its reason but does not stop the
// caller, which can still receive a null stage.
std::unique_ptr<Stage> open(const std::string& path)
{
    std::string error;
    std::unique_ptr<Stage> stage = Stage::open(path, error);
    EXPECT_TRUE(stage) << error;
    return stage;
}

TEST(UsdStage, ComposesSublayersReferencesPayloadsVariantsAndInherits)
{
    // Every size in the layers of this test is a different number, so the value read back tells
    // which opinion won.
    writeFile("asset.usda", R"(#usda 1.0
( defaultPrim = "Thing" )
def Xform "Thing" {
    float size = 2
    def Mesh "Body" { float size = 3 }
    def Material "Mat" {}
}
)");
    // Has no defaultPrim, so the payload that uses this layer has to name </Heavy>.
    writeFile("heavy.usda", R"(#usda 1.0
def Xform "Heavy" { def Mesh "Detail" {} }
)");
    writeFile("base.usda", R"(#usda 1.0
def Xform "World" {
    float size = 1
    def Xform "FromBase" {}
}
)");
    // The root layer is stronger than base.usda, so its size of 10 beats the 1 there. Asset and
    // Loaded are defined without a type and must take it from the prim they bring in.
    const std::string root = writeFile("root.usda", R"(#usda 1.0
( subLayers = [@base.usda@] )
over "World" {
    float size = 10
    def Xform "FromRoot" {}
    def "Asset" ( references = @asset.usda@ ) {
        over "Body" { float size = 30 }
        rel material:binding = </World/Asset/Mat>
    }
    def "Loaded" ( payload = @heavy.usda@</Heavy> ) {}
    def Xform "Shaded" ( variants = { string look = "blue" } prepend variantSets = "look" ) {
        variantSet "look" = {
            "red" { def Mesh "Red" {} }
            "blue" { def Mesh "Blue" { float size = 5 } }
        }
    }
    def Xform "Instance" ( inherits = </_Base> ) {}
    def Xform "Special" ( specializes = </_Base> ) { float size = 8 }
    def Xform "Off" ( active = false ) { def Mesh "Hidden" {} }
    over "OnlyOver" { def Mesh "Under" {} }
    class Xform "_Hidden" {}
}
class Xform "_Base" { float size = 7  def Mesh "Inherited" {} }
)");
    auto stage = open(root);
    ASSERT_TRUE(stage);
    Prim world = stage->primAtPath("/World");
    ASSERT_TRUE(world);
    EXPECT_EQ(world.typeName(), "Xform");  // from the weaker sublayer's def
    EXPECT_EQ(floatAttr(world, "size"), 10.0f);
    // The weaker layer's names first; inactive, over-only and class prims filtered.
    EXPECT_EQ(stageChildNames(world),
              (std::vector<std::string>{"FromBase", "FromRoot", "Asset", "Loaded", "Shaded", "Instance", "Special"}));
    // _Base is a class and is not listed here, yet Instance and Special below still draw their
    // contents from it.
    EXPECT_EQ(stageChildNames(stage->pseudoRoot()), (std::vector<std::string>{"World"}));

    Prim asset = stage->primAtPath("/World/Asset");
    EXPECT_EQ(asset.typeName(), "Xform");
    // Nothing in the root layer sets a size on Asset itself, so the 2 comes through the reference.
    // On Body the local over wins, 30 against 3.
    EXPECT_EQ(floatAttr(asset, "size"), 2.0f);
    EXPECT_EQ(floatAttr(stage->primAtPath("/World/Asset/Body"), "size"), 30.0f);
    EXPECT_EQ(stageChildNames(asset), (std::vector<std::string>{"Body", "Mat"}));
    EXPECT_EQ(asset.relationshipTargets("material:binding"), std::vector<std::string>{"/World/Asset/Mat"});
    EXPECT_EQ(stageChildNames(stage->primAtPath("/World/Loaded")), std::vector<std::string>{"Detail"});
    // Only the selected variant contributes: with look set to "blue", the prim from "red" must not
    // appear.
    EXPECT_EQ(stageChildNames(stage->primAtPath("/World/Shaded")), std::vector<std::string>{"Blue"});
    EXPECT_EQ(floatAttr(stage->primAtPath("/World/Shaded/Blue"), "size"), 5.0f);
    EXPECT_EQ(floatAttr(stage->primAtPath("/World/Instance"), "size"), 7.0f);
    EXPECT_EQ(stageChildNames(stage->primAtPath("/World/Instance")), std::vector<std::string>{"Inherited"});
    EXPECT_EQ(floatAttr(stage->primAtPath("/World/Special"), "size"), 8.0f);  // local beats specializes
    // Inactive prims, classes and lone overs are ordinary content and must be dropped without a
    // warning.
    EXPECT_TRUE(stage->warnings().empty());
}

// Asset paths resolve against the layer that authors them; remote, missing and empty
// ones resolve to nothing, and a package member's path comes back as written.
TEST(UsdStage, AssetPathsResolveAgainstTheirAuthoringLayer)
{
    // The empty file is written just to learn which folder writeFile uses, so that lib can be
    // created there before files go into it.
    std::filesystem::create_directories(std::filesystem::path(writeFile("x", "")).parent_path() / "lib");
    // Resolving depends on the file being there, not on what it holds.
    const std::string texture = writeFile("lib/wood.png", "not read");
    writeFile("lib/part.usda", R"(#usda 1.0
def "Part" { asset tex = @./wood.png@ }
)");
    // The part's ./wood.png and this layer's lib/wood.png mean the same file. Resolving the first
    // against this layer's folder would look for a wood.png beside assets.usda, which does not
    // exist.
    const std::string root = writeFile("assets.usda", R"(#usda 1.0
def "Use" ( references = @./lib/part.usda@</Part> ) {
    asset local = @lib/wood.png@
    asset remote = @http://example.com/wood.png@
    asset missing = @./nowhere.png@
    asset packed = @./kit.usdz[wood.png]@
    string notAnAsset = "lib/wood.png"
}
)");
    std::string error;
    std::unique_ptr<Stage> stage = Stage::open(root, error);
    ASSERT_TRUE(stage) << error;
    Prim use = stage->primAtPath("/Use");
    ASSERT_TRUE(use);
    const std::string folder = std::filesystem::path(root).parent_path().string() + "/";
    // The packed path is expected with the folder in front and without its "./", although no
    // kit.usdz is written: a path into a package is not tested for existence. A string attribute
    // gives nothing even when its text would resolve.
    const struct {
        const char* attribute;
        std::string resolved;
    } cases[] = {
        {"tex", texture},
        {"local", texture},
        {"remote", ""},
        {"missing", ""},
        {"packed", folder + "kit.usdz[wood.png]"},
        {"notAnAsset", ""},
        {"unauthored", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(use.resolvedAsset(c.attribute), c.resolved) << c.attribute;
}

TEST(UsdStage, ReferencedRelationshipTargetsMapOntoTheReferencingPrim)
{
    writeFile("lib.usda", R"(#usda 1.0
def "Root" { def Mesh "M" { rel material:binding = </Root/Looks/Wood> } }
)");
    auto stage = open(writeFile("user.usda", "#usda 1.0\ndef \"Placed\" ( references = @lib.usda@</Root> ) {}\n"));
    // The prefix /Root is swapped for /Placed, so /Root/Looks/Wood becomes /Placed/Looks/Wood.
    // Neither layer defines a Looks prim: the mapping works on the path alone and keeps targets
    // that lead nowhere.
    EXPECT_EQ(stage->primAtPath("/Placed/M").relationshipTargets("material:binding"),
              std::vector<std::string>{"/Placed/Looks/Wood"});
}

TEST(UsdStage, NestedVariantSelectionsCompose)
{
    // The set "inner" exists only inside variant "x" of "outer", while its selection is authored
    // outside, on A. So the outer choice has to be applied first, and the selection on A must then
    // still reach the set it reveals.
    auto stage = open(writeFile("nested.usda", R"(#usda 1.0
def "A" ( variants = { string outer = "x" string inner = "b" } variantSets = ["outer"] ) {
    variantSet "outer" = {
        "x" ( variantSets = "inner" ) {
            variantSet "inner" = {
                "a" { def "InnerA" {} }
                "b" { def "InnerB" {} }
            }
        }
    }
}
)"));
    EXPECT_EQ(stageChildNames(stage->primAtPath("/A")), std::vector<std::string>{"InnerB"});
}

TEST(UsdStage, FallbacksApplyOnlyToTheirSchema)
{
    auto stage = open(writeFile("fallbacks.usda", R"(#usda 1.0
def Camera "Cam" {}
def Mesh "M" {}
def Scope "S" {}
def "Untyped" {}
)"));
    // The layer has no metadata, so these are the stage's own defaults: Y up and centimetres.
    EXPECT_EQ(stage->upAxis(), "Y");
    EXPECT_DOUBLE_EQ(stage->metersPerUnit(), 0.01);
    const Prim cam = stage->primAtPath("/Cam");
    EXPECT_EQ(floatAttr(cam, "focalLength"), 50.0f);
    EXPECT_EQ(floatAttr(cam, "verticalAperture"), 15.2908f);
    EXPECT_EQ(floatAttr(cam, "horizontalAperture"), 20.955f);
    EXPECT_EQ(floatAttr(cam, "exposure"), 0.0f);
    // Tells authored from fallback: attribute() returned 50 for focalLength above, but
    // hasAttribute() counts only what a layer wrote.
    EXPECT_FALSE(cam.hasAttribute("focalLength"));
    std::string token;
    ASSERT_TRUE(stage->primAtPath("/M").attribute("orientation")->getToken(token));
    EXPECT_EQ(token, "rightHanded");
    ASSERT_TRUE(stage->primAtPath("/S").attribute("visibility")->getToken(token));
    EXPECT_EQ(token, "inherited");
    // Scope has a visibility but no orientation, and a prim without a type has no schema to take a
    // fallback from. Both lookups give null.
    EXPECT_EQ(stage->primAtPath("/S").attribute("orientation"), nullptr);
    EXPECT_EQ(stage->primAtPath("/Untyped").attribute("visibility"), nullptr);
}

TEST(UsdStage, SchemaHierarchyAndApis)
{
    auto stage = open(writeFile("schemas.usda", R"(#usda 1.0
def Mesh "M" ( prepend apiSchemas = ["MaterialBindingAPI"] ) {}
def SkelRoot "Skel" {}
def SphereLight "L" {}
def Xform "X" ( apiSchemas = ["LightAPI"] ) {}
)"));
    struct Case {
        const char* path;
        const char* schema;
        bool expected;
    };
    // isA follows the chain of base types, so a Mesh is also a Gprim and an Xformable. Types that
    // merely share a base don't match: SkelRoot is Xformable but not an Xform.
    const Case cases[] = {
        {"/M", "Mesh", true},         {"/M", "Xformable", true}, {"/M", "Gprim", true},
        {"/M", "Xform", false},       {"/Skel", "Xform", false}, {"/Skel", "Xformable", true},
        {"/L", "DomeLight", false},   {"/L", "Xformable", true}, {"/X", "Xform", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stage->primAtPath(c.path).isA(c.schema), c.expected) << c.path << " " << c.schema;
    EXPECT_TRUE(stage->primAtPath("/M").hasAPI("MaterialBindingAPI"));
    EXPECT_FALSE(stage->primAtPath("/M").hasAPI("LightAPI"));
    // Nothing is authored for L: a SphereLight has this API by its type. X, an Xform, gets it only
    // from its apiSchemas list.
    EXPECT_TRUE(stage->primAtPath("/L").hasAPI("LightAPI"));
    EXPECT_TRUE(stage->primAtPath("/X").hasAPI("LightAPI"));
}

TEST(UsdStage, CyclesAreBrokenWithOneWarning)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
    };
    // The first file of each case is the one opened, and each case defines a prim A that has to
    // survive the broken cycle.
    const Case cases[] = {
        {"self sublayer", {{"c1.usda", "#usda 1.0\n( subLayers = [@c1.usda@] )\ndef \"A\" {}\n"}}},
        {"sublayer loop",
         {{"c2.usda", "#usda 1.0\n( subLayers = [@c2b.usda@] )\ndef \"A\" {}\n"},
          {"c2b.usda", "#usda 1.0\n( subLayers = [@./c2.usda@] )\n"}}},
        {"self reference", {{"c3.usda", "#usda 1.0\ndef \"A\" ( references = @c3.usda@</A> ) { def \"B\" {} }\n"}}},
        {"reference loop",
         {{"c4.usda", "#usda 1.0\ndef \"A\" ( references = @c4b.usda@</B> ) {}\n"},
          {"c4b.usda", "#usda 1.0\ndef \"B\" ( payload = @c4.usda@</A> ) {}\n"}}},
        {"internal loop", {{"c5.usda", "#usda 1.0\ndef \"A\" ( references = </A> ) {}\n"}}},
        {"inherits loop",
         {{"c6.usda", "#usda 1.0\ndef \"A\" ( inherits = </C1> ) {}\nclass \"C1\" ( inherits = </C2> ) {}\n"
                      "class \"C2\" ( inherits = </C1> ) {}\n"}}},
        {"ancestral reference", {{"c7.usda", "#usda 1.0\ndef \"A\" { def \"B\" ( references = </A> ) {} }\n"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [name, text] : c.files)
            writeFile(name, text);
        // Built from HOME because the paths returned by writeFile were dropped in the loop above.
        auto stage = open(std::string(getenv("HOME")) + "/" + c.files[0].first);
        ASSERT_TRUE(stage) << c.what;
        // Walk a few levels: composition must end.
        std::vector<std::pair<Prim, int>> todo{{stage->pseudoRoot(), 0}};
        while (!todo.empty()) {
            auto [prim, depth] = todo.back();
            todo.pop_back();
            // Bounds the walk itself, so a tree that kept nesting would not hang the test. Prims
            // at depth 8 are still taken from the list but not expanded.
            if (depth < 8)
                for (const Prim& child : prim.children())
                    todo.push_back({child, depth + 1});
        }
        ASSERT_TRUE(stage->primAtPath("/A")) << c.what;
        // Read after the walk, so that a warning raised while children are composed is counted
        // too. The same cycle may be met repeatedly but must be reported once.
        EXPECT_EQ(stage->warnings().size(), 1u) << c.what;
    }
}

TEST(UsdStage, ArcsThatMultiplyPrimsStopAtTheLimit)
{
    // Each level references the one below ten times: 10^7 prims from a few lines.
    std::string text = "#usda 1.0\nclass \"L0\" { def \"Leaf\" {} }\n";
    // Level 1 holds ten children that each bring in the Leaf of level 0, level 2 holds ten copies
    // of level 1, and so on. The text grows by ten lines a level while the prims grow tenfold.
    for (int level = 1; level <= 7; ++level) {
        text += "class \"L" + std::to_string(level) + "\" {\n";
        for (int i = 0; i < 10; ++i)
            text += "  def \"C" + std::to_string(i) + "\" ( references = </L" + std::to_string(level - 1) + "> ) {}\n";
        text += "}\n";
    }
    text += "def \"Top\" ( references = </L7> ) {}\n";
    std::string error;
    // The last argument caps the number of prims. Top and three levels below it make 1 + 10 + 100
    // + 1000 = 1111; the fourth level would add 10000 and pass the cap.
    auto stage = Stage::open(writeFile("bomb.usda", text), error, 5000);
    ASSERT_TRUE(stage) << error;
    size_t visited = 0;
    std::vector<Prim> todo{stage->primAtPath("/Top")};
    while (!todo.empty()) {
        Prim prim = todo.back();
        todo.pop_back();
        ++visited;
        for (const Prim& child : prim.children())
            todo.push_back(child);
    }
    EXPECT_LE(visited, 5000u);
    // The lower bound makes sure that the cap cuts the tree off near its value and does not throw
    // the whole reference away.
    EXPECT_GT(visited, 4000u);
    // Many arcs run into the cap, but only one warning may result.
    ASSERT_EQ(stage->warnings().size(), 1u);
    EXPECT_NE(stage->warnings()[0].find("prims"), std::string::npos);
}

TEST(UsdStage, MissingLayersAndRemoteAssetsAreWarnings)
{
    auto stage = open(writeFile("missing.usda", R"(#usda 1.0
( subLayers = [@nowhere.usda@, @http://example.com/a.usda@] )
def "A" ( references = [@gone.usda@, @http://example.com/b.usda@] ) {}
)"));
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->primAtPath("/A"));
    // One for each of the two sublayers and two references, missing and remote alike. The prim
    // that holds the references still exists.
    EXPECT_EQ(stage->warnings().size(), 4u);
}

TEST(UsdStage, OpenRefusesUnreadableRootLayers)
{
    std::string error;
    EXPECT_FALSE(Stage::open(std::string(getenv("HOME")) + "/absent.usda", error));
    // Checked straight after the first failure, because the same string is passed to the next two
    // calls.
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Stage::open(writeFile("broken.usda", "#usda 1.0\ndef \"A\" {"), error));
    // The length of 10 keeps the two zero bytes, which a plain C string would lose.
    EXPECT_FALSE(Stage::open(writeFile("binary.usda", std::string("PXR-USDC\0\0", 10)), error));
}

}  // namespace
}  // namespace qorv::usd
