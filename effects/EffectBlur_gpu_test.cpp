// On the device: the blur layer against a Gaussian of sigma r / 2 computed here, and
// the sizes that hand the input on unblurred.
#include "effects/EffectBlur.h"
#include "effects/EffectPaint.h"

#include "effects/EffectFill.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectSeamGpuTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/SparseTextureArray.h"
#include "texproject/Averager.h"
#include "texproject/InputMap.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/TileGBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qorv::testing {
namespace {

constexpr uint32_t kBlurSide = kEffectGpuTileSide;

// A pattern of 8 x 8 blocks of differing levels in R, G and B, opaque; BGRA bytes.
std::vector<uint8_t> blurTestPattern()
{
    std::vector<uint8_t> bgra(kBlurSide * kBlurSide * 4);
    for (uint32_t y = 0; y < kBlurSide; ++y)
        for (uint32_t x = 0; x < kBlurSide; ++x) {
            const uint32_t b = (x / 8) * 37 + (y / 8) * 91;
            uint8_t* p = &bgra[(y * kBlurSide + x) * 4];
            p[0] = uint8_t((b * 53) % 256);
            p[1] = uint8_t((b * 29 + 40) % 256);
            p[2] = uint8_t(((x / 8 + y / 8) % 2) ? 230 : 20);
            p[3] = 255;
        }
    return bgra;
}

// The pattern blurred by a Gaussian of sigma texels, edges clamped; float BGRA.
std::vector<double> blurTestReference(const std::vector<uint8_t>& bgra, double sigma)
{
    const int n = int(kBlurSide), reach = int(std::ceil(4.0 * sigma));
    std::vector<double> weights;
    double total = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        weights.push_back(std::exp(-double(i * i) / (2.0 * sigma * sigma)));
        total += weights.back();
    }
    std::vector<double> rows(bgra.size(), 0.0), out(bgra.size(), 0.0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int i = -reach; i <= reach; ++i) {
                const int xi = std::clamp(x + i, 0, n - 1);
                for (int c = 0; c < 4; ++c)
                    rows[(y * n + x) * 4 + c] += weights[i + reach] / total * bgra[(y * n + xi) * 4 + c];
            }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int i = -reach; i <= reach; ++i) {
                const int yi = std::clamp(y + i, 0, n - 1);
                for (int c = 0; c < 4; ++c)
                    out[(y * n + x) * 4 + c] += weights[i + reach] / total * rows[(yi * n + x) * 4 + c];
            }
    return out;
}

// PSNR of the colour texels more than 8 texels from the edges.
double blurTestPsnr(const Image& image, const std::vector<double>& reference)
{
    double squared = 0.0;
    int count = 0;
    for (uint32_t y = 8; y < kBlurSide - 8; ++y)
        for (uint32_t x = 8; x < kBlurSide - 8; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(image.getData()[y * image.getRowSize() + x * 4 + c]) -
                                 reference[(y * kBlurSide + x) * 4 + c];
                squared += d * d;
                ++count;
            }
    const double mse = squared / count;
    return mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

class EffectBlurGpu : public EffectProjectGpu {
protected:
    void TearDown() override
    {
        SparseTextureArray::releaseShared();
        EffectProjectGpu::TearDown();
    }
    // The pattern as a paint layer.
    void addBlurTestPattern(const std::vector<uint8_t>& bgra)
    {
        SmartReference<EffectPaint> paint(new EffectPaint());
        addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
        SmartReference<Image> image = Image::create(ImageDesc(kBlurSide, kBlurSide, ImageFormat::BGRA8), "pattern");
        std::memcpy(image->getData(), bgra.data(), bgra.size());
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kBlurSide, kBlurSide, false, true);
        desc.loadStore = false;
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
        paint->dirtyChannel(kEffectGpuAlbedo, UDIMTile{0, 0});
    }
    EffectBlur* addBlurTestLayer()
    {
        SmartReference<EffectBlur> blur(new EffectBlur());
        addEffectLayer(SmartReference<LayerEffect>(blur.get()), kEffectGpuBlendStandard, 1.0f);
        return blur.get();
    }
    SmartReference<Image> compositeBlurTest(const char* keepAs)
    {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
        if (back && folder && keepAs) {
            EXPECT_TRUE(ImageLoader::writeFile(back.get(), (std::string(folder) + "/" + keepAs).c_str()));
        }
        return back;
    }
};

// 4 px at 64 texels: sigma 2.
TEST_F(EffectBlurGpu, ApproximatesAGaussianOfHalfTheRadius)
{
    const std::vector<uint8_t> pattern = blurTestPattern();
    addBlurTestPattern(pattern);
    SmartReference<Image> in = compositeBlurTest("fx_blur_in.png");
    ASSERT_TRUE(in);
    {
        int worst = 0;
        size_t where = 0;
        for (size_t i = 0; i < pattern.size(); ++i)
            if (i % 4 != 3 && std::abs(int(in->getData()[i]) - int(pattern[i])) > worst) {
                worst = std::abs(int(in->getData()[i]) - int(pattern[i]));
                where = i;
            }
        ASSERT_LE(worst, 0) << "the pattern's colours composite as they are; at byte " << where << " row size " << in->getRowSize() << " got "
                            << int(in->getData()[where]) << " want " << int(pattern[where]);
    }
    EffectBlur* blur = addBlurTestLayer();
    blur->seamless = false;
    blur->size = blurSizeFromPixels(4, kBlurSide);
    SmartReference<Image> out = compositeBlurTest("fx_blur_out.png");
    ASSERT_TRUE(out);
    EXPECT_EQ(blur->halfSizeChains(), 1u) << "a normalised radius of 8 and up runs at half size";
    const double sigma = 2.0;
    const double atSigma = blurTestPsnr(*out, blurTestReference(pattern, sigma));
    EXPECT_GE(atSigma, 30.0);
    EXPECT_GT(atSigma, blurTestPsnr(*out, blurTestReference(pattern, sigma * 1.4)));
    EXPECT_GT(atSigma, blurTestPsnr(*out, blurTestReference(pattern, sigma / 1.4)));
}

TEST_F(EffectBlurGpu, SmallRadiiHandTheInputOn)
{
    const std::vector<uint8_t> pattern = blurTestPattern();
    addBlurTestPattern(pattern);
    const SmartReference<Image> unblurred = compositeBlurTest("fx_blur_small_in.png");
    ASSERT_TRUE(unblurred);
    EffectBlur* blur = addBlurTestLayer();
    const struct {
        const char* what;
        float size;
    } cases[] = {
        {"radius below one texel", 1.5f},  // floor(1.5 x 0.005 x 64) = 0
        {"no size", 0.0f},
        {"not a number", std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        blur->size = c.size;
        SmartReference<Image> out = compositeBlurTest(c.size == 1.5f ? "fx_blur_small_out.png" : nullptr);
        ASSERT_TRUE(out);
        EXPECT_EQ(std::memcmp(out->getData(), unblurred->getData(), pattern.size()), 0);
    }

    // Thumbnails and a 1 x 1 input (a solid colour) are never blurred: the set-up hands
    // the input on where a frame of the tile's size declares the blur's pass.
    blur->size = blurSizeFromPixels(8, kBlurSide);
    const struct {
        const char* what;
        uint32_t flags, side;
        bool handedOn;
    } setUps[] = {
        {"frame", 0u, kBlurSide, false},
        {"thumbnail", GraphRender::kFlagThumbnail, kBlurSide, true},
        {"1 x 1 input", 0u, 1u, true},
    };
    for (const auto& c : setUps) {
        SCOPED_TRACE(c.what);
        SmartReference<RenderGraph> graph(new RenderGraph());
        Compositor::Config config;
        config.flags = c.flags;
        GraphRender context(project.get(), graph, config);
        const PaintingTile& tile = project->paintingTiles[0];
        LayerBlendStage stage;
        stage.setBlendMode(kEffectGpuBlendStandard);
        const GraphRender::Handle input =
            context.requestAttachment(c.side, c.side, context.requestFormat(kEffectGpuAlbedo));
        EXPECT_EQ(blur->setupTile(context, input, tile, kEffectGpuAlbedo, stage) == input, c.handedOn);
    }
}

// "Seamless" pads the input across the UV seams before the blur: an island (a quad over
// u and v 0.25..0.75 of a 64 x 64 tile) of white on black, blurred by 8 px (sigma 4),
// keeps its border white when the texels beyond it are padded from the island (and the
// islands' white average farther out), and darkens toward the black background without
// seam data or in a live frame. With "Seamless" off the input is padded too, only the
// scatter mask is left out.
class EffectBlurSeamGpu : public EffectSeamGpu {
protected:
    void SetUp() override
    {
        setUpSeamScene(255, 0);
        if (IsSkipped() || HasFatalFailure())
            return;
        mBlur = SmartReference<EffectBlur>(new EffectBlur());
        mBlur->size = blurSizeFromPixels(8, kBlurSide);
        addLayer(SmartReference<LayerEffect>(mBlur.get()));
    }
    void TearDown() override
    {
        mBlur = nullptr;
        EffectSeamGpu::TearDown();
    }
    // The islands' average is white.
    std::vector<int> compositeRow() { return compositeSeamRow(255); }
    bool padded(uint32_t flags) const
    {
        Compositor::Config config;
        config.flags = flags;
        return mBlur->paddedFor(GraphRender(&mScene->project, SmartReference<RenderGraph>(), config), UDIMTile{0, 0});
    }

    SmartReference<EffectBlur> mBlur;
};

TEST_F(EffectBlurSeamGpu, SeamlessPadsTheInputAcrossTheSeamsFirst)
{
    // The scatter mask keeps the texels beyond the padding's reach, which take the
    // islands' average, out of the blur: with a black average the 8 px blur (its taps
    // reach 12 texels, past the padding's) leaves the border white (252 and up);
    // unmasked it pulls the average in (234 at the first column).
    const std::vector<int> masked = compositeSeamRow(0);
    ASSERT_EQ(masked.size(), size_t(kBlurSide));
    EXPECT_GE(masked[16], 252) << "black average: the island's first column";
    EXPECT_GE(masked[47], 252) << "black average: its last";

    const std::vector<int> seamless = compositeRow();
    ASSERT_EQ(seamless.size(), size_t(kBlurSide));
    EXPECT_GE(seamless[16], 240) << "the island's first column";
    EXPECT_GE(seamless[47], 240) << "its last";
    EXPECT_GE(seamless[32], 250);

    // Seamless off pads the input as well (the islands' white fills the skirt texels
    // beyond them, 170 and below without it), but without the scatter mask: the black
    // average beyond the padding's reach pulls the border down as an unmasked blur does.
    mBlur->seamless = false;
    const std::vector<int> plain = compositeSeamRow(0);
    ASSERT_EQ(plain.size(), size_t(kBlurSide));
    EXPECT_GE(plain[16], 200) << "seamless off: padded too";
    EXPECT_LT(plain[16], 248) << "seamless off: no scatter mask";
    EXPECT_GE(plain[47], 200);
    EXPECT_LT(plain[47], 248);
    EXPECT_GE(plain[32], 250);
    EXPECT_TRUE(padded(0));

    mBlur->seamless = true;
    EXPECT_TRUE(padded(0));
    EXPECT_FALSE(padded(GraphRender::kFlagLive)) << "a live frame";
    // A tile without seam data is still blurred, as it is: the background blurs in.
    mScene->project.linkedMeshes.gbuffers = {SmartReference<GBuffer>()};
    EXPECT_FALSE(padded(0)) << "no G-buffer";
    const std::vector<int> bare = compositeRow();
    ASSERT_EQ(bare.size(), size_t(kBlurSide));
    EXPECT_LE(bare[16], 170) << "no G-buffer: blurred plainly";
    EXPECT_GE(bare[32], 250);
    mScene->project.linkedMeshes.gbuffers = {mSeamless};
}

// In a UDIM project the tiles blurred together are weighed by their scatter masks as one
// tile alone is: the island's tile beside a tile without seam data keeps its border
// white against a black average, as in the one-tile case above (the pass over all tiles
// ran: its padding group was seen).
TEST_F(EffectBlurSeamGpu, TilesBlurredTogetherAreWeighedByTheirMasksToo)
{
    struct Groups : rux::Render::ProfileListener {
        std::vector<std::string> names;
        void onPushProfileGroup(const char* name, int) override { names.emplace_back(name); }
        void onPopProfileGroup(const char*, int) override {}
    } groups;
    LayerProject& project = mScene->project;
    project.options.tmode = LayerProject::kTileModeUDIM;
    TextureResourceSet::TextureList textures;
    for (uint32_t udim : {1001u, 1002u}) {
        PaintingTileDesc desc;
        desc.width = desc.height = kBlurSide;
        desc.tile = InputMap::tileOfUDIM(udim);
        if (udim != 1001)
            project.paintingTiles.emplace_back(desc, true, &project);
        rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(kBlurSide, kBlurSide, false, true);
        textureDesc.loadStore = false;
        textures.push_back(TextureResource::create(textureDesc, nullptr, 0, udim));
    }
    project.setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(textures));
    project.initializeAverageBuffers();

    rux::Render::ProfileListener* before = rux::Render::setProfileListener(&groups);
    const std::vector<int> masked = compositeSeamRow(0);
    rux::Render::setProfileListener(before);
    EXPECT_NE(std::find(groups.names.begin(), groups.names.end(), "Scatter Mask / Padded Src"), groups.names.end());
    ASSERT_EQ(masked.size(), size_t(kBlurSide));
    EXPECT_GE(masked[16], 252) << "the island's first column";
    EXPECT_GE(masked[47], 252) << "its last";
    EXPECT_GE(masked[32], 250);
}

// "Seamless" in a UDIM project blurs across the tiles' borders: two 64 x 64 tiles side
// by side (1001 white, its right neighbour 1002 or the tile above it 1011 black) blurred
// by 8 px (sigma 4) meet at about half grey on both sides of the border; tile by tile
// (Seamless off) each keeps its own colour up to the border.
class EffectBlurTilesGpu : public EffectProjectGpu {
protected:
    void TearDown() override
    {
        SparseTextureArray::releaseShared();
        EffectProjectGpu::TearDown();
    }
    // The project laid out as the UDIM tiles 1001, white, and the others, black.
    void layOut(std::initializer_list<uint32_t> others)
    {
        project->options.tmode = LayerProject::kTileModeUDIM;
        project->paintingTiles.clear();
        TextureResourceSet::TextureList textures;
        SmartReference<EffectPaint> paint(new EffectPaint());
        addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
        std::vector<uint32_t> udims = {1001u};
        udims.insert(udims.end(), others);
        for (uint32_t udim : udims) {
            PaintingTileDesc desc;
            desc.width = desc.height = kBlurSide;
            desc.tile = InputMap::tileOfUDIM(udim);
            project->paintingTiles.emplace_back(desc, true, project.get());
            rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(kBlurSide, kBlurSide, false, true);
            textureDesc.loadStore = false;
            textures.push_back(TextureResource::create(textureDesc, nullptr, 0, udim));
            SmartReference<Image> image =
                Image::create(ImageDesc(kBlurSide, kBlurSide, ImageFormat::BGRA8), "tile content");
            for (uint64_t i = 0; i < image->getDataSize(); i += 4) {
                const uint8_t v = udim == 1001 ? 255 : 0;
                image->getData()[i] = image->getData()[i + 1] = image->getData()[i + 2] = v;
                image->getData()[i + 3] = 255;
            }
            textureDesc = ChannelFormat(4, 8, false).getTextureDesc(kBlurSide, kBlurSide, false, true);
            textureDesc.loadStore = false;
            paint->getSurface(kEffectGpuAlbedo, desc.tile)->buffer = TextureResource::create(textureDesc, image, 0, udim);
            paint->dirtyChannel(kEffectGpuAlbedo, desc.tile);
        }
        project->setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(textures));
        mBlur = SmartReference<EffectBlur>(new EffectBlur());
        mBlur->size = blurSizeFromPixels(8, kBlurSide);
        addEffectLayer(SmartReference<LayerEffect>(mBlur.get()), kEffectGpuBlendStandard, 1.0f);
    }
    // Red of every texel of each tile, by UDIM number (BGRA in memory).
    std::map<uint32_t, std::vector<int>> compositeTiles()
    {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        std::map<uint32_t, std::vector<int>> red;
        for (const PaintingTile& tile : project->paintingTiles) {
            SmartReference<Image> back =
                LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(tile.tile), false);
            std::vector<int>& out = red[tile.tile.toUDIMIndex()];
            if (back)
                for (uint32_t y = 0; y < kBlurSide; ++y)
                    for (uint32_t x = 0; x < kBlurSide; ++x)
                        out.push_back(back->getData()[y * back->getRowSize() + x * 4 + 2]);
        }
        return red;
    }
    SmartReference<EffectBlur> mBlur;
};

TEST_F(EffectBlurTilesGpu, SeamlessBlursAcrossTheTilesBorders)
{
    const uint32_t n = kBlurSide;
    const struct {
        const char* name;
        uint32_t second;
        // Texel indices: 1001's texel at its border, one 12 texels in; 1002's at the border.
        uint32_t firstBorder, firstInside, secondBorder;
    } cases[] = {
        {"1002 to the right", 1002, 32 * n + (n - 1), 32 * n + (n - 13), 32 * n},
        {"1011 above", 1011, 32, 12 * n + 32, (n - 1) * n + 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project->getRootLayer()->colorChildren.clear();
        layOut({c.second});
        std::map<uint32_t, std::vector<int>> red = compositeTiles();
        ASSERT_EQ(red[1001].size(), size_t(n * n));
        ASSERT_EQ(red[c.second].size(), size_t(n * n));
        EXPECT_NEAR(red[1001][c.firstBorder], 146, 20) << "white meets black at the border";
        EXPECT_NEAR(red[c.second][c.secondBorder], 109, 20);
        EXPECT_GE(red[1001][c.firstInside], 250) << "three sigma in, the white stays";

        mBlur->seamless = false;
        red = compositeTiles();
        EXPECT_EQ(red[1001][c.firstBorder], 255) << "tile by tile: clamped at the border";
        EXPECT_EQ(red[c.second][c.secondBorder], 0);
    }
}

// A tile past the table's 256 slots (UDIM 1257: slot 6 + 25 x 10) cannot be read by the
// others: the channel's tiles are blurred one at a time, each up to its own border, the
// white 1001 beside the black 1002 too.
TEST_F(EffectBlurTilesGpu, ATilePastTheTablesSlotsBlursTheTilesOneAtATime)
{
    const uint32_t n = kBlurSide;
    layOut({1002, 1010, 1257});  // ten columns
    std::map<uint32_t, std::vector<int>> red = compositeTiles();
    for (uint32_t udim : {1001u, 1002u, 1257u})
        ASSERT_EQ(red[udim].size(), size_t(n * n)) << udim;
    EXPECT_EQ(red[1001][32 * n + (n - 1)], 255) << "white up to its border";
    EXPECT_EQ(red[1002][32 * n], 0) << "black up to its border";
    EXPECT_EQ(red[1257][32 * n + 32], 0);
}

// The tiles read each other through the device's global table: a 2 x 2 grid (1001,
// 1002, 1011, 1012, two columns, so 1011 sits at slot 2) of a pattern that runs on across
// the tiles, blurred by 8 px, equals the whole 128 x 128 picture blurred as one tile is
// at that radius, computed here: halved (2 x 2 means), a Gaussian of sigma 2 half-size
// texels along x and then y, clamped at the picture's outer edges only, scaled back up
// bilinearly. The texels along the borders and at the corner, where neighbouring lanes
// read different tiles, are included. The result approximates the full-size Gaussian of
// sigma 4 as one tile's blur does.
TEST_F(EffectBlurTilesGpu, AGridOfTilesBlursAsOnePicture)
{
    const uint32_t n = kBlurSide, side = 2 * n;
    // Red of the whole picture, row 0 at its top (v = 1 holds the upper tiles).
    auto picture = [](uint32_t x, uint32_t y) { return uint8_t((x / 5 + y / 7) % 2 ? 40 + (x * 3 + y) % 180 : 230); };
    project->options.tmode = LayerProject::kTileModeUDIM;
    project->paintingTiles.clear();
    TextureResourceSet::TextureList textures;
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    const uint32_t udims[4] = {1001, 1002, 1011, 1012};
    for (uint32_t udim : udims) {
        PaintingTileDesc desc;
        desc.width = desc.height = n;
        desc.tile = InputMap::tileOfUDIM(udim);
        project->paintingTiles.emplace_back(desc, true, project.get());
        rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(n, n, false, true);
        textureDesc.loadStore = false;
        textures.push_back(TextureResource::create(textureDesc, nullptr, 0, udim));
        SmartReference<Image> image = Image::create(ImageDesc(n, n, ImageFormat::BGRA8), "tile content");
        const uint32_t x0 = uint32_t(desc.tile.u) * n, y0 = (1 - uint32_t(desc.tile.v)) * n;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                uint8_t* p = image->getData() + y * image->getRowSize() + x * 4;
                p[0] = p[1] = p[2] = picture(x0 + x, y0 + y);
                p[3] = 255;
            }
        paint->getSurface(kEffectGpuAlbedo, desc.tile)->buffer = TextureResource::create(textureDesc, image, 0, udim);
        paint->dirtyChannel(kEffectGpuAlbedo, desc.tile);
    }
    project->setChannelSet(kEffectGpuAlbedo, TextureResourceSet::create(textures));
    mBlur = SmartReference<EffectBlur>(new EffectBlur());
    mBlur->size = blurSizeFromPixels(8, n);
    addEffectLayer(SmartReference<LayerEffect>(mBlur.get()), kEffectGpuBlendStandard, 1.0f);

    // Taps within 3 sigma, each axis normalised, the picture's edges clamped.
    const auto gaussian = [](const std::vector<double>& in, int width, double sigma) {
        const int reach = int(std::ceil(3.0 * sigma));
        std::vector<double> weights;
        double total = 0.0;
        for (int i = -reach; i <= reach; ++i)
            total += weights.emplace_back(std::exp(-double(i * i) / (2.0 * sigma * sigma)));
        std::vector<double> rows(in.size(), 0.0), out(in.size(), 0.0);
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
                for (int i = -reach; i <= reach; ++i)
                    rows[y * width + x] += weights[i + reach] / total * in[y * width + std::clamp(x + i, 0, width - 1)];
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
                for (int i = -reach; i <= reach; ++i)
                    out[y * width + x] += weights[i + reach] / total * rows[std::clamp(y + i, 0, width - 1) * width + x];
        return out;
    };
    std::vector<double> whole(side * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            whole[y * side + x] = picture(x, y);
    const int halfSide = int(side / 2);
    std::vector<double> halved(size_t(halfSide * halfSide));
    for (int y = 0; y < halfSide; ++y)
        for (int x = 0; x < halfSide; ++x)
            halved[y * halfSide + x] = 0.25 * (whole[2 * y * side + 2 * x] + whole[2 * y * side + 2 * x + 1] +
                                              whole[(2 * y + 1) * side + 2 * x] + whole[(2 * y + 1) * side + 2 * x + 1]);
    const std::vector<double> blurredHalf = gaussian(halved, halfSide, 2.0);
    std::vector<double> reference(side * side);
    for (int y = 0; y < int(side); ++y)
        for (int x = 0; x < int(side); ++x) {
            const double ax = (x + 0.5) / 2.0 - 0.5, ay = (y + 0.5) / 2.0 - 0.5;
            const int ix = int(std::floor(ax)), iy = int(std::floor(ay));
            const double fx = ax - ix, fy = ay - iy;
            const auto at = [&](int u, int v) {
                return blurredHalf[std::clamp(v, 0, halfSide - 1) * halfSide + std::clamp(u, 0, halfSide - 1)];
            };
            reference[y * side + x] = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                                      (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
        }
    const std::vector<double> fullSize = gaussian(whole, int(side), 4.0);

    std::map<uint32_t, std::vector<int>> red = compositeTiles();
    for (uint32_t udim : udims) {
        SCOPED_TRACE(udim);
        const UDIMTile tile = InputMap::tileOfUDIM(udim);
        ASSERT_EQ(red[udim].size(), size_t(n * n));
        const uint32_t x0 = uint32_t(tile.u) * n, y0 = (1 - uint32_t(tile.v)) * n;
        int worst = 0;
        uint32_t worstAt = 0;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const int d = std::abs(red[udim][y * n + x] - int(std::lround(reference[(y0 + y) * side + x0 + x])));
                if (d > worst)
                    worst = d, worstAt = y * n + x;
            }
        EXPECT_LE(worst, 2) << "texel " << worstAt % n << ", " << worstAt / n;
    }
    EXPECT_EQ(mBlur->halfSizeChains(), 4u) << "without seam data the tiles run at half size";
    // Against the full-size Gaussian over the picture's inside (8 texels from its edges).
    double squared = 0.0;
    int count = 0;
    for (uint32_t udim : udims) {
        const UDIMTile tile = InputMap::tileOfUDIM(udim);
        const uint32_t x0 = uint32_t(tile.u) * n, y0 = (1 - uint32_t(tile.v)) * n;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const uint32_t px = x0 + x, py = y0 + y;
                if (px < 8 || py < 8 || px >= side - 8 || py >= side - 8)
                    continue;
                const double d = red[udim][y * n + x] - fullSize[py * side + px];
                squared += d * d;
                ++count;
            }
    }
    ASSERT_GT(count, 0);
    EXPECT_GE(10.0 * std::log10(255.0 * 255.0 * count / std::max(squared, 1e-9)), 30.0);
}

// Across the tiles' border the Normal channel's vectors are made unit length again too:
// 1001 leaning +x and 1002 leaning -x, both at (+-0.6, 0, 0.8), blurred together (8 px)
// meet pointing straight out at the border, unit length on both sides of it, while the
// Albedo channel's same bytes average to a shorter vector there.
TEST_F(EffectBlurTilesGpu, NormalsBlurredAcrossTheBorderStayUnitLength)
{
    constexpr int32_t kNormal = 1;
    const uint32_t n = kBlurSide;
    project->options.tmode = LayerProject::kTileModeUDIM;
    project->channels = ChannelBitmask((1u << kEffectGpuAlbedo) | (1u << kNormal));
    project->getRootLayer()->channels = project->channels;
    project->paintingTiles.clear();
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    std::map<int32_t, TextureResourceSet::TextureList> targets;
    for (uint32_t udim : {1001u, 1002u}) {
        PaintingTileDesc tileDesc;
        tileDesc.width = tileDesc.height = n;
        tileDesc.tile = InputMap::tileOfUDIM(udim);
        project->paintingTiles.emplace_back(tileDesc, true, project.get());
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(n, n, false, true);
        desc.loadStore = false;
        SmartReference<Image> image = Image::create(ImageDesc(n, n, ImageFormat::BGRA8), "normals");
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                uint8_t* p = image->getData() + y * image->getRowSize() + x * 4;
                p[0] = 230, p[1] = 128, p[2] = udim == 1001 ? 204 : 51, p[3] = 255;
            }
        for (int32_t c : {kNormal, kEffectGpuAlbedo}) {
            targets[c].push_back(TextureResource::create(desc, nullptr, 0, udim));
            paint->getSurface(c, tileDesc.tile)->buffer = TextureResource::create(desc, image, 0, udim);
            paint->dirtyChannel(c, tileDesc.tile);
        }
    }
    for (int32_t c : {kNormal, kEffectGpuAlbedo})
        project->setChannelSet(c, TextureResourceSet::create(targets[c]));
    mBlur = SmartReference<EffectBlur>(new EffectBlur());
    mBlur->size = blurSizeFromPixels(8, n);
    addEffectLayer(SmartReference<LayerEffect>(mBlur.get()), kEffectGpuBlendStandard, 1.0f);
    project->contentChanged(project->channels);
    compositor().gather(project->channels, true, 0);
    compositor().render(nullptr, Compositor::Config());

    const auto back = [&](int32_t channel, uint32_t udim) {
        return LayerPaintSupport::downloadTexture(project->getChannelSet(channel)->at(InputMap::tileOfUDIM(udim)),
                                                  false);
    };
    // Length of the stored vector at (x, row 20).
    const auto lengthAt = [](const Image& image, uint32_t x) {
        const uint8_t* p = image.getData() + 20 * image.getRowSize() + x * 4;
        double l2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double v = p[k] / 255.0 * 2.0 - 1.0;
            l2 += v * v;
        }
        return std::sqrt(l2);
    };
    const struct {
        uint32_t udim;
        uint32_t borderX;
    } sides[] = {{1001, n - 1}, {1002, 0}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.udim);
        SmartReference<Image> normals = back(kNormal, side.udim);
        SmartReference<Image> albedo = back(kEffectGpuAlbedo, side.udim);
        ASSERT_TRUE(normals && albedo);
        EXPECT_LT(lengthAt(*albedo, side.borderX), 0.9) << "the blur reaches over the border";
        for (uint32_t x = 0; x < n; ++x)
            EXPECT_NEAR(lengthAt(*normals, x), 1.0, 0.02) << "x " << x;
        EXPECT_GT(int(normals->getData()[20 * normals->getRowSize() + side.borderX * 4]), 240)
            << "the border's normal points nearly straight out";
    }
    EXPECT_EQ(mBlur->halfSizeChains(), 4u) << "two channels of two tiles, at half size";
}

// The Normal channel holds unit vectors: halves leaning +x and -x, blurred across
// their border, average to shorter vectors, which the blur makes unit length again
// (about 0.8 long without); the Albedo channel's same bytes blur as they are.
TEST_F(EffectBlurGpu, BlurredNormalsStayUnitLength)
{
    constexpr int32_t kNormal = 1;
    project->channels = ChannelBitmask((1u << kEffectGpuAlbedo) | (1u << kNormal));
    project->getRootLayer()->channels = project->channels;
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kBlurSide, kBlurSide, false, true);
    desc.loadStore = false;
    project->setChannelSet(kNormal, TextureResourceSet::create(TextureResource::create(desc, nullptr, 0, 1001)));
    // (+-0.6, 0, 0.8) stored as n / 2 + 0.5, BGRA.
    SmartReference<Image> image = Image::create(ImageDesc(kBlurSide, kBlurSide, ImageFormat::BGRA8), "normals");
    for (uint32_t y = 0; y < kBlurSide; ++y)
        for (uint32_t x = 0; x < kBlurSide; ++x) {
            uint8_t* p = image->getData() + y * image->getRowSize() + x * 4;
            p[0] = 230, p[1] = 128, p[2] = x < kBlurSide / 2 ? 204 : 51, p[3] = 255;
        }
    SmartReference<EffectPaint> paint(new EffectPaint());
    addEffectLayer(SmartReference<LayerEffect>(paint.get()), kEffectGpuBlendStandard, 1.0f);
    for (int32_t c : {kNormal, kEffectGpuAlbedo}) {
        paint->getSurface(c, UDIMTile{0, 0})->buffer = TextureResource::create(desc, image, 0, 1001);
        paint->dirtyChannel(c, UDIMTile{0, 0});
    }
    EffectBlur* blur = addBlurTestLayer();
    blur->seamless = false;
    blur->size = blurSizeFromPixels(8, kBlurSide);
    project->contentChanged(project->channels);
    compositor().gather(project->channels, true, 0);
    compositor().render(nullptr, Compositor::Config());
    // Length of the stored vector at (x, row 20) of a channel.
    auto lengthAt = [&](const Image& back, uint32_t x) {
        const uint8_t* p = back.getData() + 20 * back.getRowSize() + x * 4;
        double l2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double v = p[k] / 255.0 * 2.0 - 1.0;
            l2 += v * v;
        }
        return std::sqrt(l2);
    };
    SmartReference<Image> normals =
        LayerPaintSupport::downloadTexture(project->getChannelSet(kNormal)->at(UDIMTile{}), false);
    SmartReference<Image> albedo =
        LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
    ASSERT_TRUE(normals && albedo);
    EXPECT_LT(lengthAt(*albedo, kBlurSide / 2), 0.9) << "the plain blur shortens the average";
    EXPECT_NEAR(int(albedo->getData()[20 * albedo->getRowSize() + 2]), 204, 1) << "away from the border";
    for (uint32_t x = 0; x < kBlurSide; ++x)
        EXPECT_NEAR(lengthAt(*normals, x), 1.0, 0.02) << "x " << x;
    const uint8_t* mid = normals->getData() + 20 * normals->getRowSize() + (kBlurSide / 2) * 4;
    EXPECT_GT(int(mid[0]), 250) << "the border's normal points straight out";
}

}  // namespace
}  // namespace qorv::testing
