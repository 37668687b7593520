// The font file reader (gui/text/TextEngine) over arbitrary bytes: it must refuse or accept
// cleanly, and whatever it accepts must measure and lay out text without fault.
#include "gui/text/TextEngine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qorv::TextEngine engine;
    std::string error;
    if (!engine.load(data, size, error))
        return 0;
    float width = 0.0f, height = 0.0f;
    engine.measure("Wq\xC3\xA9-/ x\nnext line \xF0\x9F\x98\x80", 0xFFFFFFFFu, 12.0f, 30.0f, width, height);
    qorv::TextEngine::Geometry geometry;
    engine.build("Wq\xC3\xA9 \xE2\x80\xA6", 12.0f, -1.0f, geometry);
    return 0;
}
