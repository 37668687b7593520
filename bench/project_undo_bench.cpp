// Undo and redo on a texture project of four 1024 x 1024 UDIM tiles (1001 to 1004) with
// twelve colour fills on three channels, composited on the device by the graph
// compositor, with and without the stasis store: of one opacity change of the top
// layer, and of a step that changed something else in the scene (the project is read
// back as it was). A step is what the editor does: the replaced project leaves what it
// derived in the store (with stasis), the project is read from the other snapshot and
// finalised, and its channels are composited until the device is done. With the store
// the read project takes the channel textures and averages over and composites only
// the channels whose content the step changed; without it the project makes new channel
// textures and composites every channel of every tile again. Run from the program
// folder (build/share/lantrix) so "data/..." resolves.

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "effects/Effect.h"
#include "effects/EffectFactory.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/TextureSetPool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace qorv;

namespace {

constexpr uint32_t kUndoTile = 1024;
constexpr int kUndoTiles = 4;
constexpr int kUndoLayers = 12;
constexpr uint32_t kUndoChannels = (1u << 2) | (1u << 5) | (1u << 6);  // Albedo, Roughness, Metalness

struct ProjectUndoScene {
    SmartReference<Scene> scene;
    SmartReference<SceneObject> owner;
    std::unique_ptr<LayerProject> project;
    std::vector<uint8_t> before, after;  // the snapshots either side of the change
    bool ok = false;

    ProjectUndoScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        registerEffectServices();
        Compositor::setFactory(&GraphCompositor::create);
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        owner = SmartReference<SceneObject>(new MeshSceneObject(scene.get()));
        project = std::make_unique<LayerProject>();
        project->owner = owner.get();
        project->name = "Crate";
        project->options.width = project->options.height = kUndoTile;
        project->options.tmode = LayerProject::kTileModeUDIM;
        for (int u = 0; u < kUndoTiles; ++u) {
            PaintingTileDesc desc;
            desc.width = desc.height = kUndoTile;
            desc.tile.u = u;
            project->options.tiles.push_back(desc);
        }
        project->channels = ChannelBitmask(kUndoChannels);
        project->getRootLayer()->channels = project->channels;
        project->buildPaintingTiles();
        project->initializeAverageBuffers();
        for (int32_t c = 0; c < kChannelCount; ++c)
            if (project->channels.has(c))
                project->setChannelSet(c, createTextureSet(project->getPaintingTiles(),
                                                           project->getFinalChannelFormat(c), false));
        Layer* root = project->getRootLayer();
        Layer* top = nullptr;
        for (int i = 0; i < kUndoLayers; ++i) {
            SmartReference<Layer> layer(new Layer);
            layer->uid = Layer::generateUID();
            SmartReference<Effect> fill = allocateEffectByType(kEffectTypeFill, layer.get());
            if (!fill)
                return;
            const float shade = 0.05f + 0.07f * float(i);
            for (int32_t c = 0; c < kChannelCount; ++c)
                fill->setColor(uint32_t(c), vec4(shade, 1.0f - shade, 0.5f, 1.0f));
            layer->effect = SmartReference<LayerEffect>(fill.get());
            layer->channels = project->channels;
            for (int32_t c = 0; c < kChannelCount; ++c)
                layer->opacity[c] = 0.8f;
            layer->parent = root;
            root->colorChildren.push_back(layer);
            top = layer.get();
        }
        composite(*project);
        before = snapshot(*project);
        for (int32_t c = 0; c < kChannelCount; ++c)
            top->opacity[c] = 0.5f;
        project->contentChanged(project->channels);
        composite(*project);
        after = snapshot(*project);
        ok = true;
    }
    ~ProjectUndoScene() { Compositor::setFactory(nullptr); }

    static void composite(LayerProject& p)
    {
        p.getFinalCompositor()->gather(p.channels, false, 0);
        p.getFinalCompositor()->render(nullptr, Compositor::Config());
        LayerProject::removeFromRecompositePile(&p);
        rux::Render::finish();
    }
    static std::vector<uint8_t> snapshot(const LayerProject& p)
    {
        MemoryWriteStream out(1 << 16, 1 << 16);
        Serializer s(&out, Serializer::HintUndoHistory);
        p.write(s);
        return std::vector<uint8_t>(out.data, out.data + out.length());
    }

    // One undo or redo step to the snapshot: the replaced project gathers for the
    // store, the snapshot is read and finalised, a project that was handed no channel
    // textures makes its own (as rebuilding the project's buffers does after a load),
    // and the final compositor composites what it finds changed until the device is
    // done. Returns the channels composited.
    uint32_t step(const std::vector<uint8_t>& to, bool stasis)
    {
        if (stasis)
            StasisLocker::enable();
        project->stasisGather();
        auto now = std::make_unique<LayerProject>();
        now->owner = owner.get();
        now->name = project->name;
        MemoryReadStream in(to.data(), to.size());
        Serializer s(&in, Serializer::HintUndoHistory);
        now->read(s);
        now->readFinalize();
        StasisLocker::disable();
        project.reset();
        if (!now->getChannelSet(2))
            now->rebuildChannelSets(LayerProject::kUseFinal);
        const uint32_t dirty = now->getFinalCompositor()->gather(now->channels, false, 0).word();
        now->getFinalCompositor()->render(nullptr, Compositor::Config());
        LayerProject::clearRecompositePile();
        rux::Render::finish();
        project = std::move(now);
        return dirty;
    }
};

ProjectUndoScene& projectUndoScene()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes them again on the new device.
    return DeviceResident<ProjectUndoScene>::instance();
}

void BM_ProjectUndoOpacityChange(benchmark::State& state)
{
    ProjectUndoScene& scene = projectUndoScene();
    if (!scene.ok) {
        state.SkipWithError("no device or no fill effect");
        return;
    }
    const bool stasis = state.range(0) != 0, unchanged = state.range(1) != 0;
    bool undo = true;
    uint64_t recomposited = 0;
    for (auto _ : state) {
        const uint32_t dirty = scene.step(undo && !unchanged ? scene.before : scene.after, stasis);
        for (uint32_t bits = dirty; bits; bits &= bits - 1)
            ++recomposited;
        undo = !undo;
    }
    state.counters["channels_composited_per_step"] = double(recomposited) / double(state.iterations());
    state.counters["snapshot_bytes"] = double(scene.before.size());
    state.SetLabel(std::string(stasis ? "with stasis, " : "without stasis, ") +
                   (unchanged ? "project unchanged" : "opacity change"));
}
BENCHMARK(BM_ProjectUndoOpacityChange)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace
