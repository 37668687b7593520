#pragma once

// The program's door to the desktop for everything that is not one of its own windows:
// modal message boxes, the mouse cursor and pointer, the clipboard (text, PNG images
// and the program's private copy-and-paste payloads) and desktop captures. All members
// are static.
//
// Headless runs (setHeadless(true), from "-headless") never wait for the user: every
// dialogBox answers DIALOG_RESULT_AFFIRMATIVE at once and the file panels answer
// cancel. Without a display the clipboard still works inside the process.
//
// Clipboard types: text, "image/png", and a payload of kind K under
// "application/qorv-lq4-" + K beside the project folder current at copy time under the
// same type + "-projectDir". What other programs put there is untrusted: read pasted
// payloads through the serializer's ReadBlock, which bounds every field.
//
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <string>

namespace qorv {

class CopyPayload;
class Image;
class PastePayload;

class WindowSystem {
public:
    enum DialogType : int32_t {
        DIALOG_OK = 0,             // "OK"
        DIALOG_OK_CANCEL = 1,      // "OK", "Cancel"
        DIALOG_YES_NO = 2,         // "Yes", "No"; Escape answers "No"
        DIALOG_YES_NO_CANCEL = 3,  // "Yes", "No", "Cancel"
    };
    static constexpr int32_t DIALOG_RESULT_CANCEL = -1;
    static constexpr int32_t DIALOG_RESULT_NEGATIVE = 0;
    static constexpr int32_t DIALOG_RESULT_AFFIRMATIVE = 1;

    // Cursor kinds 0-15: 0 arrow, 1 I-beam, 2 crosshair, 3 pointing hand, 4 resize
    // left-right, 5 resize up-down, 6 resize NE-SW, 7 resize NW-SE, 8 closed hand,
    // 9 busy (shown as the arrow), 10 not allowed, 11 arrow, 12 open hand, 13 arrow,
    // 14 crosshair, 15 arrow.
    using MouseCursor = int32_t;
    static constexpr int32_t kMouseCursorKinds = 16;
    static constexpr int32_t kMouseCursorStackSize = 32;

    static constexpr const char* kPayloadTypePrefix = "application/qorv-lq4-";
    static constexpr const char* kProjectDirSuffix = "-projectDir";
    static constexpr const char* kImageType = "image/png";

    // ---- Dialogs ----

    // Shows a modal message box: title as the message, text below it (null shows as
    // empty). First button: DIALOG_RESULT_AFFIRMATIVE; second: DIALOG_RESULT_NEGATIVE,
    // or DIALOG_RESULT_CANCEL for DIALOG_OK_CANCEL; third: DIALOG_RESULT_CANCEL.
    // Headless: DIALOG_RESULT_AFFIRMATIVE at once. When no box can be shown (no
    // display) the answer is DIALOG_RESULT_CANCEL and the failure is logged.
    static int32_t dialogBox(DialogType type, const char* text, const char* title);

    // ---- Headless flag, cursor stack and mouse lock ----

    // Also switches the file panels to their headless answers.
    static void setHeadless(bool headless);
    static bool getHeadless();

    // Pushes a kind (0-15) while fewer than 30 entries sit above the base and shows it;
    // false (nothing changes) otherwise.
    static bool pushMouseCursor(MouseCursor kind);
    // Drops the top entry unless at the base and shows the one below; whether it popped.
    static bool popMouseCursor();
    // Replaces the top entry and shows it; kinds outside 0-15 are ignored.
    static void setMouseCursor(MouseCursor kind);
    static MouseCursor getMouseCursor();
    // Hides the cursor and remembers the pointer position (lock), or shows it again.
    static void lockMouse(bool lock);
    // While locked: true, the pointer's offset from the lock position, and the pointer
    // is warped back there. Otherwise false with offsets 0.
    static bool lockedMouseSnap(int32_t& dx, int32_t& dy);

    // ---- Cursor and pointer (the platform) ----

    static void changeMouseCursor(MouseCursor kind);
    static void hideMouseCursor(bool hide);
    // Pointer position on the desktop, origin at the top-left of the first screen.
    // 0, 0 when there is no display.
    static void getMousePosition(int32_t& x, int32_t& y);
    static void setMousePosition(int32_t x, int32_t y);

    // ---- Clipboard ----

    // Puts a BGRA8 image (rows bottom-up) on the clipboard as PNG; anything else, or a
    // null image, is refused (false) and leaves the clipboard as it was. append false
    // clears the clipboard first.
    static bool copyToClipboard(const SmartReference<Image>& image, bool append);
    // Clears the clipboard and puts the text there; false for null or a failed write.
    static bool copyToClipboard(const char* text);
    static void clearClipboard();
    // Adds (without clearing) the payload's bytes under its kind's type and the current
    // project folder under the "-projectDir" type. True when both were written.
    static bool addPayloadToClipboard(const SmartReference<CopyPayload>& payload);
    // The clipboard's payload of exactly this kind, or null (null kind, none there).
    static SmartReference<PastePayload> getPayloadFromClipboard(const char* kind);
    // True and the clipboard's text (UTF-8) when it holds text; text untouched otherwise.
    static bool pasteFromClipboard(std::string& text);
    // True and a new image when the clipboard holds a PNG that decodes; image untouched
    // otherwise. 8-bit images come back as BGRA8 (grey R8, grey-alpha RG8), 16-bit ones
    // as R16, RG16 or RGBA16; colour without alpha gains an opaque one. Rows bottom-up.
    static bool pasteFromClipboard(SmartReference<Image>& image);

    // ---- Desktop capture ----

    // Captures screen `display` into a new buffer of width × height × 3 bytes (blue,
    // green, red per pixel, bottom row first) that the caller frees with delete[].
    // False with null and 0 outputs when the screen does not exist or capture failed.
    static bool getDesktopScreenshot(uint8_t*& pixels, uint32_t& width, uint32_t& height, int32_t display);

    static bool sHeadless;
    static MouseCursor sMouseCursorStack[kMouseCursorStackSize];
    static int32_t sMouseCursorStackLast;
    static bool sMouseCursorLocked;
    static int32_t sMouseCursorLockPosition[2];
};

}  // namespace qorv
