// Sky files and sky resources: images in, encodings and image blocks out, and readers
// that survive whatever a file holds.

#include "render/SkyBoxResource.h"

#include "core/FileSystem_testutil.h"
#include "core/FileStream.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/ImagePixels.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace qorv {
namespace {

using testing::ScratchFolder;

// A float panorama written as PFM, each texel from a function of its picture position
// (u from left, v from bottom, both 0..1).
std::string writePanorama(const ScratchFolder& dir, const char* name, uint32_t w, uint32_t h,
                          const std::function<void(float u, float v, float* rgba)>& texel)
{
    SmartReference<Image> image(Image::create(ImageDesc(w, h, ImageFormat::RGBA_FLOAT32)));
    float* p = reinterpret_cast<float*>(image->getData());
    // Samples are taken at texel centres, so u and v never reach 0 or 1: at w = 2048 the first u
    // is 0.5 / 2048. Row 0 in memory gets the smallest v and is therefore the bottom of the
    // picture.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            texel(((float)x + 0.5f) / (float)w, ((float)y + 0.5f) / (float)h, p + 4 * ((size_t)y * w + x));
    const std::string path = dir / name;
    EXPECT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
    return path;
}

// Binary mode keeps newline translation from altering bytes that are later compared exactly. A
// file that cannot be opened gives an empty string, not an error.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The image in a raw block of the bytes (searched from the start), or null.
SmartReference<Image> blockImage(const std::string& bytes, const char* label, bool qimg)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in);
    // Once the block is found the stream stands at its payload, which is why the loaders below
    // read from the stream and not from the block object.
    ReadRawBlock raw(label, serializer);
    if (!raw.found)
        return nullptr;
    // The caller has to match the codec to the label: "BackImg2" holds QIMG, while "ReflImg",
    // "ImpImg" and "BackImg" hold DDS.
    return qimg ? ImageLoader::readStreamQIMG(in) : ImageLoader::readStreamDDS(in);
}

// Opens a fresh stream on each call, so the answer does not depend on the order of the blocks or
// on earlier queries. The payload is not decoded: a damaged image still counts as present.
bool hasRawBlock(const std::string& bytes, const char* label)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in);
    return ReadRawBlock(label, serializer).found;
}

// Bytes without an "LQSky" block still give an object, with default settings and no images.
// smallSky relies on that to get a bare sky, and tests for bad input have to look at the members,
// not just at the pointer.
SmartReference<SkyBoxResource> readSky(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in);
    return SkyBoxResource::create(serializer);
}

// The flag picks the form of a separate background: false writes a QIMG "BackImg2", true a DDS
// "BackImg".
std::string writeSky(const SkyBoxResource& sky, bool sceneFile)
{
    MemoryWriteStream out(1 << 16, 1 << 22);
    Serializer serializer(&out);
    EXPECT_TRUE(sky.write(serializer, sceneFile));
    // The length is passed explicitly because the output is binary; building the string from the
    // pointer alone would stop at the first zero byte.
    return std::string((const char*)out.data, (size_t)out.length());
}

// Follows one white panorama from image file to sky file, then parses that file field by field
// without the sky reader, so a mistake made alike in writing and reading cannot hide. Only the
// last part goes through the reader.
TEST(SkyBoxResource, ConstantPanoramaGivesTheFileLayoutAndItsEncodings)
{
    ScratchFolder dir;
    const std::string pano =
        writePanorama(dir, "one.pfm", 2048, 1024, [](float, float, float* c) { c[0] = c[1] = c[2] = c[3] = 1.0f; });
    SmartReference<SkyBoxResource> sky = SkyBoxResource::createFromImage(pano.c_str(), 25.0f);
    ASSERT_TRUE(sky);
    const std::string skyPath = dir / "one.lqsky";
    ASSERT_TRUE(sky->write(skyPath.c_str()));
    const std::string bytes = fileBytes(skyPath);

    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in);
    ReadBlock block("LQSky", serializer);
    ASSERT_TRUE(block.found());
    // Nine spherical harmonic coefficients of four channels each. For a constant 1 the first is
    // 0.28209 x 4 pi = 3.5449 in each channel, and the other eight integrate to zero over the
    // sphere.
    float sphere[36] = {};
    ASSERT_TRUE(block.read("sphere", sphere, 36));
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(sphere[c], 3.5449f, 0.01f);
    for (int i = 4; i < 36; ++i)
        EXPECT_LT(std::fabs(sphere[i]), 1e-3f) << i;
    // With a mean of about 0.637 the limit is near 15.9, far above texels of 1, so clamping
    // changes nothing and no second encoding is stored.
    EXPECT_EQ(block.findField("bgsphere"), nullptr);  // unclamped at 25 x the mean
    float mean = 0.0f;
    ASSERT_TRUE(block.read("avgLum", &mean));
    EXPECT_NEAR(mean, 0.637f, 0.01f);  // the mean of cos(latitude) over the rows: 2 / pi
    // Each value starts at 0 and is expected to be 1, so a field that was left unread cannot pass
    // by accident. "hasbg" below starts at 1 for the same reason.
    for (const char* flag : {"hasrefl", "hasbg2", "hasImp", "useImp"}) {
        uint8_t value = 0;
        EXPECT_TRUE(block.read(flag, &value));
        EXPECT_EQ(value, 1) << flag;
    }
    uint8_t hasbg = 1;
    EXPECT_TRUE(block.read("hasbg", &hasbg));
    EXPECT_EQ(hasbg, 0);

    SmartReference<Image> reflection = blockImage(bytes, "ReflImg", false);
    ASSERT_TRUE(reflection);
    EXPECT_EQ(reflection->getFaceCount(), 6u);
    EXPECT_EQ(reflection->getWidth(), 256u);
    // A full chain down to one texel: 256, 128, ... 1 is nine levels. The importance map's 2048
    // gives twelve in the same way.
    EXPECT_EQ(reflection->getMipCount(), 9u);
    EXPECT_EQ(reflection->getFormat(), ImageFormat::RGBA_FLOAT16);
    SmartReference<Image> background = blockImage(bytes, "BackImg2", true);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->getFaceCount(), 6u);
    EXPECT_EQ(background->getWidth(), 512u);  // a quarter of the panorama
    EXPECT_EQ(background->getFormat(), ImageFormat::BC6);
    SmartReference<Image> importance = blockImage(bytes, "ImpImg", false);
    ASSERT_TRUE(importance);
    EXPECT_EQ(importance->getFormat(), ImageFormat::R_FLOAT16);
    EXPECT_EQ(importance->getWidth(), 2048u);
    EXPECT_EQ(importance->getHeight(), 1024u);
    EXPECT_EQ(importance->getMipCount(), 12u);
    EXPECT_FALSE(hasRawBlock(bytes, "BackImg"));

    // In a scene file the same background is a DDS "BackImg".
    const std::string scene = writeSky(*sky, true);
    EXPECT_FALSE(hasRawBlock(scene, "BackImg2"));
    SmartReference<Image> sceneBackground = blockImage(scene, "BackImg", false);
    ASSERT_TRUE(sceneBackground);
    EXPECT_EQ(sceneBackground->getFormat(), ImageFormat::BC6);

    // Read back and written again: the same bytes.
    SmartReference<SkyBoxResource> again = readSky(bytes);
    // Exact comparison is possible because reading has to keep the stored numbers. Recomputing the
    // encodings or compressing the background again on load could shift them and break the byte
    // comparison below.
    EXPECT_EQ(again->radianceSphere, sky->radianceSphere);
    EXPECT_EQ(again->averageLuminance, sky->averageLuminance);
    EXPECT_EQ(writeSky(*again, false), bytes);
    // The scene layout stores the background in another codec, so it needs its own round trip,
    // written with the same flag it was made with.
    EXPECT_EQ(writeSky(*readSky(scene), true), scene);
}

// With no light at all there is nothing to weight directions by, so a tiny uniform map has to
// stand in for one built from the image.
TEST(SkyBoxResource, BlackSkyGetsTheBlankImportanceMap)
{
    ScratchFolder dir;
    const std::string pano =
        writePanorama(dir, "black.pfm", 64, 32, [](float, float, float* c) { c[0] = c[1] = c[2] = c[3] = 0.0f; });
    SmartReference<SkyBoxResource> sky = SkyBoxResource::createFromImage(pano.c_str(), 25.0f);
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->averageLuminance, 0.0f);
    ASSERT_TRUE(sky->importanceImage);
    EXPECT_EQ(sky->importanceImage->getWidth(), 2u);
    EXPECT_EQ(sky->importanceImage->getHeight(), 1u);
    // Read as a 16-bit float, 0x3C00 is 1.0, so both texels carry the same weight.
    const uint16_t* texels = reinterpret_cast<const uint16_t*>(sky->importanceImage->getData());
    EXPECT_EQ(texels[0], 0x3C00);
    EXPECT_EQ(texels[1], 0x3C00);
    for (const auto& c : sky->radianceSphere.coefficients)
        for (int ch = 0; ch < 3; ++ch)  // the fourth channel carries the file's alpha of 1
            EXPECT_EQ(c[ch], 0.0f);
}

// The proportions alone decide how an image is read. A cross keeps its own face size: 300 / 3 =
// 100 and 400 / 4 = 100. For the panorama a quarter of the width is also 100, but the expected
// face is 128, the next power of two.
TEST(SkyBoxResource, ImageShapesPickCrossOrPanorama)
{
    ScratchFolder dir;
    struct Case {
        uint32_t w, h, face;
    } cases[] = {
        {300, 400, 100},  // vertical cross: 3h = 4w
        {400, 300, 100},  // horizontal cross: 4h = 3w
        {400, 200, 128},     // panorama
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.w) + " x " + ::testing::PrintToString(c.h));
        SmartReference<Image> image(Image::create(ImageDesc(c.w, c.h, ImageFormat::BGRA8)));
        // Filling every byte alike makes red, green, blue and alpha all 128, so the channel order
        // of BGRA8 cannot affect the result.
        std::memset(image->getData(), 128, image->getDataSize());
        const std::string path = dir / "shape.tga";
        ASSERT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        SmartReference<SkyBoxResource> sky = SkyBoxResource::createFromImage(path.c_str(), 25.0f);
        ASSERT_TRUE(sky);
        EXPECT_EQ(sky->backgroundImage->getWidth(), c.face);
        EXPECT_EQ(sky->backgroundImage->getFormat(), ImageFormat::BC6);
        // 8-bit grey 128 is sRGB: linear 0.2158, not 0.502.
        float texel[4];
        // The picture is uniform, so any direction would do. The expected value is ((128 / 255 +
        // 0.055) / 1.055)^2.4, about 0.2158.
        SkyBoxResource::sampleCube(sky->reflectionImage.get(), texel, 0.3f, 0.2f, 1.0f);
        EXPECT_NEAR(texel[1], 0.2158f, 0.003f);
    }
}

TEST(SkyBoxResource, OrientationSurvivesTheCube)
{
    ScratchFolder dir;
    // A red spot in the top half, off centre, on a sky brighter above than below.
    const float spotU = 0.3f, spotV = 0.75f;
    const std::string pano = writePanorama(dir, "spot.pfm", 512, 256, [&](float u, float v, float* c) {
        // The spot is about 30 texels wide and 25 high and lies wholly in the top half, so a
        // sample at its centre stays clear of filtered edges.
        const bool spot = std::fabs(u - spotU) < 0.03f && std::fabs(v - spotV) < 0.05f;
        const float sky = v > 0.5f ? 1.0f : 0.1f;
        c[0] = spot ? 20.0f : sky;
        c[1] = spot ? 0.0f : sky;
        c[2] = spot ? 0.0f : sky;
        c[3] = 1.0f;
    });
    SmartReference<SkyBoxResource> sky = SkyBoxResource::createFromImage(pano.c_str(), 25.0f);
    ASSERT_TRUE(sky);
    // The mapping the cube must agree with: y is up, the picture's centre looks along +x and u =
    // 0.75 along +z. The spot at (0.3, 0.75) has phi = -72 degrees and theta = 45 degrees, giving
    // about (0.219, 0.707, -0.672).
    auto direction = [](float u, float v, float* d) {
        const float phi = (u - 0.5f) * 6.2831853f, theta = (v - 0.5f) * 3.14159265f;
        d[0] = std::cos(theta) * std::cos(phi);
        d[1] = std::sin(theta);
        d[2] = std::cos(theta) * std::sin(phi);
    };
    float d[3], c[4];
    direction(spotU, spotV, d);
    SkyBoxResource::sampleCube(sky->reflectionImage.get(), c, d[0], d[1], d[2]);
    EXPECT_GT(c[0], 10.0f);
    EXPECT_LT(c[1], 0.5f);
    // A left-right flip would put the spot at u = 0.7 and a half turn at u = 0.8. Finding plain
    // sky of 1 at both rules out either mistake.
    for (float u : {1.0f - spotU, spotU + 0.5f}) {  // mirrored across the seam, and opposite
        direction(u, spotV, d);
        SkyBoxResource::sampleCube(sky->reflectionImage.get(), c, d[0], d[1], d[2]);
        EXPECT_NEAR(c[0], 1.0f, 0.05f) << u;
    }
    // A vertical flip would put the spot here, at v = 0.25, where the sky should be 0.1.
    direction(spotU, 1.0f - spotV, d);  // mirrored below the horizon
    SkyBoxResource::sampleCube(sky->reflectionImage.get(), c, d[0], d[1], d[2]);
    EXPECT_NEAR(c[0], 0.1f, 0.01f);
    // Brighter above: the y band is positive.
    EXPECT_GT(sky->radianceSphere.coefficients[1][1], 0.5f);
    // The importance map's top rows (last in memory) are the bright ones.
    const Image* map = sky->importanceImage.get();
    const uint16_t* m = reinterpret_cast<const uint16_t*>(map->getData());
    const uint32_t w = map->getWidth(), h = map->getHeight();
    // The two rows lie almost equally far from the horizon, so a weight by latitude nearly cancels
    // and the sky's own ratio of 1 to 0.1 remains; asking for a factor of 5 leaves slack. Column
    // 10 is near the left edge, away from the spot.
    EXPECT_GT(HalfFloat::toFloat(m[(size_t)(h * 3 / 4) * w + 10]), 5.0f * HalfFloat::toFloat(m[(size_t)(h / 4) * w + 10]));
}

// A sky whose images are small and given directly, so the block rules can be checked
// without image files.
SmartReference<SkyBoxResource> smallSky(bool separateBackground)
{
    ImageDesc desc(4, 4, ImageFormat::RGBA_FLOAT16);
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc));
    uint16_t* p = reinterpret_cast<uint16_t*>(cube->getData());
    // Each face gets its own constant, from 0.25 on face 0 to 1.5 on face 5, in all four channels.
    // The sky is therefore neither black nor uniform, and its mean is above zero.
    for (uint32_t f = 0; f < 6; ++f) {
        p = reinterpret_cast<uint16_t*>(cube->getLevel(f, 0).data);
        for (uint32_t i = 0; i < 16 * 4; ++i)
            p[i] = HalfFloat::fromFloat(0.25f * (float)(f + 1));
    }
    // Reading an empty string is the way to a sky with default settings and no images.
    SmartReference<SkyBoxResource> sky = readSky(std::string());
    SmartReference<Image> background;
    if (separateBackground) {
        // BC6 sets this image apart from the half-float reflection cube, so a test can tell from
        // the format which of the two was read.
        ImageDesc bg(4, 4, ImageFormat::BC6);
        bg.faceCount = 6;
        background = Image::create(bg);
    }
    // The local references end with this function while tests go on using the images through the
    // sky, so the sky has to hold references of its own.
    sky->setImages(cube.get(), background.get(), nullptr);
    sky->computeSphereEncodings(cube.get(), 25.0f);
    return sky;
}

TEST(SkyBoxResource, BackgroundBlocksFollowTheFileKind)
{
    struct Case {
        bool separate, sceneFile;
        bool bg2, bg;
    } cases[] = {
        {true, false, true, false},
        {true, true, false, true},
        {false, false, false, false},  // the background is the reflection cube: not stored twice
        {false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.separate) + ::testing::PrintToString(c.sceneFile));
        const std::string bytes = writeSky(*smallSky(c.separate), c.sceneFile);
        EXPECT_EQ(hasRawBlock(bytes, "BackImg2"), c.bg2);
        EXPECT_EQ(hasRawBlock(bytes, "BackImg"), c.bg);
        EXPECT_TRUE(hasRawBlock(bytes, "ReflImg"));
        SmartReference<SkyBoxResource> back = readSky(bytes);
        ASSERT_TRUE(back->backgroundImage);
        // Compares pointers, not content: without a stored background the reader must share the
        // reflection cube instead of making a second copy.
        EXPECT_EQ(back->backgroundImage.get() == back->reflectionImage.get(), !c.separate);
    }
}

// Writes an "LQSky" block of the given flags and then the given raw image blocks.
std::string handMadeFile(std::initializer_list<std::pair<const char*, uint8_t>> flags, float avgLum,
                         std::initializer_list<std::pair<const char*, Image*>> blocks)
{
    MemoryWriteStream out(1 << 12, 1 << 20);
    Serializer serializer(&out);
    WriteBlock block("LQSky", serializer);
    block.write("avgLum", avgLum);
    for (const auto& [label, value] : flags)
        block.write(label, value);
    // The field block is closed before any raw block goes to the same serializer, so the images
    // follow it in the order listed. Flags and blocks are given independently, which lets a test
    // build a file that contradicts itself.
    block.commit();
    for (const auto& [label, image] : blocks) {
        // Each image is encoded into a stream of its own first, because writeWhole takes the
        // finished payload together with its length.
        MemoryWriteStream payload(0, 1 << 16);
        const bool qimg = std::strcmp(label, "BackImg2") == 0;
        EXPECT_TRUE(qimg ? ImageLoader::writeStreamQIMG(image, payload) : ImageLoader::writeStreamDDS(image, payload));
        WriteRawBlock::writeWhole(label, serializer, payload.data, (uint64_t)payload.length());
    }
    return std::string((const char*)out.data, (size_t)out.length());
}

TEST(SkyBoxResource, ReadingRules)
{
    SmartReference<SkyBoxResource> source = smallSky(true);
    // These are borrowed pointers: source must stay alive for as long as files are built from
    // them.
    Image* reflection = source->reflectionImage.get();
    Image* background = source->backgroundImage.get();
    ImageDesc otherDesc(8, 8, ImageFormat::RGBA_FLOAT16);
    otherDesc.faceCount = 6;
    SmartReference<Image> other(Image::create(otherDesc));

    // Both background flags: only "BackImg2" is read.
    SmartReference<SkyBoxResource> both = readSky(handMadeFile({{"hasrefl", 1}, {"hasbg2", 1}, {"hasbg", 1}}, 0.5f,
                                                               {{"ReflImg", reflection}, {"BackImg2", background}, {"BackImg", other.get()}}));
    ASSERT_TRUE(both->backgroundImage);
    // The competing "BackImg" is an 8 x 8 half-float cube, so the format shows which block was
    // taken.
    EXPECT_EQ(both->backgroundImage->getFormat(), ImageFormat::BC6);

    // A reflection without an importance map: the map is rebuilt and its mean replaces
    // the stored one.
    SmartReference<SkyBoxResource> rebuilt = readSky(handMadeFile({{"hasrefl", 1}}, 123.0f, {{"ReflImg", reflection}}));
    ASSERT_TRUE(rebuilt->importanceImage);
    // The stored 123 is far from the real mean, so a reader that kept it would fail here.
    EXPECT_NEAR(rebuilt->averageLuminance, source->averageLuminance, 1e-3f);
    EXPECT_GT(rebuilt->averageLuminance, 0.0f);

    // Without "bgsphere" the background encoding is the convolved "sphere".
    EXPECT_EQ(rebuilt->backgroundSphere, rebuilt->diffuseSphere);

    // A flag without its block, and a block that is not a cube, leave no image.
    SmartReference<SkyBoxResource> flat = readSky(handMadeFile({{"hasrefl", 1}}, 1.0f, {}));
    // The flag only announces the image; the block itself has to be there too.
    EXPECT_FALSE(flat->reflectionImage);
    // The description's face count is left at its default, so this image is well formed but has no
    // six faces.
    SmartReference<Image> notCube(Image::create(ImageDesc(4, 4, ImageFormat::RGBA_FLOAT16)));
    SmartReference<SkyBoxResource> notCubeSky = readSky(handMadeFile({{"hasrefl", 1}}, 1.0f, {{"ReflImg", notCube.get()}}));
    EXPECT_FALSE(notCubeSky->reflectionImage);

    // No "LQSky" block: defaults and no images.
    SmartReference<SkyBoxResource> empty = readSky("not a sky file at all");
    EXPECT_EQ(empty->brightness, 1.0f);
    EXPECT_EQ(empty->backgroundBrightness, 1.0f);
    EXPECT_TRUE(empty->useImportanceSampling);
    EXPECT_FALSE(empty->reflectionImage);
    EXPECT_EQ(empty->averageLuminance, 0.0f);

    // A non-finite stored mean is not taken.
    SmartReference<SkyBoxResource> nan = readSky(handMadeFile({}, std::nanf(""), {}));
    // The result equals the default mean of a sky read from no data, so NaN cannot spread into
    // whatever uses the mean.
    EXPECT_EQ(nan->averageLuminance, 0.0f);

    // After releasing the images the file holds the field block only, flags 0.
    SmartReference<SkyBoxResource> released = smallSky(true);
    released->releaseImages();
    const std::string bytes = writeSky(*released, false);
    EXPECT_FALSE(hasRawBlock(bytes, "ReflImg"));
    EXPECT_FALSE(hasRawBlock(bytes, "ImpImg"));
}

// Sky and scene files tell which way the background's block rows run: top-down as the
// encoder makes them now, bottom-up in blocks written before the files said so. Either
// survives being read and written again in both kinds of file.
TEST(SkyBoxResource, BackgroundRowOrderSurvivesFiles)
{
    SmartReference<SkyBoxResource> source = smallSky(true);
    Image* reflection = source->reflectionImage.get();
    Image* background = source->backgroundImage.get();
    ASSERT_EQ(background->getFormat(), ImageFormat::BC6);
    // Each case holds a function, not finished bytes, because all four share one background image.
    // Running it inside the loop sets the row order just before writing, so no case depends on
    // what the previous one left behind.
    struct Case {
        const char* name;
        bool topDown;
        std::function<std::string()> bytes;
    } cases[] = {
        {"older sky file", false,
         [&] {
             // handMadeFile stores only the mean and the flags listed here, so no field tells the
             // row order and the reader has to settle on bottom-up.
             background->setTopDown(false);
             return handMadeFile({{"hasrefl", 1}, {"hasbg2", 1}}, 0.5f, {{"ReflImg", reflection}, {"BackImg2", background}});
         }},
        {"older scene file", false,
         [&] {
             background->setTopDown(false);
             return handMadeFile({{"hasrefl", 1}, {"hasbg", 1}}, 0.5f, {{"ReflImg", reflection}, {"BackImg", background}});
         }},
        {"sky file", true,
         [&] {
             background->setTopDown(true);
             return writeSky(*source, false);
         }},
        {"scene file", true,
         [&] {
             background->setTopDown(true);
             return writeSky(*source, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<SkyBoxResource> first = readSky(c.bytes());
        ASSERT_TRUE(first->backgroundImage);
        // If the background were the shared reflection cube, the checks below would test the wrong
        // image's row order.
        ASSERT_NE(first->backgroundImage.get(), first->reflectionImage.get());
        EXPECT_EQ(first->backgroundImage->isTopDown(), c.topDown);
        // Each source is rewritten as both kinds, which covers crossing from sky file to scene
        // file and back as well as staying within one kind.
        for (bool sceneFile : {false, true}) {
            SmartReference<SkyBoxResource> again = readSky(writeSky(*first, sceneFile));
            ASSERT_TRUE(again->backgroundImage);
            EXPECT_EQ(again->backgroundImage->isTopDown(), c.topDown) << sceneFile;
        }
    }
}

TEST(SkyBoxResource, TruncatedAndCorruptedFilesReadWithoutHarm)
{
    const std::string bytes = writeSky(*smallSky(true), false);
    // Every cut within the first 200 bytes is tried, starting with the empty file; later cuts are
    // 37 bytes apart to keep the number of reads down. The complete file is never passed.
    for (size_t n = 0; n < bytes.size(); n += (n < 200 ? 1 : 37)) {
        SmartReference<SkyBoxResource> sky = readSky(bytes.substr(0, n));
        ASSERT_TRUE(sky);
    }
    // The fixed seed makes every run damage the same bytes, so a failing round can be repeated.
    // The unsigned arithmetic wraps at 32 bits by definition.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string bad = bytes;
        for (int k = 0; k < 8; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Position and value come from the upper bits, since the lowest bits of such a
            // generator repeat after short cycles. A round changes at most eight bytes, as one
            // position may be drawn twice.
            bad[(seed >> 8) % bad.size()] = (char)(seed >> 24);
        }
        // Damaged content may give any settings or images; what is required is that reading
        // returns and yields an object.
        ASSERT_TRUE(readSky(bad));
    }
}

TEST(SkyBoxResource, FilesByPath)
{
    ScratchFolder dir;
    const std::string missing = dir / "missing.lqsky";
    // Unlike reading from a serializer, which always gives an object here, opening a path that
    // does not exist gives null.
    EXPECT_EQ(SkyBoxResource::create(missing.c_str()), nullptr);

    const std::string path = dir / "small.lqsky";
    ASSERT_TRUE(smallSky(true)->write(path.c_str()));
    SkyBoxResource* first = SkyBoxResource::create(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getType(), SkyBoxResource::kType);
    EXPECT_EQ(SkyBoxResource::create(path.c_str()), first);  // shared through the registry
    EXPECT_TRUE(first->reflectionImage);
    // Takes the shared entry out of the registry by its path. The test holds only a plain pointer,
    // so first must not be used after this.
    Resource::remove(path.c_str());

    // A failed write leaves the previous file whole.
    const std::string before = fileBytes(path);
    const std::string inMissingFolder = dir / "no/such/folder/x.lqsky";
    EXPECT_FALSE(smallSky(false)->write(inMissingFolder.c_str()));
    EXPECT_EQ(fileBytes(path), before);
}

TEST(SkyBoxResource, HashFollowsTransformAndMean)
{
    SmartReference<SkyBoxResource> sky = smallSky(false);
    const uint64_t h = sky->getHash();
    sky->skyTransform.m[0] = 0.5f;
    EXPECT_NE(sky->getHash(), h);
    // Restoring the transform must bring the first hash back: it depends on the current values,
    // not on the changes made. It also leaves the mean as the only difference for the last check.
    sky->skyTransform = matrix();
    EXPECT_EQ(sky->getHash(), h);
    sky->averageLuminance += 1.0f;
    EXPECT_NE(sky->getHash(), h);
}

}  // namespace
}  // namespace qorv
