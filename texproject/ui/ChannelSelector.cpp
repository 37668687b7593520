// The channel selector of the channel-list drawers.
#include "texproject/ui/ChannelSelector.h"

namespace qorv {

ChannelSelector::ChannelSelector() : ToggleGrid("Channel") { setText("Channel Selector"); }

// Counts through the offered channels in display order until it reaches the index. A negative
// index, or one past the last offered channel, matches nothing and falls through to -1.
int32_t ChannelSelector::channelAt(int32_t index) const
{
    int32_t i = 0;
    for (int32_t c = mAvailable.firstOrdered(); c < kChannelCount; c = mAvailable.nextOrdered(c), ++i)
        if (i == index)
            return c;
    return -1;
}

void ChannelSelector::setSelectedChannels(ChannelBitmask channels, bool notify)
{
    // Compares the whole masks, bits outside the offer included, so an equal selection leaves even
    // the target unwritten.
    if (channels.word() == mSelected.word())
        return;
    mSelected = channels;
    commit();
    if (notify)
        callback(this);
}

void ChannelSelector::setOn(int32_t index, bool on)
{
    const int32_t channel = channelAt(index);
    if (channel >= 0)
        mSelected.set(channel, on);
}

void ChannelSelector::isolate(int32_t index)
{
    const int32_t channel = channelAt(index);
    // An index without a channel clears the selection, as the Alt-click beside every button does;
    // the test also keeps -1 out of the shift.
    mSelected = ChannelBitmask(channel >= 0 ? 1u << channel : 0u);
}

std::string ChannelSelector::label(int32_t index, float width) const
{
    const int32_t channel = channelAt(index);
    const char* name = getChannelName(channel);
    if (getFont().getStringWidth(name) > width - 4.0f)
        name = getLimitedChannelName(channel);
    return name ? name : "";
}

int32_t ChannelSelector::columnsFor(float width) const
{
    (void)width;
    return 4;
}

float ChannelSelector::buttonWidthFor(float width, int32_t columns) const
{
    (void)columns;
    // A width of 220 gives (220 - 20) / 4 = 50 a button.
    return (width - 20.0f) / 4.0f;
}

void ChannelSelector::commit()
{
    // Only the copy is limited: mSelected keeps bits that are not offered.
    if (mTarget)
        *mTarget = ChannelBitmask(mSelected.word() & mAvailable.word());
}

}  // namespace qorv
