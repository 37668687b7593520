#pragma once

// One-block decoders of the block formats, on the processor, and the row flips built on
// them. Each decoder reads one block and writes its 16 pixels in row order (row 0 of the
// block first, as the block stores them); reserved encodings decode to zero, as the
// format defines, and return false. Stateless: any thread.

#include <cstdint>

namespace qorv::bc {

// BC7: 16 RGBA pixels (bytes R, G, B, A).
bool decodeBC7Block(const uint8_t in[16], uint8_t rgba[16][4]);

// Reverses the first `rows` pixel rows (4: all) of a BC7 block. Exact, without decoding,
// for nearly every block; a block whose moved regions form no shape of the format's table
// is decoded, reversed and encoded anew, and false is returned.
bool flipBC7BlockRows(const uint8_t in[16], uint32_t rows, uint8_t out[16]);

// The same for unsigned BC6H blocks. Offsets from the first endpoint are worked out anew;
// a block whose moved regions form no shape of the table, or whose new offsets do not fit
// its mode, is encoded anew (false).
bool flipBC6HBlockRows(const uint8_t in[16], uint32_t rows, uint8_t out[16]);

// BC6H, unsigned or signed: 16 RGB pixels as half floats.
bool decodeBC6HBlock(const uint8_t in[16], bool isSigned, uint16_t rgb[16][3]);

// DXT1 (BC1), DXT3 (BC2) and DXT5 (BC3): 16 RGBA pixels. `format` is the image format code.
void decodeDXTBlock(uint8_t format, const uint8_t* in, uint8_t rgba[16][4]);

// BC4 (unsigned), one channel: 16 values. BC5 is two of these blocks, red then green.
void decodeBC4Block(const uint8_t in[8], uint8_t values[16]);

// Reverses the pixel rows of one slice of DXT1/3/5, BC4 or BC5 blocks (blocks of the
// given format, `height` pixel rows) whose height is above 4 and not a multiple of 4:
// the rows of the partial block row move across blocks, so the blocks are decoded and
// encoded again (lossy, unlike the flip of whole block rows). False for another format.
bool flipRowsByReencoding(uint8_t format, uint8_t* slice, uint32_t width, uint32_t height);

// The colour half of DXT1/3/5 (with punchThrough, pixels of alpha below 128 become the
// transparent entry of a three-colour block, as DXT1 allows) and the explicit alpha of
// DXT3: the encoders the row flip needs to rebuild DXT blocks (BC4 and BC5 blocks use
// encodeBC4Block, see BlockEncoders.h).
void encodeDXT1ColourBlock(const uint8_t rgba[16][4], bool punchThrough, uint8_t out[8]);
void encodeExplicitAlphaBlock(const uint8_t rgba[16][4], uint8_t out[8]);

}  // namespace qorv::bc
