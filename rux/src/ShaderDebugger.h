#pragma once

// Lets shaders print. While enabled, a 256 KiB buffer is bound as the device's debug
// output; shaders built with debug printing append typed message records to it, usually
// only for one chosen pixel (the debug coordinate). Once per frame the debugger reads
// finished buffers back without stalling, decodes the records and logs each message as
// "shader: %s" at its severity. Three buffers rotate so that the GPU fills one while
// the others are read back.
//
// Buffer layout in 32-bit words: word 0 counts the message words written; words 1 to 3
// are set up for the shaders (capacity, debug pixel x and y); records start at word 4.
// A record is a header word (bits 0-15 body words, bits 16-31 severity: 0 information,
// 1 warning, 2 error) and a body of items: an item word (bits 0-3 value count, bits
// 16-31 value type) followed by its values. Shaders write them with the preamble's
// debug-print helpers (data/shader/README.md, "Debug printing").
//
// Main thread only. This is the device side; the window that drives it comes with the
// GUI.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"

namespace qorv {

class ShaderResource;

class ShaderDebugger {
public:
    static constexpr uint32_t kBufferBytes = 262144;
    static constexpr uint32_t kBufferWords = kBufferBytes / 4;
    static constexpr uint32_t kHeaderWords = 4;

    enum DebugCoordHold : uint8_t { HOLD_KEEP = 0, HOLD_SET = 1, HOLD_CLEAR = 2 };

    // Value types of message items.
    enum ValueType : int16_t {
        VALUE_INT = 0,
        VALUE_UINT = 1,
        VALUE_FLOAT = 2,
        VALUE_SHORT = 3,
        VALUE_USHORT = 4,
        VALUE_HALF = 5,
        VALUE_BOOL = 6,
    };

    struct MessageBuffer {
        rux::Buffer buffer;
        bool pending = false; // a readback is under way
    };

    ShaderDebugger();
    ~ShaderDebugger();
    ShaderDebugger(const ShaderDebugger&) = delete;
    ShaderDebugger& operator=(const ShaderDebugger&) = delete;

    void enable(bool on);
    bool enabled() const { return mEnabled; }

    void setDebugCoord(int32_t x, int32_t y, DebugCoordHold hold);
    void getDebugCoord(int32_t& x, int32_t& y) const;
    void clearDebugCoord();
    // The active pixel becomes the coordinate (a one-frame capture unless holding).
    void activateDebugCoord();
    void getActiveCoord(int32_t& x, int32_t& y) const;
    bool getHold() const { return mHold; }
    // The window's edits: the coordinate alone, the active pixel alone, the hold flag.
    void setCoordinate(int32_t x, int32_t y) { mCoordX = x, mCoordY = y; }
    void setActiveCoord(int32_t x, int32_t y) { mActiveX = x, mActiveY = y; }
    void setHold(bool hold) { mHold = hold; }

    // The per-frame step, after the frame's GPU work was submitted. False when all
    // buffers were still pending and messages may be lost.
    bool processMessages(bool retried = false);
    // Binds a buffer for the shaders; null unbinds.
    void setMessageBuffer(MessageBuffer* buffer);
    // Decodes records from words and logs them.
    void logMessages(const uint32_t* words, uint32_t count);

    const std::string& getLastMessage() const { return mLastMessage; }
    // Buffers waiting for readback (tests and diagnostics).
    size_t pendingCount() const { return mPending.size(); }
    const MessageBuffer* currentBuffer() const { return mCurrent; }
    MessageBuffer& messageBuffer(uint32_t i) { return mBuffers[i % 3]; }

private:
    void readBack(MessageBuffer& buffer, const uint32_t* words);

    bool mEnabled = false;
    int32_t mCoordX = -1, mCoordY = -1;
    int32_t mActiveX = -1, mActiveY = -1;
    bool mHold = false;
    std::string mLastMessage;
    MessageBuffer mBuffers[3];
    std::deque<MessageBuffer*> mPending;
    MessageBuffer* mCurrent = nullptr;
    rux::Output mOutput;
    std::unique_ptr<uint32_t[]> mReadback;
    SmartReference<ShaderResource> mInitShader;
};

} // namespace qorv
