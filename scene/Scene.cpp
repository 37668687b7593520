#include "scene/Scene.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"

namespace qorv {

namespace {
// Scene files open with this block; the scene's objects follow it.
constexpr Serializer::FieldLabel kSceneBlock("Scene");
constexpr uint32_t kSceneFileVersion = 1;
}  // namespace

bool Scene::write(Stream& stream) const
{
    Serializer serializer(&stream, Serializer::HintSceneFile);
    WriteBlock block(kSceneBlock, serializer);
    block.write("version", kSceneFileVersion);
    if (!block.commit()) {
        Log::error("Scene::write - the stream refused the scene block");
        return false;
    }
    return true;
}

bool Scene::read(Stream& stream)
{
    Serializer serializer(&stream, Serializer::HintSceneFile);
    ReadBlock block(kSceneBlock, serializer);
    if (!block.found()) {
        Log::error("Scene::read - no scene block");
        return false;
    }
    uint32_t version = 0;
    block.read("version", &version);
    if (version == 0 || version > kSceneFileVersion) {
        Log::error("Scene::read - unsupported scene version %u", version);
        return false;
    }
    return true;
}

}  // namespace qorv
