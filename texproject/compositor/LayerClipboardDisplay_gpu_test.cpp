// Copied layers as other desktop programs see them, through the X clipboard, on the
// device: the copying program offers the layers' payloads and a PNG picture of the
// first layer, which a second program reads and decodes. LayerClipboardXvfbSession
// starts a private X server and runs the LayerClipboardDisplay tests of this binary
// inside it; run alone, those tests skip.
#include "texproject/compositor/GraphCompositor.h"

#include "app/WindowSystem.h"
#include "app/WindowSystem_testutil.h"
#include "image/Image.h"
#include "image/texture/SparseImageGpu.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorFillTestSupport.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace qorv {
namespace {

using namespace qorv::testing;

// The first variable marks a run inside the private X server; the second tells a child process
// which part to play.
constexpr const char* kLayersUnderXvfb = "LANTRIX_LAYERS_UNDER_XVFB";
constexpr const char* kLayersRole = "LANTRIX_LAYERS_CLIPBOARD_ROLE";
constexpr uint32_t kClipSide = 256;

TEST(LayerClipboardXvfbSession, ClipboardTestsPassInsideXvfb)
{
    // The inner run sets this variable, which keeps it from starting another X server.
    if (std::getenv(kLayersUnderXvfb))
        GTEST_SKIP() << "already inside the X server";
    if (!privateXServerAvailable())
        GTEST_SKIP() << "Xvfb is not installed: the layer clipboard tests between programs did not run";
    std::string log;
    // The dot in the filter leaves out LayerClipboardDisplayRole, whose test is started as a
    // separate process by the display test.
    const int status = runUnderXvfb("LayerClipboardDisplay.*", kLayersUnderXvfb, 120000, log);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("[  FAILED  ]"), std::string::npos) << log;
    EXPECT_NE(log.find("[  PASSED  ]"), std::string::npos) << log;
    // A run in which tests were skipped still exits with 0 and prints a PASSED line, so skips must
    // be looked for separately.
    EXPECT_EQ(log.find("[  SKIPPED ]"), std::string::npos) << log;
}

// The copying program: a project of one 256 x 256 tile whose red fill layer is copied
// (payloads and picture), then "ready", serving the clipboard until its input closes.
class LayerClipboardDisplayRole : public rux::test::GpuTest {};

TEST_F(LayerClipboardDisplayRole, Copier)
{
    const char* role = std::getenv(kLayersRole);
    if (!role || std::strcmp(role, "copy") != 0)
        GTEST_SKIP() << "runs as the second program of a clipboard test";
    WindowSystem::setHeadless(false);
    // The factory is in place only while the project is constructed, then removed so that it
    // affects nothing created later.
    Compositor::setFactory(&GraphCompositor::create);
    auto project = std::make_unique<LayerProject>();
    Compositor::setFactory(nullptr);
    // Bit 2 and activeChannel 2 name the same channel. The root layer and the red layer get the
    // same mask, so the fill applies to the channel in use.
    project->channels = ChannelBitmask(1u << 2);
    project->getRootLayer()->channels = project->channels;
    project->activeChannel = 2;
    PaintingTileDesc desc;
    desc.width = desc.height = kClipSide;
    project->paintingTiles.push_back(PaintingTile(desc, true, project.get()));
    project->options.tiles.push_back(desc);
    SmartReference<Layer> red(new Layer);
    red->name = "Red";
    red->uid = Layer::generateUID();
    auto* fill = new CompositorTestFillEffect(vec4(1.0f, 0.0f, 0.0f, 1.0f));
    // The effect learns its owner first; the layer then holds the reference to it.
    fill->setOwner(red.get());
    red->effect = SmartReference<LayerEffect>(fill);
    red->channels = project->channels;
    // The link is made in both directions: the layer names its parent, and the parent lists it as
    // a child.
    red->parent = project->getRootLayer();
    project->getRootLayer()->colorChildren.push_back(red);
    LayerProject::selected = project.get();
    project->select(red.get());
    LayerUtil::copySelectedLayers(red.get());
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush the parent could wait for "ready" while
    // this process waits for its input to close.
    std::fflush(stdout);
    char c;
    // Blocks until the parent closes its end and read returns 0. That keeps the process, and with
    // it the clipboard offer, alive for as long as the parent reads.
    while (read(0, &c, 1) > 0) {
    }
    // Cleared before the project is destroyed so the global does not point at freed memory. The
    // GPU programs go last, once the project has finished with them.
    LayerProject::selected = nullptr;
    project.reset();
    releaseSparseImageGpuPrograms();
}

class LayerClipboardDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (!std::getenv(kLayersUnderXvfb) || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the X server that LayerClipboardXvfbSession starts";
        WindowSystem::setHeadless(false);
    }
};

// Reads the clipboard in one format through a separate xclip process. An empty string means the
// process could not start or gave no output, so callers see a failed comparison.
std::string layerClipboardRead(const std::string& xclip, const char* target)
{
    SpawnOptions options;
    options.pipeOutput = true;
    options.quietErrors = true;
    Child reader;
    if (!spawn({xclip, "-selection", "clipboard", "-t", target, "-o"}, options, reader))
        return std::string();
    const std::string out = readAll(reader.output, 20000);
    close(reader.output);
    waitExit(reader.pid, 10000);
    return out;
}

TEST_F(LayerClipboardDisplay, CopiedLayersOfferTheirPayloadsAndAPictureToOtherPrograms)
{
    SpawnOptions options;
    options.pipeInput = true;
    options.pipeOutput = true;
    options.environment = {std::string(kLayersRole) + "=copy"};
    Child copier;
    ASSERT_TRUE(spawn({selfExecutable(), "--gtest_filter=LayerClipboardDisplayRole.Copier"}, options, copier));
    bool ready = false;
    // The child's test framework prints its own lines first, so lines are read until "ready"
    // appears. The loop count ends the wait if it never does.
    for (int i = 0; i < 100000 && !ready; ++i)
        ready = readLine(copier.output, 30000) == "ready";
    ASSERT_TRUE(ready);

    const std::string xclip = findProgram("xclip");
    ASSERT_FALSE(xclip.empty()) << "xclip is not installed";
    const std::string targets = layerClipboardRead(xclip, "TARGETS");
    // The types are listed one per line. The newline in each pattern stops a longer name with the
    // same beginning from matching.
    for (const char* type : {"application/qorv-lq4-Layers\n", "application/qorv-lq4-Layer-Deps\n", "image/png\n"})
        EXPECT_NE(targets.find(type), std::string::npos) << type << " in " << targets;
    const std::string png = layerClipboardRead(xclip, "image/png");
    // Compares the eight-byte PNG signature; an empty or shorter reply compares unequal and fails.
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "a PNG file";

    // This program decodes the picture: the tile's size, the layer's red.
    SmartReference<Image> picture;
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(picture));
    // Settles the byte order before raw bytes are read: in BGRA, p[2] is red and p[0] is blue.
    ASSERT_EQ(picture->getFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(picture->getWidth(), kClipSide);
    EXPECT_EQ(picture->getHeight(), kClipSide);
    // The texel at (128, 128), in the middle of the picture.
    const uint8_t* p = picture->getData() + (kClipSide / 2) * picture->getRowSize() + (kClipSide / 2) * 4;
    EXPECT_EQ(int(p[2]), 255);
    EXPECT_EQ(int(p[1]), 0);
    EXPECT_EQ(int(p[0]), 0);
    EXPECT_EQ(int(p[3]), 255);

    // Closing the input ends the copier's read loop. Its remaining output is drained before the
    // pipe is closed, so it can print its results and exit with 0.
    close(copier.input);
    readAll(copier.output, 10000);
    close(copier.output);
    EXPECT_EQ(waitExit(copier.pid, 20000), 0);
}

}  // namespace
}  // namespace qorv
