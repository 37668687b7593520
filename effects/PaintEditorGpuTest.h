#pragma once

// Test support: a headless editor on the device, for painting through the painter tool
// and the editor's history. Preferences start nothing in the background; the texture
// project and effect services are registered; what painting leaves behind (the engine's
// target, the selected project, the stasis store, the shared device programs) is let go
// before the device.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "effects/EffectFactory.h"
#include "gui/GUIDraw.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/SparseTextureArray.h"
#include "paint/VPToolPaintBase.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/StasisLocker.h"
#include "texproject/LayerProject.h"
#include "texproject/TexProjectServices.h"

#include <memory>

namespace qorv::testing {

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

    std::unique_ptr<Editor> editor;
    VPToolLayerPainter tool;
    const Input::StylusState mouse{};
};

}  // namespace qorv::testing
