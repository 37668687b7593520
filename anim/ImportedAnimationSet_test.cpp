/*
 * Checks keyframe sequences, transform channels, skin deformers and the animation set on small
 * hand-built takes whose results can be worked out on paper. Keys go into the channels of an
 * object record, are evaluated into a local matrix, chained through the parent indices, stored by
 * cacheAllWorldTransforms and read back at a time by getAnimatedTransform. The tests follow that
 * path from a single sequence up to whole sets. importedCacheSet builds the take shared by the
 * cache, duplication and visibility tests, so changing its keys changes the expected numbers in
 * all three. Where a call should complain, an AnimLogWatch in a narrow scope reads the logged
 * text.
 */
#include "anim/ImportedAnimationSet.h"

#include "anim/AnimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

TEST(KeyFrameSequence, KeysStaySortedAndInterpolate) {
    KeyFrameSequence k;
    EXPECT_EQ(k.valueAtFrame(3, 7.5), 7.5);  // no keys: the fallback
    k.setValueAtFrameIndex(10.0, 10, KeyFrameSequence::Linear);
    // Inserted after the key of frame 10, yet it must end up at index 0: callers may set keys in
    // any order, and evaluation relies on them being sorted.
    k.setValueAtFrameIndex(0.0, 0, KeyFrameSequence::Step);
    k.setValueAtFrameIndex(20.0, 20, KeyFrameSequence::Linear);
    k.setValueAtFrameIndex(30.0, 20, KeyFrameSequence::Linear);  // replaces, does not add
    ASSERT_EQ(k.numKeyFrames(), 3u);
    EXPECT_EQ(k.keys()[0].frame, 0u);
    EXPECT_EQ(k.keys()[2].value, 30.0);

    struct Case { double frame, value; };
    // Before the first key and after the last, the end values hold, so -5 gives 0 and 99 gives 30;
    // the fallback -1 is not used once there are keys. The type of the earlier key governs a span:
    // frame 5 follows the step key and stays at 0, while frame 15 is halfway from 10 to 30 and
    // gives 20.
    const Case cases[] = {{-5, 0}, {0, 0}, {5, 0} /* step key holds */, {10, 10}, {15, 20}, {20, 30}, {99, 30}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(k.valueAtFrame(c.frame, -1), c.value) << c.frame;

    k.reduceTrack();
    EXPECT_EQ(k.numKeyFrames(), 3u);  // values differ: kept
    KeyFrameSequence flat;
    for (uint32_t f = 0; f < 5; ++f)
        flat.setValueAtFrameIndex(2.0, f, KeyFrameSequence::Spline);
    // Five equal keys say no more than one, so a single key is left. The lookup below passes 0 as
    // fallback, so reading 2 shows the value comes from the remaining key.
    flat.reduceTrack();
    ASSERT_EQ(flat.numKeyFrames(), 1u);
    EXPECT_EQ(flat.valueAtFrame(3, 0), 2.0);
}

// Sampled angles jump at +-180 degrees; keyed nearest to the key before, they do not
// spin the object between two frames.
TEST(AnimatedTransform, NearestRevolutionKeepsAnglesContinuous) {
    AnimatedTransform t;
    // The last argument asks for the nearest revolution. There is no key before this one, so -350
    // is stored as given and not wrapped to 10.
    t.setRotationAtFrameIndex(0, 170, 0, -350, KeyFrameSequence::Linear, true);
    // Whole turns are added until the angle is closest to the previous key: -175 + 360 = 185 is 15
    // degrees from 170, and 5 - 360 = -355 is 5 degrees from -350.
    t.setRotationAtFrameIndex(1, -175, 0, 5, KeyFrameSequence::Linear, true);
    EXPECT_DOUBLE_EQ(t.channels[AnimatedTransform::RX].valueAtFrame(1, 0), 185.0);
    EXPECT_DOUBLE_EQ(t.channels[AnimatedTransform::RZ].valueAtFrame(1, 0), -355.0);
    // Without the flag the angle is stored untouched, even though the key before it is 185.
    t.setRotationAtFrameIndex(2, -175, 0, 5, KeyFrameSequence::Linear, false);
    EXPECT_DOUBLE_EQ(t.channels[AnimatedTransform::RX].valueAtFrame(2, 0), -175.0);
}

// A matrix split into keys gives the same matrix back: rotations in every quadrant, the
// gimbal lock at 90 degrees, mirroring (negative scale) and a flattened axis.
TEST(AnimatedTransform, MatrixKeysRebuildTheMatrix) {
    // Translation, rotation in degrees and scale, one triple each. The flattened case takes a path
    // of its own in the loop, because a zero scale can't be composed.
    const struct {
        const char* name;
        double t[3], r[3], s[3];
    } cases[] = {
        {"identity", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {"all three angles", {1, -2, 3}, {30, -45, 120}, {1, 2, 0.5}},
        {"obtuse angles", {0, 0, 0}, {170, 20, -160}, {1, 1, 1}},
        {"gimbal lock", {5, 0, 0}, {10, 90, 40}, {2, 2, 2}},
        {"gimbal lock downwards", {0, 0, 0}, {10, -90, 40}, {1, 1, 1}},
        {"mirrored", {0, 1, 0}, {0, 0, 30}, {-1, 1, 1}},
        {"flattened", {0, 0, 0}, {20, 30, 40}, {1, 0, 1}},
    };
    double scratch[16];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A flattened axis is a zero column, which composing refuses: it is zeroed after.
        const double unflattened[3] = {c.s[0] != 0 ? c.s[0] : 1, c.s[1] != 0 ? c.s[1] : 1, c.s[2] != 0 ? c.s[2] : 1};
        double m[16];
        EXPECT_TRUE(AnimatedTransform::getDoubleMatrixFromComponents(m, c.t, c.r, unflattened));
        // Axis k occupies m[k * 4] to m[k * 4 + 2], so a zero y scale clears elements 4, 5 and 6.
        // Scale only multiplies its axis, so this equals what composing with a scale of 0 would
        // have given.
        for (int k = 0; k < 3; ++k)
            if (c.s[k] == 0)
                m[k * 4] = m[k * 4 + 1] = m[k * 4 + 2] = 0.0;
        // The scale condition limits the check to flattened cases: there composing must return
        // false. For the others the second operand is false, whatever the call returns.
        EXPECT_FALSE(AnimatedTransform::getDoubleMatrixFromComponents(scratch, c.t, c.r, c.s) &&
                     (c.s[0] == 0 || c.s[1] == 0 || c.s[2] == 0));
        AnimatedTransform split;
        split.setDoubleMatrixAtFrameIndex(4, m, KeyFrameSequence::Spline);
        double back[16];
        split.getDoubleMatrixAtFrame(4, back);
        if (c.s[0] == 0 || c.s[1] == 0 || c.s[2] == 0) {
            // A flattened node vanishes: its scale is 0 from this frame, in one step.
            for (int k = AnimatedTransform::SX; k <= AnimatedTransform::SZ; ++k)
                EXPECT_EQ(split.channels[k].keys().back().value, 0.0) << k;
            // Spline was asked for, but the translation key is turned into a step as well, so that
            // nothing is blended across the frame where the node vanishes.
            EXPECT_EQ(split.channels[AnimatedTransform::TX].keys().back().lerptype, KeyFrameSequence::Step);
            // Multiples of 5 up to 15 are the diagonal of a 4x4 matrix.
            for (int k = 0; k < 16; ++k)  // nothing to compose: the identity
                EXPECT_EQ(back[k], k % 5 == 0 ? 1.0 : 0.0) << k;
            continue;
        }
        // Matrices are compared, not angles: at gimbal lock different angle triples describe the
        // same rotation, so the split need not return the angles that went in.
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(back[k], m[k], 1e-9) << k;
        // With no zero scale the requested interpolation type is kept.
        EXPECT_EQ(split.channels[AnimatedTransform::TX].keys()[0].lerptype, KeyFrameSequence::Spline);
    }
}

// Sampled matrices turning through 180 degrees keep turning the same way.
TEST(AnimatedTransform, MatrixKeysTurnThroughHalfATurn) {
    AnimatedTransform transform;
    const double steps[] = {150, 175, 200, 225};
    // Frames are keyed in ascending order because each angle is placed relative to the key before
    // it.
    for (uint32_t f = 0; f < 4; ++f) {
        // A fresh transform for each step, so that the matrix carries the orientation alone and no
        // memory of earlier turns. A matrix can't tell 200 from -160; the keys below get 200
        // because it is 25 degrees from 175, while -160 would be 335 away.
        AnimatedTransform made;
        const double t[3] = {0, 0, 0}, r[3] = {0, 0, steps[f]}, s[3] = {1, 1, 1};
        made.setDoubleTRSAtFrameIndex(0, t, r, s, KeyFrameSequence::Linear);
        double m[16];
        made.getDoubleMatrixAtFrame(0, m);
        transform.setDoubleMatrixAtFrameIndex(f, m, KeyFrameSequence::Linear);
    }
    // One key per frame was set, so the key index equals the frame. Reading the stored values
    // rather than an evaluated matrix is what exposes a jump of a full turn, which the matrix
    // would hide.
    for (uint32_t f = 0; f < 4; ++f)
        EXPECT_NEAR(transform.channels[AnimatedTransform::RZ].keys()[f].value, steps[f], 1e-9) << f;
}

TEST(AnimationDeformerSkeleton, LinkMapNormalisesAndRigidNeedsOneFullCluster) {
    AnimationDeformerSkeleton s;
    s.setNumClusters(2);
    s.getCluster(0)->vertices = {0, 1};
    s.getCluster(0)->weights = {0.3f, 1.0f};
    s.getCluster(1)->vertices = {0, 2};
    s.getCluster(1)->weights = {0.3f, 0.4f};
    s.getCluster(1)->linkMode = 1;  // additive: keeps its own weight
    // Only clusters 0 and 1 exist; an index past the end gives null.
    EXPECT_EQ(s.getCluster(2), nullptr);
    s.generateVertexClusterLinkMap(3);
    // linkStart holds where each vertex's links begin, plus the total at the end: vertex v owns
    // the links from linkStart[v] up to, but not including, linkStart[v + 1]. Vertex 0 has two
    // links, vertices 1 and 2 one each, hence 0, 2, 3, 4.
    ASSERT_EQ(s.linkStart, (std::vector<uint32_t>{0, 2, 3, 4}));
    EXPECT_FLOAT_EQ(s.linkWeight[0], 1.0f);  // vertex 0: cluster 0 alone normalises to 1
    // The additive link is neither scaled nor counted in the sum. Had it been counted, cluster 0
    // would have got 0.3 / 0.6 = 0.5 instead of 1.
    EXPECT_FLOAT_EQ(s.linkWeight[1], 0.3f);
    EXPECT_FLOAT_EQ(s.linkWeight[3], 0.4f);
    s.checkRigidSkin();
    EXPECT_FALSE(s.rigid);

    // A skin is rigid when a single cluster holds every vertex exactly once at full weight. Each
    // refused case breaks one part of that; the order of the vertices does not matter, as the
    // first case shows.
    struct Case { const char* what; std::vector<uint32_t> vertices; std::vector<float> weights; bool rigid; };
    const Case cases[] = {
        {"every vertex at 1", {2, 0, 1}, {1, 1, 1}, true},
        {"a vertex left out", {0, 1}, {1, 1}, false},
        {"a partial weight", {0, 1, 2}, {1, 0.9f, 1}, false},
        {"a vertex twice", {0, 1, 1}, {1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        AnimationDeformerSkeleton one;
        // Gives the deformer rest positions to begin with, so that finding them empty later means
        // checkRigidSkin dropped them.
        one.allocVertexBuffers(3);
        one.setNumClusters(1);
        one.getCluster(0)->vertices = c.vertices;
        one.getCluster(0)->weights = c.weights;
        one.generateVertexClusterLinkMap(3);
        one.checkRigidSkin();
        EXPECT_EQ(one.rigid, c.rigid) << c.what;
        EXPECT_EQ(one.restPositions.empty(), c.rigid) << c.what;  // rigid frees the rest data
    }
}

TEST(ImportedAnimationSet, MatrixTableDeformersAndDamagedParents) {
    ImportedAnimationSet set;
    // The identity is there from the start; entries compare as floats.
    matrix b;
    b.m[12] = 2.0f;
    matrix negativeZero = b, notANumber = b;
    // -0.0f equals 0.0f as a float though its bits differ, so the lookup must find the entry of b;
    // comparing bytes would add another one.
    negativeZero.m[13] = -0.0f;
    notANumber.m[0] = std::nanf("");
    EXPECT_EQ(set.getMatrixTableIndex(matrix()), 0u);
    EXPECT_EQ(set.getMatrixTableIndex(b), 1u);
    EXPECT_EQ(set.getMatrixTableIndex(negativeZero), 1u);
    EXPECT_EQ(set.getMatrixTableIndex(notANumber), 2u);
    // Each lookup that finds no equal entry appends one, so a matrix holding NaN grows the table
    // every time it is looked up. That makes four entries: the identity, b and two NaN matrices.
    EXPECT_EQ(set.getMatrixTableIndex(notANumber), 3u) << "NaN equals nothing";
    EXPECT_EQ(set.matrixTable().size(), 4u);
    // Clearing must leave the identity at index 0, not an empty table, because index 0 is relied
    // on to mean the identity.
    set.clear();
    ASSERT_EQ(set.matrixTable().size(), 1u);
    EXPECT_EQ(set.matrixTable()[0], matrix());

    auto skeleton = std::make_unique<AnimationDeformerSkeleton>();
    auto shapes = std::make_unique<AnimationDeformerBlendShapes>();
    skeleton->objectIndex = shapes->objectIndex = 4;
    // Taken before the move below empties the unique_ptr; the set owns the object from then on.
    AnimationDeformer* shapesPointer = shapes.get();
    set.addAnimationDeformer(std::move(skeleton));
    set.addAnimationDeformer(std::move(shapes));
    EXPECT_EQ(set.getAnimationDeformer(4, kBlendShapeDeformer), shapesPointer);
    // With any kind accepted, the first deformer registered for the object wins, here the
    // skeleton.
    EXPECT_EQ(set.getAnimationDeformer(4, kAnyDeformer)->kind, uint32_t(kSkeletonDeformer));
    EXPECT_EQ(set.getAnimationDeformer(5, kAnyDeformer), nullptr);
    int32_t index = -1;
    EXPECT_TRUE(set.getAnimationDeformerIndex(shapesPointer, index));
    EXPECT_EQ(index, 1);
    // A failed search overwrites the index with -1, so the 1 from the call before does not linger.
    EXPECT_FALSE(set.getAnimationDeformerIndex(nullptr, index));
    EXPECT_EQ(index, -1);

    // Parent indices come from the reader; ones that do not lead up end the chain.
    set.setNumAnimations(1);
    // A reference to the take inside the set, so changes made through the set below show up here.
    ImportedAnimation& anim = set.animations[0];
    anim.setPlaybackTiming(0, 1.0, 10.0f);
    // Both ends of the range count: 1.0 s at 10 fps is 10 steps and therefore 11 frames.
    EXPECT_EQ(anim.frameCount, 11u);
    anim.allocObjects(3);
    // Objects 1 and 2 name each other as parent, which would loop for ever if followed blindly. A
    // parent must have a lower index: 2 goes up to 1, but 1 to 2 does not lead up, so the chain
    // ends there and object 2 lands at (1, 0, 0) + (0, 2, 0).
    anim.objects[1].parentIndex = 2;  // forward
    anim.objects[2].parentIndex = 1;
    anim.objects[1].transform.setTranslationAtFrameIndex(0, 1, 0, 0, KeyFrameSequence::Linear);
    anim.objects[2].transform.setTranslationAtFrameIndex(0, 0, 2, 0, KeyFrameSequence::Linear);
    double m[16];
    EXPECT_TRUE(anim.evaluateGlobalTransformDoubleAtFrame(2, 0, m));
    EXPECT_DOUBLE_EQ(m[12], 1.0);
    EXPECT_DOUBLE_EQ(m[13], 2.0);
    EXPECT_FALSE(anim.evaluateGlobalTransformDoubleAtFrame(3, 0, m));
    {
        AnimLogWatch log;
        EXPECT_EQ(set.getObjectAnimation(0, 7), nullptr);
        EXPECT_NE(log.text().find("ImportedAnimation::getObjectAnimation 7 exceeds 3"), std::string::npos);
        EXPECT_NE(log.text().find("ImportedAnimationSet::getObjectAnimation - no object 7"), std::string::npos);
        EXPECT_EQ(set.getObjectAnimation(1, 0), nullptr);
        EXPECT_NE(log.text().find("ImportedAnimationSet::getObjectAnimation - no animation 1"), std::string::npos);
    }
    EXPECT_FALSE(set.addAnimationDeformer(nullptr));
    // Object first, deformer index second; the index is written into the object's record in the
    // take.
    EXPECT_TRUE(set.assignSkinDeformer(2, 1));
    EXPECT_EQ(anim.objects[2].deformer, 1);
    EXPECT_FALSE(set.assignSkinDeformer(3, 1)) << "no take has object 3";

    set.setScale(10.0f);
    {
        AnimLogWatch log;
        EXPECT_FALSE(set.insertExtraTransformNode(3));
        EXPECT_NE(log.text().find("ImportedAnimation::insertExtraTransformNode - bad index 3 may exceed 3"),
                  std::string::npos);
    }
    EXPECT_TRUE(set.insertExtraTransformNode(2));
    const double zero[3] = {0, 0, 0}, turn[3] = {0, 0, 90}, one[3] = {1, 1, 1};
    // The extra transform is reached through a pointer, so the node is inserted first. Its keys go
    // in before the caches are built, as the cached matrices are computed from them.
    anim.objects[2].extraTransform->setDoubleTRSAtFrameIndex(0, zero, turn, one, KeyFrameSequence::Spline);
    set.cacheAllWorldTransforms();
    matrix w;
    ASSERT_TRUE(set.getAnimatedTransform(0, 2, 0.0, w, false, false));
    EXPECT_FLOAT_EQ(w.m[12], 10.0f);  // translation in scene units
    EXPECT_FLOAT_EQ(w.m[13], 20.0f);
    // Elements 4 to 6 are the y axis, and a 90 degree turn about z sends it to (-1, 0, 0). The
    // scene scale of 10 affects the translation but not this axis. Had the turn been applied above
    // the object, it would also have swung the translation (1, 2) to (-2, 1).
    EXPECT_NEAR(w.m[4], -1.0f, 1e-6);  // the extra turn applies below the object: y maps to -x
}

// A record keeps its values in a property set of its own: the nine channels by name, then
// its custom properties. Copies own sets of their own; moves (a growing list) keep the
// channels pointing into the record's set.
TEST(ImportedObjectAnimation, ValuesLiveInTheRecordsPropertySet) {
    // Compares addresses, not values: each transform channel must be the very sequence held by the
    // record's own property set. A copy or move that left channels aimed at the source's set would
    // still show equal values, but fails here.
    const auto expectLinked = [](const ImportedObjectAnimation& r) {
        ASSERT_GE(r.properties->numAnimatedProperties(), 9u);
        for (uint32_t c = 0; c < AnimatedTransform::ChannelCount; ++c) {
            const AnimatedProperty* p = r.properties->getAnimatedProperty(c);
            EXPECT_EQ(p->name, AnimatedTransform::kChannelNames[c]);
            EXPECT_EQ(p->displayName, AnimatedTransform::kChannelNames[c]);
            EXPECT_EQ(&r.transform.channels[c], &p->sequence) << c;
        }
        EXPECT_FALSE(r.transform.ownsChannels);
    };
    ImportedObjectAnimation r;
    expectLinked(r);
    EXPECT_EQ(r.properties->numAnimatedProperties(), 9u);
    r.transform.setTranslationAtFrameIndex(2, 1, 2, 3, KeyFrameSequence::Linear);
    // The key was written through the transform and is read through the set by name, which works
    // because both reach the same sequence.
    EXPECT_EQ(r.properties->findAnimatedProperty("Translation Y")->sequence.valueAtFrame(2, 0), 2.0);
    EXPECT_TRUE(r.addCustomProperty("Focal Length"));
    // Adding a name that exists already succeeds and leaves the one property in place.
    EXPECT_TRUE(r.addCustomProperty("Focal Length"));
    ASSERT_EQ(r.numCustomProperties(), 1u);
    EXPECT_EQ(r.customProperty(0)->displayName, "Focal Length");
    EXPECT_EQ(r.customProperty(1), nullptr);
    r.findCustomProperty("Focal Length")->setValueAtFrameIndex(35.0, 0, KeyFrameSequence::Linear);
    EXPECT_EQ(r.findCustomProperty("Translation X"), nullptr) << "channels are not custom properties";
    EXPECT_TRUE(r.properties->evaluateAllPropertiesAtFrame(1.0f));

    ImportedObjectAnimation copy = r;
    expectLinked(copy);
    // Replaces the key at frame 2 in the copy only: the source must still read 1 there, and the
    // channel not touched, TY, must have been copied with its 2.
    copy.transform.channels[AnimatedTransform::TX].setValueAtFrameIndex(9.0, 2, KeyFrameSequence::Linear);
    copy.findCustomProperty("Focal Length")->setValueAtFrameIndex(50.0, 0, KeyFrameSequence::Linear);
    EXPECT_EQ(r.transform.channels[AnimatedTransform::TX].valueAtFrame(2, 0), 1.0) << "the copy's keys are its own";
    EXPECT_EQ(r.findCustomProperty("Focal Length")->valueAtFrame(0, 0), 35.0);
    EXPECT_EQ(copy.transform.channels[AnimatedTransform::TY].valueAtFrame(2, 0), 2.0);

    std::vector<ImportedObjectAnimation> list;
    // No capacity is reserved, so the growing list relocates records it already holds, and their
    // links have to survive that.
    for (int k = 0; k < 20; ++k)
        list.push_back(copy);
    for (const ImportedObjectAnimation& moved : list)
        expectLinked(moved);
    // Assignment onto a record that already has a set and keys: its values become those of r,
    // while its channels must point into its own set.
    list[0] = r;
    expectLinked(list[0]);
    EXPECT_EQ(list[0].findCustomProperty("Focal Length")->valueAtFrame(0, 0), 35.0);
    EXPECT_EQ(list[19].transform.channels[AnimatedTransform::TX].valueAtFrame(2, 0), 9.0);

    // A transform linked to a set that lacks channels stays whole with channels of its own.
    AnimatedPropertySet partial;
    float x = 0.0f;
    partial.registerAnimatedProperty("Translation X", x, static_cast<PropertyGroup*>(nullptr), "Translation X");
    // The transform points into the set, so the set is declared first and outlives it.
    AnimatedTransform linked(partial, false);
    // False reports that channels are missing, yet the one that exists, Translation X, is linked.
    // The others are the transform's own, which is why the scale keys below have somewhere to go.
    EXPECT_FALSE(linked.linkProperties(partial, false));
    EXPECT_EQ(&linked.channels[AnimatedTransform::TX], &partial.getAnimatedProperty(0)->sequence);
    linked.setScaleAtFrameIndex(0, 2, 2, 2, KeyFrameSequence::Linear);
    EXPECT_EQ(linked.channels[AnimatedTransform::SZ].valueAtFrame(0, 1), 2.0);
}

// Deformers made by the set carry their object; registering one that the list holds
// already is refused without freeing it (the list would point at freed memory).
TEST(ImportedAnimationSet, DeformersMadeByTheSetAndOneRegisteredTwice) {
    ImportedAnimationSet set;
    AnimationDeformerSkeleton* skeleton = set.addAnimationDeformerSkeleton(2);
    AnimationDeformerBlendShapes* shapes = set.addAnimationDeformerBlendShapes(2);
    ASSERT_NE(skeleton, nullptr);
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(skeleton->objectIndex, 2u);
    EXPECT_EQ(set.getAnimationDeformer(2, kSkeletonDeformer), skeleton);
    EXPECT_EQ(set.getAnimationDeformer(2, kBlendShapeDeformer), shapes);
    {
        AnimLogWatch log;
        // A second skeleton for the same object is only warned about: it joins the list as the
        // third deformer, while lookups keep returning the first.
        AnimationDeformerSkeleton* second = set.addAnimationDeformerSkeleton(2);
        EXPECT_NE(second, skeleton);
        EXPECT_EQ(set.numDeformers(), 3u) << "added in every case";
        EXPECT_EQ(set.getAnimationDeformer(2, kSkeletonDeformer), skeleton) << "the first one plays";
        EXPECT_NE(log.text().find("more than one skeleton deformer"), std::string::npos) << log.text();
    }
    {
        AnimLogWatch log;
        // This temporary is a second owner of an object the set already holds. Refusing it must
        // release the pointer instead of letting the unique_ptr delete it, or the checks below
        // would read freed memory.
        EXPECT_FALSE(set.addAnimationDeformer(std::unique_ptr<AnimationDeformer>(shapes)));
        EXPECT_NE(log.text().find("skin deformer already registered!"), std::string::npos);
    }
    ASSERT_EQ(set.numDeformers(), 3u);
    EXPECT_EQ(set.deformer(1)->kind, uint32_t(kBlendShapeDeformer)) << "still alive and in its place";
}

// The time-based evaluation is the frame-based one at time x fps, narrowed for the float
// forms; a take without a frame rate evaluates frame 0, and a bad index or a time that
// gives no frame is the identity and false.
TEST(ImportedAnimation, GlobalTransformsAtATime) {
    ImportedAnimation take;
    take.setPlaybackTiming(0, 2.0, 10.0f);
    take.allocObjects(2);
    take.objects[1].parentIndex = 0;
    take.objects[0].transform.setTranslationAtFrameIndex(0, 0, 1, 0, KeyFrameSequence::Linear);
    take.objects[1].transform.setTranslationAtFrameIndex(0, 0, 0, 0, KeyFrameSequence::Linear);
    // Object 1 moves linearly from x = 0 to x = 4 over 20 frames, 0.2 per frame: 0.5 s is frame 5
    // and x = 1, 1.5 s is frame 15 and x = 3.
    take.objects[1].transform.setTranslationAtFrameIndex(20, 4, 0, 0, KeyFrameSequence::Linear);
    double atTime[16], atFrame[16];
    ASSERT_TRUE(take.evaluateGlobalTransformDouble(1, 0.5, atTime));
    ASSERT_TRUE(take.evaluateGlobalTransformDoubleAtFrame(1, 5.0, atFrame));
    // Exact equality is intended: 0.5 x 10 is exactly 5.0, so both calls evaluate the same frame.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(atTime[k], atFrame[k]) << k;
    EXPECT_DOUBLE_EQ(atTime[12], 1.0);
    EXPECT_DOUBLE_EQ(atTime[13], 1.0) << "the parent's translation";
    const matrix narrowed = take.evaluateGlobalTransform(1, 1.5);
    EXPECT_FLOAT_EQ(narrowed.m[12], 3.0f);
    EXPECT_EQ(narrowed, take.evaluateGlobalTransformAtFrame(1, 15.0));

    // A rate of 0 or NaN is not an error: frame 0 is evaluated, where x is 0, and the call returns
    // true. A bad index or a time that is not finite fails and logs the message given.
    const struct {
        const char* name;
        float fps;
        uint32_t index;
        double time;
        bool ok;
        float x;  // translation x of the result
        const char* message;
    } cases[] = {
        {"no frame rate: frame 0", 0.0f, 1, 1.5, true, 0.0f, nullptr},
        {"NaN frame rate: frame 0", std::nanf(""), 1, 1.5, true, 0.0f, nullptr},
        {"bad index", 10.0f, 2, 0.5, false, 0.0f, "ImportedAnimation::evaluateGlobalTransformDouble no object at index 2"},
        {"NaN time", 10.0f, 1, std::nan(""), false, 0.0f, "gives no frame"},
        {"infinite time", 10.0f, 1, INFINITY, false, 0.0f, "gives no frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly, so the keys and the frame count stay as they are and only the conversion
        // from time to frame changes.
        take.fps = c.fps;
        AnimLogWatch log;
        // The matrix form has no return flag, so the identity is its sign of failure; the double
        // form is called with the same input to check the flag.
        const matrix m = take.evaluateGlobalTransform(c.index, c.time);
        double d[16];
        EXPECT_EQ(take.evaluateGlobalTransformDouble(c.index, c.time, d), c.ok);
        EXPECT_FLOAT_EQ(m.m[12], c.x);
        if (!c.ok) {
            EXPECT_EQ(m, matrix()) << "the identity";
        }
        if (c.message) {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        }
    }
}

// One take of 100 frames at 10 fps: object 0 a still root, object 1 below it moving only at
// frames 10 and 20 (step keys), object 2 below 1 and still itself.
ImportedAnimationSet importedCacheSet()
{
    ImportedAnimationSet set;
    set.setNumAnimations(1);
    ImportedAnimation& a = set.animations[0];
    // 9.9 s at 10 fps is 99 steps, and with both ends counted 100 frames.
    a.setPlaybackTiming(0, 9.9, 10.0f);
    a.allocObjects(3);
    for (uint32_t o = 0; o < 3; ++o) {
        a.objects[o].fps = 10.0f;
        a.objects[o].nodeIndex = a.objects[o].targetIndex = o;
        // Object 0 names itself, which does not lead up and so makes it a root; each later object
        // hangs below the one before it.
        a.objects[o].parentIndex = o == 0 ? 0 : o - 1;
    }
    a.objects[0].transform.setTranslationAtFrameIndex(0, 1, 0, 0, KeyFrameSequence::Linear);
    // Step keys hold y at 0, 10 and 20 from these frames on, so the world matrix takes just three
    // values over the take.
    for (uint32_t f : {0u, 10u, 20u})
        a.objects[1].transform.setTranslationAtFrameIndex(f, 0, double(f), 0, KeyFrameSequence::Step);
    a.objects[2].transform.setScaleAtFrameIndex(0, 1, -0.5, 1, KeyFrameSequence::Linear);
    // Called after the last key, so the set is returned with its caches filled.
    set.cacheAllWorldTransforms();
    return set;
}

TEST(ImportedAnimationSet, WorldCachesKeepOneMatrixPerChange)
{
    ImportedAnimationSet set = importedCacheSet();
    const ImportedAnimation& a = set.animations[0];
    ASSERT_EQ(a.frameCount, 100u);
    const AnimatedTransform::CachedTransforms& still = a.objects[0].cachedGlobalTransform.cache;
    // A still object stores one matrix, and all 100 frames map to entry 0.
    EXPECT_EQ(still.cachedFrames, std::vector<uint32_t>{0});
    ASSERT_EQ(still.frameToMatrix.size(), 100u);
    EXPECT_EQ(std::count(still.frameToMatrix.begin(), still.frameToMatrix.end(), 0u), 100);
    // Object 2 has no moving keys, but its world matrix changes with its parent's, so it needs the
    // same three entries. Frame 15 maps to entry 1, made at frame 10, and three matrices of 12
    // numbers each make 36.
    for (uint32_t o : {1u, 2u}) {
        const AnimatedTransform::CachedTransforms& c = a.objects[o].cachedGlobalTransform.cache;
        EXPECT_EQ(c.cachedFrames, (std::vector<uint32_t>{0, 10, 20})) << "object " << o << " follows its parent";
        EXPECT_EQ(c.frameToMatrix[15], 1u);
        EXPECT_EQ(c.matrices.size(), 36u);
    }
    // The hash follows the cached pose, parents included: equal while the parent's step key holds,
    // different once frame 20 moves it. An object that does not exist hashes to 0.
    EXPECT_EQ(a.getObjectAnimationHashAtFrame(2, 11), a.getObjectAnimationHashAtFrame(2, 19));
    EXPECT_NE(a.getObjectAnimationHashAtFrame(2, 19), a.getObjectAnimationHashAtFrame(2, 20));
    EXPECT_EQ(a.getObjectAnimationHashAtFrame(3, 0), 0u);
    // One key in each of three channels for object 0, three in each of three for object 1, and one
    // in each of three for object 2: 3 + 9 + 3.
    EXPECT_EQ(set.totalKeyFramesUsed(), 15u);

    // Posing: 1.5 s is frame 15, at the key of frame 10, in scene units.
    set.setScale(2.0f);
    matrix m;
    EXPECT_TRUE(set.getAnimatedTransform(0, 2, 1.5, m, false, false));
    // x is the root's 1 and y the parent's 10, both times the scale of 2. The object's own y scale
    // of -0.5 stays as it is.
    EXPECT_FLOAT_EQ(m.m[12], 2.0f);
    EXPECT_FLOAT_EQ(m.m[13], 20.0f);
    EXPECT_FLOAT_EQ(m.m[5], -0.5f);
    // Spoils the matrix first, so that an identity afterwards proves the call wrote it.
    m.m[0] = 9;
    EXPECT_TRUE(set.getAnimatedTransform(1, 2, 1.5, m, false, false)) << "no such take: the identity";
    EXPECT_EQ(m, matrix());
    m.m[0] = 9;
    // A missing object fails, unlike a missing take above, though both give the identity.
    EXPECT_FALSE(set.getAnimatedTransform(0, 3, 1.5, m, false, false));
    EXPECT_EQ(m, matrix());

    // A take without frames caches one identity matrix.
    set.animations[0].frameCount = 0;
    // The caches are rebuilt because the frame count changed. With frames, object 1 would inherit
    // x = 1 from the root at frame 0; without any, it gets the plain identity.
    set.cacheAllWorldTransforms();
    EXPECT_EQ(a.objects[1].cachedGlobalTransform.cache.cachedFrames, std::vector<uint32_t>{0});
    EXPECT_EQ(a.objects[1].cachedGlobalTransform.getCachedMatrixAtFrameIndex(0), matrix());
}

// A duplicated part poses as its original in every take, and the original keeps its keys.
TEST(ImportedAnimationSet, ADuplicatedPartPosesAsItsOriginal)
{
    ImportedAnimationSet set = importedCacheSet();
    set.animations.push_back(ImportedAnimation());  // a second take without the part
    set.animations[0].objects[1].realName = "Arm";
    set.animations[0].objects[2].complexJoint = true;
    set.animations[0].objects[2].preRotation[2] = 30.0f;
    // A value no copy can get here, so that a later 3 must have been written by the call.
    uint32_t made = 99;
    {
        AnimLogWatch log;
        // The takes are not handled as all or nothing: the first one gains its copy at index 3
        // although the call fails on the second.
        EXPECT_FALSE(set.createDuplicatePart(1, made)) << "the second take lacks it";
        EXPECT_NE(log.text().find("ImportedAnimation::createDuplicatePart - bad index 1 may exceed 0"),
                  std::string::npos);
    }
    EXPECT_EQ(made, 3u) << "the take that has the part keeps its copy";
    set.animations.pop_back();
    // Object 2 becomes index 4, after the copy made by the failed call. It keeps the original's
    // parent, object 1, and is not moved below the copied arm at index 3.
    ASSERT_TRUE(set.createDuplicatePart(2, made));
    EXPECT_EQ(made, 4u);
    const ImportedAnimation& a = set.animations[0];
    ASSERT_EQ(a.objects.size(), 5u);
    EXPECT_EQ(a.objects[3].realName, "ArmCopy");
    EXPECT_EQ(a.objects[3].nodeIndex, 3u);
    EXPECT_EQ(a.objects[3].targetIndex, 3u);
    EXPECT_EQ(a.objects[4].parentIndex, 1u);
    // Equal and non-zero counts show that the keys were copied, not moved out of the original.
    EXPECT_EQ(a.objects[1].transform.totalKeyFramesUsed(), a.objects[3].transform.totalKeyFramesUsed());
    EXPECT_GT(a.objects[1].transform.totalKeyFramesUsed(), 0u);
    // At 10 fps these are frames 0, 15 and 25: on the first key, between two step keys and past
    // the last one.
    for (const double time : {0.0, 1.5, 2.5}) {
        for (const auto& [original, copy] : {std::pair<uint32_t, uint32_t>{1, 3}, {2, 4}}) {
            matrix want, got;
            ASSERT_TRUE(set.getAnimatedTransform(0, original, time, want, false, false));
            ASSERT_TRUE(set.getAnimatedTransform(0, copy, time, got, false, false));
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(got.m[k], want.m[k], 1e-6) << "time " << time << " part " << original << " element " << k;
        }
    }
}

TEST(ImportedAnimationSet, VisibleUnlessAScaleComponentIsZero)
{
    ImportedAnimationSet set = importedCacheSet();
    ImportedObjectAnimation& r = set.animations[0].objects[1];
    struct Case {
        const char* name;
        double scale[3];
        bool visible;
    };
    const Case cases[] = {
        {"unit", {1, 1, 1}, true},
        {"negative", {1, -0.5, 1}, true},
        {"zero", {1, 1, 0}, false},
        {"negative zero", {-0.0, 1, 1}, false},
    };
    for (const Case& c : cases) {
        // Each case replaces the key at frame 30, which is the 3.0 s asked for below. The caches
        // are not rebuilt in between, and the answer must still follow the new key.
        r.transform.setScaleAtFrameIndex(30, c.scale[0], c.scale[1], c.scale[2], KeyFrameSequence::Step);
        EXPECT_EQ(set.isVisibleAtTime(0, 1, 3.0), c.visible) << c.name;
    }
    // The last case left a scale of -0.0, 1, 1 at frame 30. Frame 5 comes before that key and
    // takes its value, so the object is hidden there too.
    EXPECT_FALSE(set.isVisibleAtTime(0, 1, 0.5)) << "before the only key: its scale";
    EXPECT_TRUE(set.isVisibleAtTime(0, 0, 3.0)) << "no scale keys: 1";
    // An unknown take or object counts as visible, so a bad index does not make things disappear.
    EXPECT_TRUE(set.isVisibleAtTime(4, 1, 3.0)) << "no such take";
    EXPECT_TRUE(set.isVisibleAtTime(0, 9, 3.0)) << "no such object";
}

// A Z-up file: its y goes to our -z, its z to our y. Plain children of the root carry the
// conversion in their channels; a complex joint's channels are the file's own, so the
// conversion is applied once, after the joint below the root, and inherited from there.
TEST(ImportedAnimation, AxisMatrixConvertsComplexJointsBelowTheRoot)
{
    ImportedAnimation a;
    // Entry k says which of our axes the file's axis k becomes, and with which sign. For k = 1
    // that is axis 2 with -1, so column 1 of the matrix is (0, 0, -1).
    const int32_t axes[3] = {0, 2, 1}, signs[3] = {1, -1, 1};
    a.setSceneAxes(axes, signs);
    const double expected[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(a.axisMatrix.m[k], expected[k]) << k;
    const int32_t damaged[3] = {0, 1, 7};
    ImportedAnimation d;
    d.setSceneAxes(damaged, signs);
    EXPECT_EQ(d.axisMatrix.m[8] + d.axisMatrix.m[9] + d.axisMatrix.m[10], 0.0) << "no row 7: the column stays zero";

    a.allocObjects(4);
    for (uint32_t o = 0; o < 4; ++o)
        a.objects[o].nodeIndex = a.objects[o].targetIndex = o;
    a.objects[1].complexJoint = true;  // below the root
    a.objects[1].transform.setTranslationAtFrameIndex(0, 0, 0, 5, KeyFrameSequence::Linear);
    a.objects[2].transform.setTranslationAtFrameIndex(0, 0, 5, 0, KeyFrameSequence::Linear);  // converted already
    a.objects[3].complexJoint = true;  // below the complex joint
    a.objects[3].parentIndex = 1;
    a.objects[3].transform.setTranslationAtFrameIndex(0, 1, 0, 1, KeyFrameSequence::Linear);
    // Object 1's file translation (0, 0, 5) converts to (0, 5, 0). Object 2 is converted already
    // and must stay; a second conversion would give (0, 0, -5). Object 3 adds up in file axes
    // first, (1, 0, 1) + (0, 0, 5) = (1, 0, 6), and the one conversion inherited from object 1
    // makes that (1, 6, 0).
    const struct {
        uint32_t object;
        double t[3];
    } cases[] = {{1, {0, 5, 0}}, {2, {0, 5, 0}}, {3, {1, 6, 0}}};
    for (const auto& c : cases) {
        double m[16];
        ASSERT_TRUE(a.evaluateGlobalTransformDoubleAtFrame(c.object, 0, m));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m[12 + k], c.t[k], 1e-12) << "object " << c.object << " axis " << k;
    }
}

}  // namespace
}  // namespace qorv
