// On the device: the palette of an identification map and the colour selection mask
// drawn from it.
#include "effects/EffectColorMask.h"

#include "effects/ColorMaskBorderTexels.h"
#include "effects/EffectGpuTestSupport.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace qorv::testing {
namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kRed{255, 0, 0}, kLime{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// A map of side n whose texel (x, y) has the colour `at` gives, linear 8-bit.
SmartReference<TextureResource> makeIdMap(uint32_t n, const std::function<Rgb(uint32_t, uint32_t)>& at)
{
    SmartReference<Image> image = Image::create(ImageDesc(n, n, ImageFormat::BGRA8), "id map");
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const Rgb c = at(x, y);
            uint8_t* p = image->getData() + uint64_t(y) * image->getRowSize() + x * 4;
            p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = 255;
        }
    return TextureResource::create(ChannelFormat(4, 8, false).getTextureDesc(n, n, false, false), image, 0, 1001);
}

// Red, lime, blue and yellow quadrants (left to right, then the lower rows).
Rgb quadrant(uint32_t x, uint32_t y, uint32_t n)
{
    const bool right = x >= n / 2, lower = y >= n / 2;
    return lower ? (right ? kYellow : kBlue) : (right ? kLime : kRed);
}

class EffectColorMaskGpu : public EffectProjectGpu {
protected:
    // The composited Albedo as RGB bytes, rows as the texture holds them.
    std::vector<Rgb> compositeAlbedo(const char* keepAs)
    {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        std::vector<Rgb> texels;
        if (!back)
            return texels;
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
            EXPECT_TRUE(ImageLoader::writeFile(back.get(), (std::string(folder) + "/" + keepAs).c_str()));
        }
        for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
                const uint8_t* p = back->getData() + uint64_t(y) * back->getRowSize() + x * 4;
                texels.push_back({p[2], p[1], p[0]});  // BGRA in memory
            }
        return texels;
    }
};

// A 256 x 256 map of four quadrants, 40 texels of the red one a step or two off red
// (one region with red), and one texel of a colour of its own: below 0.003 % of the
// texels, so minor. The counts match a count on the CPU of the same texels.
TEST_F(EffectColorMaskGpu, ThePaletteHoldsTheMapsColoursWithTheirCounts)
{
    constexpr uint32_t n = 256;
    const Rgb nearRed{253, 1, 0}, rare{10, 200, 30};
    const auto at = [&](uint32_t x, uint32_t y) {
        if (x == 200 && y == 200)
            return rare;
        if (y == 3 && x < 40)
            return nearRed;
        return quadrant(x, y, n);
    };
    std::map<Rgb, uint32_t> reference;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            ++reference[at(x, y)];
    SmartReference<TextureResource> map = makeIdMap(n, at);
    ASSERT_TRUE(map);
    const UDIMTile tile{};
    ASSERT_TRUE(EffectColorMask::processInputMap(*project, INPUT_MATERIAL_ID, tile, map.get()));
    const InputMap::InputMapColors& palette = project->inputMapColors[INPUT_MATERIAL_ID][tile];
    std::map<Rgb, uint32_t> primary, minor;
    for (const auto& [list, into] : {std::pair{&palette.colors, &primary}, std::pair{&palette.minor, &minor}})
        for (const vec4& c : *list)
            (*into)[Rgb{uint8_t(c.x * 255.0f + 0.5f), uint8_t(c.y * 255.0f + 0.5f), uint8_t(c.z * 255.0f + 0.5f)}] =
                uint32_t(c.w);
    // The near-red texels join red's region, which keeps red's own count.
    const std::map<Rgb, uint32_t> expectedPrimary = {
        {kRed, reference[kRed]}, {kLime, reference[kLime]}, {kBlue, reference[kBlue]}, {kYellow, reference[kYellow]}};
    EXPECT_EQ(primary, expectedPrimary);
    EXPECT_EQ(minor, (std::map<Rgb, uint32_t>{{rare, 1u}}));
    EXPECT_EQ(reference[kRed], n * n / 4 - 40);

    // The same map analysed again gives the same palette, in the same order.
    const std::vector<vec4> first = palette.colors;
    ASSERT_TRUE(EffectColorMask::processInputMap(*project, INPUT_MATERIAL_ID, tile, map.get()));
    ASSERT_EQ(palette.colors.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_TRUE(palette.colors[i] == first[i]) << i;

    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        std::ofstream json(std::string(folder) + "/fx_palette.json");
        json << "{\"primary\": [";
        const char* comma = "";
        for (const auto& [rgb, count] : primary) {
            json << comma << "{\"color\": [" << int(rgb[0]) << ", " << int(rgb[1]) << ", " << int(rgb[2])
                 << "], \"count\": " << count << "}";
            comma = ", ";
        }
        json << "]}\n";
    }
}

// A small map (64 x 64, red left, lime right, two blend columns between): below 33,000
// texels a side every blend covers more texels than the coverage threshold (0 here), so
// the blends are region colours; the border search still finds exactly the two blend
// columns, each texel with the region it is nearer to first, and the same sorted list
// on a second run. Painted at the map's size, nothing is reduced.
TEST_F(EffectColorMaskGpu, TheBorderSearchFindsTheBlendsOfASmallMap)
{
    constexpr uint32_t n = 64;
    project->options.width = project->options.height = n;
    const Rgb mostlyRed{191, 64, 0}, mostlyLime{64, 191, 0};
    SmartReference<TextureResource> map = makeIdMap(n, [&](uint32_t x, uint32_t) {
        return x < 31 ? kRed : x == 31 ? mostlyRed : x == 32 ? mostlyLime : kLime;
    });
    ASSERT_TRUE(map);
    const UDIMTile tile{};
    ASSERT_TRUE(EffectColorMask::processInputMap(*project, INPUT_MATERIAL_ID, tile, map.get()));
    const InputMap::InputMapColors& palette = project->inputMapColors[INPUT_MATERIAL_ID][tile];
    ASSERT_EQ(palette.colors.size(), 4u);
    EXPECT_TRUE(palette.minor.empty());
    const auto indexOf = [&](const Rgb& rgb) {
        for (size_t i = 0; i < palette.colors.size(); ++i) {
            const vec4& c = palette.colors[i];
            if (Rgb{uint8_t(c.x * 255.0f + 0.5f), uint8_t(c.y * 255.0f + 0.5f), uint8_t(c.z * 255.0f + 0.5f)} == rgb)
                return uint16_t(i);
        }
        return GradientTexel::kNoColor;
    };
    std::vector<GradientTexel> expected;
    for (uint32_t y = 0; y < n; ++y) {
        expected.push_back(GradientTexel::make(31, y, indexOf(kRed), indexOf(kLime)));
        expected.push_back(GradientTexel::make(32, y, indexOf(kLime), indexOf(kRed)));
    }
    ASSERT_TRUE(palette.borderTexels);
    const GradientTexels& border = *palette.borderTexels;
    EXPECT_EQ(border.full, expected);
    EXPECT_EQ(border.downscaled, expected);
    EXPECT_EQ(border.scaleX, 1u);
    EXPECT_EQ(border.downscaledWidth, n);
    EXPECT_TRUE(border.buffer.valid(false));

    const std::vector<GradientTexel> first = border.full;
    ASSERT_TRUE(EffectColorMask::processInputMap(*project, INPUT_MATERIAL_ID, tile, map.get()));
    EXPECT_EQ(palette.borderTexels->full, first);

    // The map's encoding, as the repair compares colours: the project's maps by their
    // first texture.
    project->setInputMap(INPUT_MATERIAL_ID, map, tile);
    SmartReference<Image> image = Image::create(ImageDesc(n, n, ImageFormat::BGRA8), "srgb id map");
    project->setInputMap(INPUT_GROUP_ID,
                         TextureResource::create(ChannelFormat(4, 8, true).getTextureDesc(n, n, false, false), image,
                                                 0, 1001),
                         tile);
    EXPECT_FALSE(EffectColorMask::isCurrentInputMapsRGB(project.get(), INPUT_MATERIAL_ID));
    EXPECT_TRUE(EffectColorMask::isCurrentInputMapsRGB(project.get(), INPUT_GROUP_ID));
    EXPECT_FALSE(EffectColorMask::isCurrentInputMapsRGB(project.get(), INPUT_UV_ISLAND)) << "no map";
    EXPECT_FALSE(EffectColorMask::isCurrentInputMapsRGB(nullptr, INPUT_GROUP_ID));
}

// Bad maps: more distinct colours than the palette keeps are logged and 256 kept, the
// regions among them: 1,024 one-texel colours (all below pure blue in the histogram's
// order, which the device walks) over four quadrants. No map leaves an empty palette
// and says no.
TEST_F(EffectColorMaskGpu, ThePaletteKeepsItsRegionsPastItsLimitAndRefusesMissingMaps)
{
    const UDIMTile tile{};
    constexpr uint32_t n = 256;
    SmartReference<TextureResource> many = makeIdMap(n, [](uint32_t x, uint32_t y) {
        return y < 4 ? Rgb{uint8_t(x), 77, uint8_t(y)} : quadrant(x, y, n);
    });
    ASSERT_TRUE(many);
    LogCapture log(false);
    ASSERT_TRUE(EffectColorMask::processInputMap(*project, INPUT_GROUP_ID, tile, many.get()));
    EXPECT_TRUE(log.contains("too many input texture colors 1028 / 256")) << log.text();
    const InputMap::InputMapColors& palette = project->inputMapColors[INPUT_GROUP_ID][tile];
    // The 252 one-texel colours kept lie a step apart and chain into one minor cluster.
    EXPECT_EQ(palette.minor.size(), 1u);
    std::set<Rgb> regions;
    for (const vec4& c : palette.colors)
        regions.insert(Rgb{uint8_t(c.x * 255.0f + 0.5f), uint8_t(c.y * 255.0f + 0.5f), uint8_t(c.z * 255.0f + 0.5f)});
    EXPECT_EQ(regions, (std::set<Rgb>{kRed, kLime, kBlue, kYellow}));

    EXPECT_FALSE(EffectColorMask::processInputMap(*project, INPUT_GROUP_ID, tile, nullptr));
    EXPECT_TRUE(palette.colors.empty());
    EXPECT_TRUE(palette.minor.empty());
}

// Entries red and blue select the red and blue quadrants of the Material ID map: white
// there, black elsewhere, composited over grey. The map is half the tile's size, read
// at each texel's share of the tile. An entry found on no palette of the tile, or a
// disabled map, selects nothing: opaque black.
TEST_F(EffectColorMaskGpu, TheMaskSelectsTheEntriesColours)
{
    constexpr uint32_t side = kEffectGpuTileSide;
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.5f, 0.5f, 0.5f, 1.0f))),
                   kEffectGpuBlendStandard, 1.0f);
    project->setInputMap(INPUT_MATERIAL_ID,
                         makeIdMap(side / 2, [](uint32_t x, uint32_t y) { return quadrant(x, y, side / 2); }),
                         UDIMTile{});
    SmartReference<EffectColorMask> mask(new EffectColorMask());
    addEffectLayer(mask, kEffectGpuBlendStandard, 1.0f);
    ASSERT_TRUE(mask->addColor(vec4(1.0f, 0.0f, 0.0f, 1.0f)));
    ASSERT_TRUE(mask->addColor(vec4(0.0f, 0.0f, 1.0f, 1.0f)));

    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        SmartReference<Image> id = LayerPaintSupport::downloadTexture(
            project->getInputMap(INPUT_MATERIAL_ID, false)->textureSet->at(UDIMTile{}), false);
        ASSERT_TRUE(id);
        EXPECT_TRUE(ImageLoader::writeFile(id.get(), (std::string(folder) + "/fx_colsel_id.png").c_str()));
    }
    // The project analyses ID maps before its composites only once a colour selection
    // asked for its source map, which it does when it draws.
    EXPECT_FALSE(project->inputMapColorsWanted(INPUT_MATERIAL_ID));
    const std::vector<Rgb> selected = compositeAlbedo("fx_colsel_mask.png");
    EXPECT_TRUE(project->inputMapColorsWanted(INPUT_MATERIAL_ID));
    EXPECT_FALSE(project->inputMapColorsWanted(INPUT_GROUP_ID));
    ASSERT_EQ(selected.size(), size_t(side * side));
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const Rgb q = quadrant(x, y, side);
            const int v = (q == kRed || q == kBlue) ? 255 : 0;
            // (The compositor's dither may take one step off at a texel.)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(selected[y * side + x][size_t(c)]), v, 1) << x << "," << y;
        }

    const struct {
        const char* name;
        std::function<void()> change;
    } nothing[] = {
        {"an entry on no palette", [&] { mask->entries = {}; ASSERT_TRUE(mask->addColor(vec4(0.5f, 0.2f, 0.9f, 1.0f))); }},
        {"a disabled map",
         [&] {
             mask->entries = {};
             ASSERT_TRUE(mask->addColor(vec4(1.0f, 0.0f, 0.0f, 1.0f)));
             project->setInputMapEnabled(INPUT_MATERIAL_ID, false);
         }},
    };
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.name);
        c.change();
        const std::vector<Rgb> none = compositeAlbedo("fx_colsel_none.png");
        ASSERT_EQ(none.size(), size_t(side * side));
        for (uint32_t i = 0; i < side * side; i += 7)
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(int(none[i][size_t(c)]), 1) << i;
    }
}

// Which tiles an entry was found on is kept while the project's tiles stay as they
// were, and forgotten when they change: a tile recorded under an earlier layout goes
// once a painting tile changes, and the entry is found again on the tiles there are.
TEST_F(EffectColorMaskGpu, ANewTileLayoutForgetsWhereEntriesWereFound)
{
    constexpr uint32_t side = kEffectGpuTileSide;
    project->setInputMap(INPUT_MATERIAL_ID,
                         makeIdMap(side, [](uint32_t x, uint32_t y) { return quadrant(x, y, side); }), UDIMTile{});
    SmartReference<EffectColorMask> mask(new EffectColorMask());
    addEffectLayer(mask, kEffectGpuBlendStandard, 1.0f);
    ASSERT_TRUE(mask->addColor(vec4(1.0f, 0.0f, 0.0f, 1.0f)));
    ASSERT_EQ(compositeAlbedo("fx_colsel_layout.png").size(), size_t(side * side));
    ASSERT_EQ(mask->entries[0].tiles, (std::set<UDIMTile>{UDIMTile{}}));

    const UDIMTile earlier{1, 0};
    mask->entries[0].tiles.insert(earlier);
    mask->entries[0].color.w = 0.6f;
    compositeAlbedo("fx_colsel_layout.png");
    EXPECT_TRUE(mask->entries[0].tiles.count(earlier)) << "the same layout keeps what it found";

    // (A threshold change makes the composite record the layer again.)
    project->paintingTiles[0].uvScaleBias[0] = 0.5f;
    mask->entries[0].color.w = 0.4f;
    compositeAlbedo("fx_colsel_layout.png");
    EXPECT_EQ(mask->entries[0].tiles, (std::set<UDIMTile>{UDIMTile{}}));
}

// A 512 x 512 map of the four quadrants blurred with sigma 2 (180 colours, most of them
// blends) under a 64 x 64 tile: the four regions are in the palette, and red selects
// the red quadrant's interior (at least 0.99) and none of the others (at most 0.01),
// falling monotonically across the red-lime border, whatever its threshold. Run with
// the project painted at the tile's size (the palette's border texels decide the
// borders) and at 4096 (no border texels at this size: the mask searches itself).
class EffectColorMaskBlurredGpu : public EffectColorMaskGpu, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(EffectColorMaskBlurredGpu, ABlurredMapSelectsRedAndItsBorderByTheThreshold)
{
    project->options.width = project->options.height = GetParam();
    const bool borderTexels = GetParam() == kEffectGpuTileSide;
    constexpr uint32_t n = 512;
    constexpr int radius = 6;
    float kernel[2 * radius + 1];
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-float(i * i) / (2.0f * 2.0f * 2.0f));
    for (float& k : kernel)
        k /= sum;
    // Separable blur of each channel, edges clamped.
    std::vector<std::array<float, 3>> sharp(n * n), across(n * n), blurred(n * n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const Rgb q = quadrant(x, y, n);
            sharp[y * n + x] = {q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f};
        }
    const auto clampIndex = [](int v) { return uint32_t(std::clamp(v, 0, int(n) - 1)); };
    for (int pass = 0; pass < 2; ++pass) {
        const auto& from = pass == 0 ? sharp : across;
        auto& to = pass == 0 ? across : blurred;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                std::array<float, 3> acc{};
                for (int i = -radius; i <= radius; ++i) {
                    const uint32_t sx = pass == 0 ? clampIndex(int(x) + i) : x;
                    const uint32_t sy = pass == 1 ? clampIndex(int(y) + i) : y;
                    for (int c = 0; c < 3; ++c)
                        acc[size_t(c)] += kernel[i + radius] * from[sy * n + sx][size_t(c)];
                }
                to[y * n + x] = acc;
            }
    }
    const auto at = [&](uint32_t x, uint32_t y) {
        const std::array<float, 3>& c = blurred[y * n + x];
        return Rgb{uint8_t(c[0] * 255.0f + 0.5f), uint8_t(c[1] * 255.0f + 0.5f), uint8_t(c[2] * 255.0f + 0.5f)};
    };
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(vec4(0.5f, 0.5f, 0.5f, 1.0f))),
                   kEffectGpuBlendStandard, 1.0f);
    project->setInputMap(INPUT_MATERIAL_ID, makeIdMap(n, at), UDIMTile{});
    SmartReference<EffectColorMask> mask(new EffectColorMask());
    addEffectLayer(mask, kEffectGpuBlendStandard, 1.0f);
    ASSERT_TRUE(mask->addColor(vec4(1.0f, 0.0f, 0.0f, 1.0f)));
    const std::vector<Rgb> selected = compositeAlbedo("fx_colsel_blurred_mask.png");
    ASSERT_EQ(selected.size(), size_t(kEffectGpuTileSide * kEffectGpuTileSide));

    const InputMap::InputMapColors& palette = project->inputMapColors[INPUT_MATERIAL_ID][UDIMTile{}];
    const auto rgbOf = [](const vec4& c) {
        return Rgb{uint8_t(c.x * 255.0f + 0.5f), uint8_t(c.y * 255.0f + 0.5f), uint8_t(c.z * 255.0f + 0.5f)};
    };
    for (const Rgb& region : {kRed, kLime, kBlue, kYellow}) {
        bool found = false;
        for (const vec4& c : palette.colors)
            found = found || rgbOf(c) == region;
        EXPECT_TRUE(found) << int(region[0]) << "," << int(region[1]) << "," << int(region[2]);
    }
    // Each blend level runs a straight border's length (256 texels), above the coverage
    // threshold of this map (7 texels): the blends are region colours too, so a border
    // texel cannot be told by matching no palette colour.
    EXPECT_GT(palette.colors.size(), 20u);
    // The border texels, reduced to the painted 64 x 64, lie between two of the four
    // regions, and every row of the red-lime border has one there.
    ASSERT_TRUE(palette.borderTexels);
    const GradientTexels& border = *palette.borderTexels;
    EXPECT_EQ(mask->borderMask(UDIMTile{}) != nullptr, borderTexels);
    // The border mask (half floats of the tile's size) is the effect's own memory.
    ProjectVRAMDetails details;
    mask->collectVRAMDetails(&details);
    EXPECT_EQ(details.categoryBytes[ProjectVRAMDetails::kCategoryOther],
              borderTexels ? uint64_t(kEffectGpuTileSide) * kEffectGpuTileSide * 2u : 0u);
    if (borderTexels) {
        EXPECT_EQ(border.downscaledWidth, kEffectGpuTileSide);
        EXPECT_EQ(border.scaleX, n / kEffectGpuTileSide);
        EXPECT_FALSE(border.full.empty());
        std::set<uint32_t> redLimeRows;
        for (const GradientTexel& t : border.downscaled) {
            ASSERT_LT(t.first(), palette.colors.size());
            ASSERT_LT(t.second(), palette.colors.size());
            const std::set<Rgb> pair = {rgbOf(palette.colors[t.first()]), rgbOf(palette.colors[t.second()])};
            EXPECT_EQ(pair.size(), 2u) << t.x() << "," << t.y();
            for (const Rgb& c : pair)
                EXPECT_TRUE(c == kRed || c == kLime || c == kBlue || c == kYellow) << t.x() << "," << t.y();
            if (pair == std::set<Rgb>{kRed, kLime} && (t.x() == 31 || t.x() == 32))
                redLimeRows.insert(t.y());
        }
        for (uint32_t y = 0; y < kEffectGpuTileSide / 2 - 2; ++y)
            EXPECT_TRUE(redLimeRows.count(y)) << y;
    }
    constexpr uint32_t side = kEffectGpuTileSide;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t mx = x * (n / side) + n / side / 2, my = y * (n / side) + n / side / 2;
            const bool interior = mx + 8 < n / 2 && my + 8 < n / 2;
            const bool other = (mx >= n / 2 + 8 || my >= n / 2 + 8);
            const int v = selected[y * side + x][0];
            if (interior) {
                EXPECT_GE(v, 252) << x << "," << y;
            } else if (other) {
                EXPECT_LE(v, 3) << x << "," << y;
            }
        }
    for (uint32_t y = 2; y < side / 2 - 2; y += 5)
        for (uint32_t x = 1; x < side; ++x)
            EXPECT_LE(selected[y * side + x][0], selected[y * side + x - 1][0] + 1) << x << "," << y;

    // The threshold decides the blends: column 31 reads the map 4 texels on red's side
    // of the border (about 96 % red), column 32 4 texels on lime's side. Red's share must
    // reach 1 - threshold: threshold 0 keeps only pure red, 0.5 splits the border in the
    // middle, 1 takes the whole border.
    const struct {
        float threshold;
        int redSideLow, redSideHigh, limeSideLow, limeSideHigh;
    } thresholds[] = {{0.0f, 0, 127, 0, 3}, {0.5f, 250, 255, 0, 5}, {1.0f, 250, 255, 128, 255}};
    for (const auto& c : thresholds) {
        SCOPED_TRACE(c.threshold);
        mask->entries[0].color.w = c.threshold;
        const std::vector<Rgb> by = compositeAlbedo("fx_colsel_threshold.png");
        ASSERT_EQ(by.size(), size_t(side * side));
        for (uint32_t y = 4; y < side / 2 - 4; y += 3) {
            EXPECT_GE(by[y * side + 31][0], c.redSideLow) << y;
            EXPECT_LE(by[y * side + 31][0], c.redSideHigh) << y;
            EXPECT_GE(by[y * side + 32][0], c.limeSideLow) << y;
            EXPECT_LE(by[y * side + 32][0], c.limeSideHigh) << y;
            for (uint32_t x = 1; x < side; ++x)
                EXPECT_LE(by[y * side + x][0], by[y * side + x - 1][0] + 1) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PaintedSize, EffectColorMaskBlurredGpu, ::testing::Values(kEffectGpuTileSide, 4096u));

}  // namespace
}  // namespace qorv::testing
