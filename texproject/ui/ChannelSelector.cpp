#include "texproject/ui/ChannelSelector.h"

#include "gui/Buttons.h"

namespace qorv {

ChannelSelector::ChannelSelector() : AutoWindow("Channel Selector") {}

void ChannelSelector::setAvailableChannels(ChannelBitmask channels)
{
    mAvailable = channels;
    rebuildButtons();
}

void ChannelSelector::setSelectedChannels(ChannelBitmask channels, bool notify)
{
    if (channels.word() == mSelected.word())
        return;
    mSelected = channels;
    if (mLinked)
        *mLinked = ChannelBitmask(mSelected.word() & mAvailable.word());
    for (const auto& [channel, button] : mButtons)
        button->setToggleState(mSelected.has(channel));
    if (notify && (callback.function || callback.action || callback.controlAction))
        callback(this);
}

void ChannelSelector::toggleChannel(int32_t channel)
{
    if (!mAvailable.has(channel))
        return;
    ChannelBitmask next = mSelected;
    next.set(channel, !mSelected.has(channel));
    setSelectedChannels(next, true);
}

void ChannelSelector::rebuildButtons()
{
    clearElements();
    mButtons.clear();
    for (int32_t c = mAvailable.firstOrdered(); c < kChannelCount; c = mAvailable.nextOrdered(c)) {
        SmartReference<ToggleButton> button(new ToggleButton());
        button->setText(getChannelName(c));
        button->setToggleState(mSelected.has(c));
        button->callback = [this, c] { toggleChannel(c); };
        mButtons.emplace_back(c, button.get());
        addElement(button);
    }
}

}  // namespace qorv
