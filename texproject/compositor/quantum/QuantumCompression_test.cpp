// The background BC7 queues of the key-image compositor: results equal the image
// encoder's, cancelled jobs encode nothing and report nothing, failures are reported
// once, and the queues start on first use and shut down explicitly.
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/compositor/quantum/QuantumCompression.h"

#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

using testing::LogCapture;

SmartReference<Image> quantumCompressionSource(uint32_t size)
{
    SmartReference<Image> image(Image::create(ImageDesc(size, size, ImageFormat::BGRA8)));
    uint8_t* p = image->getData();
    for (uint32_t i = 0; i < size * size; ++i) {
        p[4 * i] = uint8_t(i * 7);
        p[4 * i + 1] = uint8_t(i / size * 3);
        p[4 * i + 2] = uint8_t(i % size);
        p[4 * i + 3] = uint8_t(255 - i % 13);
    }
    return image;
}

TEST(QuantumCompression, JobResultEqualsTheEncoderByteForByte)
{
    SmartReference<Image> source = quantumCompressionSource(64);
    SmartReference<TextureCompressJob> job(new TextureCompressJob(source, TextureCompressJob::Meta{1, true}));
    ASSERT_TRUE(TextureCompressJob::jobQueue().submit(job));
    TextureCompressJob::jobQueue().wait(job.get());
    ASSERT_TRUE(job->getResult());
    SmartReference<Image> direct = ImageEditor::encodeBC7(source.get(), false);
    ASSERT_TRUE(direct);
    ASSERT_EQ(job->getResult()->getDesc().format, direct->getDesc().format);
    const size_t bytes = size_t(64 / 4) * (64 / 4) * 16;
    EXPECT_EQ(std::memcmp(job->getResult()->getData(), direct->getData(), bytes), 0);
}

TEST(QuantumCompression, CancelledJobsEncodeNothingAndFailuresAreReportedOnce)
{
    // A cancelled job never reaches the key set's poll, so nothing is logged for it.
    {
        LogCapture errors;
        QuantumCompositor::KeySet keySet;
        SmartReference<TextureCompressJob> cancelled(
            new TextureCompressJob(quantumCompressionSource(16), TextureCompressJob::Meta{0, false}));
        EXPECT_TRUE(cancelled->cancel());
        EXPECT_FALSE(cancelled->cancel()) << "cancelled once";
        keySet.compressJobs.push_back(cancelled);
        ASSERT_TRUE(TextureCompressJob::jobQueue().submit(cancelled));
        keySet.cancelJobs();
        EXPECT_TRUE(keySet.compressJobs.empty());
        cancelled->waitForCompletion();
        EXPECT_FALSE(cancelled->getResult());
        keySet.checkCompressionFinished(nullptr);
        EXPECT_FALSE(errors.contains("Texture compression job failed"));
    }
    // Two finished jobs without a result: one message each, both dropped in one poll.
    {
        LogCapture errors;
        QuantumCompositor::KeySet keySet;
        for (uint32_t i = 0; i < 2; ++i) {
            SmartReference<TextureCompressJob> empty(
                new TextureCompressJob(SmartReference<Image>(), TextureCompressJob::Meta{i, false}));
            keySet.compressJobs.push_back(empty);
            ASSERT_TRUE(TextureCompressJob::jobQueue().submit(empty));
        }
        // The queue runs its jobs in order: the last done means both are.
        keySet.compressJobs.back()->waitForCompletion();
        keySet.checkCompressionFinished(nullptr);
        EXPECT_TRUE(keySet.compressJobs.empty());
        const std::string text = errors.text();
        size_t count = 0;
        for (size_t at = text.find("Texture compression job failed"); at != std::string::npos;
             at = text.find("Texture compression job failed", at + 1))
            ++count;
        EXPECT_EQ(count, 2u);
    }
}

TEST(QuantumCompression, QueuesStartOnFirstUseAndShutDownExplicitly)
{
    QuantumCompositor::shutdownCompressionQueues();
    EXPECT_FALSE(TextureCompressJob::queuesRunning());
    // A key set dropped with a job still queued: the job is cancelled, and the
    // shutdown joins the queue before its abandoned job is released.
    {
        QuantumCompositor::KeySet keySet;
        for (uint32_t i = 0; i < 3; ++i) {
            SmartReference<TextureCompressJob> job(
                new TextureCompressJob(quantumCompressionSource(128), TextureCompressJob::Meta{i, false}));
            keySet.compressJobs.push_back(job);
            ASSERT_TRUE(TextureCompressJob::jobQueue().submit(job));
        }
        EXPECT_TRUE(TextureCompressJob::queuesRunning());
    }
    QuantumCompositor::shutdownCompressionQueues();
    EXPECT_FALSE(TextureCompressJob::queuesRunning());
    QuantumCompositor::shutdownCompressionQueues();  // twice is harmless
}

} // namespace
} // namespace qorv
