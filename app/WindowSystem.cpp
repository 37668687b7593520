/*
 * Carries out the desktop requests of WindowSystem by passing them to the platform layer and
 * converting data on the way. Images travel the clipboard as PNG: copying flips and reorders the
 * pixels before encoding, and pasting decodes, picks a matching format and undoes both changes. A
 * private payload travels as two clipboard entries, its bytes and a project folder, and pasting
 * can do without the folder. The shared headless flag short-circuits the dialog, cursor and
 * pointer calls, while the clipboard and capture calls do not consult it. Functions with output
 * parameters either reset them first or write them only on success.
 */
#include "app/WindowSystem.h"

#include "app/WindowSystemPayload.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "platform/linux/PNGCodec.h"
#include "platform/linux/SDLDesktop.h"
#include "platform/linux/X11Capture.h"
#include "platform/linux/X11Clipboard.h"

#include <cstring>
#include <new>
#include <vector>

namespace qorv {

// The stream is built from mBytes, not from the parameter, which is already moved from at that
// point. Members initialise in declaration order, so mBytes must stay declared before stream in
// the class.
PastePayload::PastePayload(std::vector<uint8_t>&& bytes, std::string&& projectDir)
    : mBytes(std::move(bytes)), stream(mBytes.data(), (int64_t)mBytes.size()), projectDir(std::move(projectDir))
{
}

namespace {

// A project folder that came with a payload is a path, nothing more.
constexpr uint64_t kMaxProjectDirBytes = 4096;

std::string payloadType(const char* kind) { return std::string(WindowSystem::kPayloadTypePrefix) + kind; }

}  // namespace

// ---- Dialogs ----

int32_t WindowSystem::dialogBox(DialogType type, const char* text, const char* title)
{
    if (sHeadless)
        return DIALOG_RESULT_AFFIRMATIVE;
    static const char* const kOk[] = {"OK"};
    static const char* const kOkCancel[] = {"OK", "Cancel"};
    static const char* const kYesNo[] = {"Yes", "No"};
    static const char* const kYesNoCancel[] = {"Yes", "No", "Cancel"};
    const char* const* buttons = kOk;
    int32_t count = 1;
    switch (type) {
    case DIALOG_OK_CANCEL: buttons = kOkCancel; count = 2; break;
    case DIALOG_YES_NO: buttons = kYesNo; count = 2; break;
    case DIALOG_YES_NO_CANCEL: buttons = kYesNoCancel; count = 3; break;
    default: break;
    }
    // Escape answers the last button: "OK" alone, "Cancel" or "No".
    const char* error = "";
    // The fifth argument is the index of the button that Escape chooses, so it must stay count - 1
    // when a button set changes.
    const int32_t chosen =
        platform::showMessageBox(title ? title : "", text ? text : "", buttons, count, count - 1, &error);
    // A negative index means that no button was chosen because the box could not be shown.
    // Answering cancel keeps a failed dialog from counting as consent.
    if (chosen < 0) {
        Log::warning("WindowSystem::dialogBox - cannot show \"%s\": %s", title ? title : "", error);
        return DIALOG_RESULT_CANCEL;
    }
    if (chosen == 0)
        return DIALOG_RESULT_AFFIRMATIVE;
    // The same index means different things per type: Escape in a Yes/No box gives 1 and so
    // NEGATIVE, while 1 in an OK/Cancel box is "Cancel" and falls through to the last return, as
    // does index 2.
    if (chosen == 1 && type != DIALOG_OK_CANCEL)
        return DIALOG_RESULT_NEGATIVE;
    return DIALOG_RESULT_CANCEL;
}

// ---- Cursor and pointer ----

void WindowSystem::changeMouseCursor(MouseCursor kind)
{
    if (sHeadless)
        return;
    using platform::CursorShape;
    // Kinds without a case of their own, such as 9 or 11, and values outside the known range keep
    // this arrow. The range check is done by the cursor stack, not here.
    CursorShape shape = CursorShape::Arrow;
    switch (kind) {
    case 1: shape = CursorShape::IBeam; break;
    case 2: shape = CursorShape::Crosshair; break;
    case 3: shape = CursorShape::Hand; break;
    case 4: shape = CursorShape::SizeWE; break;
    case 5: shape = CursorShape::SizeNS; break;
    case 6: shape = CursorShape::SizeNESW; break;
    case 7: shape = CursorShape::SizeNWSE; break;
    case 8: shape = CursorShape::ClosedHand; break;
    case 10: shape = CursorShape::No; break;
    case 12: shape = CursorShape::OpenHand; break;
    case 14: shape = CursorShape::Crosshair; break;
    default: break;
    }
    platform::setCursor(shape);
}

void WindowSystem::hideMouseCursor(bool hide)
{
    if (!sHeadless)
        platform::showCursor(!hide);
}

void WindowSystem::getMousePosition(int32_t& x, int32_t& y)
{
    // Zeroed first so that the caller gets defined coordinates in a headless run, where the
    // platform is not asked.
    x = 0;
    y = 0;
    if (!sHeadless)
        platform::getGlobalMouse(x, y);
}

void WindowSystem::setMousePosition(int32_t x, int32_t y)
{
    if (!sHeadless)
        platform::warpGlobalMouse(x, y);
}

// ---- Clipboard ----

bool WindowSystem::copyToClipboard(const SmartReference<Image>& image, bool append)
{
    // The loop below reads four bytes per pixel in BGRA order, so other formats have to be turned
    // away here.
    if (!image || image->getFormat() != ImageFormat::BGRA8 || !image->getData())
        return false;
    const uint32_t width = image->getWidth(), height = image->getHeight();
    // One row size serves as the stride of both buffers, and its 64-bit type keeps row * height
    // from wrapping at 32 bits.
    const uint64_t row = image->getRowSize();
    std::vector<uint8_t> rgba;
    rgba.resize(row * height);
    // Bottom-up BGRA rows become top-down RGBA rows.
    for (uint32_t y = 0; y < height; ++y) {
        // With height 2, y = 0 reads stored row 1 and y = 1 reads row 0. A stored pixel 9, 10, 11,
        // 12 is written as 11, 10, 9, 12.
        const uint8_t* source = image->getData() + row * (height - 1 - y);
        uint8_t* destination = rgba.data() + row * y;
        for (uint32_t x = 0; x < width; ++x) {
            destination[4 * x + 0] = source[4 * x + 2];
            destination[4 * x + 1] = source[4 * x + 1];
            destination[4 * x + 2] = source[4 * x + 0];
            destination[4 * x + 3] = source[4 * x + 3];
        }
    }
    std::vector<uint8_t> png;
    // Encoding comes before any clipboard call, so a failure here leaves the present contents
    // alone.
    if (!platform::encodePNG(rgba.data(), width, height, 4, 8, png))
        return false;
    return platform::Clipboard::put(kImageType, png.data(), png.size(), !append);
}

bool WindowSystem::copyToClipboard(const char* text)
{
    if (!text)
        return false;
    return platform::Clipboard::put(platform::Clipboard::kTextType, text, std::strlen(text), true);
}

void WindowSystem::clearClipboard() { platform::Clipboard::clear(); }

bool WindowSystem::addPayloadToClipboard(const SmartReference<CopyPayload>& payload)
{
    if (!payload)
        return false;
    const std::string type = payloadType(payload->kind.c_str());
    // The final false adds the entry without clearing, which is what lets the folder entry below
    // join this one. Callers that want only the payload on the clipboard clear it beforehand.
    if (!platform::Clipboard::put(type.c_str(), payload->stream.data, (size_t)payload->stream.length(), false))
        return false;
    const std::string& projectDir = FileSystem::getProjectDirectory();
    return platform::Clipboard::put((type + kProjectDirSuffix).c_str(), projectDir.data(), projectDir.size(), false);
}

SmartReference<PastePayload> WindowSystem::getPayloadFromClipboard(const char* kind)
{
    if (!kind)
        return nullptr;
    const std::string type = payloadType(kind);
    std::vector<uint8_t> bytes;
    if (!platform::Clipboard::get(type.c_str(), bytes))
        return nullptr;
    std::vector<uint8_t> folder;
    std::string projectDir;
    // The folder is optional: if it is missing, fails the size limit or contains a zero byte,
    // projectDir stays empty and the payload is still returned. The empty test comes first because
    // an empty vector may have a null data pointer.
    if (platform::Clipboard::get((type + kProjectDirSuffix).c_str(), folder, kMaxProjectDirBytes) &&
        (folder.empty() || std::memchr(folder.data(), 0, folder.size()) == nullptr))
        projectDir.assign(folder.begin(), folder.end());
    return SmartReference<PastePayload>(new PastePayload(std::move(bytes), std::move(projectDir)));
}

bool WindowSystem::pasteFromClipboard(std::string& text) { return platform::Clipboard::getText(text); }

bool WindowSystem::pasteFromClipboard(SmartReference<Image>& image)
{
    std::vector<uint8_t> png;
    if (!platform::Clipboard::get(kImageType, png))
        return false;
    platform::DecodedPNG decoded;
    if (!platform::decodePNG(png.data(), png.size(), decoded))
        return false;

    const bool wide = decoded.bitDepth == 16;
    ImageDesc desc;
    desc.width = decoded.width;
    desc.height = decoded.height;
    // Three and four channels both take the default case, since the formats chosen there have four
    // channels. Three-channel pixels get their alpha in the copy loop.
    switch (decoded.channels) {
    case 1: desc.format = wide ? ImageFormat::R16 : ImageFormat::R8; break;
    case 2: desc.format = wide ? ImageFormat::RG16 : ImageFormat::RG8; break;
    default: desc.format = wide ? ImageFormat::RGBA16 : ImageFormat::BGRA8; break;
    }
    SmartReference<Image> result(Image::create(desc));
    if (!result)
        return false;

    // Every row is copied pixel by pixel within both buffers' rows, bottom row first.
    const uint32_t sample = wide ? 2 : 1;
    const uint32_t sourcePixel = decoded.channels * sample;
    const uint32_t destinationPixel = result->getPixelSize();
    const uint64_t sourceRow = (uint64_t)decoded.width * sourcePixel;
    const uint64_t destinationRow = result->getRowSize();
    // The copy loop has no bounds checks of its own and relies on this one for both buffers. For a
    // 2 × 1 RGB image with 16-bit samples, sourcePixel is 6 and sourceRow 12, so at least 12
    // decoded bytes are needed.
    if (sourceRow * decoded.height > decoded.pixels.size() || destinationRow * desc.height > result->getDataSize())
        return false;
    const bool addAlpha = decoded.channels == 3;
    for (uint32_t y = 0; y < decoded.height; ++y) {
        const uint8_t* source = decoded.pixels.data() + sourceRow * y;
        uint8_t* destination = result->getData() + destinationRow * (decoded.height - 1 - y);
        for (uint32_t x = 0; x < decoded.width; ++x) {
            const uint8_t* s = source + (uint64_t)x * sourcePixel;
            uint8_t* d = destination + (uint64_t)x * destinationPixel;
            std::memcpy(d, s, sourcePixel);
            // Fills the bytes left after the colour samples: 8 - 6 = 2 bytes for RGBA16, giving
            // 65535, or 4 - 3 = 1 byte for BGRA8, giving 255.
            if (addAlpha)
                std::memset(d + sourcePixel, 0xFF, destinationPixel - sourcePixel);
        }
    }
    // The loop copied samples in PNG order, red first, so red and blue trade places here. Alpha
    // stays at index 3, and the other formats already have the order they need.
    if (desc.format == ImageFormat::BGRA8) {
        static const uint8_t kRGBAtoBGRA[4] = {2, 1, 0, 3};
        ImageEditor::swizzle(result, kRGBAtoBGRA);
    }
    // Assigned only once everything has succeeded, so that an early return leaves the caller's
    // image as it was.
    image = result;
    return true;
}

// ---- Desktop capture ----

bool WindowSystem::getDesktopScreenshot(uint8_t*& pixels, uint32_t& width, uint32_t& height, int32_t display)
{
    pixels = nullptr;
    width = 0;
    height = 0;
    const int32_t screens = platform::screenCount();
    // Valid indices run from 0 to screens - 1: with one screen, display 1 is refused, and with
    // none, every index is.
    if (display < 0 || display >= screens) {
        Log::warning("WindowSystem::getDesktopScreenshot -  display %i exceeds max %i", display, screens);
        return false;
    }
    std::vector<uint8_t> bgr;
    uint32_t w = 0, h = 0;
    if (!platform::captureScreen(display, bgr, w, h)) {
        Log::warning("WindowSystem::getScreenshot - !XGetImage");
        return false;
    }
    if (w == 0 || h == 0)
        return false;
    // The nothrow form turns a failed allocation into a false result. The outputs are set only
    // after the copy, so until then the caller still sees null and zeros.
    uint8_t* buffer = new (std::nothrow) uint8_t[bgr.size()];
    if (!buffer)
        return false;
    std::memcpy(buffer, bgr.data(), bgr.size());
    pixels = buffer;
    width = w;
    height = h;
    return true;
}

}  // namespace qorv
