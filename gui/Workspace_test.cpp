/*
 * Builds workspaces in memory, prints them as JSON, reads the text back and compares the result
 * with what went in. Most cases start from richWorkspace, and editedText derives from it a text
 * with a chosen change, so a refusal can be traced to that change. Tests of the records alone pass
 * text between writeText and readText, while those on WorkspaceFileTest go through real files in
 * the workspace folder. Printing twice and comparing the two texts stands in for comparing the
 * records member by member.
 */
#include "gui/Workspace.h"

#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "core/FileType.h"
#include "core/Log.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace qorv {
namespace {

std::string readAll(const std::string& path) { return testing::readFile(path); }

void writeAll(const std::string& path, const std::string& text)
{
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, so a loader called next sees the complete file.
    std::ofstream(path, std::ios::binary) << text;
}

// The default layout with every optional part present: a viewport split three levels
// deep, a floating frame, a library window and extra window values.
Workspace richWorkspace()
{
    Workspace w;
    w.loadDefault();
    // This reference points into w.viewports, so nothing below may add or remove a container while
    // it is in use.
    Workspace::ViewportNodeDesc& root = *w.viewports[0].root;
    root.left = std::make_unique<Workspace::ViewportNodeDesc>();
    root.right = std::make_unique<Workspace::ViewportNodeDesc>();
    root.left->width = root.right->width = 210;
    root.left->height = root.right->height = 640;
    root.left->id = "viewport1";
    root.right->id = "viewport2";
    // The left child gets only a left child of its own, so a node with a single child is read and
    // written too. With the root at depth 1 this node sits at depth 3.
    root.left->left = std::make_unique<Workspace::ViewportNodeDesc>();
    root.left->left->width = root.left->left->height = 5;
    root.left->left->id = "viewport3";
    // 120.5 has an exact binary form, so the tests can compare it with == after it has been
    // printed and parsed.
    w.editor.columns[0].rows[0].stacks[0].windows[0].aux.push_back({"outline", "", 120.5});

    Workspace::FrameDesc frame;
    frame.x = 40;
    frame.y = 50;
    frame.width = 300;
    frame.height = 200;
    frame.visible = true;
    // Each level is created in place and filled through a reference into its parent's vector,
    // which holds as long as no second element is added at that level.
    Workspace::ColumnDesc& column = frame.columns.emplace_back();
    column.width = 300;
    column.height = 200;
    Workspace::RowDesc& row = column.rows.emplace_back();
    row.width = 300;
    row.height = 200;
    Workspace::StackDesc& stack = row.stacks.emplace_back();
    stack.width = 300;
    stack.height = 200;
    stack.active = "history";
    stack.windows.push_back({"history", true, {}});
    w.frames.push_back(std::move(frame));

    Workspace::LibraryDesc& library = w.libraries.emplace_back();
    library.id = "library0";
    library.itemSize = 3;
    library.activeFolder = "Materials";
    library.openFolders = {"Materials", "Brushes"};
    library.remoteFilter = true;
    // The negative entry shows that the sign of a filter survives the file.
    library.userFilters = {4, -2};
    library.searchTags = {"metal"};
    // 0.25 is exact both as a float and as a double, so the trip through JSON text cannot change
    // it.
    library.separatorOffset = 0.25f;
    return w;
}

// The rich workspace's text after an edit of its JSON tree.
std::string editedText(const std::function<void(cJSON*)>& edit)
{
    // The edit receives the parsed root and changes the tree in place. It must leave the root
    // itself alone, because the root is printed and deleted here afterwards.
    cJSON* root = cJSON_Parse(richWorkspace().writeText().c_str());
    edit(root);
    char* printed = cJSON_Print(root);
    // cJSON_Print returns a buffer the caller owns, so the text is copied out before that buffer
    // is freed.
    std::string text = printed;
    cJSON_free(printed);
    cJSON_Delete(root);
    return text;
}

// Walks down the tree one step at a time. A step is an index when the current item is an array and
// a member name otherwise: {"editor", "columns", "0"} takes two members and then element 0. A step
// that does not exist gives null, which the later steps pass on. The result still belongs to the
// tree.
cJSON* at(cJSON* object, std::initializer_list<const char*> path)
{
    for (const char* step : path) {
        if (cJSON_IsArray(object))
            object = cJSON_GetArrayItem(object, std::atoi(step));
        else
            object = cJSON_GetObjectItemCaseSensitive(object, step);
    }
    return object;
}

// Works only on a member that is already there, since cJSON replaces an existing item and does not
// add a missing one. The old item is freed, so pointers to it must not be kept.
void setNumber(cJSON* object, const char* name, double value)
{
    cJSON_ReplaceItemInObjectCaseSensitive(object, name, cJSON_CreateNumber(value));
}

cJSON* firstColumn(cJSON* root) { return at(root, {"editor", "columns", "0"}); }
// An element of "viewports" is an object whose member name is the container's id and whose value
// is the root node, hence the id as the last step.
cJSON* rootNode(cJSON* root) { return at(root, {"viewports", "0", "viewportcontainer0"}); }

class WorkspaceFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a per-user folder the name is empty, and the assertion then ends the test before
        // a folder is created from it.
        mFolder = Workspace::getFolder();
        ASSERT_FALSE(mFolder.empty());
        FileSystem::createFolder(mFolder.c_str());
    }
    // Spells the path out by hand instead of calling makePath, so that makePath can be checked
    // against it.
    std::string fileOf(const std::string& name) const { return mFolder + "/" + name + ".json"; }
    std::string mFolder;
};

// Pins the numbers of the built-in layout, so a change to loadDefault has to be made here as well.
TEST(WorkspaceTest, BuiltInDefaultLayout)
{
    Workspace w;
    w.loadDefault();
    EXPECT_EQ(w.version, 5);
    EXPECT_EQ(w.editor.width, 1018);
    EXPECT_EQ(w.editor.height, 678);
    EXPECT_TRUE(w.editor.visible);
    // The columns fill the editor's width with gaps of 3 between them: 0 + 300 + 3 = 303, 303 +
    // 420 + 3 = 726, and 726 + 292 = 1018.
    const int x[] = {0, 303, 726}, width[] = {300, 420, 292};
    const char* ids[] = {"scene", "viewportcontainer0", "material"};
    // The size checks that guard an index are assertions, because going on after a wrong count
    // would read past the end of a vector.
    ASSERT_EQ(w.editor.columns.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Workspace::ColumnDesc& column = w.editor.columns[i];
        EXPECT_EQ(column.x, x[i]);
        EXPECT_EQ(column.width, width[i]);
        EXPECT_EQ(column.height, 640);
        ASSERT_EQ(column.rows.size(), 1u);
        ASSERT_EQ(column.rows[0].stacks.size(), 1u);
        const Workspace::StackDesc& stack = column.rows[0].stacks[0];
        EXPECT_EQ(stack.width, width[i]);
        EXPECT_EQ(stack.height, 640);
        // Of the three stacks only the middle one, which holds the viewport, resizes itself.
        EXPECT_EQ(stack.autoResize, i == 1);
        EXPECT_EQ(stack.active, ids[i]);
        ASSERT_EQ(stack.windows.size(), 1u);
        EXPECT_EQ(stack.windows[0].id, ids[i]);
        EXPECT_TRUE(stack.windows[0].visible);
    }
    EXPECT_EQ(w.material.itemSize, 2);
    EXPECT_TRUE(w.frames.empty());
    ASSERT_EQ(w.viewports.size(), 1u);
    EXPECT_EQ(w.viewports[0].id, "viewportcontainer0");
    EXPECT_EQ(w.viewports[0].root->id, "viewport0");
    EXPECT_EQ(w.viewports[0].root->width, 420);
    EXPECT_EQ(w.viewports[0].root->cameraName, "Main Camera");
    EXPECT_EQ(w.viewports[0].root->channelID, 0xBEEF);
}

// Saving, loading and saving again must not change a byte, for the plain default and for a layout
// with the optional parts present. A member that is written but not read back would show up as a
// difference.
TEST_F(WorkspaceFileTest, DefaultWriteReadWriteIsByteIdentical)
{
    for (bool rich : {false, true}) {
        Workspace w;
        if (rich)
            w = richWorkspace();
        else
            w.loadDefault();
        ASSERT_TRUE(w.writeToFile("Round"));
        // The text is kept before the second write, which goes to the same file.
        const std::string first = readAll(fileOf("Round"));
        Workspace again;
        ASSERT_TRUE(again.loadFromFile("Round"));
        ASSERT_TRUE(again.writeToFile("Round"));
        EXPECT_EQ(readAll(fileOf("Round")), first) << (rich ? "rich" : "default");
        EXPECT_EQ(first, w.writeText());
    }
}

TEST(WorkspaceTest, RecordsSurviveTheFile)
{
    // Values at the edge of their range and values the format drops are set first. The test then
    // checks that the former return unchanged and the latter return as defaults.
    Workspace w = richWorkspace();
    // The reference is used again at the end, where the dropped values are reset so that both
    // texts can match.
    Workspace::StackDesc& floating = w.frames[0].columns[0].rows[0].stacks[0];
    floating.autoResize = true;  // not carried by the short forms of floating frames
    floating.expandH = 9;
    floating.windows[0].aux.push_back({"lost", "x", 1});
    w.libraries[0].separatorOffset = 0.75f;
    // A double cannot hold this number exactly, so it would be altered if it were stored as a JSON
    // number. The file carries camera ids as strings of digits.
    w.viewports[0].root->left->left->cameraID = UINT64_MAX;
    // 30 is kMaxRenderPass, the last value that is kept.
    w.viewports[0].root->right->renderPass = 30;
    w.viewports[0].root->right->camOrbitRadius = 2.5f;

    const std::string text = w.writeText();
    Workspace back;
    ASSERT_TRUE(back.readText(text.data(), text.size()));
    const Workspace::StackDesc& stack = back.frames[0].columns[0].rows[0].stacks[0];
    EXPECT_FALSE(stack.autoResize);
    EXPECT_EQ(stack.expandH, 0);
    EXPECT_TRUE(stack.windows[0].aux.empty());
    EXPECT_EQ(back.frames[0].x, 40);
    EXPECT_EQ(stack.active, "history");
    // at() throws when the list came back empty, where an index would read out of range.
    const Window::WorkspaceAux& aux = back.editor.columns[0].rows[0].stacks[0].windows[0].aux.at(0);
    EXPECT_EQ(aux.name, "outline");
    EXPECT_EQ(aux.numVal, 120.5);
    EXPECT_EQ(back.viewports[0].root->left->left->cameraID, UINT64_MAX);
    EXPECT_EQ(back.viewports[0].root->left->left->id, "viewport3");
    EXPECT_EQ(back.viewports[0].root->right->renderPass, 30);
    EXPECT_EQ(back.viewports[0].root->right->camOrbitRadius, 2.5f);
    EXPECT_EQ(back.libraries[0].openFolders, (std::vector<std::string>{"Materials", "Brushes"}));
    EXPECT_EQ(back.libraries[0].userFilters, (std::vector<int>{4, -2}));
    EXPECT_EQ(back.libraries[0].separatorOffset, 0.75f);
    EXPECT_TRUE(back.libraries[0].remoteFilter);
    EXPECT_FALSE(back.libraries[0].localFilter);
    // Everything the format carries comes back: the text is the same once more.
    floating.autoResize = false;
    floating.expandH = 0;
    floating.windows[0].aux.clear();
    EXPECT_EQ(back.writeText(), w.writeText());
}

// A layout squeezed to nothing somewhere (a frame whose columns all left, a column of
// 0 points) is still written as a file the reader takes: otherwise the next start would
// replace the user's whole layout with the default.
TEST(WorkspaceTest, TheWriterNeverWritesSizesTheReaderRefuses)
{
    // Each case squeezes one size in the records. The lambdas capture nothing, so a plain function
    // pointer can hold them.
    struct Case {
        const char* name;
        void (*squeeze)(Workspace&);
    } cases[] = {
        {"frame height 0", [](Workspace& w) { w.frames[0].height = 0; }},
        {"column width 0", [](Workspace& w) { w.editor.columns[0].width = 0; }},
        {"column height -3", [](Workspace& w) { w.editor.columns[0].height = -3; }},
        {"column expandW -1", [](Workspace& w) { w.editor.columns[0].expandW = -1; }},
        {"row height 0", [](Workspace& w) { w.editor.columns[0].rows[0].height = 0; }},
        {"row expandH -2", [](Workspace& w) { w.editor.columns[0].rows[0].expandH = -2; }},
        {"stack width 0", [](Workspace& w) { w.editor.columns[0].rows[0].stacks[0].width = 0; }},
        {"stack expandH -1", [](Workspace& w) { w.editor.columns[0].rows[0].stacks[0].expandH = -1; }},
        {"viewport node height 0", [](Workspace& w) { w.viewports[0].root->height = 0; }},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh rich workspace, so the squeezes do not add up.
        Workspace w = richWorkspace();
        c.squeeze(w);
        const std::string text = w.writeText();
        Workspace back;
        ASSERT_TRUE(back.readText(text.data(), text.size())) << c.name;
        // Written at the nearest size the reader takes, and stable from then on.
        EXPECT_EQ(back.writeText(), text) << c.name;
    }
    // One case is followed to the number itself: a width of 0 is written as 1, the smallest width
    // the reader takes.
    Workspace w = richWorkspace();
    w.editor.columns[0].width = 0;
    const std::string text = w.writeText();
    Workspace back;
    ASSERT_TRUE(back.readText(text.data(), text.size()));
    EXPECT_EQ(back.editor.columns[0].width, 1);
}

// Each row makes one edit to the rich text and states whether it must still load. Together the
// rows show which members are required, which may be absent, and where a wrong type is ignored
// rather than refused.
TEST(WorkspaceTest, ValidationTable)
{
    struct Case {
        const char* what;
        std::function<void(cJSON*)> edit;
        bool loads;
    };
    // A width must be at least 1 while an expand size may be 0. Numbers such as 1e300 or -3e9 do
    // not fit an int, and converting them unchecked would be undefined, so the range test has to
    // come before the conversion. Lists differ as well: an open folder of the wrong type is
    // skipped, but a user filter of the wrong type fails the whole file.
    const Case cases[] = {
        {"column width 0", [](cJSON* r) { setNumber(firstColumn(r), "width", 0); }, false},
        {"expandW -1", [](cJSON* r) { setNumber(firstColumn(r), "expandW", -1); }, false},
        {"expandW 0", [](cJSON* r) { setNumber(firstColumn(r), "expandW", 0); }, true},
        {"width beyond int", [](cJSON* r) { setNumber(firstColumn(r), "width", 1e300); }, false},
        {"x beyond int", [](cJSON* r) { setNumber(firstColumn(r), "x", -3e9); }, false},
        {"editor height 0", [](cJSON* r) { setNumber(at(r, {"editor"}), "height", 0); }, false},
        {"no viewports", [](cJSON* r) { cJSON_DeleteItemFromObjectCaseSensitive(r, "viewports"); }, false},
        {"no frames", [](cJSON* r) { cJSON_DeleteItemFromObjectCaseSensitive(r, "frames"); }, true},
        {"no material", [](cJSON* r) { cJSON_DeleteItemFromObjectCaseSensitive(r, "material"); }, true},
        {"no libraries", [](cJSON* r) { cJSON_DeleteItemFromObjectCaseSensitive(r, "libraries"); }, true},
        {"visible 1",
         [](cJSON* r) { cJSON_ReplaceItemInObjectCaseSensitive(firstColumn(r), "visible", cJSON_CreateNumber(1)); },
         false},
        {"stack without auto",
         [](cJSON* r) { cJSON_DeleteItemFromObjectCaseSensitive(at(firstColumn(r), {"rows", "0", "stacks", "0"}), "auto"); },
         false},
        {"window not an object",
         [](cJSON* r) {
             // The number is appended after a valid window, so a single bad element is enough to
             // refuse the file.
             cJSON_AddItemToArray(at(firstColumn(r), {"rows", "0", "stacks", "0", "windows"}), cJSON_CreateNumber(3));
         },
         false},
        {"aux not an array",
         [](cJSON* r) {
             cJSON* window = at(firstColumn(r), {"rows", "0", "stacks", "0", "windows", "0"});
             // A wrong type here is treated as if the window had no extra values, so the file
             // still loads.
             cJSON_ReplaceItemInObjectCaseSensitive(window, "aux", cJSON_CreateString("x"));
         },
         true},
        {"floating frame width 0", [](cJSON* r) { setNumber(at(r, {"frames", "0"}), "width", 0); }, false},
        {"depth-3 node without camX",
         [](cJSON* r) { cJSON_DeleteItemFromObjectCaseSensitive(at(rootNode(r), {"left", "left"}), "camX"); }, false},
        {"node without camRotateX",
         [](cJSON* r) { cJSON_DeleteItemFromObjectCaseSensitive(at(rootNode(r), {"left", "left"}), "camRotateX"); }, true},
        {"cameraID overflows",
         [](cJSON* r) {
             // This is 2 to the power 64, one more than the largest uint64_t, so a reader that let
             // the value wrap would get 0 instead of an error.
             cJSON_ReplaceItemInObjectCaseSensitive(rootNode(r), "cameraID", cJSON_CreateString("18446744073709551616"));
         },
         false},
        {"cameraID not digits",
         [](cJSON* r) { cJSON_ReplaceItemInObjectCaseSensitive(rootNode(r), "cameraID", cJSON_CreateString("-1")); }, false},
        {"viewport element not an object",
         [](cJSON* r) { cJSON_AddItemToArray(at(r, {"viewports"}), cJSON_CreateTrue()); }, false},
        {"user filter a string",
         [](cJSON* r) { cJSON_AddItemToArray(at(r, {"libraries", "0", "userFilters"}), cJSON_CreateString("1")); }, false},
        {"open folder not a string is skipped",
         [](cJSON* r) { cJSON_AddItemToArray(at(r, {"libraries", "0", "openFolders"}), cJSON_CreateNumber(1)); }, true},
        {"separatorOffset a string",
         [](cJSON* r) {
             // The member may be left out, as the next row shows, but when it is present it has to
             // be a number.
             cJSON_ReplaceItemInObjectCaseSensitive(at(r, {"libraries", "0"}), "separatorOffset", cJSON_CreateString("1"));
         },
         false},
        {"no separatorOffset",
         [](cJSON* r) { cJSON_DeleteItemFromObjectCaseSensitive(at(r, {"libraries", "0"}), "separatorOffset"); }, true},
    };
    for (const Case& c : cases) {
        const std::string text = editedText(c.edit);
        Workspace w;
        EXPECT_EQ(w.readText(text.data(), text.size()), c.loads) << c.what;
        if (c.loads) {
            EXPECT_EQ(w.editor.columns.size(), 3u) << c.what;
        } else {
            // A failed read must leave nothing of a half-read layout behind. The libraries are not
            // checked, because clear() leaves them as they are.
            EXPECT_TRUE(w.editor.columns.empty()) << c.what;
            EXPECT_TRUE(w.frames.empty()) << c.what;
            EXPECT_TRUE(w.viewports.empty()) << c.what;
            EXPECT_EQ(w.editor.width, 0) << c.what;
        }
    }
}

// A missing member, one of the wrong type and a number out of range have the same effect: the
// record keeps the value it was constructed with.
TEST(WorkspaceTest, OptionalMembersKeepTheirValues)
{
    const std::string text = editedText([](cJSON* r) {
        cJSON* node = at(rootNode(r), {"left", "left"});
        cJSON_DeleteItemFromObjectCaseSensitive(node, "camRotateY");
        cJSON_ReplaceItemInObjectCaseSensitive(node, "canvasZoom", cJSON_CreateString("big"));
        setNumber(node, "channelID", 1e20);  // out of int range: ignored like a wrong type
        // The rich workspace wrote 0.25 here, so the 0 expected below can only come from the
        // record's own default.
        cJSON_DeleteItemFromObjectCaseSensitive(at(r, {"libraries", "0"}), "separatorOffset");
    });
    Workspace w;
    ASSERT_TRUE(w.readText(text.data(), text.size()));
    const Workspace::ViewportNodeDesc& node = *w.viewports[0].root->left->left;
    EXPECT_EQ(node.camRotateY, -45.f);
    EXPECT_EQ(node.canvasZoom, 1.f);
    EXPECT_EQ(node.channelID, 0xBEEF);
    EXPECT_EQ(w.libraries[0].separatorOffset, 0.f);
}

// Numbers past the float (or double) range are held to it, so they survive a save
// instead of turning into null and then into the default.
TEST(WorkspaceTest, HugeNumbersReadStableAcrossSaves)
{
    std::string text = editedText([](cJSON* r) {
        // The largest float is about 3.4e38, so both of these values fit a double but not the
        // float they are read into.
        setNumber(at(rootNode(r), {"left", "left"}), "wireframeR", 6.7e49);
        setNumber(at(rootNode(r), {"left", "left"}), "camX", -6.7e49);
        // 1e300 only serves as a marker that is easy to find in the printed text. Infinity cannot
        // be set through the tree, because cJSON prints it as null.
        setNumber(at(firstColumn(r), {"rows", "0", "stacks", "0", "windows", "0", "aux", "0"}), "numVal", 1e300);
    });
    const size_t huge = text.find("1e+300");
    ASSERT_NE(huge, std::string::npos);
    text.replace(huge, 6, "1e999");  // beyond a double: the parser gives infinity
    Workspace first;
    ASSERT_TRUE(first.readText(text.data(), text.size()));
    const Workspace::ViewportNodeDesc& node = *first.viewports[0].root->left->left;
    EXPECT_EQ(node.wireframeR, FLT_MAX);
    EXPECT_EQ(node.camX, -FLT_MAX);
    EXPECT_EQ(first.editor.columns[0].rows[0].stacks[0].windows[0].aux[0].numVal, DBL_MAX);
    const std::string saved = first.writeText();
    // A null in the saved text would mean that a value which is not finite reached the printer.
    EXPECT_EQ(saved.find("null"), std::string::npos);
    Workspace second;
    ASSERT_TRUE(second.readText(saved.data(), saved.size()));
    EXPECT_EQ(second.writeText(), saved);
}

// An unknown pass does not fail the file: 31 and -1 load as 0 and leave a warning, while 30 is
// kept without one.
TEST(WorkspaceTest, RenderPassOutOfRangeIsReset)
{
    for (double pass : {30.0, 31.0, -1.0}) {
        const std::string text = editedText([pass](cJSON* r) { setNumber(rootNode(r), "renderPass", pass); });
        // The log may already hold the same warning from an earlier read, so its length is noted
        // first and the search below starts from there.
        const uint32_t before = Log::getBufferLength(false);
        Workspace w;
        ASSERT_TRUE(w.readText(text.data(), text.size())) << pass;
        std::string log;
        Log::getBuffer(log, false);
        const bool warned = log.find("Detected unknown render pass: " + std::to_string(int(pass)) + ", resetting to Default",
                                     before) != std::string::npos;
        EXPECT_EQ(w.viewports[0].root->renderPass, pass == 30.0 ? 30 : 0) << pass;
        EXPECT_EQ(warned, pass != 30.0) << pass;
    }
}

TEST(WorkspaceTest, ViewportNestingIsBounded)
{
    // The root counts as depth 1, so the loop adds depth - 1 nodes, for example 31 below the root
    // for a depth of 32. They form a chain of left children.
    auto nested = [](int depth) {
        Workspace w;
        w.loadDefault();
        Workspace::ViewportNodeDesc* node = w.viewports[0].root.get();
        for (int i = 1; i < depth; ++i) {
            node->left = std::make_unique<Workspace::ViewportNodeDesc>();
            node = node->left.get();
            node->width = node->height = 1;
        }
        return w.writeText();
    };
    // The limit itself must load and one level more must fail, which would catch a comparison that
    // is off by one.
    const std::string ok = nested(Workspace::kMaxViewportDepth);
    const std::string tooDeep = nested(Workspace::kMaxViewportDepth + 1);
    Workspace a, b;
    EXPECT_TRUE(a.readText(ok.data(), ok.size()));
    EXPECT_FALSE(b.readText(tooDeep.data(), tooDeep.size()));
}

TEST_F(WorkspaceFileTest, BrokenFilesFailAndClear)
{
    const std::string good = richWorkspace().writeText();
    // 50 MiB is well above kMaxFileBytes, which is 16 MiB.
    std::string random(50u * 1024u * 1024u, '\0');
    // A xorshift generator with a fixed seed gives the same bytes on every run, so a failure can
    // be repeated. The state must not start at 0, because it would then stay 0.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (char& c : random) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = char(state);
    }
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", std::string()},
        {"not an object", "[1, 2]"},
        {"50 MB of random bytes", random},
    };
    for (const auto& [what, text] : cases) {
        writeAll(fileOf("Broken"), text);
        Workspace w;
        // The workspace is filled beforehand, so the empty columns below prove that the failed
        // load cleared it.
        w.loadDefault();
        EXPECT_FALSE(w.loadFromFile("Broken")) << what;
        EXPECT_TRUE(w.editor.columns.empty()) << what;
    }
    // Every prefix of a good file is refused without a crash.
    for (size_t length = 0; length < good.size(); length += 97) {
        // No NUL follows the prefix in memory, so readText has to stop at the length it is given
        // rather than look for a terminator.
        Workspace w;
        EXPECT_FALSE(w.readText(good.data(), length)) << length;
    }
    Workspace missing;
    EXPECT_FALSE(missing.loadFromFile("Missing"));
    // A folder that carries the name of a workspace file exists but cannot be read as one, so a
    // test for existence alone would not be enough.
    FileSystem::createFolder(fileOf("Folder").c_str());
    EXPECT_FALSE(missing.loadFromFile("Folder"));
}

TEST_F(WorkspaceFileTest, NamesBecomeFilesOnlyInsideTheFolder)
{
    // The name with a NUL is built with an explicit length, because otherwise it would end at
    // "nul" and be a valid name. The run of 129 letters is one byte over kMaxNameLength, and the
    // 128 letters further down are exactly at it.
    const std::string unsafe[] = {"",        ".hidden", "..",     "a/b",           "a\\b", "x..y",
                                  "tab\there", "del\x7f", std::string("nul\0x", 5), std::string(129, 'a'), "a;b"};
    Workspace w;
    w.loadDefault();
    // Writing and loading are tried as well as the check itself, so that neither can get round
    // makePath.
    for (const std::string& name : unsafe) {
        EXPECT_FALSE(Workspace::isSafeName(name)) << name;
        EXPECT_TRUE(Workspace::makePath(name).empty()) << name;
        EXPECT_FALSE(w.writeToFile(name)) << name;
        EXPECT_FALSE(w.loadFromFile(name)) << name;
    }
    for (const std::string& name : std::vector<std::string>{"Classic", "My Layout 2", "a.b", std::string(128, 'a')}) {
        EXPECT_TRUE(Workspace::isSafeName(name)) << name;
        EXPECT_EQ(Workspace::makePath(name), fileOf(name)) << name;
    }
    // A link inside the folder that leads out of it is refused.
    const std::string outside = mFolder + "/../outside.json";
    // The target holds a valid workspace, so the load below can fail only because of where the
    // link leads, not because of the content.
    writeAll(outside, w.writeText());
    // symlink fails when the name is already taken, so the folder must not hold an earlier
    // Link.json.
    ASSERT_EQ(::symlink(outside.c_str(), fileOf("Link").c_str()), 0);
    EXPECT_TRUE(Workspace::makePath("Link").empty());
    Workspace linked;
    EXPECT_FALSE(linked.loadFromFile("Link"));
    EXPECT_FALSE(w.writeToFile("Link"));
    // The target is unchanged, which shows that the refused write did not go through the link.
    EXPECT_EQ(readAll(outside), w.writeText());
}

TEST_F(WorkspaceFileTest, WriteCreatesTheFolderAndReplacesWhole)
{
    // Removes the folder made by SetUp with everything in it. The write then has to create it, and
    // the count at the end can be exactly one.
    FileSystem::deleteFolder(mFolder.c_str());
    Workspace w;
    w.loadDefault();
    ASSERT_TRUE(w.writeToFile("Fresh"));
    EXPECT_EQ(readAll(fileOf("Fresh")), w.writeText());
    // A different width makes the second text differ from the first, so a write that did nothing
    // would be noticed.
    w.editor.width = 500;
    ASSERT_TRUE(w.writeToFile("Fresh"));
    EXPECT_EQ(readAll(fileOf("Fresh")), w.writeText());
    std::vector<std::string> entries;
    FileSystem::listDirectory(entries, mFolder.c_str(), {});
    EXPECT_EQ(entries.size(), 1u);  // no temporary file left behind
}

TEST(WorkspaceViewportValues, ValuesFromAFileAreBroughtIntoRange)
{
    const float nan = std::nanf(""), inf = INFINITY;
    // Each case sets one value and checks what becomes of it. Lists and sizes go to the nearest
    // bound, as 9 becomes 2 and 1e9 becomes 100000, while a channel outside the range becomes -1
    // whichever side it was on. NaN needs its own cases because it compares false with everything
    // and can slip through a plain clamp.
    struct Case {
        const char* what;
        std::function<void(Workspace::ViewportNodeDesc&)> set;
        std::function<bool(const Workspace::ViewportNodeDesc&)> check;
    } cases[] = {
        {"channel 1000", [](auto& n) { n.channelID = 1000; }, [](const auto& n) { return n.channelID == -1; }},
        {"channel -2", [](auto& n) { n.channelID = -2; }, [](const auto& n) { return n.channelID == -1; }},
        {"channel 23", [](auto& n) { n.channelID = 23; }, [](const auto& n) { return n.channelID == 23; }},
        {"channel -1", [](auto& n) { n.channelID = -1; }, [](const auto& n) { return n.channelID == -1; }},
        {"no channel", [](auto& n) { n.channelID = 0xBEEF; }, [](const auto& n) { return n.channelID == 0xBEEF; }},
        {"zoom 0", [](auto& n) { n.canvasZoom = 0.0f; }, [](const auto& n) { return n.canvasZoom == 1.0f; }},
        {"zoom -3", [](auto& n) { n.canvasZoom = -3.0f; }, [](const auto& n) { return n.canvasZoom == 1.0f; }},
        {"zoom nan", [nan](auto& n) { n.canvasZoom = nan; }, [](const auto& n) { return n.canvasZoom == 1.0f; }},
        {"zoom inf", [inf](auto& n) { n.canvasZoom = inf; }, [](const auto& n) { return n.canvasZoom == 1.0f; }},
        {"zoom 2.5", [](auto& n) { n.canvasZoom = 2.5f; }, [](const auto& n) { return n.canvasZoom == 2.5f; }},
        {"ortho 0", [](auto& n) { n.camOrthoScale = 0.0f; }, [](const auto& n) { return n.camOrthoScale == 0.001f; }},
        {"ortho 1e9", [](auto& n) { n.camOrthoScale = 1e9f; }, [](const auto& n) { return n.camOrthoScale == 100000.0f; }},
        {"ortho nan", [nan](auto& n) { n.camOrthoScale = nan; }, [](const auto& n) { return n.camOrthoScale == 1.0f; }},
        {"orbit -1", [](auto& n) { n.camOrbitRadius = -1.0f; }, [](const auto& n) { return n.camOrbitRadius == 0.0f; }},
        {"orbit inf", [inf](auto& n) { n.camOrbitRadius = inf; }, [](const auto& n) { return n.camOrbitRadius == 0.0f; }},
        {"orbit 7", [](auto& n) { n.camOrbitRadius = 7.0f; }, [](const auto& n) { return n.camOrbitRadius == 7.0f; }},
        {"camera x inf", [inf](auto& n) { n.camX = -inf; }, [](const auto& n) { return n.camX == 0.0f; }},
        {"resolution 9", [](auto& n) { n.resolutionMode = 9; }, [](const auto& n) { return n.resolutionMode == 2; }},
        {"anti-aliasing -4", [](auto& n) { n.antiAliasing = -4; }, [](const auto& n) { return n.antiAliasing == 0; }},
        {"selection 3", [](auto& n) { n.selectionMode = 3; }, [](const auto& n) { return n.selectionMode == 2; }},
        {"upscale 7", [](auto& n) { n.imageUpscaleAdaptiveResolution = 7; },
         [](const auto& n) { return n.imageUpscaleAdaptiveResolution == 2; }},
    };
    for (const Case& c : cases) {
        // A new node holds only defaults, so the value under test is the only one that can be out
        // of range.
        Workspace::ViewportNodeDesc node;
        c.set(node);
        Workspace::sanitizeViewportNode(node);
        EXPECT_TRUE(c.check(node)) << c.what;
    }
}

}  // namespace
}  // namespace qorv
