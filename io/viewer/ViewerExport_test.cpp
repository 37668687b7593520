/*
 * Exports small scenes with ViewerExport::write and checks the archives by passing Python
 * expressions to qvpakQuery, which returns one JSON text per expression; those texts are compared
 * literally, spaces included. Other tests call the record writer, the scene scale, the alerts or
 * the vector packing directly. Several tests change state that outlives a single export: the key
 * file path in Preferences::Global, the record writer's static encoder and the static thumbnail
 * hook. The order is the same throughout: build the scene, set the options, write, then query the
 * finished file.
 */
#include "io/viewer/ViewerExport.h"

#include "io/viewer/ViewerArchiveTestSupport.h"

#include "io/export/ExportTestSupport.h"
#include "app/Preferences.h"
#include "app/Progress.h"
#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Stream.h"
#include "render/post/PostEffect.h"
#include "scene/FogSceneObject.h"
#include "scene/LightSceneObject.h"
#include "io/viewer/ViewerExportMesh.h"
#include "io/viewer/ViewerMaterialMaps.h"
#include "geometry/Mesh.h"
#include "image/ImageEditor.h"
#include "image/Image.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "render/SkyRenderSettings.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

using testing::ExportSceneTest;


TEST_F(ViewerArchiveTest, RecordsSceneDocumentAndSignatureReadBack)
{
    // The keys must exist before the write, since the signature is made during the export; the
    // same file is later given to the reader to verify it.
    makeKeys();
    ViewerExport::Options o = options("scene.qvpak");
    o.title = "Ærøskøbing \"quoted\"";
    o.author = "Zoë";
    o.authorURL = "https://example.com/Zoë";
    ASSERT_TRUE(ViewerExport::write(o));
    const std::string keys = Preferences::Global.viewerSigningKeys;
    const std::vector<std::string> got = qvpakQuery(
        o.path, keys,
        {"s['errors']", "[e['name'] for e in s['entries']]", "s['entries'][-1]['flags']",
         "s['entries'][-2]['flags']", "s['signature']", "[k for k, v in s['scene']]",
         "[k for k, v in sc['metaData']]", "obj(sc['metaData'])['title']", "obj(sc['metaData'])['author']",
         "obj(sc['metaData'])['link']", "obj(sc['metaData'])['lqVersion']",
         "s['entries'][-1]['offset'] + len(entries[-1]['data']) + 14 + len('scene.json') + len('application/json') == s['size']"});
    EXPECT_EQ(got[0], "[]");
    // The signature record stands before the document it signs. The flag queries count from the
    // end: [-1] is scene.json with flags 2, [-2] the signature with flags 0.
    EXPECT_EQ(got[1], "[\"scene.json.sig\", \"scene.json\"]");
    EXPECT_EQ(got[2], "2");
    EXPECT_EQ(got[3], "0");
    EXPECT_EQ(got[4], "\"valid\"");
    EXPECT_EQ(got[5], "[\"metaData\", \"mainCamera\", \"Cameras\", \"lights\", \"sky\", \"meshes\", \"materials\"]");
    EXPECT_EQ(got[6], "[\"title\", \"author\", \"link\", \"lqVersion\", \"date\"]");
    EXPECT_EQ(got[7], "\"\\u00c6r\\u00f8sk\\u00f8bing \\\"quoted\\\"\"");
    EXPECT_EQ(got[8], "\"Zo\\u00eb\"");
    EXPECT_EQ(got[9], "\"https://example.com/Zo__\"");
    // Title and author keep their non-ASCII letters, the link does not: "ë" is two bytes in UTF-8
    // and each became an underscore, hence "Zo__".
    EXPECT_EQ(got[10], "5022");
    // The document's record must end exactly at the end of the file. The 14 in the query is one
    // byte after each of the two strings plus three 32-bit fields, 2 + 12, the header layout that
    // CompressionIsKeptOnlyWhenItSavesEnough checks too.
    EXPECT_EQ(got[11], "true");

    // One changed byte of the document and the signature no longer holds.
    std::fstream file(o.path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The search works on the raw file because the document is stored as plain, uncompressed text.
    const size_t at = all.find("\"lqVersion\":5022");
    ASSERT_NE(at, std::string::npos);
    // The quoted key takes 11 bytes and the colon one, so at + 12 is the '5' and at + 13 the '0':
    // 5022 becomes 5122. Length and JSON syntax stay intact, so only the signature can notice. The
    // seek is also needed between reading and writing on one file stream.
    file.seekp(static_cast<std::streamoff>(at + 13));
    file.put('1');
    // Closing flushes the changed byte before the reader opens the file by its path.
    file.close();
    EXPECT_EQ(qvpakQuery(o.path, keys, {"s['signature']"})[0], "\"invalid\"");
}

// Signing is optional: with a key file that is absent, malformed or too weak the export still
// succeeds, the archive reads back as unsigned and a message says so.
TEST_F(ViewerArchiveTest, UnusableKeyFilesLeaveTheDocumentUnsigned)
{
    struct Case {
        const char* what;
        const char* text;  // null: no file
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"not JSON", "{pairs"},
        {"one pair", "{\"pairs\":[{\"modulus\":\"ab\",\"privateExponent\":\"01\",\"shift\":40}]}"},
        {"short modulus",
         "{\"pairs\":[{\"modulus\":\"ab\",\"privateExponent\":\"01\",\"shift\":40},"
         "{\"modulus\":\"ab\",\"privateExponent\":\"01\",\"shift\":50}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing first gives the "missing" case a folder without a key file;
        // std::filesystem::remove returns false, without throwing, when there is nothing to
        // remove.
        std::filesystem::remove(Preferences::Global.viewerSigningKeys);
        if (c.text)
            std::ofstream(Preferences::Global.viewerSigningKeys) << c.text;
        // Two captures are open at once because the test accepts the message in either of them.
        testing::LogCapture log(false);
        testing::LogCapture errors(true);
        const ViewerExport::Options o = options("unsigned.qvpak");
        ASSERT_TRUE(ViewerExport::write(o));
        EXPECT_EQ(qvpakQuery(o.path, "", {"s['signature']"})[0], "\"unsigned\"");
        EXPECT_TRUE(log.contains("is not signed") || errors.contains("is not signed"));
    }

    // No key file named at all.
    Preferences::Global.viewerSigningKeys.clear();
    testing::LogCapture log(false);
    testing::LogCapture errors(true);
    const ViewerExport::Options o = options("nokeys.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    EXPECT_EQ(qvpakQuery(o.path, "", {"s['signature']"})[0], "\"unsigned\"");
    EXPECT_TRUE(log.contains("is not signed") || errors.contains("is not signed"));
}

TEST_F(ViewerArchiveTest, DefaultKeyFileSitsInThePerUserFolder)
{
    // A fresh record names "<per-user folder>/viewer-keys.json"; keys made there sign.
    std::string userFolder;
    ASSERT_TRUE(FileSystem::getUserDirectory(userFolder, FileSystem::AppDirectoryName));
    ASSERT_TRUE(FileSystem::createFolder(userFolder.c_str()));
    // Only this field comes from a default-constructed record; the other global preferences keep
    // their values. The assertion on the next line stops the test before makeKeys could put keys
    // at an unexpected path.
    Preferences::Global.viewerSigningKeys = Preferences().viewerSigningKeys;
    ASSERT_EQ(Preferences::Global.viewerSigningKeys, userFolder + "/viewer-keys.json");
    makeKeys();
    const ViewerExport::Options o = options("default-keys.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    EXPECT_EQ(qvpakQuery(o.path, Preferences::Global.viewerSigningKeys, {"s['signature']"})[0], "\"valid\"");
}

TEST_F(ViewerArchiveTest, BadShiftCountsAreRefused)
{
    makeKeys();
    std::ifstream in(Preferences::Global.viewerSigningKeys);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is closed here because the same path is opened for writing below.
    in.close();
    // The second count must be above the first, both within 32..63.
    const size_t second = text.find("\"shift\": 52");
    ASSERT_NE(second, std::string::npos);
    // The searched text is 11 characters long, so exactly the count is exchanged. 40 lies within
    // 32..63 itself, which leaves the comparison with the first count as the reason for the
    // refusal. The search depends on makeKeys writing 52 as the second count, with a space after
    // the colon.
    text.replace(second, 11, "\"shift\": 40");
    std::ofstream(Preferences::Global.viewerSigningKeys) << text;
    const ViewerExport::Options o = options("shifts.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    EXPECT_EQ(qvpakQuery(o.path, "", {"s['signature']"})[0], "\"unsigned\"");
}

// Stands in for the real encoder: it ignores the data and returns a buffer whose length alone
// matters, so the keep-or-discard rule can be tested with exact sizes. A size not listed comes
// back at its own length, which saves nothing.
std::vector<uint8_t> viewerTestEncoderResult(const void*, uint64_t size)
{
    // The sizes of the compression rule's cases, keyed by the raw size.
    const uint64_t compressed = size == 200000 ? 40000 : size == 60000 ? 1000 : size == 10000000 ? 9800000 : size;
    return std::vector<uint8_t>(compressed, 0xAB);
}

TEST(ViewerArchiveRecords, CompressionIsKeptOnlyWhenItSavesEnough)
{
    struct Case {
        uint64_t size;
        bool compressed;
        uint32_t stored;
    };
    // Neither the bytes saved nor the ratio decides alone. 200000 to 40000 saves 160000 bytes, or
    // 80 percent, and is kept. 60000 to 1000 saves 98 percent but only 59000 bytes, and is
    // dropped. 10000000 to 9800000 saves 200000 bytes, more than the first case, but only 2
    // percent, and is dropped as well.
    const Case cases[] = {{200000, true, 40000}, {60000, false, 60000}, {10000000, false, 10000000}};
    // Put back even when a check below ends the test early.
    struct EncoderRestore {
        ViewerExport::ExportFile::Encoder previous = ViewerExport::ExportFile::sEncoder;
        ~EncoderRestore() { ViewerExport::ExportFile::sEncoder = previous; }
    } restore;
    // This assignment must follow the construction of restore, whose member initialiser reads the
    // encoder that its destructor puts back.
    ViewerExport::ExportFile::sEncoder = viewerTestEncoderResult;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> data(c.size, 7);
        ViewerArchiveVectorStream stream;
        ViewerExport::ExportFile file{"mesh0.dat", "model/qorv", 0};
        ASSERT_TRUE(file.write(stream, data.data(), data.size(), true, false));
        // A record is the name and the MIME type with one byte after each, then flags, stored size
        // and raw size as 32-bit values, then the data. Here the strings take 9 + 1 + 10 + 1 = 21
        // bytes, so the fields sit at 21, 25 and 29 and the data starts at 33.
        const size_t header = std::string("mesh0.dat").size() + 1 + std::string("model/qorv").size() + 1;
        EXPECT_EQ(viewerRecordU32(stream.bytes, header), c.compressed ? 1u : 0u);
        EXPECT_EQ(viewerRecordU32(stream.bytes, header + 4), c.stored);
        EXPECT_EQ(viewerRecordU32(stream.bytes, header + 8), c.size);
        // When compression is dropped the raw bytes are stored, so stored and raw size are equal
        // and the record grows by the full input.
        EXPECT_EQ(stream.bytes.size(), header + 12 + c.stored);
    }
}

TEST_F(ViewerArchiveTest, CompressedEntriesDecodeInTheIndependentReader)
{
    // Compressible but not trivially so, long enough for many dictionary restarts.
    std::vector<uint8_t> data(1300000);
    uint32_t state = 12345;
    for (size_t i = 0; i < data.size(); ++i) {
        // The unsigned arithmetic wraps modulo 2^32 and the seed is fixed, so each run makes the
        // same bytes. Two of the state's high bits disturb the low two bits of a pattern that
        // repeats every 251 bytes.
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<uint8_t>((i % 251) ^ ((state >> 24) & 3));
    }
    const std::string path = folder / "lzw.qvpak";
    {
        // The block ends the stream's life after the commit and before the reader opens the path.
        AtomicFileStream stream(path.c_str());
        ViewerExport::ExportFile file{"sky.dat", "image/derp", 0};
        ASSERT_TRUE(file.write(stream, data.data(), data.size(), true, false));
        ASSERT_TRUE(stream.commit());
    }
    // The query finds this file by cutting the five letters "qvpak" off the archive's path and
    // adding "raw", so both files need the same stem and folder.
    const std::string raw = folder / "lzw.raw";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    const std::vector<std::string> got = qvpakQuery(
        path, "", {"s['errors']", "s['entries'][0]['flags']", "entries[0]['data'] == open(sys.argv[2][:-5] + 'raw', 'rb').read()",
                   "s['entries'][0]['stored'] < s['entries'][0]['raw']"});
    EXPECT_EQ(got[0], "[]");
    EXPECT_EQ(got[1], "1");
    EXPECT_EQ(got[2], "true");
    EXPECT_EQ(got[3], "true");
}

TEST(ViewerArchiveRecords, EntriesThatCannotFitThirtyTwoBitFieldsFail)
{
    uint8_t byte = 0;
    ViewerArchiveVectorStream stream;
    ViewerExport::ExportFile big{"mesh0.dat", "model/qorv", 0};
    // The size alone decides; the data is never read.
    EXPECT_FALSE(big.write(stream, &byte, uint64_t(1) << 32, true, false));
    EXPECT_TRUE(stream.bytes.empty());

    // This stream begins 40 bytes short of 2^32. The size of 64 fits its field easily, but the
    // data alone would run past the limit, so the position has to be checked as well as the size.
    ViewerArchiveVectorStream deep((int64_t(1) << 32) - 40);
    ViewerExport::ExportFile late{"mesh1.dat", "model/qorv", 0};
    std::vector<uint8_t> data(64, 1);
    EXPECT_FALSE(late.write(deep, data.data(), data.size(), false, false));
    EXPECT_TRUE(deep.bytes.empty());
}

TEST(ViewerArchiveRecords, SceneScaleFitsTheSceneWithinTenUnits)
{
    const float inf = INFINITY;
    struct Case {
        float minimum[3], maximum[3];
        float scale;
    };
    // The scale is 10 divided by the largest absolute coordinate, not by the extent. The first box
    // gives 10 / 250 = 0.04, where its width of 260 would give about 0.038; the second gives 10 /
    // 5 = 2, where its depth of 8 would give 1.25. Where the quotient would be zero, infinite or
    // not a number, the scale falls back to 1.
    const Case cases[] = {
        {{-250, 0, 0}, {10, 20, 30}, 0.04f},
        {{-1, -2, -3}, {1, 2, 5}, 2.0f},
        {{0, 0, 0}, {0, 0, 0}, 1.0f},
        {{inf, inf, inf}, {-inf, -inf, -inf}, 1.0f},  // an empty scene
        {{NAN, 0, 0}, {1, 1, 1}, 1.0f},
        {{-1e-44f, 0, 0}, {0, 0, 0}, 1.0f},  // 10 / L overflows
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ViewerExport::sceneScaleForBounds(c.minimum, c.maximum), c.scale) << c.minimum[0];
}

TEST_F(ViewerArchiveTest, HTMLPageKeepsTitleAndArchiveNameIntact)
{
    EXPECT_EQ(ViewerExport::htmlPath("/a/b/scene.qvpak"), "/a/b/scene.html");
    // A dot in a folder name is not an extension: with none on the file itself, ".html" is
    // appended instead of replacing text after the last dot.
    EXPECT_EQ(ViewerExport::htmlPath("/a.b/scene"), "/a.b/scene.html");

    ViewerExport::Options o = options("it's #1 ü.qvpak");
    o.html = true;
    // A title that closes its own element shows whether the page escapes it: the checker must read
    // the whole text back as the title.
    o.title = "</title><script>alert(1)</script> & ü";
    o.width = 640;
    o.height = 360;
    o.fullframeHTML = true;
    ASSERT_TRUE(ViewerExport::write(o));
    int status = -1;
    const std::string page = ViewerExport::htmlPath(o.path);
    // The small program runs the checker on the page, undoes the percent-encoding of the archive
    // name in the embed call and prints the result with sorted keys, so one fixed string can be
    // compared. After "-c", sys.argv[1] is the checker and sys.argv[2] the page.
    const std::string code = "import json, subprocess, sys, urllib.parse\n"
                             "r = json.loads(subprocess.check_output([sys.executable, sys.argv[1], sys.argv[2]]))\n"
                             "r['embed'][0] = urllib.parse.unquote(r['embed'][0])\n"
                             "print(json.dumps(r, sort_keys=True))\n";
    const std::string out = testing::runTool(
        {"/usr/bin/python3", "-c", code, viewerSourceDir() + "/tests/viewer/check_html.py", page}, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "{\"embed\": [\"it's #1 \\u00fc.qvpak\", {\"autoStart\": true, \"fullFrame\": true, \"height\": 360, "
              "\"pagePreset\": false, \"width\": 640}], \"endsWithNewline\": true, \"lines\": 13, "
              "\"title\": \"</title><script>alert(1)</script> & \\u00fc\"}\n");
}

TEST_F(ViewerArchiveTest, FailuresWriteNothingAndKeepAnOlderArchive)
{
    ViewerExport::Options o = options("kept.qvpak");
    // The temporary stream closes at the end of the statement, so the old content is complete on
    // disk before the first export tries to replace it.
    std::ofstream(o.path) << "older";
    ViewerExport::Options noScene = o;
    noScene.scene = nullptr;
    EXPECT_FALSE(ViewerExport::write(noScene));
    ViewerExport::Options noCamera = o;
    // An id this far above the fixture camera's own is meant to match no camera in the scene.
    noCamera.cameraID = camera->id + 100000;
    EXPECT_FALSE(ViewerExport::write(noCamera));
    std::ifstream in(o.path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "older");

    // Root may create files whatever the folder's mode says, so this part would not fail for root
    // and is skipped. For others, 0500 allows listing and entering the folder but not creating a
    // file in it.
    if (geteuid() != 0) {
        const std::filesystem::path locked(folder / "locked");
        std::filesystem::create_directory(locked);
        chmod(locked.c_str(), 0500);
        ViewerExport::Options readOnly = options("locked/scene.qvpak");
        testing::LogCapture log;
        EXPECT_FALSE(ViewerExport::write(readOnly));
        EXPECT_TRUE(log.contains("cannot write viewer archive"));
        chmod(locked.c_str(), 0700);
    }
    // Missing parent folders make the export fail; they are not created on the way.
    ViewerExport::Options missingFolder = options("no/such/folder/scene.qvpak");
    EXPECT_FALSE(ViewerExport::write(missingFolder));
}

TEST_F(ViewerArchiveTest, CamerasViewLimitsAndPost)
{
    camera->name = "Camera";
    CameraSceneObject* second = addCamera("Camera");
    CameraSceneObject* third = addCamera("Camera");
    addCamera("Odd \"name\"\n");
    // Default limits switch nothing on, so this camera's "limits" section must be present but
    // empty.
    camera->limits = CameraSceneObject::CameraLimits();
    second->limits.angleOn[0] = true;
    second->limits.minAngle[0] = -10.0f;
    second->limits.maxAngle[0] = 20.0f;
    second->limits.offset[0] = 5.0f;
    third->limits.farOn = true;
    third->limits.maxRadius = 4.0f;
    third->limits.panLock[1] = true;
    // Both cameras get the intensity 0.25, but only mode 1 lets it through: the second camera
    // exports grain 0.5, twice the intensity, and the third, with mode 0, exports 0.
    second->getPostEffect().filmGrainMode = 1;
    second->getPostEffect().filmGrainIntensity = 0.25f;
    third->getPostEffect().filmGrainMode = 0;
    third->getPostEffect().filmGrainIntensity = 0.25f;

    ViewerExport::Options o = options("cameras.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    // Sections are read as lists of key and value pairs, which keeps their order and repeated
    // keys. Three cameras share one name here, so they are picked by position; a lookup by name
    // could not tell them apart. For orbitRadius only the keys are kept, so its value is not
    // compared.
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"[k for k, v in sc['Cameras']]", "[k for k, v in obj(sc['mainCamera'])['view']]",
         "[k for k, v in obj(sc['mainCamera'])['post']]", "obj(obj(sc['Cameras'][0][1])['view'])['limits']",
         "obj(obj(sc['Cameras'][1][1])['view'])['limits']", "[[k, [p[0] for p in v] if k == 'orbitRadius' else v] for k, v in obj(obj(sc['Cameras'][2][1])['view'])['limits']]",
         "obj(obj(sc['Cameras'][1][1])['post'])['grain']", "obj(obj(sc['Cameras'][2][1])['post'])['grain']"});
    EXPECT_EQ(got[0], "[\"Camera\", \"Camera\", \"Camera\", \"Odd \\\"name\\\"\\n\"]");
    EXPECT_EQ(got[1], "[\"angles\", \"orbitRadius\", \"pivot\", \"fov\", \"limits\"]");
    EXPECT_EQ(got[2],
              "[\"toneMap\", \"brightness\", \"contrast\", \"bias\", \"saturation\", \"sharpen\", \"sharpenLimit\", "
              "\"bloomColor\", \"bloomSize\", \"vignette\", \"vignetteCurve\", \"grain\", \"grainSharpness\"]");
    EXPECT_EQ(got[3], "[]");
    EXPECT_EQ(got[4], "[[\"angles\", [[\"x\", [[\"min\", -10], [\"max\", 20], [\"offset\", 5]]]]]]");
    // One locked axis is enough for "pan" to list all three, while the orbit radius names only the
    // bound that is switched on.
    EXPECT_EQ(got[5], "[[\"orbitRadius\", [\"max\"]], [\"pan\", [[\"x\", false], [\"y\", true], [\"z\", false]]]]");
    EXPECT_EQ(got[6], "0.5");
    EXPECT_EQ(got[7], "0");

    // With animation the labels are unique.
    o.exportAnimations = true;
    ASSERT_TRUE(ViewerExport::write(o));
    // The first camera keeps its plain name and the later ones are numbered from 2; the odd name
    // is already unique and stays as it is.
    EXPECT_EQ(qvpakQuery(o.path, "", {"[k for k, v in sc['Cameras']]"})[0],
              "[\"Camera\", \"Camera_2\", \"Camera_3\", \"Odd \\\"name\\\"\\n\"]");
}


// Starts each test with no lights in the scene, so counts, order and alerts depend only on what
// the test adds through light().
class ViewerLightsTest : public ViewerArchiveTest {
public:
    void SetUp() override
    {
        // The base set-up comes first because it provides the scene whose light list is emptied
        // here.
        ViewerArchiveTest::SetUp();
        // Only the lights a case makes.
        scene->lights.clear();
    }
    LightSceneObject* light(SceneObject* parent, const char* name, uint32_t type, bool shadows)
    {
        // The local reference ends with the function; the returned raw pointer relies on the
        // parent holding its new child, so it must not be used after the light leaves the scene.
        SmartReference<LightSceneObject> l(new LightSceneObject(scene.get()));
        l->name = name;
        l->getLight().type = type;
        l->getLight().castShadows = shadows;
        parent->addChild(l.get(), false);
        return l.get();
    }
};

TEST_F(ViewerLightsTest, OrderValuesAndWeights)
{
    LightSceneObject* a = light(scene->root.get(), "A", Light::Spot, true);
    light(scene->root.get(), "B", Light::Spot, false);
    LightSceneObject* c = light(scene->root.get(), "C", Light::Directional, true);
    LightSceneObject* d = light(scene->root.get(), "D", Light::Omni, true);
    a->getLight().spotAngle = 60.0f;
    a->getLight().spotSharpness = 0.5f;
    d->getLight().brightness = 0.0f;  // no falloff term, never a division by zero
    matrix m;
    // Elements 8 to 10 are the axis exported for a directional light. The translation in 12 to 14
    // is set as well, to show that it does not reach the exported position.
    m[8] = 0.0f, m[9] = -1.0f, m[10] = 0.0f;
    m[12] = 50.0f, m[13] = 60.0f, m[14] = 70.0f;
    c->getLight().transform = m;
    // Under the camera and under the sky.
    LightSceneObject* e = light(camera, "E", Light::Omni, false);
    LightSceneObject* f = nullptr;
    if (scene->sky)
        f = light(scene->sky, "F", Light::Omni, false);
    e->getLight().sphereDiameter = 2.0f;
    e->getLight().shape = Light::Sphere;

    std::vector<const LightSceneObject*> sorted;
    ViewerExport::getSortedLights(*scene, sorted);
    std::vector<std::string> names;
    for (const LightSceneObject* l : sorted)
        names.push_back(l->name);
    // Shadow-casting lights lead, the directional C before the spot A, and the rest follow in the
    // order they were made. D casts shadows too, but as an omni light it is sorted with the others
    // and left out of shadowCount, which is therefore 2.
    std::vector<std::string> expected = {"C", "A", "B", "D", "E"};
    if (f)
        expected.push_back("F");
    EXPECT_EQ(names, expected);

    ViewerExport::Options o = options("lights.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    // The arrays are flat, in sorted order: four numbers per light in positions, three in
    // parameters and spot. So parameters[9:12] belongs to the fourth light, D, and spot[0:6] holds
    // C and then A with its angle 60 and sharpness 0.5.
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"[k for k, v in sc['lights']]", "obj(sc['lights'])['count']", "obj(sc['lights'])['shadowCount']",
         "obj(sc['lights'])['positions'][0:4]", "obj(sc['lights'])['parameters'][0:3]",
         "obj(sc['lights'])['spot'][0:6]", "obj(sc['lights'])['parameters'][9:12]",
         "obj(sc['lights'])['matrixWeights']", "s['errors']"});
    EXPECT_EQ(got[0], "[\"count\", \"shadowCount\", \"rotation\", \"positions\", \"directions\", "
                      "\"useNewAttenuation\", \"colors\", \"sizes\", \"parameters\", \"spot\", \"matrixWeights\"]");
    EXPECT_EQ(got[1], std::to_string(expected.size()));
    EXPECT_EQ(got[2], "2");
    EXPECT_EQ(got[3], "[0, -1, 0, 0]");  // a direction, not scaled
    EXPECT_EQ(got[4], "[-2, 1, 0]");
    EXPECT_EQ(got[5], "[-1, 1, 0, 60, 0.5, 2]");
    EXPECT_EQ(got[6], "[-2, 1, 0]");  // brightness 0
    // One weight per light: 0 for those under the root, 2 for E under the camera and 1 for F under
    // the sky. With animations on, E's weight becomes 0, as checked below.
    EXPECT_EQ(got[7], f ? "[0, 0, 0, 0, 2, 1]" : "[0, 0, 0, 0, 2]");
    EXPECT_EQ(got[8], "[]");

    o.exportAnimations = true;
    ASSERT_TRUE(ViewerExport::write(o));
    EXPECT_EQ(qvpakQuery(o.path, "", {"obj(sc['lights'])['matrixWeights'][4]"})[0], "0");
}

TEST_F(ViewerLightsTest, SpotWithoutConeAndFogCases)
{
    LightSceneObject* spot = light(scene->root.get(), "Narrow", Light::Spot, false);
    // A cone of zero degrees is the edge case for the spot values: they must come out as the
    // finite [0, 4, 0].
    spot->getLight().spotAngle = 0.0f;
    SmartReference<FogSceneObject> hiddenFog(new FogSceneObject(scene.get()));
    hiddenFog->name = "Hidden fog";
    scene->root->addChild(hiddenFog.get(), false);
    hiddenFog->setHidden(true, true);

    ViewerExport::Options o = options("fog.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    // A hidden fog object writes no section at all, rather than one with zero opacity.
    EXPECT_EQ(qvpakQuery(o.path, "", {"obj(sc['lights'])['spot']", "'fog' in sc"}),
              (std::vector<std::string>{"[0, 4, 0]", "false"}));

    SmartReference<FogSceneObject> fog(new FogSceneObject(scene.get()));
    fog->name = "Thin fog";
    scene->root->addChild(fog.get(), false);
    // Zero density must give a distance of 0, with the opacity still passed on. The hidden fog was
    // added first and is still in the scene, so the section has to come from the first visible
    // one.
    fog->getFog().density = 0.0f;
    fog->getFog().opacity = 0.5f;
    testing::LogCapture log(false);
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got =
        qvpakQuery(o.path, "", {"[k for k, v in sc['fog']]", "obj(sc['fog'])['distance']", "obj(sc['fog'])['opacity']",
                                "[k for k, v in s['scene']][-1]", "s['errors']"});
    EXPECT_EQ(got[0], "[\"newAttenuation\", \"opacity\", \"distance\", \"dispersion\", \"type\", \"skyIllum\", "
                      "\"lightIllum\", \"color\"]");
    EXPECT_EQ(got[1], "0");
    EXPECT_EQ(got[2], "0.5");
    EXPECT_EQ(got[3], "\"fog\"");
    EXPECT_EQ(got[4], "[]");
}

TEST_F(ViewerLightsTest, ShadowFloorUnderTheFirstCatcher)
{
    const SmartReference<Material> white = material("White", 1, 1, 1);
    SmartReference<ShadowCatcherSceneObject> first(new ShadowCatcherSceneObject(scene.get()));
    scene->root->addChild(first.get(), false);
    // The exported floor is worked out from this mesh's bounds, so its size, position and height
    // are chosen to give a distinct number for each element checked.
    MeshSceneObject* floor = listedMeshObject(first.get(), "Floor", test::makeCube24(), {white});
    matrix m;
    m[0] = 6.0f, m[5] = 1.0f, m[10] = 2.0f, m[12] = 1.0f, m[13] = 0.5f;  // x -2..4, y 0..1, z -1..1
    floor->setLocalTransform(m);
    // Reaches x = 10, so the scene scale is 1.
    MeshSceneObject* far = listedMeshObject(scene->root.get(), "Far", test::makeCube24(), {white});
    matrix f;
    f[12] = 9.5f;
    far->setLocalTransform(f);
    // This catcher must have no influence. Its mesh has its identity placement, so taking it
    // instead would give a half width of 0.5, and merging it in would lower the floor from y = 0
    // to -0.5.
    SmartReference<ShadowCatcherSceneObject> second(new ShadowCatcherSceneObject(scene.get()));
    scene->root->addChild(second.get(), false);
    meshObject(second.get(), "Other floor", test::makeCube24(), {white});

    ViewerExport::Options o = options("floor.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    // Both catchers are already in place here; the floor is left out only because no light casts a
    // shadow.
    EXPECT_EQ(qvpakQuery(o.path, "", {"'shadowFloor' in sc"})[0], "false") << "no shadow-casting light";

    light(scene->root.get(), "Sun", Light::Directional, true);
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got = qvpakQuery(
        o.path, "", {"[k for k, v in sc['shadowFloor']]", "obj(sc['shadowFloor'])['transform']", "s['errors']"});
    EXPECT_EQ(got[0], "[\"alpha\", \"edgeFade\", \"transform\"]");
    // The plane carries half extents and a centre: x from -2 to 4 gives 3 and 1, z from -1 to 1
    // gives 1 and 0. The height is the lower bound, y = 0, and the y scale stays 1.
    EXPECT_EQ(got[1], "[3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1]");
    EXPECT_EQ(got[2], "[]");
}

// Alerts as "severity text" lines, in their order.
std::vector<std::string> viewerAlertLines(const Scene& scene, bool animations = false)
{
    ViewerExport::Options o;
    o.exportAnimations = animations;
    std::vector<Alert> alerts;
    // With nothing to report the list is not empty: it holds a single "(none)" entry of severity
    // 0, which the tests below compare against.
    ViewerExport::checkAlerts(alerts, scene, nullptr, o);
    std::vector<std::string> lines;
    for (const Alert& a : alerts)
        lines.push_back(std::to_string(a.severity) + " " + a.text);
    return lines;
}

TEST_F(ViewerLightsTest, AlertsForLightsShadersAndCatchers)
{
    const std::string noShadows = "1 This scene has no shadow casting lights. No shadows will be visible.";
    EXPECT_EQ(viewerAlertLines(*scene), std::vector<std::string>{noShadows});

    LightSceneObject* spot = light(scene->root.get(), "Key", Light::Spot, true);
    EXPECT_EQ(viewerAlertLines(*scene), std::vector<std::string>{"0 (none)"});

    // Three shadow-casting spots are exactly the limit. The omni light casts shadows as well, yet
    // only its own alert appears, so it does not count towards the limit.
    light(scene->root.get(), "Fill", Light::Spot, true);
    light(scene->root.get(), "Rim", Light::Spot, true);
    LightSceneObject* omni = light(scene->root.get(), "Bulb", Light::Omni, true);
    EXPECT_EQ(viewerAlertLines(*scene),
              std::vector<std::string>{"1 Shadows cast from 'Omni' lights are not supported."});
    omni->getLight().castShadows = false;
    for (int i = 0; i < 4; ++i)
        light(scene->root.get(), "Extra", Light::Omni, false);
    EXPECT_EQ(viewerAlertLines(*scene), std::vector<std::string>{"0 (none)"}) << "eight lights";
    // The ninth light crosses two limits at once: it is the fourth spot with shadows and the first
    // light beyond eight. The sphere shape given to the first spot adds the area light alert.
    // Alerts of severity 1 come before those of severity 0.
    light(scene->root.get(), "Ninth", Light::Spot, true);
    spot->getLight().shape = Light::Sphere;
    spot->getLight().sphereDiameter = 0.5f;
    EXPECT_EQ(viewerAlertLines(*scene),
              (std::vector<std::string>{
                  "1 This scene has more than the limit of 3 shadow casting lights. Additional lights will not cast "
                  "shadows.",
                  "0 Area lights are not supported in raster mode.",
                  "0 This scene contains a large number of lights, which may perform poorly."}));
}

TEST_F(ViewerLightsTest, AlertsForTrianglesMaterialsAndCatchers)
{
    light(scene->root.get(), "Key", Light::Spot, true);
    SmartReference<Material> plain = material("Plain", 1, 1, 1);
    SubMeshRenderable big;
    big.material = plain;
    big.range.indexCount = 3 * 500000;
    scene->meshRenderables.push_back(&big);
    EXPECT_EQ(viewerAlertLines(*scene), std::vector<std::string>{"0 (none)"}) << "exactly 500000 triangles";
    // Three indices make a triangle and the two left over are ignored. The count now exceeds
    // 500000, and 0.5 in the message shows that trailing zeros are not printed.
    big.range.indexCount = 3 * 500001 + 2;
    SmartReference<Material> tri = material("Tri", 1, 1, 1);
    tri->setTextureMode(TextureModeTriplanar);
    SubMeshRenderable small;
    small.material = tri;
    small.range.indexCount = 3;
    scene->meshRenderables.push_back(&small);
    EXPECT_EQ(viewerAlertLines(*scene),
              (std::vector<std::string>{"1 Triplanar texture mode is not supported.",
                                        "0 This scene has a high triangle count (0.5 million), which may result in "
                                        "lengthy load times or poor performance on some devices."}));
    // 1234567 triangles, plus the one in the small entry, print as 1.23 million. The triplanar
    // alert still holds the first place, hence index 1.
    big.range.indexCount = 3 * 1234567;
    EXPECT_NE(viewerAlertLines(*scene)[1].find("(1.23 million)"), std::string::npos);
    // The list holds plain pointers to the two local renderables, so it is emptied before the
    // scene goes on to the catcher checks; their alerts vanish with them.
    scene->meshRenderables.clear();

    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene.get()));
    scene->root->addChild(catcher.get(), false);
    catcher->createDefaultMeshObject(ShadowCatcherSceneObject::kDefaultPlaneName);
    EXPECT_EQ(viewerAlertLines(*scene), std::vector<std::string>{"0 (none)"}) << "its own plane only";
    // Each new object causes one alert: the extra mesh under the first catcher the one about
    // custom meshes, the second catcher, which has only its default plane, the one about the first
    // visible catcher.
    meshObject(catcher.get(), "Extra floor", test::makeCube24(), {plain});
    SmartReference<ShadowCatcherSceneObject> second(new ShadowCatcherSceneObject(scene.get()));
    scene->root->addChild(second.get(), false);
    second->createDefaultMeshObject(ShadowCatcherSceneObject::kDefaultPlaneName);
    EXPECT_EQ(viewerAlertLines(*scene),
              (std::vector<std::string>{"1 Only the first visible shadow catcher will be exported",
                                        "1 Shadow catcher custom meshes will be exported as simple plane mesh"}));
}

TEST(ViewerMeshPacking, DirectionsAndZeroVectors)
{
    struct Case {
        float x, y, z;
        uint16_t first, second;
    };
    // The expected pairs read as x and y mapped from -1..1 to 0..32767 and cut to whole numbers,
    // with the top bit of the second value set for negative z. So 0 becomes 16383, and for (0, 0,
    // -1) the second value is 16383 + 32768 = 49151. (0, -3, 0) is normalised first and gives y =
    // 0. Zero and NaN vectors have no direction and are written as two zeros.
    const Case cases[] = {
        {0, 0, -1, 16383, 49151}, {1, 0, 0, 32767, 16383}, {0, 0, 0, 0, 0}, {0, -3, 0, 16383, 0}, {NAN, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        VertexConvert::writeVectorToShort(out, c.x, c.y, c.z);
        ASSERT_EQ(out.size(), 4u);
        // The low byte comes first in each 16-bit value.
        EXPECT_EQ(out[0] | (out[1] << 8), c.first) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(out[2] | (out[3] << 8), c.second) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(ViewerArchiveTest, MeshesDecodeInWorldSpaceTimesTheSceneScale)
{
    const SmartReference<Material> red = material("Red \"one\"", 1, 0, 0);
    SmartReference<Mesh> cube = test::makeCube24();
    float* colors = cube->allocAttrib(Mesh::AttribColor, 3);
    for (uint32_t v = 0; v < cube->vertexCount; ++v)
        colors[3 * v] = 1.0f, colors[3 * v + 1] = 0.5f, colors[3 * v + 2] = 0.0f;
    // A sub-mesh without a material gets the scene's default one.
    MeshSceneObject* box = listedMeshObject(scene->root.get(), "Box", cube, {red, SmartReference<Material>()}, 6);
    matrix m;
    m.setRotation(90.0f, 0.0f, 1.0f, 0.0f);
    m[12] = 249.5f, m[13] = 0.0f, m[14] = 0.0f;  // reaches x = 250: scale 0.04
    box->setLocalTransform(m);

    ViewerExport::Options o = options("meshes.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    // The expected world positions times 0.04, and the first normal turned by M.
    std::string expected = "[";
    // The matrix comes from the renderable and not from m, so the comparison uses the world
    // transform that the scene itself arrived at.
    const matrix world = box->getRenderable().transform;
    for (uint32_t v = 0; v < cube->vertexCount; ++v) {
        float p[3];
        world.mulPoint3fv(p, cube->attrib(Mesh::AttribPosition) + 3 * v);
        expected += (v ? ",[" : "[") + std::to_string(p[0] * 0.04f) + "," + std::to_string(p[1] * 0.04f) + "," +
                    std::to_string(p[2] * 0.04f) + "]";
    }
    expected += "]";
    float normal[3];
    world.mulVector3fv(normal, cube->attrib(Mesh::AttribNormal), true);
    const std::string expectedNormal = "[" + std::to_string(normal[0]) + "," + std::to_string(normal[1]) + "," +
                                       std::to_string(normal[2]) + "]";
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"s['errors']", "[e['name'] for e in s['entries']]", "list(ms()['mesh0.dat']['meta'].keys())",
         "ms()['mesh0.dat']['meta']['subMeshes']", "ms()['mesh0.dat']['meta']['indexTypeSize']",
         "max(abs(a - b) for v, e in zip(ms()['mesh0.dat']['vertices'], " + expected +
             ") for a, b in zip(v['position'], e)) < 1e-4",
         "max(abs(a - b) for a, b in zip(qvpak_reader.unpack_direction(ms()['mesh0.dat']['vertices'][0]['normal']), " +
             expectedNormal + ")) < 1e-3",
         "ms()['mesh0.dat']['vertices'][0]['color']", "max(ms()['mesh0.dat']['indices']) < 24",
         "ms()['mesh0.dat']['meta']['transform'][12]", "[round(x, 4) for x in ms()['mesh0.dat']['meta']['maxBound']]"});
    EXPECT_EQ(got[0], "[]");
    // Blank maps: every slot but the normal's repeats the first entry.
    EXPECT_EQ(got[1], "[\"mesh0.dat\", \"mat0_c.jpg\", \"mat0_n.jpg\", \"scene.json.sig\", \"scene.json\"]");
    EXPECT_EQ(got[2], "[\"name\", \"indexCount\", \"indexTypeSize\", \"wireCount\", \"vertexCount\", "
                      "\"vertexColor\", \"cullBackFaces\", \"castShadows\", \"minBound\", \"maxBound\", "
                      "\"subMeshes\", \"transform\", \"file\"]");
    // The cube's 36 indices are shared evenly, 18 for each sub-mesh. Quotes in a material name
    // become underscores, and the sub-mesh without a material refers to "Default".
    EXPECT_EQ(got[3], "[{\"material\": \"Red _one_\", \"firstIndex\": 0, \"indexCount\": 18, \"firstWireIndex\": 0, "
                      "\"wireIndexCount\": 0}, {\"material\": \"Default\", \"firstIndex\": 18, "
                      "\"indexCount\": 18, \"firstWireIndex\": 0, \"wireIndexCount\": 0}]");
    EXPECT_EQ(got[4], "2");
    EXPECT_EQ(got[5], "true");
    EXPECT_EQ(got[6], "true");
    // Half intensity is cut and not rounded: 0.5 * 255 = 127.5 becomes 127. The attribute has
    // three components, so the fourth byte is filled with 255.
    EXPECT_EQ(got[7], "[255, 127, 0, 255]");
    EXPECT_EQ(got[8], "true");
    EXPECT_NEAR(std::stof(got[9]), 249.5f * 0.04f, 1e-4f);
    // World bounds times 0.04: x reaches 249.5 + 0.5 = 250 and gives 10, while y and z reach 0.5
    // and give 0.02.
    EXPECT_EQ(got[10], "[10, 0.02, 0.02]");
}

TEST_F(ViewerArchiveTest, MeshIndexWidthAtTheSixteenBitLimit)
{
    const SmartReference<Material> grey = material("Grey", 0.5f, 0.5f, 0.5f);
    // The width depends on the vertex count, not on the largest index: with 65535 vertices the
    // highest index is 65534, which would still fit 16 bits, yet four bytes are expected.
    for (const uint32_t vertices : {65534u, 65535u}) {
        SCOPED_TRACE(vertices);
        // A new scene in each pass keeps the previous strip out, so mesh0.dat is the mesh under
        // test. The camera is looked up again because the old pointer belongs to the scene just
        // replaced.
        scene = new Scene(nullptr, true);
        camera = static_cast<CameraSceneObject*>(scene->findObjectByType(CameraSceneObject::kType));
        SmartReference<Mesh> mesh = new Mesh(MeshDesc{3, vertices, 0});
        float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
        for (uint32_t v = 0; v < vertices; ++v)
            p[3 * v] = static_cast<float>(v % 7), p[3 * v + 1] = 1.0f, p[3 * v + 2] = 0.0f;
        // The triangle uses the last vertex, so the highest possible index must survive the
        // export. Positions repeat every seven vertices, and the unchanged indices also show that
        // equal vertices are not merged.
        mesh->indices[0] = 0, mesh->indices[1] = 1, mesh->indices[2] = vertices - 1;
        meshObject(scene->root.get(), "Strip", mesh, {grey});
        ViewerExport::Options o = options("width.qvpak");
        ASSERT_TRUE(ViewerExport::write(o));
        const std::vector<std::string> got = qvpakQuery(
            o.path, "", {"s['errors']", "ms()['mesh0.dat']['meta']['indexTypeSize']", "ms()['mesh0.dat']['indices']"});
        EXPECT_EQ(got[0], "[]");
        EXPECT_EQ(got[1], vertices < 65535 ? "2" : "4");
        EXPECT_EQ(got[2], "[0, 1, " + std::to_string(vertices - 1) + "]");
    }
}

TEST_F(ViewerArchiveTest, WhichMeshObjectsAreExported)
{
    const SmartReference<Material> grey = material("Grey", 0.5f, 0.5f, 0.5f);
    MeshSceneObject* hiddenParent = meshObject(scene->root.get(), "Hidden parent", test::makeCube24(), {grey});
    meshObject(hiddenParent, "Shown child", test::makeCube24(), {grey});
    // Hiding reaches the child too: neither is shown, neither is exported.
    hiddenParent->setHidden(true, true);
    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene.get()));
    scene->root->addChild(catcher.get(), false);
    // The catcher's own plane is no ordinary mesh entry either, so "Plain" must be the only name
    // that comes back.
    catcher->createDefaultMeshObject(ShadowCatcherSceneObject::kDefaultPlaneName);
    meshObject(scene->root.get(), "Plain", test::makeCube24(), {grey});
    ViewerExport::Options o = options("which.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got =
        qvpakQuery(o.path, "", {"[m['meta']['name'] for f, m in sorted(ms().items())]"});
    EXPECT_EQ(got[0], "[\"Plain\"]");
}

TEST_F(ViewerArchiveTest, WorldSpaceCameraAnglesAndColorCurves)
{
    struct Case {
        float degrees, axisX, axisY;
        const char* angles;
    };
    // Pitch -30 comes back as -30 (330 - 360), yaw -30 as 330.
    const Case cases[] = {{-30.0f, 1, 0, "[-30, 0]"}, {-30.0f, 0, 1, "[0, 330]"}};
    // Both handles have the value 1, so the curve is constant and each of the 768 table bytes must
    // be 255.
    camera->getPostEffect().colorCurve.master.handles = {{0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        matrix m;
        m.setRotation(c.degrees, c.axisX, c.axisY, 0.0f);
        camera->setLocalTransform(m);
        ViewerExport::Options o = options("angles.qvpak");
        o.exportAnimations = true;
        ASSERT_TRUE(ViewerExport::write(o));
        // Rounding can leave a negative zero in Python; adding 0 turns it into a plain zero.
        const std::vector<std::string> got = qvpakQuery(
            o.path, "", {"[round(a, 3) + 0 for a in obj(obj(sc['mainCamera'])['view'])['angles']]",
                         "obj(obj(sc['mainCamera'])['post'])['colorLUT'] == [255] * 768"});
        std::string angles = got[0];
        // Python prints whole floats with ".0", so "[-30.0, 0.0]" is reduced to "[-30, 0]" before
        // the comparison. Each replacement shortens the text, which ends the inner loop.
        for (const char* zero : {"-0.0", ".0"})
            for (size_t at; (at = angles.find(zero)) != std::string::npos;)
                angles.replace(at, std::strlen(zero), std::strcmp(zero, "-0.0") == 0 ? "0" : "");
        EXPECT_EQ(angles, c.angles) << got[0];
        EXPECT_EQ(got[1], "true");
    }
}

TEST_F(ViewerArchiveTest, SkySectionFromTheActiveSky)
{
    ASSERT_NE(scene->sky, nullptr);
    SkyRenderSettings settings = scene->sky->getRenderSettings();
    settings.mode = SkyRenderSettings::BlurredSky;
    scene->sky->setRenderSettings(settings);
    // These fractions are exact in binary, so the exported numbers can be compared as text.
    scene->sky->setBackgroundColor(vec4(0.25f, 0.5f, 0.75f, 1.0f));
    ViewerExport::Options o = options("sky.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got = qvpakQuery(
        o.path, "", {"[k for k, v in sc['sky']]", "obj(sc['sky'])['imageURL']", "len(obj(sc['sky'])['diffuseCoefficients'])",
                     "obj(sc['sky'])['backgroundMode']", "obj(sc['sky'])['backgroundColor']"});
    EXPECT_EQ(got[0], "[\"imageURL\", \"diffuseCoefficients\", \"backgroundMode\", \"backgroundBrightness\", "
                      "\"backgroundColor\"]");
    EXPECT_EQ(got[1], "\"sky.dat\"");
    EXPECT_EQ(got[2], "36");
    EXPECT_EQ(got[3], "2");
    EXPECT_EQ(got[4], "[0.25, 0.5, 0.75, 1]");
}

// What the thumbnail renderer was asked for, and the scene as it saw it.
struct ViewerThumbnailCall {
    int calls = 0;
    uint32_t width = 0, height = 0;
    int32_t renderer = -1, rasterFrames = 0;
    SkyRenderSettings sky;
    size_t backdrops = 99;
    uint8_t format = ImageFormat::BGRA8;  // of the image handed back
    bool giveImage = true;
};
// The renderer is called through a static hook with no argument for test data, so both sides meet
// in this global; each case resets it before exporting.
ViewerThumbnailCall sViewerThumbnailCall;

SmartReference<Image> viewerThumbnailRenderForTests(Scene* scene, CameraSceneObject*, uint32_t width, uint32_t height,
                                                    const SceneRenderOptions& options)
{
    ViewerThumbnailCall& c = sViewerThumbnailCall;
    ++c.calls;
    c.width = width;
    c.height = height;
    c.renderer = options.renderer;
    c.rasterFrames = options.rasterSampleAccumulation;
    // Sky and backdrops are read during the call, because the exporter puts the sky settings back
    // once the render returns. The sky must exist, which the test asserts beforehand.
    c.sky = scene->sky->getRenderSettings();
    c.backdrops = scene->backdrops.size();
    if (!c.giveImage)
        return nullptr;
    // Busy detail, so the first encodings are too large and the quality must fall.
    SmartReference<Image> image(Image::create(ImageDesc(width, height, ImageFormat::BGRA8)));
    uint8_t* p = image->getData();
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < width * height; ++i) {
        // The fixed seed gives the same picture in each run. The top six bits add noise of 0 to 63
        // to smooth gradients, and the casts to uint8_t let sums beyond 255 wrap.
        noise = noise * 1664525u + 1013904223u;
        const uint8_t n = uint8_t(noise >> 26);
        p[4 * i] = uint8_t((i % width) / 3 + n);
        p[4 * i + 1] = uint8_t((i / width) / 2 + n);
        p[4 * i + 2] = uint8_t(128 + n);
        p[4 * i + 3] = 255;
    }
    if (c.format == ImageFormat::BGRA8)
        return image;
    // Any other format forces the exporter through its conversion to BGRA8 before encoding.
    return ImageEditor::convertPixelFormat(image.get(), c.format);
}

TEST_F(ViewerArchiveTest, ThumbnailThroughTheFinalRenderHook)
{
    ASSERT_NE(scene->sky, nullptr);
    SkyRenderSettings settings = scene->sky->getRenderSettings();
    settings.mode = SkyRenderSettings::Sky;
    settings.blur = 0.3f;
    scene->sky->setRenderSettings(settings);
    ViewerExport::RenderThumbnailHook = viewerThumbnailRenderForTests;
    struct Case {
        const char* what;
        bool giveImage;
        uint8_t format;
        bool hiRes;
        bool thumbnail;        // the first entry is "thumbnail.jpg"
        const char* identify;  // of "thumbnail.jpg"
    };
    const Case cases[] = {
        {"8-bit render", true, ImageFormat::BGRA8, false, true, "\"768 400 JPEG JPEG\""},
        {"float render", true, ImageFormat::RGBA_FLOAT32, false, true, "\"768 400 JPEG JPEG\""},
        {"high resolution", true, ImageFormat::BGRA8, true, true, "\"2560 1440 JPEG JPEG\""},
        {"no image", false, ImageFormat::BGRA8, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a fresh record makes the count of one call hold for this case alone.
        sViewerThumbnailCall = ViewerThumbnailCall{};
        sViewerThumbnailCall.giveImage = c.giveImage;
        sViewerThumbnailCall.format = c.format;
        // The exporter empties the backdrop list before rendering, so an entry is added in each
        // pass to make the expected count of 0 mean something. It is null because only the number
        // of entries is looked at.
        scene->backdrops.push_back(nullptr);
        ViewerExport::Options o = options("thumb.qvpak");
        o.highResThumbnail = c.hiRes;
        ASSERT_TRUE(ViewerExport::write(o));
        const ViewerThumbnailCall& call = sViewerThumbnailCall;
        EXPECT_EQ(call.calls, 1);
        EXPECT_EQ(call.width, c.hiRes ? 2560u : 768u);
        EXPECT_EQ(call.height, c.hiRes ? 1440u : 400u);
        EXPECT_EQ(call.renderer, 0);
        EXPECT_EQ(call.rasterFrames, 128);
        EXPECT_EQ(call.backdrops, 0u);
        // "Sky" shows blurred during the render only.
        EXPECT_EQ(call.sky.mode, SkyRenderSettings::BlurredSky);
        EXPECT_FLOAT_EQ(call.sky.blur, 0.07f);
        EXPECT_EQ(scene->sky->getRenderSettings().mode, SkyRenderSettings::Sky);
        EXPECT_FLOAT_EQ(scene->sky->getRenderSettings().blur, 0.3f);

        // The identify tool gets the entry's bytes on standard input and prints width, height,
        // format and interlace mode; the second "JPEG" is its word for a progressive file.
        const std::vector<std::string> got = qvpakQuery(
            o.path, "",
            {"s['errors']", "s['entries'][0]['name'] == 'thumbnail.jpg'", "[s['entries'][0]['mime'], s['entries'][0]['flags']]",
             "len(entries[0]['data'])",
             "__import__('subprocess').run(['identify', '-format', '%w %h %m %[interlace]', 'jpeg:-'], "
             "input=entries[0]['data'], capture_output=True).stdout.decode()"});
        EXPECT_EQ(got[0], "[]");
        EXPECT_EQ(got[1], c.thumbnail ? "true" : "false");
        // Without an image the export still succeeds, but its first entry is something else, so
        // the thumbnail checks do not apply.
        if (!c.identify)
            continue;
        EXPECT_EQ(got[2], "[\"image/jpeg\", 0]");
        // The same byte limits as in writeThumbnail: this picture must get below them within the
        // ten encodings allowed.
        EXPECT_LE(std::stoll(got[3]), c.hiRes ? 393216 : 65536);
        EXPECT_EQ(got[4], c.identify);
    }
    // The hook is static and would otherwise stay in force for the tests that follow.
    ViewerExport::RenderThumbnailHook = nullptr;
}

TEST_F(ViewerArchiveTest, CancelLeavesAnOlderArchiveIntact)
{
    ViewerExport::Options o = options("cancelled.qvpak");
    std::ofstream(o.path) << "older";
    Progress::open("Exporting...", true);
    // What the panel's Cancel button does.
    const_cast<Progress::Panel*>(Progress::getPanel())->cancelled = true;
    EXPECT_TRUE(ViewerExport::write(o)) << "a cancel is no failure";
    Progress::close();
    std::ifstream in(o.path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "older");
    // The older archive is the only file expected in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              1) << "no temporary file is left behind";
}

TEST_F(ViewerArchiveTest, UDIMSubMeshesBecomeOneEntryPerTile)
{
    SmartReference<Mesh> cube = test::makeCube24();
    // Texture coordinates u 0..2 across the faces: tiles 1001 and 1002.
    float* uv = cube->attrib(Mesh::AttribTexCoord);
    // Each face has four vertices, so v / 4 is the face number. Even faces get u = 0.25 and 0.75,
    // odd ones 1.25 and 1.75, which puts three faces in each tile and lets no triangle cross a
    // tile border.
    for (uint32_t v = 0; v < cube->vertexCount; ++v)
        uv[2 * v] = (v / 4) % 2 == 0 ? 0.25f + 0.5f * (v % 2) : 1.25f + 0.5f * (v % 2), uv[2 * v + 1] = 0.5f;
    SmartReference<Material> tiled = material("Tiled", 1, 1, 1);
    tiled->setTextureMode(TextureModeUDIM);
    listedMeshObject(scene->root.get(), "Rock", cube, {tiled});
    ViewerExport::Options o = options("udim.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got = qvpakQuery(
        o.path, "", {"s['errors']", "[m['meta']['name'] for f, m in sorted(ms().items())]",
                     "[[x.get('material') for x in m['meta']['subMeshes']] for f, m in sorted(ms().items())]",
                     "sum(m['meta']['indexCount'] for m in ms().values())"});
    EXPECT_EQ(got[0], "[]");
    EXPECT_EQ(got[1], "[\"Rock_0_1001\", \"Rock_0_1002\"]");
    EXPECT_EQ(got[2], "[[\"Tiled_1001\"], [\"Tiled_1002\"]]");
    // Both tiles together still hold the cube's 36 indices, so the split neither loses nor repeats
    // a triangle.
    EXPECT_EQ(got[3], "36");
}

TEST_F(ViewerArchiveTest, AFullDiskFailsTheExport)
{
    listedMeshObject(scene->root.get(), "Box", test::makeCube24(), {material("Grey", 0.5f, 0.5f, 0.5f)});
    const ViewerExport::Options o = options("full.qvpak");
    // Room for part of the mesh entry, then for part of the document.
    for (const size_t room : {size_t(100), size_t(2000)}) {
        // The second argument is the number of bytes the stream accepts. At 100 the mesh entry's
        // header of 33 bytes still fits and its data does not; at 2000 the failure comes later.
        // Both must end in a false result and a logged message.
        ViewerArchiveVectorStream stream(0, room);
        testing::LogCapture log;
        EXPECT_FALSE(ViewerExport::write(stream, o)) << room;
        EXPECT_TRUE(log.contains("cannot write entry")) << room;
    }
}

}  // namespace
}  // namespace qorv
