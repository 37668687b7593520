// Scatter without a geometry stage: two triangles (six vertices) per half-resolution
// pixel of the prepass, expanded here into the pixel's bokeh sprite. Sprites of the other
// layer collapse to a point off screen.

#include "dofSprite.h"

USE_TEXTURE2D(tInput);

vec4 uBlurSize;
vec4 uSpriteGrid;
vec4 uBokehRotation;
vec4 cQuadCorners[4];
vec2 uBokehSize;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec4, vColor)
    OUTPUT1(vec2, vApertureUV)
    OUTPUT2(float, vShaped)
END_PARAMS
{
    uint sprite = vertexId / 6u;
    uint k = vertexId % 6u;
    // Triangles (0, 1, 2) and (2, 1, 3) of the corner table.
    uint corner = k < 3u ? k : (k == 3u ? 2u : (k == 4u ? 1u : 3u));
    uint gridWidth = (uint)uSpriteGrid.x;
    vec2 pixel = vec2((float)(sprite % gridWidth), (float)(sprite / gridWidth));
    vec4 prepass = tInput.Load(int3(int2(pixel), 0));
    DofSprite s = dofMakeSprite(prepass, pixel, uBlurSize, uBokehSize);
    vec4 c = cQuadCorners[corner];
    vColor = s.color;
    vApertureUV = dofApertureUV(c.zw, uBokehRotation);
    vShaped = s.shaped;
    OUT_POSITION = s.visible ? vec4(s.center + c.xy * s.halfExtent, 0.5, 1.0) : vec4(-2.0, -2.0, 0.5, 1.0);
}
