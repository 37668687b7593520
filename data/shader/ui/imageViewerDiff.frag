// The image viewer's comparison of the image (tTexture) with the reference
// (tReference), both through the viewer's range and gamma. d is the largest channel
// difference. Display modes (uMode): 0 "Basic" |a - b| per channel; 1 "Threshold" the
// image dimmed to grey, red where d exceeds the tolerance; 2 "Heat Map" d through the
// comparison map, the tolerance at its middle; 3 "Wipe" the reference left of the
// middle, the image right of it, a white line between. With uOverlay (the viewport's
// overlay texture) alpha is 1 exactly where d exceeds the tolerance.
#include "canvasAdjust.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(tReference);
USE_TEXTURE2D_NOSAMPLER(tColorMap);
USE_SAMPLER(sCanvas);
vec4 uMultipliers;
float uTolerance;
int uMode;
int uOverlay;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 a = canvasChannels(textureWithSampler(tTexture, sCanvas, vTexCoord), uGray, uTwoChannel);
    vec4 b = canvasChannels(textureWithSampler(tReference, sCanvas, vTexCoord), uGray, uTwoChannel);
    a.rgb = canvasRange(a.rgb) * uMultipliers.rgb;
    b.rgb = canvasRange(b.rgb) * uMultipliers.rgb;
    vec4 diff = abs(a - b);
    float d = max(max(diff.r, diff.g), max(diff.b, diff.a));
    float tolerance = max(uTolerance, 1e-6);
    vec4 o;
    if (uMode == 0) {
        o = vec4(diff.rgb, 1.0);
    } else if (uMode == 1) {
        float grey = dot(a.rgb, vec3(0.2126, 0.7152, 0.0722)) * 0.35;
        o = d > uTolerance ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(grey, grey, grey, 1.0);
    } else if (uMode == 2) {
        o = vec4(canvasMapLoad(tColorMap, d * 0.5 / tolerance).rgb, 1.0);
    } else {
        float width = abs(ddx(vTexCoord.x)) * 1.5;
        if (abs(vTexCoord.x - 0.5) < width)
            o = vec4(1.0, 1.0, 1.0, 1.0);
        else
            o = vTexCoord.x < 0.5 ? vec4(b.rgb, 1.0) : vec4(a.rgb, 1.0);
    }
    if (uOverlay != 0)
        o.a = d > uTolerance ? 1.0 : 0.0;
    OUT_COLOR0 = o;
}
