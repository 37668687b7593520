// Reads arbitrary bytes as post-effect settings ("lqpost" text). Reading never fails; the
// result must write a text of 29 lines and give lookup tables without undefined
// conversions (the sanitizers watch the float-to-int step).

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "render/post/PostEffect.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    PostEffect fx;
    fx.fromString(std::string(reinterpret_cast<const char*>(data), size));
    std::string text;
    fx.toString(text);
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    if (lines != 29)
        abort();
    // The renderer indexes its tables with these.
    if (fx.toneMap < 0 || fx.toneMap > 4 || fx.filmGrainMode < 0 || fx.filmGrainMode > 2 ||
        fx.filmGrainTilingMode < 0 || fx.filmGrainTilingMode > 2)
        abort();
    for (int i = 0; i < PostEffect::kCurveCount; ++i)
        if (fx.getCurve(i)->handles.size() > 1024)
            abort();
    SmartReference<Image> bytes = fx.colorCurve.computeColorCurve(false);
    SmartReference<Image> floats = fx.colorCurve.computeColorCurve(true);
    if (!bytes || !floats)
        abort();
    return 0;
}
