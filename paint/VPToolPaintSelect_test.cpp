/*
 * Exercises the paint tools for selecting, filling, gradients and symmetry through their settings,
 * static helpers and GUI panels. Tools are made from a four-letter code or constructed directly,
 * driven with press, drag and release calls, and judged by the values left in their settings
 * records. The panel tests build a tree of controls, search it by type and caption, and enter
 * values through the controls' converters as a user's typing would. Stored preferences, the
 * selected project, the active tool and the history hint are static and outlive a single test, so
 * tests clear or put back such state around their checks.
 */
#include "paint/VPToolPaintSelect.h"
#include "paint/VPToolPaintFloodFill.h"
#include "paint/FillEditor.h"
#include "paint/SymmetryWidget.h"
#include "paint/GradientEditor.h"
#include "paint/VPToolPaintGradient.h"
#include "paint/SampleSurface.h"
#include "app/Input.h"
#include "render/ToolState.h"
#include "scene/History.h"

#include "gui/AutoWindow.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/ListBox.h"
#include "gui/Buttons.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/Tooltip.h"
#include "gui/ValueTracker.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Reads exactly four characters, so the text must be at least four long; the tests pass
// four-letter literals.
uint32_t paintToolCode(const char* text) { return makeToolCode(text[0], text[1], text[2], text[3]); }

// Goes from code to tool to stored record, and tells the record's type by dynamic_cast rather than
// by anything the tool says about itself.
TEST(PaintToolStandInTest, TheFactoryMakesEachCodeWithItsNameAndRecord)
{
    // Runs before the first allocation by code. Other tests and the panel fixture register again
    // in the same process, so repeated registration has to be harmless.
    registerPaintTools();
    // The kinds nest: a ThreeD record must also cast to SelectionSettings, while None means a
    // record exists but is neither of the two types.
    enum Record { None, Selection, ThreeD };
    struct Case {
        const char* code;
        const char* name;
        Record record;
    };
    const Case cases[] = {
        {"LPMS", "Marquee Select", ThreeD}, {"LPME", "Ellipse Select", ThreeD},
        {"LPPS", "Polygon Select", ThreeD}, {"LPPL", "Lasso Select", ThreeD},
        {"LPFS", "Face Select", Selection}, {"LPUS", "UV Island Select", Selection},
        {"LPCS", "Mesh Select", Selection}, {"WAND", "Wand", Selection},
        {"DECL", "Decal", None}, {"FLFL", "FloodFill", None}, {"GRDT", "Gradient", None},
    };
    for (const Case& c : cases) {
        // The reference owns the tool for one round of the loop. ASSERT_TRUE follows because the
        // next lines call through it.
        SmartReference<VPTool> tool(VPTool::allocByType(paintToolCode(c.code)));
        ASSERT_TRUE(tool) << c.code;
        EXPECT_EQ(tool->getType(), paintToolCode(c.code));
        EXPECT_STREQ(tool->getName(), c.name) << c.code;
        // Loading comes before the lookup in Prefs, which must then hold a record for this code,
        // even for the tools listed with None.
        tool->loadSettings();
        VPTool::Settings* record = VPTool::Prefs[paintToolCode(c.code)].get();
        ASSERT_NE(record, nullptr) << c.code;
        auto* selection = dynamic_cast<VPToolPaintSelect::SelectionSettings*>(record);
        auto* threeD = dynamic_cast<VPToolPaintSelect3D::ThreeDSelectionSettings*>(record);
        // Both casts are checked against the one enum value: a Selection row passes the first and
        // must fail the second, a ThreeD row passes both, a None row fails both.
        EXPECT_EQ(selection != nullptr, c.record != None) << c.code;
        EXPECT_EQ(threeD != nullptr, c.record == ThreeD) << c.code;
        if (threeD) {
            EXPECT_EQ(threeD->cullAngle, 180.0f);
            EXPECT_TRUE(threeD->antiAliased);
            EXPECT_TRUE(threeD->viewportShadowing);
        }
    }
    VPToolPaintSelectEllipse ellipse;
    EXPECT_TRUE(ellipse.isEllipse());
    EXPECT_FALSE(VPToolPaintSelectMarquee().isEllipse());
    EXPECT_EQ(VPTool::allocByType(paintToolCode("LPNT")), nullptr);  // made by the paint layers, not the factory
}

// Asks each tool through the common base class which settings it offers, then checks that the base
// part of its record starts with the same defaults whatever the tool is.
TEST(PaintSelectToolTest, SettingsDefaultsAndWhatEachToolOffers)
{
    registerPaintTools();
    struct Case {
        const char* code;
        // Culling is independent of feathering: the wand has the first without the second. The two
        // feather answers agree in every row of the table.
        bool cull, feathersOwn, feather;
    };
    const Case cases[] = {
        {"LPMS", true, true, true},    {"LPME", true, true, true},    {"LPPS", true, true, true},
        {"LPPL", true, true, true},    {"LPFS", false, false, false}, {"LPUS", false, false, false},
        {"LPCS", false, false, false}, {"WAND", true, false, false},
    };
    for (const Case& c : cases) {
        SmartReference<VPTool> made(VPTool::allocByType(paintToolCode(c.code)));
        // A borrowed pointer into the object held by made, so it must not be used after this round
        // of the loop.
        auto* tool = dynamic_cast<VPToolPaintSelect*>(made.get());
        ASSERT_NE(tool, nullptr) << c.code;
        EXPECT_EQ(tool->hasCullSettings(), c.cull) << c.code;
        EXPECT_EQ(tool->feathersOwnSelection(), c.feathersOwn) << c.code;
        EXPECT_EQ(tool->hasFeatherSetting(), c.feather) << c.code;
        const VPToolPaintSelect::SelectionSettings& s = tool->selectionSettings();
        EXPECT_EQ(s.falloff, 0.0f);
        EXPECT_EQ(s.cullAngle, 180.0f);
        EXPECT_FALSE(s.useNormalMap);
        EXPECT_EQ(s.feather, 0);
        EXPECT_TRUE(s.antiAliased);
    }
}

// Pins the rule that turns a mouse drag into a value: 240 pixels cover the whole range, the
// distance is |dx| + |dy|, and the longer axis gives the sign. Right and up raise, left and down
// lower, and the result is clamped to the range. For example (10, -30) is 40 pixels up, so 50
// becomes 50 + 100 * 40 / 240 = 66.67.
TEST(PaintSelectToolTest, DragToValue)
{
    struct Case {
        float dx, dy, start, expected;
    };
    // About 70.71, so that a slanted drag of (diagonal, diagonal) is 100 pixels long as the crow
    // flies but counts as 141.42 when the axes are added.
    const float diagonal = 100.0f / std::sqrt(2.0f);
    // The diagonal rows start at the end of the range that leaves them room to move. The 300-pixel
    // rows would change the value by 125, so from 50 they must stop at 100 and 0.
    const Case cases[] = {
        {0.0f, 100.0f, 50.0f, 50.0f - 100.0f * 100.0f / 240.0f},   // straight down lowers
        {0.0f, -100.0f, 50.0f, 50.0f + 100.0f * 100.0f / 240.0f},  // up raises
        {100.0f, 0.0f, 50.0f, 50.0f + 100.0f * 100.0f / 240.0f},   // right raises
        {-100.0f, 0.0f, 50.0f, 50.0f - 100.0f * 100.0f / 240.0f},  // left lowers
        {diagonal, diagonal, 0.0f, 100.0f * 2.0f * diagonal / 240.0f},  // 45 degrees counts as horizontal
        {-diagonal, diagonal, 100.0f, 100.0f - 100.0f * 2.0f * diagonal / 240.0f},
        {10.0f, -30.0f, 50.0f, 50.0f + 100.0f * 40.0f / 240.0f},  // mostly vertical, up
        {300.0f, 0.0f, 50.0f, 100.0f},                            // clamped at the top
        {-300.0f, 0.0f, 50.0f, 0.0f},                             // and at the bottom
        {0.0f, 0.0f, 42.0f, 42.0f},                               // no movement, no change
    };
    for (const Case& c : cases) {
        float value = c.start;
        // The value is passed by reference and changed in place, hence the fresh copy of the start
        // value for each case.
        VPToolPaintSelect::mouseDragVirtualSliderValue(c.dx, c.dy, value, 0.0f, 100.0f);
        EXPECT_NEAR(value, c.expected, 1e-3f) << c.dx << ", " << c.dy;
    }
    // Compares two drags of equal straight-line length: the vertical one moves the value by 41.67,
    // the slanted one by 58.93. The slanted one starts at 20 and ends near 78.93, clear of the
    // clamp that would hide the difference.
    float straight = 50.0f, slanted = 20.0f;
    VPToolPaintSelect::mouseDragVirtualSliderValue(0.0f, 100.0f, straight, 0.0f, 100.0f);
    VPToolPaintSelect::mouseDragVirtualSliderValue(diagonal, diagonal, slanted, 0.0f, 100.0f);
    EXPECT_NEAR(50.0f - straight, 41.667f, 1e-2f);
    EXPECT_NEAR(slanted - 20.0f, 58.93f, 1e-2f);
}

TEST(PaintSelectToolTest, FeatherClampMergeModeAndBleedPasses)
{
    // Pairs of input and expected result. The range is 0 to 512 with both ends allowed, so 512 and
    // 0 come back unchanged while 600 and -3 are pulled to the nearest end.
    const int32_t feathers[][2] = {{600, 512}, {-3, 0}, {0, 0}, {100, 100}, {512, 512}};
    for (const auto& f : feathers)
        EXPECT_EQ(VPToolPaintSelect::clampFeather(f[0]), f[1]) << f[0];
    using Mode = VPToolPaintSelect::MergeMode;
    struct ModeCase {
        bool shift, ctrl;
        Mode mode;
    };
    // Control wins over Shift: with both held the mode is Subtract, the same as with Control
    // alone.
    const ModeCase modes[] = {{false, false, Mode::Replace}, {true, false, Mode::Add},
                              {false, true, Mode::Subtract}, {true, true, Mode::Subtract}};
    for (const ModeCase& m : modes)
        EXPECT_EQ(VPToolPaintSelect::mergeModeFor(m.shift, m.ctrl), m.mode) << m.shift << m.ctrl;
    EXPECT_EQ(VPToolPaintSelect::bleedPassCount(false), 2);
    EXPECT_EQ(VPToolPaintSelect::bleedPassCount(true), 3);
}

// The buffer's size comes from the selected project, doubled on request, and a tiny 2 x 2
// description of the same R8 format stands in when no project is selected.
TEST(PaintSelectToolTest, BufferDescriptionFollowsTheProject)
{
    // The selected project is a static pointer, so the case without a project sets it to null
    // itself instead of relying on what an earlier test left.
    LayerProject::selected = nullptr;
    rux::TextureDesc none = VPToolPaintSelect::getBufferDesc(UDIMTile{0, 0}, true);
    EXPECT_EQ(none.format, rux::PIXEL_FORMAT_R8);
    EXPECT_EQ(none.width, 2);
    EXPECT_EQ(none.height, 2);

    // Lives on the stack while the static pointer refers to it, so the pointer has to be cleared
    // before this object goes out of scope.
    LayerProject project;
    project.options.width = project.options.height = 2048;
    LayerProject::selected = &project;
    struct Case {
        bool doubled;
        uint16_t side;
    };
    // With a 2048-pixel project the doubled side is 4096, which still fits the 16-bit width and
    // height.
    for (const Case& c : {Case{true, 4096}, Case{false, 2048}}) {
        rux::TextureDesc desc = VPToolPaintSelect::getBufferDesc(UDIMTile{0, 0}, c.doubled);
        EXPECT_EQ(desc.width, c.side);
        EXPECT_EQ(desc.height, c.side);
        EXPECT_EQ(desc.format, rux::PIXEL_FORMAT_R8);
        EXPECT_FALSE(desc.sRGB);
    }
    // The checks above are EXPECT, not ASSERT, so a failing one does not return early and skip
    // this reset, which would leave the pointer dangling.
    LayerProject::selected = nullptr;
}

// Checks the wand's defaults, then a full press, drag and release. The tolerance follows the drag
// only between press and release.
TEST(PaintWandToolTest, SettingsAndToleranceDrag)
{
    LayerProject::selected = nullptr;
    VPToolPaintWand wand;
    VPToolPaintWand::WandSettings& s = wand.wandSettings();
    EXPECT_TRUE(s.contiguous);
    EXPECT_FLOAT_EQ(s.tolerance, 0.125f);
    EXPECT_TRUE(s.space);
    EXPECT_EQ(s.selectFrom, 0);
    EXPECT_TRUE(s.antiAliased);
    // Comparing addresses shows that both accessors give the same record: what the general
    // selection code changes is what the wand reads.
    EXPECT_EQ(static_cast<VPToolPaintSelect::SelectionSettings*>(&s), &wand.selectionSettings());
    EXPECT_TRUE(wand.hasPostProcess()) << "every wand result is smoothed first";
    EXPECT_FALSE(wand.postProcessShader) << "made on the first selection, not by the tool's making";

    // The modifiers are bits: 1 is Shift and 2 is Control, as the row comments and the expected
    // changes show.
    struct Case {
        uint32_t modifiers;
        float dx, dy, change;
    };
    // A 240-pixel drag is worth 10 units of tolerance, or 1 with Control held. The 100-pixel drags
    // here therefore change it by about 4.17 and 0.42.
    const Case cases[] = {
        {2u, 100.0f, 0.0f, 100.0f * 1.0f / 240.0f},   // Control: fine
        {0u, 100.0f, 0.0f, 100.0f * 10.0f / 240.0f},  // coarse
        {1u, 0.0f, 100.0f, -100.0f * 10.0f / 240.0f}, // down lowers (Shift changes nothing)
    };
    for (const Case& c : cases) {
        // Starting at 50 keeps these small changes far from both ends of the 0 to 100 range, so
        // that clamping cannot alter the difference being measured.
        s.tolerance = 50.0f;
        // A default contact is enough for the press to be taken; what tells a hit from a miss here
        // is whether the pointer is null.
        SurfaceContact hit;
        EXPECT_TRUE(wand.press(&hit));
        wand.dragBy(c.dx, c.dy, c.modifiers);
        EXPECT_NEAR(s.tolerance - 50.0f, c.change, 1e-3f) << c.modifiers;
        wand.release();
        EXPECT_FALSE(wand.dragging);
        EXPECT_TRUE(wand.imageCache.empty());
        // Repeats the same drag after the release. Were the drag still live, the tolerance would
        // move a second time and the difference would double.
        wand.dragBy(c.dx, c.dy, c.modifiers);
        EXPECT_NEAR(s.tolerance - 50.0f, c.change, 1e-3f) << "no change after the release";
    }
    EXPECT_FALSE(wand.press(nullptr)) << "a click beside the meshes deselects and is not taken";
}

// Follows the same press, drag and end pattern as the wand, but the fill's tolerance runs from 0
// to 1 and its press also looks at the mouse button and the modifiers.
TEST(PaintFloodFillToolTest, SettingsPressAndToleranceDrag)
{
    LayerProject::selected = nullptr;
    // Drops the stored record, so the tool built next shows its defaults and not values that
    // another test left under this code.
    VPTool::Prefs.erase(VPToolPaintFloodFill::kType);
    VPToolPaintFloodFill fill;
    VPToolPaintFloodFill::FloodFillSettings& s = fill.getFloodFillSettings();
    EXPECT_FLOAT_EQ(s.tolerance, 0.05f);
    EXPECT_FLOAT_EQ(s.backfaceCulling, 180.0f);
    EXPECT_FALSE(s.solid);
    EXPECT_TRUE(s.antiAliased);
    EXPECT_EQ(s.applyTo, VPToolPaintFloodFill::ContiguousMesh);
    EXPECT_EQ(s.selectFrom, VPToolPaintFloodFill::CurrentLayer);

    SurfaceContact hit;
    EXPECT_FALSE(fill.press(&hit, 1, 4u, false)) << "Alt leaves the click to the camera";
    EXPECT_FALSE(fill.press(&hit, 3, 0, false)) << "only the left button fills";
    EXPECT_FALSE(fill.press(nullptr, 1, 0, false)) << "beside the meshes";
    EXPECT_FALSE(fill.filling);

    struct Case {
        uint32_t modifiers;
        float start, dx, change;
    };
    // Without a modifier 240 pixels change the tolerance by 0.1, with Control by 0.01. The last
    // two rows hit the ends: 0.95 + 0.1 stops at 1, a change of 0.05, and 0.02 - 0.1 stops at 0, a
    // change of -0.02.
    const Case cases[] = {
        {0u, 0.5f, 240.0f, 0.1f}, {0u, 0.5f, -240.0f, -0.1f}, {2u, 0.5f, 240.0f, 0.01f},
        {2u, 0.5f, -240.0f, -0.01f}, {0u, 0.95f, 240.0f, 0.05f}, {0u, 0.02f, -240.0f, -0.02f},
    };
    for (const Case& c : cases) {
        s.tolerance = c.start;
        ASSERT_TRUE(fill.press(&hit, 1, 0, false));
        EXPECT_TRUE(fill.filling);
        fill.dragBy(c.dx, 0.0f, c.modifiers);
        EXPECT_NEAR(s.tolerance - c.start, c.change, 1e-5f) << c.modifiers << " " << c.start << " " << c.dx;
        // Ends the fill that the press began and clears the filling flag, after which the same
        // drag must leave the tolerance alone.
        fill.finalizeFloodFill();
        EXPECT_FALSE(fill.filling);
        fill.dragBy(c.dx, 0.0f, c.modifiers);
        EXPECT_NEAR(s.tolerance - c.start, c.change, 1e-5f) << "no change after the release";
    }
}

// Covers both uses of the stencil key: held during a drag it adjusts the stencil's scale, angle or
// position, and tapped alone it switches the stencil on or off. Each change is also recognised by
// the undo hint it leaves.
TEST(PaintFloodFillToolTest, StencilKeyAndDragShortcuts)
{
    // Throws away a hint left by earlier work, since reading the hint also clears it and each
    // check below expects the one from its own step.
    History::getAndClearHint();
    VPToolPaintFloodFill fill;
    EXPECT_FALSE(fill.checkDragShortcuts(1, 0, 5, 0, 100)) << "without the stencil key a drag fills";
    // A key press passes true for the first two arguments and a release passes true for the third.
    // The last one is true while no modifier is held, as the checks at the end of this test show.
    fill.stencilKeys(true, true, false, true);
    struct Case {
        const char* name;
        uint32_t button, modifiers;
        float dx, dy;
        float tile, offsetX, rotation;
        const char* undo;
    };
    // The right button scales by one factor of 1.02 per pixel of dx + dy. Here 2 + 1 = 3 pixels
    // give about 0.942.
    const float scaled = 1.0f / (1.02f * 1.02f * 1.02f);
    // Deltas of 2 and -2 sum to 0, so the scale stays at 1, yet the drag is still taken and leaves
    // its hint. Turning freely, 50 pixels would be 25 degrees; with Shift they land on 45. In the
    // last row the first step is 2 / 100 = 0.02 and the second is that divided by 100 again,
    // 0.0002.
    const Case cases[] = {
        {"right +3 scales down three times", 3, 0, 2, 1, scaled, 0, 0, "Adjust Stencil Scale"},
        {"opposite deltas change nothing", 3, 0, 2, -2, 1, 0, 0, "Adjust Stencil Scale"},
        {"left turns half a degree a pixel", 1, 0, 3, 0, 1, 0, 1.5f, "Adjust Stencil Angle"},
        {"Shift turns in 45-degree steps", 1, 1, 50, 0, 1, 0, 45, "Adjust Stencil Angle"},
        // Each of the 50 repetitions divides the step again: 0.5 + 0.005 + 0.00005 ...
        {"middle moves by the view height", 2, 0, 50, 0, 1, 0.505050505f, 0, "Adjust Stencil Position"},
        {"Shift and Control left also moves", 1, 3, 2, 0, 1, 0.02f + 0.0002f, 0, "Adjust Stencil Position"},
    };
    for (const Case& c : cases) {
        // Both the stencil and the angle gathered while dragging are reset, so that a case does
        // not start from the turn of the one before it.
        fill.stencil = BrushStencilSettings();
        fill.stencilAngleDrag = 0.0f;
        // The final argument is the view height of 100 pixels, by which the position drags are
        // divided.
        EXPECT_TRUE(fill.checkDragShortcuts(c.button, c.modifiers, c.dx, c.dy, 100.0f)) << c.name;
        EXPECT_NEAR(fill.stencil.tileU, c.tile, 1e-5f) << c.name;
        EXPECT_NEAR(fill.stencil.offsetX, c.offsetX, 1e-5f) << c.name;
        EXPECT_NEAR(fill.stencil.rotation, c.rotation, 1e-4f) << c.name;
        // Reading clears the hint, so a case that recorded nothing would fail here instead of
        // passing on the previous case's text.
        EXPECT_EQ(History::getAndClearHint(), c.undo) << c.name;
    }
    // A tap of Z alone switches the stencil; a drag in between does not.
    fill.stencil = BrushStencilSettings();
    // This is the release that belongs to the key press made before the drag cases, so those drags
    // lie between the two halves of the tap.
    fill.stencilKeys(false, false, true, true);
    EXPECT_FALSE(fill.stencil.enabled) << "the drags above disarmed the tap";
    fill.stencilKeys(true, true, false, true);
    fill.stencilKeys(false, false, true, true);
    EXPECT_TRUE(fill.stencil.enabled);
    EXPECT_EQ(History::getAndClearHint(), "Toggle Stencil");
    // The same press and release as the successful tap, except that the last argument is false.
    // The stencil is on at this point, so a wrongly accepted tap would show by switching it off.
    fill.stencilKeys(true, true, false, false);
    fill.stencilKeys(false, false, true, false);
    EXPECT_TRUE(fill.stencil.enabled) << "with a modifier held Z is no tap";
}

// Decides from a UV position alone whether a fill may start there; no tool or project object is
// needed.
TEST(PaintFloodFillToolTest, FillableRangeFollowsTheTileMode)
{
    struct Case {
        float u, v;
        int32_t mode;
        bool canvas, fillable;
    };
    // Single mode takes only the first tile. UDIM mode takes u up to 10, so 9.5 is inside and 10.5
    // is outside, and negative u is refused. With multiple sets, a position in a further tile
    // counts on the canvas but not off it.
    const Case cases[] = {
        {0.5f, 0.5f, LayerProject::kTileModeSingle, false, true},
        {1.5f, 0.5f, LayerProject::kTileModeSingle, false, false},
        {-0.1f, 0.5f, LayerProject::kTileModeUDIM, false, false},
        {9.5f, 3.0f, LayerProject::kTileModeUDIM, false, true},
        {10.5f, 3.0f, LayerProject::kTileModeUDIM, false, false},
        {3.5f, 0.5f, LayerProject::kTileModeMultipleSets, true, true},
        {3.5f, 0.5f, LayerProject::kTileModeMultipleSets, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VPToolPaintFloodFill::fillableAt(c.u, c.v, c.mode, c.canvas), c.fillable)
            << c.u << ", " << c.v << " mode " << c.mode << " canvas " << c.canvas;
}

// The time the tool sees. The clock is a plain function pointer, so the lambda put there cannot
// capture a local and needs a variable at namespace scope.
double gFaceClickNow = 0.0;

// Records which kind of click each press was.
class FaceClickProbe : public VPToolPaintSelectFace {
public:
    // The overrides record a letter and do not call the base class, so no selecting takes place
    // and the sub-mesh pointer is never followed here.
    void clickAt(SubMeshSceneObject*, uint32_t) override { kinds += 's'; }
    void doubleClickAt(SubMeshSceneObject*, uint32_t) override { kinds += 'd'; }
    void tripleClickAt(SubMeshSceneObject*, uint32_t) override { kinds += 't'; }
    std::string kinds;
};

// Replaces the clock with a settable time and feeds presses to the probe, whose string then spells
// the sequence of single, double and triple clicks.
TEST(PaintFaceSelectToolTest, ClicksOnOneTriangleWithinAThirdOfASecondCountUp)
{
    // The clock is static and shared by every face tool, so the real one is kept and put back once
    // the cases are done.
    double (*saved)() = VPToolPaintSelectFace::clock;
    VPToolPaintSelectFace::clock = [] { return gFaceClickNow; };
    struct Press {
        double at;
        int64_t triangle;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        const char* kinds;
    };
    // The gap runs from the previous press, not from the first: at 10.4 the third press is 0.4 s
    // after the first but 0.2 s after the second, and still counts as a triple. A press on another
    // triangle starts again at single even when it comes quickly.
    const Case cases[] = {
        {"single, double, triple", {{10.0, 4}, {10.2, 4}, {10.4, 4}}, "sdt"},
        {"too slow", {{10.0, 4}, {10.5, 4}}, "ss"},
        {"another triangle", {{10.0, 4}, {10.1, 5}}, "ss"},
        {"a fourth click starts over", {{10.0, 4}, {10.1, 4}, {10.2, 4}, {10.6, 4}, {10.7, 4}}, "sdtsd"},
    };
    // A made-up, non-null address that must never be dereferenced. It serves merely as the
    // identity of the mesh, the same for all presses, so that time and triangle are what vary.
    SubMeshSceneObject* sub = reinterpret_cast<SubMeshSceneObject*>(uintptr_t(64));
    for (const Case& c : cases) {
        // A new probe for each case, since the tool remembers its last click and would otherwise
        // carry the count into the next sequence.
        FaceClickProbe tool;
        gFaceClickNow = 0.0;
        for (const Press& p : c.presses) {
            gFaceClickNow = p.at;
            SurfaceContact hit;
            hit.subMesh = sub;
            hit.triIndex = p.triangle;
            EXPECT_TRUE(tool.press(&hit));
        }
        EXPECT_EQ(tool.kinds, c.kinds) << c.name;
        EXPECT_FALSE(tool.press(nullptr)) << "a press beside the meshes picks nothing";
    }
    // Must happen before the test ends; otherwise later tests would run on the frozen test time.
    VPToolPaintSelectFace::clock = saved;

    // Makes the following tool start from the default record, not from one stored earlier under
    // the same code.
    VPTool::Prefs.erase(VPToolPaintSelectFace::kType);
    VPToolPaintSelectFace face;
    EXPECT_EQ(face.faceSettings().doubleClickArea, VPToolPaintSelectFace::UVIslandArea);
    EXPECT_FALSE(face.faceSettings().selectEntireMesh);
    EXPECT_FALSE(face.hasCullSettings());
    EXPECT_FALSE(face.hasFeatherSetting());
}


// Gives panel tests a GUI that records drawing instead of putting it on a screen, along with
// helpers that search a tree of controls.
class PaintSelectPanelTest : public ::testing::Test {
protected:
    // The backend is set before the GUI drawing is initialised with it. The slider knob is then
    // given a size of 10 x 20 by hand, so that the controls have a texture size to work with.
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300}));
        GUIDraw::init(1.0f);
        GUIDraw::setTextureSize("sliderknob.tga", 10, 20, false);
        registerPaintTools();
    }
    // Runs after each test, so the next one's SetUp begins with a new recorder and nothing left
    // from this one.
    void TearDown() override { GUIDraw::destroy(); }

    // Walks the tree depth first, adding a matching child before what lies below it, so results
    // come in tree order. The root itself is never included. The pointers are borrowed and live as
    // long as the tree. A control can appear twice when a drawer's window is also one of its
    // children.
    template <class T>
    static std::vector<T*> find(const Control& root)
    {
        std::vector<T*> found;
        for (const SmartReference<Control>& child : root.getChildren()) {
            if (auto* hit = dynamic_cast<T*>(child.get()))
                found.push_back(hit);
            for (T* deeper : find<T>(*child))
                found.push_back(deeper);
        }
        // A drawer also holds its contents as a separate window, so that window is searched too.
        // This step adds what is inside the window, not the window itself.
        if (auto* drawer = dynamic_cast<const Drawer*>(&root); drawer && drawer->getContainedWindow())
            for (T* inside : find<T>(*drawer->getContainedWindow()))
                found.push_back(inside);
        return found;
    }
    // Looks at any depth and wants the whole title to match, including case.
    static bool hasDrawer(const Control& root, const char* title)
    {
        for (Drawer* d : find<Drawer>(root))
            if (std::string(d->getText()) == title)
                return true;
        return false;
    }
};

// Types into the boxes of one tool's panels first, then builds the complete panel of several tools
// to see which drawers and sliders appear.
TEST_F(PaintSelectPanelTest, TypedValuesAreClampedAndEachToolShowsItsControls)
{
    VPToolPaintSelectMarquee marquee;
    SmartReference<AutoWindow> settings(new AutoWindow());
    marquee.placeToolSettingsUI(*settings, true);
    std::vector<TextBox*> boxes = find<TextBox>(*settings);
    ASSERT_EQ(boxes.size(), 1u) << "the Feather box";
    struct Typed {
        const char* text;
        int32_t stored;
    };
    // A typed feather is held to 0 to 512, which is a wider range than the slider's own 0 to 100,
    // so typing reaches values that dragging the slider cannot.
    for (const Typed& t : {Typed{"600", 512}, Typed{"-3", 0}, Typed{"40", 40}}) {
        // Setting the text through the converter takes the path of an edited value, without any
        // simulated key presses.
        boxes[0]->getConverter().fromString(t.text);
        EXPECT_EQ(marquee.selectionSettings().feather, t.stored) << t.text;
    }
    std::vector<Slider*> sliders = find<Slider>(*settings);
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0]->getMax(), 100.0f) << "the slider itself stops at 100";

    SmartReference<AutoWindow> isolation(new AutoWindow());
    marquee.placeIsolationUI(*isolation, true);
    boxes = find<TextBox>(*isolation);
    ASSERT_EQ(boxes.size(), 1u);
    boxes[0]->getConverter().fromString("2");
    EXPECT_EQ(VPToolPaintBase::selectionMaskAlpha(), 1.0f);
    // The accessor returns a reference to a static value, so the 1.0 typed above would otherwise
    // stay in force for later tests.
    VPToolPaintBase::selectionMaskAlpha() = 0.5f;

    struct Case {
        const char* code;
        bool culling, feather;
    };
    const Case cases[] = {{"LPMS", true, true}, {"WAND", true, false}, {"LPFS", false, false},
                          {"LPUS", false, false}, {"LPCS", false, false}};
    for (const Case& c : cases) {
        SmartReference<VPTool> made(VPTool::allocByType(paintToolCode(c.code)));
        auto* tool = dynamic_cast<VPToolPaintSelect*>(made.get());
        ASSERT_NE(tool, nullptr);
        SmartReference<AutoWindow> panel(new AutoWindow());
        tool->placeUI(*panel);
        EXPECT_TRUE(hasDrawer(*panel, (std::string(tool->getName()) + " Settings").c_str())) << c.code;
        EXPECT_EQ(hasDrawer(*panel, "Culling"), c.culling) << c.code;
        EXPECT_TRUE(hasDrawer(*panel, "Display")) << c.code;
        bool feather = false;
        // Goes through all sliders instead of taking the first, because culling and isolation can
        // add sliders of their own to the panel.
        for (Slider* slider : find<Slider>(*panel))
            feather = feather || std::string(slider->getText()) == "Feather";
        EXPECT_EQ(feather, c.feather) << c.code;
    }
}

// The wand's panel and mini bar hold its settings: Tolerance 0 to 100, Contiguous with
// the Space list following it, Anti-Aliased, Select From, and the preview in which a
// click picks the point to select by.
TEST_F(PaintSelectPanelTest, WandPanelsBindTheWandSettings)
{
    LayerProject::selected = nullptr;
    VPTool::Prefs.erase(VPToolPaintWand::kType);
    VPToolPaintWand wand;
    VPToolPaintWand::WandSettings& s = wand.wandSettings();
    SmartReference<AutoWindow> panel(new AutoWindow());
    // Set before the controls are placed, because the preview's size is fitted to the room: 216
    // pixels of panel leave it the 200 checked below.
    panel->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, 216.0f, 600.0f));
    wand.placeToolSettingsUI(*panel, true);
    // Returns the first control with exactly this caption, or null. It works for any control type
    // with a text.
    auto named = [](auto controls, const char* text) {
        for (auto* control : controls)
            if (std::string(control->getText()) == text)
                return control;
        // Gives null the vector's element type so that both returns deduce the same type. The
        // index is inside decltype and never evaluated, so an empty vector is fine.
        return std::remove_reference_t<decltype(controls[0])>(nullptr);
    };
    Slider* tolerance = named(find<Slider>(*panel), "Tolerance");
    ASSERT_NE(tolerance, nullptr);
    EXPECT_EQ(tolerance->getMax(), 100.0f);
    std::vector<TextBox*> boxes = find<TextBox>(*panel);
    ASSERT_EQ(boxes.size(), 1u);
    boxes[0]->getConverter().fromString("150");
    EXPECT_EQ(s.tolerance, 100.0f) << "typed tolerances stay in 0..100";
    EXPECT_NE(named(find<CheckBox>(*panel), "Anti-Aliased"), nullptr);
    CheckBox* contiguous = named(find<CheckBox>(*panel), "Contiguous");
    ASSERT_NE(contiguous, nullptr);
    ListBox* space = named(find<ListBox>(*panel), "Space:");
    ListBox* from = named(find<ListBox>(*panel), "Select From: ");
    ASSERT_TRUE(space && from);
    EXPECT_TRUE(space->getEnabled());
    // The true also runs the list's change handling, which the next check depends on: the first
    // entry stores false in the setting.
    space->selectItem(0, true);
    EXPECT_FALSE(s.space) << "UV";
    from->selectItem(1, true);
    EXPECT_EQ(s.selectFrom, 1);
    contiguous->getConverter().fromBool(false);
    EXPECT_FALSE(s.contiguous);
    // The list's enabled state follows the setting when the list is animated, not at the moment
    // the box changes. No frames run in a test, so the step is called by hand.
    space->animateSelf();
    EXPECT_FALSE(space->getEnabled()) << "the Space list is only for a contiguous flood";
    s.contiguous = true;  // as the mini bar's box would
    space->animateSelf();
    EXPECT_TRUE(space->getEnabled());

    std::vector<SampleSurface*> samples = find<SampleSurface>(*panel);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0]->getBounds().getWidth(), 200.0f) << "256 x 256 without a texture, fitted by aspect";
    EXPECT_EQ(samples[0]->getBounds().getHeight(), 200.0f);
    Input input;
    // The press is given in world coordinates, 50 and 150 pixels into a 200-pixel view, so the
    // pick point becomes 50 / 200 = 0.25 and 150 / 200 = 0.75, with y growing downwards like the
    // mouse.
    samples[0]->mouseDown(Input::LMB, samples[0]->getWorldBounds().getX0() + 50.0f,
                          samples[0]->getWorldBounds().getY0() + 150.0f, input);
    EXPECT_FLOAT_EQ(wand.pickPoint.x, 0.25f);
    EXPECT_FLOAT_EQ(wand.pickPoint.y, 0.75f);

    SmartReference<AutoWindow> bar(new AutoWindow());
    wand.placeMiniUI(*bar);
    std::vector<std::string> sliders;
    for (Slider* slider : find<Slider>(*bar)) {
        sliders.push_back(slider->getText());
        if (sliders.back() != "Isolation")
            EXPECT_EQ(slider->getBounds().getWidth(), 120.0f) << slider->getText();
    }
    // Compares the complete list, so a missing, extra, doubled or reordered slider in the bar
    // fails as well.
    EXPECT_EQ(sliders, (std::vector<std::string>{"Tolerance", "Backface Culling", "Backface Falloff", "Isolation"}));
    EXPECT_EQ(find<CheckBox>(*bar).size(), 2u) << "Contiguous, Anti-Aliased";
    for (Slider* slider : find<Slider>(*bar))
        if (std::string(slider->getText()) == "Backface Culling")
            EXPECT_FLOAT_EQ(slider->getMin(), 0.01f);
}

// Every value control of the selection, fill, gradient and decal tools' panels and bars
// shows a tooltip: its id has a text (a missing text shows nothing when hovered).
TEST_F(PaintSelectPanelTest, EveryControlOfTheToolPanelsHasItsTooltipText)
{
    // The texts must be loaded before the panels are searched, since the check asks each control
    // for its tooltip text.
    ASSERT_TRUE(Tooltip::load(0));
    // Gathers the tool code and caption of each offender, so that one failing run names all of
    // them instead of stopping at the first.
    std::vector<std::string> bare;
    for (const char* code : {"LPMS", "LPME", "LPPS", "LPPL", "LPFS", "LPUS", "LPCS", "WAND", "FLFL", "GRDT", "DECL"}) {
        SmartReference<VPTool> tool(VPTool::allocByType(paintToolCode(code)));
        ASSERT_TRUE(tool) << code;
        SmartReference<AutoWindow> panel(new AutoWindow()), bar(new AutoWindow());
        tool->placeUI(*panel);
        tool->placeMiniUI(*bar);
        for (AutoWindow* window : {panel.get(), bar.get()})
            for (ValueTracker* control : find<ValueTracker>(*window))
                // The face tool's "Double Click:" list has no tooltip of its own.
                if (!control->getTooltip() && !dynamic_cast<TextBox*>(control) &&
                    std::string(control->getText()) != "Double Click:")
                    bare.push_back(std::string(code) + " " + control->getText());
    }
    Tooltip::destroy();
    EXPECT_EQ(bare, std::vector<std::string>{});
}

// The image keeps its proportions and is scaled by the smaller of the two ratios of room to
// texture. For 512 x 256 in 200 x 500 the ratios are 0.39 and 1.95, so the result is 200 x 100.
// Without a texture the shape is taken as square, giving 100 x 100 in a room of 300 x 100.
TEST(SampleSurfaceTest, TheViewFitsTheTexturesShapeIntoItsRoom)
{
    struct Case {
        uint32_t width, height;  // 0: no texture
        float roomW, roomH, w, h;
    } cases[] = {
        {0, 0, 300.0f, 100.0f, 100.0f, 100.0f},
        {512, 256, 200.0f, 500.0f, 200.0f, 100.0f},
        {256, 1024, 400.0f, 200.0f, 50.0f, 200.0f},
    };
    for (const Case& c : cases) {
        float w = 0.0f, h = 0.0f;
        SampleSurface::fittedSize(c.width, c.height, c.roomW, c.roomH, w, h);
        EXPECT_FLOAT_EQ(w, c.w) << c.width;
        EXPECT_FLOAT_EQ(h, c.h) << c.width;
    }
}

// Changes values through the fill's panel and reads them back from the tool's record, then checks
// the shorter set of controls in the bar.
TEST_F(PaintSelectPanelTest, FloodFillPanelsBindTheFillSettings)
{
    VPTool::Prefs.erase(VPToolPaintFloodFill::kType);
    VPToolPaintFloodFill fill;
    SmartReference<AutoWindow> panel(new AutoWindow());
    fill.placeUI(*panel);
    EXPECT_TRUE(hasDrawer(*panel, "Fill Settings"));
    EXPECT_TRUE(hasDrawer(*panel, "Culling"));
    // A drawer's panel is reached both as its child and as its contents: count each once.
    auto once = [](auto found) {
        // Keeps the order of first appearance, which matters because the boxes and lists below are
        // picked by index.
        std::vector<typename decltype(found)::value_type> out;
        for (auto* control : found)
            if (std::find(out.begin(), out.end(), control) == out.end())
                out.push_back(control);
        return out;
    };
    std::vector<TextBox*> boxes = once(find<TextBox>(*panel));
    ASSERT_FALSE(boxes.empty());
    // Unlike the wand's 0 to 100, this tolerance ends at 1, so a typed 2 is stored as 1.
    boxes[0]->getConverter().fromString("2");
    EXPECT_EQ(fill.getFloodFillSettings().tolerance, 1.0f) << "typed tolerances stay in 0..1";
    std::vector<ListBox*> lists = once(find<ListBox>(*panel));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]->getItemCount(), 2u);
    // The first list sets where the fill applies and the second what it compares against. Both are
    // moved to entry 1, away from their defaults, so that the check sees a real change.
    lists[0]->selectItem(1, true);
    EXPECT_EQ(fill.getFloodFillSettings().applyTo, VPToolPaintFloodFill::UVIsland);
    lists[1]->selectItem(1, true);
    EXPECT_EQ(fill.getFloodFillSettings().selectFrom, VPToolPaintFloodFill::AllLayers);
    std::vector<CheckBox*> checks = once(find<CheckBox>(*panel));
    EXPECT_EQ(checks.size(), 3u) << "Solid, Anti-Aliased, Use Normal Map for Culling";

    SmartReference<AutoWindow> bar(new AutoWindow());
    fill.placeMiniUI(*bar);
    std::vector<Slider*> sliders = find<Slider>(*bar);
    ASSERT_EQ(sliders.size(), 3u);
    for (Slider* slider : sliders)
        EXPECT_EQ(slider->getBounds().getWidth(), 120.0f) << slider->getText();
    EXPECT_EQ(std::string(sliders[1]->getText()), "Backface Culling");
    EXPECT_FLOAT_EQ(sliders[1]->getMin(), 0.01f);
}

// Covers the window's wanted size with and without a host, the channel choice without a project,
// and the rule that its content depends on the active tool.
TEST_F(PaintSelectPanelTest, FillEditorSizeChannelsAndResync)
{
    LayerProject::selected = nullptr;
    SmartReference<FillEditor> editor(new FillEditor());
    float w = 0, h = 0;
    // Both flags start as the opposite of what is expected, which shows that the call writes them
    // and does not just leave them alone.
    bool sx = true, sy = false;
    editor->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 300.0f);
    EXPECT_EQ(h, 600.0f);
    EXPECT_FALSE(sx) << "not resizable in x without a host";
    EXPECT_TRUE(sy);
    struct Case {
        float hostW, hostH, w, h;
    };
    // The wanted size is the host's less 20 in width and 42 in height, but not under 300 x 600:
    // 800 x 900 gives 780 x 858, while 200 x 300 falls back to the minimum.
    for (const Case& c : {Case{800, 900, 780, 858}, Case{200, 300, 300, 600}}) {
        SmartReference<AutoWindow> host(new AutoWindow());
        host->setBounds(GUIRect::fromXYWH(0, 0, c.hostW, c.hostH));
        editor->setHost(host, 10.0f, 10.0f);
        editor->getDesiredSize(w, h, sx, sy);
        EXPECT_EQ(w, c.w) << c.hostW;
        EXPECT_EQ(h, c.h) << c.hostH;
    }
    EXPECT_EQ(editor->getSelectedChannels().word(), 0xFFFFFFu) << "every channel without a project";

    // Only an active fill tool fills the window again.
    editor->syncUI();
    // No tool was made active here, so the sync leaves the window without its settings drawer.
    EXPECT_EQ(editor->fillSettingsDrawer, nullptr);
    SmartReference<VPTool> fill(new VPToolPaintFloodFill());
    ToolState::editor().setActiveTool(fill);
    editor->syncUI();
    EXPECT_NE(editor->fillSettingsDrawer, nullptr);
    EXPECT_TRUE(hasDrawer(*editor, "Fill Settings"));
    // The editor's tool state is shared, so the fill tool is taken out again and does not remain
    // active for other tests.
    ToolState::editor().setActiveTool(SmartReference<VPTool>());
}

// Drives the widget through its lists and hotkeys and checks the settings it holds, which controls
// are enabled and how tall it wants to be.
TEST_F(PaintSelectPanelTest, SymmetryWidgetAxesCountsAndCustomFrame)
{
    using S = BrushSymmetrySettings;
    // A flat frame has no mirror across Z and, in radial mode, turns about Z or a custom axis
    // only. List positions therefore mean different axes depending on mode and flatness.
    struct Choices {
        int32_t type;
        bool planar;
        std::vector<int32_t> axes;
    };
    for (const Choices& c : {Choices{S::Mirror, false, {S::AxisX, S::AxisY, S::AxisZ, S::AxisCustom}},
                             Choices{S::Radial, false, {S::AxisX, S::AxisY, S::AxisZ, S::AxisCustom}},
                             Choices{S::Mirror, true, {S::AxisX, S::AxisY, S::AxisCustom}},
                             Choices{S::Radial, true, {S::AxisZ, S::AxisCustom}}})
        EXPECT_EQ(SymmetryWidget::axisChoices(c.type, c.planar), c.axes) << c.type << " " << c.planar;

    S settings;
    settings.enabled = true;
    SmartReference<SymmetryWidget> decal(new SymmetryWidget(SymmetryWidget::Decal, settings, false));
    int changes = 0;
    decal->mChangeCallback = [&changes](Control*) { ++changes; };
    float w, h;
    bool sx, sy;
    decal->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 54.0f + 27.0f) << "the Flip U row";
    EXPECT_FALSE(decal->mCountBox->getEnabled()) << "mirror has no count";
    // Set directly, without a control, so that the switch to radial below has a flip to clear.
    decal->mSymmetry.flip = true;
    // In this panel list entry 0 is mirror and entry 1 is radial; off is not among them, unlike in
    // the bar's list.
    decal->mModeList->getConverter().fromInt(1);
    EXPECT_EQ(decal->mSymmetry.type, S::Radial);
    EXPECT_TRUE(decal->mCountBox->getEnabled());
    EXPECT_FALSE(decal->mSymmetry.flip) << "flipping is for mirrors";
    decal->mModeList->getConverter().fromInt(0);
    EXPECT_FALSE(decal->mCountBox->getEnabled());
    // A lower bound, because the two mode changes must each report but further notifications are
    // allowed.
    EXPECT_GE(changes, 2);

    // Custom shows the frame and makes the panel taller.
    EXPECT_FALSE(decal->customPanelShown());
    // Position 3 is custom here because the frame is not flat and the list holds X, Y, Z and
    // custom.
    decal->mAxisList->getConverter().fromInt(3);
    EXPECT_EQ(decal->currentAxis(), S::AxisCustom);
    EXPECT_TRUE(decal->customPanelShown());
    decal->getDesiredSize(w, h, sx, sy);
    // The custom frame adds 77 to the base height of 54; the 27 of the Flip U row stays on top of
    // either.
    EXPECT_EQ(h, 131.0f + 27.0f);
    // The axis hotkey leaves a custom axis for X and hides the frame.
    decal->cycleAxis();
    EXPECT_EQ(decal->currentAxis(), S::AxisX);
    EXPECT_FALSE(decal->customPanelShown());

    // A flat frame in radial mode offers Z and custom and turns about nothing else.
    SmartReference<SymmetryWidget> flat(new SymmetryWidget(SymmetryWidget::Vector, settings, true));
    flat->mModeList->getConverter().fromInt(1);
    EXPECT_EQ(flat->mAxisList->getItemCount(), 2u);
    EXPECT_FALSE(flat->mRotationPanel->getEnabled());
    EXPECT_FLOAT_EQ(flat->mSymmetry.attachment[1].components.rotation.y, 90.0f);
    flat->mAxisList->getConverter().fromInt(1);
    EXPECT_EQ(flat->currentAxis(), S::AxisCustom) << "position 1 of a flat radial list is custom";

    // The mode hotkey cycles off, mirror, radial, off.
    SmartReference<SymmetryWidget> brush(new SymmetryWidget(SymmetryWidget::Brush, S(), false));
    std::string seen;
    // Starts from default settings, which are off, so three steps go once round the cycle and end
    // at off again.
    for (int i = 0; i < 3; ++i) {
        brush->cycleMode();
        seen += !brush->mSymmetry.enabled ? "off " : brush->mSymmetry.type == S::Radial ? "radial " : "mirror ";
    }
    EXPECT_EQ(seen, "mirror radial off ");

    // Refresh reads the owner's settings; without a source nothing changes.
    brush->refresh();
    EXPECT_FALSE(brush->mSymmetry.enabled);
    S owner;
    owner.enabled = true;
    owner.radialCount = 5;
    // The source hands out a pointer to the local settings, so the owner must still exist whenever
    // the widget refreshes.
    brush->mSymmetrySource = [&owner]() { return &owner; };
    brush->refresh();
    EXPECT_EQ(brush->mSymmetry.radialCount, 5);
}

// The bar's controls belong to a window that can live longer than the widget that made them, so
// their callbacks must cope with the widget being gone.
TEST_F(PaintSelectPanelTest, SymmetryBarOutlivesItsWidget)
{
    SmartReference<AutoWindow> bar(new AutoWindow());
    SmartReference<ListBox> mode;
    SmartReference<TextBox> count;
    {
        SmartReference<SymmetryWidget> widget(
            new SymmetryWidget(SymmetryWidget::Brush, BrushSymmetrySettings(), false));
        widget->placeMinibarUI(bar.get());
        // These references keep the two controls alive after the inner block has released the
        // widget.
        mode = widget->mBarMode;
        count = widget->mBarCountBox;
        ASSERT_TRUE(mode && count);
        EXPECT_FALSE(widget->mBarAxis->getEnabled()) << "no axis while symmetry is off";
        // The bar's list starts with off, so radial is entry 2 and mirror entry 1. Choosing radial
        // also turns symmetry on.
        mode->getConverter().fromInt(2);
        EXPECT_TRUE(widget->mSymmetry.enabled);
        EXPECT_EQ(widget->mSymmetry.type, BrushSymmetrySettings::Radial);
        EXPECT_TRUE(count->getEnabled());
        count->getConverter().fromString("6");
        EXPECT_EQ(widget->mSymmetry.radialCount, 6);
        mode->getConverter().fromInt(1);
        EXPECT_FALSE(count->getEnabled()) << "a mirror has no count";
    }
    // The widget is gone; its bar controls still answer and change nothing.
    mode->getConverter().fromInt(0);
    count->getConverter().fromString("3");
    // The list still keeps its own selection, so it reports the entry just set although there is
    // no widget to receive it.
    EXPECT_EQ(mode->getConverter().toInt(), 0);
}

// Follows the gradient editor from an empty panel without a project to a full one, then checks
// that panel, bar and hotkey act on the same state.
TEST_F(PaintSelectPanelTest, GradientEditorShapesSymmetryAndBar)
{
    SmartReference<GradientEditor> editor(new GradientEditor());
    LayerProject::selected = nullptr;
    editor->placeGUI(*editor);
    EXPECT_FALSE(hasDrawer(*editor, "Gradient Settings")) << "nothing without a project";

    LayerProject project;
    LayerProject::selected = &project;
    // The earlier call placed nothing, so the controls are placed again now that a project is
    // selected.
    editor->placeGUI(*editor);
    for (const char* title : {"Gradient Settings", "Symmetry", "Culling"})
        EXPECT_TRUE(hasDrawer(*editor, title)) << title;
    SmartReference<AutoWindow> bar(new AutoWindow());
    editor->placeMinibarUI(*bar);
    // The buttons are used directly from here on, so a missing one has to end the test instead of
    // being called through null.
    ASSERT_NE(editor->mShapeButtons[GradientEditor::Diamond], nullptr);
    ASSERT_NE(editor->mMinibarShapeButtons[GradientEditor::Diamond], nullptr);
    EXPECT_TRUE(editor->mShapeButtons[GradientEditor::Linear]->getLit());

    // A shape button lights its mode in the panel and in the bar.
    editor->mMinibarShapeButtons[GradientEditor::Diamond]->click();
    EXPECT_EQ(editor->mMode, GradientEditor::Diamond);
    for (int32_t m = 0; m < GradientEditor::kModeCount; ++m) {
        EXPECT_EQ(editor->mShapeButtons[size_t(m)]->getLit(), m == GradientEditor::Diamond) << m;
        EXPECT_EQ(editor->mMinibarShapeButtons[size_t(m)]->getLit(), m == GradientEditor::Diamond) << m;
    }

    // The passes hold 16 symmetry copies: a larger radial count is kept at 16.
    ASSERT_NE(editor->mSymmetryWidget, nullptr);
    editor->mSymmetryWidget->mSymmetry.enabled = true;
    editor->mSymmetryWidget->mSymmetry.type = BrushSymmetrySettings::Radial;
    // Typing the count runs the widget's change path into the editor's own settings, which is
    // where the limit is checked: 40 arrives as 16.
    editor->mSymmetryWidget->mCountBox->getConverter().fromString("40");
    EXPECT_EQ(editor->mSymmetrySettings.radialCount, 16);

    // X inverts the gradient while the gradient tool is active, not with Ctrl, not under
    // another tool; the step is "Invert Gradient".
    const bool before = GradientEditor::gradientInvertState();
    SmartReference<VPTool> gradientTool(new VPToolPaintGradient());
    // A plain tool with a different code, enough to be active without being the gradient tool.
    SmartReference<VPTool> other(new VPTool(makeToolCode('L', 'P', 'N', 'T'), "Paint"));
    const struct {
        const char* what;
        VPTool* tool;
        bool control;
        bool inverts;
    } keys[] = {{"the gradient tool", gradientTool.get(), false, true},
                {"with Ctrl", gradientTool.get(), true, false},
                {"another tool", other.get(), false, false}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(k.tool));
        Input input;
        // Both flags are set, as in the frame in which a key goes down: held, and newly pressed.
        input.keys[Input::X].down = input.keys[Input::X].pressed = true;
        input.keys[Input::Ctrl].down = k.control;
        // Clears the hint before each key, so that the empty text expected from the refused cases
        // really means that no step was recorded.
        History::getAndClearHint();
        const bool was = GradientEditor::gradientInvertState();
        editor->globalInputKey(input);
        EXPECT_EQ(GradientEditor::gradientInvertState(), k.inverts ? !was : was);
        EXPECT_EQ(History::getAndClearHint(), k.inverts ? "Invert Gradient" : "");
    }
    ToolState::editor().setActiveTool(nullptr);
    // The invert state is static and one of the cases flips it, so the value saved before the loop
    // is put back.
    GradientEditor::gradientInvertState() = before;
    LayerProject::selected = nullptr;
}

// All three codes must cast to the face tool class, so they share its settings record type while
// showing different controls: a double-click list, nothing extra, or the entire-mesh box.
TEST_F(PaintSelectPanelTest, FaceToolsOfferTheirOwnChoices)
{
    struct Case {
        const char* code;
        bool list, box;
    };
    for (const Case& c : {Case{"LPFS", true, false}, Case{"LPUS", false, false}, Case{"LPCS", false, true}}) {
        SmartReference<VPTool> made(VPTool::allocByType(paintToolCode(c.code)));
        auto* tool = dynamic_cast<VPToolPaintSelectFace*>(made.get());
        ASSERT_NE(tool, nullptr) << c.code;
        SmartReference<AutoWindow> panel(new AutoWindow());
        tool->placeToolSettingsUI(*panel, true);
        std::vector<ListBox*> lists = find<ListBox>(*panel);
        bool box = false;
        for (CheckBox* check : find<CheckBox>(*panel))
            box = box || std::string(check->getText()) == "Select Entire Mesh";
        EXPECT_EQ(!lists.empty(), c.list) << c.code;
        EXPECT_EQ(box, c.box) << c.code;
        if (c.list) {
            // Entry 2 of the double-click list is the whole mesh; setting it through the list
            // shows that the list writes to the tool's own settings.
            lists[0]->getConverter().fromInt(2);
            EXPECT_EQ(tool->faceSettings().doubleClickArea, VPToolPaintSelectFace::WholeMeshArea);
        }
    }
}

}  // namespace
}  // namespace qorv
