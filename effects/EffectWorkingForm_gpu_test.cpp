// On the device (lavapipe): the adjustments that work on a colour channel's encoded
// values show the same picture whether the stack is worked in 8-bit sRGB or at 16 bits
// (a switch for speed), read back from an 8-bit sRGB channel texture as the program
// shows it.
#include "effects/EffectCurves.h"
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectGradientMap.h"
#include "effects/EffectHSVFilter.h"
#include "effects/EffectLevels.h"
#include "effects/EffectSharpen.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;
using testing::kEffectGpuTileSide;

class EffectWorkingFormGpu : public testing::EffectProjectGpu {
protected:
    void SetUp() override
    {
        testing::EffectProjectGpu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        saved = LayerProject::perf;
        rux::TextureDesc desc =
            ChannelFormat(4, 8, true).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
        desc.loadStore = false;
        SmartReference<TextureResource> shown = TextureResource::create(desc, nullptr, 0, 1001);
        ASSERT_TRUE(shown);
        project->setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(shown));
        pattern = testing::effectGpuPattern();
        SmartReference<TextureResource> texture = testing::effectGpuPatternTexture(pattern);
        ASSERT_TRUE(texture);
        addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuTextureContent(texture)),
                       kEffectGpuBlendStandard, 1.0f);
    }
    void TearDown() override
    {
        LayerProject::perf = saved;
        HistogramDB::clear();
        testing::EffectProjectGpu::TearDown();
    }

    // The channel texture's bytes (BGRA rows packed) after a fresh composite, the stack
    // worked at 16 bits or in 8-bit sRGB.
    std::vector<uint8_t> shownBytes(bool sixteen)
    {
        LayerProject::perf[6] = 0;
        LayerProject::perf[13] = sixteen ? 1 : 0;
        std::vector<uint8_t> bytes;
        if (project->getCompoChannelFormat(kEffectGpuAlbedo).bits != (sixteen ? 16u : 8u))
            return bytes;
        compositor().clearCaches();
        SmartReference<Image> image = testing::compositedAlbedo(*project);
        if (!image)
            return bytes;
        const size_t row = size_t(kEffectGpuTileSide) * 4;
        for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
            bytes.insert(bytes.end(), image->getData() + y * image->getRowSize(),
                         image->getData() + y * image->getRowSize() + row);
        return bytes;
    }

    LayerProject::PerfOptions saved;
    std::vector<uint8_t> pattern;
};

// The largest difference of red, green and blue between two pictures of the tile.
int largestColourDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (i % 4 != 3)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Each adjustment over the pattern: the two working forms agree within dithering and an
// 8-bit step, and the adjustment changed the picture. At 16 bits the adjustments worked
// on the linear values while the 8-bit form worked on the encoded ones, and the push into
// the channel texture stored the values as bytes: pictures far apart.
TEST_F(EffectWorkingFormGpu, AColourAdjustmentShowsAlikeInEitherWorkingForm)
{
    const std::vector<uint8_t> plain = shownBytes(true);
    ASSERT_EQ(plain.size(), size_t(kEffectGpuTileSide) * kEffectGpuTileSide * 4);
    EXPECT_LE(largestColourDifference(plain, shownBytes(false)), 2) << "the pattern alone";

    struct AdjustmentCase {
        const char* what;
        uint32_t type;
        std::function<void(Effect&)> set;
    };
    const AdjustmentCase cases[] = {
        {"invert", effectTypeCode("INVT"), [](Effect&) {}},
        {"curves: the master halves", effectTypeCode("CURV"),
         [](Effect& e) {
             auto& curves = dynamic_cast<EffectCurves&>(e);
             Spline& master = curves.curves[kEffectGpuAlbedo][EffectColorLUT::EditorRGB];
             master.handles = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f}};
             master.computeDerivatives();
             curves.updateColorLUT(kEffectGpuAlbedo);
         }},
        {"levels: black 0.2, gamma 2", effectTypeCode("LEVL"),
         [](Effect& e) {
             auto& levels = dynamic_cast<EffectLevels&>(e);
             levels.levels[kEffectGpuAlbedo][0] = {0.2f, 2.0f, 0.5f, 1.0f, 0.0f, 1.0f};
             levels.updateColorLUT(kEffectGpuAlbedo);
         }},
        {"hue turned, desaturated, brighter, more contrast", effectTypeCode("HSVF"),
         [](Effect& e) {
             auto& hsv = dynamic_cast<EffectHSVFilter&>(e);
             hsv.hue[kEffectGpuAlbedo] = 0.25f;
             hsv.saturation[kEffectGpuAlbedo] = 0.5f;
             hsv.value[kEffectGpuAlbedo] = 1.2f;
             hsv.contrast[kEffectGpuAlbedo] = 1.3f;
         }},
        {"sharpen: radius 2, amount 1", effectTypeCode("SHRP"),
         [](Effect& e) {
             auto& sharpen = dynamic_cast<EffectSharpen&>(e);
             sharpen.radius = 2.0f;
             sharpen.amount = 1.0f;
         }},
        {"gradient map: red to blue", effectTypeCode("GRMP"),
         [](Effect& e) {
             GradientData& g = dynamic_cast<EffectGradientMap&>(e).colorGradients[kEffectGpuAlbedo];
             g.getColor(0)->color[0] = 1.0f, g.getColor(0)->color[1] = 0.0f, g.getColor(0)->color[2] = 0.0f;
             g.getColor(1)->color[0] = 0.0f, g.getColor(1)->color[1] = 0.0f, g.getColor(1)->color[2] = 1.0f;
         }},
    };
    Layer* root = project->getRootLayer();
    for (const AdjustmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<Effect> made = allocateEffectByType(c.type, nullptr);
        ASSERT_TRUE(made);
        addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);
        c.set(*made);
        const std::vector<uint8_t> sixteen = shownBytes(true), eight = shownBytes(false);
        ASSERT_EQ(sixteen.size(), plain.size());
        ASSERT_EQ(eight.size(), plain.size());
        EXPECT_LE(largestColourDifference(sixteen, eight), 2) << "16-bit against 8-bit sRGB working form";
        EXPECT_GT(largestColourDifference(sixteen, plain), 20) << "the adjustment shows";
        if (c.type == effectTypeCode("INVT")) {
            // Inverted on the encoded values: each byte is 255 less the pattern's.
            std::vector<uint8_t> inverse = plain;
            for (size_t i = 0; i < inverse.size(); ++i)
                if (i % 4 != 3)
                    inverse[i] = uint8_t(255 - inverse[i]);
            EXPECT_LE(largestColourDifference(sixteen, inverse), 2) << "the encoded bytes inverted";
        }
        root->colorChildren.pop_back();
    }
}

} // namespace
} // namespace qorv
