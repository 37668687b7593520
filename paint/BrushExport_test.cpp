#include "paint/BrushExport.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/StreamTestFolder_test.h"
#include "image/codecs/ImageLoader.h"
#include "texproject/MaterialSurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

namespace fs = std::filesystem;

class BrushExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mFolder.path().empty());
        mDir = mFolder.path();
        Log::clearLastError();
        mRenderers = BrushExport::thumbnails();
    }
    void TearDown() override { BrushExport::setThumbnails(mRenderers); }

    std::string path(const std::string& name) const { return (mDir / name).string(); }
    std::string writeText(const std::string& name, const std::string& text) const
    {
        const std::string file = path(name);
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    static std::string readText(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> keys(const JSONObject& object)
    {
        std::vector<std::string> out;
        for (JSONObject child = object.firstChild(); child.isValid(); child = child.nextSibling())
            out.push_back(child.getName());
        return out;
    }

    // Library references resolve into this test's own folder.
    void useLibraryFolder() const
    {
        if (!FileSystem::changePathVariable("ZARUDIDEDIZ", path("library").c_str())) {
            ASSERT_TRUE(FileSystem::addPathVariable("ZARUDIDEDIZ", path("library").c_str()));
        }
    }

    testing::StreamTestFolder mFolder;
    fs::path mDir;
    BrushExport::Thumbnails mRenderers;
};

// The manifest with one leaf (given as "Part/Leaf" or "Leaf") set to false.
JSONObject brushExportTestManifestWithout(const std::vector<std::string>& cleared)
{
    JSONObject manifest = BrushExport::presetManifest();
    for (const std::string& leaf : cleared) {
        const size_t slash = leaf.find('/');
        if (slash == std::string::npos) {
            manifest.set(leaf.c_str(), false);
        } else {
            JSONObject part = manifest.getObject(leaf.substr(0, slash).c_str());
            part.set(leaf.substr(slash + 1).c_str(), false);
        }
    }
    return manifest;
}

TEST_F(BrushExportTest, DocumentFollowsTheManifestInOrder)
{
    const MaterialSurface surface;
    Brush brush;
    brush.name = "Chalk";
    const ChannelBitmask channels(0x26u);
    const JSONObject noVector;

    struct Case {
        std::vector<std::string> cleared;
        std::vector<std::string> documentKeys;
    };
    const Case cases[] = {
        {{}, {"Brush", "Active Maps", "Material"}},
        {{"Active Maps"}, {"Brush", "Material"}},
        {{"Material/Material Projection", "Material/Material Properties"}, {"Brush", "Active Maps"}},
        {{"Brush/Brush Tip", "Brush/Brush Projection"}, {"Active Maps", "Material"}},
        {{"Brush/Brush Tip", "Brush/Brush Projection", "Active Maps", "Material/Material Projection",
          "Material/Material Properties"},
         {}},
    };
    for (const Case& c : cases) {
        const JSONObject document =
            BrushExport::buildPresetJSON(brushExportTestManifestWithout(c.cleared), surface, brush, channels, noVector);
        ASSERT_TRUE(document.isValid());
        EXPECT_EQ(keys(document), c.documentKeys) << document.toString();
    }

    // Without the tip the brush is still written for its projection, with no tip keys.
    const JSONObject noTip = BrushExport::buildPresetJSON(brushExportTestManifestWithout({"Brush/Brush Tip"}), surface,
                                                          brush, channels, noVector);
    EXPECT_EQ(keys(noTip.getObject("Brush")),
              (std::vector<std::string>{"name", "projection", "symmetry", "stencil", "laziness"}));
    const JSONObject whole = BrushExport::buildPresetJSON(BrushExport::presetManifest(), surface, brush, channels, noVector);
    ChannelBitmask back;
    EXPECT_TRUE(back.fromJSON(whole.getObject("Active Maps")));
    EXPECT_EQ(back.word(), 0x26u);
}

TEST_F(BrushExportTest, VectorObjectForSplineLayersAndTubeBrushes)
{
    VectorSettings vector;
    vector.width = 4.0f;
    Brush uvBrush;
    uvBrush.projection.projectionMode = 0;
    Brush tube;
    tube.projection.projectionMode = int32_t(BrushProjectionMode::Tube);

    EXPECT_EQ(keys(BrushExport::buildVectorObject(vector, uvBrush, false, 0.0f)), std::vector<std::string>{});
    EXPECT_EQ(keys(BrushExport::buildVectorObject(vector, tube, false, 0.0f)), std::vector<std::string>{"Vector"});

    struct Case {
        float maxWidth, stored;
    };
    for (const Case& c : {Case{20.0f, 2.0f}, Case{0.0f, 4.0f}, Case{-1.0f, 4.0f}}) {
        const JSONObject object = BrushExport::buildVectorObject(vector, uvBrush, true, c.maxWidth);
        VectorSettings back;
        ASSERT_TRUE(back.fromJSON(object.getObject("Vector")));
        EXPECT_FLOAT_EQ(back.width, c.stored) << "spline width " << c.maxWidth;
    }

    // The vector object's children come last, and with every box cleared they are all.
    const JSONObject document =
        BrushExport::buildPresetJSON(brushExportTestManifestWithout({"Brush/Brush Tip", "Brush/Brush Projection",
                                                                     "Active Maps", "Material/Material Projection",
                                                                     "Material/Material Properties"}),
                                     MaterialSurface(), tube, ChannelBitmask(1), BrushExport::buildVectorObject(vector, tube, false, 0));
    EXPECT_EQ(keys(document), std::vector<std::string>{"Vector"});
}

TEST_F(BrushExportTest, FilesAreCopiedOnceAndReferencesRewritten)
{
    const std::string source = writeText("src/albedo.png", "not really a png");
    writeText("project/rough.png", "nor this");
    FileSystem::ProjDirectoryScope project(path("project").c_str());
    JSONObject document;
    document.initStorage();
    document.set("a", source);
    JSONObject nested = document.createObject("nested");
    nested.set("b", source);
    nested.set("relfile", "rough.png");
    document.set("c", "rough.png");

    std::vector<std::string> refs{"kept"};
    ASSERT_TRUE(BrushExport::savePresetFromJSON(document, path("out").c_str(), "/assets//", "Chalk", true, false, refs));
    EXPECT_EQ(refs, std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::is_regular_file(path("out/albedo.png")));
    EXPECT_TRUE(fs::is_regular_file(path("out/rough.png")));
    EXPECT_FALSE(fs::exists(path("out/albedo_2.png"))) << "one copy per file";
    EXPECT_FALSE(fs::exists(path("out/refs.txt"))) << "no library references, no list";
    EXPECT_FALSE(fs::exists(path("out/preview1024.png")));

    const JSONObject back(path("out/Chalk.lqtool").c_str());
    ASSERT_TRUE(back.isValid());
    std::string text;
    EXPECT_TRUE(back.get("a", text));
    EXPECT_EQ(text, "/assets/albedo.png") << "one slash between base and name";
    EXPECT_TRUE(back.getObject("nested").get("b", text));
    EXPECT_EQ(text, "/assets/albedo.png");
    EXPECT_TRUE(back.getObject("nested").get("relfile", text));
    EXPECT_EQ(text, "./rough.png");
    EXPECT_TRUE(back.get("c", text));
    EXPECT_EQ(text, "./rough.png");

    // An empty base means the folder itself.
    JSONObject again;
    again.initStorage();
    again.set("a", source);
    ASSERT_TRUE(BrushExport::savePresetFromJSON(again, path("out2").c_str(), "", "Chalk", false, false, refs));
    EXPECT_TRUE(JSONObject(path("out2/Chalk.lqtool").c_str()).get("a", text));
    EXPECT_EQ(text, path("out2") + "/albedo.png");
}

TEST_F(BrushExportTest, LibraryReferencesGoToTheListCutBeforeContents)
{
    writeText("library/Brushes/Chalk/contents/tip.png", "x");
    writeText("library/Loose/grain.png", "x");
    useLibraryFolder();
    const auto build = [] {
        JSONObject document;
        document.initStorage();
        document.set("tip", "%ZARUDIDEDIZ%/Brushes/Chalk/contents/tip.png");
        document.set("again", "%ZARUDIDEDIZ%/Brushes/Chalk/contents/tip.png");
        document.set("grain", "%ZARUDIDEDIZ%/Loose/grain.png");
        return document;
    };
    const std::vector<std::string> lines{"%ZARUDIDEDIZ%/Brushes/Chalk/", "%ZARUDIDEDIZ%/Loose/grain.png"};

    std::vector<std::string> refs;
    ASSERT_TRUE(BrushExport::savePresetFromJSON(build(), path("disk").c_str(), "./", "Chalk", true, false, refs));
    EXPECT_TRUE(refs.empty());
    EXPECT_EQ(readText(path("disk/refs.txt")), lines[0] + "\n" + lines[1] + "\n");
    std::string text;
    EXPECT_TRUE(JSONObject(path("disk/Chalk.lqtool").c_str()).get("tip", text));
    EXPECT_EQ(text, "%ZARUDIDEDIZ%/Brushes/Chalk/contents/tip.png") << "library references stay";
    EXPECT_FALSE(fs::exists(path("disk/tip.png")));

    // The library's own save: the lines come back, no list file, no previews.
    ASSERT_TRUE(BrushExport::savePresetFromJSON(build(), path("lib").c_str(), "", "Chalk", false, false, refs));
    EXPECT_EQ(refs, lines);
    EXPECT_FALSE(fs::exists(path("lib/refs.txt")));
    EXPECT_FALSE(fs::exists(path("lib/preview256.png")));
}

TEST_F(BrushExportTest, FailedWriteKeepsTheOldPresetAndWritesNothingElse)
{
    writeText("library/L/contents/a.png", "x");
    useLibraryFolder();
    // The preset's name is taken by a folder, so the document cannot replace it.
    fs::create_directories(path("out/Chalk.lqtool/keep"));
    static int previewsAsked = 0;
    previewsAsked = 0;
    BrushExport::setThumbnails({[](const char*, int, int) {
                                    ++previewsAsked;
                                    return SmartReference<Image>();
                                },
                                nullptr, nullptr});
    JSONObject document;
    document.initStorage();
    document.set("lib", "%ZARUDIDEDIZ%/L/contents/a.png");
    std::vector<std::string> refs;
    EXPECT_FALSE(BrushExport::savePresetFromJSON(document, path("out").c_str(), "", "Chalk", false, true, refs));
    EXPECT_TRUE(refs.empty());
    EXPECT_EQ(previewsAsked, 0);
    EXPECT_TRUE(fs::exists(path("out/Chalk.lqtool/keep")));
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("Chalk.lqtool"), std::string::npos) << error;

    // No name or folder is refused, not written somewhere else.
    EXPECT_FALSE(BrushExport::savePresetFromJSON(document, "", "", "Chalk", false, false, refs));
    EXPECT_FALSE(BrushExport::savePresetFromJSON(document, path("out").c_str(), "", "", false, false, refs));
}

TEST_F(BrushExportTest, PreviewsAreRenderedFromTheWrittenDocument)
{
    Brush brush;
    const JSONObject document = BrushExport::buildPresetJSON(BrushExport::presetManifest(), MaterialSurface(), brush,
                                                             ChannelBitmask(4), JSONObject());
    std::vector<std::string> refs;
    ASSERT_TRUE(BrushExport::savePresetFromJSON(document, path("out").c_str(), "./", "Soft", true, true, refs));
    struct Case {
        const char* file;
        uint32_t side;
    };
    for (const Case& c : {Case{"out/preview1024.png", 1024}, Case{"out/preview256.png", 256}}) {
        const SmartReference<Image> image = ImageLoader::readFile(path(c.file).c_str());
        ASSERT_TRUE(image.get()) << c.file;
        EXPECT_EQ(image->getWidth(), c.side);
        EXPECT_EQ(image->getHeight(), c.side);
    }
}

TEST_F(BrushExportTest, RefLineIsTheTextBeforeContents)
{
    struct Case {
        const char *reference, *line;
    };
    for (const Case& c : {Case{"%ZARUDIDEDIZ%/Brushes/Chalk/contents/tip.png", "%ZARUDIDEDIZ%/Brushes/Chalk/"},
                          Case{"%ZARUDIDEDIZ%/a.png", "%ZARUDIDEDIZ%/a.png"},
                          Case{"%ZARUDIDEDIZ%/contents", "%ZARUDIDEDIZ%/"}})
        EXPECT_EQ(BrushExport::libraryRefLine(c.reference), c.line);
}

}  // namespace
}  // namespace qorv
