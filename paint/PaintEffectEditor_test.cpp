#include "paint/PaintEffectEditor.h"

#include "gui/Buttons.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/GUIDraw.h"
#include "material/DragPayloadMaterial.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintGradient.h"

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

}  // namespace
}  // namespace qorv
