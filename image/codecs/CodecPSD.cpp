// Photoshop documents: the composite image of PSD and PSB files, flat files of one image
// and layered files of baked maps grouped into folders. Numbers are big-endian; files
// hold rows top-down.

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

// writeColourModeData copies these bytes unchanged into 32-bit files and takes their length from
// sizeof, so a larger array bound would add zeros to the file.
const uint8_t kHDRToning[74] = {
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x44, 0x00, 0x65, 0x00, 0x66, 0x00, 0x61, 0x00, 0x75, 0x00, 0x6c, 0x00, 0x74, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0xff, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x41, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x80, 0x00, 0x00,
};

// The fixed 26-byte start of a document. readStreamPSD picks the same fields out of its buffer by
// offset, so a change to their order or size must be matched there. version stays 1 until a writer
// has chosen the file kind, which has to happen before write.
struct PSDHeader {
    uint16_t version = 1;
    uint16_t channels = 0;
    uint32_t height = 0, width = 0;
    uint16_t bits = 0;
    uint16_t mode = 0;

    // From an image; false for formats the writers refuse.
    bool init(const Image& image)
    {
        switch (image.getFormat()) {
        case ImageFormat::R8: channels = 1, bits = 8; break;
        case ImageFormat::BGRA8: channels = 3, bits = 8; break;
        case ImageFormat::R16: channels = 1, bits = 16; break;
        case ImageFormat::RGBA16: channels = 3, bits = 16; break;
        case ImageFormat::RGBA_FLOAT32: channels = 3, bits = 32; break;
        default: return false;
        }
        width = image.getWidth();
        height = image.getHeight();
        // 1 is grayscale and 3 is RGB. The value is settled here, so the layered writer can raise
        // channels to 4 afterwards and the document stays RGB.
        mode = channels == 1 ? 1 : 3;
        return true;
    }

    void write(std::vector<uint8_t>& out) const
    {
        putBytes(out, "8BPS", 4);
        putBE16(out, version);
        out.resize(out.size() + 6, 0);
        putBE16(out, channels);
        putBE32(out, height);
        putBE32(out, width);
        putBE16(out, bits);
        putBE16(out, mode);
    }
};

void writeColourModeData(std::vector<uint8_t>& out, uint16_t bits)
{
    if (bits == 32) {
        putBE32(out, sizeof(kHDRToning));
        putBytes(out, kHDRToning, sizeof(kHDRToning));
    } else {
        putBE32(out, 0);
    }
}

// Buffered big-endian output of one channel plane, rows from the image's last to its first.
bool writePSDChannel(Stream& stream, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bits, uint32_t channel,
                     bool compressionWord)
{
    std::vector<uint8_t> buffer;
    buffer.reserve(65536);
    auto flush = [&]() {
        const bool ok = buffer.empty() || stream.write(buffer.data(), (int64_t)buffer.size()) == (int64_t)buffer.size();
        buffer.clear();
        return ok;
    };
    // The composite has one compression word for all its planes, while each layer channel has its
    // own, hence the caller's choice. 0 means raw samples.
    if (compressionWord)
        putBE16(buffer, 0);
    // 8-bit pixels are stored B, G, R, A, so channel 0 (red) is byte 2. The 16-bit and float
    // formats are stored R, G, B, A and need no table.
    static const uint32_t kByteOfChannel[4] = {2, 1, 0, 3};
    const uint32_t pixelBytes = bits / 2;  // four channels of bits / 8 bytes
    // Memory has the bottom row first, so counting down gives the file its top row first.
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* row = pixels + (uint64_t)y * width * pixelBytes;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + (uint64_t)x * pixelBytes;
            if (bits == 8) {
                buffer.push_back(p[kByteOfChannel[channel]]);
            } else if (bits == 16) {
                buffer.push_back(p[channel * 2 + 1]);
                buffer.push_back(p[channel * 2]);
            } else {
                for (int k = 3; k >= 0; --k)
                    buffer.push_back(p[channel * 4 + k]);
            }
            if (buffer.size() >= 65536 && !flush())
                return false;
        }
        if (!flush())
            return false;
    }
    return flush();
}

}  // namespace

SmartReference<Image> ImageLoader::readStreamPSD(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    uint8_t h[26];
    if (!readExact(stream, h, 26) || std::memcmp(h, "8BPS", 4) != 0) {
        Log::error("PSD file does not appear to be valid, header signature doesn't match");
        return nullptr;
    }
    const uint16_t version = be16(h + 4), channels = be16(h + 12), bits = be16(h + 22);
    const uint32_t height = be32(h + 14), width = be32(h + 18);
    // Colour mode data, image resources, layer and mask information: skipped by length.
    for (int section = 0; section < 3; ++section) {
        uint8_t length[8];
        // Only the third length, that of the layer and mask section, grows to 8 bytes in version
        // 2.
        const bool wide = section == 2 && version == 2;
        if (!readExact(stream, length, wide ? 8 : 4)) {
            Log::error("PSD file is truncated");
            return nullptr;
        }
        const uint64_t skip = wide ? be64(length) : be32(length);
        // The comparison is unsigned and comes before the cast, so a length of 2^63 or more is
        // refused and does not turn into a negative step.
        if (skip > (uint64_t)(stream.length() - stream.getPosition()) || !stream.seek((int64_t)skip)) {
            Log::error("PSD file is truncated");
            return nullptr;
        }
    }
    uint8_t word[2];
    // A file that ends before the word gives 0xFFFF, which the next test turns away with the
    // unhandled types. That leaves 0 for raw and 1 for packed planes.
    const uint16_t compression = readExact(stream, word, 2) ? be16(word) : 0xFFFF;
    if (compression >= 2) {
        Log::error("this PSD file is either using an unhandled compression type, or was not saved with \"Maximize "
                   "Compatibility\" checked in Photoshop.");
        return nullptr;
    }
    uint8_t format;
    // Three channels share a format with four, and the missing alpha is filled in below. A count
    // of 2 also picks a format here, but the channel test refuses it before use.
    switch (bits) {
    case 8: format = channels == 1 ? ImageFormat::R8 : ImageFormat::BGRA8; break;
    case 16: format = channels == 1 ? ImageFormat::R16 : ImageFormat::RGBA16; break;
    case 32: format = channels == 1 ? ImageFormat::R_FLOAT32 : ImageFormat::RGBA_FLOAT32; break;
    default:
        Log::error("this PSD image has an odd bitsPerChannel value (%i), this program only supports 8, 16, and 32", (int)bits);
        return nullptr;
    }
    if (channels != 1 && channels != 3 && channels != 4) {
        Log::error("this PSD image has %i channels, and this program only supports 1, 3, or 4 channel images in RGB or grayscale.",
                   (int)channels);
        return nullptr;
    }
    // Packed runs give at most 128 bytes for 2.
    const uint64_t stored = (uint64_t)width * height * (bits / 8) * channels;
    // The fewest bytes the planes can occupy, checked before the image is allocated so that a tiny
    // file cannot claim huge dimensions. Packed data needs its row table and at best a 64th of the
    // raw size, rounded up: 300 x 3 with three 8-bit channels is 2700 bytes raw, so 18 + 43 = 61.
    const uint64_t least = compression == 0 ? stored : (uint64_t)height * channels * (version == 2 ? 4 : 2) + (stored + 63) / 64;
    if (!imageDescFits(ImageDesc(width, height, format), "PSD") || !pixelDataFits(least, bytesLeft(stream), "PSD file is truncated"))
        return nullptr;
    SmartReference<Image> image = createImageForReader(ImageDesc(width, height, format), "PSD");
    if (!image)
        return nullptr;
    const uint32_t sample = bits / 8;
    const uint32_t components = channels == 1 ? 1 : 4;
    const uint64_t pixels = (uint64_t)width * height;
    uint8_t* out = image->getData();
    // The plane loop writes only components 0 to 2 for such a file, so alpha is made opaque first.
    // The memset also fills the colour bytes, which the loop then overwrites.
    if (channels == 3) {
        if (bits == 32) {
            const float one = 1.0f;
            for (uint64_t i = 0; i < pixels; ++i)
                std::memcpy(out + (i * 4 + 3) * 4, &one, 4);
        } else {
            std::memset(out, 0xFF, (size_t)image->getDataSize());
        }
    }
    if (compression == 1) {
        // The table of packed row lengths is skipped: the unpacker counts output bytes up to a
        // full plane and has no need to find single rows.
        const uint64_t table = (uint64_t)height * channels * (version == 2 ? 4 : 2);
        if (table > (uint64_t)(stream.length() - stream.getPosition()) || !stream.seek((int64_t)table)) {
            Log::error("PSD file is truncated");
            return nullptr;
        }
    }
    // Each plane is read (or unpacked) whole, then its big-endian samples go to value
    // component c of every pixel (bytes 2, 1, 0, 3 for BGRA8).
    const uint64_t planeBytes = pixels * sample;
    std::vector<uint8_t> plane((size_t)planeBytes);
    std::vector<uint8_t> packed;
    if (compression == 1 && !readRest(stream, packed)) {
        Log::error("PSD file is truncated");
        return nullptr;
    }
    size_t at = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        if (compression == 0) {
            if (!readExact(stream, plane.data(), (int64_t)planeBytes)) {
                Log::error("PSD file is truncated");
                return nullptr;
            }
        } else {
            uint64_t filled = 0;
            while (filled < planeBytes) {
                if (at >= packed.size()) {
                    Log::error("PSD file is truncated");
                    return nullptr;
                }
                // The header is signed: 0 to 127 means header + 1 literal bytes follow, -1 to -127
                // repeats the next byte 1 - header times, and -128 does nothing. 0xD5 is -43 and
                // gives 44 copies.
                const int8_t header = (int8_t)packed[at++];
                if (header >= 0) {
                    const uint64_t n = std::min<uint64_t>((uint64_t)header + 1, planeBytes - filled);
                    if (packed.size() - at < n) {
                        Log::error("PSD file is truncated");
                        return nullptr;
                    }
                    std::memcpy(plane.data() + filled, packed.data() + at, (size_t)n);
                    // Moves by the run's full length even if the copy was clamped to the plane.
                    // The position may then lie past the end of packed, which the test at the head
                    // of the loop catches before another read.
                    at += (size_t)header + 1;
                    filled += n;
                } else if (header != -128) {
                    if (at >= packed.size()) {
                        Log::error("PSD file is truncated");
                        return nullptr;
                    }
                    const uint64_t n = std::min<uint64_t>(1 - header, planeBytes - filled);
                    std::memset(plane.data() + filled, packed[at++], (size_t)n);
                    filled += n;
                }
            }
        }
        // Planes come as R, G, B and perhaps A. BGRA8 wants red at byte 2 and blue at byte 0; the
        // other formats keep the plane order.
        const uint32_t component = (format == ImageFormat::BGRA8 && c < 3) ? 2 - c : c;
        for (uint64_t i = 0; i < pixels; ++i) {
            uint8_t* o = out + (i * components + component) * sample;
            const uint8_t* p = plane.data() + i * sample;
            for (uint32_t k = 0; k < sample; ++k)
                o[k] = p[sample - 1 - k];
        }
    }
    // The rows are still top first here, whereas images keep the bottom row first.
    ImageEditor::flipVertical(image);
    return image;
}

bool ImageLoader::writeStreamPSD(Image* image, Stream& stream)
{
    if (!stream.valid() || !image)
        return false;
    PSDHeader header;
    if (!header.init(*image)) {
        Log::error("cannot write PSD file (image is of unsupported format)");
        return false;
    }
    if (!image->getData())
        return false;
    // From 2 GiB of pixel data in memory on, the file becomes a PSB. That size includes the alpha
    // of colour images, though it is not written.
    const bool psb = image->getDataSize() >= (1ull << 31);
    header.version = psb ? 2 : 1;
    std::vector<uint8_t> out;
    header.write(out);
    writeColourModeData(out, header.bits);
    putBE32(out, 0);
    if (psb)
        putBE64(out, 0);
    else
        putBE32(out, 0);
    if (stream.write(out.data(), (int64_t)out.size()) != (int64_t)out.size())
        return false;
    if (header.channels == 3) {
        for (uint32_t c = 0; c < 3; ++c)
            if (!writePSDChannel(stream, image->getData(), header.width, header.height, header.bits, c, c == 0))
                return false;
        return true;
    }
    // writePSDChannel steps by four components per pixel, so gray images need their own loop with
    // the same row and byte order.
    std::vector<uint8_t> buffer;
    putBE16(buffer, 0);
    const uint32_t sample = header.bits / 8;
    for (uint32_t y = header.height; y-- > 0;) {
        const uint8_t* row = image->getData() + (uint64_t)y * header.width * sample;
        for (uint32_t x = 0; x < header.width; ++x)
            for (uint32_t k = sample; k-- > 0;)
                buffer.push_back(row[(uint64_t)x * sample + k]);
        if (buffer.size() >= 65536 || y == 0) {
            if (stream.write(buffer.data(), (int64_t)buffer.size()) != (int64_t)buffer.size())
                return false;
            buffer.clear();
        }
    }
    return true;
}

bool ImageLoader::writeStreamPSDLayered(const PSDLayer* layers, uint32_t count, Stream& stream, bool mergedAlpha)
{
    // The layer count goes into a 16-bit field that the format treats as signed, so 32767 is the
    // largest.
    if (!layers || count == 0 || count > 32767 || !stream.valid())
        return false;
    const Image* reference = nullptr;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PSDLayer& l = layers[i];
        if (!l.image && l.code == 0)
            return false;
        if (!l.image)
            continue;
        if (!l.image->getData())
            return false;
        // The first picture in the list sets the size and format the others must share, so one set
        // of lengths serves each picture layer. It also becomes the merged image at the end.
        if (!reference)
            reference = l.image;
        else if (l.image->getWidth() != reference->getWidth() || l.image->getHeight() != reference->getHeight() ||
                 l.image->getFormat() != reference->getFormat())
            return false;
        total += l.image->getDataSize();
    }
    PSDHeader header;
    // Layers hold four channels per pixel: the gray formats are refused.
    if (!reference || !header.init(*reference) || header.channels != 3)
        return false;
    // This has to be settled before the first length is written, because it sets the width of the
    // length fields and of the row table entries.
    const bool psb = total > 0x40000000ull;
    header.version = psb ? 2 : 1;
    if (mergedAlpha)
        header.channels = 4;
    const uint32_t width = header.width, height = header.height, bits = header.bits;
    const uint32_t entry = psb ? 4 : 2;
    const uint32_t runs = (width + 127) / 128;
    const uint64_t levelBytes = reference->getDataSize();

    std::vector<uint8_t> out;
    header.write(out);
    writeColourModeData(out, bits);
    putBE32(out, 0);
    auto putLength = [&](uint64_t v) {
        if (psb)
            putBE64(out, v);
        else
            putBE32(out, (uint32_t)v);
    };
    auto patchLength = [&](size_t at, uint64_t v) {
        for (uint32_t k = 0; k < (psb ? 8u : 4u); ++k)
            out[at + k] = (uint8_t)(v >> (8 * ((psb ? 7 : 3) - k)));
    };
    // Both lengths depend on channel data written later, so zeros hold their place. They are
    // adjacent, which lets them be rewritten as one block.
    const size_t sectionAt = out.size();
    putLength(0);
    const size_t infoAt = out.size();
    putLength(0);
    putBE16(out, (uint16_t)count);
    // The list runs from top to bottom but the file stores the bottom layer first. Going backwards
    // also puts a folder's closing entry, code 3, ahead of its contents and the folder's own entry
    // after them.
    for (uint32_t i = count; i-- > 0;) {
        const PSDLayer& l = layers[i];
        const bool folder = !l.image;
        const bool mask = !folder && l.mask;
        putBE32(out, 0);
        putBE32(out, 0);
        putBE32(out, folder ? 0 : height);
        putBE32(out, folder ? 0 : width);
        putBE16(out, mask ? 5 : 4);
        // These lengths are stated before the data exists, so they must agree with what the second
        // loop writes: a quarter of the image plus 2 bytes of compression word. 300 x 2 in BGRA8
        // gives 2400 / 4 + 2 = 602. Folders state 0 and get no data.
        const uint64_t colour = folder ? 0 : levelBytes / 4 + 2;
        // 8-bit alpha is packed: each row costs a table entry and 2 bytes per run. 300 x 2 in a
        // PSD gives (2 + 6) * 2 + 2 = 18.
        const uint64_t alpha = folder ? 0 : bits == 8 ? ((uint64_t)entry + 2ull * runs) * height + 2 : (uint64_t)width * height * bits / 8 + 2;
        // 0 to 2 are the colours, -1 is the transparency and -2 the user mask, written as 0xFFFF
        // and 0xFFFE.
        const int16_t ids[5] = {0, 1, 2, -1, -2};
        for (uint32_t c = 0; c < (mask ? 5u : 4u); ++c) {
            putBE16(out, (uint16_t)ids[c]);
            putLength(c == 3 ? alpha : colour);
        }
        putBytes(out, "8BIMnorm", 8);
        put8(out, 255);
        put8(out, 0);
        put8(out, folder ? 24 : 0);
        put8(out, 0);
        const size_t extraAt = out.size();
        putBE32(out, 0);
        // 20 bytes: a rectangle of 16 covering the whole image, a default colour, flags and 2
        // bytes of padding. Without a mask only a zero length is written.
        if (mask) {
            putBE32(out, 20);
            putBE32(out, 0);
            putBE32(out, 0);
            putBE32(out, height);
            putBE32(out, width);
            put8(out, 0);
            put8(out, 0);
            put16(out, 0);
        } else {
            putBE32(out, 0);
        }
        putBE32(out, 40);
        for (int k = 0; k < 10; ++k) {
            putBE16(out, 0);
            putBE16(out, 0xFFFF);
        }
        // A closing entry gets the fixed name even if it carries another. The length is stored in
        // one byte, so names are cut at 255.
        std::string name = l.code == 3 ? "</Layer Group>" : !l.name.empty() ? l.name : folder ? "Group" : "Image";
        if (name.size() > 255)
            name.resize(255);
        put8(out, (uint8_t)name.size());
        putBytes(out, name.data(), name.size());
        // The length byte and the name together fill a multiple of 4: "Image" takes 6 bytes and
        // gets 2 zeros.
        for (size_t pad = (name.size() + 1) % 4; pad && pad < 4; ++pad)
            put8(out, 0);
        // This block turns the record into a folder mark. A closing entry has just its 4-byte
        // type; an opening one adds a signature and the pass-through blend mode, 4 + 8 = 12.
        if (folder) {
            putBytes(out, "8BIMlsct", 8);
            if (l.code == 3) {
                putBE32(out, 4);
                putBE32(out, 3);
            } else {
                putBE32(out, 12);
                putBE32(out, l.code);
                putBytes(out, "8BIMpass", 8);
            }
        }
        const uint32_t extra = (uint32_t)(out.size() - extraAt - 4);
        for (int k = 0; k < 4; ++k)
            out[extraAt + k] = (uint8_t)(extra >> (8 * (3 - k)));
    }
    if (stream.write(out.data(), (int64_t)out.size()) != (int64_t)out.size())
        return false;
    // The sections' lengths are patched once the channel data is written: the data goes
    // through the stream, the lengths are computed here.
    uint64_t channelBytes = 0;
    // Channel data must come in the same order as the records, since only that order ties the two
    // together.
    for (uint32_t i = count; i-- > 0;) {
        const PSDLayer& l = layers[i];
        if (!l.image)
            continue;
        const uint8_t* px = l.image->getData();
        for (uint32_t c = 0; c < 3; ++c)
            if (!writePSDChannel(stream, px, width, height, bits, c, true))
                return false;
        // Each picture layer is written fully opaque, whatever its fourth component holds; that
        // component goes out as the user mask if one is wanted.
        std::vector<uint8_t> a;
        if (bits == 8) {
            putBE16(a, 1);
            for (uint32_t y = 0; y < height; ++y)
                psb ? putBE32(a, 2 * runs) : putBE16(a, (uint16_t)(2 * runs));
            std::vector<uint8_t> row;
            for (uint32_t x = 0; x < width; x += 128) {
                const uint32_t n = std::min(128u, width - x);
                // 128 gives -127 (0x81) and a rest of 44 gives -43 (0xD5). A rest of 1 gives 0,
                // one literal byte, and the 0xFF after it serves as that byte, so each run still
                // takes 2 bytes.
                row.push_back((uint8_t)(int8_t)(1 - (int)n));
                row.push_back(0xFF);
            }
            for (uint32_t y = 0; y < height; ++y)
                putBytes(a, row.data(), row.size());
        } else {
            putBE16(a, 0);
            const uint64_t samples = (uint64_t)width * height;
            if (bits == 16)
                a.resize(a.size() + samples * 2, 0xFF);
            else
                for (uint64_t k = 0; k < samples; ++k)
                    putBE32(a, 0x3F800000);
        }
        if (stream.write(a.data(), (int64_t)a.size()) != (int64_t)a.size())
            return false;
        channelBytes += 3 * (levelBytes / 4 + 2) + a.size();
        if (l.mask) {
            if (!writePSDChannel(stream, px, width, height, bits, 3, true))
                return false;
            channelBytes += levelBytes / 4 + 2;
        }
    }
    std::vector<uint8_t> tail;
    putBE32(tail, 0);  // global layer mask info
    if (stream.write(tail.data(), 4) != 4)
        return false;
    const int64_t end = stream.getPosition();
    const uint64_t lengthBytes = psb ? 8 : 4;
    // A length does not count its own field. The section adds the info length field and 4 bytes of
    // global mask info. The size of out enters the sum, so out may be cut down only afterwards.
    const uint64_t infoLength = (out.size() - infoAt - lengthBytes) + channelBytes;
    const uint64_t sectionLength = infoLength + lengthBytes + 4;
    out.resize(sectionAt + 2 * lengthBytes);
    patchLength(sectionAt, sectionLength);
    patchLength(infoAt, infoLength);
    // Worked back from the end position, so the document may start anywhere in the stream, which
    // has to allow repositioning.
    const int64_t base = end - (int64_t)(sectionLength + lengthBytes);
    if (!stream.setPosition(base) ||
        stream.write(out.data() + sectionAt, (int64_t)(2 * lengthBytes)) != (int64_t)(2 * lengthBytes) ||
        !stream.setPosition(end))
        return false;
    // The layers are not blended: the composite is the first picture of the list, with its own
    // alpha as a fourth plane on request.
    const Image& merged = *reference;
    for (uint32_t c = 0; c < (mergedAlpha ? 4u : 3u); ++c)
        if (!writePSDChannel(stream, merged.getData(), width, height, bits, c, c == 0))
            return false;
    return true;
}

}  // namespace qorv
