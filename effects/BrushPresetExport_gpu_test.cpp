/*
 * Drives the brush preset functions on a real paint layer, with image and text files written to a
 * temporary folder. The fixture supplies a project, one selected paint layer and that folder as
 * project directory; the tests then load stamp folders into the layer's tools, export them as
 * presets and read presets back. Textures are told apart by their widths, and messages by the part
 * of the log added since a mark. The remaining tests feed in damaged or oddly typed presets, limit
 * channels to the project's or the mask's, and run with no project selected.
 */
#include "effects/BrushPresetExport.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/StreamTestFolder_test.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "image/Histogram.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "paint/BrushExport.h"
#include "paint/BrushStamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;

// Holds the selected project's paint effect in paint and its layer in layer.
// LayerProject::selected is global, so SetUp points it at this fixture's project and TearDown has
// to clear it before that project goes away.
class BrushPresetExportGpu : public testing::EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        // The base fixture may have skipped or failed, and then project cannot be relied on.
        // TearDown still runs after this early return, with paint and mScope empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        mScope = std::make_unique<FileSystem::ProjDirectoryScope>(mFolder.path().c_str());
        // Turns on the low 24 channels, so the project's mask does not hide the map slots the
        // tests look at; tests about channels narrow it themselves.
        project->channels = ChannelBitmask(0xFFFFFFu);
        paint = SmartReference<EffectPaint>(new EffectPaint());
        layer = addEffectLayer(paint, testing::kEffectGpuBlendStandard, 1.0f);
        ASSERT_TRUE(project->select(layer));
        LayerProject::selected = project.get();
    }
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        // The fixture's reference to the effect and the directory scope are given up before the
        // base class tears down what they were built on.
        paint = SmartReference<EffectPaint>();
        mScope.reset();
        Resource::clearCache(0x54455853);
        Resource::clearCache(0x54455852);
        HistogramDB::clear();  // the stamp's mean colours hold the counting shader
        EffectProjectGpu::TearDown();
    }

    std::string path(const std::string& name) const { return mFolder.path() + "/" + name; }
    // An image file whose width tells which file a texture came from.
    std::string image(const std::string& name, uint32_t width) const
    {
        const std::string file = path(name);
        fs::create_directories(fs::path(file).parent_path());
        // The height is fixed at 4, so the width alone identifies the file. A failed write is
        // reported here and not later as a missing texture.
        EXPECT_TRUE(ImageLoader::writeFile(testing::makeImage(width, 4, ImageFormat::BGRA8).get(), file.c_str()));
        return file;
    }
    std::string text(const std::string& name, const std::string& content) const
    {
        const std::string file = path(name);
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    // The log text added after the mark start. The bound check matters because substr throws when
    // start is past the end; a log that has not grown gives an empty string.
    static std::string logSince(uint32_t start)
    {
        std::string log;
        Log::getBuffer(log, false);
        return start < log.size() ? log.substr(start) : std::string();
    }
    static uint32_t logMark() { return Log::getBufferLength(false); }
    // Width of the set's first valid texture, or 0 when the set is null or holds none, so an
    // expected 0 reads as "this slot is empty".
    static int widthOf(const TextureResourceSet* set)
    {
        const TextureResource* texture = set ? set->firstValidOrDefault(nullptr) : nullptr;
        return texture ? int(texture->getTexture().getDesc().width) : 0;
    }

    testing::StreamTestFolder mFolder;
    std::unique_ptr<FileSystem::ProjDirectoryScope> mScope;
    SmartReference<EffectPaint> paint;
    Layer* layer = nullptr;
};

// One folder covers each outcome for a file: a map, the tip, an unknown name, a name without an
// underscore, a damaged image, a silently skipped map and a file that is no image. Two more loads
// into the same tool then show that a stamp replaces what was there and does not add to it.
TEST_F(BrushPresetExportGpu, StampFolderFillsTheFirstTool)
{
    image("stamp/rock_Albedo.png", 4);
    image("stamp/rock_albedo.png", 8);  // listed after "rock_Albedo": it wins
    image("stamp/rock_ROUGHNESS.tga", 12);
    image("stamp/rock_CURVE.png", 4);
    image("stamp/rock_SPEC.png", 4);
    image("stamp/nounderscore.png", 4);
    image("stamp/rock_BRUSH.png", 16);
    text("stamp/broken_NORMAL.png", "not an image");
    text("stamp/readme_ALBEDO.txt", "not listed: no image type");

    PaintToolSettings& tool = paint->getToolPalette().tools[PaintToolBrush];
    tool.surface.setTexture(7, BrushExport::ChannelSlots{}[0]);
    // A value other than the 1 expected after the load, so the check below proves that loading a
    // tip resets the frame count.
    tool.brush.texFrames = 4;
    // Another tool is active on purpose: the stamp has to land in the first tool whatever the
    // layer last painted with.
    paint->getToolPalette().activeTool = PaintToolGradient;
    const uint32_t mark = logMark();
    ASSERT_TRUE(BrushExport::loadStampFromDirectory(path("stamp").c_str()));
    const std::string log = logSince(mark);

    // Slots as the names map here: albedo is 2, roughness 5, normal 1 and AO 7. Width 8 and not 4
    // in slot 2 shows which of the two albedo files was kept.
    EXPECT_EQ(widthOf(tool.surface.getTextures(2)), 8);
    EXPECT_EQ(widthOf(tool.surface.getTextures(5)), 12);
    EXPECT_EQ(widthOf(tool.surface.getTextures(1)), 0) << "a map that does not load leaves its slot empty";
    EXPECT_EQ(widthOf(tool.surface.getTextures(7)), 0);
    ASSERT_TRUE(tool.brush.texture.get());
    EXPECT_EQ(int(tool.brush.texture->getTexture().getDesc().width), 16);
    EXPECT_EQ(tool.brush.texFrames, 1);
    EXPECT_FALSE(Resource::get(path("stamp/rock_albedo.png").c_str())) << "the stamp's textures are its own";
    // The gradient tool was active during the load and still has no albedo map.
    EXPECT_EQ(widthOf(paint->getToolPalette().tools[PaintToolGradient].surface.getTextures(2)), 0);

    EXPECT_NE(log.find("Couldn't find a _ in " + path("stamp/nounderscore.png") + ".  Skipping this one."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Couldn't suss out a channel ID from " + path("stamp/rock_SPEC.png") + " (mapname found was SPEC)"),
              std::string::npos);
    EXPECT_NE(log.find("(mapname found was BRUSH)"), std::string::npos) << "the map pass does not know the tip";
    EXPECT_NE(log.find("Unable to load texture " + path("stamp/broken_NORMAL.png")), std::string::npos);
    EXPECT_EQ(log.find("CURVE"), std::string::npos) << "curvature maps are skipped silently";

    // A folder without a tip clears the tip; one with only a tip clears every map.
    image("tips/only_BRUSH.png", 20);
    // Slot 2 still holds the first stamp's albedo and the tip is 16 wide, so the 0 and the 20
    // below can come only from this load.
    ASSERT_TRUE(BrushExport::loadStampFromDirectory(path("tips").c_str()));
    EXPECT_EQ(widthOf(tool.surface.getTextures(2)), 0);
    EXPECT_EQ(int(tool.brush.texture->getTexture().getDesc().width), 20);
    image("maps/m_AO.png", 4);
    ASSERT_TRUE(BrushExport::loadStampFromDirectory(path("maps").c_str()));
    EXPECT_FALSE(tool.brush.texture.get());
    EXPECT_EQ(widthOf(tool.surface.getTextures(7)), 4);
}

// Follows a stamp through export, a move of the preset's folder and a load into a second layer, to
// show that a preset carries its textures with it and does not depend on where it was written.
TEST_F(BrushPresetExportGpu, StampExportsAPresetThatLoadsBackFromAnotherFolder)
{
    image("stamp/rock_albedo.png", 8);
    image("stamp/rock_BRUSH.png", 16);
    // The stamp goes into the first tool, so an export of the active gradient tool would lack the
    // maps and tip checked below.
    paint->getToolPalette().activeTool = PaintToolGradient;
    ASSERT_TRUE(BrushExport::readAndExportStamp(path("stamp").c_str(), path("presets/Rock.lqtool").c_str(), "./"));
    EXPECT_TRUE(fs::is_regular_file(path("presets/Rock.lqtool")));
    EXPECT_TRUE(fs::is_regular_file(path("presets/rock_albedo.png")));
    EXPECT_TRUE(fs::is_regular_file(path("presets/rock_BRUSH.png")));

    // Another folder, another layer: the preset reads whole.
    fs::create_directories(path("elsewhere"));
    FileSystem::ProjDirectoryScope elsewhere(path("elsewhere").c_str());
    // After the rename nothing is left at the path the preset was written to, so a reference that
    // held that path would fail to load.
    fs::rename(path("presets"), path("moved"));
    // A fresh effect has no stamp in its palette, so the widths 8 and 16 found below come from the
    // file.
    SmartReference<EffectPaint> other(new EffectPaint());
    addEffectLayer(other, testing::kEffectGpuBlendStandard, 1.0f);
    ASSERT_TRUE(other->loadBrushFromFile(path("moved/Rock.lqtool").c_str()));
    const PaintToolSettings& loaded = other->getToolPalette().getSettings();
    EXPECT_EQ(widthOf(loaded.surface.getTextures(2)), 8);
    ASSERT_TRUE(loaded.brush.texture.get());
    EXPECT_EQ(int(loaded.brush.texture->getTexture().getDesc().width), 16);
    EXPECT_EQ(loaded.vector.renderMode, VectorSettings::Brush) << "no stroke style: the brush paints";
    EXPECT_EQ(FileSystem::getProjectDirectory(), path("elsewhere")) << "the preset's folder was only borrowed";
}

TEST_F(BrushPresetExportGpu, DamagedPresetsChangeNothing)
{
    Brush edited;
    // The marker for "unchanged". The cut preset carries a size of 3 before it breaks off, so a
    // load that applied values while still parsing would show 3 and not 40.
    edited.setValue(BrushSlot::Size, 40.0f);
    paint->getToolPalette().setBrush(PaintToolBrush, edited);
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"cut.lqtool", "{\"Brush\": {\"size\": {\"value\": 3"},
        {"text.lqtool", "a brush"},
        {"array.lqtool", "[1, 2]"},
        {"empty.lqtool", ""},
    };
    for (const Case& c : cases) {
        const std::string file = text(c.name, c.content);
        // A new mark for each case, so that the file name found in the log belongs to this load.
        const uint32_t mark = logMark();
        EXPECT_FALSE(paint->loadBrushFromFile(file.c_str())) << c.name;
        EXPECT_FLOAT_EQ(paint->getToolPalette().getSettings().brush.value(BrushSlot::Size), 40.0f) << c.name;
        EXPECT_NE(logSince(mark).find(file), std::string::npos) << c.name << ": the log names the file";
    }
    const uint32_t mark = logMark();
    EXPECT_FALSE(paint->loadBrushFromFile(path("missing.lqtool").c_str()));
    EXPECT_NE(logSince(mark).find("missing.lqtool: there is no such file"), std::string::npos)
        << "a missing file is not called damaged";

    // Wrong types and absurd values read as defaults or in range.
    const std::string odd = text("odd.lqtool", "{\"Brush\": {\"size\": \"big\", \"symmetry\": {\"radialCount\": 1000000},"
                                               " \"texFrames\": 12000}, \"Active Maps\": 3, \"Vector\": []}");
    // The document parses, so the load succeeds even though its values are unusable: a radialCount
    // of 1000000 has to come out as 16 or less and a texFrames of 12000 as 9999 or less.
    ASSERT_TRUE(paint->loadBrushFromFile(odd.c_str()));
    const PaintToolSettings& settings = paint->getToolPalette().getSettings();
    EXPECT_LE(settings.brush.symmetry.radialCount, 16);
    EXPECT_LE(settings.brush.texFrames, 9999);
    EXPECT_EQ(settings.vector.renderMode, VectorSettings::Brush);
    EXPECT_NE(settings.brush.projection.mode(), BrushProjectionMode::Tube) << "a list is no stroke style";
}

TEST_F(BrushPresetExportGpu, PresetChannelsAndToolChoice)
{
    // 0x6 is channels 1 and 2. The preset names 0x26, channels 1, 2 and 5, so what remains is 0x26
    // & 0x6 = 0x6 and channel 5 is dropped.
    project->channels = ChannelBitmask(0x6u);
    JSONObject preset;
    preset.initStorage();
    ChannelBitmask(0x26u).toJSON(preset.createObject("Active Maps"));
    VectorSettings tube;
    tube.renderMode = VectorSettings::Solid;
    JSONObject vector = preset.createObject("Vector");
    tube.toJSON(vector);
    // Loading a preset has to move the choice to the brush tool, or the loaded brush would not be
    // the one in use.
    paint->getToolPalette().activeTool = PaintToolSmudge;  // no painting tool is active
    paint->fromJSON(preset);
    EXPECT_EQ(paint->getToolPalette().activeTool, PaintToolBrush);
    const PaintToolSettings& tool = paint->getToolPalette().tools[PaintToolBrush];
    EXPECT_EQ(tool.channelBits.word(), 0x6u) << "only channels the project has";
    EXPECT_EQ(tool.brush.projection.mode(), BrushProjectionMode::Tube) << "a solid stroke style paints as a tube";

    // The layer's own channels within the project's, for the disk and library saves.
    EXPECT_EQ(paint->getPaintChannelMask().word(), 0x6u);
    // A null effect is turned down before a palette is read or a file written.
    EXPECT_FALSE(BrushExport::saveBrushPreset(nullptr, false));
    EXPECT_FALSE(BrushExport::exportBrushPresetFullManifest(nullptr, path("x.lqtool").c_str(), ""));
}

// A layer inside a mask paints the Mask channel alone, whatever channels a preset names:
// loading one must not take it off that channel.
TEST_F(BrushPresetExportGpu, APresetOnAMaskLayerKeepsTheMaskChannel)
{
    // The project has channels 0 to 2 and the preset names 1 and 2. Were the preset's channels
    // taken, the tools would read 0x6; the expected 1 is channel 0, the mask's.
    project->channels = ChannelBitmask(0x7u);
    Layer* owner = paint->getOwner();
    ASSERT_NE(owner, nullptr);
    // Making the effect its own layer's mask is enough for isMaskDescendant to hold, without
    // building a second layer.
    owner->maskEffect = SmartReference<LayerEffect>(paint.get());
    ASSERT_TRUE(paint->isMaskDescendant());
    JSONObject preset;
    preset.initStorage();
    ChannelBitmask(0x6u).toJSON(preset.createObject("Active Maps"));
    Brush chalk;
    chalk.name = "Chalk";
    preset.addObjectByCopy(chalk.toJSON(Brush::presetManifest()), "Brush");
    paint->fromJSON(preset);
    // The mask rule covers the whole palette, not just the brush tool that the preset fills.
    for (const PaintToolSettings& tool : paint->getToolPalette().tools)
        EXPECT_EQ(tool.channelBits.word(), 1u);
    EXPECT_EQ(paint->getToolPalette().tools[PaintToolBrush].brush.name, "Chalk") << "the brush itself is taken";
    // Undone so that TearDown meets the layer as SetUp left it.
    owner->maskEffect = SmartReference<LayerEffect>();
}

TEST_F(BrushPresetExportGpu, StampWithoutAPaintLayerSaysSo)
{
    // Undoes the fixture's selection, so there is no edited paint effect to receive the stamp.
    LayerProject::selected = nullptr;
    image("stamp/rock_albedo.png", 8);
    const uint32_t mark = logMark();
    // The message does not end the call by itself: loading the stamp then returns false, and the
    // export that would create the out folder is not reached.
    EXPECT_FALSE(BrushExport::readAndExportStamp(path("stamp").c_str(), path("out/Rock.lqtool").c_str(), ""));
    EXPECT_NE(logSince(mark).find("Don't forget to select a paint layer!"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("out")));
}

}  // namespace
}  // namespace qorv
