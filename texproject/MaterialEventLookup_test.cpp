// The material a change event names, looked up among a scene's materials by identity.
#include "texproject/MaterialEventLookup.h"

#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(MaterialEventLookup, OnlyAMaterialTheScenesSetHoldsIsFound)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<Material> kept = scene->materials.create("Kept", nullptr, true);
    // This reference keeps the material alive after its removal, so the lookup's answer rests on
    // set membership and not on a freed object.
    SmartReference<Material> gone = scene->materials.create("Gone", nullptr, true);
    // A failed removal ends the test here, because the "removed" row would otherwise describe a
    // material the scene still holds.
    ASSERT_TRUE(scene->materials.remove(gone.get()));
    // Same name as a held material, but another object.
    SmartReference<Material> twin = Scene(nullptr, true).materials.create("Kept", nullptr, false);
    const struct {
        const char* what;
        Material* material;
        bool found;
    } cases[] = {
        {"held", kept.get(), true},
        {"removed", gone.get(), false},
        {"another of the same name", twin.get(), false},
        {"no material", nullptr, false},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since EXPECT_EQ lets the loop carry on.
        SCOPED_TRACE(c.what);
        SmartReference<EventMaterialChange> event(new EventMaterialChange());
        event->material = c.material;
        EXPECT_EQ(getMaterialFromEvent(event.get(), scene.get()), c.found ? c.material : nullptr);
    }
    // The null event needs its own check, as the loop builds a real event for every row.
    EXPECT_EQ(getMaterialFromEvent(nullptr, scene.get()), nullptr);
}

}  // namespace
}  // namespace qorv
