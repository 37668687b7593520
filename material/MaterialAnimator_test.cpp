/*
 * Checks the animator on materials built from the default material text, whose own groups and
 * fields supply most of the data. A case either changes the tree and compares the names of its
 * groups, or sets keys on a looked-up property and sees where they or the evaluated value end up.
 * Listing names and finding a field are shared helpers, while each case builds its own material,
 * so none depends on another's tree. Events and log lines are captured by local objects made
 * before the calls they watch.
 */
#include "material/MaterialAnimator.h"

#include "anim/PropertyGroup.h"
#include "anim/Timeline.h"
#include "material/Material.h"
#include "material/MaterialTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using testing::AllFieldsData;
using testing::EventCapture;
using testing::LogLines;

// Uses EXPECT because gtest's fatal ASSERT macros need a function returning void; after a failed
// parse the material is returned all the same.
SmartReference<Material> animatorTestMaterial()
{
    SmartReference<Material> m(new Material());
    EXPECT_TRUE(m->fromString(getDefaultMaterialText()));
    return m;
}

// Lists properties first and child groups after them with a trailing slash, so one vector
// comparison checks content, order and kind. A colour therefore appears behind the plain
// properties wherever its field stands in the container.
std::vector<std::string> animatorTestNames(const PropertyGroup* group)
{
    std::vector<std::string> names;
    for (const AnimatedProperty* p : group->groupProperties)
        names.push_back(p->name);
    for (const PropertyGroup* child : group->children)
        names.push_back(child->name + "/");
    return names;
}

// Floats, booleans and colours are animated; on layers above the base only layered ones.
TEST(MaterialAnimator, FieldContainersBecomeGroupsOfTheirEditableFields)
{
    SmartReference<Material> m = animatorTestMaterial();
    MaterialAnimator& animator = m->getAnimator();
    AllFieldsData fields(nullptr);
    // Eleven fields count as editable, yet the group made below lists five entries, because the
    // count takes in kinds that get no property.
    EXPECT_EQ(MaterialAnimator::numEditableFields(&fields.fields, true), 11u);
    EXPECT_EQ(MaterialAnimator::numEditableFields(&fields.fields, false), 10u) << "\"Global\" is not layered";
    EXPECT_EQ(MaterialAnimator::numEditableFields(nullptr, true), 0u);

    ASSERT_TRUE(animator.registerMaterialFieldContainer(fields.fields, animator.root(), "All", true));
    // Registration appends, so the newest group is the last child.
    const PropertyGroup* all = animator.root()->children.back();
    EXPECT_EQ(all->name, "All");
    EXPECT_EQ(animatorTestNames(all),
              (std::vector<std::string>{"Scale", "Metalness", "Global", "Invert;roughness", "Color/"}));
    EXPECT_EQ(animatorTestNames(all->children[0]), (std::vector<std::string>{"R", "G", "B"}));
    // Index 1 is "G"; equal addresses show that the property writes into the container's own
    // colour and not into a copy.
    EXPECT_EQ(all->children[0]->groupProperties[1]->data(), &fields.color[1]);

    ASSERT_TRUE(animator.registerMaterialFieldContainer(fields.fields, animator.root(), "Layered", false));
    EXPECT_EQ(animatorTestNames(animator.root()->children.back()),
              (std::vector<std::string>{"Scale", "Metalness", "Invert;roughness", "Color/"}));

    MaterialFieldContainer none;
    // Taken after both test groups were added, so the comparison isolates the refused
    // registration.
    const size_t groups = animator.root()->children.size();
    EXPECT_FALSE(animator.registerMaterialFieldContainer(none, animator.root(), "None", true));
    EXPECT_EQ(animator.root()->children.size(), groups) << "no group without editable fields";
    // Both test groups go again: the tree answers to the material once more.
    animator.propertySet().removePropertyGroup(animator.root()->children.back());
    animator.propertySet().removePropertyGroup(animator.root()->children.back());
    EXPECT_FALSE(animator.verifyActiveSubRoutines()) << "in step already";
}

TEST(MaterialAnimator, SortingNeedsAChildPerExpectedName)
{
    SmartReference<Material> m = animatorTestMaterial();
    MaterialAnimator& animator = m->getAnimator();
    PropertyGroup* layer = animator.layerGroup(0);
    ASSERT_NE(layer, nullptr);
    const std::vector<std::string> before = animatorTestNames(layer);
    ASSERT_GE(before.size(), 2u);
    // One name more than there are children, so the count check refuses the list before any name
    // is compared.
    std::vector<std::string> tooMany(before.size() + 1, "Albedo");
    bool changed = false;
    LogLines log;
    EXPECT_FALSE(animator.sortLayerProperties(layer, tooMany, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(animatorTestNames(layer), before);
    EXPECT_EQ(log.count("Active group"), tooMany.size()) << "each expected name on a line";

    // Reversed expectations reorder the groups; a shorter list drops the rest.
    std::vector<std::string> reversed;
    // With children A, B, C the reversed list is C, B, A, and dropping its last entry leaves C, B.
    // Sorting must then reorder the groups and also remove A.
    for (auto it = layer->children.rbegin(); it != layer->children.rend(); ++it)
        reversed.push_back((*it)->name);
    reversed.pop_back();
    EXPECT_TRUE(animator.sortLayerProperties(layer, reversed, changed));
    EXPECT_TRUE(changed);
    ASSERT_EQ(layer->children.size(), reversed.size());
    for (size_t k = 0; k < reversed.size(); ++k)
        EXPECT_EQ(layer->children[k]->name, reversed[k]);
    EXPECT_TRUE(animator.verifyActiveSubRoutines()) << "the dropped group comes back, in slot order";
}

// The first float property of the slot's group on layer 0, with the slot's container.
struct AnimatorTestField {
    AnimatedProperty* property = nullptr;
    MaterialFieldContainer* fields = nullptr;
};

// Looks in layer 0 and takes the first group with the slot's display name. An empty slot or
// missing layer data leaves both pointers null; if only the property is missing, fields is still
// set.
AnimatorTestField animatorTestField(Material& m, uint32_t slot, const char* fieldName)
{
    AnimatorTestField out;
    MaterialSubroutine* s = m.getSubroutine(slot);
    if (!s || !s->getLayerData(0))
        return out;
    MaterialAnimator& animator = m.getAnimator();
    PropertyGroup* group =
        animator.propertySet().findPropertyGroup(s->getClassDisplayName().c_str(), 0, animator.layerGroup(0));
    out.fields = &s->getLayerData(0)->fields;
    // The search must reach below the slot's group, since "R" lies in a colour's subgroup and not
    // directly in it.
    out.property = group ? animator.propertySet().findAnimatedProperty(fieldName, group, true) : nullptr;
    return out;
}

TEST(MaterialAnimator, AppliedValuesSignalOnlyWhatTheRendererMustHear)
{
    SmartReference<Material> m = animatorTestMaterial();
    MaterialAnimator& animator = m->getAnimator();
    AnimatorTestField tiling = animatorTestField(*m, SlotTexture, "Texture Tiling");
    AnimatorTestField red = animatorTestField(*m, SlotAlbedo, "R");
    ASSERT_NE(tiling.property, nullptr);
    ASSERT_NE(red.property, nullptr);
    red.property->sequence.setValueAtFrameIndex(0.25, 0, KeyFrameSequence::Linear);
    red.property->sequence.setValueAtFrameIndex(0.75, 10, KeyFrameSequence::Linear);

    Timeline timeline;
    timeline.setDefaults();
    EventCapture events;
    // Frame 10 holds the second red key, so 0.75 is expected. The animator's initial time of -1
    // differs from the timeline's, so no force is needed.
    timeline.setCurrentFrame(10);
    animator.setCurrentTime(timeline, false);
    EXPECT_EQ(*static_cast<float*>(red.property->data()), 0.75f);
    EXPECT_TRUE(events.changes().empty()) << "a colour alone changes nothing the renderer caches";

    tiling.property->sequence.setValueAtFrameIndex(2.0, 0, KeyFrameSequence::Linear);
    tiling.property->sequence.setValueAtFrameIndex(4.0, 10, KeyFrameSequence::Linear);
    // Evaluating frame 10 would now set the tiling to 4, but an equal time returns first, so the
    // new keys have no effect yet.
    animator.setCurrentTime(timeline, false);
    EXPECT_TRUE(events.changes().empty()) << "the same time again, not forced";
    // Halfway between 2 at frame 0 and 4 at frame 10 the tiling becomes 2 + (4 - 2) * 0.5 = 3. Red
    // moves to 0.5 in the same call but adds no flag.
    timeline.setCurrentFrame(5);
    animator.setCurrentTime(timeline, false);
    ASSERT_EQ(events.changes().size(), 1u);
    EXPECT_EQ(events.changes()[0]->changeBits, 0x2001u);
    EXPECT_EQ(events.changes()[0]->animated, 1);
    // setCurrentTime assigns neither this member nor structureChanged, so both show the event's
    // initial values.
    EXPECT_EQ(events.changes()[0]->previewOnly, 0);
    EXPECT_EQ(events.changes()[0]->structureChanged, 0);
    EXPECT_EQ(events.changes()[0]->material, m.get());
    float value = 0;
    EXPECT_TRUE(tiling.fields->getValueFloat("Texture Tiling", value));
    EXPECT_FLOAT_EQ(value, 3.0f);
}

// A rebuilt material makes its fields anew: the properties follow them with their keys,
// so applying the animation writes the material's live values (never the freed ones).
TEST(MaterialAnimator, RebuiltMaterialsRebindTheirProperties)
{
    SmartReference<Material> m = animatorTestMaterial();
    AnimatorTestField tiling = animatorTestField(*m, SlotTexture, "Texture Tiling");
    ASSERT_NE(tiling.property, nullptr);
    // No time is applied before the rebuild, so the 6 exists only in the key. Finding it in the
    // field at the end shows that evaluation reached the new storage.
    tiling.property->sequence.setValueAtFrameIndex(6.0, 0, KeyFrameSequence::Linear);

    ASSERT_TRUE(m->fromString(m->toString().c_str()));
    // Looked up afresh, because the container pointer obtained before the rebuild refers to the
    // replaced fields.
    AnimatorTestField after = animatorTestField(*m, SlotTexture, "Texture Tiling");
    ASSERT_NE(after.property, nullptr);
    float* live = &static_cast<MatFieldFloat*>(after.fields->get("Texture Tiling", MatField::kFloat))->value;
    EXPECT_EQ(after.property->data(), live);
    ASSERT_EQ(after.property->sequence.numKeyFrames(), 1u) << "keys kept";

    Timeline timeline;
    timeline.setDefaults();
    // Forced so that the value is applied whatever time the animator saw last. With a single key
    // the result is that key's value.
    m->getAnimator().setCurrentTime(timeline, true);
    EXPECT_EQ(*live, 6.0f);
}

TEST(MaterialAnimator, StoredTreeComesBackWithItsKeys)
{
    SmartReference<Material> m = animatorTestMaterial();
    AnimatorTestField tiling = animatorTestField(*m, SlotTexture, "Texture Tiling");
    ASSERT_NE(tiling.property, nullptr);
    // A frame other than 0 makes a lost or reset key position visible in the copy.
    tiling.property->sequence.setValueAtFrameIndex(5.0, 12, KeyFrameSequence::Linear);
    SmartReference<Material> copy = m->tileAsMaterial(1001);
    ASSERT_TRUE(copy);
    // Searched through the copy's own animator, so a match shows that the key travelled with the
    // material.
    AnimatorTestField back = animatorTestField(*copy, SlotTexture, "Texture Tiling");
    ASSERT_NE(back.property, nullptr);
    ASSERT_EQ(back.property->sequence.numKeyFrames(), 1u);
    EXPECT_EQ(back.property->sequence.keys()[0].frame, 12u);
    EXPECT_EQ(back.property->sequence.keys()[0].value, 5.0);
}

}  // namespace
}  // namespace qorv
