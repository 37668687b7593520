// Pastes arbitrary bytes as a clipboard payload of layers, of one layer's settings or of
// a mask stack (each with its dependency payload), as another program could put them
// there. Whatever the bytes, the project's tree stays sound (every child names its
// parent, no loop, no root without its project) and writes itself out again.
//
// The first byte picks the payload (0 layers, 1 settings, 2 mask stack, 3 only the
// dependencies of layers) and, with bit 2, pastes onto the existing layer instead of
// into the root; bit 3 makes that layer expanded. Seeds: a byte of 0 followed by what
// `xclip -selection clipboard -t application/qorv-lq4-Layers -o` prints after the
// program copied layers.

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "fuzz/fuzz_layer_tree.h"
#include "effects/EffectFactory.h"
#include "scene/Event.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct LayerPasteFuzzSetup {
    LayerPasteFuzzSetup()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
        qorv::WindowSystem::setHeadless(true);
        qorv::registerEffectServices();
        scene = new qorv::Scene(nullptr, true);
        holder = new qorv::MeshSceneObject(scene.get());
    }
    qorv::SmartReference<qorv::Scene> scene;
    qorv::SmartReference<qorv::SceneObject> holder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LayerPasteFuzzSetup setup;
    using namespace qorv;
    if (size == 0)
        return 0;
    LayerProject project;
    project.owner = setup.holder.get();
    project.channels = ChannelBitmask(0x6u);
    project.getRootLayer()->channels = project.channels;
    LayerProject::selected = &project;
    SmartReference<Layer> target = project.createGroup();
    target->name = "Target";
    target->expand = (data[0] & 8) != 0;
    project.getRootLayer()->addColorChild(target, nullptr);

    static const char* const kinds[][2] = {{"Layers", "Layer-Deps"},
                                           {"Layer-Contents", "Layer-Contents-Deps"},
                                           {"Layer-Mask", "Layer-Mask-Deps"},
                                           {"Layers-None", "Layer-Deps"}};
    const auto& kind = kinds[data[0] % 4];
    WindowSystem::clearClipboard();
    // The same bytes serve as the payload and as its dependencies: either may be hostile.
    for (const char* k : kind) {
        SmartReference<CopyPayload> payload(new CopyPayload(k));
        payload->stream.write(data + 1, int64_t(size) - 1);
        WindowSystem::addPayloadToClipboard(payload);
    }
    Layer* onto = (data[0] & 4) ? target.get() : nullptr;
    switch (data[0] % 4) {
    case 0:
        LayerUtil::pasteLayers(onto);
        break;
    case 1:
        LayerUtil::pasteLayerSettings(target.get());
        break;
    case 2:
        LayerUtil::pasteMaskStack(target.get());
        break;
    default:
        LayerUtil::unpackCopiedMaterials(WindowSystem::getPayloadFromClipboard(kind[1]));
        break;
    }

    fuzz::checkLayerTreeDepth(project.getRootLayer(), 0, 4);
    if (project.getRootLayer()->checkIntegrity())
        std::abort();
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    project.getRootLayer()->write(writer);
    LayerProject::selected = nullptr;
    WindowSystem::clearClipboard();
    EventQueue::clearEvents();
    return 0;
}
