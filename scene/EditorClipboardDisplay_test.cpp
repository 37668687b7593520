// Scene objects and materials copied in one program and pasted in another, through the
// X clipboard.
// XvfbSession starts a private X server and runs the ClipboardDisplay tests of this
// binary inside it; run alone, those tests skip.
#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "app/WindowSystem_testutil.h"
#include "core/FileSystem.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/MaterialPalette.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace qorv {
namespace {

using namespace qorv::testing;

constexpr const char* kUnderXvfb = "LANTRIX_UNDER_XVFB";
constexpr const char* kRole = "LANTRIX_CLIPBOARD_ROLE";

TEST(XvfbSession, ClipboardTestsPassInsideXvfb)
{
    if (std::getenv(kUnderXvfb))
        GTEST_SKIP() << "already inside the X server";
    if (!privateXServerAvailable())
        GTEST_SKIP() << "Xvfb is not installed: the scene clipboard tests between programs did not run";
    std::string log;
    const int status = runUnderXvfb("ClipboardDisplay.*", kUnderXvfb, 120000, log);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("[  FAILED  ]"), std::string::npos) << log;
    EXPECT_NE(log.find("[  PASSED  ]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[  SKIPPED ]"), std::string::npos) << log;
}

// The copying program: copies two objects, says "ready" and serves the clipboard
// until its standard input closes.
TEST(ClipboardDisplayRole, Copier)
{
    const char* role = std::getenv(kRole);
    if (!role || std::strcmp(role, "copy") != 0)
        GTEST_SKIP() << "runs as the second program of a clipboard test";
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    Editor editor;
    Editor::Main = &editor;
    editor.init(3);
    FileSystem::setProjectDirectory("/projects/scene-copier");
    Scene* scene = editor.getScene();
    for (const char* name : {"Crate", "Barrel"}) {
        SmartReference<GroupSceneObject> object(new GroupSceneObject(scene));
        object->name = name;
        scene->addObject(object);
        editor.selectObject(object.get(), true);
    }
    editor.copySelection();
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    Editor::Main = nullptr;
}

// The copying program of a material: the palette copies "Blue", says "ready" and
// serves the clipboard until its standard input closes.
TEST(ClipboardDisplayRole, MaterialCopier)
{
    const char* role = std::getenv(kRole);
    if (!role || std::strcmp(role, "copy-material") != 0)
        GTEST_SKIP() << "runs as the second program of a clipboard test";
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    Editor editor;
    Editor::Main = &editor;
    editor.init(3);
    SmartReference<Material> blue = editor.getScene()->materials.create("Blue", nullptr, true);
    ASSERT_TRUE(blue);
    ASSERT_TRUE(MaterialPalette::copyMaterial(blue.get()));
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    Editor::Main = nullptr;
}

class ClipboardDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv(kUnderXvfb) || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the X server that XvfbSession starts";
        WindowSystem::setHeadless(false);
    }

    // Starts this test program again in a copying role and waits until it has copied.
    // It logs its start-up before it is ready: read past all of it.
    static void startCopier(const char* role, const char* filter, Child& copier)
    {
        SpawnOptions options;
        options.pipeInput = true;
        options.pipeOutput = true;
        options.environment = {std::string(kRole) + "=" + role};
        ASSERT_TRUE(spawn({selfExecutable(), std::string("--gtest_filter=") + filter}, options, copier));
        bool ready = false;
        for (int i = 0; i < 100000 && !ready; ++i)
            ready = readLine(copier.output, 10000) == "ready";
        ASSERT_TRUE(ready);
    }

    // What another desktop program reads from the clipboard under the type.
    static void readClipboard(const char* type, std::string& text)
    {
        const std::string xclip = findProgram("xclip");
        ASSERT_FALSE(xclip.empty()) << "xclip is not installed";
        SpawnOptions readOptions;
        readOptions.pipeOutput = true;
        readOptions.quietErrors = true;
        Child reader;
        ASSERT_TRUE(spawn({xclip, "-selection", "clipboard", "-t", type, "-o"}, readOptions, reader));
        text = readAll(reader.output, 10000);
        close(reader.output);
        EXPECT_EQ(waitExit(reader.pid, 10000), 0);
    }

    // A pasting editor without the background work a test does not wait for.
    static void bootEditor(Editor& editor)
    {
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        Preferences::Global.libraryAutoUpdate = false;
        Editor::Main = &editor;
        editor.init(3);
    }

    // Lets the copier go and waits for it to end well.
    static void endCopier(Child& copier)
    {
        close(copier.input);
        readAll(copier.output, 10000);
        close(copier.output);
        EXPECT_EQ(waitExit(copier.pid, 10000), 0);
    }
};

TEST_F(ClipboardDisplay, ObjectsCopiedInOneProgramPasteInAnother)
{
    Child copier;
    ASSERT_NO_FATAL_FAILURE(startCopier("copy", "ClipboardDisplayRole.Copier", copier));

    // Another desktop program sees our payload under its own type.
    std::string payload;
    ASSERT_NO_FATAL_FAILURE(readClipboard("application/qorv-lq4-SceneObjects", payload));
    EXPECT_NE(payload.find("Crate"), std::string::npos);
    EXPECT_NE(payload.find("Barrel"), std::string::npos);

    Editor editor;
    bootEditor(editor);
    editor.pasteSelection(nullptr);
    Scene* scene = editor.getScene();
    EXPECT_NE(scene->findObjectByName("Crate 1"), nullptr);
    EXPECT_NE(scene->findObjectByName("Barrel 1"), nullptr);
    EXPECT_EQ(editor.getSelectedObjects().size(), 2u);
    Editor::Main = nullptr;
    endCopier(copier);
}

// A material copied in another program: desktop programs see it under its own type,
// and the paste makes a new material whose name the pasting scene does not hold yet.
TEST_F(ClipboardDisplay, AMaterialCopiedInOneProgramPastesInAnotherUnderAFreeName)
{
    Child copier;
    ASSERT_NO_FATAL_FAILURE(startCopier("copy-material", "ClipboardDisplayRole.MaterialCopier", copier));

    std::string targets;
    ASSERT_NO_FATAL_FAILURE(readClipboard("TARGETS", targets));
    EXPECT_NE(targets.find("application/qorv-lq4-Material\n"), std::string::npos) << targets;

    Editor editor;
    bootEditor(editor);
    Scene* scene = editor.getScene();
    ASSERT_TRUE(scene->materials.create("Blue", nullptr, true));
    MaterialPalette palette;
    SmartReference<Material> pasted = palette.onPasteMaterial(false);
    ASSERT_TRUE(pasted);
    EXPECT_NE(pasted->name, "Blue");
    EXPECT_EQ(pasted->name.rfind("Blue", 0), 0u) << pasted->name;
    EXPECT_EQ(scene->materials.get(pasted->name.c_str()), pasted.get());
    Editor::Main = nullptr;
    endCopier(copier);
}

}  // namespace
}  // namespace qorv
