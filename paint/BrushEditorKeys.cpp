/*
 * Turns key state and clock steps into brush commands and computes the values they set. checkInput
 * feeds keyState, which arms or clears the timer, and advance counts it down and fires the repeat.
 * The timer alone tells an armed listener from an idle one, so a release is reported once per
 * press.
 */
#include "paint/BrushEditorKeys.h"

#include "app/Input.h"

namespace qorv {

namespace {

struct BrushSizeBand {
    float threshold, coarse, fine;
};
constexpr BrushSizeBand kBrushSizeBands[] = {
    {0.875f, 0.125f, 0.125f}, {1.0f, 0.125f, 0.125f}, {10.0f, 1.0f, 1.0f},   {20.0f, 1.0f, 1.0f},
    {50.0f, 1.0f, 1.0f},      {100.0f, 2.0f, 1.0f},   {1000.0f, 5.0f, 2.0f},
};

}  // namespace

void BrushKeyListener::keyState(bool held, bool newlyPressed)
{
    if (held) {
        if (newlyPressed) {
            if (press)
                press();
            timer = kFirstRepeat;
        }
        return;
    }
    if (timer >= 0.0f && release)
        release();
    timer = -1.0f;
}

void BrushKeyListener::checkInput(const Input& input)
{
    keyState(input.hasShortcut(bind, true, true, true), input.hasNewShortcut(bind, false, false, true));
}

void BrushKeyListener::advance(float step)
{
    if (timer < 0.0f)
        return;
    timer -= step;
    // The repeat runs at most once per call, however long the step, and the overshoot is dropped.
    if (timer < 0.0f) {
        if (repeat)
            repeat();
        timer = kRepeat;
    }
}

float nudgedBrushSize(float size, bool increase, bool fine)
{
    // The first matching band wins, so the table must stay ascending. Going down, the band is the
    // one the result falls into: 100 coarse skips the 50 band, as 99 is not below 50, and the next
    // gives 98.
    for (const BrushSizeBand& band : kBrushSizeBands) {
        const float step = fine ? band.fine : band.coarse;
        if (band.threshold > size || (!increase && band.threshold > size - step))
            return increase ? size + step : size - step;
    }
    return size;
}

float opacityForDigit(int digit)
{
    return digit == 0 ? 1.0f : float(digit) * 0.1f;
}

}  // namespace qorv
