#pragma once

// A window of one toggle button per offered channel ("Channel Selector"). It holds the
// offered and the selected channels; when linked to a channel bitmask it writes the
// selection, limited to the offered channels, into it whenever the selection changes,
// and a user's toggle fires its callback.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "gui/Control.h"
#include "gui/GUIDraw.h"
#include "texproject/Channels.h"

#include <utility>
#include <vector>

namespace qorv {

class ToggleButton;

class ChannelSelector : public AutoWindow {
public:
    ChannelSelector();

    // Rebuilds the buttons: one per offered channel, in display order.
    void setAvailableChannels(ChannelBitmask channels);
    ChannelBitmask getAvailableChannels() const { return mAvailable; }
    // Nothing when unchanged; otherwise stores it, writes it (limited to the offered
    // channels) into the linked bitmask and, with `notify`, fires the callback.
    void setSelectedChannels(ChannelBitmask channels, bool notify);
    ChannelBitmask getSelectedChannels() const { return mSelected; }
    // The bitmask must outlive the selector; null unlinks.
    void linkBitmask(ChannelBitmask* bitmask) { mLinked = bitmask; }
    // What a click on a channel's button does.
    void toggleChannel(int32_t channel);

    ControlCallback callback;

private:
    void rebuildButtons();

    ChannelBitmask mAvailable;
    ChannelBitmask mSelected;
    ChannelBitmask* mLinked = nullptr;
    std::vector<std::pair<int32_t, ToggleButton*>> mButtons;
};

}  // namespace qorv
