// Lights, dome lights and the program's environment objects from USD prims.

#include "io/usd/UsdImportTestSupport.h"

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/MatField.h"
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SRTransparency.h"
#include "render/Light.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FogSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/TurntableSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <cmath>
#include <filesystem>

namespace qorv::testing {
namespace {

// Imports short USD texts with light, dome and environment prims and checks the scene object each
// one turns into. The fixture loads the text, keeps the imported root in mRoot, finds the object
// by name and hands back a typed pointer, or null when the object is missing or of another kind.
// The tests then compare its fields with numbers worked out by hand. Import settings sit in the
// fixture's params and scene, so a value set there before one import stays in force for the later
// imports of the same test. Tests that need an image or sky file put it in the fixture's folder
// first.
constexpr float kUsdLightDegrees = 3.14159265358979f / 180.0f;

// Tests take a fresh pointer after each import, because the next load replaces mRoot and may drop
// the tree the old pointer leads into.
class UsdLightImport : public UsdImportTest {
public:
    // Looks for the object under the imported root first and then under a child named P, which is
    // how the row with a scaled parent reaches its light.
    template <class T>
    T* importAs(const std::string& text, const char* name)
    {
        mRoot = loadUsda(text);
        SceneObject* object = child(mRoot, name);
        if (!object && child(mRoot, "P"))  // one level down
            object = child(mRoot, "P")->findChild(name);
        // The type tag is compared before the cast, so a prim imported as another kind gives null
        // and fails the caller's ASSERT_TRUE. A bare static_cast would give a pointer of the wrong
        // type.
        return object && object->getType() == T::kType ? static_cast<T*>(object) : nullptr;
    }
    // The light prim has to be named L. The result is an address taken from the imported object,
    // so it must be used before the next import.
    const Light* importLight(const std::string& text)
    {
        LightSceneObject* light = importAs<LightSceneObject>(text, "L");
        return light ? &light->getLight() : nullptr;
    }
    // Holds a reference to the last imported tree, since the helpers return raw pointers that own
    // nothing.
    SmartReference<SceneObject> mRoot;
};

// Sizes are compared as diameters: a radius of 1 under a parent scaled by 3 gives 3 * 2 * 1 = 6.
// The parent's scale leaves the brightness at the plain sphere value.
TEST_F(UsdLightImport, LightKindsSizesAndBrightness)
{
    // size is the expected sphereDiameter and len the two rectLength values. Rows with a sphere
    // shape expect len to be 0, and rows with a rectangle expect size to be 0. spotAngle is
    // checked in every row; 45 is the value for lights that are not spots.
    struct Case {
        const char* name;
        const char* text;
        float userScale;
        uint32_t type, shape;
        float size, len[2], spotAngle, brightness;
    };
    // sphere works out at 0.000069 and disk at 0.000345. The sphere value already has the omni
    // divisor 1.25 in it. The disk value is divided in each row, by 1.25 for an omni light
    // (0.000276) and by 1.5 for a spot (0.00023).
    const float sphere = 0.125f * 0.00069f / 1.25f, disk = 0.5f * 0.00069f;
    // USD measures the cone from the axis and spotAngle spans the whole beam, so a cone of 45
    // expects 90. A cone of 180 cuts nothing off, and the light stays omni. The two distant rows
    // have user scales 2 and 1 but expect the same size, about 0.0925, and the same brightness, so
    // the user scale must not reach a directional light. Attributes are authored with and without
    // the inputs: prefix, and both spellings have to be read.
    const Case cases[] = {
        // Radius 0.5 (the fallback), the prim scaled by 2, user scale 2: the user scale is
        // in the unit scale too.
        {"sphere", "def SphereLight \"L\" { double3 xformOp:scale = (2, 2, 2)\n uniform token[] xformOpOrder = [\"xformOp:scale\"] }",
         2.0f, Light::Omni, Light::Sphere, 2.0f * (2.0f * 2.0f * 0.5f), {0, 0}, 45.0f, sphere * 4.0f},
        {"sphere under a scaled parent",
         "def Xform \"P\" { double3 xformOp:scale = (3, 3, 3)\n uniform token[] xformOpOrder = [\"xformOp:scale\"]\n"
         " def SphereLight \"L\" { float inputs:radius = 1 } }",
         1.0f, Light::Omni, Light::Sphere, 3.0f * 2.0f, {0, 0}, 45.0f, sphere},
        {"distant", "def DistantLight \"L\" { float inputs:angle = 0.53 }", 2.0f, Light::Directional, Light::Sphere,
         std::tan(0.265f * kUsdLightDegrees) * 20.0f, {0, 0}, 45.0f, 40.0f},
        {"distant unauthored", "def DistantLight \"L\" {}", 1.0f, Light::Directional, Light::Sphere,
         std::tan(0.265f * kUsdLightDegrees) * 20.0f, {0, 0}, 45.0f, 40.0f},
        {"cone 45 makes a spot", "def DiskLight \"L\" ( prepend apiSchemas = [\"ShapingAPI\"] ) { float inputs:shaping:cone:angle = 45 }",
         1.0f, Light::Spot, Light::Sphere, 1.0f, {0, 0}, 90.0f, disk / 1.5f},
        {"cone 180 stays omni", "def DiskLight \"L\" ( prepend apiSchemas = [\"ShapingAPI\"] ) { float inputs:shaping:cone:angle = 180 }",
         1.0f, Light::Omni, Light::Rectangle, 0.0f, {1, 1}, 45.0f, disk / 1.25f},
        {"shaping applied, no angle", "def RectLight \"L\" ( prepend apiSchemas = [\"ShapingAPI\"] ) {}", 1.0f, Light::Spot,
         Light::Rectangle, 0.0f, {1, 1}, 180.0f, disk / 1.5f},
        {"cone angle without the API", "def RectLight \"L\" { float width = 2\n float inputs:height = 3 }", 1.0f, Light::Omni,
         Light::Rectangle, 0.0f, {2, 3}, 45.0f, disk / 1.25f},
        {"rect treated as a point", "def RectLight \"L\" { bool treatAsPoint = 1 }", 1.0f, Light::Omni, Light::Rectangle, 0.0f,
         {0, 0}, 45.0f, disk / 1.25f},
        {"disk radius ignored", "def DiskLight \"L\" { float radius = 2\n custom bool ignoreDiskRadius = 1 }", 1.0f,
         Light::Omni, Light::Rectangle, 0.0f, {0, 0}, 45.0f, disk / 1.25f},
        // The light API on another prim: the plain intensity, no factor.
        {"applied light API", "def Xform \"L\" ( prepend apiSchemas = [\"LightAPI\"] ) { float intensity = 5 }", 1.0f,
         Light::Omni, Light::Sphere, 0.0f, {0, 0}, 45.0f, 5.0f / 1.25f},
        {"exposure doubles", "def SphereLight \"L\" { float exposure = 1 }", 1.0f, Light::Omni, Light::Sphere, 1.0f, {0, 0},
         45.0f, sphere * 2.0f},
        {"exposure ignored", "def SphereLight \"L\" { float exposure = 1\n custom bool ignoreDiskExposure = 1 }", 1.0f,
         Light::Omni, Light::Sphere, 1.0f, {0, 0}, 45.0f, sphere},
        {"colour above one", "def SphereLight \"L\" { color3f inputs:color = (2, 1, 0.5) }", 1.0f, Light::Omni,
         Light::Sphere, 1.0f, {0, 0}, 45.0f, sphere * 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each row, because params lasts for the whole test and a scale of 2 would
        // otherwise carry over into the next row.
        params.scale = c.userScale;
        const Light* light = importLight(c.text);
        // Ends the test at the first row that gives no light, since the lines below read through
        // the pointer.
        ASSERT_TRUE(light);
        EXPECT_EQ(light->type, c.type);
        EXPECT_EQ(light->shape, c.shape);
        EXPECT_NEAR(light->sphereDiameter, c.size, 1e-5f);
        EXPECT_NEAR(light->rectLength[0], c.len[0], 1e-5f);
        EXPECT_NEAR(light->rectLength[1], c.len[1], 1e-5f);
        EXPECT_NEAR(light->spotAngle, c.spotAngle, 1e-4f);
        // The tolerance is relative because the expected values run from 0.000069 to 40. A fixed
        // 1e-5 would let the smallest one be wrong by a seventh.
        EXPECT_NEAR(light->brightness, c.brightness, std::fabs(c.brightness) * 1e-5f);
    }
}

TEST_F(UsdLightImport, ColourTemperatureSwitchesAndProgramAttributes)
{
    const Light* light = importLight("def SphereLight \"L\" { color3f inputs:color = (2, 1, 0.5) }");
    ASSERT_TRUE(light);
    // The largest component, 2, is divided out of the colour: 2/2, 1/2 and 0.5/2. The factor moves
    // to the brightness, which the "colour above one" row checks. All three results are exact in
    // binary, so plain equality holds.
    EXPECT_EQ(std::vector<float>(light->color, light->color + 3), (std::vector<float>{1.0f, 0.5f, 0.25f}));
    EXPECT_FALSE(light->useTemperature);

    light = importLight("def SphereLight \"L\" { bool inputs:enableColorTemperature = 1 }");
    ASSERT_TRUE(light);
    EXPECT_TRUE(light->useTemperature);
    EXPECT_EQ(light->temperature, 6500.0f);  // the light API's fallback
    // The light API sits on an Xform here and the names have no inputs: prefix. An authored
    // temperature must replace the fallback of 6500.
    light = importLight("def Xform \"L\" ( prepend apiSchemas = [\"LightAPI\"] ) { bool enableColorTemperature = 1\n"
                        " float colorTemperature = 3000 }");
    ASSERT_TRUE(light);
    EXPECT_EQ(light->temperature, 3000.0f);

    // twoSided and castShadows are set to the opposite of what a bare rect light gives, which the
    // last import in this test confirms, so neither can pass by default.
    light = importLight("def RectLight \"L\" { custom bool qorvRectTwoSided = 1\n bool normalize = 1\n"
                        " bool visibleInPrimaryRay = 1\n custom bool qorvCastLensFlare = 1\n"
                        " custom float qorvLensFlareStrength = 0.25\n custom bool qorvCastShadows = 0\n"
                        " custom float qorvSpotVignette = 0.5 }");
    ASSERT_TRUE(light);
    EXPECT_TRUE(light->twoSided);
    EXPECT_TRUE(light->normalize);
    EXPECT_TRUE(light->visibleShape);
    EXPECT_TRUE(light->flare);
    EXPECT_EQ(light->flareStrength, 0.25f);
    EXPECT_FALSE(light->castShadows);
    EXPECT_EQ(light->spotVignette, 0.5f);
    light = importLight("def RectLight \"L\" {}");
    ASSERT_TRUE(light);
    EXPECT_FALSE(light->twoSided);
    EXPECT_TRUE(light->castShadows);
}

TEST_F(UsdLightImport, DomeFromAPanoramaStaysHiddenBesideTheScenesSky)
{
    SmartReference<Image> panorama(Image::create(ImageDesc(16, 8, ImageFormat::RGBA_FLOAT32)));
    // The pixels are filled as plain floats, four to a pixel: 16 * 8 * 4 = 512 values.
    std::fill_n(reinterpret_cast<float*>(panorama->getData()), 16 * 8 * 4, 0.5f);
    const std::string image = folder / "pano.pfm";
    ASSERT_TRUE(ImageLoader::writeFile(panorama.get(), image.c_str()));
    // The scene's own sky starts hidden so that the check below shows the import turning it back
    // on. Left visible, it would pass whatever the import did.
    scene->sky->setHidden(true, true);
    SkyBoxSceneObject* sky = importAs<SkyBoxSceneObject>("def DomeLight \"L\" { asset inputs:texture:file = @./pano.pfm@ }", "L");
    ASSERT_TRUE(sky);
    // The authored path is relative, but the sky reports the full path in the USD file's folder.
    EXPECT_EQ(sky->getImageReference(), image);
    EXPECT_TRUE(sky->hidden);
    EXPECT_FALSE(scene->sky->hidden);
    // The prim has no qorvChildLightBrightness, so the value is 0. SkyFilesNamedByTheProgram
    // covers an authored 0.5.
    EXPECT_EQ(sky->getLightBrightness(), 0.0f);
    EXPECT_EQ(sky->getRotation(), 0.0f);

    // The rotation about the up axis from the first rotate-Y operation, in 0 to 360
    // degrees (no turn reads as a whole turn); the X axis row is followed.
    struct Turn {
        const char* angle;
        float degrees;
    };
    // The -90 row pins the direction of wrapping: 270 is expected, not 90. The comparison uses
    // std::remainder, which brings the difference into -180 to 180, so whole turns drop out. A
    // stored 0 against an expected 360 differs by -360, which becomes 0, while a real error of 5
    // degrees still shows as 5.
    for (const Turn& t : {Turn{"30", 30.0f}, Turn{"90", 90.0f}, Turn{"-90", 270.0f}, Turn{"0", 360.0f}}) {
        sky = importAs<SkyBoxSceneObject>(std::string("def DomeLight \"L\" { float xformOp:rotateY = ") + t.angle +
                                              "\n uniform token[] xformOpOrder = [\"xformOp:rotateY\"] }",
                                          "L");
        ASSERT_TRUE(sky) << t.angle;
        // The sky keeps an equivalent angle.
        EXPECT_NEAR(std::remainder(sky->getRotation() - t.degrees, 360.0f), 0.0f, 2e-3f) << t.angle;
    }

    // A missing texture loads nothing; the dome still imports.
    sky = importAs<SkyBoxSceneObject>("def DomeLight \"L\" { asset inputs:texture:file = @./none.pfm@ }", "L");
    // A lost file costs the dome its picture but not its place in the scene.
    ASSERT_TRUE(sky);
    EXPECT_TRUE(sky->getImageReference().empty());
}

TEST_F(UsdLightImport, SkyFilesNamedByTheProgram)
{
    // The sky file beside the USD file, and one folder up from a USD file in "sub/".
    std::filesystem::create_directories(folder / "sub");
    // The source path is relative to the working directory, so the tests have to run where data/
    // can be found. The asset row below depends on this too, as it loads that same path directly.
    std::filesystem::copy_file("data/sky/blank.lqsky", folder / "sky.lqsky");
    const std::string beside = folder / "sky.lqsky";
    // attribute is the qorvSky line put into the dome, file is the USD file's name inside the
    // fixture's folder, and expected is the path the loaded sky must report.
    struct Case {
        const char* name;
        std::string attribute;
        const char* file;
        std::string expected;
    };
    // Putting the folder in front drops a leading "./" but keeps "../", so sub/scene.usda expects
    // "sub/../sky.lqsky". The paths are compared as text: a shortened path to the same file would
    // fail.
    const Case cases[] = {
        {"string with ./", "custom string qorvSky = \"./sky.lqsky\"", "scene.usda", folder / "sky.lqsky"},
        {"string with ../", "custom string qorvSky = \"../sky.lqsky\"", "sub/scene.usda", folder / "sub/../sky.lqsky"},
        // An absolute path with "./" inside is used as written.
        {"absolute string", "custom string qorvSky = \"" + (folder / "sub/../sky.lqsky") + "\"", "scene.usda",
         folder / "sub/../sky.lqsky"},
        // An asset is loaded as authored, not against the file's folder.
        {"asset", "custom asset qorvSky = @data/sky/blank.lqsky@", "sub/scene.usda", "data/sky/blank.lqsky"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row carries the same backdrop, blur, colour and rotation attributes, so they must
        // be applied whichever way the sky file is named.
        mRoot = load(c.file, "#usda 1.0\ndef DomeLight \"L\" { " + c.attribute +
                                 "\n custom float qorvChildLightBrightness = 0.5\n custom int qorvBackdropMode = 2\n"
                                 " custom float qorvBackdropBlur = 0.25\n custom float3 qorvBackdropColor = (0.1, 0.2, 0.3)\n"
                                 " float3 xformOp:rotateYZX = (0, 0, 40)\n uniform token[] xformOpOrder = [\"xformOp:rotateYZX\"] }\n");
        SceneObject* object = child(mRoot, "L");
        // The null test comes first, so a missing dome fails here before its type is read.
        ASSERT_TRUE(object && object->getType() == SkyBoxSceneObject::kType);
        auto* sky = static_cast<SkyBoxSceneObject*>(object);
        ASSERT_TRUE(sky->getSkyBox());
        EXPECT_EQ(sky->getSkyBox()->path, c.expected);
        EXPECT_EQ(sky->getLightBrightness(), 0.5f);
        EXPECT_EQ(sky->getRenderSettings().mode, 2);
        EXPECT_EQ(sky->getRenderSettings().blur, 0.25f);
        // The three components differ, so 0.3 in z also shows that their order was kept.
        EXPECT_NEAR(sky->getBackgroundColor().z, 0.3f, 1e-6f);
        // The angle is the third number of the rotateYZX triple with its sign turned, so 40 gives
        // -40. The rotateY domes in the test above keep their sign.
        EXPECT_EQ(sky->getRotation(), -40.0f);
        EXPECT_TRUE(sky->hidden);
    }
}

// The group prim itself becomes the sky object. Neither dome appears below it in the tree, and the
// lamp is its only child.
TEST_F(UsdLightImport, SkyGroupTakesItsFirstDomeAndKeepsTheLampsOwnTransform)
{
    std::filesystem::copy_file("data/sky/blank.lqsky", folder / "sky.lqsky");
    mRoot = loadUsda(
        "def Xform \"Group\" { custom bool qorvSkyGroup = 1\n"
        " def DomeLight \"First\" { custom string qorvSky = \"./sky.lqsky\"\n"
        "  float3 xformOp:rotateYZX = (0, 0, 90)\n uniform token[] xformOpOrder = [\"xformOp:rotateYZX\"] }\n"
        " def DomeLight \"Second\" {}\n"
        " def SphereLight \"Lamp\" { double3 xformOp:translate = (1, 2, 3)\n uniform token[] xformOpOrder = [\"xformOp:translate\"] }\n"
        "}\n");
    ASSERT_TRUE(mRoot);
    // The lamp sits under the hidden sky, hidden with it.
    EXPECT_EQ(dumpTree(mRoot.get()), "scene:GRPO{Group:SKYO!{Lamp:LITO!}}");
    SceneObject* sky = child(mRoot, "Group");
    ASSERT_TRUE(sky);
    // This is First's 90 with its sign turned. Second has no rotation, so the value also tells
    // which dome was taken.
    EXPECT_EQ(static_cast<SkyBoxSceneObject*>(sky)->getRotation(), -90.0f);
    SceneObject* lamp = sky->findChild("Lamp");
    ASSERT_TRUE(lamp);
    // The local matrix may hold only the lamp's own translation, in elements 12 to 14. If the
    // sky's quarter turn were mixed in, element 0 would be cos 90 = 0 and not 1.
    const matrix local = lamp->getLocalTransform();
    EXPECT_EQ(local[0], 1.0f);
    EXPECT_EQ(local[12], 1.0f);
    EXPECT_EQ(local[13], 2.0f);
    EXPECT_EQ(local[14], 3.0f);
}

TEST_F(UsdLightImport, ShadowCatcherFieldsAndMaps)
{
    ShadowCatcherSceneObject* catcher = importAs<ShadowCatcherSceneObject>(
        "def Xform \"C\" { custom bool qorvShadowCatcher = 1\n custom float qorvAlphaScale = 0.5\n"
        " custom int qorvAlphaChannel = 1\n custom bool qorvFadeOut = 0\n custom float qorvFadeoutRadius = 0.25\n"
        " custom float qorvFadeoutFalloff = 0.75\n custom bool qorvSkyShadow = 0\n custom bool qorvIndirectShadow = 1\n"
        " custom float qorvRoughness = 0.6\n custom bool qorvRoughnessInvert = 1\n custom int qorvRoughnessChannel = 2\n"
        " custom float qorvSpecularIntensity = 0.5\n custom float qorvFresnelIntensity = 0.25\n"
        " custom int qorvSpecularChannel = 77 }",
        "C");
    ASSERT_TRUE(catcher);
    // The transparency and microsurface data both have a field called "Channel", so a row needs
    // the data pointer as well as the name.
    struct Field {
        MaterialSubroutineData* data;
        const char* name;
        float expected;
    };
    // Reads a field of any listed type as a float, so that one table can hold them all: a bool
    // gives 1 or 0 and an enum its number. Missing data or a missing field gives -1000, which no
    // authored value here equals, so the row fails without a null pointer being read.
    auto value = [](MaterialSubroutineData* data, const char* name) -> float {
        MatField* f = data ? data->getField(name) : nullptr;
        if (!f)
            return -1000.0f;
        if (f->getType() == MatField::kFloat)
            return static_cast<MatFieldFloat*>(f)->value;
        if (f->getType() == MatField::kBool)
            return static_cast<MatFieldBool*>(f)->value ? 1.0f : 0.0f;
        if (f->getType() == MatField::kEnum)
            return float(static_cast<MatFieldEnum*>(f)->value);
        // Whatever is left is taken to be an int field. A row for a further field type needs its
        // own branch above this line.
        return float(static_cast<MatFieldInt*>(f)->value);
    };
    // The last row expects what a newly made catcher has, because 77 is not a valid channel. That
    // catcher is a temporary, but value() returns a plain float, so nothing in the table points at
    // it afterwards.
    const Field fields[] = {
        {catcher->getTransparencyData(), "Alpha", 0.5f},
        {catcher->getTransparencyData(), "Channel", 1.0f},
        {catcher->getTransparencyData(), "Fadeout", 0.0f},
        {catcher->getTransparencyData(), "Fadeout Radius", 0.25f},
        {catcher->getTransparencyData(), "Fadeout Falloff", 0.75f},
        {catcher->getDiffusionData(), "Sky Shadow", 0.0f},
        {catcher->getDiffusionData(), "Indirect Shadow", 1.0f},
        {catcher->getMicrosurfaceData(), "Roughness", 0.6f},
        {catcher->getMicrosurfaceData(), "Invert;roughness", 1.0f},
        {catcher->getMicrosurfaceData(), "Channel", 2.0f},
        {catcher->getReflectivityData(), "Intensity", 0.5f},
        {catcher->getReflectivityData(), "Fresnel", 0.25f},
        // A channel outside the list keeps what the field had.
        {catcher->getReflectivityData(), "Channel;specular", value(ShadowCatcherSceneObject(scene.get()).getReflectivityData(), "Channel;specular")},
    };
    for (const Field& f : fields)
        EXPECT_NEAR(value(f.data, f.name), f.expected, 1e-6f) << f.name;
}

TEST_F(UsdLightImport, TurntableBackdropAndFog)
{
    // Spin is switched off in the same prim that sets the rate, so the rate has to be stored even
    // when the turntable stands still.
    TurntableSceneObject* turntable = importAs<TurntableSceneObject>(
        "def Xform \"T\" { custom bool qorvTurntable = 1\n custom bool qorvEnableSpin = 0\n custom float qorvSpinRate = 90 }", "T");
    ASSERT_TRUE(turntable);
    EXPECT_FALSE(turntable->spinEnabled);
    EXPECT_EQ(turntable->spinRate, 90.0f);
    turntable = importAs<TurntableSceneObject>("def Xform \"T\" { custom bool qorvTurntable = 1 }", "T");
    ASSERT_TRUE(turntable);
    EXPECT_EQ(turntable->spinRate, TurntableSceneObject::kDefaultSpinRate);

    SmartReference<Image> pixels(Image::create(ImageDesc(4, 4, ImageFormat::RGBA_FLOAT32)));
    const std::string image = folder / "back.pfm";
    ASSERT_TRUE(ImageLoader::writeFile(pixels.get(), image.c_str()));
    // The mark is made before the import, because the "opening image" message looked for below is
    // written during it.
    LogMark log;
    // The descriptor is a USD string with quotes of its own, so they are written escaped in the
    // USD text and become plain quotes once it is parsed.
    BackdropSceneObject* backdrop = importAs<BackdropSceneObject>(
        "def Xform \"B\" { custom bool qorvBackdrop = 1\n custom int qorvBackdropMode = 2\n"
        " custom float qorvBackdropAlpha = 0.5\n custom bool qorvBackdropUseAlpha = 0\n"
        " custom string qorvBackdropImage = \"@Tex file \\\"" + image + "\\\" @EndTex\" }",
        "B");
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->backdrop.mode, 2u);
    EXPECT_EQ(backdrop->backdrop.alpha, 0.5f);
    EXPECT_FALSE(backdrop->backdrop.alphaEnabled);
    // The descriptor names the image and it is read (a texture needs a device, which
    // these tests have none of).
    EXPECT_NE(log.text().find("opening image " + image), std::string::npos) << log.text();
    // A mode outside the list keeps the backdrop's own.
    backdrop = importAs<BackdropSceneObject>("def Xform \"B\" { custom bool qorvBackdrop = 1\n custom int qorvBackdropMode = 9 }", "B");
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->backdrop.mode, uint32_t(Backdrop::Stretch));
    // This prim names no image, so none may be left over from the import before it.
    EXPECT_FALSE(backdrop->backdrop.image);

    struct FogCase {
        const char* distance;
        float density;
    };
    // Read from a new fog object, so the rows with unusable distances follow the class default if
    // it changes.
    const float initial = FogSceneObject(scene.get()).getFog().density;
    // Only 4, the one finite distance above zero, changes the density. The other rows keep the
    // initial density but still expect the authored colour and opacity, so a bad distance must not
    // stop the rest of the import.
    const FogCase fogs[] = {{"4", 0.5f}, {"0", initial}, {"-2", initial}, {"inf", initial}, {"nan", initial}};
    for (const FogCase& c : fogs) {
        FogSceneObject* fog = importAs<FogSceneObject>(
            std::string("def Xform \"F\" { custom bool qorvFog = 1\n custom float qorvFogDistance = ") + c.distance +
                "\n custom float3 qorvFogColor = (0.5, 0.25, 1)\n custom float qorvFogOpacity = 0.75\n"
                " custom float qorvFogSkyIllum = 0.25\n custom float qorvFogLightIllum = 2 }",
            "F");
        ASSERT_TRUE(fog) << c.distance;
        EXPECT_EQ(fog->getFog().density, c.density) << c.distance;
        EXPECT_EQ(fog->getFog().color[1], 0.25f);
        EXPECT_EQ(fog->getFog().opacity, 0.75f);
        // The two illumination values land in the scene's render settings and not in the fog
        // object, so they belong to the scene as a whole.
        ASSERT_TRUE(scene->render);
        EXPECT_EQ(scene->render->fogSkyIllumination, 0.25f);
        EXPECT_EQ(scene->render->fogLightIllumination, 2.0f);
    }
}

}  // namespace
}  // namespace qorv::testing
