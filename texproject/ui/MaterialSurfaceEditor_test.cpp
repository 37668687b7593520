// The material surface editor headless: which rows it places, dropped texture files
// matched to rows by their name's suffix (siblings included, non-matches never read),
// and the surface and one channel through the clipboard.
#include "texproject/ui/MaterialSurfaceEditor.h"

#include "app/WindowSystem.h"
#include "image/texture/TextureResource.h"
#include "image/ui/TextureBox.h"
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

}  // namespace
}  // namespace qorv
