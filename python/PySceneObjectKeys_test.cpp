// SceneObject.setKeyframe seen from the object's animated properties.
#include "python/PythonInstance.h"

#include "anim/AnimatedPropertySet.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectAnimator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qorv {
namespace {

// Runs a short script in an embedded interpreter and checks the keyframes it leaves on the object
// named "K". The suite setup prepares a private data directory, the interpreter and the editor.
// After that, keysAfter opens a new scene, runs the script and hands back the object's property
// set. The test then compares key counts, frames, values and interpolation styles, and looks for
// one expected message in the log text added meanwhile.
class PySetKeyframeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* home = std::getenv("HOME");
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string. The variable is set before init and the Editor, so both start with the new
        // directory in the environment.
        std::string pattern = std::string(home && *home ? home : "/tmp") + "/keysXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        ASSERT_TRUE(PythonInstance::init({}, ""));
        Editor::Main = new Editor();
    }

    // Runs the script, which names an object "K", and returns that object's properties.
    AnimatedPropertySet* keysAfter(const char* script)
    {
        Editor::Main->newScene(false);
        PythonInstance python(nullptr, "");
        python.start();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(python.runString(script));
        SceneObject* object = Editor::Main->getScene()->findObjectByName("K");
        return object && object->animator ? &object->animator->properties : nullptr;
    }
};

TEST_F(PySetKeyframeTest, KeysTheCurrentFrameAndSetsTheirStyle)
{
    std::string before;
    Log::getBuffer(before, false);
    AnimatedPropertySet* set = keysAfter("import qorv\n"
                                         "t = qorv.getTimeline()\n"
                                         "o = qorv.TransformObject()\n"
                                         "o.name = 'K'\n"
                                         "t.currentFrame = 0\n"
                                         "o.position = [1.0, 2.0, 3.0]\n"
                                         "o.setKeyframe()\n"
                                         "t.currentFrame = 10\n"
                                         "o.position = [5.0, 2.0, 3.0]\n"
                                         "o.setKeyframe('step', 'Translation X')\n"
                                         "o.setKeyframe('', '')\n"
                                         "t.currentFrame = 20\n"
                                         "o.setKeyframe('cubic')\n");
    ASSERT_NE(set, nullptr);
    const AnimatedProperty* x = set->findAnimatedProperty("Translation X");
    const AnimatedProperty* y = set->findAnimatedProperty("Translation Y");
    ASSERT_TRUE(x && y);
    struct Case {
        const AnimatedProperty* property;
        uint32_t index, frame;
        double value;
        KeyFrameInterpolationStyle style;
    };
    ASSERT_EQ(x->sequence.numKeyFrames(), 3u);
    // Both counts are asserted before the table is built, since it indexes keys() directly and a
    // missing key would be read out of range.
    ASSERT_EQ(y->sequence.numKeyFrames(), 2u) << "frame 10 keyed x alone";
    // The rows for frame 20 borrow the style of the first key, so 'cubic' must give the same style
    // as a call without arguments.
    const Case cases[] = {
        {x, 0, 0, 1.0, x->sequence.keys()[0].lerptype},
        {x, 1, 10, 5.0, KeyFrameInterpolationStyle::Step},
        {x, 2, 20, 5.0, x->sequence.keys()[0].lerptype},
        {y, 1, 20, 2.0, y->sequence.keys()[0].lerptype},
    };
    for (const Case& c : cases) {
        const KeyFrame& key = c.property->sequence.keys()[c.index];
        EXPECT_EQ(key.frame, c.frame) << c.property->name << " " << c.index;
        EXPECT_EQ(key.value, c.value) << c.property->name << " " << c.index;
        EXPECT_EQ(key.lerptype, c.style) << c.property->name << " " << c.index;
    }
    std::string after;
    Log::getBuffer(after, false);
    EXPECT_NE(after.substr(before.size()).find("keyframe property '' not found"), std::string::npos);
}

}  // namespace
}  // namespace qorv
