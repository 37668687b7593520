// On the device (lavapipe): a sharpen layer over a patterned content layer, composited
// and read back whole against an unsharp mask computed on the CPU with a separable
// Gaussian (edges clamped); a radius of 0 and thumbnail renders hand the input on.
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectSeamGpuTestSupport.h"
#include "effects/EffectSharpen.h"
#include "image/codecs/ImageLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;
using testing::kEffectGpuTileSide;

// The unsharp mask of one component of the pattern (0..1 values), clamped edges.
std::vector<double> sharpenGpuReference(const std::vector<uint8_t>& bgra, int component, double sigma, double amount)
{
    const int n = int(kEffectGpuTileSide);
    const int reach = std::min(int(std::ceil(3.0 * sigma)), 24);
    std::vector<double> kernel;
    double total = 0.0;
    for (int d = -reach; d <= reach; ++d) {
        kernel.push_back(std::exp(-double(d * d) / (2.0 * sigma * sigma)));
        total += kernel.back();
    }
    for (double& k : kernel)
        k /= total;
    std::vector<double> src(size_t(n) * n), rows(size_t(n) * n), blurred(size_t(n) * n);
    for (int i = 0; i < n * n; ++i)
        src[size_t(i)] = bgra[size_t(i) * 4 + size_t(component)] / 255.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double s = 0.0;
            for (int d = -reach; d <= reach; ++d)
                s += kernel[size_t(d + reach)] * src[size_t(y * n + std::clamp(x + d, 0, n - 1))];
            rows[size_t(y * n + x)] = s;
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double s = 0.0;
            for (int d = -reach; d <= reach; ++d)
                s += kernel[size_t(d + reach)] * rows[size_t(std::clamp(y + d, 0, n - 1) * n + x)];
            blurred[size_t(y * n + x)] = s;
        }
    std::vector<double> out(size_t(n) * n);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = std::clamp(src[i] + amount * (src[i] - blurred[i]), 0.0, 1.0);
    return out;
}

class EffectSharpenGpu : public testing::EffectLinearAlbedoGpu {
protected:
    SmartReference<Image> compositeAlbedoImage()
    {
        compositeAlbedoTexel();
        return LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
    }
};

TEST_F(EffectSharpenGpu, SharpensAsTheUnsharpMaskAndRadiusZeroPassesThrough)
{
    const std::vector<uint8_t> pattern = testing::effectGpuPattern();
    SmartReference<TextureResource> texture = testing::effectGpuPatternTexture(pattern);
    ASSERT_TRUE(texture);
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuTextureContent(texture)), kEffectGpuBlendStandard, 1.0f);
    // The layers below as composited (dithered) are the input the layer sees.
    SmartReference<Image> inputImage = compositeAlbedoImage();
    ASSERT_TRUE(inputImage);
    const int n = int(kEffectGpuTileSide);
    std::vector<uint8_t> below(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        std::copy_n(inputImage->getData() + size_t(y) * inputImage->getRowSize(), n * 4, &below[size_t(y * n) * 4]);
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("SHRP"), nullptr);
    ASSERT_TRUE(made);
    auto* sharpen = dynamic_cast<EffectSharpen*>(made.get());
    ASSERT_TRUE(sharpen);
    addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);

    struct SharpenCase {
        const char* what;
        float radius;
        float amount;
    };
    const SharpenCase cases[] = {
        {"radius 1, amount 1", 1.0f, 1.0f},
        {"radius 2, amount 0.5", 2.0f, 0.5f},
        {"radius 0 passes through exactly", 0.0f, 1.0f},
    };
    // With $LANTRIX_TEST_IMAGES the input and the first case's result are kept as
    // fx_sharpen_in.png and fx_sharpen_out.png.
    const char* imageFolder = std::getenv("LANTRIX_TEST_IMAGES");
    if (imageFolder) {
        EXPECT_TRUE(ImageLoader::writeFile(inputImage.get(), (std::string(imageFolder) + "/fx_sharpen_in.png").c_str()));
    }
    for (const SharpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        sharpen->radius = c.radius;
        sharpen->amount = c.amount;
        SmartReference<Image> back = compositeAlbedoImage();
        ASSERT_TRUE(back);
        if (imageFolder && &c == &cases[0]) {
            EXPECT_TRUE(ImageLoader::writeFile(back.get(), (std::string(imageFolder) + "/fx_sharpen_out.png").c_str()));
        }
        // BGRA in memory: components 0 blue, 1 green, 2 red.
        for (int component = 0; component < 3; ++component) {
            const std::vector<double> want =
                c.radius > 0.0f ? sharpenGpuReference(below, component, c.radius, c.amount) : std::vector<double>();
            int worst = 0;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const int got = back->getData()[size_t(y) * back->getRowSize() + size_t(x) * 4 + size_t(component)];
                    const int expected = c.radius > 0.0f
                                             ? int(std::lround(want[size_t(y * n + x)] * 255.0))
                                             : int(below[size_t(y * n + x) * 4 + size_t(component)]);
                    worst = std::max(worst, std::abs(got - expected));
                }
            EXPECT_LE(worst, c.radius > 0.0f ? 1 : 0) << "component " << component;
        }
    }

    // Thumbnails and a radius of 0 record nothing: the input comes back.
    SmartReference<RenderGraph> graph(new RenderGraph());
    Compositor::Config thumbnail;
    thumbnail.flags = GraphRender::kFlagThumbnail;
    GraphRender context(project.get(), graph, thumbnail);
    const PaintingTile& tile = project->paintingTiles[0];
    LayerBlendStage stage;
    stage.setBlendMode(kEffectGpuBlendStandard);
    GraphRender::Handle input = context.requestAttachment(tile, context.requestFormat(kEffectGpuAlbedo));
    sharpen->radius = 1.0f;
    EXPECT_EQ(made->setupTile(context, input, tile, kEffectGpuAlbedo, stage), input);
    EXPECT_FALSE(made->setupTile(context, GraphRender::Handle(), tile, kEffectGpuAlbedo, stage));
}

// Where the tile has seam data the sharpen pads its input across the seams: a grey
// island (128) whose texels beyond the border are padded from the island (and the grey
// average farther out) sharpens to itself up to its border; as a plain copy of the
// masked input the background beyond it pulls the border's blur down, which the
// unsharp mask turns into a bright rim.
class EffectSharpenSeamGpu : public testing::EffectSeamGpu {
protected:
    void SetUp() override { setUpSeamScene(128, 0); }
};

TEST_F(EffectSharpenSeamGpu, TheInputIsPaddedAcrossTheSeamsThroughTheSeamData)
{
    SmartReference<EffectSharpen> sharpen(new EffectSharpen());
    sharpen->radius = 2.0f;
    sharpen->amount = 1.0f;
    addLayer(SmartReference<LayerEffect>(sharpen.get()));
    const std::vector<int> row = compositeSeamRow(128);
    ASSERT_EQ(row.size(), size_t(kSeamSide));
    for (uint32_t x : {16u, 17u, 32u, 46u, 47u})
        EXPECT_NEAR(row[x], 128, 3) << "column " << x;
}

} // namespace
} // namespace qorv
