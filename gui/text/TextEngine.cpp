/*
 * Loads a font file into memory, checks it once in full, and turns UTF-8 text into line breaks,
 * measurements and textured glyph quads. load() copies the bytes and keeps pointers into that
 * copy; glyph lookup and geometry building do their work only once it has set mLoaded. Text flows
 * through decodeUTF8() into advances(), which yields one glyph and one kerned advance per
 * character, and then through breakAdvances() into lines. measure() and build() share those two
 * steps, so measured and drawn wrapping agree for the same text, size and wrap width. Character
 * positions are byte offsets into the caller's string.
 */
#include "gui/text/TextEngine.h"

#include "core/FileStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
// 512 MiB, checked before loadFile() allocates its buffer.
constexpr int64_t kMaxFontFileBytes = int64_t(512) << 20;

// Does no bounds check: the caller must know that at + 3 lies inside the data. Assembling single
// bytes makes the result independent of the host's byte order and of alignment.
uint32_t readU32(const std::vector<uint8_t>& d, uint32_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

int32_t readI32(const std::vector<uint8_t>& d, uint32_t at) { return int32_t(readU32(d, at)); }

// A table of count records of size bytes at offset lies inside the file, aligned.
bool tableFits(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize)
{
    // No table may start before byte 128 (80 + 48), so none overlaps the headers. Alignment to 4
    // matters because load() casts the offsets to record pointers. The 64-bit parameters keep
    // offset + count * size from wrapping for 32-bit header values.
    return offset % 4 == 0 && offset >= slug::kFontHeaderOffset + sizeof(slug::FontHeader) &&
           offset + count * size <= fileSize;
}

// Also bounds the magnitude below one million, so later products with a text size stay in a
// sensible range.
bool finite(float v) { return std::isfinite(v) && std::fabs(v) < 1e6f; }

// Characters after which a line may break. breakAdvances() leaves the breaking space out of the
// line but keeps '-' and '/' at its end.
bool isSoftBreak(uint32_t c) { return c == ' ' || c == '-' || c == '/'; }

}  // namespace

bool TextEngine::load(const uint8_t* data, size_t size, std::string& error)
{
    // A load attempt drops the previous font even if it fails. The table pointers refer to mData,
    // so they are cleared before its contents are replaced.
    mLoaded = false;
    mGlyphs = nullptr;
    mMap = nullptr;
    mKerns = nullptr;
    mData.assign(data, data + size);
    // mLoaded stays false on this path, which keeps the lookups away from table pointers that may
    // already have been set when mData is cleared.
    const auto fail = [&](const char* why) {
        error = why;
        mData.clear();
        return false;
    };
    // Has to come first: the header reads below do not check their own bounds.
    if (size < slug::kFontHeaderOffset + sizeof(slug::FontHeader))
        return fail("file too short for its header");
    if (readU32(mData, slug::kFieldMagic) != slug::kMagic)
        return fail("not a font file (bad magic)");
    if (readU32(mData, slug::kFieldVersion) != slug::kVersion)
        return fail("unsupported font file version");
    if (readU32(mData, slug::kFieldFileSize) != size)
        return fail("file size does not match its header (truncated?)");

    const bool float32 = readU32(mData, slug::kFieldCurveFormat) == slug::kFormatFloat4;
    const int32_t cw = readI32(mData, slug::kFieldCurveWidth), ch = readI32(mData, slug::kFieldCurveHeight);
    const int32_t bw = readI32(mData, slug::kFieldBandWidth), bh = readI32(mData, slug::kFieldBandHeight);
    // Sides are read as signed numbers, so a value with the top bit set shows up as negative and
    // is refused here, before the casts to unsigned below.
    const auto sideOk = [](int32_t v) { return v > 0 && v <= slug::kMaxTextureSide; };
    if (!sideOk(cw) || !sideOk(ch) || !sideOk(bw) || !sideOk(bh))
        return fail("texture size out of range");
    const uint64_t curveOffset = readU32(mData, slug::kFieldCurveOffset);
    const uint64_t curveBytes = readU32(mData, slug::kFieldCurveBytes);
    const uint64_t bandOffset = readU32(mData, slug::kFieldBandOffset);
    const uint64_t bandBytes = readU32(mData, slug::kFieldBandBytes);
    // The product needs 64 bits: 16384 x 16384 texels of 16 bytes are 2^32 bytes, which would wrap
    // to 0 in 32 bits. A 1024 x 512 half-float atlas must state exactly 4194304 bytes.
    if (curveBytes != uint64_t(cw) * uint64_t(ch) * (float32 ? 16u : 8u) || bandBytes != uint64_t(bw) * uint64_t(bh) * 4u)
        return fail("texel byte counts do not match the texture sizes");
    if (!tableFits(curveOffset, curveBytes, 1, size) || !tableFits(bandOffset, bandBytes, 1, size))
        return fail("texel data lies outside the file");

    std::memcpy(&mHeader, mData.data() + slug::kFontHeaderOffset, sizeof(mHeader));
    const slug::FontHeader& h = mHeader;
    // Written as !(x > 0) rather than x <= 0 so that a NaN fails too.
    if (!finite(h.ascent) || !finite(h.descent) || !(h.atlasEmPixels > 0.0f) || !finite(h.atlasEmPixels) ||
        !(h.spreadPixels >= 0.0f) || !finite(h.spreadPixels))
        return fail("bad font metrics");
    // At least one glyph is required because the fallback index must name one; the character map
    // and the kerning table may be empty. 0x110000 is the number of Unicode code points.
    if (h.glyphCount == 0 || h.glyphCount > slug::kMaxGlyphs || h.mapCount > 0x110000 || h.kernCount > slug::kMaxKerns)
        return fail("table counts out of range");
    if (!tableFits(h.glyphOffset, h.glyphCount, sizeof(slug::GlyphRecord), size) ||
        !tableFits(h.mapOffset, h.mapCount, sizeof(slug::MapEntry), size) ||
        !tableFits(h.kernOffset, h.kernCount, sizeof(slug::KernEntry), size))
        return fail("a table lies outside the file");
    // Together with the map check below, this guarantees that glyphOf() returns a valid index once
    // a font is loaded.
    if (h.fallbackGlyph >= h.glyphCount)
        return fail("fallback glyph out of range");

    // The records are used in place, without conversion, so the host must be little endian like
    // the file. The pointers hold only as long as mData is left alone.
    mGlyphs = reinterpret_cast<const slug::GlyphRecord*>(mData.data() + h.glyphOffset);
    mMap = reinterpret_cast<const slug::MapEntry*>(mData.data() + h.mapOffset);
    mKerns = reinterpret_cast<const slug::KernEntry*>(mData.data() + h.kernOffset);
    for (uint32_t i = 0; i < h.glyphCount; ++i) {
        const slug::GlyphRecord& g = mGlyphs[i];
        if (!finite(g.advance) || !finite(g.x0) || !finite(g.y0) || !finite(g.x1) || !finite(g.y1))
            return fail("bad glyph metrics");
        // The sums are taken in 32 bits, so a 16-bit position plus a 16-bit size cannot wrap past
        // the check.
        if (uint32_t(g.atlasX) + g.atlasWidth > uint32_t(cw) || uint32_t(g.atlasY) + g.atlasHeight > uint32_t(ch))
            return fail("glyph outside the atlas");
    }
    // Strictly ascending code points are what the binary search in glyphOf() relies on; this also
    // rules out duplicates.
    for (uint32_t i = 0; i < h.mapCount; ++i)
        if (mMap[i].glyph >= h.glyphCount || (i > 0 && mMap[i].codePoint <= mMap[i - 1].codePoint))
            return fail("bad character map");
    for (uint32_t i = 0; i < h.kernCount; ++i) {
        const slug::KernEntry& k = mKerns[i];
        // The same packed key as in kerning(): left 3 and right 5 give 0x00030005, so entries sort
        // by left glyph first, then by right. A different order here would break that search.
        const uint32_t key = uint32_t(k.left) << 16 | k.right;
        const uint32_t previous = i > 0 ? (uint32_t(mKerns[i - 1].left) << 16 | mKerns[i - 1].right) : 0;
        if (k.left >= h.glyphCount || k.right >= h.glyphCount || !finite(k.value) || (i > 0 && key <= previous))
            return fail("bad kerning table");
    }
    // Set last, after every check has passed, since the accessors take it as proof that offsets
    // and indices are in range.
    mLoaded = true;
    return true;
}

// Failing to open or read the file leaves a previously loaded font in use; only once load() is
// reached is the old one dropped.
bool TextEngine::loadFile(const char* path, std::string& error)
{
    FileStream file;
    if (!path || !file.open(path, FileStream::Read)) {
        error = "cannot open the file";
        return false;
    }
    const int64_t length = file.length();
    if (length <= 0 || length > kMaxFontFileBytes) {
        error = "not a regular file of a font's size";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (file.read(bytes.data(), length) != length) {
        error = "cannot read the file";
        return false;
    }
    return load(bytes.data(), bytes.size(), error);
}

// The pointer leads into the engine's own copy of the file and is invalid after the next load().
// Offset and size need no check here because load() has compared them with the file.
const uint8_t* TextEngine::curveTexels(int32_t& width, int32_t& height, bool& float32) const
{
    if (!mLoaded)
        return width = height = 0, float32 = false, nullptr;
    width = readI32(mData, slug::kFieldCurveWidth);
    height = readI32(mData, slug::kFieldCurveHeight);
    float32 = readU32(mData, slug::kFieldCurveFormat) == slug::kFormatFloat4;
    return mData.data() + readU32(mData, slug::kFieldCurveOffset);
}

const uint8_t* TextEngine::bandTexels(int32_t& width, int32_t& height) const
{
    if (!mLoaded)
        return width = height = 0, nullptr;
    width = readI32(mData, slug::kFieldBandWidth);
    height = readI32(mData, slug::kFieldBandHeight);
    return mData.data() + readU32(mData, slug::kFieldBandOffset);
}

// ---- UTF-8 ----

void TextEngine::decodeUTF8(const char* text, size_t length, std::vector<uint32_t>& codePoints,
                            std::vector<uint32_t>* offsets)
{
    codePoints.clear();
    // When requested, offsets gets one entry per character plus a final one equal to length, so
    // character i always spans offsets[i] to offsets[i + 1].
    if (offsets)
        offsets->clear();
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const size_t start = i;
        const unsigned char c = s[i];
        // Bytes that match no branch below (stray continuation bytes, C0, C1, F5 and up) keep this
        // value with n = 0, and so consume one byte each.
        uint32_t cp = kReplacement;
        size_t n = 0;
        uint32_t min = 0;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F, n = 1, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F, n = 2, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07, n = 3, min = 0x10000;
        }
        ++i;
        if (n > 0) {
            size_t k = 0;
            // Stops at the first byte that is not a continuation without consuming it, so a
            // cut-off sequence does not swallow the character after it. For E2 82 AC, cp goes 0x2,
            // 0x82, 0x20AC.
            while (k < n && i < length && (s[i] & 0xC0) == 0x80) {
                cp = cp << 6 | (s[i] & 0x3F);
                ++i;
                ++k;
            }
            // Refuses truncated sequences, overlong forms, surrogates and values past the Unicode
            // range. E0 80 80 decodes to 0, below its minimum of 0x800, and becomes one
            // replacement for all three bytes.
            if (k < n || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = kReplacement;
        }
        codePoints.push_back(cp);
        if (offsets)
            offsets->push_back(uint32_t(start));
    }
    if (offsets)
        offsets->push_back(uint32_t(length));
}

size_t TextEngine::nextCharacter(const char* text, size_t length, size_t offset)
{
    if (!text || offset >= length)
        return length;
    std::vector<uint32_t> cps, offsets;
    // Decode from the offset: the first character's extent is the step.
    const size_t window = std::min<size_t>(4, length - offset);
    // Four bytes are enough, as no sequence is longer. For C3 A9 61 the offsets are 0, 2, 3, so
    // the step is 2; an invalid byte gives a step of 1, so the result always moves forward.
    decodeUTF8(text + offset, window, cps, &offsets);
    return offset + (offsets.size() > 1 ? offsets[1] : window);
}

size_t TextEngine::previousCharacter(const char* text, size_t offset)
{
    if (!text || offset == 0)
        return 0;
    // Step back over at most three continuation bytes to a lead byte; if what starts
    // there does not end exactly at offset, step one byte.
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t start = offset - 1;
    for (int k = 0; k < 3 && start > 0 && (s[start] & 0xC0) == 0x80; ++k)
        --start;
    // Passing offset as the length hides everything behind it. For "a" followed by a stray 80 and
    // offset 2, start goes back to 0, but the character there ends at 1, so the result is 1.
    return nextCharacter(text, offset, start) == offset ? start : offset - 1;
}

// ---- Glyphs ----

uint32_t TextEngine::glyphOf(uint32_t codePoint) const
{
    if (!mLoaded)
        return 0;
    const slug::MapEntry* end = mMap + mHeader.mapCount;
    const slug::MapEntry* it = std::lower_bound(
        mMap, end, codePoint, [](const slug::MapEntry& e, uint32_t cp) { return e.codePoint < cp; });
    // lower_bound gives the first entry not below the code point, which may be a different one,
    // hence the equality test.
    return it != end && it->codePoint == codePoint ? it->glyph : mHeader.fallbackGlyph;
}

const slug::GlyphRecord* TextEngine::glyph(uint32_t index) const
{
    return mLoaded && index < mHeader.glyphCount ? &mGlyphs[index] : nullptr;
}

float TextEngine::kerning(uint32_t left, uint32_t right) const
{
    // Larger indices would not fit the 16-bit halves of the key and could match another pair.
    if (!mLoaded || left > 0xFFFF || right > 0xFFFF)
        return 0.0f;
    const uint32_t key = left << 16 | right;
    const slug::KernEntry* end = mKerns + mHeader.kernCount;
    const slug::KernEntry* it = std::lower_bound(mKerns, end, key, [](const slug::KernEntry& e, uint32_t k) {
        return (uint32_t(e.left) << 16 | e.right) < k;
    });
    return it != end && it->left == left && it->right == right ? it->value : 0.0f;
}

// ---- Layout ----

void TextEngine::advances(const char* text, uint32_t maxChars, float size, Advances& out) const
{
    // Null text counts as empty.
    const size_t length = text ? std::strlen(text) : 0;
    decodeUTF8(text, length, out.codePoints, &out.offsets);
    if (out.codePoints.size() > maxChars) {
        out.codePoints.resize(maxChars);
        // Keeps one offset more than characters: the start of the first dropped character becomes
        // the end of the kept text.
        out.offsets.resize(size_t(maxChars) + 1);
    }
    const size_t n = out.codePoints.size();
    out.glyphs.resize(n);
    out.advance.resize(n);
    // All glyphs are resolved before any advance is computed, because kerning looks at the glyph
    // to the right. A newline gets the fallback glyph only as a filler; its advance is zero and
    // the drawing code passes over it.
    for (size_t i = 0; i < n; ++i)
        out.glyphs[i] = out.codePoints[i] == '\n' ? mHeader.fallbackGlyph : glyphOf(out.codePoints[i]);
    for (size_t i = 0; i < n; ++i) {
        if (out.codePoints[i] == '\n') {
            out.advance[i] = 0.0f;
            continue;
        }
        const slug::GlyphRecord* g = glyph(out.glyphs[i]);
        // Kerning does not reach across a newline or past the last kept character.
        const bool pair = i + 1 < n && out.codePoints[i + 1] != '\n';
        const float kern = pair ? kerning(out.glyphs[i], out.glyphs[i + 1]) : 0.0f;
        out.advance[i] = ((g ? g->advance : 0.0f) + kern + kLetterSpacing) * size;
    }
}

// Greedy wrapping over ready-made advances. With every advance 10 and maxWidth 35, "ab cd" breaks
// when c would reach 40: the lines are bytes 0 to 2 and 3 to 5, each 20 wide. A word without a
// soft break is not split and may exceed maxWidth.
void TextEngine::breakAdvances(const Advances& a, float maxWidth, std::vector<Line>& lines) const
{
    lines.clear();
    const size_t n = a.codePoints.size();
    size_t start = 0;  // character index of the line's start
    float width = 0.0f;
    // The line's last soft break: the character index where the line would end and
    // where the next would start, and the width up to that end.
    bool haveBreak = false;
    size_t breakEnd = 0, breakNext = 0;
    float breakWidth = 0.0f;
    const auto push = [&](size_t end, float w) {
        if (int(lines.size()) < kMaxLines)
            lines.push_back({a.offsets[start], a.offsets[end], w});
    };
    // Text beyond kMaxLines is dropped, not joined to the last line.
    for (size_t i = 0; i < n && int(lines.size()) < kMaxLines; ++i) {
        const uint32_t c = a.codePoints[i];
        if (c == '\n') {
            push(i, width);
            start = i + 1;
            width = 0.0f;
            haveBreak = false;
            continue;
        }
        // A space may hang past the width: it is where the line breaks, not what breaks it.
        if (c != ' ' && width + a.advance[i] > maxWidth && haveBreak) {
            push(breakEnd, breakWidth);
            float rest = 0.0f;
            // Characters since the break have already been counted into the old line, so their
            // advances are summed again for the new one. None of them is a soft break, which is
            // why haveBreak can be cleared.
            for (size_t k = breakNext; k < i; ++k)
                rest += a.advance[k];
            start = breakNext;
            width = rest;
            haveBreak = false;
        }
        width += a.advance[i];
        if (isSoftBreak(c)) {
            haveBreak = true;
            if (c == ' ') {
                breakEnd = i;
                breakWidth = width - a.advance[i];
            } else {
                breakEnd = i + 1;
                breakWidth = width;
            }
            breakNext = i + 1;
        }
    }
    // Runs for empty text and after a trailing newline too, giving an empty last line on which a
    // caret can stand.
    if (int(lines.size()) < kMaxLines)
        push(n, width);
}

void TextEngine::breakLines(const char* text, uint32_t maxChars, float size, float maxWidth,
                            std::vector<Line>& lines) const
{
    Advances a;
    advances(text, maxChars, size, a);
    // A width of zero or less means no wrapping; newlines still break.
    breakAdvances(a, maxWidth > 0.0f ? maxWidth : kNoWrap, lines);
}

void TextEngine::measure(const char* text, uint32_t maxChars, float size, float wrapWidth, float& width,
                         float& height, int* lineCount) const
{
    std::vector<Line> lines;
    breakLines(text, maxChars, size, wrapWidth, lines);
    width = 0.0f;
    for (const Line& line : lines)
        width = std::max(width, std::ceil(line.width));
    height = float(std::max<size_t>(1, lines.size())) * size * kLineSpacing;
    if (lineCount)
        *lineCount = int(lines.size());
}

void TextEngine::prefixWidths(const char* text, float size, std::vector<uint32_t>& offsets,
                              std::vector<float>& widths) const
{
    Advances a;
    advances(text, 0xFFFFFFFFu, size, a);
    const size_t n = a.codePoints.size();
    offsets.assign(a.offsets.begin(), a.offsets.end());
    // widths[k] is the width of the first k characters, so there is one entry more than characters
    // and the first is 0. Newlines add nothing and do not restart the count.
    widths.assign(n + 1, 0.0f);
    float kerned = 0.0f;  // advances with kerning of the characters before the last
    for (size_t k = 1; k <= n; ++k) {
        // The prefix's last character has no right neighbour: no kerning for it.
        const size_t last = k - 1;
        const slug::GlyphRecord* g = glyph(a.glyphs[last]);
        const float alone = a.codePoints[last] == '\n' ? 0.0f : ((g ? g->advance : 0.0f) + kLetterSpacing) * size;
        // Leaving letter spacing aside, two glyphs of advance 0.6 with kerning -0.1 at size 10
        // give 0, 6, 11: the first counts 6 while it is last, but 5 once the second follows.
        widths[k] = kerned + alone;
        kerned += a.advance[last];
    }
}

void TextEngine::addGlyph(uint32_t glyphIndex, const float m[4], float penX, float penY, Geometry& out) const
{
    const slug::GlyphRecord* g = glyph(glyphIndex);
    // Glyphs without an outline, such as a space, add no quad; the caller still moves the pen.
    if (!g || g->atlasWidth == 0 || g->atlasHeight == 0)
        return;
    // Geometry is appended, so indices must start from the vertices already present.
    const uint32_t base = uint32_t(out.vertices.size());
    const float ax0 = g->atlasX, ay0 = g->atlasY, ax1 = ax0 + g->atlasWidth, ay1 = ay0 + g->atlasHeight;
    // Atlas rows run downward from the glyph's top.
    const float corners[4][4] = {{g->x0, g->y0, ax0, ay1}, {g->x1, g->y0, ax1, ay1}, {g->x1, g->y1, ax1, ay0},
                                 {g->x0, g->y1, ax0, ay0}};
    for (const auto& c : corners) {
        Vertex v{};
        // m is a 2 x 2 matrix stored by rows that takes ems to output units; it includes the text
        // size.
        v.position[0] = penX + m[0] * c[0] + m[1] * c[1];
        v.position[1] = penY + m[2] * c[0] + m[3] * c[1];
        v.position[2] = c[2];
        v.position[3] = c[3];
        // All four corners carry the same rectangle, matrix and glyph data; only the position and
        // atlas coordinates differ.
        v.atlasRect[0] = ax0, v.atlasRect[1] = ay0, v.atlasRect[2] = ax1, v.atlasRect[3] = ay1;
        std::memcpy(v.transform, m, sizeof(v.transform));
        v.glyph[0] = float(glyphIndex);
        v.glyph[1] = mHeader.atlasEmPixels;
        v.glyph[2] = mHeader.spreadPixels;
        v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
        out.vertices.push_back(v);
    }
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
        out.indices.push_back(base + k);
}

void TextEngine::build(const char* text, float size, float wrapWidth, Geometry& out) const
{
    out.vertices.clear();
    out.indices.clear();
    if (!mLoaded || !text)
        return;
    Advances a;
    advances(text, 0xFFFFFFFFu, size, a);
    std::vector<Line> lines;
    breakAdvances(a, wrapWidth > 0.0f ? wrapWidth : kNoWrap, lines);
    const float m[4] = {size, 0.0f, 0.0f, size};
    size_t i = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        // Skips what lies between two lines: the space or newline at which the previous one ended.
        while (i < a.codePoints.size() && a.offsets[i] < lines[l].begin)
            ++i;
        float x = 0.0f;
        // y points up, so later lines get more negative values; the first baseline is at 0.
        const float y = -float(l) * kLineSpacing * size;
        for (; i < a.codePoints.size() && a.offsets[i] < lines[l].end; ++i) {
            addGlyph(a.glyphs[i], m, x, y, out);
            x += a.advance[i];
        }
    }
}

void TextEngine::buildTransformed(const char* text, float size, const GlyphTransform* transform, Geometry& out) const
{
    out.vertices.clear();
    out.indices.clear();
    if (!mLoaded || !text)
        return;
    Advances a;
    advances(text, 0xFFFFFFFFu, size, a);
    float width = 0.0f;
    // The total is needed before the first glyph because the callback receives it each time,
    // together with the glyph's own x.
    for (float w : a.advance)
        width += w;
    const float spacing = std::round(size * kLineSpacing);
    float x = 0.0f;
    for (size_t i = 0; i < a.codePoints.size(); ++i) {
        // This variant does not wrap, and a newline only vanishes: what follows continues on the
        // same line.
        if (a.codePoints[i] == '\n')
            continue;
        float px = 0.0f, py = 0.0f;
        float m[4] = {size, 0.0f, 0.0f, size};
        if (transform && *transform) {
            float out16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            (*transform)(x, 0.0f, width, spacing, out16);
            // The matrix's translation becomes the pen position, so the callback has to work the x
            // it was given into it.
            px = out16[12];
            py = out16[13];
            // Column-major: element (row r, column c) at c * 4 + r.
            m[0] = out16[0] * size, m[1] = out16[4] * size, m[2] = out16[1] * size, m[3] = out16[5] * size;
        }
        addGlyph(a.glyphs[i], m, px, py, out);
        x += a.advance[i];
    }
}

}  // namespace qorv
