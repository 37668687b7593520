#pragma once

// A headless editor whose registry holds the scene window: the window, its outline and
// the editor's scene, with the outline's commands back at their stand-ins.

#include "scene/EditorTestSupport.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"

namespace qorv::testing {

struct SceneWindowFixture : EditorFixture {
    void SetUp() override
    {
        EditorFixture::SetUp();
        window = editor->getWindow<SceneWindow>("scene");
        ASSERT_NE(window, nullptr);
        outline = window->getOutline();
        scene = editor->getScene();
        SceneCommands::reset();
    }
    void TearDown() override
    {
        SceneCommands::reset();
        EditorFixture::TearDown();
    }
    SceneWindow* window = nullptr;
    SceneOutline* outline = nullptr;
    Scene* scene = nullptr;
};

}  // namespace qorv::testing
