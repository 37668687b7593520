// On the device (lavapipe): what a smudge's programs do by what the stroke is: its layer
// source (the painted layer alone drags its transparency, the layers up to it lay their
// look over the layer's paint, each with its own composite and merge programs), a
// destination sticker over two UV islands that share texels (the dab's own island keeps
// them), and a source sticker on broken mesh UVs (nothing is taken there).
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/SmudgeStickerBuffer.h"
#include "paint/transfer/TransferStickerComposite.h"

#include "image/texture/LayerPaintSupport.h"
#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestScene;
using SmudgeDabProgramsGpu = rux::test::GpuTest;

constexpr uint32_t kSide = 64;

bool has(const std::vector<std::string>& defines, const char* name)
{
    return std::find(defines.begin(), defines.end(), name) != defines.end();
}

std::vector<float> texelsOf(TextureResource& texture)
{
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture.getTexture(), false);
    std::vector<float> texels;
    if (!back)
        return texels;
    const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
    texels.resize(size_t(back->getDesc().width) * back->getDesc().height * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = float(got[i]) / 65535.0f;
    return texels;
}

// A layer transparent left of its middle and opaque black right of it; a drag from the
// hole into the paint. Taking the layer alone thins the paint behind the hole's edge;
// taking the layers up to it (here the layer alone too) lays their look, which is the
// paint's own where there is paint and nothing where there is none: the paint stays
// opaque black. Each way draws with its own composite and merge programs; over opaque
// paint (white dragged into black) both lay the same smear.
TEST_F(SmudgeDabProgramsGpu, TheLayerSourcePicksTheProgramsAndWhetherAHoleIsDraggedIn)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kSide, kSide);
    const std::vector<StrokePoint> drag = transfer_test::planeDrag(scene.sub.get(), 13, 0.4f, 0.025f, 0.05f, 1.0f);
    const std::function<void(int, int, float*)> holeThenBlack = [](int x, int, float* v) {
        v[0] = v[1] = v[2] = 0.0f;
        v[3] = x < int(kSide) / 2 ? 0.0f : 1.0f;
    };
    const struct {
        const char* what;
        int32_t selectFrom;
        bool hole;  // else white left of the middle
        bool currentLayerPrograms;
        bool thinned;
    } cases[] = {
        {"Current Layer, a hole", TransferPaintTool::kSelectFromCurrentLayer, true, true, true},
        {"All Layers, a hole", TransferPaintTool::kSelectFromAllLayers, true, false, false},
        {"Current Layer, white", TransferPaintTool::kSelectFromCurrentLayer, false, true, false},
        {"All Layers, white", TransferPaintTool::kSelectFromAllLayers, false, false, false},
    };
    std::vector<std::vector<float>> whiteSmears;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> start;
        const SmartReference<TextureResource> tile = transfer_test::makeTexture(
            kSide, c.hole ? holeThenBlack : std::function<void(int, int, float*)>(transfer_test::whiteThenBlack(kSide)),
            start, true);
        ASSERT_TRUE(tile);
        SmudgeTool smudge;
        smudge.setSmudgeDistance(1.0f);
        smudge.setSmudgeOver(0);
        smudge.setLayerSource(c.selectFrom);
        ASSERT_TRUE(smudge.lay(UDIMTile{0, 0}, drag, 2.0f, 1.0f, tile->getTexture()));
        const std::vector<std::string> composite = smudge.lastCompositeDefines();
        const std::vector<std::string> merge = smudge.lastMergeDefines();
        ASSERT_FALSE(composite.empty());
        ASSERT_FALSE(merge.empty());
        EXPECT_TRUE(has(composite, "SMUDGE_DEST"));
        EXPECT_TRUE(has(merge, "SMUDGE_MERGE"));
        EXPECT_EQ(has(composite, "CURRENT_LAYER"), c.currentLayerPrograms);
        EXPECT_EQ(has(merge, "CURRENT_LAYER"), c.currentLayerPrograms);
        const std::vector<float> got = texelsOf(*tile);
        ASSERT_EQ(got.size(), start.size());
        // The least alpha on the drag's row within the paint.
        float least = 1.0f;
        for (int x = int(kSide) / 2; x < int(kSide * 0.75f); ++x)
            least = std::min(least, got[(size_t(kSide / 2) * kSide + size_t(x)) * 4 + 3]);
        if (c.thinned) {
            EXPECT_LT(least, 0.8f) << "the hole was not dragged into the paint";
        } else {
            EXPECT_GT(least, 0.999f);
        }
        if (c.hole && !c.thinned)
            for (int x = int(kSide) / 2; x < int(kSide); ++x)
                EXPECT_LT(got[(size_t(kSide / 2) * kSide + size_t(x)) * 4], 1e-3f) << "texel " << x;
        if (!c.hole)
            whiteSmears.push_back(got);
    }
    ASSERT_EQ(whiteSmears.size(), 2u);
    float worst = 0.0f;
    for (size_t i = 0; i < whiteSmears[0].size(); ++i)
        worst = std::max(worst, std::fabs(whiteSmears[0][i] - whiteSmears[1][i]));
    EXPECT_LT(worst, 2.5f / 65535.0f);
    EXPECT_GT(whiteSmears[0][(size_t(kSide / 2) * kSide + size_t(kSide * 0.6f)) * 4], 0.2f) << "no smear";
}

// A smudge sticker buffer of `first` on island value `firstIsland` and `second` on
// `secondIsland`, the dab's own island 1.1.
SmartReference<SmudgeStickerBuffer> islandsSticker(const std::vector<UVTri>& first, float firstIsland,
                                                   const std::vector<UVTri>& second, float secondIsland,
                                                   const matrix& world)
{
    std::vector<UVTri> tris = first;
    tris.insert(tris.end(), second.begin(), second.end());
    TransferStickerBuffer::StickerBufferPaintData data;
    for (size_t t = 0; t < tris.size(); ++t)
        for (int k = 0; k < 3; ++k)
            data.values.insert(data.values.end(), {t < first.size() ? firstIsland : secondIsland, 0.0f});
    SmartReference<SmudgeStickerBuffer> buffer(new SmudgeStickerBuffer(tris, world, &data));
    buffer->mOwnIsland = 1.1f;
    buffer->mSpansIslands = !first.empty() && !second.empty();
    return buffer;
}

// One smudge dab from `taken` onto `laid` over a red ramp (its stack and the tile before
// it); the tile's texels back, and the variant the dab was composited with.
std::vector<float> smudgeOnce(StickerBuffer& taken, StickerBuffer& laid, uint32_t* variant = nullptr)
{
    std::vector<float> unused;
    const float side = float(kSide - 1);
    const auto ramp = [side](int x, int, float* v) { v[0] = float(x) / side, v[1] = v[2] = 0.0f, v[3] = 1.0f; };
    const SmartReference<TextureResource> before = transfer_test::makeTexture(kSide, ramp, unused);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(kSide, ramp, unused, true);
    TransferStickerComposite composite;
    composite.setTool(TransferStickerComposite::Tool::Smudge);
    if (!before || !target ||
        !composite.smudgeDab(taken, laid, before->getTexture(), target->getTexture(), 0, 0, 1.0f, 1.0f))
        return {};
    if (variant)
        *variant = composite.lastCompositeVariant();
    return texelsOf(*target);
}

// The stroke alpha one dab of `laid` adds to a clear tile (soft: the falloff shows which
// island's sticker places a texel took).
std::vector<float> alphaOnce(StickerBuffer& laid, bool regenerate)
{
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kSide);
    desc.format = rux::PIXEL_FORMAT_R16;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    rux::Texture alpha;
    rux::Output output;
    if (!alpha.create(desc) || !output.create(&alpha, nullptr))
        return {};
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(previous);
    TransferStickerComposite composite;
    composite.setTool(TransferStickerComposite::Tool::Smudge);
    if (!composite.strokeAlphaDab(laid, alpha, 0, 0, 0.0f, 0.8f, false, regenerate))
        return {};
    return transfer_test::readR16(alpha);
}

// Two islands of the dab's sticker over the same texels: its own and one whose sticker
// places run mirrored in u (a mirrored half of a mesh sharing its UVs). Over both the dab
// takes the destination-borders variant and its own island keeps the texels in either
// order of the sticker's list, as if the other were not there; so does the stroke alpha
// it adds (a texel the two share counts once, by the dab's own island's falloff).
TEST_F(SmudgeDabProgramsGpu, WhereTwoIslandsShareTexelsTheDabsOwnIslandKeepsThem)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kSide, kSide);
    const std::vector<UVTri> from = transfer_test::planeSticker(scene, 0.3f, 0.5f, 0.2f);
    const std::vector<UVTri> own = transfer_test::planeSticker(scene, 0.6f, 0.5f, 0.2f);
    ASSERT_FALSE(from.empty());
    ASSERT_FALSE(own.empty());
    std::vector<UVTri> mirrored = own;
    for (UVTri& t : mirrored)
        for (vec4& uv : t.stickerUV)
            uv.x = 1.0f - uv.x;
    const matrix world = scene.object->getWorldTransform();
    const SmartReference<SmudgeStickerBuffer> taken = islandsSticker(from, 1.1f, {}, 0.0f, world);
    uint32_t variant = 0;
    std::vector<float> alone;
    {
        rux::test::ProfileGroupLog log;
        alone = smudgeOnce(*taken, *islandsSticker(own, 1.1f, {}, 0.0f, world), &variant);
        EXPECT_EQ(log.names, (std::vector<std::string>{"TransferPaintTool::paintSrcSplotSticker",
                                                       "TransferPaintTool::paintDestSticker",
                                                       "TransferPaintTool::drawChannelComposite"}))
            << "one island is drawn whole";
    }
    ASSERT_FALSE(alone.empty());
    // As laid, and laid again when the stroke alpha is drawn anew.
    std::vector<float> aloneAlpha[2];
    for (const bool regenerate : {false, true}) {
        aloneAlpha[regenerate] = alphaOnce(*islandsSticker(own, 1.1f, {}, 0.0f, world), regenerate);
        ASSERT_FALSE(aloneAlpha[regenerate].empty());
    }
    EXPECT_EQ(variant & TransferStickerComposite::kDestinationBorders, 0u);
    const struct {
        const char* what;
        bool ownFirst;
    } orders[] = {{"the dab's island listed first", true}, {"the other listed first", false}};
    for (const auto& o : orders) {
        SCOPED_TRACE(o.what);
        const SmartReference<SmudgeStickerBuffer> laid = o.ownFirst ? islandsSticker(own, 1.1f, mirrored, 2.1f, world)
                                                                    : islandsSticker(mirrored, 2.1f, own, 1.1f, world);
        rux::test::ProfileGroupLog log;
        const std::vector<float> got = smudgeOnce(*taken, *laid, &variant);
        // The dab's own island is drawn last, in a group named by its id, into the
        // destination maps and in the composite.
        EXPECT_EQ(log.names, (std::vector<std::string>{"TransferPaintTool::paintSrcSplotSticker",
                                                       "TransferPaintTool::paintDestSticker",
                                                       ">paintDestSplotSticker island 1",
                                                       "TransferPaintTool::drawChannelComposite",
                                                       ">paintDestSplotSticker island 1"}));
        ASSERT_EQ(got.size(), alone.size());
        EXPECT_NE(variant & TransferStickerComposite::kDestinationBorders, 0u);
        float worst = 0.0f;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - alone[i]));
        EXPECT_LT(worst, 1e-6f);
        for (const bool regenerate : {false, true}) {
            SCOPED_TRACE(regenerate ? "the alpha drawn anew" : "the alpha as laid");
            const std::vector<float> alpha = alphaOnce(*laid, regenerate);
            ASSERT_EQ(alpha.size(), aloneAlpha[regenerate].size());
            float worstAlpha = 0.0f;
            for (size_t i = 0; i < alpha.size(); ++i)
                worstAlpha = std::max(worstAlpha, std::fabs(alpha[i] - aloneAlpha[regenerate][i]));
            EXPECT_LT(worstAlpha, 1e-6f);
        }
    }
}

// A source sticker whose mesh UVs are no numbers (a broken mesh) gives the dab nothing to
// take: the tile stays as it was, whichever way the UVs broke; a sound source moves the
// ramp.
TEST_F(SmudgeDabProgramsGpu, ASourceOnBrokenMeshUVsLaysNothing)
{
    GBufferTestScene scene({transfer_test::kPlaneFace}, kSide, kSide);
    const std::vector<UVTri> from = transfer_test::planeSticker(scene, 0.3f, 0.5f, 0.2f);
    const std::vector<UVTri> to = transfer_test::planeSticker(scene, 0.6f, 0.5f, 0.2f);
    ASSERT_FALSE(from.empty());
    ASSERT_FALSE(to.empty());
    const matrix world = scene.object->getWorldTransform();
    const SmartReference<SmudgeStickerBuffer> laid = islandsSticker(to, 1.1f, {}, 0.0f, world);
    std::vector<float> unused;
    const float side = float(kSide - 1);
    const SmartReference<TextureResource> ramp = transfer_test::makeTexture(
        kSide, [side](int x, int, float* v) { v[0] = float(x) / side, v[1] = v[2] = 0.0f, v[3] = 1.0f; }, unused);
    ASSERT_TRUE(ramp);
    const std::vector<float> start = texelsOf(*ramp);
    const struct {
        const char* what;
        float broken;  // every source mesh UV; 0: the sound source
    } cases[] = {{"sound", 0.0f},
                 {"no number", std::numeric_limits<float>::quiet_NaN()},
                 {"infinite", std::numeric_limits<float>::infinity()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UVTri> source = from;
        if (c.broken != 0.0f)
            for (UVTri& t : source)
                for (vec4& uv : t.meshUV)
                    uv.x = uv.y = c.broken;
        const std::vector<float> got = smudgeOnce(*islandsSticker(source, 1.1f, {}, 0.0f, world), *laid);
        ASSERT_EQ(got.size(), start.size());
        float moved = 0.0f;
        for (size_t i = 0; i < got.size(); ++i)
            moved = std::max(moved, std::isfinite(got[i]) ? std::fabs(got[i] - start[i]) : 1.0f);
        if (c.broken == 0.0f)
            EXPECT_GT(moved, 0.1f);
        else
            EXPECT_EQ(moved, 0.0f);
    }
}

}  // namespace
}  // namespace qorv
