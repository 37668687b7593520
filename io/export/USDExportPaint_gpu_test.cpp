// A painted material exported to USD: the project's output maps are written into the
// resources folder and plugged into the slots of a copy of the material, on a device
// where the written maps load as textures.

#include "io/export/ExportTestSupport.h"
#include "io/export/USDExportScene.h"

#include "geometry/MeshTestShapes.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "io/USDExport.h"
#include "io/usd/UsdaReader.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/TextureDesc.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

// Matches the default of Asset::channels, so a component holding it gets no row and is passed
// over.
constexpr uint32_t kPaintTestNone = ~0u;

// Gives each test its own scene, scratch folder and export context, so names taken and files
// written in one test don't affect the next. The static helpers build paint sources and read
// values back out of a converted material.
class USDPaintMaterialGpuTest : public rux::test::GpuTest {
public:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // The base fixture may skip the test. The scene then stays null, which TearDown has to
        // accept because it still runs.
        if (IsSkipped())
            return;
        scene = new Scene(nullptr, true);
        context.options.scene = scene.get();
        context.resourcesFolder = folder / "Resources";
    }
    void TearDown() override
    {
        // The hook is global and may hold a lambda that captures a finished test's locals by
        // reference, so it must not outlive the test.
        findUSDPaintSource = nullptr;
        // Dropped while the base fixture is still set up, since materials in the scene can hold
        // textures made on its device.
        scene = nullptr;
        rux::test::GpuTest::TearDown();
    }
    // Stores the default material in the scene under the given name, which also makes that name
    // taken for the copy's naming.
    SmartReference<Material> material(const char* name)
    {
        SmartReference<Material> m(new Material());
        EXPECT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
        m->name = name;
        scene->materials.store(name, m);
        return m;
    }
    // One output map of a given type and components; its image is 4 x 4 BGRA.
    static USDPaintSource::Asset asset(const char* suffix, uint32_t type, std::array<uint32_t, 4> channels)
    {
        USDPaintSource::Asset a;
        a.suffix = suffix;
        a.format = "png";
        a.type = type;
        for (int c = 0; c < 4; ++c)
            a.channels[c] = channels[(size_t)c];
        return a;
    }
    // Export base "output" and a plain grey image for every asset, whatever its index. The 64
    // bytes filled are 4 x 4 pixels of 4 bytes.
    static USDPaintSource source(uint32_t channelSet, uint32_t workflow, std::vector<USDPaintSource::Asset> assets)
    {
        USDPaintSource s;
        s.exportBase = "output";
        s.channelSet = channelSet;
        s.workflow = workflow;
        s.assets = std::move(assets);
        s.assetImage = [](size_t) {
            SmartReference<Image> image(new Image(ImageDesc(4, 4, ImageFormat::BGRA8)));
            std::memset(image->getData(), 0x80, 64);
            return image;
        };
        return s;
    }
    // Null when the slot is empty or the field holds no texture, so callers assert on the result
    // before using it.
    static SmartReference<TextureResource> texture(const Material& m, uint32_t slot, const char* field)
    {
        SmartReference<TextureResource> t;
        if (const MaterialSubroutine* s = m.getSubroutine(slot))
            s->getValueTexture(field, t, 0);
        return t;
    }
    // Finds the display name for the subroutine's class in its slot's table, because the
    // conversion rows name kinds by display name. A class the table lacks comes back as its raw
    // name, which makes a failed comparison readable.
    static std::string kindOf(const Material& m, uint32_t slot)
    {
        const MaterialSubroutine* s = m.getSubroutine(slot);
        if (!s)
            return "";
        const std::string cls = s->getClassName();
        for (int k = 0; k < 8; ++k)
            if (MaterialSubroutine::ClassNames[slot][k] && cls == MaterialSubroutine::ClassNames[slot][k])
                return MaterialSubroutine::ClassDisplayNames[slot][k];
        return cls;
    }
    static int enumOf(const Material& m, uint32_t slot, const char* field)
    {
        // Starts at -1, which is no component index, so a field that can't be read fails the
        // comparison instead of passing as red.
        int v = -1;
        if (const MaterialSubroutine* s = m.getSubroutine(slot))
            s->getValueEnum(field, v, 0);
        return v;
    }
    static float floatOf(const Material& m, uint32_t slot, const char* field)
    {
        // As with enumOf, -1 differs from the values the tests expect, 1 and 0.04.
        float v = -1.0f;
        if (const MaterialSubroutine* s = m.getSubroutine(slot))
            s->getValueFloat(field, v, 0);
        return v;
    }

    SmartReference<Scene> scene;
    testing::ScratchFolder folder;
    USDExportContext context;
};

// Every convertible channel, packed into the green component of its own map: the kind
// that reads it, its texture field, and the selector that picks green.
TEST_F(USDPaintMaterialGpuTest, EveryChannelReachesItsSlotFieldAndSelector)
{
    struct Case {
        uint32_t channel;
        // Decides between kinds when channels compete for a slot: channel 6 alone expects
        // "Metalness", but with specular in the set it expects "Adv. Metalness".
        uint32_t channelSet;  // besides the channel itself
        uint32_t workflow;
        uint32_t slot;
        const char* kind;
        const char* field;
        const char* selector;  // null: the field reads colour
    };
    const uint32_t specular = 1u << 3, metalness = 1u << 6, roughness = 1u << 5;
    // Channels 3, 4 and 6 appear more than once because their row depends on the workflow or on
    // the other channels. For {4, roughness} the set is bits 4 and 5, so gloss is expected in the
    // "Roughness" kind.
    const Case cases[] = {
        {1, 0, 0, SlotSurface, "Normals", "Normal Map", nullptr},
        {2, 0, 0, SlotAlbedo, "Albedo", "Albedo Map", nullptr},
        {3, 0, 1, SlotReflectivity, "Specular", "Specular Map", "Channel;specular"},
        {3, 0, 0, SlotReflectivity, "Adv. Metalness", "Specular Map", "Channel;advMtlMask"},
        {6, specular, 0, SlotReflectivity, "Adv. Metalness", "Metalness Map", "Channel"},
        {6, 0, 0, SlotReflectivity, "Metalness", "Metalness Map", "Channel"},
        {3, metalness, 0, SlotReflectivity, "Adv. Metalness", "Specular Map", "Channel;advMtlMask"},
        {4, 0, 0, SlotMicrosurface, "Gloss", "Gloss Map", "Channel"},
        {4, roughness, 0, SlotMicrosurface, "Roughness", "Roughness Map", "Channel"},
        {5, 0, 0, SlotMicrosurface, "Roughness", "Roughness Map", "Channel"},
        {7, 0, 0, SlotOcclusion, "Occlusion", "Occlusion Map", "Channel;occlusion"},
        {8, 0, 0, SlotOcclusion, "Occlusion", "Cavity Map", "Channel;cavity"},
        {9, 0, 0, SlotTransparency, "Cutout", "Alpha Map", "Channel"},
        {10, 0, 0, SlotDisplacement, "Height", "Displacement Map", "Channel"},
        {13, 0, 0, SlotEmission, "Emissive", "Emissive Map", nullptr},
        {14, 0, 0, SlotTransmission, "Subsurface Scattering", "Scatter Map", nullptr},
        {15, 0, 0, SlotTransmission, "Subsurface Scattering", "Mask Map", "Channel;Mask"},
        {17, 0, 0, SlotTransmission, "Subsurface Scattering", "Fuzz Map", nullptr},
        {18, 0, 0, SlotDiffusion, "Microfiber", "Sheen Map", nullptr},
        {19, 0, 0, SlotDiffusion, "Microfiber", "Roughness Map", "Channel;roughness"},
        {22, 0, 0, SlotReflection, "Glint", "Glint Map", "Channel"},
        {23, 0, 0, SlotReflection, "Glint", "Roughness Map", "Channel;roughness"},
    };
    // One material serves all the cases. Copies are not stored in the scene, so "output" is free
    // again for each call and the expected file name never gains a number.
    SmartReference<Material> painted = material("Painted");
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " " + c.field);
        // Puts the case into the file name, such as "_c3_64" for channel 3 with metalness. The two
        // cases with channel 3 and no extra channels share "_c3_0" and differ only in the kind and
        // selector expected.
        const std::string suffix = "_c" + std::to_string(c.channel) + "_" + std::to_string(c.channelSet);
        // The channel sits in green only, so a selector left at red or set from another component
        // shows up as a wrong index.
        USDPaintSource s = source(c.channelSet | (1u << c.channel), c.workflow,
                                  {asset(suffix.c_str(), 2, {kPaintTestNone, c.channel, kPaintTestNone, kPaintTestNone})});
        SmartReference<Material> out = configurePaintMaterial(painted, s, context);
        ASSERT_TRUE(out);
        EXPECT_EQ(kindOf(*out, c.slot), c.kind);
        SmartReference<TextureResource> t = texture(*out, c.slot, c.field);
        ASSERT_TRUE(t);
        // The texture is named by the path it was loaded from, which ties the field to the file
        // just written.
        EXPECT_EQ(std::string(t->getName()), context.resourcesFolder + "/output" + suffix + ".png");
        if (c.selector) {
            // Green is component 1.
            EXPECT_EQ(enumOf(*out, c.slot, c.selector), 1);
        }
    }
    // Height as parallax: the parallax kind's height map.
    USDPaintSource parallax = source(1u << 10, 0, {asset("_p", 2, {kPaintTestNone, 10, kPaintTestNone, kPaintTestNone})});
    parallax.heightAsParallax = true;
    SmartReference<Material> bumped = configurePaintMaterial(painted, parallax, context);
    ASSERT_TRUE(bumped);
    EXPECT_EQ(kindOf(*bumped, SlotDisplacement), "Parallax");
    EXPECT_TRUE(texture(*bumped, SlotDisplacement, "Height Map"));
    EXPECT_EQ(enumOf(*bumped, SlotDisplacement, "Channel"), 1);

    // Channels that convert to nothing leave the copy as the painted material is.
    const struct {
        // Metalness in the specular workflow, specular in a workflow that is neither 0 nor 1, and
        // four channel numbers that have no row.
        uint32_t channel, channelSet, workflow;
    } none[] = {{6, 1u << 6, 1}, {3, 0, 2}, {0, 1, 0}, {11, 1u << 11, 0}, {12, 1u << 12, 0}, {21, 1u << 21, 0}};
    for (const auto& n : none) {
        USDPaintSource s = source(n.channelSet, n.workflow, {asset("_x", 2, {n.channel, kPaintTestNone, kPaintTestNone, kPaintTestNone})});
        SmartReference<Material> out = configurePaintMaterial(painted, s, context);
        ASSERT_TRUE(out);
        // The copy is called "output" and the original "Painted", yet their texts must match, so
        // the text can't include the name. A kind or field changed by mistake would show here.
        EXPECT_EQ(out->toString(), painted->toString()) << "channel " << n.channel;
    }
}

// Covers maps whose components feed different slots: they must share one texture, each selector
// must point at its own component, and the sRGB flag must follow the map type.
TEST_F(USDPaintMaterialGpuTest, PackedMapsShareOneTextureAndTheirSRGBRule)
{
    SmartReference<Material> painted = material("Painted");
    // The painted albedo is sRGB: a map packing albedo follows it, a packed one never does.
    const std::string own = folder / "own.png";
    SmartReference<Image> image(new Image(ImageDesc(2, 2, ImageFormat::BGRA8)));
    // 2 x 2 pixels of 4 bytes make the 16 bytes filled.
    std::memset(image->getData(), 0x40, 16);
    ASSERT_TRUE(ImageLoader::writeFile(image.get(), own.c_str()));
    rux::TextureDesc srgb;
    srgb.sRGB = true;
    SmartReference<Resource> ownTexture = TextureResource::create(own.c_str(), srgb, 0, true);
    ASSERT_TRUE(ownTexture);
    // Only the painted material's "Albedo Map" carries an sRGB texture, so it is the one source
    // the converted colour map can take the flag from.
    ASSERT_TRUE(painted->getSubroutine(SlotAlbedo)
                    ->setValueTexture("Albedo Map", static_cast<TextureResource*>(ownTexture.get()), 0));

    const uint32_t occlusion = 7, roughness = 5, metalness = 6, albedo = 2, transparency = 9;
    // "_color" is type 1, with albedo in red, green and blue and transparency in alpha. "_orm" is
    // type 3, with one channel in each of its three colour components.
    USDPaintSource s = source((1u << occlusion) | (1u << roughness) | (1u << metalness) | (1u << albedo) |
                                  (1u << transparency),
                              0,
                              {asset("_color", 1, {albedo, albedo, albedo, transparency}),
                               asset("_orm", 3, {occlusion, roughness, metalness, kPaintTestNone})});
    SmartReference<Material> out = configurePaintMaterial(painted, s, context);
    ASSERT_TRUE(out);
    SmartReference<TextureResource> color = texture(*out, SlotAlbedo, "Albedo Map");
    ASSERT_TRUE(color);
    // Compares pointers: albedo and transparency come from separate create calls on one path and
    // must get the same object.
    EXPECT_EQ(color.get(), texture(*out, SlotTransparency, "Alpha Map").get());
    // Albedo in red is handled first and asks for sRGB because of own.png. The shared texture must
    // carry that flag whatever the alpha component asks for afterwards.
    EXPECT_TRUE(color->getDesc().sRGB);
    // Transparency sits in alpha, component 3.
    EXPECT_EQ(enumOf(*out, SlotTransparency, "Channel"), 3);

    SmartReference<TextureResource> orm = texture(*out, SlotOcclusion, "Occlusion Map");
    ASSERT_TRUE(orm);
    EXPECT_EQ(orm.get(), texture(*out, SlotMicrosurface, "Roughness Map").get());
    EXPECT_EQ(orm.get(), texture(*out, SlotReflectivity, "Metalness Map").get());
    EXPECT_FALSE(orm->getDesc().sRGB);
    // The three selectors follow the packing order: occlusion in red is 0, roughness in green 1,
    // metalness in blue 2.
    EXPECT_EQ(enumOf(*out, SlotOcclusion, "Channel;occlusion"), 0);
    EXPECT_EQ(enumOf(*out, SlotMicrosurface, "Channel"), 1);
    EXPECT_EQ(enumOf(*out, SlotReflectivity, "Channel"), 2);
    // The set has no specular bit, so metalness gets its plain kind here, unlike in the next
    // source.
    EXPECT_EQ(kindOf(*out, SlotReflectivity), "Metalness");
    EXPECT_TRUE(std::filesystem::exists(context.resourcesFolder + "/output_color.png"));
    EXPECT_TRUE(std::filesystem::exists(context.resourcesFolder + "/output_orm.png"));

    // With both specular and metalness painted the reflectivity carries both maps.
    USDPaintSource both = source((1u << 3) | (1u << metalness), 0, {asset("_sm", 4, {3, metalness, kPaintTestNone, kPaintTestNone})});
    out = configurePaintMaterial(painted, both, context);
    ASSERT_TRUE(out);
    EXPECT_EQ(kindOf(*out, SlotReflectivity), "Adv. Metalness");
    // Each scalar comes from a different row, 1 from the metalness row and 0.04 from the specular
    // one. Finding both, along with both maps, shows that applying the second row kept what the
    // first had set.
    EXPECT_FLOAT_EQ(floatOf(*out, SlotReflectivity, "Metalness"), 1.0f);
    EXPECT_FLOAT_EQ(floatOf(*out, SlotReflectivity, "Specular"), 0.04f);
    EXPECT_TRUE(texture(*out, SlotReflectivity, "Specular Map"));
    EXPECT_TRUE(texture(*out, SlotReflectivity, "Metalness Map"));
    EXPECT_EQ(enumOf(*out, SlotReflectivity, "Channel;advMtlMask"), 0);
    EXPECT_EQ(enumOf(*out, SlotReflectivity, "Channel"), 1);
}

// Covers naming and side effects: a taken export base, an asset without an image, names that
// contain path separators, and a scene material set that must not change.
TEST_F(USDPaintMaterialGpuTest, NamesFilesAndTheScenesMaterials)
{
    SmartReference<Material> painted = material("Painted");
    // Takes the name "output", so the first free candidate is "output 1".
    material("output");
    const size_t before = scene->materials.size();
    USDPaintSource s = source(1u << 2, 0, {asset("_a", 0, {2, 2, 2, kPaintTestNone}), asset("_none", 0, {2, 2, 2, kPaintTestNone})});
    // Replaces the default image function so that the second asset has no image while the first
    // still gets one.
    s.assetImage = [](size_t i) {
        if (i == 1)
            return SmartReference<Image>();
        SmartReference<Image> image(new Image(ImageDesc(4, 4, ImageFormat::BGRA8)));
        std::memset(image->getData(), 0x80, 64);
        return image;
    };
    SmartReference<Material> out = configurePaintMaterial(painted, s, context);
    ASSERT_TRUE(out);
    // The base name is taken: a numbered one, and the painted material keeps its own.
    EXPECT_EQ(out->name, "output 1");
    EXPECT_EQ(painted->name, "Painted");
    // The count was taken after both materials were stored, so an equal count shows the copy was
    // not added.
    EXPECT_EQ(scene->materials.size(), before);
    EXPECT_EQ(scene->materials.get("Painted"), painted.get());
    EXPECT_TRUE(std::filesystem::exists(context.resourcesFolder + "/output 1_a.png"));
    // A map without an image writes nothing.
    EXPECT_FALSE(std::filesystem::exists(context.resourcesFolder + "/output 1_none.png"));

    // A base and suffix that would leave the folder stay in it.
    s.exportBase = "../up";
    s.assets = {asset("/../x", 0, {2, 2, 2, kPaintTestNone})};
    out = configurePaintMaterial(painted, s, context);
    ASSERT_TRUE(out);
    SmartReference<TextureResource> t = texture(*out, SlotAlbedo, "Albedo Map");
    ASSERT_TRUE(t);
    // The parent must be exactly the resources folder, so no separator from the base or the suffix
    // may survive in the file name.
    EXPECT_EQ(std::filesystem::path(t->getName()).parent_path(), std::filesystem::path(context.resourcesFolder));
    EXPECT_FALSE(std::filesystem::exists(folder / "up_a.png"));
}

// The whole export: the painted material's prim is the converted copy, its texture node
// reads the written map, and the scene's materials are as they were.
TEST_F(USDPaintMaterialGpuTest, TheExportWritesTheConvertedCopy)
{
    SmartReference<Material> painted = material("Painted");
    SmartReference<Material> plain = material("Plain");
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<MeshSceneObject> box(new MeshSceneObject(scene.get()));
    box->name = "Box";
    box->setMesh(cube, 0);
    scene->root->addChild(box.get(), false);
    // The cube's indices are split into two equal ranges, one per material, so both materials are
    // in use and get exported.
    const uint32_t half = cube->indexCount / 2;
    uint32_t first = 0;
    for (const SmartReference<Material>& m : {painted, plain}) {
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        sub->setSubMesh(m, first, half, 0, 0);
        sub->name = m->name;
        box->addChild(sub.get(), false);
        first += half;
    }
    const std::string before = painted->toString();
    // Answers for the painted material alone, compared by address. Returning false for the other
    // one makes it export as itself.
    findUSDPaintSource = [&](const Scene&, const Material& m, USDPaintSource& out) {
        if (&m != painted.get())
            return false;
        out = source(1u << 2, 0, {asset("_albedo", 0, {2, 2, 2, kPaintTestNone})});
        return true;
    };
    // USDExport::write reaches the scene writer through this hook, so it has to be set before the
    // call.
    USDExport::writeHook = writeUSDScene;
    USDExport::Options o;
    o.scene = scene.get();
    // No resources folder is given, so the maps go to "Resources" beside the written file, which
    // is the path expected below.
    o.exporter.outputPath = folder / "painted.usda";
    ASSERT_TRUE(USDExport::write(o));
    std::ifstream in(o.exporter.outputPath);
    std::stringstream text;
    text << in.rdbuf();
    usd::Layer layer;
    std::string error;
    ASSERT_TRUE(usd::readUsda(text.str(), layer, error)) << error;
    // The prim keeps the painted material's name, "Painted", while the file it references is named
    // after the export base, "output".
    const usd::PrimSpec* node = layer.find("/World/Materials/Painted/diffuseColorTex");
    ASSERT_TRUE(node);
    const usd::PropertySpec* file = node->property("inputs:file");
    ASSERT_TRUE(file && file->defaultValue);
    std::string path;
    ASSERT_TRUE(file->defaultValue->getAsset(path));
    EXPECT_EQ(path, folder / "Resources/output_albedo.png");
    EXPECT_TRUE(std::filesystem::exists(path));
    // The plain material is written as itself, with no painted map.
    EXPECT_FALSE(layer.find("/World/Materials/Plain/diffuseColorTex") &&
                 layer.find("/World/Materials/Plain/diffuseColorTex")->property("inputs:file"));
    EXPECT_EQ(scene->materials.get("Painted"), painted.get());
    // The converted copy must not be left in the set under its export name.
    EXPECT_FALSE(scene->materials.get("output"));
    EXPECT_EQ(painted->toString(), before);
}

}  // namespace
}  // namespace qorv
