// On the device (lavapipe): a clone stroke and a smudge stroke lay the same bytes
// whatever the number of threads the CPU device runs. The test starts itself again
// under LP_NUM_THREADS=1 and compares the tile (and the smudge's stroke alpha) byte
// for byte: a pass whose result hangs on the order its threads finish in (a race
// between two draws, a read of a texture still being written) differs there. Each dab's
// passes are profile groups under the names a profiler lists them by.
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/SmudgeTool.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "render/OneThreadRerunTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace qorv {
namespace {

using TransferStrokePassesGpu = rux::test::GpuTest;

constexpr uint32_t kOneThreadSide = 64;
constexpr const char* kOneThreadHandOver = "LANTRIX_TRANSFER_ONE_THREAD_OUT";

// Every byte of a stroke of each tool over a white and black edge: the clone copies the
// left side's stripes onto the edge, the smudge drags the white into the black (the
// tile, then its stroke alpha).
// `cloneChanged` gets the tile bytes the clone changed.
std::vector<uint8_t> laidStrokes(size_t& cloneChanged)
{
    testing::GBufferTestScene scene({transfer_test::kPlaneFace}, kOneThreadSide, kOneThreadSide);
    std::vector<uint8_t> bytes;
    const auto append = [&bytes](const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); };
    std::vector<float> stored;
    const auto stripes = [](int x, int y, float* v) {
        v[0] = float(x) / float(kOneThreadSide - 1), v[1] = float(y) / float(kOneThreadSide - 1), v[2] = float((x / 4 + y / 4) % 2);
        v[3] = 1.0f;
    };
    {
        const SmartReference<TextureResource> stack = transfer_test::makeTexture(kOneThreadSide, stripes, stored);
        const SmartReference<TextureResource> target = transfer_test::makeTexture(kOneThreadSide, stripes, stored, true);
        if (!stack || !target)
            return {};
        const std::vector<StrokePoint> dabs = transfer_test::planeDrag(scene.sub.get(), 6, 0.5f, 0.03f, 0.06f, 0.6f);
        SurfaceContact source = {}, start = {};
        source.subMesh = start.subMesh = scene.sub.get();
        source.uv = vec4(0.25f, 0.5f, 0, 0);
        source.hitPos = vec4(-0.5f, 0.0f, 0.0f, 1.0f);
        start.uv = dabs.front().uvPosition;
        start.hitPos = dabs.front().position;
        CloneDeviceStroke clone;
        if (!clone.lay(UDIMTile{0, 0}, dabs, source, start, 2.0f, 0.8f, stack->getTexture(), target->getTexture()))
            return {};
        const std::vector<uint8_t> before = transfer_test::textureBytes(stack->getTexture()), after = transfer_test::textureBytes(target->getTexture());
        if (before.size() != after.size())
            return {};
        for (size_t i = 0; i < after.size(); ++i)
            cloneChanged += before[i] != after[i];
        append(after);
    }
    {
        const SmartReference<TextureResource> tile =
            transfer_test::makeTexture(kOneThreadSide, transfer_test::whiteThenBlack(kOneThreadSide), stored, true);
        if (!tile)
            return {};
        const std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 13, 0.4f, 0.025f, 0.05f, 0.5f);
        SmudgeTool smudge;
        smudge.setSmudgeDistance(1.0f);
        smudge.setSmudgeOver(0);
        if (!smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 0.7f, tile->getTexture()))
            return {};
        append(transfer_test::textureBytes(tile->getTexture()));
        const rux::Texture* alpha = smudge.strokeAlpha(UDIMTile{0, 0});
        if (!alpha)
            return {};
        append(transfer_test::textureBytes(const_cast<rux::Texture&>(*alpha)));
    }
    return bytes;
}

TEST_F(TransferStrokePassesGpu, CloneAndSmudgeStrokesLayTheSameBytesOnOneDeviceThread)
{
    size_t cloneChanged = 0;
    const std::vector<uint8_t> laid = laidStrokes(cloneChanged);
    // Two RGBA16 tiles and one R16 stroke alpha.
    ASSERT_EQ(laid.size(), size_t(kOneThreadSide) * kOneThreadSide * (8 + 8 + 2));
    if (testing::handPictureToParent(kOneThreadHandOver, laid.data(), laid.size()))
        return;
    std::vector<uint8_t> oneThread(laid.size());
    testing::rerunOnOneDeviceThread(kOneThreadHandOver, oneThread.data(), oneThread.size());
    size_t differ = 0;
    for (size_t i = 0; i < laid.size(); ++i)
        differ += laid[i] != oneThread[i];
    EXPECT_EQ(differ, 0u) << "of " << laid.size() << " bytes";
    // The strokes laid something: a run that lays nothing on both sides agrees too.
    EXPECT_GT(cloneChanged, 400u) << "the clone copied the stripes onto the edge";
    size_t changed = 0;
    const std::vector<uint8_t> alphaBytes(laid.end() - std::ptrdiff_t(kOneThreadSide) * kOneThreadSide * 2, laid.end());
    for (size_t i = 0; i + 1 < alphaBytes.size(); i += 2)
        changed += alphaBytes[i] != 0 || alphaBytes[i + 1] != 0;
    EXPECT_GT(changed, 100u) << "the smudge's stroke alpha holds its dabs";
}

// Every dab of each tool is a group per tile holding its source sticker pass, its
// destination sticker pass and then its composite (the smudge's first dab has no dab before it to take paint from: its group
// holds no pass); nothing else opens a group.
TEST_F(TransferStrokePassesGpu, EachDabsPassesAreProfileGroupsNamedByToolAndTile)
{
    rux::test::ProfileGroupLog log;
    size_t cloneChanged = 0;
    ASSERT_FALSE(laidStrokes(cloneChanged).empty());
    std::vector<std::string> wanted;
    for (const auto& [tool, dabs, first] :
         {std::tuple<std::string, int, int>{"clone paintDestSplotStickerTile 1001", 6, 0},
          std::tuple<std::string, int, int>{"smudge paintDestSplotSticker splotId tile 1001", 13, 1}})
        for (int i = 0; i < dabs; ++i) {
            wanted.push_back(tool);
            if (i < first)
                continue;
            wanted.push_back(">TransferPaintTool::paintSrcSplotSticker");
            wanted.push_back(">TransferPaintTool::paintDestSticker");
            wanted.push_back(">TransferPaintTool::drawChannelComposite");
        }
    EXPECT_EQ(log.names, wanted);
}

}  // namespace
}  // namespace qorv
