// Materials of imported USD meshes: names and the duplicate preference, the program's
// own definitions, and preview surfaces translated onto the shading subroutines.

#include "io/usd/UsdImportTestSupport.h"

#include "app/Preferences.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "io/ModelLoaderUSD.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/Event.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>

namespace qorv::testing {
namespace {

// Builds small USD scenes with a quad mesh and a material, imports them, and checks which Material
// the mesh ends up with and what its subroutine slots hold. The fixture turns material loading on
// and goes from mesh to first submesh to material, and its field readers then look into single
// slots. Tests where names can clash set Preferences::Global.duplicateMaterialImport before the
// import, since it decides what happens when the scene already has a material of that name. The
// event queue and the texture job hook live outside the fixture, so both are cleared when a test
// ends.
const char kUsdMaterialQuad[] = R"(
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3])";

// The static readers accept a null material and an empty slot. They then return a stand-by value,
// such as an empty name or -1000, so a missing subroutine gives a failed comparison and not a
// crash.
class UsdMaterialImport : public UsdImportTest {
public:
    void SetUp() override
    {
        // The base set-up runs first, so nothing it does to params can undo the flag set on the
        // next line.
        UsdImportTest::SetUp();
        params.loadMaterials = true;
        // The queue is shared by the whole program, and events left by an earlier test would be
        // counted in this one.
        EventQueue::clearEvents();
    }
    void TearDown() override
    {
        // The hook set by the parallel loading test refers to a string local to that test. It has
        // to be removed here, also after a failed ASSERT, or a later import would write to a
        // string that no longer exists.
        usdTextureJobHook = nullptr;
        EventQueue::clearEvents();
        UsdImportTest::TearDown();
    }
    // A mesh "M" bound to the material `body` defines as "/Looks/Mat".
    Material* importBound(const std::string& body, const char* materialName = "Mat")
    {
        // The mesh comes before the material in the text, so the binding points forward to a prim
        // defined further down. The body is placed directly inside the material prim, which is why
        // shaders in it have paths under /Looks/Mat.
        mRoot = loadUsda(std::string("def Mesh \"M\" (prepend apiSchemas = [\"MaterialBindingAPI\"]) {") + kUsdMaterialQuad +
                         "\n rel material:binding = </Looks/" + materialName + ">\n}\n"
                         "def Scope \"Looks\" {\n def Material \"" + materialName + "\" {\n" + body + "\n}\n}\n");
        return materialOf(mRoot, "M");
    }
    // Gives null when the mesh is missing or has no submesh. Only the first submesh is looked at,
    // which is enough for the single-quad meshes used here.
    static Material* materialOf(const SmartReference<SceneObject>& root, const char* mesh)
    {
        MeshSceneObject* object = meshNamed(root, mesh);
        if (!object)
            return nullptr;
        std::vector<SubMeshSceneObject*> subs = subMeshes(object);
        return subs.empty() ? nullptr : subs.front()->getMaterial();
    }
    // An empty result stands for an empty slot, and the tables below use "" to expect just that.
    // It also comes back for a null material, so tests assert the material first.
    static std::string className(Material* m, uint32_t slot)
    {
        MaterialSubroutine* s = m ? m->getSubroutine(slot) : nullptr;
        return s ? s->getClassDisplayName() : std::string();
    }
    static float floatField(Material* m, uint32_t slot, const char* field)
    {
        // No test expects -1000, so a field that was not read cannot look like a real 0.
        float v = -1000.0f;
        MaterialSubroutine* s = m ? m->getSubroutine(slot) : nullptr;
        if (s)
            s->getValueFloat(field, v, 0);
        return v;
    }
    static int enumField(Material* m, uint32_t slot, const char* field)
    {
        int v = -1000;
        MaterialSubroutine* s = m ? m->getSubroutine(slot) : nullptr;
        if (s)
            s->getValueEnum(field, v, 0);
        return v;
    }
    static bool boolField(Material* m, uint32_t slot, const char* field)
    {
        // An empty slot reads as false, so a false result does not by itself show that the
        // subroutine is there.
        bool v = false;
        MaterialSubroutine* s = m ? m->getSubroutine(slot) : nullptr;
        if (s)
            s->getValueBool(field, v, 0);
        return v;
    }
    static std::vector<float> colourField(Material* m, uint32_t slot, const char* field)
    {
        // Components that the subroutine does not write stay at -1. That is how the colour test
        // sees that only three are filled.
        float v[4] = {-1, -1, -1, -1};
        MaterialSubroutine* s = m ? m->getSubroutine(slot) : nullptr;
        if (s)
            s->getValueColor(field, v, 0);
        return std::vector<float>(v, v + 4);
    }
    // A preview surface with the given inputs and shaders beside it.
    static std::string surface(const std::string& inputs, const std::string& siblings = "")
    {
        // The paths are fixed to /Looks/Mat, so this text works only with importBound's default
        // material name. The siblings go beside S inside the material, where connections reach
        // them as /Looks/Mat/<name>.
        return "token outputs:surface.connect = </Looks/Mat/S.outputs:surface>\n"
               "def Shader \"S\" { uniform token info:id = \"UsdPreviewSurface\"\n" + inputs + "\n}\n" + siblings;
    }
    std::string pfm(const char* name)
    {
        // The pixels are left as created, because the test that uses these files checks jobs and
        // fields and not colours.
        SmartReference<Image> image(Image::create(ImageDesc(4, 4, ImageFormat::RGBA_FLOAT32)));
        const std::string path = folder / name;
        ImageLoader::writeFile(image.get(), path.c_str());
        return path;
    }
    void freshScene()
    {
        // The imported tree is let go before the scene it was imported into is replaced.
        mRoot = nullptr;
        scene = new Scene(nullptr, true);
        // params holds a plain pointer, so it must be set again after the scene is replaced.
        // Otherwise the next import would still go to the old scene.
        params.scene = scene.get();
    }
    SmartReference<SceneObject> mRoot;
};

TEST_F(UsdMaterialImport, NamesAndTheDuplicatePreference)
{
    // No binding: the scene's "Default" under "Retain".
    mRoot = loadUsda(std::string("def Mesh \"M\" {") + kUsdMaterialQuad + "}\n");
    ASSERT_TRUE(mRoot);
    EXPECT_EQ(materialOf(mRoot, "M"), scene->materials.get("Default"));

    // Puts a material called Mat in the scene before the import, so that the imported Mat has a
    // name to clash with. The albedo subroutine tells the two apart: "Vertex Color" here, "Albedo
    // Gradient" in the USD text.
    SmartReference<Material> existing = scene->materials.create("Mat", nullptr, true, false);
    ASSERT_TRUE(existing);
    existing->setSubroutine("Vertex Color", SlotAlbedo, nullptr, true);
    // The definition is made by writing out a real material, so it follows the current text
    // format. Triple quotes let it hold quotes and line breaks inside the USD string.
    const std::string text = "custom string qorvMaterial = \"\"\"" + [&] {
        SmartReference<Material> source = scene->materials.create("Source", nullptr, false, false);
        source->setSubroutine("Albedo Gradient", SlotAlbedo, nullptr, true);
        return source->toString();
    }() + "\"\"\"";
    // same tells whether the mesh must get the very object that was already in the scene, and
    // events is the number of change events expected for that object.
    struct Case {
        int preference;
        bool same;
        const char* albedo;
        size_t events;
    };
    const Case cases[] = {
        {0, true, "Vertex Color", 0},       // Retain: untouched
        {1, true, "Albedo Gradient", 1},    // Replace: rewritten in place, one change event
        {2, false, "Albedo Gradient", 0},   // Create Unique: a new material under a free name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference);
        // The Replace row rewrites this material, so it is put back before each row.
        existing->setSubroutine("Vertex Color", SlotAlbedo, nullptr, true);
        Preferences::Global.duplicateMaterialImport = c.preference;
        // Cleared after the reset above and right before the import, so that only changes made by
        // the import are counted.
        EventQueue::clearEvents();
        Material* material = importBound(text);
        ASSERT_TRUE(material);
        EXPECT_EQ(material == existing.get(), c.same);
        EXPECT_EQ(className(material, SlotAlbedo), c.albedo);
        size_t events = 0;
        // Empties the queue and counts only material changes that concern the existing material.
        // Events of other kinds or for other materials are passed over.
        while (SmartReference<Event> e = EventQueue::nextEvent())
            if (auto* change = dynamic_cast<EventMaterialChange*>(e.get()); change && change->material == existing.get())
                ++events;
        EXPECT_EQ(events, c.events);
        // The new material must be registered in the scene under its own new name, and the old one
        // must come through unchanged.
        if (!c.same) {
            EXPECT_NE(material->name, "Mat");
            EXPECT_EQ(scene->materials.get(material->name.c_str()), material);
            EXPECT_EQ(className(existing.get(), SlotAlbedo), "Vertex Color");
        }
    }
}

// With a material of the name already in the scene, the second mesh gets the unique
// copy the first one made, not the scene's older material.
TEST_F(UsdMaterialImport, MeshesSharingADefinitionShareOneMaterialUnderCreateUnique)
{
    // The reference keeps the older material alive, so comparing its address with the imported one
    // stays meaningful.
    SmartReference<Material> older = scene->materials.create("Mat", nullptr, true, false);
    Preferences::Global.duplicateMaterialImport = 2;
    const std::string text = "custom string qorvMaterial = \"\"\"" +
                             scene->materials.create("Source", nullptr, false, false)->toString() + "\"\"\"";
    // Both meshes bind the same path, so the second has to find the material made for the first.
    // Looking it up by the name Mat would give the older one, and treating it as new would make a
    // second copy.
    mRoot = loadUsda(std::string("def Mesh \"A\" {") + kUsdMaterialQuad + "\n rel material:binding = </Looks/Mat>\n}\n" +
                     "def Mesh \"B\" {" + kUsdMaterialQuad + "\n rel material:binding = </Looks/Mat>\n}\n" +
                     "def Scope \"Looks\" { def Material \"Mat\" {\n" + text + "\n} }\n");
    Material* a = materialOf(mRoot, "A");
    ASSERT_TRUE(a);
    EXPECT_NE(a->name, "Mat");
    EXPECT_EQ(materialOf(mRoot, "B"), a);
    EXPECT_NE(a, older.get());
    EXPECT_TRUE(usdMatNames.empty());  // emptied after the import

    // Without an older material both take the one the import made under its name.
    freshScene();
    mRoot = loadUsda(std::string("def Mesh \"A\" {") + kUsdMaterialQuad + "\n rel material:binding = </Looks/Mat>\n}\n" +
                     "def Mesh \"B\" {" + kUsdMaterialQuad + "\n rel material:binding = </Looks/Mat>\n}\n" +
                     "def Scope \"Looks\" { def Material \"Mat\" {\n" + text + "\n} }\n");
    // The preference is still Create Unique, but nothing in the new scene is called Mat, so the
    // name is kept.
    ASSERT_TRUE(materialOf(mRoot, "A"));
    EXPECT_EQ(materialOf(mRoot, "A")->name, "Mat");
    EXPECT_EQ(materialOf(mRoot, "B"), materialOf(mRoot, "A"));
}

TEST_F(UsdMaterialImport, RelativeTexturePathsInDefinitions)
{
    // Only a quoted path after "@Tex file" that starts with "." is changed. For "./" those two
    // characters go and the folder takes their place, so "./a.png" becomes "/d/a.png". Plain
    // relative names, absolute paths and the "fileFull" key stay as they are.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"@Tex file \"./a.png\" @EndTex", "@Tex file \"/d/a.png\" @EndTex"},
        {"@Tex file \"./textures/b.png\" srgb 1 @Tex file \"c.png\"", "@Tex file \"/d/textures/b.png\" srgb 1 @Tex file \"c.png\""},
        // Any other path starting with "." keeps all it says, after the folder.
        {"@Tex file \"../a.png\"", "@Tex file \"/d/../a.png\""},
        {"@Tex file \".a.png\"", "@Tex file \"/d/.a.png\""},
        {"@Tex file \"/abs/a.png\" @Tex fileFull \"./x.png\"", "@Tex file \"/abs/a.png\" @Tex fileFull \"./x.png\""},
        {"@Tex file \".", "@Tex file \"."},  // a "." that ends the text stays
        {"@Tex file", "@Tex file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(anchorUSDMaterialTexturePaths(c.text, "/d/"), c.expected) << c.text;
    // 100,000 entries are rewritten in one pass.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "@Tex file \"./t.png\" ";
    const std::string out = anchorUSDMaterialTexturePaths(many, "/d/");
    // Each entry swaps "./" for "/d/", two characters for three, and so grows by one: 2,000,000
    // characters become 2,100,000.
    EXPECT_EQ(out.size(), many.size() + 100000 * 1);
}

TEST_F(UsdMaterialImport, PreviewSurfaceInputsBecomeSubroutineFields)
{
    Preferences::Global.duplicateMaterialImport = 1;
    // The file does not exist, so the checks rest on the scale and bias alone. The g output takes
    // their second components: 0.5 + 0.25 gives the expected roughness of 0.75, with channel index
    // 1.
    const std::string reader = "def Shader \"T\" { uniform token info:id = \"UsdUVTexture\"\n asset inputs:file = @./none.png@\n"
                               " float4 inputs:scale = (2, 0.5, -2, 0.25)\n float4 inputs:bias = (0, 0.25, 0, 0.5)\n"
                               " float outputs:g\n float outputs:a\n float3 outputs:rgb }\n";
    // The loop decides by subroutine. When it is not null, the slot's subroutine name is compared,
    // with "" for an empty slot, and value is ignored. When it is null, the field is read and
    // compared with value.
    struct Check {
        uint32_t slot;
        const char* field;  // empty: the subroutine's name is checked
        float value;
        const char* subroutine;
    };
    struct Case {
        const char* name;
        std::string inputs;
        std::vector<Check> checks;
    };
    // Several rows come in pairs around a switch point. Metallic counts only when
    // useSpecularWorkflow is authored as 0. Opacity 1 leaves the slot empty, 0.5 gives Dither, and
    // 0.5 with a threshold gives Cutout. Emission with a largest component of 2 has intensity 2,
    // but below one the intensity stays 1. Clearcoat uses Specular until an ior is authored, and a
    // clearcoat of 0 leaves its slots empty.
    const Case cases[] = {
        {"metallic without the workflow switch", "float inputs:metallic = 1", {{SlotReflectivity, "", 0, ""}}},
        {"metallic", "int inputs:useSpecularWorkflow = 0\n float inputs:metallic = 0.75",
         {{SlotReflectivity, "", 0, "Metalness"}, {SlotReflectivity, "Metalness", 0.75f, nullptr}}},
        {"roughness from the g output", "float inputs:roughness.connect = </Looks/Mat/T.outputs:g>",
         {{SlotMicrosurface, "Channel", 1, nullptr}, {SlotMicrosurface, "Roughness", 0.75f, nullptr},
          {SlotMicrosurface, "Invert;roughness", 0, nullptr}}},
        {"roughness constant", "float inputs:roughness = 0.4", {{SlotMicrosurface, "Roughness", 0.4f, nullptr}}},
        {"opacity 1", "float inputs:opacity = 1", {{SlotTransparency, "", 0, ""}}},
        {"opacity 0.5 over threshold 0.3", "float inputs:opacity = 0.5\n float inputs:opacityThreshold = 0.3",
         {{SlotTransparency, "", 0, "Cutout"}, {SlotTransparency, "Threshold", 0.3f, nullptr},
          {SlotTransparency, "Alpha", 0.5f, nullptr}, {SlotTransparency, "Channel", 3, nullptr}}},
        {"opacity 0.5 alone", "float inputs:opacity = 0.5", {{SlotTransparency, "", 0, "Dither"}}},
        {"emissive above one", "color3f inputs:emissiveColor = (2, 1, 0.5)",
         {{SlotEmission, "", 0, "Emissive"}, {SlotEmission, "Intensity", 2, nullptr}}},
        {"emissive below one", "color3f inputs:emissiveColor = (0.5, 0.2, 0.1)", {{SlotEmission, "Intensity", 1, nullptr}}},
        {"no emission", "color3f inputs:emissiveColor = (0, 0, 0)", {{SlotEmission, "", 0, ""}}},
        {"clearcoat without ior", "float inputs:clearcoat = 0.8\n float inputs:clearcoatRoughness = 0.2",
         {{SlotClearcoatReflectivity, "", 0, "Specular"}, {SlotClearcoatReflectivity, "Intensity", 0.8f, nullptr},
          {SlotClearcoatMicrosurface, "Roughness", 0.2f, nullptr}, {SlotClearcoatReflection, "", 0, "GGX"}}},
        {"clearcoat with ior", "float inputs:clearcoat = 0.8\n float inputs:ior = 1.4",
         {{SlotClearcoatReflectivity, "", 0, "Refractive Index"},
          {SlotClearcoatReflectivity, "Refractive Index", 1.4f, nullptr}}},
        {"no clearcoat", "float inputs:clearcoat = 0", {{SlotClearcoatReflectivity, "", 0, ""}, {SlotClearcoatReflection, "", 0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshScene();  // a material rewritten in place keeps the slots no row sets
        Material* material = importBound(surface(c.inputs, reader));
        ASSERT_TRUE(material);
        // Albedo and Normals are expected in every row, though no row sets a colour or a normal.
        EXPECT_EQ(className(material, SlotAlbedo), "Albedo");
        EXPECT_EQ(className(material, SlotSurface), "Normals");
        // Nothing in a row states the field's type, so the name picks the reader: exactly
        // "Channel" is an enum, a name starting with "Invert" a bool, and the rest are floats. A
        // new bool or enum field with another name needs a branch here.
        for (const Check& k : c.checks) {
            if (k.subroutine) {
                EXPECT_EQ(className(material, k.slot), k.subroutine) << k.slot;
            } else if (std::string(k.field) == "Channel") {
                EXPECT_EQ(enumField(material, k.slot, k.field), int(k.value));
            } else if (std::string(k.field).find("Invert") == 0) {
                EXPECT_EQ(boolField(material, k.slot, k.field), k.value != 0) << k.field;
            } else {
                EXPECT_NEAR(floatField(material, k.slot, k.field), k.value, 1e-5f) << k.field;
            }
        }
    }
}

TEST_F(UsdMaterialImport, ColoursNormalsAndGlow)
{
    Preferences::Global.duplicateMaterialImport = 1;
    // The emissive colour is divided by its largest component, so (2, 1, 0.5) becomes a glow of
    // (1, 0.5, 0.25) with intensity 2. The normal texture's scale is negative in y only, so Flip Y
    // alone is expected.
    Material* material = importBound(surface("color3f inputs:diffuseColor = (0.5, 0.25, 1)\n"
                                             "color3f inputs:emissiveColor = (2, 1, 0.5)\n"
                                             "normal3f inputs:normal.connect = </Looks/Mat/N.outputs:rgb>",
                                             "def Shader \"N\" { asset inputs:file = @./n.png@\n"
                                             " float4 inputs:scale = (2, -2, 2, 1) }\n"));
    ASSERT_TRUE(material);
    // The colour fields hold three components.
    EXPECT_EQ(colourField(material, SlotAlbedo, "Color"), (std::vector<float>{0.5f, 0.25f, 1.0f, -1.0f}));
    EXPECT_EQ(colourField(material, SlotEmission, "Glow"), (std::vector<float>{1.0f, 0.5f, 0.25f, -1.0f}));
    EXPECT_NEAR(floatField(material, SlotEmission, "Intensity"), 2.0f, 1e-6f);
    EXPECT_FALSE(boolField(material, SlotSurface, "Flip X"));
    EXPECT_TRUE(boolField(material, SlotSurface, "Flip Y"));
    EXPECT_FALSE(boolField(material, SlotSurface, "Flip Z"));

    // Imported into the same scene under Replace, so the intensity of 2 from before has to be
    // overwritten. The largest component is 0.5, so the colour is kept as authored and not scaled
    // up to 1.
    material = importBound(surface("color3f inputs:emissiveColor = (0.5, 0.2, 0.1)"));
    ASSERT_TRUE(material);
    const std::vector<float> glow = colourField(material, SlotEmission, "Glow");
    EXPECT_NEAR(glow[0], 0.5f, 1e-6f);
    EXPECT_NEAR(glow[2], 0.1f, 1e-6f);
    EXPECT_NEAR(floatField(material, SlotEmission, "Intensity"), 1.0f, 1e-6f);
}

TEST_F(UsdMaterialImport, TexturesLoadInParallelThroughNodeGraphsAndRemotePathsAreCounted)
{
    Preferences::Global.duplicateMaterialImport = 1;
    // The files must be in the folder before the import, as the shaders refer to them by relative
    // path.
    pfm("albedo.pfm");
    pfm("rough.pfm");
    pfm("occ.pfm");
    std::string trace;
    // Writes one letter for each call, S for a submitted job and W for a wait, so that their order
    // can be read back as a string.
    usdTextureJobHook = [&trace](bool submitted) { trace += submitted ? 'S' : 'W'; };
    // The three inputs use different files, so each needs its own job. The diffuse colour is
    // reached in two steps, through the node graph's output and then the shader inside it.
    Material* material = importBound(surface(
        "color3f inputs:diffuseColor.connect = </Looks/Mat/NG.outputs:albedo>\n"
        "float inputs:roughness.connect = </Looks/Mat/R.outputs:r>\n"
        "float inputs:occlusion.connect = </Looks/Mat/O.outputs:r>",
        "def NodeGraph \"NG\" { color3f outputs:albedo.connect = </Looks/Mat/NG/T.outputs:rgb>\n"
        " def Shader \"T\" { asset inputs:file = @./albedo.pfm@ } }\n"
        "def Shader \"R\" { asset inputs:file = @./rough.pfm@ }\n"
        "def Shader \"O\" { asset inputs:file = @./occ.pfm@\n float4 inputs:scale = (0.5, 1, 1, 1) }\n"));
    ASSERT_TRUE(material);
    // Three jobs, all submitted before the first wait.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 'S'), 3) << trace;
    // Looks for an S after the first W. "SSSWWW" has none and passes, while "SSWSWW" has one at
    // index 3, which would mean that a job was held back until another had finished.
    EXPECT_EQ(trace.find('S', trace.find('W')), std::string::npos) << trace;
    EXPECT_EQ(className(material, SlotOcclusion), "Occlusion");
    // The occlusion input reads r, so the value is the first scale component, 0.5, with no bias.
    EXPECT_NEAR(floatField(material, SlotOcclusion, "Occlusion"), 0.5f, 1e-6f);

    // Both remote textures have to be counted in a single message, so the mark is made before the
    // import that writes it.
    LogMark log;
    importBound(surface("color3f inputs:diffuseColor.connect = </Looks/Mat/A.outputs:rgb>\n"
                        "float inputs:roughness.connect = </Looks/Mat/B.outputs:r>",
                        "def Shader \"A\" { asset inputs:file = @http://example.com/a.png@ }\n"
                        "def Shader \"B\" { asset inputs:file = @http://example.com/b.png@ }\n"));
    EXPECT_TRUE(log.contains("File references from remote URLS are not supported, 2 textures can not be loaded."))
        << log.text();
}

TEST_F(UsdMaterialImport, ConnectionLoopsAndDanglingConnectionsEnd)
{
    Preferences::Global.duplicateMaterialImport = 1;
    // The surface output leads to A, from A to B and from B back to A, so no shader is ever
    // reached. B also has an input connected to a prim that does not exist. The import has to come
    // to an end and still give the mesh a material.
    Material* material = importBound(
        "token outputs:surface.connect = </Looks/Mat/A.outputs:x>\n"
        "def NodeGraph \"A\" { token outputs:x.connect = </Looks/Mat/B.outputs:y> }\n"
        "def NodeGraph \"B\" { token outputs:y.connect = </Looks/Mat/A.outputs:x>\n"
        " float inputs:roughness.connect = </Looks/Mat/Nowhere.outputs:r> }\n");
    ASSERT_TRUE(material);
    EXPECT_EQ(className(material, SlotAlbedo), "Albedo");  // every input at its initial value
    // Nothing authored gets through, so the roughness has the value the import starts from.
    EXPECT_NEAR(floatField(material, SlotMicrosurface, "Roughness"), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace qorv::testing
