#ifndef LENSFLARE_H
#define LENSFLARE_H

// A lens-flare ghost vertex: 48 bytes. The green channel's sensor position and aperture
// coordinates place the grid; red and blue keep their own positions for the dispersion.
struct GhostVertex {
    vec4 positionUV;     // green sensor position (xy), aperture coordinates (zw)
    vec4 intensity;      // per channel (rgb), w unused
    vec4 positionRB;     // red (xy) and blue (zw) sensor positions
};

// One surface of the lens: nine 4-byte fields, 36 bytes.
struct LensInterface {
    float centerX, centerY, centerZ;
    float indexBehind, indexInFront;
    float radius, semiAperture, coating;
    uint flat;
};

#endif
