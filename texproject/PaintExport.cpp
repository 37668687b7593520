/*
 * Turns export settings into stored blocks and back, and builds the image file name for an output
 * map on a tile. Writing puts one "ExPreset" block first, holding the number of maps, and the
 * "ExpAsset" blocks behind it in list order; reading relies on that order, because the count
 * decides how many blocks are read next. Values from a file are checked on the way in: the
 * multiplier against its range, the count against its limit, the folder for control characters.
 * Folder, base name, separator and tile order travel apart from the preset, in a block the caller
 * owns.
 */
#include "texproject/PaintExport.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qorv {

namespace {

// At most four channels may be passed, as many as the asset has slots. Slots not given stay
// kNoChannel: {1, 4} becomes 1, 4, none, none.
PaintExport::Asset makeExportAsset(const char* suffix, bool sixteenBit, uint32_t type,
                                   std::initializer_list<uint32_t> channels)
{
    PaintExport::Asset asset;
    asset.suffix = suffix;
    asset.sixteenBit = sixteenBit;
    asset.type = type;
    uint32_t slot = 0;
    for (uint32_t c : channels)
        asset.channels[slot++] = c;
    return asset;
}

// The export size of a side, within what a 32-bit field holds.
int32_t exportSideSize(int32_t projectSide, float multiplier)
{
    // Double holds each int32_t side exactly, which float does not.
    const double size = double(projectSide) * double(multiplier);
    if (!(size > 0.0))
        return 0;
    // Converting a double beyond int32_t's range is undefined, so the cap comes before the cast.
    // The fraction is dropped: 1023 at 0.5 is 511.5 and gives 511.
    return size >= 2147483647.0 ? 2147483647 : int32_t(size);
}

bool exportMultiplierAcceptable(float m)
{
    // Both ends of the range pass.
    return std::isfinite(m) && m >= PaintExport::kMinExportMultiplier && m <= PaintExport::kMaxExportMultiplier;
}

}  // namespace

bool PaintExport::Asset::operator==(const Asset& other) const
{
    // lastFolder and lastFile are left out, so exporting a map does not make it differ from its
    // stored copy. All four slots count, even those the type does not use.
    return suffix == other.suffix && format == other.format && sixteenBit == other.sixteenBit &&
           type == other.type && std::equal(channels, channels + 4, other.channels);
}

uint32_t PaintExport::Asset::getChannelByRGBA(uint32_t component) const
{
    // This keeps the index into channels below within its four slots.
    if (component > 3)
        return kNoChannel;
    const bool alpha = component == 3;
    // With type RGB+A and slots {1, 4}, components 0 to 2 give channel 1 and component 3 gives 4.
    // Grayscale feeds its one channel to alpha as well.
    switch (type) {
    case kAssetRGB: return alpha ? kNoChannel : channels[0];
    case kAssetRGBPlusA: return alpha ? channels[1] : channels[0];
    case kAssetRGBA:
    case kAssetGrayscale: return channels[0];
    case kAssetRPlusGPlusB: return alpha ? kNoChannel : channels[component];
    case kAssetRPlusGPlusBPlusA: return channels[component];
    default: return kNoChannel;
    }
}

void PaintExport::Asset::write(Serializer& serializer) const
{
    WriteBlock block("ExpAsset", serializer);
    block.write("suffix", suffix);
    block.write("format", format);
    block.write("sRGB", uint8_t(1));
    block.write("16bit", uint8_t(sixteenBit ? 1 : 0));
    block.write("type", uint8_t(type));
    block.write("channels", channels, 4);
    block.commit();
}

void PaintExport::Asset::read(Serializer& serializer)
{
    ReadBlock block("ExpAsset", serializer);
    // Without a block the asset keeps what it held, which for the fresh one in readPreset() means
    // the defaults.
    if (!block.found())
        return;
    block.read("suffix", &suffix);
    block.read("format", &format);
    uint8_t flag = sixteenBit ? 1 : 0;
    if (block.read("16bit", &flag))
        sixteenBit = flag != 0;
    // The type is stored in one byte and taken as it comes; for a value past kAssetGrayscale
    // getChannelByRGBA() answers kNoChannel.
    uint8_t storedType = uint8_t(type);
    if (block.read("type", &storedType))
        type = storedType;
    block.read("channels", channels, 4);
}

PaintExport::Settings::Settings()
{
    assets.push_back(makeExportAsset("albedo", false, kAssetRGB, {2}));
    assets.push_back(makeExportAsset("normal", true, kAssetRGBPlusA, {1, 4}));
    // Slot order is component order: 7 feeds red, 5 green, 6 blue.
    assets.push_back(makeExportAsset("mixmap", false, kAssetRPlusGPlusB, {7, 5, 6}));
}

void PaintExport::Settings::writePreset(Serializer& serializer, int32_t projectWidth, int32_t projectHeight) const
{
    WriteBlock block("ExPreset", serializer);
    block.write("name", name);
    // readPreset() uses the two sizes only when "expMult" is absent. A 2048 x 1024 project at 0.5
    // stores 1024 and 512.
    block.write("width", exportSideSize(projectWidth, expMult));
    block.write("height", exportSideSize(projectHeight, expMult));
    block.write("expMult", expMult);
    block.write("count", uint32_t(assets.size()));
    block.commit();
    for (const Asset& asset : assets)
        asset.write(serializer);
}

void PaintExport::Settings::readPreset(Serializer& serializer, int32_t projectWidth, int32_t projectHeight)
{
    // The count outlives the inner scope, which ends the "ExPreset" reader before the first
    // Asset::read() opens its own block on the same serializer.
    uint32_t count = 0;
    {
        ReadBlock block("ExPreset", serializer);
        if (!block.found())
            return;
        // Cleared only once the block is found, so that a stream without a preset leaves the maps
        // alone.
        assets.clear();
        block.read("name", &name);
        float multiplier = expMult;
        if (!block.read("expMult", &multiplier)) {
            // Older files store the export size instead.
            int32_t width = 0, height = 0;
            // The project sides must be positive because they are divisors. If a size is missing
            // too, the multiplier stays the current one.
            if (block.read("width", &width) && block.read("height", &height) && projectWidth > 0 &&
                projectHeight > 0)
                multiplier = std::min(float(width) / float(projectWidth), float(height) / float(projectHeight));
        }
        if (exportMultiplierAcceptable(multiplier))
            expMult = multiplier;
        else
            Log::warning("Export settings '%s': size multiplier %g ignored, kept %g", name.c_str(),
                         double(multiplier), double(expMult));
        block.read("count", &count);
        // An unchecked count would set the length of the loop below, which adds a map each round
        // whether or not its block exists.
        if (count > kMaxStoredAssets) {
            Log::warning("Export settings '%s' list %u output maps, at most %u can be read; none were", name.c_str(),
                         count, kMaxStoredAssets);
            count = 0;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        Asset asset;
        asset.read(serializer);
        // A stored "PNG" becomes "png". The lambda takes unsigned char because std::tolower is
        // undefined for negative values other than EOF.
        std::transform(asset.format.begin(), asset.format.end(), asset.format.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        assets.push_back(std::move(asset));
    }
}

void PaintExport::Settings::writeInline(WriteBlock& block) const
{
    block.write("expPath", expPath);
    block.write("expBase", expBase);
    block.write("separat", uint8_t(separat));
    block.write("tileBef", uint8_t(tileBef ? 1 : 0));
}

void PaintExport::Settings::readInline(const ReadBlock& block)
{
    std::string path;
    if (block.read("expPath", &path)) {
        // A folder from a file becomes part of file paths: no control characters.
        path.erase(std::remove_if(path.begin(), path.end(),
                                  [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
                   path.end());
        // The '/' is added after the cleaning, so a folder made only of control characters ends up
        // empty and not as "/".
        expPath = sanitizePath(path);
    }
    block.read("expBase", &expBase);
    uint8_t value = uint8_t(separat);
    if (block.read("separat", &value))
        separat = char(value);
    value = tileBef ? 1 : 0;
    if (block.read("tileBef", &value))
        tileBef = value != 0;
}

void PaintExport::Settings::copyPreset(const Settings& other)
{
    name = other.name;
    expMult = other.expMult;
    // The maps are copied whole, with their lastFolder and lastFile.
    assets = other.assets;
}

const char* PaintExport::nameForAssetType(uint32_t type)
{
    // Indexed by type, so the order must match the AssetType values 0 to 5.
    static const char* const names[] = {"RGB", "RGB+A", "RGBA", "R+G+B", "R+G+B+A", "Grayscale"};
    return type <= kAssetGrayscale ? names[type] : "Invalid Asset Enum";
}

std::vector<std::string> PaintExport::labelListForAssetType(uint32_t type)
{
    // Label i names what channels[i] feeds, so the number of labels is the number of slots the
    // type uses.
    switch (type) {
    case kAssetRGB: return {"RGB"};
    case kAssetRGBPlusA: return {"RGB", "Alpha"};
    case kAssetRGBA: return {"RGBA"};
    case kAssetRPlusGPlusB: return {"Red", "Green", "Blue"};
    case kAssetRPlusGPlusBPlusA: return {"Red", "Green", "Blue", "Alpha"};
    case kAssetGrayscale: return {"Gray"};
    default: return {};
    }
}

std::string PaintExport::sanitizePath(const std::string& path)
{
    // An empty folder stays empty, since a lone '/' would name the root.
    if (path.empty() || path.back() == '/')
        return path;
    return path + "/";
}

std::string PaintExport::separatorSanitize(const std::string& text)
{
    const auto isSeparator = [](char c) { return c == '_' || c == '.'; };
    // The range shrinks from both ends and the first < last tests stop it at empty: "__" gives "".
    // Separators inside stay, as in "a.b".
    size_t first = 0, last = text.size();
    while (first < last && isSeparator(text[first]))
        ++first;
    while (last > first && isSeparator(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string PaintExport::uniqueExportSuffix(const std::vector<Asset>& assets)
{
    static const char kNewMap[] = "newmap";
    int64_t largest = 0;
    for (const Asset& asset : assets) {
        // Only the first "newmap" in a suffix is looked at; the number must follow it directly.
        const size_t at = asset.suffix.find(kNewMap);
        if (at == std::string::npos)
            continue;
        // The number as "%i" reads it; a number past int's range (a suffix from a file
        // or a script) reads as none rather than overflowing.
        const char* digits = asset.suffix.c_str() + at + sizeof(kNewMap) - 1;
        char* end = nullptr;
        errno = 0;
        // Base 0 accepts octal and hexadecimal prefixes, so "newmap010" counts as 8. errno is
        // reset first because strtoll sets it only on failure.
        const long long parsed = std::strtoll(digits, &end, 0);
        int64_t number = -1;
        if (end != digits && errno != ERANGE && parsed >= INT32_MIN && parsed <= INT32_MAX)
            number = parsed;
        largest = std::max(largest, number);
    }
    // The sum is done in 64 bits, so it cannot overflow after the largest int.
    return kNewMap + std::to_string(largest + 1);
}

std::string PaintExport::buildAssetFilename(uint32_t tileNaming, const Settings& settings, const Asset& asset,
                                            const std::string& tilePart)
{
    const std::string sep(1, settings.separat);
    // Trimming both parts keeps separators from doubling: "_rough_" joined with '_' gives
    // "output_rough". An empty part still leaves its separator in the name.
    const std::string suffix = separatorSanitize(asset.suffix);
    const std::string tile = separatorSanitize(tilePart);
    const std::string extension = "." + asset.format;
    if (tileNaming == 0)
        return settings.expBase + sep + suffix + extension;
    if (tileNaming > 2)
        return settings.expBase + extension;
    if (settings.tileBef)
        return settings.expBase + sep + tile + sep + suffix + extension;
    return settings.expBase + sep + suffix + sep + tile + extension;
}

std::string PaintExport::buildAssetFilename(uint32_t tileNaming, const Settings& settings, const Asset& asset,
                                            const PaintingTile& tile)
{
    // Stays empty for codes other than 1 and 2, whose names do not use it. For code 2, u = 2 and v
    // = 1 give 1001 + 2 + 10 = 1013.
    std::string part;
    if (tileNaming == 1)
        part = tile.matname;
    else if (tileNaming == 2)
        part = std::to_string(1001u + uint32_t(tile.tile.u) + 10u * uint32_t(tile.tile.v));
    return buildAssetFilename(tileNaming, settings, asset, part);
}

}  // namespace qorv
