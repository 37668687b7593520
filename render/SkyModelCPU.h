#pragma once

// The procedural daylight sky evaluated on the CPU with the same steps as the device
// generator (skyGen.frag): the model's two turbidity rows blended, the sun disc in the
// background pass, the twilight fade, the ground, then white balance and saturation.
// Tests hold the device cubes against it; the benchmark times it against the device.

#include "core/SmartReference.h"
#include "render/SkyBoxResource.h"

#include <cstdint>

namespace qorv {

class Image;
class JobQueue;

namespace skymodel {

// One channel of one turbidity row of the model at one sun elevation: the nine
// distribution coefficients and the mean radiance they scale.
struct ChannelModel {
    float c[9] = {};
    float mean = 0.0f;
};

// The quintic Bezier weights of the model's control points for its elevation parameter
// s = (elevation / 90 degrees)^(1/3).
void bezierWeights(double s, double w[6]);
// channel: 0-2 for X, Y, Z; albedo 0-1; turbidityRow 0-9.
ChannelModel channelModel(int channel, int albedo, int turbidityRow, const double w[6]);
// Radiance of a view cosTheta above the horizon (its cosine from the zenith) and gamma
// radians from the sun.
float channelRadiance(const ChannelModel& m, float cosTheta, float gamma, float cosGamma);

// Unit direction of texel (row, column) of face f of an n x n cube, row 0 at the top:
// the layout the device cubes read back in.
vec3 cubeTexelDirection(uint32_t face, uint32_t row, uint32_t column, uint32_t n);

// The sky of one generator pass, its per-sky work done once.
class SkyEvaluator {
public:
    SkyEvaluator(const SkyBoxResource::ProceduralSkyParams& params, bool backgroundPass);
    // Linear RGB towards a unit direction (y up), never negative.
    void radiance(const vec3& direction, float rgb[3]) const;

private:
    SkyBoxResource::GeneratorParams mGenerator;
    ChannelModel mRows[3][2];
    float mSun[3] = {};  // the sun table's XYZ for this sun and haze
    float mGroundNear[3], mGroundFar[3];
    float mWhiteBalance, mTint, mSaturation;
};

// Fills every face of a six-face RGBA_FLOAT32 image (level 0, rows from the top) with
// the sky of one pass, rows shared out over the queue's workers. False, touching
// nothing, for another kind of image.
bool evaluateCube(const SkyBoxResource::ProceduralSkyParams& params, bool backgroundPass, Image& cube,
                  JobQueue& queue);
// A new size x size cube of that pass; null when it cannot be allocated.
SmartReference<Image> createCube(const SkyBoxResource::ProceduralSkyParams& params, bool backgroundPass,
                                 uint32_t size, JobQueue& queue);

}  // namespace skymodel
}  // namespace qorv
