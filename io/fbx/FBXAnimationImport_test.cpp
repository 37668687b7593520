/*
 * Runs gtest cases that load FBX animation through FBXReader and check the records it leaves in an
 * ImportedAnimationSet. Scenes come either from fixture files on disk or from ASCII text put
 * together by small string helpers and read through a memory stream. A test loads with animation
 * switched on, finds objects by node name, then compares channels, deformers and cached matrices
 * under the same object index in the reader and in the set. Expected log messages are found by
 * noting the log's length before the load and searching the text added after it. The shared
 * rest-placement check ties frame 0 of an animation to the static transform that the reader
 * computes.
 */
#include "io/fbx/FBXReader.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "io/fbx/FBXDocument.h"
#include "anim/ImportedAnimationSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace qorv {
namespace {

// The macro has to expand to a string naming the fixture directory, without a trailing slash. The
// returned string is a temporary, yet passing its c_str() straight into a load call is fine
// because the temporary lives until that full expression ends.
std::string fixturePath(const char* name) { return std::string(LANTRIX_FBX_FIXTURES) + "/" + name; }

// Returns the text logged after an offset taken earlier with logSize(). The size test comes first
// because substr throws when the offset lies past the end; a log that has not grown gives an empty
// string, and a find on that simply fails.
std::string logSince(size_t from) {
    std::string log;
    Log::getBuffer(log, false);
    return log.size() > from ? log.substr(from) : std::string();
}

// Take this before the load under test. Without the offset, a message left by an earlier test or
// loop pass could satisfy a search meant for the current one.
size_t logSize() {
    std::string log;
    Log::getBuffer(log, false);
    return log.size();
}

// Linear search that returns the first object whose node has this name, so names looked up in a
// scene should be unique. Objects without a node are passed over before the name is read. A miss
// records a non-fatal failure with the name and returns 0, so the test runs on with object 0 and
// later failures may only follow from this one.
uint32_t indexOf(const FBXReader& reader, const char* name) {
    for (uint32_t i = 0; i < reader.getNumObjects(); ++i)
        if (reader.getObject(i)->node && reader.getObject(i)->node->name == name)
            return i;
    ADD_FAILURE() << name;
    return 0;
}

// Leaves the other parameters at their defaults. The flag matters: with it false the load still
// succeeds but the set stays empty, which the last test checks.
FBXImportParams animated() {
    FBXImportParams params;
    params.loadAnimation = true;
    return params;
}

// The downcast is unchecked, so the deformer kind passed here must agree with the type cast to. A
// null result stays null through static_cast, and callers test for it before use.
AnimationDeformerSkeleton* skeletonOf(const ImportedAnimationSet& set, uint32_t object) {
    return static_cast<AnimationDeformerSkeleton*>(set.getAnimationDeformer(object, kSkeletonDeformer));
}

AnimationDeformerBlendShapes* blendShapesOf(const ImportedAnimationSet& set, uint32_t object) {
    return static_cast<AnimationDeformerBlendShapes*>(set.getAnimationDeformer(object, kBlendShapeDeformer));
}

// Uses EXPECT and a separate bounds test because gtest's ASSERT macros return without a value and
// so only compile in void functions. An index past the table is reported and gives a default
// AffineD instead of an out-of-range read.
AffineD tableMatrix(const ImportedAnimationSet& set, uint32_t index) {
    AffineD m;
    EXPECT_LT(index, set.matrixTable().size());
    if (index < set.matrixTable().size())
        m = AffineD(set.matrixTable()[index]);
    return m;
}

// Evaluates in double precision, not from the cached float matrices, so skinning sums built on it
// do not pick up float rounding. The 16 values are copied in order, so the evaluator and AffineD
// have to share one element layout.
AffineD globalAt(const ImportedAnimation& a, uint32_t object, uint32_t frame) {
    double d[16];
    EXPECT_TRUE(a.evaluateGlobalTransformDoubleAtFrame(object, frame, d));
    AffineD m;
    std::copy(d, d + 16, m.m);
    return m;
}

// Every object's cached world transform at frame 0 is where the static import puts it
// (but for nodes the joint solver could not rebuild: their plain channels cannot hold a
// skewed transform).
void expectFirstFrameMatchesRestPlacement(const FBXReader& reader, const ImportedAnimationSet& set) {
    // The set must hold at least one animation. Object 0 is left out and the loop starts at 1. The
    // ASSERT macros below leave only this helper, so the calling test carries on after a failure
    // here.
    const ImportedAnimation& a = set.animations[0];
    FBXImportParams params;
    for (uint32_t o = 1; o < reader.getNumObjects(); ++o) {
        if (reader.getObject(o)->solverMismatch)
            continue;
        AffineD rest;
        ASSERT_TRUE(reader.getDefaultTransform(o, rest, params));
        const matrix cached = a.objects[o].cachedGlobalTransform.getCachedMatrixAtFrameIndex(0);
        // One matrix per frame is required even for objects that never move, so the cache can be
        // indexed by frame without a special case for still objects.
        ASSERT_EQ(a.objects[o].cachedGlobalTransform.cache.frameToMatrix.size(), size_t(a.frameCount));
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(cached.m[k], rest.m[k], 1e-4)
                << a.objects[o].realName << " element " << k;
    }
}

TEST(FBXAnimationImport, TwoBoneRig) {
    // Both files must give identical records, so the same expectations run on each. The trace adds
    // the file name to a failure message, and the reader and set are new in each pass, so nothing
    // carries over.
    for (const char* file : {"rig7400.fbx", "rig7400ascii.fbx"}) {
        SCOPED_TRACE(file);
        size_t before = logSize();
        FBXReader reader;
        ImportedAnimationSet set;
        ASSERT_TRUE(reader.loadFBXFile(fixturePath(file).c_str(), &set, animated(), true, 1.0f, false));
        EXPECT_NE(logSince(before).find("Animation 0 - Rig|RigAction - 61 frames"), std::string::npos);
        EXPECT_EQ(reader.animationTarget(), &set);
        EXPECT_TRUE(reader.isAnimated());
        ASSERT_EQ(set.getNumAnimations(), 1u);
        const ImportedAnimation& a = set.animations[0];
        EXPECT_EQ(a.name, "Rig|RigAction");
        EXPECT_EQ(a.frameCount, 61u);
        EXPECT_EQ(a.fps, 30.0f);
        // Records and reader objects correspond one to one. That is what lets an index found in
        // the reader be used directly on a.objects here and in the other tests.
        ASSERT_EQ(a.objects.size(), reader.getNumObjects());

        uint32_t body = indexOf(reader, "Body"), bone1 = indexOf(reader, "Bone1"), bone2 = indexOf(reader, "Bone2");
        const ImportedObjectAnimation& b2 = a.objects[bone2];
        EXPECT_EQ(b2.parentIndex, bone1);
        EXPECT_EQ(b2.kind, "Node");
        EXPECT_EQ(a.objects[body].kind, "Mesh");
        EXPECT_EQ(b2.frameCount, 61u);
        // Keyed every frame where it moves; constant channels are reduced to one key.
        const AnimatedTransform& t = b2.transform;
        // Bone2 turns evenly from 0 to 90 degrees over 60 intervals, which is 1.5 degrees a frame:
        // frame 30 gives 45 and frame 60, the last of the 61, gives 90.
        EXPECT_EQ(t.channels[AnimatedTransform::RZ].numKeyFrames(), 61u);
        EXPECT_NEAR(t.channels[AnimatedTransform::RZ].valueAtFrame(30, 0), 45.0, 1e-9);
        EXPECT_NEAR(t.channels[AnimatedTransform::RZ].valueAtFrame(60, 0), 90.0, 1e-9);
        EXPECT_EQ(t.channels[AnimatedTransform::TY].numKeyFrames(), 1u);
        EXPECT_NEAR(t.channels[AnimatedTransform::TY].valueAtFrame(30, 0), 2.0, 1e-9);
        EXPECT_NEAR(t.channels[AnimatedTransform::SX].valueAtFrame(0, 0), 1.0, 1e-9);
        for (const KeyFrameSequence& c : a.objects[bone1].transform.channels)
            EXPECT_EQ(c.numKeyFrames(), 1u);
        EXPECT_TRUE(reader.getObject(bone2)->hasKeyframes);
        EXPECT_FALSE(reader.getObject(bone1)->hasKeyframes);

        // Two clusters, each vertex fully on one of them: not the single-cluster rigid case,
        // so the rest buffers are kept.
        const AnimationDeformerSkeleton* s = skeletonOf(set, body);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(a.objects[body].deformer, 0);
        ASSERT_EQ(s->numClusters(), 2u);
        EXPECT_EQ(s->clusters[0].linkIndex, int32_t(bone1));
        EXPECT_EQ(s->clusters[0].name, "Bone1");
        EXPECT_EQ(s->clusters[1].linkIndex, int32_t(bone2));
        // The clusters split the mesh 6 + 4 = 10 vertices with no overlap, which agrees with the
        // 30 rest position floats checked below, three for each vertex.
        EXPECT_EQ(s->clusters[0].vertices.size(), 6u);
        EXPECT_EQ(s->clusters[1].vertices.size(), 4u);
        // Element (1, 3) is the Y translation. Bone2 sits 2 units along Y, so the inverse of its
        // bind carries -2 to bring a point back into the joint's own space.
        EXPECT_DOUBLE_EQ(tableMatrix(set, s->clusters[1].inverseJointBind)(1, 3), -2.0);
        EXPECT_FALSE(s->rigid);
        EXPECT_EQ(s->restPositions.size(), 30u);
        EXPECT_EQ(blendShapesOf(set, body), nullptr);
        expectFirstFrameMatchesRestPlacement(reader, set);
    }
}

// The rig's skin, posed on the CPU from the imported records, against the script's own
// numpy computation of frame 30 (Z-up file: bones moving and turning, blended weights).
TEST(FBXAnimationImport, SkinningTheRecordsMatchesTheReferencePose) {
    FBXReader reader;
    ImportedAnimationSet set;
    size_t before = logSize();
    ASSERT_TRUE(reader.loadFBXFile(fixturePath("skin7400.fbx").c_str(), &set, animated(), true, 1.0f, false));
    EXPECT_NE(logSince(before).find("Animation 0 - Rig|RigAction - 61 frames"), std::string::npos);
    const ImportedAnimation& a = set.animations[0];
    ASSERT_EQ(a.frameCount, 61u);
    const uint32_t body = indexOf(reader, "Body");
    const AnimationDeformerSkeleton* s = skeletonOf(set, body);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->numClusters(), 2u);
    EXPECT_FALSE(s->rigid);
    // Both clusters bind the same mesh: one table entry.
    EXPECT_EQ(s->clusters[0].worldMatrix, s->clusters[1].worldMatrix);
    expectFirstFrameMatchesRestPlacement(reader, set);
    // The cache holds every frame, moving or still (scene scale 1 here).
    for (uint32_t o = 0; o < a.objects.size(); ++o) {
        double world[16];
        ASSERT_TRUE(a.evaluateWorldTransformDoubleAtFrame(o, 45, world));
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(a.objects[o].cachedGlobalTransform.getCachedMatrixAtFrameIndex(45).m[k], world[k], 1e-5)
                << a.objects[o].realName;
    }

    std::vector<double> reference;
    std::ifstream in(fixturePath("skin7400_frame30.txt"));
    // Reading stops at the end of the file or at the first token that is not a number. A file that
    // cannot be opened leaves the vector empty, and the size check of 30 (10 points of 3
    // coordinates) catches both.
    for (double v; in >> v;)
        reference.push_back(v);
    ASSERT_EQ(reference.size(), 30u);
    const MeshSkinBuffer& buffer = reader.getObject(body)->skinBuffer;
    ASSERT_GT(buffer.vertexCount, 0u);
    ASSERT_EQ(s->restPositions.size(), size_t(buffer.vertexCount) * 3);

    // Bounding box of the rest positions; k % 3 picks the axis from the packed x, y, z floats. The
    // starting bounds are far outside the data, so the first vertex replaces them.
    double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
    for (size_t k = 0; k < s->restPositions.size(); ++k) {
        low[k % 3] = std::min(low[k % 3], double(s->restPositions[k]));
        high[k % 3] = std::max(high[k % 3], double(s->restPositions[k]));
    }
    const double size = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                                  (high[2] - low[2]) * (high[2] - low[2]));
    // The diagonal scales the tolerance used at the end, so a box of size 10 allows 0.01.
    // Requiring more than 1 shows that the rest positions are spread out and not collapsed onto
    // one point.
    ASSERT_GT(size, 1.0);

    // Both arrays start at zero because the clusters add into them: a vertex shared by two joints
    // receives a weighted part from each.
    std::vector<double> posed(size_t(buffer.vertexCount) * 3, 0.0), weights(buffer.vertexCount, 0.0);
    for (const SkinCluster& c : s->clusters) {
        ASSERT_GE(c.linkIndex, 0);
        // Read right to left: the mesh's bind-time world matrix takes a rest point to world space,
        // the inverse joint bind takes it into the joint's space, and the joint's global transform
        // at frame 30 puts it in its new place. Matrix products do not commute, so the order has
        // to stay.
        const AffineD move = globalAt(a, uint32_t(c.linkIndex), 30) * tableMatrix(set, c.inverseJointBind) *
                               tableMatrix(set, c.worldMatrix);
        for (size_t k = 0; k < c.vertices.size(); ++k) {
            const uint32_t v = c.vertices[k];
            ASSERT_LT(v, buffer.vertexCount);
            const double rest[3] = {s->restPositions[v * 3], s->restPositions[v * 3 + 1], s->restPositions[v * 3 + 2]};
            double p[3];
            FBXMatrices::transformPoint(move, rest, p);
            for (int i = 0; i < 3; ++i)
                posed[v * 3 + i] += c.weights[k] * p[i];
            weights[v] += c.weights[k];
        }
    }
    for (uint32_t v = 0; v < buffer.vertexCount; ++v) {
        // A control point can be split into several buffer vertices, so the reference is looked up
        // through the source index and not by v. The bound of 10 keeps p * 3 + 2 within the 30
        // values.
        const uint32_t p = buffer.sourceControlPoint[v];
        ASSERT_LT(p, 10u);
        // The weights must add up to 1 for the sum to be a true blend. With weights 0.6 and 0.3,
        // for instance, the posed point would be drawn a tenth of the way towards the origin.
        EXPECT_NEAR(weights[v], 1.0, 1e-6);
        double expected[3];
        FBXMatrices::transformPoint(reader.axisMatrix(), &reference[p * 3], expected);  // the records are Y-up
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(posed[v * 3 + i], expected[i], 1e-3 * size) << "vertex " << v << " axis " << i;
    }
}

// One cluster that holds every vertex needs no blending, so a single matrix can place the whole
// mesh. The importer marks the deformer rigid and leaves the rest and link arrays empty; code that
// reads them has to test the flag or the sizes first.
TEST(FBXAnimationImport, SingleClusterOverEveryVertexIsRigid) {
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(reader.loadFBXFile(fixturePath("skinrigid7400.fbx").c_str(), &set, animated(), true, 1.0f, false));
    const AnimationDeformerSkeleton* s = skeletonOf(set, indexOf(reader, "Body"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->numClusters(), 1u);
    EXPECT_TRUE(s->rigid);
    EXPECT_TRUE(s->restPositions.empty());
    EXPECT_TRUE(s->restNormals.empty());
    EXPECT_TRUE(s->linkStart.empty());
}

TEST(FBXAnimationImport, ShapeKeyTargetAndWeights) {
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(reader.loadFBXFile(fixturePath("shape7400.fbx").c_str(), &set, animated(), true, 1.0f, false));
    const uint32_t face = indexOf(reader, "Face");
    const AnimationDeformerBlendShapes* d = blendShapesOf(set, face);
    ASSERT_NE(d, nullptr);
    // The deformer field is an index, so 0 means the first deformer and not the lack of one.
    EXPECT_EQ(set.animations[0].objects[face].deformer, 0);
    EXPECT_EQ(d->vertexCount, 100u);
    ASSERT_EQ(d->targets.size(), 2u);  // the base entry and the shape
    EXPECT_TRUE(d->targets[0].vertices.empty());
    const ImportedTargetBlendShape& t = d->targets[1];
    ASSERT_EQ(t.vertices.size(), 10u);
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ(t.positions[k * 3 + 2], 1.0f);  // absolute: the grid is at z = 0
    ASSERT_EQ(d->animations.size(), 1u);
    ASSERT_EQ(d->animations[0].channels.size(), 1u);
    const ImportededBlendShapeChannel& c = d->animations[0].channels[0];
    // The channel refers to target 1 because entry 0 is the empty base. Weights are percentages as
    // in the file, not fractions: 0 at the first key, 50 at frame 30 and 100 at the last.
    EXPECT_EQ(c.targets, (std::vector<uint32_t>{1}));
    ASSERT_EQ(c.weight.numKeyFrames(), 61u);
    EXPECT_DOUBLE_EQ(c.weight.keys().front().value, 0.0);
    EXPECT_NEAR(c.weight.valueAtFrame(30, -1), 50.0, 1e-4);
    EXPECT_DOUBLE_EQ(c.weight.keys().back().value, 100.0);
    // 100 vertices of 3 floats. The rest array covers the whole grid although the shape lists just
    // the 10 vertices that it moves.
    EXPECT_EQ(d->restPositions.size(), 300u);
    EXPECT_FALSE(d->restFromSkeleton);
}


// An ASCII scene at 30 fps with a 2 s stack (id 900, layer 901) around the given objects;
// connections as given plus the stack's own.
std::string sceneWithStack(const std::string& objects, const std::string& connections) {
    return "; FBX 7.4.0 project file\nGlobalSettings: {\n Properties70: {\n"
           "  P: \"TimeMode\", \"enum\", \"\", \"\",6\n }\n}\nObjects: {\n" +
           objects +
           " AnimationStack: 900, \"AnimStack::Take\", \"\" {\n  Properties70: {\n"
           "   P: \"LocalStart\", \"KTime\", \"Time\", \"\",0\n"
           "   P: \"LocalStop\", \"KTime\", \"Time\", \"\",92372316000\n  }\n }\n"
           " AnimationLayer: 901, \"AnimLayer::Base\", \"\" {\n }\n}\nConnections: {\n" +
           connections + " C: \"OO\",901,900\n}\n";
}

// The name gets the "Model::" prefix used in the file, while lookups through indexOf use the bare
// name. props is a run of complete property lines, such as those from vector3 and integer, or an
// empty string.
std::string model(int id, const char* name, const char* kind, const std::string& props) {
    return " Model: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + kind + "\" {\n  Properties70: {\n" +
           props + "  }\n }\n";
}

// std::to_string writes six decimals: 30 becomes 30.000000, but a value such as 0.0000001 would be
// written as zero. Keep test values coarser than that.
std::string vector3(const char* name, double x, double y, double z) {
    return std::string("   P: \"") + name + "\", \"Vector3D\", \"Vector\", \"\"," + std::to_string(x) + "," +
           std::to_string(y) + "," + std::to_string(z) + "\n";
}

std::string integer(const char* name, int v) {
    return std::string("   P: \"") + name + "\", \"enum\", \"\", \"\"," + std::to_string(v) + "\n";
}

// A linear curve from a to b over the stack's 2 s.
std::string linearCurve(int id, double a, double b) {
    return " AnimationCurve: " + std::to_string(id) + ", \"AnimCurve::\", \"\" {\n  KeyTime: *2 {\n   a: 0,92372316000\n  }\n"
           "  KeyValueFloat: *2 {\n   a: " + std::to_string(a) + "," + std::to_string(b) + "\n  }\n"
           "  KeyAttrFlags: *1 {\n   a: 4\n  }\n  KeyAttrDataFloat: *4 {\n   a: 0,0,0,0\n  }\n"
           "  KeyAttrRefCount: *1 {\n   a: 2\n  }\n }\n";
}

// The first id is the child and the second the parent it hangs under; parent 0 is the scene root.
// op() differs in that it attaches to a named property of the target and not to the object itself.
std::string oo(int from, int to) { return " C: \"OO\"," + std::to_string(from) + "," + std::to_string(to) + "\n"; }
std::string op(int from, int to, const char* property) {
    return " C: \"OP\"," + std::to_string(from) + "," + std::to_string(to) + ",\"" + property + "\"\n";
}

// The stream is built on the string's own bytes, so the text has to outlive the load. A temporary
// from sceneWithStack() qualifies, since it lasts until the calling expression ends.
bool loadText(FBXReader& reader, ImportedAnimationSet& set, const std::string& text) {
    MemoryReadStream stream(text.data(), int64_t(text.size()));
    return reader.loadFBXStream(stream, "fbx", &set, animated(), true, 1.0f, false);
}

// Lights and cameras get a fixed turn below their own transform (so their first frame is
// their rest placement); a camera whose focal length is keyed gets it as a custom channel.
TEST(FBXAnimationImport, LightsAndCamerasTurnAndFocalLengthIsKeyed) {
    const std::string objects =
        model(10, "Lamp", "Light", vector3("Lcl Translation", 1, 2, 3) + vector3("Lcl Rotation", 0, 30, 0)) +
        " NodeAttribute: 11, \"NodeAttribute::Lamp\", \"Light\" {\n }\n" +
        model(20, "Zoom", "Camera", vector3("Lcl Translation", -4, 0, 2)) +
        " NodeAttribute: 21, \"NodeAttribute::Zoom\", \"Camera\" {\n  Properties70: {\n" + integer("ApertureMode", 3) +
        "   P: \"FocalLength\", \"Number\", \"\", \"A\",20\n  }\n }\n" +
        " AnimationCurveNode: 30, \"AnimCurveNode::FocalLength\", \"\" {\n }\n" + linearCurve(31, 20, 50) +
        model(40, "Fixed", "Camera", "") +
        " NodeAttribute: 41, \"NodeAttribute::Fixed\", \"Camera\" {\n  Properties70: {\n" + integer("ApertureMode", 3) +
        "   P: \"FocalLength\", \"Number\", \"\", \"A\",35\n  }\n }\n";
    // The focal length is driven through a chain: curve 31 feeds curve node 30, which feeds the
    // property on camera attribute 21, and node 30 also belongs to layer 901. The target is the
    // attribute, not model 20, yet the resulting channel is expected on the model's record.
    const std::string connections = oo(11, 10) + oo(10, 0) + oo(21, 20) + oo(20, 0) + oo(41, 40) + oo(40, 0) +
                                    oo(30, 901) + op(30, 21, "FocalLength") + op(31, 30, "d|FocalLength") +
                                    op(10, 20, "LookAtProperty");
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(loadText(reader, set, sceneWithStack(objects, connections)));
    ASSERT_EQ(set.getNumAnimations(), 1u);
    const ImportedAnimation& a = set.animations[0];
    ASSERT_EQ(a.frameCount, 61u);

    // Expected fixed turn in degrees for each object: lights turn about X and cameras about Y.
    // Exact comparison works because these are stored constants and not computed angles.
    struct Case { const char* name; const char* kind; double turn[3]; };
    const Case cases[] = {{"Lamp", "Light", {-90, 0, 0}}, {"Zoom", "Camera", {0, -90, 0}}, {"Fixed", "Camera", {0, -90, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportedObjectAnimation& r = a.objects[indexOf(reader, c.name)];
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.radius, 1.0f);
        ASSERT_NE(r.extraTransform, nullptr);
        double t[3], rot[3], sc[3];
        r.extraTransform->valuesAtFrame(0, t, rot, sc);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(rot[k], c.turn[k]);
            EXPECT_EQ(t[k], 0.0);
            EXPECT_EQ(sc[k], 1.0);
        }
    }
    expectFirstFrameMatchesRestPlacement(reader, set);
    // The camera aims at the lamp; the others at themselves.
    EXPECT_EQ(a.objects[indexOf(reader, "Zoom")].targetIndex, indexOf(reader, "Lamp"));
    // With no look-at connection the target is the object's own index, so the field always refers
    // to a real object in this scene and needs no "none" value.
    EXPECT_EQ(a.objects[indexOf(reader, "Fixed")].targetIndex, indexOf(reader, "Fixed"));

    // The custom channel is looked up as "Focal Length", with a space, unlike the file's property
    // name. Its values follow the curve from 20 to 50: 20 + 30 / 2 = 35 at frame 30. The unkeyed
    // camera also has a focal length of 35 but gets no channel, so a plain value alone does not
    // create one.
    const KeyFrameSequence* zoom = a.objects[indexOf(reader, "Zoom")].findCustomProperty("Focal Length");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->numKeyFrames(), 61u);
    EXPECT_NEAR(zoom->valueAtFrame(30, 0), 35.0, 1e-4);
    EXPECT_NEAR(zoom->valueAtFrame(60, 0), 50.0, 1e-4);
    EXPECT_EQ(a.objects[indexOf(reader, "Fixed")].findCustomProperty("Focal Length"), nullptr);
}

// Which nodes keep their raw channels for the joint solver, and the log when the solver
// disagrees with the file (it reads every rotation as XYZ).
TEST(FBXAnimationImport, ComplexJointsAreKeptOnlyWhereTheyCanSkewAndTheSolverAgrees) {
    // A rotation combined with unequal scale, here (1, 2, 1), can leave axes that are no longer at
    // right angles, while the uniform (2, 2, 2) cannot. "Kept" turns about Z alone, so rotation
    // order has no effect on it; "Ordered" turns about three axes, where the order changes the
    // result.
    const std::string objects =
        model(10, "Stretched", "Null", vector3("Lcl Scaling", 1, 2, 1)) +
        model(11, "Kept", "Null", integer("InheritType", 2) + vector3("Lcl Rotation", 0, 0, 30) +
                                      vector3("Lcl Translation", 1, 0, 0)) +
        model(12, "Ordered", "Null", integer("InheritType", 2) + vector3("Lcl Rotation", 10, 20, 30) +
                                         integer("RotationActive", 1) + integer("RotationOrder", 5)) +
        model(13, "Pivoted", "Null", vector3("RotationPivot", 1, 0, 0) + vector3("Lcl Rotation", 0, 0, 45)) +
        model(20, "Even", "Null", vector3("Lcl Scaling", 2, 2, 2)) +
        model(21, "Unskewed", "Null", integer("InheritType", 2) + vector3("Lcl Rotation", 0, 0, 30)) +
        model(30, "Below", "Null", vector3("Lcl Translation", 0, 1, 0));
    const std::string connections = oo(10, 0) + oo(11, 10) + oo(12, 10) + oo(13, 20) + oo(20, 0) + oo(21, 20) +
                                    oo(30, 11);
    size_t before = logSize();
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(loadText(reader, set, sceneWithStack(objects, connections)));
    const std::string log = logSince(before);
    const ImportedAnimation& a = set.animations[0];

    // A mismatch and a kept joint exclude each other here: when the solver disagrees, the joint
    // falls back to plain channels and is logged. The rest-placement check at the end skips
    // "Ordered" because its mismatch flag is set.
    struct Case { const char* name; bool complex; bool mismatch; };
    const Case cases[] = {
        {"Kept", true, false},       // type 2, rotated, under a non-uniform scale
        {"Ordered", false, true},    // as above, but ZYX: the solver disagrees
        {"Pivoted", false, false},   // rest offsets alone do not keep it (a uniform parent)
        {"Unskewed", false, false},  // the parent's scale is uniform
        {"Below", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t o = indexOf(reader, c.name);
        EXPECT_EQ(a.objects[o].complexJoint, c.complex);
        EXPECT_EQ(reader.getObject(o)->complexTransform, c.complex);
        EXPECT_EQ(reader.getObject(o)->solverMismatch, c.mismatch);
        const uint32_t p = reader.getObject(o)->parentIndex;
        // The message is rebuilt with the names and indices of child and parent and stops before
        // the difference value, so the test does not depend on how that number is printed. The
        // comparison works both ways: joints without a mismatch must not be logged.
        const std::string text = std::string("TEST CASE - Unexpected joint case child ") + c.name + "(" +
                                 std::to_string(o) + ") parent " + reader.getObject(p)->node->name + "(" +
                                 std::to_string(p) + ") diff ";
        EXPECT_EQ(log.find(text) != std::string::npos, c.mismatch) << log;
    }
    // Lineage passes down from a kept joint: "Below" is plain itself but hangs under "Kept".
    // "Pivoted" has no kept joint above it.
    EXPECT_TRUE(reader.getObject(indexOf(reader, "Below"))->complexLineage);
    EXPECT_FALSE(reader.getObject(indexOf(reader, "Pivoted"))->complexLineage);
    // A kept joint stores its raw local channels.
    const AnimatedTransform& kept = a.objects[indexOf(reader, "Kept")].transform;
    EXPECT_NEAR(kept.channels[AnimatedTransform::RZ].valueAtFrame(0, 0), 30.0, 1e-9);
    EXPECT_NEAR(kept.channels[AnimatedTransform::TX].valueAtFrame(0, 0), 1.0, 1e-9);
    // Whatever the path, every object's first frame is its rest placement.
    expectFirstFrameMatchesRestPlacement(reader, set);
}

// A rigid skin keeps no vertices to blend: the mesh moves with its joint as a whole,
// through its own world matrix (the joint's times the bind matrix).
TEST(FBXAnimationImport, ARigidSkinMovesItsMeshWithTheJoint) {
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(reader.loadFBXFile(fixturePath("skinrigid7400.fbx").c_str(), &set, animated(), true, 1.0f, false));
    const uint32_t body = indexOf(reader, "Body"), bone = indexOf(reader, "Bone1");
    const AnimationDeformerSkeleton* s = skeletonOf(set, body);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->rigid);
    const matrix& bind = set.matrixTable().at(s->clusters[0].baseMatrix);
    matrix first;
    // Start, middle and end of the 2 s take, given in seconds and not in frames.
    for (double time : {0.0, 1.0, 2.0}) {
        matrix mesh, joint;
        ASSERT_TRUE(set.getAnimatedTransform(0, body, time, mesh, false, false));
        ASSERT_TRUE(set.getAnimatedTransform(0, bone, time, joint, false, false));
        // Only elements 12 to 14, the translation, carry the scale. Say the scale is 0.5 and an
        // unturned joint stands at x = 4 in the file: it reads 2, dividing gives 4, a bind offset
        // of 1 makes 5, and scaling gives 2.5. Without the division the result would be 1.5.
        joint.m[12] /= set.scale;  // the bind matrix is in file units; the scale applies last
        joint.m[13] /= set.scale;
        joint.m[14] /= set.scale;
        matrix expected = joint.mul44(bind);
        for (int k = 12; k < 15; ++k)
            expected.m[k] *= set.scale;
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(mesh.m[k], expected.m[k], 1e-4) << "time " << time << " element " << k;
        // The first pose is kept for the check after the loop, because mesh is local to each pass.
        if (time == 0.0)
            first = mesh;
    }
    matrix last;
    ASSERT_TRUE(set.getAnimatedTransform(0, body, 2.0, last, false, false));
    // Sums the absolute change over the 16 elements. The comparisons above would also hold for a
    // joint that stands still, so this shows that the fixture really moves.
    float moved = 0.0f;
    for (int k = 0; k < 16; ++k)
        moved += std::fabs(last.m[k] - first.m[k]);
    EXPECT_GT(moved, 0.1f) << "the joint moves over the take, and the mesh with it";
}

// A cluster bound away from where its joint stands at the first frame moves its mesh
// there: the joint's radius covers that reach.
TEST(FBXAnimationImport, ClusterReachRaisesTheJointRadius) {
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(reader.loadFBXFile(fixturePath("skinrigid7400.fbx").c_str(), &set, animated(), true, 1.0f, false));
    // The rigid fixture binds Bone1 half a unit below where it stands at frame 0.
    EXPECT_NEAR(set.animations[0].objects[indexOf(reader, "Bone1")].radius, 0.5f, 1e-5);
    // No cluster is linked to Bone2, so it has no reach to cover and its radius stays at zero.
    EXPECT_EQ(set.animations[0].objects[indexOf(reader, "Bone2")].radius, 0.0f);
    const uint32_t body = indexOf(reader, "Body");
    AffineD deformation;
    ASSERT_TRUE(reader.getClusterForLinearDeformation(body, 0, 0.0, deformation));
    // At time 0 the cluster shifts the mesh by 0.5 along Z, the same distance that appears as
    // Bone1's radius above.
    EXPECT_NEAR(deformation(2, 3), 0.5, 1e-9);
    size_t before = logSize();
    // The mesh has one cluster, so 0 is the only valid index. Asking for 1 returns false and logs
    // the index together with the count.
    EXPECT_FALSE(reader.getClusterForLinearDeformation(body, 1, 0.0, deformation));
    EXPECT_NE(logSince(before).find("FBXReader::getFirstClusterForLinearDeformation - cluster 1 exceeds 1"),
              std::string::npos);
}

TEST(FBXAnimationImport, WithoutATargetOrStacksNothingIsImported) {
    // The load itself must succeed in all three cases: a missing set, a cleared flag or a file
    // without stacks means no animation and is not an error.
    struct Case { const char* what; const char* file; bool withSet; bool loadAnimation; };
    const Case cases[] = {
        {"no set given", "rig7400.fbx", false, true},
        {"animation not asked for", "rig7400.fbx", true, false},
        {"no stacks", "cube7400.fbx", true, true},
    };
    for (const Case& c : cases) {
        FBXReader reader;
        ImportedAnimationSet set;
        FBXImportParams params;
        params.loadAnimation = c.loadAnimation;
        ASSERT_TRUE(reader.loadFBXFile(fixturePath(c.file).c_str(), c.withSet ? &set : nullptr, params, true, 1.0f, false));
        EXPECT_TRUE(set.animations.empty()) << c.what;
    }

    // A stack of no length is a pose: one frame.
    std::string text = "; FBX 7.4.0 project file\nObjects: {\n Model: 1, \"Model::M\", \"Null\" {\n }\n"
                       " AnimationStack: 2, \"AnimStack::Still\", \"\" {\n }\n}\nConnections: {\n C: \"OO\",1,0\n}\n";
    MemoryReadStream stream(text.data(), int64_t(text.size()));
    size_t before = logSize();
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(reader.loadFBXStream(stream, "fbx", &set, animated(), true, 1.0f, false));
    EXPECT_NE(logSince(before).find("Animation (Pose) 0 - Still - (1 frame)"), std::string::npos);
    ASSERT_EQ(set.animations.size(), 1u);
    EXPECT_EQ(set.animations[0].frameCount, 1u);

    // A span of 10^8 seconds is not sampled a frame at a time: the samples are capped.
    std::string huge = "; FBX 7.4.0 project file\nObjects: {\n Model: 1, \"Model::M\", \"Null\" {\n }\n"
                       " AnimationStack: 2, \"AnimStack::Long\", \"\" {\n  Properties70: {\n"
                       "   P: \"LocalStart\", \"KTime\", \"Time\", \"\",0\n"
                       "   P: \"LocalStop\", \"KTime\", \"Time\", \"\",4618615800000000000\n  }\n }\n}\n"
                       "Connections: {\n C: \"OO\",1,0\n}\n";
    MemoryReadStream hugeStream(huge.data(), int64_t(huge.size()));
    FBXReader longReader;
    // The limit has to be set before the load, since sampling takes place during it. It counts
    // samples over all objects together, so the frames for each one fall as the scene grows: 1000
    // / 2 = 500 here, with the root counted beside the model.
    longReader.setMaxAnimationSamples(1000);
    ImportedAnimationSet longSet;
    ASSERT_TRUE(longReader.loadFBXStream(hugeStream, "fbx", &longSet, animated(), true, 1.0f, false));
    ASSERT_EQ(longSet.animations.size(), 1u);
    EXPECT_EQ(longSet.animations[0].frameCount, 500u);  // 1000 samples over 2 objects
    EXPECT_EQ(longSet.animations[0].objects[1].frameCount, 500u);
}

}  // namespace
}  // namespace qorv
