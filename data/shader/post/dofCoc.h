#ifndef DOF_COC_H
#define DOF_COC_H

// The signed circle of confusion on the film, in scene units, for a linear view distance
// z: negative behind the focus plane, positive in front of it. uFocusParams holds
// (focus distance F, K = f^2 / ((f - F) N), 1 / K, film height). A distance of 0 or
// less (nothing drawn there) counts as infinitely far.
float dofCircleOfConfusion(float z, vec4 focusParams)
{
    if (!(z > 0.0))
        return focusParams.y;
    return focusParams.y * (1.0 - focusParams.x / z);
}

#endif
