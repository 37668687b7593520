/*
 * Checks the flood fill twice over: the UV-only fill texel by texel against a breadth-first search
 * and scipy's labelling, and the fill across the mesh against texel counts worked out from small
 * quad strips. The helpers build images whose bytes are known and meshes whose UVs can be split,
 * wrapped or moved to another tile, so each expected mask follows from the layout. The usual path
 * is image and mesh into doFill, then the returned map of tiles, then a mask read as one byte per
 * texel. Across-mesh tests go through FloodSetup, which supplies the mesh and its connectivity,
 * while the tests of the UV-only fill alone mostly use a bare flooder with neither.
 */
#include "paint/surface/SurfaceFlooder.h"

#include "core/ChildProcess.h"
#include "core/Log.h"
#include "paint/surface/SurfaceTestOutput.h"
#include "paint/surface/SurfaceTestShapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <queue>
#include <random>
#include <string>

namespace qorv {
namespace {

// Writes the bytes of fill lowest first and repeats them every four bytes. An R8 image takes only
// the low byte, so 255 gives white, an R16 image takes the low 16 bits, and an eight-byte texel
// holds the pattern twice.
SmartReference<Image> floodTestImage(uint32_t w, uint32_t h, uint8_t format, uint32_t fill = 0)
{
    SmartReference<Image> image = new Image(ImageDesc(w, h, format));
    const uint32_t bpp = image->getPixelSize();
    for (uint64_t i = 0; i < (uint64_t)w * h; ++i)
        for (uint32_t b = 0; b < bpp; ++b)
            image->getData()[i * bpp + b] = (uint8_t)(fill >> (8 * (b % 4)));
    return image;
}

// Needs a one-byte format and coordinates inside the image: the index is a plain row-major texel
// number, not scaled by the texel size.
void floodTestSetR8(Image& image, int x, int y, uint8_t value) { image.getData()[y * image.getWidth() + x] = value; }
// The tile must have a mask. A tile the provider could not supply has a null one, so callers check
// for that case before reading texels.
uint8_t floodTestMask(const SurfaceFlooder::SurfaceFloodResult& r, int x, int y)
{
    return r.mask->getData()[y * r.mask->getWidth() + x];
}

// Quads side by side along x (quad q spans x in [q, q + 1], z in [0, 1]), each
// with its own four vertices and UVs u = u0[q] + du[q] (x - q), v = z.
SmartReference<Mesh> floodTestStrip(const std::vector<float>& u0, const std::vector<float>& du)
{
    std::vector<float> p, uv;
    std::vector<uint32_t> idx;
    for (size_t q = 0; q < u0.size(); ++q) {
        const float x = (float)q;
        // Corner order is (0,0), (1,0), (0,1), (1,1) in x and z. The same c[0] and c[1] drive both
        // position and UV, so v equals z and u runs linearly across the quad.
        const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const auto& c : corners) {
            p.insert(p.end(), {x + c[0], 0, c[1]});
            uv.insert(uv.end(), {u0[q] + du[q] * c[0], c[1]});
        }
        // Neighbouring quads share no vertex index, only positions. That is what lets the common
        // edge carry a different u on each side, which the seam and tile tests depend on.
        const uint32_t b = 4 * (uint32_t)q;
        // Quad q becomes triangles 2q and 2q + 1, split along the diagonal from corner 1 to corner
        // 2. Both wind the same way, with the cross product of their edges pointing to +y.
        idx.insert(idx.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
    }
    return test::surfaceMesh(p, uv, idx);
}

// Holds a flooder ready for fills across the mesh. Tests build a new one per mesh or per case, so
// per-triangle records and settings such as mSolid or mTileMode do not carry over.
struct FloodSetup {
    SmartReference<SurfaceFlooder> flooder = new SurfaceFlooder();
    explicit FloodSetup(const SmartReference<Mesh>& mesh)
    {
        flooder->setMesh(mesh);
        flooder->setConnectivityData(new MeshConnectivityData(mesh));
    }
};

// Runs the comparison functions alone, without a fill, so a wrong tolerance rule shows up here by
// name and not as a differing mask in the region tests.
TEST(SurfaceFlooder, TexelTests)
{
    struct Case {
        const char* name;
        uint8_t format;
        bool normals;
        bool toSeed;
        float tolerance;
        std::vector<uint8_t> seed, candidate;
        bool expected;
    };
    // Splits a 16-bit value into its low byte, then its high byte, the order in which a
    // little-endian machine stores it in a texel.
    auto u16 = [](uint16_t v) { return std::vector<uint8_t>{(uint8_t)(v & 255), (uint8_t)(v >> 8)}; };
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Traced examples: at tolerance 0.1 the R8 threshold is about 25, so 200 is too far below 255,
    // while against a seed of 128 the value 150 (22 away) passes and 160 (32 away) fails. The RG8
    // pair differs by 2 + 3 = 5, which passes at 0.02 and fails at 0.01. For BGRA8 at 0.01 the
    // threshold is about 2, so a summed difference of 8 just fits four times that and 11 does not.
    const std::vector<Case> cases = {
        {"R8 white at 0", ImageFormat::R8, false, false, 0.0f, {0}, {255}, true},
        {"R8 below 255 - t", ImageFormat::R8, false, false, 0.1f, {255}, {200}, false},
        {"R8 seed ignored", ImageFormat::R8, false, false, 0.2f, {0}, {240}, true},
        {"R8 against seed", ImageFormat::R8, false, true, 0.1f, {128}, {150}, true},
        {"R8 against seed, far", ImageFormat::R8, false, true, 0.1f, {128}, {160}, false},
        // Tolerance 0 still takes the clicked colour (65535 < 65536).
        {"R16 white at 0", ImageFormat::R16, false, false, 0.0f, u16(0), u16(65535), true},
        {"R16 just below", ImageFormat::R16, false, false, 0.0f, u16(0), u16(65534), false},
        {"R16 mid grey against seed", ImageFormat::R16, false, true, 0.05f, u16(30000), u16(32000), true},
        {"R16 mid grey, white rule", ImageFormat::R16, false, false, 0.05f, u16(30000), u16(30000), false},
        {"RG8 sum", ImageFormat::RG8, false, false, 0.02f, {10, 10}, {12, 13}, true},
        {"RG8 sum over", ImageFormat::RG8, false, false, 0.01f, {10, 10}, {12, 13}, false},
        {"BGRA8 four times t", ImageFormat::BGRA8, false, false, 0.01f, {0, 0, 0, 0}, {2, 2, 2, 2}, true},
        {"BGRA8 over", ImageFormat::BGRA8, false, false, 0.01f, {0, 0, 0, 0}, {3, 3, 3, 2}, false},
        {"RGBA16 sum", ImageFormat::RGBA16, false, false, 0.01f, cat(cat(u16(0), u16(0)), cat(u16(0), u16(0))),
         cat(cat(u16(256), u16(256)), cat(u16(0), u16(0))), true},
        {"BGRA8 normals equal", ImageFormat::BGRA8, true, false, 0.0f, {254, 127, 127, 255}, {254, 127, 127, 255}, true},
        {"BGRA8 normals opposite", ImageFormat::BGRA8, true, false, 0.5f, {254, 127, 127, 255}, {0, 127, 127, 255}, false},
        // Two stored components: z rebuilt, so +z against +z passes at tolerance 0.
        {"RG16 normals +z", ImageFormat::RG16, true, false, 0.0f, cat(u16(127 << 8), u16(127 << 8)),
         cat(u16(127 << 8), u16(127 << 8)), true},
        {"RG16 normals apart", ImageFormat::RG16, true, false, 0.0f, cat(u16(127 << 8), u16(127 << 8)),
         cat(u16(254 << 8), u16(127 << 8)), false},
        {"R8 normals on one byte", ImageFormat::R8, true, false, 0.5f, {254}, {254}, true},
        {"tolerance 1 passes all", ImageFormat::R16, true, false, 1.0f, u16(0), u16(65535), true},
    };
    for (const Case& c : cases) {
        const SurfaceFlooder::TexelTest test =
            SurfaceFlooder::getComparisonFunction(c.format, c.normals, c.tolerance, c.toSeed);
        // Both texels are padded with zeros to eight bytes, the size of the widest format in the
        // table, so a test that reads more bytes than a row lists stays inside the buffer and
        // finds the same padding on both sides.
        std::vector<uint8_t> s = c.seed, k = c.candidate;
        s.resize(8, 0);
        k.resize(8, 0);
        EXPECT_EQ(test(s.data(), k.data(), SurfaceFlooder::thresholdFor(c.tolerance, c.normals)), c.expected) << c.name;
    }
    // The two scales differ: a normal comparison at tolerance 0 has the threshold 16384, not 0,
    // while a colour comparison at 0.5 gives 127, which is 127.5 cut down. The flag given to
    // thresholdFor must therefore match the one given to getComparisonFunction.
    EXPECT_EQ(SurfaceFlooder::thresholdFor(0.0f, true), 16384);
    EXPECT_EQ(SurfaceFlooder::thresholdFor(0.5f, false), 127);
}

// 4-connected region of passing texels around the click.
std::vector<uint8_t> floodTestReference(const Image& image, int x0, int y0, float tolerance, bool toSeed)
{
    const int w = (int)image.getWidth(), h = (int)image.getHeight();
    const uint32_t bpp = image.getPixelSize();
    // Takes the flooder's own texel test and threshold, so a mismatch with doFill points to how
    // the region grows and not to the tolerance rule, which TexelTests covers.
    const SurfaceFlooder::TexelTest test = SurfaceFlooder::getComparisonFunction(image.getFormat(), false, tolerance, toSeed);
    std::vector<uint8_t> seed(image.getData() + (y0 * w + x0) * bpp, image.getData() + (y0 * w + x0 + 1) * bpp);
    seed.resize(8, 0);
    const int32_t t = SurfaceFlooder::thresholdFor(tolerance, false);
    std::vector<uint8_t> out((size_t)w * h, 0);
    std::queue<std::pair<int, int>> q;
    q.push({x0, y0});
    // The start texel is marked without being tested. Texels are marked when pushed, not when
    // popped, so each enters the queue at most once.
    out[y0 * w + x0] = 255;
    while (!q.empty()) {
        const auto [x, y] = q.front();
        q.pop();
        const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& o : d) {
            const int nx = x + o[0], ny = y + o[1];
            // The bounds must be checked before the mask lookup and the texel read, since both use
            // the index computed from nx and ny.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || out[ny * w + nx])
                continue;
            if (!test(seed.data(), image.getData() + (ny * w + nx) * bpp, t))
                continue;
            out[ny * w + nx] = 255;
            q.push({nx, ny});
        }
    }
    return out;
}

TEST(SurfaceFlooder, UVFillMatchesConnectedRegion)
{
    struct Case {
        uint8_t format;
        float tolerance;
        bool toSeed;
        uint32_t seed;
    };
    const Case cases[] = {{ImageFormat::R8, 0.3f, false, 1}, {ImageFormat::R8, 0.1f, true, 2},
                          {ImageFormat::R16, 0.2f, false, 3}, {ImageFormat::BGRA8, 0.2f, false, 4},
                          {ImageFormat::RG16, 0.3f, false, 5}};
    // One flooder serves all cases. The images have the same size but different formats, so visit
    // flags or mask bytes left over from an earlier case would show as a difference from the
    // reference.
    SurfaceFlooder flooder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const uint32_t w = 40, h = 24;
        SmartReference<Image> image = floodTestImage(w, h, c.format);
        std::mt19937 rng(c.seed);
        const uint32_t bpp = image->getPixelSize();
        for (uint64_t i = 0; i < (uint64_t)w * h * bpp; ++i)
            image->getData()[i] = (rng() % 100 < 62) ? 250 : (uint8_t)(rng() % 256); // blobs of near-white
        int cx = 0, cy = 0;
        // Under the rule that compares with white, a dark texel fails even against itself, yet the
        // reference marks its start regardless. The click is therefore redrawn until the clicked
        // texel passes its own test; tests relative to the seed accept the first draw.
        for (int tries = 0; tries < 1000; ++tries) { // a click on a texel that passes
            cx = (int)(rng() % w);
            cy = (int)(rng() % h);
            if (floodTestReference(*image, cx, cy, c.tolerance, c.toSeed)[cy * w + cx] &&
                SurfaceFlooder::getComparisonFunction(c.format, false, c.tolerance, c.toSeed)(
                    image->getData() + (cy * w + cx) * bpp, image->getData() + (cy * w + cx) * bpp,
                    SurfaceFlooder::thresholdFor(c.tolerance, false)))
                break;
        }
        // This setting is a member and not an argument of doFill, so it stays in force until
        // changed and has to be set for every case.
        flooder.mCompareToSeed = c.toSeed;
        // Aims at the texel's centre so that rounding cannot move the click into a neighbour:
        // column 0 of 40 gives u = 0.5 / 40 = 0.0125.
        const vec4 uv(((float)cx + 0.5f) / (float)w, ((float)cy + 0.5f) / (float)h, 0, 0);
        SmartReference<Image> other = floodTestImage(8, 8, ImageFormat::R8, 255);
        auto result = flooder.doFill(0, {{UDIMTile{0, 0}, image}, {UDIMTile{1, 0}, other}}, uv, c.tolerance, false, false);
        // Checked before indexing, because operator[] on the map would insert a missing tile with
        // a null mask and hide its absence.
        ASSERT_EQ(result.size(), 2u);
        const std::vector<uint8_t> expected = floodTestReference(*image, cx, cy, c.tolerance, c.toSeed);
        const SurfaceFlooder::SurfaceFloodResult& r = result[UDIMTile{0, 0}];
        EXPECT_TRUE(r.touched);
        EXPECT_EQ(std::vector<uint8_t>(r.mask->getData(), r.mask->getData() + w * h), expected);
        if (c.format == ImageFormat::R16) {
            const std::string name = "fl_random_r16_" + std::to_string(c.seed);
            EXPECT_TRUE(test::surfaceOutputImage(*image, name + ".png"));
            EXPECT_TRUE(test::surfaceOutputImage(*r.mask, name + "_mask.png"));
            EXPECT_TRUE(test::surfaceOutputText(name + ".json", "{\"seed\": [" + std::to_string(cx) + ", " +
                                                                   std::to_string(cy) + "], \"tolerance\": " +
                                                                   std::to_string(c.tolerance) + ", \"mode\": \"uv\"}\n"));
        }
        // UV-only never leaves the start tile.
        EXPECT_FALSE((result[UDIMTile{1, 0}].touched));
        // A tile that was passed in but not reached still gets a mask of its own size, 8 x 8 = 64
        // bytes, all zero.
        EXPECT_EQ(std::vector<uint8_t>(result[UDIMTile{1, 0}].mask->getData(), result[UDIMTile{1, 0}].mask->getData() + 64),
                  std::vector<uint8_t>(64, 0));
    }
}

// The UV-only fill against scipy's connected-component labelling
// (ndimage.label, 4-connected) of the texels that pass.
TEST(SurfaceFlooder, UVFillMatchesScipyLabel)
{
    const int w = 48, h = 32;
    SmartReference<Image> image = floodTestImage(w, h, ImageFormat::R8);
    std::mt19937 rng(11);
    for (int i = 0; i < w * h; ++i)
        image->getData()[i] = rng() % 100 < 58 ? 255 : 0;
    const float tolerance = 0.1f;
    // The click must land on a passing texel. Otherwise its label would be 0, scipy's background,
    // and the script would select every failing texel instead of one region.
    image->getData()[(h / 2) * w + w / 2] = 255;
    std::string flags;
    // Applies the white rule by hand, without the flooder's comparison function, so only the
    // threshold is shared with the code being tested. Flags go row by row, matching the script's
    // reshape(h, w).
    for (int i = 0; i < w * h; ++i)
        flags += image->getData()[i] >= 255 - SurfaceFlooder::thresholdFor(tolerance, false) ? '1' : '0';
    // With -c, sys.argv[0] is "-c" itself, so the sizes and click start at index 1 and the flags
    // are argument 5. The default structure of ndimage.label joins only texels that share a side,
    // as the flood fill does.
    const char* script = "import sys\n"
                         "import numpy as np\n"
                         "from scipy import ndimage\n"
                         "w, h, x, y = map(int, sys.argv[1:5])\n"
                         "f = np.array([c == '1' for c in sys.argv[5]]).reshape(h, w)\n"
                         "lab, _ = ndimage.label(f)\n"
                         "print(''.join('1' if v else '0' for v in (lab == lab[y, x]).ravel()))\n";
    std::string output;
    int status = -1;
    ASSERT_TRUE(ChildProcess::run({"/usr/bin/python3", "-c", script, std::to_string(w), std::to_string(h),
                                   std::to_string(w / 2), std::to_string(h / 2), flags},
                                  output, status));
    ASSERT_EQ(status, 0) << "python3 with scipy is installed by scripts/install-deps.sh";
    // The output may be longer than the flags, since print adds a newline; only the first w * h
    // characters are compared.
    ASSERT_GE(output.size(), (size_t)(w * h));
    SurfaceFlooder flooder;
    const vec4 uv(((float)(w / 2) + 0.5f) / (float)w, ((float)(h / 2) + 0.5f) / (float)h, 0, 0);
    auto result = flooder.doFill(0, {{UDIMTile{0, 0}, image}}, uv, tolerance, false, false);
    const uint8_t* mask = result[UDIMTile{0, 0}].mask->getData();
    int differing = 0, filled = 0;
    for (int i = 0; i < w * h; ++i) {
        differing += (mask[i] == 255) != (output[i] == '1');
        filled += mask[i] == 255;
    }
    EXPECT_EQ(differing, 0);
    // Guards against an agreement that proves little, such as a region of just the clicked texel.
    EXPECT_GT(filled, 20);
}

// An 8 x 8 R16 similarity image: a white ring of 65535 around a grey inside,
// a gap in the ring on the right; the click in the ring's corner.
TEST(SurfaceFlooder, EightByEightR16)
{
    const char* rows[8] = {
        "WWWWWWW.", //
        "W.....W.", //
        "W.....W.", //
        "W......W", //
        "W.....W.", //
        "WWWWWWW.", //
        "........", //
        "WW......", //
    };
    SmartReference<Image> image = floodTestImage(8, 8, ImageFormat::R16);
    // Rows are eight texels without padding, so y * 8 + x addresses the 16-bit values directly.
    uint16_t* px = (uint16_t*)image->getData();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px[y * 8 + x] = rows[y][x] == 'W' ? 65535 : 30000;
    struct Case {
        float tolerance;
        int expectedCount;
    };
    // Tolerance 0 takes the ring (4-connected from (0, 0): 21 texels, not the
    // lone white at (7, 3) nor the bottom row's pair); 0.6 lets 30000 through too.
    const Case cases[] = {{0.0f, 21}, {0.3f, 21}, {0.6f, 64}};
    // With the white rule, tolerance 0.3 accepts values down to about 0.7 x 65535 = 45900, so the
    // grey 30000 still blocks. At 0.6 the limit is about 26200, the grey passes, and all 64 texels
    // connect.
    SurfaceFlooder flooder;
    for (const Case& c : cases) {
        // The click at 0.01 x 8 = 0.08 falls in texel (0, 0), the ring's corner.
        auto result = flooder.doFill(0, {{UDIMTile{0, 0}, image}}, vec4(0.01f, 0.01f, 0, 0), c.tolerance, false, false);
        const SmartReference<Image>& mask = result[UDIMTile{0, 0}].mask;
        int count = 0;
        for (int i = 0; i < 64; ++i)
            count += mask->getData()[i] == 255;
        EXPECT_EQ(count, c.expectedCount) << c.tolerance;
        EXPECT_EQ(mask->getData()[0], 255);
        const std::string name = "fl_ring8_" + std::to_string((int)(c.tolerance * 100));
        EXPECT_TRUE(test::surfaceOutputImage(*image, name + ".png"));
        EXPECT_TRUE(test::surfaceOutputImage(*mask, name + "_mask.png"));
        EXPECT_TRUE(test::surfaceOutputText(name + ".json", "{\"seed\": [0, 0], \"tolerance\": " +
                                                               std::to_string(c.tolerance) + ", \"mode\": \"uv\"}\n"));
    }
}

TEST(SurfaceFlooder, RefusedFills)
{
    SmartReference<Mesh> strip = floodTestStrip({0.0f}, {1.0f});
    FloodSetup s(strip);
    // Counts provider calls, to show that a missing start tile is refused outright and not
    // requested.
    int asked = 0;
    s.flooder->mImageProvider = [&](UDIMTile) {
        ++asked;
        return floodTestImage(8, 8, ImageFormat::R8, 255);
    };
    EXPECT_TRUE(s.flooder->doFill(0, {}, vec4(0.5f, 0.5f, 0, 0), 0.5f, false, true).empty());
    EXPECT_TRUE(s.flooder->doFill(0, {{UDIMTile{0, 0}, nullptr}}, vec4(0.5f, 0.5f, 0, 0), 0.5f, false, true).empty());
    std::string before;
    Log::getBuffer(before, false);
    // The click lies in tile (0, 0) while only (1, 0) is supplied, so there is no image to take
    // the seed texel from.
    auto missing = s.flooder->doFill(0, {{UDIMTile{1, 0}, floodTestImage(8, 8, ImageFormat::R8, 255)}},
                                     vec4(0.5f, 0.5f, 0, 0), 0.5f, false, true);
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(asked, 0); // never asked for the start tile
    std::string after;
    Log::getBuffer(after, false);
    // Searching only the text added since the earlier snapshot keeps a message logged by another
    // test from satisfying this check.
    EXPECT_NE(after.substr(before.size()).find("No image for flood fill start"), std::string::npos);
    // A block-compressed tile has no texels to compare: refused with an error.
    auto packed = s.flooder->doFill(0, {{UDIMTile{0, 0}, new Image(ImageDesc(8, 8, ImageFormat::BC7))}},
                                    vec4(0.5f, 0.5f, 0, 0), 0.5f, false, false);
    EXPECT_TRUE(packed.empty());
    std::string last;
    Log::getBuffer(last, false);
    EXPECT_NE(last.substr(after.size()).find("holds no whole texels"), std::string::npos);
    // Two-byte formats outside the table compare their own two bytes.
    SmartReference<Image> narrow = floodTestImage(4, 1, ImageFormat::R16_UINT);
    // 1001 differs from the clicked 1000 by one in the low byte and is taken; 9000 differs widely
    // in both bytes and stops the fill. The last 1000 equals the seed but lies behind that
    // barrier, so it stays 0.
    const uint16_t values[4] = {1000, 1001, 9000, 1000};
    std::memcpy(narrow->getData(), values, sizeof values);
    auto result = s.flooder->doFill(0, {{UDIMTile{0, 0}, narrow}}, vec4(0.1f, 0.5f, 0, 0), 0.01f, false, false);
    const uint8_t* m = result[UDIMTile{0, 0}].mask->getData();
    EXPECT_EQ(std::vector<uint8_t>(m, m + 4), (std::vector<uint8_t>{255, 255, 0, 0}));
}

// Counts over half-open ranges, x0 to x1 - 1 and y0 to y1 - 1. Only full coverage counts; a graded
// value such as 191 would not.
int floodTestCount(const SurfaceFlooder::SurfaceFloodResult& r, int x0, int x1, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += floodTestMask(r, x, y) == 255;
    return n;
}

// Row y of a tile image holds v in [y / h, (y + 1) / h]: a triangle over UV
// (0..0.5, 0..0.5) fills the first half of the rows and columns only.
TEST(SurfaceFlooder, AcrossMeshOrientationAndCoverage)
{
    // Half of a 32-texel tile is 16 texels, so the triangle has legs of 16 and an area of 128
    // texels.
    SmartReference<Mesh> tri = test::surfaceMesh({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0.5f, 0, 0, 0.5f}, {0, 2, 1});
    FloodSetup s(tri);
    SmartReference<Image> image = floodTestImage(32, 32, ImageFormat::R8, 255);
    auto result = s.flooder->doFill(0, {{UDIMTile{0, 0}, image}}, vec4(0.1f, 0.1f, 0, 0), 0.5f, false, true);
    const SurfaceFlooder::SurfaceFloodResult& r = result[UDIMTile{0, 0}];
    ASSERT_TRUE(r.touched);
    // Starts at 17 and not 16, leaving row and column 16 free for texels that the edge at exactly
    // 0.5 may touch.
    EXPECT_EQ(floodTestCount(r, 0, 32, 17, 32), 0);
    EXPECT_EQ(floodTestCount(r, 17, 32, 0, 32), 0);
    const int filled = floodTestCount(r, 0, 32, 0, 32);
    EXPECT_NEAR(filled, 16 * 16 / 2, 16); // the triangle's area in texels, edges included
    EXPECT_EQ(floodTestMask(r, 2, 2), 255);
    EXPECT_EQ(floodTestMask(r, 14, 14), 0); // beyond the diagonal

    // A whole grid: every texel is reached through UV-adjacent triangles.
    SmartReference<Mesh> quads = floodTestStrip({0.0f, 0.5f}, {0.5f, 0.5f});
    // The first quad ends at u = 0.5 where the second begins, so their shared edge coincides in
    // texture space too and texels pass across directly. That is why no seam miss may be counted.
    FloodSetup q(quads);
    auto full = q.flooder->doFill(0, {{UDIMTile{0, 0}, image}}, vec4(0.1f, 0.1f, 0, 0), 0.5f, false, true);
    EXPECT_EQ(floodTestCount(full[UDIMTile{0, 0}], 0, 32, 0, 32), 32 * 32);
    EXPECT_EQ(q.flooder->mSeamMisses, 0);
}

// A strip whose UVs wrap: quad A at u 0.75..1, quad B (to its right in 3D) at
// u 0..0.25. A barrier column at u 0.5 keeps the UV-only fill in A; the fill
// across the mesh reaches B through the seam, row for row.
TEST(SurfaceFlooder, AcrossMeshFollowsUVSeam)
{
    SmartReference<Mesh> strip = floodTestStrip({0.75f, 0.0f}, {0.25f, 0.25f});
    FloodSetup s(strip);
    SmartReference<Image> image = floodTestImage(32, 32, ImageFormat::R8, 255);
    for (int y = 0; y < 32; ++y)
        for (int x : {15, 16})
            floodTestSetR8(*image, x, y, 0);
    // Column 28 (0.9 x 32 = 28.8), inside quad A's columns 24 to 31. Quad B covers columns 0 to 7,
    // beyond the barrier.
    const vec4 click(0.9f, 0.5f, 0, 0);
    const uint32_t triangleA = 0;
    auto uvOnly = s.flooder->doFill(triangleA, {{UDIMTile{0, 0}, image}}, click, 0.5f, false, false);
    EXPECT_EQ(floodTestCount(uvOnly[UDIMTile{0, 0}], 0, 8, 0, 32), 0);
    auto across = s.flooder->doFill(triangleA, {{UDIMTile{0, 0}, image}}, click, 0.5f, false, true);
    const SurfaceFlooder::SurfaceFloodResult& r = across[UDIMTile{0, 0}];
    EXPECT_EQ(floodTestCount(r, 24, 32, 0, 32), 8 * 32); // A
    EXPECT_EQ(floodTestCount(r, 0, 8, 0, 32), 8 * 32);   // B, every row
    // Apart from the two barrier columns, these texels are white and would pass the tolerance.
    // They stay empty because no triangle covers them.
    EXPECT_EQ(floodTestCount(r, 12, 20, 0, 32), 0);      // nothing between
}

// Triangles of another tile come from the provider; a tile it cannot give
// stays in the result with a null mask. Both quads fill their whole tile, so
// their texel corners coincide: only the surface can carry texels between them.
TEST(SurfaceFlooder, AcrossTilesThroughProvider)
{
    SmartReference<Mesh> strip = floodTestStrip({0.0f, 1.0f}, {1.0f, 1.0f});
    // Each pass builds its own setup, so a tile image supplied in the first cannot stand in for
    // the one refused in the second.
    for (bool provide : {true, false}) {
        SCOPED_TRACE(provide);
        FloodSetup s(strip);
        std::vector<UDIMTile> asked;
        s.flooder->mImageProvider = [&](UDIMTile tile) {
            asked.push_back(tile);
            return provide ? floodTestImage(16, 16, ImageFormat::R8, 255) : SmartReference<Image>();
        };
        auto result = s.flooder->doFill(0, {{UDIMTile{0, 0}, floodTestImage(16, 16, ImageFormat::R8, 255)}},
                                        vec4(0.5f, 0.5f, 0, 0), 0.5f, false, true);
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(floodTestCount(result[UDIMTile{0, 0}], 0, 16, 0, 16), 256);
        ASSERT_FALSE(asked.empty());
        // Only the first request is checked, not how many there are. It must be for the
        // neighbouring tile, as the start tile was passed in.
        EXPECT_EQ(asked.front(), (UDIMTile{1, 0}));
        const SurfaceFlooder::SurfaceFloodResult& second = result[UDIMTile{1, 0}];
        if (provide) {
            EXPECT_TRUE(second.touched);
            EXPECT_EQ(floodTestCount(second, 0, 16, 0, 16), 256);
        } else {
            EXPECT_FALSE(second.touched);
            // Being asked for is enough to put a tile in the result. Code using the result must
            // test the mask for null before reading it.
            EXPECT_FALSE(second.mask);
        }
    }
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

// Coverage across the mesh: solid gives 255; graded coverage follows the
// 16-bit value against the tolerance; tolerance 1 is full coverage either way.
// Single-tile projects put every triangle in tile (0, 0), whatever its UVs.
TEST(SurfaceFlooder, CoverageAndTileModes)
{
    SmartReference<Mesh> strip = floodTestStrip({0.0f}, {1.0f});
    struct Case {
        bool solid;
        float tolerance;
        uint16_t value;
        uint8_t expected;
    };
    // H = 1 - t = 0.5, I = 0.6: value 0.55 gives P = 0.5 and 255 (1 - 0.25) = 191.
    const Case cases[] = {{true, 0.5f, 36044, 255}, {false, 0.5f, 36044, 191}, {false, 0.5f, 65535, 255},
                          {false, 1.0f, 100, 255}};
    // 36044 / 65535 is 0.55, halfway from 0.5 to 0.6, which gives the graded 191; solid mode turns
    // the same texel into 255. At tolerance 1 even the value 100 is fully covered.
    for (const Case& c : cases) {
        FloodSetup s(strip);
        s.flooder->mSolid = c.solid;
        SmartReference<Image> image = floodTestImage(8, 8, ImageFormat::R16, c.value | (c.value << 16));
        auto result = s.flooder->doFill(0, {{UDIMTile{0, 0}, image}}, vec4(0.3f, 0.3f, 0, 0), c.tolerance, false, true);
        // Reads a texel other than the clicked (2, 2) but in the same triangle, so the value comes
        // from the fill spreading and needs no crossing to the second triangle.
        EXPECT_EQ(floodTestMask(result[UDIMTile{0, 0}], 3, 3), c.expected) << c.solid << " " << c.tolerance;
    }
    // UVs in tile (1, 0), a single-tile project: filled in the (0, 0) image.
    SmartReference<Mesh> shifted = floodTestStrip({1.0f}, {1.0f});
    FloodSetup single(shifted);
    single.flooder->mTileMode = 0;
    auto result = single.flooder->doFill(0, {{UDIMTile{0, 0}, floodTestImage(8, 8, ImageFormat::R8, 255)}},
                                         vec4(0.5f, 0.5f, 0, 0), 0.5f, false, true);
    // A second entry would mean that the triangles had still been placed by their u of 1 to 2, in
    // tile (1, 0).
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(floodTestCount(result[UDIMTile{0, 0}], 0, 8, 0, 8), 64);
    // Material-per-tile projects: the click and the triangles take their material's tile.
    FloodSetup perMaterial(shifted);
    perMaterial.flooder->mTileMode = 1;
    // Ignores the material and answers (3, 0), a tile that neither the UVs nor the click suggest,
    // so texels can only land there through this callback.
    perMaterial.flooder->mMaterialTile = [](uint64_t) { return UDIMTile{3, 0}; };
    // The click's u of 1.5 points to tile (1, 0), which is not supplied. The fill can start only
    // if the clicked triangle's tile is taken from its material as well.
    auto placed = perMaterial.flooder->doFill(0, {{UDIMTile{0, 0}, floodTestImage(8, 8, ImageFormat::R8, 255)},
                                                  {UDIMTile{3, 0}, floodTestImage(8, 8, ImageFormat::R8, 255)}},
                                              vec4(1.5f, 0.5f, 0, 0), 0.5f, false, true);
    EXPECT_EQ(floodTestCount(placed[UDIMTile{3, 0}], 0, 8, 0, 8), 64);
    EXPECT_EQ(floodTestCount(placed[UDIMTile{0, 0}], 0, 8, 0, 8), 0);
}

} // namespace
} // namespace qorv
