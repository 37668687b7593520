// qorv.setRenderMethod in an editor whose tool bar is not there (a layout without one, or
// before the program built it): the scene's render object keeps the method, which the
// viewports take while no mode is lit and a bar built later lights.
#include "python/PythonInstance.h"

#include "render/RenderState.h"
#include "scene/Editor.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/ToolBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qorv {
namespace {

class PyRenderMethodTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/methodXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        ASSERT_TRUE(PythonInstance::init({}, ""));
        if (!Editor::Main)
            Editor::Main = new Editor();
    }
};

TEST_F(PyRenderMethodTest, WithoutAToolBarTheRenderObjectKeepsTheMethod)
{
    Editor::Main->newScene(false);
    ASSERT_EQ(Editor::Main->getWindow<ToolBar>("toolbar"), nullptr);
    RenderSceneObject* render = Editor::Main->getScene()->render;
    ASSERT_NE(render, nullptr);
    PythonInstance python(nullptr, "");
    python.start();
    for (int method : {1, 2, 0}) {
        const std::string script = "import qorv\nqorv.setRenderMethod(" + std::to_string(method) + ")\n";
        EXPECT_TRUE(python.runString(script.c_str()));
        EXPECT_EQ(render->renderOptions.renderer, method);
        EXPECT_EQ(ToolBar::storedRenderer(), method);
    }
    // A refused method changes nothing.
    EXPECT_TRUE(python.runString("import qorv\n"
                                 "try:\n"
                                 "    qorv.setRenderMethod(3)\n"
                                 "except ValueError:\n"
                                 "    pass\n"));
    EXPECT_EQ(render->renderOptions.renderer, 0);
}

}  // namespace
}  // namespace qorv
