#include "platform/linux/frames/PointerBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv::platform {
namespace {

using Kind = PointerBatch::Kind;

// Splits an event sequence ('m' motion, 'p' press, 'r' release, 'd' key press, 'c' a
// modifier key's press, 't' typed text, 'k' anything else: key releases, wheels)
// into the batches the ticks take, as the application loop does: an event that is
// refused starts the next batch.
std::vector<std::string> batches(const std::string& events)
{
    std::vector<std::string> out(1);
    PointerBatch batch;
    for (char c : events) {
        const Kind kind = c == 'm'   ? Kind::Motion
                          : c == 'p' ? Kind::Press
                          : c == 'r' ? Kind::Release
                          : c == 'd' ? Kind::KeyPress
                          : c == 'c' ? Kind::ModifierPress
                          : c == 't' ? Kind::Text
                                     : Kind::Other;
        if (!batch.admits(kind)) {
            batch.ticked();
            out.emplace_back();
            EXPECT_TRUE(batch.admits(kind)) << "a fresh batch takes any event";
        }
        out.back() += c;
    }
    return out;
}

TEST(PointerBatchTest, TicksSeePressesDragsAndReleasesApart)
{
    const struct {
        const char* events;
        std::vector<std::string> expected;
    } cases[] = {
        // A drag that arrived within one slow tick: the press where it was pressed,
        // the motion with the button down, then the drop.
        {"pmmmr", {"p", "mmm", "r"}},
        // A click stays one tick; a double click is two, so both presses are seen.
        {"pr", {"pr"}},
        {"prpr", {"pr", "pr"}},
        // Motion before a press or a click is seen first, so the press's drag starts
        // where it was pressed, not where the pointer was a tick before.
        {"mmpr", {"mm", "pr"}},
        {"mmpmr", {"mm", "p", "m", "r"}},
        // A release after motion (a drag held over earlier ticks) comes a tick later.
        {"mmr", {"mm", "r"}},
        {"rr", {"r", "r"}},
        // Key releases and wheels never split a batch.
        {"kmkmk", {"kmkmk"}},
        {"pkrk", {"pkrk"}},
        {"pkm", {"pk", "m"}},
        // A key pressed after typed text waits: the tick handles keys before text, so
        // "1.5" then Return must not commit before the ".5" is in.
        {"dtkdtkdtkdk", {"dtk", "dtk", "dtk", "dk"}},
        // One key press per tick, so two hotkeys run in the order they were typed.
        {"dkdk", {"dk", "dk"}},
        // Text after the tick's key press stays with it.
        {"dtt", {"dtt"}},
        // Text joins a pointer batch and the pointer rules still hold.
        {"mtp", {"mt", "p"}},
        // Chords typed faster than the ticks: Ctrl+S (ctrl, s, s up, ctrl up) then
        // Shift+F. Shift waits, so the S is seen with Ctrl alone, the F with Shift.
        {"cdkkcdkk", {"cdkk", "cdkk"}},
        // Two modifiers before their key stay one chord.
        {"ccdkkk", {"ccdkkk"}},
        // A modifier pressed after a click waits: the click is not a Shift-click.
        {"prc", {"pr", "c"}},
        {"cpr", {"cpr"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batches(c.events), c.expected) << c.events;
}

}  // namespace
}  // namespace qorv::platform
