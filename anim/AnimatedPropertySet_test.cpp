/*
 * Exercises the property set through registration, lookup, keying, retiming, export copies and its
 * stored form. Many tests start from PropertySetOwner, which builds one fixed tree of seven
 * properties; others register just the few values they need. The helpers put keys straight into a
 * sequence, hand frames and values back as plain vectors, and pass a set through a memory stream.
 * Refusals are checked by return value and by logged text, with the AnimLogWatch created before
 * the call whose message is wanted. The reading tests near the end compose stored blocks by hand,
 * so their order there has to follow what the reader expects.
 */
#include "anim/AnimatedPropertySet.h"

#include "anim/AnimTestSupport.h"
#include "anim/Timeline.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Frames come back in sequence order, so comparing the vector checks the number of keys and their
// order as well as the frames.
std::vector<uint32_t> propertySetKeyFrames(const AnimatedProperty& property)
{
    std::vector<uint32_t> frames;
    for (const KeyFrame& key : property.sequence.keys())
        frames.push_back(key.frame);
    return frames;
}

// Values are compared exactly by the callers, which suits numbers stored as given; resampled
// values need a tolerance instead.
std::vector<double> propertySetKeyValues(const AnimatedProperty& property)
{
    std::vector<double> values;
    for (const KeyFrame& key : property.sequence.keys())
        values.push_back(key.value);
    return values;
}

// Writes to the sequence directly, without reading the bound value, touching lastValue or looking
// at the locked flag. That is how a locked property can be given keys in a test. Linear keys make
// the values in between easy to work out by hand.
void propertySetKey(AnimatedProperty& property, std::initializer_list<std::pair<uint32_t, double>> keys)
{
    for (const auto& [frame, value] : keys)
        property.sequence.setValueAtFrameIndex(value, frame, KeyFrameInterpolationStyle::Linear);
}

// The bytes are copied out because the stream is local and ends with this function.
std::vector<uint8_t> propertySetWritten(const AnimatedPropertySet& set, Serializer::Hint hint)
{
    MemoryWriteStream stream(256, 4096);
    Serializer serializer(&stream, hint);
    set.write(serializer);
    const auto* bytes = static_cast<const uint8_t*>(stream.data);
    return std::vector<uint8_t>(bytes, bytes + stream.length());
}

// Reads into a set that already has its groups and properties registered. The callers pass the
// same hint the bytes were written with, since the hint decides which fields are stored.
void propertySetRead(AnimatedPropertySet& set, const std::vector<uint8_t>& bytes, Serializer::Hint hint)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, hint);
    set.read(serializer);
}

// An owner's values: a transform group under the root and a colour.
struct PropertySetOwner {
    // The first group registered becomes the root, so the order of these two calls matters.
    // Properties get indices in the order of registration: 0 Translation X, 1 Steps, 2 Visible,
    // and 3 to 6 for the four components of Tint. Tests that use getAnimatedProperty or paths by
    // index depend on this. The values below are already initialised when this body runs, so
    // registration picks up their starting values.
    PropertySetOwner()
    {
        root = set.registerPropertyGroup("Root", nullptr, AnimatedPropertySet::kAppend);
        transform = set.registerPropertyGroup("Transform", nullptr, AnimatedPropertySet::kAppend);
        set.registerAnimatedProperty("Translation X", x, transform, nullptr);
        set.registerAnimatedProperty("Steps", steps, root, "Step Count", 0, 10);
        set.registerAnimatedProperty("Visible", visible, root, nullptr);
        set.registerAnimatedVector("Tint", tint, root, true);
    }
    float x = 1.0f;
    int steps = 3;
    bool visible = true;
    float tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Declared after the values it is bound to, so it is destroyed before them and its pointers do
    // not outlive their targets.
    AnimatedPropertySet set;
    PropertyGroup* root = nullptr;
    PropertyGroup* transform = nullptr;
};

// Checks what registration derives from the type of the bound variable, and that a refused name
// leaves the set as it was.
TEST(AnimatedPropertySet, RegistrationBuildsTheTreeAndBindsTheValues)
{
    PropertySetOwner o;
    EXPECT_EQ(o.set.root(), o.root);
    EXPECT_EQ(o.transform->parent, o.root) << "a group without a parent goes under the root";
    // Three single values and four vector components.
    ASSERT_EQ(o.set.numAnimatedProperties(), 7u);

    struct Row {
        const char* name;
        const char* displayName;
        float maxValue;
        float valueStep;
        KeyFrameInterpolationStyle style;
    };
    // Floats default to Spline with no step, while int and bool default to Step with a step of 1.
    // A bool gets the maximum 1 by itself; the 10 for Steps was passed in. Components of a colour
    // keep the names X to W and are shown as R to A.
    const Row rows[] = {
        {"Translation X", "Translation X", 0.0f, 0.0f, KeyFrameInterpolationStyle::Spline},
        {"Steps", "Step Count", 10.0f, 1.0f, KeyFrameInterpolationStyle::Step},
        {"Visible", "Visible", 1.0f, 1.0f, KeyFrameInterpolationStyle::Step},
        {"X", "R", 0.0f, 0.0f, KeyFrameInterpolationStyle::Spline},
        {"W", "A", 0.0f, 0.0f, KeyFrameInterpolationStyle::Spline},
    };
    for (const Row& row : rows) {
        const AnimatedProperty* p = o.set.findAnimatedProperty(row.name);
        ASSERT_TRUE(p) << row.name;
        EXPECT_EQ(p->displayName, row.displayName) << row.name;
        EXPECT_EQ(p->maxValue, row.maxValue) << row.name;
        EXPECT_EQ(p->valueStep, row.valueStep) << row.name;
        EXPECT_EQ(p->defaultStyle, row.style) << row.name;
    }
    EXPECT_EQ(o.set.findAnimatedProperty("Steps")->boundValue<int>(), &o.steps);
    // Asking for another type than the bound one gives null, not a reinterpreted pointer.
    EXPECT_EQ(o.set.findAnimatedProperty("Steps")->boundValue<float>(), nullptr);
    EXPECT_EQ(o.set.findAnimatedVector("Tint"), &o.tint[0]);
    EXPECT_EQ(o.set.findAnimatedProperty("Translation X")->lastValue, 1.0) << "registration takes the current value";

    // A second property of a name in use is refused and the first stays bound.
    float other = 5.0f;
    AnimLogWatch log;
    EXPECT_FALSE(o.set.registerAnimatedProperty("Translation X", other, o.transform, nullptr));
    EXPECT_NE(log.text().find("The name \"Translation X\" is already in use"), std::string::npos);
    // A vector is refused by its group name as a whole; the count below stays at 7, so none of its
    // four components slipped in.
    EXPECT_FALSE(o.set.registerAnimatedVector("Tint", o.tint, o.root, false));
    EXPECT_EQ(o.set.findAnimatedProperty("Translation X")->boundValue<float>(), &o.x);
    EXPECT_EQ(o.set.numAnimatedProperties(), 7u);
}

// Three groups share the name "Layer": two next to each other under the root and one inside the
// first. The lookups differ in whether they see the inner one and in which order they count.
TEST(AnimatedPropertySet, GroupLookupsAndPaths)
{
    PropertySetOwner o;
    PropertyGroup* first = o.set.registerPropertyGroup("Layer", o.root, AnimatedPropertySet::kAppend);
    PropertyGroup* second = o.set.registerPropertyGroup("Layer", o.root, AnimatedPropertySet::kAppend);
    PropertyGroup* inner = o.set.registerPropertyGroup("Layer", first, AnimatedPropertySet::kAppend);
    PropertyGroup* front = o.set.registerPropertyGroup("Front", o.root, 0);
    EXPECT_EQ(o.root->children.front(), front) << "a position inserts";

    EXPECT_EQ(o.set.findPropertyGroup("Root", 0, nullptr), o.root);
    EXPECT_EQ(o.set.findPropertyGroup("Layer", 1, nullptr), second);
    EXPECT_EQ(o.set.findPropertyGroup("Layer", 2, nullptr), nullptr) << "direct children only";
    // A plain depth-first count would reach inner before second, so index 1 giving second fixes
    // that the direct children are counted first.
    EXPECT_EQ(o.root->findPropertyGroup("Layer", 1, true), second);
    // The search begins below the group it is called on, so first does not find itself although it
    // has the name.
    EXPECT_EQ(first->findPropertyGroup("Layer", 0, true), inner);
    EXPECT_EQ(o.set.findFirstPropertyGroup("Layer", true, nullptr), first);
    std::vector<PropertyGroup*> found;
    EXPECT_TRUE(o.set.findSubGroupsByName("Layer", found, nullptr));
    EXPECT_EQ(found, (std::vector<PropertyGroup*>{second, first, inner})) << "later children first";
    found.clear();
    EXPECT_FALSE(o.set.findSubGroupsByName("Nothing", found, nullptr));

    std::string path;
    EXPECT_TRUE(o.set.getGroupPath(o.set.findAnimatedProperty("Translation X"), path));
    // The parts are joined without a separator. A holding group below the root appears twice,
    // followed by the property's display name, which is why "Y" ends in "G" in the next path.
    EXPECT_EQ(path, "TransformTransformTranslation X");
    EXPECT_TRUE(o.set.getGroupPath(o.set.findAnimatedProperty("Y"), path));
    EXPECT_EQ(path, "TintTintG");
    EXPECT_TRUE(o.set.getGroupPath(o.set.findAnimatedProperty("Visible"), path));
    EXPECT_EQ(path, "RootVisible") << "the root's name comes once, from the holding group";
    // Z lives in Tint, a sibling of Transform, so the search has to go up to the root and down
    // another branch.
    EXPECT_EQ(o.transform->findAnimatedPropertyUpHierarchy("Z"), o.set.findAnimatedProperty("Z"));
    // "B" is only the display name of Z, and Z is not directly in the root, so this needs both
    // flags set.
    EXPECT_EQ(o.root->findAnimatedProperty("B", true, true), o.set.findAnimatedProperty("Z"));
}

// Covers removal of a group with all below it, swapping the variable behind a property, and the
// calls that must be turned down without changing the set.
TEST(AnimatedPropertySet, RemovingAndReplacing)
{
    PropertySetOwner o;
    AnimLogWatch log;
    EXPECT_FALSE(o.set.removePropertyGroup(o.root));
    EXPECT_NE(log.text().find("can't remove root node"), std::string::npos);

    PropertyGroup* tint = o.set.findFirstPropertyGroup("Tint", true, nullptr);
    // An extra group under Tint shows that removal takes the sub-groups along; Tint's four
    // components leave 3 of the 7 properties.
    o.set.registerPropertyGroup("Below", tint, AnimatedPropertySet::kAppend);
    EXPECT_TRUE(o.set.removePropertyGroup(tint));
    EXPECT_EQ(o.set.numAnimatedProperties(), 3u);
    EXPECT_EQ(o.set.findAnimatedProperty("X"), nullptr);
    EXPECT_EQ(o.set.findFirstPropertyGroup("Below", true, nullptr), nullptr);

    // Re-binding keeps name, display name and keys.
    AnimatedProperty* old = o.set.findAnimatedProperty("Steps");
    propertySetKey(*old, {{2, 4.0}, {8, 6.0}});
    int moved = 0;
    EXPECT_TRUE(o.set.replaceAnimatedProperty(old, moved));
    // The property is looked up again because the replacement is a new object; the old pointer
    // must not be used after the call.
    AnimatedProperty* now = o.set.findAnimatedProperty("Steps");
    EXPECT_EQ(now->boundValue<int>(), &moved);
    EXPECT_EQ(now->displayName, "Step Count");
    EXPECT_EQ(propertySetKeyFrames(*now), (std::vector<uint32_t>{2, 8}));
    // The replacement takes over the old place in its group: Steps was the first property
    // registered in the root and is still at the front.
    EXPECT_EQ(o.root->groupProperties.front(), now);

    // Bound to a real value but never registered, so there is no group entry that a replacement
    // could take over.
    AnimatedPropertyScalar<float> stray(&o.x);
    EXPECT_FALSE(o.set.replaceAnimatedProperty(&stray, moved)) << "a property of no group";
    // Refusals that would otherwise delete a property that stays in the set.
    EXPECT_FALSE(o.set.replaceAnimatedProperty(now, now));
    EXPECT_FALSE(o.set.registerAnimatedProperty(now, o.transform));
    EXPECT_FALSE(o.set.registerAnimatedProperty(nullptr, o.transform));
    EXPECT_EQ(o.set.findAnimatedProperty("Steps"), now);
    EXPECT_EQ(o.set.numAnimatedProperties(), 3u);
    // Transform still holds Translation X alone, so neither refused registration added anything to
    // it.
    EXPECT_TRUE(o.transform->groupProperties.size() == 1u);
}

// These overloads hand out integer indices in place of group pointers, and groupAt turns an index
// back into a group.
TEST(AnimatedPropertySet, IndexedRegistrationForOlderOwners)
{
    AnimatedPropertySet set;
    float a = 0.0f;
    float v[4] = {};
    const int32_t editable = set.registerPropertyGroup("Editable Properties");
    const int32_t transform = set.registerPropertyGroup("Transform");
    // The parent is given by index here, which places Misc below Transform.
    const int32_t misc = set.registerPropertyGroup("Misc", transform);
    EXPECT_TRUE(set.registerAnimatedProperty("A", a, misc, nullptr));
    EXPECT_TRUE(set.registerAnimatedVector("Colour", v, -1, nullptr, true));
    EXPECT_EQ(set.groupAt(editable), set.root());
    EXPECT_EQ(set.groupAt(misc)->parent, set.groupAt(transform));
    // An index that was never handed out gives null.
    EXPECT_EQ(set.groupAt(7), nullptr);
    EXPECT_FALSE(set.groupHasKeyFrames("Transform"));
    propertySetKey(*set.findAnimatedProperty("A"), {{0, 1.0}});
    // The key sits on "A" in Misc, one level down, so the check has to descend.
    EXPECT_TRUE(set.groupHasKeyFrames("Transform")) << "keys below count";
    EXPECT_FALSE(set.groupHasKeyFrames("Colour"));
    // Misc goes with its parent, and its old index must then give null instead of a dangling
    // pointer.
    EXPECT_TRUE(set.removePropertyGroup(set.groupAt(transform)));
    EXPECT_EQ(set.groupAt(misc), nullptr) << "a removed group is not handed out again";
}

TEST(AnimatedPropertySet, StretchingKeyTimesToANewFrameRate)
{
    // 30 → 10 fps: frames 0, 2, 3, 6 land on 0, 1, 1, 2.
    struct Case {
        const char* name;
        bool deleteOverlaps;
        std::vector<uint32_t> frames;
        std::vector<double> values;
    };
    // Both rows start from the same four keys. When kept apart, the third key moves on to frame 2
    // and pushes the fourth to 3. When merged, value 30 replaces 20 on frame 1, as it is put back
    // later.
    const Case cases[] = {
        {"clusters kept", false, {0, 1, 2, 3}, {10, 20, 30, 40}},
        {"overlaps merged", true, {0, 1, 2}, {10, 30, 40}},
    };
    for (const Case& c : cases) {
        float value = 0.0f;
        AnimatedPropertySet set;
        set.registerAnimatedProperty("V", value, nullptr, nullptr);
        AnimatedProperty& p = *set.findAnimatedProperty("V");
        propertySetKey(p, {{0, 10}, {2, 20}, {3, 30}, {6, 40}});
        Timeline timeline;
        // The timeline already has the new rate, so the factor makes up for it: frame 3 divided by
        // 10 and by 3 is 0.1 s, the time it had at 30 fps, and that is frame 1 at 10 fps.
        timeline.fps = 10.0f;
        // Starts at a value the count cannot take, so a count left unwritten would fail the check.
        int32_t overlaps = -1;
        // Asked before the stretch, because the answer comes from the unstretched frames. Both
        // rows expect one overlap, as the mode plays no part in the question.
        EXPECT_TRUE(set.stretchedKeyframeTimesWillOverlap(timeline, 1.0f / 3.0f, &overlaps)) << c.name;
        EXPECT_EQ(overlaps, 1) << c.name;
        set.stretchKeyframeTimes(timeline, 1.0f / 3.0f, c.deleteOverlaps);
        EXPECT_EQ(propertySetKeyFrames(p), c.frames) << c.name;
        EXPECT_EQ(propertySetKeyValues(p), c.values) << c.name;
    }
}

// The linear keys run from 0 to 30 with the value equal to the frame, so the new boundary keys at
// 10 and 20 must hold 10 and 20, and the middle key moves from 15 to 5.
TEST(AnimatedPropertySet, TrimmingMovesTheRangeToFrameZero)
{
    float value = 0.0f;
    bool locked = false;
    AnimatedPropertySet set;
    set.registerAnimatedProperty("V", value, nullptr, nullptr);
    set.registerAnimatedProperty("L", locked, nullptr, nullptr);
    AnimatedProperty& p = *set.findAnimatedProperty("V");
    propertySetKey(p, {{0, 0.0}, {15, 15.0}, {30, 30.0}});
    set.findAnimatedProperty("L")->locked = true;
    // Both keys lie outside 10..20. With no boundary keys recorded for a locked property, trimming
    // them leaves the sequence empty.
    propertySetKey(*set.findAnimatedProperty("L"), {{0, 1.0}, {25, 0.0}});
    set.trimAnimationTimes(10, 20);
    EXPECT_EQ(propertySetKeyFrames(p), (std::vector<uint32_t>{0, 5, 10}));
    EXPECT_EQ(propertySetKeyValues(p), (std::vector<double>{10.0, 15.0, 20.0}));
    EXPECT_FLOAT_EQ(value, 20.0f) << "the values at the end stay";
    EXPECT_TRUE(set.findAnimatedProperty("L")->sequence.keys().empty()) << "a locked property gets no boundary keys";
}

// Follows one owner through the whole-set calls in order; each step starts from the keys and saved
// values left by the step before.
TEST(AnimatedPropertySet, WholeSetKeying)
{
    PropertySetOwner o;
    // No property has a key yet, so nothing is evaluated.
    EXPECT_FALSE(o.set.evaluateAllPropertiesAtFrame(0.0f));
    // Two of the seven values now differ from what registration saved, and only these may be keyed
    // while force is false.
    o.x = 4.0f;
    o.tint[2] = 0.9f;
    EXPECT_TRUE(o.set.autoKeyFrameAllModifiedProperties(5, false));
    EXPECT_EQ(propertySetKeyFrames(*o.set.findAnimatedProperty("Translation X")), (std::vector<uint32_t>{5}));
    EXPECT_EQ(propertySetKeyFrames(*o.set.findAnimatedProperty("Z")), (std::vector<uint32_t>{5}));
    EXPECT_TRUE(o.set.findAnimatedProperty("Steps")->sequence.keys().empty()) << "unchanged";
    o.x = 6.0f;
    // Rewrites the key already at frame 5. The value list still has one entry, so no key was
    // added.
    EXPECT_TRUE(o.set.updateExistingKeyFramesFromCurrentSceneState(5));
    EXPECT_EQ(propertySetKeyValues(*o.set.findAnimatedProperty("Translation X")), (std::vector<double>{6.0}));
    // Overwritten on purpose, so that the 6 found afterwards can only have come from the key.
    o.x = 0.0f;
    EXPECT_TRUE(o.set.evaluateAllPropertiesAtFrame(5.0f));
    EXPECT_EQ(o.x, 6.0f);
    // A change made before the save becomes part of the baseline, which is why the next auto-key
    // call finds nothing to record.
    o.steps = 9;
    o.set.saveAutoKeyState();
    EXPECT_FALSE(o.set.autoKeyFrameAllModifiedProperties(6, false)) << "only changes after saving are keyed";
    EXPECT_TRUE(o.set.deleteAllKeyFrames());
    EXPECT_TRUE(o.set.findAnimatedProperty("Translation X")->sequence.keys().empty());
}

// Each row builds nine source properties with two keys each, then copies them to a destination
// that matches, has one property too many, or has one different name.
TEST(AnimatedPropertySet, CopyingKeysFromADuplicate)
{
    struct Case {
        const char* name;
        int extra;  // properties only the destination has
        const char* renamed;
        bool copied;
        const char* message;
    };
    const Case cases[] = {
        {"same names", 0, nullptr, true, nullptr},
        {"9 against 10", 1, nullptr, false, "expected 9 properties, dst has 10"},
        {"a name differs", 0, "Other", false, "Expected \"P8\", got \"Other\""},
    };
    for (const Case& c : cases) {
        // Sized up front and not grown later, since the properties hold pointers to the elements.
        // The tenth destination value is for the extra property.
        std::vector<float> sourceValues(9), destinationValues(10);
        AnimatedPropertySet source, destination;
        for (int i = 0; i < 9; ++i) {
            const std::string name = "P" + std::to_string(i);
            source.registerAnimatedProperty(name.c_str(), sourceValues[size_t(i)], nullptr, nullptr);
            // Only the last name can differ, so the mismatch is met after eight properties have
            // been copied.
            const std::string other = i == 8 && c.renamed ? c.renamed : name;
            destination.registerAnimatedProperty(other.c_str(), destinationValues[size_t(i)], nullptr, nullptr);
            propertySetKey(*source.getAnimatedProperty(uint32_t(i)), {{1, double(i)}, {4, 2.0 * i}});
        }
        if (c.extra)
            destination.registerAnimatedProperty("Extra", destinationValues[9], nullptr, nullptr);
        AnimLogWatch log;
        EXPECT_EQ(AnimatedPropertySet::copyKeyFramesFromDuplicate(&destination, &source), c.copied) << c.name;
        if (c.message) {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << c.name << ": " << log.text();
        }
        // Shows how far each failure gets: a wrong count stops before the first copy and leaves 0
        // keys, while the name mismatch at index 8 leaves property 3 with both of its keys.
        EXPECT_EQ(destination.getAnimatedProperty(3)->sequence.numKeyFrames(), c.extra ? 0u : 2u) << c.name;
    }
    AnimatedPropertySet empty;
    EXPECT_FALSE(AnimatedPropertySet::copyKeyFramesFromDuplicate(nullptr, &empty));
    // An index past the end gives null, here with an empty set.
    EXPECT_EQ(empty.getAnimatedProperty(0), nullptr);
}

// Runs the export calls in the order they depend on: cloning creates the counterparts, which the
// range copy then needs to find.
TEST(AnimatedPropertySet, ExportCopies)
{
    PropertySetOwner o;
    propertySetKey(*o.set.findAnimatedProperty("Translation X"), {{0, 0.0}, {10, 10.0}});
    o.set.findAnimatedProperty("Steps")->locked = true;
    AnimatedPropertySet clone;
    EXPECT_TRUE(o.set.cloneExportProperties(clone, false));
    ASSERT_EQ(clone.numAnimatedProperties(), o.set.numAnimatedProperties());
    EXPECT_TRUE(clone.getAnimatedProperty(1)->locked);
    EXPECT_EQ(clone.getAnimatedProperty(1)->displayName, "Step Count");
    EXPECT_TRUE(clone.getAnimatedProperty(0)->sequence.keys().empty()) << "settings only";
    // The second run finds each counterpart by name and display name, so the count must not
    // double.
    EXPECT_TRUE(o.set.cloneExportProperties(clone, false));
    EXPECT_EQ(clone.numAnimatedProperties(), o.set.numAnimatedProperties()) << "matches are reused";

    // Three frames from 5 on a line that rises by 1 per frame, so the copy should hold 5, 6 and 7.
    EXPECT_TRUE(o.set.copyExportPropertiesOverRange(clone, 5, 3, true));
    const std::vector<double> resampled = propertySetKeyValues(*clone.getAnimatedProperty(0));
    // Stops the test on a wrong size, as the loop below indexes three elements.
    ASSERT_EQ(resampled.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(resampled[i], 5.0 + double(i), 1e-6) << "frame " << i;
    EXPECT_EQ(propertySetKeyValues(*clone.getAnimatedProperty(1)), (std::vector<double>{3.0})) << "unkeyed: its value";
    EXPECT_TRUE(clone.getAnimatedProperty(2)->sequence.keys().empty()) << "dynamic visibility is left alone";
    // Translation X in the clone now has keys around 6, yet the owner's x must keep its 1, because
    // the clone writes to its own scratch value.
    clone.evaluateAllPropertiesAtFrame(1.0f);
    EXPECT_EQ(o.x, 1.0f) << "clones are detached from the owner's values";

    std::vector<std::string> paths;
    EXPECT_TRUE(o.set.getExportPropertyGroupPaths(clone, paths));
    ASSERT_EQ(paths.size(), 7u);
    EXPECT_EQ(paths[0], "TransformTransformTranslation X");
    // Index 3 is Tint's first component; its path ends in the display name R and not in the name
    // X.
    EXPECT_EQ(paths[3], "TintTintR");

    AnimatedPropertySet unrelated;
    float u = 0.0f;
    unrelated.registerAnimatedProperty("Unrelated", u, nullptr, nullptr);
    AnimLogWatch log;
    // Fails on the owner's first property, which has no counterpart in the other set.
    EXPECT_FALSE(o.set.copyExportPropertiesOverRange(unrelated, 0, 2, false));
    EXPECT_NE(log.text().find("expected dstProp matching Translation X"), std::string::npos);
}

// Reading fills groups and properties that are already registered, so each target is an owner with
// the same tree and without keys.
TEST(AnimatedPropertySet, StoredTreeRoundTrip)
{
    PropertySetOwner saved;
    propertySetKey(*saved.set.findAnimatedProperty("Translation X"), {{0, 1.0}, {12, 3.0}});
    propertySetKey(*saved.set.findAnimatedProperty("W"), {{4, 0.5}});
    saved.transform->uiLock = true;
    // The opposite of the state a new group has, so a successful load is visible in the flag.
    saved.transform->uiCollapsed = false;
    const std::vector<uint8_t> bytes = propertySetWritten(saved.set, Serializer::HintSceneFile);

    PropertySetOwner loaded;
    propertySetRead(loaded.set, bytes, Serializer::HintSceneFile);
    EXPECT_EQ(propertySetKeyFrames(*loaded.set.findAnimatedProperty("Translation X")), (std::vector<uint32_t>{0, 12}));
    EXPECT_EQ(propertySetKeyValues(*loaded.set.findAnimatedProperty("W")), (std::vector<double>{0.5}));
    EXPECT_TRUE(loaded.transform->uiLock);
    EXPECT_FALSE(loaded.transform->uiCollapsed);
    EXPECT_EQ(propertySetWritten(loaded.set, Serializer::HintSceneFile), bytes) << "save, load, save is identical";

    // A history snapshot carries no UI states, and reading one changes none.
    const std::vector<uint8_t> snapshot = propertySetWritten(saved.set, Serializer::HintUndoHistory);
    // The snapshot is built from the same tree and keys, so the difference in size comes from the
    // fields it leaves out.
    EXPECT_LT(snapshot.size(), bytes.size());
    PropertySetOwner undone;
    undone.transform->uiLock = true;
    propertySetRead(undone.set, snapshot, Serializer::HintUndoHistory);
    EXPECT_TRUE(undone.transform->uiLock);
    // The saved group had this set to false; still being true shows that the snapshot did not
    // overwrite it.
    EXPECT_TRUE(undone.transform->uiCollapsed);
    EXPECT_EQ(propertySetKeyFrames(*undone.set.findAnimatedProperty("Translation X")), (std::vector<uint32_t>{0, 12}));
}

// Writes one group block by hand: a "PropGrp" with the counts (and uiLock when asked).
void propertySetWriteGroupHeader(Serializer& serializer, uint32_t groups, uint32_t properties, bool withLock)
{
    WriteBlock block("PropGrp", serializer);
    block.write("numGrps", groups);
    block.write("numProps", properties);
    // Leaving the field out lets a test check what the reader does when it is absent; when present
    // it is written as true.
    if (withLock)
        block.write("uiLock", true);
    block.commit();
}

// One block with a single text field. It announces what follows: "AnimProp" comes before a
// property's keys and "APSubGrp" before the header of a nested group.
void propertySetWriteNamed(Serializer& serializer, const char* label, const char* field, const char* name)
{
    WriteBlock block(Serializer::FieldLabel(label), serializer);
    block.write(Serializer::FieldLabel(field), name);
    block.commit();
}

// A property's blocks holding one key at the frame.
void propertySetWriteKeyed(Serializer& serializer, uint32_t frame)
{
    // Only gives the property something to bind to. No name is set on it, because the name belongs
    // to the block written before this one.
    float scratch = 0.0f;
    AnimatedPropertyScalar<float> property(&scratch);
    property.sequence.setValueAtFrameIndex(1.0, frame, KeyFrameInterpolationStyle::Linear);
    property.write(serializer);
}

// Each row writes a stream by hand and reads it into a root with property "A" and one sub-group
// with property "B". The expected order is the group header, then a name and keys for each
// property, then a name and a nested header for each sub-group.
TEST(AnimatedPropertySet, ReadingStoredTreesThatDifferFromTheRegisteredOne)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*write)(Serializer&);
        const char* groupName;  // registered under the root
        bool uiLock;
        std::vector<uint32_t> aFrames;  // keys read into the root's "A"
        std::vector<uint32_t> bFrames;  // keys read into the sub-group's "B"
        const char* message;
    };
    const Case cases[] = {
        {"no uiLock field keeps it false",
         [](Serializer& s) {
             propertySetWriteGroupHeader(s, 0, 1, false);
             propertySetWriteNamed(s, "AnimProp", "propname", "A");
             propertySetWriteKeyed(s, 3);
         },
         "Group", false, {3}, {}, nullptr},
        {"misspelt sub-group",
         [](Serializer& s) {
             // The stored name differs from the registered "Fluorescent", yet the key at frame 7
             // must still reach that group's "B".
             propertySetWriteGroupHeader(s, 1, 0, true);
             propertySetWriteNamed(s, "APSubGrp", "grpname", "Fluorsescent");
             propertySetWriteGroupHeader(s, 0, 1, true);
             propertySetWriteNamed(s, "AnimProp", "propname", "B");
             propertySetWriteKeyed(s, 7);
         },
         "Fluorescent", true, {}, {7}, nullptr},
        {"unknown property and group passed over",
         [](Serializer& s) {
             // Skipping must also consume what belongs to the unknown name. If the keys of "Gone"
             // stayed in the stream, "A" would not be read from its own block; and the "B" inside
             // the unknown group must not end up in the registered group's "B".
             propertySetWriteGroupHeader(s, 1, 2, false);
             propertySetWriteNamed(s, "AnimProp", "propname", "Gone");
             propertySetWriteKeyed(s, 1);
             propertySetWriteNamed(s, "AnimProp", "propname", "A");
             propertySetWriteKeyed(s, 2);
             propertySetWriteNamed(s, "APSubGrp", "grpname", "Gone");
             propertySetWriteGroupHeader(s, 0, 1, false);
             propertySetWriteNamed(s, "AnimProp", "propname", "B");
             propertySetWriteKeyed(s, 9);
         },
         "Group", false, {2}, {}, nullptr},
        {"a missing AnimProp stops: its keys go to nobody",
         [](Serializer& s) {
             // Two properties are promised, but the first has no name block. Reading ends there,
             // so even the well-formed "A" after it stays without its key at frame 6.
             propertySetWriteGroupHeader(s, 0, 2, false);
             propertySetWriteKeyed(s, 5);
             propertySetWriteNamed(s, "AnimProp", "propname", "A");
             propertySetWriteKeyed(s, 6);
         },
         "Group", false, {}, {}, "expected ReadBlock AnimProp - not found"},
        {"no group block",
         [](Serializer& s) { propertySetWriteNamed(s, "AnimProp", "propname", "A"); }, "Group", false, {}, {},
         "expected ReadBlock PropGrp - not found"},
    };
    // A new set and stream for each row, so that keys and flags from one stream cannot show up in
    // the next.
    for (const Case& c : cases) {
        MemoryWriteStream stream(256, 4096);
        Serializer writer(&stream);
        c.write(writer);

        float a = 0.0f, b = 0.0f;
        AnimatedPropertySet set;
        PropertyGroup* root = set.registerPropertyGroup("Root", nullptr, AnimatedPropertySet::kAppend);
        PropertyGroup* group = set.registerPropertyGroup(c.groupName, root, AnimatedPropertySet::kAppend);
        set.registerAnimatedProperty("A", a, root, nullptr);
        set.registerAnimatedProperty("B", b, group, nullptr);
        AnimLogWatch log;
        MemoryReadStream in(stream.data, int64_t(stream.length()));
        Serializer reader(&in);
        set.read(reader);
        EXPECT_EQ(root->uiLock, c.uiLock) << c.name;
        EXPECT_EQ(propertySetKeyFrames(*set.findAnimatedProperty("A")), c.aFrames) << c.name;
        // Checked in each row, including those that expect no keys, so a key delivered to the
        // wrong property is noticed.
        EXPECT_EQ(propertySetKeyFrames(*set.findAnimatedProperty("B")), c.bFrames) << c.name;
        if (c.message) {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << c.name << ": " << log.text();
        }
    }
}

// Builds a chain of 5000 groups, each holding just the next one. A reader that called itself for
// each level without a limit could use up the stack.
TEST(AnimatedPropertySet, DeeplyNestedStoredGroupsAreRefusedNotRecursedThrough)
{
    MemoryWriteStream stream(256, 1 << 20);
    Serializer writer(&stream);
    for (int i = 0; i < 5000; ++i) {
        propertySetWriteGroupHeader(writer, 1, 0, false);
        propertySetWriteNamed(writer, "APSubGrp", "grpname", "Deeper");
    }
    // Ends the chain with an empty group, so the nesting depth is the only unusual thing about the
    // stream.
    propertySetWriteGroupHeader(writer, 0, 0, false);
    float a = 0.0f;
    AnimatedPropertySet set;
    // No group called "Deeper" is registered, so the chain is met while passing over unknown
    // groups.
    set.registerAnimatedProperty("A", a, set.registerPropertyGroup("Root", nullptr, 0), nullptr);
    AnimLogWatch log;
    MemoryReadStream in(stream.data, int64_t(stream.length()));
    Serializer reader(&in);
    set.read(reader);
    EXPECT_NE(log.text().find("groups nested deeper than"), std::string::npos);
}

}  // namespace
}  // namespace qorv
