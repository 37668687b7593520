/*
 * Finds a triangle's starting UV cell, with lowest u and v possibly from different corners.
 */
#include "paint/transfer/TransferUVTri.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void TransferUVTri::getModelUVRange(int32_t out[2]) const
{
    float lowU = modelUV[0].x, lowV = modelUV[0].y;
    for (int k = 1; k < 3; ++k) {
        lowU = std::min(lowU, modelUV[k].x);
        lowV = std::min(lowV, modelUV[k].y);
    }
    // Floor before the cast: -0.25 gives cell -1, where truncation gives 0.
    out[0] = (int32_t)std::floor(lowU);
    out[1] = (int32_t)std::floor(lowV);
}

}  // namespace qorv
