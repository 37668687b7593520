/*
 * Exercises a font's measuring, its shared cache of compiled strings, middle truncation and
 * wrapping against one real font file. The fixture gives each of its tests a freshly loaded font,
 * so cache contents and settings never carry over between them. Printing serves mainly to fill the
 * cache, which the tests then inspect by text. The last test stands outside the fixture because it
 * needs a font whose load failed.
 */
#include "gui/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qorv {
namespace {

// Tests run in the program's folder, where the build placed the fonts.
constexpr const char* kFont = "data/gui/font/segoeui.slug";

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        font.load(kFont);
        // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on a
        // loaded font.
        ASSERT_TRUE(font.isLoaded());
    }
    Font font;
};

TEST_F(FontTest, MetricsOfTheDefaultSize)
{
    EXPECT_EQ(font.getSize(), 12.0f);
    // 1.2 x 12 = 14.4 rounds to 14 here, while the bounds below keep the unrounded 14.4. At size
    // 24, 28.8 rounds to 29.
    EXPECT_EQ(font.getLineSpacing(), 14.0f);
    float w = -1, h = -1;
    font.getStringBounds(w, h, "");
    EXPECT_EQ(w, 0.0f);
    EXPECT_FLOAT_EQ(h, 14.4f);
    font.setSize(24);
    EXPECT_EQ(font.getLineSpacing(), 29.0f);
    // Measuring the first characters counts characters, not bytes.
    EXPECT_EQ(font.getStringWidth("\xC3\xA9\xC3\xA9", 1), font.getStringWidth("\xC3\xA9"));
}

TEST_F(FontTest, CacheEvictsTheEarliestInsertion)
{
    for (int i = 0; i < 50; ++i)
        font.print(("string " + std::to_string(i)).c_str());
    Font::SlugCache* cache = font.getCache();
    EXPECT_EQ(cache->size(), 50u);
    font.print("string 0");  // a hit: the stamp is not refreshed
    // The 51st distinct text meets a full cache of 50, so one entry must go.
    font.print("string 50");
    EXPECT_EQ(cache->size(), 50u);
    EXPECT_EQ(cache->find("string 0"), nullptr) << "first in, first out, even when printed last";
    EXPECT_NE(cache->find("string 1"), nullptr);
    EXPECT_NE(cache->find("string 50"), nullptr);

    Font small = font;
    small.setMaxCacheSize(2);  // shared with the copy
    small.print("another");
    EXPECT_LE(cache->size(), 50u);
    // The limit lives in the cache, so setting it through the copy also binds the original font.
    EXPECT_EQ(cache->maxSize, 2);
}

TEST_F(FontTest, CopiesShareTheCacheUntilTheirSettingsChange)
{
    Font copy = font;
    copy.print("shared");
    EXPECT_EQ(font.getCache(), copy.getCache());
    EXPECT_NE(font.getCache()->find("shared"), nullptr);
    copy.setColor(1, 0, 0, 1);  // colour is a draw parameter
    EXPECT_EQ(font.getCache(), copy.getCache());
    // Glyph quads depend on the size, so the copy must leave a shared cache that already holds
    // entries.
    copy.setSize(20);
    EXPECT_NE(font.getCache(), copy.getCache());
    EXPECT_EQ(copy.getCache()->size(), 0u);
    Font::SlugCache* before = font.getCache();
    Font empty;
    Font::SlugCache* emptyCache = empty.getCache();
    empty.setWrapWidth(50);  // nothing cached: the cache stays
    EXPECT_EQ(empty.getCache(), emptyCache);
    EXPECT_EQ(font.getCache(), before);
}

TEST_F(FontTest, TruncationShortensInTheMiddle)
{
    const std::string text = "A rather long window title";
    const float full = std::ceil(font.getStringWidth(text.c_str()));
    EXPECT_EQ(font.createTruncatedString(text, full), text);
    EXPECT_EQ(font.createTruncatedString(text, 0), "");
    // The shortest result is three characters plus the dots; one point less than that must give an
    // empty string.
    const float tooNarrow = font.getStringWidth("XXX") + font.getStringWidth("...") - 1;
    EXPECT_EQ(font.createTruncatedString(text, tooNarrow), "");
    const std::string cut = font.createTruncatedString(text, full * 0.6f);
    EXPECT_NE(cut.find("..."), std::string::npos);
    EXPECT_EQ(cut.substr(0, 3), "A r");
    EXPECT_LE(font.getStringWidth(cut.c_str()), full * 0.6f + 1);
    // Multi-byte characters are removed whole.
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    // Ten two-byte characters, five points too wide: a cut inside a pair would decode to U+FFFD.
    const std::string shorter = font.createTruncatedString(accents, std::ceil(font.getStringWidth(accents.c_str())) - 5);
    std::vector<uint32_t> cps;
    TextEngine::decodeUTF8(shorter.data(), shorter.size(), cps);
    for (uint32_t cp : cps)
        EXPECT_NE(cp, 0xFFFDu) << shorter;
}

TEST_F(FontTest, WrapTurnsSpacesIntoLineFeeds)
{
    font.setWrapWidth(60);
    std::string text = "one two three four five six";
    // Wrapping overwrites single bytes in place, so the length stays the same.
    font.wrap(text.data());
    EXPECT_NE(text.find('\n'), std::string::npos);
    size_t start = 0;
    while (start < text.size()) {
        // For the last line find returns npos, which min turns into the text's length.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find(' ') != std::string::npos) {  // a single word may exceed the width
            Font unwrapped = font;
            unwrapped.setWrapWidth(-1);
            EXPECT_LE(unwrapped.getStringWidth(line.c_str()), 60.0f + 1) << line;
        }
        start = end + 1;
    }
    std::string word = "Supercalifragilistic";
    font.wrap(word.data());
    EXPECT_EQ(word, "Supercalifragilistic");
}

TEST(FontFileTest, AMissingOrBadFileGivesAFontWithoutResource)
{
    Font font;
    font.load("data/gui/font/missing.slug");
    EXPECT_FALSE(font.isLoaded());
    font.print("drawn as nothing");
    float w, h;
    font.getStringBounds(w, h, "abc");
    // w starts uninitialised, so the zero shows that it is written even without a font.
    EXPECT_EQ(w, 0.0f);
}

}  // namespace
}  // namespace qorv
