// A material surface copied in one program and pasted in another, through the X
// clipboard: the copying program offers the surface payload, which other programs list
// among the clipboard's targets, and the second program's "Paste Surface Data" takes
// the colours and the invert switch. MaterialSurfaceClipboardXvfbSession starts a
// private X server and runs the MaterialSurfaceClipboardDisplay tests of this binary
// inside it; run alone, those tests skip.
#include "texproject/ui/MaterialSurfaceEditor.h"

#include "app/WindowSystem.h"
#include "app/WindowSystem_testutil.h"
#include "image/ui/TextureBox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qorv {
namespace {

using namespace qorv::testing;

constexpr const char* kSurfaceUnderXvfb = "LANTRIX_SURFACE_UNDER_XVFB";
constexpr const char* kSurfaceRole = "LANTRIX_SURFACE_CLIPBOARD_ROLE";
constexpr int32_t kAlbedo = 2, kRoughness = 5;

TEST(MaterialSurfaceClipboardXvfbSession, ClipboardTestsPassInsideXvfb)
{
    if (std::getenv(kSurfaceUnderXvfb))
        GTEST_SKIP() << "already inside the X server";
    if (!privateXServerAvailable())
        GTEST_SKIP() << "Xvfb is not installed: the surface clipboard test between programs did not run";
    std::string log;
    const int status = runUnderXvfb("MaterialSurfaceClipboardDisplay.*", kSurfaceUnderXvfb, 60000, log);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("[  FAILED  ]"), std::string::npos) << log;
    EXPECT_NE(log.find("[  PASSED  ]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[  SKIPPED ]"), std::string::npos) << log;
}

// The copying program: a surface with a red albedo, a grey roughness and the albedo
// inverted is copied, then "ready"; it serves the clipboard until its input closes.
TEST(MaterialSurfaceClipboardDisplayRole, Copier)
{
    const char* role = std::getenv(kSurfaceRole);
    if (!role || std::strcmp(role, "copy") != 0)
        GTEST_SKIP() << "runs as the second program of a clipboard test";
    WindowSystem::setHeadless(false);
    MaterialSurface surface;
    surface.setColor(kAlbedo, vec4(0.9f, 0.1f, 0.2f, 1.0f));
    surface.setColor(kRoughness, vec4(0.3f, 0.3f, 0.3f, 1.0f));
    surface.channel(kAlbedo).toggleInvert();
    ChannelBitmask active((1u << kAlbedo) | (1u << kRoughness));
    {
        SmartReference<MaterialSurfaceEditor> editor(
            new MaterialSurfaceEditor(&surface, &active, ChannelBitmask(0xFFFFFFu), MaterialSurfaceEditor::Fill));
        editor->finalizeUI();
        editor->copyToClipboard();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    TextureBox::releaseWindows();
}

class MaterialSurfaceClipboardDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv(kSurfaceUnderXvfb) || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the X server that MaterialSurfaceClipboardXvfbSession starts";
        WindowSystem::setHeadless(false);
    }
    void TearDown() override { TextureBox::releaseWindows(); }
};

TEST_F(MaterialSurfaceClipboardDisplay, ASurfaceCopiedInOneProgramPastesInAnother)
{
    SpawnOptions options;
    options.pipeInput = true;
    options.pipeOutput = true;
    options.environment = {std::string(kSurfaceRole) + "=copy"};
    Child copier;
    ASSERT_TRUE(spawn({selfExecutable(), "--gtest_filter=MaterialSurfaceClipboardDisplayRole.Copier"}, options, copier));
    bool ready = false;
    for (int i = 0; i < 100000 && !ready; ++i)
        ready = readLine(copier.output, 30000) == "ready";
    ASSERT_TRUE(ready);

    const std::string xclip = findProgram("xclip");
    ASSERT_FALSE(xclip.empty()) << "xclip is not installed";
    SpawnOptions readOptions;
    readOptions.pipeOutput = true;
    readOptions.quietErrors = true;
    Child reader;
    ASSERT_TRUE(spawn({xclip, "-selection", "clipboard", "-t", "TARGETS", "-o"}, readOptions, reader));
    const std::string targets = readAll(reader.output, 20000);
    close(reader.output);
    waitExit(reader.pid, 10000);
    EXPECT_NE(targets.find(std::string("application/qorv-lq4-") + MaterialSurfaceEditor::kPayloadKind + "\n"),
              std::string::npos)
        << targets;

    // This program pastes it whole over a surface of its own.
    MaterialSurface surface;
    surface.setColor(kAlbedo, vec4(0.0f, 0.0f, 1.0f, 1.0f));
    ChannelBitmask active(1u << kAlbedo);
    SmartReference<MaterialSurfaceEditor> editor(
        new MaterialSurfaceEditor(&surface, &active, ChannelBitmask(0xFFFFFFu), MaterialSurfaceEditor::Fill));
    editor->finalizeUI();
    EXPECT_TRUE(editor->canPasteChannel());
    ASSERT_TRUE(editor->pasteFromClipboard());
    EXPECT_NEAR(surface.getColor(kAlbedo).x, 0.9f, 1e-6f);
    EXPECT_NEAR(surface.getColor(kAlbedo).z, 0.2f, 1e-6f);
    EXPECT_NEAR(surface.getColor(kRoughness).x, 0.3f, 1e-6f);
    EXPECT_TRUE(surface.channel(kAlbedo).getInvert());
    editor = nullptr;

    close(copier.input);
    readAll(copier.output, 10000);
    close(copier.output);
    EXPECT_EQ(waitExit(copier.pid, 20000), 0);
}

}  // namespace
}  // namespace qorv
