// The brush's weight at a distance r from its centre (1 at the rim): full inside the
// sharp core, falling off linearly to nothing at the rim, times the flow. uShape: flow
// squared in x, sharpness (0 .. 1) in y.
#ifndef PAINTFALLOFF_H
#define PAINTFALLOFF_H

float brushFalloff(float r, vec2 shape)
{
    float soft = max(1.0 - shape.y, 0.001);
    return saturate((1.0 - r) / soft) * shape.x;
}

#endif
