// The material surface editor headless: which rows it places, dropped texture files
// matched to rows by their name's suffix (siblings included, non-matches never read),
// the surface and one channel through the clipboard, the "Active Maps" selector, the X
// key's mask invert and the material and resource events; the reference block and the
// reference material through the clipboard.
#include "texproject/ui/MaterialSurfaceEditor.h"

#include "app/Input.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "gui/AutoImageBox.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/Drawer.h"
#include "gui/ImageBox.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/TextureBox.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "texproject/LayerProject.h"
#include "scene/Scene.h"
#include "paint/ColorSampler.h"
#include "paint/ToolPalette.h"
#include "scene/Event.h"
#include "texproject/ui/ChannelEditor.h"
#include "texproject/ui/ChannelSelector.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qorv {
namespace {

// The fixture behind these tests: one surface, one channel set and the editor that edits both
// through raw pointers. A test calls make, changes the surface directly or through the editor,
// then reads the surface, the rows, the history hint or the recorded file loads. The clipboard,
// the history hint and the editor's static hooks are shared by the whole process, so they are put
// back between tests.
class MaterialSurfaceEditorTest : public ::testing::Test {
protected:
    // A surface left on the clipboard by an earlier test would make canPasteChannel true where a
    // test expects an empty clipboard.
    void SetUp() override { WindowSystem::clearClipboard(); }
    void TearDown() override
    {
        // The editor goes first, while the surface, the channel set and the hooks it may still
        // reach are there.
        editor = nullptr;
        // Tests install lambdas that capture their own locals by reference. The hooks are static,
        // so one left set would reach dead stack variables in the next test.
        MaterialSurfaceEditor::invertTool = nullptr;
        MaterialSurfaceEditor::repaintFloodFill = nullptr;
        MaterialSurfaceEditor::previews.drawChannel = nullptr;
        TextureBox::releaseWindows();
        WindowSystem::clearClipboard();
        // Reading the hint also empties it, so the next test does not see the text of this test's
        // last edit.
        History::getAndClearHint();
    }
    // Builds the fixture's editor over the shared surface with the given active and available
    // channel masks; by default the low 24 bits are available. A second call replaces the editor,
    // so references, rows and lists taken from the first one must not be used after it.
    MaterialSurfaceEditor& make(uint32_t active, uint32_t available = 0xFFFFFFu)
    {
        // Set before the editor is made, because the editor receives a pointer to this member and
        // may write to it: a mask editor reduces it to bit 0.
        activeChannels = ChannelBitmask(active);
        editor = new MaterialSurfaceEditor(&surface, &activeChannels, ChannelBitmask(available),
                                           MaterialSurfaceEditor::Fill);
        // Headless: a texture with the file's path as its name stands for the read file.
        editor->loadTexture = [this](const std::string& path) {
            // Records the path of each requested load, so a test can prove which files were read
            // and which were rejected by name alone.
            loaded.push_back(path);
            SmartReference<TextureResource> texture(new TextureResource());
            return texture;
        };
        // Runs after loadTexture is replaced, and builds the rows that the tests look up right
        // after make.
        editor->finalizeUI();
        return *editor;
    }
    // The channels that have a row, in ascending order: the indices whose entry in the editor's
    // array is not null. An active mask of 0x26 (bits 1, 2 and 5) gives {1, 2, 5}.
    std::vector<int32_t> rowChannels() const
    {
        std::vector<int32_t> channels;
        for (int32_t c = 0; c < kChannelCount; ++c)
            if (editor->getChannelEditors()[size_t(c)])
                channels.push_back(c);
        return channels;
    }
    // Makes a directory under HOME, or under /tmp when HOME is unset, and returns its path. The
    // result of mkdir is ignored, so a directory that already exists is simply used again, along
    // with whatever files it still holds.
    static std::string folder(const char* name)
    {
        const char* home = std::getenv("HOME");
        std::string dir = std::string(home ? home : "/tmp") + "/" + name;
        ::mkdir(dir.c_str(), 0755);
        return dir;
    }
    // Writes a single "x", which is no image. That is enough because matching goes by file name
    // and the fixture's loadTexture never opens the file.
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }

    // The surface and the channel set are declared before the editor, so C++ destroys them after
    // it and the editor's raw pointers stay valid for its whole life.
    MaterialSurface surface;
    ChannelBitmask activeChannels;
    SmartReference<MaterialSurfaceEditor> editor;
    std::vector<std::string> loaded;
};

TEST_F(MaterialSurfaceEditorTest, RowsFollowTheShownChannelsAndTheOwnersPlacer)
{
    MaterialSurfaceEditor& e = make(0x26u);  // Normal, Albedo, Roughness
    EXPECT_EQ(rowChannels(), (std::vector<int32_t>{1, 2, 5}));
    // Changing the set directly does not notify the editor; the rows follow at the redoUI call
    // below.
    activeChannels = ChannelBitmask(0x04u);
    e.customChannelPlacer = [](MaterialSurfaceEditor* owner) {
        ChannelEditorDesc desc;
        desc.name = "Decal Alpha";
        desc.fileKey = "alpha";
        owner->placeCustomEditor(desc);
    };
    // One rebuild has to drop the rows of channels 1 and 5, keep channel 2 and run the owner's
    // placer, which adds the custom row.
    e.redoUI();
    EXPECT_EQ(rowChannels(), (std::vector<int32_t>{2}));
    ASSERT_EQ(e.getCustomEditors().size(), 1u);
    // The key was given in lower case. The row holds it in upper case, the same form
    // channelForSuffix expects for a file-name suffix.
    EXPECT_EQ(e.getCustomEditors()[0]->getDesc().fileKey, "ALPHA");

    // A mask editor forces its owner's set to the Mask channel.
    make(0x26u, 1u);
    // The set went in as 0x26 and comes back as 1: with only bit 0 available, the editor writes
    // through the pointer into the owner's own mask.
    EXPECT_EQ(activeChannels.word(), 1u);
    EXPECT_EQ(rowChannels(), (std::vector<int32_t>{0}));
}

// Covers the rule for dropped names: the part after "_" picks the row, image files in the same
// folder come along, and a name that matches no row is never loaded.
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
    // The first drop already brought the crate files in as siblings. The surface, the load list
    // and the counter start over so that the next checks see the second drop alone.
    surface = MaterialSurface();
    loaded.clear();
    changes = 0;
    // The surface was replaced underneath the editor, so its rows are built again from the emptied
    // channels.
    e.redoUI();

    EXPECT_TRUE(e.applyDroppedFiles({dir + "/crate_Albedo.png"}));
    // Matched before read: Height has no row, the text file is no image.
    std::sort(loaded.begin(), loaded.end());
    // One dropped path leads to three loads: the file itself and two siblings with a row. The list
    // was sorted first because the order in which a folder is listed is not fixed.
    EXPECT_EQ(loaded, (std::vector<std::string>{dir + "/crate_Albedo.png", dir + "/crate_Normal.png",
                                                dir + "/crate_Rough.png"}));
    for (int32_t c : {1, 2, 5})
        EXPECT_TRUE(surface.channel(c).hasTextures()) << c;
    // Channel 10 is Height. Its file lies in the folder, but 0x26 gives it no row, so the channel
    // stays empty.
    EXPECT_FALSE(surface.channel(10).hasTextures());
    EXPECT_GT(changes, 0);

    // The long name and the short name both lead to channel 7. The match is on the whole suffix,
    // so a longer word that merely begins like a known one gives -1, as does an empty suffix.
    EXPECT_EQ(MaterialSurfaceEditor::channelForSuffix("AMBIENTOCCLUSION"), 7);
    EXPECT_EQ(MaterialSurfaceEditor::channelForSuffix("AO"), 7);
    EXPECT_EQ(MaterialSurfaceEditor::channelForSuffix("DIFFUSEISH"), -1);
    EXPECT_EQ(MaterialSurfaceEditor::channelForSuffix(""), -1);
}

// Copies a surface, changes two of its channels, then pastes first one channel and then
// everything, to show how far each kind of paste reaches.
TEST_F(MaterialSurfaceEditorTest, SurfaceAndChannelsThroughTheClipboard)
{
    MaterialSurfaceEditor& e = make(0x24u);
    // SetUp emptied the clipboard, so there is no payload: the paste must report false instead of
    // writing default values.
    EXPECT_FALSE(e.canPasteChannel());
    EXPECT_FALSE(e.pasteChannel(2));
    surface.setColor(2, vec4(0.9f, 0.1f, 0.2f, 1.0f));
    surface.setColor(5, vec4(0.3f, 0.3f, 0.3f, 1.0f));
    e.copyToClipboard();
    ASSERT_TRUE(e.canPasteChannel());
    // Both channels now differ from the copied values, so a paste that did nothing, or one that
    // touched too much, shows up in the checks below.
    surface.setColor(2, vec4(0.0f, 0.0f, 1.0f, 1.0f));
    surface.setColor(5, vec4(0.8f, 0.8f, 0.8f, 1.0f));

    // Drops any hint left by the edits above, so the text read next can only come from the paste.
    History::getAndClearHint();
    ASSERT_TRUE(e.pasteChannel(2));
    EXPECT_EQ(History::getAndClearHint(), "Paste Albedo Data");
    // Red returns from 0.0 to the copied 0.9, while channel 5 stays at 0.8, its value after the
    // copy.
    EXPECT_NEAR(surface.getColor(2).x, 0.9f, 1e-6f);
    EXPECT_NEAR(surface.getColor(5).x, 0.8f, 1e-6f);  // the other channel kept
    // Pasting marks the row as needing a rebuild instead of replacing it at once, which is why the
    // row can still be reached through the editor here.
    EXPECT_TRUE(e.getChannelEditors()[2]->getNeedsRebuild());

    ASSERT_TRUE(e.pasteFromClipboard());
    // The whole-surface paste also takes channel 5 from its edited 0.8 back to the copied 0.3.
    EXPECT_NEAR(surface.getColor(5).x, 0.3f, 1e-6f);
}

TEST_F(MaterialSurfaceEditorTest, ActiveMapsEditTheOwnersSetAndRebuildTheRows)
{
    MaterialSurfaceEditor& e = make(0x04u, 0x26u);
    ChannelSelector* selector = e.getChannelSelector();
    ASSERT_NE(selector, nullptr);
    // The selector does not expose its drawer here, so the test looks for the drawer whose
    // contained window is the selector. One tick then gives the drawer the chance to close itself.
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
    // The request 0x0E (bits 1, 2 and 3) is cut down by the available 0x26 (bits 1, 2 and 5) to
    // 0x06, and the result lands in the owner's own mask.
    EXPECT_EQ(activeChannels.word(), 0x06u);
    EXPECT_EQ(changes, 1);
    // No redoUI call comes before this check: the selection itself has to rebuild the rows.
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
    // Must stop the test when it fails: the index size minus two used below would wrap around on
    // an empty list.
    ASSERT_GE(drawers.size(), 3u);
    EXPECT_EQ(drawers.front(), "Active Maps");
    // The position is counted from the end, so the check does not depend on which drawers lie
    // between "Active Maps" and "Symmetry".
    EXPECT_EQ(drawers[drawers.size() - 2], "Symmetry");
    EXPECT_EQ(drawers.back(), "Material Properties");
}

// Sends key states straight to globalInputKey. The first press must invert the mask; each later
// case removes one condition and must leave it as it is.
TEST_F(MaterialSurfaceEditorTest, XInvertsTheMaskOncePerPressWhileAPaintToolIsActive)
{
    bool toolActive = true;
    // The answer is read through a captured reference, so a later change to toolActive changes
    // what the editor is told without installing the hook again.
    MaterialSurfaceEditor::invertTool = [&toolActive] { return toolActive; };
    // A flood fill in progress is run again after each invert.
    int repaints = 0;
    MaterialSurfaceEditor::repaintFloodFill = [&repaints] { ++repaints; };
    MaterialSurfaceEditor& e = make(0x01u, 1u);
    int changes = 0;
    e.onChange = [&changes] { ++changes; };
    Input input;
    // A new press has both flags set: down holds as long as the key does, pressed marks the tick
    // on which it went down.
    input.keys[Input::X].down = input.keys[Input::X].pressed = true;
    History::getAndClearHint();
    e.globalInputKey(input);
    EXPECT_TRUE(surface.channel(0).getInvert());
    EXPECT_EQ(History::getAndClearHint(), "Invert Color");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(repaints, 1);

    struct Case {
        const char* what;
        bool pressed, ctrl, tool;
    };
    // Each row spoils exactly one condition of the working press, so a failure points at the
    // condition that was not checked.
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
        // The mask was inverted once before the loop. A wrongly accepted key would flip it back to
        // false, which is why true is the unchanged state here.
        EXPECT_TRUE(surface.channel(0).getInvert()) << c.what;
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(repaints, 1) << "no invert, no repaint";

    // Not in an editor of colour channels.
    toolActive = true;
    MaterialSurface other;
    // The available mask 0x05 contains channel 0 as well as channel 2, so channel 0 is on offer. X
    // is still ignored, because the editor is not limited to the mask channel.
    SmartReference<MaterialSurfaceEditor> colour(
        new MaterialSurfaceEditor(&other, &activeChannels, ChannelBitmask(0x05u), MaterialSurfaceEditor::Fill));
    colour->globalInputKey(input);
    EXPECT_FALSE(other.channel(0).getInvert());
}

// A channel filled from the reference material shows the material's value in its slot
// (a small picture); its preview window asks for a whole tile. Texture mode keeps the
// channel's own textures.
TEST_F(MaterialSurfaceEditorTest, AMaterialModeSlotShowsWhatTheMaterialGivesTheChannel)
{
    SmartReference<Material> material(new Material());
    surface.setMaterial(material, false);
    // chMode 1 takes the channel from the reference material and 0 takes its own textures or
    // value. The two channels are set differently so that one editor shows both kinds of row.
    surface.channel(2).chMode = 1;
    SmartReference<TextureResource> own(new TextureResource());
    surface.channel(5).setTextures(TextureResourceSet::create(own));
    surface.channel(5).chMode = 0;
    std::vector<std::pair<uint32_t, uint32_t>> asked;  // channel, size
    // Installed before make, because the rows already ask for their pictures while the editor is
    // being built.
    MaterialSurfaceEditor::previews.drawChannel = [&asked](const MaterialSurface&, const LayerProject*,
                                                           uint32_t channel, uint32_t size) {
        asked.emplace_back(channel, size);
        return SmartReference<TextureResource>(new TextureResource());
    };
    MaterialSurfaceEditor& e = make(0x24u);  // Albedo, Roughness
    ChannelEditor* albedo = e.getChannelEditors()[2];
    ChannelEditor* roughness = e.getChannelEditors()[5];
    ASSERT_TRUE(albedo && albedo->getTextureBox() && roughness && roughness->getTextureBox());
    ASSERT_FALSE(asked.empty());
    // A row's slot asks for 128 x 128 texels, whereas the preview window further down asks for
    // 4096 for the same channel.
    EXPECT_EQ(asked.back(), (std::pair<uint32_t, uint32_t>(2u, 128u)));
    for (const auto& a : asked)
        EXPECT_EQ(a.first, 2u) << "only the material-mode row asks";
    const SmartReference<TextureResourceSet> shown = albedo->getTextureBox()->getTextures();
    ASSERT_TRUE(shown && !shown->getEntries().empty());
    EXPECT_NE(shown->getEntries().front().get(), nullptr);
    EXPECT_EQ(albedo->getTextureBox()->labelOverride, "From Material");
    // The picture must not end up in the surface: there it would pass for a texture of the
    // channel's own and be used once the channel leaves material mode.
    EXPECT_NE(surface.getTextures(2), shown.get()) << "the picture is shown, not stored in the channel";
    ASSERT_TRUE(albedo->getTextureBox()->previewStorage);
    TextureBox::TextureRef tile;
    // Calls the hook as the preview window would, for tile (0, 0). It fills the reference passed
    // in and asks for the large size.
    albedo->getTextureBox()->previewStorage(tile, UDIMTile{0, 0});
    EXPECT_TRUE(tile);
    EXPECT_EQ(asked.back(), (std::pair<uint32_t, uint32_t>(2u, 4096u)));
    const SmartReference<TextureResourceSet> kept = roughness->getTextureBox()->getTextures();
    ASSERT_TRUE(kept && !kept->getEntries().empty());
    // In texture mode the slot holds the very object that was put into the channel, and it offers
    // no previewStorage hook.
    EXPECT_EQ(kept->getEntries().front().get(), own.get());
    EXPECT_FALSE(roughness->getTextureBox()->previewStorage);

    // The preview window may outlive the row: its hook then asks nothing.
    Function<void(TextureBox::TextureRef&, UDIMTile)> outlived;
    {
        ChannelEditorDesc desc;
        desc.channel = 2;
        desc.surfaceChannel = &surface.channel(2);
        // A row made outside the editor's own array, so that the test decides when it is
        // destroyed.
        SmartReference<ChannelEditor> gone(new ChannelEditor(desc, &surface, &e));
        gone->animateSelf();
        ASSERT_TRUE(gone->getTextureBox());
        // The copied hook outlives the row, which is released at the end of this block. Called
        // afterwards, it must notice that the row is gone and leave the tile empty.
        outlived = gone->getTextureBox()->previewStorage;
    }
    asked.clear();
    TextureBox::TextureRef late;
    ASSERT_TRUE(outlived);
    outlived(late, UDIMTile{0, 0});
    EXPECT_FALSE(late);
    EXPECT_TRUE(asked.empty());

    // An edited material draws the slot again (once); an unchanged one does not.
    albedo->animateSelf();
    asked.clear();
    albedo->animateSelf();
    EXPECT_TRUE(asked.empty());
    // Changes the material in place: the pointer stays the same, so the row can only notice
    // through the material's content, by way of its hash.
    material->setSubroutine("Unlit", 3, nullptr, false);
    albedo->animateSelf();
    EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, uint32_t>>{{2u, 128u}}));
}

// Feeds events directly to handleEvent and counts onChange, to separate the events that concern
// this surface from those that do not.
TEST_F(MaterialSurfaceEditorTest, MaterialAndResourceEventsReachTheSurface)
{
    MaterialSurfaceEditor& e = make(0x04u);
    int changes = 0;
    e.onChange = [&changes] { ++changes; };
    SmartReference<Material> material(new Material());
    // Set on the surface behind the editor's back; the change counter therefore still stands at 0
    // when the first event arrives.
    surface.setMaterial(material, false);

    // Another material's removal leaves the reference alone.
    SmartReference<Material> stranger(new Material());
    EventMaterialChange removed;
    removed.deleted = 1;
    // The event carries a plain pointer, so the material it names must stay alive until the event
    // has been handled. The smart references in this test see to that.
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
    // The rebuild runs the owner's placer, so counting its calls counts the rebuilds.
    e.customChannelPlacer = [&rebuilds](MaterialSurfaceEditor*) { ++rebuilds; };
    EventMaterialChange renamed;
    renamed.newName = 1;
    e.handleEvent(&renamed);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_NE(e.getChannelEditors()[2], nullptr);

    EventResourceChange reloaded;
    e.handleEvent(&reloaded);
    // The event does not say that textures were reloaded, so the count stays at 1. Only with the
    // flag set does it become 2.
    EXPECT_EQ(changes, 1);
    reloaded.texturesReloaded = true;
    e.handleEvent(&reloaded);
    EXPECT_EQ(changes, 2);
}

// Drives the shared sampler by hand: samples are written into its slots, then preview, select or
// cancel stands for what the user does.
TEST_F(MaterialSurfaceEditorTest, TheEyedropperPreviewsPicksAndEndsWithTheEditor)
{
    ColorSampler& sampler = ColorSampler::get();
    // The sampler is one object for the whole process, so samples or a run left by earlier use are
    // cleared first.
    sampler.reset();
    MaterialSurfaceEditor& e = make(0x24u, 0x2Fu);
    int changes = 0;
    e.onChange = [&changes] { ++changes; };
    e.toggleColorSampler();
    ASSERT_TRUE(e.isSamplingColor());
    ASSERT_TRUE(sampler.waitingForInput());
    // The run asks for the shown channels (0x24) and not for the available ones (0x2F). Albedo,
    // channel 2, is the source.
    EXPECT_EQ(sampler.mTarget.channelMask, 0x24u);
    EXPECT_EQ(sampler.mTarget.targetChannel, 2u);

    // Only the shown channels take samples: Metal (bit 3) is available but not shown.
    sampler.mSamples[2].color = vec4(0.9f, 0.5f, 0.1f, 1.0f);
    sampler.mSamples[2].valid = true;
    sampler.mSamples[3].color = vec4(0.7f, 0.7f, 0.7f, 1.0f);
    sampler.mSamples[3].valid = true;
    sampler.preview();
    EXPECT_NEAR(surface.getColor(2).x, 0.9f, 1e-6f);
    // Channel 3 holds a valid sample too, yet it has no row, so its 0.7 must not reach the
    // surface.
    EXPECT_NE(surface.getColor(3).x, 0.7f);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(sampler.waitingForInput()) << "a preview keeps sampling";

    // The sample keeps its valid flag from the preview. The pick must write the new colour, moving
    // blue from 0.1 to 0.6.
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
    // Releases the editor in the middle of a run. It has to end the run itself, or the sampler
    // would keep callbacks into a destroyed editor; the reference e is not used after this.
    editor = nullptr;
    EXPECT_FALSE(sampler.waitingForInput());
    sampler.preview();  // nothing left to call
    sampler.reset();
}

// The reference block and the reference material through the clipboard, with the
// program's editor scene holding the materials.
class MaterialSurfaceReferenceTest : public MaterialSurfaceEditorTest {
protected:
    void SetUp() override
    {
        // The clipboard is emptied first; the scene must then exist before a test builds an editor
        // or stores a material.
        MaterialSurfaceEditorTest::SetUp();
        mEditor = std::make_unique<Editor>();
        // Main is a plain pointer and owns nothing. It has to be set to null before the object
        // behind it is freed, which is the order TearDown keeps.
        Editor::Main = mEditor.get();
        mEditor->newScene(false);
    }
    void TearDown() override
    {
        // The base class releases the surface editor while the scene and its materials still
        // exist; only then is the program's editor taken down.
        MaterialSurfaceEditorTest::TearDown();
        Editor::Main = nullptr;
        mEditor.reset();
    }
    MaterialSet& materials() { return mEditor->getScene()->materials; }
    // Creates a material inside the editor scene's set, so that it counts as a scene material and
    // is labelled by its plain name.
    SmartReference<Material> stored(const char* name)
    {
        return materials().create(name, nullptr, true, true);
    }
    // The value source of each channel in index order. Comparing whole lists catches a channel
    // that was missed as well as one that was changed by mistake.
    static std::vector<uint32_t> modes(const MaterialSurface& s)
    {
        std::vector<uint32_t> out;
        for (int32_t c = 0; c < kChannelCount; ++c)
            out.push_back(s.channel(c).chMode);
        return out;
    }
    // The block's buttons left to right: relink, reload, remove, edit, import, eyedropper.
    enum { Relink, Reload, Remove, Edit, Import, Eyedropper };
    // Finds a button of the reference block by its place. The label's parent is the block; its
    // direct Button children are sorted by left edge, so the enum above must follow the layout on
    // screen. Gives null when there is no block or the index is past the last button.
    Button* referenceButton(int index)
    {
        Control* block = editor->getMaterialLabel() ? editor->getMaterialLabel()->getParent() : nullptr;
        std::vector<Button*> buttons;
        if (block)
            for (const SmartReference<Control>& child : block->getChildren())
                if (auto* button = dynamic_cast<Button*>(child.get()))
                    buttons.push_back(button);
        std::sort(buttons.begin(), buttons.end(),
                  [](Button* a, Button* b) { return a->getBounds().getX0() < b->getBounds().getX0(); });
        return size_t(index) < buttons.size() ? buttons[size_t(index)] : nullptr;
    }

    std::unique_ptr<Editor> mEditor;
};

TEST_F(MaterialSurfaceReferenceTest, TheBlockNamesTheReferenceAndItsButtonsEditIt)
{
    MaterialSurfaceEditor& e = make(0x24u);
    ASSERT_TRUE(e.getMaterialLabel() && e.getMaterialImage() && e.getSamplerButton());
    EXPECT_STREQ(e.getMaterialLabel()->getParent()->getUndoTag(), "Modify Material Reference");
    EXPECT_TRUE(e.getMaterialImage()->getFlipVertically()) << "previews come back bottom row first";
    EXPECT_STREQ(e.getMaterialLabel()->getText(), "none");
    EXPECT_FALSE(e.isReferenceEnabled());

    // A material of the editor scene shows its name; one read from a file, its file.
    const struct {
        // The label depends on whether the scene holds the material, not on the look of the name.
        // For "/assets/mat/Old Wood.lqmat" the folder and the extension go and " (File Ref)" is
        // added; "Stray" has neither to lose and still gets the suffix.
        const char* name;
        bool inScene;
        const char* label;
    } cases[] = {{"Rust", true, "Rust"},
                 {"/assets/mat/Old Wood.lqmat", false, "Old Wood (File Ref)"},
                 {"Stray", false, "Stray (File Ref)"}};
    for (const auto& c : cases) {
        SmartReference<Material> material = c.inScene ? stored(c.name) : SmartReference<Material>(new Material());
        material->name = c.name;
        // The name is given before this call because the label is made from it while the reference
        // is being set.
        e.setReference(material, "Set Reference Material");
        EXPECT_EQ(std::string(e.getMaterialLabel()->getText()), c.label) << c.name;
        EXPECT_EQ(surface.getMaterial().get(), material.get());
    }
    EXPECT_EQ(History::getAndClearHint(), "Set Reference Material");

    const SmartReference<Material> rust = stored("Rust");
    e.setReference(rust, nullptr);
    History::getAndClearHint();
    EXPECT_TRUE(e.isReferenceEnabled());
    EXPECT_EQ(modes(surface), std::vector<uint32_t>(kChannelCount, 1u)) << "every channel takes the material";
    // "Material:" off: the channels go back to their own values; on: to the material.
    e.setReferenceEnabled(false);
    EXPECT_EQ(modes(surface), std::vector<uint32_t>(kChannelCount, 0u));
    // Switching "Material:" off leaves no text of its own in the history hint, which was emptied
    // just before.
    EXPECT_EQ(History::getAndClearHint(), "");
    EXPECT_FALSE(e.isReferenceEnabled());
    // Relink: the material again, every channel on it.
    Button* relink = referenceButton(Relink);
    ASSERT_TRUE(relink);
    // Runs the button's callback with the button itself as the argument, so the wiring is tested
    // and not only the method behind it.
    relink->callback(relink);
    EXPECT_EQ(modes(surface), std::vector<uint32_t>(kChannelCount, 1u));
    EXPECT_EQ(surface.getMaterial().get(), rust.get());

    int changes = 0;
    e.onChange = [&changes] { ++changes; };
    History::getAndClearHint();
    Button* remove = referenceButton(Remove);
    ASSERT_TRUE(remove);
    remove->callback(remove);
    EXPECT_FALSE(surface.getMaterial());
    EXPECT_STREQ(e.getMaterialLabel()->getText(), "none");
    EXPECT_EQ(modes(surface), std::vector<uint32_t>(kChannelCount, 0u));
    // At least one notification is required; the exact number is left open because a removal may
    // report more than once.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(History::getAndClearHint(), "Remove Reference Material");

    // The eyedropper button starts the sampler and is lit while it runs.
    Button* sampler = referenceButton(Eyedropper);
    // Ties the order by position to the editor's own accessor: if the buttons moved, the indices
    // used above would be wrong too, and this would show it.
    ASSERT_EQ(sampler, e.getSamplerButton());
    sampler->callback(sampler);
    EXPECT_TRUE(e.isSamplingColor());
    // The second toggle ends the run because this editor started it.
    e.toggleColorSampler();
    EXPECT_FALSE(e.isSamplingColor());
}

TEST_F(MaterialSurfaceReferenceTest, ImportTakesAChosenMaterialFileAndCancelChangesNothing)
{
    MaterialSurfaceEditor& e = make(0x4u);
    const std::string path = folder("reference-import") + "/Brass.lqmat";
    std::ofstream(path) << MaterialSet::getDefaultMaterial();
    // Static, so the panel function can read it without a capture. The test steers the answer from
    // outside: an empty list stands for a cancelled panel, a path for a chosen file.
    static std::vector<std::string> sAnswer;
    FileSystem::setPanelFunction([](const FileSystem::PanelRequest& request, std::vector<std::string>& chosen) {
        EXPECT_EQ(request.extensions.front(), "lqmat");
        chosen = sAnswer;
        return !sAnswer.empty();
    });
    // A static keeps its content when the test runs again in the same process, so the cancel case
    // empties it explicitly.
    sAnswer.clear();
    e.importReference();
    EXPECT_FALSE(surface.getMaterial()) << "cancel";
    sAnswer = {path};
    e.importReference();
    // Removed before the first ASSERT, which would leave the test on failure and keep the function
    // installed for later tests.
    FileSystem::setPanelFunction(nullptr);
    ASSERT_TRUE(surface.getMaterial());
    EXPECT_EQ(surface.getMaterial()->name, path) << "a file's material is named by its path";
    EXPECT_FALSE(materials().isCached(surface.getMaterial().get())) << "and not stored in the scene";
    EXPECT_STREQ(e.getMaterialLabel()->getText(), "Brass (File Ref)");
    EXPECT_EQ(History::getAndClearHint(), "Import Reference Material");
}

TEST_F(MaterialSurfaceReferenceTest, APastedSurfaceBringsItsReferenceMaterial)
{
    MaterialSurfaceEditor& e = make(0x24u);
    const SmartReference<Material> rust = stored("Rust");
    // Makes "Rust" differ from a newly created material, so the text comparison further down
    // proves that the content was carried over and not just the name.
    rust->setSubroutine("Unlit", 3, nullptr, false);
    e.setReference(rust, nullptr);
    // Has to follow setReference, which puts each channel on the material. The mix of 0 and 1 is
    // what the paste must reproduce.
    surface.channel(5).chMode = 0;  // roughness keeps its own value
    const std::string text = rust->toString(Serializer::HintCopyPaste);
    e.copyToClipboard();

    // A program that has no "Rust": the paste makes it from the copied text, and the
    // channels keep the value sources they were copied with.
    ASSERT_TRUE(materials().remove("Rust"));
    MaterialSurface other;
    ChannelBitmask otherChannels(0x24u);
    SmartReference<MaterialSurfaceEditor> into(
        new MaterialSurfaceEditor(&other, &otherChannels, ChannelBitmask(0xFFFFFFu), MaterialSurfaceEditor::Fill));
    into->finalizeUI();
    ASSERT_TRUE(into->pasteFromClipboard());
    ASSERT_TRUE(other.getMaterial());
    EXPECT_NE(other.getMaterial().get(), rust.get());
    EXPECT_EQ(other.getMaterial()->name, "Rust");
    EXPECT_EQ(materials().get("Rust"), other.getMaterial().get()) << "stored in the editor scene";
    // Same text, different object: the copy has the content of the original, although the paste
    // found no material of that name.
    EXPECT_EQ(other.getMaterial()->toString(Serializer::HintCopyPaste), text);
    EXPECT_EQ(other.channel(5).chMode, 0u);
    EXPECT_EQ(other.channel(2).chMode, 1u);
    EXPECT_STREQ(into->getMaterialLabel()->getText(), "Rust");

    // The reference block's menu pastes the reference only.
    Control* block = into->getMaterialLabel()->getParent();
    ASSERT_TRUE(block);
    // The caller owns the menu that is returned, hence the unique_ptr.
    std::unique_ptr<ContextMenu> menu(block->createContextMenu(0.0f, 0.0f, Input()));
    ASSERT_TRUE(menu && menu->getItemCount() == 2u);
    EXPECT_EQ(menu->getItem(1)->caption, "Paste Material Reference Settings");

    // A second paste finds the material it made instead of making another.
    MaterialSurface again;
    SmartReference<MaterialSurfaceEditor> third(
        new MaterialSurfaceEditor(&again, &otherChannels, ChannelBitmask(0xFFFFFFu), MaterialSurfaceEditor::Fill));
    History::getAndClearHint();
    ASSERT_TRUE(third->pasteRefMaterial());
    // The first paste stored "Rust" in the scene, so the lookup by name now succeeds and both
    // surfaces share one material.
    EXPECT_EQ(again.getMaterial().get(), other.getMaterial().get());
    EXPECT_EQ(History::getAndClearHint(), "Paste Material Reference");

    // Without a reference the copy carries none and the paste sets none.
    e.removeReference();
    e.copyToClipboard();
    ASSERT_TRUE(into->pasteFromClipboard());
    // The surface had a reference from the first paste. Pasting one without a reference must clear
    // it, not leave the old one in place.
    EXPECT_FALSE(other.getMaterial());
}

TEST_F(MaterialSurfaceReferenceTest, AMaskEditorChoosesTheChannelAndComponentsItTakes)
{
    LayerProject project;
    // The formats decide about the component list: Albedo gets a colour format with several
    // components, Roughness a grey one with a single component.
    project.options.finalFormats[2] = LayerProject::kColor8Perceptual;
    project.options.finalFormats[5] = LayerProject::kGray8Linear;
    for (int32_t c : {1, 2, 5, 12})
        project.addChannel(c);
    // A plain pointer to a local object, so it is set back to null before the project goes out of
    // scope.
    LayerProject::selected = &project;
    surface.setMaterial(stored("Rust"), false);
    surface.channel(0).paramSets[1].srcChan = 9;  // a channel the project lacks
    MaterialSurfaceEditor& e = make(1u, 1u);
    ListBox* source = e.getMaskSourceList();
    ListBox* components = e.getMaskComponentList();
    ASSERT_TRUE(source && components);
    std::vector<std::string> offered;
    for (unsigned i = 0; i < source->getItemCount(); ++i) {
        // Selects the entries one after another to read their names; the surface is not meant to
        // follow, which is why maskSourceSelected is not called here.
        source->selectItem(int(i), false);
        offered.push_back(source->getSelectedItemName());
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"Albedo", "Roughness", "Normal"})) << "display order; Bump is never a source";

    // A stored source the project lacks falls back to Albedo; its components follow.
    LayerProject::selected = nullptr;
    // Rebuilds once without a project and once with it, so the lists are filled anew and the
    // stored source 9 is checked against the channels the project has.
    e.redoUI();
    LayerProject::selected = &project;
    e.redoUI();
    // The rebuild replaced the reference block, so the pointers fetched earlier no longer belong
    // to it.
    source = e.getMaskSourceList();
    components = e.getMaskComponentList();
    // The fallback is written into the surface: srcChan goes from 9 to 2, so the stored value and
    // the selected entry agree.
    EXPECT_EQ(surface.channel(0).paramSets[1].srcChan, 2);
    EXPECT_EQ(source->getSelectedItemName(), "Albedo");
    EXPECT_FALSE(source->getHidden());
    EXPECT_FALSE(components->getHidden());

    const struct {
        const char* source;
        bool componentsShown;
        uint32_t components;
    } cases[] = {{"Roughness", false, 257u}, {"Normal", true, 0u}, {"Albedo", true, 257u}};
    for (const auto& c : cases) {
        ASSERT_GE(source->selectItemByName(c.source, false), 0) << c.source;
        // The selection above is made silently, so the test calls the handler itself, as a user's
        // choice would.
        e.maskSourceSelected();
        EXPECT_EQ(components->getHidden(), !c.componentsShown) << c.source;
        if (c.componentsShown) {
            // The stored components are compared only where the list is shown; for
            // single-component Roughness there is nothing to choose.
            EXPECT_EQ(surface.channel(0).paramSets[1].srcCol, c.components) << c.source;
        }
    }
    ASSERT_GE(components->selectItemByName("Green", false), 0);
    e.maskComponentSelected();
    EXPECT_EQ(surface.channel(0).paramSets[1].srcCol, 1u);

    // "Material:" off: the mask takes its own value, and no source is offered.
    e.setReferenceEnabled(false);
    // A change that names no channel, which makes the editor decide anew whether the two lists are
    // shown.
    e.surfaceChanged(nullptr);
    EXPECT_TRUE(source->getHidden());
    EXPECT_TRUE(components->getHidden());
    LayerProject::selected = nullptr;
}

TEST_F(MaterialSurfaceEditorTest, VectorEditorsCarryThePresetRowAndTheBrushMenu)
{
    const struct {
        MaterialSurfaceEditor::Type type;
        bool presets;
    } cases[] = {{MaterialSurfaceEditor::Fill, false},      {MaterialSurfaceEditor::Brush, false},
                 {MaterialSurfaceEditor::VectorBrush, true}, {MaterialSurfaceEditor::VectorTube, true},
                 {MaterialSurfaceEditor::Decal, false}};
    for (const auto& c : cases) {
        // finalizeUI is not called: the preview box, its preset row and its menu have to exist
        // after construction alone.
        SmartReference<MaterialSurfaceEditor> e(new MaterialSurfaceEditor(&surface, &activeChannels,
                                                                          ChannelBitmask(0xFFFFFFu), c.type));
        ASSERT_TRUE(e->getPreviewBox());
        EXPECT_EQ(e->getPresetButtons() != nullptr, c.presets) << int(c.type);
        std::unique_ptr<ContextMenu> menu(e->getPreviewBox()->createContextMenu(0.0f, 0.0f, Input()));
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->getItem(0)->caption, c.presets ? "Copy Brush" : "Copy Surface Data") << int(c.type);
        if (c.presets) {
            EXPECT_EQ(menu->getItemCount(), 5u);
            EXPECT_EQ(e->getPresetButtons()->getParent(), e->getPreviewBox()) << "the row sits in the preview";
            EXPECT_EQ(e->getPresetButtons()->getElementCount(), 3u);
        }
    }

    // Copy and paste act on the edited layer's active tool.
    ToolPalette palette;
    // The hook hands out a pointer to the local palette, so the static presets are set back to
    // empty before this test ends.
    MaterialSurfaceEditor::brushPresets.palette = [&palette] { return &palette; };
    SmartReference<MaterialSurfaceEditor> e(
        new MaterialSurfaceEditor(&surface, &activeChannels, ChannelBitmask(0xFFFFFFu), MaterialSurfaceEditor::VectorBrush));
    qorv::Brush brush = palette.getSettings().brush;
    brush.setValue(BrushSlot::Hardness, 0.25f);
    palette.setBrush(brush);
    const uint64_t copied = palette.getSettings().brush.getHash();
    ASSERT_TRUE(e->copyBrush());
    brush.setValue(BrushSlot::Hardness, 0.75f);
    palette.setBrush(brush);
    // Makes sure the palette really moved away from the copied brush; otherwise the paste check
    // below would pass without a paste.
    ASSERT_NE(palette.getSettings().brush.getHash(), copied);
    ASSERT_TRUE(e->pasteBrush());
    EXPECT_FLOAT_EQ(palette.getSettings().brush.value(BrushSlot::Hardness), 0.25f);
    // The hash covers more than the one slot checked above it: the whole brush must be the copied
    // one.
    EXPECT_EQ(palette.getSettings().brush.getHash(), copied);
    MaterialSurfaceEditor::brushPresets = MaterialSurfaceEditor::BrushPresets();
    EXPECT_FALSE(e->pasteBrush()) << "no layer to paste into";
}

// A paint layer's sprite-sheet brush is previewed one frame at a time: the preview's
// frame count is the active brush's while the projector uses sprite sheets.
TEST_F(MaterialSurfaceEditorTest, ThePreviewTakesTheBrushsSpriteSheetFrames)
{
    MaterialSurfaceEditor& e = make(0x4u);
    ToolPalette palette;
    qorv::Brush brush = palette.getSettings().brush;
    brush.texFrames = 4;
    palette.setBrush(brush);
    // No palette hook is installed yet, so the brush's 4 frames cannot be reached and the count
    // falls back to 1.
    EXPECT_EQ(e.previewFrameCount(), 1) << "no paint layer";
    MaterialSurfaceEditor::brushPresets.palette = [&palette] { return &palette; };
    surface.projector.useSpriteSheet = true;
    // Both conditions now hold: a palette is available and the projector uses sprite sheets, so
    // the brush's 4 comes through. The next two cases take away one condition each.
    EXPECT_EQ(e.previewFrameCount(), 4);
    surface.projector.useSpriteSheet = false;
    EXPECT_EQ(e.previewFrameCount(), 1) << "the projector uses no sprite sheet";
    surface.projector.useSpriteSheet = true;
    // A hook that is installed but returns null is a case of its own and must be handled like a
    // missing hook. The cast gives the lambda a pointer as its return type.
    MaterialSurfaceEditor::brushPresets.palette = [] { return static_cast<ToolPalette*>(nullptr); };
    EXPECT_EQ(e.previewFrameCount(), 1) << "the editor effect is no paint layer";
    MaterialSurfaceEditor::brushPresets = MaterialSurfaceEditor::BrushPresets();
}

TEST_F(MaterialSurfaceReferenceTest, DroppedMaterialsBecomeTheReference)
{
    MaterialSurfaceEditor& e = make(0x4u);
    const SmartReference<Material> rust = stored("Rust");
    SmartReference<DragPayloadMaterial> dragged(new DragPayloadMaterial(rust.get()));
    // The result of dragHover only tells whether a highlight is shown. A scene material gives
    // false here and is still accepted when dropped.
    EXPECT_FALSE(e.dragHover(0.0f, 0.0f, dragged)) << "taken without a highlight";
    ASSERT_TRUE(e.getPreviewBox()->dragDropped(0.0f, 0.0f, dragged)) << "the preview takes it for the editor";
    EXPECT_EQ(surface.getMaterial().get(), rust.get());
    EXPECT_STREQ(e.getMaterialLabel()->getText(), "Rust");
    EXPECT_EQ(History::getAndClearHint(), "Set Reference Material");

    // A library material is read from its file and stays a file reference.
    const std::string path = folder("reference-drop") + "/Copper.lqmat";
    std::ofstream(path) << MaterialSet::getDefaultMaterial();
    SmartReference<DragPayloadLibrary> library(new DragPayloadLibrary());
    // The kind decides how the path is treated: a material item is read as a material file, while
    // the sky item below is refused with the same path.
    library->nodeKind = DragPayloadLibrary::kKindMaterial;
    library->path = path;
    EXPECT_TRUE(e.dragHover(0.0f, 0.0f, library));
    ASSERT_TRUE(e.dragDropped(0.0f, 0.0f, library));
    ASSERT_TRUE(surface.getMaterial());
    EXPECT_EQ(surface.getMaterial()->name, path);
    EXPECT_STREQ(e.getMaterialLabel()->getText(), "Copper (File Ref)");

    // Other library items, unreadable files: nothing changes.
    library->nodeKind = DragPayloadLibrary::kKindSky;
    EXPECT_FALSE(e.dragHover(0.0f, 0.0f, library)) << "no decal layer is edited";
    EXPECT_FALSE(e.dragDropped(0.0f, 0.0f, library));
    library->nodeKind = DragPayloadLibrary::kKindMaterial;
    library->path = path + ".missing";
    EXPECT_FALSE(e.dragDropped(0.0f, 0.0f, library));
    // After both refused drops the surface still holds the material read from the first file: a
    // failed load must not clear the reference.
    EXPECT_EQ(surface.getMaterial()->name, path);
}

// With a project selected, a dropped file's keyword names the material slot, and the row
// whose channel the project links there takes it, whatever the suffix's spelling.
TEST_F(MaterialSurfaceEditorTest, DroppedFilesFollowTheirKeywordsMaterialSlot)
{
    const std::string dir = folder("keyword-drops");
    // Neither "BaseColor" nor "diff" is spelled like the Albedo row's name, yet both reach channel
    // 2 by way of the material slot. Height is no channel of this project and has no row, so
    // nothing takes it.
    const struct {
        const char* file;
        int32_t channel;  // the row that takes it, -1 for none
    } cases[] = {{"crate_BaseColor.png", 2}, {"crate_diff.png", 2}, {"crate_Roughness.png", 5},
                 {"crate_Height.png", -1}};
    LayerProject project;
    for (int32_t c : {2, 5})
        project.addChannel(c);
    LayerProject::selected = &project;
    for (const auto& c : cases) {
        // Each file exists only during its own case and is removed at the end of the loop body.
        // Left in place, crate_BaseColor.png would come along as a sibling in the Roughness case
        // and fill channel 2 as well.
        touch(dir + "/" + c.file);
        // Clears the textures of the previous case before the new editor is built, so the check of
        // both channels speaks for this file alone.
        surface = MaterialSurface();
        MaterialSurfaceEditor& e = make(0x24u);
        loaded.clear();
        const bool used = e.applyDroppedFiles({dir + "/" + c.file});
        EXPECT_EQ(used, c.channel >= 0) << c.file;
        for (int32_t channel : {2, 5})
            EXPECT_EQ(surface.getTextures(channel) != nullptr, channel == c.channel) << c.file << " " << channel;
        ::unlink((dir + "/" + c.file).c_str());
    }
    // The project is a local object, so the static pointer to it must not outlive this test.
    LayerProject::selected = nullptr;
}

}  // namespace
}  // namespace qorv
