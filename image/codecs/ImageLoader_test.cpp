/*
 * Tests how ImageLoader picks codecs by file name, what it logs, and what a refused write leaves
 * on disk. Each test works in its own StreamTestFolder, and a LogCapture has to be in scope around
 * the call whose messages are checked.
 */
#include "image/codecs/ImageLoader.h"

#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using testing::StreamTestFolder;

TEST(ImageLoader, ExtensionsPickTheCodecWithoutRegardToCase)
{
    StreamTestFolder folder;
    // An alpha of 200 makes the round trip cover pixels that are not opaque.
    SmartReference<Image> image = testing::makeImage(2, 2, ImageFormat::BGRA8, std::vector<uint8_t>(16, 200));
    const std::string path = folder.file("picture.PnG");
    ASSERT_TRUE(ImageLoader::writeFile(image, path.c_str()));
    const std::string png = StreamTestFolder::get(path);
    // Bytes 1 to 3 of the PNG signature are these letters, so the mixed-case name did reach the
    // PNG writer.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    SmartReference<Image> back = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(testing::levelBytes(*back), testing::levelBytes(*image));

    // The same bytes under a TGA name go to the TGA reader, which refuses them.
    const std::string disguised = folder.file("photo.tga");
    StreamTestFolder::put(disguised, png);
    testing::LogCapture log;
    EXPECT_FALSE(ImageLoader::readFile(disguised.c_str()));
    EXPECT_TRUE(log.contains("cannot understand this TGA file"));
}

TEST(ImageLoader, OpenFailuresAreReportedOnlyWhenAsked)
{
    StreamTestFolder folder;
    const std::string missing = folder.file("missing.png");
    {
        // The inner scope ends this capture before the next begins, which keeps the silent call
        // apart from the reported one.
        testing::LogCapture log;
        EXPECT_FALSE(ImageLoader::readFile(missing.c_str(), false));
        EXPECT_FALSE(log.contains("cannot open image"));
    }
    testing::LogCapture log;
    EXPECT_FALSE(ImageLoader::readFile(missing.c_str(), true));
    EXPECT_TRUE(log.contains(("cannot open image " + missing).c_str()));
    EXPECT_FALSE(ImageLoader::readFile(nullptr));
    const std::string unknown = folder.file("notes.txt");
    // The file must exist, or the open would fail before the extension is looked at.
    StreamTestFolder::put(unknown, "x");
    EXPECT_FALSE(ImageLoader::readFile(unknown.c_str()));
    EXPECT_TRUE(log.contains("cannot determine file type of image"));
}

TEST(ImageLoader, RefusedWritesLeaveFilesUntouched)
{
    StreamTestFolder folder;
    SmartReference<Image> image = testing::makeImage(2, 2, ImageFormat::BGRA8);
    for (const char* name : {"a.bmp", "a.tif", "a.hdr"}) {
        testing::LogCapture log;
        EXPECT_FALSE(ImageLoader::writeFile(image, folder.file(name).c_str()));
        EXPECT_TRUE(log.contains("cannot determine file type of image to be written, or incompatible"));
    }
    // A format the codec refuses: the existing file keeps its bytes, nothing else appears.
    const std::string existing = folder.file("keep.png");
    StreamTestFolder::put(existing, "old bytes");
    SmartReference<Image> floats = testing::makeImage(2, 2, ImageFormat::RGBA_FLOAT32);
    EXPECT_FALSE(ImageLoader::writeFile(floats, existing.c_str()));
    EXPECT_EQ(StreamTestFolder::get(existing), "old bytes");
    // This also shows that the three refused names above created nothing.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"keep.png"}));
    EXPECT_FALSE(ImageLoader::writeFile(nullptr, folder.file("null.png").c_str()));
    // The null image was refused too, and null.png did not appear.
    EXPECT_EQ(folder.entries().size(), 1u);
}

}  // namespace
}  // namespace qorv
