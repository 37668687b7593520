#pragma once

// The font file (".slug") that tools/fontc writes and TextEngine reads. All numbers are
// little endian.
//
//   0   char[4]  "QSLG"
//   4   u32      version (1)
//   8   u32      file size in bytes
//   12  u32      reserved (0) .. up to byte 32
//   32  u32      curve texel format: 'FLT4' four 32-bit floats, anything else four
//                16-bit floats (fontc writes 'HLF4')
//   36  i32      curve texture width      40  i32  curve texture height
//   44  u32      curve texel offset       48  u32  curve texel bytes
//   52  u32      band texel offset        56  u32  band texel bytes
//   60  i32      band texture width       64  i32  band texture height
//   68  u32      reserved .. up to byte 80
//   80  FontHeader (below), then the tables it points at.
//
// The curve texture is a signed-distance atlas: red holds the distance to the outline
// (0.5 on the edge, 1 inside, falling by 0.5 over `spread` texels outside), the other
// channels 0. The band texture holds two texels per glyph: (atlas x, atlas y) and
// (atlas width, atlas height), 16-bit unsigned each.

#include <cstdint>

namespace qorv::slug {

constexpr uint32_t kMagic = 0x474C5351;  // "QSLG"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kFormatFloat4 = 0x464C5434;  // 'FLT4'
constexpr uint32_t kFormatHalf4 = 0x484C4634;  // 'HLF4'
constexpr uint32_t kFontHeaderOffset = 80;

// Offsets of the file header fields.
enum HeaderField : uint32_t {
    kFieldMagic = 0,
    kFieldVersion = 4,
    kFieldFileSize = 8,
    kFieldCurveFormat = 32,
    kFieldCurveWidth = 36,
    kFieldCurveHeight = 40,
    kFieldCurveOffset = 44,
    kFieldCurveBytes = 48,
    kFieldBandOffset = 52,
    kFieldBandBytes = 56,
    kFieldBandWidth = 60,
    kFieldBandHeight = 64,
};

// At byte 80. Metrics are in ems.
struct FontHeader {
    float ascent;
    float descent;  // negative: below the baseline
    float atlasEmPixels;  // pixels per em the atlas was rendered at
    float spreadPixels;  // distance range of the atlas, in atlas pixels
    uint32_t glyphCount;
    uint32_t glyphOffset;  // GlyphRecord[glyphCount]
    uint32_t mapCount;
    uint32_t mapOffset;  // MapEntry[mapCount], code points ascending
    uint32_t kernCount;
    uint32_t kernOffset;  // KernEntry[kernCount], (left, right) ascending
    uint32_t fallbackGlyph;  // the glyph of U+FFFD (or of "?")
    uint32_t reserved;
};
static_assert(sizeof(FontHeader) == 48);

struct GlyphRecord {
    float advance;  // ems
    float x0, y0, x1, y1;  // quad of the atlas cell around the outline, ems from the pen
    uint16_t atlasX, atlasY, atlasWidth, atlasHeight;  // texels; width 0 for no outline
};
static_assert(sizeof(GlyphRecord) == 28);

struct MapEntry {
    uint32_t codePoint;
    uint32_t glyph;
};

struct KernEntry {
    uint16_t left, right;  // glyph indices
    float value;  // ems added to the left glyph's advance
};
static_assert(sizeof(KernEntry) == 8);

// Sizes the reader accepts (a font file is data the user could replace).
constexpr uint32_t kMaxGlyphs = 65535;
constexpr uint32_t kMaxKerns = 1u << 20;
constexpr int32_t kMaxTextureSide = 16384;

}  // namespace qorv::slug
