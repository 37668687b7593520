// The project's stored form: round trips under each use, what undo snapshots and the
// selection track carry, older fields, and damaged files read within limits.
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/FileStream.h"
#include "image/Image.h"
#include "rux/src/Render.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectTypes.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are copied out because the stream and its buffer end with this function. Only length()
// bytes are taken, so unused room in the buffer never enters a comparison of two results.
Bytes storedBytes(const std::function<void(Serializer&)>& writer, Serializer::Hint hint)
{
    MemoryWriteStream out(4096, 4096);
    Serializer s(&out, hint);
    writer(s);
    return Bytes(out.data, out.data + out.length());
}

Bytes projectBytes(const LayerProject& project, Serializer::Hint hint)
{
    return storedBytes([&project](Serializer& s) { project.write(s); }, hint);
}

// Reads into a project the caller already has, so a test can see both what reading fills in and
// what it clears. The stream ends at bytes.size(), which is how a shortened vector acts as a cut
// file. No result comes back; callers judge by the project's state.
void readProject(LayerProject& project, const Bytes& bytes, Serializer::Hint hint)
{
    MemoryReadStream in(bytes.data(), bytes.size());
    Serializer s(&in, hint);
    project.read(s);
}

// Names come in selection order, so comparing the result checks the order as well as the members.
std::vector<std::string> selectedNames(const LayerProject& project)
{
    std::vector<std::string> names;
    for (const SmartReference<Layer>& l : project.getSelectedLayers())
        names.push_back(l->name);
    return names;
}

// An "LProject" block of the given fields, nothing after it.
Bytes handMadeProject(const std::function<void(WriteBlock&)>& fields, Serializer::Hint hint)
{
    // Fields that the callback doesn't write are absent from the block, which leaves the reader to
    // its own defaults for them. The callback must not commit, as that is done here once it
    // returns.
    return storedBytes(
        [&fields](Serializer& s) {
            WriteBlock block("LProject", s);
            fields(block);
            block.commit();
        },
        hint);
}

// The shared project is a small tree: the root holds Group, Group holds Fill, and Fill carries
// Mask as a mask child. Fields are set away from a new project's values where a test needs to tell
// a value that was read from one that was there already.
class ProjectStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.name = "Stored";
        project.channels = ChannelBitmask(0x10E6u);
        project.getRootLayer()->channels = project.channels;
        // 22 differs from the 2 a new project starts with, and it lies beyond the 21 channels
        // older readers know, so both stored forms of the active channel come into play.
        project.activeChannel = 22;
        project.options.width = 2048;
        project.linkedMaterialNames = {"Wood", "Metal"};
        Layer* group = project.addChild(project.getRootLayer(), 0, false);
        group->name = "Group";
        Layer* fill = project.addChild(group, kEffectTypeFill, false);
        fill->name = "Fill";
        Layer* mask = project.addChild(fill, kEffectTypePaint, true);
        mask->name = "Mask";
        // Clearing first makes the selection exactly Fill, then Group. That is the reverse of
        // their order in the tree, so a reader that rebuilt the selection by walking the layers
        // would fail the name checks.
        project.clearSelection();
        project.select(fill);
        project.select(group);
    }

    // Declared before the project so that it is destroyed after it: the project's layers go while
    // the recording effects are still in place.
    testing::ScopedRecordingEffects effects{true};
    LayerProject project;
};

TEST_F(ProjectStorage, RoundTripsAreByteIdenticalUnderEveryUse)
{
    // HintCopyPaste has to stay last, because its pass clears the fixture's selection and the
    // scene file pass expects Fill and Group to be selected.
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory,
                                  Serializer::HintSecondaryHistoryB, Serializer::HintCopyPaste}) {
        SCOPED_TRACE(hint);
        // A property paste carries no layers, so no selection can come back with it.
        if (hint == Serializer::HintCopyPaste)
            project.clearSelection();
        const Bytes bytes = projectBytes(project, hint);
        // A new project for each hint, so that nothing read under one use can hide a field missing
        // under the next.
        LayerProject copy;
        readProject(copy, bytes, hint);
        // Writing the copy again and comparing bytes covers stored fields that have no check of
        // their own: a value lost in reading is written back as the reader's default and shows as
        // a difference wherever the two differ.
        EXPECT_EQ(projectBytes(copy, hint), bytes);
        EXPECT_EQ(copy.options.width, 2048u);
        EXPECT_EQ(copy.linkedMaterialNames, (std::vector<std::string>{"Wood", "Metal"}));
        if (hint == Serializer::HintSceneFile) {
            EXPECT_EQ(copy.activeChannel, 22);
            EXPECT_EQ(selectedNames(copy), (std::vector<std::string>{"Fill", "Group"}));
            EXPECT_TRUE(copy.checkIntegrity(false));
        }
        if (hint == Serializer::HintCopyPaste) {  // no layers
            EXPECT_TRUE(copy.getRootLayer()->colorChildren.empty());
        }
        // The selection track alone.
        const Bytes track = storedBytes([this](Serializer& s) { project.writeHistoryExtra(s); }, hint);
        // writeHistoryExtra must write nothing at all under the other three hints, not even an
        // empty block; only HintSecondaryHistoryB gives it something to store.
        EXPECT_EQ(track.empty(), hint != Serializer::HintSecondaryHistoryB);
    }
}

TEST_F(ProjectStorage, UndoSnapshotsDropTheSelectionWhichTheSelectionTrackRestores)
{
    const Bytes snapshot = projectBytes(project, Serializer::HintUndoHistory);
    const Bytes track =
        storedBytes([this](Serializer& s) { project.writeHistoryExtra(s); }, Serializer::HintSecondaryHistoryB);
    // Starts with no selection and with channel 2 active, so what the snapshot leaves alone can be
    // told from what the track brings back afterwards.
    LayerProject restored;
    readProject(restored, snapshot, Serializer::HintUndoHistory);
    EXPECT_TRUE(restored.getSelectedLayers().empty());
    EXPECT_EQ(restored.activeChannel, 2);  // a new project's
    MemoryReadStream in(track.data(), track.size());
    Serializer s(&in, Serializer::HintSecondaryHistoryB);
    // The track is read on top of the restored snapshot. The order matters, since the layers it
    // refers to must already exist in this project.
    restored.readHistoryExtra(s);
    EXPECT_EQ(selectedNames(restored), (std::vector<std::string>{"Fill", "Group"}));
    EXPECT_EQ(restored.activeChannel, 22);

    // When the selected layers are gone, their neighbour in the walk is selected: the
    // layer before the deepest selected one.
    Layer* group = restored.getRootLayer()->colorChildren[0].get();
    Layer* fill = group->colorChildren[0].get();
    project.clearSelection();
    // The selection is changed in the fixture's project, not in the restored one, so the new track
    // names Fill alone while the restored tree is about to lose it.
    project.select(project.getRootLayer()->colorChildren[0]->colorChildren[0].get());
    const Bytes fillOnly =
        storedBytes([this](Serializer& s) { project.writeHistoryExtra(s); }, Serializer::HintSecondaryHistoryB);
    // The local pointer fill is not used after this call, since the group may have held the last
    // reference to the layer.
    group->removeChild(fill);
    // Group is still selected from the first track. Without this the final check could pass on
    // that leftover and not on the neighbour rule.
    restored.clearSelection();
    MemoryReadStream again(fillOnly.data(), fillOnly.size());
    // The first serializer has already consumed its stream, so the second track gets a stream and
    // serializer of its own.
    Serializer s2(&again, Serializer::HintSecondaryHistoryB);
    restored.readHistoryExtra(s2);
    // The walk goes root, Group, Fill. With Fill gone, the layer just before it is Group.
    EXPECT_EQ(selectedNames(restored), (std::vector<std::string>{"Group"}));
}

TEST_F(ProjectStorage, StoredFieldsOfOlderAndNewerWriters)
{
    // Each row gives the fields of a hand-made block and the two values expected after reading it.
    // Every row also has to leave the top eight channel bits clear.
    struct StoredFieldCase {
        const char* what;
        Serializer::Hint hint;
        std::function<void(WriteBlock&)> fields;
        int32_t activeChannel;
        uint32_t liveCompositor;
    };
    const uint32_t full = 0x46554C4C;
    const StoredFieldCase cases[] = {
        {"a reader of ActChan alone", Serializer::HintSceneFile,
         [](WriteBlock& b) {
             // 0x6 sets bits 1 and 2. The stored 30 is not taken over, and the reader settles on
             // channel 2, Albedo, which this mask contains.
             b.write("channels", 0x6u);
             b.write("ActChan", 30u);
         },
         2, Compositor::kGraph},
        {"no Albedo: the lowest channel", Serializer::HintSceneFile,
         [](WriteBlock& b) {
             // 0x1002 sets bits 1 and 12 but not bit 2, so Albedo can't be the fallback and the
             // lowest set bit, 1, is used.
             b.write("channels", 0x1002u);
             b.write("ActChan", 30u);
         },
         1, Compositor::kGraph},
        {"no channels", Serializer::HintSceneFile,
         [](WriteBlock& b) {
             // Only bits 24 to 31 are set, and the reader drops those. The mask ends up empty,
             // there is no lowest channel to fall back to, and the result is 24, one past the last
             // usable bit, 23.
             b.write("channels", 0xFF000000u);
             b.write("ActChan+", 40u);
         },
         24, Compositor::kGraph},
        {"the older compositor", Serializer::HintSceneFile,
         [full](WriteBlock& b) {
             b.write("CompoL", full);
             // CompoF is set to quantum to show that it has no say in the live type: that comes
             // from CompoL, whose value here reads back as kGraph.
             b.write("CompoF", Compositor::kQuantum);
         },
         2, Compositor::kGraph},
        {"the quantum compositor", Serializer::HintUndoHistory,
         [](WriteBlock& b) { b.write("CompoL", Compositor::kQuantum); }, 2, Compositor::kQuantum},
    };
    for (const StoredFieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        LayerProject read;
        readProject(read, handMadeProject(c.fields, c.hint), c.hint);
        EXPECT_EQ(read.activeChannel, c.activeChannel);
        // A channel mask uses the low 24 bits only. The row storing 0xFF000000 is the one that
        // would break this if the reader took the word as it stands.
        EXPECT_EQ(read.channels.word() >> 24, 0u);
        EXPECT_EQ(read.getLiveCompositorType(), c.liveCompositor);
    }

    // Channel 22 is stored as Albedo for readers that know 21 channels.
    const Bytes bytes = projectBytes(project, Serializer::HintSceneFile);
    MemoryReadStream in(bytes.data(), bytes.size());
    Serializer s(&in);
    // The block is opened by hand here, because a LayerProject would show only the final active
    // channel and not the two separate fields behind it.
    ReadBlock block("LProject", s);
    uint32_t older = 0, newer = 0;
    EXPECT_TRUE(block.read("ActChan", &older));
    EXPECT_TRUE(block.read("ActChan+", &newer));
    EXPECT_EQ(older, 2u);
    EXPECT_EQ(newer, 22u);
    const Serializer::FieldHeader* list = block.findField("chanList");
    ASSERT_NE(list, nullptr);
    // 0x10E6 has six bits set (1, 2, 5, 6, 7 and 12), and the list takes four bytes for each, 24
    // in all.
    EXPECT_EQ(list->size, 6u * 4u);
    LayerProject empty;
    // With no channels the field must be missing altogether, not present with size zero; findField
    // returning null is what tells the two apart.
    empty.channels = ChannelBitmask();
    const Bytes none = projectBytes(empty, Serializer::HintSceneFile);
    MemoryReadStream noneIn(none.data(), none.size());
    Serializer noneSerializer(&noneIn);
    EXPECT_EQ(ReadBlock("LProject", noneSerializer).findField("chanList"), nullptr);
}

TEST_F(ProjectStorage, MaterialNamesAreLeftOutForAnOwnerWrittenWithoutId)
{
    struct OwnerForNames : SceneObject {
        OwnerForNames() : SceneObject(nullptr) {}
        uint32_t getType() const override { return 0x54455354; }
    };
    SmartReference<OwnerForNames> owner(new OwnerForNames());
    project.owner = owner.get();
    // The same project is written twice under the same hint with only this flag changed, so the
    // difference in the names can come from nothing else.
    owner->flags |= SceneObject::FlagWriteWithoutId;
    LayerProject read;
    readProject(read, projectBytes(project, Serializer::HintCopyPaste), Serializer::HintCopyPaste);
    EXPECT_TRUE(read.linkedMaterialNames.empty());
    owner->flags = 0;
    readProject(read, projectBytes(project, Serializer::HintCopyPaste), Serializer::HintCopyPaste);
    EXPECT_EQ(read.linkedMaterialNames.size(), 2u);
    // The project belongs to the fixture and outlives the local owner, so the link is cut before
    // the owner is released.
    project.owner = nullptr;
}

TEST_F(ProjectStorage, CountsFromDamagedFilesSizeNothing)
{
    struct DamagedCountCase {
        const char* label;
        uint32_t value;
    };
    // Each row overstates or contradicts one count while the data behind it stays small. The
    // reader must neither reserve memory nor loop on the strength of the number: 0xFFFFFFFF
    // entries of even four bytes would be 16 GB.
    const DamagedCountCase cases[] = {{"selCount", 0},        {"selCount", 70000}, {"selCount", 0xFFFFFFFFu},
                                      {"NumInpts", 70000},    {"NumInpts", 0xFFFFFFFFu},
                                      {"numTiles", 0xFFFFFFFFu}, {"count", 0xFFFFFFFFu}, {"count", 70000}};
    for (const DamagedCountCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.value));
        const Bytes bytes = storedBytes(
            [&c](Serializer& s) {
                {
                    // The inner scopes close each block before the next opens on the same
                    // serializer, so the three blocks lie side by side and not inside one another.
                    WriteBlock b("LProject", s);
                    b.write("channels", 0x6u);
                    b.write("hasMats", uint8_t(1));
                    b.write("pxSelect", uint8_t(1));
                    // The labels count and numTiles belong to the two later blocks, so this block
                    // takes only selCount and NumInpts. NumInpts is written with no Inputs list
                    // behind it.
                    if (std::string(c.label) != "count" && std::string(c.label) != "numTiles")
                        b.write(c.label, c.value);
                    // One 64-bit entry is stored whatever selCount claims, be it 0, 70000 or the
                    // largest value. It matches no layer, as the file has none, so the selection
                    // must stay empty.
                    if (std::string(c.label) == "selCount")
                        b.write("Selected", uint64_t(7));
                    b.commit();
                }
                {
                    WriteBlock b("LProjMtl", s);
                    b.write("count", std::string(c.label) == "count" ? c.value : 1u);
                    b.write("names", std::string("Only"));
                    b.commit();
                }
                WriteBlock b("pxSelect", s);
                b.write("numTiles", std::string(c.label) == "numTiles" ? c.value : 0u);
                b.commit();
            },
            Serializer::HintSceneFile);
        LayerProject read;
        readProject(read, bytes, Serializer::HintSceneFile);
        EXPECT_TRUE(read.getSelectedLayers().empty());
        // An upper bound and not an exact number: the block holds a single name, and a reader may
        // keep it or drop it when the count is wrong, but can't end up with more.
        EXPECT_LE(read.linkedMaterialNames.size(), 1u);
        EXPECT_TRUE(read.checkIntegrity(false));
    }
}

TEST_F(ProjectStorage, InputMapSlotsKeepWhatTheFileSays)
{
    LayerProject source;
    source.inputMaps[3].resourceKey.descriptor = "@Tex file \"maps/ao.png\"";
    source.inputMaps[3].enabled = true;
    // Slot 29 is the last of a list of 30. It is disabled though it has a descriptor, so the
    // enabled state must come from its own stored flag and not from whether a text is there.
    source.inputMaps[29].resourceKey.descriptor = "maps/curvature.png";
    source.inputMaps[29].enabled = false;
    source.inputMaps[29].shown = true;  // a slot read with a descriptor is shown
    const Bytes bytes = projectBytes(source, Serializer::HintSceneFile);
    LayerProject copy;
    readProject(copy, bytes, Serializer::HintSceneFile);
    EXPECT_EQ(copy.inputMaps[3].resourceKey.descriptor, source.inputMaps[3].resourceKey.descriptor);
    EXPECT_TRUE(copy.inputMaps[3].enabled);
    EXPECT_EQ(copy.inputMaps[29].resourceKey.descriptor, "maps/curvature.png");
    EXPECT_FALSE(copy.inputMaps[29].enabled);
    EXPECT_EQ(projectBytes(copy, Serializer::HintSceneFile), bytes);

    // A property paste carries none; reading one clears what the reader had.
    LayerProject pasted;
    readProject(pasted, projectBytes(source, Serializer::HintCopyPaste), Serializer::HintCopyPaste);
    EXPECT_EQ(pasted.inputMaps[3].resourceKey.descriptor, "");
    // This copy still has slots 3 and 29 filled from the scene file, so an empty slot afterwards
    // proves that reading the paste clears and doesn't merely skip.
    readProject(copy, projectBytes(pasted, Serializer::HintCopyPaste), Serializer::HintCopyPaste);
    EXPECT_EQ(copy.inputMaps[3].resourceKey.descriptor, "");

    // "nil" clears a slot; more slots than a file may list clear them all.
    struct InputSlotCase {
        uint32_t count;
        const char* text;
        const char* expected;
    };
    // 30 entries are accepted and 300 are too many. Both lists really hold as many entries as they
    // state, so the last row is refused for its length and not for a count that disagrees with its
    // data.
    const InputSlotCase cases[] = {{30, "nil", ""}, {30, "maps/a.png", "maps/a.png"}, {300, "maps/a.png", ""}};
    for (const InputSlotCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.count));
        LayerProject target;
        // The slot starts filled and enabled; otherwise an empty result would not show that
        // anything had been cleared.
        target.inputMaps[0].resourceKey.descriptor = "maps/old.png";
        target.inputMaps[0].enabled = true;
        std::vector<std::string> texts(c.count);
        texts[0] = c.text;
        std::vector<uint8_t> flags(c.count, 1);
        readProject(target,
                    handMadeProject(
                        [&](WriteBlock& b) {
                            b.write("NumInpts", c.count);
                            b.write("Inputs", texts.data(), c.count);
                            b.write("MapAble", flags.data(), c.count);
                            b.write("MapShown", flags.data(), c.count);
                        },
                        Serializer::HintSceneFile),
                    Serializer::HintSceneFile);
        EXPECT_EQ(target.inputMaps[0].resourceKey.descriptor, c.expected);
        // Clearing by nil empties only the text: the stored flag of 1 still leaves the slot
        // enabled. With 300 entries no flag is taken over either, so the slot ends up disabled.
        EXPECT_EQ(target.inputMaps[0].enabled, c.count <= 30);
    }
}

TEST_F(ProjectStorage, PixelSelectionsOfTilesNoProjectHasArePassedOver)
{
    // The layers stored after the selections must still be found.
    LayerProject source;
    source.addChild(source.getRootLayer(), 0, false)->name = "After";
    SparseImage::SubImage chunk;
    chunk.image = SmartReference<Image>(Image::create(ImageDesc(128, 128, ImageFormat::R8), "chunk"));
    std::memset(chunk.image->getData(), 9, size_t(chunk.image->getDataSize()));
    const Bytes bytes = storedBytes(
        [&](Serializer& s) {
            {
                WriteBlock b("LProject", s);
                b.write("pxSelect", uint8_t(1));
                b.commit();
            }
            {
                WriteBlock b("pxSelect", s);
                // 1002 comes back as tile {1, 0}, as in UDIM numbering, 1001 + u + 10 * v. 500
                // lies below 1001 and names no tile.
                const uint32_t tiles[] = {500, 1002};
                b.write("numTiles", uint32_t(2));
                b.write("tiles", tiles, 2);
                b.commit();
            }
            // An image is stored for each listed tile, also for 500. The reader has to consume
            // that first image even though it keeps nothing of it, or the second image and the
            // root layer would be read from the wrong place.
            for (int i = 0; i < 2; ++i) {
                SparseImage stored;
                stored.fromChunks({chunk}, ImageDesc(256, 256, ImageFormat::R8));
                stored.write(s);
            }
            source.getRootLayer()->write(s);
        },
        Serializer::HintSceneFile);
    LayerProject read;
    readProject(read, bytes, Serializer::HintSceneFile);
    const SparseImage* kept = read.getSparsePixelSelection({1, 0});
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getChunkCount(), 1u);
    EXPECT_EQ(read.pixelSelections.size(), 1u);
    ASSERT_EQ(read.getRootLayer()->colorChildren.size(), 1u);
    EXPECT_EQ(read.getRootLayer()->colorChildren[0]->name, "After");
}

TEST_F(ProjectStorage, ProjectsCutOrFlippedReadWithinLimits)
{
    // With a device up (a device case ran earlier in this process) every read project
    // makes its layers' thumbnails; the device frees them only once a submission has
    // passed, and these thousands of reads submit nothing, so the table of resources
    // would fill. A finish now and then lets the freed ones go.
    size_t reads = 0;
    // The counter advances on every read, but finish is called only on each 256th and only with
    // the renderer initialized, so the test also runs without a device.
    const auto settle = [&reads] {
        if (++reads % 256 == 0 && rux::Render::getInitialized())
            rux::Render::finish();
    };
    const Bytes bytes = projectBytes(project, Serializer::HintSceneFile);
    // Covers every shorter length, from an empty input to one byte short of the whole, so the end
    // falls inside each header, field and block in turn.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        settle();
        LayerProject read;
        readProject(read, Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(cut)), Serializer::HintSceneFile);
        ASSERT_TRUE(read.checkIntegrity(false)) << "cut at " << cut;
    }
    // The fixed seed makes the sequence repeatable: the flip number in a failure message leads to
    // the same damaged bytes on the next run.
    std::mt19937 random(42);
    for (int flip = 0; flip < 3000; ++flip) {
        settle();
        Bytes damaged = bytes;
        // Up to four single bits change in each copy. The same bit may be drawn twice and turn
        // back, so a few copies can carry less damage.
        for (int n = 0; n < 4; ++n)
            damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
        LayerProject read;
        readProject(read, damaged, Serializer::HintSceneFile);
        ASSERT_TRUE(read.checkIntegrity(true)) << "flip " << flip;
        // A flipped width is still a readable number, so the reader has to bring it within
        // kMaxSize itself.
        EXPECT_LE(read.options.width, LayerProject::kMaxSize);
    }
}

// A default scene with a menu-made project survives the scene file; with
// $LANTRIX_TEST_IMAGES set the file is kept there as tp_new.lqscene.
TEST(ProjectSceneFile, AMenuMadeProjectInTheSceneFile)
{
    testing::ScopedRecordingEffects effects;
    // The scene being read makes its objects from their stored types, so the painter's factory
    // must be registered before the file is read back.
    SceneObjectTypes::registerType(PainterSceneObject::kType, [](Scene* scene) {
        return SmartReference<SceneObject>(new PainterSceneObject(scene, false));
    });
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    painter->name = "Texture Project 1";
    scene->root->addChild(painter.get(), false);
    LayerProject& project = *painter->getProject();
    // The sample file names no folder of the machine that wrote it.
    project.getExportSettings().setPath("");
    Layer* group = project.addChild(project.getRootLayer(), 0, false);
    Layer* fill = project.addChild(group, kEffectTypeFill, false);
    project.addChild(fill, kEffectTypePaint, true);

    MemoryWriteStream out(65536, 65536);
    ASSERT_TRUE(scene->write(out));
    const Bytes file(out.data, out.data + out.length());
    // Without the variable getenv returns null and nothing is written to disk; the round trip
    // below works from memory in both cases.
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        FileStream kept((std::string(folder) + "/tp_new.lqscene").c_str(), FileStream::Write);
        ASSERT_TRUE(kept.valid());
        EXPECT_EQ(kept.write(file.data(), int64_t(file.size())), int64_t(file.size()));
    }

    SmartReference<Scene> read(new Scene(nullptr, true));
    MemoryReadStream in(file.data(), file.size());
    ASSERT_TRUE(read->read(in));
    std::vector<SceneObject*> painters;
    read->findObjectsByType(painters, PainterSceneObject::kType);
    ASSERT_EQ(painters.size(), 1u);
    EXPECT_EQ(painters[0]->name, "Texture Project 1");
    // The cast relies on the search by kType just above. The local name hides the readProject
    // helper for the rest of this test.
    const LayerProject* readProject = static_cast<PainterSceneObject*>(painters[0])->getProject();
    ASSERT_NE(readProject, nullptr);
    EXPECT_EQ(readProject->channels.word(), PainterSceneObject::kNewProjectChannels);
    const Layer* root = readProject->getRootLayer();
    ASSERT_EQ(root->colorChildren.size(), 1u);
    const Layer* readGroup = root->colorChildren[0].get();
    EXPECT_TRUE(readGroup->isGroup());
    ASSERT_EQ(readGroup->colorChildren.size(), 1u);
    EXPECT_EQ(readGroup->colorChildren[0]->getType(), kEffectTypeFill);
    // The paint layer was added with true as the last argument, so it must come back among the
    // fill's mask children.
    EXPECT_EQ(readGroup->colorChildren[0]->maskChildren.size(), 1u);
    // The registry is shared by the whole process, so the factory is taken out again for the tests
    // that run later.
    SceneObjectTypes::registerType(PainterSceneObject::kType, nullptr);
}

}  // namespace
}  // namespace qorv
