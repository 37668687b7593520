// A material deleted from the scene's set while fill layers and an open surface editor
// hold it as their reference: the editor lets it go where the user looks, and one undo
// step brings back the material and the reference together.
#include "effects/EffectFactory.h"
#include "effects/EffectDecal.h"
#include "effects/EffectFill.h"
#include "effects/EffectRasterized.h"
#include "gui/Text.h"
#include "gui/Window.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/EditorTestSupport.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TexProjectServices.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

struct SurfaceReferenceDeletion : testing::EditorFixture {
    void beforeEditor() override
    {
        registerTexProjectServices();
        registerEffectServices();
    }
    void afterEditor() override { LayerProject::clearRecompositePile(); }

    // A texture project with one fill layer whose reference is the set's "Brass".
    EffectFill* addProjectWithFill()
    {
        Scene* scene = editor->getScene();
        brass = scene->materials.create("Brass", nullptr, true);
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene, true));
        painter->name = "Texture Project";
        scene->addObject(SmartReference<SceneObject>(painter.get()));
        LayerProject& project = *painter->getProject();
        Layer* layer = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
        auto* fill = layer ? dynamic_cast<EffectFill*>(layer->effect.get()) : nullptr;
        if (fill)
            fill->setMaterial(brass);
        layerId = layer ? layer->uid : 0;
        return fill;
    }
    EffectFill* fillAgain() const
    {
        auto* object = dynamic_cast<PainterSceneObject*>(editor->getScene()->findObjectByID(painterId));
        Layer* layer = object ? LayerUtil::findLayerFromUID(layerId, object->getProject()->getRootLayer()) : nullptr;
        return layer ? dynamic_cast<EffectFill*>(layer->effect.get()) : nullptr;
    }

    SmartReference<Material> brass;
    SmartReference<PainterSceneObject> painter;
    uint64_t painterId = 0;
    uint64_t layerId = 0;
};

// The palette's delete reaches the fill layers and the windows: the fill's surface and
// the editor open on it (inside a window of the editor) drop the reference; an undo
// step brings back the set's material as the reference with the channels as they were.
TEST_F(SurfaceReferenceDeletion, TheFillAndItsOpenEditorLetGoAndUndoBringsTheReferenceBack)
{
    EffectFill* fill = addProjectWithFill();
    ASSERT_TRUE(fill);
    painterId = painter->id;
    // Roughness keeps its own value while the other channels take the material's.
    constexpr int32_t kRoughness = 5;
    fill->getSurface().channel(kRoughness).chMode = 0;
    ChannelBitmask active(0xFFFFFFu);
    SmartReference<MaterialSurfaceEditor> surfaceEditor(
        new MaterialSurfaceEditor(&fill->getSurface(), &active, ChannelBitmask(0xFFFFFFu), MaterialSurfaceEditor::Fill));
    surfaceEditor->finalizeUI();
    SmartReference<Window> window(new Window());
    window->add(surfaceEditor.get());
    editor->registerWindow("surfacedeletion", window);
    ASSERT_TRUE(surfaceEditor->getMaterialLabel());
    EXPECT_EQ(std::string(surfaceEditor->getMaterialLabel()->getText()), "Brass");
    editor->forceHistory();

    Material* held = brass.get();
    brass = nullptr;
    ASSERT_TRUE(MaterialPalette::deleteMaterial(*editor->getScene(), held));
    EXPECT_FALSE(fill->getSurface().getMaterial()) << "the fill lets it go";
    EXPECT_EQ(fill->getSurface().channel(2).chMode, 0u) << "its channels take their own values";
    EXPECT_EQ(std::string(surfaceEditor->getMaterialLabel()->getText()), "none") << "the open editor shows it gone";
    editor->forceHistory();

    editor->historyRevert(-1);
    EffectFill* again = fillAgain();
    ASSERT_TRUE(again);
    Material* restored = editor->getScene()->materials.get("Brass");
    ASSERT_TRUE(restored);
    EXPECT_EQ(again->getSurface().getMaterial().get(), restored) << "the set's material, not a copy";
    EXPECT_TRUE(again->getSurface().unresolvedMaterialName.empty());
    EXPECT_EQ(again->getSurface().channel(2).chMode, 1u);
    EXPECT_EQ(again->getSurface().channel(kRoughness).chMode, 0u) << "only the reference came back";

    // Redo deletes it again: the stored fill has none.
    editor->historyRevert(1);
    again = fillAgain();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->getSurface().getMaterial());
    editor->unregisterWindow("surfacedeletion");
}

// A material deleted while another is the surface's reference changes nothing there.
TEST_F(SurfaceReferenceDeletion, AnotherMaterialsDeleteLeavesTheReference)
{
    EffectFill* fill = addProjectWithFill();
    ASSERT_TRUE(fill);
    SmartReference<Material> other = editor->getScene()->materials.create("Other", nullptr, true);
    ChannelBitmask active(0xFFFFFFu);
    SmartReference<MaterialSurfaceEditor> surfaceEditor(
        new MaterialSurfaceEditor(&fill->getSurface(), &active, ChannelBitmask(0xFFFFFFu), MaterialSurfaceEditor::Fill));
    surfaceEditor->finalizeUI();
    SmartReference<Window> window(new Window());
    window->add(surfaceEditor.get());
    editor->registerWindow("surfacedeletion", window);
    Material* doomed = other.get();
    other = nullptr;
    ASSERT_TRUE(MaterialPalette::deleteMaterial(*editor->getScene(), doomed));
    EXPECT_EQ(fill->getSurface().getMaterial().get(), brass.get());
    EXPECT_EQ(std::string(surfaceEditor->getMaterialLabel()->getText()), "Brass");
    editor->unregisterWindow("surfacedeletion");
}

// A decal layer's surface holds a reference as a fill's does: the delete drops it, and
// an undo step brings back the set's material as the reference (it came back empty).
TEST_F(SurfaceReferenceDeletion, ADecalLetsADeletedReferenceGoAndUndoBringsItBack)
{
    ASSERT_TRUE(addProjectWithFill());
    painterId = painter->id;
    LayerProject& project = *painter->getProject();
    Layer* layer = project.addChild(project.getRootLayer(), kEffectTypeDecal, false);
    auto* decal = layer ? dynamic_cast<EffectDecal*>(layer->effect.get()) : nullptr;
    ASSERT_TRUE(decal);
    decal->surface.setMaterial(brass, true);
    const uint64_t decalId = layer->uid;
    const auto decalAgain = [&]() -> EffectDecal* {
        auto* object = dynamic_cast<PainterSceneObject*>(editor->getScene()->findObjectByID(painterId));
        Layer* l = object ? LayerUtil::findLayerFromUID(decalId, object->getProject()->getRootLayer()) : nullptr;
        return l ? dynamic_cast<EffectDecal*>(l->effect.get()) : nullptr;
    };
    editor->forceHistory();

    Material* held = brass.get();
    brass = nullptr;
    ASSERT_TRUE(MaterialPalette::deleteMaterial(*editor->getScene(), held));
    EXPECT_FALSE(decal->surface.getMaterial()) << "the decal lets it go";
    editor->forceHistory();

    editor->historyRevert(-1);
    EffectDecal* again = decalAgain();
    ASSERT_TRUE(again);
    Material* restored = editor->getScene()->materials.get("Brass");
    ASSERT_TRUE(restored);
    EXPECT_EQ(again->surface.getMaterial().get(), restored) << "the set's material, resolved by its name";
    EXPECT_TRUE(again->surface.unresolvedMaterialName.empty());
}

// A paint layer's brushes hold their surfaces' references as a fill does: the delete
// drops the reference from every tool that held it, and an undo step brings back the
// set's material (it came back as a name only, and a deleted one stayed the reference).
TEST_F(SurfaceReferenceDeletion, APaintLayersBrushesLetADeletedReferenceGoAndUndoBringsItBack)
{
    ASSERT_TRUE(addProjectWithFill());
    painterId = painter->id;
    LayerProject& project = *painter->getProject();
    Layer* layer = project.addChild(project.getRootLayer(), kEffectTypePaint, false);
    auto* paint = layer ? dynamic_cast<EffectRasterized*>(layer->effect.get()) : nullptr;
    ASSERT_TRUE(paint);
    for (int32_t tool : {int32_t(PaintToolBrush), int32_t(PaintToolCloneStamp)})
        paint->getToolPalette().getSettings(tool).surface.setMaterial(brass, true);
    const uint64_t paintId = layer->uid;
    const auto paintAgain = [&]() -> EffectRasterized* {
        auto* object = dynamic_cast<PainterSceneObject*>(editor->getScene()->findObjectByID(painterId));
        Layer* l = object ? LayerUtil::findLayerFromUID(paintId, object->getProject()->getRootLayer()) : nullptr;
        return l ? dynamic_cast<EffectRasterized*>(l->effect.get()) : nullptr;
    };
    editor->forceHistory();

    Material* held = brass.get();
    brass = nullptr;
    ASSERT_TRUE(MaterialPalette::deleteMaterial(*editor->getScene(), held));
    for (int32_t tool : {int32_t(PaintToolBrush), int32_t(PaintToolCloneStamp)})
        EXPECT_FALSE(paint->getToolPalette().getSettings(tool).surface.getMaterial()) << "tool " << tool;
    editor->forceHistory();

    editor->historyRevert(-1);
    EffectRasterized* again = paintAgain();
    ASSERT_TRUE(again);
    Material* restored = editor->getScene()->materials.get("Brass");
    ASSERT_TRUE(restored);
    for (int32_t tool : {int32_t(PaintToolBrush), int32_t(PaintToolCloneStamp)}) {
        const MaterialSurface& surface = again->getToolPalette().getSettings(tool).surface;
        EXPECT_EQ(surface.getMaterial().get(), restored) << "tool " << tool << ": the set's material, by its name";
        EXPECT_TRUE(surface.unresolvedMaterialName.empty());
    }
    EXPECT_FALSE(again->getToolPalette().getSettings(PaintToolSmudge).surface.getMaterial()) << "no tool gains one";
}

}  // namespace
}  // namespace qorv
