/*
 * Checks InputSurface without a window by calling its handlers directly with hand-made Input
 * values. The owner functions append to a string, so a single comparison at the end proves both
 * which of them ran and in what order, while the stored record is checked between the calls.
 */
#include "gui/InputSurface.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

TEST(InputSurfaceTest, EveryEventIsStoredBeforeItsHandlerRuns)
{
    SmartReference<InputSurface> s(new InputSurface());
    // The left edge at 10 and the bottom at 20 keep local and world positions apart, so a mix-up
    // of the two would show.
    s->setBounds(GUIRect(10.0f, 20.0f, 110.0f, 120.0f));
    std::string seen;
    // Handlers read the record: it must already hold their event.
    s->onMouseDown = [&](MouseButton, float, float, const Input&) {
        seen += "down@" + std::to_string(int(s->getParams().x)) + " ";
    };
    s->onMouseDrag = [&](MouseButton, float, float, float, float, const Input&) {
        seen += "drag" + std::to_string(int(s->getParams().dx)) + " ";
    };
    s->onMouseMove = [&](float, float, float, float, const Input&) { seen += "move "; };
    s->onMouseUp = [&](MouseButton, float, float, const Input&) {
        seen += "up" + std::to_string(int(s->getParams().dx)) + " ";
    };

    Input input;
    // Two different pressures make it visible which stylus state was copied into which field.
    input.stylus.pressure = 0.75f;
    input.previousStylus.pressure = 0.25f;
    s->mouseDown(MouseButton::RMB, 30.0f, 40.0f, input);
    // A reference to the live record, not a copy: the checks after the later events read their new
    // values through it.
    const InputSurfaceRecord& r = s->getParams();
    EXPECT_EQ(MouseButton::RMB, r.button);
    EXPECT_FLOAT_EQ(30.0f, r.x);
    EXPECT_FLOAT_EQ(40.0f, r.y);
    // Down and up take the current stylus for both.
    EXPECT_FLOAT_EQ(0.75f, r.previousStylus.pressure);
    EXPECT_FLOAT_EQ(0.75f, r.stylus.pressure);
    // World x = 30 less the left edge at 10.
    EXPECT_FLOAT_EQ(20.0f, s->getLastLocalX());  // local points as before

    s->mouseDrag(MouseButton::RMB, 35.0f, 44.0f, 5.0f, 4.0f, input);
    EXPECT_FLOAT_EQ(0.25f, r.previousStylus.pressure);
    EXPECT_FLOAT_EQ(4.0f, r.dy);
    s->mouseMove(36.0f, 44.0f, 1.0f, 0.0f, input);
    EXPECT_EQ(MouseButton::RMB, r.button) << "a move keeps the stored button";
    s->mouseUp(MouseButton::RMB, 36.0f, 44.0f, input);
    // The move before this left dx at 1, so a release that did not clear it would fail here and
    // would add "up1" to the string.
    EXPECT_FLOAT_EQ(0.0f, r.dx);
    EXPECT_EQ("down@30 drag5 move up0 ", seen);
}

TEST(InputSurfaceTest, WheelModifiersAndHover)
{
    SmartReference<InputSurface> s(new InputSurface());
    Input input;
    // The amount is stored even when nobody handles the wheel, as the next line checks.
    EXPECT_FALSE(s->scrollWheel(3.0f, input)) << "no handler: not consumed";
    EXPECT_FLOAT_EQ(3.0f, s->getParams().scroll);
    s->onScrollWheel = [](float, const Input&) { return true; };
    EXPECT_TRUE(s->scrollWheel(-2.0f, input));
    EXPECT_FLOAT_EQ(-2.0f, s->getParams().scroll);

    // One row for each modifier alone pins its bit; the last row shows that they combine, 1 + 2 +
    // 4 + 8 = 15.
    const struct {
        bool shift, ctrl, alt, meta;
        uint32_t bits;
    } modifierCases[] = {
        {false, false, false, false, 0u}, {true, false, false, false, 1u}, {false, true, false, false, 2u},
        {false, false, true, false, 4u},  {false, false, false, true, 8u}, {true, true, true, true, 15u},
    };
    for (const auto& c : modifierCases) {
        // A fresh Input for each row, so no key stays down from the row before.
        Input keys;
        keys.keys[Input::Shift].down = c.shift;
        keys.keys[Input::Ctrl].down = c.ctrl;
        keys.keys[Input::Alt].down = c.alt;
        keys.keys[Input::Cmd].down = c.meta;
        s->globalInputKey(keys);
        EXPECT_EQ(c.bits, s->getParams().modifiers);
    }

    std::string hover;
    s->onMouseEnter = [&] { hover += "enter "; };
    // The leave handler still sees the surface hovered.
    s->onMouseLeave = [&] { hover += s->getMouseOver() ? "leave(over) " : "leave "; };
    // Each state is set twice, yet the string gains one entry per change: the repeats must stay
    // silent.
    s->setMouseOver(true);
    s->setMouseOver(true);
    s->setMouseOver(false);
    s->setMouseOver(false);
    EXPECT_EQ("enter leave(over) ", hover);
    // The leave handler ran while the surface still counted as hovered, so this checks that the
    // state was cleared afterwards.
    EXPECT_FALSE(s->getMouseOver());
}

}  // namespace
}  // namespace qorv
