#pragma once

// Writes rendered frames into one H.264 video in an MP4 container (libavformat with
// libx264). "MPEG4" (compressed) encodes yuv420p at an average bit rate from the
// quality; "MP4 Lossless" encodes RGB at quantizer 0, a key frame on every frame, so
// its frames decode bit-exact to the images handed in. Frame n is shown at n / fps
// with the exact rate (29.97 stays 2997/100).
//
// Calling order: create, addFrame once per frame in presentation order, then close or
// destruction, which finishes the file. One thread at a time.

#include "core/SmartReference.h"

#include <cstdint>
#include <memory>

namespace qorv {

class Image;

class VideoExporter {
public:
    struct Desc {
        uint32_t compressed = 1;  // 0 "MP4 Lossless", otherwise "MPEG4" with a quality
        uint32_t width = 1920;
        uint32_t height = 1080;
        float framesPerSecond = 30.0f;
        uint32_t frameCount = 0;  // frames the caller will add; informative only
        uint32_t quality = 70;    // percent, compressed only
    };

    // Deletes an existing file at the path (even when the exporter then cannot be made)
    // and opens the writer. Null, with the encoder's own message and "Failed to create
    // video writer: ..." in the error log, when the video cannot be written: among
    // others a compressed video of odd width or height, which yuv420p cannot hold.
    static std::unique_ptr<VideoExporter> create(const char* path, const Desc& desc);

    // The average bit rate of a compressed video: width x height x fps x
    // ((1 - q) x 0.01 + q) with q the quality as a fraction, in single precision,
    // truncated.
    static int64_t averageBitRate(const Desc& desc);

    ~VideoExporter();
    VideoExporter(const VideoExporter&) = delete;
    VideoExporter& operator=(const VideoExporter&) = delete;

    // Appends one frame: a BGRA8 image of the description's size, stored bottom row
    // first (as read back from the device) unless it is marked top-down; the video is
    // upright either way. False with "Invalid video frame" for another format or size
    // (nothing is written, the frame slot stays free), "Failed to write video frame"
    // when the encoder or the file refuses it.
    bool addFrame(const SmartReference<Image>& image);
    // Finishes the file. True when a writer was open; false when already closed.
    bool close();

    // Frames accepted so far.
    uint32_t getFrameCount() const { return mFrameIndex; }

private:
    struct Writer;
    VideoExporter(const Desc& desc);
    bool open(const char* path);

    Desc mDesc;
    uint32_t mFrameIndex = 0;
    std::unique_ptr<Writer> mWriter;
};

}  // namespace qorv
