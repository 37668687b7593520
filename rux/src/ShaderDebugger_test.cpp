/*
 * Checks the shader message path at three depths: decoding hand-made words without a device,
 * rotating the message buffers with a hand-written message, and running real shaders whose prints
 * are read back. In the device tests a buffer is written while it is current, handed over by one
 * processMessages call and decoded by a later one after Render::finish. Results are judged by the
 * text added to the shared log, by the count in the buffer's first word and by the pixels or words
 * the shader itself produced. That last check separates a shader that printed nothing from one
 * that did not run.
 */
#include "rux/src/ShaderDebugger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Resource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"
#include "rux/src/shader/ShaderCompilerCache.h"
#include "rux/src/vulkan/VulkanBinding.h"

namespace qorv {
namespace {

// Remembers the log's length at construction and later returns what was added since, so output
// from earlier cases does not count. It has to be constructed before the call whose logging is
// checked.
class DebuggerLogWatch {
public:
    DebuggerLogWatch() : mStart(Log::getBufferLength(false)) {}
    std::string text() const
    {
        std::string all;
        Log::getBuffer(all, false);
        // A log that has not grown gives an empty string. The size test also keeps substr from
        // getting a start past the end, where it would throw.
        return all.size() > mStart ? all.substr(mStart) : std::string();
    }

private:
    uint32_t mStart;
};

// An item word holds the number of values in the low 16 bits and the type in the high 16: item(2,
// 3) is 0x00030002. The values follow, one word each, even for the 16-bit types and bools.
uint32_t item(uint32_t count, int16_t type) { return count | (static_cast<uint32_t>(static_cast<uint16_t>(type)) << 16); }
// bodyWords counts what follows the header, item words included. One int takes an item word and a
// value, so its record starts with header(2, severity) and occupies three words.
uint32_t header(uint32_t bodyWords, uint32_t severity) { return bodyWords | (severity << 16); }
// Copies the bit pattern instead of converting the value, so bits(1) is 0x3F800000 and not 1.
uint32_t bits(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// The debugger builds its init shader at construction; without a device that build
// fails, and the failed resource must not stay cached for the GPU tests that follow.
class ShaderDebuggerMessages : public ::testing::Test {
protected:
    void TearDown() override
    {
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
    }
};

TEST_F(ShaderDebuggerMessages, RecordsAreDecodedByTheirItemTypes)
{
    ShaderDebugger debugger;
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        const char* logged; // the whole log text; "" when nothing is logged
    };
    // Values of one item are joined by commas in parentheses, and items are separated by a space.
    // In the shorts case 0xFFFF reads as -1, while the unsigned short 0x1FFFF keeps its low 16
    // bits and reads as 65535. The empty item and the unknown type each print nothing, which
    // leaves the two spaces after the colon: the prefix's own and the separator.
    const Case cases[] = {
        {"warning with one int", {header(2, 1), item(1, 0), 5}, "shader: 5\n"},
        {"three floats", {header(4, 0), item(3, 2), bits(1), bits(2), bits(3)}, "shader: (1.000000,2.000000,3.000000)\n"},
        {"bool and uint", {header(4, 2), item(1, 6), 0, item(1, 1), 7}, "shader: false 7\n"},
        {"shorts and an unsigned short", {header(5, 0), item(2, 3), 0xFFFF, 0x7FFF, item(1, 4), 0x1FFFF},
         "shader: (-1,32767) 65535\n"},
        // Damaged records end decoding: a value past the record, or past the words read.
        {"a half whose value lies past its record ends decoding",
         {header(2, 0), item(1, 0), 1, header(6, 0), item(2, 3), 0xFFFF, 0x7FFF, item(1, 4), 0x1FFFF, item(1, 5),
          0x3C00, header(2, 0), item(1, 0), 9},
         "shader: 1\n"},
        {"an item claiming fifteen values in a short record", {header(2, 0), item(15, 0), 3, header(2, 0), item(1, 0), 4}, ""},
        {"a truncated read-back", {header(2, 1), item(1, 0)}, ""},
        {"empty item and unknown type", {header(3, 0), item(0, 0), item(1, 99), 42}, "shader:  \n"},
        {"record past the end", {header(2, 0), item(1, 0), 1, header(5, 0), item(1, 0)}, "shader: 1\n"},
        {"severity 3 is not logged", {header(2, 3), item(1, 0), 1}, ""},
    };
    for (const Case& c : cases) {
        // A new watch for each case, because the cases share one debugger and one log.
        DebuggerLogWatch log;
        // The length is given in words, not bytes. The truncated cases depend on it: their headers
        // promise more words than this count covers.
        debugger.logMessages(c.words.data(), static_cast<uint32_t>(c.words.size()));
        EXPECT_EQ(log.text(), c.logged) << c.what;
    }
    {
        // 0xC000 is a half with the sign bit set, exponent field 16 and a zero mantissa:
        // -(2^(16-15)) = -2.
        const std::vector<uint32_t> words = {header(2, 0), item(1, 5), 0xC000};
        DebuggerLogWatch log;
        debugger.logMessages(words.data(), static_cast<uint32_t>(words.size()));
        EXPECT_EQ(log.text(), "shader: -2.000000\n");
        // The last message is kept without the "shader: " prefix and the line end that the log
        // gets.
        EXPECT_EQ(debugger.getLastMessage(), "-2.000000");
    }
}

TEST_F(ShaderDebuggerMessages, TheDebugCoordinateAndItsHold)
{
    ShaderDebugger debugger;
    int32_t x = 0, y = 0;
    // Before a coordinate has been picked both parts are -1, the same value clearDebugCoord goes
    // back to further down.
    debugger.getDebugCoord(x, y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    debugger.setDebugCoord(3, 4, ShaderDebugger::HOLD_SET);
    EXPECT_TRUE(debugger.getHold());
    debugger.getActiveCoord(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    // HOLD_KEEP changes the coordinate and leaves the hold as it was, here still set by the
    // HOLD_SET above.
    debugger.setDebugCoord(5, 6, ShaderDebugger::HOLD_KEEP);
    EXPECT_TRUE(debugger.getHold());
    debugger.setDebugCoord(5, 6, ShaderDebugger::HOLD_CLEAR);
    EXPECT_FALSE(debugger.getHold());
    // Clearing resets both the active coordinate and the picked one; one part of each is checked.
    debugger.clearDebugCoord();
    debugger.getActiveCoord(x, y);
    EXPECT_EQ(x, -1);
    debugger.getDebugCoord(x, y);
    EXPECT_EQ(y, -1);
}

class ShaderDebuggerGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // The shaders cached by the debugger are dropped first, while the base fixture is still
        // set up.
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        rux::test::GpuTest::TearDown();
    }
};

// Follows one buffer through its life: current, pending, decoded and finally released by
// enable(false). The message is uploaded from the CPU, so a failure here points at the rotation or
// the read-back and not at a shader.
TEST_F(ShaderDebuggerGpuTest, BuffersRotateAndFinishedOnesAreReadBack)
{
    ShaderDebugger debugger;
    // HOLD_KEEP on a new debugger leaves the hold off, which is what makes the capture end after a
    // single frame below.
    debugger.setDebugCoord(3, 4, ShaderDebugger::HOLD_KEEP);
    debugger.enable(true);
    ASSERT_NE(debugger.currentBuffer(), nullptr);
    rux::Buffer& first = debugger.messageBuffer(0).buffer;
    ASSERT_EQ(debugger.currentBuffer(), &debugger.messageBuffer(0));
    {
        // The four-word header as the debugger prepares it for the shaders: words reserved so far,
        // size of the buffer in words, then the picked x and y.
        const auto* words = static_cast<const uint32_t*>(first.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words[0], 0u);
        EXPECT_EQ(words[1], ShaderDebugger::kBufferWords);
        EXPECT_EQ(static_cast<int32_t>(words[2]), 3);
        EXPECT_EQ(static_cast<int32_t>(words[3]), 4);
        first.unmap();
    }
    // What a shader would have written this frame.
    const uint32_t message[] = {3, 0, 0, 0, header(2, 1), item(1, 0), 5};
    // Word 0 is 3 because the record after the four header words is three long: its header, the
    // item word and the value 5.
    ASSERT_TRUE(first.bufferData(message, sizeof(message)));

    DebuggerLogWatch log;
    // Hands the first buffer over and makes the next one current. Nothing is decoded until the
    // device has finished with it.
    EXPECT_TRUE(debugger.processMessages());
    EXPECT_EQ(debugger.pendingCount(), 1u);
    EXPECT_EQ(debugger.currentBuffer(), &debugger.messageBuffer(1));
    int32_t x = 0, y = 0;
    debugger.getActiveCoord(x, y); // not holding: the capture lasted one frame
    EXPECT_EQ(x, -1);
    // Waits for the device, so that the next processMessages finds the first buffer finished and
    // decodes it.
    rux::Render::finish();
    EXPECT_TRUE(debugger.processMessages());
    // Searched for instead of compared whole, since other lines may have entered the log in the
    // meantime.
    EXPECT_NE(log.text().find("shader: 5\n"), std::string::npos) << log.text();
    EXPECT_EQ(debugger.getLastMessage(), "5");
    EXPECT_EQ(debugger.pendingCount(), 1u); // the second buffer waits now

    // Disabling drops the waiting buffer too, without another processMessages call, and the
    // reference taken above now names a buffer that is no longer valid.
    debugger.enable(false);
    EXPECT_EQ(debugger.currentBuffer(), nullptr);
    EXPECT_EQ(debugger.pendingCount(), 0u);
    EXPECT_FALSE(first.valid(false));
    debugger.enable(true);
    // Enabling again starts the rotation from buffer 0, not from where it stood before.
    EXPECT_EQ(debugger.currentBuffer(), &debugger.messageBuffer(0));
}


// Shaders that print through the preamble's helpers, run on the device, read back and
// decoded by the debugger.
class ShaderDebugPrintTest : public rux::test::GpuTest {
protected:
    static constexpr uint16_t kSize = 8;

    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        ShaderCompilerCache::buildListing(nullptr); // memory only
    }
    void TearDown() override
    {
        // Nothing of this fixture stays bound when the cached shaders are released just below.
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setOutput(nullptr);
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        rux::test::GpuTest::TearDown();
    }

    // With a null pixel path the first file is built alone, which is how the compute shaders come
    // in. The result may be null, so callers test it before use.
    SmartReference<ShaderResource> build(const char* first, const char* pixel, const char* define = nullptr)
    {
        ShaderResourceDesc desc;
        if (define)
            desc.defines = {{define}};
        // Collects the reports from creation onwards, so a failed finalize can show them in its
        // message.
        rux::test::ReportCapture reports;
        auto shader = pixel ? ShaderResource::create(first, pixel, desc) : ShaderResource::create(first, desc);
        EXPECT_TRUE(shader);
        // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a
        // value, so the null case needs its own branch.
        if (shader) {
            EXPECT_TRUE(shader->finalize()) << reports.all();
        }
        return shader;
    }

    // One triangle over a kSize x kSize target in a single colour, drawn by print.frag
    // with the given parameters. Returns the target's pixels.
    std::vector<uint8_t> drawPrinting(int32_t value, uint32_t unsignedValue, const float floats[3])
    {
        auto shader = build("data/shader/basic/triangle.vert", "data/shader/debug/print.frag");
        if (!shader)
            return {};
        rux::TextureDesc d;
        d.width = d.height = kSize;
        d.format = rux::PIXEL_FORMAT_RGBA8;
        d.renderTarget = true;
        d.global = false;
        rux::Texture target;
        rux::Output output;
        EXPECT_TRUE(target.create(d));
        EXPECT_TRUE(output.create(&target, nullptr));
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);

        // Seven floats per vertex: a position and the colour (0, 1, 0, 1). The corners (-1,-1),
        // (3,-1) and (-1,3) enclose the whole -1..1 square, so each pixel is covered once and
        // turns green.
        const float vertices[] = {-1, -1, 0, 0, 1, 0, 1, 3, -1, 0, 0, 1, 0, 1, -1, 3, 0, 0, 1, 0, 1};
        rux::BufferDesc b;
        b.size = sizeof(vertices);
        b.data = vertices;
        rux::Buffer buffer;
        EXPECT_TRUE(buffer.create(b));
        rux::VertexLayoutDesc layoutDesc;
        EXPECT_TRUE(layoutDesc.add(0, rux::VERTEX_FORMAT_FLOAT3, 0));
        EXPECT_TRUE(layoutDesc.add(1, rux::VERTEX_FORMAT_FLOAT4, 0));
        rux::VertexLayout layout;
        EXPECT_TRUE(layout.create(layoutDesc, &buffer));
        rux::Render::setVertexLayout(&layout);

        using namespace rux::literals;
        rux::Render::setShader(&shader->getShader());
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        rux::Render::setParam44f("uTransform"_sp, identity);
        rux::Render::setParam1i("uInt"_sp, value);
        // The cast keeps the 32 bits: 4000000000 travels as -294967296 and is unsigned again in
        // the shader.
        rux::Render::setParam1i("uUint"_sp, static_cast<int32_t>(unsignedValue));
        rux::Render::setParam3f("uFloats"_sp, floats);
        rux::Render::draw(3, 0);

        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, kSize, kSize}, 0));
        // The output, the target and the layout are locals, so they are unbound before they go out
        // of scope.
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setOutput(nullptr);
        return pixels;
    }

    // Runs print.comp over a width x width grid of threads; returns the words it wrote.
    std::vector<uint32_t> dispatchPrinting(uint32_t width, float scale, const char* define = nullptr)
    {
        auto shader = build("data/shader/debug/print.comp", nullptr, define);
        if (!shader)
            return {};
        // Each thread stores its index plus one, so a word left at 0 marks a thread that did not
        // run.
        std::vector<uint32_t> zeros(size_t(width) * width, 0);
        rux::BufferDesc b;
        b.size = zeros.size() * 4;
        b.type = rux::BUFFER_LOAD_STORE_RAW;
        b.data = zeros.data();
        rux::Buffer words;
        EXPECT_TRUE(words.create(b));
        rux::OutputDesc od;
        od.loadStoreAttachments[0].buffer = &words;
        rux::Output output;
        EXPECT_TRUE(output.create(od));
        rux::Render::setOutput(&output);
        using namespace rux::literals;
        rux::Render::setShader(&shader->getShader());
        rux::Render::setParam1i("uWidth"_sp, static_cast<int32_t>(width));
        rux::Render::setParam1f("uScale"_sp, scale);
        // The shader runs 8 x 8 threads per group, so width has to be a multiple of 8; 16 gives 2
        // x 2 groups and 256 threads.
        rux::Render::dispatch(width / 8, width / 8, 1);
        std::vector<uint32_t> out(zeros.size());
        const auto* mapped = static_cast<const uint32_t*>(words.map(rux::BUFFER_MAP_READ));
        EXPECT_NE(mapped, nullptr);
        if (mapped)
            memcpy(out.data(), mapped, out.size() * 4);
        words.unmap();
        rux::Render::setShader(nullptr);
        rux::Render::setOutput(nullptr);
        return out;
    }

    // The frame's buffer handed over and read back: what a frame later logs.
    static void finishFrame(ShaderDebugger& debugger)
    {
        EXPECT_TRUE(debugger.processMessages());
        rux::Render::finish();
        // This call decodes the buffer handed over above and passes on the following one, so one
        // buffer is still waiting afterwards.
        EXPECT_TRUE(debugger.processMessages());
    }

    // The message words the shaders reserved in the current buffer (word 0).
    static uint32_t reservedWords(ShaderDebugger& debugger)
    {
        const ShaderDebugger::MessageBuffer* current = debugger.currentBuffer();
        // ~0u stands for a missing buffer or a failed mapping, and matches none of the counts the
        // tests expect. Call this before finishFrame, which moves on to another buffer.
        if (!current)
            return ~0u;
        rux::Buffer& buffer = const_cast<ShaderDebugger::MessageBuffer*>(current)->buffer;
        const auto* words = static_cast<const uint32_t*>(buffer.map(rux::BUFFER_MAP_READ));
        const uint32_t n = words ? words[0] : ~0u;
        buffer.unmap();
        return n;
    }

    // Only the lines the shaders printed.
    static std::string printed(const std::string& text)
    {
        std::string out;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // The end lies one past the newline, so each copied line keeps it. A last line without
            // a newline runs to the end of the text.
            end = end == std::string::npos ? text.size() : end + 1;
            if (text.compare(at, 8, "shader: ") == 0)
                out.append(text, at, end - at);
            at = end;
        }
        return out;
    }

    // Counts occurrences that do not overlap. The search steps on by the length of what, so what
    // must not be empty.
    static size_t countOf(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }
};

TEST_F(ShaderDebugPrintTest, APixelShaderPrintsEveryItemTypeAtThePickedPixelOnly)
{
    ShaderDebugger debugger;
    debugger.setDebugCoord(5, 2, ShaderDebugger::HOLD_SET);
    debugger.enable(true);
    const float floats[3] = {1.5f, -2.25f, 0.125f};
    DebuggerLogWatch log;
    const std::vector<uint8_t> pixels = drawPrinting(-7, 4000000000u, floats);
    ASSERT_EQ(pixels.size(), size_t(kSize) * kSize * 4);
    // The target was cleared to zero, so 255 in the green channel proves the triangle reached the
    // pixel.
    for (size_t p = 0; p < pixels.size(); p += 4)
        ASSERT_EQ(pixels[p + 1], 255) << "the shader did not draw pixel " << p / 4;
    // One warning and one error record from one pixel: 24 + 5 words.
    EXPECT_EQ(reservedWords(debugger), 29u);
    finishFrame(debugger);
    // 4000000000 keeps 0x2800 in its low 16 bits; halves of 1.5 and -2.25 are exact.
    EXPECT_EQ(printed(log.text()), "shader: (5,2) -7 4000000000 (1.500000,-2.250000,0.125000) true (false,true) -700 10240 "
                          "(1.500000,-2.250000)\n"
                          "shader: true 0.250000\n");
    EXPECT_EQ(debugger.getLastMessage(), "true 0.250000");
}

TEST_F(ShaderDebugPrintTest, AComputeShaderPrintsAtThePickedThreadOnly)
{
    ShaderDebugger debugger;
    debugger.setDebugCoord(11, 6, ShaderDebugger::HOLD_SET);
    debugger.enable(true);
    DebuggerLogWatch log;
    const std::vector<uint32_t> words = dispatchPrinting(16, 0.5f);
    ASSERT_EQ(words.size(), 256u);
    for (uint32_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i], i + 1) << "the shader did not run thread " << i;
    finishFrame(debugger);
    // Thread (11, 6): group (1, 0), thread (3, 6) in it, index 6 * 16 + 11 = 107.
    EXPECT_EQ(printed(log.text()), "shader: (11,6) (1,0) 51 53.500000 -0.500000 -107 (true,false,true,false)\n");
}

TEST_F(ShaderDebugPrintTest, NothingIsWrittenWithoutAPickedPixelOrADebugOutput)
{
    struct Case {
        const char* what;
        bool enabled; // a debug output is set
        int32_t x, y; // the picked pixel
    };
    // The coordinate (40, 1) lies beyond both the 8-pixel target and the 16-wide grid. The last
    // case picks a valid pixel, so there only the absent output can keep the shaders quiet.
    const Case cases[] = {
        {"debugging without a picked pixel", true, -1, -1},
        {"a pixel outside the target and the grid", true, 40, 1},
        {"no debug output", false, 5, 2},
    };
    const float floats[3] = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderDebugger debugger;
        debugger.setDebugCoord(c.x, c.y, ShaderDebugger::HOLD_SET);
        debugger.enable(c.enabled);
        EXPECT_EQ(rux::Render::getDebugOutput() != nullptr, c.enabled);
        DebuggerLogWatch log;
        const std::vector<uint8_t> pixels = drawPrinting(1, 2, floats);
        ASSERT_EQ(pixels.size(), size_t(kSize) * kSize * 4);
        EXPECT_EQ(pixels[1], 255);
        // The green byte of the last pixel: 256 - 3 = 253, which is 63 * 4 + 1.
        EXPECT_EQ(pixels[pixels.size() - 3], 255);
        const std::vector<uint32_t> words = dispatchPrinting(16, 1.0f);
        ASSERT_EQ(words.size(), 256u);
        EXPECT_EQ(words[255], 256u);
        // A disabled debugger has no current buffer to count in, so the other branch looks at the
        // words behind vulkanDebugNullWords, once the device is done.
        if (c.enabled) {
            EXPECT_EQ(reservedWords(debugger), 0u);
            finishFrame(debugger);
        } else {
            rux::Render::finish();
            const uint32_t* empty = rux::vulkanDebugNullWords();
            ASSERT_NE(empty, nullptr);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(empty[i], 0u) << "word " << i << " of the empty debug buffer";
        }
        EXPECT_EQ(countOf(log.text(), "shader: "), 0u) << log.text();
    }
}

TEST_F(ShaderDebugPrintTest, UnbindingTheDebugOutputStopsTheWrites)
{
    ShaderDebugger debugger;
    debugger.setDebugCoord(3, 3, ShaderDebugger::HOLD_SET);
    debugger.enable(true);
    rux::Output* output = rux::Render::getDebugOutput();
    ASSERT_NE(output, nullptr);
    // The debugger stays enabled and keeps its current buffer; only the binding is taken away, so
    // the count can still be read below.
    rux::Render::setDebugOutput(nullptr);
    const std::vector<uint32_t> words = dispatchPrinting(8, 1.0f);
    ASSERT_EQ(words.size(), 64u);
    EXPECT_EQ(words[63], 64u);
    EXPECT_EQ(reservedWords(debugger), 0u);
    rux::Render::setDebugOutput(output);
    dispatchPrinting(8, 1.0f);
    // Exactly 20 and not 40, so the dispatch made while unbound added nothing. The record is its
    // header plus items of 3, 3, 2, 2, 2, 2 and 5 words.
    EXPECT_EQ(reservedWords(debugger), 20u) << "thread (3, 3) prints one 20-word record";
}

TEST_F(ShaderDebugPrintTest, RecordsBeyondTheBufferAreCountedButNotDecoded)
{
    ShaderDebugger debugger;
    // No coordinate is picked, yet the PRINT_ALL variant prints from all threads.
    debugger.enable(true);
    DebuggerLogWatch log;
    // 64 x 64 threads print 19 words each: 77824 words for 65532 places after the header.
    const std::vector<uint32_t> words = dispatchPrinting(64, 0.5f, "PRINT_ALL");
    ASSERT_EQ(words.size(), 4096u);
    EXPECT_EQ(words[4095], 4096u);
    // The count goes on past the end of the buffer, which is how the debugger knows how much was
    // lost: (77824 - 65532) * 4 = 49168 bytes.
    EXPECT_EQ(reservedWords(debugger), 77824u);
    finishFrame(debugger);
    const std::string text = log.text();
    EXPECT_NE(text.find("ShaderDebugger: message buffer overflow: 49168 bytes truncated"), std::string::npos);
    // 3449 whole records fit; the next one's header marks where the reader stops.
    EXPECT_EQ(countOf(text, "shader: "), 3449u);
    EXPECT_EQ(countOf(text, " (0.500000,1.000000,2.000000,3.000000) (-1,-2,-3,-4) ("), 3449u);
}

TEST_F(ShaderDebugPrintTest, AnOverflowIsReportedOnceTheCountPassesTheRoomAfterTheHeader)
{
    struct Case {
        uint32_t count; // word 0 as the shaders left it
        const char* warning; // "" when no overflow is reported
    };
    // The room is 65532 words, and a count equal to it is still no overflow. Each word above it is
    // reported as four bytes: 70000 - 65532 = 4468 words, or 17872 bytes.
    const Case cases[] = {
        {65532, ""},
        {65533, "ShaderDebugger: message buffer overflow: 4 bytes truncated"},
        {65536, "ShaderDebugger: message buffer overflow: 16 bytes truncated"},
        {70000, "ShaderDebugger: message buffer overflow: 17872 bytes truncated"},
    };
    ShaderDebugger debugger;
    debugger.enable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_NE(debugger.currentBuffer(), nullptr);
        rux::Buffer& buffer = const_cast<ShaderDebugger::MessageBuffer*>(debugger.currentBuffer())->buffer;
        // A first record longer than anything that fits, so nothing else is decoded.
        const uint32_t words[] = {c.count, 0, 0, 0, 0xFFFF};
        ASSERT_TRUE(buffer.bufferData(words, sizeof(words)));
        DebuggerLogWatch log;
        finishFrame(debugger);
        const std::string text = log.text();
        // The first character of the warning tells the cases apart: for "" it is the terminating
        // zero, and no report is expected.
        EXPECT_EQ(countOf(text, "message buffer overflow"), *c.warning ? 1u : 0u) << text;
        if (*c.warning) {
            EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        }
        EXPECT_EQ(countOf(text, "shader: "), 0u);
    }
}

} // namespace
} // namespace qorv
