#pragma once

// A device test with a headless GUI and the editor on it: what the viewports' picking
// tests need before they add meshes and a viewport. Subclasses drop what they hold of
// the scene before calling TearDown.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"
#include "gui/GuiTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"

#include <memory>

namespace qorv::test {

class GpuEditorTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped())
            return;
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        Preferences::Global.libraryAutoUpdate = false;
        WindowSystem::setHeadless(true);
        gui.startPlatform();
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        editor->init(3);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            editor.reset();
            Editor::Main = nullptr;
            gui.stop();
            GUIDraw::destroy();
            WindowSystem::setHeadless(false);
            Preferences::Global.reset();
            EventQueue::clearEvents();
            History::getAndClearHint();
            rux::Render::setShader(nullptr);
        }
        rux::test::GpuTest::TearDown();
    }

    HeadlessGui gui;
    std::unique_ptr<Editor> editor;
};

}  // namespace qorv::test
