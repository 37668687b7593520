// On the device: the paint compositor laying masks onto a layer's channel textures over
// the copy of the last commit, erasing, its one-off composites, sparse arrays written
// into the target and the commit of one dab's blocks.
#include "texproject/compositor/PaintCompositor.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseTextureArray.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace qorv {
namespace {

// Drives the compositor against a stub layer with tiny textures of known bytes, then reads the
// result back and compares it with values worked out by hand. The helpers build the inputs: a
// texture from raw bytes, a uniform fill, a three-level mask and a pattern computed per texel. A
// typical test puts textures in the stub's channel map, sets the stub as target, fills in the
// settings, composites, and downloads the channel texture along with the list of channels reported
// dirty. Each test makes its own compositor, so outputs and committed copies do not leak from one
// test to another. The stub is held by raw pointer and has to outlive its time as target.
class PaintCompositorGpu : public rux::test::GpuTest {};

// Sixteen texels in all, so texel 15, the last one, lies in the bare part of the mask and serves
// as the untouched sample in many checks.
constexpr int kSide = 4;

// `bytes` holds the texels tightly packed in `format`, row 0 first: 16 bytes for R8, 32 for RG8,
// 64 for RGBA8. The size check catches a vector built for another format. The texture is made a
// render target because the compositor draws into those used as channels or outputs.
SmartReference<TextureResource> paintCompositorTexture(uint8_t format, const std::vector<uint8_t>& bytes)
{
    rux::TextureDesc desc;
    desc.width = desc.height = kSide;
    desc.format = format;
    desc.renderTarget = true;
    SmartReference<Image> image(Image::create(ImageDesc(kSide, kSide, format), "test"));
    EXPECT_EQ(image->getDataSize(), bytes.size());
    std::copy(bytes.begin(), bytes.end(), image->getData());
    return TextureResource::create(desc, image, 0, 1001);
}

// Gives the texture's texels as packed bytes, or an empty vector when the download yields no
// image. Callers therefore assert on the size or on emptiness before they index into the result.
std::vector<uint8_t> paintCompositorBytes(rux::Texture& texture)
{
    // The draws issued so far have to be finished before the download, or the bytes read could
    // predate the composite under test.
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
    if (!back)
        return {};
    return std::vector<uint8_t>(back->getData(), back->getData() + back->getDataSize());
}

// RGBA8 texels, all `texel`.
std::vector<uint8_t> paintCompositorFill(std::array<uint8_t, 4> texel)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < kSide * kSide; ++i)
        out.insert(out.end(), texel.begin(), texel.end());
    return out;
}

// An R8 mask: texel 0 fully covered, texel 1 half, the rest bare.
SmartReference<TextureResource> paintCompositorMask()
{
    // Starting from zero leaves texels 2 to 15 bare. The half level is 128 / 255, about 0.502 and
    // not exactly 0.5, which is why expected values computed from it use the fraction.
    std::vector<uint8_t> mask(kSide * kSide, 0);
    mask[0] = 255;
    mask[1] = 128;
    return paintCompositorTexture(rux::PIXEL_FORMAT_R8, mask);
}

// Stands in for the layer effect. Its channel textures are plain map entries that the test shares
// by reference, so what the compositor renders can be read straight from `buffers`. The tile is
// ignored, so one texture per channel answers for whatever tile is asked.
struct FakeTarget : PaintCompositorTarget {
    bool valid() const override { return shown; }
    bool isMaskEffect() const override { return maskEffect; }
    // Follows `maskEffect`, so the stub is either a mask effect under a mask or neither; the mixed
    // combinations are not modelled.
    bool insideMask() const override { return maskEffect; }
    uint32_t paintChannelMask() const override { return channels; }
    SmartReference<TextureResource> channelBuffer(uint32_t channel, const UDIMTile&) override
    {
        // A channel without an entry gives a null reference, the interface's answer for a channel
        // that can have no texture. Nothing is created on demand here, so a test has to fill
        // `buffers` before it composites.
        auto it = buffers.find(channel);
        return it == buffers.end() ? SmartReference<TextureResource>() : it->second;
    }
    void dirtyChannel(uint32_t channel, const UDIMTile&) override { dirty.push_back(channel); }

    bool shown = true;
    bool maskEffect = false;
    // Bit n stands for channel n. The default offers channel 2 alone, a channel that an effect
    // other than a mask may paint.
    uint32_t channels = 1u << 2;
    std::map<uint32_t, SmartReference<TextureResource>> buffers;
    // Kept as a list in call order, not as a set, so a channel reported twice in one composite
    // makes the comparison fail as well.
    std::vector<uint32_t> dirty;
};

TEST_F(PaintCompositorGpu, ColourGoesOverTheCommittedCopyWithoutCompounding)
{
    FakeTarget target;
    // Half-transparent blue: the paint goes over it in straight alpha.
    target.buffers[2] = paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({0, 0, 255, 128}));
    SmartReference<TextureResource> mask = paintCompositorMask();
    SmartReference<PaintCompositor> compositor(new PaintCompositor());
    compositor->setTargetEffect(&target, UDIMTile{0, 0}, false);

    PaintCompositor::CompositeSettings s;
    s.layer = &target;
    s.mask = &mask->getTexture();
    s.mode = PaintCompositor::kModeColourMask;
    s.colour = vec4(1, 0, 0, 1);
    // No `prepOutputs` comes first: the composite itself has to make the output and take the copy
    // of the blue before it draws, or the copy would already hold red.
    compositor->composite(s);
    const std::vector<uint8_t> once = paintCompositorBytes(target.buffers[2]->getTexture());
    ASSERT_EQ(once.size(), size_t(kSide * kSide * 4));
    // Full coverage with an opaque colour replaces the texel outright, so the comparison is exact,
    // while the half-covered texel below is allowed one step of rounding.
    EXPECT_EQ((std::vector<uint8_t>(once.begin(), once.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Half coverage over half alpha: alpha 0.5 + 0.5 x 0.5, red 0.5 / 0.75 of it.
    const float k = 128.0f / 255.0f, a = 128.0f / 255.0f, kept = a * (1 - k), alpha = k + kept;
    EXPECT_NEAR(once[4], std::round(255 * k / alpha), 1);
    EXPECT_NEAR(once[6], std::round(255 * kept / alpha), 1);
    EXPECT_NEAR(once[7], std::round(255 * alpha), 1);
    for (size_t i = 8; i < once.size(); i += 4)
        EXPECT_EQ((std::vector<uint8_t>(once.begin() + long(i), once.begin() + long(i) + 4)),
                  (std::vector<uint8_t>{0, 0, 255, 128}))
            << "bare texel " << i / 4 << " keeps its bytes";
    EXPECT_EQ(target.dirty, (std::vector<uint32_t>{2}));

    // Same settings with no commit in between, so the copy still holds the original blue. Had the
    // first result been the background, texel 1's alpha would have climbed from 192 to about 224.
    compositor->composite(s);
    EXPECT_EQ(paintCompositorBytes(target.buffers[2]->getTexture()), once) << "a re-composite does not compound";

    // After a commit the same mask goes over what the first stroke left.
    compositor->updateOutputs();
    // The commit made the first result the new background, so the half-covered texel gains
    // coverage this time.
    compositor->composite(s);
    const std::vector<uint8_t> twice = paintCompositorBytes(target.buffers[2]->getTexture());
    EXPECT_GT(twice[7], once[7]);
    // Byte 35 is the alpha of texel 8, which the mask leaves bare: neither the commit nor the
    // second stroke may alter it.
    EXPECT_EQ(twice[8 * 4 + 3], 128);
    EXPECT_GT(compositor->getVRAMUsage(), 0.0f);
}

// Runs the same mask over one, two and four channel targets. With one channel the value itself
// moves towards the colour, or towards 0 when erasing. With two the second channel is alpha and is
// treated as in a colour texture, so erasing lowers the alpha and leaves the grey.
TEST_F(PaintCompositorGpu, EraseAndNarrowTargets)
{
    struct Case {
        const char* name;
        uint8_t format;
        // One texel in the case's format, repeated over the whole target. Its length has to match
        // the format's channel count: 1, 2 or 4 bytes.
        std::vector<uint8_t> texel;
        int mode;
        vec4 colour;
        std::vector<uint8_t> covered;  // texel 0, fully covered
    };
    // The colour's alpha acts as opacity in both modes. Erasing at 0.5 under full coverage takes
    // alpha 200 to 100. Painting white at 0.5 over (100, 128) gives alpha 0.5 + 0.502 x 0.5 =
    // 0.751 (191) and value (255 x 0.5 + 100 x 0.251) / 0.751, about 203.
    const Case cases[] = {
        {"erase scales alpha", rux::PIXEL_FORMAT_RGBA8, {10, 20, 30, 200}, PaintCompositor::kModeErase,
         vec4(1, 1, 1, 0.5f), {10, 20, 30, 100}},
        {"a grey level moves to the colour", rux::PIXEL_FORMAT_R8, {0}, PaintCompositor::kModeColourMask,
         vec4(1, 1, 1, 1), {255}},
        {"erasing a grey level moves it to 0", rux::PIXEL_FORMAT_R8, {200}, PaintCompositor::kModeErase,
         vec4(1, 1, 1, 1), {0}},
        // Two channels are a grey with its alpha: paint covers as a colour's does.
        {"a grey with its alpha takes the value and the cover", rux::PIXEL_FORMAT_RG8, {0, 0},
         PaintCompositor::kModeColourMask, vec4(0.4f, 0.4f, 0.4f, 1), {102, 255}},
        {"a dark grey covers as a light one", rux::PIXEL_FORMAT_RG8, {200, 255}, PaintCompositor::kModeColourMask,
         vec4(0, 0, 0, 1), {0, 255}},
        {"erasing a grey with its alpha takes its alpha", rux::PIXEL_FORMAT_RG8, {200, 200},
         PaintCompositor::kModeErase, vec4(1, 1, 1, 1), {200, 0}},
        // A grey layer keeps (value, alpha): paint covers a bare texel, lays "over" a
        // part-covered one and erasing scales the alpha, as in a colour layer.
        {"a grey layer's bare texel takes the paint, opaque", rux::PIXEL_FORMAT_RG8, {0, 0},
         PaintCompositor::kModeColourMask, vec4(0.3f, 0.3f, 0.3f, 1), {77, 255}},
        {"a grey layer's part-covered texel takes the paint over it", rux::PIXEL_FORMAT_RG8, {100, 128},
         PaintCompositor::kModeColourMask, vec4(1, 1, 1, 0.5f), {203, 191}},
        {"erasing a grey layer scales its alpha", rux::PIXEL_FORMAT_RG8, {200, 200}, PaintCompositor::kModeErase,
         vec4(1, 1, 1, 0.5f), {200, 100}},
    };
    SmartReference<TextureResource> mask = paintCompositorMask();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < kSide * kSide; ++i)
            bytes.insert(bytes.end(), c.texel.begin(), c.texel.end());
        // Target and compositor are made anew for each case, so a copy or output in one format is
        // not carried over to a texture in another.
        FakeTarget target;
        target.buffers[2] = paintCompositorTexture(c.format, bytes);
        SmartReference<PaintCompositor> compositor(new PaintCompositor());
        compositor->setTargetEffect(&target, UDIMTile{0, 0}, false);
        PaintCompositor::CompositeSettings s;
        s.layer = &target;
        s.mask = &mask->getTexture();
        s.mode = c.mode;
        s.colour = c.colour;
        compositor->composite(s);
        const std::vector<uint8_t> out = paintCompositorBytes(target.buffers[2]->getTexture());
        ASSERT_EQ(out.size(), bytes.size()) << c.name;
        for (size_t i = 0; i < c.covered.size(); ++i)
            EXPECT_NEAR(out[i], c.covered[i], 1) << c.name;
        // The last texel is bare, so it is compared exactly: zero coverage has to return the
        // copy's bytes without rounding them.
        EXPECT_EQ(std::vector<uint8_t>(out.end() - long(c.texel.size()), out.end()), c.texel)
            << c.name << ": a bare texel keeps its bytes";
    }
}

// A surface's content for a two-channel target is drawn as the target lies, a grey with
// its alpha: the grey is laid, covering as much as the content's alpha lets it.
TEST_F(PaintCompositorGpu, OnTwoChannelsTheMaterialsGreyAndAlphaAreLaid)
{
    // With full coverage and the default colour's alpha of 1, the content's alpha alone decides
    // the cover: 128 / 255 over an empty texel gives alpha 128. The grey is stored straight, so it
    // stays 153 and is not scaled down to 77.
    FakeTarget target;
    std::vector<uint8_t> clear(size_t(kSide) * kSide * 2, 0), grey;
    for (int i = 0; i < kSide * kSide; ++i)
        grey.insert(grey.end(), {153, 128});
    target.buffers[2] = paintCompositorTexture(rux::PIXEL_FORMAT_RG8, clear);
    const SmartReference<TextureResource> material = paintCompositorTexture(rux::PIXEL_FORMAT_RG8, grey);
    SmartReference<TextureResource> mask = paintCompositorMask();
    SmartReference<PaintCompositor> compositor(new PaintCompositor());
    compositor->setTargetEffect(&target, UDIMTile{0, 0}, false);
    PaintCompositor::CompositeSettings s;
    s.layer = &target;
    s.mask = &mask->getTexture();
    s.mode = PaintCompositor::kModeMaterial;
    // No `projectionTexture` is set, so this content is what gets stamped. It has the target's own
    // two-channel layout, with the grey in the first channel and alpha in the second.
    s.material = &material->getTexture();
    compositor->composite(s);
    const std::vector<uint8_t> out = paintCompositorBytes(target.buffers[2]->getTexture());
    ASSERT_EQ(out.size(), clear.size());
    EXPECT_NEAR(out[0], 153, 1) << "the grey";
    EXPECT_NEAR(out[1], 128, 1) << "covered as the content's alpha lets it";
    // The final byte is the alpha of texel 15. It stays 0 although the material holds content
    // there, because the mask is bare.
    EXPECT_EQ(out[out.size() - 1], 0) << "a bare texel";
}

// What the dabs laid of a surface holds its colour premultiplied by the coverage: laid as
// it stands, into a layer and into a one-off texture alike.
TEST_F(PaintCompositorGpu, ThePerDabTextureIsLaidUnpremultipliedThroughTheMask)
{
    // Colours are already multiplied by the coverage 128 / 255: 64 / 0.502 gives 128 and 32 /
    // 0.502 gives 64. The mask covers texel 0 fully while this alpha is only half, a deliberate
    // mismatch: were the laid alpha applied as well, the result would have alpha 128 and not 255.
    const SmartReference<TextureResource> laid =
        paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({64, 32, 0, 128}));
    SmartReference<TextureResource> mask = paintCompositorMask();
    // The layer path and the one-off path are selected by different settings, so both are run and
    // must agree on the same expected bytes.
    for (const bool oneOff : {false, true}) {
        SCOPED_TRACE(oneOff ? "one-off" : "layer");
        FakeTarget target;
        const SmartReference<TextureResource> into =
            paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({0, 0, 0, 0}));
        target.buffers[2] = paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({0, 0, 0, 0}));
        SmartReference<PaintCompositor> compositor(new PaintCompositor());
        compositor->setTargetEffect(&target, UDIMTile{0, 0}, false);
        PaintCompositor::CompositeSettings s;
        if (oneOff)
            s.output = &into->getTexture();
        else
            s.layer = &target;
        s.mask = &mask->getTexture();
        s.mode = PaintCompositor::kModeMaterial;
        s.projectionTexture = &laid->getTexture();
        compositor->composite(s);
        const std::vector<uint8_t> out =
            paintCompositorBytes(oneOff ? into->getTexture() : target.buffers[2]->getTexture());
        ASSERT_GE(out.size(), 4u);
        // Dividing by a coverage near one half doubles any rounding error in the stored colour,
        // hence the tolerance of 2 here against 1 for the alpha.
        EXPECT_NEAR(out[0], 128, 2) << "the colour over its coverage, where the mask covers all";
        EXPECT_NEAR(out[1], 64, 2);
        EXPECT_NEAR(out[3], 255, 1) << "covered as the mask is, not the laid alpha again";
    }
}

// The stub offers channels 0 and 2 in each case, so which of them is reported dirty depends on the
// kind of effect and not on the channel mask.
TEST_F(PaintCompositorGpu, ChannelsFollowTheTargetKind)
{
    SmartReference<TextureResource> mask = paintCompositorMask();
    struct Case {
        const char* name;
        bool maskEffect;
        int mode;
        std::vector<uint32_t> dirty;
    };
    for (const Case& c : {Case{"a mask layer paints channel 0 only", true, PaintCompositor::kModeColourMask, {0}},
                          Case{"other layers never paint channel 0", false, PaintCompositor::kModeColourMask, {2}},
                          Case{"colour mode marks without drawing", false, PaintCompositor::kModeColour, {2}}}) {
        FakeTarget target;
        target.maskEffect = c.maskEffect;
        target.channels = (1u << 0) | (1u << 2);
        const std::vector<uint8_t> grey(kSide * kSide, 50);
        target.buffers[0] = paintCompositorTexture(rux::PIXEL_FORMAT_R8, grey);
        // Red starts at 50 and the settings keep the default white colour, so a red of 255 at
        // texel 0 shows that channel 2 was painted.
        target.buffers[2] = paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({50, 50, 50, 50}));
        SmartReference<PaintCompositor> compositor(new PaintCompositor());
        compositor->setTargetEffect(&target, UDIMTile{0, 0}, false);
        PaintCompositor::CompositeSettings s;
        s.layer = &target;
        s.mask = &mask->getTexture();
        s.mode = c.mode;
        compositor->composite(s);
        EXPECT_EQ(target.dirty, c.dirty) << c.name;
        const std::vector<uint8_t> rgba = paintCompositorBytes(target.buffers[2]->getTexture());
        ASSERT_FALSE(rgba.empty());
        // Only the ordinary layer in colour-mask mode changes channel 2. The mask effect must
        // leave it alone, and plain colour mode reports it dirty without touching its texels.
        const bool drawn = !c.maskEffect && c.mode == PaintCompositor::kModeColourMask;
        EXPECT_EQ(rgba[0] == 255, drawn) << c.name;
    }
}

// Walks the outputs through their life: not made by an empty composite, made by an armed
// `animate`, released by a disarmed one, and not drawn through while the target is hidden.
TEST_F(PaintCompositorGpu, NothingToCompositeAndDisarming)
{
    FakeTarget target;
    target.buffers[2] = paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({1, 2, 3, 4}));
    SmartReference<PaintCompositor> compositor(new PaintCompositor());
    compositor->setTargetEffect(&target, UDIMTile{0, 0}, false);

    // Neither a layer nor an output: nothing happens.
    compositor->composite(PaintCompositor::CompositeSettings());
    // Having a target set is not enough. Settings that name neither `layer` nor `output` must not
    // fall back to that target or build outputs for it.
    EXPECT_TRUE(target.dirty.empty());
    EXPECT_FALSE(compositor->outputsValid());

    compositor->setArmed(true);
    // Arming only sets a flag; it is the per-frame call that makes the outputs and copies, with no
    // composite needed beforehand.
    compositor->animate();
    EXPECT_TRUE(compositor->outputsValid());
    EXPECT_NE(compositor->getChannelTargetCopy(2), nullptr);
    EXPECT_NE(compositor->getChannelOutput(2), nullptr);
    compositor->setArmed(false);
    // Likewise `setArmed(false)` frees nothing by itself. The release happens in this call, after
    // which the three channel getters return null, so pointers taken from them earlier must not be
    // kept.
    compositor->animate();
    EXPECT_FALSE(compositor->outputsValid());
    EXPECT_EQ(compositor->getChannelTargetTexture(2), nullptr);
    EXPECT_EQ(compositor->getChannelTargetCopy(2), nullptr);
    EXPECT_EQ(compositor->getChannelOutput(2), nullptr);

    // A hidden target composites nothing and drops what it had.
    target.shown = false;
    // No mask is given, which means white, that is full coverage. If the hidden target were drawn,
    // all its texels would turn white, so the byte comparison below would notice.
    PaintCompositor::CompositeSettings s;
    s.layer = &target;
    s.mode = PaintCompositor::kModeColourMask;
    compositor->composite(s);
    EXPECT_TRUE(target.dirty.empty());
    EXPECT_EQ(paintCompositorBytes(target.buffers[2]->getTexture()), paintCompositorFill({1, 2, 3, 4}));
}

// Uses a compositor with no target effect at all: a one-off composite needs only its settings. The
// output starts as 9s, a value found in neither the source nor the colour, so texels that were not
// written can be told from those that took the background.
TEST_F(PaintCompositorGpu, OneOffCompositeIntoAnyTexture)
{
    SmartReference<TextureResource> mask = paintCompositorMask();
    SmartReference<TextureResource> source =
        paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({0, 255, 0, 255}));
    SmartReference<TextureResource> output =
        paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({9, 9, 9, 9}));
    SmartReference<PaintCompositor> compositor(new PaintCompositor());
    PaintCompositor::CompositeSettings s;
    s.output = &output->getTexture();
    s.source = &source->getTexture();
    s.mask = &mask->getTexture();
    s.mode = PaintCompositor::kModeColourMask;
    s.colour = vec4(0, 0, 1, 1);
    // A one-off composite binds its own output, so the one bound before has to be restored or the
    // caller's later draws would land in the wrong texture.
    rux::Output* before = rux::Render::getOutput();
    compositor->composite(s);
    EXPECT_EQ(rux::Render::getOutput(), before);
    const std::vector<uint8_t> out = paintCompositorBytes(output->getTexture());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ((std::vector<uint8_t>(out.end() - 4, out.end())), (std::vector<uint8_t>{0, 255, 0, 255}))
        << "bare texels take the source";

    // Without a source the background is transparent black.
    s.source = nullptr;
    // `s.colour` is still blue, but `useColour` is false, so the stamp is white and only the
    // colour's alpha of 1 plays a part.
    s.mode = PaintCompositor::kModeMaterial;
    compositor->composite(s);
    const std::vector<uint8_t> white = paintCompositorBytes(output->getTexture());
    EXPECT_EQ((std::vector<uint8_t>(white.begin(), white.begin() + 4)), (std::vector<uint8_t>{255, 255, 255, 255}))
        << "the material stamp without a tint is white";
    // The previous composite left green here. Zeros show that the background is written too and
    // does not blend with what the output held.
    EXPECT_EQ((std::vector<uint8_t>(white.end() - 4, white.end())), (std::vector<uint8_t>{0, 0, 0, 0}));

    // A region of texel rows: only its texels are written. Row 0 holds the covered
    // texels; a region of the last row leaves them as they were.
    struct RegionCase {
        // Each case checks one texel inside the region and one outside. For the last row, texel 15
        // is inside but bare, so it takes the green source, while texel 0 keeps its 9s despite
        // full coverage. For the first row, texel 0 turns blue and texel 15 keeps its 9s.
        const char* name;
        rux::Rect region;
        std::vector<uint8_t> first;  // texel 0 afterwards
        std::vector<uint8_t> last;   // the last texel afterwards
    };
    const RegionCase regions[] = {
        {"the last row", rux::Rect{0, kSide - 1, kSide, 1}, {9, 9, 9, 9}, {0, 255, 0, 255}},
        {"the first row", rux::Rect{0, 0, kSide, 1}, {0, 0, 255, 255}, {9, 9, 9, 9}},
    };
    s.source = &source->getTexture();
    s.mode = PaintCompositor::kModeColourMask;
    for (const RegionCase& c : regions) {
        // A fresh texture per case brings the 9s back. `s.output` is a raw pointer, so it has to
        // be set again after this assignment replaces the texture it pointed to.
        output = paintCompositorTexture(rux::PIXEL_FORMAT_RGBA8, paintCompositorFill({9, 9, 9, 9}));
        s.output = &output->getTexture();
        s.region = c.region;
        compositor->composite(s);
        const std::vector<uint8_t> got = paintCompositorBytes(output->getTexture());
        ASSERT_FALSE(got.empty()) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 4), c.first) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(got.end() - 4, got.end()), c.last) << c.name;
    }
}

// A texture of side x side RGBA8 texels, each made by `texel` (x, y) (y the data row).
SmartReference<TextureResource> paintCompositorPattern(int side, std::array<uint8_t, 4> (*texel)(int, int))
{
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    SmartReference<Image> image(Image::create(ImageDesc(side, side, rux::PIXEL_FORMAT_RGBA8), "test"));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Rows are packed without padding, so with a side of 32 the texel (1, 2) starts at
            // byte (2 x 32 + 1) x 4 = 260. Tests use the same formula to read results back.
            const std::array<uint8_t, 4> t = texel(x, y);
            std::copy(t.begin(), t.end(), image->getData() + (size_t(y) * side + x) * 4);
        }
    return TextureResource::create(desc, image, 0, 1001);
}

std::array<uint8_t, 4> paintCompositorBlue(int, int) { return {0, 0, 255, 128}; }
// With a side of 32 the largest value is 31 x 8 = 248, so the bytes do not wrap and the first two
// channels identify the texel. A chunk written in the wrong place therefore shows up; a side above
// 32 would repeat colours.
std::array<uint8_t, 4> paintCompositorGradient(int x, int y) { return {uint8_t(x * 8), uint8_t(y * 8), 200, 255}; }

TEST_F(PaintCompositorGpu, ASparseArrayIsWrittenWhereItKeepsChunksAndTheSourceStaysElsewhere)
{
    // 32 x 32 texels in a 4 x 4 grid of 8 x 8 chunks; three chunks kept.
    constexpr int side = 32, chunk = 8;
    SmartReference<TextureResource> content = paintCompositorPattern(side, paintCompositorGradient);
    // One byte per chunk, row by row: index 6 is row 1, column 2, since 6 = 1 x 4 + 2. The kept
    // chunks lie in different rows and columns, so swapping x and y would be noticed.
    std::vector<uint8_t> keep(16, 0);
    keep[1] = keep[6] = keep[15] = 1;  // chunks (1, 0), (2, 1), (3, 3)
    SparseTextureArray array;
    array.fromMask(&content->getTexture(), keep.data(), 4, 4, SparseTextureArray::kKeepFormat);
    // Both parts are needed by the mode, which draws nothing otherwise; stopping here keeps a
    // failed build of the array from looking like a compositing error.
    ASSERT_TRUE(array.getArrayTexture() && array.getAtlas());
    SmartReference<PaintCompositor> compositor(new PaintCompositor());

    const struct {
        const char* what;
        bool intoLayer;
    } cases[] = {{"one-off, over the given source", false}, {"into the layer, over its copy", true}};
    for (const auto& c : cases) {
        FakeTarget target;
        target.buffers[2] = paintCompositorPattern(side, paintCompositorBlue);
        SmartReference<TextureResource> output = paintCompositorPattern(side, paintCompositorBlue);
        PaintCompositor::CompositeSettings s;
        s.mode = PaintCompositor::kModeSparseArray;
        s.sparseArray = &array;
        if (c.intoLayer) {
            compositor->setTargetEffect(&target, UDIMTile{0, 0}, false);
            s.layer = &target;
        } else {
            s.output = &output->getTexture();
            s.source = &target.buffers[2]->getTexture();
        }
        compositor->composite(s);
        const std::vector<uint8_t> got =
            paintCompositorBytes(c.intoLayer ? target.buffers[2]->getTexture() : output->getTexture());
        ASSERT_EQ(got.size(), size_t(side * side * 4)) << c.what;
        int wrong = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Texel (20, 9) falls in chunk (2, 1), index 6, which is kept, so it must read
                // (160, 72, 200, 255). Texel (0, 0) is in chunk 0, which is not kept, and stays
                // blue.
                const bool kept = keep[size_t(y / chunk) * 4 + size_t(x / chunk)] != 0;
                const std::array<uint8_t, 4> want = kept ? paintCompositorGradient(x, y) : paintCompositorBlue(x, y);
                // Mismatches are counted and reported once per case, not once for each of the 1024
                // texels. The match is exact because chunks are copied, not blended.
                wrong += !std::equal(want.begin(), want.end(), got.begin() + (long(y) * side + x) * 4);
            }
        EXPECT_EQ(wrong, 0) << c.what;
        if (c.intoLayer)
            EXPECT_EQ(target.dirty, (std::vector<uint32_t>{2})) << c.what;
        // The compositor outlives this iteration but `target` does not, and it is held by raw
        // pointer. It has to be unset before the stub is destroyed at the closing brace.
        compositor->setTargetEffect(nullptr, UDIMTile{0, 0}, false);
    }

    // Without an array (or its block table) nothing is written.
    SmartReference<TextureResource> untouched = paintCompositorPattern(side, paintCompositorBlue);
    PaintCompositor::CompositeSettings none;
    none.mode = PaintCompositor::kModeSparseArray;
    none.output = &untouched->getTexture();
    // The source starts with (0, 0, 200, 255) and the output with (0, 0, 255, 128), so laying down
    // just the background would be caught as well as a stray draw.
    none.source = &content->getTexture();
    compositor->composite(none);
    const std::vector<uint8_t> kept = paintCompositorBytes(untouched->getTexture());
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ((std::vector<uint8_t>(kept.begin(), kept.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 128}));
}

TEST_F(PaintCompositorGpu, ADabsCommitCopiesOnlyTheBlocksMarkedWithItsReference)
{
    // 64 x 64 texels: each of the 32 x 32 sparseness blocks is 2 x 2 texels.
    constexpr int side = 64, blocks = 32, block = side / blocks;
    FakeTarget target;
    target.buffers[2] = paintCompositorPattern(side, paintCompositorBlue);
    SmartReference<PaintCompositor> compositor(new PaintCompositor());
    compositor->setTargetEffect(&target, UDIMTile{0, 0}, false);
    // Takes the copy while the target is still blue. The test depends on this order: copy and
    // target must differ before the commit, or a copied block could not be told from a kept one.
    compositor->prepOutputs();
    // The dab laid red over the whole target; its copy still holds the blue.
    PaintCompositor::CompositeSettings s;
    // The mask is left null, so the whole tile is fully covered and turns opaque red.
    s.layer = &target;
    s.mode = PaintCompositor::kModeColourMask;
    s.colour = vec4(1, 0, 0, 1);
    compositor->composite(s);

    // Block (3, 5) carries this dab's reference 7, block (10, 1) an older pass's 6.
    rux::TextureDesc desc;
    desc.width = desc.height = blocks;
    desc.format = rux::PIXEL_FORMAT_R8;
    SmartReference<Image> marks(Image::create(ImageDesc(blocks, blocks, rux::PIXEL_FORMAT_R8), "test"));
    std::fill(marks->getData(), marks->getData() + marks->getDataSize(), uint8_t(0));
    // Marks are stored row by row, so block (3, 5) is byte 5 x 32 + 3 = 163. The 6 at block (10,
    // 1) is there to show that a mark has to equal the reference: being nonzero is not enough.
    marks->getData()[5 * blocks + 3] = 7;
    marks->getData()[1 * blocks + 10] = 6;
    SmartReference<TextureResource> sparseness = TextureResource::create(desc, marks, 0, 1001);
    ASSERT_TRUE(sparseness);
    ASSERT_TRUE(compositor->sparseUpdateOutputs(sparseness->getTexture(), 7));

    rux::Texture* copy = compositor->getChannelTargetCopy(2);
    ASSERT_TRUE(copy);
    const std::vector<uint8_t> got = paintCompositorBytes(*copy);
    ASSERT_EQ(got.size(), size_t(side * side * 4));
    int wrong = 0, red = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Block (3, 5) spans texels 6 to 7 across and 10 to 11 down. Those four must be red in
            // the copy; the rest, including the block marked 6, must still be the blue taken
            // before the dab.
            const bool committed = x / block == 3 && y / block == 5;
            const std::vector<uint8_t> want =
                committed ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 0, 255, 128};
            const bool same = std::equal(want.begin(), want.end(), got.begin() + (long(y) * side + x) * 4);
            wrong += !same;
            // Counted apart from `wrong`, so a failure tells whether the marked block was missed
            // or some other block was overwritten.
            red += committed && same;
        }
    EXPECT_EQ(red, block * block) << "the marked block's texels";
    EXPECT_EQ(wrong, 0);
    // The target is what the dab left.
    const std::vector<uint8_t> laid = paintCompositorBytes(target.buffers[2]->getTexture());
    ASSERT_FALSE(laid.empty());
    // The last texel is in an unmarked block and is still red: the commit reads from the target
    // and must not write the copy's blue back into it.
    EXPECT_EQ((std::vector<uint8_t>(laid.end() - 4, laid.end())), (std::vector<uint8_t>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace qorv
