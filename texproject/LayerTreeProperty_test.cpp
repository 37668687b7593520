// Random sequences of the layer window's edits on small trees. After every step the
// tree is sound, ids are unique, the stored form reads back to the same bytes, and the
// undo history restores the bytes before the step under the name the step gave.
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "scene/History.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Uses the same serializer hint as the history in the test, so these bytes can be compared with
// the ones it stores.
std::vector<uint8_t> treeBytes(const Layer& root)
{
    MemoryWriteStream out(4096, 4096);
    Serializer s(&out, Serializer::HintUndoHistory);
    root.write(s);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reads a stored tree into a fresh root and writes it out again. Equal bytes mean that reading
// lost nothing the writer had stored. The project's own tree is not touched.
std::vector<uint8_t> rewrittenTreeBytes(Stream& in)
{
    Serializer s(&in, Serializer::HintUndoHistory);
    SmartReference<Layer> copy(new Layer());
    copy->read(s);
    return treeBytes(*copy);
}

// Gathers the ids of layers and of their content and mask effects in one list, as they must not
// clash with each other either. An effect id of 0 means none and is left out, since several
// effects without an id would otherwise count as repeats.
void collectTreeIds(const Layer* layer, std::vector<uint64_t>& ids)
{
    ids.push_back(layer->uid);
    for (const LayerEffect* e : {layer->effect.get(), layer->maskEffect.get()})
        if (e && e->getUID())
            ids.push_back(e->getUID());
    for (const auto* list : {&layer->colorChildren, &layer->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            collectTreeIds(child.get(), ids);
}

// Lists the layers a user could pick, each before its children. The root has no parent and is left
// out, so no step selects or moves it.
void collectTreeLayers(Layer* layer, std::vector<Layer*>& layers)
{
    if (layer->parent)
        layers.push_back(layer);
    for (const auto* list : {&layer->colorChildren, &layer->maskChildren})
        for (const SmartReference<Layer>& child : *list)
            collectTreeLayers(child.get(), layers);
}

// Matches prefixes because some undo names go on with details after the opening bracket, such as
// "Delete Layer (".
bool startsWithAny(const std::string& name, const std::vector<const char*>& prefixes)
{
    for (const char* p : prefixes)
        if (name.rfind(p, 0) == 0)
            return true;
    return false;
}

// `mark` is the log's length at an earlier moment. A log that has become shorter since then gives
// an empty string.
std::string treeLogSince(size_t mark)
{
    std::string log;
    Log::getBuffer(log, false);
    return mark < log.size() ? log.substr(mark) : std::string();
}

// kStepCount must stay last: it is the number of steps the test draws from.
enum TreeStep {
    kStepAdd,
    kStepFill,
    kStepGroup,
    kStepCarveGroup,
    kStepMaskChild,
    kStepGroupSelection,
    kStepUngroup,
    kStepDuplicate,
    kStepDelete,
    kStepMove,
    kStepRasterize,
    kStepCount
};

// Indexed by TreeStep for the trace message, so a new step needs its name at the same position.
const char* const kTreeStepNames[] = {"add",    "fill",      "group",  "carve group", "mask child", "group selection",
                                      "ungroup", "duplicate", "delete", "move",        "rasterize"};

// Runs 24 seeds of 40 steps, up to 960 edits, each seed on a new project with its own history.
// `before` holds the bytes of the last accepted state and is what undoing the next change must
// bring back.
TEST(LayerTreeProperty, RandomEditsKeepTheTreeSoundStoredAndUndoable)
{
    // Effects get ids here so that the uniqueness check covers them as well as the layers.
    testing::ScopedRecordingEffects effects(true);
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        // Gives an index from 0 to n - 1. n must not be 0, because n - 1 would wrap around to the
        // largest size_t.
        const auto pick = [&random](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
        LayerProject project;
        // 0x16 is 2 + 4 + 16, so channels 1, 2 and 4 are present.
        project.channels = ChannelBitmask(0x16u);
        project.getRootLayer()->channels = project.channels;
        History history(Serializer::HintUndoHistory, 1000);
        const auto writer = [&project](Serializer& s) { project.getRootLayer()->write(s); };
        // Drops a name left by earlier code, then stores the untouched tree so that the first edit
        // has a state to go back to.
        History::getAndClearHint();
        history.pushIfModified(writer);
        std::vector<uint8_t> before = treeBytes(*project.getRootLayer());

        for (int stepIndex = 0; stepIndex < 40; ++stepIndex) {
            std::vector<Layer*> layers;
            collectTreeLayers(project.getRootLayer(), layers);
            // A random selection of one or two layers, sometimes none.
            project.clearSelection();
            // One step in eight leaves the selection empty. Otherwise a second pick follows a
            // third of the time, and it may hit the same layer again.
            if (!layers.empty() && pick(8) != 0) {
                project.select(layers[pick(layers.size())]);
                if (pick(3) == 0)
                    project.select(layers[pick(layers.size())]);
            }
            const Layer* active = project.getActiveLayer();
            const TreeStep step = TreeStep(pick(kStepCount));
            SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + " step " + std::to_string(stepIndex) + " " +
                         kTreeStepNames[step]);
            // Cleared after the selection is made, so the name read below the switch comes from
            // the step itself.
            History::getAndClearHint();
            std::vector<const char*> names;
            switch (step) {
            case kStepAdd:
                project.guiAddContentLayer(kEffectTypePaint);
                names = {"Add Paint Layer"};
                break;
            case kStepFill:
                project.guiAddContentLayer(kEffectTypeFill);
                names = {"Add Fill Layer"};
                break;
            case kStepGroup:
                project.guiAddGroup(false, false);
                names = {"Add Layer Group"};
                break;
            case kStepCarveGroup:
                project.guiAddCarveGroup(pick(2) == 0);
                names = {"Add Carve Group"};
                break;
            case kStepMaskChild:
                project.guiAddMaskChild(LayerProject::MaskDefault(pick(6)));
                names = {"Add Mask ("};
                break;
            case kStepGroupSelection:
                project.guiAddGroup(true, false);
                names = {"Add Layer Group"};
                break;
            case kStepUngroup:
                project.guiUngroup();
                names = {"Ungroup Layers"};
                break;
            case kStepDuplicate:
                project.guiDuplicateSelection();
                names = {"Duplicate Layer"};
                break;
            case kStepDelete:
                project.guiDeleteSelection();
                // The name depends on what was selected, so all the outcomes of a delete are
                // accepted.
                names = {"Delete Layer (", "Delete Mask", "Delete Carve Group (", "Ungroup Layers"};
                break;
            case kStepMove:
                // The layer window's drop: a layer moves next to another one outside it.
                if (layers.size() >= 2) {
                    Layer* moved = layers[pick(layers.size())];
                    Layer* anchor = layers[pick(layers.size())];
                    // A target inside the moved layer is skipped, as the tree would then contain
                    // itself. A skipped move changes nothing and gives no name.
                    if (!moved->findDescendant(anchor) && anchor->parent) {
                        // addChild() is called directly here, so the step names the edit itself
                        // instead of relying on a gui method.
                        History::setUndoHint("Move Layer");
                        anchor->parent->addChild(SmartReference<Layer>(moved), anchor);
                    }
                }
                names = {"Move Layer"};
                break;
            case kStepRasterize: {
                LayerProject::RasterizeOptions options;
                options.includeChildren = pick(2) == 0;
                options.includeMask = pick(3) == 0;
                options.maskOnly = pick(4) == 0;
                project.rasterizeToPaintLayer(project.getActiveLayer(), options);
                names = {"Rasterize Layer"};
                break;
            }
            default:
                break;
            }
            const std::string name = History::getAndClearHint();

            // The log's present length serves as the mark: the integrity check must succeed and
            // also add no text to the log.
            const size_t mark = treeLogSince(0).size();
            EXPECT_TRUE(project.checkIntegrity(true));
            EXPECT_EQ(treeLogSince(mark), "");

            std::vector<uint64_t> ids;
            collectTreeIds(project.getRootLayer(), ids);
            // A set drops repeats, so a smaller size than the list's means that two ids are equal.
            EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()).size(), ids.size()) << "ids repeat";

            const std::vector<uint8_t> after = treeBytes(*project.getRootLayer());
            MemoryReadStream stored(after.data(), after.size());
            EXPECT_EQ(rewrittenTreeBytes(stored), after);

            // Steps that change nothing, such as a skipped move, push no history entry, and
            // `before` stays valid for the next step.
            if (after == before) {
                // No change: any name it gave is one of its own.
                EXPECT_TRUE(name.empty() || startsWithAny(name, names)) << name;
                continue;
            }
            EXPECT_TRUE(startsWithAny(name, names)) << "'" << name << "' active " << (active ? active->name : "-");
            ASSERT_TRUE(history.pushIfModified(writer));
            // Goes one state back and compares it with the bytes from before the step. The stream
            // is read into a separate copy, so the project keeps the edited tree. Both reverts
            // have to be finished.
            HistoryReadStream* undone = history.revert(-1);
            ASSERT_NE(undone, nullptr);
            EXPECT_EQ(rewrittenTreeBytes(*undone), before);
            History::finishRevert(undone);
            // Steps forward again, so that the next push follows the current state and not the
            // undone one.
            History::finishRevert(history.revert(1));
            before = after;
            // EXPECT failures do not end the test by themselves. Stopping here keeps one broken
            // tree from failing all the later steps too.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

}  // namespace
}  // namespace qorv
