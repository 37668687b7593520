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

namespace qorv {
namespace {

class LogWatch {
public:
    LogWatch() : mStart(Log::getBufferLength(false)) {}
    std::string text() const
    {
        std::string all;
        Log::getBuffer(all, false);
        return all.size() > mStart ? all.substr(mStart) : std::string();
    }

private:
    uint32_t mStart;
};

uint32_t item(uint32_t count, int16_t type) { return count | (static_cast<uint32_t>(static_cast<uint16_t>(type)) << 16); }
uint32_t header(uint32_t bodyWords, uint32_t severity) { return bodyWords | (severity << 16); }
uint32_t bits(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

TEST(ShaderDebuggerMessages, RecordsAreDecodedByTheirItemTypes)
{
    ShaderDebugger debugger;
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        const char* logged; // the whole log text; "" when nothing is logged
    };
    const Case cases[] = {
        {"warning with one int", {header(2, 1), item(1, 0), 5}, "shader: 5\n"},
        {"three floats", {header(4, 0), item(3, 2), bits(1), bits(2), bits(3)}, "shader: (1.000000,2.000000,3.000000)\n"},
        {"bool and uint", {header(4, 2), item(1, 6), 0, item(1, 1), 7}, "shader: false 7\n"},
        {"shorts, and a half whose value lies past the record",
         {header(6, 0), item(2, 3), 0xFFFF, 0x7FFF, item(1, 4), 0x1FFFF, item(1, 5), 0x3C00},
         "shader: (-1,32767) 65535 \n"},
        {"empty item and unknown type", {header(3, 0), item(0, 0), item(1, 99), 42}, "shader:  \n"},
        {"record past the end", {header(2, 0), item(1, 0), 1, header(5, 0), item(1, 0)}, "shader: 1\n"},
        {"severity 3 is not logged", {header(2, 3), item(1, 0), 1}, ""},
    };
    for (const Case& c : cases) {
        LogWatch log;
        debugger.logMessages(c.words.data(), static_cast<uint32_t>(c.words.size()));
        EXPECT_EQ(log.text(), c.logged) << c.what;
    }
    {
        const std::vector<uint32_t> words = {header(2, 0), item(1, 5), 0xC000};
        LogWatch log;
        debugger.logMessages(words.data(), static_cast<uint32_t>(words.size()));
        EXPECT_EQ(log.text(), "shader: -2.000000\n");
        EXPECT_EQ(debugger.getLastMessage(), "-2.000000");
    }
}

TEST(ShaderDebuggerMessages, TheDebugCoordinateAndItsHold)
{
    ShaderDebugger debugger;
    int32_t x = 0, y = 0;
    debugger.getDebugCoord(x, y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    debugger.setDebugCoord(3, 4, ShaderDebugger::HOLD_SET);
    EXPECT_TRUE(debugger.getHold());
    debugger.getActiveCoord(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    debugger.setDebugCoord(5, 6, ShaderDebugger::HOLD_KEEP);
    EXPECT_TRUE(debugger.getHold());
    debugger.setDebugCoord(5, 6, ShaderDebugger::HOLD_CLEAR);
    EXPECT_FALSE(debugger.getHold());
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
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(ShaderDebuggerGpuTest, BuffersRotateAndFinishedOnesAreReadBack)
{
    ShaderDebugger debugger;
    debugger.setDebugCoord(3, 4, ShaderDebugger::HOLD_KEEP);
    debugger.enable(true);
    ASSERT_NE(debugger.currentBuffer(), nullptr);
    rux::Buffer& first = debugger.messageBuffer(0).buffer;
    ASSERT_EQ(debugger.currentBuffer(), &debugger.messageBuffer(0));
    {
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
    ASSERT_TRUE(first.bufferData(message, sizeof(message)));

    LogWatch log;
    EXPECT_TRUE(debugger.processMessages());
    EXPECT_EQ(debugger.pendingCount(), 1u);
    EXPECT_EQ(debugger.currentBuffer(), &debugger.messageBuffer(1));
    int32_t x = 0, y = 0;
    debugger.getActiveCoord(x, y); // not holding: the capture lasted one frame
    EXPECT_EQ(x, -1);
    rux::Render::finish();
    EXPECT_TRUE(debugger.processMessages());
    EXPECT_NE(log.text().find("shader: 5\n"), std::string::npos) << log.text();
    EXPECT_EQ(debugger.getLastMessage(), "5");
    EXPECT_EQ(debugger.pendingCount(), 1u); // the second buffer waits now

    debugger.enable(false);
    EXPECT_EQ(debugger.currentBuffer(), nullptr);
    EXPECT_EQ(debugger.pendingCount(), 0u);
    EXPECT_FALSE(first.valid(false));
    debugger.enable(true);
    EXPECT_EQ(debugger.currentBuffer(), &debugger.messageBuffer(0));
}

} // namespace
} // namespace qorv
