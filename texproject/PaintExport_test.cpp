// Export settings: file names, suffixes and folders, the stored preset with its older
// and damaged forms, and the preset inside a project's stored form.
#include "texproject/PaintExport.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qorv {
namespace {

using ExportBytes = std::vector<uint8_t>;

// Runs the writer against a memory stream and hands back what it stored, so a test can produce
// whole, partial or damaged forms with the same helper.
ExportBytes exportStoredBytes(const std::function<void(Serializer&)>& writer)
{
    MemoryWriteStream out(1024, 1024);
    Serializer s(&out, Serializer::HintSceneFile);
    writer(s);
    // The bytes are copied out because the stream is local and ends with this function.
    return ExportBytes(out.data, out.data + out.length());
}

// Reads into settings the caller has prepared, which lets a test tell values that were read from
// values that were kept.
void readExportPreset(PaintExport::Settings& settings, const ExportBytes& bytes, int32_t w, int32_t h)
{
    MemoryReadStream in(bytes.data(), bytes.size());
    Serializer s(&in, Serializer::HintSceneFile);
    settings.readPreset(s, w, h);
}

// Type and channel slots keep their defaults: RGB, with no channel in any slot.
PaintExport::Asset exportAsset(const char* suffix, const char* format = "tga")
{
    PaintExport::Asset asset;
    asset.suffix = suffix;
    asset.format = format;
    return asset;
}

TEST(PaintExportNames, FileNamesByTileNaming)
{
    PaintExport::Settings settings;
    struct Row {
        uint32_t naming;
        char separator;
        bool tileBefore;
        const char* suffix;
        const char* format;
        const char* tilePart;
        const char* expected;
    };
    // The rows cover both tile positions, trimming of suffix and tile part, and parts that are
    // empty after trimming. An empty part keeps its separator, so an empty suffix and an empty
    // tile under naming 1 give two in a row. Naming 3 uses neither suffix nor tile.
    const Row rows[] = {
        {0, '_', false, "albedo", "tga", "1002", "output_albedo.tga"},
        {2, '_', false, "albedo", "tga", "1002", "output_albedo_1002.tga"},
        {2, '_', true, "albedo", "tga", "1002", "output_1002_albedo.tga"},
        {1, '.', false, "_rough_", "png", ".A.", "output.rough.A.png"},
        {0, '_', false, "__", "tga", "", "output_.tga"},
        {1, '_', false, "", "tga", "", "output__.tga"},
        {3, '_', false, "albedo", "exr", "1002", "output.exr"},
    };
    for (const Row& row : rows) {
        // The base name is not set in the loop, so each expected name starts with the default
        // "output".
        settings.separat = row.separator;
        settings.tileBef = row.tileBefore;
        EXPECT_EQ(PaintExport::buildAssetFilename(row.naming, settings, exportAsset(row.suffix, row.format),
                                                  std::string(row.tilePart)),
                  row.expected);
    }
    // Set again so that the checks below do not depend on the last row of the table.
    settings.separat = '_';
    settings.tileBef = false;
    PaintingTileDesc desc;
    // Tile u = 1, v = 0 has the number 1001 + 1 + 0 = 1002.
    desc.tile = {1, 0};
    desc.matname = "Helmet";
    const PaintingTile tile(desc, true, nullptr);
    EXPECT_EQ(PaintExport::buildAssetFilename(2, settings, settings.assets[0], tile), "output_albedo_1002.tga");
    EXPECT_EQ(PaintExport::buildAssetFilename(1, settings, settings.assets[0], tile), "output_albedo_Helmet.tga");
    // Naming 0 leaves the tile out even though this one has a name and a number.
    EXPECT_EQ(PaintExport::buildAssetFilename(0, settings, settings.assets[2], tile), "output_mixmap.tga");
}

TEST(PaintExportNames, SuffixesFoldersAndTypes)
{
    // "albedo" is skipped, the bare "newmap" has no number, and 3 is the largest, so 4 comes next.
    EXPECT_EQ(PaintExport::uniqueExportSuffix({exportAsset("albedo"), exportAsset("newmap"), exportAsset("newmap3")}),
              "newmap4");
    EXPECT_EQ(PaintExport::uniqueExportSuffix({exportAsset("albedo")}), "newmap1");
    EXPECT_EQ(PaintExport::uniqueExportSuffix({}), "newmap1");
    // A number past int's range reads as none; the largest int still counts on.
    EXPECT_EQ(PaintExport::uniqueExportSuffix({exportAsset("newmap99999999999999999999"), exportAsset("newmap2")}),
              "newmap3");
    // This number fits strtoll but is one past INT32_MAX, so the range test drops it; the
    // twenty-digit one above already fails inside strtoll with ERANGE.
    EXPECT_EQ(PaintExport::uniqueExportSuffix({exportAsset("newmap2147483648")}), "newmap1");
    EXPECT_EQ(PaintExport::uniqueExportSuffix({exportAsset("newmap2147483647")}), "newmap2147483648");
    EXPECT_EQ(PaintExport::sanitizePath(""), "");
    EXPECT_EQ(PaintExport::sanitizePath("a/b"), "a/b/");
    EXPECT_EQ(PaintExport::sanitizePath("a/b/"), "a/b/");
    EXPECT_EQ(PaintExport::separatorSanitize("._a.b_."), "a.b");
    // Nothing but separators trims to an empty string.
    EXPECT_EQ(PaintExport::separatorSanitize("_._"), "");
    EXPECT_STREQ(PaintExport::nameForAssetType(4), "R+G+B+A");
    // 6 is the first value past the enum.
    EXPECT_STREQ(PaintExport::nameForAssetType(6), "Invalid Asset Enum");
    EXPECT_TRUE(PaintExport::labelListForAssetType(6).empty());
    EXPECT_EQ(PaintExport::labelListForAssetType(3), (std::vector<std::string>{"Red", "Green", "Blue"}));

    PaintExport::Asset asset;
    // Four different numbers, so each result shows which slot it came from.
    asset.channels[0] = 2, asset.channels[1] = 9, asset.channels[2] = 5, asset.channels[3] = 6;
    // Component 3 (alpha) and component 1 (green) by type.
    const uint32_t none = PaintExport::kNoChannel;
    // Indexed by type. Alpha comes from slot 1 for RGB+A, from slot 3 for R+G+B+A, and from slot 0
    // for RGBA and Grayscale; the last entry stands for the invalid type 6.
    const uint32_t expectedAlpha[] = {none, 9, 2, none, 6, 2, none};
    const uint32_t expectedGreen[] = {2, 2, 2, 9, 9, 2, none};
    for (uint32_t type = 0; type <= 6; ++type) {
        asset.type = type;
        EXPECT_EQ(asset.getChannelByRGBA(3), expectedAlpha[type]) << "type " << type;
        EXPECT_EQ(asset.getChannelByRGBA(1), expectedGreen[type]) << "type " << type;
    }
    EXPECT_EQ(asset.getChannelByRGBA(4), none);
}

TEST(PaintExportStorage, PresetRoundTripOlderFormsAndDamage)
{
    PaintExport::Settings settings;
    settings.name = "Game";
    settings.expMult = 0.5f;
    // The writer stores the format as it is, so the upper case reaches the file and the reader has
    // to lower it.
    settings.assets[1].format = "PNG";
    const ExportBytes bytes = exportStoredBytes([&settings](Serializer& s) { settings.writePreset(s, 2048, 1024); });
    PaintExport::Settings copy;
    // Emptied first, so that the three maps counted below can only come from the bytes.
    copy.assets.clear();
    readExportPreset(copy, bytes, 2048, 1024);
    EXPECT_EQ(copy.name, "Game");
    EXPECT_EQ(copy.expMult, 0.5f);
    ASSERT_EQ(copy.assets.size(), 3u);
    EXPECT_EQ(copy.assets[1].format, "png");
    // Equality compares the format letter by letter, so the upper case is put back before the
    // lists are compared.
    copy.assets[1].format = "PNG";
    EXPECT_TRUE(copy.assets == settings.assets);

    // Older files: the export size instead of the multiplier (the smaller ratio wins).
    const auto preset = [](const std::function<void(WriteBlock&)>& fields, uint32_t assetBlocks) {
        // The block gets only the fields a case asks for. The number of "ExpAsset" blocks is set
        // apart from any "count" field, so the two can disagree.
        return exportStoredBytes([&](Serializer& s) {
            WriteBlock block("ExPreset", s);
            fields(block);
            block.commit();
            for (uint32_t i = 0; i < assetBlocks; ++i)
                exportAsset("map").write(s);
        });
    };
    PaintExport::Settings older;
    readExportPreset(older, preset([](WriteBlock& b) {
        // The ratios are 2048 / 1024 = 2 and 1024 / 1024 = 1, and the smaller one is taken.
        b.write("width", int32_t(2048));
        b.write("height", int32_t(1024));
    }, 0), 1024, 1024);
    EXPECT_EQ(older.expMult, 1.0f);
    // The default maps are gone: the block was found, which clears the list, and without a "count"
    // none are read.
    EXPECT_TRUE(older.assets.empty());

    // No "ExPreset": nothing changes.
    PaintExport::Settings kept;
    // The writer stores nothing, so the three default maps must survive.
    readExportPreset(kept, exportStoredBytes([](Serializer&) {}), 1024, 1024);
    EXPECT_EQ(kept.assets.size(), 3u);

    // Counts and multipliers that would size an export or a list without bound.
    for (uint32_t count : {70000u, 0xFFFFFFFFu}) {
        // Both counts exceed kMaxStoredAssets. One map block does follow, so an empty list shows
        // that the count was refused as a whole and not cut down.
        PaintExport::Settings hostile;
        readExportPreset(hostile, preset([count](WriteBlock& b) { b.write("count", count); }, 1), 1024, 1024);
        EXPECT_TRUE(hostile.assets.empty()) << count;
    }
    // Zero and -1 lie below the range, 1e30 above it, and NaN fails every comparison.
    for (float m : {0.0f, -1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        PaintExport::Settings hostile;
        // Differs from the default 1, so a kept value can be told from a reset one.
        hostile.expMult = 2.0f;
        readExportPreset(hostile, preset([m](WriteBlock& b) { b.write("expMult", m); }, 0), 1024, 1024);
        EXPECT_EQ(hostile.expMult, 2.0f) << m;
    }
    // A listed map whose block is missing is a fresh one.
    PaintExport::Settings shortList;
    // Two maps are listed but only one block follows, so the second read finds nothing and its
    // asset keeps the defaults.
    readExportPreset(shortList, preset([](WriteBlock& b) { b.write("count", uint32_t(2)); }, 1), 1024, 1024);
    ASSERT_EQ(shortList.assets.size(), 2u);
    EXPECT_EQ(shortList.assets[0].suffix, "map");
    EXPECT_TRUE(shortList.assets[1] == PaintExport::Asset());
}

TEST(PaintExportStorage, InlineFieldsAndThePresetInAProject)
{
    LayerProject project;
    PaintExport::Settings& settings = project.getExportSettings();
    // Two control characters stand between "out" and "/put"; the backslash of \n ends the hex
    // escape before it.
    settings.expPath = "/tmp/out\x01\n/put";
    settings.expBase = "helmet";
    settings.separat = '.';
    settings.tileBef = true;
    // Goes behind the three default maps, which makes it assets[3] after reading.
    settings.assets.push_back(exportAsset("newmap1", "png"));
    settings.expMult = 2.0f;
    // Writing the whole project covers the preset and the inline fields in one pass.
    const ExportBytes bytes = exportStoredBytes([&project](Serializer& s) { project.write(s); });

    LayerProject copy;
    {
        MemoryReadStream in(bytes.data(), bytes.size());
        Serializer s(&in, Serializer::HintSceneFile);
        copy.read(s);
    }
    const PaintExport::Settings& read = copy.getExportSettings();
    // A folder from a file loses its control characters and gains its '/'.
    EXPECT_EQ(read.expPath, "/tmp/out/put/");
    EXPECT_EQ(read.expBase, "helmet");
    EXPECT_EQ(read.separat, '.');
    EXPECT_TRUE(read.tileBef);
    EXPECT_EQ(read.expMult, 2.0f);
    ASSERT_EQ(read.assets.size(), 4u);
    EXPECT_EQ(read.assets[3].suffix, "newmap1");

    // A property paste takes the preset, not the folder, base name and flags.
    LayerProject target;
    // Unlike the "helmet" in the copy, so an overwritten base name would show.
    target.getExportSettings().expBase = "mine";
    target.copyProperties(copy);
    EXPECT_EQ(target.getExportSettings().assets.size(), 4u);
    EXPECT_EQ(target.getExportSettings().expMult, 2.0f);
    EXPECT_EQ(target.getExportSettings().expBase, "mine");
    // The copy holds true here, so false proves the flag was not taken over.
    EXPECT_FALSE(target.getExportSettings().tileBef);
    LayerProject::clearRecompositePile();
}

}  // namespace
}  // namespace qorv
