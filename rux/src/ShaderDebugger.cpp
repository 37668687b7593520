/*
 * Runs the CPU side of shader printing: it hands a message buffer to the shaders, takes it back
 * once the GPU is done and turns its words into log lines. processMessages drives the cycle: it
 * reads the buffers in mPending oldest first, queues the one just filled and has setMessageBuffer
 * prepare a free one. readBack copies the words out and passes them to logMessages. mCurrent is
 * the buffer bound for the shaders, null while there is none; a pending buffer must not be bound
 * again until it has been read.
 */
#include "rux/src/ShaderDebugger.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Log.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

namespace {

constexpr const char* kInitShader = "data/shader/debug/initbuffer.comp";

// Scales the mantissa as an integer. Normal values get the hidden bit 0x400 and the power exponent
// - 25 (15 for the bias, 10 for the mantissa bits): 0x3C00 has exponent 15 and mantissa 0, so 1024
// * 2^-10 = 1. Exponent 0 has no hidden bit and a fixed 2^-24, which also covers zero.
float halfToFloat(uint16_t h)
{
    const uint32_t sign = (h >> 15) & 1;
    const uint32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    return sign ? -value : value;
}

void appendValue(std::string& text, int16_t type, uint32_t word)
{
    // Holds the longest output: %f of the largest float takes 39 digits, a point, 6 decimals and a
    // sign, 47 characters.
    char buffer[64];
    buffer[0] = 0;
    switch (type) {
    case ShaderDebugger::VALUE_INT: snprintf(buffer, sizeof(buffer), "%i", static_cast<int32_t>(word)); break;
    case ShaderDebugger::VALUE_UINT: snprintf(buffer, sizeof(buffer), "%u", word); break;
    case ShaderDebugger::VALUE_FLOAT: {
        float f;
        // Copies the bits, where a cast would convert the number: 0x3F800000 must print as
        // 1.000000.
        memcpy(&f, &word, sizeof(f));
        snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(f));
        break;
    }
    // The 16-bit types use only the low half of the word: 0x0001FFFF prints as -1 here and as
    // 65535 for VALUE_USHORT.
    case ShaderDebugger::VALUE_SHORT: snprintf(buffer, sizeof(buffer), "%hi", static_cast<int16_t>(word & 0xFFFF)); break;
    case ShaderDebugger::VALUE_USHORT: snprintf(buffer, sizeof(buffer), "%hu", static_cast<uint16_t>(word & 0xFFFF)); break;
    case ShaderDebugger::VALUE_HALF:
        snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(halfToFloat(static_cast<uint16_t>(word & 0xFFFF))));
        break;
    case ShaderDebugger::VALUE_BOOL: snprintf(buffer, sizeof(buffer), "%s", word ? "true" : "false"); break;
    default: break; // unknown types print nothing
    }
    text += buffer;
}

} // namespace

ShaderDebugger::ShaderDebugger() { mInitShader = ShaderResource::create(kInitShader, ShaderResourceDesc()); }

ShaderDebugger::~ShaderDebugger()
{
    enable(false);
    mInitShader = nullptr;
    mOutput.destroy();
    mPending.clear();
}

void ShaderDebugger::enable(bool on)
{
    // Enabling twice must stop here, or buffer 0 would be bound again even while its readback is
    // pending.
    if (on == mEnabled)
        return;
    mEnabled = on;
    if (on) {
        mReadback.reset(new uint32_t[kBufferWords]);
        setMessageBuffer(&mBuffers[0]);
        return;
    }
    // The renderer lets go of the output first, then the output goes, then the buffers it refers
    // to. Messages not yet read back are dropped.
    rux::Render::setDebugOutput(nullptr);
    mOutput.destroy();
    mCurrent = nullptr;
    mReadback.reset();
    mPending.clear();
    for (MessageBuffer& b : mBuffers) {
        b.buffer.destroy();
        b.pending = false;
    }
}

void ShaderDebugger::setDebugCoord(int32_t x, int32_t y, DebugCoordHold hold)
{
    mCoordX = mActiveX = x;
    mCoordY = mActiveY = y;
    if (hold == HOLD_SET)
        mHold = true;
    else if (hold == HOLD_CLEAR)
        mHold = false;
}

void ShaderDebugger::getDebugCoord(int32_t& x, int32_t& y) const
{
    x = mCoordX;
    y = mCoordY;
}

void ShaderDebugger::getActiveCoord(int32_t& x, int32_t& y) const
{
    x = mActiveX;
    y = mActiveY;
}

void ShaderDebugger::clearDebugCoord()
{
    mCoordX = mCoordY = mActiveX = mActiveY = -1;
    mHold = false;
}

void ShaderDebugger::activateDebugCoord()
{
    mActiveX = mCoordX;
    mActiveY = mCoordY;
}

void ShaderDebugger::setMessageBuffer(MessageBuffer* buffer)
{
    if (!buffer) {
        rux::Render::setDebugOutput(nullptr);
        mOutput.destroy();
        mCurrent = nullptr;
        return;
    }
    // Buffers are made at first use and kept until enable(false).
    if (!buffer->buffer.valid(false)) {
        rux::BufferDesc desc;
        desc.size = kBufferBytes;
        desc.shaderStride = 4;
        desc.type = rux::BUFFER_LOAD_STORE_RAW;
        desc.format = rux::BUFFER_FORMAT_AUTOMATIC;
        desc.global = false;
        if (!buffer->buffer.create(desc))
            return;
        buffer->buffer.setDebugName("Debug Message Buffer");
    }
    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &buffer->buffer;
    if (!mOutput.create(outputDesc))
        return;

    // The init shader writes the buffer's header through the output's first load/store
    // attachment; the caller's output and program are put back afterwards.
    rux::Output* previousOutput = rux::Render::getOutput();
    rux::Shader* previousShader = rux::Render::getShader();
    rux::Render::setOutput(&mOutput);
    if (mInitShader && mInitShader->finalize()) {
        using namespace rux::literals;
        rux::Render::setShader(&mInitShader->getShader());
        rux::Render::setParam1i("uDebugCapacity"_sp, static_cast<int32_t>(kBufferWords));
        // The active pixel is taken here, once per binding; a later change reaches the shaders
        // only with the next buffer.
        const int32_t coord[2] = {mActiveX, mActiveY};
        rux::Render::setParam2i("uDebugCoord"_sp, coord);
        rux::Render::dispatch(1, 1, 1);
        // Makes the header writes visible to the shaders that append to this buffer next.
        rux::Render::barrier();
    }
    rux::Render::setShader(previousShader);
    rux::Render::setOutput(previousOutput);

    rux::Render::setDebugOutput(&mOutput);
    // Set last, so after an early return above the new buffer does not count as bound.
    mCurrent = buffer;
}

void ShaderDebugger::readBack(MessageBuffer& buffer, const uint32_t* words)
{
    // The mapped words are gone after unmap, so decoding works on this copy and the buffer is free
    // for reuse before the logging starts.
    memcpy(mReadback.get(), words, kBufferBytes);
    buffer.buffer.unmap();
    buffer.pending = false;
    const uint32_t n = mReadback[0];
    // The count leaves out the four header words: anything past the room left after
    // them was lost, even when the count alone would still fit the buffer.
    const uint32_t room = kBufferWords - kHeaderWords;
    // Room is 65536 - 4 = 65532 words. A count of 65540 reports 8 words, 32 bytes, as lost, and
    // decoding is limited to the 65532 that exist.
    if (n > room)
        Log::warning("ShaderDebugger: message buffer overflow: %u bytes truncated",
                     static_cast<uint32_t>((static_cast<uint64_t>(n) - room) * 4));
    if (n != 0)
        logMessages(mReadback.get() + kHeaderWords, n < room ? n : room);
}

bool ShaderDebugger::processMessages(bool retried)
{
    if (!mEnabled)
        return true;

    // Stops at the first buffer that is not ready, even if a later one is, so messages are logged
    // in the order the buffers were filled.
    while (!mPending.empty()) {
        MessageBuffer* oldest = mPending.front();
        const void* words = oldest->buffer.mapAsyncTry();
        if (!words)
            break;
        readBack(*oldest, static_cast<const uint32_t*>(words));
        mPending.pop_front();
    }

    if (mCurrent) {
        // Only starts the readback; the loop above collects it in a later call. On failure
        // mCurrent stays bound and the next call tries again.
        if (!mCurrent->buffer.mapAsync(rux::BUFFER_MAP_READ)) {
            Log::error("ShaderDebugger: failed to map message buffer for readback");
            return false;
        }
        mCurrent->pending = true;
        mPending.push_back(mCurrent);
        mCurrent = nullptr;
    }

    for (MessageBuffer& b : mBuffers) {
        if (!b.pending) {
            setMessageBuffer(&b);
            break;
        }
    }
    if (mCurrent) {
        // Must follow setMessageBuffer, which has just used the active pixel. Without hold, (5, 7)
        // goes into this buffer and the one after it gets (-1, -1).
        if (!mHold)
            mActiveX = mActiveY = -1;
        return true;
    }

    if (retried) {
        Log::error("ShaderDebugger: all message buffers are pending; some messages might get lost");
        return false;
    }
    // No buffer could be bound, so wait for the GPU and run the steps once more. mCurrent is null
    // here, so the retry only drains and rebinds, and the flag stops a second retry.
    rux::Render::finish();
    return processMessages(true);
}

void ShaderDebugger::logMessages(const uint32_t* words, uint32_t count)
{
    if (!words)
        return;
    std::string last;
    bool any = false;
    uint64_t at = 0;
    while (at < count) {
        const uint32_t header = words[at];
        // Header 0x00010003 at word 0 is a warning with 3 body words, so end is 4. A record that
        // reaches past count, as after an overflow, ends the decoding unlogged.
        const uint64_t end = at + (header & 0xFFFF) + 1;
        if (end > count)
            break;
        const uint32_t severity = header >> 16;
        std::string text;
        bool first = true;
        bool damaged = false;
        uint64_t i = at + 1;
        while (i < end) {
            const uint32_t item = words[i++];
            // In that record, item 0x00020002 announces two floats; with 1 and 2 the text becomes
            // (1.000000,2.000000). A single value gets no brackets.
            const uint32_t values = item & 0xF;
            const int16_t type = static_cast<int16_t>(item >> 16);
            // An item whose values run past its record means the words are not what a
            // shader wrote: nothing after it can be trusted.
            if (i + values > end) {
                damaged = true;
                break;
            }
            if (!first)
                text += ' ';
            first = false;
            if (values >= 2)
                text += '(';
            for (uint32_t v = 0; v < values; ++v, ++i) {
                if (v)
                    text += ',';
                appendValue(text, type, words[i]);
            }
            if (values >= 2)
                text += ')';
        }
        if (damaged)
            break;
        switch (severity) {
        case 0: Log::info("shader: %s", text.c_str()); break;
        case 1: Log::warning("shader: %s", text.c_str()); break;
        case 2: Log::error("shader: %s", text.c_str()); break;
        default: break;
        }
        // Also reached for a severity not listed above, so such a text can become the last message
        // without having been logged.
        last = std::move(text);
        any = true;
        at = end;
    }
    // When no whole record was decoded, the earlier last message stays.
    if (any)
        mLastMessage = last;
}

} // namespace qorv
