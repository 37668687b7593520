#ifndef SELECTION_SHADOW_TEST_H
#define SELECTION_SHADOW_TEST_H
// Viewport shadowing of the 3D shape selections: tDepth holds minus the nearest view
// distance of each viewport pixel (row 0 the bottom row); a surface point farther than
// that nearest surface, by more than 2 % of its distance or 0.001, is hidden behind it.
// With uShadowing at 0 every point counts as seen.
USE_TEXTURE2D_NOSAMPLER(tDepth);
mat4 uView;
float uShadowing;

bool selectionPointHidden(vec3 world, int2 pixel)
{
    if (uShadowing < 0.5)
        return false;
    float distance = -mul(uView, vec4(world, 1.0)).z;
    float nearest = -tDepth.Load(int3(pixel, 0)).x;
    return distance > nearest + max(0.02 * abs(nearest), 0.001);
}
#endif
