#include "image/Histogram.h"

#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureTestSupport_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace qorv {
namespace {

using testing::makeImage;

class HistogramTest : public testing::TextureProjectTest {
protected:
    void TearDown() override
    {
        HistogramDB::clear();
        TextureProjectTest::TearDown();
    }
    SmartReference<TextureResource> upload(uint32_t w, uint32_t h, uint8_t format, const std::vector<uint8_t>& bytes)
    {
        return TextureResource::create(rux::TextureDesc(), makeImage(w, h, format, bytes), 0, 0);
    }
};

TEST_F(HistogramTest, CountsLevelsAndMeans)
{
    Histogram none;
    EXPECT_FALSE(none.build(nullptr));
    EXPECT_EQ(0u, none.pixelCount);
    EXPECT_EQ(0.0f, none.mean.x);
    EXPECT_EQ(0.0f, none.mean.w);

    std::vector<uint8_t> red;
    for (int i = 0; i < 16; ++i)
        red.insert(red.end(), {0, 0, 255, 255}); // BGRA
    SmartReference<TextureResource> texture = upload(4, 4, ImageFormat::BGRA8, red);
    ASSERT_TRUE(texture);
    Histogram h;
    ASSERT_TRUE(h.build(&texture->getTexture()));
    ASSERT_TRUE(h.bins);
    EXPECT_EQ(16u, h.pixelCount);
    EXPECT_EQ(16u, h.bins[255]);       // red
    EXPECT_EQ(16u, h.bins[256 + 0]);   // green
    EXPECT_EQ(16u, h.bins[512 + 0]);   // blue
    EXPECT_EQ(16u, h.bins[768 + 255]); // alpha
    EXPECT_FLOAT_EQ(1.0f, h.mean.x);
    EXPECT_FLOAT_EQ(0.0f, h.mean.y);
    EXPECT_FLOAT_EQ(0.0f, h.mean.z);
    EXPECT_FLOAT_EQ(1.0f, h.mean.w);

    // Copies carry the bins; clearing frees them.
    Histogram copy(h);
    EXPECT_EQ(h.hash, copy.hash);
    EXPECT_EQ(16u, copy.bins[255]);
    copy.clear();
    EXPECT_FALSE(copy.bins);
    EXPECT_EQ(Histogram::kHashBasis, copy.hash);
    h = copy;
    EXPECT_FALSE(h.bins);

    // A mask over the bottom two rows: eight pixels counted, the mean divided by the
    // covered fraction.
    SmartReference<TextureResource> mask = upload(1, 2, ImageFormat::R8, {255, 0});
    Histogram masked;
    ASSERT_TRUE(masked.build(&texture->getTexture(), &mask->getTexture(), 0.5f));
    EXPECT_EQ(8u, masked.bins[255]);
    EXPECT_EQ(8u, masked.bins[256]);
    EXPECT_FLOAT_EQ(1.0f, masked.mean.x);
    Histogram plain;
    plain.build(&texture->getTexture());
    EXPECT_NE(plain.hash, masked.hash);
}

TEST_F(HistogramTest, TextureMeansAreCachedByFileTime)
{
    const std::string path = mProject + "gray.png";
    ASSERT_TRUE(ImageLoader::writeFile(makeImage(2, 2, ImageFormat::R8, {0, 0, 0, 255}).get(), path.c_str()));
    SmartReference<Resource> r = TextureResource::create(path.c_str(), rux::TextureDesc(), 4, true);
    ASSERT_TRUE(r);
    TextureResource* texture = static_cast<TextureResource*>(r.get());
    ASSERT_EQ(ImageFormat::R8, texture->getDesc().format);

    const uint32_t before = HistogramDB::buildCount();
    vec4 mean = HistogramDB::getHistogramMean(texture);
    EXPECT_FLOAT_EQ(0.25f, mean.x);
    EXPECT_FLOAT_EQ(0.25f, mean.z);
    EXPECT_FLOAT_EQ(1.0f, mean.w);
    HistogramDB::getHistogramMean(texture);
    EXPECT_EQ(before + 1, HistogramDB::buildCount());

    // A newer file: measured again.
    ASSERT_TRUE(ImageLoader::writeFile(makeImage(2, 2, ImageFormat::R8, {255, 255, 255, 255}).get(), path.c_str()));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 5;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
    ASSERT_TRUE(texture->reloadIfModified());
    EXPECT_FLOAT_EQ(1.0f, HistogramDB::getHistogramMean(texture).x);
    EXPECT_EQ(before + 2, HistogramDB::buildCount());

    // A stored entry with the texture's flag and time is used as it is.
    HistogramDB::populateHistogramMean(path, false, texture->getModificationTime(), vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(0.5f, HistogramDB::getHistogramMean(texture).x);
    EXPECT_EQ(0.0f, HistogramDB::getHistogramMean(nullptr).w);
}

// The material-channel key against FNV-1 written in Python: the seed, the channel's four
// bytes from the least significant, then one more multiply and the switch.
TEST(HistogramDBKey, MaterialChannelKeysAreFNV1FromTheSeed)
{
    EXPECT_EQ(HistogramDB::materialChannelKey(5, true, 0xcbf29ce484222325ull), 0xc4d6f3af761f3a7bull);
    EXPECT_EQ(HistogramDB::materialChannelKey(0x01020304u, false, 12345), 0x2615ec16285a6c5bull);
    EXPECT_EQ(HistogramDB::materialChannelKey(257, true, 0), 0x97513108514dbde7ull);
}

// Without a renderer installed (this library draws no materials) a material mean is
// white and nothing is cached for it.
TEST(HistogramDBKey, AMaterialMeanWithoutARendererIsWhiteAndNotCached)
{
    HistogramDB::setMaterialChannelRenderer(nullptr);
    // Never looked at: only a renderer would read the material.
    const int anything = 0;
    const vec4 mean = HistogramDB::getHistogramMean(reinterpret_cast<const Material*>(&anything), 2, true, 7);
    EXPECT_EQ(mean.x, 1.0f);
    EXPECT_EQ(mean.w, 0.0f);
    vec4 cached;
    EXPECT_FALSE(HistogramDB::findMaterialChannelMean(HistogramDB::materialChannelKey(2, true, 7), cached));
    EXPECT_EQ(HistogramDB::materialTarget(), nullptr);
}

}  // namespace
}  // namespace qorv
