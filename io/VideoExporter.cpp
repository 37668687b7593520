/*
 * Encodes a sequence of BGRA images as H.264 in an MP4 file through the function table of
 * VideoCodecLibrary. create loads the table and open builds the encoder, stream and output file;
 * each addFrame converts or copies one image and sends it to the encoder, and close drains the
 * encoder and writes the trailer. The libav objects belong to a Writer, whose presence marks an
 * open export: it is dropped when opening fails and moved out on close, after which addFrame
 * refuses frames.
 */
#include "io/VideoExporter.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"

#include "io/VideoCodecLibrary.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace qorv {

namespace {

// Set by the first export that loaded the libraries; writers exist only after that.
const VideoCodecLibrary* sVideoCodecs = nullptr;
// Must not be called before create has stored a non-null table.
const VideoCodecLibrary& codecs() { return *sVideoCodecs; }

// The encoder's and muxer's own errors (such as "width not divisible by 2") reach the
// error log; their chatter does not.
void videoExporterLibavLog(void*, int level, const char* fmt, va_list args)
{
    // In libav a higher level is less severe, so this drops warnings, information and debug
    // output.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    vsnprintf(line, sizeof(line), fmt, args);
    std::string text(line);
    // The log gets its lines without their own endings, and a message of nothing but line breaks
    // is dropped.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty())
        Log::error("%s", text.c_str());
}

std::string videoExporterErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    codecs().av_strerror(code, text, sizeof(text));
    return text;
}

}  // namespace

struct VideoExporter::Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    bool headerWritten = false;

    // Also runs for a writer that was only partly opened: these free functions accept null. The
    // stream is not freed here because it belongs to the format context, and the file is closed
    // first because its handle is stored in that context.
    ~Writer()
    {
        codecs().sws_freeContext(scale);
        codecs().av_packet_free(&packet);
        codecs().av_frame_free(&frame);
        codecs().avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                codecs().avio_closep(&format->pb);
            codecs().avformat_free_context(format);
        }
    }

    // Sends a frame (null: the end) and writes every packet the encoder hands back.
    bool encode(AVFrame* input)
    {
        int result = codecs().avcodec_send_frame(codec, input);
        if (result < 0)
            return false;
        for (;;) {
            // EAGAIN means the encoder wants more input before it gives another packet, and EOF
            // that it is empty after the null frame. Both end the loop normally, so one frame may
            // yield no packet or several.
            result = codecs().avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            // The encoder counts in frames, but the muxer may have chosen a finer time base. From
            // 1/30 to 1/15360, time 1 becomes 512.
            codecs().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = codecs().av_interleaved_write_frame(format, packet);
            // The packet is reused, so it is released before the result is checked.
            codecs().av_packet_unref(packet);
            if (result < 0)
                return false;
        }
    }
};

int64_t VideoExporter::averageBitRate(const Desc& desc)
{
    // Quality 0 gives 0.01 bit per pixel and 100 gives 1. For 1920 x 1080 at 30 frames per second
    // and quality 50, the rate is 62208000 * 0.505, about 31.4 million bits per second.
    const float q = float(desc.quality) / 100.0f;
    const float rate = float(desc.width) * float(desc.height) * desc.framesPerSecond * ((1.0f - q) * 0.01f + q);
    return rate > 0.0f && std::isfinite(rate) ? int64_t(rate) : 0;
}

std::unique_ptr<VideoExporter> VideoExporter::create(const char* path, const Desc& desc)
{
    if (path && FileSystem::fileExists(path))
        FileSystem::deleteFile(path);
    std::string missing;
    sVideoCodecs = VideoCodecLibrary::get(missing);
    if (!sVideoCodecs) {
        Log::error("Failed to create video writer: the video encoder is not available (%s)", missing.c_str());
        return nullptr;
    }
    static std::once_flag logOnce;
    // The callback is global to libavutil, so one installation serves every exporter.
    std::call_once(logOnce, [] { codecs().av_log_set_callback(videoExporterLibavLog); });
    std::unique_ptr<VideoExporter> exporter(new VideoExporter(desc));
    if (!path || !exporter->open(path))
        return nullptr;
    return exporter;
}

VideoExporter::VideoExporter(const Desc& desc) : mDesc(desc) {}

// An exporter dropped without a call to close still finishes its file; after a close this does
// nothing.
VideoExporter::~VideoExporter() { close(); }

bool VideoExporter::open(const char* path)
{
    mFrameIndex = 0;
    auto fail = [this](const std::string& why) {
        Log::error("Failed to create video writer: %s", why.c_str());
        mWriter.reset();
        return false;
    };
    // The negated comparison also rejects NaN, which "<= 0" would let through.
    if (mDesc.width == 0 || mDesc.height == 0 || !(mDesc.framesPerSecond > 0.0f) ||
        !std::isfinite(mDesc.framesPerSecond))
        return fail("invalid size or frame rate");
    mWriter = std::make_unique<Writer>();
    Writer& w = *mWriter;
    // The container is named explicitly, so the path's extension does not choose it.
    int result = codecs().avformat_alloc_output_context2(&w.format, nullptr, "mp4", path);
    if (result < 0 || !w.format)
        return fail(videoExporterErrorText(result));
    const bool lossless = mDesc.compressed == 0;
    const AVCodec* codec = codecs().avcodec_find_encoder_by_name(lossless ? "libx264rgb" : "libx264");
    if (!codec)
        return fail("no H.264 encoder");
    w.stream = codecs().avformat_new_stream(w.format, nullptr);
    w.codec = codecs().avcodec_alloc_context3(codec);
    w.frame = codecs().av_frame_alloc();
    w.packet = codecs().av_packet_alloc();
    if (!w.stream || !w.codec || !w.frame || !w.packet)
        return fail("out of memory");

    // The exact rate: 29.97 frames per second stays 2997/100 rather than 29.
    const AVRational rate = codecs().av_d2q(double(mDesc.framesPerSecond), 100000);
    w.codec->width = int(mDesc.width);
    w.codec->height = int(mDesc.height);
    w.codec->framerate = rate;
    // With one tick per frame, the timestamp is simply the frame's index.
    w.codec->time_base = av_inv_q(rate);
    if (lossless) {
        // RGB at quantizer 0 decodes bit-exact; yuv444p at 0 does not.
        w.codec->pix_fmt = AV_PIX_FMT_BGR0;
        // Makes every frame a key frame, so each can be decoded without the others.
        w.codec->gop_size = 1;
        codecs().av_opt_set(w.codec->priv_data, "qp", "0", 0);
    } else {
        w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
        w.codec->bit_rate = averageBitRate(mDesc);
    }
    // MP4 keeps the codec parameters in its header rather than in the packets. The encoder has to
    // know this before it is opened.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = codecs().avcodec_open2(w.codec, codec, nullptr);
    if (result < 0)
        return fail(videoExporterErrorText(result));
    // Copied after opening, because the encoder only then has its header data ready.
    result = codecs().avcodec_parameters_from_context(w.stream->codecpar, w.codec);
    if (result < 0)
        return fail(videoExporterErrorText(result));
    w.stream->time_base = w.codec->time_base;
    w.stream->avg_frame_rate = rate;
    w.stream->r_frame_rate = rate;

    w.frame->format = w.codec->pix_fmt;
    w.frame->width = w.codec->width;
    w.frame->height = w.codec->height;
    // The buffer size follows from the format, width and height, so they are set first.
    result = codecs().av_frame_get_buffer(w.frame, 0);
    if (result < 0)
        return fail(videoExporterErrorText(result));
    // Lossless needs no converter: BGR0 has the byte layout of the BGRA images, with the fourth
    // byte ignored.
    if (!lossless) {
        w.scale = codecs().sws_getContext(w.codec->width, w.codec->height, AV_PIX_FMT_BGRA, w.codec->width, w.codec->height,
                                 AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!w.scale)
            return fail("no colour conversion");
    }
    // The file is opened this late so that settings the encoder rejects do not create one.
    result = codecs().avio_open(&w.format->pb, path, AVIO_FLAG_WRITE);
    if (result < 0)
        return fail(videoExporterErrorText(result));
    result = codecs().avformat_write_header(w.format, nullptr);
    if (result < 0)
        return fail(videoExporterErrorText(result));
    // Only now may a trailer be written; close checks this flag.
    w.headerWritten = true;
    return true;
}

bool VideoExporter::addFrame(const SmartReference<Image>& image)
{
    if (!image || image->getFormat() != ImageFormat::BGRA8 || !image->getData() || image->getWidth() != mDesc.width ||
        image->getHeight() != mDesc.height) {
        Log::error("Invalid video frame");
        return false;
    }
    if (!mWriter) {
        Log::error("Failed to write video frame");
        return false;
    }
    Writer& w = *mWriter;
    // The encoder may still hold the previous frame's buffer; this call then gives the frame a new
    // one, so queued pictures are not overwritten.
    if (codecs().av_frame_make_writable(w.frame) < 0) {
        Log::error("Failed to write video frame");
        return false;
    }
    // Images come bottom row first: walk them from their last row so the video is upright.
    const int rowBytes = int(image->getRowSize());
    const uint8_t* top = image->getData();
    int stride = rowBytes;
    // For 1080 rows of 7680 bytes, reading starts at byte 7680 * 1079 = 8286720 and steps back
    // 7680 bytes per row.
    if (!image->isTopDown()) {
        top += size_t(rowBytes) * (mDesc.height - 1);
        stride = -rowBytes;
    }
    if (w.scale) {
        const uint8_t* sources[4] = {top, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        codecs().sws_scale(w.scale, sources, strides, 0, int(mDesc.height), w.frame->data, w.frame->linesize);
    } else {
        // Rows are copied singly because the frame's lines may be padded and the source may run
        // backwards.
        for (uint32_t row = 0; row < mDesc.height; ++row)
            std::memcpy(w.frame->data[0] + size_t(w.frame->linesize[0]) * row, top + std::ptrdiff_t(stride) * row,
                        size_t(rowBytes));
    }
    w.frame->pts = mFrameIndex;
    if (!w.encode(w.frame)) {
        Log::error("Failed to write video frame");
        return false;
    }
    // Counted only after success, so a rejected image leaves no gap in the timestamps.
    ++mFrameIndex;
    return true;
}

bool VideoExporter::close()
{
    if (!mWriter)
        return false;
    // Taking the writer out first makes a second close return false. The local owner closes the
    // file when the function returns.
    std::unique_ptr<Writer> writer = std::move(mWriter);
    if (writer->headerWritten) {
        // The encoder may be holding back frames, so it is drained before the trailer ends the
        // file.
        if (!writer->encode(nullptr))
            Log::error("Failed to write video frame");
        codecs().av_write_trailer(writer->format);
    }
    return true;
}

}  // namespace qorv
