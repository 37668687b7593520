// Surface maps written into device textures: flat normals give flat maps in every tile,
// a bump's maps equal the CPU derivation (1 LSB of the target), the blend step reads the
// base input, and a tile's own handedness is honoured.
#include "texproject/SurfaceReconstruction.h"

#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"
#include "image/ImageTestSupport.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LinkedMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qorv {
namespace {

// Fixture whose helpers carry one data path: bumpNormalTexture makes a source normal map and can
// hand back the same values for the CPU reference, reconstructionTarget makes a texture to derive
// into, and readReconstruction brings it back as floats. The tests compare those floats with
// SurfaceReconstructionMaps fed from the same normals.
class SurfaceReconstructionGpu : public rux::test::GpuTest {
protected:
    // An RGBA8 normal map of a bump at (cx, cy), green flipped when asked.
    static std::unique_ptr<rux::Texture> bumpNormalTexture(uint32_t size, float cx, float cy, float radius,
                                                          bool flipGreen, std::vector<float>* rgb = nullptr)
    {
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        if (rgb)
            rgb->assign(size_t(size) * size * 3, 0.0f);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                // Measured from the texel centre, hence the half. The bump's centre may lie on or
                // beyond the tile's edge, so one bump can be split over two tiles by giving each
                // its own local centre.
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                // The slope grows linearly with distance and falls to zero at the rim: with radius
                // 10, a texel 5 away gets slope 0.3. A radius of 0 fails the test for every texel,
                // so the division is not reached and the whole map is flat.
                const float d2 = dx * dx + dy * dy, k = d2 < radius * radius ? 0.6f / radius : 0.0f;
                float n[3] = {k * dx, k * dy, 1.0f};
                const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1.0f);
                const size_t i = size_t(y) * size + x;
                // Maps -1..1 to 0..255. A zero component gives 127.5, which lround takes away from
                // zero to 128, so a flat normal is stored as (128, 128, 255).
                const uint8_t bytes[3] = {uint8_t(std::lround((n[0] / len * 0.5f + 0.5f) * 255.0f)),
                                          uint8_t(std::lround(((flipGreen ? -n[1] : n[1]) / len * 0.5f + 0.5f) * 255.0f)),
                                          uint8_t(std::lround((n[2] / len * 0.5f + 0.5f) * 255.0f))};
                for (int c = 0; c < 3; ++c) {
                    pixels[4 * i + c] = bytes[c];
                    // Hands back the rounded bytes rather than the exact normal. The CPU reference
                    // then starts from what the texture holds, and 8-bit rounding does not show up
                    // as a difference between the two derivations.
                    if (rgb)
                        (*rgb)[3 * i + c] = float(bytes[c]) / 255.0f;
                }
                pixels[4 * i + 3] = 255;
            }
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(size);
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        auto texture = std::make_unique<rux::Texture>();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a pointer. After a failure the texture is still returned.
        EXPECT_TRUE(texture->create(desc, pixels.data()));
        return texture;
    }
    static std::unique_ptr<rux::Texture> reconstructionTarget(uint32_t size, InputMapID id)
    {
        // The size and pixel format come from the generator's own description for this map, so the
        // targets follow it if a map's format changes.
        const rux::TextureDesc desc = SurfaceReconstruction::getFormat(id, false).getTextureDesc(size, size, false, false);
        auto texture = std::make_unique<rux::Texture>();
        EXPECT_TRUE(texture->create(desc));
        return texture;
    }
    static std::vector<float> readReconstruction(rux::Texture& texture)
    {
        // Gives an empty vector when the download or the conversion fails, so callers have to
        // check the size before they index the result.
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        SmartReference<Image> floats = image ? ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA_FLOAT32)
                                             : SmartReference<Image>();
        if (!floats)
            return {};
        std::vector<float> out(size_t(floats->getWidth()) * floats->getHeight());
        const float* p = reinterpret_cast<const float*>(floats->getData());
        // The maps are single values: the first of the four converted channels is kept. Texels are
        // indexed without a row size, which requires float rows with no padding.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = p[4 * i];
        return out;
    }
};

// For each supported map the test takes four steps: the intermediate against the CPU maps, a blend
// at default contrast, a blend with contrast from the intermediate textures, and a comparison of
// the two tiles with each other. The options change on the way and have to be back at their
// starting values before the next map.
TEST_F(SurfaceReconstructionGpu, MapsMatchTheCPUDerivation)
{
    // One step of a 16-bit normalised channel, about 0.000015. It is the whole allowance between
    // device and CPU.
    constexpr float kLSB16 = 1.0f / 65535.0f;
    const uint32_t size = 32;
    std::vector<float> rgbA, rgbB;
    auto a = bumpNormalTexture(size, 16, 16, 10, false, &rgbA);
    auto b = bumpNormalTexture(size, 16, 16, 10, true, &rgbB);  // a left-handed tile
    SurfaceReconstruction::Context context;
    context.options.heightScale = 0.5f;
    context.sourceNormals = {{UDIMTile{0, 0}, a.get()}, {UDIMTile{1, 0}, b.get()}};
    // The flag has to agree with the flipped green of b, and with the last argument of addTile
    // below. If one side missed it, the y tilt of this tile would be read with the wrong sign.
    context.leftHandedTiles[UDIMTile{1, 0}] = true;

    SurfaceReconstructionMaps reference;
    // The reference holds its own copy of the options, so this assignment is repeated after each
    // change to the context's options.
    reference.options = context.options;
    ASSERT_TRUE(reference.addTile({0, 0}, size, size, rgbA, false));
    ASSERT_TRUE(reference.addTile({1, 0}, size, size, rgbB, true));

    for (InputMapID id : SurfaceReconstruction::getSupportedInputMaps()) {
        SCOPED_TRACE(id);
        auto ta = reconstructionTarget(size, id), tb = reconstructionTarget(size, id);
        auto fa = reconstructionTarget(size, id), fb = reconstructionTarget(size, id);
        ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(
            context, {{UDIMTile{0, 0}, ta.get()}, {UDIMTile{1, 0}, tb.get()}}, id));
        // No intermediate textures are passed here, so the blend has just the context to work
        // from. The second blend below passes them explicitly, which covers both ways of calling
        // it.
        ASSERT_TRUE(SurfaceReconstruction::applyBlendAndContrast(
            context, {}, {{UDIMTile{0, 0}, fa.get()}, {UDIMTile{1, 0}, fb.get()}}, id));
        const auto expected = reference.generate(id);
        const std::vector<float> gotA = readReconstruction(*ta), gotB = readReconstruction(*tb);
        const std::vector<float> finalA = readReconstruction(*fa);
        ASSERT_EQ(gotA.size(), size_t(size) * size);
        ASSERT_EQ(gotB.size(), gotA.size());
        // Curvature's intermediate is a device target, blended as it is stored.
        const SurfaceMap blended = reference.blendAndContrast(
            id, id == INPUT_CURVATURE ? SurfaceMap{size, size, gotA} : expected.at({0, 0}), nullptr);
        // The sizes are asserted above because an empty read-back would otherwise let this loop
        // pass without comparing a texel.
        for (size_t i = 0; i < gotA.size(); ++i) {
            ASSERT_NEAR(gotA[i], expected.at({0, 0}).values[i], kLSB16) << i;
            ASSERT_NEAR(gotB[i], expected.at({1, 0}).values[i], kLSB16) << i;
            ASSERT_NEAR(finalA[i], blended.values[i], kLSB16) << i;
        }
        // Blended on the device from the intermediate textures: the CPU blend of what
        // they hold, within a step of the target, with contrast applied.
        context.options.occlusionContrast = 1.5f;
        context.options.heightContrast = 2.0f;
        context.options.curvatureContrast = 0.75f;
        reference.options = context.options;
        ASSERT_TRUE(SurfaceReconstruction::applyBlendAndContrast(
            context, {{UDIMTile{0, 0}, ta.get()}, {UDIMTile{1, 0}, tb.get()}},
            {{UDIMTile{0, 0}, fa.get()}, {UDIMTile{1, 0}, fb.get()}}, id));
        const std::vector<float> deviceA = readReconstruction(*fa), deviceB = readReconstruction(*fb);
        // The reference blends the values read back from the device, not its own unrounded maps.
        // The rounding of the intermediate is then in both results, and contrast cannot magnify it
        // into a mismatch.
        const SurfaceMap fromA = reference.blendAndContrast(id, SurfaceMap{size, size, gotA}, nullptr);
        const SurfaceMap fromB = reference.blendAndContrast(id, SurfaceMap{size, size, gotB}, nullptr);
        uint32_t changed = 0;
        for (size_t i = 0; i < gotA.size(); ++i) {
            ASSERT_NEAR(deviceA[i], fromA.values[i], kLSB16) << i;
            ASSERT_NEAR(deviceB[i], fromB.values[i], kLSB16) << i;
            // Counts texels that moved by more than four steps, well beyond the one step allowed
            // above. The comparisons alone would still pass if device and CPU both ignored the
            // contrast; this count would then stay at zero.
            changed += std::fabs(deviceA[i] - finalA[i]) > 4.0f * kLSB16 ? 1 : 0;
        }
        EXPECT_GT(changed, 0u) << "the contrast reached the device pass";
        // Back to the starting options. If the contrasts stayed set, the first blend of the next
        // map would already include them, the second would give the same result, and the count of
        // changed texels would be zero.
        context.options = SyncPointOptions();
        context.options.heightScale = 0.5f;
        reference.options = context.options;
        // Both tiles carry the same bump: handedness decoded per tile gives equal local
        // maps (height is relaxed over both tiles at once, so its levels differ).
        if (id != INPUT_HEIGHT) {
            // The tolerance is wider than one step because flipping is not exact in 8 bits: a zero
            // green is stored as 128 in both tiles, and 128 / 255 lies slightly above one half, so
            // the two decoded values get opposite signs.
            for (size_t i = 0; i < gotA.size(); ++i)
                ASSERT_NEAR(gotA[i], gotB[i], 0.02f) << i;
        }
    }
}

// A bump across the border of tiles 1001 and 1002: the device curvature, occlusion and
// height read the neighbour tile's normals and equal the CPU derivation of both tiles as
// one grid; the normals are packed once for all calls and never read back.
TEST_F(SurfaceReconstructionGpu, DerivedMapsRunOnAcrossTileBorders)
{
    const uint32_t size = 32;
    std::vector<float> rgbA, rgbB;
    // The centres 32 and 0 are the same point on the shared border: the last column of a lies at
    // dx = -0.5 and the first column of b at dx = +0.5. Together the two tiles hold one whole
    // bump.
    auto a = bumpNormalTexture(size, 32, 16, 9, false, &rgbA);
    auto b = bumpNormalTexture(size, 0, 16, 9, false, &rgbB);
    SurfaceReconstruction::Context context;
    context.options.curvatureScale = 1.5f;  // three texels apart
    context.sourceNormals = {{UDIMTile{0, 0}, a.get()}, {UDIMTile{1, 0}, b.get()}};
    SurfaceReconstructionMaps reference;
    reference.options = context.options;
    ASSERT_TRUE(reference.addTile({0, 0}, size, size, rgbA, false));
    ASSERT_TRUE(reference.addTile({1, 0}, size, size, rgbB, false));
    const auto expected = reference.generate(INPUT_CURVATURE);
    auto ta = reconstructionTarget(size, INPUT_CURVATURE), tb = reconstructionTarget(size, INPUT_CURVATURE);
    ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(
        context, {{UDIMTile{0, 0}, ta.get()}, {UDIMTile{1, 0}, tb.get()}}, INPUT_CURVATURE));
    // Both source tiles are packed, and the address of the first packed texture is kept. Finding
    // the same address after later calls shows that the texture was not replaced.
    ASSERT_EQ(context.packedNormals.size(), 2u);
    const rux::Texture* packed = context.packedNormals.begin()->second.get();
    // Derives the second tile again with no target for the first. What is read back as gotB comes
    // from this call, so the comparison below also shows that a tile derived alone still sees its
    // neighbour's normals.
    ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(context, {{UDIMTile{1, 0}, tb.get()}},
                                                                  INPUT_CURVATURE));
    EXPECT_EQ(context.packedNormals.begin()->second.get(), packed) << "packed once";
    const std::vector<float> gotA = readReconstruction(*ta), gotB = readReconstruction(*tb);
    ASSERT_EQ(gotA.size(), size_t(size) * size);
    uint32_t curvedAtBorder = 0;
    for (size_t i = 0; i < gotA.size(); ++i) {
        ASSERT_NEAR(gotA[i], expected.at({0, 0}).values[i], 1.0f / 65535.0f) << i;
        ASSERT_NEAR(gotB[i], expected.at({1, 0}).values[i], 1.0f / 65535.0f) << i;
        // Flat curvature is 0.5. The bump's radius of 9 covers the first tile from column 23 on,
        // so the texels counted here are expected in its last column. A count of zero would mean
        // that the border was compared where nothing curves.
        curvedAtBorder += (i % size == size - 1 || i % size == 0) && std::fabs(gotA[i] - 0.5f) > 0.01f ? 1 : 0;
    }
    EXPECT_GT(curvedAtBorder, 0u) << "the bump reaches the border texels";

    // Occlusion at quality 1 (24 directions); 32-texel tiles look one texel far.
    context.options.occlusionQuality = 1;
    context.options.occlusionScale = 0.5f;
    // The context is reused with new options, so the reference has to follow. The normals packed
    // for curvature serve occlusion too, which the pointer check below confirms.
    reference.options = context.options;
    const auto occlusion = reference.generate(INPUT_AO);
    auto oa = reconstructionTarget(size, INPUT_AO), ob = reconstructionTarget(size, INPUT_AO);
    ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(
        context, {{UDIMTile{0, 0}, oa.get()}, {UDIMTile{1, 0}, ob.get()}}, INPUT_AO));
    EXPECT_EQ(context.packedNormals.begin()->second.get(), packed) << "packed once";
    EXPECT_EQ(reference.lastOcclusionDirections, 24u);
    const std::vector<float> aoA = readReconstruction(*oa), aoB = readReconstruction(*ob);
    ASSERT_EQ(aoA.size(), gotA.size());
    uint32_t hidden = 0;
    for (size_t i = 0; i < aoA.size(); ++i) {
        ASSERT_NEAR(aoA[i], occlusion.at({0, 0}).values[i], 1.0f / 65535.0f) << i;
        ASSERT_NEAR(aoB[i], occlusion.at({1, 0}).values[i], 1.0f / 65535.0f) << i;
        // An open texel is 1, so a value under 0.99 is one that the bump shades. This keeps the
        // comparison from passing on two maps that are white throughout.
        hidden += aoB[i] < 0.99f ? 1 : 0;
    }
    EXPECT_GT(hidden, 0u) << "the bump hides part of the sky";

    // Height over 64 passes, relaxed over both tiles as one grid and scaled by one range.
    context.options.heightScale = 0.5f;
    reference.options = context.options;
    const auto heights = reference.generate(INPUT_HEIGHT);
    EXPECT_EQ(reference.lastHeightPasses, 64u);
    auto ha = reconstructionTarget(size, INPUT_HEIGHT), hb = reconstructionTarget(size, INPUT_HEIGHT);
    ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(
        context, {{UDIMTile{0, 0}, ha.get()}, {UDIMTile{1, 0}, hb.get()}}, INPUT_HEIGHT));
    const std::vector<float> heightA = readReconstruction(*ha), heightB = readReconstruction(*hb);
    ASSERT_EQ(heightA.size(), gotA.size());
    // Starts from the opposite ends of the range so that the first texel replaces both. The
    // extremes are gathered over the pair of tiles, since a single tile need not reach both 0 and
    // 1.
    float lowest = 1.0f, highest = 0.0f;
    for (size_t i = 0; i < heightA.size(); ++i) {
        ASSERT_NEAR(heightA[i], heights.at({0, 0}).values[i], 1.0f / 65535.0f) << i;
        ASSERT_NEAR(heightB[i], heights.at({1, 0}).values[i], 1.0f / 65535.0f) << i;
        lowest = std::min({lowest, heightA[i], heightB[i]});
        highest = std::max({highest, heightA[i], heightB[i]});
    }
    EXPECT_LT(lowest, 0.01f);
    EXPECT_GT(highest, 0.99f) << "one range over both tiles";
    // The capped context further down finds this flag set once the CPU form has run, so here it
    // tells the two routes apart where the height values cannot.
    EXPECT_FALSE(context.packed) << "no derivation read the normals back";

    // Tiles 1001 and 1003: the empty tile between them has no texel that counts.
    SurfaceReconstruction::Context apart;
    apart.options.heightScale = 0.5f;
    // With the second map moved to tile {2, 0}, the two halves of the bump no longer touch: each
    // ends at a border with no normals beyond it. The grid spans three tiles, 96 x 32 texels.
    apart.sourceNormals = {{UDIMTile{0, 0}, a.get()}, {UDIMTile{2, 0}, b.get()}};
    SurfaceReconstructionMaps gap;
    gap.options = apart.options;
    ASSERT_TRUE(gap.addTile({0, 0}, size, size, rgbA, false));
    ASSERT_TRUE(gap.addTile({2, 0}, size, size, rgbB, false));
    const auto gapHeights = gap.generate(INPUT_HEIGHT);
    // Writes over the targets of the previous step. That is possible because heightA and heightB
    // were already read out of them.
    ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(
        apart, {{UDIMTile{0, 0}, ha.get()}, {UDIMTile{2, 0}, hb.get()}}, INPUT_HEIGHT));
    const std::vector<float> apartA = readReconstruction(*ha), apartB = readReconstruction(*hb);
    for (size_t i = 0; i < apartA.size(); ++i) {
        ASSERT_NEAR(apartA[i], gapHeights.at({0, 0}).values[i], 1.0f / 65535.0f) << i;
        ASSERT_NEAR(apartB[i], gapHeights.at({2, 0}).values[i], 1.0f / 65535.0f) << i;
    }
    EXPECT_FALSE(apart.deviceIntermediates[INPUT_HEIGHT].empty()) << "derived on the device";

    // The 96 x 32 mosaic takes about 68 KiB on the device; under a 64 KiB cap the same
    // heights come from the CPU form.
    struct CapGuard {
        // The cap is a static shared by the whole process. It is saved when the guard is made,
        // which has to come before the new value is set, and restored by the destructor even when
        // an ASSERT leaves the test early.
        uint64_t saved = SurfaceReconstruction::heightMosaicByteCap;
        ~CapGuard() { SurfaceReconstruction::heightMosaicByteCap = saved; }
    } guard;
    SurfaceReconstruction::heightMosaicByteCap = 64u << 10;
    // A fresh context, because apart already holds heights derived on the device. Just the options
    // and source normals are carried over, so the cap decides the route from the start.
    SurfaceReconstruction::Context capped;
    capped.options = apart.options;
    capped.sourceNormals = apart.sourceNormals;
    ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(
        capped, {{UDIMTile{0, 0}, ha.get()}, {UDIMTile{2, 0}, hb.get()}}, INPUT_HEIGHT));
    EXPECT_TRUE(capped.deviceIntermediates[INPUT_HEIGHT].empty()) << "not derived on the device";
    EXPECT_TRUE(capped.packed) << "the normals were read back for the CPU form";
    const std::vector<float> cappedA = readReconstruction(*ha), cappedB = readReconstruction(*hb);
    ASSERT_EQ(cappedA.size(), apartA.size());
    // Compared with the same reference as the device heights, so crossing the cap may change where
    // the heights are computed but not their values by more than a step.
    for (size_t i = 0; i < cappedA.size(); ++i) {
        ASSERT_NEAR(cappedA[i], gapHeights.at({0, 0}).values[i], 1.0f / 65535.0f) << i;
        ASSERT_NEAR(cappedB[i], gapHeights.at({2, 0}).values[i], 1.0f / 65535.0f) << i;
    }
}

// Flat normals leave the occlusion fully open at 1, so whatever differs from 1 in the final map
// has to come from the base input.
TEST_F(SurfaceReconstructionGpu, BaseInputsBlendIn)
{
    const uint32_t size = 16;
    auto flat = bumpNormalTexture(size, 0, 0, 0, false);
    SurfaceReconstruction::Context context;
    context.sourceNormals = {{UDIMTile{0, 0}, flat.get()}};
    // A half-grey base occlusion: the flat (open) occlusion times it.
    rux::TextureDesc desc = SurfaceReconstruction::getFormat(INPUT_AO, false).getTextureDesc(size, size, false, false);
    // 32768 / 65535 is about 0.500008. One 16-bit value per texel has to match the occlusion
    // format that desc was made from, as the vector is uploaded without conversion.
    std::vector<uint16_t> half(size_t(size) * size, 32768);
    SmartReference<TextureResource> base = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    ASSERT_TRUE(base);
    {
        rux::TextureDesc upload = desc;
        // The staging texture differs from the base in these usage flags alone. Size and format
        // stay equal for the copy, which is how the pixels get into a base that was created
        // without an image.
        upload.renderTarget = upload.loadStore = false;
        rux::Texture staging;
        ASSERT_TRUE(staging.create(upload, half.data()));
        ASSERT_TRUE(base->getTexture().copyFrom(staging));
    }
    context.baseInputs[INPUT_AO] = TextureResourceSet::create(base);
    auto intermediate = reconstructionTarget(size, INPUT_AO), final = reconstructionTarget(size, INPUT_AO);
    ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(context, {{UDIMTile{0, 0}, intermediate.get()}},
                                                                  INPUT_AO));
    ASSERT_TRUE(SurfaceReconstruction::applyBlendAndContrast(context, {{UDIMTile{0, 0}, intermediate.get()}},
                                                             {{UDIMTile{0, 0}, final.get()}}, INPUT_AO));
    // The intermediate stays at 1 although the base input is already set: the base enters in the
    // blend step and not in the derivation.
    for (float v : readReconstruction(*intermediate))
        ASSERT_NEAR(v, 1.0f, 1.0f / 255.0f);
    for (float v : readReconstruction(*final))
        ASSERT_NEAR(v, 0.5f, 1.0f / 255.0f);
    // An id no generator derives writes nothing.
    EXPECT_FALSE(SurfaceReconstruction::generateIntermediateResult(context, {{UDIMTile{0, 0}, final.get()}},
                                                                   INPUT_NORMAL));
}

// A G-buffer whose level 0 carries a padding lookup made on the CPU.
class ReconstructionSeamGBuffer : public GBuffer {
public:
    explicit ReconstructionSeamGBuffer(const SmartReference<LayerPaddingLUT>& lut) : mLUT(lut)
    {
        // Both sides are taken from the raster's width, so the lookup has to be square.
        width = height = lut->raster.width;
    }
    State getState() const override { return kInflated; }
    bool seamlessAvailable(uint32_t level) const override { return level == 0 && mLUT->seamlessAvailable(); }
    bool inflate() override { return false; }
    void deflate(State) override {}
    void refreshGBufferSamples(uint32_t, uint32_t, bool) override {}
    void unloadSkirtsSDFBuffer() override {}
    // This and the two getters below give null, so the padding lookup is the one resource that a
    // caller can get from this G-buffer.
    rux::Texture* getTexture(uint32_t) const override { return nullptr; }
    rux::Texture* getSkirtTexture(uint32_t) const override { return nullptr; }
    rux::Buffer* getSkirtBuffer(uint32_t, uint32_t) const override { return nullptr; }
    LayerPaddingLUT* getPaddingLUT(uint32_t level) const override { return level == 0 ? mLUT.get() : nullptr; }

private:
    // Shared with the test, which later replaces a buffer inside the lookup and relies on this
    // object seeing the change.
    SmartReference<LayerPaddingLUT> mLUT;
};

// With seam data, the normals are packed with their skirts taken from the islands (turned
// by the skirts' reorientation where asked), so a uniformly tilted island whose map is
// flat outside it derives flat curvature up to its border; without, the border curves.
// A tile without a G-buffer is packed as it is, with one warning, and still derived.
TEST_F(SurfaceReconstructionGpu, SkirtsPackTheirIslandsNormalsWhenTheMeshesHaveSeamData)
{
    const uint32_t size = 32;
    // Tilted 45 degrees in x on the island (u 0..0.5), flat outside it.
    std::vector<uint8_t> pixels(size_t(size) * size * 4, 255);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            const bool island = x < size / 2;
            // A 45 degree tilt has x = z = 0.7071, and (0.7071 * 0.5 + 0.5) * 255 = 217.7, stored
            // as 218. Alpha keeps the 255 that the vector was filled with.
            p[0] = island ? 218 : 128;
            p[1] = 128;
            p[2] = island ? 218 : 255;
        }
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(size);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    rux::Texture normals, other;
    ASSERT_TRUE(normals.create(desc, pixels.data()) && other.create(desc, pixels.data()));
    SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
    // Two triangles that together cover the rectangle u 0..0.5, v 0..1, the same half of the tile
    // that holds the tilted normals.
    const std::vector<PaddingUVTriangle> island = {{{vec2(0, 0), vec2(0.5f, 0), vec2(0.5f, 1)}, 1},
                                                   {{vec2(0, 0), vec2(0.5f, 1), vec2(0, 1)}, 2}};
    ASSERT_TRUE(lut->generate(size, size, UDIMTile{0, 0}, 0, island));
    LinkedMeshes meshes;
    SmartReference<GBuffer> gbuffer(new ReconstructionSeamGBuffer(lut));
    gbuffer->tile = UDIMTile{0, 0};
    // Tile {1, 0} gets no G-buffer although it has a normal map below. That makes it the tile that
    // is packed as it is.
    meshes.gbuffers = {gbuffer};
    ASSERT_TRUE(meshes.seamlessAvailable());

    // Island texels are the covered texels (x below 16, centres inclusive of the edge).
    const auto islandTexel = [&](uint32_t x, uint32_t y) { return lut->raster.isIsland(x, y); };
    struct Case {
        const char* name;
        bool seamData;
        bool reorient;
    };
    // The reoriented case replaces a buffer in the lookup that the cases share, and nothing puts
    // it back, so it comes last.
    for (const Case& c : {Case{"no seam data", false, false}, Case{"seam data", true, false},
                          Case{"seam data, reoriented", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.reorient) {
            // Every skirt turned a quarter about z: its x becomes its y.
            std::vector<PaddingSkirtReorientation> turn(lut->skirtPixelCount);
            for (PaddingSkirtReorientation& r : turn) {
                // Rows of a rotation that takes (x, y, z) to (-y, x, z): the island's tilt (0.71,
                // 0, 0.71) becomes (0, 0.71, 0.71).
                const float m[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
                std::memcpy(r.m, m, sizeof(m));
            }
            // Keeps the old description and changes just the data, so turn needs one entry per
            // skirt pixel to fill the same size. The description is copied out before the buffer
            // is destroyed.
            rux::BufferDesc b = lut->skirtReorientationBuffer.getDesc();
            b.data = turn.data();
            lut->skirtReorientationBuffer.destroy();
            ASSERT_TRUE(lut->skirtReorientationBuffer.create(b));
        }
        SurfaceReconstruction::Context context;
        context.options.curvatureScale = 1.0f;
        context.meshes = c.seamData ? &meshes : nullptr;
        context.tangentReorientation = c.reorient;
        context.sourceNormals = {{UDIMTile{0, 0}, &normals}, {UDIMTile{1, 0}, &other}};
        auto target = reconstructionTarget(size, INPUT_CURVATURE), second = reconstructionTarget(size, INPUT_CURVATURE);
        testing::LogCapture log(false);
        ASSERT_TRUE(SurfaceReconstruction::generateIntermediateResult(
            context, {{UDIMTile{0, 0}, target.get()}, {UDIMTile{1, 0}, second.get()}}, INPUT_CURVATURE));
        // One tile at most, as {1, 0} has no G-buffer. The warning about it is expected when
        // meshes are given; without them no G-buffer is looked for.
        EXPECT_EQ(context.seamlessPackedTiles, c.seamData ? 1u : 0u);
        EXPECT_EQ(log.contains("SurfaceReconstruction cannot proceed with source normal packing, missing GBuffer"),
                  c.seamData);
        ASSERT_EQ(context.packedNormals.size(), 2u) << "the tile without a G-buffer is packed too";

        SmartReference<Image> packed = LayerPaintSupport::downloadTexture(*context.packedNormals.at(UDIMTile{0, 0}), false);
        ASSERT_TRUE(packed);
        // The download may come back with red and blue swapped. The lambda below puts them in RGB
        // order so that the expected bytes hold for either format.
        const bool bgra = packed->getFormat() == ImageFormat::BGRA8;
        const auto texel = [&](uint32_t x, uint32_t y) {
            const uint8_t* p = packed->getData() + uint64_t(y) * packed->getRowSize() + x * 4;
            return std::array<uint8_t, 3>{bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2]};
        };
        // Packing stores x / 2 + 1/2 of the decoded value, so the bytes stay; the quarter
        // turn moves the tilt into y (x becomes -0.004: 127).
        uint32_t wrong = 0;
        for (const PaddingSkirtPixel& skirt : lut->raster.skirtPixels) {
            const std::array<uint8_t, 3> t = texel(skirt.x, skirt.y);
            const std::array<uint8_t, 3> expected = !c.seamData ? std::array<uint8_t, 3>{128, 128, 255}
                                                    : c.reorient ? std::array<uint8_t, 3>{127, 218, 218}
                                                                 : std::array<uint8_t, 3>{218, 128, 218};
            // The increment runs for mismatches alone and is compared before it counts, so the
            // first wrong texel is printed and the rest are just added up.
            if (t != expected && wrong++ == 0)
                ADD_FAILURE() << int(t[0]) << " " << int(t[1]) << " " << int(t[2]) << " at " << skirt.x << ", " << skirt.y;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(texel(size - 1, 0), (std::array<uint8_t, 3>{128, 128, 255})) << "beyond the reach: as stored";

        const std::vector<float> curvature = readReconstruction(*target);
        ASSERT_EQ(curvature.size(), size_t(size) * size);
        uint32_t curvedOnIsland = 0;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                curvedOnIsland += islandTexel(x, y) && std::fabs(curvature[y * size + x] - 0.5f) > 1.0f / 65535.0f;
        // Turned skirts differ from their island: the border curves again.
        if (c.seamData && !c.reorient)
            EXPECT_EQ(curvedOnIsland, 0u) << "flat up to the border";
        else
            EXPECT_GT(curvedOnIsland, 0u) << "the border curves";
    }
}

}  // namespace
}  // namespace qorv
