/*
 * Exercises the spline's evaluation, search, rasterising and storage, then the images and shared
 * profile that ContourData derives from it. Block cases run through bezierBlockBytes and
 * bezierReadBytes, which put a second block behind the profile to show that reading goes on
 * correctly after it. JSON and ContourData cases work on files in a BezierScratch folder or the
 * source folder, with AppFolderScope switching the program folder where the default profile is
 * looked up. Checks of that process-wide default run through expectInAFreshProcess, where each
 * failedCheck adds to the exit code. Hashes stand in for whole-profile comparisons throughout.
 */
#include "spline/BezierSpline.h"
#include "spline/ContourData.h"

#include "core/FileSystem.h"
#include "core/Hash.h"
#include "core/JSONObject.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

using BezierBytes = std::vector<uint8_t>;

BezierSpline bezierDefault()
{
    BezierSpline s;
    s.resetToDefault();
    return s;
}

// One block "Prof" written by fill, then a trailing block that must survive.
BezierBytes bezierBlockBytes(const std::function<void(WriteBlock&)>& fill)
{
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream);
    {
        WriteBlock block("Prof", serializer);
        fill(block);
        block.commit();
    }
    WriteBlock after("After", serializer);
    after.write("value", uint32_t(77));
    after.commit();
    // Copied out because the stream is local and ends with this function.
    return BezierBytes(stream.data, stream.data + stream.length());
}

// Reads the profile into a spline that may already hold vertices, which lets callers check what
// survives damaged input. The trailing value 77 is found if the profile block, however odd its
// fields, did not upset the position of the next block.
void bezierReadBytes(const BezierBytes& bytes, BezierSpline& into)
{
    MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&stream);
    {
        ReadBlock block("Prof", serializer);
        into.read(block);
    }
    ReadBlock after("After", serializer);
    uint32_t value = 0;
    EXPECT_TRUE(after.read("value", &value));
    EXPECT_EQ(value, 77u);
}

// A folder of this test's own, removed afterwards.
struct BezierScratch {
    BezierScratch()
    {
        // An unset or empty HOME falls back to /tmp.
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/bezier-XXXXXX";
        // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder
        // name afterwards. path is set on success alone.
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~BezierScratch()
    {
        // The error_code overload reports a failed removal through ec instead of throwing a
        // filesystem error out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string file = path + "/" + name;
        // Lets name contain folders, such as data/splineProfile/Default.json. Folders that already
        // exist are no error.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Opening it also truncates an existing file, which the cases that
        // rewrite one name rely on.
        std::ofstream(file) << text;
        return file;
    }
    std::string path;
};

// The program folder for one case, put back afterwards: later cases find their data
// files (the interface images among them) where the test program started.
struct AppFolderScope {
    // saved is filled in the initialiser list, before the body changes the folder it has to
    // remember.
    explicit AppFolderScope(const std::string& folder) : saved(FileSystem::getAppDirectory())
    {
        // Cases assert this flag first, as their lookups would otherwise run against the previous
        // folder.
        set = FileSystem::setAppDirectory(folder.c_str());
    }
    ~AppFolderScope() { FileSystem::setAppDirectory(saved.c_str()); }
    std::string saved;
    bool set = false;
};

// The default profile is read once per process and then kept, so what the shared copies
// hold depends on which case asked first: check them in a process of their own.
// checks returns the number of failed checks, having said each on stderr.
void expectInAFreshProcess(const std::function<int()>& checks)
{
    // Held as a string of its own because the flag is overwritten next; other death tests in the
    // program get their style back below.
    const std::string style = ::testing::FLAGS_gtest_death_test_style;
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style GoogleTest starts the test program again and runs the case up to
    // this statement, so statics begin unset and setup before the call happens in both processes.
    // The exit code is the number of failures: two failed checks exit with 2 and the expectation
    // fails. _Exit ends the child without running destructors.
    EXPECT_EXIT(std::_Exit(checks()), ::testing::ExitedWithCode(0), "");
    ::testing::FLAGS_gtest_death_test_style = style;
}

// Returns a number rather than using an EXPECT macro, because the child process reports through
// its exit code. Callers add the results together.
int failedCheck(bool ok, const char* what)
{
    if (!ok)
        std::fprintf(stderr, "failed: %s\n", what);
    return ok ? 0 : 1;
}

void expectNear(vec2 a, vec2 b, float tolerance = 1e-6f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

// Pins the default profile to a fixed hash, then checks both ends of the parameter range and that
// the mirrored flag counts towards the hash.
TEST(BezierSpline, DefaultProfileEvaluatesAndHashesAsStored)
{
    const BezierSpline s = bezierDefault();
    ASSERT_EQ(s.vertices.size(), 2u);
    EXPECT_TRUE(s.mirrored);
    // From a Python FNV-1 over the documented byte order of this profile.
    EXPECT_EQ(s.getHash(Hash::Basis), 0x297383538b0b38bbull);
    // By symmetry the middle of the parameter range is also the middle of the profile.
    expectNear(s.evaluate(0.5f), vec2(0.5f, 0.5f));
    // NaN fails the t > 0 test just as the negative values do, so it gives the first vertex rather
    // than an undefined segment number.
    for (float t : {0.0f, -1.0f, -INFINITY, NAN}) {
        EXPECT_EQ(s.evaluate(t).x, 0.0f);
        EXPECT_EQ(s.evaluate(t).y, 0.5f);
    }
    for (float t : {1.0f, 2.5f, INFINITY}) {
        EXPECT_EQ(s.evaluate(t).x, 1.0f);
        EXPECT_EQ(s.evaluate(t).y, 0.5f);
    }
    BezierSpline changed = s;
    changed.mirrored = false;
    EXPECT_NE(changed.getHash(Hash::Basis), s.getHash(Hash::Basis));
    // Without vertices evaluate answers (0, 0) before it looks at t.
    EXPECT_EQ(BezierSpline().evaluate(0.3f).x, 0.0f);
}

// Compares evaluateSegment with the cubic written out in Bernstein form, an independent route to
// the same point, and then checks how segments are chosen.
TEST(BezierSpline, SegmentsFollowTheCubicAndOneVertexIsAPoint)
{
    BezierSpline s;
    s.vertices.push_back({vec2(0, 0), vec2(0, 0), vec2(0.2f, 0.6f), true, true});
    s.vertices.push_back({vec2(1, 1), vec2(-0.1f, 0.3f), vec2(0.5f, 0), true, true});
    s.vertices.push_back({vec2(2, 0), vec2(0, 0.4f), vec2(0, 0), true, true});
    // The control points as absolute positions: p1 is (0, 0) + (0.2, 0.6) and p2 is (1, 1) +
    // (-0.1, 0.3).
    const vec2 p0(0, 0), p1(0.2f, 0.6f), p2(0.9f, 1.3f), p3(1, 1);
    // 1.5 lies outside the segment on purpose: the local parameter is not clamped, so the cubic
    // must continue past p3.
    for (float t : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f, 1.5f}) {
        const float s1 = 1 - t;
        const vec2 want = p0 * (s1 * s1 * s1) + p1 * (3 * s1 * s1 * t) + p2 * (3 * s1 * t * t) + p3 * (t * t * t);
        // Looser than the default tolerance, since the two forms round differently.
        expectNear(s.evaluateSegment(0, t), want, 1e-5f);
    }
    // Global 0.75 is local 0.5 of the second segment.
    expectNear(s.evaluate(0.75f), s.evaluateSegment(1, 0.5f));
    // Three vertices make segments 0 and 1, so 2 is past the end and gives the last position.
    expectNear(s.evaluateSegment(2, 0.3f), vec2(2, 0));

    BezierSpline one;
    // The handles are not zero, so the check would notice them leaking into the result of a lone
    // point.
    one.vertices.push_back({vec2(0.3f, 0.7f), vec2(1, 1), vec2(1, 1), true, true});
    for (float t : {-1.0f, 0.0f, 0.4f, 1.0f})
        expectNear(one.evaluate(t), vec2(0.3f, 0.7f));
}

// Takes a point on the curve, moves it slightly and expects the search to come back close to it.
// Positions are compared rather than parameters, as the search works on chords and need not return
// the t it started from.
TEST(BezierSpline, ClosestParameterLandsNearTheCurve)
{
    const BezierSpline s = bezierDefault();
    BezierSpline bent;
    // With control points (0, 0), (0, 0.5), (1, 0.5) and (1, 0) this is an arch, which brings in
    // chords of changing direction and length.
    bent.vertices.push_back({vec2(0, 0), vec2(0, 0), vec2(0, 0.5f), true, true});
    bent.vertices.push_back({vec2(1, 0), vec2(0, 0.5f), vec2(0, 0), true, true});
    for (const BezierSpline* spline : std::initializer_list<const BezierSpline*>{&s, &bent}) {
        for (float t : {0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f}) {
            const vec2 on = spline->evaluate(t);
            // The offset of 0.001 is well inside the 0.005 allowed below, which leaves room for
            // the chord approximation.
            const float found = spline->solveForClosestT(on + vec2(0.0f, 0.001f));
            EXPECT_GE(found, 0.0f);
            EXPECT_LE(found, 1.0f);
            const vec2 d = spline->evaluate(found) - on;
            EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y), 0.005f) << t;
        }
    }
}

TEST(BezierSpline, ColumnsKeepTheLowestOrHighestCrossingPoint)
{
    // Filled with -5 so that written and untouched members can be told apart.
    std::vector<vec2> out(8, vec2(-5, -5));
    BezierSpline().solveForAllXY(out.data(), 8, 16, false);
    for (const vec2& p : out) {
        EXPECT_EQ(p.y, 1000000.0f);
        EXPECT_EQ(p.x, -5.0f); // x is not reset
    }

    // A straight rise, then a drop straight down inside column 3 (x = 3/7), then flat.
    BezierSpline s;
    // With 8 columns the scaled x is 3/7 * 7 = 3, so the drop sits exactly on column 3.
    const float x3 = 3.0f / 7.0f;
    // Handles at a third of each straight span: samples evenly spaced along it.
    const vec2 rise(x3 / 3.0f, 0.3f), run((1.0f - x3) / 3.0f, 0.0f);
    s.vertices.push_back({vec2(0, 0), vec2(0, 0), rise, true, true});
    s.vertices.push_back({vec2(x3, 0.9f), -rise, vec2(0, 0), true, true});
    s.vertices.push_back({vec2(x3, 0.2f), vec2(0, 0), run, true, true});
    s.vertices.push_back({vec2(1, 0.2f), -run, vec2(0, 0), true, true});
    for (bool keepMax : {false, true}) {
        // Four steps put the samples of the flat part at scaled x 3, 4, 5, 6 and 7, one per
        // column.
        s.solveForAllXY(out.data(), 8, 4, keepMax);
        // Column 3 sees only the end samples of the rise (0.9) and of the flat part
        // (0.2); the vertical drop adds nothing.
        EXPECT_NEAR(out[3].y, keepMax ? 0.9f : 0.2f, 1e-6f);
        // The same 0 comes about in two ways: without keepMax the first sample's height replaces
        // 1,000,000, while with keepMax that height is not above the starting 0 and the slot stays
        // as it was.
        EXPECT_EQ(out[0].y, 0.0f);
        EXPECT_NEAR(out[6].y, 0.2f, 1e-6f);
    }

    // Only a vertical segment: nothing reaches any column.
    BezierSpline vertical;
    // Every sample has x = 0.5, which scales to 3.5 and rounds to column 4, so each pair falls in
    // one column and is passed over. The starting 0 of keepMax remains although the curve reaches
    // a height of 1.
    vertical.vertices.push_back({vec2(0.5f, 0), vec2(0, 0), vec2(0, 0), true, true});
    vertical.vertices.push_back({vec2(0.5f, 1), vec2(0, 0), vec2(0, 0), true, true});
    vertical.solveForAllXY(out.data(), 8, 32, true);
    for (const vec2& p : out)
        EXPECT_EQ(p.y, 0.0f);

    // Points that are not finite, or far off, neither crash nor land.
    BezierSpline broken = bezierDefault();
    // NaN spreads through the blends, as NaN times 0 is still NaN, and pairs with such a sample
    // are skipped.
    broken.vertices[0].right = vec2(NAN, 0);
    broken.vertices[1].pos = vec2(1e30f, 0.5f);
    broken.solveForAllXY(out.data(), 8, 16, false);
    for (const vec2& p : out)
        EXPECT_FALSE(std::isnan(p.y));
}

// Round-trips a profile through a block, looks at the stored form directly, then feeds read a
// series of incomplete blocks.
TEST(BezierSpline, BlockRoundTripAndItsDamage)
{
    BezierSpline s = bezierDefault();
    // The two vertices get different flag words, 3 and 2, so swapped bits or a repeated first word
    // would show.
    s.vertices[1].mirrorAngle = false;
    s.vertices[1].mirrorPos = true;
    s.vertices[0].pos = vec2(0.1f, 0.25f);
    s.mirrored = false;
    const BezierBytes bytes = bezierBlockBytes([&](WriteBlock& b) { s.write(b); });
    {
        MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
        Serializer serializer(&stream);
        ReadBlock block("Prof", serializer);
        uint32_t flags[2] = {};
        ASSERT_TRUE(block.read("flags", flags, 2));
        EXPECT_EQ(flags[0], 3u);
        EXPECT_EQ(flags[1], 2u);
        ASSERT_NE(block.findField("handles"), nullptr);
        // Two vertices of 12 floats at 4 bytes each: 2 * 12 * 4 = 96.
        EXPECT_EQ(block.findField("handles")->size, 96u);
    }
    BezierSpline back;
    bezierReadBytes(bytes, back);
    // One comparison covers the count, the positions, the handles, the flags and mirrored.
    EXPECT_EQ(back.getHash(Hash::Basis), s.getHash(Hash::Basis));
    EXPECT_FALSE(back.vertices[1].mirrorAngle);
    EXPECT_TRUE(back.vertices[1].mirrorPos);

    // An empty spline writes only its count, and reading that keeps what was there.
    const BezierBytes empty = bezierBlockBytes([](WriteBlock& b) { BezierSpline().write(b); });
    {
        MemoryReadStream stream(empty.data(), int64_t(empty.size()));
        Serializer serializer(&stream);
        ReadBlock block("Prof", serializer);
        // The single field is numVerts; write returns before the others.
        EXPECT_EQ(block.fieldsHeld(), 1u);
    }

    struct Case {
        // Printed with a failure to tell which table entry it came from.
        const char* what;
        std::function<void(WriteBlock&)> fill;
        size_t vertices; // 0: the spline keeps its own
        bool mirrored;
    };
    // One vertex in the stored layout: pos (0.2, 0.3) at index 0, left zero at index 4, right
    // (0.1, 0) at index 8.
    const float handles[12] = {0.2f, 0.3f, 0, 0, 0, 0, 0, 0, 0.1f, 0, 0, 0};
    const std::vector<Case> cases = {
        {"empty", [](WriteBlock& b) { BezierSpline().write(b); }, 0, true},
        {"no count", [&](WriteBlock& b) { b.write("handles", handles, 12); }, 0, true},
        {"count beyond the handles",
         [&](WriteBlock& b) {
             // The request is cut to kMaxVertices and then to the 48 bytes present, so one vertex
             // is read and no memory is set aside for the claimed two million.
             b.write("numVerts", uint32_t(2000000));
             b.write("handles", handles, 12);
         },
         1, true},
        {"count without handles", [](WriteBlock& b) { b.write("numVerts", uint32_t(5)); }, 0, true},
        {"no flags, no mirror",
         [&](WriteBlock& b) {
             b.write("numVerts", uint32_t(1));
             b.write("handles", handles, 12);
         },
         1, true},
        {"short flags",
         [&](WriteBlock& b) {
             b.write("numVerts", uint32_t(1));
             b.write("handles", handles, 12);
             // Two bytes hold no complete 32-bit word: 2 / 4 is 0. The flags then count as missing
             // and both default to set.
             b.write("flags", uint16_t(0));
             b.write("mirror", false);
         },
         1, false},
    };
    for (const Case& c : cases) {
        BezierSpline target = bezierDefault();
        // The third vertex makes three outcomes distinct: 3 means kept, 2 a reset to the default
        // and 1 read from the block. Its flags are false, so flags found true below did not come
        // from it.
        target.vertices.push_back({vec2(0.5f, 0.9f), vec2(), vec2(), false, false});
        bezierReadBytes(bezierBlockBytes(c.fill), target);
        if (c.vertices == 0) {
            EXPECT_EQ(target.vertices.size(), 3u) << c.what;
            continue;
        }
        ASSERT_EQ(target.vertices.size(), c.vertices) << c.what;
        expectNear(target.vertices[0].pos, vec2(0.2f, 0.3f));
        expectNear(target.vertices[0].right, vec2(0.1f, 0));
        EXPECT_TRUE(target.vertices[0].mirrorAngle && target.vertices[0].mirrorPos) << c.what;
        EXPECT_EQ(target.mirrored, c.mirrored) << c.what;
    }
}

// Covers the JSON form: a full round trip, writing into an existing object, refusals that change
// nothing, omitted members and the limit on points.
TEST(BezierSpline, JSONRoundTripDefaultsAndRefusals)
{
    BezierSpline s = bezierDefault();
    // Both changed flags differ from what fromJSON and a new spline assume, so a key that is not
    // written or read would alter the hash.
    s.vertices[0].mirrorPos = false;
    s.mirrored = false;
    const JSONObject json = s.toJSON(JSONObject());
    BezierSpline back;
    ASSERT_TRUE(back.fromJSON(json));
    EXPECT_EQ(back.getHash(Hash::Basis), s.getHash(Hash::Basis));

    // Written into a given object beside what it holds.
    JSONObject holder;
    holder.initStorage();
    holder.set("name", "kept");
    const JSONObject into = bezierDefault().toJSON(holder);
    std::string name;
    EXPECT_TRUE(into.get("name", name));
    EXPECT_EQ(name, "kept");
    // toJSON received holder by value, and the points still show up in it: the copy refers to the
    // same node.
    EXPECT_TRUE(holder.hasObject("points"));

    BezierScratch scratch;
    struct Case {
        const char* what;
        const char* text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"no points", R"({"mirrored": false})", false},
        {"points not an array", R"({"points": {"pos": {"x": 1}}})", false},
        {"infinite", R"({"points": [{"pos": {"x": 1e999, "y": 0}}]})", false},
        {"defaults", R"({"points": [{"pos": {"y": 0.7}, "left": {"x": 0.25}, "right": {"x": 0.5, "y": 0.5}}]})", true},
    };
    for (const Case& c : cases) {
        BezierSpline target = bezierDefault();
        const uint64_t before = target.getHash(Hash::Basis);
        // The cases reuse one file name, each overwriting the text of the one before.
        const JSONObject parsed(scratch.write("case.json", c.text).c_str());
        // Shows that the text itself parsed, so a refusal below is the decision of fromJSON and
        // not of the parser.
        ASSERT_TRUE(parsed.isValid()) << c.what;
        EXPECT_EQ(target.fromJSON(parsed), c.accepted) << c.what;
        if (!c.accepted) {
            // The hash also covers mirrored, which the first case sets to false in its text: a
            // refused object must not pass even that on.
            EXPECT_EQ(target.getHash(Hash::Basis), before) << c.what;
            continue;
        }
        ASSERT_EQ(target.vertices.size(), 1u);
        const BezierVertex& v = target.vertices[0];
        expectNear(v.pos, vec2(0, 0)); // no "x": the whole vector skipped
        expectNear(v.left, vec2(0.25f, 0)); // no "y": zero kept
        expectNear(v.right, vec2(0.5f, 0.5f));
        EXPECT_TRUE(v.mirrorAngle && v.mirrorPos);
        // The text has no "mirrored" key, so the value from before the call stays.
        EXPECT_TRUE(target.mirrored);
    }

    std::string many = R"({"points": [)";
    // 5000 points exceed the limit of 4096; the surplus is dropped and the call still succeeds.
    for (int i = 0; i < 5000; ++i)
        many += std::string(i ? "," : "") + R"({"pos": {"x": 0.5, "y": 0.5}})";
    many += "]}";
    BezierSpline capped;
    EXPECT_TRUE(capped.fromJSON(JSONObject(scratch.write("many.json", many).c_str())));
    EXPECT_EQ(capped.vertices.size(), size_t(BezierSpline::kMaxVertices));
}

// ---- ContourData ----

uint16_t contourChannel(const SmartReference<Image>& image, uint32_t x, uint32_t y, int channel)
{
    // Texels are four 16-bit channels, stored row after row without padding: channel 3 of x = 2 in
    // row 0 is element 2 * 4 + 3 = 11.
    const uint16_t* texels = reinterpret_cast<const uint16_t*>(image->getData());
    return texels[(size_t(y) * ContourData::kContourWidth + x) * 4 + size_t(channel)];
}

uint8_t thumbnailGrey(const ContourData& data, uint32_t column, uint32_t row)
{
    // Texels take four bytes here, and the first stands for the grey. With a width of 64, column 2
    // of row 1 starts at byte (64 + 2) * 4 = 264.
    return data.thumbnailImage->getData()[(size_t(row) * ContourData::kThumbnailSize + column) * 4];
}

// Checks the shared default in a child process, then builds the same images here from the profile
// file directly, so this part does not depend on the state of the shared copies.
TEST(ContourData, DefaultProfileFromTheDataFolder)
{
    AppFolderScope app(BEZIER_TEST_SOURCE_DIR);
    ASSERT_TRUE(app.set);
    expectInAFreshProcess([] {
        const ContourData data = ContourData::defaultContourData();
        return failedCheck(ContourData::defaultContour().getHash(Hash::Basis) ==
                               bezierDefault().getHash(Hash::Basis),
                           "the shared profile is the data folder's") +
               failedCheck(data.splineHash == 0x297383538b0b38bbull, "the shared data is made from it") +
               failedCheck(data.thumbnailImage &&
                               ContourData::defaultContourData().thumbnailImage.get() == data.thumbnailImage.get(),
                           "the shared data is made once");
    });

    BezierSpline fromFile;
    ASSERT_TRUE(fromFile.fromJSON(JSONObject((std::string(BEZIER_TEST_SOURCE_DIR) +
                                              "/data/splineProfile/Default.json").c_str())));
    EXPECT_EQ(fromFile.getHash(Hash::Basis), bezierDefault().getHash(Hash::Basis));
    const ContourData data = ContourData::generateContourData(fromFile, false);
    EXPECT_EQ(data.splineHash, 0x297383538b0b38bbull);
    ASSERT_TRUE(data.thumbnailImage);
    EXPECT_EQ(data.thumbnailImage->getWidth(), 64u);
    // Half height: rows up to 32 black, one soft row, white above.
    for (uint32_t c : {0u, 20u, 63u}) {
        EXPECT_EQ(thumbnailGrey(data, c, 10), 0);
        EXPECT_EQ(thumbnailGrey(data, c, 32), 0);
        EXPECT_EQ(thumbnailGrey(data, c, 34), 255);
    }

    const SmartReference<Image> contour = ContourData::generateContourImage(fromFile);
    ASSERT_TRUE(contour);
    EXPECT_EQ(contour->getFormat(), ImageFormat::RGBA16);
    for (uint32_t x : {0u, 100u, 255u, 511u}) {
        // Half of 65535 is 32767.5, and the tolerance of 2 leaves room for rounding either way.
        EXPECT_NEAR(contourChannel(contour, x, 0, 0), 32767, 2) << x;
        // Row 3 repeats row 0, as the profile varies along x alone.
        EXPECT_EQ(contourChannel(contour, x, 3, 0), contourChannel(contour, x, 0, 0));
        EXPECT_EQ(contourChannel(contour, x, 0, 2), 65535);
    }
    // A flat profile: arc length grows evenly, so its slope is constant.
    EXPECT_EQ(contourChannel(contour, 0, 0, 1), 0);
    EXPECT_EQ(contourChannel(contour, 511, 0, 1), 65535);
    // Column 256 of 0 to 511 should hold 256 / 511 * 65535, about 32832. Neighbouring columns
    // differ by about 128, so the tolerance is half a column.
    EXPECT_NEAR(contourChannel(contour, 256, 0, 1), 32832, 64);
    EXPECT_NEAR(contourChannel(contour, 200, 0, 3), 0.1 * 65535, 200);
}

// Starts from a program folder without a default profile and adds the file while running.
// Afterwards it checks that an empty profile and one above full height give the same images.
TEST(ContourData, MissingDefaultAndHighProfilesGiveFullHeight)
{
    BezierScratch scratch;
    AppFolderScope app(scratch.path);
    ASSERT_TRUE(app.set);
    expectInAFreshProcess([&scratch] {
        // These checks come before the file is written, so they see the lookup fail at least once;
        // the ones after it show that a failure is not remembered.
        int failed = failedCheck(ContourData::defaultContour().vertices.empty(), "no file gives an empty profile") +
                     failedCheck(ContourData::defaultContourData().splineHash == BezierSpline().getHash(Hash::Basis),
                                 "no file gives the empty profile's data");
        // Written while running: the next call finds it.
        scratch.write("data/splineProfile/Default.json", bezierDefault().toJSON(JSONObject()).toString());
        failed += failedCheck(ContourData::defaultContour().vertices.size() == 2u, "a file written later is read") +
                  failedCheck(ContourData::defaultContourData().splineHash == 0x297383538b0b38bbull,
                              "a file written later makes the data");
        // The fresh process leaves without running destructors.
        std::error_code ec;
        // The child ran the setup above itself and so has a scratch folder of its own, which it
        // must remove here.
        std::filesystem::remove_all(scratch.path, ec);
        return failed;
    });

    BezierSpline high;
    high.mirrored = false;
    // The control points have heights 1.5, 2.5, 2.2 and 1.2. A cubic stays within the hull of its
    // control points, so the whole curve lies above 1.
    high.vertices.push_back({vec2(0, 1.5f), vec2(), vec2(0.2f, 1), true, true});
    high.vertices.push_back({vec2(1, 1.2f), vec2(-0.2f, 1), vec2(), true, true});
    for (const BezierSpline& s : {BezierSpline(), high}) {
        const ContourData data = ContourData::generateContourData(s, true);
        EXPECT_FALSE(data.contourTexture);
        ASSERT_TRUE(data.thumbnailImage);
        // The strides visit a spread of texels, including column and row 63, instead of the full
        // image.
        for (uint32_t c = 0; c < 64; c += 9)
            for (uint32_t r = 0; r < 64; r += 7)
                EXPECT_EQ(thumbnailGrey(data, c, r), 0);
        const SmartReference<Image> contour = ContourData::generateContourImage(s);
        for (uint32_t x = 0; x < 512; x += 31)
            EXPECT_EQ(contourChannel(contour, x, 0, 0), 65535);
    }
}

// Follows one path through the cache: first load, repeat, changed file, forced reload, and a file
// that becomes readable later.
TEST(ContourData, PresetThumbnailsAreCachedByPath)
{
    BezierScratch scratch;
    BezierSpline bump = bezierDefault();
    bump.mirrored = false;
    // A height different from the default gives this file a hash that can be told from the one
    // written over it below.
    bump.vertices[1].pos.y = 0.9f;
    const std::string path = scratch.write("bump.json", bump.toJSON(JSONObject()).toString());

    const ContourData first = ContourData::generateThumbnailForProfile(path, false);
    ASSERT_TRUE(first.thumbnailImage);
    EXPECT_EQ(first.splineHash, bump.getHash(Hash::Basis));
    EXPECT_FALSE(first.contourTexture);
    const ContourData second = ContourData::generateThumbnailForProfile(path, false);
    // The same image address means the repeat came from the cache.
    EXPECT_EQ(second.thumbnailImage.get(), first.thumbnailImage.get());

    scratch.write("bump.json", bezierDefault().toJSON(JSONObject()).toString());
    // The file has changed on disk, but without force the cached result still answers with the old
    // hash.
    EXPECT_EQ(ContourData::generateThumbnailForProfile(path, false).splineHash, first.splineHash);
    const ContourData forced = ContourData::generateThumbnailForProfile(path, true);
    EXPECT_EQ(forced.splineHash, 0x297383538b0b38bbull);
    EXPECT_NE(forced.thumbnailImage.get(), first.thumbnailImage.get());
    // The forced result has replaced the cached one, so an ordinary call now returns its image.
    EXPECT_EQ(ContourData::generateThumbnailForProfile(path, false).thumbnailImage.get(), forced.thumbnailImage.get());

    // Unreadable: empty and not cached, so a file that appears later is picked up.
    const std::string later = scratch.path + "/later.json";
    const ContourData none = ContourData::generateThumbnailForProfile(later, false);
    EXPECT_FALSE(none.thumbnailImage);
    EXPECT_EQ(none.splineHash, 0u);
    // A JSON text cut off in the middle, to show that an unparsable file is treated like an absent
    // one.
    scratch.write("later.json", "{\"points\": [");
    EXPECT_FALSE(ContourData::generateThumbnailForProfile(later, false).thumbnailImage);
    scratch.write("later.json", bump.toJSON(JSONObject()).toString());
    // The path has now failed twice without force, so this load works because neither failure was
    // stored.
    EXPECT_TRUE(ContourData::generateThumbnailForProfile(later, false).thumbnailImage);
}

} // namespace
} // namespace qorv
