// A paint layer's panel with its surface editor, headless: which editor each tool gets,
// the tube brush's Alpha row and its edits reaching the tool palette, the preview box in
// the tool area and its drops.
#include "texproject/ui/PaintSurfaceEditor.h"

#include "app/WindowSystem.h"
#include "gui/AutoImageBox.h"
#include "gui/Buttons.h"
#include "gui/DragPayloadFiles.h"
#include "image/texture/TextureResource.h"
#include "image/ui/TextureBox.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintFloodFill.h"
#include "render/ToolState.h"
#include "scene/History.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/Projector.h"
#include "texproject/StrokePreviewer.h"
#include "texproject/ui/ChannelEditor.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

class PaintSurfaceEditorTest : public ::testing::Test {
protected:
    void SetUp() override { WindowSystem::clearClipboard(); }
    void TearDown() override
    {
        panel = nullptr;
        ToolState::editor().setActiveTool(SmartReference<VPTool>());
        TextureBox::releaseWindows();
        History::getAndClearHint();
    }

    void hold(VPTool* tool) { ToolState::editor().setActiveTool(SmartReference<VPTool>(tool)); }
    void tubes(bool on)
    {
        palette.tools[PaintToolBrush].brush.projection.projectionMode =
            uint8_t(on ? BrushProjectionMode::Tube : BrushProjectionMode::Tangent);
    }
    PaintEffectEditor& make()
    {
        return makeWith([](PaintEffectEditor::PaintLayer&) {});
    }
    template <class Extra>
    PaintEffectEditor& makeWith(const Extra& extra)
    {
        PaintEffectEditor::PaintLayer layer;
        layer.palette = [this]() { return &palette; };
        layer.insideMask = [] { return false; };
        layer.projectChannels = [] { return ChannelBitmask(0x7u); };
        layer.loadPreset = [this](const char* path) {
            presets.emplace_back(path);
            return true;
        };
        layer.placeSurfaceEditor = placePaintSurfaceEditor;
        layer.previewWindow = previewWindow;
        extra(layer);
        panel = new PaintEffectEditor(std::move(layer));
        return *panel;
    }
    MaterialSurfaceEditor* editor() const { return dynamic_cast<MaterialSurfaceEditor*>(panel->surfaceEditor()); }
    ChannelEditor* alphaRow() const
    {
        MaterialSurfaceEditor* e = editor();
        if (!e)
            return nullptr;
        for (ChannelEditor* row : e->getCustomEditors())
            if (std::string(row->getText()) == "Alpha")
                return row;
        return nullptr;
    }

    ToolPalette palette;
    SmartReference<AutoWindow> previewWindow{new AutoWindow()};
    SmartReference<PaintEffectEditor> panel;
    std::vector<std::string> presets;
    SmartReference<VPToolLayerPainter> painter{new VPToolLayerPainter()};
    SmartReference<VPToolLayerEraser> eraser{new VPToolLayerEraser()};
    SmartReference<VPToolPaintFloodFill> fill{new VPToolPaintFloodFill()};
};

TEST_F(PaintSurfaceEditorTest, EachToolGetsItsEditorAndTubesTheAlphaRow)
{
    struct Case {
        const char* what;
        VPTool* tool;
        bool tube;
        bool editor;  // a surface editor, with its preview box in the tool area
        int32_t type;
        bool alpha;
    };
    const Case cases[] = {
        {"painter", painter.get(), false, true, MaterialSurfaceEditor::Brush, false},
        {"painter, tubes", painter.get(), true, true, MaterialSurfaceEditor::VectorTube, true},
        {"fill (the brush's tubes are not its own)", fill.get(), true, true, MaterialSurfaceEditor::Fill, false},
        {"eraser: channels alone", eraser.get(), false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        previewWindow->clearElements();
        hold(c.tool);
        tubes(c.tube);
        make();
        EXPECT_EQ(panel->tubeMode(), c.tube && c.tool == painter.get());
        ASSERT_EQ(editor() != nullptr, c.editor);
        EXPECT_EQ(alphaRow() != nullptr, c.alpha);
        if (!c.editor) {
            EXPECT_EQ(previewWindow->getElementCount(), 0u);
            continue;
        }
        EXPECT_EQ(editor()->editorType(), c.type);
        ASSERT_GE(previewWindow->getElementCount(), 1u);
        EXPECT_EQ(previewWindow->getElement(0).get(), editor()->getPreviewBox());
        // The editor's own Active Maps edit the tool's channels.
        EXPECT_EQ(editor()->getChannelSelector() != nullptr, true);
    }
}

TEST_F(PaintSurfaceEditorTest, AlphaRowEditsReachTheToolAndItsAlignmentRebuildsThePanel)
{
    hold(painter.get());
    tubes(true);
    palette.tools[PaintToolBrush].vector.alignMask = false;
    palette.tools[PaintToolBrush].vector.maskEnabled = true;
    make();
    int changes = 0;
    panel->onChange = [&changes]() { ++changes; };
    ChannelEditor* row = alphaRow();
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->getCustomCheckbox());

    row->setTexturesEnabled(false);
    EXPECT_FALSE(palette.tools[PaintToolBrush].vector.maskEnabled);
    SmartReference<TextureResource> mask(new TextureResource());
    row->setTextures(TextureResourceSet::create(mask), true);
    EXPECT_EQ(palette.tools[PaintToolBrush].vector.alphaMask.get(), mask.get());
    EXPECT_GE(changes, 2);
    // The palette holds what the panel holds: a frame changes nothing.
    panel->animateSelf();
    EXPECT_EQ(alphaRow(), row);

    // Aligning shows the rotation: the row is placed again on the next frame, not while
    // its own box is being clicked.
    row->setCustomCheckbox(true);
    EXPECT_TRUE(palette.tools[PaintToolBrush].vector.alignMask);
    EXPECT_EQ(alphaRow(), row);
    panel->animateSelf();
    row = alphaRow();
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->getCustomCheckbox());
    row->setRotation(90.0f);
    EXPECT_FLOAT_EQ(palette.tools[PaintToolBrush].vector.maskRotation, 90.0f);
    EXPECT_FLOAT_EQ(panel->vectorSettings().maskRotation, 90.0f);
}

TEST_F(PaintSurfaceEditorTest, ThePanelFollowsTheBrushAndThePaletteIntoAndOutOfTubes)
{
    hold(painter.get());
    make();
    EXPECT_FALSE(alphaRow());
    // The brush editor switches the projection to tubes: the next frame shows the row.
    tubes(true);
    panel->animateSelf();
    EXPECT_TRUE(panel->tubeMode());
    ASSERT_TRUE(alphaRow());
    // A preset changes the stroke style elsewhere: the row shows it.
    palette.tools[PaintToolBrush].vector.maskRotation = 180.0f;
    panel->animateSelf();
    ASSERT_TRUE(alphaRow());
    EXPECT_FLOAT_EQ(alphaRow()->getRotation(), 180.0f);
    tubes(false);
    panel->animateSelf();
    EXPECT_FALSE(panel->tubeMode());
    EXPECT_TRUE(editor());
    EXPECT_FALSE(alphaRow());
}

// A surface that took textures before the panel copied it (a loaded scene, a preset)
// still reads as in step: the panel is laid out once, not on every frame, where its
// controls would never keep a click.
TEST_F(PaintSurfaceEditorTest, APaletteSurfaceWithTexturesIsLaidOutOnce)
{
    hold(painter.get());
    tubes(true);
    palette.tools[PaintToolBrush].surface.setTexture(2, SmartReference<TextureResource>(new TextureResource()));
    make();
    const ChannelEditor* row = alphaRow();
    ASSERT_TRUE(row);
    for (int frame = 0; frame < 3; ++frame)
        panel->animateSelf();
    EXPECT_EQ(alphaRow(), row);
    // An edit of the surface pushed into the palette is in step too.
    editor()->getSurface()->setColor(5, vec4(0.1f, 0.1f, 0.1f, 1.0f));
    editor()->surfaceChanged(nullptr);
    panel->animateSelf();
    EXPECT_EQ(alphaRow(), row);
}

// Laid out in the layer settings' panel as the program does, a click on the Alpha row's
// box reaches the box: the rows lie inside every window that holds them.
TEST_F(PaintSurfaceEditorTest, TheAlphaRowsBoxTakesAClickInTheLaidOutPanel)
{
    hold(painter.get());
    tubes(true);
    make();
    SmartReference<AutoWindow> properties(new AutoWindow());
    properties->setBounds(GUIRect(0.0f, 0.0f, 320.0f, 3000.0f));
    properties->addElement(panel);
    properties->addReturn();
    properties->arrangeElements();
    panel->animateSelf();
    ChannelEditor* row = alphaRow();
    ASSERT_TRUE(row);
    CheckBox* align = nullptr;
    for (size_t i = 0; i < row->getRowWindow()->getElementCount(); ++i)
        if (auto* box = dynamic_cast<CheckBox*>(row->getRowWindow()->getElement(i).get()))
            align = box;
    ASSERT_TRUE(align);
    float x = 0.5f * (align->getBounds().getX0() + align->getBounds().getX1());
    float y = 0.5f * (align->getBounds().getY0() + align->getBounds().getY1());
    for (const Control* c = align->getParent(); c && c != properties.get(); c = c->getParent()) {
        x += c->getBounds().getX0();
        y += c->getBounds().getY0();
    }
    x += properties->getBounds().getX0();
    y += properties->getBounds().getY0();
    EXPECT_EQ(properties->pick(x, y).get(), align);
}

TEST_F(PaintSurfaceEditorTest, SurfaceEditsReachTheToolAndPreviewDropsTheEditorLeavesGoToThePanel)
{
    hold(fill.get());
    make();
    MaterialSurfaceEditor* e = editor();
    ASSERT_TRUE(e);
    palette.tools[PaintToolFill].surface.setColor(2, vec4(0.0f, 0.0f, 0.0f, 1.0f));
    e->getSurface()->setColor(2, vec4(0.25f, 0.5f, 0.75f, 1.0f));
    e->surfaceChanged(nullptr);
    EXPECT_EQ(palette.tools[PaintToolFill].surface.getHash(kChannelCount), panel->surface().getHash(kChannelCount));
    panel->animateSelf();
    EXPECT_EQ(editor(), e) << "the palette holds the edit: no rebuild";

    // A brush preset is nothing the surface editor can use: the panel loads it.
    AutoImageBox* box = e->getPreviewBox();
    ASSERT_TRUE(box && box->onDragDropped);
    SmartReference<DragPayloadFiles> files(new DragPayloadFiles());
    files->paths = {"/nowhere/Chalk.lqtool"};
    EXPECT_TRUE(box->onDragDropped(SmartReference<DragPayload>(files.get())));
    EXPECT_EQ(presets, std::vector<std::string>{"/nowhere/Chalk.lqtool"});
    EXPECT_FALSE(box->onDragDropped(SmartReference<DragPayload>()));
}

// Records what the tube preview asks of the project's previewer.
class RecordingPreviewer : public StrokePreviewer {
public:
    void resize(uint32_t width, uint32_t height) override
    {
        lastWidth = width;
        lastHeight = height;
    }
    void preview(const LayerEffect* source) override { sources.push_back(source); }
    TextureResource* previewTexture() const override { return nullptr; }
    uint32_t lastWidth = 0, lastHeight = 0;
    std::vector<const LayerEffect*> sources;
};

// A tube brush's preview shows its strokes, drawn by the project's previewer from the
// paint layer, and again only when what they look like or the box's width changed; the
// other brushes keep the surface on the ball and never ask the previewer.
TEST_F(PaintSurfaceEditorTest, TubeBrushesPreviewTheirStrokesAndDrawAgainOnlyOnAChange)
{
    SmartReference<RecordingPreviewer> previewer(new RecordingPreviewer());
    SmartReference<RecordingEffect> layerEffect(new RecordingEffect(makeToolCode('P', 'I', 'N', 'T')));
    bool inScene = true;
    const auto withPreviews = [&](PaintEffectEditor::PaintLayer& layer) {
        layer.effect = [&]() -> const LayerEffect* { return layerEffect.get(); };
        layer.strokePreviewer = [&]() -> StrokePreviewer* { return inScene ? previewer.get() : nullptr; };
    };
    hold(painter.get());
    tubes(false);
    makeWith(withPreviews);
    ASSERT_TRUE(editor());
    EXPECT_TRUE(editor()->previewEnabled) << "a plain brush shows its surface";
    AutoImageBox* ball = editor()->getPreviewBox();
    ASSERT_TRUE(ball && ball->render);
    ball->render();
    EXPECT_TRUE(previewer->sources.empty());

    tubes(true);
    makeWith(withPreviews);
    ASSERT_TRUE(editor());
    EXPECT_FALSE(editor()->previewEnabled) << "tubes show strokes, not the surface";
    AutoImageBox* box = editor()->getPreviewBox();
    ASSERT_TRUE(box && box->render && box->needsRefresh);
    box->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 150.0f));
    EXPECT_TRUE(box->needsRefresh()) << "never drawn";
    box->render();
    ASSERT_EQ(previewer->sources.size(), 1u);
    EXPECT_EQ(previewer->sources[0], layerEffect.get()) << "the previewer copies the paint layer";
    EXPECT_GE(previewer->lastWidth, 300u);
    EXPECT_EQ(previewer->lastWidth, 2 * previewer->lastHeight);
    EXPECT_FALSE(box->needsRefresh());
    box->dirty = false;
    box->animate();
    EXPECT_FALSE(box->dirty) << "an unchanged tick asks for nothing";

    struct Change {
        const char* what;
        Function<void()> apply;
    };
    const Change changes[] = {
        {"the brush size", [&] { palette.tools[PaintToolBrush].brush.setValue(BrushSlot::Size, 37.0f); }},
        {"the stroke style", [&] { palette.tools[PaintToolBrush].vector.width = 0.3f; }},
        {"the box's width", [&] { box->setBounds(GUIRect(0.0f, 0.0f, 360.0f, 180.0f)); }},
    };
    size_t draws = 1;
    for (const Change& c : changes) {
        c.apply();
        box->animate();
        EXPECT_TRUE(box->dirty) << c.what;
        EXPECT_TRUE(box->needsRefresh()) << c.what;
        box->render();
        EXPECT_EQ(previewer->sources.size(), ++draws) << c.what;
        EXPECT_FALSE(box->needsRefresh()) << c.what;
        box->dirty = false;
    }

    // Outside the editor's scene there is no previewer: the box is drawn empty, once.
    inScene = false;
    palette.tools[PaintToolBrush].vector.width = 0.4f;
    box->render();
    EXPECT_EQ(previewer->sources.size(), draws);
    EXPECT_FALSE(box->needsRefresh());

    // The editor going takes its actions back from a box the tool area still holds.
    SmartReference<AutoImageBox> kept(box);
    panel = nullptr;
    EXPECT_FALSE(bool(kept->render));
    EXPECT_FALSE(bool(kept->onAnimate.controlAction));
}

}  // namespace
}  // namespace qorv
