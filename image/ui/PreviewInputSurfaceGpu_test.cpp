// The viewer's canvas on the device: one flat texel drawn through the normal and the
// comparison views into a float target and read back, so that each case shows the
// adjustment (range, gamma, channel selection, debug decoding, colour map) or the
// comparison mode it sets.
#include "image/ui/PreviewInputSurface.h"

#include "app/Input.h"
#include "app/Preferences.h"
#include "gui/GUIDraw.h"
#include "gui/GuiOffscreenTestSupport.h"
#include "image/Image.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace qorv {
namespace {

using Rgba = std::array<float, 4>;

// Makes a 2 x 2 texture whose four texels are equal, so a sample taken anywhere on it returns the
// same value whatever the filtering. It knows two layouts: four floats per texel, or one 32-bit
// float, for which just texel[0] is used. The result is null when the image cannot be made.
SmartReference<TextureResource> flatTexture(const Rgba& texel, uint8_t format = ImageFormat::RGBA_FLOAT32)
{
    SmartReference<Image> image(Image::create(ImageDesc(2, 2, format)));
    if (!image)
        return {};
    for (int i = 0; i < 4; ++i) {
        if (format == ImageFormat::RGBA_FLOAT32) {
            std::memcpy(image->getData() + i * 16, texel.data(), 16);
        } else {  // one channel of 32-bit floats
            std::memcpy(image->getData() + i * 4, texel.data(), 4);
        }
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.format = format;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
}

// Gives the tests a fresh GUI and an 8 x 8 surface at the origin, the same size as the target that
// draw() reads back.
class PreviewSurfaceGpuTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // The base SetUp may skip the test, and a skip does not leave this function by itself.
        // Without the return the GUI and colour maps would be set up regardless.
        if (IsSkipped())
            return;
        GUIDraw::destroy();
        GUIDraw::init(1.0f);
        surface = new PreviewInputSurface();
        surface->setBounds(GUIRect(0, 0, 8, 8));
        // With blending off, the target holds what the shader wrote, alpha included. Otherwise a
        // texel with alpha 0.8 would be mixed with the grey behind it and the expected values
        // would not hold.
        surface->blendTextures = false;
        surface->addStandardColorMaps();
        // The standard maps must be added first, since back() needs a non-empty list. The last one
        // is the heat map, which the comparison test expects.
        surface->comparisonColorMap = surface->getColorMaps().back();
    }
    void TearDown() override
    {
        // Order matters: the surface lets go of its textures and shaders before the GUI and the
        // device fixture are torn down. This also runs after a skipped SetUp, when surface is
        // still null.
        surface = nullptr;
        GUIDraw::destroy();
        // The comparison test writes to these global preferences, which outlive the fixture, so
        // they are reset here for the tests that follow.
        Preferences::Global.reset();
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }

    // The surface's middle pixel.
    Rgba draw() { return drawControl(*surface); }
    // Static and taking any Control, so the plain canvas can be drawn the same way. It returns
    // pixel (4, 4) of the 8 x 8 target, which starts at float (4 * 8 + 4) * 4 = 144.
    static Rgba drawControl(const Control& control)
    {
        const std::vector<float> pixels = drawControlPixels(control, 8);
        Rgba out;
        std::memcpy(out.data(), &pixels[(4 * 8 + 4) * 4], 16);
        return out;
    }
    // Every pixel of a size x size target, RGBA floats, row 0 at the bottom.
    static std::vector<float> drawControlPixels(const Control& control, uint16_t size)
    {
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        return test::drawOffscreen<float>(size, size, ImageFormat::RGBA_FLOAT32, grey, [&] {
            GUIDraw::beginScene(true);
            control.drawSelf();
            GUIDraw::endScene();
        });
    }

    SmartReference<PreviewInputSurface> surface;
};

// The margin of 0.002 is about half of an 8-bit step (1 / 255 = 0.0039).
void expectNear(const Rgba& want, const Rgba& got, const char* what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(want[c], got[c], 2e-3f) << what << " channel " << c;
}

TEST_F(PreviewSurfaceGpuTest, NormalViewAdjustments)
{
    // The expected values can be worked out by hand. Range 0.2 to 0.6 maps 0.4 to (0.4 - 0.2) /
    // 0.4 = 0.5 and leaves alpha alone. Gamma 2 takes the square root, so 0.25 gives 0.5 and 0.04
    // gives 0.2. Mask 2 | 8 moves green to red and alpha to green, leaves blue at 0 and shows as
    // opaque. In the R4+1G12 case the upper four bits hold 9, and 9 / 15 = 0.6.
    const struct {
        const char* what;
        Rgba texel;
        std::function<void(PreviewInputSurface&)> set;
        Rgba want;
    } cases[] = {
        {"as it is", {0.2f, 0.4f, 0.6f, 0.8f}, [](PreviewInputSurface&) {}, {0.2f, 0.4f, 0.6f, 0.8f}},
        {"channel toggles", {0.2f, 0.4f, 0.6f, 0.8f},
         [](PreviewInputSurface& s) { s.channelColor[1] = 0.0f; }, {0.2f, 0.0f, 0.6f, 0.8f}},
        {"alpha alone shows as opaque red", {0.2f, 0.4f, 0.6f, 0.8f},
         [](PreviewInputSurface& s) { s.setChannelMask(8); }, {0.8f, 0.0f, 0.0f, 1.0f}},
        {"green and alpha", {0.2f, 0.4f, 0.6f, 0.8f},
         [](PreviewInputSurface& s) { s.setChannelMask(2 | 8); }, {0.4f, 0.8f, 0.0f, 1.0f}},
        {"range 0.2 to 0.6", {0.2f, 0.4f, 0.6f, 0.8f},
         [](PreviewInputSurface& s) { s.low = 0.2f, s.high = 0.6f; }, {0.0f, 0.5f, 1.0f, 0.8f}},
        {"gamma 2 brightens", {0.25f, 0.04f, 1.0f, 1.0f},
         [](PreviewInputSurface& s) { s.gamma = 2.0f; }, {0.5f, 0.2f, 1.0f, 1.0f}},
        {"GBuffer flags 5 and 8", {13.0f / 255.0f, 0, 0, 1},
         [](PreviewInputSurface& s) { s.debugMode = 1; }, {1.0f, 0.0f, 1.0f, 1.0f}},
        {"R4+1G12", {(9.0f * 16.0f + 8.0f) / 255.0f, 4095.0f * 16.0f / 65535.0f, 0, 1},
         [](PreviewInputSurface& s) { s.debugMode = 2; }, {0.6f, 1.0f, 1.0f, 1.0f}},
        {"heat map of mid grey is red", {0.5f, 0.5f, 0.5f, 1.0f},
         [](PreviewInputSurface& s) { s.colorMapIndex = 3; }, {1.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        surface->setTexture(flatTexture(c.texel));
        surface->setChannelMask(15);
        // The cases share one surface, so all that a case may change is put back before its own
        // setter runs. Without this, the mask of 8 from one case would still apply in the next. A
        // case that touches another setting needs a reset here too.
        surface->low = 0.0f, surface->high = 1.0f, surface->gamma = 1.0f;
        surface->debugMode = 0, surface->colorMapIndex = 0;
        for (float& m : surface->channelColor)
            m = 1.0f;
        c.set(*surface);
        expectNear(c.want, draw(), c.what);
    }

    // One channel shows as grey.
    surface->colorMapIndex = 0;
    // Just the 0.3 reaches the texture; the zeros of the texel are not copied. The expected alpha
    // of 1 therefore comes from the view and not from the data.
    surface->setTexture(flatTexture({0.3f, 0, 0, 0}, ImageFormat::R_FLOAT32));
    expectNear({0.3f, 0.3f, 0.3f, 1.0f}, draw(), "one channel");
}

TEST_F(PreviewSurfaceGpuTest, ComparisonModesAndTheHeldKeys)
{
    surface->setTexture(flatTexture({0.5f, 0.5f, 0.5f, 1.0f}));
    ViewerImagePair same;
    same.name = "Same";
    same.texture = flatTexture({0.5f, 0.5f, 0.5f, 1.0f});
    surface->setRefTexture(same);
    Preferences::Global.imageviewer_diffMode = 0;
    expectNear({0, 0, 0, 1}, draw(), "identical, basic");
    Preferences::Global.imageviewer_diffMode = 1;
    // Identical pixels keep the image's colour at 0.35 of its strength: 0.5 * 0.35 = 0.175.
    expectNear({0.5f * 0.35f, 0.5f * 0.35f, 0.5f * 0.35f, 1}, draw(), "identical, threshold: dimmed");

    ViewerImagePair other;
    other.name = "Other";
    other.texture = flatTexture({0.1f, 0.5f, 0.7f, 1.0f});
    surface->setRefTexture(other);
    expectNear({1, 0, 0, 1}, draw(), "threshold marks the difference");
    Preferences::Global.imageviewer_diffMode = 0;
    // Basic mode shows the absolute difference per channel: |0.5 - 0.1| = 0.4, 0 and |0.5 - 0.7| =
    // 0.2, with alpha held at 1.
    expectNear({0.4f, 0.0f, 0.2f, 1}, draw(), "basic");
    // Heat Map: the difference over twice the tolerance along the comparison map, its
    // white end here; exactly the tolerance sits at the map's middle, red.
    Preferences::Global.imageviewer_diffMode = 2;
    // Twice this tolerance is 0.05. The largest difference from the "Other" image is 0.4, eight
    // times that, so the lookup is held at the end of the map.
    Preferences::Global.imageviewer_diffTolerance = 0.025f;
    expectNear({1, 1, 1, 1}, draw(), "heat map far past the tolerance");
    ViewerImagePair close;
    close.name = "Close";
    // Blue alone differs, by 0.025, and 0.025 / 0.05 = 0.5 is the middle of the map.
    close.texture = flatTexture({0.5f, 0.5f, 0.525f, 1.0f});
    surface->setRefTexture(close);
    const Rgba middle = draw();
    EXPECT_NEAR(1.0f, middle[0], 2e-3f);
    // Green is allowed 0.02, ten times the margin of red and blue. Position 0.5 lies on the border
    // between texels 127 and 128 of the 256 wide map.
    EXPECT_NEAR(0.0f, middle[1], 2e-2f) << "the map's red middle";
    EXPECT_NEAR(0.0f, middle[2], 2e-3f);
    // Wipe: the reference left of the middle, the image right of it.
    surface->setRefTexture(other);
    Preferences::Global.imageviewer_diffMode = 3;
    // The whole target is read because the usual sample at x = 4 sits right at the dividing line.
    // Columns 1 and 6 are well inside the two halves.
    const std::vector<float> wipe = drawControlPixels(*surface, 8);
    const auto at = [&](int x, int y) {
        const float* p = &wipe[size_t(y * 8 + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    expectNear({0.1f, 0.5f, 0.7f, 1.0f}, at(1, 4), "wipe, left: the reference");
    expectNear({0.5f, 0.5f, 0.5f, 1.0f}, at(6, 4), "wipe, right: the image");
    // Back to basic mode, in which the view without a held key would give (0.4, 0, 0.2). Neither
    // result below matches that, so both prove that the key took effect.
    Preferences::Global.imageviewer_diffMode = 0;

    // Left held: the reference alone; Right: the image alone.
    Input left;
    left.keys[Input::Left].down = true;
    surface->globalInputKey(left);
    expectNear({0.1f, 0.5f, 0.7f, 1.0f}, draw(), "Left");
    Input right;
    // A new Input with Left up, so the view has to go straight from the reference to the image.
    right.keys[Input::Right].down = true;
    surface->globalInputKey(right);
    expectNear({0.5f, 0.5f, 0.5f, 1.0f}, draw(), "Right");
}

// The plain canvas (the picture window's and the painter's) draws through its own
// shader: the gamma, the channel multipliers and two channels shown as grey.
TEST_F(PreviewSurfaceGpuTest, ThePlainCanvasAppliesGammaAndShowsTwoChannelsAsGrey)
{
    SmartReference<CanvasInputSurface> canvas(new CanvasInputSurface());
    canvas->setBounds(GUIRect(0, 0, 8, 8));
    canvas->blendTextures = false;
    canvas->setTexture(flatTexture({0.25f, 0.5f, 0.04f, 1.0f}));
    expectNear({0.25f, 0.5f, 0.04f, 1.0f}, drawControl(*canvas), "gamma 1");
    canvas->gamma = 2.0f;
    canvas->channelColor[1] = 0.0f;
    expectNear({0.5f, 0.0f, 0.2f, 1.0f}, drawControl(*canvas), "gamma 2, green off");

    // Built by hand because flatTexture knows no two-channel layout; a texel here is two floats, 8
    // bytes.
    SmartReference<Image> rg(Image::create(ImageDesc(2, 2, ImageFormat::RG_FLOAT32)));
    ASSERT_TRUE(rg);
    for (int i = 0; i < 4; ++i) {
        const float texel[2] = {0.6f, 0.3f};
        std::memcpy(rg->getData() + i * 8, texel, 8);
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.format = ImageFormat::RG_FLOAT32;
    canvas->setTexture(TextureResource::create(desc, rg, TextureFlags::MipOneLevel, 0));
    canvas->gamma = 1.0f;
    // Green was switched off for the gamma case and must come back, or the 0.3 below would read 0.
    canvas->channelColor[1] = 1.0f;
    expectNear({0.6f, 0.3f, 0.0f, 1.0f}, drawControl(*canvas), "red and green");
    canvas->dualChannelAsGray = true;
    expectNear({0.6f, 0.6f, 0.6f, 0.3f}, drawControl(*canvas), "grey with green as alpha");
}

// The mip bias makes the canvas read that level and coarser: level 0 red, level 1 blue.
TEST_F(PreviewSurfaceGpuTest, TheMipBiasChoosesTheLevelShown)
{
    const float red[4 * 4] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    rux::TextureDesc desc;
    desc.width = desc.height = 2;
    desc.mipLevels = 2;
    desc.format = ImageFormat::RGBA_FLOAT32;
    rux::TextureData data;
    data.mips[0] = red;
    // Level 0 has rows of two 16-byte texels, 32 bytes, and 64 bytes in all. Level 1 is a single
    // texel of 16 bytes.
    data.rowPitch[0] = 2 * 16;
    data.slicePitch[0] = 4 * 16;
    data.mips[1] = blue;
    data.rowPitch[1] = 16;
    data.slicePitch[1] = 16;
    const rux::TextureData levels[1] = {data};
    surface->setTexture(TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 0));
    ASSERT_TRUE(surface->getFirstTexture());
    expectNear({1, 0, 0, 1}, draw(), "bias 0");
    // The texture is magnified here: filling the surface, its computed level would be log2(2 / 8)
    // = -2, and adding 1 would still select level 0. Blue therefore shows that the bias acts as a
    // lower limit on the level.
    surface->setSamplerLodBias(1.0f);
    expectNear({0, 0, 1, 1}, draw(), "bias 1");
    surface->setSamplerLodBias(0.0f);
    expectNear({1, 0, 0, 1}, draw(), "bias 0 again");
}

// The UV wireframe of a 2 x 2 grid over the canvas: its edges at u = 0.5 are drawn in
// the view's colour, the inside of a cell keeps the texture.
TEST_F(PreviewSurfaceGpuTest, TheWireframeDrawsTheMeshUVEdges)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    ASSERT_TRUE(object->setMesh(testing::gridMesh(2), 0));
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    // The sub-mesh spans the whole mesh, from index 0 in both the triangle and the wireframe
    // indices.
    sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    ASSERT_TRUE(object->getRenderable().meshBuffer);

    SmartReference<CanvasInputSurface> canvas(new CanvasInputSurface());
    canvas->setBounds(GUIRect(0, 0, 64, 64));
    canvas->blendTextures = false;
    canvas->setTexture(flatTexture({0.0f, 0.0f, 0.0f, 1.0f}));
    canvas->getView().wireframeColor[0] = 0.0f;
    canvas->getView().wireframeColor[1] = 1.0f;
    canvas->getView().wireframeColor[2] = 0.0f;
    canvas->getView().wireframeColor[3] = 1.0f;
    SubMeshSceneObject* mesh = sub.get();
    // The callback holds a raw pointer, so the canvas must not be drawn once sub has been released
    // at the end of the test.
    canvas->wireframeSource = [mesh] { return std::vector<SubMeshSceneObject*>{mesh}; };

    // Draws the canvas anew for each sample and returns its green value. The texture is black, so
    // green can come from the wireframe alone.
    auto greenAt = [&canvas](bool on, uint32_t x, uint32_t y) {
        canvas->getView().showWireframe = on;
        const std::vector<float> pixels = drawControlPixels(*canvas, 64);
        return pixels[(size_t(y) * 64 + x) * 4 + 1];
    };
    // On 64 pixels u = 0.5 falls at x = 32, the border of pixels 31 and 32. The line may land on
    // either, so the brighter one counts.
    const float edge = std::max(greenAt(true, 31, 6), greenAt(true, 32, 6));
    EXPECT_GT(edge, 0.5f) << "the edge at u = 0.5";
    EXPECT_LT(greenAt(true, 16, 6), 0.01f) << "inside a cell";
    EXPECT_LT(std::max(greenAt(false, 31, 6), greenAt(false, 32, 6)), 0.01f) << "wireframe off";
    // The objects were made with a plain pointer to the scene, so they are released before it.
    sub = nullptr;
    object = nullptr;
    scene = nullptr;
}

}  // namespace
}  // namespace qorv
