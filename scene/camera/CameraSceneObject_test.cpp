// The camera object: its defaults, its "CamSO" block under each hint, older and hostile
// files, the camera track, picking the camera, its tools and backdrops, and its lens.
#include "scene/camera/CameraSceneObject.h"

#include "anim/ImportedAnimationSet.h"
#include "anim/Timeline.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "core/SerializerWrite.h"
#include "gui/Dial.h"
#include "io/ExternalSceneObject.h"
#include "render/post/PostEffect.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FindBlock.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"
#include "scene/camera/VPToolCamera.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>

namespace qorv {
namespace {

// A quiet NaN compares unequal to everything, itself included, so the tests that feed it in check
// for the concrete value that replaces it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The defaulted comparison lets one EXPECT_EQ on two vectors check labels, sizes and order
// together, so a field that is moved, renamed or resized fails the test.
struct Field {
    std::string label;
    uint32_t size;
    bool operator==(const Field&) const = default;
};

// Serializes the camera into memory under the given hint and returns a copy of the bytes. With
// historyExtra set it calls writeHistoryExtra, whose block is "CamSOSUB", instead of write, whose
// block is "CamSO". The string is built from pointer and length because the data is binary and may
// hold zero bytes.
std::string writeCamera(const CameraSceneObject& camera, Serializer::Hint hint, bool historyExtra = false)
{
    MemoryWriteStream out(1 << 12, 1 << 16);
    Serializer serializer(&out, hint);
    if (historyExtra)
        camera.writeHistoryExtra(serializer);
    else
        camera.write(serializer);
    return std::string((const char*)out.data, (size_t)out.length());
}

// The labels and sizes of the fields of the first block with this label.
std::vector<Field> fieldsOf(const std::string& bytes, const char* label)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in);
    ReadBlock block(label, serializer);
    std::vector<Field> fields;
    // The found() test comes first, so a missing block gives an empty list without touching its
    // headers. A caller therefore can't tell an absent block from one with no fields.
    for (uint32_t i = 0; block.found() && i < block.fieldsHeld(); ++i) {
        const Serializer::FieldHeader& f = block.fieldHeaders.data[i];
        fields.push_back({Serializer::FieldLabel(f.label).toString(), f.size});
    }
    return fields;
}

// Loads in two steps, read and then readFinalize, both with the same hint. The expectations on
// loaded cameras describe the state after both steps, so a test that calls read alone may see
// different values.
void readCamera(CameraSceneObject& camera, const std::string& bytes, Serializer::Hint hint)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in, hint);
    camera.read(serializer);
    camera.readFinalize(hint);
}

// A camera's base blocks followed by a "CamSO" block that `fill` writes, then any blocks
// `after` writes: the form older or hostile files take.
std::string craftCamera(const std::function<void(WriteBlock&)>& fill,
                        const std::function<void(Serializer&)>& after = nullptr, const matrix& local = matrix())
{
    SmartReference<CameraSceneObject> source(new CameraSceneObject(nullptr));
    source->setLocalTransform(local);
    MemoryWriteStream out(1 << 12, 1 << 16);
    Serializer serializer(&out, Serializer::HintSceneFile);
    // The qualified call bypasses the camera's own write, so the base blocks come out without a
    // real "CamSO" block. The crafted one that follows is then the block the reader finds.
    source->SceneObject::write(serializer);
    WriteBlock block("CamSO", serializer);
    fill(block);
    // The block is committed before `after` runs, so whatever `after` writes lands behind "CamSO"
    // as a separate block and not inside it.
    block.commit();
    if (after)
        after(serializer);
    return std::string((const char*)out.data, (size_t)out.length());
}

class CameraObject : public ::testing::Test {
protected:
    // sPreviewLimits is static, shared by every camera, and reading a file can change it.
    // Resetting it both before and after each test keeps the result independent of the order in
    // which tests run.
    void SetUp() override { CameraSceneObject::sPreviewLimits = true; }
    void TearDown() override { CameraSceneObject::sPreviewLimits = true; }
};

TEST_F(CameraObject, NewCameraHoldsItsDefaults)
{
    SmartReference<Scene> scene = new Scene();
    SmartReference<CameraSceneObject> c(new CameraSceneObject(scene.get()));
    struct Case {
        const char* what;
        float got, want;
    };
    // One table of floats covers fields of several types, which is why the sample count is cast.
    // The comparison allows for rounding because values such as 2.8284271 (2 times the square root
    // of 2) and 0.016666668 (1/60) have no exact float.
    const Case cases[] = {
        {"field of view", c->fieldOfView, 45.0f},     {"orthographic size", c->orthographicScale, 45.0f},
        {"far plane", c->view.farPlane, 1000.0f},     {"near factor", c->view.nearScale, 1.0f},
        {"focus distance", c->dofFocusDistance, 10.0f}, {"sticky distance", c->dofAutoFocusDistance, 10.0f},
        {"f-number", c->dofAperture, 2.8284271f},     {"shutter", c->shutterTime, 0.016666668f},
        {"samples", float(c->motionBlurSamples), 16.0f}, {"flare strength", c->flareStrength, 1.0f},
        {"flare size", c->flareSize, 5.0f},           {"follow lag", c->lookLag, 50.0f},
        {"safe-frame opacity", c->safeFrameAlpha, 0.75f}, {"orbit distance", c->orbitRadius, 0.0f},
        {"focal length", c->focalLength, 0.0f},       {"pan factor", c->panSpeedFactor, 1.0f},
        {"min pitch", c->limits.minAngle[0], -45.0f}, {"max yaw", c->limits.maxAngle[1], 90.0f},
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(k.got, k.want) << k.what;
    EXPECT_TRUE(c->orbit);
    EXPECT_TRUE(c->autoMoveSpeed);
    EXPECT_EQ(c->dofMode, 0);
    EXPECT_EQ(c->view.projection, View::kPerspective);
    EXPECT_EQ(c->getPostEffect().toneMap, 4);  // AgX
    EXPECT_EQ(c->dofShape, Aperture::DefaultPath);
    EXPECT_EQ(c->getType(), 0x43414D4Fu);
    // The camera's placement stays out of the main undo history. This matches the block layout
    // under HintUndoHistory, which leaves out "camMat" and "angles"; the camera track records them
    // instead.
    EXPECT_FALSE(c->transformInMainHistory());
    // The animated properties, in their groups' order.
    const AnimatedPropertySet& set = c->animator->properties;
    for (const char* name : {"Focus Distance", "Coating Color", "Dirt Density", "Field Of View", "Barrel"})
        EXPECT_TRUE(set.findAnimatedProperty(name)) << name;
    EXPECT_TRUE(set.findAnimatedVector("Chromatic Aberration"));
    // Addresses are compared, not values: the property must be bound to the camera's own field, so
    // that animating it changes the camera itself and not a copy.
    EXPECT_EQ(set.findAnimatedProperty("Field Of View")->boundValue<float>(), &c->fieldOfView);
    EXPECT_EQ(set.findAnimatedVector("Vignette"), &c->getPostEffect().vignette.x);
}

TEST_F(CameraObject, BlockLabelsOrderAndSizesUnderEachHint)
{
    // The view fields that the camera track records. Sizes are in bytes: "camMat" is 16 floats, so
    // 64, and "angles" is 3 floats, so 12. The order counts, because the lists are compared
    // element by element.
    const std::vector<Field> track = {{"camFOV", 4}, {"camOsca", 4}, {"camMat", 64}, {"angles", 12}, {"orbitR", 4},
                                      {"velMov", 4}, {"velPan", 4},  {"panMult", 4}, {"autoMov", 1}, {"autoPan", 1}};
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
    std::string pfx;
    camera->getPostEffect().toString(pfx);
    // A string field takes a 4-byte prefix plus its characters, with no terminator: a 20-character
    // text gives 24 bytes. The size is computed because the text depends on the post effect's
    // defaults, which may change.
    const uint32_t pfxSize = 4 + uint32_t(pfx.size());
    const uint32_t shapeSize = 4 + uint32_t(std::string(Aperture::DefaultPath).size());
    const std::vector<Field> rest = {
        {"camMode", 4},  {"camNear", 4},  {"camFar", 4},   {"sfFrame", 1},     {"sfAlpha", 4},   {"orbit", 1},
        {"pfx", pfxSize}, {"dofMode", 4}, {"dofRot", 4},   {"dofShape", shapeSize}, {"dofFauto", 1}, {"dofFdist", 4},
        {"dofFpt", 16},  {"dofAper", 4},  {"dofRatio", 4}, {"lfStrth", 4},     {"lfCoat", 4},    {"lfSize", 4},
        {"mbEnable", 1}, {"mbbLoop", 1},  {"mbSpeed", 4},  {"mbCount", 4},     {"limUse", 1},    {"limPanM", 4},
        {"limNear", 1},  {"limFar", 1},   {"limMinR", 4},  {"limMaxR", 4},     {"limAng", 3},    {"limMinA", 12},
        {"limMaxA", 12}, {"limOffA", 12}, {"lookAtID", 8}, {"lookLag", 4},     {"lookEnbl", 1}};
    // A full block holds the track fields first and the remaining ones after them. A new field
    // belongs in one of the two lists, depending on whether the main history should restore it.
    std::vector<Field> full = track;
    full.insert(full.end(), rest.begin(), rest.end());

    EXPECT_EQ(fieldsOf(writeCamera(*camera, Serializer::HintSceneFile), "CamSO"), full);
    EXPECT_EQ(fieldsOf(writeCamera(*camera, Serializer::HintUndoHistory), "CamSO"), rest);
    // Under the same secondary hint the two writers differ: write still gives the full block,
    // while writeHistoryExtra gives the track fields alone. Under the main history
    // writeHistoryExtra must yield no "CamSOSUB" fields at all.
    EXPECT_EQ(fieldsOf(writeCamera(*camera, Serializer::HintSecondaryHistoryA), "CamSO"), full);
    EXPECT_EQ(fieldsOf(writeCamera(*camera, Serializer::HintSecondaryHistoryA, true), "CamSOSUB"), track);
    EXPECT_TRUE(fieldsOf(writeCamera(*camera, Serializer::HintUndoHistory, true), "CamSOSUB").empty());
}

TEST_F(CameraObject, RoundTripsAndTheMainHistoryLeavesTheTrackAlone)
{
    SmartReference<CameraSceneObject> a(new CameraSceneObject(nullptr));
    // The values set here differ from the defaults, so a field that is lost on the way shows up as
    // its default in the second camera and fails the check.
    a->fieldOfView = 30.0f;
    a->orbitRadius = 7.0f;
    a->moveSpeed = 3.0f;
    a->dofMode = 2;
    a->flareSize = 9.0f;
    a->motionBlurSamples = 40;
    a->panLimitMode = CameraSceneObject::PanYOnly;
    a->limits.angleOn[1] = true;
    a->limits.offset[1] = 12.0f;
    a->lookAtTargetId = 99;
    a->getPostEffect().toneMap = 1;

    SmartReference<CameraSceneObject> b(new CameraSceneObject(nullptr));
    readCamera(*b, writeCamera(*a, Serializer::HintSceneFile), Serializer::HintSceneFile);
    EXPECT_EQ(b->fieldOfView, 30.0f);
    EXPECT_EQ(b->orbitRadius, 7.0f);
    EXPECT_EQ(b->moveSpeed, 3.0f);
    EXPECT_EQ(b->dofMode, 2);
    EXPECT_EQ(b->flareSize, 9.0f);
    EXPECT_EQ(b->motionBlurSamples, 40u);
    EXPECT_TRUE(b->limits.panLock[0] && !b->limits.panLock[1] && b->limits.panLock[2]);  // derived from the mode
    EXPECT_TRUE(b->limits.angleOn[1]);
    EXPECT_EQ(b->limits.offset[1], 12.0f);
    EXPECT_EQ(b->lookAtTargetId, 99u);
    EXPECT_EQ(b->getPostEffect().toneMap, 1);

    // Under the main history the track fields are neither written nor read.
    SmartReference<CameraSceneObject> c(new CameraSceneObject(nullptr));
    // 80 and 2 differ both from the defaults (45 and 0) and from the first camera's values (30 and
    // 7), so neither a reset nor a leaked track field can pass. The flare size of 9 checked below
    // proves that the block really was read.
    c->fieldOfView = 80.0f;
    c->orbitRadius = 2.0f;
    readCamera(*c, writeCamera(*a, Serializer::HintUndoHistory), Serializer::HintUndoHistory);
    EXPECT_EQ(c->fieldOfView, 80.0f);
    EXPECT_EQ(c->orbitRadius, 2.0f);
    EXPECT_EQ(c->flareSize, 9.0f);
}

TEST_F(CameraObject, StickyFocusIsStoredAsADistanceAndAPointOnTheViewAxis)
{
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
    // Elements 12 to 14 of the matrix hold the translation; the rest stays identity, so the view
    // axis runs straight along -Z.
    matrix m;
    m[12] = 1.0f;
    m[13] = 2.0f;
    m[14] = 3.0f;
    camera->setLocalTransform(m);  // looks along -Z from (1, 2, 3)
    camera->dofAutoFocus = true;
    // The plain distance and the focus point are set to values that must not reach the file while
    // auto focus is on. The file should hold the sticky distance 6 and the point 6 units ahead: z
    // = 3 - 6 = -3, with x and y those of the camera.
    camera->dofFocusDistance = 4.0f;
    camera->dofAutoFocusDistance = 6.0f;
    camera->dofFocusPoint = vec4(50, 50, -50, 1);
    const std::string bytes = writeCamera(*camera, Serializer::HintSceneFile);
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in);
    FindBlock block("CamSO", serializer);
    float distance = 0.0f;
    vec4 point;
    ASSERT_TRUE(block.read("dofFdist", &distance));
    ASSERT_TRUE(block.read("dofFpt", &point));
    EXPECT_EQ(distance, 6.0f);
    EXPECT_EQ(point, vec4(1, 2, -3, 1));
    // The camera history recomputes the sticky distance from the point after an undo.
    camera->dofAutoFocusDistance = 0.0f;
    const std::string track = writeCamera(*camera, Serializer::HintSecondaryHistoryA, true);
    MemoryReadStream trackIn(track.data(), (int64_t)track.size());
    Serializer trackSerializer(&trackIn, Serializer::HintSecondaryHistoryA);
    camera->readHistoryExtra(trackSerializer);
    // The distance is measured along the view axis, 3 - (-50) = 53. The sideways offsets of 49 and
    // 48 don't count; a straight line to the point would be about 86.7.
    EXPECT_FLOAT_EQ(camera->dofAutoFocusDistance, 53.0f);  // 53 units in front of z = 3
}

TEST_F(CameraObject, OlderFilesAreUnderstood)
{
    // dofOn stands for the mode.
    SmartReference<CameraSceneObject> a(new CameraSceneObject(nullptr));
    // The crafted block has no "dofMode" field and a new camera starts at mode 0, so the 1 can
    // come only from the old flag.
    readCamera(*a, craftCamera([](WriteBlock& b) { b.write("dofOn", true); }), Serializer::HintSceneFile);
    EXPECT_EQ(a->dofMode, 1);

    // The old control layout keeps the orbit distance in "CamSOCtl" and places the camera
    // at its matrix.
    matrix at;
    at[12] = 5.0f;
    at[13] = -1.0f;
    const std::string old = craftCamera(
        [&](WriteBlock& b) {
            b.write("camMat", at);
            b.write("control", uint32_t(7));
        },
        [](Serializer& s) {
            WriteBlock control("CamSOCtl", s);
            control.write("radius", 12.5f);
            control.commit();
        });
    SmartReference<CameraSceneObject> b(new CameraSceneObject(nullptr));
    readCamera(*b, old, Serializer::HintSceneFile);
    EXPECT_EQ(b->orbitRadius, 12.5f);
    // craftCamera was called without a transform, so the base blocks hold the identity. The 5 and
    // -1 therefore come from "camMat", which shows that the old layout lets that matrix place the
    // camera.
    EXPECT_EQ(b->getWorldTransform()[12], 5.0f);
    EXPECT_EQ(b->getWorldTransform()[13], -1.0f);

    // Angles that are not numbers are rebuilt from the transform.
    matrix turned;
    turned.rotate(30.0f, 1);
    // Only the first angle is NaN, yet the result is 0, 30, 0 and not 0, 1, 2: one bad angle
    // discards all three, and the set is taken from the 30 degree turn about axis 1.
    const float nanAngles[3] = {kNaN, 1.0f, 2.0f};
    SmartReference<CameraSceneObject> c(new CameraSceneObject(nullptr));
    readCamera(*c, craftCamera([&](WriteBlock& b) { b.write("angles", nanAngles, 3); }, nullptr, turned),
               Serializer::HintSceneFile);
    EXPECT_NEAR(c->angles[0], 0.0f, 1e-4f);
    EXPECT_NEAR(c->angles[1], 30.0f, 1e-4f);
    EXPECT_NEAR(c->angles[2], 0.0f, 1e-4f);

    // The last camera read decides whether limits are previewed.
    for (bool use : {false, true, false}) {
        SmartReference<CameraSceneObject> d(new CameraSceneObject(nullptr));
        readCamera(*d, craftCamera([&](WriteBlock& b) { b.write("limUse", use); }), Serializer::HintSceneFile);
    }
    EXPECT_FALSE(CameraSceneObject::sPreviewLimits);
}

TEST_F(CameraObject, HostileValuesAreBroughtIntoRange)
{
    matrix broken;
    broken[5] = kNaN;
    // Each case writes a single field into an otherwise empty "CamSO" block, so the check sees the
    // effect of that field alone.
    struct Case {
        const char* what;
        std::function<void(WriteBlock&)> fill;
        std::function<bool(const CameraSceneObject&)> check;
    };
    // Finite numbers go to the nearest limit: a field of view of 1e9 becomes 150 and -5 becomes
    // 0.1. NaN and infinity give the default instead, so an infinite orthographic size ends at 45,
    // not at the limit of 100000. The unknown pan mode 9 falls back to 0 with the axes unlocked.
    // The last case writes 3.0 as a double, 8 bytes where the field has 4, and the mismatched
    // field is ignored.
    const Case cases[] = {
        {"huge fov", [](WriteBlock& b) { b.write("camFOV", 1e9f); }, [](auto& c) { return c.fieldOfView == 150.0f; }},
        {"negative fov", [](WriteBlock& b) { b.write("camFOV", -5.0f); }, [](auto& c) { return c.fieldOfView == 0.1f; }},
        {"nan fov", [](WriteBlock& b) { b.write("camFOV", kNaN); }, [](auto& c) { return c.fieldOfView == 45.0f; }},
        {"zero ortho", [](WriteBlock& b) { b.write("camOsca", 0.0f); }, [](auto& c) { return c.orthographicScale == 0.001f; }},
        {"huge ortho", [](WriteBlock& b) { b.write("camOsca", 1e12f); }, [](auto& c) { return c.orthographicScale == 100000.0f; }},
        {"inf ortho", [](WriteBlock& b) { b.write("camOsca", INFINITY); }, [](auto& c) { return c.orthographicScale == 45.0f; }},
        {"nan matrix", [&](WriteBlock& b) { b.write("camMat", broken); }, [](auto& c) { return c.view.transform[5] == 1.0f; }},
        {"no samples", [](WriteBlock& b) { b.write("mbCount", 0u); }, [](auto& c) { return c.motionBlurSamples == 1u; }},
        {"many samples", [](WriteBlock& b) { b.write("mbCount", 4000000000u); }, [](auto& c) { return c.motionBlurSamples == 65536u; }},
        {"lens mode", [](WriteBlock& b) { b.write("camMode", 31u); }, [](auto& c) { return c.view.projection == 1u; }},
        {"dof mode", [](WriteBlock& b) { b.write("dofMode", 0xFFFFFFFFu); }, [](auto& c) { return c.dofMode == 2; }},
        {"pan mode", [](WriteBlock& b) { b.write("limPanM", 9u); },
         [](auto& c) { return c.panLimitMode == 0u && !c.limits.panLock[0] && !c.limits.panLock[1]; }},
        {"short field", [](WriteBlock& b) { b.write("camFOV", 3.0); }, [](auto& c) { return c.fieldOfView == 45.0f; }},
    };
    for (const Case& k : cases) {
        SmartReference<CameraSceneObject> c(new CameraSceneObject(nullptr));
        readCamera(*c, craftCamera(k.fill), Serializer::HintSceneFile);
        EXPECT_TRUE(k.check(*c)) << k.what;
    }
}

TEST_F(CameraObject, ShapePathsFromFilesNameOnlyPictures)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/camera-shape-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string root = folder;
    std::ofstream(root + "/shape.png") << "x";
    std::ofstream(root + "/notes.txt") << "x";
    // Opening a pipe that has no writer blocks, so a check that opened the file before looking at
    // its type would hang here. The folder below likewise has a picture's extension without being
    // a regular file.
    ASSERT_EQ(mkfifo((root + "/pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((root + "/folder.png").c_str(), 0700), 0);
    const struct {
        std::string path;
        bool picture;
    } cases[] = {
        {root + "/shape.png", true},  {root + "/notes.txt", false}, {root + "/pipe.png", false},
        {root + "/folder.png", false}, {root + "/missing.png", false}, {"/dev/zero", false},
    };
    // The accepted shape.png holds just the letter x, so the answer rests on the extension and the
    // kind of file, not on decoding the contents.
    for (const auto& k : cases)
        EXPECT_EQ(CameraSceneObject::isShapePicture(k.path), k.picture) << k.path;
    for (const char* name : {"/shape.png", "/notes.txt", "/pipe.png"})
        unlink((root + name).c_str());
    // rmdir removes only empty folders, so the contents go first and the temporary folder last.
    rmdir((root + "/folder.png").c_str());
    rmdir(folder);
}

TEST_F(CameraObject, TheCameraTrackCarriesTheView)
{
    // The history hints are static and may be left over from an earlier test. Reading them here
    // clears them, so the track starts from a known state.
    History::getAndClearHint();
    History::getAndClearSecondaryHint();
    SmartReference<Scene> scene = new Scene();
    SmartReference<HistoryExtra> track = new HistoryExtra(Serializer::HintSecondaryHistoryA, 200);
    // The track asks for its objects through this callback, which captures the scene variable by
    // reference. It looks up the cameras on each call, so the variable must stay valid as long as
    // the track may use it.
    track->provider = [&]() {
        std::vector<SceneObject*> cameras;
        scene->findObjectsByType(cameras, CameraSceneObject::kType);
        return cameras;
    };
    // init has to run before the edits below: stepping back later must reach the untouched view,
    // with a field of view of 45 and an orbit distance of 0.
    track->init();
    CameraSceneObject& camera = *scene->camera;
    camera.fieldOfView = 20.0f;
    camera.orbitRadius = 4.0f;
    camera.yaw(30.0f);
    ASSERT_TRUE(track->pushIfModified());
    // Reverting by -1 undoes the step and by 1 redoes it. The edited values are checked after the
    // redo, so both directions must carry the field of view, the orbit distance and the angles.
    ASSERT_TRUE(track->revert(-1));
    EXPECT_EQ(camera.fieldOfView, 45.0f);
    EXPECT_EQ(camera.orbitRadius, 0.0f);
    EXPECT_NEAR(camera.angles[1], 0.0f, 1e-4f);
    ASSERT_TRUE(track->revert(1));
    EXPECT_EQ(camera.fieldOfView, 20.0f);
    EXPECT_EQ(camera.orbitRadius, 4.0f);
    EXPECT_NEAR(camera.angles[1], 30.0f, 1e-3f);
    // The track is dropped before the scene, because its callback dereferences the scene pointer.
    // Clearing the hint and the event queue afterwards keeps this test's leftovers from the next
    // one.
    track = nullptr;
    scene = nullptr;
    History::getAndClearHint();
    EventQueue::clearEvents();
}

TEST_F(CameraObject, MotionHintsFollowTheTick)
{
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
    // The first update gives the camera a reference view; with no movement since then, there is no
    // motion to report.
    camera->update();
    EXPECT_FALSE(camera->motionHint());
    camera->panRight(1.0f);  // the view moves during the tick
    camera->panRight(1.0f);
    camera->update();
    EXPECT_TRUE(camera->motionHint());
    EXPECT_TRUE(camera->motionHistoryHint());
    // Two pans of 1 in one tick move x from 0 to 2, but previousView keeps the 0 from before both
    // of them. The next update, without movement, clears the hint and brings previousView up to 2.
    EXPECT_EQ(camera->previousView.transform[12], 0.0f);  // as the tick began
    camera->update();
    EXPECT_FALSE(camera->motionHint());
    EXPECT_EQ(camera->previousView.transform[12], 2.0f);
    // Framing jumps: no history to reuse.
    camera->frameBounds(AxisBounds(vec3(0, 0, 0), vec3(1, 1, 1)));
    camera->update();
    EXPECT_TRUE(camera->motionHint());
    EXPECT_FALSE(camera->motionHistoryHint());
}

TEST_F(CameraObject, PickingTheCamera)
{
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
    const vec4 down(0, 0, -1, 0);
    struct Case {
        const char* what;
        vec4 origin, direction;
        bool meshesOnly;
        float size;
        bool perspective, hit;
    };
    // A ray 100 units away passing the camera sideways at a given fraction of the distance.
    const Case cases[] = {
        {"0.0279 of the distance", vec4(2.79f, 0, 100, 1), down, false, 45.0f, true, true},
        {"0.0281 of the distance", vec4(2.81f, 0, 100, 1), down, false, 45.0f, true, false},
        {"meshes only", vec4(0, 0, 100, 1), down, true, 45.0f, true, false},
        {"starts at the camera", vec4(0.0005f, 0, 0.0005f, 1), down, false, 45.0f, true, false},
        {"points away", vec4(0, 0, 100, 1), vec4(0, 0, 1, 0), false, 45.0f, true, false},
        {"orthographic inside", vec4(0.27f, 0, 100, 1), down, false, 10.0f, false, true},
        {"orthographic outside", vec4(0.29f, 0, 100, 1), down, false, 10.0f, false, false},
    };
    for (const Case& k : cases) {
        // The large start value must survive a miss untouched. On a hit the distance becomes the
        // sideways gap between ray and camera, 2.79 in the first case, and not the 100 units along
        // the ray.
        float distance = 1e9f;
        EXPECT_EQ(camera->rayIntersect(k.origin, k.direction, distance, k.meshesOnly, k.size, k.perspective), k.hit)
            << k.what;
        if (k.hit)
            EXPECT_NEAR(distance, std::fabs(k.origin.x), 1e-5f) << k.what;
        else
            EXPECT_EQ(distance, 1e9f) << k.what;
    }
}

TEST_F(CameraObject, ToolsAndBackdrops)
{
    SmartReference<Scene> scene = new Scene();
    CameraSceneObject& camera = *scene->camera;
    std::vector<SmartReference<VPTool>> tools;
    camera.supplyTools(tools);
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0]->getType(), VPToolCamera::kType);
    EXPECT_EQ(tools[1]->getType(), VPToolFocus::kType);
    EXPECT_EQ(tools[2]->getType(), VPToolCenterCamera::kType);
    EXPECT_EQ(static_cast<VPToolFocus*>(tools[1].get())->cameraId, camera.id);
    // After the last transform tool when there is one, else at the end.
    constexpr uint32_t kMove = makeToolCode('M', 'O', 'V', 'E');
    std::vector<SmartReference<VPTool>> list = {new VPTool(kMove, "Move"), new VPTool(1, "Other")};
    camera.insertTools(list, kMove);
    // Two tools plus the camera's three make five. They go in directly behind the move tool, which
    // pushes "Other" from index 1 to index 4.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[1]->getType(), VPToolCamera::kType);
    EXPECT_EQ(list[4]->getType(), 1u);

    // Depth first from the root, each object before its children; hidden ones left out.
    SmartReference<BackdropSceneObject> a(new BackdropSceneObject(scene.get())), b(new BackdropSceneObject(scene.get())),
        c(new BackdropSceneObject(scene.get()));
    scene->root->addChild(a.get(), false);
    a->addChild(b.get(), false);
    scene->root->addChild(c.get(), false);
    // The list starts with a stale entry, so equality below proves that getBackdrops replaces the
    // contents instead of appending. The second call repeats this with three old entries.
    std::vector<const Backdrop*> found = {nullptr};
    camera.getBackdrops(found);
    EXPECT_EQ(found, (std::vector<const Backdrop*>{&a->backdrop, &b->backdrop, &c->backdrop}));
    a->setHidden(true, true);  // hides its child too
    camera.getBackdrops(found);
    EXPECT_EQ(found, (std::vector<const Backdrop*>{&c->backdrop}));
    // `camera` is a reference into the scene and must not be used after this line.
    scene = nullptr;
    EventQueue::clearEvents();
}

TEST(CameraLens, FocalLengthAndFieldOfView)
{
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
    struct Case {
        float fov, focalLength;
    };
    // The numbers follow focal length = 12 / tan(fov / 2), with 12 mm as half the image height: 45
    // degrees gives 12 / 0.4142 = 28.97 and 90 degrees gives 12. The second loop runs the inverse:
    // 2 * atan(12 / 50) = 26.99 degrees.
    for (const Case& k : {Case{45.0f, 28.97f}, Case{90.0f, 12.0f}}) {
        camera->fieldOfView = k.fov;
        CameraSceneObject::onChangeFOV(nullptr, camera.get());
        EXPECT_NEAR(camera->focalLength, k.focalLength, 0.01f) << k.fov;
    }
    for (const Case& k : {Case{26.99f, 50.0f}, Case{53.13f, 24.0f}}) {
        camera->focalLength = k.focalLength;
        CameraSceneObject::onChangeFocalLength(nullptr, camera.get());
        EXPECT_NEAR(camera->fieldOfView, k.fov, 0.01f) << k.focalLength;
    }
    // Imports hand over whatever their files hold: lengths that are not lenses are ignored.
    for (float refused : {0.0f, -35.0f, kNaN, INFINITY}) {
        // The field of view is reset on each pass, so a refused length that did change it can't
        // hide behind the pass before.
        camera->fieldOfView = 45.0f;
        camera->setFocalLength(refused);
        EXPECT_EQ(camera->fieldOfView, 45.0f) << refused;
    }
    // Without the panel's dial there is no tick to read or set.
    EXPECT_EQ(camera->getSelectedApertureTick(), 0u);
    camera->setAperture(3);
    EXPECT_EQ(camera->dofAperture, 2.8284271f);
}

TEST(CameraLens, TheFStopDialLinkLetsGoOfADroppedDial)
{
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(nullptr));
    SmartReference<Dial> dial(new Dial());
    // The index of an entry is its tick. The camera's default aperture matches tick 2, so choosing
    // tick 3 gives a visible change to 4.0.
    dial->setValues({{"f/1.4", 1.4f}, {"f/2", 2.0f}, {"f/2.8", 2.8284271f}, {"f/4", 4.0f}});
    dial->trackValue(camera->dofAperture);
    camera->fStopDial = dial.get();
    camera->setAperture(3);
    EXPECT_EQ(camera->dofAperture, 4.0f);
    EXPECT_EQ(camera->getSelectedApertureTick(), 3u);
    camera->setAperture(9);  // beyond the ticks
    EXPECT_EQ(camera->dofAperture, 4.0f);
    // The panel is gone: the camera no longer reaches the dial.
    dial = nullptr;
    EXPECT_EQ(camera->getSelectedApertureTick(), 0u);
    camera->setAperture(0);
    EXPECT_EQ(camera->dofAperture, 4.0f);
}

// A camera imported with a keyed focal length follows its keys when posed: they sit on
// the take's frames, placed by the take's rate (24 fps here; the timeline plays 30), and
// the lens panel's value follows the view. A key that gives no usable length (0 at the
// end) keeps the last lens; a camera that is not linked keeps its own.
TEST_F(CameraObject, AnImportedFocalLengthDrivesTheLens)
{
    SmartReference<Scene> scene = new Scene(nullptr, true);
    scene->timeline->setDefaults();
    SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
    scene->addObject(model);
    ImportedAnimation& take = model->importedAnimationSet().animations.emplace_back();
    take.setPlaybackTiming(0.0, 2.0, 24.0f);
    take.allocObjects(2);
    ASSERT_TRUE(take.objects[1].addCustomProperty("Focal Length"));
    KeyFrameSequence* keys = take.objects[1].findCustomProperty("Focal Length");
    ASSERT_NE(keys, nullptr);
    // At 24 frames per second the keys at frames 0, 24 and 48 fall at 0, 1 and 2 seconds.
    keys->setValueAtFrameIndex(35.0, 0, KeyFrameSequence::Linear);
    keys->setValueAtFrameIndex(70.0, 24, KeyFrameSequence::Linear);
    keys->setValueAtFrameIndex(0.0, 48, KeyFrameSequence::Linear);

    SmartReference<CameraSceneObject> linked(new CameraSceneObject(scene.get()));
    SmartReference<CameraSceneObject> own(new CameraSceneObject(scene.get()));
    model->addChild(linked.get(), false);
    scene->addObject(own);
    // The index 1 names the object slot in the take that received the keys above; slot 0 has none.
    ASSERT_TRUE(linked->animator->linkToExternalAnimationData(1));
    own->setFocalLength(50.0f);

    // At 0.5 s the take is on frame 12, halfway from 35 to 70, so 52.5; the timeline's rate of 30
    // would give frame 15 and 56.875. The order matters: 2.0 directly follows 1.0, so the unusable
    // key there keeps 70. The final 0.25 shows that the lens follows its keys again afterwards.
    const struct {
        float time, millimetres;
    } cases[] = {{0.0f, 35.0f}, {0.5f, 52.5f}, {1.0f, 70.0f}, {2.0f, 70.0f}, {0.25f, 43.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        linked->animator->setCurrentTime(c.time, false);
        EXPECT_NEAR(linked->view.getFocalLength(0.0f), c.millimetres, 1e-2f);
        EXPECT_NEAR(linked->focalLength, c.millimetres, 1e-2f) << "the panel's value";
        own->animator->setCurrentTime(c.time, false);
        EXPECT_NEAR(own->view.getFocalLength(0.0f), 50.0f, 1e-2f);
        EXPECT_NEAR(own->focalLength, 50.0f, 1e-2f);
    }
}

// The lens follows the take the model plays: each take's own "Focal Length" keys, none
// from another take, none for the base pose; the panel's lock asks the same take.
TEST_F(CameraObject, TheLensFollowsTheSelectedTakeOnly)
{
    SmartReference<Scene> scene = new Scene(nullptr, true);
    scene->timeline->setDefaults();
    SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
    scene->addObject(model);
    ImportedAnimationSet& takes = model->importedAnimationSet();
    const double lens[] = {35.0, 20.0, -1.0};  // -1: the take keys no lens
    for (double mm : lens) {
        ImportedAnimation& take = takes.animations.emplace_back();
        take.setPlaybackTiming(0.0, 2.0, 24.0f);
        take.allocObjects(2);
        // A take without lens keys is still added with its objects, so the entry numbers used
        // below keep matching the list.
        if (mm < 0)
            continue;
        ASSERT_TRUE(take.objects[1].addCustomProperty("Focal Length"));
        // A single key holds its value for the whole take, so the lens depends on the selected
        // take and not on the time.
        take.objects[1].findCustomProperty("Focal Length")->setValueAtFrameIndex(mm, 0, KeyFrameSequence::Linear);
    }
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene.get()));
    model->addChild(camera.get(), false);
    ASSERT_TRUE(camera->animator->linkToExternalAnimationData(1));

    // The order exposes lenses borrowed from the wrong take. The base pose follows take 1, so
    // falling back to take 0 would show 35 instead of 20. Take 2 follows take 0, where a borrowed
    // 35 would look the same as a kept one, so there the keyed check tells them apart.
    const struct {
        uint32_t entry;  // 0..2 the takes, 3 the base pose, 4 the first clip (of take 0)
        bool keyed;
        float millimetres;  // the lens after posing, from the entry before where it keys none
    } cases[] = {{1, true, 20.0f}, {0, true, 35.0f}, {2, false, 35.0f}, {1, true, 20.0f},
                 {3, false, 20.0f}, {4, true, 35.0f}};
    float time = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        model->animations.selectedAnimation = c.entry;
        // The lookup is checked before the camera is posed, so it must follow the new selection by
        // itself without waiting for a time change.
        EXPECT_EQ(camera->animator->findImportedAnimatedProperty("Focal Length") != nullptr, c.keyed);
        // Each entry is posed at a new time, from 0.25 to 1.5 seconds, which stays inside the 2
        // second takes.
        camera->animator->setCurrentTime(time += 0.25f, false);
        EXPECT_NEAR(camera->view.getFocalLength(0.0f), c.millimetres, 1e-2f);
        EXPECT_NEAR(camera->focalLength, c.millimetres, 1e-2f);
    }
}

}  // namespace
}  // namespace qorv
