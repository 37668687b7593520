#pragma once
// The brush editor's keyboard: one listener per key command, acting once when its key
// goes down, again after 0.4 s and then every 0.07 s while it is held (timed by the
// application clock's steps, so a test drives it with its own steps); and the size
// steps of the size nudges.
//
// Main thread.

#include "app/KeyBind.h"
#include "core/Function.h"

namespace qorv {

class Input;

struct BrushKeyListener {
    static constexpr float kFirstRepeat = 0.4f;
    static constexpr float kRepeat = 0.07f;

    KeyBind bind;
    float timer = -1.0f;  // idle below 0
    Function<void()> press;
    Function<void()> repeat;
    Function<void()> release;

    // The key's state this frame: a new press acts and arms the timer; a released key
    // disarms it (running the release action when it was armed).
    void keyState(bool held, bool newlyPressed);
    void checkInput(const Input& input);
    // Advances an armed timer by one clock step; below 0 the repeat runs and the timer
    // restarts at the repeat interval.
    void advance(float step);
};

// The brush size after one nudge: steps of 0.125 below 1, 1 up to 50, 2 up to 100 and 5
// up to 1000 (fine: 1 up to 100, 2 up to 1000); unchanged increasing from 1000 on.
float nudgedBrushSize(float size, bool increase, bool fine);

// The opacity a digit key sets: 1 for "0", a tenth of the digit for "1" to "9".
float opacityForDigit(int digit);

}  // namespace qorv
