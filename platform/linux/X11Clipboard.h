#pragma once

// The desktop clipboard (the X11 CLIPBOARD selection). While the program owns it, a
// service thread with its own display connection answers other programs' requests,
// large entries in INCR chunks. Pasting asks the owner and waits a bounded time for
// the answer. Without a display the clipboard lives inside the process.
//
// Entries are typed by MIME-style names ("image/png", "application/qorv-lq4-Brush");
// the text entry is also offered as UTF8_STRING, STRING, TEXT and "text/plain".
//
// Main thread only (the service thread is internal).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv::platform {

class Clipboard {
public:
    static constexpr const char* kTextType = "text/plain;charset=utf-8";
    // Longest wait for the owner's first answer, and between INCR chunks.
    static constexpr int kReplyTimeoutMs = 2000;
    // Pasted entries larger than this are refused.
    static constexpr uint64_t kMaxPasteBytes = 512ull << 20;

    // Puts an entry on the clipboard. replace true starts a new clipboard content (as
    // does any put while another program owns the clipboard); false adds to ours.
    static bool put(const char* type, const void* data, size_t size, bool replace);
    // Takes the clipboard with no entries.
    static bool clear();
    // Fetches the entry of exactly this type; false when there is none, the owner did
    // not answer in time, or the entry exceeds maxBytes.
    static bool get(const char* type, std::vector<uint8_t>& out, uint64_t maxBytes = kMaxPasteBytes);
    // Fetches text as UTF-8 (UTF8_STRING, then "text/plain;charset=utf-8", then the
    // Latin-1 STRING converted).
    static bool getText(std::string& out);

    // Whether a display connection is in use (false: the in-process clipboard).
    static bool usesDisplay();
};

}  // namespace qorv::platform
