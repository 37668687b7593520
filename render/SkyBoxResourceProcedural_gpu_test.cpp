// The procedural sky on the device: the importance map built on the GPU against the CPU
// one, and the generated cubes against a CPU evaluation of the same model tables.

#include "render/SkyBoxResource.h"

#include "core/JobQueue.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/texture/TextureResource.h"
#include "render/PassTestSupport.h"
#include "render/SkyModelCPU.h"
#include "rux/src/Buffer.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace qorv {
namespace {

using Params = SkyBoxResource::ProceduralSkyParams;
constexpr double kPi = 3.14159265358979323846;

// Direction of texel (row j, column k) of face f of an n x n cube (row 0 at the top).
vec3 texelDirection(uint32_t f, uint32_t j, uint32_t k, uint32_t n)
{
    // Shares the evaluator's own mapping, so the sampled texel and the expected value refer to the
    // same direction.
    return skymodel::cubeTexelDirection(f, j, k, n);
}

// Level 0 of every face of a device cube as RGBA floats, rows from the top.
std::vector<float> readCube(rux::Texture& cube, uint32_t mip = 0)
{
    const rux::TextureDesc& desc = cube.getDesc();
    // mip selects the level to read, with the size halved for each step and never below 1. A
    // 16-texel cube at mip 2 is read as 4 x 4.
    const uint32_t n = std::max(1u, (uint32_t)desc.width >> mip);
    std::vector<float> out((size_t)6 * n * n * 4);
    const ImageReader reader(desc.format, false);
    EXPECT_TRUE((bool)reader);
    // Covers the two formats skyFormat can choose: 8 bytes for four half floats, 4 for the packed
    // one. Another format would need its own size here.
    const uint32_t bytes = desc.format == rux::PIXEL_FORMAT_RGBA_FLOAT16 ? 8 : 4;
    for (uint32_t f = 0; f < 6; ++f) {
        rux::MappedTexture mapped = cube.map(rux::BUFFER_MAP_READ, mip, f);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. On failure the remaining texels stay 0.
        EXPECT_TRUE(mapped.data);
        if (!mapped.data)
            return out;
        // Rows are found through rowPitch, since the device may pad them beyond n * bytes. The
        // output is packed: face, then row, then column, four floats each, which is the order
        // texel() relies on.
        for (uint32_t row = 0; row < n; ++row)
            for (uint32_t x = 0; x < n; ++x)
                reader(static_cast<const uint8_t*>(mapped.data) + (size_t)row * mapped.rowPitch + x * bytes,
                            &out[(((size_t)f * n + row) * n + x) * 4]);
        cube.unmap(mip, f);
    }
    return out;
}

// The lighting pass's sky on the CPU (no sun disc).
void modelRadiance(const Params& p, vec3 d, float rgb[3])
{
    skymodel::SkyEvaluator(p, false).radiance(d, rgb);
}

// A cube of half floats whose colour varies smoothly with direction.
SmartReference<Image> smoothCube(uint32_t n, const std::function<void(vec3, float*)>& colour)
{
    ImageDesc desc(n, n, ImageFormat::RGBA_FLOAT16);
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc));
    for (uint32_t f = 0; f < 6; ++f) {
        uint16_t* p = reinterpret_cast<uint16_t*>(cube->getLevel(f, 0).data);
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t k = 0; k < n; ++k) {
                // Black with alpha 1 is the starting value, so a callback that writes nothing
                // yields a black cube and one that writes three channels leaves alpha alone.
                float c[4] = {0, 0, 0, 1};
                colour(texelDirection(f, j, k, n), c);
                for (int ch = 0; ch < 4; ++ch)
                    p[((size_t)j * n + k) * 4 + ch] = HalfFloat::fromFloat(c[ch]);
            }
    }
    return cube;
}

SmartReference<TextureResource> cubeTexture(Image* cube)
{
    rux::TextureDesc desc;
    desc.type = rux::TEXTURE_CUBE;
    // The image's format number is used directly as the device's pixel format.
    desc.format = cube->getFormat();
    desc.width = desc.height = (uint16_t)cube->getWidth();
    return TextureResource::create(desc, SmartReference<Image>(cube), TextureFlags::MipOneLevel, 0);
}

class ProceduralSkyGpu : public passtest::PassGpuTest {};

TEST_F(ProceduralSkyGpu, ImportanceMapMatchesTheCpuMap)
{
    // The channels stay within 0.5 to 1.5, 0.4 to 2 and 0.4 to 1, so the mean is well above 0 and
    // the blank map is not used. The smooth colour keeps the two filters close to each other.
    SmartReference<Image> cube = smoothCube(16, [](vec3 d, float* c) {
        c[0] = 1.0f + 0.5f * d.x;
        c[1] = 1.2f + 0.8f * d.y;
        c[2] = 0.7f + 0.3f * d.z;
    });
    SmartReference<TextureResource> texture = cubeTexture(cube.get());
    ASSERT_TRUE(texture);
    // From a 16-texel cube, shift 0 gives a 16 x 8 map and shift -1 an 8 x 4 one.
    for (int shift : {0, -1}) {
        SCOPED_TRACE(shift);
        // Starting at -1, which is no possible mean here, shows up a function that does not write
        // its result.
        float gpuMean = -1.0f, cpuMean = -1.0f;
        SmartReference<TextureResource> gpu = SkyBoxResource::createImportanceMapGPU(texture.get(), shift, &gpuMean);
        SmartReference<Image> cpu = SkyBoxResource::createImportanceMapCPU(cube.get(), shift, &cpuMean);
        ASSERT_TRUE(gpu);
        ASSERT_TRUE(cpu);
        const uint32_t w = cpu->getWidth(), h = cpu->getHeight();
        ASSERT_EQ(gpu->getDesc().width, w);
        ASSERT_EQ(gpu->getDesc().height, h);
        EXPECT_EQ(gpu->getDesc().format, rux::PIXEL_FORMAT_R_FLOAT16);
        EXPECT_EQ(gpu->getDesc().mipLevels, cpu->getMipCount());
        // The device reads its mean from the smallest mip in half precision, so it is compared
        // within 1% rather than exactly.
        EXPECT_NEAR(gpuMean, cpuMean, 0.01f * cpuMean);
        rux::MappedTexture mapped = gpu->getTexture().map(rux::BUFFER_MAP_READ, 0, 0);
        ASSERT_TRUE(mapped.data);
        const uint16_t* expected = reinterpret_cast<const uint16_t*>(cpu->getData());
        for (uint32_t t = 0; t < h; ++t)
            for (uint32_t j = 0; j < w; ++j) {
                uint16_t got;
                std::memcpy(&got, static_cast<const uint8_t*>(mapped.data) + (size_t)t * mapped.rowPitch + j * 2, 2);
                // Bilinear filtering across face edges differs a little between the two.
                ASSERT_NEAR(HalfFloat::toFloat(got), HalfFloat::toFloat(expected[(size_t)t * w + j]), 0.03f)
                    << "row " << t << " column " << j;
            }
        gpu->getTexture().unmap(0, 0);
    }

    // A black sky gets the blank map and no mean; no cube is refused.
    SmartReference<Image> black = smoothCube(8, [](vec3, float*) {});
    SmartReference<TextureResource> blackTexture = cubeTexture(black.get());
    // Starts at -1 so that the 0 expected below must have been written by the call.
    float mean = -1.0f;
    SmartReference<TextureResource> blank = SkyBoxResource::createImportanceMapGPU(blackTexture.get(), 0, &mean);
    ASSERT_TRUE(blank);
    // Shift 0 on an 8-texel cube would normally give 8 x 4, so the 2 x 1 size shows that the blank
    // map came back.
    EXPECT_EQ(blank->getDesc().width, 2);
    EXPECT_EQ(blank->getDesc().height, 1);
    EXPECT_EQ(mean, 0.0f);
    EXPECT_FALSE(SkyBoxResource::createImportanceMapGPU(nullptr, 0, &mean));
}

// Both cubes as packed floats together with the sizes needed to index them. If a texture is
// missing, the vectors stay empty and the sizes 0.
struct Generated {
    std::vector<float> lighting, background;
    uint32_t lightingSize = 0, backgroundSize = 0;
};

// Generates into an existing sky and reads both cubes back. It cannot stop the calling test, so a
// test that goes on to use texel() must first check the sizes.
Generated generate(SkyBoxResource& sky, const Params& p, uint32_t backgroundSize, uint32_t lightingSize)
{
    sky.generateSky(p, backgroundSize, lightingSize);
    Generated g;
    TextureResource* reflection = sky.getReflectionTexture();
    TextureResource* background = sky.getBackgroundTexture();
    EXPECT_TRUE(reflection && background);
    if (!reflection || !background)
        return g;
    g.lighting = readCube(reflection->getTexture());
    g.background = readCube(background->getTexture());
    g.lightingSize = reflection->getDesc().width;
    g.backgroundSize = background->getDesc().width;
    return g;
}

// Points at the four floats of one texel. Nothing is range-checked, and the pointer is good only
// as long as the vector is neither changed nor destroyed.
const float* texel(const std::vector<float>& cube, uint32_t n, uint32_t f, uint32_t j, uint32_t k)
{
    return &cube[(((size_t)f * n + j) * n + k) * 4];
}

// Half past nine on day 172, when the declination is close to its maximum. Place, time zone and
// colour settings stay at the struct's defaults, so changing those defaults moves the sun in these
// tests.
Params morningSky(float turbidity, uint8_t albedo)
{
    Params p;
    p.time = 9.5f;
    p.day = 172;
    p.turbidity = turbidity;
    p.albedo = albedo;
    return p;
}

TEST_F(ProceduralSkyGpu, LightingCubeFollowsTheModel)
{
    // One sky serves all cases. After the first case its cubes match in size and format, so the
    // later ones also check that drawing again leaves nothing of the sky before.
    SkyBoxResource* sky = SkyBoxResource::createConstant("procedural sky gpu test");
    constexpr uint32_t n = 16;
    struct Case {
        const char* name;
        Params params;
    } cases[] = {
        {"clear air (rows 0 and 1, blend 0)", morningSky(0.0f, 1)},
        {"haze (rows 8 and 9, blend 1)", morningSky(1.0f, 1)},
        {"between rows, dark ground albedo", morningSky(0.43f, 0)},
        {"desaturated", [] {
             Params p = morningSky(0.3f, 1);
             p.saturation = 0.25f;
             return p;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Generated g = generate(*sky, c.params, 8, n);
        ASSERT_EQ(g.lightingSize, n);
        // Samples rows 1, 6, 11 and columns 2, 7, 12, so 9 texels per face and 54 per case. The
        // offsets differ so that swapped rows and columns do not go unnoticed.
        for (uint32_t f = 0; f < 6; ++f)
            for (uint32_t j = 1; j < n; j += 5)
                for (uint32_t k = 2; k < n; k += 5) {
                    const vec3 d = texelDirection(f, j, k, n);
                    float expected[3];
                    modelRadiance(c.params, d, expected);
                    const float* got = texel(g.lighting, n, f, j, k);
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_NEAR(got[ch], expected[ch], 0.01f * std::fabs(expected[ch]) + 1e-3f)
                            << "face " << f << " row " << j << " column " << k << " channel " << ch;
                }
        // A positive mean shows that the importance map was built from the sky and is not the
        // blank one.
        EXPECT_GT(sky->averageLuminance, 0.0f);
        EXPECT_GT(sky->radianceSphere.coefficients[0][1], 0.0f);
        // generateSky drops the CPU images, as they would describe an earlier sky.
        EXPECT_FALSE(sky->reflectionImage);
        EXPECT_FALSE(sky->backgroundImage);
        EXPECT_FALSE(sky->importanceImage);
        ASSERT_TRUE(sky->getImportanceTexture());
        // The map is made with shift -1, so 8 wide for a 16-texel cube, whose own full chain has 5
        // levels: 16, 8, 4, 2, 1.
        EXPECT_EQ(sky->getImportanceTexture()->getDesc().width, n / 2);
        EXPECT_EQ(sky->getReflectionTexture()->getDesc().mipLevels, 5);
    }
    sky->releaseTextures();
}

TEST_F(ProceduralSkyGpu, TwilightAndTheSunDisc)
{
    SkyBoxResource* sky = SkyBoxResource::createConstant("procedural sky twilight test");
    // Well into the night the whole sky and its ground are black.
    Params night = morningSky(0.3f, 1);
    night.time = 2.0f;
    // Checks the premise: from 18 degrees down all twilight factors are 0. It would fail here, and
    // not in the loop below, if the default place had a higher sun at this hour.
    ASSERT_LT(std::asin(night.sunDirection().y) * 180.0 / kPi, -18.0);
    Generated g = generate(*sky, night, 8, 8);
    for (float v : g.lighting)
        if (v != 1.0f) {  // alpha
            ASSERT_EQ(v, 0.0f);
        }
    // A black cube takes the blank-map path of createImportanceMapGPU, which leaves the mean at 0.
    EXPECT_EQ(sky->averageLuminance, 0.0f);

    // A big sun by day: its disc is in the background cube only.
    Params day = morningSky(0.3f, 1);
    // At scale 20 the disc has a radius of 5.3 degrees. At 32 texels a face, no direction is more
    // than about 2.5 degrees from a texel centre, so the texel nearest the sun lies inside the
    // disc. At scale 1, with 0.265 degrees, the disc could fall between texels.
    day.sunScale = 20.0f;
    day.sunBrightness = 1.0f;
    constexpr uint32_t n = 32;
    g = generate(*sky, day, n, n);
    ASSERT_EQ(g.backgroundSize, n);
    const vec3 sun = day.sunDirection();
    uint32_t best[3] = {};
    // Below any dot product of unit vectors, so the first texel is always taken as a start.
    float bestDot = -2.0f;
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t k = 0; k < n; ++k) {
                const vec3 d = texelDirection(f, j, k, n);
                const float dot = d.x * sun.x + d.y * sun.y + d.z * sun.z;
                if (dot > bestDot) {
                    bestDot = dot;
                    best[0] = f, best[1] = j, best[2] = k;
                }
            }
    const float* lit = texel(g.lighting, n, best[0], best[1], best[2]);
    const float* shown = texel(g.background, n, best[0], best[1], best[2]);
    float expected[3];
    modelRadiance(day, texelDirection(best[0], best[1], best[2], n), expected);
    // The lighting cube must follow the model without a disc even where it looks straight at the
    // sun; the background has to be clearly brighter at that same texel.
    EXPECT_NEAR(lit[1], expected[1], 0.01f * expected[1] + 1e-3f);
    EXPECT_GT(shown[1], lit[1] + 1.0f);
    // Away from the sun the two cubes agree.
    const float* litAway = texel(g.lighting, n, best[0] ^ 1, n / 2, n / 2);
    // Faces come in opposite pairs 0 and 1, 2 and 3, 4 and 5, so flipping the lowest bit gives the
    // face that looks away from the sun.
    const float* shownAway = texel(g.background, n, best[0] ^ 1, n / 2, n / 2);
    EXPECT_NEAR(shownAway[1], litAway[1], 0.01f * litAway[1] + 1e-3f);

    // Regenerating keeps matching textures and changes the sky's hash.
    TextureResource* reflection = sky->getReflectionTexture();
    TextureResource* background = sky->getBackgroundTexture();
    const uint64_t hash = sky->getHash();
    // Only the time changes. Size and format still match, so the same two texture objects must
    // come back with new content, while the hash has to differ.
    day.time += 1.0f;
    sky->generateSky(day, n, n);
    EXPECT_EQ(sky->getReflectionTexture(), reflection);
    EXPECT_EQ(sky->getBackgroundTexture(), background);
    EXPECT_NE(sky->getHash(), hash);
    sky->releaseTextures();
}

// The CPU cube shares its rows out over the workers in bands: every texel of every
// face is written once and equals the evaluator's value, for sizes that are not a whole
// number of bands too. Other kinds of image are refused untouched.
TEST(ProceduralSkyCpu, CubeCoversEveryTexelOfEveryFace)
{
    Params p = morningSky(0.3f, 1);
    p.sunScale = 20.0f;
    for (const bool background : {false, true})
        for (const uint32_t n : {1u, 13u, 16u}) {
            SCOPED_TRACE(testing::Message() << (background ? "background " : "lighting ") << n);
            // Covers a single texel, a size that is not a power of two and one that is, for both
            // kinds of cube.
            SmartReference<Image> cube = skymodel::createCube(p, background, n, JobQueue::Main);
            ASSERT_TRUE(cube);
            const skymodel::SkyEvaluator sky(p, background);
            for (uint32_t f = 0; f < 6; ++f) {
                const float* pixels = reinterpret_cast<const float*>(cube->getLevel(f, 0).data);
                for (uint32_t j = 0; j < n; ++j)
                    for (uint32_t k = 0; k < n; ++k) {
                        float expected[3];
                        sky.radiance(texelDirection(f, j, k, n), expected);
                        const float* got = pixels + ((size_t)j * n + k) * 4;
                        // Compared exactly, unlike the device tests: the cube stores full floats
                        // and comes from the same evaluator, so the way rows are shared out must
                        // not change a single value.
                        ASSERT_EQ(got[0], expected[0]) << "face " << f << " row " << j << " column " << k;
                        ASSERT_EQ(got[1], expected[1]) << "face " << f << " row " << j << " column " << k;
                        ASSERT_EQ(got[2], expected[2]) << "face " << f << " row " << j << " column " << k;
                        ASSERT_EQ(got[3], 1.0f) << "face " << f << " row " << j << " column " << k;
                    }
            }
        }

    struct Refused {
        const char* name;
        ImageDesc desc;
    };
    // Each description breaks one requirement and keeps the others: one face instead of six, half
    // floats instead of floats, 8 x 4 instead of square.
    ImageDesc flat(8, 8, ImageFormat::RGBA_FLOAT32);
    ImageDesc half(8, 8, ImageFormat::RGBA_FLOAT16);
    half.faceCount = 6;
    ImageDesc oblong(8, 4, ImageFormat::RGBA_FLOAT32);
    oblong.faceCount = 6;
    for (const Refused& r : {Refused{"one face", flat}, Refused{"half floats", half}, Refused{"not square", oblong}}) {
        SCOPED_TRACE(r.name);
        SmartReference<Image> image(Image::create(r.desc));
        ASSERT_TRUE(image);
        // A copy of every byte from before the call, so that a refusal which had already written
        // something is caught.
        std::vector<uint8_t> before(image->getData(), image->getData() + image->getDataSize());
        EXPECT_FALSE(skymodel::evaluateCube(p, false, *image, JobQueue::Main));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), image->getData()));
    }
}

// Sun elevation in degrees for the morning sky at a local time.
double elevationAt(Params p, float time)
{
    // The parameters are taken by value, so the caller's time is not changed.
    p.time = time;
    return std::asin(p.sunDirection().y) * 180.0 / kPi;
}

// The device generator against the CPU evaluation of the same settings: the lighting
// cube at 294 directions spread over all six faces, and the whole background cube with
// its sun disc. Tolerance: 1% of the texel's brightest channel plus 1e-3. Half-float
// storage rounds to 0.05%; the rest covers the device's float exp, pow and acos against
// the host's, which saturation above 1 amplifies in a channel it cancels towards zero
// (hence the brightest channel, not the channel's own value, as the scale).
// R11G11B10 keeps 5 or 6 mantissa bits, so that format gets 3.2%.
TEST_F(ProceduralSkyGpu, CubesAgreeWithTheCpuEvaluation)
{
    SkyBoxResource* sky = SkyBoxResource::createConstant("procedural sky cpu comparison");
    constexpr uint32_t kLighting = 64, kBackground = 32;
    Params twilight = morningSky(0.3f, 1);
    twilight.time = 6.0f;
    // Steps back from 6:00 by 3 minutes at a time until the sun is at least 9 degrees down, for at
    // most 6 hours. The sun moves no more than 0.75 degrees in a step, so it stops just past -9,
    // where the twilight factors are about half faded. The two asserts below confirm the range.
    for (int step = 0; step < 120 && elevationAt(twilight, twilight.time) > -9.0; ++step)
        twilight.time -= 0.05f;
    ASSERT_LE(elevationAt(twilight, twilight.time), -9.0);
    ASSERT_GT(elevationAt(twilight, twilight.time), -18.0);
    Params warm = morningSky(0.55f, 0);
    warm.whiteBalance = -0.6f;
    warm.tint = 0.3f;
    warm.saturation = 1.4f;
    Params cool = morningSky(0.9f, 1);
    cool.whiteBalance = 0.8f;
    cool.tint = -0.4f;
    cool.saturation = 0.5f;
    Params bigSun = morningSky(0.2f, 1);
    bigSun.sunScale = 12.0f;
    bigSun.sunBrightness = 1.0f;
    Params lowSun = morningSky(0.7f, 1);
    lowSun.time = 6.5f;
    struct Case {
        const char* name;
        Params params;
    } cases[] = {
        {"the program's default settings", Params()},
        {"twilight, sun 9 degrees down", twilight},
        {"warm white balance, tint, oversaturated, dark ground", warm},
        {"cool white balance, hazy, desaturated", cool},
        {"big bright sun", bigSun},
        {"low sun in haze", lowSun},
    };
    double worst = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Generated g = generate(*sky, c.params, kBackground, kLighting);
        ASSERT_EQ(g.lightingSize, kLighting);
        ASSERT_EQ(g.backgroundSize, kBackground);
        // The format is chosen at run time from what the device supports, so the tolerance is
        // taken from the cube that was actually made.
        const float relative =
            sky->getReflectionTexture()->getDesc().format == rux::PIXEL_FORMAT_R11G11B10_FLOAT ? 0.032f : 0.01f;
        SmartReference<Image> lighting = skymodel::createCube(c.params, false, kLighting, JobQueue::Main);
        SmartReference<Image> background = skymodel::createCube(c.params, true, kBackground, JobQueue::Main);
        ASSERT_TRUE(lighting && background);
        // Compares texels from start in strides of step along both axes of each face. An ASSERT
        // inside the lambda leaves only the lambda, so after a failure the next comparison and the
        // remaining cases still run.
        auto compare = [&](const std::vector<float>& device, const Image& cpu, uint32_t n, uint32_t start, uint32_t step) {
            for (uint32_t f = 0; f < 6; ++f) {
                const float* pixels = reinterpret_cast<const float*>(cpu.getLevel(f, 0).data);
                for (uint32_t j = start; j < n; j += step)
                    for (uint32_t k = start; k < n; k += step) {
                        const float* expected = pixels + ((size_t)j * n + k) * 4;
                        const float scale = std::max({expected[0], expected[1], expected[2]});
                        for (int ch = 0; ch < 3; ++ch) {
                            const float got = texel(device, n, f, j, k)[ch];
                            // Updated before the assertion, so a failing texel counts too. The
                            // added 1e-3 keeps black texels from dividing by 0.
                            worst = std::max(worst, std::fabs((double)got - expected[ch]) / (scale + 1e-3));
                            // With a brightest channel of 2 and 1% tolerance, a channel may be off
                            // by 0.021.
                            ASSERT_NEAR(got, expected[ch], relative * scale + 1e-3f)
                                << "cube " << n << " face " << f << " row " << j << " column " << k << " channel " << ch;
                        }
                    }
            }
        };
        // Starting at 4 in steps of 9 visits 4, 13, 22, 31, 40, 49 and 58: 49 texels per face, 294
        // in all. The background is compared at all 6144 texels, since the disc covers few of them
        // and a coarse stride could miss it.
        compare(g.lighting, *lighting, kLighting, 4, 9);
        compare(g.background, *background, kBackground, 0, 1);
    }
    // Printed on success as well, to show how much of the tolerance a device uses up.
    std::printf("largest difference from the CPU evaluation: %.3g of the brightest channel\n", worst);
    sky->releaseTextures();
}

}  // namespace
}  // namespace qorv
