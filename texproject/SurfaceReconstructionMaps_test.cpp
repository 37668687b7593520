// Maps derived from normal maps on the CPU: the counts the options give, flat input,
// a spherical cap (height against the analytic cap, curvature off the cap), a cap across
// a tile border, per-tile handedness, oversized grids and the blend and contrast step.
#include "texproject/SurfaceReconstructionMaps.h"

#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qorv {
namespace {

// Tolerance of one 8-bit step, for values that should agree as far as an 8-bit image could show.
constexpr float kSurfaceLSB = 1.0f / 255.0f;

// Writes a map (one channel, or three for stored normals) as "<name>.exr" into
// $LANTRIX_TEST_IMAGES when that is set, for a person to look at.
void writeSurfaceImage(const std::vector<float>& values, uint32_t w, uint32_t h, uint32_t channels,
                       const std::string& name)
{
    // With the variable unset or empty nothing is written or checked, so an ordinary run needs no
    // output folder.
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    SmartReference<Image> image(new Image(ImageDesc(w, h, ImageFormat::RGBA_FLOAT32)));
    float* p = reinterpret_cast<float*>(image->getData());
    // A single channel is repeated into red, green and blue. Alpha is decided first, because index
    // 3 would read past the texel in three-channel data.
    for (size_t i = 0; i < size_t(w) * h; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            p[4 * i + c] = c == 3 ? 1.0f : values[i * channels + (channels == 1 ? 0 : c)];
    EXPECT_TRUE(ImageLoader::writeFile(image.get(), (std::string(folder) + "/" + name + ".exr").c_str()));
}

// Stored normals (0..1) of a spherical cap of sphere radius `sphere` and base radius
// `base` centred at (cx, cy) texels of a width x height image, seen through `scale`;
// `flipGreen` stores them for left-handed tangents. `heights` (optional) receives the
// analytic height.
std::vector<float> capNormals(uint32_t width, uint32_t height, float cx, float cy, float sphere, float base,
                              float scale, bool flipGreen, std::vector<float>* heights = nullptr)
{
    std::vector<float> rgb(size_t(width) * height * 3);
    if (heights)
        heights->assign(size_t(width) * height, 0.0f);
    // Height of the base circle above the sphere's centre, subtracted below so that the cap meets
    // the surrounding plane at 0. Sphere 40 and base 30 give 26.46, hence a top at about 13.54.
    // base must not exceed sphere, or the root is not real.
    const float rim = std::sqrt(sphere * sphere - base * base);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Distances are taken from texel centres: with cx = 48, columns 47 and 48 lie at -0.5
            // and +0.5, evenly about the middle.
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy, d2 = dx * dx + dy * dy;
            float gx = 0, gy = 0;
            const size_t i = size_t(y) * width + x;
            if (d2 < base * base) {
                const float z = std::sqrt(sphere * sphere - d2);
                // The gradient of z = sqrt(R^2 - d^2) is -dx / z and -dy / z. For R = 40, dx = 24
                // and dy = 0, z is 32 and gx is -0.75.
                gx = -dx / z;
                gy = -dy / z;
                if (heights)
                    (*heights)[i] = z - rim;
            }
            // An upward normal is (-dh/du, -dh/dv, 1) before normalising. scale steepens the
            // normals alone; the analytic heights stay unscaled, so a comparison with them has to
            // ignore amplitude.
            vec3 n(-scale * gx, -scale * gy, 1.0f);
            const float len = length(n);
            n = vec3(n.x / len, n.y / len, n.z / len);
            rgb[3 * i] = n.x * 0.5f + 0.5f;
            rgb[3 * i + 1] = (flipGreen ? -n.y : n.y) * 0.5f + 0.5f;
            rgb[3 * i + 2] = n.z * 0.5f + 0.5f;
        }
    return rgb;
}

// A scale of 0 removes the tilt whatever the cap is, so the stored value is (0.5, 0.5, 1)
// throughout. The sphere and base given here merely keep the square roots real.
std::vector<float> flatNormals(uint32_t w, uint32_t h) { return capNormals(w, h, 0, 0, 2, 1e-3f, 0, false); }

// Pearson correlation, which ignores offset and positive scale. That is needed because generate
// stretches heights to 0..1 while the analytic cap is in texels. b must be at least as long as a,
// and neither may be constant, or the division gives NaN and the caller's comparison fails.
double surfaceCorrelation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i)
        ma += a[i], mb += b[i];
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(SurfaceReconstructionMaps, CountsFollowTheOptions)
{
    // Half scale gives 256 x 0.25 = 64. 9 is cut to 2, for 256 x 4 = 1024, while a negative scale
    // and NaN both count as 0 and end at the minimum of 4.
    const struct {
        float scale;
        uint32_t passes;
    } heights[] = {{0.0f, 4}, {0.5f, 64}, {1.0f, 256}, {2.0f, 1024}, {9.0f, 1024}, {-1.0f, 4}, {NAN, 4}};
    for (const auto& c : heights)
        EXPECT_EQ(SurfaceReconstructionMaps::heightPassCount(c.scale), c.passes) << c.scale;
    // Quality 7 is not a known level and has to fall back to 12.
    const uint32_t directions[][2] = {{0, 12}, {1, 24}, {2, 48}, {7, 12}};
    for (const auto& c : directions)
        EXPECT_EQ(SurfaceReconstructionMaps::occlusionDirectionCount(c[0]), c[1]) << c[0];
    // Twice the scale is 0.2, raised to 1; then 3, kept; then 20, cut to 4.
    EXPECT_EQ(SurfaceReconstructionMaps::curvatureRadius(0.1f), 1.0f);
    EXPECT_EQ(SurfaceReconstructionMaps::curvatureRadius(1.5f), 3.0f);
    EXPECT_EQ(SurfaceReconstructionMaps::curvatureRadius(10.0f), 4.0f);
    // The longer side decides: 1024 x 0.0135 = 13.824, rounded down.
    EXPECT_EQ(SurfaceReconstructionMaps::occlusionRadius(1024, 512), 13u);
    EXPECT_EQ(SurfaceReconstructionMaps::getSupportedInputMaps(),
              (std::vector<InputMapID>{INPUT_CURVATURE, INPUT_HEIGHT, INPUT_AO}));
    // Left-handed tangents flip green alone.
    const vec3 right = SurfaceReconstructionMaps::decodeNormal(0.25f, 0.75f, 1.0f, false);
    const vec3 left = SurfaceReconstructionMaps::decodeNormal(0.25f, 0.75f, 1.0f, true);
    EXPECT_FLOAT_EQ(right.x, left.x);
    EXPECT_FLOAT_EQ(right.y, 0.5f);
    EXPECT_FLOAT_EQ(left.y, -0.5f);
    EXPECT_FLOAT_EQ(right.z, left.z);
    // An 8-bit flat normal (128, 128, 255) decodes as exactly flat.
    const vec3 flat = SurfaceReconstructionMaps::decodeNormal(128.0f / 255.0f, 128.0f / 255.0f, 1.0f, false);
    // Compared exactly, since even a tiny leftover tilt would add up to a slope across a tile.
    EXPECT_EQ(flat.x, 0.0f);
    EXPECT_EQ(flat.y, 0.0f);
}

TEST(SurfaceReconstructionMaps, FlatNormalsGiveUniformMaps)
{
    SurfaceReconstructionMaps maps;
    maps.options.heightScale = 0.5f;
    maps.options.occlusionQuality = 2;
    ASSERT_TRUE(maps.addTile({0, 0}, 32, 32, flatNormals(32, 32), false));
    ASSERT_TRUE(maps.addTile({1, 0}, 32, 32, flatNormals(32, 32), false));
    // Both refusals must leave the stored tiles alone; the check for two results below would
    // notice a third entry.
    EXPECT_FALSE(maps.addTile({1, 0}, 32, 32, flatNormals(32, 32), false));  // already there
    EXPECT_FALSE(maps.addTile({2, 0}, 32, 31, flatNormals(32, 32), false));  // data of another size
    const struct {
        InputMapID id;
        float level;
    } cases[] = {{INPUT_CURVATURE, 0.5f}, {INPUT_HEIGHT, 0.5f}, {INPUT_AO, 1.0f}};
    writeSurfaceImage(flatNormals(32, 32), 32, 32, 3, "sr_flat_normal");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto result = maps.generate(c.id);
        ASSERT_EQ(result.size(), 2u);
        const char* kind = c.id == INPUT_CURVATURE ? "curvature" : c.id == INPUT_HEIGHT ? "height" : "ao";
        writeSurfaceImage(result.at({0, 0}).values, 32, 32, 1, std::string("sr_flat_") + kind);
        for (const auto& [tile, map] : result) {
            ASSERT_EQ(map.values.size(), 32u * 32u);
            // ASSERT stops at the first bad texel instead of reporting up to 1024 of them per map.
            for (float v : map.values)
                ASSERT_NEAR(v, c.level, kSurfaceLSB);
        }
    }
    // The height run came before the occlusion run, so this also shows that a later derivation of
    // another kind leaves the count alone. 256 x 0.5^2 = 64.
    EXPECT_EQ(maps.lastHeightPasses, 64u);
    EXPECT_EQ(maps.lastOcclusionDirections, 48u);
    EXPECT_TRUE(maps.generate(INPUT_NORMAL).empty());
}

TEST(SurfaceReconstructionMaps, CapHeightAndCurvature)
{
    const uint32_t size = 96;
    std::vector<float> analytic;
    SurfaceReconstructionMaps maps;
    // The largest useful scale: 1024 passes, split over the six levels of a 96 x 96 tile, 170
    // each.
    maps.options.heightScale = 2.0f;
    const std::vector<float> cap = capNormals(size, size, 48, 48, 40, 30, 2.0f, false, &analytic);
    ASSERT_TRUE(maps.addTile({0, 0}, size, size, cap, false));
    writeSurfaceImage(cap, size, size, 3, "sr_cap_normal");
    const SurfaceMap height = maps.generate(INPUT_HEIGHT).at({0, 0});
    EXPECT_EQ(maps.lastHeightPasses, 1024u);
    // Correlation is used because the derived map is rescaled to 0..1 and its normals were
    // steepened by 2, so absolute heights cannot match.
    EXPECT_GE(surfaceCorrelation(height.values, analytic), 0.95);
    // The cap is the highest place.
    EXPECT_GT(height.at(48, 48), 0.9f);
    EXPECT_LT(height.at(2, 2), 0.1f);

    const SurfaceMap curvature = maps.generate(INPUT_CURVATURE).at({0, 0});
    const int reach = int(std::ceil(SurfaceReconstructionMaps::curvatureRadius(maps.options.curvatureScale)));
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float d = std::hypot(float(x) + 0.5f - 48.0f, float(y) + 0.5f - 48.0f);
            // Diagonal samples lie about 1.41 x reach away, so beyond 1.5 x reach from the rim a
            // texel and its neighbours are all on flat ground and must read 0.5.
            if (d > 30.0f + float(reach) * 1.5f) {
                ASSERT_NEAR(curvature.at(x, y), 0.5f, kSurfaceLSB) << x << ", " << y;
            }
        }
    EXPECT_GT(curvature.at(48, 48), 0.5f + kSurfaceLSB);  // convex

    const SurfaceMap ao = maps.generate(INPUT_AO).at({0, 0});
    writeSurfaceImage(height.values, size, size, 1, "sr_cap_height");
    writeSurfaceImage(curvature.values, size, size, 1, "sr_cap_curvature");
    writeSurfaceImage(ao.values, size, size, 1, "sr_cap_ao");
    EXPECT_NEAR(ao.at(48, 48), 1.0f, kSurfaceLSB);  // the top sees the whole sky
    // Column 76 is 28.5 texels from the middle, just inside the base of 30. Rays towards the top
    // climb and raise the horizon; at the top itself the ground falls away on all sides.
    EXPECT_LT(ao.at(48 + 28, 48), 1.0f - kSurfaceLSB);  // the steep flank sees less
    EXPECT_NEAR(ao.at(3, 3), 1.0f, kSurfaceLSB);
}

// A cap across the border of tiles 1001 and 1002: the height steps across the border no
// more than inside a tile, also when the second tile's normals are left-handed.
TEST(SurfaceReconstructionMaps, CapAcrossATileBorderHasNoStep)
{
    const uint32_t w = 64, h = 64;
    // The cap is centred at u = 64, exactly on the border, so both tiles hold half of it and a
    // break in the solution would show there.
    const std::vector<float> whole = capNormals(2 * w, h, 64, 32, 30, 24, 2.0f, false);
    const std::vector<float> wholeFlipped = capNormals(2 * w, h, 64, 32, 30, 24, 2.0f, true);
    // Cuts w columns starting at first out of the image that is 2 * w wide, keeping the three
    // channels.
    auto half = [&](const std::vector<float>& src, uint32_t first) {
        std::vector<float> out(size_t(w) * h * 3);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    out[(size_t(y) * w + x) * 3 + c] = src[(size_t(y) * 2 * w + first + x) * 3 + c];
        return out;
    };
    std::map<UDIMTile, SurfaceMap> reference;
    // The right-handed round has to come first, because it fills the reference that the second
    // round compares against.
    for (bool secondLeftHanded : {false, true}) {
        SCOPED_TRACE(secondLeftHanded ? "second tile left-handed" : "both right-handed");
        SurfaceReconstructionMaps maps;
        maps.options.heightScale = 2.0f;
        ASSERT_TRUE(maps.addTile({0, 0}, w, h, half(whole, 0), false));
        ASSERT_TRUE(maps.addTile({1, 0}, w, h, half(secondLeftHanded ? wholeFlipped : whole, w), secondLeftHanded));
        const auto result = maps.generate(INPUT_HEIGHT);
        const SurfaceMap& a = result.at({0, 0});
        const SurfaceMap& b = result.at({1, 0});
        float inside = 0.0f, border = 0.0f;
        for (uint32_t y = 0; y < h; ++y) {
            // The largest step between horizontal neighbours inside either tile is the yardstick
            // for the step from the last column of a to the first column of b.
            for (uint32_t x = 0; x + 1 < w; ++x)
                inside = std::max({inside, std::fabs(a.at(x + 1, y) - a.at(x, y)), std::fabs(b.at(x + 1, y) - b.at(x, y))});
            border = std::max(border, std::fabs(b.at(0, y) - a.at(w - 1, y)));
        }
        // Without this a uniform map would pass the next check with 0 <= 0.
        EXPECT_GT(inside, 0.0f);
        EXPECT_LE(border, inside * 1.05f);
        if (!secondLeftHanded) {
            reference = result;
            continue;
        }
        // The flipped green and the left-handed decoding must cancel out; the small tolerance
        // allows for rounding on the two paths.
        for (uint32_t i = 0; i < w * h; ++i)
            ASSERT_NEAR(b.values[i], reference.at({1, 0}).values[i], 1e-5f) << i;
    }
}

TEST(SurfaceReconstructionMaps, GridsBeyondTheTileSlotsDeriveNothing)
{
    SurfaceReconstructionMaps maps;
    ASSERT_TRUE(maps.addTile({0, 0}, 4, 4, flatNormals(4, 4), false));
    // Two small tiles are enough, since the grid spans 10 columns and 26 rows, 260 slots in all.
    // addTile accepts the tile; the refusal comes from generate.
    ASSERT_TRUE(maps.addTile({9, 25}, 4, 4, flatNormals(4, 4), false));  // 10 x 26 slots
    EXPECT_FALSE(maps.addTile({-1, 0}, 4, 4, flatNormals(4, 4), false));
    // Must exist before the first generate call, which is the one that warns.
    testing::LogCapture log(false);
    EXPECT_TRUE(maps.generate(INPUT_HEIGHT).empty());
    EXPECT_TRUE(maps.generate(INPUT_AO).empty());
    const std::string text = log.text();
    const std::string warning = "exceeds the 256 tile slots";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    // Searching on from just past the first match finds nothing, so the second generate call
    // stayed silent.
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos);  // once
}

TEST(SurfaceReconstructionMaps, BlendAndContrast)
{
    SurfaceReconstructionMaps maps;
    maps.options.occlusionContrast = 2.0f;
    maps.options.heightContrast = 0.5f;
    maps.options.curvatureContrast = 0.25f;  // x 4: unchanged
    // Occlusion at contrast 2 turns 0.25 into 1 - 0.75 x 2 = -0.5, clamped to 0, and the base then
    // multiplies. Height at contrast 0.5 turns 0.25 into 0.375, and a base of 1.0 adds 0.5 to give
    // 0.875. INPUT_NORMAL has no rule and passes through.
    SurfaceMap in{1, 3, {0.75f, 0.25f, 0.9f}};
    SurfaceMap base{1, 3, {0.5f, 1.0f, 0.6f}};
    const struct {
        InputMapID id;
        const SurfaceMap* base;
        float expected[3];
    } cases[] = {
        {INPUT_AO, nullptr, {0.5f, 0.0f, 0.8f}},
        {INPUT_AO, &base, {0.25f, 0.0f, 0.48f}},
        {INPUT_HEIGHT, nullptr, {0.625f, 0.375f, 0.7f}},
        {INPUT_HEIGHT, &base, {0.625f, 0.875f, 0.8f}},
        {INPUT_CURVATURE, nullptr, {0.75f, 0.25f, 0.9f}},
        {INPUT_NORMAL, nullptr, {0.75f, 0.25f, 0.9f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << (c.base ? " with base" : ""));
        const SurfaceMap out = maps.blendAndContrast(c.id, in, c.base);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out.values[i], c.expected[i], 1e-6f) << i;
    }
}

}  // namespace
}  // namespace qorv

#include "texproject/SurfaceReconstruction.h"

namespace qorv {
namespace {

TEST(SurfaceReconstruction, FormatsPerKind)
{
    // With high set, the occlusion and bump rows expect two channels while height stays at one. No
    // row may be sRGB, since these maps hold data rather than colours.
    const struct {
        InputMapID id;
        bool high;
        uint8_t format;
    } cases[] = {
        {INPUT_AO, false, ImageFormat::R16},        {INPUT_AO, true, ImageFormat::RG16},
        {INPUT_CURVATURE, false, ImageFormat::R16}, {INPUT_BUMP, true, ImageFormat::RG16},
        {INPUT_NORMAL, false, ImageFormat::RGBA16}, {INPUT_HEIGHT, true, ImageFormat::R16},
    };
    for (const auto& c : cases) {
        const ChannelFormat f = SurfaceReconstruction::getFormat(c.id, c.high);
        EXPECT_EQ(f.getPixelFormat(), c.format) << c.id << " " << c.high;
        EXPECT_FALSE(f.srgb);
    }
    EXPECT_FALSE(SurfaceReconstruction::getFormat(INPUT_MATERIAL_ID, false).srgb);
}

}  // namespace
}  // namespace qorv
