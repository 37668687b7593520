#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include "app/Profiler.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "material/MaterialTestSupport.h"
#include "scene/SceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr int32_t kRequestsAlbedo = 2;
constexpr uint32_t kRequestsFillType = 0x46494C4C;  // 'FILL'

uint64_t gNow = 0;
bool gTimelineBusy = false;
bool gDeviceReady = true;

class Requests : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNow = 1000000;
        gTimelineBusy = false;
        gDeviceReady = true;
        LayerProject::environment = {[] { return gNow; }, [] { return gTimelineBusy; }, [] { return gDeviceReady; }};
        project = std::make_unique<LayerProject>();
        project->channels = ChannelBitmask(1u << kRequestsAlbedo);
        // Gathered once, as a loaded project is: the first gather's own request (its
        // G-buffers changed) is not what these cases look at.
        project->validateLinkedMeshes();
        LayerProject::clearRecompositePile();
    }
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        project.reset();
        LayerProject::clearRecompositePile();
        LayerProject::environment = LayerProject::kDefaultEnvironment;
        LayerProject::strokeMask = nullptr;
        LayerProject::transferToolRefresh = nullptr;
        LayerProject::strokeRunning = nullptr;
        Compositor::setFactory(nullptr);
    }

    static size_t count(const std::vector<std::string>& calls, const std::string& prefix)
    {
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    static bool has(const std::vector<std::string>& calls, const std::string& call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    std::vector<std::string>& live() { return project->getLiveCompositor()->calls; }
    std::vector<std::string>& final() { return project->getFinalCompositor()->calls; }
    void tick(uint32_t flags = LayerProject::RequestPartial)
    {
        project->requestComposite({flags, {}}, "tick");
        LayerProject::processRecompositePile(false);
    }

    std::unique_ptr<LayerProject> project;
};

TEST_F(Requests, MergedPerProjectWithTheLargerReason)
{
    project->requestComposite({0x004, {}}, "partial");
    project->requestComposite({0x020, {}}, "full");
    const LayerProject::CompositeRequest* entry = LayerProject::findRequest(project.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->flags, 0x024u);
    EXPECT_EQ(entry->text, "full");
    project->requestComposite({0x001, {}}, "meshes");
    EXPECT_EQ(entry->flags, 0x025u);
    EXPECT_EQ(entry->text, "full");
    // Compared unsigned: a word with the top bit is the larger one.
    project->requestComposite({0x80000000u, {}}, "top");
    EXPECT_EQ(entry->text, "top");

    LayerProject other;
    other.requestsSuspended = true;
    other.requestComposite({0x020, {}}, "while reading");
    EXPECT_EQ(LayerProject::findRequest(&other), nullptr);
    other.requestsSuspended = false;
    other.recomposite(true, "full");
    ASSERT_NE(LayerProject::findRequest(&other), nullptr);
    EXPECT_EQ(LayerProject::findRequest(&other)->flags, uint32_t(LayerProject::RequestFull));
    LayerProject::removeFromRecompositePile(&other);
    EXPECT_EQ(LayerProject::findRequest(&other), nullptr);
    {
        LayerProject gone;
        gone.recomposite(false, "then deleted");
    }
    // Only this project's entry is left.
    LayerProject::processRecompositePile(false);
    EXPECT_EQ(LayerProject::findRequest(project.get()), nullptr);
}

TEST_F(Requests, TimelinePlaybackDefersAndNRequestsCostOneComposite)
{
    LayerProject::selected = project.get();
    project->options.usampL = 1;
    gTimelineBusy = true;
    for (int i = 0; i < 10; ++i)
        project->recomposite(false, "edit");
    LayerProject::processRecompositePile(false);
    EXPECT_NE(LayerProject::findRequest(project.get()), nullptr);
    EXPECT_TRUE(final().empty());

    gTimelineBusy = false;
    LayerProject::processRecompositePile(false);
    EXPECT_EQ(LayerProject::findRequest(project.get()), nullptr);
    EXPECT_EQ(count(final(), "render "), 1u);
    EXPECT_EQ(project->getCompositeCount(), 1u);
    EXPECT_FALSE(has(final(), "clearCaches"));
}

TEST_F(Requests, AProjectNotShownCompositesWholeAndDropsItsCaches)
{
    project->recomposite(false, "edit");
    LayerProject::processRecompositePile(false);
    // Settling right away finds nothing the final compositor has not just rendered.
    EXPECT_EQ(count(final(), "render 0x5 "), 1u);
    EXPECT_TRUE(has(final(), "queueChannels 0x5"));
    EXPECT_EQ(project->getCompositeCount(), 1u);
    EXPECT_EQ(count(live(), "gather "), 0u);
    EXPECT_TRUE(has(final(), "gather 0x5 full=0 level=0"));
    EXPECT_TRUE(has(final(), "render 0x5 target=0 flags=0x0 interactive=0"));
    EXPECT_TRUE(has(final(), "clearCaches"));
    EXPECT_TRUE(has(live(), "clearCaches"));
}

TEST_F(Requests, LiveWhileEditingFinalAfterQuietTimeAndComposites)
{
    LayerProject::selected = project.get();
    project->options.usampL = 4;
    project->contentChanged(ChannelBitmask(1u << kRequestsAlbedo));
    tick();
    EXPECT_TRUE(has(live(), "gather 0x5 full=0 level=2"));
    EXPECT_TRUE(has(live(), "render 0x5 target=0 flags=0x80 interactive=1"));
    EXPECT_EQ(count(final(), "render "), 0u);

    // Quiet composites: nothing new to render, the final one waits.
    struct Step {
        uint64_t at;
        size_t finalRenders;
    } steps[] = {{1100000, 0}, {1100000, 0}, {1100000, 0}, {1100000, 0}, {1200000, 0}, {1499999, 0},
                 {1500000, 1}, {1600000, 1}};
    for (const Step& s : steps) {
        gNow = s.at;
        tick();
        EXPECT_EQ(count(final(), "render "), s.finalRenders) << s.at;
    }
    EXPECT_TRUE(has(final(), "queueChannels 0x5"));
    EXPECT_TRUE(has(final(), "render 0x5 target=0 flags=0x0 interactive=1"));
    EXPECT_TRUE(has(final(), "syncHashes 0x4"));
    EXPECT_TRUE(has(final(), "garbageCollect"));
    EXPECT_FALSE(has(final(), "clearCaches"));

    // A change in the middle of settling starts the wait again.
    final().clear();
    project->contentChanged(ChannelBitmask(1u << kRequestsAlbedo));
    tick();
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(count(final(), "render "), 0u);
    gNow += 500000;
    tick();
    EXPECT_EQ(count(final(), "render "), 1u);
    EXPECT_TRUE(has(final(), "queueChannels 0x4"));
}

// A pen resting during a stroke asks for nothing new: the final composite still waits
// for the stroke to end and then for the quiet time and composites after it.
TEST_F(Requests, TheFinalCompositeWaitsForTheStrokeToEnd)
{
    LayerProject::selected = project.get();
    project->options.usampL = 4;
    bool stroking = true;
    LayerProject::strokeRunning = [&stroking] { return stroking; };
    project->contentChanged(ChannelBitmask(1u << kRequestsAlbedo));
    tick();
    for (int i = 0; i < 8; ++i) {
        gNow += 200000;
        tick();
    }
    EXPECT_EQ(count(final(), "render "), 0u) << "1.6 s of a resting pen, nine composites";

    stroking = false;
    struct Step {
        uint64_t after;  // since the stroke's last composite
        size_t finalRenders;
    } steps[] = {{100000, 0}, {200000, 0}, {300000, 0}, {400000, 0}, {499999, 0}, {500000, 1}};
    const uint64_t strokeEnd = gNow;
    for (const Step& s : steps) {
        gNow = strokeEnd + s.after;
        tick();
        EXPECT_EQ(count(final(), "render "), s.finalRenders) << s.after;
    }
    EXPECT_TRUE(has(final(), "queueChannels 0x5"));
}

TEST_F(Requests, WhichCompositorAndHow)
{
    struct Case {
        const char* name;
        bool selected;
        uint32_t usampL;
        bool hashing;
        uint32_t flags;
        bool loading;
        const char* finalCall;  // null: the final compositor renders nothing
        const char* liveCall;   // null: the live compositor gathers nothing
    } cases[] = {
        {"live undersample 1", true, 1, true, 0x004, false, "render 0x5 target=0 flags=0x0 interactive=1", nullptr},
        {"hashing off", true, 2, false, 0x004, false, "gather 0x5 full=1 level=0", nullptr},
        {"final only", true, 2, true, 0x404, false, "gather 0x5 full=0 level=0", nullptr},
        {"full with sync points", true, 2, true, 0x0A0, false, "render 0x5 target=0 flags=0x20 interactive=1",
         nullptr},
        {"scene load", true, 1, true, 0x020, true, "render 0x5 target=0 flags=0x0 interactive=0", nullptr},
        {"input maps", true, 2, true, 0x200, false, "renderMissingInputMaps", nullptr},
        {"live", true, 2, true, 0x004, false, nullptr, "render 0x5 target=0 flags=0x80 interactive=1"},
        {"not selected", false, 2, true, 0x004, false, "render 0x5 target=0 flags=0x0 interactive=0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project = std::make_unique<LayerProject>();
        project->channels = ChannelBitmask(1u << kRequestsAlbedo);
        LayerProject::selected = c.selected ? project.get() : nullptr;
        project->options.usampL = c.usampL;
        project->compositeOptions.hashing = c.hashing;
        project->requestComposite({c.flags, {}}, c.name);
        LayerProject::processRecompositePile(c.loading);
        if (c.finalCall)
            EXPECT_TRUE(has(final(), c.finalCall));
        else
            EXPECT_EQ(count(final(), "render "), 0u);
        if (c.liveCall)
            EXPECT_TRUE(has(live(), c.liveCall));
        else
            EXPECT_EQ(count(live(), "gather "), 0u);
    }
}

TEST_F(Requests, NothingWithoutADeviceAndTheRequestIsGone)
{
    gDeviceReady = false;
    project->recomposite(true, "no device");
    LayerProject::processRecompositePile(false);
    EXPECT_TRUE(final().empty());
    EXPECT_EQ(LayerProject::findRequest(project.get()), nullptr);
}

// A relink request hands the linked materials the channel textures as they are now,
// before the composite; a request without it leaves the materials alone.
TEST_F(Requests, ARelinkRequestReassignsTheLinkedMaterialsTextures)
{
    SmartReference<Material> linked(new Material());
    ASSERT_TRUE(linked->fromString(MaterialSet::getDefaultMaterial()));
    project->linkedMaterials = {linked.get()};
    project->linkedMaterialNames = {"Linked"};
    MaterialLinker::clearCalls();
    tick(LayerProject::RequestPartial);
    EXPECT_TRUE(MaterialLinker::sCalls.empty());
    tick(LayerProject::RequestRelink | LayerProject::RequestPartial);
    ASSERT_EQ(MaterialLinker::sCalls.size(), 1u);
    EXPECT_EQ(MaterialLinker::sCalls[0].operation, "assignTextures");
    EXPECT_EQ(MaterialLinker::sCalls[0].material, linked.get());
    EXPECT_FALSE(MaterialLinker::sCalls[0].force);
    MaterialLinker::clearCalls();

    // The material's views hear of the textures handed over: a change no project reads
    // back (a project told of its own relink would relink again).
    for (const uint32_t flags : {uint32_t(LayerProject::RequestRelink), uint32_t(LayerProject::RequestBuffers)}) {
        SCOPED_TRACE(flags);
        testing::EventCapture capture;
        tick(flags);
        const std::vector<EventMaterialChange*> changes = capture.changes();
        ASSERT_EQ(changes.size(), flags == LayerProject::RequestRelink ? 1u : 0u);
        if (!changes.empty()) {
            EXPECT_EQ(changes[0]->material, linked.get());
            EXPECT_TRUE(changes[0]->thumbnailOnly);
        }
    }
    MaterialLinker::clearCalls();
    project->linkedMaterials.clear();
}

// A stroke's live composites redraw only where its paint lies, unless an adjustment
// above the edited layer spreads the paint to its neighbours; once the final composite
// settles, the clone or smudge tool takes the new layers as its source again.
TEST_F(Requests, AStrokesLiveCompositesKeepToItsPaintAndTheTransferToolRefreshesOnSettling)
{
    SmartReference<Layer> painted(new Layer);
    painted->effect = SmartReference<LayerEffect>(new qorv::testing::RecordingEffect(kRequestsFillType));
    project->getRootLayer()->addColorChild(painted, nullptr);
    SmartReference<Layer> blur(new Layer);
    auto* blurEffect = new qorv::testing::RecordingEffect(0x424c5552);
    blurEffect->adjustment = true;
    blurEffect->neighbours = true;
    blur->effect = SmartReference<LayerEffect>(blurEffect);
    LayerProject::selected = project.get();
    project->select(painted.get());
    project->options.usampL = 4;
    int refreshes = 0;
    LayerProject::transferToolRefresh = [&refreshes] { ++refreshes; };

    struct Case {
        const char* what;
        bool stroke;
        bool blurAbove;
        bool clipped;  // the live render is limited to the stroke's paint
    } cases[] = {
        {"no stroke", false, false, false},
        {"a stroke", true, false, true},
        {"a stroke under a blur", true, true, false},
    };
    for (const Case& c : cases) {
        if (c.blurAbove)
            project->getRootLayer()->addColorChild(blur, nullptr);
        LayerProject::strokeMask = [&c] {
            return c.stroke ? TextureResourceSet::create() : SmartReference<TextureResourceSet>();
        };
        live().clear();
        refreshes = 0;
        project->contentChanged(ChannelBitmask(1u << kRequestsAlbedo));
        tick();
        const std::string target = c.clipped ? " target=1 flags=0x80 " : " target=0 flags=0x80 ";
        const auto render = std::find_if(live().begin(), live().end(), [](const std::string& call) {
            return call.rfind("render ", 0) == 0;
        });
        ASSERT_NE(render, live().end()) << c.what;
        EXPECT_NE(render->find(target), std::string::npos) << c.what << ": " << *render;
        EXPECT_EQ(refreshes, 0) << c.what << ": not before the final composite settles";
        for (int i = 0; i < 5; ++i)
            tick();
        gNow += 500000;
        tick();
        EXPECT_EQ(refreshes, 1) << c.what;
    }
}

// Profiling a number of composites makes each of the next partial ones a full composite
// timed as a frame of its own, labelled after the owner; then composites are plain again.
TEST_F(Requests, ProfiledRecompositesAreFullFramesLabelledAfterTheOwner)
{
    EXPECT_EQ(project->getProfilerLabel(), "[untitled project]");
    struct Owner : SceneObject {
        Owner() : SceneObject(nullptr) {}
        uint32_t getType() const override { return 0x54455354; }
    };
    SmartReference<Owner> held(new Owner());
    Owner& owner = *held;
    owner.name = std::string(200, 'n');
    owner.id = 0x12345ABCDull;
    project->owner = held.get();
    const std::string label = project->getProfilerLabel();
    EXPECT_EQ(label.size(), 127u) << "cut to its buffer";
    owner.name = "Crate";
    EXPECT_EQ(project->getProfilerLabel(), "Crate (ABCD)");

    project->profileRecomposite(2);
    struct Step {
        const char* gather;
        int32_t framesLeft;
        bool profiled;
    } steps[] = {
        {"gather 0x5 full=1 level=0", 1, true},
        {"gather 0x5 full=1 level=0", 0, true},
        {"gather 0x5 full=0 level=0", 0, false},
    };
    for (const Step& s : steps) {
        final().clear();
        LayerProject::sProfiler.takeProfileData(false);
        tick();
        EXPECT_TRUE(has(final(), s.gather)) << s.framesLeft << ::testing::PrintToString(final());
        EXPECT_EQ(project->getProfileFramesLeft(), s.framesLeft);
        const Profiler::Group tree = LayerProject::sProfiler.takeProfileData(false);
        if (s.profiled) {
            EXPECT_STREQ(tree.name, "Crate (ABCD)");
            ASSERT_EQ(tree.children.size(), 1u);
            EXPECT_STREQ(tree.children[0].name, "Recomposite");
        } else {
            EXPECT_EQ(tree.children.size(), 0u);
        }
    }
    project->owner = nullptr;
}

// A compositor is timed through a temporary one of its type, which gathers every
// channel 100 times and renders once; afterwards the project's own quantum compositor
// is the current one again. Other type codes build nothing.
std::vector<std::string> gTemporaryCalls;
struct TimedCompositor : Compositor {
    TimedCompositor(LayerProject* project, uint32_t type) : Compositor(project, type) {}
    ~TimedCompositor() override
    {
        if (!kept)
            gTemporaryCalls.insert(gTemporaryCalls.end(), calls.begin(), calls.end());
    }
    void makeCurrent() override { calls.push_back("makeCurrent"); }
    bool kept = false;
};

TEST_F(Requests, AnotherCompositorIsTimedThroughATemporaryOne)
{
    Compositor::setFactory([](LayerProject* p, uint32_t type) {
        return SmartReference<Compositor>(new TimedCompositor(p, type));
    });
    project->setLiveCompositor(Compositor::kQuantum);
    static_cast<TimedCompositor*>(project->getLiveCompositor())->kept = true;
    struct Case {
        uint32_t type;
        size_t gathers;
    } cases[] = {{Compositor::kGraph, 100}, {Compositor::kQuantum, 100}, {0x4E4F4E45, 0}};
    for (const Case& c : cases) {
        gTemporaryCalls.clear();
        live().clear();
        project->recompositeWithCompositor(c.type);
        EXPECT_EQ(count(gTemporaryCalls, "gather 0x4 full=1 level=0"), c.gathers) << c.type;
        EXPECT_EQ(count(gTemporaryCalls, "render 0x4 target=0 flags=0x0 interactive=0"), c.gathers ? 1u : 0u)
            << c.type;
        EXPECT_EQ(live(), std::vector<std::string>{"makeCurrent"}) << c.type;
    }
    Compositor::setFactory(nullptr);
}

// A request to clear the masks (the padding or the G-buffers changed) empties every
// layer's mask cache, in the content and in the masks; other requests keep them.
TEST_F(Requests, AClearMasksRequestEmptiesTheTreesMaskCaches)
{
    SmartReference<Layer> layer(new Layer);
    layer->effect = SmartReference<LayerEffect>(new qorv::testing::RecordingEffect(kRequestsFillType));
    project->getRootLayer()->addColorChild(layer, nullptr);
    SmartReference<Layer> mask(new Layer);
    mask->effect = SmartReference<LayerEffect>(new qorv::testing::RecordingEffect(kRequestsFillType));
    layer->addMaskChild(mask, nullptr);
    LayerProject::selected = project.get();
    const auto cached = [&] { return layer->maskCache.size() + mask->maskCache.size(); };
    for (Layer* l : {layer.get(), mask.get()})
        l->maskCache[UDIMTile{0, 0}].initMaskCoverage();
    tick(LayerProject::RequestPartial);
    EXPECT_EQ(cached(), 2u);
    tick(LayerProject::RequestClearMasks);
    EXPECT_EQ(cached(), 0u);
}

TEST_F(Requests, CompositorTypes)
{
    EXPECT_EQ(project->getLiveCompositorType(), Compositor::kGraph);
    EXPECT_EQ(project->getFinalCompositorType(), Compositor::kGraph);
    Compositor* before = project->getFinalCompositor();
    project->setFinalCompositor(Compositor::kGraph);
    EXPECT_EQ(project->getFinalCompositor(), before);
    project->setFinalCompositor(Compositor::kQuantum);
    EXPECT_EQ(project->getFinalCompositorType(), Compositor::kQuantum);
    for (uint32_t code : {0u, 0x46554C4Cu /* 'FULL' */, 0xFFFFFFFFu}) {
        project->setLiveCompositor(Compositor::kQuantum);
        project->setLiveCompositor(code);
        EXPECT_EQ(project->getLiveCompositorType(), Compositor::kGraph) << code;
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A layer whose look changed without repainted content (its opacity, a setting, a fill
// colour): once everything is composited, a plain partial request renders nothing (no
// content version moved), so such edits showed only after some other change; the
// layer's change renders its channels, one inside a mask stack every channel.
TEST_F(Requests, ALayersChangedLookRendersItsChannels)
{
    project->channels = ChannelBitmask((1u << kRequestsAlbedo) | (1u << 3));
    project->getRootLayer()->channels = project->channels;
    SmartReference<Layer> layer(new Layer);
    layer->channels = ChannelBitmask(1u << kRequestsAlbedo);
    layer->effect = SmartReference<LayerEffect>(new qorv::testing::RecordingEffect(kRequestsFillType));
    project->getRootLayer()->addColorChild(layer, nullptr);
    SmartReference<Layer> mask(new Layer);
    mask->effect = SmartReference<LayerEffect>(new qorv::testing::RecordingEffect(kRequestsFillType));
    layer->addMaskChild(mask, nullptr);
    tick();  // everything never rendered is rendered
    final().clear();

    project->recomposite(false, "opacity");
    LayerProject::processRecompositePile(false);
    EXPECT_TRUE(has(final(), "render 0x0 target=0 flags=0x0 interactive=1")) << "nothing moved";

    struct Case {
        const char* what;
        const Layer* changed;
        const char* render;
    } cases[] = {
        {"a colour layer", layer.get(), "render 0x4 target=0 flags=0x0 interactive=0"},
        {"a mask layer", mask.get(), "render 0xd target=0 flags=0x0 interactive=0"},
        {"no layer", nullptr, "render 0xd target=0 flags=0x0 interactive=0"},
    };
    for (const Case& c : cases) {
        final().clear();
        project->layerChanged(c.changed, "opacity");
        LayerProject::processRecompositePile(false);
        EXPECT_TRUE(has(final(), c.render)) << c.what;
    }
}

// Layer thumbnails wait for half a second without edits, are drawn only for the shown
// project, and only when the tree's content or masks changed since they were drawn.
TEST_F(Requests, LayerThumbnailsFollowEditsHalfASecondLater)
{
    LayerProject::selected = project.get();
    if (project->paintingTiles.empty())
        project->buildPaintingTiles();
    ASSERT_FALSE(project->paintingTiles.empty());
    project->getRootLayer()->channels = project->channels;
    SmartReference<Layer> layer(new Layer);
    layer->effect = SmartReference<LayerEffect>(new qorv::testing::RecordingEffect(kRequestsFillType));
    project->getRootLayer()->addColorChild(layer, nullptr);
    const std::string root = std::to_string(project->getRootLayer()->uid);
    const std::string albedo = "renderThumb layer=" + root + " channel=2 flags=0x0";
    const std::string mask = "renderThumb layer=" + root + " channel=0 flags=0x0";

    tick();
    EXPECT_EQ(count(final(), "renderThumb"), 0u) << "not before the quiet time";
    gNow += 499999;
    tick();
    EXPECT_EQ(count(final(), "renderThumb"), 0u);
    gNow += 1;
    tick();
    EXPECT_TRUE(has(final(), albedo));
    EXPECT_TRUE(has(final(), mask));

    // Nothing changed: nothing drawn again.
    final().clear();
    gNow += 1000000;
    tick();
    EXPECT_EQ(count(final(), "renderThumb"), 0u);

    // An edit of the content redraws the shown channel's thumbnails, not the masks',
    // half a second after the final composite it settled into.
    layer->opacity[kRequestsAlbedo] = 0.25f;
    tick();
    gNow += 500000;
    tick();
    ASSERT_TRUE(has(final(), "render 0x5 target=0 flags=0x0 interactive=1"));
    EXPECT_EQ(count(final(), "renderThumb"), 0u);
    gNow += 500000;
    tick();
    EXPECT_TRUE(has(final(), albedo));
    EXPECT_FALSE(has(final(), mask));

    // A project not shown draws none.
    final().clear();
    LayerProject::selected = nullptr;
    layer->opacity[kRequestsAlbedo] = 0.5f;
    tick();
    gNow += 1000000;
    tick();
    EXPECT_EQ(count(final(), "renderThumb"), 0u);
}

}  // namespace
}  // namespace qorv
