/*
 * These tests drive the static WindowSystem interface with no display present: message boxes, the
 * mouse cursor stack, mouse locking, the clipboard and desktop capture. The fixture removes the
 * display variables and turns headless mode on before every test body. Clipboard tests either go
 * through WindowSystem both ways, or put and get raw bytes with platform::Clipboard on one side,
 * so that the stored form is checked and not only a round trip. Payload tests add the serializer:
 * a block is written to a CopyPayload stream, or built by hand, and then read from the
 * PastePayload that comes back. The headless flag and the clipboard are state shared by these
 * calls, so the order of steps inside a test matters.
 */
#include "app/WindowSystem.h"

#include "app/WindowSystemPayload.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/Image.h"
#include "platform/linux/PNGCodec.h"
#include "platform/linux/X11Clipboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qorv {
namespace {

// Without a display the clipboard lives inside the process and nothing is shown.
class WindowSystemNoDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // X11 and Wayland clients find their server through these variables, so the desktop of
        // whoever runs the tests stays out of play.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Set again for each test, because two of the tests switch it off and leave it off.
        WindowSystem::setHeadless(true);
    }
};

// Bytes are in the image's own order, bottom row first. At most the image's data size is copied,
// so a longer list is cut; a shorter or empty one leaves the remaining pixels as create made them.
SmartReference<Image> makeImage(uint32_t width, uint32_t height, uint8_t format, const std::vector<uint8_t>& bytes)
{
    SmartReference<Image> image(Image::create({width, height, format}));
    if (image && !bytes.empty())
        std::memcpy(image->getData(), bytes.data(), std::min<size_t>(bytes.size(), image->getDataSize()));
    return image;
}

// Copies the pixels into a vector so that EXPECT_EQ compares contents, not addresses.
std::vector<uint8_t> imageBytes(const Image& image)
{
    return std::vector<uint8_t>(image.getData(), image.getData() + image.getDataSize());
}

TEST_F(WindowSystemNoDisplay, HeadlessAnswersEveryQuestionYesAtOnce)
{
    for (auto type : {WindowSystem::DIALOG_OK, WindowSystem::DIALOG_OK_CANCEL, WindowSystem::DIALOG_YES_NO,
                      WindowSystem::DIALOG_YES_NO_CANCEL})
        EXPECT_EQ(WindowSystem::dialogBox(type, "Really?", "Question"), WindowSystem::DIALOG_RESULT_AFFIRMATIVE);
    // A null message and a null title must be accepted too.
    EXPECT_EQ(WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO, nullptr, nullptr),
              WindowSystem::DIALOG_RESULT_AFFIRMATIVE);
    // WindowSystem and FileSystem have to agree on headless mode; setting it through WindowSystem
    // changes both answers.
    EXPECT_TRUE(FileSystem::isHeadless());
    WindowSystem::setHeadless(false);
    EXPECT_FALSE(WindowSystem::getHeadless());
    EXPECT_FALSE(FileSystem::isHeadless());
}

// Neither headless nor able to show a box, the call must answer cancel, so that a destructive
// action does not go ahead without anyone having agreed.
TEST_F(WindowSystemNoDisplay, QuestionsWithoutADisplayAreNotTakenAsYes)
{
    WindowSystem::setHeadless(false);
    EXPECT_EQ(WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO, "Delete everything?", "Question"),
              WindowSystem::DIALOG_RESULT_CANCEL);
}

TEST_F(WindowSystemNoDisplay, CursorStackStaysWithinItsRoom)
{
    EXPECT_EQ(WindowSystem::getMouseCursor(), 0);
    EXPECT_FALSE(WindowSystem::popMouseCursor());  // at the base
    // Cursor numbers run from 0 to 15; these are the nearest values outside. A refused push must
    // not use up room, since the loop below needs all 30 places.
    EXPECT_FALSE(WindowSystem::pushMouseCursor(16));
    EXPECT_FALSE(WindowSystem::pushMouseCursor(-1));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(WindowSystem::pushMouseCursor(i % 16)) << i;
    // The number is valid, but the stack is full. The top must still be the last cursor pushed: i
    // was 29, and 29 % 16 is 13.
    EXPECT_FALSE(WindowSystem::pushMouseCursor(3));
    EXPECT_EQ(WindowSystem::getMouseCursor(), 29 % 16);
    // Setting replaces the top entry instead of adding one, so exactly 30 pops still lead back to
    // the base.
    WindowSystem::setMouseCursor(9);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 9);
    WindowSystem::setMouseCursor(40);  // ignored
    EXPECT_EQ(WindowSystem::getMouseCursor(), 9);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(WindowSystem::popMouseCursor());
    EXPECT_FALSE(WindowSystem::popMouseCursor());
    EXPECT_EQ(WindowSystem::sMouseCursorStackLast, 0);
}

TEST_F(WindowSystemNoDisplay, LockedMouseSnapReportsOnlyWhileLocked)
{
    // Starting from non-zero values shows that both outputs are cleared even when the call returns
    // false.
    int32_t dx = 5, dy = 5;
    EXPECT_FALSE(WindowSystem::lockedMouseSnap(dx, dy));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    WindowSystem::lockMouse(true);
    // While locked the result is true even though the pointer has not moved.
    EXPECT_TRUE(WindowSystem::lockedMouseSnap(dx, dy));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    WindowSystem::lockMouse(false);
    EXPECT_FALSE(WindowSystem::lockedMouseSnap(dx, dy));
}

TEST_F(WindowSystemNoDisplay, TextRoundTrip)
{
    EXPECT_FALSE(platform::Clipboard::usesDisplay());
    std::string text = "untouched";
    EXPECT_FALSE(WindowSystem::pasteFromClipboard(text));
    // A failed paste leaves the caller's string as it was.
    EXPECT_EQ(text, "untouched");
    // The cast picks the text overload; a bare nullptr could also mean an image reference.
    EXPECT_FALSE(WindowSystem::copyToClipboard((const char*)nullptr));
    // Multi-byte UTF-8 and a percent sign must come back byte for byte, so the text may not be
    // re-encoded or used as a format string.
    ASSERT_TRUE(WindowSystem::copyToClipboard("gr\xc3\xbc\xc3\x9f dich, 100%"));
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(text));
    EXPECT_EQ(text, "gr\xc3\xbc\xc3\x9f dich, 100%");
    WindowSystem::clearClipboard();
    EXPECT_FALSE(WindowSystem::pasteFromClipboard(text));
}

TEST_F(WindowSystemNoDisplay, ImageCopyWritesTopDownRGBA)
{
    // Two rows, bottom row first: (1,2,3,4)(5,6,7,8) below (9,10,11,12)(13,14,15,16).
    const SmartReference<Image> image =
        makeImage(2, 2, ImageFormat::BGRA8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    ASSERT_TRUE(WindowSystem::copyToClipboard(image, false));
    std::vector<uint8_t> png;
    // Looks at the stored PNG directly. A round trip alone would hide a wrong row or channel
    // order, because pasting would undo it.
    ASSERT_TRUE(platform::Clipboard::get(WindowSystem::kImageType, png));
    platform::DecodedPNG decoded;
    ASSERT_TRUE(platform::decodePNG(png.data(), png.size(), decoded));
    EXPECT_EQ(decoded.channels, 4u);
    // The top row comes first, with blue and red swapped: the BGRA pixel (9,10,11,12) is stored as
    // 11,10,9,12.
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}));

    SmartReference<Image> pasted;
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(pasted));
    EXPECT_EQ(pasted->getFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(imageBytes(*pasted), imageBytes(*image));
}

TEST_F(WindowSystemNoDisplay, OnlyBGRA8ImagesAreCopied)
{
    ASSERT_TRUE(WindowSystem::copyToClipboard("keep me"));
    // With append false a successful copy would replace the clipboard, so a refusal must come
    // before anything is cleared; the text read below proves it.
    EXPECT_FALSE(WindowSystem::copyToClipboard(makeImage(1, 1, ImageFormat::RGBA16, {}), false));
    EXPECT_FALSE(WindowSystem::copyToClipboard(makeImage(1, 1, ImageFormat::R8, {}), false));
    EXPECT_FALSE(WindowSystem::copyToClipboard(SmartReference<Image>(), false));
    std::string text;
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(text));
    EXPECT_EQ(text, "keep me");

    // append keeps what was there.
    ASSERT_TRUE(WindowSystem::copyToClipboard(makeImage(1, 1, ImageFormat::BGRA8, {1, 2, 3, 4}), true));
    EXPECT_TRUE(WindowSystem::pasteFromClipboard(text));
}

TEST_F(WindowSystemNoDisplay, PastedImagesKeepTheirRealLayout)
{
    struct Case {
        const char* name;
        uint32_t width, height, channels, depth;
        std::vector<uint8_t> topDown;  // as stored in the PNG
        uint8_t format;
        std::vector<uint8_t> expected;  // the image's bytes, bottom row first
    };
    // Lays out 16-bit samples as bytes in the machine's own order, for both the encoder's input
    // and the expected pixels.
    auto u16 = [](std::initializer_list<uint16_t> values) {
        std::vector<uint8_t> bytes(values.size() * 2);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    // Rows are flipped in every case, so grey 1,2 over 3,4 becomes 3,4,1,2. Only 8-bit colour is
    // reordered to BGRA: 1,2,3 becomes 3,2,1,255, while 16-bit 1,2,3 becomes 1,2,3,65535. Added
    // alpha is the largest value of its depth.
    const Case cases[] = {
        {"grey 8", 2, 2, 1, 8, {1, 2, 3, 4}, ImageFormat::R8, {3, 4, 1, 2}},
        {"grey+alpha 8", 1, 2, 2, 8, {1, 2, 3, 4}, ImageFormat::RG8, {3, 4, 1, 2}},
        {"rgb 8 gains alpha", 2, 1, 3, 8, {1, 2, 3, 4, 5, 6}, ImageFormat::BGRA8, {3, 2, 1, 255, 6, 5, 4, 255}},
        {"rgba 8", 1, 1, 4, 8, {3, 2, 1, 4}, ImageFormat::BGRA8, {1, 2, 3, 4}},
        {"grey 16", 1, 2, 1, 16, u16({1000, 2000}), ImageFormat::R16, u16({2000, 1000})},
        {"rgb 16 gains alpha", 3, 1, 3, 16, u16({1, 2, 3, 4, 5, 6, 7, 8, 9}), ImageFormat::RGBA16,
         u16({1, 2, 3, 65535, 4, 5, 6, 65535, 7, 8, 9, 65535})},
        {"rgba 16", 1, 1, 4, 16, u16({1, 2, 3, 4}), ImageFormat::RGBA16, u16({1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> png;
        ASSERT_TRUE(platform::encodePNG(c.topDown.data(), c.width, c.height, c.channels, c.depth, png));
        // Put straight on the clipboard, because copyToClipboard accepts BGRA8 images only and
        // could not produce the other layouts.
        ASSERT_TRUE(platform::Clipboard::put(WindowSystem::kImageType, png.data(), png.size(), true));
        SmartReference<Image> image;
        ASSERT_TRUE(WindowSystem::pasteFromClipboard(image));
        EXPECT_EQ(image->getWidth(), c.width);
        EXPECT_EQ(image->getHeight(), c.height);
        EXPECT_EQ(image->getFormat(), c.format);
        EXPECT_EQ(imageBytes(*image), c.expected);
    }
}

TEST_F(WindowSystemNoDisplay, BrokenImagesLeaveTheCallersImageAlone)
{
    const SmartReference<Image> original = makeImage(1, 1, ImageFormat::BGRA8, {1, 2, 3, 4});
    SmartReference<Image> image = original;
    EXPECT_FALSE(WindowSystem::pasteFromClipboard(image));  // nothing there
    // Begins with a valid PNG signature, so checking the signature alone would not reject it.
    const char garbage[] = "\x89PNG\r\n\x1a\nnot really";
    ASSERT_TRUE(platform::Clipboard::put(WindowSystem::kImageType, garbage, sizeof(garbage), true));
    EXPECT_FALSE(WindowSystem::pasteFromClipboard(image));
    // Compares pointers: the reference must still hold the very same image after both failures.
    EXPECT_EQ(image.get(), original.get());
}

TEST_F(WindowSystemNoDisplay, PayloadsTravelByExactKindWithTheProjectFolder)
{
    // CopyPayload has no field for the folder; the one expected below comes from FileSystem.
    FileSystem::setProjectDirectory("/projects/bike");
    SmartReference<CopyPayload> payload(new CopyPayload("Layers"));
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        WriteBlock block("Layer", serializer);
        block.write("name", std::string("Rust"));
        ASSERT_TRUE(block.commit());
    }
    ASSERT_TRUE(WindowSystem::copyToClipboard("also here"));
    ASSERT_TRUE(WindowSystem::addPayloadToClipboard(payload));
    EXPECT_FALSE(WindowSystem::addPayloadToClipboard(SmartReference<CopyPayload>()));

    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard(nullptr));
    // Kinds match in full: neither a shorter name nor a longer one sharing the same start may find
    // "Layers".
    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard("Layer"));
    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard("Layers-Deps"));
    SmartReference<PastePayload> pasted = WindowSystem::getPayloadFromClipboard("Layers");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->projectDir, "/projects/bike");
    EXPECT_EQ(pasted->kind, "");
    // The stream reads bytes owned by the payload, so pasted must be kept alive while the
    // serializer is in use.
    Serializer serializer(&pasted->stream, Serializer::HintCopyPaste);
    ReadBlock block("Layer", serializer);
    std::string name;
    ASSERT_TRUE(block.read("name", &name));
    EXPECT_EQ(name, "Rust");

    // Adding a payload does not clear: the text is still there.
    std::string text;
    EXPECT_TRUE(WindowSystem::pasteFromClipboard(text));
    WindowSystem::clearClipboard();
    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard("Layers"));
}

TEST_F(WindowSystemNoDisplay, ForeignPayloadsAreReadWithinTheirBytes)
{
    // What another program put there: a block header claiming far more than follows,
    // and a project folder with a NUL in it.
    const std::string type = std::string(WindowSystem::kPayloadTypePrefix) + "Brush";
    // A 16-byte header (label 8, field count 4, size 4) and 16 zero bytes. The header claims
    // 2147483647 bytes where only 16 follow.
    std::vector<uint8_t> bytes(16 + 16, 0);
    const uint64_t label = 0x6873757242;  // "Brush"
    const uint32_t fields = 1, size = 0x7FFFFFFF;
    std::memcpy(bytes.data(), &label, 8);
    std::memcpy(bytes.data() + 8, &fields, 4);
    std::memcpy(bytes.data() + 12, &size, 4);
    ASSERT_TRUE(platform::Clipboard::put(type.c_str(), bytes.data(), bytes.size(), true));
    // The array holds 6 bytes with its terminator; passing sizeof minus 1 stores 5, including the
    // NUL in the middle. A strlen would stop after "/a".
    const char folder[] = "/a\0/b";
    ASSERT_TRUE(platform::Clipboard::put((type + WindowSystem::kProjectDirSuffix).c_str(), folder, sizeof(folder) - 1,
                                         false));

    SmartReference<PastePayload> pasted = WindowSystem::getPayloadFromClipboard("Brush");
    ASSERT_TRUE(pasted);
    // The folder is dropped whole, not shortened to "/a", and the payload itself still arrives.
    EXPECT_EQ(pasted->projectDir, "");
    EXPECT_EQ(pasted->bytes().size(), bytes.size());
    Serializer serializer(&pasted->stream, Serializer::HintCopyPaste);
    ReadBlock block("Brush", serializer);
    // The block notices the false size, and reading a field then fails instead of running past the
    // 32 bytes.
    EXPECT_TRUE(block.truncated());
    float value = 0.0f;
    EXPECT_FALSE(block.read("size", &value));
}

TEST_F(WindowSystemNoDisplay, DesktopCaptureWithoutAScreenFailsCleanly)
{
    // A non-null marker that is never dereferenced; with the non-zero sizes it shows that failure
    // resets all three outputs.
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    uint32_t width = 7, height = 7;
    EXPECT_FALSE(WindowSystem::getDesktopScreenshot(pixels, width, height, 0));
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    std::string log;
    Log::getBuffer(log, false);
    // With no screens the count is 0, so even display 0 is out of range. The search is literal,
    // including the two spaces after the dash.
    EXPECT_NE(log.find("WindowSystem::getDesktopScreenshot -  display 0 exceeds max 0"), std::string::npos);
}

}  // namespace
}  // namespace qorv
