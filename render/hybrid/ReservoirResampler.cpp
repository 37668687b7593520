#include "render/hybrid/ReservoirResampler.h"

#include "render/hybrid/FrameBackingHybrid.h"

#include <algorithm>

namespace qorv {

void ReservoirResampler::buildInputs(FrameBackingHybrid& b)
{
    for (uint32_t set = 0; set < 2; ++set) {
        Inputs* const temporal = mTemporal[set];
        Inputs* const spatial1 = mSpatial1[set];
        Inputs* const spatial2 = mSpatial2[set];
        for (uint32_t i = 0; i < 4; ++i)
            temporal[i] = spatial1[i] = spatial2[i] = Inputs();
        temporal[Direct] = {&b.missRay, &b.missRay, nullptr};
        spatial1[Direct] = {&b.missRay, nullptr, nullptr};
        temporal[DiffuseGI] = {&b.giReservoirs[set], &b.giReservoirs[set ^ 1u], &b.giSample};
        temporal[Specular] = {&b.specularReservoirs[set], &b.specularReservoirs[set ^ 1u], &b.specularSample};
        spatial1[DiffuseGI] = {&b.giReservoirs[set], nullptr, nullptr};
        spatial1[Specular] = {&b.specularReservoirs[set], nullptr, nullptr};
        // A second iteration resamples around the first's result, which both channels keep
        // in the GI's spatial reservoirs (the reflections' before the bounce light's).
        spatial2[DiffuseGI] = spatial2[Specular] = {&b.giSpatial, nullptr, nullptr};
    }
}

ReservoirResampler::SpatialProgram ReservoirResampler::spatialProgram(ReSTIRPass pass, int32_t mode, bool second)
{
    switch (pass) {
    case Subsurface:
        return second ? SpatialProgram::None : SpatialProgram::Subsurface;
    case DiffuseGI:
        if (!second)
            return SpatialProgram::GI1;
        return mode == Checkerboard     ? SpatialProgram::GI2Checkerboard
               : mode == FullResolution ? SpatialProgram::GI2
                                        : SpatialProgram::GI2QuarterPixel;
    case Specular:
        if (!second)
            return SpatialProgram::Specular1;
        return mode == FullResolution ? SpatialProgram::Specular2 : SpatialProgram::Specular2Checkerboard;
    default:
        return SpatialProgram::None;
    }
}

uint32_t ReservoirResampler::passExtent(uint32_t fullExtent, uint32_t divisor)
{
    return std::max(fullExtent / std::max(divisor, 1u), 1u);
}

int32_t ReservoirResampler::spatialSamples(ReSTIRPass pass, int32_t mode, bool second, int32_t count,
                                           bool spatialFlag)
{
    if (!second)
        return count;
    if (pass == Subsurface || !spatialFlag)
        return 0;
    return std::min(count, mode == QuarterPixel ? 1 : 2);
}

}  // namespace qorv
