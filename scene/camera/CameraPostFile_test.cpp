// A camera's post effect in preset files: saving and loading through the file panels,
// what a file leaves out, failed saves, and copying a whole post effect into a camera.
#include "scene/camera/CameraSceneObject.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "render/post/PostEffect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qorv {
namespace {

std::string readFile(const std::string& path)
{
    // Binary mode keeps line ends as stored, so the result can be compared byte for byte. A file
    // that can't be opened yields an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives one string per effect, which lets a test compare every setting the text form carries with
// a single check.
std::string textOf(const PostEffect& effect)
{
    std::string text;
    effect.toString(text);
    return text;
}

// The file panels answer from these: the path to return, or a cancel when empty.
std::string sPanelAnswer;
// Counts cancelled panels too, so a test can tell a cancel from a panel that was never asked for.
int sPanelsShown = 0;

bool answerPanel(const FileSystem::PanelRequest& request, std::vector<std::string>& chosen)
{
    ++sPanelsShown;
    EXPECT_EQ(request.extensions.front(), "lqpost");
    if (sPanelAnswer.empty())
        return false;
    chosen.push_back(sPanelAnswer);
    return true;
}

// The panel function is global to FileSystem, so each test installs the stub and removes it again.
// Every test starts with an empty answer, which means a cancel until the test sets a path.
class CameraPostFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        mFolder = ::testing::TempDir() + "camera_post_" + std::to_string(getpid());
        FileSystem::createFolder(mFolder.c_str());
        mPath = mFolder + "/look.lqpost";
        FileSystem::setPanelFunction(&answerPanel);
        sPanelAnswer.clear();
        sPanelsShown = 0;
    }
    void TearDown() override
    {
        FileSystem::setPanelFunction(nullptr);
        FileSystem::deleteFolder(mFolder.c_str());
    }
    std::string mFolder;
    std::string mPath;
};

TEST_F(CameraPostFile, SavedInOneCameraLoadedInAnother)
{
    SmartReference<CameraSceneObject> a(new CameraSceneObject(nullptr));
    SmartReference<CameraSceneObject> b(new CameraSceneObject(nullptr));
    PostEffect& pa = a->getPostEffect();
    pa.toneMap = 3;
    pa.brightness = {0.5f, 0.6f, 0.7f, 2.5f};
    pa.filmGrainMode = 2;
    pa.colorCurve.red.handles = {{0, 0.2f, 0}, {1, 0.9f, 0}};
    // Sharpen gets a value that camera a does not have, so the later check for 0 shows that
    // loading replaces the whole effect instead of merging into it.
    b->getPostEffect().sharpen = 4.0f;  // not in a's text form's non-defaults: must reset

    sPanelAnswer = mPath;
    CameraSceneObject::onSavePost(nullptr, a.get());
    CameraSceneObject::onLoadPost(nullptr, b.get());
    // One panel for the save and one for the load.
    EXPECT_EQ(sPanelsShown, 2);
    const PostEffect& pb = b->getPostEffect();
    EXPECT_EQ(pb.toneMap, 3);
    EXPECT_EQ(pb.brightness.w, 2.5f);
    EXPECT_EQ(pb.filmGrainMode, 2);
    EXPECT_EQ(pb.sharpen, 0.0f);
    EXPECT_EQ(pb.colorCurve.red.handles.size(), 2u);
    EXPECT_FLOAT_EQ(pb.colorCurve.red.handles[0].y, 0.2f);
    // The seed travels in the file but loading keeps the camera's own (the text form's rule).
    std::string ta = textOf(pa), tb = textOf(pb);
    EXPECT_EQ(readFile(mPath), ta);
    // The comparison stops where the seed key begins, since the two cameras keep different seeds;
    // whatever follows that key is not compared here.
    EXPECT_EQ(ta.substr(0, ta.find("filmGrainSeed")), tb.substr(0, tb.find("filmGrainSeed")));
}

TEST_F(CameraPostFile, WhatAFileLeavesOutComesBackToItsDefault)
{
    struct Case {
        const char* name;
        std::string text;
        int toneMap;
        float exposure;
    };
    // Expected values for missing keys are the defaults: tone map 0 and exposure 1. In the last
    // case 77 is brought down to 4, the highest tone map, and the key after it on the same line is
    // still read, giving exposure 3.
    const Case cases[] = {
        {"empty file", "", 0, 1.0f},
        {"one key", "toneMap 2\r\n", 2, 1.0f},
        {"text after a zero byte is ignored", std::string("toneMap 1\r\n\0brightness 1 1 1 9\r\n", 34), 1, 1.0f},
        {"out-of-range tone map", "toneMap 77 brightness 1 1 1 3", 4, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before fromFile opens it.
        std::ofstream(mPath, std::ios::binary | std::ios::trunc).write(c.text.data(), (std::streamsize)c.text.size());
        SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
        PostEffect& p = camera->getPostEffect();
        // Neither key occurs in any of the cases, so these values must be gone after loading;
        // without them the zero checks below would pass on an untouched effect.
        p.vignetteCurve = 0.7f;
        p.barrel = 0.3f;
        const uint32_t seed = p.filmGrainSeed;
        ASSERT_TRUE(p.fromFile(mPath.c_str()));
        EXPECT_EQ(p.toneMap, c.toneMap);
        EXPECT_EQ(p.brightness.w, c.exposure);
        EXPECT_EQ(p.vignetteCurve, 0.0f);
        EXPECT_EQ(p.barrel, 0.0f);
        EXPECT_EQ(p.filmGrainSeed, seed);
    }
}

TEST_F(CameraPostFile, CancelledOrFailedFilesChangeNothing)
{
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
    PostEffect& p = camera->getPostEffect();
    p.toneMap = 2;
    const std::string before = textOf(p);

    // Cancelled panels: nothing read, nothing written.
    CameraSceneObject::onLoadPost(nullptr, camera.get());
    CameraSceneObject::onSavePost(nullptr, camera.get());
    EXPECT_EQ(sPanelsShown, 2);
    EXPECT_EQ(textOf(p), before);
    // An empty folder listing shows that the cancelled save did not even create a file.
    std::vector<std::string> listed;
    FileSystem::listDirectory(listed, mFolder.c_str(), FileType::ANY);
    EXPECT_TRUE(listed.empty());

    // A file that cannot be opened, and one too large to be a preset.
    sPanelAnswer = mFolder + "/absent.lqpost";
    CameraSceneObject::onLoadPost(nullptr, camera.get());
    EXPECT_EQ(textOf(p), before);
    std::ofstream(mPath, std::ios::binary).close();
    // This gives 2 << 30 = 2147483648 bytes, one more than a signed 32-bit size can hold.
    ASSERT_EQ(::truncate(mPath.c_str(), int64_t(2) << 30), 0);  // sparse: no disk used
    sPanelAnswer = mPath;
    CameraSceneObject::onLoadPost(nullptr, camera.get());
    EXPECT_EQ(textOf(p), before);

    // A save that cannot complete leaves the preset that was there.
    std::ofstream(mPath, std::ios::binary | std::ios::trunc) << "toneMap 3\r\n";
    ::chmod(mFolder.c_str(), 0500);
    const bool writable = ::access(mFolder.c_str(), W_OK) == 0;  // root ignores the mode
    // Mode 0500 bars creating or renaming entries in the folder but not writing to an existing
    // file. The check therefore also fails for a save that overwrites the preset in place: the
    // camera's tone map is 2 while the file says 3.
    if (!writable) {
        CameraSceneObject::onSavePost(nullptr, camera.get());
        EXPECT_EQ(readFile(mPath), "toneMap 3\r\n");
    }
    ::chmod(mFolder.c_str(), 0700);
    // The parent folder does not exist. The save must fail without creating it, and the earlier
    // preset must stay as it was.
    sPanelAnswer = mFolder + "/missing/look.lqpost";
    CameraSceneObject::onSavePost(nullptr, camera.get());
    EXPECT_EQ(readFile(mPath), "toneMap 3\r\n");
    EXPECT_FALSE(FileSystem::fileExists((mFolder + "/missing").c_str()));
}

TEST_F(CameraPostFile, SetPostEffectCopiesEverythingAndOutlivesTheSource)
{
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
    auto source = std::make_unique<PostEffect>();
    source->bloomSize = 0.3f;
    source->filmGrainSeed = 1234;
    source->chromaticAberration = {0.1f, 0.2f, 0.3f, 0.4f};
    source->colorCurve.blue.handles = {{0, 1, 0}, {1, 0, 0}};
    source->filmGrainCurve.master.handles = {{0, 0.1f, 0}, {1, 0.8f, 0}};
    const std::string expected = textOf(*source);
    // Taken before the copy, so the pointer check below compares against the table the source
    // really held.
    const TextureResource* lut = source->colorCurve.getLUT();

    camera->setPostEffect(*source);
    PostEffect& p = camera->getPostEffect();
    EXPECT_EQ(p.colorCurve.getLUT(), lut);  // shared, not rebuilt
    // Destroying the source first means the checks that follow can only pass on data the camera
    // holds itself or shares ownership of.
    source.reset();
    EXPECT_EQ(textOf(p), expected);
    // Unlike loading a file, copying a whole effect brings the seed along.
    EXPECT_EQ(p.filmGrainSeed, 1234u);
    for (int i = 0; i < PostEffect::kCurveCount; ++i)
        EXPECT_NE(p.getCurve(i), nullptr);
    // Pins the curve numbering across both groups: index 3 is the last colour curve checked here,
    // and index 4 is the grain master curve with its first handle at 0.1.
    EXPECT_EQ(p.getCurve(3), &p.colorCurve.blue);
    EXPECT_EQ(p.getCurve(4)->handles[0].y, 0.1f);
}

// Needs no fixture because no panel is involved. The folder is a relative path, so the test must
// run from a directory that contains data/post.
TEST(CameraPostPresets, ShippedPresetsReadAndChangeTheLook)
{
    std::vector<std::string> presets;
    ASSERT_TRUE(FileSystem::listDirectory(presets, "data/post", FileType::TypeList(FileType::TYPE_LQPOST)));
    ASSERT_GE(presets.size(), 3u);
    const std::string defaults = textOf(PostEffect());
    for (const std::string& path : presets) {
        SCOPED_TRACE(path);
        PostEffect p;
        const uint32_t seed = p.filmGrainSeed;
        ASSERT_TRUE(p.fromFile(path.c_str()));
        PostEffect plain;
        // Both effects get the same seed; otherwise a differing seed alone would make the texts
        // unequal and a preset that changes nothing would pass.
        plain.filmGrainSeed = seed;
        EXPECT_NE(textOf(p), textOf(plain));
    }
}

}  // namespace
}  // namespace qorv
