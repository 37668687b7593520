#pragma once

// The text engine under Font: reads a font file (gui/text/SlugFormat.h), decodes UTF-8,
// measures, breaks lines and builds the glyph quads the slug shader draws. Needs no
// device, so layout can be measured anywhere (tests, tools/fontc measure).
//
// Metrics, for a font size s in points:
// - a character advances (advance + kerning with the next character − 0.01) × s, the
//   advance and kerning in ems, −0.01 the theme's letter spacing;
// - lines break at line feed, and where a line would exceed the maximum width at the
//   last space (dropped), "-" or "/" (kept) of the line; a word wider than the width is
//   not broken; at most kMaxLines lines (later text is not laid out);
// - the first baseline is y = 0, each further line 1.2 × s lower;
// - measured widths are rounded up to whole points; the height is
//   max(1, lines) × 1.2 × s.
//
// Text is UTF-8; malformed sequences decode to U+FFFD. Thread-safe for reading once
// loaded.

#include "core/Function.h"
#include "gui/text/SlugFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class TextEngine {
public:
    static constexpr int kMaxLines = 256;
    static constexpr float kLineSpacing = 1.2f;
    static constexpr float kLetterSpacing = -0.01f;
    // The maximum width when not wrapping.
    static constexpr float kNoWrap = 1e12f;

    // One glyph-quad corner as the slug shader reads it (68 bytes).
    struct Vertex {
        float position[4];  // x, y (points), atlas u, v (texels)
        float atlasRect[4];  // the glyph's atlas cell x0, y0, x1, y1 (texels)
        float transform[4];  // the glyph's 2x2 transform (ems to points), row major
        float glyph[4];  // glyph index, atlas pixels per em, spread (atlas pixels), 0
        uint8_t color[4];  // RGBA8, multiplied by the draw colour
    };
    static_assert(sizeof(Vertex) == 68);

    struct Line {
        uint32_t begin = 0;  // byte offsets into the text
        uint32_t end = 0;  // excludes a breaking space or line feed
        float width = 0.0f;  // points, not rounded
    };

    // Text geometry: four vertices and six indices per glyph with an outline.
    struct Geometry {
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        uint32_t triangleCount() const { return uint32_t(indices.size() / 3); }
        // 16-bit indices serve below 65,536 vertices.
        bool needs32BitIndices() const { return vertices.size() >= 65536; }
    };

    // Maps a glyph's position along a single line to its placement: arguments are the
    // glyph's x and y, the line's width and the line spacing (points); the result is
    // a column-major 4x4 matrix whose translation places the glyph and whose upper-left
    // 2x2 part (times the size) transforms it.
    using GlyphTransform = Function<void(float x, float y, float width, float spacing, float out[16])>;

    // Reads a font file from memory (copied). False with the reason in error when it is
    // not a font this engine can use; the engine is then empty.
    bool load(const uint8_t* data, size_t size, std::string& error);
    bool loadFile(const char* path, std::string& error);
    bool isLoaded() const { return mLoaded; }
    const slug::FontHeader& header() const { return mHeader; }
    // Curve and band texel data inside the file, with their sizes in texels.
    const uint8_t* curveTexels(int32_t& width, int32_t& height, bool& float32) const;
    const uint8_t* bandTexels(int32_t& width, int32_t& height) const;
    const std::vector<uint8_t>& fileData() const { return mData; }

    // UTF-8 to code points; each malformed or truncated sequence gives one U+FFFD.
    // offsets (optional) receives each code point's first byte, and one more entry
    // holding the length.
    static void decodeUTF8(const char* text, size_t length, std::vector<uint32_t>& codePoints,
                           std::vector<uint32_t>* offsets = nullptr);
    // The byte offset of the character boundary after / before offset (stepping whole
    // UTF-8 characters; clamped to 0..length).
    static size_t nextCharacter(const char* text, size_t length, size_t offset);
    static size_t previousCharacter(const char* text, size_t offset);

    uint32_t glyphOf(uint32_t codePoint) const;
    const slug::GlyphRecord* glyph(uint32_t index) const;
    // Kerning of the pair in ems (0 when the font has none).
    float kerning(uint32_t left, uint32_t right) const;

    // Lines of the first maxChars characters of text.
    void breakLines(const char* text, uint32_t maxChars, float size, float maxWidth, std::vector<Line>& lines) const;
    // maxWidth ≤ 0 means no wrapping. width 0 for an empty text.
    void measure(const char* text, uint32_t maxChars, float size, float wrapWidth, float& width, float& height,
                 int* lineCount = nullptr) const;
    // Widths of every prefix of a single line of text that ends on a character boundary,
    // as measure would give them unrounded: offsets[i] is the prefix's byte length and
    // widths[i] its width (one pass, where measuring each prefix would take quadratic
    // time).
    void prefixWidths(const char* text, float size, std::vector<uint32_t>& offsets, std::vector<float>& widths) const;
    // The quads of text: lines as breakLines makes them.
    void build(const char* text, float size, float wrapWidth, Geometry& out) const;
    // One line, each glyph placed by transform (null: every glyph at the origin, scaled
    // by the size).
    void buildTransformed(const char* text, float size, const GlyphTransform* transform, Geometry& out) const;

private:
    struct Advances {
        std::vector<uint32_t> glyphs;
        std::vector<uint32_t> offsets;  // byte offset of each character, plus the end
        std::vector<uint32_t> codePoints;
        std::vector<float> advance;  // points, kerning with the next included
    };
    void advances(const char* text, uint32_t maxChars, float size, Advances& out) const;
    void breakAdvances(const Advances& a, float maxWidth, std::vector<Line>& lines) const;
    void addGlyph(uint32_t glyphIndex, const float matrix[4], float penX, float penY, Geometry& out) const;

    std::vector<uint8_t> mData;
    slug::FontHeader mHeader{};
    const slug::GlyphRecord* mGlyphs = nullptr;
    const slug::MapEntry* mMap = nullptr;
    const slug::KernEntry* mKerns = nullptr;
    bool mLoaded = false;
};

}  // namespace qorv
