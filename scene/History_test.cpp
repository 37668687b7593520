#include "scene/History.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/HistoryExtra.h"
#include "scene/RenderSceneObject.h"

#include "core/SerializerWrite.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct HistoryTest : ::testing::Test {
    void SetUp() override
    {
        History::getAndClearHint();
        History::getAndClearSecondaryHint();
    }
    void TearDown() override
    {
        History::getAndClearHint();
        History::getAndClearSecondaryHint();
        EventQueue::clearEvents();
    }
};

// Writes one block per value, labelled "B<value>", holding the value.
Function<void(Serializer&)> blocksOf(std::vector<uint32_t> values)
{
    return [values](Serializer& s) {
        for (uint32_t v : values) {
            WriteBlock block(Serializer::FieldLabel(("B" + std::to_string(v)).c_str()), s);
            block.write("v", v);
            block.commit();
        }
    };
}

std::string readAll(History& history, int32_t offset)
{
    HistoryReadStream* stream = history.revert(offset);
    if (!stream)
        return "<null>";
    std::string bytes((size_t)stream->length(), '\0');
    stream->read(bytes.data(), stream->length());
    History::finishRevert(stream);
    return bytes;
}

std::string bytesOf(const Function<void(Serializer&)>& writer)
{
    MemoryWriteStream out(256, 256);
    Serializer s(&out);
    writer(s);
    return std::string((const char*)out.data, (size_t)out.length());
}

TEST_F(HistoryTest, OnlyChangedSnapshotsBecomeStates)
{
    History history(1, 200);
    EXPECT_TRUE(history.pushIfModified(blocksOf({1, 2, 3})));
    History::setUndoHint("Pending");
    EXPECT_FALSE(history.pushIfModified(blocksOf({1, 2, 3})));
    EXPECT_EQ(History::nextFieldTag, "Pending");  // an unchanged push keeps the label
    EXPECT_EQ(history.getStateCount(), 1u);

    struct Case {
        const char* what;
        std::vector<uint32_t> values;
        uint64_t size;
    };
    const Case cases[] = {
        {"reordered", {2, 1, 3}, 0},   // every chunk shared, the order differs
        {"removed", {2, 1}, 0},        // fewer chunks
        {"changed", {2, 9}, 48},       // one new block (16 header + 16 field + 4 data... as written)
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(history.pushIfModified(blocksOf(c.values))) << c.what;
        if (c.size == 0)
            EXPECT_EQ(history.getCurrentState()->size, 0u) << c.what;
        else
            EXPECT_EQ(history.getCurrentState()->size, bytesOf(blocksOf({9})).size()) << c.what;
    }
    EXPECT_EQ(readAll(history, 0), bytesOf(blocksOf({2, 9})));
    EXPECT_EQ(readAll(history, -3), bytesOf(blocksOf({1, 2, 3})));
}

TEST_F(HistoryTest, TheLimitDropsTheOldestAndItTakesOverTheBytes)
{
    History history(1, 200);
    for (uint32_t i = 0; i < 201; ++i)
        ASSERT_TRUE(history.pushIfModified(blocksOf({7, i + 100})));
    EXPECT_EQ(history.getStateCount(), 200u);
    EXPECT_EQ(history.getCurrentIndex(), 199);
    const uint64_t one = bytesOf(blocksOf({7, 101})).size();
    EXPECT_EQ(history.getStateInfoAtIndex(1).size, bytesOf(blocksOf({102})).size());
    // The oldest state now carries its whole snapshot.
    EXPECT_EQ(readAll(history, -199), bytesOf(blocksOf({7, 101})));
    EXPECT_EQ(history.getCurrentIndex(), 0);
    EXPECT_NE(history.getSummary(false).find("Total Size:"), std::string::npos);
    (void)one;

    History none(1, 0);
    ASSERT_TRUE(none.pushIfModified(blocksOf({1})));
    ASSERT_TRUE(none.pushIfModified(blocksOf({2})));
    EXPECT_EQ(none.getStateCount(), 1u);
    EXPECT_EQ(readAll(none, -1), bytesOf(blocksOf({2})));  // every revert re-reads the one state
}

TEST_F(HistoryTest, LabelsComeFromThePendingHints)
{
    History history(1, 200);
    History cameraTrack(2, 200);
    history.pushIfModified(blocksOf({1}));
    cameraTrack.pushIfModified(blocksOf({1}));
    History::setUndoHint("First");
    History::setUndoHint("Second");
    history.pushIfModified(blocksOf({2}));
    History::setUndoHint("Replaced");
    History::forceUndoHint("Forced");
    History::suggestUndoHint("Suggested");
    history.pushIfModified(blocksOf({3}));
    History::suggestUndoHint("Suggested");
    history.pushIfModified(blocksOf({4}));
    History::setSecondaryUndoHint("Camera");
    history.pushIfModified(blocksOf({5}));  // not the camera track: the secondary label is not used

    const auto list = history.getStateList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].label, "Initial State");
    EXPECT_EQ(list[1].label, "First");
    EXPECT_EQ(list[2].label, "Forced");
    EXPECT_EQ(list[3].label, "Suggested");
    EXPECT_EQ(list[4].label, "Unnamed Action");
    EXPECT_EQ(history.getStateInfoAtIndex(0).label, "");
    EXPECT_EQ(history.getStateInfoAtIndex(99).label, "");

    cameraTrack.pushIfModified(blocksOf({2}));
    EXPECT_EQ(cameraTrack.getCurrentStateLabel(), "Camera");
}

TEST_F(HistoryTest, TheRedoBranchCanBeRestoredUntilTheNextPush)
{
    History history(1, 200);
    for (uint32_t v : {1, 2, 3})
        history.pushIfModified(blocksOf({v}));
    readAll(history, -2);
    EXPECT_TRUE(history.hasNextData());
    ASSERT_TRUE(history.pushIfModified(blocksOf({10})));
    EXPECT_FALSE(history.hasNextData());
    EXPECT_EQ(history.getStateCount(), 2u);
    ASSERT_TRUE(history.canRestoreForwardHistory());
    EXPECT_TRUE(history.restoreForwardHistory());
    EXPECT_EQ(history.getStateCount(), 3u);
    EXPECT_EQ(readAll(history, 2), bytesOf(blocksOf({3})));

    readAll(history, -1);
    history.pushIfModified(blocksOf({11}));
    history.pushIfModified(blocksOf({12}));  // the second push drops the saved branch
    EXPECT_FALSE(history.restoreForwardHistory());
}

TEST_F(HistoryTest, RawBlocksShareTheirDataByKeyOrBytes)
{
    std::vector<float> big(100000, 1.0f);
    uint64_t key = 0;
    auto writer = [&](Serializer& s) {
        WriteBlock head("Head", s);
        head.write("n", (uint32_t)big.size());
        head.commit();
        WriteRawBlock::writeWhole("Data", s, big.data(), big.size() * sizeof(float), &key);
    };
    History history(1, 200);
    ASSERT_TRUE(history.pushIfModified(writer));
    EXPECT_EQ(history.getCurrentState()->chunks.size(), 3u);  // block, raw header, raw data
    EXPECT_NE(key, 0u);
    const uint64_t firstKey = key;

    big[0] = 2.0f;  // changed, but the stale key still names the old chunk
    key = 0;        // every writer that changes the data resets its key
    ASSERT_TRUE(history.pushIfModified(writer));
    EXPECT_NE(key, firstKey);
    EXPECT_EQ(history.getCurrentState()->size, big.size() * sizeof(float));

    // Same data, same key: nothing new.
    EXPECT_FALSE(history.pushIfModified(writer));
    // A stale key hides a change: the data is shared by id without a comparison,
    // which is why every writer of the data resets its key.
    big[1] = 3.0f;
    EXPECT_FALSE(history.pushIfModified(writer));
    key = 0;
    EXPECT_TRUE(history.pushIfModified(writer));
    EXPECT_EQ(history.getCurrentState()->size, big.size() * sizeof(float));
}

TEST_F(HistoryTest, ReadStreamsSkipAndPosition)
{
    History history(1, 200);
    history.pushIfModified(blocksOf({1, 2, 3}));
    const std::string all = bytesOf(blocksOf({1, 2, 3}));
    HistoryReadStream* stream = history.revert(0);
    EXPECT_EQ(stream->length(), (int64_t)all.size());
    EXPECT_EQ(stream->read(nullptr, 40), 40);
    char c = 0;
    stream->read(&c, 1);
    EXPECT_EQ(c, all[40]);
    EXPECT_TRUE(stream->setPosition(3));
    stream->read(&c, 1);
    EXPECT_EQ(c, all[3]);
    EXPECT_FALSE(stream->setPosition((int64_t)all.size() + 1));
    EXPECT_EQ(stream->getPosition(), 4);
    History::finishRevert(stream);

    History empty(1, 200);
    EXPECT_EQ(empty.revert(0), nullptr);
    Log::clearLastError();
    empty.pushState(nullptr);
    EXPECT_EQ(lastError(), "Invalid history push");
    EXPECT_EQ(empty.getSummary(true), "History is Empty");
}

TEST_F(HistoryTest, UndoingAGroupMoveRestoresTheSceneBytes)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene.get()));
    group->name = "Group";
    scene->addObject(group);
    for (int i = 0; i < 50; ++i) {
        SmartReference<GroupSceneObject> child(new GroupSceneObject(scene.get()));
        child->name = "Child" + std::to_string(i);
        group->addChild(child.get(), false);
    }
    History history(Serializer::HintUndoHistory, 200);
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    // The camera's transform and the render settings travel in the camera track (as the
    // editor keeps it), re-read after every main step.
    HistoryExtra cameraTrack(Serializer::HintSecondaryHistoryA, 200);
    cameraTrack.provider = [&]() { return std::vector<SceneObject*>{scene->camera, scene->render}; };
    cameraTrack.init();
    const std::string before = writeScene(*scene);

    group->setPosition(vec4(3, 0, 0, 1));
    History::setUndoHint("Move");
    std::vector<SerializerScope> scopes;
    ASSERT_TRUE(history.pushIfModified(scene.get(), &scopes));
    EXPECT_LT(history.getCurrentState()->size, 1024u);  // one "SObject" block
    ASSERT_EQ(scopes.size(), 1u);
    EXPECT_EQ(scopes[0].entries[scopes[0].depth - 1].key, group->id);

    std::vector<SerializerScope> undone;
    HistoryReadStream* stream = history.revert(-1, &undone);
    Serializer serializer(stream, Serializer::HintUndoHistory);
    ASSERT_EQ(scene->read(serializer), 1);
    History::finishRevert(stream);
    cameraTrack.revert(0);
    EXPECT_EQ(undone.size(), 1u);
    const std::string after = writeScene(*scene);
    EXPECT_TRUE(after == before) << dump(before) << "----\n" << dump(after);
}

// Unchanged snapshots leave their state and write buffer for the next snapshot of any
// history; nothing of them may show in the state a later change adds.
TEST_F(HistoryTest, AnUnchangedSnapshotLeavesNothingInTheNextState)
{
    // One block larger than a small history's first buffer, so buffers of both sizes
    // pass between the histories.
    std::vector<uint32_t> many(600);
    for (uint32_t i = 0; i < many.size(); ++i)
        many[i] = i;
    auto large = [many](Serializer& s) {
        WriteBlock block("Large", s);
        block.write("v", many.data(), (uint32_t)many.size());
        block.commit();
    };
    History main(1, 200);
    History small(3, 200);
    small.smallBuffer = 1;
    ASSERT_TRUE(main.pushIfModified(large));
    ASSERT_TRUE(small.pushIfModified(blocksOf({1, 2})));
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(main.pushIfModified(large));
        EXPECT_FALSE(small.pushIfModified(blocksOf({1, 2})));
    }

    History::setUndoHint("Edit");
    ASSERT_TRUE(small.pushIfModified(blocksOf({1, 7, 2, 8})));
    const HistoryState* state = small.getCurrentState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->label, "Edit");
    EXPECT_EQ(state->copy, 0);
    EXPECT_EQ(state->chunks.size(), 4u);
    EXPECT_EQ(state->scopes.size(), 2u);  // one per new chunk
    EXPECT_EQ(state->size, bytesOf(blocksOf({7})).size() + bytesOf(blocksOf({8})).size());
    EXPECT_EQ(readAll(small, 0), bytesOf(blocksOf({1, 7, 2, 8})));
    EXPECT_EQ(readAll(small, -1), bytesOf(blocksOf({1, 2})));
    EXPECT_EQ(readAll(small, 1), bytesOf(blocksOf({1, 7, 2, 8})));

    // The large snapshot grows a small history's buffer and still reads back whole.
    ASSERT_TRUE(small.pushIfModified(large));
    EXPECT_EQ(readAll(small, 0), bytesOf(large));
    EXPECT_EQ(small.getStateCount(), 3u);
    EXPECT_EQ(readAll(main, 0), bytesOf(large));
    EXPECT_EQ(main.getStateCount(), 1u);
}

}  // namespace
