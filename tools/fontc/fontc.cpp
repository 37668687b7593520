// fontc: the GUI's font compiler and measuring tool.
//
//   fontc build FONT.ttf OUT.slug   compiles a TrueType font into the GUI's font file
//                                   (gui/text/SlugFormat.h): Latin-1 and the symbols the UI
//                                   uses, a signed-distance atlas, advances, kerning
//   fontc measure FONT.slug SIZE TEXT [WRAP]
//                                   prints "width height lines" as the GUI measures TEXT
//
// Output is the same bytes on every run for the same input. Exit status 0 on success,
// 1 with a message on standard error otherwise.
#include "gui/text/SlugFormat.h"
#include "gui/text/TextEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace qorv;

constexpr int kEmPixels = 48;
// How far the distance field reaches beyond the outline, in atlas pixels. The renderer and the
// header both take it from here, so that the two agree.
constexpr int kSpreadPixels = 8;
constexpr int kAtlasWidth = 1024;
// Even, so a glyph's two band texels never fall on different rows; one row holds 512 glyphs.
constexpr int kBandWidth = 1024;

// The characters every font file holds beyond Latin-1.
const uint32_t kSymbols[] = {
    0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2122, 0x2190, 0x2191, 0x2192,
    0x2193, 0x2212, 0x221E, 0x2248, 0x2260, 0x2264, 0x2265, 0x25B2, 0x25B6, 0x25BC, 0x25C0, 0x25CF, 0x2713,
    0x2715, 0x2318, 0x21E7, 0x2325, 0xFFFD,
};

int fail(const char* what, const char* detail = "")
{
    std::fprintf(stderr, "fontc: %s%s%s\n", what, *detail ? ": " : "", detail);
    return 1;
}

// Moves the exponent from bias 127 to bias 15 and cuts the mantissa from 23 to 10 bits. 1.0 has
// the exponent 127, which becomes 15 and gives 0x3C00; 128 / 255 gives 0x3804.
uint16_t toHalf(float value)
{
    // Values are in 0..1: no infinities or denormals worth keeping.
    if (value <= 0.0f)
        return 0;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    if (exponent <= 0)
        return 0;
    if (exponent >= 31)
        return 0x7BFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    uint32_t half = uint32_t(exponent) << 10 | (mantissa >> 13);
    // The carry may run into the exponent, and that is right: just below 1.0, 0x3BFF plus one is
    // 0x3C00, exactly 1.0.
    if (mantissa & 0x1000)  // round to nearest
        ++half;
    return uint16_t(half);
}

// A glyph on its way into the file. One without an outline keeps zero sizes and an empty sdf, so
// it takes no atlas space and just its advance counts.
struct Glyph {
    FT_UInt ftIndex = 0;
    slug::GlyphRecord record{};
    int width = 0, height = 0;
    std::vector<uint8_t> sdf;
};

// Writes the value's bytes as they lie in memory, so the layout of the slug structures is the
// layout of the file. T must be trivially copyable.
template <typename T>
void append(std::vector<uint8_t>& out, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// Overwrites four bytes in place, lowest byte first: 0x01020304 becomes 04 03 02 01. The bytes
// must already exist; nothing is grown.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void pad4(std::vector<uint8_t>& out)
{
    while (out.size() % 4)
        out.push_back(0);
}

// Chooses the glyphs, renders them into one atlas, lays the file out in memory, reads it back, and
// then writes it. Glyph numbers are positions in glyphs; the map, the kerning and the band texels
// refer to them, so the order must not change once the map is built.
int build(const char* input, const char* output)
{
    FT_Library library;
    if (FT_Init_FreeType(&library))
        return fail("cannot start FreeType");
    FT_Int spread = kSpreadPixels;
    FT_Property_Set(library, "sdf", "spread", &spread);
    FT_Property_Set(library, "bsdf", "spread", &spread);
    FT_Face face;
    if (FT_New_Face(library, input, 0, &face))
        return fail("cannot read the font", input);
    if (!FT_IS_SCALABLE(face))
        return fail("not a scalable font", input);
    FT_Set_Pixel_Sizes(face, 0, kEmPixels);
    const float unitsPerEm = float(face->units_per_EM);

    std::vector<uint32_t> codePoints;
    // 0x7F to 0x9F are control characters and are left out. With the 31 symbols this makes at most
    // 222 code points, so at most 223 glyphs.
    for (uint32_t c = 0x20; c <= 0x7E; ++c)
        codePoints.push_back(c);
    for (uint32_t c = 0xA0; c <= 0xFF; ++c)
        codePoints.push_back(c);
    codePoints.insert(codePoints.end(), std::begin(kSymbols), std::end(kSymbols));

    // Our glyph 0 is the fallback: U+FFFD when the font has it, else "?".
    FT_UInt fallback = FT_Get_Char_Index(face, 0xFFFD);
    if (!fallback)
        fallback = FT_Get_Char_Index(face, '?');
    std::vector<Glyph> glyphs(1);
    glyphs[0].ftIndex = fallback;
    // Seeding the table with the fallback makes its own code point map to glyph 0 instead of
    // adding a second copy.
    std::map<FT_UInt, uint32_t> byFtIndex{{fallback, 0}};
    std::vector<slug::MapEntry> map;
    for (uint32_t cp : codePoints) {
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        if (!index)
            continue;  // unmapped: the reader falls back
        // Code points that share a font glyph share one record: emplace() keeps the first number,
        // and added tells whether a new glyph is needed.
        auto [it, added] = byFtIndex.emplace(index, uint32_t(glyphs.size()));
        if (added) {
            glyphs.emplace_back();
            glyphs.back().ftIndex = index;
        }
        map.push_back({cp, it->second});
    }
    std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.codePoint < b.codePoint; });

    // Render and place each glyph's distance field (shelves left to right, top down).
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    for (Glyph& g : glyphs) {
        FT_Fixed advance = 0;
        // Unscaled font units divided by the em size: 1024 of 2048 gives 0.5 em, free of rounding
        // to the 48 pixel grid.
        if (FT_Get_Advance(face, g.ftIndex, FT_LOAD_NO_SCALE, &advance))
            return fail("cannot read an advance");
        g.record.advance = float(advance) / unitsPerEm;
        // Hinting would bend the outlines to the 48 pixel grid, and an embedded bitmap would leave
        // no outline to render.
        if (FT_Load_Glyph(face, g.ftIndex, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            return fail("cannot load a glyph");
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_contours <= 0)
            continue;  // a space: advance only
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF))
            return fail("cannot render a distance field");
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        g.width = int(bitmap.width);
        g.height = int(bitmap.rows);
        if (g.width <= 0 || g.height <= 0 || g.width > kAtlasWidth)
            continue;
        g.sdf.resize(size_t(g.width) * size_t(g.height));
        // Copied row by row because the pitch may differ from the width, and copied at all because
        // the next load reuses the glyph slot.
        for (int y = 0; y < g.height; ++y)
            std::memcpy(&g.sdf[size_t(y) * size_t(g.width)], bitmap.buffer + ptrdiff_t(y) * bitmap.pitch,
                        size_t(g.width));
        // bitmap_top counts upwards from the baseline to the top row, so y1 is above y0. Left -6,
        // top 42 and 40 by 50 pixels give x from -0.125 to 0.708 and y from -0.167 to 0.875, in
        // ems.
        const float left = float(face->glyph->bitmap_left), top = float(face->glyph->bitmap_top);
        g.record.x0 = left / kEmPixels;
        g.record.x1 = (left + float(g.width)) / kEmPixels;
        g.record.y1 = top / kEmPixels;
        g.record.y0 = (top - float(g.height)) / kEmPixels;
        // One free texel separates neighbours and shelves. At shelfX 980 a width of 43 still fits
        // (1024), while 44 starts a new shelf (1025).
        if (shelfX + g.width + 1 > kAtlasWidth) {
            shelfX = 0;
            shelfY += shelfHeight + 1;
            shelfHeight = 0;
        }
        g.record.atlasX = uint16_t(shelfX);
        g.record.atlasY = uint16_t(shelfY);
        g.record.atlasWidth = uint16_t(g.width);
        g.record.atlasHeight = uint16_t(g.height);
        shelfX += g.width + 1;
        shelfHeight = std::max(shelfHeight, g.height);
    }
    const int atlasHeight = shelfY + shelfHeight + 1;
    if (atlasHeight > slug::kMaxTextureSide)
        return fail("the atlas does not fit one texture");

    std::vector<slug::KernEntry> kerns;
    if (FT_HAS_KERNING(face)) {
        for (uint32_t l = 0; l < glyphs.size(); ++l) {
            // Tries each ordered pair, at most 223 x 223, and keeps the non-zero ones.
            // FT_Get_Kerning returns 0 on success, hence the negation. Entries come out ordered by
            // left glyph, then right.
            for (uint32_t r = 0; r < glyphs.size(); ++r) {
                FT_Vector k;
                if (!FT_Get_Kerning(face, glyphs[l].ftIndex, glyphs[r].ftIndex, FT_KERNING_UNSCALED, &k) && k.x)
                    kerns.push_back({uint16_t(l), uint16_t(r), float(k.x) / unitsPerEm});
            }
        }
    }

    // Texels: the distance in red as 16-bit floats; two band texels per glyph.
    std::vector<uint16_t> curve(size_t(kAtlasWidth) * size_t(atlasHeight) * 4, 0);
    for (const Glyph& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                curve[(size_t(g.record.atlasY + y) * kAtlasWidth + size_t(g.record.atlasX + x)) * 4] =
                    toHalf(float(g.sdf[size_t(y) * size_t(g.width) + size_t(x)]) / 255.0f);
    const int bandTexels = int(glyphs.size()) * 2;
    const int bandHeight = (bandTexels + kBandWidth - 1) / kBandWidth;
    std::vector<uint16_t> band(size_t(kBandWidth) * size_t(bandHeight) * 2, 0);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const slug::GlyphRecord& r = glyphs[i].record;
        // Position first, size second: glyph 3 fills band[12] to band[15], which is texels 6 and
        // 7.
        const uint16_t texels[4] = {r.atlasX, r.atlasY, r.atlasWidth, r.atlasHeight};
        std::memcpy(&band[i * 4], texels, sizeof(texels));
    }

    // Starts with room for the fixed fields and the header. Each offset is taken from file.size()
    // just before its block is appended, and the header is copied in once all are known.
    std::vector<uint8_t> file(slug::kFontHeaderOffset + sizeof(slug::FontHeader), 0);
    put32(file, slug::kFieldMagic, slug::kMagic);
    put32(file, slug::kFieldVersion, slug::kVersion);
    put32(file, slug::kFieldCurveFormat, slug::kFormatHalf4);
    put32(file, slug::kFieldCurveWidth, kAtlasWidth);
    put32(file, slug::kFieldCurveHeight, uint32_t(atlasHeight));
    put32(file, slug::kFieldBandWidth, kBandWidth);
    put32(file, slug::kFieldBandHeight, uint32_t(bandHeight));
    slug::FontHeader header{};
    header.ascent = float(face->ascender) / unitsPerEm;
    header.descent = float(face->descender) / unitsPerEm;
    header.atlasEmPixels = float(kEmPixels);
    header.spreadPixels = float(kSpreadPixels);
    header.glyphCount = uint32_t(glyphs.size());
    header.fallbackGlyph = 0;

    header.glyphOffset = uint32_t(file.size());
    for (const Glyph& g : glyphs)
        append(file, g.record);
    pad4(file);
    header.mapCount = uint32_t(map.size());
    header.mapOffset = uint32_t(file.size());
    for (const auto& m : map)
        append(file, m);
    header.kernCount = uint32_t(kerns.size());
    header.kernOffset = uint32_t(file.size());
    for (const auto& k : kerns)
        append(file, k);
    pad4(file);
    // Each half float takes two bytes. The curve block is a multiple of 8 bytes long, so the band
    // block after it stays aligned without padding.
    put32(file, slug::kFieldCurveOffset, uint32_t(file.size()));
    put32(file, slug::kFieldCurveBytes, uint32_t(curve.size() * 2));
    file.insert(file.end(), reinterpret_cast<const uint8_t*>(curve.data()),
                reinterpret_cast<const uint8_t*>(curve.data() + curve.size()));
    put32(file, slug::kFieldBandOffset, uint32_t(file.size()));
    put32(file, slug::kFieldBandBytes, uint32_t(band.size() * 2));
    file.insert(file.end(), reinterpret_cast<const uint8_t*>(band.data()),
                reinterpret_cast<const uint8_t*>(band.data() + band.size()));
    std::memcpy(&file[slug::kFontHeaderOffset], &header, sizeof(header));
    put32(file, slug::kFieldFileSize, uint32_t(file.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Check what we wrote with the reader the program uses.
    TextEngine check;
    std::string error;
    // Done before the output is opened, so a font the reader refuses never replaces an earlier
    // file.
    if (!check.load(file.data(), file.size(), error))
        return fail("the written font does not read back", error.c_str());

    // Written beside the output and renamed at the end, so a failed write leaves an earlier output
    // as it was.
    const std::string temporary = std::string(output) + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return fail("cannot write", std::strerror(errno));
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose() comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail there.
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), output) != 0) {
        std::remove(temporary.c_str());
        return fail("cannot write", output);
    }
    return 0;
}

int measure(const char* fontPath, const char* sizeText, const char* text, const char* wrapText)
{
    TextEngine engine;
    std::string error;
    if (!engine.loadFile(fontPath, error))
        return fail(error.c_str(), fontPath);
    char* end = nullptr;
    const float size = std::strtof(sizeText, &end);
    // The comparison with 0 also catches an empty SIZE, which parses as 0 with nothing left over.
    if (!end || *end || !std::isfinite(size) || size <= 0.0f || size > 10000.0f)
        return fail("bad size", sizeText);
    float wrap = -1.0f;
    if (wrapText) {
        wrap = std::strtof(wrapText, &end);
        if (!end || *end || !std::isfinite(wrap))
            return fail("bad wrap width", wrapText);
    }
    float width = 0.0f, height = 0.0f;
    int lines = 0;
    engine.measure(text, 0xFFFFFFFFu, size, wrap, width, height, &lines);
    // %g keeps six significant digits: 1234.5678 prints as 1234.57.
    std::printf("%g %g %d\n", double(width), double(height), lines);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "build") == 0)
        return build(argv[2], argv[3]);
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "measure") == 0)
        return measure(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    std::fprintf(stderr, "usage: fontc build FONT.ttf OUT.slug\n       fontc measure FONT.slug SIZE TEXT [WRAP]\n");
    return 1;
}
