#include "scene/SceneObjectTypes.h"

#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

using namespace qorv;

namespace {

constexpr uint32_t kAlien = fourCC("ZZZZ");

class AlienSceneObject : public TransformSceneObject {
public:
    using TransformSceneObject::TransformSceneObject;
    uint32_t getType() const override { return kAlien; }
};

SmartReference<SceneObject> makeAlien(Scene* scene) { return SmartReference<SceneObject>(new AlienSceneObject(scene)); }

}  // namespace

// A kind of a library above the scene model exists only while it is registered; a code
// nobody registered makes no object (the scene file then skips it), and never crashes.
TEST(SceneObjectTypes, OnlyARegisteredCodeMakesAnObject)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    EXPECT_FALSE(scene->allocateObjectByType(kAlien));

    SceneObjectTypes::registerType(kAlien, &makeAlien);
    SmartReference<SceneObject> made = scene->allocateObjectByType(kAlien);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getType(), kAlien);
    // The scene model's own kinds stay its own.
    EXPECT_EQ(scene->allocateObjectByType(fourCC("GRPO"))->getType(), fourCC("GRPO"));

    SceneObjectTypes::registerType(kAlien, nullptr);
    EXPECT_FALSE(scene->allocateObjectByType(kAlien));
}
