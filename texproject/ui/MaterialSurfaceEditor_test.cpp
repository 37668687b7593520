// The material surface editor headless: which rows it places, dropped texture files
// matched to rows by their name's suffix (siblings included, non-matches never read),
// the surface and one channel through the clipboard, the "Active Maps" selector, the X
// key's mask invert and the material and resource events.
#include "texproject/ui/MaterialSurfaceEditor.h"

#include "app/Input.h"
#include "app/WindowSystem.h"
#include "gui/Drawer.h"
#include "image/texture/TextureResource.h"
#include "image/ui/TextureBox.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "paint/ColorSampler.h"
#include "scene/Event.h"
#include "texproject/ui/ChannelSelector.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qorv {
namespace {

class MaterialSurfaceEditorTest : public ::testing::Test {
protected:
    void SetUp() override { WindowSystem::clearClipboard(); }
    void TearDown() override
    {
        editor = nullptr;
        MaterialSurfaceEditor::invertTool = nullptr;
        TextureBox::releaseWindows();
        WindowSystem::clearClipboard();
        History::getAndClearHint();
    }
    MaterialSurfaceEditor& make(uint32_t active, uint32_t available = 0xFFFFFFu)
    {
        activeChannels = ChannelBitmask(active);
        editor = new MaterialSurfaceEditor(&surface, &activeChannels, ChannelBitmask(available),
                                           MaterialSurfaceEditor::Fill);
        // Headless: a texture with the file's path as its name stands for the read file.
        editor->loadTexture = [this](const std::string& path) {
            loaded.push_back(path);
            SmartReference<TextureResource> texture(new TextureResource());
            return texture;
        };
        editor->finalizeUI();
        return *editor;
    }
    std::vector<int32_t> rowChannels() const
    {
        std::vector<int32_t> channels;
        for (int32_t c = 0; c < kChannelCount; ++c)
            if (editor->getChannelEditors()[size_t(c)])
                channels.push_back(c);
        return channels;
    }
    static std::string folder(const char* name)
    {
        const char* home = std::getenv("HOME");
        std::string dir = std::string(home ? home : "/tmp") + "/" + name;
        ::mkdir(dir.c_str(), 0755);
        return dir;
    }
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }

    MaterialSurface surface;
    ChannelBitmask activeChannels;
    SmartReference<MaterialSurfaceEditor> editor;
    std::vector<std::string> loaded;
};

TEST_F(MaterialSurfaceEditorTest, RowsFollowTheShownChannelsAndTheOwnersPlacer)
{
    MaterialSurfaceEditor& e = make(0x26u);  // Normal, Albedo, Roughness
    EXPECT_EQ(rowChannels(), (std::vector<int32_t>{1, 2, 5}));
    activeChannels = ChannelBitmask(0x04u);
    e.customChannelPlacer = [](MaterialSurfaceEditor* owner) {
        ChannelEditorDesc desc;
        desc.name = "Decal Alpha";
        desc.fileKey = "alpha";
        owner->placeCustomEditor(desc);
    };
    e.redoUI();
    EXPECT_EQ(rowChannels(), (std::vector<int32_t>{2}));
    ASSERT_EQ(e.getCustomEditors().size(), 1u);
    EXPECT_EQ(e.getCustomEditors()[0]->getDesc().fileKey, "ALPHA");

    // A mask editor forces its owner's set to the Mask channel.
    make(0x26u, 1u);
    EXPECT_EQ(activeChannels.word(), 1u);
    EXPECT_EQ(rowChannels(), (std::vector<int32_t>{0}));
}

TEST_F(MaterialSurfaceEditorTest, DroppedFilesGoToTheRowsTheirSuffixesName)
{
    const std::string dir = folder("drops");
    for (const char* name : {"crate_Albedo.png", "crate_Normal.png", "crate_Rough.png", "crate_Height.png",
                             "crate_Albedo.txt", "plain.png"})
        touch(dir + "/" + name);
    MaterialSurfaceEditor& e = make(0x26u);
    int changes = 0;
    e.onChange = [&changes] { ++changes; };

    // A file without "_" is ignored; the siblings still come along but do not count.
    EXPECT_FALSE(e.applyDroppedFiles({dir + "/plain.png"}));
    surface = MaterialSurface();
    loaded.clear();
    changes = 0;
    e.redoUI();

    EXPECT_TRUE(e.applyDroppedFiles({dir + "/crate_Albedo.png"}));
    // Matched before read: Height has no row, the text file is no image.
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{dir + "/crate_Albedo.png", dir + "/crate_Normal.png",
                                                dir + "/crate_Rough.png"}));
    for (int32_t c : {1, 2, 5})
        EXPECT_TRUE(surface.channel(c).hasTextures()) << c;
    EXPECT_FALSE(surface.channel(10).hasTextures());
    EXPECT_GT(changes, 0);

    EXPECT_EQ(MaterialSurfaceEditor::channelForSuffix("AMBIENTOCCLUSION"), 7);
    EXPECT_EQ(MaterialSurfaceEditor::channelForSuffix("AO"), 7);
    EXPECT_EQ(MaterialSurfaceEditor::channelForSuffix("DIFFUSEISH"), -1);
    EXPECT_EQ(MaterialSurfaceEditor::channelForSuffix(""), -1);
}

TEST_F(MaterialSurfaceEditorTest, SurfaceAndChannelsThroughTheClipboard)
{
    MaterialSurfaceEditor& e = make(0x24u);
    EXPECT_FALSE(e.canPasteChannel());
    EXPECT_FALSE(e.pasteChannel(2));
    surface.setColor(2, vec4(0.9f, 0.1f, 0.2f, 1.0f));
    surface.setColor(5, vec4(0.3f, 0.3f, 0.3f, 1.0f));
    e.copyToClipboard();
    ASSERT_TRUE(e.canPasteChannel());
    surface.setColor(2, vec4(0.0f, 0.0f, 1.0f, 1.0f));
    surface.setColor(5, vec4(0.8f, 0.8f, 0.8f, 1.0f));

    History::getAndClearHint();
    ASSERT_TRUE(e.pasteChannel(2));
    EXPECT_EQ(History::getAndClearHint(), "Paste Albedo Data");
    EXPECT_NEAR(surface.getColor(2).x, 0.9f, 1e-6f);
    EXPECT_NEAR(surface.getColor(5).x, 0.8f, 1e-6f);  // the other channel kept
    EXPECT_TRUE(e.getChannelEditors()[2]->getNeedsRebuild());

    ASSERT_TRUE(e.pasteFromClipboard());
    EXPECT_NEAR(surface.getColor(5).x, 0.3f, 1e-6f);
}

TEST_F(MaterialSurfaceEditorTest, ActiveMapsEditTheOwnersSetAndRebuildTheRows)
{
    MaterialSurfaceEditor& e = make(0x04u, 0x26u);
    ChannelSelector* selector = e.getChannelSelector();
    ASSERT_NE(selector, nullptr);
    for (size_t i = 0; i < e.getElementCount(); ++i)
        if (auto* drawer = dynamic_cast<Drawer*>(e.getElement(i).get()))
            if (drawer->getContainedWindow() == selector) {
                drawer->animateSelf();
                EXPECT_TRUE(drawer->getOpen()) << "the drawer of a grid without children stays open";
            }
    int changes = 0;
    e.onChannelsChanged = [&changes] { ++changes; };
    // Offered channels only: Metal (bit 3) is not among the available ones.
    selector->setSelectedChannels(ChannelBitmask(0x0Eu), true);
    EXPECT_EQ(activeChannels.word(), 0x06u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rowChannels(), (std::vector<int32_t>{1, 2}));

    // A mask editor offers no choice.
    EXPECT_EQ(make(0x26u, 1u).getChannelSelector(), nullptr);

    // An owner's symmetry widget sits in its own drawer before the channel rows.
    SmartReference<AutoWindow> symmetry(new AutoWindow());
    symmetry->addElement(SmartReference<Control>(new Control()));
    SmartReference<MaterialSurfaceEditor> brush(new MaterialSurfaceEditor(
        &surface, &activeChannels, ChannelBitmask(0x26u), MaterialSurfaceEditor::Brush, symmetry));
    std::vector<std::string> drawers;
    for (size_t i = 0; i < brush->getElementCount(); ++i)
        if (auto* drawer = dynamic_cast<Drawer*>(brush->getElement(i).get())) {
            drawers.push_back(drawer->getText());
            if (drawers.back() == "Symmetry") {
                EXPECT_EQ(drawer->getContainedWindow(), symmetry.get());
            }
        }
    ASSERT_GE(drawers.size(), 3u);
    EXPECT_EQ(drawers.front(), "Active Maps");
    EXPECT_EQ(drawers[drawers.size() - 2], "Symmetry");
    EXPECT_EQ(drawers.back(), "Material Properties");
}

TEST_F(MaterialSurfaceEditorTest, XInvertsTheMaskOncePerPressWhileAPaintToolIsActive)
{
    bool toolActive = true;
    MaterialSurfaceEditor::invertTool = [&toolActive] { return toolActive; };
    MaterialSurfaceEditor& e = make(0x01u, 1u);
    int changes = 0;
    e.onChange = [&changes] { ++changes; };
    Input input;
    input.keys[Input::X].down = input.keys[Input::X].pressed = true;
    History::getAndClearHint();
    e.globalInputKey(input);
    EXPECT_TRUE(surface.channel(0).getInvert());
    EXPECT_EQ(History::getAndClearHint(), "Invert Color");
    EXPECT_EQ(changes, 1);

    struct Case {
        const char* what;
        bool pressed, ctrl, tool;
    };
    const Case kept[] = {
        {"the key held over later ticks", false, false, true},
        {"Ctrl+X (cut)", true, true, true},
        {"no paint or fill tool active", true, false, false},
    };
    for (const Case& c : kept) {
        Input held;
        held.keys[Input::X].down = true;
        held.keys[Input::X].pressed = c.pressed;
        held.keys[Input::Ctrl].down = c.ctrl;
        toolActive = c.tool;
        e.globalInputKey(held);
        EXPECT_TRUE(surface.channel(0).getInvert()) << c.what;
    }
    EXPECT_EQ(changes, 1);

    // Not in an editor of colour channels.
    toolActive = true;
    MaterialSurface other;
    SmartReference<MaterialSurfaceEditor> colour(
        new MaterialSurfaceEditor(&other, &activeChannels, ChannelBitmask(0x05u), MaterialSurfaceEditor::Fill));
    colour->globalInputKey(input);
    EXPECT_FALSE(other.channel(0).getInvert());
}

TEST_F(MaterialSurfaceEditorTest, MaterialAndResourceEventsReachTheSurface)
{
    MaterialSurfaceEditor& e = make(0x04u);
    int changes = 0;
    e.onChange = [&changes] { ++changes; };
    SmartReference<Material> material(new Material());
    surface.setMaterial(material, false);

    // Another material's removal leaves the reference alone.
    SmartReference<Material> stranger(new Material());
    EventMaterialChange removed;
    removed.deleted = 1;
    removed.material = stranger.get();
    e.handleEvent(&removed);
    EXPECT_EQ(surface.getMaterial().get(), material.get());
    EXPECT_EQ(changes, 0);
    removed.material = material.get();
    e.handleEvent(&removed);
    EXPECT_EQ(surface.getMaterial().get(), nullptr);
    EXPECT_EQ(changes, 1);

    // A rename rebuilds the rows.
    int rebuilds = 0;
    e.customChannelPlacer = [&rebuilds](MaterialSurfaceEditor*) { ++rebuilds; };
    EventMaterialChange renamed;
    renamed.newName = 1;
    e.handleEvent(&renamed);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_NE(e.getChannelEditors()[2], nullptr);

    EventResourceChange reloaded;
    e.handleEvent(&reloaded);
    EXPECT_EQ(changes, 1);
    reloaded.texturesReloaded = true;
    e.handleEvent(&reloaded);
    EXPECT_EQ(changes, 2);
}

TEST_F(MaterialSurfaceEditorTest, TheEyedropperPreviewsPicksAndEndsWithTheEditor)
{
    ColorSampler& sampler = ColorSampler::get();
    sampler.reset();
    MaterialSurfaceEditor& e = make(0x24u, 0x2Fu);
    int changes = 0;
    e.onChange = [&changes] { ++changes; };
    e.toggleColorSampler();
    ASSERT_TRUE(e.isSamplingColor());
    ASSERT_TRUE(sampler.waitingForInput());
    EXPECT_EQ(sampler.mTarget.channelMask, 0x24u);
    EXPECT_EQ(sampler.mTarget.targetChannel, 2u);

    // Only the shown channels take samples: Metal (bit 3) is available but not shown.
    sampler.mSamples[2].color = vec4(0.9f, 0.5f, 0.1f, 1.0f);
    sampler.mSamples[2].valid = true;
    sampler.mSamples[3].color = vec4(0.7f, 0.7f, 0.7f, 1.0f);
    sampler.mSamples[3].valid = true;
    sampler.preview();
    EXPECT_NEAR(surface.getColor(2).x, 0.9f, 1e-6f);
    EXPECT_NE(surface.getColor(3).x, 0.7f);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(sampler.waitingForInput()) << "a preview keeps sampling";

    sampler.mSamples[2].color = vec4(0.2f, 0.4f, 0.6f, 1.0f);
    sampler.select();
    EXPECT_NEAR(surface.getColor(2).z, 0.6f, 1e-6f);
    EXPECT_FALSE(sampler.waitingForInput()) << "a pick ends the run";
    EXPECT_FALSE(e.isSamplingColor());

    // A run is ended by a cancel, and by the editor going away mid-run.
    e.toggleColorSampler();
    ASSERT_TRUE(sampler.waitingForInput());
    sampler.cancel();
    EXPECT_FALSE(sampler.waitingForInput());
    e.toggleColorSampler();
    ASSERT_TRUE(sampler.waitingForInput());
    editor = nullptr;
    EXPECT_FALSE(sampler.waitingForInput());
    sampler.preview();  // nothing left to call
    sampler.reset();
}

}  // namespace
}  // namespace qorv
