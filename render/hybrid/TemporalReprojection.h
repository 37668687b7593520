#pragma once

// The temporal accumulation step of the hybrid renderer's temporal filter: for one
// lighting channel it reprojects last frame's filtered radiance and moments and blends
// them with the current radiance. This part fixes the program a setting asks for, the
// output set it writes, when it runs and the history cap it binds.

#include "rux/src/ShaderResource.h"

#include <cstdint>

namespace rux {
class Output;
}  // namespace rux

namespace qorv {

class FrameBackingHybrid;

class TemporalReprojection {
public:
    enum Type : int32_t { Direct = 0, DiffuseGI = 1, Specular = 2 };

    struct Setting {
        int32_t type = Direct;
        uint8_t antiLag = 0;
        uint8_t hasRefraction = 0;
        uint8_t advancedBlending = 0;
        int32_t sizeDivisor = 1;
        int32_t historyDivisor = 1;
        int32_t channel = 0;  // negative: the pass does nothing
        float minTemporalAlpha = 0.0f;
    };

    static constexpr const char* kSource = "data/shader/scene/raytracing/temporalReprojection.comp";

    // The program's defines, in order (radiance form as the backing prepares it).
    static ShaderResourceDesc programDesc(const Setting& s);
    static bool runs(const Setting& s) { return s.channel >= 0 && s.type >= Direct && s.type <= Specular; }
    // Direct and diffuse GI write the first reprojection set, specular the second.
    static rux::Output* output(FrameBackingHybrid& backing, const Setting& s);
    // Frames of history a pixel keeps at most: half the accumulation frame count, at
    // most 24.
    static float historyCap(int32_t accumulationFrames);
};

}  // namespace qorv
