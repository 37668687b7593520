#pragma once

// A fixture with an editor started headless (no auto-saves, no update check), its
// scene the default one and its histories started from it. Tests add frames and
// windows as they need them.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/Tooltip.h"
#include "gui/UIFrameHeadless.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"

#include <gtest/gtest.h>

#include <memory>

namespace qorv::testing {

// The editor of a test, started headless (no auto-saves, no update check) and made the
// main one; `beforeEditor` runs between the settings and the editor (a frame platform,
// window types to register, say).
template <typename Before>
std::unique_ptr<Editor> startTestEditor(Before&& beforeEditor)
{
    Preferences::Global.reset();
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    WindowSystem::setHeadless(true);
    beforeEditor();
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    editor->init(3);
    EventQueue::clearEvents();  // what building the default scene queued
    return editor;
}

// Ends what startTestEditor began; `afterEditor` runs once the editor is gone.
template <typename After>
void stopTestEditor(std::unique_ptr<Editor>& editor, After&& afterEditor)
{
    editor.reset();
    Editor::Main = nullptr;
    afterEditor();
    StasisLocker::disable();
    EventQueue::clearEvents();
    History::getAndClearHint();
    History::getAndClearSecondaryHint();
    GUIDraw::destroy();
    WindowSystem::setHeadless(false);
    Preferences::Global.reset();
}

struct EditorFixture : ::testing::Test {
    void SetUp() override
    {
        editor = startTestEditor([this] { beforeEditor(); });
    }
    void TearDown() override
    {
        stopTestEditor(editor, [this] { afterEditor(); });
    }
    // Run before the editor is made and after it is gone (a frame platform, say).
    virtual void beforeEditor() {}
    virtual void afterEditor() {}
    std::unique_ptr<Editor> editor;
};

// The editor fixture with a headless main frame of frameWidth x frameHeight points
// (set them in the constructor), active, drawn by the recording back end.
struct FramedEditorFixture : EditorFixture {
    void SetUp() override
    {
        EditorFixture::SetUp();
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        UIFrame::setPlatform(&platform);
        UIFrameDesc desc;
        desc.width = frameWidth;
        desc.height = frameHeight;
        desc.frameBar = false;
        frame = static_cast<UIFrameHeadless*>(UIFrame::create(desc));
        ASSERT_NE(frame, nullptr);
        frame->setActive();
    }
    void TearDown() override
    {
        GUI::reset();
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
        Tooltip::destroy();
        EditorFixture::TearDown();
    }
    int32_t frameWidth = 400, frameHeight = 300;
    UIFrameHeadlessPlatform platform;
    UIFrameHeadless* frame = nullptr;
};

}  // namespace qorv::testing
