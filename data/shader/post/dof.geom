// Expands a 4 x 4 block of half-resolution prepass pixels into up to sixteen bokeh
// sprites. cOffsets holds each pixel's offset from the block centre in half pixels
// (x / 2, J y / 2 with J the texture-origin flip).

#include "dofSprite.h"

USE_TEXTURE2D(tInput);

vec4 uBlurSize;
vec4 uBokehRotation;
vec4 cQuadCorners[4];
vec4 cOffsets[16];
vec2 uBokehSize;

BEGIN_INPUTS
    INPUT0(vec2, vBlock)
END_INPUTS

BEGIN_OUTPUTS
    OUTPUT0(vec4, vColor)
    OUTPUT1(vec2, vApertureUV)
    OUTPUT2(float, vShaped)
END_OUTPUTS

GEOMETRY(POINTS_IN, TRIANGLES_OUT, 64)
{
    vec2 blockCenter = IN(vBlock, 0) * 4.0 + 2.0;
    for (int i = 0; i < 16; ++i) {
        vec2 pixel = floor(blockCenter + cOffsets[i].zw);
        vec4 prepass = tInput.Load(int3(int2(pixel), 0));
        DofSprite s = dofMakeSprite(prepass, pixel, uBlurSize, uBokehSize);
        if (!s.visible)
            continue;
        for (int k = 0; k < 4; ++k) {
            vec4 c = cQuadCorners[k];
            OUT(vColor) = s.color;
            OUT(vApertureUV) = dofApertureUV(c.zw, uBokehRotation);
            OUT(vShaped) = s.shaped;
            OUT_POSITION = vec4(s.center + c.xy * s.halfExtent, 0.5, 1.0);
            EMIT_VERTEX;
        }
        END_PRIMITIVE;
    }
}
