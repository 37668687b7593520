// Channel names, lookups, properties, categories and the JSON form of a channel set.
#include "texproject/Channels.h"

#include "core/JSONObject.h"
#include "image/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Each row runs one id through every name function, so the tables have to agree on what an id
// means. The rows for 24 and -1 cover both ends of the range and expect the fallback texts "None"
// and "NA".
TEST(ChannelVocabulary, NamesAtEveryLevel)
{
    struct Case {
        int32_t channel;
        const char* name;
        const char* shortName;
        const char* levels[4];
    } cases[] = {
        {0, "Mask", "Mask", {"Mask", "Mask", "Mask", "MA"}},
        {7, "Ambient Occlusion", "AO", {"Ambient Occlusion", "Amb Occ", "Am Oc", "AO"}},
        {11, "Albedo (Metal)", "Albedo (m)", {"Albedo(Metal)", "Albedo M", "Alb M", "AM"}},
        {16, "Anisotropic Dir.", "Aniso.", {"Anisotropic Dir", "Aniso Dir", "Aniso", "AD"}},
        {23, "Glint Roughness", "Glint Ro.", {"Glint Roughness", "Glint Ro", "Gl Ro", "GR"}},
        {24, "None", "NA", {"NA", "NA", "NA", "NA"}},
        {-1, "None", "NA", {"NA", "NA", "NA", "NA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_STREQ(getChannelName(c.channel), c.name);
        EXPECT_STREQ(getLimitedChannelName(c.channel), c.shortName);
        for (uint32_t level = 0; level < 4; ++level)
            EXPECT_STREQ(getLimitedChannelName(c.channel, level), c.levels[level]) << level;
    }
    // A level past the last column is clamped to 3 rather than rejected, so level 9 gives the
    // two-letter form.
    EXPECT_STREQ(getLimitedChannelName(7, 9), "AO");
    // The abbreviation levels keep their promised lengths.
    for (int32_t c = 0; c < kChannelCount; ++c) {
        // The lengths are checked for each channel, since the rows above cover only some of them
        // and a new name could still be too long for a narrow list.
        EXPECT_LE(std::string(getLimitedChannelName(c, 1)).size(), 9u) << c;
        EXPECT_LE(std::string(getLimitedChannelName(c, 2)).size(), 6u) << c;
        EXPECT_EQ(std::string(getLimitedChannelName(c, 3)).size(), 2u) << c;
    }
}

// Only full display names and the extra name "Occlusion" are accepted. The level 0 text
// "Albedo(Metal)" and the short text "Spec." look close but give -1, as do a cut-off name, the
// empty text and null.
TEST(ChannelVocabulary, NameLookups)
{
    struct Case {
        const char* name;
        int32_t exact, anyCase;
    } cases[] = {
        {"Occlusion", 7, 7},          {"Ambient Occlusion", 7, 7}, {"albedo", -1, 2},
        {"OCCLUSION", -1, 7},         {"Albedo(Metal)", -1, -1},   {"albedo (metal)", -1, 11},
        {"Spec.", -1, -1},            {"Anisotropic Dir.", 16, 16}, {"", -1, -1},
        {"Glint Roughness", 23, 23},  {"Glint Roughnes", -1, -1},  {nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(getChannelFromName(c.name), c.exact);
        EXPECT_EQ(getChannelFromNameCaseInsensitive(c.name), c.anyCase);
    }
    // Going from id to name and back has to return the same id. This would fail if two channels
    // shared a display name, because the lookup returns the first match.
    for (int32_t c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(getChannelFromName(getChannelName(c)), c);
}

TEST(ChannelVocabulary, PropertiesCategoriesAndInputs)
{
    // Columns: 8-bit, grayscale, colour, sRGB / perceptual, vector field, category.
    const char* table[kChannelCount] = {
        "01000 2", "10101 0", "11110 0", "11110 0", "11000 0", "11000 0", "11000 0", "11000 0",
        "11000 1", "11000 0", "11000 1", "11110 2", "01000 0", "11110 1", "11110 1", "11000 1",
        "10101 1", "11110 1", "11110 1", "11000 1", "11110 1", "11100 1", "11000 1", "11000 1"};
    for (int32_t c = 0; c < kChannelCount; ++c) {
        SCOPED_TRACE(getChannelName(c));
        // A row is five flags at index 0 to 4, a space at 5 and the category digit at 6. For
        // "11110 2" the category is '2' - '0', which is 2.
        const char* row = table[c];
        EXPECT_EQ(channelSupports8bit(c), row[0] == '1');
        EXPECT_EQ(channelSupportsGrayscale(c), row[1] == '1');
        EXPECT_EQ(channelSupportsColor(c), row[2] == '1');
        EXPECT_EQ(channelSupportsSRGBColorspace(c), row[3] == '1');
        // Column 3 is compared twice because the sRGB question and the perceptual question must
        // give the same answer for a channel.
        EXPECT_EQ(channelIsPerceptualColor(c), row[3] == '1');
        EXPECT_EQ(channelIsVectorField(c), row[4] == '1');
        EXPECT_EQ(getChannelCategory(c), row[6] - '0');
    }
    // 24 and -1 stand for "no channel" and refuse 8 bits, while other values outside the table,
    // such as 25, accept them. The remaining answers are the same for all four values.
    struct Outside {
        int32_t value;
        bool eightBit;
    } outside[] = {{24, false}, {-1, false}, {25, true}, {1000, true}};
    for (const Outside& o : outside) {
        SCOPED_TRACE(o.value);
        EXPECT_EQ(channelSupports8bit(o.value), o.eightBit);
        EXPECT_TRUE(channelSupportsGrayscale(o.value));
        EXPECT_FALSE(channelSupportsColor(o.value) || channelIsPerceptualColor(o.value) ||
                     channelIsVectorField(o.value));
        EXPECT_EQ(getChannelCategory(o.value), 3);
    }
    EXPECT_STREQ(getChannelCategoryName(2), "Hidden (Sshh!)");
    EXPECT_STREQ(getChannelCategoryName(3), "");

    // Inputs 1 and 19 lie inside the table but feed no channel, whereas 30 and -1 lie outside it.
    // Both cases answer -1, and 29 is the last valid index.
    struct Input {
        int32_t input, channel;
    } inputs[] = {{0, 7}, {1, -1}, {4, 14}, {13, 10}, {19, -1}, {20, 12}, {29, 23}, {30, -1}, {-1, -1}};
    for (const Input& i : inputs)
        EXPECT_EQ(getChannelFromInput(i.input), i.channel) << i.input;

    namespace F = ImageFormat;
    // A result of 0 is a regular answer for a format that the function does not list, which is why
    // a real format such as RGBA8 expects it here.
    struct Format {
        uint8_t format;
        uint32_t components;
    } formats[] = {{F::R8, 1},   {F::BC4, 1},   {F::RG8, 2},     {F::BC5, 2},          {F::BGRA8, 4},
                   {F::BC6, 3},  {F::RGBA8, 0}, {F::RGBA16_UINT, 0}, {F::R11G11B10_FLOAT, 3}, {F::COUNT, 0}};
    for (const Format& f : formats)
        EXPECT_EQ(getComponentsForFormat(f.format), f.components) << F::name(f.format);
}

// The same word is walked in both orders. Bits 0, 1, 2, 20 and 23 have display positions 23, 6, 0,
// 22 and 21, so the ordered walk gives 2, 1, 23, 20, 0. A word with only bits above 23 behaves
// like an empty set.
TEST(ChannelVocabulary, IteratorsByIdAndInDisplayOrder)
{
    struct Case {
        uint32_t word;
        std::vector<int32_t> byId, ordered;
    } cases[] = {
        {0, {}, {}},
        {0xFF000000u, {}, {}},
        {1u, {0}, {0}},
        {(1u << 0) | (1u << 1) | (1u << 2) | (1u << 20) | (1u << 23), {0, 1, 2, 20, 23}, {2, 1, 23, 20, 0}},
        {0xFFFFFFu, {}, {2, 11, 5, 4, 3, 6, 1, 12, 7, 10, 8, 9, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        // The ascending list for the full word is filled in here instead of being written out,
        // which is why the loop takes its cases by non-const reference.
        if (c.word == 0xFFFFFFu)
            for (int32_t i = 0; i < kChannelCount; ++i)
                c.byId.push_back(i);
        const ChannelBitmask mask(c.word);
        std::vector<int32_t> byId, ordered;
        for (int32_t channel : mask)
            byId.push_back(channel);
        for (int32_t channel : mask.ordered())
            ordered.push_back(channel);
        EXPECT_EQ(byId, c.byId);
        EXPECT_EQ(ordered, c.ordered);
    }
    const ChannelBitmask mask((1u << 1) | (1u << 2));
    // By id Normal (1) comes first; in display order Albedo (2) does; the end is last.
    EXPECT_LT(mask.begin(), ++mask.begin());
    // The walk and its iterators carry their own copy of the word, so they do not refer back to
    // the mask.
    const ChannelBitmask::DisplayOrder walk = mask.ordered();
    auto albedo = walk.begin();
    auto normal = walk.begin();
    ++normal;
    EXPECT_EQ(*albedo, 2);
    EXPECT_EQ(*normal, 1);
    EXPECT_LT(albedo, normal);
    EXPECT_LT(normal, walk.end());
    // Comparison looks at the channel alone, so a word of 0 is enough here. The ordered form puts
    // Mask (position 23) after Custom (position 22), although its id 0 is the smaller one.
    EXPECT_GT(ChannelBitmask::iterator<false>(0, 5), ChannelBitmask::iterator<false>(0, 2));
    EXPECT_GT(ChannelBitmask::iterator<true>(0, 0), ChannelBitmask::iterator<true>(0, 20));
    EXPECT_EQ(getChannelDisplayPosition(0), 23);
    // The end value 24 also has position 24, one past Mask at 23, and that makes the end iterator
    // compare last.
    EXPECT_EQ(getChannelDisplayPosition(24), 24);
}

TEST(ChannelVocabulary, JSONForm)
{
    // An empty set still writes all 24 members, each false, into an object that toJSON has to
    // create because the one passed in holds nothing.
    const JSONObject none = ChannelBitmask(0).toJSON(JSONObject());
    ASSERT_TRUE(none.isValid());
    EXPECT_EQ(none.getChildCount(), 24);
    // Display order: Albedo first, Mask last.
    EXPECT_EQ(none.firstChild().getName(), "Albedo");
    EXPECT_EQ(none[23].getName(), "Mask");
    // Starts true so that the false seen below must have been written by the read.
    bool value = true;
    EXPECT_TRUE(none.get("Albedo", value));
    EXPECT_FALSE(value);

    // Bits above 23 do not reach the text.
    const JSONObject some = ChannelBitmask(0xFF000004u).toJSON(JSONObject());
    // Starts with every channel set, so the single bit left afterwards shows that reading replaces
    // the set instead of adding to it.
    ChannelBitmask back(0xFFFFFFu);
    ASSERT_TRUE(back.fromJSON(some));
    EXPECT_EQ(back.word(), 0x4u);

    // Only two members count: "Albedo" gives bit 2 and "Occlusion" gives bit 7, together 0x84. The
    // unknown name, the false member and the number 1 in place of a boolean are passed over
    // without failing the read.
    JSONObject hand;
    hand.initStorage();
    hand.set("Albedo", true);
    hand.set("Occlusion", true);
    hand.set("Foo", true);
    hand.set("Normal", false);
    hand.set("Roughness", 1);
    ChannelBitmask mask(0xFFu);
    ASSERT_TRUE(mask.fromJSON(hand));
    EXPECT_EQ(mask.word(), (1u << 2) | (1u << 7));

    // An object with storage but no members is a valid empty set and clears the mask. An object
    // without storage is refused below and leaves the mask at 0x6.
    JSONObject empty;
    empty.initStorage();
    ASSERT_TRUE(mask.fromJSON(empty));
    EXPECT_EQ(mask.word(), 0u);
    mask = ChannelBitmask(0x6u);
    EXPECT_FALSE(mask.fromJSON(JSONObject()));
    EXPECT_EQ(mask.word(), 0x6u);

    // An existing object keeps its other members and gets the channel members set.
    JSONObject target;
    target.initStorage();
    target.set("name", "preset");
    // This member already exists with the opposite value. It has to be overwritten, not added
    // again, so the count is 24 channels plus "name", 25 in all.
    target.set("Albedo", false);
    const JSONObject result = ChannelBitmask(1u << 2).toJSON(target);
    EXPECT_EQ(result.getChildCount(), 25);
    // Reads through the caller's own handle, not the returned one, to show that toJSON wrote into
    // the storage it was given.
    EXPECT_TRUE(target.get("Albedo", value));
    EXPECT_TRUE(value);
}

}  // namespace
}  // namespace qorv
