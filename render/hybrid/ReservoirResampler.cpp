#include "render/hybrid/ReservoirResampler.h"

#include "render/hybrid/FrameBackingHybrid.h"

#include <algorithm>

namespace qorv {

void ReservoirResampler::buildInputs(FrameBackingHybrid& b)
{
    for (uint32_t i = 0; i < 4; ++i)
        mTemporal[i] = mSpatial1[i] = mSpatial2[i] = Inputs();
    // Direct lighting reads fixed textures; subsurface reservoirs carry no samples.
    mTemporal[Subsurface] = {&b.restirSSS, &b.restirSSSHistory, nullptr, nullptr};
    mSpatial1[Subsurface] = {&b.restirSSS, &b.restirSSSTemporary, nullptr, nullptr};
    mTemporal[DiffuseGI] = {&b.restirDownsample0, &b.restirGIHistory, &b.restirDownsample1, &b.restirGISampleHistory};
    mTemporal[Specular] = {&b.restirDownsample0, &b.restirSpecularHistory, &b.restirDownsample1,
                           &b.restirSpecularSampleHistory};
    mSpatial1[DiffuseGI] = mSpatial1[Specular] = {&b.restirDownsample0, &b.restirTemp0, &b.restirDownsample1,
                                                  &b.restirTemp1};
    // The second pass reuses around the first one's result, which went to the history set.
    mSpatial2[DiffuseGI] = {&b.restirGIHistory, &b.restirGIHistory, &b.restirGISampleHistory,
                            &b.restirGISampleHistory};
    mSpatial2[Specular] = {&b.restirSpecularHistory, &b.restirSpecularHistory, &b.restirSpecularSampleHistory,
                           &b.restirSpecularSampleHistory};
}

rux::Output* ReservoirResampler::temporalOutput(FrameBackingHybrid& b, ReSTIRPass pass)
{
    switch (pass) {
    case Direct:
        return &b.directTemporalOutput;
    case Subsurface:
        return &b.sssTemporaryOutput;
    case DiffuseGI:
        return &b.giTemporalOutput;
    case Specular:
        return &b.specularTemporalOutput;
    }
    return nullptr;
}

rux::Output* ReservoirResampler::spatialOutput(FrameBackingHybrid& b, ReSTIRPass pass, bool second)
{
    switch (pass) {
    case Direct:
        return second ? nullptr : &b.directHistoryOutput;
    case Subsurface:
        return second ? nullptr : &b.sssHistoryOutput;
    case DiffuseGI:
        return second ? &b.giOutput : &b.giHistoryOutput;
    case Specular:
        return second ? &b.specularOutput : &b.specularHistoryOutput;
    }
    return nullptr;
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
