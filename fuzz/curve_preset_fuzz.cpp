// Reads arbitrary bytes as a curve preset file ("lqcurve" text). Every channel must come
// out with at least two handles (evaluation and computeDerivatives need
// two), and what was read must write, read and write again to the same text.

#include "geometry/Spline.h"
#include "gui/CurvePreset.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    if (int64_t(size) > CurvePreset::kMaxFileBytes)
        return 0;
    Spline curves[CurvePreset::kChannels];
    Spline* targets[CurvePreset::kChannels] = {&curves[0], &curves[1], &curves[2], &curves[3]};
    const int read = CurvePreset::read(std::string(reinterpret_cast<const char*>(data), size), targets);
    if (read < 0)
        abort();
    for (const Spline& curve : curves) {
        if (curve.handles.size() < 2)
            abort();
        for (float x : {0.0f, 0.25f, 0.5f, 1.0f})
            (void)curve.eval(x);
    }
    const Spline* const written[CurvePreset::kChannels] = {&curves[0], &curves[1], &curves[2], &curves[3]};
    const std::string once = CurvePreset::write(written);
    Spline again[CurvePreset::kChannels];
    Spline* againTargets[CurvePreset::kChannels] = {&again[0], &again[1], &again[2], &again[3]};
    CurvePreset::read(once, againTargets);
    const Spline* const rewritten[CurvePreset::kChannels] = {&again[0], &again[1], &again[2], &again[3]};
    if (CurvePreset::write(rewritten) != once)
        abort();
    return 0;
}
