// Shared by the overlay drawer's figure shaders (viewport/QuickFigure.h): the 88-byte
// vertex, the drawer's projection and the raster matrix, which works in pixels of the
// view rectangle (origin at its lower-left corner).
#ifndef QUICKDRAW_H
#define QUICKDRAW_H

mat4 uModelMatrix;
mat4 uViewProjectionMatrix;
mat4 uRasterMatrix;
ivec4 uViewport;

vec4 quickClip(vec3 p)
{
    return mul(uViewProjectionMatrix, mul(uModelMatrix, vec4(p, 1.0)));
}

vec2 quickViewSize()
{
    return max(vec2((float)uViewport.z, (float)uViewport.w), vec2(1.0, 1.0));
}

// Clip space to view pixels with the raster matrix applied.
vec2 quickPixel(vec4 clip)
{
    vec2 pixel = (clip.xy / clip.w * 0.5 + 0.5) * quickViewSize();
    return mul(uRasterMatrix, vec4(pixel, 0.0, 1.0)).xy;
}

vec4 quickFromPixel(vec2 pixel, vec4 clip)
{
    vec2 ndc = pixel / quickViewSize() * 2.0 - 1.0;
    return vec4(ndc * clip.w, clip.z, clip.w);
}

// The corner side of the six corners of a segment: corners 0, 1, 3 at A, 2, 4, 5 at B;
// triangles (0, 1, 2) and (3, 4, 5).
float quickSide(uint corner)
{
    return (corner == 1u || corner == 2u || corner == 4u) ? 1.0 : -1.0;
}

bool quickAtB(uint corner)
{
    return corner == 2u || corner == 4u || corner == 5u;
}

#endif
