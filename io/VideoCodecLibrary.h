#pragma once

// The video encoder's libraries (libavcodec, libavformat, libavutil, libswscale), loaded
// on the first video export instead of linked: they bring about eighty more shared
// libraries with them, which every start of the program and of each test would
// otherwise map and relocate. The table holds the functions the exporter calls, by the
// names and types of their headers.
//
// Main thread only for the first call; the table is read-only afterwards.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace qorv {

#define QORV_VIDEO_CODEC_FUNCTIONS(X)                                                                                  \
    X(avutil, av_strerror)                                                                                             \
    X(avutil, av_log_set_callback)                                                                                     \
    X(avutil, av_d2q)                                                                                                  \
    X(avutil, av_opt_set)                                                                                              \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_get_buffer)                                                                                     \
    X(avutil, av_frame_make_writable)                                                                                  \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, av_packet_rescale_ts)                                                                                   \
    X(avcodec, avcodec_find_encoder_by_name)                                                                           \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_send_frame)                                                                                     \
    X(avcodec, avcodec_receive_packet)                                                                                 \
    X(avcodec, avcodec_parameters_from_context)                                                                        \
    X(avformat, avformat_alloc_output_context2)                                                                        \
    X(avformat, avformat_new_stream)                                                                                   \
    X(avformat, avformat_free_context)                                                                                 \
    X(avformat, avformat_write_header)                                                                                 \
    X(avformat, av_interleaved_write_frame)                                                                            \
    X(avformat, av_write_trailer)                                                                                      \
    X(avformat, avio_open)                                                                                             \
    X(avformat, avio_closep)                                                                                           \
    X(swscale, sws_getContext)                                                                                         \
    X(swscale, sws_scale)                                                                                              \
    X(swscale, sws_freeContext)

struct VideoCodecLibrary {
#define QORV_VIDEO_CODEC_MEMBER(library, name) decltype(&::name) name = nullptr;
    QORV_VIDEO_CODEC_FUNCTIONS(QORV_VIDEO_CODEC_MEMBER)
#undef QORV_VIDEO_CODEC_MEMBER

    // The libraries of the headers' major versions, loaded once; null when one of them
    // or one of its functions is missing, with the reason in `error` (the same reason on
    // every later call).
    static const VideoCodecLibrary* get(std::string& error);
};

}  // namespace qorv
