// The sky behind the scene, drawn on the device and read back.

#include "render/SkyBoxResource.h"

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "render/PassTestSupport.h"
#include "render/SkyRenderSettings.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qorv {
namespace {

using namespace rux::literals;

// The readback holds 64 x 32 x 4 = 8192 floats, four for a pixel, so pixel (x, y) starts at (y *
// 64 + x) * 4. The tests index it by hand this way.
constexpr uint32_t kWidth = 64, kHeight = 32;

// Draws one sky into a float colour target and hands the pixels back to the test. The target and
// output are members because a draw and its readback both need them; they are made anew for each
// frame, so nothing from one draw shows in the next.
class SkyBackgroundGpu : public passtest::PassGpuTest {
protected:
    // Returns void because the ASSERT macros can leave only a void function. That keeps them out
    // of draw and probe, which return the pixels.
    void clearFrame()
    {
        // Blue marks what the sky did not cover: where no backdrop is drawn, a pixel must still
        // read 0, 0, 1.
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        ASSERT_TRUE(passtest::makeFilledTarget(mColor, kWidth, kHeight, blue));
        ASSERT_TRUE(mOutput.create(&mColor, nullptr));
    }
    // Renders one frame and returns its RGBA floats, bottom row first. `drawn` receives
    // drawBackground's own answer, so a test can compare what the call claims with what the pixels
    // show.
    std::vector<float> draw(SkyBoxResource& sky, const SkyRenderSettings& settings, bool& drawn)
    {
        clearFrame();
        rux::Render::setOutput(&mOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        {
            // The camera is set only inside this block; the sky needs it to turn pixels into view
            // directions.
            passtest::CameraScope camera(passtest::cameraView(kWidth, kHeight));
            drawn = sky.drawBackground(settings);
        }
        // The output is unbound before it is read back.
        rux::Render::setOutput(nullptr);
        return passtest::readBack<float>(mOutput, kWidth, kHeight, 4);
    }
    rux::Texture mColor;
    rux::Output mOutput;
};

TEST_F(SkyBackgroundGpu, ModesDrawColourSkyOrItsLight)
{
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky background test");
    const float c[3] = {0.25f, 0.5f, 0.75f}, b = 2.0f;
    sky->setColor(c[0], c[1], c[2]);
    sky->brightness = b;
    struct Case {
        // The last case uses 7, a mode outside the named ones in this table. It is expected to
        // behave like Color: no draw, and an untouched frame.
        int32_t mode;
        bool drawn;
        float tolerance;
    } cases[] = {
        {SkyRenderSettings::Color, false, 0.0f},
        {SkyRenderSettings::Sky, true, 1e-3f},
        {SkyRenderSettings::BlurredSky, true, 1e-3f},
        {SkyRenderSettings::AmbientSky, true, 0.01f},  // the projected constant comes back within its sums
        {7, false, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        SkyRenderSettings settings;
        settings.mode = k.mode;
        bool drawn = false;
        const std::vector<float> out = draw(*sky, settings, drawn);
        EXPECT_EQ(drawn, k.drawn);
        // A step of 37 shares no factor with the width of 64, so the samples wander over the
        // columns: pixel 0, then 37, then 74, which is row 1, column 10. That gives 56 samples out
        // of 2048.
        for (uint32_t i = 0; i < kWidth * kHeight; i += 37) {
            const float* p = &out[i * 4];
            for (int ch = 0; ch < 3; ++ch) {
                // A drawn mode must show colour times brightness: 0.25, 0.5 and 0.75 at brightness
                // 2 give 0.5, 1.0 and 1.5. The last is above 1, so a result clamped to the 0 to 1
                // range would fail. Undrawn modes must leave the blue.
                const float expected = k.drawn ? c[ch] * b : (ch == 2 ? 1.0f : 0.0f);
                ASSERT_NEAR(p[ch], expected, k.tolerance + 1e-6f) << i << " channel " << ch;
            }
        }
    }
    sky->releaseTextures();
}

TEST_F(SkyBackgroundGpu, UpperSkyLandsInTheUpperRows)
{
    // A cube bright above the horizon: +Y lit, -Y dark, the side faces lit in their
    // upper half (face row 0 looks up).
    constexpr uint32_t n = 16;
    ImageDesc desc(n, n, ImageFormat::RGBA_FLOAT32);
    // The face count goes into the description before the image is created, as the loop below
    // writes to six faces.
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc));
    for (uint32_t f = 0; f < 6; ++f) {
        float* p = reinterpret_cast<float*>(cube->getLevel(f, 0).data);
        for (uint32_t row = 0; row < n; ++row)
            for (uint32_t x = 0; x < n; ++x) {
                // Face 2 is +Y and face 3 is -Y. On the four side faces rows 0 to 7 are lit and
                // rows 8 to 15 are dark, which puts the edge at the horizon.
                const float lit = f == 2 ? 1.0f : (f == 3 ? 0.0f : (row < n / 2 ? 1.0f : 0.0f));
                float* t = p + 4 * (row * n + x);
                t[0] = t[1] = t[2] = lit;
                t[3] = 1.0f;
            }
    }
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky orientation test");
    // No separate background is given, so the Sky mode has to show this first cube.
    sky->setImages(cube.get(), nullptr, nullptr);
    SkyRenderSettings settings;
    settings.mode = SkyRenderSettings::Sky;
    bool drawn = false;
    const std::vector<float> out = draw(*sky, settings, drawn);
    ASSERT_TRUE(drawn);
    passtest::writeJudgedImage(out, kWidth, kHeight, "sky_upper");
    // Read-back row 0 is the bottom of the picture.
    for (uint32_t x = 4; x < kWidth; x += 8) {
        // Row 29 is the third from the top and row 2 the third from the bottom. Both lie well away
        // from the horizon, where filtering blends lit and dark texels. A picture drawn upside
        // down would fail both checks.
        EXPECT_GT(out[((kHeight - 3) * kWidth + x) * 4], 0.9f) << x;
        EXPECT_LT(out[(2 * kWidth + x) * 4], 0.1f) << x;
    }
    sky->releaseTextures();
}

// A sky stored and read back as a scene or sky file holds its background block-
// compressed. Written now, its block rows are top-down; files written before hold them
// bottom-up. Both must look like the float cube they were made from, on every face.
TEST_F(SkyBackgroundGpu, StoredBackgroundsShowUpright)
{
    // Colour constant over each 4 x 4 block, so the compression keeps it: red tells the
    // face, green the block row, blue the block column.
    constexpr uint32_t n = 16;
    ImageDesc desc(n, n, ImageFormat::RGBA_FLOAT32);
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc));
    for (uint32_t f = 0; f < 6; ++f) {
        float* p = reinterpret_cast<float*>(cube->getLevel(f, 0).data);
        for (uint32_t row = 0; row < n; ++row)
            for (uint32_t x = 0; x < n; ++x) {
                float* t = p + 4 * (row * n + x);
                // Red runs from 0.1 on face 0 to 0.85 on face 5, so two faces differ by at least
                // 0.15.
                t[0] = 0.1f + 0.15f * (float)f;
                // The integer division makes the four rows of a block equal: rows 0 to 3 give
                // 0.125, rows 4 to 7 give 0.375, and the last block gives 0.875. Reversing the
                // block rows therefore changes green by 0.25 or 0.75.
                t[1] = ((float)(row / 4) + 0.5f) / 4.0f;
                t[2] = ((float)(x / 4) + 0.5f) / 4.0f;
                t[3] = 1.0f;
            }
    }
    // The reference has no stored background, so its Sky mode draws the uncompressed float cube
    // that the stored skies are measured against.
    SkyBoxResource* reference = SkyBoxResource::createConstant("sky stored background reference");
    reference->setImages(cube.get(), nullptr, nullptr);

    SmartReference<Image> topDown = ImageEditor::encodeBC6H(cube.get(), false);
    ASSERT_TRUE(topDown);
    ASSERT_TRUE(topDown->isTopDown());
    // What older files hold: the blocks of the cube's rows as they are.
    SmartReference<Image> flipped(cube->duplicate());
    // Only the duplicate is flipped. The cube itself is used again below, as the reflection image
    // of the skies that get stored.
    ASSERT_TRUE(ImageEditor::flipVertical(flipped.get()));
    SmartReference<Image> bottomUp = ImageEditor::encodeBC6H(flipped.get(), false);
    ASSERT_TRUE(bottomUp);
    // The flip and this flag belong together: the rows were reversed before encoding, and the flag
    // now says so. With only one of the two, the blocks and their declared order would disagree.
    bottomUp->setTopDown(false);

    // Each face in front of the camera in turn (the camera looks down -Z).
    struct Turn {
        float degrees;
        // Axis 1 is the vertical one: its four turns bring the side faces to the front. The two
        // turns about axis 0 bring up the top and bottom faces.
        int axis;
    } turns[] = {{0.0f, 1}, {90.0f, 1}, {180.0f, 1}, {270.0f, 1}, {90.0f, 0}, {-90.0f, 0}};
    struct Case {
        const char* name;
        Image* background;
        // Passed on to write, so both block orders go through both kinds of file.
        bool sceneFile;
    } cases[] = {
        {"top-down, sky file", topDown.get(), false},
        {"top-down, scene file", topDown.get(), true},
        {"bottom-up, sky file", bottomUp.get(), false},
        {"bottom-up, scene file", bottomUp.get(), true},
    };
    SkyRenderSettings settings;
    settings.mode = SkyRenderSettings::Sky;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyBoxResource* made = SkyBoxResource::createConstant((std::string("sky stored background ") + c.name).c_str());
        made->setImages(cube.get(), c.background, nullptr);
        MemoryWriteStream out(1 << 16, 1 << 22);
        {
            // The serializer lives in its own block and is gone before the written bytes are read.
            Serializer serializer(&out);
            ASSERT_TRUE(made->write(serializer, c.sceneFile));
        }
        // The written sky gives up its textures before the stored one is loaded; what is drawn
        // below comes from the resource read out of the stream.
        made->releaseTextures();
        MemoryReadStream in(out.data, out.length());
        Serializer serializer(&in);
        SmartReference<SkyBoxResource> stored = SkyBoxResource::create(serializer);
        ASSERT_TRUE(stored->backgroundImage);
        // Makes sure the background is still block-compressed after loading. Had it come back in
        // another format, the comparison would no longer be about the compressed blocks.
        ASSERT_EQ(stored->backgroundImage->getFormat(), ImageFormat::BC6);
        for (const Turn& t : turns) {
            SCOPED_TRACE(::testing::Message() << t.degrees << " about axis " << t.axis);
            matrix turn;
            turn.rotate(t.degrees, t.axis);
            // Both skies get the same turn, so any difference in the pictures comes from the
            // stored background and not from the direction looked in.
            reference->inverseSkyTransform = turn;
            stored->inverseSkyTransform = turn;
            bool drawn = false;
            const std::vector<float> expected = draw(*reference, settings, drawn);
            ASSERT_TRUE(drawn);
            const std::vector<float> got = draw(*stored, settings, drawn);
            ASSERT_TRUE(drawn);
            double sum = 0.0, worst = 0.0;
            // Steps from pixel to pixel and compares red, green and blue; alpha is left out.
            for (size_t i = 0; i < got.size(); i += 4)
                for (int ch = 0; ch < 3; ++ch) {
                    const double d = std::fabs((double)got[i + ch] - (double)expected[i + ch]);
                    sum += d;
                    worst = std::max(worst, d);
                }
            // The mean covers 64 x 32 x 3 = 6144 values. It catches a slight shift of the whole
            // picture, say 0.02 everywhere, that the limit on the worst value would let through.
            // That limit of 0.05 is well under the 0.15 between faces and the 0.25 between blocks.
            EXPECT_LT(sum / (double)(got.size() / 4 * 3), 0.01);
            EXPECT_LT(worst, 0.05);
        }
        stored->releaseTextures();
    }
    reference->releaseTextures();
}

TEST_F(SkyBackgroundGpu, TheAmbientBackdropDithersOnlyWhenAsked)
{
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky dither test");
    // The colour is grey, so looking at the red channel alone is enough below.
    sky->setColor(0.5f, 0.5f, 0.5f);
    SkyRenderSettings settings;
    settings.mode = SkyRenderSettings::AmbientSky;
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither);
        settings.dither = dither;
        bool drawn = false;
        const std::vector<float> out = draw(*sky, settings, drawn);
        ASSERT_TRUE(drawn);
        // Both bounds start from the first pixel, so the spread hi - lo comes from real pixels
        // only.
        float lo = out[0], hi = out[0];
        for (size_t i = 0; i < out.size(); i += 4) {
            lo = std::min(lo, out[i]);
            hi = std::max(hi, out[i]);
        }
        // The noise stays within one 8-bit step of the smooth light.
        EXPECT_NEAR(lo, 0.5f, 0.01f);
        EXPECT_NEAR(hi, 0.5f, 0.01f);
        // An 8-bit step is about 0.0039. Dithered light must spread by more than about a quarter
        // of that, while the undithered constant sky must be flat to within 0.0001.
        if (dither)
            EXPECT_GT(hi - lo, 1.0f / 1024.0f);
        else
            EXPECT_LT(hi - lo, 1e-4f);
    }
    sky->releaseTextures();
}

// The traced renderers' sky parameters, read back through a probe program that writes
// what it receives: pixel x 0 the values, x 1 the translations of two matrices.
class SkyBindingGpu : public SkyBackgroundGpu {
protected:
    void prepare() override
    {
        // The process id and the test's name keep the folders of tests running at the same time
        // apart.
        mFolder = ::testing::TempDir() + "sky_binding_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code error;
        // create_directories returns true only when it made a directory, so a folder left over
        // under the same name also fails here.
        ASSERT_TRUE(std::filesystem::create_directories(mFolder, error)) << mFolder;
    }
    void TearDown() override
    {
        std::error_code error;
        // The overload with an error code reports a failed removal without throwing, so the base
        // class is still torn down afterwards.
        std::filesystem::remove_all(mFolder, error);
        SkyBackgroundGpu::TearDown();
    }
    // Hashes a parameter name at run time, which probe needs because it builds its names from a
    // prefix. Fixed names can use the `_sp` literal instead.
    static uint64_t param(const std::string& name) { return rux::hashShaderParamName(name.c_str(), name.size()); }
    // The probe for parameters named "t<prefix>SkyTexture", "u<prefix>SkyBrightness",
    // "u<prefix>SkySampleLod", "u<prefix>SkyCoefficients", "u<prefix>SkyMatrix" and
    // `secondMatrix`. `bindCall` runs with the probe set; returns the two probe pixels.
    template <class F>
    std::vector<float> probe(const std::string& prefix, const std::string& secondMatrix, F&& bindCall)
    {
        // An empty prefix gives names such as uSkyBrightness, and "ShadowCatcher" gives
        // uShadowCatcherSkyBrightness.
        const std::string path = mFolder + "/probe" + prefix + ".frag", u = "u" + prefix + "Sky";
        {
            // The stream's block ends before the shader is created, which closes the file and
            // flushes the source to disk.
            std::ofstream f(path);
            // IN_POSITION.x is 0.5 in the first column and 1.5 in the second, so the test against
            // 1.0 splits them. Multiplying a matrix by (0, 0, 0, 1) leaves its translation, of
            // which x is written. The lookup straight up is as good as any other, since makeSky's
            // cubes hold one value throughout.
            f << "USE_TEXTURECUBE(t" << prefix << "SkyTexture);\nfloat " << u << "Brightness;\nfloat " << u
              << "SampleLod;\nvec4 " << u << "Coefficients[9];\nmat4 " << u << "Matrix;\nmat4 " << secondMatrix
              << ";\nBEGIN_PARAMS\n    INPUT0(vec3, vDirection)\n    OUTPUT_COLOR0(vec4)\nEND_PARAMS\n{\n"
              << "    if (IN_POSITION.x < 1.0)\n        OUT_COLOR0 = vec4(" << u << "Brightness, " << u << "SampleLod, "
              << u << "Coefficients[0].r, textureCubeLod(t" << prefix << "SkyTexture, vec3(0.0, 1.0, 0.0), 0.0).r);\n"
              << "    else\n        OUT_COLOR0 = vec4(mul(" << u << "Matrix, vec4(0.0, 0.0, 0.0, 1.0)).x, mul("
              << secondMatrix << ", vec4(0.0, 0.0, 0.0, 1.0)).x, 0.0, 1.0);\n}\n";
        }
        SmartReference<ShaderResource> shader =
            ShaderResource::create("data/shader/scene/sky.vert", path.c_str(), ShaderResourceDesc());
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded by
        // hand. The empty result then also fails the size check in expectProbeValues.
        if (!shader || !shader->finalize()) {
            ADD_FAILURE() << "the probe program did not build";
            return {};
        }
        clearFrame();
        rux::Render::setOutput(&mOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        {
            passtest::CameraScope camera(passtest::cameraView(kWidth, kHeight));
            rux::Render::setShader(&shader->getShader());
            rux::Render::setVertexLayout(nullptr);
            // Marks that show what a binding leaves alone.
            const float marks[36] = {-1.0f};
            const matrix identity;
            rux::Render::setParam1f(param(u + "Brightness"), -1.0f);
            rux::Render::setParam1f(param(u + "SampleLod"), -1.0f);
            rux::Render::setParam4f(param(u + "Coefficients"), marks, 9);
            // An identity has no translation, so a matrix that the binding leaves alone reads 0 in
            // the probe.
            rux::Render::setParam44f(param(u + "Matrix"), identity.m);
            rux::Render::setParam44f(param(secondMatrix), identity.m);
            // Must come after the marks, which would otherwise overwrite what the binding set, and
            // before the draw that reads the parameters.
            bindCall();
            rux::Render::draw(6);
        }
        rux::Render::setOutput(nullptr);
        const std::vector<float> out = passtest::readBack<float>(mOutput, kWidth, kHeight, 4);
        // Eight floats are pixels 0 and 1 of the first row.
        return {out.begin(), out.begin() + 8};
    }
    // Reflection cube 0.25, background cube 0.75, moved 7 along x, brightness 2,
    // backdrop brightness 3.
    static SkyBoxResource* makeSky(const char* name)
    {
        auto cube = [](float v) {
            ImageDesc desc(4, 4, ImageFormat::RGBA_FLOAT32);
            desc.faceCount = 6;
            SmartReference<Image> image(Image::create(desc));
            for (uint32_t f = 0; f < 6; ++f) {
                float* p = reinterpret_cast<float*>(image->getLevel(f, 0).data);
                for (uint32_t i = 0; i < 16; ++i) {
                    p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = v;
                    p[4 * i + 3] = 1.0f;
                }
            }
            return image;
        };
        SkyBoxResource* sky = SkyBoxResource::createConstant(name);
        // Each temporary image stays alive until setImages returns. The two different values let a
        // probe tell from one texel which cube was bound.
        sky->setImages(cube(0.25f).get(), cube(0.75f).get(), nullptr);
        sky->brightness = 2.0f;
        sky->backgroundBrightness = 3.0f;
        // The transform and its inverse are separate fields, and both are set here so that they
        // agree. The opposite signs show which of the two reached a shader matrix.
        sky->skyTransform.translate(7.0f, 0.0f, 0.0f);
        sky->inverseSkyTransform.translate(-7.0f, 0.0f, 0.0f);
        return sky;
    }
    // The settings every binding case draws with: blur 0.5, brightness scale 0.5.
    static SkyRenderSettings probeSettings(int32_t mode)
    {
        SkyRenderSettings settings;
        settings.mode = mode;
        settings.blur = 0.5f;
        settings.brightnessScale = 0.5f;
        return settings;
    }
    // What makeSky's sky should give under probeSettings where a mode reads them: the
    // blur's sample level, and the first ambient coefficient at backdrop brightness 3.
    struct ModeValues {
        float lod, ambient;
    };
    static ModeValues modeValues(SkyBoxResource& sky)
    {
        float kernel[64], lod = 0.0f;
        SkyBoxResource::blurKernel(0.5f, kernel, lod);
        // The parameters are computed on a copy, which leaves the sky's own sphere as it was for
        // the binding under test.
        SphereEncoding scaled = sky.backgroundSphere;
        // The factor 3 is the sky's brightness 2 x backdrop brightness 3 x scale 0.5, the same 3
        // that the tests expect as the brightness value.
        return {lod, scaled.getShaderParams(3.0f, 3.0f, 3.0f, 1.0f)[0][0]};
    }
    // The probe's values (pixel 0) and its two matrix translations (pixel 1).
    static void expectProbeValues(const std::vector<float>& out, const float (&expected)[6])
    {
        ASSERT_EQ(out.size(), 8u);
        // The last two floats of pixel 1 are constants in the probe program, so six values are
        // compared.
        const float got[6] = {out[0], out[1], out[2], out[3], out[4], out[5]};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-3f) << "probe value " << i;
    }
    std::string mFolder;
};

TEST_F(SkyBindingGpu, TheMissShaderSeesTheBackdropsSky)
{
    SkyBoxResource* sky = makeSky("sky miss binding test");
    TextureResource* reflection = sky->getReflectionTexture();
    ASSERT_TRUE(reflection && sky->getBackgroundTexture());
    const ModeValues m = modeValues(*sky);
    const float lod = m.lod, c0 = m.ambient;
    // b = backdrop brightness 3 x scale 0.5; with the sky's brightness 2 that is 3.
    struct Case {
        int32_t mode;
        // A -1 here means that the mode must leave the mark alone. The names cross over: the sky
        // matrix carries inverseSkyTransform, hence -7, while uSkyInverseMatrix carries
        // skyTransform, hence 7. The ambient mode needs just the first of them, so the second
        // stays at the identity's 0.
        float brightness, lod, coefficient, texel, skyMatrix, inverseMatrix;
    } cases[] = {
        {SkyRenderSettings::Color, -1.0f, -1.0f, -1.0f, 0.25f, 0.0f, 0.0f},
        {SkyRenderSettings::Sky, 3.0f, -1.0f, -1.0f, 0.75f, -7.0f, 7.0f},
        {SkyRenderSettings::BlurredSky, 3.0f, lod, -1.0f, 0.25f, -7.0f, 7.0f},
        {SkyRenderSettings::AmbientSky, -1.0f, -1.0f, c0, 0.25f, -7.0f, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        const SkyRenderSettings settings = probeSettings(k.mode);
        const std::vector<float> out = probe("", "uSkyInverseMatrix", [&] {
            // The reflection cube is bound beforehand, so modes that leave the texture alone read
            // 0.25. Only the Sky mode must replace it with the background's 0.75.
            rux::Render::setParamTex("tSkyTexture"_sp, &reflection->getTexture());
            sky->bindMissRT(settings);
        });
        expectProbeValues(out, {k.brightness, k.lod, k.coefficient, k.texel, k.skyMatrix, k.inverseMatrix});
    }
    sky->releaseTextures();
}

TEST_F(SkyBindingGpu, TheShadowCatcherSeesTheSkyInEveryMode)
{
    SkyBoxResource* sky = makeSky("sky catcher binding test");
    ASSERT_TRUE(sky->getReflectionTexture() && sky->getBackgroundTexture());
    // b = brightness 2 x backdrop brightness 3 x scale 0.5.
    const ModeValues m = modeValues(*sky);
    const float lod = m.lod, c0 = m.ambient;
    struct Case {
        int32_t mode;
        // No texture is bound ahead of the call in this test, so the texel shows that the
        // catcher's binding supplies one itself, even in the Color mode.
        float lod, coefficient, texel;
    } cases[] = {
        {SkyRenderSettings::Color, -1.0f, -1.0f, 0.25f},
        {SkyRenderSettings::Sky, -1.0f, -1.0f, 0.75f},
        {SkyRenderSettings::BlurredSky, lod, -1.0f, 0.25f},
        {SkyRenderSettings::AmbientSky, -1.0f, c0, 0.25f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        const SkyRenderSettings settings = probeSettings(k.mode);
        float viewX = 0.0f, skyX = 0.0f;
        const std::vector<float> out = probe("ShadowCatcher", "uShadowCatcherViewMatrix", [&] {
            sky->bindShadowCatcherRT(settings);
            // What the catcher should see: view to world, then world to sky.
            matrix inverseView;
            std::memcpy(inverseView.m, rux::Mat::getInvView(), sizeof(inverseView.m));
            // Computed inside the callback because the camera is set only while it runs. The
            // product applies the inverse view first and the sky's inverse second; element 12 is
            // the x translation, the same number the probe writes.
            skyX = sky->inverseSkyTransform.mul44(inverseView)[12];
            viewX = rux::Mat::getView()[12];
        });
        // The brightness is 3 in all four modes, Color included: the catcher needs the sky's light
        // even where no sky is shown as the backdrop.
        expectProbeValues(out, {3.0f, k.lod, k.coefficient, k.texel, skyX, viewX});
    }
    sky->releaseTextures();
}

TEST(SkyImportance, InverseIntegralAndStartLevel)
{
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky importance test");
    sky->averageLuminance = 0.0f;
    // A sky with no light gives 1 and not a division by zero; otherwise the result is the
    // reciprocal, so 4 gives 0.25.
    EXPECT_EQ(sky->getImportanceInvIntegral(), 1.0f);
    sky->averageLuminance = 4.0f;
    EXPECT_EQ(sky->getImportanceInvIntegral(), 0.25f);
    // No quality below a threshold of 0: the last level; a positive threshold above
    // quality 0 starts at level 0.
    for (float& q : sky->importanceQuality)
        q = 1.0f;
    // Every quality is 1 here, so none falls below the threshold and the choice ends at the last
    // mip level.
    EXPECT_EQ(sky->chooseImportanceMapMinLevel(0.0f), sky->importanceImage->getMipCount() - 1);
    sky->importanceQuality[0] = 0.0f;
    // Level 0 now has quality 0, which is below 0.8, so the search stops there at once.
    EXPECT_EQ(sky->chooseImportanceMapMinLevel(0.8f), 0u);
    // The level starts at 1 so that a blur of 0 has to write the 0 itself. The kernel starts
    // unset, so the loop below also needs blurKernel to fill its 64 entries.
    float kernel[64], lod = 1.0f;
    SkyBoxResource::blurKernel(0.0f, kernel, lod);
    EXPECT_EQ(lod, 0.0f);
    for (float k : kernel)
        EXPECT_EQ(k, 0.0f);
}

}  // namespace
}  // namespace qorv
