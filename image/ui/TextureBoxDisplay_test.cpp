// The texture box's copy and paste on a real X display. TextureBoxXvfbSession starts a
// private X server and runs the TextureBoxDisplay tests of this binary
// inside it; run alone, those tests skip. A second run of this binary copies a texture
// from its own box; xclip reads the picture as image/png the way other desktop programs
// do, and this process pastes the texture reference into its box.
#include "app/WindowSystem.h"
#include "app/WindowSystem_testutil.h"
#include "core/MemoryStream.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureTestSupport_test.h"
#include "image/ui/TextureBox.h"
#include "image/ui/TextureBoxInternal.h"
#include "image/ui/UIServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace qorv {
namespace {

using namespace qorv::testing;

constexpr const char* kUnderXvfb = "LANTRIX_TEXTUREBOX_UNDER_XVFB";
constexpr const char* kRole = "LANTRIX_TEXTUREBOX_ROLE";
constexpr const char* kPicture = "LANTRIX_TEXTUREBOX_PICTURE";

TEST(TextureBoxXvfbSession, DisplayTestsPassInsideXvfb)
{
    if (std::getenv(kUnderXvfb))
        GTEST_SKIP() << "already inside the X server";
    if (!privateXServerAvailable())
        GTEST_SKIP() << "Xvfb is not installed: the texture box clipboard tests did not run";
    std::string log;
    const int status = runUnderXvfb("TextureBoxDisplay.*", kUnderXvfb, 240000, log);
    for (size_t at = log.find("[  SKIPPED ]"); at != std::string::npos; at = log.find("[  SKIPPED ]", at))
        log.replace(at, 12, "[  skipped ]");
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("[  FAILED  ]"), std::string::npos) << log;
    EXPECT_NE(log.find("[  PASSED  ]"), std::string::npos) << log;
}

class TextureBoxDisplay : public TextureProjectTest {
protected:
    void SetUp() override
    {
        if (!std::getenv(kUnderXvfb) || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the X server that TextureBoxXvfbSession starts";
        TextureProjectTest::SetUp();
        if (IsSkipped())
            return;
        WindowSystem::setHeadless(false);
        for (const char* name : {"textureboxempty.tga", "textureboxmixed.tga", "textureboxudimoverlay.tga"})
            GUIDraw::setTextureSize(name, 36, 36, false);
    }
    void TearDown() override
    {
        TextureBox::releaseWindows();
        UIServices::clearWindows();
        TextureProjectTest::TearDown();
    }
    TextureBox::TextureRef load(const std::string& path)
    {
        SmartReference<Resource> r = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
        return TextureBox::TextureRef(static_cast<TextureResource*>(r.get()));
    }
};

// The copying program: loads the picture named by the environment into a box, copies
// it, prints "ready" and serves the clipboard until its standard input closes.
TEST_F(TextureBoxDisplay, CopierRole)
{
    const char* role = std::getenv(kRole);
    if (!role || std::strcmp(role, "copy") != 0)
        GTEST_SKIP() << "runs as the second program of the copy-and-paste test";
    TextureBox::TextureRef slot = load(std::getenv(kPicture));
    ASSERT_TRUE(slot);
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    box.trackValue(slot, rux::TextureDesc(), 0);
    box.copyTexture(box.getTexture());
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
}

TEST_F(TextureBoxDisplay, TextureTravelsBetweenTwoProgramsAsPictureAndReference)
{
    if (std::getenv(kRole))
        GTEST_SKIP() << "the copier runs only its own test";
    const std::string xclip = findProgram("xclip");
    if (xclip.empty())
        GTEST_SKIP() << "xclip is not installed";
    // A picture whose rows differ, so a flipped copy shows.
    SmartReference<Image> picture(new Image(ImageDesc(6, 4, ImageFormat::BGRA8)));
    for (uint64_t i = 0; i < picture->getDataSize(); ++i)
        picture->getData()[i] = uint8_t(i * 11 + 3) | 0x80;
    const std::string path = mProject + "copied.png";
    ASSERT_TRUE(ImageLoader::writeFile(picture.get(), path.c_str()));
    SmartReference<Image> expected = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(expected);

    SpawnOptions options;
    options.pipeInput = true;
    options.pipeOutput = true;
    options.environment = {std::string(kRole) + "=copy", std::string(kPicture) + "=" + path};
    Child copier;
    ASSERT_TRUE(spawn({selfExecutable(), "--gtest_filter=TextureBoxDisplay.CopierRole"}, options, copier));
    bool ready = false;
    // The other program logs its start-up before it is ready: read past all of it.
    for (int i = 0; i < 100000 && !ready; ++i)
        ready = readLine(copier.output, 10000) == "ready";
    ASSERT_TRUE(ready);

    Child reader;
    SpawnOptions readOptions;
    readOptions.pipeOutput = true;
    readOptions.quietErrors = true;
    ASSERT_TRUE(spawn({xclip, "-selection", "clipboard", "-o", "-t", "image/png"}, readOptions, reader));
    const std::string png = readAll(reader.output, 10000);
    close(reader.output);
    EXPECT_EQ(waitExit(reader.pid, 10000), 0);
    MemoryReadStream stream(png.data(), (int64_t)png.size());
    SmartReference<Image> pasted = ImageLoader::readStreamPNG(stream);
    ASSERT_TRUE(pasted) << png.size() << " bytes";
    ASSERT_EQ(expected->getWidth(), pasted->getWidth());
    ASSERT_EQ(expected->getHeight(), pasted->getHeight());
    ASSERT_EQ(expected->getDataSize(), pasted->getDataSize());
    EXPECT_EQ(0, std::memcmp(expected->getData(), pasted->getData(), expected->getDataSize()));

    // This program never loaded the file: the paste loads it from the reference.
    EXPECT_TRUE(TextureBox::canPasteTexture());
    TextureBox::TextureRef slot;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    box.trackValue(slot, rux::TextureDesc(), 0);
    box.pasteTexture();
    ASSERT_TRUE(slot);
    EXPECT_EQ(path, slot->getName());

    close(copier.input);
    readAll(copier.output, 10000);
    close(copier.output);
    EXPECT_EQ(waitExit(copier.pid, 10000), 0);
}

}  // namespace
}  // namespace qorv
