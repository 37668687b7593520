#pragma once

// The 24 channels of a texture project: their names, the colour question the viewport
// asks of them, and the bitmask of a project's channels with its walk in display order
// (Albedo first, Mask last). Only what the viewports use of the channel table so far.

#include <compare>
#include <cstdint>

namespace qorv {

class JSONObject;

// A channel's place in display order (0 Albedo .. 23 Mask); 24 for anything else.
int32_t getChannelDisplayPosition(int32_t channel);

constexpr int32_t kChannelCount = 24;

// The display name; "None" outside 0 to 23.
const char* getChannelName(int32_t channel);
// The short name ("Spec."); "NA" outside 0 to 23.
const char* getLimitedChannelName(int32_t channel);
// The name at an abbreviation level: 0 full, 1 at most 9 characters, 2 at most 6,
// 3 two capitals; levels above 3 read as 3. "NA" outside 0 to 23.
const char* getLimitedChannelName(int32_t channel, uint32_t level);
// The channel of an exact display name ("Occlusion" also names Ambient Occlusion);
// -1 for none.
int32_t getChannelFromName(const char* name);
// The same, ignoring case.
int32_t getChannelFromNameCaseInsensitive(const char* name);
// The channel an input map (by id) feeds; -1 for none.
int32_t getChannelFromInput(int32_t inputMap);
// 0 "Standard", 1 "Advanced", 2 "Hidden (Sshh!)"; 3 outside 0 to 23.
int32_t getChannelCategory(int32_t channel);
// The category's name; the empty text for anything but 0 to 2.
const char* getChannelCategoryName(int32_t category);
// How many components a channel stored in the pixel format holds; 0 for formats no
// channel is stored in.
uint32_t getComponentsForFormat(uint8_t pixelFormat);
// Whether the channel holds a colour that is edited and blended perceptually (it may be
// stored sRGB-encoded); false outside 0 to 23.
bool channelIsPerceptualColor(int32_t channel);
// Whether the channel may be stored sRGB-encoded (the perceptual colour channels).
bool channelSupportsSRGBColorspace(int32_t channel);
// Whether 8 bits per component are precise enough (not for Mask and Bump).
bool channelSupports8bit(int32_t channel);
// Whether the channel may be stored with one component (not the vector fields).
bool channelSupportsGrayscale(int32_t channel);
// Whether the channel may hold colour.
bool channelSupportsColor(int32_t channel);
// Normal and Anisotropic Dir.
bool channelIsVectorField(int32_t channel);

class ChannelBitmask {
public:
    ChannelBitmask() = default;
    explicit ChannelBitmask(uint32_t word) : mWord(word) {}

    // Bits above 23 are ignored everywhere.
    uint32_t word() const { return mWord & 0xFFFFFFu; }
    bool has(int32_t channel) const { return channel >= 0 && channel < kChannelCount && (mWord >> channel) & 1u; }
    void set(int32_t channel, bool on = true);
    int32_t count() const;

    // The walk in display order; 24 means none (no first, no next, no previous). Any
    // channel may be given, set or not; 24, negative values and values above 24 give 24.
    int32_t firstOrdered() const;
    int32_t nextOrdered(int32_t channel) const;
    int32_t prevOrdered(int32_t channel) const;
    // The last set channel in display order (24 when none is set).
    int32_t lastOrdered() const;

    // Walks the set channels by ascending id (Ordered false) or in display order;
    // dereferences to the channel, 24 at the end. Iterators compare by id, or by
    // display position with the end last.
    template <bool Ordered>
    class iterator {
    public:
        iterator(uint32_t word, int32_t channel) : mWord(word), mChannel(channel) {}
        int32_t operator*() const { return mChannel; }
        iterator& operator++()
        {
            const ChannelBitmask mask(mWord);
            mChannel = Ordered ? mask.nextOrdered(mChannel) : mask.nextById(mChannel);
            return *this;
        }
        bool operator==(const iterator& other) const { return mChannel == other.mChannel; }
        std::strong_ordering operator<=>(const iterator& other) const
        {
            if constexpr (Ordered)
                return getChannelDisplayPosition(mChannel) <=> getChannelDisplayPosition(other.mChannel);
            else
                return mChannel <=> other.mChannel;
        }

    private:
        uint32_t mWord;
        int32_t mChannel;
    };
    iterator<false> begin() const { return iterator<false>(word(), nextById(-1)); }
    iterator<false> end() const { return iterator<false>(word(), kChannelCount); }
    struct DisplayOrder {
        uint32_t word;
        iterator<true> begin() const { return iterator<true>(word, ChannelBitmask(word).firstOrdered()); }
        iterator<true> end() const { return iterator<true>(word, kChannelCount); }
    };
    // The set channels in display order, for range-for.
    DisplayOrder ordered() const { return DisplayOrder{word()}; }
    // The next set channel above `channel` by id; 24 when none.
    int32_t nextById(int32_t channel) const;

    // The set as 24 boolean members named by the channels, in display order, set on
    // `target` (a new object when it holds none).
    JSONObject toJSON(JSONObject target) const;
    // The channels whose member is true (names as getChannelFromName takes them); false
    // and the set unchanged for an object that holds nothing.
    bool fromJSON(const JSONObject& object);

private:
    uint32_t mWord = 0;
};

}  // namespace qorv
