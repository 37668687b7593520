// Derived input maps: the bump-to-normal conversion tilts the right way and by the
// weight, and the project's generated Curvature map is made from a bump map, kept while
// nothing it is made of changes, made again when the weight changes, and cleared when no
// source is left.
#include "texproject/compositor/MissingInputMaps.h"

#include "core/Slice.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"
#include "texproject/SurfaceReconstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

class MissingInputMapsGpu : public rux::test::GpuTest {
protected:
    static constexpr uint32_t kSide = 16;

    // An R8 bump whose height climbs `stepX` and `stepY` (in 1/255) per texel.
    static SmartReference<TextureResource> rampBump(uint32_t stepX, uint32_t stepY)
    {
        std::vector<uint8_t> pixels(kSide * kSide);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x)
                pixels[y * kSide + x] = uint8_t(64 + stepX * x + stepY * y);
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kSide);
        desc.format = rux::PIXEL_FORMAT_R8;
        rux::TextureData level;
        level.mips[0] = pixels.data();
        level.rowPitch[0] = kSide;
        level.slicePitch[0] = kSide * kSide;
        return TextureResource::createFromData(desc, Slice<const rux::TextureData>(&level, 1), 0, 1001);
    }
    static std::vector<float> readRGBA(rux::Texture& texture)
    {
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        SmartReference<Image> floats = image ? ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA_FLOAT32)
                                             : SmartReference<Image>();
        if (!floats)
            return {};
        const float* p = reinterpret_cast<const float*>(floats->getData());
        return std::vector<float>(p, p + size_t(floats->getWidth()) * floats->getHeight() * 4);
    }
};

TEST_F(MissingInputMapsGpu, BumpToNormalTiltsAwayFromTheSlopeByTheWeight)
{
    struct Case {
        const char* name;
        uint32_t stepX, stepY;
        float weight;
    };
    const Case cases[] = {{"flat", 0, 0, 0.05f}, {"rising in x", 4, 0, 0.05f}, {"rising in v", 0, 4, 0.05f},
                          {"steeper weight", 4, 0, 0.01f}};
    BumpToNormalShaders shaders;
    for (const Case& c : cases) {
        SmartReference<TextureResource> bump = rampBump(c.stepX, c.stepY);
        ASSERT_TRUE(bump) << c.name;
        rux::TextureDesc desc =
            SurfaceReconstruction::getFormat(INPUT_NORMAL, false).getTextureDesc(kSide, kSide, false, false);
        desc.renderTarget = true;
        rux::Texture target;
        ASSERT_TRUE(target.create(desc)) << c.name;
        ASSERT_TRUE(renderBumpToNormal(shaders, &target, &bump->getTexture(), c.weight)) << c.name;
        const std::vector<float> rgba = readRGBA(target);
        ASSERT_EQ(rgba.size(), size_t(kSide) * kSide * 4) << c.name;
        // An inner texel: its neighbours on both sides lie on the ramp.
        const size_t i = (size_t(kSide / 2) * kSide + kSide / 2) * 4;
        const float sx = float(c.stepX) / 255.0f, sy = float(c.stepY) / 255.0f;
        const float len = std::sqrt(sx * sx + sy * sy + c.weight * c.weight);
        const float expected[3] = {-sx / len, -sy / len, c.weight / len};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgba[i + k] * 2.0f - 1.0f, expected[k], 2e-3f) << c.name << " component " << k;
    }
}

TEST_F(MissingInputMapsGpu, TheGeneratedCurvatureFollowsTheBumpMap)
{
    LayerProject project;
    PaintingTileDesc desc;
    desc.width = desc.height = kSide;
    project.paintingTiles = {PaintingTile(desc, false, &project)};
    InputMap& bump = project.inputMaps[INPUT_BUMP];
    bump.id = INPUT_BUMP;
    bump.project = &project;
    bump.enabled = bump.shown = true;
    bump.textureSet = TextureResourceSet::create(rampBump(6, 0));
    InputMap& curvature = project.inputMaps[INPUT_CURVATURE];
    curvature.id = INPUT_CURVATURE;
    curvature.project = &project;
    curvature.enabled = curvature.shown = true;
    ASSERT_TRUE(curvature.isGenerated());

    BumpToNormalShaders shaders;
    ASSERT_TRUE(renderMissingInputMaps(project, shaders));
    ASSERT_TRUE(curvature.textureSet);
    TextureResource* made = curvature.textureSet->at(UDIMTile{0, 0});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getTexture().getDesc().width, kSide);
    EXPECT_EQ(curvature.generatedHash, computeGeneratedInputMapHash(project, INPUT_CURVATURE));
    ASSERT_TRUE(project.getIntermediateGeneratedInputMap(INPUT_CURVATURE));
    EXPECT_EQ(project.getIntermediateGeneratedInputMap(INPUT_CURVATURE)->size(), 1u);

    // Nothing changed: the map is kept as it is.
    EXPECT_FALSE(renderMissingInputMaps(project, shaders));
    EXPECT_EQ(curvature.textureSet->at(UDIMTile{0, 0}), made);

    // The conversion's weight is part of what the map is made of.
    project.options.b2nwt *= 2.0f;
    EXPECT_TRUE(renderMissingInputMaps(project, shaders));
    EXPECT_EQ(curvature.generatedHash, computeGeneratedInputMapHash(project, INPUT_CURVATURE));

    // A disabled bump leaves no source: the generated map is let go, a loaded one is not.
    InputMap& height = project.inputMaps[INPUT_HEIGHT];
    height.id = INPUT_HEIGHT;
    height.project = &project;
    height.enabled = height.shown = true;
    height.resourceKey.path = "height.png";
    height.textureSet = TextureResourceSet::create(rampBump(0, 0));
    bump.enabled = false;
    EXPECT_FALSE(renderMissingInputMaps(project, shaders));
    EXPECT_FALSE(curvature.textureSet);
    EXPECT_TRUE(height.textureSet);
}

}  // namespace
}  // namespace qorv
