// On the device (lavapipe): a transfer tool's own source pass draws its source splot's
// sticker into its source paint buffers as a clone dab's source pass draws it: the same
// map (and, for a stroke of directions, the same border data), byte for byte. It runs in
// its profile group, keeps the caller's output, takes the splot's own sticker or has the
// tool make it, and draws nothing for a splot whose source is drawn already.
#include "paint/transfer/TransferStickerComposite.h"

#include "paint/GPUSplot.h"
#include "paint/transfer/CloneStampTestTool.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kSide = 64;

using TransferSourceStickerGpu = transfer_test::FreshCloneStampGpu;

// A tool whose source splot is one dab whose sticker it makes from `made` when asked.
class SourceTool : public TransferPaintTool {
public:
    uint32_t getShaderMaskMode() const override { return 0x2000; }
    const char* getSrcGlobalDefine() const override { return "CLONE_STAMP"; }
    void getSrcGPUSplots(std::vector<GPUSplot>& splots) override
    {
        splots.assign(1, GPUSplot());
        if (own)
            splots[0].stickers[UDIMTile{0, 0}] = own;
    }
    void getStickerBuffer(uint32_t mode, SmartReference<StickerBuffer>& buffer, matrix&) override
    {
        asked.push_back(mode);
        buffer = made;
    }
    void setDrawStickerShaderParams(const UDIMTile&, const GPUSplot&, int32_t mode, uint32_t pass) override
    {
        params.push_back(std::to_string(mode) + " pass " + std::to_string(pass));
    }
    SmartReference<StickerBuffer> made, own;
    std::vector<uint32_t> asked;
    std::vector<std::string> params;
};

TEST_F(TransferSourceStickerGpu, AToolsSourcePassDrawsItsSourceSplotAsACloneDabsSourcePassDoes)
{
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kSide, kSide);
    const matrix& world = scene.object->getWorldTransform();
    const SmartReference<StickerBuffer> left =
        transfer_test::cloneSticker(transfer_test::planeSticker(scene, 0.3f, 0.5f, 0.2f), world);
    const SmartReference<StickerBuffer> right =
        transfer_test::cloneSticker(transfer_test::planeSticker(scene, 0.6f, 0.45f, 0.15f), world);
    const SmartReference<StickerBuffer> brush =
        transfer_test::cloneSticker(transfer_test::planeSticker(scene, 0.75f, 0.5f, 0.2f), world);
    ASSERT_TRUE(left && right && brush);
    std::vector<float> unused;
    const auto grey = [](int, int, float* v) { v[0] = v[1] = v[2] = 0.5f, v[3] = 1.0f; };
    const SmartReference<TextureResource> stack = transfer_test::makeTexture(kSide, grey, unused);
    const SmartReference<TextureResource> before = transfer_test::makeTexture(kSide, grey, unused);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(kSide, grey, unused, true);
    ASSERT_TRUE(stack && before && target);

    const struct {
        const char* what;
        uint32_t channels;
        bool directions;
    } cases[] = {
        {"a colour stroke: the map alone", 1u << 3, false},
        {"a stroke of directions: the 16-bit map and its border data", 0x10002u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What a clone dab's source pass lays for each sticker.
        TransferStickerComposite composite;
        composite.setMapSide(kSide);
        composite.setRotateDirections(c.directions);
        std::vector<uint8_t> dabMaps[2], dabBorders;
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(composite.cloneDab(k == 0 ? *left : *right, *brush, stack->getTexture(),
                                           before->getTexture(), target->getTexture(), 0, 0, 1.0f, 1.0f));
            dabMaps[k] = transfer_test::textureBytes(*clone.mSrcUVTexture);
            ASSERT_FALSE(dabMaps[k].empty());
            if (k == 0)
                dabBorders = transfer_test::textureBytes(*clone.mSrcIdTexture);
        }
        ASSERT_NE(dabMaps[0], dabMaps[1]);
        const std::vector<uint8_t>& dabMap = dabMaps[0];

        SourceTool tool;
        tool.mStrokeChannels = c.channels;
        rux::TextureDesc desc;
        desc.width = desc.height = kSide;
        desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        desc.renderTarget = true;
        ASSERT_TRUE(tool.allocateSourceBuffers(desc, TransferStickerComposite::sourceMapFormat(c.directions)));
        rux::Output callers;
        ASSERT_TRUE(callers.create(&target->getTexture(), nullptr));
        rux::Render::setOutput(&callers);
        tool.made = left;
        std::vector<GPUSplot> splots(1);
        {
            rux::test::ProfileGroupLog log;
            tool.paintSrcSplotSticker({}, splots, 0, {});
            EXPECT_NE(std::find(log.names.begin(), log.names.end(), "TransferPaintTool::paintSrcSplotSticker"),
                      log.names.end());
        }
        EXPECT_EQ(rux::Render::getOutput(), &callers) << "the caller's output is kept";
        EXPECT_EQ(tool.asked, std::vector<uint32_t>{0x2000}) << "the tool makes the source splot's sticker";
        EXPECT_EQ(tool.params.size(), c.directions ? 2u : 1u) << "one pass a map";
        EXPECT_EQ(tool.params.front(), std::to_string(0x2000) + " pass 0");
        EXPECT_EQ(transfer_test::textureBytes(*tool.mSrcUVTexture), dabMap) << "the dab's source map";
        if (c.directions)
            EXPECT_EQ(transfer_test::textureBytes(*tool.mSrcIdTexture), dabBorders) << "the dab's border data";

        // A splot whose source is drawn already draws nothing; another splot draws the
        // source splot's own sticker over the last one.
        tool.made = right;
        splots[0].stickers[UDIMTile{0, 0}] = brush;
        tool.paintSrcSplotSticker({}, splots, 0, {});
        EXPECT_EQ(transfer_test::textureBytes(*tool.mSrcUVTexture), dabMap) << "its source is drawn";
        EXPECT_EQ(tool.asked.size(), 1u);
        splots[0].stickers.clear();
        tool.own = right;
        tool.paintSrcSplotSticker({}, splots, 0, {});
        EXPECT_EQ(tool.asked.size(), 1u) << "the source splot brought its own sticker";
        EXPECT_EQ(transfer_test::textureBytes(*tool.mSrcUVTexture), dabMaps[1]) << "drawn anew, cleared first";
        rux::Render::setOutput(nullptr);
    }
}

}  // namespace
}  // namespace qorv
