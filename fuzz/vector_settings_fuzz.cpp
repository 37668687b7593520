// Reads arbitrary bytes as vector stroke settings: as their stored blocks ("VecSet",
// "cntData"), once as a scene file and once as an undo snapshot, and as the vector
// style object of preset JSON. Whatever the bytes, nothing may crash, and what was read
// must write, read and write again to the same bytes.

#include "core/JSONObject.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "fuzz/fuzz_input_file.h"
#include "paint/VectorSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct VectorSettingsFuzzSilence {
    VectorSettingsFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

std::string vectorSettingsFuzzBytes(const qorv::VectorSettings& settings)
{
    qorv::MemoryWriteStream out(0, 1 << 12);
    qorv::Serializer serializer(&out, qorv::Serializer::HintUndoHistory);
    settings.write(serializer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

void readVectorSettingsFuzzBlocks(const uint8_t* data, size_t size, qorv::Serializer::Hint hint)
{
    qorv::MemoryReadStream in(data, int64_t(size));
    qorv::Serializer serializer(&in, hint);
    qorv::VectorSettings settings;
    settings.read(serializer);
    const std::string once = vectorSettingsFuzzBytes(settings);
    qorv::MemoryReadStream again(once.data(), int64_t(once.size()));
    qorv::Serializer reread(&again, qorv::Serializer::HintUndoHistory);
    qorv::VectorSettings back;
    back.read(reread);
    if (vectorSettingsFuzzBytes(back) != once)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VectorSettingsFuzzSilence silence;
    static const std::string jsonPath = qorv::fuzzing::privateInputPath("vector_settings_fuzz", "vector.json");
    readVectorSettingsFuzzBlocks(data, size, qorv::Serializer::HintSceneFile);
    readVectorSettingsFuzzBlocks(data, size, qorv::Serializer::HintUndoHistory);
    if (!qorv::fuzzing::writeInputFile(jsonPath, data, size))
        return 0;
    const qorv::JSONObject json(jsonPath.c_str());
    qorv::VectorSettings settings;
    settings.fromJSON(json, "/nonexistent-preset-folder");
    qorv::JSONObject written;
    settings.toJSON(written);
    qorv::VectorSettings back;
    if (!back.fromJSON(written))
        std::abort();
    return 0;
}
