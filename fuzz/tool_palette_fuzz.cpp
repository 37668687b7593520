// Reads arbitrary bytes as a paint layer's tool palette ("ToolPal", then per tool the
// brush, surface, "ToolBits" and vector blocks), as a scene file and as an undo
// snapshot. Nothing may crash, channel bits stay within 24 bits, the brushes stay in
// range, and what was read must write, read and write again to the same bytes.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "paint/ToolPalette.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct ToolPaletteFuzzSilence {
    ToolPaletteFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

std::string toolPaletteFuzzBytes(const qorv::ToolPalette& palette)
{
    qorv::MemoryWriteStream out(0, 1 << 14);
    qorv::Serializer serializer(&out, qorv::Serializer::HintUndoHistory);
    palette.write(serializer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

void readToolPaletteFuzz(const uint8_t* data, size_t size, qorv::Serializer::Hint hint)
{
    qorv::MemoryReadStream in(data, int64_t(size));
    qorv::Serializer serializer(&in, hint);
    qorv::ToolPalette palette;
    palette.read(serializer);
    for (const qorv::PaintToolSettings& tool : palette.tools)
        if ((tool.channelBits.word() & 0xFF000000u) != 0 || tool.brush.symmetry.radialCount > 16 ||
            tool.brush.texFrames < 1 || tool.brush.projection.projectionMode > 5)
            std::abort();
    const std::string once = toolPaletteFuzzBytes(palette);
    qorv::MemoryReadStream again(once.data(), int64_t(once.size()));
    qorv::Serializer reread(&again, qorv::Serializer::HintUndoHistory);
    qorv::ToolPalette back;
    back.read(reread);
    if (toolPaletteFuzzBytes(back) != once)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ToolPaletteFuzzSilence silence;
    readToolPaletteFuzz(data, size, qorv::Serializer::HintSceneFile);
    readToolPaletteFuzz(data, size, qorv::Serializer::HintUndoHistory);
    return 0;
}
