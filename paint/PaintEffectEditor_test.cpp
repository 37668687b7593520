#include "paint/PaintEffectEditor.h"

#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/GradientSlider.h"
#include "paint/GradientEditor.h"
#include "paint/LayerPainter.h"
#include "material/DragPayloadMaterial.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintGradient.h"
#include "scene/Event.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

class PaintEffectEditorTest : public ::testing::Test {
protected:
    void TearDown() override { ToolState::editor().setActiveTool(SmartReference<VPTool>()); }

    PaintEffectEditor::PaintLayer layer()
    {
        PaintEffectEditor::PaintLayer l;
        l.palette = [this]() { return gone ? nullptr : &palette; };
        l.insideMask = [this]() { return mask; };
        l.projectChannels = [this]() { return ChannelBitmask(project); };
        l.loadPreset = [this](const char* path) {
            presets.emplace_back(path);
            return true;
        };
        return l;
    }
    void hold(VPTool* tool) { ToolState::editor().setActiveTool(SmartReference<VPTool>(tool)); }
    // The channels the panel offers, by their boxes' labels.
    static std::vector<std::string> offered(const AutoWindow& window)
    {
        std::vector<std::string> labels;
        for (size_t i = 0; i < window.getElementCount(); ++i) {
            Control* element = window.getElement(i).get();
            if (auto* box = dynamic_cast<CheckBox*>(element))
                labels.push_back(box->getText());
            if (auto* inner = dynamic_cast<AutoWindow*>(element))
                for (const std::string& label : offered(*inner))
                    labels.push_back(label);
        }
        return labels;
    }
    static CheckBox* box(const AutoWindow& window, const char* label)
    {
        for (size_t i = 0; i < window.getElementCount(); ++i) {
            Control* element = window.getElement(i).get();
            if (auto* check = dynamic_cast<CheckBox*>(element); check && std::string(check->getText()) == label)
                return check;
            if (auto* inner = dynamic_cast<AutoWindow*>(element))
                if (CheckBox* found = box(*inner, label))
                    return found;
        }
        return nullptr;
    }

    ToolPalette palette;
    bool mask = false;
    bool gone = false;
    uint32_t project = 0x7u;  // Normal, Albedo and the first channel
    std::vector<std::string> presets;
};

TEST_F(PaintEffectEditorTest, EachToolShowsTheChannelsItMayPaint)
{
    SmartReference<VPToolLayerPainter> painter(new VPToolLayerPainter());
    SmartReference<VPToolPaintGradient> gradient(new VPToolPaintGradient());
    hold(painter.get());
    SmartReference<PaintEffectEditor> editor(new PaintEffectEditor(layer()));
    const std::vector<std::string> all = {getChannelName(0), getChannelName(1), getChannelName(2)};
    EXPECT_EQ(offered(*editor), all);

    // A box writes the tool's entry at once and runs the panel's callback.
    int changes = 0;
    editor->onChange = [&changes]() { ++changes; };
    CheckBox* albedo = box(*editor, getChannelName(2));
    ASSERT_TRUE(albedo);
    albedo->getConverter().fromBool(false);
    EXPECT_FALSE(palette.tools[PaintToolBrush].channelBits.has(2));
    EXPECT_TRUE(palette.tools[PaintToolGradient].channelBits.has(2)) << "only the tool in hand";
    EXPECT_EQ(changes, 1);

    // The gradient has no normal map to paint; a stored normal bit does not reach it.
    hold(gradient.get());
    editor->animateSelf();
    EXPECT_EQ(offered(*editor), (std::vector<std::string>{getChannelName(0), getChannelName(2)}));
    EXPECT_FALSE(editor->channels().has(1));

    // Inside a mask only the Mask channel is offered, and the hash sees it alone.
    hold(painter.get());
    mask = true;
    editor->placeGUI();
    EXPECT_EQ(offered(*editor), (std::vector<std::string>{getChannelName(0)}));
    EXPECT_EQ(editor->calcHash(editor->surface(), ChannelBitmask(0x6u)),
              editor->calcHash(editor->surface(), ChannelBitmask(0x1u)));
    mask = false;
    EXPECT_NE(editor->calcHash(editor->surface(), ChannelBitmask(0x6u)),
              editor->calcHash(editor->surface(), ChannelBitmask(0x1u)));

    // Without a painting tool there is nothing to show.
    hold(nullptr);
    editor->placeGUI();
    EXPECT_TRUE(offered(*editor).empty());
}

TEST_F(PaintEffectEditorTest, FollowsThePaletteAndTakesDrops)
{
    SmartReference<VPToolLayerPainter> painter(new VPToolLayerPainter());
    hold(painter.get());
    SmartReference<PaintEffectEditor> editor(new PaintEffectEditor(layer()));
    // A preset or undo changing the palette shows at the next frame.
    palette.setChannelMask(PaintToolBrush, ChannelBitmask(0x4u));
    editor->animateSelf();
    EXPECT_EQ(editor->channels().word(), 0x4u);
    palette.tools[PaintToolBrush].surface.setColor(2, vec4(0.2f, 0.4f, 0.6f, 1.0f));
    editor->animateSelf();
    EXPECT_EQ(editor->surface().getHash(kChannelCount), palette.tools[PaintToolBrush].surface.getHash(kChannelCount));

    struct Case {
        const char* what;
        SmartReference<DragPayload> payload;
        bool taken;
        size_t presets;
    };
    SmartReference<DragPayloadFiles> files(new DragPayloadFiles());
    files->paths = {"/a/First.lqtool", "/a/Second.lqtool"};
    SmartReference<DragPayloadFiles> none(new DragPayloadFiles());
    SmartReference<DragPayloadLibrary> brush(new DragPayloadLibrary());
    brush->nodeKind = DragPayloadLibrary::kKindBrush;
    brush->path = "/lib/Chalk.lqtool";
    SmartReference<DragPayloadLibrary> sky(new DragPayloadLibrary());
    sky->nodeKind = DragPayloadLibrary::kKindSky;
    SmartReference<DragPayloadMaterial> empty(new DragPayloadMaterial());
    const Case cases[] = {
        {"files: the first only", SmartReference<DragPayload>(files.get()), true, 1},
        {"no files", SmartReference<DragPayload>(none.get()), false, 1},
        {"a library brush", SmartReference<DragPayload>(brush.get()), true, 2},
        {"a library sky", SmartReference<DragPayload>(sky.get()), false, 2},
        {"a material payload without a material", SmartReference<DragPayload>(empty.get()), true, 2},
        {"nothing", SmartReference<DragPayload>(), false, 2},
    };
    const uint64_t before = editor->surface().getHash(kChannelCount);
    for (const Case& c : cases) {
        EXPECT_EQ(editor->dragDropped(0, 0, c.payload), c.taken) << c.what;
        EXPECT_EQ(presets.size(), c.presets) << c.what;
    }
    EXPECT_EQ(presets.front(), "/a/First.lqtool");
    EXPECT_EQ(editor->surface().getHash(kChannelCount), before) << "no material, no change";

    // Without a texture project the palette keeps its surface; the panel its copy.
    project = 0;
    editor->surfaceChanged();
    EXPECT_EQ(palette.tools[PaintToolBrush].channelBits.word(), 0x4u);
    gone = true;
    editor->animateSelf();  // the layer went: nothing to follow
}

// The panel and its surface controls lie on the panel's background without frames of
// their own; a projection change asks the selected project's effect panels to be built
// again (and nothing is asked without a selected project).
TEST_F(PaintEffectEditorTest, AProjectionChangeAsksTheProjectsPanelsToBeBuiltAgain)
{
    SmartReference<VPToolLayerPainter> painter(new VPToolLayerPainter());
    hold(painter.get());
    PaintEffectEditor::PaintLayer l = layer();
    PaintEffectEditor::SurfaceEditorSetup placed;
    l.placeSurfaceEditor = [&placed](const PaintEffectEditor::SurfaceEditorSetup& setup) {
        placed = setup;
        return setup.into;
    };
    SmartReference<PaintEffectEditor> editor(new PaintEffectEditor(std::move(l)));
    EXPECT_FALSE(editor->getVisibleFrame());
    AutoWindow* controls = nullptr;
    for (size_t i = 0; i < editor->getElementCount() && !controls; ++i)
        if (auto* inner = dynamic_cast<AutoWindow*>(editor->getElement(i).get());
            inner && std::string(inner->getText()) == "Surface Controls")
            controls = inner;
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(controls->getVisibleFrame());
    ASSERT_TRUE(bool(placed.projectionChanged));

    EventQueue::clearEvents();
    placed.projectionChanged();
    EXPECT_EQ(EventQueue::size(), 0u) << "no selected project";
    LayerProject project;
    LayerProject::selected = &project;
    placed.projectionChanged();
    LayerProject::selected = nullptr;
    SmartReference<Event> event = EventQueue::nextEvent();
    const auto* request = dynamic_cast<const EventLayerProjectRequest*>(event.get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->requester, &project);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(request->flags[i], i == PaintEffectEditor::kRequestRebuildUI ? 1 : 0) << i;
    EventQueue::clearEvents();
}

// A brush-placed surface stepping through a sprite sheet shows the brush tip's frames:
// a new frame count must lay the panel out again, any other surface ignores the count.
TEST_F(PaintEffectEditorTest, TheTipsFrameCountMovesTheHashOfASpriteSheetSurfaceAlone)
{
    SmartReference<VPToolLayerPainter> painter(new VPToolLayerPainter());
    hold(painter.get());
    static ToolPalette* sEdited = nullptr;
    sEdited = &palette;
    const ToolPalette::Source before = ToolPalette::editedSource;
    ToolPalette::editedSource = +[] { return sEdited; };
    SmartReference<PaintEffectEditor> editor(new PaintEffectEditor(layer()));
    struct Case {
        const char* what;
        Projector::Mode mode;
        bool sheet;
        bool moves;
    };
    const Case cases[] = {
        {"placed by the brush, sprite sheet on", Projector::FitToBrush, true, true},
        {"placed by the brush, sprite sheet off", Projector::FitToBrush, false, false},
        {"UV projection with the sheet flag", Projector::UV, true, false},
    };
    for (const Case& c : cases) {
        MaterialSurface surface;
        surface.projector.mode = c.mode;
        surface.projector.useSpriteSheet = c.sheet;
        palette.tools[PaintToolBrush].brush.texFrames = 1;
        EXPECT_EQ(LayerPainter::engine().getMaterialSurfaceFrameCount(), 1) << c.what;
        const uint64_t one = editor->calcHash(surface, ChannelBitmask(0x4u));
        palette.tools[PaintToolBrush].brush.texFrames = 4;
        EXPECT_EQ(LayerPainter::engine().getMaterialSurfaceFrameCount(), 4) << c.what;
        EXPECT_EQ(editor->calcHash(surface, ChannelBitmask(0x4u)) != one, c.moves) << c.what;
    }
    ToolPalette::editedSource = before;
}

// The ramp drawers the gradient tool's panel shows, by title, each with its sliders.
struct RampDrawer {
    std::string title;
    std::vector<GradientSlider*> sliders;
    std::vector<Button*> buttons;
};
void collectRamps(const Window& window, std::vector<RampDrawer>& out, RampDrawer* into)
{
    const auto* panel = dynamic_cast<const AutoWindow*>(&window);
    if (!panel)
        return;
    for (size_t i = 0; i < panel->getElementCount(); ++i) {
        Control* element = panel->getElement(i).get();
        if (auto* drawer = dynamic_cast<Drawer*>(element)) {
            out.push_back({drawer->getText(), {}, {}});
            if (Window* inner = drawer->getContainedWindow())
                collectRamps(*inner, out, &out.back());
        } else if (auto* slider = dynamic_cast<GradientSlider*>(element); slider && into) {
            into->sliders.push_back(slider);
        } else if (auto* button = dynamic_cast<Button*>(element); button && into && !dynamic_cast<CheckBox*>(button)) {
            into->buttons.push_back(button);
        } else if (auto* inner = dynamic_cast<AutoWindow*>(element)) {
            collectRamps(*inner, out, into);
        }
    }
}
std::vector<std::string> rampTitles(const std::vector<RampDrawer>& ramps)
{
    std::vector<std::string> titles;
    for (const RampDrawer& r : ramps)
        titles.push_back(r.title);
    return titles;
}

// The gradient tool shows a colour and an opacity ramp per chosen channel of the edited
// paint layer, never one for the normal map; a mask's only the Mask channel's; none
// without a paint layer.
TEST_F(PaintEffectEditorTest, TheGradientShowsTheLayersRampsOfTheChosenChannels)
{
    SmartReference<VPToolPaintGradient> gradient(new VPToolPaintGradient());
    hold(gradient.get());
    static std::array<GradientData, kChannelCount> sColor, sAlpha;
    static bool sEdited = true;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        sColor[size_t(c)].resetDefaultColors();
        sAlpha[size_t(c)].resetDefaultColors();
        sColor[size_t(c)].grayscale = false;
    }
    // A red stop on the Mask channel, which the project keeps grey.
    sColor[0].getColor(1)->color[1] = 0.0f;
    sColor[0].getColor(1)->color[2] = 0.0f;
    GradientEditor::paintLayerGradients = [] {
        GradientEditor::LayerGradients ramps;
        if (sEdited) {
            ramps.color = &sColor;
            ramps.alpha = &sAlpha;
            ramps.grayscale = [](int32_t channel) { return channel == 0; };
        }
        return ramps;
    };
    palette.setChannelMask(PaintToolGradient, ChannelBitmask(0x7u));
    SmartReference<PaintEffectEditor> editor(new PaintEffectEditor(layer()));
    std::vector<RampDrawer> ramps;
    collectRamps(*editor, ramps, nullptr);
    // In display order (Albedo leads); the normal map's bit is set, but it gets no ramps.
    EXPECT_EQ(rampTitles(ramps), (std::vector<std::string>{getChannelName(2), getChannelName(0)}));
    for (const RampDrawer& r : ramps) {
        ASSERT_EQ(r.sliders.size(), 2u) << r.title;
        EXPECT_FALSE(r.sliders[0]->alphaGradient) << r.title;
        EXPECT_TRUE(r.sliders[1]->alphaGradient) << r.title;
    }
    EXPECT_TRUE(sColor[0].grayscale) << "a grey channel's colour ramp turns grey";
    EXPECT_NEAR(sColor[0].getColor(1)->color[1], sColor[0].getColor(1)->color[0], 1e-6f);
    EXPECT_FALSE(sColor[2].grayscale);
    EXPECT_TRUE(sAlpha[2].grayscale) << "opacity ramps are always grey";

    // The delete buttons take the selected stop off their own ramp.
    ASSERT_EQ(ramps.size(), 2u);
    ASSERT_EQ(ramps[0].buttons.size(), 2u);
    ramps[0].buttons[0]->callback(ramps[0].buttons[0]);
    EXPECT_EQ(sColor[2].numColors(), 1u);
    EXPECT_EQ(sAlpha[2].numColors(), 2u);
    EXPECT_EQ(sColor[0].numColors(), 2u);

    // Choosing a channel off drops its ramps at the next frame.
    CheckBox* albedo = box(*editor, getChannelName(2));
    ASSERT_TRUE(albedo);
    albedo->getConverter().fromBool(false);
    editor->animateSelf();
    ramps.clear();
    collectRamps(*editor, ramps, nullptr);
    EXPECT_EQ(rampTitles(ramps), (std::vector<std::string>{getChannelName(0)}));

    // In a mask: the Mask channel's ramps alone, with nothing to choose.
    mask = true;
    editor->placeGUI();
    ramps.clear();
    collectRamps(*editor, ramps, nullptr);
    EXPECT_EQ(rampTitles(ramps), (std::vector<std::string>{getChannelName(0)}));
    EXPECT_EQ(box(*editor, getChannelName(0)), nullptr);

    // Without a paint layer being edited there are no ramps to show.
    sEdited = false;
    editor->placeGUI();
    ramps.clear();
    collectRamps(*editor, ramps, nullptr);
    EXPECT_TRUE(ramps.empty());
    GradientEditor::paintLayerGradients = nullptr;
}

}  // namespace
}  // namespace qorv
