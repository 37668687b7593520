// Reads arbitrary bytes as a texture-project object's stored form (the "PaintSO" block,
// the project's blocks and its layer tree). Whatever the bytes, the read ends with no
// project or with one whose tree is sound, whose options size nothing beyond their
// limits, and which writes itself out again.
//
// The first byte picks the serializer's use (scene file, undo snapshot, the two extra
// undo tracks, property paste). Seeds: the bytes the texture-project tests write, or
// the "PaintSO" part of a scene file that holds a texture project.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "fuzz/fuzz_layer_tree.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "texproject/PainterSceneObject.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct PainterFuzzSetup {
    PainterFuzzSetup()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
        scene = new qorv::Scene(nullptr, true);
    }
    qorv::SmartReference<qorv::Scene> scene;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PainterFuzzSetup setup;
    if (size < 1)
        return 0;
    const auto hint = qorv::Serializer::Hint(data[0] % 5);
    qorv::SmartReference<qorv::PainterSceneObject> painter(new qorv::PainterSceneObject(setup.scene.get(), hint == 4));
    {
        qorv::MemoryReadStream in(data + 1, size - 1);
        qorv::Serializer serializer(&in, hint);
        painter->read(serializer);
        painter->readHistoryExtra(serializer);
    }
    qorv::LayerProject* project = painter->getProject();
    if (!project) {
        qorv::EventQueue::clearEvents();
        return 0;
    }
    const auto& o = project->options;
    if (o.width < 1 || o.width > qorv::LayerProject::kMaxSize || o.height < 1 ||
        o.height > qorv::LayerProject::kMaxSize || o.usampP < 1 || o.usampP > qorv::LayerProject::kMaxUndersample ||
        o.usampL < 1 || o.usampL > qorv::LayerProject::kMaxUndersample || o.tiles.size() > qorv::LayerProject::kMaxTiles)
        std::abort();
    if (project->linkedMaterialNames.size() > qorv::LayerProject::kMaxStoredNames)
        std::abort();
    qorv::fuzz::checkLayerTreeDepth(project->getRootLayer(), 0, 2);
    if (!project->checkIntegrity(true))
        std::abort();
    qorv::MemoryWriteStream out(4096, 4096);
    qorv::Serializer writer(&out, hint);
    painter->write(writer);
    // Objects announce themselves to the editor's queue, which no tick empties here.
    qorv::EventQueue::clearEvents();
    return 0;
}
