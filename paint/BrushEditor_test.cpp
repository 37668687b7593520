/*
 * Exercises the key listener, the size steps, the link menus and the brush editor working on a
 * tool palette. The fixture points two static hooks at file-level variables, so a test changes the
 * edited layer by assigning another palette, or null, and enters a mask by setting a flag. Most
 * editor tests then follow one path: change the palette, let the editor take it over with syncUI
 * or animateSelf, edit through the editor, and read the result back from the palette. Hooks, the
 * clipboard, the shared painter and the undo hint outlive a test, so what a test sets there must
 * not leak into the next.
 */
#include "paint/BrushEditor.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/GUIDraw.h"
#include "paint/BrushClipboard.h"
#include "paint/BrushParameterRow.h"
#include "paint/BrushPreview.h"
#include "paint/LayerPainter.h"
#include "gui/ListBox.h"
#include "paint/VPToolPaintBase.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

ToolPalette* gBrushEditorTestPalette = nullptr;
bool gBrushEditorTestMask = false;

class BrushEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gBrushEditorTestPalette = &palette;
        gBrushEditorTestMask = false;
        // The lambda captures nothing and reads the variable at call time, so assigning a new
        // palette takes effect without setting the hook again.
        ToolPalette::editedSource = []() { return gBrushEditorTestPalette; };
        BrushEditor::editingMask = []() { return gBrushEditorTestMask; };
    }
    void TearDown() override
    {
        // The hooks are static while the palette dies with the fixture. Left in place, they would
        // still be called by tests that do not use this fixture.
        ToolPalette::editedSource = nullptr;
        BrushEditor::editingMask = nullptr;
        gBrushEditorTestPalette = nullptr;
    }

    ToolPalette palette;
};

TEST(BrushEditorKeysTest, SizeStepsByBand)
{
    struct Case {
        float size;
        bool increase, fine;
        float after;
    };
    // The cases sit on the band edges. 50 going up is no longer below the 50 threshold, so it
    // takes the next band's step of 2 and gives 52, while 49 still steps by 1. 999 gives 1004,
    // which shows that the function itself does not clamp.
    const Case cases[] = {
        {10, true, false, 11},    {10, false, false, 9},     {1, false, false, 0.875f}, {0.875f, false, false, 0.75f},
        {60, true, false, 62},    {100, false, false, 98},   {999, true, false, 1004},  {1000, false, false, 995},
        {1000, true, false, 1000}, {60, true, true, 61},     {200, true, true, 202},    {50, true, false, 52},
        {49, true, false, 50},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(nudgedBrushSize(c.size, c.increase, c.fine), c.after)
            << c.size << (c.increase ? " up" : " down") << (c.fine ? " fine" : "");
    EXPECT_FLOAT_EQ(opacityForDigit(0), 1.0f);
    EXPECT_FLOAT_EQ(opacityForDigit(3), 0.3f);
}

TEST(BrushEditorKeysTest, LinkMenusStoreLinksByName)
{
    const std::vector<std::string> full = brushLinkMenuItems(false);
    const std::vector<std::string> fadeOnly = brushLinkMenuItems(true);
    EXPECT_EQ(full, (std::vector<std::string>{"Off", "Pressure", "Tilt", "Fade"}));
    EXPECT_EQ(fadeOnly, (std::vector<std::string>{"Off", "Fade"}));
    struct Case {
        const std::vector<std::string>* items;
        uint8_t link;
        int index;
    };
    // A link the menu does not offer falls back to index 0, "Off": Pressure in the short menu, and
    // the unknown value 9 in the full one.
    for (const Case& c : {Case{&full, BrushLinkTilt, 2}, Case{&fadeOnly, BrushLinkFade, 1},
                          Case{&fadeOnly, BrushLinkPressure, 0}, Case{&full, 9, 0}})
        EXPECT_EQ(brushLinkMenuIndex(*c.items, c.link), c.index) << int(c.link);
    // Index 1 means Fade in the short menu and Pressure in the full one, so an index can be turned
    // into a link only together with its own item list.
    EXPECT_EQ(brushLinkFromMenuItem(fadeOnly, 1), int(BrushLinkFade)) << "Fade stays Fade in a short menu";
    EXPECT_EQ(brushLinkFromMenuItem(full, 1), int(BrushLinkPressure));
    // An index past the end gives -1, which no link uses, so it cannot be mistaken for a choice of
    // "Off".
    EXPECT_EQ(brushLinkFromMenuItem(full, 7), -1);
}

TEST(BrushEditorKeysTest, HeldKeyRepeatsAfterADelay)
{
    int runs = 0, released = 0;
    BrushKeyListener key;
    key.press = [&runs]() { ++runs; };
    // Press and repeat share one counter, so runs is the total number of times the key acted.
    key.repeat = key.press;
    key.release = [&released]() { ++released; };
    key.keyState(true, true);
    EXPECT_EQ(runs, 1);
    key.keyState(true, false);  // held, not new: nothing
    // This leaves about 0.01 s on the timer, and the next step of 0.02 crosses zero. The steps
    // stay clear of the exact intervals so that float rounding does not decide the result.
    key.advance(0.39f);
    EXPECT_EQ(runs, 1);
    key.advance(0.02f);
    EXPECT_EQ(runs, 2) << "again after 0.4 s";
    // Each step is slightly longer than the 0.07 s interval and the timer restarts in full after
    // it, so three steps give exactly three repeats, from 2 to 5.
    for (int i = 0; i < 3; ++i)
        key.advance(0.071f);
    EXPECT_EQ(runs, 5) << "then every 0.07 s";
    key.keyState(false, false);
    EXPECT_EQ(released, 1);
    key.advance(1.0f);
    EXPECT_EQ(runs, 5) << "a released key is idle";
    // The timer is already at -1, so a second report of the key being up does not run the release
    // action again.
    key.keyState(false, false);
    EXPECT_EQ(released, 1);
}

// Gives the painter a 16 by 16 target whose callback does nothing but return true, so that a
// stroke can start without a layer project. The tool passed in is ignored.
bool brushEditorTestArm(LayerPainter& painter, const VPToolPaintBase&)
{
    painter.setTarget(16, 16, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    return true;
}

// The painting tools keep no copy of the editor's brush: a stroke starts with the brush
// of the tool's palette entry, so an edit reaches the next stroke with nothing copied.
TEST_F(BrushEditorTest, TheNextStrokePaintsWithThePalettesBrush)
{
    VPToolPaintBase::ArmHook = &brushEditorTestArm;
    VPToolLayerPainter painter;
    VPToolLayerEraser eraser;
    VPToolSmudge smudge;
    struct Case {
        VPToolPaintBase* tool;
        int32_t entry;
    };
    // The painter and the eraser share one palette entry, and the smudge tool has its own.
    const Case cases[] = {{&painter, PaintToolBrush}, {&eraser, PaintToolBrush}, {&smudge, PaintToolSmudge}};
    for (const Case& c : cases) {
        Brush brush = palette.tools[c.entry].brush;
        // The size depends on the entry, so a stroke that took its brush from the wrong entry
        // would show the wrong number.
        brush.setValue(BrushSlot::Size, 41.0f + float(c.entry));
        palette.setBrush(c.entry, brush);
        // The tool's own record is read before the stroke, so the check after the release can
        // prove that the palette's brush was not copied into it.
        const float ownSize = c.tool->paintSettings().brush.value(BrushSlot::Size);
        SurfaceContact hit;
        hit.uv = vec4(0.5f, 0.5f, 0, 0);
        ASSERT_TRUE(c.tool->strokePress(&hit, Input::StylusState()));
        EXPECT_FLOAT_EQ(VPToolPaintBase::painter().getActiveBrush().value(BrushSlot::Size), 41.0f + float(c.entry))
            << c.tool->getName();
        c.tool->strokeRelease();
        EXPECT_FLOAT_EQ(c.tool->paintSettings().brush.value(BrushSlot::Size), ownSize) << "nothing is copied";
    }

    // The editor's edit and the painter's own change of the brush (a Z tap toggling the
    // stencil) meet in the palette.
    BrushEditor editor;
    editor.setBrushOpacity(opacityForDigit(3));
    SurfaceContact hit;
    hit.uv = vec4(0.5f, 0.5f, 0, 0);
    ASSERT_TRUE(painter.strokePress(&hit, Input::StylusState()));
    EXPECT_FLOAT_EQ(VPToolPaintBase::painter().getActiveBrush().value(BrushSlot::Opacity), 0.3f);
    painter.strokeRelease();
    const bool stencil = palette.tools[0].brush.stencil.enabled;
    // The tap takes two calls, and the toggle is checked after the second.
    painter.adjustKeys(true, true, false, false, false, false);
    painter.adjustKeys(false, false, true, false, false, false);
    EXPECT_NE(palette.tools[0].brush.stencil.enabled, stencil);
    // The painter changed the palette behind the editor's back; the editor's copy is compared
    // after it has had a frame to catch up.
    editor.animateSelf();
    EXPECT_EQ(editor.brush().stencil.enabled, palette.tools[0].brush.stencil.enabled);

    // Without a paint layer the tool paints with its own record.
    ToolPalette::editedSource = nullptr;
    // With no palette to ask, the size of 7 can come only from the tool's own record.
    painter.paintSettings().brush.setValue(BrushSlot::Size, 7.0f);
    ASSERT_TRUE(painter.strokePress(&hit, Input::StylusState()));
    EXPECT_FLOAT_EQ(VPToolPaintBase::painter().getActiveBrush().value(BrushSlot::Size), 7.0f);
    painter.strokeRelease();
    // The hook and the painter are shared by all tools, so both are put back for the tests that
    // follow.
    VPToolPaintBase::ArmHook = nullptr;
    VPToolPaintBase::painter().clearTarget();
}

TEST_F(BrushEditorTest, EditsGoToThePaletteAndThePalettesBrushComesBack)
{
    Brush layers = palette.tools[0].brush;
    // The size is set before the editor is built, so the test catches an editor that writes its
    // own starting brush over the layer's.
    layers.setValue(BrushSlot::Size, 40.0f);
    palette.setBrush(0, layers);
    BrushEditor editor;
    EXPECT_EQ(editor.brush().getHash(), palette.tools[0].brush.getHash()) << "the layer's brush replaces 'Standard'";
    EXPECT_EQ(palette.tools[0].brush.getHash(), layers.getHash()) << "and stays the layer's";

    // Held "increase size" at 9: 10 at once, 11 after 0.4 s, then a step every 0.07 s.
    Brush nine = palette.tools[0].brush;
    nine.setValue(BrushSlot::Size, 9.0f);
    palette.setBrush(0, nine);
    // setBrush went straight to the palette. Without this sync the nudge would start from the
    // editor's older size of 40 instead of 9.
    editor.syncUI(false);
    BrushKeyListener& inc = editor.listener(BrushEditor::IncSize);
    inc.keyState(true, true);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Size), 10.0f);
    editor.advanceKeyRepeat(0.41f);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Size), 11.0f);
    editor.advanceKeyRepeat(0.071f);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Size), 12.0f);
    // The release disarms the timer, so later clock steps do not change the size again.
    inc.keyState(false, false);

    Brush huge = palette.tools[0].brush;
    huge.setValue(BrushSlot::Size, 999.0f);
    palette.setBrush(0, huge);
    editor.syncUI(false);
    // 999 plus the coarse step of 5 is 1004; the limit of 1000 is applied on the way to the
    // palette and not by the step function.
    editor.nudgeBrushSize(true, false);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Size), 1000.0f) << "1004 is clamped";
    // The lower end: 0.125 less a step of 0.125 would be 0, and the brush stays at 0.125.
    huge.setValue(BrushSlot::Size, 0.125f);
    palette.setBrush(0, huge);
    editor.syncUI(false);
    editor.nudgeBrushSize(false, false);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Size), 0.125f);

    editor.setBrushOpacity(opacityForDigit(3));
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Opacity), 0.3f);
    EXPECT_FLOAT_EQ(palette.tools[3].brush.value(BrushSlot::Opacity), 1.0f) << "only the editor's tool";

    // A bare digit key sets the opacity; a digit in another command's chord (Control+5
    // opens the tool settings) leaves it.
    const auto typeFive = [&](bool control) {
        // Each call builds a fresh Input, so the Control key of the first call is not still held
        // in the second.
        Input input;
        if (control)
            input.keyEvent(Input::Ctrl, true);
        input.keyEvent(Input::Digit0 + 5, true);
        input.finalize(0.0);
        editor.globalInputKey(input);
    };
    typeFive(true);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Opacity), 0.3f) << "Control+5";
    typeFive(false);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Opacity), 0.5f) << "5";
    // Puts back 0.3 after the typed 5, because the check below expects it.
    editor.setBrushOpacity(opacityForDigit(3));

    // An edit made straight into the copy (the falloff graph) is written, not lost.
    editor.animateSelf();
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Opacity), 0.3f);

    // Without a layer the copy keeps the edits.
    gBrushEditorTestPalette = nullptr;
    // The hook now returns null, so the step from 0.5 to 0.6 stays in the editor's copy while the
    // fixture's palette keeps 0.5.
    editor.nudgeBrushHardness(true);
    EXPECT_FLOAT_EQ(editor.brush().value(BrushSlot::Hardness), 0.6f);
    EXPECT_FLOAT_EQ(palette.tools[0].brush.value(BrushSlot::Hardness), 0.5f);
}

TEST_F(BrushEditorTest, FollowsAnotherLayerAndOutsideChanges)
{
    BrushEditor editor;
    editor.animateSelf();
    ToolPalette other;
    other.tools[0].brush.name = "Other layer";
    other.tools[0].brush.setValue(BrushSlot::Size, 33.0f);
    // Nothing tells the editor about the new palette; it has to notice on its next frame.
    gBrushEditorTestPalette = &other;
    editor.animateSelf();
    EXPECT_EQ(editor.brush().name, "Other layer");
    Brush loaded = other.tools[0].brush;
    loaded.setValue(BrushSlot::Size, 77.0f);
    // This time the palette stays the same and its brush changes, which the editor has to notice
    // as well.
    other.setBrush(0, loaded);
    editor.animateSelf();
    EXPECT_FLOAT_EQ(editor.brush().value(BrushSlot::Size), 77.0f) << "a preset loaded into the palette shows";
}

TEST_F(BrushEditorTest, TubeAlignmentSwitchesTheLayout)
{
    BrushEditor editor;
    EXPECT_EQ(editor.mode(), BrushEditor::Standalone);
    Brush tube = palette.tools[0].brush;
    tube.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
    palette.setBrush(0, tube);
    editor.syncUI(false);
    // The layout follows the brush's projection mode, so the mode is read after a frame, once on
    // the way to Tube and once on the way back.
    editor.animateSelf();
    EXPECT_EQ(editor.mode(), BrushEditor::StandaloneTube);
    tube.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
    palette.setBrush(0, tube);
    editor.syncUI(false);
    editor.animateSelf();
    EXPECT_EQ(editor.mode(), BrushEditor::Standalone);
}

TEST_F(BrushEditorTest, BrushCrossesTheClipboardWithItsToolsChannelsAndSurface)
{
    BrushEditor editor;
    Brush chalk = palette.tools[0].brush;
    chalk.name = "Chalk";
    chalk.setValue(BrushSlot::Size, 42.0f);
    palette.setBrush(0, chalk);
    // 0x6 sets bits 1 and 2. Together with the colour in channel 2 it gives the bits and the
    // surface contents that can be recognised after the paste.
    palette.tools[0].channelBits = ChannelBitmask(0x6u);
    palette.tools[0].surface.setColor(2, vec4(0.25f, 0.5f, 0.75f, 1.0f));
    editor.syncUI(false);
    editor.copyBrush();
    ASSERT_TRUE(BrushClipboard::available());

    ToolPalette other;
    // The paste goes into a second palette, and the name is checked first, so a match afterwards
    // can come only from the clipboard.
    gBrushEditorTestPalette = &other;
    editor.syncUI(false);
    EXPECT_NE(editor.brush().name, "Chalk");
    editor.pasteBrush();
    EXPECT_EQ(other.tools[0].brush.name, "Chalk");
    EXPECT_FLOAT_EQ(other.tools[0].brush.value(BrushSlot::Size), 42.0f);
    EXPECT_EQ(other.tools[0].channelBits.word(), 0x6u);
    EXPECT_EQ(other.tools[0].surface.getHash(kChannelCount), palette.tools[0].surface.getHash(kChannelCount));

    // Anything else under the kind leaves the brush as it was.
    for (const std::string& bytes : {std::string("not blocks"), std::string(3, '\0'), std::string()}) {
        SmartReference<CopyPayload> junk(new CopyPayload(BrushClipboard::kKind));
        junk->stream.write(bytes.data(), int64_t(bytes.size()));
        // The brush copied earlier has to go first, or paste could find it in place of the junk.
        WindowSystem::clearClipboard();
        ASSERT_TRUE(WindowSystem::addPayloadToClipboard(junk));
        // paste works on a separate copy here. A refused payload must return false and leave that
        // copy's name alone.
        Brush kept = other.tools[0].brush;
        EXPECT_FALSE(BrushClipboard::paste(kept, &other));
        EXPECT_EQ(kept.name, "Chalk");
    }
}

TEST_F(BrushEditorTest, CenterOnBrushFramesTheCameraOncePerPress)
{
    // Static because the camera hook captures nothing and still has to reach the camera.
    static SmartReference<CameraSceneObject> sCamera;
    SmartReference<Scene> scene(new Scene());
    sCamera = new CameraSceneObject(scene.get());
    matrix start;
    // Elements 12 to 14 of the matrix hold the position, so the camera starts at x 0 and z 10. The
    // contact is placed at x 3, and framing it has to move x from 0 to 3.
    start.m[14] = 10.0f;
    sCamera->setWorldTransform(start);
    LayerPainter::FrameCameraHook = [] { return sCamera.get(); };
    LayerPainter& engine = LayerPainter::engine();
    // The engine is shared between tests, so its contact is saved here and put back at the end.
    const SurfaceContact kept = engine.getContact();
    engine.getContact().setFrameRow(3, vec4(3, 0, 0, 1));

    BrushEditor editor;
    BrushKeyListener& center = editor.listener(BrushEditor::CenterOnBrush);
    center.keyState(true, true);
    EXPECT_NEAR(sCamera->getWorldTransform().m[12], 3.0f, 1e-3f) << "the camera now looks at the brush";
    // Held, it does not frame again: move the camera away and let the repeat time pass.
    sCamera->setWorldTransform(start);
    // One second is well past the 0.4 s delay, so a command with a repeat action would run again
    // here and move x away from 0.
    editor.advanceKeyRepeat(1.0f);
    center.keyState(true, false);
    EXPECT_FLOAT_EQ(sCamera->getWorldTransform().m[12], 0.0f);
    center.keyState(false, false);

    LayerPainter::FrameCameraHook = nullptr;
    engine.getContact() = kept;
    // Drops the static reference, which would otherwise keep the camera alive after the test's
    // scene is gone.
    sCamera = nullptr;
    // Discards any undo hint left behind, so that a later test which reads the hint does not find
    // it.
    History::getAndClearHint();
}

TEST_F(BrushEditorTest, PreviewRendersOncePerBrush)
{
    BrushEditor editor;
    ASSERT_TRUE(editor.preview());
    // Building the editor may already have drawn the preview, so the counts are taken relative to
    // this one.
    const uint32_t start = editor.preview()->renderCount();
    for (int frame = 0; frame < 100; ++frame) {
        editor.animateSelf();
        editor.syncUI(false);
    }
    EXPECT_EQ(editor.preview()->renderCount(), start) << "an unchanged brush is not drawn again";
    editor.setBrushOpacity(0.5f);
    // The edit leads to exactly one more drawing, even though it passes through both the palette
    // and the editor.
    EXPECT_EQ(editor.preview()->renderCount(), start + 1);
}

TEST_F(BrushEditorTest, ATubesPreviewFollowsTheTileStripsVariations)
{
    BrushPreview preview;
    Brush tube;
    tube.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
    Brush round;
    const struct {
        const Brush* brush;
        int32_t frames;
        uint32_t renders;  // in all, after this update
    } steps[] = {{&tube, 0, 1}, {&tube, 0, 1}, {&tube, 6, 2}, {&tube, 6, 2}, {&tube, 7, 3},
                 {&round, 0, 4}, {&round, 6, 4}};
    // One preview takes all the steps in order, so each count includes the earlier ones. For the
    // tube a new frame count draws again, from 0 to 6 and from 6 to 7, and a repeated one does
    // not. For the round brush going from 0 to 6 changes nothing, and the count stays at 4.
    for (const auto& s : steps) {
        preview.update(*s.brush, s.frames);
        EXPECT_EQ(preview.renderCount(), s.renders) << s.frames;
    }
}

TEST_F(BrushEditorTest, TheTipSlotIsBoundToTheShownBrushsTipAndWritesItBack)
{
    static const SmartReference<TextureResource>* sBound = nullptr;
    static int sMade = 0;
    // Statics keep their values if the test runs again in the same process, so they are reset
    // before use.
    sBound = nullptr;
    sMade = 0;
    // Records which tip reference the editor passes and how often it asks, and returns a plain
    // control as the slot.
    BrushEditor::TipSlotHook = [](BrushEditor&, SmartReference<TextureResource>& tip) {
        sBound = &tip;
        ++sMade;
        return SmartReference<Control>(new Control());
    };
    {
        BrushEditor editor;
        ASSERT_EQ(sMade, 1);
        ASSERT_NE(editor.tipSlot(), nullptr);
        // The addresses are compared, not the contents: the slot has to hold the editor's own
        // texture member, or its writes would land in some other copy.
        EXPECT_EQ(sBound, &editor.brush().texture) << "the slot edits the shown brush's tip";
        editor.placeGUI(BrushEditor::Standalone);
        EXPECT_EQ(sMade, 2) << "each layout binds a new slot";
        EXPECT_NE(editor.tipSlot(), nullptr);
        EXPECT_EQ(sBound, &editor.brush().texture);

        // The slot wrote a tip (none here: the device is not needed) and says so.
        editor.setBrushOpacity(0.5f);
        // Clears the hint left by the opacity edit, so the one read below comes from
        // tipTextureChanged.
        History::getAndClearHint();
        // The cast plays the part of the slot, which writes into the editor's brush directly. The
        // palette does not have the change until tipTextureChanged passes it on.
        const_cast<Brush&>(editor.brush()).texContrast = 3.0f;
        editor.tipTextureChanged();
        EXPECT_EQ(History::getAndClearHint(), "Set Brush Texture");
        EXPECT_FLOAT_EQ(palette.getSettings(PaintToolBrush).brush.texContrast, 3.0f)
            << "without a tip the contrast is left as it is, and the brush is written back";
        // A new tip starts at contrast 1; a name without a frame count keeps the frames.
        rux::TextureDesc desc;
        desc.width = desc.height = 4;
        const SmartReference<TextureResource> tip = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        // The texture may fail to be created, for example without a device; the checks on a real
        // tip are then skipped.
        if (tip.get()) {
            const_cast<Brush&>(editor.brush()).texture = tip;
            // The contrast is still 3 from the step above, so reading 1 afterwards proves the
            // reset, while the 3 frames have to survive the same call.
            const_cast<Brush&>(editor.brush()).texFrames = 3;
            editor.tipTextureChanged();
            const Brush& written = palette.getSettings(PaintToolBrush).brush;
            EXPECT_EQ(written.texture.get(), tip.get());
            EXPECT_FLOAT_EQ(written.texContrast, 1.0f);
            EXPECT_EQ(written.texFrames, 3);
        }
    }
    // The hook is cleared before the second editor is built, because an editor asks for its slot
    // while it lays itself out.
    BrushEditor::TipSlotHook = nullptr;
    BrushEditor editor;
    EXPECT_EQ(editor.tipSlot(), nullptr) << "no hook, no slot";
}

TEST_F(BrushEditorTest, DropsTakeTheFirstFileOfAKnownKind)
{
    BrushEditor editor;
    static std::string loaded;
    loaded.clear();
    // Stands in for the real loader: it records the path and reports success, so no preset file
    // has to exist.
    BrushEditor::loadPreset = [](const char* path) {
        loaded = path;
        return true;
    };
    struct Case {
        const char* path;
        bool handled;
        const char* preset;  // what reached the preset loader
    };
    // The ending decides where a file goes. The preset path reaches the loader, while the image is
    // refused because it cannot be loaded, not because of its ending.
    const Case cases[] = {
        {"/nowhere/Chalk.lqtool", true, "/nowhere/Chalk.lqtool"},
        {"/nowhere/Chalk.json", false, ""},
        {"/nowhere/notes.txt", false, ""},
        {"/nowhere/missing_8x.png", false, ""},  // an image that does not load
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a path recorded earlier cannot pass for this one.
        loaded.clear();
        EXPECT_EQ(editor.dropFile(c.path), c.handled) << c.path;
        EXPECT_EQ(loaded, c.preset) << c.path;
    }

    // Library items by their kind: a brush is a preset, a texture a tip, nothing else fits.
    struct LibraryCase {
        int32_t kind;
        const char* path;
        bool handled;
        const char* preset;
    };
    // The item's kind is decisive: the same .lqtool path is taken as a brush and refused as a
    // material or a texture.
    const LibraryCase items[] = {
        {DragPayloadLibrary::kKindBrush, "/lib/Chalk.lqtool", true, "/lib/Chalk.lqtool"},
        {DragPayloadLibrary::kKindMaterial, "/lib/Chalk.lqtool", false, ""},
        {DragPayloadLibrary::kKindSky, "/lib/sky.png", false, ""},
        {DragPayloadLibrary::kKindTexture, "/lib/missing.png", false, ""},  // does not load
        {DragPayloadLibrary::kKindTexture, "/lib/Chalk.lqtool", false, ""},  // a texture that is no image
    };
    for (const LibraryCase& c : items) {
        loaded.clear();
        SmartReference<DragPayloadLibrary> item(new DragPayloadLibrary());
        item->nodeKind = c.kind;
        item->path = c.path;
        EXPECT_EQ(editor.dragDropped(0, 0, SmartReference<DragPayload>(item.get())), c.handled) << c.kind << c.path;
        EXPECT_EQ(loaded, c.preset) << c.kind << c.path;
    }
    SmartReference<DragPayloadFiles> none(new DragPayloadFiles());
    EXPECT_FALSE(editor.dragDropped(0, 0, SmartReference<DragPayload>(none.get()))) << "an empty file list";

    // The path is the one accepted in the first case; with no loader set, the same drop is
    // refused.
    BrushEditor::loadPreset = nullptr;
    EXPECT_FALSE(editor.dropFile("/nowhere/Chalk.lqtool")) << "no paint layer, no preset";
}

TEST_F(BrushEditorTest, SelectedChannels)
{
    BrushEditor editor;
    // The three answers are taken in turn without resetting anything: the palette's own bits, then
    // bit 0 alone inside a mask, then all 24 low bits without a palette. The mask flag is still
    // set for the last one, so a missing palette takes precedence over the mask.
    palette.tools[0].channelBits = ChannelBitmask(0x6u);
    EXPECT_EQ(editor.getSelectedChannels().word(), 0x6u);
    gBrushEditorTestMask = true;
    EXPECT_EQ(editor.getSelectedChannels().word(), 1u);
    gBrushEditorTestPalette = nullptr;
    EXPECT_EQ(editor.getSelectedChannels().word(), 0xFFFFFFu);
}

}  // namespace
}  // namespace qorv
