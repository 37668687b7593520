// On the device: strokes laid on a 512-texel paint layer by the painter's device path
// (device stroke buffers, precomposite, paint compositor), measured as pixels: where a
// click's disc sits, how far apart a spaced drag's discs lie, whether a dense drag is
// one band, and that more input events along the same path give the same image. With
// $LANTRIX_TEST_IMAGES set, the layer's Albedo is kept as 8-bit PNGs (row 0 at v = 1).
// A click off the middle lands where the layer and its export show it.
#include "effects/EffectPaintStroke.h"

#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "image/codecs/ImageLoader.h"
#include "texproject/PaintSurfaceData.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv::testing {
namespace {

constexpr int kDeviceSide = 512;

class EffectPaintDeviceGpu : public EffectProjectGpu {
protected:
    void SetUp() override
    {
        EffectProjectGpu::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        paint = SmartReference<EffectPaint>(new EffectPaint());
        addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
        reset();
    }

    // A transparent 512 x 512 8-bit layer.
    void reset()
    {
        SmartReference<Image> image = Image::create(ImageDesc(kDeviceSide, kDeviceSide, ImageFormat::BGRA8), "device");
        std::memset(image->getData(), 0, size_t(image->getDataSize()));
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kDeviceSide, kDeviceSide, false, true);
        desc.loadStore = false;
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
    }

    // A hard round red brush of radius 0.05 UV (25.6 texels) at `spacing`, dragged
    // through `events` inputs evenly from (0.1, 0.5) to (0.9, 0.5); 1 event is a click
    // at `click`. `tune` changes the painter before the press.
    void stroke(int events, float spacing, const vec2& click = vec2(0.5f, 0.5f),
                const std::function<void(LayerPainter&)>& tune = {})
    {
        PaintLayerStrokeTarget target(paint, kEffectGpuAlbedo, vec4(1, 0, 0, 1), 1.0f);
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setMeshStrokes(true);
        target.setDevicePainter(&painter);
        painter.setTarget(kDeviceSide, kDeviceSide, target.sink());
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
        painter.getActiveBrush().setValue(BrushSlot::Spacing, spacing);
        if (tune)
            tune(painter);
        const Input::StylusState mouse{};
        painter.getContact().uv = events == 1 ? vec4(click.x, click.y, 0, 0) : vec4(0.1f, 0.5f, 0, 0);
        painter.on3DClick(mouse, false);
        for (int i = 1; i < events; ++i) {
            painter.getContact().uv = vec4(0.1f + 0.8f * float(i) / float(events - 1), 0.5f, 0, 0);
            painter.on3DDrag(mouse, false);
        }
        painter.on3DRelease();
        EXPECT_GT(target.deviceComposites(), 0) << "laid on the device";
    }

    // The layer's texels, row 0 at v = 0 (images hold the picture's bottom row first);
    // kept as `keepAs` (the writer puts the top row, v = 1, first in the file).
    SmartReference<Image> texels(const char* keepAs)
    {
        TextureResource* buffer = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(buffer, false);
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES"))
            EXPECT_TRUE(image && ImageLoader::writeFile(image.get(), (std::string(folder) + "/" + keepAs).c_str()));
        return image;
    }
    // The alpha-weighted centre of the image's texels.
    static vec2 centroid(const Image& image)
    {
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < kDeviceSide; ++y)
            for (int x = 0; x < kDeviceSide; ++x) {
                const int a = alpha(image, x, y);
                sum += a, sx += a * (x + 0.5), sy += a * (y + 0.5);
            }
        return sum > 0 ? vec2(float(sx / sum), float(sy / sum)) : vec2(-1.0f, -1.0f);
    }

    static int alpha(const Image& image, int x, int y)
    {
        return image.getData()[uint64_t(y) * image.getRowSize() + uint64_t(x) * 4 + 3];
    }

    SmartReference<EffectPaint> paint;
};

TEST_F(EffectPaintDeviceGpu, AClickLaysOneDiscCentredOnTheContact)
{
    texels("dab_before.png");
    stroke(1, 0.1f);
    SmartReference<Image> image = texels("dab.png");
    ASSERT_TRUE(image);
    const double radius = 0.05 * kDeviceSide;
    for (int y = 0; y < kDeviceSide; ++y)
        for (int x = 0; x < kDeviceSide; ++x)
            if (std::hypot(x + 0.5 - 256.0, y + 0.5 - 256.0) > 1.1 * radius) {
                ASSERT_EQ(alpha(*image, x, y), 0) << x << "," << y << ": beyond 1.1 radii";
            }
    const vec2 centre = centroid(*image);
    EXPECT_NEAR(centre.x, 256.0f, 1.0f);
    EXPECT_NEAR(centre.y, 256.0f, 1.0f);

    // A click at UV (0.25, 0.75) lies in the picture's upper left: row 384 of the
    // bottom-up image, and the same in the exported file read back.
    reset();
    stroke(1, 0.1f, vec2(0.25f, 0.75f));
    SmartReference<Image> own = texels("orient.png");
    ASSERT_TRUE(own);
    const std::string path = std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/orient_export.png";
    ASSERT_TRUE(LayerPaintSupport::exportTexture(
        path, &paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer->getTexture(), false));
    SmartReference<Image> exported = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(exported);
    for (const Image* image : {own.get(), exported.get()}) {
        const vec2 at = centroid(*image);
        EXPECT_NEAR(at.x, 128.0f, 1.0f) << (image == own.get() ? "layer" : "export");
        EXPECT_NEAR(at.y, 384.0f, 1.0f) << (image == own.get() ? "layer" : "export");
    }
}

TEST_F(EffectPaintDeviceGpu, DragsSpaceTheirDiscsAndDenseOnesMakeOneBand)
{
    // Spacing 2: a dab every 0.2 UV from 0.1 to 0.9, five discs with gaps between.
    stroke(5, 2.0f);
    SmartReference<Image> spaced = texels("walk_s2.png");
    ASSERT_TRUE(spaced);
    std::vector<double> centres;
    for (int x = 0, start = -1; x <= kDeviceSide; ++x) {
        const bool on = x < kDeviceSide && alpha(*spaced, x, 256) > 0;
        if (on && start < 0)
            start = x;
        if (!on && start >= 0) {
            centres.push_back((start + x) / 2.0);
            start = -1;
        }
    }
    ASSERT_EQ(centres.size(), 5u);
    std::vector<double> gaps;
    for (size_t i = 1; i < centres.size(); ++i)
        gaps.push_back(centres[i] - centres[i - 1]);
    double mean = 0, var = 0;
    for (double g : gaps)
        mean += g / double(gaps.size());
    for (double g : gaps)
        var += (g - mean) * (g - mean) / double(gaps.size());
    EXPECT_NEAR(mean, 0.2 * kDeviceSide, 1.0);
    EXPECT_LT(std::sqrt(var), 1.0);

    // Spacing 0.1: one 4-connected band; fifty events along the same path lay the same
    // dabs, so the same image within one step of 8 bits.
    reset();
    stroke(5, 0.1f);
    SmartReference<Image> dense = texels("walk_s01.png");
    ASSERT_TRUE(dense);
    std::vector<uint8_t> seen(size_t(kDeviceSide) * kDeviceSide, 0);
    int painted = 0, first = -1;
    for (int i = 0; i < kDeviceSide * kDeviceSide; ++i)
        if (alpha(*dense, i % kDeviceSide, i / kDeviceSide) > 0) {
            ++painted;
            first = first < 0 ? i : first;
        }
    ASSERT_GE(first, 0);
    std::vector<int> todo = {first};
    seen[size_t(first)] = 1;
    int reached = 0;
    while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        ++reached;
        const int x = i % kDeviceSide, y = i / kDeviceSide;
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            const int j = ny * kDeviceSide + nx;
            if (nx >= 0 && ny >= 0 && nx < kDeviceSide && ny < kDeviceSide && !seen[size_t(j)] &&
                alpha(*dense, nx, ny) > 0) {
                seen[size_t(j)] = 1;
                todo.push_back(j);
            }
        }
    }
    EXPECT_EQ(reached, painted) << "one band";

    reset();
    stroke(50, 0.1f);
    SmartReference<Image> many = texels("walk_s01_50.png");
    ASSERT_TRUE(many);
    ASSERT_EQ(many->getDataSize(), dense->getDataSize());
    for (uint64_t i = 0; i < dense->getDataSize(); ++i)
        ASSERT_NEAR(many->getData()[i], dense->getData()[i], 1) << "byte " << i;
}

TEST_F(EffectPaintDeviceGpu, AnUndersampledStrokeReleasesTheImageOfAFullSampledOne)
{
    // Half flow shows a dab laid twice or left out; a fading size makes the stroke one
    // that is worth undersampling.
    auto undersampled = [](int sampling, bool& active) {
        return [sampling, &active](LayerPainter& painter) {
            painter.getActiveBrush().setValue(BrushSlot::Flow, 0.5f);
            painter.getActiveBrush().size.pressureMode = BrushLinkFade;
            painter.setProjectUndersampling(sampling);
            painter.update();
            active = painter.strokeSampling() == sampling;
        };
    };
    bool active = false;
    stroke(5, 0.1f, vec2(0.5f, 0.5f), undersampled(1, active));
    SmartReference<Image> full = texels("usamp_1.png");
    ASSERT_TRUE(full);
    for (int sampling : {2, 4}) {
        reset();
        stroke(5, 0.1f, vec2(0.5f, 0.5f), undersampled(sampling, active));
        EXPECT_TRUE(active) << sampling;
        SmartReference<Image> under = texels(sampling == 2 ? "usamp_2.png" : "usamp_4.png");
        ASSERT_TRUE(under);
        ASSERT_EQ(under->getDataSize(), full->getDataSize());
        for (uint64_t i = 0; i < full->getDataSize(); ++i)
            ASSERT_NEAR(under->getData()[i], full->getData()[i], 1) << "sampling " << sampling << " byte " << i;
    }
}

TEST_F(EffectPaintDeviceGpu, TheWarmUpRequestsTheProgramsOfTheFirstDab)
{
    PaintShaderCache& cache = PaintShaderCache::shared();
    // Strokes laid on the CPU, or with no target, draw with no program: none is asked for.
    for (bool device : {false, true}) {
        PaintLayerStrokeTarget target(paint, kEffectGpuAlbedo, vec4(1, 0, 0, 1), 1.0f);
        LayerPainter idle;
        idle.setDeviceStrokes(device);
        if (!device)
            idle.setTarget(kDeviceSide, kDeviceSide, target.sink());
        const size_t before = cache.getLoadedShaderPermutations();
        idle.preloadShaderPermutations();
        EXPECT_EQ(cache.getLoadedShaderPermutations(), before) << "device " << device;
    }
    size_t warmed = 0;
    stroke(1, 0.1f, vec2(0.5f, 0.5f), [&](LayerPainter& painter) {
        const size_t before = cache.getLoadedShaderPermutations();
        painter.preloadShaderPermutations();
        warmed = cache.getLoadedShaderPermutations();
        EXPECT_GT(warmed, before);
        painter.preloadShaderPermutations();
        EXPECT_EQ(cache.getLoadedShaderPermutations(), warmed) << "a second warm-up builds nothing";
    });
    EXPECT_EQ(cache.getLoadedShaderPermutations(), warmed) << "the dab found its program built";
}

}  // namespace
}  // namespace qorv::testing
