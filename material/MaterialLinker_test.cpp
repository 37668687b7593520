#include "material/MaterialLinker.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(MaterialLinker, SlotOfEachChannelByWorkflowAndChannels)
{
    struct Row {
        int32_t channel;
        uint32_t channels;
        uint32_t workflow;
        uint32_t slot;
    };
    constexpr uint32_t kSpecularBit = 1u << 3, kMetalnessBit = 1u << 6;
    const Row rows[] = {
        {0, 0, 0, MaterialLinker::kNoSlot},   {1, 0, 0, 1},   {2, 0, 0, 2},
        {3, kSpecularBit, 0, 7},              {6, kSpecularBit, 0, 7},
        {6, kMetalnessBit, 0, 7},             {3, 0, 0, MaterialLinker::kNoSlot},
        {6, 0, 0, MaterialLinker::kNoSlot},   {3, kSpecularBit, 1, 7},
        {6, kMetalnessBit, 1, MaterialLinker::kNoSlot},
        {4, 0, 0, 6},                         {5, 0, 0, 6},   {7, 0, 0, 12},
        {8, 0, 0, 12},                        {9, 0, 0, 13},  {10, 0, 0, 0},
        {11, 0, 0, MaterialLinker::kNoSlot},  {12, 0, 0, MaterialLinker::kNoSlot},
        {13, 0, 0, 11},                       {14, 0, 0, 4},  {15, 0, 0, 4},
        {16, 0, 0, 5},                        {17, 0, 0, 4},  {18, 0, 0, 3},
        {19, 0, 0, 3},                        {20, 0, 0, MaterialLinker::kNoSlot},
        {21, 0, 0, 4},                        {22, 0, 0, 5},  {23, 0, 0, 5},
        {24, 0xFFFFFF, 0, MaterialLinker::kNoSlot}, {-1, 0, 0, MaterialLinker::kNoSlot},
    };
    for (const Row& row : rows) {
        const MaterialLinker linker(nullptr, row.channels, row.workflow);
        EXPECT_EQ(linker.getChannelSubroutineSlot(row.channel), row.slot)
            << "channel " << row.channel << " channels " << row.channels << " workflow " << row.workflow;
    }
}

TEST(MaterialLinker, RecordsCallsInOrderAndNothingForANullMaterial)
{
    MaterialLinker::clearCalls();
    const auto* material = reinterpret_cast<const Material*>(uintptr_t(0x1000));
    MaterialLinker linker(nullptr, 0x6, 0);
    linker.linkChannel(material, 2, true);
    linker.unlinkChannel(nullptr, 2, true);
    linker.assignTextures(material, 0x6, false, true);
    linker.unlinkChannel(material, 30, false);
    ASSERT_EQ(MaterialLinker::sCalls.size(), 3u);
    EXPECT_EQ(MaterialLinker::sCalls[0].operation, "linkChannel");
    EXPECT_EQ(MaterialLinker::sCalls[0].channels, 1u << 2);
    EXPECT_TRUE(MaterialLinker::sCalls[0].fireEvents);
    EXPECT_EQ(MaterialLinker::sCalls[1].operation, "assignTextures");
    EXPECT_TRUE(MaterialLinker::sCalls[1].force);
    EXPECT_EQ(MaterialLinker::sCalls[2].channels, 0u);
    MaterialLinker::clearCalls();
}

}  // namespace
}  // namespace qorv
