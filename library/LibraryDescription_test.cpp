/*
 * Checks that descriptions survive the way from node to file and back, and that hostile or broken
 * input is cut down or refused. Most cases feed JSON text to Library::nodeFromJSON and compare the
 * resulting nodes, many of them from tables whose first member labels the failing row. Cases that
 * need real files work in a folder emptied at their start, so leftovers of an earlier run cannot
 * decide a result. The last test turns to the nodes themselves: look-up by path, the split between
 * user and library nodes, and removal.
 */
#include "library/Library.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qorv {
namespace {

using AssetType = Library::AssetType;

// A private folder below the test's HOME (each test process has its own).
std::string descriptionTestFolder(const char* name) {
    const char* home = std::getenv("HOME");
    const std::string folder = std::string(home && *home ? home : "/tmp") + "/description-" + name;
    // Emptied first, then made again: a file left by an earlier run could otherwise satisfy a
    // check whose write failed.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Opened as binary so the text is compared byte for byte, line ends included. A file that cannot
// be opened reads as an empty string.
std::string descriptionFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One node goes through a full round: written, compared as text, read back, then written to a
// place that cannot exist. The text pins key order and cJSON's tabbed layout, so a reordered call
// in jsonFromNode fails here although the JSON would mean the same.
TEST(LibraryDescription, AnAssetIsWrittenWithAllTwelveKeysInOrder) {
    const std::string folder = descriptionTestFolder("write");
    SmartReference<Library::Node> oak(new Library::Node());
    oak->name = "Oak";
    oak->author = "Ana";
    oak->link = "https://example.invalid/oak";
    oak->version = 3;
    // An arbitrary value that has to come back unchanged.
    oak->requiredClient = 5004;
    oak->type = AssetType::Material;
    oak->contentsMain = "Oak.tgz";
    oak->previewSmall = "thumb.png";
    oak->tags = {"wood", "brown"};
    oak->extension = ".lqmat";
    oak->filter = 2;
    oak->dependencies = {"%ZARUDIDEDIZ%/Textures/Oak Albedo/"};
    oak->isLocal = true;  // state is never written
    oak->remoteVersion = 9;

    // Taken as a difference because the counter is static and other tests in the process may
    // already have raised it.
    const uint64_t before = Library::getVersion();
    ASSERT_TRUE(Library::fileFromNode(*oak, (folder + "/info.json").c_str()));
    EXPECT_EQ(Library::getVersion(), before + 1);
    EXPECT_EQ(descriptionFileText(folder + "/info.json"),
              "{\n"
              "\t\"_info\":\t{\n"
              "\t\t\"name\":\t\"Oak\",\n"
              "\t\t\"author\":\t\"Ana\",\n"
              "\t\t\"link\":\t\"https://example.invalid/oak\",\n"
              "\t\t\"version\":\t3,\n"
              "\t\t\"requiredClient\":\t5004,\n"
              "\t\t\"contents\":\t{\n"
              "\t\t\t\"main\":\t\"Oak.tgz\"\n"
              "\t\t},\n"
              "\t\t\"preview\":\t{\n"
              "\t\t\t\"small\":\t\"thumb.png\",\n"
              "\t\t\t\"large\":\t\"\"\n"
              "\t\t},\n"
              "\t\t\"tags\":\t[\"wood\", \"brown\"],\n"
              "\t\t\"extension\":\t\".lqmat\",\n"
              "\t\t\"type\":\t\"material\",\n"
              "\t\t\"filter\":\t2,\n"
              "\t\t\"dependencies\":\t[\"%ZARUDIDEDIZ%/Textures/Oak Albedo/\"]\n"
              "\t}\n"
              "}");

    SmartReference<Library::Node> back = Library::nodeFromFile((folder + "/info.json").c_str());
    ASSERT_TRUE(back);
    // Set by nodeFromFile because the description came from disk; the true given to oak above has
    // no part in it.
    EXPECT_TRUE(back->isLocal);
    // The 9 set on oak is missing from the text, so the new node shows its default.
    EXPECT_EQ(back->remoteVersion, 0);
    EXPECT_EQ(back->name, "Oak");
    EXPECT_EQ(back->type, AssetType::Material);
    EXPECT_EQ(back->tags, oak->tags);
    EXPECT_EQ(back->dependencies, oak->dependencies);
    EXPECT_EQ(back->requiredClient, 5004);
    EXPECT_EQ(back->filter, 2u);

    // Unknown types keep their word; a write that cannot happen still counts and fails.
    oak->type = AssetType::Unknown;
    cJSON* value = Library::jsonFromNode(*oak);
    // typeWord falls back to this word for a type without a row, and reading it finds no row
    // either, so Unknown survives the round.
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(value, "_info"), "type")->valuestring, "unknown");
    EXPECT_EQ(Library::nodeFromJSON(value)->type, AssetType::Unknown);
    cJSON_Delete(value);
    // The parent folders do not exist, so the stream cannot deliver a file. The count still goes
    // from before + 1 to before + 2, since fileFromNode raises it ahead of the write.
    EXPECT_FALSE(Library::fileFromNode(*oak, (folder + "/missing/deeper/info.json").c_str()));
    EXPECT_EQ(Library::getVersion(), before + 2);
}

// Each row names one reading rule. The differences in case are deliberate: containers such as
// "_info" and "tags" are found in any case, while scalar keys such as "type" have to match
// exactly.
TEST(LibraryDescription, KeysAreReadByTheirRules) {
    struct Case {
        const char* what;
        const char* json;
        std::function<void(const Library::Node&)> check;
    };
    const std::vector<Case> cases = {
        {"keys inside _info and directly read alike", R"({"name":"Oak","type":"sky"})",
         [](const Library::Node& n) {
             EXPECT_EQ(n.name, "Oak");
             EXPECT_EQ(n.type, AssetType::Sky);
         }},
        {"_info in any case", R"({"_INFO":{"name":"Oak","type":"img"}})",
         [](const Library::Node& n) { EXPECT_EQ(n.type, AssetType::Texture); }},
        {"Type with a capital is unknown", R"({"name":"Oak","Type":"material"})",
         [](const Library::Node& n) { EXPECT_EQ(n.type, AssetType::Unknown); }},
        {"TAGS in capitals are read, non-strings skipped", R"({"name":"Oak","TAGS":["a",3,"b"]})",
         [](const Library::Node& n) { EXPECT_EQ(n.tags, (std::vector<std::string>{"a", "b"})); }},
        {"Filter with a capital alone leaves 0", R"({"name":"Oak","Filter":4})",
         [](const Library::Node& n) { EXPECT_EQ(n.filter, 0u); }},
        {"mistyped keys keep the defaults", R"({"name":"Oak","version":"7","author":1,"preview":"x.png"})",
         [](const Library::Node& n) {
             // The version is a string, the author a number and the preview no object, so each is
             // passed over without dropping the asset.
             EXPECT_EQ(n.version, 0);
             EXPECT_EQ(n.author, "");
             EXPECT_EQ(n.previewSmall, "");
         }},
        {"numbers saturate", R"({"name":"Oak","version":1e300,"requiredClient":-1e300,"filter":-5})",
         [](const Library::Node& n) {
             // 1e300 is far beyond int32 and ends at the nearest limit, as does -1e300 on the
             // other side.
             EXPECT_EQ(n.version, INT32_MAX);
             EXPECT_EQ(n.requiredClient, INT32_MIN);
             // The filter is unsigned, so -5 is clamped to 0 and does not wrap to a huge value.
             EXPECT_EQ(n.filter, 0u);
         }},
        {"escaping previews are left out", R"({"name":"Oak","preview":{"small":"../../x.png","large":"big.lqmat"}})",
         [](const Library::Node& n) {
             // One name climbs out of the folder, the other stays inside but is still refused as a
             // preview name; each is cleared on its own.
             EXPECT_EQ(n.previewSmall, "");
             EXPECT_EQ(n.previewLarge, "");
         }},
        {"safe previews are kept", R"({"name":"Oak","preview":{"small":"s.png","large":"l.jpg"}})",
         [](const Library::Node& n) {
             EXPECT_EQ(n.previewSmall, "s.png");
             EXPECT_EQ(n.previewLarge, "l.jpg");
         }},
        {"bad extensions are left out", R"({"name":"Oak","extension":"/../../x"})",
         [](const Library::Node& n) { EXPECT_EQ(n.extension, ""); }},
        {"only library dependencies below a library folder",
         R"({"name":"Oak","dependencies":["%ZARUDIDEDIZ%/T/Oak/","%ZARUDIDEDIZ%/../../etc/","/etc/","%HOME%/x/",
             "%QORVUSERLIBRARY%/Mine/",7]})",
         [](const Library::Node& n) {
             // Of seven entries two remain, in their order. The others climb upwards, are
             // absolute, start at another variable or, like the 7, are no text.
             EXPECT_EQ(n.dependencies, (std::vector<std::string>{"%ZARUDIDEDIZ%/T/Oak/", "%QORVUSERLIBRARY%/Mine/"}));
         }},
        {"escaping payload names are left out", R"({"name":"Oak","contents":{"main":"../../x.tgz"}})",
         [](const Library::Node& n) { EXPECT_EQ(n.contentsMain, ""); }},
    };
    for (const Case& c : cases) {
        // Adds the row's label to a failure message, which would otherwise show only the shared
        // lines below.
        SCOPED_TRACE(c.what);
        SmartReference<Library::Node> node = Library::nodeFromJSON(c.json);
        // Ends the whole test on a null node, so the check never dereferences one; later rows do
        // not run then.
        ASSERT_TRUE(node);
        c.check(*node);
    }
}

// Names of a tree, depth first: "Materials/Wood/Oak" per node.
void describedNames(const Library::Node& node, const std::string& prefix, std::vector<std::string>& out) {
    for (const SmartReference<Library::Node>& child : node.children) {
        // Checked for each child on the way, so every tree listed here also has its parent links
        // verified.
        EXPECT_EQ(child->parent, &node);
        out.push_back(prefix + child->name);
        describedNames(*child, prefix + child->name + "/", out);
    }
}

// Compares the full list of paths, so a node too many fails as surely as one missing. Left-out
// entries must not disturb their neighbours: "Fine" and "Oak" come last in their folders and still
// appear.
TEST(LibraryDescription, IndexesBecomeTreesWithoutNamesThatLeaveTheirFolder) {
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> names;
    };
    // The row with "Metals" shows that a member called name turns the folder around it into an
    // asset: neither "Materials" nor "Wood" is listed. In the last row the key of 255 bytes passes
    // and the one of 256 does not.
    const std::vector<Case> cases = {
        {"folders and an asset", R"({"Materials":{"Wood":{"x":{"_info":{"name":"Oak"}}}}})",
         {"Materials", "Materials/Wood", "Materials/Wood/Oak"}},
        {"a member called name makes an asset", R"({"Materials":{"name":"Metals","Wood":{}}})", {"Metals"}},
        {"plain values are empty folders", R"({"A":1,"B":"x","C":null})", {"A", "B", "C"}},
        {"folder keys that are no folder names",
         R"({"..":{"x":{"name":"Oak"}},"a/b":{},".":{},"":{},"%HOME%":{},"a\\b":{},"c\u0001":{},"Fine":{}})",
         {"Fine"}},
        {"asset names that are no folder names",
         R"({"F":{"1":{"name":"../../x"},"2":{"name":"a\u0000b"},"3":{"name":"%ZARUDIDEDIZ%"},"4":{"name":""},
             "5":{"name":7},"6":{"name":"Oak"}}})",
         {"F", "F/a", "F/Oak"}},  // the parser ends a text at its NUL
        {"a key of 256 bytes", "{\"" + std::string(256, 'k') + "\":{},\"" + std::string(255, 'k') + "\":{}}",
         {std::string(255, 'k')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<Library::Node> root = Library::nodeFromJSON(c.json.c_str());
        ASSERT_TRUE(root);
        // The root has no key, so its name is empty, and describedNames starts its paths below it.
        EXPECT_EQ(root->name, "");
        EXPECT_EQ(root->type, AssetType::Folder);
        std::vector<std::string> names;
        describedNames(*root, "", names);
        EXPECT_EQ(names, c.names);
    }
    // A description file naming an asset that could not be a folder is no node at all.
    EXPECT_FALSE(Library::nodeFromJSON(R"({"name":"../../x"})"));
}

TEST(LibraryDescription, MalformedAndHugeDocumentsGiveNothing) {
    const std::string folder = descriptionTestFolder("huge");
    // The cast picks the text overload; a bare nullptr would fit the cJSON one equally well and
    // not compile.
    EXPECT_FALSE(Library::nodeFromJSON((const char*)nullptr));
    EXPECT_FALSE(Library::nodeFromJSON("{\"name\":"));
    EXPECT_FALSE(Library::nodeFromJSON(""));
    EXPECT_FALSE(Library::nodeFromFile((folder + "/missing.json").c_str()));
    // A folder exists at this path but cannot be read as a file.
    EXPECT_FALSE(Library::nodeFromFile(folder.c_str()));

    // 100,000 levels of nesting: refused by the parser, without a deep recursion.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    EXPECT_FALSE(Library::nodeFromJSON(deep.c_str()));
    std::string deepObjects;
    for (int i = 0; i < 100000; ++i)
        deepObjects += "{\"a\":";
    // The innermost value and one closing brace per level make the text well-formed, so depth is
    // the only ground for refusing it. The reader's own limit of 64 would merely cut the tree, not
    // return null.
    deepObjects += "1" + std::string(100000, '}');
    EXPECT_FALSE(Library::nodeFromJSON(deepObjects.c_str()));

    // 80 MB: beyond the description cap, refused before it is parsed.
    {
        // The inner block closes the stream, and so flushes it, before the file is read.
        std::ofstream big(folder + "/big.json", std::ios::binary);
        big << "{\"A\":\"";
        const std::string chunk(1 << 20, 'a');
        // 80 chunks of 1,048,576 bytes make 83,886,080. The JSON is valid and would otherwise give
        // a root with one empty folder, so a null result comes from the size.
        for (int i = 0; i < 80; ++i)
            big << chunk;
        big << "\"}";
    }
    EXPECT_FALSE(Library::nodeFromFile((folder + "/big.json").c_str()));
}

// 1200 folders with two empty folders each give 1200 * 3 = 3600 names. The root is counted by the
// reading too but is not listed, since describedNames starts at its children.
TEST(LibraryDescription, NodesAreCountedAcrossTheWholeDocument) {
    std::string json = "{";
    for (int i = 0; i < 1200; ++i)
        json += std::string(i ? "," : "") + "\"f" + std::to_string(i) + "\":{\"a\":{},\"b\":{}}";
    json += "}";
    SmartReference<Library::Node> root = Library::nodeFromJSON(json.c_str());
    ASSERT_TRUE(root);
    std::vector<std::string> names;
    describedNames(*root, "", names);
    EXPECT_EQ(names.size(), 3600u);  // far below the bound: nothing is cut
}

TEST(LibraryNode, LookUpsRemovalAndSearch) {
    SmartReference<Library::Node> root = Library::nodeFromJSON(
        R"({"Materials":{"Oak":{"name":"Oak"},"Ash":{"name":"Ash"},"Elm":{"name":"Elm"}},"Textures":{"Wood":{}}})");
    ASSERT_TRUE(root);
    Library::Node* materials = root->findChild("Materials");
    ASSERT_TRUE(materials);
    // A user node with the same name as the library's Oak, in the same folder. Only isUser tells
    // them apart, which the look-ups below depend on.
    SmartReference<Library::Node> mine(new Library::Node());
    mine->name = "Oak";
    mine->isUser = true;
    // Adding to children does not set the parent, so both sides are linked by hand.
    mine->parent = materials;
    materials->children.push_back(mine);

    // A trailing slash makes no difference, while the empty part in "Textures//Wood" finds
    // nothing.
    EXPECT_EQ(root->getNodeFromPath("Textures/Wood/", false), root->getNodeFromPath("Textures/Wood", false));
    EXPECT_TRUE(root->getNodeFromPath("Textures/Wood", false));
    EXPECT_FALSE(root->getNodeFromPath("Textures//Wood", false));
    EXPECT_FALSE(root->getNodeFromPath("Materials/Oak", true)) << "Materials is a library folder";
    // With true the search finds the user's Oak, with false the library's, although both answer to
    // the same path.
    EXPECT_EQ(materials->getNodeFromPath("Oak", true), mine.get());
    EXPECT_FALSE(materials->getNodeFromPath("Oak", false)->isUser);
    EXPECT_TRUE(root->doesChildExist("Elm"));
    EXPECT_FALSE(root->doesChildExist("Birch"));

    // Holds a reference of its own, so the node can still be read after its folder has let go of
    // it.
    SmartReference<Library::Node> ash(materials->findChild("Ash"));
    ash->removeSelf(false);
    // Four children less Ash leave Oak, Elm and the user's Oak. An ASSERT, because the next lines
    // index into the list.
    ASSERT_EQ(materials->getChildCount(), 3u);
    EXPECT_EQ(materials->children[0]->name, "Oak");
    // Elm moves up into the gap, so removal keeps the order of the rest.
    EXPECT_EQ(materials->children[1]->name, "Elm");
    // With false the removed node still points at its old folder; with true, as below, the link is
    // cleared.
    EXPECT_EQ(ash->parent, materials);
    mine->removeSelf(true);
    EXPECT_EQ(mine->parent, nullptr);
    EXPECT_EQ(materials->getChildCount(), 2u);
    mine->removeSelf(true);  // without a parent: unchanged
    EXPECT_EQ(materials->getChildCount(), 2u);
}

}  // namespace
}  // namespace qorv
