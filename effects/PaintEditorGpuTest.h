#pragma once

// Test support: a headless editor on the device, for painting through the painter tool
// and the editor's history. Preferences start nothing in the background; the texture
// project and effect services are registered; what painting leaves behind (the engine's
// target, the selected project, the stasis store, the shared device programs) is let go
// before the device.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/EffectPaint.h"
#include "gui/GUIDraw.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/SparseTextureArray.h"
#include "paint/VPToolPaintBase.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/History.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TexProjectServices.h"

#include <memory>

namespace qorv::testing {

// A click at UV (0.5, v) dragged to (0.7, v) and released; false when the press is refused.
inline bool paintDragAlongV(VPToolPaintBase& tool, const Input::StylusState& stylus, float v)
{
    SurfaceContact at;
    at.uv = vec4(0.5f, v, 0, 0);
    if (!tool.strokePress(&at, stylus))
        return false;
    at.uv = vec4(0.7f, v, 0, 0);
    tool.strokeMove(&at, stylus);
    tool.strokeRelease();
    return true;
}

class PaintEditorGpuTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        Preferences::Global.libraryAutoUpdate = false;
        WindowSystem::setHeadless(true);
        registerTexProjectServices();
        registerEffectServices();
        startEditor();
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            tool.strokeRelease();
            stopEditor();
            GUIDraw::destroy();
            SparseTextureArray::releaseShared();
            releaseSparseImageGpuPrograms();
            LayerPaintSupport::releasePrograms();
            rux::Render::setShader(nullptr);
            WindowSystem::setHeadless(false);
            Preferences::Global.reset();
        }
        rux::test::GpuTest::TearDown();
    }
    void startEditor()
    {
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        editor->init(3);
        EventQueue::clearEvents();
    }
    // The editor goes with everything that points into its scene.
    void stopEditor()
    {
        VPToolPaintBase::ArmHook = nullptr;
        VPToolPaintBase::PrepareHook = nullptr;
        VPToolPaintBase::painter().clearTarget();
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        editor.reset();
        Editor::Main = nullptr;
        StasisLocker::disable();
        EventQueue::clearEvents();
        History::getAndClearHint();
        History::getAndClearSecondaryHint();
    }

    // A texture project "Texture Project" of side x side texels linked to `material`: a
    // fill of `ground` on Albedo under a new paint layer, which is selected (the linked
    // material shows the project's composite, so the paint needs a ground to show on).
    void addPaintProject(Material* material, uint32_t side, const vec4& ground)
    {
        Scene* scene = editor->getScene();
        SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene, true));
        painter->name = "Texture Project";
        scene->addObject(SmartReference<SceneObject>(painter.get()));
        painterId = painter->id;
        LayerProject* made = painter->getProject();
        ASSERT_TRUE(made);
        made->name = painter->name;
        made->options.width = made->options.height = side;
        made->linkedMaterials.push_back(material);
        made->buildPaintingTiles();
        LayerProject::setSelectedProject(made);
        Layer* layer = made->guiAddContentLayer(kEffectTypeFill);
        ASSERT_TRUE(layer);
        auto* fill = dynamic_cast<EffectFill*>(layer->effect.get());
        ASSERT_TRUE(fill);
        fill->setChannelColor(kAlbedo, ground);
        layer = made->guiAddContentLayer(kEffectTypePaint);
        ASSERT_TRUE(layer);
        ASSERT_TRUE(dynamic_cast<EffectPaint*>(layer->effect.get()));
        History::getAndClearHint();
    }
    // The project and its selected paint layer, found anew (an undo step re-creates them).
    LayerProject* project() const
    {
        auto* painter = dynamic_cast<PainterSceneObject*>(editor->getScene()->findObjectByID(painterId));
        return painter ? painter->getProject() : nullptr;
    }
    EffectPaint* paintLayer() const
    {
        LayerProject* p = project();
        Layer* layer = p && !p->getSelectedLayers().empty() ? p->getSelectedLayers().front().get() : nullptr;
        return layer ? dynamic_cast<EffectPaint*>(layer->effect.get()) : nullptr;
    }

    static constexpr uint32_t kAlbedo = 2;
    std::unique_ptr<Editor> editor;
    uint64_t painterId = 0;
    VPToolLayerPainter tool;
    const Input::StylusState mouse{};
};

}  // namespace qorv::testing
