/*
 * Loads a stamp folder into the first tool of a palette by matching file-name suffixes to texture
 * channels. The folder is listed twice: once for the surface maps, collected in a slot per
 * channel, and once for the brush tip. Files that cannot be used are passed over, so one bad image
 * does not stop the rest. The slots start empty and are all copied to the tool, which replaces
 * whatever surface textures it had before.
 */
#include "paint/BrushStamp.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "paint/ToolPalette.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qorv {

namespace BrushExport {

namespace {

// Surface maps ask for a full mip chain; the tip is loaded without flags.
constexpr uint32_t kStampMapFlags = TextureFlags::MipFull;
constexpr uint32_t kStampTipFlags = 0;

struct StampSuffixEntry {
    const char* suffix;
    int32_t channel;
};
constexpr StampSuffixEntry kStampSuffixes[] = {
    {"AO", 7}, {"METAL", 6}, {"CURVE", kStampIgnored}, {"ALBEDO", 2}, {"NORMAL", 1}, {"HEIGHT", 10}, {"ROUGHNESS", 5},
};

std::vector<std::string> stampImages(const char* folder)
{
    std::vector<std::string> files;
    // A null or empty folder gives an empty list without a warning; only a failed listing is
    // logged.
    if (folder && *folder && !FileSystem::listDirectory(files, folder, FileType::IMAGE_ALL))
        Log::warning("Could not list the stamp folder %s", folder);
    return files;
}

// A texture of the stamp's own: loaded from the file and kept out of the registry.
SmartReference<TextureResource> stampTexture(const std::string& path, uint32_t flags)
{
    SmartReference<Resource> loaded = TextureResource::create(path.c_str(), rux::TextureDesc(), flags, false);
    SmartReference<TextureResource> texture(dynamic_cast<TextureResource*>(loaded.get()));
    // Both references are still held here, so the texture outlives its removal from the registry.
    if (loaded.get())
        Resource::remove(loaded.get());
    return texture;
}

}  // namespace

bool stampSuffix(const std::string& path, std::string& suffix)
{
    // The folder is removed before the search, so a "_" in a folder name does not count:
    // "old_set/Rock_Wet_normal.png" gives NORMAL.
    const std::string stem = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
    const size_t underscore = stem.rfind('_');
    if (underscore == std::string::npos) {
        Log::warning("Couldn't find a _ in %s.  Skipping this one.", path.c_str());
        return false;
    }
    suffix = stem.substr(underscore + 1);
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which
    // plain char can produce for non-ASCII names.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return true;
}

int32_t stampChannel(const std::string& suffix)
{
    // Matches the whole suffix and is case-sensitive, so callers pass it in upper case as
    // stampSuffix returns it.
    for (const StampSuffixEntry& entry : kStampSuffixes)
        if (suffix == entry.suffix)
            return entry.channel;
    return kStampNoChannel;
}

bool loadProjectMapsFromDirectory(const char* folder, ChannelSlots& slots)
{
    for (const std::string& file : stampImages(folder)) {
        std::string suffix;
        if (!stampSuffix(file, suffix))
            continue;
        const int32_t channel = stampChannel(suffix);
        // CURVE is a known suffix without a channel here, so it is skipped without the warning an
        // unknown one gets.
        if (channel == kStampIgnored)
            continue;
        if (channel == kStampNoChannel) {
            Log::warning("Couldn't suss out a channel ID from %s (mapname found was %s)", file.c_str(), suffix.c_str());
            continue;
        }
        SmartReference<TextureResource> texture = stampTexture(file, kStampMapFlags);
        if (!texture.get()) {
            Log::warning("Unable to load texture %s", file.c_str());
            continue;
        }
        // When two files name the same channel, the later one in the listing replaces the earlier.
        slots[size_t(channel)] = texture;
    }
    return true;
}

void loadStampIntoPalette(const char* folder, ToolPalette& palette)
{
    ChannelSlots slots;
    loadProjectMapsFromDirectory(folder, slots);
    PaintToolSettings& tool = palette.tools[PaintToolBrush];
    // Empty slots are copied too, which clears maps left from an earlier stamp.
    for (int32_t channel = 0; channel < kChannelCount; ++channel)
        tool.surface.setTexture(channel, slots[size_t(channel)]);

    SmartReference<TextureResource> tip;
    for (const std::string& file : stampImages(folder)) {
        std::string suffix;
        if (!stampSuffix(file, suffix) || suffix != "BRUSH")
            continue;
        tip = stampTexture(file, kStampTipFlags);
        if (tip.get())
            tool.brush.texFrames = 1;
        else
            Log::warning("Couldn't open brush tip texture %s", file.c_str());
    }
    // Assigned even when no tip was found, so an earlier stamp's tip does not stay on the brush.
    tool.brush.texture = tip;
}

}  // namespace BrushExport

}  // namespace qorv
