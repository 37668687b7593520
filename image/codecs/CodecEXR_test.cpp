/*
 * Tests the EXR writer and reader of ImageLoader against each other, against hand-built files and
 * against outside tools. Small helpers build a float image, write an image to a byte string and
 * read such a string back, with a null image meaning refusal. Damaged input comes either from
 * altering bytes the writer produced or from assembling a header out of attributes and appending a
 * chunk table and chunks to it. Several tests also look at the logged message, because a null
 * image alone does not show which check refused the file. Tests that need outside tools skip when
 * these are absent.
 */
#include "core/MemoryStream.h"
#include "image/ImagePixels.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;
using testing::StreamTestFolder;

bool haveOIIO()
{
    // A function static, so Python is started once per process and later calls reuse the answer.
    // The status starts at -1, so a run that never sets it counts as the modules being absent.
    static const bool has = [] {
        int status = -1;
        testing::runPython("import OpenImageIO, numpy", &status);
        return status == 0;
    }();
    return has;
}

// Component i holds i * 0.5 - 3, from -3 at i = 0 to 12.5 at i = 31. All values differ and are
// exact in binary, so a swapped row or channel shows up and comparisons need no tolerance.
SmartReference<Image> floats4x2()
{
    SmartReference<Image> image = makeImage(4, 2, ImageFormat::RGBA_FLOAT32);
    float* f = reinterpret_cast<float*>(image->getData());
    for (int i = 0; i < 32; ++i)
        f[i] = (float)i * 0.5f - 3.0f;
    return image;
}

std::string exrBytes(Image* image, bool alpha)
{
    MemoryWriteStream out(0, 4096);
    // EXPECT and not ASSERT: gtest's fatal macros return without a value, which a function
    // returning a string cannot do. After a failed write the caller therefore still gets whatever
    // bytes the stream holds.
    EXPECT_TRUE(ImageLoader::writeStreamEXR(image, out, alpha));
    return std::string((const char*)out.data, (size_t)out.length());
}

SmartReference<Image> readEXR(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return ImageLoader::readStreamEXR(in);
}

TEST(CodecEXR, WriterLayout)
{
    const std::string bytes = exrBytes(floats4x2(), false);
    // 441 is 313 header bytes, two table entries of 8 bytes and two lines of 56. A line is 4 bytes
    // of y, 4 bytes of size and 4 pixels x 3 channels x 4 bytes = 48 bytes of data.
    ASSERT_EQ(bytes.size(), 441u);
    uint64_t firstLine;
    // The table starts right after the header, and its first entry points just past the table: 313
    // + 2 x 8 = 329.
    std::memcpy(&firstLine, bytes.data() + 313, 8);
    EXPECT_EQ(firstLine, 329u);
    uint32_t chlist;
    // The channel list has to be the first attribute: 8 bytes of magic and version, then
    // "channels" and "chlist" with their closing zeros (9 + 7 = 16), then the size read here. A
    // channel takes 18 bytes, a two-byte name and 16 bytes of description, and one zero closes the
    // list: 3 x 18 + 1 = 55, or 4 x 18 + 1 = 73 with alpha.
    std::memcpy(&chlist, bytes.data() + 8 + 16, 4);
    EXPECT_EQ(chlist, 55u);
    uint32_t lineSize;
    std::memcpy(&lineSize, bytes.data() + 329 + 4, 4);
    EXPECT_EQ(lineSize, 48u);
    const std::string alpha = exrBytes(floats4x2(), true);
    std::memcpy(&chlist, alpha.data() + 8 + 16, 4);
    EXPECT_EQ(chlist, 73u);

    testing::LogCapture log;
    MemoryWriteStream out(0, 64);
    EXPECT_FALSE(ImageLoader::writeStreamEXR(makeImage(1, 1, ImageFormat::BGRA8), out, false));
    EXPECT_TRUE(log.contains("cannot write EXR file; image is of incompatible pixel format"));
}

TEST(CodecEXR, RoundTripThroughTinyEXR)
{
    for (uint8_t format : {ImageFormat::RGBA_FLOAT32, ImageFormat::RGBA_FLOAT16}) {
        SmartReference<Image> image = makeImage(5, 3, format);
        for (uint64_t i = 0; i < image->getDataSize(); ++i)
            image->getData()[i] = (uint8_t)(i * 13 + 1);
        // Byte 3 of each little-endian float holds the sign and the upper exponent bits. The mask
        // clears the sign and the top exponent bit, so the exponent is never all ones and no
        // infinity or NaN arises.
        if (format == ImageFormat::RGBA_FLOAT32)
            for (uint64_t i = 3; i < image->getDataSize(); i += 4)
                image->getData()[i] &= 0x3f;  // finite floats
        SmartReference<Image> back = readEXR(exrBytes(image, true));
        ASSERT_TRUE(back);
        // The component size has to survive as well: a half image must not come back widened to 32
        // bits, nor a float image narrowed.
        EXPECT_EQ(back->getFormat(), format);
        EXPECT_EQ(levelBytes(*back), levelBytes(*image));
    }
}

TEST(CodecEXR, BrokenFilesFail)
{
    testing::LogCapture log;
    EXPECT_FALSE(readEXR("not an exr file"));
    EXPECT_TRUE(log.contains("invalid exr file"));
    const std::string good = exrBytes(floats4x2(), true);
    // The cut stays below the full size, so each string lacks at least the last byte of the file;
    // the first one is empty.
    for (size_t cut = 0; cut < good.size(); cut += 5)
        EXPECT_FALSE(readEXR(good.substr(0, cut))) << cut;
    // Headers that the library would meet with an assertion are refused before it.
    const std::string type = std::string("type\0string\0", 12) + std::string("\x06\0\0\0", 4) + "bogus" + std::string(1, '\0');
    // The extra attribute goes in after the 8 bytes of magic and version, so the parser meets it
    // first. Its size field says 6, for the five letters and their closing zero.
    EXPECT_FALSE(readEXR(good.substr(0, 8) + type + good.substr(8)));
    EXPECT_TRUE(log.contains("error parsing EXR header: unsupported part type"));
    std::string tiledFlag = good;
    tiledFlag[5] |= 0x02;  // claims tiles without a tile description
    EXPECT_FALSE(readEXR(tiledFlag));
    // Starts past the magic and version. The XOR flips two bits, so the byte always changes, but a
    // hit in the pixel data can leave a readable file; that is why the result is not checked.
    for (size_t at = 8; at < good.size(); at += 3) {
        std::string bad = good;
        bad[at] ^= 0x41;
        readEXR(bad);  // never crashes
    }
}

// Lays an attribute out as name, zero, type, zero, 4-byte size, value. The size is copied in the
// host's byte order, which has to be little-endian to suit the format. A one-byte "compression"
// attribute takes 12 + 12 + 4 + 1 = 29 bytes.
std::string attributeBytes(const char* name, const char* type, const std::string& value)
{
    std::string s = std::string(name) + '\0' + type + '\0';
    const uint32_t size = (uint32_t)value.size();
    s.append((const char*)&size, 4);
    return s + value;
}

// Each pair of digits becomes one byte, so "0000803f" gives the four little-endian bytes of 1.0f.
// A single digit left over at the end is ignored.
std::string fromHex(const char* hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out += (char)std::stoi(std::string(hex + i, 2), nullptr, 16);
    return out;
}

// A header of `channels` float channels over the window (0, 0) to (last, last), with
// the given compression and, when `tiles` is not empty, that tile description; up to
// and including the header's closing zero byte.
std::string exrHeader(int channels, uint32_t last, char compression, const std::string& tiles)
{
    // One channel's description after its name: pixel type 2 (32-bit float), four zero bytes, then
    // a sampling of 1 in x and y. The explicit lengths are needed because a string built from a
    // plain literal stops at its first zero byte.
    const std::string floatChannel = std::string("\2\0\0\0", 4) + std::string(4, '\0') + std::string("\1\0\0\0\1\0\0\0", 8);
    std::string list;
    // The first four channels are named A, B, G and R, later ones C4, C5 and so on, so 80 channels
    // end with C79.
    for (int c = 0; c < channels; ++c)
        list += (c < 4 ? std::string(1, "ABGR"[c]) : "C" + std::to_string(c)) + '\0' + floatChannel;
    list += '\0';
    // The eight zero bytes are the minimum corner. Both corners belong to the window, so last = 3
    // means 4 pixels a side and last = 4095 means 4096.
    std::string window(8, '\0');
    window.append((const char*)&last, 4);
    window.append((const char*)&last, 4);
    // The two prefixes differ only in the bit that marks a tiled file. It has to agree with the
    // "tiles" attribute added further down, so both depend on the same test.
    std::string file = fromHex(tiles.empty() ? "762f310102000000" : "762f310102020000");
    file += attributeBytes("channels", "chlist", list);
    file += attributeBytes("compression", "compression", std::string(1, compression));
    file += attributeBytes("dataWindow", "box2i", window);
    file += attributeBytes("displayWindow", "box2i", window);
    file += attributeBytes("lineOrder", "lineOrder", std::string(1, '\0'));
    file += attributeBytes("pixelAspectRatio", "float", fromHex("0000803f"));
    file += attributeBytes("screenWindowCenter", "v2f", std::string(8, '\0'));
    file += attributeBytes("screenWindowWidth", "float", fromHex("0000803f"));
    if (!tiles.empty())
        file += attributeBytes("tiles", "tiledesc", tiles);
    return file + '\0';
}

// A 4 x 4 uncompressed file of 2 x 2 tiles whose chunk table is zeroed and whose
// chunks are scrambled: the library read far past the file for it.
TEST(CodecEXR, ChunksOutsideTheFileAreRefusedBeforeTheLibraryReadsThem)
{
    std::string file = exrHeader(4, 3, '\0', fromHex("020000000200000000"));
    file += fromHex("000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                    "000000000001000000000000000000000000000000400000000000803f0000803f0000803f0000803f0000803f0000"
                    "803f0000803f0000803f0000803f0000803f0000803f0000803f0000803f0000803f0000803f0000803f0000000001"
                    "0000000000000000000000400000000000803f0000803f0000803f0000803f0000803f0000803f0000803f0000803f"
                    "0000803f0000803f0000803f0000803f0000803f0000803f0000803f0000803f010000000100000000000000000000"
                    "0040000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                    "000000000000");
    testing::LogCapture log;
    EXPECT_FALSE(readEXR(file));
    // The message matters as much as the refusal: it shows that the table check stopped the file,
    // and not the header parser or the decoder.
    EXPECT_TRUE(log.contains("error reading EXR image: damaged chunk table")) << log.text();
}

// The library holds every channel of the window while it reads: 80 float channels of
// 4096 x 4096 (5 GiB) are refused from the header, whatever few channels are kept.
TEST(CodecEXR, AllChannelsTogetherAreBoundedBeforeTheLibraryAllocates)
{
    std::string file = exrHeader(80, 4095, '\3', "");
    // Compression 3 is ZIP, which packs 16 scanlines into a chunk, so 4096 lines make 256 chunks.
    const uint64_t blocks = 4096 / 16;
    std::string table, chunks;
    const uint64_t first = file.size() + 8 * blocks;
    for (uint64_t b = 0; b < blocks; ++b) {
        // A chunk is 9 bytes: y, size and a single data byte. Chunk 1 thus starts at first + 9 and
        // holds y = 16. All offsets are in order and inside the file, so the table gives no cause
        // for refusal and the size of the image has to be the reason.
        const uint64_t offset = first + 9 * b;
        table.append((const char*)&offset, 8);
        const uint32_t y = (uint32_t)(16 * b), size = 1;
        chunks.append((const char*)&y, 4);
        chunks.append((const char*)&size, 4);
        chunks += '\x78';
    }
    testing::LogCapture log;
    EXPECT_FALSE(readEXR(file + table + chunks));
    EXPECT_TRUE(log.contains("EXR: image too large or invalid")) << log.text();
}

// Chunks that pass the table check but whose compressed data the library cannot
// decode: each failed read gives back what the library allocated for the pixels, and
// nothing is freed twice (glibc would abort). The bytes in use on the heap are compared
// over many reads of scanlines; tiles are decoded on worker threads whose start-up
// memory varies from run to run, so they are only read.
TEST(CodecEXR, FailedReadsGiveBackTheLibrarysMemory)
{
    // An empty `tiles` selects scanlines; otherwise its last byte is the level mode, which the
    // choice of chunks below depends on. `measured` turns on the heap comparison.
    struct Case {
        const char* name;
        char compression;
        std::string tiles;
        bool measured;
    } cases[] = {
        {"zip scanlines", '\3', "", true},
        {"zip tiles", '\3', fromHex("040000000400000000"), false},
        {"zip mip-mapped tiles", '\3', fromHex("020000000200000001"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 3 float channels of 4 x 4 pixels: one chunk of garbage for each block of
        // scanlines or tile.
        std::string file = exrHeader(3, 3, c.compression, c.tiles);
        struct Chunk {
            int32_t x, y, level;
        };
        std::vector<Chunk> chunks;
        // The 4 x 4 window fits one 16-line block or one 4 x 4 tile. With 2 x 2 tiles and mip
        // levels, level 0 needs four tiles, and level 1 (2 x 2) and level 2 (1 x 1) need one each,
        // six in all.
        if (c.tiles.empty())
            chunks = {{0, 0, 0}};
        else if (c.tiles.back() == 0)
            chunks = {{0, 0, 0}};
        else
            chunks = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 0, 2}};
        const uint64_t head = c.tiles.empty() ? 8 : 20, payload = 10;
        std::string table, data;
        for (size_t i = 0; i < chunks.size(); ++i) {
            // `file` still holds just the header here, so an offset is the header, 8 bytes for
            // each table entry and the chunks before this one. For the mip-mapped case, chunk 2
            // starts at header + 48 + 2 x 30.
            const uint64_t offset = file.size() + 8 * chunks.size() + i * (head + payload);
            table.append((const char*)&offset, 8);
            // A tile chunk opens with x, y and the level in each direction, 16 bytes. A scanline
            // chunk opens with y alone, so only the second word is written for it.
            const int32_t words[4] = {chunks[i].x, chunks[i].y, chunks[i].level, chunks[i].level};
            if (c.tiles.empty())
                data.append((const char*)&words[1], 4);
            else
                data.append((const char*)words, 16);
            const uint32_t size = (uint32_t)payload;
            data.append((const char*)&size, 4);
            data += std::string(payload, '\x5a');
        }
        file += table + data;
        {
            testing::LogCapture log;
            // These reads also run before the first heap figure is taken, so memory that is set up
            // once and then kept does not count as growth. The enclosing block ends the log
            // capture before the measuring starts.
            for (int i = 0; i < 4; ++i)
                ASSERT_FALSE(readEXR(file));
            EXPECT_TRUE(log.contains("error reading EXR image:")) << log.text();
            EXPECT_FALSE(log.contains("damaged chunk table")) << log.text();  // the library saw the chunks
        }
        if (!c.measured)
            continue;
        const size_t before = mallinfo2().uordblks;
        constexpr int kReads = 200;
        for (int i = 0; i < kReads; ++i)
            readEXR(file);
        // Signed, because the heap may also have shrunk. The limit is 8 x 200 = 1600 bytes over
        // the whole loop; losing just 16 bytes a read would already make 3200.
        const int64_t grown = (int64_t)mallinfo2().uordblks - (int64_t)before;
        EXPECT_LT(grown, 8 * kReads) << grown / kReads << " bytes a read";
    }
}

// Scanline and tiled files of every compression the reader takes, and a mip-mapped
// one, read to the same pixels.
TEST(CodecEXR, EveryCompressionAndTilingReads)
{
    if (!testing::toolExists("/usr/bin/oiiotool"))
        GTEST_SKIP() << "oiiotool is not installed";
    StreamTestFolder folder;
    std::vector<uint8_t> reference;
    for (const char* compression : {"none", "rle", "zips", "zip", "piz"})
        for (const char* tiling : {"", "tiled", "mipmap"}) {
            const std::string what = std::string(compression) + " " + tiling;
            const std::string name = std::string(compression) + tiling + ".exr";
            const std::string path = folder.file(name.c_str());
            std::vector<std::string> argv = {"/usr/bin/oiiotool", "--pattern", "checker:width=2:height=2", "8x4", "4",
                                             "-d", "half", "--compression", compression};
            if (std::string(tiling) == "tiled")
                argv.insert(argv.end(), {"--tile", "2", "2", "-o", path});
            else if (std::string(tiling) == "mipmap")
                argv.insert(argv.end(), {"-otex:fileformatname=openexr", path});
            else
                argv.insert(argv.end(), {"-o", path});
            int status = -1;
            testing::runTool(argv, &status);
            ASSERT_EQ(status, 0) << what;
            testing::LogCapture log;
            SmartReference<Image> image = ImageLoader::readFile(path.c_str());
            ASSERT_TRUE(image) << what << ": " << log.text();
            ASSERT_EQ(image->getWidth(), 8u) << what;
            ASSERT_EQ(image->getHeight(), 4u) << what;
            // The first file, uncompressed scanlines, sets the reference and the other fourteen
            // must match its bytes. The size checks above also make sure that a mip-mapped file
            // gives its full 8 x 4 level and not a smaller one.
            if (reference.empty())
                reference = levelBytes(*image);
            EXPECT_EQ(levelBytes(*image), reference) << what;
        }
}

TEST(CodecEXR, OpenEXRToolsReadOurFile)
{
    if (!testing::toolExists("/usr/bin/exrheader") || !haveOIIO())
        GTEST_SKIP() << "exrheader or OpenImageIO is not installed";
    StreamTestFolder folder;
    const std::string path = folder.file("a.exr");
    SmartReference<Image> image = floats4x2();
    ASSERT_TRUE(ImageLoader::writeFile(image, path.c_str()));
    const std::string header = testing::runTool({"/usr/bin/exrheader", path});
    EXPECT_NE(header.find("B, 32-bit floating-point"), std::string::npos) << header;
    EXPECT_NE(header.find("G, 32-bit floating-point"), std::string::npos);
    EXPECT_NE(header.find("R, 32-bit floating-point"), std::string::npos);
    EXPECT_NE(header.find("compression (type compression): none"), std::string::npos);
    // OpenImageIO's first row is the image's last; channels R, G, B.
    const std::string values = testing::runPython("import OpenImageIO as oiio\n"
                                                  "buf = oiio.ImageBuf('" + path + "')\n"
                                                  "px = buf.get_pixels(oiio.FLOAT)\n"
                                                  "print(buf.spec().channelnames, px[0][0].tolist(), px[1][3].tolist())");
    // Component i is i * 0.5 - 3. The image's last row starts at component 16, giving 5.0, 5.5,
    // 6.0; px[1][3] is the fourth pixel of its first row, component 12, giving 3.0, 3.5, 4.0.
    EXPECT_EQ(values, "('R', 'G', 'B') [5.0, 5.5, 6.0] [3.0, 3.5, 4.0]\n");
}

TEST(CodecEXR, HalfFilesFromOpenImageIOReExportBitExact)
{
    if (!haveOIIO())
        GTEST_SKIP() << "OpenImageIO is not installed";
    StreamTestFolder folder;
    const std::string rgba = folder.file("rgba.exr"), rgb = folder.file("rgb.exr"), again = folder.file("again.exr");
    int status = -1;
    // Both files come from one array of halves; the second simply leaves out the fourth channel.
    testing::runPython("import OpenImageIO as oiio, numpy as np\n"
                       "px = (np.arange(6 * 4 * 4, dtype=np.float32).reshape(4, 6, 4) * 0.37 - 5).astype(np.float16)\n"
                       "for name, ch in (('" + rgba + "', 4), ('" + rgb + "', 3)):\n"
                       "    spec = oiio.ImageSpec(6, 4, ch, oiio.HALF)\n"
                       "    spec.attribute('compression', 'zip')\n"
                       "    out = oiio.ImageOutput.create(name); out.open(name, spec)\n"
                       "    out.write_image(np.ascontiguousarray(px[:, :, :ch])); out.close()\n",
                       &status);
    ASSERT_EQ(status, 0);
    SmartReference<Image> image = ImageLoader::readFile(rgba.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFormat(), ImageFormat::RGBA_FLOAT16);
    MemoryWriteStream out(0, 4096);
    ASSERT_TRUE(ImageLoader::writeStreamEXR(image, out, true));
    StreamTestFolder::put(again, std::string((const char*)out.data, (size_t)out.length()));
    // The halves are compared as 16-bit integers, so a changed bit counts even where two values
    // would compare equal, as 0 and -0 do.
    EXPECT_EQ(testing::runPython("import OpenImageIO as oiio, numpy as np\n"
                                 "a = oiio.ImageBuf('" + rgba + "').get_pixels(oiio.HALF)\n"
                                 "b = oiio.ImageBuf('" + again + "').get_pixels(oiio.HALF)\n"
                                 "print(a.shape == b.shape and a.view(np.uint16).tolist() == b.view(np.uint16).tolist())"),
              "True\n");
    SmartReference<Image> noAlpha = ImageLoader::readFile(rgb.c_str());
    ASSERT_TRUE(noAlpha);
    // 6 x 4 gives 24 pixels of four halves, 8 bytes each, with alpha at byte 6. A file that has no
    // alpha channel must read as alpha 0, not 1.
    for (uint64_t i = 0; i < 24; ++i) {
        uint16_t alpha;
        std::memcpy(&alpha, noAlpha->getData() + i * 8 + 6, 2);
        ASSERT_EQ(alpha, 0);
    }
}

}  // namespace
}  // namespace qorv
