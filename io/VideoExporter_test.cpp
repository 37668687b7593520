/*
 * Tests the video exporter from the outside: synthetic frames go in, and ffprobe and ffmpeg read
 * the finished file back, so what counts is what another decoder sees. The fixture makes the
 * frames, runs the tools and cuts new text out of the error log. The tests cover the bit rate
 * formula, frame times, lossless pixels with their row order, and refused input. They need ffprobe
 * and ffmpeg to be startable by name and HOME to be set, since the videos are written below it.
 */
#include "io/VideoExporter.h"

#include "core/ChildProcess.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qorv;

namespace {

struct VideoExporterTest : ::testing::Test {
    void SetUp() override
    {
        // The trailing slash matters: the tests append bare file names to this string.
        folder = std::string(std::getenv("HOME")) + "/video/";
        FileSystem::createFolder(folder.c_str());
    }

    // A BGRA8 frame of opaque pixels that differ per row, column and frame.
    static SmartReference<Image> videoTestFrame(uint32_t width, uint32_t height, uint32_t frame,
                                                uint8_t format = ImageFormat::BGRA8)
    {
        SmartReference<Image> image(new Image(ImageDesc(width, height, format)));
        uint8_t* p = image->getData();
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x, p += 4) {
                // With frame 0 and 48 rows, y * 5 runs from 0 to 235 without wrapping, so no two
                // rows are equal and a flipped picture cannot pass. The pixel at x = 3, y = 5
                // holds 12, 25, 42. Later frames shift the values modulo 256.
                p[0] = uint8_t(x * 4 + frame * 17);
                p[1] = uint8_t(y * 5 + frame * 3);
                p[2] = uint8_t((x ^ y) * 7 + frame);
                // Opaque on purpose: the video stores no alpha, and ffmpeg fills in 255 when it
                // converts back to bgra.
                p[3] = 255;
            }
        return image;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failure the caller still gets whatever output there was. The status starts at -1, so a run
    // that never sets it fails too. The string may hold binary data with zero bytes.
    static std::string runForOutput(const std::vector<std::string>& argv)
    {
        std::string output;
        int status = -1;
        EXPECT_TRUE(ChildProcess::run(argv, output, status)) << argv[0];
        EXPECT_EQ(status, 0) << argv[0];
        return output;
    }
    // With -count_frames ffprobe decodes the stream, so nb_read_frames counts frames that really
    // came out, not what the container claims. The result is one key=value per line.
    static std::string probeStream(const std::string& path, const char* entries)
    {
        return runForOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             entries, "-of", "default=noprint_wrappers=1", path});
    }
    // The length must come from getBufferLength with the same flag, taken before the action under
    // test. A log that has not grown gives an empty string.
    static std::string errorsSince(uint32_t length)
    {
        std::string all;
        Log::getBuffer(all, true);
        return all.size() > length ? all.substr(length) : std::string();
    }

    std::string folder;
};

TEST_F(VideoExporterTest, CompressedBitRateFollowsTheQuality)
{
    VideoExporter::Desc desc;
    desc.width = 1920;
    desc.height = 1080;
    desc.framesPerSecond = 30.0f;
    desc.quality = 70;
    // 1920 x 1080 x 30 x 0.703, in single precision.
    EXPECT_NEAR(double(VideoExporter::averageBitRate(desc)), 43732224.0, 8.0);
    // At quality 0 the factor is 0.01: 62208000 x 0.01 = 622080. At 100 it is 1, the full
    // 62208000. Floats near 43 and 62 million are 4 apart, hence the tolerance of 8 there.
    desc.quality = 0;
    EXPECT_NEAR(double(VideoExporter::averageBitRate(desc)), 622080.0, 1.0);
    desc.quality = 100;
    EXPECT_NEAR(double(VideoExporter::averageBitRate(desc)), 62208000.0, 8.0);
}

TEST_F(VideoExporterTest, CompressedVideoHasItsFramesAtTheExactRate)
{
    struct Case {
        float fps;
        const char* rate;
        const char* thirdFrameTime;
    };
    // The time is that of lines[3], frame 3 counted from 0: 3 / 24 = 0.125 and 3 x 100 / 2997 =
    // 0.100100. A rate rounded to 30 would give 0.100000 and fail.
    const Case cases[] = {{24.0f, "r_frame_rate=24/1", "0.125000"}, {29.97f, "r_frame_rate=2997/100", "0.100100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = folder + "fr_video.mp4";
        VideoExporter::Desc desc;
        desc.width = 64;
        desc.height = 48;
        desc.framesPerSecond = c.fps;
        desc.frameCount = 12;
        std::unique_ptr<VideoExporter> video = VideoExporter::create(path.c_str(), desc);
        ASSERT_TRUE(video);
        for (uint32_t f = 0; f < 12; ++f)
            ASSERT_TRUE(video->addFrame(videoTestFrame(64, 48, f)));
        EXPECT_TRUE(video->close());
        EXPECT_FALSE(video->close()) << "a second close does nothing";
        video.reset();

        const std::string stream = probeStream(path, "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames");
        EXPECT_NE(stream.find("codec_name=h264"), std::string::npos) << stream;
        // Relies on ffprobe printing the height directly after the width.
        EXPECT_NE(stream.find("width=64\nheight=48"), std::string::npos) << stream;
        EXPECT_NE(stream.find("pix_fmt=yuv420p"), std::string::npos) << stream;
        EXPECT_NE(stream.find(c.rate), std::string::npos) << stream;
        EXPECT_NE(stream.find("nb_read_frames=12"), std::string::npos) << stream;
        const std::string format =
            runForOutput({"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", path});
        EXPECT_NE(format.find("mp4"), std::string::npos) << format;
        const std::string times = runForOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "frame=pts_time", "-of", "csv=p=0", path});
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = times.find('\n', start)) != std::string::npos; start = end + 1)
            if (end > start)  // the first frame's side data ends in an empty line
                lines.push_back(times.substr(start, end - start));
        // Must stop the test here, as lines[3] is read next.
        ASSERT_GE(lines.size(), 4u) << times;
        EXPECT_EQ(lines[3], c.thirdFrameTime) << "frame n is shown at n / fps";
    }
}

TEST_F(VideoExporterTest, LosslessFramesDecodeBitExactAndUpright)
{
    const std::string path = folder + "fr_video_lossless.mp4";
    VideoExporter::Desc desc;
    desc.compressed = 0;
    desc.width = 63;  // RGB needs no even size
    desc.height = 48;
    desc.framesPerSecond = 24.0f;
    // Keeps the source images alive until the decoded video is compared with them.
    std::vector<SmartReference<Image>> frames;
    {
        std::unique_ptr<VideoExporter> video = VideoExporter::create(path.c_str(), desc);
        ASSERT_TRUE(video);
        for (uint32_t f = 0; f < 3; ++f) {
            frames.push_back(videoTestFrame(63, 48, f));
            ASSERT_TRUE(video->addFrame(frames.back()));
        }
        EXPECT_EQ(video->getFrameCount(), 3u);
    }  // destruction finishes the file
    const std::string raw = runForOutput({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    const size_t rowBytes = 63 * 4, frameBytes = rowBytes * 48;
    // 63 x 4 x 48 = 12096 bytes per frame, 36288 in all. Checked first so that the comparisons
    // below stay inside the output.
    ASSERT_EQ(raw.size(), frameBytes * 3);
    for (uint32_t f = 0; f < 3; ++f) {
        const uint8_t* image = frames[f]->getData();
        for (uint32_t row = 0; row < 48; ++row) {
            // Image rows run bottom-up; video rows top-down.
            const int same = std::memcmp(raw.data() + f * frameBytes + row * rowBytes, image + (47 - row) * rowBytes,
                                         rowBytes);
            ASSERT_EQ(same, 0) << "frame " << f << " video row " << row;
        }
    }
    const std::string stream = probeStream(path, "stream=codec_name,nb_read_frames");
    EXPECT_NE(stream.find("codec_name=h264"), std::string::npos) << stream;
    EXPECT_NE(stream.find("nb_read_frames=3"), std::string::npos) << stream;
}

TEST_F(VideoExporterTest, RefusalsAreLoggedAndLeaveNoStaleFile)
{
    // An odd size cannot be held in yuv420p: the encoder's text and ours, no exporter,
    // and the old file is gone all the same.
    const std::string path = folder + "odd.mp4";
    {
        FILE* old = std::fopen(path.c_str(), "wb");
        ASSERT_NE(old, nullptr);
        std::fputs("old", old);
        std::fclose(old);
    }
    VideoExporter::Desc desc;
    desc.width = 65;
    desc.height = 48;
    // Marks the end of the log before the refused create, so only its own messages are searched.
    const uint32_t before = Log::getBufferLength(true);
    EXPECT_FALSE(VideoExporter::create(path.c_str(), desc));
    const std::string errors = errorsSince(before);
    EXPECT_NE(errors.find("width not divisible by 2"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Failed to create video writer"), std::string::npos) << errors;
    // The old file held 3 bytes, so that size would mean it survived. A file of another size left
    // by the failed attempt is accepted.
    EXPECT_FALSE(FileSystem::fileExists(path.c_str()) && FileSystem::fileSize(path.c_str()) == 3)
        << "the old file was not deleted";

    // Frames of another format or size are refused before anything is written.
    desc.width = 64;
    std::unique_ptr<VideoExporter> video = VideoExporter::create(path.c_str(), desc);
    ASSERT_TRUE(video);
    struct Bad {
        const char* what;
        SmartReference<Image> image;
    };
    // RGBA8 takes as many bytes as BGRA8, so only a check of the format itself can refuse it.
    const Bad bad[] = {{"RGBA8", videoTestFrame(64, 48, 0, ImageFormat::RGBA8)},
                       {"another size", videoTestFrame(32, 48, 0)},
                       {"no image", SmartReference<Image>()}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // Without this, the message of the previous case would satisfy the check.
        Log::clearLastError();
        EXPECT_FALSE(video->addFrame(b.image));
        std::string last;
        Log::getLastError(last);
        EXPECT_NE(last.find("Invalid video frame"), std::string::npos) << last;
        EXPECT_EQ(video->getFrameCount(), 0u);
    }
    // Three refusals must leave the exporter usable, with slot 0 still free.
    EXPECT_TRUE(video->addFrame(videoTestFrame(64, 48, 0)));
    EXPECT_EQ(video->getFrameCount(), 1u);
    EXPECT_TRUE(video->close());
    EXPECT_FALSE(video->addFrame(videoTestFrame(64, 48, 1))) << "a closed video takes no frame";
}

}  // namespace
