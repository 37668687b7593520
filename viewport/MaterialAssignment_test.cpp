// Materials dropped in the viewports land in the selected texture project: as a fill
// layer on a mesh the project paints and on its 2D canvas, or on the mesh itself when
// another project (or none) paints it; the content library's loads do the same. Headless.
#include "viewport/MaterialAssignment.h"

#include "core/Log.h"
#include "gui/DragDrop.h"
#include "image/ImageTestSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialFiles.h"
#include "scene/EditorTestSupport.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/InputMap.h"
#include "texproject/TexProjectServices.h"
#include "viewport/VPGuideDragMaterial.h"
#include "viewport/VPInputParams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

// Drops library items, materials and layers through MaterialAssignment and reads the outcome off
// the texture project. The fixture builds a scene in which the sub-mesh's material is linked to
// the painter's project; the derived fixture adds a Material ID map and hooks that answer with
// known values. Where a drop goes depends on LayerProject::selected, so tests set it or rely on
// starting with none. That selection, the recomposite pile, the undo hint and the hooks are shared
// statics, cleared where an earlier step could otherwise answer for the drop being checked.
struct MaterialDrops : testing::EditorFixture {
    void beforeEditor() override { registerTexProjectServices(); }
    void afterEditor() override
    {
        // These statics outlive the fixture. The command and the hooks capture the fixture or a
        // test's locals, so leaving them set would let a later test call into destroyed objects.
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        SceneCommands::applyLibraryMaterial = nullptr;
        MaterialAssignment::hooks = MaterialAssignment::DropHooks();
    }
    void SetUp() override
    {
        testing::EditorFixture::SetUp();
        scene = editor->getScene();
        ASSERT_TRUE(scene);
        painted = scene->materials.create("Painted", nullptr, true);
        mesh = SmartReference<MeshSceneObject>(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(mesh.get()));
        subMesh = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene));
        mesh->addChild(subMesh.get(), false);
        subMesh->setSubMesh(painted, 0, 0, 0, 0);
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene, true));
        scene->addObject(SmartReference<SceneObject>(painter.get()));
        // This link is what makes the project paint the mesh: findLinkedPaintObject searches the
        // scene's painters for one whose project is linked to the sub-mesh's material.
        ASSERT_TRUE(painter->getProject()->linkMaterial(painted.get(), 0));
        // A library material file in this test's own folder.
        SmartReference<Material> wood = scene->materials.create("Wood", nullptr, false);
        woodPath = std::string(std::getenv("HOME")) + "/Wood.lqmat";
        ASSERT_TRUE(MaterialFiles::exportMaterial(wood.get(), woodPath.c_str()));
        // Writes down its arguments instead of changing the mesh, so a non-empty `applied` tells
        // that a drop went to the mesh and not into the project. Were the command unset,
        // dragDropLibrary would return false on that route.
        SceneCommands::applyLibraryMaterial = [this](const std::string& path, const std::string& name) {
            applied = path + " as " + name;
        };
        // What linking filed is not the drop's: each case reads the requests its drop makes.
        LayerProject::clearRecompositePile();
    }
    LayerProject& project() { return *painter->getProject(); }
    // The project's one selected layer, which must be a fill of a material named so.
    void expectOneNewFill(const char* materialName, const char* reason)
    {
        const auto& selected = project().getSelectedLayers();
        // A failed ASSERT leaves this helper only; the calling test carries on with its next line.
        ASSERT_EQ(selected.size(), 1u);
        // A fill is named after its material (which a file's fill alone holds).
        auto* effect = dynamic_cast<testing::RecordingEffect*>(selected[0]->effect.get());
        ASSERT_TRUE(effect);
        EXPECT_TRUE(effect->material);
        EXPECT_EQ(selected[0]->name, materialName);
        EXPECT_FALSE(selected[0]->maskMode);
        // The lookup is by project, so a request left by an earlier drop would be found as well.
        // Clear the pile before a drop whose own request matters.
        const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->flags & 0x30u, 0x30u);
        EXPECT_EQ(request->text, reason);
    }
    // Counts the root's direct colour children, so masks added to a layer and layers nested in a
    // group leave it unchanged.
    size_t layerCount() const { return painter->getProject()->getRootLayer()->colorChildren.size(); }

    testing::ScopedRecordingEffects effects;
    Scene* scene = nullptr;
    SmartReference<Material> painted;
    SmartReference<MeshSceneObject> mesh;
    SmartReference<SubMeshSceneObject> subMesh;
    SmartReference<PainterSceneObject> painter;
    std::string woodPath, applied;
};

DragPayloadLibrary woodPayload(const std::string& path)
{
    DragPayloadLibrary payload;
    payload.nodeKind = DragPayloadLibrary::kKindMaterial;
    payload.path = path;
    return payload;
}

// The same payload is dropped twice on the same sub-mesh and only the selected project differs.
// assignmentPaintingProject answers null unless the project linked to the mesh's material is also
// the selected one, and null sends the drop to applyLibraryMaterial.
TEST_F(MaterialDrops, ALibraryMaterialOnAPaintedMeshBecomesAFillLayerOfTheSelectedProject)
{
    EXPECT_EQ(MaterialAssignment::findLinkedPaintObject(painted.get()), painter.get());
    EXPECT_EQ(MaterialAssignment::findLinkedPaintObject(nullptr), nullptr);

    // Another project selected: the mesh takes the material through the scene's command.
    LayerProject other;
    LayerProject::setSelectedProject(&other);
    EXPECT_TRUE(MaterialAssignment::dragDropLibrary(VPInputParams(), woodPayload(woodPath), subMesh.get()));
    EXPECT_EQ(applied, woodPath + " as Wood");
    EXPECT_EQ(layerCount(), 0u);

    applied.clear();
    LayerProject::setSelectedProject(&project());
    LayerProject::clearRecompositePile();
    EXPECT_TRUE(MaterialAssignment::dragDropLibrary(VPInputParams(), woodPayload(woodPath), subMesh.get()));
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(layerCount(), 1u);
    expectOneNewFill("Wood", "Material dropped onto project");
    EXPECT_EQ(subMesh->getMaterial(), painted.get()) << "the mesh keeps the project's material";
    EXPECT_EQ(scene->materials.get("Wood"), nullptr) << "the file's material is the layer's alone";
}

TEST_F(MaterialDrops, TheCanvasFillsTheSelectedProjectButNotWithItsOwnMaterial)
{
    SmartReference<Material> brick = scene->materials.create("Brick", nullptr, true);
    const CanvasInputParams canvas;
    EXPECT_FALSE(MaterialAssignment::dragDropMaterial(canvas, brick.get())) << "no project is selected";
    LayerProject::setSelectedProject(&project());
    // Refused by hasLinkedMaterial before assignmentAddFill runs, so the selection is not touched
    // and no layer appears.
    EXPECT_FALSE(MaterialAssignment::dragDropMaterial(canvas, painted.get()));
    EXPECT_FALSE(MaterialAssignment::dragDropMaterial(canvas, nullptr));
    EXPECT_EQ(layerCount(), 0u);

    EXPECT_TRUE(MaterialAssignment::dragDropMaterial(canvas, brick.get()));
    expectOneNewFill("Brick", "Material dropped onto project");
    // Both drops file the same reason text, so without this the first drop's request could answer
    // for the second.
    LayerProject::clearRecompositePile();
    EXPECT_TRUE(MaterialAssignment::dragDropLibrary(canvas, woodPayload(woodPath)));
    expectOneNewFill("Wood", "Material dropped onto project");
    EXPECT_EQ(layerCount(), 2u);

    DragPayloadLibrary sky = woodPayload(woodPath);
    sky.nodeKind = DragPayloadLibrary::kKindSky;
    EXPECT_FALSE(MaterialAssignment::dragDropLibrary(canvas, sky));
    // No fill comes from a file that is not there, so assignmentFinishLayer receives a null layer
    // and returns false before filing a request.
    EXPECT_FALSE(MaterialAssignment::dragDropLibrary(canvas, woodPayload(woodPath + ".missing")));
    EXPECT_EQ(layerCount(), 2u);
}

// Unlike a drop, applyMaterial keeps the first of the outermost selected layers selected while the
// new layer is made, so that the layer goes next to it. With nothing selected there is no anchor
// and the load still goes ahead.
TEST_F(MaterialDrops, TheLibrarysLoadGoesIntoTheSelectedProject)
{
    EXPECT_FALSE(MaterialAssignment::applyMaterial(woodPath));
    LayerProject::setSelectedProject(&project());
    EXPECT_TRUE(MaterialAssignment::applyMaterial(woodPath));
    expectOneNewFill("Wood", "Material applied to project as fill layer");
    EXPECT_FALSE(MaterialAssignment::applyMaterial(woodPath + ".missing"));
    EXPECT_FALSE(MaterialAssignment::applySmartMaterial(woodPath + ".missing"));
    EXPECT_EQ(layerCount(), 1u);
}

// A brush dropped on a mesh becomes a decal layer, placed at the hit, of the project that
// paints the mesh, which becomes the selected one; the layer takes the brush's preset. A
// preset that does not read is said in the log and leaves a placed decal of the defaults.
TEST_F(MaterialDrops, ABrushOnAPaintedMeshBecomesADecalOfItsProject)
{
    bool contact = true;
    std::vector<float> placedAt;  // the hit's x and the normal's z of each placement
    // The hooks hold this test's locals by reference and may be called only while its body runs;
    // afterEditor drops them. Point and normal are filled in even without contact, since the
    // return value alone decides whether the drop goes on.
    MaterialAssignment::hooks.sampleSurface = [&](const VPInputParams&, const SubMeshSceneObject*, vec4& point,
                                                  vec4& normal) {
        point = vec4(2.0f, 0.0f, 0.0f, 1.0f);
        normal = vec4(0.0f, 0.0f, 1.0f, 0.0f);
        return contact;
    };
    MaterialAssignment::hooks.placeDecal = [&](Layer&, const vec4& point, const vec4& normal) {
        // One component of each vector is enough to tell them apart: the right order gives {2, 1},
        // while swapped arguments would give {0, 0}.
        placedAt = {point.x, normal.z};
        return true;
    };
    DragPayloadLibrary brush;
    brush.nodeKind = DragPayloadLibrary::kKindBrush;
    LayerProject other;

    // Its material Loose is linked to no project, so the surface is hit but findLinkedPaintObject
    // returns null.
    SmartReference<SubMeshSceneObject> unpainted(new SubMeshSceneObject(scene));
    mesh->addChild(unpainted.get(), false);
    unpainted->setSubMesh(scene->materials.create("Loose", nullptr, true), 0, 0, 0, 0);
    struct Refused {
        const char* what;
        bool contact;
        SubMeshSceneObject* target;
    };
    // The rows stop at successive checks of assignmentDropBrush: the first at sampleSurface, the
    // second at the painter lookup. Both lie ahead of setSelectedProject, which is why `other`
    // must still be selected afterwards.
    const Refused refused[] = {
        {"no hit", false, subMesh.get()},
        {"a mesh no project paints", true, unpainted.get()},
    };
    brush.path = "/brushes/Star.lqbrush";
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        contact = c.contact;
        LayerProject::setSelectedProject(&other);
        EXPECT_FALSE(MaterialAssignment::dragDropLibrary(VPInputParams(), brush, c.target));
        EXPECT_EQ(layerCount(), 0u);
        EXPECT_EQ(LayerProject::selected, &other);
    }

    struct Dropped {
        const char* path;
        const char* name;
        bool warned;
    };
    const Dropped dropped[] = {
        {"/brushes/Star.lqbrush", "Star", false},
        {"/brushes/broken.lqbrush", "broken", true},
    };
    contact = true;
    size_t layers = 0;
    for (const Dropped& c : dropped) {
        SCOPED_TRACE(c.path);
        brush.path = c.path;
        placedAt.clear();
        LayerProject::setSelectedProject(&other);
        LayerProject::clearRecompositePile();
        // Empties the hint so the check below reads this drop's own. assignmentDropBrush sets none
        // itself; the text comes from the project calls it makes.
        History::getAndClearHint();
        testing::LogCapture log(false);
        EXPECT_TRUE(MaterialAssignment::dragDropLibrary(VPInputParams(), brush, subMesh.get()));
        // A failed placement would also log the path, but placeDecal returns true here, so that
        // message stays out of both rows.
        EXPECT_EQ(log.contains(c.path), c.warned) << log.text();
        EXPECT_EQ(LayerProject::selected, &project());
        EXPECT_EQ(layerCount(), ++layers);
        EXPECT_EQ(History::getAndClearHint(), "Add Decal Layer");
        EXPECT_EQ(placedAt, (std::vector<float>{2.0f, 1.0f}));
        ASSERT_EQ(project().getSelectedLayers().size(), 1u);
        const Layer* decal = project().getSelectedLayers()[0].get();
        EXPECT_EQ(decal->getType(), kEffectTypeDecal);
        EXPECT_EQ(decal->name, c.name);
        auto* effect = dynamic_cast<testing::RecordingEffect*>(decal->effect.get());
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->brushPaths, (std::vector<std::string>{c.path}));
        const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->text, "Brush dropped onto project");
    }
}

// Has to equal kAssignmentColorMask, which is local to MaterialAssignment.cpp and cannot be named
// here; with another value colorMasksOf would miss the masks a drop adds.
constexpr uint32_t kDropsColorMask = 0x67434c53;  // 'gCLS'

// The project has a Material ID map; the pointer's texture coordinates come from the
// test, the ID colour there is (u, v, 0, 1), and each colour a mask takes is recorded.
struct IDMaskDrops : MaterialDrops {
    void SetUp() override
    {
        // Runs first because project() reaches through the painter that it creates.
        MaterialDrops::SetUp();
        idMap = TextureResourceSet::create();
        project().inputMaps[INPUT_MATERIAL_ID].textureSet = idMap;
        // Reads the fixture at call time, so a test moves the pointer or loses the hit by
        // assigning `pointer` or `hit`. Only the 3D viewport drops ask this hook; canvas drops
        // take their coordinates from canvasPoint.
        MaterialAssignment::hooks.sampleUV = [this](const VPInputParams&, const SubMeshSceneObject*, float& u,
                                                    float& v) {
            u = pointer.first, v = pointer.second;
            return hit;
        };
        // Red carries u, so the recorded colour shows which position was sampled: a pointer at
        // (0.25, 0.5) gives red 0.25.
        MaterialAssignment::hooks.sampleColor = [](const TextureResourceSet*, float u, float v, const LayerProject*,
                                                   const SubMeshSceneObject*) { return vec4(u, v, 0.0f, 1.0f); };
        MaterialAssignment::hooks.addDropColor = [this](Layer& mask, const vec4& color, const SubMeshSceneObject*,
                                                        float, float) {
            colors.emplace_back(&mask, color.x);
            return true;
        };
        LayerProject::setSelectedProject(&project());
    }
    std::vector<Layer*> colorMasksOf(const Layer& layer) const
    {
        std::vector<Layer*> masks;
        for (const SmartReference<Layer>& mask : layer.maskChildren)
            if (mask->getType() == kDropsColorMask)
                masks.push_back(mask.get());
        return masks;
    }
    DragPayloadLayers layersPayload(std::initializer_list<Layer*> layers)
    {
        DragPayloadLayers payload;
        payload.project = &project();
        for (Layer* layer : layers)
            payload.layers.emplace_back(layer);
        return payload;
    }

    SmartReference<TextureResourceSet> idMap;
    std::pair<float, float> pointer{0.25f, 0.5f};
    bool hit = true;
    std::vector<std::pair<Layer*, float>> colors;  // mask, the colour's red (u)
};

TEST_F(IDMaskDrops, AMaterialDropOverTheIDMapMasksItsFillToTheColourUnderThePointer)
{
    EXPECT_TRUE(MaterialAssignment::dragDropLibrary(VPInputParams(), woodPayload(woodPath), subMesh.get()));
    expectOneNewFill("Wood", "Material dropped onto project");
    Layer* fill = project().getSelectedLayers()[0].get();
    const std::vector<Layer*> masks = colorMasksOf(*fill);
    ASSERT_EQ(masks.size(), 1u);
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors[0], std::make_pair(masks[0], 0.25f));
    EXPECT_TRUE(fill->expand) << "the mask stack shows in the layer window";

    // No coordinates under the pointer: a warning and no layer, the drop taken.
    hit = false;
    const size_t before = layerCount();
    // The coordinates are checked before assignmentAddFill, so there is no layer to take back.
    // Returning true keeps the drop counted as handled, and applyLibraryMaterial is not reached.
    EXPECT_TRUE(MaterialAssignment::dragDropLibrary(VPInputParams(), woodPayload(woodPath), subMesh.get()));
    EXPECT_EQ(layerCount(), before);
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("Expect material ID, did not get UVs for target object"), std::string::npos);

    // The canvas masks its fill the same way; without the map a plain fill follows.
    SmartReference<Material> brick = scene->materials.create("Brick", nullptr, true);
    // `hit` is still false and does not matter, as the canvas does not call sampleUV. Without a
    // viewport the colour is sampled at (0, 0) with no sub-mesh, and the mask is added all the
    // same.
    EXPECT_TRUE(MaterialAssignment::dragDropMaterial(CanvasInputParams(), brick.get()));
    EXPECT_EQ(colorMasksOf(*project().getSelectedLayers()[0]).size(), 1u);
    project().inputMaps[INPUT_MATERIAL_ID].textureSet = nullptr;
    EXPECT_TRUE(MaterialAssignment::dragDropMaterial(CanvasInputParams(), brick.get()));
    EXPECT_TRUE(colorMasksOf(*project().getSelectedLayers()[0]).empty());
}

TEST_F(IDMaskDrops, DroppedLayersGetOneColourMaskThatASecondDropAddsTo)
{
    Layer* plain = project().guiAddContentLayer(kEffectTypeFill);
    Layer* masked = project().guiAddContentLayer(kEffectTypeFill);
    ASSERT_TRUE(plain && masked);
    // A paint mask, not a colour mask: the drop finds nothing to add its colour to and makes a new
    // mask, but sees that the stack was not empty and picks the multiply blend.
    ASSERT_TRUE(project().addChild(masked, kEffectTypePaint, true));
    // assignmentDropLayers saves these view flags before adding a mask and writes them back
    // afterwards, since adding the mask opens the layer's mask stack.
    masked->maskMode = false, masked->expand = false, masked->groupExpanded = true;
    plain->maskMode = false, plain->expand = false;
    project().clearSelection();
    project().select(plain);
    LayerProject::clearRecompositePile();
    History::getAndClearHint();

    ASSERT_TRUE(MaterialAssignment::dragDropLayers(VPInputParams(), layersPayload({plain, masked}), subMesh.get()));
    const std::vector<Layer*> plainMasks = colorMasksOf(*plain), maskedMasks = colorMasksOf(*masked);
    ASSERT_EQ(plainMasks.size(), 1u);
    ASSERT_EQ(maskedMasks.size(), 1u);
    // A first mask stands alone; beside a mask the layer had, it multiplies.
    EXPECT_EQ(plainMasks[0]->blend[0], 0u);
    EXPECT_EQ(maskedMasks[0]->blend[0], 5u);
    EXPECT_FALSE(masked->maskMode || masked->expand || plain->maskMode || plain->expand);
    EXPECT_TRUE(masked->groupExpanded);
    EXPECT_EQ(History::getAndClearHint(), "Add Color Mask");
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->text, "Added Color Mask");
    ASSERT_EQ(project().getSelectedLayers().size(), 1u);
    EXPECT_EQ(project().getSelectedLayers()[0].get(), plain) << "the selection is given back";

    // A second region: its colour joins the same mask.
    pointer = {0.75f, 0.5f};
    colors.clear();
    ASSERT_TRUE(MaterialAssignment::dragDropLayers(VPInputParams(), layersPayload({plain}), subMesh.get()));
    EXPECT_EQ(colorMasksOf(*plain).size(), 1u);
    EXPECT_EQ(colors, (std::vector<std::pair<Layer*, float>>{{plainMasks[0], 0.75f}}));
}

TEST_F(IDMaskDrops, LayerDropsNeedTheIDMapAndTheCoordinates)
{
    Layer* layer = project().guiAddContentLayer(kEffectTypeFill);
    ASSERT_TRUE(layer);
    struct Case {
        const char* what;
        bool withMap, hit;
        SubMeshSceneObject* target;
    };
    // Each row takes away one need. Without the map the drop gets past sampleUV and stops in
    // assignmentDropLayers; without coordinates or a target it stops at assignmentSampleUV, which
    // does not call the hook for a null sub-mesh.
    const Case cases[] = {
        {"no ID map", false, true, subMesh.get()},
        {"no coordinates", true, false, subMesh.get()},
        {"no target", true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project().inputMaps[INPUT_MATERIAL_ID].textureSet = c.withMap ? idMap : nullptr;
        hit = c.hit;
        EXPECT_FALSE(MaterialAssignment::dragDropLayers(VPInputParams(), layersPayload({layer}), c.target));
        EXPECT_TRUE(layer->maskChildren.empty());
    }
}

TEST_F(IDMaskDrops, ACarveGroupWithoutAMaskIsWrappedInAHiddenParentThatTakesIt)
{
    SmartReference<Layer> carve(new Layer());
    // This effect makes the layer a carve group with no regular mask yet, the case
    // assignmentMaskTarget wraps; for a group that has one, the colour mask would go to its
    // existing parent.
    carve->maskEffect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeCarveGroupMask));
    project().getRootLayer()->addColorChild(carve, nullptr);
    carve->maskMode = true;
    ASSERT_TRUE(carve->isCarveGroup());

    ASSERT_TRUE(MaterialAssignment::dragDropLayers(VPInputParams(), layersPayload({carve.get()}), subMesh.get()));
    // Read after the drop, because the wrap puts a new group between the carve layer and the root,
    // and the colour mask goes on that group.
    Layer* hidden = carve->parent;
    ASSERT_TRUE(hidden && !hidden->isRoot());
    EXPECT_EQ(hidden->name, "HiddenCarveParentGroup");
    EXPECT_EQ(colorMasksOf(*hidden).size(), 1u);
    EXPECT_TRUE(colorMasksOf(*carve).empty());
    EXPECT_TRUE(carve->carveRegularMask);
    EXPECT_FALSE(carve->maskMode);
}

// While something is dragged the drag guide shows the selected project's ID map on the
// meshes where a drop would land in the project, and nothing where it would not.
TEST_F(IDMaskDrops, TheDragShowsTheIDMapForDropsIntoTheProject)
{
    EXPECT_EQ(MaterialAssignment::getLinkedIDTextureMap().get(), idMap.get());
    SmartReference<TextureResourceSet> objectIds = TextureResourceSet::create();
    // Object ID is only a fallback: with both maps set Material ID wins, so that one has to be
    // cleared before this set is returned.
    project().inputMaps[INPUT_OBJECT_ID].textureSet = objectIds;
    project().inputMaps[INPUT_MATERIAL_ID].textureSet = nullptr;
    EXPECT_EQ(MaterialAssignment::getLinkedIDTextureMap().get(), objectIds.get());
    project().inputMaps[INPUT_MATERIAL_ID].textureSet = idMap;
    LayerProject unlinked;
    LayerProject::setSelectedProject(&unlinked);
    // A project linked to no material returns null before its maps are read, and so gets no white
    // set either.
    EXPECT_EQ(MaterialAssignment::getLinkedIDTextureMap().get(), nullptr);
    LayerProject::setSelectedProject(&project());

    // Guides live in a shared list, so one is added only when none is there, and the pop_back at
    // the end removes just that one. `added` remembers which case it was.
    SmartReference<VPGuideDragMaterial> added;
    VPGuideDragMaterial* guide = VPGuide::findFirst<VPGuideDragMaterial>();
    if (!guide) {
        added = new VPGuideDragMaterial();
        VPGuide::sceneGuides().push_back(SmartReference<VPGuide>(added.get()));
        guide = added.get();
    }
    EXPECT_TRUE(MaterialAssignment::setScenePreviewTextures(idMap.get()));
    EXPECT_EQ(guide->getPreviewTextures(), idMap.get());
    MaterialAssignment::clearScenePreview();
    EXPECT_EQ(guide->getPreviewTextures(), nullptr);
    if (added)
        VPGuide::sceneGuides().pop_back();
}

}  // namespace
}  // namespace qorv
