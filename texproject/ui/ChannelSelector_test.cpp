#include "texproject/ui/ChannelSelector.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(ChannelSelector, SelectionReachesTheLinkedBitmaskWithinTheOfferedChannels)
{
    SmartReference<ChannelSelector> selector(new ChannelSelector());
    ChannelBitmask linked(1u << 9);
    int fired = 0;
    selector->callback = [&fired] { ++fired; };
    selector->linkBitmask(&linked);
    selector->setAvailableChannels(ChannelBitmask((1u << 1) | (1u << 2) | (1u << 5)));
    EXPECT_EQ(selector->getId(), "Channel Selector");

    // Quietly, as a panel sets it up; channel 9 is not offered and stays out.
    selector->setSelectedChannels(ChannelBitmask((1u << 2) | (1u << 9)), false);
    EXPECT_EQ(linked.word(), 1u << 2);
    EXPECT_EQ(fired, 0);
    // The same selection again changes nothing, even the linked mask.
    linked = ChannelBitmask(0);
    selector->setSelectedChannels(ChannelBitmask((1u << 2) | (1u << 9)), true);
    EXPECT_EQ(linked.word(), 0u);
    EXPECT_EQ(fired, 0);

    // A user's toggle fires once; a channel not offered does nothing.
    selector->toggleChannel(5);
    EXPECT_EQ(linked.word(), (1u << 2) | (1u << 5));
    EXPECT_EQ(fired, 1);
    selector->toggleChannel(7);
    EXPECT_EQ(fired, 1);
    selector->toggleChannel(2);
    EXPECT_EQ(selector->getSelectedChannels().word(), (1u << 5) | (1u << 9));
    EXPECT_EQ(linked.word(), 1u << 5);
    EXPECT_EQ(fired, 2);
}

}  // namespace
}  // namespace qorv
