// The materials step on the device: flat maps drawn at 64 x 64, read back through the
// independent archive reader and ImageMagick.
#include "io/viewer/ViewerExport.h"

#include "io/export/ExportTestSupport.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "io/viewer/ViewerMaterialMaps.h"
#include "material/MaterialShader.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "render/SkyBoxResource.h"
#include "scene/HairSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <cstdlib>
#include <sstream>

namespace qorv {
namespace {

// The model export tests' scene helpers, held by a device test.
struct ViewerMaterialScene : testing::ExportSceneTest {
    // GoogleTest leaves TestBody pure virtual, so this empty override is what lets the scene
    // helper be created as a plain member; nothing here calls it.
    void TestBody() override {}
};

// Without the variable the reader script is looked up under the current directory, so the tests
// then have to be started from the source root.
std::string viewerMaterialSourceDir()
{
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    return source ? source : ".";
}

// Python expressions over an archive: "sc" the scene document's members, "mats" the
// materials as dicts, "tex" every image entry through ImageMagick.
std::vector<std::string> viewerMaterialQuery(const std::string& path, const std::vector<std::string>& expressions)
{
    // With "python3 -c" the first extra argument is sys.argv[1], the folder of the reader module,
    // and the second is the archive. Scene objects arrive as lists of key and value pairs; "keys"
    // keeps the order of the pairs so that a test can check it, while "mats" turns them into dicts
    // for lookup. px gives the first pixel of an image as four numbers.
    std::string code = "import json, sys\nsys.path.insert(0, sys.argv[1])\nimport qvpak_reader\n"
                       "s, entries = qvpak_reader.summarise(sys.argv[2])\n"
                       "sc = dict(s['scene'] or [])\n"
                       "mats = [dict(m) for m in sc.get('materials', [])]\n"
                       "keys = [[k for k, _ in m] for m in sc.get('materials', [])]\n"
                       "tex = qvpak_reader.textures(entries)\n"
                       "def px(name): return tex[name]['rgba'][:4]\n";
    // json.dumps without an indent writes a single line, so line i of the output is the answer to
    // expression i.
    for (const std::string& e : expressions)
        code += "print(json.dumps(" + e + "))\n";
    int status = -1;
    const std::string out = testing::runTool(
        {"/usr/bin/python3", "-c", code, viewerMaterialSourceDir() + "/tests/viewer", path}, &status);
    // The tool's output goes into the failure message, as the result strings alone would not tell
    // why a script stopped.
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // A script that stops early prints fewer lines than expressions. Padding with empty strings
    // keeps r[i] a valid index in the tests, whose comparisons then fail instead of reading past
    // the end.
    lines.resize(expressions.size());
    return lines;
}

// The usual path through a test: materialFrom builds materials, addCube puts them on a mesh,
// options names the output, ViewerExport::write makes the archive and viewerMaterialQuery reads it
// back as JSON text.
class ViewerMaterialsGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        // A skip in the base SetUp returns from that function but not from this one, so it has to
        // be tested before the scene is built.
        if (IsSkipped())
            return;
        // GoogleTest calls SetUp on the running fixture, not on a member, so the helper is set up
        // by hand here and torn down by hand in TearDown.
        helper.SetUp();
        // The preferences are global to the process, so the key list is emptied here whatever ran
        // before.
        Preferences::Global.viewerSigningKeys.clear();
        camera = static_cast<CameraSceneObject*>(helper.scene->findObjectByType(CameraSceneObject::kType));
        // A fatal failure in SetUp keeps the test body from running, so the bodies may use the
        // camera without a null check.
        ASSERT_NE(camera, nullptr);
        // A one-colour sky keeps the sky picture quick to bake and to read back.
        if (helper.scene->sky && helper.scene->sky->getSkyBox())
            helper.scene->sky->getSkyBox()->setColor(1.0f, 1.0f, 1.0f);
    }
    // Undoes SetUp in reverse: the scene goes first, then the cached shaders, and the device last.
    // The skip test mirrors the one in SetUp, where a skipped run returns before the helper is set
    // up.
    void TearDown() override
    {
        if (!IsSkipped()) {
            helper.TearDown();
            // Shader programs go while the device is up.
            Resource::clearCache(ShaderResource::kType);
        }
        GpuTest::TearDown();
    }
    // Makes a material in the scene and, when extra is given, parses the default material's text
    // followed by extra, so extra needs to hold just the blocks that differ. An empty extra leaves
    // the helper's material as it was made.
    SmartReference<Material> materialFrom(const char* name, const std::string& extra, float r, float g, float b)
    {
        SmartReference<Material> m = helper.material(name, r, g, b);
        if (!extra.empty()) {
            EXPECT_TRUE(m->fromString((MaterialSet::getDefaultMaterial() + ("\n" + extra)).c_str()));
        }
        // Name and colour are set after the parse, so they hold whatever the text contained. The
        // name matters to the tests because the archive lists materials in name order.
        m->name = name;
        const float color[3] = {r, g, b};
        if (MaterialSubroutine* albedo = m->getSubroutine(SlotAlbedo))
            albedo->setValueColor("Color", color, 0);
        return m;
    }
    // One cube whose six faces use the materials in turn, listed as a loaded scene's.
    void addCube(const std::vector<SmartReference<Material>>& materials)
    {
        // The cube's 12 triangles are shared out evenly: three materials get 4 each, which is two
        // faces, and a single one gets all 12. The list must not be empty, since its size is the
        // divisor.
        MeshSceneObject* object = helper.meshObject(helper.scene->root.get(), "Cube", test::makeCube24(), materials,
                                                    12 / uint32_t(materials.size()));
        for (const SmartReference<SceneObject>& child : object->children) {
            if (child->getType() != SubMeshSceneObject::kType)
                continue;
            SubMeshSceneObject* sub = static_cast<SubMeshSceneObject*>(child.get());
            // The range is copied, not referenced, because the next call sets the same object from
            // these values.
            const SubMeshIndexRange range = sub->getIndexRange();
            sub->setSubMesh(SmartReference<Material>(sub->getMaterial()), range.firstIndex, range.indexCount,
                            range.firstWireframeIndex, range.wireframeIndexCount);
        }
    }
    // Fills in the scene, camera and path and leaves the other options at their defaults, so a
    // test changes just what it is about. Each test passes its own file name.
    ViewerExport::Options options(const char* name)
    {
        ViewerExport::Options o;
        o.scene = helper.scene.get();
        o.cameraID = camera->id;
        o.path = helper.folder / name;
        return o;
    }

    ViewerMaterialScene helper;
    // Found in SetUp inside the helper's scene; this is a plain pointer that does not keep the
    // camera alive.
    CameraSceneObject* camera = nullptr;
};

// Checks that a map of one colour is stored as a single pixel and that materials with equal maps
// point at one file. Files carry the index of the first material in name order that needs them, so
// A is mat0, B would be mat1 and C is mat2.
TEST_F(ViewerMaterialsGpu, ConstantMapsShrinkToOnePixelAndIdenticalOnesAreStoredOnce)
{
    // Ordered by name: A and B are the same red; C has no reflection and is blue.
    SmartReference<Material> c = materialFrom("C", "", 0, 0, 1);
    bool changed = false;
    // A null subroutine empties the reflection slot. That is what makes C differ from the others
    // in its reflectivity map and Fresnel colour as well as in its albedo.
    c->setSubroutine(nullptr, SlotReflection, &changed, true);
    addCube({materialFrom("B", "", 1, 0, 0), c, materialFrom("A", "", 1, 0, 0)});
    ViewerExport::Options o = options("constant.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));

    const std::vector<std::string> r = viewerMaterialQuery(
        o.path, {"[m['name'] for m in mats]",
                 "[[m.get(k) for k in ('albedoTex', 'reflectivityTex', 'normalTex', 'alphaTex', 'glossTex')] for m in mats]",
                 "keys[0]",
                 "sorted(tex)",
                 "sorted(set((t['width'], t['height'], t['format'], t['mime']) for t in tex.values()))",
                 "[abs(a - b) <= 3 for a, b in zip(px('mat0_c.jpg'), [255, 0, 0, 255])]",
                 "[abs(a - b) <= 3 for a, b in zip(px('mat2_c.jpg'), [0, 0, 255, 255])]",
                 "px('mat2_r.jpg')",
                 "[m['fresnel'] for m in mats]",
                 "[m[k] for k in ('tangentOrthogonalize', 'tangentNormalize', 'tangentGenerateBitangent') for m in mats[:1]]"});
    // The cube was given B, C, A, so this also shows that the list is sorted by name and not kept
    // in order of use.
    EXPECT_EQ(r[0], R"(["A", "B", "C"])");
    // B names the four files of A because their pixels are equal. C has its own albedo and
    // reflectivity but shares the normal and gloss maps. The missing alphaTex reads as null
    // through get.
    EXPECT_EQ(r[1], R"([["mat0_c.jpg", "mat0_r.jpg", "mat0_n.jpg", null, "mat0_g.jpg"], )"
                    R"(["mat0_c.jpg", "mat0_r.jpg", "mat0_n.jpg", null, "mat0_g.jpg"], )"
                    R"(["mat2_c.jpg", "mat2_r.jpg", "mat0_n.jpg", null, "mat0_g.jpg"]])");
    // The order of the keys is part of the check. An opaque material has no alphaTex key at all,
    // rather than one with an empty value.
    EXPECT_EQ(r[2], R"(["name", "albedoTex", "reflectivityTex", "normalTex", "glossTex", "ggxSpecular", "blend", )"
                    R"("alphaTest", "fresnel", "horizonOcclude", "horizonSmoothing", "tangentOrthogonalize", )"
                    R"("tangentNormalize", "tangentGenerateBitangent", "useSkin", "aniso", "microfiber", "refraction"])");
    // Three materials with four maps each would make twelve images; sharing brings them down to
    // six.
    EXPECT_EQ(r[3], R"(["mat0_c.jpg", "mat0_g.jpg", "mat0_n.jpg", "mat0_r.jpg", "mat2_c.jpg", "mat2_r.jpg"])");
    EXPECT_EQ(r[4], R"([[1, 1, "JPEG", "image/jpeg"]])");
    // JPEG is lossy, so a colour channel may be off by up to 3 from the exact value.
    EXPECT_EQ(r[5], "[true, true, true, true]");
    EXPECT_EQ(r[6], "[true, true, true, true]");
    // No reflection: one black pixel, and no Fresnel colour.
    EXPECT_EQ(r[7], "[0, 0, 0, 255]");
    EXPECT_EQ(r[8], "[[1, 1, 1], [1, 1, 1], [0, 0, 0]]");
    // The cube's renderable shades with the default tangent method.
    EXPECT_EQ(r[9], "[true, true, false]");
}

// Covers a dithered, an alpha-tested and a refractive material in one archive. Sorted by name they
// become Glass 0, Half 1 and Opaque 2, which is the order of the lists expected below.
TEST_F(ViewerMaterialsGpu, TransparencyLosslessNormalsAndRefraction)
{
    addCube({materialFrom("Half", "@Sub SRTransparency = SRTransparencyDither\nAlpha = 0.5\n@End\n", 1, 1, 1),
             materialFrom("Opaque", "@Sub SRTransparency = SRTransparencyAlphaTest\nAlpha = 1\nThreshold = 0.25\n@End\n",
                          1, 1, 1),
             materialFrom("Glass",
                          "@Sub SRTransmission = SRTransmissionRefraction\n@End\n"
                          "@Sub SRReflectivity = SRReflectivitySpecularMap\nIntensity = 0.04\n@End\n",
                          1, 1, 1)});
    ViewerExport::Options o = options("transparent.qvpak");
    // Switches the normal maps from JPEG to PNG, which changes both the file extension and the
    // stored format checked below.
    o.losslessNormals = true;
    ASSERT_TRUE(ViewerExport::write(o));

    const std::vector<std::string> r = viewerMaterialQuery(
        o.path, {"[m['name'] for m in mats]",
                 "[m.get('alphaTex') for m in mats]",
                 "[m['blend'] for m in mats]",
                 "[m['alphaTest'] for m in mats]",
                 "[m['normalTex'] for m in mats]",
                 "(tex['mat0_n.png']['format'], tex['mat0_n.png']['mime'], px('mat0_n.png')[2:])",
                 "px('mat0_n.png')[0] == px('mat0_n.png')[1] and px('mat0_n.png')[0] in (127, 128)",
                 "abs(px(mats[1]['alphaTex'])[0] - 128) <= 2",
                 "[m['refraction'] for m in mats]",
                 "[k for k, _ in dict(sc['materials'][0])['refractionParams']]",
                 "dict(dict(sc['materials'][0])['refractionParams'])['IORActual']"});
    EXPECT_EQ(r[0], R"(["Glass", "Half", "Opaque"])");
    // Only the half-transparent material's alpha is not one white pixel.
    EXPECT_EQ(r[1], R"([null, "mat1_a.jpg", null])");
    // Dithered transparency is exported as ordinary alpha blending, while the alpha-tested
    // material keeps "none" and passes its threshold of 0.25 in alphaTest.
    EXPECT_EQ(r[2], R"(["none", "alpha", "none"])");
    EXPECT_EQ(r[3], "[0, 0, 0.25]");
    EXPECT_EQ(r[4], R"(["mat0_n.png", "mat0_n.png", "mat0_n.png"])");
    // A flat normal points along z, so the blue channel is full, as is the alpha. The x and y
    // channels stand for zero, halfway between 0 and 255; as 127.5 is no byte, the next check
    // takes 127 or 128.
    EXPECT_EQ(r[5], R"(["PNG", "image/png", [255, 255]])");
    EXPECT_EQ(r[6], "true");
    // An alpha of 0.5 is 127.5 as a byte, and the margin of 2 covers both rounding and JPEG loss.
    EXPECT_EQ(r[7], "true");
    EXPECT_EQ(r[8], "[true, false, false]");
    EXPECT_EQ(r[9], R"(["distantBackground", "useAlbedoTint", "tint", "IORActual", "IOR", "newRefraction"])");
    // sqrt 0.04 = 0.2: (1 + 0.2) / (1 - 0.2).
    EXPECT_NEAR(std::atof(r[10].c_str()), 1.5, 1e-5);
}

// A map that varies must not shrink to one pixel, and its first stored row must be the picture's
// first row.
TEST_F(ViewerMaterialsGpu, TexturedMapsKeepTheirSizeAndRowOrder)
{
    // 16 x 8: the first four rows white, the rest black.
    SmartReference<Image> picture(new Image(ImageDesc(16, 8, ImageFormat::BGRA8)));
    // Channel 3 is 255 in both halves, so the picture is opaque throughout and differs in colour
    // alone. Black and white also read the same in BGRA and RGBA order, so the test depends on
    // rows and not on channels.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                picture->getData()[(y * 16 + x) * 4 + c] = y < 4 || c == 3 ? 255 : 0;
    SmartReference<Material> textured = materialFrom("Textured", "", 1, 1, 1);
    SmartReference<TextureResource> texture = TextureResource::create(rux::TextureDesc(), picture, 0, 0);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(textured->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", texture, 0));
    addCube({textured});
    ViewerExport::Options o = options("textured.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));

    // The second expression takes the red byte of column 5 in the first and last rows: (0 * 16 +
    // 5) * 4 = 20 and (7 * 16 + 5) * 4 = 468.
    const std::vector<std::string> r = viewerMaterialQuery(
        o.path, {"[tex['mat0_c.jpg'][k] for k in ('width', 'height')]",
                 "[tex['mat0_c.jpg']['rgba'][(y * 16 + 5) * 4] for y in (0, 7)]"});
    EXPECT_EQ(r[0], "[16, 8]");
    // The answer is text such as "[255, 0]". atoi reads the first number just after the bracket
    // and the second just after the comma, skipping the space.
    const size_t comma = r[1].find(',');
    ASSERT_NE(comma, std::string::npos) << r[1];
    // The eight rows share a JPEG block, so the hard edge in the middle disturbs the outer rows a
    // little; hence limits of 200 and 50 instead of exact values. A picture stored upside down
    // would fail both checks.
    EXPECT_GT(std::atoi(r[1].c_str() + 1), 200) << r[1];
    EXPECT_LT(std::atoi(r[1].c_str() + comma + 1), 50) << r[1];
}

// Fabric sorts before Glow although Glow is listed first, so mats[0] is the fabric with its
// anisotropy and microfiber, and mats[1] is the glowing one with the atlas.
TEST_F(ViewerMaterialsGpu, ExtrasAtlasAnisotropyAndMicrofiber)
{
    addCube({materialFrom("Glow",
                          "@Sub SREmission = SREmissiveMap\nColor = 1 0.5 0\nIntensity = 2\n@End\n"
                          "@Sub SROcclusion = SROcclusionMap\n@End\n",
                          1, 1, 1),
             materialFrom("Fabric",
                          "@Sub SRDiffusion = SRDiffusionMicrofiber\nSheen = 0.5\nSheen Color = 1 0 0\nSheen Tint = 0.25\n@End\n"
                          "@Sub SRReflection = SRReflectionAnisotropic\nAnisotropy = 0.25\nAnisotropy Direction = 90\n@End\n",
                          1, 1, 1)});
    ViewerExport::Options o = options("extras.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));

    const std::vector<std::string> r = viewerMaterialQuery(
        o.path, {"[m['name'] for m in mats]",
                 "[mats[1].get(k) for k in ('extrasTex', 'extrasTexA', 'emissiveIntensity', 'emissiveSecondaryUV', "
                 "'aoSecondaryUV')]",
                 "[[k, dict(v)['scaleBias']] for k, v in mats[1]['extrasTexCoordRanges']]",
                 "[tex[mats[1]['extrasTex']][k] for k in ('width', 'height')]",
                 "[abs(a - b) <= 3 for a, b in zip(tex[mats[1]['extrasTex']]['rgba'][(5 * 64 + 40) * 4:][:4], "
                 "[255, 255, 255, 255])]",
                 "[m['aniso'] for m in mats] + [m['microfiber'] for m in mats]",
                 "[[k, [round(x, 4) + 0 for x in v] if isinstance(v, list) else round(v, 4)] for k, v in mats[0]['anisoParams']]",
                 "[[k, v] for k, v in mats[0]['microfiberParams']]",
                 "'extrasTex' in mats[0] or 'aoSecondaryUV' in mats[0]"});
    EXPECT_EQ(r[0], R"(["Fabric", "Glow"])");
    // Emission and occlusion share one image, so the material names a single extrasTex and no
    // extrasTexA. The intensity of 2 travels as a number beside the picture.
    EXPECT_EQ(r[1], R"(["mat1_s.jpg", null, 2, false, false])");
    // Two tiles side by side, in the fixed order.
    EXPECT_EQ(r[2], R"([["emissiveTex", [0.5, 1, 0, 0]], ["aoTex", [0.5, 1, 0.5, 0]]])");
    // The next check reads column 40 of row 5. With an atlas 64 wide the occlusion tile starts at
    // column 32, so that pixel, at byte (5 * 64 + 40) * 4 = 1440, lies well inside it.
    EXPECT_EQ(r[3], "[64, 32]");
    // The occlusion tile is white (nothing occluded).
    EXPECT_EQ(r[4], "[true, true, true, true]");
    // The list holds aniso for Fabric and Glow, followed by microfiber for the same two.
    EXPECT_EQ(r[5], "[true, false, true, false]");
    // Adding 0 after rounding turns a -0.0 into 0.0, so the expected text does not depend on the
    // sign of a vanishing component.
    EXPECT_EQ(r[6], R"([["tangent", [-1, 0.0, 0]], ["strength", 0.5], ["integral", 0.875]])");
    // The first three numbers of fresnelColor agree with Sheen 0.5 times Sheen Color 1 0 0, and
    // the fourth with Sheen Tint 0.25.
    EXPECT_EQ(r[7], R"([["fresnelColor", [0.5, 0, 0, 0.25]], ["fresnelOcc", 0.5], ["fresnelGlossMask", 0]])");
    // The atlas keys are left out of a material that has neither emission nor occlusion.
    EXPECT_EQ(r[8], "false");
}

// With one colour all around, each plane of the sky picture must hold one byte value, and the
// decoded colour must be the sky's colour times its brightness.
TEST_F(ViewerMaterialsGpu, UniformSkyGivesFourConstantPlanes)
{
    SkyBoxSceneObject* sky = helper.scene->sky;
    ASSERT_TRUE(sky && sky->getSkyBox());
    sky->getSkyBox()->setColor(0.5f, 0.25f, 2.0f);
    sky->setBrightness(2.0f);
    ViewerExport::Options o = options("sky.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));

    const std::vector<std::string> r = viewerMaterialQuery(
        o.path, {"[[e['mime'], e['flags'] & 1, e['raw'], len(e['data'])] for e in entries if e['name'] == 'sky.dat']",
                 "[[sorted(set(e['data'][p * 524288:(p + 1) * 524288])) for p in range(4)] for e in entries if e['name'] == 'sky.dat'][0]",
                 "dict(sc['sky'])['imageURL']"});
    // The picture is four planes of 524288 bytes one after another, 4 * 524288 = 2097152, and the
    // slices in the second expression cut it at those borders.
    EXPECT_EQ(r[0], R"([["image/derp", 1, 2097152, 2097152]])");
    // Blue, green, red, multiplier: colour = channel / 255 x m / 255 x 8.
    ASSERT_EQ(r[1].front(), '[') << r[1];
    int planes[4][2] = {};
    // The pattern wants a closing bracket right after each plane's number. A plane with two
    // values, such as [7, 9], stops the match at its comma and leaves the planes after it unread.
    ASSERT_EQ(std::sscanf(r[1].c_str(), "[[%d], [%d], [%d], [%d]]", &planes[0][0], &planes[1][0], &planes[2][0],
                          &planes[3][0]),
              4)
        << "each plane holds one value: " << r[1];
    // For example a multiplier byte of 128 gives m = 4.016, and a red byte of 64 then decodes to
    // 1.008. At that multiplier one byte step is about 0.016, so the tolerance of 0.05 allows
    // roughly three steps.
    const float m = float(planes[3][0]) / 255.0f * 8.0f;
    EXPECT_NEAR(float(planes[2][0]) / 255.0f * m, 1.0f, 0.05f);   // red 0.5 x 2
    EXPECT_NEAR(float(planes[1][0]) / 255.0f * m, 0.5f, 0.05f);   // green
    EXPECT_NEAR(float(planes[0][0]) / 255.0f * m, 4.0f, 0.05f);   // blue 2 x 2
    EXPECT_EQ(r[2], R"("sky.dat")");
}

TEST_F(ViewerMaterialsGpu, SkinParametersInMillimetresOfTheScene)
{
    addCube({materialFrom("Skin",
                          "@Sub SRTransmission = SRTransmissionSubsurfaceDiffusion\nScatter Depth (mm) = 2\n"
                          "Scatter Color = 1 0.5 0.25\nFuzz = 0.5\nFuzz Color = 1 1 0\n@End\n",
                          1, 1, 1)});
    ViewerExport::Options o = options("skin.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    // The cube reaches 0.5: scene scale 20; in centimetres a millimetre is 0.1 units, so
    // one millimetre is 2 viewer units and the depth of 2 mm is 4.
    const std::vector<std::string> r = viewerMaterialQuery(
        o.path, {"[mats[0]['useSkin'], mats[0]['microfiber']]",
                 "[[k, [round(x, 4) for x in v] if isinstance(v, list) else round(v, 4)] for k, v in mats[0]['skinParams']]"});
    // Fuzz on a skin material is carried by the skin's own fresnelColor, so the microfiber flag
    // stays false.
    EXPECT_EQ(r[0], "[true, false]");
    // Rounding to four decimals keeps float noise out of the text. The scatter colour appears
    // twice, as subdermisColor and, with a fourth value of 1, as transColor.
    EXPECT_EQ(r[1], R"([["version", 2], ["millimeterScale", 2], ["subdermisColor", [1, 0.5, 0.25]], )"
                    R"(["transColor", [1, 0.5, 0.25, 1]], ["transScatter", 0.1], ["transDepth", 14.8], )"
                    R"(["fresnelColor", [1.5, 1.5, 0, 0.25]], ["normalSmooth", 6.3398], ["fresnelOcc", 1], )"
                    R"(["fresnelGlossMask", 0], ["transSky", 0], ["shadowBlur", 80], ["scaleAdjust", 0.15]])");
}

TEST_F(ViewerMaterialsGpu, SkyPictureRowsRunFromZenithToNadir)
{
    // A cube whose upper face (+Y) is bright and the others dim.
    ImageDesc desc(4, 4, ImageFormat::RGBA_FLOAT32);
    // The face count belongs to the description and has to be set before the image is created from
    // it, since the loop below fills six faces.
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc, "test sky"));
    ASSERT_TRUE(cube);
    // Each face has 4 * 4 = 16 texels of four floats. Face 2 is the bright one; alpha is 1
    // everywhere.
    for (uint32_t f = 0; f < 6; ++f) {
        float* texels = reinterpret_cast<float*>(cube->getLevel(f, 0).data);
        for (uint32_t t = 0; t < 16; ++t)
            for (uint32_t c = 0; c < 4; ++c)
                texels[4 * t + c] = c == 3 ? 1.0f : (f == 2 ? 4.0f : 0.25f);
    }
    SkyBoxSceneObject* sky = helper.scene->sky;
    ASSERT_TRUE(sky && sky->getSkyBox());
    sky->getSkyBox()->setImages(cube.get(), nullptr, nullptr);
    // A brightness of 1 keeps the decoded values equal to the 4 and 0.25 written into the faces.
    sky->setBrightness(1.0f);
    ViewerExport::Options o = options("sky-rows.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));

    // Red of texel (row, 10) of band 0, decoded: r / 255 x m / 255 x 8.
    const std::vector<std::string> r = viewerMaterialQuery(
        o.path, {"[[round(d[2 * 524288 + y * 256 + 10] * d[3 * 524288 + y * 256 + 10] * 8 / 65025, 2) "
                 "for y in (2, 253)] for d in [e['data'] for e in entries if e['name'] == 'sky.dat']][0]"});
    // Row 2 lies near the top and row 253 near the bottom of the band's 256 rows, well inside the
    // upper and lower faces. Bytes 254 and 128 decode to 254 * 128 * 8 / 65025 = 4.0, and 254 with
    // 8 to 0.25. Reversed rows would give the two numbers in the opposite order.
    EXPECT_EQ(r[0], "[4.0, 0.25]");
}

TEST_F(ViewerMaterialsGpu, GroomsFollowTheMeshEntries)
{
    if (IsSkipped())
        return;
    addCube({helper.material("Red", 1, 0, 0)});
    helper.meshObject(helper.scene->root.get(), "Second", test::makeCube24(), {helper.material("Blue", 0, 0, 1)});
    SmartReference<HairSceneObject> hair(new HairSceneObject(helper.scene.get()));
    hair->name = "Groom";
    helper.scene->addObject(hair);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(helper.scene.get()));
    sub->name = "Curve Geometry";
    // The groom gets its sub-mesh, with an empty range and no material, before the curves are set.
    hair->addChild(sub, false);
    sub->setSubMesh(nullptr, 0, 0, 0, 0);
    CurveDesc curves;
    curves.type = CurveDesc::kLinear;
    curves.basis = CurveDesc::kNone;
    // Integer division and remainder lay the six points out as two strands of three: points 0 to 2
    // at y = 0 and 3 to 5 at y = 1, with x running 0, 1, 2. The fourth component is the width at
    // the point.
    for (int i = 0; i < 6; ++i)
        curves.controlPoints.push_back(vec4(float(i % 3), float(i / 3), 0.0f, 0.1f));
    // The two segments start at control points 0 and 3 and take three points apiece.
    curves.curves.push_back(CurveSegment{0, 3, 0, 0});
    curves.curves.push_back(CurveSegment{3, 3, 0, 0});
    hair->setCurveDesc(std::move(curves), HairSceneObject::WidthPerPoint);
    // The exporter passes over a groom without a mesh, so its absence is caught here instead of as
    // a missing entry later.
    ASSERT_NE(hair->getMesh().get(), nullptr);

    const ViewerExport::Options o = options("groom.qvpak");
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got = viewerMaterialQuery(
        o.path, {"s['errors']", "[(dict(m)['name'], dict(m)['file']) for m in sc['meshes']]",
                 "[k for k, v in sc['meshes'][2]]",
                 "[(dict(m)['indexTypeSize'], dict(m)['transform'], [dict(x)['material'] for x in dict(m)['subMeshes']]) for m in sc['meshes'][2:]]",
                 "[e['name'] for e in s['entries'] if e['name'].startswith('mesh')]",
                 "len(qvpak_reader.meshes(s, entries)['mesh2.dat']['vertices']) == dict(sc['meshes'][2])['vertexCount'] > 0"});
    EXPECT_EQ(got[0], "[]");
    // Grooms are numbered on from the last mesh object, so with two of those the groom's file is
    // mesh2.dat.
    EXPECT_EQ(got[1], "[[\"Cube\", \"mesh0.dat\"], [\"Second\", \"mesh1.dat\"], [\"Groom\", \"mesh2.dat\"]]");
    // The groom's record has no such key. It also declares 4-byte indices however few vertices it
    // has, and an identity transform because its vertices are stored in world space, as the next
    // check shows.
    EXPECT_EQ(got[2].find("isDynamicMesh"), std::string::npos) << got[2];
    // A sub-mesh set up without a material draws with the scene's default one.
    EXPECT_EQ(got[3], "[[4, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], [\"Default\"]]]");
    EXPECT_EQ(got[4], "[\"mesh0.dat\", \"mesh1.dat\", \"mesh2.dat\"]");
    // Python chains the comparison: the decoded vertex count must equal the declared one, and that
    // must be above zero.
    EXPECT_EQ(got[5], "true");
}

}  // namespace

TEST(ViewerSkyPicture, ReadBackBecomesTopRowFirstPlanes)
{
    // Two rows of two texels, bottom row first: bytes name (row, texel, channel).
    const uint8_t bottomUp[16] = {100, 101, 102, 103, 110, 111, 112, 113, 0, 1, 2, 3, 10, 11, 12, 13};
    // The last row in memory is the top row of the result. The first plane is therefore channel 0
    // of the top row, 0 and 10, followed by that of the bottom row, 100 and 110; the other
    // channels follow in the same way.
    const std::vector<uint8_t> planes = ViewerExport::skyPicturePlanes(bottomUp, 2, 2);
    const std::vector<uint8_t> expected = {0, 10, 100, 110, 1, 11, 101, 111, 2, 12, 102, 112, 3, 13, 103, 113};
    EXPECT_EQ(planes, expected);
}

TEST(ViewerMaterialSizes, LimitedThenNearestPowerOfTwo)
{
    // The pairs around a midpoint fix the rounding: 768 and 1536 lie exactly between two powers
    // and go up, while 1535 goes down to 1024. A side of 0 becomes 1, and quality values of -1 and
    // 3 are accepted too.
    struct Case {
        uint32_t side;
        int32_t quality;
        uint32_t expected;
    } cases[] = {
        {3000, 1, 2048}, {700, 1, 512}, {768, 1, 1024}, {0, 1, 1}, {1, 1, 1},    {3000, 0, 1024},
        {3000, 2, 2048}, {5000, 2, 4096}, {3000, 3, 2048}, {3000, -1, 2048}, {1536, 1, 2048}, {1535, 1, 1024},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewerExport::materialMapSide(c.side, c.quality), c.expected) << c.side << " at quality " << c.quality;
}

}  // namespace qorv
