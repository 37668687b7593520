/*
 * Checks FBXReader against fixture files and against small ASCII scenes put together in memory.
 * The text helpers build property lines, wrap them into objects and hand the result to loadText,
 * which runs the same stream import that the failure test uses for foreign and truncated data.
 * After a load, the tests query the reader by wrapper index, where 0 is the root node and the
 * models follow depth first. Expected values are mostly worked out by hand in tables, so a changed
 * formula shows up as a named case. The last test compares whole scenes stored with different
 * units and axes.
 */
#include "io/fbx/FBXReader.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/FBXTransform.h"
#include "io/fbx/FBXTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// An empty name gives the fixture folder itself with a trailing slash, which the failure test uses
// as a path that exists but is no file.
std::string fixturePath(const char* name) { return std::string(LANTRIX_FBX_FIXTURES) + "/" + name; }

std::string lastError() {
    std::string text;
    Log::getLastError(text);
    return text;
}

// Loads an ASCII scene from memory ("objects", "connections", global settings body).
bool loadText(FBXReader& reader, const std::string& objects, const std::string& connections,
              const std::string& settings = "", const FBXImportParams& params = FBXImportParams()) {
    // The settings text lands inside the Properties70 block of GlobalSettings, so it must consist
    // of complete P: lines. Objects and connections are pasted as whole blocks and may be empty,
    // which gives a scene with just its root.
    std::string text = "; FBX 7.4.0 project file\nGlobalSettings: {\n Properties70: {\n" + settings +
                       "\n }\n}\nObjects: {\n" + objects + "\n}\nConnections: {\n" + connections + "\n}\n";
    // The stream is handed a pointer into text, so text has to stay alive and unchanged until the
    // load below returns.
    MemoryReadStream stream(text.data(), int64_t(text.size()));
    return reader.loadFBXStream(stream, "fbx", nullptr, params, true, 1.0f, false);
}

// The value is written as a double with six decimals, even for settings that are really whole
// numbers: p("ApertureMode", 1) yields 1.000000. Anything finer than a millionth is rounded away.
std::string p(const char* name, double x) {
    return std::string(" P: \"") + name + "\", \"double\", \"Number\", \"\"," + std::to_string(x) + "\n";
}

std::string p3(const char* name, double x, double y, double z) {
    return std::string(" P: \"") + name + "\", \"Vector3D\", \"Vector\", \"\"," + std::to_string(x) + "," +
           std::to_string(y) + "," + std::to_string(z) + "\n";
}

// The class name is used twice, as the record's keyword and as the prefix of its name:
// object("Model", 1, "Cam", "Camera", "") starts with Model: 1, "Model::Cam", "Camera". The id is
// what the connection lines refer to, so it must be unique within a scene.
std::string object(const char* cls, int id, const char* name, const char* sub, const std::string& props) {
    return std::string(cls) + ": " + std::to_string(id) + ", \"" + cls + "::" + name + "\", \"" + sub +
           "\" {\n Properties70: {\n" + props + " }\n}\n";
}

// The same scene in several encodings has to give identical answers, so one set of expectations
// runs over each fixture. A failing ASSERT leaves the whole test, so the fixtures after it are
// then not tried.
TEST(FBXReader, DefaultSceneObjectsKindsAndVisibility) {
    for (const char* file : {"cube7400.fbx", "cube7500nonull.fbx", "cube7400ascii.fbx"}) {
        SCOPED_TRACE(file);
        FBXReader reader;
        FBXImportParams params;
        ASSERT_TRUE(reader.loadFBXFile(fixturePath(file).c_str(), nullptr, params, true, 1.0f, false));
        ASSERT_EQ(reader.getNumObjects(), 4u);
        // One past the last index yields null rather than the last object.
        EXPECT_EQ(reader.getObject(4), nullptr);
        const char* names[] = {"RootNode", "Cube", "Light", "Camera"};
        const FBXReader::ObjectKind kinds[] = {FBXReader::ObjectKind::None, FBXReader::ObjectKind::Mesh,
                                               FBXReader::ObjectKind::Light, FBXReader::ObjectKind::Camera};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(reader.getObject(i)->node->name, names[i]);
            // The root reports itself as its parent, so code walking upwards must stop at index 0
            // and not wait for an invalid index.
            EXPECT_EQ(reader.getObject(i)->parentIndex, 0u);
            EXPECT_EQ(reader.objectKind(i, params), kinds[i]) << i;
        }
        ASSERT_TRUE(reader.getObject(1)->skinBuffer.mesh);
        EXPECT_EQ(reader.getObject(1)->skinBuffer.mesh->vertexCount, 24u);
        EXPECT_TRUE(reader.isVisible(1));
        EXPECT_FALSE(reader.isVisible(3));  // the camera's Visibility is 0
        // An index out of range counts as not visible.
        EXPECT_FALSE(reader.isVisible(9));
        EXPECT_FALSE(reader.isAnimated());
        EXPECT_EQ(reader.frameRate(), 30.0f);

        // Switching lights off drops the light altogether. With the full scene requested it comes
        // back as a plain Generic object, because its place in the hierarchy is still wanted while
        // loadLights stays off.
        params.loadLights = false;
        EXPECT_EQ(reader.objectKind(2, params), FBXReader::ObjectKind::None);
        params.loadFullScene = true;
        EXPECT_EQ(reader.objectKind(2, params), FBXReader::ObjectKind::Generic);
        EXPECT_EQ(reader.objectKind(0, params), FBXReader::ObjectKind::None);  // no attribute, no object

        // Point light, Intensity 100, its reach 7 from the light template (DecayStart), centimetre
        // scene: 1 x 0.5 x (3.5 x 0.01)^2 x 34.
        FBXReader::LightSettings light;
        // Fresh parameters are passed here because params was altered just above.
        ASSERT_TRUE(reader.lightSettings(2, FBXImportParams(), light));
        EXPECT_EQ(light.type, 2);
        EXPECT_FLOAT_EQ(light.brightness, 0.020825f);
        // Object 1 is the mesh, so asking for its light settings fails.
        EXPECT_FALSE(reader.lightSettings(1, FBXImportParams(), light));

        // The camera's FocalLength 50 with the default aperture mode and field of view.
        FBXReader::CameraSettings camera;
        ASSERT_TRUE(reader.cameraSettings(3, camera));
        // A focal length in the file does not by itself select focal length mode; the aperture
        // mode and the field of view decide, as the camera table further down shows.
        EXPECT_FALSE(camera.useFocalLength);
        EXPECT_NEAR(camera.verticalFov, 25.115, 1e-3);
    }
}

TEST(FBXReader, FailuresLogTheImporterTexts) {
    // Each entry in errors is a fragment that must occur somewhere in the log text added by that
    // case; their order is not checked.
    struct Case { const char* what; std::string path; std::vector<std::string> errors; };
    std::string damaged = fixturePath("cube7400.fbx");
    const Case cases[] = {
        {"missing file", fixturePath("nothing-here.fbx"),
         {"FBXReader::importFile - Error loading data from stream !FbxImporter::Initialize", "FBX error is \"missing\"",
          "FBXReader::loadFBXStream - Can't load fbx scene from file"}},
        {"old version", fixturePath("cube6100ascii.fbx"),
         {"!FbxImporter::Initialize", "FBX error is \"unsupported FBX version 6100\""}},
        {"not FBX", fixturePath(""),  // a folder
         {"!FbxImporter::Initialize"}},
    };
    for (const Case& c : cases) {
        std::string before;
        // The log is shared by the whole process, so its length before the load marks where this
        // case's messages begin.
        Log::getBuffer(before, true);
        FBXReader reader;
        EXPECT_FALSE(reader.loadFBXFile(c.path.c_str(), nullptr, FBXImportParams(), true, 1.0f, false)) << c.what;
        // A failed load leaves no objects at all, not even a root node.
        EXPECT_EQ(reader.getNumObjects(), 0u);
        std::string log;
        Log::getBuffer(log, true);
        // The cut is limited to the log's present length, since substr throws when its start lies
        // beyond the end.
        log = log.substr(std::min(before.size(), log.size()));
        for (const std::string& e : c.errors)
            EXPECT_NE(log.find(e), std::string::npos) << c.what << ": " << log;
    }

    // Content that is not FBX (say a COLLADA file) and a damaged binary file, from streams.
    std::string xml = "<?xml version=\"1.0\"?><COLLADA></COLLADA>";
    MemoryReadStream xmlStream(xml.data(), int64_t(xml.size()));
    FBXReader collada;
    // The file type given by the caller is repeated in the error text, so dae must appear there
    // although the content is never recognised as FBX.
    EXPECT_FALSE(collada.loadFBXStream(xmlStream, "dae", nullptr, FBXImportParams(), true, 1.0f, false));
    EXPECT_NE(lastError().find("Can't load fbx scene from stream using fileType dae"), std::string::npos);

    std::vector<uint8_t> bytes = fbxtest::loadFixture("cube7400.fbx");
    // Half the bytes keep the start of a real binary file, so the failure comes from content that
    // breaks off rather than from an unknown format.
    bytes.resize(bytes.size() / 2);
    std::string before;
    Log::getBuffer(before, true);
    MemoryReadStream cut(bytes.data(), int64_t(bytes.size()));
    FBXReader reader;
    EXPECT_FALSE(reader.loadFBXStream(cut, "fbx", nullptr, FBXImportParams(), true, 1.0f, false));
    std::string log;
    Log::getBuffer(log, true);
    // Searching from the old log length ignores the same warning logged earlier. No clamp is
    // needed here, as find simply returns npos for a start past the end.
    EXPECT_NE(log.find("WARNING: AnimatedFileReaderFBX::importStream mImporter->Import returned false", before.size()),
              std::string::npos);
}

TEST(FBXReader, SceneScaleFactor) {
    struct Case { const char* what; double fileUnit; uint32_t sceneUnit, paramFileUnit; float scale; bool useFileUnits, absolute; float factor; };
    // The factor is the file unit over the scene unit, times the scale. File units of 100 cm in a
    // centimetre scene give 100. An absolute scale replaces all that, hence 2.5. Without file
    // units the assumed unit counts and the file's 100 is ignored: 2.54 cm per inch over 100 cm
    // per metre is 0.0254. With scene unit 0 the conversion is 10, and 10 x 3 is 30.
    const Case cases[] = {
        {"metre file into cm scene, file units", 100.0, 1, 1, 1.0f, true, false, 100.0f},
        {"absolute scale", 100.0, 1, 1, 2.5f, true, true, 2.5f},
        {"assumed unit: inches into metres", 100.0, 2, 4, 1.0f, false, false, 0.0254f},
        {"scale on top", 1.0, 0, 1, 3.0f, true, false, 30.0f},
        {"unit of zero taken as cm", 0.0, 1, 1, 1.0f, true, false, 1.0f},
        {"unknown unit ids taken as cm", 1.0, 99, 42, 1.0f, false, false, 1.0f},
    };
    for (const Case& c : cases) {
        FBXReader reader;
        FBXImportParams params;
        params.sceneUnit = c.sceneUnit;
        params.fileUnit = c.paramFileUnit;
        params.scale = c.scale;
        params.useFileUnits = c.useFileUnits;
        params.absoluteScale = c.absolute;
        // No objects or connections are needed, because the factor depends on the global settings
        // and the parameters alone.
        ASSERT_TRUE(loadText(reader, "", "", p("UnitScaleFactor", c.fileUnit), params)) << c.what;
        EXPECT_NEAR(reader.sceneScaleFactor(), c.factor, 1e-6) << c.what;
    }
}

TEST(FBXReader, DefaultTransformsAreYUpInSceneUnits) {
    // Z-up file in metres: a mesh at (1, 2, 3) lands at (1, 3, -2) m, so (100, 300, -200) cm.
    std::string zUp = " P: \"UpAxis\", \"int\", \"Integer\", \"\",2\n P: \"FrontAxis\", \"int\", \"Integer\", \"\",1\n"
                      " P: \"FrontAxisSign\", \"int\", \"Integer\", \"\",-1\n" + p("UnitScaleFactor", 100);
    // The camera and light models get their kind from separate NodeAttribute records. These are
    // attributes and not nodes, so models 1, 2 and 4 become wrappers 1, 2 and 3.
    std::string objects = object("Model", 1, "Mesh", "Mesh", p3("Lcl Translation", 1, 2, 3)) +
                          object("Model", 2, "Cam", "Camera", p3("Lcl Translation", 0, 0, 1)) +
                          object("NodeAttribute", 3, "Cam", "Camera", "") +
                          object("Model", 4, "Lamp", "Light", "") + object("NodeAttribute", 5, "Lamp", "Light", "");
    // Each link names the child first and the parent second, with 0 for the scene root. Links 3 to
    // 2 and 5 to 4 attach the attributes to their models.
    std::string links = "C: \"OO\",1,0\nC: \"OO\",2,0\nC: \"OO\",3,2\nC: \"OO\",4,0\nC: \"OO\",5,4\n";
    FBXReader reader;
    FBXImportParams params;
    params.useFileUnits = true;
    ASSERT_TRUE(loadText(reader, objects, links, zUp, params));
    // The tables are indexed by the file's axis and give the scene axis and sign it turns into.
    // File Y therefore maps to axis 2 with sign -1, which makes the mesh's y of 2 a z of -2.
    EXPECT_EQ(reader.axisIndices()[2], 1);  // the file's Z became Y
    EXPECT_EQ(reader.axisSigns()[2], 1);
    EXPECT_EQ(reader.axisIndices()[1], 2);  // its Y became -Z
    EXPECT_EQ(reader.axisSigns()[1], -1);
    AffineD m;
    ASSERT_TRUE(reader.getDefaultTransform(1, m, params));
    // Column 3 holds the translation, already multiplied by the unit factor: 1 m becomes 100.
    EXPECT_NEAR(m(0, 3), 100.0, 1e-9);
    EXPECT_NEAR(m(1, 3), 300.0, 1e-9);
    EXPECT_NEAR(m(2, 3), -200.0, 1e-9);
    // The camera: FBX cameras look down their +X; ours down -Z. Its translation stays.
    ASSERT_TRUE(reader.getDefaultTransform(2, m, params));
    EXPECT_NEAR(m(1, 3), 100.0, 1e-9);
    double forward[3] = {-m(0, 2), -m(1, 2), -m(2, 2)};  // where our -Z points
    // In a Z-up file the camera's +X is the file's X, which stays X.
    EXPECT_NEAR(forward[0], 1.0, 1e-9);
    EXPECT_NEAR(forward[1], 0.0, 1e-9);
    // The light turned -90 degrees about X: its local Y now points along the file's -Z,
    // which is down once the file is Y-up.
    ASSERT_TRUE(reader.getDefaultTransform(3, m, params));
    // Column 1 shows where the local Y axis points, here (0, -1, 0).
    EXPECT_NEAR(m(1, 1), -1.0, 1e-9);
    EXPECT_NEAR(m(0, 1), 0.0, 1e-9);
    EXPECT_NEAR(m(2, 1), 0.0, 1e-9);
    EXPECT_FALSE(reader.getDefaultTransform(99, m, params));
    ASSERT_TRUE(reader.getDefaultTransform(0, m, params));
    // The root stays an exact identity, with zero tolerance, even though this file needs both an
    // axis and a unit conversion; those show up on the objects below it.
    EXPECT_TRUE(FBXMatrices::nearlyEqual(m, AffineD(), 0));
}

TEST(FBXReader, LongChainsKeepRestTransformsAndVisibility) {
    // A chain of 2000 models: mixed inherit types, rotations and non-uniform scales, one
    // node not shown half-way and one below it that does not inherit visibility. The rest
    // transforms and visibility computed in one pass match walking each node's ancestors.
    const int n = 2000;
    std::string objects, links;
    for (int k = 0; k < n; ++k) {
        std::string props = p3("Lcl Translation", 1, 0.5, 0) + p3("Lcl Rotation", 0, 0.1 * (k % 7), 0.05) +
                            p("InheritType", k % 3);
        // Models 0, 500, 1000 and 1500 are scaled, so the effect of each inherit type on scale
        // builds up down the chain without the numbers running away.
        if (k % 500 == 0)
            props += p3("Lcl Scaling", 1.001, 0.999, 1);
        if (k == 1000)
            props += " P: \"Show\", \"bool\", \"\", \"\",0\n";
        if (k == 1500)
            props += p("Visibility Inheritance", 0);
        objects += object("Model", 10 + k, ("M" + std::to_string(k)).c_str(), "Null", props);
        // Model k has id 10 + k, so its parent, model k - 1, has id 9 + k. The first one hangs on
        // the root, id 0.
        links += "C: \"OO\"," + std::to_string(10 + k) + "," + std::to_string(k == 0 ? 0 : 9 + k) + "\n";
    }
    std::string zUp = " P: \"UpAxis\", \"int\", \"Integer\", \"\",2\n P: \"FrontAxis\", \"int\", \"Integer\", \"\",1\n"
                      " P: \"FrontAxisSign\", \"int\", \"Integer\", \"\",-1\n";
    FBXReader reader;
    FBXImportParams params;
    ASSERT_TRUE(loadText(reader, objects, links, zUp, params));
    ASSERT_EQ(reader.getNumObjects(), uint32_t(n + 1));
    // The sample covers the first few inherit types, wrappers next to the special models, and the
    // deep end, where accumulated errors would be largest.
    for (uint32_t i : {1u, 2u, 3u, 4u, 501u, 1001u, 1502u, 1999u, 2000u}) {
        const FBXObject& node = *reader.getObject(i)->node;
        // The slow way serves as the reference: the global transform is computed from the node's
        // ancestors in file axes and then converted. It can be compared directly because these are
        // plain Null models, without the extra turn that cameras and lights get.
        AffineD cached, walked = reader.axisMatrix() * FBXTransform::global(node);
        ASSERT_TRUE(reader.getDefaultTransform(i, cached, params));
        // The tolerance grows with the distance along x, as rounding does: at x = 1000 it is about
        // 1e-6.
        EXPECT_TRUE(FBXMatrices::nearlyEqual(cached, walked, 1e-9 * (1.0 + std::fabs(walked(0, 3))))) << i;
    }
    // Wrapper i is model i - 1.
    EXPECT_TRUE(reader.isVisible(1000));
    EXPECT_FALSE(reader.isVisible(1001));  // not shown itself
    EXPECT_FALSE(reader.isVisible(1002));  // below it
    EXPECT_TRUE(reader.isVisible(1501));   // does not inherit
    EXPECT_FALSE(reader.isVisible(1502));  // inherits, and an ancestor is not shown
}

TEST(FBXReader, VisibilityInheritance) {
    // Parent is hidden through Visibility and takes Inherits with it. Own sits below the same
    // parent but opts out, so it stays visible. Hidden is switched off by Show, a separate
    // property with the same effect.
    std::string objects = object("Model", 1, "Parent", "Null", p("Visibility", 0)) +
                          object("Model", 2, "Inherits", "Null", "") +
                          object("Model", 3, "Own", "Null", p("Visibility Inheritance", 0)) +
                          object("Model", 4, "Hidden", "Null", " P: \"Show\", \"bool\", \"\", \"\",0\n");
    FBXReader reader;
    ASSERT_TRUE(loadText(reader, objects, "C: \"OO\",1,0\nC: \"OO\",2,1\nC: \"OO\",3,1\nC: \"OO\",4,0\n"));
    ASSERT_EQ(reader.getNumObjects(), 5u);
    std::vector<std::string> visible;
    // The root is skipped, since just the four models are of interest.
    for (uint32_t i = 1; i < reader.getNumObjects(); ++i)
        if (reader.isVisible(i))
            visible.push_back(reader.getObject(i)->node->name);
    EXPECT_EQ(visible, (std::vector<std::string>{"Own"}));
    // Depth first, parents before children.
    EXPECT_EQ(reader.getObject(2)->node->name, "Inherits");
    EXPECT_EQ(reader.getObject(2)->parentIndex, 1u);
    // Hidden is a child of the root, yet it comes last because Parent's whole subtree is listed
    // before it.
    EXPECT_EQ(reader.getObject(4)->node->name, "Hidden");
}

TEST(FBXReader, CamerasAndLights) {
    // The meaning of value depends on useFocal: a focal length if true, otherwise a vertical field
    // of view in degrees.
    struct CameraCase { const char* what; std::string props; bool useFocal; double value; };
    // A field of view of 0 falls back to the focal length even without focal length mode, and a
    // focal length of 0 in turn falls back to 28.97.
    const CameraCase cameras[] = {
        {"vertical field of view", p("FieldOfView", 40), false, 40.0},
        // Horizontal 90 degrees on a 2:1 film: 2 atan(tan 45 x 1/2) = 53.130 degrees.
        {"horizontal aperture", p("FieldOfView", 90) + p("ApertureMode", 1) + p("FilmWidth", 2) + p("FilmHeight", 1), false, 53.130102354},
        {"focal length mode", p("ApertureMode", 3) + p("FocalLength", 50), true, 50.0},
        {"no angle, focal length", p("FieldOfView", 0) + p("FocalLength", 35), true, 35.0},
        {"no angle, no focal length", p("FieldOfView", 0) + p("FocalLength", 0), true, 28.97},
    };
    for (const CameraCase& c : cameras) {
        FBXReader reader;
        ASSERT_TRUE(loadText(reader, object("Model", 1, "C", "Camera", "") + object("NodeAttribute", 2, "C", "Camera", c.props),
                             "C: \"OO\",1,0\nC: \"OO\",2,1\n"));
        FBXReader::CameraSettings s;
        ASSERT_TRUE(reader.cameraSettings(1, s)) << c.what;
        EXPECT_EQ(s.useFocalLength, c.useFocal) << c.what;
        EXPECT_NEAR(c.useFocal ? s.focalLength : s.verticalFov, c.value, 1e-6) << c.what;
    }

    struct LightCase { const char* what; std::string props; uint32_t sceneUnit; int type; float brightness; };
    // K is half the reach in metres, and 25 without a reach. The far attenuation end goes before
    // the near one: a reach of 10 would give the spot only 0.0375 instead of 60. The file's light
    // types are renumbered, 1 to 0 and 2 to 1, while a missing type and 3 become 2. A missing
    // intensity counts as 100.
    const LightCase lights[] = {
        // Intensity 100 with no reach in a centimetre scene: 1 x 0.5 x (25 x 0.01)^2 x 34.
        {"point without reach", p("Intensity", 100), 1, 2, 1.0625f},
        {"directional keeps intensity / 100", p("LightType", 1) + p("Intensity", 250), 1, 0, 2.5f},
        // Spot with reach 400 cm: K = 200 x 0.01 = 2; 1 x 0.5 x 4 x 30.
        {"spot with reach", p("LightType", 2) + p("FarAttenuationEnd", 400) + p("NearAttenuationEnd", 10), 1, 1, 60.0f},
        // Point in a metre scene, no reach: K = 25; 0.5 x 625 x 34.
        {"point in metres", "", 2, 2, 10625.0f},
        {"area counts as omni", p("LightType", 3) + p("DecayStart", 100), 1, 2, 0.5f * 0.25f * 34.0f},
    };
    for (const LightCase& c : lights) {
        FBXReader reader;
        ASSERT_TRUE(loadText(reader, object("Model", 1, "L", "Light", "") + object("NodeAttribute", 2, "L", "Light", c.props),
                             "C: \"OO\",1,0\nC: \"OO\",2,1\n"));
        FBXImportParams params;
        params.sceneUnit = c.sceneUnit;
        FBXReader::LightSettings s;
        // The scene unit reaches the reader only through this call, as the scene was loaded with
        // default parameters.
        ASSERT_TRUE(reader.lightSettings(1, params, s)) << c.what;
        EXPECT_EQ(s.type, c.type) << c.what;
        EXPECT_FLOAT_EQ(s.brightness, c.brightness) << c.what;
    }
}

TEST(FBXReader, TimeModesAndAnimatedScenes) {
    struct Case { int64_t mode; double custom, rate; };
    // The custom rate counts only in mode 14, and only if it is above zero; otherwise 30 is used,
    // as it is for the unknown mode 99.
    const Case cases[] = {{0, -1, 30}, {11, -1, 24}, {6, -1, 30}, {10, -1, 25}, {14, 12.5, 12.5}, {14, 0, 30}, {99, -1, 30}};
    for (const Case& c : cases)
        EXPECT_NEAR(FBXReader::frameRateOfTimeMode(c.mode, c.custom), c.rate, 1e-9) << c.mode;

    std::string curveNode = "AnimationCurveNode: 20, \"AnimCurveNode::T\", \"\" {\n}\n";
    // The array is declared with two entries, so times must hold exactly two values separated by a
    // comma.
    auto curve = [](const char* times) {
        return std::string("AnimationCurve: 21, \"AnimCurve::\", \"\" {\n KeyTime: *2 {\n  a: ") + times + "\n }\n}\n";
    };
    // No link joins the stack to the curve, so its mere presence is what separates the first case
    // from the last.
    std::string stack = "AnimationStack: 30, \"AnimStack::Take\", \"\" {\n}\n";
    // Curve 21 drives the X channel of curve node 20, which drives the translation of model 1.
    // Curves count as animation here only if their keys span some time.
    std::string links = "C: \"OO\",1,0\nC: \"OP\",20,1,\"Lcl Translation\"\nC: \"OP\",21,20,\"d|X\"\n";
    struct AnimCase { const char* what; std::string objects; bool animated; };
    const AnimCase anims[] = {
        {"keys over time", stack + curveNode + curve("0,46186158000"), true},
        {"keys at one time", stack + curveNode + curve("5,5"), false},
        {"no stack", curveNode + curve("0,46186158000"), false},
    };
    for (const AnimCase& a : anims) {
        FBXReader reader;
        ASSERT_TRUE(loadText(reader, object("Model", 1, "M", "Null", "") + a.objects, links,
                             " P: \"TimeMode\", \"enum\", \"\", \"\",11\n"));
        EXPECT_EQ(reader.isAnimated(), a.animated) << a.what;
        // The rate comes from the file's TimeMode 11 whether or not the scene is animated.
        EXPECT_EQ(reader.frameRate(), 24.0f);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// World placement as the model loader makes it: the rest transform, and a mesh scaled by
// the scene scale factor before it is placed.
struct World {
    // Rest transforms of the two objects, in scene axes and units.
    AffineD light, camera;
    double cubeCorner[3];
};

World worldOf(const char* file) {
    World w;
    FBXReader reader;
    FBXImportParams params;
    params.useFileUnits = true;  // centimetre scene
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // and the object count below stops the run from touching missing objects.
    EXPECT_TRUE(reader.loadFBXFile(fixturePath(file).c_str(), nullptr, params, true, 1.0f, false)) << file;
    if (reader.getNumObjects() != 4)
        return w;
    AffineD cube;
    reader.getDefaultTransform(1, cube, params);
    reader.getDefaultTransform(2, w.light, params);
    reader.getDefaultTransform(3, w.camera, params);
    const float* p = reader.getObject(1)->skinBuffer.mesh->attrib(Mesh::AttribPosition);
    // The transform brings the unit factor in its translation, whereas vertices are still in file
    // units. A corner at 1 with a factor of 100 becomes 100 before it is placed.
    double corner[3] = {p[0] * reader.sceneScaleFactor(), p[1] * reader.sceneScaleFactor(), p[2] * reader.sceneScaleFactor()};
    FBXMatrices::transformPoint(cube, corner, w.cubeCorner);
    return w;
}

TEST(FBXReader, UnitAndAxisVariantsGiveTheSameWorld) {
    // The reference is itself checked against fixed numbers first; otherwise an error common to
    // all variants would go unnoticed.
    World reference = worldOf("cube7400.fbx");
    EXPECT_NEAR(reference.light(0, 3), 407.6, 1e-9);
    // The sign is left out because the first vertex may lie on either side of the cube.
    EXPECT_NEAR(std::fabs(reference.cubeCorner[0]), 100.0, 1e-4);
    for (const char* file : {"cube7400zup.fbx", "cube7400metres.fbx", "cube7500zupmetres.fbx"}) {
        World w = worldOf(file);
        // The whole matrix is compared, so a wrong axis turn is caught as well as a wrong
        // position.
        EXPECT_TRUE(FBXMatrices::nearlyEqual(w.light, reference.light, 1e-4)) << file;
        EXPECT_TRUE(FBXMatrices::nearlyEqual(w.camera, reference.camera, 1e-4)) << file;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(w.cubeCorner[k], reference.cubeCorner[k], 1e-4) << file;
    }
}

}  // namespace
}  // namespace qorv
