// On the device, through the editor: a plane imported from the program's built-in 2 x 2
// square (UVs 0-1, u along +x, v along +y) seen by "Main Camera" from +z, and a one-tile
// 512-texel "Texture Project" linked to its material, holding a blue Albedo fill under
// the selected paint layer, whose painter paints red on Albedo. A dense drag across the
// plane is one undo step named "Paint": undo gives back the layer's Albedo texel for
// texel as it was before, redo as the stroke left it. The scene written to a file reads
// back as it was built.
//
// With $LANTRIX_TEST_IMAGES set, the scene (before the stroke) is kept there as
// paint_plane.lqscene, and the layer's Albedo after the undo and the redo as undo.png
// and redo.png (8-bit, row 0 at v = 1).
#include "core/FileSystem_testutil.h"
#include "effects/EffectFill.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintStroke.h"
#include "effects/PaintEditorGpuTest.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "io/ImportServices.h"
#include "material/Material.h"
#include "paint/BrushEditor.h"
#include "paint/PaintEffectEditor.h"
#include "paint/PaintShaderPermutation.h"
#include "paint/ToolPalette.h"
#include "render/ToolState.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/Projector.h"

#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kPlaneAlbedo = 2;
constexpr int kPlaneSide = 512;

class PaintPlaneGpu : public testing::PaintEditorGpuTest {
protected:
    void SetUp() override
    {
        // The plane comes through the model import, as the user's would.
        registerImportServices();
        testing::PaintEditorGpuTest::SetUp();
    }

    // The scene above; the program's working folder holds the built-in square.
    void buildScene()
    {
        Scene* scene = editor->getScene();
        SmartReference<SceneObject> root = editor->importModel("data/mesh/square8x.obj");
        ASSERT_TRUE(root) << "the built-in square imports";
        std::vector<SceneObject*> parts;
        scene->findObjectsByType(parts, SubMeshSceneObject::kType, root.get());
        ASSERT_EQ(parts.size(), 1u);
        auto* part = static_cast<SubMeshSceneObject*>(parts.front());
        ASSERT_TRUE(part->getMaterial()) << "the import gives the plane a material";
        planeId = part->id;

        // On +z, 3 units out, looking down -z at the plane's middle.
        CameraSceneObject* camera = scene->camera;
        ASSERT_TRUE(camera);
        matrix at;
        at.m[14] = 3.0f;
        camera->setLocalTransform(at);
        camera->setOrbitRadius(3.0f);

        ASSERT_NO_FATAL_FAILURE(addPaintProject(part->getMaterial(), kPlaneSide, vec4(0.0f, 0.0f, 1.0f, 1.0f)));
        EffectPaint* paint = paintLayer();
        ASSERT_TRUE(paint);
        PaintToolSettings& painting = paint->getToolPalette().getSettings(PaintToolBrush);
        painting.surface.setColor(int32_t(kPlaneAlbedo), vec4(1.0f, 0.0f, 0.0f, 1.0f));
        painting.brush.setValue(BrushSlot::Hardness, 1.0f);
        painting.brush.setValue(BrushSlot::Size, 100.0f);
        painting.brush.setValue(BrushSlot::Spacing, 0.1f);
        History::getAndClearHint();
    }

    // The paint layer's Albedo as 8-bit BGRA, row 0 at v = 0 (transparent where the
    // layer holds nothing); kept as `keepAs` under $LANTRIX_TEST_IMAGES.
    SmartReference<Image> albedo(const char* keepAs = nullptr) const
    {
        EffectPaint* paint = paintLayer();
        PaintSurfaceData* surface = paint ? paint->getSurfaceOrNull(kPlaneAlbedo, UDIMTile{0, 0}) : nullptr;
        if (surface && surface->hasSparseArray())
            surface->desparsify(kPlaneAlbedo, UDIMTile{0, 0});
        if (surface && !surface->buffer)
            surface->reloadFromCPU();
        SmartReference<Image> image;
        if (surface && surface->buffer)
            image = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
        else {
            image = Image::create(ImageDesc(kPlaneSide, kPlaneSide, ImageFormat::BGRA8), "empty");
            std::memset(image->getData(), 0, size_t(image->getDataSize()));
        }
        const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
        if (image && keepAs && folder)
            EXPECT_TRUE(ImageLoader::writeFile(image.get(), (std::string(folder) + "/" + keepAs).c_str()));
        return image;
    }

    // A point of the plane at (u, v): x = 2u - 1, y = 2v - 1, facing +z.
    SurfaceContact contactAt(float u, float v) const
    {
        SurfaceContact at;
        at.uv = vec4(u, v, 0, 0);
        at.hitPos = vec4(2.0f * u - 1.0f, 2.0f * v - 1.0f, 0.0f, 1.0f);
        at.normal = at.faceN = vec4(0, 0, 1, 0);
        at.setFrameRow(0, vec4(1, 0, 0, 0));
        at.setFrameRow(1, vec4(0, 1, 0, 0));
        at.setFrameRow(2, vec4(0, 0, 1, 0));
        at.setFrameRow(3, at.hitPos);
        return at;
    }

    // `events` events from (0.1, 0.5) to (0.9, 0.5) through the painter tool.
    void drag(int events)
    {
        SurfaceContact at = contactAt(0.1f, 0.5f);
        ASSERT_TRUE(tool.strokePress(&at, mouse));
        for (int i = 1; i < events; ++i) {
            at = contactAt(0.1f + 0.8f * float(i) / float(events - 1), 0.5f);
            tool.strokeMove(&at, mouse);
        }
        tool.strokeRelease();
    }

    uint64_t planeId = 0;
};

// Bytes of two BGRA images of one size that differ by more than one step.
size_t differingBytes(const Image& a, const Image& b)
{
    if (a.getDataSize() != b.getDataSize())
        return size_t(-1);
    size_t count = 0;
    for (uint64_t i = 0; i < a.getDataSize(); ++i)
        count += std::abs(int(a.getData()[i]) - int(b.getData()[i])) > 1;
    return count;
}

TEST_F(PaintPlaneGpu, UndoAndRedoOfADenseDragGiveTheLayerBeforeAndAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(buildScene());
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES"))
        EXPECT_TRUE(editor->writeScene((std::string(folder) + "/paint_plane.lqscene").c_str(), Editor::WriteDetached,
                                       true));
    // The active painter readies the project: the plane its material names, the outputs.
    tool.animate();
    LayerProject* p = project();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->meshObjectIds, std::vector<uint64_t>{planeId});
    editor->forceHistory();
    const int32_t start = editor->getHistory()->getCurrentIndex();
    const SmartReference<Image> before = albedo();
    ASSERT_TRUE(before);
    // Without the layer window's palette source the tool paints with its own brush:
    // the palette's, as the program would take it. The tool's settings are the process's:
    // a later test in this process gets them back as they were.
    struct KeptBrush {
        Brush& brush;
        const Brush kept;
        ~KeptBrush() { brush = kept; }
    } keptBrush{tool.paintSettings().brush, tool.paintSettings().brush};
    tool.paintSettings().brush = paintLayer()->getToolPalette().getSettings(PaintToolBrush).brush;

    // Five events from (0.1, 0.5) to (0.9, 0.5) at spacing 0.1: one band of dabs.
    ASSERT_NO_FATAL_FAILURE(drag(5));
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentIndex(), start + 1);
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Paint");
    const SmartReference<Image> after = albedo();
    ASSERT_TRUE(after);
    // The band's middle is the painter's red, opaque; its ends and the rows far above
    // and below are untouched.
    const auto texel = [](const Image& image, int x, int y) {
        const uint8_t* b = image.getData() + uint64_t(y) * image.getRowSize() + uint64_t(x) * 4;
        return std::vector<int>{b[2], b[1], b[0], b[3]};  // RGBA
    };
    EXPECT_EQ(texel(*after, 256, 256), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(texel(*after, 20, 256)[3], 0) << "before the drag's start";
    EXPECT_EQ(texel(*after, 256, 400)[3], 0) << "far above the band";
    EXPECT_GT(differingBytes(*before, *after), size_t(10000)) << "the drag painted a band";

    editor->historyRevert(-1);
    ASSERT_TRUE(paintLayer()) << "the paint layer is back after the undo";
    const SmartReference<Image> undone = albedo("undo.png");
    ASSERT_TRUE(undone);
    EXPECT_EQ(differingBytes(*undone, *before), 0u) << "undo gives back the layer as it was";
    editor->historyRevert(1);
    const SmartReference<Image> redone = albedo("redo.png");
    ASSERT_TRUE(redone);
    EXPECT_EQ(differingBytes(*redone, *after), 0u) << "redo gives back the stroke";
}

TEST_F(PaintPlaneGpu, TheWrittenSceneReadsBackAsItWasBuilt)
{
    ASSERT_NO_FATAL_FAILURE(buildScene());
    testing::ScratchFolder folder;
    const std::string path = folder / "plane.lqscene";
    ASSERT_TRUE(editor->writeScene(path.c_str(), Editor::WriteDetached, true));
    stopEditor();
    startEditor();
    ASSERT_TRUE(editor->loadScene(path.c_str(), Editor::LoadNormal, false, true));
    Scene* scene = editor->getScene();

    // The plane: 2 x 2 in x and y at z = 0.
    std::vector<SceneObject*> meshes;
    scene->findObjectsByType(meshes, MeshSceneObject::kType);
    ASSERT_EQ(meshes.size(), 1u);
    AxisBounds bounds;
    scene->findBounds(bounds);
    EXPECT_NEAR(bounds.min.x, -1.0f, 1e-5f);
    EXPECT_NEAR(bounds.max.x, 1.0f, 1e-5f);
    EXPECT_NEAR(bounds.min.y, -1.0f, 1e-5f);
    EXPECT_NEAR(bounds.max.y, 1.0f, 1e-5f);
    EXPECT_NEAR(bounds.max.z - bounds.min.z, 0.0f, 1e-5f);
    std::vector<SceneObject*> parts;
    scene->findObjectsByType(parts, SubMeshSceneObject::kType);
    ASSERT_EQ(parts.size(), 1u);
    Material* material = static_cast<SubMeshSceneObject*>(parts.front())->getMaterial();
    ASSERT_TRUE(material);

    // "Main Camera" on +z, its view axis (the negative backward axis) down -z.
    auto* camera = dynamic_cast<CameraSceneObject*>(scene->findObjectByName("Main Camera"));
    ASSERT_TRUE(camera);
    const matrix& view = camera->getLocalTransform();
    EXPECT_NEAR(view.m[14], 3.0f, 1e-4f);
    EXPECT_NEAR(view.m[10], 1.0f, 1e-4f) << "backward is +z";

    auto* painter = dynamic_cast<PainterSceneObject*>(scene->findObjectByName("Texture Project"));
    ASSERT_TRUE(painter && painter->getProject());
    LayerProject& read = *painter->getProject();
    EXPECT_EQ(read.options.width, uint32_t(kPlaneSide));
    EXPECT_EQ(read.options.height, uint32_t(kPlaneSide));
    EXPECT_EQ(read.paintingTiles.size(), 1u);
    EXPECT_TRUE(read.hasLinkedMaterial(material) ||
                (read.linkedMaterialNames.size() == 1 && read.linkedMaterialNames.front() == material->name))
        << "linked to the plane's material";
    Layer* root = read.getRootLayer();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->colorChildren.size(), 2u);
    auto* fill = dynamic_cast<EffectFill*>(root->colorChildren[0]->effect.get());
    auto* paint = dynamic_cast<EffectPaint*>(root->colorChildren[1]->effect.get());
    ASSERT_TRUE(fill) << "the fill lies at the bottom";
    ASSERT_TRUE(paint) << "the paint layer above it";
    const vec4 blue = fill->getSurface().getColor(int32_t(kPlaneAlbedo));
    EXPECT_NEAR(blue.x, 0.0f, 1e-4f);
    EXPECT_NEAR(blue.y, 0.0f, 1e-4f);
    EXPECT_NEAR(blue.z, 1.0f, 1e-4f);
    const vec4 red = paintStrokeColour(*paint, kPlaneAlbedo);
    EXPECT_NEAR(red.x, 1.0f, 1e-4f);
    EXPECT_NEAR(red.y, 0.0f, 1e-4f);
    EXPECT_NEAR(red.z, 0.0f, 1e-4f);
    ASSERT_EQ(read.getSelectedLayers().size(), 1u);
    EXPECT_EQ(read.getSelectedLayers().front().get(), root->colorChildren[1].get()) << "the paint layer is selected";
    EXPECT_EQ(read.getActiveEffect(), paint) << "and edited";
}

ToolPalette* gPlanePalette = nullptr;

// The brush editor and the paint effect editor ask the engine for the programs of what
// they changed: the next stroke's first dab waits for no compile. Each change needs
// programs the strokes before it did not build.
TEST_F(PaintPlaneGpu, AfterAnEditorChangeTheNextStrokeBuildsNoProgram)
{
    ASSERT_NO_FATAL_FAILURE(buildScene());
    tool.animate();
    // The layer window's palette is the edited one: the editors write into it, the tool
    // paints with it.
    gPlanePalette = &paintLayer()->getToolPalette();
    const ToolPalette::Source keptSource = ToolPalette::editedSource;
    ToolPalette::editedSource = [] { return gPlanePalette; };
    PaintShaderCache& cache = PaintShaderCache::shared();
    // UV dabs are drawn over the plane by the paint programs (the contacts name no
    // sub-mesh, whose dabs would be stamped in UV with none).
    gPlanePalette->getSettings(PaintToolBrush).brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    // The first stroke on the layer requests its programs at the press.
    ASSERT_NO_FATAL_FAILURE(drag(5));

    PaintEffectEditor::PaintLayer layer;
    layer.palette = [] { return gPlanePalette; };
    layer.insideMask = [] { return false; };
    layer.projectChannels = [this] { return project() ? project()->channels : ChannelBitmask(); };
    struct Case {
        const char* change;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a pixel brush in the brush editor",
         [] {
             BrushEditor brushes;
             Brush pixel = gPlanePalette->getSettings(PaintToolBrush).brush;
             pixel.pixel = true;
             brushes.setBrush(pixel);
         }},
        {"a surface placed by the brush in the paint effect editor",
         [&layer] {
             gPlanePalette->getSettings(PaintToolBrush).surface.projector.mode = Projector::FitToBrush;
             // The panel pushes its surface to the active tool's entry.
             ToolState::editor().setActiveTool(SmartReference<VPTool>(new VPToolLayerPainter()));
             SmartReference<PaintEffectEditor> surfaces(new PaintEffectEditor(layer));
             surfaces->surfaceChanged();
             ToolState::editor().setActiveTool(SmartReference<VPTool>());
         }},
    };
    for (const Case& c : cases) {
        const size_t before = cache.getLoadedShaderPermutations();
        c.make();
        const size_t built = cache.getLoadedShaderPermutations();
        EXPECT_GT(built, before) << c.change << ": the change's programs are requested";
        ASSERT_NO_FATAL_FAILURE(drag(5));
        EXPECT_EQ(cache.getLoadedShaderPermutations(), built) << c.change << ": the stroke found them built";
    }
    ToolPalette::editedSource = keptSource;
    gPlanePalette = nullptr;
}

}  // namespace
}  // namespace qorv
