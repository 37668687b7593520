// Writes seed inputs for layer_paste_fuzz into a folder: the payloads a copy of layers,
// of one layer's settings and of a mask stack puts on the clipboard, each behind the
// first byte that makes the target paste it. Without seeds the fuzzer rarely gets past
// the block headers.
//   build-fuzz/fuzz/layer_paste_fuzz_seeds <folder>

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Log.h"
#include "effects/EffectFactory.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qorv;

// Copies the clipboard payload of the given kind into a file, behind one prefix byte. Returns
// false if the clipboard has no payload of that kind, the file can't be opened, or the write or
// close fails.
bool layerSeedWrite(const std::string& path, uint8_t first, const char* kind)
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kind);
    if (!payload)
        return false;
    // The extra byte holds the prefix, so an empty payload still gives a valid one-byte seed.
    std::vector<uint8_t> bytes(size_t(payload->stream.length()) + 1);
    bytes[0] = first;
    payload->stream.read(bytes.data() + 1, int64_t(bytes.size() - 1));
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered bytes may only reach the disk here.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const char* logArgs[] = {"seeds", "-log-none"};
    Log::boot(2, logArgs);
    WindowSystem::setHeadless(true);
    registerEffectServices();
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<SceneObject> holder(new MeshSceneObject(scene.get()));
    LayerProject project;
    project.owner = holder.get();
    project.channels = ChannelBitmask(0x6u);
    project.getRootLayer()->channels = project.channels;
    LayerProject::selected = &project;
    Layer* group = project.addChild(project.getRootLayer(), 0, false);
    Layer* fill = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
    if (!group || !fill)
        return 1;
    project.addChild(fill, kEffectTypeFill, true);
    // Starts from an empty selection, so exactly group and fill are copied, whatever addChild left
    // selected.
    project.clearSelection();
    project.select(group);
    project.select(fill);
    const std::string folder = argv[1];
    bool ok = true;
    LayerUtil::copySelectedLayers(nullptr);
    // One copy feeds three files: the same Layers payload behind 0 and behind 12 (4 | 8), then its
    // Layer-Deps companion. Since &= does not short-circuit, a failed seed does not stop the later
    // ones.
    ok &= layerSeedWrite(folder + "/layers", 0, "Layers");
    ok &= layerSeedWrite(folder + "/layers-onto", 4 | 8, "Layers");
    ok &= layerSeedWrite(folder + "/deps", 3, "Layer-Deps");
    LayerUtil::copyLayerSettings(fill, true);
    ok &= layerSeedWrite(folder + "/settings", 1, "Layer-Contents");
    LayerUtil::copyLayerMaskStack(fill, true);
    ok &= layerSeedWrite(folder + "/mask", 2, "Layer-Mask");
    // The project is a local of main, so the static pointer is cleared before the project is
    // destroyed.
    LayerProject::selected = nullptr;
    std::printf("%s\n", ok ? "seeds written" : "a seed could not be written");
    return ok ? 0 : 1;
}
