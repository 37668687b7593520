// Reads arbitrary bytes as a brush: as its stored blocks ("BRSH", "moresym", "BRPM"),
// once as a scene file and once as an undo snapshot, and as the brush object of preset
// JSON. Whatever the bytes, nothing may crash, every bounded value must be in range,
// and what was read must write, read and write again to the same bytes.

#include "core/JSONObject.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "fuzz/fuzz_input_file.h"
#include "paint/Brush.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct BrushFuzzSilence {
    BrushFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

void checkBrushFuzzBounds(const qorv::Brush& brush)
{
    if (brush.symmetry.radialCount < 1 || brush.symmetry.radialCount > 16 || brush.texFrames < 1 ||
        brush.texFrames > 9999 || brush.projection.projectionMode > 5 || !std::isfinite(brush.size.value) ||
        !std::isfinite(brush.projection.maxAngle) || !std::isfinite(brush.stencil.tileU))
        std::abort();
}

std::string brushFuzzBytes(const qorv::Brush& brush)
{
    qorv::MemoryWriteStream out(0, 1 << 12);
    qorv::Serializer serializer(&out, qorv::Serializer::HintUndoHistory);
    brush.write(serializer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

void readBrushFuzzBlocks(const uint8_t* data, size_t size, qorv::Serializer::Hint hint)
{
    qorv::MemoryReadStream in(data, int64_t(size));
    qorv::Serializer serializer(&in, hint);
    qorv::Brush brush;
    brush.read(serializer);
    checkBrushFuzzBounds(brush);
    const std::string once = brushFuzzBytes(brush);
    qorv::MemoryReadStream again(once.data(), int64_t(once.size()));
    qorv::Serializer reread(&again, qorv::Serializer::HintUndoHistory);
    qorv::Brush back;
    back.read(reread);
    if (brushFuzzBytes(back) != once)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BrushFuzzSilence silence;
    static const std::string jsonPath = qorv::fuzzing::privateInputPath("brush_fuzz", "brush.json");
    readBrushFuzzBlocks(data, size, qorv::Serializer::HintSceneFile);
    readBrushFuzzBlocks(data, size, qorv::Serializer::HintUndoHistory);
    if (!qorv::fuzzing::writeInputFile(jsonPath, data, size))
        return 0;
    const qorv::JSONObject json(jsonPath.c_str());
    qorv::Brush brush;
    brush.fromJSON(json);
    checkBrushFuzzBounds(brush);
    brush.fromJSON(brush.toJSON(qorv::JSONObject()));
    checkBrushFuzzBounds(brush);
    return 0;
}
