// The 2D canvas's texture: sampled with the canvas sampler, one- and two-channel
// textures shown as grey, times uColor (the owner's channel mask). With
// GAMMA_ADJUSTMENT the colour is raised to 1 / uGamma (above 1 brightens).
#include "canvasCommon.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_SAMPLER(sCanvas);
vec4 uColor;
int uLinearData;
int uGray;
int uTwoChannel;
#ifdef GAMMA_ADJUSTMENT
float uGamma;
#endif

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = canvasChannels(textureWithSampler(tTexture, sCanvas, vTexCoord), uGray, uTwoChannel) * uColor;
#ifdef GAMMA_ADJUSTMENT
    c.rgb = pow(max(c.rgb, vec3(0.0, 0.0, 0.0)), vec3(1.0, 1.0, 1.0) / max(uGamma, 1e-3));
#endif
    OUT_COLOR0 = c;
}
