#pragma once

// One toggle button per offered project channel, four to a row in the channels'
// display order ("Channel Selector"). A channel is on when it is offered and selected.
// With a target bitmask, every user change and every setSelectedChannels writes the
// selection, limited to the offered channels, into it.
//
// Main thread only.

#include "texproject/Channels.h"
#include "texproject/ui/ToggleGrid.h"

namespace qorv {

class ChannelSelector : public ToggleGrid {
public:
    ChannelSelector();

    // Replaces the offered channels only: no callback, the target is not written.
    void setAvailableChannels(ChannelBitmask channels) { mAvailable = channels; }
    ChannelBitmask getAvailableChannels() const { return mAvailable; }
    // Nothing when unchanged; otherwise stores it, writes it (limited to the offered
    // channels) into the target and, with `notify`, fires the callback.
    void setSelectedChannels(ChannelBitmask channels, bool notify);
    ChannelBitmask getSelectedChannels() const { return mSelected; }
    ChannelBitmask getDeselectedChannels() const { return ChannelBitmask(mAvailable.word() & ~mSelected.word()); }
    // The bitmask must outlive the selector; null unlinks.
    void linkBitmask(ChannelBitmask* bitmask) { mTarget = bitmask; }
    // The channel of a button, or -1.
    int32_t channelAt(int32_t index) const;

protected:
    int32_t buttonCount() const override { return mAvailable.count(); }
    bool isOn(int32_t index) const override { return mSelected.has(channelAt(index)); }
    void setOn(int32_t index, bool on) override;
    void isolate(int32_t index) override;
    std::string label(int32_t index, float width) const override;
    int32_t columnsFor(float width) const override;
    float buttonWidthFor(float width, int32_t columns) const override;
    void commit() override;

private:
    ChannelBitmask mAvailable{0xFFFFFFu};
    ChannelBitmask mSelected{0xFFFFFFu};
    ChannelBitmask* mTarget = nullptr;
};

}  // namespace qorv
