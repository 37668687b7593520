/*
 * Loads small USD camera prims from text and checks the camera objects the importer makes of them.
 * Each case wraps a few attributes in a prim named "Cam", imports it and compares lens, exposure,
 * depth of field, limits and curves. Besides standard USD attributes the bodies use custom qorv
 * ones, which carry the program's own settings and take precedence where both describe the same
 * thing. Log marks catch the warnings the import should, or should not, give.
 */
#include "io/usd/UsdImportTestSupport.h"

#include "render/post/PostEffect.h"

namespace qorv::testing {
namespace {

class UsdCameraImport : public UsdImportTest {
public:
    // The result is a plain pointer into the scene held by mRoot. Every call replaces that scene,
    // so a camera from an earlier call must not be used after the next one.
    CameraSceneObject* importCamera(const std::string& body)
    {
        mRoot = loadUsda("def Camera \"Cam\" {\n" + body + "\n}\n");
        return cameraNamed(mRoot, "Cam");
    }
    SmartReference<SceneObject> mRoot;
};

// The focal length is rescaled to a frame 24 high: focalLength * 24 / verticalAperture, so 50 on
// an aperture of 12 becomes 100. The presence of qorvOrbitRadius switches the conversion off, and
// qorvFocalLength replaces the standard value outright.
TEST_F(UsdCameraImport, FocalLengthOnOurFrame)
{
    struct Case {
        const char* attributes;
        float focal;
    };
    const Case cases[] = {
        {"float focalLength = 50\n float verticalAperture = 24", 50.0f},
        {"float focalLength = 50\n float verticalAperture = 12", 100.0f},
        {"", 24.0f * 50.0f / 15.2908f},  // the schema's fallbacks
        // Written by the program: no conversion.
        {"float focalLength = 50\n float verticalAperture = 12\n custom float qorvOrbitRadius = 3", 50.0f},
        {"float focalLength = 50\n custom float qorvFocalLength = 35", 35.0f},
        // A focal length of another type reads as absent: the camera keeps its own lens.
        {"double focalLength = 50\n float verticalAperture = 24", 0.0f},
    };
    for (const Case& c : cases) {
        CameraSceneObject* camera = importCamera(c.attributes);
        ASSERT_TRUE(camera) << c.attributes;
        EXPECT_NEAR(camera->focalLength, c.focal, 1e-3f) << c.attributes;
    }
    // The fallback case again as a plain number, so that a mistake shared by the formula in the
    // table and the importer would still show.
    EXPECT_NEAR(importCamera("")->focalLength, 78.48f, 0.01f);
}

// Brightness is expected at 1 plus the exposure: 1 when none is given, 2.5 for 1.5. In the last
// row qorvDOFFocus 7 wins over focusDistance 4. The other values are exact in binary and compare
// with EXPECT_EQ; the aperture of that row is not, hence EXPECT_FLOAT_EQ.
TEST_F(UsdCameraImport, ExposureProjectionAndDepthOfField)
{
    struct Case {
        const char* attributes;
        float brightness;
        uint32_t projection;
        int32_t dofMode;
        float focus, aperture;
    };
    const Case cases[] = {
        {"", 1.0f, 0, 0, 0.0f, 0.0f},
        {"float exposure = 1.5\n float focusDistance = 4\n float fStop = 2", 2.5f, 0, 0, 4.0f, 2.0f},
        {"token projection = \"orthographic\"", 1.0f, 1, 0, 0.0f, 0.0f},
        {"custom int qorvDOFMode = 1\n custom float qorvDOFFocus = 7\n float focusDistance = 4", 1.0f, 0, 1, 7.0f,
         2.8284271f},
    };
    for (const Case& c : cases) {
        CameraSceneObject* camera = importCamera(c.attributes);
        ASSERT_TRUE(camera) << c.attributes;
        EXPECT_EQ(camera->getPostEffect().brightness.w, c.brightness) << c.attributes;
        EXPECT_EQ(camera->view.projection, c.projection) << c.attributes;
        EXPECT_EQ(camera->dofMode, c.dofMode) << c.attributes;
        EXPECT_EQ(camera->dofFocusDistance, c.focus) << c.attributes;
        EXPECT_FLOAT_EQ(camera->dofAperture, c.aperture) << c.attributes;
    }
}

TEST_F(UsdCameraImport, NavigationLimitsAndCurves)
{
    PostEffect defaults;
    // Taken from a fresh effect, as the curve the camera should still have after its empty green
    // list is refused.
    const std::vector<Spline::Handle> greenBefore = defaults.colorCurve.green.handles;
    LogMark log;
    CameraSceneObject* camera = importCamera(R"(
        custom float qorvOrbitRadius = 6
        custom int qorvPanMode = 3
        custom float3 qorvMinAngles = (-10, -20, 0)
        custom bool qorvLimitAnglesY = 1
        custom bool qorvLimitMinOrbitRadius = 1
        custom float qorvMinOrbitRadius = 2
        custom bool qorvSafeFrame = 1
        custom int qorvColorCurveFloatCount = 3
        custom float3[] qorvColorCurveRGB = [(0, 0.1, 0), (1, 0.9, 0)]
        custom float3[] qorvColorCurveG = []
        custom float qorvBloomBrightness = 0.5
        custom color3f qorvBloomColor = (1, 0.5, 0.25)
        custom uint qorvMotionBlurSamples = 8
        custom float4 qorvPostContrast = (1, 2, 3, 4))");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->getOrbitRadius(), 6.0f);
    EXPECT_EQ(camera->panLimitMode, 0u);  // 3 is no pan mode
    EXPECT_EQ(camera->limits.minAngle[0], -10.0f);
    EXPECT_EQ(camera->limits.minAngle[1], -20.0f);
    EXPECT_TRUE(camera->limits.angleOn[1]);
    EXPECT_TRUE(camera->limits.nearOn);
    EXPECT_EQ(camera->limits.minRadius, 2.0f);
    for (bool changed : camera->limits.initialised)
        EXPECT_TRUE(changed);
    EXPECT_TRUE(camera->safeFrame);
    const PostEffect& post = camera->getPostEffect();
    // Three floats make a handle, so the two tuples give two handles on the master curve. The
    // empty green list is reported and ignored, while the red curve, which is not mentioned in the
    // prim, must pass without a warning.
    ASSERT_EQ(post.colorCurve.master.handles.size(), 2u);
    EXPECT_EQ(post.colorCurve.master.handles[0].y, 0.1f);
    EXPECT_EQ(post.colorCurve.green.handles, greenBefore);
    EXPECT_TRUE(log.contains("importUSDCamera - qorvColorCurveG has 0 handles"));
    EXPECT_FALSE(log.contains("qorvColorCurveR has"));
    // Bloom colour and brightness share one vector: the colour starts at x and the brightness sits
    // in w.
    EXPECT_EQ(post.bloomColor.x, 1.0f);
    EXPECT_EQ(post.bloomColor.y, 0.5f);
    EXPECT_EQ(post.bloomColor.w, 0.5f);
    EXPECT_EQ(post.contrast.z, 3.0f);
    EXPECT_EQ(camera->motionBlurSamples, 8u);
}

// With a float count of 2 the curves are passed over as a whole: the well-formed master list is
// not applied, and the empty green one is not even examined, so its warning must be absent.
TEST_F(UsdCameraImport, CurvesNeedThreeFloatsAHandle)
{
    LogMark log;
    CameraSceneObject* camera = importCamera(R"(
        custom int qorvColorCurveFloatCount = 2
        custom float3[] qorvColorCurveRGB = [(0, 0.1, 0), (1, 0.9, 0)]
        custom float3[] qorvColorCurveG = [])");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->getPostEffect().colorCurve.master.handles, PostEffect().colorCurve.master.handles);
    EXPECT_FALSE(log.contains("has 0 handles"));
}

}  // namespace
}  // namespace qorv::testing
