// Layer value objects whose layer lost its effect, or now holds an effect of another
// kind: every access finds the current effect, so none reaches freed memory. No effect
// raises the value's lost-reference error; another kind reads None and ignores writes.
#include "python/PythonInstance.h"

#include "effects/EffectFactory.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The suite setup runs once, before the first test, so the tests share one data folder, one
// initialised Python and one Editor. What a test must not share it makes itself: a new scene
// first, then its own PythonInstance, which it stops at the end.
class PyLayerValuesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // An unset HOME and an empty one both fall back to /tmp; without the second check an empty
        // HOME would put the folder at the file system's root.
        const char* home = std::getenv("HOME");
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string, and
        // afterwards it holds the real folder name.
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/valuesXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        sFolder = pattern;
        // Set before Python and the Editor start, so that whatever reads the variable from then on
        // gets the temporary folder. The 1 replaces a value the environment already has.
        setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        ASSERT_TRUE(PythonInstance::init({}, ""));
        Editor::Main = new Editor();
        registerEffectServices();
    }

    // Empty until mkdtemp has succeeded; the tests build the paths of their output files from it.
    static std::string sFolder;
};

std::string PyLayerValuesTest::sFolder;

// The layers of the scene's only texture project, in stored order.
std::vector<Layer*> projectLayers()
{
    // The result borrows: the pointers stay good while the project keeps its layers, and a caller
    // that needs a layer for longer must take a SmartReference.
    std::vector<SceneObject*> objects;
    Editor::Main->getScene()->findObjectsByType(objects, PainterSceneObject::kType);
    std::vector<Layer*> layers;
    // ASSERT_EQ returns without a value and so cannot be used in a function that returns a vector.
    // EXPECT_EQ records the failure, and the test below it returns an empty list.
    EXPECT_EQ(objects.size(), 1u) << "texture projects in the scene";
    if (objects.size() != 1)
        return layers;
    // The search was for kType, which is what makes the downcast valid.
    LayerProject* project = static_cast<PainterSceneObject*>(objects.front())->getProject();
    if (project && project->getRootLayer())
        for (const SmartReference<Layer>& layer : project->getRootLayer()->colorChildren)
            layers.push_back(layer.get());
    return layers;
}

// Python values are taken from two layers, the effects are then swapped from C++ behind their
// backs, and a second script uses the old values. The values have to look the effect up again at
// each access to give the expected text.
TEST_F(PyLayerValuesTest, ValuesFollowTheLayersCurrentEffect)
{
    Editor::Main->newScene(false);
    PythonInstance python(nullptr, "");
    python.start();
    // The names bound here stay in the instance, and the second script uses projector, surface,
    // level and fill again.
    ASSERT_TRUE(python.runString("import qorv\n"
                                 "tp = qorv.TextureProjectObject('p')\n"
                                 "fill = tp.addLayer('Fill')\n"
                                 "levels = tp.addLayer('Levels')\n"
                                 "projector = fill.projection\n"
                                 "surface = fill.maps.albedo['channel']\n"
                                 "level = levels.maps.albedo['levelR']\n"
                                 "level.setLevel('r', 0.1, 1, 0.9, 0, 1)\n"));
    std::vector<Layer*> layers = projectLayers();
    ASSERT_EQ(layers.size(), 2u);
    // The stored order is not assumed. If layers[0] has the Fill effect it is the fill and
    // layers[1] the levels; otherwise the roles are exchanged.
    Layer* fill = layers[0]->effect && layers[0]->effect->getLayerBaseName() == "Fill" ? layers[0] : layers[1];
    Layer* levels = fill == layers[0] ? layers[1] : layers[0];
    // The levels layer now holds the fill's effect, and the fill none.
    levels->effect = fill->effect;
    // Cleared after the levels layer has taken its reference, which keeps the fill's effect alive.
    // In the opposite order both layers would end up without an effect.
    fill->effect = SmartReference<LayerEffect>();

    // runString reports just success or failure, so the script passes its results back through a
    // file.
    const std::string out = sFolder + "/out.txt";
    // Each attempt adds one entry: "name=value" when the access returns, "name!message" when it
    // raises RuntimeError. An exception of another type is not caught, so it ends the script
    // before the file is written.
    const std::string script = "import qorv\n"
                               "seen = []\n"
                               "def attempt(name, f):\n"
                               "    try:\n"
                               "        seen.append('%s=%r' % (name, f()))\n"
                               "    except RuntimeError as e:\n"
                               "        seen.append('%s!%s' % (name, e))\n"
                               "attempt('method', lambda: projector.projectionMethod)\n"
                               "attempt('mode', lambda: surface.mode)\n"
                               "attempt('contrast', lambda: setattr(surface, 'contrast', 2.0))\n"
                               "attempt('handle', lambda: level.getHandle('r'))\n"
                               "attempt('set', lambda: level.setLevel('r', 0, 1, 1, 0, 1))\n"
                               "attempt('material', lambda: fill.material)\n"
                               "open(" + std::string("'") + out + "'" + ", 'w').write('\\n'.join(seen))\n";
    ASSERT_TRUE(python.runString(script.c_str()));
    // The script does not close its file by name. CPython closes and flushes it when the last
    // reference goes, at the end of that statement, so the text is complete here.
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // projector, surface and fill belong to the layer without an effect, so they raise, on writing
    // contrast as well as on reading. level belongs to the layer that now holds a fill effect, so
    // its read gives None and its write passes silently. join puts no newline after the last
    // entry.
    EXPECT_EQ(text.str(), "method!Lost reference to this projector.\n"
                          "mode!Lost reference to this Material Surface Map.\n"
                          "contrast!Lost reference to this Material Surface Map.\n"
                          "handle=None\n"
                          "set=None\n"
                          "material!Lost reference to this Layer.");
    python.stop();
}

// A script hiding a layer or changing its opacity files a composite, as the layer
// window's eye and slider do: the viewport showed the hidden layer until something else
// composited.
TEST_F(PyLayerValuesTest, HidingALayerOrChangingItsOpacityComposites)
{
    Editor::Main->newScene(false);
    PythonInstance python(nullptr, "");
    python.start();
    ASSERT_TRUE(python.runString("import qorv\n"
                                 "tp = qorv.TextureProjectObject('p')\n"
                                 "fill = tp.addLayer('Fill')\n"));
    std::vector<SceneObject*> objects;
    Editor::Main->getScene()->findObjectsByType(objects, PainterSceneObject::kType);
    ASSERT_EQ(objects.size(), 1u);
    LayerProject* project = static_cast<PainterSceneObject*>(objects.front())->getProject();
    ASSERT_NE(project, nullptr);
    // The pile is emptied before each line, so a request left by addLayer or by the previous line
    // cannot make the check pass.
    for (const char* line : {"fill.visible = False\n", "fill.opacity = 0.5\n"}) {
        LayerProject::clearRecompositePile();
        ASSERT_EQ(LayerProject::findRequest(project), nullptr);
        ASSERT_TRUE(python.runString(line));
        EXPECT_NE(LayerProject::findRequest(project), nullptr) << line;
    }
    // The pile is reached through static calls and belongs to no scene, so it is emptied before
    // the test leaves its project behind.
    LayerProject::clearRecompositePile();
    python.stop();
}

// Run-time layer types belong to the interpreter that made them: another instance makes
// its own, and one instance's stop leaves the other's working.
TEST_F(PyLayerValuesTest, EachInstanceMakesItsOwnLayerTypes)
{
    Editor::Main->newScene(false);
    // Both instances run at the same time on the one scene of Editor::Main, so the second script
    // finds the project that the first one made.
    PythonInstance first(nullptr, "");
    PythonInstance second(nullptr, "");
    first.start();
    second.start();
    ASSERT_TRUE(first.runString("import qorv\n"
                                "tp = qorv.TextureProjectObject()\n"
                                "a = tp.addLayer('Fill')\n"
                                "b = tp.addLayer('Fill')\n"
                                "assert type(a) is type(b)\n"));
    // The first instance has already made its Fill type, yet the second has none until it wraps a
    // fill layer itself.
    EXPECT_EQ(second.findRuntimeType("qorv.TextureProjectLayerFill"), nullptr);
    // The attribute's name contains a dot, so ordinary attribute syntax cannot reach it and the
    // script uses hasattr and getattr. getAllLayers is the step that makes the type appear.
    ASSERT_TRUE(second.runString("import qorv\n"
                                 "assert not hasattr(qorv, 'qorv.TextureProjectLayerFill')\n"
                                 "tp = [o for o in qorv.getAllObjects() if isinstance(o, qorv.TextureProjectObject)][0]\n"
                                 "layers = tp.getAllLayers()\n"
                                 "assert getattr(qorv, 'qorv.TextureProjectLayerFill') is type(layers[0])\n"));
    PyObject* firstType = first.findRuntimeType("qorv.TextureProjectLayerFill");
    PyObject* secondType = second.findRuntimeType("qorv.TextureProjectLayerFill");
    ASSERT_NE(firstType, nullptr);
    ASSERT_NE(secondType, nullptr);
    EXPECT_NE(firstType, secondType);
    first.stop();
    // Runs after the first instance stopped, with tp and layers from the second's earlier script.
    // The value is written through an old wrapper and read through a newly fetched one, and new
    // wrappers must still have the type made before.
    EXPECT_TRUE(second.runString("layers[0].visible = False\n"
                                 "assert not tp.getAllLayers()[0].visible\n"
                                 "assert type(tp.getAllLayers()[1]) is type(layers[0])\n"));
    second.stop();
}

}  // namespace
}  // namespace qorv
