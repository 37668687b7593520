// DDS (DirectDraw Surface, with the DX10 extension header): uncompressed and
// block-compressed formats, cube maps, volumes and mip chains. DDS stores rows top-down,
// so both directions flip; BC6 and BC7 blocks cannot be flipped without re-encoding:
// they are read as top-down images and written in the image's own row order.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/ImageEditor.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <algorithm>
#include <cstring>

namespace qorv {

using namespace codec;

namespace {

// Packs the letters in file order, first one lowest, so the result compares directly with le32:
// DX10 is 0x30315844. It is constexpr because case labels need constants, and the uint8_t casts
// stop a negative char from spreading its sign into the other bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return (uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 | (uint32_t)(uint8_t)d << 24;
}

// The header values that describe one writable format. For block formats, bits holds the bits per
// pixel, such as 4 for DXT1 with its 8 bytes per 16 pixels.
struct WriteRow {
    uint8_t format;
    uint32_t flags, fourcc, bits;
};

// Flag 0x4 means that the fourcc field names the format, by letters or by a small number. The
// codes must agree with formatFromFourCC, or written files could not be read back: 113 is
// RGBA_FLOAT16 in both. BC6 and BC7 name the extension header instead. A format without a row
// cannot be written, even if the reader accepts it, as with RG16.
const WriteRow kWriteTable[] = {
    {ImageFormat::R8, 0x20000, 0, 8},
    {ImageFormat::BGRA8, 0x41, 0, 32},
    {ImageFormat::RG8, 0x4, 51, 16},
    {ImageFormat::R16, 0x4, 81, 16},
    {ImageFormat::R_FLOAT16, 0x4, 111, 16},
    {ImageFormat::RG_FLOAT16, 0x4, 112, 32},
    {ImageFormat::RGBA16, 0x4, 36, 64},
    {ImageFormat::RGBA_FLOAT16, 0x4, 113, 64},
    {ImageFormat::R_FLOAT32, 0x4, 114, 32},
    {ImageFormat::RG_FLOAT32, 0x4, 115, 64},
    {ImageFormat::RGBA_FLOAT32, 0x4, 116, 128},
    {ImageFormat::DXT1, 0x4, fourCC('D', 'X', 'T', '1'), 4},
    {ImageFormat::DXT3, 0x4, fourCC('D', 'X', 'T', '3'), 8},
    {ImageFormat::DXT5, 0x4, fourCC('D', 'X', 'T', '5'), 8},
    {ImageFormat::BC4, 0x4, fourCC('B', 'C', '4', 'U'), 4},
    {ImageFormat::BC5, 0x4, fourCC('B', 'C', '5', 'U'), 8},
    {ImageFormat::BC6, 0x4, fourCC('D', 'X', '1', '0'), 8},
    {ImageFormat::BC7, 0x4, fourCC('D', 'X', '1', '0'), 8},
};

// Maps a DXGI code from the extension header; COUNT means unsupported. The sRGB variants, such as
// 72 beside 71, give the same format as the plain ones, so the distinction is not passed on.
uint8_t formatFromDXGI(uint32_t dxgi)
{
    switch (dxgi) {
    case 2: return ImageFormat::RGBA_FLOAT32;
    case 10: return ImageFormat::RGBA_FLOAT16;
    case 11: return ImageFormat::RGBA16;
    case 16: return ImageFormat::RG_FLOAT32;
    case 24: return ImageFormat::RGB10_A2;
    case 26: return ImageFormat::R11G11B10_FLOAT;
    case 34: return ImageFormat::RG_FLOAT16;
    case 35: return ImageFormat::RG16;
    case 41: return ImageFormat::R_FLOAT32;
    case 49: return ImageFormat::RG8;
    case 54: return ImageFormat::R_FLOAT16;
    case 56: return ImageFormat::R16;
    case 61: return ImageFormat::R8;
    case 71: case 72: return ImageFormat::DXT1;
    case 74: case 75: return ImageFormat::DXT3;
    case 77: case 78: return ImageFormat::DXT5;
    case 80: return ImageFormat::BC4;
    case 83: return ImageFormat::BC5;
    case 86: return ImageFormat::BGR5_A1;
    case 87: case 91: return ImageFormat::BGRA8;
    case 95: return ImageFormat::BC6;
    case 98: case 99: return ImageFormat::BC7;
    default: return ImageFormat::COUNT;
    }
}

// Maps the fourcc field of the basic header; COUNT means unsupported. DXT2 and DXT4 share the
// block layout of DXT3 and DXT5 and differ in premultiplied alpha, which is not recorded.
uint8_t formatFromFourCC(uint32_t code)
{
    switch (code) {
    case fourCC('D', 'X', 'T', '1'): return ImageFormat::DXT1;
    case fourCC('D', 'X', 'T', '2'): case fourCC('D', 'X', 'T', '3'): return ImageFormat::DXT3;
    case fourCC('D', 'X', 'T', '4'): case fourCC('D', 'X', 'T', '5'): return ImageFormat::DXT5;
    case fourCC('A', 'T', 'I', '1'): case fourCC('B', 'C', '4', 'U'): return ImageFormat::BC4;
    case fourCC('A', 'T', 'I', '2'): case fourCC('B', 'C', '5', 'U'): return ImageFormat::BC5;
    case 36: return ImageFormat::RGBA16;
    case 50: return ImageFormat::R8;
    case 51: return ImageFormat::RG8;
    case 81: return ImageFormat::R16;
    case 111: return ImageFormat::R_FLOAT16;
    case 112: return ImageFormat::RG_FLOAT16;
    case 113: return ImageFormat::RGBA_FLOAT16;
    case 114: return ImageFormat::R_FLOAT32;
    case 115: return ImageFormat::RG_FLOAT32;
    case 116: return ImageFormat::RGBA_FLOAT32;
    default: return ImageFormat::COUNT;
    }
}

}  // namespace

// Derives a format from the header, compares the claimed size with the stream, then fills the
// levels in file order. Channel order and row order are corrected last, on the whole image.
// Returns null on failure.
SmartReference<Image> ImageLoader::readStreamDDS(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    uint8_t magic[4];
    if (!readExact(stream, magic, 4) || std::memcmp(magic, "DDS ", 4) != 0) {
        Log::error("invalid dds file");
        return nullptr;
    }
    uint8_t h[124];
    // The buffer starts after the four magic bytes, so an offset into h is the file offset minus
    // 4.
    if (!readExact(stream, h, 124) || le32(h) != 124) {
        Log::error("header size mismatch; invalid dds file");
        return nullptr;
    }
    if (le32(h + 72) != 32) {
        Log::error("pixelformat header size mismatch; invalid dds file");
        return nullptr;
    }
    const uint32_t height = le32(h + 8), width = le32(h + 12);
    // Flat images may store a depth of 0.
    const uint32_t depth = std::max(le32(h + 20), 1u);
    // Just the low byte counts, which bounds the level loops to 255 rounds; 0 means a single
    // level.
    uint32_t fileMips = le32(h + 24) & 0xff;
    if (fileMips == 0)
        fileMips = 1;
    const uint32_t pfFlags = le32(h + 76), code = le32(h + 80), bits = le32(h + 84);
    const uint32_t rMask = le32(h + 88), gMask = le32(h + 92), bMask = le32(h + 96), aMask = le32(h + 100);
    // The cube flag alone gives six faces; the bits for individual faces are not examined.
    const uint32_t faces = (le32(h + 108) & 0x200) ? 6 : 1;
    uint8_t format = ImageFormat::COUNT;
    bool expand24 = false, swapRB = false;
    // The masks must match exactly, since the pixels are copied as bytes and not shifted into
    // place. Other layouts leave format at COUNT and are refused below.
    if (pfFlags & 0x40) {
        if (bits == 24 && rMask == 0xFF0000 && gMask == 0xFF00 && bMask == 0xFF && aMask == 0) {
            format = ImageFormat::BGRA8;
            // Files with 3 bytes per pixel are widened to 4 after each level is read.
            expand24 = true;
        } else if (bits == 32 && gMask == 0xFF00 && (aMask == 0xFF000000 || aMask == 0)) {
            if (rMask == 0xFF0000 && bMask == 0xFF) {
                format = ImageFormat::BGRA8;
            } else if (rMask == 0xFF && bMask == 0xFF0000) {
                format = ImageFormat::BGRA8;
                // Red comes first in the file here, so the bytes are exchanged once the levels are
                // loaded.
                swapRB = true;
            }
        }
    } else if (pfFlags & 0x20000) {
        // Two bytes of luminance and alpha become the two channels of RG8.
        if (bits == 16 && (pfFlags & 0x3))
            format = ImageFormat::RG8;
        else if (bits == 8)
            format = ImageFormat::R8;
    } else if (pfFlags & 0x4) {
        if (code == fourCC('D', 'X', '1', '0')) {
            uint8_t ext[20];
            if (!readExact(stream, ext, 20)) {
                Log::error("invalid dds file");
                return nullptr;
            }
            // The extension must be read in full even though just its first word is used, because
            // the pixels start after it.
            format = formatFromDXGI(le32(ext));
        } else {
            format = formatFromFourCC(code);
        }
    }
    if (format == ImageFormat::COUNT) {
        Log::error("Unsupported DDS data format.");
        return nullptr;
    }
    ImageDesc desc(width, height, format);
    desc.depth = depth;
    desc.faceCount = (uint16_t)faces;
    // Levels past the full chain cannot be held: they are skipped. A shorter chain gives
    // an image of just the levels in the file.
    const uint32_t keptMips = std::min(fileMips, desc.fullChainLength());
    // Image knows one level or the full chain, so a partial chain is allocated whole and cut
    // further down. For 256 x 256 with 5 levels in the file, 9 are made and 5 kept.
    desc.mipCount = keptMips == 1 ? 1 : 0;
    // DDS pixels are stored uncompressed: a header that claims more than the stream
    // holds is refused before anything is allocated for it.
    if (imageDescFits(desc, "DDS")) {
        uint64_t needed = 0;
        // Stops once the sum passes the stream length, so it cannot keep growing through 255
        // levels. The shift is capped at 31 because shifting a 32-bit value by 32 or more is
        // undefined.
        for (uint32_t m = 0; m < fileMips && needed <= (uint64_t)stream.length(); ++m) {
            const uint64_t level = ImageDesc::levelSize(format, std::max(1u, width >> std::min(m, 31u)),
                                                        std::max(1u, height >> std::min(m, 31u)),
                                                        std::max(1u, depth >> std::min(m, 31u)));
            // Three of four bytes are stored for 24-bit files: a 4 x 4 level of 64 bytes takes 48.
            needed += (expand24 ? level / 4 * 3 : level) * faces;
        }
        // The cap keeps the signed addition from overflowing.
        if (stream.getPosition() + (int64_t)std::min<uint64_t>(needed, INT64_MAX / 2) > stream.length()) {
            Log::error("dds file is truncated");
            return nullptr;
        }
    }
    SmartReference<Image> image = createImageForReader(desc, "DDS");
    if (!image)
        return nullptr;
    if (image->getMipCount() != keptMips)
        image->allocateChain(keptMips);
    // The file holds the whole mip chain of one face before the next face, so this nesting reads
    // the stream straight through.
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t m = 0; m < fileMips; ++m) {
            // Surplus levels still occupy the file; without the skip the next face would start at
            // the wrong byte.
            if (m >= keptMips) {
                const uint64_t skip = ImageDesc::levelSize(format, std::max(1u, width >> std::min(m, 31u)),
                                                           std::max(1u, height >> std::min(m, 31u)),
                                                           std::max(1u, depth >> std::min(m, 31u)));
                const uint64_t fileSkip = expand24 ? skip / 4 * 3 : skip;
                if (stream.getPosition() + (int64_t)fileSkip > stream.length() || !stream.seek((int64_t)fileSkip)) {
                    Log::error("dds file is truncated");
                    return nullptr;
                }
                continue;
            }
            Image::MipLevel& level = image->getLevel(f, m);
            const uint64_t bytes = expand24 ? level.size / 4 * 3 : level.size;
            if (!readExact(stream, level.data, (int64_t)bytes)) {
                Log::error("dds file is truncated");
                return nullptr;
            }
            // Widens in place from the last pixel to the first. Pixel i moves from byte 3 * i to 4
            // * i, so going forwards would overwrite pixels not yet read.
            if (expand24)
                for (uint64_t i = level.size / 4; i-- > 0;) {
                    uint8_t* o = level.data + 4 * i;
                    const uint8_t* p = level.data + 3 * i;
                    // Source and target overlap near the start: for pixel 1, p[1] is the same byte
                    // as o[0]. The three values must be taken before the first store.
                    const uint8_t b = p[0], g = p[1], r = p[2];
                    o[0] = b;
                    o[1] = g;
                    o[2] = r;
                    o[3] = 255;
                }
        }
    if (swapRB) {
        // Exchanges the first and third channels and leaves green and alpha alone.
        static const uint32_t kSwap[4] = {2, 1, 0, 3};
        ImageEditor::swizzle(image, kSwap);
    }
    if (format == ImageFormat::BC6 || format == ImageFormat::BC7)
        image->setTopDown(true);
    else
        ImageEditor::flipVertical(image);
    return image;
}

// Builds the header in memory, then writes it and the levels in flat index order. The caller's
// image is not modified. Returns false on failure, when part of the file may already be in the
// stream.
bool ImageLoader::writeStreamDDS(Image* image, Stream& stream)
{
    if (!image || !stream.valid())
        return false;
    const uint8_t format = image->getFormat();
    const WriteRow* row = nullptr;
    for (const WriteRow& r : kWriteTable)
        if (r.format == format)
            row = &r;
    if (!row) {
        Log::error("cannot write DDS file, image pixel format is not supported");
        return false;
    }
    // Must come before the header is built, which takes the size of level 0.
    if (!image->isAllocated())
        return false;
    const uint32_t mips = image->getMipCount(), depth = image->getDepth(), faces = image->getFaceCount();
    std::vector<uint8_t> out;
    putBytes(out, "DDS ", 4);
    put32(out, 124);
    // 0x1007 marks the fields that are present in each file; the mip and depth bits are added when
    // those counts exceed 1.
    put32(out, 0x1007 | (mips > 1 ? 0x20000 : 0) | (depth > 1 ? 0x800000 : 0));
    put32(out, image->getHeight());
    put32(out, image->getWidth());
    // The field has 32 bits, so larger levels are capped. The reader computes sizes itself and
    // ignores it.
    put32(out, (uint32_t)std::min<uint64_t>(image->getLevel(0).size, 0xffffffffu));
    put32(out, depth >= 2 ? depth : 0);
    put32(out, mips);
    // Zero-fills the reserved words up to the pixel format block, which starts 72 bytes into the
    // header. The 4 is the magic.
    out.resize(4 + 72, 0);
    put32(out, 32);
    put32(out, row->flags);
    put32(out, row->fourcc);
    put32(out, row->bits);
    if (format == ImageFormat::R8) {
        for (int i = 0; i < 4; ++i)
            put32(out, 0xFF);
    } else if (format == ImageFormat::BGRA8) {
        // Red, green, blue and alpha masks, in the order and with the values that the reader
        // recognises as BGRA8.
        put32(out, 0xFF0000);
        put32(out, 0xFF00);
        put32(out, 0xFF);
        put32(out, 0xFF000000);
    } else {
        for (int i = 0; i < 4; ++i)
            put32(out, 0xFFFFFFFF);
    }
    put32(out, mips > 1 ? 0x401008 : depth > 1 ? 0x1008 : 0x1000);
    // 0xFE00 is the cube flag 0x200 plus the six face bits 0xFC00.
    put32(out, faces == 6 ? 0xFE00 : depth > 1 ? 0x200000 : 0);
    // Pads to the full 128 bytes, so that the extension or the pixels start where readers expect
    // them.
    out.resize(4 + 124, 0);
    if (format == ImageFormat::BC6 || format == ImageFormat::BC7) {
        // Five words make up the 20-byte extension; 95 and 98 are the codes that formatFromDXGI
        // maps back to BC6 and BC7.
        put32(out, format == ImageFormat::BC6 ? 95 : 98);
        put32(out, 3);
        put32(out, 0);
        put32(out, 1);
        put32(out, 0);
    }
    if (stream.write(out.data(), (int64_t)out.size()) != (int64_t)out.size())
        return false;
    if (ImageFormat::isBlockCompressed(format)) {
        // Flipped on a copy: the caller's image may be shared with other readers. BC6
        // and BC7 blocks go in the order the image holds them (top-down unless marked).
        const bool flip = format != ImageFormat::BC6 && format != ImageFormat::BC7;
        SmartReference<Image> copy(flip ? image->duplicate() : nullptr);
        if (flip && !copy)
            return false;
        if (flip)
            ImageEditor::flipVertical(copy);
        // Borrowed pointer: copy has to stay in scope until the last level is written.
        const Image* blocks = flip ? copy.get() : image;
        // The flat index runs through the mips of one face before the next, which is the order DDS
        // needs.
        for (uint32_t i = 0; i < blocks->getLevelCount(); ++i) {
            const Image::MipLevel& level = blocks->getLevel(i);
            if (stream.write(level.data, (int64_t)level.size) != (int64_t)level.size)
                return false;
        }
        return true;
    }
    const uint32_t pixelSize = image->getPixelSize();
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        const Image::MipLevel& level = image->getLevel(i);
        const uint64_t rowSize = (uint64_t)level.width * pixelSize;
        // Each slice is flipped by itself, so the slice order is kept.
        for (uint32_t z = 0; z < level.depth; ++z) {
            const uint8_t* slice = level.data + rowSize * level.height * z;
            // Rows go out last to first, which flips the image without a copy. Testing before the
            // decrement lets the unsigned counter end at row 0.
            for (uint32_t y = level.height; y-- > 0;)
                if (stream.write(slice + rowSize * y, (int64_t)rowSize) != (int64_t)rowSize)
                    return false;
        }
    }
    return true;
}

}  // namespace qorv
