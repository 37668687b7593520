// JPEG through libjpeg-turbo (API 62), decoding from and encoding into memory. libjpeg
// reports fatal errors through error_exit, which must not return: ours longjmps back to
// the function that set the jump buffer. No C++ exception crosses libjpeg's C frames, and
// the functions holding the jump buffer keep objects with destructors in their caller.

#include "core/Log.h"
#include "core/Stream.h"
#include "image/codecs/CodecUtil.h"
#include "image/codecs/ImageLoader.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>

namespace qorv {

using namespace codec;

namespace {

// libjpeg's working memory for one image is bounded; large progressive files need the
// most (whole-image coefficient buffers).
constexpr long kMaxJPEGMemory = 1024L << 20;
// A progressive file redecodes its whole coefficient buffer for every scan; a small
// corrupt file with thousands of scans would keep a loader busy for minutes. Real files
// have a dozen or so; 64 bounds the work at a few seconds for the largest pictures.
constexpr int kMaxJPEGScans = 64;

struct JPEGError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    // The data ended before the image did: the library made up the rest, and the
    // decoded picture is only partly the file's.
    bool endedEarly = false;

    [[noreturn]] static void onExit(j_common_ptr info) { longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1); }
    static void onMessage(j_common_ptr info, int level)
    {
        if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
            reinterpret_cast<JPEGError*>(info->err)->endedEarly = true;
    }
    static void onOutput(j_common_ptr) {}
    static void onFormat(j_common_ptr, char* buffer) { buffer[0] = 0; }
    static void onReset(j_common_ptr) {}

    void install()
    {
        jpeg_std_error(&manager);
        manager.error_exit = onExit;
        manager.emit_message = onMessage;
        manager.output_message = onOutput;
        manager.format_message = onFormat;
        manager.reset_error_mgr = onReset;
    }
};

enum class ReadResult { Ok, LibraryError, BadHeader, BadColorSpace, NoImage };

// Stops decoding (through the error manager) once the scan count passes the limit.
void onProgress(j_common_ptr common)
{
    if (common->is_decompressor && reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxJPEGScans)
        common->err->error_exit(common);
}

struct JpgReadState {
    jpeg_decompress_struct info{};
    JPEGError error{};
    jpeg_progress_mgr progress{};
    bool created = false;
    SmartReference<Image> image;
    ~JpgReadState()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

ReadResult decodeJPEG(JpgReadState& s, const std::vector<uint8_t>& data)
{
    s.info.err = &s.error.manager;
    s.error.install();
    if (setjmp(s.error.jump))
        return ReadResult::LibraryError;
    jpeg_create_decompress(&s.info);
    s.created = true;
    s.info.mem->max_memory_to_use = kMaxJPEGMemory;
    s.progress.progress_monitor = onProgress;
    s.info.progress = &s.progress;
    jpeg_mem_src(&s.info, data.data(), (unsigned long)data.size());
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK)
        return ReadResult::BadHeader;
    // Huffman-coded data spends at least one bit on each 8 x 8 block of the full-size
    // component (its DC difference): a file shorter than that is cut short, and the
    // library would pad it to an image of any size the header names.
    if (!s.info.arith_code) {
        const uint64_t blocks = (((uint64_t)s.info.image_width + 7) / 8) * (((uint64_t)s.info.image_height + 7) / 8);
        if (!pixelDataFits((blocks + 7) / 8, data.size(), "JPEG file is truncated"))
            return ReadResult::NoImage;
    }
    jpeg_start_decompress(&s.info);
    if (s.info.out_color_space != JCS_GRAYSCALE && s.info.out_color_space != JCS_RGB) {
        jpeg_abort_decompress(&s.info);
        return ReadResult::BadColorSpace;
    }
    const bool gray = s.info.out_color_space == JCS_GRAYSCALE;
    const uint32_t width = s.info.output_width, height = s.info.output_height;
    if (s.info.output_components != (gray ? 1 : 3))
        return ReadResult::BadColorSpace;
    s.image = createImageForReader(ImageDesc(width, height, gray ? ImageFormat::R8 : ImageFormat::BGRA8), "JPEG");
    if (!s.image)
        return ReadResult::NoImage;
    const uint64_t rowSize = s.image->getRowSize();
    while (s.info.output_scanline < height) {
        const uint32_t line = s.info.output_scanline;
        uint8_t* row = s.image->getData() + rowSize * (height - 1 - line);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&s.info, rows, 1) != 1)
            return ReadResult::LibraryError;
        if (!gray)
            // R, G, B to B, G, R, A, from the last pixel backwards so nothing is
            // overwritten before it is read.
            for (uint32_t x = width; x-- > 0;) {
                const uint8_t r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
                row[4 * x] = b;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                row[4 * x + 3] = 255;
            }
    }
    jpeg_finish_decompress(&s.info);
    return ReadResult::Ok;
}

struct JpgWriteState {
    jpeg_compress_struct info{};
    JPEGError error{};
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
    ~JpgWriteState()
    {
        if (created)
            jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

bool encodeJPEG(JpgWriteState& s, Image* image, int quality)
{
    s.info.err = &s.error.manager;
    s.error.install();
    if (setjmp(s.error.jump))
        return false;
    jpeg_create_compress(&s.info);
    s.created = true;
    jpeg_mem_dest(&s.info, &s.buffer, &s.size);
    const bool gray = image->getFormat() == ImageFormat::R8;
    const uint32_t width = image->getWidth(), height = image->getHeight();
    s.info.image_width = width;
    s.info.image_height = height;
    s.info.input_components = gray ? 1 : 3;
    s.info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&s.info);
    jpeg_simple_progression(&s.info);
    jpeg_set_quality(&s.info, quality, TRUE);
    jpeg_start_compress(&s.info, TRUE);
    const uint64_t rowSize = image->getRowSize();
    while (s.info.next_scanline < height) {
        const uint8_t* in = image->getData() + rowSize * (height - 1 - s.info.next_scanline);
        JSAMPROW rows[1];
        if (gray) {
            rows[0] = const_cast<uint8_t*>(in);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                s.row[3 * x] = in[4 * x + 2];
                s.row[3 * x + 1] = in[4 * x + 1];
                s.row[3 * x + 2] = in[4 * x];
            }
            rows[0] = s.row.data();
        }
        jpeg_write_scanlines(&s.info, rows, 1);
    }
    jpeg_finish_compress(&s.info);
    return true;
}

}  // namespace

SmartReference<Image> ImageLoader::readStreamJPG(Stream& stream)
{
    if (!stream.valid())
        return nullptr;
    std::vector<uint8_t> data;
    if (!readRest(stream, data) || data.empty()) {
        Log::error("invalid jpeg file");
        return nullptr;
    }
    JpgReadState s;
    switch (decodeJPEG(s, data)) {
    case ReadResult::Ok:
        if (s.error.endedEarly)
            Log::warning("JPEG file is truncated: the end of the image is missing and was filled in");
        return s.image;
    case ReadResult::BadHeader: Log::error("invalid jpeg file"); break;
    case ReadResult::BadColorSpace: Log::error("unhandled color space"); break;
    case ReadResult::LibraryError: Log::error("error reading JPEG file"); break;
    case ReadResult::NoImage: break;
    }
    return nullptr;
}

bool ImageLoader::writeStreamJPG(Image* image, Stream& stream, float quality)
{
    if (!image || !stream.valid())
        return false;
    const uint8_t format = image->getFormat();
    if (format != ImageFormat::R8 && format != ImageFormat::BGRA8) {
        Log::error("cannot write jpeg file (incompatible pixel format)");
        return false;
    }
    if (!image->getData() || image->getWidth() > JPEG_MAX_DIMENSION || image->getHeight() > JPEG_MAX_DIMENSION) {
        Log::error("error writing JPEG file");
        return false;
    }
    JpgWriteState s;
    s.row.resize((size_t)image->getWidth() * 3);
    const int q = (int)(quality * 100.0f);
    if (!encodeJPEG(s, image, q)) {
        Log::error("error writing JPEG file");
        return false;
    }
    return stream.write(s.buffer, (int64_t)s.size) == (int64_t)s.size;
}

}  // namespace qorv
