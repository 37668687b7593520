#pragma once

// A texture project's export settings: the output maps (which project channels are
// packed into which components of which image file), the export folder, the base file
// name, the separator and the place of the tile part in file names, and the size
// multiplier; their stored form (the "ExPreset" block with one "ExpAsset" block per
// output map, and four fields inside the project's own block) and the naming rules that
// turn settings, output map and tile into a file name. The export run itself lives
// above the project model (texproject/ui/).

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class PaintingTile;
class ReadBlock;
class Serializer;
class WriteBlock;

class PaintExport {
public:
    PaintExport() = delete;

    enum AssetType : uint32_t {
        kAssetRGB = 0,
        kAssetRGBPlusA = 1,
        kAssetRGBA = 2,
        kAssetRPlusGPlusB = 3,
        kAssetRPlusGPlusBPlusA = 4,
        kAssetGrayscale = 5,
    };
    // A channel slot feeding nothing.
    static constexpr uint32_t kNoChannel = 0xFFFFFFFFu;
    // The most output maps a file may list; more reads none.
    static constexpr uint32_t kMaxStoredAssets = 256;
    // The size multipliers a file may hold (the panel offers 1/8 to 2).
    static constexpr float kMinExportMultiplier = 1.0f / 64.0f;
    static constexpr float kMaxExportMultiplier = 16.0f;

    // One output map: an image file per tile.
    struct Asset {
        std::string suffix;
        // The file extension without the dot, lower case.
        std::string format = "tga";
        bool sixteenBit = false;
        uint32_t type = kAssetRGB;
        // Project channels (0 to 23) or kNoChannel; the type says which slots count.
        uint32_t channels[4] = {kNoChannel, kNoChannel, kNoChannel, kNoChannel};
        // Where and as what the whole-project export last wrote the map.
        std::string lastFolder;
        std::string lastFile;

        // Equal in suffix, format, bit depth, type and slots.
        bool operator==(const Asset& other) const;
        std::vector<std::string> getLabelList() const { return labelListForAssetType(type); }
        // The channel feeding image component 0 red, 1 green, 2 blue, 3 alpha, or
        // kNoChannel.
        uint32_t getChannelByRGBA(uint32_t component) const;
        // One "ExpAsset" block each.
        void write(Serializer& serializer) const;
        void read(Serializer& serializer);
    };

    struct Settings {
        // A new project's: three output maps (albedo, normal with gloss in alpha, and
        // occlusion, roughness, metalness packed), base name "output", '_' between parts.
        Settings();

        std::string name = "Untitled";
        float expMult = 1.0f;
        std::vector<Asset> assets;
        // Held with a trailing '/' unless empty.
        std::string expPath;
        std::string expBase = "output";
        char separat = '_';
        bool tileBef = false;

        void setPath(const std::string& path) { expPath = sanitizePath(path); }
        // "ExPreset" and the output maps' blocks behind it; sizes are stored for the
        // project's width and height times the multiplier.
        void writePreset(Serializer& serializer, int32_t projectWidth, int32_t projectHeight) const;
        // Without an "ExPreset" block nothing changes. A multiplier outside
        // kMinExportMultiplier..kMaxExportMultiplier (or not a number) keeps the
        // previous one with a warning; a count above kMaxStoredAssets reads no maps.
        void readPreset(Serializer& serializer, int32_t projectWidth, int32_t projectHeight);
        void write(Serializer& serializer, int32_t w, int32_t h) const { writePreset(serializer, w, h); }
        void read(Serializer& serializer, int32_t w, int32_t h) { readPreset(serializer, w, h); }
        // "expPath", "expBase", "separat", "tileBef" inside the caller's block; the
        // folder read back loses control characters and gains its trailing '/'.
        void writeInline(WriteBlock& block) const;
        void readInline(const ReadBlock& block);
        // The preset part (name, multiplier, output maps) of another settings record.
        void copyPreset(const Settings& other);
    };

    static const char* nameForAssetType(uint32_t type);
    static std::vector<std::string> labelListForAssetType(uint32_t type);
    // The folder with a trailing '/' unless empty or already so.
    static std::string sanitizePath(const std::string& path);
    // Without leading and trailing '_' and '.'.
    static std::string separatorSanitize(const std::string& text);
    // "newmap" and one more than the largest number after "newmap" in any suffix.
    static std::string uniqueExportSuffix(const std::vector<Asset>& assets);
    // The file name (no folder) of an output map on a tile part under the tile naming
    // code (the project's tile mode: 0 none, 1 a tile's name, 2 its UDIM number).
    static std::string buildAssetFilename(uint32_t tileNaming, const Settings& settings, const Asset& asset,
                                          const std::string& tilePart);
    static std::string buildAssetFilename(uint32_t tileNaming, const Settings& settings, const Asset& asset,
                                          const PaintingTile& tile);
};

}  // namespace qorv
