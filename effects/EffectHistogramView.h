#pragma once
// The histogram view a colour look-up panel shows. The control that draws histograms
// lives on a higher floor (image/ui); the program fills these hooks at start-up, and
// without them a panel simply shows no histogram.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "image/Histogram.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qorv {

class Control;

// Per-tile histograms keyed by tile index (UDIM number - 1001).
using EffectTileHistograms = std::map<uint32_t, Histogram>;

struct EffectHistogramViewHooks {
    // A control drawing `histogram` merged from `tiles` (the indices `countedTiles`
    // gives); the caller keeps both alive while the control exists.
    Function<SmartReference<Control>(Histogram* histogram, EffectTileHistograms* tiles,
                                     Function<std::vector<uint32_t>()> countedTiles)>
        make;
    // Which component the view shows: 0 RGB, 1 red, 2 green, 3 blue, 4 alpha, 5 none.
    Function<void(Control* view, int32_t mode)> setChannelMode;
    // Whether the colour components are drawn in their colours.
    Function<void(Control* view, bool color)> setColor;
};

void setEffectHistogramViewHooks(EffectHistogramViewHooks hooks);
const EffectHistogramViewHooks& getEffectHistogramViewHooks();

} // namespace qorv
