/*
 * Answers questions about a channel id from constant tables indexed by that id, and keeps a set of
 * channels as the low 24 bits of one word. An id outside the tables gets a fallback answer and is
 * never used as an index. The display order and its inverse drive the ordered walks: a step looks
 * up the position of the current channel, then scans on from there. The JSON form is written under
 * the display names and read back through the exact name lookup, so the name table is part of the
 * stored format.
 */
#include "texproject/Channels.h"

#include "core/JSONObject.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

namespace qorv {

namespace {

// Indexed by channel id. These texts are also the JSON member names, so changing one means that
// sets stored under the old name no longer load that channel. They must differ even when case is
// ignored, since both lookups stop at the first match.
constexpr const char* kNames[kChannelCount] = {
    "Mask", "Normal", "Albedo", "Specular", "Gloss", "Roughness", "Metalness", "Ambient Occlusion",
    "Cavity", "Transparency", "Displacement", "Albedo (Metal)", "Bump", "Emissive", "Scatter",
    "Transmission Mask", "Anisotropic Dir.", "Fuzz", "Sheen", "Sheen Roughness", "Custom", "Refraction Depth",
    "Glint", "Glint Roughness"};

constexpr const char* kShortNames[kChannelCount] = {
    "Mask", "Normal", "Albedo", "Spec.", "Gloss", "Rough", "Metal", "AO", "Cavity", "Transpar.", "Disp.",
    "Albedo (m)", "Bump", "Emiss", "Scatter", "Transmiss.", "Aniso.", "Fuzz", "Sheen", "Sheen Ro.", "Custom",
    "Ref. Depth", "Glint", "Glint Ro."};

// Four abbreviation levels per channel, for lists with less room per name.
constexpr const char* kLevelNames[kChannelCount][4] = {
    {"Mask", "Mask", "Mask", "MA"},
    {"Normal", "Normal", "Norm", "NM"},
    {"Albedo", "Albedo", "Albedo", "AL"},
    {"Specular", "Spec", "Spec", "SP"},
    {"Gloss", "Gloss", "Gloss", "GO"},
    {"Roughness", "Rough", "Rough", "RO"},
    {"Metalness", "Metal", "Metal", "ME"},
    {"Ambient Occlusion", "Amb Occ", "Am Oc", "AO"},
    {"Cavity", "Cavity", "Cav", "CV"},
    {"Transparency", "Transpar", "Transp", "TS"},
    {"Displacement", "Displace", "Disp", "DI"},
    {"Albedo(Metal)", "Albedo M", "Alb M", "AM"},
    {"Bump", "Bump", "Bump", "BU"},
    {"Emissive", "Emissive", "Emiss", "EM"},
    {"Scatter", "Scatter", "Scat", "SC"},
    {"Transmission Mask", "Trans Msk", "Tr Ma", "TM"},
    {"Anisotropic Dir", "Aniso Dir", "Aniso", "AD"},
    {"Fuzz", "Fuzz", "Fuzz", "FZ"},
    {"Sheen", "Sheen", "Sheen", "SH"},
    {"Sheen Roughness", "Sheen Ro", "Sh Ro", "SR"},
    {"Custom", "Custom", "Cust", "CU"},
    {"Refraction Depth", "Ref Depth", "R Dep", "RD"},
    {"Glint", "Glint", "Glint", "GL"},
    {"Glint Roughness", "Glint Ro", "Gl Ro", "GR"},
};

constexpr int32_t kCategories[kChannelCount] = {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2,
                                                0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The channel each input map feeds, by input map id; -1 for none.
constexpr int32_t kChannelOfInput[30] = {7,  -1, 1,  -1, 14, -1, 2,  4,  5,  6,  3,  9,  13, 10, 8,
                                         -1, -1, -1, -1, -1, 12, 17, 15, 18, 19, 16, 20, 21, 22, 23};

// Channel ids by display position, and the position of each channel.
constexpr int32_t kOrdered[kChannelCount] = {2,  11, 5,  4,  3,  6,  1,  12, 7,  10, 8,  9,
                                             13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};
// The inverse of kOrdered: kOrdered[1] is 11, so kPosition[11] is 1. A change to the display order
// has to be made in both tables.
constexpr int32_t kPosition[kChannelCount] = {23, 6,  0,  4,  3,  2,  5,  8,  10, 11, 9,  1,
                                              7,  12, 13, 14, 15, 16, 17, 18, 22, 19, 20, 21};

// Checking one direction is enough. A channel listed twice in kOrdered would need two positions at
// once and fail, and 24 different entries within range leave no channel out.
constexpr bool positionsInvertOrder()
{
    for (int32_t p = 0; p < kChannelCount; ++p)
        if (kPosition[kOrdered[p]] != p)
            return false;
    return true;
}
static_assert(positionsInvertOrder(), "kPosition must be the inverse of kOrdered");

// Guards the table lookups and the bit shift in set().
bool inRange(int32_t channel) { return channel >= 0 && channel < kChannelCount; }

}  // namespace

const char* getChannelName(int32_t channel) { return inRange(channel) ? kNames[channel] : "None"; }

bool channelIsPerceptualColor(int32_t channel)
{
    switch (channel) {
    case 2: case 3: case 11: case 13: case 14: case 17: case 18: case 20: return true;
    default: return false;
    }
}

const char* getLimitedChannelName(int32_t channel) { return inRange(channel) ? kShortNames[channel] : "NA"; }

// The level is clamped, not the channel: level 9 reads column 3, while a channel outside the table
// gives "NA" at every level.
const char* getLimitedChannelName(int32_t channel, uint32_t level)
{
    return inRange(channel) ? kLevelNames[channel][std::min(level, 3u)] : "NA";
}

int32_t getChannelFromName(const char* name)
{
    if (!name)
        return -1;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (std::strcmp(name, kNames[c]) == 0)
            return c;
    // The extra name is tried only after the whole table. It maps one way, as getChannelName(7)
    // still returns "Ambient Occlusion".
    return std::strcmp(name, "Occlusion") == 0 ? 7 : -1;
}

namespace {

bool equalIgnoringCase(const char* a, const char* b)
{
    // The casts matter because std::tolower is undefined for negative values other than EOF, which
    // a plain char can hold for non-ASCII text.
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return false;
    // The loop stops when either text ends. They match only if both have ended, so "Glint
    // Roughnes" does not equal "Glint Roughness".
    return *a == *b;
}

}  // namespace

int32_t getChannelFromNameCaseInsensitive(const char* name)
{
    if (!name)
        return -1;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (equalIgnoringCase(name, kNames[c]))
            return c;
    return equalIgnoringCase(name, "occlusion") ? 7 : -1;
}

int32_t getChannelFromInput(int32_t inputMap) { return inputMap >= 0 && inputMap < 30 ? kChannelOfInput[inputMap] : -1; }

int32_t getChannelCategory(int32_t channel) { return inRange(channel) ? kCategories[channel] : 3; }

const char* getChannelCategoryName(int32_t category)
{
    switch (category) {
    case 0: return "Standard";
    case 1: return "Advanced";
    case 2: return "Hidden (Sshh!)";
    default: return "";
    }
}

// The two rux::TextureDesc tests run first, so the switch only decides formats that neither of
// them claims.
uint32_t getComponentsForFormat(uint8_t pixelFormat)
{
    if (rux::TextureDesc::pixelFormatIsSingleChannel(pixelFormat))
        return 1;
    if (rux::TextureDesc::pixelFormatIsDualChannel(pixelFormat))
        return 2;
    switch (pixelFormat) {
    case 9: case 18: case 21: case 30: case 35: case 36: case 37: case 41: case 43: return 4;
    case 40: case 44: return 3;
    default: return 0;
    }
}

bool channelSupportsSRGBColorspace(int32_t channel) { return channelIsPerceptualColor(channel); }

bool channelSupports8bit(int32_t channel)
{
    // Mask and Bump need the precision; so do "no channel" (24) and -1. Other values
    // outside the table answer as the common channels do.
    return channel != 0 && channel != 12 && channel != kChannelCount && channel != -1;
}

// Any value other than 1 and 16 gives true, including ones outside the table, so the answer does
// not show that the id is valid.
bool channelSupportsGrayscale(int32_t channel) { return channel != 1 && channel != 16; }

// The perceptual colour channels plus 1, 16 and 21. The list is separate from the one in
// channelIsPerceptualColor, so a new colour channel has to be added to both.
bool channelSupportsColor(int32_t channel)
{
    switch (channel) {
    case 1: case 2: case 3: case 11: case 13: case 14: case 16: case 17: case 18: case 20: case 21: return true;
    default: return false;
    }
}

bool channelIsVectorField(int32_t channel) { return channel == 1 || channel == 16; }

void ChannelBitmask::set(int32_t channel, bool on)
{
    // Shifting by a negative count or by 32 and more is undefined, and 24 to 31 would set bits
    // that belong to no channel.
    if (!inRange(channel))
        return;
    if (on)
        mWord |= 1u << channel;
    else
        mWord &= ~(1u << channel);
}

int32_t getChannelDisplayPosition(int32_t channel) { return inRange(channel) ? kPosition[channel] : kChannelCount; }

int32_t ChannelBitmask::nextById(int32_t channel) const
{
    // Starting one above the given channel lets -1 mean "from the beginning", which begin() relies
    // on. The maximum keeps lower negative values at 0 too.
    for (int32_t c = std::max(channel + 1, 0); c < kChannelCount; ++c)
        if (has(c))
            return c;
    return kChannelCount;
}

// Counts word() instead of mWord so that bits above 23 stay out: 0xFF000003 counts 2.
int32_t ChannelBitmask::count() const { return std::popcount(word()); }

int32_t ChannelBitmask::firstOrdered() const
{
    for (int32_t c : kOrdered)
        if (has(c))
            return c;
    return kChannelCount;
}

// Only the position of the given channel matters, not whether it is set. With channels 2 and 0
// set, a step from 2 starts at position 1 and finds 0 at position 23.
int32_t ChannelBitmask::nextOrdered(int32_t channel) const
{
    // Keeps kPosition from being read out of bounds, and makes a step from the end value 24 stay
    // at 24.
    if (!inRange(channel))
        return kChannelCount;
    for (int32_t p = kPosition[channel] + 1; p < kChannelCount; ++p)
        if (has(kOrdered[p]))
            return kOrdered[p];
    return kChannelCount;
}

// Gives 24, not -1, when nothing comes before. Since 24 as input also gives 24, a backward walk
// has to start from lastOrdered().
int32_t ChannelBitmask::prevOrdered(int32_t channel) const
{
    if (!inRange(channel))
        return kChannelCount;
    for (int32_t p = kPosition[channel] - 1; p >= 0; --p)
        if (has(kOrdered[p]))
            return kOrdered[p];
    return kChannelCount;
}

int32_t ChannelBitmask::lastOrdered() const
{
    for (int32_t p = kChannelCount - 1; p >= 0; --p)
        if (has(kOrdered[p]))
            return kOrdered[p];
    return kChannelCount;
}

JSONObject ChannelBitmask::toJSON(JSONObject target) const
{
    if (!target.isValid())
        target.initStorage();
    // False members are written as well, so a true left in the target from an earlier set does not
    // survive.
    for (int32_t c : kOrdered)
        target.setCS(kNames[c], has(c));
    return target;
}

// Visits the members the object has instead of asking for the 24 names, which lets "Occlusion" and
// names of no channel pass through the same lookup.
bool ChannelBitmask::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return false;
    // Collected apart from mWord, so the old set is replaced in one step and channels without a
    // member end up off.
    uint32_t word = 0;
    for (JSONObject member = object.firstChild(); member.isValid(); member = member.nextSibling()) {
        const std::string name = member.getName();
        const int32_t channel = getChannelFromName(name.c_str());
        bool on = false;
        // The bit needs a known name, a successful boolean read and a true value. Bits are only
        // ever added, so if "Occlusion" is false and "Ambient Occlusion" is true, channel 7 is set
        // whichever comes first.
        if (channel >= 0 && object.get(name.c_str(), on) && on)
            word |= 1u << channel;
    }
    mWord = word;
    return true;
}

}  // namespace qorv
