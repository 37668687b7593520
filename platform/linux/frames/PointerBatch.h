#pragma once

// Which pointer events one tick takes. The GUI reads the pointer as a state per tick
// (position, down, pressed, released) and handles presses and releases before motion,
// so a press, a drag and a release that all arrive between two ticks would read as one
// click at the release's place; a slow tick (a loaded machine, a software renderer)
// makes that common. A batch therefore closes where merging would lose something:
// - one press per tick, so both presses of a double click are seen;
// - no press after motion: the motion is seen first, with the button up, so the
//   controls' drag deltas start where the press is (else moving the pointer to a
//   place and pressing there read as a drag from the old place);
// - no motion after a press or a release, so motion while a button is held is seen
//   with the button down, and a drag starts where it was pressed;
// - no release after another release or after motion, so a drag's last motion is
//   seen before its drop.
// A click (press and release with no motion between) stays in one tick.
// Keys and typed text merge the same way, and a tick hands the focused control its keys
// before its text and runs the hotkeys of one tick in menu order. So:
// - no key press after text: "1.5" then Return commits "1.5", not "1" with ".5"
//   typed after the commit;
// - one key press per tick: Ctrl+Z then Ctrl+S saves the undone scene.
// Modifier presses and a held key's auto-repeat are not key presses here: a chord stays
// whole and a held key adds no edge. A modifier pressed after a key or button press
// waits for the next tick, since a tick reads modifiers as a state: Ctrl+S then Shift+F
// in one tick would read as Ctrl+Shift+S (Save As), and a click then Shift as a
// Shift-click. Modifier releases never wait: the input keeps a released modifier down
// for the tick of the key it modified.
//
// Pure: events are classified by the caller.

namespace qorv::platform {

class PointerBatch {
public:
    enum class Kind { Motion, Press, Release, KeyPress, ModifierPress, Text, Other };

    // Whether an event of this kind joins the current batch; false: it waits for the
    // next tick, and so does everything after it.
    bool admits(Kind kind)
    {
        switch (kind) {
        case Kind::Other: return true;
        case Kind::Motion:
            if (mPress || mRelease)
                return false;
            mMotion = true;
            return true;
        case Kind::Press:
            if (mPress || mRelease || mMotion)
                return false;
            mPress = true;
            return true;
        case Kind::Release:
            if (mRelease || mMotion)
                return false;
            mRelease = true;
            return true;
        case Kind::KeyPress:
            if (mText || mKeyPress)
                return false;
            mKeyPress = true;
            return true;
        case Kind::ModifierPress: return !mKeyPress && !mPress;
        case Kind::Text:
            mText = true;
            return true;
        }
        return true;
    }

    // A tick took the batch.
    void ticked() { mMotion = mPress = mRelease = mKeyPress = mText = false; }

private:
    bool mMotion = false;
    bool mPress = false;
    bool mRelease = false;
    bool mKeyPress = false;
    bool mText = false;
};

}  // namespace qorv::platform
