// A device restart in one process (a session's end and the next one's start): the first
// use of each module on the new device works and gives what it gave on the old one. Each
// keeps device objects from its first use until the device goes: the averager its two
// programs and its sums buffer, the seam padding its program, the neutral textures the
// shared ones and the per-tile copies.
#include "gui/AutoWindow.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"
#include "scene/Scene.h"
#include "texproject/Averager.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PainterSettingsPanels.h"
#include "texproject/SeamPadding.h"
#include "texproject/TexProjectServices.h"
#include "texproject/UDIMTilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace qorv {
namespace {

class DeviceRestartHoldersGpu : public rux::test::GpuTest {};

// The first texels' components of a texture as it reads back (up to `texels`).
std::vector<float> restartTexels(rux::Texture& texture, size_t texels)
{
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
    SmartReference<Image> floats =
        image ? ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA_FLOAT32) : SmartReference<Image>();
    if (!floats)
        return {};
    const float* p = reinterpret_cast<const float*>(floats->getData());
    const size_t all = size_t(floats->getWidth()) * floats->getHeight();
    return std::vector<float>(p, p + 4 * std::min(all, texels));
}

SmartReference<TextureResource> restartBGRA(uint32_t w, uint32_t h, uint32_t seed)
{
    SmartReference<Image> image(Image::create(ImageDesc(w, h, ImageFormat::BGRA8), "restart"));
    for (size_t i = 0; i < size_t(w) * h * 4; ++i)
        image->getData()[i] = uint8_t((i * 37 + seed) % 251);
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.format = ImageFormat::BGRA8;
    return TextureResource::create(desc, image, 0, 1001);
}

// The plain and the masked average of a 37 x 13 texture.
std::vector<float> restartAverages()
{
    SmartReference<TextureResource> texture = restartBGRA(37, 13, 5);
    SmartReference<TextureResource> mask = restartBGRA(37, 13, 90);
    std::vector<float> out;
    for (TextureResource* coverage : {static_cast<TextureResource*>(nullptr), mask.get()}) {
        Averager::AverageBuffer average;
        if (!texture || !mask || !Averager::computeAverageColor(average, texture.get(), coverage))
            return {};
        const uint8_t* rgba = Averager::readAverageColor(average);
        out.insert(out.end(), {float(rgba[0]), float(rgba[1]), float(rgba[2])});
    }
    return out;
}

// A 32 x 32 tile with one island padded against a known average.
std::vector<float> restartSeamPadding()
{
    constexpr uint32_t kSide = 32;
    const std::vector<PaddingUVTriangle> island = {{{vec2(0.2f, 0.2f), vec2(0.7f, 0.2f), vec2(0.7f, 0.6f)}, 1},
                                                   {{vec2(0.2f, 0.2f), vec2(0.7f, 0.6f), vec2(0.2f, 0.6f)}, 2}};
    SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
    if (!lut->generate(kSide, kSide, UDIMTile{0, 0}, 0, island))
        return {};
    std::vector<float> source(kSide * kSide * 4, 0.0f);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            if (lut->raster.isIsland(x, y)) {
                float* t = &source[(size_t(y) * kSide + x) * 4];
                t[0] = float(x) / kSide, t[1] = float(y) / kSide, t[2] = 0.5f, t[3] = 1.0f;
            }
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kSide);
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.renderTarget = true;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    rux::Texture input, output;
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, 64, 128, 191, 1);
    if (!input.create(desc, source.data()) || !output.create(desc) ||
        !SeamPadding::apply(output, input, *lut, average))
        return {};
    return restartTexels(output, kSide * kSide);
}

// The shared neutral textures' first texel, then each per-tile blank and white copy's.
std::vector<float> restartNeutrals()
{
    LayerProject project;
    useUDIMTiles(project, 16, {UDIMTile{0, 0}, UDIMTile{1, 0}});
    std::vector<float> out;
    for (rux::Texture* shared : {LayerUtil::getWhiteTexture(), LayerUtil::getBlackTexture(),
                                 LayerUtil::getFlatNormalTexture(), LayerUtil::getFlatGrayTexture()}) {
        if (!shared)
            return {};
        const std::vector<float> texel = restartTexels(*shared, 1);
        out.insert(out.end(), texel.begin(), texel.end());
    }
    for (const SmartReference<TextureResourceSet>& set : {LayerUtil::getBlankTextureSet(project.getPaintingTiles()),
                                                          LayerUtil::getWhiteTextureSet(project.getPaintingTiles())})
        for (UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
            TextureResource* texture = set ? set->at(tile) : nullptr;
            if (!texture)
                return {};
            const std::vector<float> texel = restartTexels(texture->getTexture(), 1);
            out.insert(out.end(), texel.begin(), texel.end());
            out.push_back(float(texture->getTile()));
        }
    return out;
}

TEST_F(DeviceRestartHoldersGpu, AfterARestartTheFirstUseGivesWhatTheUseBeforeGave)
{
    struct Case {
        const char* name;
        std::function<std::vector<float>()> run;  // lets go of its own device objects
    };
    const Case cases[] = {
        {"averager programs and sums buffer", restartAverages},
        {"seam padding program", restartSeamPadding},
        {"neutral textures and tile copies", restartNeutrals},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> before = c.run();
        ASSERT_FALSE(before.empty());
        rux::test::restartDevice();
        EXPECT_EQ(c.run(), before);
    }
}

// The settings panel keeps the contents a refresh replaced until that section's next
// refresh, which may come only after the device has ended and another started: those
// windows (their frame art, their fonts) must go with the device they were made on,
// not be destroyed later through the next one.
TEST_F(DeviceRestartHoldersGpu, SettingsContentsRetiredBeforeARestartGoWithTheirDevice)
{
    registerTexProjectServices();
    {
        SmartReference<Scene> scene(new Scene(nullptr, true));
        SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
        SmartReference<AutoWindow> panel(new AutoWindow());
        painter->placeGUI(panel.get());
        painter->rebuildSection(PainterSceneObject::kSectionTiles);  // retires the placed contents
        painter->flushGUI();
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
    }
    rux::test::restartDevice();
    const uint32_t before = rux::vulkanValidationMessageCount();
    PainterSettingsPanels::releaseRetiredContents();
    rux::Render::finish();
    EXPECT_EQ(rux::vulkanValidationMessageCount(), before) << "objects of the old device destroyed through the new";
    for (auto& builder : PainterSceneObject::sectionBuilders)
        builder = nullptr;
}

}  // namespace
}  // namespace qorv
