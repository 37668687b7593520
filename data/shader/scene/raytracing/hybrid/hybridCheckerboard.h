#ifndef HYBRID_CHECKERBOARD_H
#define HYBRID_CHECKERBOARD_H

// Below Full Quality the diffuse paths are traced for half the pixels, a checkerboard
// whose colour alternates each frame, so that every pixel is traced every other frame
// and the temporal accumulation sees both halves; the resolve fills the other half from
// its traced neighbours. uCheckerboard: 0 every pixel, else 1 + the frame's parity.
int uCheckerboard;

bool hybridCheckerSkipped(uint2 pixel)
{
    return uCheckerboard != 0 && ((pixel.x + pixel.y + uint(uCheckerboard)) & 1u) != 0u;
}

#endif
