// On the device: the engine's brush preview picture is made only for a target project,
// once per brush and picture size, laid through a preview stroke on the device, and shows
// what the CPU picture shows.
// With $LANTRIX_TEST_IMAGES set, each row of the picture test writes preview_<row>_gpu.png
// and preview_<row>_cpu.png (8-bit sRGB).
#include "paint/LayerPainter.h"

#include "core/FileSystem.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/BrushPreviewStroke.h"
#include "paint/PreviewPictureTestSupport.h"
#include "paint/StrokeBufferGpu.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

using LayerPainterBrushPreviewGpu = rux::test::GpuTest;

// The device picture's texels as the 8-bit sRGB bytes of their grey (red), row 0 first;
// empty unless it is half-float RGBA.
std::vector<uint8_t> previewBytes(TextureResource& picture)
{
    const std::vector<float> greys = previewPictureGreys(picture);
    std::vector<uint8_t> bytes(greys.size());
    std::transform(greys.begin(), greys.end(), bytes.begin(), previewEncodedByte);
    return bytes;
}

void writePreview(const std::vector<uint8_t>& grey, int width, int height, const std::string& name)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder)
        return;
    SmartReference<Image> image(Image::create(ImageDesc(uint32_t(width), uint32_t(height), ImageFormat::BGRA8), "test"));
    ASSERT_TRUE(image.get());
    for (size_t i = 0; i < grey.size(); ++i) {
        // Rows as images hold them: bottom-up, as the picture's are.
        uint8_t* p = image->getData() + i * 4;
        p[0] = p[1] = p[2] = grey[i];
        p[3] = 255;
    }
    EXPECT_TRUE(ImageLoader::writeFile(image.get(), FileSystem::joinPath(folder, name.c_str()).c_str()));
}

struct PreviewRig {
    LayerProject project;
    SmartReference<Layer> layer{new Layer};
    LayerPainter painter;
    PreviewRig()
    {
        layer->project = &project;
        painter.setTargetOwner(layer);
    }
};

TEST_F(LayerPainterBrushPreviewGpu, ThePictureIsMadeForATargetProjectOncePerBrushAndSize)
{
    using Type = LayerPainter::BrushPreviewType;
    LayerPainter painter;
    Brush brush;
    SmartReference<TextureResource> image;
    uint64_t hash = 0;
    // No target project: nothing is made and the hash stays.
    painter.updateBrushPreview(brush, Type::Editor, image, hash);
    EXPECT_EQ(image.get(), nullptr);
    EXPECT_EQ(hash, 0u);

    LayerProject project;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    painter.setTargetOwner(layer);
    painter.updateBrushPreview(brush, Type::Editor, image, hash);
    ASSERT_TRUE(image.get());
    EXPECT_EQ(image->getDesc().width, 512u);
    EXPECT_EQ(image->getDesc().height, 256u);
    EXPECT_EQ(image->getDesc().format, rux::PIXEL_FORMAT_RGBA_FLOAT16);
    EXPECT_NE(hash, 0u);
    EXPECT_FALSE(painter.doingPreviewStroke());
    const std::vector<uint8_t> firstPicture = previewBytes(*image);

    // The same brush on the same picture renders nothing new; another brush paints the
    // picture again where it lies, at its own size.
    TextureResource* const first = image.get();
    const uint64_t firstHash = hash;
    painter.updateBrushPreview(brush, Type::Editor, image, hash);
    EXPECT_EQ(image.get(), first);
    EXPECT_EQ(hash, firstHash);
    brush.setValue(BrushSlot::Size, brush.value(BrushSlot::Size) * 0.5f);
    painter.updateBrushPreview(brush, Type::Editor, image, hash);
    ASSERT_TRUE(image.get());
    EXPECT_EQ(image.get(), first) << "a picture of the right size is painted over";
    EXPECT_NE(hash, firstHash);
    EXPECT_EQ(image->getDesc().width, 512u);
    EXPECT_NE(previewBytes(*image), firstPicture) << "the smaller brush's picture";
}

// The device picture shows the CPU picture's greys within a step of 8 bits (the CPU rounds
// each texel, the device keeps half floats), for hard and soft tips, light flow, a brush
// larger than the picture allows and a tube's stand-in. The user's stroke buffers are not
// touched, and the memory report counts the preview's buffer.
TEST_F(LayerPainterBrushPreviewGpu, TheDevicePictureMatchesTheCpuPicture)
{
    const struct {
        const char* name;
        float hardness, flow, size;
        bool tube;
        int width, height;
    } rows[] = {
        {"hard", 1.0f, 1.0f, 20.0f, false, 512, 256},
        {"soft_light", 0.1f, 0.3f, 30.0f, false, 512, 256},
        {"huge", 0.5f, 1.0f, 400.0f, false, 256, 128},
        {"tube", 0.5f, 1.0f, 25.0f, true, 300, 200},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PreviewRig rig;
        Brush brush;
        brush.setValue(BrushSlot::Hardness, r.hardness);
        brush.setValue(BrushSlot::Flow, r.flow);
        brush.setValue(BrushSlot::Size, r.size);
        if (r.tube)
            brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
        rux::TextureDesc desc;
        desc.width = uint16_t(r.width);
        desc.height = uint16_t(r.height);
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        SmartReference<TextureResource> image = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        ASSERT_TRUE(image.get());
        uint64_t hash = 0;
        rig.painter.updateBrushPreview(brush, LayerPainter::BrushPreviewType::Editor, image, hash);
        ASSERT_TRUE(image.get());
        EXPECT_EQ(int(image->getDesc().width), r.width);
        EXPECT_EQ(int(image->getDesc().height), r.height);
        const std::vector<uint8_t> gpu = previewBytes(*image);
        ASSERT_EQ(gpu.size(), size_t(r.width) * size_t(r.height));
        SmartReference<Image> cpu = BrushPreviewStroke::render(brush, r.width, r.height);
        ASSERT_TRUE(cpu.get());
        std::vector<uint8_t> cpuGrey(gpu.size());
        int worst = 0, painted = 0;
        for (size_t i = 0; i < gpu.size(); ++i) {
            cpuGrey[i] = cpu->getData()[i * 4];
            worst = std::max(worst, std::abs(int(gpu[i]) - int(cpuGrey[i])));
            painted += cpuGrey[i] > BrushPreviewStroke::kBackground;
        }
        EXPECT_LE(worst, 1);
        EXPECT_GT(painted, r.width * r.height / 50) << "the stroke shows";
        EXPECT_EQ(int(*std::min_element(gpu.begin(), gpu.end())), int(*std::min_element(cpuGrey.begin(), cpuGrey.end())))
            << "the background's grey";
        EXPECT_EQ(rig.painter.strokeBuffer(UDIMTile{0, 0}), nullptr) << "the user's buffers";
        ASSERT_TRUE(rig.painter.previewStrokeBuffer());
        EXPECT_GE(rig.painter.getVRAMUsage(),
                  LayerPainter::textureMegabytes(r.width, r.height, rig.painter.previewStrokeBuffer()->coverageBits(), 1));
        writePreview(gpu, r.width, r.height, std::string("preview_") + r.name + "_gpu.png");
        writePreview(cpuGrey, r.width, r.height, std::string("preview_") + r.name + "_cpu.png");
    }
}

// A compositor lent from above gets the picture, the 16 x 16 near-black background and
// the preview stroke's coverage; one that refuses leaves the picture to the engine's own
// program, texel for texel as without any.
struct PreviewCompositeCall {
    int calls = 0;
    bool accept = false;
    const rux::Texture* picture = nullptr;
    const rux::Texture* coverage = nullptr;
    uint32_t backgroundSide = 0;
};
PreviewCompositeCall& previewCompositeCall()
{
    static PreviewCompositeCall sCall;
    return sCall;
}

TEST_F(LayerPainterBrushPreviewGpu, ALentCompositorLaysThePictureAndOneThatRefusesLeavesItToTheEngine)
{
    struct HookScope {
        decltype(LayerPainter::PreviewCompositeHook) kept = LayerPainter::PreviewCompositeHook;
        ~HookScope() { LayerPainter::PreviewCompositeHook = kept; }
    } scope;
    Brush brush;
    brush.setValue(BrushSlot::Size, 30.0f);
    LayerPainter::PreviewCompositeHook = nullptr;
    LayerPainter plain;
    SmartReference<TextureResource> plainPicture;
    ASSERT_TRUE(plain.paintBrushPreviewPicture(brush, 128, 64, 0, plainPicture));
    const std::vector<uint8_t> plainBytes = previewBytes(*plainPicture);

    LayerPainter::PreviewCompositeHook = [](rux::Texture& picture, rux::Texture& background, rux::Texture& coverage) {
        PreviewCompositeCall& call = previewCompositeCall();
        ++call.calls;
        call.picture = &picture;
        call.coverage = &coverage;
        call.backgroundSide = background.getDesc().width;
        return call.accept;
    };
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepts" : "refuses");
        previewCompositeCall() = PreviewCompositeCall();
        previewCompositeCall().accept = accept;
        LayerPainter painter;
        SmartReference<TextureResource> picture;
        ASSERT_TRUE(painter.paintBrushPreviewPicture(brush, 128, 64, 0, picture));
        const PreviewCompositeCall& call = previewCompositeCall();
        EXPECT_EQ(call.calls, 1);
        EXPECT_EQ(call.picture, &picture->getTexture());
        ASSERT_TRUE(painter.previewStrokeBuffer());
        EXPECT_EQ(call.coverage, &painter.previewStrokeBuffer()->texture());
        EXPECT_EQ(call.backgroundSide, 16u);
        EXPECT_EQ(painter.previewComposited(), accept);
        if (!accept)
            EXPECT_EQ(previewBytes(*picture), plainBytes);
    }
}

}  // namespace
}  // namespace qorv
